//===- NetAnalysisTest.cpp - Layers and the structure analysis ------------===//

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"

#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

/// A net described by text: neurons "I:name", "H:name", "O:name" (a '*'
/// after the name marks PreferredContextCandidate, a '~' marks an external
/// neuron) and links "a>b".
struct SNetSketch {
  // Neurons are created in this order, which decides who is the first of several namesakes and
  // where each stands in GetNeurons().
  std::vector<std::string> neurons;
  // Links refer to neurons by name and reach the first neuron of that name; a later namesake
  // cannot be linked from a sketch.
  std::vector<std::string> links;
};

// Builds the net in its constructor and then gives tests access to neurons by name and to links by
// their text. Both lookups use at(), so a misspelt name throws instead of adding a null entry to
// the map.
class CSketchNet {
public:
  explicit CSketchNet(const SNetSketch &sketch) : m_builder(m_net) {
    for (const std::string &text : sketch.neurons) {
      uint8_t type = text[0] == 'I' ? NT_INPUT : text[0] == 'O' ? NT_OUTPUT : NT_HIDDEN;
      std::string name = text.substr(2);
      bool preferred = false;
      bool external = false;
      // Strips the marks from the end one at a time, so they can be combined in either order:
      // "b*~" sets both flags and leaves "b" as the name.
      while (!name.empty() && (name.back() == '*' || name.back() == '~')) {
        (name.back() == '*' ? preferred : external) = true;
        name.pop_back();
      }
      CNeuron *neuron = m_builder.Neuron(type, name);
      neuron->m_PreferredContextCandidate = preferred;
      if (external)
        neuron->m_weblinkMode = 2;
      // The first neuron keeps the name. In a sketch with "I:x" twice, "x>h" links the first one
      // and the second stays without output links, which is why the duplicate-input rows expect
      // NSF_MISSING_OUTPUT_LINKS.
      if (!m_first.count(name))
        m_first[name] = neuron;
    }
    for (const std::string &text : sketch.links) {
      // For "i>h" the arrow is at 1, so the source is "i" and the target starts at 2.
      size_t arrow = text.find('>');
      CLink *link = m_builder.Link(m_first.at(text.substr(0, arrow)), m_first.at(text.substr(arrow + 1)));
      // A non-fatal check, because the fatal ASSERT macros return from the function and cannot be
      // used in a constructor.
      EXPECT_NE(link, nullptr) << text;
      m_links[text] = link;
    }
  }

  CNeuronNet &Net() { return m_net; }
  CNeuron *N(const std::string &name) { return m_first.at(name); }
  CLink *L(const std::string &text) { return m_links.at(text); }

private:
  // Must stay before m_builder, which is constructed from it.
  CNeuronNet m_net;
  CNetBuilder m_builder;
  std::map<std::string, CNeuron *> m_first;
  std::map<std::string, CLink *> m_links;
};

// Find() gives a position, so 0 is a hit and a negative value means absent.
bool Holds(CNeuronLayer &layer, const CNeuron *neuron) { return layer.Find(neuron) >= 0; }

//===----------------------------------------------------------------------===//
// Layer assignment and loop-back links, table-driven
//===----------------------------------------------------------------------===//

struct SAnalysisCase {
  // Also the source of the generated test name, so titles must stay distinct after their spaces
  // and punctuation are replaced.
  const char *title;
  SNetSketch sketch;
  NetStructureFlags flags;
  /// Expected layer index per hidden neuron name.
  std::map<std::string, LayerIndex> layers;
  /// Links expected to be flagged loop-back; every other link is forward.
  std::vector<std::string> loopBacks;
  // Kept apart from the size of loopBacks because a self-loop adds to the count without being
  // flagged: the "h>h" row expects no flagged link but a count of 1.
  int32_t loopBackCount;
};

class AnalysisCase : public ::testing::TestWithParam<SAnalysisCase> {};

