//===- ProcessPrioDlg.cpp - The process priority dialog -------------------===//

#include "app/dialogs/ProcessPrioDlg.h"

#include "app/common/ProcessPriority.h"
#include "app/widgets/DialogHelp.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

// Offers the priority names in a list and keeps the choice as an index into that list. The
// constructor replaces an index outside 0 to 5 with kNormalPriorityIndex before selecting it, so 9
// opens on that entry. Cancel leaves m_index as the constructor set it.
CProcessPrioDlg::CProcessPrioDlg(int index, QWidget *parent) : QDialog(parent), m_index(index) {
  SetDialogHelpId(this, 170);
  setWindowTitle("Set Process Priority of Kelvanor");
  if (m_index > 5 || m_index < 0)
    m_index = kNormalPriorityIndex;
  auto *layout = new QVBoxLayout(this);
  auto *label = new QLabel("Select a Process Priority for Kelvanor:", this);
  layout->addWidget(label);
  m_list = new QComboBox(this);
  m_list->setObjectName("priority");
  label->setBuddy(m_list);
  // Items go in table order, so a list position is also the priority index.
  for (std::string_view name : g_priorityNames)
    m_list->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
  m_list->setCurrentIndex(m_index);
  layout->addWidget(m_list);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CProcessPrioDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CProcessPrioDlg::reject);
}

void CProcessPrioDlg::accept() {
  // currentIndex is -1 when nothing is selected, which the range check turns into the normal
  // priority.
  m_index = m_list->currentIndex();
  if (m_index > 5 || m_index < 0)
    m_index = kNormalPriorityIndex;
  QDialog::accept();
}
