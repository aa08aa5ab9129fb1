//===- NeuronDisplayTest.cpp - Drawing, areas and anchors of a neuron -----===//

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/ProxyPort.h"
#include "core/ViewSettings.h"
#include "platform/RecordingDrawContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using RDC = CRecordingDrawContext;

/// Keeps the view settings of other tests and gives every test the same
/// ones: precision 3, light colours, links and layers shown, no fire marks.
class NeuronDisplayTest : public ::testing::Test {
protected:
  // Copies six global settings into members before overwriting them with fixed values, so the
  // expected colours and label sizes don't depend on which test ran earlier. Another global that
  // influences drawing needs a place in three spots: a member, this method and TearDown.
  void SetUp() override {
    m_precision = g_activationDecimals;
    m_black = g_blackBackground;
    m_cache = g_displayCache;
    m_links = g_showLinks;
    m_fire = g_showFireIndicators;
    m_layers = g_showLayerInfo;
    g_activationDecimals = 3;
    g_blackBackground = false;
    g_displayCache = true;
    g_showLinks = true;
    g_showFireIndicators = false;
    g_showLayerInfo = true;
  }
  // Googletest calls this even when an ASSERT has ended the test body early, so tests may change
  // these globals halfway through without restoring them.
  void TearDown() override {
    g_activationDecimals = m_precision;
    g_blackBackground = m_black;
    g_displayCache = m_cache;
    g_showLinks = m_links;
    g_showFireIndicators = m_fire;
    g_showLayerInfo = m_layers;
  }

  /// A hidden neuron of width 45 at (100, 100) named "N1", activation 0.5.
  static void Prepare(CNeuron &neuron) {
    // Many expected coordinates below are worked out from this width and position. Integer
    // division gives a half width of 45 / 2 = 22, so the body spans 78..122 on both axes. A change
    // here means recomputing those numbers.
    neuron.m_width = 45;
    neuron.SetPosition(CPoint(100, 100));
    neuron.m_name = "N1";
    neuron.m_act = 0.5;
    neuron.m_neuronType = NT_HIDDEN;
    // The index counts from zero while the label counts from one, so this neuron is labelled "H2".
    neuron.m_layerIndex = 1;
  }

  /// The records of \p kind as "args" texts.
  static std::vector<std::string> Args(const RDC &dc, const std::string &kind) {
    // Keeps the order FindAll gives, so a comparison with a list of texts checks the drawing order
    // as well as the coordinates.
    std::vector<std::string> out;
    for (const SDrawRecord &r : dc.FindAll(kind))
      out.push_back(r.args);
    return out;
  }

  /// The DrawText record whose text is \p text; null when none.
  static const SDrawRecord *FindText(const RDC &dc, const std::string &text) {
    // Tests for a prefix: rfind with start 0 can match only at the beginning. The quotes belong to
    // the search text, so "0.5" doesn't match a drawn "0.51". The first match wins. The pointer
    // leads into the records of dc, so use it before the context is cleared or drawn to again.
    for (const SDrawRecord &r : dc.GetRecords())
      if (r.kind == "DrawText" && r.args.rfind("\"" + text + "\"", 0) == 0)
        return &r;
    return nullptr;
  }

  // These initial values don't reach a test, because SetUp stores the current globals here first.
  uint8_t m_precision = 3;
  bool m_black = true, m_cache = true, m_links = true, m_fire = false, m_layers = true;
};

// Shorthand for the solid pens that the drawing tests expect.
SPen Pen(int width, SColor c) { return {EPenStyle::solid, width, c}; }

} // namespace

//===----------------------------------------------------------------------===//
// Geometry
//===----------------------------------------------------------------------===//

TEST_F(NeuronDisplayTest, MarksAndAnchors) {
  // One row holds the width and centre of a neuron and the geometry expected from them. The
  // anchors are the middle of the body's top and bottom edges: for width 45 at (100, 100) the half
  // width 22 gives (100, 78) and (100, 122). The marks are centred near these points.
  struct SCase {
    int width, x, y;
    CRect body, inputMark, inputMarkLit, outputMark;
    CPoint inputAnchor, outputAnchor;
  };
  const SCase cases[] = {
      // clang-format off
      // 45/7 = 6 even: no correction; 45 has the bit of value 4: lit mark moves.
      {45, 100, 100, {78, 78, 122, 122}, {97, 75, 103, 81}, {94, 72, 106, 84},
       {97, 119, 103, 125}, {100, 78}, {100, 122}},
      // 49/7 = 7 odd: left and top one less; 49 has no bit of value 4.
      {49, 200, 300, {176, 276, 224, 324}, {196, 272, 204, 280}, {194, 270, 206, 282},
       {196, 320, 204, 328}, {200, 276}, {200, 324}},
      // clang-format on
  };
  for (const SCase &c : cases) {
    CNeuron n;
    n.m_width = uint16_t(c.width);
    n.SetPosition(CPoint(c.x, c.y));
    EXPECT_EQ(n.GetBodyRect(), c.body) << c.width;
    EXPECT_EQ(n.GetInputMarkRect(false), c.inputMark) << c.width;
    EXPECT_EQ(n.GetInputMarkRect(true), c.inputMarkLit) << c.width;
    EXPECT_EQ(n.GetOutputMarkRect(false), c.outputMark) << c.width;
    EXPECT_EQ(n.GetInputAnchor(), c.inputAnchor) << c.width;
    EXPECT_EQ(n.GetOutputAnchor(), c.outputAnchor) << c.width;
  }
}

