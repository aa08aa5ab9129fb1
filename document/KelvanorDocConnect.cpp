//===- KelvanorDocConnect.cpp - Connect, naming, one-to-one, matrix --------===//
//
// The commands that join the selection and the extra selection with links
// (every source to every target, one to one in reading order, block by block
// over two neuron grids), the random connection, and the automatic naming of
// the selected neurons in reading order. Each connection is one recorded
// CCmdAddAndConnect; it is committed also when it linked nothing.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"
#include "document/CommandGuards.h"
#include "document/display/CommandNotice.h"

#include "core/Neuron.h"
#include "core/NeuronLayerDefinition.h"
#include "core/NeuronList.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "document/commands/CmdAddAndConnect.h"
#include "document/commands/CmdChangeProperties.h"
#include "document/display/StatusTexts.h"
#include "platform/UiService.h"

#include <algorithm>
#include <mutex>

namespace {
constexpr const char kCaptionConnectError[] = "Neuron connect error";

/// \p neurons followed by the neurons behind \p ports (through nested
/// ports), each once.
std::vector<CNeuron *> SideOf(const std::vector<CNeuron *> &neurons,
                              const std::vector<CProxyPort *> &ports) {
  // The given neurons are taken as they are; only those found through ports are checked against
  // the list. Neurons A and B with ports leading to B and C give A, B, C.
  std::vector<CNeuron *> side = neurons;
  for (const CProxyPort *port : ports) {
    // A port that leads to no neuron contributes nothing.
    CNeuron *neuron = port->FindFinalNeuron();
    if (neuron && std::find(side.begin(), side.end(), neuron) == side.end())
      side.push_back(neuron);
  }
  return side;
}

/// \p neurons in reading order by their input-side shown positions; \p dimX
/// and \p dimY get the grid size. False when the rows differ in length.
bool OrderAsGrid(const std::vector<CNeuron *> &neurons, std::vector<CNeuron *> &ordered,
                 uint32_t &dimX, uint32_t &dimY) {
  // The sorting belongs to CNeuronList, so the neurons are put into a temporary one first.
  CNeuronList list;
  for (CNeuron *neuron : neurons)
    list.AddTail(neuron);
  bool rectangular = true;
  size_t widest = 0;
  size_t rows = 0;
  // Two rows of three give a width of 3, a height of 2 and true; rows of three and two give the
  // same size but false. The order is filled in either way, which the automatic naming relies on.
  list.SortIntoGrid(ordered, &rectangular, &widest, &rows, false);
  dimX = uint32_t(widest);
  dimY = uint32_t(rows);
  return rectangular;
}

/// Why a connect of \p sources to \p targets in \p mode added no link;
/// \p from: the sources are the extra selection.
std::string NoLinksNotice(bool from, int32_t mode, const std::vector<CNeuron *> &sources,
                          const std::vector<CNeuron *> &targets) {
  // The command's direction decides which selection is named as the source, so the message uses
  // the words the user knows.
  const std::string sourceSide = from ? "Extra Selection" : "Selection";
  const std::string targetSide = from ? "Selection" : "Extra Selection";
  if (sources.empty() && targets.empty())
    return "No links to add: neither the Selection nor the Extra Selection holds neurons.";
  if (sources.empty())
    return "No links to add: the " + sourceSide + " holds no neurons to link from.";
  if (targets.empty())
    return "No links to add: the " + targetSide + " holds no neurons to link to.";
  // The empty sides are dealt with above, so this speaks only of two filled sides that cannot be
  // paired.
  if (mode == MCM_1_1 && sources.size() != targets.size())
    return "No links to add: the Selection and the Extra Selection hold different numbers of "
           "neurons.";
  // Every pair was refused: its target is an input neuron, or its link is
  // there already.
  const size_t inputs = size_t(std::count_if(targets.begin(), targets.end(), [](const CNeuron *n) {
    return n->m_neuronType == NT_INPUT;
  }));
  // The targets are not empty here, so equal counts mean that there is at least one target and
  // that each is an input neuron.
  if (inputs == targets.size())
    return "No links to add: the " + targetSide + " holds only input neurons, which take no links.";
  // A mixture: of three targets with one input neuron, the other two must have had their links
  // already.
  if (inputs > 0)
    return "No links to add: the links exist already, and input neurons take none.";
  return "No links to add: the links exist already.";
}

/// Records \p command; an execution that refuses its input (nothing
/// changed) is repeated without connecting, so that an empty step is
/// recorded as for a connection that found nothing to link.
bool RunConnect(CKelvanorDoc &doc, std::unique_ptr<CCmdAddAndConnect> command) {
  // Returns false only when the document did not accept the command; nothing is executed or
  // recorded then.
  command->SetFilled();
  // Ownership moves to the document in the next step. This plain pointer is used only until
  // EndCommand closes the command.
  CCmdAddAndConnect *connect = command.get();
  if (!doc.BeginOneStepCommand(std::move(command)))
    return false;
  // The second run changes only the mode. Its result is not looked at, since the step is committed
  // in either case.
  if (!connect->Execute()) {
    connect->SetConnectMode(CCmdAddAndConnect::kNoConnect);
    connect->Execute();
  }
  doc.EndCommand(true);
  doc.CancelInsert();
  return true;
}
} // namespace

