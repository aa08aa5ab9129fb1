// The compiled think plan against the neurons' own path: two nets built
// alike from one seed, one with the fast path and one without, must agree in
// every neuron and link value, bit for bit, after every step.

#include "core/FastLayerPlan.h"
#include "core/FastVectorWidth.h"
#include "core/Link.h"
#include "core/MultiThreadingConfig.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SharedWeight.h"
#include "core/UniformRandom.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/NetBuilder.h"
#include "platform/WorkerThread.h"

#include "tests/support/DoubleBits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

namespace {

/// What a random net holds besides plain neurons and links.
struct SNetShape {
  const char *name;
  bool delayedLink = false;
  bool firingBand = false;
  bool lockedNeuron = false;
  bool loopBack = false; ///< outputs feed a context neuron
  bool selfLoops = false;
  bool softmax = false;
  bool sharedWeight = false;
  bool otherFunctions = false; ///< MAX input, MIN EUCLID DIST, OFL_1, recovery, sustain
  int hiddenLayers = 2;
  int width = 40; ///< neurons per hidden layer (dense tiles from 8)
  bool neuronState = false; ///< plain neurons that carry state: recovery, sustain
  bool allDense = false;    ///< every neuron reads the whole layer before
  int inputCount = 12;
};

void PrintTo(const SNetShape &shape, std::ostream *os) { *os << shape.name; }

/// A random layered net; every random choice comes from the seed.
struct SRandomNet {
  CNeuronNet net;
  std::vector<CNeuron *> inputs;

