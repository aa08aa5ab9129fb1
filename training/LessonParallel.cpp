//===- LessonParallel.cpp - Lesson-parallel teaching ----------------------===//
//
// The teacher manager's lesson-parallel teaching: the split of the training
// lesson into chunks, each taught by a clone of the selected teacher on its
// own net copy with its own lesson views (which share the lessons' pattern
// objects), the release of the chunks, the sizing and starting of the three
// worker pools for a run, the batch commits over the instances' compiled
// plans (where the net copies read one array of their weights), and the
// net-error lesson that follows the lesson editor while the chunks exist.
//
// A net copy holds only what its chunk's passes change where the net's
// compiled plan holds everything a pass reads and changes of its links
// (batch gradient teachers whose commits go over the plans): it shares the
// net's links and keeps its neurons and its plan's weights and
// accumulators (CNeuronNet::CopySharingLinks). Otherwise it is a full copy.
//
//===----------------------------------------------------------------------===//

#include "training/TeacherManager.h"

#include "core/FastLayerPlan.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/MultiThreadingConfig.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/SubNet.h"
#include "lessons/Lesson.h"
#include "training/BPTeacher.h"
#include "training/TeachRunState.h"
#include "training/ThinkProcessor.h"

#include <algorithm>

/// A lesson chunk: the clone with the net copy and lesson views it works on.
/// Members are destroyed clone first, then the views, then the net.
struct CTeacherManager::STeachChunk {
  std::unique_ptr<CNeuronNet> net;
  std::unique_ptr<CLesson> trainingView;
  /// Null while the clone's net-error lesson is its training view.
  std::unique_ptr<CLesson> netErrorView;
  std::unique_ptr<CTeacher> clone;
};

void CTeacherManager::STeachChunkDeleter::operator()(STeachChunk *chunk) const { delete chunk; }

/// What a batch commit over the compiled plans keeps from one commit to the
/// next (the arrays are reused).
struct CTeacherManager::SPlanCommit {
  CFastLayerPlan *first = nullptr;
  std::vector<CFastLayerPlan *> copies;
  std::vector<CFastLayerPlan::SBackward *> stepped;
  CFastLayerPlan::FLinkStep step;
  /// The walks whose plan was last found to walk every unlocked link.
  uint64_t allWalkedBuild = 0;
  /// The weights the copies read: they are alike, each copy taking the same
  /// change from the same weights.
  CFastLayerPlan::SSharedWeights copyWeights;
  /// The next share of the commit a thread takes, of shareCount.
  std::atomic<size_t> nextShare{0};
  size_t shareCount = 0;
};

void CTeacherManager::SPlanCommitDeleter::operator()(SPlanCommit *commit) const { delete commit; }

