//===- CmdAddAuxiliaryNeuronsTest.cpp - Decay, delay, integrator tables ----===//

#include "tests/document/StructCmdScenarios.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// What one auxiliary neuron below a source must be.
struct SExpectedAux {
  double parameter; ///< sustain, link length or capacity
  std::string name;
  // Decay expects 1 - sustain, delay expects 1, and integrator expects 1 / capacity.
  double weight;
  // Delay neurons carry their parameter here, so a delay of 3 is a link of length 3. The other two
  // kinds expect 1.
  int32_t length;
};

/// Runs \p command over one source "src" at (1000, 2000) with spacing 60 and
/// checks the neurons against \p expected (empty: the command must refuse
/// and leave the net as it was).
void CheckAuxiliaryNeurons(SStructScenario &s, CCmdAddAuxiliaryNeurons &command,
                           const std::vector<SExpectedAux> &expected, uint8_t actFunc,
                           bool sustainIsParameter) {
  CNeuron *source = s.build.Neuron(NT_HIDDEN, "src", CPoint(1000, 2000));
  s.sources = {source};
  command.SetSources(&s.sources);
  // Taken after the source was built, so a difference can only come from the command.
  const std::vector<uint8_t> before = NetBytes(s.net);
  if (expected.empty()) {
    // A refused set of parameters already shows as a count of 0 before Execute is called.
    EXPECT_EQ(command.GetCount(), 0u);
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(NetBytes(s.net), before);
    EXPECT_TRUE(command.GetNeurons().empty());
    return;
  }
  ASSERT_TRUE(command.Execute());
  // Fatal on a mismatch, because the loop below indexes the command's neurons by the positions of
  // the expected list.
  ASSERT_EQ(command.GetNeurons().size(), expected.size());
  // The row spreads over one spacing of 60 in x. Four neurons give a step of 60 / 3 = 20 and
  // offsets 0, 20, 40 and 60. A single neuron takes the other branch, which avoids a division by
  // zero.
  const double xStep = expected.size() > 1 ? 60.0 / double(expected.size() - 1) : 60.0;
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    CNeuron *aux = command.GetNeurons()[i];
    CLink *link = command.GetLinks()[i];
    // The source is the element built last, so the new neurons take the IDs directly after it, in
    // list order.
    EXPECT_EQ(aux->m_id, source->m_id + int32_t(i) + 1);
    EXPECT_EQ(aux->m_name, expected[i].name);
    EXPECT_EQ(aux->m_actFunc, actFunc);
    if (sustainIsParameter) {
      EXPECT_NEAR(aux->m_actSustain, expected[i].parameter, 1e-12);
    }
    // Adding 0.5 before truncating rounds the x offset: with ten neurons the step is 6.67, so the
    // second stands at 1007 and the third at 1013. In y the first neuron stands two spacings below
    // the source, at 2120, and each further one 60 lower.
    EXPECT_EQ(aux->m_position,
              CPoint(1000 + int(std::trunc(double(i) * xStep + 0.5)), 2000 + int(i + 2) * 60));
    EXPECT_EQ(link->m_sourceNeuron, source);
    EXPECT_EQ(link->m_targetNeuron, aux);
    EXPECT_NEAR(link->GetOwnWeight(), expected[i].weight, 1e-12);
    EXPECT_EQ(link->GetLength(), expected[i].length);
  }
  // The last one has the smallest value exactly.
  if (sustainIsParameter) {
    // The loop allows 1e-12, but here equality is exact: rounding errors from stepping down must
    // not reach the smallest value.
    EXPECT_EQ(command.GetNeurons().back()->m_actSustain, expected.back().parameter);
  }
}

struct SDecayCase {
  const char *name;
  double smallest, largest;
  uint32_t count;
  // Empty for a case the command must refuse.
  std::vector<SExpectedAux> expected;
};

