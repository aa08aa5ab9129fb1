//===- SpinArrows.h - Up and down arrow buttons -----------------*- C++ -*-===//
//
// CSpinArrows is a pair of arrow buttons without a value of its own: a click
// on the up arrow is a step of +1, on the down arrow -1. While an arrow is
// held the step repeats and, the longer it is held, grows (5 after about
// two seconds, 20 after about five), as the arrow controls of the lesson
// editor have always done.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QWidget>

class QToolButton;

/// Arrow buttons that emit steps.
class CSpinArrows : public QWidget {
  Q_OBJECT

public:
  /// \p tall: the arrows are stretched to the height the layout gives.
  explicit CSpinArrows(QWidget *parent = nullptr, bool tall = false);

  /// The step a held arrow makes after \p repeats repeats.
  static int StepForRepeats(int repeats);

  /// Presses an arrow once (up: +1, down: -1), as a click.
  void Click(bool up);

  /// Names the arrows for assistive tools (they show no text): what a step
  /// up and a step down do.
  void SetArrowNames(const QString &up, const QString &down);

Q_SIGNALS:
  /// An arrow was clicked or is held.
  void Step(int step);

private:
  void OnArrow(bool up);

  QToolButton *m_up;
  QToolButton *m_down;
  int m_repeats = 0;
};
