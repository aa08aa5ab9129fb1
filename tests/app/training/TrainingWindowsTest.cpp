// The teacher manager and editor windows, the net error function and the
// multithreading dialogs on real windows: the manager's buttons against the
// model's results and the saved file, Cancel anywhere changing nothing, the
// editor's and the dialogs' refusals, and the undo of a teacher's settings
// after a cancelled edit.

#include "tests/app/training/TrainingTestSupport.h"

#include "app/training/MultiThreadingConfigDlg.h"
#include "app/training/NetErrorFunctionDlg.h"
#include "app/training/TeacherEditorDlg.h"
#include "app/training/TeacherManagerDlg.h"
#include "app/training/TeacherSnapshot.h"
#include "app/training/TeachingDialogPorts.h"
#include "app/training/TrainingCommands.h"
#include "tests/app/AppTestSupport.h"
#include "core/MultiThreadingConfig.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptedElements.h"
#include "training/BackPropTeacher.h"
#include "training/CompetitiveMomentumTeacher.h"
#include "training/NetErrorFunction.h"
#include "training/RPropTeacher.h"
#include "training/StandardLMTeacher.h"
#include "training/TeacherEditor.h"
#include "training/TeacherTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <fstream>

using namespace trainingtest;

namespace {

//===----------------------------------------------------------------------===//
// Teacher snapshot
//===----------------------------------------------------------------------===//

TEST(TeacherSnapshot, RestoresEveryTypesRecordIntoTheSameObject) {
  // Teacher type numbers run from 0 to 10; a new type is covered only once this bound is raised.
  for (int type = 0; type < 11; ++type) {
    std::unique_ptr<CTeacher> teacher = CreateTeacherOfType(type);
    ASSERT_NE(teacher, nullptr) << type;
    // Name and learning rate are set before the snapshot so that the restored values are not
    // simply what a new teacher starts with.
    teacher->m_name = "kept";
    teacher->m_learnRate = 0.25;
    // The maximum mu is remembered separately because comparing records cannot show whether it was
    // restored.
    double maxMuBefore = 0.0;
    if (auto *lm = dynamic_cast<CLMTeacherCommon *>(teacher.get()))
      maxMuBefore = lm->m_maxMu;
    CTeacherSnapshot snapshot(*teacher);
    teacher->m_name = "changed";
    teacher->m_learnRate = 0.75;
    teacher->m_lessonReps = 99;
    teacher->m_targetNetError = 3.5;
    // Fields of the derived classes are changed as well, so that restoring only the common part
    // would leave a difference.
    if (auto *rprop = dynamic_cast<CRPropTeacher *>(teacher.get()))
      rprop->m_params.etaPlus = 1.9;
    if (auto *lm = dynamic_cast<CLMTeacherCommon *>(teacher.get()))
      lm->m_maxMu = 5.0;
    // Proves that the changes reached the record. Without this, the equality after Restore could
    // hold even if Restore did nothing.
    ASSERT_NE(CTeacherSnapshot::RecordOf(*teacher), snapshot.Bytes()) << type;
    snapshot.Restore();
    EXPECT_EQ(CTeacherSnapshot::RecordOf(*teacher), snapshot.Bytes()) << type;
    EXPECT_EQ(teacher->m_name, "kept");
    if (auto *lm = dynamic_cast<CLMTeacherCommon *>(teacher.get())) {
      EXPECT_EQ(lm->m_maxMu, maxMuBefore) << "the maximum mu is not in the record but comes back";
    }
  }
}

//===----------------------------------------------------------------------===//
// Teacher editor (142)
//===----------------------------------------------------------------------===//

TEST(TeacherEditorWindow, RefusesTheFieldsRangesAndAcceptsTheLimits) {
  // Both objects live outside the lambdas: the factory renews them for each case, and the final
  // check reads them after the dialog was accepted.
  std::unique_ptr<CBackPropTeacher> teacher;
  std::unique_ptr<CTeacherEditor> editor;
  // Zero and -4 are valid integers and get the range message. 2147483648 is one above the largest
  // 32-bit integer, so it already fails as a number and gets the other message.
  RunRefusalTable(
      [&] {
        // The old editor goes first because it was started on the teacher that the next line
        // destroys.
        editor.reset();
        teacher = std::make_unique<CBackPropTeacher>();
        editor = std::make_unique<CTeacherEditor>();
        editor->Begin(teacher.get());
        editor->OnInitDialog();
        return std::unique_ptr<QDialog>(new CTeacherEditorDlg(*editor));
      },
      {
          {{{"learnRate", "100000.5"}}, NumberRange(0, 100000), ""},
          {{{"learnRate", "-0.1"}}, NumberRange(0, 100000), ""},
          {{{"lessonReps", "0"}}, IntegerRange(1, 2147483647), ""},
          {{{"patternReps", "-4"}}, IntegerRange(1, 2147483647), ""},
          {{{"patternReps", "2147483648"}}, NotAnInteger(), ""},
          {{{"targetNetError", "1000000001"}},
           NumberRange(0, 1000000000),
           ""},
          {{{"learnRate", "100000"},
            {"lessonReps", "2147483647"},
            {"patternReps", "1"},
            {"targetNetError", "1e9"},
            {"name", "Limits"}},
           "",
           ""},
      },
      [&](QDialog *) {
        // Runs only for the last row, the one with an empty refusal. Its values sit on the limits,
        // which shows that the limits themselves are allowed.
        EXPECT_EQ(editor->GetResult(), CTeacherEditor::kOK);
        EXPECT_EQ(teacher->m_learnRate, 100000.0);
        EXPECT_EQ(teacher->m_lessonReps, 2147483647);
        EXPECT_EQ(teacher->m_patternReps, 1);
        EXPECT_EQ(teacher->m_targetNetError, 1e9);
        EXPECT_EQ(teacher->m_name, "Limits");
      });
}

TEST(TeacherEditorWindow, ChangingTheTypeShowsTheNewClassDefaults) {
  CRPropTeacher teacher;
  teacher.m_name = "Mine";
  CTeacherEditor editor;
  editor.Begin(&teacher);
  editor.OnInitDialog();
  CTeacherEditorDlg window(editor);
  window.show();
  auto *type = Child<QComboBox>(&window, "type");
  ASSERT_EQ(type->count(), 11);
  EXPECT_EQ(type->currentText(), "RPROP (Full loopback support)");
  // An RPROP teacher has its learning rate field disabled; the change to type 3 below has to
  // enable it.
  EXPECT_FALSE(Child<QLineEdit>(&window, "learnRate")->isEnabled());
  // The combo box index is the type number, which is why the replacement is checked for type 3 at
  // the end. The window reacts during this call, so the fields can be read straight afterwards.
  type->setCurrentIndex(3);
  // The teacher's own name, "Mine", gives way to the default name of the new class.
  EXPECT_EQ(Child<QLineEdit>(&window, "name")->text(), "BP with Momentum");
  EXPECT_TRUE(Child<QLineEdit>(&window, "learnRate")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(&window, "advanced")->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>(&window, "supervised")->isEnabled());
  ClickOn(&window, "ok");
  EXPECT_EQ(editor.GetResult(), CTeacherEditor::kOK);
  // A type change cannot be made inside the existing object, so the editor hands over a new
  // teacher, and the caller owns it from here.
  std::unique_ptr<CTeacher> replacement = editor.TakeReplacement();
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(FindTeacherType(*replacement), 3);
}

TEST(TeacherEditorWindow, EscapeIsCancel) {
  CRPropTeacher teacher;
  CTeacherEditor editor;
  editor.Begin(&teacher);
  editor.OnInitDialog();
  CTeacherEditorDlg window(editor);
  window.show();
  // Changing the type first gives Escape something to discard; without it the checks below would
  // hold for an untouched editor.
  Child<QComboBox>(&window, "type")->setCurrentIndex(0);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(editor.GetResult(), CTeacherEditor::kCancel);
  // After the cancel the editor is back at the very object it was started with, and no replacement
  // is left to take.
  EXPECT_EQ(editor.GetEditedTeacher(), &teacher);
  EXPECT_EQ(editor.TakeReplacement(), nullptr);
}

//===----------------------------------------------------------------------===//
// Teacher manager (141)
//===----------------------------------------------------------------------===//

class TeacherManagerWindowTest : public ::testing::Test {
protected:
  // All paths lie in the test's temporary folder, so no test reads or writes a user's teacher
  // file. No file is written here, which leaves the case without any file to the tests that want
  // it.
  TeacherManagerWindowTest() {
    m_user = m_folder.Path() + "/Config/Teachers.kvt";
    m_factory = m_folder.Path() + "/Factory/Teachers.kvt";
    m_manager.SetTeacherFilePaths(m_user, m_factory);
  }

