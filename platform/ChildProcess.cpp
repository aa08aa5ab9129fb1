//===- ChildProcess.cpp - A started program and its exit status -----------===//

#include "platform/ChildProcess.h"

#include "platform/LaunchProcess.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The C library's wrappers of these calls are not declared for C++ in every
// version; the system calls themselves are.
int OpenPidfd(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0u)); }

bool SendSignal(int pidfd, int signal) {
  return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u) == 0;
}

} // namespace

CChildProcess::~CChildProcess() {
  std::lock_guard<std::mutex> guard(m_lock);
  Collect();
  // Nobody waits for it any more: the launcher reaps it when it ends.
  if (m_pid > 0 && !m_ended)
    AdoptLaunchedProgram(m_pid);
  CloseHandle();
}

bool CChildProcess::Start(const std::string &file, const std::vector<std::string> &arguments) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_pid > 0)
    return false;
  const pid_t pid = SpawnOwnProgram(file, arguments, file.find('/') == std::string::npos);
  if (pid <= 0)
    return false;
  // Nobody else waits for this child, so its id stays its own until it is
  // collected here: the pidfd is taken before that can happen.
  const int pidfd = OpenPidfd(pid);
  if (pidfd < 0) {
    AdoptLaunchedProgram(pid);
    return false;
  }
  m_pid = pid;
  m_pidfd = pidfd;
  m_ended = false;
  m_status = 0;
  return true;
}

void CChildProcess::Collect() {
  if (m_ended || m_pidfd < 0)
    return;
  siginfo_t info{};
  if (::waitid(P_PIDFD, idtype_t(m_pidfd), &info, WEXITED | WNOHANG) == 0) {
    if (info.si_pid == 0)
      return; // still running
    m_ended = true;
    m_status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    m_signal = info.si_code == CLD_EXITED ? 0 : info.si_status;
    CloseHandle();
    return;
  }
  if (errno == ECHILD) {
    // Collected elsewhere: it has ended, with a status nobody can tell.
    m_ended = true;
    m_status = -1;
    CloseHandle();
  }
}

void CChildProcess::CloseHandle() {
  if (m_pidfd >= 0)
    ::close(m_pidfd);
  m_pidfd = -1;
}

bool CChildProcess::IsRunning() {
  std::lock_guard<std::mutex> guard(m_lock);
  Collect();
  return m_pid > 0 && !m_ended;
}

bool CChildProcess::GetExitCode(int &code) {
  std::lock_guard<std::mutex> guard(m_lock);
  Collect();
  if (!m_ended || m_status < 0)
    return false;
  code = m_status;
  return true;
}

bool CChildProcess::EndedBySignal(int signal) {
  std::lock_guard<std::mutex> guard(m_lock);
  Collect();
  return m_ended && m_signal == signal;
}

bool CChildProcess::Signal(int signal) {
  std::lock_guard<std::mutex> guard(m_lock);
  Collect();
  if (m_ended || m_pidfd < 0)
    return false;
  return SendSignal(m_pidfd, signal);
}

bool CChildProcess::WaitForExit(int timeoutMs) {
  std::lock_guard<std::mutex> guard(m_lock);
  Collect();
  if (m_ended || m_pidfd < 0)
    return true;
  pollfd entry{m_pidfd, POLLIN, 0};
  int rc;
  while ((rc = ::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs)) < 0 && errno == EINTR) {
  }
  Collect();
  return m_ended;
}
