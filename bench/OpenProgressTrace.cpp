//===- OpenProgressTrace.cpp - How File > Open's progress moves -----------===//
//
// kv_open_progress opens a big dense net as File > Open does, through the
// program's file task runner (its worker thread and progress dialog, Qt's
// offscreen platform unless another is set), while a thread of its own looks
// at the share of the work done every 100 ms, once into an empty document and
// once over the net it opened. It prints what it saw, with the times at which
// the work on the worker thread and the install on the window's thread
// ended: a progress that follows the work rises in small steps to the end,
// with no long stretch at one value.
//
//   kv_open_progress [--links=N]
//
// By default the net has about 4 M links (2000-1800-222); --links picks
// another size (the three layers keep their proportions).
//
//===----------------------------------------------------------------------===//

#include "bench/BigNetFile.h"

#include "app/common/QtFileTaskRunner.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>


namespace {

using SClock = std::chrono::steady_clock;

constexpr auto kLookEvery = std::chrono::milliseconds(100);

double MsSince(SClock::time_point start) {
  return std::chrono::duration<double, std::milli>(SClock::now() - start).count();
}

/// The program's runner, with a thread that looks at the progress meanwhile
/// and the times at which the work and the finish ended.
class CTracingRunner : public IFileTaskRunner {
public:
  CTracingRunner(IFileTaskRunner &runner, SClock::time_point start)
      : m_runner(runner), m_start(start) {}

  void Run(const SFileTask &task, CFileProgress &progress, const std::function<void()> &work,
           const std::function<void()> &finish) override {
    std::atomic<bool> over{false};
    std::thread looker([&] {
      auto next = SClock::now();
      while (!over.load()) {
        m_seen.push_back({MsSince(m_start), progress.GetWorkDone()});
        next += kLookEvery;
        std::this_thread::sleep_until(next);
      }
    });
    const std::function<void()> timedWork = [&] {
      work();
      m_workEnd = MsSince(m_start);
    };
    const std::function<void()> timedFinish = [&] {
      if (finish)
        finish();
      m_finishEnd = MsSince(m_start);
    };
    m_runner.Run(task, progress, timedWork, timedFinish);
    over = true;
    looker.join();
    m_seen.push_back({MsSince(m_start), progress.GetWorkDone()});
  }

  struct SLook {
    double ms;
    uint32_t done;
  };
  std::vector<SLook> m_seen;
  double m_workEnd = 0.0;
  double m_finishEnd = 0.0;

private:
  IFileTaskRunner &m_runner;
  SClock::time_point m_start;
};

} // namespace

int main(int argc, char **argv) {
  const size_t links = LinksArgument(argc, argv);
  const SBigNetLayers layers = links > 0 ? BigNetLayersFor(links) : SBigNetLayers{2000, 1800, 222};
  const CBenchFolder scratch("kv_open_progress");
  const std::filesystem::path &folder = scratch.Path();
  const std::string netFile = (folder / "big.kvn").string();
  if (!BuildBigNetFile(layers, folder, netFile)) {
    std::fprintf(stderr, "kv_open_progress: the net was not built and saved\n");
    return 1;
  }

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QWidget window;
  window.resize(800, 600);
  window.show();
  CKelvanorDoc doc(BenchDocumentSetup(folder));
  CQtFileTaskRunner qtRunner(&window);
  // The first open reads into an empty document; the second one also puts
  // away the net of the first.
  for (const char *which : {"into an empty document", "over the opened net"}) {
    const SClock::time_point start = SClock::now();
    CTracingRunner runner(qtRunner, start);
    doc.SetFileTaskRunner(&runner);
    const bool opened = doc.OnOpenDocument(netFile);
    const double whole = MsSince(start);
    doc.SetFileTaskRunner(nullptr);
    if (!opened) {
      std::fprintf(stderr, "kv_open_progress: the net was not opened\n");
      return 1;
    }
    std::printf("File > Open of %zu links (%zu-%zu-%zu) %s: %.0f ms; the work on the worker "
                "thread ended at %.0f ms, the install at %.0f ms\n",
                doc.Net().GetLinks().size(), layers.inputs, layers.hidden, layers.outputs, which,
                whole, runner.m_workEnd, runner.m_finishEnd);
    std::printf("  %8s  %s\n", "ms", "work done (of 1000)");
    for (const CTracingRunner::SLook &look : runner.m_seen)
      std::printf("  %8.0f  %u\n", look.ms, look.done);
  }
  return 0;
}
