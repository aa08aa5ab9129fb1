//===- EditGroupRelationDlg.h - Dialog "Edit Group Relation" ----*- C++ -*-===//
//
// CEditGroupRelationDlg edits the kind, target group, name and comment of one
// group relation; the caller hands in the relation, its source group and the
// groups it may lead to, and records the change. The dialog's rules are the
// plain functions below, so they are tested without a window.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Relation.h"

#include <QDialog>

#include <string>
#include <vector>

class CGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// Whether "Extended Properties..." is offered for relation kind \p type
/// (the noisy kinds 1 and 3).
bool RelationHasExtendedProperties(int type);
/// The entry of \p candidates to show selected for \p relation: its target
/// group, else 0.
int RelationTargetIndex(const CRelation &relation, const std::vector<CGroup *> &candidates);
/// The dialog's OK on \p relation: kind \p type, \p name, \p comment and,
/// when \p target names one of \p candidates, that group and its ID as the
/// target. Without a candidate the target stays as it was.
void ApplyRelationEdit(CRelation &relation, int type, const std::string &name,
                       const std::string &comment, const std::vector<CGroup *> &candidates,
                       int target);

/// The dialog "Edit Group Relation" (see the file comment).
class CEditGroupRelationDlg : public QDialog {
  Q_OBJECT

public:
  /// Edits \p relation of \p source, leading to one of \p candidates;
  /// "Extended Properties..." runs \p randomization (none: nothing).
  CEditGroupRelationDlg(CRelation &relation, const CGroup *source,
                        std::vector<CGroup *> candidates,
                        RelationRandomizationDialog randomization = {},
                        QWidget *parent = nullptr);

  void accept() override;

private:
  void OnTypeChanged(int index);
  void OnExtendedProperties();

  CRelation &m_relation;
  std::vector<CGroup *> m_candidates;
  RelationRandomizationDialog m_randomization;
  QComboBox *m_type;
  QComboBox *m_target;
  QLineEdit *m_name;
  QLineEdit *m_comment;
  QPushButton *m_extended;
};
