//===- TcpConnectManager.h - The WebLink connections window -----*- C++ -*-===//
//
// CTcpConnectManager ("TCP Connection Manager", modeless, owned by the
// program's WebLink windows) lists every registered WebLink connection with
// its host, direction and the peer's device text; the user views a peer's
// capabilities or disconnects peers. WebLink refreshes it on every change of
// the connections (IWebLinkServices::RefreshConnectionManager).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "weblink/KelvanorClient.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTreeWidget;

/// The connections window (see the file comment).
class CTcpConnectManager : public QDialog {
  Q_OBJECT

public:
  explicit CTcpConnectManager(QWidget *parent = nullptr);

  /// Rebuilds the rows from the registered connections.
  void RefillList();
  /// "View Capabilities" for exactly one selected row, "Disconnect" for one
  /// or more.
  void UpdateButtons();
  /// The rows shown.
  const std::vector<CSocketInfo> &Rows() const { return m_rows; }
  QTreeWidget *List() const { return m_list; }

  /// "View Capabilities" (and a double click): the selected row's flags.
  void OnViewCapabilities();
  /// "Disconnect": after the question, every selected row's connection.
  void OnDisconnect();

protected:
  void showEvent(QShowEvent *event) override;

private:
  QTreeWidget *m_list = nullptr;
  QPushButton *m_disconnect = nullptr;
  QPushButton *m_capabilities = nullptr;
  std::vector<CSocketInfo> m_rows;
};
