//===- PropPageLinks.cpp - Page "Edit Link Properties" --------------------===//

#include "app/properties/PropPageLinks.h"

#include "app/widgets/MultiEditControls.h"
#include "app/widgets/DialogHelp.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

/// A "Change" box that enables \p controls while it is ticked.
QCheckBox *MakeChangeBox(QWidget *parent, std::initializer_list<QWidget *> controls,
                         const char *name) {
  auto *box = new QCheckBox("Change", parent);
  box->setObjectName(name);
  ConnectChangeBox(box, controls);
  return box;
}

/// The flag a box writes: nothing while indeterminate.
std::optional<bool> FlagOf(const QCheckBox *box) {
  // The box has three states, and only two of them can be written. A state that FlagWrites rejects
  // gives an empty optional, so "leave as it is" stays distinct from an explicit false.
  const int state = ReadFlag(box);
  if (!FlagWrites(state))
    return std::nullopt;
  return state == TS_ON;
}

} // namespace

CPropPageLinks::CPropPageLinks(std::vector<CLink *> links, QWidget *parent)
    : CPropPage("Edit Link Properties", parent), m_links(std::move(links)) {
  SetDialogHelpId(this, 108);
  setObjectName("linkPage");
  auto *outer = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  m_weight = new QLineEdit(this);
  m_weight->setObjectName("weight");
  m_weightChange = MakeChangeBox(this, {m_weight}, "weightChange");
  grid->addWidget(new QLabel("Weight:", this), 0, 0);
  grid->addWidget(m_weight, 0, 1);
  grid->addWidget(m_weightChange, 0, 2);
  m_lock = new QCheckBox("Lock Weight for Teacher", this);
  m_lock->setObjectName("lock");
  grid->addWidget(m_lock, 1, 1, 1, 2);
  m_length = new QLineEdit(this);
  m_length->setObjectName("length");
  auto *lengthLabel = new QLabel("Length:", this);
  // OnInitPage finds this label by its object name and uses the result unchecked, so the two
  // strings must stay equal.
  lengthLabel->setObjectName("lengthLabel");
  m_lengthChange = MakeChangeBox(this, {m_length, lengthLabel}, "lengthChange");
  grid->addWidget(lengthLabel, 2, 0);
  grid->addWidget(m_length, 2, 1);
  grid->addWidget(m_lengthChange, 2, 2);
  m_display = new QCheckBox("Display Weight", this);
  m_display->setObjectName("display");
  grid->addWidget(m_display, 3, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  outer->addLayout(grid);
  outer->addStretch(1);
}

// Fills the controls from one summary of all links. The agree marks are passed on inverted,
// because ShowChangeState is told whether the links differ.
void CPropPageLinks::OnInitPage() {
  const SLinkPageValues values = ReadLinkPageValues(m_links);
  ShowDouble(m_weight, values.weight);
  ShowInt(m_length, values.length);
  ShowChangeState(m_weightChange, m_weight, !values.weightsAgree);
  ShowChangeState(m_lengthChange, m_length, !values.lengthsAgree);
  // ShowChangeState is not given the label, so its enabled state is set here to go with the field.
  findChild<QLabel *>("lengthLabel")->setEnabled(values.lengthsAgree);
  ShowFlag(m_lock, values.locked);
  ShowFlag(m_display, values.displayWeight);
  // The blanket disabling comes last so that it overrides the enabled states set above.
  if (values.enabled)
    return;
  for (QWidget *control : std::initializer_list<QWidget *>{m_weight, m_weightChange, m_lock, m_length,
                                                           m_lengthChange, m_display})
    control->setEnabled(false);
}

bool CPropPageLinks::OnKillActive() {
  SLinkPageEdit edit;
  // Without links the fields are not read at all, and an empty edit replaces any earlier one.
  if (m_links.empty()) {
    m_edit = edit;
    return true;
  }
  double weight = 0.0;
  int32_t length = 1;
  CFieldReader reader;
  // Only a ticked field is read, so unusable text in an unticked one cannot keep the user on the
  // page.
  if (m_weightChange->isChecked())
    reader.Read(m_weight, weight,
                SFieldRule::Range(EFieldType::Double, -kLinkPageWeightLimit, kLinkPageWeightLimit));
  if (m_lengthChange->isChecked())
    reader.Read(m_length, length,
                SFieldRule::Range(EFieldType::Int, kLinkPageMinLength, kLinkPageMaxLength));
  // Leaving here keeps m_edit as it was; it is replaced only once every ticked field has passed.
  if (!reader.Ok())
    return false;
  if (m_weightChange->isChecked())
    edit.weight = weight;
  if (m_lengthChange->isChecked())
    edit.length = length;
  edit.locked = FlagOf(m_lock);
  edit.displayWeight = FlagOf(m_display);
  m_edit = edit;
  return true;
}

// Writes the edit stored by the last successful OnKillActive, not the current control contents, so
// that call has to come first.
void CPropPageLinks::OnApply() { ApplyLinkPageEdit(m_links, m_edit); }
