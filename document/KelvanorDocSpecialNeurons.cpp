//===- KelvanorDocSpecialNeurons.cpp - Decay, delay, integrator neurons ---===//
//
// The document records the commands that hang auxiliary neurons below the
// selected neurons, and adds the differential neuron of two selected
// neurons. A command that its checks refuse changes nothing: it leaves no
// entry on the undo stack and the document unmodified.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Constants.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/commands/CmdAddAuxiliaryNeurons.h"
#include "document/StructureCommands.h"

#include <algorithm>
#include <mutex>

namespace {

// Adds auxiliary neurons as one-step commands: each command is begun, executed, and then closed
// with EndCommand or taken back. The delay, decay and integrator calls differ only in the command
// they build and meet in RecordAuxiliaryNeurons, while the differential neuron builds its own
// elements for a CCmdAdd. Both ways end in FinishAddedNeurons, which selects the new neurons and
// analyses the net again. m_cmdInProgress is the shared state that keeps a second command from
// starting.
constexpr const char kCmdNameAddDifferentialNeuron[] = "Add Differential Neuron";

} // namespace

//===----------------------------------------------------------------------===//
// Auxiliary neurons
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::AddDelayNeurons(int32_t smallest, int32_t largest, uint32_t spacing) {
  if (m_cmdInProgress)
    return false;
  return RecordAuxiliaryNeurons(
      std::make_unique<CCmdAddDelayNeurons>(m_cmdContext, smallest, largest, spacing));
}

bool CKelvanorDoc::AddDecayNeurons(double smallest, double largest, uint32_t count,
                                   uint32_t spacing) {
  if (m_cmdInProgress)
    return false;
  return RecordAuxiliaryNeurons(
      std::make_unique<CCmdAddDecayNeurons>(m_cmdContext, smallest, largest, count, spacing));
}

bool CKelvanorDoc::AddIntegratorNeurons(uint32_t smallest, uint32_t largest, uint32_t count,
                                        uint32_t spacing) {
  if (m_cmdInProgress)
    return false;
  return RecordAuxiliaryNeurons(std::make_unique<CCmdAddIntegratorNeurons>(
      m_cmdContext, smallest, largest, count, spacing));
}

bool CKelvanorDoc::RecordAuxiliaryNeurons(std::unique_ptr<CCmdAddAuxiliaryNeurons> command) {
  // Only the first execution reads the sources.
  const std::vector<CNeuron *> sources = m_selectedNeurons;
  // The reference stays in use after the move below, until EndCommand or DropCommand. DropCommand
  // releases the command, so nothing may touch the reference after it.
  CCmdAddAuxiliaryNeurons &added = *command;
  added.SetSources(&sources);
  added.SetFilled();
  if (!BeginOneStepCommand(std::move(command)))
    return false;
  try {
    const bool done = added.Execute();
    // The sources are a local copy, but a finished command outlives this call for undo. The
    // pointer is cleared on every way out after the execution, or it would dangle.
    added.SetSources(nullptr);
    if (!done) {
      DropCommand();
      return false;
    }
    FinishAddedNeurons(added.GetNeurons());
  } catch (const std::bad_alloc &) {
    // Memory can also run out in FinishAddedNeurons, when the neurons are already in the net.
    // DropCommand would not do here, as it only clears the recording state.
    added.SetSources(nullptr);
    AbandonCommand();
    throw;
  }
  EndCommand(true);
  return true;
}

void CKelvanorDoc::FinishAddedNeurons(const std::vector<CNeuron *> &neurons) {
  SelectNeurons(neurons);
  CGraphObjList collected;
  {
    // The lock covers the analysis only; the selection update and the redraw of the collected
    // objects run after its release.
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    Net().AnalyseStructure(&collected, false);
  }
  m_modified = true;
  UpdateSelection();
  UpdateAllViews(kHintRedrawElements, &collected);
}

