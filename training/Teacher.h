//===- Teacher.h - The base of every training algorithm ----------*- C++ -*-===//
//
// CTeacher is the base class of every teacher (training algorithm). It holds
// the parameters all teachers share (learning rate, repetitions, pattern
// selection, target net error, WebLink options), declares the virtual teach
// interface the concrete teachers implement, and implements what all of them
// do alike: one pass over the training lesson in the configured pattern
// order, the net error evaluation over a lesson, the checks of lessons and
// net, the WebLink helpers used between patterns and the teacher record.
//
// A teacher works on a net and lessons it does not own: the document assigns
// them when a teach run starts and the teacher manager clears them when it
// ends. Teach operations run on the teach thread or on lesson-pool workers.
//
// Records: the teacher record is written with schema 8 (numbers as float64);
// older schemas hold float32 numbers. The schema of the record being read is
// left in g_teacherSchemaRead, so that a subclass's Serialize reads its own
// numbers with SerializeTeacherReal after calling CTeacher::Serialize.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/ObjectProcessor.h"
#include "platform/Object.h"
#include "platform/Sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CArchive;
class CInOutSet;
class CLesson;
class CNeuron;
class CNeuronList;
class CNeuronNet;

/// Teach result codes (0..3 are the script enum's names).
enum ETeachResult : int {
  TR_OK = 0,                      ///< step or pass done
  TR_TARGET_NET_ERROR_REACHED = 1, ///< target net error reached (teach run)
  TR_MAX_NEURONS_ADDED = 2,       ///< a growing teacher reached its neuron limit
  TR_TEACH_ABORTED = 3,           ///< stop request seen
  TR_LESSON_FORMAT = 4,           ///< training lesson does not fit the net
  TR_ACT_FUNC_NOT_SUPPORTED = 5,  ///< an activation function the teacher cannot handle
  TR_PATTERN_MISSING = 6,         ///< a pattern index of the range is not in the lesson
  TR_NOT_COMPATIBLE = 7,          ///< CheckNet failed; reasons in the error text
  TR_LESSON_EMPTY = 8,            ///< training lesson empty
  TR_NET_ERR_LESSON_EMPTY = 9,    ///< net-error lesson empty
  TR_NET_ERR_LESSON_FORMAT = 10,  ///< net-error lesson does not fit the net
  TR_SUMMAND_SCRIPT_FAILED = 11,  ///< the scripted pattern summand failed or is missing
  TR_NET_ERROR_SCRIPT_FAILED = 12, ///< the scripted net error failed or is missing
};

/// The order in which a lesson pass takes the patterns (script enum).
enum EPatternSelect : uint8_t {
  ORDERED = 0,     ///< first..last in order
  RAND_SELECT = 1, ///< n draws with replacement
  RAND_ORDER = 2,  ///< every index once, in random order
};

/// The schema of the teacher record read last (set by CTeacher::Serialize
/// while loading; 8 after storing). Subclasses read their numbers as float32
/// before schema 8 and as float64 from schema 8 on.
extern std::atomic<unsigned> g_teacherSchemaRead;

/// Writes \p value as float64, or reads it: float64 when g_teacherSchemaRead
/// is 8 or above, else float32. For the subclasses' own numbers; call it after
/// CTeacher::Serialize. Throws CArchiveException at the end of the input.
void SerializeTeacherReal(CArchive &ar, double &value);

/// The base of every teacher.
class CTeacher : public CObject, public IObjectProcessor {
  KV_DECLARE_SERIAL(CTeacher)

public:
  /// The schema every teacher class is registered with (with
  /// VERSIONABLE_SCHEMA) and writes.
  static constexpr unsigned kSchema = 8;
  /// How long NotifyPatternTaught waits for the view's acknowledgement.
  static constexpr unsigned kViewAckTimeoutMs = 10000;

  /// A teacher with the defaults of the field list; no net, no lessons.
  CTeacher();
  /// Frees the events and strings; never deletes the net or the lessons.
  ~CTeacher() override;
  CTeacher(const CTeacher &) = delete;
  CTeacher &operator=(const CTeacher &) = delete;

  //===--------------------------------------------------------------------===//
  // Virtual teach interface (slot order; the base behaviours are documented)
  //===--------------------------------------------------------------------===//

