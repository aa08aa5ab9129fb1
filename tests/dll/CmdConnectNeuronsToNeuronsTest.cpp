//===- CmdConnectNeuronsToNeuronsTest.cpp - The library's connect command -===//

#include "dll/CmdConnectNeuronsToNeurons.h"

#include "support/NetBuilder.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the connect command on a small net and checks which links it makes, in what order, and who
// holds them. Sources and targets go in first, then Execute joins each source to the targets that
// accept it, and Undo takes those links out again. The tests compare three views that must agree:
// the command's created links, the net's link list and the link lists of the neurons at both ends.
// The member order matters, since the context and the builder take a reference to the net, and the
// neurons are made through the builder.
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
  // Two links in all: the one built before the command ran and the one it created.
  EXPECT_EQ(net.GetLinks().size(), 2u);
  EXPECT_TRUE(in->m_inputLinks.empty());
  EXPECT_EQ(h1->m_outputLinks.size(), 1u); // no pending link left behind
  EXPECT_EQ(h2->m_outputLinks.size(), 1u);
}

/// The (source, target) pairs of \p links, by neuron name.
std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<CLink *> &links) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const CLink *link : links)
    pairs.emplace_back(link->m_sourceNeuron->m_name, link->m_targetNeuron->m_name);
  return pairs;
}