  SRandomNet(const SNetShape &shape, unsigned seed) {
    CNetBuilder build(net);
    std::mt19937 random(seed);
    std::normal_distribution<double> weight(0.0, 0.4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const uint8_t functions[] = {AF_LOGISTIC, AF_TAN_H, AF_RELU, AF_IDENTICAL, AF_ELU};
    int y = 100;
    for (int i = 0; i < shape.inputCount; ++i) {
      inputs.push_back(build.Neuron(NT_INPUT, "i" + std::to_string(i), CPoint(100 + 50 * i, y)));
      inputs.back()->m_actFunc = AF_IDENTICAL;
    }
    CNeuron *context = nullptr;
    if (shape.loopBack)
      context = build.Neuron(NT_HIDDEN, "c", CPoint(500, 300));
    std::vector<CNeuron *> previous = inputs;
    for (int l = 0; l < shape.hiddenLayers; ++l) {
      y += 1000;
      std::vector<CNeuron *> layer;
      for (int i = 0; i < shape.width; ++i) {
        CNeuron *n = build.Neuron(NT_HIDDEN, "", CPoint(100 + 30 * i, y));
        n->m_actFunc = functions[random() % 5];
        n->m_actThres = weight(random);
        layer.push_back(n);
      }
      // Most neurons read the whole layer before (dense); every fifth reads a
      // random half (rows).
      for (size_t i = 0; i < layer.size(); ++i) {
        for (CNeuron *source : previous)
          if (shape.allDense || i % 5 != 4 || unit(random) < 0.5)
            build.Link(source, layer[i], weight(random));
        if (context && l == 0)
          build.Link(context, layer[i], weight(random));
        if (shape.selfLoops && i % 3 == 0)
          build.Link(layer[i], layer[i], weight(random));
      }
      previous = layer;
    }
    std::vector<CNeuron *> outputs;
    for (int i = 0; i < 6; ++i) {
      outputs.push_back(
          build.Neuron(NT_OUTPUT, "o" + std::to_string(i), CPoint(100 + 60 * i, y + 1000)));
      if (shape.softmax && i < 4)
        outputs.back()->m_actFunc = AF_SOFTMAX;
      for (CNeuron *source : previous)
        build.Link(source, outputs.back(), weight(random));
    }
    if (context)
      for (CNeuron *output : outputs)
        build.Link(output, context, weight(random));

    CNeuron *first = previous.front();
    CNeuron *second = previous[1];
    if (shape.delayedLink)
      first->m_inputLinks.front()->SetLength(3);
    if (shape.firingBand) {
      second->m_fireThresLow = 0.2;
      second->m_fireThresHi = 0.7;
    }
    if (shape.lockedNeuron)
      previous[2]->m_locked = true;
    if (shape.sharedWeight) {
      CSharedWeight *shared = build.Shared(0.3);
      CLink *link = previous[3]->m_inputLinks.front();
      shared->AddSharer(link);
    }
    if (shape.otherFunctions) {
      previous[4]->m_inputFunc = IF_MAX;
      previous[5]->m_actFunc = AF_MIN_EUCLID_DIST;
      previous[6]->m_outputFireLevel = OFL_1;
      previous[6]->m_outputRecovTime = 3;
      previous[7]->m_actSustain = 0.5;
      previous[7]->m_fireThresHi = 0.4;
      previous[7]->m_fireThresLow = 0.4;
    }
    if (shape.neuronState) {
      for (size_t i = 0; i < previous.size(); i += 3) {
        previous[i]->m_outputFireLevel = OFL_1;
        previous[i]->m_outputRecovTime = 2;
        previous[i]->m_fireThresHi = previous[i]->m_fireThresLow = 0.3;
      }
      for (size_t i = 1; i < previous.size(); i += 3) {
        previous[i]->m_actSustain = 0.5;
        previous[i]->m_outputFireLevel = OFL_ACT;
      }
      // A hidden neuron without inputs keeps a part of its activation.
      CNeuron *idle = build.Neuron(NT_HIDDEN, "idle", CPoint(3000, 1100));
      idle->m_actSustain = 0.75;
      idle->SetActivation(0.6, true);
      build.Link(idle, outputs.front(), 0.5);
    }
    net.AnalyseStructure(nullptr, false);
  }

  /// Applies pattern \p step to the inputs, normalised as a lesson applies
  /// its values.
  void Apply(int step, size_t skipped = kNoInput) {
    for (size_t i = 0; i < inputs.size(); ++i)
      if (i != skipped)
        inputs[i]->SetActivation(inputs[i]->NormalizeValue(m_input(step, i)), false);
  }
  static double Input(int step, size_t i) { return std::sin(double(step * 7 + int(i))) * 0.9; }
  /// The value of input \p i in pattern \p step.
  double (*m_input)(int step, size_t i) = &Input;
  static constexpr size_t kNoInput = size_t(-1);
};

/// Every neuron value of \p a equals that of \p b, and with \p links every
/// link value.
void ExpectSameState(CNeuronNet &a, CNeuronNet &b, int step, bool links = true) {
  ASSERT_EQ(a.GetNeurons().size(), b.GetNeurons().size());
  for (size_t i = 0; i < a.GetNeurons().size(); ++i) {
    const CNeuron &x = *a.GetNeurons()[i];
    const CNeuron &y = *b.GetNeurons()[i];
    SCOPED_TRACE("step " + std::to_string(step) + ", neuron " + std::to_string(i));
    EXPECT_EQ(x.m_act, y.m_act);
    EXPECT_EQ(x.m_netInput, y.m_netInput);
    EXPECT_EQ(x.m_output, y.m_output);
    EXPECT_EQ(x.m_recovCountdown, y.m_recovCountdown);
    EXPECT_EQ(x.m_actComputed, y.m_actComputed);
  }
  for (size_t i = 0; links && i < a.GetLinks().size(); ++i) {
    const CLink &x = *a.GetLinks()[i];
    const CLink &y = *b.GetLinks()[i];
    SCOPED_TRACE("step " + std::to_string(step) + ", link " + std::to_string(i));
    EXPECT_EQ(x.GetCurrentValue(), y.GetCurrentValue());
    EXPECT_EQ(x.GetPreviousValue(), y.GetPreviousValue());
    EXPECT_EQ(x.GetActivityCountdown(), y.GetActivityCountdown());
    EXPECT_EQ(x.m_inputBlocked, y.m_inputBlocked);
  }
  EXPECT_EQ(a.GetWinner() ? a.GetWinner()->m_id : -1, b.GetWinner() ? b.GetWinner()->m_id : -1);
}

/// Runs \p steps steps of both nets (same random seeds for each) and
/// compares after each (with deferred link states, the links after every
/// third step, when the fast net syncs); \p between runs on both nets
/// before every step.
void RunAndCompare(SRandomNet &fast, SRandomNet &plain, int steps, bool deferred,
                   const std::function<void(SRandomNet &, int)> &between = {}) {
  for (int step = 0; step < steps; ++step) {
    for (SRandomNet *n : {&fast, &plain}) {
      n->Apply(step);
      if (between)
        between(*n, step);
    }
    SetUniformRandomSeeds(1234 + step, 77);
    CGraphObjList fastChanged, plainChanged;
    ASSERT_TRUE(fast.net.ThinkStep(&fastChanged, false));
    SetUniformRandomSeeds(1234 + step, 77);
    ASSERT_TRUE(plain.net.ThinkStep(&plainChanged, false));
    EXPECT_EQ(fastChanged.size(), plainChanged.size());
    for (size_t i = 0; i < std::min(fastChanged.size(), plainChanged.size()); ++i)
      EXPECT_EQ(fastChanged[i]->GetID(), plainChanged[i]->GetID()) << "collected entry " << i;
    const bool sync = !deferred || step % 3 == 2;
    if (deferred && sync)
      fast.net.SyncLinkStates();
    ExpectSameState(fast.net, plain.net, step, sync);
    if (testing::Test::HasFailure())
      return;
  }
}

/// Low thresholds that spread every pass with enough links, pass 2
/// included, while the object lives.
struct SLowPoolThresholds {
  SLowPoolThresholds() {
    CMultiThreadingConfig config;
    config.m_activationThreshold = 10;
    config.m_firingThreshold = 10;
    SetMultiThreadingConfig(config);
  }
  ~SLowPoolThresholds() { SetMultiThreadingConfig(m_saved); }
  CMultiThreadingConfig m_saved = GetMultiThreadingConfig();
};

class FastLayerPlanShapes : public testing::TestWithParam<SNetShape> {};

TEST_P(FastLayerPlanShapes, MatchesTheNeuronsOwnPathBitForBit) {
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred link states" : "link states kept");
    SRandomNet fast(GetParam(), 5);
    SRandomNet plain(GetParam(), 5);
    plain.net.SetFastThinkEnabled(false);
    fast.net.SetLinkStateDeferral(deferred ? FD_ALL : FD_NONE);
    RunAndCompare(fast, plain, 9, deferred);
    ASSERT_NE(fast.net.GetFastPlan(), nullptr);
    EXPECT_GT(fast.net.GetFastPlan()->GetStats().denseLinks, 0u);
    EXPECT_EQ(plain.net.GetFastPlan(), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nets, FastLayerPlanShapes,
    testing::Values(SNetShape{"plain"}, SNetShape{"delayed", true}, SNetShape{"band", false, true},
                    SNetShape{"locked", false, false, true},
                    SNetShape{"loopback", false, false, false, true},
                    SNetShape{"selfloops", false, false, false, false, true},
                    SNetShape{"softmax", false, false, false, false, false, true},
                    SNetShape{"shared", false, false, false, false, false, false, true},
                    SNetShape{"functions", false, false, false, false, false, false, false, true},
                    SNetShape{"everything", true, true, true, true, true, true, true, true, 3, 70}),
    [](const testing::TestParamInfo<SNetShape> &param) { return std::string(param.param.name); });

TEST(FastLayerPlan, PlainNeuronsAreCompiledAndOthersAreNot) {
  SNetShape shape{"functions", true, true, false, false, false, false, true, true};
  SRandomNet fast(shape, 9);
  fast.net.ThinkStep(nullptr, false);
  const CFastLayerPlan *plan = fast.net.GetFastPlan();
  ASSERT_NE(plan, nullptr);
  const size_t neurons = fast.net.GetNeurons().size();
  // Inputs and most hidden neurons qualify; the delayed link's target, the
  // shared weight's target, the MAX and MIN EUCLID DIST neurons do not.
  EXPECT_EQ(plan->GetStats().fastInputNeurons, neurons - 4);
  // The firing band is the only neuron that fires through its own path.
  EXPECT_EQ(plan->GetStats().fastOutputNeurons, neurons - 1);
}

TEST(FastLayerPlan, WeightChangesAfterTheAnalysisAreSeen) {
  SNetShape shape{"plain"};
  SRandomNet fast(shape, 3);
  SRandomNet plain(shape, 3);
  plain.net.SetFastThinkEnabled(false);
  RunAndCompare(fast, plain, 8, false, [](SRandomNet &n, int step) {
    CLink *link = n.net.GetLinks()[size_t(step) * 37 % n.net.GetLinks().size()];
    if (step % 2 == 0)
      link->ChangeWeight(0.25);
    else
      link->SetValue(-1.5);
  });
}

TEST(FastLayerPlan, SettingChangesAfterTheAnalysisAreSeen) {
  SNetShape shape{"plain"};
  SRandomNet fast(shape, 4);
  SRandomNet plain(shape, 4);
  plain.net.SetFastThinkEnabled(false);
  RunAndCompare(fast, plain, 6, false, [](SRandomNet &n, int step) {
    CNeuron *neuron = n.net.GetNeurons()[20];
    if (step == 2) { // a firing band appears, the threshold moves
      neuron->m_fireThresLow = 0.1;
      neuron->m_fireThresHi = 0.9;
      neuron->SetThreshold(0.7);
    }
    if (step == 3) // a compiled link becomes a delay line
      neuron->m_inputLinks.front()->SetLength(2);
    if (step == 4)
      neuron->m_actFunc = AF_MIN_EUCLID_DIST;
  });
}

// Binding to a shared weight (as undoing "Remove Convolution" does) and
// unbinding change what a link contributes without a new analysis.
TEST(FastLayerPlan, SharedWeightBindingsAfterTheAnalysisAreSeen) {
  SNetShape shape{"plain"};
  SRandomNet fast(shape, 6);
  SRandomNet plain(shape, 6);
  plain.net.SetFastThinkEnabled(false);
  for (SRandomNet *n : {&fast, &plain}) {
    CNetBuilder(n->net).Shared(2.0);
    n->net.AnalyseStructure(nullptr, false);
  }
  RunAndCompare(fast, plain, 7, false, [&fast](SRandomNet &n, int step) {
    CSharedWeight *shared = n.net.GetSharedWeights()[0];
    CNeuron *neuron = n.net.GetNeurons()[20];
    CLink *link = neuron->m_inputLinks.front();
    if (step == 2) {
      if (&n == &fast) {
        ASSERT_NE(fast.net.GetFastPlan(), nullptr);
      }
      shared->AddSharer(link);
    }
    if (step == 3)
      shared->AddSharer(neuron->m_inputLinks.back());
    if (step == 4)
      link->UnshareValue();
    if (step == 5)
      shared->AddSharer(neuron); // the threshold
  });
}

TEST(FastLayerPlan, ResetActivationsAndDeferredStatesAgree) {
  SNetShape shape{"loopback", false, false, false, true, true};
  SRandomNet fast(shape, 6);
  SRandomNet plain(shape, 6);
  plain.net.SetFastThinkEnabled(false);
  fast.net.SetLinkStateDeferral(FD_ALL);
  RunAndCompare(fast, plain, 4, true);
  // Steps without a sync in between, then a reset in the middle.
  for (int step = 0; step < 5; ++step)
    for (SRandomNet *n : {&fast, &plain}) {
      n->Apply(step);
      n->net.ThinkStep(nullptr, false);
      if (step == 2)
        n->net.ResetActivations();
    }
  fast.net.SetLinkStateDeferral(FD_NONE); // writes what was deferred
  ExpectSameState(fast.net, plain.net, 99);
}

TEST(FastLayerPlan, ARecordOfADeferredNetHoldsTheLinksTrueStates) {
  SNetShape shape{"selfloops", false, false, false, true, true};
  SRandomNet fast(shape, 12);
  SRandomNet plain(shape, 12);
  plain.net.SetFastThinkEnabled(false);
  fast.net.SetLinkStateDeferral(FD_ALL);
  for (int step = 0; step < 5; ++step)
    for (SRandomNet *n : {&fast, &plain}) {
      n->Apply(step);
      n->net.ThinkStep(nullptr, false);
    }
  auto record = [](CNeuronNet &net) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    net.Serialize(ar);
    ar.Close();
    return file.GetData();
  };
  EXPECT_EQ(record(fast.net), record(plain.net));
}

TEST(FastLayerPlan, PoolRunsGiveTheSerialResults) {
  // Layers of 300 neurons hold ten dense tiles and rows each, cut into shares
  // of 2, 3, 4 and 8 threads (shares of unequal size among them); the second
  // hidden layer reads about 270 links per neuron, so the pool threads
  // compute its sums and the caller its activations. The hidden layer of 700
  // neurons reads 13 links per neuron, enough links in all to be spread:
  // there the pool threads compute the activations too. Pass 2 of the first
  // hidden layer of 300 (90,000 transports while link states are kept) is
  // spread as well.
  struct SCase {
    int layers;
    int width;
    int threads;
    bool deferred;
  };
  const SCase cases[] = {{2, 300, 2, false}, {2, 300, 3, true}, {2, 300, 4, false},
                         {2, 300, 8, true},  {1, 700, 4, false}, {1, 700, 3, true}};
  SLowPoolThresholds thresholds;
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide, " + std::to_string(c.threads) + " threads" +
                 (c.deferred ? ", deferred" : ""));
    SNetShape shape{"everything", true, false, true, true, true, true, true, true, c.layers,
                    c.width};
    SRandomNet fast(shape, 8);
    SRandomNet plain(shape, 8);
    plain.net.SetFastThinkEnabled(false);
    fast.net.SetLinkStateDeferral(c.deferred ? FD_ALL : FD_NONE);
    fast.net.UpdateLayerThreadCounts();
    pool.SetThreadCount(c.threads);
    pool.SetProcessor(&fast.net);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityNormal);
    RunAndCompare(fast, plain, 3, c.deferred);
    pool.StopWorkers();
    pool.SetProcessor(nullptr);
    if (testing::Test::HasFailure())
      break;
  }
}

