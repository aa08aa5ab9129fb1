//===- EditGroupRelationDlg.cpp - Dialog "Edit Group Relation" ------------===//

#include "app/properties/EditGroupRelationDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "core/Group.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// Shows one group relation in a form and writes the fields back on OK. The constructor fills the
// widgets from the relation, OnTypeChanged stores a newly chosen kind at once, and accept sends
// all fields through ApplyRelationEdit. The dialog works on the caller's object by reference, so a
// kind change or randomization edit stays in it even after Cancel; a caller that needs Cancel to
// undo everything passes a copy. Combo box positions serve directly as relation kinds and as
// indices into the candidate list, so neither box may be sorted or filtered.
bool RelationHasExtendedProperties(int type) {
  return type == REL_NOISY_AUTOENCODER || type == REL_NOISY_LESSON_OUTPUTS;
}

// With candidates A, B, C and target C the result is 2. An unlisted target, a null target and an
// empty list all give 0, so the caller has to test for an empty list itself.
int RelationTargetIndex(const CRelation &relation, const std::vector<CGroup *> &candidates) {
  auto it = std::find(candidates.begin(), candidates.end(), relation.m_targetGroup);
  return it == candidates.end() || !relation.m_targetGroup ? 0 : int(it - candidates.begin());
}

void ApplyRelationEdit(CRelation &relation, int type, const std::string &name,
                       const std::string &comment, const std::vector<CGroup *> &candidates,
                       int target) {
  relation.m_name = name;
  relation.m_comment = comment;
  // A combo box without a selection reports -1; the range test then keeps the old kind.
  if (type >= 0 && type < 4)
    relation.m_type = type;
  // Name, comment and kind are already written here, so an index of -1 from an empty candidate
  // list skips only the target.
  if (target < 0 || size_t(target) >= candidates.size())
    return;
  // Pointer and ID change together so that both name the same group.
  relation.m_targetGroup = candidates[size_t(target)];
  relation.m_targetGroupID = candidates[size_t(target)]->GetID();
}

CEditGroupRelationDlg::CEditGroupRelationDlg(CRelation &relation, const CGroup *source,
                                             std::vector<CGroup *> candidates,
                                             RelationRandomizationDialog randomization,
                                             QWidget *parent)
    : QDialog(parent), m_relation(relation), m_candidates(std::move(candidates)),
      m_randomization(std::move(randomization)) {
  SetDialogHelpId(this, 253);
  setWindowTitle("Edit Group Relation");
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  // The relation's own source wins; the passed group only fills the label and is not stored in the
  // relation.
  const CGroup *shownSource = relation.m_sourceGroup ? relation.m_sourceGroup : source;
  auto *sourceText =
      new QLabel(shownSource ? QString::fromUtf8(shownSource->GetName().c_str()) : "Undefined", this);
  sourceText->setObjectName("source");
  form->addRow("Source Group:", sourceText);
  m_type = new QComboBox(this);
  m_type->setObjectName("type");
  for (const char *name : CRelation::kTypeNames)
    m_type->addItem(name);
  // A stored kind outside 0 to 3 is shown as the nearest entry, for example 7 as 3, and OK then
  // stores that entry.
  m_type->setCurrentIndex(std::clamp(relation.m_type, 0, 3));
  form->addRow("Relation Type:", m_type);
  m_target = new QComboBox(this);
  m_target->setObjectName("target");
  for (const CGroup *group : m_candidates)
    m_target->addItem(QString::fromUtf8(group->GetName().c_str()));
  // A target missing from a non-empty list shows the first candidate, which OK then makes the
  // target.
  m_target->setCurrentIndex(m_candidates.empty() ? -1 : RelationTargetIndex(relation, m_candidates));
  m_target->setEnabled(!m_candidates.empty());
  form->addRow("Target Group:", m_target);
  m_name = new QLineEdit(QString::fromUtf8(relation.m_name.c_str()), this);
  m_name->setObjectName("name");
  form->addRow("Relation Name:", m_name);
  m_comment = new QLineEdit(QString::fromUtf8(relation.m_comment.c_str()), this);
  m_comment->setObjectName("comment");
  m_comment->setMinimumWidth(260);
  form->addRow("Relation Comment:", m_comment);
  layout->addLayout(form);
  m_extended = new QPushButton("Extended Properties...", this);
  m_extended->setObjectName("extended");
  // Keeps Enter in a text field from pressing this button.
  m_extended->setAutoDefault(false);
  m_extended->setEnabled(RelationHasExtendedProperties(m_type->currentIndex()));
  auto *row = new QHBoxLayout;
  row->addWidget(m_extended);
  row->addStretch(1);
  layout->addLayout(row);
  AddOkCancelButtons(this, layout);
  // Connected only after the box is filled: adding the first item makes index 0 current, which
  // would otherwise overwrite the relation's kind before it is read.
  connect(m_type, &QComboBox::currentIndexChanged, this, &CEditGroupRelationDlg::OnTypeChanged);
  connect(m_extended, &QPushButton::clicked, this, &CEditGroupRelationDlg::OnExtendedProperties);
}

// Writing the kind now means the relation already holds the shown kind when OnExtendedProperties
// runs before OK.
void CEditGroupRelationDlg::OnTypeChanged(int index) {
  if (index >= 0)
    m_relation.m_type = index;
  m_extended->setEnabled(RelationHasExtendedProperties(index));
}

void CEditGroupRelationDlg::OnExtendedProperties() {
  m_relation.EditRandomization(m_randomization);
}

// The relation is complete before the base class closes the dialog, so the caller finds the new
// values once it sees the result.
void CEditGroupRelationDlg::accept() {
  ApplyRelationEdit(m_relation, m_type->currentIndex(), m_name->text().toStdString(),
                    m_comment->text().toStdString(), m_candidates, m_target->currentIndex());
  QDialog::accept();
}