// The body is half open for hits: left and top edges belong to it, right and bottom edges don't.
// With the body at 78..122, x = 78 hits and x = 122 misses, while 121 is the last coordinate
// inside.
TEST_F(NeuronDisplayTest, HitTestAndInRectEdges) {
  CNeuron n;
  Prepare(n);
  RDC dc;
  struct SCase {
    CPoint p;
    bool hit;
  };
  for (SCase c : {SCase{{78, 100}, true}, SCase{{122, 100}, false}, SCase{{78, 78}, true},
                  SCase{{100, 122}, false}, SCase{{121, 121}, true}, SCase{{77, 100}, false}})
    EXPECT_EQ(n.HitTest(c.p, dc), c.hit) << c.p.x << "," << c.p.y;
  // The whole body has to fit. Its left edge may coincide with the rectangle's at 78, but its
  // right edge of 122 needs a rectangle reaching at least 123.
  EXPECT_TRUE(n.IsInRect(CRect(78, 78, 123, 123)));
  EXPECT_FALSE(n.IsInRect(CRect(78, 78, 122, 123))); // right edge is outside
  EXPECT_FALSE(n.IsInRect(CRect(79, 78, 123, 123)));
}

// A move that would leave the canvas is refused as a whole rather than clipped, and the return
// value reports it. From x = 29990 a step of 11 would give 30001 and is rejected; a step of 10
// lands on 30000, which is still allowed. The last move fails because 50 - 51 is below zero.
TEST_F(NeuronDisplayTest, MoveByStaysOnTheCanvas) {
  CNeuron n;
  n.SetPosition(CPoint(29990, 50));
  EXPECT_FALSE(n.MoveBy(CSize(11, 0)));
  EXPECT_EQ(n.GetPosition(), CPoint(29990, 50));
  EXPECT_TRUE(n.MoveBy(CSize(10, 0)));
  EXPECT_EQ(n.GetPosition(), CPoint(30000, 50));
  EXPECT_FALSE(n.MoveBy(CSize(0, -51)));
  EXPECT_EQ(n.GetInputAnchor().x, 30000); // geometry follows the position
}

TEST_F(NeuronDisplayTest, LabelBoxesAndCoveredArea) {
  CNeuron n;
  Prepare(n);
  // The half width here is 57, which is what the formula below yields with 6 in place of 4: (6 * 3
  // * 45) / 14 = 57, so 100 - 57 = 43 and 100 + 57 = 157. The box depends on the precision setting
  // and not on the digits of the current activation.
  EXPECT_EQ(n.GetActivationLabelRect(), CRect(43, 133, 157, 155));
  g_activationDecimals = 1; // half width (4 * 3 * 45) / 14 = 38
  EXPECT_EQ(n.GetActivationLabelRect(), CRect(62, 133, 138, 155));
  g_activationDecimals = 3;
  // Two characters at 9 units each give 18, so the box reaches 9 to either side of x = 100.
  EXPECT_EQ(n.GetNameLabelRect(), CRect(91, 89, 109, 104));

  // Body 78..122, activation label 43..157 x 133..155, lit input mark grown
  // 93..107 x 71..85, lit output mark grown 93..107 x 115..129.
  CRect area;
  // GetRect yields the union of the parts listed above. It uses the grown, highlighted marks
  // although nothing is highlighted here, so the area stays large enough when a highlight is
  // switched on.
  n.GetRect(area);
  EXPECT_EQ(area, CRect(43, 71, 157, 155));

  // A name counts its characters, not its bytes, and the group path too.
  n.m_name = "\xC3\xA4\xC3\xB6\xC3\xBC"
             "1"; // 4 characters, 7 bytes
  // Four characters give a half width of 4 * 9 / 2 = 18, hence 82..118; counting bytes would give
  // 31. The literal is split before the 1 because that digit would otherwise be read as part of
  // the preceding hex escape.
  EXPECT_EQ(n.GetNameLabelRect(), CRect(82, 89, 118, 104));
  n.m_name = std::string(40, 'x'); // half width 40 * 9 / 2 = 180
  n.GetRect(area);
  // The long name now sets both sides, 100 - 180 = -80 and 100 + 180 = 280, while top and bottom
  // still come from the input mark and the activation label. A negative left edge is kept as it
  // is.
  EXPECT_EQ(area, CRect(-80, 71, 280, 155));
}

TEST_F(NeuronDisplayTest, DeviceRectAndRegion) {
  CNeuron n;
  Prepare(n);
  RDC dc;
  // The mapping doubles lengths and then shifts by (10, 20). The covered area 43..157 x 71..155
  // becomes 2 * 43 + 10 = 96 to 2 * 157 + 10 = 324 across, and 2 * 71 + 20 = 162 to 2 * 155 + 20 =
  // 330 down.
  SMapping m;
  m.windowOrg = CPoint(0, 0);
  m.windowExt = CSize(100, 100);
  m.viewportOrg = CPoint(10, 20);
  m.viewportExt = CSize(200, 200);
  dc.SetMapping(m);
  CRect device;
  n.GetDeviceRect(device, dc);
  EXPECT_EQ(device, CRect(96, 162, 324, 330));
  std::vector<CPoint> region;
  n.GetAreaRegion(region, dc);
  // The region is the device rectangle as four corners, starting at the left top and going through
  // right top and right bottom to left bottom.
  EXPECT_EQ(region, (std::vector<CPoint>{{96, 162}, {324, 162}, {324, 330}, {96, 330}}));

  // A flipped y axis still gives a normalised rectangle.
  m.viewportExt = CSize(100, -100);
  // With y mirrored, the logical top 71 maps to 20 - 71 = -51 and the bottom 155 to 20 - 155 =
  // -135. The two have to be swapped for top to be the smaller value.
  dc.SetMapping(m);
  n.GetDeviceRect(device, dc);
  EXPECT_EQ(device, CRect(53, -135, 167, -51));
}

