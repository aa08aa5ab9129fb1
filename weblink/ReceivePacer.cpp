//===- ReceivePacer.cpp - Peers read within their share of time -----------===//

#include "weblink/ReceivePacer.h"

#include "weblink/KelvanorClient.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>

CReceivePacer::CReceivePacer() {
  // The steady clock is CLOCK_MONOTONIC: the timer ends periods on it.
  m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

CReceivePacer::~CReceivePacer() {
  Stop();
  if (m_timerFd >= 0)
    ::close(m_timerFd);
}

int64_t CReceivePacer::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool CReceivePacer::Start() {
  ISocketNotifierHost *host = GetSocketNotifierHost();
  if (m_watched || !host || m_timerFd < 0)
    return m_watched;
  host->Watch(m_timerFd, this, false);
  m_watched = true;
  return true;
}

void CReceivePacer::Stop() {
  m_waiting.clear();
  if (m_timerFd >= 0) {
    const itimerspec off{};
    ::timerfd_settime(m_timerFd, 0, &off, nullptr);
  }
  if (!m_watched)
    return;
  if (ISocketNotifierHost *host = GetSocketNotifierHost())
    host->Unwatch(m_timerFd);
  m_watched = false;
}

int64_t CReceivePacer::GetAllowance(CKelvanorClient *client, int64_t nowUs) {
  // Without the timer a held connection would never be read again, nor the
  // bytes it was left with handled: it is read on, unpaced.
  if (!m_watched)
    return INT64_MAX;
  if (IsWaiting(client))
    return 0;
  const int64_t allowance = m_budget.GetAllowance(client->GetReceiveAccount(), nowUs);
  if (allowance == 0)
    Hold(client, nowUs);
  return allowance;
}

void CReceivePacer::Charge(CKelvanorClient *client, int64_t spentUs, int64_t nowUs) {
  if (m_budget.Charge(client->GetReceiveAccount(), spentUs, nowUs) && !IsWaiting(client))
    Hold(client, nowUs);
}

bool CReceivePacer::IsWaiting(const CKelvanorClient *client) const {
  return std::find(m_waiting.begin(), m_waiting.end(), client) != m_waiting.end();
}

void CReceivePacer::Forget(CKelvanorClient *client) {
  std::erase(m_waiting, client);
}

void CReceivePacer::Hold(CKelvanorClient *client, int64_t nowUs) {
  ISocketNotifierHost *host = GetSocketNotifierHost();
  // Without the timer nobody would watch the connection again: it is read
  // on, unpaced.
  if (!m_watched || !host || client->GetSocket() < 0)
    return;
  if (m_waiting.empty()) {
    const int64_t end = CReceiveBudget::GetPeriodEnd(nowUs);
    itimerspec at{};
    at.it_value.tv_sec = time_t(end / 1000000);
    at.it_value.tv_nsec = long(end % 1000000) * 1000;
    if (::timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &at, nullptr) != 0)
      return;
  }
  host->SetReadInterest(client->GetSocket(), false);
  m_waiting.push_back(client);
  ++m_waitCount;
}

void CReceivePacer::OnSocketReadable() {
  uint64_t expirations = 0;
  [[maybe_unused]] ssize_t n = ::read(m_timerFd, &expirations, sizeof expirations);
  ReleaseAll();
}

void CReceivePacer::ReleaseAll() {
  // A connection that goes on with the bytes it holds may be held again
  // (for the next period): the list is taken first.
  std::vector<CKelvanorClient *> released;
  released.swap(m_waiting);
  ISocketNotifierHost *host = GetSocketNotifierHost();
  for (CKelvanorClient *client : released)
    if (host && client->GetSocket() >= 0)
      host->SetReadInterest(client->GetSocket(), true);
  // Bytes read before the share ran out go on now; the socket would not
  // tell of them.
  for (CKelvanorClient *client : released)
    if (client->HasUnhandledBytes())
      client->OnSocketReadable();
}