TEST(CmdAddDecayNeurons, Table) {
  // Sustain values run from the largest down in equal steps: 0.8 to 0.2 in four neurons is a step
  // of 0.2. Both limits, 1e-05 and 0.99999, are still accepted. The NaN case matters because every
  // ordering comparison with NaN is false, so a check that only looks for values outside the range
  // would let it through.
  const SDecayCase cases[] = {
      {"FourFromPoint8",
       0.2,
       0.8,
       4,
       {{0.8, "src DCY 0.8", 0.2, 1},
        {0.6, "src DCY 0.6", 0.4, 1},
        {0.4, "src DCY 0.4", 0.6, 1},
        {0.2, "src DCY 0.2", 0.8, 1}}},
      {"OneTakesTheLargest", 0.1, 0.5, 1, {{0.5, "src DCY 0.5", 0.5, 1}}},
      {"NamesCutAfterThreeDigits", 0.12345, 0.98765, 2,
       {{0.98765, "src DCY 0.987", 1 - 0.98765, 1}, {0.12345, "src DCY 0.123", 1 - 0.12345, 1}}},
      {"LimitsAllowed", 1e-05, 0.99999, 2,
       {{0.99999, "src DCY 0.999", 1 - 0.99999, 1}, {1e-05, "src DCY 1e-05", 1 - 1e-05, 1}}},
      {"CountZero", 0.2, 0.8, 0, {}},
      {"SmallestBelowLimit", 9e-06, 0.8, 2, {}},
      {"LargestAboveLimit", 0.2, 1.0, 2, {}},
      {"SmallestAboveLargest", 0.8, 0.2, 2, {}},
      {"CountAboveLimit", 0.2, 0.8, 1000001, {}},
      {"NaN", std::nan(""), 0.8, 2, {}},
  };
  for (const SDecayCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh net for each case, so IDs and positions do not depend on the cases before.
    SStructScenario s;
    CCmdAddDecayNeurons command(s.context, c.smallest, c.largest, c.count, 60);
    EXPECT_EQ(command.GetName(), "Add Decay Neurons");
    CheckAuxiliaryNeurons(s, command, c.expected, AF_IDENTICAL, true);
  }
}

struct SDelayCase {
  const char *name;
  // There is no count, because each whole length from smallest to largest gets its own neuron: 2
  // to 4 makes three.
  int32_t smallest, largest;
  std::vector<SExpectedAux> expected;
};

TEST(CmdAddDelayNeurons, Table) {
  // Lengths 2 and 10000 are the outermost ones accepted. Unlike the other two tables, this one
  // expects the smallest value first.
  const SDelayCase cases[] = {
      {"TwoToFour",
       2,
       4,
       {{2, "src DLY 2", 1, 2}, {3, "src DLY 3", 1, 3}, {4, "src DLY 4", 1, 4}}},
      {"TwoToTwo", 2, 2, {{2, "src DLY 2", 1, 2}}},
      {"LongestAllowed", 9999, 10000, {{9999, "src DLY 9999", 1, 9999}, {10000, "src DLY 10000", 1, 10000}}},
      {"OneIsTooShort", 1, 4, {}},
      {"TooLong", 2, 10001, {}},
      {"Reversed", 4, 2, {}},
  };
  for (const SDelayCase &c : cases) {
    SCOPED_TRACE(c.name);
    SStructScenario s;
    CCmdAddDelayNeurons command(s.context, c.smallest, c.largest, 60);
    EXPECT_EQ(command.GetName(), "Add Delay Neurons");
    CheckAuxiliaryNeurons(s, command, c.expected, AF_IDENTICAL, false);
    // Does nothing for the refused cases, whose neuron list is empty.
    for (CNeuron *aux : command.GetNeurons())
      EXPECT_EQ(aux->m_actSustain, 0.0);
  }
}

struct SIntegratorCase {
  const char *name;
  uint32_t smallest, largest, count;
  std::vector<SExpectedAux> expected;
};

TEST(CmdAddIntegratorNeurons, Table) {
  std::vector<SExpectedAux> tenToOne;
  // Stops when the capacity reaches 0, before 1.0 / capacity would divide by zero or the unsigned
  // counter wrap.
  for (uint32_t capacity = 10; capacity >= 1; --capacity)
    tenToOne.push_back({double(capacity), "src INT" + std::to_string(capacity),
                        1.0 / capacity, 1});
  // Capacities are whole numbers, so the range must divide evenly by count - 1. From 7 to 1 in
  // three neurons is a step of 6 / 2 = 3, giving 7, 4, 1, while 10 to 1 in five would need 9 / 4
  // and is refused. The capacity 4294967295 would be printed as a negative number if the name were
  // formatted as a signed 32-bit value.
  const SIntegratorCase cases[] = {
      {"TenToOne", 1, 10, 10, tenToOne},
      {"ThreeEquidistant", 1, 7, 3,
       {{7, "src INT7", 1.0 / 7, 1}, {4, "src INT4", 1.0 / 4, 1}, {1, "src INT1", 1.0, 1}}},
      {"TwoNeedNoDivision", 2, 9, 2, {{9, "src INT9", 1.0 / 9, 1}, {2, "src INT2", 0.5, 1}}},
      {"LargestCapacityNamedUnsigned", 1, 4294967295u, 1,
       {{4294967295.0, "src INT4294967295", 1.0 / 4294967295.0, 1}}},
      {"NotEquidistant", 1, 10, 5, {}},
      {"CapacityZero", 0, 10, 2, {}},
      {"Reversed", 9, 2, 2, {}},
      {"CountZero", 1, 10, 0, {}},
      {"CountAboveLimit", 1, 10, 1000001, {}},
  };
  for (const SIntegratorCase &c : cases) {
    SCOPED_TRACE(c.name);
    SStructScenario s;
    CCmdAddIntegratorNeurons command(s.context, c.smallest, c.largest, c.count, 60);
    EXPECT_EQ(command.GetName(), "Add Integrator Neurons");
    // The sustain is not the parameter here. The capacity is checked through the name and the link
    // weight, and the fixed sustain of 1.0 in the loop below.
    CheckAuxiliaryNeurons(s, command, c.expected, AF_IDENTICAL_M11, false);
    for (CNeuron *aux : command.GetNeurons())
      EXPECT_EQ(aux->m_actSustain, 1.0);
  }
}

