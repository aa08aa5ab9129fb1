//===- CmdShareWeightsTest.cpp - Sharing, ungrouping and uncollapsing ------===//
//
// The four element-list commands of convolutions and groups on small nets:
// what each does, the edge cases of weight sharing as a table, and an
// execute / undo / redo round trip of each that compares the net's record
// and bindings.
//
//===----------------------------------------------------------------------===//

#include "tests/document/StructCmdScenarios.h"
#include "document/commands/CmdShareWeights.h"
#include "document/commands/CmdUngroup.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

/// A net with four hidden neurons in a row and links a->b (weight 0.1),
/// a->c (0.2), a->d (0.3), b->c (0.4).
struct SShareNet {
  // The members are initialised in the order of their declaration: the scenario has to exist
  // before the row, and the row before the links that join its neurons. n[0] to n[3] are a to d.
  SStructScenario s;
  std::vector<CNeuron *> n = s.Row(4, 1000);
  CLink *ab = s.build.Link(n[0], n[1], 0.1);
  CLink *ac = s.build.Link(n[0], n[2], 0.2);
  CLink *ad = s.build.Link(n[0], n[3], 0.3);
  CLink *bc = s.build.Link(n[1], n[2], 0.4);

  /// A shared weight of \p value over \p members.
  CSharedWeight *Share(double value, const std::vector<CGraphObj *> &members) {
    // Sets up sharing directly, without a command, so it leaves nothing on the undo stack and
    // belongs to the state before the command under test.
    CSharedWeight *shared = s.build.Shared(value);
    for (CGraphObj *member : members)
      shared->AddSharer(member);
    return shared;
  }
  /// Executes and commits \p command.
  template <class T> T *Run(std::unique_ptr<T> command) {
    // Taken before the move, because the manager owns the command from then on. The pointer is
    // good for as long as the manager keeps the command.
    T *raw = command.get();
    // An EXPECT, because the ASSERT macros return without a value and so cannot be used in a
    // function that returns a pointer.
    EXPECT_TRUE(command->Execute());
    s.manager.AddCommand(std::move(command));
    return raw;
  }
  // Undo and Redo pass on the manager's result code, which the tests compare with CMR_DONE.
  int Undo() { return s.manager.Undo(1); }
  int Redo() { return s.manager.Redo(1); }
};

// A new shared weight starts at 0, and a sharing link reads the shared value instead of its own.
// The own weights 0.1 and 0.2 are kept underneath and show again after undo.
TEST(CmdShareWeights, TwoUnsharedLinksReadZeroAndUndoKeepsOwnWeights) {
  SShareNet t;
  auto command = std::make_unique<CCmdShareWeights>(t.s.context);
  EXPECT_EQ(command->GetName(), "Convolutionalize Elements (Share Weights)");
  command->AddLinks({t.ab, t.ac});
  // Read before the command runs, since the new shared weight is expected to take this ID and the
  // links to refer to it.
  const int32_t id = t.s.net.GetNextID();
  CCmdShareWeights *share = t.Run(std::move(command));
  CSharedWeight *made = share->GetNewSharedWeight();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->m_id, id);
  EXPECT_EQ(t.ab->GetValue(), 0.0);
  EXPECT_EQ(t.ac->GetValue(), 0.0);
  EXPECT_EQ(t.ab->m_sharedWeightID, id);
  ASSERT_EQ(t.Undo(), CCmdManager::CMR_DONE);
  // Exact comparison is right here: the weight is kept and not recalculated, so no rounding can
  // come in.
  EXPECT_EQ(t.ab->GetValue(), 0.1);
  EXPECT_EQ(t.ac->GetValue(), 0.2);
  EXPECT_TRUE(t.s.net.GetSharedWeights().empty());
  // Redo puts the same shared weight back, with the same ID.
  ASSERT_EQ(t.Redo(), CCmdManager::CMR_DONE);
  // The pointer is compared, not just the ID: the same object returns, so whatever refers to it
  // stays valid across undo and redo.
  EXPECT_EQ(t.ab->GetSharedWeight(), made);
  EXPECT_EQ(t.s.net.GetSharedWeights(), std::vector<CSharedWeight *>{made});
}

