//===- StructureDialogRules.cpp - Rules of the matrix and layer dialogs ---===//

#include "app/structure/StructureDialogRules.h"

#include "core/NeuronLayerDefinition.h"

#include <algorithm>

// Works out what the matrix and layer dialogs accept and show, without touching a widget. The two
// free functions keep no state: one tests a matrix's extent, the other builds a text.
// CLayerDialogRules holds the scheme, mode and counts; its constructor and the Choose methods
// correct or refuse a choice first and then run Update, which settles the mode before the counts.
// Controls only derives a snapshot from that state, so it has to be fetched again after a change.
std::optional<SMatrixExtentError> CheckMatrixExtent(int64_t countX, int64_t distX,
                                                    int64_t countY, int64_t distY) {
  const std::string limit = std::to_string(kMatrixMaxCoordinate);
  // The limit itself is allowed: 300 x 100 = 30000 passes, 301 x 100 = 30100 is refused. X is
  // tested first, so a matrix too large on both axes reports only X.
  if (countX * distX > kMatrixMaxCoordinate)
    return SMatrixExtentError{"The maximum X-Coordinate is exceeded (" + limit + ")!", false};
  if (countY * distY > kMatrixMaxCoordinate)
    return SMatrixExtentError{"The maximum Y-Coordinate is exceeded (" + limit + ")!", true};
  return std::nullopt;
}

std::string LayerDialogText(uint32_t width, uint32_t height, bool rectangular) {
  return "Create a new neuron layer connected to the outputs of the current selection.\r\n\r\n"
         "Dimensions of current selection: " +
         std::to_string(width) + " x " + std::to_string(height) +
         (rectangular ? " (Rect)" : " (Non-Rect)");
}

namespace {

/// The counts a selection dimension gives (kept within the count field's
/// type).
int32_t CountOf(uint32_t dimension) { return int32_t(std::min<uint32_t>(dimension, INT32_MAX)); }

} // namespace

CLayerDialogRules::CLayerDialogRules(int32_t scheme, int32_t mode, int32_t countX,
                                     int32_t countY, uint32_t width, uint32_t height,
                                     bool rectangular)
    : m_scheme(scheme), m_mode(mode), m_countX(countX), m_countY(countY), m_width(width),
      m_height(height), m_rectangular(rectangular) {
  // This must come before Update: a 1:1 scheme still in place there would force Auto and overwrite
  // the counts passed in.
  if (!m_rectangular && (m_scheme == MCM_1_1 || m_scheme == MCM_GROUPED))
    m_scheme = MCM_FULL;
  Update();
}

void CLayerDialogRules::Update() {
  // The mode radio shows an unknown mode as Manual; the mode follows it.
  m_mode = m_mode == NLCM_AUTO ? NLCM_AUTO : NLCM_MANUAL;
  // Forcing Auto before the test below makes 1:1 take the selection's counts in the same pass.
  if (m_scheme == MCM_1_1)
    m_mode = NLCM_AUTO;
  if (m_mode == NLCM_AUTO) {
    // A width of 3000000000 gives 2147483647, not a negative count. Counts typed earlier are
    // overwritten and do not return when the mode goes back to Manual.
    m_countX = CountOf(m_width);
    m_countY = CountOf(m_height);
  }
}

bool CLayerDialogRules::ChooseScheme(int32_t scheme) {
  if (scheme == m_scheme)
    return false;
  // The same condition as in the constructor, so a non-rectangular selection cannot reach 1:1 or
  // Grouped by a later call either.
  if (!m_rectangular && (scheme == MCM_1_1 || scheme == MCM_GROUPED))
    return false;
  m_scheme = scheme;
  // Leaving 1:1 does not restore an earlier Manual mode; Auto stays until ChooseMode changes it.
  Update();
  return true;
}

void CLayerDialogRules::ChooseMode(int32_t mode) {
  if (m_scheme == MCM_1_1 && mode != NLCM_AUTO)
    return;
  m_mode = mode;
  Update();
}

SLayerControls CLayerDialogRules::Controls() const {
  SLayerControls controls;
  controls.oneToOneEnabled = m_rectangular;
  controls.groupedEnabled = m_rectangular;
  controls.manualEnabled = m_scheme != MCM_1_1;
  controls.autoEnabled = true;
  controls.countsEnabled = m_mode == NLCM_MANUAL;
  // The range test relies on MCM_FULL and MCM_GROUPED being the lowest and highest scheme. Only
  // the shown value falls back to Full; m_scheme keeps the unknown one.
  controls.schemeShown = m_scheme >= MCM_FULL && m_scheme <= MCM_GROUPED ? m_scheme : MCM_FULL;
  controls.modeShown = m_mode == NLCM_AUTO ? NLCM_AUTO : NLCM_MANUAL;
  controls.okText = m_scheme == MCM_RAND || m_scheme == MCM_GROUPED ? "Next" : "OK";
  return controls;
}
