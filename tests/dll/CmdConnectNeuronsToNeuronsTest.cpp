//===- CmdConnectNeuronsToNeuronsTest.cpp - The library's connect command -===//

#include "dll/CmdConnectNeuronsToNeurons.h"

#include "support/NetBuilder.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ConnectFixture : ::testing::Test {
  CNeuronNet net;
  CNetCmdContext context{net};
  CNetBuilder build{net};
  CNeuron *in = build.Neuron(NT_INPUT, "in");
  CNeuron *h1 = build.Neuron(NT_HIDDEN, "h1");
  CNeuron *h2 = build.Neuron(NT_HIDDEN, "h2");
  CNeuron *out = build.Neuron(NT_OUTPUT, "out");
};

TEST_F(ConnectFixture, LinksEverySourceToEveryTargetThatTakesIt) {
  build.Link(h1, out); // exists already: out refuses a second link from h1
  CCmdConnectNeuronsToNeurons command(context);
  EXPECT_EQ(command.GetName(), "CONNECT");
  command.SetSourceNeurons({h1, h2});
  command.SetTargetNeurons({in, out});
  ASSERT_TRUE(command.Execute());
  command.SetExecuted();
  // The input refuses both; out takes only the link from h2.
  ASSERT_EQ(command.GetCreatedLinks().size(), 1u);
  CLink *link = command.GetCreatedLinks()[0];
  EXPECT_EQ(link->m_sourceNeuron, h2);
  EXPECT_EQ(link->m_targetNeuron, out);
  EXPECT_EQ(net.GetLinks().size(), 2u);
  EXPECT_TRUE(in->m_inputLinks.empty());
  EXPECT_EQ(h1->m_outputLinks.size(), 1u); // no pending link left behind
  EXPECT_EQ(h2->m_outputLinks.size(), 1u);
}

TEST_F(ConnectFixture, UndoTakesTheLinksOutAndRedoPutsTheSameBack) {
  auto command = std::make_unique<CCmdConnectNeuronsToNeurons>(context);
  command->SetSourceNeurons({in});
  command->SetTargetNeurons({h1, h2});
  ASSERT_TRUE(command->Execute());
  command->SetExecuted();
  std::vector<CLink *> created = command->GetCreatedLinks();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_FALSE(command->Execute()); // applied already

  ASSERT_TRUE(command->Undo());
  EXPECT_TRUE(net.GetLinks().empty());
  EXPECT_TRUE(in->m_outputLinks.empty());
  EXPECT_TRUE(h1->m_inputLinks.empty() && h2->m_inputLinks.empty());
  EXPECT_FALSE(command->Undo());

  ASSERT_TRUE(command->Execute());
  EXPECT_EQ(command->GetCreatedLinks(), created);
  EXPECT_EQ(net.GetLinks().size(), 2u);
  ASSERT_EQ(in->m_outputLinks.size(), 2u);
  EXPECT_EQ(h1->m_inputLinks.front(), created[0]);
  EXPECT_EQ(h2->m_inputLinks.front(), created[1]);
  // Undone once more, the command owns and deletes the links (ASan checks).
  ASSERT_TRUE(command->Undo());
  command.reset();
  EXPECT_TRUE(net.GetLinks().empty());
}

TEST_F(ConnectFixture, AnEmptySetCreatesNothing) {
  CCmdConnectNeuronsToNeurons command(context);
  command.SetSourceNeurons({h1});
  ASSERT_TRUE(command.Execute());
  EXPECT_TRUE(command.GetCreatedLinks().empty());
  EXPECT_TRUE(net.GetLinks().empty());
}

} // namespace
