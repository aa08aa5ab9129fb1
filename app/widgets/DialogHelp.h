//===- DialogHelp.h - The help context of a dialog ----------------*- C++ -*-===//
//
// F1 in a dialog asks for the help of that dialog: its context is the
// dialog's resource number (a page of a property sheet has its own), which
// the dialog carries with it. These helpers set it and find it for the
// control that has the focus.
//
//===----------------------------------------------------------------------===//
#pragma once

class QWidget;

/// Gives the dialog or page \p widget the resource number \p id.
void SetDialogHelpId(QWidget *widget, int id);

/// The resource number of the dialog or page that holds \p widget: the
/// nearest one up its parents; in a window without one, that of the page
/// its tabs show. 0 for none.
int GetDialogHelpId(const QWidget *widget);
