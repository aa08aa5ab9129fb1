//===- TerminationSignal.cpp - Ending the program on SIGTERM --------------===//

#include "app/frame/TerminationSignal.h"

#include "platform/TerminationRequest.h"
#include "training/ScriptedElements.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// The pair of sockets the handler writes to and the GUI thread reads.
int g_signalFds[2] = {-1, -1};

/// The signals that end the program.
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int) {
  RequestTermination();
  const char byte = 1;
  // Only async-signal-safe calls here; a full pipe already holds a wake-up.
  [[maybe_unused]] ssize_t written = ::write(g_signalFds[0], &byte, 1);
  // A scripted element that never returns may hold the GUI thread (the
  // evaluation of the net error): it is aborted after its grace, so that
  // the GUI thread gets to the wake-up.
  GetScriptedElementsPort().StopRunningCalls();
}

} // namespace

void CatchTerminationSignals() {
  if (g_signalFds[0] >= 0)
    return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalFds) != 0)
    return;
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : kTerminationSignals) {
    struct sigaction before {};
    if (signal != SIGTERM && ::sigaction(signal, nullptr, &before) == 0 &&
        before.sa_handler == SIG_IGN)
      continue;
    ::sigaction(signal, &action, nullptr);
  }
}

CTerminationSignal::CTerminationSignal(std::function<void()> onSignal, QObject *parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
  CatchTerminationSignals();
  if (g_signalFds[1] < 0)
    return;
  m_notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &CTerminationSignal::OnReadable);
}

CTerminationSignal::~CTerminationSignal() {
  for (int signal : kTerminationSignals) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == &OnSignal)
      ::signal(signal, SIG_DFL);
  }
  delete m_notifier;
  for (int &fd : g_signalFds) {
    if (fd >= 0)
      ::close(fd);
    fd = -1;
  }
}

void CTerminationSignal::OnReadable() {
  char buffer[16];
  while (::read(g_signalFds[1], buffer, sizeof(buffer)) > 0) {
  }
  if (m_onSignal)
    m_onSignal();
}
