//===- TextFile.h - Buffered text-or-binary file ----------------*- C++ -*-===//
//
// CTextFile is the buffered file for text: in text mode (the default) every LF
// written goes to the file as CR LF, and a CR LF read comes back as one LF; in
// binary mode (typeBinary) bytes pass unchanged. It is a mirror file, so a text
// file opened for creating is saved safely (see CMirrorFile).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/File.h"

#include <string>
#include <string_view>
#include <vector>

/// A buffered file with line reading and CR LF line ends in text mode.
class CTextFile : public CMirrorFile {
public:
  CTextFile();
  /// Without Close: a pending safe save is abandoned (see CMirrorFile); any
  /// other open file gets its buffered text written (errors ignored) and is
  /// closed.
  ~CTextFile() override;

  /// Opens \p path with \p flags (CFile's flags); text mode unless \p flags
  /// holds typeBinary. Returns false on failure, \p error then holds the reason.
  bool Open(const std::string &path, unsigned flags, CFileException *error = nullptr) override;

  /// Reads up to \p count bytes (a CR LF read in text mode counts as the one
  /// byte LF). Returns the number delivered, fewer only at the end of the file.
  /// Throws CFileException on an I/O error.
  size_t Read(void *buffer, size_t count) override;
  /// Writes \p count bytes, each LF as CR LF in text mode. Throws
  /// CFileException on failure.
  void Write(const void *data, size_t count) override;

  /// Reads the next line into \p line without its final LF; in text mode the CR
  /// of a final CR LF is removed too (a lone LF ends a line as well), while a CR
  /// before that CR stays. The last line need not end in LF. Returns false, with
  /// \p line unchanged, at the end of the file. Throws CFileException on an I/O
  /// error.
  bool ReadString(std::string &line);
  /// How ReadLineUpTo went.
  enum class ELineRead { line, endOfFile, tooLong };
  /// Reads the next line as ReadString does, but takes at most \p maxLength
  /// bytes of it: a line that goes on past them is tooLong (\p line
  /// unchanged, the position after the first byte past the limit), so that a
  /// file without line ends (a device that never ends) costs no more than
  /// that. Throws CFileException on an I/O error.
  ELineRead ReadLineUpTo(std::string &line, size_t maxLength);
  /// Writes \p text as it stands (each LF as CR LF in text mode).
  void WriteString(std::string_view text);
  /// Writes \p text followed by a line end (CR LF in text mode).
  void WriteLine(std::string_view text);

  /// Moves the position (in bytes of the file) after handing buffered text to
  /// the file; returns the new position.
  uint64_t Seek(int64_t offset, SeekPosition from) override;
  /// The position in bytes of the file, buffered text included.
  uint64_t GetPosition() const override;
  /// The file's length, buffered text included.
  uint64_t GetLength() const override;
  std::optional<uint64_t> GetReadLimit() const override;
  /// Writes buffered text to the file.
  void Flush() override;
  /// Writes buffered text and closes (a safe save replaces its target). When
  /// any step fails a safe save is abandoned and CFileException is thrown.
  void Close() override;
  /// Drops buffered text and abandons the file; never throws.
  void Abort() override;

  /// Whether the file is in text mode.
  bool IsTextMode() const { return m_textMode; }

private:
  /// Refills the read buffer; returns false at the end of the file.
  bool FillReadBuffer();
  /// Hands unread buffered bytes back to the file (seeks back).
  void DropReadBuffer();
  /// Next byte after CR LF folding, or -1 at the end of the file.
  int GetByte();
  void PutRaw(const char *data, size_t count);

  bool m_textMode = true;
  std::vector<char> m_readBuffer;
  size_t m_readPos = 0;
  size_t m_readEnd = 0;
  std::string m_writeBuffer;
};

/// The framework's name for the text file.
using CStdioFile = CTextFile;
