//===- System.h - Keeping the computer awake during runs ----------*- C++ -*-===//
//
// CSystem holds, for each of the three background activities (think process,
// teach process, script run), how the system keeps the computer from entering
// standby while that activity runs, and applies it on the activity's thread
// when a run starts. It is one process-wide object, stored in the settings
// file and edited in the dialog "Configure Standby Mode Suppression".
//
// The suppression goes through the IStandbyInhibitor the program installs
// (SetInhibitor): a run takes its activity's lock when it starts and lets go
// of it when it ends (CStandbySuppressionScope), so that an idle program
// never keeps the computer awake. Without an inhibitor nothing is requested.
// The first failed request of the process is reported to the user with the
// text g_standbyFailureText and the activity's name.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"
#include "training/StandbyInhibitor.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

/// The background activities.
enum EStandbyActivity : int {
  SA_THINK = 0,  ///< think process
  SA_TEACH = 1,  ///< teach process
  SA_SCRIPT = 2, ///< script run
};

/// The standby modes of an activity.
enum EStandbyMode : int32_t {
  SM_NONE = 0,             ///< "None (allow standby mode)"
  SM_SYSTEM_REQUIRED = 1,  ///< "System Required"
  SM_DISPLAY_REQUIRED = 2, ///< "Display Required"
};

/// Names of the activities (for the failure text).
inline constexpr std::array<std::string_view, 3> g_standbyActivityNames = {
    "Kelvanor Think Process running", "Kelvanor Teach Process running", "Kelvanor Script running"};
/// Dialog texts of the modes 0..2.
inline constexpr std::array<std::string_view, 3> g_standbyModeTexts = {
    "None (allow standby mode)", "System Required", "Display Required"};
/// The start of the failure text; the activity's name follows.
inline constexpr std::string_view g_standbyFailureText =
    "The standby suppression could not be activated for: ";

/// The standby settings of the three activities.
class CSystem : public CObject {
  KV_DECLARE_SERIAL(CSystem)

public:
  static constexpr unsigned kSchema = 1;
  static constexpr int32_t kRecordVersion = 1;
  static constexpr int kActivityCount = 3;

  /// Every mode 1 (system required).
  CSystem();

  /// The process-wide object, created with the defaults on first use.
  static CSystem &GetInstance();

  /// Applies the mode of \p activity (EStandbyActivity) on the calling
  /// thread: mode 0 lets go of the activity's lock, modes 1 and 2 take one
  /// (against sleep; mode 2 also against the display going idle). Returns
  /// whether the request succeeded; true without an inhibitor. The first
  /// failure of the process is reported through the inhibitor: its failure
  /// text (GetFailureText), then a blank line and why. An activity
  /// outside 0..2 requests nothing and returns false.
  bool ApplyStandbySuppression(int activity);
  /// Lets go of the lock of \p activity at the end of its run.
  void EndStandbySuppression(int activity);

  /// Installs \p inhibitor (null: none); the caller keeps it alive until it
  /// is replaced and no run uses it any more.
  void SetInhibitor(IStandbyInhibitor *inhibitor) { m_inhibitor.store(inhibitor); }
  /// The installed inhibitor (null: none).
  IStandbyInhibitor *GetInhibitor() const { return m_inhibitor.load(); }
  /// The failure text of \p activity: g_standbyFailureText and its name.
  static std::string GetFailureText(int activity);

  /// The execution-state request of \p mode: 0 for SM_NONE and any value
  /// other than 1 and 2, else the mode.
  static int32_t GetRequestOfMode(int32_t mode);

  /// Writes the record (version 1, then the three modes as single bytes) or
  /// reads it: version 1 gives the three modes; any other version, or a read
  /// error (absorbed), sets all three modes to 1.
  void Serialize(CArchive &ar) override;

  /// Mode of each activity, indexed by EStandbyActivity; read by the run
  /// threads, written by the dialog.
  std::array<std::atomic<int32_t>, kActivityCount> m_modes;

private:
  std::atomic<IStandbyInhibitor *> m_inhibitor{nullptr};
  /// Whether a failure has been reported already.
  std::atomic<bool> m_failureReported{false};
};

/// Applies the standby suppression of an activity for the lifetime of one
/// run: from its construction at the run's start to its end.
class CStandbySuppressionScope {
public:
  explicit CStandbySuppressionScope(int activity) : m_activity(activity) {
    CSystem::GetInstance().ApplyStandbySuppression(activity);
  }
  ~CStandbySuppressionScope() { CSystem::GetInstance().EndStandbySuppression(m_activity); }
  CStandbySuppressionScope(const CStandbySuppressionScope &) = delete;
  CStandbySuppressionScope &operator=(const CStandbySuppressionScope &) = delete;

private:
  int m_activity;
};
