//===- TeacherManagerDlg.cpp - The "Teacher Manager" window ---------------===//

#include "app/training/TeacherManagerDlg.h"

#include "app/widgets/DialogRows.h"
#include "app/widgets/DialogHelp.h"
#include "app/training/TeacherEditorDlg.h"
#include "app/training/TeacherSnapshot.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {
// Forwards the dialog's clicks to the CTeacherManager and shows the state it returns. The window
// keeps no teacher data of its own: the commands that can change the list call the manager and
// then Refresh, which copies the dialog state into the widgets. Commands that open the editor pass
// a Runner, so the manager decides when an edit happens and RunEditorWindow how it is shown.
// Refresh moves the list's selection itself, and m_refreshing keeps that from coming back as a
// user's choice.
QPushButton *MakeButton(QWidget *parent, const char *text, const char *name) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}
// The boxes are disabled because they only report what the selected teacher can do; Refresh sets
// them and no click is connected.
QCheckBox *MakeDisplayBox(QWidget *parent, const char *text, const char *name) {
  auto *box = new QCheckBox(text, parent);
  box->setObjectName(name);
  box->setEnabled(false);
  return box;
}
} // namespace

CTeacherManagerDlg::CTeacherManagerDlg(CTeacherManager &manager, CNeuronNet *net, QWidget *parent)
    : QDialog(parent), m_manager(manager), m_net(net) {
  SetDialogHelpId(this, 141);
  setWindowTitle(CTeacherManager::kDialogCaption);
  auto *layout = new QHBoxLayout(this);
  auto *left = new QVBoxLayout;
  layout->addLayout(left, 1);
  m_list = new QListWidget(this);
  m_list->setObjectName("teachers");
  // A list takes no name from a label.
  m_list->setAccessibleName("Teachers");
  m_list->setMinimumSize(260, 220);
  left->addWidget(m_list, 1);
  m_supervised = MakeDisplayBox(this, "Supervised Learning Algorithm", "supervised");
  m_multithreading = MakeDisplayBox(this, "Supports Multi Threading", "multithreading");
  m_lessonMT = MakeDisplayBox(this, "Supports Lesson Based Multi Threading", "lessonMT");
  for (QCheckBox *box : {m_supervised, m_multithreading, m_lessonMT})
    left->addWidget(box);

  auto *right = new QVBoxLayout;
  layout->addLayout(right);
  m_ok = MakeButton(this, "OK", "ok");
  m_ok->setDefault(true);
  auto *cancel = MakeButton(this, "Cancel", "cancel");
  auto *add = MakeButton(this, "&New", "new");
  auto *insert = MakeButton(this, "&Insert New", "insertNew");
  m_edit = MakeButton(this, "&Edit", "edit");
  m_delete = MakeButton(this, "&Delete", "delete");
  auto *exportButton = MakeButton(this, "Export Teacher File for use with DLL...", "export");
  for (QPushButton *button : {m_ok, cancel})
    right->addWidget(button);
  right->addSpacing(16);
  for (QPushButton *button : {add, insert, m_edit, m_delete})
    right->addWidget(button);
  right->addStretch(1);
  right->addWidget(exportButton);

  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(add, &QPushButton::clicked, this, &CTeacherManagerDlg::OnNew);
  connect(insert, &QPushButton::clicked, this, &CTeacherManagerDlg::OnInsertNew);
  connect(m_edit, &QPushButton::clicked, this, &CTeacherManagerDlg::OnEdit);
  connect(m_delete, &QPushButton::clicked, this, &CTeacherManagerDlg::OnDelete);
  connect(exportButton, &QPushButton::clicked, this, &CTeacherManagerDlg::OnExport);
  connect(m_list, &QListWidget::currentRowChanged, this, &CTeacherManagerDlg::OnSelectionChanged);
  connect(m_list, &QListWidget::itemDoubleClicked, this, &CTeacherManagerDlg::OnDoubleClicked);

  // The manager must fill its state before Refresh reads it, and Refresh touches the list, the
  // boxes and three of the buttons, so both calls come after all widgets exist.
  m_manager.OnInitDialog();
  Refresh();
}

