//===- DebuggerFrameTest.cpp - The main frame against a scripted peer -----===//
//
// The debugger program with its main window offscreen, a data folder and a
// runtime folder of the test's own, a scripted user, and a scripted main
// program on the real socket that reports the run state the test sets.
//
//===----------------------------------------------------------------------===//

#include "debugger/editor/ChildFrame.h"
#include "support/HangBound.h"
#include "debugger/editor/CustomEditCtrl.h"
#include "debugger/editor/KelvanorScriptDebuggerView.h"
#include "debugger/frame/KelvanorScriptDebuggerApp.h"
#include "debugger/frame/MainFrame.h"
#include "qtcommon/ToolbarCustomizeDialog.h"
#include "qtcommon/ToolbarCustomizer.h"
#include "debugger/output/OutputList.h"
#include "debugger/output/OutputWnd.h"
#include "debugger/output/WatchList.h"
#include "debugger/shell/DebuggerConstants.h"
#include "debugger/shell/KelvanorScriptDebuggerDoc.h"
#include "debugger/shell/OutputRules.h"
#include "platform/AppMessages.h"
#include "support/RuntimeFolder.h"
#include "support/ScriptedUiService.h"
#include "support/TempFolder.h"
#include "tests/debugger/DebuggerTestSupport.h"
#include "tests/debugger/ScriptedMainProgram.h"
#include "tests/qtsupport/QtTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using namespace dbgtest;
namespace fs = std::filesystem;

class DebuggerFrameTest : public ::testing::Test {
protected:
  DebuggerFrameTest() : m_dataHome("XDG_DATA_HOME", m_temp.Path() + "/data") {
    g_showLineNumbers = false;
    // The main program reports the run state the test sets.
    m_main.SetResponder([this](const SReceived &message) -> std::vector<Bytes> {
      switch (message.code) {
      case RDC_HELLO:
        return {IdentityMessage("Kelvanor V15.01")};
      case RDC_QUERY_STATE:
        return {StateMessage(m_debugging.load(), m_running.load(), m_halted.load())};
      case RDC_ENABLE:
        m_debugging.store(message.arguments.bytes.at(0) != 0);
        return {};
      default:
        return {};
      }
    });
  }
  ~DebuggerFrameTest() override { m_app.reset(); }

