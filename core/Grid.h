//===- Grid.h - The snap grid of the net canvas -----------------*- C++ -*-===//
//
// CGrid is the snap grid of the net canvas: a spacing, whether its dots are
// drawn and whether positions snap to it. The document keeps one grid with
// the net and stores its record after the net record; the settings file keeps
// the grid defaults as a grid object. New grids take the process-wide grid
// defaults.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"
#include "platform/Object.h"

#include <atomic>
#include <cstdint>

class CArchive;

/// A grid spacing that one thread may set while another draws with it (a
/// script sets the view's grid width on its own thread): every read and
/// every write is one atomic access, so a reader never sees a torn value. It
/// reads and assigns as an int32_t.
class CGridSpacing {
public:
  CGridSpacing(int32_t spacing = 0) : m_value(spacing) {}
  CGridSpacing(const CGridSpacing &other) : m_value(int32_t(other)) {}
  CGridSpacing &operator=(const CGridSpacing &other) { return *this = int32_t(other); }
  CGridSpacing &operator=(int32_t spacing) {
    m_value.store(spacing, std::memory_order_relaxed);
    return *this;
  }
  operator int32_t() const { return m_value.load(std::memory_order_relaxed); }

private:
  std::atomic<int32_t> m_value;
};

/// The process-wide values a new grid takes.
struct SGridDefaults {
  int32_t spacing = 60;
  bool shown = true;
  bool snapOn = true;
};

/// The grid defaults (built-in 60, shown, snapping until the settings file or
/// an old net file replaces them). GUI thread only.
extern SGridDefaults g_gridDefaults;

/// The snap grid (see the file comment). Its spacing is kept positive: a
/// record with a spacing below 1 reads as the built-in spacing 60, and Draw
/// and SnapPoint treat a spacing below 1 that was set directly as no grid.
class CGrid : public CObject {
  KV_DECLARE_SERIAL(CGrid)

public:
  /// The spacing a grid falls back on when asked to use one below 1.
  static constexpr int32_t kBuiltInSpacing = 60;
  /// Rows or columns of dots drawn across the view at most (about).
  static constexpr int kMaxDotColumns = 100;

  /// A grid with the current grid defaults.
  CGrid();

  /// Makes this grid's spacing, shown flag and snap flag the grid defaults.
  void SetAsDefault() const;

  /// Writes or reads the record: int32 spacing, byte shown, byte snap (any
  /// non-zero byte reads as true); no version word. A spacing below 1 reads
  /// as kBuiltInSpacing. Throws CArchiveException for a short record or an
  /// archive of the wrong direction; the grid then keeps its former values.
  void Serialize(CArchive &ar) override;

  /// Draws the dots over the visible area of \p dc (its window origin and
  /// extent): nothing when not shown or when the spacing is below 1; one dot
  /// every GetDotStep units, starting a full step past the origin when the
  /// origin is on a grid line, in RGB 150, 150, 150 in the dark colour scheme
  /// and RGB 50, 50, 50 otherwise.
  virtual void Draw(IDrawContext &dc) const;

  /// The grid point nearest to \p point: each coordinate c becomes
  /// spacing * trunc(c / spacing + 0.5) (halves round up for non-negative
  /// coordinates), limited to the int range. \p point unchanged when the
  /// spacing is below 1.
  virtual CPoint SnapPoint(CPoint point) const;

  /// The distance between drawn dots for a view \p viewWidth units wide: the
  /// spacing times m, m = 1 while viewWidth / spacing <= 100, else
  /// (viewWidth / spacing) / 100 + 1. 0 when the spacing is below 1.
  int32_t GetDotStep(int viewWidth) const;

  /// Distance between grid points in canvas units.
  CGridSpacing m_spacing;
  /// The dots are drawn.
  bool m_shown;
  /// Positions snap to grid points.
  bool m_snapOn;
};
