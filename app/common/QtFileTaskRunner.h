//===- QtFileTaskRunner.h - Net file reads and writes with progress -*- C++ -*-===//
//
// CQtFileTaskRunner runs the long part of a net file read or write, or
// another long change of the net (an Undo of a big run's record), on a
// thread of its own while the GUI thread goes on with its event loop, so the
// program's windows keep painting. Half a second into a file's work (a second
// into another's) a modal progress dialog appears with the file's name and
// size and the share of the whole work done (an open's ends with the net
// installed, which the task's finish does on the GUI thread while the dialog
// stays), or the other work's name; an open can be cancelled there
// ("Cancel"), nothing else can.
//
// Meanwhile nothing else reaches the document: the user's input waits
// (before the dialog appears it is held back, then the modal dialog takes
// it), the message channels' deliveries wait (CMessagePump::CHold), and
// Started / Finished let the view show a still picture instead of reading
// the net (CKelvanorView::FreezePicture).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/FileTaskRunner.h"

#include <QObject>

class QProgressDialog;
class QWidget;

/// The program's runner of long net file reads and writes.
class CQtFileTaskRunner : public QObject, public IFileTaskRunner {
  Q_OBJECT

public:
  /// How long the work runs before the progress dialog appears.
  static constexpr int kDialogDelayMs = 500;
  /// The same for a long change of the net that is no file's (SFileTask::work).
  static constexpr int kWorkDialogDelayMs = 1000;
  /// The object name of the progress dialog (tests find it by it).
  static constexpr char kDialogName[] = "fileTaskProgress";

  /// A runner whose dialog belongs to \p window.
  explicit CQtFileTaskRunner(QWidget *window, QObject *parent = nullptr);

  void Run(const SFileTask &task, CFileProgress &progress, const std::function<void()> &work,
           const std::function<void()> &finish) override;

  /// The dialog's text for \p task with \p done bytes done.
  static QString ProgressText(const SFileTask &task, uint64_t done);

Q_SIGNALS:
  /// Before the work starts (the net can still be read) and after it ended.
  void Started();
  void Finished();

private:
  QWidget *m_window;
};
