//===- Profile.cpp - The program's profile and recent files ---------------===//

#include "app/frame/Profile.h"

#include <QSettings>

#include <algorithm>

namespace {
constexpr const char *kRecentGroup = "Recent File List";
constexpr const char *kAutomaticCheckKey = "WinSparkle/CheckForUpdates";
} // namespace

std::unique_ptr<QSettings> OpenProfile() {
  auto profile = std::make_unique<QSettings>(kProfileCompany, kProfileProduct);
  profile->beginGroup(kProfileSection);
  return profile;
}

std::vector<std::string> LoadRecentFiles() {
  std::unique_ptr<QSettings> profile = OpenProfile();
  profile->beginGroup(kRecentGroup);
  std::vector<std::string> files;
  for (int i = 1; i <= kRecentFileCount; ++i) {
    QString file = profile->value(QString("File%1").arg(i)).toString();
    if (!file.isEmpty())
      files.push_back(file.toStdString());
  }
  return files;
}

void AddToRecentFiles(const std::string &path) {
  std::vector<std::string> files = LoadRecentFiles();
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  files.insert(files.begin(), path);
  if (files.size() > size_t(kRecentFileCount))
    files.resize(size_t(kRecentFileCount));
  std::unique_ptr<QSettings> profile = OpenProfile();
  profile->remove(kRecentGroup);
  profile->beginGroup(kRecentGroup);
  for (size_t i = 0; i < files.size(); ++i)
    profile->setValue(QString("File%1").arg(i + 1), QString::fromStdString(files[i]));
}

bool LoadAutomaticUpdateCheck() {
  QSettings profile(kProfileCompany, kProfileProduct);
  return profile.value(kAutomaticCheckKey, 0).toInt() == 1;
}

void StoreAutomaticUpdateCheck(bool on) {
  QSettings profile(kProfileCompany, kProfileProduct);
  profile.setValue(kAutomaticCheckKey, on ? 1 : 0);
}
