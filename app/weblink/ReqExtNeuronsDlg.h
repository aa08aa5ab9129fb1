//===- ReqExtNeuronsDlg.h - The External Neurons Manager --------*- C++ -*-===//
//
// CReqExtNeuronsDlg ("External Neurons Manager", modeless) keeps the user's
// host connections (the hosts file), lists the public neurons of a remote
// instance through the WebLink server, and invokes external neurons for the
// chosen rows or rebinds the net's selected external neurons to them. While
// it lists, it is the server's owner window: the server's notices reach it
// through its own message channel and drive the progress bar, the device
// text and the rows. The rules and texts are WebLinkTexts.h's.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/PubNeuronInfo.h"
#include "platform/MessageChannel.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class CHostAddress;
class CHostList;
class CKelvanorDoc;
class CKelvanorServer;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

/// The External Neurons Manager (see the file comment).
class CReqExtNeuronsDlg : public QDialog {
  Q_OBJECT

public:
  /// A manager over \p hosts, read from and written to \p dataPath (the
  /// program folder's \p programPath is read when that is missing); \p doc
  /// takes the invoked neurons.
  CReqExtNeuronsDlg(CKelvanorDoc &doc, CHostList &hosts, std::string dataPath,
                    std::string programPath, QWidget *parent = nullptr);
  /// The server has no owner window any more.
  ~CReqExtNeuronsDlg() override;

  /// Reads the hosts file (saving it to the data folder when it came from
  /// the program folder) and fills the host box.
  void LoadHostConnections();
  /// Writes the hosts file; "Could not save host connections file!" when it
  /// cannot.
  void SaveHostConnections();
  void FillHostBox();

  void OnHostSelected(int index);
  void OnHostEdited();
  void OnSaveConnection();
  void OnDeleteConnection();
  void OnRequestNeurons();
  void OnViewCapabilities();
  void OnInvoke();
  void OnReassign();
  /// A notice of the server while this window owns it.
  void OnPublisherNotify(int code);

  // The controls, for the program's tests.
  QComboBox *HostBox() const { return m_hostBox; }
  QLineEdit *IpField() const { return m_ip; }
  QLineEdit *PortField() const { return m_port; }
  QLineEdit *DeviceField() const { return m_device; }
  QTreeWidget *List() const { return m_list; }
  QProgressBar *Progress() const { return m_progress; }
  QPushButton *Button(const char *text) const;
  /// The channel the server posts its notices to while this window owns it.
  CMessageChannel &Channel() { return m_channel; }

protected:
  /// "Close", Escape and the window's close: with more than 1000 rows asks
  /// whether to drop them; then hides.
  void reject() override;

private:
  /// The host of the fields (name "?" for \p unnamed).
  CHostAddress FieldHost() const;
  void ShowHost(const CHostAddress &host);
  /// The records of the selected rows.
  std::vector<CPubNeuronInfo> SelectedRecords() const;
  CKelvanorServer *Server() const;
  /// Asks before the rows go when there are many; true: closing goes on.
  void OfferToDropRows();
  /// A box that a peer's notice opens: one at a time, the rest logged.
  void ShowNoticeBox(const std::string &text, const std::string &caption, unsigned type);

  CKelvanorDoc &m_doc;
  CHostList &m_hosts;
  std::string m_dataPath;
  std::string m_programPath;
  CMessageChannel m_channel;
  std::vector<CPubNeuronInfo> m_records;
  bool m_fontSet = false;
  bool m_noticeBoxOpen = false;

  QComboBox *m_hostBox = nullptr;
  QLineEdit *m_ip = nullptr;
  QLineEdit *m_port = nullptr;
  QLineEdit *m_device = nullptr;
  QTreeWidget *m_list = nullptr;
  QProgressBar *m_progress = nullptr;
  QPushButton *m_save = nullptr;
  QPushButton *m_delete = nullptr;
  QPushButton *m_request = nullptr;
  QPushButton *m_capabilities = nullptr;
  QPushButton *m_invoke = nullptr;
  QPushButton *m_reassign = nullptr;
};
