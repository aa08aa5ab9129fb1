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
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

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

/// FANN's starting net of a 784-hidden-10 sigmoid net and its connections.
struct SFannStart {
  unsigned hidden = 0;
  FannPtr net;
  std::vector<fann_connection> connections;
};

/// FANN's starting net with \p hidden hidden neurons, weights drawn in
/// -0.1..0.1 from the C library's generator seeded with 7.
std::unique_ptr<SFannStart> MakeFannStart(unsigned hidden) {
  auto start = std::make_unique<SFannStart>();
  start->hidden = hidden;
  std::srand(7);
  start->net.reset(fann_create_standard(3, 784u, hidden, 10u));
  fann_set_activation_function_hidden(start->net.get(), FANN_SIGMOID);
  fann_set_activation_function_output(start->net.get(), FANN_SIGMOID);
  fann_randomize_weights(start->net.get(), -0.1, 0.1);
  start->connections.resize(fann_get_total_connections(start->net.get()));
  fann_get_connection_array(start->net.get(), start->connections.data());
  return start;
}

/// The shared state of every comparison run.
struct SComparison {
  SPatternSet think; ///< patterns cycled through by the think runs
  SPatternSet epoch; ///< patterns of one training epoch
  std::unique_ptr<SFannStart> start; ///< FANN's net with the starting weights
};

SComparison &Comparison() {
  static SComparison *comparison = nullptr;
  if (!comparison) {
    comparison = new SComparison;
    comparison->think = LoadFashionMnist(BenchOptions().thinkPatterns);
    comparison->epoch = LoadFashionMnist(BenchOptions().epochPatterns);
    comparison->start = MakeFannStart(kHidden);
  }
  return *comparison;
}

/// A copy of FANN's starting net \p start.
FannPtr CopyFannNet(const SFannStart &start = *Comparison().start) {
  return FannPtr(fann_copy(start.net.get()));
}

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

