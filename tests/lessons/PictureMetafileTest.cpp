//===- PictureMetafileTest.cpp - Windows metafiles into pictures ----------===//
//
// The metafiles' headers and sizes, the limits checked before any pixel is
// allocated, and the hand-over to the installed renderer (a recording one
// here; the program's own is tested with the program).
//
//===----------------------------------------------------------------------===//

#include "lessons/MetafileRenderer.h"
#include "lessons/Picture.h"

#include "tests/support/AllocationProbe.h"
#include "tests/support/MetafileBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// Paints the picture's top-left pixel black and records what it was given.
class CRecordingRenderer : public IMetafileRenderer {
public:
  // The byte pointer goes unnamed because only the size is kept: the tests compare sizes, not
  // contents.
  void Render(const uint8_t *, size_t size, const SMetafileHeader &header,
              CPicture &picture) override {
    m_size = size;
    m_header = header;
    // Read before SetPixel so that the value shows the picture as it was handed over, even if it
    // were a single pixel whose far corner is also (0, 0).
    m_cornerBefore = picture.GetGrayLevel(picture.GetWidth() - 1, picture.GetHeight() - 1);
    picture.SetPixel(0, 0, 0, 0, 0);
  }
  // Stays 0 until Render runs, so the refusal tests read 0 as "the renderer was never called".
  size_t m_size = 0;
  SMetafileHeader m_header;
  uint8_t m_cornerBefore = 0;
};

/// Installs a renderer for one test.
class CInstalledRenderer {
public:
  // The renderer is not owned. Declare it before this object, so that it is uninstalled before it
  // is destroyed. The destructor installs null rather than the previous renderer, so two of these
  // must not be nested.
  explicit CInstalledRenderer(IMetafileRenderer *renderer) { SetMetafileRenderer(renderer); }
  ~CInstalledRenderer() { SetMetafileRenderer(nullptr); }
};

// The message of the refusal, or an empty string when the bytes decode. Other exception types are
// not caught here and fail the calling test.
std::string MetafileError(const std::vector<uint8_t> &bytes) {
  try {
    DecodePicture(bytes.data(), bytes.size(), PF_WMF);
  } catch (const CPictureException &e) {
    return e.what();
  }
  return "";
}

TEST(PictureMetafile, HeadersGiveThePictureSize) {
  struct SCase {
    const char *name;
    std::vector<uint8_t> bytes;
    EMetafileKind kind;
    uint32_t width;
    uint32_t height;
  };
  // A placeable box is scaled to 96 pixels per inch: 30 units at 48 per inch give 30 * 96 / 48 =
  // 60 pixels. The reversed box spans 60 x 30 units at 1440 per inch, hence 4 x 2. Enhanced bounds
  // include both edges, so -10 to 9 is 20 pixels wide.
  const SCase cases[] = {
      {"placeable, 96 units per inch", CWmfBuilder(0, 0, 30, 10, 96).Window(0, 0, 30, 10).Get(),
       MK_WMF, 30, 10},
      {"placeable, 48 units per inch", CWmfBuilder(0, 0, 30, 10, 48).Window(0, 0, 30, 10).Get(),
       MK_WMF, 60, 20},
      {"placeable, box from right to left", CWmfBuilder(100, 50, 40, 20, 1440).Get(), MK_WMF, 4, 2},
      {"window extent", CWmfBuilder().Window(5, 5, 40, 12).Rectangle(0, 0, 4, 4, 0).Get(), MK_WMF,
       40, 12},
      {"enhanced", CEmfBuilder(0, 0, 47, 23).Get(), MK_EMF, 48, 24},
      {"enhanced, away from the origin", CEmfBuilder(-10, 5, 9, 14).Get(), MK_EMF, 20, 10},
  };
  for (const SCase &c : cases) {
    // Reading the header needs no installed renderer; only the drawing does.
    const SMetafileHeader header = ReadMetafileHeader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(header.kind, c.kind) << c.name;
    EXPECT_EQ(header.width, c.width) << c.name;
    EXPECT_EQ(header.height, c.height) << c.name;
  }
}

TEST(PictureMetafile, TheRendererDrawsOnAWhitePictureOfTheHeadersSize) {
  CRecordingRenderer renderer;
  CInstalledRenderer installed(&renderer);
  const std::vector<uint8_t> bytes = CWmfBuilder(0, 0, 30, 10, 48).Window(0, 0, 30, 10).Get();
  const CPicture picture = DecodePicture(bytes.data(), bytes.size(), PF_WMF);
  EXPECT_EQ(renderer.m_size, bytes.size());
  EXPECT_TRUE(renderer.m_header.placeable);
  EXPECT_EQ(renderer.m_header.unitsPerInch, 48u);
  // White before the renderer painted anything.
  EXPECT_EQ(renderer.m_cornerBefore, 255);
  ASSERT_EQ(picture.GetWidth(), 60u);
  ASSERT_EQ(picture.GetHeight(), 20u);
  // The black pixel proves that the returned picture is the one the renderer painted.
  EXPECT_EQ(picture.GetGrayLevel(0, 0), 0);
  EXPECT_EQ(picture.GetGrayLevel(59, 19), 255);
}