TEST_P(AnalysisCase, LayersFlagsAndLoopBacks) {
  const SAnalysisCase &c = GetParam();
  CSketchNet net(c.sketch);
  NetStructureFlags flags = net.Net().AnalyseStructure(nullptr, false);
  // Compared for equality, so an unexpected extra flag fails as well as a missing one.
  EXPECT_EQ(flags, c.flags) << c.title;
  EXPECT_EQ(net.Net().GetStructureFlags(), c.flags);
  EXPECT_TRUE(net.Net().IsStructureValid());
  for (const auto &[name, layer] : c.layers)
    EXPECT_EQ(net.N(name)->m_layerIndex, layer) << c.title << ": " << name;
  // Goes through every link of the sketch, not just the expected loop-backs, so that a forward
  // link flagged by mistake is found too.
  for (const std::string &text : c.sketch.links) {
    bool expected = std::find(c.loopBacks.begin(), c.loopBacks.end(), text) != c.loopBacks.end();
    EXPECT_EQ(net.L(text)->m_isBackward, expected) << c.title << ": " << text;
  }
  EXPECT_EQ(net.Net().GetLoopBackLinkCount(), c.loopBackCount) << c.title;
}

// In the last row t sits in the context list, so t>s is forward and s>t is the loop-back. s and p1
// get layer 0, p2 gets 1, and y must follow p2 and so gets 2. The preferred candidate x is fed by
// s in layer 0 and feeds y in layer 2, so it belongs in layer 1 and not in the context list. In
// the two-cycle row the preferred b does stay in the context list, which makes a>b the loop-back.
INSTANTIATE_TEST_SUITE_P(
    Table, AnalysisCase,
    ::testing::Values(
        SAnalysisCase{"chain", {{"I:i", "H:h", "O:o"}, {"i>h", "h>o"}}, 0, {{"h", 0}}, {}, 0},
        SAnalysisCase{"deeper chain",
                      {{"I:i", "H:a", "H:b", "H:c", "O:o"}, {"i>a", "a>b", "b>c", "c>o"}},
                      0,
                      {{"a", 0}, {"b", 1}, {"c", 2}},
                      {},
                      0},
        SAnalysisCase{"hidden without inputs goes to the context list",
                      {{"I:i", "H:c", "H:h", "O:o"}, {"i>h", "c>h", "h>o"}},
                      NSF_MISSING_INPUT_LINKS,
                      {{"c", LI_CONTEXT}, {"h", 0}},
                      {},
                      0},
        SAnalysisCase{"hidden without links is isolated",
                      {{"I:i", "H:x", "H:h", "O:o"}, {"i>h", "h>o"}},
                      NSF_MISSING_INPUT_LINKS | NSF_MISSING_OUTPUT_LINKS,
                      {{"x", LI_ISOLATED}, {"h", 0}},
                      {},
                      0},
        SAnalysisCase{"preferred candidate breaks a two-cycle",
                      {{"I:i", "H:a", "H:b*", "O:o"}, {"i>a", "i>b", "a>b", "b>a", "a>o"}},
                      0,
                      {{"a", 0}, {"b", LI_CONTEXT}},
                      {"a>b"},
                      1},
        SAnalysisCase{"hidden fed by an output neuron is a context neuron",
                      {{"I:i", "H:h", "H:c", "O:o"}, {"i>h", "h>o", "o>c", "c>h"}},
                      0,
                      {{"h", 0}, {"c", LI_CONTEXT}},
                      {"o>c"},
                      1},
        SAnalysisCase{"a self-loop is counted but not flagged",
                      {{"I:i", "H:h", "O:o"}, {"i>h", "h>h", "h>o"}},
                      0,
                      {{"h", 0}},
                      {},
                      1},
        SAnalysisCase{"a link from one output neuron to another is a loop-back",
                      {{"I:i", "H:a", "O:o", "O:p"}, {"i>a", "a>o", "a>p", "o>p"}},
                      0,
                      {{"a", 0}},
                      {"o>p"},
                      1},
        SAnalysisCase{"cycles only, no input or output neurons",
                      {{"H:a", "H:b", "H:c"}, {"a>b", "b>c", "c>a"}},
                      NSF_NO_INPUT_NEURONS | NSF_NO_OUTPUT_NEURONS,
                      {{"a", LI_CONTEXT}, {"b", 0}, {"c", 1}},
                      {"c>a"},
                      1},
        SAnalysisCase{"duplicate input names",
                      {{"I:x", "I:x", "H:h", "O:o"}, {"x>h", "h>o"}},
                      NSF_DUPLICATE_INPUT_NAMES | NSF_MISSING_OUTPUT_LINKS,
                      {{"h", 0}},
                      {},
                      0},
        SAnalysisCase{"external inputs may share a name",
                      {{"I:x~", "I:x~", "H:h", "O:o"}, {"x>h", "h>o"}},
                      NSF_MISSING_OUTPUT_LINKS,
                      {{"h", 0}},
                      {},
                      0},
        SAnalysisCase{"duplicate output names, no inputs",
                      {{"H:c", "O:y", "O:y"}, {"c>y"}},
                      NSF_NO_INPUT_NEURONS | NSF_DUPLICATE_OUTPUT_NAMES |
                          NSF_MISSING_INPUT_LINKS,
                      {{"c", LI_CONTEXT}},
                      {},
                      0},
        SAnalysisCase{"a cycle breaker is placed back between its source and a deep target",
                      {{"I:i", "H:s", "H:t", "H:x*", "H:p1", "H:p2", "H:y", "O:o"},
                       {"i>s", "t>s", "s>t", "s>x", "x>y", "i>p1", "p1>p2", "p2>y", "y>o"}},
                      0,
                      {{"s", 0}, {"t", LI_CONTEXT}, {"x", 1}, {"p1", 0}, {"p2", 1}, {"y", 2}},
                      {"s>t"},
                      1}),
    [](const ::testing::TestParamInfo<SAnalysisCase> &param) {
      std::string name = param.param.title;
      // GoogleTest accepts only letters, digits and underscores here, so "deeper chain" becomes
      // "deeper_chain". The cast to unsigned char is needed because isalnum is undefined for
      // negative values.
      for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name;
    });

