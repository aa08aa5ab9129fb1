//===- ScriptEditCommands.cpp - Scripts edit the net ----------------------===//

#include "scripting/commands/ScriptEditCommands.h"

#include "core/Grid.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronArrayDefinition.h"
#include "core/NeuronLayerDefinition.h"
#include "core/NeuronNet.h"
#include "core/TemporaryLinkDefaults.h"
#include "document/KelvanorDoc.h"
#include "document/StructureCommands.h"
#include "scripting/ScriptHandleArg.h"
#include "scripting/ScriptPropertyTransfer.h"
#include "scripting/ScriptStructureTypes.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "scripting/commands/ScriptCommandPost.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

using namespace AngelScript;

namespace {

// Lets a script edit the net by passing each command from the script thread to the GUI thread,
// where the document carries it out. Plain arguments travel in the engine's typed slots, neuron
// and link properties in the engine's two records, and definitions as pointers to objects that
// stay alive because the script function waits. Rows that add or delete elements finish by
// renumbering the script's neuron lists. Where success is reported, it comes back in bool slot 0,
// which is false before the edit starts. Slot numbers and codes must agree on both sides.
constexpr int kConnectFromExtra = ScriptApiCode("void ConnectFromExtra()");
constexpr int kConnectToExtra = ScriptApiCode("void ConnectToExtra()");
constexpr int kAddInput = ScriptApiCode("void AddInput(uint posX, uint posY, string &in name)");
constexpr int kAddOutput = ScriptApiCode("void AddOutput(uint posX, uint posY, string &in name)");
constexpr int kAddHidden = ScriptApiCode("void AddHidden(uint posX, uint posY, string &in name)");
constexpr int kGetNeuronProp = ScriptApiCode("bool GetSelectedNeuronProp(SNeuronProp &out prop)");
constexpr int kSetNeuronProp = ScriptApiCode("void SetSelectedNeuronProp(SNeuronProp &in prop)");
constexpr int kDeleteSelected = ScriptApiCode("void DeleteSelectedObjects()");
constexpr int kSetNeuronName = ScriptApiCode("void SetSelectedNeuronName(string &in name)");
constexpr int kMoveNeurons = ScriptApiCode("void MoveSelectedNeurons(int16 deltaX, int16 deltaY)");
constexpr int kGetLinkProp = ScriptApiCode("bool GetSelectedLinkProp(SLinkProp &out prop)");
constexpr int kSetLinkProp = ScriptApiCode("void SetSelectedLinkProp(SLinkProp &in prop)");
constexpr int kGetNeuronPos = ScriptApiCode("bool GetSelectedNeuronPos(int16 & out x, int16 &out y)");
constexpr int kAddNeuronArray = ScriptApiCode("bool AddNeuronArray(const NeuronArrayDefinition@ def)");
constexpr int kAddDelayNeurons =
    ScriptApiCode("bool AddDelayNeurons(uint linkLenMin, uint linkLenMax)");
constexpr int kAddDecayNeurons = ScriptApiCode(
    "bool AddDecayNeurons(double sustainFactMin, double sustainFactMax, uint decayNeuronCount)");
constexpr int kAddIntegratorNeurons = ScriptApiCode(
    "bool AddIntegratorNeurons(uint capacityMin, uint capacityMax, uint integratorNeuronCount)");
constexpr int kCopyToClipboard = ScriptApiCode("void CopyToClipboard()");
constexpr int kPasteClipboard =
    ScriptApiCode("void PasteClipboard(bool leaveAttachedToCursor = false)");
constexpr int kAddNeuronLayer =
    ScriptApiCode("bool AddNeuronLayer(const NeuronLayerDefinition@ def, uint "
                  "maxRandOutLinksPerNeuron, const MatrixConnectSpec@ connectSpec)");

/// The links ConnectFromExtra and ConnectToExtra make, whatever the link
/// defaults are.
constexpr SLinkDefaults kScriptLinks{0.5, 1, false, false};

//===----------------------------------------------------------------------===//
// The script functions (script thread)
//===----------------------------------------------------------------------===//


void ScriptAddInput(uint32_t x, uint32_t y, const std::string &name) {
  // Slots are numbered by type, so x and y are uint arguments 0 and 1 and the name is string
  // argument 0. The three add functions share this layout because one row template, AddNeuron,
  // reads it.
  PostScriptCommand(kAddInput, x, y, name);
}
void ScriptAddOutput(uint32_t x, uint32_t y, const std::string &name) {
  PostScriptCommand(kAddOutput, x, y, name);
}
void ScriptAddHidden(uint32_t x, uint32_t y, const std::string &name) {
  PostScriptCommand(kAddHidden, x, y, name);
}

// The get commands clear bool slot 0 first, so that it reads false unless
// the command ran and found exactly one element. Without a result they set
// their outputs to zeros: the engine hands an output parameter over
// uninitialised and writes it back into the script's variable whatever
// happens, so an untouched one would give the script stray bytes.

bool ScriptGetNeuronProp(SNeuronProp &prop) {
  CScriptEngine *host = PostScriptCommand(kGetNeuronProp, false);
  if (!host || !BoolResult(*host)) {
    std::memset(&prop, 0, sizeof(prop));
    return false;
  }
  // The row filled the engine's record on the GUI thread before the wait ended. It is copied at
  // once, as later property commands reuse the same record.
  prop = host->GetNeuronRecord();
  return true;
}

void ScriptSetNeuronProp(const SNeuronProp &prop) {
  // The host is fetched directly because the record must be filled before the command is posted;
  // PostScriptCommand would hand the host over only afterwards.
  CScriptEngine *host = GetRunningScriptHost();
  if (!host)
    return;
  host->GetNeuronRecord() = prop;
  PostScriptCommand(kSetNeuronProp);
}

// Works like ScriptGetNeuronProp, with the engine's link record in place of the neuron record.
bool ScriptGetLinkProp(SLinkProp &prop) {
  CScriptEngine *host = PostScriptCommand(kGetLinkProp, false);
  if (!host || !BoolResult(*host)) {
    std::memset(&prop, 0, sizeof(prop));
    return false;
  }
  prop = host->GetLinkRecord();
  return true;
}

void ScriptSetLinkProp(const SLinkProp &prop) {
  CScriptEngine *host = GetRunningScriptHost();
  if (!host)
    return;
  // Must come before the post, since SetSelectedLinkProp reads the record as soon as it runs.
  host->GetLinkRecord() = prop;
  PostScriptCommand(kSetLinkProp);
}

void ScriptSetNeuronName(const std::string &name) { PostScriptCommand(kSetNeuronName, name); }

void ScriptMoveNeurons(int16_t deltaX, int16_t deltaY) {
  // Widened to int32_t to match the int slots that MoveNeurons reads; negative distances keep
  // their sign.
  PostScriptCommand(kMoveNeurons, int32_t(deltaX), int32_t(deltaY));
}

bool ScriptGetNeuronPos(int16_t &x, int16_t &y) {
  CScriptEngine *host = PostScriptCommand(kGetNeuronPos, false);
  if (!host || !BoolResult(*host)) {
    x = y = 0;
    return false;
  }
  // The row stores full int coordinates and the script's type has 16 bits, so only the low 16 bits
  // are kept: -5 becomes 65531 and then -5 again, while 70000 would arrive as 4464.
  x = int16_t(uint16_t(IntResult(*host, 0)));
  y = int16_t(uint16_t(IntResult(*host, 1)));
  return true;
}

bool ScriptAddNeuronArray(SNeuronArrayDefinition *def) {
  // The handle is wrapped before the first return, so it is released on every path, including a
  // refusal.
  CScriptHandleArg<SNeuronArrayDefinition> arg(def);
  if (!arg || !arg->IsAccepted())
    return false;
  // The GUI thread reads it while this function waits.
  CNeuronArrayDefinition definition;
  arg->ToArrayDefinition(definition);
  // The address goes into a uint64 slot, which AddNeuronArray turns back into a pointer. The
  // trailing false presets bool slot 0, so the call reads as failed unless the row reports
  // success. The local object may be used only until this call returns.
  CScriptEngine *host = PostScriptCommand(kAddNeuronArray, &definition, false);
  return host && BoolResult(*host);
}

bool ScriptAddDelayNeurons(uint32_t linkLenMin, uint32_t linkLenMax) {
  // The two lengths are uint arguments 0 and 1, and false presets the result in bool slot 0.
  CScriptEngine *host = PostScriptCommand(kAddDelayNeurons, linkLenMin, linkLenMax, false);
  return host && BoolResult(*host);
}

bool ScriptAddDecayNeurons(double sustainMin, double sustainMax, uint32_t count) {
  // The factors are double arguments 0 and 1. The count is uint argument 0, not 2, because each
  // type is numbered separately.
  CScriptEngine *host = PostScriptCommand(kAddDecayNeurons, sustainMin, sustainMax, count, false);
  return host && BoolResult(*host);
}

bool ScriptAddIntegratorNeurons(uint32_t capacityMin, uint32_t capacityMax, uint32_t count) {
  // All three numbers are unsigned and so fill uint arguments 0 to 2 in this order.
  CScriptEngine *host =
      PostScriptCommand(kAddIntegratorNeurons, capacityMin, capacityMax, count, false);
  return host && BoolResult(*host);
}

void ScriptPasteClipboard(bool leaveAttachedToCursor) {
  // Here bool slot 0 carries an input, not a preset result; the function returns nothing and reads
  // nothing back.
  PostScriptCommand(kPasteClipboard, leaveAttachedToCursor);
}

bool ScriptAddNeuronLayer(SNeuronLayerDefinition *def, uint32_t maxRandOutLinksPerNeuron,
                          SMatrixConnectSpec *connectSpec) {
  // Both handles are wrapped before either is tested, so that a null or refused one still lets the
  // other be released.
  CScriptHandleArg<SNeuronLayerDefinition> definitionArg(def);
  CScriptHandleArg<SMatrixConnectSpec> specArg(connectSpec);
  // The null tests come first because IsAccepted is called through the definition's handle.
  if (!definitionArg || !specArg || !definitionArg->IsAccepted())
    return false;
  CScriptEngine *host = GetRunningScriptHost();
  if (!host)
    return false;
  // The GUI thread reads it while this function waits.
  CNeuronLayerDefinition definition;
  definitionArg->ToLayerDefinition(definition);
  // The slots are filled by hand here, numbered by the position of the parameter: pointer 0, uint
  // 1, pointer 2. The row reads exactly these numbers, so the uint is not in slot 0 as it is for
  // the other commands.
  host->SetUInt64Arg(0, uint64_t(reinterpret_cast<uintptr_t>(&definition)));
  host->SetUIntArg(1, maxRandOutLinksPerNeuron);
  // The matrix specification is passed as the script's own object and not as a copy, so the row
  // must undo what it sets in it for the duration of the command. The layer definition is a local
  // copy that the row may change.
  host->SetUInt64Arg(2, uint64_t(reinterpret_cast<uintptr_t>(specArg.Get())));
  host->SetBoolArg(0, false);
  // The code is set after all the arguments, just before the post.
  host->SetPendingCommand(kAddNeuronLayer);
  // The result slot is read only if the post succeeded; otherwise the function gives false.
  return host->PostCommandAndWait(true) && BoolResult(*host);
}

//===----------------------------------------------------------------------===//
// The rows (GUI thread)
//===----------------------------------------------------------------------===//

/// The object handed over in uint64 slot \p index (null: none).
template <class T> T *PointerArg(CScriptCommandDispatcher &d, int index) {
  // Starts at 0, which becomes a null pointer, the case that the callers test for. The type is not
  // checked: T must be the type whose address the script function stored in this slot.
  uint64_t value = 0;
  d.Engine().GetUInt64Arg(index, value);
  return reinterpret_cast<T *>(uintptr_t(value));
}

/// \p value as a count of the document's operations (larger ones saturate).
int32_t ToInt(uint32_t value) {
  // 3000000000 becomes 2147483647; a plain cast would turn it into a negative number.
  return int32_t(std::min<uint32_t>(value, uint32_t(std::numeric_limits<int32_t>::max())));
}

/// The grid spacing of the first view that new auxiliary neurons keep
/// (0: none).
uint32_t Spacing(CScriptCommandDispatcher &d) {
  const CGrid *grid = d.Doc().GetViewGrid();
  // A missing grid and a spacing of zero or less both count as no grid. The sign is tested before
  // the cast, which would make a negative spacing huge.
  return grid && grid->m_spacing > 0 ? uint32_t(grid->m_spacing) : 0;
}

/// After a command that may change the net's structure: the script's
/// neuron numbers follow the net at once.
void Renumber(CScriptCommandDispatcher &d) { d.Engine().UpdateNeuronLists(); }

// One template serves both directions, chosen at compile time. The inner block ends the temporary
// link defaults before the renumbering, so they apply to the connecting alone.
template <bool fromExtra> void Connect(CScriptCommandDispatcher &d) {
  {
    // Put back however the command ends.
    CTemporaryLinkDefaults links(kScriptLinks);
    if (fromExtra)
      d.Doc().OnConnectFromExtraSelection();
    else
      d.Doc().OnConnectToExtraSelection();
  }
  Renumber(d);
}

// The neuron type is a template argument, which lets the table hold a plain function for each
// type.
template <int kind> void AddNeuron(CScriptCommandDispatcher &d) {
  d.Doc().AddNeuronByScript(kind, d.UIntArg(0), d.UIntArg(1), d.StringArg(0));
  Renumber(d);
}

/// Records \p change of the selected \p neurons and \p links as one property
/// change (a property change still recorded is ended first); nothing when
/// the recording cannot begin.
template <class Change>
void ChangeProperties(CScriptCommandDispatcher &d, const std::vector<CNeuron *> &neurons,
                      const std::vector<CLink *> &links, const Change &change) {
  CKelvanorDoc &doc = d.Doc();
  // Ended first so that the new change gets a step of its own and does not join one that is still
  // open.
  doc.EndChangeProperties(false);
  // Begins with the elements named and before anything is altered, so that the recording can take
  // their old values. The change must touch only these neurons and links.
  if (!doc.BeginChangeProperties(neurons, links, {}, std::string()))
    return;
  change();
  // Lock flags may have changed: the next teach run prepares the net again.
  CNeuronNet &net = doc.Net();
  net.m_teachPrepared = false;
  net.m_teacherStateValid = false;
  doc.EndChangeProperties(false);
  doc.UpdateSelection();
}

void GetSelectedNeuronProp(CScriptCommandDispatcher &d) {
  const std::vector<CNeuron *> &neurons = d.Doc().m_selectedNeurons;
  // With none or several selected there is no single answer, so the row leaves bool slot 0 at the
  // false that the script function preset.
  if (neurons.size() != 1)
    return;
  ::GetNeuronProp(d.Engine().GetNeuronRecord(), *neurons.front());
  // Set last, once the record is filled, because the script function copies the record only when
  // this is true.
  d.SetBoolResult(true);
}

void SetSelectedNeuronProp(CScriptCommandDispatcher &d) {
  // A copy, unlike the reference in GetSelectedNeuronProp, so the loop does not depend on the
  // document's selection list staying unchanged while the recording begins and ends.
  const std::vector<CNeuron *> neurons = d.Doc().m_selectedNeurons;
  // Returning here keeps an empty selection from starting a recording.
  if (neurons.empty())
    return;
  // A reference to the engine's record is enough, as the script thread that wrote it is waiting.
  const SNeuronProp &prop = d.Engine().GetNeuronRecord();
  ChangeProperties(d, neurons, {}, [&] {
    for (CNeuron *neuron : neurons)
      ApplyNeuronProp(prop, *neuron);
  });
}

void GetSelectedLinkProp(CScriptCommandDispatcher &d) {
  const std::vector<CLink *> &links = d.Doc().m_selectedLinks;
  // As for neurons, exactly one link must be selected; otherwise the preset false stands.
  if (links.size() != 1)
    return;
  ::GetLinkProp(d.Engine().GetLinkRecord(), *links.front());
  d.SetBoolResult(true);
}

void SetSelectedLinkProp(CScriptCommandDispatcher &d) {
  // Copied for the same reason as in SetSelectedNeuronProp. All selected links get the same record
  // within one recorded change.
  const std::vector<CLink *> links = d.Doc().m_selectedLinks;
  if (links.empty())
    return;
  const SLinkProp &prop = d.Engine().GetLinkRecord();
  ChangeProperties(d, {}, links, [&] {
    for (CLink *link : links)
      ApplyLinkProp(prop, *link);
  });
}

void SetNeuronName(CScriptCommandDispatcher &d) {
  const std::vector<CNeuron *> neurons = d.Doc().m_selectedNeurons;
  if (neurons.empty())
    return;
  const std::string name = d.StringArg(0);
  // Every selected neuron gets the same name, so three selected neurons end up with three equal
  // names, in one recorded change.
  ChangeProperties(d, neurons, {}, [&] {
    for (CNeuron *neuron : neurons)
      neuron->m_name = name;
  });
}

void DeleteSelected(CScriptCommandDispatcher &d) {
  d.Doc().OnEditDelete();
  Renumber(d);
}

/// One recorded move per call; a move the canvas refuses leaves no step.
void MoveNeurons(CScriptCommandDispatcher &d) {
  CKelvanorDoc &doc = d.Doc();
  // Remembers whether a move was already being recorded before this call. Such a recording belongs
  // to whoever began it and stays open.
  const bool recording = doc.IsRecording(ERecording::move);
  const bool moved = doc.MoveSelection(CSize(d.IntArg(0), d.IntArg(1)));
  // Ends only a recording that MoveSelection itself began. Without this, the next call would
  // continue the same step. The flag !moved tells it that nothing was moved.
  if (!recording && doc.IsRecording(ERecording::move))
    doc.EndRecording(ERecording::move, !moved);
}

void GetNeuronPos(CScriptCommandDispatcher &d) {
  const std::vector<CNeuron *> &neurons = d.Doc().m_selectedNeurons;
  if (neurons.size() != 1)
    return;
  // The full coordinates are stored; ScriptGetNeuronPos narrows them to the script's 16 bits.
  const CPoint position = neurons.front()->GetPosition();
  d.SetIntResult(0, position.x);
  d.SetIntResult(1, position.y);
  d.SetBoolResult(true);
}

void AddNeuronArray(CScriptCommandDispatcher &d) {
  const auto *definition = PointerArg<CNeuronArrayDefinition>(d, 0);
  // A null pointer gives false without touching the document.
  d.SetBoolResult(definition && d.Doc().AddNeuronMatrix(*definition, EInsertPlacement::stay));
  Renumber(d);
}

void AddDelayNeurons(CScriptCommandDispatcher &d) {
  // This operation takes signed lengths, hence ToInt; the decay and integrator rows pass their
  // counts on unsigned.
  d.SetBoolResult(d.Doc().AddDelayNeurons(ToInt(d.UIntArg(0)), ToInt(d.UIntArg(1)), Spacing(d)));
  Renumber(d);
}

void AddDecayNeurons(CScriptCommandDispatcher &d) {
  // The factors come from double arguments 0 and 1 and the count from uint argument 0, as posted.
  d.SetBoolResult(
      d.Doc().AddDecayNeurons(d.DoubleArg(0), d.DoubleArg(1), d.UIntArg(0), Spacing(d)));
  Renumber(d);
}

void AddIntegratorNeurons(CScriptCommandDispatcher &d) {
  d.SetBoolResult(d.Doc().AddIntegratorNeurons(d.UIntArg(0), d.UIntArg(1), d.UIntArg(2),
                                               Spacing(d)));
  Renumber(d);
}

void CopyToClipboard(CScriptCommandDispatcher &d) {
  CKelvanorDoc &doc = d.Doc();
  // The copy is passed as a function for the command windows to run, not called here. Copying
  // leaves the net as it is, so no renumbering follows.
  d.CommandWindows().CopySelection([&doc] { doc.CopyToClipboard(); });
}

void PasteClipboard(CScriptCommandDispatcher &d) {
  // Bool argument 0 is leaveAttachedToCursor: true lets the pasted elements follow the mouse,
  // false leaves them where they were inserted.
  d.Doc().PasteClipboard(d.BoolArg(0) ? EInsertPlacement::followMouse : EInsertPlacement::stay);
  Renumber(d);
}

/// The selection sorted into rows becomes the source grid of the script's
/// MatrixConnectSpec for the command's length; a new layer of NLCM_AUTO
/// takes its size. Rows of different lengths connect only fully or at
/// random.
void AddNeuronLayer(CScriptCommandDispatcher &d) {
  // Not const, because an automatic layer has its size written into it below. That changes the
  // local copy of ScriptAddNeuronLayer and not the script's definition.
  auto *definition = PointerArg<CNeuronLayerDefinition>(d, 0);
  auto *matrix = PointerArg<SMatrixConnectSpec>(d, 2);
  d.SetBoolResult(false);
  if (!definition || !matrix)
    return;
  CKelvanorDoc &doc = d.Doc();
  // Must outlive the AddNeuronLayer call, since the connection gets a pointer into it and not a
  // copy.
  const SLayerSources sources = OrderLayerSources(doc.m_selectedNeurons);
  SMatrixConnection &connection = matrix->connection;
  connection.sourceGrid = &sources.ordered;
  connection.sDimX = sources.dimX;
  connection.sDimY = sources.dimY;
  // The document reads the size from the definition, so it must be set before the layer is added:
  // sources of dimX 4 and dimY 3 give a 4 by 3 layer. In other modes the size set by the script
  // stands.
  if (definition->m_createMode == NLCM_AUTO) {
    definition->m_arrayDef.m_dimX = ToInt(sources.dimX);
    definition->m_arrayDef.m_dimY = ToInt(sources.dimY);
  }
  const int32_t mode = definition->m_connectMode;
  // Rows of 4, 4 and 3 neurons are not rectangular, so they pass only with MCM_FULL or MCM_RAND.
  // In any other mode the document is not called and the result is false.
  const bool connectable = sources.rectangular || mode == MCM_FULL || mode == MCM_RAND;
  const bool added = connectable && doc.AddNeuronLayer(*definition, d.UIntArg(1), &connection,
                                                       EInsertPlacement::stay);
  // The grid lives only as long as this command.
  connection.sourceGrid = nullptr;
  // Stored after the pointer is cleared, from the saved value, so success and refusal leave
  // through the same clean-up.
  d.SetBoolResult(added);
  Renumber(d);
}

} // namespace

