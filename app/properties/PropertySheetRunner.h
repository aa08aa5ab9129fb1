//===- PropertySheetRunner.h - The property sheet of the selection -*- C++ -*-===//
//
// Builds the element property sheet for a request of the property commands
// (PropertyCommands.h) and runs it: the neuron page, the link page, the
// activation function page and the group page, each only when its list is
// not empty, in that order. This is the one sheet builder of every command
// that opens the sheet ("Properties...", "Edit Owning Group(s)...",
// "Default Pr&operties..." and the template buttons of the matrix and layer
// dialogs). How the built sheet is shown is handed in too: modally in the
// program, driven directly in tests.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/DefineNeuronLayerDlg.h"
#include "app/properties/PropertyCommands.h"
#include "core/Relation.h"

#include <functional>
#include <memory>
#include <vector>

class CGroup;
class CPropSheetEditGraphObjects;
class QWidget;

/// What the sheet takes from outside: the relation randomisation dialog of
/// the group page.
struct SPropertyPageMakers {
  /// "Extended Properties..." of the relation editor.
  RelationRandomizationDialog randomization;
};

/// The sheet with the pages of \p request, opening on its first page.
std::unique_ptr<CPropSheetEditGraphObjects> BuildPropertySheet(const SPropertySheetRequest &request,
                                                               const SPropertyPageMakers &makers);

/// Whether a page of \p sheet reports a structural change (after OK).
bool SheetHasStructuralChange(const CPropSheetEditGraphObjects &sheet);

/// Shows a built sheet until it ends; true for OK.
using PropertySheetShow = std::function<bool(CPropSheetEditGraphObjects &sheet)>;
/// Shows the sheet modally (its exec()).
bool ShowPropertySheetModal(CPropSheetEditGraphObjects &sheet);

/// The sheet runner of the property commands: builds the sheet of a request
/// with \p makers, shows it with \p show and reports how it ended. An empty
/// sheet is not shown and counts as Cancel.
PropertySheetRunner MakePropertySheetRunner(SPropertyPageMakers makers = {},
                                            PropertySheetShow show = ShowPropertySheetModal);

/// "Neuron Properties..." of the matrix dialog: EditTemplateNeuron on the
/// template neuron.
NeuronTemplateEditor MakeNeuronTemplateEditor(SPropertyPageMakers makers);
/// "Neuron/Link Properties..." of the layer dialog:
/// EditDefaultProperties on the two templates.
LayerTemplateEditor MakeLayerTemplateEditor(SPropertyPageMakers makers);

/// "Neuron Matrix..." of the program: the dialog "Define Neuron Array" with
/// "Neuron Properties..." on the property sheet (for OnNeuronMatrix).
NeuronMatrixDialog MakeNeuronMatrixDialog(SPropertyPageMakers makers, QWidget *parent = nullptr);

/// "Edit Current Group Relation..." of the program: the dialog "Edit Group
/// Relation" over the relation's candidates (for
/// CKelvanorDoc::OnEditCurrentRelation).
std::function<bool(CRelation &relation, const std::vector<CGroup *> &targets)>
MakeEditRelationDialog(RelationRandomizationDialog randomization, QWidget *parent = nullptr);
