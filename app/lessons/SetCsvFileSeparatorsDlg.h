//===- SetCsvFileSeparatorsDlg.h - The CSV separators dialog ----*- C++ -*-===//
//
// CSetCsvFileSeparatorsDlg lets the user replace the list separator and the
// decimal separator of CSV files, which otherwise come from the locale. OK
// stores both through SetCsvSeparators or, when that refuses them, says why
// and stays open; Cancel changes nothing.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

class QLineEdit;

/// The dialog "Configure separators for CSV files".
class CSetCsvFileSeparatorsDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows the present separators (the locale's while none is set).
  explicit CSetCsvFileSeparatorsDlg(QWidget *parent = nullptr);
  /// Stores the separators, or refuses them with "Invalid data entered".
  void accept() override;

private:
  QLineEdit *m_list;
  QLineEdit *m_decimal;
};