//===----------------------------------------------------------------------===//
// Connection sides and update rules
//===----------------------------------------------------------------------===//

void CKelvanorDoc::ConnectSides(bool from, std::vector<CNeuron *> &sources,
                                std::vector<CNeuron *> &targets) const {
  // Links leave through output ports and arrive at input ports, so the source side reads the
  // output ports and the target side the input ports. With from set, the extra selection is the
  // source.
  if (from) {
    sources = SideOf(m_extraNeurons, m_extraOutputPorts);
    targets = SideOf(m_selectedNeurons, m_selectedInputPorts);
  } else {
    sources = SideOf(m_selectedNeurons, m_selectedOutputPorts);
    targets = SideOf(m_extraNeurons, m_extraInputPorts);
  }
}

// The Selection is the target here, and input neurons take no links: a Selection of nothing but
// input neurons enables the command only if an input port is selected too.
bool CKelvanorDoc::OnUpdateConnectFromExtraSelection() const {
  return ((m_selNeurons && !m_selNeuronsAllInput) || m_selInputPorts) &&
         (m_xselNeurons || m_xselOutputPorts) && IsIdle() && m_pendingLinks.empty() &&
         !m_floatingNeuron;
}

// The mirror image: now the extra selection is the target and must offer something other than
// input neurons.
bool CKelvanorDoc::OnUpdateConnectToExtraSelection() const {
  return (m_selNeurons || m_selOutputPorts) &&
         ((m_xselNeurons && !m_xselNeuronsAllInput) || m_xselInputPorts) && IsIdle() &&
         m_pendingLinks.empty() && !m_floatingNeuron;
}

bool CKelvanorDoc::OnUpdateOneToOneConnectFrom() const {
  // Counts neurons and ports as selected, not the neurons behind the ports. Two ports leading to
  // the same neuron count as two here but become one in SideOf, so the sides can still differ in
  // size when the command runs.
  return OnUpdateConnectFromExtraSelection() &&
         m_selectedNeurons.size() + m_selectedInputPorts.size() ==
             m_extraNeurons.size() + m_extraOutputPorts.size();
}

bool CKelvanorDoc::OnUpdateOneToOneConnectTo() const {
  return OnUpdateConnectToExtraSelection() &&
         m_selectedNeurons.size() + m_selectedOutputPorts.size() ==
             m_extraNeurons.size() + m_extraInputPorts.size();
}

//===----------------------------------------------------------------------===//
// Full, one-to-one and random connection
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnConnectFromExtraSelection() { ConnectWithExtraSelection(true, MCM_FULL); }

void CKelvanorDoc::OnConnectToExtraSelection() { ConnectWithExtraSelection(false, MCM_FULL); }

void CKelvanorDoc::OnOneToOneConnectFromExtraSelection() {
  ConnectWithExtraSelection(true, MCM_1_1);
}