//===----------------------------------------------------------------------===//
// Pattern blocks
//===----------------------------------------------------------------------===//

/// What a run over patterns leaves per pattern: the output layer's values and
/// the winner.
struct SPatternRecord {
  std::vector<double> acts, outputs;
  int winner = -1;
  bool operator==(const SPatternRecord &) const = default;
};

SPatternRecord RecordOutputs(CNeuronNet &net) {
  SPatternRecord record;
  for (CObject *element : net.GetOutputLayer()) {
    const auto *neuron = static_cast<const CNeuron *>(element);
    record.acts.push_back(neuron->m_act);
    record.outputs.push_back(neuron->m_output);
  }
  record.winner = net.GetWinner() ? int(net.GetWinner()->m_id) : -1;
  return record;
}

/// How the blocks' inputs reach the plan.
enum EInputHandOver {
  IH_STEPS,     ///< applied pattern by pattern
  IH_BY_NEURON, ///< a block at a time, neuron by neuron (CBlockInputs::For)
  IH_BY_ROWS,   ///< a block at a time, pattern by pattern (CBlockInputs::Rows)
  IH_ALL_BY_NEURON, ///< as IH_BY_NEURON, every input neuron
  IH_ALL_BY_ROWS,   ///< as IH_BY_ROWS, every input neuron in one column, in list order
};

