//===- Profile.h - The program's profile and recent files -------*- C++ -*-===//
//
// The program keeps small per-user values (the recent-file list, the frame's
// look) in its profile: a QSettings store of the organisation "Dorvik ANN
// Software Project" and the program "Kelvanor", below the section "WinAppEx".
// The recent-file list holds the 8 files opened last, the newest first; the
// tool bars' customised layout lies in "Toolbars" (CToolbarLayout). The
// update service's switch for automatic checks lies beside that section, in
// "WinSparkle".
//
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>
#include <string>
#include <vector>

class QSettings;

/// The organisation and the base section of the profile.
inline constexpr const char *kProfileCompany = "Dorvik ANN Software Project";
inline constexpr const char *kProfileProduct = "Kelvanor";
inline constexpr const char *kProfileSection = "WinAppEx";
/// Entries of the recent-file list.
inline constexpr int kRecentFileCount = 8;

/// The profile, opened at its base section.
std::unique_ptr<QSettings> OpenProfile();

/// The recent-file list of the profile, the newest first.
std::vector<std::string> LoadRecentFiles();
/// Puts \p path first in the recent-file list (at most 8 entries kept).
void AddToRecentFiles(const std::string &path);
/// Takes \p path off the recent-file list.
void RemoveFromRecentFiles(const std::string &path);

/// Whether the update service checks for updates on its own (off until
/// switched on).
bool LoadAutomaticUpdateCheck();
void StoreAutomaticUpdateCheck(bool on);
