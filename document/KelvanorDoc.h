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

#include "core/DocumentServices.h"
#include "core/FileEx.h"
#include "core/GraphObj.h"
#include "core/Grid.h"
#include "document/NetFile.h"
#include "document/CmdContext.h"
#include "document/EditRecording.h"
#include "document/ElementClipboard.h"
#include "document/NetClipboard.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonEditorHost.h"
#include "platform/DrawContext.h"
#include "platform/MessageChannel.h"
#include "platform/Sync.h"
#include "training/TeachHost.h"
#include "training/TeachRecording.h"
#include "training/TeacherManager.h"
#include "training/ThinkProcessor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCmd;
class CCmdMoveNeuronsIndividual;
class CGrid;
class CGroup;
class CLink;
class CNetStock;
class CNeuron;
class CNeuronNet;
class CProxyPort;
class CRelation;
class CSharedWeight;

/// wParam of WM_APP_PATTERN_ERROR_UPDATE: refill the pattern error viewer.
inline constexpr intptr_t kPatternErrorRefill = 3;
/// wParam of WM_APP_PATTERN_ERROR_UPDATE: the net-error lesson was deleted;
/// the viewer empties its series, updates its lesson choice and reloads.
inline constexpr intptr_t kPatternErrorReset = 4;

/// Ends the running script with run result 10 + \p reason (0 user abort,
/// 1 command execution error) and \p text. Installed by the script engine
/// host; does nothing while no script runs.
using ScriptAbortHandler = std::function<void(int reason, const std::string &text)>;
/// Installs the script abort handler (an empty function: none). Returns the
/// handler installed before.
ScriptAbortHandler SetScriptAbortHandler(ScriptAbortHandler handler);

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
  /// reason has been shown and the document is as it was. \returns success.
  bool OnOpenDocument(const std::string &path);
  /// Closes the document: aborts a running script and waits for it, stops
  /// every run, releases the teach instances and empties the document.
  void OnCloseDocument();
  /// Aborts teaching and stops thinking, and returns when both are idle.
  /// Pumps the channel meanwhile when this thread is its receiver; never
  /// waits for a view that does not answer.
  void StopAllRuns();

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

  //===--------------------------------------------------------------------===//
  // Ports
  //===--------------------------------------------------------------------===//

  /// Posts \p hint to the views as WM_APP_UPDATE_VIEW (hint in wParam) with
  /// the areas of \p objects (CRedrawAreas); nothing without a view. Any
  /// thread; never waits.
  void UpdateAllViews(int hint, const CGraphObjList *objects) override;
  void SetTeachAckEvents(CEvent *viewAck, CEvent *pointAck) override;
  void SetThinkAckEvent(CEvent *viewAck) override;
  CEvent *GetTeachViewAckEvent() const { return m_teachViewAck.load(); }
  CEvent *GetTeachPointAckEvent() const { return m_teachPointAck.load(); }
  CEvent *GetThinkViewAckEvent() const { return m_thinkViewAck.load(); }
  /// The view's changed-element list of the think run; null without a view.
  CGraphObjList *GetThinkChangedList() override;

  void UpdatePatternErrorViewer() override;
  void ResetPatternErrorViewer() override;
  void SelectNeurons(const std::vector<CNeuron *> &neurons) override;
  bool IsSelectedTeacherSupervised() override;
  std::string GetDocumentFolder() override;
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

  //===--------------------------------------------------------------------===//
  // Selection (Selection.cpp)
  //===--------------------------------------------------------------------===//

  /// Rebuilds every selection list and flag from the elements' marks.
  void UpdateSelection();
  /// Click selection: selects the first visible element hit at \p point and
  /// deselects every other; a click on a selected element changes nothing.
  bool SelectAt(CPoint point, const IDrawContext &dc, bool includePorts);
  /// Selects every visible element hit at \p point; true when one was hit.
  bool AddToSelectionAt(CPoint point, const IDrawContext &dc, bool includePorts);
  /// Flips the selected mark of the first visible element hit at \p point.
  bool ToggleSelectionAt(CPoint point, const IDrawContext &dc, bool includePorts);
  /// Selects exactly the visible elements wholly inside \p rect.
  bool SelectInRect(const CRect &rect, const IDrawContext &dc);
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
  /// when another command is in progress.
  bool RunOneStepCommand(std::unique_ptr<CCmd> command);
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
  std::vector<CLink *> m_selNeuronLinks;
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
  /// Result code of the last teach run.
  int32_t m_lastTeachResult = 0;

  //===--------------------------------------------------------------------===//
  // Net files, passwords, stock and shotgun (KelvanorDocFile.cpp,
  // KelvanorDocStock.cpp)
  //===--------------------------------------------------------------------===//

  /// Opens \p path as a CFileEx with \p flags (CFile::OpenFlags); null, the
  /// reason in \p error, when it cannot be opened. Every net file is opened
  /// through it.
  std::unique_ptr<CFileEx> GetFile(const std::string &path, unsigned flags,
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
  /// whole, the document keeps its path and modified flag. No message.
  bool OnSaveDocument(const std::string &path);
  /// The framework's save step: \p path, or with an empty \p path (or
  /// \p replace and no path) the "Save As" file chooser first. Reports a
  /// failed save. \returns whether the net was saved.
  bool DoSave(const std::string &path, bool replace = true);
  /// "Save" and "Save As...".
  bool OnFileSave() { return DoSave(m_pathName, true); }
  bool OnFileSaveAs() { return DoSave(std::string(), true); }
  /// The question before the document is closed or replaced: nothing for an
  /// unmodified document; else "Save changes to <title>?" (Yes saves, No
  /// goes on, Cancel stops). \returns whether the caller may go on.
  bool SaveModified();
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
  /// The stock question when the frame closes; true: closing may go on.
  bool AskSaveStock(CNetStock &stock);
  /// The stock file chooser and the stock file write; true: saved.
  bool SaveStockAs(CNetStock &stock);
  /// Whether the frame may close: the save question, then the stock
  /// question; true also stops every run.
  bool CanCloseFrame();
  /// The stock file path the stock manager keeps ("" for none).
  std::string m_stockFilePath;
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
  /// ("Insert Elements (PASTE)"), selects it and starts placement mode.
  /// Bytes from another program are read first; bytes that are not a valid
  /// net record change nothing and are reported. False when nothing was
  /// inserted.
  bool PasteClipboard();
  /// The clipboard holds a neuron (or foreign bytes) and no activity runs.
  bool OnUpdatePaste() const;
  /// Merges every element of \p net into the document's net as one recorded
  /// add named \p name, placed to the right of the net; the elements pass to
  /// the document's net when they were inserted (the caller still deletes
  /// the net object). Nothing while a command is in progress.
  bool AddNet(CNeuronNet *net, const std::string &name);
  /// Moves the selection so that its centre lies on \p point (snapped when
  /// the first view snaps to its grid). Nothing without a view.
  void MoveSelectionTo(CPoint point);
  /// Moves the selected neurons, groups (with their members) and proxy ports
  /// by \p offset, all or nothing; false when nothing is selected or a move
  /// was refused.
  bool MoveSelectionBy(CSize offset);
  /// The same for the clipboard's neurons (activation-paste mode).
  void MoveClipboardTo(CPoint point);
  bool MoveClipboardBy(CSize offset);
  /// "Paste Neuron Activations": starts activation-paste mode.
  void OnPasteActivations();
  bool OnUpdatePasteActivations() const;
  /// The click of activation-paste mode: every net neuron within 4 units of
  /// a clipboard neuron takes its activation ("Set Activation (PASTE)").
  void PasteActivations();
  /// "Lock Core Properties" / "Unlock Core Properties".
  void OnLockCoreProperties();
  void OnUnlockCoreProperties();
  /// The grid of the first view (not owned; null: none).
  void SetViewGrid(const CGrid *grid) { m_viewGrid = grid; }
  const CGrid *GetViewGrid() const { return m_viewGrid; }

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

private:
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
  /// Redraws m_changedObjects in every view (hint 1).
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

  CMessageChannel &m_channel;
  CDocumentCmdContext m_cmdContext{*this};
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
  std::atomic<CEvent *> m_teachViewAck{nullptr};
  std::atomic<CEvent *> m_teachPointAck{nullptr};
  std::atomic<CEvent *> m_thinkViewAck{nullptr};
  CGraphObjList m_thinkChangedList;
  mutable CCriticalSection m_elementLock;
  bool m_modified = false;
  std::string m_pathName;
  SViewState m_viewState;

  // Net files (KelvanorDocFile.cpp)
  /// Installs a net read completely from a file (see Serialize).
  void InstallLoadedNet(SNetFileContents &contents);
  /// The password source of the document: the default password, then one
  /// request to the user.
  static SNetFilePasswordSource PasswordSource();
  /// The question whether to start the WebLink server for a loaded net
  /// with published neurons.
  void OfferServerOperation();
  /// Shows the message of a failed net file read.
  void ReportReadFailure(ENetFileResult result, int32_t version);
  /// Marks the recorded outputs of the net-error lesson and of the current
  /// lesson out of date.
  void InvalidateRecordedOutputs();
  /// InvalidateRecordedOutputs, resets the lesson repetitions and refreshes
  /// the pattern error viewer.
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
  const CGrid *m_viewGrid = nullptr;

  friend CNeuronNet *ExchangeDocumentNet(CNeuronNet *net);
};

/// The one document; null before it is built and after it is destroyed.
inline std::atomic<CKelvanorDoc *> g_currentDoc{nullptr};

/// Installs \p net as the document's net and returns the previous one, which
/// the caller then owns; null (nothing changed) for a null net or when no
/// document exists. The previous net's WebLink roles end; the installed net
/// keeps its net errors. Only the net exchange command calls it.
CNeuronNet *ExchangeDocumentNet(CNeuronNet *net);
