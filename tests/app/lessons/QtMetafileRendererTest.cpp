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
#include <optional>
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

void WriteMetafile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

/// The grey levels of the picture file \p path read as \p columns x \p rows
/// (nearest pixel), dark 0 and bright 1, row by row from the top left.
std::vector<double> ReadGreyLevelsAs(const std::string &path, uint32_t columns, uint32_t rows) {
  CLesson lesson;
  lesson.SetInputCount(int64_t(columns) * rows);
  lesson.SetOutputCount(1);
  lesson.SetSize(1);
  SReadImageFileValues values;
  values.columns = columns;
  values.rows = rows;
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
  // rectangle with the default black pen; the PNG has no outline. The
  // Windows metafile draws the outline on each rectangle's outermost pixels,
  // as the Windows drawing interface does, and every other pixel as the
  // PNG's, also next to the outline.
  const std::string folder = KV_METAFILE_SAMPLES;
  const std::vector<double> png = ReadGreyLevels(folder + "/half.png", 32, 32);
  ASSERT_EQ(png.size(), 32u * 32u);
  ASSERT_NEAR(png[33], 64 / 255.0, 1e-9);
  const std::vector<double> wmf = ReadGreyLevels(folder + "/half.wmf", 32, 32);
  ASSERT_EQ(wmf.size(), png.size());
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      const bool outline = OnAnOutline(x, y, {0, 15, 31}, {0, 31});
      ASSERT_NEAR(wmf[y * 32 + x], outline ? 0.0 : png[y * 32 + x], 1e-9)
          << "pixel " << x << ", " << y;
    }
  // The enhanced metafile records its boxes with their right and bottom
  // sides one less, (0, 0, 31, 31) and (0, 0, 15, 31): it is drawn as the
  // Windows metafile of those boxes, one pixel narrower and lower.
  const std::vector<double> emf = ReadGreyLevels(folder + "/half.emf", 32, 32);
  CTempFolder scratch;
  const std::string same = scratch.Path() + "/same-boxes.wmf";
  WriteMetafile(same, CWmfBuilder(0, 0, 32, 32, 96)
                      .Window(0, 0, 32, 32)
                      .Record(0x02FC, {0, 0xFFFF, 0xFF, 0}) // a white brush, object 0
                      .Record(0x012D, {0})
                      .Record(0x041B, {31, 31, 0, 0})
                      .Record(0x02FC, {0, 0x4040, 0x40, 0}) // grey, object 1
                      .Record(0x012D, {1})
                      .Record(0x041B, {31, 15, 0, 0})
                      .Get());
  EXPECT_EQ(emf, ReadGreyLevels(same, 32, 32));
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

  // A black rectangle with a black outline (Rectangle(0, 0, 20, 40), which
  // the Windows drawing interface draws on the columns 0 to 19 and records
  // as it was called), and one without a pen; both leave out their right
  // and bottom side.
  CEmfBuilder outlined(0, 0, 39, 39);
  outlined.Record(38, {2, 0, 1, 0, int32_t(kBlack)}); // a solid pen of one unit, object 2
  outlined.Record(37, {2});
  outlined.Record(39, {1, 0, int32_t(kBlack), 0}); // a solid brush, object 1
  outlined.Record(37, {1});
  outlined.Record(43, {0, 0, 20, 40});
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

/// Pen and brush records of both formats: a solid pen of one unit and a
/// solid brush, each of colour \p rgb (0xBBGGRR) or none.
struct SShapeStyle {
  std::optional<uint32_t> pen;
  std::optional<uint32_t> brush;
};

