//===- EditProxyPortDlg.cpp - Dialog "Edit Proxy Port" --------------------===//

#include "app/proxyports/EditProxyPortDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "core/ProxyPort.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Edits one proxy port through three fields and writes to it only in accept(). FillTargets()
// rebuilds m_candidates and the target box together, so an index in the box is also an index into
// the candidates. A change of direction collects both anew, while a change of target replaces the
// name with that target's. The two change signals are connected last, so filling the fields at the
// start leaves the port's own name in place.
CEditProxyPortDlg::CEditProxyPortDlg(CProxyPort &port, CGroup &group, QWidget *parent)
    : QDialog(parent), m_port(port), m_group(group), m_output(port.m_isOutput) {
  SetDialogHelpId(this, 266);
  setWindowTitle("Edit Proxy Port");
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  m_direction = new QComboBox(this);
  m_direction->setObjectName("direction");
  m_direction->addItem(PortDirectionText(false));
  m_direction->addItem(PortDirectionText(true));
  m_direction->setCurrentIndex(m_output ? 1 : 0);
  form->addRow("Direction:", m_direction);
  m_target = new QComboBox(this);
  m_target->setObjectName("target");
  m_target->setMinimumWidth(280);
  form->addRow("Target:", m_target);
  m_name = new QLineEdit(QString::fromUtf8(port.GetName().c_str()), this);
  m_name->setObjectName("proxyName");
  form->addRow("Proxy Name:", m_name);
  layout->addLayout(form);
  m_buttons = AddOkCancelButtons(this, layout);
  FillTargets();
  m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_candidates.Empty());
  // No change signal is connected yet, so a port without a name gets its target's name here.
  if (port.GetName().empty() && !m_candidates.Empty())
    m_name->setText(QString::fromUtf8(m_candidates.NameOf(size_t(m_target->currentIndex())).c_str()));
  connect(m_direction, &QComboBox::currentIndexChanged, this,
          &CEditProxyPortDlg::OnDirectionChanged);
  connect(m_target, &QComboBox::currentIndexChanged, this, &CEditProxyPortDlg::OnTargetChanged);
}

void CEditProxyPortDlg::FillTargets() {
  // Clearing and refilling the box would otherwise emit currentIndexChanged, and OnTargetChanged()
  // would overwrite a name the user has typed.
  const QSignalBlocker blocker(m_target);
  // Passing the port itself keeps its present target in the list, although that target is taken.
  m_candidates = CollectPortCandidates(m_group, m_output, &m_port);
  m_target->clear();
  for (const std::string &entry : EditDialogEntries(m_candidates))
    m_target->addItem(QString::fromUtf8(entry.c_str()));
  if (!m_candidates.Empty())
    m_target->setCurrentIndex(int(FindCurrentTarget(m_candidates, m_port)));
}

void CEditProxyPortDlg::OnDirectionChanged(int index) {
  m_output = index == 1;
  FillTargets();
  m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_candidates.Empty());
}

void CEditProxyPortDlg::OnTargetChanged(int index) {
  if (index >= 0)
    m_name->setText(QString::fromUtf8(m_candidates.NameOf(size_t(index)).c_str()));
}

void CEditProxyPortDlg::accept() {
  const int index = m_target->currentIndex();
  // An empty box has index -1; Size() then stands for "no target", and only the name is stored.
  BindEditedPort(m_port, m_candidates, index < 0 ? m_candidates.Size() : size_t(index), m_output,
                 m_name->text().toStdString());
  QDialog::accept();
}
