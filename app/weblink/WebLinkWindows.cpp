//===- WebLinkWindows.cpp - The program's side of WebLink -----------------===//

#include "app/weblink/WebLinkWindows.h"

#include "app/weblink/QtSocketNotifier.h"
#include "app/weblink/ReqExtNeuronsDlg.h"
#include "app/weblink/TcpConnectManager.h"
#include "app/weblink/WebLinkNoticeReporter.h"
#include "app/weblink/WebLinkDialogs.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"
#include "weblink/ExtInterface.h"
#include "weblink/KelvanorClient.h"
#include "weblink/KelvanorServer.h"
#include "weblink/WebLinkProtocol.h"

#include <QCoreApplication>
#include <QRect>
#include <QSettings>
#include <QWidget>

#include <algorithm>
#include <mutex>

namespace {

/// Moves \p window to \p rect unless it is null or empty.
void MoveToSaved(QWidget &window, const CRect *rect) {
  // An empty rectangle means no place was saved; the window then keeps the place it has.
  if (!rect || rect->Width() <= 0 || rect->Height() <= 0)
    return;
  window.setGeometry(rect->left, rect->top, rect->Width(), rect->Height());
}

/// Stores \p window's place in \p rect unless it is null or minimised.
void StorePlace(const QWidget *window, CRect *rect) {
  // Leaves the rectangle as it was for a window that was never opened or is minimised, so the last
  // good place survives.
  if (!window || !rect || window->isMinimized())
    return;
  // geometry() and setGeometry() both leave out the window frame, so storing and restoring does
  // not shift the window by its title bar. The right and bottom edges are left + width and top +
  // height: left 100 and width 400 give 500, where QRect::right() would say 499.
  const QRect geometry = window->geometry();
  *rect = CRect(geometry.left(), geometry.top(), geometry.left() + geometry.width(),
                geometry.top() + geometry.height());
}

void ShowNormally(QWidget &window) {
  // show() alone would leave a minimised window minimised. Raising and activating below matter for
  // a window that is already open behind others.
  if (window.isMinimized())
    window.showNormal();
  else
    window.show();
  window.raise();
  window.activateWindow();
}

} // namespace

// Hooks this object into WebLink: notifier host, services, server owner and the document's two
// callbacks. The destructor undoes each of them, so a hook added here needs its counterpart there.
// The document must outlive this object, and so must the rectangles in the places, which the
// destructor still writes.
CWebLinkWindows::CWebLinkWindows(CKelvanorDoc &doc, QWidget *parent, SWebLinkPlaces places)
    : m_doc(doc), m_parent(parent), m_places(std::move(places)) {
  m_hosts.Load(HostsFilePath(m_places.dataFolder), HostsFilePath(m_places.programFolder));
  // A notifier host that is already installed is kept. m_notifier is set only when this object
  // installed its own, and the destructor reads it as that mark.
  if (!GetSocketNotifierHost()) {
    m_notifier = std::make_unique<CQtSocketNotifierHost>();
    SetSocketNotifierHost(m_notifier.get());
  }
  LoadConnectionLimit();
  // The earlier services are remembered and put back by the destructor, so nested objects have to
  // go in the reverse order of their creation.
  m_previousServices = SetWebLinkServices(this);
  if (CExtInterface *extInterface = CExtInterface::GetInstance())
    extInterface->GetServer().SetOwner(&m_doc.GetChannel());
  // The callbacks capture nothing and look the interface up at each call, so they also work when
  // there is none: listening then reports false and closing does nothing.
  m_doc.m_startServerListening = [] {
    CExtInterface *extInterface = CExtInterface::GetInstance();
    return extInterface && extInterface->StartListening();
  };
  m_doc.m_closeWeblinkConnections = [] {
    if (CExtInterface *extInterface = CExtInterface::GetInstance())
      extInterface->CloseConnections();
  };
}

