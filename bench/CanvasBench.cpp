//===- CanvasBench.cpp - Repainting the canvas of a big net ---------------===//
//
// kv_bench_canvas: the program's net canvas drawing a dense three-layer net
// of about 1 M and 4 M links at fit zoom into an off-screen image of
// 1280 x 1000 pixels, as one repaint of the whole window after the view or
// the net changed (the view then shows a sample of the links). For the 1 M
// net also the exact picture of every element, which the view draws in
// slices once the user stops zooming or scrolling. And a repaint after a zoom
// or scroll step on the unchanged net, which measures the links' geometry
// kept since the net changed. Counters: the net's links and neurons, and
// whether the repaint drew the sample.
//
// A program of its own because it links the program's Qt widgets, which
// kv_bench does not; `make bench` runs both. Qt runs on its offscreen
// platform unless QT_QPA_PLATFORM says otherwise.
//
//===----------------------------------------------------------------------===//

#include "bench/BenchNet.h"

#include "app/canvas/KelvanorView.h"
#include "app/canvas/QtDrawContext.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronLinkAttach.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "document/undo/CmdContext.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1000;

/// A document holding a dense inputs x hidden x outputs net, every neuron
/// linked to every neuron of the next layer, and a view of it at fit zoom.
class CCanvasFixture {
public:
  CCanvasFixture(int inputs, int hidden, int outputs) {
    m_folder = std::filesystem::temp_directory_path() /
               ("kv_bench_canvas_" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_folder);
    SDocumentSetup setup;
    setup.teacherUserFile = (m_folder / "Teachers.kvt").string();
    setup.teacherFactoryFile = (m_folder / "Factory.kvt").string();
    m_doc = std::make_unique<CKelvanorDoc>(setup);
    Build(m_doc->Net(), {inputs, hidden, outputs});
    m_view = std::make_unique<CKelvanorView>(*m_doc);
    m_view->resize(kWidth, kHeight);
    m_view->ZoomFit();
  }
  ~CCanvasFixture() {
    m_view.reset();
    m_doc.reset();
    std::filesystem::remove_all(m_folder);
  }

  CKelvanorDoc &Doc() { return *m_doc; }
  CKelvanorView &View() { return *m_view; }

private:
  /// Three rows of neurons across about 24,000 canvas units, each linked to
  /// every neuron of the next row.
  static void Build(CNeuronNet &net, std::vector<int> counts) {
    const uint8_t types[] = {NT_INPUT, NT_HIDDEN, NT_OUTPUT};
    std::vector<std::vector<CNeuron *>> rows(counts.size());
    for (size_t row = 0; row < counts.size(); ++row) {
      const int step = std::max(1, 24000 / counts[row]);
      for (int i = 0; i < counts[row]; ++i)
        rows[row].push_back(AddBenchNeuron(net, types[row], 0,
                                           CPoint(3000 + step * i, 8000 + 7000 * int(row))));
    }
    double weight = 0.01;
    for (size_t row = 0; row + 1 < rows.size(); ++row)
      for (CNeuron *source : rows[row])
        for (CNeuron *target : rows[row + 1]) {
          auto *link = new CLink;
          link->SetOwnWeight(weight = -weight * 1.0001);
          AttachNewLink(*source, *target, *link);
          net.AddElement(link, false);
        }
    net.AnalyseStructure(nullptr, false);
  }

  std::filesystem::path m_folder;
  std::unique_ptr<CKelvanorDoc> m_doc;
  std::unique_ptr<CKelvanorView> m_view;
};

/// The fixture of a net size, built once for all rows of that size.
CCanvasFixture &Fixture(int inputs, int hidden, int outputs) {
  static std::map<std::vector<int>, std::unique_ptr<CCanvasFixture>> fixtures;
  const std::vector<int> size{inputs, hidden, outputs};
  auto found = fixtures.find(size);
  if (found == fixtures.end()) {
    fixtures.clear(); // one big net in memory at a time
    found = fixtures.emplace(size, std::make_unique<CCanvasFixture>(inputs, hidden, outputs)).first;
  }
  return *found->second;
}

void SetNetCounters(benchmark::State &state, CKelvanorDoc &doc) {
  state.counters["links"] = double(doc.Net().GetLinks().size());
  state.counters["neurons"] = double(doc.Net().GetNeurons().size());
}

/// One repaint of the whole window at fit zoom after a change of the net.
void BM_FitRepaint(benchmark::State &state) {
  CCanvasFixture &fixture = Fixture(int(state.range(0)), int(state.range(1)), int(state.range(2)));
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    // As after an edit of the net: everything kept for it counts as stale.
    fixture.View().OnUpdate(kHintRedrawAll, nullptr);
    fixture.View().RenderClient(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  SetNetCounters(state, fixture.Doc());
  state.counters["sampled"] = fixture.View().ShowsLinkSample() ? 1.0 : 0.0;
}

/// One repaint after a view step on an unchanged net, as the user zooms or
/// scrolls: a zoom step (in by 1.25 from fit zoom and back, in turns) or a
/// scroll step (a tenth of the window sideways and back, at 1.25 times fit
/// zoom).
void BM_ViewStep(benchmark::State &state, bool zoom) {
  CCanvasFixture &fixture = Fixture(int(state.range(0)), int(state.range(1)), int(state.range(2)));
  CKelvanorView &view = fixture.View();
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  view.ZoomFit();
  SViewPosition first = view.Position();
  SViewPosition second = first;
  if (zoom) {
    second.zoom *= 1.25;
  } else {
    first.zoom = second.zoom = first.zoom * 1.25;
    view.SetPosition(first);
    view.PrepareMapping(); // the centre as the window places it
    first = second = view.Position();
    first.centred = second.centred = false;
    second.centre.x += int(3000.0 / first.zoom);
  }
  // The first repaint after the net changed takes the links' geometry.
  view.SetPosition(first);
  view.RenderClient(image);
  bool there = false;
  for (auto _ : state) {
    there = !there;
    view.SetPosition(there ? second : first);
    view.RenderClient(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  SetNetCounters(state, fixture.Doc());
  state.counters["sampled"] = view.ShowsLinkSample() ? 1.0 : 0.0;
  view.ZoomFit();
}

/// Every element drawn one by one, as the view's exact picture draws them.
void BM_FitExactPicture(benchmark::State &state) {
  CCanvasFixture &fixture = Fixture(int(state.range(0)), int(state.range(1)), int(state.range(2)));
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    fixture.View().DrawForPrint(painter, image.size());
  }
  SetNetCounters(state, fixture.Doc());
}

BENCHMARK(BM_FitRepaint)
    ->Name("Canvas/FitRepaint")
    ->Args({1000, 900, 111})  // 999,900 links
    ->Args({2000, 1800, 222}) // 3,999,600 links
    ->ArgNames({"in", "hidden", "out"})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewStep, zoom, true)
    ->Name("Canvas/ZoomStep")
    ->Args({1000, 900, 111})
    ->Args({2000, 1800, 222})
    ->ArgNames({"in", "hidden", "out"})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ViewStep, scroll, false)
    ->Name("Canvas/ScrollStep")
    ->Args({1000, 900, 111})
    ->Args({2000, 1800, 222})
    ->ArgNames({"in", "hidden", "out"})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitExactPicture)
    ->Name("Canvas/FitExactPicture")
    ->Args({1000, 900, 111})
    ->ArgNames({"in", "hidden", "out"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  if (!std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
