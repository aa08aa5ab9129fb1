//===- ScriptSelectCommands.cpp - Scripts select neurons and links --------===//

#include "scripting/commands/ScriptSelectCommands.h"

#include "core/GraphObj.h"
#include "core/Neuron.h"
#include "core/NeuronLayer.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "scripting/ScriptSnapshotLock.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptCommandPost.h"

#include <vector>

using namespace AngelScript;

namespace {

// Lets scripts change the document's selection and extra selection, with the work split over two
// threads. On the script thread a function checks its numbers against the engine's neuron
// snapshots where it takes any, then posts a command code with its arguments. On the GUI thread
// the row registered for that code reads the arguments back by type and slot and calls the
// document. The codes below tie the halves together: the same constant binds the script function,
// goes with the post and keys the table row, so a command needs all three. Slots count separately
// for each type, so bool slot 0 is the first bool posted, whatever stands before it.
constexpr int kClearSelection = ScriptApiCode("void ClearSelection()");
constexpr int kSelectInputNumber =
    ScriptApiCode("bool SelectInput(uint neuronNum, bool addToSelection)");
constexpr int kSelectInputs = ScriptApiCode("void SelectInput(bool addToSelection)");
constexpr int kSelectOutputNumber =
    ScriptApiCode("bool SelectOutput(uint neuronNum, bool addToSelection)");
constexpr int kSelectOutputs = ScriptApiCode("void SelectOutput(bool addToSelection)");
constexpr int kSelectHiddenNumber =
    ScriptApiCode("bool SelectHidden(uint layerNum, uint neuronNum, bool addToSelection)");
constexpr int kSelectHiddenLayer =
    ScriptApiCode("bool SelectHidden(uint layerNum, bool addToSelection)");
constexpr int kSelectHiddens = ScriptApiCode("void SelectHidden(bool addToSelection)");
constexpr int kSelectContextNumber =
    ScriptApiCode("bool SelectContext(uint neuronNum, bool addToSelection)");
constexpr int kSelectContexts = ScriptApiCode("void SelectContext(bool addToSelection)");
constexpr int kSelectUnresolvedNumber =
    ScriptApiCode("bool SelectUnresolved(uint neuronNum, bool addToSelection)");
constexpr int kSelectUnresolveds = ScriptApiCode("void SelectUnresolved(bool addToSelection)");
constexpr int kClearExtraSelection = ScriptApiCode("void ClearExtraSelection()");
constexpr int kExtraSelection = ScriptApiCode("void ExtraSelection()");
constexpr int kSelectLinksFromExtra = ScriptApiCode("void SelectLinksFromExtra()");
constexpr int kSelectLinksToExtra = ScriptApiCode("void SelectLinksToExtra()");
constexpr int kSelectAtPoint = ScriptApiCode("void Select(uint16 x, uint16 y, bool addToSelection)");
constexpr int kSelectInRect =
    ScriptApiCode("void Select(uint16 l, uint16 t, uint16 r, uint16 b, bool addToSelection)");
constexpr int kSelectByName =
    ScriptApiCode("uint SelectNeuronsByName(const string& in neuronName, bool addToSelection)");
constexpr int kSelectAllByName = ScriptApiCode("uint SelectNeuronsByName(const string& in "
                                               "neuronName, bool addToSelection, bool findMultiple)");

//===----------------------------------------------------------------------===//
// The script functions (script thread)
//===----------------------------------------------------------------------===//

using NeuronSnapshot = const std::vector<CNeuron *> &(CScriptEngine::*)() const;

/// The neuron numbered \p number (from 1) in \p neurons, or null.
CNeuron *Numbered(const std::vector<CNeuron *> &neurons, uint32_t number) {
  // Testing the lower bound first keeps number - 1 from wrapping round for 0. With three neurons,
  // 1 gives index 0, 3 gives index 2, and 0 or 4 gives null.
  return number >= 1 && number <= neurons.size() ? neurons[number - 1] : nullptr;
}

/// Hands the neuron numbered \p number of a snapshot over to be selected;
/// false, posting nothing, for a number outside the snapshot.
bool PostNumbered(int code, CNeuron *neuron, bool addToSelection) {
  if (!neuron)
    return false;
  // The pointer goes first, since SelectNumbered reads it from uint64 slot 0.
  PostScriptCommand(code, neuron, addToSelection);
  // True means that the number named a neuron in the snapshot; the outcome of the post is not
  // looked at.
  return true;
}

// The snapshots are read under their lock (a growing teacher retakes them
// on its thread), which is let go before the command is posted.

template <int code, NeuronSnapshot snapshot>
bool ScriptSelectNumbered(uint32_t number, bool addToSelection) {
  // The snapshots belong to the calling engine, so without one there is nothing to look the number
  // up in.
  CScriptEngine *caller = CScriptEngine::GetCallingHost();
  if (!caller)
    return false;
  CNeuron *neuron;
  {
    CScriptSnapshotLock lock(*caller);
    // The getter is a template argument, so one body serves inputs, outputs, contexts and
    // unresolved neurons, each instance with its own command code.
    neuron = Numbered((caller->*snapshot)(), number);
  }
  return PostNumbered(code, neuron, addToSelection);
}

// Hidden neurons are kept as one list for each layer, which does not fit the NeuronSnapshot getter
// type, so they have a function of their own. Both numbers count from 1.
bool ScriptSelectHiddenNumbered(uint32_t layerNum, uint32_t number, bool addToSelection) {
  CScriptEngine *caller = CScriptEngine::GetCallingHost();
  if (!caller)
    return false;
  CNeuron *neuron;
  {
    CScriptSnapshotLock lock(*caller);
    // This is a reference into the snapshot, not a copy, so it may be used only while the lock is
    // held.
    const auto &layers = caller->GetHiddenNeurons();
    if (layerNum < 1 || layerNum > layers.size())
      return false;
    neuron = Numbered(layers[layerNum - 1], number);
  }
  return PostNumbered(kSelectHiddenNumber, neuron, addToSelection);
}

// Unlike the numbered forms, this posts the layer's index and not its neurons; SelectHiddenLayer
// collects those from the net when the row runs.
bool ScriptSelectHiddenLayer(uint32_t layerNum, bool addToSelection) {
  CScriptEngine *caller = CScriptEngine::GetCallingHost();
  if (!caller)
    return false;
  size_t layers;
  {
    CScriptSnapshotLock lock(*caller);
    layers = caller->GetHiddenNeurons().size();
  }
  if (layerNum < 1 || layerNum > layers)
    return false;
  // Scripts count layers from 1 and the row from 0, so the script's layer 2 is posted as 1.
  PostScriptCommand(kSelectHiddenLayer, layerNum - 1, addToSelection);
  return true;
}


// The coordinates are widened to 32 bits so that they land in uint slots 0 and 1, where the row
// looks for them.
void ScriptSelectAtPoint(uint16_t x, uint16_t y, bool addToSelection) {
  PostScriptCommand(kSelectAtPoint, uint32_t(x), uint32_t(y), addToSelection);
}

// The corners fill uint slots 0 to 3 in the order left, top, right, bottom, and the row builds its
// rectangle in that order.
void ScriptSelectInRect(uint16_t l, uint16_t t, uint16_t r, uint16_t b, bool addToSelection) {
  PostScriptCommand(kSelectInRect, uint32_t(l), uint32_t(t), uint32_t(r), uint32_t(b),
                    addToSelection);
}

// The row leaves the number of neurons found in the engine through SetFound, and it is read back
// here after the post. Without a host the result is 0, the same as for a name that matches
// nothing.
uint32_t ScriptSelectByName(const std::string &name, bool addToSelection) {
  CScriptEngine *host = PostScriptCommand(kSelectByName, name, addToSelection);
  return host ? UIntResult(*host) : 0;
}

// The two flags take bool slots 0 and 1 in the order posted, so swapping them here would swap
// their meaning in SelectAllByName.
uint32_t ScriptSelectAllByName(const std::string &name, bool addToSelection, bool findMultiple) {
  CScriptEngine *host = PostScriptCommand(kSelectAllByName, name, addToSelection, findMultiple);
  return host ? UIntResult(*host) : 0;
}

//===----------------------------------------------------------------------===//
// The rows (GUI thread)
//===----------------------------------------------------------------------===//

/// The elements of \p layer.
CGraphObjList ElementsOf(const CNeuronList &layer) {
  CGraphObjList elements;
  for (size_t i = 0; i < layer.GetCount(); ++i)
    elements.push_back(layer.GetNeuron(i));
  return elements;
}

/// \p elements added to the selection (bool slot 0) or replacing it.
void Choose(CScriptCommandDispatcher &d, const CGraphObjList &elements) {
  // The flag is read from bool slot 0 for every command that comes through here, so addToSelection
  // has to be the first bool those commands post.
  if (d.BoolArg(0))
    d.Doc().AddToSelection(elements);
  else
    d.Doc().SetSelection(elements);
}

/// The numbered forms of every kind: the neuron in uint64 slot 0.
void SelectNumbered(CScriptCommandDispatcher &d) {
  // Starting from 0 makes an argument that could not be read look like a null neuron, which the
  // test below skips.
  uint64_t value = 0;
  d.Engine().GetUInt64Arg(0, value);
  // The pointer travels as a 64-bit integer and is turned back here without a search in the net,
  // so the neuron must still exist when the row runs.
  if (auto *neuron = reinterpret_cast<CNeuron *>(uintptr_t(value)))
    Choose(d, {neuron});
}

void SelectInputs(CScriptCommandDispatcher &d) { Choose(d, ElementsOf(d.Doc().Net().GetInputLayer())); }

void SelectOutputs(CScriptCommandDispatcher &d) {
  Choose(d, ElementsOf(d.Doc().Net().GetOutputLayer()));
}

void SelectHiddenLayer(CScriptCommandDispatcher &d) {
  CNeuronNet &net = d.Doc().Net();
  // The index counts from 0 here. It is tested again because the script thread compared it with
  // the snapshot, while this reads the net itself; if the layer is not there, the selection stays
  // as it was.
  const uint32_t layer = d.UIntArg(0);
  if (layer < net.GetHiddenLayerCount())
    Choose(d, ElementsOf(net.GetHiddenLayer(layer)));
}

void SelectHiddens(CScriptCommandDispatcher &d) {
  CNeuronNet &net = d.Doc().Net();
  // A net without hidden layers keeps its selection even when the script asked to replace it,
  // whereas the input and output rows hand on whatever list they get, empty or not.
  if (net.GetHiddenLayerCount() == 0)
    return;
  // All layers are gathered before the one call to Choose. Choosing layer by layer would, when
  // replacing, leave just the last layer selected. Layers of 3 and 2 neurons give one list of 5.
  CGraphObjList elements;
  for (size_t layer = 0; layer < net.GetHiddenLayerCount(); ++layer) {
    const CGraphObjList more = ElementsOf(net.GetHiddenLayer(layer));
    elements.insert(elements.end(), more.begin(), more.end());
  }
  Choose(d, elements);
}

void SelectContexts(CScriptCommandDispatcher &d) { Choose(d, ElementsOf(d.Doc().Net().GetContextList())); }

// What the script API calls unresolved is the net's isolated list.
void SelectUnresolveds(CScriptCommandDispatcher &d) {
  Choose(d, ElementsOf(d.Doc().Net().GetIsolatedList()));
}

void ClearSelection(CScriptCommandDispatcher &d) { d.Doc().ClearSelection(); }
void ClearExtraSelection(CScriptCommandDispatcher &d) { d.Doc().ClearExtraSelection(); }
void ExtraSelection(CScriptCommandDispatcher &d) { d.Doc().ApplyExtraSelection(); }
// Without such links the document says so in a box, also during a script.
void SelectLinksFromExtra(CScriptCommandDispatcher &d) { d.Doc().SelectLinksFromExtra(); }
void SelectLinksToExtra(CScriptCommandDispatcher &d) { d.Doc().SelectLinksToExtra(); }

/// A click at the point: the view's hit tests (links are hit within a
/// margin that follows the zoom).
void SelectAtPoint(CScriptCommandDispatcher &d) {
  const CPoint point(int(d.UIntArg(0)), int(d.UIntArg(1)));
  // The context is owned here and lent to the document by reference, so it has to live until the
  // hit test has returned.
  const std::unique_ptr<IDrawContext> dc = d.CommandWindows().MakeViewContext();
  if (d.BoolArg(0))
    d.Doc().AddToSelectionAt(point, *dc, true);
  else
    d.Doc().SelectAt(point, *dc, true);
}

void SelectInRect(CScriptCommandDispatcher &d) {
  CRect rect(int(d.UIntArg(0)), int(d.UIntArg(1)), int(d.UIntArg(2)), int(d.UIntArg(3)));
  // A script may give the corners in any order: 50, 80, 10, 20 becomes left 10, top 20, right 50,
  // bottom 80.
  rect.NormalizeRect();
  if (d.BoolArg(0)) {
    d.Doc().AddToSelectionInRect(rect);
    return;
  }
  // Just the replacing form takes a drawing context, so it is made after the adding form has
  // returned.
  const std::unique_ptr<IDrawContext> dc = d.CommandWindows().MakeViewContext();
  d.Doc().SelectInRect(rect, *dc);
}

/// The number found goes to uint slot 0.
void SetFound(CScriptCommandDispatcher &d, int found) {
  uint32_t old = 0;
  // The read serves as a test that the slot exists; the old value is dropped.
  if (d.Engine().GetUIntArg(0, old))
    d.Engine().SetUIntArg(0, uint32_t(found));
}

void SelectByName(CScriptCommandDispatcher &d) {
  // The form without findMultiple passes false for it, so it acts like the longer form called with
  // false.
  SetFound(d, d.Doc().SelectNeuronsByName(d.StringArg(0), d.BoolArg(0), false));
}

void SelectAllByName(CScriptCommandDispatcher &d) {
  SetFound(d, d.Doc().SelectNeuronsByName(d.StringArg(0), d.BoolArg(0), d.BoolArg(1)));
}

} // namespace

void RegisterScriptSelectFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // Registration runs in stages, and this family has something to bind in the functions stage
  // alone.
  if (stage != EScriptApiStage::functions)
    return;
  auto bind = [&](int code, const asSFuncPtr &function) {
    registrar.BindApiFunction(code, function);
  };
  using E = CScriptEngine;
  // PostPlain and PostBool serve the commands that need no check on the script thread and give
  // nothing back.
  bind(kClearSelection, asFUNCTION(PostPlain<kClearSelection>));
  // The inner parentheses keep the preprocessor from splitting the macro's argument at the comma
  // between the template arguments.
  bind(kSelectInputNumber,
       asFUNCTION((ScriptSelectNumbered<kSelectInputNumber, &E::GetInputNeurons>)));
  bind(kSelectInputs, asFUNCTION(PostBool<kSelectInputs>));
  bind(kSelectOutputNumber,
       asFUNCTION((ScriptSelectNumbered<kSelectOutputNumber, &E::GetOutputNeurons>)));
  bind(kSelectOutputs, asFUNCTION(PostBool<kSelectOutputs>));
  bind(kSelectHiddenNumber, asFUNCTION(ScriptSelectHiddenNumbered));
  bind(kSelectHiddenLayer, asFUNCTION(ScriptSelectHiddenLayer));
  bind(kSelectHiddens, asFUNCTION(PostBool<kSelectHiddens>));
  bind(kSelectContextNumber,
       asFUNCTION((ScriptSelectNumbered<kSelectContextNumber, &E::GetContextNeurons>)));
  bind(kSelectContexts, asFUNCTION(PostBool<kSelectContexts>));
  bind(kSelectUnresolvedNumber,
       asFUNCTION((ScriptSelectNumbered<kSelectUnresolvedNumber, &E::GetUnresolvedNeurons>)));
  bind(kSelectUnresolveds, asFUNCTION(PostBool<kSelectUnresolveds>));
  bind(kClearExtraSelection, asFUNCTION(PostPlain<kClearExtraSelection>));
  bind(kExtraSelection, asFUNCTION(PostPlain<kExtraSelection>));
  bind(kSelectLinksFromExtra, asFUNCTION(PostPlain<kSelectLinksFromExtra>));
  bind(kSelectLinksToExtra, asFUNCTION(PostPlain<kSelectLinksToExtra>));
  bind(kSelectAtPoint, asFUNCTION(ScriptSelectAtPoint));
  bind(kSelectInRect, asFUNCTION(ScriptSelectInRect));
  bind(kSelectByName, asFUNCTION(ScriptSelectByName));
  bind(kSelectAllByName, asFUNCTION(ScriptSelectAllByName));
}

