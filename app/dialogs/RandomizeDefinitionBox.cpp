//===- RandomizeDefinitionBox.cpp - One randomisation in a group box ------===//

#include "app/dialogs/RandomizeDefinitionBox.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/MultiEditControls.h"
#include "app/dialogs/SmallDialogValues.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

// Edits one randomisation definition through a method list and two number fields. Show fills the
// controls from a definition and Read builds a new one from them, so the box keeps no definition
// of its own. Each change of method passes through OnMethodChanged, which renames the range label
// to suit.
CRandomizeDefinitionBox::CRandomizeDefinitionBox(const char *title, const QString &name,
                                                 QWidget *parent)
    : QGroupBox(title, parent) {
  auto *form = new QFormLayout(this);
  m_method = new QComboBox(this);
  m_method->setObjectName(name + "Method");
  for (const char *method : kRandomizeMethodNames)
    m_method->addItem(method);
  m_rangeLabel = new QLabel(this);
  m_rangeLabel->setObjectName(name + "RangeLabel");
  // The edits stay in place when the label switches between its texts.
  m_rangeLabel->setMinimumWidth(
      m_rangeLabel->fontMetrics().horizontalAdvance(GetRandomRangeLabel(RM_RANDOM)));
  m_range = new QLineEdit(this);
  m_range->setObjectName(name + "Range");
  m_rangeLabel->setBuddy(m_range);
  m_center = new QLineEdit(this);
  m_center->setObjectName(name + "Center");
  form->addRow("Method:", m_method);
  form->addRow(m_rangeLabel, m_range);
  form->addRow("Center:", m_center);
  // Connected after the list is filled, so adding the items does not trigger the slot.
  connect(m_method, &QComboBox::currentIndexChanged, this,
          &CRandomizeDefinitionBox::OnMethodChanged);
  Show(CRandomizeDefinition());
}

void CRandomizeDefinitionBox::Show(const CRandomizeDefinition &definition) {
  m_method->setCurrentIndex(GetMethodListIndex(definition.m_method));
  ShowFieldValue(m_range, definition.m_range, EFieldType::Double);
  ShowFieldValue(m_center, definition.m_offset, EFieldType::Double);
  // currentIndexChanged fires only when the index really changes. If the list already stands at
  // the wanted entry, as it may on the first Show, the label would stay empty without this call.
  OnMethodChanged();
}

std::optional<CRandomizeDefinition> CRandomizeDefinitionBox::Read() const {
  double range = 0.0, center = 0.0;
  // Both numbers must be accepted, otherwise no definition is returned and the locals are dropped.
  if (!CFieldReader()
           .Read(m_range, range, kRandomRangeRule)
           .Read(m_center, center, kRandomCenterRule)
           .Ok())
    return std::nullopt;
  // The list position is stored directly as the method code, so the order of kRandomizeMethodNames
  // has to match those codes.
  return CRandomizeDefinition(static_cast<uint8_t>(m_method->currentIndex()), range, center);
}

QString CRandomizeDefinitionBox::GetRangeLabel() const { return m_rangeLabel->text(); }

void CRandomizeDefinitionBox::OnMethodChanged() {
  m_rangeLabel->setText(GetRandomRangeLabel(m_method->currentIndex()));
}
