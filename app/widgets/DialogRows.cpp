//===- DialogRows.cpp - Labelled fields and buttons of settings dialogs ---===//

#include "app/widgets/DialogRows.h"

#include <QBoxLayout>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

// Builds labelled number fields and an OK/Cancel row for settings dialogs. CFieldRows::Add places
// each edit in the grid and remembers it with its rule; ReadAll later goes through those pairs in
// the same order, using ReadFieldEdit for each.
QLineEdit *MakeFieldEdit(QWidget *parent, const char *objectName) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  edit->setMinimumWidth(90);
  return edit;
}

bool ReadFieldEdit(QLineEdit *edit, const SFieldRule &rule, double &value) {
  const std::optional<double> read = ReadField(edit, rule);
  if (!read)
    return false;
  value = *read;
  return true;
}

QPushButton *AddOkCancelRow(QDialog *dialog, QBoxLayout *layout) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *ok = new QPushButton("OK", dialog);
  ok->setObjectName("ok");
  ok->setDefault(true);
  auto *cancel = new QPushButton("Cancel", dialog);
  cancel->setObjectName("cancel");
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return ok;
}

QLineEdit *CFieldRows::Add(const char *label, const char *name, const SFieldRule &rule,
                           double value) {
  // The grid row and the index in m_rows are separate counts: after Add, TakeRow, Add, the edits
  // sit in grid rows 0 and 2 but have indexes 0 and 1.
  const int row = m_gridRow++;
  auto *text = new QLabel(QString::fromUtf8(label), m_parent);
  QLineEdit *edit = MakeFieldEdit(m_parent, name);
  text->setBuddy(edit);
  m_grid->addWidget(text, row, 0);
  m_grid->addWidget(edit, row, 1);
  ShowFieldValue(edit, value, rule.type);
  m_rows.push_back({edit, rule});
  return edit;
}

bool CFieldRows::ReadAll(std::vector<double> &values) const {
  // Collects into a local vector so that values stays untouched when a later row is refused, even
  // if earlier ones were read.
  std::vector<double> read(m_rows.size());
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (!ReadFieldEdit(m_rows[i].edit, m_rows[i].rule, read[i]))
      return false;
  }
  values = std::move(read);
  return true;
}