/// Runs \p patterns patterns through \p blocks in blocks and through
/// \p steps step by step; \returns whether blocks ran. Compares every
/// pattern's outputs and the final states of both nets.
/// Unless \p handOver is IH_STEPS the inputs go to the plan a block at a
/// time (the input layer then runs neuron by neuron), all but the first
/// input neuron, which keeps its activation in both nets; by rows, input 3
/// has two columns, of which the later one counts.
bool CompareBlocksWithSteps(SRandomNet &blocks, SRandomNet &steps, int patterns,
                            EInputHandOver handOver = IH_STEPS) {
  const bool byNeuron = handOver != IH_STEPS;
  const bool all = handOver == IH_ALL_BY_NEURON || handOver == IH_ALL_BY_ROWS;
  const size_t skipped = byNeuron && !all ? 0 : SRandomNet::kNoInput;
  std::vector<SPatternRecord> byStep, byBlock;
  for (int p = 0; p < patterns; ++p) {
    steps.Apply(p, skipped);
    steps.net.ThinkStep(nullptr, false);
    byStep.push_back(RecordOutputs(steps.net));
  }
  const uint64_t before = blocks.net.GetThinkStepCount();
  size_t applied = 0, blocksHanded = 0;
  CNeuronNet::FApplyBlock applyBlock;
  if (handOver == IH_BY_ROWS)
    applyBlock = [&](size_t start, size_t n, CBlockInputs &inputs) {
      ++blocksHanded;
      std::vector<CNeuron *> columns(blocks.inputs.begin() + 1, blocks.inputs.end());
      columns.push_back(blocks.inputs[3]);
      double *rows = inputs.Rows(columns);
      EXPECT_NE(rows, nullptr);
      if (!rows)
        return false;
      for (size_t p = 0; p < n; ++p)
        for (size_t c = 0; c < columns.size(); ++c)
          rows[p * columns.size() + c] =
              c == 2 ? 99.0 : blocks.m_input(int(start + p), c + 1 < blocks.inputs.size() ? c + 1 : 3);
      return true;
    };
  if (handOver == IH_ALL_BY_ROWS)
    applyBlock = [&](size_t start, size_t n, CBlockInputs &inputs) {
      ++blocksHanded;
      double *rows = inputs.Rows(blocks.inputs);
      EXPECT_NE(rows, nullptr);
      if (!rows)
        return false;
      for (size_t p = 0; p < n; ++p)
        for (size_t c = 0; c < blocks.inputs.size(); ++c)
          rows[p * blocks.inputs.size() + c] = blocks.m_input(int(start + p), c);
      return true;
    };
  if (handOver == IH_BY_NEURON || handOver == IH_ALL_BY_NEURON)
    applyBlock = [&](size_t start, size_t n, CBlockInputs &inputs) {
      ++blocksHanded;
      for (size_t i = all ? 0 : 1; i < blocks.inputs.size(); ++i) {
        double *values = inputs.For(*blocks.inputs[i]);
        EXPECT_NE(values, nullptr);
        if (!values)
          return false;
        for (size_t p = 0; p < n; ++p)
          values[p] = blocks.m_input(int(start + p), i);
      }
      return true;
    };
  const bool ran = blocks.net.ThinkInBlocks(
      size_t(patterns),
      [&](size_t p) {
        ++applied;
        blocks.Apply(int(p), skipped);
      },
      [&](size_t) { byBlock.push_back(RecordOutputs(blocks.net)); }, applyBlock);
  if (ran && byNeuron) {
    EXPECT_EQ(applied, 0u);
    EXPECT_EQ(blocksHanded, (size_t(patterns) + 31) / 32);
  }
  if (!ran) {
    EXPECT_EQ(blocks.net.GetThinkStepCount(), before);
    EXPECT_TRUE(byBlock.empty());
    return false;
  }
  EXPECT_EQ(blocks.net.GetThinkStepCount(), before + uint64_t(patterns));
  EXPECT_EQ(byBlock.size(), byStep.size());
  for (size_t p = 0; p < std::min(byBlock.size(), byStep.size()); ++p) {
    SCOPED_TRACE("pattern " + std::to_string(p));
    EXPECT_EQ(Bits(byBlock[p].acts), Bits(byStep[p].acts));
    EXPECT_EQ(Bits(byBlock[p].outputs), Bits(byStep[p].outputs));
    EXPECT_EQ(byBlock[p].winner, byStep[p].winner);
  }
  ExpectSameState(blocks.net, steps.net, patterns);
  return true;
}

