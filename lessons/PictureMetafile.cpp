//===- PictureMetafile.cpp - Windows metafiles into pictures --------------===//
//
// The headers of Windows metafiles (with or without the placeable header)
// and enhanced metafiles, the picture size they give, and the hand-over to
// the installed renderer.
//
//===----------------------------------------------------------------------===//

#include "lessons/MetafileRenderer.h"
#include "lessons/PictureDecoders.h"

#include <atomic>
#include <cstring>

namespace {

constexpr const char *kFormat = "Windows metafile";
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfHeaderType = 1;
constexpr uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr uint32_t kEmfHeaderSize = 88;
constexpr uint32_t kEmfEofType = 14;
constexpr uint16_t kWmfHeaderWords = 9;
constexpr uint16_t kSetWindowExt = 0x020C;
constexpr uint16_t kWmfEof = 0x0000;
constexpr int kPixelsPerInch = 96;

std::atomic<IMetafileRenderer *> g_metafileRenderer{nullptr};

/// The number of pixels \p units logical units make at \p unitsPerInch,
/// rounded.
uint64_t UnitsToPixels(uint64_t units, uint32_t unitsPerInch) {
  return (units * kPixelsPerInch + unitsPerInch / 2) / unitsPerInch;
}

/// Checks the size of \p header's picture.
void CheckMetafileSize(const SMetafileHeader &header) {
  CheckPictureSize(header.width, header.height, kFormat);
  if (uint64_t(header.width) * header.height > kMaxMetafilePixels)
    ThrowPictureError(kFormat, "the picture is too large (" + std::to_string(header.width) + " x " +
                                   std::to_string(header.height) + " pixels)");
}

/// The window extent of a Windows metafile whose records start at the
/// cursor (after the metafile header): the first SetWindowExt record's.
void ReadWindowExtent(CPictureBytes &bytes, SMetafileHeader &header) {
  while (bytes.Remaining() >= 6) {
    const size_t start = bytes.Position();
    const uint32_t words = bytes.U32LE();
    const uint16_t function = bytes.U16LE();
    if (function == kWmfEof)
      break;
    if (words < 3 || words > bytes.Size() / 2)
      bytes.Fail("a record's size is wrong");
    if (function == kSetWindowExt && words >= 5) {
      const auto y = int16_t(bytes.U16LE());
      const auto x = int16_t(bytes.U16LE());
      header.logicalWidth = uint32_t(x < 0 ? -x : x);
      header.logicalHeight = uint32_t(y < 0 ? -y : y);
      return;
    }
    bytes.Seek(start + uint64_t(words) * 2);
  }
  bytes.Fail("the metafile does not give its size");
}

SMetafileHeader ReadWmfHeader(CPictureBytes &bytes) {
  SMetafileHeader header;
  header.kind = MK_WMF;
  if (bytes.U32LE() == kPlaceableKey) {
    header.placeable = true;
    bytes.Skip(2); // handle
    const auto left = int16_t(bytes.U16LE());
    const auto top = int16_t(bytes.U16LE());
    const auto right = int16_t(bytes.U16LE());
    const auto bottom = int16_t(bytes.U16LE());
    header.unitsPerInch = bytes.U16LE();
    bytes.Skip(6); // reserved, checksum
    if (header.unitsPerInch == 0)
      bytes.Fail("the placeable header gives no units per inch");
    header.logicalWidth = uint32_t(right > left ? right - left : left - right);
    header.logicalHeight = uint32_t(bottom > top ? bottom - top : top - bottom);
  } else {
    bytes.Seek(0);
  }
  const uint16_t type = bytes.U16LE();
  const uint16_t headerWords = bytes.U16LE();
  if ((type != 1 && type != 2) || headerWords != kWmfHeaderWords)
    bytes.Fail("the file is not a Windows metafile");
  bytes.Skip(8); // version, size in words, number of objects
  // Players take a buffer of the largest record's size: one longer than the
  // file is damage, not a drawing.
  const uint32_t largestRecordWords = bytes.U32LE();
  if (uint64_t(largestRecordWords) * 2 > bytes.Size())
    bytes.Fail("the largest record is longer than the file");
  bytes.Skip(2); // number of parameters
  if (header.placeable) {
    header.width = uint32_t(UnitsToPixels(header.logicalWidth, header.unitsPerInch));
    header.height = uint32_t(UnitsToPixels(header.logicalHeight, header.unitsPerInch));
  } else {
    ReadWindowExtent(bytes, header);
    header.width = header.logicalWidth;
    header.height = header.logicalHeight;
  }
  return header;
}

/// Checks the framing of an enhanced metafile's records before any player
/// sees them: every record lies inside the file, the header's description
/// inside the header, and the records end with the end record.
void CheckEmfRecords(const CPictureBytes &bytes) {
  CPictureBytes records(bytes.Data(), bytes.Size(), kFormat);
  records.Seek(4);
  const uint32_t headerSize = records.U32LE();
  if (headerSize < kEmfHeaderSize || headerSize > bytes.Size())
    records.Fail("the header record's size is wrong");
  records.Seek(64);
  const uint32_t descriptionChars = records.U32LE();
  const uint32_t descriptionOffset = records.U32LE();
  if (descriptionChars != 0 &&
      (descriptionOffset < kEmfHeaderSize ||
       uint64_t(descriptionOffset) + uint64_t(descriptionChars) * 2 > headerSize))
    records.Fail("the description lies outside the header");
  uint64_t offset = 0;
  for (;;) {
    records.Seek(offset);
    const uint32_t type = records.U32LE();
    const uint32_t size = records.U32LE();
    if (size < 8 || size % 4 != 0 || size > records.Size() - offset)
      records.Fail("a record's size is wrong");
    if (type == kEmfEofType)
      return;
    offset += size;
  }
}

SMetafileHeader ReadEmfHeader(CPictureBytes &bytes) {
  CheckEmfRecords(bytes);
  SMetafileHeader header;
  header.kind = MK_EMF;
  bytes.Skip(8); // type, size
  int32_t bounds[4];
  for (int32_t &side : bounds)
    side = int32_t(bytes.U32LE());
  bytes.Skip(16); // frame
  if (bytes.U32LE() != kEmfSignature)
    bytes.Fail("the file is not an enhanced metafile");
  // The bounds are inclusive device pixels; an empty drawing has none.
  const int64_t width = int64_t(bounds[2]) - bounds[0] + 1;
  const int64_t height = int64_t(bounds[3]) - bounds[1] + 1;
  if (width <= 0 || height <= 0)
    bytes.Fail("the metafile's drawing has no size");
  if (width > INT32_MAX || height > INT32_MAX)
    ThrowPictureError(kFormat, "the picture is too large");
  header.logicalWidth = uint32_t(width);
  header.logicalHeight = uint32_t(height);
  header.width = header.logicalWidth;
  header.height = header.logicalHeight;
  return header;
}

} // namespace

