//===- QtUiService.cpp - The program's user-interaction port --------------===//

#include "app/common/QtUiService.h"

#include "app/widgets/SetPasswordDlg.h"
#include "core/Constants.h"

CQtUiService::CQtUiService(QWidget *parent)
    : CQtDialogService(parent, std::string(g_productFolderName)) {}

std::optional<SPasswordEntry> CQtUiService::InputPassword(EPasswordPurpose purpose) {
  CSetPasswordDlg dialog(purpose == EPasswordPurpose::openFile, m_parent);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  return SPasswordEntry{dialog.GetPassword(), dialog.IsSetAsDefault()};
}
