//===- NetErrorFunctionDlg.h - The net error function dialog -----*- C++ -*-===//
//
// CNetErrorFunctionDlg ("Net Error Function Configuration") edits the
// process-wide net error function: the per-pattern summand kind with its
// threshold, whether normalised values are compared, and the net error
// calculation. A scripted choice must compile (through the compile callback,
// by default the program's scripted elements) and define its function, or
// OK is refused with its message. The instance changes only on OK.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLineEdit;

/// The dialog "Net Error Function Configuration".
class CNetErrorFunctionDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows the process-wide settings (a threshold outside 0..1 becomes 0.5,
  /// also in the instance).
  explicit CNetErrorFunctionDlg(QWidget *parent = nullptr);

  /// Replaces how the scripted elements are compiled (tests).
  void SetCompiler(std::function<bool()> compile) { m_compile = std::move(compile); }

  /// Reads the fields and checks a scripted choice; stores the four values
  /// into the instance and closes only when everything passes.
  void accept() override;

private:
  /// The threshold edit is enabled only for "Binary By Threshold:".
  void UpdateEnables();

  QButtonGroup *m_summand;
  QButtonGroup *m_function;
  QLineEdit *m_threshold;
  QCheckBox *m_normalized;
  std::function<bool()> m_compile;
};