void CKelvanorDoc::OnOneToOneConnectToExtraSelection() {
  ConnectWithExtraSelection(false, MCM_1_1);
}

void CKelvanorDoc::ConnectWithExtraSelection(bool from, int32_t mode) {
  // Tells the user why nothing happens, where RandomConnect and MatrixConnect return silently.
  if (RefuseWhileInProgress(*this, kCaptionConnectError))
    return;
  CWaitCursor wait;
  std::vector<CNeuron *> sources;
  std::vector<CNeuron *> targets;
  ConnectSides(from, sources, targets);
  auto command = std::make_unique<CCmdAddAndConnect>(m_cmdContext);
  // The command gets the addresses of these local lists, so they must live until RunConnect has
  // executed it. They also serve the notice afterwards.
  command->SetSources(&sources);
  command->SetTargets(&targets);
  command->SetConnectMode(mode);
  // The command reports no number of links, so it is taken from the net's size before and after.
  const size_t before = Net().GetLinks().size();
  RunConnect(*this, std::move(command));
  const size_t after = Net().GetLinks().size();
  // Going from 10 to 14 links reports 4. The comparison keeps the unsigned subtraction from
  // wrapping round to a huge number if the net should hold fewer links than before. The last
  // argument is the text for a count of zero.
  NoteCommandResult(CountNotice(after > before ? after - before : 0, "link added", "links added",
                                NoLinksNotice(from, mode, sources, targets)));
}

void CKelvanorDoc::RandomConnect(const std::vector<CNeuron *> &sources,
                                 const std::vector<CNeuron *> &targets, int32_t count) {
  // Refused before a command is built, so an empty side or a count of zero or less leaves no empty
  // step in the undo history.
  if (m_cmdInProgress || count <= 0 || sources.empty() || targets.empty())
    return;
  auto command = std::make_unique<CCmdAddAndConnect>(m_cmdContext);
  command->SetName(kCmdNameRandomConnect);
  command->SetSources(&sources);
  command->SetTargets(&targets);
  command->SetConnectMode(MCM_RAND);
  command->SetRandomLinkLimit(count);
  RunConnect(*this, std::move(command));
}

//===----------------------------------------------------------------------===//
// Matrix connection
//===----------------------------------------------------------------------===//

void CKelvanorDoc::OnMatrixConnectFromExtraSelection(const MatrixConnectDialog &dialog) {
  MatrixConnect(true, dialog);
}

void CKelvanorDoc::OnMatrixConnectToExtraSelection(const MatrixConnectDialog &dialog) {
  MatrixConnect(false, dialog);
}

