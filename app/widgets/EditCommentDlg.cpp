//===- EditCommentDlg.cpp - The comment dialog ----------------------------===//

#include "app/widgets/EditCommentDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "app/widgets/LongTextEdit.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <utility>

// Edits a comment in a CLongTextEdit and closes only after the edit has handed back and released
// its text. OK chains ReadText, ReleaseText and QDialog::accept through callbacks; Cancel skips
// the reading.
CEditCommentDlg::CEditCommentDlg(const std::string &caption, std::string comment,
                                 QWidget *parent)
    : QDialog(parent) {
  SetDialogHelpId(this, 153);
  setWindowTitle(QString::fromUtf8(caption));
  auto *layout = new QVBoxLayout(this);
  m_edit = new CLongTextEdit(this);
  m_edit->setObjectName("comment");
  m_edit->setMinimumSize(360, 160);
  layout->addWidget(m_edit);
  m_buttons = AddOkCancelButtons(this, layout);
  m_edit->SetText(std::move(comment));
}

void CEditCommentDlg::accept() {
  // A second OK or Cancel while the text is still being read or released is ignored, so the chain
  // cannot start twice.
  if (m_reading)
    return;
  m_reading = true;
  m_buttons->setEnabled(false);
  m_edit->ReadText([this](std::string text) {
    m_comment = std::move(text);
    m_edit->ReleaseText([this] {
      m_reading = false;
      m_buttons->setEnabled(true);
      // The qualified call reaches the base class; a plain accept() would start the reading again.
      QDialog::accept();
    });
  });
}

void CEditCommentDlg::reject() {
  if (m_reading)
    return;
  m_reading = true;
  m_buttons->setEnabled(false);
  m_edit->ReleaseText([this] {
    m_reading = false;
    m_buttons->setEnabled(true);
    QDialog::reject();
  });
}
