//===- KelvanorDocLinks.cpp - Link selection and link commands ------------===//
//
// Selecting links relative to the selection and the extra selection,
// selecting the ends of selected links, handing the links of the selected
// neurons over to the extra-selected ones, and setting the length of the
// selected links from their drawn length.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"
#include "document/display/CommandNotice.h"

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/ViewSettings.h"
#include "document/commands/CmdChangeProperties.h"
#include "document/commands/CmdMoveLinks.h"
#include "document/EditSettings.h"
#include "document/SelectionMarks.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace {

constexpr const char kCaption[] = "Kelvanor";
constexpr const char kCmdNameAutoLinkLength[] = "Auto Link Length";

/// The links of \p neuron on one side.
const std::vector<CLink *> &LinksOf(const CNeuron &neuron, bool output) {
  // The references point into the neuron's own lists, so they stay usable for a loop only while no
  // link is added to or removed from that neuron.
  return output ? neuron.m_outputLinks : neuron.m_inputLinks;
}

/// The neuron at the far end of \p link seen from the side \p output.
CNeuron *FarEnd(const CLink &link, bool output) {
  // Null for a link whose far end is still loose, as with links being inserted, so callers test
  // the result before using it.
  return output ? link.m_targetNeuron : link.m_sourceNeuron;
}

// False for an empty list, so an empty selection passes the input-neuron checks of ReassignLinks.
bool AnyInput(const std::vector<CNeuron *> &neurons) {
  return std::any_of(neurons.begin(), neurons.end(),
                     [](const CNeuron *neuron) { return neuron->m_neuronType == NT_INPUT; });
}

} // namespace

//===----------------------------------------------------------------------===//
// The links of the selection
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::SelectOutputLinks(bool keep, bool report) {
  return SelectLinksOfSelection(true, keep, report);
}

bool CKelvanorDoc::SelectInputLinks(bool keep, bool report) {
  return SelectLinksOfSelection(false, keep, report);
}

// Returns true when a matching link exists, even if it was selected before; the result does not
// tell whether a mark changed.
bool CKelvanorDoc::SelectLinksOfSelection(bool output, bool keep, bool report) {
  bool found = false;
  {
    // The lock covers the walk, the selection update and the redraw. Its block ends before the
    // message below, so the element lock is not held while the user reads it.
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    m_changedObjects.clear();
    if (!keep)
      for (CLink *link : m_selectedLinks)
        SetSelectedMark(link, false, m_changedObjects);
    // Every source of links goes through this lambda, so a link reached twice, say from its neuron
    // and from a selected group, merely gets its mark set again.
    auto take = [&](CLink *link) {
      found = true;
      SetSelectedMark(link, true, m_changedObjects);
    };
    for (CNeuron *neuron : m_selectedNeurons)
      for (CLink *link : LinksOf(*neuron, output))
        take(link);
    // The links that cross the border of a selected group: those whose far
    // end is a member of the group stay inside.
    for (CGroup *group : m_selectedGroups) {
      // The members go into a hash set because the far end of every link is looked up in it;
      // searching the vector would cost a pass over the group per link.
      const std::vector<CNeuron *> members = MemberNeuronsOf(group);
      const std::unordered_set<const CNeuron *> memberSet(members.begin(), members.end());
      for (CNeuron *member : members) {
        for (bool side : {false, true}) {
          for (CLink *link : LinksOf(*member, side)) {
            // The far end follows the wanted direction, not the side being walked. With output
            // true, a link from member A to outside neuron X is taken, since X is no member; a
            // link from X to A and one from A to member B both end at a member and are left out.
            const CNeuron *end = FarEnd(*link, output);
            if (link->IsVisible() && end && !memberSet.contains(end))
              take(link);
          }
        }
      }
    }
    // A port stands for a neuron, whose links are taken in its place; a port that leads to no
    // neuron is passed over.
    for (CProxyPort *port : output ? m_selectedOutputPorts : m_selectedInputPorts)
      if (CNeuron *neuron = port->FindFinalNeuron())
        for (CLink *link : LinksOf(*neuron, output))
          take(link);
    // The elements give up their marks only once a link has taken over the selection. When nothing
    // is found, neurons, groups and ports stay selected, while the links unmarked at the start
    // stay unmarked.
    if (found && !keep) {
      for (CNeuron *neuron : m_selectedNeurons)
        SetSelectedMark(neuron, false, m_changedObjects);
      for (CGroup *group : m_selectedGroups)
        SetSelectedMark(group, false, m_changedObjects);
      for (CProxyPort *port : m_selectedPorts)
        SetSelectedMark(port, false, m_changedObjects);
    }
    if (!m_changedObjects.empty()) {
      CWaitCursor wait;
      // Called after the loops over the selection lists, which still hold the elements as they
      // were selected before the marks changed.
      UpdateSelection();
      RedrawChanged();
    }
  }
  if (report && !found)
    ShowMessage(output ? "No output links found for the selected neuron(s)!"
                       : "No input links found for the selected neuron(s)!",
                kCaption, MB_OK);
  return found;
}