TEST_F(ConnectFixture, NeuronsListedTwiceAndLinksThatExistGetOneLinkInSourceOrder) {
  CNeuron *h3 = build.Neuron(NT_HIDDEN, "h3");
  // Built once and left in place for every case, so a net at rest holds one link, not none.
  CLink *existing = build.Link(h2, h3);
  struct SCase {
    const char *what;
    std::vector<CNeuron *> sources, targets;
    std::vector<std::pair<std::string, std::string>> made;
  };
  // In the fourth case h2 meets four targets: in takes no links and h3 already has one from h2,
  // which leaves out and h1 in target order. For a neuron listed twice, its first position decides
  // the order, so targets h3, h2, h3 give h3 before h2.
  const std::vector<SCase> cases = {
      {"every pair once, source by source", {in, h1}, {h2, h3},
       {{"in", "h2"}, {"in", "h3"}, {"h1", "h2"}, {"h1", "h3"}}},
      {"a target listed twice", {in}, {h3, h2, h3}, {{"in", "h3"}, {"in", "h2"}}},
      {"a source listed twice", {h1, in, h1}, {out}, {{"h1", "out"}, {"in", "out"}}},
      {"an existing link and an input target", {h2}, {in, h3, out, h1},
       {{"h2", "out"}, {"h2", "h1"}}},
      {"a neuron linked to itself", {h1}, {h1}, {{"h1", "h1"}}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh command for each case, so no sources, targets or created links carry over.
    CCmdConnectNeuronsToNeurons command(context);
    command.SetSourceNeurons(c.sources);
    command.SetTargetNeurons(c.targets);
    ASSERT_TRUE(command.Execute());
    EXPECT_EQ(Pairs(command.GetCreatedLinks()), c.made);
    // The net lists them after its other links, in the same order, and so
    // does each neuron.
    const std::vector<CLink *> &all = net.GetLinks();
    // Must hold before the list is read below: front() and begin() + 1 are undefined on an empty
    // vector.
    ASSERT_EQ(all.size(), c.made.size() + 1);
    EXPECT_EQ(all.front(), existing);
    // Compares pointers, so the net has to hold the very links the command reports, not merely
    // links between the same neurons.
    EXPECT_EQ(std::vector<CLink *>(all.begin() + 1, all.end()), command.GetCreatedLinks());
    for (CLink *link : command.GetCreatedLinks()) {
      // A count of exactly 1 catches a link that was never entered as well as one entered twice.
      EXPECT_EQ(std::count(link->m_sourceNeuron->m_outputLinks.begin(),
                           link->m_sourceNeuron->m_outputLinks.end(), link),
                1);
      EXPECT_EQ(std::count(link->m_targetNeuron->m_inputLinks.begin(),
                           link->m_targetNeuron->m_inputLinks.end(), link),
                1);
    }
    // Puts the net back to the single existing link for the next case. A failure ends the whole
    // test, because later counts would include the leftovers. Undo has to work here after Execute
    // alone, without SetExecuted.
    ASSERT_TRUE(command.Undo());
    ASSERT_EQ(net.GetLinks().size(), 1u);
    EXPECT_EQ(h2->m_outputLinks, std::vector<CLink *>{existing});
    EXPECT_EQ(h3->m_inputLinks, std::vector<CLink *>{existing});
  }
}

TEST_F(ConnectFixture, EachNeuronListsItsNewLinksInCreationOrder) {
  CCmdConnectNeuronsToNeurons command(context);
  command.SetSourceNeurons({in, h1, h2});
  command.SetTargetNeurons({h1, h2, out});
  ASSERT_TRUE(command.Execute());
  const std::vector<CLink *> &made = command.GetCreatedLinks();
  ASSERT_EQ(made.size(), 9u);
  // Three sources times three targets give nine links, made source by source. Each source reaches
  // out last, so its input list follows the source order in, h1, h2.
  EXPECT_EQ(Pairs(out->m_inputLinks),
            (std::vector<std::pair<std::string, std::string>>{
                {"in", "out"}, {"h1", "out"}, {"h2", "out"}}));
  EXPECT_EQ(Pairs(h1->m_outputLinks),
            (std::vector<std::pair<std::string, std::string>>{
                {"h1", "h1"}, {"h1", "h2"}, {"h1", "out"}}));
  EXPECT_EQ(Pairs(h2->m_inputLinks),
            (std::vector<std::pair<std::string, std::string>>{
                {"in", "h2"}, {"h1", "h2"}, {"h2", "h2"}}));
}

TEST_F(ConnectFixture, UndoTakesTheLinksOutAndRedoPutsTheSameBack) {
  auto command = std::make_unique<CCmdConnectNeuronsToNeurons>(context);
  command->SetSourceNeurons({in});
  command->SetTargetNeurons({h1, h2});
  ASSERT_TRUE(command->Execute());
  command->SetExecuted();
  // A copy, not a reference, so the pointers from the first run can be compared after undo and
  // redo.
  std::vector<CLink *> created = command->GetCreatedLinks();
  ASSERT_EQ(created.size(), 2u);
  EXPECT_FALSE(command->Execute()); // applied already

  ASSERT_TRUE(command->Undo());
  EXPECT_TRUE(net.GetLinks().empty());
  EXPECT_TRUE(in->m_outputLinks.empty());
  EXPECT_TRUE(h1->m_inputLinks.empty() && h2->m_inputLinks.empty());
  EXPECT_FALSE(command->Undo());

  ASSERT_TRUE(command->Execute());
  // Equal pointers in equal order: redo brings back the same link objects rather than making new
  // ones.
  EXPECT_EQ(command->GetCreatedLinks(), created);
  EXPECT_EQ(net.GetLinks().size(), 2u);
  ASSERT_EQ(in->m_outputLinks.size(), 2u);
  EXPECT_EQ(h1->m_inputLinks.front(), created[0]);
  EXPECT_EQ(h2->m_inputLinks.front(), created[1]);
  // Undone once more, the command owns and deletes the links (ASan checks).
  ASSERT_TRUE(command->Undo());
  // Destroys the command while the net is still alive, so the net can be checked afterwards.
  command.reset();
  EXPECT_TRUE(net.GetLinks().empty());
}

TEST_F(ConnectFixture, AnEmptySetCreatesNothing) {
  CCmdConnectNeuronsToNeurons command(context);
  command.SetSourceNeurons({h1});
  // The targets were never set. Execute still reports success, so an empty set counts as nothing
  // to do, not as a failure.
  ASSERT_TRUE(command.Execute());
  EXPECT_TRUE(command.GetCreatedLinks().empty());
  EXPECT_TRUE(net.GetLinks().empty());
}

} // namespace
