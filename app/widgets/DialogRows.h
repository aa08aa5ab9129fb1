//===- DialogRows.h - Labelled fields and buttons of settings dialogs -*- C++ -*-===//
//
// What the settings dialogs of teaching build their windows from: rows of
// "label: edit" shown and read in order through the shared field checks
// (DialogFields.h), and the OK/Cancel row every settings dialog ends with.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/DialogFields.h"

#include <QString>

#include <string_view>
#include <vector>

class QBoxLayout;
class QDialog;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

/// A new edit named \p objectName.
QLineEdit *MakeFieldEdit(QWidget *parent, const char *objectName);

/// Reads \p edit by \p rule into \p value. A refused text shows its message,
/// focuses and selects the edit and returns false (\p value unchanged).
bool ReadFieldEdit(QLineEdit *edit, const SFieldRule &rule, double &value);

/// Adds a right-aligned row with "OK" (object name "ok", default button,
/// calls accept) and "Cancel" ("cancel", calls reject) to \p layout.
/// \returns the OK button.
QPushButton *AddOkCancelRow(QDialog *dialog, QBoxLayout *layout);

/// Rows of "label: edit" in a grid, read in the order they were added.
class CFieldRows {
public:
  /// Rows go into \p grid (columns 0 and 1), the widgets' parent being
  /// \p parent.
  CFieldRows(QWidget *parent, QGridLayout *grid) : m_parent(parent), m_grid(grid) {}

  /// Adds a row labelled \p label with an edit named \p name showing
  /// \p value, read by \p rule. \returns the edit.
  QLineEdit *Add(const char *label, const char *name, const SFieldRule &rule, double value);

  /// Puts the following rows into \p grid of \p parent (from its row 0).
  void SetTarget(QWidget *parent, QGridLayout *grid) {
    m_parent = parent;
    m_grid = grid;
    m_gridRow = 0;
  }

  /// Reserves the next row of the grid for another widget. \returns its
  /// index.
  int TakeRow() { return m_gridRow++; }

  /// Reads every row in order into \p values (one per row). The first
  /// refused row shows its message and ends the reading: false.
  bool ReadAll(std::vector<double> &values) const;

  /// The edit of row \p index.
  QLineEdit *Edit(size_t index) const { return m_rows[index].edit; }

private:
  struct SRow {
    QLineEdit *edit;
    SFieldRule rule;
  };
  QWidget *m_parent;
  QGridLayout *m_grid;
  int m_gridRow = 0;
  std::vector<SRow> m_rows;
};

/// UTF-8 text as a QString.
inline QString ToQt(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
