//===- NeuronDisplay.cpp - Drawing and areas of a neuron ------------------===//
//
// How a neuron looks on the net canvas: its body coloured by state, its
// labels and marks, the areas the view invalidates, and its connection points
// with their highlights. Geometry and colours are computed here; painting
// goes through IDrawContext.
//
//===----------------------------------------------------------------------===//

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/ProxyPort.h"
#include "core/Utilities.h"
#include "core/ViewSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace {

//===----------------------------------------------------------------------===//
// Drawing tools
//===----------------------------------------------------------------------===//

/// The pens and brushes every neuron draws with (created once).
struct SNeuronDrawingTools {
  SPen normalPen{EPenStyle::solid, 1, RGB(128, 0, 0)};
  SPen lockedPen{EPenStyle::solid, 1, RGB(0, 0, 128)};
  SPen selectedPen{EPenStyle::solid, 2, RGB(255, 0, 0)};
  SPen selectedLockedPen{EPenStyle::solid, 2, RGB(0, 0, 255)};
  // A hatched brush leaves gaps between its lines. Draw sets the opaque background mode and a
  // background colour with it, and that colour fills the gaps of a selected body.
  SBrush selectedBrush = SBrush::Hatched(EHatchStyle::bDiagonal, RGB(255, 0, 0));
  SBrush extraSelectedBrush = SBrush::Solid(RGB(150, 255, 150));
  SPen markPen{EPenStyle::solid, 1, RGB(0, 0, 0)};
  SBrush markBrush = SBrush::Solid(RGB(0, 0, 0));
  SPen highlightedMarkPen{EPenStyle::solid, 1, RGB(0, 0, 255)};
  SBrush highlightedMarkBrush = SBrush::Solid(RGB(0, 0, 255));
  SPen inputTypePen{EPenStyle::solid, 1, RGB(0, 150, 255)};
  SBrush inputTypeBrush = SBrush::Solid(RGB(0, 150, 255));
  SBrush outputTypeBrush = SBrush::Solid(RGB(0, 255, 150));
  SPen firePen{EPenStyle::solid, 1, RGB(0, 0, 0)};
  SBrush fireBrush = SBrush::Solid(RGB(255, 255, 0));
  SPen winnerPen{EPenStyle::solid, 5, RGB(80, 218, 212)};
  SPen inputFunctionPen{EPenStyle::solid, 1, RGB(0, 200, 100)};
  // The null style draws no outline, so an unselected pixel neuron is just its filled rectangle.
  SPen pixelPen{EPenStyle::null, 1, RGB(0, 0, 0)};
};

/// The pens and brushes of neurons.
SNeuronDrawingTools CreateNeuronDrawingTools() { return SNeuronDrawingTools(); }

/// The neuron drawing tools, created on first use and kept for the process.
const SNeuronDrawingTools &NeuronDrawingTools() {
  // The language initialises a function-local static once, even if several threads arrive
  // together. Callers share this one const object.
  static const SNeuronDrawingTools tools = CreateNeuronDrawingTools();
  return tools;
}

constexpr SColor kSelectedBackground = RGB(230, 230, 230);
// Same colour as extraSelectedBrush. It is used where the selection hatch already occupies the
// brush, so a neuron that is both selected and extra selected shows it between the hatch lines.
constexpr SColor kExtraSelectedColour = RGB(150, 255, 150);
constexpr SColor kLabelBackground = RGB(200, 200, 200);
constexpr SColor kSelectedText = RGB(255, 0, 0);
constexpr SColor kNormalText = RGB(0, 0, 0);
constexpr SColor kDarkActivationText = RGB(128, 128, 128);

/// The fonts of one neuron width: the bold activation font of height w/2 and
/// the normal font of height w/3 of the other labels.
struct SNeuronFonts {
  // The key of the cache in NeuronFonts: a different width there causes both fonts to be rebuilt.
  int width = 0;
  SFont bold;
  SFont normal;
};

SNeuronFonts CreateNeuronFonts(int width) {
  // Integer division rounds down: width 45 gives a bold height of 22 and a normal height of 15.
  return {width, SFont{width / 2, true, std::string()}, SFont{width / 3, false, std::string()}};
}