/// The edge cases of sharing and unsharing: the state after the command and
/// after its undo, as the values the links and neurons read and the sizes
/// of the shared weights.
struct SShareCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters, digits or underscores.
  const char *name;
  /// Builds the shares before the command and returns the command.
  std::function<std::unique_ptr<CNeuronLinkCmd>(SShareNet &)> setUp;
  /// Checks after execution and after undo.
  std::function<void(SShareNet &)> afterExecute;
  // Looks at the few values a case is about; the comparison of the whole record and wiring is done
  // by the test body for every case.
  std::function<void(SShareNet &)> afterUndo;
};

// Runs one row of the table per test, each on a fresh net.
class ShareEdgeCases : public ::testing::TestWithParam<SShareCase> {};

// Set up, snapshot, execute and commit, check, undo, check again. The case's own checks come
// before the general comparison, so a failure names the value that went wrong.
TEST_P(ShareEdgeCases, ExecuteAndUndo) {
  SShareNet t;
  const SShareCase &c = GetParam();
  std::unique_ptr<CNeuronLinkCmd> command = c.setUp(t);
  // Taken after setUp, because setUp itself adds shared weights and changes own weights; an
  // earlier snapshot could not match the state after undo.
  const std::vector<uint8_t> before = NetBytes(t.s.net);
  const std::string wiring = NetWiring(t.s.net);
  t.Run(std::move(command));
  c.afterExecute(t);
  ASSERT_EQ(t.Undo(), CCmdManager::CMR_DONE);
  c.afterUndo(t);
  EXPECT_EQ(NetBytes(t.s.net), before);
  // The wiring is compared beside the record, so that the bindings between the objects in memory
  // are covered as well as the saved bytes.
  EXPECT_EQ(NetWiring(t.s.net), wiring);
}

