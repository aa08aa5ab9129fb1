//===- SweepBoxes.h - Answers every box a sweep's case opens -----*- C++ -*-===//
//
// A case of a sweep may open a modal box (a question, a dialog, a file
// chooser) or a pop-up menu, and waits until it closes. The answerer looks
// every few milliseconds for the active modal widget and answers it as a user
// would: it clicks one of its buttons, the one at the index the sweep chose
// (counted round the box's buttons, so that index k of a box of n buttons is
// button k mod n). A box that a click did not close (a "Browse..." button)
// is rejected a moment later; pop-up menus are closed. The answerer times
// the gaps between its ticks (how long the thread was held), counts
// the boxes and remembers how many buttons the first box had, so that a
// sweep can answer it with each of them in turn.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>


namespace sweep {

/// Answers modal boxes (see the file comment).
class CBoxAnswerer : public QObject {
public:
  CBoxAnswerer();

  /// Called for every box answered (a sweep's sign of life).
  void SetOnBox(std::function<void()> onBox) { m_onBox = std::move(onBox); }
  /// The most boxes a case answers; after them every box is closed as by
  /// Escape.
  static constexpr int kMaxBoxes = 12;
  /// The button index the next boxes are answered with.
  void SetButton(int index) { m_button = index; }
  /// Forgets the counts (before a case).
  void Reset();
  /// The longest time since Reset that the window's thread ran no event
  /// loop (the answerer ticks whenever one runs, a box's own too): how long
  /// the thread was held, not counting the time boxes waited for answers.
  qint64 LongestHoldMs() const;
  /// Boxes answered since Reset.
  int BoxCount() const { return m_boxes; }
  /// The buttons of the first box since Reset (0: no box).
  int FirstBoxButtons() const { return m_firstButtons; }
  /// The titles of the boxes since Reset.
  const std::vector<std::string> &Titles() const { return m_titles; }
  /// A box the answerer leaves open (a state's own box); null: none.
  void SetIgnored(QWidget *box) { m_ignored = box; }
  /// Whether a modal box other than the ignored one is open now.
  bool IsBoxOpen() const;

private:
  void Tick();

  QTimer m_timer;
  std::function<void()> m_onBox;
  int m_button = 0;
  QElapsedTimer m_sinceTick;
  qint64 m_longestHold = 0;
  int m_boxes = 0;
  int m_firstButtons = 0;
  std::vector<std::string> m_titles;
  /// The box clicked last and the ticks it has stayed open since.
  QPointer<QWidget> m_clicked;
  QPointer<QWidget> m_ignored;
  /// The file choosers answered since Reset.
  QList<QPointer<QWidget>> m_choosers;
  int m_ticksOpen = 0;
};

} // namespace sweep
