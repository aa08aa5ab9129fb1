//===- TeacherEditorDlg.cpp - The "Edit Teacher" window -------------------===//

#include "app/training/TeacherEditorDlg.h"

#include "app/widgets/DialogRows.h"
#include "app/widgets/DialogHelp.h"
#include "app/widgets/MultiEditControls.h"
#include "training/TeacherEditor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <type_traits>

namespace {

// The window is a view of a CTeacherEditor: ShowValues() copies the editor's values and enable
// flags into the controls, and TakeControls() copies the controls back. A new type or a click on
// "Use Lesson" takes the controls, lets the editor react and shows the result again. OK checks the
// four number ranges, takes the controls and leaves the last word to the editor's OnOK(); Cancel
// is passed to the editor too. m_showing keeps a refresh from being mistaken for a type change by
// the user.
QCheckBox *MakeCheck(QWidget *parent, const char *text, const char *name) {
  auto *box = new QCheckBox(text, parent);
  box->setObjectName(name);
  return box;
}

/// The rules of the four number fields, in reading order.
const SFieldRule kLearnRateRule = SFieldRule::Range(EFieldType::Double, 0.0, CTeacherEditor::kMaxLearnRate);
// Shared by both repetition fields: at least one repetition is required, while the learning rate
// and the target may be 0.
const SFieldRule kRepetitionsRule =
    SFieldRule::Range(EFieldType::Int, 1.0, double(CTeacherEditor::kMaxRepetitions));
const SFieldRule kTargetRule = SFieldRule::Range(EFieldType::Double, 0.0, CTeacherEditor::kMaxTargetNetError);

} // namespace

CTeacherEditorDlg::CTeacherEditorDlg(CTeacherEditor &editor, QWidget *parent)
    : QDialog(parent), m_editor(editor) {
  SetDialogHelpId(this, 142);
  setWindowTitle("Edit Teacher");
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  layout->addLayout(grid);
  m_name = MakeFieldEdit(this, "name");
  m_type = new QComboBox(this);
  m_type->setObjectName("type");
  // Items keep the order of GetTypeList(), because the combo index is used directly as the
  // editor's type index.
  for (const std::string &name : editor.GetTypeList())
    m_type->addItem(ToQt(name));
  m_learnRate = MakeFieldEdit(this, "learnRate");
  m_lessonReps = MakeFieldEdit(this, "lessonReps");
  m_patternReps = MakeFieldEdit(this, "patternReps");
  m_target = MakeFieldEdit(this, "targetNetError");
  const std::pair<const char *, QWidget *> rows[] = {
      {"Name:", m_name},
      {"Type:", m_type},
      {"Learning Rate:", m_learnRate},
      {"Repetitions per Lesson:", m_lessonReps},
      {"Repetitions per Pattern:", m_patternReps},
      {"Target Net Error (for Auto Teacher):", m_target},
  };
  int row = 0;
  for (const auto &[label, widget] : rows) {
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(widget, row++, 1);
  }
  grid->setColumnStretch(1, 1);

  m_online = MakeCheck(this, "Online Learning (Batch Learning if not checked)", "online");
  m_supervised = MakeCheck(this, "Supervised Learning Algorithm", "supervised");
  // Display only: ShowValues() sets this box, the user cannot change it, and TakeControls() does
  // not read it back.
  m_supervised->setEnabled(false);
  m_onTheFly = MakeCheck(this, "Use On-The-Fly Net Error Calculation if possible", "onTheFly");
  for (QCheckBox *box : {m_online, m_supervised, m_onTheFly})
    layout->addWidget(box);

  auto *lesson = new QGroupBox(this);
  auto *lessonLayout = new QGridLayout(lesson);
  m_useLesson = MakeCheck(lesson, "Use Lesson", "useLesson");
  lessonLayout->addWidget(m_useLesson, 0, 0);
  auto *selection = new QGroupBox("Lesson Pattern Selection", lesson);
  auto *selectionLayout = new QVBoxLayout(selection);
  m_selection = new QButtonGroup(this);
  const std::array<std::pair<const char *, const char *>, 3> radios = {
      {{"Ordered", "ordered"}, {"Random Selection", "randomSelection"},
       {"Random Order", "randomOrder"}}};
  for (int i = 0; i < 3; ++i) {
    auto *radio = new QRadioButton(radios[size_t(i)].first, selection);
    radio->setObjectName(radios[size_t(i)].second);
    // The ids 0 to 2 are the values of m_patternSelect, so the order of the radios table matters.
    m_selection->addButton(radio, i);
    m_selectionButtons[size_t(i)] = radio;
    selectionLayout->addWidget(radio);
  }
  lessonLayout->addWidget(selection, 1, 0, 3, 1);
  m_reapply = MakeCheck(lesson, "Re-Apply Pattern (when repeating Patterns)", "reapply");
  m_reset = MakeCheck(lesson, "Reset Net Before Every Lesson", "reset");
  m_rename = MakeCheck(lesson, "Rename Winner Neurons According to Patterns", "rename");
  lessonLayout->addWidget(m_reapply, 1, 1);
  lessonLayout->addWidget(m_reset, 2, 1);
  lessonLayout->addWidget(m_rename, 3, 1);
  layout->addWidget(lesson);

  auto *weblink = new QGroupBox(this);
  auto *weblinkLayout = new QVBoxLayout(weblink);
  m_wait = MakeCheck(weblink, "Wait for Weblink Data Reception", "wait");
  m_sync = MakeCheck(weblink, "Use Weblink Sync", "sync");
  m_remote = MakeCheck(weblink, "Enable Weblink Remote Control", "remote");
  for (QCheckBox *box : {m_wait, m_sync, m_remote})
    weblinkLayout->addWidget(box);
  layout->addWidget(weblink);

  auto *buttons = new QHBoxLayout;
  m_advanced = new QPushButton("&Advanced...", this);
  m_advanced->setObjectName("advanced");
  buttons->addWidget(m_advanced);
  layout->addLayout(buttons);
  AddOkCancelRow(this, buttons);

  // Comes before the connections, so the first fill triggers no handler.
  ShowValues();
  // currentIndexChanged is also emitted when setCurrentIndex() changes the index, unlike clicked
  // on the next two lines. That is why OnTypeChanged() looks at m_showing.
  connect(m_type, &QComboBox::currentIndexChanged, this, &CTeacherEditorDlg::OnTypeChanged);
  connect(m_useLesson, &QCheckBox::clicked, this, &CTeacherEditorDlg::OnUseLessonClicked);
  connect(m_advanced, &QPushButton::clicked, this, &CTeacherEditorDlg::OnAdvanced);
}

