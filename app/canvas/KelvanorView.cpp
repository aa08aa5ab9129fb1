//===- KelvanorView.cpp - The net canvas view: painting and messages ------===//

#include "app/canvas/KelvanorView.h"

#include "app/common/AppSettings.h"
#include "app/canvas/QtDrawContext.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/NetCanvas.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ViewSettings.h"
#include "document/undo/CmdContext.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "training/TeachRunState.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QPalette>
#include <QWindow>

#include <utility>

namespace {

/// Whether the device areas \p a and \p b overlap.
bool Meets(const CRect &a, const CRect &b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

/// Marks the winner neuron of \p net while winners are shown and it is visible.
void DrawWinnerMark(CNeuronNet &net, IDrawContext &dc) {
  if (g_showWinner.load())
    if (CNeuron *winner = net.GetWinner(); winner && winner->IsVisible())
      winner->DrawWinnerMark(dc);
}

} // namespace

CNetCanvas::ElementFilter CKelvanorView::ClipFilter(const IDrawContext &dc, const CRect *clip) {
  return [&dc, clip](const CGraphObj &element) {
    if (!clip)
      return true;
    CRect area(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);
    element.GetDeviceRect(area, dc);
    area.NormalizeRect();
    area.InflateRect(2, 2);
    return Meets(area, *clip);
  };
}

void CKelvanorView::DrawWinnerMarkOf(CNeuronNet &net, IDrawContext &dc) {
  DrawWinnerMark(net, dc);
}

CKelvanorView::CKelvanorView(CKelvanorDoc &doc, QWidget *parent) : QWidget(parent), m_doc(doc) {
  setObjectName("kelvanorView");
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_position.zoom = doc.ViewState().zoom;
  m_doc.SetViewGrid(&m_grid);
  m_menuRunner = [](QMenu &menu, const QPoint &at) { return menu.exec(at); };
  UpdateCursor();
  m_settleTimer.setSingleShot(true);
  m_settleTimer.setInterval(kSettleMilliseconds);
  connect(&m_settleTimer, &QTimer::timeout, this, &CKelvanorView::StartExactPicture);
  m_sliceTimer.setInterval(0);
  connect(&m_sliceTimer, &QTimer::timeout, this, &CKelvanorView::ContinueExactPicture);
}

CKelvanorView::~CKelvanorView() {
  if (m_doc.GetViewGrid() == &m_grid)
    m_doc.SetViewGrid(nullptr);
  // No run may wait for a view that is gone.
  AcknowledgeRuns();
}

//===----------------------------------------------------------------------===//
// Coordinates and zoom
//===----------------------------------------------------------------------===//

std::optional<SMapping> CKelvanorView::PrepareMapping() {
  m_doc.ViewState().zoom = m_position.zoom;
  return ComputeScreenMapping(CSize(width(), height()), m_position);
}

CQtDrawContext CKelvanorView::MakeClientContext() {
  return CQtDrawContext(nullptr, PrepareMapping().value_or(SMapping()));
}

CPoint CKelvanorView::ClientToCanvas(QPoint point) {
  return MakeClientContext().DPtoLP(CPoint(point.x(), point.y()));
}

QPoint CKelvanorView::CanvasToClient(CPoint point) {
  const CPoint d = MakeClientContext().LPtoDP(point);
  return QPoint(d.x, d.y);
}

void CKelvanorView::SetPosition(const SViewPosition &position) {
  m_position = position;
  m_position.zoom = LimitZoom(position.zoom);
  InvalidateAll();
}

void CKelvanorView::ZoomBy(double factor) {
  ::ZoomBy(factor, m_position, m_pendingZoomCentre);
  InvalidateAll();
}

void CKelvanorView::ZoomFit() {
  CNeuronNet &net = m_doc.Net();
  if (net.GetNeurons().empty() && net.GetGroups().empty())
    return;
  CRect bounds;
  {
    std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
    CNetCanvas(net).GetBoundingRect(bounds);
  }
  if (ZoomToFit(bounds, CSize(width(), height()), m_position))
    InvalidateAll();
}

//===----------------------------------------------------------------------===//
// Painting
//===----------------------------------------------------------------------===//

QColor CKelvanorView::BackgroundColor() {
  if (g_displayCache.load() && g_blackBackground.load())
    return Qt::black;
  return QGuiApplication::palette().color(QPalette::Base);
}

void CKelvanorView::StoreDrawingMode(CNeuronNet &net) {
  int32_t flags = net.m_displayFlags & ~(kDrawLinksInFront | CNeuronNet::kShowLinks |
                                         CNeuronNet::kShowLinkTransport);
  if (g_linksInFront.load())
    flags |= kDrawLinksInFront;
  if (g_showLinks.load())
    flags |= CNeuronNet::kShowLinks;
  if (g_showSpikes.load())
    flags |= CNeuronNet::kShowLinkTransport;
  // Written only on a change: a think run may read the flags meanwhile.
  if (net.m_displayFlags != flags)
    net.m_displayFlags = flags;
}

void CKelvanorView::PrepareDrawing(CNeuronNet &net) {
  StoreDrawingMode(net);
  if (net.m_displayFlags & CNeuronNet::kShowLinkTransport)
    m_doc.BringLinkStatesUpToDate();
}

void CKelvanorView::DrawNetElements(CNeuronNet &net, CQtDrawContext &dc, const CRect *clip,
                                    const std::vector<uint32_t> *links) {
  const auto meets = ClipFilter(dc, clip);
  const CNetCanvas canvas(net);
  if (links)
    canvas.DrawListedLinks(dc, meets, (net.m_displayFlags & kDrawLinksInFront) != 0, *links);
  else if (net.m_displayFlags & kDrawLinksInFront)
    canvas.DrawLinksInFront(dc, meets);
  else
    canvas.DrawLinksBehind(dc, meets);
  DrawWinnerMark(net, dc);
}

void CKelvanorView::DrawScene(CQtDrawContext &dc, QPainter &painter, const CRect &deviceClip,
                              QPoint offset) {
  CNeuronNet *net = m_doc.GetActiveNet();
  if (!net)
    return;
  std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
  PrepareDrawing(*net);
  m_grid.Draw(dc);
  // PaintDense has just measured the view: of a big net only the links that
  // lie in it are drawn.
  const bool culled = m_coverage.complete && m_coverageKey && m_coverageKey->geometry.net == net;
  DrawNetElements(*net, dc, &deviceClip, culled ? &m_coverage.crossing : nullptr);
  DrawOverlays(dc, painter, offset);
}

void CKelvanorView::DrawOverlays(CQtDrawContext &dc, QPainter &painter, QPoint offset) {
  if (const CNeuron *floating = m_doc.GetFloatingNeuron())
    const_cast<CNeuron *>(floating)->Draw(dc, false, false);
  for (CLink *link : m_doc.m_pendingLinks)
    link->Draw(dc, false, false);
  if (!m_rubberBand.isEmpty() && (m_mode == kModeStandard || m_mode == kModeZoomRect)) {
    QPen pen(Qt::gray, 2, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_rubberBand.translated(-offset));
  }
  if (m_doc.m_placingActivationPaste)
    for (CNeuron *neuron : m_doc.GetElementClipboard().GetNeurons())
      neuron->Draw(dc, true, true);
}

void CKelvanorView::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  const std::optional<SMapping> mapping = PrepareMapping();
  if (!g_screenUpdateEnabled.load() || !m_screenUpdate || !mapping) {
    painter.fillRect(event->rect(), BackgroundColor());
    if (m_ackAfterPaint) {
      m_ackAfterPaint = false;
      AcknowledgeRuns();
    }
    return;
  }
  const QRect clip = event->rect();
  if (m_frozen) {
    painter.fillRect(clip, BackgroundColor());
    painter.drawImage(clip, m_frozenPicture, clip);
    return;
  }
  if (PaintDense(painter, clip, *mapping)) {
    if (m_ackAfterPaint) {
      m_ackAfterPaint = false;
      AcknowledgeRuns();
    }
    return;
  }
  if (g_displayCache.load()) {
    // The clip box grown by one unit, drawn off screen, then copied.
    CQtDrawContext measure(nullptr, *mapping);
    CRect logical = measure.DPtoLP(ToCRect(clip));
    logical.NormalizeRect();
    logical.InflateRect(1, 1);
    CRect device = measure.LPtoDP(logical);
    device.NormalizeRect();
    const QRect area = ToQRect(device).intersected(rect()).united(clip);
    if (area.isEmpty())
      return;
    QImage cache(area.size(), QImage::Format_RGB32);
    cache.fill(BackgroundColor());
    {
      QPainter cachePainter(&cache);
      SMapping shifted = *mapping;
      shifted.viewportOrg = CPoint(-area.left(), -area.top());
      CQtDrawContext dc(&cachePainter, shifted);
      DrawScene(dc, cachePainter, CRect(0, 0, area.width(), area.height()), area.topLeft());
    }
    painter.drawImage(area.topLeft(), cache);
  } else {
    painter.fillRect(clip, BackgroundColor());
    CQtDrawContext dc(&painter, *mapping);
    DrawScene(dc, painter, ToCRect(clip), QPoint(0, 0));
  }
  if (m_ackAfterPaint) {
    m_ackAfterPaint = false;
    AcknowledgeRuns();
  }
}

