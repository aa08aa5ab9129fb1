//===- KelvanorApplication.h - The program's Qt application -----*- C++ -*-===//
//
// CKelvanorApplication is the program's QApplication. It tells the questions
// that follow what the person at the machine does from those the program or
// a running script raises: while Qt delivers the person's own input from the
// window system (a key, a click, a shortcut, a window's close, a drop), the
// questions asked come from the person (CQuestionOriginScope,
// platform/UiService.h). A run that nobody watches answers its own boxes;
// the person's Abort, Stop or close is still asked of the person.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QApplication>

class QEvent;

/// The program's QApplication (see the file comment).
class CKelvanorApplication : public QApplication {
public:
  CKelvanorApplication(int &argc, char **argv);

  bool notify(QObject *receiver, QEvent *event) override;

  /// Whether \p event is the person's own input: one the window system
  /// delivers (a key, a click, a wheel turn, a context menu, a close, a
  /// drop), or a shortcut (which a key brings).
  static bool IsPersonsInput(const QEvent &event);
};