  /// Saves a file with one teacher of each type (type order), \p selected
  /// selected.
  void WriteEveryType(int32_t selected) {
    // A separate manager writes the file, so m_manager stays unfilled and the dialog under test
    // has to get the list from disk.
    CTeacherManager writer;
    writer.SetTeacherFilePaths(m_user, m_factory);
    // Appending in type order makes row and type number equal, and the tests below rely on that
    // when they pick a teacher by row.
    for (int type = 0; type < 11; ++type)
      writer.AppendTeacher(CreateTeacherOfType(type));
    writer.SetSelectedIndex(selected);
    ASSERT_TRUE(writer.SaveTeacherFile());
  }

  /// The names, types and records of \p manager's teachers.
  static std::vector<std::vector<uint8_t>> Records(CTeacherManager &manager) {
    std::vector<std::vector<uint8_t>> records;
    for (size_t i = 0; i < manager.GetTeacherCount(); ++i) {
      std::vector<uint8_t> record = CTeacherSnapshot::RecordOf(*manager.GetTeacher(i));
      // The type is added to the record so that teachers of different classes with the same bytes
      // still compare as different. Numbers 0 to 10 fit in the one byte.
      record.push_back(uint8_t(FindTeacherType(*manager.GetTeacher(i))));
      records.push_back(std::move(record));
    }
    return records;
  }

