//===- KelvanorDoc.h - The one document of the program -----------*- C++ -*-===//
//
// CKelvanorDoc owns the current net for its whole life (emptied and refilled;
// replaced only through ExchangeDocumentNet), the lesson editor with every
// lesson, the teacher manager with the teach thread and the think processor
// with the think thread. It keeps the selection and the extra selection, the
// command being recorded and the state the status panes show, and it is the
// document that the net model, the lesson editor and the teach and think
// runs reach through their ports (IDocumentServices, ILessonEditorHost,
// ITeachHost, ITeachRecording).
//
// The document has no window. Its views are observers: the document posts
// its update hints to them through its message channel (the first view is
// the channel's receiver), and a document whose channel has no receiver (the
// shared library, tests) works the same and never waits for a window.
// Questions and error boxes go through the user-interaction port, and only
// while a view exists; while a script runs, errors end the script instead.
//
// The sources are split by topic: KelvanorDoc.cpp (life cycle, ports, runs,
// errors), Selection.cpp (selection and extra selection),
// KelvanorDocRecording.cpp (edit recording) and KelvanorDocPanes.cpp (status
// panes).
//
// Threads: the document is used on the GUI thread, except the port
// operations that the teach and think runs call on their threads (see each)
// and the teach-time element operations of a growing teacher. The element
// lock (GetElementLock) keeps the GUI thread's reads of the element lists
// apart from the teach thread's structural changes: the teach thread holds
// it for the whole of each change (BeginStructureChange ..
// EndStructureChange, and every teach-time operation), and the document
// takes it wherever it walks the net's element lists or a neuron's links.
// Lock order: element lock, then the net lock, then the WebLink lock.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Delay.h"
#include "core/DocumentServices.h"
#include "core/FileEx.h"
#include "core/GraphObj.h"
#include "core/Grid.h"
#include "core/HostAddress.h"
#include "core/PubNeuronInfo.h"
#include "document/FileTaskRunner.h"
#include "document/io/NetFile.h"
#include "document/io/ProgressFile.h"
#include "document/undo/CmdContext.h"
#include "document/undo/EditRecording.h"
#include "document/io/ElementClipboard.h"
#include "document/io/NetClipboard.h"
#include "document/display/ErrorViewerWindows.h"
#include "document/display/NetErrorGraph.h"
#include "document/display/RelationBox.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonEditorHost.h"
#include "platform/DrawContext.h"
#include "platform/MessageChannel.h"
#include "platform/UiService.h"
#include "platform/Sync.h"
#include "training/TeachHost.h"
#include "training/TeachRecording.h"
#include "training/TeacherManager.h"
#include "training/ThinkProcessor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCmd;
class CCmdAddAuxiliaryNeurons;
class CCmdChangeCoreProperties;
class CCmdMoveNeuronsIndividual;
class CCmdThink;
class CGrid;
class CGroup;
class CLink;
class CNetStock;
class CNeuron;
class CNeuronArrayDefinition;
class CNeuronLayerDefinition;
class CNeuronNet;
class CProxyPort;
class CRelation;
class CSharedWeight;
struct SFileDialogOptions;
struct SMatrixConnection;

/// wParam of WM_APP_PATTERN_ERROR_UPDATE: refill the pattern error viewer.
inline constexpr intptr_t kPatternErrorRefill = 3;
/// wParam of WM_APP_PATTERN_ERROR_UPDATE: the net-error lesson was deleted;
/// the viewer empties its series, updates its lesson choice and reloads.
inline constexpr intptr_t kPatternErrorReset = 4;

/// Ends the running script with run result 10 + \p reason (0 user abort,
/// 1 command execution error) and \p text. Installed by the script engine
/// host; does nothing while no script runs.
using ScriptAbortHandler = std::function<void(int reason, const std::string &text)>;

/// The dialog "Edit Group Relation" on the copy of the current relation:
/// edits \p relation, offering \p targets as its possible target groups;
/// true on OK, false on Cancel.
using EditRelationDialog =
    std::function<bool(CRelation &relation, const std::vector<CGroup *> &targets)>;
/// Installs the script abort handler (an empty function: none). Returns the
/// handler installed before.
ScriptAbortHandler SetScriptAbortHandler(ScriptAbortHandler handler);

/// Where inserted elements go: with the mouse until the next click (the
/// menu commands), or nowhere (the script commands: they stay where the
/// insertion put them).
enum class EInsertPlacement { followMouse, stay };

/// The view state that the document resets for a new net and the position
/// pane shows; the first view keeps it up to date.
struct SViewState {
  double zoom = 30.0;
  /// The view stays centred on the canvas middle until it is next zoomed
  /// to fit.
  bool centre = true;
  CPoint origin;
  CRect storedRect;
  /// The cursor position in canvas units (0..30000).
  CPoint cursor{15000, 15000};
};

/// Where the document finds its files and reports to (see the constructor).
struct SDocumentSetup {
  /// The channel to the first view; null: CMessageChannel::Default().
  CMessageChannel *channel = nullptr;
  /// The teacher files; empty: the teacher manager's default paths.
  std::string teacherUserFile;
  std::string teacherFactoryFile;
};

/// One normalisation setting of the normalisation wizard (one per lesson
/// column, inputs first).
struct SNormalizationSetting {
  bool use = false;
  double lower = 0.0;
  double upper = 1.0;
};

/// What the normalisation wizard is given and fills.
struct SNormalizationWizardSetup {
  CLesson *lesson = nullptr;
  /// The column the wizard shows; -1: it starts with the inputs.
  int64_t column = -1;
  /// The selected INPUT and OUTPUT neurons.
  std::vector<CNeuron *> neurons;
  size_t inputCount = 0;
  size_t outputCount = 0;
  /// Sized inputCount + outputCount; the wizard fills the selected columns.
  std::vector<SNormalizationSetting> settings;
};

/// The don't-show-again hints that the teach and think commands show.
enum EDocumentHint : int {
  DH_UPDATE_VIEW_DURING_THINK = 4,
  DH_TIME_VARIANT_UNORDERED = 7,
  DH_SUBNET_RANDOMIZATION = 8,
  DH_SUBNET_SHOTGUN = 9,
  DH_TIME_VARIANT_LESSON_MT = 11,
  DH_WINNER_RENAMING_LESSON_MT = 12,
  DH_RANDOMIZATION_REQUEST = 13,
};
/// Shows hint \p hint and returns the answer (IDOK for the box's left
/// button, "Yes" or "OK"; IDCANCEL for "No"), or kHintSuppressed when the
/// user has switched the hint off.
using HintHandler = std::function<int(int hint)>;
inline constexpr int kHintSuppressed = -1;

class CKelvanorDoc;

/// The document as the edit commands see it: its net, its selection and its
/// views.
class CDocumentCmdContext final : public ICmdContext {
public:
  explicit CDocumentCmdContext(CKelvanorDoc &doc);
  CNeuronNet &GetNet() override;
  void UpdateSelection() override;
  void UpdateAllViews(int hint, const CGraphObjList *objects) override;
  bool AreLinksDrawn() const override;
  /// The document's selection.
  void SetSelection(const CGraphObjList &list) override;
  /// ExchangeDocumentNet.
  CNeuronNet *ExchangeNet(CNeuronNet *net) override;
  /// Posts WM_COMMAND to the first view (nothing without one).
  void PostViewCommand(unsigned commandId) override;
  /// The document's RedrawValues.
  void RedrawValues() override;
  /// The document's RunLongWork, named after the undo step that runs it.
  void RunLongWork(const std::function<void()> &work) override;

private:
  CKelvanorDoc &m_doc;
};

