//===- SetupConnectionDlg.cpp - Where the main program runs ---------------===//

#include "debugger/dialogs/SetupConnectionDlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

// Keeps the answer as a plain SConnectionChoice and makes the controls follow it. A stored host
// decides the start: an empty one gives location 0, "pc2" gives location 1. Clicks change the
// choice through ChooseConnectionLocation and then redraw through ShowChoice, while typing writes
// the host straight into it.
SConnectionChoice StartConnectionChoice(const std::string &host) {
  SConnectionChoice choice{host.empty() ? 0 : 1, host};
  ChooseConnectionLocation(choice, choice.location);
  return choice;
}

void ChooseConnectionLocation(SConnectionChoice &choice, int location) {
  // Values other than 1 count as this computer: 2 becomes 0 and so also clears the host.
  choice.location = location == 1 ? 1 : 0;
  if (choice.location == 0)
    choice.host.clear();
}

bool IsHostEditEnabled(const SConnectionChoice &choice) {
  // While kRemoteHostOffered is false this is false for both locations, so a stored host can be
  // seen but not edited.
  return kRemoteHostOffered && choice.location == 1;
}

CSetupConnectionDlg::CSetupConnectionDlg(const std::string &host, QWidget *parent)
    : QDialog(parent), m_choice(StartConnectionChoice(host)) {
  setWindowTitle("Dialog");
  setObjectName("setupConnectionDialog");
  auto *layout = new QVBoxLayout(this);
  auto *group = new QGroupBox("Connection Setup", this);
  auto *groupLayout = new QVBoxLayout(group);
  m_thisComputer = new QRadioButton("Kelvanor runs on this computer", group);
  m_thisComputer->setObjectName("thisComputer");
  m_remoteHost = new QRadioButton("Kelvanor runs on a different computer (remote host)", group);
  m_remoteHost->setObjectName("remoteHost");
  m_reason = new QLabel(kRemoteHostReason, group);
  m_reason->setObjectName("remoteReason");
  m_reason->setWordWrap(true);
  auto *label = new QLabel("Name of computer that runs Kelvanor within the local network:", group);
  m_hostEdit = new QLineEdit(group);
  m_hostEdit->setObjectName("host");
  label->setBuddy(m_hostEdit);
  groupLayout->addWidget(m_thisComputer);
  groupLayout->addWidget(m_remoteHost);
  groupLayout->addWidget(m_reason);
  groupLayout->addWidget(label);
  groupLayout->addWidget(m_hostEdit);
  layout->addWidget(group);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);

  // clicked comes from the user and not from setChecked, so ShowChoice can set the buttons without
  // re-entering OnLocationChoice.
  connect(m_thisComputer, &QRadioButton::clicked, this, &CSetupConnectionDlg::OnLocationChoice);
  connect(m_remoteHost, &QRadioButton::clicked, this, &CSetupConnectionDlg::OnLocationChoice);
  // textEdited, unlike textChanged, is silent on setText, so filling the edit in ShowChoice does
  // not write back into the choice.
  connect(m_hostEdit, &QLineEdit::textEdited, this,
          [this](const QString &text) { m_choice.host = text.toStdString(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  ShowChoice();
}

// Choosing this computer drops the host, and ShowChoice then disables the remote button, so the
// user cannot switch back in the same dialog.
void CSetupConnectionDlg::OnLocationChoice() {
  ChooseConnectionLocation(m_choice, m_remoteHost->isChecked() ? 1 : 0);
  ShowChoice();
}

void CSetupConnectionDlg::ShowChoice() {
  // The two buttons exclude each other as children of one group box. Qt ignores unchecking the
  // checked one, so going from 0 to 1 takes effect on the next line, which checks the other.
  m_thisComputer->setChecked(m_choice.location == 0);
  m_remoteHost->setChecked(m_choice.location == 1);
  // The remote choice stays disabled unless it is the stored one.
  m_remoteHost->setEnabled(kRemoteHostOffered || m_choice.location == 1);
  m_reason->setVisible(!kRemoteHostOffered);
  m_hostEdit->setText(QString::fromStdString(m_choice.host));
  m_hostEdit->setEnabled(IsHostEditEnabled(m_choice));
}
