//===- KelvanorViewDetail.cpp - The net canvas view: dense views ----------===//
//
// The pictures of a view whose links lie far below a pixel apart: the sample
// shown at once, and the exact picture drawn in slices once the view holds
// still (see the file comment of KelvanorView.h).
//
//===----------------------------------------------------------------------===//

#include "app/canvas/KelvanorView.h"

#include "app/common/AppSettings.h"
#include "app/canvas/QtDrawContext.h"
#include "core/NeuronNet.h"
#include "core/ViewSettings.h"
#include "document/KelvanorDoc.h"

#include <QPainter>

#include <mutex>

CKelvanorView::SPictureKey CKelvanorView::PictureKey(const CNeuronNet &net,
                                                     const SMapping &mapping) const {
  SPictureKey key;
  key.mapping = mapping;
  key.width = width();
  key.height = height();
  key.net = &net;
  key.neurons = net.GetNeurons().size();
  key.groups = net.GetGroups().size();
  key.links = net.GetLinks().size();
  key.changes = m_changes;
  key.displayFlags = net.m_displayFlags;
  key.gridSpacing = m_grid.m_spacing;
  key.gridShown = m_grid.m_shown;
  key.weightDecimals = g_weightDecimals.load();
  key.activationDecimals = g_activationDecimals.load();
  key.showWinner = g_showWinner.load();
  key.background = BackgroundColor().rgb();
  return key;
}

CKelvanorView::SCoverageKey CKelvanorView::CoverageKey(const CNeuronNet &net,
                                                       const SMapping &mapping) const {
  SCoverageKey key;
  key.geometry.net = &net;
  key.geometry.neurons = net.GetNeurons().size();
  key.geometry.groups = net.GetGroups().size();
  key.geometry.links = net.GetLinks().size();
  key.geometry.changes = m_geometryChanges;
  key.geometry.teachStructureChanges = m_doc.GetTeachStructureChanges();
  key.geometry.displayFlags = net.m_displayFlags;
  key.mapping = mapping;
  key.width = width();
  key.height = height();
  return key;
}

void CKelvanorView::NoteContentChange() {
  ++m_changes;
  ++m_geometryChanges;
}

void CKelvanorView::NotePictureChange() { ++m_changes; }

void CKelvanorView::RedrawChanged(const QRect &area) {
  NoteContentChange();
  if (area.isNull())
    update();
  else
    update(area);
}

void CKelvanorView::DropDensePictures() {
  m_settleTimer.stop();
  m_sliceTimer.stop();
  m_samplePicture = QImage();
  m_sampleKey.reset();
  m_exactPicture = QImage();
  m_exactKey.reset();
  m_exactDone = false;
  m_showsSample = false;
}

bool CKelvanorView::PaintDense(QPainter &painter, const QRect &clip, const SMapping &mapping) {
  CNeuronNet *net = m_doc.GetActiveNet();
  if (!net)
    return false;
  std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
  StoreDrawingMode(*net);
  const SPictureKey key = PictureKey(*net, mapping);
  const SCoverageKey coverageKey = CoverageKey(*net, mapping);
  if (net->GetLinks().size() < kMinSampledLinks) {
    // Too few links to be sampled at any zoom.
    m_linkGeometry.Clear();
    m_geometryKey.reset();
    m_coverage = SLinkCoverage();
    m_coverageKey = coverageKey;
  } else if (m_coverageKey != coverageKey) {
    // A zoom or scroll step measures the links' geometry kept since the
    // net last changed, from its front (LinkGeometry.h).
    if (m_geometryKey != coverageKey.geometry) {
      m_linkGeometry.Build(*net);
      ++m_linkGeometryBuilds;
      m_geometryKey = coverageKey.geometry;
    }
    MeasureLinkCoverage(m_linkGeometry, mapping, CRect(0, 0, width(), height()), m_coverage);
    m_coverageKey = coverageKey;
  }
  if (!NeedsLevelOfDetail(m_coverage)) {
    if (m_sampleKey || m_exactKey)
      DropDensePictures();
    return false;
  }
  const bool exact = m_exactDone && m_exactKey == key;
  if (!exact) {
    if (m_sampleKey != key) {
      PrepareDrawing(*net);
      DrawSamplePicture(*net, mapping, key);
    }
    // The rest of the window may still show the exact picture of before:
    // the whole window shows the sample.
    if (!m_showsSample && clip != rect())
      update();
    // The exact picture follows once the view holds still.
    if (!m_sliceTimer.isActive() || m_exactKey != key)
      m_settleTimer.start();
  }
  painter.drawImage(clip, exact ? m_exactPicture : m_samplePicture, clip);
  CQtDrawContext dc(&painter, mapping);
  DrawOverlays(dc, painter, QPoint(0, 0));
  m_showsSample = !exact;
  return true;
}