TEST(CmdAddAuxiliaryNeurons, NeuronAndLinkProperties) {
  SStructScenario s;
  CNeuron *source = s.build.Neuron(NT_INPUT, "in");
  s.sources = {source};
  // Equal limits with a count of 1 are valid and give one neuron with sustain 0.5.
  CCmdAddDecayNeurons command(s.context, 0.5, 0.5, 1, 60);
  command.SetSources(&s.sources);
  ASSERT_TRUE(command.Execute());
  const CNeuron *aux = command.GetNeurons()[0];
  const CLink *link = command.GetLinks()[0];
  // The new neuron is hidden even though its source is an input neuron.
  EXPECT_EQ(aux->m_neuronType, NT_HIDDEN);
  EXPECT_EQ(aux->GetThreshold(), 0.0);
  EXPECT_TRUE(aux->m_locked);
  EXPECT_EQ(aux->m_outputFireLevel, OFL_ACT);
  EXPECT_FALSE(aux->m_useNormalization);
  EXPECT_FALSE(aux->m_useActIgnoreVal);
  EXPECT_EQ(aux->m_fireThresLow, -3.4028234663852886e38);
  EXPECT_EQ(aux->m_fireThresHi, -3.4028234663852886e38);
  EXPECT_FALSE(aux->m_displayAct);
  EXPECT_TRUE(aux->m_displayName);
  EXPECT_EQ(aux->m_act, 0.0);
  EXPECT_EQ(aux->m_outputRecovTime, 1);
  EXPECT_TRUE(link->m_locked);
  EXPECT_FALSE(link->m_displayWeight);
  // With the next check this shows that the link is attached at both ends.
  ASSERT_EQ(aux->m_inputLinks.size(), 1u);
  EXPECT_EQ(source->m_outputLinks.back(), link);
}

TEST(CmdAddAuxiliaryNeurons, PositionsAreCappedAtTheCanvasEdge) {
  SStructScenario s;
  s.sources = {s.build.Neuron(NT_HIDDEN, "edge", CPoint(29990, 29900))};
  CCmdAddDelayNeurons command(s.context, 2, 4, 60);
  command.SetSources(&s.sources);
  ASSERT_TRUE(command.Execute());
  // Uncapped, y would be 29900 + 2 * 60 = 30020.
  EXPECT_EQ(command.GetNeurons()[0]->m_position, CPoint(29990, 30000));
  // The third neuron has an x offset of 60, so 30050 is capped as well.
  EXPECT_EQ(command.GetNeurons()[2]->m_position, CPoint(30000, 30000));
}

TEST(CmdAddAuxiliaryNeurons, SourceOutsideTheNetCreatesNothing) {
  SStructScenario s;
  s.Row(1, 1000);
  // Never added to the net, although the command gets it as a source.
  CNeuron stray;
  s.sources = {&stray};
  const std::vector<uint8_t> before = NetBytes(s.net);
  CCmdAddDelayNeurons command(s.context, 2, 3, 60);
  command.SetSources(&s.sources);
  EXPECT_FALSE(command.Execute());
  EXPECT_TRUE(command.GetNeurons().empty());
  // The refusal must not leave a link hanging on the stray neuron, which the comparison of the
  // net's bytes could not show.
  EXPECT_TRUE(stray.m_outputLinks.empty());
  EXPECT_EQ(NetBytes(s.net), before);
}

// Digits after the third decimal are cut and trailing zeros dropped. An exponent has to survive
// the cut, as in 1e-05. The value 0.6000000000000001 is what 0.8 - 0.2 yields in double
// arithmetic, so a computed step still gets a short name.
TEST(CmdAddDecayNeurons, FormatSustain) {
  EXPECT_EQ(CCmdAddDecayNeurons::FormatSustain(0.8), "0.8");
  EXPECT_EQ(CCmdAddDecayNeurons::FormatSustain(0.12345), "0.123");
  EXPECT_EQ(CCmdAddDecayNeurons::FormatSustain(1e-05), "1e-05");
  EXPECT_EQ(CCmdAddDecayNeurons::FormatSustain(0.6000000000000001), "0.6");
  EXPECT_EQ(CCmdAddDecayNeurons::FormatSustain(0.5), "0.5");
}

} // namespace
