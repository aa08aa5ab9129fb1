//===- Profile.cpp - The program's profile and recent files ---------------===//

#include "app/frame/Profile.h"

#include "qtcommon/RecentFileList.h"

#include <QSettings>

namespace {
// Opens a short-lived QSettings store for each operation, so no profile object is shared between
// calls. The recent-file functions work inside the group that OpenProfile enters, while the update
// switch is kept outside it and therefore names its own section in the key.
constexpr const char *kAutomaticCheckKey = "WinSparkle/CheckForUpdates";
} // namespace

std::unique_ptr<QSettings> OpenProfile() {
  auto profile = std::make_unique<QSettings>(kProfileCompany, kProfileProduct);
  // The group stays open for the life of the returned object, so callers use keys relative to it.
  profile->beginGroup(kProfileSection);
  return profile;
}

std::vector<std::string> LoadRecentFiles() {
  std::unique_ptr<QSettings> profile = OpenProfile();
  return ReadRecentFileList(*profile, kRecentFileCount);
}

void AddToRecentFiles(const std::string &path) {
  std::unique_ptr<QSettings> profile = OpenProfile();
  PutFirstInRecentFileList(*profile, path, kRecentFileCount);
}

void RemoveFromRecentFiles(const std::string &path) {
  std::unique_ptr<QSettings> profile = OpenProfile();
  RemoveFromRecentFileList(*profile, path, kRecentFileCount);
}

bool LoadAutomaticUpdateCheck() {
  QSettings profile(kProfileCompany, kProfileProduct);
  // A missing key reads as 0, and a stored 2 also counts as off.
  return profile.value(kAutomaticCheckKey, 0).toInt() == 1;
}

void StoreAutomaticUpdateCheck(bool on) {
  QSettings profile(kProfileCompany, kProfileProduct);
  profile.setValue(kAutomaticCheckKey, on ? 1 : 0);
}
