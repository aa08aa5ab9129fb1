//===- KelvanorViewCommands.cpp - The net canvas view: its commands -------===//

#include "app/canvas/KelvanorView.h"

#include "app/common/AppSettings.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ViewSettings.h"
#include "document/KelvanorDoc.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <array>
#include <climits>
#include <string>

namespace {

using namespace viewcmd;

/// The commands the view carries out itself.
constexpr std::array kViewCommands = {
    kAddSingleNeurons, kStatistics,     kZoomIn,          kZoomOut,
    kZoomOneToOne,     kCentre,         kZoomRect,        kStandardMode,
    kOutputLinks,      kInputLinks,     kLinksInFront,    kExtraSelection,
    kClearExtraSelection, kZoomFit,     kShowGrid,
    kSnapToGrid,       kMoveWindow,     kShowLinks,       kUpdateViewDuringTeach,
    kShowSpikes,       kUseDisplayCache, kBlackBackground, kShowLayerInfo,
    kShowFireIndicators, kUpdateViewDuringThink, kShowWinner, kPrint,
    kPrintDirect,      kPrintPreview,   kPrintSetup,      kApplyQuickActivation,
};

/// Flips \p flag.
void Toggle(std::atomic<bool> &flag) { flag.store(!flag.load()); }

} // namespace

// The span points at a constant array that lives for the whole program, so callers may keep it.
// IsViewCommand searches the same array, while OnCommand has its own switch: a new command has to
// be entered in both.
std::span<const int> CKelvanorView::ViewCommands() { return kViewCommands; }

bool CKelvanorView::IsViewCommand(int id) {
  return std::find(kViewCommands.begin(), kViewCommands.end(), id) != kViewCommands.end();
}

// Goes through the document's UpdateAllViews instead of invalidating this widget. A net without
// neurons still sends the update, with an empty list.
void CKelvanorView::RefreshAllNeurons() {
  const std::vector<CNeuron *> &neurons = m_doc.Net().GetNeurons();
  const CGraphObjList redraw(neurons.begin(), neurons.end());
  m_doc.UpdateAllViews(kHintRedrawElements, &redraw);
}

std::string CKelvanorView::StatisticsText() const {
  // With 12 neurons and 30 links the text is a heading line, then 12, an empty line and "(30
  // Link(s))".
  return "Current number of neurons in net: \r\n" +
         std::to_string(m_doc.Net().GetNeurons().size()) + "\n\n" + "(" +
         std::to_string(m_doc.Net().GetLinks().size()) + " Link(s))";
}

