//===- WmfPainter.h - Windows metafiles played onto a QPainter ----*- C++ -*-===//
//
// PlayWmfOnPainter plays a Windows metafile with libwmf onto a QPainter
// through a device layer of our own: shapes, lines, regions, bitmaps and
// text in the metafile's own colours, without smoothing, with the pixel
// rules of the Windows drawing interface (a shape's fill covers its
// rectangle's pixels, a pen of one unit or less is one pixel wide and lies on
// the shape's outermost pixels). (libwmf's own SVG device rounds every colour
// to the nearest SVG colour name: a grey of 32 became black.)
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/MetafileRenderer.h"

#include <cstddef>
#include <cstdint>

class QPainter;

/// Plays the Windows metafile in the \p size bytes at \p data, whose header
/// is \p header (ReadMetafileHeader), onto \p painter, its frame filling the
/// \p width x \p height pixels from the painter's origin.
/// \throws CPictureException when the drawing cannot be read.
void PlayWmfOnPainter(const uint8_t *data, size_t size, const SMetafileHeader &header,
                      QPainter &painter, int width, int height);
