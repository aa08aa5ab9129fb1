//===- TeacherManager.h - The teacher list, its file and the run -*- C++ -*-===//
//
// CTeacherManager keeps the list of configured teachers and the index of the
// selected (active) one, loads and saves them in the teacher file
// "Teachers.kvt", selects a teacher by name for scripts, and is the logic of
// the "Teacher Manager" dialog (adding, editing, inserting, deleting and
// exporting teachers). The document embeds one manager; it also owns the
// teach thread and the teach-run state (the block marked "Teach run" below,
// implemented in TeachRun.cpp and LessonParallel.cpp).
//
// Teacher file: the selected index (int32), then the teacher array (count,
// then each teacher as an archive object: class record and the teacher's
// record). The user's file lives in the data folder's "Config" folder; the
// file shipped with the program in the program folder's "Teachers" folder.
//
// After the first load the list always holds at least one teacher and the
// selected index names one of them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NetAveraging.h"
#include "core/ObListThreadSafeRead.h"
#include "platform/Sync.h"
#include "training/RunChanges.h"
#include "training/Teacher.h"
#include "training/TeacherEditor.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFile;
class CNeuronNet;

/// The teacher list, the teacher file and the "Teacher Manager" dialog.
class CTeacherManager {
public:
  /// Runs the "Edit Teacher" dialog on the editor the manager prepared
  /// (Begin and OnInitDialog done): the program shows it, tests script it.
  /// The dialog has ended with OK when the editor's result is kOK.
  using EditorRunner = std::function<void(CTeacherEditor &)>;

  /// Text and caption of the save failure message.
  static constexpr const char *kSaveFailedText = "Could not save teacher file!";
  static constexpr const char *kDeleteQuestion = "Delete currently selected teacher?";
  static constexpr const char *kDialogCaption = "Teacher Manager";

  /// An empty list (nothing loaded yet), selected index 0, the default
  /// file paths.
  CTeacherManager();
  /// Ends a teach thread that exists (StopTeaching with terminate), then
  /// deletes every teacher.
  ~CTeacherManager();
  CTeacherManager(const CTeacherManager &) = delete;
  CTeacherManager &operator=(const CTeacherManager &) = delete;

  //===--------------------------------------------------------------------===//
  // Teacher file
  //===--------------------------------------------------------------------===//

  /// The user's teacher file: <data folder>/Config/Teachers.kvt.
  static std::string GetDefaultUserFilePath();
  /// The factory teacher file: <program folder>/Teachers/Teachers.kvt.
  static std::string GetDefaultFactoryFilePath();
  /// Uses \p userPath and \p factoryPath in place of the default paths.
  void SetTeacherFilePaths(const std::string &userPath, const std::string &factoryPath);
  const std::string &GetUserFilePath() const { return m_userFilePath; }
  const std::string &GetFactoryFilePath() const { return m_factoryFilePath; }

  /// Replaces the list from the user file, else from the factory file (which
  /// is then saved as the user file). When neither opens, or the file is
  /// damaged or holds no teacher, the list becomes one new RPROP teacher.
  /// A selected index outside 0..count-1 becomes 0. Shows no message.
  void LoadTeacherFile();

  /// Saves the selected index and the list to \p path (empty: the user
  /// file, whose folder is created when missing). The file is written
  /// safely: a failed save leaves the old file as it was. A failure shows
  /// "Could not save teacher file!" (caption "Error", error icon) and
  /// returns false; the list is unchanged either way.
  bool SaveTeacherFile(const std::string &path = {});

  /// Loads the file (unsaved changes are discarded), selects the first
  /// teacher named exactly \p name and saves the user file. \returns false,
  /// leaving the list as loaded, when no teacher has that name.
  bool SelectTeacher(const std::string &name);
  /// \p handler is called after SelectTeacher or LoadTeacherFile changed
  /// the list or the selected teacher, whoever called them (a script, the
  /// program): the tool bar's teacher box follows it there. Empty: none.
  void SetSelectionHandler(std::function<void()> handler) { m_selectionHandler = std::move(handler); }

  //===--------------------------------------------------------------------===//
  // The list
  //===--------------------------------------------------------------------===//

  size_t GetTeacherCount() const { return m_teachers.size(); }
  /// Teacher \p index (below the count).
  CTeacher *GetTeacher(size_t index) const { return m_teachers[index].get(); }
  int32_t GetSelectedIndex() const { return m_selectedIndex; }
  /// Sets the selected index (not checked: the dialog handlers and the
  /// document check it against the count).
  void SetSelectedIndex(int32_t index) { m_selectedIndex = index; }
  /// The selected teacher, or null when the index is outside the list.
  CTeacher *GetSelectedTeacher() const;
  /// The names of the teachers in list order.
  std::vector<std::string> GetTeacherNames() const;
  /// Appends \p teacher (the manager takes it).
  void AppendTeacher(std::unique_ptr<CTeacher> teacher);