/// The fonts of the width drawn last; made again only when a neuron of
/// another width is drawn. Drawing happens on the GUI thread only.
const SNeuronFonts &NeuronFonts(int width) {
  // The 45 only seeds the cache. The returned reference points into this static, so a later call
  // with another width changes the fonts behind a reference still held.
  static SNeuronFonts fonts = CreateNeuronFonts(45);
  if (fonts.width != width)
    fonts = CreateNeuronFonts(width);
  return fonts;
}

/// Changes the tools and text settings of a drawing context and puts back,
/// when it goes out of scope, those it changed.
class CToolSaver {
public:
  explicit CToolSaver(IDrawContext &dc) : m_dc(dc) {}
  // A copy would restore the same settings a second time when it is destroyed, so copying is ruled
  // out.
  CToolSaver(const CToolSaver &) = delete;
  CToolSaver &operator=(const CToolSaver &) = delete;
  ~CToolSaver() {
    // An empty slot means that setting was never changed through this object, so the context is
    // left alone for it.
    if (m_pen)
      m_dc.SelectPen(*m_pen);
    if (m_brush)
      m_dc.SelectBrush(*m_brush);
    if (m_font)
      m_dc.SelectFont(*m_font);
    if (m_textColor)
      m_dc.SetTextColor(*m_textColor);
    if (m_bkColor)
      m_dc.SetBkColor(*m_bkColor);
    if (m_bkMode)
      m_dc.SetBkMode(*m_bkMode);
  }

  // Meant for the drawing calls. A tool or colour changed directly through this reference bypasses
  // Keep and is not put back.
  IDrawContext &dc() { return m_dc; }
  // The context's call returns the pen it replaces, and that return value is what Keep stores. The
  // setters below work the same way.
  void SelectPen(const SPen &pen) { Keep(m_pen, m_dc.SelectPen(pen)); }
  void SelectBrush(const SBrush &brush) { Keep(m_brush, m_dc.SelectBrush(brush)); }
  void SelectFont(const SFont &font) { Keep(m_font, m_dc.SelectFont(font)); }
  void SetTextColor(SColor color) { Keep(m_textColor, m_dc.SetTextColor(color)); }
  void SetBkColor(SColor color) { Keep(m_bkColor, m_dc.SetBkColor(color)); }
  void SetBkMode(EBkMode mode) { Keep(m_bkMode, m_dc.SetBkMode(mode)); }

private:
  /// Remembers \p previous unless an earlier value is remembered already.
  template <class T> static void Keep(std::optional<T> &slot, const T &previous) {
    // Only the first value counts. If the context held pen A and B then C are selected, the second
    // call offers B, which is dropped, and the destructor restores A.
    if (!slot)
      slot = previous;
  }

  IDrawContext &m_dc;
  std::optional<SPen> m_pen;
  std::optional<SBrush> m_brush;
  std::optional<SFont> m_font;
  std::optional<SColor> m_textColor;
  std::optional<SColor> m_bkColor;
  std::optional<EBkMode> m_bkMode;
};

/// The text format of a mark: one line centred in its box.
constexpr unsigned kMarkFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

/// Writes \p text into \p box (as \p format says) on the grey label
/// background.
void DrawMarkText(CToolSaver &tools, std::string_view text, const CRect &box, const SFont &font,
                  bool selected, unsigned format = kMarkFormat) {
  // These four settings stay in force after the return, until the caller's CToolSaver ends. Code
  // that draws text afterwards must set its own mode and colours.
  tools.SelectFont(font);
  tools.SetBkMode(EBkMode::opaque);
  tools.SetBkColor(kLabelBackground);
  tools.SetTextColor(selected ? kSelectedText : kNormalText);
  tools.dc().DrawText(text, box, format);
}

