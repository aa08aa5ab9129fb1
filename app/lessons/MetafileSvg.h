//===- MetafileSvg.h - Enhanced metafiles as SVG drawings ---------*- C++ -*-===//
//
// MetafileToSvg turns an enhanced metafile into an SVG drawing through
// libemf2svg. The SVG is what the program's metafile renderer draws (a
// Windows metafile it plays itself, PlayWmfOnPainter); this file has no Qt.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/MetafileRenderer.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// The SVG drawing of the enhanced metafile in the \p size bytes at \p data,
/// whose header is \p header (ReadMetafileHeader), in its device pixels from
/// the top left of its bounds. A shape drawn without a pen has no outline;
/// rectangles, ellipses and rounded rectangles cover the pixels the Windows
/// drawing interface draws them on (their right and bottom side left out).
/// \throws CPictureException when the drawing cannot be read or the file is
/// not an enhanced metafile.
std::string MetafileToSvg(const uint8_t *data, size_t size, const SMetafileHeader &header);
