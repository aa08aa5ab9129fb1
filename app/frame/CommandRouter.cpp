//===- CommandRouter.cpp - Routing of command numbers ---------------------===//

#include "app/frame/CommandRouter.h"

// Keeps one map of handlers per layer and finds a command by walking the layers from View to App
// until one holds its number. Execute asks Update for a fresh state on every call, so a command
// disabled since its menu opened does not run.
void CCommandRouter::Add(ECommandLayer layer, int id, RunFn run, UpdateFn update) {
  m_layers[size_t(layer)][id] = SHandler{std::move(run), std::move(update)};
}

void CCommandRouter::Remove(ECommandLayer layer, int id) { m_layers[size_t(layer)].erase(id); }

const CCommandRouter::SHandler *CCommandRouter::Find(int id) const {
  for (const auto &layer : m_layers) {
    auto it = layer.find(id);
    if (it != layer.end())
      return &it->second;
  }
  return nullptr;
}

bool CCommandRouter::IsHandled(int id) const { return Find(id) != nullptr; }

std::optional<ECommandLayer> CCommandRouter::HandlerLayer(int id) const {
  for (size_t i = 0; i < m_layers.size(); ++i) {
    if (m_layers[i].count(id))
      return ECommandLayer(i);
  }
  return std::nullopt;
}

bool CCommandRouter::Execute(int id) const {
  const SHandler *handler = Find(id);
  if (!handler || !handler->run)
    return false;
  if (!Update(id).enabled)
    return false;
  // The handler may replace itself; run a copy.
  RunFn run = handler->run;
  // The hook may also replace or remove the handler, which would leave the handler pointer stale,
  // so nothing from here on may read through it.
  if (m_beforeRun)
    m_beforeRun(id);
  run();
  return true;
}

SCommandState CCommandRouter::Update(int id) const {
  SCommandState state;
  const SHandler *handler = Find(id);
  if (!handler) {
    state.enabled = false;
    return state;
  }
  if (handler->update)
    handler->update(state);
  return state;
}
