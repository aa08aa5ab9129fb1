//===- StartupScriptDlg.cpp - The start-up script settings dialog ---------===//

#include "app/dialogs/StartupScriptDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "app/dialogs/SmallDialogValues.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Edits a script path and an on/off flag on working copies, which become the result only on OK.
// SetSettings fills both the result members and the widgets; OnBrowse then changes just
// m_shownPath and its label, and accept copies the shown state into m_path and m_use. Cancel
// therefore leaves GetPath and GetUse at the values given at opening.
CStartupScriptDlg::CStartupScriptDlg(const std::string &scriptFolder, QWidget *parent)
    : QDialog(parent), m_scriptFolder(scriptFolder) {
  SetDialogHelpId(this, 184);
  setWindowTitle("Startup Script Execution Settings");
  setMinimumWidth(420);
  auto *layout = new QVBoxLayout(this);
  m_useBox = new QCheckBox("Use Startup Script", this);
  m_useBox->setObjectName("use");
  layout->addWidget(m_useBox);
  m_browse = new QPushButton("Select Startup Script File...", this);
  m_browse->setObjectName("browse");
  auto *browseRow = new QHBoxLayout;
  browseRow->addWidget(m_browse);
  browseRow->addStretch();
  layout->addLayout(browseRow);
  layout->addWidget(new QLabel("Startup Script File:", this));
  m_pathLabel = new QLabel(this);
  m_pathLabel->setObjectName("path");
  m_pathLabel->setFrameShape(QFrame::StyledPanel);
  m_pathLabel->setWordWrap(true);
  // Plain text keeps Qt from reading markup into a path, so a name containing "<b>" appears
  // literally.
  m_pathLabel->setTextFormat(Qt::PlainText);
  m_pathLabel->setMinimumHeight(m_pathLabel->fontMetrics().height() * 2);
  layout->addWidget(m_pathLabel);
  AddOkCancelButtons(this, layout);
  connect(m_useBox, &QCheckBox::clicked, this, &CStartupScriptDlg::OnUseStartupScript);
  connect(m_browse, &QPushButton::clicked, this, &CStartupScriptDlg::OnBrowse);
  // Must come after the widgets are created, because SetSettings uses the check box, button and
  // label.
  SetSettings(m_path, m_use);
}

void CStartupScriptDlg::SetSettings(const std::string &path, bool use) {
  m_path = path;
  m_use = use;
  m_shownPath = path;
  m_useBox->setChecked(use);
  m_pathLabel->setText(QString::fromStdString(path));
  // QCheckBox::clicked is not emitted by setChecked, so the enabled state has to be brought in
  // line by hand.
  OnUseStartupScript();
}

void CStartupScriptDlg::OnUseStartupScript() {
  const bool use = m_useBox->isChecked();
  m_browse->setEnabled(use);
  m_pathLabel->setEnabled(use);
}

void CStartupScriptDlg::OnBrowse() {
  // Starts from the path on display rather than m_path, so a second browse continues from the file
  // picked in the first.
  const std::optional<std::string> chosen =
      GetUiService().ChooseOpenFile(GetStartupScriptChooser(m_shownPath, m_scriptFolder));
  if (!chosen)
    return;
  m_shownPath = *chosen;
  m_pathLabel->setText(QString::fromStdString(m_shownPath));
}

void CStartupScriptDlg::accept() {
  // The path is kept even when the box is unticked, so switching the script off does not lose the
  // chosen file.
  m_path = m_shownPath;
  m_use = m_useBox->isChecked();
  QDialog::accept();
}
