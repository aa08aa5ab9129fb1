//===- WebLinkDialogs.h - Server settings and device capabilities -*- C++ -*-===//
//
// Two small modal dialogs of WebLink: CIPAddressDlg ("Internet Connection
// Settings": the server address and "Allow operation as server", shown
// read-only while WebLink is active) and CViewDeviceCapsDlg ("View Device
// Capabilities": a peer's nine capability flags as disabled tick boxes).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QLineEdit;

/// "Internet Connection Settings" (see the file comment).
class CIPAddressDlg : public QDialog {
  Q_OBJECT

public:
  CIPAddressDlg(const std::string &ipAddress, int port, bool allowServer, bool readOnly,
                QWidget *parent = nullptr);

  std::string GetIpAddress() const;
  int GetPort() const;
  bool IsServerAllowed() const;

  /// Enables the address fields only while "Allow operation as server" is
  /// ticked; read-only: the tick box is disabled and the fields read-only.
  void UpdateControls();
  /// OK: a port outside 1..65535 is refused (the dialog stays open).
  void accept() override;

private:
  QLineEdit *m_ip = nullptr;
  QLineEdit *m_port = nullptr;
  QCheckBox *m_allowServer = nullptr;
  bool m_readOnly = false;
};

/// "View Device Capabilities" (see the file comment).
class CViewDeviceCapsDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows the capability bits 0..8 of \p caps.
  explicit CViewDeviceCapsDlg(uint32_t caps, QWidget *parent = nullptr);
  /// The tick box of row \p row (0..8, the dialog's order).
  QCheckBox *Box(int row) const { return m_boxes[size_t(row)]; }

private:
  std::array<QCheckBox *, 9> m_boxes{};
};