/// Draws the symbol of input function \p inputFunc in \p r.
void DrawInputFunctionSymbol(IDrawContext &dc, uint8_t inputFunc, const CRect &r) {
  int d = r.Width();
  int h = r.Height();
  CPoint centre(r.left + d / 2, r.top + h / 2);
  // The symbols are made of lines only and use the pen the caller has selected. A value without a
  // case draws nothing.
  switch (inputFunc) {
  case IF_SUM:
    dc.Line(CPoint(r.left, centre.y), CPoint(r.right, centre.y));
    dc.Line(CPoint(centre.x, r.top), CPoint(centre.x, r.bottom));
    break;
  case IF_MUL:
    dc.Line(r.TopLeft(), r.BottomRight());
    dc.Line(CPoint(r.left, r.bottom), CPoint(r.right, r.top));
    break;
  case IF_MAX: {
    const std::array<CPoint, 3> caret = {CPoint(r.left, r.bottom), CPoint(centre.x, r.top),
                                         CPoint(r.right, r.bottom)};
    dc.Polyline(caret);
    break;
  }
  case IF_AVG:
    dc.Line(CPoint(r.left, r.bottom), CPoint(r.right, r.top));
    break;
  case IF_RAND: {
    // The products are formed before the division so that small boxes lose less to rounding: for h
    // = 10, 3 * h / 4 is 7, while 3 * (h / 4) would be 6.
    const std::array<CPoint, 5> zigzag = {CPoint(r.left, r.bottom), CPoint(r.left + d / 4, r.top),
                                          CPoint(r.left + d / 2, r.top + 3 * h / 4),
                                          CPoint(r.left + 3 * d / 4, r.top + h / 4),
                                          CPoint(r.right, r.top + 5 * h / 4)};
    dc.Polyline(zigzag);
    break;
  }
  default:
    break;
  }
}

/// \p r normalised.
CRect Normalized(CRect r) {
  // The parameter is a copy, so the caller's rectangle keeps its orientation.
  r.NormalizeRect();
  return r;
}

/// Unites \p result with \p r normalised.
void Unite(CRect &result, const CRect &r) { result.UnionRect(result, Normalized(r)); }

} // namespace

//===----------------------------------------------------------------------===//
// Labels and areas
//===----------------------------------------------------------------------===//

CRect CNeuron::GetActivationLabelRect() const {
  int w = m_width;
  // The box grows with the number of decimals shown. For width 45 and 2 decimals this is 5 * 3 *
  // 45 / 14 = 48, so the box is 96 wide and runs from y + 33 to y + 55.
  int halfWidth = (int(g_activationDecimals) + 3) * 3 * w / 14;
  int top = m_position.y + 11 * w / 15;
  return CRect(m_position.x - halfWidth, top, m_position.x + halfWidth, top + w / 2);
}

CRect CNeuron::GetNameLabelRect() const {
  int w = m_width;
  // Description and name are counted together because Draw writes them as one string.
  int characters = int(CountTextCharacters(GetDescription()) + CountTextCharacters(m_name));
  // w / 5 is the width allowed per character. At width 45 that is 9, so 10 characters give a half
  // width of 45; with no characters the box has zero width.
  int halfWidth = characters * (w / 5) / 2;
  int top = m_position.y - w / 4;
  return CRect(m_position.x - halfWidth, top, m_position.x + halfWidth, top + w / 3);
}

std::string CNeuron::GetLayerLabel() const {
  // Draw takes the empty string as a sign to write no layer label.
  if (m_neuronType == NT_INPUT || m_neuronType == NT_OUTPUT)
    return std::string();
  if (m_layerIndex == LI_CONTEXT)
    return "C";
  // LI_NOT_ASSIGNED is excluded here so that it falls through to the question mark. The index is
  // widened before 1 is added, so the sum cannot overflow; index 4, for instance, would read H5.
  if (m_layerIndex >= LI_FIRST_HIDDEN && m_layerIndex != LI_NOT_ASSIGNED)
    return "H" + std::to_string(int64_t(m_layerIndex) + 1);
  return "?";
}

