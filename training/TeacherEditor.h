//===- TeacherEditor.h - The "Edit Teacher" dialog as a model ------*- C++ -*-===//
//
// CTeacherEditor is the logic of the modal "Edit Teacher" dialog in which the
// teacher manager edits one teacher: its name, its type (changing the type
// replaces the teacher by a new object of the chosen class), its learning
// parameters and options. The window (in the program) shows the exchanged
// values and the enable states and calls the handlers; tests call them
// directly.
//
// Ownership: the manager hands in a teacher it owns (Begin). A type change
// makes the editor create a new teacher, which the editor owns until OK or
// Cancel; after OK the manager takes it (TakeReplacement) in place of the
// handed-in teacher, which the manager then frees; Cancel frees it.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTeacher;

/// The "Edit Teacher" dialog's values and handlers.
class CTeacherEditor {
public:
  /// Dialog results.
  enum EResult { kOpen = 0, kOK = 1, kCancel = 2 };

  /// Limits of the checked fields.
  static constexpr double kMaxLearnRate = 100000.0;
  static constexpr double kMaxTargetNetError = 1e9;
  static constexpr int64_t kMaxRepetitions = 2147483647;

  CTeacherEditor() = default;
  ~CTeacherEditor();
  CTeacherEditor(const CTeacherEditor &) = delete;
  CTeacherEditor &operator=(const CTeacherEditor &) = delete;

  /// Makes \p teacher (owned by the caller) both the handed-in and the
  /// edited teacher and marks the dialog open. A new teacher left from an
  /// earlier edit is freed.
  void Begin(CTeacher *teacher);

  /// Copies the teacher's values into the exchanged values, fills the type
  /// list and selects the teacher's type (11 and no selection when its
  /// GetTypeName matches no display name) and computes the enable states.
  void OnInitDialog();

  /// The type combo box selection changed to \p type: when it differs from
  /// the stored type index, stores it, replaces the edited teacher
  /// (SetTeacherType) and loads the values from the new teacher (its class
  /// defaults; "Reset Net Before Every Lesson" keeps its state).
  void OnTypeSelChange(int type);

  /// The type factory: for a type 0..10 whose class the edited teacher is
  /// not, frees a new teacher the editor owns, creates a teacher of the type
  /// and makes it the edited teacher; returns true. Otherwise (same class,
  /// unknown type, class not in this build) false, nothing changes.
  bool SetTeacherType(int type);

  /// "Use Lesson" clicked: recomputes the enable states from the values.
  void OnUseLessonClicked();

  /// "&Advanced...": the edited teacher's EditExtendedProperties.
  void OnAdvanced();

  /// Checks the values (learning rate 0..100000, repetitions 1..2147483647,
  /// target 0..1e9). On a failure returns false, sets \p failedField (when
  /// given) to the field's label and keeps the dialog open. Otherwise writes
  /// the values into the edited teacher, closes with OK and returns true.
  bool OnOK(std::string *failedField = nullptr);

  /// Frees a new teacher the editor owns, makes the handed-in teacher the
  /// edited one again and closes with Cancel.
  void OnCancel();

  /// After OK: the new teacher that replaces the handed-in one (the caller
  /// now owns it and frees the handed-in teacher), or null when the type did
  /// not change.
  std::unique_ptr<CTeacher> TakeReplacement();

  /// The teacher being edited (the handed-in one or the editor's new one).
  CTeacher *GetEditedTeacher() const { return m_editedTeacher; }
  /// The teacher the manager handed in.
  CTeacher *GetHandedInTeacher() const { return m_handedInTeacher; }
  /// kOpen while the dialog runs, then kOK or kCancel.
  EResult GetResult() const { return m_result; }
  /// The type list (display names of types 0..10).
  const std::vector<std::string> &GetTypeList() const { return m_typeList; }

  //===--------------------------------------------------------------------===//
  // Exchanged values (the controls show and edit them)
  //===--------------------------------------------------------------------===//

  double m_learnRate = 0.0;
  /// int64 so that a typed value outside the int32 range can be checked.
  int64_t m_patternReps = 0;
  int64_t m_lessonReps = 0;
  std::string m_name;
  double m_targetNetError = 0.0;
  int32_t m_online = 0;
  int32_t m_reapplyPattern = 0;
  int32_t m_weblinkRemoteControl = 0;
  int32_t m_useLesson = 0;
  int32_t m_weblinkSync = 0;
  int32_t m_waitForWeblinkData = 0;
  /// Radio index 0..2; -1 for none.
  int32_t m_patternSelect = -1;
  int32_t m_resetNetBeforeLesson = 0;
  int32_t m_renameWinners = 0;
  int32_t m_supervised = 0;
  int32_t m_onTheFlyNetError = 0;
  /// The selected type index (11: none).
  int32_t m_typeIndex = 0;

  //===--------------------------------------------------------------------===//
  // Enable states of the controls
  //===--------------------------------------------------------------------===//

  bool m_advancedEnabled = false;       ///< "&Advanced..."
  bool m_targetEnabled = false;         ///< target net error edit
  bool m_patternSelectEnabled = false;  ///< the three radio buttons
  bool m_reapplyEnabled = false;        ///< re-apply pattern
  bool m_resetEnabled = false;          ///< reset net before every lesson
  bool m_renameEnabled = false;         ///< rename winner neurons
  bool m_onTheFlyEnabled = false;       ///< on-the-fly net error
  bool m_onlineEnabled = false;         ///< online learning
  bool m_learnRateEnabled = false;      ///< learning rate edit

private:
  /// Loads the exchanged values from the edited teacher; \p keepReset
  /// leaves the reset value as it is.
  void LoadValues(bool keepReset);
  /// Computes the enable states; \p withReset also that of the reset box.
  void UpdateEnables(bool withReset);
  /// Frees the editor's own new teacher, if any.
  void DropNewTeacher();

  CTeacher *m_editedTeacher = nullptr;
  CTeacher *m_handedInTeacher = nullptr;
  /// The teacher created by a type change (owned until OK or Cancel).
  std::unique_ptr<CTeacher> m_newTeacher;
  std::vector<std::string> m_typeList;
  EResult m_result = kOpen;
};
