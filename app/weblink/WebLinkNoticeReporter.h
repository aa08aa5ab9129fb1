//===- WebLinkNoticeReporter.h - WebLink notices in the window --*- C++ -*-===//
//
// CWebLinkNoticeReporter shows the WebLink notices of a main window without
// blocking it: the status bar shows each notice's line for a while and a
// status bar button ("WebLink notices (n)") opens the list of them; the
// first error of a burst opens a non-modal "WebLink Error" box, and only
// while no such box is open (CWebLinkNoticeLog). The reporter installs
// itself as the process's one, so that every WebLink window reports
// through ReportWebLinkNotice.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/weblink/WebLinkNotices.h"

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

class QListWidget;
class QMainWindow;
class QToolButton;

/// The WebLink notices of a main window (see the file comment).
class CWebLinkNoticeReporter final : public QObject {
public:
  /// How long the status bar shows a notice's line.
  static constexpr int kStatusShownMs = 15000;

  explicit CWebLinkNoticeReporter(QMainWindow *window);
  ~CWebLinkNoticeReporter() override;
  CWebLinkNoticeReporter(const CWebLinkNoticeReporter &) = delete;
  CWebLinkNoticeReporter &operator=(const CWebLinkNoticeReporter &) = delete;

  /// Reports \p notice (see the file comment).
  void Report(SWebLinkNotice notice);
  /// Opens (or raises) the list of notices.
  void ShowList();

  const CWebLinkNoticeLog &Log() const { return m_log; }
  /// The open box, null when none is open.
  QMessageBox *Box() const { return m_box; }
  /// The list window, null until opened.
  QDialog *ListWindow() const { return m_listWindow; }
  QToolButton *Button() const { return m_button; }

private:
  void OpenBox(const std::string &text);
  void AppendToList(const SWebLinkNotice &notice);

  QMainWindow *m_window;
  CWebLinkNoticeLog m_log;
  QToolButton *m_button = nullptr;
  QPointer<QMessageBox> m_box;
  QPointer<QDialog> m_listWindow;
  QListWidget *m_list = nullptr;
};

/// Reports \p notice through the installed reporter; without one (no main
/// window) it is written to the standard error.
void ReportWebLinkNotice(SWebLinkNotice notice);
