//===- ScriptNetQueries.cpp - Script queries of the net by neuron number --===//

#include "scripting/ScriptNetQueries.h"

#include "core/Constants.h"
#include "core/Grid.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptSnapshotLock.h"

#include <algorithm>
#include <vector>

using namespace AngelScript;

namespace {

/// Which snapshot a lookup reads.
enum class ESnapshot { inputs, outputs };

// Hands out a reference, not a copy, so a caller must hold the snapshot lock for as long as it
// uses the list.
const std::vector<CNeuron *> &SnapshotOf(const CScriptEngine &host, ESnapshot snapshot) {
  return snapshot == ESnapshot::inputs ? host.GetInputNeurons() : host.GetOutputNeurons();
}

/// Calls \p read with neuron \p number (from 1) of \p snapshot, under the
/// snapshot lock. \returns false, \p read not called, for an invalid number
/// or without a calling host.
template <class Read> bool WithNeuron(ESnapshot snapshot, uint32_t number, Read &&read) {
  const CScriptEngine *host = CScriptEngine::GetCallingHost();
  if (!host)
    return false;
  // Taken before the list is fetched and held until read has returned, so the neuron cannot be
  // freed while its values are copied out.
  CScriptSnapshotLock lock(*host);
  const std::vector<CNeuron *> &neurons = SnapshotOf(*host, snapshot);
  // With 4 neurons, 1 to 4 pass and reach the indexes 0 to 3. Testing for 0 first keeps number - 1
  // from wrapping around.
  if (number == 0 || number > neurons.size())
    return false;
  // The reference is good only during this call. Callers copy plain values out of the neuron and
  // must not keep its address.
  read(*neurons[number - 1]);
  return true;
}

/// \p count applied to the calling host's snapshots under the snapshot
/// lock; 0 without a host.
template <class Count> uint32_t CountOf(Count &&count) {
  const CScriptEngine *host = CScriptEngine::GetCallingHost();
  if (!host)
    return 0;
  // count runs completely under the lock, so a count that walks several lists sees them all in the
  // same state.
  CScriptSnapshotLock lock(*host);
  return uint32_t(count(*host));
}

/// The grid of the first view, else the net file's grid; null without a
/// document.
CGrid *CallingGrid() {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  if (!document)
    return nullptr;
  CGrid *grid = document->GetViewGrid();
  // The fallback grid is a member of the document, so once there is a document the result is not
  // null.
  return grid ? grid : &document->m_grid;
}

} // namespace

//===----------------------------------------------------------------------===//
// Counts
//===----------------------------------------------------------------------===//

uint32_t ScriptGetInputCount() {
  return CountOf([](const CScriptEngine &h) { return h.GetInputNeurons().size(); });
}

uint32_t ScriptGetOutputCount() {
  return CountOf([](const CScriptEngine &h) { return h.GetOutputNeurons().size(); });
}

// The hidden snapshot is a list of layers, each with its own list of neurons, so its size is the
// number of layers and not of neurons.
uint32_t ScriptGetHiddenLayerCount() {
  return CountOf([](const CScriptEngine &h) { return h.GetHiddenNeurons().size(); });
}

uint32_t ScriptGetHiddenCount(uint32_t layerNum) {
  return CountOf([layerNum](const CScriptEngine &h) -> size_t {
    const auto &layers = h.GetHiddenNeurons();
    // With layers of 5 and 3 neurons, layerNum 2 gives 3, while 0 and 3 both give 0.
    return layerNum == 0 || layerNum > layers.size() ? 0 : layers[layerNum - 1].size();
  });
}

uint32_t ScriptGetAllHiddenCount() {
  return CountOf([](const CScriptEngine &h) {
    size_t sum = 0;
    // Adds up the layers within a single CountOf call, so the total cannot mix two states of the
    // net. Layers of 5 and 3 neurons give 8.
    for (const std::vector<CNeuron *> &layer : h.GetHiddenNeurons())
      sum += layer.size();
    return sum;
  });
}

uint32_t ScriptGetContextCount() {
  return CountOf([](const CScriptEngine &h) { return h.GetContextNeurons().size(); });
}

uint32_t ScriptGetUnresolvedCount() {
  return CountOf([](const CScriptEngine &h) { return h.GetUnresolvedNeurons().size(); });
}

//===----------------------------------------------------------------------===//
// Neurons by number
//===----------------------------------------------------------------------===//

bool ScriptGetInputName(uint32_t number, std::string &name) {
  // name can be captured by reference because WithNeuron runs the lambda before it returns. For an
  // invalid number the lambda does not run, and name keeps its content.
  return WithNeuron(ESnapshot::inputs, number, [&](const CNeuron &n) { name = n.m_name; });
}

