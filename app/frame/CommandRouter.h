//===- CommandRouter.h - Routing of command numbers -------------*- C++ -*-===//
//
// CCommandRouter carries a command number to the object that owns its
// subject. Handlers are registered per layer; a command goes to the view
// first, then the document, then the main window, then the application, and
// the first layer with a handler for the number takes it. The same order
// decides which update function sets a command's state (enabled, marked,
// text) before a menu opens and on idle for the tool bars. A number without
// a handler in any layer is disabled. Qt-free, so the routing is tested
// without a window.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>

/// The owners of commands, in routing order.
enum class ECommandLayer { View = 0, Document = 1, Frame = 2, App = 3 };

/// The state an update function gives a command.
struct SCommandState {
  bool enabled = true;
  /// Whether the command shows a mark; nullopt: the command is not markable.
  std::optional<bool> checked;
  /// Replaces the item's text when set.
  std::optional<std::string> text;
  /// Why a disabled command cannot run now (empty: the frame's general
  /// reason).
  std::string reason;
};

/// Routes command numbers to their handlers (see the file comment).
class CCommandRouter {
public:
  using RunFn = std::function<void()>;
  using UpdateFn = std::function<void(SCommandState &)>;

  /// Registers \p run (and \p update, may be empty: always enabled) for
  /// command \p id in \p layer, replacing an earlier one of that layer.
  void Add(ECommandLayer layer, int id, RunFn run, UpdateFn update = {});
  /// Removes the handler of \p id in \p layer.
  void Remove(ECommandLayer layer, int id);
  /// Whether any layer handles \p id.
  bool IsHandled(int id) const;
  /// The layer that takes \p id, nullopt for none.
  std::optional<ECommandLayer> HandlerLayer(int id) const;

  /// Runs command \p id in the first layer that handles it, when its update
  /// function leaves it enabled. \returns whether a handler ran.
  bool Execute(int id) const;
  /// The state of \p id: its handler's update function on a default state;
  /// disabled when no layer handles it.
  SCommandState Update(int id) const;
  /// Sets what runs before every handler that Execute runs (may be empty),
  /// with the command's number.
  void SetBeforeRun(std::function<void(int id)> hook) { m_beforeRun = std::move(hook); }

private:
  struct SHandler {
    RunFn run;
    UpdateFn update;
  };
  const SHandler *Find(int id) const;

  std::array<std::map<int, SHandler>, 4> m_layers;
  std::function<void(int id)> m_beforeRun;
};
