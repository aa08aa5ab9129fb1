//===- ChangeNotifier.h - A list of change callbacks -------------*- C++ -*-===//
//
// Some document state is shown by the windows (the relation box of the tool
// bar, the Undo and Redo menu entries), but it lives in the document so that
// a window only mirrors it. CChangeNotifier is how a window learns that such
// state changed: it subscribes a callback and is called after every change.
// The callbacks run on the thread that made the change (the GUI thread).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

/// The callbacks to call when a piece of state changed (see the file
/// comment).
class CChangeNotifier {
public:
  using Callback = std::function<void()>;
  using Id = size_t;

  /// Adds \p callback; returns the id that Unsubscribe takes.
  Id Subscribe(Callback callback) {
    m_callbacks.emplace_back(++m_lastId, std::move(callback));
    return m_lastId;
  }
  /// Removes the callback \p id; nothing when it is not subscribed.
  void Unsubscribe(Id id) {
    std::erase_if(m_callbacks, [id](const auto &entry) { return entry.first == id; });
  }
  /// Calls every callback in the order of subscription. A callback may
  /// unsubscribe itself or others meanwhile.
  void Notify() const {
    const auto callbacks = m_callbacks;
    for (const auto &[id, callback] : callbacks)
      if (callback)
        callback();
  }

private:
  std::vector<std::pair<Id, Callback>> m_callbacks;
  Id m_lastId = 0;
};