/// The same shapes written as a Windows metafile and as an enhanced
/// metafile of \p width x \p height pixels (96 units per inch).
class CShapePair {
public:
  CShapePair(int16_t width, int16_t height)
      : m_wmf(0, 0, width, height, 96), m_emf(0, 0, width - 1, height - 1) {
    m_wmf.Window(0, 0, width, height).Objects(16);
    m_emf.Handles(17);
  }
  /// Selects \p style for the shapes that follow (new objects each time,
  /// none deleted: a Windows metafile's take the next slots).
  CShapePair &Style(const SShapeStyle &style) {
    const uint32_t pen = style.pen.value_or(0);
    const uint32_t brush = style.brush.value_or(0);
    const uint16_t slot = uint16_t(2 * m_styles); // at most 8 styles
    m_wmf.Record(0x02FA, {uint16_t(style.pen ? 0 : 5), 1, 0, uint16_t(pen & 0xFFFF),
                          uint16_t(pen >> 16)});
    m_wmf.Record(0x02FC, {uint16_t(style.brush ? 0 : 1), uint16_t(brush & 0xFFFF),
                          uint16_t(brush >> 16), 0});
    m_wmf.Record(0x012D, {slot}).Record(0x012D, {uint16_t(slot + 1)});
    m_emf.Record(38, {slot + 1, style.pen ? 0 : 5, 1, 0, int32_t(pen)});
    m_emf.Record(39, {slot + 2, style.brush ? 0 : 1, int32_t(brush), 0});
    m_emf.Record(37, {slot + 1}).Record(37, {slot + 2});
    ++m_styles;
    return *this;
  }
  CShapePair &Rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    m_wmf.Record(0x041B, {uint16_t(bottom), uint16_t(right), uint16_t(top), uint16_t(left)});
    m_emf.Record(43, {left, top, right, bottom});
    return *this;
  }
  CShapePair &Ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    m_wmf.Record(0x0418, {uint16_t(bottom), uint16_t(right), uint16_t(top), uint16_t(left)});
    m_emf.Record(42, {left, top, right, bottom});
    return *this;
  }
  /// A rectangle with corners of the ellipse \p cornerWidth x \p cornerHeight.
  CShapePair &RoundRect(int16_t left, int16_t top, int16_t right, int16_t bottom,
                        int16_t cornerWidth, int16_t cornerHeight) {
    m_wmf.Record(0x061C, {uint16_t(cornerHeight), uint16_t(cornerWidth), uint16_t(bottom),
                          uint16_t(right), uint16_t(top), uint16_t(left)});
    m_emf.Record(44, {left, top, right, bottom, cornerWidth, cornerHeight});
    return *this;
  }
  std::vector<uint8_t> Wmf() const { return m_wmf.Get(); }
  std::vector<uint8_t> Emf() const { return m_emf.Get(); }

private:
  CWmfBuilder m_wmf;
  CEmfBuilder m_emf;
  int m_styles = 0;
};

constexpr uint32_t kShapeGrey = 0x808080;
constexpr uint32_t kShapeWhite = 0xFFFFFF;
constexpr uint32_t kShapeDarkGrey = 0x404040;

