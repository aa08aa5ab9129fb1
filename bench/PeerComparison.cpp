//===- PeerComparison.cpp - Kelvanor against FANN -------------------------===//
//
// Runs our net and FANN's (double precision, libdoublefann) on the same
// 784-256-10 sigmoid net with the same starting weights and the same
// patterns, and records the time per item of each run for the table that
// main prints (see Bench.cpp):
//
//   think:       one pattern applied and computed (FANN: fann_run);
//   RPROP epoch: one epoch of batch RPROP over the epoch patterns;
//   BP epoch:    one epoch of online back-propagation over them.
//
// Ours runs serially and on the think pool with 2, 4 and all threads; think
// runs both with link states kept (what the document's think run needs) and
// deferred (pure inference, as FANN computes).
//
//===----------------------------------------------------------------------===//

#include "bench/BenchNet.h"
#include "bench/BenchResults.h"
#include "bench/FashionMnist.h"

#include "core/FastLayerPlan.h"
#include "core/Grid.h"
#include "core/Link.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/MultiThreadingConfig.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/io/NetFile.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "training/BackPropTeacher.h"
#include "training/RPropTeacher.h"
#include "training/TeachRunState.h"
#include "training/TeacherManager.h"
#include "platform/WorkerThread.h"

#include <benchmark/benchmark.h>
#include <doublefann.h>
#ifdef KV_BENCH_LIBRARY
#include <unistd.h>

#include "dll/KelvanorDll.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kHidden = 256;

struct SFannDeleter {
  void operator()(struct fann *ann) const { fann_destroy(ann); }
};
using FannPtr = std::unique_ptr<struct fann, SFannDeleter>;

struct STrainDeleter {
  void operator()(struct fann_train_data *data) const { fann_destroy_train(data); }
};
using TrainPtr = std::unique_ptr<struct fann_train_data, STrainDeleter>;

/// The shared state of every comparison run.
struct SComparison {
  SPatternSet think; ///< patterns cycled through by the think runs
  SPatternSet epoch; ///< patterns of one training epoch
  FannPtr startNet;  ///< FANN's net with the starting weights
  std::vector<fann_connection> connections;
};

SComparison &Comparison() {
  static SComparison *comparison = nullptr;
  if (!comparison) {
    comparison = new SComparison;
    comparison->think = LoadFashionMnist(BenchOptions().thinkPatterns);
    comparison->epoch = LoadFashionMnist(BenchOptions().epochPatterns);
    std::srand(7);
    comparison->startNet.reset(fann_create_standard(3, 784u, kHidden, 10u));
    fann_set_activation_function_hidden(comparison->startNet.get(), FANN_SIGMOID);
    fann_set_activation_function_output(comparison->startNet.get(), FANN_SIGMOID);
    fann_randomize_weights(comparison->startNet.get(), -0.1, 0.1);
    comparison->connections.resize(fann_get_total_connections(comparison->startNet.get()));
    fann_get_connection_array(comparison->startNet.get(), comparison->connections.data());
  }
  return *comparison;
}

/// A copy of FANN's starting net.
FannPtr CopyFannNet() { return FannPtr(fann_copy(Comparison().startNet.get())); }

/// Our net with FANN's starting weights: FANN's bias weight w becomes the
/// threshold -w; FANN's sigmoid (steepness 0.5) is LOGISTIC with
/// steepness 1.
struct SOurNet {
  std::unique_ptr<CNeuronNet> net = std::make_unique<CNeuronNet>();
  std::vector<CNeuron *> inputs;
  std::vector<CNeuron *> outputs;
};

CNeuron *AddNeuron(CNeuronNet &net, uint8_t type, uint8_t actFunc, CPoint position) {
  CNeuron *neuron = AddBenchNeuron(net, type, actFunc, position);
  neuron->m_expLogistic = 1.0;
  neuron->m_actThres = 0.0;
  neuron->m_actSustain = 0.0;
  neuron->m_fireThresLow = 0.0;
  neuron->m_fireThresHi = 0.0;
  neuron->m_outputFireLevel = OFL_ACT;
  return neuron;
}