namespace {

/// The fields of \p config as the run keeps them.
CTeacherManager::SAppliedMultithreading ToApplied(const CMultiThreadingConfig &config) {
  CTeacherManager::SAppliedMultithreading applied;
  applied.valid = true;
  applied.enabled = config.m_enabled;
  applied.lessonBased = config.m_lessonBasedEnabled;
  applied.neuronsPerThread = config.m_neuronsPerThread;
  applied.activationThreshold = config.m_activationThreshold;
  applied.firingThreshold = config.m_firingThreshold;
  applied.teachingThreshold = config.m_teachingThreshold;
  return applied;
}

/// The last index of \p lesson's range, -1 for an empty lesson.
int64_t LastIndex(CLesson &lesson) { return lesson.GetSize() - 1; }

/// Whether \p net keeps state from one think step to the next (longer links,
/// recovery, sustain, loop-back links), so that its patterns depend on their
/// order.
bool KeepsStateBetweenSteps(CNeuronNet &net) {
  CNetAnalyser &analyser = net.GetAnalyser();
  if (!analyser.m_valid)
    analyser.Analyse();
  return analyser.m_maxLinkLength > 1 || analyser.m_maxRecoveryTime > 1 ||
         analyser.m_sustainUsed || net.GetLoopBackLinkCount() > 0;
}

/// Gives the elements of \p copy (a CopyFrom of \p source) the lock flags of
/// their originals. Resolving the copy's references locks its input neurons
/// whose threshold is 0; the averager matches the trainable (unlocked)
/// elements of the instance nets by position, so the copies must lock
/// exactly what the original locks.
void CopyLockFlags(const CNeuronNet &source, CNeuronNet &copy) {
  const std::vector<CNeuron *> &neurons = source.GetNeurons();
  const std::vector<CNeuron *> &neuronCopies = copy.GetNeurons();
  for (size_t i = 0; i < neurons.size() && i < neuronCopies.size(); ++i)
    neuronCopies[i]->m_locked = neurons[i]->m_locked;
  const std::vector<CLink *> &links = source.GetLinks();
  const std::vector<CLink *> &linkCopies = copy.GetLinks();
  for (size_t i = 0; i < links.size() && i < linkCopies.size(); ++i)
    linkCopies[i]->m_locked = links[i]->m_locked;
}

/// A new lesson showing every pattern of \p source (an empty view for an
/// empty source).
std::unique_ptr<CLesson> MakeView(const CLesson &source) {
  auto view = std::make_unique<CLesson>();
  const int64_t size = source.GetSize();
  if (size > 0)
    view->SharePatternsOf(source, size);
  return view;
}

/// Whether \p view can be bound to \p net in \p mode.
bool SyncView(CLesson &view, CNeuronNet &net, int mode) {
  uint32_t flags = 0;
  return view.SyncWithNet(&net, flags, nullptr, mode, LSS_ALL);
}

/// Whether the clones of \p teacher may teach copies of \p net that share
/// its links (CNeuronNet::CopySharingLinks): a batch gradient teacher whose
/// commits go over the compiled plans (they never read a copy's links),
/// and every neuron after the input layer with a derivative, so that no
/// walk falls back to the links. Whether the net's plan holds everything of
/// its links is the copy's own test.
bool MayShareLinks(CTeacher &teacher, const CNeuronNet &net, bool commitInPlans) {
  auto *gradient = dynamic_cast<CBPTeacher *>(&teacher);
  CFastLayerPlan::FLinkStep step;
  if (!gradient || !teacher.m_batch || !commitInPlans || !gradient->GetWalkedLinkStep(step))
    return false;
  return std::all_of(net.GetNeurons().begin(), net.GetNeurons().end(), [](const CNeuron *n) {
    bool valid = true;
    if (n->m_neuronType != NT_INPUT)
      n->GetActivationDerivative(valid);
    return valid;
  });
}

/// A copy of \p net for a lesson chunk: one that shares the net's links
/// when \p shareLinks is set and the net allows it (\p shareLinks is
/// cleared where it does not), else a full copy with the net's lock flags.
std::unique_ptr<CNeuronNet> MakeNetCopy(CNeuronNet &net, bool &shareLinks) {
  std::unique_ptr<CNeuronNet> copy;
  if (net.IsSubNet())
    copy = std::make_unique<CSubNet>();
  else
    copy = std::make_unique<CNeuronNet>();
  copy->SetOwnsElements(true);
  if (shareLinks && copy->CopySharingLinks(net))
    return copy;
  shareLinks = false;
  copy->CopyFrom(net, true);
  CopyLockFlags(net, *copy);
  copy->AnalyseStructure(nullptr, false);
  return copy;
}

} // namespace

//===----------------------------------------------------------------------===//
// Teach instances
//===----------------------------------------------------------------------===//

size_t CTeacherManager::GetTeachInstanceCount() {
  std::lock_guard<CCriticalSection> guard(m_lock);
  return m_teachInstances.GetCount();
}

CTeacher *CTeacherManager::GetTeachInstance(size_t index) {
  std::lock_guard<CCriticalSection> guard(m_lock);
  if (index >= m_teachInstances.GetCount())
    return nullptr;
  return static_cast<CTeacher *>(m_teachInstances.GetAt(index));
}

