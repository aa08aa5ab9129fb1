//===- EditCommentDlg.cpp - The comment dialog ----------------------------===//

#include "app/widgets/EditCommentDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

CEditCommentDlg::CEditCommentDlg(const std::string &caption, const std::string &comment,
                                 QWidget *parent)
    : QDialog(parent) {
  SetDialogHelpId(this, 153);
  setWindowTitle(QString::fromUtf8(caption));
  auto *layout = new QVBoxLayout(this);
  m_edit = new QPlainTextEdit(this);
  m_edit->setObjectName("comment");
  QString text = QString::fromUtf8(comment);
  text.replace("\r\n", "\n");
  m_edit->setPlainText(text);
  m_edit->setMinimumSize(360, 160);
  layout->addWidget(m_edit);
  AddOkCancelButtons(this, layout);
}

std::string CEditCommentDlg::GetComment() const {
  QString text = m_edit->toPlainText();
  text.replace("\n", "\r\n");
  return text.toStdString();
}
