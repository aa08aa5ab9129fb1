/*
 * Parses GoogleTest's flags, installs the working-folder keeper, then runs the tests.
 */
#include "tests/support/KeepWorkingFolder.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  CKeepWorkingFolder::Install();
  return RUN_ALL_TESTS();
}