class PatternBlockShapes : public testing::TestWithParam<std::pair<SNetShape, bool>> {};

TEST_P(PatternBlockShapes, BlocksGiveTheStepsResultsWhereTheNetAllowsThem) {
  const auto &[shape, qualifies] = GetParam();
  for (unsigned seed : {3u, 11u}) {
    SRandomNet blocks(shape, seed);
    SRandomNet steps(shape, seed);
    // Some steps before: the blocks start from a net in the middle of a run.
    for (int p = 0; p < 3; ++p)
      for (SRandomNet *n : {&blocks, &steps}) {
        n->Apply(100 + p);
        n->net.ThinkStep(nullptr, false);
      }
    // 45 patterns: a full block and a part of one.
    EXPECT_EQ(CompareBlocksWithSteps(blocks, steps, 45), qualifies);
    // With link states deferred before and after.
    blocks.net.SetLinkStateDeferral(FD_ALL);
    steps.net.SetLinkStateDeferral(FD_ALL);
    if (qualifies) {
      EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 7));
    }
    // The input layer over the block, one neuron at a time, its values
    // handed over by neuron and by pattern.
    EXPECT_EQ(CompareBlocksWithSteps(blocks, steps, 45, IH_BY_NEURON), qualifies);
    EXPECT_EQ(CompareBlocksWithSteps(blocks, steps, 38, IH_BY_ROWS), qualifies);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nets, PatternBlockShapes,
    testing::Values(
        std::make_pair(SNetShape{"plain"}, true),
        std::make_pair(SNetShape{"softmax", false, false, false, false, false, true}, true),
        std::make_pair(SNetShape{"neuronstate", false, false, false, false, false, false, false,
                                 false, 2, 40, true},
                       true),
        std::make_pair(SNetShape{"wide", false, false, false, false, false, true, false, false, 1,
                                 100},
                       true),
        std::make_pair(SNetShape{"delayed", true}, false),
        std::make_pair(SNetShape{"band", false, true}, false),
        std::make_pair(SNetShape{"loopback", false, false, false, true}, false),
        std::make_pair(SNetShape{"selfloops", false, false, false, false, true}, false),
        std::make_pair(SNetShape{"shared", false, false, false, false, false, false, true}, false),
        std::make_pair(SNetShape{"functions", false, false, false, false, false, false, false,
                                 true},
                       false)),
    [](const auto &param) { return std::string(param.param.first.name); });