  /// The list box's texts.
  static std::vector<std::string> Texts(QListWidget *list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i)
      texts.push_back(list->item(i)->text().toStdString());
    return texts;
  }

  // Declared first because members are destroyed in reverse order: the folder outlasts the manager
  // whose paths point into it.
  CTempFolder m_folder;
  std::string m_user;
  std::string m_factory;
  CTeacherManager m_manager;
};

TEST_F(TeacherManagerWindowTest, AFileWithEveryTypeListsThemAll) {
  WriteEveryType(4);
  CTeacherManagerDlg dialog(m_manager, nullptr);
  dialog.show();
  auto *list = Child<QListWidget>(&dialog, "teachers");
  std::vector<std::string> expected;
  for (int type = 0; type < 11; ++type)
    expected.push_back(GetTeacherShortName(type));
  EXPECT_EQ(Texts(list), expected);
  EXPECT_EQ(list->currentRow(), 4);
  // The competitive teacher: unsupervised, both kinds of multithreading.
  EXPECT_FALSE(Child<QCheckBox>(&dialog, "supervised")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(&dialog, "multithreading")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(&dialog, "lessonMT")->isChecked());
  // The selection signal is handled inside this call, so both the manager's index and the boxes
  // have changed when it returns.
  list->setCurrentRow(8); // trial and error
  EXPECT_EQ(m_manager.GetSelectedIndex(), 8);
  EXPECT_TRUE(Child<QCheckBox>(&dialog, "supervised")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(&dialog, "multithreading")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(&dialog, "lessonMT")->isChecked());
  EXPECT_TRUE(Child<QPushButton>(&dialog, "delete")->isEnabled());
  // The three boxes only display properties of the selected teacher; the user cannot change them
  // here.
  for (const char *box : {"supervised", "multithreading", "lessonMT"})
    EXPECT_FALSE(Child<QCheckBox>(&dialog, box)->isEnabled()) << box;
}

