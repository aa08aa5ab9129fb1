// The hint box, the password dialog, the priority and standby dialogs and the
// Qt user-interaction port, driven from zero-time timers as a user would.

#include "tests/app/AppTestSupport.h"
#include "tests/qtsupport/ChildWidget.h"

#include "app/dialogs/CfgSleepModeSuppressionDlg.h"
#include "app/common/DontShowAgainDlg.h"
#include "app/common/Hints.h"
#include "app/dialogs/ProcessPrioDlg.h"
#include "app/properties/LaunchSettings.h"
#include "app/common/QtUiService.h"
#include "app/widgets/SetPasswordDlg.h"
#include "document/io/NetFile.h"
#include "qtcommon/WindowTitleFit.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/ScriptedUiService.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace {

// Exercises modal dialogs from inside their own event loops. A handler given to AnswerNextDialog
// runs once the dialog is up, fills its widgets and closes it; it must be registered before the
// blocking call, which returns only after that. Results are then checked through the return value,
// the dialog's getters or variables the handler filled. The hint and password tests use a fixture
// with cleared flags or a scripted message box service, while the QtUiServiceTest cases open real
// Qt boxes and choosers and look at their text, owner, width and listed files.
class HintBoxTest : public ::testing::Test {
protected:
  void SetUp() override { ResetDontShowAgainFlags(); }
  void TearDown() override { ResetDontShowAgainFlags(); }

  /// Shows \p hint, ticks the box as \p tick and presses \p button.
  bool Answer(int hint, bool tick, const char *button, QString *caption = nullptr,
              QString *text = nullptr) {
    // Captures by value, so the handler holds copies of the caption and text pointers; the
    // caller's strings are filled before ShowHintBox returns.
    AnswerNextDialog([=](QWidget *box) {
      if (caption)
        *caption = box->windowTitle();
      if (text)
        *text = Child<QLabel>(box, "text")->text();
      Child<QCheckBox>(box, "dontShowAgain")->setChecked(tick);
      Child<QPushButton>(box, button)->click();
    });
    // Returns true for the "ok" button and false for "cancel". The folder is passed for each hint,
    // though just the folder hint's test looks for it in the text.
    return ShowHintBox(hint, "/home/u/Documents/Kelvanor");
  }
};

TEST_F(HintBoxTest, TickedBoxAndNoSuppressesTheHint) {
  QString caption;
  // The tick is stored although the answer is No: the result and the suppression are independent.
  EXPECT_FALSE(Answer(HINT_LOW_SIMULATION_SPEED, true, "cancel", &caption));
  EXPECT_EQ(caption, "Low Simulation Speed");
  EXPECT_FALSE(ShouldShowHint(HINT_LOW_SIMULATION_SPEED));
}

TEST_F(HintBoxTest, ClearBoxReenablesASuppressedHint) {
  SetHintSuppressed(HINT_HIGH_PRIORITY, true);
  // The box opens although the hint is suppressed, so ShowHintBox does not consult the flag
  // itself; a caller has to ask ShouldShowHint first.
  EXPECT_TRUE(Answer(HINT_HIGH_PRIORITY, false, "ok"));
  EXPECT_TRUE(ShouldShowHint(HINT_HIGH_PRIORITY));
}

TEST_F(HintBoxTest, ButtonsFollowTheHint) {
  for (int hint : {HINT_LOW_TEACHING_SPEED, HINT_UNDO_DISABLED}) {
    CDontShowAgainDlg box;
    box.SetMessage(hint);
    auto *ok = Child<QPushButton>(&box, "ok");
    auto *cancel = Child<QPushButton>(&box, "cancel");
    const bool yesNo = GetHint(hint).yesNo;
    EXPECT_EQ(ok->text(), yesNo ? "Yes" : "OK");
    // The box is never shown here, so isVisible would be false in both cases. isVisibleTo tells
    // whether the button would appear along with its box.
    EXPECT_EQ(cancel->isVisibleTo(&box), yesNo);
    EXPECT_EQ(cancel->text(), "No");
  }
}

TEST_F(HintBoxTest, FolderHintQuotesTheFolder) {
  QString text;
  EXPECT_TRUE(Answer(HINT_DOCUMENTS_FOLDER_CREATION, false, "ok", nullptr, &text));
  EXPECT_EQ(text, "The folder \"/home/u/Documents/Kelvanor\" does not exist.\n\nShall Kelvanor "
                  "create such a folder?\n\n");
  // FormatHintText ends its lines with CR LF, while the label above holds plain line feeds, so the
  // text is converted on its way into the box.
  EXPECT_EQ(FormatHintText(HINT_DOCUMENTS_FOLDER_CREATION, "/x"),
            "The folder \"/x\" does not exist.\r\n\r\nShall Kelvanor create such a folder?\r\n\r\n");
}