TEST_F(NeuronDisplayTest, LayerLabels) {
  struct SCase {
    uint8_t type;
    LayerIndex layer;
    const char *label;
  };
  // The neuron type decides first: input and output neurons get an empty label even with an
  // ordinary index such as 3. For hidden neurons the special indices are told apart before the
  // index is shown plus one, so 11 reads "H12".
  const SCase cases[] = {
      {NT_HIDDEN, LI_CONTEXT, "C"},
      {NT_HIDDEN, 0, "H1"},
      {NT_HIDDEN, 11, "H12"},
      {NT_HIDDEN, LI_NOT_ASSIGNED, "?"},
      {NT_HIDDEN, LI_ISOLATED, "?"},
      {NT_OUTPUT, LI_OUTPUT, ""},
      {NT_OUTPUT, 3, ""},
      {NT_INPUT, LI_INPUT, ""},
  };
  for (const SCase &c : cases) {
    CNeuron n;
    n.m_neuronType = c.type;
    n.m_layerIndex = c.layer;
    EXPECT_EQ(n.GetLayerLabel(), c.label) << int(c.type) << " " << c.layer;
  }
}

//===----------------------------------------------------------------------===//
// Drawing
//===----------------------------------------------------------------------===//

TEST_F(NeuronDisplayTest, BodyByState) {
  // The first five fields are the input, the rest is what the body must be drawn with. The
  // background matters for hatched bodies, because it fills the gaps between the hatch lines.
  struct SCase {
    double act;
    bool selected, extraSelected, locked, ignoreSelection;
    SPen pen;
    SBrush brush;
    SColor background; // in force while the body is drawn
  };
  const SColor white = RGB(255, 255, 255);
  const SBrush hatch = SBrush::Hatched(EHatchStyle::bDiagonal, RGB(255, 0, 0));
  // The fill runs from blue through grey to red around a middle value of 127. Activation 0.5
  // shifts by int(0.5 * 127) = 63, giving 127 + 63 = 190 for red and 127 - 63 = 64 for the others.
  // Activation 3.0 is limited to 1 and gives 254 and 0. A locked neuron gets a blue outline
  // instead of a red one. In the last row ignoreSelection makes a selected neuron look exactly
  // like the unselected first one.
  const SCase cases[] = {
      {0.5, false, false, false, false, Pen(1, RGB(128, 0, 0)), SBrush::Solid(RGB(190, 64, 64)),
       white},
      {-0.5, false, false, false, false, Pen(1, RGB(128, 0, 0)), SBrush::Solid(RGB(64, 64, 190)),
       white},
      {0.0, false, false, true, false, Pen(1, RGB(0, 0, 128)), SBrush::Solid(RGB(127, 127, 127)),
       white},
      {3.0, false, false, false, false, Pen(1, RGB(128, 0, 0)), SBrush::Solid(RGB(254, 0, 0)),
       white},
      {0.5, false, true, false, false, Pen(1, RGB(128, 0, 0)), SBrush::Solid(RGB(150, 255, 150)),
       white},
      {0.5, true, false, false, false, Pen(2, RGB(255, 0, 0)), hatch, RGB(230, 230, 230)},
      {0.5, true, true, true, false, Pen(2, RGB(0, 0, 255)), hatch, RGB(150, 255, 150)},
      {0.5, true, false, false, true, Pen(1, RGB(128, 0, 0)), SBrush::Solid(RGB(190, 64, 64)),
       white},
  };
  for (const SCase &c : cases) {
    CNeuron n;
    Prepare(n);
    n.m_act = c.act;
    n.m_selected = c.selected;
    n.m_extraSelected = c.extraSelected;
    n.m_locked = c.locked;
    RDC dc;
    n.Draw(dc, c.ignoreSelection, false);
    std::vector<SDrawRecord> bodies = dc.FindAll("RoundRect");
    // Fatal on purpose: the checks below index the first body.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].args, "78,78,122,122 11x11");
    EXPECT_EQ(bodies[0].pen, c.pen) << c.act << c.selected << c.locked;
    EXPECT_EQ(bodies[0].brush, c.brush) << c.act << c.selected << c.extraSelected;
    EXPECT_EQ(bodies[0].bkColor, c.background);
    // Everything is put back.
    EXPECT_EQ(dc.GetPen(), Pen(1, RGB(0, 0, 0)));
    // Draw has to leave the context as it found it, since several neurons may be drawn with the
    // same one. The values compared here are those of a new context.
    EXPECT_EQ(dc.GetBrush(), SBrush::Solid(white));
    EXPECT_EQ(dc.GetBkColor(), white);
    EXPECT_EQ(dc.GetBkMode(), EBkMode::opaque);
    EXPECT_EQ(dc.GetFont(), SFont());
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
  }
}

