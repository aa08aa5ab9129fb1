//===- QtMetafileRenderer.cpp - Metafiles drawn with Qt -------------------===//

#include "app/lessons/QtMetafileRenderer.h"

#include "app/lessons/GdiPixelDevice.h"
#include "app/lessons/MetafileSvg.h"
#include "app/lessons/WmfPainter.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

/// Draws the enhanced metafile's SVG form onto \p image.
void DrawEmf(const uint8_t *data, size_t size, const SMetafileHeader &header, QImage &image) {
  const std::string svg = MetafileToSvg(data, size, header);
  QSvgRenderer renderer(QByteArray::fromRawData(svg.data(), qsizetype(svg.size())));
  if (!renderer.isValid())
    throw CPictureException("Windows metafile picture: the drawing cannot be read");
  // An enhanced metafile's drawing is in device pixels from its bounds'
  // corner: one pixel each.
  const QRectF area(0, 0, image.width(), image.height());
  renderer.setViewBox(area);
  // Drawn as the Windows drawing interface draws: Qt SVG would smooth each
  // outline across the shape's edge.
  CGdiPixelDevice device(image);
  QPainter painter(&device);
  renderer.render(&painter, area);
}

} // namespace

void CQtMetafileRenderer::Render(const uint8_t *data, size_t size, const SMetafileHeader &header,
                                 CPicture &picture) {
  const int width = int(picture.GetWidth());
  const int height = int(picture.GetHeight());
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull())
    throw CPictureException("Windows metafile picture: out of memory");
  image.fill(Qt::white);
  if (header.kind == MK_EMF) {
    DrawEmf(data, size, header, image);
  } else {
    QPainter painter(&image);
    PlayWmfOnPainter(data, size, header, painter, width, height);
  }
  for (int y = 0; y < height; ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < width; ++x)
      picture.SetPixel(uint32_t(x), uint32_t(y), uint8_t(qRed(line[x])), uint8_t(qGreen(line[x])),
                       uint8_t(qBlue(line[x])));
  }
}
