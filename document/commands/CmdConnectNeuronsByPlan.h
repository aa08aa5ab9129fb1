//===- CmdConnectNeuronsByPlan.h - Connect layers by a plan ------*- C++ -*-===//
//
// CCmdConnectNeuronsByPlan connects whole neuron lists by a plan of layer
// connections in one undoable step ("Interconnect all layers downwards"):
// each plan entry names a source list and a target list by layer code and
// index, and every source neuron of the entry gets a default link to every
// target neuron. The plan stops at the first entry that names no list or an
// empty one; the links made so far stay in the command.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/commands/CmdAddAndConnect.h"

#include <cstdint>
#include <vector>

/// The default display name of CCmdConnectNeuronsByPlan.
inline constexpr const char kCmdNameConnectByPlan[] = "CONNECT (MULTIPLE LAYERS)";

/// One entry of a layer interconnection plan. A code selects a neuron list:
/// -4 the row list at the index, -3 the input layer, -2 the context list, -1
/// the output layer, 0 or more the hidden layer list at the index.
struct CLayerConnection {
  int32_t sourceCode = 0;
  int32_t sourceIndex = 0;
  int32_t targetCode = 0;
  int32_t targetIndex = 0;
};

/// The neuron lists a plan refers to (all owned by the creator).
struct SLayerPlanLists {
  const std::vector<std::vector<CNeuron *>> *rows = nullptr;
  const std::vector<CNeuron *> *input = nullptr;
  const std::vector<CNeuron *> *context = nullptr;
  const std::vector<CNeuron *> *output = nullptr;
  const std::vector<std::vector<CNeuron *>> *layers = nullptr;
};

/// Connects neuron lists by a plan (see the file comment).
class CCmdConnectNeuronsByPlan : public CCmdAddAndConnect {
public:
  explicit CCmdConnectNeuronsByPlan(ICmdContext &context);

  /// The plan and its lists (not owned; read by the first Execute).
  void SetPlan(const std::vector<CLayerConnection> *plan, const SLayerPlanLists &lists);

  /// CCmdAddAndConnect::Execute (connecting nothing itself); the first
  /// execution then connects by the plan when the plan and all its lists
  /// are set and the plan has an entry. Returns the base's result.
  bool Execute() override;

  /// The list \p code and \p index name, or null (a code below -4, the
  /// value 2147483647, an index outside its array).
  const std::vector<CNeuron *> *ResolveList(int32_t code, int32_t index) const;

private:
  /// Runs the plan entries in order until one fails.
  void ConnectByPlan();
  /// Links every source to every target with default links; false when
  /// either list is empty.
  bool ConnectLists(const std::vector<CNeuron *> &sources, const std::vector<CNeuron *> &targets);

  const std::vector<CLayerConnection> *m_plan = nullptr;
  SLayerPlanLists m_lists;
};
