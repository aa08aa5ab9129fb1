//===- KelvanorDocClipboard.cpp - Copy, paste, add net, core locks --------===//
//
// The document's clipboard of net elements: Copy fills it from the selection
// and publishes the record bytes on the clipboard port; Paste inserts a fresh
// copy through a temporary net that is renumbered above the document net's
// IDs and merged as one recorded add; Add Net merges a whole net the same
// way. The moves of the selection and of the clipboard that placement and
// activation-paste mode make, the quick activation, Cut (Copy, then
// Delete) and the lock and unlock of core properties are here too.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Grid.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "core/ProxyPort.h"
#include "document/commands/CmdAdd.h"
#include "document/commands/CmdChangeValues.h"
#include "document/commands/CmdMoveNeurons.h"
#include "document/display/StatusTexts.h"
#include "training/TeachRunState.h"
#include "platform/UiService.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace {

/// The refusal of bytes that are not a valid net record.
constexpr const char kTextNoNetElements[] = "The clipboard does not hold valid net elements!";
constexpr const char kCaptionPasteError[] = "Paste error";

/// How far (in x and in y) a net neuron may lie from a clipboard neuron and
/// still take its activation.
constexpr int kActivationPasteReach = 4;

/// The offset that moves \p centre onto \p point, snapped so that
/// \p reference lands on a grid point when \p grid snaps.
CSize OffsetOnto(CPoint point, CPoint centre, CPoint reference, const CGrid *grid) {
  // Lays centre exactly on point: point (103, 50) with centre (40, 20) gives the offset (63, 30).
  // Without a grid that snaps, this is the result.
  CSize offset(point.x - centre.x, point.y - centre.y);
  if (!grid || !grid->m_snapOn)
    return offset;
  // The grid applies to where the reference will land, not to the offset itself. With the
  // reference at (12, 12) and the offset (63, 30) it would land on (75, 42); if SnapPoint answers
  // (80, 40), the offset becomes (68, 28).
  CPoint moved(reference.x + offset.cx, reference.y + offset.cy);
  CPoint snapped = grid->SnapPoint(moved);
  return CSize(snapped.x - reference.x, snapped.y - reference.y);
}

/// The centre of \p rect in integer halves.
CPoint CentreOf(const CRect &rect) {
  // Integer division truncates toward zero, so edges 0 and 5 give 2, while -5 and 0 give -2.
  return CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

} // namespace

//===----------------------------------------------------------------------===//
// Copy and paste
//===----------------------------------------------------------------------===//

void CKelvanorDoc::CopyToClipboard() {
  // The picture of the net goes to the system clipboard through the view.
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  // Members and subgroups of the selected groups go along in lists of their own, so the clipboard
  // gets the contents of a group as well as the group.
  SClipboardSelection selection{m_selectedNeurons, m_selectedGroups, m_selectedLinks,
                                m_selGroupMembers, m_selSubGroups};
  // A refused copy publishes nothing and leaves the serial as it was.
  if (!m_elementClipboard.CopySelection(selection))
    return;
  // Publish first, then read the serial: the stored number must be the one of our own bytes.
  // TakeForeignClipboard compares against it and would otherwise decode our own copy as if it came
  // from elsewhere.
  m_clipboardPort.Publish(m_elementClipboard.Encode());
  m_clipboardSerial = m_clipboardPort.GetSerial();
}

// False means only that newer bytes were there and could not be decoded. An empty port, or one
// that still holds the bytes taken last, gives true and leaves the element clipboard as it is.
bool CKelvanorDoc::TakeForeignClipboard() {
  if (m_clipboardPort.GetSerial() == m_clipboardSerial || !m_clipboardPort.HasData())
    return true;
  // The serial is not stored on this path, so the next paste tries the same bytes again and
  // reports again.
  if (!m_elementClipboard.Decode(m_clipboardPort.GetData())) {
    ReportError(std::string(kCaptionPasteError) + ": " + kTextNoNetElements, kTextNoNetElements,
                kCaptionPasteError);
    return false;
  }
  m_clipboardSerial = m_clipboardPort.GetSerial();
  return true;
}

// Looks only at the presence and the serial of the port's bytes and decodes nothing. The command
// can therefore be enabled for bytes that PasteClipboard then refuses with a message.
bool CKelvanorDoc::OnUpdatePaste() const {
  const bool foreign =
      m_clipboardPort.HasData() && m_clipboardPort.GetSerial() != m_clipboardSerial;
  return (foreign || !m_elementClipboard.GetNeurons().empty()) && IsIdle();
}

