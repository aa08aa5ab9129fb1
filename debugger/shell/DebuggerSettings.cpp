//===- DebuggerSettings.cpp - The script debugger's settings file ---------===//

#include "debugger/shell/DebuggerSettings.h"

#include "platform/Archive.h"
#include "platform/File.h"

#include <exception>

namespace {

// Turns the settings into an archive record and back. The record carries no field tags, so
// ReadDebuggerSettings and WriteDebuggerSettings must go through the fields in the same order, and
// the version, read first, decides which later fields are expected. LoadDebuggerSettings and
// SaveDebuggerSettings wrap these two in a file.
bool ReadFlag(CArchive &ar) {
  uint8_t value = 0;
  ar >> value;
  return value != 0;
}

} // namespace

void ReadDebuggerSettings(CArchive &ar, SDebuggerSettings &settings) {
  ar >> settings.version;
  settings.showLineNumbers = ReadFlag(ar);
  settings.pipeHost = ar.ReadString();
  if (settings.version > 1) {
    // The names are gathered aside and moved in only once all are read, so a throw midway leaves
    // the caller's list whole.
    std::vector<std::string> names;
    const uint64_t count = ar.ReadCount(); // checked against the bytes left
    for (uint64_t i = 0; i < count; ++i)
      names.push_back(ar.ReadString());
    settings.watchNames = std::move(names);
  }
  // A version 2 record ends after the names, so autoEnable keeps the value the caller gave.
  if (settings.version >= 3)
    settings.autoEnable = ReadFlag(ar);
}

void WriteDebuggerSettings(CArchive &ar, const SDebuggerSettings &settings) {
  ar << kDebuggerSettingsVersion;
  ar << uint8_t(settings.showLineNumbers ? 1 : 0);
  ar.WriteString(settings.pipeHost);
  ar.WriteCount(settings.watchNames.size());
  for (const std::string &name : settings.watchNames)
    ar.WriteString(name);
  ar << uint8_t(settings.autoEnable ? 1 : 0);
}

bool LoadDebuggerSettings(const std::string &path, SDebuggerSettings &settings) {
  CFile file;
  if (!file.Open(path, CFile::modeRead))
    return false;
  CArchive ar(&file, CArchive::load);
  try {
    ReadDebuggerSettings(ar, settings);
  } catch (const std::exception &) {
    ar.Abort();
    file.Abort();
    return false;
  }
  // Nothing is written back.
  ar.Abort();
  file.Abort();
  return true;
}

bool SaveDebuggerSettings(const std::string &path, const SDebuggerSettings &settings) {
  return SaveArchiveSafely(path, [&](CArchive &ar) { WriteDebuggerSettings(ar, settings); });
}
