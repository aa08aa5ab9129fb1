//===- ProcessPrioDlg.h - The process priority dialog -----------*- C++ -*-===//
//
// CProcessPrioDlg lets the user pick one of the six process priorities.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

class QComboBox;

/// The dialog "Set Process Priority of Kelvanor".
class CProcessPrioDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows \p index selected; an index above 5 (or below 0) shows "Normal".
  explicit CProcessPrioDlg(int index, QWidget *parent = nullptr);
  /// The chosen index (valid after Accepted).
  int GetIndex() const { return m_index; }
  void accept() override;

private:
  int m_index;
  QComboBox *m_list;
};