/// The one document of the program (see the file comment).
class CKelvanorDoc final : public IDocumentServices,
                           public ITeachHost,
                           public ILessonEditorHost,
                           public ITeachRecording {
public:
  /// Window-less answer of ShowMessage.
  static constexpr int kNoViewAnswer = 7; // IDNO
  /// How long one round of a wait for a run sleeps.
  static constexpr unsigned kRunWaitSliceMs = 100;

  /// Builds the document: an empty net, the lesson editor with one lesson,
  /// the teacher manager (its teacher file loaded), the think processor
  /// without a thread. Publishes itself as g_currentDoc, g_document, the
  /// teach host, the teach recording and the think runs' document.
  explicit CKelvanorDoc(const SDocumentSetup &setup = {});
  /// Stops every run, then takes itself out of every process-wide pointer
  /// that names it and deletes what it owns.
  ~CKelvanorDoc() override;
  CKelvanorDoc(const CKelvanorDoc &) = delete;
  CKelvanorDoc &operator=(const CKelvanorDoc &) = delete;

  //===--------------------------------------------------------------------===//
  // Messages and errors
  //===--------------------------------------------------------------------===//

  /// Whether a view is attached (the channel has a receiver).
  bool HasView() const;
  /// The channel to the first view.
  CMessageChannel &GetChannel() const { return m_channel; }
  /// Shows a message box (MB_ \p type) through the user-interaction port and
  /// returns the pressed button; without a view shows nothing and answers
  /// IDNO.
  int ShowMessage(const std::string &text, const std::string &caption, unsigned type);
  /// The one error path of the operations a script can call: with no script
  /// running, \p guiText in an error box captioned \p caption (nothing
  /// without a view); while a script runs, the script ends as a command
  /// execution error with \p scriptText and no box is shown.
  void ReportError(const std::string &scriptText, const std::string &guiText,
                   const std::string &caption);

  //===--------------------------------------------------------------------===//
  // The net, lessons, teachers
  //===--------------------------------------------------------------------===//

  /// The document's net; never null. Any thread (see ITeachHost).
  CNeuronNet *GetNet() override { return m_net.load(); }
  CNeuronNet &Net() const { return *m_net.load(); }
  /// The net the views draw: the document's net, or while a teacher runs
  /// the net of the teach instance whose pattern range holds the pattern
  /// the lesson editor shows.
  CNeuronNet *GetActiveNet();
  CLessonEditor *GetLessonEditor() override { return &m_lessonEditor; }
  CLessonEditor &LessonEditor() { return m_lessonEditor; }
  CTeacherManager &TeacherManager() { return m_teacherManager; }
  CThinkProcessor &ThinkProcessor() { return m_thinkProcessor; }
  /// The relation whose sub-net is trained; null: the whole net. Any thread.
  CRelation *GetCurrentRelation() override { return m_currentRelation.load(); }
  void SetCurrentRelation(CRelation *relation) { m_currentRelation.store(relation); }

  /// The application's net stock (not owned; null: none). Any thread.
  CNetStock *GetNetStock() override { return m_netStock.load(); }
  void SetNetStock(CNetStock *stock) { m_netStock.store(stock); }
  /// "Capture Best Net on Stock during Teach". Any thread.
  bool IsCaptureBestNetOn() override { return m_captureBestNet.load(); }
  void SetCaptureBestNet(bool on) { m_captureBestNet.store(on); }

  /// Whether the net's links are shown (the view setting "Show Links", kept
  /// in the net's display flags).
  bool AreLinksShown() const;

  /// What the edit commands are built with.
  ICmdContext &GetCmdContext() { return m_cmdContext; }

  /// The element lock (see the file comment).
  CCriticalSection &GetElementLock() const { return m_elementLock; }

  //===--------------------------------------------------------------------===//
  // Life cycle
  //===--------------------------------------------------------------------===//

  /// Empties the document: stops the runs the short way, closes an open
  /// teach or think recording (committed), cancels insertion, clears the
  /// undo stack, empties the net and the selection.
  void DeleteContents();
  /// Starts a new, empty net (see the class comment). Always true.
  bool OnNewDocument();
  /// Reads the net file \p path as the document (KelvanorDocFile.cpp): the
  /// file is read into a fresh net first; only a file read completely
  /// replaces the document's contents (DeleteContents, then the new net),
  /// takes \p path as the path and clears the modified flag. On failure the
  /// reason has been shown (not while a script runs), \p failure (when
  /// given) holds it in one sentence, and the document is as it was.
  /// \returns success.
  bool OnOpenDocument(const std::string &path, std::string *failure = nullptr);
  /// Why the net file \p path cannot be opened for reading (the file and the
  /// system's reason), or "" when it can.
  std::string NetFileOpenFailure(const std::string &path);
  /// Closes the document: aborts a running script and waits for it, stops
  /// the script timer, stops every run, releases the teach instances and
  /// empties the document.
  void OnCloseDocument();
  /// Aborts teaching and stops thinking, and returns when both are idle.
  /// Pumps the channel meanwhile when this thread is its receiver; never
  /// waits for a view that does not answer.
  void StopAllRuns();
  /// The script timer: a one-shot wait that posts WM_APP_TIMER_EXPIRED to
  /// the first view (the script command StartTimer starts it).
  CDelay &ScriptTimer() { return m_scriptTimer; }

  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified = true) { m_modified = modified; }
  const std::string &GetPathName() const { return m_pathName; }
  /// Sets the path and retitles the document with its file name
  /// (KelvanorDocFile.cpp).
  void SetPathName(const std::string &path);

  /// The view state the first view keeps here.
  SViewState &ViewState() { return m_viewState; }

  //===--------------------------------------------------------------------===//
  // Busy state and refusals
  //===--------------------------------------------------------------------===//

  /// Teaching, thinking and scripts are all idle.
  static bool IsIdle();
  /// The element property sheets open now (a sheet counts itself while it
  /// exists). While one is open, think and teach runs refuse to start: the
  /// sheet changes elements that a run would use.
  inline static std::atomic<int> s_openPropertySheets{0};
  static bool IsPropertySheetOpen() { return s_openPropertySheets.load() > 0; }
  /// Refuses a run start while a property sheet is open, through ReportError.
  /// \returns true when refused.
  bool RefuseRunWhilePropertySheetOpen();
  /// Refuses the start of a teach run while thinking or teaching runs or a
  /// teach run is recorded, through ReportError with the teach start's
  /// texts. \returns true when refused.
  bool RefuseTeachStart();
  /// Which think start asks (their refusal texts differ).
  enum class EThinkStart { steps, continuous, onLesson };
  /// Refuses the start of a think run while teaching runs, and a think on a
  /// lesson also while thinking runs or a think run is recorded.
  /// \returns true when refused.
  bool RefuseThinkStart(EThinkStart start);
  /// Makes \p change (a write of neuron values from the GUI): while a think
  /// or teach run is in progress the run makes it between two of its steps,
  /// otherwise it is made at once.
  void ApplyBetweenRunSteps(const std::function<void()> &change);

  //===--------------------------------------------------------------------===//
  // Ports
  //===--------------------------------------------------------------------===//

  /// Posts \p hint to the views as WM_APP_UPDATE_VIEW (hint in wParam) with
  /// the areas of \p objects (CRedrawAreas); nothing without a view. Any
  /// thread; never waits.
  void UpdateAllViews(int hint, const CGraphObjList *objects) override;
  /// Posts a redraw of \p areas as UpdateAllViews does for elements.
  void PostRedraw(std::vector<CRect> areas) override;
  /// Posts a redraw of the whole view after a change of values only (no
  /// element moved, came or went): WM_APP_UPDATE_VIEW with kHintRedrawAll
  /// and kUpdateValuesOnly; nothing without a view.
  void RedrawValues();
  void SetTeachAckEvents(CEvent *viewAck, CEvent *pointAck) override;
  void SetThinkAckEvent(CEvent *viewAck) override;
  CEvent *GetTeachViewAckEvent() const { return m_teachViewAck.load(); }
  CEvent *GetTeachPointAckEvent() const { return m_teachPointAck.load(); }
  CEvent *GetThinkViewAckEvent() const { return m_thinkViewAck.load(); }
  /// The view's changed-element list of the think run; null without a view.
  CGraphObjList *GetThinkChangedList() override;
  /// With a view, the step command leaves the link states of the net's
  /// plain parts deferred: the view brings them up to date
  /// (BringLinkStatesUpToDate) before it draws them and before every
  /// command or edit but the next step.
  bool KeepsLinkStatesDeferred() override { return HasView(); }
  /// The run's thread captures and closes the record of a run that the
  /// document opened for it (BeginThinkCommand, BeginTeachCommand with
  /// captureOnRun).
  void BeginRunRecord() override;
  void EndRunRecord() override;
  void SetTeachRunResult(int32_t result) override { m_lastTeachResult.store(result); }
  /// Writes the link states that the step command left deferred into the
  /// links; nothing while a run owns them.
  void BringLinkStatesUpToDate();

  void UpdatePatternErrorViewer() override;
  void ResetPatternErrorViewer() override;
  void SelectNeurons(const std::vector<CNeuron *> &neurons) override;
  bool IsSelectedTeacherSupervised() override;
  std::string GetDocumentFolder() override;
  /// Runs a lesson file's write on the file task runner (its progress shows
  /// the bytes written), or at once without one.
  void RunFileWrite(const std::string &path,
                    const std::function<void(const FileWriteCounter &)> &work) override;
  /// The pattern error viewer exists and is on screen (set by the view).
  std::atomic<bool> m_patternErrViewerCreated{false};
  std::atomic<bool> m_patternErrViewerVisible{false};

  CNeuronNet *GetDocumentNet() override { return GetNet(); }
  /// Teach-time operations (teach thread): each puts the elements into the
  /// net (or takes them out) under the element lock, and lists them in the
  /// recorded teach run's changes while a teach run is recorded.
  void TeachAddNeurons(const std::vector<CNeuron *> &neurons) override;
  void TeachAddLinks(const std::vector<CLink *> &links) override;
  void TeachRemoveNeurons(const std::vector<CNeuron *> &neurons) override;
  void TeachRemoveLinks(const std::vector<CLink *> &links) override;
  /// Takes and releases the element lock around a teacher's structural
  /// change.
  void BeginStructureChange() override;
  void EndStructureChange() override;
  /// How many structural changes teachers have made (teach-time operations
  /// and structure changes, counted at their end): a view that keeps what it
  /// derived from the elements' places across a run's value updates takes
  /// it again when this count moved. Any thread.
  uint64_t GetTeachStructureChanges() const { return m_teachStructureChanges.load(); }

  //===--------------------------------------------------------------------===//
  // Selection (Selection.cpp)
  //===--------------------------------------------------------------------===//

  /// Rebuilds every selection list and flag from the elements' marks, then
  /// notifies StateChanges.
  void UpdateSelection();
  /// The links that move with the selected neurons: all their input links,
  /// and their output links to neurons not selected. Taken when asked (a
  /// big net's Select All keeps no list of them). Takes the element lock.
  std::vector<CLink *> SelectedNeuronLinks() const;
  /// Notified (GUI thread) after every rebuild of the selection state, which
  /// follows every edit, undo step and run end: the windows' command states,
  /// panes and title may have changed.
  CChangeNotifier &StateChanges() { return m_stateChanges; }
  /// Click selection: selects the first visible element hit at \p point and
  /// deselects every other; a click on a selected element changes nothing.
  bool SelectAt(CPoint point, const IDrawContext &dc, bool includePorts);
  /// Selects every visible element hit at \p point; true when one was hit.
  bool AddToSelectionAt(CPoint point, const IDrawContext &dc, bool includePorts);
  /// Flips the selected mark of the first visible element hit at \p point.
  bool ToggleSelectionAt(CPoint point, const IDrawContext &dc, bool includePorts);
  /// Selects exactly the visible elements wholly inside \p rect.
  bool SelectInRect(const CRect &rect, const IDrawContext &dc);
  /// Flips the selected mark of each visible element wholly inside \p rect.
  bool ToggleSelectionInRect(const CRect &rect);
  /// Selects each visible element wholly inside \p rect that is not selected
  /// yet; true when one was.
  bool AddToSelectionInRect(const CRect &rect);
  /// Selects the neurons named exactly \p name (the first, or every one
  /// with \p findMultiple); returns how many were found.
  int SelectNeuronsByName(const std::string &name, bool addToSelection, bool findMultiple);
  /// Replaces the neuron selection by the neurons of \p list.
  void SelectNeurons(const CGraphObjList &list);
  /// Deselects the selected links, neurons and groups, then selects \p list.
  void SetSelection(const CGraphObjList &list);
  /// Selects every element of \p list.
  void AddToSelection(const CGraphObjList &list);
  /// Clears the selected mark of every visible element.
  void ClearSelection();
  /// Makes the selected neurons, proxy ports and groups the extra selection.
  bool ApplyExtraSelection();
  /// Clears the extra selection.
  bool ClearExtraSelection();
  /// Unites \p rect with the rectangles of the selected visible elements;
  /// unchanged when none is selected.
  void GetSelectionRect(CRect &rect);
  /// Runs the structure analysis and recounts the net's figures; with
  /// \p select the neurons the analysis reports (unconnected, duplicate
  /// names, left in cycles) and the context neurons become the selection.
  /// Returns the analysis result.
  uint32_t AnalyseAndSelect(bool select);
  /// "Add to Extra Selection", "Remove from Extra Selection", "Select Extra
  /// Selection" and their enabling rules.
  void OnAddToExtraSelection();
  bool OnUpdateAddToExtraSelection() const { return m_selNotAllXsel; }
  void OnRemoveFromExtraSelection();
  bool OnUpdateRemoveFromExtraSelection() const { return m_selXselOverlap; }
  void OnSelectExtraSelection();
  bool OnUpdateSelectExtraSelection() const;

  //===--------------------------------------------------------------------===//
  // Edit recording (KelvanorDocRecording.cpp)
  //===--------------------------------------------------------------------===//

  /// Ends the command in progress: \p commit hands it to the undo stack,
  /// otherwise it is deleted; then the document is modified, WebLink clients
  /// flush and every recording flag clears. Nothing when none is in
  /// progress.
  void EndCommand(bool commit);
  /// Makes \p command (executed by the caller afterwards) the command in
  /// progress for a one-step operation; false, and \p command deleted, when
  /// another is in progress.
  bool BeginOneStepCommand(std::unique_ptr<CCmd> command);
  /// Runs \p command as a one-step operation: it becomes the command in
  /// progress, executes, and is committed when the execution succeeded
  /// (deleted when it failed: a failed first execution has changed
  /// nothing). \returns the execution's result; false, \p command deleted,
  /// when another command is in progress. An execution that runs out of
  /// memory is abandoned (AbandonCommand) and the std::bad_alloc passes on.
  bool RunOneStepCommand(std::unique_ptr<CCmd> command);
  /// After an allocation failed in the command in progress before it was
  /// committed: its change is taken back (an addition takes out what it put
  /// into the net and deletes what it made), the command goes and the
  /// selection is rebuilt.
  void AbandonCommand() noexcept;
  /// Opens a recording of \p kind with \p command (its lists filled and its
  /// old state captured by the caller): it becomes the command in progress
  /// and the kind's flag is set. \p teachChanges (teach recordings) are the
  /// lists the teach-time operations fill. False, \p command deleted and
  /// nothing changed, when a command is in progress.
  bool BeginRecording(ERecording kind, std::unique_ptr<CCmd> command,
                      CTeachTimeChanges *teachChanges = nullptr);
  /// Ends a recording of \p kind: nothing when none of that kind is open;
  /// with \p cancel the command is deleted and only that flag clears (the
  /// document stays unmodified); otherwise the command executes once more
  /// (capturing the new state) and EndCommand(true) follows.
  void EndRecording(ERecording kind, bool cancel = false);
  /// Whether a recording of \p kind is open.
  bool IsRecording(ERecording kind) const;
  /// The command in progress, or null.
  CCmd *GetCmdInProgress() const { return m_cmdInProgress.get(); }

  /// Starts inserting one new link per selected neuron and per selected proxy
  /// port of that side, attached to the cursor at \p point.
  void InsertLinks(bool output, CPoint point);
  /// One pending link at \p neuron (none for input links of an input neuron).
  void InsertLink(CNeuron *neuron, bool output, CPoint point);
  /// Whether output links are being inserted.
  bool IsInsertingOutputLinks() const;
  /// Detaches and deletes the pending links and the floating neuron; true
  /// when links were pending.
  bool CancelInsert();
  /// Creates the floating neuron at \p point; false when one exists.
  bool BeginPlaceNeuron(CPoint point);
  /// Deletes the floating neuron.
  void CancelPlaceNeuron();
  /// Takes the floating neuron (the caller adds it to the net through a
  /// recorded add command); null when none.
  CNeuron *TakeFloatingNeuron();
  const CNeuron *GetFloatingNeuron() const { return m_floatingNeuron; }
  /// "&Delete": deletes the selection as one recorded command.
  void OnEditDelete();
  bool OnUpdateEditDelete() const;

  //===--------------------------------------------------------------------===//
  // Status panes (KelvanorDocPanes.cpp): each returns the pane's text
  //===--------------------------------------------------------------------===//

  std::string OnUpdateNetErrorPane();
  std::string OnUpdateStepPane();
  std::string OnUpdateStockPane();
  std::string OnUpdateNetContentPane();
  std::string OnUpdatePositionPane();
  std::string OnUpdateSpeedPane();

  //===--------------------------------------------------------------------===//
  // Selection lists and flags (rebuilt by UpdateSelection)
  //===--------------------------------------------------------------------===//

  bool m_selAny = false;
  bool m_selNeurons = false;
  bool m_selGroups = false;
  bool m_selInGroup = false;
  bool m_selLinks = false;
  bool m_xselNeurons = false;
  bool m_xselPorts = false;
  bool m_xselGroups = false;
  bool m_xselAny = false;
  bool m_neuronSelSameAsXsel = true;
  bool m_portSelSameAsXsel = true;
  bool m_groupSelSameAsXsel = true;
  bool m_selNotAllXsel = false;
  bool m_insertingLinks = false;
  bool m_selNeuronsAllInput = false;
  bool m_xselNeuronsAllInput = true;
  bool m_selHasPublic = false;
  bool m_selHasLocal = false;
  bool m_selAllPublic = true;
  bool m_netHasExtern = false;
  bool m_selHasExtern = false;
  bool m_selXselOverlap = false;
  bool m_hasRegisteredRelations = false;
  bool m_selLinkShared = false;
  bool m_selNeuronShared = false;
  bool m_selPorts = false;
  bool m_selInputPorts = false;
  bool m_selOutputPorts = false;
  bool m_xselInputPorts = false;
  bool m_xselOutputPorts = false;
  bool m_selGroupHasPorts = false;

  std::vector<CNeuron *> m_selectedNeurons;
  std::vector<CGroup *> m_selectedGroups;
  std::vector<CNeuron *> m_extraNeurons;
  std::vector<CGroup *> m_extraGroups;
  std::vector<CProxyPort *> m_extraPorts;
  std::vector<CProxyPort *> m_extraOutputPorts;
  std::vector<CProxyPort *> m_extraInputPorts;
  std::vector<CLink *> m_selPortLinks;
  std::vector<CLink *> m_selGroupLinks;
  std::vector<CNeuron *> m_selGroupMembers;
  std::vector<CGroup *> m_selSubGroups;
  std::vector<CProxyPort *> m_selectedPorts;
  std::vector<CProxyPort *> m_selectedOutputPorts;
  std::vector<CProxyPort *> m_selectedInputPorts;
  /// Elements whose drawing changed, handed to the views as update hint.
  CGraphObjList m_changedObjects;
  /// Links being inserted (attached to the cursor); owned.
  std::vector<CLink *> m_pendingLinks;
  std::vector<CLink *> m_selectedLinks;
  std::vector<CRelation *> m_registeredRelations;
  std::vector<CSharedWeight *> m_selSharedWeights;

  //===--------------------------------------------------------------------===//
  // Undo menu, link, relation and special-neuron commands
  // (KelvanorDocUndo.cpp, KelvanorDocLinks.cpp, KelvanorDocRelations.cpp,
  // KelvanorDocSpecialNeurons.cpp). Dialog values are parameters.
  //===--------------------------------------------------------------------===//

  /// "&Undo" and "&Redo": one step of the undo stack, then the net's
  /// structure is invalidated, its WebLink lists rebuilt, the document
  /// modified, the WebLink clients flushed and the selection rebuilt. Undo
  /// also ends placing a paste.
  void OnUndo();
  void OnRedo();
  bool OnUpdateUndo() const;
  bool OnUpdateRedo() const;
  /// The texts of the two menu entries: "Undo" / "Redo", with ": " and the
  /// command's name while the entry is enabled.
  std::string GetUndoMenuText() const;
  std::string GetRedoMenuText() const;
  /// "Set Undo Buffer Size..." with the entered \p size (0..100); 0 asks
  /// first. Returns whether the size changed.
  bool OnSetUndoBufferSize(int size);
  bool OnUpdateSetUndoBufferSize() const;
  /// "Random Connect FROM / TO Extra Selection..." with the entered
  /// maximum of new output links per source neuron (1 or more).
  void OnRandomConnectFromExtraSelection(int32_t count);
  void OnRandomConnectToExtraSelection(int32_t count);
  bool OnUpdateRandomConnectFromExtraSelection() const;
  bool OnUpdateRandomConnectToExtraSelection() const;
  /// "Neuron Auto Selection (by Thresholds)" with the activation window of
  /// g_neuronAutoSelectLow/High/Inside.
  void OnNeuronAutoSelection();
  bool OnUpdateNeuronAutoSelection() const;
  /// "Select Round Robin Links".
  void OnSelectRoundRobinLinks();
  bool OnUpdateSelectRoundRobinLinks() const;

  /// The link selections. \p keep adds to the selection instead of replacing
  /// it; \p report shows a message when nothing is found. Each returns
  /// whether something was found.
  bool SelectOutputLinks(bool keep, bool report);
  bool SelectInputLinks(bool keep, bool report);
  bool SelectLinkSources(bool keep, bool report);
  bool SelectLinkDestinations(bool keep, bool report);
  bool OnUpdateSelectLinks() const;
  /// The links between the extra selection and the selection; the auto
  /// variants only those whose weight passes g_linkAutoSelectLow/High/Inside.
  bool SelectLinksFromExtra();
  bool SelectLinksToExtra();
  bool OnLinkAutoSelectFromExtra();
  bool OnLinkAutoSelectToExtra();
  bool OnUpdateSelectLinksExtra() const;
  /// "Re-assign Input/Output Links FROM Selection TO Extra Selection".
  void OnReassignInputLinks();
  void OnReassignOutputLinks();
  bool OnUpdateReassignInputLinks() const;
  bool OnUpdateReassignOutputLinks() const;
  /// "Link Segment Length..." with the entered \p length; false (nothing
  /// stored) outside kMinLinkSegmentLength..kMaxLinkSegmentLength.
  bool OnLinkSegmentLength(double length);
  /// "Auto Link Length": each selected link's length from its drawn length,
  /// as one recorded property change.
  void OnAutoLinkLength();
  bool OnUpdateAutoLinkLength() const;

  /// Opens a property-change recording named \p name over the given
  /// elements (their state captured now); false when a command is in
  /// progress. EndChangeProperties commits it, or with \p cancel drops it.
  bool BeginChangeProperties(const std::vector<CNeuron *> &neurons,
                             const std::vector<CLink *> &links,
                             const std::vector<CGroup *> &groups, const std::string &name);
  void EndChangeProperties(bool cancel);

  /// The relation box (its entries and chosen entry).
  CRelationBox &RelationBox() { return m_relationBox; }
  /// Refills the relation box from the registered relations, keeping the
  /// chosen index, and derives the current relation from it again.
  void UpdateRelationCombo();
  /// The chosen entry of the relation box changed: the current relation
  /// follows it and its neurons become the selection.
  void OnRelationComboChange();
  /// Chooses entry \p index of the relation box (0 = "Full Net") as if the
  /// user had; false, changing nothing, for an index outside the entries.
  bool SelectRelation(int index);
  /// The script function ChooseSubNet: an empty \p name chooses "Full Net",
  /// otherwise the first registered relation named exactly \p name; false
  /// when there is none.
  bool ChooseSubNet(const std::string &name);
  /// Replace the selection by the neurons (\p withLinks: and the links), the
  /// head neurons or the tail neurons of the current relation's sub-net.
  void SelectRelationElements(bool withLinks);
  void SelectRelationHeads();
  void SelectRelationTails();
  bool OnUpdateRelationBox() const { return m_hasRegisteredRelations; }
  bool OnUpdateSelectRelation() const;
  bool OnUpdateSelectRelationSubNet() const;
  /// "Edit Current Group Relation..." with \p dialog, as one recorded
  /// property change of the relation's source group.
  void OnEditCurrentRelation(const EditRelationDialog &dialog);
  bool OnUpdateEditCurrentRelation() const;

  /// The first values of the decay and delay dialogs.
  static constexpr uint32_t kDecayDialogCount = 5;
  static constexpr double kDecayDialogMax = 0.99;
  static constexpr double kDecayDialogMin = 0.1;
  static constexpr int32_t kDelayDialogFrom = 2;
  static constexpr int32_t kDelayDialogTo = 6;
  /// Hang auxiliary neurons below every selected neuron as one recorded
  /// command, \p spacing being the grid spacing of the first view. False,
  /// changing nothing, while a command is in progress or when the
  /// parameters fail the command's checks.
  bool AddDelayNeurons(int32_t smallest, int32_t largest, uint32_t spacing);
  bool AddDecayNeurons(double smallest, double largest, uint32_t count, uint32_t spacing);
  bool AddIntegratorNeurons(uint32_t smallest, uint32_t largest, uint32_t count,
                            uint32_t spacing);
  /// "Decay Neurons..." and "Delay Neurons..." with their dialogs' values;
  /// values the dialog would not let through change nothing.
  bool OnAddDecayNeurons(uint32_t count, double maxSustain, double minSustain, uint32_t spacing);
  bool OnAddDelayNeurons(int32_t from, int32_t to, uint32_t spacing);
  bool OnUpdateAddSpecialNeurons() const;
  /// "Differential Neuron": one neuron fed with half the difference of the
  /// two selected neurons (left minus right). False, changing nothing,
  /// unless exactly two neurons are selected and no command is in progress.
  bool OnAddDifferentialNeuron(uint32_t spacing);
  bool OnUpdateAddDifferentialNeuron() const;
  /// The script functions AddInput (\p kind 0), AddHidden (1) and AddOutput
  /// (2): one neuron of that kind with the kind's fixed properties at
  /// (\p x, \p y) (snapped to the first view's grid when it snaps, each
  /// coordinate limited to the canvas), named \p name unless that is empty,
  /// added as one undoable "Insert Neuron" (KelvanorDocScriptNeurons.cpp).
  /// Refused while another command is in progress (ReportError: "Another
  /// action is currently in progress!"); another kind adds nothing; a failed
  /// execution is reported and leaves no undo step. \returns success.
  bool AddNeuronByScript(int kind, uint32_t x, uint32_t y, const std::string &name);

  //===--------------------------------------------------------------------===//
  // Other state
  //===--------------------------------------------------------------------===//

  /// Inserted objects follow the cursor until the next click.
  bool m_placingPaste = false;
  bool m_placingActivationPaste = false;
  bool m_lessonEditorCreated = false;
  bool m_errorViewerCreated = false;
  /// The net file is written encrypted, with this password.
  bool m_fileEncrypted = false;
  std::string m_filePassword;
  /// The step pane shows lesson repetitions (1) or think steps (0).
  int32_t m_stepPaneMode = 1;
  /// Graph kind whose captions the net error viewer shows.
  int32_t m_errorGraphKind = 0;
  /// Result code of the last teach run (0 from a start until its end);
  /// scripts read it on their thread.
  std::atomic<int32_t> m_lastTeachResult{0};
  int32_t GetLastTeachResult() const { return m_lastTeachResult.load(); }

  //===--------------------------------------------------------------------===//
  // Net files, passwords, stock and shotgun (KelvanorDocFile.cpp,
  // KelvanorDocStock.cpp)
  //===--------------------------------------------------------------------===//

  /// Opens \p path as a CFileEx with \p flags (CFile::OpenFlags); null, the
  /// reason in \p error, when it cannot be opened. Every net file is opened
  /// through it.
  std::unique_ptr<CProgressFile> GetFile(const std::string &path, unsigned flags,
                                         CFileException *error = nullptr);
  /// The net file body: storing writes the marker layer, the net record and
  /// the grid; loading reads them into a fresh net, which replaces the
  /// document's contents only when everything was read. Failures have shown
  /// their message and throw CArchiveException (cause none); the document is
  /// then as it was (also its encryption and the process-wide settings).
  void Serialize(CArchive &ar);
  /// Reads the marker and settles the password (the default password first,
  /// then one request); on success the file's encryption becomes the
  /// document's. False, the document unchanged, when the file may not be
  /// read ("Incorrect password for this file!" for a wrong password).
  bool ReadFileHeader(CArchive &ar);
  /// Whether \p password opens the encrypted file of \p ar; changes nothing
  /// in the document.
  bool TryFilePassword(CArchive &ar, const std::string &password);
  /// Writes the marker layer as the document's encryption says; false
  /// ("Invalid password specified!") when the password cannot key the cipher.
  bool WriteFileHeader(CArchive &ar);
  /// Writes the net file \p path with a safe save; on success the path is
  /// the document's and it is not modified. On failure the old file is
  /// whole, the document keeps its path and modified flag, and \p failure
  /// (when given) says why. No message.
  bool OnSaveDocument(const std::string &path, std::string *failure = nullptr);
  /// The message of a save of \p path that failed for \p failure.
  static std::string SaveFailureText(const std::string &path, const std::string &failure);
  /// Installs the runner of the long part of net file reads and writes
  /// (null: it runs at once on the calling thread); it must outlive the
  /// document or be removed first.
  void SetFileTaskRunner(IFileTaskRunner *runner) { m_fileTaskRunner = runner; }
  /// Whether a net file is being read or written through the runner, or a
  /// long change of the net runs there (RunLongWork): the net may then be
  /// read or changed on another thread and must not be touched.
  bool IsFileTaskRunning() const { return m_fileTaskRunning; }
  /// Runs \p work, a long change of the net's values that touches nothing
  /// else of the document and no window, through the file task runner (the
  /// window answers meanwhile, and shows \p name with its progress after a
  /// second), or at once without a runner. Rethrows what \p work throws.
  void RunLongWork(const std::string &name, const std::function<void()> &work);
  /// "Undo" or "Redo" while a command is undone or redone by OnUndo or
  /// OnRedo, else "Edit": the name of the long work of that step.
  const std::string &GetUndoStepName() const { return m_undoStepName; }
  void SetUndoStepName(std::string name) { m_undoStepName = std::move(name); }
  /// The framework's save step: \p path, or with an empty \p path (or
  /// \p replace and no path) the "Save As" file chooser first. Reports a
  /// failed save. \returns whether the net was saved.
  bool DoSave(const std::string &path, bool replace = true);
  /// "Save" and "Save As...".
  bool OnFileSave() { return DoSave(m_pathName, true); }
  bool OnFileSaveAs() { return DoSave(std::string(), true); }
  /// "&New": the save question, then a new net. \returns whether the net
  /// is new.
  bool OnFileNew();
  /// "&Open...": the net file chooser (net files, all files), the save
  /// question, then the chosen file is read (OnOpenDocument). \returns the
  /// path read; nothing when the user cancelled or the file was not read.
  std::optional<std::string> OnFileOpen();
  /// The start folder of every net file chooser (open, save as, export,
  /// add net, stock files): the program's net folder at start-up, then the
  /// folder of the file last chosen in any of them.
  std::string m_netFolder;
  /// The question before the document is closed or replaced: nothing for an
  /// unmodified document; else "Save changes to <title>?" (Yes saves, No
  /// goes on, Cancel stops). \returns whether the caller may go on.
  bool SaveModified();
  /// The same question for each lesson changed since it was created, loaded
  /// or saved (lessons live in their own files): "Save changes to lesson
  /// <n> (<name>)?"; Yes saves it (choosing a file when it has none).
  /// \returns whether the caller may go on.
  bool SaveModifiedLessons();
  /// The window title: \p title, with " [Encrypted]" for an encrypted
  /// document.
  void SetTitle(const std::string &title);
  const std::string &GetTitle() const { return m_title; }

  /// The four password commands; none marks the document modified.
  void OnSetFilePassword();
  void OnRemoveFilePassword();
  bool OnUpdateRemoveFilePassword() const { return m_fileEncrypted; }
  void OnSetDefaultPassword();
  /// Removes the default password; the document keeps its own encryption.
  void OnRemoveDefaultPassword();
  static bool OnUpdateRemoveDefaultPassword();

  /// The script file operations; refusals and failures go through
  /// ReportError. \returns success.
  bool SaveNet(const std::string &path);
  bool OpenNet(const std::string &path);
  bool ExportNet(const std::string &path);
  /// "Export...": the file chooser and the net CSV export with the columns
  /// of g_netExportColumns (the options dialog is the program's).
  void OnFileExport();
  bool OnUpdateFileExport() const;
  /// "Add Net to Current Net...": merges another net file into the net as
  /// one recorded add. The document's encryption stays. \returns whether
  /// elements were added.
  bool OnAddNetToCurrent();
  static bool OnUpdateAddNetToCurrent() { return IsIdle(); }

  /// Replaces the net by a copy of \p source as one undoable step named
  /// \p name ("EXCHANGE NET" when empty). \returns whether it was done.
  bool ExchangeNet(CNeuronNet &source, const std::string &name);
  //--- Net stock operations (KelvanorDocStock.cpp) ----------------------------
  //
  // The menu, the stock manager, the script side and the teach end's best-net
  // offer share these. The loads change the document and run on the GUI
  // thread; the captures and replacements may also run on the script thread
  // (the stock's lock keeps its entries; the capture counter is atomic).

  /// Whether a think or a teach run is active: the stock loads are refused
  /// then (a running script does not refuse them).
  static bool IsRunActive();
  /// Replaces the net by a copy of stock entry \p index as one undoable step
  /// named "Load net from stock: " and the entry's name; the view redraws an
  /// empty net and zooms to fit any other. False, nothing changed, while a
  /// run is active, without a stock, for an index outside the stock or an
  /// empty slot.
  bool LoadNetFromStock(int index);
  /// The same for the first entry (lowest index) whose name equals \p name
  /// exactly, named "Load net from stock by name: " and \p name.
  bool LoadNetFromStockByName(const std::string &name);
  /// A copy of the net, made between two steps of a run (under the run step
  /// lock, the element lock and the net lock): a teach run may change the
  /// net while a script captures it. A step held in a scripted function that
  /// never returns has that call aborted (LockRunStepWithoutHanging); null
  /// when the step still does not end. Any thread.
  std::unique_ptr<CNeuronNet> CopyNetBetweenSteps();
  /// Appends a copy of the net (CopyNetBetweenSteps) named \p name with
  /// \p documentation to the stock; its index, or -1 without a stock or a
  /// copy. Any thread.
  int CaptureNetOnStock(const std::string &name, const std::string &documentation);
  /// Overwrites stock entry \p index with a copy of the net; false without a
  /// stock or a copy, or for an index outside it. Any thread.
  bool ReplaceNetOnStock(int index, const std::string &name, const std::string &documentation);
  /// Captures with a generated name, "<prefix> <n>" ("User capture <n>" for
  /// an empty prefix, n counting the captures of this run), documented with
  /// "-Empty net- " for a net without neurons and the net file's name. A
  /// failed capture takes its count back. Its index, or -1. Any thread.
  int CaptureNetOnStockDefault(const std::string &prefix);
  /// Replaces entry \p index, named \p name ("User capture" when empty) and
  /// documented with the net file's full path. Any thread.
  bool ReplaceNetOnStockDefault(int index, const std::string &name);

  /// The stock question when the frame closes; true: closing may go on.
  bool AskSaveStock(CNetStock &stock);
  /// The stock file chooser and the stock file write; true: saved.
  bool SaveStockAs(CNetStock &stock);
  /// Whether the frame may close: the save question, the lessons' save
  /// questions, then the stock question; true also stops every run. Once the
  /// program ends without questions (EndWithoutQuestions) nothing is asked:
  /// every run is stopped and the answer is true.
  bool CanCloseFrame();
  /// The program is to end without asking anything (a failed unattended run,
  /// the script's ExitKelvanor, a termination signal) with exit status
  /// \p exitCode: from now on CanCloseFrame asks nothing, and so must every
  /// other question on the way out (IsEndingWithoutQuestions). The caller
  /// then closes the main window. A later call keeps a non-zero status.
  void EndWithoutQuestions(int exitCode);
  bool IsEndingWithoutQuestions() const { return m_endingWithoutQuestions; }
  /// The program's exit status as EndWithoutQuestions set it (0 otherwise).
  int GetExitCode() const { return m_exitCode; }
  /// The stock file path the stock manager keeps ("" for none).
  std::string m_stockFilePath;
  /// The options of a stock file chooser titled \p title: the kvs filter and
  /// extension, and the folder and path of the stock file path (without
  /// one: \p folder and no file name).
  SFileDialogOptions StockFileOptions(const std::string &title, const std::string &folder) const;
  /// "Shotgun": random deviations added to the thresholds and weights of
  /// the operation target (the current relation's sub-net or the net), as
  /// one recorded change.
  void OnShotgun();
  void Shotgun();
  bool OnUpdateShotgun() const;
  /// "Reset Lesson Rep Counter".
  void OnResetLessonRepCounter();
  static bool OnUpdateResetLessonRepCounter();

  /// The net file's grid: read from the file, and stored behind the net
  /// record unless the first view has a grid of its own (SetViewGrid).
  CGrid m_grid;
  /// Starts the WebLink server listening (installed by the program; empty:
  /// nothing can start); true when it listens. Offered after loading a net
  /// with published neurons while server operation is off.
  std::function<bool()> m_startServerListening;
  /// Closes every WebLink connection (installed by the program; empty:
  /// none exists). Closing the document calls it before it stops the runs.
  std::function<void()> m_closeWeblinkConnections;

  //===--------------------------------------------------------------------===//
  // WebLink roles and remote runs (KelvanorDocWeblink.cpp)
  //===--------------------------------------------------------------------===//

  /// "Make Neurons Public": every selected private neuron publishes, as one
  /// recorded scope change. Nothing without a selected neuron.
  void OnMakeNeuronsPublic();
  bool OnUpdateMakeNeuronsPublic() const { return m_selHasLocal; }
  /// "Make Neurons Private": every selected public or external neuron
  /// becomes private, as one recorded scope change.
  void OnMakeNeuronsPrivate();
  bool OnUpdateMakeNeuronsPrivate() const { return m_selHasPublic || m_selHasExtern; }
  /// "Make Neurons Extern...": after the question, every selected private
  /// neuron becomes external with its own name and ID as remote name and ID
  /// and no host (it connects nowhere until it is reassigned), as one
  /// recorded scope change. Nothing without a view.
  void OnMakeNeuronsExtern();
  bool OnUpdateMakeNeuronsExtern() const { return m_selHasLocal; }
  /// Whether the net holds a visible external neuron.
  bool HasExternNeurons() const { return m_netHasExtern; }

  /// Creates external neurons of \p host for \p infos as one recorded add
  /// ("Invoke External Neurons"), selects them and returns how many were
  /// added. Skipped: a remote neuron the net holds already (same remote ID,
  /// port and IP text) and a record with values no neuron may take
  /// (IsUsableNeuronInfo). Each neuron stands at the remote position
  /// shifted by \p gridSpacing (the first view's grid when it snaps; 0:
  /// the neuron's width) in x and y, back by it where it would leave the
  /// canvas. 0 while a command is in progress.
  int InvokeExternNeurons(const CHostAddress &host, const std::vector<CPubNeuronInfo> &infos,
                          int32_t gridSpacing);
  /// Rebinds the selected external neurons to \p host and \p infos by
  /// name (remote name = record name; a later record of the same name wins)
  /// as one recorded property change ("Reassign External Neurons"); each
  /// gets a new external publisher that connects. Returns the records bound.
  int ReassignExternNeurons(const CHostAddress &host, const std::vector<CPubNeuronInfo> &infos);
  /// Asks a running teacher to stop when the selected teacher accepts
  /// WebLink remote control; the run then counts as stopped remotely.
  void RequestTeacherStop();
  /// A WebLink peer's run notice (7 teach started, 8 teach stopped, 9 think
  /// started, 10 think stopped), on the GUI thread: starts or stops the
  /// teacher when it accepts remote control, thinking when "Enable Remote
  /// Think" is on.
  void OnPeerRunNotice(uint8_t type);

  //===--------------------------------------------------------------------===//
  // Clipboard, connect, layout, naming and convolution commands
  // (KelvanorDocClipboard.cpp, KelvanorDocLayout.cpp, KelvanorDocConnect.cpp,
  // KelvanorDocConvolution.cpp)
  //===--------------------------------------------------------------------===//

  /// The port through which copied elements reach the system clipboard.
  CNetClipboard &GetClipboardPort() { return m_clipboardPort; }
  /// The copied elements.
  const CElementClipboard &GetElementClipboard() const { return m_elementClipboard; }
  /// "&Copy": copies the selected neurons and groups (with the links and
  /// shared weights that come along) into the clipboard and publishes their
  /// record bytes; without a selected neuron or group the clipboard stays.
  void CopyToClipboard();
  bool OnUpdateCopy() const { return m_selAny; }
  /// "&Paste": inserts a fresh copy of the clipboard as one recorded add
  /// ("Insert Elements (PASTE)"), selects it and starts placement mode
  /// (with \p placement stay: none, the copy stays where it was inserted).
  /// Bytes from another program are read first; bytes that are not a valid
  /// net record change nothing and are reported. False when nothing was
  /// inserted.
  bool PasteClipboard(EInsertPlacement placement = EInsertPlacement::followMouse);
  /// The clipboard holds a neuron (or foreign bytes) and no activity runs.
  bool OnUpdatePaste() const;
  /// Merges every element of \p net into the document's net as one recorded
  /// add named \p name, placed to the right of the net; the elements pass to
  /// the document's net when they were inserted (the caller still deletes
  /// the net object). Nothing while a command is in progress.
  bool AddNet(CNeuronNet *net, const std::string &name);

  //===--------------------------------------------------------------------===//
  // Layers and generated blocks (KelvanorDocInsert.cpp)
  //===--------------------------------------------------------------------===//

  /// Inserts a neuron matrix of \p definition as one recorded command "Add
  /// Neuron Matrix"; the new neurons are selected and follow the mouse until
  /// the next click (\p placement). False, changing nothing, while a
  /// command is in progress or when the command is refused. "Neuron
  /// Matrix..." and the script's matrix insertion both call it.
  bool AddNeuronMatrix(const CNeuronArrayDefinition &definition,
                       EInsertPlacement placement = EInsertPlacement::followMouse);
  /// Inserts a neuron layer of \p definition connected to the selected
  /// neurons as one recorded command "Add Neuron Layer" (CreateAddNeuronLayerCmd:
  /// \p maxRandomLinks links per source in random mode, \p blockPlan for the
  /// block mode, may be null). The new layer is selected and follows the
  /// mouse until the next click (\p placement). False, changing nothing,
  /// while a command is in progress or when the command is refused. The menu
  /// command and the script's layer insertion both call it.
  bool AddNeuronLayer(CNeuronLayerDefinition &definition, uint32_t maxRandomLinks,
                      const SMatrixConnection *blockPlan,
                      EInsertPlacement placement = EInsertPlacement::followMouse);
  /// Merges \p block, a net a wizard built, into the net as one recorded add
  /// named \p name (AddNet; the new elements are selected), snaps the
  /// selection to the grid as a recorded move, zooms the first view to fit
  /// and resets the training state (ResetTrainingState). The block object
  /// is deleted in any case. False, adding nothing, while a command is in
  /// progress.
  bool AddBlockNet(std::unique_ptr<CNeuronNet> block, const std::string &name);
  /// What follows a change of the whole net's weights or structure: the
  /// recorded outputs of the current and the net-error lesson are out of
  /// date, the net error graph starts again at step 0, the lesson
  /// repetitions count from 0, the step pane shows them and the pattern
  /// error viewer is refreshed when due.
  void ResetTrainingState();

  /// Moves the selection so that its centre lies on \p point (snapped when
  /// the first view snaps to its grid). Nothing without a view.
  void MoveSelectionTo(CPoint point);
  /// Moves the selected neurons, groups (with their members) and proxy ports
  /// by \p offset, all or nothing; false when nothing is selected or a move
  /// was refused.
  bool MoveSelectionBy(CSize offset);
  /// One step of a drag: moves the selection by \p offset as the recorded
  /// "MOVE" (opened on the first step with the selected neurons, groups and
  /// proxy ports and the links attached to them); while another kind of
  /// command is recorded the selection moves unrecorded. False when nothing
  /// is selected or the move was refused.
  bool MoveSelection(CSize offset);
  /// The same for the clipboard's neurons (activation-paste mode).
  void MoveClipboardTo(CPoint point);
  bool MoveClipboardBy(CSize offset);
  /// "Paste Neuron Activations": starts activation-paste mode.
  void OnPasteActivations();
  bool OnUpdatePasteActivations() const;
  /// The click of activation-paste mode: every net neuron within 4 units of
  /// a clipboard neuron takes its activation ("Set Activation (PASTE)").
  void PasteActivations();
  /// The quick activation (menu, Ctrl+1 and the canvas's keys 0..3): every
  /// selected neuron takes \p value, converted from its normalisation range
  /// when it normalises, as one recorded change "Set Activation"; then the
  /// WebLink clients are flushed. Nothing without selected neurons.
  void ApplyQuickActivation(double value);
  /// Every neuron of \p neurons takes \p value as ApplyQuickActivation
  /// gives it (one recorded "Set Activation", WebLink clients flushed, the
  /// neurons redrawn). Nothing for an empty list.
  void ApplyActivation(const std::vector<CNeuron *> &neurons, double value);
  /// Applies the inputs of pattern \p index of \p lesson, which is
  /// synchronised with the net, to the input neurons as one recorded change
  /// "Set Activation" over the input layer (not recorded while another
  /// command is in progress): the document is modified, the selection
  /// rebuilt and the changed neurons redrawn; then the WebLink clients are
  /// flushed, so that the new values reach the peers at once.
  void ApplyLessonPattern(CLesson &lesson, int64_t index);
  /// Cut (Ctrl+X, Shift+Del): Copy, then Delete, when both can run: a
  /// neuron or group is selected and the selection may be deleted.
  void OnEditCut();
  bool OnUpdateCut() const;
  /// "Lock Core Properties" / "Unlock Core Properties".
  void OnLockCoreProperties();
  void OnUnlockCoreProperties();
  /// The grid of the first view (not owned; null: none). A script sets its
  /// spacing on the script thread (CGridSpacing).
  void SetViewGrid(CGrid *grid) { m_viewGrid = grid; }
  const CGrid *GetViewGrid() const { return m_viewGrid; }
  CGrid *GetViewGrid() { return m_viewGrid; }

  /// "Connect FROM / TO Extra Selection" (full connection, "CONNECT").
  void OnConnectFromExtraSelection();
  void OnConnectToExtraSelection();
  bool OnUpdateConnectFromExtraSelection() const;
  bool OnUpdateConnectToExtraSelection() const;
  /// Connects each source to at most \p count random targets ("RANDOM
  /// CONNECTION"); nothing while a command is in progress, for a count below
  /// 1 or an empty list.
  void RandomConnect(const std::vector<CNeuron *> &sources, const std::vector<CNeuron *> &targets,
                     int32_t count);
  /// "Align vertically" (onto the reference's y) and "Align horizontally"
  /// (onto its x); the reference is the one extra-selected neuron or group.
  void OnAlignVertically();
  void OnAlignHorizontally();
  bool OnUpdateAlign() const;
  /// "Equal Spaces Horizontal" / "Equal Spaces Vertical".
  void OnEqualSpacesHorizontal();
  void OnEqualSpacesVertical();
  bool OnUpdateEqualSpaces() const { return m_selectedNeurons.size() + m_selectedGroups.size() > 2; }
  /// "Snap Selection to Grid" (the first view's grid; without one a grid
  /// with the grid defaults).
  void SnapSelectionToGrid();
  /// "Select &All": selects every visible element; not recorded.
  void OnSelectAll();
  bool OnUpdateSelectAll() const;
  /// The property sheet of "Default Properties...": edits the template
  /// neuron and link; true for OK.
  using DefaultPropertiesSheet = std::function<bool(CNeuron &neuron, CLink &link)>;
  /// "Default Pr&operties...": on OK the templates become the defaults and a
  /// floating new neuron is replaced by one with the new defaults.
  bool OnDefaultProperties(const DefaultPropertiesSheet &sheet);

  /// The values of the auto-naming dialog.
  struct SAutoNaming {
    std::string prefix;
    int32_t start = 1;
  };
  /// Shows the auto-naming dialog; nothing for Cancel.
  using AutoNamingDialog = std::function<std::optional<SAutoNaming>()>;
  /// "Neuron Auto Naming...": names the selected neurons prefix + counter in
  /// reading order ("Neuron Auto Naming").
  void OnNeuronAutoNaming(const AutoNamingDialog &dialog);
  bool OnUpdateNeuronAutoNaming() const;
  /// "1:1 Connect FROM / TO Extra Selection".
  void OnOneToOneConnectFromExtraSelection();
  void OnOneToOneConnectToExtraSelection();
  bool OnUpdateOneToOneConnectFrom() const;
  bool OnUpdateOneToOneConnectTo() const;
  /// What the matrix connection dialog opens with.
  struct SMatrixConnectQuery {
    uint32_t xselDimX = 0, xselDimY = 0; ///< the extra selection's grid
    uint32_t selDimX = 0, selDimY = 0;   ///< the selection's grid
    bool from = true;                    ///< FROM (else TO) the extra selection
  };
  /// What the user chose: the blocks of each side and the weight sharing.
  struct SMatrixConnectChoice {
    uint32_t selGrpDimX = 1, selGrpDimY = 1, selGrpOverlap = 0;
    uint32_t xselGrpDimX = 1, xselGrpDimY = 1, xselGrpOverlap = 0;
    bool convolutionalWeights = false;
  };
  /// Shows the matrix connection dialog; nothing for Cancel.
  using MatrixConnectDialog =
      std::function<std::optional<SMatrixConnectChoice>(const SMatrixConnectQuery &query)>;
  /// "Matrix Connect FROM / TO Extra Selection...".
  void OnMatrixConnectFromExtraSelection(const MatrixConnectDialog &dialog);
  void OnMatrixConnectToExtraSelection(const MatrixConnectDialog &dialog);

  /// "Select Convolutions": selects every member of the selected elements'
  /// shared weights.
  void OnSelectConvolutions();
  bool OnUpdateSelectConvolutions() const { return m_selLinkShared || m_selNeuronShared; }
  /// "Establish Convolution (Share Weight/Threshold)".
  void OnEstablishConvolution();
  bool OnUpdateEstablishConvolution() const;
  /// "Remove Convolution(s) (Break Weight/Threshold Shares)".
  void OnRemoveConvolutions();
  bool OnUpdateRemoveConvolutions() const;

  //===--------------------------------------------------------------------===//
  // Net analysis report, layer interconnection, group commands, tracing and
  // stepping (KelvanorDocAnalysis.cpp, KelvanorDocLayers.cpp,
  // KelvanorDocTracing.cpp)
  //===--------------------------------------------------------------------===//

  /// "&Analyse Net": analyses the net, selects the neurons worth a look,
  /// redraws, shows the report captioned kCaptionNetAnalysisResult and
  /// returns it (the script's result). The document becomes modified only
  /// when the analysis changed what the net file holds of it (whether the
  /// structure is valid, its flags, a neuron's layer).
  std::string OnAnalyseNet();
  bool OnUpdateAnalyseNet() const { return !IsBusy(); }
  /// The report over the net as last analysed; cancels links being
  /// inserted and changes nothing else.
  std::string BuildNetAnalysisReport();

  /// Whether "Interconnect all layers downwards" can run: not busy, the net
  /// has neurons, and (analysing the net when its structure is not valid)
  /// it has input and output neurons.
  bool CanInterconnectLayers();
  /// Links every layer of the analysed net to the next one below it as one
  /// recorded command; returns the number of links added (0: nothing
  /// recorded).
  int InterconnectLayersDownwards();
  /// The menu command: InterconnectLayersDownwards, then its message box.
  /// Returns the message.
  std::string OnInterconnectLayersDownwards();
  /// "Group Element(s)", "Collapse Group(s)" and "Select Group Members" and
  /// their enabling rules (rule G: a selected neuron or group belongs to a
  /// group).
  void OnGroupElements();
  bool OnUpdateGroupElements() const { return !IsBusy() && (m_selNeurons || m_selGroups); }
  void OnCollapseGroups();
  bool OnUpdateCollapseGroups() const { return m_selInGroup && !IsBusy(); }
  /// "Uncollapse Group(s)" (a group selected) and "Ungroup Element(s)"
  /// (rule G): each one recorded command.
  void OnUncollapseGroups();
  bool OnUpdateUncollapseGroups() const { return m_selGroups && !IsBusy(); }
  void OnUngroupElements();
  bool OnUpdateUngroupElements() const { return m_selInGroup && !IsBusy(); }
  void OnSelectGroupMembers();
  bool OnUpdateSelectGroupMembers() const { return m_selInGroup; }
  /// "Add to Extra Selected Group": whether it can run (no activity runs, no
  /// neuron and exactly one group extra-selected, something selected and
  /// that group not), and the command, which moves the selected neurons and
  /// groups into that group as one recorded command (refused while another
  /// is recorded). Both placement modes end either way.
  bool CanAddToExtraSelectedGroup() const;
  void OnAddToExtraSelectedGroup();
  /// "Auto-Arrange Proxy Ports": the proxy ports of the selected groups that
  /// have some, lined up by name, as one recorded property change
  /// "Auto-Align Proxy Ports".
  void OnAutoArrangeProxyPorts();
  bool OnUpdateAutoArrangeProxyPorts() const { return m_selGroupHasPorts; }
  /// The tool tip that the document supplies for \p id (script execution,
  /// the recent-scripts box, Undo and Redo); false, \p text unchanged, for
  /// any other id.
  bool GetToolTipText(int id, std::string &text) const;
  /// The script chosen in the toolbar's recent-scripts box ("" when none);
  /// kept up to date by that box.
  std::string m_chosenScriptPath;


  /// "Select Destination Neurons/Groups" and "Select Source Neurons/Groups".
  void OnSelectDestinationElements() { SelectLinkDestinations(false, true); }
  void OnSelectSourceElements() { SelectLinkSources(false, true); }
  bool OnUpdateSelectLinkEnds() const { return m_selLinks && AreLinksShown(); }
  /// Selects the neurons (or the collapsed groups that show them) that the
  /// selected neurons, proxy ports and groups feed, or that feed them.
  /// Returns whether a link was found.
  bool SelectNextNeurons(bool add, bool report);
  bool SelectPreviousNeurons(bool add, bool report);
  void OnSelectNextNeurons() { SelectNextNeurons(false, true); }
  void OnSelectPreviousNeurons() { SelectPreviousNeurons(false, true); }
  bool OnUpdateSelectNeighbours() const { return m_selNeurons || m_selGroups; }
  /// The Down and Up arrows: one step of the alternation between neurons
  /// and their links along the net.
  void TraceSelectionDownwards(bool add);
  void TraceSelectionUpwards(bool add);
  bool OnUpdateTraceDownwards() const {
    return m_selNeurons || m_selLinks || m_selGroups || m_selOutputPorts;
  }
  bool OnUpdateTraceUpwards() const {
    return m_selNeurons || m_selLinks || m_selGroups || m_selInputPorts;
  }
  /// The Left and Right arrows: step through the selected neurons and
  /// groups in reading order.
  void StepSelectionBackward();
  void StepSelectionForward();
  /// Forgets the stepping order (the net was emptied or replaced).
  void ForgetStepOrder();
  // Run control: teach, think, lesson checks, error graph
  // (KelvanorDocTeach.cpp, KelvanorDocThink.cpp, KelvanorDocLessonChecks.cpp,
  // KelvanorDocViewers.cpp)
  //===--------------------------------------------------------------------===//

  /// Starts the active teacher (see KelvanorDocTeach.cpp): \p checkNormRange
  /// asks the lesson range question first, \p continuous runs until stopped
  /// or the target is reached, otherwise \p stepCount steps. \returns true
  /// when the teach thread was started.
  bool StartTeacher(bool checkNormRange, bool continuous, int stepCount);
  /// "&Start Teacher (Auto)": the pre-teach hints, then StartTeacher.
  void OnStartTeacher();
  /// "S&top Teacher (Auto)": the run ends after its current teach step. May
  /// be called from any thread (it only sets flags and events).
  void StopTeacher();
  /// "&Abort Teacher (Auto)": asks first when the teacher runs continuously,
  /// then ends the current lesson pass.
  void OnAbortTeacher();
  /// The end of a teach run (the view's WM_APP_TEACH_DONE, or
  /// CompleteFinishedRuns): releases the run's lesson-parallel copies of the
  /// net (deleted, and their memory given back, on a thread of their own),
  /// commits the randomisation the run made at its start, closes the teach
  /// command, reports and offers the best net. Nothing when no run of this
  /// document is waiting to end.
  void OnTeacherFinished(uint64_t resultCode);
  /// Waits until the copies of the net that the last run's end released,
  /// and the memory they held, are gone (they go on a thread of their own).
  void WaitForRunMemoryReturn();
  /// The report of a teach run's result code.
  void ReportTeachResult(uint64_t resultCode);
  /// "Evaluate Net Err&or": the net error of the net on the net-error lesson.
  void EvaluateNetError();
  /// The pre-teach hints; the time-variant hint returns true to cancel.
  /// The randomisation request's OK runs the "Randomize Net" command: at
  /// once, or, with \p atRunStart, as the first thing of the run that the
  /// next StartTeacher starts, on the run's thread (a big net's
  /// randomisation would hold up the window), recorded before the run's
  /// own command; at once where that call starts no run, or before a
  /// relation's sub-net is trained (its lessons come from the net).
  void HintRandomizationRequest(bool atRunStart = false);
  bool HintTimeVariantNet();
  bool HintWinnerRenaming();
  /// Installs the shower of the don't-show-again hints (empty: every hint
  /// counts as switched off, as without a view).
  void SetHintHandler(HintHandler handler) { m_hintHandler = std::move(handler); }
  /// Installs the compiler of the scripted elements (empty: nothing to
  /// compile, always succeeds).
  void SetScriptedElementsPreparer(std::function<bool()> prepare) {
    m_prepareScriptedElements = std::move(prepare);
  }
  /// Installs what wakes a script that waits for the end of a run (the
  /// script engine; empty: none).
  void SetRunIdleNotifier(std::function<void()> notify) { m_runIdleNotifier = std::move(notify); }
  /// What a teacher's structural changes of the net tell the script host,
  /// whose neuron snapshots a script reads on its own thread. Both run on
  /// the teach thread under the element lock.
  struct STeachStructureHooks {
    /// Neurons the teacher has taken out of the net and is about to free.
    std::function<void(const std::vector<CNeuron *> &neurons)> neuronsLeaving;
    /// A structural change is complete (the teacher has analysed the net).
    std::function<void()> changed;
  };
  /// Installs \p hooks (the script command dispatcher; empty functions:
  /// none), under the element lock, so that no change meets them half set.
  void SetTeachStructureHooks(STeachStructureHooks hooks);
  /// Replaces the loader of a stock slot that the teach end's best-net offer
  /// uses (LoadNetFromStock from the start; empty: the offer cannot reload).
  void SetStockLoader(std::function<bool(int slot)> load) { m_stockLoader = std::move(load); }
  /// Replaces the start of the think thread (empty: the think processor's
  /// StartThink); lets a caller stand in for a thread that cannot start.
  void SetThinkThreadStarter(std::function<bool(CLesson *lesson, bool nameWinners)> start) {
    m_thinkThreadStarter = std::move(start);
  }
  /// The teacher manager's selected teacher, or null.
  CTeacher *GetSelectedTeacher() const { return m_teacherManager.GetSelectedTeacher(); }
  /// Marks the document modified, rebuilds the selection and redraws all
  /// (RedrawValues).
  void RefreshAfterRun();
  bool OnUpdateEvaluateNetError() const;
  bool OnUpdateStartTeacher() const;
  bool OnUpdateTeacherManager() const;
  /// "S&top Teacher (Auto)" and "&Abort Teacher (Auto)".
  bool OnUpdateStopTeacher() const;
  /// "Start Pre-Training Teacher (Current Relation - Auto)" and
  /// "Pre-Training Teach Step (Current Relation)": the start and the teach
  /// step of the current relation's sub-net (the relation box's choice);
  /// enabled as their whole-net counterparts and only with a current
  /// relation.
  void OnStartPreTraining();
  void OnPreTrainingTeachStep();
  bool OnUpdateStartPreTraining() const;
  bool OnUpdatePreTrainingTeachStep();

  /// Opens the recorded teach run over the document's net (\p name: empty
  /// keeps the default). False when another command is in progress. With
  /// \p captureOnRun the run's thread takes the copies of the elements
  /// (BeginRunRecord) and compares them (EndRunRecord).
  bool BeginTeachCommand(const std::string &name, bool captureOnRun = false);
  /// Closes the recorded teach run: with \p cancel deleted, otherwise
  /// executed once more and committed.
  void EndTeachCommand(bool cancel);
  /// Opens a recorded think run over \p net (\p name and \p captureOnRun as
  /// above).
  bool BeginThinkCommand(CNeuronNet &net, const std::string &name, bool captureOnRun = false);
  /// Whether the think runs' records are taken on the run's thread (the
  /// think processor's thread calls the record hooks).
  bool CapturesOnRun() const;
  /// Closes the recorded think run: executed once more and committed.
  void EndThinkCommand();

  /// Without a view nothing delivers the runs' done messages: closes a run
  /// of this document that has ended (teach: OnTeacherFinished with its
  /// result code; think: OnThinkDone). \returns whether one was closed.
  bool CompleteFinishedRuns();
  /// Whether a think or teach run of this document was started and its end
  /// has not been handled yet (OnTeacherFinished, OnThinkDone). Any thread.
  bool HasRunEndPending() const { return m_teachRunPending.load() || m_thinkRunPending.load(); }
  /// Waits up to \p timeoutMs for the runs of this document to end (pumping
  /// the channel where this thread receives it) and closes them.
  /// \returns whether no run is left.
  bool WaitForRuns(unsigned timeoutMs);

  /// Think run control.
  void ThinkSteps(unsigned count, bool notifyPeers);
  void StartThink();
  /// Stops a think run and returns once it has ended (scripts and callers
  /// that go on with the net rely on that).
  void StopThink();
  /// Net > Stop Thinking (Auto): asks a think run to stop and returns at
  /// once where a view takes the run's end message. The run closes its undo
  /// record on its own thread, which over a few million links takes a
  /// second or more; the window stays live meanwhile and the end message
  /// closes the command. Without a view, as StopThink.
  void RequestThinkStop();
  void ThinkOnPattern(CLesson *lesson, int64_t pattern);
  void ThinkOnLesson(CLesson *lesson, bool checkNormalisation, bool nameWinners);
  /// The end of a think run (the view's WM_APP_THINK_DONE, or
  /// CompleteFinishedRuns): closes the think command.
  void OnThinkDone();
  void NamesFromNet();
  void NamesToNet();
  void OnRandomizeNet();
  void RandomizeNet();
  void ResetNet();
  /// The greatest think wait time the commands set.
  static constexpr uint32_t kMaxThinkWaitMs = 1000000;
  /// The value of the think speed dialog; false (nothing stored) outside
  /// 0..kMaxThinkWaitMs.
  bool SetThinkSpeed(uint32_t ms);
  /// The value of the teach speed dialog (any value).
  void SetTeachSpeed(uint32_t ms);
  void OnIncreaseThinkSpeed();
  void OnReduceThinkSpeed();
  void OnResetThinkStepCounter();
  /// Enabled while the net's think step counter is not 0.
  bool OnUpdateResetThinkStepCounter() const;
  void OnTeachStep();
  void OnThinkStep() { ThinkSteps(1, true); }
  /// Teaching, thinking or a script runs.
  static bool IsBusy();
  static bool IsTeaching();
  static bool IsThinking();
  /// The net the runs work on: the current relation's sub-net, else the
  /// document's net.
  CNeuronNet &GetOperationTarget();
  bool OnUpdateThinkStep();
  /// "Teach Step": no activity runs, the operation target has a neuron and
  /// nothing is being inserted.
  bool OnUpdateTeachStep();
  /// "&Reset Net": the net has a neuron (also while a run is active).
  bool OnUpdateResetNet() const;
  bool OnUpdateStartThink();
  bool OnUpdateRandomizeNet() const;
  bool OnUpdateIncreaseThinkSpeed() const;
  bool OnUpdateReduceThinkSpeed() const;

  /// The lesson range checks.
  bool CheckLessonAgainstNormRange(CLesson *lesson, std::vector<CNeuron *> &outOfRange);
  bool CheckLessonNormRange(bool alsoNetErrLesson);
  /// "Normalization Wizard...": \p runWizard is the wizard dialog; it fills
  /// the setup's settings and returns true for "Apply".
  void OnNormalizationWizard(const std::function<bool(SNormalizationWizardSetup &)> &runWizard);
  /// The three checks of the wizard command and its setup; false after a
  /// refusal box.
  bool PrepareNormalizationWizard(SNormalizationWizardSetup &setup);
  /// The wizard's "Apply": one recorded property change.
  void ApplyNormalizationWizard(const SNormalizationWizardSetup &setup);
  bool OnUpdateNormalizationWizard() const;
  /// The lesson's column names to the net's input and output neurons.
  void SetNetNamesFromLesson(CLesson &lesson);

  /// The net error graph.
  CNetErrorGraph &GetNetErrorGraph() { return m_netErrorGraph; }
  /// Any thread: one x position of the net error graph.
  void AddNetErrorPoint(int exercises) override;
  void CreateNetErrorViewer();
  /// "Net &Error Viewer": created when needed and shown.
  void OnNetErrorViewer();
  void OnResetNetErrorViewer();
  /// The GUI thread's part of a net error point (WM_APP_ERROR_GRAPH).
  void OnNetErrorUpdate();
  /// The view's handling of one WM_APP_ERROR_GRAPH: OnNetErrorUpdate, unless
  /// more of them are queued behind it (the last one does it). A run posts
  /// one after every teach step; when the viewers take longer to draw than a
  /// step (an update rate of 0), drawing for each would let the queue, and
  /// the window's wait for its input, grow as long as the run lasts.
  void OnNetErrorGraphMessage();
  /// Draws the queued net error points at once, when the viewer is on
  /// screen (the end of a run: its last points).
  void DrawQueuedNetErrorPoints();
  bool OnUpdateNetErrorViewer() const;
  bool OnUpdateResetNetErrorViewer() const { return m_netErrorGraph.IsCreated(); }
  /// Installs the program's error viewer windows (null: none; the graph
  /// state is kept alone).
  void SetErrorViewerWindows(IErrorViewerWindows *windows) { m_viewerWindows = windows; }
  /// Redraws the pattern error viewer when it exists and its update rate has
  /// passed since its last redraw, or when neither teaching nor thinking
  /// runs.
  void RefreshPatternErrorViewer();
  /// After "Teacher Manager...": with a selected teacher that does not
  /// train with target outputs, hides both error viewers.
  void HideViewersForUnsupervisedTeacher();

