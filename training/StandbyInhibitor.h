//===- StandbyInhibitor.h - The desktop's lock against standby ---*- C++ -*-===//
//
// IStandbyInhibitor is the port through which CSystem asks the desktop to
// keep the computer out of standby while an activity runs. The program
// installs one that takes the login manager's inhibitor locks; without one
// (the shared library, the core's tests) nothing is requested and every
// request counts as granted.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

/// Takes and releases the locks against standby, one per activity.
class IStandbyInhibitor {
public:
  virtual ~IStandbyInhibitor() = default;

  /// Takes a lock for \p activity (EStandbyActivity) against system sleep,
  /// and also against the display going idle when \p display. \p why names
  /// the activity to the desktop. A lock the activity already held is let
  /// go. False when no lock could be taken; \p failure then says why, as a
  /// sentence for the user ("The login manager refused: ...").
  /// Called on the activity's own thread.
  virtual bool Inhibit(int activity, bool display, const std::string &why,
                       std::string &failure) = 0;

  /// Lets go of the lock of \p activity, if it holds one. Called on the
  /// activity's own thread.
  virtual void Release(int activity) = 0;

  /// Shows the user \p text, which says that a lock could not be taken.
  /// CSystem calls it at most once per process, on an activity's thread.
  virtual void ReportFailure(const std::string &text) = 0;
};