void CNeuron::GetRect(CRect &result) const {
  // The area is gathered in a local variable and handed to the caller only at the end. Each part
  // is normalised before it is united, since a union needs ordered edges.
  CRect area = Normalized(GetBodyRect());
  Unite(area, GetActivationLabelRect());
  for (bool output : {false, true}) {
    if (m_visible) {
      // The highlighted form is taken whatever the current state, so the area stays the same when
      // a highlight is switched on or off.
      CRect mark = output ? GetOutputMarkRect(true) : GetInputMarkRect(true);
      mark.InflateRect(1, 1);
      Unite(area, mark);
      continue;
    }
    CProxyPort *port = output ? m_outputProxyPort : m_inputProxyPort;
    // A hidden neuron's connection point is shown by the port that represents its own port.
    // Without such a port this side adds nothing to the area.
    CProxyPort *shown = port ? port->GetRepresentingPort() : nullptr;
    if (!shown)
      continue;
    CRect portArea;
    shown->GetRect(portArea);
    Unite(area, portArea);
  }
  // Included even when m_displayName is off, so the area does not depend on that switch.
  Unite(area, GetNameLabelRect());
  result = area;
}

void CNeuron::GetDeviceRect(CRect &result, const IDrawContext &dc) const {
  CRect area;
  GetRect(area);
  // The mapping to device units may flip an axis and so swap edges, hence the second
  // normalisation.
  result = Normalized(dc.LPtoDP(area));
}

void CNeuron::GetAreaRegion(std::vector<CPoint> &region, const IDrawContext &dc) const {
  CRect area;
  GetDeviceRect(area, dc);
  // The corners go round the rectangle from the top left, in device units, and replace whatever
  // the vector held.
  region = {area.TopLeft(), CPoint(area.right, area.top), area.BottomRight(),
            CPoint(area.left, area.bottom)};
}

//===----------------------------------------------------------------------===//
// Anchors and highlights
//===----------------------------------------------------------------------===//

CPoint CNeuron::GetInputAnchor() const {
  // For a hidden neuron the representing port comes first, then the collapsed group. If neither
  // exists, the neuron's own mark is used as for a visible one.
  if (!m_visible) {
    if (m_inputProxyPort && m_inputProxyPort->GetRepresentingPort())
      return m_inputProxyPort->GetRepresentingPort()->GetPosition();
    if (m_collapsedGroup)
      return m_collapsedGroup->GetInputAnchor();
  }
  // The unlit mark is used regardless of the highlight, so link ends do not depend on the
  // highlight state.
  return GetInputMarkRect(false).CenterPoint();
}

CPoint CNeuron::GetOutputAnchor() const {
  if (!m_visible) {
    if (m_outputProxyPort && m_outputProxyPort->GetRepresentingPort())
      return m_outputProxyPort->GetRepresentingPort()->GetPosition();
    if (m_collapsedGroup)
      return m_collapsedGroup->GetOutputAnchor();
  }
  return GetOutputMarkRect(false).CenterPoint();
}

bool CNeuron::IsInputAnchorHighlighted() const {
  if (m_visible)
    return m_inputAnchorHighlighted;
  // While the neuron is hidden the flag lives in the representing port, so neurons represented by
  // the same port share one highlight.
  CProxyPort *shown = m_inputProxyPort ? m_inputProxyPort->GetRepresentingPort() : nullptr;
  return shown && shown->m_highlighted;
}

bool CNeuron::IsOutputAnchorHighlighted() const {
  if (m_visible)
    return m_outputAnchorHighlighted;
  CProxyPort *shown = m_outputProxyPort ? m_outputProxyPort->GetRepresentingPort() : nullptr;
  return shown && shown->m_highlighted;
}

void CNeuron::SetInputAnchorHighlight(bool on) {
  // Draw gives an input neuron no input mark, so a request to light it is refused and the flag
  // cleared, hidden or not.
  if (m_neuronType == NT_INPUT) {
    m_inputAnchorHighlighted = false;
    return;
  }
  if (m_visible) {
    m_inputAnchorHighlighted = on;
    return;
  }
  // The neuron's own flag is left untouched here, and with no representing port the request is
  // dropped.
  if (CProxyPort *shown = m_inputProxyPort ? m_inputProxyPort->GetRepresentingPort() : nullptr)
    shown->m_highlighted = on;
}

void CNeuron::SetOutputAnchorHighlight(bool on) {
  // Unlike the input side, no neuron type is excluded.
  if (m_visible) {
    m_outputAnchorHighlighted = on;
    return;
  }
  if (CProxyPort *shown = m_outputProxyPort ? m_outputProxyPort->GetRepresentingPort() : nullptr)
    shown->m_highlighted = on;
}

