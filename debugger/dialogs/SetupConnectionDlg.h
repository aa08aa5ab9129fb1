//===- SetupConnectionDlg.h - Where the main program runs -------*- C++ -*-===//
//
// CSetupConnectionDlg ("Dialog", group "Connection Setup") asks on which
// computer Kelvanor runs: this one, or a remote host named in the edit. The
// debugger link is a local socket, so the remote choice is not offered: its
// button stays disabled with the reason beside it. A host stored before
// still shows, chosen, in the (disabled) edit and is kept on OK; choosing
// "this computer" empties it.
//
// The choice's rules are plain functions (SConnectionChoice) below the
// dialog.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QLabel;
class QRadioButton;

/// Whether a remote host can be chosen: no, the link is a local socket.
inline constexpr bool kRemoteHostOffered = false;
/// Why the remote choice is disabled.
inline constexpr const char *kRemoteHostReason =
    "The debugger link is a local socket: Kelvanor must run on this computer.";

/// The dialog's values: the location (0 this computer, 1 remote host) and
/// the host text.
struct SConnectionChoice {
  int location = 0;
  std::string host;

  bool operator==(const SConnectionChoice &) const = default;
};

/// The choice the dialog starts with for the stored \p host: remote with
/// the host when it is not empty, else this computer.
SConnectionChoice StartConnectionChoice(const std::string &host);
/// Chooses \p location: this computer empties the host.
void ChooseConnectionLocation(SConnectionChoice &choice, int location);
/// Whether the host edit takes input for \p choice.
bool IsHostEditEnabled(const SConnectionChoice &choice);

/// The connection set-up dialog (see the file comment).
class CSetupConnectionDlg : public QDialog {
  Q_OBJECT

public:
  /// A dialog that starts with the stored \p host.
  explicit CSetupConnectionDlg(const std::string &host, QWidget *parent = nullptr);

  /// The host after OK.
  const std::string &GetHost() const { return m_choice.host; }

  QRadioButton *ThisComputer() const { return m_thisComputer; }
  QRadioButton *RemoteHost() const { return m_remoteHost; }
  QLineEdit *HostEdit() const { return m_hostEdit; }
  QLabel *Reason() const { return m_reason; }

private:
  /// A click on either radio button.
  void OnLocationChoice();
  /// The controls from the choice.
  void ShowChoice();

  SConnectionChoice m_choice;
  QRadioButton *m_thisComputer;
  QRadioButton *m_remoteHost;
  QLineEdit *m_hostEdit;
  QLabel *m_reason;
};
