//===- EditRelationRandomizationDlg.h - A relation's noise settings -*- C++ -*-===//
//
// CEditRelationRandomizationDlg edits the noise a noisy group relation adds
// while it is pre-trained: the distribution of the random values and the
// probabilities of randomising a pattern and a specific input (each 0 to
// 1). The relation's "Extended Properties..." reaches it through the
// process-wide dialog function that the program installs at start-up.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Relation.h"

#include <QDialog>

class CRandomizeDefinitionBox;
class QLineEdit;

/// The dialog "Randomization technique".
class CEditRelationRandomizationDlg : public QDialog {
public:
  explicit CEditRelationRandomizationDlg(QWidget *parent = nullptr);

  /// Shows the noise settings and both probabilities.
  void SetValues(const CRandomizeDefinition &noise, double patternProbability,
                 double inputProbability);
  /// The values shown at opening, or those taken by OK.
  const CRandomizeDefinition &GetNoise() const { return m_noise; }
  double GetPatternProbability() const { return m_patternProbability; }
  double GetInputProbability() const { return m_inputProbability; }

  /// Takes every field, or shows the message and stays open.
  void accept() override;

private:
  CRandomizeDefinition m_noise;
  double m_patternProbability = 1.0;
  double m_inputProbability = 1.0;
  CRandomizeDefinitionBox *m_noiseBox;
  QLineEdit *m_patternEdit;
  QLineEdit *m_inputEdit;
};

/// The dialog function CRelation::EditRandomization runs: this dialog,
/// modal over \p parent.
RelationRandomizationDialog MakeRelationRandomizationDialog(QWidget *parent);

/// Installs \p dialog as the process-wide relation randomisation dialog
/// (the program does this at start-up; an empty function removes it).
void SetRelationRandomizationDialog(RelationRandomizationDialog dialog);
/// The installed dialog function (empty when none is installed, which
/// makes CRelation::EditRandomization do nothing). GUI thread.
const RelationRandomizationDialog &GetRelationRandomizationDialog();
