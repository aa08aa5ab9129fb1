//===- LstmWizardBuild.cpp - Building an LSTM block -----------------------===//
//
// CLstmWizard::CreateNet builds the block in a fixed order: the input
// neurons, the gate neurons kind by kind, the internal neurons kind by kind,
// the trainable and the fixed links, the cell groups, the net, the block
// group with the ports of all groups. Every neuron and group takes the next
// ID when it is made; the block group takes one more after its ports, so
// that its ID is the highest. The IDs are the block's own: merging the net
// into the document numbers every element afresh.
//
//===----------------------------------------------------------------------===//

#include "app/structure/LstmWizard.h"

#include "core/Constants.h"
#include "core/Grid.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/NetAnalyser.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"

#include <new>
#include <string>

namespace {

/// Where a kind of neuron stands on the placement grid, relative to the
/// block (the cell index is added to the column), and how it is made.
struct SNeuronKind {
  const char *name;
  uint16_t row;
  uint16_t column;
  uint8_t inputFunc;
  bool locked;
  bool contextCandidate;
};

constexpr SNeuronKind kGateKinds[LG_COUNT] = {
    {"F", 2, 0, IF_SUM, false, false}, {"I", 3, 2, IF_SUM, false, false},
    {"J", 4, 3, IF_SUM, false, false}, {"O", 5, 4, IF_SUM, false, false},
    {"CT", 10, 3, IF_SUM, true, false},
};

constexpr SNeuronKind kCellKinds[LC_COUNT] = {
    {"IxJ", 6, 2, IF_MUL, true, false},    {"C", 9, 2, IF_SUM, true, false},
    {"C_CTX", 7, 1, IF_SUM, true, true},   {"FxC_CTX", 8, 0, IF_MUL, true, false},
    {"H", 11, 4, IF_MUL, true, false},     {"H_CTX", 1, 5, IF_SUM, true, true},
};

/// The column the input neurons start at.
constexpr uint16_t kInputColumn = 3;

/// Makes \p member a member of \p group, at the end of its members.
void Join(CGroup &group, CGraphObj &member) {
  member.SetOwnerGroup(&group);
  group.m_members.push_back(&member);
}

/// The ports of \p group in name order, lined up on both sides.
void ArrangePorts(CGroup &group) {
  group.SortProxyPortsByName();
  group.ArrangeProxyPorts(false);
  group.ArrangeProxyPorts(true);
}

/// Snaps \p element's position to \p grid.
void Snap(CGraphObj &element, const CGrid &grid) {
  element.SetPosition(grid.SnapPoint(element.GetPosition()));
}

/// Takes \p link off its neurons and deletes it.
void DeleteLink(CLink *link) {
  if (link->m_sourceNeuron)
    link->m_sourceNeuron->RemoveOutputLink(link);
  if (link->m_targetNeuron)
    link->m_targetNeuron->RemoveInputLink(link);
  delete link;
}

} // namespace

//===----------------------------------------------------------------------===//
// Configuration of the build
//===----------------------------------------------------------------------===//

double CLstmWizard::CellSustain(int32_t cell) const {
  if (!m_config.m_incrementalDecay)
    return 0.0;
  const int32_t cells = m_config.m_cellCount;
  if (cells <= 1 || cell == 0)
    return m_config.m_maxSustain;
  if (cell == cells - 1)
    return m_config.m_minSustain;
  return m_config.m_maxSustain -
         (m_config.m_maxSustain - m_config.m_minSustain) / double(cells - 1) * double(cell);
}

int32_t CLstmWizard::ContextLength(int32_t cell) const {
  return m_config.m_incrementalDelay ? cell + 1 : 1;
}

int32_t CLstmWizard::GateActFunc(int gate) const {
  const int32_t id = m_config.m_gateActFuncs[size_t(gate)];
  // A stored id the program does not know builds the gate's default.
  if (id < 0 || size_t(id) >= CNetAnalyser::kActFuncCount)
    return kLstmDefaultGateActFuncs[size_t(gate)];
  return id;
}