void CKelvanorView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  PrepareMapping();
}

//===----------------------------------------------------------------------===//
// Updates and messages
//===----------------------------------------------------------------------===//

void CKelvanorView::InvalidateAll() {
  PrepareMapping();
  NotePictureChange();
  update();
}

bool CKelvanorView::CanPaint() const {
  const QWidget *top = window();
  return isVisible() && updatesEnabled() && !(top->windowState() & Qt::WindowMinimized) &&
         g_screenUpdateEnabled.load() && m_screenUpdate && width() > 0 && height() > 0;
}

void CKelvanorView::AcknowledgeRuns() {
  if (CEvent *think = m_doc.GetThinkViewAckEvent())
    think->Set();
  if (CEvent *teach = m_doc.GetTeachViewAckEvent())
    teach->Set();
}

QRegion CKelvanorView::AreasToRegion(const std::vector<CRect> &areas) {
  const std::optional<SMapping> mapping = PrepareMapping();
  if (!mapping)
    return QRegion();
  CQtDrawContext measure(nullptr, *mapping);
  // A region of many rectangles costs more to build and to hold than the
  // repaint it saves (Select All on a large net sends one per element):
  // beyond a few, their bounding rectangle is repainted.
  constexpr size_t kMostRectangles = 256;
  const bool bound = areas.size() > kMostRectangles;
  QRegion region;
  QRect box;
  for (const CRect &area : areas) {
    CRect device = measure.LPtoDP(area);
    device.NormalizeRect();
    // Pens are device pixels wide: a margin keeps outlines and labels in.
    device.InflateRect(4, 4);
    const QRect visible = ToQRect(device).intersected(rect());
    if (bound)
      box |= visible;
    else
      region += visible;
  }
  return bound ? QRegion(box) : region;
}

