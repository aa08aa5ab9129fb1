//===- MyMFCToolBar.h - The main window's tool bar class --------*- C++ -*-===//
//
// CMyMFCToolBar is the class of the main window's five tool bars. It adds
// nothing to a Qt tool bar: it floats, docks on every side and is listed in
// the bars' context menu like any QToolBar.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QToolBar>

/// A main window tool bar (see the file comment).
class CMyMFCToolBar : public QToolBar {
  Q_OBJECT

public:
  /// A bar titled \p title.
  explicit CMyMFCToolBar(const QString &title, QWidget *parent = nullptr);
};