  //===--------------------------------------------------------------------===//
  // The "Teacher Manager" dialog
  //===--------------------------------------------------------------------===//

  /// What the dialog shows.
  struct SDialogState {
    std::vector<std::string> names; ///< the list box, in list order
    int32_t listSelection = -1;      ///< the list box selection, -1 for none
    bool okEnabled = false;
    bool editEnabled = false;
    bool deleteEnabled = false;
    int32_t supervised = 0;          ///< "Supervised Learning Algorithm"
    int32_t multithreading = 0;      ///< "Supports Multi Threading"
    int32_t lessonMT = 0;            ///< "Supports Lesson Based Multi Threading"
  };
  const SDialogState &GetDialogState() const { return m_dialog; }

  /// LoadTeacherFile, then Refresh.
  void OnInitDialog();
  /// Rebuilds the dialog state from the list and the selected index.
  void Refresh();
  /// List box selection changed to \p selection.
  void OnListSelChange(int32_t selection);
  /// List box double click on \p selection: select it, then Edit.
  void OnListDoubleClick(int32_t selection, const EditorRunner &run);
  /// "&Edit": runs the editor on the selected teacher; after OK a teacher of
  /// another type takes the old one's place. \returns whether it ended with
  /// OK.
  bool OnEdit(const EditorRunner &run);
  /// "&New": appends a new RPROP teacher, selects it and edits it; a
  /// cancelled edit deletes it again.
  bool OnNew(const EditorRunner &run);
  /// "&Insert New": inserts a new RPROP teacher at the selected index
  /// (appends for a negative one) and edits it; a cancelled edit keeps it.
  bool OnInsertNew(const EditorRunner &run);
  /// "&Delete": asks "Delete currently selected teacher?" (Yes/No); Yes
  /// deletes it and keeps the selected index inside the list. Nothing while
  /// the list holds one teacher or fewer. \returns whether one was deleted.
  bool OnDelete();
  /// "Export Teacher File for use with DLL...": lets the user choose a file
  /// and saves the list there. \returns whether it was saved.
  bool OnExport();
  /// OK: saves the user file and asks \p net (when given) to randomise
  /// before the next teach run.
  void OnOK(CNeuronNet *net);

  //===--------------------------------------------------------------------===//
  // State shared with the teach run
  //===--------------------------------------------------------------------===//

  /// Display values of the dialog's three check boxes.
  int32_t m_supervisedDisplay = 0;
  int32_t m_multithreadingDisplay = 0;
  int32_t m_lessonMTDisplay = 0;
  /// What a lesson-pool worker does with a teach instance: 0 teach pass,
  /// 1 training-lesson evaluation, 2 net-error-lesson evaluation, 3 writing
  /// what its net's compiled plan keeps into the links, 4 taking the
  /// averager's captured values (all but the first instance), 5 the
  /// instance's share of a batch commit over the compiled plans, 6 the
  /// reset of the teacher's temporaries in its net at the start of a run.
  int32_t m_evaluationMode = 0;
  /// Lesson chunks are set up.
  bool m_lessonParallel = false;
  /// Batch commits of lesson chunks may run over the compiled plans
  /// (CommitBatchInPlans); off, they always go through the links (the
  /// tests compare both).
  bool m_commitInPlans = true;
  /// The batch commits that ran over the compiled plans.
  std::atomic<uint64_t> m_planCommitCount{0};
  /// The whole net is trained (false while a relation's sub-net is).
  bool m_fullNet = true;
  /// The embedded "Edit Teacher" dialog.
  CTeacherEditor m_editor;
  /// Averages and commits net values for lesson-parallel teaching.
  CNetValueAverager m_averager;
  /// The selected teacher first, then its clones.
  CObListThreadSafeRead m_teachInstances;
  /// The teach thread (null until created).
  std::unique_ptr<CWorkerThread> m_teachThread;
  /// Lesson chunks are being set up.
  std::atomic<bool> m_preparing{false};
  /// The teach-instance lock.
  CCriticalSection m_lock;
  /// RequestInstanceStop was called since the run was started (changed under
  /// m_lock).
  std::atomic<bool> m_instanceStopRequested{false};
  /// See the teach run.
  bool m_firstStepDone = false;
  /// The changes handed to the run (ApplyBetweenSteps).
  CRunChanges m_runChanges;

