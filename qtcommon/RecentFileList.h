//===- RecentFileList.h - The recent-file list of a profile -----*- C++ -*-===//
//
// Both programs keep the files opened last in their QSettings profile, in
// the group "Recent File List" as "File1", "File2", ..., the newest first.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

class QSettings;

/// The recent-file list in the current group of \p profile (at most
/// \p count entries), the newest first.
std::vector<std::string> ReadRecentFileList(QSettings &profile, int count);

/// Puts \p path first in the recent-file list in the current group of
/// \p profile; at most \p count entries are kept.
void PutFirstInRecentFileList(QSettings &profile, const std::string &path, int count);

/// Takes \p path out of the recent-file list in the current group of
/// \p profile (a file that no longer exists); the others keep their order.
void RemoveFromRecentFileList(QSettings &profile, const std::string &path, int count);
