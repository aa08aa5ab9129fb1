//===- RuntimeFolder.h - A private runtime folder for one test ---*- C++ -*-===//
//
// Points XDG_RUNTIME_DIR at a fresh folder of mode 0700 for the life of the
// object, so that the debugger link's socket of a test lives there and
// cannot meet a running program's (or another test program's).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "support/EnvironmentVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

class CRuntimeFolder {
public:
  CRuntimeFolder() {
    // A short name: a socket's whole path must fit in 107 bytes, whatever
    // TMPDIR names.
    std::string pattern = (std::filesystem::temp_directory_path() / "kv_run_XXXXXX").string();
    if (::mkdtemp(pattern.data()))
      m_folder = pattern;
    else
      ADD_FAILURE() << "cannot make a runtime folder from " << pattern;
    ::chmod(m_folder.c_str(), 0700);
    m_variable.emplace("XDG_RUNTIME_DIR", m_folder.string());
  }
  ~CRuntimeFolder() {
    m_variable.reset();
    std::error_code ignored;
    if (!m_folder.empty())
      std::filesystem::remove_all(m_folder, ignored);
  }
  CRuntimeFolder(const CRuntimeFolder &) = delete;
  CRuntimeFolder &operator=(const CRuntimeFolder &) = delete;

  const std::filesystem::path &Path() const { return m_folder; }

private:
  std::filesystem::path m_folder;
  std::optional<CEnvironmentVariable> m_variable;
};
