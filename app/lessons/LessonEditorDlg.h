//===- LessonEditorDlg.h - The "Lesson Editor" window -----------*- C++ -*-===//
//
// CLessonEditorDlg is the modeless window of the document's lesson editor:
// the current pattern of the current lesson in two grids (names in row 0,
// values in row 1), the lesson, pattern and recording controls, the command
// buttons and the window's menu. It implements ILessonEditorView: the model
// (CLessonEditor) asks it to refresh, retitle and commit; its own handlers
// take the editor lock around each access to the lessons.
//
// No handler holds the editor lock while a message box or a dialog is open:
// it reads what it needs, releases the lock, asks, and then locks again and
// checks that the lesson or pattern it asked about still exists. So a think
// run that records into a lesson never waits for the user.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/lessons/LessonEditorLogic.h"
#include "lessons/LessonEditorView.h"

#include <QDialog>
#include <QPoint>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CInOutSet;
class CKelvanorDoc;
class CLesson;
class CLessonEditor;
class CSpinArrows;
class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

/// The lesson editor window (see the file comment).
class CLessonEditorDlg : public QDialog, public ILessonEditorView {
  Q_OBJECT

public:
  /// Menu item numbers of the window's menu.
  enum EMenuId {
    ID_LOAD_LESSON = 32805,
    ID_APPEND_LESSON = 32898,
    ID_SAVE_LESSON = 32806,
    ID_SAVE_LESSON_AS = 32807,
    ID_SAVE_ALL_LESSONS = 32876,
    ID_SET_LESSON_PASSWORD = 32976,
    ID_REMOVE_LESSON_PASSWORD = 32977,
    ID_EXPORT_LESSON = 32814,
    ID_IMPORT_LESSON = 32815,
    ID_EXPORT_LESSON_RAW = 32886,
    ID_IMPORT_LESSON_RAW = 32887,
    ID_EXPORT_LESSON_INPUTS_RAW = 32892,
    ID_IMPORT_LESSON_INPUTS_RAW = 32894,
    ID_EXPORT_LESSON_OUTPUTS_RAW = 32895,
    ID_IMPORT_LESSON_OUTPUTS_RAW = 32893,
    ID_READ_IMAGE = 32979,
    ID_SPLIT_LESSON = 32897,
    ID_FFT_ROWS_ABS = 32938,
    ID_FFT_ROWS_COMPLEX = 32939,
    ID_FFT_COLUMNS_ABS = 32940,
    ID_FFT_COLUMNS_COMPLEX = 32941,
    ID_AVERAGE_LESSON = 32944,
  };

  /// The window of \p editor; \p doc (may be null in tests of the window
  /// alone) runs the think commands and owns the net. Attaches itself as the
  /// editor's view; InitWindow then runs the opening steps.
  CLessonEditorDlg(CLessonEditor &editor, CKelvanorDoc *doc, QWidget *parent = nullptr);
  /// Detaches from the editor.
  ~CLessonEditorDlg() override;

  /// The opening steps: the editor's window state, the grids, the refresh
  /// and the title.
  void InitWindow();

  // ILessonEditorView
  void UpdateView() override;
  void UpdateTitle() override;
  bool ApplyEdits() override;
  void UpdateControlStates() override;

  //===--------------------------------------------------------------------===//
  // Navigation (arrow buttons, the pattern-number field, the wheel)
  //===--------------------------------------------------------------------===//

  /// Pattern spin: single steps wrap around, larger steps stop at the ends.
  void OnPatternSpin(int step);
  /// The pattern-number field's text changed: selects that pattern, the
  /// number clamped to the lesson.
  void OnPatternNumberChange();
  void OnLessonCountSpin(int step);
  void OnCurrentLessonSpin(int step);
  void OnNetErrLessonSpin(int step);
  void OnRecordIntervalSpin(int step);
  void OnRecordTargetSpin(int step);
  /// A wheel turn of \p delta units aimed at the window or one of its
  /// controls.
  void OnWheelVertical(int delta, bool ctrl);
  void OnWheelHorizontal(int delta, bool ctrl);

  //===--------------------------------------------------------------------===//
  // Check boxes and radio buttons
  //===--------------------------------------------------------------------===//

  void OnEditLockNames();
  void OnOutputDataSwitch();
  void OnSetNetErrLessonManually();
  void OnRecordingTypeRadio();
  void OnRecordSwitch();

  //===--------------------------------------------------------------------===//
  // Commands of the buttons
  //===--------------------------------------------------------------------===//