CWebLinkWindows::~CWebLinkWindows() {
  // Must come before the windows are reset below: StorePlace finds no window afterwards and would
  // store nothing.
  StoreSettings();
  m_doc.m_startServerListening = {};
  m_doc.m_closeWeblinkConnections = {};
  if (CExtInterface *extInterface = CExtInterface::GetInstance()) {
    // The server was given the document's channel in the constructor and must not keep it past
    // this object.
    extInterface->GetServer().SetOwner(nullptr);
    // The sockets are watched by the notifier host that goes here.
    if (m_notifier)
      extInterface->Deactivate();
  }
  m_extNeurons.reset();
  m_connections.reset();
  SetWebLinkServices(m_previousServices);
  // Uninstalls the host only if it is still the one in place, so a host set by others in the
  // meantime stays.
  if (m_notifier && GetSocketNotifierHost() == m_notifier.get())
    SetSocketNotifierHost(nullptr);
}

void CWebLinkWindows::StoreSettings() {
  StorePlace(m_extNeurons.get(), m_places.externalNeuronsRect);
  StorePlace(m_connections.get(), m_places.activeConnectionsRect);
}

//===----------------------------------------------------------------------===//
// The "WebLink" menu
//===----------------------------------------------------------------------===//

bool CWebLinkWindows::IsWeblinkActive() { return !g_weblinkInactive.load(); }

// Brings the net's structure up to date, offers to allow server operation, activates WebLink if it
// is inactive and then builds the net's WebLink lists. When activation fails, it reports the
// reason and leaves the lists alone.
void CWebLinkWindows::ActivateWeblink() {
  CNeuronNet &net = m_doc.Net();
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  const bool published = std::any_of(net.GetNeurons().begin(), net.GetNeurons().end(),
                                     [](const CNeuron *neuron) { return neuron->m_weblinkMode == 1; });
  // The question comes last in the condition, so it is asked only when no script runs, a neuron is
  // public and server operation is off. Answering no does not stop the activation.
  if (g_scriptIdle.load() && published && !g_serverOperationEnabled.load() &&
      m_doc.ShowMessage("There are public neurons in the net but the server operation\r\n"
                        "of Kelvanor is currently not enabled.\r\n"
                        "Thus clients will not be able to access these neurons.\r\n"
                        "Do you want to allow operation as server now?",
                        "Request", MB_YESNO | MB_ICONQUESTION) == IDYES)
    g_serverOperationEnabled = true;
  // Set only after the question, so that the user does not answer it under a wait cursor.
  CWaitCursor wait;
  CExtInterface *extInterface = CExtInterface::GetInstance();
  // Activate is called only while WebLink is inactive; when it is already active, this falls
  // through to rebuilding the lists, as OnReconnectExternNeurons does. A missing interface counts
  // as a failure.
  if (g_weblinkInactive.load() && (!extInterface || !extInterface->Activate())) {
    // The reason (the port is taken, the address cannot be used) follows.
    std::string text = "Unable to Activate Web Link!";
    if (extInterface && !extInterface->GetActivationFailure().empty())
      text += "\n\n" + extInterface->GetActivationFailure();
    m_doc.ReportError(text, text, "Error");
    return;
  }
  net.BuildWeblinkLists();
}

void CWebLinkWindows::DeactivateWeblink() {
  CWaitCursor wait;
  if (CExtInterface *extInterface = CExtInterface::GetInstance())
    extInterface->Deactivate();
}

void CWebLinkWindows::OnServerSettings() {
  CExtInterface *extInterface = CExtInterface::GetInstance();
  if (!extInterface)
    return;
  // Read once before the dialog runs: the same value tells the dialog the state and decides below
  // whether its result counts.
  const bool active = IsWeblinkActive();
  CHostAddress &address = extInterface->m_serverAddress;
  CIPAddressDlg dialog(address.m_ipAddress, address.m_port, g_serverOperationEnabled.load(), active,
                       m_parent);
  // While WebLink is active, even an accepted dialog changes nothing. Otherwise the values go
  // straight into the interface's own address, which "address" refers to.
  if (dialog.exec() != QDialog::Accepted || active)
    return;
  address.m_ipAddress = dialog.GetIpAddress();
  address.m_port = dialog.GetPort();
  g_serverOperationEnabled = dialog.IsServerAllowed();
}