  bool Start(const std::vector<std::string> &arguments = {}) {
    m_app = std::make_unique<CKelvanorScriptDebuggerApp>();
    return m_app->InitInstance(arguments);
  }
  /// Starts the peer and the program and waits until debugging is on.
  void StartConnected(const std::vector<std::string> &arguments = {}) {
    ASSERT_TRUE(m_main.Start());
    ASSERT_TRUE(Start(arguments));
    ASSERT_TRUE(WaitFor([this] {
      return m_app->GetCommandInputs().connected && m_app->GetCommandInputs().debuggingEnabled;
    }));
  }
  bool WaitFor(const std::function<bool()> &condition, double seconds = kHangBoundSeconds) {
    return WaitUntil(condition, seconds, [] {
      QApplication::processEvents();
      // Closed windows go as they do in the event loop.
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
  }
  /// Sends \p message from the main program and lets the window handle it.
  void Notice(Bytes message) {
    const size_t before = m_main.ReceivedCount();
    ASSERT_TRUE(m_main.Send(std::move(message)));
    // The notice arrives in the window's channel; a little time for the
    // window's own answers.
    WaitFor([] { return false; }, 0.3);
    (void)before;
  }
  /// The messages of code \p code received since the last ClearReceived.
  std::vector<SReceived> ReceivedOf(uint16_t code) {
    std::vector<SReceived> found;
    for (const SReceived &message : m_main.Received())
      if (message.code == code)
        found.push_back(message);
    return found;
  }
  std::string Script(const std::string &name, const std::string &text) {
    const std::string path = m_temp.Path() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  CMainFrame &Frame() { return *m_app->GetMainFrame(); }
  CKelvanorScriptDebuggerView &ActiveView() { return *Frame().ActiveView(); }
  CCustomEditCtrl &ActiveEditor() { return ActiveView().Editor(); }
  /// Presses \p key in the active editor as a user does.
  void Press(const QKeySequence &key) {
    Frame().activateWindow();
    ActiveEditor().setFocus();
    QApplication::processEvents();
    QTest::keySequence(&ActiveEditor(), key);
    QApplication::processEvents();
  }
  void CaretToLine(int line) { ActiveEditor().SetCaretOffset(ActiveEditor().GetLineStart(line)); }

  CTempFolder m_temp;
  CEnvironmentVariable m_dataHome;
  CRuntimeFolder m_runtime;
  CScriptedUiService m_ui;
  CScriptedMainProgram m_main;
  std::atomic<bool> m_debugging{false};
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_halted{false};
  std::unique_ptr<CKelvanorScriptDebuggerApp> m_app;
};

//===----------------------------------------------------------------------===//
// Menus, keys and the tool bar
//===----------------------------------------------------------------------===//

/// Every action reachable from \p menu, sub-menus included.
void CollectActions(QMenu *menu, std::vector<QAction *> &actions) {
  for (QAction *action : menu->actions()) {
    if (action->isSeparator())
      continue;
    actions.push_back(action);
    if (action->menu())
      CollectActions(action->menu(), actions);
  }
}

TEST_F(DebuggerFrameTest, EveryMenuItemKeyAndButtonHasAHandler) {
  ASSERT_TRUE(Start());
  std::vector<QAction *> reachable;
  // The recent files' entries are there while there are files.
  std::vector<std::string> recent;
  for (int i = 1; i <= 8; ++i)
    recent.push_back("/s/" + std::to_string(i) + ".as");
  Frame().SetRecentFiles(recent);
  for (bool scriptOpen : {true, false})
    for (QMenu *menu : Frame().Menus(scriptOpen)) {
      reachable.push_back(menu->menuAction());
      CollectActions(menu, reachable);
    }
  for (QAction *action : Frame().Toolbar()->actions())
    if (!action->isSeparator())
      reachable.push_back(action);
  for (QAction *action : Frame().actions())
    if (!action->shortcuts().isEmpty())
      reachable.push_back(action);
  const std::set<QAction *> paneToggles = {Frame().Toolbar()->toggleViewAction(),
                                           Frame().OutputPane().toggleViewAction()};
  std::set<int> ids;
  for (QAction *action : reachable) {
    bool isNumber = false;
    const int id = action->data().toInt(&isNumber);
    if (!isNumber) {
      // Sub-menus, the bars' own switches and the window list are no
      // commands.
      EXPECT_TRUE(action->menu() || paneToggles.count(action) ||
                  action->parent() != &Frame())
          << action->text().toStdString();
      continue;
    }
    ids.insert(id);
    EXPECT_TRUE(m_app->HasCommandHandler(id)) << id << " " << action->text().toStdString();
  }
  EXPECT_EQ(ids.count(dbgcmd::kCustomize), 1u);
  for (int id = dbgcmd::kUserToolbarFirst; id <= dbgcmd::kUserToolbarLast; ++id)
    EXPECT_EQ(ids.count(id), 0u);
  // Every command of the program's menus is there.
  for (int id : {57600, 57601, 57602, 57603, 57604, 57607, 57609, 57606, 57616, 57665, 57643,
                 57644, 57635, 57634, 57637, 57642, 57636, 57641, 32787, 32788, 32789, 59393, 210,
                 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 32800, 32802, 32818, 57648, 131,
                 32819, 32825, 32827, 32805, 32806, 32807, 32810, 32811, 32812, 32790, 32791,
                 32826, 32828, 32829, 57664, 57680, 57681})
    EXPECT_EQ(ids.count(id), 1u) << id;
  // The tool bar in its order.
  std::vector<int> buttons;
  for (QAction *action : Frame().Toolbar()->actions())
    if (action->objectName() != "customizeButton")
      buttons.push_back(action->isSeparator() ? 0 : action->data().toInt());
  EXPECT_EQ(buttons, (std::vector<int>{57600, 57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 57664,
                                       0, 32819, 32805, 32806, 32807, 0, 32810, 32811, 32812, 0,
                                       32826, 32829}));
  EXPECT_EQ(Frame().Toolbar()->windowTitle(), "Standard");
  EXPECT_EQ(Frame().Action(dbgcmd::kRunContinue)->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(Frame().Action(dbgcmd::kRunContinue)->toolTip(), "Run/Continue");
  EXPECT_EQ(Frame().Action(dbgcmd::kRunContinue)->statusTip(), "Start script or continue debug run");
}

TEST_F(DebuggerFrameTest, TheMenusFollowTheOpenScripts) {
  ASSERT_TRUE(Start());
  auto titles = [this] {
    std::vector<std::string> shown;
    for (QMenu *menu : Frame().Menus(Frame().ShowsScriptMenus()))
      shown.push_back(menu->title().toStdString());
    return shown;
  };
  EXPECT_TRUE(Frame().ShowsScriptMenus());
  EXPECT_EQ(titles(), (std::vector<std::string>{"&File", "&Edit", "&View", "&Window", "Compile",
                                                "Debug", "&Help"}));
  EXPECT_EQ(Frame().windowTitle(), "Kelvanor Script1 - Kelvanor Script Debugger");
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kClose));
  ASSERT_TRUE(WaitFor([this] { return !Frame().ShowsScriptMenus(); }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"&File", "&View", "&Help"}));
  EXPECT_EQ(Frame().windowTitle(), "Kelvanor Script Debugger");
  EXPECT_TRUE(m_app->Documents().empty());
  // Without a script the script window's commands are off; Run/Continue
  // would do nothing.
  EXPECT_FALSE(Frame().Action(dbgcmd::kToggleBreakpoint)->isEnabled());
  EXPECT_FALSE(m_app->RunCommand(dbgcmd::kSave));
}

TEST_F(DebuggerFrameTest, TheWindowMenuOpensAndClosesAgainAndAgain) {
  const std::string first = Script("first.as", "int a;\n");
  const std::string second = Script("second.as", "int b;\n");
  ASSERT_TRUE(Start({first}));
  ASSERT_TRUE(m_app->OpenDocumentFile(second));
  QMenu *window = nullptr;
  for (QAction *action : Frame().menuBar()->actions())
    if (action->menu() && action->text() == "&Window")
      window = action->menu();
  ASSERT_NE(window, nullptr);
  for (int i = 0; i < 50; ++i) {
    window->popup(QPoint(0, 0));
    QApplication::processEvents();
    ASSERT_TRUE(window->isVisible()) << "opening " << i;
    window->hide();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The list names both scripts, the active one checked, and its entries
  // still work.
  window->popup(QPoint(0, 0));
  QApplication::processEvents();
  std::vector<QAction *> entries;
  for (QAction *action : window->actions())
    if (action->isCheckable())
      entries.push_back(action);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[1]->isChecked());
  entries[0]->trigger();
  window->hide();
  EXPECT_EQ(&ActiveView().GetDocument(), m_app->FindDocument(first));
}

TEST_F(DebuggerFrameTest, LooksAreMarkedAndStored) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(m_app->RunCommand(216));
  EXPECT_EQ(Frame().GetApplicationLook(), 216);
  EXPECT_TRUE(Frame().Action(216)->isChecked());
  EXPECT_FALSE(Frame().Action(214)->isChecked());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(68, 68, 68));
  ASSERT_TRUE(m_app->RunCommand(214));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(240, 240, 240));
  // A stored number outside the looks is Office 2007 in its last style.
  Frame().SetApplicationLook(999);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(68, 68, 68));
  ASSERT_TRUE(m_app->RunCommand(214));
}

