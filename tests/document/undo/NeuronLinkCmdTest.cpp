//===- NeuronLinkCmdTest.cpp - Commands that stand for the net's links ----===//
//
// A value command over every link of a big net keeps no list of them: it
// reads the net's, which the undo list's order makes the one it saw. Should
// the net's order differ anyway, its values go to no link rather than to
// the wrong ones.
//
//===----------------------------------------------------------------------===//

#include "tests/document/RunSnapshot.h"
#include "tests/document/StructCmdScenarios.h"

#include "document/commands/CmdThink.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

/// A command that changed every weight of the scenario's \p links, executed.
struct SNetLinksCommand {
  const char *name;
  std::function<std::unique_ptr<CNeuronLinkCmd>(SStructScenario &s,
                                                const std::vector<CLink *> &links)>
      make;
};

void PrintTo(const SNetLinksCommand &c, std::ostream *out) { *out << c.name; }

void SetWeightsBySource(const std::vector<CLink *> &links) {
  for (CLink *link : links)
    link->SetValue(double(link->m_sourceID) * 0.001);
}

const SNetLinksCommand kNetLinksCommands[] = {
    {"ThinkRecord",
     [](SStructScenario &s, const std::vector<CLink *> &links) -> std::unique_ptr<CNeuronLinkCmd> {
       auto command = std::make_unique<CCmdThink>(s.context);
       command->Open(s.net);
       SetWeightsBySource(links);
       EXPECT_TRUE(command->Execute());
       return command;
     }},
    {"WeightCommand",
     [](SStructScenario &s, const std::vector<CLink *> &links) -> std::unique_ptr<CNeuronLinkCmd> {
       auto command = std::make_unique<CCmdChangeCoreProperties>(s.context);
       command->AddLinks(links);
       command->CaptureBefore();
       SetWeightsBySource(links);
       EXPECT_TRUE(command->Execute());
       return command;
     }},
};

class NeuronLinkCmdNetLinks : public testing::TestWithParam<SNetLinksCommand> {};

TEST_P(NeuronLinkCmdNetLinks, GiveNoValueToAnotherLinkWhenTheNetsOrderChanged) {
  SStructScenario s;
  const std::vector<CLink *> links = s.DenseRows(64, 65);
  std::unique_ptr<CNeuronLinkCmd> command = GetParam().make(s, links);
  const CNeuronLinkCmd &record = *command;
  s.manager.AddCommand(std::move(command));
  ASSERT_TRUE(record.RefersToNetLinks());
  EXPECT_TRUE(record.GetLinks().empty());

  s.net.RemoveElement(links.front());
  s.net.AddElement(links.front(), false); // the same links, the first now last
  const std::vector<uint64_t> reordered = LinkWeightBits(s.net);
  ASSERT_EQ(s.manager.Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(LinkWeightBits(s.net), reordered);
}

INSTANTIATE_TEST_SUITE_P(Commands, NeuronLinkCmdNetLinks, testing::ValuesIn(kNetLinksCommands),
                         [](const testing::TestParamInfo<SNetLinksCommand> &param) {
                           return std::string(param.param.name);
                         });

} // namespace
