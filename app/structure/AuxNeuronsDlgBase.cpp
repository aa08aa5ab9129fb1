//===- AuxNeuronsDlgBase.cpp - Base of the auxiliary-neuron dialogs -------===//

#include "app/structure/AuxNeuronsDlgBase.h"

#include "app/widgets/DialogFields.h"
#include "platform/UiService.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Builds a form from the layout's labels and control numbers and keeps each edit in a map under
// its number, so reading, checking and refocusing all go by number. On OK the typed texts go to
// the derived class's Check. No error closes the dialog; an error shows its message and sends the
// user back to the field it names.
CAuxNeuronsDlgBase::CAuxNeuronsDlgBase(const SLayout &layout, QWidget *parent)
    : QDialog(parent), m_layout(layout) {
  setWindowTitle(layout.title);
  auto *column = new QVBoxLayout(this);
  const auto makeField = [this](int id) {
    auto *field = new QLineEdit(this);
    field->setObjectName(QString("field%1").arg(id));
    // Control numbers must differ within one layout: a repeated number would replace the earlier
    // edit here, and its text could no longer be read.
    m_fields[id] = field;
    return field;
  };
  // A countId of 0 leaves the row out, so accept() finds no such field and hands Check an empty
  // count text.
  if (layout.countId != 0) {
    auto *countRow = new QFormLayout;
    countRow->addRow(layout.countLabel, makeField(layout.countId));
    column->addLayout(countRow);
  }
  auto *group = new QGroupBox(layout.groupTitle, this);
  auto *groupForm = new QFormLayout(group);
  groupForm->addRow(layout.firstLabel, makeField(layout.firstId));
  groupForm->addRow(layout.secondLabel, makeField(layout.secondId));
  column->addWidget(group);
  auto *note = new QLabel(QString::fromUtf8(layout.note), this);
  note->setWordWrap(true);
  column->addWidget(note);
  AddOkCancelButtons(this, column);
  setMinimumWidth(380);
}

QLineEdit *CAuxNeuronsDlgBase::Field(int id) const {
  auto found = m_fields.find(id);
  return found == m_fields.end() ? nullptr : found->second;
}

void CAuxNeuronsDlgBase::accept() {
  const auto text = [this](int id) {
    QLineEdit *field = Field(id);
    return field ? field->text().toStdString() : std::string();
  };
  SAuxNeuronTexts texts{text(m_layout.countId), text(m_layout.firstId),
                        text(m_layout.secondId)};
  std::optional<SFieldError> error = Check(texts);
  if (!error) {
    QDialog::accept();
    return;
  }
  // rangeMessage picks the caption and icon: an empty caption with an exclamation mark, or
  // kAuxNeuronCaption with a warning.
  if (error->rangeMessage)
    GetUiService().MessageBox(error->text, std::string(), MB_OK | MB_ICONEXCLAMATION);
  else
    GetUiService().MessageBox(error->text, kAuxNeuronCaption, MB_OK | MB_ICONWARNING);
  if (QLineEdit *field = Field(error->field)) {
    field->setFocus();
    field->selectAll();
  }
}