  // --- Teach run (TeachRun.cpp, LessonParallel.cpp) ---
  //
  // The teach run: the selected teacher trains on the teach thread, step by
  // step, until the target net error is reached, the requested steps are
  // done, a step fails or a stop is requested; then the run posts
  // WM_APP_TEACH_DONE (wParam the result code) to the document's first view
  // and the thread parks until the next StartTeaching. Lesson-parallel
  // teaching splits the training lesson into chunks, each taught by a clone
  // of the selected teacher on its own copy of the net on the lesson pool.
  // Values the GUI writes into the net while the run teaches (Reset Net) go
  // through ApplyBetweenSteps: the run makes them on its own thread between
  // two steps. The run state is in TeachRunState.h; the document is reached
  // through ITeachHost (TeachHost.h). The manager's destructor ends the thread
  // (StopTeaching(true)); a parked thread also ends when its worker goes.

  /// How long the run waits for the view's acknowledgement of a hand-shake
  /// redraw.
  static constexpr unsigned kViewAckTimeoutMs = 10000;

  /// Starts a teach run of the selected teacher (GUI thread). The document
  /// has assigned the teacher's net and lessons, called PrepareTeaching, set
  /// both ranges, cleared its stopped-remotely flag, set g_teachStepsToRun
  /// and made itself known (SetTeachHost). Creates the teach thread or wakes
  /// the parked one. \returns false when a run is in progress or the thread
  /// cannot be created.
  bool StartTeaching();
  /// Asks every teacher instance of the run to stop after its current
  /// pattern (its stop request), and every instance the run sets up from now
  /// on until the next StartTeaching: a stop that comes while the run is
  /// still setting itself up is not lost. Any thread.
  void RequestInstanceStop();
  /// Pauses (\p terminate false: the run ends after its current step and
  /// this call waits until it has) or ends the teach thread (\p terminate
  /// true: waits until the thread is gone), first waking every wait of the
  /// run. Then releases the teach instances and clears the selected
  /// teacher's net and lessons. GUI thread.
  void StopTeaching(bool terminate);
  /// Hands \p change (a write of neuron values) to the run in progress,
  /// which makes it on the teach thread before its next step, or before it
  /// ends. \returns false, leaving \p change undone, when no run of this
  /// manager takes changes (none is in progress, or it has made its last
  /// changes); the caller then makes it itself. Any thread.
  bool ApplyBetweenSteps(std::function<void()> change);
  /// Posts one view update: only with screen updates on; with "Update View
  /// during Teach" on a hand-shake redraw (wParam 2, g_teachViewAckEvent
  /// reset first), else a redraw of the changed elements (wParam 3).
  /// \returns whether a hand-shake was posted, so that the caller may wait
  /// for g_teachViewAckEvent (never true without a receiver).
  bool PostViewUpdate();

  /// One run on the teach thread.
  void TeachLoop();
  /// One teach step: the selected teacher's lesson passes (on the lesson
  /// pool while lesson chunks exist) with averaging or batch commits, then
  /// the error evaluation. \p stopSeen: a stop was requested before the
  /// step. \returns a teach result code.
  int TeachStep(bool stopSeen);
  /// Makes the run's net-error lesson follow the lesson editor (and, while
  /// a relation is trained, prepares the relation's net-error lesson).
  /// \returns 0, or TR_NET_ERR_LESSON_FORMAT when that preparation failed.
  int CheckNetErrLessonChange();
  /// The training error and net error over all teach instances, stored in
  /// every instance's net. \returns 0, or TR_NET_ERROR_SCRIPT_FAILED.
  int ComputeNetErrors();
  /// Applies the batch changes of all teach instances through the selected
  /// teacher and hands the result to the other instances' nets. \returns 0,
  /// or TR_NOT_COMPATIBLE (nothing changed) where copies that share the
  /// net's links cannot be committed over the compiled plans, the only way
  /// that does not read their links.
  int CommitBatch();

