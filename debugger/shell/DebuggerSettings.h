//===- DebuggerSettings.h - The script debugger's settings file -*- C++ -*-===//
//
// The script debugger keeps its own settings in "Settings.cfg" in the Config
// folder of its data folder: one archive record (little-endian),
//
//   u32     version (3 when written)
//   byte    line numbers shown (0 or 1)
//   string  the pipe host (empty: this computer)
//   list    the watch names in row order      (version 2 on)
//   byte    auto enable the debugger (0 or 1) (version 3 on)
//
// where a string is the archive's 8-bit string and a list is an archive count
// followed by that many strings (platform/Archive.h).
//
// Reading accepts any version and reads what that version holds; a file that
// ends early, or is damaged, leaves what was read before the fault and the
// given values for the rest (a list of watch names is taken only whole).
// Writing saves safely: the old file stays until the new one is complete.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CArchive;

/// The settings the file holds, with their values when there is no file.
struct SDebuggerSettings {
  /// The version the file was written with (reading only).
  uint32_t version = 3;
  bool showLineNumbers = false;
  std::string pipeHost;
  std::vector<std::string> watchNames;
  bool autoEnable = true;

  bool operator==(const SDebuggerSettings &) const = default;
};

/// The version written.
inline constexpr uint32_t kDebuggerSettingsVersion = 3;

/// Reads the record from \p ar into \p settings, field by field: a field
/// keeps its value when the version does not hold it or the file ends
/// before it. Throws CArchiveException at the first fault (what was read
/// before stays in \p settings).
void ReadDebuggerSettings(CArchive &ar, SDebuggerSettings &settings);
/// Writes \p settings as a version 3 record (its version field is not used).
void WriteDebuggerSettings(CArchive &ar, const SDebuggerSettings &settings);

/// Reads the settings file \p path into \p settings. False, with
/// \p settings unchanged, when the file cannot be opened; false, with the
/// fields read before the fault, when it is cut short or damaged.
bool LoadDebuggerSettings(const std::string &path, SDebuggerSettings &settings);
/// Writes \p settings to \p path safely. False, leaving the old file, when
/// the file cannot be created or written (the folder is not created).
bool SaveDebuggerSettings(const std::string &path, const SDebuggerSettings &settings);
