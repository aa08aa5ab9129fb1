//===- WebLinkDialogs.cpp - Server settings and device capabilities -------===//

#include "app/weblink/WebLinkDialogs.h"

#include "app/weblink/WebLinkTexts.h"
#include "app/widgets/DialogHelp.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

//===----------------------------------------------------------------------===//
// CIPAddressDlg
//===----------------------------------------------------------------------===//

namespace {
/// Room a title bar takes besides the title: the window menu and the
/// minimise, maximise and close buttons, and the margins.
constexpr int kTitleBarButtonsWidth = 160;
} // namespace

// Builds the form from the given settings and leaves them untouched; the caller reads the result
// through the getters. The enabled and read-only states are not set here but in UpdateControls,
// which combines the tick box with m_readOnly.
CIPAddressDlg::CIPAddressDlg(const std::string &ipAddress, int port, bool allowServer,
                             bool readOnly, QWidget *parent)
    : QDialog(parent), m_readOnly(readOnly) {
  SetDialogHelpId(this, 168);
  setWindowTitle("Internet Connection Settings");
  auto *layout = new QVBoxLayout(this);
  m_allowServer = new QCheckBox("Allow operation as server", this);
  m_allowServer->setObjectName("allowServer");
  m_allowServer->setChecked(allowServer);
  layout->addWidget(m_allowServer);
  auto *form = new QFormLayout;
  m_ip = new QLineEdit(QString::fromStdString(ipAddress), this);
  m_ip->setObjectName("ipAddress");
  m_ip->setPlaceholderText("loopback only");
  m_port = new QLineEdit(QString::number(port), this);
  m_port->setObjectName("port");
  // Limits typing to digits, at most six of them, and is wider than the real port range: 70000 can
  // be entered and is turned down only in accept.
  m_port->setValidator(new QIntValidator(0, 999999, m_port));
  form->addRow("IP Address:", m_ip);
  form->addRow("Port:", m_port);
  layout->addLayout(form);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(m_allowServer, &QCheckBox::toggled, this, [this] { UpdateControls(); });
  // The box was ticked before its signal was connected, so the first state of the fields has to be
  // set by hand.
  UpdateControls();
  // The window manager cuts a title wider than the window: the dialog is
  // made wide enough for the title and the title bar's buttons.
  const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
  // The larger of the two widths wins: with a layout hint of 300 and a title of 200 pixels, 200 +
  // 160 gives a minimum of 360.
  setMinimumWidth(std::max(sizeHint().width(),
                           title.horizontalAdvance(windowTitle()) + kTitleBarButtonsWidth));
}

// An empty field yields an empty string; the placeholder "loopback only" is display text and is
// never returned.
std::string CIPAddressDlg::GetIpAddress() const { return m_ip->text().trimmed().toStdString(); }

// Text that is not a number, such as an empty field, gives 0.
int CIPAddressDlg::GetPort() const { return m_port->text().toInt(); }

bool CIPAddressDlg::IsServerAllowed() const { return m_allowServer->isChecked(); }

// Disabled and read-only are separate states: with m_readOnly set and the box ticked, the fields
// stay enabled but cannot be edited, so their text can still be selected and copied.
void CIPAddressDlg::UpdateControls() {
  const bool enabled = m_allowServer->isChecked();
  m_ip->setEnabled(enabled);
  m_port->setEnabled(enabled);
  m_allowServer->setEnabled(!m_readOnly);
  m_ip->setReadOnly(m_readOnly);
  m_port->setReadOnly(m_readOnly);
}

void CIPAddressDlg::accept() {
  // A read-only dialog skips the check, since the user could not correct the port there. An empty
  // field converts to 0 and is tested as that.
  if (!m_readOnly && !IsValidServerPort(m_port->text().toLongLong())) {
    GetUiService().MessageBox("The port must lie between 1 and 65535!", "Error", MB_OK | MB_ICONERROR);
    m_port->setFocus();
    return;
  }
  QDialog::accept();
}

//===----------------------------------------------------------------------===//
// CViewDeviceCapsDlg
//===----------------------------------------------------------------------===//

CViewDeviceCapsDlg::CViewDeviceCapsDlg(uint32_t caps, QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 172);
  setWindowTitle("View Device Capabilities");
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("The connected device reported capabilities as listed below.\n"
                               "A checkmark beneath a capability indicates that it is supported by "
                               "the device.",
                               this));
  for (size_t row = 0; row < kCapabilityRows.size(); ++row) {
    auto *box = new QCheckBox(kCapabilityRows[row].text, this);
    // The table names the bit for each row, so the order on screen need not follow the bit order.
    // With caps 5 (binary 101), the rows for bits 0 and 2 are ticked and the row for bit 1 is not.
    box->setChecked((caps >> kCapabilityRows[row].bit) & 1u);
    box->setEnabled(false);
    // Stored by table row and not by bit number, which is the index Box() expects.
    m_boxes[row] = box;
    layout->addWidget(box);
  }
  auto *buttons = new QDialogButtonBox(this);
  // The accept role makes this custom button raise accepted, which the connection below turns into
  // closing the dialog.
  QPushButton *close = buttons->addButton("Close", QDialogButtonBox::AcceptRole);
  close->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}
