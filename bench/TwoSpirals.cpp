//===- TwoSpirals.cpp - Cascade correlation on the two spirals ------------===//
//
// The classic two-spirals problem (Lang and Witbrock; the benchmark of
// Fahlman and Lebiere's cascade correlation): two interlocking spirals of 97
// points each, three turns around the origin, one class each. Point i
// (0..96) of the first spiral lies at angle i * pi / 16 and radius
// 6.5 * (104 - i) / 104, at (r sin a, r cos a); the second spiral is the
// first turned by half a turn, (-x, -y).
//
// For each seed the program grows a net of two IDENTICAL inputs and one
// LOGISTIC output with the cascade-correlation RPROP teacher until every
// point is classified (the output lies on the side of 0.5 of its target, 1
// for the first spiral and 0 for the second) and reports the hidden neurons
// installed and the epochs used (lesson passes, output and candidate phases
// alike), then their mean, minimum and maximum. Lesson passes are driven as
// the teach run drives them: the pass, the batch step, OnLessonRunDone, then
// the net error of the pass.
//
//   kv_two_spirals [seeds [candidate activation function id
//                  [error time, tolerance %, correlation time, tolerance %]]]
//
// (10 seeds, LOGISTIC candidates, and Fahlman and Lebiere's patience: the
// error stable for 8 runs within 1 %, the correlation for 8 runs within 3 %,
// by default). Not a ctest test: one seed takes seconds.
//
//===----------------------------------------------------------------------===//

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/UniformRandom.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "training/CascadeCorrelationTeacher.h"
#include "training/NetErrorFunction.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kPerSpiral = 97;

struct SPoint {
  double x;
  double y;
  double target;
};

/// The 194 points, the two spirals interleaved point by point.
std::vector<SPoint> MakeTwoSpirals() {
  const double pi = std::acos(-1.0);
  std::vector<SPoint> points;
  for (int i = 0; i < kPerSpiral; ++i) {
    const double angle = i * pi / 16.0;
    const double radius = 6.5 * (104 - i) / 104.0;
    const double x = radius * std::sin(angle);
    const double y = radius * std::cos(angle);
    points.push_back({x, y, 1.0});
    points.push_back({-x, -y, 0.0});
  }
  return points;
}

CNeuron *AddNeuron(CNeuronNet &net, uint8_t type, const std::string &name, uint8_t actFunc,
                   CPoint position) {
  auto *neuron = new CNeuron;
  neuron->m_neuronType = type;
  neuron->SetID(uint32_t(net.GetNextID()), true);
  neuron->m_name = name;
  neuron->m_position = position;
  neuron->m_actFunc = actFunc;
  neuron->m_actThres = 0.0;
  neuron->m_actSustain = 0.0;
  neuron->m_fireThresLow = neuron->m_fireThresHi = -3.0e38; // fire whatever the sign
  neuron->m_outputFireLevel = OFL_ACT;
  neuron->m_locked = false;
  net.AddElement(neuron, false);
  return neuron;
}

/// The outcome of one growing run.
struct SResult {
  bool solved = false;
  int epochs = 0;
  int hidden = 0;
  int classified = 0;
};

/// How many points the net classifies (it must have just been evaluated
/// over the lesson: the stored current outputs are read).
int CountClassified(CLesson &lesson) {
  int classified = 0;
  for (int64_t p = 0; p < lesson.GetSize(); ++p) {
    const double target = lesson.GetPattern(p)->GetOutput(0);
    const double output = lesson.GetCurrentOutputSet(p)->GetOutput(0);
    if ((output > 0.5) == (target > 0.5))
      ++classified;
  }
  return classified;
}

/// The teacher's stop criteria of both phases.
struct SPatience {
  int32_t errorTime = 8;
  double errorTolerance = 1.0;
  int32_t corrTime = 8;
  double corrTolerance = 3.0;
};