bool CKelvanorDoc::PasteClipboard(EInsertPlacement placement) {
  // A command in progress would leave the copies with nobody to own them:
  // nothing is built then.
  if (m_cmdInProgress || !TakeForeignClipboard() || m_elementClipboard.IsEmpty())
    return false;
  // The copies belong to this temporary net until the callback handed to RecordInsertion clears
  // its ownership. That callback captures the local pointer by reference, so it may run only while
  // this function has not returned.
  std::unique_ptr<CNeuronNet> pasted = m_elementClipboard.MakeInsertNet();
  auto command = std::make_unique<CCmdAdd>(m_cmdContext);
  command->SetName(kUndoPaste);
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    // The renumbering comes before the command is filled, so that the elements already carry their
    // final IDs when they enter the document net.
    Net().PrepareMerge(*pasted, false, true);
    // Neurons, links and groups are all selected with no test of visibility, unlike in AddNet.
    CGraphObjList selection(pasted->GetNeurons().begin(), pasted->GetNeurons().end());
    selection.insert(selection.end(), pasted->GetLinks().begin(), pasted->GetLinks().end());
    selection.insert(selection.end(), pasted->GetGroups().begin(), pasted->GetGroups().end());
    SetSelection(selection);
  }
  command->AddSharedWeights(pasted->GetSharedWeights());
  command->AddGroups(pasted->GetGroups());
  command->AddNeurons(pasted->GetNeurons());
  command->AddLinks(pasted->GetLinks());
  command->SetFilled();
  // Once inserted, the elements are the document net's.
  return RecordInsertion(std::move(command), placement,
                         [&pasted] { pasted->SetOwnsElements(false); });
}

// The net object stays the caller's. On success its elements pass to the document net and it stops
// owning them; when the insertion fails it remains their owner. False is also the answer for a
// null net or while a command is in progress.
bool CKelvanorDoc::AddNet(CNeuronNet *net, const std::string &name) {
  if (!net || m_cmdInProgress)
    return false;
  auto command = std::make_unique<CCmdAdd>(m_cmdContext);
  command->SetName(name);
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    Net().PrepareMerge(*net, true, true);
    CGraphObjList selection;
    // Hidden neurons, and hidden groups below, are inserted with the rest but stay out of the
    // selection. Links are selected without that test.
    for (CNeuron *neuron : net->GetNeurons())
      if (neuron->IsVisible())
        selection.push_back(neuron);
    selection.insert(selection.end(), net->GetLinks().begin(), net->GetLinks().end());
    for (CGroup *group : net->GetGroups())
      if (group->IsVisible())
        selection.push_back(group);
    SetSelection(selection);
  }
  command->AddSharedWeights(net->GetSharedWeights());
  command->AddGroups(net->GetGroups());
  command->AddNeurons(net->GetNeurons());
  command->AddLinks(net->GetLinks());
  command->SetFilled();
  // The command is moved away here, which is why Execute is called through m_cmdInProgress.
  BeginOneStepCommand(std::move(command));
  const bool inserted = m_cmdInProgress->Execute();
  if (inserted) {
    net->ResetStructure(false, false); // its layers list the document's neurons now
    net->SetOwnsElements(false);
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    // The document net has new neurons, so its layers are worked out again before the command
    // ends. The guard ends with this block: EndCommand and UpdateSelection run after it is
    // released.
    Net().AnalyseStructure(nullptr, false);
  }
  EndCommand(inserted);
  UpdateSelection();
  return inserted;
}

//===----------------------------------------------------------------------===//
// Moving the selection and the clipboard
//===----------------------------------------------------------------------===//

void CKelvanorDoc::MoveSelectionTo(CPoint point) {
  if (!HasView())
    return;
  CRect bounds;
  GetSelectionRect(bounds);
  CPoint reference;
  // The first selected neuron, or else the first selected group, is the element that lands on the
  // grid. The others get the same offset and keep their distance to it.
  if (!m_selectedNeurons.empty())
    reference = m_selectedNeurons.front()->GetPosition();
  else if (!m_selectedGroups.empty())
    reference = m_selectedGroups.front()->GetPosition();
  MoveSelectionBy(OffsetOnto(point, CentreOf(bounds), reference, m_viewGrid));
}

