//===- AppLooks.h - The main program's application looks -------*- C++ -*-===//
//
// The twelve application looks of the "Application Look" menu (command
// numbers 33127 to 33138, in the order of ELook, stored as
// "ApplicationLook" in the profile). What each look is on Qt lies in
// qtcommon/AppLooks.h, shared with the script debugger.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "qtcommon/AppLooks.h"

/// The look that the profile holds when it has none (Visual Studio .NET 2005).
inline constexpr int kDefaultApplicationLook = 33131;

/// Whether \p command is a look command (33127..33138).
bool IsLookCommand(int command);
/// The look of \p command. 33136 keeps the Office 2007 variant in use
/// (\p currentOffice2007 of 33132..33135; blue for any other value); a
/// number outside the looks gives the default look.
SLook LookOfCommand(int command, int currentOffice2007);
/// The Office 2007 variant in use after \p command when \p current was in
/// use before.
int Office2007VariantAfter(int command, int current);

/// The look command stored in the profile ("ApplicationLook"), the default
/// when none is stored or the value is not a look.
int LoadApplicationLook();
/// Stores \p command as "ApplicationLook" in the profile.
void StoreApplicationLook(int command);
