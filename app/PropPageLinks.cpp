//===- PropPageLinks.cpp - Page "Edit Link Properties" --------------------===//

#include "app/PropPageLinks.h"

#include "app/DialogFields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

/// A "Change" box that enables \p edit while it is ticked.
QCheckBox *MakeChangeBox(QWidget *parent, QLineEdit *edit, const char *name) {
  auto *box = new QCheckBox("Change", parent);
  box->setObjectName(name);
  // The signal comes only when the tick really changes. A new box is unticked while its field is
  // still enabled, so the first state has to be set explicitly, as ShowChangeable does.
  QObject::connect(box, &QCheckBox::toggled, edit, &QLineEdit::setEnabled);
  return box;
}

/// Shows a flag that may be mixed (none: indeterminate).
void ShowFlag(QCheckBox *box, const std::optional<bool> &flag) {
  // No value turns three-state mode on; a known value turns it off, so that the user can't return
  // to the indeterminate state.
  box->setTristate(!flag.has_value());
  box->setCheckState(!flag ? Qt::PartiallyChecked : *flag ? Qt::Checked : Qt::Unchecked);
}

/// Reads a flag box: nothing while indeterminate.
std::optional<bool> ReadFlag(const QCheckBox *box) {
  // An empty result makes ApplyLinkPageEdit skip the flag, so each link keeps its own setting.
  if (box->checkState() == Qt::PartiallyChecked)
    return std::nullopt;
  return box->checkState() == Qt::Checked;
}

/// Shows a value whose "Change" box follows whether all elements agree.
void ShowChangeable(QLineEdit *edit, QCheckBox *change, bool agree, bool enabled) {
  // Ticking may fire the toggled signal, which enables the field at once. The field's own state is
  // therefore set last: with agree true and enabled false, the signal enables the field and the
  // final call disables it again.
  change->setChecked(agree);
  change->setEnabled(enabled && !agree);
  edit->setEnabled(enabled && agree);
}

} // namespace

CPropPageLinks::CPropPageLinks(std::vector<CLink *> links, QWidget *parent)
    : QWidget(parent), m_links(std::move(links)) {
  setObjectName("linkPage");
  setWindowTitle("Edit Link Properties");
  auto *outer = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  m_weight = new QLineEdit(this);
  m_weight->setObjectName("weight");
  m_weightChange = MakeChangeBox(this, m_weight, "weightChange");
  grid->addWidget(new QLabel("Weight:", this), 0, 0);
  grid->addWidget(m_weight, 0, 1);
  grid->addWidget(m_weightChange, 0, 2);
  m_lock = new QCheckBox("Lock Weight for Teacher", this);
  m_lock->setObjectName("lock");
  grid->addWidget(m_lock, 1, 1, 1, 2);
  m_length = new QLineEdit(this);
  m_length->setObjectName("length");
  m_lengthChange = MakeChangeBox(this, m_length, "lengthChange");
  auto *lengthLabel = new QLabel("Length:", this);
  lengthLabel->setObjectName("lengthLabel");
  grid->addWidget(lengthLabel, 2, 0);
  grid->addWidget(m_length, 2, 1);
  grid->addWidget(m_lengthChange, 2, 2);
  m_display = new QCheckBox("Display Weight", this);
  m_display->setObjectName("display");
  grid->addWidget(m_display, 3, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  outer->addLayout(grid);
  outer->addStretch(1);
  // The label follows the length box in the same way as the field does. The weight label has no
  // such connection and stays as it is.
  connect(m_lengthChange, &QCheckBox::toggled, lengthLabel, &QLabel::setEnabled);
  // Needs all the controls and the name of the length label, so it runs at the end.
  Fill();
}

void CPropPageLinks::Fill() {
  const SLinkPageValues values = ReadLinkPageValues(m_links);
  ShowFieldValue(m_weight, values.weight, EFieldType::Double);
  ShowFieldValue(m_length, values.length, EFieldType::Int);
  ShowChangeable(m_weight, m_weightChange, values.weightsAgree, values.enabled);
  ShowChangeable(m_length, m_lengthChange, values.lengthsAgree, values.enabled);
  // Finds the label by the object name given in the constructor and uses the result unchecked, so
  // both names must change together. The explicit call also covers the case where the tick did not
  // change and no signal was sent.
  findChild<QLabel *>("lengthLabel")->setEnabled(values.enabled && values.lengthsAgree);
  ShowFlag(m_lock, values.locked);
  ShowFlag(m_display, values.displayWeight);
  m_lock->setEnabled(values.enabled);
  m_display->setEnabled(values.enabled);
}

bool CPropPageLinks::ReadControls() {
  SLinkPageEdit edit;
  // Without links the fields are not validated, and an empty edit is stored so that Apply changes
  // nothing.
  if (m_links.empty()) {
    m_edit = edit;
    return true;
  }
  // A ticked box means one value for all the links. That includes values that agreed from the
  // start, which are read and checked even if the user left them alone.
  if (m_weightChange->isChecked()) {
    const auto weight = ReadField(
        m_weight, SFieldRule::Range(EFieldType::Double, -kLinkPageWeightLimit, kLinkPageWeightLimit));
    if (!weight)
      return false;
    edit.weight = *weight;
  }
  // While this box is unticked the length stays out of the edit, and links of lengths 1 and 3 keep
  // 1 and 3.
  if (m_lengthChange->isChecked()) {
    const auto length = ReadField(
        m_length, SFieldRule::Range(EFieldType::Int, kLinkPageMinLength, kLinkPageMaxLength));
    if (!length)
      return false;
    edit.length = int32_t(*length);
  }
  edit.locked = ReadFlag(m_lock);
  edit.displayWeight = ReadFlag(m_display);
  // Stored only once every field has passed, so a refusal leaves the previous edit in place.
  m_edit = edit;
  return true;
}

// Writes what the last successful ReadControls stored; the controls are not read again here.
void CPropPageLinks::Apply() { ApplyLinkPageEdit(m_links, m_edit); }
