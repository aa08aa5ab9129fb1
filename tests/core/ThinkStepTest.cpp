//===- ThinkStepTest.cpp - The think step ---------------------------------===//
//
// Expected values are computed here from the neuron formulas with plain
// arithmetic, independently of the neuron code.
//
//===----------------------------------------------------------------------===//

#include "core/Link.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/MultiThreadingConfig.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"

#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Runs think steps on nets built in the tests and checks activations, outputs, the winner and the
// lists of changed objects. A test adds neurons and links, calls AnalyseStructure, without which
// ThinkStep does nothing, and then steps the net. Later parts compare a serial net with a copy
// spread over the shared thread pool, and record the calls a net makes to the WebLink service. The
// pool, the threading settings and that service are global, so PoolScope and the WebLink fixture
// put things back when a test ends.
double Logistic(double x, double steepness) { return 1.0 / (std::exp(-x * steepness) + 1.0); }

/// Output of a neuron with fire thresholds 0 and output = activation.
double FiredOutput(double act) { return act >= 0.0 ? act : 0.0; }

/// An input neuron that keeps its activation from step to step.
CNeuron *HeldInput(CNetBuilder &build, const std::string &name, double act) {
  CNeuron *input = build.Neuron(NT_INPUT, name);
  // A sustain of 1.0 carries the whole activation into the next step, so a test can set it once
  // and step many times.
  input->m_actSustain = 1.0;
  input->SetActivation(act, false);
  return input;
}

// The activation becomes the net input minus the threshold, so expected values are plain sums. The
// neuron is returned to let the call wrap a builder call.
CNeuron *Identical(CNeuron *neuron, double threshold = 0.0) {
  neuron->m_actFunc = AF_IDENTICAL;
  neuron->m_actThres = threshold;
  return neuron;
}

TEST(ThinkStep, UnanalysedNetDoesNothing) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = HeldInput(build, "i", 1.0);
  CNeuron *output = build.Neuron(NT_OUTPUT, "o");
  build.Link(input, output);
  EXPECT_FALSE(net.ThinkStep(nullptr, false));
  EXPECT_EQ(net.GetThinkStepCount(), 0u);
  EXPECT_EQ(output->m_act, 0.0);
}

TEST(ThinkStep, ThreeLayerNetMatchesTheFormulas) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *i1 = build.Neuron(NT_INPUT, "i1");
  CNeuron *i2 = build.Neuron(NT_INPUT, "i2");
  CNeuron *h1 = build.Neuron(NT_HIDDEN, "h1");
  CNeuron *h2 = build.Neuron(NT_HIDDEN, "h2");
  CNeuron *o = Identical(build.Neuron(NT_OUTPUT, "o"), 0.05);
  CNeuron *p = Identical(build.Neuron(NT_OUTPUT, "p"), -0.3);
  h1->m_actThres = 0.1;
  h2->m_actThres = -0.2;
  h2->m_expLogistic = 2.0;
  build.Link(i1, h1, 0.4);
  build.Link(i2, h1, -0.3);
  build.Link(i1, h2, 0.25);
  build.Link(i2, h2, 0.6);
  build.Link(h1, o, 0.7);
  build.Link(h2, o, -0.5);
  build.Link(h1, p, 0.2);
  build.Link(h2, p, 0.1);
  ASSERT_EQ(net.AnalyseStructure(nullptr, false), 0u);
  i1->SetActivation(0.5, false);
  i2->SetActivation(1.0, false);

  ASSERT_TRUE(net.ThinkStep(nullptr, false));

  // h1 gets 0.2 - 0.3 - 0.1 = -0.2, and 3.0 is the steepness a neuron has when the test sets none.
  // The result is about 0.354.
  double eh1 = Logistic(0.4 * 0.5 + -0.3 * 1.0 - 0.1, 3.0);
  double eh2 = Logistic(0.25 * 0.5 + 0.6 * 1.0 + 0.2, 2.0);
  // About 0.248 - 0.432 - 0.05 = -0.234, so o stays silent and p, at about 0.457, wins.
  double eo = 0.7 * eh1 + -0.5 * eh2 - 0.05;
  double ep = 0.2 * eh1 + 0.1 * eh2 + 0.3;
  EXPECT_DOUBLE_EQ(h1->m_act, eh1);
  EXPECT_DOUBLE_EQ(h2->m_act, eh2);
  EXPECT_DOUBLE_EQ(h1->m_output, FiredOutput(eh1));
  EXPECT_DOUBLE_EQ(o->m_act, eo);
  EXPECT_DOUBLE_EQ(o->m_netInput, eo);
  EXPECT_DOUBLE_EQ(o->m_output, FiredOutput(eo)); // negative: does not fire
  EXPECT_DOUBLE_EQ(p->m_act, ep);
  EXPECT_DOUBLE_EQ(p->m_output, FiredOutput(ep));
  EXPECT_EQ(net.GetWinner(), eo > ep ? o : p);
  EXPECT_EQ(net.GetThinkStepCount(), 1u);
}