//===----------------------------------------------------------------------===//
// Single cases
//===----------------------------------------------------------------------===//

TEST(NetAnalysis, EmptyNetReportsNoNeuronsWithEmptyLists) {
  CNeuronNet net;
  // An empty net reports this flag alone, without the flags for missing input and output neurons.
  EXPECT_EQ(net.AnalyseStructure(nullptr, false), NSF_NO_NEURONS);
  EXPECT_TRUE(net.GetInputLayer().IsEmpty());
  EXPECT_TRUE(net.GetOutputLayer().IsEmpty());
  EXPECT_TRUE(net.GetContextList().IsEmpty());
  EXPECT_EQ(net.GetHiddenLayerCount(), 0u);
}

TEST(NetAnalysis, LayerListsFollowTheIndices) {
  CSketchNet net({{"I:i", "H:a", "H:b", "H:x", "O:o"}, {"i>a", "a>b", "b>o"}});
  net.Net().AnalyseStructure(nullptr, false);
  CNeuronNet &n = net.Net();
  EXPECT_TRUE(Holds(n.GetInputLayer(), net.N("i")));
  EXPECT_TRUE(Holds(n.GetOutputLayer(), net.N("o")));
  EXPECT_TRUE(Holds(n.GetIsolatedList(), net.N("x")));
  ASSERT_EQ(n.GetHiddenLayerCount(), 2u);
  EXPECT_TRUE(Holds(n.GetHiddenLayer(0), net.N("a")));
  EXPECT_TRUE(Holds(n.GetHiddenLayer(1), net.N("b")));
  // Four fixed entries come first, followed by one for each hidden layer: 4 + 2 = 6. The fixed
  // ones are present even when their list is empty, like the context list here.
  EXPECT_EQ(n.GetLayerProps().size(), 6u);
  EXPECT_TRUE(n.AreLayerPropsValid());
  EXPECT_EQ(net.N("a")->m_homeNet, &n);
  // The net must be entered exactly once among the nets the neuron belongs to; a second entry
  // would give 2.
  EXPECT_EQ(std::count(net.N("a")->m_memberNets.begin(), net.N("a")->m_memberNets.end(), &n), 1);
}

