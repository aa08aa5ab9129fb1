//===- MetafileRenderer.h - Drawing Windows metafiles -------------*- C++ -*-===//
//
// Windows metafiles (wmf, emf) are drawings, not pixels: DecodePicture reads
// their header for the picture's size (ReadMetafileHeader), checks it
// against the size limits, makes the picture and hands the drawing to the
// IMetafileRenderer the program installs (SetMetafileRenderer). Without a
// renderer (the shared library) a metafile is refused.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/Picture.h"

#include <cstddef>
#include <cstdint>

/// The two kinds of Windows metafile.
enum EMetafileKind : int {
  MK_WMF = 0, ///< Windows metafile, with or without the placeable header
  MK_EMF = 1, ///< enhanced metafile
};

/// The most pixels a metafile's picture may have: a few hundred bytes of
/// drawing may ask for any size, so the bound is far below kMaxPicturePixels.
inline constexpr uint64_t kMaxMetafilePixels = uint64_t(1) << 24;

/// What a metafile's header says about its picture.
struct SMetafileHeader {
  EMetafileKind kind = MK_WMF;
  /// The picture's size in pixels (at 96 pixels per inch where the file
  /// gives its size in inches).
  uint32_t width = 0;
  uint32_t height = 0;
  /// A Windows metafile: whether it starts with the placeable header, whose
  /// bounding box in logical units and units per inch then give the size;
  /// without it the window's extent does, one pixel per unit.
  bool placeable = false;
  uint32_t unitsPerInch = 0;
  /// The frame's size in the metafile's logical units (the placeable box or
  /// the window's extent; the bounds of an enhanced metafile).
  uint32_t logicalWidth = 0;
  uint32_t logicalHeight = 0;
};

/// Reads the header of the metafile in the \p size bytes at \p data and
/// checks the picture's size (above 0, at most kMaxMetafilePixels).
/// \throws CPictureException when it is not a metafile, is damaged or
/// truncated, gives no size, or its picture is too large.
SMetafileHeader ReadMetafileHeader(const uint8_t *data, size_t size);

/// Draws metafiles onto pictures.
class IMetafileRenderer {
public:
  virtual ~IMetafileRenderer() = default;
  /// Draws the metafile in the \p size bytes at \p data, whose header is
  /// \p header, onto \p picture (header.width x header.height pixels, white)
  /// so that its frame fills the picture.
  /// \throws CPictureException when the drawing cannot be read.
  virtual void Render(const uint8_t *data, size_t size, const SMetafileHeader &header,
                      CPicture &picture) = 0;
};

/// Installs \p renderer (null: none) for every thread's DecodePicture; the
/// caller keeps it alive until it is replaced.
void SetMetafileRenderer(IMetafileRenderer *renderer);
/// The installed renderer (null: none).
IMetafileRenderer *GetMetafileRenderer();

/// Decodes a Windows metafile (DecodePicture for PF_WMF): its header, then
/// the installed renderer on a white picture of the header's size.
CPicture DecodeMetafile(const uint8_t *data, size_t size);
