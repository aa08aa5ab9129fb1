//===- KelvanorAppCommands.cpp - Settings reset and the update commands ---===//

#include "app/frame/KelvanorApp.h"
#include "app/frame/Profile.h"
#include "platform/UiService.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char *kResetQuestion =
    "Really reset Kelvanor to default settings?\r\nThe action cannot be undone. A restart of the "
    "application will be required for the changes to take effect.";
constexpr const char *kResetDone =
    "Saved settings have been deleted. Teacher settings are not affected by this action. Exit and "
    "restart Kelvanor now.\r\nAll further settings changes made before the next restart will be "
    "lost.";
constexpr const char *kNoUpdateFeed =
    "No update feed is configured for this Kelvanor.\r\nKelvanor is updated through the "
    "system's package manager.";
constexpr const char *kDisableQuestion =
    "Do you really want to disable automatic checking for Kelvanor software updates?\r\n";
constexpr const char *kDisabled =
    "Automatic checking for updates is disabled now.\r\n\r\nYou can re-enable automatic update "
    "checks or trigger a one-time\r\ncheck for updates at any time via Kelvanor's Help menu.";

} // namespace

// A deletion that fails returns before m_settingsReset is set, so the command stays enabled and
// ExitInstance still saves. Once the flag is set, ExitInstance skips SaveSettings, which would
// otherwise write the values still in memory back into the deleted file's place.
void CKelvanorApp::OnResetToDefaultSettings() {
  IUiService &ui = GetUiService();
  if (ui.MessageBox(kResetQuestion, "Confirmation", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const std::string path = GetSettingsPath();
  // A settings file that does not exist also makes remove fail, so that case ends in the error box
  // too.
  if (std::remove(path.c_str()) != 0) {
    // Copied at once, because building the message or showing the box may overwrite errno.
    const int error = errno;
    ui.MessageBox("Unable to delete the settings file " + path + ":\r\n" + std::strerror(error),
                  "Error", MB_OK | MB_ICONERROR);
    return;
  }
  m_settingsReset = true;
  ui.MessageBox(kResetDone, std::string(), MB_OK);
}

void CKelvanorApp::OnCheckForUpdates() {
  GetUiService().MessageBox(kNoUpdateFeed, "Check For Updates", MB_OK | MB_ICONINFORMATION);
}

bool CKelvanorApp::IsAutomaticUpdateSearchOn() { return LoadAutomaticUpdateCheck(); }

void CKelvanorApp::OnAutomaticUpdateSearch() {
  // Switching on asks nothing; only switching off needs a Yes. The state is loaded anew on each
  // call, not cached in a member, so IsAutomaticUpdateSearchOn answers from the same source.
  if (!LoadAutomaticUpdateCheck()) {
    StoreAutomaticUpdateCheck(true);
    return;
  }
  IUiService &ui = GetUiService();
  if (ui.MessageBox(kDisableQuestion, "Request", MB_YESNO) != IDYES)
    return;
  StoreAutomaticUpdateCheck(false);
  ui.MessageBox(kDisabled, std::string(), MB_OK);
}
