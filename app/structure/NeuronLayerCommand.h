//===- NeuronLayerCommand.h - "Neuron Layer..." ------------------*- C++ -*-===//
//
// The menu command that inserts a neuron layer connected to the selected
// neurons: the layer dialog over the selection's grid and the kept layer
// definition, then for the scheme Random the most links per source neuron,
// for the scheme Grouped the matrix connection of the selection and the new
// layer; then the document inserts the layer as one recorded command
// (CKelvanorDoc::AddNeuronLayer). A success keeps the definition for the
// next time. The dialogs are handed in, so that tests give their answers.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/DefineNeuronLayerDlg.h"
#include "document/StructureCommands.h"

#include <functional>
#include <optional>

class CKelvanorDoc;
class QWidget;

/// The dialogs of "Neuron Layer..." (an empty one counts as Cancel).
struct SNeuronLayerDialogs {
  /// "Define Neuron Layer" over \p definition for the selection \p sources;
  /// true for OK.
  std::function<bool(CNeuronLayerDefinition &definition, const SLayerSources &sources)> defineLayer;
  /// "Random Connection": the most new links per source; none for Cancel.
  std::function<std::optional<uint32_t>()> randomLinks;
  /// The grouped connection of the selection and the new layer over
  /// \p values (the new layer's size computed with \p autoSize); true for OK.
  std::function<bool(const SLayerSources &sources, SLayerBlockValues &values, bool autoSize)>
      blocks;
};

/// Whether "Neuron Layer..." is offered: neurons are selected and no
/// activity runs.
bool OnUpdateNeuronLayer(const CKelvanorDoc &doc);
/// "Neuron Layer..." (see the file comment). A refused insertion reports
/// "Unable to create new neuron matrix".
void OnNeuronLayer(CKelvanorDoc &doc, const SNeuronLayerDialogs &dialogs);

/// The program's "Define Neuron Layer" (its "Neuron/Link Properties..." on
/// \p templates) and grouped-connection dialogs; the random one is the
/// caller's.
SNeuronLayerDialogs MakeNeuronLayerDialogs(LayerTemplateEditor templates, QWidget *parent);