// Moves everything or nothing: the first refusal ends the moving, and what had moved by then is
// moved back. True means that no element refused. Selected links alone have nothing to move and
// give false.
bool CKelvanorDoc::MoveSelectionBy(CSize offset) {
  if (m_selectedNeurons.empty() && m_selectedGroups.empty() && m_selectedPorts.empty())
    return false;
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  CGraphObjList redraw(m_selectedNeurons.begin(), m_selectedNeurons.end());
  redraw.insert(redraw.end(), m_selectedGroups.begin(), m_selectedGroups.end());
  redraw.insert(redraw.end(), m_selectedPorts.begin(), m_selectedPorts.end());
  // Links have no move of their own here; they are listed because they must be redrawn when their
  // ends move.
  if (AreLinksShown()) {
    const std::vector<CLink *> neuronLinks = SelectedNeuronLinks();
    redraw.insert(redraw.end(), neuronLinks.begin(), neuronLinks.end());
    redraw.insert(redraw.end(), m_selGroupLinks.begin(), m_selGroupLinks.end());
    redraw.insert(redraw.end(), m_selPortLinks.begin(), m_selPortLinks.end());
  }
  // Sent while the elements still stand at their old places. The same list is sent again at the
  // end for the new ones.
  UpdateAllViews(kHintRedrawElements, &redraw);

  // Members of a selected group move with it, not a second time on their
  // own.
  const std::unordered_set<const CGraphObj *> carried(m_selGroupMembers.begin(),
                                                      m_selGroupMembers.end());
  // MoveContentsBy of the parent takes a subgroup along. With the offset (10, 0), a subgroup that
  // is also selected would otherwise end up 20 to the right instead of 10.
  const std::unordered_set<const CGraphObj *> carriedGroups(m_selSubGroups.begin(),
                                                            m_selSubGroups.end());
  const CSize back(-offset.cx, -offset.cy);
  std::vector<CGraphObj *> moved;
  std::vector<CGroup *> movedGroups;
  bool refused = false;
  for (CNeuron *neuron : m_selectedNeurons) {
    if (carried.contains(neuron))
      continue;
    // The refusing neuron is not entered in the list of moved ones, so the way back leaves it
    // alone. The two loops below test the flag and do not start after a refusal.
    if (!neuron->MoveBy(offset)) {
      refused = true;
      break;
    }
    moved.push_back(neuron);
  }
  for (size_t i = 0; !refused && i < m_selectedGroups.size(); ++i) {
    CGroup *group = m_selectedGroups[i];
    if (carriedGroups.contains(group))
      continue;
    // The contents are asked before the group itself moves, so a group whose contents cannot
    // follow is refused while it still stands in place.
    if (!CanMoveContents(*group, offset) || !group->MoveBy(offset) ||
        !group->MoveContentsBy(offset)) {
      refused = true;
      break;
    }
    movedGroups.push_back(group);
  }
  for (size_t i = 0; !refused && i < m_selectedPorts.size(); ++i) {
    // A port of a moved group has moved with it.
    CGroup *owner = m_selectedPorts[i]->GetOwnerGroup();
    // Only a port whose group stays where it is moves on its own. The first test finds groups
    // moved directly by the loop above, the second those carried by a parent group.
    if (std::find(movedGroups.begin(), movedGroups.end(), owner) != movedGroups.end() ||
        carriedGroups.contains(owner))
      continue;
    if (!m_selectedPorts[i]->MoveBy(offset)) {
      refused = true;
      break;
    }
    moved.push_back(m_selectedPorts[i]);
  }
  if (refused) {
    // Elements that had moved by (10, -5) go back by (-10, 5).
    for (CGraphObj *element : moved)
      element->MoveBy(back);
    // The contents return before their group, the reverse of the order used on the way out.
    for (CGroup *group : movedGroups) {
      group->MoveContentsBy(back);
      group->MoveBy(back);
    }
  }
  // Runs after a refusal too, so that the link geometry matches the positions the elements finally
  // have.
  for (CNeuron *neuron : m_selectedNeurons)
    neuron->UpdateLinkGeometry();
  for (CGroup *group : m_selectedGroups)
    group->UpdateLinkGeometry();
  UpdateAllViews(kHintRedrawElements, &redraw);
  return !refused;
}

void CKelvanorDoc::MoveClipboardTo(CPoint point) {
  if (!HasView())
    return;
  const std::vector<CNeuron *> &neurons = m_elementClipboard.GetNeurons();
  // A clipboard without neurons leaves the default point here, and MoveClipboardBy then returns
  // before moving anything.
  CPoint reference = neurons.empty() ? CPoint() : neurons.front()->GetPosition();
  MoveClipboardBy(
      OffsetOnto(point, CentreOf(m_elementClipboard.GetBoundingRect()), reference, m_viewGrid));
}

