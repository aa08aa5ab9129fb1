//===- ReqExtNeuronsDlg.cpp - The External Neurons Manager ----------------===//

#include "app/weblink/ReqExtNeuronsDlg.h"

#include "app/weblink/HostList.h"
#include "app/widgets/DialogHelp.h"
#include "app/weblink/WebLinkDialogs.h"
#include "app/weblink/WebLinkNoticeReporter.h"
#include "app/weblink/WebLinkTexts.h"
#include "core/Grid.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"
#include "weblink/ExtInterface.h"
#include "weblink/KelvanorClient.h"
#include "weblink/KelvanorServer.h"
#include "weblink/WebLinkProtocol.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <iostream>
#include <mutex>

using namespace weblink;

namespace {
constexpr const char *kAppCaption = "Kelvanor";
} // namespace

// Builds the widgets, connects them, attaches the notice channel and only then loads the hosts,
// since loading fills the fields. The document and the host list are kept by reference and must
// outlive the dialog.
CReqExtNeuronsDlg::CReqExtNeuronsDlg(CKelvanorDoc &doc, CHostList &hosts, std::string dataPath,
                                     std::string programPath, QWidget *parent)
    : QDialog(parent), m_doc(doc), m_hosts(hosts), m_dataPath(std::move(dataPath)),
      m_programPath(std::move(programPath)) {
  SetDialogHelpId(this, 169);
  setWindowTitle("External Neurons Manager");
  auto *layout = new QVBoxLayout(this);

  auto *connection = new QGridLayout;
  m_hostBox = new QComboBox(this);
  m_hostBox->setObjectName("hostName");
  m_hostBox->setEditable(true);
  // Without this, pressing Enter would add the typed name as an item, and the box's rows would no
  // longer match the indexes of m_hosts.
  m_hostBox->setInsertPolicy(QComboBox::NoInsert);
  m_ip = new QLineEdit("127.0.0.1", this);
  m_ip->setObjectName("ipAddress");
  m_port = new QLineEdit("2048", this);
  m_port->setObjectName("port");
  m_save = new QPushButton("Save Connection", this);
  m_delete = new QPushButton("Delete Connection", this);
  // Each label names its field for screen readers.
  auto labelFor = [this](const char *text, QWidget *field) {
    auto *label = new QLabel(text, this);
    label->setBuddy(field);
    return label;
  };
  connection->addWidget(labelFor("Name of Host Connection:", m_hostBox), 0, 0);
  connection->addWidget(m_hostBox, 0, 1, 1, 3);
  connection->addWidget(labelFor("IP Address:", m_ip), 1, 0);
  connection->addWidget(m_ip, 1, 1);
  connection->addWidget(labelFor("Port:", m_port), 1, 2);
  connection->addWidget(m_port, 1, 3);
  auto *hostButtons = new QHBoxLayout;
  hostButtons->addWidget(m_save);
  hostButtons->addWidget(m_delete);
  hostButtons->addStretch();
  connection->addLayout(hostButtons, 2, 0, 1, 4);
  layout->addLayout(connection);

  auto *device = new QGroupBox("Connected Device", this);
  auto *deviceLayout = new QFormLayout(device);
  m_device = new QLineEdit(this);
  m_device->setObjectName("device");
  m_device->setReadOnly(true);
  deviceLayout->addRow("Device Information String:", m_device);
  layout->addWidget(device);

  auto *requestRow = new QHBoxLayout;
  m_request = new QPushButton("Request Neurons", this);
  m_capabilities = new QPushButton("View Capabilities", this);
  requestRow->addWidget(m_request);
  requestRow->addWidget(m_capabilities);
  requestRow->addStretch();
  layout->addLayout(requestRow);

  m_list = new QTreeWidget(this);
  m_list->setObjectName("neurons");
  // A list takes no name from a label.
  m_list->setAccessibleName("External Neurons");
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setHeaderLabels({"#", "Name", "Type"});
  const int width = 420;
  m_list->setMinimumSize(width, 220);
  // Of the 420 pixels the number column takes 42 and the name column 252; the rest is left for the
  // type.
  m_list->setColumnWidth(0, width / 10);
  m_list->setColumnWidth(1, width * 6 / 10);
  layout->addWidget(m_list);

  auto *progressRow = new QHBoxLayout;
  progressRow->addWidget(new QLabel("Progress:", this));
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  progressRow->addWidget(m_progress);
  layout->addLayout(progressRow);

  auto *bottom = new QHBoxLayout;
  m_invoke = new QPushButton("Invoke", this);
  m_reassign = new QPushButton("Reassign To Net", this);
  auto *close = new QPushButton("Close", this);
  bottom->addWidget(m_invoke);
  bottom->addWidget(m_reassign);
  bottom->addStretch();
  bottom->addWidget(close);
  layout->addLayout(bottom);

  // The activated signal comes only from a choice by the user, so setting the current index in
  // code does not run OnHostSelected.
  connect(m_hostBox, &QComboBox::activated, this, [this](int index) { OnHostSelected(index); });
  // This signal also fires when code changes the text, which is why the methods that fill the box
  // block its signals.
  connect(m_hostBox, &QComboBox::editTextChanged, this, [this] { OnHostEdited(); });
  // Unlike editTextChanged, textEdited fires only for typing, so ShowHost can set the address and
  // the port without a blocker.
  connect(m_ip, &QLineEdit::textEdited, this, [this] { OnHostEdited(); });
  connect(m_port, &QLineEdit::textEdited, this, [this] { OnHostEdited(); });
  connect(m_save, &QPushButton::clicked, this, [this] { OnSaveConnection(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { OnDeleteConnection(); });
  connect(m_request, &QPushButton::clicked, this, [this] { OnRequestNeurons(); });
  connect(m_capabilities, &QPushButton::clicked, this, [this] { OnViewCapabilities(); });
  connect(m_invoke, &QPushButton::clicked, this, [this] { OnInvoke(); });
  connect(m_reassign, &QPushButton::clicked, this, [this] { OnReassign(); });
  // Goes through the overridden reject, so closing by the button also offers to drop the rows.
  connect(close, &QPushButton::clicked, this, &CReqExtNeuronsDlg::reject);

  // The server's notices come through this window's channel, pumped by
  // Qt's event loop.
  m_channel.Attach(
      [this](SAppMessage &message) {
        // The notice code travels in wParam; messages with another id are ignored.
        if (message.id == WM_APP_PUBLISHER_NOTIFY)
          OnPublisherNotify(int(message.wParam));
      },
      [this] {
        // Queued, so the messages are pumped later from the event loop of this object's thread and
        // not inside the call that announced them. Qt discards the queued call if the dialog is
        // destroyed first.
        QMetaObject::invokeMethod(this, [this] { m_channel.Pump(); }, Qt::QueuedConnection);
      });

  LoadHostConnections();
  // Runs after the box is filled, because it selects a row. It also sets the Delete button and
  // saves the hosts file, so opening the dialog with a valid selection writes that file.
  OnHostSelected(m_hosts.m_selected);
  // Stays disabled until a WL_CAPS notice arrives.
  m_capabilities->setEnabled(false);
}

CReqExtNeuronsDlg::~CReqExtNeuronsDlg() {
  // StartListing gave the server a pointer to m_channel, a member of this dialog. The owner is
  // cleared first, then the channel is detached.
  if (CKelvanorServer *server = Server())
    server->SetOwner(nullptr);
  m_channel.Detach();
}

CKelvanorServer *CReqExtNeuronsDlg::Server() const {
  CExtInterface *extInterface = CExtInterface::GetInstance();
  // Null when there is no interface instance, so callers must test the result.
  return extInterface ? &extInterface->GetServer() : nullptr;
}

// Looks a button up by its exact visible text, so changing a caption also changes what finds it.
// With equal captions the first child found is returned.
QPushButton *CReqExtNeuronsDlg::Button(const char *text) const {
  for (QPushButton *button : findChildren<QPushButton *>())
    if (button->text() == QString::fromLatin1(text))
      return button;
  return nullptr;
}

//===----------------------------------------------------------------------===//
// Host connections
//===----------------------------------------------------------------------===//

void CReqExtNeuronsDlg::LoadHostConnections() {
  // A list found in the program folder is written to the data folder at once, so the next load
  // finds it there.
  if (m_hosts.Load(m_dataPath, m_programPath) == CHostList::ESource::programFolder)
    SaveHostConnections();
  FillHostBox();
}

void CReqExtNeuronsDlg::SaveHostConnections() {
  // A failed save is only reported; the list in memory keeps its changes.
  if (!m_hosts.Save(m_dataPath))
    GetUiService().MessageBox("Could not save host connections file!", "Error", MB_OK | MB_ICONERROR);
}

void CReqExtNeuronsDlg::FillHostBox() {
  // Clearing and filling the box changes its text, which would otherwise run OnHostEdited and
  // disable the Delete button.
  const QSignalBlocker blocker(m_hostBox);
  m_hostBox->clear();
  // Items are added in list order, so a row of the box is also an index into m_hosts.
  for (const CHostAddress &host : m_hosts.m_hosts)
    m_hostBox->addItem(QString::fromStdString(host.m_name));
  // With no valid selection the address and port fields keep their text.
  if (const CHostAddress *selected = m_hosts.GetSelected()) {
    m_hostBox->setCurrentIndex(m_hosts.m_selected);
    ShowHost(*selected);
  }
}

void CReqExtNeuronsDlg::ShowHost(const CHostAddress &host) {
  const QSignalBlocker blocker(m_hostBox);
  m_hostBox->setEditText(QString::fromStdString(host.m_name));
  m_ip->setText(QString::fromStdString(host.m_ipAddress));
  m_port->setText(QString::number(host.m_port));
}

CHostAddress CReqExtNeuronsDlg::FieldHost() const {
  // Reads the fields and not the saved list, so a host can be used without saving it first. A port
  // text that is not a number gives port 0.
  return CHostAddress(m_ip->text().trimmed().toStdString(), m_port->text().toInt(),
                      m_hostBox->currentText().toStdString());
}

void CReqExtNeuronsDlg::OnHostSelected(int index) {
  // The constructor passes the index read from the file, which may lie outside the list; nothing
  // is selected or saved then.
  if (index < 0 || size_t(index) >= m_hosts.m_hosts.size())
    return;
  m_hosts.m_selected = index;
  {
    const QSignalBlocker blocker(m_hostBox);
    m_hostBox->setCurrentIndex(index);
  }
  ShowHost(m_hosts.m_hosts[size_t(index)]);
  m_delete->setEnabled(IsHostDeletable(m_hosts, index));
  // The selected index is part of the hosts file, so a mere change of selection is saved as well.
  SaveHostConnections();
}

// Edited fields no longer stand for the selected entry, while deleting works on that entry. The
// button is set again when a host is selected or saved.
void CReqExtNeuronsDlg::OnHostEdited() { m_delete->setEnabled(false); }

void CReqExtNeuronsDlg::OnSaveConnection() {
  const CHostAddress host = FieldHost();
  const int found = m_hosts.FindByName(host.m_name);
  // Protects the first entry under this exact name. The comparison is case-sensitive, so another
  // spelling counts as a different host.
  if (found == 0 && host.m_name == "LOCALHOST") {
    GetUiService().MessageBox("You cannot overwrite the LOCALHOST connection!\r\n"
                              "Enter another name for the connection, then retry.",
                              "Forbidden Action", MB_OK | MB_ICONERROR);
    return;
  }
  if (found >= 0) {
    if (GetUiService().MessageBox("Overwrite existing connection \"" + host.m_name + "\"", "Request",
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    // The host was found by its name, so only the address and port need replacing. The entry keeps
    // its place in the list.
    m_hosts.m_hosts[size_t(found)].m_ipAddress = host.m_ipAddress;
    m_hosts.m_hosts[size_t(found)].m_port = host.m_port;
    m_hosts.m_selected = found;
  } else {
    m_hosts.m_hosts.push_back(host);
    // The new host is the last entry: added to a list of three, it gets index 3.
    m_hosts.m_selected = int32_t(m_hosts.m_hosts.size() - 1);
  }
  FillHostBox();
  // Typing the new values had disabled the button, so its state is worked out again for the entry
  // now selected.
  m_delete->setEnabled(IsHostDeletable(m_hosts, m_hosts.m_selected));
  SaveHostConnections();
}

void CReqExtNeuronsDlg::OnDeleteConnection() {
  if (m_hosts.m_hosts.empty()) {
    GetUiService().MessageBox("There are no connections to be deleted!", "Error", MB_OK | MB_ICONERROR);
    return;
  }
  if (GetUiService().MessageBox("Permanently delete the selected Host Connection?", "Request",
                                MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // The entry to delete is given by the stored index, not by the name shown in the box.
  const int index = m_hosts.m_selected;
  if (index >= 0 && size_t(index) < m_hosts.m_hosts.size())
    m_hosts.m_hosts.erase(m_hosts.m_hosts.begin() + index);
  // Erasing shifts the later entries down, so the old index would name a different host; the
  // selection goes back to the first entry.
  m_hosts.m_selected = 0;
  FillHostBox();
  if (m_hosts.m_hosts.empty()) {
    const QSignalBlocker blocker(m_hostBox);
    // With no host left, FillHostBox has nothing to show, so the name is emptied here. The blocker
    // keeps this from counting as an edit.
    m_hostBox->setEditText(QString());
  }
  SaveHostConnections();
}

//===----------------------------------------------------------------------===//
// Listing
//===----------------------------------------------------------------------===//

void CReqExtNeuronsDlg::OnRequestNeurons() {
  CExtInterface *extInterface = CExtInterface::GetInstance();
  if (!extInterface)
    return;
  // A listing needs an active WebLink. Declining or failing to activate it returns before the old
  // rows are cleared.
  if (!extInterface->IsActive()) {
    if (GetUiService().MessageBox("The WebLink is currently not active!\r\n\r\nActivate Now?", "Request",
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
      return;
    if (!extInterface->Activate()) {
      GetUiService().MessageBox("Could not activate WebLink!", "Error", MB_OK | MB_ICONERROR);
      return;
    }
  }
  m_progress->setValue(0);
  const CHostAddress host = FieldHost();
  m_list->clear();
  // Rows and records are emptied together because SelectedRecords uses a row number as an index
  // into m_records.
  m_records.clear();
  m_capabilities->setEnabled(false);
  m_device->clear();
  m_device->show();
  // Disabled before the start so that no second request can be made from here while the listing
  // runs. OnPublisherNotify enables it again when the listing is done or an error is reported.
  m_request->setEnabled(false);
  // The server gets the address of m_channel, and its notices come back through that channel to
  // OnPublisherNotify. The call itself only starts the listing.
  switch (extInterface->GetServer().StartListing(host, &m_channel)) {
  case CKelvanorServer::EListingStart::started:
    return;
  case CKelvanorServer::EListingStart::alreadyRunning:
    // Enabled again when the running listing ends.
    GetUiService().MessageBox("Error in Requesting External Neurons!", kAppCaption, MB_OK);
    return;
  case CKelvanorServer::EListingStart::failed:
    GetUiService().MessageBox("Error in Requesting External Neurons!", kAppCaption, MB_OK);
    // The listing did not start, so the button is enabled here instead of waiting for a closing
    // notice.
    m_request->setEnabled(true);
    return;
  }
}

void CReqExtNeuronsDlg::OnPublisherNotify(int code) {
  CKelvanorServer *server = Server();
  if (!server)
    return;
  // Only the notices that queue a host take one (a "received" notice would
  // take the host of a later loss).
  CHostAddress host;
  // The server is asked for a lost host only when the code is neither of the two normal ones. If
  // it has none, the host is reset to an empty one for the texts below.
  if (code != WL_NOTIFY_RECEIVED && code != WL_NOTIFY_LIST_DONE && !server->TakeLostHost(host))
    host = CHostAddress();
  switch (code) {
  case WL_NOTIFY_RECEIVED:
    // The notice says only that something was received; its kind is read from the server. None of
    // these cases ends the listing, so the Request button stays disabled.
    switch (server->GetLastReceivedType()) {
    case WL_NEURON_COUNT:
      m_progress->setRange(0, 100);
      break;
    case WL_NEURON_INFO:
      m_progress->setValue(ListingProgress(server->GetReceivedCount(), server->GetExpectedCount()));
      break;
    case WL_NAME:
      m_device->setText(QString::fromStdString(server->GetPeerText()));
      m_device->show();
      break;
    case WL_CAPS:
      // From here on there are capabilities for OnViewCapabilities to look up.
      m_capabilities->setEnabled(true);
      break;
    default:
      break;
    }
    return;
  case WL_NOTIFY_LIST_DONE: {
    m_list->clear();
    // The fixed-width font is set at the first finished listing and kept for later ones.
    if (!m_fontSet) {
      QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      m_list->setFont(font);
      m_fontSet = true;
    }
    m_progress->setValue(100);
    // Copied from the server, so the rows and the later invoke or reassign work on the dialog's
    // own records.
    m_records = server->GetReceivedInfos();
    if (server->GetExpectedCount() != 0) {
      for (const CPubNeuronInfo &info : m_records) {
        // One row per record in the same order, which SelectedRecords relies on. Sorting the rows
        // would break that match.
        auto *item = new QTreeWidgetItem(m_list);
        // The stored index starts at 0 and the shown number at 1, so index 0 appears as 1.
        item->setText(0, QString::number(info.m_index + 1));
        item->setText(1, QString::fromStdString(info.m_name));
        item->setText(2, QString::fromStdString(NeuronTypeText(info.m_neuronType)));
      }
    } else {
      ShowNoticeBox("The connected device does not publish any neurons!", "Notification",
                    MB_OK | MB_ICONWARNING);
    }
    m_request->setEnabled(true);
    return;
  }
  default: {
    // Reported like every WebLink notice: the window stays usable.
    SWebLinkNotice notice;
    // The summary is set for each code, while the box text stays empty when ListingErrorText has
    // none for it.
    notice.summary = WebLinkNoticeSummary(code, host);
    notice.boxText = ListingErrorText(code, host).value_or(std::string());
    ReportWebLinkNotice(std::move(notice));
    // An error ends the wait for this listing, so the user can request again.
    m_request->setEnabled(true);
    return;
  }
  }
}

void CReqExtNeuronsDlg::ShowNoticeBox(const std::string &text, const std::string &caption,
                                      unsigned type) {
  // Another notice can arrive while a box is open. It is written to the error stream instead of
  // opening a second box on top.
  if (m_noticeBoxOpen) {
    std::string line = text;
    // Keeps the notice on one line. Each character is replaced singly, so a CR LF pair becomes two
    // spaces.
    for (char &c : line)
      if (c == '\r' || c == '\n')
        c = ' ';
    std::cerr << caption << ": " << line << '\n';
    return;
  }
  m_noticeBoxOpen = true;
  GetUiService().MessageBox(text, caption, type);
  m_noticeBoxOpen = false;
}

void CReqExtNeuronsDlg::OnViewCapabilities() {
  const CHostAddress host(m_ip->text().trimmed().toStdString(), m_port->text().toInt(), "?");
  // Stays empty when no connected client matches, which keeps that case apart from a client whose
  // capabilities value is 0.
  std::optional<uint32_t> caps;
  {
    // The client list is searched under the WebLink lock and the value is copied out. The block
    // ends before a box or dialog opens, so the lock is not held while the user reads it.
    std::lock_guard lock(g_weblinkLock);
    for (CKelvanorClient *client : g_connectedClients)
      if (client->GetAddress().IsEqual(host)) {
        caps = client->GetSocketInfo().m_caps;
        break;
      }
  }
  if (!caps) {
    // Switched off until another WL_CAPS notice arrives, since there is nothing to show for this
    // address.
    m_capabilities->setEnabled(false);
    GetUiService().MessageBox("Data not available! Try to request again!", "Error", MB_OK | MB_ICONERROR);
    return;
  }
  CViewDeviceCapsDlg dialog(*caps, this);
  dialog.exec();
}

//===----------------------------------------------------------------------===//
// Invoke and reassign
//===----------------------------------------------------------------------===//

std::vector<CPubNeuronInfo> CReqExtNeuronsDlg::SelectedRecords() const {
  std::vector<int> rows;
  for (QTreeWidgetItem *item : m_list->selectedItems())
    rows.push_back(m_list->indexOfTopLevelItem(item));
  // Qt does not promise the selected items in row order. Sorting makes rows picked as 5, then 2,
  // come out as 2, 5, so the neurons are handed on in list order.
  std::sort(rows.begin(), rows.end());
  std::vector<CPubNeuronInfo> records;
  for (int row : rows)
    if (row >= 0 && size_t(row) < m_records.size())
      records.push_back(m_records[size_t(row)]);
  return records;
}

void CReqExtNeuronsDlg::OnInvoke() {
  const bool selected = !m_list->selectedItems().isEmpty();
  // The first argument tells invoking (true) from reassigning (false). A refusal text ends the
  // action before the document is touched.
  if (auto refusal = ListOperationRefusal(true, IsThinkRunning(), IsTeachRunning(), !g_scriptIdle.load(), selected)) {
    GetUiService().MessageBox(*refusal, "Error", MB_OK | MB_ICONERROR);
    return;
  }
  const std::vector<CPubNeuronInfo> records = SelectedRecords();
  const CGrid *grid = m_doc.GetViewGrid();
  // Spacing 0 is passed when the document has no view grid or its snapping is off.
  const int32_t spacing = grid && grid->m_snapOn ? int32_t(grid->m_spacing) : 0;
  const int count = m_doc.InvokeExternNeurons(FieldHost(), records, spacing);
  // Takes both the count the document returned and the number of records asked for. The flag it
  // returns picks the caption and icon of the box.
  const auto [text, error] = ListOperationResult(true, count, int(records.size()));
  GetUiService().MessageBox(text, error ? "Error" : kAppCaption, error ? MB_OK | MB_ICONERROR : MB_OK);
}

void CReqExtNeuronsDlg::OnReassign() {
  const bool selected = !m_list->selectedItems().isEmpty();
  if (auto refusal = ListOperationRefusal(false, IsThinkRunning(), IsTeachRunning(), !g_scriptIdle.load(), selected)) {
    GetUiService().MessageBox(*refusal, "Error", MB_OK | MB_ICONERROR);
    return;
  }
  // Reassigning needs two selections: rows in this list, checked above, and extern neurons in the
  // net, checked here.
  if (!m_doc.m_selHasExtern) {
    GetUiService().MessageBox("No extern neurons selected in the net!", "Error", MB_OK | MB_ICONERROR);
    return;
  }
  // Asked only after the checks have passed, so the user does not confirm something that is then
  // refused.
  if (GetUiService().MessageBox("Reassign the selected neurons to the external neurons in the net\r\n"
                                "using the original neuron names of the source device as criterion?",
                                "Request", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  const std::vector<CPubNeuronInfo> records = SelectedRecords();
  // Works like OnInvoke from here, but passes no grid spacing.
  const int count = m_doc.ReassignExternNeurons(FieldHost(), records);
  const auto [text, error] = ListOperationResult(false, count, int(records.size()));
  GetUiService().MessageBox(text, error ? "Error" : kAppCaption, error ? MB_OK | MB_ICONERROR : MB_OK);
}

//===----------------------------------------------------------------------===//
// Closing
//===----------------------------------------------------------------------===//

void CReqExtNeuronsDlg::OfferToDropRows() {
  // Lists up to this length are kept without asking; the question comes from one row more.
  if (m_list->topLevelItemCount() <= kRowsKeptWithoutQuestion)
    return;
  if (GetUiService().MessageBox(kDropRowsQuestion, "Request", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  m_list->clear();
  m_records.clear();
  // The server holds its own copy of the received records, so it is told to drop them too. Rows,
  // records and that copy then go together.
  if (CKelvanorServer *server = Server())
    server->ClearReceivedInfos();
  m_progress->setValue(0);
}

void CReqExtNeuronsDlg::reject() {
  // Escape and closing the visible window also arrive here. Answering No only keeps the rows; the
  // dialog closes either way.
  OfferToDropRows();
  QDialog::reject();
}