//===----------------------------------------------------------------------===//
// Reset and the failure end
//===----------------------------------------------------------------------===//

CLstmWizard::~CLstmWizard() { Reset(true); }

void CLstmWizard::Reset(bool deleteElements) {
  ResetLayout();
  m_nextID = 1;
  if (deleteElements) {
    // Groups first (each lets go of its members and ports), then the links
    // (taken off their neurons), then the neurons.
    delete m_blockGroup;
    for (CGroup *group : m_cellGroups)
      delete group;
    for (CLink *link : m_trainableLinks)
      DeleteLink(link);
    for (CLink *link : m_fixedLinks)
      DeleteLink(link);
    for (const std::vector<CNeuron *> &neurons : m_gates)
      for (CNeuron *neuron : neurons)
        delete neuron;
    for (const std::vector<CNeuron *> &neurons : m_cellNeurons)
      for (CNeuron *neuron : neurons)
        delete neuron;
    for (CNeuron *neuron : m_inputs)
      delete neuron;
  }
  m_blockGroup = nullptr;
  m_cellGroups.clear();
  m_trainableLinks.clear();
  m_fixedLinks.clear();
  for (std::vector<CNeuron *> &neurons : m_gates)
    neurons.clear();
  for (std::vector<CNeuron *> &neurons : m_cellNeurons)
    neurons.clear();
  m_inputs.clear();
}

void CLstmWizard::DeleteBuild(CNeuronNet *net) {
  if (net) {
    // The net lets go of the elements while they still exist; the
    // containers then delete each of them once.
    net->SetOwnsElements(false);
    delete net;
  }
  Reset(true);
}

//===----------------------------------------------------------------------===//
// The build
//===----------------------------------------------------------------------===//

CNeuronNet *CLstmWizard::CreateNet(const CGrid &snapGrid) {
  Reset(false);
  CNeuronNet *net = nullptr;
  try {
    if (Build(snapGrid, net)) {
      Reset(false);
      return net;
    }
  } catch (const std::bad_alloc &) {
    // Out of memory: nothing of the block is kept.
  }
  DeleteBuild(net);
  return nullptr;
}

CNeuron *CLstmWizard::MakeNeuron(const char *name, uint16_t row, uint16_t column, int32_t actFunc) {
  auto *neuron = new CNeuron;
  neuron->m_id = m_nextID++;
  neuron->m_name = name;
  m_row = row;
  m_column = column;
  InitNeuron(*neuron, actFunc);
  return neuron;
}