// The cases differ in how many sharers are left behind: one, two or none. Two more cover a value
// beyond the float range and a mix of neurons and links.
std::vector<SShareCase> ShareCases() {
  return {
        SShareCase{"SharingOneOfAPairDissolvesTheOldWeight",
                   [](SShareNet &t) -> std::unique_ptr<CNeuronLinkCmd> {
                     t.ab->SetOwnWeight(0.7); // B's own weight while shared
                     t.Share(0.9, {t.ac, t.ab});
                     // ac leaves its old shared weight to join ad in a new one, which leaves ab as
                     // the sole sharer of the old weight.
                     auto command = std::make_unique<CCmdShareWeights>(t.s.context);
                     command->AddLinks({t.ac, t.ad});
                     return command;
                   },
                   [](SShareNet &t) {
                     // V was left with ab alone: dissolved, ab keeps 0.9.
                     EXPECT_EQ(t.ab->GetSharedWeight(), nullptr);
                     // The link takes over the value it was reading, 0.9, and not its own 0.7, so
                     // dissolving the weight does not change what the net computes with.
                     EXPECT_EQ(t.ab->GetValue(), 0.9);
                     // One weight remains, the new one with ac and ad; the old one has left the
                     // net's list.
                     ASSERT_EQ(t.s.net.GetSharedWeights().size(), 1u);
                     EXPECT_EQ(t.s.net.GetSharedWeights()[0]->GetSharers().size(), 2u);
                   },
                   [](SShareNet &t) {
                     ASSERT_NE(t.ab->GetSharedWeight(), nullptr);
                     EXPECT_EQ(t.ab->GetSharedWeight(), t.ac->GetSharedWeight());
                     // Own weight and shared value differ on purpose. Undo has to bring back 0.7
                     // beneath the shared 0.9, which a check of GetValue alone would not notice.
                     EXPECT_EQ(t.ab->GetOwnWeight(), 0.7);
                     EXPECT_EQ(t.ac->GetValue(), 0.9);
                   }},
        SShareCase{"UnsharingOneOfThreeKeepsTheOtherTwoSharing",
                   [](SShareNet &t) -> std::unique_ptr<CNeuronLinkCmd> {
                     // With three sharers, taking one away leaves two, which is enough for the
                     // shared weight to live on.
                     t.Share(0.6, {t.ab, t.ac, t.ad});
                     auto command = std::make_unique<CCmdUnshareWeights>(t.s.context);
                     command->AddLinks({t.ab, t.bc}); // bc is not shared: left alone
                     return command;
                   },
                   [](SShareNet &t) {
                     EXPECT_EQ(t.ab->GetSharedWeight(), nullptr);
                     // The link leaves with the shared 0.6 as its own weight, in place of the 0.1
                     // it was built with.
                     EXPECT_EQ(t.ab->GetValue(), 0.6);
                     EXPECT_EQ(t.bc->GetValue(), 0.4);
                     ASSERT_NE(t.ac->GetSharedWeight(), nullptr);
                     EXPECT_EQ(t.ac->GetSharedWeight()->GetSharers().size(), 2u);
                   },
                   [](SShareNet &t) {
                     EXPECT_EQ(t.ab->GetSharedWeight(), t.ac->GetSharedWeight());
                     // The 0.6 written on leaving is taken back, so the link has its first own
                     // weight again beneath the sharing.
                     EXPECT_EQ(t.ab->GetOwnWeight(), 0.1);
                     EXPECT_EQ(t.ac->GetSharedWeight()->GetSharers().size(), 3u);
                   }},
        SShareCase{"UnsharingBothMembersRemovesTheWeight",
                   [](SShareNet &t) -> std::unique_ptr<CNeuronLinkCmd> {
                     // A link and a neuron can share one value: the link reads it as its weight,
                     // the neuron as its threshold.
                     t.Share(-0.5, {t.ab, t.n[2]});
                     auto command = std::make_unique<CCmdUnshareWeights>(t.s.context);
                     command->AddNeurons({t.n[2]});
                     command->AddLinks({t.ab});
                     return command;
                   },
                   [](SShareNet &t) {
                     // Both sharers leave in one command, so nobody is left to use the weight and
                     // it goes from the net, while each former sharer keeps -0.5.
                     EXPECT_TRUE(t.s.net.GetSharedWeights().empty());
                     EXPECT_EQ(t.ab->GetValue(), -0.5);
                     EXPECT_EQ(t.n[2]->GetThreshold(), -0.5);
                   },
                   [](SShareNet &t) {
                     ASSERT_EQ(t.s.net.GetSharedWeights().size(), 1u);
                     EXPECT_EQ(t.s.net.GetSharedWeights()[0]->GetSharers().size(), 2u);
                     // Reads the field itself, because GetThreshold would return the shared -0.5
                     // again. The neuron's own threshold has to be back at 0.
                     EXPECT_EQ(t.n[2]->m_actThres, 0.0);
                   }},
        SShareCase{"UnsharingAHugeValueLimitsItToTheFloatRange",
                   [](SShareNet &t) -> std::unique_ptr<CNeuronLinkCmd> {
                     // 1e300 fits a double but not a float. Three sharers are used so that the
                     // weight itself stays in place when one of them leaves.
                     t.Share(1e300, {t.n[1], t.n[2], t.n[3]});
                     auto command = std::make_unique<CCmdUnshareWeights>(t.s.context);
                     command->AddNeurons({t.n[1]});
                     return command;
                   },
                   [](SShareNet &t) {
                     // The largest finite float, written as a double. The limit applies to the
                     // value the neuron takes over; after undo it reads 1e300 again, so the shared
                     // value was not cut.
                     EXPECT_EQ(t.n[1]->GetThreshold(), 3.4028234663852886e+38);
                   },
                   [](SShareNet &t) { EXPECT_EQ(t.n[1]->GetThreshold(), 1e300); }},
        SShareCase{"SharingNeuronsAndLinksTogether",
                   [](SShareNet &t) -> std::unique_ptr<CNeuronLinkCmd> {
                     auto command = std::make_unique<CCmdShareWeights>(t.s.context);
                     command->AddNeurons({t.n[1]});
                     command->AddLinks({t.bc});
                     return command;
                   },
                   [](SShareNet &t) {
                     // One command makes one shared weight for both lists, not one for the neurons
                     // and another for the links.
                     EXPECT_EQ(t.n[1]->GetSharedWeight(), t.bc->GetSharedWeight());
                     EXPECT_EQ(t.n[1]->GetThreshold(), 0.0);
                   },
                   [](SShareNet &t) { EXPECT_EQ(t.n[1]->GetSharedWeight(), nullptr); }}};
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareEdgeCases, ::testing::ValuesIn(ShareCases()),
                         [](const ::testing::TestParamInfo<SShareCase> &param) {
                           // The name is used as it stands, so a failing case can be found in the
                           // table and run by itself.
                           return std::string(param.param.name);
                         });

