//===- RunTestSupport.h - Nets, lessons and a host for run tests -*- C++ -*-===//
//
// The teach and think run tests share a small feed-forward net whose neuron
// names match a lesson's default column names, lessons for it, a scope of
// the multithreading settings, a document stand-in (ITeachHost and
// ILessonEditorHost) and a receiver on the default message channel that
// plays the first view: it records every message and acknowledges view
// updates the way the view does.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/MultiThreadingConfig.h"
#include "core/NetStock.h"
#include "support/HangBound.h"
#include "core/NeuronNet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonEditorHost.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "support/NetBuilder.h"
#include "training/TeachHost.h"
#include "training/TeachRunState.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace runtest {

/// Builds into \p net \p inputs input neurons "In 1".. and \p outputs output
/// neurons "Out 1".., each output linked from every input with weights
/// spread over -0.6..0.6, and analyses the net. The net keeps no state from
/// one think step to the next.
inline void BuildLayeredNet(CNeuronNet &net, int inputs, int outputs) {
  CNetBuilder builder(net);
  std::vector<CNeuron *> in;
  for (int i = 0; i < inputs; ++i) {
    in.push_back(builder.Neuron(NT_INPUT, "In " + std::to_string(i + 1),
                                CPoint(1000 + 100 * i, 1000)));
    in.back()->m_actSustain = 1.0; // an input neuron that keeps no state
  }
  int k = 0;
  for (int o = 0; o < outputs; ++o) {
    CNeuron *out =
        builder.Neuron(NT_OUTPUT, "Out " + std::to_string(o + 1), CPoint(1000 + 100 * o, 2000));
    out->m_actThres = 0.1 * o;
    for (CNeuron *source : in)
      builder.Link(source, out, -0.6 + 0.37 * (k++ % 5));
  }
  net.AnalyseStructure(nullptr, false);
}

/// A lesson of \p inputs inputs and \p outputs outputs (default names) whose
/// pattern p has input i = 0.1 * (p + 1) * (i + 1) - 0.2 and output o = the
/// fraction of p (0..1) shifted by 0.1 * o, each named "P<p>".
inline void FillLesson(CLesson &lesson, int inputs, int outputs, int patterns) {
  lesson.SetInputCount(size_t(inputs));
  lesson.SetOutputCount(size_t(outputs));
  lesson.SetSize(patterns);
  for (int p = 0; p < patterns; ++p) {
    CInOutSet *pattern = lesson.GetPattern(p);
    pattern->SetName("P" + std::to_string(p));
    for (int i = 0; i < inputs; ++i)
      pattern->SetInput(i, 0.1 * (p + 1) * (i + 1) - 0.2);
    for (int o = 0; o < outputs; ++o)
      pattern->SetOutput(o, (patterns > 1 ? double(p) / (patterns - 1) : 0.5) * 0.8 + 0.1 * o);
  }
}

/// The document stand-in of the run tests.
/// The processor count \p processors for one test, however many processors
/// the test itself may run on (the count follows the affinity mask).
class CProcessorCountScope {
public:
  explicit CProcessorCountScope(int processors) : m_saved(g_processorCount.load()) {
    SetProcessorCount(processors);
  }
  ~CProcessorCountScope() { g_processorCount.store(m_saved); }
  CProcessorCountScope(const CProcessorCountScope &) = delete;
  CProcessorCountScope &operator=(const CProcessorCountScope &) = delete;

private:
  uint16_t m_saved;
};

/// Multithreading settings (lesson-based teaching on with \p lessonBased)
/// and processor count for one test.
class CMultithreadingScope {
public:
  CMultithreadingScope(bool lessonBased, int processors)
      : m_saved(GetMultiThreadingConfig()), m_processors(processors) {
    CMultiThreadingConfig config;
    config.m_lessonBasedEnabled = lessonBased;
    SetMultiThreadingConfig(config);
  }
  ~CMultithreadingScope() { SetMultiThreadingConfig(m_saved); }
  CMultithreadingScope(const CMultithreadingScope &) = delete;
  CMultithreadingScope &operator=(const CMultithreadingScope &) = delete;

private:
  CMultiThreadingConfig m_saved;
  CProcessorCountScope m_processors;
};

class CTestHost : public ITeachHost, public ILessonEditorHost {
public:
  explicit CTestHost(CNeuronNet &net) : m_net(net) {}

