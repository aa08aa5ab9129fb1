//===- KelvanorDocRecording.cpp - The document's edit recording -----------===//
//
// One command at a time is recorded: the command in progress. A one-step
// operation builds it, executes it and ends it at once; a recording is opened
// by a Begin operation (BeginRecording) and closed by its End operation
// (EndRecording) or by EndCommand. Links being inserted and the floating new
// neuron belong to the document until a command takes them.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "document/commands/CmdMoveNeurons.h"

#include "core/BatchMarks.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "core/ProxyPort.h"
#include "document/commands/CmdAdd.h"
#include "document/commands/CmdDelete.h"
#include "document/undo/CmdManager.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace {

/// A list of links that takes each link once, in the order first offered.
/// The links collected carry a batch mark while the collector lives (a bit
/// test per link, not a hash set of a whole net's links): it must be gone
/// before a command marks them.
class CLinkCollector {
public:
  /// Appends every link of \p more not collected yet.
  void AppendMissing(const std::vector<CLink *> &more) {
    for (CLink *link : more)
      if (m_marks.Mark(link))
        m_list.push_back(link);
  }
  /// Makes room for \p count links (no list grows step by step when a
  /// whole big net goes).
  void Reserve(size_t count) {
    m_list.reserve(count);
    m_marks.Reserve(count);
  }
  std::vector<CLink *> TakeList() { return std::move(m_list); }

private:
  std::vector<CLink *> m_list;
  CBatchMarks m_marks;
};

} // namespace

//===----------------------------------------------------------------------===//
// The command in progress
//===----------------------------------------------------------------------===//

template <class Doc> auto &CKelvanorDoc::FlagOf(Doc &doc, ERecording kind) {
  switch (kind) {
  case ERecording::move:
    return doc.m_recMove;
  case ERecording::properties:
    return doc.m_recProps;
  case ERecording::coreProperties:
    return doc.m_recCoreProps;
  case ERecording::activation:
    return doc.m_recActivation;
  case ERecording::lock:
    return doc.m_recLock;
  case ERecording::scope:
    return doc.m_recScope;
  case ERecording::teach:
    return doc.m_recTeach;
  case ERecording::think:
    break;
  }
  return doc.m_recThink;
}

bool &CKelvanorDoc::RecordingFlag(ERecording kind) { return FlagOf(*this, kind); }

bool CKelvanorDoc::IsRecording(ERecording kind) const { return FlagOf(*this, kind); }

void CKelvanorDoc::ClearRecordingFlags() {
  // The teach thread reads the teach flag and its lists under the lock.
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_recMove = m_recProps = m_recCoreProps = m_recActivation = false;
  m_recLock = m_recScope = m_recTeach = m_recThink = false;
  m_teachChanges = nullptr;
}

void CKelvanorDoc::EndCommand(bool commit) {
  if (!m_cmdInProgress)
    return;
  std::unique_ptr<CCmd> command = std::move(m_cmdInProgress);
  m_runRecord.store(nullptr);
  ClearRecordingFlags();
  if (commit)
    GetCmdManager().AddCommand(std::move(command));
  command.reset();
  m_modified = true;
  INetWeblinkService &weblink = GetNetWeblinkService();
  if (weblink.HasClientConnections())
    weblink.FlushAllClients();
}

bool CKelvanorDoc::BeginOneStepCommand(std::unique_ptr<CCmd> command) {
  if (m_cmdInProgress || !command)
    return false;
  m_cmdInProgress = std::move(command);
  return true;
}

bool CKelvanorDoc::RunOneStepCommand(std::unique_ptr<CCmd> command) {
  if (!BeginOneStepCommand(std::move(command)))
    return false;
  bool done = false;
  try {
    done = m_cmdInProgress->Execute();
  } catch (const std::bad_alloc &) {
    AbandonCommand();
    throw;
  }
  EndCommand(done);
  return done;
}

void CKelvanorDoc::AbandonCommand() noexcept {
  // An addition takes back what it put into the net and deletes what it
  // made; any other command is taken back as its Undo does.
  if (auto *addition = dynamic_cast<CCmdAdd *>(m_cmdInProgress.get())) {
    addition->AbandonAfterFailure();
  } else if (auto *edit = dynamic_cast<CKelvanorCmd *>(m_cmdInProgress.get());
             edit && edit->IsApplied()) {
    try {
      edit->Undo();
    } catch (...) {
      // The command stays as far as it got.
    }
  }
  DropCommand();
  try {
    UpdateSelection();
  } catch (...) {
    // The selection is rebuilt by the next command that changes it.
  }
}

