// The LSTM block wizard: the element helpers of the net wizards, the block
// it builds (counts, names, links, groups, ports, IDs, places), its failure
// end, and the block merged into the real document with undo and redo.

#include "app/structure/LstmBlockCommand.h"
#include "app/structure/LstmWizard.h"
#include "app/structure/Wizards.h"
#include "core/Constants.h"
#include "core/Grid.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronCompute.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "document/DocTestSupport.h"
#include "document/display/StatusTexts.h"
#include "platform/Archive.h"
#include "platform/File.h"

#include "support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <memory>
#include <set>

namespace {

/// A grid that leaves every position where it is.
CGrid NoGrid() {
  CGrid grid;
  // PlacesBeforeSnapping relies on this, as it compares exact coordinates that any real spacing
  // could move.
  grid.m_spacing = 0;
  return grid;
}

/// Builds the block of \p config on \p grid.
std::unique_ptr<CNeuronNet> Build(const CLstmConfig &config, const CGrid &grid = NoGrid()) {
  // The wizard is gone when the net is returned, so the net must not need it any more. A failed
  // build gives null, which is why the callers assert the result before using it.
  CLstmWizard wizard;
  wizard.m_config = config;
  return std::unique_ptr<CNeuronNet>(wizard.CreateNet(grid));
}

CLstmConfig Config(int32_t inputs, int32_t cells) {
  // Everything except the counts keeps its default; tests switch on peepholes, delay or decay
  // afterwards.
  CLstmConfig config;
  config.m_inputCount = inputs;
  config.m_cellCount = cells;
  return config;
}

/// The cell a neuron belongs to: 0-based from its group "U n"; -1 outside.
int CellOf(const CNeuron *neuron) {
  // Group "U 2" gives 2 - 1 = 1. Inputs belong to the block's group, whose name begins with
  // "LSTM", and so give -1.
  const CGroup *group = neuron->GetOwnerGroup();
  if (!group || group->m_name.rfind("U ", 0) != 0)
    return -1;
  return std::stoi(group->m_name.substr(2)) - 1;
}

/// The links from neurons named \p from to neurons named \p to ("IN"
/// matches every input), by cell of the target.
std::vector<CLink *> LinksBetween(const CNeuronNet &net, const std::string &from,
                                  const std::string &to) {
  std::vector<CLink *> links;
  for (CLink *link : net.GetLinks()) {
    const std::string &source = link->m_sourceNeuron->m_name;
    // rfind with start 0 is a prefix test, so "IN" finds "IN 1", "IN 2" and so on, while other
    // names must match in full.
    const bool sourceMatches = from == "IN" ? source.rfind("IN ", 0) == 0 : source == from;
    if (sourceMatches && link->m_targetNeuron->m_name == to)
      links.push_back(link);
  }
  // Links into the same cell have no fixed order among themselves, as std::sort is not stable.
  // Tests that use the result by index first make sure that there is one link per cell.
  std::sort(links.begin(), links.end(), [](const CLink *a, const CLink *b) {
    return CellOf(a->m_targetNeuron) < CellOf(b->m_targetNeuron);
  });
  return links;
}

// In these nets the locked links are the fixed ones and the unlocked links are the trainable ones.
size_t CountLinks(const CNeuronNet &net, bool locked) {
  return size_t(std::count_if(net.GetLinks().begin(), net.GetLinks().end(),
                              [locked](const CLink *link) { return link->m_locked == locked; }));
}

CGroup *GroupNamed(const CNeuronNet &net, const std::string &name) {
  for (CGroup *group : net.GetGroups())
    if (group->m_name == name)
      return group;
  // Null when no group has the name, so callers check before they use it.
  return nullptr;
}

/// Puts the link defaults back when the test ends.
class CLinkDefaultsGuard {
public:
  // A new CLink takes on the current defaults, so the object made here is a copy of them. The
  // guard must therefore be created before the test sets its own defaults.
  CLinkDefaultsGuard() : m_saved(std::make_unique<CLink>()) {}
  // Runs even when an assertion leaves the test early, so changed defaults do not reach other
  // tests.
  ~CLinkDefaultsGuard() { m_saved->SetAsDefault(); }

private:
  std::unique_ptr<CLink> m_saved;
};

//===----------------------------------------------------------------------===//
// InitNeuron and CreateLink
//===----------------------------------------------------------------------===//

struct SFireCase {
  int32_t actFunc;
  // Expected for both the low and the high fire threshold.
  double threshold;
};

class InitNeuronTest : public ::testing::TestWithParam<SFireCase> {};

// Gives the neuron values that differ from what InitNeuron must leave behind, so every check shows
// a reset and not a value that happened to fit. With both thresholds at the bottom of the
// function's range, each activation reaches them: -1 for TAN_H, 0 for LOGISTIC. The unknown
// function 200 gets 0.
TEST_P(InitNeuronTest, FiresOnEveryStepFromTheBottomOfItsRange) {
  CNetWizard wizard;
  wizard.m_row = 2;
  wizard.m_column = 3;
  CNeuron neuron;
  neuron.m_neuronType = NT_OUTPUT;
  neuron.m_locked = true;
  neuron.m_actSustain = 0.5;
  neuron.m_inputFunc = IF_MUL;
  neuron.m_displayAct = true;
  neuron.m_allowTeacherOutputConnect = true;
  neuron.SetValue(0.7);
  wizard.InitNeuron(neuron, GetParam().actFunc);
  EXPECT_EQ(neuron.m_fireThresLow, GetParam().threshold);
  EXPECT_EQ(neuron.m_fireThresHi, GetParam().threshold);
  EXPECT_EQ(neuron.m_neuronType, NT_HIDDEN);
  EXPECT_EQ(neuron.GetThreshold(), 0.0);
  EXPECT_FALSE(neuron.m_locked);
  EXPECT_EQ(neuron.m_actSustain, 0.0);
  EXPECT_EQ(neuron.m_inputFunc, IF_SUM);
  EXPECT_FALSE(neuron.m_displayAct);
  EXPECT_TRUE(neuron.m_displayName);
  EXPECT_FALSE(neuron.m_allowTeacherOutputConnect);
  EXPECT_EQ(neuron.m_outputFireLevel, OFL_ACT);
  EXPECT_EQ(neuron.m_act, 0.0);
  // Column 3 gives x = 3 * 30 + 500 = 590 and row 2 gives y = 2 * 30 + 500 = 560. Column is x and
  // row is y.
  EXPECT_EQ(neuron.GetPosition(), CPoint(3 * 30 + 500, 2 * 30 + 500));
}

INSTANTIATE_TEST_SUITE_P(Functions, InitNeuronTest,
                         ::testing::Values(SFireCase{AF_GELU, -double(FLT_MAX)},
                                           SFireCase{AF_TAN_H, -1.0},
                                           SFireCase{AF_SOFTMAX, 0.0},
                                           SFireCase{AF_LOGISTIC, 0.0},
                                           SFireCase{AF_SOFTSIGN, -1.0},
                                           SFireCase{200, 0.0}));

TEST(CreateLinkTest, LengthAboveOneReplacesTheDefaultAndARefusedLinkLeavesNothing) {
  CLinkDefaultsGuard guard;
  CLink defaults;
  // A default length that differs from both 1 and 3, so that the source of each link's length can
  // be seen.
  defaults.SetLength(4);
  defaults.SetAsDefault();
  CNetWizard wizard;
  CNeuron a, b, c;
  std::vector<CLink *> links;
  ASSERT_TRUE(wizard.CreateLink(a, b, links, 1));
  EXPECT_EQ(links.back()->GetLength(), 4) << "length 1 keeps the default length";
  // With 3 the argument wins over the default 4, and the delay line starts with zeros in all its
  // slots.
  ASSERT_TRUE(wizard.CreateLink(a, c, links, 3));
  EXPECT_EQ(links.back()->GetLength(), 3);
  for (double slot : links.back()->GetDelayLine())
    EXPECT_EQ(slot, 0.0);

  // A second link between the same two neurons is refused. The list and both neurons must look as
  // they did before the call.
  EXPECT_FALSE(wizard.CreateLink(a, b, links, 1)) << "a link a -> b exists";
  EXPECT_EQ(links.size(), 2u);
  EXPECT_EQ(a.m_outputLinks.size(), 2u);
  EXPECT_EQ(b.m_inputLinks.size(), 1u);
  // c already has the link from a; the change of type matters only for the next call.
  c.m_neuronType = NT_INPUT;
  CNeuron d;
  EXPECT_FALSE(wizard.CreateLink(d, c, links, 1)) << "an input neuron takes no input link";
  EXPECT_TRUE(d.m_outputLinks.empty());
  // The neurons are local objects while the links were allocated by CreateLink. Each link is taken
  // out of both ends before it is deleted, so no neuron is left with a pointer to it when it is
  // destroyed.
  for (CLink *link : links) {
    link->m_sourceNeuron->RemoveOutputLink(link);
    link->m_targetNeuron->RemoveInputLink(link);
    delete link;
  }
}

//===----------------------------------------------------------------------===//
// The block
//===----------------------------------------------------------------------===//

TEST(LstmBlockTest, OneInputOneCell) {
  // The smallest block: 1 input and 11 neurons for the cell make 12. The 8 trainable links come
  // from 2 sources into 4 gates, and 11 fixed links wire the inside of the cell.
  std::unique_ptr<CNeuronNet> net = Build(Config(1, 1));
  ASSERT_TRUE(net);
  EXPECT_EQ(net->GetNeurons().size(), 12u);
  EXPECT_EQ(CountLinks(*net, false), 8u) << "IN 1 and H_CTX each to F, I, J, O";
  EXPECT_EQ(CountLinks(*net, true), 11u);
  for (const CLink *link : net->GetLinks()) {
    EXPECT_EQ(link->GetLength(), 1);
    // Fixed links carry weight 1 and pass values on unchanged; this holds here because decay is
    // off. Trainable links are left out, as no particular weight is expected of them.
    if (link->m_locked) {
      EXPECT_EQ(link->GetEffectiveWeight(), 1.0);
      EXPECT_TRUE(link->m_displayWeight);
    }
  }
  ASSERT_EQ(net->GetGroups().size(), 2u);
  CGroup *cell = GroupNamed(*net, "U 1");
  CGroup *block = GroupNamed(*net, "LSTM 1:1");
  ASSERT_TRUE(cell && block);
  // The block's group comes last in the net, after the group of its cell.
  EXPECT_EQ(net->GetGroups().back(), block);

  // Kinds, in build order, and what each is made of.
  const std::vector<std::string> names = {"IN 1", "F",   "I",     "J",       "O", "CT",
                                          "IxJ",  "C",   "C_CTX", "FxC_CTX", "H", "H_CTX"};
  std::map<std::string, CNeuron *> byName;
  // Position in the net, name and ID go together: the neuron at index i has the ID i + 1, so the
  // IDs 1 to 12 follow the build order.
  for (size_t i = 0; i < names.size(); ++i) {
    CNeuron *neuron = net->GetNeurons()[i];
    EXPECT_EQ(neuron->m_name, names[i]);
    EXPECT_EQ(neuron->m_id, int32_t(i + 1));
    byName[neuron->m_name] = neuron;
  }
  const std::map<std::string, uint8_t> functions = {
      {"IN 1", AF_IDENTICAL}, {"F", AF_LOGISTIC}, {"I", AF_LOGISTIC}, {"J", AF_TAN_H},
      {"O", AF_LOGISTIC},     {"CT", AF_TAN_H},   {"H", AF_IDENTICAL}};
  for (const auto &[name, function] : functions)
    EXPECT_EQ(byName[name]->m_actFunc, function) << name;
  for (const char *name : {"IxJ", "FxC_CTX", "H"})
    EXPECT_EQ(byName[name]->m_inputFunc, IF_MUL) << name;
  // Only the four gates stay unlocked, and they are the targets of the trainable links; the other
  // eight neurons are locked.
  for (const char *name : {"F", "I", "J", "O"})
    EXPECT_FALSE(byName[name]->m_locked) << name;
  for (const char *name : {"IN 1", "CT", "IxJ", "C", "C_CTX", "FxC_CTX", "H", "H_CTX"})
    EXPECT_TRUE(byName[name]->m_locked) << name;
  // Only the two context neurons are marked as preferred candidates; all others must have the flag
  // off.
  for (const auto &[name, neuron] : byName)
    EXPECT_EQ(neuron->m_PreferredContextCandidate, name == "C_CTX" || name == "H_CTX") << name;

  // Groups: the cell holds the eleven cell neurons, the block the input and
  // the cell; the block's ID is the highest.
  EXPECT_EQ(cell->GetMemberCount(), 11u);
  // The members are the input and the cell's group, not the neurons inside the cell: the groups
  // are nested, and each element names its direct owner only.
  EXPECT_EQ(block->m_members, (CGraphObjList{byName["IN 1"], cell}));
  EXPECT_EQ(byName["IN 1"]->GetOwnerGroupID(), block->m_id);
  EXPECT_EQ(cell->GetOwnerGroupID(), block->m_id);
  // The neurons use 1 to 12, so 13 is the next ID. The block ends up with 15, and 14 remains
  // unused by the elements checked here.
  EXPECT_EQ(cell->m_id, 13);
  EXPECT_EQ(block->m_id, 15) << "one ID when made, the final one after its ports";
  EXPECT_EQ(net->GetHighestID(), 15);
  EXPECT_TRUE(cell->IsCollapsed());
  EXPECT_TRUE(block->IsCollapsed());
  // Only the outermost group can be seen. The cell and its neurons are hidden, because the block
  // around them is collapsed.
  EXPECT_TRUE(block->IsVisible());
  EXPECT_FALSE(cell->IsVisible());
  EXPECT_FALSE(byName["F"]->IsVisible());

  // Ports: H and H_CTX on the cell; IN 1 and the cell's H on the block.
  ASSERT_EQ(cell->GetProxyPorts().size(), 2u);
  EXPECT_EQ(cell->GetProxyPorts()[0]->m_name, "H");
  EXPECT_EQ(cell->GetProxyPorts()[0]->GetBoundNeuron(), byName["H"]);
  EXPECT_EQ(cell->GetProxyPorts()[1]->GetBoundNeuron(), byName["H_CTX"]);
  EXPECT_TRUE(cell->GetProxyPorts()[0]->m_isOutput);
  ASSERT_EQ(block->GetProxyPorts().size(), 2u);
  EXPECT_EQ(block->GetProxyPorts()[0]->m_name, "H") << "sorted by name";
  // The block's port leads to the cell's port, and that one to the neuron H. FindFinalNeuron()
  // follows the chain to its end.
  EXPECT_EQ(block->GetProxyPorts()[0]->GetBoundPort(), cell->GetProxyPorts()[0]);
  EXPECT_EQ(block->GetProxyPorts()[0]->FindFinalNeuron(), byName["H"]);
  EXPECT_EQ(block->GetProxyPorts()[1]->m_name, "IN 1");
  EXPECT_FALSE(block->GetProxyPorts()[1]->m_isOutput);
  // The neuron must point back to its port as well, so the connection can be followed in both
  // directions.
  EXPECT_EQ(byName["IN 1"]->m_inputProxyPort, block->GetProxyPorts()[1]);
}

TEST(LstmBlockTest, PlacesBeforeSnapping) {
  std::unique_ptr<CNeuronNet> net = Build(Config(3, 2));
  ASSERT_TRUE(net);
  // The cell is part of the key because names such as "F" occur once in each cell; inputs have -1
  // there.
  std::map<std::pair<std::string, int>, CPoint> at;
  for (const CNeuron *neuron : net->GetNeurons())
    at[{neuron->m_name, CellOf(neuron)}] = neuron->GetPosition();
  // The extra parentheses are needed, since the macro would otherwise split its arguments at the
  // comma inside the braces. The point is column 0 and row 4: y = 4 * 30 + 500 = 620. The second
  // cell stands 30 / 3 = 10 further right.
  EXPECT_EQ((at[{"F", 0}]), CPoint(500, 620));
  EXPECT_EQ((at[{"F", 1}]), CPoint(510, 620)) << "cells a third of a column apart";
  EXPECT_EQ((at[{"H_CTX", 1}]), CPoint(560, 590));
  // Inputs stand in row 0 from column 3 on: 3 * 30 + 500 = 590 for the first and 5 * 30 + 500 =
  // 650 for the third.
  EXPECT_EQ((at[{"IN 1", -1}]), CPoint(590, 500));
  EXPECT_EQ((at[{"IN 3", -1}]), CPoint(650, 500));
  EXPECT_EQ(GroupNamed(*net, "U 2")->GetPosition(), CPoint(620, 620));
  EXPECT_EQ(GroupNamed(*net, "LSTM 3:2")->GetPosition(), CPoint(560, 620))
      << "column ceil(3 / 2) = 2";
}

TEST(LstmBlockTest, NeuronsAndGroupsStandOnTheGrid) {
  CGrid grid;
  // The unsnapped places are steps of 30 or 10, many of which are no multiples of 25; y = 620, for
  // example, has to move. Without snapping the checks below would fail.
  grid.m_spacing = 25;
  std::unique_ptr<CNeuronNet> net = Build(Config(2, 3), grid);
  ASSERT_TRUE(net);
  for (const CNeuron *neuron : net->GetNeurons()) {
    EXPECT_EQ(neuron->GetPosition().x % 25, 0) << neuron->m_name;
    EXPECT_EQ(neuron->GetPosition().y % 25, 0) << neuron->m_name;
  }
  // Snapping a point that is already on the grid changes nothing, so equality means that the group
  // stands on it.
  for (const CGroup *group : net->GetGroups())
    EXPECT_EQ(group->GetPosition(), grid.SnapPoint(group->GetPosition())) << group->m_name;
}

struct SLinkCountCase {
  const char *name;
  int32_t inputs, cells;
  bool peepholes;
  // Trainable links from inputs, trainable links from H_CTX, all trainable links and all fixed
  // links. The third exceeds the sum of the first two only when peepholes are on.
  size_t fromInputs, fromHCtx, trainable, fixed;
};

class LstmLinkCountTest : public ::testing::TestWithParam<SLinkCountCase> {};

// Counts the trainable links by the name of their source and compares the totals as well, so links
// from an unexpected source would show up in the total.
TEST_P(LstmLinkCountTest, TrainableAndFixedLinks) {
  const SLinkCountCase &c = GetParam();
  CLstmConfig config = Config(c.inputs, c.cells);
  config.m_peepholeF = config.m_peepholeI = config.m_peepholeO = c.peepholes;
  std::unique_ptr<CNeuronNet> net = Build(config);
  ASSERT_TRUE(net);
  size_t fromInputs = 0, fromHCtx = 0;
  for (const CLink *link : net->GetLinks()) {
    if (link->m_locked)
      continue;
    // The comparison gives 0 or 1, which is added to the counter.
    fromInputs += link->m_sourceNeuron->m_name.rfind("IN ", 0) == 0;
    fromHCtx += link->m_sourceNeuron->m_name == "H_CTX";
  }
  EXPECT_EQ(fromInputs, c.fromInputs);
  EXPECT_EQ(fromHCtx, c.fromHCtx);
  EXPECT_EQ(CountLinks(*net, false), c.trainable);
  EXPECT_EQ(CountLinks(*net, true), c.fixed);
  // 11 neurons per cell plus the inputs, and one group per cell plus the block: 3 inputs and 2
  // cells give 25 neurons and 3 groups.
  EXPECT_EQ(net->GetNeurons().size(), size_t(c.inputs + 11 * c.cells));
  EXPECT_EQ(net->GetGroups().size(), size_t(c.cells + 1));
}

// For 3 inputs and 2 cells: 3 * 4 * 2 = 24 links from inputs, 2 * 4 * 2 = 16 from H_CTX, together
// 40, and 11 * 2 = 22 fixed. Peepholes add 2 * 2 = 4 for each of three gates, so 1 input and 2
// cells go from 24 to 36.
INSTANTIATE_TEST_SUITE_P(
    Blocks, LstmLinkCountTest,
    ::testing::Values(SLinkCountCase{"A1B1", 1, 1, false, 4, 4, 8, 11},
                      SLinkCountCase{"A3B2", 3, 2, false, 24, 16, 40, 22},
                      SLinkCountCase{"A1B2", 1, 2, false, 8, 16, 24, 22},
                      SLinkCountCase{"A1B2Peepholes", 1, 2, true, 8, 16, 36, 22}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(LstmBlockTest, PeepholesLinkEveryContextAndStateToTheirGates) {
  CLstmConfig config = Config(1, 2);
  config.m_peepholeF = config.m_peepholeI = config.m_peepholeO = true;
  std::unique_ptr<CNeuronNet> net = Build(config);
  ASSERT_TRUE(net);
  // Two cells give 2 * 2 = 4 links, so each C_CTX reaches F in both cells and not just in its own.
  // The O gate is fed from C, the other two from C_CTX.
  EXPECT_EQ(LinksBetween(*net, "C_CTX", "F").size(), 4u);
  EXPECT_EQ(LinksBetween(*net, "C_CTX", "I").size(), 4u);
  EXPECT_EQ(LinksBetween(*net, "C", "O").size(), 4u);
}

// Cell k, counted from 0, gets a link of length k + 1 into each of its context neurons, so three
// cells give 1, 2 and 3. Other links of the cell keep length 1, as C to CT shows.
TEST(LstmBlockTest, IncrementalDelayLengthensTheContextLinksPerCell) {
  CLstmConfig config = Config(1, 3);
  config.m_incrementalDelay = true;
  std::unique_ptr<CNeuronNet> net = Build(config);
  ASSERT_TRUE(net);
  for (const char *pair : {"C>C_CTX", "H>H_CTX"}) {
    const std::string text = pair;
    // Splits "C>C_CTX" into the names of source and target.
    const size_t split = text.find('>');
    const std::vector<CLink *> links =
        LinksBetween(*net, text.substr(0, split), text.substr(split + 1));
    // Has to hold before the links are used by index; with one link per cell, the sorted position
    // is the cell.
    ASSERT_EQ(links.size(), 3u) << pair;
    for (int cell = 0; cell < 3; ++cell)
      EXPECT_EQ(links[size_t(cell)]->GetLength(), cell + 1) << pair << " cell " << cell;
  }
  for (const CLink *link : LinksBetween(*net, "C", "CT"))
    EXPECT_EQ(link->GetLength(), 1);
}

struct SDecayCase {
  int32_t cells;
  bool decay;
  // Expected sustain per cell; its size is also the number of links expected.
  std::vector<double> sustain;
};

class LstmDecayTest : public ::testing::TestWithParam<SDecayCase> {};

// The sustain falls evenly from the first cell to the last: with three cells the step is (0.99 -
// 0.1) / 2 = 0.445, so the middle one gets 0.545. A single cell gets Max, and without decay all
// get 0.
TEST_P(LstmDecayTest, ContextNeuronsDecayFromMaxToMin) {
  const SDecayCase &c = GetParam();
  CLstmConfig config = Config(1, c.cells);
  config.m_incrementalDecay = c.decay;
  config.m_maxSustain = 0.99;
  config.m_minSustain = 0.1;
  std::unique_ptr<CNeuronNet> net = Build(config);
  ASSERT_TRUE(net);
  for (const char *pair : {"C>C_CTX", "H>H_CTX"}) {
    const std::string text = pair;
    const size_t split = text.find('>');
    const std::vector<CLink *> links =
        LinksBetween(*net, text.substr(0, split), text.substr(split + 1));
    ASSERT_EQ(links.size(), c.sustain.size()) << pair;
    for (size_t cell = 0; cell < links.size(); ++cell) {
      // The link into a decaying neuron weighs 1 - s, for example 0.455 for 0.545. With a sustain
      // of 0 the weight stays 1.
      const double s = c.sustain[cell];
      EXPECT_NEAR(links[cell]->m_targetNeuron->m_actSustain, s, 1e-12) << pair << cell;
      EXPECT_NEAR(links[cell]->GetEffectiveWeight(), s > 0.0 ? 1.0 - s : 1.0, 1e-12)
          << pair << cell;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, LstmDecayTest,
                         ::testing::Values(SDecayCase{3, true, {0.99, 0.545, 0.1}},
                                           SDecayCase{1, true, {0.99}},
                                           SDecayCase{3, false, {0.0, 0.0, 0.0}}));

//===----------------------------------------------------------------------===//
// Unusable configurations and the failure end
//===----------------------------------------------------------------------===//

TEST(LstmFailureTest, StoredCountsOutsideTheRangeBuildNothing) {
  // For each count a value below and a value above 1..100000 is tried, with -3 as an extra
  // negative one.
  for (auto [inputs, cells] : {std::pair{1, 0}, std::pair{1, 200000}, std::pair{0, 1},
                               std::pair{-3, 1}, std::pair{100001, 1}}) {
    CLstmWizard stored;
    stored.m_config = Config(inputs, cells);
    CLstmWizard wizard;
    // The configuration arrives through a stored record, a way that does not pass the checks of
    // the dialog. CreateNet has to test the counts itself.
    LoadRecord(StoreRecord(stored), wizard);
    EXPECT_EQ(wizard.CreateNet(NoGrid()), nullptr) << inputs << " " << cells;
    EXPECT_TRUE(wizard.m_inputs.empty());
    EXPECT_TRUE(wizard.m_fixedLinks.empty());
    // Still the starting value, so the build stopped before it gave out an ID.
    EXPECT_EQ(wizard.m_nextID, 1);
  }
  std::unique_ptr<CNeuronNet> largest = Build(Config(1, 1));
  EXPECT_TRUE(largest);
}

TEST(LstmFailureTest, UnknownGateFunctionBuildsTheDefaultAndKeepsTheStoredByte) {
  CLstmWizard stored;
  // The order is F, I, J, O, CT. Three of the entries name no known function, while 1 and 13 do
  // and must be used as they are.
  stored.m_config.m_gateActFuncs = {200, 1, 200, 13, 255};
  CLstmWizard wizard;
  // Kept to compare with the record written after the build.
  const std::vector<uint8_t> bytes = StoreRecord(stored);
  LoadRecord(bytes, wizard);
  std::unique_ptr<CNeuronNet> net(wizard.CreateNet(NoGrid()));
  ASSERT_TRUE(net);
  std::map<std::string, uint8_t> functions;
  for (const CNeuron *neuron : net->GetNeurons())
    functions[neuron->m_name] = neuron->m_actFunc;
  EXPECT_EQ(functions["F"], AF_LOGISTIC) << "200: F's default";
  EXPECT_EQ(functions["I"], AF_IDENTICAL);
  EXPECT_EQ(functions["J"], AF_TAN_H) << "200: J's default";
  EXPECT_EQ(functions["O"], AF_GELU);
  EXPECT_EQ(functions["CT"], AF_TAN_H) << "255: CT's default";
  // The default is used for the build only and is not written into the configuration, so storing
  // the wizard again gives the same bytes.
  EXPECT_EQ(wizard.m_config.m_gateActFuncs[0], 200);
  EXPECT_EQ(StoreRecord(wizard), bytes) << "the stored bytes stay";
}

/// A wizard that refuses the link numbered \p refuse (0-based, counting
/// every link the build asks for).
class CRefusingWizard : public CLstmWizard {
public:
  explicit CRefusingWizard(int refuse) : m_refuse(refuse) {}
  bool CreateLink(CNeuron &source, CNeuron &target, std::vector<CLink *> &links,
                  int32_t length) override {
    // Counts refused requests too, so after a refusal m_asked is refuse + 1. With -1 the
    // comparison never matches and all links are built.
    if (m_asked++ == m_refuse)
      return false;
    return CLstmWizard::CreateLink(source, target, links, length);
  }
  int m_asked = 0;

private:
  int m_refuse;
};

// Checks that a refusal at any stage gives null and leaves the wizard's containers empty.
TEST(LstmFailureTest, ARefusedLinkDeletesEveryElementOnce) {
  // A = 2, B = 2: 16 + 16 trainable, then 22 fixed links. Refuse the first,
  // one among the trainable ones, the first and the last fixed one.
  for (int refuse : {0, 17, 32, 53}) {
    // There are (2 inputs + 2 H_CTX) * 4 gates * 2 cells = 32 trainable links with the numbers 0
    // to 31. The fixed ones therefore run from 32 to 53.
    CRefusingWizard wizard(refuse);
    wizard.m_config = Config(2, 2);
    EXPECT_EQ(wizard.CreateNet(NoGrid()), nullptr) << refuse;
    // The build stops at the first refusal and asks for no further link.
    EXPECT_EQ(wizard.m_asked, refuse + 1);
    EXPECT_TRUE(wizard.m_inputs.empty());
    EXPECT_TRUE(wizard.m_trainableLinks.empty());
    EXPECT_TRUE(wizard.m_fixedLinks.empty());
    EXPECT_TRUE(wizard.m_gates[LG_F].empty());
    EXPECT_TRUE(wizard.m_cellNeurons[LC_H].empty());
    EXPECT_EQ(wizard.m_blockGroup, nullptr);
    // A wizard of the same configuration builds it.
    CRefusingWizard again(-1);
    again.m_config = wizard.m_config;
    std::unique_ptr<CNeuronNet> net(again.CreateNet(NoGrid()));
    ASSERT_TRUE(net);
    // 32 + 22 = 54 requests, the last of which has the number 53 used above.
    EXPECT_EQ(again.m_asked, 54);
  }
}

TEST(LstmFailureTest, ResetDeletesWhatAnUnfinishedBuildHolds) {
  // Elements in the containers, as a build leaves them before its net: the
  // deleting reset frees each once (AddressSanitizer watches).
  CLstmWizard wizard;
  // Allocated with new and not deleted in the test, because Reset(true) takes care of that.
  auto *a = new CNeuron;
  auto *b = new CNeuron;
  wizard.m_inputs = {a};
  wizard.m_gates[LG_F] = {b};
  ASSERT_TRUE(wizard.CreateLink(*a, *b, wizard.m_trainableLinks, 1));
  wizard.m_cellGroups.push_back(new CGroup);
  // The neuron can now be reached from m_inputs and from the group's members, as in a real build.
  // The reset must nevertheless delete it only once.
  a->SetOwnerGroup(wizard.m_cellGroups[0]);
  wizard.m_cellGroups[0]->m_members.push_back(a);
  wizard.Reset(true);
  EXPECT_TRUE(wizard.m_inputs.empty());
  EXPECT_TRUE(wizard.m_cellGroups.empty());
}

//===----------------------------------------------------------------------===//
// The block in the document
//===----------------------------------------------------------------------===//

class LstmDocumentTest : public doctest::DocumentTest {
protected:
  /// A list of its own with one default LSTM wizard.
  CWizards m_wizards;
  doctest::CTestView m_view;
};

/// The IDs of the net's elements by kind and name.
std::multiset<std::pair<std::string, int32_t>> Ids(const CNeuronNet &net) {
  // A multiset compares without regard to order and keeps equal entries, so two nets match only if
  // all names and IDs agree.
  std::multiset<std::pair<std::string, int32_t>> ids;
  for (const CNeuron *neuron : net.GetNeurons())
    ids.insert({neuron->m_name, neuron->m_id});
  for (const CGroup *group : net.GetGroups())
    ids.insert({group->m_name, group->m_id});
  return ids;
}

TEST_F(LstmDocumentTest, UndoRemovesTheBlockAndRedoBringsItBackWithItsIds) {
  // An element that was there before the block. It must survive undo and keeps the new IDs from
  // starting at 1.
  AddNeuron("old", CPoint(1000, 1000));
  ASSERT_TRUE(AddLstmGroup(Doc(), Config(1, 1), m_wizards));
  // 1 + 12 neurons, and 8 trainable plus 11 fixed links.
  EXPECT_EQ(Net().GetNeurons().size(), 13u);
  EXPECT_EQ(Net().GetLinks().size(), 19u);
  EXPECT_EQ(Net().GetGroups().size(), 2u);
  // Adding the block leaves two entries, the snapping first and the block second. That is why undo
  // and redo are called twice below.
  EXPECT_EQ(GetCmdManager().GetUndoNames(),
            (std::vector<std::string>{kUndoSnapToGrid, kUndoAddLstmGroup}));
  ASSERT_EQ(Doc().m_selectedGroups.size(), 1u);
  EXPECT_EQ(Doc().m_selectedGroups[0]->m_name, "LSTM 1:1");
  // Taken before undo and compared after redo, which must restore the same IDs and not give out
  // new ones.
  const auto ids = Ids(Net());
  for (const auto &[name, id] : ids)
    EXPECT_TRUE(name == "old" || id > 1) << name << ": fresh IDs above the net's";

  Doc().OnUndo();
  Doc().OnUndo();
  // Only "old" is left.
  EXPECT_EQ(Net().GetNeurons().size(), 1u);
  EXPECT_TRUE(Net().GetLinks().empty());
  EXPECT_TRUE(Net().GetGroups().empty());
  Doc().OnRedo();
  Doc().OnRedo();
  EXPECT_EQ(Ids(Net()), ids);
  EXPECT_EQ(Net().GetLinks().size(), 19u);
}

TEST_F(LstmDocumentTest, TheWizardKeepsAConfirmedConfigurationOnly) {
  CLstmConfig config = Config(2, 3);
  config.m_peepholeO = true;
  ASSERT_TRUE(AddLstmGroup(Doc(), config, m_wizards));
  // The wizard in the list has taken over the configuration it was called with.
  EXPECT_TRUE(FirstLstmWizard(m_wizards)->m_config == config);
  const size_t neurons = Net().GetNeurons().size();
  // 2 inputs and 3 cells: 2 + 11 * 3 = 35.
  EXPECT_EQ(neurons, 35u);
  // Counts of 0 leave the wizard's configuration: it builds that again.
  ASSERT_TRUE(AddLstmGroup(Doc(), Config(0, 5), m_wizards));
  EXPECT_TRUE(FirstLstmWizard(m_wizards)->m_config == config);
  // The second call built the kept configuration and not the one passed in, so another 35 neurons
  // were added.
  EXPECT_EQ(Net().GetNeurons().size(), 2 * neurons);
}

TEST_F(LstmDocumentTest, NothingIsAddedWithoutAWizardOrABlock) {
  CWizards none;
  none.m_wizards.clear();
  EXPECT_FALSE(AddLstmGroup(Doc(), Config(1, 1), none));
  // Refuses the sixth link, so the build fails after part of the block exists. Neither a neuron
  // nor an undo entry may be left in the document.
  CRefusingWizard *refusing = new CRefusingWizard(5);
  none.m_wizards.emplace_back(refusing);
  EXPECT_FALSE(AddLstmGroup(Doc(), Config(1, 1), none));
  EXPECT_TRUE(Net().GetNeurons().empty());
  EXPECT_FALSE(Doc().OnUpdateUndo());
}

/// A 2-input, 1-cell block with fixed weights and constant inputs settles
/// where C = I J + F C_CTX with C_CTX = C, and H = CT O with H_CTX = H.
TEST_F(LstmDocumentTest, ACellSettlesToItsFixedPoint) {
  ASSERT_TRUE(AddLstmGroup(Doc(), Config(2, 1), m_wizards));
  // Names are unique only because the block has a single cell; with more cells the map would keep
  // one neuron per name.
  std::map<std::string, CNeuron *> n;
  for (CNeuron *neuron : Net().GetNeurons())
    n[neuron->m_name] = neuron;
  // Weights from IN 1, IN 2 and H_CTX into each gate.
  const std::map<std::string, std::array<double, 3>> weights = {
      {"F", {0.2, -0.4, 0.1}}, {"I", {0.6, 0.3, -0.2}},
      {"J", {0.8, -0.5, 0.3}}, {"O", {-0.3, 0.7, 0.4}}};
  for (CLink *link : Net().GetLinks()) {
    auto gate = weights.find(link->m_targetNeuron->m_name);
    // Skips the links inside the cell and leaves their weight at 1; only the links into the four
    // gates get values.
    if (gate == weights.end() || link->m_locked)
      continue;
    const std::string &source = link->m_sourceNeuron->m_name;
    // The gates have three sources here, so whatever is not an input is H_CTX and takes the third
    // weight.
    link->SetValue(gate->second[source == "IN 1" ? 0 : source == "IN 2" ? 1 : 2]);
  }
  // With h = 0 these inputs give F the sum 0.2 * 0.5 + 0.4 * 0.25 = 0.2 and J the sum 0.8 * 0.5 +
  // 0.5 * 0.25 = 0.525.
  const double x1 = 0.5, x2 = -0.25;

  // The fixed point, computed apart from the net.
  const auto gateOf = [&](const std::string &name, double h) {
    const std::array<double, 3> &w = weights.at(name);
    const CNeuron &gate = *n.at(name);
    // Uses the function and parameters of the neuron itself, so both ways of computing differ only
    // in how they reach the resting state.
    return ApplyActivationFunction(gate.m_actFunc, w[0] * x1 + w[1] * x2 + w[2] * h, 0.0,
                                   gate.GetActivationParams());
  };
  double h = 0.0;
  for (int i = 0; i < 2000; ++i) {
    const double f = gateOf("F", h), in = gateOf("I", h), j = gateOf("J", h), o = gateOf("O", h);
    // At rest c = in * j + f * c, which solved for c gives this quotient. F is a LOGISTIC gate by
    // default, so f stays below 1 and the divisor is positive.
    const double c = in * j / (1.0 - f);
    h = ApplyActivationFunction(n["CT"]->m_actFunc, c, 0.0, n["CT"]->GetActivationParams()) * o;
  }

  // The structure is analysed after all weights are set and before the first step; the assertion
  // stops the test if the net is not valid.
  Net().AnalyseStructure(nullptr, false);
  ASSERT_TRUE(Net().IsStructureValid());
  for (int step = 0; step < 600; ++step) {
    // The inputs are set anew before each step, so the net sees the same constants throughout.
    n["IN 1"]->SetActivation(x1, true);
    n["IN 2"]->SetActivation(x2, true);
    ASSERT_TRUE(Net().ThinkStep(nullptr, false));
  }
  EXPECT_NEAR(n["H"]->m_act, h, 1e-9);
  // The following checks test each equation on the net's own values, so a failure shows which part
  // of the cell is at fault.
  EXPECT_NEAR(n["C"]->m_act, n["I"]->m_act * n["J"]->m_act + n["F"]->m_act * n["C_CTX"]->m_act,
              1e-9);
  EXPECT_NEAR(n["C_CTX"]->m_act, n["C"]->m_act, 1e-9);
  EXPECT_NEAR(n["H"]->m_act, n["CT"]->m_act * n["O"]->m_act, 1e-9);
  EXPECT_NEAR(n["H_CTX"]->m_act, n["H"]->m_act, 1e-9);
  // A net that stayed at zero would satisfy most of the equations above; this makes sure that the
  // expected value is a real one.
  EXPECT_NE(h, 0.0);
}

} // namespace
