// Scripts choose the selection on the real engine and document: by kind and
// number (numbers checked before anything is posted), by name, in a
// rectangle, at a point (links hit within the view's zoom-dependent
// margin), and the links between the selection and the extra selection,
// whose "none found" box shows even while the script runs.

#include "ScriptEditSupport.h"

#include "support/NetBuilder.h"

#include <set>

namespace {

using scriptedit::ScriptEditTest;

constexpr int kSelectInputNumber =
    ScriptApiCode("bool SelectInput(uint neuronNum, bool addToSelection)");
constexpr int kSelectHiddenNumber =
    ScriptApiCode("bool SelectHidden(uint layerNum, uint neuronNum, bool addToSelection)");
constexpr int kSelectHiddenLayer =
    ScriptApiCode("bool SelectHidden(uint layerNum, bool addToSelection)");

/// Inputs i1 i2, three hidden layers (a1 a2; b1; c1 c2), output o; a
/// context neuron x (no inputs) feeding o, and an isolated neuron z.
class SelectTest : public ScriptEditTest {
protected:
  SelectTest() {
    CNetBuilder build(Net());
    auto row = [&](uint8_t type, std::initializer_list<const char *> names, int y) {
      std::vector<CNeuron *> neurons;
      int x = 1000;
      for (const char *name : names) {
        neurons.push_back(build.Neuron(type, name, CPoint(x, y)));
        x += 200;
      }
      return neurons;
    };
    auto connect = [&](const std::vector<CNeuron *> &from, const std::vector<CNeuron *> &to) {
      for (CNeuron *source : from)
        for (CNeuron *target : to)
          build.Link(source, target);
    };
    const auto inputs = row(NT_INPUT, {"i1", "i2"}, 1000);
    const auto a = row(NT_HIDDEN, {"a1", "a2"}, 1300);
    const auto b = row(NT_HIDDEN, {"b1"}, 1600);
    const auto c = row(NT_HIDDEN, {"c1", "c2"}, 1900);
    const auto o = row(NT_OUTPUT, {"o"}, 2200);
    connect(inputs, a);
    connect(a, b);
    connect(b, c);
    connect(c, o);
    build.Link(build.Neuron(NT_HIDDEN, "x", CPoint(3000, 1900)), o[0]);
    build.Neuron(NT_HIDDEN, "z", CPoint(5000, 5000));
    Net().AnalyseStructure(nullptr, false);
    m_doc->UpdateSelection();
  }