//===----------------------------------------------------------------------===//
// Ungroup and uncollapse
//===----------------------------------------------------------------------===//

TEST(CmdUngroup, OneNeuronLeavesOnlyItsOwnPortsUnbound) {
  // Ungrouping the middle neuron has to unbind both of its ports, output and input, and leave the
  // port of row[0] alone. The two others stay in the group in their old order.
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(3, 1000);
  CGroup *group = s.groups.Group({row[0], row[1], row[2]});
  // The last argument chooses the side: true makes an output port, false an input port, as the
  // neuron's two port fields show further down.
  CProxyPort *stays = s.groups.Port(group, row[0], true);
  CProxyPort *leavesOut = s.groups.Port(group, row[1], true);
  CProxyPort *leavesIn = s.groups.Port(group, row[1], false);
  const std::string wiring = NetWiring(s.net);
  auto command = std::make_unique<CCmdUngroup>(s.context);
  EXPECT_EQ(command->GetName(), "Ungroup Element(s)");
  command->AddNeurons({row[1]});
  ASSERT_TRUE(command->Execute());
  s.manager.AddCommand(std::move(command));
  EXPECT_EQ(group->m_members, (CGraphObjList{row[0], row[2]}));
  EXPECT_EQ(row[1]->GetOwnerGroup(), nullptr);
  EXPECT_TRUE(stays->m_bound);
  EXPECT_EQ(row[0]->m_outputProxyPort, stays);
  // The group still exists, and its two ports for the departed neuron are unbound but not deleted,
  // so undo can bind the same objects again.
  EXPECT_FALSE(leavesOut->m_bound);
  EXPECT_FALSE(leavesIn->m_bound);
  EXPECT_EQ(row[1]->m_outputProxyPort, nullptr);
  EXPECT_EQ(row[1]->m_inputProxyPort, nullptr);
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(NetWiring(s.net), wiring);
  // The very port it had before, not a new one in its place.
  EXPECT_EQ(row[1]->m_outputProxyPort, leavesOut);
}

// A port of outer can pass on a port of inner. When inner leaves, that link between the ports has
// to be cut on both sides, while the port within inner is not the concern of outer.
TEST(CmdUngroup, NestedGroupLeavingUnbindsThePortsThatReExportIt) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  CGroup *inner = s.groups.Group({row[0]}, "inner");
  CProxyPort *innerPort = s.groups.Port(inner, row[0], true);
  CGroup *outer = s.groups.Group({inner, row[1]}, "outer");
  // Builds the chain from nested to innerPort to row[0], so the neuron is reached from outer
  // through two ports.
  CProxyPort *nested = s.groups.NestedPort(outer, inner, innerPort);
  CProxyPort *own = s.groups.Port(outer, row[1], false);
  auto command = std::make_unique<CCmdUngroup>(s.context);
  command->AddGroups({inner});
  ASSERT_TRUE(command->Execute());
  s.manager.AddCommand(std::move(command));
  EXPECT_FALSE(nested->m_bound);
  EXPECT_EQ(innerPort->m_outerPort, nullptr);
  // Bound to row[1], which stays in outer, so the departure of inner must not touch it.
  EXPECT_TRUE(own->m_bound);
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(nested->GetBoundPort(), innerPort);
  // Follows the chain to its end, so it succeeds when both steps, nested to innerPort and
  // innerPort to row[0], are in place again.
  EXPECT_EQ(nested->FindFinalNeuron(), row[0]);
}

