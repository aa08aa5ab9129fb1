//===- MultiEditControls.h - Widgets of multi-selection editing -*- C++ -*-===//
//
// The widget side of the multi-selection convention (app/widgets/MultiSelection.h),
// shared by every property page and its sub-dialogs: a value control with its
// "Change" box, three-state on/off boxes, and reading a page's edit fields one
// after the other through the dialogs' field checks (app/widgets/DialogFields.h), so
// that the first refused field shows its message and keeps the page open.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/DialogFields.h"
#include "app/widgets/MultiSelection.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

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

/// Shows \p value in \p edit as its shortest text that reads back exactly
/// (so that a value confirmed unchanged is written back unchanged).
void ShowDouble(QLineEdit *edit, double value);
/// Shows \p value in \p edit.
void ShowInt(QLineEdit *edit, int64_t value);

/// The value \p edit holds by \p rule, or nothing, without any message (a
/// page following a list change takes what it can).
std::optional<double> PeekField(const QLineEdit *edit, const SFieldRule &rule);

/// Reads edit fields one after the other with ReadField. The first refused
/// field shows its message and gets the focus; every further read then
/// fails without a message, so that a dialog reads all its fields and checks
/// Ok() once.
class CFieldReader {
public:
  /// Reads \p edit by \p rule into \p value; on a refusal \p value is left
  /// as it was.
  template <class T> CFieldReader &Read(QLineEdit *edit, T &value, const SFieldRule &rule) {
    if (!m_ok)
      return *this;
    const std::optional<double> read = ReadField(edit, rule);
    if (!read) {
      m_ok = false;
      return *this;
    }
    value = T(*read);
    return *this;
  }
  /// Every field read so far was accepted.
  bool Ok() const { return m_ok; }

private:
  bool m_ok = true;
};
