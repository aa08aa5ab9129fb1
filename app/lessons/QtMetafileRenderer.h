//===- QtMetafileRenderer.h - Metafiles drawn with Qt -------------*- C++ -*-===//
//
// CQtMetafileRenderer is the program's metafile renderer: it plays a Windows
// metafile onto the picture (PlayWmfOnPainter) and turns an enhanced metafile
// into SVG (MetafileToSvg), drawn with Qt SVG through CGdiPixelDevice; both
// with the pixel rules of the Windows drawing interface. The frame fills the
// picture.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/MetafileRenderer.h"

/// Draws metafiles with Qt (see the file comment).
class CQtMetafileRenderer : public IMetafileRenderer {
public:
  void Render(const uint8_t *data, size_t size, const SMetafileHeader &header,
              CPicture &picture) override;
};
