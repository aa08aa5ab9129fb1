//===- KelvanorViewEdit.cpp - The net canvas view: mouse and keys ---------===//

#include "app/canvas/KelvanorView.h"

#include "app/common/AppSettings.h"
#include "app/canvas/QtDrawContext.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/NetCanvas.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/ViewSettings.h"
#include "document/commands/CmdAdd.h"
#include "document/commands/CmdChangeValues.h"
#include "document/commands/CmdConnectLinksToNeuron.h"
#include "document/commands/CmdMoveNeurons.h"
#include "document/KelvanorDoc.h"
#include "document/display/StatusTexts.h"
#include "document/StructureCommands.h"
#include "platform/UiService.h"

#include <QAction>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {

/// The canvas point of a mouse event's position.
QPoint EventPoint(const QMouseEvent *event) { return event->position().toPoint(); }

} // namespace

//===----------------------------------------------------------------------===//
// Mouse buttons
//===----------------------------------------------------------------------===//

void CKelvanorView::mousePressEvent(QMouseEvent *event) {
  m_doc.BringLinkStatesUpToDate(); // an edit may read or change links
  switch (event->button()) {
  case Qt::LeftButton:
    OnLeftButtonDown(event);
    break;
  case Qt::RightButton:
    OnRightButtonDown(event);
    break;
  case Qt::MiddleButton:
    OnMiddleButtonDown(event);
    break;
  default:
    break;
  }
}

// A middle button release needs no handling here, because OnMiddleButtonDown finishes its work on
// the press.
void CKelvanorView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton)
    OnLeftButtonUp(event);
  else if (event->button() == Qt::RightButton)
    OnRightButtonUp();
}

// Qt sends the second press of a double click here rather than to mousePressEvent, so it runs none
// of the click handling below. With the held flag cleared, moves that follow are not taken as
// drags, since OnMouseMoveTo wants both the flag and the button state.
void CKelvanorView::mouseDoubleClickEvent(QMouseEvent *event) {
  m_doc.BringLinkStatesUpToDate();
  if (event->button() == Qt::LeftButton) {
    m_leftButtonDown = false;
    Q_EMIT CommandRequested(viewcmd::kProperties);
  } else if (event->button() == Qt::RightButton) {
    m_rightButtonDown = false;
  }
}

// The first state that applies takes the click: panning, placing a paste, placing pasted
// activations, placing a neuron, the zoom rectangle, and last the standard click. OnMouseMoveTo
// tests its states in the same order, so a new state must be placed alike in both.
void CKelvanorView::OnLeftButtonDown(QMouseEvent *event) {
  m_leftButtonDown = true;
  m_pressPoint = EventPoint(event);
  const CPoint point = ClientToCanvas(m_pressPoint);
  // The click leaves new elements where it is, also when no move reached
  // the view before it.
  if (m_panMode == 0 && m_doc.m_placingPaste)
    m_doc.MoveSelectionTo(m_grid.m_snapOn ? m_grid.SnapPoint(point) : point);
  // Both points are set before the pan test, because a pan drag measures its offset from
  // m_lastLogicalPoint.
  m_lastLogicalPoint = point;
  m_lastMousePoint = point;
  if (m_panMode != 0)
    return;
  // The pasted elements already follow the pointer as the selection, so clearing the flag is all
  // that leaves them in place.
  if (m_doc.m_placingPaste) {
    m_doc.m_placingPaste = false;
    return;
  }
  if (m_doc.m_placingActivationPaste) {
    m_doc.PasteActivations();
    return;
  }
  if (m_mode == kModePlaceNeurons) {
    if (!m_doc.GetFloatingNeuron() || m_doc.GetCmdInProgress())
      return;
    CNeuron *neuron = m_doc.TakeFloatingNeuron();
    auto command = std::make_unique<CCmdAdd>(m_doc.GetCmdContext());
    command->SetName(kUndoInsertNeuron);
    command->AddNeurons({neuron});
    m_doc.RunOneStepCommand(std::move(command));
    // The next mouse move brings a new floating neuron.
    m_floatingPoint.reset();
    return;
  }
  // The press only records m_pressPoint; the rectangle starts with the first move and is used in
  // FinishDrag.
  if (m_mode == kModeZoomRect)
    return;
  StandardClick(point, event->modifiers());
}

