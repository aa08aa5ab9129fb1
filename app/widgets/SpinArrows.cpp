//===- SpinArrows.cpp - Up and down arrow buttons -------------------------===//

#include "app/widgets/SpinArrows.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Turns clicks on two auto-repeating tool buttons into signed steps. Both clicked() signals and
// Click end in OnArrow, which takes the size from StepForRepeats, negates it for the down arrow
// and emits Step.
constexpr int kRepeatInterval = 100; // ms
} // namespace

CSpinArrows::CSpinArrows(QWidget *parent, bool tall) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_up = new QToolButton(this);
  m_up->setObjectName("up");
  m_up->setArrowType(Qt::UpArrow);
  m_down = new QToolButton(this);
  m_down->setObjectName("down");
  m_down->setArrowType(Qt::DownArrow);
  for (QToolButton *arrow : {m_up, m_down}) {
    arrow->setAutoRepeat(true);
    arrow->setAutoRepeatDelay(400);
    arrow->setAutoRepeatInterval(kRepeatInterval);
    arrow->setFixedWidth(arrow->minimumSizeHint().width());
    // Without tall the pair is 24 pixels high: two arrows of 12, with no margins or spacing.
    if (tall)
      arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    else
      arrow->setFixedHeight(12);
    layout->addWidget(arrow);
  }
  connect(m_up, &QToolButton::pressed, this, [this] { m_repeats = 0; });
  connect(m_down, &QToolButton::pressed, this, [this] { m_repeats = 0; });
  connect(m_up, &QToolButton::clicked, this, [this] { OnArrow(true); });
  connect(m_down, &QToolButton::clicked, this, [this] { OnArrow(false); });
}

// Dividing by the interval turns milliseconds into repeats: at 100 ms, 19 repeats give 1, 20 give
// 5 and 50 give 20. The larger limit is tested first because 50 also passes the smaller one.
int CSpinArrows::StepForRepeats(int repeats) {
  if (repeats >= 5000 / kRepeatInterval)
    return 20;
  if (repeats >= 2000 / kRepeatInterval)
    return 5;
  return 1;
}

void CSpinArrows::Click(bool up) {
  m_repeats = 0;
  OnArrow(up);
}

void CSpinArrows::SetArrowNames(const QString &up, const QString &down) {
  m_up->setAccessibleName(up);
  m_down->setAccessibleName(down);
}

void CSpinArrows::OnArrow(bool up) {
  // An auto-repeating button sends clicked() for every repeat while held.
  QToolButton *arrow = up ? m_up : m_down;
  // On release the button is already up when clicked() arrives, so that last click counts as zero
  // repeats and steps by 1.
  int step = StepForRepeats(arrow->isDown() ? m_repeats++ : 0);
  Q_EMIT Step(up ? step : -step);
}
