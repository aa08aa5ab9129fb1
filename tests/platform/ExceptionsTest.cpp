/*
 * Checks that errno values map to the matching file exception causes, and that the message names
 * the path the exception was built with.
 */
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(Exceptions, FileCauseFromErrno) {
  EXPECT_EQ(CFileException::CauseFromErrno(ENOENT), CFileException::fileNotFound);
  EXPECT_EQ(CFileException::CauseFromErrno(EACCES), CFileException::accessDenied);
  EXPECT_EQ(CFileException::CauseFromErrno(ENOSPC), CFileException::diskFull);
  CFileException e(CFileException::fileNotFound, "/x/y.kvn", ENOENT);
  EXPECT_NE(std::string(e.what()).find("/x/y.kvn"), std::string::npos);
}
