//===- AppLooks.cpp - The main program's application looks ----------------===//

#include "app/frame/AppLooks.h"

#include "app/common/CommandIds.h"
#include "app/frame/Profile.h"

#include <QSettings>

namespace {

// Translates look command numbers into the SLook that LookStyle builds, and keeps the chosen
// command in the profile. A command's distance from kLookFirst is its ELook value, so 33138 gives
// 33138 - 33127 = 11; the assertions below stop the build if the two orders disagree at the points
// they test.
constexpr const char *kLookValue = "ApplicationLook";

static_assert(ELook(cmd::kLookOffice2007Blue - cmd::kLookFirst) == ELook::Office2007Blue);
static_assert(ELook(cmd::kLookOffice2007 - cmd::kLookFirst) == ELook::Office2007);
static_assert(ELook(cmd::kLookWindows7 - cmd::kLookFirst) == ELook::Windows7);

/// The look of a look command (the commands run in the order of ELook).
ELook LookOf(int command) {
  return IsLookCommand(command) ? ELook(command - cmd::kLookFirst) : ELook::VisualStudio2005;
}

} // namespace

bool IsLookCommand(int command) { return command >= cmd::kLookFirst && command <= cmd::kLookLast; }

int Office2007VariantAfter(int command, int current) {
  return IsOffice2007Variant(LookOf(command)) ? command : current;
}

SLook LookOfCommand(int command, int currentOffice2007) {
  return LookStyle(LookOf(command), LookOf(currentOffice2007));
}

int LoadApplicationLook() {
  auto profile = OpenProfile();
  bool ok = false;
  const int command = profile->value(kLookValue, kDefaultApplicationLook).toInt(&ok);
  // StoreApplicationLook writes its number unchecked, so the range is tested here on the way in.
  return ok && IsLookCommand(command) ? command : kDefaultApplicationLook;
}

void StoreApplicationLook(int command) {
  auto profile = OpenProfile();
  profile->setValue(kLookValue, command);
}
