//===- ThinkProcessor.h - Think steps on the think thread --------*- C++ -*-===//
//
// CThinkProcessor runs think steps of the document's net on the think thread:
// continuously until stopped, a fixed number of steps, or one pass over a
// lesson in which each step first applies the next pattern. After each step
// it hands the view the neurons the step changed, stores the lesson's
// recorded outputs, lets the lesson editor record the step, notifies WebLink
// peers and waits for their synchronisation.
//
// The document sets a run up (g_thinkDoc, g_thinkFixedSteps,
// g_thinkStepsToRun; see SetThinkRunParameters) and starts it with
// StartThink. The thread then runs one run, parks until StartThink wakes it
// for the next one, and ends when the processor is destroyed. The document
// stops a run by setting g_thinkStopRequest, signalling g_thinkResumeEvent
// and g_thinkViewAckEvent and, while the run is in progress, waiting on
// g_thinkRunDoneEvent. The run state is in TeachRunState.h.
//
// Values the GUI writes into the net while a run thinks (a lesson pattern
// applied from the lesson editor, pasted activations) go through
// ApplyBetweenSteps: the run makes them on its own thread between two steps,
// so that no step sees them half written.
//
// Messages to the document's first view (CMessageChannel::Default()):
// WM_APP_UPDATE_VIEW (wParam 2: the whole view) while the run shows its
// steps, at most one per kViewUpdateIntervalMs and only after the view
// answered the previous one on g_thinkViewAckEvent, and a slow view (a net
// of millions of links) gets thrice its answer's time free before the next
// (ViewUpdateGap); the steps in between are not shown, and the run never
// waits for the view. Once more at the end, so
// that the last step is always shown. WM_APP_THINK_DONE (wParam 0) when the
// run has ended.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/MultiThreadingConfig.h"
#include "platform/Object.h"
#include "training/RunChanges.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class CBlockInputs;
class CLesson;
class CNeuronNet;
class ITeachHost;

/// The document whose net the think run thinks (not owned); null: none, and
/// StartThink refuses. Written by the document before a run starts.
extern std::atomic<ITeachHost *> g_thinkDoc;

/// Sets the run parameters of the next think run: the document \p doc, a
/// fixed-count run (\p fixedSteps) and its step count \p steps.
void SetThinkRunParameters(ITeachHost *doc, bool fixedSteps, uint32_t steps);

/// Runs think steps on the think thread (see the file comment).
class CThinkProcessor : public CObject {
  KV_DECLARE_DYNAMIC(CThinkProcessor)

public:
  /// The shortest time between two view updates of a run (25 a second):
  /// what a screen shows, not more.
  static constexpr unsigned kViewUpdateIntervalMs = 40;
  /// The view update hint of a run: the whole view.
  static constexpr int kHintWholeView = 2;
  /// How many times the view's answer time it has free after answering a
  /// run's update: it spends at most a fourth of its time painting a run
  /// and answers its user in between.
  static constexpr int kViewFreeFactor = 3;
  /// How long after the view's answer to an update, which took \p answer
  /// from the update's post, the next update may come: kViewUpdateIntervalMs
  /// after the post, and kViewFreeFactor times \p answer after the answer.
  static std::chrono::steady_clock::duration
  ViewUpdateGap(std::chrono::steady_clock::duration answer);

  /// No think thread.
  CThinkProcessor();
  /// Ends the thread: sets the stop and exit requests, wakes every wait of
  /// the run, joins the thread and forgets the WebLink think-sync event.
  ~CThinkProcessor() override;
  CThinkProcessor(const CThinkProcessor &) = delete;
  CThinkProcessor &operator=(const CThinkProcessor &) = delete;

  /// Starts a run of g_thinkDoc's net (GUI thread). With \p lesson the run
  /// thinks once through the lesson from pattern 0, applying each pattern
  /// before its step, storing the outputs and, with \p nameWinners, naming
  /// the winner output neuron after the pattern; the lesson's recorded
  /// outputs are marked not valid until the pass is complete. Analyses the
  /// net first when its structure is not valid.
  /// \returns false, changing no run parameter, when a run is in progress;
  /// false when there is no document net, the net cannot be analysed (a
  /// result of exactly NSF_SUBNET_NOT_RESTORED) or the thread cannot be
  /// created; true when a new thread was started or the parked one woken.
  bool StartThink(CLesson *lesson, bool nameWinners);