void CNeuron::UpdateLinkGeometry() {
  for (CLink *link : m_inputLinks)
    link->UpdateBackwardFlag();
  for (CLink *link : m_outputLinks)
    link->UpdateBackwardFlag();
}

//===----------------------------------------------------------------------===//
// Drawing
//===----------------------------------------------------------------------===//

void CNeuron::Draw(IDrawContext &dc, bool ignoreSelection, bool noLabels) {
  const SNeuronDrawingTools &tools = NeuronDrawingTools();
  const SNeuronFonts &fonts = NeuronFonts(m_width);
  // Every tool change below goes through this object, so the caller's settings also come back on
  // the early return for pixel neurons.
  CToolSaver state(dc);
  const int x = m_position.x;
  const int y = m_position.y;
  const int w = m_width;
  const bool selected = m_selected && !ignoreSelection;
  // An unselected pixel neuron gets just its body, the enabled labels, the layer label and the
  // connection marks. The other steps are skipped for it.
  const bool allSteps = !m_isPixel || selected;
  const CRect body = GetBodyRect();
  const CSize corner(w / 4, w / 4);

  // Body.
  if (selected) {
    state.SelectPen(m_locked ? tools.selectedLockedPen : tools.selectedPen);
    state.SelectBrush(tools.selectedBrush);
    state.SetBkMode(EBkMode::opaque);
    state.SetBkColor(m_extraSelected ? kExtraSelectedColour : kSelectedBackground);
    if (m_isPixel)
      dc.Rectangle(body);
    else
      dc.RoundRect(body, corner);
  } else if (m_isPixel) {
    const double act = m_act;
    // NaN must be caught first: clamp would pass it through, and converting it to unsigned is
    // undefined. Activations outside 0 to 1 are cut to black or white; 0.5 gives grey 127.
    double level = std::isnan(act) ? 0.0 : std::clamp(act, 0.0, 1.0);
    unsigned grey = unsigned(level * 255.0);
    state.SelectPen(tools.pixelPen);
    state.SelectBrush(m_extraSelected ? tools.extraSelectedBrush
                                      : SBrush::Solid(RGB(grey, grey, grey)));
    dc.Rectangle(body);
  } else {
    state.SelectPen(m_locked ? tools.lockedPen : tools.normalPen);
    // The extra selection replaces the activation colour, while the pen still tells locked from
    // unlocked.
    state.SelectBrush(m_extraSelected ? tools.extraSelectedBrush
                                      : SBrush::Solid(GetActivationColor()));
    dc.RoundRect(body, corner);
  }

  // Activation and name labels.
  if (!noLabels && m_displayAct) {
    std::string text = FormatDoubleDigits(DenormalizeValue(m_act), g_activationDecimals);
    state.SelectFont(fonts.bold);
    // Set explicitly because the selected body left the mode opaque, which would paint a box
    // behind the number.
    state.SetBkMode(EBkMode::transparent);
    state.SetTextColor(selected              ? kSelectedText
                       : IsDarkColorScheme() ? kDarkActivationText
                                             : kNormalText);
    dc.DrawText(text, GetActivationLabelRect(), DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (!noLabels && m_displayName)
    DrawMarkText(state, GetDescription() + m_name, GetNameLabelRect(), fonts.normal, selected);

  // At width 45, q is 10.
  const int q = 2 * w / 9; // size unit of the side marks
  if (allSteps) {
    // WebLink role.
    if (m_weblinkMode == 1 || m_weblinkMode == 2) {
      int left = x + w / 3;
      int top = y - w / 2;
      DrawMarkText(state, m_weblinkMode == 1 ? "P" : "E",
                   CRect(left, top, left + w / 6, top + w / 6), fonts.normal, selected);
    }
    // An external neuron without connection.
    if (m_weblinkMode == 2 && !m_externalActive) {
      int left = x + q;
      int top = y + 3 * w / 16;
      // The box is only w / 5 wide, 9 at width 45, so clipping is turned off to let both letters
      // show.
      DrawMarkText(state, "NC", CRect(left, top, left + w / 5, top + w), fonts.normal, selected,
                   kMarkFormat | DT_NOCLIP);
    }
  }

  // Layer label. Its box is narrower than a label of two characters ("H1")
  // in the font: the label starts at the box's left edge and runs on to the
  // right, below the body, whole (clipped to the box it was unreadable).
  if (g_showLayerInfo) {
    // This label depends on g_showLayerInfo alone; noLabels does not suppress it.
    std::string label = GetLayerLabel();
    if (!label.empty()) {
      int top = y + 3 * w / 16;
      DrawMarkText(state, label, CRect(x - q - w / 5, top, x - q, top + w), fonts.normal, selected,
                   DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
  }

  // Fire mark.
  if (allSteps && g_showFireIndicators && m_output != 0.0) {
    state.SelectPen(tools.firePen);
    state.SelectBrush(tools.fireBrush);
    dc.Ellipse(GetOutputMarkRect(true));
  }

  // Connection marks.
  if (g_showLinks) {
    if (m_neuronType != NT_INPUT) {
      bool lit = m_inputAnchorHighlighted;
      state.SelectPen(lit ? tools.highlightedMarkPen : tools.markPen);
      state.SelectBrush(lit ? tools.highlightedMarkBrush : tools.markBrush);
      dc.Rectangle(GetInputMarkRect(lit));
    }
    bool lit = m_outputAnchorHighlighted;
    state.SelectPen(lit ? tools.highlightedMarkPen : tools.markPen);
    state.SelectBrush(lit ? tools.highlightedMarkBrush : tools.markBrush);
    dc.Rectangle(GetOutputMarkRect(lit));
  }

  // From here on nothing applies to an unselected pixel neuron.
  if (!allSteps)
    return;

  // Input-function symbol.
  if (m_neuronType != NT_INPUT) {
    state.SelectPen(tools.inputFunctionPen);
    state.SelectBrush(SBrush::Null());
    // Must follow the connection marks, because the symbol lies in the same box as the input mark
    // and would be painted over. Passing the highlight state keeps it fitted to the mark as drawn.
    DrawInputFunctionSymbol(dc, m_inputFunc, GetInputMarkRect(m_inputAnchorHighlighted));
  }

  // Type marks.
  int t = q / 2;
  if (m_neuronType == NT_INPUT) {
    // Points downwards into the body from its top: at width 45 the corners are (x - 5, y - 22),
    // (x, y - 12) and (x + 5, y - 22).
    const std::array<CPoint, 3> triangle = {CPoint(x - t, y - w / 2), CPoint(x, y - w / 2 + q),
                                            CPoint(x + t, y - w / 2)};
    state.SelectPen(tools.inputTypePen);
    state.SelectBrush(tools.inputTypeBrush);
    dc.Polygon(triangle);
  } else if (m_neuronType == NT_OUTPUT) {
    // The y of the lower tip. At width 45 it is y + 22 + 12 = y + 34, and the flat edge lies q
    // above it at y + 24.
    int a = y + w / 2 + int(1.2 * q);
    const std::array<CPoint, 3> triangle = {CPoint(x - t, a - q), CPoint(x, a),
                                            CPoint(x + t, a - q)};
    state.SelectPen(tools.inputTypePen);
    state.SelectBrush(tools.outputTypeBrush);
    dc.Polygon(triangle);
  }
}

void CNeuron::DrawWinnerMark(IDrawContext &dc) const {
  CToolSaver state(dc);
  int w = m_width;
  // The margin by which the frame exceeds the body on each side: 2 * 22 / 10 = 4 at width 45.
  int grow = 2 * (w / 2) / 10;
  CRect frame = GetBodyRect();
  frame.InflateRect(grow, grow);
  state.SelectPen(NeuronDrawingTools().winnerPen);
  // Without a fill the neuron stays visible inside the frame, so this mark can be drawn over a
  // finished neuron.
  state.SelectBrush(SBrush::Null());
  dc.RoundRect(frame, CSize(w / 4, w / 4));
  dc.Line(frame.TopLeft(), frame.BottomRight());
  dc.Line(CPoint(frame.left, frame.bottom), CPoint(frame.right, frame.top));
}
