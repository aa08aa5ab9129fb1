//===- RecentFileList.cpp - The recent-file list of a profile -------------===//

#include "qtcommon/RecentFileList.h"

#include <QSettings>

#include <algorithm>

namespace {
// Keeps a list of paths in a settings profile under numbered keys. Both changes take the same
// path: read the list, edit the vector in memory, then drop the whole group and write it again
// from File1, so that no stale higher number is left behind. The group is opened inside whichever
// group the caller has open and closed again before returning.
constexpr const char *kRecentGroup = "Recent File List";
} // namespace

std::vector<std::string> ReadRecentFileList(QSettings &profile, int count) {
  profile.beginGroup(kRecentGroup);
  std::vector<std::string> files;
  for (int i = 1; i <= count; ++i) {
    QString file = profile.value(QString("File%1").arg(i)).toString();
    // A missing or empty entry is skipped and the gap closes: File1 and File3 alone give two
    // files.
    if (!file.isEmpty())
      files.push_back(file.toStdString());
  }
  profile.endGroup();
  return files;
}

namespace {

void WriteRecentFileList(QSettings &profile, const std::vector<std::string> &files) {
  profile.remove(kRecentGroup);
  profile.beginGroup(kRecentGroup);
  for (size_t i = 0; i < files.size(); ++i)
    profile.setValue(QString("File%1").arg(i + 1), QString::fromStdString(files[i]));
  profile.endGroup();
}

} // namespace

void PutFirstInRecentFileList(QSettings &profile, const std::string &path, int count) {
  std::vector<std::string> files = ReadRecentFileList(profile, count);
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  files.insert(files.begin(), path);
  if (files.size() > size_t(count))
    files.resize(size_t(count));
  WriteRecentFileList(profile, files);
}

void RemoveFromRecentFileList(QSettings &profile, const std::string &path, int count) {
  std::vector<std::string> files = ReadRecentFileList(profile, count);
  const auto kept = std::remove(files.begin(), files.end(), path);
  // An unlisted path leaves the profile unwritten.
  if (kept == files.end())
    return;
  files.erase(kept, files.end());
  WriteRecentFileList(profile, files);
}
