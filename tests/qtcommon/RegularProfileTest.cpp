//===- RegularProfileTest.cpp - A profile read only from regular files ----===//

#include "qtcommon/RegularProfile.h"

#include "tests/qtsupport/QtTestSupport.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Puts nothing, a regular file, a folder or a FIFO where QSettings looks for a profile, then
// checks which path is reported as odd and that settings made under a CRegularProfile stay off it.
// A CTestSettingsProfile comes first in each test, because the expected paths start at its folder.
// The two names below are repeated in those paths, as "Regular Company/Program.conf" and "Regular
// Company.conf".
const QString kCompany = QStringLiteral("Regular Company");
const QString kProgram = QStringLiteral("Program");

TEST(RegularProfileTest, FindsTheProfileFilesThatAreNoRegularFiles) {
  const CTestSettingsProfile folder;
  const std::string company = folder.Path() + "/Regular Company";
  const std::string own = company + "/Program.conf";
  const std::string organisation = company + ".conf";
  EXPECT_EQ(FindOddProfileFile(kCompany, kProgram), "") << "no profile yet";
  std::filesystem::create_directories(company);
  std::ofstream(own) << "[General]\nkey=1\n";
  EXPECT_EQ(FindOddProfileFile(kCompany, kProgram), "") << "a regular file";
  std::filesystem::create_directories(organisation);
  EXPECT_EQ(FindOddProfileFile(kCompany, kProgram), organisation) << "a folder";
  // Both names are cleared, so that mkfifo finds its path free and the FIFO is the one odd file
  // left to report.
  std::filesystem::remove(organisation);
  std::filesystem::remove(own);
  ASSERT_EQ(::mkfifo(own.c_str(), 0600), 0);
  EXPECT_EQ(FindOddProfileFile(kCompany, kProgram), own) << "a FIFO";
}

TEST(RegularProfileTest, AnOddProfileIsNeitherReadNorWritten) {
  const CTestSettingsProfile folder;
  const std::string own = folder.Path() + "/Regular Company/Program.conf";
  std::filesystem::create_directories(folder.Path() + "/Regular Company");
  ASSERT_EQ(::mkfifo(own.c_str(), 0600), 0);
  {
    // Made before the QSettings and destroyed after it, so it is in force for as long as the
    // settings are open.
    const CRegularProfile profile(kCompany, kProgram);
    EXPECT_EQ(profile.GetOddFile(), own);
    // Without the FIFO's writer this open would never return.
    QSettings settings(kCompany, kProgram);
    settings.setValue("key", 2);
    settings.sync();
    EXPECT_EQ(settings.value("key").toInt(), 2);
    EXPECT_NE(settings.fileName().toStdString(), own);
  }
  // lstat does not follow links, so a link put in the FIFO's place would show here too.
  struct stat info {};
  ASSERT_EQ(::lstat(own.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(RegularProfileTest, ARegularProfileStays) {
  const CTestSettingsProfile folder;
  const CRegularProfile profile(kCompany, kProgram);
  EXPECT_EQ(profile.GetOddFile(), "");
  QSettings settings(kCompany, kProgram);
  EXPECT_EQ(settings.fileName().toStdString(), folder.Path() + "/Regular Company/Program.conf");
}

} // namespace
