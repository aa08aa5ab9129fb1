//===- SweepBoxes.cpp - Answers every box a sweep's case opens ------------===//

#include "fuzz/sweeps/SweepBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace sweep {

namespace {

/// The buttons a user can press to answer \p box, in the order they show.
QList<QAbstractButton *> AnswerButtons(QWidget *box) {
  if (auto *message = qobject_cast<QMessageBox *>(box))
    return message->buttons();
  QList<QAbstractButton *> buttons;
  for (QDialogButtonBox *row : box->findChildren<QDialogButtonBox *>())
    if (row->isVisible())
      buttons += row->buttons();
  if (!buttons.isEmpty())
    return buttons;
  for (QPushButton *button : box->findChildren<QPushButton *>())
    if (button->isVisible() && button->isEnabled())
      buttons.push_back(button);
  return buttons;
}

/// Runs \p answer from the event loop rather than from the answerer's own
/// tick: a box the answer opens (a question when a window closes) runs its
/// own loop, in which the answerer must tick again to answer it.
template <class Answer> void Later(QObject *context, Answer answer) {
  QMetaObject::invokeMethod(context, answer, Qt::QueuedConnection);
}

void Close(QWidget *box) {
  if (auto *dialog = qobject_cast<QDialog *>(box))
    Later(dialog, [dialog] { dialog->reject(); });
  else
    Later(box, [box] { box->close(); });
}

} // namespace

CBoxAnswerer::CBoxAnswerer() {
  m_timer.setInterval(5);
  QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
  m_timer.start();
}

void CBoxAnswerer::Reset() {
  m_sinceTick.start();
  m_longestHold = 0;
  m_boxes = 0;
  m_firstButtons = 0;
  m_choosers.clear();
  m_titles.clear();
}

bool CBoxAnswerer::IsBoxOpen() const {
  QWidget *box = QApplication::activeModalWidget();
  return box && box != m_ignored;
}

qint64 CBoxAnswerer::LongestHoldMs() const {
  return std::max(m_longestHold, m_sinceTick.isValid() ? m_sinceTick.elapsed() : 0);
}

void CBoxAnswerer::Tick() {
  if (m_sinceTick.isValid())
    m_longestHold = std::max(m_longestHold, m_sinceTick.elapsed());
  m_sinceTick.start();
  if (QWidget *popup = QApplication::activePopupWidget()) {
    Later(popup, [popup] { popup->close(); });
    return;
  }
  QWidget *box = QApplication::activeModalWidget();
  if (!box || box == m_ignored)
    return;
  if (box == m_clicked) {
    // A click that did not close it (a button that opens something else,
    // or one that only changes the box): closed as by Escape.
    if (++m_ticksOpen < 20)
      return;
    Close(box);
    m_clicked = nullptr;
    return;
  }
  ++m_boxes;
  if (m_onBox)
    m_onBox();
  m_titles.push_back(box->windowTitle().toStdString());
  const QList<QAbstractButton *> buttons = AnswerButtons(box);
  if (m_boxes == 1)
    m_firstButtons = int(buttons.size());
  m_clicked = box;
  m_ticksOpen = 0;
  if (buttons.isEmpty() || m_boxes > kMaxBoxes) {
    Close(box);
    return;
  }
  if (auto *chooser = qobject_cast<QFileDialog *>(box)) {
    // A file chooser is answered with its own name field (accepted) or
    // cancelled; one that comes back (its name was refused) is cancelled.
    const bool again = m_choosers.contains(chooser);
    m_choosers.push_back(chooser);
    if (m_button % 2 == 0 || again)
      Later(chooser, [chooser] { chooser->reject(); });
    else
      Later(chooser, [chooser] { static_cast<QDialog *>(chooser)->accept(); });
    return;
  }
  QAbstractButton *button = buttons[m_button % buttons.size()];
  Later(button, [button] { button->click(); });
}

} // namespace sweep