TEST_F(DebuggerFrameTest, EveryLookKeepsTheMenusTitlesAndPanes) {
  // A look changes colours and drawing only.
  const std::string first = Script("first.as", "int a;\n");
  const std::string second = Script("second.as", "int b;\n");
  StartConnected({first});
  ASSERT_TRUE(m_app->OpenDocumentFile(second));
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kNewWindow));
  Frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  ASSERT_TRUE(WaitFor([this] { return Frame().ConnectionPane()->text().endsWith(": OK"); }));
  // What the window shows, a line each.
  auto shown = [this] {
    std::vector<std::string> lines;
    lines.push_back("title " + Frame().windowTitle().toStdString());
    for (QAction *top : Frame().menuBar()->actions()) {
      lines.push_back("menu " + top->text().toStdString());
      if (top->text() != "&View")
        continue;
      for (QAction *item : top->menu()->actions())
        if (!item->isSeparator())
          lines.push_back("  " + item->text().toStdString());
    }
    for (QMdiSubWindow *window : Frame().ScriptArea()->subWindowList())
      lines.push_back("window " + window->windowTitle().toStdString());
    lines.push_back("connection " + Frame().ConnectionPane()->text().toStdString() +
                    (Frame().ConnectionPane()->isEnabled() ? "" : " (off)"));
    return lines;
  };
  const std::vector<std::string> before = shown();
  ASSERT_EQ(before.front(), "title second.as:2 - Kelvanor Script Debugger");
  for (int id = dbgcmd::kLookFirst; id <= dbgcmd::kLookLast; ++id) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(m_app->RunCommand(id));
    WaitFor([] { return false; }, 0.05);
    EXPECT_EQ(shown(), before);
  }
  // Without a script the short menus stay.
  for (CKelvanorScriptDebuggerDoc *doc : m_app->Documents())
    for (CKelvanorScriptDebuggerView *view : m_app->Views(*doc))
      m_app->ChildOf(view)->close();
  ASSERT_TRUE(WaitFor([this] { return !Frame().ShowsScriptMenus(); }));
  const std::vector<std::string> empty = shown();
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kLookFirst));
  WaitFor([] { return false; }, 0.05);
  EXPECT_EQ(shown(), empty);
  ASSERT_TRUE(m_app->RunCommand(214));
}

TEST_F(DebuggerFrameTest, TheStandardBarShowsEachButtonOnceToAssistiveTools) {
  ASSERT_TRUE(Start());
  Frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(Frame().Toolbar());
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> buttons;
  for (int i = 0; i < bar->childCount(); ++i) {
    QAccessibleInterface *child = bar->child(i);
    ASSERT_NE(child, nullptr);
    // Qt's own button for what does not fit shows only then.
    if (child->object()->objectName() == "qt_toolbar_ext_button")
      continue;
    const std::string name = child->text(QAccessible::Name).toStdString();
    EXPECT_FALSE(child->state().invisible) << i << " " << name;
    if (child->object()->inherits("QToolBarSeparator"))
      continue;
    EXPECT_FALSE(name.empty()) << i;
    buttons.push_back(name);
  }
  // The 17 buttons and the customise button, each once.
  EXPECT_EQ(buttons.size(), 18u);
  EXPECT_EQ(std::set<std::string>(buttons.begin(), buttons.end()).size(), buttons.size());
}

TEST_F(DebuggerFrameTest, TheEditorAndTheOutputListsHaveNamesAScreenReaderSays) {
  ASSERT_TRUE(Start());
  auto name = [](QWidget &widget) {
    return QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Name).toStdString();
  };
  EXPECT_EQ(name(ActiveEditor()), "Script");
  EXPECT_EQ(name(Frame().OutputPane().BuildList()), "Build");
  EXPECT_EQ(name(Frame().OutputPane().DebugList()), "Debug");
  EXPECT_EQ(name(Frame().OutputPane().WatchList()), "Watch");
}

TEST_F(DebuggerFrameTest, LineNumbersAndNewWindowsApplyToEveryEditor) {
  const std::string path = Script("two.as", "int a;\n");
  ASSERT_TRUE(Start({path}));
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kNewWindow));
  std::vector<CKelvanorScriptDebuggerView *> views = m_app->Views(*m_app->Documents()[0]);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(m_app->ChildOf(views[0])->windowTitle(), "two.as:1");
  EXPECT_EQ(m_app->ChildOf(views[1])->windowTitle(), "two.as:2");
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kLineNumbers));
  EXPECT_TRUE(g_showLineNumbers);
  EXPECT_TRUE(Frame().Action(dbgcmd::kLineNumbers)->isChecked());
  for (CKelvanorScriptDebuggerView *view : views)
    EXPECT_EQ(view->Editor().marginWidth(CCustomEditCtrl::kLineNumberMargin), 45);
  // The windows share the text and the markers.
  views[1]->Editor().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0ul, "// x\n");
  EXPECT_EQ(views[0]->Editor().GetRawText(), "// x\nint a;\n");
  views[0]->MarkBreakpoint(1, true);
  EXPECT_TRUE(views[1]->Editor().HasMarker(1, CCustomEditCtrl::kBreakpoint));
  // Closing one window of a modified script does not ask.
  m_app->ChildOf(views[1])->close();
  ASSERT_TRUE(WaitFor([this] { return m_app->Views(*m_app->Documents()[0]).size() == 1; }));
  EXPECT_TRUE(m_ui.GetBoxes().empty());
  EXPECT_EQ(m_app->ChildOf(views[0])->windowTitle(), "two.as*") << "modified";
  // The last one does; Cancel keeps it.
  m_ui.QueueAnswer(IDCANCEL);
  EXPECT_FALSE(m_app->ChildOf(views[0])->close());
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Save changes to two.as?");
}

