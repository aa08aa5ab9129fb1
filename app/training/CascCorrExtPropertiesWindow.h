//===- CascCorrExtPropertiesWindow.h - The cascade-correlation dialog -*- C++ -*-===//
//
// CCascCorrExtPropertiesWindow is the window of the dialog "Extended Teacher
// Properties: Cascade Correlation" over its model CCascCorrExtPropertiesDlg.
// It edits a working copy: the candidates' activation function (every
// function but MIN EUCLID DIST), the candidate and stability settings, and,
// through "Training Algorithm Parameters...", the RPROP or momentum values.
// The caller's model changes only when this dialog ends with OK.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/DialogRows.h"
#include "training/CascadeCorrelationTeacher.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;

/// The window of the cascade-correlation dialog.
class CCascCorrExtPropertiesWindow : public QDialog {
  Q_OBJECT

public:
  /// Shows the values of \p model, which it updates on OK.
  explicit CCascCorrExtPropertiesWindow(CCascCorrExtPropertiesDlg &model,
                                        QWidget *parent = nullptr);
  ~CCascCorrExtPropertiesWindow() override;

  /// Reads the fields; closes only when all pass their ranges.
  void accept() override;

private:
  /// "Training Algorithm Parameters...".
  void OnAlgorithmParameters();

  CCascCorrExtPropertiesDlg &m_model;
  CCascCorrExtPropertiesDlg m_work;
  std::unique_ptr<CFieldRows> m_rows;
  QComboBox *m_actFunc;
  QCheckBox *m_selfLinks;
};
