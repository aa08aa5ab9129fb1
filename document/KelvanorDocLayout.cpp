//===- KelvanorDocLayout.cpp - Align, space, snap, select all, defaults ---===//
//
// The layout commands move each selected neuron and group by its own offset
// (CCmdMoveNeuronsIndividual) as one recorded step. They check first that no
// other command is being recorded: a move that could not be recorded is not
// made at all, so it never ends up applied without an undo step (and never
// leaves a group apart from its members, which follow only at commit).
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"
#include "document/CommandGuards.h"

#include "core/Grid.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/NetCanvas.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/commands/CmdMoveNeurons.h"
#include "document/display/StatusTexts.h"
#include "document/undo/CmdContext.h"
#include "platform/UiService.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace {
constexpr const char kCaptionAlignError[] = "Align error";
constexpr const char kCaptionSpacesError[] = "Equal spaces error";
constexpr const char kCaptionSnapError[] = "Snap to grid error";

/// The reading of a coordinate: x for horizontal spacing, else y.
int CoordinateOf(const CGraphObj *element, bool horizontal) {
  // Layout works on one axis at a time; the callers build an offset whose other part is zero.
  const CPoint position = element->GetPosition();
  return horizontal ? position.x : position.y;
}
} // namespace

// Starts a move with the links of the selected neurons and groups. The caller adds neurons, then
// groups, then one offset for each in that same order, since an offset carries no reference to its
// element.
std::unique_ptr<CCmdMoveNeuronsIndividual> CKelvanorDoc::MakeLayoutMove(const char *name) {
  auto command = std::make_unique<CCmdMoveNeuronsIndividual>(m_cmdContext);
  command->SetName(name);
  command->AddLinks(SelectedNeuronLinks());
  command->AddLinks(m_selGroupLinks);
  return command;
}

// Expects a command whose elements and offsets are complete. On refusal the command is destroyed
// with the parameter and nothing has moved, because offsets take effect only in Execute.
void CKelvanorDoc::RunLayoutMove(std::unique_ptr<CCmdMoveNeuronsIndividual> command,
                                 const char *caption) {
  if (RefuseWhileInProgress(*this, caption))
    return;
  // Marks the command as filled before it is handed over, so no offsets may be added after this
  // point.
  command->SetFilled();
  BeginOneStepCommand(std::move(command));
  m_cmdInProgress->Execute();
  EndCommand(true);
}

//===----------------------------------------------------------------------===//
// Align
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::OnUpdateAlign() const {
  // The reference must be unique: one neuron or one group in the extra selection, not one of each.
  const bool oneReference = (m_extraNeurons.size() == 1 && m_extraGroups.empty()) ||
                            (m_extraNeurons.empty() && m_extraGroups.size() == 1);
  // Something besides the reference must be selected; a selection flagged as equal to the extra
  // selection would have nothing to move.
  return oneReference && ((m_selNeurons && !m_neuronSelSameAsXsel) ||
                          (m_selGroups && !m_groupSelSameAsXsel));
}

void CKelvanorDoc::OnAlignVertically() { Align(true); }

void CKelvanorDoc::OnAlignHorizontally() { Align(false); }

// Vertical alignment changes y and keeps x, horizontal alignment the reverse. With the reference
// at (100, 40), an element at (70, 65) gets (0, -25) vertically and (30, 0) horizontally.
void CKelvanorDoc::Align(bool vertically) {
  if (!OnUpdateAlign())
    return;
  m_changedObjects.clear();
  // OnUpdateAlign has ensured that exactly one of the two extra lists has an element, so front()
  // is valid on either branch.
  const CPoint reference = m_extraNeurons.size() == 1 ? m_extraNeurons.front()->GetPosition()
                                                      : m_extraGroups.front()->GetPosition();
  auto command = MakeLayoutMove(vertically ? kUndoAlignVertically : kUndoAlignHorizontally);
  command->AddNeurons(m_selectedNeurons);
  command->AddGroups(m_selectedGroups);
  auto offsetOf = [&](const CGraphObj *element) {
    const CPoint position = element->GetPosition();
    return vertically ? CSize(0, reference.y - position.y) : CSize(reference.x - position.x, 0);
  };
  // The offsets follow the order of AddNeurons and AddGroups above; swapping the loops would give
  // elements the offsets of others.
  for (const CNeuron *neuron : m_selectedNeurons)
    command->AddOffset(offsetOf(neuron));
  for (const CGroup *group : m_selectedGroups)
    command->AddOffset(offsetOf(group));
  RunLayoutMove(std::move(command), kCaptionAlignError);
}

//===----------------------------------------------------------------------===//
// Equal spaces
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnEqualSpacesHorizontal() { EqualSpaces(true); }

void CKelvanorDoc::OnEqualSpacesVertical() { EqualSpaces(false); }

