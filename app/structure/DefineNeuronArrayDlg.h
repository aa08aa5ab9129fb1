//===- DefineNeuronArrayDlg.h - Dialog "Define Neuron Array" ----*- C++ -*-===//
//
// CDefineNeuronArrayDlg asks for the size, spacing, threshold sharing and
// neuron template of a new neuron matrix. It edits the caller's definition
// only on OK; the template neuron is edited on a working copy. The matrix
// fields and their checks are shared with the layer dialog.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Neuron.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class CNeuronArrayDefinition;
class QCheckBox;
class QLineEdit;

/// Edits a template neuron (the property sheet with the neuron pages).
using NeuronTemplateEditor = std::function<void(CNeuron &neuron, QWidget *parent)>;

/// The controls both matrix dialogs share: groups "Dimensions" and
/// "Distances" with their edits, and "Convolutional Thresholds".
struct SMatrixFieldEdits {
  QWidget *panel = nullptr;
  QLineEdit *countX = nullptr;
  QLineEdit *countY = nullptr;
  QLineEdit *distX = nullptr;
  QLineEdit *distY = nullptr;
  QCheckBox *convolutional = nullptr;

  /// Builds the controls in a panel owned by \p parent.
  static SMatrixFieldEdits Build(QWidget *parent);
  /// Shows the values of \p definition.
  void Show(const CNeuronArrayDefinition &definition) const;
  /// Reads the four fields with their ranges and the coordinate test and
  /// writes them and "Convolutional Thresholds" into \p definition. The
  /// first failure shows its message (the focus goes to the offending
  /// field) and nothing is written; then it returns false.
  bool Store(CNeuronArrayDefinition &definition) const;
};

/// The dialog "Define Neuron Array" (see the file comment).
class CDefineNeuronArrayDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows \p definition under \p caption; "Neuron Properties..." runs
  /// \p editTemplate on the working template neuron.
  CDefineNeuronArrayDlg(CNeuronArrayDefinition &definition, const std::string &caption,
                        NeuronTemplateEditor editTemplate = {}, QWidget *parent = nullptr);
  ~CDefineNeuronArrayDlg() override;

  /// The working template neuron.
  CNeuron &TemplateNeuron() { return m_neuron; }
  /// The matrix fields.
  const SMatrixFieldEdits &Fields() const { return m_fields; }

  void accept() override;

private:
  CNeuronArrayDefinition &m_definition;
  CNeuron m_neuron;
  NeuronTemplateEditor m_editTemplate;
  SMatrixFieldEdits m_fields;
};
