//===- GermanLocale.h - A German locale for locale tests -------*- C++ -*-===//
//
// A German locale for the tests that must not depend on the process locale
// (',' as decimal separator). When the system has none, one is built with
// localedef in a temporary folder named by LOCPATH. ProcessLocale makes a
// locale the process's (and the environment's) for one scope;
// REQUIRE_GERMAN_LOCALE skips a test when no German locale can be had and
// names it `german` otherwise.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char **environ;

// Sets or removes an environment variable for one scope.
class ScopedEnv {
public:
  ScopedEnv(const char *name, const char *value) : m_name(name) {
    const char *old = getenv(name);
    m_hadOld = old != nullptr;
    if (m_hadOld)
      m_old = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_hadOld)
      setenv(m_name, m_old.c_str(), 1);
    else
      unsetenv(m_name);
  }

private:
  const char *m_name;
  bool m_hadOld = false;
  std::string m_old;
};

// glibc keeps the search path it builds from LOCPATH when loading a locale;
// the leak checker is paused while a locale from our own folder is in use.
class ScopedLeakCheckPause {
public:
  explicit ScopedLeakCheckPause(bool active) : m_active(active) {
#if defined(__SANITIZE_ADDRESS__)
    if (m_active)
      __lsan_disable();
#endif
  }
  ~ScopedLeakCheckPause() {
#if defined(__SANITIZE_ADDRESS__)
    if (m_active)
      __lsan_enable();
#endif
  }
  ScopedLeakCheckPause(const ScopedLeakCheckPause &) = delete;
  ScopedLeakCheckPause &operator=(const ScopedLeakCheckPause &) = delete;

private:
  bool m_active;
};

class GermanLocale {
public:
  /// The locale's name, or nullptr when none is available.
  static const char *Name() { return Instance().m_name; }
  /// The folder to name in LOCPATH, or nullptr for the system's locales.
  static const char *Folder() {
    return Instance().m_folder.empty() ? nullptr : Instance().m_folder.c_str();
  }

private:
  static GermanLocale &Instance() {
    static GermanLocale instance;
    return instance;
  }

  GermanLocale() {
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      if (Available(name)) {
        m_name = name;
        return;
      }
    }
    BuildLocale();
  }

  ~GermanLocale() {
    if (!m_folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(m_folder, ignored);
    }
  }

  static bool Available(const char *name) {
    locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
      return false;
    freelocale(locale);
    return true;
  }

  void BuildLocale() {
    char pattern[] = "/tmp/kv-locale-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      return;
    m_folder = pattern;
    std::string target = m_folder + "/de_DE.UTF-8";
    const char *argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char *const *>(argv),
                     environ) != 0)
      return;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) > 1) // 1: warnings only
      return;
    ScopedEnv path("LOCPATH", m_folder.c_str());
    ScopedLeakCheckPause pause(true);
    if (Available("de_DE.UTF-8"))
      m_name = "de_DE.UTF-8";
  }

  const char *m_name = nullptr;
  std::string m_folder;
};

// Makes \p name the user's locale (LC_ALL in the environment) and the process
// locale for one scope; restores the "C" process locale afterwards.
class ProcessLocale {
public:
  explicit ProcessLocale(const char *name, const char *folder = nullptr)
      : m_pause(folder != nullptr), m_path("LOCPATH", folder ? folder : getenv("LOCPATH")),
        m_env("LC_ALL", name) {
    m_ok = setlocale(LC_ALL, name) != nullptr;
  }
  ~ProcessLocale() { setlocale(LC_ALL, "C"); }
  bool ok() const { return m_ok; }

private:
  ScopedLeakCheckPause m_pause;
  ScopedEnv m_path;
  ScopedEnv m_env;
  bool m_ok = false;
};

#define REQUIRE_GERMAN_LOCALE()                                                                    \
  const char *german = GermanLocale::Name();                                                       \
  if (german == nullptr)                                                                           \
  GTEST_SKIP() << "no German locale available"
