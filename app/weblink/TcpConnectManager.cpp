//===- TcpConnectManager.cpp - The WebLink connections window -------------===//

#include "app/weblink/TcpConnectManager.h"

#include "app/weblink/WebLinkDialogs.h"
#include "app/weblink/WebLinkNotices.h"
#include "app/widgets/DialogHelp.h"
#include "platform/UiService.h"
#include "weblink/ExtInterface.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

// Shows the registered WebLink connections as a table that lives on two copies: m_rows holds the
// socket data and the list widget holds one item for each row, in the same order. RefillList
// rebuilds both from g_connectedClients under g_weblinkLock, and UpdateLiveFields, driven by the
// timer, changes only the silences and the limit line. Capabilities and disconnects go from a
// selected item's index to the entry of m_rows at that index, so neither copy may be reordered
// alone. A refill drops the selection, so UpdateButtons has to follow it.
CTcpConnectManager::CTcpConnectManager(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 174);
  setWindowTitle("TCP Connection Manager");
  auto *layout = new QVBoxLayout(this);
  m_list = new QTreeWidget(this);
  m_list->setObjectName("connections");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setHeaderLabels({"#", "Name", "Direction", "IP-Address", "Port", "Device", "Silent"});
  m_list->setMinimumWidth(640);
  // The fractions give 56, 112, 112, 112, 56 and 112 pixels, which add up to 560. The loop sets
  // these six columns only; the seventh, "Silent", gets no width here.
  const int width = 560;
  // The device column is as wide as the name column; the silences follow.
  const int widths[] = {width / 10,     width * 2 / 10, width * 2 / 10,
                        width * 2 / 10, width / 10,     width * 2 / 10};
  for (int column = 0; column < 6; ++column)
    m_list->setColumnWidth(column, widths[column]);
  layout->addWidget(m_list);
  m_limitLine = new QLabel(this);
  m_limitLine->setObjectName("limitLine");
  m_limitLine->setWordWrap(true);
  layout->addWidget(m_limitLine);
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
  // Closing only hides the window, so the same object can be shown again; hideEvent then stops the
  // timer.
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
  m_liveTimer = new QTimer(this);
  // The timer is only prepared here. It starts in showEvent, so a window that was built but never
  // shown does no periodic work.
  m_liveTimer->setInterval(kLiveIntervalMs);
  connect(m_liveTimer, &QTimer::timeout, this, [this] { UpdateLiveFields(); });
  RefillList();
  UpdateButtons();
}

// Takes a fresh snapshot of the connections and builds the items from it, so the index of an item
// is also its index in m_rows.
void CTcpConnectManager::RefillList() {
  m_rows.clear();
  {
    // The lock covers only the copying. The widgets are filled afterwards from m_rows, so no
    // client pointer is used once the lock is released.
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
    item->setText(6, QString::fromStdString(SilenceText(info.m_silentMs)));
  }
  UpdateLimitLine();
}

void CTcpConnectManager::UpdateLimitLine() {
  CExtInterface *extInterface = CExtInterface::GetInstance();
  // Counts the snapshot and not the live connections, so the number agrees with the "From Client"
  // rows on screen.
  const int accepted = int(std::count_if(m_rows.begin(), m_rows.end(),
                                         [](const CSocketInfo &info) { return info.m_accepted; }));
  // Without a CExtInterface instance there is no count to ask for, and the line is built with 0
  // refusals.
  const int refused = extInterface ? extInterface->GetRefusedCount() : 0;
  m_limitLine->setText(QString::fromStdString(
      ConnectionLimitText(accepted, g_maxAcceptedConnections.load(), refused)));
}

// Copies the current socket data under the lock, then matches it to the rows by address, since
// positions may have shifted since the last refill. A row whose connection is gone finds no match
// and keeps its last silence; a new connection gets no row here.
void CTcpConnectManager::UpdateLiveFields() {
  std::vector<CSocketInfo> now;
  {
    std::lock_guard lock(g_weblinkLock);
    for (CKelvanorClient *client : g_connectedClients)
      now.push_back(client->GetSocketInfo());
  }
  // The rows stay as they are (a change of the connections refills them);
  // each takes its connection's silence.
  for (size_t row = 0; row < m_rows.size(); ++row) {
    for (const CSocketInfo &info : now) {
      if (!info.m_address.IsEqual(m_rows[row].m_address))
        continue;
      // The snapshot is updated along with the cell, so Rows() reports the same silence as the
      // list.
      m_rows[row].m_silentMs = info.m_silentMs;
      if (QTreeWidgetItem *item = m_list->topLevelItem(int(row)))
        item->setText(6, QString::fromStdString(SilenceText(info.m_silentMs)));
      break;
    }
  }
  UpdateLimitLine();
}

void CTcpConnectManager::UpdateButtons() {
  const int selected = int(m_list->selectedItems().size());
  m_capabilities->setEnabled(selected == 1);
  m_disconnect->setEnabled(selected >= 1);
}

void CTcpConnectManager::OnViewCapabilities() {
  const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
  // A double click gets here without passing the button's enabled state, so the single selection
  // is checked again.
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
  // selectedItems promises no particular order; sorting makes the disconnects run from the top row
  // down.
  std::sort(rows.begin(), rows.end());
  // A disconnect changes the connections, which can refill m_rows while the loop runs. The copy
  // keeps the collected indices pointing at the hosts the user selected.
  const std::vector<CSocketInfo> infos = m_rows;
  for (int row : rows)
    if (row >= 0 && size_t(row) < infos.size())
      DisconnectHost(infos[size_t(row)].m_address);
  RefillList();
  UpdateButtons();
}

// Refills before the timer starts, because the timer's updates never add or remove rows.
void CTcpConnectManager::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  RefillList();
  UpdateButtons();
  m_liveTimer->start();
}

void CTcpConnectManager::hideEvent(QHideEvent *event) {
  m_liveTimer->stop();
  QDialog::hideEvent(event);
}