// The click depends on two things: whether a neuron's connection point is highlighted, which
// earlier mouse moves decided, and whether links are pending. No highlight and nothing pending
// selects; a highlight with pending links connects them; a highlight alone starts a new link.
void CKelvanorView::StandardClick(CPoint point, Qt::KeyboardModifiers modifiers) {
  CQtDrawContext dc = MakeClientContext();
  CNeuron *neuron = nullptr;
  if (CKelvanorDoc::IsIdle() && m_doc.AreLinksShown())
    neuron = CNetCanvas(m_doc.Net()).FindHighlightedNeuron();
  const bool pending = !m_doc.m_pendingLinks.empty();
  if (!neuron) {
    // A click beside every connection point leaves the pending links and the selection as they
    // are, so the user can aim again.
    if (pending)
      return;
    SelectWithModifiers(point, dc, modifiers);
    return;
  }
  if (pending) {
    if (m_doc.GetCmdInProgress())
      return;
    // Insertion started by "Output Links" or "Input Links" goes on: each
    // connection brings the next batch from the selection, until Esc.
    const bool continued = m_doc.m_insertingLinks;
    // The direction is read while the links are still pending, since the list is emptied below and
    // the restart needs to know it.
    const bool output = m_doc.IsInsertingOutputLinks();
    auto command = std::make_unique<CCmdConnectLinksToNeuron>(m_doc.GetCmdContext());
    command->SetName(kCmdNameConnect);
    command->SetNeuron(neuron);
    // The command must get its links before the list is cleared on the next line.
    command->AddLinks(m_doc.m_pendingLinks);
    m_doc.m_pendingLinks.clear();
    m_doc.RunOneStepCommand(std::move(command));
    m_doc.UpdateSelection();
    // The next batch starts only if running the command and updating the selection left no links
    // pending.
    if (continued && m_doc.m_pendingLinks.empty())
      m_doc.InsertLinks(output, m_lastMousePoint);
    return;
  }
  // A link drawn from one connection point is a single insertion.
  const bool output = neuron->IsOutputAnchorHighlighted();
  m_doc.CancelInsert();
  m_doc.InsertLink(neuron, output, point);
  // With this flag off, the click that connects the link finds "continued" false and starts no
  // further batch.
  m_doc.m_insertingLinks = false;
  m_doc.UpdateSelection();
  RedrawPendingLinks();
}

// Ctrl with Shift adds to the selection, Ctrl alone toggles, and anything else, Shift alone
// included, selects as a plain click does.
void CKelvanorView::SelectWithModifiers(CPoint point, const CQtDrawContext &dc,
                                        Qt::KeyboardModifiers modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  if (ctrl && shift)
    m_doc.AddToSelectionAt(point, dc, true);
  else if (ctrl)
    m_doc.ToggleSelectionAt(point, dc, true);
  else
    m_doc.SelectAt(point, dc, true);
}

void CKelvanorView::OnLeftButtonUp(QMouseEvent *event) {
  m_leftButtonDown = false;
  FinishDrag(event->modifiers());
}

