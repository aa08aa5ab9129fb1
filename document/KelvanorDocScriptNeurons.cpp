//===- KelvanorDocScriptNeurons.cpp - Neurons added by scripts ------------===//
//
// AddInput, AddHidden and AddOutput of the script API add one neuron each,
// with fixed properties per kind rather than the neuron defaults of the
// editor, so that a script builds the same net on every machine.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ViewSettings.h"
#include "document/commands/CmdAdd.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <limits>

namespace {

constexpr const char *kNeuronAddCaption = "Neuron add error";
constexpr const char *kInsertNeuronName = "Insert Neuron";

/// The fixed properties of a neuron of \p kind (0 input, 1 hidden, 2 output).
void ShapeScriptNeuron(CNeuron &neuron, int kind) {
  const bool input = kind == NT_INPUT;
  const bool shown = kind != NT_HIDDEN;
  const double fireThreshold = input ? -double(std::numeric_limits<float>::max()) : -1.0;
  neuron.m_neuronType = uint8_t(kind);
  neuron.m_actFunc = input ? AF_IDENTICAL : AF_LOGISTIC;
  neuron.m_actSustain = input ? 1.0 : 0.0;
  neuron.m_locked = input;
  neuron.m_displayName = shown;
  neuron.m_displayAct = shown;
  neuron.m_normRangeLow = input ? -1.0 : 0.0;
  neuron.m_normRangeHigh = 1.0;
  neuron.m_fireThresLow = fireThreshold;
  neuron.m_fireThresHi = fireThreshold;
  neuron.m_useNormalization = false;
  neuron.m_useActIgnoreVal = false;
  neuron.m_actIgnoreVal = 2.0;
  neuron.SetValue(0.0); // into the shared weight when bound to one
  neuron.m_outputRecovTime = 1;
  neuron.m_outputFireLevel = OFL_ACT;
  neuron.m_isPixel = false;
  neuron.m_width = 45;
  neuron.SetActivation(0.0, false);
  neuron.m_expLogistic = 3.0;
  neuron.m_parmTanHyp = 3.0;
  neuron.m_leakage = 0.01;
  neuron.m_binDiffSlope = 100.0;
  neuron.m_allowTeacherOutputConnect = true;
}

} // namespace

bool CKelvanorDoc::AddNeuronByScript(int kind, uint32_t x, uint32_t y, const std::string &name) {
  if (m_cmdInProgress) {
    ReportError("Neuron add error: Another action is currently in progress!",
                "Another action is currently in progress!", kNeuronAddCaption);
    return false;
  }
  if (kind != NT_INPUT && kind != NT_HIDDEN && kind != NT_OUTPUT)
    return false;

  auto neuron = std::make_unique<CNeuron>();
  neuron->SetID(uint32_t(Net().GetNextID()), false);
  ShapeScriptNeuron(*neuron, kind);
  CPoint position(int(std::min<uint32_t>(x, uint32_t(kCanvasMax))),
                  int(std::min<uint32_t>(y, uint32_t(kCanvasMax))));
  if (m_viewGrid && m_viewGrid->m_snapOn)
    position = m_viewGrid->SnapPoint(position);
  position.x = std::min(position.x, kCanvasMax);
  position.y = std::min(position.y, kCanvasMax);
  neuron->SetPosition(position);
  if (!name.empty())
    neuron->m_name = name;

  auto command = std::make_unique<CCmdAdd>(m_cmdContext);
  command->SetName(kInsertNeuronName);
  command->AddNeurons({neuron.get()});
  command->SetFilled();
  CCmdAdd &add = *command;
  if (!BeginOneStepCommand(std::move(command)))
    return false;
  if (!add.Execute()) {
    // A refused first execution changed nothing: no undo step is left.
    DropCommand();
    ReportError("FatalError during command execution!",
                std::string("Command: ") + kInsertNeuronName, kNeuronAddCaption);
    return false;
  }
  neuron.release(); // the net's now
  EndCommand(true);

  if (g_screenUpdateEnabled.load()) {
    CGraphObjList collected;
    {
      std::lock_guard<CCriticalSection> guard(m_elementLock);
      Net().AnalyseStructure(&collected, false);
    }
    if (g_showLayerInfo.load())
      UpdateAllViews(kHintRedrawElements, &collected);
  }
  return true;
}
