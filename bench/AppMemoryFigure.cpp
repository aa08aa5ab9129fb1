//===- AppMemoryFigure.cpp - The program's resident size after many runs --===//
//
// kv_app_memory runs a dense net as a user of the program does, through the
// program's own document and canvas view (Qt's offscreen platform unless
// another is set): 60 think runs over the lesson editor's lesson with the
// view following them, five RPROP epochs, and Select All twice with the
// selection cleared in between. After each stage it prints the resident size
// over the empty program, per link: what the runs and selections keep must
// not grow with their number. After the teach run it takes apart what the
// run left: its copies of the net gone, then the undo steps and the compiled
// plan dropped one after the other.
//
//   kv_app_memory [--links=N]     (default 1,000,000 links)
//
//===----------------------------------------------------------------------===//

#include "bench/EventLoop.h"
#include "bench/ProcessMemory.h"
#include "bench/RunsNet.h"

#include "app/canvas/KelvanorView.h"
#include "app/canvas/ViewContextMenu.h"
#include "core/FastLayerPlan.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "document/undo/CmdManager.h"
#include "lessons/LessonEditor.h"
#include "platform/AppMessages.h"
#include "platform/FreeMemory.h"
#include "platform/MessageChannel.h"
#include "qtcommon/MessagePump.h"
#include "training/RPropTeacher.h"
#include "training/TeachRunState.h"
#include "training/TeacherManager.h"

#include <QApplication>
#include <QElapsedTimer>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int kThinkRuns = 60;
constexpr int kEpochs = 5;
/// The longest any stage may take before the figure gives up.
constexpr qint64 kStageTimeoutMs = 30 * 60 * 1000;

size_t ResidentBytes() { return ProcessStatusBytes("VmRSS:"); }

void Report(const char *stage, size_t base, size_t links) {
  const size_t resident = ResidentBytes();
  // What the allocator holds for blocks in use and what it keeps free.
  const struct mallinfo2 heap = ::mallinfo2();
  std::printf("  %-34s %8.1f MiB, %6.1f bytes per link (heap: %.0f MiB in use, %.0f MiB free)\n",
              stage, double(resident - base) / 1048576.0, double(resident - base) / double(links),
              double(heap.uordblks + heap.hblkhd) / 1048576.0, double(heap.fordblks) / 1048576.0);
  std::fflush(stdout);
}


size_t ParseLinks(int argc, char **argv) {
  size_t links = 1000000;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    constexpr std::string_view prefix = "--links=";
    if (arg.substr(0, prefix.size()) != prefix)
      continue;
    const std::string_view value = arg.substr(prefix.size());
    std::from_chars(value.data(), value.data() + value.size(), links);
  }
  return links;
}

int Fail(const char *what) {
  std::fprintf(stderr, "kv_app_memory: %s\n", what);
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const size_t wanted = ParseLinks(argc, argv);
  const size_t base = ResidentBytes();
  if (base == 0)
    return Fail("the resident size cannot be read here");

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kv_app_memory_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  SDocumentSetup setup;
  setup.teacherUserFile = (folder / "Teachers.kvt").string();
  setup.teacherFactoryFile = (folder / "Factory.kvt").string();
  auto doc = std::make_unique<CKelvanorDoc>(setup);
  CLesson &lesson = *doc->LessonEditor().GetCurrentLesson();
  BuildRunsNet(doc->Net(), wanted, lesson);
  doc->UpdateSelection();
  const size_t links = doc->Net().GetLinks().size();
  std::printf("%zu neurons and %zu links; resident size over the empty program:\n",
              doc->Net().GetNeurons().size(), links);
  Report("built and analysed", base, links);

  auto view = std::make_unique<CKelvanorView>(*doc);
  int thinkDone = 0;
  int teachDone = 0;
  CMessagePump pump(CMessageChannel::Default(), [&](SAppMessage &message) {
    if (message.id == WM_APP_THINK_DONE)
      ++thinkDone;
    if (message.id == WM_APP_TEACH_DONE)
      ++teachDone;
    view->HandleMessage(message);
  });
  view->resize(1200, 900);
  view->show();
  view->OnCommand(viewcmd::kZoomFit);
  QCoreApplication::processEvents();
  Report("shown in the view", base, links);

  g_screenUpdateEnabled.store(true);
  g_updateViewDuringThink.store(true);
  g_updateViewDuringTeach.store(true);
  g_thinkWaitTime.store(0);
  g_teachWaitTime.store(0);
  for (int run = 1; run <= kThinkRuns; ++run) {
    doc->ThinkOnLesson(&lesson, false, false);
    if (!LoopUntil([&] { return thinkDone == run; }, kStageTimeoutMs))
      return Fail("a think run did not end");
    if (run == 1 || run == 10 || run == 30 || run == kThinkRuns) {
      char stage[64];
      std::snprintf(stage, sizeof stage, "after %d think run%s", run, run == 1 ? "" : "s");
      Report(stage, base, links);
    }
  }

  auto owned = std::make_unique<CRPropTeacher>();
  owned->m_targetNetError = 0.0;
  CTeacherManager &manager = doc->TeacherManager();
  manager.AppendTeacher(std::move(owned));
  manager.SetSelectedIndex(int32_t(manager.GetTeacherCount() - 1));
  if (!doc->StartTeacher(false, false, kEpochs))
    return Fail("the teach run did not start");
  if (!LoopUntil([&] { return teachDone == 1; }, kStageTimeoutMs))
    return Fail("the teach run did not end");
  Report("after five RPROP epochs", base, links);
  // What the run leaves: its copies of the net go on a thread of their own,
  // then the teacher's state in the plan, the undo record and the plan.
  doc->WaitForRunMemoryReturn();
  Report("once the run's copies have gone", base, links);
  if (const CFastLayerPlan *plan = doc->Net().GetFastPlan())
    std::printf("  (the plan keeps %.1f MiB of teach state)\n",
                double(plan->GetTeachStateBytes()) / 1048576.0);
  const int undoSteps = GetCmdManager().GetCount();
  GetCmdManager().Clear();
  ReturnFreeMemory();
  char stage[64];
  std::snprintf(stage, sizeof stage, "without the %d undo step%s", undoSteps,
                undoSteps == 1 ? "" : "s");
  Report(stage, base, links);
  doc->Net().SetFastThinkEnabled(false);
  ReturnFreeMemory();
  Report("without the compiled plan", base, links);

  for (int round = 1; round <= 2; ++round) {
    doc->OnSelectAll();
    QCoreApplication::processEvents();
    Report(round == 1 ? "after Select All" : "after Select All again", base, links);
    doc->ClearSelection();
    QCoreApplication::processEvents();
    Report("selection cleared", base, links);
  }
  std::printf("  (%d undo steps kept)\n", GetCmdManager().GetCount());

  view.reset();
  doc.reset();
  std::filesystem::remove_all(folder);
  return 0;
}