TEST(PictureMetafile, WithoutARendererMetafilesAreRefusedClearly) {
  // The file is sound, so the missing renderer is the only ground for refusal. This relies on the
  // other tests having uninstalled theirs.
  const std::vector<uint8_t> bytes = CEmfBuilder(0, 0, 47, 23).Get();
  EXPECT_NE(MetafileError(bytes).find("drawn only by the Kelvanor program"), std::string::npos)
      << MetafileError(bytes);
}

TEST(PictureMetafile, BadHeadersAreRefusedBeforeAnyPixelIsMade) {
  CRecordingRenderer renderer;
  CInstalledRenderer installed(&renderer);
  std::vector<uint8_t> notEnhanced = CEmfBuilder(0, 0, 9, 9).Get();
  // Offset 40 is the first byte of the enhanced header's signature.
  notEnhanced[40] = 'X';
  std::vector<uint8_t> badRecord = CWmfBuilder().Window(0, 0, 10, 10).Get();
  // Offset 18 follows the standard header. A record's size and function number alone take 3 words,
  // so 1 is impossible.
  badRecord[18] = 1; // the first record's size: 1 word
  std::vector<uint8_t> longDescription = CEmfBuilder(0, 0, 9, 9).Get();
  longDescription[64] = 0x40; // 64 characters of description at offset 88
  longDescription[68] = 88;
  std::vector<uint8_t> noEnd = CEmfBuilder(0, 0, 9, 9).Get();
  // The end record takes the last 20 bytes.
  noEnd.resize(noEnd.size() - 20);
  std::vector<uint8_t> hugeRecord = CWmfBuilder().Window(0, 0, 10, 10).Get();
  // Byte 14 is the third of a little-endian count, so it adds 9 * 65536 = 589824 words.
  hugeRecord[14] = 0x09; // the largest record: 0x00090008 words
  struct SCase {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *problem;
  };
  // Each case names part of its message, so a file refused for another reason fails the test. The
  // empty bounds run from 0 to -1, which is 0 pixels with both edges included.
  const SCase cases[] = {
      {"not a metafile", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "not a Windows metafile"},
      {"no units per inch", CWmfBuilder(0, 0, 30, 10, 0).Get(), "no units per inch"},
      {"empty box", CWmfBuilder(0, 0, 0, 10, 96).Get(), "no pixels"},
      {"no window extent", CWmfBuilder().Rectangle(0, 0, 4, 4, 0).Get(), "does not give its size"},
      {"bad record size", badRecord, "record's size"},
      {"largest record longer than the file", hugeRecord, "longer than the file"},
      {"empty bounds", CEmfBuilder(0, 0, -1, -1).Get(), "has no size"},
      {"description outside the header", longDescription, "description lies outside"},
      {"records without the end record", noEnd, "truncated"},
      // Signature broken: read as a Windows metafile, which it is not.
      {"enhanced without signature", notEnhanced, "not a Windows metafile"},
      // 32767 x 32767 units at one per inch: 3 million pixels a side.
      {"placeable, far too large", CWmfBuilder(0, 0, 32767, 32767, 1).Get(), "too large"},
      {"window, too large", CWmfBuilder().Window(0, 0, 32767, 32767).Get(), "too large"},
      {"enhanced, too large", CEmfBuilder(0, 0, 99999, 99999).Get(), "too large"},
  };
  for (const SCase &c : cases) {
    // Made anew for each case, after the fixtures are built, so that only this decoding is
    // measured.
    CAllocationProbe probe;
    const std::string error = MetafileError(c.bytes);
    EXPECT_NE(error.find(c.problem), std::string::npos) << c.name << ": " << error;
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(error.rfind("Windows metafile picture: ", 0), 0u) << c.name << ": " << error;
    // 64 KiB leaves room for the message but not for the pixels of the oversized cases.
    EXPECT_LT(probe.GetLargest(), size_t(1) << 16) << c.name;
  }
  EXPECT_EQ(renderer.m_size, 0u) << "a bad metafile reached the renderer";
}

TEST(PictureMetafile, HeadersCutShortAreRefused) {
  CRecordingRenderer renderer;
  CInstalledRenderer installed(&renderer);
  struct SCase {
    std::vector<uint8_t> bytes;
    size_t sizeKnownAt; ///< where the header has given the size
  };
  // The placeable file needs its 22-byte header and the 18-byte standard one. The plain file needs
  // the standard header and two records of 10 bytes. The enhanced file needs everything up to the
  // end of its signature, 40 + 4.
  const SCase cases[] = {
      {CWmfBuilder(0, 0, 30, 10, 96).Get(), 22 + 18},
      {CWmfBuilder().Window(0, 0, 8, 8).Get(), 18 + 10 + 10},
      {CEmfBuilder(0, 0, 7, 7).Get(), 44},
  };
  for (const SCase &c : cases) {
    // Starts with an empty file and stops one byte short of the known size; longer cuts are not
    // tried here.
    for (size_t length = 0; length < c.sizeKnownAt; ++length) {
      const std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.begin() + std::ptrdiff_t(length));
      EXPECT_FALSE(MetafileError(cut).empty()) << "cut to " << length;
    }
  }
  EXPECT_EQ(renderer.m_size, 0u) << "a cut metafile reached the renderer";
}

} // namespace
