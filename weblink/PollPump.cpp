//===- PollPump.cpp - Socket readiness by poll() --------------------------===//

#include "weblink/PollPump.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <vector>

// Tells sinks when their sockets are ready, using poll() on a map from descriptor to sink,
// interests and generation. Pump copies the map into an array, waits, and looks each descriptor up
// again before a call, since sinks may change the map as they run. The map holds plain sink
// pointers, so a sink has to be unwatched before it is destroyed.
void CPollPump::Watch(int fd, ISocketEventSink *sink, bool write) {
  m_watches[fd] = SWatch{sink, write, true, m_nextGeneration++};
}

void CPollPump::SetWriteInterest(int fd, bool write) {
  auto it = m_watches.find(fd);
  if (it != m_watches.end())
    it->second.write = write;
}

void CPollPump::SetReadInterest(int fd, bool read) {
  auto it = m_watches.find(fd);
  if (it != m_watches.end())
    it->second.read = read;
}

void CPollPump::Unwatch(int fd) { m_watches.erase(fd); }

int CPollPump::Pump(int timeoutMs) {
  std::vector<pollfd> fds;
  std::vector<uint64_t> generations;
  fds.reserve(m_watches.size());
  for (const auto &[fd, watch] : m_watches) {
    fds.push_back(pollfd{fd, short((watch.read ? POLLIN : 0) | (watch.write ? POLLOUT : 0)), 0});
    generations.push_back(watch.generation);
  }
  // A timeout and a failed or interrupted wait both count as nothing told.
  if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
    return 0;

  int told = 0;
  for (size_t i = 0; i < fds.size(); ++i) {
    const short events = fds[i].revents;
    if (events == 0)
      continue;
    // A sink may unwatch (or another may rewatch) descriptors as it runs:
    // look each one up again before telling it.
    auto current = [&]() -> SWatch * {
      // If one sink closes descriptor 7 and a new socket gets the same number, the new watch has
      // another generation, so the old events are not given to it.
      auto it = m_watches.find(fds[i].fd);
      return it != m_watches.end() && it->second.generation == generations[i] ? &it->second
                                                                                 : nullptr;
    };
    SWatch *watch = current();
    // Errors and hang-ups count as readiness, so that the sink's next socket call finds out about
    // them.
    if (watch && (events & (POLLOUT | POLLERR | POLLHUP)) && watch->write) {
      watch->sink->OnSocketWritable();
      ++told;
      watch = current();
    }
    if (watch && watch->read && (events & (POLLIN | POLLERR | POLLHUP))) {
      watch->sink->OnSocketReadable();
      ++told;
    }
  }
  return told;
}

bool CPollPump::PumpUntil(const std::function<bool()> &done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return done();
    // Waits of at most 20 ms let done be asked again even when no socket stirs.
    Pump(int(std::min<long long>(left.count(), 20)));
  }
  return true;
}
