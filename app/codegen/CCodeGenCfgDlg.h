//===- CCodeGenCfgDlg.h - The code generation configuration dialog -*- C++ -*-===//
//
// CCCodeGenCfgDlg edits one generator's settings: the output path (typed or
// chosen with "Browse..."), and whether activations and calculations use 32
// or 64 bit floating point. Its caption names the language it was opened
// for. The values reach the generator only through the caller, after OK.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "codegen/CodeGenSettings.h"

#include <QDialog>

#include <string>

class QLineEdit;
class QRadioButton;

/// The dialog "Configure C Code Generation" / "Configure C++ Code
/// Generation" (see the file comment).
class CCCodeGenCfgDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows \p config (its language chooses the caption); "Browse..." starts
  /// in \p workingFolder while the path is empty.
  CCCodeGenCfgDlg(const SCodeGenConfig &config, std::string workingFolder,
                  QWidget *parent = nullptr);

  /// The values as the controls show them now.
  SCodeGenConfig GetConfig() const;

private:
  /// "Browse...": the folder of a chosen file becomes the output path.
  void OnBrowse();
  /// Shows \p config in the controls.
  void Fill(const SCodeGenConfig &config);

  SCodeGenConfig m_config;
  std::string m_workingFolder;
  QLineEdit *m_path;
  QRadioButton *m_act32;
  QRadioButton *m_act64;
  QRadioButton *m_calc32;
  QRadioButton *m_calc64;
};