int64_t CTeacherManager::ProcessObject(CObject *instance, CGraphObjList * /*collected*/,
                                       int64_t /*kind*/) {
  auto *teacher = static_cast<CTeacher *>(instance);
  switch (m_evaluationMode) {
  case 0:
    return teacher->TeachLesson();
  case 1:
  case 2: {
    // A scripted summand that failed fails the step (EvaluateInstances).
    const int code = m_evaluationMode == 1 ? teacher->EvaluateTrainingLesson()
                                           : teacher->EvaluateNetErrLesson();
    return code == TR_SUMMAND_SCRIPT_FAILED ? code : 0;
  }
  case 3:
    if (teacher->m_net)
      teacher->m_net->SyncTeachState();
    return 0;
  case 4:
    if (teacher != m_teachInstances.GetHead() && teacher->m_net)
      m_averager.Apply(*teacher->m_net, true);
    return 0;
  case 5: {
    // Shares of the links of every net, as long as any is left (a thread
    // the system runs slowly takes fewer), and the thresholds of this net.
    SPlanCommit &commit = *m_planCommit;
    for (size_t share; (share = commit.nextShare.fetch_add(1, std::memory_order_relaxed)) <
                       commit.shareCount;)
      commit.first->CommitWalkedShare(commit.copies, &commit.step, share, &commit.copyWeights);
    if (teacher != m_teachInstances.GetHead() && teacher->m_net)
      m_averager.HandCapturedThresholdsTo(*teacher->m_net);
    return 0;
  }
  case 6:
    teacher->ResetNeuronTemporaries();
    return 0;
  default:
    return 0;
  }
}

void CTeacherManager::ReleaseTeachInstances() { DetachTeachInstances(); }

CTeacherManager::SReleasedInstances CTeacherManager::DetachTeachInstances() {
  GetLessonPool().StopWorkers();
  m_lessonParallel = false;
  CTeacher *selected = GetSelectedTeacher();
  if (selected) {
    if (selected->m_lesson) {
      selected->m_trainFirst = 0;
      selected->m_trainLast = std::max<int64_t>(LastIndex(*selected->m_lesson), 0);
    }
    if (selected->m_netErrLesson) {
      selected->m_netErrFirst = 0;
      selected->m_netErrLast = std::max<int64_t>(LastIndex(*selected->m_netErrLesson), 0);
    }
  }
  {
    // The teach-instance lock is taken alone (no lesson or net lock inside).
    std::lock_guard<CCriticalSection> guard(m_lock);
    m_teachInstances.RemoveAll();
    if (selected)
      m_teachInstances.AddTail(selected);
    m_teachInstances.UpdateSnapshot();
  }
  // The WebLink server signals the sync event of the last instance it was
  // given: not a clone's, which goes now.
  GetWeblinkServerPort().SetTeachSyncEvent(selected ? &selected->m_teachSyncEvent : nullptr);
  // The clones are out of the list before they go; the weights their plans
  // shared go after them.
  SReleasedInstances released;
  released.chunks = std::move(m_chunks);
  m_chunks.clear();
  released.planCommit = std::move(m_planCommit);
  m_averager.Clear();
  return released;
}

//===----------------------------------------------------------------------===//
// Applying the configuration
//===----------------------------------------------------------------------===//

int CTeacherManager::ApplyTeachMultithreading(bool force) {
  const CMultiThreadingConfig config = GetMultiThreadingConfig();
  const SAppliedMultithreading applied = ToApplied(config);
  if (force) {
    m_appliedTeachConfig = applied;
    ReleaseTeachInstances();
  } else if (m_appliedTeachConfig == applied) {
    return TR_OK;
  }

  int code = TR_OK;
  CTeacher *selected = GetSelectedTeacher();
  const bool lessonBased = config.m_enabled && config.m_lessonBasedEnabled;
  if (m_lessonParallel) {
    if (!lessonBased)
      ReleaseTeachInstances();
  } else if (lessonBased && selected && selected->SupportsLessonBasedMT()) {
    code = SetUpLessonBasedMultithreading();
  }
  if (selected && selected->m_net)
    SetTeachWorkerCounts(*selected->m_net);
  SplitNetErrRange();

  IWeblinkServerPort &port = GetWeblinkServerPort();
  // Resetting a teacher's temporaries walks every link of its net: the
  // instances of lesson-parallel teaching reset theirs side by side, each
  // net on one thread of the lesson pool.
  auto resetInstance = [this, &port](CTeacher &teacher, bool temporaries) {
    port.SetTeachSyncEvent(&teacher.m_teachSyncEvent);
    {
      // A stop asked for while the run sets up (or changes its threads) is
      // kept: the request and this reset take the lock in turn.
      std::lock_guard<CCriticalSection> guard(m_lock);
      teacher.m_stopRequest.store(m_instanceStopRequested.load());
    }
    if (teacher.m_net) {
      teacher.m_net->ResetExternalNeurons();
      teacher.m_net->SetWeblinkIdleEvent(&teacher.m_dataReceivedEvent);
    }
    if (temporaries)
      teacher.ResetNeuronTemporaries();
  };
  CMultiThreadedObListProcessor &teachPool = GetTeachNeuronPool();
  CMultiThreadedObListProcessor &thinkPool = GetThinkLayerPool();
  if (m_lessonParallel) {
    for (CObject *instance : m_teachInstances) {
      resetInstance(*static_cast<CTeacher *>(instance), false);
      teachPool.StopWorkers();
    }
    thinkPool.StopWorkers();
    EvaluateInstances(6);
  } else {
    if (config.m_enabled && selected && selected->m_net) {
      thinkPool.SetProcessor(selected->m_net);
      thinkPool.StartWorkers(kThreadPriorityHighest);
    } else {
      thinkPool.StopWorkers();
    }
    for (CObject *instance : m_teachInstances) {
      auto &teacher = *static_cast<CTeacher *>(instance);
      resetInstance(teacher, true);
      if (config.m_enabled) {
        teachPool.SetProcessor(&teacher);
        teachPool.StartWorkers(kThreadPriorityHighest);
      } else {
        teachPool.StopWorkers();
      }
    }
  }
  m_appliedTeachConfig = applied;
  return code;
}

