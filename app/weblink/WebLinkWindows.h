//===- WebLinkWindows.h - The program's side of WebLink ---------*- C++ -*-===//
//
// CWebLinkWindows is what WebLink needs of the program and what the
// "WebLink" menu does. It installs the program's socket notifier host (Qt's
// event loop) and its IWebLinkServices: the document, the connection
// manager's refresh, the hosts list that decides which peers are accepted
// besides loopback ones, the peers' run notices, which it posts to the
// document's first view, and the refused peers, which it reports as WebLink
// notices. It reads the limit of accepted connections from the profile. It makes the main window (the document's channel)
// the server's owner window, gives the document its WebLink hooks, keeps
// the hosts list (read when it is made and each time the External Neurons
// Manager opens) and owns the two modeless windows: the External Neurons
// Manager and the TCP Connection Manager.
//
// The menu's operations are members; the main window's wiring registers
// them with their enable rules. Without a WebLink interface (tests without
// an application) switching WebLink on does nothing.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/weblink/HostList.h"
#include "platform/DrawContext.h"
#include "weblink/WebLinkServices.h"

#include <memory>
#include <string>

class CKelvanorDoc;
class CQtSocketNotifierHost;
class CReqExtNeuronsDlg;
class CTcpConnectManager;
class QWidget;

/// Where the WebLink windows keep their files and places.
struct SWebLinkPlaces {
  /// The user data folder and the program folder (each with "Config").
  std::string dataFolder;
  std::string programFolder;
  /// The windows' stored screen rectangles (null: not kept).
  CRect *externalNeuronsRect = nullptr;
  CRect *activeConnectionsRect = nullptr;
};

/// The program's side of WebLink (see the file comment).
class CWebLinkWindows final : public IWebLinkServices {
public:
  CWebLinkWindows(CKelvanorDoc &doc, QWidget *parent, SWebLinkPlaces places);
  /// Stores the windows' places, switches WebLink off and takes the
  /// program's services and notifier host out again.
  ~CWebLinkWindows() override;
  CWebLinkWindows(const CWebLinkWindows &) = delete;
  CWebLinkWindows &operator=(const CWebLinkWindows &) = delete;

  // The "WebLink" menu.
  void ActivateWeblink();
  void DeactivateWeblink();
  void OnServerSettings();
  void OnExternalNeuronsManager();
  void OnActiveConnections();
  void OnReconnectExternNeurons();
  void OnToggleRemoteThink();
  void OnToggleSyncDuringThink();
  void OnToggleNagle();
  static bool IsWeblinkActive();

  CHostList &Hosts() { return m_hosts; }
  CReqExtNeuronsDlg *ExternalNeuronsManager() const { return m_extNeurons.get(); }
  CTcpConnectManager *ConnectionManager() const { return m_connections.get(); }
  /// Stores the windows' places in the rectangles.
  void StoreSettings();

  // IWebLinkServices.
  bool HasDocument() override;
  void PrepareNet() override;
  void RefreshConnectionManager() override;
  bool IsKnownHost(const std::string &ipAddress) override;
  void OnPeerRunNotice(uint8_t type) override;
  void OnConnectionRefused(const std::string &ipAddress, int port, int limit) override;
  /// Queues the notice to the GUI thread (a run thread tells it).
  void OnPeerStalled(const CHostAddress &host, const std::string &peerText) override;

  /// The profile key of the most connections accepted from clients at a
  /// time (kDefaultMaxAcceptedConnections when absent).
  static constexpr const char *kMaxConnectionsKey = "WebLink/MaxConnections";
  /// Reads that setting from the profile into g_maxAcceptedConnections.
  static void LoadConnectionLimit();

private:
  CKelvanorDoc &m_doc;
  QWidget *m_parent;
  SWebLinkPlaces m_places;
  CHostList m_hosts;
  std::unique_ptr<CQtSocketNotifierHost> m_notifier;
  std::unique_ptr<CReqExtNeuronsDlg> m_extNeurons;
  std::unique_ptr<CTcpConnectManager> m_connections;
  IWebLinkServices *m_previousServices = nullptr;
};