TEST_F(DebuggerFrameTest, CustomizeOpensTheDialogAndUserImagesComeFromTheCurrentFolder) {
  // Three 16 x 16 images in "UserImages.bmp" of the folder the program
  // starts in.
  const fs::path folder = fs::path(m_temp.Path()) / "start";
  fs::create_directories(folder);
  QImage strip(48, 16, QImage::Format_RGB32);
  strip.fill(Qt::red);
  ASSERT_TRUE(strip.save(QString::fromStdString((folder / "UserImages.bmp").string()), "BMP"));
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  const bool started = Start();
  fs::current_path(before);
  ASSERT_TRUE(started);
  EXPECT_EQ(Frame().Customizer().UserImages().size(), 3u);

  // "Customize..." stands in View > "Toolbars and Docking Windows" and in
  // the bars' context menu, and opens the dialog.
  QMenu *view = Frame().Menus(false)[1];
  QMenu *bars = view->actions().value(0)->menu();
  ASSERT_NE(bars, nullptr);
  Q_EMIT bars->aboutToShow();
  EXPECT_TRUE(bars->actions().contains(Frame().Action(dbgcmd::kCustomize)));
  std::unique_ptr<QMenu> context(static_cast<QMainWindow &>(Frame()).createPopupMenu());
  EXPECT_TRUE(context->actions().contains(Frame().Action(dbgcmd::kCustomize)));
  context.reset();
  Frame().UpdateCommandStates();
  ASSERT_TRUE(Frame().Action(dbgcmd::kCustomize)->isEnabled());
  Frame().Action(dbgcmd::kCustomize)->trigger();
  ASSERT_TRUE(WaitFor([this] { return Frame().Customizer().Dialog() != nullptr; }));
  EXPECT_TRUE(Frame().Customizer().Dialog()->isVisible());
  CheckWindowLook(Frame().Customizer().Dialog(), "debugger_customize.png");

  // A user bar and a moved button are there at the next start.
  const int mine = Frame().Customizer().CreateUserBar("Mine");
  ASSERT_EQ(mine, 1);
  ASSERT_TRUE(Frame().Customizer().InsertButton(size_t(mine), 0, dbgcmd::kCompile));
  ASSERT_TRUE(Frame().Customizer().RemoveButton(0, 0));
  Frame().Customizer().Dialog()->close();
  m_app.reset();
  ASSERT_TRUE(Start());
  ASSERT_EQ(Frame().Customizer().Layout().Count(), 2u);
  EXPECT_EQ(Frame().Customizer().Layout().Bar(1).title, "Mine");
  EXPECT_EQ(Frame().Customizer().Layout().Bar(1).buttons, std::vector<int>{dbgcmd::kCompile});
  EXPECT_EQ(Frame().Customizer().Layout().Bar(0).buttons.front(), dbgcmd::kOpen);
  auto *userBar = Frame().findChild<QToolBar *>(QString("userToolbar%1").arg(dbgcmd::kUserToolbarFirst));
  ASSERT_NE(userBar, nullptr);
  EXPECT_TRUE(userBar->actions().contains(Frame().Action(dbgcmd::kCompile)));
  // Without the picture file no user images are offered.
  EXPECT_TRUE(Frame().Customizer().UserImages().empty());
}

//===----------------------------------------------------------------------===//
// Saving and starting scripts
//===----------------------------------------------------------------------===//

TEST_F(DebuggerFrameTest, ScriptsSaveBackByteForByte) {
  const std::string bytes("// \xff\xfe\r\nint a;\0tail\r\n", 21);
  const std::string path = Script("raw.as", bytes);
  ASSERT_TRUE(Start({path}));
  ActiveEditor().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0ul, "x");
  ActiveEditor().SendScintilla(QsciScintillaBase::SCI_DELETERANGE, 0ul, 1l);
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kSave));
  std::ifstream in(path, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, bytes);
  EXPECT_FALSE(m_app->Documents()[0]->IsModified());
  // A script that cannot be written is reported and stays modified.
  ActiveEditor().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0ul, "y");
  m_ui.QueueFile(m_temp.Path() + "/no/such/folder/x.as");
  m_ui.QueueAnswer(IDOK);
  EXPECT_TRUE(m_app->RunCommand(dbgcmd::kSaveAs));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_NE(m_ui.GetBoxes()[0].text.find("Cannot save the script"), std::string::npos);
  EXPECT_EQ(m_app->Documents()[0]->GetPathName(), path);
  EXPECT_TRUE(m_app->Documents()[0]->IsModified());
}

// A big script is written while the window goes on with what it was sent
// (painting, the link's notices); a close that came meanwhile is done after
// the save, without asking again.
TEST_F(DebuggerFrameTest, ABigScriptIsSavedWhileTheWindowGoesOn) {
  std::string bytes;
  while (bytes.size() < (size_t(6) << 20))
    bytes += "int a = 1; // \xe4 a line of the big script\r\n";
  const std::string path = Script("big.as", bytes);
  ASSERT_TRUE(Start({path}));
  ActiveEditor().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0ul, "x");
  bytes.insert(0, "x");
  CKelvanorScriptDebuggerDoc &doc = *m_app->Documents()[0];
  ASSERT_TRUE(doc.IsModified());
  int handled = 0;
  bool savingWhenHandled = false;
  QMetaObject::invokeMethod(
      &Frame(),
      [&] {
        ++handled;
        savingWhenHandled = doc.IsModified();
      },
      Qt::QueuedConnection);
  QMetaObject::invokeMethod(&Frame(), &QWidget::close, Qt::QueuedConnection);
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kSave));
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(savingWhenHandled);
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(Frame().isVisible());
  std::ifstream in(path, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(saved == bytes);
  QApplication::processEvents();
  EXPECT_FALSE(Frame().isVisible());
  EXPECT_TRUE(m_ui.GetBoxes().empty());
}

// A FIFO is no script: opening one and saving onto one are refused, and the
// box says why.
TEST_F(DebuggerFrameTest, AFifoIsRefusedAsAScriptWithTheReason) {
  const std::string fifo = m_temp.Path() + "/pipe.as";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string path = Script("kept.as", "int a;\n");
  ASSERT_TRUE(Start({path}));
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(m_app->OpenDocumentFile(fifo));
  m_ui.QueueFile(fifo);
  m_ui.QueueAnswer(IDOK);
  EXPECT_TRUE(m_app->RunCommand(dbgcmd::kSaveAs));
  ASSERT_EQ(m_ui.GetBoxes().size(), 2u);
  const std::string why = ": not a regular file (a FIFO, a device or a socket).";
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Cannot open the script " + fifo + why);
  EXPECT_EQ(m_ui.GetBoxes()[1].text, "Cannot save the script " + fifo + why);
  EXPECT_EQ(m_app->Documents().size(), 1u);
  EXPECT_EQ(m_app->Documents()[0]->GetPathName(), path);
}

