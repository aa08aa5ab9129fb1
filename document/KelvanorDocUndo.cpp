//===- KelvanorDocUndo.cpp - Undo menu and rule-based selections ----------===//
//
// The document's side of the undo stack (the Undo and Redo menu entries with
// their texts, the stack's size) and the two selections by a rule: neurons
// by their activation and the links that lead from a neuron to itself.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Link.h"
#include "core/NetCanvas.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "core/ViewSettings.h"
#include "document/undo/CmdManager.h"
#include "document/EditSettings.h"
#include "document/SelectionMarks.h"
#include "platform/UiService.h"

#include <mutex>

namespace {

/// The largest undo buffer size the dialog accepts.
constexpr int kMaxUndoBufferSize = 100;

constexpr const char kConfirmNoUndo[] =
    "Really set a value of 0 for the Undo/Redo buffer size?\r\nThis disables Undo/Redo "
    "completely!\r\n\r\nYou should only choose this option if you completely run\r\nout of "
    "memory resources.";

/// \p word, and while \p enabled ": " and \p name.
std::string MenuText(const char *word, bool enabled, const std::string &name) {
  return enabled ? std::string(word) + ": " + name : std::string(word);
}

} // namespace

//===----------------------------------------------------------------------===//
// Undo and redo
//===----------------------------------------------------------------------===//

namespace {
/// Names the long work of an undo step while it lives.
class CUndoStepName {
public:
  CUndoStepName(CKelvanorDoc &doc, const char *name) : m_doc(doc) { m_doc.SetUndoStepName(name); }
  ~CUndoStepName() { m_doc.SetUndoStepName("Edit"); }
  CUndoStepName(const CUndoStepName &) = delete;
  CUndoStepName &operator=(const CUndoStepName &) = delete;

private:
  CKelvanorDoc &m_doc;
};
} // namespace

void CKelvanorDoc::OnUndo() {
  if (GetCmdManager().GetCurrentIndex() == -1)
    return;
  CWaitCursor wait;
  m_placingPaste = false;
  m_placingActivationPaste = false;
  {
    const CUndoStepName step(*this, "Undo");
    GetCmdManager().Undo(1);
  }
  AfterUndoStep();
}

void CKelvanorDoc::OnRedo() {
  CCmdManager &manager = GetCmdManager();
  if (manager.GetCount() == 0 || manager.GetCurrentIndex() >= manager.GetCount() - 1)
    return;
  CWaitCursor wait;
  {
    const CUndoStepName step(*this, "Redo");
    manager.Redo(1);
  }
  AfterUndoStep();
}

void CKelvanorDoc::AfterUndoStep() {
  CNeuronNet &net = Net();
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    // Invalidating the structure empties the WebLink lists too, so they are
    // rebuilt afterwards.
    net.ResetStructure(false, false);
    net.BuildWeblinkLists();
  }
  m_modified = true;
  INetWeblinkService &weblink = GetNetWeblinkService();
  if (weblink.HasClientConnections())
    weblink.FlushAllClients();
  UpdateSelection();
}

bool CKelvanorDoc::OnUpdateUndo() const {
  return GetCmdManager().GetCurrentIndex() != -1 && IsIdle();
}

bool CKelvanorDoc::OnUpdateRedo() const {
  const CCmdManager &manager = GetCmdManager();
  return manager.GetCurrentIndex() < manager.GetCount() - 1 && IsIdle();
}

std::string CKelvanorDoc::GetUndoMenuText() const {
  return MenuText("Undo", OnUpdateUndo(), GetCmdManager().GetUndoName());
}

std::string CKelvanorDoc::GetRedoMenuText() const {
  return MenuText("Redo", OnUpdateRedo(), GetCmdManager().GetRedoName());
}

bool CKelvanorDoc::OnSetUndoBufferSize(int size) {
  if (size < 0 || size > kMaxUndoBufferSize || size == GetCmdManager().GetMaxSize())
    return false;
  if (size == 0 && ShowMessage(kConfirmNoUndo, "Request", MB_YESNO | MB_ICONQUESTION) == IDNO)
    return false;
  GetCmdManager().SetUndoBufferSize(size);
  return true;
}

bool CKelvanorDoc::OnUpdateSetUndoBufferSize() const { return IsIdle() && !m_cmdInProgress; }

//===----------------------------------------------------------------------===//
// Random connect
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnRandomConnectFromExtraSelection(int32_t count) {
  if (count < 1)
    return;
  CWaitCursor wait;
  // Copies: the command reads its lists while the selection is rebuilt.
  const std::vector<CNeuron *> sources = m_extraNeurons;
  const std::vector<CNeuron *> targets = m_selectedNeurons;
  RandomConnect(sources, targets, count);
}

void CKelvanorDoc::OnRandomConnectToExtraSelection(int32_t count) {
  if (count < 1)
    return;
  CWaitCursor wait;
  const std::vector<CNeuron *> sources = m_selectedNeurons;
  const std::vector<CNeuron *> targets = m_extraNeurons;
  RandomConnect(sources, targets, count);
}

bool CKelvanorDoc::OnUpdateRandomConnectFromExtraSelection() const {
  return m_selNeurons && m_xselNeurons && IsIdle() && m_pendingLinks.empty() &&
         !m_floatingNeuron && !m_selNeuronsAllInput;
}

bool CKelvanorDoc::OnUpdateRandomConnectToExtraSelection() const {
  return m_selNeurons && m_xselNeurons && IsIdle() && m_pendingLinks.empty() &&
         !m_floatingNeuron && !m_xselNeuronsAllInput;
}

//===----------------------------------------------------------------------===//
// Selections by a rule
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnNeuronAutoSelection() {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_changedObjects.clear();
  CWaitCursor wait;
  for (CLink *link : m_selectedLinks)
    SetSelectedMark(link, false, m_changedObjects);
  CNetCanvas canvas(Net());
  canvas.SelectByActivation(g_neuronAutoSelectLow.load(), g_neuronAutoSelectHigh.load(),
                            g_neuronAutoSelectInside.load(), &m_changedObjects);
  // Deselected links count as a change as well: the selection lists must
  // not keep them.
  if (m_changedObjects.empty())
    return;
  UpdateSelection();
  RedrawChanged();
}

bool CKelvanorDoc::OnUpdateNeuronAutoSelection() const { return !Net().GetNeurons().empty(); }

void CKelvanorDoc::OnSelectRoundRobinLinks() {
  bool found = false;
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    m_changedObjects.clear();
    for (CLink *link : Net().GetLinks()) {
      const bool roundRobin = link->m_sourceNeuron && link->m_sourceNeuron == link->m_targetNeuron;
      found |= roundRobin;
      SetSelectedMark(link, roundRobin, m_changedObjects);
    }
    for (CNeuron *neuron : m_selectedNeurons)
      SetSelectedMark(neuron, false, m_changedObjects);
    if (!m_changedObjects.empty()) {
      CWaitCursor wait;
      UpdateSelection();
      RedrawChanged();
    }
  }
  if (!found)
    ShowMessage("No Round Robin Links found in the net!", "Kelvanor", MB_OK);
}

bool CKelvanorDoc::OnUpdateSelectRoundRobinLinks() const {
  return !Net().GetLinks().empty() && g_showLinks.load();
}
