//===- DefineNeuronLayerDlg.h - Dialog "Define Neuron Layer" ----*- C++ -*-===//
//
// CDefineNeuronLayerDlg asks for a new neuron layer that is connected to the
// outputs of the selected neurons: the matrix of CDefineNeuronArrayDlg, the
// connection scheme, the creation mode and the neuron and link templates.
// Scheme and mode go into the definition as they are chosen; the rest only
// on OK. The scheme and mode rules are CLayerDialogRules.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/DefineNeuronArrayDlg.h"
#include "app/structure/StructureDialogRules.h"
#include "core/Link.h"
#include "core/Neuron.h"

#include <QDialog>

#include <functional>
#include <string>

class CNeuronLayerDefinition;
class QLabel;
class QPushButton;
class QRadioButton;

/// Edits the template neuron and link (the property sheet with the neuron,
/// link and activation function pages).
using LayerTemplateEditor = std::function<void(CNeuron &neuron, CLink &link, QWidget *parent)>;

/// The dialog "Define Neuron Layer" (see the file comment).
class CDefineNeuronLayerDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows \p definition under \p caption for a selection of \p width x
  /// \p height (\p rectangular: a full matrix).
  CDefineNeuronLayerDlg(CNeuronLayerDefinition &definition, const std::string &caption,
                        uint32_t width, uint32_t height, bool rectangular,
                        LayerTemplateEditor editTemplates = {}, QWidget *parent = nullptr);
  ~CDefineNeuronLayerDlg() override;

  /// The rules' state (scheme, mode, counts).
  const CLayerDialogRules &Rules() const { return m_rules; }
  const SMatrixFieldEdits &Fields() const { return m_fields; }
  /// The scheme radio buttons (Full, 1:1, Random, Grouped) and the mode
  /// radio buttons (Manual, Auto).
  QRadioButton *SchemeButton(int scheme) const { return m_scheme[scheme]; }
  QRadioButton *ModeButton(int mode) const { return m_mode[mode]; }
  QPushButton *OkButton() const { return m_ok; }
  QLabel *SelectionText() const { return m_text; }

  void accept() override;

private:
  void Refresh();
  void OnScheme(int scheme);
  void OnMode(int mode);

  CNeuronLayerDefinition &m_definition;
  CLayerDialogRules m_rules;
  CNeuron m_neuron;
  CLink m_link;
  LayerTemplateEditor m_editTemplates;
  SMatrixFieldEdits m_fields;
  QRadioButton *m_scheme[4] = {};
  QRadioButton *m_mode[2] = {};
  QLabel *m_text;
  QPushButton *m_ok;
};
