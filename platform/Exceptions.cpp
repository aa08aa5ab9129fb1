//===- Exceptions.cpp - The framework's exception kinds -------------------===//

#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>

namespace {

const char *ArchiveCauseText(CArchiveException::ECause cause) {
  switch (cause) {
  case CArchiveException::none:
    return "no error";
  case CArchiveException::genericException:
    return "archive error";
  case CArchiveException::readOnly:
    return "archive is read-only";
  case CArchiveException::endOfFile:
    return "unexpected end of file";
  case CArchiveException::writeOnly:
    return "archive is write-only";
  case CArchiveException::badIndex:
    return "bad object or class index";
  case CArchiveException::badClass:
    return "unexpected object class";
  case CArchiveException::badSchema:
    return "unknown schema";
  }
  // Reached only for a value that matches no enumerator. With no default in the switch, a compiler
  // that warns about unhandled enumerators can report a cause added without a text.
  return "archive error";
}

// Joins up to three parts: cause, file name and system error text. For diskFull, "a.net" and
// ENOSPC, Linux in the C locale gives "disk full: a.net (No space left on device)".
std::string FileMessage(CFileException::ECause cause, const std::string &file, int osError) {
  std::string text;
  switch (cause) {
  case CFileException::fileNotFound:
    text = "file not found";
    break;
  case CFileException::badPath:
    text = "bad path";
    break;
  case CFileException::accessDenied:
    text = "access denied";
    break;
  case CFileException::invalidFile:
    text = "invalid file";
    break;
  case CFileException::diskFull:
    text = "disk full";
    break;
  case CFileException::endOfFile:
    text = "unexpected end of file";
    break;
  case CFileException::hardIO:
    text = "input/output error";
    break;
  case CFileException::notRegularFile:
    text = "not a regular file (a FIFO, a device or a socket)";
    break;
  // Both none and genericException end here, as does a new cause until it gets its own case.
  default:
    text = "file error";
    break;
  }
  if (!file.empty())
    text += ": " + file;
  // Zero means no system error is known; strerror(0) would add a misleading success text.
  if (osError != 0)
    text += std::string(" (") + std::strerror(osError) + ")";
  return text;
}

} // namespace

// The message is composed before the base is built because runtime_error fixes its text at
// construction. An empty detail leaves out the colon too.
CArchiveException::CArchiveException(ECause cause, const std::string &detail)
    : CException(detail.empty() ? ArchiveCauseText(cause)
                                : std::string(ArchiveCauseText(cause)) + ": " + detail),
      m_cause(cause) {}

CFileException::CFileException(ECause cause, const std::string &fileName, int osError)
    : CException(FileMessage(cause, fileName, osError)), m_cause(cause), m_fileName(fileName),
      m_osError(osError) {}

// Recomputed from the public fields on each call, so it follows later changes to them, while
// what() keeps its original text.
std::string CFileException::GetReason() const { return FileMessage(m_cause, {}, m_osError); }

// Zero maps to genericException, not none, so call this only after a failure. The causes
// invalidFile, endOfFile and notRegularFile are never returned.
CFileException::ECause CFileException::CauseFromErrno(int err) {
  switch (err) {
  case ENOENT:
    return fileNotFound;
  case ENOTDIR:
  case ENAMETOOLONG:
  case EISDIR:
  case ELOOP:
    return badPath;
  case EACCES:
  case EPERM:
  case EROFS:
    return accessDenied;
  case ENOSPC:
  case EDQUOT:
    return diskFull;
  case EIO:
    return hardIO;
  default:
    return genericException;
  }
}