TEST_F(HintBoxTest, NumberBeyondTheTableStoresNoFlag) {
  CDontShowAgainDlg box;
  // The flags have the indices 0 to 14, so 15 is the first number outside them. It gets the
  // general caption "Info", and its tick must neither grow the list nor set a neighbour.
  box.SetMessage(15);
  EXPECT_EQ(box.windowTitle(), "Info");
  Child<QCheckBox>(&box, "dontShowAgain")->setChecked(true);
  box.done(QDialog::Accepted);
  EXPECT_EQ(GetDontShowAgainFlags(), std::vector<uint8_t>(15, 0));
  EXPECT_FALSE(ShouldShowHint(15));
}

TEST_F(HintBoxTest, StoredFlagsKeepTheirCountAndGrowTo15) {
  // One count lies below 15 and one above. Three stored flags grow to 15 with zeros behind them,
  // so flags[14] is 0; twenty stay twenty, and flags[14] is a stored 1.
  for (size_t stored : {size_t(3), size_t(20)}) {
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store);
      ar.WriteCount(stored);
      std::vector<uint8_t> flags(stored, 1);
      ar.Write(flags.data(), flags.size());
    }
    // The block above has ended the storing archive, so its data is in the file before the file is
    // rewound for loading.
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    SerializeDontShowAgainFlags(ar);
    std::vector<uint8_t> flags = GetDontShowAgainFlags();
    EXPECT_EQ(flags.size(), std::max<size_t>(stored, 15));
    EXPECT_EQ(flags[2], 1);
    EXPECT_EQ(flags[14], stored > 14 ? 1 : 0);
  }
}

class PasswordDlgTest : public ::testing::Test {
protected:
  // The dialogs are not handed this object; it has to be alive while they run so that their boxes
  // are answered from the queue instead of waiting for a user.
  CScriptedUiService ui;
};