TEST_F(NeuronDisplayTest, ActivationAndNameLabels) {
  struct SCase {
    bool selected, black;
    SColor activationText, nameText;
  };
  // The activation text is drawn transparently, so on a black background it turns grey to stay
  // readable. The name brings its own light grey box and can stay black. Selection takes
  // precedence and makes both red.
  const SCase cases[] = {
      {false, false, RGB(0, 0, 0), RGB(0, 0, 0)},
      {false, true, RGB(128, 128, 128), RGB(0, 0, 0)},
      {true, true, RGB(255, 0, 0), RGB(255, 0, 0)},
  };
  for (const SCase &c : cases) {
    g_blackBackground = c.black;
    CNeuron n;
    Prepare(n);
    n.m_selected = c.selected;
    RDC dc;
    n.Draw(dc, false, false);
    const SDrawRecord *act = FindText(dc, "0.5");
    ASSERT_NE(act, nullptr);
    EXPECT_EQ(act->args, "\"0.5\" 43,133,157,155 center|vcenter|singleline");
    // Font heights come from the width by integer division: 45 / 2 = 22 for the activation and 45
    // / 3 = 15 for the name.
    EXPECT_EQ(act->font, (SFont{22, true, ""}));
    EXPECT_EQ(act->bkMode, EBkMode::transparent);
    EXPECT_EQ(act->textColor, c.activationText);
    const SDrawRecord *name = FindText(dc, "N1");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->args, "\"N1\" 91,89,109,104 center|vcenter|singleline");
    EXPECT_EQ(name->font, (SFont{15, false, ""}));
    EXPECT_EQ(name->bkMode, EBkMode::opaque);
    EXPECT_EQ(name->bkColor, RGB(200, 200, 200));
    EXPECT_EQ(name->textColor, c.nameText);
  }
}

TEST_F(NeuronDisplayTest, LabelsFollowFlagsPrecisionAndNormalisation) {
  CNeuron n;
  Prepare(n);
  n.m_act = 0.123456;
  g_activationDecimals = 5;
  RDC dc;
  n.Draw(dc, false, false);
  // The precision limits the decimals and the last one is rounded, 0.123456 to 0.12346. Trailing
  // zeros are dropped, which is why a precision of 3 still shows "0.5" and "-10".
  EXPECT_NE(FindText(dc, "0.12346"), nullptr);

  // The user value is shown: activation 0, the low end of the logistic
  // range 0..1, is the low end -10 of the user range.
  n.m_useNormalization = true;
  n.m_normRangeLow = -10.0;
  n.m_normRangeHigh = 10.0;
  n.m_act = 0.0;
  g_activationDecimals = 3;
  dc.Clear();
  n.Draw(dc, false, false);
  EXPECT_NE(FindText(dc, "-10"), nullptr) << dc.Dump();

  // Both flags act on this neuron alone, unlike the global settings.
  n.m_displayAct = false;
  n.m_displayName = false;
  dc.Clear();
  n.Draw(dc, false, false);
  EXPECT_EQ(dc.Count("DrawText"), 1u) << dc.Dump(); // only the layer label
}

// The third argument of Draw suppresses the activation and name texts. The web link marks, the
// layer label and the two connection marks are still drawn.
TEST_F(NeuronDisplayTest, NoLabelsKeepsTheMarks) {
  CNeuron n;
  Prepare(n);
  n.m_weblinkMode = 2;
  RDC dc;
  n.Draw(dc, false, true);
  EXPECT_EQ(FindText(dc, "0.5"), nullptr);
  EXPECT_EQ(FindText(dc, "N1"), nullptr);
  EXPECT_NE(FindText(dc, "E"), nullptr);
  EXPECT_NE(FindText(dc, "NC"), nullptr);
  EXPECT_NE(FindText(dc, "H2"), nullptr);
  EXPECT_EQ(Args(dc, "Rectangle"), (std::vector<std::string>{"97,75,103,81", "97,119,103,125"}));
}

TEST_F(NeuronDisplayTest, WeblinkMarks) {
  struct SCase {
    uint8_t mode;
    bool connected;
    const char *mark;
    bool nc;
  };
  // The mode chooses the letter: 1 gives "P", 2 gives "E". "NC" is added only in the row with mode
  // 2 and no connection.
  for (SCase c : {SCase{0, false, nullptr, false}, SCase{1, false, "P", false},
                  SCase{2, true, "E", false}, SCase{2, false, "E", true}}) {
    CNeuron n;
    Prepare(n);
    n.m_weblinkMode = c.mode;
    n.m_externalActive = c.connected;
    // Reuses the expected result as an input: the row that draws "NC" is also the selected one, so
    // its text must be red.
    n.m_selected = c.nc;
    RDC dc;
    n.Draw(dc, false, false);
    if (c.mark) {
      const SDrawRecord *r = FindText(dc, c.mark);
      ASSERT_NE(r, nullptr) << int(c.mode);
      EXPECT_EQ(r->args, std::string("\"") + c.mark + "\" 115,78,122,85 center|vcenter|singleline");
      EXPECT_EQ(r->font, (SFont{15, false, ""}));
      EXPECT_EQ(r->bkColor, RGB(200, 200, 200));
    } else {
      EXPECT_EQ(FindText(dc, "P"), nullptr);
      EXPECT_EQ(FindText(dc, "E"), nullptr);
    }
    const SDrawRecord *nc = FindText(dc, "NC");
    // Presence is compared before the details, so a missing "NC" ends the test here instead of
    // skipping the block below unnoticed.
    ASSERT_EQ(nc != nullptr, c.nc) << int(c.mode);
    if (nc) {
      EXPECT_EQ(nc->args, "\"NC\" 110,108,119,153 center|vcenter|singleline|noclip");
      EXPECT_EQ(nc->textColor, RGB(255, 0, 0)); // selected
    }
  }
}