void CWebLinkWindows::OnExternalNeuronsManager() {
  // The dialog is built at the first call and kept. The saved place is applied only then, so later
  // calls bring it back where the user left it.
  if (!m_extNeurons) {
    m_extNeurons = std::make_unique<CReqExtNeuronsDlg>(
        m_doc, m_hosts, HostsFilePath(m_places.dataFolder), HostsFilePath(m_places.programFolder),
        m_parent);
    ShowNormally(*m_extNeurons);
    MoveToSaved(*m_extNeurons, m_places.externalNeuronsRect);
    return;
  }
  ShowNormally(*m_extNeurons);
}

void CWebLinkWindows::OnActiveConnections() {
  if (!m_connections) {
    m_connections = std::make_unique<CTcpConnectManager>(m_parent);
    MoveToSaved(*m_connections, m_places.activeConnectionsRect);
  }
  ShowNormally(*m_connections);
}

void CWebLinkWindows::OnReconnectExternNeurons() {
  CWaitCursor wait;
  m_doc.Net().BuildWeblinkLists();
}

void CWebLinkWindows::OnToggleRemoteThink() { g_remoteThinkEnabled = !g_remoteThinkEnabled.load(); }

void CWebLinkWindows::OnToggleSyncDuringThink() {
  g_weblinkSyncDuringThink = !g_weblinkSyncDuringThink.load();
}

void CWebLinkWindows::OnToggleNagle() { SetTcpNoDelay(!g_nagleEnabled.load()); }

//===----------------------------------------------------------------------===//
// What WebLink asks of the program
//===----------------------------------------------------------------------===//

bool CWebLinkWindows::HasDocument() { return g_currentDoc.load() != nullptr; }

void CWebLinkWindows::PrepareNet() {
  CNeuronNet &net = m_doc.Net();
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
}

void CWebLinkWindows::RefreshConnectionManager() {
  // The window exists only once the user has opened it; RefillList runs again from scratch when it
  // is there.
  if (!m_connections)
    return;
  m_connections->RefillList();
  m_connections->UpdateButtons();
}

bool CWebLinkWindows::IsKnownHost(const std::string &ipAddress) {
  return m_hosts.HasAddress(ipAddress);
}

void CWebLinkWindows::OnPeerRunNotice(uint8_t type) {
  // Only queued here (the WebLink locks are held): the view acts on it.
  if (type == weblink::WL_THINK_START)
    m_doc.GetChannel().Post(WM_APP_REMOTE_THINK, 0, 0);
  else
    m_doc.GetChannel().Post(WM_APP_REMOTE_RUN, type, 0);
}

void CWebLinkWindows::OnConnectionRefused(const std::string &ipAddress, int port, int limit) {
  // The socket data are copied under g_weblinkLock, and the lock is released at the end of the
  // block, before the notice and the window refresh touch the GUI. Only accepted connections are
  // taken, as the limit is about those.
  std::vector<CSocketInfo> accepted;
  {
    std::lock_guard lock(g_weblinkLock);
    for (CKelvanorClient *client : g_connectedClients)
      if (client->IsAccepted())
        accepted.push_back(client->GetSocketInfo());
  }
  ReportWebLinkNotice(
      ConnectionRefusedNotice(ipAddress, port, limit, ConnectionHoldersText(accepted)));
  // The connection manager shows that the limit is reached.
  RefreshConnectionManager();
}

void CWebLinkWindows::OnPeerStalled(const CHostAddress &host, const std::string &peerText) {
  // The notice is built here, while the references are valid, and the lambda carries its own copy.
  // The queued call runs later on the application object's thread, so the caller neither touches
  // widgets nor waits.
  SWebLinkNotice notice = StalledPeerNotice(host, peerText);
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [notice] { ReportWebLinkNotice(notice); },
      Qt::QueuedConnection);
}

void CWebLinkWindows::LoadConnectionLimit() {
  constexpr int kMost = 100000;
  bool ok = false;
  // A missing setting gives the default. A stored 0 becomes 1 and 250000 becomes 100000, while a
  // text that is no number clears ok and gives the default instead of toInt's 0.
  const int limit = QSettings().value(kMaxConnectionsKey, kDefaultMaxAcceptedConnections).toInt(&ok);
  g_maxAcceptedConnections = ok ? std::clamp(limit, 1, kMost) : kDefaultMaxAcceptedConnections;
}
