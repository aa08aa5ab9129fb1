//===- QtMetafileRendererTest.cpp - Metafiles drawn into patterns ---------===//
//
// Metafiles written by the tests and the sample picture of the test data,
// drawn by the program's renderer (libwmf onto a QPainter, libemf2svg into
// SVG drawn with Qt SVG), and read into a pattern's inputs as any other
// picture.
//
//===----------------------------------------------------------------------===//

#include "app/lessons/QtMetafileRenderer.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "lessons/PictureToPattern.h"

#include "tests/support/MetafileBuilder.h"
#include "tests/support/TempFolder.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0x0000FF; // 0xBBGGRR
constexpr uint8_t kRedGrey = 76;    // (306 * 255) >> 10

/// Installs the program's renderer for one test.
class QtMetafileRendererTest : public ::testing::Test {
protected:
  void SetUp() override { SetMetafileRenderer(&m_renderer); }
  void TearDown() override { SetMetafileRenderer(nullptr); }

  CQtMetafileRenderer m_renderer;
};

TEST_F(QtMetafileRendererTest, DrawsTheFrameOntoThePictureInGreyLevels) {
  // Three bands, each a third of the frame: black, red, white (the paper).
  struct SCase {
    const char *name;
    std::vector<uint8_t> bytes;
    uint32_t width;
    uint32_t height;
  };
  const SCase cases[] = {
      {"placeable, 96 units per inch",
       CWmfBuilder(0, 0, 30, 10, 96)
           .Window(0, 0, 30, 10)
           .Rectangle(0, 0, 10, 10, kBlack)
           .Rectangle(10, 0, 20, 10, kRed)
           .Get(),
       30, 10},
      {"placeable, 48 units per inch, window away from the origin",
       CWmfBuilder(100, 50, 130, 60, 48)
           .Window(100, 50, 30, 10)
           .Rectangle(100, 50, 110, 60, kBlack)
           .Rectangle(110, 50, 120, 60, kRed)
           .Get(),
       60, 20},
      {"window extent",
       CWmfBuilder()
           .Window(0, 0, 36, 12)
           .Rectangle(0, 0, 12, 12, kBlack)
           .Rectangle(12, 0, 24, 12, kRed)
           .Get(),
       36, 12},
      {"enhanced",
       CEmfBuilder(0, 0, 47, 23).Rectangle(0, 0, 16, 24, kBlack).Rectangle(16, 0, 32, 24, kRed).Get(),
       48, 24},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    CPicture picture;
    try {
      picture = DecodePicture(c.bytes.data(), c.bytes.size(), PF_WMF);
    } catch (const CPictureException &e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_EQ(picture.GetWidth(), c.width);
    ASSERT_EQ(picture.GetHeight(), c.height);
    // Inside each band, a pixel away from its edges.
    const uint32_t third = c.width / 3;
    const uint8_t expected[] = {0, kRedGrey, 255};
    for (uint32_t band = 0; band < 3; ++band)
      for (uint32_t x = band * third + 2; x + 2 < (band + 1) * third; ++x)
        for (uint32_t y = 2; y + 2 < c.height; ++y)
          ASSERT_EQ(picture.GetGrayLevel(x, y), expected[band]) << "pixel " << x << ", " << y;
  }
}

TEST_F(QtMetafileRendererTest, AMetafileFillsAPatternsInputs) {
  CTempFolder folder;
  struct SCase {
    const char *file;
    std::vector<uint8_t> bytes;
  };
  const SCase cases[] = {
      {"bands.wmf", CWmfBuilder(0, 0, 30, 10, 96)
                        .Window(0, 0, 30, 10)
                        .Rectangle(0, 0, 10, 10, kBlack)
                        .Rectangle(10, 0, 20, 10, kRed)
                        .Get()},
      // Shapes without a pen have no outline: the red band ends just before
      // the white third.
      {"bands.emf",
       CEmfBuilder(0, 0, 47, 23).Rectangle(0, 0, 16, 24, kBlack).Rectangle(16, 0, 32, 24, kRed).Get()},
  };
  for (const SCase &c : cases) {
    const std::string path = folder.Path() + "/" + c.file;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(c.bytes.data()), std::streamsize(c.bytes.size()));
    CLesson lesson;
    lesson.SetInputCount(3);
    lesson.SetOutputCount(1);
    lesson.SetSize(1);
    SReadImageFileValues values;
    values.columns = 3;
    values.rows = 1;
    values.dark = 0.0;
    values.bright = 255.0;
    std::string error;
    ASSERT_TRUE(ReadImageFileToPattern(&lesson, 0, path, values, &error)) << c.file << ": " << error;
    // Three columns take the first pixel of each band (nearest pixel).
    const std::vector<double> inputs = lesson.GetPattern(0)->GetInputs();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_NEAR(inputs[0], 0.0, 1e-9) << c.file;
    EXPECT_NEAR(inputs[1], kRedGrey, 1e-9) << c.file;
    EXPECT_NEAR(inputs[2], 255.0, 1e-9) << c.file;
  }
}