TEST(ThinkStep, DelayLineDeliversAfterItsLength) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = HeldInput(build, "i", 1.0);
  CNeuron *output = Identical(build.Neuron(NT_OUTPUT, "o"));
  build.Link(input, output, 0.5, 3);
  ASSERT_EQ(net.AnalyseStructure(nullptr, false), 0u);
  std::vector<double> seen;
  for (int step = 0; step < 4; ++step) {
    net.ThinkStep(nullptr, false);
    seen.push_back(output->m_act);
  }
  // With length 3 the value sent in step 1 arrives in step 3 as 0.5 * 1.0; steps 1 and 2 still
  // read the empty line.
  EXPECT_EQ(seen, (std::vector<double>{0.0, 0.0, 0.5, 0.5}));
}

TEST(ThinkStep, SelfLoopDeliversThePreviousStep) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = HeldInput(build, "i", 1.0);
  CNeuron *hidden = Identical(build.Neuron(NT_HIDDEN, "h"));
  CNeuron *output = Identical(build.Neuron(NT_OUTPUT, "o"));
  build.Link(input, hidden, 1.0);
  build.Link(hidden, hidden, 1.0);
  build.Link(hidden, output, 1.0);
  ASSERT_EQ(net.AnalyseStructure(nullptr, false), 0u);
  // The loop returns what h had one step earlier, so h = 1 + previous h. The output runs after the
  // hidden layer and sees the new value at once.
  for (double expected : {1.0, 2.0, 3.0}) {
    net.ThinkStep(nullptr, false);
    EXPECT_EQ(hidden->m_act, expected);
    EXPECT_EQ(output->m_act, expected);
  }
}

namespace {

/// A held input i feeding a hidden neuron h, an output o and a context
/// neuron c fed by o (a loop-back) that feeds h, all links of weight 1.
struct SContextLoopNet {
  explicit SContextLoopNet(bool identical) {
    CNetBuilder build(net);
    input = HeldInput(build, "i", 1.0);
    hidden = build.Neuron(NT_HIDDEN, "h");
    output = build.Neuron(NT_OUTPUT, "o");
    context = build.Neuron(NT_HIDDEN, "c");
    if (identical)
      for (CNeuron *neuron : {hidden, output, context})
        Identical(neuron);
    build.Link(input, hidden, 1.0);
    build.Link(hidden, output, 1.0);
    build.Link(output, context, 1.0);
    build.Link(context, hidden, 1.0);
    // Tests have to assert this flag first: it is true only if the analysis reports nothing and c
    // is placed in the context list, on which their expected numbers rest.
    analysed = net.AnalyseStructure(nullptr, false) == 0 && context->m_layerIndex == LI_CONTEXT;
  }
  CNeuronNet net;
  CNeuron *input, *hidden, *output, *context;
  bool analysed;
};

} // namespace