void CTeacherManager::SetTeachWorkerCounts(CNeuronNet &net) {
  const CMultiThreadingConfig config = GetMultiThreadingConfig();
  CMultiThreadedObListProcessor &teachPool = GetTeachNeuronPool();
  CMultiThreadedObListProcessor &lessonPool = GetLessonPool();
  if (!config.m_enabled) {
    teachPool.SetThreadCount(1);
    lessonPool.SetThreadCount(1);
  } else {
    net.UpdateLayerSnapshots();
    int largest = 1;
    auto take = [&largest](const CNeuronList &list) {
      largest = std::max({largest, int(list.GetPass1ThreadCount()), int(list.GetPass2ThreadCount()),
                          int(list.GetTeachThreadCount())});
    };
    take(net.GetInputLayer());
    take(net.GetOutputLayer());
    take(net.GetContextList());
    for (size_t i = 0; i < net.GetHiddenLayerCount(); ++i)
      take(net.GetHiddenLayer(i));
    const int processors = int(g_processorCount.load());
    teachPool.SetThreadCount(std::min(largest, processors));
    lessonPool.SetThreadCount(config.m_lessonBasedEnabled
                                  ? std::min(int(GetTeachInstanceCount()), processors)
                                  : 1);
  }
  CThinkProcessor::SetThinkThreadCount(net);
}

//===----------------------------------------------------------------------===//
// Setting the chunks up
//===----------------------------------------------------------------------===//

