//===- QtMetafileRendererTest.cpp - Metafiles drawn into patterns ---------===//
//
// Metafiles written by the tests, drawn by the program's renderer (libwmf and
// libemf2svg into SVG, Qt SVG onto the picture), and read into a pattern's
// inputs as any other picture.
//
//===----------------------------------------------------------------------===//

#include "app/lessons/QtMetafileRenderer.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "lessons/PictureToPattern.h"

#include "tests/support/MetafileBuilder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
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
      // The red band ends a pixel early: libemf2svg outlines every shape
      // half a pixel wide in its pen's place.
      {"bands.emf",
       CEmfBuilder(0, 0, 47, 23).Rectangle(0, 0, 16, 24, kBlack).Rectangle(16, 0, 31, 24, kRed).Get()},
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
