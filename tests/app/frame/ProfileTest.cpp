// The program's profile: the recent-file list.

#include "tests/app/AppTestSupport.h"
#include "tests/qtsupport/QtTestSupport.h"

#include "app/frame/Profile.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// Adding ten names and then one of them again shows that the list puts the newest first, holds
// eight entries and moves a repeated name instead of doubling it: 5, 10, 9, 8, 7, 6, 4, 3.
TEST(ProfileTest, RecentFilesKeepTheEightNewestFirst) {
  const CTestSettingsProfile temp;
  for (int i = 1; i <= 10; ++i)
    AddToRecentFiles("/nets/" + std::to_string(i) + ".kvn");
  AddToRecentFiles("/nets/5.kvn");
  std::vector<std::string> files = LoadRecentFiles();
  ASSERT_EQ(files.size(), 8u);
  EXPECT_EQ(files[0], "/nets/5.kvn");
  EXPECT_EQ(files[1], "/nets/10.kvn");
  EXPECT_EQ(files[6], "/nets/4.kvn");
  EXPECT_EQ(files[7], "/nets/3.kvn");
  EXPECT_EQ(OpenProfile()->group(), "WinAppEx");
  EXPECT_TRUE(std::filesystem::exists(temp.Path() + "/Dorvik ANN Software Project/Kelvanor.conf"));
}

} // namespace
