//===- CmdConnectNeuronsByPlan.cpp - Connect layers by a plan --------------===//

#include "document/commands/CmdConnectNeuronsByPlan.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdContext.h"

#include <limits>

// Links whole neuron lists to each other as a plan of layer pairs directs, on top of the base
// command's own work. The first Execute runs the base, then resolves each plan entry to two lists
// and connects them. New links are appended to m_links. The plan and its lists are read only in
// that first run, so they must stay alive until then.
CCmdConnectNeuronsByPlan::CCmdConnectNeuronsByPlan(ICmdContext &context)
    : CCmdAddAndConnect(context) {
  m_name = kCmdNameConnectByPlan;
  m_connectMode = kNoConnect;
}

void CCmdConnectNeuronsByPlan::SetPlan(const std::vector<CLayerConnection> *plan,
                                       const SLayerPlanLists &lists) {
  m_plan = plan;
  m_lists = lists;
}

const std::vector<CNeuron *> *CCmdConnectNeuronsByPlan::ResolveList(int32_t code,
                                                                    int32_t index) const {
  auto at = [index](const std::vector<std::vector<CNeuron *>> *lists) {
    return lists && index >= 0 && size_t(index) < lists->size() ? &(*lists)[size_t(index)]
                                                                : nullptr;
  };
  // After this test the default case below receives only codes from 0 to 2147483646. There the
  // index picks the layer and the code does not: codes 0 and 7 with index 2 both give layers[2].
  if (code < -4 || code == std::numeric_limits<int32_t>::max())
    return nullptr;
  switch (code) {
  case -4:
    return at(m_lists.rows);
  case -3:
    return m_lists.input;
  case -2:
    return m_lists.context;
  case -1:
    return m_lists.output;
  default:
    return at(m_lists.layers);
  }
}

bool CCmdConnectNeuronsByPlan::Execute() {
  // Read before the base call, which may change m_executed.
  const bool first = !m_executed;
  bool result = CCmdAddAndConnect::Execute();
  if (!first || !result)
    return result;
  // Marks where the plan's links begin: with 3 links present and 4 added, only slots 3 to 6 are
  // redrawn.
  const size_t firstLink = m_links.size();
  if (m_plan && !m_plan->empty() && m_lists.rows && m_lists.input && m_lists.context &&
      m_lists.output && m_lists.layers)
    ConnectByPlan();
  m_context.UpdateSelection();
  UpdateViewsOf(CGraphObjList(m_links.begin() + std::ptrdiff_t(firstLink), m_links.end()));
  return result;
}

void CCmdConnectNeuronsByPlan::ConnectByPlan() {
  for (const CLayerConnection &entry : *m_plan) {
    const std::vector<CNeuron *> *sources = ResolveList(entry.sourceCode, entry.sourceIndex);
    const std::vector<CNeuron *> *targets = ResolveList(entry.targetCode, entry.targetIndex);
    // A failing entry ends the plan without changing the result of Execute, and links of earlier
    // entries remain.
    if (!sources || !targets || !ConnectLists(*sources, *targets))
      return;
  }
}

bool CCmdConnectNeuronsByPlan::ConnectLists(const std::vector<CNeuron *> &sources,
                                            const std::vector<CNeuron *> &targets) {
  if (sources.empty() || targets.empty())
    return false;
  CNeuronNet &net = GetNet();
  for (CNeuron *source : sources) {
    if (!source)
      continue;
    // One link is offered to the targets in turn until one takes it.
    CLink *link = nullptr;
    // If the first of three targets refuses, the same link goes to the second, and the third is
    // offered a new one: two links result.
    for (CNeuron *target : targets) {
      if (!target)
        continue;
      if (!link) {
        link = new CLink;
        // A source that refuses an output link is given up, and the next source is tried.
        if (!source->AddOutputLink(link)) {
          delete link;
          link = nullptr;
          break;
        }
      }
      if (!target->AddInputLink(link))
        continue;
      m_links.push_back(link);
      net.AddElement(link, false);
      link = nullptr;
    }
    // The last targets refused this link, so it hangs on the source alone and is in neither
    // m_links nor the net; it must be detached before it is deleted.
    if (link) {
      source->RemoveOutputLink(link);
      delete link;
    }
  }
  return true;
}