bool CKelvanorDoc::OnUpdateSelectLinks() const {
  return (m_selNeurons || m_selGroups) && AreLinksShown();
}

//===----------------------------------------------------------------------===//
// The ends of the selected links
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::SelectLinkSources(bool keep, bool report) {
  return SelectLinkEnds(true, keep, report);
}

bool CKelvanorDoc::SelectLinkDestinations(bool keep, bool report) {
  return SelectLinkEnds(false, keep, report);
}

bool CKelvanorDoc::SelectLinkEnds(bool sources, bool keep, bool report) {
  bool found = false;
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    m_changedObjects.clear();
    // Port marks are set directly below and do not enter m_changedObjects, so this flag is what
    // brings about the update when ports are the sole change.
    bool portsChanged = false;
    if (!keep) {
      for (CNeuron *neuron : m_selectedNeurons)
        SetSelectedMark(neuron, false, m_changedObjects);
      for (CGroup *group : m_selectedGroups)
        SetSelectedMark(group, false, m_changedObjects);
    }
    // The loop runs over a copy, so it does not depend on m_selectedLinks staying as it is while
    // marks are changed.
    const std::vector<CLink *> links = m_selectedLinks;
    for (CLink *link : links) {
      if (!keep)
        SetSelectedMark(link, false, m_changedObjects);
      CNeuron *neuron = sources ? link->m_sourceNeuron : link->m_targetNeuron;
      // A link with a loose end on this side has no neuron to select; its own mark has already
      // been removed unless keep is set.
      if (!neuron)
        continue;
      if (neuron->IsVisible()) {
        found = true;
        SetSelectedMark(neuron, true, m_changedObjects);
        continue;
      }
      // Hidden in a collapsed group: the ports that show the neuron and the
      // group.
      for (CProxyPort *port : {neuron->m_inputProxyPort, neuron->m_outputProxyPort}) {
        CProxyPort *shown = port ? port->GetRepresentingPort() : nullptr;
        if (shown && !shown->m_selected) {
          shown->m_selected = true;
          portsChanged = true;
        }
      }
      // A visible neuron or a collapsed group counts as found. Ports marked without a group do
      // not, so the message can still appear after they were selected.
      if (CGroup *group = neuron->GetCollapsedGroup()) {
        found = true;
        SetSelectedMark(group, true, m_changedObjects);
      }
    }
    if (!m_changedObjects.empty() || portsChanged) {
      CWaitCursor wait;
      UpdateSelection();
      RedrawChanged();
    }
  }
  if (report && !found)
    ShowMessage(sources ? "No source neurons found for the selected link(s)!"
                        : "No destination elements found for the selected link(s)!",
                kCaption, MB_OK);
  return found;
}

//===----------------------------------------------------------------------===//
// The links between the selection and the extra selection
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::SelectLinksFromExtra() { return SelectLinksBetween(true, false); }

bool CKelvanorDoc::SelectLinksToExtra() { return SelectLinksBetween(false, false); }

bool CKelvanorDoc::OnLinkAutoSelectFromExtra() { return SelectLinksBetween(true, true); }

bool CKelvanorDoc::OnLinkAutoSelectToExtra() { return SelectLinksBetween(false, true); }

