//===- RunsMemoryFigure.cpp - Resident size after many runs ---------------===//
//
// Builds a dense net of about the requested number of links in a document,
// then runs it as the program does: 60 think runs over a lesson on the think
// thread (with a view that follows them), five RPROP epochs on the teach
// thread, and Select All twice, with the selection cleared in between. After
// each stage it prints the resident size the program has over the empty
// program, per link: what the runs and selections keep must not grow with
// their number.
//
//===----------------------------------------------------------------------===//

#include "bench/BenchHost.h"
#include "bench/BenchResults.h"
#include "bench/ProcessMemory.h"
#include "bench/RunsNet.h"

#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "lessons/Lesson.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "training/RPropTeacher.h"
#include "training/TeachHost.h"
#include "training/TeachRunState.h"
#include "training/TeacherManager.h"
#include "training/ThinkProcessor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kPatterns = kRunsNetPatterns;
constexpr int kThinkRuns = 60;
constexpr int kEpochs = 5;

/// The resident size of the process in bytes, 0 when unknown.
size_t ResidentBytes() { return ProcessStatusBytes("VmRSS:"); }

/// The dense net and its lesson.
struct SRunsNet {
  CNeuronNet &net;
  CLesson lesson;

  SRunsNet(CNeuronNet &into, size_t links) : net(into) { BuildRunsNet(net, links, lesson); }
};

void Report(const char *stage, size_t resident, size_t base, size_t links) {
  std::printf("  %-34s %8.1f MiB, %6.1f bytes per link\n", stage,
              double(resident - base) / 1048576.0, double(resident - base) / double(links));
  std::fflush(stdout);
}

} // namespace

int RunRunsMemoryFigure(size_t links) {
  const size_t base = ResidentBytes();
  if (base == 0) {
    std::fprintf(stderr, "kv_bench: the resident size cannot be read here\n");
    return 1;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kv_bench_runs_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  SDocumentSetup setup;
  setup.teacherUserFile = (folder / "Teachers.kvt").string();
  setup.teacherFactoryFile = (folder / "Factory.kvt").string();
  auto doc = std::make_unique<CKelvanorDoc>(setup);
  auto built = std::make_unique<SRunsNet>(doc->Net(), links);
  CNeuronNet &net = built->net;
  const size_t count = net.GetLinks().size();
  std::printf("%zu neurons and %zu links; resident size over the empty program:\n",
              net.GetNeurons().size(), count);
  Report("built and analysed", ResidentBytes(), base, count);

  // This thread plays the view: it answers every update at once.
  CMessageChannel &channel = CMessageChannel::Default();
  int thinkDone = 0;
  int teachDone = 0;
  channel.Attach([&](SAppMessage &message) {
    if (message.id == WM_APP_THINK_DONE)
      ++thinkDone;
    if (message.id == WM_APP_TEACH_DONE)
      ++teachDone;
    if (message.id == WM_APP_UPDATE_VIEW) {
      g_thinkViewAckEvent.Set();
      g_teachViewAckEvent.Set();
    }
  });
  CBenchHost host(net);
  g_screenUpdateEnabled.store(true);
  g_updateViewDuringThink.store(true);
  g_thinkWaitTime.store(0);
  {
    CThinkProcessor processor;
    SetThinkRunParameters(&host, false, 0);
    for (int run = 1; run <= kThinkRuns; ++run) {
      if (!processor.StartThink(&built->lesson, false)) {
        std::fprintf(stderr, "kv_bench: think run %d did not start\n", run);
        return 1;
      }
      channel.PumpUntil([&] { return thinkDone == run; }, INFINITE);
      if (run == 1 || run == 10 || run == kThinkRuns) {
        char stage[64];
        std::snprintf(stage, sizeof stage, "after %d think run%s", run, run == 1 ? "" : "s");
        Report(stage, ResidentBytes(), base, count);
      }
    }
    SetThinkRunParameters(nullptr, false, 0);
  }

  {
    CTeacherManager manager;
    auto owned = std::make_unique<CRPropTeacher>();
    CRPropTeacher &teacher = *owned;
    manager.AppendTeacher(std::move(owned));
    manager.SetSelectedIndex(0);
    SetTeachHost(&host);
    g_teachStopRequest.store(false);
    g_teachExitRequest.store(false);
    g_teachWaitTime.store(0);
    teacher.m_net = &net;
    teacher.m_lesson = teacher.m_netErrLesson = &built->lesson;
    teacher.m_viewLesson = nullptr;
    teacher.PrepareTeaching();
    teacher.m_trainFirst = teacher.m_netErrFirst = 0;
    teacher.m_trainLast = teacher.m_netErrLast = kPatterns - 1;
    teacher.m_stopRequest.store(false);
    g_teachStepsToRun.store(kEpochs);
    if (!manager.StartTeaching()) {
      std::fprintf(stderr, "kv_bench: the teach run did not start\n");
      return 1;
    }
    channel.PumpUntil([&] { return teachDone == 1; }, INFINITE);
    Report("after five RPROP epochs", ResidentBytes(), base, count);
    manager.StopTeaching(true);
    SetTeachHost(nullptr);
  }

  for (int round = 1; round <= 2; ++round) {
    doc->OnSelectAll();
    channel.Pump();
    Report(round == 1 ? "after Select All" : "after Select All again", ResidentBytes(), base,
           count);
    doc->ClearSelection();
    channel.Pump();
    Report("selection cleared", ResidentBytes(), base, count);
  }
  channel.Detach();
  built.reset();
  doc.reset();
  std::filesystem::remove_all(folder);
  return 0;
}