TEST(ThinkStep, ContextNeuronFedByAnOutputDeliversTheLastStep) {
  SContextLoopNet loop(true);
  ASSERT_TRUE(loop.analysed);
  // The context list runs before the hidden layer: c takes the output o had
  // in the step before, and h = 1 + c.
  std::vector<double> hiddenSeen;
  std::vector<double> contextSeen;
  for (int step = 0; step < 4; ++step) {
    loop.net.ThinkStep(nullptr, false);
    hiddenSeen.push_back(loop.hidden->m_act);
    contextSeen.push_back(loop.context->m_act);
  }
  // Step 1 starts with o at 0, giving c = 0 and h = o = 1; step 2 then has c = 1 and h = 2.
  EXPECT_EQ(contextSeen, (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
  EXPECT_EQ(hiddenSeen, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

//===----------------------------------------------------------------------===//
// SOFTMAX and the winner
//===----------------------------------------------------------------------===//

/// Output neurons fed by one held input of activation 1 through weight 0;
/// their net input is minus their threshold.
class SoftmaxNet {
public:
  SoftmaxNet() : m_build(m_net) { m_input = HeldInput(m_build, "i", 1.0); }
  CNeuron *Output(uint8_t actFunc, double netInput) {
    CNeuron *output = m_build.Neuron(NT_OUTPUT, "o" + std::to_string(m_net.GetNextID()));
    output->m_actFunc = actFunc;
    output->m_actThres = -netInput;
    m_build.Link(m_input, output, 0.0);
    return output;
  }
  CNeuronNet &Net() { return m_net; }

private:
  CNeuronNet m_net;
  CNetBuilder m_build;
  CNeuron *m_input;
};

TEST(ThinkStep, SoftmaxNormalisesTheLayer) {
  SoftmaxNet s;
  CNeuron *a = s.Output(AF_SOFTMAX, 0.0);
  CNeuron *b = s.Output(AF_SOFTMAX, 0.0);
  CNeuron *c = s.Output(AF_SOFTMAX, std::log(2.0));
  ASSERT_EQ(s.Net().AnalyseStructure(nullptr, false), 0u);
  s.Net().ThinkStep(nullptr, false);
  // The exponentials are 1, 1 and 2, so the sum is 4 and the shares are 0.25, 0.25 and 0.5.
  EXPECT_NEAR(a->m_act, 0.25, 1e-15);
  EXPECT_NEAR(b->m_act, 0.25, 1e-15);
  EXPECT_NEAR(c->m_act, 0.5, 1e-15);
  EXPECT_NEAR(s.Net().GetOutputLayer().m_softmaxSum, 4.0, 1e-15);
  EXPECT_EQ(s.Net().GetWinner(), c);
}

TEST(ThinkStep, SoftmaxSumOfZeroLeavesTheLayer) {
  SoftmaxNet s;
  CNeuron *a = s.Output(AF_SOFTMAX, -1000.0); // exp underflows to 0
  ASSERT_EQ(s.Net().AnalyseStructure(nullptr, false), 0u);
  s.Net().ThinkStep(nullptr, false);
  // Dividing by the sum would give 0 / 0, which is NaN; the raw 0 has to stay.
  EXPECT_EQ(a->m_act, 0.0);
  EXPECT_EQ(s.Net().GetOutputLayer().m_softmaxSum, 0.0);
}

TEST(ThinkStep, SoftmaxNormalisesOnlyTheSoftmaxNeurons) {
  SoftmaxNet s;
  CNeuron *a = s.Output(AF_SOFTMAX, std::log(3.0));
  CNeuron *b = s.Output(AF_IDENTICAL, 0.7);
  CNeuron *c = s.Output(AF_SOFTMAX, 0.0);
  ASSERT_EQ(s.Net().AnalyseStructure(nullptr, false), 0u);
  s.Net().ThinkStep(nullptr, false);
  EXPECT_NEAR(a->m_act, 0.75, 1e-15);
  EXPECT_NEAR(b->m_act, 0.7, 1e-15);
  EXPECT_NEAR(c->m_act, 0.25, 1e-15);
  // This sum takes the values before normalising, 3 + 0.7 + 1, with b included. The softmax sum
  // leaves b out: 3 + 1 = 4, hence 0.75 and 0.25.
  EXPECT_NEAR(s.Net().GetOutputLayer().m_activationSum, 4.7, 1e-14);
  EXPECT_NEAR(s.Net().GetOutputLayer().m_softmaxSum, 4.0, 1e-14);
}

TEST(ThinkStep, WinnerTiesGoToTheFirstAndNaNKeepsThePrevious) {
  SoftmaxNet s;
  CNeuron *a = s.Output(AF_IDENTICAL, 0.4);
  CNeuron *b = s.Output(AF_IDENTICAL, 0.4);
  ASSERT_EQ(s.Net().AnalyseStructure(nullptr, false), 0u);
  s.Net().ThinkStep(nullptr, false);
  EXPECT_EQ(s.Net().GetWinner(), a);

  // NaN thresholds make both activations NaN. Comparisons with NaN are false, so no neuron can
  // beat another and the winner of the last step remains.
  a->m_actThres = std::nan("");
  b->m_actThres = std::nan("");
  s.Net().ThinkStep(nullptr, false);
  ASSERT_TRUE(std::isnan(a->m_act));
  EXPECT_EQ(s.Net().GetWinner(), a);
}

TEST(ThinkStep, SetWinnerNameMovesTheName) {
  SoftmaxNet s;
  CNeuron *a = s.Output(AF_IDENTICAL, 0.1);
  CNeuron *b = s.Output(AF_IDENTICAL, 0.9);
  a->m_name = "Class A";
  ASSERT_EQ(s.Net().AnalyseStructure(nullptr, false), 0u);
  s.Net().ThinkStep(nullptr, false);
  s.Net().SetWinnerName("Class A");
  EXPECT_EQ(a->m_name, "");
  EXPECT_EQ(b->m_name, "Class A");
}

//===----------------------------------------------------------------------===//
// Processing order and the collected list
//===----------------------------------------------------------------------===//

TEST(ThinkStep, CollectedListFollowsTheProcessingOrder) {
  // The neurons are created as x, o, h, i, so a list in creation order could not pass for one in
  // processing order.
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *isolated = Identical(build.Neuron(NT_HIDDEN, "x"));
  CNeuron *output = Identical(build.Neuron(NT_OUTPUT, "o"));
  CNeuron *hidden = build.Neuron(NT_HIDDEN, "h");
  CNeuron *input = HeldInput(build, "i", 1.0);
  CLink *ih = build.Link(input, hidden, 0.5);
  CLink *ho = build.Link(hidden, output, 0.5);
  // x has no links, which accounts for the two masked flags; any other flag still fails the test.
  ASSERT_EQ(net.AnalyseStructure(nullptr, false) & ~uint32_t(NSF_MISSING_INPUT_LINKS |
                                                              NSF_MISSING_OUTPUT_LINKS),
            0u);
  // A sustain of 0.5 shows how often x is computed: once turns 1.0 into 0.5, twice would leave
  // 0.25.
  isolated->m_actSustain = 0.5;
  isolated->m_act = 1.0;
  net.m_displayFlags = CNeuronNet::kShowLinkTransport;

  CGraphObjList collected;
  ASSERT_TRUE(net.ThinkStep(&collected, false));
  // The input's activation was set before the step and does not change; its
  // output does. The isolated list runs after the output layer and its
  // winner; links carrying a value come last.
  CGraphObjList expected{input, hidden, hidden, output, output, output, isolated, isolated, ih, ho};
  EXPECT_EQ(collected, expected);
  EXPECT_EQ(isolated->m_act, 0.5) << "computed once per step";
}

TEST(ThinkStep, LoopBackSourcesAreNotComputedTwice) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = HeldInput(build, "i", 1.0);
  CNeuron *hidden = Identical(build.Neuron(NT_HIDDEN, "h"));
  CNeuron *output = Identical(build.Neuron(NT_OUTPUT, "o"));
  CNeuron *context = Identical(build.Neuron(NT_HIDDEN, "c"));
  build.Link(input, hidden, 1.0);
  build.Link(hidden, output, 1.0);
  build.Link(output, context, 1.0);
  build.Link(context, hidden, 0.0);
  // The output is both a loop-back source and a member of the output layer. With half its
  // activation sustained, a second computation in step 1 would already give 1 + 0.5 * 1 = 1.5 in
  // place of 1.0.
  output->m_actSustain = 0.5;
  ASSERT_EQ(net.AnalyseStructure(nullptr, false), 0u);
  ASSERT_EQ(net.GetLoopBackSources().GetCount(), 1u);
  net.ThinkStep(nullptr, false);
  EXPECT_EQ(output->m_act, 1.0);
  net.ThinkStep(nullptr, false);
  EXPECT_EQ(output->m_act, 1.5);
}

TEST(ThinkStep, ResetActivationsReturnsToRest) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = HeldInput(build, "i", 1.0);
  CNeuron *output = Identical(build.Neuron(NT_OUTPUT, "o"));
  CLink *link = build.Link(input, output, 0.5, 2);
  ASSERT_EQ(net.AnalyseStructure(nullptr, false), 0u);
  net.ThinkStep(nullptr, false);
  net.ThinkStep(nullptr, false);
  ASSERT_NE(output->m_act, 0.0);
  net.ResetActivations();
  // The sustain of 1.0 does not protect the input from the reset, so a caller has to set it again.
  EXPECT_EQ(input->m_act, 0.0);
  EXPECT_EQ(output->m_act, 0.0);
  EXPECT_EQ(output->m_output, 0.0);
  EXPECT_EQ(output->m_netInput, 0.0);
  EXPECT_EQ(link->GetCurrentValue(), 0.0);
  // Values still travelling in the delay line have to go too, or they would arrive in a later
  // step.
  for (double slot : link->GetDelayLine())
    EXPECT_EQ(slot, 0.0);
}

TEST(ThinkStep, AResetNetThinksAsANewOne) {
  // A context neuron fed by the output (a loop-back) and a hidden neuron
  // whose activation was set by force: after the reset nothing is held, so
  // the first step computes every neuron, as in a net that never thought.
  SContextLoopNet loop(false);
  ASSERT_TRUE(loop.analysed);
  CNeuronNet &net = loop.net;
  CNeuron *input = loop.input, *hidden = loop.hidden, *output = loop.output;
  CNeuron *context = loop.context;
  auto think = [&] {
    std::vector<double> seen;
    for (int step = 0; step < 3; ++step) {
      input->SetActivation(1.0, false);
      net.ThinkStep(nullptr, false);
      for (CNeuron *neuron : {hidden, output, context})
        seen.push_back(neuron->m_act);
    }
    return seen;
  };
  const std::vector<double> fresh = think();
  // Entry 2 is c after step 1. It reads the output's initial 0, and the logistic of 0 is 0.5; a
  // skipped neuron would still show 0.
  ASSERT_EQ(fresh[2], Logistic(0.0, 3.0)) << "the context neuron is computed in the first step";
  for (bool fastThink : {true, false}) {
    SCOPED_TRACE(fastThink ? "compiled plan" : "neurons' own path");
    // Both ways of computing a step have to match the run made before any reset exactly.
    net.SetFastThinkEnabled(fastThink);
    // Leaves a forced activation behind that the reset has to release; otherwise h would hold 0.7
    // in the next step.
    hidden->SetActivation(0.7, true);
    net.ResetActivations();
    EXPECT_EQ(think(), fresh);
  }
}

//===----------------------------------------------------------------------===//
// Serial and pooled steps agree
//===----------------------------------------------------------------------===//

/// A random net with several hidden layers, cycles, self-loops, delays and
/// a SOFTMAX output layer, without random input functions or firing bands.
void BuildRandomNet(CNeuronNet &net, uint32_t seed) {
  // The seed fixes the generator's sequence, so two calls with the same seed in one program build
  // the same net. An added or moved draw changes what is drawn after it.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> weight(-1.0, 1.0);
  std::uniform_int_distribution<int> length(1, 4);
  CNetBuilder build(net);
  std::vector<CNeuron *> inputs;
  std::vector<CNeuron *> hidden;
  std::vector<CNeuron *> outputs;
  for (int i = 0; i < 40; ++i)
    inputs.push_back(HeldInput(build, "i" + std::to_string(i), (i % 7) * 0.13));
  const uint8_t functions[] = {AF_LOGISTIC, AF_TAN_H, AF_IDENTICAL, AF_RELU, AF_SOFTSIGN};
  for (int i = 0; i < 240; ++i) {
    CNeuron *neuron = build.Neuron(NT_HIDDEN);
    neuron->m_actFunc = functions[random() % 5];
    // A multiple of 11 takes IF_MAX before 13 is tested, so 0 and 143 become IF_MAX, not IF_AVG.
    neuron->m_inputFunc = (i % 11 == 0) ? IF_MAX : (i % 13 == 0) ? IF_AVG : IF_SUM;
    neuron->m_actThres = weight(random) * 0.2;
    neuron->m_actSustain = (i % 3) * 0.25;
    hidden.push_back(neuron);
  }
  for (int i = 0; i < 12; ++i) {
    CNeuron *neuron = build.Neuron(NT_OUTPUT, "o" + std::to_string(i));
    neuron->m_actFunc = i < 8 ? AF_SOFTMAX : AF_LOGISTIC;
    outputs.push_back(neuron);
  }
  // Forward links in bands, then backward links and self-loops.
  for (size_t h = 0; h < hidden.size(); ++h) {
    // The 240 hidden neurons form four bands of 60. Band 0 is fed by the inputs and each later
    // band by the one before it; neuron 75 is in band 1 and draws from neurons 0 to 59.
    size_t band = h / 60;
    const std::vector<CNeuron *> *sources = &inputs;
    size_t first = 0;
    size_t count = inputs.size();
    if (band > 0) {
      sources = &hidden;
      first = (band - 1) * 60;
      count = 60;
    }
    for (size_t k = 0; k < count; ++k)
      if (random() % 3 != 0)
        build.Link((*sources)[first + k], hidden[h], weight(random), length(random));
  }
  for (CNeuron *output : outputs)
    for (size_t h = 180; h < hidden.size(); ++h)
      build.Link(hidden[h], output, weight(random), length(random));
  for (int k = 0; k < 200; ++k) {
    // Sources are 60 to 239 and targets 0 to 119, so no such link leads to a later band, though it
    // may stay inside band 1.
    CNeuron *from = hidden[60 + random() % 180];
    CNeuron *to = hidden[random() % 120];
    build.Link(from, to, weight(random) * 0.3, length(random));
  }
  // Both ends come from all 240 neurons, so a link is a self-loop only when the two draws agree.
  for (int k = 0; k < 10; ++k)
    build.Link(hidden[random() % hidden.size()], hidden[random() % hidden.size()], 0.1);
  build.Link(outputs[0], hidden[5], 0.2);
}

/// Makes every layer of \p net that is worth it spread over the pool.
class PoolScope {
public:
  explicit PoolScope(CNeuronNet &net)
      : m_saved(GetMultiThreadingConfig()), m_savedProcessors(g_processorCount.load()) {
    // Processor count and settings come first, because UpdateLayerThreadCounts below derives the
    // counts from them.
    SetProcessorCount(4);
    CMultiThreadingConfig config;
    config.m_enabled = true;
    config.m_neuronsPerThread = 4;
    config.m_activationThreshold = 1;
    config.m_firingThreshold = 1;
    config.m_teachingThreshold = 1;
    SetMultiThreadingConfig(config);
    net.UpdateLayerThreadCounts();
    CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
    pool.SetThreadCount(4);
    // Ties the global pool to this net before the workers start; a net the pool was not set up for
    // has to step without it.
    pool.SetProcessor(&net);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityNormal);
  }
  // The workers stop before the processor is cleared, so none of them is left running with no net
  // to work for. An instance has to be declared after its net, so that this runs while the net
  // still exists.
  ~PoolScope() {
    CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
    pool.StopWorkers();
    pool.SetProcessor(nullptr);
    SetMultiThreadingConfig(m_saved);
    SetProcessorCount(m_savedProcessors);
  }

private:
  CMultiThreadingConfig m_saved;
  uint16_t m_savedProcessors;
};

// Compares the stored bytes, not the values: 0.0 and -0.0 differ, while two NaNs of the same
// pattern match.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ThinkStep, SerialAndPooledStepsAreBitIdentical) {
  CNeuronNet serial;
  BuildRandomNet(serial, 4711);
  CNeuronNet pooled;
  // Both nets must hold the same neurons in the same order, since the results are compared by
  // index below and the winners by ID.
  pooled.CopyFrom(serial, true);
  ASSERT_EQ(serial.AnalyseStructure(nullptr, false), 0u);
  ASSERT_EQ(pooled.AnalyseStructure(nullptr, false), 0u);
  ASSERT_GT(serial.GetHiddenLayerCount(), 2u);
  ASSERT_GT(serial.GetLoopBackLinkCount(), 0);

  PoolScope scope(pooled);
  ASSERT_GT(pooled.GetHiddenLayer(0).GetPass1ThreadCount(), 1);
  for (int step = 0; step < 25; ++step) {
    CGraphObjList serialChanged;
    CGraphObjList pooledChanged;
    ASSERT_TRUE(serial.ThinkStep(&serialChanged, false));
    ASSERT_TRUE(pooled.ThinkStep(&pooledChanged, false));
    EXPECT_EQ(serialChanged.size(), pooledChanged.size()) << "step " << step;
  }
  const auto &a = serial.GetNeurons();
  const auto &b = pooled.GetNeurons();
  ASSERT_EQ(a.size(), b.size());
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameBits(a[i]->m_act, b[i]->m_act) || !SameBits(a[i]->m_output, b[i]->m_output) ||
        !SameBits(a[i]->m_netInput, b[i]->m_netInput))
      ++differing;
  EXPECT_EQ(differing, 0u);
  ASSERT_NE(serial.GetWinner(), nullptr);
  EXPECT_EQ(serial.GetWinner()->m_id, pooled.GetWinner()->m_id);
}

