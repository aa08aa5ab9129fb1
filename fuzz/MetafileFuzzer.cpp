//===- MetafileFuzzer.cpp - Fuzz target: one kind of Windows metafile ----===//
//
// Decodes the input as a Windows metafile of the kind KV_FUZZ_METAFILE_KIND
// (one target per kind; inputs of the other kind are passed over): its
// header, then the program's renderer (a Windows metafile played by libwmf
// onto a QPainter, an enhanced metafile through libemf2svg and Qt SVG), on
// Qt's offscreen platform. A metafile that cannot be read must end in a
// CPictureException; anything else that escapes is a fault.
//
//===----------------------------------------------------------------------===//

#include "app/lessons/QtMetafileRenderer.h"
#include "lessons/MetafileRenderer.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

CQtMetafileRenderer g_renderer;

/// The application the renderer's fonts need, made on the first input.
void StartQt() {
  static int argc = 1;
  static char name[] = "fuzz_metafile";
  static char *argv[] = {name, nullptr};
  static QGuiApplication *app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QGuiApplication(argc, argv);
  }();
  (void)app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  StartQt();
  SetMetafileRenderer(&g_renderer);
  try {
    if (ReadMetafileHeader(data, size).kind != KV_FUZZ_METAFILE_KIND)
      return 0;
    const CPicture picture = DecodePicture(data, size, PF_WMF);
    if (!picture.IsValid())
      __builtin_trap(); // a decoded picture is always valid
  } catch (const CPictureException &) {
  }
  return 0;
}
