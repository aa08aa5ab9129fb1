//===- PicturePng.cpp - PNG pictures through libpng ----------------------===//
//
// Every PNG variant is read as 8-bit RGB: palettes and grey levels are
// expanded, 16-bit samples scaled, alpha dropped (the colour components are
// what the picture's grey levels come from), interlaced pictures combined.
// libpng reports errors through our error hook, which jumps back to the
// setjmp point; the frame holding that point keeps only trivial locals.
//
//===----------------------------------------------------------------------===//

#include "lessons/PictureDecoders.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

/// The most pixels a PNG file may have per byte (CheckPictureData): deflate
/// packs at most 1032 bytes into one, each byte holding up to 8 pixels.
constexpr uint64_t kMaxPngPixelsPerByte = 1032 * 8;

/// What libpng's callbacks work on.
struct SPngContext {
  const uint8_t *data;
  size_t size;
  size_t pos;
  char message[256];
};

void PngRead(png_structp png, png_bytep out, png_size_t count) {
  auto *ctx = static_cast<SPngContext *>(png_get_io_ptr(png));
  if (count > ctx->size - ctx->pos)
    png_error(png, "the file is truncated");
  std::memcpy(out, ctx->data + ctx->pos, count);
  ctx->pos += count;
}

void PngError(png_structp png, png_const_charp message) {
  auto *ctx = static_cast<SPngContext *>(png_get_error_ptr(png));
  std::snprintf(ctx->message, sizeof ctx->message, "%s", message ? message : "damaged data");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

/// Frees libpng's structures when the decoder leaves.
struct SPngGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~SPngGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

/// Reads the picture into \p picture. Returns false when libpng reported an
/// error (the message is in the context). Holds no object with a destructor
/// across the setjmp point.
bool ReadPng(png_structp png, png_infop info, CPicture &picture) {
  if (setjmp(png_jmpbuf(png)))
    return false;

  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  CheckPictureData(width, height, static_cast<SPngContext *>(png_get_io_ptr(png))->size,
                   kMaxPngPixelsPerByte, "PNG");

  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  if (bitDepth == 16)
    png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE)
    png_set_palette_to_rgb(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
    if (bitDepth < 8)
      png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  png_set_strip_alpha(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(width) * 3)
    png_error(png, "unsupported pixel layout");

  picture.Create(width, height);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y)
      png_read_row(png, picture.GetRow(y), nullptr);
  return true;
}

} // namespace

CPicture DecodePng(const uint8_t *data, size_t size) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
    ThrowPictureError("PNG", "the file has no PNG signature");

  SPngContext ctx{data, size, 0, {}};
  SPngGuard guard;
  guard.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
  if (!guard.png)
    throw std::bad_alloc();
  guard.info = png_create_info_struct(guard.png);
  if (!guard.info)
    throw std::bad_alloc();
  png_set_read_fn(guard.png, &ctx, PngRead);

  CPicture picture;
  if (!ReadPng(guard.png, guard.info, picture))
    ThrowPictureError("PNG", ctx.message);
  return picture;
}