TEST_F(NeuronDisplayTest, LayerLabelDrawing) {
  CNeuron n;
  Prepare(n);
  n.m_layerIndex = LI_CONTEXT;
  RDC dc;
  n.Draw(dc, false, false);
  const SDrawRecord *r = FindText(dc, "C");
  ASSERT_NE(r, nullptr);
  // Unclipped from the box's left edge: the box is narrower than a label
  // of two characters.
  EXPECT_EQ(r->args, "\"C\" 81,108,90,153 left|vcenter|singleline|noclip");
  EXPECT_EQ(r->bkColor, RGB(200, 200, 200));

  g_showLayerInfo = false;
  dc.Clear();
  // The label needs both the global setting and a hidden neuron. The neuron is still hidden here,
  // so its absence is due to the setting alone; the next step turns the setting back on and
  // changes the type instead.
  n.Draw(dc, false, false);
  EXPECT_EQ(FindText(dc, "C"), nullptr);

  g_showLayerInfo = true;
  n.m_neuronType = NT_OUTPUT;
  dc.Clear();
  n.Draw(dc, false, false);
  EXPECT_EQ(dc.Count("DrawText"), 2u); // activation and name only
}

TEST_F(NeuronDisplayTest, FireMark) {
  struct SCase {
    bool shown;
    double output;
    bool drawn;
  };
  // The mark depends on the output being nonzero, not on its sign or size, so -0.25 draws it as
  // well. The setting has to be on too.
  for (SCase c : {SCase{true, 1.0, true}, SCase{true, 0.0, false}, SCase{false, 1.0, false},
                  SCase{true, -0.25, true}}) {
    g_showFireIndicators = c.shown;
    CNeuron n;
    Prepare(n);
    n.m_output = c.output;
    RDC dc;
    n.Draw(dc, false, false);
    std::vector<SDrawRecord> marks = dc.FindAll("Ellipse");
    ASSERT_EQ(marks.size(), c.drawn ? 1u : 0u) << c.shown << " " << c.output;
    if (c.drawn) {
      // The circle fills the same square as a highlighted output mark.
      EXPECT_EQ(marks[0].args, "94,116,106,128");
      EXPECT_EQ(marks[0].brush, SBrush::Solid(RGB(255, 255, 0)));
      EXPECT_EQ(marks[0].pen, Pen(1, RGB(0, 0, 0)));
    }
  }
}

TEST_F(NeuronDisplayTest, ConnectionMarks) {
  struct SCase {
    uint8_t type;
    bool inputLit, outputLit, linksShown;
    std::vector<std::string> rects;
    std::vector<SColor> colours;
  };
  const SColor black = RGB(0, 0, 0), blue = RGB(0, 0, 255);
  // Rectangles are listed with the input mark before the output mark. A highlighted mark grows and
  // turns blue independently of the other one. An input neuron has no input mark, an output neuron
  // keeps its output mark, and hiding the links removes both.
  const SCase cases[] = {
      {NT_HIDDEN, false, false, true, {"97,75,103,81", "97,119,103,125"}, {black, black}},
      {NT_HIDDEN, true, false, true, {"94,72,106,84", "97,119,103,125"}, {blue, black}},
      {NT_OUTPUT, false, true, true, {"97,75,103,81", "94,116,106,128"}, {black, blue}},
      {NT_INPUT, false, false, true, {"97,119,103,125"}, {black}},
      {NT_HIDDEN, false, false, false, {}, {}},
  };
  for (const SCase &c : cases) {
    g_showLinks = c.linksShown;
    CNeuron n;
    Prepare(n);
    n.m_neuronType = c.type;
    n.m_inputAnchorHighlighted = c.inputLit;
    n.m_outputAnchorHighlighted = c.outputLit;
    RDC dc;
    n.Draw(dc, false, false);
    std::vector<SDrawRecord> marks = dc.FindAll("Rectangle");
    // Also guards the loop below: once the rectangles match, there is one colour in the row for
    // each of them.
    ASSERT_EQ(Args(dc, "Rectangle"), c.rects) << int(c.type) << c.inputLit << c.outputLit;
    for (size_t i = 0; i < marks.size(); ++i) {
      EXPECT_EQ(marks[i].brush, SBrush::Solid(c.colours[i]));
      EXPECT_EQ(marks[i].pen, Pen(1, c.colours[i]));
    }
  }
}

