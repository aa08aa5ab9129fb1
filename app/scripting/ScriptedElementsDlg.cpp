//===- ScriptedElementsDlg.cpp - The scripted elements settings dialog ----===//

#include "app/scripting/ScriptedElementsDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "platform/UiService.h"
#include "scripting/ScriptRunCommands.h"
#include "scripting/ScriptedElements.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Edits the path and the switch of the scripted elements as a draft. The constructor copies both
// into the dialog, the tick box enables or disables the file controls, and the chooser changes
// only the copied path. Nothing is handed to the elements before accept, which passes both values
// in one call and closes the dialog only if they were applied.
CScriptedElementsDlg::CScriptedElementsDlg(CScriptedElements &elements,
                                           const std::string &scriptFolder, QWidget *parent)
    : QDialog(parent), m_elements(elements), m_scriptFolder(scriptFolder),
      m_shownPath(elements.m_path) {
  SetDialogHelpId(this, 231);
  setWindowTitle("Scripted Elements Settings");
  setMinimumWidth(420);
  auto *layout = new QVBoxLayout(this);
  m_enable = new QCheckBox("Enable Scripted Elements", this);
  m_enable->setObjectName("enable");
  layout->addWidget(m_enable);
  m_select = new QPushButton("Select Scripted Elements File...", this);
  m_select->setObjectName("select");
  auto *selectRow = new QHBoxLayout;
  selectRow->addWidget(m_select);
  selectRow->addStretch();
  layout->addLayout(selectRow);
  layout->addWidget(new QLabel("Scripted Elements File:", this));
  m_pathLabel = new QLabel(QString::fromStdString(m_shownPath), this);
  m_pathLabel->setObjectName("path");
  m_pathLabel->setFrameShape(QFrame::StyledPanel);
  m_pathLabel->setWordWrap(true);
  // The path is shown as it is; with automatic detection, angle brackets in it could make the
  // label read it as rich text.
  m_pathLabel->setTextFormat(Qt::PlainText);
  m_pathLabel->setMinimumHeight(m_pathLabel->fontMetrics().height() * 2);
  layout->addWidget(m_pathLabel);
  AddOkCancelButtons(this, layout);
  connect(m_enable, &QCheckBox::clicked, this, &CScriptedElementsDlg::OnEnableClicked);
  connect(m_select, &QPushButton::clicked, this, &CScriptedElementsDlg::OnSelectFile);
  m_enable->setChecked(elements.m_enabled);
  // setChecked does not emit clicked, so the file controls are matched to the starting state by
  // this call.
  OnEnableClicked();
}

void CScriptedElementsDlg::OnEnableClicked() {
  const bool enabled = m_enable->isChecked();
  m_select->setEnabled(enabled);
  m_pathLabel->setEnabled(enabled);
}

void CScriptedElementsDlg::OnSelectFile() {
  const std::optional<std::string> chosen =
      GetUiService().ChooseOpenFile(ScriptChooserOptions("Execute Script", m_shownPath, m_scriptFolder));
  // A cancelled chooser keeps the path shown so far.
  if (!chosen)
    return;
  m_shownPath = *chosen;
  m_pathLabel->setText(QString::fromStdString(m_shownPath));
}

void CScriptedElementsDlg::accept() {
  // Both failure cases return without calling the base, so the dialog stays open with the user's
  // path and tick for another try.
  switch (ApplyScriptedElementsSettings(m_elements, m_shownPath, m_enable->isChecked())) {
  case EScriptedElementsApply::applied:
    QDialog::accept();
    return;
  case EScriptedElementsApply::compileFailed:
    GetUiService().MessageBox(kCompileFailedText, "Error", MB_OK | MB_ICONERROR);
    return;
  case EScriptedElementsApply::refused:
    GetUiService().MessageBox(kScriptedElementsBusyText, "Error", MB_OK | MB_ICONERROR);
    return;
  }
}