CNeuronNet *CLstmWizard::Build(const CGrid &snapGrid, CNeuronNet *&net) {
  const int32_t inputs = m_config.m_inputCount;
  const int32_t cells = m_config.m_cellCount;
  if (inputs < kLstmMinCount || inputs > kLstmMaxCount || cells < kLstmMinCount ||
      cells > kLstmMaxCount)
    return nullptr;

  m_inputs.reserve(size_t(inputs));
  for (int32_t k = 0; k < inputs; ++k) {
    const std::string name = "IN " + std::to_string(k + 1);
    m_inputs.push_back(nullptr);
    CNeuron *input = MakeNeuron(name.c_str(), kRowBase, uint16_t(kColumnBase + kInputColumn + k),
                                AF_IDENTICAL);
    m_inputs.back() = input;
    input->m_locked = true;
  }

  // The cells stand a third of a column apart.
  const int32_t fullStepX = m_stepX;
  m_stepX = fullStepX / 3;
  for (int gate = 0; gate < LG_COUNT; ++gate) {
    const SNeuronKind &kind = kGateKinds[gate];
    m_gates[size_t(gate)].resize(size_t(cells), nullptr);
    for (int32_t cell = 0; cell < cells; ++cell) {
      CNeuron *neuron = MakeNeuron(kind.name, uint16_t(kind.row + kRowBase + kRowOffset),
                                   uint16_t(kind.column + kColumnBase + cell), GateActFunc(gate));
      m_gates[size_t(gate)][size_t(cell)] = neuron;
      neuron->m_inputFunc = kind.inputFunc;
      neuron->m_locked = kind.locked;
    }
  }
  for (int part = 0; part < LC_COUNT; ++part) {
    const SNeuronKind &kind = kCellKinds[part];
    m_cellNeurons[size_t(part)].resize(size_t(cells), nullptr);
    for (int32_t cell = 0; cell < cells; ++cell) {
      CNeuron *neuron = MakeNeuron(kind.name, uint16_t(kind.row + kRowBase + kRowOffset),
                                   uint16_t(kind.column + kColumnBase + cell), AF_IDENTICAL);
      m_cellNeurons[size_t(part)][size_t(cell)] = neuron;
      neuron->m_inputFunc = kind.inputFunc;
      neuron->m_locked = kind.locked;
      neuron->m_PreferredContextCandidate = kind.contextCandidate;
    }
  }
  m_stepX = fullStepX;

  if (!Connect())
    return nullptr;
  m_cellGroups.reserve(size_t(cells));
  for (int32_t cell = 0; cell < cells; ++cell) {
    m_cellGroups.push_back(nullptr);
    m_cellGroups.back() = MakeCellGroup(cell);
  }

  net = new CNeuronNet;
  // Neurons and groups join the net on the grid; links as they are.
  const auto add = [net, &snapGrid](CGraphObj *element) {
    Snap(*element, snapGrid);
    return net->AddElement(element, false);
  };
  for (CNeuron *input : m_inputs)
    if (!add(input))
      return nullptr;
  for (const std::vector<CNeuron *> &neurons : m_gates)
    for (CNeuron *neuron : neurons)
      if (!add(neuron))
        return nullptr;
  for (const std::vector<CNeuron *> &neurons : m_cellNeurons)
    for (CNeuron *neuron : neurons)
      if (!add(neuron))
        return nullptr;
  for (const std::vector<CLink *> *links : {&m_trainableLinks, &m_fixedLinks})
    for (CLink *link : *links)
      if (!net->AddElement(link, false))
        return nullptr;

  m_blockGroup = new CGroup;
  m_blockGroup->m_id = m_nextID++;
  for (CNeuron *input : m_inputs)
    Join(*m_blockGroup, *input);
  for (CGroup *group : m_cellGroups) {
    Join(*m_blockGroup, *group);
    if (!add(group))
      return nullptr;
  }

  for (int32_t cell = 0; cell < cells; ++cell)
    AddCellPorts(cell);
  m_blockGroup->m_name = "LSTM " + std::to_string(inputs) + ":" + std::to_string(cells);
  AddBlockPorts();
  m_blockGroup->m_id = m_nextID++;
  for (CGraphObj *member : m_blockGroup->m_members)
    member->SetOwnerGroup(m_blockGroup); // the members learn the final ID
  if (!net->AddElement(m_blockGroup, false))
    return nullptr;
  // Above the middle of the inputs, on the cells' row.
  const int32_t middleColumn = (inputs + 1) / 2;
  m_blockGroup->SetPosition(CPoint(m_originX + middleColumn * m_stepX, m_originY + 4 * m_stepY));
  m_blockGroup->SetCollapsed(true, false);
  Snap(*m_blockGroup, snapGrid);
  return net;
}

bool CLstmWizard::Connect() {
  const auto connectAll = [this](const std::vector<CNeuron *> &sources, int gate) {
    for (CNeuron *source : sources)
      for (CNeuron *target : m_gates[size_t(gate)]) {
        if (!CreateLink(*source, *target, m_trainableLinks, 1))
          return false;
        m_trainableLinks.back()->m_locked = false;
      }
    return true;
  };
  for (const std::vector<CNeuron *> *sources : {&m_inputs, &m_cellNeurons[LC_H_CTX]})
    for (int gate : {LG_F, LG_I, LG_J, LG_O})
      if (!connectAll(*sources, gate))
        return false;
  if (m_config.m_peepholeF && !connectAll(m_cellNeurons[LC_C_CTX], LG_F))
    return false;
  if (m_config.m_peepholeI && !connectAll(m_cellNeurons[LC_C_CTX], LG_I))
    return false;
  if (m_config.m_peepholeO && !connectAll(m_cellNeurons[LC_C], LG_O))
    return false;
  for (int32_t cell = 0; cell < m_config.m_cellCount; ++cell)
    if (!ConnectCell(cell))
      return false;
  return true;
}

