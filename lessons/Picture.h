//===- Picture.h - Pictures loaded from image files --------------*- C++ -*-===//
//
// CPicture is a decoded picture: its width, its height and one 8-bit red,
// green and blue triple per pixel, stored row by row from the top row down.
// LoadPicture and DecodePicture turn a picture file of a format chosen by the
// file's extension into a CPicture. PNG, JPEG, TIFF, JPEG 2000 and MNG/JNG are
// decoded by their libraries; BMP, ICO, GIF, TGA, PCX, WBMP, Sun raster, PNM
// and PGX by small readers of our own. Windows metafiles are drawn by the
// renderer the program installs (MetafileRenderer.h).
//
// Every decoder bounds the picture's size before it allocates pixels, checks
// every length and offset against the bytes it was given, and reports a
// damaged, truncated or unsupported picture with a CPictureException.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Picture formats, chosen by a file's extension (PictureFormatFromExtension).
enum EPictureFormat : int {
  PF_UNKNOWN = 0, ///< not a picture extension: reading fails
  PF_BMP,         ///< Windows bitmap (bmp)
  PF_JPEG,        ///< JPEG (jpg, jpeg)
  PF_GIF,         ///< GIF (gif)
  PF_PNG,         ///< PNG (png)
  PF_MNG,         ///< MNG and JNG (mng, jng)
  PF_ICO,         ///< Windows icon (ico)
  PF_TIFF,        ///< TIFF (tiff, tif)
  PF_TGA,         ///< Truevision TGA (tga)
  PF_PCX,         ///< ZSoft PCX (pcx)
  PF_WBMP,        ///< Wireless bitmap (wbmp)
  PF_WMF,         ///< Windows metafile and enhanced metafile (wmf, emf)
  PF_JP2,         ///< JPEG 2000 file (jp2, j2k)
  PF_JPC,         ///< JPEG 2000 code stream (jpc, j2c)
  PF_PGX,         ///< PGX (pgx)
  PF_RAS,         ///< Sun raster (ras)
  PF_PNM,         ///< portable any-map (pnm, pgm, ppm)
};

/// The most pixels a picture may have (width times height). Larger pictures
/// are refused before any pixel memory is allocated.
inline constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 28;

/// The largest picture file that is read (1 GiB).
inline constexpr uint64_t kMaxPictureFileSize = uint64_t(1) << 30;

/// A picture that could not be read: damaged, truncated, too large or of a
/// kind this program does not read. what() says which.
class CPictureException : public CException {
public:
  explicit CPictureException(const std::string &what) : CException(what) {}
};

/// Returns the picture format of the file extension \p extension (the text
/// after a path's last '.', without the dot), compared without regard to
/// case: "JPG" is PF_JPEG. An empty or unknown extension gives PF_UNKNOWN.
EPictureFormat PictureFormatFromExtension(const std::string &extension);

/// The name of \p format for messages ("PNG", "JPEG 2000", ...).
const char *PictureFormatName(EPictureFormat format);

/// The grey level 0 (black) .. 255 (white) of a colour:
/// (306 * red + 601 * green + 117 * blue) / 1024, truncated.
inline uint8_t GrayLevel(uint8_t red, uint8_t green, uint8_t blue) {
  return uint8_t((306u * red + 601u * green + 117u * blue) >> 10);
}

/// A decoded picture: width x height pixels of 8-bit red, green and blue,
/// row by row from the top row down, each row from left to right.
class CPicture {
public:
  /// An empty picture (not valid).
  CPicture() = default;

  /// Makes the picture \p width x \p height pixels, all black.
  /// \throws CPictureException when a side is 0 or the picture would have
  /// more than kMaxPicturePixels pixels; the picture is unchanged then.
  void Create(uint32_t width, uint32_t height);
  /// Empties the picture (it is no longer valid).
  void Clear();

  /// Whether the picture holds pixels (both sides above 0).
  bool IsValid() const { return m_width != 0 && m_height != 0; }
  /// The width in pixels (0 when not valid).
  uint32_t GetWidth() const { return m_width; }
  /// The height in pixels (0 when not valid).
  uint32_t GetHeight() const { return m_height; }

  /// Sets pixel (\p x, \p y), \p y counted from the top row. The caller keeps
  /// x < width and y < height.
  void SetPixel(uint32_t x, uint32_t y, uint8_t red, uint8_t green, uint8_t blue) {
    uint8_t *p = &m_rgb[(size_t(y) * m_width + x) * 3];
    p[0] = red;
    p[1] = green;
    p[2] = blue;
  }
  /// The red, green and blue bytes of pixel (\p x, \p y), \p y counted from
  /// the top row. The caller keeps x < width and y < height.
  const uint8_t *GetPixel(uint32_t x, uint32_t y) const {
    return &m_rgb[(size_t(y) * m_width + x) * 3];
  }
  /// The grey level (GrayLevel) of pixel (\p x, \p y), \p y counted from the
  /// top row. The caller keeps x < width and y < height.
  uint8_t GetGrayLevel(uint32_t x, uint32_t y) const {
    const uint8_t *p = GetPixel(x, y);
    return GrayLevel(p[0], p[1], p[2]);
  }
  /// The first byte of row \p y (counted from the top): width red, green,
  /// blue triples. The caller keeps y < height.
  uint8_t *GetRow(uint32_t y) { return m_rgb.data() + size_t(y) * m_width * 3; }

private:
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  std::vector<uint8_t> m_rgb;
};

/// Throws CPictureException unless a \p width x \p height picture may be
/// created (both sides above 0, at most kMaxPicturePixels pixels). \p what
/// names the format in the message.
void CheckPictureSize(uint64_t width, uint64_t height, const char *what);

/// Pictures of at most this many pixels may come from a file of any size.
inline constexpr uint64_t kSmallPicturePixels = uint64_t(1) << 20;

/// Throws CPictureException unless CheckPictureSize accepts a \p width x
/// \p height picture and a file of \p fileSize bytes can plausibly hold it:
/// at most kSmallPicturePixels pixels, or at most \p pixelsPerByte pixels per
/// byte of the file. Compressed formats whose header alone sets the size use
/// it before any pixel memory is taken, so that a short or damaged file
/// cannot make the reader take far more memory than its data could fill;
/// \p pixelsPerByte is set well above what the format's real pictures reach.
/// \p what names the format in the message.
void CheckPictureData(uint64_t width, uint64_t height, uint64_t fileSize, uint64_t pixelsPerByte,
                      const char *what);

/// Decodes the \p size bytes at \p data as a picture of \p format.
/// \returns the picture, always valid.
/// \throws CPictureException when the bytes are not a readable picture of
/// that format (damaged, truncated, too large, unsupported variant), for
/// PF_UNKNOWN, and for PF_WMF when no metafile renderer is installed.
CPicture DecodePicture(const uint8_t *data, size_t size, EPictureFormat format);

/// Reads the file \p path and decodes it as a picture of \p format
/// (DecodePicture).
/// \throws CFileException when the file cannot be opened or read, and
/// CPictureException when it is larger than kMaxPictureFileSize or not a
/// readable picture of \p format.
CPicture LoadPicture(const std::string &path, EPictureFormat format);
