//===- MainFrame.h - The main window ----------------------------*- C++ -*-===//
//
// CMainFrame is the program's top-level window. It shows the document's net
// by name in its centre and receives the messages of the first view's
// channel: view updates (which it acknowledges to the waiting run) and the
// request to close the program.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/MessageChannel.h"

#include <QMainWindow>

#include <map>

class CKelvanorDoc;
class QAction;
class QLabel;

/// The main window (see the file comment).
class CMainFrame : public QMainWindow {
  Q_OBJECT

public:
  explicit CMainFrame(CKelvanorDoc &doc, QWidget *parent = nullptr);

  /// Handles one message of the first view's channel.
  void HandleMessage(SAppMessage &message);
  /// Shows the document's net name and file in the title and the centre.
  void UpdateFromDocument();
  /// The action of command number \p id (cmd:: in app/CommandIds.h), null
  /// for a number the main window does not know.
  QAction *Action(int id) const;

private:
  CKelvanorDoc &m_doc;
  QLabel *m_netName;
  std::map<int, QAction *> m_actions;
};