// Walks the selected neurons and keeps the links whose far end is extra-selected. With fromExtra
// true it reads the input links and tests their sources, so a link from extra-selected E to
// selected S is found; with false it reads the output links and tests their targets.
bool CKelvanorDoc::SelectLinksBetween(bool fromExtra, bool useWindow) {
  bool found = false;
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    m_changedObjects.clear();
    bool deselected = false;
    for (CLink *link : m_selectedLinks)
      deselected |= SetSelectedMark(link, false, m_changedObjects);
    // The three settings are read once, before the loop, so one run judges all links by the same
    // window even if a setting changes meanwhile.
    const double low = g_linkAutoSelectLow.load();
    const double high = g_linkAutoSelectHigh.load();
    const bool inside = g_linkAutoSelectInside.load();
    for (CNeuron *neuron : m_selectedNeurons) {
      // The neuron loses its selected mark whether or not a link is found; the extra selection is
      // left as it is.
      SetSelectedMark(neuron, false, m_changedObjects);
      for (CLink *link : LinksOf(*neuron, !fromExtra)) {
        CNeuron *other = FarEnd(*link, !fromExtra);
        if (!other || !other->m_extraSelected)
          continue;
        if (useWindow && !PassesWindow(link->GetValue(), low, high, inside))
          continue;
        found = true;
        SetSelectedMark(link, true, m_changedObjects);
      }
    }
    // Without selected neurons nothing but the unmarked links can have changed, hence the second
    // condition.
    if (!m_selectedNeurons.empty() || deselected) {
      CWaitCursor wait;
      UpdateSelection();
      RedrawChanged();
    }
  }
  if (found)
    return true;
  std::string text = fromExtra ? "No links found that route FROM the Extra Selection\r\nthe "
                                 "current Selection"
                               : "No links found that route from the current Selection\r\nTO "
                                 "the Extra Selection";
  text += useWindow ? " and match the threshold criteria!" : "!";
  // A script learns it as the command's failure (its trace and result
  // file), as of every other refusal.
  if (!g_scriptIdle.load()) {
    ReportError(text, text, kCaption);
    return false;
  }
  ShowMessage(text, kCaption, MB_OK);
  return false;
}

bool CKelvanorDoc::OnUpdateSelectLinksExtra() const {
  return m_selNeurons && m_xselNeurons && m_pendingLinks.empty();
}

//===----------------------------------------------------------------------===//
// Re-assigning links
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnReassignInputLinks() { ReassignLinks(true); }

void CKelvanorDoc::OnReassignOutputLinks() { ReassignLinks(false); }

// Moves the links of one side from the selected to the extra-selected neurons as one command, then
// reports the number moved and analyses the net again.
void CKelvanorDoc::ReassignLinks(bool inputSide) {
  if (m_cmdInProgress)
    return;
  CWaitCursor wait;
  if (inputSide && AnyInput(m_selectedNeurons)) {
    ShowMessage("The Selection contains input neurons.\r\nInput neurons can not have input links!",
                "Error", MB_OK | MB_ICONERROR);
    return;
  }
  if (inputSide && AnyInput(m_extraNeurons)) {
    ShowMessage(
        "The Extra Selection contains input neurons.\r\nInput neurons can not have input links!",
        "Error", MB_OK | MB_ICONERROR);
    return;
  }
  const auto sideLinks = [inputSide](const std::vector<CNeuron *> &neurons) {
    size_t count = 0;
    for (const CNeuron *neuron : neurons)
      count += inputSide ? neuron->m_inputLinks.size() : neuron->m_outputLinks.size();
    return count;
  };
  // A copy, so that the counts before and after the command cover the same neurons even if the
  // selection changes in between.
  const std::vector<CNeuron *> from = m_selectedNeurons;
  const size_t before = sideLinks(from);
  auto command = std::make_unique<CCmdMoveLinks>(m_cmdContext, inputSide);
  command->AddFromNeurons(m_selectedNeurons);
  command->AddToNeurons(m_extraNeurons);
  command->SetFilled();
  if (!BeginOneStepCommand(std::move(command)))
    return;
  // Ownership has passed to m_cmdInProgress, so the command is run through it; the local pointer
  // is empty by now. EndCommand then hands it to the command manager.
  m_cmdInProgress->Execute();
  EndCommand(true);
  const size_t after = sideLinks(from);
  // The counts are unsigned, so the comparison keeps the difference from wrapping: 5 before and 2
  // after gives 3, while 2 before and 4 after gives 0.
  NoteCommandResult(CountNotice(before > after ? before - after : 0, "link re-assigned",
                                "links re-assigned", "No links to re-assign."));

  std::lock_guard<CCriticalSection> guard(m_elementLock);
  CNeuronNet &net = Net();
  // Moved links change the structure of the net, so it is analysed anew; with layer info shown,
  // all neurons are redrawn, not just those whose links moved.
  net.AnalyseStructure(nullptr, false);
  if (g_showLayerInfo.load()) {
    const CGraphObjList all(net.GetNeurons().begin(), net.GetNeurons().end());
    UpdateAllViews(kHintRedrawElements, &all);
  }
}