bool CKelvanorView::OnCommand(int id) {
  // Runs ahead of the switch, so every command below starts from current link states; an id the
  // view then refuses has triggered it too.
  m_doc.BringLinkStatesUpToDate();
  switch (id) {
  case kAddSingleNeurons:
    // Choosing the command a second time leaves the mode, and SetMode then removes the floating
    // neuron.
    if (m_mode == kModePlaceNeurons) {
      SetMode(kModeStandard);
      return true;
    }
    if (m_mode == kModeStandard)
      m_doc.CancelInsert();
    SetMode(kModePlaceNeurons);
    // The new neuron starts where the mouse was last seen, and m_floatingPoint records that same
    // spot as its last position. It is drawn as an overlay on top of the net, hence the plain
    // repaint request.
    m_doc.BeginPlaceNeuron(m_lastMousePoint);
    m_floatingPoint = m_lastMousePoint;
    update();
    return true;
  case kStandardMode:
    SetMode(kModeStandard);
    return true;
  case kZoomRect:
    SetMode(m_mode == kModeZoomRect ? kModeStandard : kModeZoomRect);
    return true;
  case kZoomIn:
    ZoomBy(kZoomInFactor);
    return true;
  case kZoomOut:
    ZoomBy(kZoomOutFactor);
    return true;
  case kZoomOneToOne:
    m_position.zoom = 1.0;
    InvalidateAll();
    return true;
  case kCentre:
    m_position.centred = true;
    InvalidateAll();
    return true;
  case kZoomFit:
    ZoomFit();
    return true;
  case kMoveWindow:
    // Any pan mode other than 0 falls back to 0: 0 becomes 1, while 1 or 2 becomes 0.
    m_panMode = m_panMode == 0 ? 1 : 0;
    UpdateCursor();
    return true;
  case kOutputLinks:
  case kInputLinks:
    // Leaving the other modes comes first, so a floating neuron is gone before links are started.
    // Links already pending are kept and no second set is begun.
    SetMode(kModeStandard);
    if (m_doc.m_pendingLinks.empty())
      m_doc.InsertLinks(id == kOutputLinks, m_lastMousePoint);
    return true;
  case kExtraSelection:
    m_doc.ApplyExtraSelection();
    return true;
  case kClearExtraSelection:
    m_doc.ClearExtraSelection();
    return true;
  case kStatistics:
    GetUiService().MessageBox(StatisticsText(), "Info", MB_OK);
    return true;
  case kShowLinks:
    Toggle(g_showLinks);
    StoreDrawingMode(m_doc.Net());
    // Hidden links must not stay selected or half inserted. Pending insertions are cancelled, then
    // the mark is cleared on each selected link, and only then is the selection updated, so that
    // it sees the cleared marks.
    if (!g_showLinks.load()) {
      m_doc.CancelInsert();
      for (CLink *link : m_doc.m_selectedLinks)
        link->m_selected = false;
      m_doc.UpdateSelection();
      m_doc.m_selLinks = false;
    }
    InvalidateAll();
    return true;
  case kShowSpikes:
    Toggle(g_showSpikes);
    InvalidateAll();
    return true;
  case kLinksInFront:
    Toggle(g_linksInFront);
    InvalidateAll();
    return true;
  case kShowFireIndicators:
    Toggle(g_showFireIndicators);
    // The indicators belong to the neurons, so a redraw of the neurons is enough here, as it is
    // for the winner and the layer info.
    RefreshAllNeurons();
    return true;
  case kShowWinner:
    Toggle(g_showWinner);
    RefreshAllNeurons();
    return true;
  case kShowLayerInfo:
    Toggle(g_showLayerInfo);
    RefreshAllNeurons();
    return true;
  case kUseDisplayCache:
    Toggle(g_displayCache);
    InvalidateAll();
    return true;
  case kBlackBackground:
    Toggle(g_blackBackground);
    InvalidateAll();
    return true;
  case kShowGrid:
    m_grid.m_shown = !m_grid.m_shown;
    m_grid.SetAsDefault();
    InvalidateAll();
    return true;
  case kSnapToGrid:
    m_grid.m_snapOn = !m_grid.m_snapOn;
    // Only the snap setting goes into the defaults here, whereas showing the grid stores the grid
    // through SetAsDefault. No repaint is requested for snapping.
    g_gridDefaults.snapOn = m_grid.m_snapOn;
    return true;
  case kUpdateViewDuringTeach:
    Toggle(g_updateViewDuringTeach);
    return true;
  case kApplyQuickActivation:
    SetSelectedActivation(g_quickActivation.load());
    return true;

  case kUpdateViewDuringThink:
    Toggle(g_updateViewDuringThink);
    return true;
  case kPrint:
  case kPrintDirect:
    OnFilePrint(id == kPrintDirect);
    return true;
  case kPrintPreview:
    OnFilePrintPreview();
    return true;
  case kPrintSetup:
    OnFilePrintSetup();
    return true;
  default:
    return false;
  }
}