void AddScriptSelectCommands(CScriptCommandTable &table) {
  table.Add(kClearSelection, ClearSelection);
  // The numbered commands of all five kinds share one row, because the script thread has already
  // turned kind and number into the neuron itself.
  table.Add(kSelectInputNumber, SelectNumbered);
  table.Add(kSelectInputs, SelectInputs);
  table.Add(kSelectOutputNumber, SelectNumbered);
  table.Add(kSelectOutputs, SelectOutputs);
  table.Add(kSelectHiddenNumber, SelectNumbered);
  table.Add(kSelectHiddenLayer, SelectHiddenLayer);
  table.Add(kSelectHiddens, SelectHiddens);
  table.Add(kSelectContextNumber, SelectNumbered);
  table.Add(kSelectContexts, SelectContexts);
  table.Add(kSelectUnresolvedNumber, SelectNumbered);
  table.Add(kSelectUnresolveds, SelectUnresolveds);
  table.Add(kClearExtraSelection, ClearExtraSelection);
  table.Add(kExtraSelection, ExtraSelection);
  table.Add(kSelectLinksFromExtra, SelectLinksFromExtra);
  table.Add(kSelectLinksToExtra, SelectLinksToExtra);
  table.Add(kSelectAtPoint, SelectAtPoint);
  table.Add(kSelectInRect, SelectInRect);
  table.Add(kSelectByName, SelectByName);
  table.Add(kSelectAllByName, SelectAllByName);
}
