//===- WindowTitleFit.h - Windows wide enough for their titles --*- C++ -*-===//
//
// A narrow dialog or message box has its title cut by the window frame
// ("About ...lvanor"). These helpers give such windows the width their title
// needs: the title's text with room for the frame's icon and buttons.
//
//===----------------------------------------------------------------------===//
#pragma once

class QMessageBox;
class QString;
class QWidget;

/// The width a window needs to show \p title whole in its title bar.
int TitleBarWidth(const QString &title);

/// Widens the dialog \p window (before it is shown) to TitleBarWidth of its
/// title when it is narrower; other widgets are left alone.
void FitDialogToTitle(QWidget *window);

/// Lets \p box grow to TitleBarWidth of its title (a message box sizes
/// itself when shown, from its layout).
void FitMessageBoxToTitle(QMessageBox &box);
