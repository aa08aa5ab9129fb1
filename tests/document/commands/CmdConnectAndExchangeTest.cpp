//===- CmdConnectAndExchangeTest.cpp - Dropped links, plans, net exchange --===//

#include "tests/document/StructCmdScenarios.h"

#include <gtest/gtest.h>

namespace {

// row[0] already has a link to row[2], so the refused link would be a second one between the same
// two neurons. The command drops it, still succeeds with the other link, and GetLinks reports just
// what it connected.
TEST(CmdConnectLinksToNeuron, RefusedLinkIsDeletedAndTheRestJoinTheNet) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(3, 1000);
  s.build.Link(row[0], row[2]);
  auto refused = new CLink;
  row[0]->AddOutputLink(refused);
  auto accepted = new CLink;
  row[1]->AddOutputLink(accepted);
  auto command = std::make_unique<CCmdConnectLinksToNeuron>(s.context);
  EXPECT_EQ(command->GetName(), "CONNECT");
  command->SetNeuron(row[2]);
  command->AddLinks({refused, accepted});
  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(command->GetLinks(), std::vector<CLink *>{accepted});
  EXPECT_EQ(row[0]->m_outputLinks.size(), 1u); // the refused one is gone (ASan: freed)
  EXPECT_EQ(accepted->m_targetNeuron, row[2]);
  // The built link and the accepted one make two.
  EXPECT_EQ(s.net.GetLinks().size(), 2u);
  // The manager takes over a command that has already run, so its links have to be checked before
  // the move leaves the pointer null.
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  // Undo takes back the accepted link but does not bring the refused one back.
  EXPECT_EQ(s.net.GetLinks().size(), 1u);
  EXPECT_TRUE(row[1]->m_outputLinks.empty());
}

// A link that already has a target makes the whole command fail. The good link stands first in the
// list, so this also shows that nothing is connected before the entire list has been accepted.
TEST(CmdConnectLinksToNeuron, LinkAttachedAtBothEndsChangesNothing) {
  SStructScenario s;
  std::vector<CNeuron *> row = s.Row(3, 1000);
  CLink *wired = s.build.Link(row[0], row[1]);
  auto pending = new CLink;
  row[0]->AddOutputLink(pending);
  const std::vector<uint8_t> before = NetBytes(s.net);
  CCmdConnectLinksToNeuron command(s.context);
  command.SetNeuron(row[2]);
  command.AddLinks({pending, wired});
  EXPECT_FALSE(command.Execute());
  EXPECT_EQ(NetBytes(s.net), before);
  EXPECT_EQ(pending->m_targetNeuron, nullptr);
  // After the refusal the link still hangs on row[0] alone. It leaves that list before it is
  // deleted, or row[0] would keep a dangling pointer.
  row[0]->RemoveOutputLink(pending);
  delete pending;
}

TEST(CmdConnectNeuronsByPlan, FailedEntryStopsThePlanAndKeepsEarlierLinks) {
  SStructScenario s;
  std::vector<CNeuron *> input = s.Row(2, 1000, NT_INPUT);
  std::vector<CNeuron *> hidden = s.Row(3, 2000);
  std::vector<CNeuron *> output = s.Row(1, 3000, NT_OUTPUT);
  const std::vector<CNeuron *> empty;
  std::vector<std::vector<CNeuron *>> rows{input};
  std::vector<std::vector<CNeuron *>> layers{hidden};
  // The entries read input to layer 0, the empty list to output, and layer 0 to output. The second
  // has no source neurons and fails, so the third is never reached.
  std::vector<CLayerConnection> plan{{-3, 0, 0, 0}, {-2, 0, -1, 0}, {0, 0, -1, 0}};
  auto command = std::make_unique<CCmdConnectNeuronsByPlan>(s.context);
  EXPECT_EQ(command->GetName(), "CONNECT (MULTIPLE LAYERS)");
  command->SetPlan(&plan, {&rows, &input, &empty, &output, &layers});
  // A failed entry does not fail the command once an earlier one has made links.
  ASSERT_TRUE(command->Execute());
  // Two inputs times three hidden neurons give 6; the third entry would have added 3 * 1 more.
  EXPECT_EQ(command->GetLinks().size(), 6u); // input -> hidden only
  for (CLink *link : command->GetLinks()) {
    EXPECT_EQ(link->GetOwnWeight(), CLink::GetDefaults().weight);
    EXPECT_EQ(link->m_targetNeuron->m_neuronType, NT_HIDDEN);
  }
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_TRUE(s.net.GetLinks().empty());
}