/// The grey levels of the picture file \p path read at its own size into a
/// pattern's inputs, dark 0 and bright 1, row by row from the top left.
std::vector<double> ReadGreyLevels(const std::string &path, uint32_t width, uint32_t height) {
  CLesson lesson;
  lesson.SetInputCount(int64_t(width) * height);
  lesson.SetOutputCount(1);
  lesson.SetSize(1);
  SReadImageFileValues values;
  std::string error;
  EXPECT_TRUE(ReadImageFileToPattern(&lesson, 0, path, values, &error)) << path << ": " << error;
  return lesson.GetPattern(0)->GetInputs();
}

/// Whether (\p x, \p y) lies on one of the pixel columns \p columns or rows
/// \p rows (a shape's outermost pixels, where its outline is drawn).
bool OnAnOutline(uint32_t x, uint32_t y, std::initializer_list<uint32_t> columns,
                 std::initializer_list<uint32_t> rows) {
  return std::find(columns.begin(), columns.end(), x) != columns.end() ||
         std::find(rows.begin(), rows.end(), y) != rows.end();
}

TEST_F(QtMetafileRendererTest, TheSamplePictureReadsAsItsPngUpToItsOutline) {
  // 32 x 32: the left half grey (64), the right half white, each half a
  // rectangle with the default black pen; the PNG has no outline. Both
  // metafiles draw the outline on each rectangle's outermost pixels, as the
  // Windows drawing interface does, and every other pixel as the PNG's, also
  // next to the outline.
  const std::string folder = KV_METAFILE_SAMPLES;
  const std::vector<double> png = ReadGreyLevels(folder + "/half.png", 32, 32);
  ASSERT_EQ(png.size(), 32u * 32u);
  ASSERT_NEAR(png[33], 64 / 255.0, 1e-9);
  const std::vector<double> wmf = ReadGreyLevels(folder + "/half.wmf", 32, 32);
  const std::vector<double> emf = ReadGreyLevels(folder + "/half.emf", 32, 32);
  for (const auto &[file, metafile] : {std::pair{"half.wmf", &wmf}, std::pair{"half.emf", &emf}}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(metafile->size(), png.size());
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 32; ++x) {
        const bool outline = OnAnOutline(x, y, {0, 15, 31}, {0, 31});
        ASSERT_NEAR((*metafile)[y * 32 + x], outline ? 0.0 : png[y * 32 + x], 1e-9)
            << "pixel " << x << ", " << y;
      }
  }
  EXPECT_EQ(emf, wmf);
}

TEST_F(QtMetafileRendererTest, AnEnhancedMetafileHasNoSeamAtItsShapesEdges) {
  // 40 x 40, the left half black, the right half the white paper: every
  // pixel, those along the edge too, reads as the same picture as PNG.
  CTempFolder folder;
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter(&image).fillRect(0, 0, 20, 40, Qt::black);
  const std::string png = folder.Path() + "/halves.png";
  ASSERT_TRUE(image.save(QString::fromStdString(png)));
  const std::vector<double> expected = ReadGreyLevels(png, 40, 40);

  // A black rectangle with a black outline (its box as the Windows drawing
  // interface records it, the right and bottom edge included), and one
  // without a pen (which leaves out its right and bottom edge).
  CEmfBuilder outlined(0, 0, 39, 39);
  outlined.Record(38, {2, 0, 1, 0, int32_t(kBlack)}); // a solid pen of one unit, object 2
  outlined.Record(37, {2});
  outlined.Record(39, {1, 0, int32_t(kBlack), 0}); // a solid brush, object 1
  outlined.Record(37, {1});
  outlined.Record(43, {0, 0, 19, 39});
  const std::pair<const char *, std::vector<uint8_t>> cases[] = {
      {"outlined.emf", outlined.Get()},
      {"filled.emf", CEmfBuilder(0, 0, 39, 39).Rectangle(0, 0, 20, 40, kBlack).Get()},
  };
  for (const auto &[file, bytes] : cases) {
    SCOPED_TRACE(file);
    const std::string path = folder.Path() + "/" + file;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    const std::vector<double> read = ReadGreyLevels(path, 40, 40);
    ASSERT_EQ(read.size(), expected.size());
    for (uint32_t y = 0; y < 40; ++y)
      for (uint32_t x = 0; x < 40; ++x)
        ASSERT_EQ(read[y * 40 + x], expected[y * 40 + x]) << "pixel " << x << ", " << y;
  }
}

