//===- Picture.cpp - Pictures loaded from image files --------------------===//
//
// The picture type, the table of formats by extension, the dispatch to the
// decoders and the reading of picture files.
//
//===----------------------------------------------------------------------===//

#include "lessons/Picture.h"
#include "lessons/MetafileRenderer.h"
#include "lessons/PictureDecoders.h"

#include "platform/File.h"

#include <string_view>

namespace {

// Maps a file extension to a format, reads the file into memory and hands the bytes to the decoder
// for that format. LoadPicture does the file work and ends in DecodePicture, which also accepts
// bytes already in memory. The decoders read through CPictureBytes, whose cursor moves only after
// a bounds check, and call CheckPictureSize or CheckPictureData before they take pixel memory.
// CPicture::Create applies the same size rule itself. Problems with the picture are reported as
// CPictureException.
struct SExtensionFormat {
  std::string_view extension;
  EPictureFormat format;
};

// Extensions must be lower case here, because the lookup lowers its argument and then compares
// exactly. Several may share one format: "jng" gives PF_MNG and "emf" gives PF_WMF.
constexpr SExtensionFormat kExtensionFormats[] = {
    {"bmp", PF_BMP}, {"jpg", PF_JPEG}, {"jpeg", PF_JPEG}, {"gif", PF_GIF},   {"png", PF_PNG},
    {"mng", PF_MNG}, {"jng", PF_MNG},  {"ico", PF_ICO},   {"tiff", PF_TIFF}, {"tif", PF_TIFF},
    {"tga", PF_TGA}, {"pcx", PF_PCX},  {"wbmp", PF_WBMP}, {"wmf", PF_WMF},   {"emf", PF_WMF},
    {"jp2", PF_JP2}, {"j2k", PF_JP2},  {"jpc", PF_JPC},   {"j2c", PF_JPC},   {"pgx", PF_PGX},
    {"ras", PF_RAS}, {"pnm", PF_PNM},  {"pgm", PF_PNM},   {"ppm", PF_PNM},
};

} // namespace

EPictureFormat PictureFormatFromExtension(const std::string &extension) {
  std::string lower = extension;
  // Only A to Z are lowered, so the result does not depend on the locale: "TIF" becomes "tif" and
  // gives PF_TIFF.
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z')
      c = char(c - 'A' + 'a');
  for (const SExtensionFormat &entry : kExtensionFormats)
    if (entry.extension == lower)
      return entry.format;
  return PF_UNKNOWN;
}

const char *PictureFormatName(EPictureFormat format) {
  switch (format) {
  case PF_BMP:
    return "BMP";
  case PF_JPEG:
    return "JPEG";
  case PF_GIF:
    return "GIF";
  case PF_PNG:
    return "PNG";
  case PF_MNG:
    return "MNG/JNG";
  case PF_ICO:
    return "ICO";
  case PF_TIFF:
    return "TIFF";
  case PF_TGA:
    return "TGA";
  case PF_PCX:
    return "PCX";
  case PF_WBMP:
    return "WBMP";
  case PF_WMF:
    return "Windows metafile";
  case PF_JP2:
  case PF_JPC:
    return "JPEG 2000";
  case PF_PGX:
    return "PGX";
  case PF_RAS:
    return "Sun raster";
  case PF_PNM:
    return "PNM";
  case PF_UNKNOWN:
    break;
  }
  // Also reached by a number that is no enumerator. With no default label, compilers can warn when
  // a new format lacks a case.
  return "unknown";
}

//===----------------------------------------------------------------------===//
// CPicture
//===----------------------------------------------------------------------===//

namespace {

/// Why a \p width x \p height picture cannot be created, or "" when it can.
std::string PictureSizeProblem(uint64_t width, uint64_t height) {
  // The reason is returned rather than thrown, so that Create and CheckPictureSize can each word
  // their own message. The limit itself is allowed: 16384 x 16384 is exactly 2^28 pixels and
  // passes, while 16385 x 16384 is refused.
  if (width == 0 || height == 0)
    return "the picture has no pixels";
  // Each side is checked below 2^32 first, so the product cannot overflow.
  if (width > UINT32_MAX || height > UINT32_MAX || width * height > kMaxPicturePixels)
    return "the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) +
           " pixels)";
  return {};
}

} // namespace

void CheckPictureSize(uint64_t width, uint64_t height, const char *what) {
  const std::string problem = PictureSizeProblem(width, height);
  if (!problem.empty())
    ThrowPictureError(what, problem);
}

void CheckPictureData(uint64_t width, uint64_t height, uint64_t fileSize, uint64_t pixelsPerByte,
                      const char *what) {
  CheckPictureSize(width, height, what);
  // Both sides are below 2^32 now, and fileSize * pixelsPerByte is only
  // formed when it cannot overflow.
  const uint64_t pixels = width * height;
  // The order matters: the division runs only for pictures above the small limit, and the product
  // only once the division has ruled out overflow. pixelsPerByte must not be 0. With 256 pixels
  // per byte, a 2048 x 1024 picture (2^21 pixels) needs a file of at least 8192 bytes.
  if (pixels <= kSmallPicturePixels || fileSize >= UINT64_MAX / pixelsPerByte ||
      pixels <= fileSize * pixelsPerByte)
    return;
  ThrowPictureError(what, "the file is too short for a picture of " + std::to_string(width) +
                              " x " + std::to_string(height) + " pixels");
}