// Forgets the command in progress without undoing anything, so it suits only a command whose
// execution was refused before it changed the net.
void CKelvanorDoc::DropCommand() {
  m_runRecord.store(nullptr);
  m_cmdInProgress.reset();
  ClearRecordingFlags();
}

bool CKelvanorDoc::OnAddDecayNeurons(uint32_t count, double maxSustain, double minSustain,
                                     uint32_t spacing) {
  // A nonzero result means that the check refused the values.
  if (CheckDecayDialog(count, maxSustain, minSustain))
    return false;
  // One neuron takes the largest factor alone; the dialog does not check
  // the smallest then, so it must not stop the command either.
  if (count == 1)
    minSustain = maxSustain;
  // The dialog passes the largest factor first, the command takes the smallest first.
  return AddDecayNeurons(minSustain, maxSustain, count, spacing);
}

bool CKelvanorDoc::OnAddDelayNeurons(int32_t from, int32_t to, uint32_t spacing) {
  if (CheckDelayDialog(from, to))
    return false;
  return AddDelayNeurons(from, to, spacing);
}

bool CKelvanorDoc::OnUpdateAddSpecialNeurons() const { return m_selNeurons && IsIdle(); }

//===----------------------------------------------------------------------===//
// The differential neuron
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::OnAddDifferentialNeuron(uint32_t spacing) {
  if (m_selectedNeurons.size() != 2 || m_cmdInProgress)
    return false;
  CNeuron *left = m_selectedNeurons[0];
  CNeuron *right = m_selectedNeurons[1];
  // The neuron with the smaller x becomes the minuend; at equal x the order of selection decides.
  if (right->m_position.x < left->m_position.x)
    std::swap(left, right);
  // Computed in 64 bits, because twice a large spacing overflows 32 bits. Neurons at y 100 and 140
  // with a spacing of 50 give 240; larger results are cut to the canvas limit below.
  const int64_t y = int64_t(std::max(left->m_position.y, right->m_position.y)) + 2 * int64_t(spacing);

  CNeuron *neuron = CCmdAddAuxiliaryNeurons::MakeAuxiliaryNeuron(Net().GetNextID());
  neuron->m_actFunc = AF_IDENTICAL;
  neuron->m_actSustain = 0.0;
  neuron->m_position = CPoint(left->m_position.x, int(std::min<int64_t>(y, CNeuron::kCanvasMax)));
  neuron->m_name = "(" + left->m_name + " - " + right->m_name + ")/2";
  // The weights 0.5 and -0.5 form half the difference: activations of 0.8 and 0.2 add up to 0.4 -
  // 0.1 = 0.3.
  CLink *fromLeft = CCmdAddAuxiliaryNeurons::MakeAuxiliaryLink(0.5, 1);
  fromLeft->m_sourceNeuron = left;
  fromLeft->m_targetNeuron = neuron;
  CLink *fromRight = CCmdAddAuxiliaryNeurons::MakeAuxiliaryLink(-0.5, 1);
  fromRight->m_sourceNeuron = right;
  fromRight->m_targetNeuron = neuron;

  auto command = std::make_unique<CCmdAdd>(m_cmdContext);
  command->SetName(kCmdNameAddDifferentialNeuron);
  command->AddNeurons({neuron});
  command->AddLinks({fromLeft, fromRight});
  command->SetFilled();
  CCmdAdd &add = *command;
  // Until Execute succeeds, the three elements belong to this function, so both failure paths must
  // delete them. Afterwards they are the net's and must not be deleted here.
  auto deleteElements = [&] {
    delete fromLeft;
    delete fromRight;
    delete neuron;
  };
  if (!BeginOneStepCommand(std::move(command))) {
    deleteElements();
    return false;
  }
  if (!add.Execute()) {
    // Refused: the elements were never the net's.
    DropCommand();
    deleteElements();
    return false;
  }
  EndCommand(true);
  FinishAddedNeurons({neuron});
  return true;
}

bool CKelvanorDoc::OnUpdateAddDifferentialNeuron() const {
  return m_selectedNeurons.size() == 2 && IsIdle();
}
