// The transfer of the script records to and from neurons and links, where
// the scripts' table does not reach: thresholds and weights held by shared
// weights, values that are no numbers, lengths beyond a record's range.

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "scripting/ScriptPropertyTransfer.h"
#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(ScriptPropertyTransferTest, SharedThresholdsAndWeightsAreReadAndWritten) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *source = build.Neuron(NT_INPUT, "s");
  CNeuron *target = build.Neuron(NT_HIDDEN, "t");
  CLink *link = build.Link(source, target, 0.25);
  CSharedWeight *threshold = build.Shared(1.5);
  CSharedWeight *weight = build.Shared(-0.75);
  threshold->AddSharer(target);
  weight->AddSharer(link);

  SNeuronProp neuron;
  GetNeuronProp(neuron, *target);
  EXPECT_EQ(neuron.actThres, 1.5);
  neuron.actThres = 1e300;
  ApplyNeuronProp(neuron, *target);
  EXPECT_EQ(threshold->m_sharedValue, double(FLT_MAX));

  SLinkProp prop;
  GetLinkProp(prop, *link);
  EXPECT_EQ(prop.weight, -0.75);
  prop.weight = 2.0;
  ApplyLinkProp(prop, *link);
  EXPECT_EQ(weight->m_sharedValue, 2.0);
  EXPECT_EQ(link->GetOwnWeight(), 0.25);
}

TEST(ScriptPropertyTransferTest, ValuesThatAreNoNumbersAreLimited) {
  CNeuron neuron;
  neuron.m_neuronType = NT_HIDDEN;
  SNeuronProp prop;
  GetNeuronProp(prop, neuron);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  prop.actSustain = nan;
  prop.leakage = nan;
  prop.binDiffSlope = -0.5;
  ApplyNeuronProp(prop, neuron);
  EXPECT_EQ(neuron.m_actSustain, 0.0);
  EXPECT_EQ(neuron.m_leakage, 0.0);
  EXPECT_EQ(neuron.m_binDiffSlope, 0.0);
}

TEST(ScriptPropertyTransferTest, FlagsOfAnUnfilledRecordAreReadAsBytes) {
  // A record a script declared and did not fill holds stray bytes: its
  // flags are on for any byte but 0.
  SLinkProp link;
  std::memset(&link, 0x20, sizeof(link));
  link.length = 3;
  link.weight = 1.0;
  CLink target;
  ApplyLinkProp(link, target);
  EXPECT_TRUE(target.m_locked);
  EXPECT_TRUE(target.m_displayWeight);
  SNeuronProp neuron;
  std::memset(&neuron, 0x20, sizeof(neuron));
  CNeuron output;
  output.m_neuronType = NT_OUTPUT;
  ApplyNeuronProp(neuron, output);
  EXPECT_TRUE(output.m_useNormalization);
  EXPECT_TRUE(output.m_isPixel);
  EXPECT_TRUE(output.m_locked);
}

TEST(ScriptPropertyTransferTest, LinkLengthsAndTheirDelayLines) {
  CLink link;
  link.SetLength(70000);
  SLinkProp prop;
  GetLinkProp(prop, link);
  EXPECT_EQ(prop.length, 65535) << "longer than the record holds";
  prop.length = 7;
  ApplyLinkProp(prop, link);
  EXPECT_EQ(link.GetLength(), 7);
  EXPECT_EQ(link.GetDelayLine().size(), 7u);
  prop.length = 0;
  ApplyLinkProp(prop, link);
  EXPECT_EQ(link.GetLength(), 1);
}

} // namespace