int CTeacherManager::SetUpLessonBasedMultithreading() {
  ReleaseTeachInstances();
  CTeacher *selected = GetSelectedTeacher();
  if (!selected || !selected->m_net || !selected->m_lesson || !selected->m_netErrLesson)
    return TR_OK;
  CTeacher &first = *selected;
  CNeuronNet &net = *first.m_net;
  const int64_t n = first.m_lesson->GetSize();
  const CMultiThreadingConfig config = GetMultiThreadingConfig();
  const uint64_t steps = g_teachStepsToRun.load();

  bool use = config.m_enabled && config.m_lessonBasedEnabled && first.SupportsLessonBasedMT() &&
             n > 1 && (steps == 0 || steps * uint64_t(std::max(first.m_lessonReps, 1)) > 5) &&
             !(first.m_patternSelect == ORDERED && KeepsStateBetweenSteps(net)) &&
             !first.m_renameWinners && first.CheckLessons() == TR_OK;
  if (use) {
    const NetStructureFlags flags =
        net.IsStructureValid() ? net.GetStructureFlags() : net.AnalyseStructure(nullptr, false);
    // The peers' teach sync is one exchange per pattern: the chunks' clones
    // would each wait for it on an event of their own, of which the server
    // signals one, so that every other clone waited out each round.
    use = first.CheckNet(flags) &&
          !(IsWeblinkActive() && (first.m_weblinkSync || !net.GetPublishedList().empty() ||
                                  !net.GetExternalList().empty()));
  }
  if (!use) {
    GetLessonPool().StopWorkers();
    m_lessonParallel = false;
    std::lock_guard<CCriticalSection> guard(m_lock);
    m_teachInstances.UpdateSnapshot();
    return TR_OK;
  }

  m_preparing.store(true);
  const int64_t k = std::min<int64_t>(std::max<int>(g_processorCount.load(), 1), n);
  const int64_t per = n / k;
  int code = TR_OK;
  bool cloned = true;
  // The copies hold only what their passes change where they can: the
  // first teach pass's preparation of the net, which they take over, is
  // done before them.
  bool shareLinks = k > 1 && MayShareLinks(first, net, m_commitInPlans);
  if (shareLinks && !net.m_teachPrepared) {
    net.UpdateLayerActiveFlags();
    net.UpdateLayerLockFlags();
    net.m_teachPrepared = true;
  }
  for (int64_t i = 0; i < k && code == TR_OK && cloned && !IsTeachStopRequested(); ++i) {
    const int64_t chunkFirst = i * per;
    const int64_t chunkLast = i == k - 1 ? n - 1 : chunkFirst + per - 1;
    if (i == 0) {
      first.m_trainFirst = chunkFirst;
      first.m_trainLast = chunkLast;
      continue;
    }
    auto chunk = std::unique_ptr<STeachChunk, STeachChunkDeleter>(new STeachChunk);
    chunk->net = MakeNetCopy(net, shareLinks);

    const int mode = first.m_lesson->GetSyncMode();
    chunk->trainingView = MakeView(*first.m_lesson);
    if (!SyncView(*chunk->trainingView, *chunk->net, mode)) {
      code = TR_LESSON_FORMAT;
      break;
    }
    CLesson *netErrorView = chunk->trainingView.get();
    if (first.m_netErrLesson != first.m_lesson) {
      chunk->netErrorView = MakeView(*first.m_netErrLesson);
      if (!SyncView(*chunk->netErrorView, *chunk->net, first.m_netErrLesson->GetSyncMode())) {
        code = TR_NET_ERR_LESSON_FORMAT;
        break;
      }
      netErrorView = chunk->netErrorView.get();
    }

    chunk->clone = first.Clone();
    if (!chunk->clone) {
      cloned = false; // the teacher cannot be cloned: teach on one thread
      break;
    }
    CTeacher &clone = *chunk->clone;
    clone.m_net = chunk->net.get();
    clone.m_lesson = chunk->trainingView.get();
    clone.m_netErrLesson = netErrorView;
    clone.m_viewLesson = first.m_viewLesson;
    clone.m_trainFirst = chunkFirst;
    clone.m_trainLast = chunkLast;
    {
      std::lock_guard<CCriticalSection> guard(m_lock);
      m_teachInstances.AddTail(&clone);
    }
    m_chunks.push_back(std::move(chunk));
  }

  if (IsTeachStopRequested() || code != TR_OK || !cloned) {
    // Never teach a part of the lesson: back to the selected teacher alone
    // over the whole lesson (a failed chunk ends the run with its code).
    ReleaseTeachInstances();
  } else {
    CMultiThreadedObListProcessor &pool = GetLessonPool();
    pool.SetProcessor(&m_lessonPoolProcessor);
    if (!pool.IsRunning())
      pool.StartWorkers(kThreadPriorityHighest);
    m_lessonParallel = true;
  }
  m_preparing.store(false);
  std::lock_guard<CCriticalSection> guard(m_lock);
  m_teachInstances.UpdateSnapshot();
  return code;
}

//===----------------------------------------------------------------------===//
// Batch commits over the compiled plans
//===----------------------------------------------------------------------===//