std::unique_ptr<SOurNet> BuildOurNet() {
  auto our = std::make_unique<SOurNet>();
  CNeuronNet &net = *our->net;
  // FANN numbers the neurons layer by layer, each layer followed by its bias.
  std::vector<CNeuron *> byFannIndex;
  for (unsigned i = 0; i < 784; ++i) {
    our->inputs.push_back(AddNeuron(net, NT_INPUT, AF_IDENTICAL, CPoint(20 + int(i) * 30, 100)));
    byFannIndex.push_back(our->inputs.back());
  }
  byFannIndex.push_back(nullptr);
  for (unsigned i = 0; i < kHidden; ++i)
    byFannIndex.push_back(AddNeuron(net, NT_HIDDEN, AF_LOGISTIC, CPoint(20 + int(i) * 90, 5000)));
  byFannIndex.push_back(nullptr);
  for (unsigned i = 0; i < 10; ++i) {
    our->outputs.push_back(
        AddNeuron(net, NT_OUTPUT, AF_LOGISTIC, CPoint(2000 + int(i) * 900, 10000)));
    byFannIndex.push_back(our->outputs.back());
  }
  for (const fann_connection &c : Comparison().connections) {
    CNeuron *target = byFannIndex[c.to_neuron];
    CNeuron *source = byFannIndex[c.from_neuron];
    if (!source) {
      target->m_actThres = -c.weight;
      continue;
    }
    auto *link = new CLink;
    link->SetOwnWeight(c.weight);
    link->SetLength(1);
    source->AddOutputLink(link);
    target->AddInputLink(link);
    net.AddElement(link, false);
  }
  net.AnalyseStructure(nullptr, false);
  return our;
}

void ApplyInputs(SOurNet &our, const double *inputs) {
  for (size_t i = 0; i < our.inputs.size(); ++i)
    our.inputs[i]->SetActivation(inputs[i], false);
}

/// Starts the think pool for \p net with \p threads threads (1: no pool).
struct SPoolScope {
  SPoolScope(CNeuronNet &net, int threads) : m_threads(threads) {
    net.UpdateLayerThreadCounts();
    if (threads <= 1)
      return;
    CMultiThreadedObListProcessor &pool = GetThinkLayerPool();
    pool.SetThreadCount(threads);
    pool.SetProcessor(&net);
    pool.SetContinueValue(0);
    pool.StartWorkers(kThreadPriorityHighest);
  }
  ~SPoolScope() {
    if (m_threads <= 1)
      return;
    GetThinkLayerPool().StopWorkers();
    GetThinkLayerPool().SetProcessor(nullptr);
  }
  int m_threads;
};

/// Times the body of a benchmark loop; records seconds per item, the think
/// pool's hand-overs per item under the key + "/handovers", and the part of
/// the workers' shares that the calling thread took over (workers the
/// system ran late) under the key + "/taken".
struct SItemTimer {
  explicit SItemTimer(std::string key) : m_key(std::move(key)) {}
  void Record(benchmark::State &state, double items) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    RecordBenchResult(m_key, seconds / items);
    RecordBenchResult(m_key + "/handovers",
                      double(GetThinkLayerPool().GetHandOverCount() - m_handOvers) / items);
    RecordBenchResult(m_key + "/inshares",
                      double(GetThinkLayerPool().GetShareNanoseconds() - m_shareNanoseconds) *
                          1e-9 / items);
    const uint64_t shares = GetThinkLayerPool().GetWorkerShareCount() - m_workerShares;
    if (shares > 0)
      RecordBenchResult(m_key + "/taken",
                        double(GetThinkLayerPool().GetCallerTakenCount() - m_callerTaken) /
                            double(shares));
    state.SetItemsProcessed(int64_t(items));
  }
  std::string m_key;
  uint64_t m_handOvers = GetThinkLayerPool().GetHandOverCount();
  uint64_t m_workerShares = GetThinkLayerPool().GetWorkerShareCount();
  uint64_t m_callerTaken = GetThinkLayerPool().GetCallerTakenCount();
  uint64_t m_shareNanoseconds = GetThinkLayerPool().GetShareNanoseconds();
  std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

/// Keeps a run's calling thread on the processor a pool run's calling thread
/// takes, for the run: serial runs and pool runs then start from the same
/// processor, and a serial run is not moved between processors (each move
/// leaves its cached weights behind).
struct SOnCallerProcessor {
  CScopedThreadPlacement placement{0};
};

//===----------------------------------------------------------------------===//
// Think
//===----------------------------------------------------------------------===//

void ThinkFann(benchmark::State &state) {
  const SOnCallerProcessor onCallerProcessor;
  FannPtr ann = CopyFannNet();
  const SPatternSet &set = Comparison().think;
  size_t pattern = 0;
  double checksum = 0.0;
  SItemTimer timer("think/fann");
  for (auto _ : state) {
    fann_type *out = fann_run(ann.get(), const_cast<double *>(set.Input(pattern)));
    checksum += out[0];
    pattern = pattern + 1 == set.count ? 0 : pattern + 1;
  }
  benchmark::DoNotOptimize(checksum);
  timer.Record(state, double(state.iterations()));
}

void ThinkOurs(benchmark::State &state, bool deferred) {
  const SOnCallerProcessor onCallerProcessor;
  const int threads = int(state.range(0));
  static std::unique_ptr<SOurNet> our = BuildOurNet();
  our->net->SetLinkStateDeferral(deferred ? FD_ALL : FD_NONE);
  SPoolScope pool(*our->net, threads);
  const SPatternSet &set = Comparison().think;
  size_t pattern = 0;
  double checksum = 0.0;
  SItemTimer timer(std::string("think/") + (deferred ? "deferred/" : "kept/") +
                   std::to_string(threads));
  for (auto _ : state) {
    ApplyInputs(*our, set.Input(pattern));
    our->net->ThinkStep(nullptr, false);
    checksum += our->outputs[0]->m_act;
    pattern = pattern + 1 == set.count ? 0 : pattern + 1;
  }
  benchmark::DoNotOptimize(checksum);
  timer.Record(state, double(state.iterations()));
  our->net->SetLinkStateDeferral(FD_NONE);
}

