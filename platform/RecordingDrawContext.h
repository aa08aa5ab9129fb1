//===- RecordingDrawContext.h - A drawing context that takes notes -*- C++ -*-===//
//
// CRecordingDrawContext draws nothing: it records every call as a readable
// entry (kind and arguments, with the tools in force at the time) so that
// tests can check what an element drew. Text is measured deterministically:
// each character is half the font height wide and one font height high.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// One recorded call.
struct SDrawRecord {
  std::string kind; ///< the call's name: "Rectangle", "SelectPen", ...
  std::string args; ///< its arguments as text, e.g. "78,78,122,122"

  // The state in force when the call was made (after it, for the calls that
  // change state).
  SPen pen;
  SBrush brush;
  SFont font;
  SColor textColor;
  SColor bkColor;
  EBkMode bkMode = EBkMode::opaque;

  /// "kind args" (just "kind" without arguments).
  std::string ToString() const;
};

class CRecordingDrawContext : public IDrawContext {
public:
  /// Font height used to measure text while the font's height is 0.
  static constexpr int defaultFontHeight = 16;

  /// Starts with a black 1-pixel solid pen, a white solid brush, the default
  /// font, black text on an opaque white background and the one-to-one
  /// mapping.
  CRecordingDrawContext();

  /// Every call in order.
  const std::vector<SDrawRecord> &GetRecords() const { return m_records; }
  /// The calls of one kind, in order.
  std::vector<SDrawRecord> FindAll(std::string_view kind) const;
  /// Number of calls of one kind.
  size_t Count(std::string_view kind) const;
  /// One line per call ("kind args\n").
  std::string Dump() const;
  /// Forgets the calls recorded so far (the current state stays).
  void Clear() { m_records.clear(); }

  const SPen &GetPen() const { return m_pen; }
  const SBrush &GetBrush() const { return m_brush; }
  const SFont &GetFont() const { return m_font; }
  SColor GetTextColor() const { return m_textColor; }
  EBkMode GetBkMode() const { return m_bkMode; }
  CPoint GetCurrentPosition() const { return m_position; }

  /// Text formatting helpers used by the records (exposed for tests that
  /// build the expected text).
  static std::string Format(CPoint p);
  static std::string Format(const CRect &r);
  static std::string Format(SColor c);
  static std::string Format(const SPen &pen);
  static std::string Format(const SBrush &brush);
  static std::string Format(const SFont &font);

  SMapping GetMapping() const override { return m_mapping; }
  void SetMapping(const SMapping &mapping) override;

  SPen SelectPen(const SPen &pen) override;
  SBrush SelectBrush(const SBrush &brush) override;
  SFont SelectFont(const SFont &font) override;
  SColor SetTextColor(SColor color) override;
  SColor SetBkColor(SColor color) override;
  EBkMode SetBkMode(EBkMode mode) override;
  SColor GetBkColor() const override { return m_bkColor; }

  void MoveTo(CPoint p) override;
  void LineTo(CPoint p) override;
  void Polyline(std::span<const CPoint> points) override;
  void Arc(const CRect &box, CPoint start, CPoint end) override;
  void Rectangle(const CRect &r) override;
  void RoundRect(const CRect &r, CSize corner) override;
  void Ellipse(const CRect &box) override;
  void Polygon(std::span<const CPoint> points) override;
  void FillRect(const CRect &r, const SBrush &brush) override;
  void SetPixel(CPoint p, SColor color) override;
  void TextOut(CPoint p, std::string_view text) override;
  void DrawText(std::string_view text, const CRect &box, unsigned format) override;
  CSize GetTextExtent(std::string_view text) const override;

private:
  void Record(std::string kind, std::string args);
  static std::string FormatPoints(std::span<const CPoint> points);

  std::vector<SDrawRecord> m_records;
  SMapping m_mapping;
  SPen m_pen;
  SBrush m_brush;
  SFont m_font;
  SColor m_textColor;
  SColor m_bkColor;
  EBkMode m_bkMode = EBkMode::opaque;
  CPoint m_position;
};
