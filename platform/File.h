//===- File.h - Binary files on disk and in memory --------------*- C++ -*-===//
//
// CFile is a binary file on disk reached through POSIX calls; CMemFile keeps its
// bytes in memory; CMirrorFile saves safely: a file opened for creating is
// written to a temporary file beside the target, which replaces the target only
// when the file is closed after a successful save.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// A binary file on disk. Reads and writes go straight to the operating system
/// (no buffering), so Flush has nothing to hand on.
class CFile {
public:
  /// Open flags. One access mode (modeRead, modeWrite or modeReadWrite),
  /// optionally modeCreate (create the file, emptying an existing one) and
  /// modeNoTruncate (with modeCreate: keep an existing file's contents). The
  /// share flags are accepted and ignored (POSIX files have no share modes);
  /// the type flags matter only to CTextFile.
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile();
  /// Closes the file when it is still open; errors are ignored.
  virtual ~CFile();
  CFile(const CFile &) = delete;
  CFile &operator=(const CFile &) = delete;

  /// Opens \p path with \p flags (a file already open is abandoned first).
  /// Directories are refused, and so is everything but a regular file (a
  /// FIFO, a device, a socket: cause notRegularFile) unless AllowSpecialFiles
  /// was called and the file is opened for reading only: what is written goes
  /// only into a regular file, and such a target is refused before it is
  /// opened. The open itself never waits (a FIFO without a partner), and a
  /// file is emptied (modeCreate) only once it is known to be regular.
  /// Returns false on failure and, when \p error is given, stores the reason
  /// there; never throws.
  virtual bool Open(const std::string &path, unsigned flags, CFileException *error = nullptr);

  /// Reads up to \p count bytes into \p buffer. Returns the number read, fewer
  /// than \p count only at the end of the file. Throws CFileException on an I/O
  /// error or when the file is not open.
  virtual size_t Read(void *buffer, size_t count);

  /// Writes all \p count bytes of \p data. Throws CFileException on failure
  /// (disk full, no write access, file not open).
  virtual void Write(const void *data, size_t count);

  /// Moves the position by \p offset from \p from and returns the new position.
  /// Positions past the end are allowed; a negative position throws
  /// CFileException.
  virtual uint64_t Seek(int64_t offset, SeekPosition from);
  /// Moves to the start of the file; returns 0.
  uint64_t SeekToBegin();
  /// Moves to the end of the file; returns the length.
  uint64_t SeekToEnd();

  /// The current position. Throws CFileException when the file is not open.
  virtual uint64_t GetPosition() const;
  /// The file's length in bytes. Throws CFileException when the file is not open.
  virtual uint64_t GetLength() const;

  /// An upper bound on the bytes that Read can still deliver from the current
  /// position, or std::nullopt when the file cannot tell. Archives check counts
  /// and lengths against it. The default knows it only for the file classes of
  /// this header, whose Read hands out the stored bytes unchanged; a derived
  /// class that transforms its bytes overrides it.
  virtual std::optional<uint64_t> GetReadLimit() const;

  /// Hands buffered data to the operating system (nothing for this class).
  virtual void Flush();
  /// Closes the file. Throws CFileException when closing reports an error (the
  /// file counts as closed anyway). Does nothing when the file is not open.
  virtual void Close();
  /// Closes the file, ignoring every error. Never throws.
  virtual void Abort();

  /// The path given to Open ("" before the first Open).
  const std::string &GetFilePath() const { return m_path; }
  /// Whether the file is open.
  bool IsOpen() const { return m_isOpen; }

protected:
  /// Lets Open take FIFOs and devices too when it opens for reading only
  /// (blocking reads once open). For files that are not the program's own,
  /// such as a script's.
  void AllowSpecialFiles() { m_regularOnly = false; }
  /// Opens the descriptor for \p path (see Open); shared by CFile and
  /// CMirrorFile. Returns the descriptor, or -1 with \p error filled.
  static int OpenDescriptor(const std::string &path, unsigned flags, bool regularOnly,
                            CFileException *error);
  /// Throws CFileException for \p err (an errno value) naming this file.
  [[noreturn]] void ThrowError(int err) const;
  /// Closes the descriptor without reporting errors.
  void CloseDescriptor() noexcept;

