//===- SetPasswordDlg.h - The password dialog -------------------*- C++ -*-===//
//
// CSetPasswordDlg asks for the password of an encrypted file (open mode,
// with "Set as default (this Kelvanor session only)") or for a new password
// typed twice. "Display characters" shows the password in clear and then
// needs no confirmation.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

/// The password dialog "Enter Password".
class CSetPasswordDlg : public QDialog {
  Q_OBJECT

public:
  /// The most characters the fields take; the password's bytes (UTF-8) are
  /// limited to the key's size, CEncryption::kMaxPasswordLength (the script
  /// functions and the library take one byte less).
  static constexpr int kMaxLength = 32;

  /// \p openMode: the password of a file is asked for (no confirmation,
  /// "Set as default" offered); otherwise a new password is set.
  explicit CSetPasswordDlg(bool openMode, QWidget *parent = nullptr);

  std::string GetPassword() const;
  /// The "Set as default" state (open mode only).
  bool IsSetAsDefault() const;

  /// OK: refuses an empty password ("Password length must be at least one
  /// character!"), one of more bytes than a file password holds (kTooLong)
  /// and, when a confirmation is required, a different one ("Password
  /// confirmation mismatch!"), all captioned "Consistency check error"; the
  /// dialog then stays open.
  void accept() override;

  /// The message for a password longer than a file password can be.
  static constexpr const char *kTooLong =
      "The password is too long: it may hold at most 32 bytes, and a letter outside "
      "plain ASCII takes two to four of them!";

private:
  void OnDisplayCharacters();

  bool m_openMode;
  bool m_confirmationRequired;
  QLineEdit *m_password;
  QLineEdit *m_confirmation;
  QLabel *m_confirmationLabel;
  QCheckBox *m_displayCharacters;
  QCheckBox *m_setAsDefault;
};
