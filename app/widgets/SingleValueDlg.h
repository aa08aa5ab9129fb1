//===- SingleValueDlg.h - A dialog that asks for one number -----*- C++ -*-===//
//
// CSingleValueDlg is the common form of the small dialogs that edit one
// number: a caption, a text above one edit, OK and Cancel. The value shown is
// the one set before opening; OK reads the edit by the dialog's field rule
// and stays open with the standard message when the text is refused, so
// that the value only changes on an accepted OK.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/DataExchange.h"

#include <QDialog>

class QLabel;
class QLineEdit;

/// A dialog with one numeric field (see the file comment).
class CSingleValueDlg : public QDialog {
public:
  /// A dialog captioned \p caption whose field, described by \p label, is
  /// read by \p rule.
  CSingleValueDlg(const char *caption, const std::string &label, const SFieldRule &rule,
                  QWidget *parent);

  /// Shows \p value in the field.
  void SetValue(double value);
  /// The value shown at opening, or the one taken by OK.
  double GetValue() const { return m_value; }

  /// Takes the field's value, or shows the message and stays open.
  void accept() override;

private:
  SFieldRule m_rule;
  double m_value = 0.0;
  QLineEdit *m_edit;
};