#ifdef KV_BENCH_LIBRARY
/// Loads our net into the shared library (saved to a temporary file and read
/// through _KV_LoadNet, as a host program loads one); false on failure.
bool LoadLibraryNet() {
  std::unique_ptr<SOurNet> our = BuildOurNet();
  char path[] = "/tmp/kv_bench_net_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return false;
  close(fd);
  CGrid grid;
  const bool loaded =
      WriteNetFile(path, *our->net, grid, SNetFileEncryption()) == ENetFileResult::ok &&
      _KV_LoadNet(path) == 0 && _KV_GetInputCount() == 784 && _KV_GetOutputCount() == 10;
  std::remove(path);
  return loaded;
}

/// One pattern through the library's exports, as a host program runs it:
/// every input through _KV_ApplyInputAct, one _KV_ThinkStep, the outputs
/// through _KV_GetOutputAct into \p outputs (10 values).
void ThinkPatternThroughLibrary(const double *inputs, double *outputs) {
  for (int i = 0; i < 784; ++i)
    _KV_ApplyInputAct(i, inputs[i]);
  _KV_ThinkStep();
  for (int o = 0; o < 10; ++o)
    _KV_GetOutputAct(o, &outputs[o]);
}

void ThinkThroughLibrary(benchmark::State &state) {
  const SOnCallerProcessor onCallerProcessor;
  static const bool loaded = LoadLibraryNet();
  if (!loaded) {
    state.SkipWithError("the library could not load the net");
    return;
  }
  const SPatternSet &set = Comparison().think;
  size_t pattern = 0;
  double checksum = 0.0;
  double outputs[10];
  SItemTimer timer("think/library/1");
  for (auto _ : state) {
    ThinkPatternThroughLibrary(set.Input(pattern), outputs);
    checksum += outputs[0];
    pattern = pattern + 1 == set.count ? 0 : pattern + 1;
  }
  benchmark::DoNotOptimize(checksum);
  timer.Record(state, double(state.iterations()));
}

/// The largest difference between the library's outputs and FANN's over the
/// first 100 think patterns; -1 when the library could not load the net.
double LargestLibraryDifference() {
  if (!LoadLibraryNet())
    return -1.0;
  FannPtr ann = CopyFannNet();
  const SPatternSet &set = Comparison().think;
  double largest = 0.0;
  for (size_t p = 0; p < std::min<size_t>(set.count, 100); ++p) {
    fann_type *out = fann_run(ann.get(), const_cast<double *>(set.Input(p)));
    double outputs[10];
    ThinkPatternThroughLibrary(set.Input(p), outputs);
    for (size_t o = 0; o < 10; ++o)
      largest = std::max(largest, std::fabs(out[o] - outputs[o]));
  }
  return largest;
}
#endif

/// Think over the think patterns as a lesson is thought: in pattern blocks
/// (CNeuronNet::ThinkInBlocks), the outputs read after every pattern.
void ThinkOursInBlocks(benchmark::State &state) {
  const SOnCallerProcessor onCallerProcessor;
  const int threads = int(state.range(0));
  static std::unique_ptr<SOurNet> our = BuildOurNet();
  SPoolScope pool(*our->net, threads);
  const SPatternSet &set = Comparison().think;
  double checksum = 0.0;
  bool ran = true;
  SItemTimer timer("think/blocks/" + std::to_string(threads));
  auto apart = [&] {
    const CFastLayerPlan *plan = our->net->GetFastPlan();
    return plan ? plan->GetBlocksRunApart() : 0;
  };
  const uint64_t apartBefore = apart();
  for (auto _ : state) {
    // The inputs go to the plan a block at a time, as a lesson hands them.
    ran = our->net->ThinkInBlocks(
        set.count, [&](size_t p) { ApplyInputs(*our, set.Input(p)); },
        [&](size_t) { checksum += our->outputs[0]->m_act; },
        [&](size_t start, size_t n, CBlockInputs &inputs) {
          double *rows = inputs.Rows(our->inputs);
          if (!rows)
            return false;
          for (size_t p = 0; p < n; ++p)
            std::copy_n(set.Input(start + p), our->inputs.size(), rows + p * our->inputs.size());
          return true;
        });
    if (!ran)
      break;
  }
  benchmark::DoNotOptimize(checksum);
  timer.Record(state, double(state.iterations()) * double(set.count));
  // The part of the blocks that ran side by side, each on one thread.
  const double blocks = double(state.iterations()) *
                        std::ceil(double(set.count) / double(CFastLayerPlan::kBlockPatterns));
  RecordBenchResult("think/blocks/" + std::to_string(threads) + "/apart",
                    double(apart() - apartBefore) / blocks);
  if (!ran)
    state.SkipWithError("the net does not run in pattern blocks");
}