  /// Re-applies the multithreading configuration to the run: with \p force
  /// always (the chunks are rebuilt), otherwise only when it changed. Sets up
  /// or releases the lesson chunks, sizes and starts the pools and resets
  /// the teach instances. \returns 0, or TR_LESSON_FORMAT /
  /// TR_NET_ERR_LESSON_FORMAT when a chunk's lesson view does not fit its net
  /// copy (the chunks are then released: the run ends with that code rather
  /// than teaching part of the lesson).
  int ApplyTeachMultithreading(bool force);
  /// Splits the training lesson into chunks, one clone of the selected
  /// teacher per chunk on its own net copy (one that shares the net's links
  /// where the teacher and the net's compiled plan allow it), when
  /// lesson-parallel teaching is allowed and worth it. \returns 0, or the code of a failed chunk (see
  /// ApplyTeachMultithreading).
  int SetUpLessonBasedMultithreading();
  /// Deletes the clones with their net copies and lesson views, resets the
  /// selected teacher's ranges to the whole lessons and leaves it as the only
  /// teach instance.
  void ReleaseTeachInstances();
  struct SReleasedInstances;
  /// ReleaseTeachInstances, but the clones with their net copies and lesson
  /// views are handed to the caller instead of deleted: nothing of the
  /// manager reaches them any more, and they go when the caller lets them
  /// go (on a thread of its own: deleting a big net's full copies takes a
  /// second).
  SReleasedInstances DetachTeachInstances();
  /// Makes \p lesson the net-error lesson of every teach instance (clones
  /// get views of it) and splits its range. \returns whether it changed.
  bool UpdateNetErrLesson(CLesson *lesson);
  /// Splits the net-error lesson's indices evenly over the teach instances
  /// (the last one takes the rest).
  void SplitNetErrRange();
  /// The lesson pool's work on one teach instance by the evaluation mode:
  /// 0 TeachLesson (its code is the result), 1 EvaluateTrainingLesson, 2
  /// EvaluateNetErrLesson (both give 0).
  int64_t ProcessObject(CObject *instance, CGraphObjList *collected, int64_t kind);
  /// Sizes the teach neuron pool, the lesson pool and the think-layer pool
  /// for a run on \p net.
  void SetTeachWorkerCounts(CNeuronNet &net);

  /// The number of teach instances, read under the teach-instance lock.
  size_t GetTeachInstanceCount();
  /// Teach instance \p index (the selected teacher is 0), or null; read
  /// under the teach-instance lock.
  CTeacher *GetTeachInstance(size_t index);
  /// The manager of the run started last (null before the first start).
  static CTeacherManager *GetRunningManager();

  /// The teach thread's unit of work: the whole thread procedure (runs,
  /// parking between them, exit); returns false when the thread is to end.
  static bool TeachThreadCallback(CWorkerThread *worker);

  /// The multithreading settings last applied to the run (the fields of
  /// CMultiThreadingConfig).
  struct SAppliedMultithreading {
    bool valid = false;
    bool enabled = false;
    bool lessonBased = false;
    int32_t neuronsPerThread = 0;
    int32_t activationThreshold = 0;
    int32_t firingThreshold = 0;
    int32_t teachingThreshold = 0;
    bool operator==(const SAppliedMultithreading &other) const = default;
  };
  SAppliedMultithreading m_appliedTeachConfig;

  /// A batch commit over the instances' compiled plans (see
  /// CommitBatchInPlans).
  struct SPlanCommit;
  struct SPlanCommitDeleter {
    void operator()(SPlanCommit *commit) const;
  };
  /// Declared before the chunks, whose plans may read the weights it keeps:
  /// it goes after them.
  std::unique_ptr<SPlanCommit, SPlanCommitDeleter> m_planCommit;
  /// Makes the copies' plans of \p commit read one array of their weights,
  /// where they do not already.
  void ShareCopyWeights(SPlanCommit &commit);

  /// A lesson chunk's clone with the net copy and lesson views it works on.
  struct STeachChunk;
  /// Deletes a chunk (defined where STeachChunk is complete).
  struct STeachChunkDeleter {
    void operator()(STeachChunk *chunk) const;
  };
  /// The chunks of the instances after the first, in instance order.
  std::vector<std::unique_ptr<STeachChunk, STeachChunkDeleter>> m_chunks;

  /// Released chunks (DetachTeachInstances), deleted with this object: the
  /// chunks first, then the weights their plans shared.
  struct SReleasedInstances {
    std::unique_ptr<SPlanCommit, SPlanCommitDeleter> planCommit;
    std::vector<std::unique_ptr<STeachChunk, STeachChunkDeleter>> chunks;
  };

  /// The lesson pool's processor: hands each teach instance to the
  /// manager's ProcessObject.
  class CLessonPoolProcessor final : public IObjectProcessor {
  public:
    explicit CLessonPoolProcessor(CTeacherManager &manager) : m_manager(manager) {}
    int64_t ProcessObject(CObject *element, CGraphObjList *collected, int64_t kind) override {
      return m_manager.ProcessObject(element, collected, kind);
    }