TEST(CmdConnectNeuronsByPlan, CodesResolveToTheirLists) {
  SStructScenario s;
  const std::vector<CNeuron *> a, b, c;
  std::vector<std::vector<CNeuron *>> rows(2);
  std::vector<std::vector<CNeuron *>> layers(3);
  CCmdConnectNeuronsByPlan command(s.context);
  // The lists are resolved without a plan, so null is enough here.
  command.SetPlan(nullptr, {&rows, &a, &b, &c, &layers});
  EXPECT_EQ(command.ResolveList(-4, 1), &rows[1]);
  // Two rows allow the indices 0 and 1, so 2 gives null. Code -3 below ignores its second
  // argument, hence the 7.
  EXPECT_EQ(command.ResolveList(-4, 2), nullptr);
  EXPECT_EQ(command.ResolveList(-3, 7), &a);
  EXPECT_EQ(command.ResolveList(-2, 0), &b);
  EXPECT_EQ(command.ResolveList(-1, 0), &c);
  EXPECT_EQ(command.ResolveList(2, 2), &layers[2]);
  EXPECT_EQ(command.ResolveList(2, -1), nullptr);
  EXPECT_EQ(command.ResolveList(-5, 0), nullptr);
  EXPECT_EQ(command.ResolveList(2147483647, 0), nullptr);
  // Without a plan nothing is connected, and that is no failure.
  EXPECT_TRUE(command.Execute());
}

TEST(CmdExchangeNet, UndoRedoUndoLeavesTheFormerNetAndRefreshesTheView) {
  SStructScenario s;
  s.Row(2, 1000);
  s.net.m_name = "before";
  // 0.125 is exact in binary, so the comparison after the undo can ask for equality.
  s.net.SetNetError(0.125);
  CNeuronNet *original = &s.net;
  CNeuronNet stock;
  CNetBuilder(stock).Neuron(NT_INPUT, "s");
  stock.m_name = "stock";
  auto command = std::make_unique<CCmdExchangeNet>(s.context);
  EXPECT_EQ(command->GetName(), "EXCHANGE NET");
  command->SetSourceNet(&stock);
  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(s.context.GetNet().m_name, "stock");
  // The former net is held as the same object, not as a copy, which lets undo hand back the very
  // pointer.
  EXPECT_EQ(command->GetHeldNet(), original);
  EXPECT_EQ(s.context.m_viewCommands, std::vector<unsigned>{kCmdIdZoomFit});
  s.manager.AddCommand(std::move(command));
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  // The second round shows that the nets can change places repeatedly without either being lost.
  ASSERT_EQ(s.manager.Redo(1), CCmdManager::CMR_DONE);
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(&s.context.GetNet(), original);
  EXPECT_EQ(s.context.GetNet().GetNetError(), 0.125);
  EXPECT_EQ(stock.GetNeurons().size(), 1u); // the stock keeps its net
}

// Without a source net the command brings in an empty one, and the view gets a full redraw instead
// of a zoom to fit.
TEST(CmdExchangeNet, EmptyNetRedrawsAndNoExchangeChangesNothing) {
  SStructScenario s;
  s.Row(1, 1000);
  CCmdExchangeNet command(s.context);
  ASSERT_TRUE(command.Execute()); // an empty net comes in
  EXPECT_EQ(s.context.m_hints.back(), kHintRedrawAll);
  EXPECT_TRUE(s.context.m_viewCommands.empty());

  CNeuronNet net;
  CNetBuilder(net).Neuron(NT_INPUT, "x");
  // This context does not take part in an exchange, so Execute has to fail and leave the net byte
  // for byte as it was.
  CNetCmdContext plain(net);
  const std::vector<uint8_t> before = NetBytes(net);
  CCmdExchangeNet refused(plain);
  EXPECT_FALSE(refused.Execute());
  EXPECT_FALSE(refused.IsApplied());
  EXPECT_EQ(NetBytes(net), before);
}

} // namespace
