//===- AutoNamingDlg.cpp - The neuron auto naming dialog ------------------===//

#include "app/dialogs/AutoNamingDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "app/dialogs/SmallDialogValues.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Word wrap lets the long explanations break inside the dialog instead of stretching it to one
// line's width.
QLabel *AddText(QDialog *dialog, QVBoxLayout *layout, const char *text) {
  auto *label = new QLabel(text, dialog);
  label->setWordWrap(true);
  layout->addWidget(label);
  return label;
}

} // namespace

CAutoNamingDlg::CAutoNamingDlg(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 198);
  setWindowTitle("Auto Naming Selected Neurons...");
  setMinimumWidth(420);
  auto *layout = new QVBoxLayout(this);
  AddText(this, layout,
          "To automatically create names for all selected neurons enter a prefix string below "
          "and click OK. If you leave the prefix string edit field empty then the created names "
          "will consist of an increasing number only.");
  auto *prefix = new QFormLayout;
  m_prefixEdit = new QLineEdit(this);
  m_prefixEdit->setObjectName("prefix");
  prefix->addRow("Prefix Text String:", m_prefixEdit);
  layout->addLayout(prefix);
  AddText(this, layout, "The start number for the name enumeration can be specified separately.");
  auto *start = new QFormLayout;
  m_startEdit = new QLineEdit(this);
  m_startEdit->setObjectName("start");
  start->addRow("Enumeration Start Value:", m_startEdit);
  layout->addLayout(start);
  AddOkCancelButtons(this, layout);
  // Only the start field is filled, from the member's initial 1; the prefix edit stays empty.
  ShowFieldValue(m_startEdit, m_start, EFieldType::Int);
  m_prefixEdit->setFocus();
}

void CAutoNamingDlg::accept() {
  // The start value is the only input that can be refused, so it is read first. On refusal neither
  // member has changed and the dialog stays open.
  const std::optional<double> start = ReadField(m_startEdit, kNamingStartRule);
  if (!start)
    return;
  // The prefix is taken exactly as typed, spaces included, and may be empty. toStdString encodes
  // it as UTF-8.
  m_prefix = m_prefixEdit->text().toStdString();
  // A double holds every 32-bit integer exactly, so a whole number in that range survives the cast
  // unchanged.
  m_start = static_cast<int32_t>(*start);
  QDialog::accept();
}