  /// The names of the selected neurons.
  std::set<std::string> Selected() const {
    std::set<std::string> names;
    for (CNeuron *neuron : m_doc->m_selectedNeurons)
      names.insert(neuron->m_name);
    return names;
  }
  /// Runs \p body and answers the names then selected.
  std::set<std::string> SelectedAfter(const std::string &body) {
    EXPECT_EQ(RunBody(body), SR_OK) << m_engine->GetDetails();
    return Selected();
  }
  using Names = std::set<std::string>;
};

TEST_F(SelectTest, NumbersOutsideTheSnapshotsPostNothing) {
  const std::string body = "  if (SelectInput(0, true)) T(\"input 0\");\n"
                           "  if (SelectInput(3, false)) T(\"input 3\");\n"
                           "  if (SelectHidden(4, false)) T(\"layer 4\");\n"
                           "  if (SelectHidden(0, false)) T(\"layer 0\");\n"
                           "  if (SelectHidden(2, 2, false)) T(\"b2\");\n"
                           "  if (SelectHidden(4, 1, false)) T(\"layer 4 neuron 1\");\n"
                           "  if (SelectOutput(2, false)) T(\"output 2\");\n"
                           "  if (SelectContext(2, false)) T(\"context 2\");\n"
                           "  if (SelectUnresolved(2, false)) T(\"unresolved 2\");\n"
                           "  T(\"end\");\n";
  ASSERT_EQ(RunBody(body), SR_OK) << m_engine->GetDetails();
  EXPECT_EQ(ScriptTrace(), "end;");
  EXPECT_FALSE(Posted(kSelectInputNumber));
  EXPECT_FALSE(Posted(kSelectHiddenNumber));
  EXPECT_FALSE(Posted(kSelectHiddenLayer));
  EXPECT_TRUE(Selected().empty());
}

TEST_F(SelectTest, KindsAndNumbersReplaceOrAddToTheSelection) {
  struct SCase {
    const char *body;
    Names selected;
  };
  const SCase cases[] = {
      {"SelectInput(2, false);", {"i2"}},
      {"SelectInput(1, false); SelectOutput(1, true);", {"i1", "o"}},
      {"SelectInput(true); SelectInput(false);", {"i1", "i2"}},
      {"SelectOutput(1, false); SelectHidden(false);", {"a1", "a2", "b1", "c1", "c2"}},
      {"SelectOutput(1, false); SelectHidden(true);", {"o", "a1", "a2", "b1", "c1", "c2"}},
      {"SelectHidden(3, false);", {"c1", "c2"}},
      {"SelectInput(1, false); SelectHidden(1, true);", {"i1", "a1", "a2"}},
      {"SelectHidden(3, 2, false);", {"c2"}},
      {"SelectContext(false);", {"x"}},
      {"SelectContext(1, false);", {"x"}},
      {"SelectInput(false); SelectUnresolved(true);", {"i1", "i2", "z"}},
      {"SelectUnresolved(1, false);", {"z"}},
      {"SelectInput(false); ClearSelection();", {}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(SelectedAfter(std::string("  ClearSelection();\n  ") + c.body), c.selected);
  }
}

TEST_F(SelectTest, NamesRectanglesAndPoints) {
  Named("a2")->m_name = "twin";
  Named("c1")->m_name = "twin";
  const std::string counts = "  ClearSelection();\n"
                             "  T(\"\" + SelectNeuronsByName(\"twin\", false));\n"
                             "  T(\"\" + SelectNeuronsByName(\"twin\", true, true));\n"
                             "  T(\"\" + SelectNeuronsByName(\"none\", true, true));\n";
  EXPECT_EQ(SelectedAfter(counts), (Names{"twin"}));
  EXPECT_EQ(ScriptTrace(), "1;2;0;");
  EXPECT_EQ(m_doc->m_selectedNeurons.size(), 2u);

  // A rectangle replaces with what lies wholly inside, or adds it.
  EXPECT_EQ(SelectedAfter("  Select(900, 900, 1300, 1100, false);"), (Names{"i1", "i2"}));
  EXPECT_EQ(SelectedAfter("  Select(1300, 1400, 900, 1200, true);"),
            (Names{"i1", "i2", "a1", "twin"}));
  EXPECT_EQ(SelectedAfter("  Select(900, 900, 1100, 1100, false);"), (Names{"i1"}));

  // A point selects as a click does: what is hit, alone; added with true.
  EXPECT_EQ(SelectedAfter("  Select(1200, 1000, false);"), (Names{"i2"}));
  EXPECT_EQ(SelectedAfter("  Select(1000, 1600, true);"), (Names{"i2", "b1"}));
  EXPECT_EQ(SelectedAfter("  Select(4000, 4000, false);"), (Names{}));
}

TEST_F(SelectTest, APointHitsALinkWithinTheViewsMargin) {
  // A link straight down, far from the others: a point beside it is hit
  // when the view shows much of the canvas (its margin grows with the
  // window extent).
  CNetBuilder build(Net());
  CLink *link = build.Link(build.Neuron(NT_HIDDEN, "p", CPoint(8000, 8000)),
                           build.Neuron(NT_HIDDEN, "q", CPoint(8000, 9000)));
  ASSERT_NE(link, nullptr);
  Net().AnalyseStructure(nullptr, false);
  const CPoint start = link->GetStartPoint();
  const CPoint end = link->GetEndPoint();
  const CPoint beside((start.x + end.x) / 2 + 60, (start.y + end.y) / 2);
  const std::string click =
      "  Select(" + std::to_string(beside.x) + ", " + std::to_string(beside.y) + ", false);";

  m_commandWindows.m_viewMapping.windowExt = CSize(1000, 1000);
  ASSERT_EQ(RunBody(click), SR_OK);
  EXPECT_TRUE(m_doc->m_selectedLinks.empty());

  m_commandWindows.m_viewMapping.windowExt = CSize(30000, 30000);
  ASSERT_EQ(RunBody(click), SR_OK);
  ASSERT_EQ(m_doc->m_selectedLinks.size(), 1u);
  EXPECT_EQ(m_doc->m_selectedLinks[0], link);
}

TEST_F(SelectTest, LinksBetweenTheSelectionsAndTheBoxWhenThereAreNone) {
  EXPECT_EQ(SelectedAfter("  SelectHidden(1, false);\n"
                          "  ExtraSelection();\n"
                          "  SelectHidden(2, false);\n"
                          "  SelectLinksFromExtra();\n"),
            (Names{}));
  EXPECT_EQ(m_doc->m_selectedLinks.size(), 2u);
  EXPECT_EQ(m_doc->m_extraNeurons.size(), 2u);

  // No such link: the script learns it as the command's failure (its
  // report and result file say the text, see UnattendedRunsEndTest), and no
  // box waits for an answer.
  ASSERT_EQ(RunBody("  SelectHidden(2, false);\n"
                    "  SelectLinksToExtra();\n"
                    "  T(\"went on\");\n"),
            SR_COMMAND_ABORT);
  EXPECT_EQ(ScriptTrace().find("went on;"), std::string::npos);
  EXPECT_TRUE(m_ui.GetBoxes().empty());
  ASSERT_EQ(RunBody("  SelectLinksFromExtra();\n"), SR_COMMAND_ABORT);
  EXPECT_TRUE(m_ui.GetBoxes().empty());

  ASSERT_EQ(RunBody("  ClearExtraSelection();"), SR_OK);
  EXPECT_TRUE(m_doc->m_extraNeurons.empty());
}

} // namespace
