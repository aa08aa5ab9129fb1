//===- PropertySheetOpeners.h - The commands that open the property sheet -*- C++ -*-===//
//
// The commands that open the element property sheet: Edit > "Properties..."
// over the document's selection (recorded as one undoable property change),
// Edit > "Default Pr&operties..." over a neuron and a link made from the
// defaults, and the template neuron button of the neuron array and layer
// definition dialogs. Each runs the sheet through a runner, so that tests
// can drive the sheet instead of a user.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <functional>
#include <vector>

class CKelvanorDoc;
class CLink;
class CNeuron;
class CPropSheetEditGraphObjects;
class QWidget;

/// Runs a built sheet; true for OK. The default runs it modally.
using PropertySheetRunner = std::function<bool(CPropSheetEditGraphObjects &sheet)>;
/// The runner of the program: the sheet's exec().
bool RunPropertySheetModal(CPropSheetEditGraphObjects &sheet);

/// Whether Edit > "Properties..." is offered for \p doc: something is
/// selected, no run is active and no property sheet is open.
bool OnUpdateEditProperties(const CKelvanorDoc &doc);

/// Edit > "Properties...": the neuron page and the activation function page
/// over the selected neurons (the link and group pages over the selected
/// links and groups), recorded as one undoable property change. Nothing
/// happens while the command is not offered (see OnUpdateEditProperties).
/// On OK the structure analysis is reset when a page changed the structure;
/// on Cancel the recording is dropped. Returns true for OK.
bool OnEditProperties(CKelvanorDoc &doc, const PropertySheetRunner &run = RunPropertySheetModal);

/// Edit > "Default Pr&operties...": the neuron, link and activation function
/// pages over \p neuron and \p link (made from the defaults by the
/// document's OnDefaultProperties, which takes this as its sheet). True for
/// OK. Nothing is recorded.
bool EditDefaultProperties(CNeuron &neuron, CLink &link,
                           const PropertySheetRunner &run = RunPropertySheetModal);

/// The template neuron button of the neuron array and layer definition
/// dialogs: the neuron page and the activation function page over
/// \p neuron. True for OK. Nothing is recorded.
bool EditTemplateNeuron(CNeuron &neuron, const PropertySheetRunner &run = RunPropertySheetModal);