TEST(ThinkStep, PoolOfAnotherNetIsNotUsed) {
  CNeuronNet net;
  BuildRandomNet(net, 99);
  CNeuronNet other;
  ASSERT_EQ(net.AnalyseStructure(nullptr, false), 0u);
  PoolScope scope(other); // the pool runs for another net
  // PoolScope updated the thread counts of other only. This call gives net counts from the same
  // low thresholds, so that its layers are ready to be spread when the step meets a pool set up
  // for another net.
  net.UpdateLayerThreadCounts();
  CNeuronNet reference;
  BuildRandomNet(reference, 99);
  ASSERT_EQ(reference.AnalyseStructure(nullptr, false), 0u);
  net.ThinkStep(nullptr, false);
  reference.ThinkStep(nullptr, false);
  EXPECT_EQ(net.GetWinner()->m_id, reference.GetWinner()->m_id);
  EXPECT_EQ(other.GetWinner(), nullptr);
}

//===----------------------------------------------------------------------===//
// WebLink hooks
//===----------------------------------------------------------------------===//

/// Records what the net asks of WebLink.
class CRecordingWeblink final : public INetWeblinkService {
public:
  bool IsStopped() override { return stopped; }
  bool HasClientConnections() override { return clients; }
  void FlushAllClients() override { ++flushes; }
  // Each entry joins the kind of call and the neuron's name, so comparing the vector also checks
  // the order of the calls.
  void SendPublishedStepSignals(CNeuron &neuron) override { calls.push_back("step+" + neuron.m_name); }
  void SendExternalStepSignal(CNeuron &neuron) override { calls.push_back("step~" + neuron.m_name); }
  void SendRequestedValues(CNeuron &neuron) override { calls.push_back("value~" + neuron.m_name); }
  // Presence of the name decides, not the stored bool, which is why the test clears the map to end
  // a wait.
  bool IsWaitingForTransfer(const CNeuron &neuron) override { return waiting.count(neuron.m_name) > 0; }
  void ResetClientContexts(CNeuron &neuron) override { calls.push_back("reset " + neuron.m_name); }