// Ends a left button drag. It runs on the button's release and also from OnMouseMoveTo, when a
// move shows that the button went up without the view being told.
void CKelvanorView::FinishDrag(Qt::KeyboardModifiers modifiers) {
  releaseMouse();
  // This comes before the mode test, so an open move recording is closed whichever branch returns.
  if (m_doc.IsRecording(ERecording::move))
    m_doc.EndRecording(ERecording::move);
  CQtDrawContext dc = MakeClientContext();
  QRect band = m_rubberBand.normalized();
  CRect logical = dc.DPtoLP(ToCRect(band));
  logical.NormalizeRect();
  // The mode goes back to standard before the rectangle is looked at, so a click without a drag
  // leaves zoom mode too. SetMode drops the band only on leaving standard mode, which is why it is
  // cleared here.
  if (m_mode == kModeZoomRect) {
    SetMode(kModeStandard);
    m_rubberBand = QRect();
    if (!band.isEmpty() && ZoomToRect(logical, dc.GetWindowExt(), m_position))
      InvalidateAll();
    else
      update();
    return;
  }
  // An empty band means there was no band drag, and the press has already done its selecting. The
  // update only schedules a repaint, so the band is gone by the time the area is drawn; the two
  // extra pixels cover its outline.
  if (!band.isEmpty()) {
    update(band.adjusted(-2, -2, 2, 2));
    if (modifiers & Qt::ControlModifier)
      m_doc.ToggleSelectionInRect(logical);
    else
      m_doc.SelectInRect(logical, dc);
  }
  m_rubberBand = QRect();
}

void CKelvanorView::OnRightButtonDown(QMouseEvent *event) {
  m_rightButtonDown = true;
  m_pressPoint = EventPoint(event);
  const CPoint point = ClientToCanvas(m_pressPoint);
  m_lastLogicalPoint = point;
  m_lastMousePoint = point;
  // While links are pending, the right click keeps the selection and only opens the menu.
  if (m_doc.m_pendingLinks.empty()) {
    CQtDrawContext dc = MakeClientContext();
    SelectWithModifiers(point, dc, event->modifiers());
  }
  // The point is kept until the next mouse move, where OnMouseMoveTo resets it. It is set before
  // the menu opens because the chosen command is emitted from within ShowContextMenu.
  m_pendingZoomCentre = point;
  ShowContextMenu(event->globalPosition().toPoint());
}

void CKelvanorView::OnRightButtonUp() {
  releaseMouse();
  m_rightButtonDown = false;
  if (m_doc.IsRecording(ERecording::move))
    m_doc.EndRecording(ERecording::move);
  CQtDrawContext dc = MakeClientContext();
  std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
  // RedrawChanged is used rather than a bare update because it raises the change counters in the
  // picture keys. Without that, a dense view could go on showing a kept picture with the old
  // highlight.
  CNetCanvas(m_doc.Net()).ClearAnchorHighlights(
      [this](const CRect &r) { RedrawChanged(ToQRect(r)); }, dc);
}

// Moves the selection on to the next element at the same point, which reaches elements covered by
// others. It does nothing while panning, outside standard mode, or while links or a floating
// neuron wait to be placed.
void CKelvanorView::OnMiddleButtonDown(QMouseEvent *event) {
  if (m_panMode != 0 || m_mode != kModeStandard || !m_doc.m_pendingLinks.empty() ||
      m_doc.GetFloatingNeuron())
    return;
  const CPoint point = ClientToCanvas(EventPoint(event));
  CQtDrawContext dc = MakeClientContext();
  CGraphObjList changed;
  bool any = false;
  {
    // The lock covers only the change of selection and is released before the other views are
    // notified.
    std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
    any = CNetCanvas(m_doc.Net()).SelectNextElementAtPoint(point, dc, &changed);
  }
  if (any)
    AfterSelectionChange(changed);
}

void CKelvanorView::AfterSelectionChange(const CGraphObjList &changed) {
  m_doc.UpdateSelection();
  m_doc.UpdateAllViews(kHintRedrawElements, &changed);
}

//===----------------------------------------------------------------------===//
// Mouse moves
//===----------------------------------------------------------------------===//

void CKelvanorView::mouseMoveEvent(QMouseEvent *event) { OnMouseMoveTo(event); }

// Entering is treated as a move, so highlights and floating elements catch up at once. The buttons
// and modifiers come from the application's current state, so a band whose button was released
// elsewhere is finished here too.
void CKelvanorView::enterEvent(QEnterEvent *event) {
  QWidget::enterEvent(event);
  QMouseEvent move(QEvent::MouseMove, event->position(), event->globalPosition(), Qt::NoButton,
                   QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers());
  OnMouseMoveTo(&move);
}