/// The link count of our net, for the floating-point rate.
size_t OurLinkCount() {
  static const size_t links = BuildOurNet()->net->GetLinks().size();
  return links;
}

/// The largest difference between our outputs and FANN's on the first
/// patterns: both compute the same net, in a different summation order.
double LargestOutputDifference() {
  FannPtr ann = CopyFannNet();
  std::unique_ptr<SOurNet> our = BuildOurNet();
  const SPatternSet &set = Comparison().think;
  double largest = 0.0;
  for (size_t p = 0; p < std::min<size_t>(set.count, 100); ++p) {
    fann_type *out = fann_run(ann.get(), const_cast<double *>(set.Input(p)));
    ApplyInputs(*our, set.Input(p));
    our->net->ThinkStep(nullptr, false);
    for (size_t o = 0; o < 10; ++o)
      largest = std::max(largest, std::fabs(out[o] - our->outputs[o]->m_act));
  }
  return largest;
}

//===----------------------------------------------------------------------===//
// Training epochs
//===----------------------------------------------------------------------===//

/// A lesson of the epoch patterns bound to \p our by neuron names.
std::unique_ptr<CLesson> MakeLesson(SOurNet &our) {
  const SPatternSet &set = Comparison().epoch;
  auto lesson = std::make_unique<CLesson>();
  lesson->SetInputCount(784);
  lesson->SetOutputCount(10);
  for (size_t i = 0; i < our.inputs.size(); ++i)
    lesson->GetNames().SetInputName(int64_t(i), our.inputs[i]->m_name);
  for (size_t i = 0; i < our.outputs.size(); ++i)
    lesson->GetNames().SetOutputName(int64_t(i), our.outputs[i]->m_name);
  lesson->SetSize(int64_t(set.count));
  for (size_t p = 0; p < set.count; ++p) {
    CInOutSet *pattern = lesson->GetPattern(int64_t(p));
    for (size_t i = 0; i < 784; ++i)
      pattern->SetInput(int64_t(i), set.Input(p)[i]);
    for (size_t i = 0; i < 10; ++i)
      pattern->SetOutput(int64_t(i), set.Output(p)[i]);
  }
  uint32_t flags = 0;
  if (!lesson->SyncWithNet(our.net.get(), flags, nullptr, LSM_BY_NAME, LSS_ALL))
    std::fprintf(stderr, "kv_bench: the epoch lesson does not fit the net\n");
  return lesson;
}

/// The kinds of training epochs compared.
enum EEpochKind { EK_RPROP, EK_ONLINE_BP, EK_BATCH_BP };
const char *EpochKey(EEpochKind kind) {
  return kind == EK_RPROP ? "rprop" : kind == EK_ONLINE_BP ? "bp" : "batchbp";
}

/// One epoch of our RPROP or batch back-propagation teacher (the changes
/// applied after the pass; the ordered patterns go in blocks) or online
/// back-propagation teacher, from FANN's starting weights.
void EpochOurs(benchmark::State &state, EEpochKind kind) {
  const SOnCallerProcessor onCallerProcessor;
  const bool rprop = kind == EK_RPROP;
  const int threads = int(state.range(0));
  std::unique_ptr<SOurNet> our = BuildOurNet();
  std::unique_ptr<CLesson> lesson = MakeLesson(*our);
  std::unique_ptr<CBPTeacher> teacher;
  if (rprop) {
    teacher = std::make_unique<CRPropTeacher>();
  } else {
    teacher = std::make_unique<CBackPropTeacher>();
    teacher->m_batch = kind == EK_BATCH_BP;
    teacher->m_learnRate = 0.7;
  }
  teacher->m_patternSelect = ORDERED;
  teacher->m_net = our->net.get();
  teacher->m_lesson = teacher->m_netErrLesson = lesson.get();
  teacher->m_trainFirst = teacher->m_netErrFirst = 0;
  teacher->m_trainLast = teacher->m_netErrLast = lesson->GetSize() - 1;
  teacher->ResetNeuronTemporaries();
  // As in a teach run: what the backward walk reads through the plan is not
  // transported.
  our->net->SetLinkStateDeferral(FD_WALKED);
  SPoolScope thinkPool(*our->net, threads);
  CMultiThreadedObListProcessor &teachPool = GetTeachNeuronPool();
  if (threads > 1) {
    teachPool.SetThreadCount(threads);
    teachPool.SetProcessor(teacher.get());
    teachPool.SetContinueValue(0);
    teachPool.StartWorkers(kThreadPriorityHighest);
  }
  // One epoch before the timed ones builds the plan and the backward walks,
  // as a teach run's first epoch does: the rows compare steady epochs.
  int result = teacher->TeachLesson();
  if (teacher->m_batch)
    teacher->ApplyBatchChanges();
  SItemTimer timer(std::string(EpochKey(kind)) + "/ours/" + std::to_string(threads));
  for (auto _ : state) {
    result = teacher->TeachLesson();
    if (teacher->m_batch)
      teacher->ApplyBatchChanges();
  }
  timer.Record(state, double(state.iterations()));
  if (threads > 1) {
    teachPool.StopWorkers();
    teachPool.SetProcessor(nullptr);
  }
  if (result != 0)
    state.SkipWithError("the teacher failed");
}