TEST_F(TeacherManagerWindowTest, ButtonsGiveTheModelsResultsAndTheSavedFileReadsBackEqual) {
  WriteEveryType(0);
  // Answers to message boxes and file questions are queued in advance, because the click that
  // raises a question returns only once it has been answered.
  CScriptedUiService ui;
  CTeacherManagerDlg dialog(m_manager, nullptr);
  dialog.show();
  auto *list = Child<QListWidget>(&dialog, "teachers");

  // New: appended, edited, selected.
  AnswerNextDialog([](QWidget *editor) {
    EXPECT_EQ(editor->windowTitle(), "Edit Teacher");
    TypeInto(editor, "name", "Mine");
    ClickOn(editor, "ok");
  });
  ClickOn(&dialog, "new");
  ASSERT_EQ(list->count(), 12);
  EXPECT_EQ(list->item(11)->text(), "Mine");
  EXPECT_EQ(list->currentRow(), 11);
  // A new teacher starts as type 7, RPROP, and the editor changed nothing but its name.
  EXPECT_EQ(FindTeacherType(*m_manager.GetTeacher(11)), 7);

  // New, cancelled: removed again, the last teacher selected.
  AnswerNextDialog([](QWidget *editor) { ClickOn(editor, "cancel"); });
  ClickOn(&dialog, "new");
  // The cancelled teacher was a thirteenth for a moment; its removal brings the count back to 12
  // and the selection to row 11.
  EXPECT_EQ(list->count(), 12);
  EXPECT_EQ(list->currentRow(), 11);

  // Insert New at row 0, cancelled: the new RPROP teacher stays.
  list->setCurrentRow(0);
  AnswerNextDialog([](QWidget *editor) { ClickOn(editor, "cancel"); });
  ClickOn(&dialog, "insertNew");
  // Unlike New, Insert New keeps its teacher after a cancel, so 12 becomes 13 and the former row 0
  // moves to row 1.
  ASSERT_EQ(list->count(), 13);
  EXPECT_EQ(list->item(0)->text(), "RPROP");
  EXPECT_EQ(list->item(1)->text(), "Std. BP");

  // Edit with a type change: row 1 becomes a Levenberg-Marquardt teacher.
  list->setCurrentRow(1);
  AnswerNextDialog([](QWidget *editor) {
    // A new type means a new teacher object, which the manager has to put in place of the old one:
    // row 1 changes while the count stays at 13.
    Child<QComboBox>(editor, "type")->setCurrentIndex(9);
    ClickOn(editor, "ok");
  });
  ClickOn(&dialog, "edit");
  EXPECT_EQ(list->item(1)->text(), "Std. LM-SP");
  EXPECT_EQ(FindTeacherType(*m_manager.GetTeacher(1)), 9);
  EXPECT_EQ(m_manager.GetTeacherCount(), 13u);

  // Delete row 2 (asked first).
  list->setCurrentRow(2);
  ui.QueueAnswer(IDYES);
  ClickOn(&dialog, "delete");
  ASSERT_EQ(list->count(), 12);
  // After the insertion row 2 held the teacher of type 1. Deleting it moves the teacher of type 2
  // up, and this is its name.
  EXPECT_EQ(list->item(2)->text(), "Std. BP with Momentum");
  // One box in total shows that neither the new, insert and edit steps before nor the delete
  // itself asked anything more.
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Delete currently selected teacher?");
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Teacher Manager");

  // Export: the chosen file holds the list.
  const std::string exported = m_folder.Path() + "/Exported.kvt";
  ui.QueueFile(exported);
  ClickOn(&dialog, "export");
  ASSERT_EQ(ui.GetQuestions().size(), 1u);
  EXPECT_EQ(ui.GetQuestions()[0].caption, "Export Teacher File");
  // A second manager reads the exported file, so the comparison is with what is on disk rather
  // than with shared memory.
  CTeacherManager exportedList;
  ASSERT_TRUE(exportedList.LoadTeacherFileAt(exported));
  EXPECT_EQ(Records(exportedList), Records(m_manager));

  // OK saves the user file, which reads back equal.
  const auto inMemory = Records(m_manager);
  const int32_t selected = m_manager.GetSelectedIndex();
  ClickOn(&dialog, "ok");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  CTeacherManager reread;
  reread.SetTeacherFilePaths(m_user, m_factory);
  reread.LoadTeacherFile();
  EXPECT_EQ(Records(reread), inMemory);
  EXPECT_EQ(reread.GetSelectedIndex(), selected);
}

TEST_F(TeacherManagerWindowTest, CancelAnywhereChangesNothing) {
  WriteEveryType(3);
  // The raw bytes are kept so that a changed file is noticed even where the teachers would read
  // back equal.
  const std::vector<uint8_t> bytes = ReadFileBytes(m_user);
  CScriptedUiService ui;
  CTeachingDialogPorts ports;
  CTeacherManagerDlg dialog(m_manager, nullptr);
  dialog.show();
  // Taken once the dialog is up, because the dialog is what fills m_manager from the file.
  const auto before = Records(m_manager);
  auto *list = Child<QListWidget>(&dialog, "teachers");

  // The steps up to the cancel add a teacher, edit and retype one, delete one and move the
  // selection, so that every kind of change has to be undone.
  AnswerNextDialog([](QWidget *editor) { ClickOn(editor, "ok"); });
  ClickOn(&dialog, "new");
  list->setCurrentRow(7);
  AnswerNextDialog([](QWidget *editor) {
    Child<QComboBox>(editor, "type")->setCurrentIndex(2);
    TypeInto(editor, "name", "Other");
    ClickOn(editor, "ok");
  });
  ClickOn(&dialog, "edit");
  list->setCurrentRow(0);
  ui.QueueAnswer(IDYES);
  ClickOn(&dialog, "delete");
  list->setCurrentRow(5);
  // Makes sure there is something to undo; otherwise the equality after the cancel would prove
  // nothing.
  ASSERT_NE(Records(m_manager), before);

  ClickOn(&dialog, "cancel");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(ReadFileBytes(m_user), bytes) << "the file is not written";
  EXPECT_EQ(Records(m_manager), before) << "the list is what the file holds";
  // The file was written with row 3 selected, and the steps above had moved the selection to row
  // 5.
  EXPECT_EQ(m_manager.GetSelectedIndex(), 3) << "the selection too";
}