TEST(NetAnalysis, CollectedListNamesTheOffendingElements) {
  CSketchNet net({{"I:x", "I:x", "H:c", "H:z", "O:o"}, {"x>o", "c>o"}});
  // A drawn backward link that the analysis finds forward is collected too.
  net.N("c")->m_position = CPoint(1000, 2000);
  // c stands at 2000 and o at 1000 in the second coordinate, so c>o is drawn backward although it
  // runs forward from a context neuron to the output.
  net.N("o")->m_position = CPoint(1000, 1000);
  CGraphObjList collected;
  net.Net().AnalyseStructure(&collected, false);
  // Counts entries instead of testing for presence, because one element can be collected for
  // several reasons.
  auto has = [&](const CGraphObj *element) {
    return std::count(collected.begin(), collected.end(), element);
  };
  // Fetched by position, since N("x") returns the first of the two namesakes.
  CNeuron *secondX = net.Net().GetNeurons()[1];
  EXPECT_EQ(has(net.N("x")), 1); // has a later namesake
  EXPECT_EQ(has(secondX), 2);     // the namesake, and without output links
  EXPECT_EQ(has(net.N("c")), 1);  // context neuron without inputs
  EXPECT_EQ(has(net.N("z")), 1);  // isolated
  EXPECT_EQ(has(net.L("c>o")), 1);

  CGraphObjList quiet;
  // The quiet run leaves out findings about missing links: z disappears and the second x drops
  // from two entries to one, while the name clash is still reported for both.
  net.Net().AnalyseStructure(&quiet, true);
  EXPECT_EQ(std::count(quiet.begin(), quiet.end(), net.N("z")), 0);
  EXPECT_EQ(std::count(quiet.begin(), quiet.end(), net.N("x")), 1);
  EXPECT_EQ(std::count(quiet.begin(), quiet.end(), secondX), 1);
}

TEST(NetAnalysis, DuplicateNamesReportTheFirstNameThatRecursWithItsNamesakes) {
  // b recurs too, but a comes first; the external b does not count.
  CSketchNet net({{"I:a", "I:b", "I:c", "I:b", "I:a", "I:a", "I:e~", "I:e", "O:o"}, {}});
  // By position: a is at 0, 4 and 5, b at 1 and 3, the external e at 6 and the plain e at 7.
  const std::vector<CNeuron *> &all = net.Net().GetNeurons();
  CGraphObjList collected;
  // Quiet: the unlinked inputs are not collected, the namesakes are.
  EXPECT_NE(net.Net().AnalyseStructure(&collected, true) & NSF_DUPLICATE_INPUT_NAMES, 0u);
  // The order matters in this comparison: the later namesakes at 4 and 5 come first and the first
  // a at 0 comes last. The two b neurons must not appear at all.
  EXPECT_EQ(std::vector<CGraphObj *>(collected.begin(), collected.end()),
            (std::vector<CGraphObj *>{all[4], all[5], all[0]}));

  // Only an external namesake: no duplicate.
  CSketchNet external({{"I:e~", "I:e", "I:f", "O:o"}, {}});
  // Masked to the one flag under test, because this net has no links and other flags can be set as
  // well.
  EXPECT_EQ(external.Net().AnalyseStructure(nullptr, false) & NSF_DUPLICATE_INPUT_NAMES, 0u);
}

TEST(NetAnalysis, UnboundProxyPortIsReported) {
  CSketchNet net({{"I:i", "H:h", "O:o"}, {"i>h", "h>o"}});
  auto *group = new CGroup;
  // The group is created by hand and not through the builder, so it needs an ID from the net
  // before it is added.
  group->m_id = net.Net().GetNextID();
  net.Net().AddElement(group, false);
  auto *port = new CProxyPort;
  port->m_targetID = 999; // names no member
  group->AddProxyPort(port);
  EXPECT_EQ(net.Net().AnalyseStructure(nullptr, false), NSF_UNBOUND_PROXY_PORT);

  port->m_targetID = net.N("h")->m_id;
  group->m_members.push_back(net.N("h"));
  // Comes after the target ID is corrected and h is listed as a member, because the port is bound
  // to a member with that ID.
  group->ConnectProxyPort(port);
  // The flags are determined anew by each analysis, so the earlier report does not linger once the
  // port is bound.
  EXPECT_EQ(net.Net().AnalyseStructure(nullptr, false), 0u);
}

TEST(NetAnalysis, LargeCycleOfManyNeuronsEnds) {
  // A ring of 400 hidden neurons with every neuron also feeding the next but
  // one: no layer can start anywhere, so cycles are broken repeatedly.
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = build.Neuron(NT_INPUT, "i");
  std::vector<CNeuron *> ring;
  for (int i = 0; i < 400; ++i)
    ring.push_back(build.Neuron(NT_HIDDEN));
  for (size_t i = 0; i < ring.size(); ++i) {
    // The modulo closes the ring: neuron 399 feeds 0 and 1, and neuron 398 feeds 399 and 0.
    build.Link(ring[i], ring[(i + 1) % ring.size()]);
    build.Link(ring[i], ring[(i + 2) % ring.size()]);
  }
  // Being fed by the input does not let ring[0] start a layer, since it also waits for neurons 398
  // and 399.
  build.Link(input, ring[0]);
  CNeuron *output = build.Neuron(NT_OUTPUT, "o");
  build.Link(ring[200], output);
  EXPECT_EQ(net.AnalyseStructure(nullptr, false), 0u);
  // Reaching this point already shows that breaking the cycles came to an end; the loop then
  // checks that no neuron was left without a layer.
  for (CNeuron *neuron : ring)
    EXPECT_NE(neuron->m_layerIndex, LI_NOT_ASSIGNED);
  EXPECT_FALSE(net.GetContextList().IsEmpty());
}

