//===- PropertySheetRunner.h - The property sheet of the selection -*- C++ -*-===//
//
// Builds the element property sheet for a request of the property commands
// (PropertyCommands.h) and runs it: the neuron page, the link page, the
// activation function page and the group page, each only when its list is
// not empty, in that order. The neuron and activation function pages are
// made by the functions the program installs (they belong to the neuron
// pages' own files); the link and group pages are made here.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/DefineNeuronLayerDlg.h"
#include "app/PropertyCommands.h"
#include "core/Relation.h"

#include <functional>
#include <memory>
#include <vector>

class CGroup;
class CNeuron;
class CPropPage;
class CPropSheetEditGraphObjects;
class QWidget;

/// What the sheet needs from outside: the makers of the neuron pages and
/// the relation randomisation dialog of the group page.
struct SPropertyPageMakers {
  /// Makes the neuron page or the activation function page for \p neurons
  /// (none: the page is left out).
  std::function<CPropPage *(const std::vector<CNeuron *> &neurons)> neuronPage;
  std::function<CPropPage *(const std::vector<CNeuron *> &neurons)> actFuncPage;
  /// Whether a page made above reports a structural change after OK.
  std::function<bool(const CPropPage &page)> structuralChange;
  /// "Extended Properties..." of the relation editor.
  RelationRandomizationDialog randomization;
};

/// The sheet with the pages of \p request, opening on its first page.
std::unique_ptr<CPropSheetEditGraphObjects> BuildPropertySheet(const SPropertySheetRequest &request,
                                                               const SPropertyPageMakers &makers);

/// Whether a page of \p sheet reports a structural change (after OK).
bool SheetHasStructuralChange(const CPropSheetEditGraphObjects &sheet,
                              const SPropertyPageMakers &makers);

/// The sheet runner of the program: builds the sheet, runs it modally and
/// reports how it ended.
PropertySheetRunner MakePropertySheetRunner(SPropertyPageMakers makers);

/// "Neuron Properties..." of the matrix dialog: the sheet with the neuron
/// and activation function pages on the template neuron.
NeuronTemplateEditor MakeNeuronTemplateEditor(SPropertyPageMakers makers);
/// "Neuron/Link Properties..." of the layer dialog: the sheet with the
/// neuron, link and activation function pages on the two templates.
LayerTemplateEditor MakeLayerTemplateEditor(SPropertyPageMakers makers);

/// "Neuron Matrix..." of the program: the dialog "Define Neuron Array" with
/// "Neuron Properties..." on the property sheet (for OnNeuronMatrix).
NeuronMatrixDialog MakeNeuronMatrixDialog(SPropertyPageMakers makers, QWidget *parent = nullptr);

/// "Edit Current Group Relation..." of the program: the dialog "Edit Group
/// Relation" over the relation's candidates (for
/// CKelvanorDoc::OnEditCurrentRelation).
std::function<bool(CRelation &relation, const std::vector<CGroup *> &targets)>
MakeEditRelationDialog(RelationRandomizationDialog randomization, QWidget *parent = nullptr);
