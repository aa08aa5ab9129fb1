//===- KelvanorDocAnalysis.cpp - "Analyse Net" and its report -------------===//
//
// The command analyses the net, selects what the analysis found worth a look
// and shows the report of NetAnalysisReport.h. Nothing is recorded, and the
// document becomes modified only when the analysis changed what its file
// holds.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdContext.h"
#include "document/display/NetAnalysisReport.h"
#include "platform/UiService.h"

#include <vector>

namespace {

/// What a net file holds of the structure analysis: whether it is valid,
/// the flags it found and each neuron's layer.
struct SStoredStructure {
  bool valid = false;
  NetStructureFlags flags = 0;
  std::vector<LayerIndex> layers;
  bool operator==(const SStoredStructure &) const = default;
};

SStoredStructure StoredStructureOf(const CNeuronNet &net) {
  SStoredStructure stored;
  stored.valid = net.IsStructureValid();
  stored.flags = net.GetStructureFlags();
  stored.layers.reserve(net.GetNeurons().size());
  for (const CNeuron *neuron : net.GetNeurons())
    stored.layers.push_back(neuron->m_layerIndex);
  return stored;
}

} // namespace

std::string CKelvanorDoc::BuildNetAnalysisReport() {
  CancelInsert();
  return ::BuildNetAnalysisReport(Net());
}

std::string CKelvanorDoc::OnAnalyseNet() {
  CancelInsert();
  const SStoredStructure before = StoredStructureOf(Net());
  AnalyseAndSelect(true);
  // The selection is not saved: only a structure the file would hold
  // differently makes the document modified.
  if (StoredStructureOf(Net()) != before)
    SetModifiedFlag();
  UpdateSelection();
  UpdateAllViews(kHintRedrawAll, nullptr);
  std::string report = BuildNetAnalysisReport();
  ShowMessage(report, kCaptionNetAnalysisResult, MB_OK);
  return report;
}