  /// Writes the teacher record (schema 8) or reads it in the stored schema:
  /// 2..8 by the field table, any other schema (0, 1, above 8) fields 1-6
  /// with float32 numbers. Sets g_teacherSchemaRead. Fields a schema lacks
  /// keep their values. Throws CArchiveException for a short record.
  void Serialize(CArchive &ar) override;
  /// Applies the batch accumulators of the neurons of \p list. Base: nothing.
  virtual void ApplyBatchChangesToList(CNeuronList &list);
  /// ApplyBatchChangesToList on the net's input layer, its context list,
  /// every hidden layer in order, then the output layer, once the links hold
  /// what the compiled plan keeps. Nothing without net.
  virtual void ApplyBatchChanges();
  /// The long type display name. Base: "undefined".
  virtual std::string GetTypeName() const;
  /// Whether EditExtendedProperties has something to edit. Base: false.
  virtual bool HasExtendedProperties() const;
  /// Edits the teacher's own parameters (a dialog). Base: nothing.
  virtual void EditExtendedProperties();
  /// Whether the algorithm learns from target outputs. Base: true.
  virtual bool IsSupervised() const;
  /// Called by the document when a run starts, after net and lessons are
  /// assigned and before the pattern ranges are set. Base: nothing.
  virtual void PrepareTeaching();
  /// Whether automatic (continuous) teaching is allowed. Base: true.
  virtual bool SupportsContinuousMode() const;
  /// Called on the teach thread for every teacher of a run when it ends.
  /// Base: nothing.
  virtual void OnTeachEnd();
  /// The best candidate correlation (error graph kind 2). Base: 0.0.
  virtual double GetBestCandidateCorrelation() const;
  /// What the error graph plots: 0 nothing, 1 net errors, 2 best candidate
  /// correlation. Base: 1 when IsSupervised, else 0.
  virtual int GetErrorGraphKind() const;
  /// Base: true.
  virtual bool SupportsOnlineLearning() const;
  /// Whether the learning rate is used. Base: true.
  virtual bool UsesLearnRate() const;
  /// Neuron-level parallel teaching. Base: true.
  virtual bool SupportsMultithreading() const;
  /// Lesson-parallel teaching. Base: false.
  virtual bool SupportsLessonBasedMT() const;
  /// Whether the net error is needed after each lesson repetition. Base: false.
  virtual bool NeedsNetErrorEachRepetition() const;
  /// A new teacher of the same class with CopySettings applied and the
  /// class's own parameters copied. Base: null.
  virtual std::unique_ptr<CTeacher> Clone() const;
  /// A per-class constant (1 trial and error, 2 RPROP-based and LM). Base: 0.
  virtual int GetAlgorithmFamily() const;
  /// Called after each lesson pass of a step, \p n = passes done in this step
  /// plus one. Returns a teach result code. Base: 0.
  virtual int OnLessonRunDone(int n);
  /// Checks the net for this teacher. Clears the error text; fails only for
  /// NSF_NO_NEURONS in \p structureFlags, with the error text
  /// "- There are no neurons in the net!\r\n\r\n". Overrides append reasons.
  virtual bool CheckNet(uint32_t structureFlags);
  /// Teaches the training pattern \p index (or, with use lesson off, one
  /// step on what the net receives). Returns a teach result code. Base: 0.
  virtual int TeachPattern(int64_t index);
  /// Teaches the \p count patterns \p indices, in order, as one pattern
  /// block where the teacher and the net allow it, with the results of
  /// teaching them one by one; \p result receives the result. \returns
  /// false, teaching nothing, otherwise. Base: false.
  virtual bool TeachPatternBlock(const int64_t *indices, size_t count, int &result);
  /// How many patterns TeachPatternBlock takes at most now: a pattern block
  /// (CFastLayerPlan::kBlockPatterns), or several where the teacher keeps
  /// them for one backward walk; 1 where it takes none (the patterns are
  /// taught one by one). Base: 1.
  virtual size_t GetPatternBlockSize();
  /// Runs ProcessNeuron over \p list: on the teach neuron pool when it is
  /// running (this teacher as processor, \p flag as the kind, the list's
  /// teach thread count), else in order in the calling thread, stopping at
  /// the first nonzero result. An empty list gives 0.
  virtual int ProcessNeuronList(CNeuronList &list, bool flag);
  /// ProcessNeuronList of \p list with \p flag, except that a rule that
  /// writes weights directly (\p writesShared) on a net with shared weights
  /// runs in the calling thread in list order: two pool workers would
  /// otherwise read, change and write one shared value at once.
  int ProcessLayer(CNeuronList &list, bool flag, bool writesShared);
  /// The teacher's work on one neuron. Base: 7 (TR_NOT_COMPATIBLE).
  virtual int ProcessNeuron(CNeuron *neuron, bool flag);
  /// Clears every neuron's batch threshold accumulator and every link's
  /// batch weight accumulator and input-blocked flag. Nothing without net.
  virtual void ResetNeuronTemporaries();

