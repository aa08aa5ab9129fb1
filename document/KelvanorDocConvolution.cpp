//===- KelvanorDocConvolution.cpp - Select, establish, remove convolutions -===//

#include "document/KelvanorDoc.h"
#include "document/CommandGuards.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/SharedWeight.h"
#include "document/commands/CmdShareWeights.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"

#include <mutex>

namespace {
constexpr const char kCaptionEstablishError[] = "Establish convolution error";
constexpr const char kCaptionRemoveError[] = "Remove convolution error";
constexpr const char kTextMixedSelection[] =
    "The current selection contains both neurons and links.\r\nDo you really want to share the "
    "same weight/threshold between both selected neuron(s) and link(s)?";
constexpr const char kTextAlreadyShared[] =
    "The selected neurons/links already have some (potentially different) shared "
    "weight/threshold relations.\r\nMay be even to currently not selected "
    "objects.\r\nEstablishing new shared weights/thresholds will remove these existing "
    "convolutions.\r\n\r\nContinue?";

/// Records \p command over the selected neurons and links of \p doc, unless
/// a command is in progress (reported with \p caption).
void RunOnSelection(CKelvanorDoc &doc, std::unique_ptr<CNeuronLinkCmd> command,
                    const char *caption) {
  // The check comes before the selection is handed over, so a refused command is destroyed unused
  // with its unique_ptr: nothing is executed and no step is begun.
  if (RefuseWhileInProgress(doc, caption))
    return;
  command->AddNeurons(doc.m_selectedNeurons);
  command->AddLinks(doc.m_selectedLinks);
  command->SetFilled();
  // The move below empties the unique_ptr, so the raw pointer is taken first to run the command
  // once the document owns it. The document must keep the command alive until Execute and
  // EndCommand are done.
  CNeuronLinkCmd *run = command.get();
  doc.BeginOneStepCommand(std::move(command));
  run->Execute();
  doc.EndCommand(true);
}
} // namespace

void CKelvanorDoc::OnSelectConvolutions() {
  // The sharers are copied to a list of their own, so the loop over m_selSharedWeights is over
  // before the selection is cleared and rebuilt.
  CGraphObjList members;
  for (CSharedWeight *shared : m_selSharedWeights)
    members.insert(members.end(), shared->GetSharers().begin(), shared->GetSharers().end());
  ClearSelection();
  SetSelection(members);
}

bool CKelvanorDoc::OnUpdateEstablishConvolution() const {
  // Sharing needs at least two objects, of either kind: one neuron with one link gives 1 + 1 = 2
  // and passes, a single neuron gives 1 and does not.
  return !IsTeachRunning() && !IsThinkRunning() && (m_selLinks || m_selNeurons) &&
         m_selectedLinks.size() + m_selectedNeurons.size() > 1;
}

void CKelvanorDoc::OnEstablishConvolution() {
  // Both questions come before a command is made, so an answer other than Yes leaves the net and
  // its existing shared weights as they are.
  if (m_selNeurons && m_selLinks &&
      ShowMessage(kTextMixedSelection, "Warning", MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  if ((m_selLinkShared || m_selNeuronShared) &&
      ShowMessage(kTextAlreadyShared, "Warning", MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  if (!m_selLinks && !(m_selNeurons && m_selectedLinks.size() + m_selectedNeurons.size() > 1))
    return;
  RunOnSelection(*this, std::make_unique<CCmdShareWeights>(m_cmdContext),
                 kCaptionEstablishError);
}

bool CKelvanorDoc::OnUpdateRemoveConvolutions() const {
  return !IsTeachRunning() && !IsThinkRunning() && (m_selLinkShared || m_selNeuronShared);
}

void CKelvanorDoc::OnRemoveConvolutions() {
  // Without a shared neuron or link in the selection there is nothing to undo, so no empty step is
  // recorded.
  if (!m_selLinkShared && !m_selNeuronShared)
    return;
  RunOnSelection(*this, std::make_unique<CCmdUnshareWeights>(m_cmdContext),
                 kCaptionRemoveError);
}