bool CKelvanorDoc::BeginRecording(ERecording kind, std::unique_ptr<CCmd> command,
                                  CTeachTimeChanges *teachChanges) {
  if (m_cmdInProgress || !command)
    return false;
  if (auto *kelvanorCmd = dynamic_cast<CKelvanorCmd *>(command.get()))
    kelvanorCmd->SetFilled();
  m_cmdInProgress = std::move(command);
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  RecordingFlag(kind) = true;
  if (kind == ERecording::teach)
    m_teachChanges = teachChanges;
  return true;
}

void CKelvanorDoc::EndRecording(ERecording kind, bool cancel) {
  if (!m_cmdInProgress || !RecordingFlag(kind))
    return;
  if (cancel) {
    {
      std::lock_guard<CCriticalSection> guard(m_elementLock);
      RecordingFlag(kind) = false;
      if (kind == ERecording::teach)
        m_teachChanges = nullptr;
    }
    m_runRecord.store(nullptr);
    m_cmdInProgress.reset();
    return;
  }
  // A drag has moved the elements step by step already.
  if (kind != ERecording::move)
    m_cmdInProgress->Execute();
  EndCommand(true);
}

//===----------------------------------------------------------------------===//
// Links being inserted and the floating neuron
//===----------------------------------------------------------------------===//

void CKelvanorDoc::InsertLinks(bool output, CPoint point) {
  if (!m_selNeurons && !m_selPorts)
    return;
  CancelInsert();
  for (CNeuron *neuron : m_selectedNeurons)
    InsertLink(neuron, output, point);
  for (CProxyPort *port : output ? m_selectedOutputPorts : m_selectedInputPorts)
    if (CNeuron *neuron = port->FindFinalNeuron())
      InsertLink(neuron, output, point);
  UpdateSelection();
  const CGraphObjList redraw(m_pendingLinks.begin(), m_pendingLinks.end());
  UpdateAllViews(kHintRedrawElements, &redraw);
  m_insertingLinks = true;
}

void CKelvanorDoc::InsertLink(CNeuron *neuron, bool output, CPoint point) {
  if (!neuron || (!output && neuron->m_neuronType == NT_INPUT))
    return;
  auto link = std::make_unique<CLink>();
  if (output) {
    if (!neuron->AddOutputLink(link.get()))
      return;
    link->SetLooseEnd(point);
  } else {
    if (!neuron->AddInputLink(link.get()))
      return;
    link->SetLooseStart(point);
  }
  link->m_selected = true;
  m_pendingLinks.push_back(link.release());
}

bool CKelvanorDoc::IsInsertingOutputLinks() const {
  return !m_pendingLinks.empty() && !m_pendingLinks.front()->m_targetNeuron;
}

void CKelvanorDoc::DeletePendingLink(CLink *link) {
  if (CNeuron *source = link->m_sourceNeuron) {
    source->RemoveOutputLink(link);
    link->SetLooseStart(source->GetOutputAnchor());
  }
  if (CNeuron *target = link->m_targetNeuron) {
    target->RemoveInputLink(link);
    link->SetLooseEnd(target->GetInputAnchor());
  }
  delete link;
}

bool CKelvanorDoc::CancelInsert() {
  if (m_pendingLinks.empty()) {
    CancelPlaceNeuron();
    return false;
  }
  std::vector<CLink *> pending;
  pending.swap(m_pendingLinks);
  const CGraphObjList redraw(pending.begin(), pending.end());
  UpdateAllViews(kHintRedrawElements, &redraw);
  for (CLink *link : pending)
    DeletePendingLink(link);
  UpdateSelection();
  CancelPlaceNeuron();
  return true;
}

bool CKelvanorDoc::BeginPlaceNeuron(CPoint point) {
  if (m_floatingNeuron)
    return false;
  auto *neuron = new CNeuron;
  neuron->SetID(uint32_t(Net().GetNextID()), false);
  neuron->SetPosition(point);
  m_floatingNeuron = neuron;
  const CGraphObjList redraw{neuron};
  UpdateAllViews(kHintRedrawElements, &redraw);
  return true;
}