/// A moment of a teach run: the wall clock and the processor time of every
/// thread of the process.
struct SRunMoment {
  std::chrono::steady_clock::time_point wall;
  double processor = 0.0; ///< seconds
};

/// Waits while the teach run runs and fewer than \p passes passes of it are
/// done; returns the moment at which it saw them done. It looks every
/// quarter millisecond: often enough for epochs of some milliseconds, and
/// rarely enough not to take a processor from the run.
SRunMoment WaitForPasses(uint32_t start, uint32_t passes) {
  while (g_lessonRepCounter.load() - start < passes && IsTeachRunning())
    std::this_thread::sleep_for(std::chrono::microseconds(250));
  SRunMoment moment;
  moment.wall = std::chrono::steady_clock::now();
  timespec cpu{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) == 0)
    moment.processor = double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9;
  return moment;
}

/// RPROP epochs as the program's teach run teaches them with lesson-parallel
/// teaching on \p threads threads: the lesson is split into one chunk per
/// thread, each chunk is taught on its own copy of the net, and the batch
/// changes are summed and applied once per epoch. The pattern errors are
/// summed during the pass (as FANN's training does), so a step is one epoch.
///
/// The row times steady epochs, as the serial rows do: from the end of the
/// run's second pass to the end of its twelfth, ten passes and ten commits.
/// The run's set-up with its first epoch (the net copies, the plans, the
/// first commit), and the last commit with the run's end, are recorded
/// apart and printed under the table, with the processor time the timed
/// epochs took on all threads (waits for workers included).
void EpochLessonParallel(benchmark::State &state) {
  const int threads = int(state.range(0));
  constexpr uint32_t kTimedEpochs = 10;
  constexpr uint32_t kFirstTimedPass = 2;
  std::unique_ptr<SOurNet> our = BuildOurNet();
  // Input neurons that keep their whole activation: the net keeps no state
  // from one pattern to the next, so the run may split an ordered lesson.
  for (CNeuron *input : our->inputs)
    input->m_actSustain = 1.0;
  our->net->GetAnalyser().m_valid = false;
  std::unique_ptr<CLesson> lesson = MakeLesson(*our);
  CTeacherManager manager;
  manager.AppendTeacher(std::make_unique<CRPropTeacher>());
  manager.SetSelectedIndex(int32_t(manager.GetTeacherCount() - 1));
  CTeacher &teacher = *manager.GetSelectedTeacher();

  const CMultiThreadingConfig savedConfig = GetMultiThreadingConfig();
  const uint16_t savedProcessors = g_processorCount.load();
  CMultiThreadingConfig config = savedConfig;
  config.m_enabled = true;
  config.m_lessonBasedEnabled = true;
  SetMultiThreadingConfig(config);
  SetProcessorCount(threads);

  int result = TR_OK;
  double seconds = 0.0, setUp = 0.0, end = 0.0, processor = 0.0;
  for (auto _ : state) {
    teacher.m_net = our->net.get();
    teacher.m_lesson = teacher.m_netErrLesson = lesson.get();
    teacher.m_patternSelect = ORDERED;
    teacher.m_onTheFlyNetError = true;
    teacher.PrepareTeaching();
    teacher.m_trainFirst = teacher.m_netErrFirst = 0;
    teacher.m_trainLast = teacher.m_netErrLast = lesson->GetSize() - 1;
    g_teachStepsToRun.store(kFirstTimedPass + kTimedEpochs);
    const uint32_t passes = g_lessonRepCounter.load();
    const auto started = std::chrono::steady_clock::now();
    if (!manager.StartTeaching()) {
      result = TR_NOT_COMPATIBLE;
      break;
    }
    const auto first = WaitForPasses(passes, kFirstTimedPass);
    const auto last = WaitForPasses(passes, kFirstTimedPass + kTimedEpochs);
    const bool complete = g_lessonRepCounter.load() - passes >= kFirstTimedPass + kTimedEpochs;
    g_teachRunDoneEvent.Wait(600000);
    const auto done = std::chrono::steady_clock::now();
    manager.StopTeaching(false);
    seconds += std::chrono::duration<double>(last.wall - first.wall).count();
    processor += last.processor - first.processor;
    setUp += std::chrono::duration<double>(first.wall - started).count();
    end += std::chrono::duration<double>(done - last.wall).count();
    // Every step ends with the net's training error; a failed run leaves -1.
    if (!complete || our->net->GetTrainError() < 0.0)
      result = TR_NOT_COMPATIBLE;
  }
  manager.StopTeaching(true);
  SetMultiThreadingConfig(savedConfig);
  g_processorCount.store(savedProcessors);
  const double runs = double(state.iterations());
  const std::string key = "rprop/lesson/" + std::to_string(threads);
  RecordBenchResult(key, seconds / (runs * kTimedEpochs));
  RecordBenchResult(key + "/processor", processor / (runs * kTimedEpochs));
  RecordBenchResult(key + "/setup", setUp / runs);
  RecordBenchResult(key + "/end", end / runs);
  state.SetItemsProcessed(int64_t(runs * kTimedEpochs));
  if (result != TR_OK)
    state.SkipWithError("the teach run failed");
}

