//===- Delay.cpp - The script timer's one-shot delay ----------------------===//

#include "core/Delay.h"

#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"

#include <system_error>

// Start hands the wait to a worker thread, which posts when its time runs out; Cancel sets the
// event that wakes it early and joins it, so two waits never overlap.
CDelay::CDelay(CMessageChannel *channel) : m_channel(channel) {}

CDelay::~CDelay() { Cancel(); }

bool CDelay::Start(int32_t ms) {
  Cancel();
  // A negative time would otherwise be an almost endless wait.
  m_delayMs = ms < 0 ? 0 : ms;
  // If the last wait ran out before Cancel set the event, it is still set; without this reset the
  // new wait would end early and post nothing.
  m_cancelEvent.Reset();
  try {
    m_thread = std::make_unique<std::thread>([this] { DelayThreadProc(); });
  } catch (const std::system_error &) {
    m_thread.reset();
    return false;
  }
  return true;
}

void CDelay::Cancel() {
  if (!m_thread)
    return;
  m_cancelEvent.Set();
  if (m_thread->joinable())
    m_thread->join();
  m_thread.reset();
}

unsigned CDelay::DelayThreadProc() {
  CMessageChannel &channel = m_channel ? *m_channel : CMessageChannel::Default();
  bool expired = m_delayMs == 0 || !m_cancelEvent.Wait(static_cast<unsigned>(m_delayMs));
  if (expired)
    channel.Post(WM_APP_TIMER_EXPIRED, 0, 0);
  return 0;
}

CDelay &GetDelay() {
  static CDelay delay;
  return delay;
}
