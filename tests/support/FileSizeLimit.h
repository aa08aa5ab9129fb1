//===- FileSizeLimit.h - Make file writes fail past a size ------*- C++ -*-===//
//
// CFileSizeLimit lowers the process's file size limit for its lifetime, so
// that a write beyond the limit fails (with SIGXFSZ ignored) and tests can
// check what a saver does when writing fails half way.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <csignal>

#include <sys/resource.h>

/// Limits the size of files this process writes to a number of bytes while it
/// lives; the old limit and SIGXFSZ handler come back on destruction.
class CFileSizeLimit {
public:
  explicit CFileSizeLimit(rlim_t bytes) {
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~CFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  CFileSizeLimit(const CFileSizeLimit &) = delete;
  CFileSizeLimit &operator=(const CFileSizeLimit &) = delete;

  /// Whether the limit could be set.
  bool IsActive() const { return m_active; }

private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = nullptr;
  bool m_active = false;
};