bool CKelvanorDoc::OnUpdateReassignInputLinks() const {
  return OnUpdateReassignOutputLinks() && !m_selNeuronsAllInput && !m_xselNeuronsAllInput;
}

bool CKelvanorDoc::OnUpdateReassignOutputLinks() const {
  // Both lists must be equally long: 2 selected and 3 extra-selected neurons leave the command
  // disabled.
  return IsIdle() && m_selNeurons && m_xselNeurons &&
         m_extraNeurons.size() == m_selectedNeurons.size();
}

//===----------------------------------------------------------------------===//
// Link length
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::OnLinkSegmentLength(double length) {
  // Both limits are allowed. The condition is written as a negated range so that NaN, which fails
  // every comparison, is refused too.
  if (!(length >= kMinLinkSegmentLength && length <= kMaxLinkSegmentLength))
    return false;
  g_linkSegmentLength.store(length);
  return true;
}

void CKelvanorDoc::OnAutoLinkLength() {
  if (m_selectedLinks.empty())
    return;
  CWaitCursor wait;
  const std::vector<CLink *> links = m_selectedLinks;
  // Recording must start before the first SetLength, because the command captures the properties
  // as it is opened. It fails while another command is in progress, and then no link is touched.
  if (!BeginChangeProperties({}, links, {}, kCmdNameAutoLinkLength))
    return;
  const double segment = g_linkSegmentLength.load();
  size_t changed = 0;
  for (CLink *link : links) {
    const int32_t length = AutoLinkLength(link->GetStartPoint(), link->GetEndPoint(), segment);
    // Links that already have the right length are neither set nor counted, so a count of zero
    // leads to the last text below.
    if (length != link->GetLength()) {
      link->SetLength(length);
      ++changed;
    }
  }
  EndChangeProperties(false);
  NoteCommandResult(CountNotice(changed, "link length set", "link lengths set",
                                "The link lengths were right already."));
}

bool CKelvanorDoc::OnUpdateAutoLinkLength() const { return m_selLinks && IsIdle(); }

//===----------------------------------------------------------------------===//
// Property-change recordings
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::BeginChangeProperties(const std::vector<CNeuron *> &neurons,
                                         const std::vector<CLink *> &links,
                                         const std::vector<CGroup *> &groups,
                                         const std::string &name) {
  // On false nothing has been opened, and the caller must leave the properties alone.
  if (m_cmdInProgress)
    return false;
  auto command = std::make_unique<CCmdChangeProperties>(m_cmdContext);
  command->SetName(name);
  command->AddNeurons(neurons);
  command->AddLinks(links);
  command->AddGroups(groups);
  // The elements have to be added before this call, and callers change properties only after it.
  command->CaptureBefore();
  return BeginRecording(ERecording::properties, std::move(command));
}

void CKelvanorDoc::EndChangeProperties(bool cancel) {
  // Does nothing unless a properties recording is open. Cancelling discards the command without
  // adding it to the command manager; otherwise it is executed and added.
  EndRecording(ERecording::properties, cancel);
}