// The result is that of MoveNeuronsBy, or false for a clipboard without neurons. The views are
// told before and after, also when the move is refused.
bool CKelvanorDoc::MoveClipboardBy(CSize offset) {
  const std::vector<CNeuron *> &neurons = m_elementClipboard.GetNeurons();
  if (neurons.empty())
    return false;
  const CGraphObjList redraw(neurons.begin(), neurons.end());
  UpdateAllViews(kHintRedrawElements, &redraw);
  const bool moved = m_elementClipboard.MoveNeuronsBy(offset);
  UpdateAllViews(kHintRedrawElements, &redraw);
  return moved;
}

//===----------------------------------------------------------------------===//
// Activation paste
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::OnUpdatePasteActivations() const {
  // Asks only the document's own element clipboard. Bytes that another source put on the port
  // count here once a paste has decoded them. A think run does not disable the command, because
  // PasteActivations hands its values over to the run.
  return !m_elementClipboard.GetNeurons().empty() && !IsTeachRunning() && g_scriptIdle.load();
}

// Only starts the placing: the clipboard neurons jump to the cursor, and no activation changes
// until PasteActivations is called.
void CKelvanorDoc::OnPasteActivations() {
  m_placingActivationPaste = true;
  if (HasView())
    MoveClipboardTo(m_viewState.cursor);
}

void CKelvanorDoc::PasteActivations() {
  // The mode ends first, whatever the matching below finds.
  m_placingActivationPaste = false;
  const std::vector<CNeuron *> &clip = m_elementClipboard.GetNeurons();
  std::vector<CNeuron *> matched;
  std::vector<double> values;
  {
    // The lock covers the matching only; it is released before the values are applied or recorded.
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    for (const CNeuron *source : clip) {
      const CPoint at = source->GetPosition();
      for (CNeuron *neuron : Net().GetNeurons()) {
        const CPoint position = neuron->GetPosition();
        // The reach is a square, tested on each axis. For a clipboard neuron at (100, 100), a net
        // neuron at (104, 96) matches and one at (105, 100) does not.
        if (!neuron->IsVisible() || std::abs(position.x - at.x) > kActivationPasteReach ||
            std::abs(position.y - at.y) > kActivationPasteReach)
          continue;
        // Both lists grow together, so values[i] belongs to matched[i]. Two clipboard neurons may
        // find the same net neuron; it is then listed twice and gets the later value last.
        matched.push_back(neuron);
        values.push_back(source->m_act);
        // The first neuron within reach in the net's order takes the value, even if a later one
        // lies nearer.
        break;
      }
    }
  }
  if (IsTeachRunning()) {
    // Teaching began while the neurons followed the mouse: the run owns the
    // activations.
    matched.clear();
  } else if (IsThinkRunning() && !matched.empty()) {
    // A think run owns the recording and takes the values between two of
    // its steps.
    ApplyBetweenRunSteps([matched, values] {
      for (size_t i = 0; i < matched.size(); ++i)
        matched[i]->SetActivation(values[i], false);
    });
    // The lambda holds copies of both lists, so emptying this one does not affect it. An empty
    // list skips the recording below.
    matched.clear();
  }
  if (!matched.empty()) {
    auto command = std::make_unique<CCmdChangeActivity>(m_cmdContext);
    command->SetName(kUndoPasteActivation);
    command->AddNeurons(matched);
    // Must come before the first SetActivation, or the state kept for undo would already hold the
    // new values.
    command->CaptureBefore();
    // When the recording is refused no value is set, whereas ChangeActivations goes on without
    // one.
    if (BeginRecording(ERecording::activation, std::move(command))) {
      for (size_t i = 0; i < matched.size(); ++i)
        matched[i]->SetActivation(values[i], false);
      EndRecording(ERecording::activation);
    }
  }
  // Reached also when nothing matched or teaching took over, so the views learn in every case that
  // the placing is over.
  const CGraphObjList redraw(clip.begin(), clip.end());
  UpdateAllViews(kHintRedrawAll, &redraw);
}

void CKelvanorDoc::ApplyQuickActivation(double value) { ApplyActivation(m_selectedNeurons, value); }

void CKelvanorDoc::ApplyActivation(const std::vector<CNeuron *> &list, double value) {
  // The caller may pass m_selectedNeurons itself. The copy keeps the list fixed even if the
  // selection changes before the work is done.
  const std::vector<CNeuron *> neurons = list;
  if (neurons.empty())
    return;
  // Captures by value because a think run may call it after this function has returned.
  // NormalizeValue is asked per neuron, so one value can end up different on different neurons.
  const auto change = [neurons, value] {
    for (CNeuron *neuron : neurons)
      neuron->SetActivation(neuron->NormalizeValue(value), false);
  };
  if (IsThinkRunning()) {
    // A think run owns the recording and takes the values between two of
    // its steps.
    ApplyBetweenRunSteps(change);
  } else {
    ChangeActivations(neurons, change);
  }
  const CGraphObjList redraw(neurons.begin(), neurons.end());
  UpdateAllViews(kHintRedrawElements, &redraw);
}

