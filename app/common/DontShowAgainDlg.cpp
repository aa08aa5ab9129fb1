//===- DontShowAgainDlg.cpp - The hint box --------------------------------===//

#include "app/common/DontShowAgainDlg.h"

#include "app/common/Hints.h"
#include "app/widgets/DialogHelp.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds one box with both buttons and lets SetMessage adapt it to a hint's caption, text and
// answers. Each button ends in accept or reject, which QDialog routes through done; there the
// check box is written to the hint's flag before the dialog closes. ShowHintBox runs the whole
// sequence: construct, SetMessage, then a modal exec whose result becomes the bool.
CDontShowAgainDlg::CDontShowAgainDlg(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 210);
  setWindowTitle("Info");
  auto *layout = new QVBoxLayout(this);
  m_text = new QLabel(this);
  m_text->setObjectName("text");
  m_text->setWordWrap(true);
  layout->addWidget(m_text);
  m_dontShowAgain = new QCheckBox("Don't show this message again", this);
  m_dontShowAgain->setObjectName("dontShowAgain");
  layout->addWidget(m_dontShowAgain);
  auto *buttons = new QHBoxLayout;
  m_ok = new QPushButton("OK", this);
  m_ok->setObjectName("ok");
  m_ok->setDefault(true);
  m_cancel = new QPushButton("Cancel", this);
  m_cancel->setObjectName("cancel");
  m_cancel->setVisible(false);
  buttons->addStretch();
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDontShowAgainDlg::SetMessage(int hint, const std::string &argument) {
  m_hint = hint;
  // Starts unticked for each message, so the flag done stores reflects this showing and not a tick
  // left from an earlier hint.
  m_dontShowAgain->setChecked(false);
  // The number is already in m_hint here, so done sees the same out-of-range value and skips the
  // flag.
  if (hint < 0 || hint >= HINT_COUNT) {
    setWindowTitle("Info");
    m_text->clear();
    return;
  }
  const SHint &entry = GetHint(hint);
  setWindowTitle(QString::fromUtf8(entry.caption.data(), qsizetype(entry.caption.size())));
  // The texts end their lines with CR LF; a label needs only LF.
  QString text = QString::fromStdString(FormatHintText(hint, argument));
  m_text->setText(text.remove('\r'));
  m_ok->setText(entry.yesNo ? "Yes" : "OK");
  m_cancel->setText("No");
  m_cancel->setVisible(entry.yesNo);
  m_cancel->setEnabled(entry.yesNo);
}

void CDontShowAgainDlg::done(int result) {
  // Runs for No and Escape as well as OK; an unticked box writes 0, which clears a flag set
  // earlier.
  if (m_hint >= 0 && m_hint < HINT_COUNT)
    SetHintSuppressed(m_hint, m_dontShowAgain->isChecked());
  QDialog::done(result);
}

bool ShowHintBox(int hint, const std::string &argument, QWidget *parent) {
  CDontShowAgainDlg box(parent);
  box.SetMessage(hint, argument);
  return box.exec() == QDialog::Accepted;
}