TEST(NetAnalysis, SoftmaxFlagsFollowTheLayers) {
  CSketchNet net({{"I:i", "H:h", "O:a", "O:b"}, {"i>h", "h>a", "h>b"}});
  // One SOFTMAX neuron is enough to mark its layer; b in the same output layer keeps its function.
  net.N("a")->m_actFunc = AF_SOFTMAX;
  net.Net().AnalyseStructure(nullptr, false);
  EXPECT_TRUE(net.Net().GetOutputLayer().m_hasSoftmax);
  EXPECT_FALSE(net.Net().GetHiddenLayer(0).m_hasSoftmax);
  EXPECT_FALSE(net.Net().GetInputLayer().m_hasSoftmax);
}

TEST(NetAnalysis, PassiveAndLockFlags) {
  CSketchNet net({{"I:i", "H:a", "H:b", "O:o"}, {"i>a", "a>b", "b>o", "i>o"}});
  CNeuronNet &n = net.Net();
  // Everything before b is locked: i (input neurons are locked by the net
  // record; here by hand), a and its links.
  net.N("i")->m_locked = true;
  net.N("a")->m_locked = true;
  net.L("i>a")->m_locked = true;
  net.L("a>b")->m_locked = true;
  // i feeds o as well as a. If this link stayed unlocked, i would not be passive, and a would lose
  // the passive source it needs.
  net.L("i>o")->m_locked = true;
  n.AnalyseStructure(nullptr, false);

  EXPECT_TRUE(net.N("a")->m_teachExcluded);  // locked, locked outputs, passive source
  // Its input link a>b is locked and its source a is passive, but that does not help as long as b
  // itself is not locked.
  EXPECT_FALSE(net.N("b")->m_teachExcluded); // not locked
  EXPECT_FALSE(net.N("o")->m_teachExcluded);
  EXPECT_TRUE(net.N("i")->m_teachExcluded); // locked, every output link locked
  EXPECT_TRUE(net.N("a")->m_fullyLocked);
  EXPECT_FALSE(net.N("b")->m_fullyLocked);
  const auto &props = n.GetLayerProps();
  // The properties of hidden layer k are at index 4 + k, after the four fixed entries.
  EXPECT_TRUE(props[4 + 0].m_allPassive); // hidden 0 holds a
  EXPECT_TRUE(props[4 + 0].m_allLocked);
  EXPECT_FALSE(props[4 + 1].m_allPassive);
  // Holds because no neuron in the list contradicts it, so code using these flags must expect them
  // to be true for empty layers.
  EXPECT_TRUE(props[0].m_allPassive); // the empty isolated list
}

TEST(NetAnalysis, InputNeuronIsPassiveWhenItsOutputLinksAreLocked) {
  CSketchNet net({{"I:i", "H:h", "O:o"}, {"i>h", "h>o"}});
  net.N("i")->m_locked = true;
  net.L("i>h")->m_locked = true;
  net.Net().AnalyseStructure(nullptr, false);
  EXPECT_TRUE(net.N("i")->m_teachExcluded);
  net.L("i>h")->m_locked = false;
  // Writing m_locked directly does not refresh the derived flags. This call recomputes them
  // without a new structure analysis.
  net.Net().UpdateLayerActiveFlags();
  EXPECT_FALSE(net.N("i")->m_teachExcluded);
}

TEST(NetAnalysis, LoopBackSourcesHoldNeuronsWithFlaggedOutputs) {
  CSketchNet net({{"I:i", "H:h", "H:c", "O:o"}, {"i>h", "h>o", "o>c", "c>h"}});
  net.Net().AnalyseStructure(nullptr, false);
  CNeuronLayer &sources = net.Net().GetLoopBackSources();
  // The output neuron o is the one source, through o>c. The context neuron c is not listed, as its
  // link c>h runs forward.
  ASSERT_EQ(sources.GetCount(), 1u);
  EXPECT_EQ(sources.GetAt(0), net.N("o"));
}