void CKelvanorView::RedrawPendingLinks() {
  const CGraphObjList links(m_doc.m_pendingLinks.begin(), m_doc.m_pendingLinks.end());
  if (!links.empty())
    m_doc.UpdateAllViews(kHintRedrawElements, &links);
}

bool CKelvanorView::OnlyProxyPortsSelected() const {
  return m_doc.m_selPorts && !m_doc.m_selNeurons && !m_doc.m_selGroups && !m_doc.m_selLinks;
}

bool CKelvanorView::MoveSelectionStep(CSize delta) { return m_doc.MoveSelection(delta); }

// Moves the selection by the offset since the last point. With snapping, that point advances by
// the distance used, not to the pointer, so the rest is not lost: if SnapDelta turns an offset of
// 14 into 10, the remaining 4 count towards the next move. An offset snapped to zero leaves the
// point alone, so small moves add up.
void CKelvanorView::DragMove(CPoint point) {
  const CSize delta = point - m_lastLogicalPoint;
  const CSize used = SnapDelta(delta, m_grid.m_spacing, m_grid.m_snapOn);
  if (used.cx == 0 && used.cy == 0)
    return;
  // A refused move keeps the last point, so the next move retries the
  // full offset.
  if (!MoveSelectionStep(used))
    return;
  m_lastLogicalPoint = m_grid.m_snapOn ? m_lastLogicalPoint + used : point;
}

// The band runs from m_pressPoint to the pointer in widget pixels, not canvas units. QRect
// includes both corners: a press at (10, 10) with the pointer at (14, 12) gives a band 5 wide and
// 3 high. The mouse is grabbed while the band is still empty, and FinishDrag releases it.
void CKelvanorView::TrackRubberBand(QPoint client) {
  if (m_rubberBand.isEmpty())
    grabMouse();
  const QRect previous = m_rubberBand;
  m_rubberBand = QRect(m_pressPoint, client).normalized();
  // The old and the new band are repainted together, so a shrinking band leaves no outline behind.
  update(previous.adjusted(-2, -2, 2, 2).united(m_rubberBand.adjusted(-2, -2, 2, 2)));
}

