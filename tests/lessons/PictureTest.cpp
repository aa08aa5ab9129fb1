//===- PictureTest.cpp - Decoding picture files --------------------------===//
//
// Every fixture is made here: the simple formats byte by byte, PNG, MNG and
// JNG from zlib-compressed chunks, JPEG, TIFF and JPEG 2000 with their
// libraries' writers. The decoded pixels are compared with the colours the
// fixture was made from. Damaged copies of every fixture (cut short at every
// length, each byte flipped) must give a CPictureException or a picture,
// never a crash; run the suite under AddressSanitizer to see the reads.
//
//===----------------------------------------------------------------------===//

#include "lessons/Picture.h"

#include "platform/Exceptions.h"
#include "tests/lessons/LessonTestData.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <openjpeg-2.5/openjpeg.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

//===----------------------------------------------------------------------===//
// Reference pictures
//===----------------------------------------------------------------------===//

struct SRgb {
  uint8_t r, g, b;
};

/// The colour of pixel (x, y) (from the top) of the true-colour fixtures.
SRgb Ref(uint32_t x, uint32_t y) {
  return {uint8_t(40 * x + 10), uint8_t(60 * y + 20), uint8_t(200 - 30 * x - 20 * y)};
}

/// The palette of the indexed fixtures.
SRgb Pal(unsigned i) { return {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t((i * 37) % 256)}; }

/// The palette index of pixel (x, y) of an indexed fixture of width \p w.
unsigned Index(uint32_t x, uint32_t y, uint32_t w, unsigned colours) {
  return (x + w * y) % colours;
}

/// A grey level per pixel.
uint8_t GreyRef(uint32_t x, uint32_t y) { return uint8_t(17 * x + 70 * y + 5); }

constexpr uint32_t kW = 5; // odd, so that rows need padding
constexpr uint32_t kH = 3;

void ExpectPicture(const CPicture &picture, uint32_t w, uint32_t h,
                   const std::function<SRgb(uint32_t, uint32_t)> &expected, int tolerance = 0) {
  ASSERT_TRUE(picture.IsValid());
  ASSERT_EQ(picture.GetWidth(), w);
  ASSERT_EQ(picture.GetHeight(), h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t *p = picture.GetPixel(x, y);
      const SRgb e = expected(x, y);
      EXPECT_NEAR(p[0], e.r, tolerance) << "red at " << x << "," << y;
      EXPECT_NEAR(p[1], e.g, tolerance) << "green at " << x << "," << y;
      EXPECT_NEAR(p[2], e.b, tolerance) << "blue at " << x << "," << y;
    }
}

/// The number of pixels of \p picture unlike \p expected, or all when it is
/// not \p w x \p h pixels: ExpectPicture for pictures too large to report
/// pixel by pixel.
size_t CountPixelsUnlike(const CPicture &picture, uint32_t w, uint32_t h,
                         const std::function<SRgb(uint32_t, uint32_t)> &expected) {
  if (picture.GetWidth() != w || picture.GetHeight() != h)
    return size_t(w) * h;
  size_t unlike = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t *p = picture.GetPixel(x, y);
      const SRgb e = expected(x, y);
      unlike += p[0] != e.r || p[1] != e.g || p[2] != e.b;
    }
  return unlike;
}

SRgb Grey(uint8_t v) { return {v, v, v}; }

//===----------------------------------------------------------------------===//
// Byte helpers
//===----------------------------------------------------------------------===//

