//===- TeacherEditorDlg.h - The "Edit Teacher" window ------------*- C++ -*-===//
//
// CTeacherEditorDlg is the window of the "Edit Teacher" dialog over its model
// CTeacherEditor (which the teacher manager has begun and initialised): it
// shows the exchanged values and enable states, forwards the type change,
// the "Use Lesson" click and "&Advanced...", reads and checks the four
// number fields on OK and ends the model with OK or Cancel (Escape and the
// close box count as Cancel).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <array>

class CTeacherEditor;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

/// The window of the "Edit Teacher" dialog.
class CTeacherEditorDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows \p editor's values (OnInitDialog already run).
  explicit CTeacherEditorDlg(CTeacherEditor &editor, QWidget *parent = nullptr);

  /// Reads and checks the fields, then the model's OK.
  void accept() override;
  /// The model's Cancel.
  void reject() override;

private:
  /// Shows the model's values and enable states.
  void ShowValues();
  /// Copies the check boxes, radio buttons, name and every number field that
  /// parses into the model (no messages).
  void TakeControls();
  void OnTypeChanged(int index);
  void OnUseLessonClicked();
  void OnAdvanced();

  CTeacherEditor &m_editor;
  QLineEdit *m_name;
  QComboBox *m_type;
  QLineEdit *m_learnRate;
  QLineEdit *m_lessonReps;
  QLineEdit *m_patternReps;
  QLineEdit *m_target;
  QCheckBox *m_online;
  QCheckBox *m_reapply;
  QCheckBox *m_useLesson;
  QCheckBox *m_wait;
  QCheckBox *m_sync;
  QCheckBox *m_remote;
  QButtonGroup *m_selection;
  std::array<QWidget *, 3> m_selectionButtons{};
  QCheckBox *m_reset;
  QCheckBox *m_rename;
  QCheckBox *m_supervised;
  QCheckBox *m_onTheFly;
  QPushButton *m_advanced;
  bool m_showing = false;
};