// The single neuron leaves inner, which is then empty and removed; this empties outer, which is
// removed in turn. The list of removed groups therefore runs from the inside out.
TEST(CmdUngroup, LastMemberTakesTheEmptiedGroupsWithIt) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(1, 1000);
  CGroup *inner = s.groups.Group({row[0]}, "inner");
  CProxyPort *port = s.groups.Port(inner, row[0], true);
  CGroup *outer = s.groups.Group({inner}, "outer");
  const std::vector<uint8_t> before = NetBytes(s.net);
  auto command = std::make_unique<CCmdUngroup>(s.context);
  command->AddNeurons({row[0]});
  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(command->GetRemovedGroups(), (std::vector<CGroup *>{inner, outer}));
  EXPECT_TRUE(s.net.GetGroups().empty());
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(NetBytes(s.net), before);
  // The port belongs to a group that was out of the net for a while, and it still has to be the
  // same object, bound to the same neuron.
  EXPECT_EQ(row[0]->m_outputProxyPort, port);
  EXPECT_EQ(inner->GetOwnerGroup(), outer);
}

TEST(CmdUncollapseGroups, ExpandsInPlaceAndUndoCollapsesWithoutMoving) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(2, 1000);
  s.build.Link(row[0], row[1]);
  // A neuron outside the group, so that the net has a link crossing the group's border as well as
  // one within it.
  CNeuron *outside = s.Row(1, 3000)[0];
  s.build.Link(row[1], outside);
  CGroup *group = s.groups.Group({row[0], row[1]});
  // Placed far from the members, so that a collapse on undo which set the position anew would be
  // noticed.
  group->SetPosition(CPoint(5000, 5000));
  group->SetCollapsed(true, false);
  // Makes sure the members are hidden to begin with; without this, their visibility after the
  // command would prove nothing.
  ASSERT_FALSE(row[0]->IsVisible());
  auto command = std::make_unique<CCmdUncollapseGroups>(s.context);
  EXPECT_EQ(command->GetName(), "Uncollapse Group(s)");
  command->AddGroups({group});
  ASSERT_TRUE(command->Execute());
  EXPECT_FALSE(group->IsCollapsed());
  EXPECT_TRUE(row[0]->IsVisible());
  // Redrawn: the member neurons that became visible and the links inside.
  const CGraphObjList &redraw = command->GetRedrawElements();
  // The list is searched and not compared as a whole, so its order and further elements in it are
  // left open.
  EXPECT_NE(std::find(redraw.begin(), redraw.end(), row[0]), redraw.end());
  EXPECT_NE(std::find(redraw.begin(), redraw.end(), row[0]->m_outputLinks[0]), redraw.end());
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_TRUE(group->IsCollapsed());
  // Undo has to collapse the group where it stood, since the user did not ask for a move.
  EXPECT_EQ(group->GetPosition(), CPoint(5000, 5000));
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_FALSE(group->IsCollapsed());
}

//===----------------------------------------------------------------------===//
// Round trips
//===----------------------------------------------------------------------===//

