//===- AuxNeuronsDlgBase.h - Base of the auxiliary-neuron dialogs -*- C++ -*-===//
//
// CAuxNeuronsDlgBase is the form that the dialogs "Add Decay Neurons", "Add
// Delay Neurons" and "Add Integrator Neurons" share: an optional count field,
// a group of two fields and a note. OK runs the dialog's check; a refused
// value shows its message, puts the focus into its field and keeps the
// dialog open.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/AuxNeuronChecks.h"

#include <QDialog>

#include <map>

class QLineEdit;

/// The shared form of the auxiliary-neuron dialogs (see the file comment).
class CAuxNeuronsDlgBase : public QDialog {
  Q_OBJECT

public:
  /// What the form shows: the count label ("" for no count field), the
  /// group title with its two labels, the note, and the control numbers.
  struct SLayout {
    const char *title;
    const char *countLabel;
    const char *groupTitle;
    const char *firstLabel;
    const char *secondLabel;
    const char *note;
    int countId;
    int firstId;
    int secondId;
  };
  /// The field with control number \p id (null for an unknown number).
  QLineEdit *Field(int id) const;
  /// Runs the check; accepts the dialog only when it passes.
  void accept() override;

protected:
  CAuxNeuronsDlgBase(const SLayout &layout, QWidget *parent);
  /// The dialog's check over the typed texts; stores the values on success.
  virtual std::optional<SFieldError> Check(const SAuxNeuronTexts &texts) = 0;

private:
  const SLayout m_layout;
  std::map<int, QLineEdit *> m_fields;
};
