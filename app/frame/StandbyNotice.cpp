//===- StandbyNotice.cpp - The notice of a failed standby suppression ----===//

#include "app/frame/StandbyNotice.h"

#include <QMessageBox>

CStandbyNotice::CStandbyNotice(std::function<QWidget *()> parent, UnattendedNote unattended)
    : m_parent(std::move(parent)), m_unattended(std::move(unattended)) {}

void CStandbyNotice::Tell(const QString &text) {
  if (m_told)
    return;
  m_told = true;
  if (m_unattended && m_unattended(text))
    return;
  auto *box = new QMessageBox(QMessageBox::Warning, "Kelvanor", text, QMessageBox::Ok,
                              m_parent ? m_parent() : nullptr);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Neither the main window nor the program's other windows wait for it.
  box->setWindowModality(Qt::NonModal);
  box->setModal(false);
  m_box = box;
  box->show();
}
