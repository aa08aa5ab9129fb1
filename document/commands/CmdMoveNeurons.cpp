//===- CmdMoveNeurons.cpp - Move elements on the canvas --------------------===//

#include "document/commands/CmdMoveNeurons.h"

#include "core/Group.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "document/undo/CmdContext.h"

namespace {
CSize Negated(CSize offset) { return CSize(-offset.cx, -offset.cy); }

// Widens the sum to 64 bits, so a large offset cannot overflow before the range test. Both ends
// belong to the canvas: with a maximum of 30000, x = 29990 may move by 10 but not by 11.
bool OnCanvas(CPoint position, CSize offset) {
  int64_t x = int64_t(position.x) + offset.cx;
  int64_t y = int64_t(position.y) + offset.cy;
  return x >= 0 && x <= CNeuron::kCanvasMax && y >= 0 && y <= CNeuron::kCanvasMax;
}
} // namespace

// Tests without moving anything and stops at the first member that has no room. A nested group is
// tested twice over: its own position as a member, then its members by recursion. The position of
// the outermost group is not looked at, and an empty group passes.
bool CanMoveContents(const CGroup &group, CSize offset) {
  for (const CGraphObj *member : group.m_members) {
    if (!OnCanvas(member->GetPosition(), offset))
      return false;
    if (auto *inner = dynamic_cast<const CGroup *>(member); inner && !CanMoveContents(*inner, offset))
      return false;
  }
  return true;
}

//===----------------------------------------------------------------------===//
// CCmdMoveNeurons
//===----------------------------------------------------------------------===//

CCmdMoveNeurons::CCmdMoveNeurons(ICmdContext &context) : CNeuronLinkCmd(context) {
  m_name = kCmdNameMove;
}

void CCmdMoveNeurons::UpdateGeometry(CGraphObj *element) {
  if (!GetNet().IsStructureValid())
    element->UpdateLinkGeometry();
}

void CCmdMoveNeurons::UpdatePortGeometry(CProxyPort *port) {
  // A port may lead to no neuron; then there is no link geometry to update.
  if (CNeuron *neuron = port->FindFinalNeuron())
    UpdateGeometry(neuron);
}

// The two counters hold how many elements have taken the offset, so they also bound the rollback.
// If the second of three neurons refuses, neuronsMoved is 1 and only the first goes back.
bool CCmdMoveNeurons::MoveElements(CSize offset, EMembers members, CSize memberOffset) {
  const CSize back = Negated(offset);
  UpdateViews();
  size_t neuronsMoved = 0;
  size_t groupsMoved = 0;
  bool all = true;
  for (; neuronsMoved < m_neurons.size(); ++neuronsMoved) {
    CNeuron *neuron = m_neurons[neuronsMoved];
    if (!neuron->MoveBy(offset)) {
      all = false;
      break;
    }
    UpdateGeometry(neuron);
  }
  for (; all && groupsMoved < m_groups.size(); ++groupsMoved) {
    CGroup *group = m_groups[groupsMoved];
    // During a drag the members are still at their starting places, so they are tested with the
    // whole way and not with the step. After 30 accepted units, a step of 5 moves the group by 5
    // but needs room for 35 at its members.
    if (members == EMembers::Check && !CanMoveContents(*group, memberOffset)) {
      all = false;
      break;
    }
    if (!group->MoveBy(offset)) {
      all = false;
      break;
    }
    if (members == EMembers::Follow && !group->MoveContentsBy(offset)) {
      // This group is not counted in groupsMoved yet, so the rollback below would miss it; it has
      // to go back here.
      group->MoveBy(back);
      all = false;
      break;
    }
    UpdateGeometry(group);
  }
  if (!all) {
    for (size_t i = groupsMoved; i-- > 0;) {
      m_groups[i]->MoveBy(back);
      // Only Follow has moved members along, so only then may they be moved back.
      if (members == EMembers::Follow)
        m_groups[i]->MoveContentsBy(back);
      UpdateGeometry(m_groups[i]);
    }
    for (size_t i = neuronsMoved; i-- > 0;) {
      m_neurons[i]->MoveBy(back);
      UpdateGeometry(m_neurons[i]);
    }
  }
  UpdateViews();
  return all;
}

bool CCmdMoveNeurons::MovePorts(CSize offset) {
  UpdateViews();
  size_t moved = 0;
  for (; moved < m_proxyPorts.size(); ++moved) {
    if (!m_proxyPorts[moved]->MoveBy(offset))
      break;
    UpdatePortGeometry(m_proxyPorts[moved]);
  }
  // An empty port list counts as a complete move.
  bool all = moved == m_proxyPorts.size();
  if (!all) {
    for (size_t i = moved; i-- > 0;) {
      m_proxyPorts[i]->MoveBy(Negated(offset));
      UpdatePortGeometry(m_proxyPorts[i]);
    }
  }
  UpdateViews();
  return all;
}

std::vector<CDoublePoint> CCmdMoveNeurons::PortPositions() const {
  std::vector<CDoublePoint> positions;
  for (const CProxyPort *port : m_proxyPorts)
    positions.push_back(port->GetRelativePosition());
  return positions;
}

void CCmdMoveNeurons::PlacePorts(const std::vector<CDoublePoint> &positions) {
  UpdateViews();
  // Positions are matched to ports by index; a port without a recorded position stays where it is.
  for (size_t i = 0; i < m_proxyPorts.size() && i < positions.size(); ++i) {
    CDoublePoint position = positions[i];
    m_proxyPorts[i]->SetRelativePosition(position);
    UpdatePortGeometry(m_proxyPorts[i]);
  }
  UpdateViews();
}