void CKelvanorView::RepaintAndAcknowledge(const QRegion &region, bool acknowledge) {
  if (region.isEmpty() || !CanPaint()) {
    if (acknowledge)
      AcknowledgeRuns();
    return;
  }
  if (!acknowledge) {
    update(region);
    return;
  }
  // Painted before the run goes on: the acknowledgement follows the paint.
  m_ackAfterPaint = true;
  repaint(region);
  if (m_ackAfterPaint) {
    // Qt had nothing to paint after all.
    m_ackAfterPaint = false;
    AcknowledgeRuns();
  }
}

void CKelvanorView::OnUpdate(int hint, const std::vector<CRect> *areas, bool valuesOnly) {
  // A run's steps change values only (activations, weights), never where
  // the elements lie, and so do the updates that say so (a run's last
  // one, which may come when the run counts as over already, the record of
  // a run closed after it, a change of the selection). The elements a
  // teacher adds or removes are counted apart (CoverageKey).
  const bool runUpdate = hint != kHintRedrawElements;
  const bool running = CKelvanorDoc::IsThinking() || CKelvanorDoc::IsTeaching();
  if ((runUpdate && running) || valuesOnly)
    NotePictureChange();
  else
    NoteContentChange();
  const bool painting = g_screenUpdateEnabled.load() && m_screenUpdate;
  QRegion region;
  if (painting) {
    if (hint == kHintRedrawElements || hint == kHintChangedElements)
      region = areas ? AreasToRegion(*areas) : QRegion();
    else
      region = QRegion(rect());
  }
  // Only the runs' updates (the changed elements, the whole window) answer
  // a waiting run: an answer to the document's own redraws would let a run
  // go on while the view still paints its previous step. While a run is
  // active the document's redraws wait for the run's next update, when the
  // run waits for the view and its elements hold still.
  if (!runUpdate && running) {
    m_deferredRegion += region;
    return;
  }
  if (runUpdate) {
    region += m_deferredRegion;
    m_deferredRegion = QRegion();
  }
  if (runUpdate && !running) {
    // Nothing waits to see this paint: a run that just ended, or the
    // document's records of it, each redraw the whole window of values.
    // Painted together, once, a big net's picture is drawn once.
    AcknowledgeRuns();
    RepaintAndAcknowledge(region, false);
    return;
  }
  RepaintAndAcknowledge(region, runUpdate);
}

void CKelvanorView::SetMessageHandler(unsigned id, std::function<void(SAppMessage &)> handler) {
  m_messageHandlers[id] = std::move(handler);
}