void CKelvanorView::OnMouseMoveTo(QMouseEvent *event) {
  m_pendingZoomCentre.reset();
  const Qt::MouseButtons buttons = event->buttons();
  // The band exists but the left button is up, so its release never arrived; the drag is finished
  // before the move is handled.
  if (!(buttons & Qt::LeftButton) && !m_rubberBand.isEmpty()) {
    m_leftButtonDown = false;
    FinishDrag(event->modifiers());
  }
  const QPoint client = EventPoint(event);
  CPoint point = ClientToCanvas(client);
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // The flag tells that the press began in this view, the event that the button is still down; a
  // drag needs both.
  const bool leftHeld = m_leftButtonDown && (buttons & Qt::LeftButton);

  if (m_panMode != 0) {
    m_lastMousePoint = point;
    if (!leftHeld)
      return;
    const CSize delta = point - m_lastLogicalPoint;
    if (delta.cx == 0 && delta.cy == 0)
      return;
    // The centre moves against the pointer: a drag 30 units to the right takes a centre at 500 to
    // 470. The last point is not advanced, because after the shift the pressed canvas point lies
    // under the pointer again.
    m_position.centre = m_position.centre - delta;
    m_position.centred = false;
    InvalidateAll();
    return;
  }
  // Placement follows the pointer with no button held. With snapping on, moves that stay on the
  // same grid point are skipped.
  if (m_doc.m_placingPaste || m_doc.m_placingActivationPaste) {
    if (m_grid.m_snapOn) {
      point = m_grid.SnapPoint(point);
      if (point == m_lastLogicalPoint)
        return;
    }
    m_lastLogicalPoint = point;
    if (m_doc.m_placingPaste)
      m_doc.MoveSelectionTo(point);
    else
      m_doc.MoveClipboardTo(point);
    return;
  }
  if (m_mode == kModePlaceNeurons) {
    if (m_grid.m_snapOn)
      point = m_grid.SnapPoint(point);
    m_lastMousePoint = point;
    // The reset of m_floatingPoint after a neuron is placed makes this test fail, so a new
    // floating neuron appears even if the pointer stays on the same grid point.
    if (m_floatingPoint == point)
      return;
    if (!m_doc.GetFloatingNeuron())
      m_doc.BeginPlaceNeuron(point);
    m_floatingPoint = point;
    // The document hands out a const pointer, but the position is changed below. The pointer can
    // still be null here if no neuron could be started.
    auto *floating = const_cast<CNeuron *>(m_doc.GetFloatingNeuron());
    if (!floating)
      return;
    CGraphObjList redraw{floating};
    // One redraw before and one after the change of position cover both the old and the new place.
    m_doc.UpdateAllViews(kHintRedrawElements, &redraw);
    floating->SetPosition(point);
    m_doc.UpdateAllViews(kHintRedrawElements, &redraw);
    return;
  }
  if (m_mode == kModeZoomRect) {
    if (leftHeld)
      TrackRubberBand(client);
    return;
  }
  CQtDrawContext dc = MakeClientContext();
  // The margin of two pixels covers outlines, and RedrawChanged also makes kept dense pictures out
  // of date.
  const auto invalidate = [this](const CRect &r) {
    RedrawChanged(ToQRect(r).normalized().adjusted(-2, -2, 2, 2));
  };
  if (!m_doc.m_pendingLinks.empty() && CKelvanorDoc::IsIdle()) {
    m_lastMousePoint = point;
    const bool output = m_doc.IsInsertingOutputLinks();
    RedrawPendingLinks();
    {
      // PaintDense holds the same lock while it draws, so highlights and loose ends change
      // together between two pictures.
      std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
      // Output links wait for a neuron's input and input links for an output, so only the matching
      // kind of connection point is highlighted.
      CNetCanvas(m_doc.Net()).UpdateAnchorHighlight(
          point, invalidate, dc, output ? CNetCanvas::kConnectInput : CNetCanvas::kConnectOutput);
      for (CLink *link : m_doc.m_pendingLinks) {
        if (output)
          link->SetLooseEnd(point);
        else
          link->SetLooseStart(point);
      }
    }
    RedrawPendingLinks();
    return;
  }
  // Without Ctrl, a drag moves selected neurons or groups. Ctrl with Shift adds the elements the
  // pointer passes over, and every other drag draws the band.
  if (leftHeld) {
    if ((m_doc.m_selNeurons || m_doc.m_selGroups) && !ctrl)
      DragMove(point);
    else if (ctrl && shift)
      m_doc.AddToSelectionAt(point, dc, true);
    else
      TrackRubberBand(client);
    return;
  }
  // A right button drag moves proxy ports only if nothing else is selected. It does not snap, and
  // a refused step keeps the last point, so the next move tries the whole offset again.
  if (m_rightButtonDown && (buttons & Qt::RightButton)) {
    if (OnlyProxyPortsSelected() && !ctrl) {
      const CSize delta = point - m_lastLogicalPoint;
      if ((delta.cx != 0 || delta.cy != 0) && MoveSelectionStep(delta))
        m_lastLogicalPoint = point;
    }
    return;
  }
  m_lastMousePoint = point;
  if (m_doc.ViewState().cursor != point) {
    m_doc.ViewState().cursor = point;
    Q_EMIT CursorMoved();
  }
  // StandardClick reads the highlight set here to decide whether a click starts a link.
  if (CKelvanorDoc::IsIdle()) {
    std::lock_guard<CCriticalSection> guard(m_doc.GetElementLock());
    CNetCanvas(m_doc.Net()).UpdateAnchorHighlight(point, invalidate, dc,
                                                  CNetCanvas::kConnectEither);
  }
}