struct CBytes {
  Bytes b;
  CBytes &U8(unsigned v) {
    b.push_back(uint8_t(v));
    return *this;
  }
  CBytes &U16LE(unsigned v) { return U8(v & 0xFF).U8(v >> 8 & 0xFF); }
  CBytes &U32LE(uint32_t v) { return U16LE(v & 0xFFFF).U16LE(v >> 16); }
  CBytes &U16BE(unsigned v) { return U8(v >> 8 & 0xFF).U8(v & 0xFF); }
  CBytes &U32BE(uint32_t v) { return U16BE(v >> 16).U16BE(v & 0xFFFF); }
  CBytes &Str(const std::string &s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  CBytes &Add(const Bytes &more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  CBytes &Pad(size_t multiple, size_t from = 0) {
    while ((b.size() - from) % multiple != 0)
      U8(0);
    return *this;
  }
};

Bytes Deflate(const Bytes &raw) {
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  EXPECT_EQ(compress(out.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
  out.resize(size);
  return out;
}

/// A PNG-style chunk: length, type, data, CRC.
Bytes Chunk(const std::string &type, const Bytes &data) {
  CBytes c;
  c.U32BE(uint32_t(data.size())).Str(type).Add(data);
  uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type.data()), 4);
  if (!data.empty()) // crc32 with a null buffer gives the initial value
    crc = crc32(crc, data.data(), uInt(data.size()));
  c.U32BE(uint32_t(crc));
  return c.b;
}

const Bytes kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

Bytes Ihdr(uint32_t w, uint32_t h, unsigned depth, unsigned colorType, unsigned interlace = 0) {
  CBytes c;
  c.U32BE(w).U32BE(h).U8(depth).U8(colorType).U8(0).U8(0).U8(interlace);
  return Chunk("IHDR", c.b);
}

/// IHDR, PLTE (when given), IDAT of rows each led by filter byte 0, IEND.
Bytes PngChunks(uint32_t w, uint32_t h, unsigned depth, unsigned colorType,
                const std::function<Bytes(uint32_t)> &row, const Bytes &plte = {}) {
  CBytes raw;
  for (uint32_t y = 0; y < h; ++y)
    raw.U8(0).Add(row(y));
  CBytes c;
  c.Add(Ihdr(w, h, depth, colorType));
  if (!plte.empty())
    c.Add(Chunk("PLTE", plte));
  c.Add(Chunk("IDAT", Deflate(raw.b))).Add(Chunk("IEND", {}));
  return c.b;
}

Bytes MakePng(uint32_t w, uint32_t h, unsigned depth, unsigned colorType,
              const std::function<Bytes(uint32_t)> &row, const Bytes &plte = {}) {
  CBytes c;
  c.Add(kPngSignature).Add(PngChunks(w, h, depth, colorType, row, plte));
  return c.b;
}

Bytes RgbPng() {
  return MakePng(kW, kH, 8, 2, [](uint32_t y) {
    CBytes r;
    for (uint32_t x = 0; x < kW; ++x)
      r.U8(Ref(x, y).r).U8(Ref(x, y).g).U8(Ref(x, y).b);
    return r.b;
  });
}

Bytes PalettePlte(unsigned colours) {
  CBytes c;
  for (unsigned i = 0; i < colours; ++i)
    c.U8(Pal(i).r).U8(Pal(i).g).U8(Pal(i).b);
  return c.b;
}

/// Packs indices of \p bits bits, most significant first.
Bytes PackBits(const std::vector<unsigned> &values, unsigned bits) {
  Bytes out((values.size() * bits + 7) / 8, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const size_t bit = i * bits;
    out[bit / 8] |= uint8_t(values[i] << (8 - bits - bit % 8));
  }
  return out;
}

std::vector<unsigned> IndexRow(uint32_t y, uint32_t w, unsigned colours) {
  std::vector<unsigned> v;
  for (uint32_t x = 0; x < w; ++x)
    v.push_back(Index(x, y, w, colours));
  return v;
}

//===----------------------------------------------------------------------===//
// Decoding through the format dispatch
//===----------------------------------------------------------------------===//

CPicture Decode(const Bytes &bytes, EPictureFormat format) {
  return DecodePicture(bytes.data(), bytes.size(), format);
}

/// Expects \p bytes, whose header claims far more than its data can fill, to
/// be refused with a message holding \p detail: the decoder finds that before
/// it takes the memory (hundreds of megabytes for these headers) or decodes
/// a row.
void ExpectTooShortForItsSize(const Bytes &bytes, EPictureFormat format,
                              const std::string &detail = "too short") {
  try {
    Decode(bytes, format);
    ADD_FAILURE() << "the picture was decoded";
  } catch (const CPictureException &e) {
    EXPECT_NE(std::string(e.what()).find(detail), std::string::npos) << e.what();
  }
}

/// Writes \p value big-endian over the 2 or 4 bytes at \p offset of \p bytes.
void PatchBE(Bytes &bytes, size_t offset, uint32_t value, size_t count) {
  ASSERT_LE(offset + count, bytes.size());
  for (size_t i = 0; i < count; ++i)
    bytes[offset + i] = uint8_t(value >> (8 * (count - 1 - i)));
}

TEST(PictureFormat, ExtensionsFollowTheTable) {
  const std::map<std::string, EPictureFormat> table = {
      {"bmp", PF_BMP}, {"jpg", PF_JPEG}, {"jpeg", PF_JPEG}, {"gif", PF_GIF},   {"png", PF_PNG},
      {"mng", PF_MNG}, {"jng", PF_MNG},  {"ico", PF_ICO},   {"tiff", PF_TIFF}, {"tif", PF_TIFF},
      {"tga", PF_TGA}, {"pcx", PF_PCX},  {"wbmp", PF_WBMP}, {"wmf", PF_WMF},   {"emf", PF_WMF},
      {"jp2", PF_JP2}, {"j2k", PF_JP2},  {"jpc", PF_JPC},   {"j2c", PF_JPC},   {"pgx", PF_PGX},
      {"ras", PF_RAS}, {"pnm", PF_PNM},  {"pgm", PF_PNM},   {"ppm", PF_PNM},
  };
  for (const auto &[extension, format] : table) {
    EXPECT_EQ(PictureFormatFromExtension(extension), format) << extension;
    std::string upper = extension;
    for (char &c : upper)
      c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(PictureFormatFromExtension(upper), format) << upper;
  }
  for (const char *other : {"", "xyz", "pbm", "jpgx", ".jpg", "webp", "svg"})
    EXPECT_EQ(PictureFormatFromExtension(other), PF_UNKNOWN) << other;
  EXPECT_EQ(PictureFormatFromExtension("JPG"), PF_JPEG);
  EXPECT_EQ(PictureFormatFromExtension("Tif"), PF_TIFF);
}

TEST(PictureFormat, GrayLevelWeightsAndTruncates) {
  EXPECT_EQ(GrayLevel(0, 0, 0), 0);
  EXPECT_EQ(GrayLevel(255, 255, 255), 255);
  EXPECT_EQ(GrayLevel(128, 128, 128), 128);
  EXPECT_EQ(GrayLevel(255, 0, 0), 76);  // 306 * 255 / 1024 = 76.2
  EXPECT_EQ(GrayLevel(0, 255, 0), 149); // 601 * 255 / 1024 = 149.7
  EXPECT_EQ(GrayLevel(0, 0, 255), 29);  // 117 * 255 / 1024 = 29.1
  EXPECT_EQ(GrayLevel(10, 20, 30), (306 * 10 + 601 * 20 + 117 * 30) / 1024);
}

TEST(PictureFormat, UnknownFormatsAndEmptyFilesAreRefused) {
  const Bytes anything = {1, 2, 3, 4};
  EXPECT_THROW(Decode(anything, PF_UNKNOWN), CPictureException);
  for (int f = PF_BMP; f <= PF_PNM; ++f)
    EXPECT_THROW(Decode({}, EPictureFormat(f)), CPictureException) << f;
}

TEST(PictureFormat, PictureSizeIsBounded) {
  CPicture picture;
  EXPECT_THROW(picture.Create(0, 5), CPictureException);
  EXPECT_THROW(picture.Create(5, 0), CPictureException);
  EXPECT_THROW(picture.Create(1u << 15, (1u << 13) + 1), CPictureException);
  EXPECT_FALSE(picture.IsValid());
  picture.Create(3, 2);
  EXPECT_TRUE(picture.IsValid());
  EXPECT_EQ(picture.GetGrayLevel(2, 1), 0);
}

//===----------------------------------------------------------------------===//
// PNG
//===----------------------------------------------------------------------===//

TEST(PicturePng, TrueColour) { ExpectPicture(Decode(RgbPng(), PF_PNG), kW, kH, Ref); }

TEST(PicturePng, PaletteOfFourBits) {
  const Bytes png = MakePng(
      kW, kH, 4, 3, [](uint32_t y) { return PackBits(IndexRow(y, kW, 16), 4); }, PalettePlte(16));
  ExpectPicture(Decode(png, PF_PNG), kW, kH,
                [](uint32_t x, uint32_t y) { return Pal(Index(x, y, kW, 16)); });
}

TEST(PicturePng, SixteenBitGreyIsScaled) {
  const Bytes png = MakePng(kW, kH, 16, 0, [](uint32_t y) {
    CBytes r;
    for (uint32_t x = 0; x < kW; ++x)
      r.U16BE(GreyRef(x, y) * 257u);
    return r.b;
  });
  ExpectPicture(Decode(png, PF_PNG), kW, kH,
                [](uint32_t x, uint32_t y) { return Grey(GreyRef(x, y)); });
}

TEST(PicturePng, AlphaIsDroppedNotComposed) {
  const Bytes png = MakePng(kW, kH, 8, 6, [](uint32_t y) {
    CBytes r;
    for (uint32_t x = 0; x < kW; ++x)
      r.U8(Ref(x, y).r).U8(Ref(x, y).g).U8(Ref(x, y).b).U8(x * 60);
    return r.b;
  });
  ExpectPicture(Decode(png, PF_PNG), kW, kH, Ref);
  const Bytes greyAlpha = MakePng(kW, kH, 8, 4, [](uint32_t y) {
    CBytes r;
    for (uint32_t x = 0; x < kW; ++x)
      r.U8(GreyRef(x, y)).U8(0);
    return r.b;
  });
  ExpectPicture(Decode(greyAlpha, PF_PNG), kW, kH,
                [](uint32_t x, uint32_t y) { return Grey(GreyRef(x, y)); });
}

TEST(PicturePng, InterlacedPassesAreCombined) {
  // Written with libpng's own writer (Adam7).
  constexpr uint32_t w = 11, h = 9;
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto *o = static_cast<Bytes *>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<Bytes> rows(h);
  std::vector<png_bytep> pointers(h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x)
      rows[y].insert(rows[y].end(), {uint8_t(20 * x), uint8_t(25 * y), uint8_t(x * y)});
    pointers[y] = rows[y].data();
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  ExpectPicture(Decode(out, PF_PNG), w, h, [](uint32_t x, uint32_t y) {
    return SRgb{uint8_t(20 * x), uint8_t(25 * y), uint8_t(x * y)};
  });
}

TEST(PicturePng, DamageIsReported) {
  Bytes png = RgbPng();
  Bytes badCrc = png;
  badCrc[8 + 8 + 13] ^= 1; // IHDR's CRC
  EXPECT_THROW(Decode(badCrc, PF_PNG), CPictureException);
  EXPECT_THROW(Decode(Bytes(png.begin(), png.begin() + 40), PF_PNG), CPictureException);
  Bytes notPng = png;
  notPng[1] = 'Q';
  EXPECT_THROW(Decode(notPng, PF_PNG), CPictureException);
}

TEST(PicturePng, SizeBeyondWhatTheDataHoldsIsRefusedUpFront) {
  // 16384 x 16384 RGB pixels from one deflated row of about 60 bytes.
  CBytes c;
  c.Add(kPngSignature).Add(Ihdr(16384, 16384, 8, 2));
  c.Add(Chunk("IDAT", Deflate(Bytes(1 + 16384 * 3, 0)))).Add(Chunk("IEND", {}));
  ExpectTooShortForItsSize(c.b, PF_PNG);
}

//===----------------------------------------------------------------------===//
// JPEG
//===----------------------------------------------------------------------===//

/// Block colours of the JPEG fixtures: flat 8 x 8 blocks survive compression.
SRgb BlockColour(uint32_t bx, uint32_t by) {
  return {uint8_t(60 + 120 * bx), uint8_t(30 + 100 * by), uint8_t(200 - 80 * bx)};
}

Bytes EncodeJpeg(uint32_t w, uint32_t h, int components, J_COLOR_SPACE space,
                 const std::function<Bytes(uint32_t)> &row) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  for (int c = 0; c < cinfo.num_components; ++c)
    cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  for (uint32_t y = 0; y < h; ++y) {
    Bytes r = row(y);
    JSAMPROW p = r.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

Bytes ColourJpeg() {
  return EncodeJpeg(16, 16, 3, JCS_RGB, [](uint32_t y) {
    Bytes r;
    for (uint32_t x = 0; x < 16; ++x) {
      const SRgb c = BlockColour(x / 8, y / 8);
      r.insert(r.end(), {c.r, c.g, c.b});
    }
    return r;
  });
}

TEST(PictureJpeg, ColourBlocks) {
  ExpectPicture(
      Decode(ColourJpeg(), PF_JPEG), 16, 16,
      [](uint32_t x, uint32_t y) { return BlockColour(x / 8, y / 8); }, 4);
}

TEST(PictureJpeg, GreyScale) {
  const Bytes jpeg = EncodeJpeg(16, 8, 1, JCS_GRAYSCALE, [](uint32_t) {
    Bytes r(16);
    for (uint32_t x = 0; x < 16; ++x)
      r[x] = x < 8 ? 40 : 220;
    return r;
  });
  ExpectPicture(
      Decode(jpeg, PF_JPEG), 16, 8, [](uint32_t x, uint32_t) { return Grey(x < 8 ? 40 : 220); }, 2);
}

TEST(PictureJpeg, AdobeCmykIsTurnedIntoRgb) {
  // libjpeg writes CMYK with the Adobe marker; the samples are taken as
  // Adobe's inverted ones (255 = no ink).
  const Bytes jpeg = EncodeJpeg(8, 8, 4, JCS_CMYK, [](uint32_t) {
    Bytes r;
    for (uint32_t x = 0; x < 8; ++x)
      r.insert(r.end(), {255, 0, 128, 255}); // no cyan, full magenta, half yellow, no black
    return r;
  });
  ExpectPicture(
      Decode(jpeg, PF_JPEG), 8, 8,
      [](uint32_t, uint32_t) {
        return SRgb{255, 0, 128};
      },
      3);
}

TEST(PictureJpeg, SizeBeyondWhatTheDataHoldsIsRefusedUpFront) {
  // The 16 x 16 picture's frame header made to claim 65500 x 4096 pixels.
  Bytes jpeg = ColourJpeg();
  const Bytes sof = {0xFF, 0xC0};
  const auto at = std::search(jpeg.begin(), jpeg.end(), sof.begin(), sof.end());
  ASSERT_NE(at, jpeg.end());
  const size_t offset = size_t(at - jpeg.begin());
  PatchBE(jpeg, offset + 5, 4096, 2);  // height
  PatchBE(jpeg, offset + 7, 65500, 2); // width
  ExpectTooShortForItsSize(jpeg, PF_JPEG);
}

TEST(PictureJpeg, TruncatedDataIsAnError) {
  const Bytes jpeg = ColourJpeg();
  EXPECT_THROW(Decode(Bytes(jpeg.begin(), jpeg.end() - 40), PF_JPEG), CPictureException);
  EXPECT_THROW(Decode(Bytes(jpeg.begin(), jpeg.begin() + 100), PF_JPEG), CPictureException);
}

//===----------------------------------------------------------------------===//
// TIFF
//===----------------------------------------------------------------------===//

/// Writes a TIFF through libtiff into a temporary file and returns its bytes.
Bytes WriteTiff(const std::function<void(TIFF *)> &write) {
  CTempFolder folder;
  const std::string path = folder.Path("p.tif");
  TIFF *tif = TIFFOpen(path.c_str(), "w");
  EXPECT_NE(tif, nullptr);
  if (!tif)
    return {};
  write(tif);
  TIFFClose(tif);
  return ReadFileBytes(path);
}

void SetTiffTags(TIFF *tif, uint32_t w, uint32_t h, unsigned samples, unsigned bits,
                 unsigned photometric) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

Bytes RgbTiff() {
  return WriteTiff([](TIFF *tif) {
    SetTiffTags(tif, kW, kH, 3, 8, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
    for (uint32_t y = 0; y < kH; ++y) {
      Bytes r;
      for (uint32_t x = 0; x < kW; ++x)
        r.insert(r.end(), {Ref(x, y).r, Ref(x, y).g, Ref(x, y).b});
      TIFFWriteScanline(tif, r.data(), y, 0);
    }
  });
}

TEST(PictureTiff, RgbStrips) { ExpectPicture(Decode(RgbTiff(), PF_TIFF), kW, kH, Ref); }

TEST(PictureTiff, PaletteAndSixteenBitGrey) {
  const Bytes palette = WriteTiff([](TIFF *tif) {
    SetTiffTags(tif, kW, kH, 1, 8, PHOTOMETRIC_PALETTE);
    std::vector<uint16_t> r(256), g(256), b(256);
    for (unsigned i = 0; i < 16; ++i) {
      r[i] = uint16_t(Pal(i).r * 257);
      g[i] = uint16_t(Pal(i).g * 257);
      b[i] = uint16_t(Pal(i).b * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    for (uint32_t y = 0; y < kH; ++y) {
      Bytes row;
      for (uint32_t x = 0; x < kW; ++x)
        row.push_back(uint8_t(Index(x, y, kW, 16)));
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  });
  ExpectPicture(Decode(palette, PF_TIFF), kW, kH,
                [](uint32_t x, uint32_t y) { return Pal(Index(x, y, kW, 16)); });

  const Bytes grey16 = WriteTiff([](TIFF *tif) {
    SetTiffTags(tif, kW, kH, 1, 16, PHOTOMETRIC_MINISBLACK);
    for (uint32_t y = 0; y < kH; ++y) {
      std::vector<uint16_t> row;
      for (uint32_t x = 0; x < kW; ++x)
        row.push_back(uint16_t(GreyRef(x, y) * 257));
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  });
  ExpectPicture(Decode(grey16, PF_TIFF), kW, kH,
                [](uint32_t x, uint32_t y) { return Grey(GreyRef(x, y)); });
}

TEST(PictureTiff, TilesAndBottomUpOrientation) {
  constexpr uint32_t w = 20, h = 18;
  auto colour = [](uint32_t x, uint32_t y) {
    return SRgb{uint8_t(12 * x), uint8_t(14 * y), uint8_t(3 * x + 5 * y)};
  };
  const Bytes tiled = WriteTiff([&](TIFF *tif) {
    SetTiffTags(tif, w, h, 3, 8, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
    for (uint32_t ty = 0; ty < h; ty += 16)
      for (uint32_t tx = 0; tx < w; tx += 16) {
        Bytes tile(16 * 16 * 3, 0);
        for (uint32_t y = 0; y < 16; ++y)
          for (uint32_t x = 0; x < 16; ++x)
            if (tx + x < w && ty + y < h) {
              const SRgb c = colour(tx + x, ty + y);
              std::memcpy(&tile[(y * 16 + x) * 3], &c, 3);
            }
        TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
      }
  });
  ExpectPicture(Decode(tiled, PF_TIFF), w, h, colour);

  // Rows stored from the bottom up.
  const Bytes bottomUp = WriteTiff([](TIFF *tif) {
    SetTiffTags(tif, kW, kH, 1, 8, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT);
    for (uint32_t i = 0; i < kH; ++i) {
      Bytes row;
      for (uint32_t x = 0; x < kW; ++x)
        row.push_back(GreyRef(x, kH - 1 - i));
      TIFFWriteScanline(tif, row.data(), i, 0);
    }
  });
  ExpectPicture(Decode(bottomUp, PF_TIFF), kW, kH,
                [](uint32_t x, uint32_t y) { return Grey(GreyRef(x, y)); });
}

TEST(PictureTiff, TallPictureIsReadInBands) {
  // 2100 rows of 512 pixels need more than one band of the scratch raster.
  constexpr uint32_t w = 512, h = 2100;
  auto grey = [](uint32_t x, uint32_t y) { return uint8_t((x / 7 + y * 3) % 251); };
  const Bytes tall = WriteTiff([&](TIFF *tif) {
    SetTiffTags(tif, w, h, 1, 8, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 37);
    Bytes row(w);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x)
        row[x] = grey(x, y);
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  });
  const CPicture picture = Decode(tall, PF_TIFF);
  ASSERT_EQ(picture.GetWidth(), w);
  ASSERT_EQ(picture.GetHeight(), h);
  for (uint32_t y : {0u, 1u, 36u, 37u, 1000u, 2047u, 2048u, 2049u, 2099u})
    for (uint32_t x : {0u, 255u, 511u})
      EXPECT_EQ(picture.GetGrayLevel(x, y), grey(x, y)) << x << "," << y;
}

TEST(PictureTiff, SizeBeyondWhatTheDataHoldsIsRefusedUpFront) {
  // 16384 x 16384 RGB pixels in one strip of 48 bytes.
  const Bytes tiff = WriteTiff([](TIFF *tif) {
    SetTiffTags(tif, 16384, 16384, 3, 8, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16384u);
    Bytes strip(48, 0x80);
    TIFFWriteRawStrip(tif, 0, strip.data(), tmsize_t(strip.size()));
  });
  ExpectTooShortForItsSize(tiff, PF_TIFF);
}

//===----------------------------------------------------------------------===//
// JPEG 2000
//===----------------------------------------------------------------------===//

/// Encodes a lossless JPEG 2000 picture with OpenJPEG.
Bytes EncodeJ2k(OPJ_CODEC_FORMAT format, uint32_t w, uint32_t h, unsigned components,
                unsigned precision, bool isSigned,
                const std::function<int(unsigned, uint32_t, uint32_t)> &sample) {
  CTempFolder folder;
  const std::string path = folder.Path("p.j2k");
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 0;
  parameters.cp_disto_alloc = 1;
  parameters.numresolution = 1;
  parameters.tcp_mct = components == 3 ? 1 : 0;
  if (format == OPJ_CODEC_JP2)
    parameters.cod_format = 1;
  std::vector<opj_image_cmptparm_t> comps(components);
  for (auto &c : comps) {
    std::memset(&c, 0, sizeof c);
    c.dx = c.dy = 1;
    c.w = w;
    c.h = h;
    c.prec = precision;
    c.sgnd = isSigned;
  }
  opj_image_t *image = opj_image_create(components, comps.data(),
                                        components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  image->x0 = image->y0 = 0;
  image->x1 = w;
  image->y1 = h;
  for (unsigned c = 0; c < components; ++c)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        image->comps[c].data[y * w + x] = sample(c, x, y);
  opj_codec_t *codec = opj_create_compress(format);
  EXPECT_TRUE(opj_setup_encoder(codec, &parameters, image));
  opj_stream_t *stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
  EXPECT_TRUE(opj_start_compress(codec, image, stream));
  EXPECT_TRUE(opj_encode(codec, stream));
  EXPECT_TRUE(opj_end_compress(codec, stream));
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ReadFileBytes(path);
}

Bytes RgbJp2() {
  return EncodeJ2k(OPJ_CODEC_JP2, kW, kH, 3, 8, false, [](unsigned c, uint32_t x, uint32_t y) {
    const SRgb v = Ref(x, y);
    return int(c == 0 ? v.r : c == 1 ? v.g : v.b);
  });
}

/// The damage fixtures of JPEG 2000 are 17 x 17 pixels: a byte of a size
/// field flipped with 0xFF or 0x01 then either makes the picture too large
/// to be read at all or leaves it small enough to decode quickly.
Bytes DamageJp2() {
  return EncodeJ2k(OPJ_CODEC_JP2, 17, 17, 3, 8, false, [](unsigned c, uint32_t x, uint32_t y) {
    return int((x * 5 + y * 3 + c * 50) % 256);
  });
}

Bytes DamageCodestream() {
  return EncodeJ2k(OPJ_CODEC_J2K, 17, 17, 1, 8, false,
                   [](unsigned, uint32_t x, uint32_t y) { return int((x * 6 + y * 5) % 256); });
}

Bytes GreyCodestream() {
  return EncodeJ2k(OPJ_CODEC_J2K, kW, kH, 1, 8, false,
                   [](unsigned, uint32_t x, uint32_t y) { return int(GreyRef(x, y)); });
}

TEST(PictureJpeg2000, Jp2FileWithColourTransform) {
  ExpectPicture(Decode(RgbJp2(), PF_JP2), kW, kH, Ref);
}

TEST(PictureJpeg2000, CodestreamUnderEitherExtension) {
  const Bytes j2k = GreyCodestream();
  for (EPictureFormat format : {PF_JPC, PF_JP2})
    ExpectPicture(Decode(j2k, format), kW, kH,
                  [](uint32_t x, uint32_t y) { return Grey(GreyRef(x, y)); });
}

TEST(PictureJpeg2000, SignedTwelveBitSamplesAreScaled) {
  // -2048..2047 map onto 0..255.
  const Bytes j2k =
      EncodeJ2k(OPJ_CODEC_J2K, 4, 2, 1, 12, true, [](unsigned, uint32_t x, uint32_t y) {
        static const int v[2][4] = {{-2048, -1, 0, 2047}, {-1024, 1023, 100, -100}};
        return v[y][x];
      });
  const int expected[2][4] = {{0, 127, 128, 255}, {64, 191, 134, 122}};
  const CPicture picture = Decode(j2k, PF_JPC);
  ASSERT_EQ(picture.GetWidth(), 4u);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_NEAR(picture.GetGrayLevel(x, y), expected[y][x], 1) << x << "," << y;
}

TEST(PictureJpeg2000, SizeBeyondWhatTheDataHoldsIsRefusedUpFront) {
  // The grey code stream's size marker made to claim one tile of
  // 16000 x 16000 samples.
  Bytes j2k = GreyCodestream();
  for (size_t field : {8, 12, 24, 28}) // width, height, tile width, tile height
    PatchBE(j2k, field, 16000, 4);
  ExpectTooShortForItsSize(j2k, PF_JPC);
}

TEST(PictureJpeg2000, MoreTilesThanTheFileCanHoldAreRefusedUpFront) {
  // The grey code stream's size marker made to claim 3857 x 14 tiles of
  // 17 x 17 samples; OpenJPEG would set up every tile (several kilobytes
  // each, 300 MB in all) while reading the header.
  Bytes j2k = GreyCodestream();
  PatchBE(j2k, 8, 65553, 4); // width
  PatchBE(j2k, 12, 238, 4);  // height
  PatchBE(j2k, 24, 17, 4);   // tile width
  PatchBE(j2k, 28, 17, 4);   // tile height
  ExpectTooShortForItsSize(j2k, PF_JPC, "3857 x 14 tiles");
}

TEST(PictureJpeg2000, MoreLayersThanTheFileCanHoldAreRefusedUpFront) {
  // The grey code stream's coding style made to ask for 65000 quality
  // layers; OpenJPEG would walk every one of their packets.
  Bytes j2k = GreyCodestream();
  const Bytes cod = {0xFF, 0x52};
  const auto at = std::search(j2k.begin(), j2k.end(), cod.begin(), cod.end());
  ASSERT_NE(at, j2k.end());
  PatchBE(j2k, size_t(at - j2k.begin()) + 6, 65000, 2); // layers
  ExpectTooShortForItsSize(j2k, PF_JPC, "65000 layers");
}

/// A code stream with the size marker (SIZ) given by \p siz (x1, y1, x0, y0,
/// tile width, tile height, tile x0, tile y0) and \p components 8-bit
/// components, a coding style of one layer and five resolution levels, a
/// quantisation segment and zeros up to \p size bytes (131 as found by
/// fuzzing).
Bytes HostileCodestream(const std::array<uint32_t, 8> &siz, unsigned components = 1,
                        size_t size = 131) {
  CBytes c;
  c.U16BE(0xFF4F).U16BE(0xFF51).U16BE(38 + 3 * components).U16BE(0);
  for (uint32_t value : siz)
    c.U32BE(value);
  c.U16BE(components);
  for (unsigned i = 0; i < components; ++i)
    c.U8(7).U8(1).U8(1);
  c.Add({0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 5, 4, 4, 0, 0}); // COD
  c.Add({0xFF, 0x5C, 0, 4, 0x40, 0x40});                    // QCD
  c.b.resize(std::max(c.b.size(), size));
  return c.b;
}

/// \p codestream in a JP2 file: signature, file type and \p before boxes,
/// then the code stream box.
Bytes InJp2(const Bytes &codestream, const Bytes &before = {}) {
  CBytes c;
  c.Add({0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A});
  c.U32BE(20).Str("ftyp").Str("jp2 ").U32BE(0).Str("jp2 ");
  c.Add(before);
  c.U32BE(uint32_t(8 + codestream.size())).Str("jp2c").Add(codestream);
  return c.b;
}

TEST(PictureJpeg2000, HostileSizeMarkersAreRefusedBeforeOpenJpegReadsThem) {
  // Each of these made OpenJPEG take hundreds of megabytes while reading the
  // header, or would have: the first, found by fuzzing, is one tile column
  // of 1 x 4,177,526,528 pixels in tiles of 255 x 4294965250 that
  // OpenJPEG's signed arithmetic turns into 57401 tiles (327 MB).
  struct SCase {
    const char *what;
    Bytes file;
    const char *detail;
  };
  const Bytes hostile = HostileCodestream({1, 0xF9000000, 0, 0, 255, 0xFFFFF802, 0, 0});
  const Bytes harmless = HostileCodestream({1, 1, 0, 0, 1, 1, 0, 0});
  CBytes decoy; // an XML box holding a harmless size marker
  decoy.U32BE(8 + 60).Str("xml ").Add(Bytes(harmless.begin(), harmless.begin() + 60));
  const Bytes wrapped = InJp2(hostile);
  const Bytes boxesOnly(wrapped.begin(), wrapped.begin() + 32); // signature, file type
  const SCase cases[] = {
      {"fuzzed stream", hostile, "out of range"},
      {"fuzzed stream in a JP2 file", wrapped, "out of range"},
      {"behind a harmless size marker in another box", InJp2(hostile, decoy.b), "out of range"},
      {"255 x 257 tiles of one pixel", HostileCodestream({255, 257, 0, 0, 1, 1, 0, 0}),
       "255 x 257 tiles"},
      {"more tile-components than the decoder is let set up",
       HostileCodestream({100, 20, 0, 0, 20, 20, 0, 0}, 16384, 60000), "too many tiles"},
      {"tiles that do not cover the picture",
       HostileCodestream({100, 100, 10, 10, 5, 5, 0, 0}), "do not cover"},
      {"size larger than the picture limits",
       HostileCodestream({0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0}),
       "too large"},
      {"more samples than the file holds", HostileCodestream({4096, 4096, 0, 0, 4096, 4096, 0, 0}),
       "too short"},
      {"no component", HostileCodestream({1, 1, 0, 0, 1, 1, 0, 0}, 0), "damaged"},
      {"no code stream box", boxesOnly, "no code stream"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTooShortForItsSize(c.file, PF_JP2, c.detail);
  }
}

TEST(PictureJpeg2000, WithoutSignatureIsRefused) {
  EXPECT_THROW(Decode(RgbPng(), PF_JP2), CPictureException);
}

//===----------------------------------------------------------------------===//
// MNG and JNG
//===----------------------------------------------------------------------===//

Bytes MakeMng() {
  CBytes mhdr;
  mhdr.U32BE(kW).U32BE(kH).U32BE(1).U32BE(0).U32BE(0).U32BE(0).U32BE(0);
  CBytes c;
  c.Add({0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}).Add(Chunk("MHDR", mhdr.b));
  const Bytes png = RgbPng();
  c.Add(Bytes(png.begin() + 8, png.end())); // IHDR, IDAT, IEND
  c.Add(Chunk("MEND", {}));
  return c.b;
}

Bytes MakeJng() {
  const Bytes jpeg = ColourJpeg();
  CBytes jhdr;
  jhdr.U32BE(16).U32BE(16).U8(10).U8(8).U8(8).U8(0).U8(0).U8(0).U8(0).U8(0);
  CBytes c;
  c.Add({0x8B, 'J', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}).Add(Chunk("JHDR", jhdr.b));
  c.Add(Chunk("JDAT", jpeg)).Add(Chunk("IEND", {}));
  return c.b;
}

TEST(PictureMng, FirstImageOfAnMng) { ExpectPicture(Decode(MakeMng(), PF_MNG), kW, kH, Ref); }

TEST(PictureMng, Jng) {
  ExpectPicture(
      Decode(MakeJng(), PF_MNG), 16, 16,
      [](uint32_t x, uint32_t y) { return BlockColour(x / 8, y / 8); }, 4);
}

TEST(PictureMng, AnimationGivesItsFirstFrame) {
  // Two frames a second apart: the decoder stops at the first timer.
  auto flat = [](SRgb colour) {
    return PngChunks(2, 2, 8, 2, [colour](uint32_t) {
      return Bytes{colour.r, colour.g, colour.b, colour.r, colour.g, colour.b};
    });
  };
  CBytes mhdr;
  mhdr.U32BE(2).U32BE(2).U32BE(1).U32BE(0).U32BE(0).U32BE(0).U32BE(0);
  CBytes c;
  c.Add({0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}).Add(Chunk("MHDR", mhdr.b));
  c.Add(Chunk("FRAM", {1})).Add(flat({200, 10, 10}));
  c.Add(Chunk("FRAM", {1})).Add(flat({10, 200, 10}));
  c.Add(Chunk("MEND", {}));
  ExpectPicture(Decode(c.b, PF_MNG), 2, 2, [](uint32_t, uint32_t) { return SRgb{200, 10, 10}; });
}

TEST(PictureMng, OversizedFrameIsRefused) {
  CBytes mhdr;
  mhdr.U32BE(100000).U32BE(100000).U32BE(1).U32BE(0).U32BE(0).U32BE(0).U32BE(0);
  CBytes c;
  c.Add({0x8A, 'M', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}).Add(Chunk("MHDR", mhdr.b));
  c.Add(Chunk("MEND", {}));
  EXPECT_THROW(Decode(c.b, PF_MNG), CPictureException);
}

//===----------------------------------------------------------------------===//
// BMP and ICO
//===----------------------------------------------------------------------===//

/// The rows of a bitmap, each padded to 32 bits, bottom-up unless \p topDown.
Bytes DibRows(uint32_t w, uint32_t h, unsigned bits, bool topDown,
              const std::function<Bytes(uint32_t x, uint32_t y)> &pixel,
              const std::function<unsigned(uint32_t, uint32_t)> &index = nullptr) {
  CBytes out;
  for (uint32_t i = 0; i < h; ++i) {
    const uint32_t y = topDown ? i : h - 1 - i;
    const size_t start = out.b.size();
    if (bits <= 8) {
      std::vector<unsigned> v;
      for (uint32_t x = 0; x < w; ++x)
        v.push_back(index(x, y));
      out.Add(PackBits(v, bits));
    } else {
      for (uint32_t x = 0; x < w; ++x)
        out.Add(pixel(x, y));
    }
    out.Pad(4, start);
  }
  return out.b;
}

/// A BMP: file header, info header of \p headerSize bytes, \p extra (masks
/// or palette), then \p pixels.
Bytes MakeBmp(int32_t w, int32_t h, unsigned bits, uint32_t compression, const Bytes &extra,
              const Bytes &pixels, uint32_t headerSize = 40, uint32_t colorsUsed = 0) {
  CBytes info;
  if (headerSize == 12) {
    info.U32LE(12).U16LE(uint32_t(w)).U16LE(uint32_t(h)).U16LE(1).U16LE(bits);
  } else {
    info.U32LE(headerSize).U32LE(uint32_t(w)).U32LE(uint32_t(h)).U16LE(1).U16LE(bits);
    info.U32LE(compression).U32LE(uint32_t(pixels.size())).U32LE(2835).U32LE(2835);
    info.U32LE(colorsUsed).U32LE(0);
    while (info.b.size() < headerSize)
      info.U8(0);
  }
  const uint32_t offset = 14 + uint32_t(info.b.size() + extra.size());
  CBytes file;
  file.Str("BM").U32LE(offset + uint32_t(pixels.size())).U32LE(0).U32LE(offset);
  file.Add(info.b).Add(extra).Add(pixels);
  return file.b;
}

Bytes BmpPalette(unsigned colours, bool core = false) {
  CBytes c;
  for (unsigned i = 0; i < colours; ++i) {
    c.U8(Pal(i).b).U8(Pal(i).g).U8(Pal(i).r);
    if (!core)
      c.U8(0);
  }
  return c.b;
}

Bytes Bgr(uint32_t x, uint32_t y) { return {Ref(x, y).b, Ref(x, y).g, Ref(x, y).r}; }

Bytes Bmp24(bool topDown = false) {
  return MakeBmp(kW, topDown ? -int32_t(kH) : int32_t(kH), 24, 0, {},
                 DibRows(kW, kH, 24, topDown, Bgr));
}

uint8_t Scale5(uint8_t v) { return uint8_t(((v >> 3) * 255 + 15) / 31); }
uint8_t Scale6(uint8_t v) { return uint8_t(((v >> 2) * 255 + 31) / 63); }

TEST(PictureBmp, TrueColourLayouts) {
  ExpectPicture(Decode(Bmp24(), PF_BMP), kW, kH, Ref);
  ExpectPicture(Decode(Bmp24(true), PF_BMP), kW, kH, Ref);

  const Bytes bmp32 =
      MakeBmp(kW, kH, 32, 0, {}, DibRows(kW, kH, 32, false, [](uint32_t x, uint32_t y) {
                Bytes p = Bgr(x, y);
                p.push_back(0x77);
                return p;
              }));
  ExpectPicture(Decode(bmp32, PF_BMP), kW, kH, Ref);

  auto rgb555 = [](uint32_t x, uint32_t y) {
    const SRgb c = Ref(x, y);
    const unsigned v = unsigned(c.r >> 3) << 10 | unsigned(c.g >> 3) << 5 | unsigned(c.b >> 3);
    return Bytes{uint8_t(v), uint8_t(v >> 8)};
  };
  const Bytes bmp16 = MakeBmp(kW, kH, 16, 0, {}, DibRows(kW, kH, 16, false, rgb555));
  ExpectPicture(Decode(bmp16, PF_BMP), kW, kH, [](uint32_t x, uint32_t y) {
    const SRgb c = Ref(x, y);
    return SRgb{Scale5(c.r), Scale5(c.g), Scale5(c.b)};
  });

  // 5-6-5 bit fields after an info header.
  auto rgb565 = [](uint32_t x, uint32_t y) {
    const SRgb c = Ref(x, y);
    const unsigned v = unsigned(c.r >> 3) << 11 | unsigned(c.g >> 2) << 5 | unsigned(c.b >> 3);
    return Bytes{uint8_t(v), uint8_t(v >> 8)};
  };
  CBytes masks;
  masks.U32LE(0xF800).U32LE(0x07E0).U32LE(0x001F);
  const Bytes bmp565 = MakeBmp(kW, kH, 16, 3, masks.b, DibRows(kW, kH, 16, false, rgb565));
  ExpectPicture(Decode(bmp565, PF_BMP), kW, kH, [](uint32_t x, uint32_t y) {
    const SRgb c = Ref(x, y);
    return SRgb{Scale5(c.r), Scale6(c.g), Scale5(c.b)};
  });
}

TEST(PictureBmp, Version5HeaderWithBitFields) {
  // Masks inside a 124-byte header: red in the low byte, blue in the high.
  CBytes info;
  info.U32LE(124).U32LE(kW).U32LE(kH).U16LE(1).U16LE(32).U32LE(3).U32LE(0).U32LE(0).U32LE(0);
  info.U32LE(0).U32LE(0).U32LE(0x000000FF).U32LE(0x0000FF00).U32LE(0x00FF0000).U32LE(0xFF000000);
  while (info.b.size() < 124)
    info.U8(0);
  const Bytes pixels = DibRows(kW, kH, 32, false, [](uint32_t x, uint32_t y) {
    return Bytes{Ref(x, y).r, Ref(x, y).g, Ref(x, y).b, 0xFF};
  });
  CBytes file;
  file.Str("BM").U32LE(14 + 124 + uint32_t(pixels.size())).U32LE(0).U32LE(14 + 124);
  file.Add(info.b).Add(pixels);
  ExpectPicture(Decode(file.b, PF_BMP), kW, kH, Ref);
}

TEST(PictureBmp, PaletteDepths) {
  for (unsigned bits : {1u, 2u, 4u, 8u}) {
    // colorsUsed is 0: a full palette of 2^bits entries is assumed, cut to
    // what fits before the pixel data.
    const unsigned colours = std::min(16u, 1u << bits);
    auto index = [colours](uint32_t x, uint32_t y) { return Index(x, y, kW, colours); };
    const Bytes bmp =
        MakeBmp(kW, kH, bits, 0, BmpPalette(colours), DibRows(kW, kH, bits, false, nullptr, index));
    ExpectPicture(Decode(bmp, PF_BMP), kW, kH,
                  [&](uint32_t x, uint32_t y) { return Pal(index(x, y)); });
  }
}

TEST(PictureBmp, CoreHeader) {
  auto index = [](uint32_t x, uint32_t y) { return Index(x, y, kW, 16); };
  const Bytes bmp =
      MakeBmp(kW, kH, 8, 0, BmpPalette(256, true), DibRows(kW, kH, 8, false, nullptr, index), 12);
  ExpectPicture(Decode(bmp, PF_BMP), kW, kH,
                [&](uint32_t x, uint32_t y) { return Pal(index(x, y)); });
}

TEST(PictureBmp, RunLengthEncoded) {
  // Rows bottom-up: a run of two, an absolute run of three, end of line.
  auto index = [](uint32_t x, uint32_t y) { return x < 2 ? y + 1 : 3 + x + 3 * y; };
  CBytes rle8;
  for (uint32_t i = 0; i < kH; ++i) {
    const uint32_t y = kH - 1 - i;
    rle8.U8(2).U8(index(0, y)).U8(0).U8(3).U8(index(2, y)).U8(index(3, y)).U8(index(4, y)).U8(0);
    rle8.U8(0).U8(0);
  }
  rle8.U8(0).U8(1);
  ExpectPicture(Decode(MakeBmp(kW, kH, 8, 1, BmpPalette(16), rle8.b), PF_BMP), kW, kH,
                [&](uint32_t x, uint32_t y) { return Pal(index(x, y)); });

  CBytes rle4;
  for (uint32_t i = 0; i < kH; ++i) {
    const uint32_t y = kH - 1 - i;
    rle4.U8(2).U8(index(0, y) * 17).U8(0).U8(3);
    rle4.U8(index(2, y) << 4 | index(3, y)).U8(index(4, y) << 4).U8(0).U8(0);
  }
  rle4.U8(0).U8(1);
  ExpectPicture(Decode(MakeBmp(kW, kH, 4, 2, BmpPalette(16), rle4.b), PF_BMP), kW, kH,
                [&](uint32_t x, uint32_t y) { return Pal(index(x, y)); });

  // A delta skips to (2, row 1); skipped pixels stay black; the data ends
  // early with the end-of-bitmap code.
  CBytes delta;
  delta.U8(0).U8(2).U8(2).U8(1).U8(1).U8(5).U8(0).U8(1);
  ExpectPicture(Decode(MakeBmp(kW, kH, 8, 1, BmpPalette(16), delta.b), PF_BMP), kW, kH,
                [](uint32_t x, uint32_t y) {
                  return y == 1 && x == 2 ? Pal(5) : SRgb{0, 0, 0};
                });
}

TEST(PictureBmp, TruncatedRunLengthDataIsFoundBeforeThePictureIsMade) {
  // 12000 x 12000 pixels (432 MB of colour) announced by a file of about 100
  // bytes whose run-length data stops after one run: refused before the
  // picture is made.
  for (unsigned bits : {8u, 4u}) {
    SCOPED_TRACE(bits);
    CBytes rle;
    rle.U8(200).U8(0x11).U8(0).U8(0); // a run, end of line, then nothing
    const Bytes file = MakeBmp(12000, 12000, bits, bits == 8 ? 1 : 2, BmpPalette(2), rle.b);
    CAllocationProbe probe;
    EXPECT_THROW(Decode(file, PF_BMP), CPictureException);
    EXPECT_LT(probe.GetLargest(), size_t(1) << 20);
  }
  // Complete data of the same size still decodes (the rows the data skips
  // stay black).
  CBytes done;
  done.U8(2).U8(1).U8(0).U8(1);
  const CPicture picture = Decode(MakeBmp(3, 2, 8, 1, BmpPalette(2), done.b), PF_BMP);
  ExpectPicture(picture, 3, 2, [](uint32_t x, uint32_t y) {
    return y == 1 && x < 2 ? Pal(1) : SRgb{0, 0, 0};
  });
}

TEST(PictureBmp, UnsupportedAndDamagedHeaders) {
  EXPECT_THROW(Decode(MakeBmp(kW, kH, 24, 4, {}, Bytes(100)), PF_BMP), CPictureException); // JPEG
  EXPECT_THROW(Decode(MakeBmp(kW, kH, 7, 0, {}, Bytes(100)), PF_BMP), CPictureException);
  EXPECT_THROW(Decode(MakeBmp(kW, kH, 24, 1, {}, Bytes(100)), PF_BMP), CPictureException);
  EXPECT_THROW(Decode(MakeBmp(0, kH, 24, 0, {}, Bytes(100)), PF_BMP), CPictureException);
  EXPECT_THROW(Decode(MakeBmp(100000, 100000, 24, 0, {}, Bytes(100)), PF_BMP), CPictureException);
  // INT32_MIN rows must not overflow when the sign is taken off.
  EXPECT_THROW(Decode(MakeBmp(1, INT32_MIN, 24, 0, {}, Bytes(100)), PF_BMP), CPictureException);
  Bytes badOffset = Bmp24();
  badOffset[10] = 0xFF;
  badOffset[11] = 0xFF;
  EXPECT_THROW(Decode(badOffset, PF_BMP), CPictureException);
}

Bytes IcoWith(const Bytes &image) {
  CBytes c;
  c.U16LE(0).U16LE(1).U16LE(1);
  c.U8(kW).U8(kH).U8(0).U8(0).U16LE(1).U16LE(32).U32LE(uint32_t(image.size())).U32LE(22);
  c.Add(image);
  return c.b;
}

Bytes IcoBitmap() {
  // An icon bitmap: the header counts colour and mask rows; the AND mask
  // follows the colour rows.
  CBytes dib;
  dib.U32LE(40).U32LE(kW).U32LE(2 * kH).U16LE(1).U16LE(24).U32LE(0).U32LE(0).U32LE(0).U32LE(0);
  dib.U32LE(0).U32LE(0);
  dib.Add(DibRows(kW, kH, 24, false, Bgr));
  dib.Add(Bytes(4 * kH, 0));
  return IcoWith(dib.b);
}

TEST(PictureIco, BitmapAndPngImages) {
  ExpectPicture(Decode(IcoBitmap(), PF_ICO), kW, kH, Ref);
  ExpectPicture(Decode(IcoWith(RgbPng()), PF_ICO), kW, kH, Ref);
  Bytes outside = IcoBitmap();
  outside[18] = 0xF0; // image offset far beyond the file
  EXPECT_THROW(Decode(outside, PF_ICO), CPictureException);
}

TEST(PictureBmp, RunLengthPictureMustBePlausibleForItsData) {
  // Found by fuzzing: complete run-length data of a few bytes (one run, then
  // end of bitmap) in a bitmap or an icon announcing 33554437 x 3 pixels
  // (300 MB of colour, seconds to fill and read): refused before the
  // picture is made.
  CBytes rle;
  rle.U8(3).U8(1).U8(0).U8(1);
  for (unsigned bits : {8u, 4u}) {
    SCOPED_TRACE(bits);
    const Bytes file = MakeBmp(0x02000005, 3, bits, bits == 8 ? 1 : 2, BmpPalette(2), rle.b);
    CAllocationProbe probe;
    ExpectTooShortForItsSize(file, PF_BMP);
    EXPECT_LT(probe.GetLargest(), size_t(1) << 20);
  }
  CBytes icon;
  icon.U32LE(40).U32LE(0x02000005).U32LE(2 * 3).U16LE(1).U16LE(8).U32LE(1).U32LE(0).U32LE(0);
  icon.U32LE(0).U32LE(2).U32LE(0).Add(BmpPalette(2)).Add(rle.b);
  {
    CAllocationProbe probe;
    ExpectTooShortForItsSize(IcoWith(icon.b), PF_ICO);
    EXPECT_LT(probe.GetLargest(), size_t(1) << 20);
  }

  // Real run-length data beyond the size any file may have still decodes:
  // 1100 x 1000 pixels in runs of at most 250, about 60 pixels per byte.
  constexpr uint32_t kWide = 1100, kTall = 1000;
  CBytes rows;
  for (uint32_t y = 0; y < kTall; ++y) {
    for (uint32_t x = 0; x < kWide; x += 250)
      rows.U8(std::min<uint32_t>(250, kWide - x)).U8(y % 2);
    rows.U8(0).U8(0);
  }
  rows.U8(0).U8(1);
  const CPicture picture = Decode(MakeBmp(kWide, kTall, 8, 1, BmpPalette(2), rows.b), PF_BMP);
  EXPECT_EQ(CountPixelsUnlike(picture, kWide, kTall,
                              [](uint32_t, uint32_t y) { return Pal((kTall - 1 - y) % 2); }),
            0u);
}

//===----------------------------------------------------------------------===//
// GIF
//===----------------------------------------------------------------------===//

/// LSB-first bit packing of GIF codes.
class CBitWriter {
public:
  void Put(unsigned code, unsigned size) {
    for (unsigned i = 0; i < size; ++i) {
      if (m_bit == 0)
        m_bytes.push_back(0);
      m_bytes.back() |= uint8_t(((code >> i) & 1) << m_bit);
      m_bit = (m_bit + 1) % 8;
    }
  }
  const Bytes &Get() const { return m_bytes; }

private:
  Bytes m_bytes;
  unsigned m_bit = 0;
};

/// A straightforward GIF LZW encoder (minimum code size 2 or more); a clear
/// code is sent every \p clearEvery pixels when it is not 0.
Bytes LzwEncode(const std::vector<uint8_t> &pixels, unsigned minCodeSize, size_t clearEvery = 0) {
  CBitWriter out;
  const unsigned clear = 1u << minCodeSize;
  unsigned next = clear + 2;
  unsigned size = minCodeSize + 1;
  std::map<std::pair<int, int>, unsigned> table;
  int current = -1;
  unsigned codes = 0; // codes sent since the last clear
  auto emit = [&](unsigned code) {
    out.Put(code, size);
    ++codes;
  };
  // Sends the pending string; the decoder then adds one entry (unless it
  // was the first code after a clear), which may widen the next code.
  auto finish = [&]() {
    if (current < 0)
      return;
    emit(unsigned(current));
    if (codes > 1 && next < 4096 && next == (1u << size) && size < 12)
      ++size;
  };
  auto reset = [&]() {
    table.clear();
    next = clear + 2;
    size = minCodeSize + 1;
    current = -1;
    codes = 0;
  };
  out.Put(clear, size);
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (clearEvery != 0 && i != 0 && i % clearEvery == 0) {
      finish();
      out.Put(clear, size);
      reset();
    }
    const int k = pixels[i];
    if (current < 0) {
      current = k;
      continue;
    }
    auto it = table.find({current, k});
    if (it != table.end()) {
      current = int(it->second);
      continue;
    }
    emit(unsigned(current));
    if (next < 4096) {
      table[{current, k}] = next++;
      if (next == (1u << size) + 1 && size < 12)
        ++size;
    } else { // table full: start over
      out.Put(clear, size);
      reset();
    }
    current = k;
  }
  finish();
  out.Put(clear + 1, size);
  return out.Get();
}

Bytes SubBlocks(const Bytes &data) {
  CBytes c;
  for (size_t i = 0; i < data.size(); i += 255) {
    const size_t n = std::min<size_t>(255, data.size() - i);
    c.U8(unsigned(n)).Add(Bytes(data.begin() + i, data.begin() + i + n));
  }
  c.U8(0);
  return c.b;
}

struct SGifImage {
  uint32_t left = 0, top = 0, w = kW, h = kH;
  bool interlaced = false;
  bool localTable = false;
  unsigned minCodeSize = 4;
  size_t clearEvery = 0;
  std::vector<uint8_t> stored; // indices in stored row order
};

Bytes MakeGif(uint32_t screenW, uint32_t screenH, bool globalTable, unsigned background,
              const SGifImage &image) {
  CBytes c;
  c.Str("GIF89a").U16LE(screenW).U16LE(screenH).U8(globalTable ? 0x80 | 3 : 0).U8(background).U8(0);
  if (globalTable)
    c.Add(PalettePlte(16));
  // A graphic control extension and a comment, to be skipped.
  c.U8(0x21).U8(0xF9).U8(4).U8(1).U16LE(0).U8(7).U8(0);
  c.U8(0x21).U8(0xFE).Add(SubBlocks({'h', 'i'}));
  c.U8(0x2C).U16LE(image.left).U16LE(image.top).U16LE(image.w).U16LE(image.h);
  c.U8((image.localTable ? 0x80 | 3 : 0) | (image.interlaced ? 0x40 : 0));
  if (image.localTable) {
    CBytes table;
    for (unsigned i = 0; i < 16; ++i)
      table.U8(Pal(15 - i).r).U8(Pal(15 - i).g).U8(Pal(15 - i).b);
    c.Add(table.b);
  }
  c.U8(image.minCodeSize)
      .Add(SubBlocks(LzwEncode(image.stored, image.minCodeSize, image.clearEvery)));
  c.U8(0x3B);
  return c.b;
}

std::vector<uint8_t> IndexPixels(uint32_t w, uint32_t h, unsigned colours) {
  std::vector<uint8_t> v;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      v.push_back(uint8_t(Index(x, y, w, colours)));
  return v;
}

Bytes SimpleGif() {
  SGifImage image;
  image.stored = IndexPixels(kW, kH, 16);
  return MakeGif(kW, kH, true, 0, image);
}

TEST(PictureGif, GlobalColourTable) {
  ExpectPicture(Decode(SimpleGif(), PF_GIF), kW, kH,
                [](uint32_t x, uint32_t y) { return Pal(Index(x, y, kW, 16)); });
}

TEST(PictureGif, LongRunsAndRepeatsExerciseTheCodeTable) {
  // Repetitive data makes long strings (and the code-equals-next case);
  // the clear codes restart the table midway; 40 x 40 pixels need codes of
  // up to 12 bits with a 2-bit minimum code size.
  for (size_t clearEvery : {size_t(0), size_t(333)}) {
    SGifImage image;
    image.w = image.h = 40;
    image.minCodeSize = 2;
    image.clearEvery = clearEvery;
    for (uint32_t y = 0; y < 40; ++y)
      for (uint32_t x = 0; x < 40; ++x)
        image.stored.push_back(uint8_t((x * x + y) % 7 < 3 ? 0 : (x / 5 + y) % 4));
    const CPicture picture = Decode(MakeGif(40, 40, true, 0, image), PF_GIF);
    ExpectPicture(picture, 40, 40,
                  [&](uint32_t x, uint32_t y) { return Pal(image.stored[y * 40 + x]); });
  }
  // Long single-colour runs.
  SGifImage flat;
  flat.w = 300;
  flat.h = 2;
  flat.minCodeSize = 2;
  flat.stored.assign(600, 3);
  ExpectPicture(Decode(MakeGif(300, 2, true, 0, flat), PF_GIF), 300, 2,
                [](uint32_t, uint32_t) { return Pal(3); });
}

TEST(PictureGif, InterlacedImageOnALargerScreen) {
  // An interlaced 5 x 10 image with its own colour table at (2, 1) on an
  // 8 x 12 screen filled with background colour 9 of the global table.
  SGifImage image;
  image.left = 2;
  image.top = 1;
  image.w = 5;
  image.h = 10;
  image.interlaced = true;
  image.localTable = true;
  const std::vector<uint8_t> rows = IndexPixels(5, 10, 16);
  for (uint32_t row : {0u, 8u, 4u, 2u, 6u, 1u, 3u, 5u, 7u, 9u})
    image.stored.insert(image.stored.end(), rows.begin() + row * 5, rows.begin() + row * 5 + 5);
  ExpectPicture(Decode(MakeGif(8, 12, true, 9, image), PF_GIF), 8, 12, [](uint32_t x, uint32_t y) {
    if (x < 2 || x > 6 || y < 1 || y > 10)
      return Pal(9);
    return Pal(15 - Index(x - 2, y - 1, 5, 16));
  });
}

TEST(PictureGif, FrameBeyondTheScreenTakesNoFrameBuffer) {
  // A 16000 x 16000 frame on a 5 x 3 screen, its data one run of colour 2:
  // only the part on the screen is decoded, without a buffer for the frame.
  SGifImage image;
  image.w = image.h = 16000;
  image.minCodeSize = 2;
  image.stored.assign(16000 * 2, 2); // two frame rows
  const Bytes file = MakeGif(5, 3, true, 1, image);
  CAllocationProbe probe;
  const CPicture picture = Decode(file, PF_GIF);
  EXPECT_LT(probe.GetLargest(), size_t(1) << 20);
  ExpectPicture(picture, 5, 3,
                [](uint32_t, uint32_t y) { return y < 2 ? Pal(2) : Pal(0); });

  // A frame that starts past the screen leaves the background.
  image.left = 60000;
  image.w = 5000;
  image.h = 3;
  image.stored.assign(15000, 2);
  ExpectPicture(Decode(MakeGif(5, 3, true, 1, image), PF_GIF), 5, 3,
                [](uint32_t, uint32_t) { return Pal(1); });
}

TEST(PictureGif, ScreenMustBePlausibleForTheFile) {
  // Found by fuzzing: a file of about 100 bytes whose logical screen is
  // 16000 x 16000 (768 MB of colour) or, with a screen of 0 rows, takes its
  // height from a frame far below (83 million pixels): refused before the
  // screen is made.
  SGifImage dot;
  dot.w = dot.h = 1;
  dot.stored = {2};
  {
    CAllocationProbe probe;
    ExpectTooShortForItsSize(MakeGif(16000, 16000, true, 1, dot), PF_GIF);
    EXPECT_LT(probe.GetLargest(), size_t(1) << 20);
  }
  dot.top = 65000;
  ExpectTooShortForItsSize(MakeGif(1283, 0, true, 1, dot), PF_GIF);

  // A one-colour frame filling a screen beyond the size any file may have
  // packs far tighter than other pictures, and still decodes.
  constexpr uint32_t kWide = 1100, kTall = 1000;
  SGifImage flat;
  flat.w = kWide;
  flat.h = kTall;
  flat.minCodeSize = 2;
  flat.stored.assign(size_t(kWide) * kTall, 3);
  const CPicture picture = Decode(MakeGif(kWide, kTall, true, 0, flat), PF_GIF);
  EXPECT_EQ(CountPixelsUnlike(picture, kWide, kTall, [](uint32_t, uint32_t) { return Pal(3); }),
            0u);
}

TEST(PictureGif, DamagedCodesAndMissingImage) {
  // A first code that is not a root, then a code beyond the next free one.
  for (const std::vector<unsigned> &codes :
       {std::vector<unsigned>{16, 20, 17}, std::vector<unsigned>{16, 1, 30, 17}}) {
    CBitWriter bits;
    for (unsigned code : codes)
      bits.Put(code, 5);
    CBytes c;
    c.Str("GIF87a").U16LE(2).U16LE(2).U8(0x80 | 3).U8(0).U8(0).Add(PalettePlte(16));
    c.U8(0x2C).U16LE(0).U16LE(0).U16LE(2).U16LE(2).U8(0).U8(4).Add(SubBlocks(bits.Get())).U8(0x3B);
    EXPECT_THROW(Decode(c.b, PF_GIF), CPictureException);
  }
  CBytes none;
  none.Str("GIF89a").U16LE(2).U16LE(2).U8(0).U8(0).U8(0).U8(0x3B);
  EXPECT_THROW(Decode(none.b, PF_GIF), CPictureException);
}

//===----------------------------------------------------------------------===//
// TGA
//===----------------------------------------------------------------------===//

Bytes TgaHeader(unsigned type, unsigned mapType, unsigned mapLength, unsigned mapBits, uint32_t w,
                uint32_t h, unsigned bits, unsigned descriptor, const std::string &id = "") {
  CBytes c;
  c.U8(unsigned(id.size())).U8(mapType).U8(type).U16LE(0).U16LE(mapLength).U8(mapBits);
  c.U16LE(0).U16LE(0).U16LE(w).U16LE(h).U8(bits).U8(descriptor).Str(id);
  return c.b;
}

Bytes Tga24(bool topDown) {
  CBytes c;
  c.Add(TgaHeader(2, 0, 0, 0, kW, kH, 24, topDown ? 0x20 : 0, "id"));
  for (uint32_t i = 0; i < kH; ++i)
    for (uint32_t x = 0; x < kW; ++x)
      c.Add(Bgr(x, topDown ? i : kH - 1 - i));
  return c.b;
}

TEST(PictureTga, TrueColourAndOrientation) {
  ExpectPicture(Decode(Tga24(false), PF_TGA), kW, kH, Ref);
  ExpectPicture(Decode(Tga24(true), PF_TGA), kW, kH, Ref);

  // 32 bits, top-down and right to left.
  CBytes rtl;
  rtl.Add(TgaHeader(2, 0, 0, 0, kW, kH, 32, 0x30 | 8));
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t i = 0; i < kW; ++i)
      rtl.Add(Bgr(kW - 1 - i, y)).U8(0xFF);
  ExpectPicture(Decode(rtl.b, PF_TGA), kW, kH, Ref);

  // 16 bits (5-5-5).
  CBytes t16;
  t16.Add(TgaHeader(2, 0, 0, 0, kW, kH, 16, 0x20));
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const SRgb c = Ref(x, y);
      t16.U16LE(unsigned(c.r >> 3) << 10 | unsigned(c.g >> 3) << 5 | unsigned(c.b >> 3));
    }
  ExpectPicture(Decode(t16.b, PF_TGA), kW, kH, [](uint32_t x, uint32_t y) {
    const SRgb c = Ref(x, y);
    return SRgb{Scale5(c.r), Scale5(c.g), Scale5(c.b)};
  });
}

TEST(PictureTga, ColourMappedAndGrey) {
  CBytes mapped;
  mapped.Add(TgaHeader(1, 1, 16, 24, kW, kH, 8, 0x20));
  for (unsigned i = 0; i < 16; ++i)
    mapped.U8(Pal(i).b).U8(Pal(i).g).U8(Pal(i).r);
  for (uint8_t v : IndexPixels(kW, kH, 16))
    mapped.U8(v);
  ExpectPicture(Decode(mapped.b, PF_TGA), kW, kH,
                [](uint32_t x, uint32_t y) { return Pal(Index(x, y, kW, 16)); });

  CBytes grey;
  grey.Add(TgaHeader(3, 0, 0, 0, kW, kH, 8, 0x20));
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      grey.U8(GreyRef(x, y));
  ExpectPicture(Decode(grey.b, PF_TGA), kW, kH,
                [](uint32_t x, uint32_t y) { return Grey(GreyRef(x, y)); });
}

Bytes TgaRle() {
  // Runs and raw packets, one run crossing from the first row into the
  // second (top-down): row 0 = a a a b c, row 1 = c c d d d, row 2 = 5 raw.
  const SRgb a{1, 2, 3}, b{40, 50, 60}, c{200, 100, 0}, d{9, 99, 199};
  CBytes t;
  t.Add(TgaHeader(10, 0, 0, 0, kW, kH, 24, 0x20));
  auto px = [&](SRgb v) { t.U8(v.b).U8(v.g).U8(v.r); };
  t.U8(0x80 | 2);
  px(a);
  t.U8(0);
  px(b);
  t.U8(0x80 | 2);
  px(c);
  t.U8(0x80 | 2);
  px(d);
  t.U8(4);
  for (uint32_t x = 0; x < kW; ++x)
    px(Ref(x, 2));
  return t.b;
}

TEST(PictureTga, RunLengthPacketsAcrossRows) {
  const SRgb a{1, 2, 3}, b{40, 50, 60}, c{200, 100, 0}, d{9, 99, 199};
  const SRgb rows[2][kW] = {{a, a, a, b, c}, {c, c, d, d, d}};
  ExpectPicture(Decode(TgaRle(), PF_TGA), kW, kH,
                [&](uint32_t x, uint32_t y) { return y < 2 ? rows[y][x] : Ref(x, y); });
}

TEST(PictureTga, UnsupportedKinds) {
  EXPECT_THROW(Decode(TgaHeader(0, 0, 0, 0, kW, kH, 24, 0), PF_TGA), CPictureException);
  EXPECT_THROW(Decode(TgaHeader(2, 0, 0, 0, kW, kH, 12, 0), PF_TGA), CPictureException);
  EXPECT_THROW(Decode(TgaHeader(1, 0, 0, 0, kW, kH, 8, 0), PF_TGA), CPictureException);
  // 65535 x 65535 run-length pixels cannot come from a few bytes.
  EXPECT_THROW(Decode(TgaHeader(10, 0, 0, 0, 16000, 16000, 24, 0), PF_TGA), CPictureException);
}

//===----------------------------------------------------------------------===//
// PCX
//===----------------------------------------------------------------------===//

Bytes PcxHeader(uint32_t w, uint32_t h, unsigned bits, unsigned planes, unsigned bytesPerLine,
                const Bytes &palette16 = {}) {
  CBytes c;
  c.U8(0x0A).U8(5).U8(1).U8(bits).U16LE(0).U16LE(0).U16LE(w - 1).U16LE(h - 1).U16LE(72).U16LE(72);
  Bytes pal = palette16;
  pal.resize(48, 0);
  c.Add(pal).U8(0).U8(planes).U16LE(bytesPerLine).U16LE(1);
  c.Pad(128);
  return c.b;
}

/// Run-length encodes one scan line as PCX does.
Bytes PcxRle(const Bytes &line) {
  CBytes c;
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    while (i + n < line.size() && line[i + n] == line[i] && n < 63)
      ++n;
    if (n > 1 || line[i] >= 0xC0)
      c.U8(0xC0 | unsigned(n));
    c.U8(line[i]);
    i += n;
  }
  return c.b;
}

Bytes Pcx8() {
  CBytes c;
  c.Add(PcxHeader(kW, kH, 8, 1, 6));
  for (uint32_t y = 0; y < kH; ++y) {
    Bytes line;
    for (uint32_t x = 0; x < kW; ++x)
      line.push_back(uint8_t(x == 0 ? 200 : Index(x, y, kW, 16))); // 200 needs a run byte
    line.push_back(0);
    c.Add(PcxRle(line));
  }
  c.U8(0x0C);
  for (unsigned i = 0; i < 256; ++i) {
    const SRgb v = i == 200 ? SRgb{1, 2, 3} : Pal(i % 16);
    c.U8(v.r).U8(v.g).U8(v.b);
  }
  return c.b;
}

Bytes Pcx24() {
  CBytes c;
  c.Add(PcxHeader(kW, kH, 8, 3, 6));
  for (uint32_t y = 0; y < kH; ++y) {
    Bytes line;
    for (int plane = 0; plane < 3; ++plane) {
      for (uint32_t x = 0; x < kW; ++x) {
        const SRgb v = x < 3 ? Ref(0, y) : Ref(x, y); // runs within a plane
        line.push_back(plane == 0 ? v.r : plane == 1 ? v.g : v.b);
      }
      line.push_back(0);
    }
    c.Add(PcxRle(line));
  }
  return c.b;
}

TEST(PicturePcx, PaletteAndRgbPlanes) {
  ExpectPicture(Decode(Pcx8(), PF_PCX), kW, kH, [](uint32_t x, uint32_t y) {
    return x == 0 ? SRgb{1, 2, 3} : Pal(Index(x, y, kW, 16));
  });
  ExpectPicture(Decode(Pcx24(), PF_PCX), kW, kH,
                [](uint32_t x, uint32_t y) { return x < 3 ? Ref(0, y) : Ref(x, y); });
}

TEST(PicturePcx, BitPlanes) {
  // Black and white: a set bit is white.
  CBytes mono;
  mono.Add(PcxHeader(kW, kH, 1, 1, 2));
  for (uint32_t y = 0; y < kH; ++y)
    mono.Add(PcxRle({uint8_t(0xA8 >> y), 0}));
  ExpectPicture(Decode(mono.b, PF_PCX), kW, kH, [](uint32_t x, uint32_t y) {
    return Grey(((0xA8 >> y) >> (7 - x)) & 1 ? 255 : 0);
  });

  // Sixteen colours in four planes of one bit, from the header palette.
  CBytes ega;
  ega.Add(PcxHeader(kW, kH, 1, 4, 2, PalettePlte(16)));
  for (uint32_t y = 0; y < kH; ++y) {
    Bytes line(8, 0);
    for (uint32_t x = 0; x < kW; ++x) {
      const unsigned index = Index(x, y, kW, 16);
      for (unsigned p = 0; p < 4; ++p)
        if (index >> p & 1)
          line[p * 2] |= uint8_t(0x80 >> x);
    }
    ega.Add(PcxRle(line));
  }
  ExpectPicture(Decode(ega.b, PF_PCX), kW, kH,
                [](uint32_t x, uint32_t y) { return Pal(Index(x, y, kW, 16)); });
}

TEST(PicturePcx, UnsupportedLayouts) {
  EXPECT_THROW(Decode(PcxHeader(kW, kH, 8, 2, 6), PF_PCX), CPictureException);
  EXPECT_THROW(Decode(PcxHeader(kW, kH, 8, 1, 2), PF_PCX), CPictureException); // short lines
  EXPECT_THROW(Decode(PcxHeader(60000, 60000, 8, 1, 60000), PF_PCX), CPictureException);
}

//===----------------------------------------------------------------------===//
// WBMP and Sun raster
//===----------------------------------------------------------------------===//

Bytes Wbmp() {
  CBytes c;
  c.U8(0).U8(0).U8(kW).U8(kH);
  for (uint32_t y = 0; y < kH; ++y)
    c.U8(0xA8 >> y);
  return c.b;
}

TEST(PictureWbmp, SetBitsAreWhite) {
  ExpectPicture(Decode(Wbmp(), PF_WBMP), kW, kH, [](uint32_t x, uint32_t y) {
    return Grey(((0xA8 >> y) >> (7 - x)) & 1 ? 255 : 0);
  });
  // Multi-byte width: 0x81 0x00 = 128.
  CBytes wide;
  wide.U8(0).U8(0).U8(0x81).U8(0x00).U8(1).Add(Bytes(16, 0xFF));
  const CPicture picture = Decode(wide.b, PF_WBMP);
  EXPECT_EQ(picture.GetWidth(), 128u);
  EXPECT_EQ(picture.GetGrayLevel(127, 0), 255);
  EXPECT_THROW(Decode(Bytes{1, 0, 5, 3, 0, 0, 0}, PF_WBMP), CPictureException); // type 1
  EXPECT_THROW(Decode(Bytes{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1}, PF_WBMP),
               CPictureException);
}

Bytes RasHeader(uint32_t w, uint32_t h, uint32_t depth, uint32_t type, uint32_t mapType,
                uint32_t mapLength) {
  CBytes c;
  c.U32BE(0x59A66A95)
      .U32BE(w)
      .U32BE(h)
      .U32BE(depth)
      .U32BE(0)
      .U32BE(type)
      .U32BE(mapType)
      .U32BE(mapLength);
  return c.b;
}

Bytes Ras24(uint32_t type) {
  CBytes c;
  c.Add(RasHeader(kW, kH, 24, type, 0, 0));
  for (uint32_t y = 0; y < kH; ++y) {
    const size_t start = c.b.size();
    for (uint32_t x = 0; x < kW; ++x)
      c.Add(type == 3 ? Bytes{Ref(x, y).r, Ref(x, y).g, Ref(x, y).b} : Bgr(x, y));
    c.Pad(2, start);
  }
  return c.b;
}

Bytes Ras8Encoded() {
  CBytes c;
  c.Add(RasHeader(kW, kH, 8, 2, 1, 48));
  for (int plane = 0; plane < 3; ++plane)
    for (unsigned i = 0; i < 16; ++i)
      c.U8(plane == 0 ? Pal(i).r : plane == 1 ? Pal(i).g : Pal(i).b);
  // Each row: a run of three index-7 bytes (0x80 2 7), the literal 0x80
  // written as 0x80 0 (index 128, beyond the palette: black), one index,
  // one pad byte.
  for (uint32_t y = 0; y < kH; ++y)
    c.U8(0x80).U8(2).U8(7).U8(0x80).U8(0).U8(y).U8(0);
  return c.b;
}

TEST(PictureRas, TrueColourTypesAndPadding) {
  ExpectPicture(Decode(Ras24(1), PF_RAS), kW, kH, Ref);
  ExpectPicture(Decode(Ras24(3), PF_RAS), kW, kH, Ref);

  CBytes ras32;
  ras32.Add(RasHeader(kW, kH, 32, 1, 0, 0));
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      ras32.U8(0).Add(Bgr(x, y));
  ExpectPicture(Decode(ras32.b, PF_RAS), kW, kH, Ref);
}

TEST(PictureRas, ColourMapBitsAndRunLength) {
  ExpectPicture(Decode(Ras8Encoded(), PF_RAS), kW, kH, [](uint32_t x, uint32_t y) {
    return x < 3 ? Pal(7) : x == 3 ? SRgb{0, 0, 0} : Pal(y);
  });

  CBytes mono;
  mono.Add(RasHeader(kW, kH, 1, 1, 0, 0));
  for (uint32_t y = 0; y < kH; ++y)
    mono.U8(0xA8 >> y).U8(0);
  ExpectPicture(Decode(mono.b, PF_RAS), kW, kH, [](uint32_t x, uint32_t y) {
    return Grey(((0xA8 >> y) >> (7 - x)) & 1 ? 0 : 255); // a set bit is black
  });
  EXPECT_THROW(Decode(RasHeader(kW, kH, 16, 1, 0, 0), PF_RAS), CPictureException);
  EXPECT_THROW(Decode(RasHeader(kW, kH, 8, 4, 0, 0), PF_RAS), CPictureException);
  EXPECT_THROW(Decode(RasHeader(kW, kH, 8, 1, 1, 0xFFFFFFF0), PF_RAS), CPictureException);
}

//===----------------------------------------------------------------------===//
// PNM and PGX
//===----------------------------------------------------------------------===//

std::string GreyNumbers() {
  std::string s;
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x)
      s += std::to_string(GreyRef(x, y)) + " ";
    s += "\n";
  }
  return s;
}

Bytes Pgm() {
  CBytes c;
  c.Str("P5\n# a comment\n5 3\n255\n");
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      c.U8(GreyRef(x, y));
  return c.b;
}

Bytes Ppm() {
  CBytes c;
  c.Str("P6 5 3 255\n");
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      c.U8(Ref(x, y).r).U8(Ref(x, y).g).U8(Ref(x, y).b);
  return c.b;
}

TEST(PicturePnm, RawAndPlainKinds) {
  auto grey = [](uint32_t x, uint32_t y) { return Grey(GreyRef(x, y)); };
  ExpectPicture(Decode(Pgm(), PF_PNM), kW, kH, grey);
  ExpectPicture(Decode(Ppm(), PF_PNM), kW, kH, Ref);
  CBytes plain;
  plain.Str("P2\n5 3 # size\n255\n" + GreyNumbers());
  ExpectPicture(Decode(plain.b, PF_PNM), kW, kH, grey);

  std::string colours = "P3 5 3 255\n";
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      colours += std::to_string(Ref(x, y).r) + " " + std::to_string(Ref(x, y).g) + " " +
                 std::to_string(Ref(x, y).b) + "\n";
  ExpectPicture(Decode(CBytes().Str(colours).b, PF_PNM), kW, kH, Ref);

  // Bitmaps: a set bit (or '1') is black.
  auto bits = [](uint32_t x, uint32_t y) { return Grey(((0xA8 >> y) >> (7 - x)) & 1 ? 0 : 255); };
  CBytes p4;
  p4.Str("P4\n5 3\n").U8(0xA8).U8(0x54).U8(0x2A);
  ExpectPicture(Decode(p4.b, PF_PNM), kW, kH, bits);
  ExpectPicture(Decode(CBytes().Str("P1\n5 3\n10101\n0 1 0 1 0\n00101").b, PF_PNM), kW, kH, bits);
}

TEST(PicturePnm, SixteenBitSamplesAndOtherMaxima) {
  CBytes p5;
  p5.Str("P5 2 1 65535\n").U16BE(65535).U16BE(32768);
  ExpectPicture(Decode(p5.b, PF_PNM), 2, 1,
                [](uint32_t x, uint32_t) { return Grey(x ? 128 : 255); });
  // Maximum 15: 15 is white, 5 is 85.
  ExpectPicture(Decode(CBytes().Str("P2 2 1 15 15 5").b, PF_PNM), 2, 1,
                [](uint32_t x, uint32_t) { return Grey(x ? 85 : 255); });
  EXPECT_THROW(Decode(CBytes().Str("P5 2 1 0\n\1\2").b, PF_PNM), CPictureException);
  EXPECT_THROW(Decode(CBytes().Str("P5 2 1 65536\n\1\2").b, PF_PNM), CPictureException);
  EXPECT_THROW(Decode(CBytes().Str("P5 99999 99999 255\n\1\2").b, PF_PNM), CPictureException);
  EXPECT_THROW(Decode(CBytes().Str("P7 2 1 255\n\1\2").b, PF_PNM), CPictureException);
  EXPECT_THROW(Decode(CBytes().Str("P1 2 1 2 0").b, PF_PNM), CPictureException);
}

Bytes Pgx() {
  CBytes c;
  c.Str("PG ML + 8 5 3\n");
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      c.U8(GreyRef(x, y));
  return c.b;
}

TEST(PicturePgx, UnsignedAndSignedSamples) {
  ExpectPicture(Decode(Pgx(), PF_PGX), kW, kH,
                [](uint32_t x, uint32_t y) { return Grey(GreyRef(x, y)); });
  // Little-endian signed 12-bit samples in two bytes: -2048, 0, 2047.
  CBytes s;
  s.Str("PG LM -12 3 1\n").U16LE(0xF800).U16LE(0).U16LE(2047);
  ExpectPicture(Decode(s.b, PF_PGX), 3, 1, [](uint32_t x, uint32_t) {
    return Grey(x == 0 ? 0 : x == 1 ? 128 : 255);
  });
  EXPECT_THROW(Decode(CBytes().Str("PG XY 8 1 1\n\1").b, PF_PGX), CPictureException);
  EXPECT_THROW(Decode(CBytes().Str("PG ML 33 1 1\n\1").b, PF_PGX), CPictureException);
  EXPECT_THROW(Decode(CBytes().Str("PG ML 8 4 4\n\1").b, PF_PGX), CPictureException);
}

//===----------------------------------------------------------------------===//
// Damaged files of every format
//===----------------------------------------------------------------------===//

struct SFixture {
  const char *name;
  EPictureFormat format;
  Bytes bytes;
  size_t optionalTail;  // bytes at the end that may be cut without an error
  bool library = false; // decoded by a library (fuzzed by its makers)
};

std::vector<SFixture> Fixtures() {
  return {
      {"png", PF_PNG, RgbPng(), 12 + 4, true},  // IEND; IDAT's CRC is checked on the next chunk
      {"jpeg", PF_JPEG, ColourJpeg(), 2, true}, // EOI
      {"tiff", PF_TIFF, RgbTiff(), 0, true},
      {"jp2", PF_JP2, DamageJp2(), 2, true}, // EOC
      {"j2k", PF_JPC, DamageCodestream(), 2, true},
      {"mng", PF_MNG, MakeMng(), 12 + 12, true},     // IEND, MEND
      {"jng", PF_MNG, MakeJng(), 12 + 12 + 2, true}, // IEND, JDAT's CRC, EOI
      {"bmp", PF_BMP, Bmp24(), 0},
      {"ico", PF_ICO, IcoBitmap(), 4 * kH}, // the AND mask
      {"gif", PF_GIF, SimpleGif(), 1},      // trailer
      {"tga", PF_TGA, TgaRle(), 0},
      {"pcx", PF_PCX, Pcx24(), 0},
      {"pcx8", PF_PCX, Pcx8(), 769}, // the 256-colour palette
      {"wbmp", PF_WBMP, Wbmp(), 0},
      {"ras", PF_RAS, Ras24(1), 0},
      {"ras8", PF_RAS, Ras8Encoded(), 0},
      {"pgm", PF_PNM, Pgm(), 0},
      {"pgx", PF_PGX, Pgx(), 0},
  };
}

/// Decodes \p bytes; true when it gave a valid picture, false for a
/// CPictureException. Anything else fails the test.
bool TryDecode(const Bytes &bytes, EPictureFormat format) {
  try {
    return Decode(bytes, format).IsValid();
  } catch (const CPictureException &) {
    return false;
  }
}

TEST(PictureDamage, EveryFixtureDecodes) {
  for (const SFixture &f : Fixtures()) {
    ASSERT_FALSE(f.bytes.empty()) << f.name;
    EXPECT_NO_THROW(Decode(f.bytes, f.format)) << f.name;
  }
}

TEST(PictureDamage, TruncatedFilesGiveErrors) {
  for (const SFixture &f : Fixtures()) {
    const size_t size = f.bytes.size();
    for (size_t cut = 0; cut < size; ++cut) {
      const Bytes shorter(f.bytes.begin(), f.bytes.begin() + cut);
      const bool decoded = TryDecode(shorter, f.format);
      if (cut < size - f.optionalTail) {
        EXPECT_FALSE(decoded) << f.name << " cut to " << cut << " of " << size;
      }
    }
  }
}

TEST(PictureDamage, FlippedBytesNeverCrash) {
  // Our own readers get every byte flipped three ways. Library formats get
  // their headers (the first 96 bytes) flipped two ways and every seventh
  // byte of the rest once: the libraries are fuzzed by their makers, our
  // glue around them sees what the headers say.
  for (const SFixture &f : Fixtures()) {
    Bytes bytes = f.bytes;
    for (size_t i = 0; i < bytes.size(); ++i) {
      std::vector<uint8_t> masks = {0xFF, 0x80, 0x01};
      if (f.library)
        masks = i < 96       ? std::vector<uint8_t>{0xFF, 0x01}
                : i % 7 == 0 ? std::vector<uint8_t>{0xFF}
                             : std::vector<uint8_t>{};
      for (uint8_t mask : masks) {
        bytes[i] ^= mask;
        (void)TryDecode(bytes, f.format); // a picture or an error; the sanitizer watches
        bytes[i] ^= mask;
      }
    }
  }
}

TEST(PictureDamage, AbsurdSizesAreRefusedBeforeAllocating) {
  Bytes jpeg = ColourJpeg();
  for (size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) { // SOF0: height and width at +5, +7
      jpeg[i + 5] = jpeg[i + 7] = 0xFD;           // 65000 x 65000 (libjpeg's own limit is 65500)
      jpeg[i + 6] = jpeg[i + 8] = 0xE8;
      break;
    }
  CBytes png;
  png.Add(kPngSignature)
      .Add(Ihdr(30000, 30000, 8, 2))
      .Add(Chunk("IDAT", {}))
      .Add(Chunk("IEND", {}));
  CBytes gif;
  gif.Str("GIF89a").U16LE(65535).U16LE(65535).U8(0).U8(0).U8(0);
  gif.U8(0x2C).U16LE(0).U16LE(0).U16LE(65535).U16LE(65535).U8(0).U8(2).U8(0).U8(0x3B);
  const std::vector<std::pair<EPictureFormat, Bytes>> cases = {
      {PF_JPEG, jpeg},
      {PF_PNG, png.b},
      {PF_GIF, gif.b},
      {PF_BMP, MakeBmp(20000, 20000, 24, 0, {}, {})},
      {PF_TGA, TgaHeader(2, 0, 0, 0, 65535, 65535, 24, 0)},
      {PF_RAS, RasHeader(70000, 70000, 8, 1, 0, 0)},
      {PF_PNM, CBytes().Str("P6 70000 70000 255\n").b},
      {PF_PGX, CBytes().Str("PG ML 8 70000 70000\n").b},
      {PF_WBMP, Bytes{0, 0, 0x84, 0x80, 0x00, 0x84, 0x80, 0x00}},
  };
  for (const auto &[format, bytes] : cases) {
    try {
      Decode(bytes, format);
      ADD_FAILURE() << PictureFormatName(format) << " decoded";
    } catch (const CPictureException &e) {
      EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos)
          << PictureFormatName(format) << ": " << e.what();
    }
  }
}

//===----------------------------------------------------------------------===//
// Files
//===----------------------------------------------------------------------===//

TEST(PictureFile, LoadsFilesAndReportsMissingOnes) {
  CTempFolder folder;
  const std::string path = folder.Path("grey.pgm");
  {
    std::ofstream out(path, std::ios::binary);
    const Bytes pgm = Pgm();
    out.write(reinterpret_cast<const char *>(pgm.data()), std::streamsize(pgm.size()));
  }
  ExpectPicture(LoadPicture(path, PF_PNM), kW, kH,
                [](uint32_t x, uint32_t y) { return Grey(GreyRef(x, y)); });
  EXPECT_THROW(LoadPicture(folder.Path("missing.png"), PF_PNG), CFileException);
  EXPECT_THROW(LoadPicture(path, PF_WMF), CPictureException);
  EXPECT_THROW(LoadPicture(path, PF_PNG), CPictureException); // not a PNG
}

} // namespace