  void OnNewPattern();
  void OnDeletePattern();
  void OnDeleteAllPatterns();
  void OnApplyInputCount();
  void OnApplyOutputCount();
  void OnNamesFromNet();
  void OnNamesToNet();
  void OnThinkOnInput();
  void OnThinkOnNextInput();
  /// The Ctrl + wheel-back step: as Think on Next Input, backwards.
  void OnThinkOnPreviousInput();
  /// The common check of the two think-on-lesson buttons.
  bool PrepareThinkOnLesson();
  void OnThinkOnLesson();
  void OnThinkOnLessonWinner();
  void OnPatternFromNet();
  void OnNewPatternFromNet();
  void OnPatternComment();
  void OnLessonComment();

  //===--------------------------------------------------------------------===//
  // Commands of the menu
  //===--------------------------------------------------------------------===//

  void OnSaveAllLessons();
  void OnSetLessonPassword();
  void OnRemoveLessonPassword();
  void OnLoadLesson();
  void OnAppendLesson();
  void OnSaveLesson();
  void OnSaveLessonAs();
  void OnExportLesson();
  void OnImportLesson();
  /// Raw CSV export of the columns of \p type (ERawColumnSet).
  void OnExportLessonRaw(int type);
  /// Raw CSV import of the columns of \p type (ERawColumnSet).
  void OnImportLessonRaw(int type);
  void OnReadImage();
  void OnSplitLesson();
  void OnFftRowsAbs() { OnFft(false, false); }
  void OnFftRowsComplex() { OnFft(false, true); }
  void OnFftColumnsAbs() { OnFft(true, false); }
  void OnFftColumnsComplex() { OnFft(true, true); }
  /// The FFT of the current lesson's input \p columns (else rows), of
  /// \p complex or absolute values.
  void OnFft(bool columns, bool complex);
  void OnAverageLesson();

  /// Sets the states of the menu items that follow the lesson and the runs;
  /// whenever the window shows them and before a menu opens, so that
  /// assistive tools, which do not open the menus, read them current.
  void UpdateMenuStates();
  /// The action of menu item \p id, or null.
  QAction *GetMenuAction(int id) const;
  /// The name editing switch ("Edit/Lock Names").
  bool AreNamesUnlocked() const { return m_namesUnlocked; }

  /// Shows a don't-show-again hint unless it is switched off. Tests replace
  /// it.
  std::function<void(int hint)> m_showHint;
  /// The program's lesson folder: where the CSV choosers start while no CSV
  /// file has been used.
  std::string m_lessonFolder;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  /// Enter in a field commits the window instead of closing it.
  void keyPressEvent(QKeyEvent *event) override;
  void accept() override;
  void reject() override;

private:
  void BuildControls();
  void BuildMenu();
  QAction *AddMenuItem(QMenu *menu, int id, const char *text, void (CLessonEditorDlg::*handler)());
  QAction *AddMenuItem(QMenu *menu, int id, const char *text, std::function<void()> handler);
  void ConnectHandlers();
  void WatchWheel(QWidget *widget);

  // Refresh and commit helpers, one grid each.
  void ShowNames(QTableWidget *grid, const std::vector<std::string> &names);
  void ShowValues(QTableWidget *grid, const CLesson &lesson, bool inputs);
  void ShowLessonNumbers();
  bool PullFields();
  void ApplyNames(QTableWidget *grid, CLesson &lesson, bool inputs);
  void ApplyValues(QTableWidget *grid, CLesson &lesson, bool inputs);
  void ApplyNameFields(CLesson &lesson);
  void SetFixedRows(QTableWidget *grid, int fixedRows);
  void SetFixedRowsFromSwitches();

  /// Commits an edit just finished in a field or a grid cell; nothing while
  /// a run has editing disabled (the run reads the lesson).
  void CommitFinishedEdit();

