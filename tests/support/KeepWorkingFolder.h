//===- KeepWorkingFolder.h - Each test starts in the same folder -*- C++ -*-===//
//
// Code under test may change the process's working folder (the program moves
// into its working folder at start-up), and a test's temporary folder may be
// gone by the end of the test. A process whose working folder was removed
// cannot start child processes that ask for theirs, so the listener below
// moves back into the folder the test program started in after every test.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

/// Moves back into the test program's starting folder after every test.
class CKeepWorkingFolder : public ::testing::EmptyTestEventListener {
public:
  CKeepWorkingFolder() {
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder))
      m_folder = folder;
  }
  void OnTestEnd(const ::testing::TestInfo &) override {
    if (!m_folder.empty() && ::chdir(m_folder.c_str()) != 0)
      ADD_FAILURE() << "cannot go back into " << m_folder;
  }

  /// Adds the listener to GoogleTest's (call after InitGoogleTest).
  static void Install() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CKeepWorkingFolder);
  }

private:
  std::string m_folder;
};
