//===- CSVMaxExportColsDlg.h - Column limit of a lesson CSV export -*- C++ -*-===//
//
// CCSVMaxExportColsDlg asks, during a lesson CSV export, for the most values
// one line of the name rows and pattern rows may hold. It has no Cancel: the
// caller sets the limit, shows the dialog and reads the column count
// afterwards, whatever the dialog's result.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

class QLineEdit;

/// Parses \p text as a dialog's integer field does: blanks around an
/// optional sign and decimal digits, within the 32-bit signed range. Returns
/// nothing for any other text.
std::optional<int32_t> ParseDialogInteger(const std::string &text);

/// Checks a column count against \p limit. Returns the refusal message
/// (captioned "Invalid input"), or an empty text when the count is accepted.
std::string CheckExportColumnCount(int32_t count, int32_t limit);

/// The dialog "Maximum number of columns for I/O data sets".
class CCSVMaxExportColsDlg : public QDialog {
  Q_OBJECT

public:
  explicit CCSVMaxExportColsDlg(QWidget *parent = nullptr);

  /// Shows the dialog over \p parent with the limit \p limit (at most
  /// INT32_MAX) and returns its column count, however it was closed.
  static int32_t Ask(int64_t limit, QWidget *parent);

  /// The column count: the limit when shown, then the last count OK took
  /// from the edit (kept even when OK refused it).
  int32_t m_columnCount = 0;
  /// The largest count accepted; set by the caller before showing.
  int32_t m_limit = 1;

  /// Sets the column count to the limit and shows it in the edit.
  void showEvent(QShowEvent *event) override;
  /// Takes the count from the edit (a non-integer: the integer message, the
  /// dialog stays open), then refuses a count below 0 or above the limit
  /// with its message; otherwise closes with OK.
  void accept() override;

private:
  QLineEdit *m_edit;
  bool m_initialised = false;
};
