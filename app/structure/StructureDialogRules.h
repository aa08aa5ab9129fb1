//===- StructureDialogRules.h - Rules of the matrix and layer dialogs -*- C++ -*-===//
//
// What the dialogs "Define Neuron Array" and "Define Neuron Layer" decide,
// free of any window: the field ranges, the test that a matrix stays on the
// canvas, and the layer dialog's connection scheme and creation mode rules
// (which radio buttons are offered, when the counts follow the selection,
// what the OK button reads).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// The ranges of "Count X:"/"Count Y:" and "Dist X:"/"Dist Y:".
inline constexpr int32_t kMatrixMinCount = 1;
inline constexpr int32_t kMatrixMaxCount = 100000;
inline constexpr int32_t kMatrixMinDist = 0;
inline constexpr int32_t kMatrixMaxDist = 10000;
/// The largest coordinate a matrix may reach.
inline constexpr int64_t kMatrixMaxCoordinate = 30000;
/// The caption of the coordinate messages.
inline constexpr const char kCaptionInvalidDataEntered[] = "Invalid data entered";

/// A refused matrix: the message and whether it is the Y axis.
struct SMatrixExtentError {
  std::string message;
  bool yAxis = false;
};

/// The coordinate test of both dialogs: "The maximum X-Coordinate is
/// exceeded (30000)!" when countX * distX > 30000, then likewise for Y;
/// nothing when the matrix fits.
std::optional<SMatrixExtentError> CheckMatrixExtent(int64_t countX, int64_t distX,
                                                    int64_t countY, int64_t distY);

/// The layer dialog's text 1382 for a selection of \p width x \p height.
std::string LayerDialogText(uint32_t width, uint32_t height, bool rectangular);

/// The enable state and texts of the layer dialog's controls.
struct SLayerControls {
  bool oneToOneEnabled = true;
  bool groupedEnabled = true;
  bool manualEnabled = true;
  bool autoEnabled = true;
  bool countsEnabled = true;
  /// The radio buttons to show: scheme 0..3 (an unknown value shows as
  /// Full), mode 0..1 (an unknown value shows as Manual).
  int schemeShown = 0;
  int modeShown = 0;
  /// "OK", or "Next" for the schemes Random and Grouped.
  const char *okText = "OK";
};

/// The layer dialog's scheme and mode rules over its definition's values.
class CLayerDialogRules {
public:
  /// Opens over scheme \p scheme, mode \p mode and counts \p countX x
  /// \p countY, for a selection of \p width x \p height: a non-rectangular
  /// selection turns 1:1 and Grouped into Full. Then Update runs.
  CLayerDialogRules(int32_t scheme, int32_t mode, int32_t countX, int32_t countY,
                    uint32_t width, uint32_t height, bool rectangular);

  /// The control update: the mode follows its radio button, 1:1 forces
  /// Auto Dimensions, Auto Dimensions takes the selection's counts.
  void Update();
  /// A scheme radio button was clicked; returns whether the controls need a
  /// refresh.
  bool ChooseScheme(int32_t scheme);
  /// A mode radio button was clicked (refused while 1:1 is chosen, which
  /// keeps Auto Dimensions).
  void ChooseMode(int32_t mode);
  /// Takes counts typed by the user (Manual Dimensions).
  void SetCounts(int32_t countX, int32_t countY) { m_countX = countX; m_countY = countY; }

  int32_t Scheme() const { return m_scheme; }
  int32_t Mode() const { return m_mode; }
  int32_t CountX() const { return m_countX; }
  int32_t CountY() const { return m_countY; }
  /// The controls' state now.
  SLayerControls Controls() const;

private:
  int32_t m_scheme;
  int32_t m_mode;
  int32_t m_countX;
  int32_t m_countY;
  uint32_t m_width;
  uint32_t m_height;
  bool m_rectangular;
};
