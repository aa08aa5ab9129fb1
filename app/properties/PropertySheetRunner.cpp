//===- PropertySheetRunner.cpp - The property sheet of the selection ------===//

#include "app/properties/PropertySheetRunner.h"

#include "app/structure/DefineNeuronArrayDlg.h"
#include "app/properties/EditGroupRelationDlg.h"
#include "app/properties/PropPageActFunc.h"
#include "app/properties/PropPageGroups.h"
#include "app/properties/PropPageLinks.h"
#include "app/properties/PropPageNeurons.h"
#include "app/properties/PropSheetEditGraphObjects.h"

// Turns a request into a sheet of tabs, runs it and reports the outcome. MakePropertySheetRunner
// ties the steps together: BuildPropertySheet, then the show function, then
// SheetHasStructuralChange on the sheet that was shown. The two template editors wrap such a
// runner in the signatures their dialogs take. The functions returned here hold their own copies
// of the makers, so they can be called after the factory has returned.
std::unique_ptr<CPropSheetEditGraphObjects> BuildPropertySheet(const SPropertySheetRequest &request,
                                                               const SPropertyPageMakers &makers) {
  auto sheet = std::make_unique<CPropSheetEditGraphObjects>();
  auto add = [&sheet](CPropPage *page) {
    if (page)
      sheet->AddPage(page);
  };
  if (!request.neurons.empty())
    add(new CPropPageNeurons(request.neurons));
  if (!request.links.empty())
    add(new CPropPageLinks(request.links));
  // Uses the same neurons as the first page but comes after the links, so one neuron and one link
  // give three tabs: neurons, links, activation function.
  if (!request.neurons.empty())
    add(new CPropPageActFunc(request.neurons));
  if (!request.groups.empty())
    add(new CPropPageGroups(request.groups, request.net, request.groupFlags, makers.randomization));
  return sheet;
}

bool SheetHasStructuralChange(const CPropSheetEditGraphObjects &sheet) {
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    const CPropPage *page = sheet.GetPage(i);
    // Only group and neuron pages are asked; a page of another type fails both casts and counts as
    // no structural change.
    if (const auto *groups = dynamic_cast<const CPropPageGroups *>(page)) {
      if (groups->HasStructuralChange())
        return true;
    } else if (const auto *neurons = dynamic_cast<const CPropPageNeurons *>(page)) {
      if (neurons->GetStructureChanged())
        return true;
    }
  }
  return false;
}

bool ShowPropertySheetModal(CPropSheetEditGraphObjects &sheet) {
  return sheet.exec() == QDialog::Accepted;
}

PropertySheetRunner MakePropertySheetRunner(SPropertyPageMakers makers, PropertySheetShow show) {
  return [makers = std::move(makers), show = std::move(show)](const SPropertySheetRequest &request) {
    SPropertySheetResult result;
    std::unique_ptr<CPropSheetEditGraphObjects> sheet = BuildPropertySheet(request, makers);
    // Both cases return the default result, whose accepted is false, so EndPropertySheet drops a
    // recording opened for this run.
    if (sheet->GetPageCount() == 0 || !show)
      return result;
    result.accepted = show(*sheet);
    // Asked while the sheet still exists, as it is destroyed when this function returns. After
    // Cancel the pages are not asked and the flag stays false.
    result.structuralChange = result.accepted && SheetHasStructuralChange(*sheet);
    return result;
  };
}

NeuronTemplateEditor MakeNeuronTemplateEditor(SPropertyPageMakers makers) {
  return [run = MakePropertySheetRunner(std::move(makers))](CNeuron &neuron, QWidget *) {
    // The result is dropped, so the calling dialog does not learn whether the sheet ended with OK.
    EditTemplateNeuron(neuron, run);
  };
}

LayerTemplateEditor MakeLayerTemplateEditor(SPropertyPageMakers makers) {
  return [run = MakePropertySheetRunner(std::move(makers))](CNeuron &neuron, CLink &link, QWidget *) {
    EditDefaultProperties(neuron, link, run);
  };
}

NeuronMatrixDialog MakeNeuronMatrixDialog(SPropertyPageMakers makers, QWidget *parent) {
  // The parent is held as a plain pointer, so it must still exist whenever the returned function
  // is called.
  return [makers, parent](CNeuronArrayDefinition &definition, const std::string &caption) {
    CDefineNeuronArrayDlg dialog(definition, caption, MakeNeuronTemplateEditor(makers), parent);
    return dialog.exec() == QDialog::Accepted;
  };
}

std::function<bool(CRelation &relation, const std::vector<CGroup *> &targets)>
MakeEditRelationDialog(RelationRandomizationDialog randomization, QWidget *parent) {
  return [randomization, parent](CRelation &relation, const std::vector<CGroup *> &targets) {
    CEditGroupRelationDlg dialog(relation, relation.m_sourceGroup, targets, randomization, parent);
    return dialog.exec() == QDialog::Accepted;
  };
}
