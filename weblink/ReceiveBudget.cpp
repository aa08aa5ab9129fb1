//===- ReceiveBudget.cpp - The GUI thread's time for peers' frames --------===//

#include "weblink/ReceiveBudget.h"

#include <algorithm>

void CReceiveBudget::Enter(SAccount &account, int64_t nowUs) {
  const int64_t period = nowUs / kPeriodUs;
  if (period != m_period) {
    // Peers read in the period just over are expected again: a peer that
    // comes first in a period does not take the whole budget from them.
    m_readersBefore = period == m_period + 1 ? m_readers : 0;
    m_readers = 0;
    m_period = period;
  }
  if (account.period != period) {
    account.period = period;
    account.spentUs = 0;
    ++m_readers;
  }
}

int64_t CReceiveBudget::GetShare() const {
  return m_budgetUs / std::max({1, m_readers, m_readersBefore});
}

int64_t CReceiveBudget::GetAllowance(SAccount &account, int64_t nowUs) {
  Enter(account, nowUs);
  return std::max<int64_t>(0, GetShare() - account.spentUs);
}

bool CReceiveBudget::Charge(SAccount &account, int64_t spentUs, int64_t nowUs) {
  Enter(account, nowUs);
  account.spentUs += std::max<int64_t>(0, spentUs);
  return account.spentUs >= GetShare();
}
