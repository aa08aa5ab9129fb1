//===- PropertySheetOpeners.cpp - The commands that open the property sheet ===//

#include "app/PropertySheetOpeners.h"

#include "app/PropPageActFunc.h"
#include "app/PropPageNeurons.h"
#include "app/PropSheetEditGraphObjects.h"
#include "app/PropertySheetRules.h"
#include "core/Link.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"

// Opens the property sheet over the selection, over the default elements or over a template
// neuron, and reports whether it ended with OK. Only the selection command touches the document:
// it records the change, runs the sheet, brings the net's structure up to date and then closes the
// recording. The other two just build a sheet over a single neuron and hand it to the runner.
bool RunPropertySheetModal(CPropSheetEditGraphObjects &sheet) {
  return sheet.exec() == QDialog::Accepted;
}

bool OnUpdateEditProperties(const CKelvanorDoc &doc) {
  return CanEditSelectionProperties(doc.m_selAny, CKelvanorDoc::IsIdle(),
                                    CKelvanorDoc::IsPropertySheetOpen());
}

bool OnEditProperties(CKelvanorDoc &doc, const PropertySheetRunner &run) {
  if (!OnUpdateEditProperties(doc))
    return false;
  // The lists belong to the command and outlive the sheet.
  const std::vector<CNeuron *> neurons = doc.m_selectedNeurons;
  const std::vector<CLink *> links = doc.m_selectedLinks;
  const std::vector<CGroup *> groups = doc.m_selectedGroups;
  // The result is kept because the sheet runs even when no recording was begun, and then
  // EndChangeProperties must not be called.
  const bool recording = doc.BeginChangeProperties(neurons, links, groups, "");

  bool structureChanged = false;
  bool accepted = false;
  {
    // The block limits the sheet's life to the dialog itself. Without a page the runner isn't
    // called and the command ends like a Cancel.
    CPropSheetEditGraphObjects sheet;
    CPropPageNeurons *neuronPage = nullptr;
    if (!neurons.empty()) {
      neuronPage = new CPropPageNeurons(neurons);
      sheet.AddPage(neuronPage);
    }
    // The link page joins here for selected links.
    if (!neurons.empty())
      sheet.AddPage(new CPropPageActFunc(neurons));
    // The group page joins here for selected groups.
    accepted = sheet.GetPageCount() > 0 && run(sheet);
    // Asked while the sheet still exists, because the answer is needed after the block has
    // destroyed it.
    structureChanged = accepted && neuronPage && neuronPage->GetStructureChanged();
  }

  if (!accepted) {
    if (recording)
      doc.EndChangeProperties(true);
    return false;
  }
  CNeuronNet &net = doc.Net();
  net.m_teachPrepared = false;
  // Resets only a structure that is currently valid, then updates the backward flag of every link
  // in the net, not just the selected ones. This happens before the recording closes.
  if (net.IsStructureValid() && structureChanged) {
    net.ResetStructure(false, false);
    for (CLink *link : net.GetLinks())
      link->UpdateBackwardFlag();
  }
  if (recording)
    doc.EndChangeProperties(false);
  doc.UpdateSelection();
  return true;
}

bool EditDefaultProperties(CNeuron &neuron, CLink &link, const PropertySheetRunner &run) {
  (void)link; // the link page joins here
  // Declared ahead of the sheet, so the list is destroyed after the sheet and its pages.
  const std::vector<CNeuron *> neurons{&neuron};
  CPropSheetEditGraphObjects sheet;
  sheet.AddPage(new CPropPageNeurons(neurons));
  sheet.AddPage(new CPropPageActFunc(neurons));
  return run(sheet);
}

bool EditTemplateNeuron(CNeuron &neuron, const PropertySheetRunner &run) {
  const std::vector<CNeuron *> neurons{&neuron};
  CPropSheetEditGraphObjects sheet;
  sheet.AddPage(new CPropPageNeurons(neurons));
  sheet.AddPage(new CPropPageActFunc(neurons));
  return run(sheet);
}
