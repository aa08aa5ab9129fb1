//===- StandbyNotice.h - The notice of a failed standby suppression -*- C++ -*-===//
//
// When the runs cannot keep the computer out of standby (no login manager,
// no system bus), the user is told once per program run, and why. It is a
// notice: a box that holds nothing up, neither the runs nor the main window,
// or, where nobody watches ("/S", "/C"), a note in the trace and the next
// result file. The box takes the focus when it appears (or, when a modal
// box is open then, once that box is gone), so that Escape or Enter closes
// it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>

/// Tells the user once that standby suppression failed (see the file
/// comment). GUI thread.
class CStandbyNotice {
public:
  /// Where the text goes instead of a box while nobody watches; empty: the
  /// box is always shown.
  using UnattendedNote = std::function<bool(const QString &text)>;

  /// Boxes are owned by \p parent (the main window; may be null).
  CStandbyNotice(std::function<QWidget *()> parent, UnattendedNote unattended);

  /// Tells \p text, unless a notice was told already in this run.
  void Tell(const QString &text);

  /// The box shown, while it is open.
  QMessageBox *Box() const { return m_box; }
  /// Whether a notice was told.
  bool IsTold() const { return m_told; }

private:
  std::function<QWidget *()> m_parent;
  UnattendedNote m_unattended;
  bool m_told = false;
  QPointer<QMessageBox> m_box;
};