TEST_F(TeacherManagerWindowTest, ACancelledEditUndoesTheTeachersOwnDialog) {
  WriteEveryType(7); // the RPROP teacher
  CTeachingDialogPorts ports;
  CTeacherManagerDlg dialog(m_manager, nullptr);
  dialog.show();
  // The cancelled round has to come first: it expects the starting value 1.2, which the confirmed
  // round then replaces with 1.5.
  for (bool editorOK : {false, true}) {
    AnswerNextDialog([editorOK](QWidget *editor) {
      // Answers are nested like the dialogs: the one for the inner window is registered before
      // "advanced" opens it. OK in the inner window is not final, since a cancel of the editor
      // around it still has to bring the old value back.
      AnswerNextDialog([](QWidget *rprop) {
        EXPECT_EQ(rprop->windowTitle(), "Extended Teacher Properties");
        TypeInto(rprop, "etaPlus", "1.5");
        ClickOn(rprop, "ok");
      });
      ClickOn(editor, "advanced");
      ClickOn(editor, editorOK ? "ok" : "cancel");
    });
    ClickOn(&dialog, "edit");
    // Looked up again in each round, since an edit may exchange the teacher object. The cast gives
    // null for any other class, which the assertion below catches.
    auto *rprop = dynamic_cast<CRPropTeacher *>(m_manager.GetSelectedTeacher());
    ASSERT_NE(rprop, nullptr);
    EXPECT_EQ(rprop->m_params.etaPlus, editorOK ? 1.5 : 1.2);
  }
}

TEST_F(TeacherManagerWindowTest, DeleteIsOfferedOnlyWithMoreThanOneTeacher) {
  CTeacherManagerDlg dialog(m_manager, nullptr); // no file: one RPROP teacher
  dialog.show();
  EXPECT_EQ(Child<QListWidget>(&dialog, "teachers")->count(), 1);
  // With a single teacher Delete is off, so the window cannot empty the list; editing and
  // confirming still work.
  EXPECT_FALSE(Child<QPushButton>(&dialog, "delete")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(&dialog, "edit")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(&dialog, "ok")->isEnabled());
}

//===----------------------------------------------------------------------===//
// Net error function (230)
//===----------------------------------------------------------------------===//

class NetErrorDialogTest : public ::testing::Test {
protected:
  void SetUp() override { Save(); }
  // The net error function and the scripted elements are shared by the whole program. GoogleTest
  // runs this after a failed assertion too, so a broken test does not pass its settings on to the
  // next.
  void TearDown() override {
    CNetErrorFunction &f = GetNetErrorFunction();
    f.m_summandKind.store(m_kind);
    f.m_netErrorFunc.store(m_func);
    f.m_threshold.store(m_threshold);
    f.m_useNormalized.store(m_normalized);
    GetScriptedElements().m_enabled = m_scripted;
  }
  void Save() {
    CNetErrorFunction &f = GetNetErrorFunction();
    m_kind = f.m_summandKind.load();
    m_func = f.m_netErrorFunc.load();
    m_threshold = f.m_threshold.load();
    m_normalized = f.m_useNormalized.load();
    m_scripted = GetScriptedElements().m_enabled;
  }
  // These are only placeholders: SetUp overwrites them with the current settings before a test
  // body runs.
  int32_t m_kind = 0, m_func = 0;
  double m_threshold = 0.5;
  bool m_normalized = true, m_scripted = false;
};

