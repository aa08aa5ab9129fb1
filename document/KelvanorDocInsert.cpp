//===- KelvanorDocInsert.cpp - Matrices, layers and generated blocks ------===//
//
// The insertions of whole structures: a neuron matrix and a neuron layer
// connected to the selection, each one recorded command whose new neurons
// follow the mouse until the next click, and the merge of a block that a
// net wizard built into a net of its own.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/NeuronNet.h"
#include "document/StructureCommands.h"
#include "document/undo/Cmd.h"
#include "platform/UiService.h"

#include <new>

bool CKelvanorDoc::RecordInsertion(std::unique_ptr<CCmd> command, EInsertPlacement placement,
                                   const std::function<void()> &whenInserted) {
  if (m_cmdInProgress)
    return false;
  CWaitCursor wait;
  if (!BeginOneStepCommand(std::move(command)))
    return false;
  bool added = false;
  try {
    added = m_cmdInProgress->Execute();
    if (added) {
      if (whenInserted)
        whenInserted();
      std::lock_guard<CCriticalSection> guard(m_elementLock);
      Net().AnalyseStructure(nullptr, false);
    }
  } catch (const std::bad_alloc &) {
    AbandonCommand();
    throw;
  }
  EndCommand(added);
  UpdateSelection();
  if (!added)
    return false;
  // A refused insertion leaves the old selection where it is; only new
  // neurons follow the mouse.
  m_modified = true;
  m_placingActivationPaste = false;
  m_placingPaste = placement == EInsertPlacement::followMouse;
  if (m_placingPaste && HasView())
    MoveSelectionTo(m_viewState.cursor);
  return true;
}

bool CKelvanorDoc::AddNeuronMatrix(const CNeuronArrayDefinition &definition,
                                   EInsertPlacement placement) {
  if (m_cmdInProgress)
    return false;
  return RecordInsertion(CreateAddNeuronMatrixCmd(m_cmdContext, definition), placement);
}

bool CKelvanorDoc::AddNeuronLayer(CNeuronLayerDefinition &definition, uint32_t maxRandomLinks,
                                  const SMatrixConnection *blockPlan,
                                  EInsertPlacement placement) {
  if (m_cmdInProgress)
    return false;
  return RecordInsertion(CreateAddNeuronLayerCmd(m_cmdContext, definition, m_selectedNeurons,
                                                 maxRandomLinks, blockPlan),
                         placement);
}

bool CKelvanorDoc::AddBlockNet(std::unique_ptr<CNeuronNet> block, const std::string &name) {
  if (!block || m_cmdInProgress)
    return false;
  CWaitCursor wait;
  if (!AddNet(block.get(), name))
    return false;
  // The elements belong to the document's net now; the block object goes.
  block.reset();
  SnapSelectionToGrid();
  m_cmdContext.PostViewCommand(kCmdIdZoomFit);
  ResetTrainingState();
  return true;
}