std::unique_ptr<SOurNet> BuildOurNet(const SFannStart &start = *Comparison().start) {
  auto our = std::make_unique<SOurNet>();
  CNeuronNet &net = *our->net;
  // FANN numbers the neurons layer by layer, each layer followed by its bias.
  std::vector<CNeuron *> byFannIndex;
  for (unsigned i = 0; i < 784; ++i) {
    our->inputs.push_back(AddNeuron(net, NT_INPUT, AF_IDENTICAL, CPoint(20 + int(i) * 30, 100)));
    byFannIndex.push_back(our->inputs.back());
  }
  byFannIndex.push_back(nullptr);
  for (unsigned i = 0; i < start.hidden; ++i)
    byFannIndex.push_back(AddNeuron(net, NT_HIDDEN, AF_LOGISTIC, CPoint(20 + int(i) * 90, 5000)));
  byFannIndex.push_back(nullptr);
  for (unsigned i = 0; i < 10; ++i) {
    our->outputs.push_back(
        AddNeuron(net, NT_OUTPUT, AF_LOGISTIC, CPoint(2000 + int(i) * 900, 10000)));
    byFannIndex.push_back(our->outputs.back());
  }
  for (const fann_connection &c : start.connections) {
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

/// The processor time the calling thread has taken, in seconds: on a
/// machine that other programs keep busy, a figure of the work itself where
/// the wall clock counts the others' time too.
double ThreadProcessorSeconds() {
  timespec spent{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
  return double(spent.tv_sec) + double(spent.tv_nsec) * 1e-9;
}

/// Times the body of a benchmark loop; records seconds per item (and the
/// calling thread's processor seconds under the key + "/processor"), the think
/// pool's hand-overs per item under the key + "/handovers", and the part of
/// the workers' shares that the calling thread took over (workers the
/// system ran late) under the key + "/taken".
struct SItemTimer {
  explicit SItemTimer(std::string key) : m_key(std::move(key)) {}
  void Record(benchmark::State &state, double items) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    RecordBenchResult(m_key, seconds / items);
    RecordBenchResult(m_key + "/processor", (ThreadProcessorSeconds() - m_processor) / items);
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
  double m_processor = ThreadProcessorSeconds();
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
bool LoadLibraryNet(const SFannStart &start = *Comparison().start) {
  std::unique_ptr<SOurNet> our = BuildOurNet(start);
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
std::unique_ptr<CLesson> MakeLesson(SOurNet &our, const SPatternSet &set = Comparison().epoch) {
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

TrainPtr MakeFannTrainData(const SPatternSet &set = Comparison().epoch) {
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

//===----------------------------------------------------------------------===//
// Real data: what a user gets with the default teacher
//===----------------------------------------------------------------------===//

/// Fashion-MNIST's first 10,000 training images on a 784-100-10 net, taught
/// by a new RPROP teacher as the program makes it (random order, the net
/// errors in an evaluation pass of their own), on one thread.
constexpr unsigned kRealHidden = 100;
constexpr size_t kRealPatterns = 10000;

struct SRealData {
  SPatternSet set;
  std::unique_ptr<SFannStart> start;
};

SRealData &RealData() {
  static SRealData *data = nullptr;
  if (!data) {
    data = new SRealData;
    data->set = LoadFashionMnist(kRealPatterns);
    data->start = MakeFannStart(kRealHidden);
  }
  return *data;
}

/// FANN's RPROP epochs on the real data.
void RealEpochFann(benchmark::State &state) {
  const SOnCallerProcessor onCallerProcessor;
  FannPtr ann = CopyFannNet(*RealData().start);
  TrainPtr data = MakeFannTrainData(RealData().set);
  fann_set_training_algorithm(ann.get(), FANN_TRAIN_RPROP);
  float mse = fann_train_epoch(ann.get(), data.get());
  SItemTimer timer("real/fann");
  for (auto _ : state)
    mse = fann_train_epoch(ann.get(), data.get());
  benchmark::DoNotOptimize(mse);
  timer.Record(state, double(state.iterations()));
  RecordBenchResult("real/fann/mse", double(mse));
}

/// Our net and lesson of the real data with a new RPROP teacher on them,
/// the net deferring what a teach run defers.
struct SRealTeaching {
  SRealTeaching() {
    teacher.m_net = our->net.get();
    teacher.m_lesson = teacher.m_netErrLesson = lesson.get();
    teacher.m_trainFirst = teacher.m_netErrFirst = 0;
    teacher.m_trainLast = teacher.m_netErrLast = lesson->GetSize() - 1;
    teacher.ResetNeuronTemporaries();
    our->net->SetLinkStateDeferral(FD_WALKED);
  }
  /// The teach pass with its commit: an epoch. \returns its result.
  int Epoch() {
    const int result = teacher.TeachLesson();
    teacher.ApplyBatchChanges();
    return result;
  }
  std::unique_ptr<SOurNet> our = BuildOurNet(*RealData().start);
  std::unique_ptr<CLesson> lesson = MakeLesson(*our, RealData().set);
  CRPropTeacher teacher;
};

/// Epochs and steps of our default RPROP teacher on one thread: an epoch is
/// the teach pass with its commit, a step adds the evaluation of the
/// training lesson, as the teach run's step has it.
void RealEpochOurs(benchmark::State &state) {
  const SOnCallerProcessor onCallerProcessor;
  SRealTeaching teaching;
  // One step before the timed ones builds the plan, as a run's first does.
  int result = teaching.Epoch();
  teaching.teacher.EvaluateTrainingLesson();
  double epochs = 0.0, steps = 0.0, epochsProcessor = 0.0, stepsProcessor = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double startProcessor = ThreadProcessorSeconds();
    result |= teaching.Epoch();
    const auto taught = std::chrono::steady_clock::now();
    const double taughtProcessor = ThreadProcessorSeconds();
    result |= teaching.teacher.EvaluateTrainingLesson();
    const auto evaluated = std::chrono::steady_clock::now();
    epochs += std::chrono::duration<double>(taught - start).count();
    steps += std::chrono::duration<double>(evaluated - start).count();
    epochsProcessor += taughtProcessor - startProcessor;
    stepsProcessor += ThreadProcessorSeconds() - startProcessor;
  }
  const double n = double(state.iterations());
  RecordBenchResult("real/epoch/ours", epochs / n);
  RecordBenchResult("real/step/ours", steps / n);
  RecordBenchResult("real/epoch/ours/processor", epochsProcessor / n);
  RecordBenchResult("real/step/ours/processor", stepsProcessor / n);
  state.SetItemsProcessed(int64_t(n));
  if (result != TR_OK)
    state.SkipWithError("the teacher failed");
}

#ifdef KV_BENCH_LIBRARY
/// Steps through the library's exports as a host program teaches: the net
/// loaded from its file, the lesson filled through the pattern exports, the
/// library's default teacher, _KV_TeachStep.
void RealStepLibrary(benchmark::State &state) {
  const SOnCallerProcessor onCallerProcessor;
  const SPatternSet &set = RealData().set;
  bool ready = LoadLibraryNet(*RealData().start) && _KV_NamesFromNet() == 0;
  for (size_t p = 0; ready && p < set.count; ++p) {
    if (int(p) >= _KV_GetLessonSize())
      _KV_AddPattern();
    ready = _KV_SelectPattern(int(p)) == 0;
    for (int i = 0; ready && i < 784; ++i)
      ready = _KV_SetPatternInput(i, set.Input(p)[i]) == 0;
    for (int o = 0; ready && o < 10; ++o)
      ready = _KV_SetPatternOutput(o, set.Output(p)[o]) == 0;
  }
  if (!ready || _KV_GetLessonSize() != int(set.count)) {
    state.SkipWithError("the library could not take the net and lesson");
    return;
  }
  char teacher[64] = "";
  _KV_GetTeacherName(0, teacher, int(sizeof teacher));
  int result = _KV_TeachStep();
  SItemTimer timer("real/step/library");
  for (auto _ : state)
    result |= _KV_TeachStep();
  timer.Record(state, double(state.iterations()));
  RecordBenchResult("real/step/library/error", _KV_GetLastNetError());
  _KV_StopTeaching();
  state.SetLabel(teacher);
  if (result != 0)
    state.SkipWithError("a teach step failed");
}
#endif

/// A thread that keeps processor \p index busy (the processor a pool worker
/// keeps to) while it lives, at the program's own priority, and tells the
/// processor time it took.
class CBusyNeighbour {
public:
  explicit CBusyNeighbour(int index)
      : m_thread([this, index] {
          PlaceThreadOnProcessor(index);
          pthread_getcpuclockid(pthread_self(), &m_clock);
          m_started.store(true);
          uint64_t count = 0;
          while (!m_stop.load(std::memory_order_relaxed))
            benchmark::DoNotOptimize(++count);
        }) {
    while (!m_started.load())
      std::this_thread::yield();
  }
  ~CBusyNeighbour() {
    m_stop.store(true);
    m_thread.join();
  }
  CBusyNeighbour(const CBusyNeighbour &) = delete;
  CBusyNeighbour &operator=(const CBusyNeighbour &) = delete;
  /// Its processor time so far, in seconds.
  double Seconds() const { return ThreadSeconds(m_clock); }
  static double ThreadSeconds(clockid_t clock) {
    timespec spent{};
    clock_gettime(clock, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) * 1e-9;
  }

private:
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_stop{false};
  clockid_t m_clock{};
  std::thread m_thread;
};

/// RPROP epochs of the real data on the pools with four threads, quiet and
/// with worker 1's processor taken by a busy loop (a program of the same
/// priority): the wall time and processor time (the busy loop's left out)
/// per epoch of each, and the time the pools' threads spun waiting.
void RealEpochBusyNeighbour(benchmark::State &state) {
  constexpr int kThreads = 4;
  constexpr int kEpochs = 3;
  if (DetectProcessorCount() < kThreads) {
    state.SkipWithError("fewer than four processors");
    return;
  }
  const SOnCallerProcessor onCallerProcessor;
  SRealTeaching teaching;
  CNeuronNet &net = *teaching.our->net;
  SPoolScope thinkPool(net, kThreads);
  CMultiThreadedObListProcessor &teachPool = GetTeachNeuronPool();
  teachPool.SetThreadCount(kThreads);
  teachPool.SetProcessor(&teaching.teacher);
  teachPool.SetContinueValue(0);
  teachPool.StartWorkers(kThreadPriorityHighest);
  int result = teaching.Epoch();
  auto processSeconds = [] {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9;
  };
  auto spun = [&] {
    return double(GetThinkLayerPool().GetWaitSpinNanoseconds() +
                  teachPool.GetWaitSpinNanoseconds()) *
           1e-9;
  };
  // Epochs quiet, then beside the busy loop, in turns (a machine busy with
  // other programs changes its load meanwhile): wall, processor and spin
  // seconds of each kind.
  struct SFigures {
    double wall = 0.0, processor = 0.0, spin = 0.0;
    int epochs = 0;
  } quiet, loaded;
  auto epochs = [&](const CBusyNeighbour *busy, SFigures &figures) {
    const double processor = processSeconds(), spin = spun();
    const double busyBefore = busy ? busy->Seconds() : 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int e = 0; e < kEpochs; ++e)
      result |= teaching.Epoch();
    figures.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double busySpent = busy ? busy->Seconds() - busyBefore : 0.0;
    figures.processor += processSeconds() - processor - busySpent;
    figures.spin += spun() - spin;
    figures.epochs += kEpochs;
  };
  for (auto _ : state) {
    for (int round = 0; round < 2; ++round) {
      epochs(nullptr, quiet);
      const CBusyNeighbour busy(1);
      epochs(&busy, loaded);
    }
  }
  for (const auto &[key, figures] : {std::pair{"quiet", quiet}, std::pair{"busy", loaded}}) {
    const std::string prefix = std::string("real/pool/") + key;
    const double n = std::max(figures.epochs, 1);
    RecordBenchResult(prefix, figures.wall / n);
    RecordBenchResult(prefix + "/processor", figures.processor / n);
    RecordBenchResult(prefix + "/spin", figures.spin / n);
  }
  teachPool.StopWorkers();
  teachPool.SetProcessor(nullptr);
  if (result != TR_OK)
    state.SkipWithError("the teacher failed");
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
  benchmark::RegisterBenchmark("Peer/RealData/RPROPEpoch/FANN", RealEpochFann)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RegisterBenchmark("Peer/RealData/RPROPEpoch/Ours", RealEpochOurs)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
#ifdef KV_BENCH_LIBRARY
  benchmark::RegisterBenchmark("Peer/RealData/RPROPStep/Library", RealStepLibrary)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
#endif
  benchmark::RegisterBenchmark("Peer/RealData/RPROPEpoch/Ours/4T/busy-neighbour",
                               RealEpochBusyNeighbour)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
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

namespace {
/// The rows of the pools beside a busy loop, against their goals.
void PrintBusyNeighbourRows() {
  const double quiet = GetBenchResult("real/pool/quiet");
  const double busy = GetBenchResult("real/pool/busy");
  if (quiet > 0.0 && busy > 0.0) {
    const double processor = GetBenchResult("real/pool/busy/processor");
    const double spin = GetBenchResult("real/pool/busy/spin");
    std::printf("\nRPROP epoch on the pools, 4 threads: %.3f s quiet (%.3f s of processor time), "
                "%.3f s with a busy loop on worker 1's processor (%.3f s)\n",
                quiet, GetBenchResult("real/pool/quiet/processor"), busy, processor);
    std::printf("  busy against quiet: %.2f times (goal at most 2: %s); the waiting threads spun "
                "%.3f s, %.1f%% of the run's processor time (goal at most 10%%: %s)\n",
                busy / quiet, busy / quiet <= 2.0 ? "met" : "NOT met", spin,
                processor > 0.0 ? 100.0 * spin / processor : 0.0,
                processor > 0.0 && spin <= 0.1 * processor ? "met" : "NOT met");
  }
}

/// The rows of the real data: our times against FANN's and the goals.
void PrintRealDataRows() {
  PrintBusyNeighbourRows();
  const double fann = GetBenchResult("real/fann");
  const double epoch = GetBenchResult("real/epoch/ours");
  const double library = GetBenchResult("real/step/library");
  if (fann <= 0.0 && epoch <= 0.0 && library <= 0.0)
    return;
  const SRealData &data = RealData();
  std::printf("\nReal data, as a user teaches it: %zu patterns of %s\n", data.set.count,
              data.set.random ? data.set.origin.c_str() : "Fashion-MNIST");
  if (data.set.random)
    std::printf("  (the real-data rows skip their goals: %s)\n", data.set.origin.c_str());
  std::printf("784-%u-10 sigmoid, a new RPROP teacher (random order, net errors in a pass of "
              "their own), 1 thread; load average %s\n",
              kRealHidden, LoadAverageText().c_str());
  std::printf("  %-44s %12s %12s %10s\n", "", "processor", "wall", "ours/FANN");
  // The ratio of processor times: on a busy machine the wall clock counts
  // the other programs' time as well.
  const double fannProcessor = GetBenchResult("real/fann/processor");
  auto row = [&](const char *name, const std::string &key, double goal) {
    const double wall = GetBenchResult(key), processor = GetBenchResult(key + "/processor");
    if (wall <= 0.0)
      return;
    std::printf("  %-44s %10.3f s %10.3f s", name, processor, wall);
    if (fannProcessor > 0.0 && key != "real/fann") {
      const double ratio = processor / fannProcessor;
      std::printf(" %10.2f", ratio);
      if (goal > 0.0 && !data.set.random)
        std::printf("  (goal at most %.1f: %s)", goal, ratio <= goal ? "met" : "NOT met");
    }
    std::printf("\n");
  };
  row("FANN RPROP epoch (fann_train_epoch)", "real/fann", 0.0);
  row("our epoch (teach pass and commit)", "real/epoch/ours", 0.5);
  row("our step (the epoch and the error pass)", "real/step/ours", 0.0);
  row("_KV_TeachStep through the library", "real/step/library", 1.0);

}
} // namespace

void PrintPeerTable() {
  SComparison &comparison = Comparison();
  const SCorePeak peak = MeasureCorePeak();
  const double links = double(OurLinkCount());
  const double epochPatterns = double(comparison.epoch.count);
  std::printf("\nKelvanor against FANN 2.2 (double), 784-%u-10 sigmoid, same starting weights\n",
              kHidden);
  std::printf("load average when the table was printed: %s\n", LoadAverageText().c_str());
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
  PrintRealDataRows();
  std::printf(
      "\nours/FANN is the ratio of times (<= 1.00: ours at least as fast); \"vs ours 1T\" is\n"
      "the speed-up of a pool run over our serial run of the same kind; GFLOP/s counts a\n"
      "multiply and an add per link and pattern (twice that for an epoch's pattern), \"of\n"
      "peak x T\" is that against one core's peak without FMA times the threads used.\n");
}
