//===- Exceptions.h - The framework's exception kinds -----------*- C++ -*-===//
//
// The exceptions that archives, files and argument checks raise. Readers raise
// CArchiveException for damaged or truncated data; file operations raise
// CFileException; accessors given a negative index raise CInvalidArgException.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <stdexcept>
#include <string>

/// Base of every exception the framework layer raises.
class CException : public std::runtime_error {
public:
  explicit CException(const std::string &what) : std::runtime_error(what) {}
};

/// A damaged, truncated or unexpected archive.
class CArchiveException : public CException {
public:
  enum ECause {
    none,
    genericException,
    readOnly,
    endOfFile,
    writeOnly,
    badIndex,
    badClass,
    badSchema,
  };

  explicit CArchiveException(ECause cause, const std::string &detail = {});

  ECause m_cause;
};

/// A failed file operation (open, read, write, rename, ...).
class CFileException : public CException {
public:
  enum ECause {
    none,
    genericException,
    fileNotFound,
    badPath,
    accessDenied,
    invalidFile,
    diskFull,
    endOfFile,
    hardIO,
    notRegularFile, ///< a FIFO, a device or a socket where a file was expected
  };

  CFileException(ECause cause, const std::string &fileName, int osError = 0);

  /// Maps an errno value to the nearest cause.
  static ECause CauseFromErrno(int err);
  /// What went wrong, without the file's name ("disk full (No space left on
  /// device)").
  std::string GetReason() const;

  ECause m_cause;
  std::string m_fileName;
  int m_osError;
};

/// An argument out of its allowed range (a negative index, for example).
class CInvalidArgException : public CException {
public:
  explicit CInvalidArgException(const std::string &what = "invalid argument")
      : CException(what) {}
};