TEST_F(QtMetafileRendererTest, AWindowsMetafileKeepsItsColoursAndItsOutlineOnTheOutermostPixels) {
  // 40 x 40 at 96 units per inch: the left half dark grey (32), the right
  // half white, both with the default pen (one pixel, black); then a
  // rectangle of a grey between two named colours without outline.
  constexpr uint32_t kDark = 0x202020;
  constexpr uint32_t kGrey = 0x5A5A5A;
  CWmfBuilder wmf(0, 0, 40, 40, 96);
  wmf.Window(0, 0, 40, 40);
  for (const auto &[left, right, rgb] : {std::tuple{0, 20, kDark}, std::tuple{20, 40, 0xFFFFFFu}}) {
    wmf.Record(0x02FC, {0, uint16_t(rgb & 0xFFFF), uint16_t(rgb >> 16), 0}); // solid brush
    wmf.Record(0x012D, {0});
    wmf.Record(0x041B, {40, uint16_t(right), 0, uint16_t(left)});
    wmf.Record(0x01F0, {0});
  }
  wmf.Rectangle(24, 8, 32, 16, kGrey);
  const std::vector<uint8_t> bytes = wmf.Get();
  CPicture picture = DecodePicture(bytes.data(), bytes.size(), PF_WMF);
  ASSERT_EQ(picture.GetWidth(), 40u);
  ASSERT_EQ(picture.GetHeight(), 40u);
  for (uint32_t y = 0; y < 40; ++y)
    for (uint32_t x = 0; x < 40; ++x) {
      // The outline lies on each rectangle's outermost pixels, one wide.
      const bool outline = x == 0 || x == 19 || x == 20 || x == 39 || y == 0 || y == 39;
      const bool grey = x >= 24 && x < 32 && y >= 8 && y < 16;
      const uint8_t expected = outline ? 0 : grey ? 0x5A : x < 20 ? 0x20 : 255;
      ASSERT_EQ(picture.GetGrayLevel(x, y), expected) << "pixel " << x << ", " << y;
    }
}

TEST_F(QtMetafileRendererTest, ABlackAndWhiteMetafileReadsAsThePngOfItsPicture) {
  // 40 x 40, the left half black, the right half white, no outline: read as
  // one row of four columns, as the same picture as PNG gives.
  CTempFolder folder;
  const std::vector<uint8_t> bytes = CWmfBuilder(0, 0, 40, 40, 96)
                                         .Window(0, 0, 40, 40)
                                         .Rectangle(0, 0, 20, 40, kBlack)
                                         .Rectangle(20, 0, 40, 40, 0xFFFFFF)
                                         .Get();
  const std::string path = folder.Path() + "/halves.wmf";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  CLesson lesson;
  lesson.SetInputCount(4);
  lesson.SetOutputCount(1);
  lesson.SetSize(1);
  SReadImageFileValues values;
  values.columns = 4;
  values.rows = 1;
  std::string error;
  ASSERT_TRUE(ReadImageFileToPattern(&lesson, 0, path, values, &error)) << error;
  const std::vector<double> inputs = lesson.GetPattern(0)->GetInputs();
  ASSERT_EQ(inputs.size(), 4u);
  const double png[] = {0, 0, 1, 1};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(inputs[i], png[i], 1e-9) << "column " << i;
}

TEST_F(QtMetafileRendererTest, ADrawingThatCannotBeReadIsAClearError) {
  // Good headers, then bytes that are no records.
  std::vector<uint8_t> emf = CEmfBuilder(0, 0, 9, 9).Get();
  emf.resize(88);
  emf.insert(emf.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x08, 0x00, 0x00, 0x00});
  std::vector<uint8_t> wmf = CWmfBuilder(0, 0, 10, 10, 96).Get();
  wmf.resize(40);
  wmf.insert(wmf.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0x0B});
  for (const std::vector<uint8_t> &bytes : {emf, wmf}) {
    try {
      DecodePicture(bytes.data(), bytes.size(), PF_WMF);
      ADD_FAILURE() << "a broken drawing was read";
    } catch (const CPictureException &e) {
      EXPECT_EQ(std::string(e.what()).rfind("Windows metafile picture: ", 0), 0u) << e.what();
    }
  }
}

} // namespace
