//===- RPropExtPropWindow.h - The RPROP parameters dialog --------*- C++ -*-===//
//
// CRPropExtPropWindow is the window of the RPROP teachers' dialog
// "Extended Teacher Properties" over its model CRPropExtPropDlg: the five
// step parameters with their ranges, then the model's checks between them.
// The model's values change only when OK passes every check.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/DialogRows.h"

#include <QDialog>

#include <memory>

class CRPropExtPropDlg;

/// The window of the RPROP dialog.
class CRPropExtPropWindow : public QDialog {
  Q_OBJECT

public:
  /// Shows the parameters of \p model, which it updates on OK.
  explicit CRPropExtPropWindow(CRPropExtPropDlg &model, QWidget *parent = nullptr);

  /// Reads the fields (ranges first), then the model's checks between them.
  void accept() override;

private:
  CRPropExtPropDlg &m_model;
  std::unique_ptr<CFieldRows> m_rows;
};
