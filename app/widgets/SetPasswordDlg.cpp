//===- SetPasswordDlg.cpp - The password dialog ---------------------------===//

#include "app/widgets/SetPasswordDlg.h"

#include "core/Encryption.h"
#include "app/widgets/DialogHelp.h"
#include "platform/UiService.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Builds one dialog for two uses, chosen by the open mode fixed at construction: asking for an
// existing password, or setting a new one with a confirmation. The "Display characters" box drives
// OnDisplayCharacters, which recomputes m_confirmationRequired, and accept() reads that flag to
// decide whether the two fields must match. OK closes the dialog only through accept(), so the
// getters hold a checked password once it has been accepted.
CSetPasswordDlg::CSetPasswordDlg(bool openMode, QWidget *parent)
    : QDialog(parent), m_openMode(openMode), m_confirmationRequired(!openMode) {
  SetDialogHelpId(this, 241);
  setWindowTitle("Enter Password");
  auto *layout = new QVBoxLayout(this);
  auto *passwordLabel = new QLabel("Password (32 characters max):", this);
  layout->addWidget(passwordLabel);
  m_password = new QLineEdit(this);
  m_password->setObjectName("password");
  // Each label names its field for screen readers.
  passwordLabel->setBuddy(m_password);
  m_password->setMaxLength(kMaxLength);
  m_password->setEchoMode(QLineEdit::Password);
  layout->addWidget(m_password);
  m_confirmationLabel = new QLabel("Confirm password:", this);
  layout->addWidget(m_confirmationLabel);
  m_confirmation = new QLineEdit(this);
  m_confirmation->setObjectName("confirmation");
  m_confirmationLabel->setBuddy(m_confirmation);
  m_confirmation->setMaxLength(kMaxLength);
  m_confirmation->setEchoMode(QLineEdit::Password);
  layout->addWidget(m_confirmation);
  m_displayCharacters = new QCheckBox("Display characters", this);
  m_displayCharacters->setObjectName("displayCharacters");
  layout->addWidget(m_displayCharacters);
  m_setAsDefault = new QCheckBox("Set as default (this Kelvanor session only)", this);
  m_setAsDefault->setObjectName("setAsDefault");
  layout->addWidget(m_setAsDefault);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSetPasswordDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSetPasswordDlg::reject);
  connect(m_displayCharacters, &QCheckBox::toggled, this, &CSetPasswordDlg::OnDisplayCharacters);

  m_setAsDefault->setChecked(false);
  m_confirmation->setVisible(!openMode);
  m_confirmationLabel->setVisible(!openMode);
  m_setAsDefault->setVisible(openMode);
  m_password->setFocus();
}

// Shows or masks the password and recomputes whether it must be confirmed. When a new password is
// set, ticking the box hides the confirmation and unticking brings it back with its earlier text,
// which then has to match again. The confirmation's own echo mode can stay masked, as that field
// is hidden while characters are displayed.
void CSetPasswordDlg::OnDisplayCharacters() {
  const bool display = m_displayCharacters->isChecked();
  m_password->setEchoMode(display ? QLineEdit::Normal : QLineEdit::Password);
  m_confirmationRequired = !display && !m_openMode;
  m_confirmation->setVisible(m_confirmationRequired);
  m_confirmationLabel->setVisible(m_confirmationRequired);
  m_password->setFocus();
}

// Returns UTF-8, the encoding whose bytes accept() counts.
std::string CSetPasswordDlg::GetPassword() const { return m_password->text().toStdString(); }

bool CSetPasswordDlg::IsSetAsDefault() const { return m_openMode && m_setAsDefault->isChecked(); }

void CSetPasswordDlg::accept() {
  static const char *const kCaption = "Consistency check error";
  if (m_password->text().isEmpty()) {
    GetUiService().MessageBox("Password length must be at least one character!", kCaption,
                              MB_OK | MB_ICONERROR);
    return;
  }
  // The field's maximum length counts UTF-16 units, not bytes: 32 letters "é" fit the field but
  // take 64 bytes in UTF-8.
  if (size_t(m_password->text().toUtf8().size()) > CEncryption::kMaxPasswordLength) {
    GetUiService().MessageBox(kTooLong, kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  // A hidden confirmation is not compared, so text left in it cannot block OK.
  if (m_confirmationRequired && m_password->text() != m_confirmation->text()) {
    GetUiService().MessageBox("Password confirmation mismatch!", kCaption, MB_OK | MB_ICONERROR);
    return;
  }
  QDialog::accept();
}
