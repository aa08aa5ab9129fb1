//===- EnvironmentVariable.h - An environment variable for one test -*- C++ -*-===//
//
// Sets (or, with no value, removes) an environment variable for the life of
// the object and puts the old value back afterwards.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class CEnvironmentVariable {
public:
  CEnvironmentVariable(const char *name, std::optional<std::string> value) : m_name(name) {
    if (const char *old = std::getenv(name))
      m_old = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~CEnvironmentVariable() {
    if (m_old)
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }
  CEnvironmentVariable(const CEnvironmentVariable &) = delete;
  CEnvironmentVariable &operator=(const CEnvironmentVariable &) = delete;

private:
  std::string m_name;
  std::optional<std::string> m_old;
};
