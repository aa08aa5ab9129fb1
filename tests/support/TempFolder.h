//===- TempFolder.h - A temporary folder for one test -----------*- C++ -*-===//
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

/// A temporary folder, removed with everything in it at the end.
class CTempFolder {
public:
  CTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv_app_XXXXXX").string();
    char *made = ::mkdtemp(pattern.data());
    m_path = made ? made : pattern;
  }
  ~CTempFolder() {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
  }
  CTempFolder(const CTempFolder &) = delete;
  CTempFolder &operator=(const CTempFolder &) = delete;

  const std::string &Path() const { return m_path; }

private:
  std::string m_path;
};
