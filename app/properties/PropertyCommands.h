//===- PropertyCommands.h - The document's property commands ----*- C++ -*-===//
//
// The document services that sit between the selection and the property
// sheet, free of any window: "Properties..." and "Edit Owning Group(s)..."
// (each one recorded property change, opened before the sheet and ended on
// OK or dropped on Cancel), "Default Pr&operties...", the template neuron
// of the matrix and layer dialogs, and "Neuron Matrix..." (the matrix
// dialog over the kept definition, then the document's matrix insertion).
// The sheet and the dialog are handed in as functions
// (MakePropertySheetRunner in PropertySheetRunner.h for the program), so
// the program passes its windows and the tests their answers.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/properties/GroupPageEditor.h"

#include <functional>
#include <string>
#include <vector>

class CGroup;
class CKelvanorDoc;
class CLink;
class CNeuron;
class CNeuronArrayDefinition;
class CNeuronNet;

/// What the property sheet is asked to edit. Its pages, in order: neurons,
/// links, activation function (for the neurons) and groups, each only when
/// its list is not empty.
struct SPropertySheetRequest {
  std::vector<CNeuron *> neurons;
  std::vector<CLink *> links;
  std::vector<CGroup *> groups;
  CNeuronNet *net = nullptr;
  SGroupPageFlags groupFlags;
};

/// How the sheet ended.
struct SPropertySheetResult {
  bool accepted = false;
  /// A page reported a structural change.
  bool structuralChange = false;
};

/// Runs the property sheet over a request.
using PropertySheetRunner = std::function<SPropertySheetResult(const SPropertySheetRequest &)>;

/// The undo name of "Edit Owning Group(s)...".
inline constexpr const char kCmdNameEditOwningGroups[] = "Edit Owning Group(s)";
/// The refusal of "Edit Owning Group(s)..." while another command is recorded.
inline constexpr const char kCaptionEditOwningGroups[] = "Edit Owning Groups error";

/// The groups that own \p neurons, then those that own \p groups, each once.
std::vector<CGroup *> OwningGroups(const std::vector<CNeuron *> &neurons,
                                   const std::vector<CGroup *> &groups);

/// Whether "Properties..." (command 32794) is offered for \p doc: something
/// is selected, no think, teach or script run is active and no property
/// sheet is open.
bool OnUpdateEditProperties(const CKelvanorDoc &doc);

/// "Properties..." (command 32794): the selected elements in \p sheet as
/// one recorded property change "EDIT PROPERTIES". Nothing happens while the
/// command is not offered (OnUpdateEditProperties). On OK a structural
/// change reported by a page resets the structure analysis; Cancel drops the
/// recording. True for OK.
bool EditProperties(CKelvanorDoc &doc, const PropertySheetRunner &sheet);

/// Whether "Edit Owning Group(s)..." (command 32998) is offered for \p doc:
/// a selected element lies in a group, no run is active and no property
/// sheet is open.
bool OnUpdateEditOwningGroups(const CKelvanorDoc &doc);

/// "Edit Owning Group(s)..." (command 32998): the groups owning the
/// selection in \p sheet (groups page only) as one recorded change.
/// Refused with a message while another action is recorded; nothing
/// happens while the command is not offered (OnUpdateEditOwningGroups).
void EditOwningGroups(CKelvanorDoc &doc, const PropertySheetRunner &sheet);

/// "Default Pr&operties..." (command 32795): the neuron, link and activation
/// function pages over \p neuron and \p link (made from the defaults by
/// CKelvanorDoc::OnDefaultProperties, which takes this as its sheet). The
/// template button of the neuron layer dialog uses it on its two templates.
/// True for OK. Nothing is recorded.
bool EditDefaultProperties(CNeuron &neuron, CLink &link, const PropertySheetRunner &sheet);

/// The template neuron button of the neuron array dialog: the neuron and
/// activation function pages over \p neuron. True for OK. Nothing is
/// recorded.
bool EditTemplateNeuron(CNeuron &neuron, const PropertySheetRunner &sheet);

/// Runs the matrix dialog over \p definition with \p caption; true on OK.
using NeuronMatrixDialog =
    std::function<bool(CNeuronArrayDefinition &definition, const std::string &caption)>;

/// "Neuron Matrix..." (command 33006): \p dialog over a copy of the kept
/// definition ("Create Neuron Matrix"), then the document's
/// CKelvanorDoc::AddNeuronMatrix (the new matrix follows the mouse); a
/// success keeps the definition, a failure reports "Unable to create new
/// neuron matrix".
void OnNeuronMatrix(CKelvanorDoc &doc, const NeuronMatrixDialog &dialog);
