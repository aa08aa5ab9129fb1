//===- FrameDocumentCommands.cpp - Document commands of the menus ---------===//

#include "app/frame/FrameDocumentCommands.h"

#include "app/common/CommandIds.h"
#include "app/frame/CommandRouter.h"
#include "document/KelvanorDoc.h"

#include <functional>
#include <vector>

namespace {

/// One document command: what it does, when it is enabled (empty: always),
/// when it shows a mark (empty: never) and why it may be disabled (empty:
/// the frame's general reason).
struct SDocCommand {
  int id;
  // Takes the document as a parameter rather than capturing one, so the table itself is tied to no
  // document; AddDocumentCommands binds the document when it registers the row.
  std::function<void(CKelvanorDoc &)> run;
  // Rows that are always enabled pass {} here, which gives an empty std::function that tests
  // false; calling it without that test would throw std::bad_function_call.
  std::function<bool(CKelvanorDoc &)> enabled;
  // The default lets a row end after enabled. A row that needs a reason but no mark must still
  // write {} in this place, since the values are matched by position.
  std::function<bool(CKelvanorDoc &)> checked = {};
  // Must not be null, because AddDocumentCommands builds a std::string from it. It travels only
  // through an update function, so a row with neither enabled nor checked would lose its reason.
  const char *reason = "";
};

// Builds the table anew on each call and returns it by value, so the caller owns the functions and
// must copy what it keeps. The order of the rows does not matter for routing, because the router
// stores handlers by number; if two rows had the same number, the later one would replace the
// earlier one when registered.
std::vector<SDocCommand> DocumentCommands() {
  using D = CKelvanorDoc;
  // Each row reads number, run, enabled, then optionally checked and reason. kStopThinking, for
  // example, runs RequestThinkStop, is enabled while IsThinking holds, has {} for no mark and
  // gives its own reason, while kStartThinking passes IsThinking as its mark. Rows may share a
  // test: both align commands ask OnUpdateAlign, so a change there affects both. Calls written
  // with D:: are static members and get no document to look at.
  return {
      // File.
      {cmd::kAddNetToCurrentNet, [](D &d) { d.OnAddNetToCurrent(); },
       [](D &) { return D::OnUpdateAddNetToCurrent(); }},
      {cmd::kSetFilePassword, [](D &d) { d.OnSetFilePassword(); }, {}},
      {cmd::kRemoveFilePassword, [](D &d) { d.OnRemoveFilePassword(); },
       [](D &d) { return d.OnUpdateRemoveFilePassword(); }},
      {cmd::kSetDefaultPassword, [](D &d) { d.OnSetDefaultPassword(); }, {}},
      {cmd::kRemoveDefaultPassword, [](D &d) { d.OnRemoveDefaultPassword(); },
       [](D &) { return D::OnUpdateRemoveDefaultPassword(); }},
      // Edit.
      {cmd::kEditCut, [](D &d) { d.OnEditCut(); }, [](D &d) { return d.OnUpdateCut(); }},
      // Alt+C: the selection into the net clipboard, for Alt+V.
      {cmd::kAltC, [](D &d) { d.CopyToClipboard(); }, [](D &d) { return d.OnUpdateCopy(); }},
      {cmd::kSelectLinksFromExtra, [](D &d) { d.SelectLinksFromExtra(); },
       [](D &d) { return d.OnUpdateSelectLinksExtra(); }},
      {cmd::kSelectLinksToExtra, [](D &d) { d.SelectLinksToExtra(); },
       [](D &d) { return d.OnUpdateSelectLinksExtra(); }},
      {cmd::kInterconnectLayersDown, [](D &d) { d.OnInterconnectLayersDownwards(); },
       [](D &d) { return d.CanInterconnectLayers(); }},
      {cmd::kSnapSelectionToGrid, [](D &d) { d.SnapSelectionToGrid(); }, [](D &d) { return d.m_selAny; }},
      {cmd::kLockCoreProperties, [](D &d) { d.OnLockCoreProperties(); }, [](D &d) { return d.m_selAny; }},
      {cmd::kUnlockCoreProperties, [](D &d) { d.OnUnlockCoreProperties(); },
       [](D &d) { return d.m_selAny; }},
      {cmd::kAddToExtraSelectedGroup, [](D &d) { d.OnAddToExtraSelectedGroup(); },
       [](D &d) { return d.CanAddToExtraSelectedGroup(); }},
      {cmd::kAutoArrangeProxyPorts, [](D &d) { d.OnAutoArrangeProxyPorts(); },
       [](D &d) { return d.OnUpdateAutoArrangeProxyPorts(); }},
      {cmd::kEditDelete, [](D &d) { d.OnEditDelete(); }, [](D &d) { return d.OnUpdateEditDelete(); }},
      {cmd::kPasteActivations, [](D &d) { d.OnPasteActivations(); },
       [](D &d) { return d.OnUpdatePasteActivations(); }},
      {cmd::kEditSelectAll, [](D &d) { d.OnSelectAll(); }, [](D &d) { return d.OnUpdateSelectAll(); }},
      {cmd::kSelectRoundRobinLinks, [](D &d) { d.OnSelectRoundRobinLinks(); },
       [](D &d) { return d.OnUpdateSelectRoundRobinLinks(); }},
      {cmd::kSelectOutputLinks, [](D &d) { d.SelectOutputLinks(false, true); },
       [](D &d) { return d.OnUpdateSelectLinks(); }},
      {cmd::kSelectInputLinks, [](D &d) { d.SelectInputLinks(false, true); },
       [](D &d) { return d.OnUpdateSelectLinks(); }},
      {cmd::kSelectDestinations, [](D &d) { d.OnSelectDestinationElements(); },
       [](D &d) { return d.OnUpdateSelectLinkEnds(); }},
      {cmd::kSelectSources, [](D &d) { d.OnSelectSourceElements(); },
       [](D &d) { return d.OnUpdateSelectLinkEnds(); }},
      {cmd::kSelectNext, [](D &d) { d.OnSelectNextNeurons(); },
       [](D &d) { return d.OnUpdateSelectNeighbours(); }},
      {cmd::kSelectPrevious, [](D &d) { d.OnSelectPreviousNeurons(); },
       [](D &d) { return d.OnUpdateSelectNeighbours(); }},
      {cmd::kLinkAutoSelectFromExtra, [](D &d) { d.OnLinkAutoSelectFromExtra(); },
       [](D &d) { return d.OnUpdateSelectLinksExtra(); }},
      {cmd::kLinkAutoSelectToExtra, [](D &d) { d.OnLinkAutoSelectToExtra(); },
       [](D &d) { return d.OnUpdateSelectLinksExtra(); }},
      {cmd::kNeuronAutoSelect, [](D &d) { d.OnNeuronAutoSelection(); },
       [](D &d) { return d.OnUpdateNeuronAutoSelection(); }},
      {cmd::kSelectRelationNeurons, [](D &d) { d.SelectRelationElements(false); },
       [](D &d) { return d.OnUpdateSelectRelation(); }},
      {cmd::kSelectRelationNeuronsMenu, [](D &d) { d.SelectRelationElements(false); },
       [](D &d) { return d.OnUpdateSelectRelation(); }},
      {cmd::kSelectRelationSubNet, [](D &d) { d.SelectRelationElements(true); },
       [](D &d) { return d.OnUpdateSelectRelationSubNet(); }},
      {cmd::kSelectRelationHeads, [](D &d) { d.SelectRelationHeads(); },
       [](D &d) { return d.OnUpdateSelectRelation(); }},
      {cmd::kSelectRelationTails, [](D &d) { d.SelectRelationTails(); },
       [](D &d) { return d.OnUpdateSelectRelation(); }},
      {cmd::kSelectConvolutions, [](D &d) { d.OnSelectConvolutions(); },
       [](D &d) { return d.OnUpdateSelectConvolutions(); }},
      {cmd::kAddToExtraSelection, [](D &d) { d.OnAddToExtraSelection(); },
       [](D &d) { return d.OnUpdateAddToExtraSelection(); }},
      {cmd::kRemoveFromExtraSelection, [](D &d) { d.OnRemoveFromExtraSelection(); },
       [](D &d) { return d.OnUpdateRemoveFromExtraSelection(); }},
      {cmd::kSelectExtraSelection, [](D &d) { d.OnSelectExtraSelection(); },
       [](D &d) { return d.OnUpdateSelectExtraSelection(); }},
      {cmd::kConnectFromExtra, [](D &d) { d.OnConnectFromExtraSelection(); },
       [](D &d) { return d.OnUpdateConnectFromExtraSelection(); }},
      {cmd::kConnectToExtra, [](D &d) { d.OnConnectToExtraSelection(); },
       [](D &d) { return d.OnUpdateConnectToExtraSelection(); }},
      {cmd::kOneToOneConnectFromExtra, [](D &d) { d.OnOneToOneConnectFromExtraSelection(); },
       [](D &d) { return d.OnUpdateOneToOneConnectFrom(); }},
      {cmd::kOneToOneConnectToExtra, [](D &d) { d.OnOneToOneConnectToExtraSelection(); },
       [](D &d) { return d.OnUpdateOneToOneConnectTo(); }},
      {cmd::kEstablishConvolution, [](D &d) { d.OnEstablishConvolution(); },
       [](D &d) { return d.OnUpdateEstablishConvolution(); }},
      {cmd::kRemoveConvolution, [](D &d) { d.OnRemoveConvolutions(); },
       [](D &d) { return d.OnUpdateRemoveConvolutions(); }},
      {cmd::kAlignVertically, [](D &d) { d.OnAlignVertically(); }, [](D &d) { return d.OnUpdateAlign(); }},
      {cmd::kAlignHorizontally, [](D &d) { d.OnAlignHorizontally(); },
       [](D &d) { return d.OnUpdateAlign(); }},
      {cmd::kEqualSpacesVertical, [](D &d) { d.OnEqualSpacesVertical(); },
       [](D &d) { return d.OnUpdateEqualSpaces(); }},
      {cmd::kEqualSpacesHorizontal, [](D &d) { d.OnEqualSpacesHorizontal(); },
       [](D &d) { return d.OnUpdateEqualSpaces(); }},
      {cmd::kGroupElements, [](D &d) { d.OnGroupElements(); },
       [](D &d) { return d.OnUpdateGroupElements(); }},
      {cmd::kUncollapseGroups, [](D &d) { d.OnUncollapseGroups(); },
       [](D &d) { return d.OnUpdateUncollapseGroups(); }},
      {cmd::kCollapseGroups, [](D &d) { d.OnCollapseGroups(); },
       [](D &d) { return d.OnUpdateCollapseGroups(); }},
      {cmd::kUngroupElements, [](D &d) { d.OnUngroupElements(); },
       [](D &d) { return d.OnUpdateUngroupElements(); }},
      {cmd::kSelectGroupMembers, [](D &d) { d.OnSelectGroupMembers(); },
       [](D &d) { return d.OnUpdateSelectGroupMembers(); }},
      // Teach and net.
      {cmd::kStartTeacher, [](D &d) { d.OnStartTeacher(); }, [](D &d) { return d.OnUpdateStartTeacher(); },
       [](D &) { return D::IsTeaching(); }},
      {cmd::kAbortTeacher, [](D &d) { d.OnAbortTeacher(); }, [](D &d) { return d.OnUpdateStopTeacher(); },
       {}, "no teach run is in progress"},
      {cmd::kStopTeacher, [](D &d) { d.StopTeacher(); }, [](D &d) { return d.OnUpdateStopTeacher(); }, {},
       "no teach run is in progress"},
      {cmd::kTeachStep, [](D &d) { d.OnTeachStep(); }, [](D &d) { return d.OnUpdateTeachStep(); }},
      {cmd::kStartPreTrainingTeacher, [](D &d) { d.OnStartPreTraining(); },
       [](D &d) { return d.OnUpdateStartPreTraining(); }, {},
       "choose a relation in the relation box first, with no run active"},
      {cmd::kPreTrainingTeachStep, [](D &d) { d.OnPreTrainingTeachStep(); },
       [](D &d) { return d.OnUpdatePreTrainingTeachStep(); }, {},
       "choose a relation in the relation box first, with no run active"},
      {cmd::kEvaluateNetError, [](D &d) { d.EvaluateNetError(); },
       [](D &d) { return d.OnUpdateEvaluateNetError(); }, {}, "the net has no neurons, or a run is active"},
      {cmd::kAnalyseNet, [](D &d) { d.OnAnalyseNet(); }, [](D &d) { return d.OnUpdateAnalyseNet(); }},
      {cmd::kResetNet, [](D &d) { d.ResetNet(); }, [](D &d) { return d.OnUpdateResetNet(); }, {},
       "the net has no neurons"},
      {cmd::kStartThinking, [](D &d) { d.StartThink(); }, [](D &d) { return d.OnUpdateStartThink(); },
       [](D &) { return D::IsThinking(); }},
      {cmd::kStopThinking, [](D &d) { d.RequestThinkStop(); }, [](D &) { return D::IsThinking(); }, {},
       "no think run is in progress"},
      {cmd::kResetNetErrorViewer, [](D &d) { d.OnResetNetErrorViewer(); },
       [](D &d) { return d.OnUpdateResetNetErrorViewer(); }},
      {cmd::kRandomizeNet, [](D &d) { d.OnRandomizeNet(); }, [](D &d) { return d.OnUpdateRandomizeNet(); }},
      {cmd::kShotgun, [](D &d) { d.OnShotgun(); }, [](D &d) { return d.OnUpdateShotgun(); }},
      {cmd::kThinkStep, [](D &d) { d.OnThinkStep(); }, [](D &d) { return d.OnUpdateThinkStep(); }},
      {cmd::kIncreaseSimulationSpeed, [](D &d) { d.OnIncreaseThinkSpeed(); },
       [](D &d) { return d.OnUpdateIncreaseThinkSpeed(); }, {},
       "the simulation speed is already at its maximum"},
      {cmd::kReduceSimulationSpeed, [](D &d) { d.OnReduceThinkSpeed(); },
       [](D &d) { return d.OnUpdateReduceThinkSpeed(); }, {},
       "the simulation speed is already at its minimum"},
      {cmd::kResetThinkStepCounter, [](D &d) { d.OnResetThinkStepCounter(); },
       [](D &d) { return d.OnUpdateResetThinkStepCounter(); }, {}, "the think step counter is 0"},
      {cmd::kResetLessonRepCounter, [](D &d) { d.OnResetLessonRepCounter(); },
       [](D &) { return D::OnUpdateResetLessonRepCounter(); }},
      // Extras.
      {cmd::kReassignInputLinks, [](D &d) { d.OnReassignInputLinks(); },
       [](D &d) { return d.OnUpdateReassignInputLinks(); }},
      {cmd::kReassignOutputLinks, [](D &d) { d.OnReassignOutputLinks(); },
       [](D &d) { return d.OnUpdateReassignOutputLinks(); }},
      {cmd::kAutoLinkLength, [](D &d) { d.OnAutoLinkLength(); },
       [](D &d) { return d.OnUpdateAutoLinkLength(); }},
  };
}

} // namespace

