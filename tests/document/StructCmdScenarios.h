//===- StructCmdScenarios.h - Structure and property commands on small nets -===//
//
// Every structure, property, move, group, connect and exchange command on a
// small net, ready to execute: the round-trip test runs each through
// execute, undo and redo, and the command tests check what each one did. A
// scenario owns its net (through a document stand-in that can exchange it),
// the definitions and lists its command reads, and an undo stack that goes
// first when the scenario ends.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "CmdTestSupport.h"
#include "core/Grid.h"
#include "core/NeuronLayerDefinition.h"
#include "core/Relation.h"
#include "document/commands/CmdAddAuxiliaryNeurons.h"
#include "document/commands/CmdAddNeuronLayer.h"
#include "document/commands/CmdAddNeuronMatrix.h"
#include "document/commands/CmdAddToGroup.h"
#include "document/commands/CmdChangeProperties.h"
#include "document/commands/CmdChangeValues.h"
#include "document/commands/CmdCollapseGroups.h"
#include "document/commands/CmdConnectLinksToNeuron.h"
#include "document/commands/CmdConnectNeuronsByPlan.h"
#include "document/commands/CmdExchangeNet.h"
#include "document/commands/CmdGroup.h"
#include "document/undo/CmdManager.h"
#include "document/commands/CmdMoveLinks.h"
#include "document/commands/CmdMoveNeurons.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// The document as the commands see it: it owns its net and can exchange
/// it; it records what the commands ask of it.
class CDocStandIn : public ICmdContext {
public:
  CNeuronNet &GetNet() override { return *m_net; }
  void UpdateSelection() override { ++m_selectionUpdates; }
  void UpdateAllViews(int hint, const CGraphObjList *objects) override {
    m_hints.push_back(hint);
    m_redrawn += objects ? objects->size() : 0;
  }
  bool AreLinksDrawn() const override { return true; }
  bool SnapToGrid(CPoint &point) const override {
    if (m_gridSpacing < 1)
      return false;
    CGrid grid;
    grid.m_spacing = m_gridSpacing;
    point = grid.SnapPoint(point);
    return true;
  }
  CNeuronNet *ExchangeNet(CNeuronNet *net) override {
    if (!net)
      return nullptr;
    CNeuronNet *old = m_net.release();
    m_net.reset(net);
    return old;
  }
  void PostViewCommand(unsigned commandId) override { m_viewCommands.push_back(commandId); }
  void RedrawValues() override { ++m_valueRedraws; }
  /// What the views were asked to redraw since the last call, as (the
  /// whole view with values only, elements' areas); the counts restart.
  std::pair<bool, bool> TakeRedraws() {
    const std::pair<bool, bool> asked(m_valueRedraws > 0, m_redrawn > 0);
    m_valueRedraws = 0;
    m_redrawn = 0;
    return asked;
  }

  std::unique_ptr<CNeuronNet> m_net = std::make_unique<CNeuronNet>();
  int m_selectionUpdates = 0;
  std::vector<int> m_hints;
  size_t m_redrawn = 0;
  /// How often the whole view was redrawn for changed values only.
  int m_valueRedraws = 0;
  std::vector<unsigned> m_viewCommands;
  /// The grid the view snaps to; 0: no snapping.
  int32_t m_gridSpacing = 0;
};

/// One net and one command over it.
struct SStructScenario {
  CDocStandIn context;
  CNeuronNet &net = context.GetNet(); ///< the first net (exchange replaces it)
  CNetBuilder build{net};
  CGroupBuilder groups{net};
  std::vector<CNeuron *> sources;
  std::vector<CNeuron *> targets;
  std::vector<std::vector<CNeuron *>> rows;
  std::vector<std::vector<CNeuron *>> layers;
  std::vector<CLayerConnection> plan;
  std::unique_ptr<CNeuronArrayDefinition> arrayDef;
  std::unique_ptr<CNeuronLayerDefinition> layerDef;
  std::unique_ptr<CNeuronNet> otherNet;
  /// Elements of interest to a test, by role.
  std::vector<CGraphObj *> marked;
  /// Made between the snapshot of the net before and the first Execute: the
  /// change a property command records, the links a drop connects.
  std::function<void()> change;
  /// The command, until it is committed.
  std::unique_ptr<CKelvanorCmd> command;
  CCmdManager manager;

  /// \p count hidden neurons in a row at height \p y.
  std::vector<CNeuron *> Row(int count, int y, uint8_t type = NT_HIDDEN, int x = 1000) {
    std::vector<CNeuron *> row;
    for (int i = 0; i < count; ++i)
      row.push_back(build.Neuron(type, "n" + std::to_string(net.GetNextID()),
                                 CPoint(x + 100 * i, y)));
    return row;
  }
  /// A row of \p sourceCount neurons each linked (weight 0.25) to every
  /// one of a row of \p targetCount neurons below: the links, target by
  /// target.
  std::vector<CLink *> DenseRows(int sourceCount, int targetCount) {
    std::vector<CLink *> links;
    const std::vector<CNeuron *> from = Row(sourceCount, 1000);
    for (CNeuron *target : Row(targetCount, 3000))
      for (CNeuron *source : from)
        links.push_back(build.Link(source, target, 0.25));
    return links;
  }
  /// A grid of \p columns x \p rows neurons in reading order.
  std::vector<CNeuron *> Grid(int columns, int rowCount, int top) {
    std::vector<CNeuron *> grid;
    for (int r = 0; r < rowCount; ++r)
      for (CNeuron *neuron : Row(columns, top + 100 * r))
        grid.push_back(neuron);
    return grid;
  }
  /// A layer definition: dimX x dimY hidden neurons 50 apart, link weight
  /// 0.25, connected by \p mode.
  CNeuronLayerDefinition &LayerDef(int32_t dimX, int32_t dimY, int32_t mode,
                                   int32_t createMode = NLCM_MANUAL) {
    layerDef = std::make_unique<CNeuronLayerDefinition>();
    layerDef->m_arrayDef.m_dimX = dimX;
    layerDef->m_arrayDef.m_dimY = dimY;
    layerDef->m_arrayDef.m_distX = 50;
    layerDef->m_arrayDef.m_distY = 50;
    layerDef->m_linkPropTemplate.SetOwnWeight(0.25);
    layerDef->m_connectMode = mode;
    layerDef->m_createMode = createMode;
    return *layerDef;
  }
  /// Runs \p command as the first Execute of the round trip would.
  template <class T> T &Take(std::unique_ptr<T> made) {
    T &result = *made;
    command = std::move(made);
    return result;
  }
};

/// A named way to set up a scenario.
struct SStructScenarioCase {
  const char *name;
  std::function<void(SStructScenario &)> setUp;
};

/// Every command of the structure, property, move, group, connect and
/// exchange families, each on its own small net.
std::vector<SStructScenarioCase> AllStructScenarioCases();