  int m_fd = -1;
  bool m_isOpen = false;
  bool m_regularOnly = true;
  std::string m_path;
};

/// A file whose bytes live in memory. It is open from construction; Close and
/// Abort only mark it closed and keep the bytes for GetData.
class CMemFile : public CFile {
public:
  /// An empty file.
  CMemFile();
  /// A file holding \p bytes, positioned at its start.
  explicit CMemFile(std::vector<uint8_t> bytes);
  /// A file holding a copy of \p count bytes at \p data, positioned at its start.
  CMemFile(const void *data, size_t count);

  /// A memory file cannot open a path: always returns false (cause invalidFile).
  bool Open(const std::string &path, unsigned flags, CFileException *error = nullptr) override;
  size_t Read(void *buffer, size_t count) override;
  /// Writes at the position, growing the file; a gap left by a seek past the
  /// end reads as zero bytes.
  void Write(const void *data, size_t count) override;
  uint64_t Seek(int64_t offset, SeekPosition from) override;
  uint64_t GetPosition() const override;
  uint64_t GetLength() const override;
  std::optional<uint64_t> GetReadLimit() const override;
  void Flush() override;
  void Close() override;
  void Abort() override;

  /// The file's bytes.
  const std::vector<uint8_t> &GetData() const { return m_data; }
  /// Moves the bytes out; the file is left empty at position 0.
  std::vector<uint8_t> TakeData();

private:
  void CheckOpen() const;

  std::vector<uint8_t> m_data;
  size_t m_position = 0;
};

/// A file that saves safely. Opening with modeCreate and without
/// modeNoTruncate writes a temporary file in the target's folder (the target
/// stays untouched); Close hands the data to the disk (fsync) and renames the
/// temporary file over the target; Abort, or destruction without Close,
/// removes the temporary file and leaves the target as it was. Every other
/// open (reading, modeNoTruncate) works on the target itself, as CFile does.
///
/// The temporary file of "folder/name" is "folder/.name.XXXXXXXX.tmp" (eight
/// characters a-z, 0-9). A save holds an exclusive lock (flock) on it until
/// it has been renamed or removed. A save that was killed leaves its file
/// behind; the next successful save of the same target removes such stale
/// files: regular files of this user with that name pattern, last changed
/// before the save began, on which no lock is held.
class CMirrorFile : public CFile {
public:
  CMirrorFile();
  /// Removes a pending temporary file (an unfinished save is abandoned).
  ~CMirrorFile() override;

  /// Opens as described above. A safe save refuses an existing target that the
  /// user may not write (accessDenied) and one that is not a regular file (a
  /// FIFO, a device, a socket: notRegularFile), which it would replace. A
  /// symbolic link as target is followed, so the link stays and the file it
  /// names is replaced; a link that names no file (a loop of links: badPath,
  /// a missing file: fileNotFound) is refused. The new file takes the mode
  /// bits of the file it replaces. Returns false on failure (see CFile).
  bool Open(const std::string &path, unsigned flags, CFileException *error = nullptr) override;
  /// Completes a pending safe save (fsync, close, rename over the target) or
  /// closes the file. Throws CFileException when any step fails; the temporary
  /// file is then removed and the target is left as it was (also when the
  /// target has become a FIFO, a device or a socket meanwhile).
  void Close() override;
  /// Abandons a pending safe save (the temporary file is removed) or closes
  /// the file; never throws.
  void Abort() override;

  /// The temporary file being written, "" when no safe save is pending.
  const std::string &GetTempPath() const { return m_tempPath; }

private:
  void DiscardTemp() noexcept;

  std::string m_tempPath;   // temporary file while a safe save is pending
  std::string m_targetPath; // file that the temporary file replaces
  int64_t m_saveStart = 0;  // time stamp (ns) of the new temporary file
};

/// Whether \p path itself (a link is not followed) is a FIFO, a device or a
/// socket: nothing that a file operation may move, replace or delete.
bool IsSpecialFile(const std::string &path);