TEST_F(DebuggerFrameTest, RunOnAModifiedNewScriptAsksForANameAndCancellingSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  ActiveEditor().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0ul, "void main() {}\n");
  Frame().OutputPane().AddBuildText("old report\n");
  m_main.ClearReceived();
  m_ui.QueueFile(std::nullopt);
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kRunContinue));
  EXPECT_EQ(m_ui.GetQuestions().size(), 1u);
  EXPECT_EQ(Frame().OutputPane().BuildList().count(), 0);
  WaitFor([] { return false; }, 0.3);
  EXPECT_TRUE(ReceivedOf(RDC_RUN_SCRIPT).empty());

  // Named: saved, then run.
  const std::string path = m_temp.Path() + "/new.as";
  m_ui.QueueFile(path);
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kRunContinue));
  ASSERT_TRUE(WaitFor([this] { return !ReceivedOf(RDC_RUN_SCRIPT).empty(); }));
  EXPECT_EQ(ReceivedOf(RDC_RUN_SCRIPT)[0].arguments.strings[0], path);
  EXPECT_TRUE(fs::exists(path));
  // Compile sends the path the same way.
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kCompile));
  ASSERT_TRUE(WaitFor([this] { return !ReceivedOf(RDC_COMPILE_SCRIPT).empty(); }));
  // The report arrives on the Build tab.
  Frame().OutputPane().ShowTab(COutputWnd::kWatchTab);
  Notice(CMainMessage(RKC_OUTPUT).Str(path + " (1, 13) : ERR : Expected '{'\n").Take());
  EXPECT_EQ(Frame().OutputPane().Tabs().currentIndex(), COutputWnd::kBuildTab);
  EXPECT_EQ(Frame().OutputPane().BuildList().Lines(),
            std::vector<std::string>{path + " (1, 13) : ERR : Expected '{'"});
}

TEST_F(DebuggerFrameTest, DebugCommandsSendTheirCodesOnlyWhileTheyMay) {
  const std::string path = Script("d.as", "void main()\n{\n}\n");
  ASSERT_NO_FATAL_FAILURE(StartConnected({path}));
  m_main.ClearReceived();
  // Not running: Break, Stop and the steps are off.
  for (int id : {dbgcmd::kBreak, dbgcmd::kStop, dbgcmd::kStepInto})
    EXPECT_FALSE(m_app->RunCommand(id)) << id;
  m_running = true;
  ASSERT_TRUE(WaitFor([this] { return m_app->GetCommandState(dbgcmd::kBreak).enabled; }));
  EXPECT_FALSE(m_app->GetCommandState(dbgcmd::kRunContinue).enabled);
  EXPECT_FALSE(m_app->GetCommandState(dbgcmd::kStepOver).enabled);
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kBreak));
  m_halted = true;
  ASSERT_TRUE(WaitFor([this] { return m_app->GetCommandState(dbgcmd::kStepOver).enabled; }));
  EXPECT_FALSE(m_app->GetCommandState(dbgcmd::kBreak).enabled);
  for (int id : {dbgcmd::kStepInto, dbgcmd::kStepOver, dbgcmd::kStepOut, dbgcmd::kRunContinue,
                 dbgcmd::kStop})
    ASSERT_TRUE(m_app->RunCommand(id)) << id;
  ASSERT_TRUE(WaitFor([this] { return !ReceivedOf(RDC_STOP).empty(); }));
  std::vector<uint16_t> sent;
  for (uint16_t code : m_main.ReceivedCodes())
    if (code != RDC_QUERY_STATE)
      sent.push_back(code);
  EXPECT_EQ(sent, (std::vector<uint16_t>{RDC_BREAK, RDC_STEP_INTO, RDC_STEP_OVER, RDC_STEP_OUT,
                                         RDC_CONTINUE, RDC_STOP}));
  EXPECT_EQ(Frame().ConnectionPane()->text(), "Connected: Kelvanor V15.01: OK");
}

TEST_F(DebuggerFrameTest, ClearWatchWindowFollowsTheNamesWithoutAMenuShown) {
  // Assistive tools read and press menu items without opening the menus:
  // the state follows a typed name at once, not at the next state poll.
  ASSERT_TRUE(Start());
  Frame().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frame()));
  QAction *clear = Frame().Action(dbgcmd::kClearWatch);
  EXPECT_FALSE(clear->isEnabled());
  CWatchList &grid = Frame().OutputPane().WatchList();
  Frame().OutputPane().ShowTab(COutputWnd::kWatchTab);
  grid.setCurrentCell(2, 0);
  grid.editItem(grid.item(2, 0));
  auto *cellEditor = grid.viewport()->findChild<QLineEdit *>();
  ASSERT_NE(cellEditor, nullptr);
  QTest::keyClicks(cellEditor, "counter");
  QTest::keyClick(cellEditor, Qt::Key_Return);
  // The edit is committed, and the state shown, from the event loop.
  for (int i = 0; i < 2; ++i)
    QApplication::processEvents();
  ASSERT_EQ(grid.Name(2), "counter");
  EXPECT_TRUE(clear->isEnabled());
  // A name dropped on the grid, and the last one emptied.
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kClearWatch));
  EXPECT_FALSE(clear->isEnabled());
  ASSERT_TRUE(grid.DropName("total"));
  QApplication::processEvents();
  EXPECT_TRUE(clear->isEnabled());
  const std::vector<std::string> names = grid.Names();
  const auto row = std::find(names.begin(), names.end(), "total") - names.begin();
  ASSERT_LT(size_t(row), names.size());
  grid.SetName(int(row), "");
  QApplication::processEvents();
  ASSERT_FALSE(Frame().OutputPane().HasWatchNames()) << "the dropped name's row " << row;
  EXPECT_FALSE(clear->isEnabled());
}

