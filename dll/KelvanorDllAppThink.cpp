//===- KelvanorDllAppThink.cpp - Structure, values, grid and thinking -----===//

#include "dll/KelvanorDllApp.h"

#include "core/FastLayerPlan.h"
#include "core/Neuron.h"
#include "lessons/LessonEditor.h"

#include <algorithm>
#include <cfenv>
#include <cstdint>

namespace {

/// A layer's neuron count as the interface's int.
int CountOf(const CNeuronLayer &layer) { return int(layer.GetCount()); }

/// A coordinate of _KV_GetGridPoint: taken as unsigned, limited to the
/// canvas.
int32_t CanvasCoordinate(int value) {
  // A negative value wraps to a large unsigned one and therefore lands on the far edge: -1 gives
  // kCanvasMax, not 0.
  return int32_t(std::min<uint32_t>(uint32_t(value), uint32_t(kCanvasMax)));
}

} // namespace

//===----------------------------------------------------------------------===//
// Structure
//===----------------------------------------------------------------------===//

int CKelvanorDllApp::GetInputCount() { return CountOf(Inputs()); }

int CKelvanorDllApp::GetOutputCount() { return CountOf(Outputs()); }

int CKelvanorDllApp::GetHiddenLayerCount() { return int(GetSelectedNet().GetHiddenLayerCount()); }

int CKelvanorDllApp::GetHiddenCount(int layer) {
  CNeuronNet &net = GetSelectedNet();
  // A layer that does not exist counts as empty: the result is 0, not the -1 used for errors
  // elsewhere.
  if (layer < 0 || size_t(layer) >= net.GetHiddenLayerCount())
    return 0;
  return CountOf(net.GetHiddenLayer(size_t(layer)));
}

int CKelvanorDllApp::GetHiddenCountAll() {
  CNeuronNet &net = GetSelectedNet();
  int sum = 0;
  for (size_t i = 0; i < net.GetHiddenLayerCount(); ++i)
    sum += CountOf(net.GetHiddenLayer(i));
  return sum;
}

int CKelvanorDllApp::GetContextCount() { return CountOf(GetSelectedNet().GetContextList()); }

int CKelvanorDllApp::GetUnresolvedCount() { return CountOf(GetSelectedNet().GetIsolatedList()); }

int CKelvanorDllApp::GetInputName(int index, char *buf, int len) {
  CNeuron *neuron = NeuronAt(Inputs(), index);
  // NeuronAt gives null for an index without a neuron, which becomes -1 here and in the other
  // methods that look neurons up by index.
  return neuron ? CopyText(neuron->m_name, buf, len) : -1;
}

int CKelvanorDllApp::GetOutputName(int index, char *buf, int len) {
  CNeuron *neuron = NeuronAt(Outputs(), index);
  return neuron ? CopyText(neuron->m_name, buf, len) : -1;
}

//===----------------------------------------------------------------------===//
// Values
//===----------------------------------------------------------------------===//

int CKelvanorDllApp::ReadAct(CNeuron *neuron, double *act) {
  // The neuron may come straight from NeuronAt, so the getters leave the index check to this test.
  // The activation is converted from the net's internal scale to the caller's; ApplyInputAct
  // converts the other way.
  if (!neuron || !act)
    return -1;
  *act = neuron->DenormalizeValue(neuron->m_act);
  return 0;
}

int CKelvanorDllApp::ReadRange(CNeuron *neuron, double *min, double *max) {
  if (!neuron || !min || !max)
    return -1;
  // With normalization the range is the one set for the neuron, in the caller's units. Without it,
  // the limits of the activation itself are reported.
  if (neuron->m_useNormalization) {
    *min = neuron->m_normRangeLow;
    *max = neuron->m_normRangeHigh;
  } else {
    neuron->GetActivationRange(*min, *max);
  }
  return 0;
}

int CKelvanorDllApp::WriteRange(CNeuron *neuron, double min, double max) {
  // The negated comparison refuses equal and reversed limits and also NaN. A range of zero width
  // could not be used for scaling.
  if (!neuron || !(min < max))
    return -1;
  // Setting a range also turns normalization on; otherwise ReadRange would go on reporting the
  // activation's own limits.
  neuron->m_useNormalization = true;
  neuron->m_normRangeLow = min;
  neuron->m_normRangeHigh = max;
  return 0;
}

int CKelvanorDllApp::ApplyInputAct(int index, double act) {
  CNeuron *neuron = NeuronAt(Inputs(), index);
  if (!neuron)
    return -1;
  neuron->SetActivation(neuron->NormalizeValue(act), false);
  return 0;
}

int CKelvanorDllApp::GetInputAct(int index, double *act) { return ReadAct(NeuronAt(Inputs(), index), act); }

int CKelvanorDllApp::GetOutputAct(int index, double *act) {
  return ReadAct(NeuronAt(Outputs(), index), act);
}

int CKelvanorDllApp::GetOutputOut(int index, double *out) {
  CNeuron *neuron = NeuronAt(Outputs(), index);
  // Unlike GetOutputAct, this gives the neuron's output value as stored, without converting it to
  // the normalization range.
  if (!neuron || !out)
    return -1;
  *out = neuron->m_output;
  return 0;
}