  /// The pattern selection shared by the spin and the wheel.
  void SelectPatternIndex(int64_t index);
  /// Apply the input (\p inputs) or output count.
  void ApplyCount(bool inputs);
  /// Steps 1 to 4 of the think-on-input commands; false after a refusal.
  bool PrepareThinkOnInput(CLesson *&lesson);
  /// Copies the net's values into the current pattern (the caller holds the
  /// editor lock) and shows it; false when the lesson does not fit the net.
  bool FillPatternFromNet();
  /// Where a CSV export goes and how many columns it may have.
  struct SCsvExportTarget {
    std::string path;
    int32_t columns = 0;
  };
  /// Asks for the export file (\p title) and then, in dialog 149 starting at
  /// \p limit, for the column count; nothing when the file was not chosen.
  std::optional<SCsvExportTarget> AskCsvExport(const char *title, int64_t limit);
  /// Think on the current input (\p step 0), the next (1) or the previous
  /// (-1) one, wrapping at both ends.
  void ThinkOnInputAt(int step);
  /// Edits a comment in the comment dialog without holding the editor lock.
  void EditComment(bool pattern);
  /// Stores \p comment as \p lesson's (\p set null) or as pattern \p set's,
  /// when they still exist (the pattern still at \p index).
  void StoreComment(CLesson *lesson, CInOutSet *set, int64_t index, std::string comment);
  /// Shows a failed field validation's message after the running handler
  /// (and every lock it holds) has ended.
  void ReportValidation(const char *message, QWidget *field);
  /// Runs the command \p command of a button or menu item: one that runs
  /// out of memory ends with the box "Insufficient Memory!" and a refresh,
  /// never the program (RunCommandWithinMemory).
  void RunCommand(const std::function<void()> &command);
  /// Asks where lesson \p n is saved, without holding the editor lock.
  std::optional<std::string> AskLessonSavePath(int n);
  /// Saves lesson \p n (when it still exists) to \p path; false for none.
  bool SaveLessonTo(int n, const std::optional<std::string> &path);
  /// Saves lesson \p n to its file (CLessonEditor::SaveLessonNumber); a
  /// write that fails tells the user why once no lock is held.
  bool SaveLessonNumber(int n);
  /// Whether \p lesson is still one of the editor's lessons.
  bool IsLessonAlive(const CLesson *lesson) const;
  /// The document's net, or null.
  class CNeuronNet *GetNet() const;

  CLessonEditor &m_editor;
  CKelvanorDoc *m_doc;
  bool m_namesUnlocked = false;
  CWheelAccumulator m_wheelVertical{120};
  CWheelAccumulator m_wheelHorizontal{112};
  /// The pattern-number field is being written by a refresh.
  bool m_showing = false;
  /// A validation message waits to be shown once no lock is held.
  std::string m_pendingValidation;
  /// The last wheel turn counted (a turn that propagates from a control to
  /// its parents reaches the filter more than once).
  uint64_t m_lastWheelTime = 0;
  QPointF m_lastWheelPosition;
  QPoint m_lastWheelDelta;

  QMenuBar *m_menuBar = nullptr;
  QLabel *m_lessonCount = nullptr;
  QLabel *m_currentLesson = nullptr;
  QLabel *m_netErrLesson = nullptr;
  CSpinArrows *m_lessonCountSpin = nullptr;
  CSpinArrows *m_currentLessonSpin = nullptr;
  CSpinArrows *m_netErrLessonSpin = nullptr;
  QCheckBox *m_setManually = nullptr;
  QTableWidget *m_inputGrid = nullptr;
  QCheckBox *m_outputData = nullptr;
  QTableWidget *m_outputGrid = nullptr;
  CSpinArrows *m_patternSpin = nullptr;
  QLineEdit *m_patternName = nullptr;
  QLabel *m_patternNoCaption = nullptr;
  QLineEdit *m_patternNumber = nullptr;
  QLabel *m_ofCount = nullptr;
  QPushButton *m_patternComment = nullptr;
  QPushButton *m_namesFromNet = nullptr;
  QPushButton *m_namesToNet = nullptr;
  QLineEdit *m_inputCount = nullptr;
  QPushButton *m_applyInputs = nullptr;
  QLineEdit *m_outputCount = nullptr;
  QPushButton *m_applyOutputs = nullptr;
  QPushButton *m_editLockNames = nullptr;
  QPushButton *m_newPattern = nullptr;
  QPushButton *m_deletePattern = nullptr;
  QPushButton *m_deleteAllPatterns = nullptr;
  QLineEdit *m_lessonName = nullptr;
  QPushButton *m_lessonComment = nullptr;
  QPushButton *m_thinkOnInput = nullptr;
  QPushButton *m_thinkOnNextInput = nullptr;
  QPushButton *m_thinkOnLesson = nullptr;
  QPushButton *m_thinkOnLessonWinner = nullptr;
  QPushButton *m_patternFromNet = nullptr;
  QPushButton *m_newPatternFromNet = nullptr;
  QCheckBox *m_recordSwitch = nullptr;
  QLabel *m_recordInterval = nullptr;
  CSpinArrows *m_recordIntervalSpin = nullptr;
  QLabel *m_recordTarget = nullptr;
  CSpinArrows *m_recordTargetSpin = nullptr;
  QRadioButton *m_recordActivations = nullptr;
  QRadioButton *m_recordOutputs = nullptr;
  QPushButton *m_close = nullptr;
  std::vector<std::pair<int, QAction *>> m_menuActions;
};
