//===- ScriptFile.h - The script type file ----------------------*- C++ -*-===//
//
// CKvScriptFile is what a script's `file` is: the buffered text-or-binary
// file (CStdioFile) with a reference count, opened with the framework's flags
// and share modes. Each script method forwards to one file operation and
// turns a failure into a false, 0 or -1 result, so that a failing file
// operation never ends the script.
//
// Open flags are the framework's values (the FILE_ constants scripts see):
// one access mode, at most one share flag, optionally FILE_MODE_CREATE and
// FILE_MODE_NO_TRUNCATE, and a type flag (text mode without one). In text
// mode a line feed is written as CR LF and a CR LF read as a line feed;
// numbers are written least significant byte first. Share modes hold between
// the `file` objects of every process (see FileShareLock.h) on files and
// FIFOs, not on devices, which the whole system shares; a file is emptied by
// FILE_MODE_CREATE only once its share mode has been admitted.
// The file itself is written in place, not through a safe save: a script
// may hand a file to another program while it is still writing it.
//
// A script may read FIFOs and devices too, and no open or read waits for a
// partner: a FIFO that nobody writes reads as an empty file, and one whose
// writer is silent (a pipe, /proc/kmsg) reads as ended once its bytes are
// read. What a script writes goes
// only into a regular file, as with every other file function of scripts: a
// FIFO, a device or a socket is refused for writing (and for reading and
// writing) before it is opened. A line longer than kMaxLineLength bytes (a
// device that never ends a line) fails the read.
//
// RegisterScriptFileType registers the type as "file" with its enum EFilePos
// and the eleven FILE_ constants, with the library's access mask, before the
// program's configuration group.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/TextFile.h"
#include "scripting/ScriptRegistrar.h"

#include <atomic>
#include <cstdint>
#include <string>

/// The origins of a script's Seek (the framework's seek origins).
enum EFilePos : int {
  FILE_POS_BEGIN = 0,
  FILE_POS_CURRENT = 1,
  FILE_POS_END = 2,
};

/// The object behind the script type `file` (see the file comment).
class CKvScriptFile : public CStdioFile {
public:
  /// The longest line "bool Read(string &out str)" delivers.
  static constexpr size_t kMaxLineLength = 4u << 20;

  /// A file with one reference and no file open.
  CKvScriptFile();
  /// Closes a file that is still open (errors are ignored).
  ~CKvScriptFile() override;

  void AddRef();
  /// Drops a reference; the last one destroys the object.
  void Release();

  /// Opens \p path with \p flags when the share mode of every other open
  /// `file` admits it (a device is opened whatever others hold). Refused (false, \p error says why) while this object
  /// has a file open: that file stays open.
  bool Open(const std::string &path, unsigned flags, CFileException *error = nullptr) override;
  /// Writes buffered text and closes; a file whose flush or close fails is
  /// abandoned. Never throws; nothing happens when no file is open.
  void Close() override;

  //===--------------------------------------------------------------------===//
  // The script's methods (false, 0 or -1 on failure or without an open file)
  //===--------------------------------------------------------------------===//

  /// "bool Open(const string &in fileName, uint openFlags)".
  bool OpenFile(const std::string &fileName, uint32_t openFlags);
  /// "bool Read(string &out str)": the next line without its line feed;
  /// false at the end of the file and for a line longer than kMaxLineLength
  /// (\p line unchanged here, which the script sees as an empty text).
  bool ReadLine(std::string &line);
  /// "bool Write(const string &in str)": the text up to its first NUL byte.
  bool WriteText(const std::string &text);
  /// "uint Read(string &out buffer, uint readLen)": up to \p readLen bytes;
  /// \p buffer becomes exactly the bytes read (unchanged when none were).
  uint32_t ReadBytes(std::string &buffer, uint32_t readLen);
  /// "bool Write(const string &in buffer, uint writeLen)": the first
  /// \p writeLen bytes; nothing when \p buffer is shorter (false).
  bool WriteBytes(const std::string &buffer, uint32_t writeLen);
  /// "bool Read(T &out value)": sizeof(T) bytes, least significant first;
  /// false when fewer could be read (\p value then holds those read).
  template <class T> bool ReadNumber(T &value);
  /// "bool Write(T value)": sizeof(T) bytes, least significant first.
  template <class T> bool WriteNumber(T value);
  /// "bool Flush()".
  bool FlushFile();
  /// "int Seek(int offset, EFilePos fromFilePos)": the new position cut to
  /// 32 bits; -1 on failure or for an unknown origin.
  int32_t SeekFrom(int32_t offset, int fromFilePos);
  /// "bool SeekToBegin()", "bool SeekToEnd()".
  bool SeekBegin();
  bool SeekEnd();
  /// "bool GetLength(uint &out length)": the length cut to 32 bits.
  bool GetLength32(uint32_t &length);

private:
  /// Reads up to \p count bytes into \p buffer; the number read, 0 on failure.
  size_t ReadRaw(void *buffer, size_t count);
  /// Writes \p count bytes; false on failure.
  bool WriteRaw(const void *data, size_t count);

  std::atomic<int> m_refCount{1};
};

/// The part of the script API that registers the script type `file` (at the
/// library types' stage, when the library calls native functions).
void RegisterScriptFileType(CScriptRegistrar &registrar, EScriptApiStage stage);