  private:
    CTeacherManager &m_manager;
  };
  CLessonPoolProcessor m_lessonPoolProcessor{*this};

private:
  /// The thread procedure, on the teach thread.
  void RunTeachThread(CWorkerThread &worker);
  /// The nets of the teach instances, in instance order.
  std::vector<CNeuronNet *> GetInstanceNets();
  /// CommitBatch for several instances over their nets' compiled plans,
  /// where every net's plan keeps its walked links in the same places and
  /// walks every unlocked link of the net, and the net has no shared
  /// weight: the accumulators are summed, the walked links stepped and the
  /// copies' weights changed in shares on the lesson pool, with the results
  /// of the commit through the links. \returns false, having changed
  /// nothing, where it cannot.
  bool CommitBatchInPlans(CTeacher &first, const std::vector<CNeuronNet *> &nets);
  /// Averages the instance nets (the first instance's net always takes the
  /// means; the others too unless \p keepOthers).
  void AverageInstanceNets(bool keepOthers);
  /// Runs evaluation mode \p mode on every teach instance (on the lesson
  /// pool when there are several). \returns 0, or TR_SUMMAND_SCRIPT_FAILED
  /// when a scripted summand of an evaluation (modes 1 and 2) failed.
  int64_t EvaluateInstances(int32_t mode);
  /// One step of the run under the run step lock (g_runStepLock), with the
  /// net error point and the best-net capture and target test after a
  /// successful one; a failed step sets \p result and the stop request.
  /// \returns whether the step succeeded.
  bool RunOneTeachStep(CTeacher &teacher, int &result);
  /// The best-net capture and the target test after a successful step.
  /// \returns true when the target net error was reached.
  bool CaptureAndTestTarget(CTeacher &teacher);
  /// The end of a run (on the teach thread): relation outputs, teacher end
  /// hooks, pools, WebLink, view and done messages.
  void FinishTeachRun(CTeacher *teacher, int result);

public:
  // --- end teach run ---

  // Teaching on the caller's thread (TeachStepInCaller.cpp): for a host that
  // runs no teach thread and no worker pool, such as the shared library.

  /// Replaces the list by the teachers of the teacher file \p path; a
  /// selected index outside the list becomes 0. \returns false, with the list
  /// one new RPROP teacher (selected), when the file cannot be opened, is
  /// damaged or holds no teacher.
  bool LoadTeacherFileAt(const std::string &path);
  /// One teach step of the selected teacher in the calling thread, the
  /// teacher being the only teach instance over its whole lessons. The caller
  /// has set the teacher's net and lessons. \p startRun first runs the
  /// teacher's start of run. Afterwards the net's links hold every value the
  /// step computed. \returns the teach result code (TR_NOT_COMPATIBLE
  /// without teacher or net, or when the step throws).
  int TeachStepInCaller(bool startRun);
  /// Ends the selected teacher's run begun by TeachStepInCaller (its end of
  /// run; nothing without a selected teacher). A teacher that asks to be
  /// prepared (its net changed since its last step) ends the run without
  /// its net: what the run holds of that net may be gone.
  void EndTeachingInCaller();
  /// Lets every teacher of the list that holds \p net let go of it: the
  /// caller is about to delete the net. Their runs end without it.
  void ForgetNetInCaller(const CNeuronNet &net);

private:
  /// Empties the list and appends one new RPROP teacher; selected index 0.
  void SetFallbackList();
  /// Empties the teach-instance list before teachers of the list are
  /// deleted: between runs it still names the last run's teachers, and a
  /// stop asked for before the next run has set its instances up reads it.
  /// The next run builds the list again. Not during a run.
  void ForgetTeachInstances();
  /// Replaces the list by the teachers read from the open \p file (closed
  /// afterwards); false, with the fallback list, when it is damaged or holds
  /// no teacher.
  bool ReadTeachers(CFile &file);
  /// Edits teacher \p index with \p run; after OK puts a replacement in
  /// place. \returns whether it ended with OK.
  bool EditAt(size_t index, const EditorRunner &run);
  /// Removes the selected teacher and keeps the index inside the list.
  void RemoveSelected();

  std::vector<std::unique_ptr<CTeacher>> m_teachers;
  int32_t m_selectedIndex = 0;
  std::string m_userFilePath;
  std::string m_factoryFilePath;
  SDialogState m_dialog;
  std::function<void()> m_selectionHandler;
};

/// A new RPROP teacher: a CRPropTeacher, or, in a build without that class,
/// a plain teacher named "RPROP".
std::unique_ptr<CTeacher> CreateFallbackTeacher();
