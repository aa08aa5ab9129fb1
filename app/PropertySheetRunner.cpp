//===- PropertySheetRunner.cpp - The property sheet of the selection ------===//

#include "app/PropertySheetRunner.h"

#include "app/DefineNeuronArrayDlg.h"
#include "app/EditGroupRelationDlg.h"
#include "app/PropPageGroups.h"
#include "app/PropPageLinks.h"
#include "app/PropSheetEditGraphObjects.h"

// Turns a property request into a sheet with the fitting pages and wraps running it into function
// objects for the commands and dialogs. The sheet runner builds, executes and then asks the pages
// about structural changes, while the template editors reuse the same builder with requests for
// one neuron or one neuron and link. The page makers travel by value through all these wrappers,
// so that nested dialogs open the same kind of sheet.
std::unique_ptr<CPropSheetEditGraphObjects> BuildPropertySheet(const SPropertySheetRequest &request,
                                                               const SPropertyPageMakers &makers) {
  auto sheet = std::make_unique<CPropSheetEditGraphObjects>();
  auto add = [&sheet](CPropPage *page) {
    // A maker may return null, which leaves its page out.
    if (page)
      sheet->AddPage(page);
  };
  // The maker is tested as well as the list, because calling an empty std::function throws.
  if (!request.neurons.empty() && makers.neuronPage)
    add(makers.neuronPage(request.neurons));
  if (!request.links.empty())
    add(new CPropPageLinks(request.links));
  if (!request.neurons.empty() && makers.actFuncPage)
    add(makers.actFuncPage(request.neurons));
  if (!request.groups.empty())
    add(new CPropPageGroups(request.groups, request.net, request.groupFlags, makers.randomization));
  return sheet;
}

bool SheetHasStructuralChange(const CPropSheetEditGraphObjects &sheet,
                              const SPropertyPageMakers &makers) {
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    const CPropPage *page = sheet.GetPage(i);
    // Group pages answer for themselves.
    if (const auto *groups = dynamic_cast<const CPropPageGroups *>(page)) {
      if (groups->HasStructuralChange())
        return true;
    } else if (dynamic_cast<const CPropPageLinks *>(page)) {
      // Link pages never count as structural and are passed over here, so the installed callback
      // sees only pages that are neither group nor link pages.
      continue;
    } else if (makers.structuralChange && makers.structuralChange(*page)) {
      return true;
    }
  }
  return false;
}

PropertySheetRunner MakePropertySheetRunner(SPropertyPageMakers makers) {
  // Captured by value, because the parameter is gone by the time the runner is called.
  return [makers](const SPropertySheetRequest &request) {
    std::unique_ptr<CPropSheetEditGraphObjects> sheet = BuildPropertySheet(request, makers);
    SPropertySheetResult result;
    result.accepted = sheet->exec() == QDialog::Accepted;
    // The pages are asked only after OK and while the sheet is still alive; a Cancel reports no
    // structural change.
    result.structuralChange = result.accepted && SheetHasStructuralChange(*sheet, makers);
    return result;
  };
}

NeuronTemplateEditor MakeNeuronTemplateEditor(SPropertyPageMakers makers) {
  return [makers](CNeuron &neuron, QWidget *) {
    SPropertySheetRequest request;
    // Only the neuron list is filled. The net and the group flags are used just for the group
    // page, which an empty group list leaves out.
    request.neurons = {&neuron};
    // The temporary sheet lives until exec() returns. How it ended is not passed on to the caller.
    BuildPropertySheet(request, makers)->exec();
  };
}

LayerTemplateEditor MakeLayerTemplateEditor(SPropertyPageMakers makers) {
  return [makers](CNeuron &neuron, CLink &link, QWidget *) {
    SPropertySheetRequest request;
    request.neurons = {&neuron};
    request.links = {&link};
    BuildPropertySheet(request, makers)->exec();
  };
}

NeuronMatrixDialog MakeNeuronMatrixDialog(SPropertyPageMakers makers, QWidget *parent) {
  return [makers, parent](CNeuronArrayDefinition &definition, const std::string &caption) {
    // The nested template editor gets the same makers, so its sheet has the neuron pages installed
    // by the program.
    CDefineNeuronArrayDlg dialog(definition, caption, MakeNeuronTemplateEditor(makers), parent);
    return dialog.exec() == QDialog::Accepted;
  };
}

std::function<bool(CRelation &relation, const std::vector<CGroup *> &targets)>
MakeEditRelationDialog(RelationRandomizationDialog randomization, QWidget *parent) {
  return [randomization, parent](CRelation &relation, const std::vector<CGroup *> &targets) {
    // The source group comes from the relation itself; the caller supplies only the candidate
    // targets.
    CEditGroupRelationDlg dialog(relation, relation.m_sourceGroup, targets, randomization, parent);
    return dialog.exec() == QDialog::Accepted;
  };
}