bool CKelvanorView::IsCommandEnabled(int id) const {
  const bool idle = CKelvanorDoc::IsIdle();
  // Pending means an insertion is under way, either links waiting for their other end or a neuron
  // still floating; both link commands are blocked meanwhile.
  const bool pending = !m_doc.m_pendingLinks.empty() || m_doc.GetFloatingNeuron();
  const CNeuronNet &net = m_doc.Net();
  switch (id) {
  case kAddSingleNeurons:
    return idle;
  case kStandardMode:
    return m_mode != kModeStandard;
  case kZoomRect:
    // Stays enabled in the zoom mode itself so that the same command can switch it off again.
    return (m_mode == kModeStandard || m_mode == kModeZoomRect) && m_position.zoom < kMaxZoom &&
           m_panMode == 0;
  case kZoomIn:
    return m_position.zoom < kMaxZoom;
  case kZoomOut:
    return m_position.zoom > kMinZoom;
  case kCentre:
    return !m_position.centred;
  case kZoomFit:
    return !net.GetNeurons().empty() || !net.GetGroups().empty();
  case kMoveWindow:
    return m_panMode == 0 || m_panMode == 1;
  case kOutputLinks:
    return (m_doc.m_selNeurons || m_doc.m_selOutputPorts) && m_doc.AreLinksShown() && idle &&
           !pending;
  case kInputLinks:
    // Ports alone are not enough here, unlike for output links. If m_selNeuronsAllInput is set,
    // m_selInputPorts must be set as well; with a mixed selection of neurons it does not matter.
    return m_doc.m_selNeurons && m_doc.AreLinksShown() && idle && !pending &&
           (!m_doc.m_selNeuronsAllInput || m_doc.m_selInputPorts);
  case kExtraSelection:
    return m_doc.m_selNeurons || m_doc.m_selGroups || m_doc.m_selPorts;
  case kClearExtraSelection:
    return m_doc.m_xselAny;
  case kBlackBackground:
    // Can be changed only while the display cache is on; CheckState reports the stored setting
    // either way.
    return g_displayCache.load();
  case kApplyQuickActivation:
    return m_doc.m_selNeurons;
  // Ids that are not the view's own also end here and count as enabled, so callers should ask
  // IsViewCommand first.
  default:
    return true;
  }
}

// An empty result means the command has no check mark at all, which differs from false, an
// unchecked one.
std::optional<bool> CKelvanorView::CheckState(int id) const {
  switch (id) {
  case kAddSingleNeurons:
    return m_mode == kModePlaceNeurons;
  case kStandardMode:
    return m_mode == kModeStandard;
  case kZoomRect:
    return m_mode == kModeZoomRect;
  case kMoveWindow:
    return m_panMode == 1;
  case kShowLinks:
    return g_showLinks.load();
  case kShowSpikes:
    return g_showSpikes.load();
  case kLinksInFront:
    return g_linksInFront.load();
  case kShowFireIndicators:
    return g_showFireIndicators.load();
  case kShowWinner:
    return g_showWinner.load();
  case kShowLayerInfo:
    return g_showLayerInfo.load();
  case kUseDisplayCache:
    return g_displayCache.load();
  case kBlackBackground:
    return g_blackBackground.load();
  case kShowGrid:
    return m_grid.m_shown;
  case kSnapToGrid:
    return m_grid.m_snapOn;
  case kUpdateViewDuringTeach:
    return g_updateViewDuringTeach.load();
  case kUpdateViewDuringThink:
    return g_updateViewDuringThink.load();
  default:
    return std::nullopt;
  }
}

// Merges the two cases: kPrint, which has no mark, and kShowGrid with a hidden grid both give
// false.
bool CKelvanorView::IsCommandChecked(int id) const { return CheckState(id).value_or(false); }

//===----------------------------------------------------------------------===//
// Printing
//===----------------------------------------------------------------------===//

void CKelvanorView::PrintNet(QPrinter &printer) {
  QPainter painter;
  // If the printer cannot be opened, nothing is printed and the caller is not told.
  if (!painter.begin(&printer))
    return;
  // The printable area without the margins, in device pixels: 8 by 10 inches at 600 dpi gives 4800
  // x 6000. Only the size is passed on.
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  DrawForPrint(painter, page.size());
  painter.end();
}

QPrinter &CKelvanorView::Printer() {
  // Made on first use: the printer set-up stays for the program's run.
  if (!m_printer)
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  // The view keeps ownership, so the reference is valid only as long as the view exists.
  return *m_printer;
}

void CKelvanorView::OnFilePrint(bool direct) {
  QPrinter &printer = Printer();
  if (!direct) {
    // The dialog edits the shared printer itself, so accepted choices also apply to a later direct
    // print. Cancelling returns before anything is printed.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
      return;
  }
  PrintNet(printer);
}

void CKelvanorView::OnFilePrintSetup() {
  // The result of exec is not needed, because accepting writes the page layout straight into the
  // shared printer.
  QPageSetupDialog dialog(&Printer(), this);
  dialog.exec();
}

void CKelvanorView::OnFilePrintPreview() {
  QPrinter &printer = Printer();
  QPrintPreviewDialog preview(&printer, this);
  // The preview emits this signal while exec runs, again whenever it needs the page redrawn. Using
  // PrintNet for it keeps the preview and the paper output on one drawing path.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter *target) { PrintNet(*target); });
  preview.exec();
}