void CTeacherEditorDlg::ShowValues() {
  const CTeacherEditor &e = m_editor;
  m_showing = true;
  m_name->setText(ToQt(e.m_name));
  // An index outside the list becomes -1, which shows the combo box without a selection.
  m_type->setCurrentIndex(e.m_typeIndex >= 0 && e.m_typeIndex < m_type->count() ? e.m_typeIndex
                                                                                 : -1);
  ShowFieldValue(m_learnRate, e.m_learnRate);
  ShowFieldValue(m_lessonReps, double(e.m_lessonReps), EFieldType::Int);
  ShowFieldValue(m_patternReps, double(e.m_patternReps), EFieldType::Int);
  ShowFieldValue(m_target, e.m_targetNetError);
  m_online->setChecked(e.m_online != 0);
  m_reapply->setChecked(e.m_reapplyPattern != 0);
  m_useLesson->setChecked(e.m_useLesson != 0);
  m_wait->setChecked(e.m_waitForWeblinkData != 0);
  m_sync->setChecked(e.m_weblinkSync != 0);
  m_remote->setChecked(e.m_weblinkRemoteControl != 0);
  // An exclusive group does not let its checked button be unchecked. Switching that off allows all
  // three to be cleared, for example when m_patternSelect is -1; it is switched on again before
  // the user can click.
  m_selection->setExclusive(false);
  for (int i = 0; i < 3; ++i)
    m_selection->button(i)->setChecked(i == e.m_patternSelect);
  m_selection->setExclusive(true);
  m_reset->setChecked(e.m_resetNetBeforeLesson != 0);
  m_rename->setChecked(e.m_renameWinners != 0);
  m_supervised->setChecked(e.m_supervised != 0);
  m_onTheFly->setChecked(e.m_onTheFlyNetError != 0);

  // The editor alone decides what is enabled; these lines mirror its flags, so a new rule belongs
  // in the editor.
  m_advanced->setEnabled(e.m_advancedEnabled);
  m_target->setEnabled(e.m_targetEnabled);
  for (QWidget *radio : m_selectionButtons)
    radio->setEnabled(e.m_patternSelectEnabled);
  m_reapply->setEnabled(e.m_reapplyEnabled);
  m_reset->setEnabled(e.m_resetEnabled);
  m_rename->setEnabled(e.m_renameEnabled);
  m_onTheFly->setEnabled(e.m_onTheFlyEnabled);
  m_online->setEnabled(e.m_onlineEnabled);
  m_learnRate->setEnabled(e.m_learnRateEnabled);
  m_showing = false;
}