// Turns each table row into a router handler and then adds undo and redo, which need a changing
// text and so do not fit the table. The handlers hold a reference to doc, so doc must outlive them
// or they must be removed first. Calling this again with another document on the same router
// replaces the handlers, since Add overwrites the same number in the same layer.
void AddDocumentCommands(CCommandRouter &router, CKelvanorDoc &doc) {
  // The loop keeps the returned vector alive until its last pass and then destroys it, so nothing
  // registered may refer to command.
  for (SDocCommand &command : DocumentCommands()) {
    // A copy that the run lambda below can capture by value and that lives on in the router.
    auto run = command.run;
    // Stays empty for a row with no tests, such as kSetFilePassword; the router then leaves the
    // default state, which is enabled, without a mark and with an empty reason.
    CCommandRouter::UpdateFn update;
    if (command.enabled || command.checked) {
      // Captures copies of the row's functions and turns the reason into an owned string; only doc
      // is a reference. The router calls this afresh for every state it is asked for, also just
      // before running the command, so the tests see the document as it is at that moment.
      update = [&doc, enabled = command.enabled, checked = command.checked,
                reason = std::string(command.reason)](SCommandState &state) {
        if (enabled)
          state.enabled = enabled(doc);
        // Assigning even false gives the optional a value and so makes the command markable:
        // kStartTeacher shows unmarked when IsTeaching is false, whereas kTeachStep keeps nullopt
        // and has no mark at all.
        if (checked)
          state.checked = checked(doc);
        // Set in either case, since it only explains a disabled command; the empty string of a row
        // without its own reason asks for the frame's general one.
        state.reason = reason;
      };
    }
    // Wraps run so that it fits the router's RunFn, which takes no argument. The wrapper owns its
    // copy of run and reaches the document through the reference.
    router.Add(
        ECommandLayer::Document, command.id, [&doc, run] { run(doc); }, std::move(update));
  }
  // "Undo: <name>" and "Redo: <name>" while they can run.
  router.Add(
      ECommandLayer::Document, cmd::kEditUndo, [&doc] { doc.OnUndo(); },
      [&doc](SCommandState &state) {
        // Decides for the menu item and the key alike, because Execute asks this same function
        // before it calls OnUndo.
        state.enabled = doc.OnUpdateUndo();
        // Fetched anew on each update, so the name can change with the document. The & makes the
        // first letter the access key: a text such as "Undo: Move" becomes "&Undo: Move" and
        // answers to U.
        state.text = "&" + doc.GetUndoMenuText();
        state.reason = "there is nothing to undo, or a run is active";
      });
  router.Add(
      ECommandLayer::Document, cmd::kEditRedo, [&doc] { doc.OnRedo(); },
      [&doc](SCommandState &state) {
        state.enabled = doc.OnUpdateRedo();
        // Replaces the item's fixed text as for undo, here with R as the access key of a text such
        // as "Redo: Move".
        state.text = "&" + doc.GetRedoMenuText();
        state.reason = "there is nothing to redo, or a run is active";
      });
}