TEST(PatternBlocks, SoftmaxOutputsWithRecoveryAndSustainGiveTheStepsResults) {
  // The normalised activation is what the next pattern's activation keeps a
  // part of, and the recovery counts down between the passes.
  SNetShape shape{"softmax", false, false, false, false, false, true};
  SRandomNet blocks(shape, 2);
  SRandomNet steps(shape, 2);
  for (SRandomNet *n : {&blocks, &steps}) {
    for (CObject *element : n->net.GetOutputLayer()) {
      auto *output = static_cast<CNeuron *>(element);
      output->m_actSustain = 0.5;
      output->m_outputFireLevel = OFL_1;
      output->m_outputRecovTime = 1;
      output->m_fireThresHi = output->m_fireThresLow = 0.2;
    }
  }
  EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 40));
  EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 40, IH_BY_NEURON));
}

TEST(PatternBlocks, InputNeuronsOfEveryKindGiveTheStepsResults) {
  // Input neurons handed a value for every pattern run their patterns side
  // by side where they cannot be in recovery when they fire (recovery times
  // 0 and 1), and one after the other otherwise; both give the steps' bits,
  // for values of 0, -0, below the smallest float, NaN, out of the
  // function's range, with normalisation, fire levels and thresholds.
  SNetShape shape{"inputs"};
  SRandomNet blocks(shape, 6);
  SRandomNet steps(shape, 6);
  const uint8_t functions[] = {AF_IDENTICAL, AF_LOGISTIC, AF_TAN_H, AF_RELU, AF_IDENTICAL_0_1};
  const uint8_t levels[] = {OFL_ACT, OFL_1};
  for (SRandomNet *n : {&blocks, &steps}) {
    n->m_input = [](int step, size_t i) {
      // Odd inputs fire now and then, so that runs end at different counts
      // of zero outputs since the last firing.
      if (i % 2 == 1)
        return step % int(4 + i % 4) == 0 ? 0.8 : 0.0;
      const double special[] = {0.0, -0.0, 1e-40, -1e-39, std::nan(""), 5.0, -3.0};
      return (step + int(i)) % 3 == 0 ? special[size_t(step + int(i)) % 7]
                                      : std::sin(double(step * 5 + int(i))) * 2.0;
    };
    for (size_t i = 0; i < n->inputs.size(); ++i) {
      CNeuron &input = *n->inputs[i];
      input.m_actFunc = functions[i % 5];
      input.m_leakage = i % 2 ? 0.0 : 0.1;
      input.m_outputFireLevel = levels[(i / 2) % 2];
      input.m_outputRecovTime = int32_t(i % 4);
      input.m_recovCountdown = int32_t(i % 3);
      input.m_fireThresHi = input.m_fireThresLow = i % 4 ? 0.25 : -1.0;
      input.m_actSustain = i % 5 == 1 ? 0.5 : 0.0;
      input.m_useNormalization = i % 6 == 2;
      input.m_normRangeLow = -2.0;
      input.m_normRangeHigh = 4.0;
    }
  }
  // Blocks of 32 and a part of one, twice (the second run starts from the
  // states the first left).
  EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 45, IH_BY_ROWS));
  EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 33, IH_BY_NEURON));
}