private:
  /// Runs \p change over \p neurons as one recorded activation change
  /// "Set Activation" (not recorded while another command is in progress),
  /// then flushes the WebLink clients.
  void ChangeActivations(const std::vector<CNeuron *> &neurons,
                         const std::function<void()> &change);
  /// Stops the runs the short way: the teacher pauses (waited for), the
  /// think run is asked to stop and waited for.
  void StopRunsShort();
  /// Asks the think run to stop and waits until it has, pumping the channel
  /// where this thread receives it.
  void StopThinking();
  /// One round of a wait for a run: pumps the channel when this thread is
  /// its receiver, sets the runs' acknowledgement events so that no run
  /// waits for a view, then sleeps \p ms.
  void WaitRound(unsigned ms);
  /// Redraws m_changedObjects, the elements whose selection marks changed,
  /// in every view (hint 1, as UpdateAllViews), as a change of values only
  /// (kUpdateValuesOnly): nothing moved.
  void RedrawChanged();
  /// The changes of the recorded teach run, or null.
  CTeachTimeChanges *RecordedTeachChanges() const;
  /// The recording flag of \p kind (of a const or non-const document).
  template <class Doc> static auto &FlagOf(Doc &doc, ERecording kind);
  bool &RecordingFlag(ERecording kind);
  /// Clears every recording flag.
  void ClearRecordingFlags();
  /// Deletes \p link after detaching it from its neurons.
  static void DeletePendingLink(CLink *link);

  /// Run control (see the public block).
  /// Shows \p hint through the hint handler (kHintSuppressed without one
  /// or without a view).
  int ShowHint(int hint);
  /// Closes the recorded run of \p kind: committed when it holds a change,
  /// otherwise deleted.
  void CloseRunCommand(ERecording kind);
  /// Prepares a relation's pre-training; false after its refusal.
  bool PrepareRelationTraining(CRelation &relation);
  /// Refuses a think start whose relation check fails; true when refused.
  bool RefuseInfeasibleRelation();
  /// Prepares the net for a think run (analysis when not valid).
  void PrepareNetForThink(bool cancelInsert);
  /// Starts the think thread (or its stand-in); true when started.
  bool LaunchThinkThread(CLesson *lesson, bool nameWinners);
  /// Starts the think thread; reports and closes the think command on
  /// failure. \returns whether it started.
  bool StartThinkThread(CLesson *lesson, bool nameWinners);
  /// Sets the active teacher's net and lessons and both ranges.
  void AssignTeacher(CTeacher &teacher, CNeuronNet &net, CLesson *lesson, CLesson *netErrLesson);
  /// The lesson editor's net-error lesson, or null when its number lies
  /// outside the lesson list.
  CLesson *NetErrLesson() const;
  HintHandler m_hintHandler;
  std::function<bool()> m_prepareScriptedElements;
  std::function<void()> m_runIdleNotifier;
  STeachStructureHooks m_teachStructureHooks;
  std::atomic<uint64_t> m_teachStructureChanges{0};
  std::function<bool(int)> m_stockLoader;
  std::function<bool(CLesson *, bool)> m_thinkThreadStarter;
  CNetErrorGraph m_netErrorGraph;
  IErrorViewerWindows *m_viewerWindows = nullptr;
  CRefreshThrottle m_patternErrorThrottle;
  /// A teach or think run of this document has been started and not closed.
  std::atomic<bool> m_teachRunPending{false};
  std::atomic<bool> m_thinkRunPending{false};
  /// The record that the next or present run captures and closes on its
  /// thread (null: none); set before the run starts, taken by its end.
  std::atomic<CCmdThink *> m_runRecord{nullptr};
  /// The pre-teach hint asked for a randomisation at the next run's start.
  bool m_randomizeAtRunStart = false;
  /// The deletion of a run's copies of the net and the return of the freed
  /// memory after the run's end (a thread of its own, waited for by the
  /// next one and by the document's end).
  std::future<void> m_memoryReturn;
  /// The "Randomize Net" command that the present teach run runs at its
  /// start (RandomizeOnRun), committed by its end; and the same while the
  /// run has not come to it yet.
  std::unique_ptr<CCmdChangeCoreProperties> m_runRandomization;
  std::atomic<CCmdChangeCoreProperties *> m_runRandomizationPending{nullptr};
  /// StartTeacher of a run that, with \p randomize, randomises the net at
  /// its start.
  bool StartTeacherRun(bool checkNormRange, bool continuous, int stepCount, bool randomize);
  /// Hands a randomisation to the run about to start: its command, to be
  /// filled by the run, and the net's state marked randomised.
  void HandRandomizationToRun();
  /// The randomisation handed to the run, on the run's thread before its
  /// record is captured.
  void RandomizeOnRun();
  /// Commits the run's randomisation to the undo list (before the run's own
  /// command); where the run never came to it, the net asks again.
  void CommitRunRandomization();
  /// What follows a randomisation of \p target: no pending request, the
  /// teachers' state and the errors gone, the training state reset.
  void MarkRandomized(CNeuronNet &target);

  CMessageChannel &m_channel;
  CDocumentCmdContext m_cmdContext{*this};
  CDelay m_scriptTimer{&m_channel};
  /// The new neuron that follows the cursor; owned.
  CNeuron *m_floatingNeuron = nullptr;
  /// The document's net; owned; never null.
  std::atomic<CNeuronNet *> m_net;
  CLessonEditor m_lessonEditor;
  CTeacherManager m_teacherManager;
  CThinkProcessor m_thinkProcessor;
  /// The command being recorded.
  std::unique_ptr<CCmd> m_cmdInProgress;
  CTeachTimeChanges *m_teachChanges = nullptr;
  bool m_recMove = false;
  bool m_recProps = false;
  bool m_recCoreProps = false;
  bool m_recActivation = false;
  bool m_recLock = false;
  bool m_recScope = false;
  bool m_recTeach = false;
  bool m_recThink = false;
  std::atomic<CRelation *> m_currentRelation{nullptr};
  std::atomic<CNetStock *> m_netStock{nullptr};
  std::atomic<bool> m_captureBestNet{false};
  /// The captures with a default name in this run (only grows, but for a
  /// failed capture); GUI and script thread.
  std::atomic<int> m_captureCounter{0};
  std::atomic<CEvent *> m_teachViewAck{nullptr};
  std::atomic<CEvent *> m_teachPointAck{nullptr};
  /// WM_APP_ERROR_GRAPH messages posted and not handled yet.
  std::atomic<int64_t> m_errorGraphNotices{0};
  std::atomic<CEvent *> m_thinkViewAck{nullptr};
  CGraphObjList m_thinkChangedList;
  mutable CCriticalSection m_elementLock;
  /// Read by a script's IsNetModified on the script thread.
  std::atomic<bool> m_modified{false};
  /// See EndWithoutQuestions.
  bool m_endingWithoutQuestions = false;
  int m_exitCode = 0;
  std::string m_pathName;
  SViewState m_viewState;

  // Net files (KelvanorDocFile.cpp)
  /// Installs a net read completely from a file (see Serialize); the
  /// caller then has AfterNetInstalled tell the user what the file asks for.
  void InstallLoadedNet(SNetFileContents &contents);
  /// The questions and warnings of a net just installed: links into input
  /// neurons that older files may hold, the server operation the net's
  /// published neurons ask for.
  void AfterNetInstalled();
  /// The loading half of Serialize; with \p file, the records are read
  /// through the file task runner, and a read the user stopped throws
  /// without a message.
  void LoadNetFile(CArchive &ar, CProgressFile *file);
  /// Runs \p work through the file task runner with \p file counting the
  /// progress, then \p finish (when given and \p work did not throw) on this
  /// thread while the progress still shows; rethrows what either threw.
  /// Both get the progress to report the stages of the work in. \returns
  /// whether the user asked to stop. \throws CArchiveException while
  /// another task runs.
  bool RunFileTask(const SFileTask &task, CProgressFile &file,
                   const std::function<void(CFileProgress &)> &work,
                   const std::function<void(CFileProgress &)> &finish = {});
  /// Runs \p work (and \p finish) as \p task through the file task runner,
  /// or at once without one, with \p progress; the document counts as busy
  /// with a file task meanwhile. Rethrows what \p work or \p finish throws.
  /// \returns whether a stop was asked for.
  bool RunTask(const SFileTask &task, CFileProgress &progress,
               const std::function<void(CFileProgress &)> &work,
               const std::function<void(CFileProgress &)> &finish);
  IFileTaskRunner *m_fileTaskRunner = nullptr;
  bool m_fileTaskRunning = false;
  /// See GetUndoStepName.
  std::string m_undoStepName = "Edit";
  /// The password source of the document: the default password, then one
  /// request to the user.
  static SNetFilePasswordSource PasswordSource();
  /// The question whether to start the WebLink server for a loaded net
  /// with published neurons.
  void OfferServerOperation();
  /// Shows the message of a failed read of the net file \p path and keeps
  /// its reason (m_readFailure).
  void ReportReadFailure(ENetFileResult result, int32_t version, const std::string &path);
  /// Why the last net file read failed, in one sentence: the password, or
  /// what is known of the file (OnOpenDocument hands it out).
  std::string m_readFailure;
  /// Shows a net file chooser (\p open: for reading) and makes the chosen
  /// file's folder the net folder.
  std::optional<std::string> ChooseNetFile(const SFileDialogOptions &options, bool open);
  /// Marks the recorded outputs of the net-error lesson and of the current
  /// lesson out of date.
  void InvalidateRecordedOutputs();
  /// InvalidateRecordedOutputs, restarts the net error graph at x 0, resets
  /// the lesson repetitions and refreshes the pattern error viewer.
  void ResetAfterNetChange();
  std::string m_title = "Untitled";

  // Clipboard, connect, layout, naming and convolution commands.
  /// Reads bytes another program put on the clipboard port into the element
  /// clipboard; false (reported) when they are not a valid net record.
  bool TakeForeignClipboard();
  /// Records the lock change of the selection (OnLockCoreProperties).
  void ChangeCoreLock(bool lock, const char *name);
  /// Records \p command, whose move is not yet made, as a layout move; a
  /// command in progress refuses it (reported with \p caption) before
  /// anything moves.
  void RunLayoutMove(std::unique_ptr<CCmdMoveNeuronsIndividual> command, const char *caption);
  /// Records \p command, which inserts new neurons and selects them: on
  /// success \p whenInserted runs, the net is analysed and the new neurons
  /// follow the mouse unless \p placement says they stay (AddNeuronMatrix,
  /// AddNeuronLayer, paste).
  bool RecordInsertion(std::unique_ptr<CCmd> command, EInsertPlacement placement,
                       const std::function<void()> &whenInserted = nullptr);
  /// A layout move over the selection with the given offsets.
  std::unique_ptr<CCmdMoveNeuronsIndividual> MakeLayoutMove(const char *name);
  void Align(bool vertically);
  void EqualSpaces(bool horizontal);
  /// The source and target neurons of a connect command with the extra
  /// selection (\p from: FROM it).
  void ConnectSides(bool from, std::vector<CNeuron *> &sources, std::vector<CNeuron *> &targets) const;
  /// The connect commands with the extra selection in connect mode \p mode.
  void ConnectWithExtraSelection(bool from, int32_t mode);
  void MatrixConnect(bool from, const MatrixConnectDialog &dialog);
  CNetClipboard m_clipboardPort;
  CElementClipboard m_elementClipboard;
  /// The port serial the element clipboard holds.
  uint64_t m_clipboardSerial = 0;
  CGrid *m_viewGrid = nullptr;

  // Tracing and stepping (KelvanorDocTracing.cpp).
  /// Which half of the alternation the next trace step performs when links
  /// and neurons are selected together.
  bool m_traceToggle = false;
  /// The IDs of the neurons and groups stepped through, in reading order,
  /// and the entry stepping stands on (-1: none). IDs, not pointers: an
  /// element deleted meanwhile is no longer found and is skipped.
  std::vector<int32_t> m_stepOrder;
  int m_stepIndex = -1;
  /// Rebuilds the stepping order from the selected neurons and groups.
  void BuildStepOrder();
  /// The visible neuron or group of the net with \p id, or null.
  CGraphObj *FindSteppable(int32_t id) const;
  /// StepSelectionBackward (\p direction -1) and StepSelectionForward (+1).
  void StepSelection(int direction);
  /// One single-element step by \p direction (-1 or +1) from the current
  /// entry to the next entry that still exists.
  void StepSingle(int direction);
  /// Marks \p neuron's shown representatives selected: the visible ports
  /// that stand for its two sides, and the collapsed group that hides it
  /// (appended to m_changedObjects when newly selected). Returns the group.
  CGroup *SelectHiddenNeuron(CNeuron *neuron);
  /// SelectNextNeurons (\p forward) and SelectPreviousNeurons.
  bool SelectNeighbours(bool forward, bool add, bool report);
  /// TraceSelectionDownwards (\p down) and TraceSelectionUpwards.
  void TraceSelection(bool down, bool add);
  // Undo menu, link, relation and special-neuron commands.
  /// What follows a step of the undo stack (see OnUndo).
  void AfterUndoStep();
  /// The output (\p output) or input links of the selection.
  bool SelectLinksOfSelection(bool output, bool keep, bool report);
  /// The source (\p sources) or target elements of the selected links.
  bool SelectLinkEnds(bool sources, bool keep, bool report);
  /// The links between the selection and the extra selection (\p fromExtra:
  /// from the extra selection into the selection), with \p useWindow only
  /// those whose weight passes the link auto-selection window.
  bool SelectLinksBetween(bool fromExtra, bool useWindow);
  void ReassignLinks(bool inputSide);
  /// Which neurons of the current relation's sub-net SelectRelationNeurons
  /// selects.
  enum class ERelationPart { all, heads, tails };
  void SelectRelationNeurons(ERelationPart part, bool withLinks);
  /// Records \p command over the selected neurons (AddDelayNeurons and its
  /// siblings).
  bool RecordAuxiliaryNeurons(std::unique_ptr<CCmdAddAuxiliaryNeurons> command);
  /// Records \p change over the selected neurons as one scope change named
  /// \p name, then invalidates the structure and rebuilds the selection.
  bool ChangeSelectedScopes(const char *name, const std::function<void(CNeuron &)> &change);
  /// Sets the stop request of the selected teacher and of every teach
  /// instance of the run.
  void AskTeachInstancesToStop();
  /// Deletes the command in progress without committing it or marking the
  /// document modified (it changed nothing).
  void DropCommand();
  /// Selects \p neurons, analyses the structure, marks the document modified
  /// and redraws the analysis's elements: what follows an added neuron.
  void FinishAddedNeurons(const std::vector<CNeuron *> &neurons);

  CRelationBox m_relationBox;
  CChangeNotifier m_stateChanges;

  friend CNeuronNet *ExchangeDocumentNet(CNeuronNet *net);
};

/// The one document; null before it is built and after it is destroyed.
inline std::atomic<CKelvanorDoc *> g_currentDoc{nullptr};

/// Installs \p net as the document's net and returns the previous one, which
/// the caller then owns; null (nothing changed) for a null net or when no
/// document exists. The previous net's WebLink roles end; the installed net
/// keeps its net errors. Only the net exchange command calls it.
CNeuronNet *ExchangeDocumentNet(CNeuronNet *net);
