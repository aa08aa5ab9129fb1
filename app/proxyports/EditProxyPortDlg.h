//===- EditProxyPortDlg.h - Dialog "Edit Proxy Port" ------------*- C++ -*-===//
//
// CEditProxyPortDlg changes the name, direction and target of one proxy port
// of a group (the proxy port list dialog's copy). The port is changed in
// place on OK only.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/proxyports/ProxyPortEditing.h"

#include <QDialog>

class CGroup;
class CProxyPort;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;

/// The dialog "Edit Proxy Port" (see the file comment).
class CEditProxyPortDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows \p port of \p group.
  CEditProxyPortDlg(CProxyPort &port, CGroup &group, QWidget *parent = nullptr);

  void accept() override;

private:
  void FillTargets();
  void OnDirectionChanged(int index);
  void OnTargetChanged(int index);

  CProxyPort &m_port;
  CGroup &m_group;
  bool m_output;
  SPortCandidates m_candidates;
  QComboBox *m_direction;
  QComboBox *m_target;
  QLineEdit *m_name;
  QDialogButtonBox *m_buttons;
};