// Puts one pattern of the lesson into the net as an activation change, with the input layer's
// neurons given to the undo command.
void CKelvanorDoc::ApplyLessonPattern(CLesson &lesson, int64_t index) {
  std::vector<CNeuron *> inputs;
  Net().GetInputLayer().SortIntoGrid(inputs);
  // Capturing the lesson by reference works because ChangeActivations calls the lambda before it
  // returns.
  ChangeActivations(inputs, [this, &lesson, index] {
    CGraphObjList changed;
    lesson.ApplyPattern(&Net(), index, &changed);
    m_modified = true;
    UpdateSelection();
    UpdateAllViews(kHintRedrawElements, &changed);
  });
}

// Runs the change exactly once, whether or not it can be recorded. A refused recording costs only
// the undo step.
void CKelvanorDoc::ChangeActivations(const std::vector<CNeuron *> &neurons,
                                     const std::function<void()> &change) {
  auto command = std::make_unique<CCmdChangeActivity>(m_cmdContext);
  command->SetName(kUndoSetActivation);
  command->AddNeurons(neurons);
  command->CaptureBefore();
  const bool recorded = BeginRecording(ERecording::activation, std::move(command));
  change();
  if (recorded)
    EndRecording(ERecording::activation);
  // Comes after the change and the end of its recording, so connected clients are flushed with the
  // new values in place.
  INetWeblinkService &weblink = GetNetWeblinkService();
  if (weblink.HasClientConnections())
    weblink.FlushAllClients();
}

//===----------------------------------------------------------------------===//
// Cut
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::OnUpdateCut() const { return (m_selNeurons || m_selGroups) && OnUpdateEditDelete(); }

void CKelvanorDoc::OnEditCut() {
  // Tested here as well, so that a call while Cut is disabled changes nothing.
  if (!OnUpdateCut())
    return;
  // Copy reads the selection that the deletion then removes, so the order cannot be turned round.
  CopyToClipboard();
  OnEditDelete();
}

//===----------------------------------------------------------------------===//
// Core property locks
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnLockCoreProperties() { ChangeCoreLock(true, kUndoLockCoreProperties); }

void CKelvanorDoc::OnUnlockCoreProperties() { ChangeCoreLock(false, kUndoUnlockCoreProperties); }

// Covers the selected neurons and links, the members of selected groups and the hidden links at
// those members. Selected ports alone change nothing.
void CKelvanorDoc::ChangeCoreLock(bool lock, const char *name) {
  if (m_selectedNeurons.empty() && m_selectedLinks.empty() && m_selectedGroups.empty())
    return;
  std::vector<CNeuron *> neurons = m_selectedNeurons;
  neurons.insert(neurons.end(), m_selGroupMembers.begin(), m_selGroupMembers.end());
  std::vector<CLink *> links = m_selectedLinks;
  // Starts with the selected links, so that none is added twice. A hidden link between two members
  // is met as output of one and as input of the other, and only the first meeting adds it.
  std::unordered_set<const CLink *> listed(links.begin(), links.end());
  // Visible links of the members are left out unless they are selected themselves.
  auto addHidden = [&](const std::vector<CLink *> &attached) {
    for (CLink *link : attached)
      if (!link->IsVisible() && listed.insert(link).second)
        links.push_back(link);
  };
  for (CNeuron *member : m_selGroupMembers) {
    addHidden(member->m_inputLinks);
    addHidden(member->m_outputLinks);
  }
  auto command = std::make_unique<CCmdChangeLock>(m_cmdContext);
  command->SetName(name);
  command->AddNeurons(neurons);
  command->AddLinks(links);
  command->CaptureBefore();
  // Without a recording no lock changes, and the teaching flag below keeps its value.
  if (!BeginRecording(ERecording::lock, std::move(command)))
    return;
  for (CNeuron *neuron : neurons)
    neuron->m_locked = lock;
  for (CLink *link : links)
    link->m_locked = lock;
  EndRecording(ERecording::lock);
  // The locks have changed, so teaching must not go on relying on what was prepared before.
  Net().m_teachPrepared = false;
}