// The user describes the blocks in terms of Selection and Extra Selection, while the command
// thinks in sources and targets. This function orders both sides as grids, asks the dialog and
// translates the answer according to the direction.
void CKelvanorDoc::MatrixConnect(bool from, const MatrixConnectDialog &dialog) {
  if (m_cmdInProgress)
    return;
  std::vector<CNeuron *> sources;
  std::vector<CNeuron *> targets;
  ConnectSides(from, sources, targets);
  SMatrixConnectQuery query;
  query.from = from;
  std::vector<CNeuron *> selGrid;
  std::vector<CNeuron *> xselGrid;
  // selGrid is always the Selection, whichever way the links run; with from set it is the target
  // side. The query and the error messages depend on this.
  if (!OrderAsGrid(from ? targets : sources, selGrid, query.selDimX, query.selDimY)) {
    ShowMessage("The current Selection does not represent a rectangular matrix!",
                "Invalid Selection", MB_OK | MB_ICONERROR);
    return;
  }
  if (!OrderAsGrid(from ? sources : targets, xselGrid, query.xselDimX, query.xselDimY)) {
    ShowMessage("The current Extra Selection does not represent a rectangular matrix!",
                "Invalid Extra Selection", MB_OK | MB_ICONERROR);
    return;
  }
  // A missing dialog function counts as a cancelled dialog. Nothing has been built or changed up
  // to here.
  const std::optional<SMatrixConnectChoice> choice = dialog ? dialog(query) : std::nullopt;
  if (!choice)
    return;
  CWaitCursor wait;
  auto command = std::make_unique<CCmdAddAndConnect>(m_cmdContext);
  // A reference into the command itself, so it has to be filled before the command is moved into
  // RunConnect.
  SMatrixConnection &blocks = command->GetConnectSpec();
  const std::vector<CNeuron *> &sourceGrid = from ? xselGrid : selGrid;
  const std::vector<CNeuron *> &targetGrid = from ? selGrid : xselGrid;
  // The command keeps addresses of the local grids; RunConnect executes it while they still exist.
  blocks.sourceGrid = &sourceGrid;
  blocks.targetGrid = &targetGrid;
  // With from set, an Extra Selection of 8 by 6 and a Selection of 4 by 3 give sources of 8 by 6
  // and targets of 4 by 3. Without it the two change places. The block sizes and overlaps below
  // must follow the same rule, or blocks would be laid over the wrong grid.
  blocks.sDimX = from ? query.xselDimX : query.selDimX;
  blocks.sDimY = from ? query.xselDimY : query.selDimY;
  blocks.tDimX = from ? query.selDimX : query.xselDimX;
  blocks.tDimY = from ? query.selDimY : query.xselDimY;
  blocks.sGrpDimX = from ? choice->xselGrpDimX : choice->selGrpDimX;
  blocks.sGrpDimY = from ? choice->xselGrpDimY : choice->selGrpDimY;
  blocks.sGrpOverlap = from ? choice->xselGrpOverlap : choice->selGrpOverlap;
  blocks.tGrpDimX = from ? choice->selGrpDimX : choice->xselGrpDimX;
  blocks.tGrpDimY = from ? choice->selGrpDimY : choice->xselGrpDimY;
  blocks.tGrpOverlap = from ? choice->selGrpOverlap : choice->xselGrpOverlap;
  blocks.convolutionalWeights = choice->convolutionalWeights;
  // The same neurons as in the two grids, but in the order of selection instead of reading order.
  command->SetSources(&sources);
  command->SetTargets(&targets);
  command->SetConnectMode(MCM_GROUPED);
  RunConnect(*this, std::move(command));
}

//===----------------------------------------------------------------------===//
// Automatic naming
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::OnUpdateNeuronAutoNaming() const { return m_selNeurons && IsIdle(); }

void CKelvanorDoc::OnNeuronAutoNaming(const AutoNamingDialog &dialog) {
  if (m_selectedNeurons.empty() || !dialog)
    return;
  const std::optional<SAutoNaming> values = dialog();
  if (!values)
    return;
  auto command = std::make_unique<CCmdChangeProperties>(m_cmdContext);
  command->SetName(kUndoAutoNaming);
  command->AddNeurons(m_selectedNeurons);
  // Taken before any name is written, so that undo finds the old names.
  command->CaptureBefore();
  // Without a recording (another command is being recorded) the neurons
  // are named all the same, without an undo step.
  const bool recording = BeginRecording(ERecording::properties, std::move(command));

  std::vector<CNeuron *> ordered;
  uint32_t columns = 0;
  uint32_t rows = 0;
  // The result is ignored on purpose: rows of different length are no obstacle to naming, only the
  // order matters.
  OrderAsGrid(m_selectedNeurons, ordered, columns, rows);
  CGraphObjList changed;
  int64_t counter = values->start;
  for (CNeuron *neuron : ordered) {
    // The number goes up also for a neuron that has its name already, so it depends on the
    // position alone. With prefix N and start 5, three neurons become N5, N6 and N7, even if the
    // second was called N6 before.
    std::string name = values->prefix + std::to_string(counter++);
    if (neuron->m_name == name)
      continue;
    neuron->m_name = std::move(name);
    // Only neurons whose name really changed are redrawn.
    changed.push_back(neuron);
  }
  if (recording)
    EndRecording(ERecording::properties);
  // Set whenever the dialog was confirmed, even if every neuron already had its name.
  m_modified = true;
  UpdateSelection();
  UpdateAllViews(kHintRedrawElements, &changed);
}
