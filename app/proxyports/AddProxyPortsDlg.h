//===- AddProxyPortsDlg.h - Dialog "Add Proxy Ports" ------------*- C++ -*-===//
//
// CAddProxyPortsDlg makes one new proxy port for each target the user picks
// among the members of a group that may take a port of the chosen direction.
// The new ports are handed to the opener, which numbers and binds them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/proxyports/ProxyPortEditing.h"

#include <QDialog>

#include <memory>
#include <vector>

class CGroup;
class CProxyPort;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QListWidget;

/// The dialog "Add Proxy Ports" (see the file comment).
class CAddProxyPortsDlg : public QDialog {
  Q_OBJECT

public:
  /// Lists the candidates of \p group for direction \p output.
  CAddProxyPortsDlg(CGroup &group, bool output, QWidget *parent = nullptr);
  ~CAddProxyPortsDlg() override;

  /// The new ports, in list order, after OK (the caller takes them).
  std::vector<std::unique_ptr<CProxyPort>> TakePorts();

  void accept() override;

private:
  void FillList();
  void UpdateButtons();
  void OnSelectionChanged();
  void OnDirectionChanged(int index);

  CGroup &m_group;
  bool m_output;
  SPortCandidates m_candidates;
  int m_lastSingle = -1;
  std::vector<std::unique_ptr<CProxyPort>> m_ports;
  QComboBox *m_direction;
  QListWidget *m_targets;
  QLineEdit *m_name;
  QDialogButtonBox *m_buttons;
};