TEST_F(PasswordDlgTest, DisplayCharactersNeedsNoConfirmation) {
  CSetPasswordDlg dialog(false);
  AnswerNextDialog([](QWidget *d) {
    Child<QLineEdit>(d, "password")->setText("secret");
    Child<QCheckBox>(d, "displayCharacters")->setChecked(true);
    // With the characters readable there is nothing to confirm: the second field disappears, and
    // accept succeeds although it was never filled.
    EXPECT_EQ(Child<QLineEdit>(d, "password")->echoMode(), QLineEdit::Normal);
    EXPECT_FALSE(Child<QLineEdit>(d, "confirmation")->isVisibleTo(d));
    static_cast<QDialog *>(d)->accept();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetPassword(), "secret");
  EXPECT_TRUE(ui.GetBoxes().empty());
}

TEST_F(PasswordDlgTest, MismatchAndEmptyPasswordKeepTheDialogOpen) {
  CSetPasswordDlg dialog(false);
  // Three answers for four accepts: the empty password, the differing case and the attempt after
  // the toggling are each refused with a box; the last accept passes.
  ui.QueueAnswer(IDOK);
  ui.QueueAnswer(IDOK);
  ui.QueueAnswer(IDOK);
  AnswerNextDialog([&dialog](QWidget *) {
    dialog.accept(); // empty
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QLineEdit *>("password")->setText("Secret");
    dialog.findChild<QLineEdit *>("confirmation")->setText("secret");
    dialog.accept(); // case differs
    EXPECT_TRUE(dialog.isVisible());
    // Showing the characters drops the confirmation, clearing asks again.
    dialog.findChild<QCheckBox *>("displayCharacters")->setChecked(true);
    // Ticking and clearing the box must bring the confirmation back into force. Neither an emptied
    // field nor the old "secret" equals "Secret", so the next accept is refused.
    dialog.findChild<QCheckBox *>("displayCharacters")->setChecked(false);
    EXPECT_TRUE(dialog.findChild<QLineEdit *>("confirmation")->isVisibleTo(&dialog));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QLineEdit *>("confirmation")->setText("Secret");
    dialog.accept();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  const auto boxes = ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Password length must be at least one character!");
  EXPECT_EQ(boxes[1].text, "Password confirmation mismatch!");
  EXPECT_EQ(boxes[1].caption, "Consistency check error");
  EXPECT_EQ(boxes[1].type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(boxes[2].text, "Password confirmation mismatch!");
}

TEST_F(PasswordDlgTest, APasswordIsLimitedInBytesAsTheFileIs) {
  // 20 Cyrillic letters fit the field's 32 characters but are 40 bytes; 16
  // are 32 bytes, the key's size and the most the dialog takes (the script
  // functions and the library take 31).
  const QString twenty = QString(20, QChar(0x0416));
  const QString sixteen = QString(16, QChar(0x0416));
  // The limit holds in both modes. The confirmation is filled in open mode too, where it is
  // hidden, which keeps the handler the same for both.
  for (bool openMode : {false, true}) {
    SCOPED_TRACE(openMode ? "open mode" : "set mode");
    CSetPasswordDlg dialog(openMode);
    // The service belongs to the fixture and keeps the box of the first round, so the second has
    // to count from here.
    const size_t before = ui.GetBoxes().size();
    ui.QueueAnswer(IDOK);
    AnswerNextDialog([&dialog, &twenty, &sixteen](QWidget *) {
      for (const char *field : {"password", "confirmation"})
        dialog.findChild<QLineEdit *>(field)->setText(twenty);
      // A line edit cuts text set beyond its maximum length. Finding the 20 letters intact shows
      // that the refusal comes from the check of the bytes and not from the field.
      ASSERT_EQ(dialog.findChild<QLineEdit *>("password")->text(), twenty);
      dialog.accept();
      EXPECT_TRUE(dialog.isVisible());
      for (const char *field : {"password", "confirmation"})
        dialog.findChild<QLineEdit *>(field)->setText(sixteen);
      dialog.accept();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPassword(), sixteen.toStdString());
    EXPECT_EQ(dialog.GetPassword().size(), 32u);
    const auto boxes = ui.GetBoxes();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().text, CSetPasswordDlg::kTooLong);
    EXPECT_EQ(boxes.back().caption, "Consistency check error");
  }
}

TEST_F(PasswordDlgTest, OpenModeHidesTheConfirmationAndOffersTheDefault) {
  CSetPasswordDlg dialog(true);
  ui.QueueAnswer(IDOK);
  AnswerNextDialog([&dialog](QWidget *) {
    EXPECT_FALSE(dialog.findChild<QLineEdit *>("confirmation")->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.findChild<QCheckBox *>("setAsDefault")->isVisibleTo(&dialog));
    // The password is still empty, which uses up the queued answer. The second accept passes with
    // an empty confirmation, since open mode does not compare the two.
    dialog.accept();
    dialog.findChild<QLineEdit *>("password")->setText("x");
    dialog.findChild<QCheckBox *>("setAsDefault")->setChecked(true);
    dialog.accept();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(dialog.IsSetAsDefault());
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Password length must be at least one character!");
}

TEST(SmallDialogsTest, PriorityDialogListsTheSixPrioritiesAndTakesAboveFiveAsNormal) {
  CProcessPrioDlg dialog(9);
  auto *list = Child<QComboBox>(&dialog, "priority");
  ASSERT_EQ(list->count(), 6);
  EXPECT_EQ(list->itemText(0), "Low");
  EXPECT_EQ(list->itemText(5), "Realtime");
  // 9 lies beyond the last index 5 and falls back to 2, the normal priority.
  EXPECT_EQ(list->currentIndex(), 2);
  list->setCurrentIndex(4);
  dialog.accept();
  EXPECT_EQ(dialog.GetIndex(), 4);
}

TEST(SmallDialogsTest, StandbyDialogReturnsTheChosenModes) {
  CCfgSleepModeSuppressionDlg dialog({0, 1, 2});
  EXPECT_EQ(dialog.GetModes(), (std::array<int32_t, 3>{0, 1, 2}));
  // The button names hold the row and then the choice: mode0_2 sets row 0 to 2 and mode2_0 sets
  // row 2 to 0. Row 1 is not touched and keeps its 1.
  Child<QRadioButton>(&dialog, "mode0_2")->setChecked(true);
  Child<QRadioButton>(&dialog, "mode2_0")->setChecked(true);
  EXPECT_EQ(dialog.GetModes(), (std::array<int32_t, 3>{2, 1, 0}));
}

TEST(QtUiServiceTest, MessageBoxAnswersWithThePressedButton) {
  CQtUiService ui;
  AnswerNextDialog([](QWidget *box) {
    auto *message = qobject_cast<QMessageBox *>(box);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->windowTitle(), "Question");
    // The service turns the CR LF of the message into the plain line feed that Qt shows.
    EXPECT_EQ(message->text(), "Go on?\nReally?");
    message->button(QMessageBox::No)->click();
  });
  EXPECT_EQ(ui.MessageBox("Go on?\r\nReally?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
  // Closing the box without pressing a button counts as Cancel.
  AnswerNextDialog([](QWidget *box) { static_cast<QDialog *>(box)->reject(); });
  EXPECT_EQ(ui.MessageBox("Stop?", "", MB_YESNOCANCEL), IDCANCEL);
}

TEST(QtUiServiceTest, ABoxAskedForInADialogBelongsToTheDialog) {
  // A refused value's box over an open dialog keeps the dialog in sight.
  QWidget frame;
  CQtUiService ui(&frame);
  QDialog dialog(&frame);
  dialog.setModal(true);
  dialog.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  QWidget *owner = nullptr;
  auto *timer = new QTimer;
  // An interval of 0 fires whenever the event loop has nothing else to do, so the timer also runs
  // inside the nested loop of the blocking MessageBox call.
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, &owner] {
    // The open dialog is itself the active modal widget until the box appears, so the handler
    // returns on each tick until the cast finds a message box.
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
      return;
    // Stopped before the click so that it cannot fire again. The deletion is deferred because the
    // timer is still emitting its signal.
    timer->stop();
    timer->deleteLater();
    // Read while the box is alive; after the click it may be gone.
    owner = box->parentWidget();
    box->button(QMessageBox::Ok)->click();
  });
  timer->start();
  EXPECT_EQ(ui.MessageBox("Enter a number.", "", MB_OK | MB_ICONEXCLAMATION), IDOK);
  EXPECT_EQ(owner, &dialog);
}

TEST(QtUiServiceTest, BoxesAndChoosersAskedForInAToolWindowBelongToIt) {
  // A file chooser or box that the lesson editor (a tool window) asks for
  // opens over it, so that the focus goes back to it, not to the main
  // window, when the chooser closes.
  QWidget frame;
  frame.show();
  CQtUiService ui(&frame);
  QDialog tool(&frame);
  // A modeless window is not an active modal widget, so the service can find it only as the active
  // window.
  tool.setModal(false);
  tool.show();
  std::vector<QWidget *> owners;
  for (int asked = 0; asked < 2; ++asked) {
    tool.activateWindow();
    QApplication::setActiveWindow(&tool);
    // The window system may activate a window with a delay, so each round waits before it asks for
    // an owner. Otherwise the box could be given to the frame.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tool));
    AnswerNextDialog([&owners](QWidget *dialog) {
      owners.push_back(dialog->parentWidget());
      static_cast<QDialog *>(dialog)->reject();
    });
    if (asked == 0)
      ui.MessageBox("Nothing to delete!", "Error", MB_OK | MB_ICONERROR);
    else
      ui.ChooseSaveFile(SFileDialogOptions{});
  }
  EXPECT_EQ(owners, (std::vector<QWidget *>{&tool, &tool}));
}

TEST(QtUiServiceTest, TabbedFiguresStandInOneColumn) {
  CQtUiService ui;
  QString shown;
  Qt::TextFormat format = Qt::PlainText;
  AnswerNextDialog([&](QWidget *box) {
    // The text and format are copied inside the handler, as the box does not outlive the call.
    auto *message = qobject_cast<QMessageBox *>(box);
    ASSERT_NE(message, nullptr);
    shown = message->text();
    format = message->textFormat();
    message->accept();
  });
  ui.MessageBox("Figures\n\nNeurons:\t\t\t\t3\nContext Neurons (see selection):\t0\n", "Result",
                MB_OK);
  // Tab stops would not line up under a proportional font, so lines with tabs become table rows. A
  // run of tabs counts as one separator: the four behind "Neurons:" and the single one in the next
  // line both lead to a second cell.
  EXPECT_EQ(format, Qt::RichText);
  EXPECT_TRUE(shown.contains("<td>Neurons:</td><td style=\"padding-left:12px\">3</td>"))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains("<td>Context Neurons (see selection):</td><td "
                             "style=\"padding-left:12px\">0</td>"))
      << shown.toStdString();
}

TEST(QtUiServiceTest, BoxesAndDialogsAreWideEnoughForTheirTitles) {
  CQtUiService ui;
  const QString title = "Teacher terminated successfully!";
  int width = 0;
  AnswerNextDialog([&](QWidget *box) {
    width = box->width();
    static_cast<QDialog *>(box)->accept();
  });
  // The message is much shorter than the title, so the text alone would leave the box too narrow.
  ui.MessageBox("Done.", title.toStdString(), MB_OK);
  EXPECT_GE(width, TitleBarWidth(title));

  QDialog dialog;
  dialog.setWindowTitle("Set Process Priority of Kelvanor");
  // Starts narrow so that FitDialogToTitle has to widen it.
  dialog.resize(120, 80);
  FitDialogToTitle(&dialog);
  EXPECT_GE(dialog.width(), TitleBarWidth(dialog.windowTitle()));
}

/// The type list the chooser shows for \p filters.
QStringList ChooserFilters(const std::vector<SFileFilter> &filters) {
  CQtUiService ui;
  QStringList shown;
  AnswerNextDialog([&shown](QWidget *d) {
    auto *chooser = qobject_cast<QFileDialog *>(d);
    ASSERT_NE(chooser, nullptr);
    shown = chooser->nameFilters();
    chooser->reject();
  });
  SFileDialogOptions options;
  options.title = "Open";
  options.filters = filters;
  // A rejected chooser yields no file; the filters were copied before it closed.
  EXPECT_FALSE(ui.ChooseOpenFile(options));
  return shown;
}

TEST(QtUiServiceTest, FileFiltersNameTheirPatternsOnce) {
  EXPECT_EQ(ChooserFilters({{kNetFileFilterText, kNetFileFilterPattern}, {"All Files", "*"}}),
            (QStringList{"Kelvanor Neural Net (*.kvn)", "All Files (*)"}));
}

TEST(QtUiServiceTest, AnyFilePatternListsEveryFileAndIsNamedAsItWorks) {
  // "*.*" means every file, as the editor's picture chooser, the script
  // debugger and a script's file chooser without an extension use it.
  const struct {
    // Qt takes the pattern from the parentheses at the end. "*.*" is turned into "*", semicolons
    // become spaces, and a description that already names its pattern does not get it twice. "(all
    // kinds)" is no pattern, so "(*.png)" is added behind it.
    SFileFilter filter;
    QString shown;
  } cases[] = {
      {{"All Files (*.*)", "*.*"}, "All Files (*)"},
      {{"All Files (*.*)", "*"}, "All Files (*)"},
      {{"(*.*)", "*.*"}, "(*)"},
      {{"Kelvanor CSV (*.csv)", "*.csv"}, "Kelvanor CSV (*.csv)"},
      {{"Image files", "*.png;*.bmp"}, "Image files (*.png *.bmp)"},
      {{"Pictures (all kinds)", "*.png"}, "Pictures (all kinds) (*.png)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ChooserFilters({c.filter}), QStringList{c.shown}) << c.filter.description;
}

/// The names the chooser \p chooser lists in \p folder, once it lists
/// \p expected (or after a generous bound).
QStringList ListedNames(QFileDialog *chooser, const QString &folder, const QStringList &expected) {
  // The list view is found by the object name that Qt's own file dialog gives it; without such a
  // view the result is an empty list.
  auto *view = chooser->findChild<QListView *>("listView");
  if (!view)
    return {};
  QStringList names;
  // The names are compared by the caller, also after the bound.
  (void)QTest::qWaitFor(
      [&] {
        names.clear();
        const QModelIndex parent = view->rootIndex();
        // The model reads folders in the background, so the view may not stand at the folder yet.
        // Its rows are read only once it does.
        if (parent.data(QFileSystemModel::FilePathRole).toString() != folder)
          return false;
        for (int row = 0; row < view->model()->rowCount(parent); ++row)
          names << view->model()->index(row, 0, parent).data().toString();
        // The order in the view does not matter. The sort is case-sensitive, so callers list
        // "README" before "notes.txt".
        names.sort();
        return names == expected;
      },
      10000);
  return names;
}

/// The user picks the next entry of \p chooser's type box.
void ChooseNextFileType(QFileDialog *chooser) {
  auto *types = chooser->findChild<QComboBox *>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  types->setFocus();
  // Chosen by key because QComboBox emits its activated signal for a user's choice and not for
  // setCurrentIndex.
  QTest::keyClick(types, Qt::Key_Down);
}

TEST(QtUiServiceTest, TheProgramFilterListsTheFilesTheUserMayRun) {
  CTempFolder temp;
  const QString folder = QString::fromStdString(temp.Path());
  // Only "run" has execute bits. "tool.exe" has none, so its suffix must not get it into the list
  // of programs.
  for (const auto &[name, mode] : {std::pair{"run", 0755}, std::pair{"notes.txt", 0644},
                                   std::pair{"tool.exe", 0644}}) {
    const std::string path = temp.Path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n";
    std::filesystem::permissions(path, std::filesystem::perms(mode));
  }
  std::filesystem::create_directory(temp.Path() + "/bin");

  CQtUiService ui;
  QStringList programs;
  QStringList all;
  QStringList filters;
  QStringList shown;
  AnswerNextDialog([&](QWidget *d) {
    auto *chooser = qobject_cast<QFileDialog *>(d);
    ASSERT_NE(chooser, nullptr);
    filters = chooser->nameFilters();
    if (auto *types = chooser->findChild<QComboBox *>("fileTypeCombo"))
      for (int i = 0; i < types->count(); ++i)
        shown << types->itemText(i);
    // The folder "bin" stays listed under the program filter, so the user can still walk into it.
    programs = ListedNames(chooser, folder, {"bin", "run"});
    ChooseNextFileType(chooser); // "All Files"
    all = ListedNames(chooser, folder, {"bin", "notes.txt", "run", "tool.exe"});
    chooser->reject();
  });
  // The chooser must open in the folder of the current program, not in "/docs": ListedNames
  // returns nothing while the view stands elsewhere.
  EXPECT_FALSE(ui.ChooseOpenFile(LaunchBrowseOptions(temp.Path() + "/run", "/docs")));
  // Both entries have the pattern "*", so the difference between the two lists cannot come from
  // matching names.
  EXPECT_EQ(filters, (QStringList{"Executable files (*)", "All Files (*)"}));
  EXPECT_EQ(shown, (QStringList{"Executable files", "All Files"}));
  EXPECT_EQ(programs, (QStringList{"bin", "run"}));
  EXPECT_EQ(all, (QStringList{"bin", "notes.txt", "run", "tool.exe"}));
}

TEST(QtUiServiceTest, AllFilesListsFilesWithoutADotInTheirName) {
  CTempFolder temp;
  const QString folder = QString::fromStdString(temp.Path());
  for (const char *name : {"README", "pic.png", "notes.txt"})
    std::ofstream(temp.Path() + "/" + name) << "x";

  CQtUiService ui;
  QStringList pictures;
  QStringList all;
  AnswerNextDialog([&](QWidget *d) {
    auto *chooser = qobject_cast<QFileDialog *>(d);
    ASSERT_NE(chooser, nullptr);
    pictures = ListedNames(chooser, folder, {"pic.png"});
    ChooseNextFileType(chooser); // "All Files (*.*)"
    // Taken literally, "*.*" would demand a dot and leave out "README".
    all = ListedNames(chooser, folder, {"README", "notes.txt", "pic.png"});
    chooser->reject();
  });
  SFileDialogOptions options;
  options.title = "Open";
  options.initialFolder = temp.Path();
  options.filters = {{"Image files", "*.png"}, {"All Files (*.*)", "*.*"}};
  EXPECT_FALSE(ui.ChooseOpenFile(options));
  EXPECT_EQ(pictures, QStringList{"pic.png"});
  EXPECT_EQ(all, (QStringList{"README", "notes.txt", "pic.png"}));
}

TEST(QtUiServiceTest, PasswordGoesThroughThePasswordDialog) {
  CQtUiService ui;
  AnswerNextDialog([](QWidget *d) {
    Child<QLineEdit>(d, "password")->setText("pw");
    Child<QCheckBox>(d, "setAsDefault")->setChecked(true);
    static_cast<QDialog *>(d)->accept();
  });
  // Opening a file uses the mode with the default box and without a confirmation, so one field is
  // enough.
  std::optional<SPasswordEntry> entry = ui.InputPassword(EPasswordPurpose::openFile);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->password, "pw");
  EXPECT_TRUE(entry->setAsDefault);
  AnswerNextDialog([](QWidget *d) { static_cast<QDialog *>(d)->reject(); });
  // A cancelled dialog gives an empty optional, which differs from an entry with an empty
  // password.
  EXPECT_FALSE(ui.InputPassword(EPasswordPurpose::setNew));
}

} // namespace