TEST_F(NeuronDisplayTest, InputFunctionSymbols) {
  // The input mark 97..103 x 75..81: d = h = 6, centre (100, 78).
  struct SCase {
    uint8_t inputFunc;
    std::vector<std::string> calls;
  };
  // The symbols span the mark's own rectangle. The sum is a plus through the centre (100, 78), the
  // product a cross from corner to corner, the maximum a peak and the average a single rising
  // diagonal. The random zigzag ends at y = 82, one below the mark's bottom edge of 81.
  const SCase cases[] = {
      {IF_SUM, {"MoveTo 97,78", "LineTo 103,78", "MoveTo 100,75", "LineTo 100,81"}},
      {IF_MUL, {"MoveTo 97,75", "LineTo 103,81", "MoveTo 97,81", "LineTo 103,75"}},
      {IF_MAX, {"Polyline 97,81 100,75 103,81"}},
      {IF_AVG, {"MoveTo 97,81", "LineTo 103,75"}},
      {IF_RAND, {"Polyline 97,81 98,75 100,79 101,76 103,82"}},
  };
  for (const SCase &c : cases) {
    CNeuron n;
    Prepare(n);
    n.m_inputFunc = c.inputFunc;
    RDC dc;
    n.Draw(dc, false, false);
    std::vector<std::string> calls;
    for (const SDrawRecord &r : dc.GetRecords()) {
      // Keeps just the line calls, since the symbol is the one part of a hidden neuron's drawing
      // that uses them. Pen changes, texts and shapes are left out, and the remaining order must
      // match the table.
      if (r.kind != "MoveTo" && r.kind != "LineTo" && r.kind != "Polyline")
        continue;
      calls.push_back(r.ToString());
      EXPECT_EQ(r.pen, Pen(1, RGB(0, 200, 100)));
    }
    EXPECT_EQ(calls, c.calls) << int(c.inputFunc);
  }

  // In the highlighted mark when highlighted; none for input neurons.
  CNeuron lit;
  Prepare(lit);
  lit.m_inputFunc = IF_AVG;
  lit.m_inputAnchorHighlighted = true;
  RDC dc;
  lit.Draw(dc, false, false);
  // The diagonal starts at the left bottom corner of the highlighted mark, 94..106 x 72..84,
  // rather than at 97,81.
  EXPECT_EQ(Args(dc, "MoveTo"), std::vector<std::string>{"94,84"});
  lit.m_neuronType = NT_INPUT;
  dc.Clear();
  lit.Draw(dc, false, false);
  EXPECT_EQ(dc.Count("MoveTo") + dc.Count("Polyline"), 0u);
}

TEST_F(NeuronDisplayTest, TypeMarks) {
  // q = (2 * 45) / 9 = 10, t = 5; output apex a = 100 + 22 + 12 = 134.
  struct SCase {
    uint8_t type;
    std::vector<std::string> polygons;
    SColor fill;
  };
  // Both triangles are 2 * t = 10 wide and q = 10 high with the tip at the larger y. The input one
  // starts on the body's top edge, 78 to 88; the output one ends at the apex, 134 - 10 = 124 to
  // 134. The fills differ, but the outline colour is shared.
  const SCase cases[] = {
      {NT_INPUT, {"95,78 100,88 105,78"}, RGB(0, 150, 255)},
      {NT_OUTPUT, {"95,124 100,134 105,124"}, RGB(0, 255, 150)},
      {NT_HIDDEN, {}, RGB(0, 0, 0)},
  };
  for (const SCase &c : cases) {
    CNeuron n;
    Prepare(n);
    n.m_neuronType = c.type;
    RDC dc;
    n.Draw(dc, false, false);
    ASSERT_EQ(Args(dc, "Polygon"), c.polygons) << int(c.type);
    if (!c.polygons.empty()) {
      EXPECT_EQ(dc.FindAll("Polygon")[0].brush, SBrush::Solid(c.fill));
      EXPECT_EQ(dc.FindAll("Polygon")[0].pen, Pen(1, RGB(0, 150, 255)));
    }
  }
}

TEST_F(NeuronDisplayTest, PixelNeuron) {
  CNeuron n;
  Prepare(n);
  // The web link mode, the nonzero output and the fire setting would each add a mark to an
  // ordinary neuron. They are set so that the zero counts below show that a pixel neuron leaves
  // these marks out.
  n.m_isPixel = true;
  n.m_neuronType = NT_INPUT;
  n.m_weblinkMode = 1;
  n.m_output = 1.0;
  n.m_act = 0.5;
  g_showFireIndicators = true;
  n.m_layerIndex = 0;
  n.m_neuronType = NT_HIDDEN;
  RDC dc;
  n.Draw(dc, false, false);
  // Body, labels, layer label and connection marks only.
  std::vector<SDrawRecord> rects = dc.FindAll("Rectangle");
  // The body is a plain rectangle here and is recorded first, followed by the input and the output
  // mark.
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].args, "78,78,122,122");
  EXPECT_EQ(rects[0].pen.style, EPenStyle::null);
  // The grey level is the activation times 255, cut to an integer: 0.5 * 255 = 127.5 becomes 127.
  EXPECT_EQ(rects[0].brush, SBrush::Solid(RGB(127, 127, 127)));
  EXPECT_EQ(dc.Count("RoundRect"), 0u);
  EXPECT_EQ(dc.Count("Ellipse"), 0u);
  EXPECT_EQ(dc.Count("MoveTo"), 0u);
  EXPECT_EQ(FindText(dc, "P"), nullptr);
  EXPECT_NE(FindText(dc, "H1"), nullptr);
  EXPECT_NE(FindText(dc, "0.5"), nullptr);

  // Activations outside 0..1 are limited to black or white. 0.999 * 255 = 254.7 gives 254, which
  // shows that the value is cut and not rounded.
  for (auto [act, grey] : {std::pair{-1.0, 0u}, std::pair{2.0, 255u}, std::pair{0.999, 254u}}) {
    n.m_act = act;
    dc.Clear();
    n.Draw(dc, false, true);
    EXPECT_EQ(dc.FindAll("Rectangle")[0].brush, SBrush::Solid(RGB(grey, grey, grey))) << act;
  }

  // Selected: square corners with the selected outline and hatch, and every
  // mark.
  n.m_selected = true;
  dc.Clear();
  n.Draw(dc, false, false);
  rects = dc.FindAll("Rectangle");
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects[0].pen, Pen(2, RGB(255, 0, 0)));
  EXPECT_EQ(rects[0].brush, SBrush::Hatched(EHatchStyle::bDiagonal, RGB(255, 0, 0)));
  EXPECT_EQ(dc.Count("Ellipse"), 1u);
  EXPECT_NE(FindText(dc, "P"), nullptr);
  // The input function symbol is back as well; a plus or a cross takes two strokes and so two
  // MoveTo calls.
  EXPECT_EQ(dc.Count("MoveTo"), 2u);
}