void CKelvanorDoc::CancelPlaceNeuron() {
  if (!m_floatingNeuron)
    return;
  const CGraphObjList redraw{m_floatingNeuron};
  UpdateAllViews(kHintRedrawElements, &redraw);
  delete m_floatingNeuron;
  m_floatingNeuron = nullptr;
}

CNeuron *CKelvanorDoc::TakeFloatingNeuron() {
  CNeuron *neuron = m_floatingNeuron;
  m_floatingNeuron = nullptr;
  return neuron;
}

//===----------------------------------------------------------------------===//
// Delete
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnEditDelete() {
  const bool anything = m_selNeurons || m_selLinks || m_selGroups;
  if (anything && m_cmdInProgress) {
    ReportError("Neuron delete error: Another action is currently in progress!",
                "Another action is currently in progress!", "Neuron Delete Error");
    return;
  }
  if (anything) {
    CWaitCursor wait;
    m_lessonEditor.UnsyncAllLessons();
    auto command = std::make_unique<CCmdDelete>(m_cmdContext);
    command->SetName(kCmdNameDelete);
    command->AddNeurons(m_selectedNeurons);
    command->AddNeurons(m_selGroupMembers);
    command->AddGroups(m_selectedGroups);
    command->AddGroups(m_selSubGroups);

    // Every link of a deleted neuron goes with it, whatever its mark: a
    // selected link that is hidden (links not shown) would otherwise stay in
    // the net with a deleted end.
    std::vector<CLink *> deleted;
    {
      CLinkCollector links;
      size_t offered = m_selectedLinks.size() + m_selGroupLinks.size();
      for (const std::vector<CNeuron *> *neurons : {&m_selectedNeurons, &m_selGroupMembers})
        for (const CNeuron *neuron : *neurons)
          offered += neuron->m_inputLinks.size() + neuron->m_outputLinks.size();
      links.Reserve(std::min(offered, Net().GetLinks().size()));
      if (AreLinksShown())
        links.AppendMissing(m_selectedLinks);
      for (CNeuron *neuron : m_selectedNeurons) {
        links.AppendMissing(neuron->m_inputLinks);
        links.AppendMissing(neuron->m_outputLinks);
      }
      links.AppendMissing(m_selGroupLinks);
      for (CNeuron *member : m_selGroupMembers) {
        links.AppendMissing(member->m_inputLinks);
        links.AppendMissing(member->m_outputLinks);
      }
      deleted = links.TakeList();
    }
    command->TakeLinks(std::move(deleted));
    command->ClearSelectionMarks();
    command->SetFilled();
    RunOneStepCommand(std::move(command));
  }
  m_placingPaste = false;
  m_placingActivationPaste = false;
}

bool CKelvanorDoc::OnUpdateEditDelete() const {
  return m_selAny && IsIdle() && !m_floatingNeuron && m_pendingLinks.empty();
}

//===----------------------------------------------------------------------===//
// The recorded move of a drag
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::MoveSelection(CSize offset) {
  if (m_selectedNeurons.empty() && m_selectedGroups.empty() && m_selectedPorts.empty())
    return false;
  if (!m_cmdInProgress) {
    auto command = std::make_unique<CCmdMoveNeurons>(m_cmdContext);
    {
      // The links come along, so that every drawing of theirs is redrawn
      // wherever the elements go (also on undo and redo).
      std::lock_guard<CCriticalSection> guard(m_elementLock);
      command->AddNeurons(m_selectedNeurons);
      command->AddLinks(SelectedNeuronLinks());
      command->AddLinks(m_selGroupLinks);
      command->AddGroups(m_selectedGroups);
      command->AddProxyPorts(m_selectedPorts);
      command->AddLinks(m_selPortLinks);
    }
    BeginRecording(ERecording::move, std::move(command));
  }
  if (!m_recMove)
    return MoveSelectionBy(offset);
  auto *move = dynamic_cast<CCmdMoveNeurons *>(m_cmdInProgress.get());
  if (!move)
    return false;
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  move->SetStepOffset(offset);
  return move->Execute();
}