TEST(PatternBlocks, EveryVectorWidthGivesTheStepsResults) {
  // The 512-bit, 256-bit and generic kernels give the bits of the steps.
  SNetShape shape{"wide", false, false, false, false, false, true, false, false, 2, 70};
  for (EFastVectorWidth width : {FVW_GENERIC, FVW_256, FVW_512}) {
    if (width > GetWidestFastVectorWidth())
      continue;
    SCOPED_TRACE(GetFastVectorWidthName(width));
    const EFastVectorWidth saved = SetFastVectorWidth(width);
    SRandomNet blocks(shape, 4);
    SRandomNet steps(shape, 4);
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 41, IH_BY_ROWS));
    SetFastVectorWidth(saved);
  }
}

TEST(PatternBlocks, PoolRunsGiveTheStepsResults) {
  // Layers of 300 neurons: ten dense tiles and rows each, shared out on 2, 3,
  // 4 and 8 threads; the step-by-step net runs serially.
  SLowPoolThresholds thresholds;
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  for (int threads : {2, 3, 4, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SNetShape shape{"pooled", false, false, false, false, false, true, false, false, 2, 300,
                    true};
    SRandomNet blocks(shape, 8);
    SRandomNet steps(shape, 8);
    blocks.net.UpdateLayerThreadCounts();
    pool.SetThreadCount(threads);
    pool.SetProcessor(&blocks.net);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityNormal);
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 37));
    // The neurons' passes over the block shared out, the inputs' too.
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 37, IH_BY_NEURON));
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 37, IH_BY_ROWS));
    pool.StopWorkers();
    pool.SetProcessor(nullptr);
    if (testing::Test::HasFailure())
      break;
  }
}