bool ScriptGetOutputName(uint32_t number, std::string &name) {
  return WithNeuron(ESnapshot::outputs, number, [&](const CNeuron &n) { name = n.m_name; });
}

bool ScriptGetInputAct(uint32_t number, double &activation) {
  activation = 0.0; // what a failed query leaves
  return WithNeuron(ESnapshot::inputs, number,
                    [&](const CNeuron &n) { activation = n.DenormalizeValue(n.m_act); });
}

bool ScriptGetOutputAct(uint32_t number, double &activation) {
  // Cleared up front, because the lambda that sets the value is not called when the lookup fails.
  activation = 0.0;
  return WithNeuron(ESnapshot::outputs, number,
                    [&](const CNeuron &n) { activation = n.DenormalizeValue(n.m_act); });
}

bool ScriptGetOutputOut(uint32_t number, double &output) {
  output = 0.0;
  // Copies m_output without DenormalizeValue, so this number may be on another scale than the one
  // ScriptGetOutputAct gives for the same neuron.
  return WithNeuron(ESnapshot::outputs, number, [&](const CNeuron &n) { output = n.m_output; });
}

bool ScriptGetInputActRange(uint32_t number, double &minAct, double &maxAct) {
  minAct = maxAct = 0.0;
  // Both ends are copied in one locked call, so they belong to the same state of the neuron.
  return WithNeuron(ESnapshot::inputs, number, [&](const CNeuron &n) {
    minAct = n.m_normRangeLow;
    maxAct = n.m_normRangeHigh;
  });
}

bool ScriptGetOutputActRange(uint32_t number, double &minAct, double &maxAct) {
  minAct = maxAct = 0.0;
  return WithNeuron(ESnapshot::outputs, number, [&](const CNeuron &n) {
    minAct = n.m_normRangeLow;
    maxAct = n.m_normRangeHigh;
  });
}

uint32_t ScriptGetOutputWinnerNeuron() {
  const CScriptEngine *host = CScriptEngine::GetCallingHost();
  // Both objects are needed: the host supplies the lock and the output snapshot, its document the
  // net that knows the winner.
  CKelvanorDoc *document = host ? host->GetDocument() : nullptr;
  if (!document)
    return 0;
  // Covers fetching the winner as well as the search, so the pointer and the list it is compared
  // with stay in step.
  CScriptSnapshotLock lock(*host);
  const CNeuron *winner = document->Net().GetWinner();
  if (!winner)
    return 0;
  const std::vector<CNeuron *> &outputs = host->GetOutputNeurons();
  // The winner is matched by address, not by name or value. Found at index 2 it gives 3; a winner
  // outside the output snapshot gives 0, the same answer as no winner at all.
  const auto found = std::find(outputs.begin(), outputs.end(), winner);
  return found == outputs.end() ? 0 : uint32_t(found - outputs.begin() + 1);
}

//===----------------------------------------------------------------------===//
// The net and the document
//===----------------------------------------------------------------------===//

double ScriptGetNetError() {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  // The net also reports -1 while no error has been computed, so a script cannot tell that case
  // from a missing document.
  return document ? document->Net().GetNetError() : -1.0;
}

double ScriptGetTrainError() {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  return document ? document->Net().GetTrainError() : -1.0;
}

bool ScriptIsNetModified() {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  // A missing document counts as not modified.
  return document && document->IsModified();
}

// Assigns in every case: without a document the string is emptied, whereas the neuron name lookups
// leave theirs alone.
void ScriptGetCurrentNetFileName(std::string &fileName) {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  fileName = document ? document->GetPathName() : std::string();
}

// Uses only the program title constant, so it works without a calling host or document.
void ScriptGetVersionInfo(std::string &versionInfo) { versionInfo = std::string(g_programTitle); }

//===----------------------------------------------------------------------===//
// The view's grid
//===----------------------------------------------------------------------===//

void ScriptGetGridPoint(uint16_t x, uint16_t y, uint16_t &gridX, uint16_t &gridY) {
  gridX = gridY = 0; // without a grid
  const CGrid *grid = CallingGrid();
  if (!grid)
    return;
  // Snapped whether the grid snaps or not.
  const CPoint snapped = grid->SnapPoint(CPoint(x, y));
  // Snapping yields int coordinates that can land outside the allowed range, so they are limited
  // before being narrowed. A 30010 becomes 30000 and a -5 becomes 0; a bare cast would turn -5
  // into 65531.
  auto limited = [](int c) { return uint16_t(std::clamp(c, 0, int(kScriptGridPointLimit))); };
  gridX = limited(snapped.x);
  gridY = limited(snapped.y);
}

