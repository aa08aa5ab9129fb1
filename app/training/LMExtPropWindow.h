//===- LMExtPropWindow.h - The Levenberg-Marquardt settings dialog -*- C++ -*-===//
//
// CLMExtPropWindow is the window of the standard Levenberg-Marquardt
// teachers' dialog "Extended Teacher Properties" over its model
// CLMExtPropDlg: five values with their ranges and no check between them.
// The model's values change only on OK.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/DialogRows.h"

#include <QDialog>

#include <memory>

class CLMExtPropDlg;

/// The window of the Levenberg-Marquardt dialog.
class CLMExtPropWindow : public QDialog {
  Q_OBJECT

public:
  /// Shows the values of \p model, which it updates on OK.
  explicit CLMExtPropWindow(CLMExtPropDlg &model, QWidget *parent = nullptr);

  /// Reads the five fields; closes only when all pass their ranges.
  void accept() override;

private:
  CLMExtPropDlg &m_model;
  std::unique_ptr<CFieldRows> m_rows;
};
