//===- NeuronLayerCommand.cpp - "Neuron Layer..." -------------------------===//

#include "app/structure/NeuronLayerCommand.h"

#include "app/common/AuxAppSettings.h"
#include "app/structure/MatrixConnectDlg.h"
#include "core/NeuronLayerDefinition.h"
#include "document/KelvanorDoc.h"

// Inserts a neuron layer through a chain of dialogs. OnNeuronLayer edits a copy of the kept
// definition, asks the extra question that its connect mode calls for and passes the answers to
// the document. The copy is written back only after a successful insertion, so a cancelled or
// refused run leaves the kept definition as it was. MakeNeuronLayerDialogs fills in the layer and
// grouping dialogs and leaves randomLinks empty for its caller.
bool OnUpdateNeuronLayer(const CKelvanorDoc &doc) {
  return doc.m_selNeurons && !CKelvanorDoc::IsBusy();
}

void OnNeuronLayer(CKelvanorDoc &doc, const SNeuronLayerDialogs &dialogs) {
  if (doc.m_selectedNeurons.empty() || !dialogs.defineLayer)
    return;
  const SLayerSources sources = OrderLayerSources(doc.m_selectedNeurons);
  CNeuronLayerDefinition definition;
  definition.CopyFrom(GetAuxAppSettings().m_layerDefinition);
  if (!dialogs.defineLayer(definition, sources))
    return;

  // For the other connect modes these stay 0 and empty, and the document then receives a null
  // plan.
  uint32_t maxRandomLinks = 0;
  std::optional<SMatrixConnection> blockPlan;
  if (definition.m_connectMode == MCM_RAND) {
    const std::optional<uint32_t> links =
        dialogs.randomLinks ? dialogs.randomLinks() : std::nullopt;
    // Only an empty optional cancels; an answer of 0 links counts as given and goes on.
    if (!links)
      return;
    maxRandomLinks = *links;
  } else if (definition.m_connectMode == MCM_GROUPED) {
    SLayerBlockValues values = InitialLayerBlockValues(sources, definition);
    if (!dialogs.blocks || !dialogs.blocks(sources, values, definition.m_createMode == NLCM_AUTO))
      return;
    // Built after the dialog has returned, since the dialog changes values in place.
    blockPlan = MakeLayerConnectSpec(sources, values, definition);
  }

  if (doc.AddNeuronLayer(definition, maxRandomLinks, blockPlan ? &*blockPlan : nullptr)) {
    GetAuxAppSettings().m_layerDefinition.CopyFrom(definition);
    return;
  }
  doc.ReportError(kTextUnableToCreateMatrix, kTextUnableToCreateMatrix, "");
}

SNeuronLayerDialogs MakeNeuronLayerDialogs(LayerTemplateEditor templates, QWidget *parent) {
  SNeuronLayerDialogs dialogs;
  // The captures are copies because the function objects outlive this call; the widget behind
  // parent must still exist when a dialog is opened.
  dialogs.defineLayer = [templates, parent](CNeuronLayerDefinition &definition,
                                            const SLayerSources &sources) {
    CDefineNeuronLayerDlg dialog(definition, kTitleInsertNeuronLayer, sources.dimX, sources.dimY,
                                 sources.rectangular, templates, parent);
    return dialog.exec() == QDialog::Accepted;
  };
  dialogs.blocks = [parent](const SLayerSources &sources, SLayerBlockValues &values,
                            bool autoSize) {
    // The overlaps in values are not handed over, so both groupings start with the default 0.
    SMatrixGrouping selection;
    selection.width = sources.dimX;
    selection.height = sources.dimY;
    selection.groupX = values.sGrpDimX;
    selection.groupY = values.sGrpDimY;
    SMatrixGrouping layer;
    layer.width = values.tDimX;
    layer.height = values.tDimY;
    layer.groupX = values.tGrpDimX;
    layer.groupY = values.tGrpDimY;
    CMatrixConnectCreateLayerDlg dialog(selection, layer, autoSize, parent);
    if (dialog.exec() != QDialog::Accepted)
      return false;
    // The reference points into the dialog, which lives until the lambda returns. Copying starts
    // only after OK, so Cancel leaves values untouched. The layer's width and height are copied
    // back too, because auto-sizing may have replaced them.
    const SMatrixEvaluation &result = dialog.Evaluation();
    values.sGrpDimX = result.first.groupX;
    values.sGrpDimY = result.first.groupY;
    values.sGrpOverlap = result.first.overlap;
    values.tDimX = result.second.width;
    values.tDimY = result.second.height;
    values.tGrpDimX = result.second.groupX;
    values.tGrpDimY = result.second.groupY;
    values.tGrpOverlap = result.second.overlap;
    values.convolutionalWeights = dialog.Convolutional();
    return true;
  };
  return dialogs;
}
