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
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kv_run_") + std::to_string(::getpid()) + "_" +
                       (info ? info->name() : "test");
    for (char &ch : name)
      if (ch == '/')
        ch = '_';
    m_folder = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    ::chmod(m_folder.c_str(), 0700);
    m_variable.emplace("XDG_RUNTIME_DIR", m_folder.string());
  }
  ~CRuntimeFolder() {
    m_variable.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  CRuntimeFolder(const CRuntimeFolder &) = delete;
  CRuntimeFolder &operator=(const CRuntimeFolder &) = delete;

  const std::filesystem::path &Path() const { return m_folder; }

private:
  std::filesystem::path m_folder;
  std::optional<CEnvironmentVariable> m_variable;
};