TEST(PatternBlocks, PoolRunsOfEveryInputGivenGiveTheStepsResults) {
  // Every input neuron is given its values (its outputs then follow from
  // them alone), for inputs of every function, fire level, threshold and
  // normalisation and for values that are 0, -0, below the smallest float,
  // NaN or out of range; the hidden layers read whole layers in ten dense
  // tiles. On 3 threads the tiles do not split evenly; the second block is
  // a part block. 160 inputs are enough work to share the input layer's
  // neurons out too. A piece of the input layer or a tile done twice or
  // left out shows in the outputs, which differ from pattern to pattern.
  SLowPoolThresholds thresholds;
  CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
  const uint8_t functions[] = {AF_IDENTICAL, AF_LOGISTIC, AF_TAN_H, AF_RELU, AF_IDENTICAL_0_1,
                               AF_ELU};
  auto values = [](int step, size_t i) {
    const double special[] = {0.0, -0.0, 1e-40, -1e-39, std::nan(""), 5.0, -3.0};
    return (step + int(i)) % 4 == 0 ? special[size_t(step + int(i)) % 7]
                                    : std::sin(double(step * 5 + int(i))) * 2.0;
  };
  for (int threads : {2, 3, 4, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SNetShape shape{"given", false, false, false, false, false, false, false, false, 2, 300,
                    false, true, 160};
    SRandomNet blocks(shape, 9);
    SRandomNet steps(shape, 9);
    for (SRandomNet *n : {&blocks, &steps}) {
      n->m_input = values;
      for (size_t i = 0; i < n->inputs.size(); ++i) {
        CNeuron &input = *n->inputs[i];
        input.m_actFunc = functions[i % 6];
        input.m_leakage = i % 2 ? 0.0 : 0.1;
        input.m_outputFireLevel = i % 4 == 3 ? OFL_1 : OFL_ACT;
        input.m_outputRecovTime = int32_t(i % 2);
        input.m_fireThresHi = input.m_fireThresLow = i % 3 ? -1.0 : 0.25;
        input.m_useNormalization = i % 5 == 2;
        input.m_normRangeLow = -2.0;
        input.m_normRangeHigh = 4.0;
      }
    }
    blocks.net.UpdateLayerThreadCounts();
    pool.SetThreadCount(threads);
    pool.SetProcessor(&blocks.net);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityNormal);
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 37, IH_ALL_BY_ROWS));
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 37, IH_ALL_BY_NEURON));
    // An input neuron whose recovery can outlast a pattern runs its patterns
    // one after the other.
    for (SRandomNet *n : {&blocks, &steps})
      n->inputs[5]->m_outputRecovTime = 2;
    EXPECT_TRUE(CompareBlocksWithSteps(blocks, steps, 40, IH_ALL_BY_ROWS));
    pool.StopWorkers();
    pool.SetProcessor(nullptr);
    if (testing::Test::HasFailure())
      break;
  }
}

} // namespace
