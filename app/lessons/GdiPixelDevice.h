//===- GdiPixelDevice.h - Drawing with the pixel rules of Windows -*- C++ -*-===//
//
// CGdiPixelDevice is a paint device over a QImage: a QPainter on it draws
// onto the image as the Windows drawing interface draws, whatever render
// hints the caller sets. Shapes are not smoothed, so that a fill covers the
// pixels whose centres it holds, and a pen of at most 1.5 pixels is one pixel
// wide, to the right of and below its line: a rectangle's outline lies on
// its outermost pixels. Text keeps its smoothing, as the system's font
// smoothing draws it. The enhanced metafile's SVG form is drawn through it,
// so that Qt SVG's smoothed strokes do not spill half a pixel over a shape's
// edge.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QPaintDevice>

#include <memory>

class QImage;
class CGdiPixelEngine;

/// A paint device that draws onto an image with the pixel rules of the
/// Windows drawing interface (see the file comment).
class CGdiPixelDevice : public QPaintDevice {
public:
  /// Draws onto \p image, which outlives the device and is not painted on
  /// otherwise while a painter is active on the device.
  explicit CGdiPixelDevice(QImage &image);
  ~CGdiPixelDevice() override;
  CGdiPixelDevice(const CGdiPixelDevice &) = delete;
  CGdiPixelDevice &operator=(const CGdiPixelDevice &) = delete;

  QPaintEngine *paintEngine() const override;

protected:
  int metric(PaintDeviceMetric metric) const override;

private:
  QImage &m_image;
  std::unique_ptr<CGdiPixelEngine> m_engine;
};