bool CCmdMoveNeurons::Execute() {
  if (m_executed && m_applied)
    return false; // a redo of what is in the net already
  bool moved = true;
  // Ports are moved only when no neuron or group is listed; in a mixed list they are left alone.
  const bool portsOnly = m_neurons.empty() && m_groups.empty();
  if (!m_executed) {
    if (portsOnly) {
      // Recorded once, before the first step. Taking the positions again at later steps would make
      // undo return to the middle of the drag.
      if (m_portsBefore.empty())
        m_portsBefore = PortPositions();
      moved = MovePorts(m_stepOffset);
    } else {
      CSize total(m_totalOffset.cx + m_stepOffset.cx, m_totalOffset.cy + m_stepOffset.cy);
      moved = MoveElements(m_stepOffset, EMembers::Check, total);
    }
    // A refused step must not count, or undo would go too far: steps of 5, 7 (refused) and 3 leave
    // a total of 8.
    if (moved) {
      m_totalOffset.cx += m_stepOffset.cx;
      m_totalOffset.cy += m_stepOffset.cy;
    }
  } else if (portsOnly) {
    PlacePorts(m_portsAfter);
  } else {
    // The last argument is read only with EMembers::Check, so it has no effect here; the members
    // move by the first offset.
    moved = MoveElements(m_totalOffset, EMembers::Follow, m_totalOffset);
  }
  CNeuronLinkCmd::Execute();
  return moved;
}

void CCmdMoveNeurons::SetExecuted() {
  m_portsAfter = PortPositions();
  for (size_t i = 0; i < m_groups.size(); ++i) {
    if (m_groups[i]->MoveContentsBy(m_totalOffset))
      continue;
    // The members cannot follow (the drag checked they could): take the
    // whole move back rather than leave a group apart from its members.
    for (size_t j = i; j-- > 0;)
      m_groups[j]->MoveContentsBy(Negated(m_totalOffset));
    // Members are ignored because the groups before this one have just taken theirs back and the
    // later ones never moved theirs. The zero total below then makes undo and redo move by
    // nothing.
    MoveElements(Negated(m_totalOffset), EMembers::Ignore, CSize());
    m_totalOffset = CSize();
    break;
  }
  CNeuronLinkCmd::SetExecuted();
}

bool CCmdMoveNeurons::Undo() {
  if (!m_executed || !m_applied)
    return false;
  CNeuronLinkCmd::Undo();
  if (m_neurons.empty() && m_groups.empty()) {
    PlacePorts(m_portsBefore);
    return true;
  }
  return MoveElements(Negated(m_totalOffset), EMembers::Follow, Negated(m_totalOffset));
}

//===----------------------------------------------------------------------===//
// CCmdMoveNeuronsIndividual
//===----------------------------------------------------------------------===//

CCmdMoveNeuronsIndividual::CCmdMoveNeuronsIndividual(ICmdContext &context)
    : CNeuronLinkCmd(context) {
  m_name = kCmdNameAlign;
}

void CCmdMoveNeuronsIndividual::UpdateGeometry(CGraphObj *element) {
  if (!GetNet().IsStructureValid())
    element->UpdateLinkGeometry();
}

bool CCmdMoveNeuronsIndividual::MoveAll(bool forward) {
  const size_t count = m_neurons.size() + m_groups.size();
  // Returns before m_moved is touched, since offsets and elements are paired purely by index.
  if (count == 0 || m_offsets.size() != count)
    return false;
  if (forward)
    m_moved.assign(count, false);
  UpdateViews();
  for (size_t i = 0; i < count; ++i) {
    // Neurons come first, then groups: with 3 neurons and 2 groups, index 4 is the second group.
    CGraphObj *element = i < m_neurons.size() ? static_cast<CGraphObj *>(m_neurons[i])
                                              : m_groups[i - m_neurons.size()];
    CSize offset = m_offsets[i];
    if (!forward) {
      if (m_moved[i])
        element->MoveBy(Negated(offset));
    } else if (auto *group = dynamic_cast<CGroup *>(element)) {
      // The members are tested first, so a group whose members lack room is never moved. The
      // members themselves stay put until MoveMembers.
      m_moved[i] = CanMoveContents(*group, offset) && group->MoveBy(offset);
    } else {
      m_moved[i] = element->MoveBy(offset);
    }
    UpdateGeometry(element);
  }
  UpdateViews();
  return true;
}

void CCmdMoveNeuronsIndividual::MoveMembers(bool forward) {
  for (size_t g = 0; g < m_groups.size(); ++g) {
    size_t i = m_neurons.size() + g;
    // The size test covers a run in which MoveAll returned early and left no flags.
    if (i >= m_moved.size() || !m_moved[i])
      continue;
    CSize offset = forward ? m_offsets[i] : Negated(m_offsets[i]);
    if (m_groups[g]->MoveContentsBy(offset))
      continue;
    // The members cannot follow: the group goes back to them.
    m_groups[g]->MoveBy(Negated(offset));
    // With the flag cleared, a later undo skips this group, which is already back at its members.
    m_moved[i] = false;
  }
}

bool CCmdMoveNeuronsIndividual::Execute() {
  if (m_applied)
    return false;
  bool done = MoveAll(true);
  if (done && m_executed)
    MoveMembers(true); // a redo: the members follow at once
  CNeuronLinkCmd::Execute();
  return done;
}

void CCmdMoveNeuronsIndividual::SetExecuted() {
  MoveMembers(true);
  CNeuronLinkCmd::SetExecuted();
}

bool CCmdMoveNeuronsIndividual::Undo() {
  if (!m_executed || !m_applied)
    return false;
  CNeuronLinkCmd::Undo();
  // The elements go first because MoveMembers may clear flags that MoveAll still has to read.
  bool done = MoveAll(false);
  if (done)
    MoveMembers(false);
  return done;
}