TEST(NetAnalysis, ResetClearsIndicesAndRequestsRandomisation) {
  CSketchNet net({{"I:i", "H:h", "O:o"}, {"i>h", "h>o"}});
  CNeuronNet &n = net.Net();
  n.AnalyseStructure(nullptr, false);
  // This and the next two settings are the opposite of what the reset must leave behind, so that
  // the checks below cannot pass on values that were there before.
  n.SetRandomizeRequest(false);
  n.m_teacherStateValid = true;
  n.SetNetError(0.5);
  n.ResetStructure(true, true);
  EXPECT_FALSE(n.IsStructureValid());
  EXPECT_EQ(n.GetStructureFlags(), 0u);
  EXPECT_EQ(n.GetHiddenLayerCount(), 0u);
  EXPECT_TRUE(n.GetInputLayer().IsEmpty());
  EXPECT_EQ(net.N("h")->m_layerIndex, LI_NOT_ASSIGNED);
  EXPECT_TRUE(n.IsRandomizeRequested());
  EXPECT_FALSE(n.m_teacherStateValid);
  // -1 marks a net error that is not known; the 0.5 set above must not survive the reset.
  EXPECT_EQ(n.GetNetError(), -1.0);
  EXPECT_TRUE(n.GetLayerProps().empty());

  n.AnalyseStructure(nullptr, false);
  n.ResetStructure(false, false);
  // With both arguments false the layer index outlives the reset, and it is this stored index that
  // RestoreLayers() builds on.
  EXPECT_EQ(net.N("h")->m_layerIndex, 0);
}

//===----------------------------------------------------------------------===//
// Restoring stored layers
//===----------------------------------------------------------------------===//

TEST(NetAnalysis, RestoreLayersKeepsStoredIndicesAndEmptyLayers) {
  CSketchNet net({{"I:i", "H:h", "O:o"}, {"i>h", "h>o"}});
  net.N("h")->m_layerIndex = 2; // an analysis would give 0
  net.Net().RestoreLayers();
  CNeuronNet &n = net.Net();
  ASSERT_TRUE(n.IsStructureValid());
  // The count is the highest stored index plus one, 2 + 1 = 3, so layers 0 and 1 exist although no
  // neuron is in them.
  ASSERT_EQ(n.GetHiddenLayerCount(), 3u);
  EXPECT_TRUE(n.GetHiddenLayer(0).IsEmpty());
  EXPECT_TRUE(n.GetHiddenLayer(1).IsEmpty());
  EXPECT_TRUE(Holds(n.GetHiddenLayer(2), net.N("h")));
  EXPECT_FALSE(net.L("i>h")->m_isBackward);
  // Empty hidden layers get an entry too: 4 fixed + 3 hidden = 7.
  EXPECT_EQ(n.GetLayerProps().size(), 7u);
}

TEST(NetAnalysis, RestoredLinkWithinOneHiddenLayerIsALoopBack) {
  CSketchNet net({{"I:i", "H:a", "H:b", "O:o"}, {"i>a", "a>b", "b>o"}});
  net.N("a")->m_layerIndex = 0;
  // Same layer as a, where an analysis of this chain would give 1. A link counts as forward when
  // it leads to a later layer, so a>b from 0 to 0 becomes a loop-back.
  net.N("b")->m_layerIndex = 0;
  net.Net().RestoreLayers();
  ASSERT_TRUE(net.Net().IsStructureValid());
  EXPECT_TRUE(net.L("a>b")->m_isBackward);
  EXPECT_EQ(net.Net().GetLoopBackLinkCount(), 1);
}

TEST(NetAnalysis, RestoreLayersRefusesUnassignedOrInvalidIndices) {
  // Tries the marker for a missing index and a negative number that names no layer. The explicit
  // LayerIndex keeps both entries of the list the same type, as the range-for needs.
  for (LayerIndex bad : {LI_NOT_ASSIGNED, LayerIndex(-5)}) {
    CSketchNet net({{"I:i", "H:h", "O:o"}, {"i>h", "h>o"}});
    net.N("h")->m_layerIndex = bad;
    // A single unusable index makes the whole restore fail: the structure stays invalid even
    // though the input and output neurons are in order.
    net.Net().RestoreLayers();
    EXPECT_FALSE(net.Net().IsStructureValid()) << bad;
  }
}

} // namespace
