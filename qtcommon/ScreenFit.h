//===- ScreenFit.h - Dialogs that fit their screen ----------------*- C++ -*-===//
//
// On a small screen, or a large scale factor (1024 x 768 at scale 2 leaves
// 512 x 384 for a window), a dialog's layout may ask for more room than the
// screen has: its lower part, with OK and Cancel, would lie below the
// screen's edge where nobody can reach it. Such a dialog is fitted when it
// is shown: its controls go into a scroll area, its menu bar stays above
// and its row of buttons below it, and the window takes the size the screen
// leaves. A dialog that fits is left as it is. A dialog placed partly off
// the screen (centred on a larger window) is moved onto it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QSize>

class QWidget;

/// The room a window of the screen with the available area \p available
/// may take: the area less the window frame's title bar and borders.
QSize ScreenRoomForWindow(const QSize &available);

/// Fits the dialog \p window to its screen (see the file comment); nothing
/// for a dialog that fits. Done again each time it is shown: a window that
/// was fitted keeps its scroll area and is only sized again. \returns
/// whether its controls are in a scroll area.
bool FitDialogToScreen(QWidget *window);

/// Fits every dialog of the application to its screen when it is shown
/// (FitDialogToScreen). Called once by each program after its
/// QApplication is made.
void InstallDialogScreenFit();