TEST_F(NetErrorDialogTest, RefusesThresholdsOutsideZeroToOneAndScriptedKinds) {
  GetNetErrorFunction().ResetToDefaults();
  const std::string range = NumberRange(0, 1);
  const std::string compile =
      "Unable to compile required scripted elements.\r\nSee Script Trace window for details.";
  const char *scriptedClick = nullptr;
  RunRefusalTable(
      [&] {
        auto dialog = std::make_unique<CNetErrorFunctionDlg>();
        dialog->show();
        // The threshold field is enabled only for the binary summand, so this has to be chosen
        // before the table can type into it.
        Click(Child<QRadioButton>(dialog.get(), "binary"));
        if (scriptedClick)
          Click(Child<QRadioButton>(dialog.get(), scriptedClick));
        return std::unique_ptr<QDialog>(std::move(dialog));
      },
      {
          {{{"threshold", "1.01"}}, range, ""},
          {{{"threshold", "-0.5"}}, range, ""},
          {{{"threshold", "half"}}, NotANumber(), ""},
          {{{"threshold", "1"}}, "", ""},
      });
  // The last row was accepted with exactly 1, so the upper limit belongs to the range, and OK
  // stored both the threshold and the summand kind.
  EXPECT_EQ(GetNetErrorFunction().m_threshold.load(), 1.0);
  EXPECT_EQ(GetNetErrorFunction().m_summandKind.load(), PATT_SUM_BINARY_BY_THRESH);

  // No script can be compiled here, so either scripted choice ends in the compile message, this
  // time under its own caption. The defaults are set again each round because the table above
  // stored a binary summand.
  for (const char *scripted : {"summandScripted", "functionScripted"}) {
    GetNetErrorFunction().ResetToDefaults();
    scriptedClick = scripted;
    RunRefusalTable(
        [&] {
          auto dialog = std::make_unique<CNetErrorFunctionDlg>();
          dialog->show();
          Click(Child<QRadioButton>(dialog.get(), scriptedClick));
          return std::unique_ptr<QDialog>(std::move(dialog));
        },
        {{{}, compile, "Error"}});
    // A refusal comes before anything is stored: both kinds keep their defaults and the scripted
    // elements stay off.
    EXPECT_EQ(GetNetErrorFunction().m_summandKind.load(), PATT_SUM_SQUARED) << scripted;
    EXPECT_EQ(GetNetErrorFunction().m_netErrorFunc.load(), NET_ERR_MEAN) << scripted;
    EXPECT_FALSE(GetScriptedElements().m_enabled);
  }
}

TEST_F(NetErrorDialogTest, ACompiledScriptWithoutTheFunctionIsRefusedWithItsDeclaration) {
  GetNetErrorFunction().ResetToDefaults();
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  CNetErrorFunctionDlg dialog;
  // The compile step is replaced by one that succeeds, so the refusal can only come from the
  // function that is not there.
  dialog.SetCompiler([] { return true; });
  dialog.show();
  Click(Child<QRadioButton>(&dialog, "functionScripted"));
  ClickOn(&dialog, "ok");
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text,
            "Script function to calculate net error not found in scripted elements "
            "script!\r\nExpected function signature:\r\n\r\ndouble CalculateNetError(double "
            "errorSum, uint summandCount)");
  EXPECT_EQ(ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(GetNetErrorFunction().m_netErrorFunc.load(), NET_ERR_MEAN);
}

TEST_F(NetErrorDialogTest, AScriptWithOnlyTheNetErrorIsAcceptedForItAndRefusedForTheSummand) {
  GetNetErrorFunction().ResetToDefaults();
  CScriptedElements &elements = GetScriptedElements();
  // The fixture restores only the enabled flag of the scripted elements, so the test keeps the
  // path itself and puts it back at the end.
  const std::string path = elements.m_path;
  GetScriptEngine().Initialize();
  InstallScriptedElements(&GetScriptEngine());
  CTempFolder folder;
  elements.m_path = folder.Path() + "/elements.as";
  // The stream is a temporary that closes at the end of the statement, so the script is completely
  // on disk before a dialog compiles it. It defines the net error function but no summand.
  std::ofstream(elements.m_path)
      << "double CalculateNetError(double errorSum, uint summandCount) { return errorSum; }\n";
  elements.m_enabled = false;
  CScriptedUiService ui;
  {
    // The summand is not there: refused with its declaration.
    ui.QueueAnswer(IDOK);
    CNetErrorFunctionDlg dialog;
    dialog.show();
    Click(Child<QRadioButton>(&dialog, "summandScripted"));
    ClickOn(&dialog, "ok");
    ASSERT_EQ(ui.GetBoxes().size(), 1u);
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the declaration after it open.
    EXPECT_EQ(ui.GetBoxes()[0].text.rfind("Script function to calculate net error pattern "
                                          "summands not found in scripted elements script!",
                                          0),
              0u);
    EXPECT_TRUE(dialog.isVisible());
  }
  {
    // The net error function is: taken, and the scripted elements are on.
    CNetErrorFunctionDlg dialog;
    dialog.show();
    Click(Child<QRadioButton>(&dialog, "functionScripted"));
    ClickOn(&dialog, "ok");
    EXPECT_FALSE(dialog.isVisible());
  }
  // The count is still the one from the first dialog, so the second was accepted without a
  // message.
  EXPECT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(GetNetErrorFunction().m_netErrorFunc.load(), NET_ERR_USR);
  EXPECT_TRUE(elements.m_enabled);
  double netError = 0.0;
  // The script returns the error sum unchanged, so 2.5 over 5 summands stays 2.5. A mean would
  // give 0.5, which shows that the script really ran.
  EXPECT_TRUE(GetNetErrorFunction().CalculateNetError(2.5, 5, netError));
  EXPECT_EQ(netError, 2.5);
  // Takes the engine out again so that later tests do not find the script functions of this one.
  InstallScriptedElements(nullptr);
  elements.m_path = path;
}