TEST_F(QtMetafileRendererTest, AnEnhancedMetafilesRectanglesLeaveOutTheirRightAndBottomSide) {
  // A grey rectangle with a black outline over the whole frame and a black
  // one over its left half, Rectangle(0, 0, width, height) and Rectangle(0,
  // 0, width / 2, height): the Windows drawing interface draws the outline
  // on the columns 0 and width - 1 and the rows 0 and height - 1, and the
  // left half on the columns 0 to width / 2 - 1. The same picture as PNG
  // reads the same at every target size, its last column and row too.
  CTempFolder folder;
  for (const auto &[width, height] : {std::pair{40, 40}, std::pair{33, 17}, std::pair{7, 5}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const std::string emf = folder.Path() + "/halves.emf";
    WriteMetafile(emf, CShapePair(int16_t(width), int16_t(height))
                       .Style({kBlack, kShapeGrey})
                       .Rectangle(0, 0, int16_t(width), int16_t(height))
                       .Style({kBlack, kBlack})
                       .Rectangle(0, 0, int16_t(width / 2), int16_t(height))
                       .Emf());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::black);
    painter.fillRect(width - 1, 0, 1, height, Qt::black);
    painter.fillRect(0, 0, width, 1, Qt::black);
    painter.fillRect(0, height - 1, width, 1, Qt::black);
    painter.end();
    const std::string png = folder.Path() + "/halves.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    const std::pair<uint32_t, uint32_t> targets[] = {
        {uint32_t(width), uint32_t(height)}, {4, 1}, {4, 4}, {3, 3}, {uint32_t(width / 2), 2}};
    for (const auto &[columns, rows] : targets) {
      SCOPED_TRACE("read as " + std::to_string(columns) + " x " + std::to_string(rows));
      const std::vector<double> expected = ReadGreyLevelsAs(png, columns, rows);
      const std::vector<double> read = ReadGreyLevelsAs(emf, columns, rows);
      ASSERT_EQ(read.size(), expected.size());
      for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x)
          ASSERT_EQ(read[y * columns + x], expected[y * columns + x])
              << "column " << x << ", row " << y;
    }
  }
  // The issue's own case: 40 x 40 read as four columns.
  const std::string emf = folder.Path() + "/left.emf";
  WriteMetafile(emf, CShapePair(40, 40)
                     .Style({kShapeWhite, kShapeWhite})
                     .Rectangle(0, 0, 40, 40)
                     .Style({kBlack, kBlack})
                     .Rectangle(0, 0, 20, 40)
                     .Emf());
  EXPECT_EQ(ReadGreyLevelsAs(emf, 4, 1), (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(QtMetafileRendererTest, AnEnhancedMetafilesShapesAreDrawnAsTheWindowsMetafilesOfTheSameRecords) {
  // Rectangles, ellipses and rounded rectangles, with and without a pen and
  // a brush, at sizes that put them on odd and even pixels: both formats
  // give the same pixels.
  const SShapeStyle styles[] = {
      {kBlack, kShapeGrey}, {std::nullopt, kShapeDarkGrey}, {kBlack, std::nullopt}, {kShapeDarkGrey, kShapeWhite}};
  for (const auto &[width, height] : {std::pair{40, 40}, std::pair{31, 23}, std::pair{9, 6}}) {
    for (const SShapeStyle &style : styles) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", pen " +
                   std::to_string(style.pen.value_or(~0u)) + ", brush " +
                   std::to_string(style.brush.value_or(~0u)));
      const int16_t w = int16_t(width);
      const int16_t h = int16_t(height);
      CShapePair shapes(w, h);
      shapes.Style({kShapeWhite, kShapeWhite}).Rectangle(0, 0, w, h).Style(style);
      shapes.Rectangle(1, 1, int16_t(w / 3), int16_t(h - 1));
      shapes.Ellipse(int16_t(w / 3), 0, int16_t(2 * w / 3 + 1), int16_t(h / 2));
      shapes.RoundRect(int16_t(w / 3), int16_t(h / 2), w, h, int16_t(w / 4), int16_t(h / 4));
      shapes.Ellipse(int16_t(2 * w / 3), 1, int16_t(w - 1), int16_t(h / 3));
      const std::vector<uint8_t> wmfBytes = shapes.Wmf();
      const std::vector<uint8_t> emfBytes = shapes.Emf();
      const CPicture wmf = DecodePicture(wmfBytes.data(), wmfBytes.size(), PF_WMF);
      const CPicture emf = DecodePicture(emfBytes.data(), emfBytes.size(), PF_WMF);
      ASSERT_EQ(emf.GetWidth(), wmf.GetWidth());
      ASSERT_EQ(emf.GetHeight(), wmf.GetHeight());
      int differing = 0;
      for (uint32_t y = 0; y < wmf.GetHeight(); ++y)
        for (uint32_t x = 0; x < wmf.GetWidth(); ++x)
          if (emf.GetGrayLevel(x, y) != wmf.GetGrayLevel(x, y) && ++differing <= 5)
            ADD_FAILURE() << "pixel " << x << ", " << y << ": "
                          << int(emf.GetGrayLevel(x, y)) << " where the Windows metafile has "
                          << int(wmf.GetGrayLevel(x, y));
      EXPECT_EQ(differing, 0);
    }
  }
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