  //===--------------------------------------------------------------------===//
  // Shared operations
  //===--------------------------------------------------------------------===//

  /// Copies repetitions per pattern and per lesson, learning rate, name,
  /// target net error, batch, re-apply, use lesson, pattern selection, the
  /// three WebLink options, reset, rename, on-the-fly and the current pattern
  /// index from \p from. Net, lessons, ranges, stop flags, error text, events
  /// and the summand count are not copied.
  void CopySettings(const CTeacher &from);

  /// Whether the teacher asks to be prepared for a new run: it has no net,
  /// or its net is not the net it taught last or no longer has the elements
  /// it had then (their element stamps differ, CNeuronNet::GetElementStamp).
  /// What a run keeps per element (a growing teacher's candidates, step
  /// sizes) belongs to the net it taught.
  bool AsksToBePrepared() const;
  /// Keeps the element stamp of the teacher's net as the one its run
  /// teaches; called after each step (the teacher's own changes of the net
  /// during a step are part of its run).
  void NoteTaughtNet();

  /// One pass over the training range in the configured pattern order.
  /// Returns 0, 3 after a stop request, or the code of the first failing
  /// check or pattern (4, 6, 7, 8, 9, 10, ...). Needs a net.
  int TeachLesson();
  /// Evaluates the pattern errors over the net-error range of the net-error
  /// lesson into the net's net-error accumulators. Returns 0, 3, 6, 7, 9,
  /// 10 or 11.
  int EvaluateNetErrLesson();
  /// As EvaluateNetErrLesson on the training lesson and range, into the
  /// training accumulators; 4 instead of 10; resets the activations first
  /// when reset net before lesson is set.
  int EvaluateTrainingLesson();
  /// The error of \p pattern of \p lesson against the net's current outputs
  /// (or, with use lesson off, of the external neurons' teach deltas) into
  /// \p error; counts the summands in m_summandCount. Returns 0, or 11 when a
  /// summand cannot be computed (\p error then holds the sum so far).
  /// Scripted summands are computed without the lesson's and the pattern's
  /// locks held: a function that does not return holds nothing that the
  /// window's thread takes.
  int CalcPatternError(CLesson *lesson, CInOutSet *pattern, double &error);
  /// Checks the lessons against the net: 0, 4, 8, 9 or 10 (0 with use lesson
  /// off). May switch an unsupervised teacher's lesson to no output data.
  int CheckLessons();
  /// The view hand-shake after pattern \p index was taught: only when the
  /// view lesson's current pattern is \p index and the screen-update switch
  /// and "Update View during Teach" are on, posts WM_APP_UPDATE_VIEW (2) to
  /// the first view and waits up to 10000 ms for g_teachViewAckEvent (at
  /// once when no view is attached). A worker of a multi-threaded step
  /// (its teach thread holds the step lock) only notes that the view is
  /// owed the step's end (TakeOwedViewUpdate).
  void NotifyPatternTaught(int64_t index);
  /// Whether a worker taught the view's pattern since the last call, and so
  /// left the view to the run's thread at the step's end (ShowNetToView).
  bool TakeOwedViewUpdate() { return m_viewUpdateOwed.exchange(false); }
  /// The hand-shake itself: brings the links' states up to date, posts
  /// WM_APP_UPDATE_VIEW (2) and waits for the view as NotifyPatternTaught
  /// says, letting go of the thread's step hold meanwhile.
  void ShowNetToView();

  /// WebLink helpers for TeachPattern implementations (nothing while WebLink
  /// is off). Waits up to one WebLink wait (WaitForWeblinkPeers) for the
  /// teach-sync acknowledgements of the subscribed peers when WebLink sync
  /// is on; ends early on the event, a stop request or WebLink going off.
  void WaitForWeblinkSync();
  /// Clears the peers' teach-sync acknowledgements and resets the event.
  void ResetTeachSyncAcks();
  /// Sends the teach-sync notice to its subscribers.
  void SendTeachSync();
  /// Names the net's winner neuron after training pattern \p index (nothing
  /// without winner or pattern).
  void RenameWinnerNeuron(int64_t index);

  /// The teach neuron pool's callback: ProcessNeuron(element, kind != 0).
  int64_t ProcessObject(CObject *element, CGraphObjList *collected, int64_t kind) override;

  /// The long display name of teacher type \p type (0..10), else
  /// "Unknown Teacher Type!" (defined with the type table, TeacherTypes.cpp).
  static std::string GetTypeDisplayName(int type);

  //===--------------------------------------------------------------------===//
  // Fields (declaration order of the record's owner)
  //===--------------------------------------------------------------------===//