// Vertical movement takes precedence, and only it zooms with Ctrl; horizontal movement scrolls
// whether or not Ctrl is held. The scroll steps depend on the zoom.
void CKelvanorView::wheelEvent(QWheelEvent *event) {
  const QPoint delta = event->angleDelta();
  if (delta.y() != 0) {
    if (event->modifiers() & Qt::ControlModifier) {
      ZoomBy(WheelZoomFactor(delta.y()));
      event->accept();
      return;
    }
    m_position.centre.y += WheelStepY(delta.y(), m_position.zoom);
  } else if (delta.x() != 0) {
    m_position.centre.x += WheelStepX(delta.x(), m_position.zoom);
  } else {
    return;
  }
  m_position.centred = false;
  InvalidateAll();
  event->accept();
}

//===----------------------------------------------------------------------===//
// Context menu
//===----------------------------------------------------------------------===//

SContextMenuState CKelvanorView::MenuState() const {
  const CKelvanorDoc &d = m_doc;
  SContextMenuState s;
  s.zoom = m_position.zoom;
  s.netHasNeurons = !d.Net().GetNeurons().empty();
  s.selAny = d.m_selAny;
  s.pending = !d.m_pendingLinks.empty() || d.GetFloatingNeuron();
  s.idle = CKelvanorDoc::IsIdle();
  s.teaching = CKelvanorDoc::IsTeaching();
  s.thinking = CKelvanorDoc::IsThinking();
  // This reads s.pending, so it must stay below the line that sets it.
  s.pasteEnabled = d.OnUpdatePaste() && !s.pending;
  s.linksShown = d.AreLinksShown();
  s.selNeurons = d.m_selNeurons;
  s.selGroups = d.m_selGroups;
  s.selLinks = d.m_selLinks;
  s.selectedNeuronCount = static_cast<int>(d.m_selectedNeurons.size());
  s.selectedLinkCount = static_cast<int>(d.m_selectedLinks.size());
  s.extraNeurons = d.m_xselNeurons;
  s.extraNeuronCount = static_cast<int>(d.m_extraNeurons.size());
  s.onlyInputNeuronsSelected = d.m_selNeuronsAllInput;
  s.onlyInputNeuronsExtraSelected = d.m_xselNeuronsAllInput;
  s.selectionIsExtraSelection = d.m_neuronSelSameAsXsel;
  s.canAddToExtraGroup = d.CanAddToExtraSelectedGroup();
  s.groupMemberSelected = d.m_selInGroup;
  s.selectedGroupHasPorts = d.m_selGroupHasPorts;
  s.sharedWeightsSelected = d.m_selLinkShared || d.m_selNeuronShared;
  return s;
}

std::vector<SContextMenuItem> CKelvanorView::ContextMenuItems() const {
  return BuildContextMenu(MenuState());
}

void CKelvanorView::ShowContextMenu(const QPoint &globalPos) {
  const std::vector<SContextMenuItem> items = ContextMenuItems();
  // A selection of proxy ports alone gets no menu, because the right button drags them.
  if ((m_doc.m_selPorts && OnlyProxyPortsSelected()) || items.empty())
    return;
  QMenu menu(this);
  menu.setObjectName("viewContextMenu");
  for (const SContextMenuItem &item : items) {
    if (item.separatorBefore)
      menu.addSeparator();
    QAction *action = menu.addAction(QString::fromUtf8(item.text.c_str()));
    action->setData(item.command);
  }
  // The runner shows the menu and returns the chosen action. Without a runner no menu appears and
  // no command is sent. The action belongs to the local menu, so its data must be read before this
  // method returns.
  QAction *chosen = m_menuRunner ? m_menuRunner(menu, globalPos) : nullptr;
  if (chosen && chosen->data().isValid())
    Q_EMIT CommandRequested(chosen->data().toInt());
}

//===----------------------------------------------------------------------===//
// Keys
//===----------------------------------------------------------------------===//

void CKelvanorView::SetSelectedActivation(double value) {
  // A running teacher owns the activations.
  if (!CKelvanorDoc::IsTeaching())
    m_doc.ApplyQuickActivation(value);
}

