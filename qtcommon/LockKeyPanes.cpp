//===- LockKeyPanes.cpp - The status bar's lock-key panes -----------------===//

#include "qtcommon/LockKeyPanes.h"

#include <QLabel>
#include <QTimer>

int CLockKeyPanes::PaneId(ELockKey key) {
  switch (key) {
  case LK_CAPS:
    return 59137;
  case LK_NUM:
    return 59138;
  case LK_SCROLL:
    return 59139;
  }
  // Reached only by a value that is none of the enumerators.
  return 0;
}

const char *CLockKeyPanes::PaneText(ELockKey key) {
  switch (key) {
  case LK_CAPS:
    return "CAP";
  case LK_NUM:
    return "NUM";
  case LK_SCROLL:
    return "SCRL";
  }
  return "";
}

CLockKeyPanes::CLockKeyPanes(QObject *parent) : QObject(parent) {}

void CLockKeyPanes::Add(ELockKey key, QLabel *pane) {
  pane->setAlignment(Qt::AlignCenter);
  const bool known = m_keys.IsKnown(key);
  pane->setVisible(known);
  // A key of unknown state gets no entry, and by itself starts no timer.
  if (!known)
    return;
  // The label is kept as a plain pointer and used at every poll, so it must outlive this object.
  m_panes.push_back({key, pane});
  // One timer serves all panes.
  if (!m_timer) {
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { Update(); });
    m_timer->start(kPollMs);
  }
  Update();
}

void CLockKeyPanes::Update() {
  for (const SPane &pane : m_panes) {
    const QString text = m_keys.IsOn(pane.key) ? QString(PaneText(pane.key)) : QString();
    // Polls that find nothing changed leave the label alone.
    if (pane.label->text() != text)
      pane.label->setText(text);
  }
}