int CKelvanorDllApp::GetInputActRange(int index, double *min, double *max) {
  return ReadRange(NeuronAt(Inputs(), index), min, max);
}

int CKelvanorDllApp::GetOutputActRange(int index, double *min, double *max) {
  return ReadRange(NeuronAt(Outputs(), index), min, max);
}

int CKelvanorDllApp::SetInputActRange(int index, double min, double max) {
  return WriteRange(NeuronAt(Inputs(), index), min, max);
}

int CKelvanorDllApp::SetOutputActRange(int index, double min, double max) {
  return WriteRange(NeuronAt(Outputs(), index), min, max);
}

int CKelvanorDllApp::GetOutputWinnerNeuron() {
  CNeuron *winner = GetSelectedNet().GetWinner();
  if (!winner)
    return -1;
  // The winner belongs to the whole net and need not be an output neuron. Find then returns a
  // negative index, reported as -1 just like a missing winner.
  ptrdiff_t index = Outputs().Find(winner);
  return index < 0 ? -1 : int(index);
}

//===----------------------------------------------------------------------===//
// Grid
//===----------------------------------------------------------------------===//

int CKelvanorDllApp::GetGridWidth() { return GetSelectedGrid().m_spacing; }

int CKelvanorDllApp::GetGridPoint(int x, int y, int *gridX, int *gridY) {
  if (!gridX || !gridY)
    return -1;
  // The coordinates are limited before snapping and the results once more afterwards, in case
  // snapping moves a point at the edge beyond kCanvasMax.
  CPoint snapped = GetSelectedGrid().SnapPoint(CPoint(CanvasCoordinate(x), CanvasCoordinate(y)));
  *gridX = std::min<int>(snapped.x, kCanvasMax);
  *gridY = std::min<int>(snapped.y, kCanvasMax);
  return 0;
}

//===----------------------------------------------------------------------===//
// Thinking
//===----------------------------------------------------------------------===//

namespace {
/// Think steps of the library leave the transports of the links between
/// plain neurons to the compiled plan, as a run does; the next export that
/// may read or change links brings them up to date first
/// (CKelvanorDllApp::BringLinkStatesUpToDate).
void DeferLinkStates(CNeuronNet &net) {
  // Only a net without deferral is switched; another mode already set is left alone.
  if (net.GetLinkStateDeferral() == FD_NONE)
    net.SetLinkStateDeferral(FD_ALL);
}
} // namespace

void CKelvanorDllApp::BringLinkStatesUpToDate() {
  CNeuronNet *net = GetNet();
  // Reverses exactly what DeferLinkStates sets and leaves other modes untouched. GetNet may return
  // null, in which case there is nothing to update.
  if (net && net->GetLinkStateDeferral() == FD_ALL)
    net->SetLinkStateDeferral(FD_NONE);
}

void CKelvanorDllApp::ThinkStep() {
  CNeuronNet &net = GetSelectedNet();
  DeferLinkStates(net);
  net.ThinkStep(nullptr, false);
  // Recording follows the step so that it sees the values just computed.
  LessonEditor().RecordThinkStepWithoutWindow();
  // The step runs on the caller's thread, so floating-point flags it raised would otherwise stay
  // visible to the calling program.
  std::feclearexcept(FE_ALL_EXCEPT);
}

int CKelvanorDllApp::ThinkLesson() {
  CNeuronNet &net = GetSelectedNet();
  CLessonEditor &editor = LessonEditor();
  CLesson *lesson = editor.GetCurrentLesson();
  uint32_t flags = 0;
  // While recording, the whole lesson has to match the net; for plain thinking, matching the
  // inputs is enough.
  int scope = editor.IsRecording() ? LSS_ALL : LSS_INPUTS_ONLY;
  if (!lesson->SyncWithNetByName(&net, flags, nullptr, scope))
    return -1;
  // Fixed before the loop: if recording adds patterns to this same lesson, they are not replayed.
  // A lesson that starts with 10 patterns gives exactly 10 steps instead of growing ahead of the
  // loop.
  int64_t count = lesson->GetSize();
  // Done only after the sync succeeded, so a failed call does not change the net's deferral mode.
  DeferLinkStates(net);
  for (int64_t i = 0; i < count; ++i) {
    // The order matters: the pattern sets the inputs, the step computes from them, and the
    // recorder then takes the result.
    lesson->ApplyPattern(&net, i, nullptr);
    net.ThinkStep(nullptr, false);
    editor.RecordThinkStepWithoutWindow();
  }
  return 0;
}

int CKelvanorDllApp::ApplyPattern() {
  CNeuronNet &net = GetSelectedNet();
  CLesson *lesson = LessonEditor().GetCurrentLesson();
  int64_t pattern = lesson->GetCurrentPattern();
  // Without a valid selected pattern nothing is applied and the net stays as it was.
  if (pattern < 0 || pattern >= lesson->GetSize())
    return -1;
  uint32_t flags = 0;
  if (!lesson->SyncWithNetByName(&net, flags, nullptr, LSS_INPUTS_ONLY))
    return -1;
  // No think step runs here. The outputs follow only when the caller asks for one, for instance
  // with ThinkStep.
  lesson->ApplyPattern(&net, pattern, nullptr);
  return 0;
}