  bool stopped = false;
  bool clients = true;
  int flushes = 0;
  std::vector<std::string> calls;
  std::map<std::string, bool> waiting;
};

class ThinkStepWeblink : public ::testing::Test {
protected:
  // Keeps the service that was in place, since m_weblink dies with the fixture and must not stay
  // registered. The tests' nets are local and gone before TearDown.
  void SetUp() override { m_saved = SetNetWeblinkService(&m_weblink); }
  void TearDown() override { SetNetWeblinkService(m_saved); }

  CRecordingWeblink m_weblink;
  INetWeblinkService *m_saved = nullptr;
};

std::vector<std::string> Names(const std::vector<CNeuron *> &list) {
  std::vector<std::string> names;
  for (const CNeuron *neuron : list)
    names.push_back(neuron->m_name);
  return names;
}

TEST_F(ThinkStepWeblink, ListsAreSortedAndStepsTalkToThePeers) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *in = HeldInput(build, "in", 1.0);
  in->m_weblinkMode = 1;
  CNeuron *e1 = build.Neuron(NT_HIDDEN, "e1");
  CNeuron *p1 = build.Neuron(NT_HIDDEN, "p1");
  CNeuron *e2 = build.Neuron(NT_HIDDEN, "e2");
  CNeuron *e3 = build.Neuron(NT_OUTPUT, "e3");
  // Mode 2 makes these external, while mode 1 makes in and p1 published. The remote IDs 5, 3, 5
  // are out of order and contain a tie, which shows how the list is sorted.
  for (auto [neuron, remote] : {std::pair{e1, 5}, {e2, 3}, {e3, 5}}) {
    neuron->m_weblinkMode = 2;
    neuron->m_remoteNeuronID = remote;
  }
  p1->m_weblinkMode = 1;
  build.Link(in, e1);
  build.Link(e1, p1);
  build.Link(p1, e2);
  build.Link(e2, e3);
  net.AnalyseStructure(nullptr, false);

  EXPECT_EQ(Names(net.GetPublishedList()), (std::vector<std::string>{"in", "p1"}));
  // Sorted by remote ID: e2 with 3 comes first, then the two with 5, where e3 precedes e1 although
  // e1 was created first.
  EXPECT_EQ(Names(net.GetExternalList()), (std::vector<std::string>{"e2", "e3", "e1"}));
  EXPECT_NE(p1->m_neuronPublisher, nullptr);
  EXPECT_NE(e1->m_extNeuronPublisher, nullptr);
  EXPECT_EQ(m_weblink.flushes, 1);

  m_weblink.calls.clear();
  net.ThinkStep(nullptr, true);
  // Step signals for all external neurons come before the requested values, both in list order. in
  // is published but sends no signal here.
  EXPECT_EQ(m_weblink.calls,
            (std::vector<std::string>{"step+p1", "step~e2", "step~e3", "step~e1", "value~e2",
                                      "value~e3", "value~e1"}));
  EXPECT_EQ(m_weblink.flushes, 2);
  net.ThinkStep(nullptr, false);
  EXPECT_EQ(m_weblink.flushes, 2);

  EXPECT_TRUE(net.IsWeblinkIdle());
  m_weblink.waiting["e1"] = true; // not active: does not count
  EXPECT_TRUE(net.IsWeblinkIdle());
  e1->m_externalActive = true;
  EXPECT_FALSE(net.IsWeblinkIdle());
  m_weblink.waiting.clear();
  // A published neuron that waits counts without any active flag.
  m_weblink.waiting["p1"] = true;
  EXPECT_FALSE(net.IsWeblinkIdle());

  CEvent idle(CEvent::manualReset);
  net.SetWeblinkIdleEvent(&idle);
  net.SignalWeblinkIdle();
  EXPECT_FALSE(idle.IsSet());
  m_weblink.waiting.clear();
  // The first call found p1 waiting and left the event unset; the wait is over now, so this one
  // sets it.
  net.SignalWeblinkIdle();
  EXPECT_TRUE(idle.IsSet());
  // idle is declared after net and destroyed before it, so the pointer must be taken out of net
  // first.
  net.SetWeblinkIdleEvent(nullptr);

  e2->m_errorSignal = 1.0;
  e2->m_heldErrorSum = 2.0;
  p1->m_heldErrorSum = 3.0; // what its remote copies sent in the last run
  m_weblink.calls.clear();
  net.ResetExternalNeurons();
  EXPECT_EQ(e2->m_errorSignal, 0.0);
  EXPECT_EQ(e2->m_heldErrorSum, 0.0);
  EXPECT_EQ(p1->m_heldErrorSum, 0.0);
  EXPECT_EQ(m_weblink.calls, (std::vector<std::string>{"reset e2", "reset e3", "reset e1",
                                                       "reset in", "reset p1"}));
}

TEST_F(ThinkStepWeblink, StoppedServiceBuildsNoLists) {
  // Has to come before the analysis, which is where the lists and publishers are made.
  m_weblink.stopped = true;
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *in = HeldInput(build, "in", 1.0);
  in->m_weblinkMode = 1;
  CNeuron *out = build.Neuron(NT_OUTPUT, "out");
  build.Link(in, out);
  net.AnalyseStructure(nullptr, false);
  EXPECT_TRUE(net.GetPublishedList().empty());
  EXPECT_EQ(in->m_neuronPublisher, nullptr);
  EXPECT_EQ(m_weblink.flushes, 0);
}

} // namespace