TEST_F(NeuronDisplayTest, FontsFollowTheWidth) {
  // The odd widths show that the division drops the remainder: 31 gives heights 15 and 10.
  for (int width : {60, 45, 31}) {
    CNeuron n;
    Prepare(n);
    n.m_width = uint16_t(width);
    RDC dc;
    n.Draw(dc, false, false);
    ASSERT_NE(FindText(dc, "0.5"), nullptr);
    EXPECT_EQ(FindText(dc, "0.5")->font, (SFont{width / 2, true, ""}));
    EXPECT_EQ(FindText(dc, "N1")->font, (SFont{width / 3, false, ""}));
  }
}

TEST_F(NeuronDisplayTest, WinnerMark) {
  CNeuron n;
  Prepare(n);
  RDC dc;
  // Draws the mark by itself, without the neuron. The body 78..122 grows by 4 on each side to
  // 74..126, and the two diagonals of that rectangle form the cross.
  n.DrawWinnerMark(dc);
  // Grown by (2 * 22) / 10 = 4.
  std::vector<std::string> expected = {"RoundRect 74,74,126,126 11x11", "MoveTo 74,74",
                                       "LineTo 126,126", "MoveTo 74,126", "LineTo 126,74"};
  std::vector<std::string> drawn;
  for (const SDrawRecord &r : dc.GetRecords()) {
    // Records that merely select a pen or brush are skipped; their effect is checked on the shapes
    // instead. The null brush leaves the neuron visible inside the frame.
    if (r.kind == "SelectPen" || r.kind == "SelectBrush")
      continue;
    drawn.push_back(r.ToString());
    EXPECT_EQ(r.pen, Pen(5, RGB(80, 218, 212)));
    EXPECT_EQ(r.brush, SBrush::Null());
  }
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(dc.GetPen(), Pen(1, RGB(0, 0, 0)));
}

//===----------------------------------------------------------------------===//
// Anchors and highlights of hidden neurons, link geometry
//===----------------------------------------------------------------------===//

namespace {

/// A collapsed group at (1000, 1000) of size 100 holding neuron \p n, with an
/// input port at relative (-0.25, -0.4) and an output port at (0.25, 0.4)
/// bound to it when \p withPorts.
struct SCollapsedGroup {
  // Holds plain pointers to the neuron, which the caller owns. Declare the neuron before this
  // object, so that it still exists when the destructor runs.
  CGroup group;
  CNeuron &neuron;
  CProxyPort *inPort = nullptr;
  CProxyPort *outPort = nullptr;

  SCollapsedGroup(CNeuron &n, bool withPorts) : neuron(n) {
    group.m_id = 50;
    group.m_position = CPoint(1000, 1000);
    // Matches m_targetID in AddPort, which is how a port names its neuron. The id and the
    // membership are set before ConnectProxyPorts looks for the neuron.
    n.m_id = 7;
    n.SetOwnerGroup(&group);
    group.m_members.push_back(&n);
    if (withPorts) {
      inPort = AddPort(false, -0.25, -0.4);
      outPort = AddPort(true, 0.25, 0.4);
      group.ConnectProxyPorts();
    }
    // Collapsing comes last, once the members and ports are in place, and makes the neuron
    // invisible.
    group.SetCollapsed(true, false);
  }
  // Takes the ports away first, then detaches the neuron and empties the member list, so that the
  // group is destroyed without a link to a neuron it doesn't own.
  ~SCollapsedGroup() {
    group.DeleteProxyPorts();
    neuron.SetOwnerGroup(nullptr); // the neuron outlives the group
    group.m_members.clear();
  }
  // Relative positions are fractions of the group's size from its centre: -0.25 and -0.4 of 100 at
  // (1000, 1000) give the point (975, 960).
  CProxyPort *AddPort(bool output, double x, double y) {
    auto *port = new CProxyPort;
    port->m_isOutput = output;
    port->m_targetID = 7;
    CDoublePoint place(x, y);
    port->SetRelativePosition(place);
    return group.AddProxyPort(port);
  }
};

} // namespace