void RegisterScriptEditFunctions(CScriptRegistrar &registrar, EScriptApiStage stage) {
  if (stage != EScriptApiStage::functions)
    return;
  // A shorthand that keeps the list below to one code and one function per line.
  auto bind = [&](int code, const asSFuncPtr &function) {
    registrar.BindApiFunction(code, function);
  };
  // Commands without arguments or results need no function of their own; PostPlain takes the code
  // as a template argument.
  bind(kConnectFromExtra, asFUNCTION(PostPlain<kConnectFromExtra>));
  bind(kConnectToExtra, asFUNCTION(PostPlain<kConnectToExtra>));
  bind(kAddInput, asFUNCTION(ScriptAddInput));
  bind(kAddOutput, asFUNCTION(ScriptAddOutput));
  bind(kAddHidden, asFUNCTION(ScriptAddHidden));
  bind(kGetNeuronProp, asFUNCTION(ScriptGetNeuronProp));
  bind(kSetNeuronProp, asFUNCTION(ScriptSetNeuronProp));
  bind(kDeleteSelected, asFUNCTION(PostPlain<kDeleteSelected>));
  bind(kSetNeuronName, asFUNCTION(ScriptSetNeuronName));
  bind(kMoveNeurons, asFUNCTION(ScriptMoveNeurons));
  bind(kGetLinkProp, asFUNCTION(ScriptGetLinkProp));
  bind(kSetLinkProp, asFUNCTION(ScriptSetLinkProp));
  bind(kGetNeuronPos, asFUNCTION(ScriptGetNeuronPos));
  bind(kAddNeuronArray, asFUNCTION(ScriptAddNeuronArray));
  bind(kAddDelayNeurons, asFUNCTION(ScriptAddDelayNeurons));
  bind(kAddDecayNeurons, asFUNCTION(ScriptAddDecayNeurons));
  bind(kAddIntegratorNeurons, asFUNCTION(ScriptAddIntegratorNeurons));
  bind(kCopyToClipboard, asFUNCTION(PostPlain<kCopyToClipboard>));
  bind(kPasteClipboard, asFUNCTION(ScriptPasteClipboard));
  bind(kAddNeuronLayer, asFUNCTION(ScriptAddNeuronLayer));
}