void CKelvanorView::DrawSamplePicture(CNeuronNet &net, const SMapping &mapping,
                                      const SPictureKey &key) {
  if (m_samplePicture.size() != size())
    m_samplePicture = QImage(size(), QImage::Format_RGB32);
  m_samplePicture.fill(BackgroundColor());
  QPainter painter(&m_samplePicture);
  CQtDrawContext dc(&painter, mapping);
  m_grid.Draw(dc);
  const CRect clip(0, 0, width(), height());
  CSlicedNetDrawing drawing;
  drawing.Start((net.m_displayFlags & kDrawLinksInFront) != 0, &m_coverage);
  drawing.Continue(net, dc, ClipFilter(dc, &clip), CSlicedNetDrawing::Clock::time_point::max());
  DrawWinnerMarkOf(net, dc);
  m_sampleKey = key;
  ++m_samplePicturesDrawn;
}

void CKelvanorView::StartExactPicture() {
  CNeuronNet *net = m_doc.GetActiveNet();
  const std::optional<SMapping> mapping = PrepareMapping();
  if (!net || !mapping || m_frozen)
    return;
  std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
  StoreDrawingMode(*net);
  const SPictureKey key = PictureKey(*net, *mapping);
  // A view that changed meanwhile is measured by its next paint.
  if (m_coverageKey != CoverageKey(*net, *mapping) || !NeedsLevelOfDetail(m_coverage))
    return;
  PrepareDrawing(*net);
  m_exactKey = key;
  m_exactDone = false;
  if (m_exactPicture.size() != size())
    m_exactPicture = QImage(size(), QImage::Format_RGB32);
  m_exactPicture.fill(BackgroundColor());
  {
    QPainter painter(&m_exactPicture);
    CQtDrawContext dc(&painter, *mapping);
    m_grid.Draw(dc);
  }
  m_exactDrawing.Start((net->m_displayFlags & kDrawLinksInFront) != 0);
  m_sliceTimer.start();
}

void CKelvanorView::ContinueExactPicture() {
  CNeuronNet *net = m_doc.GetActiveNet();
  const std::optional<SMapping> mapping = PrepareMapping();
  if (!net || !mapping || m_frozen || !m_exactKey) {
    m_sliceTimer.stop();
    return;
  }
  std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
  if (m_exactKey != PictureKey(*net, *mapping)) {
    // The view or the net changed: the next paint starts again.
    m_sliceTimer.stop();
    m_exactKey.reset();
    return;
  }
  QPainter painter(&m_exactPicture);
  CQtDrawContext dc(&painter, *mapping);
  const CRect clip(0, 0, width(), height());
  const auto deadline =
      CSlicedNetDrawing::Clock::now() + std::chrono::milliseconds(kSliceMilliseconds);
  if (!m_exactDrawing.Continue(*net, dc, ClipFilter(dc, &clip), deadline))
    return;
  DrawWinnerMarkOf(*net, dc);
  m_sliceTimer.stop();
  m_exactDone = true;
  update();
}

void CKelvanorView::RenderClient(QImage &image) {
  QPainter painter(&image);
  const std::optional<SMapping> mapping = PrepareMapping();
  if (!mapping)
    return;
  const QRect all = rect();
  if (PaintDense(painter, all, *mapping))
    return;
  painter.fillRect(all, BackgroundColor());
  CQtDrawContext dc(&painter, *mapping);
  DrawScene(dc, painter, ToCRect(all), QPoint(0, 0));
}

void CKelvanorView::FreezePicture(bool frozen) {
  if (frozen == m_frozen)
    return;
  if (frozen) {
    // What the window shows now, drawn while the net may still be read.
    m_frozenPicture = grab().toImage();
    m_settleTimer.stop();
    m_sliceTimer.stop();
    m_exactKey.reset();
    m_frozen = true;
    return;
  }
  m_frozen = false;
  m_frozenPicture = QImage();
  // What changed meanwhile came through OnUpdate, which noted whether
  // places changed (an open) or values only (an Undo of a run's record): a
  // big net's link geometry is kept for the latter.
  NotePictureChange();
  update();
}
