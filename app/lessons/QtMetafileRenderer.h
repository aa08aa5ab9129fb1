//===- QtMetafileRenderer.h - Metafiles drawn with Qt SVG ---------*- C++ -*-===//
//
// CQtMetafileRenderer is the program's metafile renderer: it turns the
// metafile into SVG (MetafileToSvg) and draws that with Qt SVG onto the
// picture, its frame filling the picture.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/MetafileRenderer.h"

/// Draws metafiles through their SVG form with Qt SVG.
class CQtMetafileRenderer : public IMetafileRenderer {
public:
  void Render(const uint8_t *data, size_t size, const SMetafileHeader &header,
              CPicture &picture) override;
};
