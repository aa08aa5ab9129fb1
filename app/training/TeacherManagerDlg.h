//===- TeacherManagerDlg.h - The "Teacher Manager" window --------*- C++ -*-===//
//
// CTeacherManagerDlg is the window of the "Teacher Manager" dialog over the
// document's CTeacherManager: the list of teachers with the selected one's
// three capability boxes, and New, Insert New, Edit, Delete, Export and OK,
// each forwarded to the manager. Edit runs the "Edit Teacher" window
// (CTeacherEditorDlg); a cancelled edit leaves the teacher as it was, also
// when its own settings dialog was confirmed meanwhile. OK saves the teacher
// file and asks the net to randomise; Cancel reloads the teacher file, so
// that nothing changed in the dialog stays in memory.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "training/TeacherManager.h"

#include <QDialog>

class CNeuronNet;
class QCheckBox;
class QListWidget;
class QPushButton;

/// The window of the "Teacher Manager" dialog.
class CTeacherManagerDlg : public QDialog {
  Q_OBJECT

public:
  /// Loads the teacher file into \p manager and shows it; \p net (may be
  /// null) is asked to randomise on OK.
  CTeacherManagerDlg(CTeacherManager &manager, CNeuronNet *net, QWidget *parent = nullptr);

  /// Saves the teacher file and closes.
  void accept() override;
  /// Reloads the teacher file and closes.
  void reject() override;

  /// Runs \p editor's window modally over \p parent, keeping the handed-in
  /// teacher's settings when the edit does not end with OK.
  static void RunEditorWindow(CTeacherEditor &editor, QWidget *parent);

private:
  /// Shows the manager's dialog state.
  void Refresh();
  /// The runner Edit uses.
  CTeacherManager::EditorRunner Runner();

  void OnSelectionChanged(int row);
  void OnDoubleClicked();
  void OnEdit();
  void OnNew();
  void OnInsertNew();
  void OnDelete();
  void OnExport();

  CTeacherManager &m_manager;
  CNeuronNet *m_net;
  QListWidget *m_list;
  QCheckBox *m_supervised;
  QCheckBox *m_multithreading;
  QCheckBox *m_lessonMT;
  QPushButton *m_ok;
  QPushButton *m_edit;
  QPushButton *m_delete;
  bool m_refreshing = false;
};