bool CLstmWizard::ConnectCell(int32_t cell) {
  const auto gate = [this, cell](int kind) { return m_gates[size_t(kind)][size_t(cell)]; };
  const auto part = [this, cell](int kind) { return m_cellNeurons[size_t(kind)][size_t(cell)]; };
  const double sustain = CellSustain(cell);
  const int32_t contextLength = ContextLength(cell);
  struct SFixedLink {
    CNeuron *from;
    CNeuron *to;
    bool context;
  };
  const SFixedLink links[] = {
      {gate(LG_F), part(LC_FXC_CTX), false}, {part(LC_C_CTX), part(LC_FXC_CTX), false},
      {gate(LG_I), part(LC_IXJ), false},     {gate(LG_J), part(LC_IXJ), false},
      {part(LC_IXJ), part(LC_C), false},     {part(LC_FXC_CTX), part(LC_C), false},
      {part(LC_C), part(LC_C_CTX), true},    {part(LC_C), gate(LG_CT), false},
      {gate(LG_CT), part(LC_H), false},      {gate(LG_O), part(LC_H), false},
      {part(LC_H), part(LC_H_CTX), true},
  };
  for (const SFixedLink &fixed : links) {
    if (!CreateLink(*fixed.from, *fixed.to, m_fixedLinks, fixed.context ? contextLength : 1))
      return false;
    CLink *link = m_fixedLinks.back();
    link->m_locked = true;
    link->m_displayWeight = true;
    link->SetValue(1.0);
    if (fixed.context && sustain > 0.0) {
      // The context neuron keeps s of its value and takes 1 - s of the new.
      link->SetValue(1.0 - sustain);
      fixed.to->m_actSustain = sustain;
    }
  }
  return true;
}

CGroup *CLstmWizard::MakeCellGroup(int32_t cell) {
  auto *group = new CGroup;
  group->m_id = m_nextID++;
  for (int kind = 0; kind < LG_COUNT; ++kind)
    Join(*group, *m_gates[size_t(kind)][size_t(cell)]);
  for (int kind = 0; kind < LC_COUNT; ++kind)
    Join(*group, *m_cellNeurons[size_t(kind)][size_t(cell)]);
  group->SetPosition(CPoint(m_originX + 4 * cell * m_stepX, m_originY + 4 * m_stepY));
  group->SetCollapsed(true, false);
  group->m_name = "U " + std::to_string(cell + 1);
  return group;
}

void CLstmWizard::AddCellPorts(int32_t cell) {
  CGroup &group = *m_cellGroups[size_t(cell)];
  for (int kind : {LC_H, LC_H_CTX}) {
    CNeuron *neuron = m_cellNeurons[size_t(kind)][size_t(cell)];
    auto *port = group.AddProxyPort(new CProxyPort);
    port->m_isOutput = true;
    port->m_name = neuron->m_name;
    port->ConnectToNeuron(neuron);
  }
  ArrangePorts(group);
}

void CLstmWizard::AddBlockPorts() {
  CGroup &block = *m_blockGroup;
  for (CNeuron *input : m_inputs) {
    auto *port = block.AddProxyPort(new CProxyPort);
    port->m_isOutput = false;
    port->m_name = input->m_name;
    port->ConnectToNeuron(input);
  }
  for (CGroup *cellGroup : m_cellGroups) {
    const CProxyPort *h = nullptr;
    for (const CProxyPort *port : cellGroup->GetProxyPorts())
      if (port->GetBoundNeuron() && port->m_name == kCellKinds[LC_H].name)
        h = port;
    if (!h)
      continue;
    auto *port = block.AddProxyPort(new CProxyPort);
    port->ConnectToNestedPort(cellGroup, h->GetPortID());
    port->m_name = h->m_name;
  }
  ArrangePorts(block);
}