TEST_F(NetErrorDialogTest, OpeningRepairsTheThresholdAndOKStoresAllFour) {
  CNetErrorFunction &f = GetNetErrorFunction();
  f.ResetToDefaults();
  // A threshold of 5 lies outside 0 to 1. Opening the dialog replaces it with 0.5 both in the
  // field and in the stored setting, before OK is pressed.
  f.m_threshold.store(5.0);
  CNetErrorFunctionDlg dialog;
  dialog.show();
  EXPECT_EQ(Child<QLineEdit>(&dialog, "threshold")->text(), "0.5");
  EXPECT_EQ(f.m_threshold.load(), 0.5);
  EXPECT_FALSE(Child<QLineEdit>(&dialog, "threshold")->isEnabled());
  Click(Child<QRadioButton>(&dialog, "binary"));
  EXPECT_TRUE(Child<QLineEdit>(&dialog, "threshold")->isEnabled());
  TypeInto(&dialog, "threshold", "0.7");
  // Normalisation is on by default, so this one click turns it off, and OK has to store false.
  ClickOn(&dialog, "normalized");
  Click(Child<QRadioButton>(&dialog, "rootMean"));
  EXPECT_EQ(f.m_summandKind.load(), PATT_SUM_SQUARED) << "nothing before OK";
  ClickOn(&dialog, "ok");
  EXPECT_EQ(f.m_summandKind.load(), PATT_SUM_BINARY_BY_THRESH);
  EXPECT_EQ(f.m_netErrorFunc.load(), NET_ERR_ROOT_MEAN);
  // Exact comparison works because the typed text and the literal both become the double nearest
  // to 0.7.
  EXPECT_EQ(f.m_threshold.load(), 0.7);
  EXPECT_FALSE(f.m_useNormalized.load());
}

TEST_F(NetErrorDialogTest, CancelChangesNothing) {
  GetNetErrorFunction().ResetToDefaults();
  // All four settings are changed in the window before the cancel, so each check below would
  // notice a value that slipped through.
  AnswerNextDialog([](QWidget *dialog) {
    Click(Child<QRadioButton>(dialog, "binary"));
    TypeInto(dialog, "threshold", "0.9");
    Click(Child<QRadioButton>(dialog, "identity"));
    ClickOn(dialog, "normalized");
    ClickOn(dialog, "cancel");
  });
  EXPECT_FALSE(RunNetErrorFunctionCommand(nullptr));
  CNetErrorFunction &f = GetNetErrorFunction();
  EXPECT_EQ(f.m_summandKind.load(), PATT_SUM_SQUARED);
  EXPECT_EQ(f.m_netErrorFunc.load(), NET_ERR_MEAN);
  EXPECT_EQ(f.m_threshold.load(), 0.5);
  EXPECT_TRUE(f.m_useNormalized.load());
}

//===----------------------------------------------------------------------===//
// Multithreading (242)
//===----------------------------------------------------------------------===//

class MultiThreadingDialogTest : public ::testing::Test {
protected:
  // The configuration is shared by the whole program. Starting from a default one makes the
  // numbers in the tests hold, such as 8 neurons per thread, whatever ran before.
  void SetUp() override {
    m_saved = GetMultiThreadingConfig();
    SetMultiThreadingConfig(CMultiThreadingConfig());
  }
  void TearDown() override { SetMultiThreadingConfig(m_saved); }
  CMultiThreadingConfig m_saved;
};

