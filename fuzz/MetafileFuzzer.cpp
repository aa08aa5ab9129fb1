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

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

CQtMetafileRenderer g_renderer;

} // namespace

/// Makes the application the renderer's fonts need, and lets the font
/// database set itself up (its caches live as long as the process).
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  static int argc = 1;
  static char name[] = "fuzz_metafile";
  static char *argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  __lsan_disable();
  static QGuiApplication *app = new QGuiApplication(argc, argv);
  (void)app;
  QImage image(16, 16, QImage::Format_RGB32);
  {
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("Arial"), 8));
    painter.drawText(QPointF(0, 10), QStringLiteral("Kv"));
  }
  __lsan_enable();
  SetMetafileRenderer(&g_renderer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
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
