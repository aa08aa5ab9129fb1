//===- LayerLabelTest.cpp - The layer label of a hidden neuron on screen --===//
//
// The hidden neurons of a 2-2-1 net drawn through the program's drawing
// context into a picture, at the view's first zoom and closer: the layer
// label ("H1") stands whole on its grey background (the label's box is
// narrower than the text), once, within the neuron's area.
//
//===----------------------------------------------------------------------===//

#include "app/canvas/QtDrawContext.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ViewSettings.h"
#include "support/NetBuilder.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

/// The label background of the neurons' marks.
constexpr QRgb kLabelGrey = 0xFFC8C8C8;

/// A 2-2-1 net: two inputs, two hidden neurons in one layer, one output.
struct STwoTwoOneNet {
  STwoTwoOneNet() {
    CNetBuilder build(net);
    CNeuron *in1 = build.Neuron(NT_INPUT, "", {14700, 14700});
    CNeuron *in2 = build.Neuron(NT_INPUT, "", {14880, 14700});
    hidden = {build.Neuron(NT_HIDDEN, "", {14700, 14880}),
              build.Neuron(NT_HIDDEN, "", {14880, 14880})};
    CNeuron *out = build.Neuron(NT_OUTPUT, "", {14790, 15060});
    for (CNeuron *h : hidden) {
      build.Link(in1, h);
      build.Link(in2, h);
      build.Link(h, out);
      // Only the layer label is drawn on the grey background.
      h->m_displayName = false;
    }
    net.AnalyseStructure(nullptr, false);
  }
  CNeuronNet net;
  std::vector<CNeuron *> hidden;
};

/// The bounding box of the pixels of colour \p colour in \p image (empty
/// when there are none) and their number.
QRect BoxOf(const QImage &image, QRgb colour, int &count) {
  QRect box;
  count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == colour) {
        box |= QRect(x, y, 1, 1);
        ++count;
      }
  return box;
}

TEST(LayerLabelTest, AHiddenNeuronsLayerLabelStandsWholeOnceWithinTheNeuron) {
  const bool layersShown = g_showLayerInfo;
  g_showLayerInfo = true;
  STwoTwoOneNet n;
  // Device pixels per canvas unit: the view's first zoom (1000 units over
  // 800 pixels), one, four.
  struct SZoom {
    int units;
    int pixels;
  };
  for (const SZoom zoom : {SZoom{1000, 800}, SZoom{1, 1}, SZoom{1, 4}}) {
    for (CNeuron *neuron : n.hidden) {
      SCOPED_TRACE(testing::Message() << zoom.pixels << " pixels per " << zoom.units << " units");
      ASSERT_EQ(neuron->GetLayerLabel(), "H1");
      QImage image(400, 400, QImage::Format_RGB32);
      image.fill(Qt::black);
      SMapping mapping;
      mapping.windowOrg = neuron->m_position - CSize(60, 60);
      mapping.windowExt = CSize(zoom.units, zoom.units);
      mapping.viewportExt = CSize(zoom.pixels, zoom.pixels);
      CRect area;
      CSize text;
      {
        QPainter painter(&image);
        CQtDrawContext dc(&painter, mapping);
        neuron->Draw(dc, false, false);
        neuron->GetDeviceRect(area, dc);
        dc.SelectFont(SFont{neuron->m_width / 3, false, ""});
        text = dc.GetTextExtent("H1");
      }
      int count = 0;
      const QRect label = BoxOf(image, kLabelGrey, count);
      ASSERT_FALSE(label.isEmpty()) << "no layer label";
      // One background, filled: drawn once.
      EXPECT_GE(count, label.width() * label.height() / 2);
      // Whole: as wide as the text at this zoom.
      const int textWidth = text.cx * zoom.pixels / zoom.units;
      EXPECT_GE(label.width() + 2, textWidth) << "the label is cut to " << label.width()
                                              << " of " << textWidth << " pixels";
      // Within the neuron's area, below its body's middle.
      const QRect neuronArea(QPoint(area.left, area.top), QPoint(area.right, area.bottom));
      EXPECT_TRUE(neuronArea.contains(label))
          << "label " << label.x() << "," << label.y() << " " << label.width() << "x"
          << label.height() << " outside the neuron's area " << area.left << "," << area.top
          << "-" << area.right << "," << area.bottom;
      const CPoint middle = mapping.ToDevice(neuron->m_position);
      EXPECT_GT(label.top(), middle.y);
      EXPECT_LT(label.left(), middle.x);
    }
  }
  g_showLayerInfo = layersShown;
}

} // namespace