// Cleans up what the old mode left behind, a floating neuron or a band, before it switches.
// ModeChanged is sent last and only for a real change, so listeners already see the new mode.
void CKelvanorView::SetMode(int mode) {
  if (m_mode == kModePlaceNeurons && mode != kModePlaceNeurons) {
    m_doc.CancelPlaceNeuron();
    m_floatingPoint.reset();
    update();
  }
  if (m_mode == kModeStandard && mode != kModeStandard && !m_rubberBand.isEmpty()) {
    update(m_rubberBand.adjusted(-2, -2, 2, 2));
    m_rubberBand = QRect();
  }
  const bool changed = m_mode != mode;
  m_mode = mode;
  UpdateCursor();
  if (changed)
    Q_EMIT ModeChanged();
}

void CKelvanorView::UpdateCursor() {
  if (m_panMode == 1)
    setCursor(Qt::SizeAllCursor);
  else if (m_mode == kModePlaceNeurons || m_mode == kModeZoomRect)
    setCursor(Qt::CrossCursor);
  else
    setCursor(Qt::ArrowCursor);
}

void CKelvanorView::keyPressEvent(QKeyEvent *event) {
  m_doc.BringLinkStatesUpToDate();
  switch (event->key()) {
  case Qt::Key_Shift:
    // Ctrl blocks panning, and pressing it after Shift ends a pan already begun. Ctrl and Shift
    // together thus stay free for adding to the selection, in whichever order they are pressed.
    if (m_panMode == 0 && !m_ctrlBlocksPan)
      m_panMode = 1;
    break;
  case Qt::Key_Control:
    m_ctrlBlocksPan = true;
    m_ctrlTrace = true;
    if (m_panMode == 1)
      m_panMode = 0;
    break;
  case Qt::Key_Escape:
    m_doc.CancelInsert();
    if (m_doc.m_placingActivationPaste) {
      // The flag is cleared first, so the repaint of the clipboard's neurons runs with the
      // placement already over.
      m_doc.m_placingActivationPaste = false;
      const std::vector<CNeuron *> &clip = m_doc.GetElementClipboard().GetNeurons();
      const CGraphObjList redraw(clip.begin(), clip.end());
      m_doc.UpdateAllViews(kHintRedrawElements, &redraw);
    }
    // SetMode keeps the band when the mode was standard already, so Escape has to remove it here.
    if (m_mode == kModeStandard && !m_rubberBand.isEmpty()) {
      update(m_rubberBand.adjusted(-2, -2, 2, 2));
      m_rubberBand = QRect();
    }
    SetMode(kModeStandard);
    break;
  case Qt::Key_Left:
    m_doc.StepSelectionBackward();
    break;
  case Qt::Key_Right:
    m_doc.StepSelectionForward();
    break;
  case Qt::Key_Up:
    m_doc.TraceSelectionUpwards(m_ctrlTrace);
    break;
  case Qt::Key_Down:
    m_doc.TraceSelectionDownwards(m_ctrlTrace);
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
    Q_EMIT CommandRequested(viewcmd::kProperties);
    break;
  case Qt::Key_Plus:
    ZoomBy(kZoomInFactor);
    break;
  case Qt::Key_Minus:
    ZoomBy(kZoomOutFactor);
    break;
  case Qt::Key_0:
    SetSelectedActivation(0.0);
    break;
  case Qt::Key_1:
    SetSelectedActivation(1.0);
    break;
  case Qt::Key_2:
    SetSelectedActivation(-1.0);
    break;
  case Qt::Key_3:
    SetSelectedActivation(g_quickActivation.load());
    break;
  default:
    // Keys not used here go to the base class, which lets Qt pass them on to the parent widget.
    QWidget::keyPressEvent(event);
    return;
  }
  UpdateCursor();
}

void CKelvanorView::keyReleaseEvent(QKeyEvent *event) {
  // A held key can send repeated releases; acting on them would end the pan while Shift is still
  // down.
  if (event->isAutoRepeat())
    return;
  if (event->key() == Qt::Key_Control) {
    m_ctrlBlocksPan = false;
    m_ctrlTrace = false;
  }
  // Only pan mode 1, the one Shift starts, ends here; another nonzero value stays as it is.
  if (m_panMode == 1)
    m_panMode = 0;
  UpdateCursor();
}