void CKelvanorDoc::EqualSpaces(bool horizontal) {
  // Neurons and groups are spread as one sequence. The outer two keep their places, so with two or
  // fewer elements there is nothing to move.
  const size_t count = m_selectedNeurons.size() + m_selectedGroups.size();
  if (count <= 2)
    return;
  std::vector<CGraphObj *> work(m_selectedNeurons.begin(), m_selectedNeurons.end());
  work.insert(work.end(), m_selectedGroups.begin(), m_selectedGroups.end());
  // The start values are the opposite ends of the canvas range, so the first element replaces both
  // as long as coordinates lie between 0 and kCanvasMax.
  int low = kCanvasMax;
  int high = 0;
  for (const CGraphObj *element : work) {
    low = std::min(low, CoordinateOf(element, horizontal));
    high = std::max(high, CoordinateOf(element, horizontal));
  }
  // With one shared coordinate there is no span to divide, and no command is made.
  if (high - low <= 0)
    return;
  // There is one gap fewer than there are elements. For 10, 11, 30, 31 and 60 the step is 50 / 4 =
  // 12.5, the targets are 10, 22, 35, 47 and 60, and the offsets 0, 11, 5, 16 and 0.
  const double step = double(high - low) / double(count - 1);
  CWaitCursor wait;
  auto command =
      MakeLayoutMove(horizontal ? kUndoEqualHorizontalSpaces : kUndoEqualVerticalSpaces);
  std::vector<CNeuron *> neurons;
  std::vector<CGroup *> groups;
  std::vector<CSize> neuronOffsets;
  std::vector<CSize> groupOffsets;
  // Takes the elements out in rising order, so k is the rank of the element and its sequence along
  // the axis is kept.
  for (size_t k = 0; !work.empty(); ++k) {
    // The element with the smallest coordinate, the first one on ties.
    auto lowest = work.begin();
    for (auto it = work.begin(); it != work.end(); ++it)
      if (CoordinateOf(*it, horizontal) < CoordinateOf(*lowest, horizontal))
        lowest = it;
    // The pointer is copied before erase makes the iterator invalid.
    CGraphObj *element = *lowest;
    work.erase(lowest);
    // The target comes from k times the unrounded step, not from the previous target, so cut-off
    // fractions do not add up along the row.
    const int target = low + int(std::trunc(double(k) * step));
    const int delta = target - CoordinateOf(element, horizontal);
    const CSize offset = horizontal ? CSize(delta, 0) : CSize(0, delta);
    // The move takes neurons and groups separately, so the offsets are split the same way. The
    // list was filled from these two kinds alone, which makes the static_cast below valid.
    if (auto *group = dynamic_cast<CGroup *>(element)) {
      groups.push_back(group);
      groupOffsets.push_back(offset);
    } else {
      neurons.push_back(static_cast<CNeuron *>(element));
      neuronOffsets.push_back(offset);
    }
  }
  // These are the lists in sorted order, not the selection lists: the offsets were collected in
  // that order and must meet the same elements.
  command->AddNeurons(neurons);
  command->AddGroups(groups);
  for (CSize offset : neuronOffsets)
    command->AddOffset(offset);
  for (CSize offset : groupOffsets)
    command->AddOffset(offset);
  RunLayoutMove(std::move(command), kCaptionSpacesError);
}

//===----------------------------------------------------------------------===//
// Snap to grid
//===----------------------------------------------------------------------===//

void CKelvanorDoc::SnapSelectionToGrid() {
  // Also runs at the end of AddBlockNet, to bring the merged elements onto the grid as a step of
  // its own.
  if (m_selectedNeurons.empty() && m_selectedGroups.empty())
    return;
  CWaitCursor wait;
  // Without a view grid the default one serves; it is a local of the whole function, so the
  // reference stays valid for the lambda.
  const CGrid defaults;
  const CGrid &grid = m_viewGrid ? *m_viewGrid : defaults;
  auto command = MakeLayoutMove(kUndoSnapToGrid);
  command->AddNeurons(m_selectedNeurons);
  command->AddGroups(m_selectedGroups);
  // An element already on its grid point gets a zero offset instead of being skipped, which keeps
  // offsets and elements paired.
  auto offsetOf = [&grid](const CGraphObj *element) {
    const CPoint position = element->GetPosition();
    const CPoint snapped = grid.SnapPoint(position);
    return CSize(snapped.x - position.x, snapped.y - position.y);
  };
  for (const CNeuron *neuron : m_selectedNeurons)
    command->AddOffset(offsetOf(neuron));
  for (const CGroup *group : m_selectedGroups)
    command->AddOffset(offsetOf(group));
  RunLayoutMove(std::move(command), kCaptionSnapError);
}

//===----------------------------------------------------------------------===//
// Select all, default properties
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::OnUpdateSelectAll() const { return !Net().GetNeurons().empty(); }

void CKelvanorDoc::OnSelectAll() {
  m_changedObjects.clear();
  CWaitCursor wait;
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    CNetCanvas canvas(Net());
    // The walk sets marks on visible elements under the lock; those already selected are passed
    // over, so the list holds real changes.
    canvas.StartWalk();
    // Beyond kMostRedrawAreas changed elements the whole canvas is redrawn:
    // one more than that is listed, not every element of a big net.
    while (CGraphObj *element = canvas.NextVisibleElement(true)) {
      if (element->m_selected)
        continue;
      element->m_selected = true;
      if (m_changedObjects.size() <= kMostRedrawAreas)
        m_changedObjects.push_back(element);
    }
  }
  // An empty list means that no mark changed, so the selection update and the redraw can be left
  // out.
  if (m_changedObjects.empty())
    return;
  UpdateSelection();
  RedrawChanged();
  m_changedObjects.clear();
}

bool CKelvanorDoc::OnDefaultProperties(const DefaultPropertiesSheet &sheet) {
  // The two locals carry values only: the sheet edits them and SetAsDefault takes them over. If
  // there is no sheet or it returns false, the defaults stay untouched.
  CNeuron neuron;
  CLink link;
  if (!sheet || !sheet(neuron, link))
    return false;
  neuron.SetAsDefault();
  link.SetAsDefault();
  if (!m_floatingNeuron)
    return true;
  // The floating neuron was built before the defaults changed, so it is replaced by a new one that
  // keeps its id and position. Both are read before the old neuron is deleted.
  auto *fresh = new CNeuron;
  fresh->SetID(uint32_t(m_floatingNeuron->m_id), false);
  fresh->SetPosition(m_floatingNeuron->GetPosition());
  delete m_floatingNeuron;
  m_floatingNeuron = fresh;
  const CGraphObjList redraw{fresh};
  UpdateAllViews(kHintRedrawElements, &redraw);
  return true;
}