/// Each of the four commands: undo restores the record and the bindings,
/// redo the state of the first execution, over several cycles; the stack
/// then deletes it applied or undone.
TEST(ShareAndGroupCommands, RoundTrips) {
  using Factory = std::function<std::unique_ptr<CNeuronLinkCmd>(SShareNet &)>;
  // Each factory prepares the net it is given and returns a command that has not run yet, so the
  // loop below can treat the four kinds alike.
  const std::vector<std::pair<const char *, Factory>> cases = {
      {"share",
       [](SShareNet &t) -> std::unique_ptr<CNeuronLinkCmd> {
         // ab leaves ad behind as the sole sharer of the 0.3, so the round trip covers the old
         // weight's loss of a sharer together with the making of a new weight for a link and a
         // neuron.
         t.Share(0.3, {t.ab, t.ad});
         auto command = std::make_unique<CCmdShareWeights>(t.s.context);
         command->AddLinks({t.ab, t.bc});
         command->AddNeurons({t.n[3]});
         return command;
       }},
      {"unshare",
       [](SShareNet &t) -> std::unique_ptr<CNeuronLinkCmd> {
         // Two of three sharers leave at once, which leaves the neuron n[2] alone with the shared
         // value.
         t.Share(0.3, {t.ab, t.ad, t.n[2]});
         auto command = std::make_unique<CCmdUnshareWeights>(t.s.context);
         command->AddLinks({t.ab, t.ad});
         return command;
       }},
      {"ungroup",
       [](SShareNet &t) -> std::unique_ptr<CNeuronLinkCmd> {
         // The inner group with a port is placed in an outer one beside n[2]. Removing both n[2]
         // and inner empties the outer group, so undo has to bring back a group as well as its
         // members.
         CGroup *inner = t.s.groups.Group({t.n[0], t.n[1]});
         t.s.groups.Port(inner, t.n[1], true);
         t.s.groups.Group({inner, t.n[2]});
         auto command = std::make_unique<CCmdUngroup>(t.s.context);
         command->AddNeurons({t.n[2]});
         command->AddGroups({inner});
         return command;
       }},
      {"uncollapse",
       [](SShareNet &t) -> std::unique_ptr<CNeuronLinkCmd> {
         CGroup *group = t.s.groups.Group({t.n[1], t.n[2]});
         // The group has to be collapsed beforehand, or the command would have nothing to expand
         // and the check for a changed wiring would fail.
         group->SetCollapsed(true, false);
         auto command = std::make_unique<CCmdUncollapseGroups>(t.s.context);
         command->AddGroups({group});
         return command;
       }},
  };
  for (const auto &[name, make] : cases) {
    // Every command is run twice, because the manager deletes it at the end in a different state:
    // applied in one run, undone in the other, where it may still hold objects taken out of the
    // net.
    for (bool endUndone : {false, true}) {
      SCOPED_TRACE(testing::Message() << name << (endUndone ? " ending undone" : ""));
      // A fresh net for each run, so that no shares, groups or undo steps carry over.
      SShareNet t;
      std::unique_ptr<CNeuronLinkCmd> command = make(t);
      // Taken after the factory has built its shares or groups, since undo returns to that state
      // and not to the bare net.
      const std::vector<uint8_t> before = NetBytes(t.s.net);
      const std::string wiringBefore = NetWiring(t.s.net);
      t.Run(std::move(command));
      const std::vector<uint8_t> after = NetBytes(t.s.net);
      const std::string wiringAfter = NetWiring(t.s.net);
      // Guards against an empty success: a command that did nothing would pass all the undo and
      // redo comparisons below.
      EXPECT_NE(wiringAfter, wiringBefore);
      for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(t.Undo(), CCmdManager::CMR_DONE);
        EXPECT_EQ(NetBytes(t.s.net), before);
        EXPECT_EQ(NetWiring(t.s.net), wiringBefore);
        // The last cycle ends after the undo, so the net and the manager are destroyed with the
        // command undone.
        if (endUndone && cycle == 2)
          break;
        ASSERT_EQ(t.Redo(), CCmdManager::CMR_DONE);
        EXPECT_EQ(NetBytes(t.s.net), after);
        EXPECT_EQ(NetWiring(t.s.net), wiringAfter);
      }
      // Out of turn: a second redo of an applied command is refused.
      if (!endUndone) {
        EXPECT_FALSE(t.s.manager.GetAt(0)->Execute());
      }
    }
  }
}

} // namespace