TrainPtr MakeFannTrainData() {
  const SPatternSet &set = Comparison().epoch;
  TrainPtr data(fann_create_train(unsigned(set.count), 784, 10));
  for (size_t p = 0; p < set.count; ++p) {
    std::copy(set.Input(p), set.Input(p) + 784, data->input[p]);
    std::copy(set.Output(p), set.Output(p) + 10, data->output[p]);
  }
  return data;
}

void EpochFann(benchmark::State &state, enum fann_train_enum algorithm, const char *key) {
  const SOnCallerProcessor onCallerProcessor;
  FannPtr ann = CopyFannNet();
  TrainPtr data = MakeFannTrainData();
  fann_set_training_algorithm(ann.get(), algorithm);
  fann_set_learning_rate(ann.get(), 0.7f);
  // One epoch before the timed ones, as ours have.
  float mse = fann_train_epoch(ann.get(), data.get());
  SItemTimer timer(key);
  for (auto _ : state)
    mse = fann_train_epoch(ann.get(), data.get());
  benchmark::DoNotOptimize(mse);
  timer.Record(state, double(state.iterations()));
}

} // namespace

void RegisterPeerComparison() {
  std::vector<int> threadCounts{1, 2, 4};
  const int all = int(DetectProcessorCount());
  if (all != 1 && all != 2 && all != 4)
    threadCounts.push_back(all);

  benchmark::RegisterBenchmark("Peer/Think/FANN", ThinkFann)->UseRealTime();
  for (bool deferred : {true, false}) {
    auto *b = benchmark::RegisterBenchmark(
        deferred ? "Peer/Think/Ours/deferred" : "Peer/Think/Ours/kept",
        [deferred](benchmark::State &state) { ThinkOurs(state, deferred); });
    for (int t : threadCounts)
      b->Arg(t);
    b->ArgName("threads")->UseRealTime();
  }
#ifdef KV_BENCH_LIBRARY
  benchmark::RegisterBenchmark("Peer/Think/Library", ThinkThroughLibrary)->UseRealTime();
#endif
  auto *blocks = benchmark::RegisterBenchmark("Peer/Think/Ours/blocks", ThinkOursInBlocks);
  for (int t : threadCounts)
    blocks->Arg(t);
  blocks->ArgName("threads")->UseRealTime();
  benchmark::RegisterBenchmark(
      "Peer/RPROPEpoch/FANN",
      [](benchmark::State &state) { EpochFann(state, FANN_TRAIN_RPROP, "rprop/fann"); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark(
      "Peer/BPEpoch/FANN",
      [](benchmark::State &state) { EpochFann(state, FANN_TRAIN_INCREMENTAL, "bp/fann"); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark(
      "Peer/BatchBPEpoch/FANN",
      [](benchmark::State &state) { EpochFann(state, FANN_TRAIN_BATCH, "batchbp/fann"); })
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  for (EEpochKind kind : {EK_RPROP, EK_ONLINE_BP, EK_BATCH_BP}) {
    const char *name = kind == EK_RPROP       ? "Peer/RPROPEpoch/Ours"
                       : kind == EK_ONLINE_BP ? "Peer/BPEpoch/Ours"
                                              : "Peer/BatchBPEpoch/Ours";
    auto *b = benchmark::RegisterBenchmark(
        name, [kind](benchmark::State &state) { EpochOurs(state, kind); });
    for (int t : threadCounts)
      b->Arg(t);
    // Epochs of the block paths take some milliseconds: ten of them steady
    // the row against a slow one.
    b->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(
        kind == EK_ONLINE_BP ? 2 : 10);
  }
  auto *lessonParallel =
      benchmark::RegisterBenchmark("Peer/RPROPEpoch/Ours/lesson-parallel", EpochLessonParallel);
  for (int t : threadCounts)
    lessonParallel->Arg(t);
  lessonParallel->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

namespace {

/// One row of the table: our time, FANN's, the ratio, the speed-up over our
/// serial run of the kind, the rate \p flops (per item) gives, and that
/// rate against one core's peak times the \p threads used.
void PrintRow(const std::string &name, const std::string &ours, const std::string &peer,
              const std::string &serial, bool perSecond, double flops, int threads) {
  const double o = GetBenchResult(ours), f = GetBenchResult(peer), s = GetBenchResult(serial);
  auto text = [perSecond](double seconds) {
    char buffer[32];
    if (seconds <= 0.0)
      return std::string("n/a");
    if (perSecond)
      std::snprintf(buffer, sizeof buffer, "%.0f/s", 1.0 / seconds);
    else
      std::snprintf(buffer, sizeof buffer, "%.4f s", seconds);
    return std::string(buffer);
  };
  char ratio[32] = "n/a", speedup[32] = "", rate[32] = "", share[32] = "";
  if (o > 0.0 && f > 0.0)
    std::snprintf(ratio, sizeof ratio, "%.2f", o / f);
  if (o > 0.0 && s > 0.0 && ours != serial)
    std::snprintf(speedup, sizeof speedup, "%.2fx", s / o);
  const double peak = MeasureCorePeak().plain * threads;
  if (o > 0.0 && flops > 0.0) {
    std::snprintf(rate, sizeof rate, "%.1f", flops / o / 1e9);
    if (peak > 0.0)
      std::snprintf(share, sizeof share, "%.0f%% of %.0f", 100.0 * flops / o / 1e9 / peak,
                    peak);
  }
  std::printf("%-36s %12s %12s %9s %9s %8s %14s\n", name.c_str(), text(o).c_str(),
              text(f).c_str(), ratio, speedup, rate, share);
}

/// The thread counts of the pool rows.
std::vector<int> ThreadCounts() {
  std::vector<int> counts{1, 2, 4};
  const int all = int(DetectProcessorCount());
  if (all != 1 && all != 2 && all != 4)
    counts.push_back(all);
  return counts;
}

/// Hand-over costs, and for the pool rows of \p key (time per item, items
/// of \p patterns patterns) what one hand-over costs against the work
/// handed over.
void PrintHandOvers(const char *title, const std::string &key, double patterns) {
  for (int t : ThreadCounts()) {
    if (t < 2)
      continue;
    const std::string row = key + std::to_string(t);
    const double seconds = GetBenchResult(row), handOvers = GetBenchResult(row + "/handovers");
    const double taken = GetBenchResult(row + "/taken");
    const double cost = GetBenchResult("handover/" + std::to_string(t));
    if (seconds <= 0.0 || handOvers <= 0.0)
      continue;
    const double apart = GetBenchResult(row + "/apart");
    if (apart > 0.0) {
      // One hand-over for the whole run: each thread runs whole blocks.
      std::printf("  %s, %dT: %.0f%% of the blocks ran side by side, each on one thread\n",
                  title, t, 100.0 * apart);
    } else {
      // Between two hand-overs the threads work on one share each.
      const double share = seconds / handOvers;
      std::printf("  %s, %dT: %.1f hand-overs per block of 32 patterns, %.1f us per share",
                  title, t, handOvers * 32.0 / patterns, share * 1e6);
      if (cost > 0.0)
        std::printf(", a hand-over %.1f%% of a share", 100.0 * cost / share);
      // A worker the system did not run in time leaves its share to the
      // caller: on a busy machine the pool rows then approach the serial one.
      std::printf("; the caller did %.0f%% of the workers' shares\n", 100.0 * taken);
    }
    // The threads' time in the shares against the whole serial run: what
    // the shared work costs more than the same work on one thread (data a
    // thread reads that another core wrote, mostly).
    const double inShares = GetBenchResult(row + "/inshares"), serial = GetBenchResult(key + "1");
    if (inShares > 0.0 && serial > 0.0)
      std::printf("    the %d threads spent %.0f us in shares per block, the serial run %.0f us "
                  "per block in all\n",
                  t, inShares * 32.0 / patterns * 1e6, serial * 32.0 / patterns * 1e6);
  }
}

} // namespace

void PrintPeerTable() {
  SComparison &comparison = Comparison();
  const SCorePeak peak = MeasureCorePeak();
  const double links = double(OurLinkCount());
  const double epochPatterns = double(comparison.epoch.count);
  std::printf("\nKelvanor against FANN 2.2 (double), 784-%u-10 sigmoid, same starting weights\n",
              kHidden);
  std::printf("patterns: %s\n", comparison.think.origin.c_str());
  std::printf("think cycles through %zu patterns, an epoch has %zu; %u cores\n",
              comparison.think.count, comparison.epoch.count, unsigned(DetectProcessorCount()));
  std::printf("largest output difference ours - FANN (first 100 patterns): %.3g\n",
              LargestOutputDifference());
#ifdef KV_BENCH_LIBRARY
  std::printf("the same through the library's exports: %.3g\n", LargestLibraryDifference());
#endif
  std::printf("kernels in %s vectors; one core's peak (measured): %.1f GFLOP/s without FMA, "
              "%.1f with FMA\n",
              GetFastVectorWidthName(peak.width), peak.plain, peak.fma);
  std::printf("\n%-36s %12s %12s %9s %9s %8s %14s\n", "run", "ours", "FANN", "ours/FANN",
              "vs ours 1T", "GFLOP/s", "of peak x T");
  // A think step is a multiply and an add per link; an epoch's pattern adds
  // the backward accumulators, another multiply and add per link.
  const double thinkFlops = 2.0 * links, epochFlops = 4.0 * links * epochPatterns;
  // "deferred": single steps as a host program runs them (apply a pattern,
  // one think step, read the outputs) with the links brought up to date only
  // when read.
  for (const char *mode : {"deferred", "kept"})
    for (int t : ThreadCounts())
      PrintRow(std::string("single steps (patterns/s), ") + mode + ", " + std::to_string(t) + "T",
               std::string("think/") + mode + "/" + std::to_string(t), "think/fann",
               std::string("think/") + mode + "/1", true, thinkFlops, t);
#ifdef KV_BENCH_LIBRARY
  PrintRow("single steps through the library, 1T", "think/library/1", "think/fann", "", true,
           thinkFlops, 1);
#endif
  for (int t : ThreadCounts())
    PrintRow("think over a lesson in blocks, " + std::to_string(t) + "T",
             "think/blocks/" + std::to_string(t), "think/fann", "think/blocks/1", true,
             thinkFlops, t);
  for (const char *kind : {"rprop", "batchbp", "bp"})
    for (int t : ThreadCounts())
      PrintRow(std::string(kind[0] == 'r'                    ? "RPROP epoch (blocks), "
                           : kind[0] == 'b' && kind[1] == 'a' ? "batch BP epoch (blocks), "
                                                              : "online BP epoch, ") +
                   std::to_string(t) + "T",
               std::string(kind) + "/ours/" + std::to_string(t), std::string(kind) + "/fann",
               std::string(kind) + "/ours/1", false, epochFlops, t);
  for (int t : ThreadCounts())
    PrintRow("RPROP epoch, lesson-parallel, " + std::to_string(t) + "T",
             "rprop/lesson/" + std::to_string(t), "rprop/fann", "rprop/ours/1", false,
             epochFlops, t);

  // What a lesson-parallel run costs beside its steady epochs.
  for (int t : ThreadCounts()) {
    const std::string key = "rprop/lesson/" + std::to_string(t);
    const double setUp = GetBenchResult(key + "/setup"), end = GetBenchResult(key + "/end");
    if (setUp > 0.0)
      std::printf("  lesson-parallel, %dT: an epoch took %.1f ms of processor time on all threads; "
                  "the run's set-up to the end of its second pass %.1f ms, the last commit with "
                  "the run's end %.1f ms\n",
                  t, GetBenchResult(key + "/processor") * 1e3, setUp * 1e3, end * 1e3);
  }

  // The kernels alone against the peak their arithmetic allows (a product
  // and a sum rounded apart), and against the FMA peak.
  for (const auto &[name, key] : {std::pair{"forward block kernel (sums)", "kernel/sums"},
                                  std::pair{"backward block kernel (RPROP)", "kernel/changes"}}) {
    const double rate = GetBenchResult(key);
    if (rate <= 0.0)
      continue;
    std::printf("\n%s alone, 1T: %.1f GFLOP/s", name, rate);
    if (peak.plain > 0.0)
      std::printf(" = %.0f%% of the peak without FMA", 100.0 * rate / peak.plain);
    if (peak.fma > 0.0)
      std::printf(", %.0f%% of the FMA peak", 100.0 * rate / peak.fma);
  }
  std::printf("\n");

  // What handing work to the pool costs, and what it costs per share.
  std::printf("\nhanding a run to the pool's workers:");
  for (int t : ThreadCounts()) {
    if (t < 2)
      continue;
    const double hot = GetBenchResult("handover/" + std::to_string(t));
    const double cold = GetBenchResult("wakeup/" + std::to_string(t));
    if (hot > 0.0 || cold > 0.0)
      std::printf("\n  %dT: %.1f us while they watch, %.1f us to wake them from sleep", t,
                  hot * 1e6, cold * 1e6);
  }
  std::printf("\n");
  PrintHandOvers("think in blocks", "think/blocks/", 1.0);
  PrintHandOvers("RPROP epoch", "rprop/ours/", epochPatterns);
  PrintHandOvers("batch BP epoch", "batchbp/ours/", epochPatterns);
  std::printf(
      "\nours/FANN is the ratio of times (<= 1.00: ours at least as fast); \"vs ours 1T\" is\n"
      "the speed-up of a pool run over our serial run of the same kind; GFLOP/s counts a\n"
      "multiply and an add per link and pattern (twice that for an epoch's pattern), \"of\n"
      "peak x T\" is that against one core's peak without FMA times the threads used.\n");
}