uint16_t ScriptGetGridWidth() {
  const CGrid *grid = CallingGrid();
  // The spacing is read once as a 32-bit value and then cut to the 16 bits the script type holds,
  // so 65546 would come out as 10.
  return grid ? uint16_t(int32_t(grid->m_spacing) & 0xFFFF) : 0;
}

bool ScriptSetGridWidth(uint16_t width) {
  CGrid *grid = CallingGrid();
  // Both limits are themselves accepted: 5 and 500 pass, 4 and 501 are refused before anything is
  // written.
  if (!grid || width < kScriptGridWidthMin || width > kScriptGridWidthMax)
    return false;
  // The write goes to whichever grid CallingGrid chose, so without a view grid it is the net
  // file's own grid that changes. ScriptGetGridWidth reads through the same choice.
  grid->m_spacing = int32_t(width);
  return true;
}

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

void RegisterScriptNetQueries(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // The functions are bound in this one stage; a call for another stage has no effect.
  if (stage != EScriptApiStage::functions)
    return;
  auto bind = [&](int code, const asSFuncPtr &function) {
    registrar.BindApiFunction(code, function);
  };
  // Each declaration has to be kept in line with its C++ function by hand, as asFUNCTION passes on
  // the function without its parameter types.
  bind(ScriptApiCode("double GetNetError()"), asFUNCTION(ScriptGetNetError));
  bind(ScriptApiCode("uint GetInputCount()"), asFUNCTION(ScriptGetInputCount));
  bind(ScriptApiCode("uint GetOutputCount()"), asFUNCTION(ScriptGetOutputCount));
  bind(ScriptApiCode("bool GetInputName(uint inNeuronNum, string &out name)"),
       asFUNCTION(ScriptGetInputName));
  bind(ScriptApiCode("bool GetOutputName(uint outNeuronNum, string &out name)"),
       asFUNCTION(ScriptGetOutputName));
  bind(ScriptApiCode("bool GetInputAct(uint inNeuronNum, double &out activation)"),
       asFUNCTION(ScriptGetInputAct));
  bind(ScriptApiCode("bool GetOutputAct(uint outNeuronNum, double &out activation)"),
       asFUNCTION(ScriptGetOutputAct));
  bind(ScriptApiCode("bool GetOutputOut(uint outNeuronNum, double &out output)"),
       asFUNCTION(ScriptGetOutputOut));
  bind(ScriptApiCode(
           "bool GetInputActRange(uint inNeuronNum, double &out minAct, double &out maxAct)"),
       asFUNCTION(ScriptGetInputActRange));
  bind(ScriptApiCode(
           "bool GetOutputActRange(uint outNeuronNum, double &out minAct, double &out maxAct)"),
       asFUNCTION(ScriptGetOutputActRange));
  bind(ScriptApiCode("void GetCurrentNetFileName(string& out fileName)"),
       asFUNCTION(ScriptGetCurrentNetFileName));
  bind(ScriptApiCode("void GetVersionInfo(string& out versionInfo)"),
       asFUNCTION(ScriptGetVersionInfo));
  bind(ScriptApiCode("uint GetOutputWinnerNeuron()"), asFUNCTION(ScriptGetOutputWinnerNeuron));
  bind(ScriptApiCode("uint GetHiddenLayerCount()"), asFUNCTION(ScriptGetHiddenLayerCount));
  // Scripts see two overloads of GetHiddenCount. Their C++ functions have different names because
  // asFUNCTION cannot pick one of several overloads.
  bind(ScriptApiCode("uint GetHiddenCount(uint layerNum)"), asFUNCTION(ScriptGetHiddenCount));
  bind(ScriptApiCode("uint GetHiddenCount()"), asFUNCTION(ScriptGetAllHiddenCount));
  bind(ScriptApiCode("uint GetContextCount()"), asFUNCTION(ScriptGetContextCount));
  bind(ScriptApiCode("uint GetUnresolvedCount()"), asFUNCTION(ScriptGetUnresolvedCount));
  // uint16 has to match the C++ side exactly, since ScriptGetGridPoint writes just two bytes
  // through each reference.
  bind(ScriptApiCode("void GetGridPoint(uint16 x, uint16 y, uint16 &out gridX, uint16 &out gridY)"),
       asFUNCTION(ScriptGetGridPoint));
  bind(ScriptApiCode("uint16 GetGridWidth()"), asFUNCTION(ScriptGetGridWidth));
  bind(ScriptApiCode("bool SetGridWidth(uint16 width)"), asFUNCTION(ScriptSetGridWidth));
  bind(ScriptApiCode("bool IsNetModified()"), asFUNCTION(ScriptIsNetModified));
  bind(ScriptApiCode("double GetTrainError()"), asFUNCTION(ScriptGetTrainError));
}
