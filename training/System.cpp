//===- System.cpp - Keeping the computer awake during runs ----------------===//

#include "training/System.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"

// Turns each activity's stored mode into lock calls on the installed inhibitor and keeps the modes
// in a small versioned record. The modes are atomics shared by run threads and dialog; storing one
// touches no lock, so a change takes effect at the next ApplyStandbySuppression.
KV_IMPLEMENT_SERIAL(CSystem, CObject, CSystem::kSchema)

namespace {
void SetAllModes(CSystem &system, int32_t mode) {
  for (std::atomic<int32_t> &value : system.m_modes)
    value.store(mode);
}
} // namespace

CSystem::CSystem() { SetAllModes(*this, SM_SYSTEM_REQUIRED); }

CSystem &CSystem::GetInstance() {
  static CSystem instance;
  return instance;
}

// Serialize stores mode bytes as read, so an unknown value such as 7 becomes SM_NONE only here and
// then allows standby.
int32_t CSystem::GetRequestOfMode(int32_t mode) {
  return mode == SM_SYSTEM_REQUIRED || mode == SM_DISPLAY_REQUIRED ? mode : SM_NONE;
}

std::string CSystem::GetFailureText(int activity) {
  std::string text(g_standbyFailureText);
  if (activity >= 0 && activity < kActivityCount)
    text += g_standbyActivityNames[size_t(activity)];
  return text;
}

bool CSystem::ApplyStandbySuppression(int activity) {
  if (activity < 0 || activity >= kActivityCount)
    return false;
  // Loaded once, so the null test and the calls below use the same object even if SetInhibitor
  // swaps it meanwhile.
  IStandbyInhibitor *inhibitor = m_inhibitor.load();
  if (!inhibitor)
    return true;
  const int32_t request = GetRequestOfMode(m_modes[size_t(activity)].load());
  if (request == SM_NONE) {
    // A lock may remain from an earlier call made under another mode.
    inhibitor->Release(activity);
    return true;
  }
  const std::string why(g_standbyActivityNames[size_t(activity)]);
  std::string failure;
  // If two runs fail at the same moment, the exchange below gives false to just one of them, which
  // reports.
  if (inhibitor->Inhibit(activity, request == SM_DISPLAY_REQUIRED, why, failure))
    return true;
  // The runs go on regardless; the user hears of it once, and why.
  if (!m_failureReported.exchange(true))
    inhibitor->ReportFailure(failure.empty() ? GetFailureText(activity)
                                             : GetFailureText(activity) + "\n\n" + failure);
  return false;
}

void CSystem::EndStandbySuppression(int activity) {
  if (activity < 0 || activity >= kActivityCount)
    return;
  if (IStandbyInhibitor *inhibitor = m_inhibitor.load())
    inhibitor->Release(activity);
}

void CSystem::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    ar << kRecordVersion;
    for (const std::atomic<int32_t> &mode : m_modes)
      ar << uint8_t(mode.load() & 0xFF);
    return;
  }
  try {
    int32_t version = 0;
    ar >> version;
    if (version != kRecordVersion) {
      SetAllModes(*this, SM_SYSTEM_REQUIRED);
      return;
    }
    // Read into a local array first, so a record that ends early never puts part of its modes into
    // m_modes.
    uint8_t modes[kActivityCount] = {};
    for (uint8_t &mode : modes)
      ar >> mode;
    for (int i = 0; i < kActivityCount; ++i)
      m_modes[size_t(i)].store(modes[i]);
  } catch (const CArchiveException &) {
    SetAllModes(*this, SM_SYSTEM_REQUIRED);
  }
}