  /// Re-applies the multithreading configuration to the think-layer pool for
  /// \p net: with \p force always, otherwise only when the configuration
  /// changed since it was last applied. Multithreading on: the pool is sized
  /// (SetThinkThreadCount), \p net becomes its processor and its workers are
  /// started; off: the workers are stopped. Called on the think thread during
  /// a run and by the document (GUI thread) while no run is in progress.
  void UpdateThinkMultithreading(CNeuronNet &net, bool force);

  /// Sizes the think-layer pool for \p net: 1 thread while multithreading is
  /// off; otherwise the largest think-pass thread count of the net's input
  /// list, output list, context list and hidden layers (after refreshing the
  /// layer snapshots), at most the processor count.
  static void SetThinkThreadCount(CNeuronNet &net);

  /// Whether the processor holds a think thread (running or parked).
  bool HasThread() const { return m_thinkThread != nullptr; }

  /// Hands \p change (a write of neuron values) to the run in progress,
  /// which makes it on the think thread before its next step, or before it
  /// ends. \returns false, leaving \p change undone, when no run of this
  /// processor takes changes (none is in progress, or it has made its last
  /// changes); the caller then makes it itself. Any thread.
  bool ApplyBetweenSteps(std::function<void()> change);

private:
  /// The think thread: runs, parks and ends as the run state says.
  static void ThinkThreadProc(CThinkProcessor *processor);
  /// One run on the think thread.
  void ThinkLoop();
  /// One step of a run on \p net; returns whether it was the last step of a
  /// fixed-count run. \p steps counts the steps done.
  bool ThinkOneStep(ITeachHost *host, CNeuronNet &net, uint32_t &steps);
  /// Whether a step may show itself: the view answered the last update
  /// and ViewUpdateGap has passed since its answer. Think thread.
  bool IsViewUpdateDue();
  /// Brings the links up to date and posts a view update (no wait).
  void PostViewUpdate(CNeuronNet &net);
  /// Thinks the next patterns of a think run over a lesson as one pattern
  /// block (CNeuronNet::ThinkInBlocks) where nothing watches the single
  /// steps (no view updates, WebLink, lesson recording, fixed step count or
  /// wait time) and the net allows it. \returns false, doing nothing,
  /// otherwise.
  bool ThinkLessonBlock(ITeachHost *host, CNeuronNet &net, uint32_t &steps);
  /// Applies the next pattern of a lesson run (or ends the pass) before a
  /// step. Returns the index of the pattern applied, -1 for none.
  static int64_t ApplyNextLessonPattern(CNeuronNet &net);
  /// ApplyNextLessonPattern for the \p count patterns of a block at once:
  /// hands their inputs to \p inputs and stores their indices in \p thought.
  /// \returns false, changing nothing, where they must go one by one.
  static bool ApplyLessonBlock(CNeuronNet &net, int64_t *thought, size_t count,
                               CBlockInputs &inputs);
  /// After the step on pattern \p thought (>= 0): winner naming and the
  /// lesson's recorded outputs, valid from now on with \p passDone (the
  /// pass ended with this pattern).
  static void FinishLessonStep(CNeuronNet &net, int64_t thought, bool passDone);
  /// The WebLink think-sync wait after a step.
  static void WaitForThinkSync();
  /// Joins and releases a thread object whose thread has ended.
  void ReleaseFinishedThread();

  /// The think thread; null when none was created.
  std::unique_ptr<std::thread> m_thinkThread;
  /// The configuration last applied by UpdateThinkMultithreading.
  CMultiThreadingConfig m_appliedConfig;
  bool m_configApplied = false;
  /// Think thread only: when the run last posted a view update, when the
  /// next may come, and whether the view has yet to answer the last.
  std::chrono::steady_clock::time_point m_lastViewUpdate;
  std::chrono::steady_clock::time_point m_nextViewUpdate;
  bool m_viewUpdatePending = false;
  /// The changes handed to the run (ApplyBetweenSteps).
  CRunChanges m_changes;
};
