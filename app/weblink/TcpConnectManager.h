//===- TcpConnectManager.h - The WebLink connections window -----*- C++ -*-===//
//
// CTcpConnectManager ("TCP Connection Manager", modeless, owned by the
// program's WebLink windows) lists every registered WebLink connection with
// its host, direction, the peer's device text and how long the peer has been
// silent; the user views a peer's capabilities or disconnects peers. A line
// under the list counts the connections from clients against their limit
// and says when further clients are refused, so that the user sees which
// peers hold the connections. WebLink refreshes it on every change of the
// connections (IWebLinkServices::RefreshConnectionManager); while it is shown
// the silences and the line follow every second.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "weblink/KelvanorClient.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTimer;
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
  /// Brings the rows' silences and the limit line up to date without
  /// rebuilding the rows (the selection stays).
  void UpdateLiveFields();
  /// The line on the connections from clients.
  QLabel *LimitLine() const { return m_limitLine; }
  /// The rows shown.
  const std::vector<CSocketInfo> &Rows() const { return m_rows; }
  QTreeWidget *List() const { return m_list; }

  /// "View Capabilities" (and a double click): the selected row's flags.
  void OnViewCapabilities();
  /// "Disconnect": after the question, every selected row's connection.
  void OnDisconnect();

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

private:
  /// How often the shown window brings its silences up to date.
  static constexpr int kLiveIntervalMs = 1000;
  void UpdateLimitLine();

  QTreeWidget *m_list = nullptr;
  QLabel *m_limitLine = nullptr;
  QTimer *m_liveTimer = nullptr;
  QPushButton *m_disconnect = nullptr;
  QPushButton *m_capabilities = nullptr;
  std::vector<CSocketInfo> m_rows;
};
