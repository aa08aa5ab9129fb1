//===- SelectNetExportDlg.cpp - The net export options dialog -------------===//

#include "app/dialogs/SelectNetExportDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "app/dialogs/SmallDialogValues.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

/// Rows of check boxes per column in the group "Neurons".
constexpr int kNeuronRowsPerColumn = 9;

} // namespace

// Creates one check box per row of kNetExportOptionRows and keeps it in m_boxes at that row's
// index. SetBits and accept rely on this shared index to pair a box with its bit.
CSelectNetExportDlg::CSelectNetExportDlg(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 180);
  setWindowTitle("Select net characteristics to be exported");
  auto *layout = new QVBoxLayout(this);
  auto *groups = new QHBoxLayout;
  auto *neurons = new QGroupBox("Neurons", this);
  auto *neuronGrid = new QGridLayout(neurons);
  auto *links = new QGroupBox("Links", this);
  auto *linkColumn = new QVBoxLayout(links);
  int neuronIndex = 0;
  for (size_t row = 0; row < kNetExportOptionRows.size(); ++row) {
    const SExportOptionRow &option = kNetExportOptionRows[row];
    auto *box = new QCheckBox(option.text, option.link ? links : neurons);
    box->setObjectName(QString("bit%1").arg(option.bit));
    m_boxes[row] = box;
    if (option.link) {
      linkColumn->addWidget(box);
      continue;
    }
    // Boxes fill the grid column by column: index 8 goes to row 8 of column 0, index 9 to row 0 of
    // column 1. The counter is separate from row so that link options leave no gaps.
    neuronGrid->addWidget(box, neuronIndex % kNeuronRowsPerColumn,
                          neuronIndex / kNeuronRowsPerColumn);
    ++neuronIndex;
  }
  linkColumn->addStretch();
  groups->addWidget(neurons);
  groups->addWidget(links);
  layout->addLayout(groups);
  auto *select = new QHBoxLayout;
  auto *all = new QPushButton("Select All", this);
  all->setObjectName("selectAll");
  auto *none = new QPushButton("Select None", this);
  none->setObjectName("selectNone");
  select->addWidget(all);
  select->addWidget(none);
  select->addStretch();
  layout->addLayout(select);
  AddOkCancelButtons(this, layout);
  connect(all, &QPushButton::clicked, this, &CSelectNetExportDlg::OnSelectAll);
  connect(none, &QPushButton::clicked, this, &CSelectNetExportDlg::OnSelectNone);
}

// Bits above 20 have no box, yet stay in m_bits until OK rebuilds the set. For example, 0x40001
// ticks "Layer Information" (bit 0) and "Weight" (bit 18).
void CSelectNetExportDlg::SetBits(uint32_t bits) {
  m_bits = bits;
  for (size_t row = 0; row < m_boxes.size(); ++row)
    m_boxes[row]->setChecked((bits >> kNetExportOptionRows[row].bit) & 1u);
}

// Changes the boxes but not m_bits, so "Select All" followed by Cancel still leaves GetBits with
// the opener's set.
void CSelectNetExportDlg::TickAll(bool ticked) {
  for (QCheckBox *box : m_boxes)
    box->setChecked(ticked);
}

void CSelectNetExportDlg::OnSelectAll() { TickAll(true); }

void CSelectNetExportDlg::OnSelectNone() { TickAll(false); }

void CSelectNetExportDlg::accept() {
  std::array<bool, 21> ticked{};
  for (size_t row = 0; row < m_boxes.size(); ++row)
    ticked[row] = m_boxes[row]->isChecked();
  // The set must be stored before QDialog::accept ends the modal run, because the opener reads
  // GetBits once exec returns.
  m_bits = ExportBitsFromBoxes(ticked);
  QDialog::accept();
}
