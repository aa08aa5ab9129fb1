//===- CmdAddAndConnectTest.cpp - The connect patterns and their refusals ---===//

#include "tests/document/CmdScenarios.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <utility>

namespace {

/// The (source, target) pairs of \p links.
std::set<std::pair<CNeuron *, CNeuron *>> Pairs(const std::vector<CLink *> &links) {
  // A set drops order and duplicates, so two links between the same pair would look like one.
  // Tests that care about the number of links check the size of the list as well.
  std::set<std::pair<CNeuron *, CNeuron *>> pairs;
  for (CLink *link : links)
    pairs.insert({link->m_sourceNeuron, link->m_targetNeuron});
  return pairs;
}

/// Every link of \p links is filed in the net and attached at both ends.
void ExpectWired(CNeuronNet &net, const std::vector<CLink *> &links) {
  for (CLink *link : links) {
    // A failed ASSERT leaves this helper before the null end is dereferenced below, but it does
    // not end the calling test, which goes on with its next check.
    ASSERT_NE(link->m_sourceNeuron, nullptr);
    ASSERT_NE(link->m_targetNeuron, nullptr);
    // The link is looked up by address in three places: the net's list, the source's outputs and
    // the target's inputs. A link missing from one of them is only half attached.
    EXPECT_NE(std::find(net.GetLinks().begin(), net.GetLinks().end(), link), net.GetLinks().end());
    const auto &out = link->m_sourceNeuron->m_outputLinks;
    const auto &in = link->m_targetNeuron->m_inputLinks;
    EXPECT_NE(std::find(out.begin(), out.end(), link), out.end());
    EXPECT_NE(std::find(in.begin(), in.end(), link), in.end());
  }
}

// Nothing is executed here; these are the values a fresh command has before a caller sets a mode.
// The mode is kNoConnect, so a connect pattern has to be chosen explicitly.
TEST(CmdAddAndConnect, DefaultsAndName) {
  CNeuronNet net;
  CRecordingContext context(net);
  CCmdAddAndConnect command(context);
  EXPECT_EQ(command.GetName(), "CONNECT");
  EXPECT_EQ(command.GetConnectMode(), CCmdAddAndConnect::kNoConnect);
  EXPECT_EQ(command.GetRandomLinkLimit(), 1);
  EXPECT_EQ(command.GetConnectSpec().sGrpDimX, 1u);
  EXPECT_FALSE(command.GetConnectSpec().convolutionalWeights);
}

TEST(CmdAddAndConnect, FullConnectSkipsExistingLinks) {
  SScenario s;
  s.sources = s.Row(3, 1000);
  s.targets = s.Row(2, 2000);
  // Three sources and two targets give six pairs. This one is taken before the command runs, so
  // five links are created and the net ends with six. Its weight, 0.9, differs from the template's
  // 0.25, which shows later that it was neither replaced nor changed.
  CLink *existing = s.build.Link(s.sources[0], s.targets[0], 0.9);
  CCmdAddAndConnect &command = s.Connect(MCM_FULL);
  ASSERT_TRUE(command.Execute());
  ASSERT_EQ(command.GetLinks().size(), 5u);
  EXPECT_EQ(s.net.GetLinks().size(), 6u);
  ExpectWired(s.net, command.GetLinks());
  std::set<std::pair<CNeuron *, CNeuron *>> expected;
  for (CNeuron *source : s.sources)
    for (CNeuron *target : s.targets)
      if (!(source == s.sources[0] && target == s.targets[0]))
        expected.insert({source, target});
  EXPECT_EQ(Pairs(command.GetLinks()), expected);
  for (CLink *link : command.GetLinks())
    EXPECT_EQ(link->GetOwnWeight(), 0.25); // the template's
  EXPECT_EQ(existing->GetOwnWeight(), 0.9);
  // One output is the link that was there before and the other is the new link to the second
  // target.
  EXPECT_EQ(s.sources[0]->m_outputLinks.size(), 2u);
  // The new links are redrawn, the selection rebuilt.
  EXPECT_TRUE(s.context.WasRedrawn(command.GetLinks().back()));
  EXPECT_GT(s.context.m_selectionUpdates, 0);
}

TEST(CmdAddAndConnect, FullConnectDropsLinksEveryTargetRefuses) {
  SScenario s;
  s.sources = s.Row(2, 1000);
  s.targets = s.Row(2, 2000, NT_INPUT); // input neurons take no links
  s.targets.push_back(s.build.Neuron(NT_HIDDEN));
  // Of the six pairs, four end at input neurons and are refused, and this link already takes the
  // fifth. That leaves sources[0] to the hidden target as the single new link.
  s.build.Link(s.sources[1], s.targets[2]);
  CCmdAddAndConnect &command = s.Connect(MCM_FULL);
  ASSERT_TRUE(command.Execute());
  // Only sources[0] -> the hidden target; the other links were dropped
  // (and deleted: nothing dangles from the sources).
  ASSERT_EQ(command.GetLinks().size(), 1u);
  EXPECT_EQ(Pairs(command.GetLinks()),
            (std::set<std::pair<CNeuron *, CNeuron *>>{{s.sources[0], s.targets[2]}}));
  EXPECT_EQ(s.sources[0]->m_outputLinks.size(), 1u);
  // The one output counted here is the link made before the command ran, so nothing was added to
  // this source.
  EXPECT_EQ(s.sources[1]->m_outputLinks.size(), 1u);
}

TEST(CmdAddAndConnect, OneToOneFollowsReadingOrder) {
  SScenario s;
  // Two rows of two on each side, listed out of order; y differs within a
  // row by up to 11.
  CNeuron *s00 = s.build.Neuron(NT_HIDDEN, "s00", CPoint(1000, 1000));
  CNeuron *s01 = s.build.Neuron(NT_HIDDEN, "s01", CPoint(1100, 1011));
  CNeuron *s10 = s.build.Neuron(NT_HIDDEN, "s10", CPoint(1000, 1100));
  CNeuron *s11 = s.build.Neuron(NT_HIDDEN, "s11", CPoint(1100, 1095));
  CNeuron *t00 = s.build.Neuron(NT_HIDDEN, "t00", CPoint(3000, 2005));
  CNeuron *t01 = s.build.Neuron(NT_HIDDEN, "t01", CPoint(3200, 2000));
  CNeuron *t10 = s.build.Neuron(NT_HIDDEN, "t10", CPoint(3000, 2300));
  CNeuron *t11 = s.build.Neuron(NT_HIDDEN, "t11", CPoint(3200, 2311));
  // Sorting by y alone would put s11 (1095) before s10 (1100) and t01 (2000) before t00 (2005).
  // Neurons whose y differs slightly must count as one row and be ordered by x within it. Both
  // lists are also shuffled differently, so pairing them by list position would fail.
  s.sources = {s11, s00, s10, s01};
  s.targets = {t10, t11, t01, t00};
  CCmdAddAndConnect &command = s.Connect(MCM_1_1);
  ASSERT_TRUE(command.Execute());
  EXPECT_EQ(Pairs(command.GetLinks()), (std::set<std::pair<CNeuron *, CNeuron *>>{
                                           {s00, t00}, {s01, t01}, {s10, t10}, {s11, t11}}));
  ExpectWired(s.net, command.GetLinks());
}

TEST(CmdAddAndConnect, RandomConnectRespectsTheLimit) {
  struct SCase {
    int sources, targets, limit;
    // The smaller of limit and number of targets: a limit of 5 with 3 targets gives 3 links per
    // source, and a limit of 2 with 5 targets gives 2. A limit of 0 is accepted and creates no
    // links.
    size_t expectedPerSource;
  };
  for (SCase c : {SCase{3, 3, 5, 3}, SCase{4, 5, 2, 2}, SCase{2, 4, 0, 0}, SCase{1, 6, 6, 6}}) {
    SCOPED_TRACE(testing::Message()
                 << c.sources << " sources, " << c.targets << " targets, limit " << c.limit);
    // The targets are drawn at random, so one run could pass by luck. Each run builds a new
    // scenario, because links left from an earlier run would be refused as existing.
    for (int run = 0; run < 20; ++run) {
      SScenario s;
      s.sources = s.Row(c.sources, 1000);
      s.targets = s.Row(c.targets, 2000);
      CCmdAddAndConnect &command = s.Connect(MCM_RAND);
      command.SetRandomLinkLimit(c.limit);
      ASSERT_TRUE(command.Execute());
      std::map<CNeuron *, std::set<CNeuron *>> linked;
      // Inserting into the set reports false when the target is already there, which reveals a
      // source linked twice to the same target.
      for (CLink *link : command.GetLinks())
        EXPECT_TRUE(linked[link->m_sourceNeuron].insert(link->m_targetNeuron).second)
            << "one pair linked twice";
      // Looking up a source without links creates an empty set for it, so the case with limit 0
      // compares 0 with 0.
      for (CNeuron *source : s.sources)
        EXPECT_EQ(linked[source].size(), c.expectedPerSource);
      ExpectWired(s.net, command.GetLinks());
    }
  }
}

TEST(CmdAddAndConnect, RandomConnectRefusalCostsItsDraw) {
  SScenario s;
  s.sources = s.Row(1, 1000);
  s.targets = s.Row(3, 2000);
  s.targets.push_back(s.build.Neuron(NT_INPUT));
  CCmdAddAndConnect &command = s.Connect(MCM_RAND);
  // The limit equals the number of targets, so each target is drawn once whatever the random
  // order. The refused draw is not replaced by another, which makes the result exactly three.
  command.SetRandomLinkLimit(4);
  ASSERT_TRUE(command.Execute());
  // All four drawn; the input neuron refused, so three links.
  EXPECT_EQ(command.GetLinks().size(), 3u);
  EXPECT_EQ(s.sources[0]->m_outputLinks.size(), 3u);
}

TEST(CmdAddAndConnect, GroupedModeSharesOneWeightPerPlace) {
  SScenario s;
  s.sourceGrid = s.Grid(4, 4, 1000);
  s.targetGrid = s.Grid(2, 2, 2000);
  CCmdAddAndConnect &command = s.Connect(MCM_GROUPED);
  // Each side is given as grid, width, height, block width, block height and overlap; the final
  // flag turns on shared weights. The 4x4 sources split into four 2x2 blocks, matching the four
  // 1x1 blocks of the targets.
  command.GetConnectSpec() = {&s.sourceGrid, 4, 4, 2, 2, 0, &s.targetGrid, 2, 2, 1, 1, 0, true};
  int32_t highest = s.net.GetHighestID();
  ASSERT_TRUE(command.Execute());
  // 4 block pairs of 2x2 sources to one target: 16 links, 4 weights.
  ASSERT_EQ(command.GetLinks().size(), 16u);
  ASSERT_EQ(command.GetSharedWeights().size(), 4u);
  EXPECT_EQ(s.net.GetSharedWeights().size(), 4u);
  // The shared weights take four new IDs in a row; the sixteen links take none.
  EXPECT_EQ(s.net.GetHighestID(), highest + 4);
  for (size_t place = 0; place < 4; ++place) {
    CSharedWeight *shared = command.GetSharedWeights()[place];
    EXPECT_EQ(shared->m_id, highest + 1 + int32_t(place));
    EXPECT_EQ(shared->m_sharedValue, 0.25);
    // Four blocks each have one link for this place, so each weight has four sharers.
    ASSERT_EQ(shared->GetSharers().size(), 4u);
  }
  // Block w of the sources goes to target w; the link of source place p
  // (row-major in the 2x2 block) shares weight p.
  const size_t blockStart[4] = {0, 2, 8, 10};
  // In a grid four wide, the next row is four indices on, so a 2x2 block covers offsets 0, 1, 4
  // and 5 from its start. Block 3, place 2 is therefore source 10 + 4 = 14, which links to target
  // 3 with weight 2.
  const size_t placeOffset[4] = {0, 1, 4, 5};
  for (size_t block = 0; block < 4; ++block) {
    for (size_t place = 0; place < 4; ++place) {
      CNeuron *source = s.sourceGrid[blockStart[block] + placeOffset[place]];
      // Without overlap a source lies in one block only, so its first output link is the one to
      // check.
      ASSERT_EQ(source->m_outputLinks.size(), 1u);
      CLink *link = source->m_outputLinks.front();
      EXPECT_EQ(link->m_targetNeuron, s.targetGrid[block]);
      EXPECT_EQ(link->GetSharedWeight(), command.GetSharedWeights()[place]);
      EXPECT_EQ(link->m_sharedWeightID, command.GetSharedWeights()[place]->m_id);
    }
  }
}

TEST(CmdAddAndConnect, GroupedModeWithOverlapAndWithoutSharing) {
  SScenario s;
  s.sourceGrid = s.Grid(3, 3, 1000);
  s.targetGrid = s.Grid(2, 2, 2000);
  CCmdAddAndConnect &command = s.Connect(MCM_GROUPED);
  // Blocks two wide with an overlap of 1 start one neuron apart, so a side of 3 holds two blocks
  // and the grid holds four. Four blocks of four sources give 16 links, and with the last flag
  // false no shared weights are made.
  command.GetConnectSpec() = {&s.sourceGrid, 3, 3, 2, 2, 1, &s.targetGrid, 2, 2, 1, 1, 0, false};
  ASSERT_TRUE(command.Execute());
  EXPECT_EQ(command.GetLinks().size(), 16u);
  EXPECT_TRUE(command.GetSharedWeights().empty());
  // The centre neuron lies in all four overlapping blocks.
  EXPECT_EQ(s.sourceGrid[4]->m_outputLinks.size(), 4u);
  // A corner neuron lies in a single block, unlike the centre one.
  EXPECT_EQ(s.sourceGrid[0]->m_outputLinks.size(), 1u);
  for (CNeuron *target : s.targetGrid)
    EXPECT_EQ(target->m_inputLinks.size(), 4u);
}

TEST(CmdAddAndConnect, GroupedModeDropsWeightsNoLinkTook) {
  SScenario s;
  s.sourceGrid = s.Grid(2, 1, 1000);
  s.targetGrid = s.Grid(1, 1, 2000);
  s.build.Link(s.sourceGrid[0], s.targetGrid[0]); // place 0 is refused
  CCmdAddAndConnect &command = s.Connect(MCM_GROUPED);
  // One 2x1 block feeds one target, so there are two places and would be two weights. The link for
  // place 0 already exists, so its weight gets no sharer and must vanish from both the command and
  // the net.
  command.GetConnectSpec() = {&s.sourceGrid, 2, 1, 2, 1, 0, &s.targetGrid, 1, 1, 1, 1, 0, true};
  ASSERT_TRUE(command.Execute());
  ASSERT_EQ(command.GetLinks().size(), 1u);
  ASSERT_EQ(command.GetSharedWeights().size(), 1u);
  EXPECT_EQ(s.net.GetSharedWeights().size(), 1u);
  EXPECT_EQ(command.GetLinks()[0]->GetSharedWeight(), command.GetSharedWeights()[0]);
  // The remaining link comes from place 1, so the weight that was kept is the one for that place
  // and not the first one made.
  EXPECT_EQ(command.GetLinks()[0]->m_sourceNeuron, s.sourceGrid[1]);
}

TEST(CmdAddAndConnect, GroupedModeKeepsAnEarlierSharedWeightOutOfTheCursor) {
  // A new layer brings its shared threshold as the first shared weight; the
  // link weights start after it.
  SScenario s;
  s.sourceGrid = s.Grid(2, 1, 1000);
  CNeuron *target = s.NewNeuron(0, CPoint(1000, 2000));
  s.targetGrid = {target};
  auto *threshold = new CSharedWeight;
  threshold->m_id = s.net.GetNextID() + 1;
  threshold->AddSharer(target);
  CCmdAddAndConnect &command = s.Connect(MCM_GROUPED);
  // The target is not in the net yet. Handing it to the command makes it acceptable in the grid,
  // where a neuron foreign to the net would cause a refusal.
  command.AddNeurons({target});
  command.AddSharedWeights({threshold});
  command.GetConnectSpec() = {&s.sourceGrid, 2, 1, 2, 1, 0, &s.targetGrid, 1, 1, 1, 1, 0, true};
  ASSERT_TRUE(command.Execute());
  // The threshold comes first, followed by one weight for each of the two source places.
  ASSERT_EQ(command.GetSharedWeights().size(), 3u);
  EXPECT_EQ(command.GetSharedWeights()[0], threshold);
  EXPECT_EQ(threshold->GetSharers().size(), 1u);
  for (CLink *link : command.GetLinks())
    EXPECT_NE(link->GetSharedWeight(), threshold);
  // The links take the weights from index 1 onward. Counting places from index 0 would attach the
  // first link to the threshold.
  EXPECT_EQ(command.GetLinks()[0]->GetSharedWeight(), command.GetSharedWeights()[1]);
  EXPECT_EQ(command.GetLinks()[1]->GetSharedWeight(), command.GetSharedWeights()[2]);
}

/// Input the connect command must refuse, changing nothing.
struct SBadInput {
  const char *name;
  // Breaks one thing in a setup that is otherwise valid. It gets the scenario as well as the
  // command, because the command reads the neuron lists and grids through pointers, and a change
  // made to them here is seen by Execute.
  std::function<void(SScenario &, CCmdAddAndConnect &)> spoil;
};

class CmdAddAndConnectRefusal : public ::testing::TestWithParam<SBadInput> {};

TEST_P(CmdAddAndConnectRefusal, ChangesNothing) {
  SScenario s;
  s.sources = s.Row(2, 1000);
  s.targets = s.Row(2, 2000);
  // The grids are copies of the lists, so a case that spoils a grid leaves sources and targets
  // intact, and the other way round.
  s.sourceGrid = s.sources;
  s.targetGrid = s.targets;
  CNeuronNet other;
  CNetBuilder otherBuild(other);
  // Keeps a neuron of another net within reach of the cases that need a foreign one. The list
  // holds a more general element type, hence the casts back to CNeuron in the table.
  s.marked = {otherBuild.Neuron(NT_HIDDEN)};
  // New neurons handed to the command stay with the creator when refused.
  std::unique_ptr<CNeuron> fresh(s.NewNeuron(5));
  CCmdAddAndConnect &command = s.Connect(MCM_FULL);
  // The unique_ptr still owns this neuron. A refused command that freed it would cause a double
  // delete at the end of the test.
  command.AddNeurons({fresh.get()});
  // Filled in although the mode is MCM_FULL. The grouped cases then need just to switch the mode
  // and break one value of a description that fits: two 1x1 blocks on each side.
  command.GetConnectSpec() = {&s.sourceGrid, 2, 1, 1, 1, 0, &s.targetGrid, 2, 1, 1, 1, 0, true};
  GetParam().spoil(s, command);

  // The snapshot is taken after the spoiling, because a case may itself add neurons to the net, as
  // GroupedNotDivisible does with its new grids.
  const std::vector<uint8_t> before = NetBytes(s.net);
  const std::string wiring = NetWiring(s.net);
  EXPECT_FALSE(command.Execute());
  EXPECT_FALSE(command.IsApplied());
  EXPECT_TRUE(command.GetLinks().empty());
  EXPECT_EQ(NetBytes(s.net), before);
  EXPECT_EQ(NetWiring(s.net), wiring);
  // Locals are destroyed in reverse order, so the scenario outlives both the new neuron and the
  // other net. Dropping the command here lets it go while the neurons it points to still exist.
  s.command.reset();
}

INSTANTIATE_TEST_SUITE_P(BadInput, CmdAddAndConnectRefusal,
                         ::testing::Values(SBadInput{"UnknownMode",
                                                     [](SScenario &, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(5);
                                                     }},
                                           SBadInput{"NegativeMode",
                                                     [](SScenario &, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(-1);
                                                     }},
                                           SBadInput{"FullWithoutTargets",
                                                     [](SScenario &s, CCmdAddAndConnect &) {
                                                       // The list is still there but empty; the next case
                                                       // removes the list itself.
                                                       s.targets.clear();
                                                     }},
                                           SBadInput{"FullWithoutSourceList",
                                                     [](SScenario &, CCmdAddAndConnect &c) {
                                                       c.SetSources(nullptr);
                                                     }},
                                           SBadInput{"FullWithNullSource",
                                                     [](SScenario &s, CCmdAddAndConnect &) {
                                                       // The null follows two valid sources, so the check
                                                       // has to cover the whole list before the first link
                                                       // is made.
                                                       s.sources.push_back(nullptr);
                                                     }},
                                           SBadInput{"FullWithForeignTarget",
                                                     [](SScenario &s, CCmdAddAndConnect &) {
                                                       s.targets.push_back(
                                                           static_cast<CNeuron *>(s.marked[0]));
                                                     }},
                                           SBadInput{"OneToOneUnequal",
                                                     [](SScenario &s, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(MCM_1_1);
                                                       // Leaves two sources for one target; one-to-one
                                                       // pairing needs equal counts.
                                                       s.targets.pop_back();
                                                     }},
                                           SBadInput{"OneToOneEmpty",
                                                     [](SScenario &s, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(MCM_1_1);
                                                       // Both sides are empty, so the counts match, yet the
                                                       // command must still refuse.
                                                       s.sources.clear();
                                                       s.targets.clear();
                                                     }},
                                           SBadInput{"RandomNegativeLimit",
                                                     [](SScenario &, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(MCM_RAND);
                                                       // A limit of 0 is valid and gives no links; the
                                                       // refusal starts below zero.
                                                       c.SetRandomLinkLimit(-1);
                                                     }},
                                           SBadInput{"RandomForeignSource",
                                                     [](SScenario &s, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(MCM_RAND);
                                                       s.sources.push_back(
                                                           static_cast<CNeuron *>(s.marked[0]));
                                                     }},
                                           SBadInput{"GroupedBlockWiderThanGrid",
                                                     [](SScenario &, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(MCM_GROUPED);
                                                       // The source grid is two wide, so a block of three
                                                       // does not fit even once.
                                                       c.GetConnectSpec().sGrpDimX = 3;
                                                     }},
                                           SBadInput{"GroupedZeroBlock",
                                                     [](SScenario &, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(MCM_GROUPED);
                                                       // A block without height holds no neurons, so
                                                       // nothing could be paired with the source blocks.
                                                       c.GetConnectSpec().tGrpDimY = 0;
                                                     }},
                                           SBadInput{"GroupedOverlapNotBelowBlock",
                                                     [](SScenario &, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(MCM_GROUPED);
                                                       // The blocks are one wide, so an overlap of 1 leaves
                                                       // a step of 1 - 1 = 0, and the next block would
                                                       // start where the last one did.
                                                       c.GetConnectSpec().sGrpOverlap = 1;
                                                     }},
                                           SBadInput{"GroupedBlockCountsDiffer",
                                                     [](SScenario &, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(MCM_GROUPED);
                                                       // One target block two wide fills the grid, while
                                                       // the sources still form two blocks, so the blocks
                                                       // cannot be paired one to one.
                                                       c.GetConnectSpec().tGrpDimX = 2;
                                                     }},
                                           SBadInput{"GroupedNotDivisible",
                                                     [](SScenario &s, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(MCM_GROUPED);
                                                       // Blocks two wide without overlap start at columns 0
                                                       // and 2, and the second would need a column 3 that a
                                                       // width of 3 does not have. Both grids are replaced
                                                       // here, together with the description that gives
                                                       // their sizes.
                                                       s.sourceGrid = s.Grid(3, 1, 3000);
                                                       s.targetGrid = s.Grid(2, 1, 4000);
                                                       c.GetConnectSpec() = {
                                                           &s.sourceGrid, 3, 1, 2, 1, 0,
                                                           &s.targetGrid, 2, 1, 1, 1, 0,
                                                           false};
                                                     }},
                                           SBadInput{"GroupedBlockOutsideItsGrid",
                                                     [](SScenario &s, CCmdAddAndConnect &c) {
                                                       // The dimensions claim more neurons than the
                                                       // grid holds: the second block falls
                                                       // outside. Nothing is created, not even for
                                                       // the first block.
                                                       c.SetConnectMode(MCM_GROUPED);
                                                       // The description still says 2x1 while one neuron is
                                                       // left.
                                                       s.targetGrid.pop_back();
                                                     }},
                                           SBadInput{"GroupedWithoutGrid",
                                                     [](SScenario &, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(MCM_GROUPED);
                                                       // The grid pointer itself is null here, whereas the
                                                       // case before this one has a grid that is too short.
                                                       c.GetConnectSpec().targetGrid = nullptr;
                                                     }},
                                           SBadInput{"GroupedForeignGridNeuron",
                                                     [](SScenario &s, CCmdAddAndConnect &c) {
                                                       c.SetConnectMode(MCM_GROUPED);
                                                       // The neuron is swapped and not appended, so the
                                                       // grid keeps its size and nothing but the net it
                                                       // belongs to can cause the refusal.
                                                       s.targetGrid[1] =
                                                           static_cast<CNeuron *>(s.marked[0]);
                                                     }},
                                           SBadInput{"NewNeuronAlreadyInTheNet",
                                                     [](SScenario &s, CCmdAddAndConnect &c) {
                                                       // Neurons handed over this way are to be added by
                                                       // the command, so one already filed in the net would
                                                       // end up there twice.
                                                       c.AddNeurons({s.sources[0]});
                                                     }}),
                         [](const ::testing::TestParamInfo<SBadInput> &param) {
                           // gtest accepts letters and digits here and needs each name to be
                           // unique, which the names in the table must respect.
                           return std::string(param.param.name);
                         });

} // namespace
