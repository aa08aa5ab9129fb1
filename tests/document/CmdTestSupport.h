//===- CmdTestSupport.h - Nets and a document for command tests --*- C++ -*-===//
//
// The edit command tests run commands on small nets without a document. A
// CRecordingContext stands in for the document and records what the commands
// ask of it; NetBytes and NetWiring capture a net's state before and after a
// command: its archive record, and the in-memory bindings the record does not
// hold (link lists of the neurons, group members, proxy port bindings,
// sharers of the shared weights).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/SharedWeight.h"
#include "document/undo/CmdContext.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/NetBuilder.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

/// The document as the commands see it, recording their requests.
class CRecordingContext : public ICmdContext {
public:
  explicit CRecordingContext(CNeuronNet &net) : m_net(net) {}

  CNeuronNet &GetNet() override { return m_net; }
  void UpdateSelection() override { ++m_selectionUpdates; }
  void UpdateAllViews(int hint, const CGraphObjList *objects) override {
    m_redraws.push_back(objects ? *objects : CGraphObjList());
    m_hints.push_back(hint);
  }
  bool AreLinksDrawn() const override { return m_linksDrawn; }

  /// Whether any redraw request named \p element.
  bool WasRedrawn(const CGraphObj *element) const {
    for (const CGraphObjList &list : m_redraws)
      if (std::find(list.begin(), list.end(), element) != list.end())
        return true;
    return false;
  }

  CNeuronNet &m_net;
  int m_selectionUpdates = 0;
  std::vector<CGraphObjList> m_redraws;
  std::vector<int> m_hints;
  bool m_linksDrawn = true;
};

/// The net's archive record.
inline std::vector<uint8_t> NetBytes(CNeuronNet &net) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  net.Serialize(ar);
  ar.Close();
  return file.GetData();
}

/// The bindings of the net's elements that its record does not hold, as
/// text: per neuron its links (sorted by the other end's ID), owner, proxy
/// ports and shared weight; per group its owner, members, and what each port
/// is bound to; per shared weight its sharers. Elements are named by ID
/// (links by their two ends).
inline std::string NetWiring(CNeuronNet &net) {
  std::ostringstream out;
  auto linkName = [](const CLink *link) {
    std::ostringstream name;
    name << (link->m_sourceNeuron ? link->m_sourceNeuron->m_id : -1) << ">"
         << (link->m_targetNeuron ? link->m_targetNeuron->m_id : -1);
    return name.str();
  };
  auto sorted = [&](const std::vector<CLink *> &links) {
    std::vector<std::string> names;
    for (const CLink *link : links)
      names.push_back(linkName(link));
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string &name : names)
      joined += name + " ";
    return joined;
  };
  auto idOf = [](const CGraphObj *element) { return element ? element->GetID() : 0; };
  for (const CNeuron *n : net.GetNeurons()) {
    out << "N" << n->m_id << " in[" << sorted(n->m_inputLinks) << "] out["
        << sorted(n->m_outputLinks) << "] owner " << idOf(n->GetOwnerGroup()) << " ports "
        << (n->m_inputProxyPort ? n->m_inputProxyPort->GetPortID() : 0) << "/"
        << (n->m_outputProxyPort ? n->m_outputProxyPort->GetPortID() : 0) << " shared "
        << idOf(n->GetSharedWeight()) << " visible " << n->IsVisible() << "\n";
  }
  for (const CLink *link : net.GetLinks())
    out << "L" << linkName(link) << " shared " << idOf(link->GetSharedWeight()) << "\n";
  for (const CGroup *g : net.GetGroups()) {
    out << "G" << g->m_id << " owner " << idOf(g->GetOwnerGroup()) << " members";
    for (const CGraphObj *member : g->m_members)
      out << " " << member->GetID();
    out << " ports";
    for (const CProxyPort *port : g->GetProxyPorts()) {
      const CGraphObj *bound = port->m_boundElement;
      out << " " << port->GetPortID() << ":" << port->m_bound << ":"
          << (port->GetBoundNeuron() ? port->GetBoundNeuron()->m_id : 0) << ":"
          << (port->GetBoundPort() ? port->GetBoundPort()->GetPortID() : 0) << ":"
          << (bound ? 1 : 0) << ":" << (port->m_outerPort ? port->m_outerPort->GetPortID() : 0);
    }
    out << " visible " << g->IsVisible() << "\n";
  }
  for (const CSharedWeight *s : net.GetSharedWeights()) {
    out << "S" << s->m_id << " value " << s->m_sharedValue << " sharers";
    std::vector<std::string> sharers;
    for (const CGraphObj *sharer : s->GetSharers()) {
      auto *link = dynamic_cast<const CLink *>(sharer);
      sharers.push_back(link ? "L" + linkName(link) : "N" + std::to_string(sharer->GetID()));
    }
    std::sort(sharers.begin(), sharers.end());
    for (const std::string &name : sharers)
      out << " " << name;
    out << "\n";
  }
  return out.str();
}

/// Builds groups and proxy ports into a net the way the editor does.
class CGroupBuilder {
public:
  explicit CGroupBuilder(CNeuronNet &net) : m_net(net) {}

  /// A group with the next free ID holding \p members (neurons or groups).
  CGroup *Group(const std::vector<CGraphObj *> &members, const std::string &name = "G") {
    auto *group = new CGroup;
    group->m_id = m_net.GetNextID();
    group->m_name = name;
    for (CGraphObj *member : members) {
      member->SetOwnerGroup(group);
      group->m_members.push_back(member);
    }
    m_net.AddElement(group, false);
    return group;
  }

  /// A port of \p group standing for \p neuron's output side (\p output) or
  /// input side, bound at once.
  CProxyPort *Port(CGroup *group, CNeuron *neuron, bool output) {
    auto *port = new CProxyPort;
    port->m_isOutput = output;
    port->m_targetID = neuron->m_id;
    group->AddProxyPort(port);
    group->ConnectProxyPort(port);
    return port;
  }

  /// A port of \p outer re-exporting port \p inner of its member group.
  CProxyPort *NestedPort(CGroup *outer, CGroup *member, CProxyPort *inner) {
    auto *port = new CProxyPort;
    outer->AddProxyPort(port);
    port->ConnectToNestedPort(member, inner->GetPortID());
    return port;
  }

private:
  CNeuronNet &m_net;
};