TEST_F(MultiThreadingDialogTest, RefusesEachRuleOutsideItsRangeAndAcceptsTheLimits) {
  const std::string threshold = IntegerRange(1, 1000);
  // 3.5 is refused as not being an integer, before its range matters. The accepted row mixes upper
  // limits (100 and 1000) with lower ones (1), so both ends are shown to be allowed.
  RunRefusalTable(
      [] { return std::unique_ptr<QDialog>(new CMultiThreadingConfigDlg); },
      {
          {{{"neuronsPerThread", "0"}}, IntegerRange(1, 100), ""},
          {{{"neuronsPerThread", "101"}}, IntegerRange(1, 100), ""},
          {{{"activationThreshold", "1001"}}, threshold, ""},
          {{{"firingThreshold", "0"}}, threshold, ""},
          {{{"teachingThreshold", "3.5"}}, NotAnInteger(), ""},
          {{{"neuronsPerThread", "100"},
            {"activationThreshold", "1"},
            {"firingThreshold", "1000"},
            {"teachingThreshold", "1"}},
           "",
           ""},
      });
  // Read after the table has run, so it holds what the OK of the last row stored.
  const CMultiThreadingConfig config = GetMultiThreadingConfig();
  EXPECT_EQ(config.m_neuronsPerThread, 100);
  EXPECT_EQ(config.m_activationThreshold, 1);
  EXPECT_EQ(config.m_firingThreshold, 1000);
  EXPECT_EQ(config.m_teachingThreshold, 1);
}

TEST_F(MultiThreadingDialogTest, ApplyPutsTheValuesInForceAtOnce) {
  CMultiThreadingConfigDlg dialog;
  dialog.show();
  auto *apply = Child<QPushButton>(&dialog, "apply");
  auto *defaults = Child<QPushButton>(&dialog, "defaults");
  EXPECT_FALSE(apply->isEnabled()) << "opening disables Apply";
  EXPECT_FALSE(defaults->isEnabled()) << "the record is the defaults";
  TypeInto(&dialog, "neuronsPerThread", "50");
  EXPECT_TRUE(apply->isEnabled());
  // Defaults becomes available as soon as the shown values differ from the default ones, even
  // though nothing has been applied yet.
  EXPECT_TRUE(defaults->isEnabled());
  EXPECT_EQ(GetMultiThreadingConfig().m_neuronsPerThread, 8) << "nothing before Apply";
  Click(apply);
  EXPECT_EQ(GetMultiThreadingConfig().m_neuronsPerThread, 50);
  EXPECT_FALSE(apply->isEnabled());
  // Defaults only fills in the fields; the applied 50 stays in force until Apply or OK takes the 8
  // over.
  Click(defaults);
  EXPECT_EQ(Child<QLineEdit>(&dialog, "neuronsPerThread")->text(), "8");
  EXPECT_EQ(GetMultiThreadingConfig().m_neuronsPerThread, 50) << "defaults are only shown";
  ClickOn(&dialog, "cancel");
  EXPECT_EQ(GetMultiThreadingConfig().m_neuronsPerThread, 50) << "what was applied stays";
}

TEST_F(MultiThreadingDialogTest, TheSwitchEnablesTheRulesAndCancelChangesNothing) {
  AnswerNextDialog([](QWidget *dialog) {
    // Multithreading is on by default, so the first click turns it off and greys the rules out;
    // the second click brings them back for the edits that follow.
    ClickOn(dialog, "enabled");
    EXPECT_FALSE(Child<QCheckBox>(dialog, "lessonBased")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(dialog, "firingThreshold")->isEnabled());
    ClickOn(dialog, "enabled");
    EXPECT_TRUE(Child<QLineEdit>(dialog, "firingThreshold")->isEnabled());
    TypeInto(dialog, "firingThreshold", "7");
    ClickOn(dialog, "lessonBased");
    ClickOn(dialog, "cancel");
  });
  // The command also works without a document. It returns false for the cancel, and the edits made
  // in the window must not have reached the configuration.
  EXPECT_FALSE(RunMultiThreadingCommand(nullptr, nullptr));
  EXPECT_TRUE(GetMultiThreadingConfig().IsDefault());
  // The counterpart to the cancel: the same switch, confirmed with OK, is stored and the command
  // returns true.
  AnswerNextDialog([](QWidget *dialog) {
    ClickOn(dialog, "enabled");
    ClickOn(dialog, "ok");
  });
  EXPECT_TRUE(RunMultiThreadingCommand(nullptr, nullptr));
  EXPECT_FALSE(GetMultiThreadingConfig().m_enabled);
}

} // namespace
