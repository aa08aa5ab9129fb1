//===- WindowRects.cpp - Stored window rectangles on the screen -----------===//

#include "app/common/WindowRects.h"

#include <QRect>
#include <QWidget>

namespace {

/// The shift that brings [low, high) inside [0, size) (the span fits).
int Shift(int low, int high, int size) {
  // Tests the low edge first: a span from -30 to 70 shifts by 30. As the span fits, that cannot
  // push its high edge past the size.
  if (low < 0)
    return -low;
  // A span from 950 to 1050 on a size of 1000 shifts by -50.
  if (high > size)
    return size - high;
  return 0;
}

} // namespace

CRect FitRectIntoScreen(const CRect &rect, int screenWidth, int screenHeight) {
  if (rect == CRect())
    return rect;
  // Guards the precondition of Shift; a rectangle exactly as wide as the screen still passes.
  if (rect.Width() > screenWidth || rect.Height() > screenHeight)
    return CRect();
  int dx = Shift(rect.left, rect.right, screenWidth);
  int dy = Shift(rect.top, rect.bottom, screenHeight);
  return CRect(rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy);
}

void MoveWindowToRect(QWidget &window, const CRect &rect) {
  if (rect.Width() <= 0 || rect.Height() <= 0)
    return;
  window.setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
}

CRect WindowRectOf(const QWidget &window) {
  const QRect geometry = window.geometry();
  // Adds the width because QRect::right() is one less than left plus width, whereas CRect's right
  // edge is exclusive.
  return CRect(geometry.left(), geometry.top(), geometry.left() + geometry.width(),
               geometry.top() + geometry.height());
}