  /// Net being taught (not owned).
  CNeuronNet *m_net = nullptr;
  /// The element stamp of the net taught last (NoteTaughtNet); 0: none.
  uint64_t m_taughtNetStamp = 0;
  /// Lesson whose patterns are taught (not owned).
  CLesson *m_lesson = nullptr;
  /// The lesson shown in the lesson editor (not owned).
  CLesson *m_viewLesson = nullptr;
  /// Lesson over which the net error is evaluated (not owned; may be
  /// m_lesson).
  CLesson *m_netErrLesson = nullptr;
  /// Pattern being taught (set by TeachPattern).
  CInOutSet *m_currentPattern = nullptr;
  /// Its index in the training lesson.
  int64_t m_currentPatternIndex = 0;
  /// How often TeachPattern repeats one pattern; 1..2147483647.
  int32_t m_patternReps = 1;
  /// Inclusive index range of the training lesson a pass teaches.
  int64_t m_trainFirst = 0;
  int64_t m_trainLast = 0;
  /// Inclusive index range of the net-error lesson the evaluation covers.
  int64_t m_netErrFirst = 0;
  int64_t m_netErrLast = 0;
  /// Lesson passes per teach step; 1..2147483647.
  int32_t m_lessonReps = 1;
  /// Learning rate; 0..100000.
  double m_learnRate = 0.05;
  /// Display name; the key of SelectTeacher.
  std::string m_name = "Teacher";
  /// Stop threshold of automatic teaching; 0..1e9.
  double m_targetNetError = 0.0;
  /// Ends the current pass (not stored).
  std::atomic<bool> m_stopRequest{false};
  /// Set by a worker that taught the view's pattern (NotifyPatternTaught).
  std::atomic<bool> m_viewUpdateOwed{false};
  /// The indices of the patterns TeachPatternRange hands TeachPatternBlock.
  std::vector<int64_t> m_blockIndices;
  /// Batch learning (changes applied at the end of a pass); false: online.
  bool m_batch = false;
  /// Apply the pattern's inputs again before every repetition of it.
  bool m_reapplyPattern = true;
  /// Teach from the training lesson; false: one step on what the net
  /// receives (WebLink).
  bool m_useLesson = true;
  /// EPatternSelect value (0..2).
  uint8_t m_patternSelect = ORDERED;
  /// Remote peers may stop the run.
  bool m_weblinkRemoteControl = false;
  /// Wait for the teach-sync acknowledgements before each repetition.
  bool m_weblinkSync = true;
  /// Wait for incoming WebLink values after each think step of a pattern.
  bool m_waitForWeblinkData = true;
  /// A remote peer stopped the run (not stored).
  std::atomic<bool> m_stoppedRemotely{false};
  /// Reset all activations before each pass.
  bool m_resetNetBeforeLesson = false;
  /// Name the winner output neuron after the pattern.
  bool m_renameWinners = false;
  /// Accumulate the training error while teaching.
  bool m_onTheFlyNetError = false;
  /// No output neuron takes part in the current pattern (gradient teachers).
  bool m_allOutputsIgnored = false;
  /// Reasons written by CheckNet, or a failure text of a teacher.
  std::string m_errorText;
  /// Signalled by the WebLink server when every teach-sync subscriber
  /// acknowledged (manual reset).
  CEvent m_teachSyncEvent{CEvent::manualReset};
  /// Handed to the net while teaching; signalled when all WebLink transfers
  /// of the net are done (auto reset).
  CEvent m_dataReceivedEvent{CEvent::autoReset};
  /// Number of pattern-error summands of the running evaluation.
  int32_t m_summandCount = 0;
  /// The arguments of the scripted summands of one pattern (CalcPatternError
  /// takes them under the lesson's lock and calls the script without it).
  struct SSummandArgs {
    double actual;
    double target;
    uint32_t index;
  };
  std::vector<SSummandArgs> m_summandArgs;

protected:
  /// The pass body of TeachLesson once checks have passed (use lesson on).
  int TeachPatternRange();
  /// The shared body of both evaluations. \p training selects the training
  /// lesson, range and accumulators.
  int EvaluateLesson(bool training);
  /// The part of an evaluation over \p lesson that the net thinks in pattern
  /// blocks, with the results of thinking its patterns one by one: from
  /// index \p next on, adding the errors to \p sum and moving \p next past
  /// the patterns done. Stops where the net, WebLink or the range allow no
  /// blocks, leaving the rest to be done one by one. \returns TR_OK, or the
  /// code that ends the evaluation (a failed error, a stop request).
  int EvaluateInBlocks(CLesson &lesson, int64_t &next, int64_t last, double &sum);
};
