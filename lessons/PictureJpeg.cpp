//===- PictureJpeg.cpp - JPEG pictures through libjpeg -------------------===//
//
// Grey, YCbCr and RGB pictures are decoded to RGB by libjpeg; CMYK and YCCK
// pictures are decoded to CMYK and turned into RGB here (inverted samples
// when the Adobe marker says so, as Adobe programs write them). libjpeg's
// fatal errors jump back to the setjmp point through our error hook; its
// warnings are silenced, except that a file ending early is an error.
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureDecoders.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace {

/// The most pixels a JPEG file may have per byte (CheckPictureData). A
/// baseline picture takes at least two bits per 8 x 8 block, 256 pixels a
/// byte; only progressive or arithmetic-coded pictures of nearly one colour
/// pack tighter.
constexpr uint64_t kMaxJpegPixelsPerByte = 1024;

/// libjpeg's error manager with our jump point and message.
struct SJpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
  bool truncated;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto *err = reinterpret_cast<SJpegError *>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
  auto *err = reinterpret_cast<SJpegError *>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
    err->truncated = true;
}

void JpegOutputMessage(j_common_ptr) {}

/// Destroys the decompressor when the decoder leaves.
struct SJpegGuard {
  jpeg_decompress_struct *cinfo;
  ~SJpegGuard() { jpeg_destroy_decompress(cinfo); }
};

/// Converts one CMYK row (4 bytes a pixel) into RGB.
void CmykRowToRgb(const uint8_t *cmyk, uint8_t *rgb, uint32_t width, bool inverted) {
  for (uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    // With inverted samples 255 means no ink.
    rgb[0] = uint8_t((c * k + 127) / 255);
    rgb[1] = uint8_t((m * k + 127) / 255);
    rgb[2] = uint8_t((y * k + 127) / 255);
  }
}

/// Creates the decompressor. Returns false when libjpeg refused.
bool CreateJpeg(jpeg_decompress_struct &cinfo, SJpegError &err) {
  if (setjmp(err.jump))
    return false;
  jpeg_create_decompress(&cinfo);
  return true;
}

/// Decodes the \p size bytes at \p data into \p picture; \p cmykRow is
/// scratch space for CMYK rows. Returns false when libjpeg reported a fatal
/// error or the data ended early (the message is in \p err). Holds no object
/// with a destructor across the setjmp point.
bool ReadJpeg(jpeg_decompress_struct &cinfo, SJpegError &err, const uint8_t *data, size_t size,
              CPicture &picture, std::vector<uint8_t> &cmykRow) {
  if (setjmp(err.jump))
    return false;

  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    std::snprintf(err.message, sizeof err.message, "the file holds no image");
    return false;
  }
  CheckPictureData(cinfo.image_width, cinfo.image_height, size, kMaxJpegPixelsPerByte, "JPEG");
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const int components = cmyk ? 4 : 3;
  if (cinfo.output_components != components || cinfo.output_width != cinfo.image_width ||
      cinfo.output_height != cinfo.image_height) {
    std::snprintf(err.message, sizeof err.message, "unsupported colour layout");
    return false;
  }

  // A progressive picture has been read whole by now: one that ended early
  // is refused before its pixels are made.
  if (err.truncated) {
    std::snprintf(err.message, sizeof err.message, "the file is truncated");
    return false;
  }

  picture.Create(cinfo.output_width, cinfo.output_height);
  if (cmyk)
    cmykRow.resize(size_t(cinfo.output_width) * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION y = cinfo.output_scanline;
    JSAMPROW row = cmyk ? cmykRow.data() : picture.GetRow(y);
    // The rows after the data ran out would all be filler: stop at once.
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1 || err.truncated) {
      std::snprintf(err.message, sizeof err.message, "the file is truncated");
      return false;
    }
    if (cmyk)
      CmykRowToRgb(cmykRow.data(), picture.GetRow(y), cinfo.output_width, cinfo.saw_Adobe_marker);
  }
  if (err.truncated) {
    std::snprintf(err.message, sizeof err.message, "the file is truncated");
    return false;
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

} // namespace

CPicture DecodeJpeg(const uint8_t *data, size_t size) {
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8)
    ThrowPictureError("JPEG", "the file has no JPEG signature");

  jpeg_decompress_struct cinfo;
  SJpegError err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  err.pub.emit_message = JpegEmitMessage;
  err.pub.output_message = JpegOutputMessage;
  if (!CreateJpeg(cinfo, err))
    ThrowPictureError("JPEG", err.message);
  SJpegGuard guard{&cinfo};

  CPicture picture;
  std::vector<uint8_t> cmykRow;
  if (!ReadJpeg(cinfo, err, data, size, picture, cmykRow))
    ThrowPictureError("JPEG", err.message);
  return picture;
}