SMetafileHeader ReadMetafileHeader(const uint8_t *data, size_t size) {
  CPictureBytes bytes(data, size, kFormat);
  const uint32_t first = bytes.U32LE();
  bytes.Seek(0);
  SMetafileHeader header;
  if (first == kEmfHeaderType && size >= 44 &&
      (uint32_t(data[40]) | uint32_t(data[41]) << 8 | uint32_t(data[42]) << 16 |
       uint32_t(data[43]) << 24) == kEmfSignature)
    header = ReadEmfHeader(bytes);
  else
    header = ReadWmfHeader(bytes);
  CheckMetafileSize(header);
  return header;
}

void SetMetafileRenderer(IMetafileRenderer *renderer) { g_metafileRenderer.store(renderer); }

IMetafileRenderer *GetMetafileRenderer() { return g_metafileRenderer.load(); }

CPicture DecodeMetafile(const uint8_t *data, size_t size) {
  const SMetafileHeader header = ReadMetafileHeader(data, size);
  IMetafileRenderer *renderer = GetMetafileRenderer();
  if (!renderer)
    ThrowPictureError(kFormat, "metafiles are drawn only by the Kelvanor program");
  CPicture picture;
  picture.Create(header.width, header.height);
  for (uint32_t y = 0; y < header.height; ++y)
    std::memset(picture.GetRow(y), 0xFF, size_t(header.width) * 3);
  renderer->Render(data, size, header, picture);
  return picture;
}