void CKelvanorView::HandleMessage(SAppMessage &message) {
  switch (message.id) {
  case WM_APP_ERROR_GRAPH:
    m_doc.OnNetErrorGraphMessage();
    if (CEvent *point = m_doc.GetTeachPointAckEvent())
      point->Set();
    return;
  case WM_APP_TEACH_DONE:
    m_doc.OnTeacherFinished(static_cast<uint64_t>(message.wParam));
    // The run changed values; what else changed meanwhile was noted when
    // its update came.
    NotePictureChange();
    update(std::exchange(m_deferredRegion, QRegion()));
    return;
  case WM_APP_UPDATE_VIEW: {
    // The changed elements travel with the message as areas: the list the
    // run fills is never read here, so a run that stopped waiting cannot
    // change it under the view.
    const std::vector<CRect> *areas = nullptr;
    if (auto *redraw = message.PayloadAs<CRedrawAreas>())
      areas = &redraw->m_areas;
    else if (auto *changed = message.PayloadAs<TMessageValue<std::vector<CRect>>>())
      areas = &changed->m_value;
    // Hint 3 without areas (the end of a run, a teach step shown without
    // view updates) has nothing to redraw; the run is answered at once.
    OnUpdate(static_cast<int>(message.wParam), areas, message.lParam == kUpdateValuesOnly);
    return;
  }
  case WM_APP_THINK_DONE:
    m_doc.OnThinkDone();
    NotePictureChange();
    update(std::exchange(m_deferredRegion, QRegion()));
    return;
  case WM_APP_REMOTE_THINK:
    if (!g_remoteThinkEnabled.load())
      return;
    if (CKelvanorDoc::IsTeaching())
      m_doc.RequestTeacherStop();
    m_doc.ThinkSteps(1, false);
    return;
  case WM_APP_DEBUGGER_CONTINUE:
  case WM_APP_DEBUGGER_BREAK:
    return;
  case WM_COMMAND: {
    // A command posted by the document (zoom to fit after loading, ...).
    const int id = static_cast<int>(message.wParam);
    if (!OnCommand(id))
      Q_EMIT CommandRequested(id);
    return;
  }
  default:
    break;
  }
  auto found = m_messageHandlers.find(message.id);
  if (found != m_messageHandlers.end() && found->second)
    found->second(message);
}

//===----------------------------------------------------------------------===//
// Screen update, copy and print
//===----------------------------------------------------------------------===//

void CKelvanorView::EnableScreenUpdate(bool on) {
  const bool was = m_screenUpdate;
  m_screenUpdate = on;
  g_screenUpdateEnabled.store(on);
  if (was || !on)
    return;
  CNeuronNet &net = m_doc.Net();
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  // The net may have changed in any way while nothing was shown.
  NoteContentChange();
  InvalidateAll();
}

QImage CKelvanorView::RenderSelection() {
  if (!m_doc.m_selAny)
    return QImage();
  CRect rect;
  {
    std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
    m_doc.GetSelectionRect(rect);
  }
  rect.NormalizeRect();
  const CSize size = CopyPictureSize(rect.Size());
  // Nothing to show: no picture (a zero-sized bitmap is not put anywhere).
  if (size.cx <= 0 || size.cy <= 0)
    return QImage();
  QImage image(size.cx, size.cy, QImage::Format_RGB32);
  image.fill(BackgroundColor());
  QPainter painter(&image);
  SMapping mapping;
  mapping.windowOrg = rect.TopLeft();
  mapping.windowExt = rect.Size();
  mapping.viewportExt = size;
  CQtDrawContext dc(&painter, mapping);
  CNeuronNet &net = m_doc.Net();
  std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
  StoreDrawingMode(net);
  CNetCanvas canvas(net);
  canvas.StartWalk();
  while (CGraphObj *element = canvas.NextVisibleElement(false))
    if (element->m_selected)
      element->Draw(dc, false, false);
  DrawWinnerMark(net, dc);
  return image;
}

bool CKelvanorView::CopyNetAsBitmap() {
  const QImage image = RenderSelection();
  if (image.isNull())
    return false;
  QGuiApplication::clipboard()->setImage(image);
  return true;
}

void CKelvanorView::DrawForPrint(QPainter &painter, QSize page) {
  SViewPosition position = m_position;
  const std::optional<SMapping> mapping =
      ComputePrintMapping(CSize(page.width(), page.height()), position);
  if (!mapping)
    return;
  CNeuronNet *net = m_doc.GetActiveNet();
  if (!net)
    return;
  CQtDrawContext dc(&painter, *mapping);
  std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
  PrepareDrawing(*net);
  DrawNetElements(*net, dc, nullptr);
}
