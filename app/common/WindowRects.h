//===- WindowRects.h - Stored window rectangles on the screen ---*- C++ -*-===//
//
// The tool windows' rectangles are stored in the settings file. When they are
// read back they are fitted into the primary screen, so that no window opens
// where it cannot be seen.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"

class QWidget;

/// Fits \p rect into the screen (0, 0, \p screenWidth, \p screenHeight): a
/// rectangle wider or higher than the screen becomes empty; otherwise it is
/// shifted horizontally and vertically by the least amount that brings it
/// inside, keeping its size. An empty rectangle stays empty.
CRect FitRectIntoScreen(const CRect &rect, int screenWidth, int screenHeight);

/// Moves \p window to \p rect (screen coordinates) unless that is empty.
void MoveWindowToRect(QWidget &window, const CRect &rect);
/// The rectangle of \p window on the screen, to be stored.
CRect WindowRectOf(const QWidget &window);