  CNeuronNet *GetNet() override { return &m_net; }
  CLessonEditor *GetLessonEditor() override {
    m_editorQueries.fetch_add(1);
    return m_editor;
  }
  CNetStock *GetNetStock() override { return m_stock; }
  bool IsCaptureBestNetOn() override { return m_capture.load(); }
  void AddNetErrorPoint(int exercises) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_points.push_back({exercises, m_net.GetNetError()});
  }
  CGraphObjList *GetThinkChangedList() override { return m_viewList ? &m_changed : nullptr; }

  void UpdatePatternErrorViewer() override {}
  void ResetPatternErrorViewer() override {}
  void SelectNeurons(const std::vector<CNeuron *> &) override {}
  bool IsSelectedTeacherSupervised() override { return true; }
  std::string GetDocumentFolder() override { return std::string(); }

  /// The error points added so far: (exercises, net error at that time).
  std::vector<std::pair<int, double>> GetPoints() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_points;
  }

  CNeuronNet &m_net;
  CLessonEditor *m_editor = nullptr;
  CNetStock *m_stock = nullptr;
  std::atomic<bool> m_capture{false};
  /// How often a run asked for the lesson editor (a think run asks once per
  /// step): progress that the test thread may watch while the run goes on.
  std::atomic<int> m_editorQueries{0};
  /// Whether the host offers a changed-element list (a view exists).
  bool m_viewList = false;
  CGraphObjList m_changed;

private:
  std::mutex m_mutex;
  std::vector<std::pair<int, double>> m_points;
};

/// A message the test view received.
struct SReceived {
  unsigned id;
  intptr_t wParam;
  intptr_t lParam;
  /// For WM_APP_UPDATE_VIEW with changed elements: how many came along.
  size_t listSize;
  /// The changed elements' areas came with the message.
  bool hasAreas = false;
};

/// Plays the first view on the default message channel while it lives: the
/// receiving thread is the test thread, which must pump (Pump, PumpUntil).
class CTestView {
public:
  CTestView() {
    CMessageChannel::Default().Attach([this](SAppMessage &message) { Receive(message); });
  }
  virtual ~CTestView() { CMessageChannel::Default().Detach(); }
  CTestView(const CTestView &) = delete;
  CTestView &operator=(const CTestView &) = delete;

  /// Pumps until \p done, or until a hang is certain (kHangBoundMs);
  /// answers whether \p done.
  bool PumpUntil(const std::function<bool()> &done) {
    return CMessageChannel::Default().PumpUntil(done, kHangBoundMs);
  }
  /// Pumps until a message \p id arrived (or a hang is certain).
  bool PumpUntilReceived(unsigned id) {
    return PumpUntil([this, id] { return Count(id) > 0; });
  }
  /// Delivers what is pending.
  void Pump() { CMessageChannel::Default().Pump(); }

  /// How many messages \p id arrived.
  size_t Count(unsigned id) const {
    size_t n = 0;
    for (const SReceived &message : m_received)
      n += message.id == id ? 1 : 0;
    return n;
  }
  /// The messages \p id, in order of arrival.
  std::vector<SReceived> Get(unsigned id) const {
    std::vector<SReceived> result;
    for (const SReceived &message : m_received)
      if (message.id == id)
        result.push_back(message);
    return result;
  }
  void Clear() { m_received.clear(); }

protected:
  /// Called for each message after it was recorded.
  virtual void OnReceived(SAppMessage &message) { (void)message; }

private:
  void Receive(SAppMessage &message) {
    size_t listSize = 0;
    const auto *areas = message.PayloadAs<TMessageValue<std::vector<CRect>>>();
    if (message.id == WM_APP_UPDATE_VIEW && areas)
      listSize = areas->m_value.size();
    m_received.push_back({message.id, message.wParam, message.lParam, listSize, areas != nullptr});
    if (message.id == WM_APP_UPDATE_VIEW) {
      // The view redraws, then acknowledges to whichever run waits.
      g_thinkViewAckEvent.Set();
      g_teachViewAckEvent.Set();
    }
    OnReceived(message);
  }

  std::vector<SReceived> m_received;
};

/// Waits for \p condition (until a hang is certain), sleeping briefly in
/// between.
inline bool WaitFor(const std::function<bool()> &condition) { return WaitUntilHangBound(condition); }

} // namespace runtest
