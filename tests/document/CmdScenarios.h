//===- CmdScenarios.h - Small nets with one command each ---------*- C++ -*-===//
//
// Every kind of element-list command on a small net, ready to execute: the
// round-trip test runs each through execute, undo and redo, and the command
// tests check what each one did. A scenario owns its net, the document
// stand-in, the neuron lists the command reads and an undo stack; the stack
// goes first when the scenario ends, while the net still exists, as the
// document clears its stack before it empties its net.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "CmdTestSupport.h"
#include "core/NeuronLayerDefinition.h"
#include "core/Relation.h"
#include "document/commands/CmdAdd.h"
#include "document/commands/CmdAddAndConnect.h"
#include "document/commands/CmdDelete.h"
#include "document/undo/CmdManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// One net and one command over it.
struct SScenario {
  CNeuronNet net;
  CRecordingContext context{net};
  CNetBuilder build{net};
  CGroupBuilder groups{net};
  std::vector<CNeuron *> sources;
  std::vector<CNeuron *> targets;
  std::vector<CNeuron *> sourceGrid;
  std::vector<CNeuron *> targetGrid;
  /// The command, until it is committed.
  std::unique_ptr<CNeuronLinkCmd> command;
  /// Elements of interest to a test, by role.
  std::vector<CGraphObj *> marked;
  CCmdManager manager;

  /// A new neuron that is not in the net, with the next ID after \p skip
  /// further new ones.
  CNeuron *NewNeuron(int skip, CPoint position = CPoint(1000, 1000)) {
    auto *neuron = new CNeuron;
    neuron->SetID(uint32_t(net.GetNextID() + skip), true);
    neuron->m_neuronType = NT_HIDDEN;
    neuron->m_position = position;
    return neuron;
  }
  /// \p count hidden neurons in a row at height \p y.
  std::vector<CNeuron *> Row(int count, int y, uint8_t type = NT_HIDDEN) {
    std::vector<CNeuron *> row;
    for (int i = 0; i < count; ++i)
      row.push_back(build.Neuron(type, "n", CPoint(1000 + 100 * i, y)));
    return row;
  }
  /// A grid of \p columns x \p rows neurons in reading order.
  std::vector<CNeuron *> Grid(int columns, int rows, int top) {
    std::vector<CNeuron *> grid;
    for (int r = 0; r < rows; ++r)
      for (CNeuron *neuron : Row(columns, top + 100 * r))
        grid.push_back(neuron);
    return grid;
  }
  /// A connect command over the scenario's sources and targets.
  CCmdAddAndConnect &Connect(int32_t mode) {
    auto connect = std::make_unique<CCmdAddAndConnect>(context);
    connect->SetSources(&sources);
    connect->SetTargets(&targets);
    connect->SetConnectMode(mode);
    connect->GetLinkTemplate().SetOwnWeight(0.25);
    CCmdAddAndConnect &result = *connect;
    command = std::move(connect);
    return result;
  }
  /// A delete command over the given elements.
  CCmdDelete &Delete(const std::vector<CNeuron *> &neurons, const std::vector<CLink *> &links,
                     const std::vector<CGroup *> &groupList = {}) {
    auto del = std::make_unique<CCmdDelete>(context);
    del->AddNeurons(neurons);
    del->AddLinks(links);
    del->AddGroups(groupList);
    CCmdDelete &result = *del;
    command = std::move(del);
    return result;
  }
};

/// All links attached to \p neurons, each once.
inline std::vector<CLink *> LinksOf(const std::vector<CNeuron *> &neurons) {
  std::vector<CLink *> links;
  auto add = [&links](CLink *link) {
    if (std::find(links.begin(), links.end(), link) == links.end())
      links.push_back(link);
  };
  for (CNeuron *neuron : neurons) {
    for (CLink *link : neuron->m_inputLinks)
      add(link);
    for (CLink *link : neuron->m_outputLinks)
      add(link);
  }
  return links;
}

/// A named way to set up a scenario.
struct SScenarioCase {
  const char *name;
  std::function<void(SScenario &)> setUp;
};