void CTeacherManagerDlg::Refresh() {
  const CTeacherManager::SDialogState &state = m_manager.GetDialogState();
  // Clearing the list and setting its row emit currentRowChanged synchronously. While this flag is
  // set OnSelectionChanged returns at once, so Refresh neither re-enters itself nor reports a
  // selection to the manager.
  m_refreshing = true;
  // The items are rebuilt only when the names changed: a selection change
  // arrives from the list itself, which must not be emptied meanwhile.
  bool same = m_list->count() == int(state.names.size());
  // With equal counts the texts decide: a list of A, B against names A, C stops at row 1 with same
  // false and is rebuilt. The count test comes first, so names is never indexed past its end.
  for (int i = 0; same && i < m_list->count(); ++i)
    same = m_list->item(i)->text() == ToQt(state.names[size_t(i)]);
  if (!same) {
    m_list->clear();
    for (const std::string &name : state.names)
      m_list->addItem(ToQt(name));
  }
  // This comes after a possible rebuild, since clearing the list also loses its current row.
  m_list->setCurrentRow(state.listSelection);
  m_supervised->setChecked(state.supervised != 0);
  m_multithreading->setChecked(state.multithreading != 0);
  m_lessonMT->setChecked(state.lessonMT != 0);
  m_ok->setEnabled(state.okEnabled);
  m_edit->setEnabled(state.editEnabled);
  m_delete->setEnabled(state.deleteEnabled);
  m_refreshing = false;
}

void CTeacherManagerDlg::RunEditorWindow(CTeacherEditor &editor, QWidget *parent) {
  // The snapshot must be taken before the window runs, because the teacher's own settings dialog
  // writes into the teacher at once. It stays empty when no teacher was handed in, and then there
  // is nothing to restore.
  std::optional<CTeacherSnapshot> snapshot;
  if (CTeacher *teacher = editor.GetHandedInTeacher())
    snapshot.emplace(*teacher);
  CTeacherEditorDlg window(editor, parent);
  window.exec();
  // The editor's own result decides, not the return value of exec, so any ending other than kOK
  // puts the settings back.
  if (editor.GetResult() != CTeacherEditor::kOK && snapshot)
    snapshot->Restore();
}

CTeacherManager::EditorRunner CTeacherManagerDlg::Runner() {
  // The lambda captures this as the parent window, so a runner must not outlive the dialog; here
  // each one is handed straight to a manager call.
  return [this](CTeacherEditor &editor) { RunEditorWindow(editor, this); };
}

void CTeacherManagerDlg::OnSelectionChanged(int row) {
  // A row of -1 means that the list has no current item, which is no choice to pass on.
  if (m_refreshing || row < 0)
    return;
  m_manager.OnListSelChange(row);
  Refresh();
}

void CTeacherManagerDlg::OnDoubleClicked() {
  m_manager.OnListDoubleClick(m_list->currentRow(), Runner());
  Refresh();
}

void CTeacherManagerDlg::OnEdit() {
  m_manager.OnEdit(Runner());
  Refresh();
}

void CTeacherManagerDlg::OnNew() {
  m_manager.OnNew(Runner());
  Refresh();
}

void CTeacherManagerDlg::OnInsertNew() {
  m_manager.OnInsertNew(Runner());
  Refresh();
}

void CTeacherManagerDlg::OnDelete() {
  m_manager.OnDelete();
  Refresh();
}

void CTeacherManagerDlg::OnExport() { m_manager.OnExport(); }

void CTeacherManagerDlg::accept() {
  // The manager does its work while the dialog is still open; the net pointer is passed on as
  // given, null included.
  m_manager.OnOK(m_net);
  QDialog::accept();
}

void CTeacherManagerDlg::reject() {
  // Qt also routes Escape and the close box through reject, so those endings reload the file too.
  m_manager.LoadTeacherFile();
  QDialog::reject();
}