//===----------------------------------------------------------------------===//
// Breakpoints and halts
//===----------------------------------------------------------------------===//

TEST_F(DebuggerFrameTest, F9SendsTheScriptLineAndNothingForABlankLine) {
  const std::string path = Script("bp.as", "int a = 1;\n   \nint b = 2;\nint c = 3;\n");
  ASSERT_NO_FATAL_FAILURE(StartConnected({path}));
  m_main.ClearReceived();
  CaretToLine(0);
  Press(QKeySequence(Qt::Key_F9));
  ASSERT_TRUE(WaitFor([this] { return !ReceivedOf(RDC_ADD_BREAKPOINT).empty(); }));
  SReceived added = ReceivedOf(RDC_ADD_BREAKPOINT)[0];
  EXPECT_EQ(added.arguments.strings[0], path);
  EXPECT_EQ(added.arguments.longs[0], 1u);
  EXPECT_TRUE(ActiveEditor().HasMarker(0, CCustomEditCtrl::kBreakpoint));
  CaretToLine(1);
  Press(QKeySequence(Qt::Key_F9));
  WaitFor([] { return false; }, 0.3);
  EXPECT_EQ(ReceivedOf(RDC_ADD_BREAKPOINT).size(), 1u);
  EXPECT_FALSE(ActiveEditor().HasMarker(1, CCustomEditCtrl::kBreakpoint));
  CaretToLine(0);
  Press(QKeySequence(Qt::Key_F9));
  ASSERT_TRUE(WaitFor([this] { return !ReceivedOf(RDC_REMOVE_BREAKPOINT).empty(); }));
  EXPECT_EQ(ReceivedOf(RDC_REMOVE_BREAKPOINT)[0].arguments.longs[0], 1u);

  // Deleting a breakpoint's line drops its marker (and the main program's
  // breakpoint with it).
  CaretToLine(2);
  Press(QKeySequence(Qt::Key_F9));
  ASSERT_TRUE(ActiveEditor().HasMarker(2, CCustomEditCtrl::kBreakpoint));
  ActiveEditor().SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(ActiveEditor().GetLineStart(2)),
                               long(ActiveEditor().GetLineStart(3)));
  Press(QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(ActiveEditor().GetRawText(), "int a = 1;\n   \nint c = 3;\n");
  EXPECT_TRUE(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kBreakpoint).empty());

  // Remove All Breakpoints clears every editor and tells the main program.
  ActiveView().MarkBreakpoint(0, true);
  m_main.ClearReceived();
  ASSERT_TRUE(m_app->RunCommand(dbgcmd::kRemoveAllBreakpoints));
  EXPECT_TRUE(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kBreakpoint).empty());
  EXPECT_TRUE(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kBreakpointLine).empty());
  ASSERT_TRUE(WaitFor([this] { return !ReceivedOf(RDC_REMOVE_ALL_BREAKPOINTS).empty(); }));
}

// Editing moves breakpoint markers with their lines; the main program's
// breakpoints follow them, so that every breakpoint it holds is one the user
// sees (and can remove), and a halt in a script edited since its run started
// says that the lines may no longer match. The tab shows the script is
// modified.
TEST_F(DebuggerFrameTest, BreakpointsFollowTheMarkersWhenTheTextIsEdited) {
  const std::string path =
      Script("follow.as", "void main()\n{\n  int a = 1;\n  a = 2;\n  a = 3;\n}\n");
  // The main program confirms what it is sent, as the real one does.
  m_main.SetResponder([this](const SReceived &message) -> std::vector<Bytes> {
    switch (message.code) {
    case RDC_HELLO:
      return {IdentityMessage("Kelvanor V15.01")};
    case RDC_QUERY_STATE:
      return {StateMessage(m_debugging.load(), m_running.load(), m_halted.load())};
    case RDC_ENABLE:
      m_debugging.store(message.arguments.bytes.at(0) != 0);
      return {};
    case RDC_ADD_BREAKPOINT:
    case RDC_REMOVE_BREAKPOINT:
      return {CMainMessage(message.code == RDC_ADD_BREAKPOINT ? RKC_BREAKPOINT_ADDED : RKC_BREAKPOINT_REMOVED)
                  .Str(message.arguments.strings.at(0))
                  .Long(message.arguments.longs.at(0))
                  .Take()};
    default:
      return {};
    }
  });
  ASSERT_NO_FATAL_FAILURE(StartConnected({path}));
  auto lines = [this](uint16_t code) {
    std::vector<uint32_t> found;
    for (const SReceived &message : ReceivedOf(code))
      found.push_back(message.arguments.longs.at(0));
    return found;
  };
  CaretToLine(3); // script line 4: "a = 2;"
  Press(QKeySequence(Qt::Key_F9));
  ASSERT_TRUE(WaitFor([&] { return lines(RDC_ADD_BREAKPOINT) == std::vector<uint32_t>{4}; }));
  WaitFor([] { return false; }, 0.3); // the confirmation
  const QString title = Frame().ActiveChild()->windowTitle();
  EXPECT_FALSE(title.endsWith("*"));

  // Two lines typed above it: the marker goes to script line 6, and so
  // does the main program's breakpoint, a line at a time.
  m_main.ClearReceived();
  CaretToLine(2);
  Press(QKeySequence(Qt::Key_Return));
  Press(QKeySequence(Qt::Key_Return));
  ASSERT_TRUE(WaitFor([&] { return lines(RDC_ADD_BREAKPOINT) == std::vector<uint32_t>{5, 6}; }));
  EXPECT_EQ(lines(RDC_REMOVE_BREAKPOINT), (std::vector<uint32_t>{4, 5}));
  WaitFor([] { return false; }, 0.3);
  EXPECT_EQ(ActiveView().BreakpointLines(), std::vector<int>{5}) << "the confirmations keep the marker";
  EXPECT_EQ(Frame().ActiveChild()->windowTitle(), title + "*");

  // Removing the marker where it is now removes the main program's.
  m_main.ClearReceived();
  CaretToLine(5);
  Press(QKeySequence(Qt::Key_F9));
  ASSERT_TRUE(WaitFor([&] { return lines(RDC_REMOVE_BREAKPOINT) == std::vector<uint32_t>{6}; }));
  EXPECT_TRUE(lines(RDC_ADD_BREAKPOINT).empty());

  // A run halts in the script that was edited since it started.
  Press(QKeySequence(Qt::Key_F9));
  m_running = true;
  Notice(CMainMessage(RKC_SESSION_STARTED).Str(path).Take());
  CaretToLine(0);
  Press(QKeySequence(Qt::Key_Return));
  m_halted = true;
  Notice(CMainMessage(RKC_HALTED_AT).Str(path).Long(4).Long(0).Take());
  const std::vector<std::string> debug = Frame().OutputPane().DebugList().Lines();
  EXPECT_NE(std::find(debug.begin(), debug.end(), EditedScriptNote(path)), debug.end());
}