void AddScriptEditCommands(CScriptCommandTable &table) {
  // The template arguments must match the code in each line: true connects from the extra
  // selection, and each NT_ value belongs to the add command of the same kind. A mix-up would
  // still compile.
  table.Add(kConnectFromExtra, Connect<true>);
  table.Add(kConnectToExtra, Connect<false>);
  table.Add(kAddInput, AddNeuron<NT_INPUT>);
  table.Add(kAddOutput, AddNeuron<NT_OUTPUT>);
  table.Add(kAddHidden, AddNeuron<NT_HIDDEN>);
  table.Add(kGetNeuronProp, GetSelectedNeuronProp);
  table.Add(kSetNeuronProp, SetSelectedNeuronProp);
  table.Add(kDeleteSelected, DeleteSelected);
  table.Add(kSetNeuronName, SetNeuronName);
  table.Add(kMoveNeurons, MoveNeurons);
  table.Add(kGetLinkProp, GetSelectedLinkProp);
  table.Add(kSetLinkProp, SetSelectedLinkProp);
  table.Add(kGetNeuronPos, GetNeuronPos);
  table.Add(kAddNeuronArray, AddNeuronArray);
  table.Add(kAddDelayNeurons, AddDelayNeurons);
  table.Add(kAddDecayNeurons, AddDecayNeurons);
  table.Add(kAddIntegratorNeurons, AddIntegratorNeurons);
  table.Add(kCopyToClipboard, CopyToClipboard);
  table.Add(kPasteClipboard, PasteClipboard);
  table.Add(kAddNeuronLayer, AddNeuronLayer);
}