// The type is not taken here; it reaches the editor through OnTypeSelChange().
void CTeacherEditorDlg::TakeControls() {
  CTeacherEditor &e = m_editor;
  e.m_name = m_name->text().toStdString();
  // Every number that parses is taken; the checks come with OK.
  const auto take = [](QLineEdit *edit, EFieldType type, auto &value) {
    // Text that does not parse gives no value and leaves the editor's number as it was, so a
    // half-typed field does not block a type change. The cast converts the double to the type of
    // the member passed in.
    if (const std::optional<double> read = PeekField(edit, SFieldRule::Of(type)))
      value = static_cast<std::remove_reference_t<decltype(value)>>(*read);
  };
  take(m_learnRate, EFieldType::Double, e.m_learnRate);
  take(m_lessonReps, EFieldType::Int, e.m_lessonReps);
  take(m_patternReps, EFieldType::Int, e.m_patternReps);
  take(m_target, EFieldType::Double, e.m_targetNetError);
  e.m_online = m_online->isChecked();
  e.m_reapplyPattern = m_reapply->isChecked();
  e.m_useLesson = m_useLesson->isChecked();
  e.m_waitForWeblinkData = m_wait->isChecked();
  e.m_weblinkSync = m_sync->isChecked();
  e.m_weblinkRemoteControl = m_remote->isChecked();
  // Gives -1 when no button is checked, which ShowValues() turns back into three cleared buttons.
  e.m_patternSelect = m_selection->checkedId();
  e.m_resetNetBeforeLesson = m_reset->isChecked();
  e.m_renameWinners = m_rename->isChecked();
  e.m_onTheFlyNetError = m_onTheFly->isChecked();
}

void CTeacherEditorDlg::OnTypeChanged(int index) {
  // Skips changes made by ShowValues() itself, which would otherwise start another round of take
  // and show, and a cleared selection, which names no type.
  if (m_showing || index < 0)
    return;
  // Must come first: ShowValues() rewrites every field, so a name or number typed since the last
  // refresh would be lost.
  TakeControls();
  m_editor.OnTypeSelChange(index);
  ShowValues();
}

void CTeacherEditorDlg::OnUseLessonClicked() {
  // Puts the box's new state into the editor before its handler runs.
  TakeControls();
  m_editor.OnUseLessonClicked();
  ShowValues();
}

void CTeacherEditorDlg::OnAdvanced() { m_editor.OnAdvanced(); }

void CTeacherEditorDlg::accept() {
  double learnRate = 0.0, lessonReps = 0.0, patternReps = 0.0, target = 0.0;
  // The locals serve only the range checks; TakeControls() reads the fields again to store them.
  // Checking first keeps out-of-range numbers from reaching OnOK(), and the first refused field
  // ends the chain.
  if (!ReadFieldEdit(m_learnRate, kLearnRateRule, learnRate) ||
      !ReadFieldEdit(m_lessonReps, kRepetitionsRule, lessonReps) ||
      !ReadFieldEdit(m_patternReps, kRepetitionsRule, patternReps) ||
      !ReadFieldEdit(m_target, kTargetRule, target))
    return;
  TakeControls();
  // The editor can still refuse. The window then stays open, and the editor keeps the values just
  // taken.
  if (!m_editor.OnOK())
    return;
  QDialog::accept();
}

// Qt also calls reject() for the Escape key and for closing the window, so the editor hears of
// those as a cancel too.
void CTeacherEditorDlg::reject() {
  m_editor.OnCancel();
  QDialog::reject();
}