/// Every kind of element-list command, each on its own small net.
inline std::vector<SScenarioCase> AllScenarioCases() {
  return {
      {"AddPastedElements",
       [](SScenario &s) {
         // A paste: two new neurons in a new group with a port, a link
         // between them and one from the net, both sharing a new weight.
         CNeuron *a = s.build.Neuron(NT_INPUT, "a");
         CNeuron *p = s.NewNeuron(0, CPoint(2000, 2000));
         CNeuron *q = s.NewNeuron(1, CPoint(2000, 2200));
         auto *inner = new CLink;
         p->AddOutputLink(inner);
         q->AddInputLink(inner);
         auto *fromNet = new CLink;
         fromNet->m_sourceNeuron = a;
         fromNet->m_targetNeuron = p;
         auto *shared = new CSharedWeight;
         shared->m_id = s.net.GetNextID() + 2;
         shared->m_sharedValue = 0.75;
         shared->AddSharer(inner);
         shared->AddSharer(fromNet);
         auto *group = new CGroup;
         group->m_id = s.net.GetNextID() + 3;
         for (CNeuron *member : {p, q}) {
           member->SetOwnerGroup(group);
           group->m_members.push_back(member);
         }
         auto *port = new CProxyPort;
         port->m_isOutput = true;
         port->m_targetID = q->m_id;
         group->AddProxyPort(port);
         group->ConnectProxyPort(port);
         auto add = std::make_unique<CCmdAdd>(s.context);
         add->AddNeurons({p, q});
         add->AddLinks({inner, fromNet});
         add->AddGroups({group});
         add->AddSharedWeights({shared});
         s.marked = {p, q, inner, fromNet, group, shared};
         s.command = std::move(add);
       }},
      {"ConnectFull",
       [](SScenario &s) {
         s.sources = s.Row(3, 1000);
         s.targets = s.Row(2, 2000);
         s.build.Link(s.sources[0], s.targets[0], 0.9);
         s.Connect(MCM_FULL);
       }},
      {"ConnectOneToOne",
       [](SScenario &s) {
         s.sources = s.Row(4, 1000);
         s.targets = s.Row(4, 2000);
         s.Connect(MCM_1_1);
       }},
      {"ConnectRandom",
       [](SScenario &s) {
         s.sources = s.Row(3, 1000);
         s.targets = s.Row(3, 2000);
         s.Connect(MCM_RAND).SetRandomLinkLimit(2);
       }},
      {"ConnectGroupedSharedWeights",
       [](SScenario &s) {
         s.sourceGrid = s.Grid(4, 4, 1000);
         s.targetGrid = s.Grid(2, 2, 2000);
         SMatrixConnection &blockPlan = s.Connect(MCM_GROUPED).GetConnectSpec();
         blockPlan = {&s.sourceGrid, 4, 4, 2, 2, 0, &s.targetGrid, 2, 2, 1, 1, 0, true};
       }},
      {"ConnectGroupedOverlap",
       [](SScenario &s) {
         s.sourceGrid = s.Grid(3, 3, 1000);
         s.targetGrid = s.Grid(2, 2, 2000);
         SMatrixConnection &blockPlan = s.Connect(MCM_GROUPED).GetConnectSpec();
         blockPlan = {&s.sourceGrid, 3, 3, 2, 2, 1, &s.targetGrid, 2, 2, 1, 1, 0, false};
       }},
      {"ConnectNoneAddsOnly",
       [](SScenario &s) {
         s.Row(1, 1000);
         CCmdAddAndConnect &connect = s.Connect(CCmdAddAndConnect::kNoConnect);
         connect.AddNeurons({s.NewNeuron(0), s.NewNeuron(1)});
       }},
      {"ConnectToNewNeurons",
       [](SScenario &s) {
         // As a new layer: the targets are the command's own new neurons.
         s.sources = s.Row(2, 1000);
         s.targets = {s.NewNeuron(0, CPoint(1000, 2000)), s.NewNeuron(1, CPoint(1100, 2000))};
         CCmdAddAndConnect &connect = s.Connect(MCM_FULL);
         connect.AddNeurons(s.targets);
       }},
      {"DeleteNeuronWithLinks",
       [](SScenario &s) {
         std::vector<CNeuron *> row = s.Row(3, 1000);
         s.build.Link(row[0], row[1]);
         s.build.Link(row[1], row[2]);
         s.build.Link(row[1], row[1]);
         s.Delete({row[1]}, LinksOf({row[1]}));
       }},
      {"DeleteLastMemberOfNestedGroups",
       [](SScenario &s) {
         std::vector<CNeuron *> row = s.Row(2, 1000);
         s.build.Link(row[0], row[1]);
         CGroup *inner = s.groups.Group({row[1]}, "inner");
         CGroup *outer = s.groups.Group({inner}, "outer");
         s.Delete({row[1]}, LinksOf({row[1]}));
         s.marked = {inner, outer};
       }},
      {"DeleteOneOfTwoSharingLinks",
       [](SScenario &s) {
         std::vector<CNeuron *> row = s.Row(3, 1000);
         CLink *first = s.build.Link(row[0], row[2], 0.1);
         CLink *second = s.build.Link(row[1], row[2], 0.2);
         CSharedWeight *shared = s.build.Shared(0.6);
         shared->AddSharer(first);
         shared->AddSharer(second);
         s.Delete({}, {first});
         s.marked = {second, shared};
       }},
      {"DeleteSharedThresholdNeuron",
       [](SScenario &s) {
         std::vector<CNeuron *> row = s.Row(3, 1000);
         row[0]->m_actThres = 0.3;
         row[1]->m_actThres = -0.4;
         CSharedWeight *shared = s.build.Shared(0.8);
         shared->AddSharer(row[0]);
         shared->AddSharer(row[1]);
         s.build.Link(row[0], row[2]);
         s.Delete({row[0]}, LinksOf({row[0]}));
         s.marked = {row[1], shared};
       }},
      {"DeleteNeuronInCollapsedGroup",
       [](SScenario &s) {
         std::vector<CNeuron *> row = s.Row(3, 1000);
         s.build.Link(row[2], row[0]);
         s.build.Link(row[0], row[1]);
         CGroup *group = s.groups.Group({row[0], row[1]});
         CProxyPort *in = s.groups.Port(group, row[0], false);
         CProxyPort *out = s.groups.Port(group, row[1], true);
         group->SetCollapsed(true, false);
         s.Delete({row[0]}, LinksOf({row[0]}));
         s.marked = {row[0], in, out, group};
       }},
      {"DeleteNestedCollapsedGroup",
       [](SScenario &s) {
         // outer { group { a, b }, c }: group and its members go; outer's
         // port that re-exports group's port is unbound, and bound again on
         // undo.
         std::vector<CNeuron *> row = s.Row(4, 1000);
         s.build.Link(row[0], row[1]);
         s.build.Link(row[1], row[2]);
         s.build.Link(row[3], row[0]);
         CGroup *group = s.groups.Group({row[0], row[1]});
         CProxyPort *out = s.groups.Port(group, row[1], true);
         CGroup *outer = s.groups.Group({group, row[2]}, "outer");
         CProxyPort *nested = s.groups.NestedPort(outer, group, out);
         group->SetCollapsed(true, false);
         outer->SetCollapsed(true, false);
         s.Delete({row[0], row[1]}, LinksOf({row[0], row[1]}), {group});
         s.marked = {outer, nested};
       }},
      {"DeleteGroupsJoinedByRelations",
       [](SScenario &s) {
         // first -> second, and a group that stays -> second: the relations
         // must survive any order of deletion.
         std::vector<CNeuron *> row = s.Row(3, 1000);
         s.build.Link(row[0], row[1]);
         CGroup *first = s.groups.Group({row[0]}, "first");
         CGroup *second = s.groups.Group({row[1]}, "second");
         CGroup *stays = s.groups.Group({row[2]}, "stays");
         for (CGroup *source : {first, stays}) {
           auto *relation = new CRelation;
           relation->m_targetGroup = second;
           relation->m_targetGroupID = second->m_id;
           source->AddRelation(relation);
           second->AddIncomingRelation(relation);
         }
         s.Delete({row[0], row[1]}, LinksOf({row[0], row[1]}), {second, first});
         s.marked = {stays};
       }},
  };
}
