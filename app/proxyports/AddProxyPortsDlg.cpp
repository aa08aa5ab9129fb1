//===- AddProxyPortsDlg.cpp - Dialog "Add Proxy Ports" --------------------===//

#include "app/proxyports/AddProxyPortsDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "core/ProxyPort.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Lists the possible targets in a group for one direction and, on OK, makes a proxy port for each
// selected row. FillList rebuilds the candidates and the list together, so a list row also serves
// as the index into m_candidates. Selection and direction changes both end in UpdateButtons.
// accept() leaves the new ports in m_ports, from where TakePorts hands them over.
CAddProxyPortsDlg::CAddProxyPortsDlg(CGroup &group, bool output, QWidget *parent)
    : QDialog(parent), m_group(group), m_output(output) {
  SetDialogHelpId(this, 267);
  setWindowTitle("Add Proxy Ports");
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  m_direction = new QComboBox(this);
  m_direction->setObjectName("direction");
  m_direction->addItem(PortDirectionText(false));
  m_direction->addItem(PortDirectionText(true));
  m_direction->setCurrentIndex(output ? 1 : 0);
  form->addRow("Direction:", m_direction);
  layout->addLayout(form);
  layout->addWidget(new QLabel("Target(s):", this));
  m_targets = new QListWidget(this);
  m_targets->setObjectName("targets");
  m_targets->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_targets->setMinimumSize(300, 200);
  layout->addWidget(m_targets, 1);
  auto *nameForm = new QFormLayout;
  m_name = new QLineEdit(this);
  m_name->setObjectName("proxyName");
  nameForm->addRow("Proxy Name:", m_name);
  layout->addLayout(nameForm);
  m_buttons = AddOkCancelButtons(this, layout);
  connect(m_targets, &QListWidget::itemSelectionChanged, this,
          &CAddProxyPortsDlg::OnSelectionChanged);
  // Connected only now, because adding the first item already sets the index to 0; with output
  // true that would run OnDirectionChanged before m_targets is created.
  connect(m_direction, &QComboBox::currentIndexChanged, this,
          &CAddProxyPortsDlg::OnDirectionChanged);
  FillList();
  UpdateButtons();
}

CAddProxyPortsDlg::~CAddProxyPortsDlg() = default;

std::vector<std::unique_ptr<CProxyPort>> CAddProxyPortsDlg::TakePorts() {
  // Ownership passes to the caller, and a second call returns an empty vector.
  return std::move(m_ports);
}

void CAddProxyPortsDlg::FillList() {
  m_candidates = CollectPortCandidates(m_group, m_output);
  m_targets->clear();
  for (const std::string &entry : AddDialogEntries(m_candidates))
    m_targets->addItem(QString::fromUtf8(entry.c_str()));
}

void CAddProxyPortsDlg::UpdateButtons() {
  const qsizetype selected = m_targets->selectedItems().size();
  m_buttons->button(QDialogButtonBox::Ok)->setEnabled(selected > 0);
  // A typed name can serve one port only, so the edit is off for none or several.
  m_name->setEnabled(selected == 1);
}

void CAddProxyPortsDlg::OnSelectionChanged() {
  const QList<QListWidgetItem *> selected = m_targets->selectedItems();
  if (selected.size() == 1) {
    const int row = m_targets->row(selected.front());
    // Refills the name only for a newly chosen row, keeping typed text otherwise. Going from row 2
    // to rows 2 and 3 resets m_lastSingle to -1, so returning to row 2 alone fills it again.
    if (row != m_lastSingle) {
      m_name->setText(QString::fromUtf8(m_candidates.NameOf(size_t(row)).c_str()));
      m_lastSingle = row;
    }
  } else {
    m_lastSingle = -1;
  }
  UpdateButtons();
}

void CAddProxyPortsDlg::OnDirectionChanged(int index) {
  const bool output = index == 1;
  if (output == m_output)
    return;
  m_output = output;
  FillList();
  // Row numbers now mean other targets; without this reset, choosing the same row number again
  // would keep the old name.
  m_lastSingle = -1;
  UpdateButtons();
}

void CAddProxyPortsDlg::accept() {
  std::vector<size_t> rows;
  // Walking the rows gives ports in list order, whatever order they were clicked in: 4 then 1
  // yields 1, 4.
  for (int row = 0; row < m_targets->count(); ++row)
    if (m_targets->item(row)->isSelected())
      rows.push_back(size_t(row));
  const std::string typed = m_name->text().toStdString();
  m_ports.clear();
  // With several rows each port gets a null name pointer, even if the disabled edit still holds
  // text.
  for (size_t row : rows)
    m_ports.push_back(MakePortFor(m_candidates, row, m_output, rows.size() == 1 ? &typed : nullptr));
  QDialog::accept();
}
