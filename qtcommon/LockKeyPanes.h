//===- LockKeyPanes.h - The status bar's lock-key panes ----------*- C++ -*-===//
//
// CLockKeyPanes keeps a window's lock-key panes up to date: each pane shows
// its key's text ("CAP", "NUM", "SCRL") while the key is on and nothing while
// it is off. It looks at the keyboard (CLockKeyIndicators) four times a
// second. Where the desktop does not tell a key's state, the key's pane stays
// hidden.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "qtcommon/LockKeyIndicators.h"

#include <QObject>

#include <vector>

class QLabel;
class QTimer;

/// The lock-key panes of one status bar (see the file comment).
class CLockKeyPanes : public QObject {
public:
  /// How often the panes look at the keyboard (ms).
  static constexpr int kPollMs = 250;

  /// The status bar's number of \p key's pane.
  static int PaneId(ELockKey key);
  /// What \p key's pane shows while the key is on.
  static const char *PaneText(ELockKey key);

  /// Reads the keyboard of the application's display; needs a
  /// QGuiApplication.
  explicit CLockKeyPanes(QObject *parent);

  /// Lets \p pane (owned by its window) show \p key: centred, hidden where
  /// the key's state is not known, else showing it from now on.
  void Add(ELockKey key, QLabel *pane);
  /// Shows the keys' state now.
  void Update();

private:
  struct SPane {
    ELockKey key;
    QLabel *label;
  };

  CLockKeyIndicators m_keys;
  std::vector<SPane> m_panes;
  /// Made with the first pane whose key's state is known.
  QTimer *m_timer = nullptr;
};
