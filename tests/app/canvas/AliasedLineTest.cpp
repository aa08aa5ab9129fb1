//===- AliasedLineTest.cpp - One-pixel lines drawn straight into an image -===//
//
// DrawAliasedLine, and the drawing context that uses it, must set exactly the
// pixels Qt's raster engine sets for the same one-pixel line: the view's
// pictures drawn either way are compared pixel for pixel.

#include "app/canvas/AliasedLine.h"
#include "app/canvas/QtDrawContext.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr QRgb kBackground = 0xffffffffu;
constexpr QRgb kInk = 0xffc80a1eu;

/// \p image filled with the background.
QImage Blank(int width, int height, QImage::Format format = QImage::Format_RGB32) {
  QImage image(width, height, format);
  image.fill(kBackground);
  return image;
}

/// The line from \p a to \p b as Qt draws it with the pen the drawing
/// context gives a one-pixel solid line.
QImage DrawnByQt(int width, int height, QPoint a, QPoint b) {
  QImage image = Blank(width, height);
  QPainter painter(&image);
  QPen pen{QColor(kInk)};
  pen.setWidth(1);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.drawLine(a, b);
  return image;
}

/// The same line drawn by DrawAliasedLine; \p drawn says whether it drew.
QImage DrawnDirectly(int width, int height, QPoint a, QPoint b, bool &drawn) {
  QImage image = Blank(width, height);
  SPixelRows rows{reinterpret_cast<uint32_t *>(image.bits()), width, height,
                  int(image.bytesPerLine() / 4)};
  drawn = DrawAliasedLine(rows, a.x(), a.y(), b.x(), b.y(), kInk);
  return image;
}

/// The pixels where \p actual and \p expected differ, for the message.
std::string Differences(const QImage &actual, const QImage &expected) {
  std::string text;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x)
      if (actual.pixel(x, y) != expected.pixel(x, y) && text.size() < 200)
        text += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
  return text;
}

} // namespace

TEST(AliasedLine, SetsThePixelsQtSets) {
  struct SCase {
    QPoint a, b;
  };
  // Every octant, the axes, the diagonals, one-pixel steps, ends on the
  // image's edges and lines across it.
  const SCase cases[] = {{{10, 10}, {60, 10}},  {{60, 10}, {10, 10}},  {{10, 10}, {10, 70}},
                         {{10, 70}, {10, 10}},  {{0, 0}, {79, 79}},    {{79, 0}, {0, 79}},
                         {{5, 5}, {6, 5}},      {{5, 5}, {5, 6}},      {{5, 5}, {6, 6}},
                         {{3, 40}, {77, 43}},   {{77, 43}, {3, 40}},   {{40, 2}, {43, 77}},
                         {{43, 77}, {40, 2}},   {{0, 79}, {79, 78}},   {{20, 30}, {23, 31}},
                         {{20, 30}, {21, 33}},  {{79, 79}, {0, 78}},   {{50, 0}, {49, 79}}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.a.x()) + "," + std::to_string(c.a.y()) + " to " +
                 std::to_string(c.b.x()) + "," + std::to_string(c.b.y()));
    bool drawn = false;
    const QImage direct = DrawnDirectly(80, 80, c.a, c.b, drawn);
    const QImage qt = DrawnByQt(80, 80, c.a, c.b);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(direct, qt) << Differences(direct, qt);
  }

  // Random lines, long and short, of every slope.
  std::mt19937 random(17);
  for (int i = 0; i < 3000; ++i) {
    const int width = i % 2 ? 211 : 97, height = i % 2 ? 67 : 150;
    const QPoint a(int(random() % width), int(random() % height));
    QPoint b(int(random() % width), int(random() % height));
    if (i % 3 == 0)
      b = QPoint(std::clamp(a.x() + int(random() % 9) - 4, 0, width - 1),
                 std::clamp(a.y() + int(random() % 9) - 4, 0, height - 1));
    if (a == b)
      continue;
    bool drawn = false;
    const QImage direct = DrawnDirectly(width, height, a, b, drawn);
    const QImage qt = DrawnByQt(width, height, a, b);
    ASSERT_TRUE(drawn);
    ASSERT_EQ(direct, qt) << a.x() << "," << a.y() << " to " << b.x() << "," << b.y() << ":"
                          << Differences(direct, qt);
  }
}

TEST(AliasedLine, LeavesLinesOffTheImageAndPointsToQt) {
  bool drawn = true;
  EXPECT_EQ(DrawnDirectly(40, 40, {-1, 5}, {30, 5}, drawn), Blank(40, 40));
  EXPECT_FALSE(drawn);
  EXPECT_EQ(DrawnDirectly(40, 40, {3, 5}, {30, 40}, drawn), Blank(40, 40));
  EXPECT_FALSE(drawn);
  EXPECT_EQ(DrawnDirectly(40, 40, {7, 7}, {7, 7}, drawn), Blank(40, 40));
  EXPECT_FALSE(drawn);
}

/// The drawing context draws its one-pixel lines straight into an image
/// where it may, Qt draws the others: the picture is Qt's either way, also
/// with a painter moved by whole pixels, on lines reaching off the image,
/// and with pens, clips and hints that leave the line to Qt.
TEST(AliasedLine, TheDrawingContextDrawsAsQtDoes) {
  const std::vector<std::pair<QPoint, QPoint>> lines = {
      {{3, 4}, {70, 55}}, {{-20, 30}, {90, 2}}, {{40, -5}, {41, 80}}, {{12, 12}, {12, 12}},
      {{0, 0}, {79, 59}}, {{60, 50}, {2, 47}}};
  struct SSetUp {
    const char *name;
    std::function<void(QPainter &)> apply;
    SPen pen;
  };
  SPen plain;
  plain.width = 1;
  plain.color = SColor{30, 140, 220};
  SPen wide = plain;
  wide.width = 2;
  SPen dashed = plain;
  dashed.style = EPenStyle::dash;
  const SSetUp setUps[] = {
      {"plain", [](QPainter &) {}, plain},
      {"moved", [](QPainter &p) { p.translate(7, -3); }, plain},
      {"moved by a fraction", [](QPainter &p) { p.translate(0.5, 0.0); }, plain},
      {"clipped", [](QPainter &p) { p.setClipRect(10, 10, 40, 30); }, plain},
      {"antialiased", [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing); }, plain},
      {"wide pen", [](QPainter &) {}, wide},
      {"dashed pen", [](QPainter &) {}, dashed},
  };
  for (const SSetUp &setUp : setUps) {
    SCOPED_TRACE(setUp.name);
    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
      QImage viaContext = Blank(80, 60, format);
      QImage viaQt = Blank(80, 60, format);
      {
        QPainter painter(&viaContext);
        setUp.apply(painter);
        CQtDrawContext dc(&painter);
        dc.SelectPen(setUp.pen);
        for (const auto &[a, b] : lines) {
          dc.MoveTo(CPoint(a.x(), a.y()));
          dc.LineTo(CPoint(b.x(), b.y()));
        }
      }
      {
        QPainter painter(&viaQt);
        setUp.apply(painter);
        QPen pen(QColor(setUp.pen.color.red, setUp.pen.color.green, setUp.pen.color.blue));
        pen.setWidth(std::max(1, setUp.pen.width));
        pen.setStyle(setUp.pen.style == EPenStyle::dash ? Qt::DashLine : Qt::SolidLine);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(QBrush(QColor(255, 255, 255)));
        for (const auto &[a, b] : lines)
          painter.drawLine(a, b);
      }
      EXPECT_EQ(viaContext, viaQt) << Differences(viaContext, viaQt);
    }
  }
}