TEST_F(DebuggerFrameTest, BreakpointNoticesMarkTheEditorLineBelowTheScriptLine) {
  const std::string shown = Script("shown.as", "a;\nb;\nc;\n");
  const std::string other = Script("other.as", "x;\ny;\n");
  ASSERT_NO_FATAL_FAILURE(StartConnected({shown}));
  CChildFrame *active = Frame().ActiveChild();
  Notice(CMainMessage(RKC_BREAKPOINT_ADDED).Str(shown).Long(1).Take());
  EXPECT_EQ(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kBreakpoint), std::vector<int>{0});
  EXPECT_EQ(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kBreakpointLine), std::vector<int>{0});
  Notice(CMainMessage(RKC_BREAKPOINT_ADDED).Str(shown).Long(0).Take());
  Notice(CMainMessage(RKC_BREAKPOINT_ADDED).Str(shown).Long(99).Take());
  EXPECT_EQ(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kBreakpoint), std::vector<int>{0});
  // A moved breakpoint: old line 1 loses it, new line 3 gets it; an old
  // line 0 changes nothing.
  Notice(CMainMessage(RKC_BREAKPOINT_MOVED).Str(shown).Long(1).Long(3).Take());
  EXPECT_EQ(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kBreakpoint), std::vector<int>{2});
  Notice(CMainMessage(RKC_BREAKPOINT_MOVED).Str(shown).Long(0).Long(2).Take());
  EXPECT_EQ(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kBreakpoint), std::vector<int>{2});
  Notice(CMainMessage(RKC_BREAKPOINT_REMOVED).Str(shown).Long(3).Take());
  EXPECT_TRUE(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kBreakpoint).empty());
  // A script that is not open opens without becoming the active window.
  Notice(CMainMessage(RKC_BREAKPOINT_ADDED).Str(other).Long(2).Take());
  ASSERT_EQ(m_app->Documents().size(), 2u);
  EXPECT_EQ(Frame().ActiveChild(), active);
  CKelvanorScriptDebuggerDoc *opened = m_app->FindDocument(other);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(m_app->FirstView(*opened)->BreakpointLines(), std::vector<int>{1});
  // A path that is not byte-equal is another script; one that cannot be
  // read gives the open error.
  m_ui.QueueAnswer(IDOK);
  Notice(CMainMessage(RKC_BREAKPOINT_ADDED).Str(m_temp.Path() + "/missing.as").Long(1).Take());
  EXPECT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_app->Documents().size(), 2u);
}

