//===- MetafileSvg.h - Windows metafiles as SVG drawings ----------*- C++ -*-===//
//
// MetafileToSvg turns a Windows metafile into an SVG drawing of its frame:
// a Windows metafile through libwmf's SVG device, an enhanced metafile
// through libemf2svg. The SVG is what the program's metafile renderer
// draws; this file has no Qt.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/MetafileRenderer.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// The SVG drawing of the metafile in the \p size bytes at \p data, whose
/// header is \p header (ReadMetafileHeader). A Windows metafile's drawing is
/// header.width x header.height units; an enhanced metafile's is in its
/// device pixels from the top left of its bounds.
/// \throws CPictureException when the drawing cannot be read.
std::string MetafileToSvg(const uint8_t *data, size_t size, const SMetafileHeader &header);