SResult GrowNet(int32_t seed, int candidateActFunc, const SPatience &patience) {
  SetUniformRandomSeeds(seed, seed + 1000);
  CNeuronNet net;
  CNeuron *in0 = AddNeuron(net, NT_INPUT, "x", AF_IDENTICAL, CPoint(1000, 1000));
  CNeuron *in1 = AddNeuron(net, NT_INPUT, "y", AF_IDENTICAL, CPoint(1200, 1000));
  CNeuron *out = AddNeuron(net, NT_OUTPUT, "class", AF_LOGISTIC, CPoint(1100, 5000));
  out->m_actThres = UniformRandom() - 0.5;
  for (CNeuron *source : {in0, in1}) {
    auto *link = new CLink;
    link->CLink::SetValue(UniformRandom() - 0.5);
    link->m_locked = false;
    source->AddOutputLink(link);
    out->AddInputLink(link);
    net.AddElement(link, false);
  }
  net.AnalyseStructure(nullptr, false);

  const std::vector<SPoint> points = MakeTwoSpirals();
  CLesson lesson;
  lesson.SetInputCount(2);
  lesson.SetOutputCount(1);
  lesson.GetNames().SetInputName(0, "x");
  lesson.GetNames().SetInputName(1, "y");
  lesson.GetNames().SetOutputName(0, "class");
  lesson.SetSize(int64_t(points.size()));
  for (size_t p = 0; p < points.size(); ++p) {
    CInOutSet *pattern = lesson.GetPattern(int64_t(p));
    pattern->SetInput(0, points[p].x);
    pattern->SetInput(1, points[p].y);
    pattern->SetOutput(0, points[p].target);
  }
  uint32_t flags = 0;
  if (!lesson.SyncWithNet(&net, flags, nullptr, LSM_BY_NAME, LSS_ALL)) {
    std::fprintf(stderr, "the lesson does not fit the net\n");
    return {};
  }

  CCascadeCorrelationRPropTeacher teacher;
  teacher.m_net = &net;
  teacher.m_lesson = teacher.m_netErrLesson = &lesson;
  teacher.m_trainFirst = teacher.m_netErrFirst = 0;
  teacher.m_trainLast = teacher.m_netErrLast = lesson.GetSize() - 1;
  teacher.m_patternSelect = ORDERED;
  teacher.m_candidateCount = 8;
  teacher.m_maxCandidates = 60;
  teacher.m_errorStableTime = patience.errorTime;
  teacher.m_errorStableTolerance = patience.errorTolerance;
  teacher.m_corrStableTime = patience.corrTime;
  teacher.m_corrStableTolerance = patience.corrTolerance;
  teacher.m_candidateActFunc = candidateActFunc;
  teacher.PrepareTeaching();
  teacher.ResetNeuronTemporaries();

  const size_t startNeurons = net.GetNeurons().size();
  SResult result;
  constexpr int kMaxEpochs = 30000;
  for (int epoch = 1; epoch <= kMaxEpochs; ++epoch) {
    int code = teacher.TeachLesson();
    if (code == TR_OK)
      teacher.ApplyBatchChanges();
    if (code == TR_OK)
      code = teacher.OnLessonRunDone(1);
    if (code != TR_OK)
      break;
    teacher.EvaluateTrainingLesson();
    double error = -1.0;
    GetNetErrorFunction().CalculateNetError(net.m_trainErrorSum, uint32_t(net.m_trainErrorCount),
                                            error);
    net.SetNetError(error);
    result.epochs = epoch;
    if (!teacher.m_outputPhase)
      continue;
    result.classified = CountClassified(lesson);
    if (result.classified == int(points.size())) {
      result.solved = true;
      break;
    }
  }
  teacher.OnTeachEnd();
  result.hidden = int(net.GetNeurons().size() - startNeurons);
  return result;
}

} // namespace

int main(int argc, char **argv) {
  const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int actFunc = argc > 2 ? std::atoi(argv[2]) : AF_LOGISTIC;
  SPatience patience;
  if (argc > 6) {
    patience.errorTime = std::atoi(argv[3]);
    patience.errorTolerance = std::atof(argv[4]);
    patience.corrTime = std::atoi(argv[5]);
    patience.corrTolerance = std::atof(argv[6]);
  }
  std::printf("Two spirals (%d points), cascade correlation RPROP, 8 candidates, "
              "candidate activation function %d\n"
              "stable error: %d runs within %g %%, stable correlation: %d runs within %g %%\n",
              2 * kPerSpiral, actFunc, patience.errorTime, patience.errorTolerance,
              patience.corrTime, patience.corrTolerance);
  std::printf("%6s %8s %8s %10s %8s\n", "seed", "solved", "hidden", "epochs", "seconds");
  std::vector<int> hidden;
  std::vector<int> epochs;
  int solved = 0;
  for (int seed = 1; seed <= seeds; ++seed) {
    const auto start = std::chrono::steady_clock::now();
    const SResult result = GrowNet(seed, actFunc, patience);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%6d %8s %8d %10d %8.1f\n", seed, result.solved ? "yes" : "no", result.hidden,
                result.epochs, seconds);
    std::fflush(stdout);
    if (!result.solved)
      continue;
    ++solved;
    hidden.push_back(result.hidden);
    epochs.push_back(result.epochs);
  }
  if (hidden.empty()) {
    std::printf("no seed solved the problem\n");
    return 1;
  }
  auto mean = [](const std::vector<int> &v) {
    double sum = 0.0;
    for (int x : v)
      sum += x;
    return sum / double(v.size());
  };
  std::printf("solved %d of %d; hidden neurons mean %.1f (%d..%d); epochs mean %.0f (%d..%d)\n",
              solved, seeds, mean(hidden), *std::min_element(hidden.begin(), hidden.end()),
              *std::max_element(hidden.begin(), hidden.end()), mean(epochs),
              *std::min_element(epochs.begin(), epochs.end()),
              *std::max_element(epochs.begin(), epochs.end()));
  std::printf("Fahlman and Lebiere (1990): about 15 hidden neurons (12..19), about 1700 epochs\n");
  return solved == seeds ? 0 : 1;
}
