//===- QtSocketNotifier.cpp - Socket readiness from Qt's event loop -------===//

#include "app/weblink/QtSocketNotifier.h"

#include <QSocketNotifier>

// Turns Qt's readiness signals into calls on a socket's sink. Watch files a reading and a writing
// notifier under the descriptor, the interest setters switch them on and off, and Unwatch disables
// and drops them. Activations go through Tell, which looks the descriptor up again before it calls
// the sink. Notifiers are handed to deleteLater because a sink may end its watch from inside such
// a call.
CQtSocketNotifierHost::CQtSocketNotifierHost(QObject *parent) : QObject(parent) {}

CQtSocketNotifierHost::~CQtSocketNotifierHost() = default;

void CQtSocketNotifierHost::Watch(int fd, ISocketEventSink *sink, bool write) {
  SWatch &watch = m_watches[fd];
  // A notifier told right now must not be deleted under Qt's feet.
  if (watch.read)
    watch.read.release()->deleteLater();
  if (watch.write)
    watch.write.release()->deleteLater();
  watch.sink = sink;
  // Descriptor numbers are reused. If 7 was watched as generation 3 and is watched again as 4, an
  // activation still carrying 3 finds no match in Tell and is dropped.
  watch.generation = m_nextGeneration++;
  const uint64_t generation = watch.generation;
  watch.read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  watch.write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
  watch.write->setEnabled(write);
  connect(watch.read.get(), &QSocketNotifier::activated, this,
          [this, fd, generation] { Tell(fd, generation, false); });
  connect(watch.write.get(), &QSocketNotifier::activated, this,
          [this, fd, generation] { Tell(fd, generation, true); });
}

void CQtSocketNotifierHost::SetWriteInterest(int fd, bool write) {
  auto it = m_watches.find(fd);
  if (it != m_watches.end() && it->second.write)
    it->second.write->setEnabled(write);
}

void CQtSocketNotifierHost::SetReadInterest(int fd, bool read) {
  auto it = m_watches.find(fd);
  if (it != m_watches.end() && it->second.read)
    it->second.read->setEnabled(read);
}

void CQtSocketNotifierHost::Unwatch(int fd) {
  auto it = m_watches.find(fd);
  if (it == m_watches.end())
    return;
  // Disabled at once (the descriptor is closed next); deleted when Qt is
  // done with them.
  for (auto *notifier : {&it->second.read, &it->second.write}) {
    if (!*notifier)
      continue;
    (*notifier)->setEnabled(false);
    notifier->release()->deleteLater();
  }
  m_watches.erase(it);
}

void CQtSocketNotifierHost::Tell(int fd, uint64_t generation, bool writable) {
  auto it = m_watches.find(fd);
  if (it == m_watches.end() || it->second.generation != generation)
    return;
  // The sink may call Unwatch and so erase this entry; the iterator must not be used after the
  // call.
  if (writable)
    it->second.sink->OnSocketWritable();
  else
    it->second.sink->OnSocketReadable();
}