TEST_F(DebuggerFrameTest, AHaltMarksTheLineAndAsksForTheWatchValues) {
  const std::string first = Script("first.as", "void main()\n{\n  int a = 1;\n  a = 2;\n}\n");
  const std::string second = Script("second.as", "int x;\n");
  ASSERT_NO_FATAL_FAILURE(StartConnected({first}));
  ASSERT_TRUE(m_app->OpenDocumentFile(second));
  CKelvanorScriptDebuggerView *firstView = m_app->FirstView(*m_app->FindDocument(first));
  firstView->MarkBreakpoint(3, true);
  Frame().OutputPane().SetWatchNames({"a", "", "b", "c"});
  Frame().OutputPane().DebugList().AddLine("old trace");
  m_main.ClearReceived();

  // The run starts: the editors' breakpoints are sent again and the
  // debugged script's window becomes the active one.
  m_running = true;
  Notice(CMainMessage(RKC_SESSION_STARTED).Str(first).Take());
  ASSERT_TRUE(WaitFor([this] { return !ReceivedOf(RDC_ADD_BREAKPOINT).empty(); }));
  std::vector<uint16_t> codes;
  for (uint16_t code : m_main.ReceivedCodes())
    if (code != RDC_QUERY_STATE)
      codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{RDC_REMOVE_ALL_BREAKPOINTS, RDC_ADD_BREAKPOINT}));
  EXPECT_EQ(ReceivedOf(RDC_ADD_BREAKPOINT)[0].arguments.longs[0], 4u);
  EXPECT_EQ(Frame().ActiveView(), firstView);
  EXPECT_EQ(Frame().OutputPane().DebugList().count(), 0);
  Notice(CMainMessage(RKC_TRACE).Str("traced (1, 2) text").Take());
  EXPECT_EQ(Frame().OutputPane().DebugList().Lines(), std::vector<std::string>{"traced (1, 2) text"});

  // It halts at line 3 of the first script while the second is active.
  ASSERT_TRUE(m_app->OpenDocumentFile(second));
  m_main.ClearReceived();
  m_halted = true;
  Notice(CMainMessage(RKC_HALTED_AT).Str(first).Long(3).Long(0).Take());
  EXPECT_EQ(Frame().ActiveView(), firstView);
  EXPECT_EQ(firstView->Editor().GetMarkerLines(CCustomEditCtrl::kCurrentLine), std::vector<int>{2});
  EXPECT_EQ(firstView->Editor().GetCaretLine(), 2);
  ASSERT_TRUE(WaitFor([this] { return ReceivedOf(RDC_EVALUATE).size() == 3; }));
  std::vector<std::string> asked;
  for (const SReceived &message : ReceivedOf(RDC_EVALUATE)) {
    asked.push_back(message.arguments.strings[0]);
    EXPECT_EQ(message.arguments.bytes[0], 0u) << "tag 0: the watch grid";
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "c"}));

  // The values: red for a change, black when the same again, blue "???".
  CWatchList &grid = Frame().OutputPane().WatchList();
  Notice(CMainMessage(RKC_VALUE).Str("a").Byte(0).Byte(1).Str("1").Take());
  Notice(CMainMessage(RKC_VALUE).Str("b").Byte(0).Byte(0).Str("").Take());
  EXPECT_EQ(grid.ValueText(0), "1");
  EXPECT_EQ(grid.ValueColour(0), EWatchColour::red);
  EXPECT_EQ(grid.ValueText(2), "???");
  EXPECT_EQ(grid.ValueColour(2), EWatchColour::blue);
  Notice(CMainMessage(RKC_VALUE).Str("a").Byte(0).Byte(1).Str("1").Take());
  EXPECT_EQ(grid.ValueColour(0), EWatchColour::black);
  // Tag 1 reaches only the editors' tips, tag 2 nobody.
  Notice(CMainMessage(RKC_VALUE).Str("a").Byte(1).Byte(1).Str("7").Take());
  Notice(CMainMessage(RKC_VALUE).Str("a").Byte(2).Byte(1).Str("8").Take());
  EXPECT_EQ(grid.ValueText(0), "1");

  if (const char *folder = std::getenv("KV_GRAB_DIR")) {
    ASSERT_TRUE(m_app->RunCommand(dbgcmd::kLineNumbers));
    Frame().OutputPane().ShowTab(COutputWnd::kWatchTab);
    Frame().resize(1000, 720);
    QApplication::processEvents();
    Frame().grab().save(QString::fromUtf8(folder) + "/DebuggerHalted.png");
  }

  // A line 0 halt goes to line 1; resuming removes the marker.
  Notice(CMainMessage(RKC_HALTED_AT).Str(first).Long(0).Long(0).Take());
  EXPECT_EQ(firstView->Editor().GetMarkerLines(CCustomEditCtrl::kCurrentLine), std::vector<int>{0});
  m_halted = false;
  Notice(CMainMessage(RKC_RESUMED).Take());
  EXPECT_TRUE(firstView->Editor().GetMarkerLines(CCustomEditCtrl::kCurrentLine).empty());
  // A halt in a script that is not open opens it.
  const std::string third = Script("third.as", "a;\nb;\n");
  m_halted = true;
  Notice(CMainMessage(RKC_HALTED_AT).Str(third).Long(2).Long(0).Take());
  ASSERT_NE(m_app->FindDocument(third), nullptr);
  EXPECT_EQ(Frame().ActiveView(), m_app->FirstView(*m_app->FindDocument(third)));
  EXPECT_EQ(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kCurrentLine), std::vector<int>{1});
  // The run ends: no current line anywhere.
  m_running = m_halted = false;
  Notice(CMainMessage(RKC_SESSION_ENDED).Take());
  for (CKelvanorScriptDebuggerDoc *doc : m_app->Documents())
    EXPECT_TRUE(m_app->FirstView(*doc)->Editor().GetMarkerLines(CCustomEditCtrl::kCurrentLine).empty());
}

// A halt at a line the script does not have leaves the markers as they are;
// values show without their line end; a lost link takes the current line
// away, also when the next main program is connected by then.
TEST_F(DebuggerFrameTest, HaltMarkersStayForALineBeyondTheEndAndGoWithTheLink) {
  const std::string script = Script("halted.as", "void main()\n{\n  int a = 1;\n}\n");
  ASSERT_NO_FATAL_FAILURE(StartConnected({script}));
  Frame().OutputPane().SetWatchNames({"a"});
  m_running = m_halted = true;
  Notice(CMainMessage(RKC_SESSION_STARTED).Str(script).Take());
  Notice(CMainMessage(RKC_HALTED_AT).Str(script).Long(3).Long(0).Take());
  EXPECT_EQ(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kCurrentLine), std::vector<int>{2});
  Notice(CMainMessage(RKC_HALTED_AT).Str(script).Long(40).Long(0).Take());
  EXPECT_EQ(ActiveEditor().GetMarkerLines(CCustomEditCtrl::kCurrentLine), std::vector<int>{2});
  EXPECT_EQ(ActiveEditor().GetCaretLine(), 2);

  Notice(CMainMessage(RKC_VALUE).Str("a").Byte(0).Byte(1).Str("1\n").Take());
  EXPECT_EQ(Frame().OutputPane().WatchList().ValueText(0), "1");

  m_main.Stop();
  ASSERT_TRUE(WaitFor([this] {
    return ActiveEditor().GetMarkerLines(CCustomEditCtrl::kCurrentLine).empty();
  })) << "the current line stayed after the link was lost";
}

TEST_F(DebuggerFrameTest, ADoubleClickedReportLineOpensTheScriptAtItsLineAndColumn) {
  const std::string target = Script("target.as", "line one\nline two is long\nline three\n");
  ASSERT_TRUE(Start());
  COutputList &build = Frame().OutputPane().BuildList();
  Frame().OutputPane().AddBuildText(target + " (2, 6) : ERR : Something\n" + target + " (0, 3) : x\n");
  build.OpenLine(0);
  ASSERT_TRUE(WaitFor([this, &target] { return m_app->FindDocument(target) != nullptr; }));
  ASSERT_TRUE(WaitFor([this, &target] {
    return Frame().ActiveView() == m_app->FirstView(*m_app->FindDocument(target));
  }));
  EXPECT_EQ(ActiveEditor().GetCaretOffset(), ActiveEditor().GetLineStart(1) + 5);
  build.OpenLine(1);
  ASSERT_TRUE(WaitFor([this] { return ActiveEditor().GetCaretOffset() == 0; }));
  EXPECT_EQ(m_app->Documents().size(), 2u) << "the open script is used again";
}

} // namespace