void CPicture::Create(uint32_t width, uint32_t height) {
  const std::string problem = PictureSizeProblem(width, height);
  if (!problem.empty())
    throw CPictureException("Cannot create the picture: " + problem);
  // The new buffer is built before any member changes, so a failed allocation leaves the old
  // pixels and size matching. Widening width to size_t first keeps the product out of 32-bit
  // arithmetic.
  std::vector<uint8_t> rgb(size_t(width) * height * 3, 0);
  m_rgb.swap(rgb);
  m_width = width;
  m_height = height;
}

void CPicture::Clear() {
  m_rgb.clear();
  // clear() alone keeps the capacity; this asks the vector to give the memory back.
  m_rgb.shrink_to_fit();
  m_width = 0;
  m_height = 0;
}

//===----------------------------------------------------------------------===//
// CPictureBytes
//===----------------------------------------------------------------------===//

void ThrowPictureError(const char *format, const std::string &problem) {
  // Gives, for example, "PNG picture: the file is empty".
  throw CPictureException(std::string(format) + " picture: " + problem);
}

void CPictureBytes::Seek(uint64_t offset) {
  // An offset equal to the size is accepted and leaves the cursor at the end.
  if (offset > m_size)
    Fail("an offset points past the end of the file");
  m_pos = size_t(offset);
}

void CPictureBytes::Skip(uint64_t count) {
  // Comparing with the bytes left, instead of adding count to the position, keeps a huge count
  // from wrapping around.
  if (count > Remaining())
    Fail("the file is truncated");
  m_pos += size_t(count);
}

const uint8_t *CPictureBytes::Take(uint64_t count) {
  if (count > Remaining())
    Fail("the file is truncated");
  // The pointer refers to the caller's buffer, not a copy, so it is usable only while that buffer
  // lives.
  const uint8_t *p = m_data + m_pos;
  m_pos += size_t(count);
  return p;
}

//===----------------------------------------------------------------------===//
// Decoding and loading
//===----------------------------------------------------------------------===//

CPicture DecodePicture(const uint8_t *data, size_t size, EPictureFormat format) {
  // Tested before the size, so that LoadPicture's call with a null pointer and size 0 reports the
  // unknown format, not an empty file.
  if (format == PF_UNKNOWN)
    throw CPictureException("The file is not of a known picture format");
  if (size == 0)
    ThrowPictureError(PictureFormatName(format), "the file is empty");
  switch (format) {
  case PF_BMP:
    return DecodeBmp(data, size);
  case PF_JPEG:
    return DecodeJpeg(data, size);
  case PF_GIF:
    return DecodeGif(data, size);
  case PF_PNG:
    return DecodePng(data, size);
  case PF_MNG:
    return DecodeMng(data, size);
  case PF_ICO:
    return DecodeIco(data, size);
  case PF_TIFF:
    return DecodeTiff(data, size);
  case PF_TGA:
    return DecodeTga(data, size);
  case PF_PCX:
    return DecodePcx(data, size);
  case PF_WBMP:
    return DecodeWbmp(data, size);
  // Both JPEG 2000 kinds go to one decoder, which is not told which of them was asked for.
  case PF_JP2:
  case PF_JPC:
    return DecodeJpeg2000(data, size);
  case PF_PGX:
    return DecodePgx(data, size);
  case PF_RAS:
    return DecodeSunRaster(data, size);
  case PF_PNM:
    return DecodePnm(data, size);
  case PF_WMF:
    return DecodeMetafile(data, size);
  case PF_UNKNOWN:
    break;
  }
  // The throw also covers values outside the enumeration, so no path leaves without a picture or
  // an exception.
  throw CPictureException("The file is not of a known picture format");
}

CPicture LoadPicture(const std::string &path, EPictureFormat format) {
  // Refuse what cannot be decoded before touching the file.
  if (format == PF_UNKNOWN)
    return DecodePicture(nullptr, 0, format);

  CFile file;
  CFileException error(CFileException::none, path);
  if (!file.Open(path, CFile::modeRead | CFile::typeBinary, &error))
    throw error;
  const uint64_t length = file.GetLength();
  // The limit is tested before the buffer is allocated, and it also guarantees that the length
  // fits size_t below.
  if (length > kMaxPictureFileSize)
    throw CPictureException("The picture file is too large (" + std::to_string(length) + " bytes)");
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  size_t got = 0;
  // One Read may deliver less than was asked for, so reading goes on from got until the buffer is
  // full or Read returns 0.
  while (got < bytes.size()) {
    const size_t n = file.Read(bytes.data() + got, bytes.size() - got);
    if (n == 0)
      break;
    got += n;
  }
  bytes.resize(got); // the file may have shrunk meanwhile
  file.Close();
  // An empty file arrives here with size 0 and is refused before its data pointer is used.
  return DecodePicture(bytes.data(), bytes.size(), format);
}