bool CTeacherManager::CommitBatchInPlans(CTeacher &first, const std::vector<CNeuronNet *> &nets) {
  if (!m_commitInPlans)
    return false;
  auto *teacher = dynamic_cast<CBPTeacher *>(&first);
  CNeuronNet &net = *nets.front();
  CFastLayerPlan *plan = net.GetFastPlan();
  if (!teacher || !plan || !net.IsStructureValid() || !net.GetSharedWeights().empty())
    return false;
  if (!m_planCommit)
    m_planCommit.reset(new SPlanCommit);
  SPlanCommit &commit = *m_planCommit;
  if (!teacher->GetWalkedLinkStep(commit.step))
    return false;
  commit.first = plan;
  commit.copies.clear();
  for (size_t k = 1; k < nets.size(); ++k) {
    CFastLayerPlan *copy = nets[k]->GetFastPlan();
    if (!copy || !nets[k]->IsStructureValid() || !copy->WalksLike(*plan))
      return false;
    commit.copies.push_back(copy);
  }
  // Walked links are unlocked: as many walked as unlocked links are the
  // same links. The copies lock what the first net locks.
  if (commit.allWalkedBuild != plan->GetWalkBuild()) {
    const std::vector<CLink *> &links = net.GetLinks();
    const size_t unlocked =
        size_t(std::count_if(links.begin(), links.end(), [](const CLink *l) { return !l->m_locked; }));
    if (unlocked != plan->CountWalkedLinks())
      return false;
    commit.allWalkedBuild = plan->GetWalkBuild();
  }
  if (!plan->TakeTeachState())
    return false;
  for (CFastLayerPlan *copy : commit.copies)
    if (!copy->TakeTeachState())
      return false;
  ShareCopyWeights(commit);

  // The neurons through the averager, the links through the plans; a
  // link's accumulator, step and hand-over are its own, so the order of the
  // elements does not matter.
  m_averager.SumBatchThresholds(nets);
  teacher->ApplyBatchChangesButWalkedLinks(commit.stepped);
  // A few shares per thread, so that a thread on a slow processor does not
  // hold up the others.
  constexpr size_t kSharesPerNet = 4;
  commit.shareCount = nets.size() * kSharesPerNet;
  commit.nextShare.store(0, std::memory_order_relaxed);
  plan->BeginWalkedCommit(commit.stepped, commit.shareCount);
  // The copies take the first net's thresholds each on its own thread.
  m_averager.CaptureHandedThresholds(nets);
  EvaluateInstances(5);
  plan->EndWalkedCommit();
  m_planCommitCount.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void CTeacherManager::ShareCopyWeights(SPlanCommit &commit) {
  if (commit.copies.empty() ||
      std::all_of(commit.copies.begin(), commit.copies.end(),
                  [](const CFastLayerPlan *copy) { return copy->SharesWeights(); }))
    return;
  // Where a copy stopped sharing (it took its weights from its links), all
  // start again from the first copy's weights; a copy whose weights differ
  // keeps its own.
  for (CFastLayerPlan *copy : commit.copies)
    copy->UnshareWeights();
  commit.copies.front()->CopyWeightsTo(commit.copyWeights);
  for (CFastLayerPlan *copy : commit.copies)
    copy->ShareWeights(commit.copyWeights);
}

//===----------------------------------------------------------------------===//
// The net-error lesson
//===----------------------------------------------------------------------===//

void CTeacherManager::SplitNetErrRange() {
  // Only the run's thread changes the list: no lock needed to read it here.
  const size_t count = m_teachInstances.GetCount();
  if (count == 0)
    return;
  CTeacher &first = *static_cast<CTeacher *>(m_teachInstances.GetHead());
  if (!first.m_netErrLesson)
    return;
  const int64_t m = first.m_netErrLesson->GetSize();
  const int64_t per = m / int64_t(count);
  for (size_t i = 0; i < count; ++i) {
    auto &teacher = *static_cast<CTeacher *>(m_teachInstances.GetAt(i));
    teacher.m_netErrFirst = int64_t(i) * per;
    teacher.m_netErrLast = i + 1 == count ? m - 1 : teacher.m_netErrFirst + per - 1;
  }
}

bool CTeacherManager::UpdateNetErrLesson(CLesson *lesson) {
  if (m_teachInstances.IsEmpty() || !lesson)
    return false;
  CTeacher &first = *static_cast<CTeacher *>(m_teachInstances.GetHead());
  if (first.m_netErrLesson == lesson)
    return false;
  first.m_netErrLesson = lesson;
  for (auto &chunk : m_chunks) {
    CTeacher &clone = *chunk->clone;
    if (lesson == first.m_lesson) {
      clone.m_netErrLesson = chunk->trainingView.get();
      chunk->netErrorView.reset();
    } else {
      std::unique_ptr<CLesson> view = MakeView(*lesson);
      clone.m_netErrLesson = view.get();
      chunk->netErrorView = std::move(view);
    }
  }
  SplitNetErrRange();
  return true;
}
