//===- TcpConnectManager.cpp - The WebLink connections window -------------===//

#include "app/weblink/TcpConnectManager.h"

#include "app/weblink/WebLinkDialogs.h"
#include "platform/UiService.h"
#include "weblink/ExtInterface.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <mutex>

CTcpConnectManager::CTcpConnectManager(QWidget *parent) : QDialog(parent) {
  setWindowTitle("TCP Connection Manager");
  auto *layout = new QVBoxLayout(this);
  m_list = new QTreeWidget(this);
  m_list->setObjectName("connections");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setHeaderLabels({"#", "Name", "Direction", "IP-Address", "Port", "Device"});
  m_list->setMinimumWidth(560);
  const int width = 560;
  const int widths[] = {width / 10, width * 2 / 10, width * 2 / 10, width * 2 / 10, width / 10};
  for (int column = 0; column < 5; ++column)
    m_list->setColumnWidth(column, widths[column]);
  layout->addWidget(m_list);
  auto *buttons = new QHBoxLayout;
  m_disconnect = new QPushButton("Disconnect", this);
  m_capabilities = new QPushButton("View Capabilities", this);
  auto *refresh = new QPushButton("Refresh", this);
  auto *close = new QPushButton("&Close", this);
  for (QPushButton *button : {m_disconnect, m_capabilities, refresh})
    buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(close);
  layout->addLayout(buttons);

  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnViewCapabilities(); });
  connect(m_disconnect, &QPushButton::clicked, this, [this] { OnDisconnect(); });
  connect(m_capabilities, &QPushButton::clicked, this, [this] { OnViewCapabilities(); });
  connect(refresh, &QPushButton::clicked, this, [this] {
    RefillList();
    UpdateButtons();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
  RefillList();
  UpdateButtons();
}

void CTcpConnectManager::RefillList() {
  m_rows.clear();
  {
    std::lock_guard lock(g_weblinkLock);
    for (CKelvanorClient *client : g_connectedClients)
      m_rows.push_back(client->GetSocketInfo());
  }
  m_list->clear();
  for (size_t row = 0; row < m_rows.size(); ++row) {
    const CSocketInfo &info = m_rows[row];
    auto *item = new QTreeWidgetItem(m_list);
    item->setText(0, QString::number(row + 1));
    item->setText(1, QString::fromStdString(info.m_address.m_name));
    item->setText(2, info.m_accepted ? "From Client" : "To Server");
    item->setText(3, QString::fromStdString(info.m_address.m_ipAddress));
    item->setText(4, QString::number(info.m_address.m_port));
    item->setText(5, QString::fromStdString(info.m_peerText));
  }
}

void CTcpConnectManager::UpdateButtons() {
  const int selected = int(m_list->selectedItems().size());
  m_capabilities->setEnabled(selected == 1);
  m_disconnect->setEnabled(selected >= 1);
}

void CTcpConnectManager::OnViewCapabilities() {
  const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
  if (selected.size() != 1)
    return;
  const int row = m_list->indexOfTopLevelItem(selected.front());
  if (row < 0 || size_t(row) >= m_rows.size())
    return;
  CViewDeviceCapsDlg dialog(m_rows[size_t(row)].m_caps, this);
  dialog.exec();
}

void CTcpConnectManager::OnDisconnect() {
  if (GetUiService().MessageBox("Really disconnect the selected connection(s)?", "Request",
                                MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  std::vector<int> rows;
  for (QTreeWidgetItem *item : m_list->selectedItems())
    rows.push_back(m_list->indexOfTopLevelItem(item));
  std::sort(rows.begin(), rows.end());
  const std::vector<CSocketInfo> infos = m_rows;
  for (int row : rows)
    if (row >= 0 && size_t(row) < infos.size())
      DisconnectHost(infos[size_t(row)].m_address);
  RefillList();
  UpdateButtons();
}

void CTcpConnectManager::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  RefillList();
  UpdateButtons();
}