TEST_F(NeuronDisplayTest, HiddenNeuronUsesItsPorts) {
  CNeuron n;
  Prepare(n);
  SCollapsedGroup g(n, true);
  ASSERT_FALSE(n.IsVisible());
  ASSERT_EQ(n.m_inputProxyPort, g.inPort);
  // While the neuron is hidden, links attach to the ports, so the anchors are the port positions
  // and not the body's edges at (100, 78) and (100, 122).
  EXPECT_EQ(n.GetInputAnchor(), CPoint(975, 960));
  EXPECT_EQ(n.GetOutputAnchor(), CPoint(1025, 1040));

  EXPECT_FALSE(n.IsInputAnchorHighlighted());
  // The highlight goes to the port and the neuron's own flag stays clear. The getter follows the
  // same path, so callers needn't know whether the neuron is hidden.
  n.SetInputAnchorHighlight(true);
  EXPECT_TRUE(g.inPort->m_highlighted);
  EXPECT_FALSE(n.m_inputAnchorHighlighted);
  EXPECT_TRUE(n.IsInputAnchorHighlighted());
  n.SetOutputAnchorHighlight(true);
  EXPECT_TRUE(g.outPort->m_highlighted);
  EXPECT_TRUE(n.IsOutputAnchorHighlighted());
  n.SetInputAnchorHighlight(false);
  EXPECT_FALSE(g.inPort->m_highlighted);

  // The covered area holds the ports' areas instead of the marks.
  CRect inArea, outArea, area;
  g.inPort->GetRect(inArea);
  g.outPort->GetRect(outArea);
  n.GetRect(area);
  CRect expected = n.GetBodyRect();
  expected.UnionRect(expected, n.GetActivationLabelRect());
  expected.UnionRect(expected, n.GetNameLabelRect());
  expected.UnionRect(expected, inArea);
  expected.UnionRect(expected, outArea);
  EXPECT_EQ(area, expected);
  EXPECT_EQ(area.right, outArea.right); // the port lies far off the body
}

TEST_F(NeuronDisplayTest, HiddenNeuronWithoutPortsUsesTheGroup) {
  CNeuron n;
  Prepare(n);
  SCollapsedGroup g(n, false);
  ASSERT_FALSE(n.IsVisible());
  // Without a port both anchors fall back to the group's position.
  EXPECT_EQ(n.GetInputAnchor(), CPoint(1000, 1000));
  EXPECT_EQ(n.GetOutputAnchor(), CPoint(1000, 1000));
  // With no port to take it, a highlight request is dropped. It isn't kept in the neuron's own
  // flag either, so it can't show up later when the group is expanded.
  n.SetInputAnchorHighlight(true);
  n.SetOutputAnchorHighlight(true);
  EXPECT_FALSE(n.IsInputAnchorHighlighted());
  EXPECT_FALSE(n.IsOutputAnchorHighlighted());
  EXPECT_FALSE(n.m_inputAnchorHighlighted);
  CRect area;
  n.GetRect(area);
  CRect body = n.GetBodyRect();
  body.UnionRect(body, n.GetActivationLabelRect());
  body.UnionRect(body, n.GetNameLabelRect());
  // Neither marks nor ports count here, so the top is the body's 78 instead of the 71 that a
  // visible neuron has.
  EXPECT_EQ(area, body);
}

TEST_F(NeuronDisplayTest, HighlightsOfVisibleNeurons) {
  CNeuron n;
  Prepare(n);
  n.SetInputAnchorHighlight(true);
  n.SetOutputAnchorHighlight(true);
  EXPECT_TRUE(n.IsInputAnchorHighlighted());
  EXPECT_TRUE(n.IsOutputAnchorHighlighted());
  // Changing the field leaves the earlier highlight in place, so the next call really has to clear
  // it, although it passes true.
  n.m_neuronType = NT_INPUT; // no input point: only clears
  n.SetInputAnchorHighlight(true);
  EXPECT_FALSE(n.IsInputAnchorHighlighted());
  n.SetOutputAnchorHighlight(false);
  EXPECT_FALSE(n.IsOutputAnchorHighlighted());
}

TEST_F(NeuronDisplayTest, UpdateLinkGeometrySetsBackwardFlags) {
  CNeuron source, target;
  Prepare(source);
  Prepare(target);
  source.m_id = 1;
  target.m_id = 2;
  source.SetPosition(CPoint(100, 500));
  target.SetPosition(CPoint(100, 100));
  CLink link, self;
  ASSERT_TRUE(source.AddOutputLink(&link));
  ASSERT_TRUE(target.AddInputLink(&link));
  ASSERT_TRUE(target.AddOutputLink(&self));
  ASSERT_TRUE(target.AddInputLink(&self));

  // Both flags start with the opposite of the expected value, so a call that does nothing would
  // fail.
  link.m_isBackward = false;
  self.m_isBackward = true;
  // Compares the link's two ends: it starts at the source's output anchor, y = 522, and ends at
  // the target's input anchor, y = 78. The smaller end makes it backward.
  source.UpdateLinkGeometry();
  EXPECT_TRUE(link.m_isBackward); // ends above its start
  target.UpdateLinkGeometry();
  // By its anchors the link would count as backward, from y = 122 to y = 78, so a link to the same
  // neuron has to be told apart.
  EXPECT_FALSE(self.m_isBackward); // same neuron at both ends

  target.SetPosition(CPoint(100, 900));
  // Called on the target this time: incoming links are updated as well as outgoing ones. The end
  // at 900 - 22 = 878 now lies below the start at 522.
  target.UpdateLinkGeometry();
  EXPECT_FALSE(link.m_isBackward);

  target.SetPosition(CPoint(100, 100));
  // A link that leaves an input neuron counts as forward even though the target is above it again.
  source.m_neuronType = NT_INPUT;
  source.UpdateLinkGeometry();
  EXPECT_FALSE(link.m_isBackward);

  // The links are declared last and so destroyed before the neurons. Both directions are undone by
  // hand, so that neither side keeps a pointer to an object that is gone.
  target.RemoveInputLink(&link);
  link.m_targetNeuron = nullptr;
  source.RemoveOutputLink(&link);
  link.m_sourceNeuron = nullptr;
  target.RemoveInputLink(&self);
  target.RemoveOutputLink(&self);
  self.m_sourceNeuron = self.m_targetNeuron = nullptr;
}
