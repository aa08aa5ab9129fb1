//===- MultiEditControls.h - Widgets of multi-selection editing -*- C++ -*-===//
//
// The widget side of the multi-selection convention (app/MultiSelection.h),
// shared by every property page and its sub-dialogs: a value control with its
// "Change" box, three-state on/off boxes, and reading edit fields with their
// range check and the standard refusal message, which keeps the dialog open
// with the focus in the refused field.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/MultiSelection.h"

#include <QString>

#include <cstdint>
#include <initializer_list>

class QCheckBox;
class QLineEdit;
class QWidget;

/// The "Change" box \p change of a value control \p control as a list shows
/// it: a shared value has "Change" ticked and disabled and its control
/// enabled; a mixed value has "Change" unticked and enabled and its control
/// disabled.
void ShowChangeState(QCheckBox *change, QWidget *control, bool mixed);

/// Ticking \p change enables \p controls, unticking disables them.
void ConnectChangeBox(QCheckBox *change, std::initializer_list<QWidget *> controls);

/// Shows \p state (TS_OFF, TS_ON, TS_MIXED) in \p box: a mixed state makes it
/// a three-state box in the indeterminate state, the others an ordinary box.
void ShowFlag(QCheckBox *box, int state);
/// The state of \p box: TS_OFF, TS_ON or TS_MIXED (indeterminate).
int ReadFlag(const QCheckBox *box);

/// Shows \p value in \p edit as its shortest exact text.
void ShowDouble(QLineEdit *edit, double value);
/// Shows \p value in \p edit.
void ShowInt(QLineEdit *edit, int64_t value);

/// Reads edit fields one after the other. The first refused field shows its
/// message (through the process-wide user-interaction service), gets the
/// focus and makes every further read fail without a message, so that a
/// dialog can read all its fields and check Ok() once.
class CFieldReader {
public:
  /// Reads a double of \p min .. \p max from \p edit into \p value; on a
  /// refusal \p value is left as it was.
  CFieldReader &Double(QLineEdit *edit, double &value, double min, double max);
  /// Reads any double.
  CFieldReader &Double(QLineEdit *edit, double &value);
  /// Reads an integer of \p min .. \p max.
  template <class T> CFieldReader &Int(QLineEdit *edit, T &value, int64_t min, int64_t max) {
    int64_t read = int64_t(value);
    ReadInt(edit, read, min, max);
    if (m_ok)
      value = T(read);
    return *this;
  }
  /// Every field read so far was accepted.
  bool Ok() const { return m_ok; }

private:
  void ReadInt(QLineEdit *edit, int64_t &value, int64_t min, int64_t max);
  void Refuse(QLineEdit *edit, const std::string &message);
  bool m_ok = true;
};
