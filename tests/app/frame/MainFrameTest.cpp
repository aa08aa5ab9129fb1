// The main window: its menu bar against the menu as written down below, every
// accelerator key reaching its command, the tool bars docked and shown again,
// the WebLink notice boxes, the command routing and the frame's small rules.

#include "tests/app/AppTestSupport.h"
#include "support/HangBound.h"

#include "app/frame/AppLooks.h"
#include "app/common/CommandIds.h"
#include "app/frame/CommandRouter.h"
#include "app/frame/FrameMenus.h"
#include "document/display/StatusTexts.h"
#include "app/frame/FrameRules.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MyMFCToolBar.h"
#include "app/common/QtUiService.h"
#include "app/weblink/WebLinkNoticeReporter.h"
#include "core/HostAddress.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "qtcommon/LockKeyPanes.h"
#include "support/ScriptedUiService.h"
#include "training/TeachRunState.h"
#include "weblink/KelvanorClient.h"
#include "weblink/Publisher.h"
#include "weblink/WebLinkProtocol.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace weblink;

namespace {

//===----------------------------------------------------------------------===//
// The menu bar as the user's manual lists it: "text" number, "|" separator,
// [ ... ] submenu. The list of bars (59392) is filled at run time.
//===----------------------------------------------------------------------===//

const char *const kMenuLines[] = {
    R"m("&File": "&New\tCtrl+N" 57600; "&Open...\tCtrl+O" 57601; "&Save\tCtrl+S" 57603; "Save &As..." 57604 | "Add Net to Current Net..." 32899; "Export..." 32870 | "Set File Password (Encryption)..." 32974; "Remove File Password (Encryption)" 32975 | "Set Default Password (Encryption)..." 32972; "Remove Default Password (Encryption)" 32973 | "&Print...\tCtrl+P" 57607; "Print Pre&view" 57609; "P&rint Setup..." 57606 | "CSV file separator settings..." 32959 | "Reset to default settings..." 33010 | "Recent File" 57616 | "E&xit" 57665)m",
    R"m("&Edit": "&Undo\tCtrl+Z" 57643; "&Redo\tCtrl+Y" 57644; "Set Undo Buffer Size..." 32869 | "&Copy\tCtrl+C" 57634; "&Paste\tCtrl+V" 57637; "Paste Neuron Activations\tAlt + V" 32828; "&Delete\t<Del>" 32774 | "Select..." [ "Select &All\tCtrl+A" 57642 | "Select Round Robin Links" 32829 | "Select Output Links\tCtrl + Alt + O" 32845; "Select Input Links\tCtrl + Alt + I" 32846 | "Select Destination Neurons/Groups\tCtrl + Alt + D" 32916; "Select Source Neurons/Groups\tCtrl + Alt + S" 32915 | "Select Next Neurons/Groups\tCtrl + Alt + N" 32917; "Select Previous Neurons/Groups\tCtrl + Alt + P" 32918; "Trace Selection Downwards\tDOWN ARROW" 32919; "Trace Selection  Upwards\tUP ARROW" 32920 | "Select Links FROM Extra Selection" 32847; "Select Links TO Extra Selection" 32848 | "Link Auto Selection FROM Extra Selection (by Thresholds)" 32873; "Link Auto Selection TO Extra Selection (by Thresholds)" 32875; "Link Auto Selection Thresholds..." 32872 | "Neuron Auto Selection (by Thresholds)\tAlt + A" 32825; "Neuron Auto Selection Thresholds..." 32824 | "Select Neurons of Current Relation" 33081; "Select Sub Net of Current Relation" 32993; "Select Head Neurons of Current Relation/Sub Net" 32996; "Select Tail Neurons of Current Relation/Sub Net" 32997 | "Select Convolutions" 33001 ] | "Extra Selection..." [ "Apply E&xtra Selection\tCtrl+E" 32784; "Add to Extra Selection\tAlt+E" 32924; "Remove from Extra Selection" 32925; "Select Extra Selection" 32926; "Cl&ear Extra Selection" 32785 ] | "Connect..." [ "Connect &FROM Extra Selection" 32786; "Connect &TO Extra Selection" 32787 | "Random Connect FROM Extra Selection..." 32823; "Random Connect TO Extra Selection..." 32822 | "1:1 Connect FROM Extra Selection" 32910; "1:1 Connect TO Extra Selection" 32911 | "Matrix Connect FROM Extra Selection..." 32912; "Matrix Connect TO Extra Selection..." 32913 | "Interconnect all layers downwards" 32957 ] | "Convolutions..." [ "Establish Convolution (Share Weight/Threshold)" 33003; "Remove Convolution(s) (Break Weight/Threshold Shares)" 33004 ] | "Align &vertically" 32788; "Align &horizontally" 32789 | "Equal Spaces Vertical" 32793; "Equal Spaces Horizontal " 32792 | "Snap Selection to Grid" 32799 | "Properties..." 32794; "Default Pr&operties..." 32795 | "Lock Core Properties" 32810; "Unlock Core Properties" 32811 | "Neuron Auto Naming..." 32903; "Grouping" [ "Group Element(s)" 32965; "Add to Extra Selected Group" 33011; "Uncollapse Group(s)" 32966; "Collapse Group(s)" 32967; "Ungroup Element(s)" 32969; "Select Group Members" 32971; "Edit Owning Group(s)..." 32998; "Auto-Arrange Proxy Ports" 33009 ]; "Edit Current Group Relation..." 33000 | "Configure Multi Threading..." 32978)m",
    R"m("Vie&w": "&Application Look" [ "Windows &2000" 33127; "Office &XP" 33128; "&Windows XP" 33129; "Windows 7" 33138; "Office 200&3" 33130; "Visual Studio.NET 200&5" 33131; "Visual Studio.NET 2008" 33137; "Office 200&7" [ "&Blue Style" 33132; "B&lack Style" 33133; "&Silver Style" 33134; "&Aqua Style" 33135 ] ] | "Zoom &In\tCtrl + Push Mouse Wheel" 32775; "Zoom &out\tCtrl + Pull Mouse Wheel" 32776; "Zoom &1:1" 32777; "&Center" 32778; "Zoom &Rect" 32779; "Zoom &Fit" 32790 | "Standard selection mode" 32780 | "S&how Links\tCtrl + L" 32804; "Show Activation Spikes on Links" 32831; "Show Fire Indicators" 32867; "Show Winner Neuron" 32888; "Draw &Links in foreground" 32783; "Show Layer Info" 32865; "Use Display Cache" 32842; "Black Background (with Disp. Cache only)" 32843 | "Show Grid" 32796; "Set Grid Width..." 32797; "Snap To Grid" 32798 | "Move &Window" 32803 | "Adjust Precision for Display..." 32980 | "Update View during Teach" 32821; "Update View during Think" 32878 | "&Toolbars and Docking Windows" [ 59392 ]; "Dock and Show all Toolbars\tCtrl + T" 32908; "&Status Bar" 59393)m",
    R"m("&Insert": "New &Neurons" 32772; "Neuron Matrix..." 33006; "Neuron Layer..." 33007 | "Decay Neurons..." 32927; "Delay Neurons..." 32928; "Differential Neuron" 32929; "Integrator Neurons..." 32960; "LSTM Block..." 33018 | "&Output Links" 32781; "&Input Links" 32782)m",
    R"m("Teach": "Lesson Editor..." 32835 | "Teacher Manager..." 32808 | "Net &Error Viewer" 32820; "Pattern Error Viewer" 32902; "&Reset Net Error Viewer" 32809 | "Configure Net Error Function..." 32945; "Evaluate Net Err&or\tCtrl + U" 32812 | "Teach Step" 32819; "&Start Teacher (Auto)" 32816 | "Pre-Training Teach Step (Current Relation)" 32985; "Start Pre-Training Teacher (Current Relation - Auto)" 32983 | "S&top Teacher (Auto)" 32817 | "&Abort Teacher (Auto)" 32818 | "Set Teach Speed..." 32849 | "Capture Best Net on Stock..." 32955)m",
    R"m("Net": "&Analyse Net" 32800 | "Randomi&ze Net" 32834; "Shotgun\tCtrl + G" 32948; "Configure Shotgun..." 32950 | "&Reset Net" 32830 | "&Think Step" 32802 | "Start Thinking (Auto)" 32832; "Stop Thinking (Auto)" 32833 | "Set Simulation Speed..." 32837; "Increase Simulation Speed\tCtrl + I" 32838; "Reduce Simulation Speed\tCtrl + R" 32839; "Reset Think Step Counter" 32844; "Reset Lesson Rep Counter" 32936; "Net Specific Settings" [ "Randomization Settings..." 32988 ] |)m",
    R"m("Extras": "Re-assign Input Links FROM Selection TO Extra Selection" 32883; "Re-assign Output Links FROM Selection TO Extra Selection" 32884 | "Link Segment Length..." 32840; "Auto Link Length" 32841 | "Quick Activation Value..." 32850; "Apply Quick Activation\tCtrl + 1" 32851 | "Set Process Priority..." 32860 | "Executable When Firing..." 32866 | "Normalization Wizard..." 32896 | "Reactivate All <Don't Show Again> Messages" 32921 | "Standby Mode Suppression..." 33005)m",
    R"m("WebLink": "Activate WebLink" 32853; "Deactivate WebLink" 32854; "Active Connections..." 32864 | "Server Settings..." 32855 | "External Neurons Manager..." 32856; "Reconnect Extern Neurons" 32859 | "Make Neurons Public" 32857; "Make Neurons Extern..." 32863; "Make Neurons Private" 32858 | "Enable &Remote Think" 32861 | "Use Weblink Sync during Think Process" 32877 | "Enable Nagle &Algorithm" 32862)m",
    R"m("Scripting": "Execute Script..." 32879; "Execute Selected Script\tF5" 32932; "Suspend Script Execution" 32930; "Abort Script Execution" 32901 | "Show Trace Window" 32934 | "Check Script Syntax..." 32880; "Check Syntax of Last Script\tF7" 32935 | "Enable Remote Scripting" 32881; "Remote Scripting Path..." 32882 | "Use Startup Script..." 32885 | "Scripted Elements..." 32946 | "Launch Script Debugger" 32953)m",
    R"m("Code Generation": "C Code" [ "Configuration..." 32922; "Generate Code" 32923 ]; "C++ Code" [ "Configuration..." 33141; "Generate Code..." 33142 ])m",
    R"m("Stock": "Stock Manager..." 32954; "Capture Current Net on Stock" 32956)m",
    R"m("&Help": "&Help Topics" 57667 | "Check For Updates" 32958; "Enable Automatic Search for Updates" 32981 | "&About Kelvanor..." 57664)m",
};

/// One expected entry: kind 'i' item, 's' separator, 'p' popup, 'l' the
/// run-time list of bars.
struct SExpected {
  // The default kind makes an entry built from empty braces a separator, which is how ParseEntries
  // records a "|".
  char kind = 's';
  // The text as written in kMenuLines, with its ampersands and with the two characters of "\t"
  // turned into a real tab.
  std::string text;
  // The command number of an item or the number of a run-time list. A popup has 0 here, unless its
  // brackets held nothing but a run-time list; then ParseEntries lifts the list's number into the
  // popup.
  int id = 0;
  // The entries of a popup, in menu order. They are empty for items, separators and a popup whose
  // list is filled at run time.
  std::vector<SExpected> entries;
};

/// Reads the entries of one line from \p pos up to a closing bracket.
std::vector<SExpected> ParseEntries(const std::string &line, size_t &pos) {
  // The parser is recursive, and the calls share one position in the line: a nested call starts
  // after its "[", moves the position past the matching "]", and the caller goes on from there.
  std::vector<SExpected> entries;
  // A text alone does not tell what it belongs to, so it is kept until the next token decides: a
  // number makes it an item, an opening bracket makes it a popup.
  std::string pendingText;
  bool havePending = false;
  while (pos < line.size()) {
    const char c = line[pos];
    if (c == '"') {
      std::string text;
      for (++pos; pos < line.size() && line[pos] != '"'; ++pos) {
        // The lines are raw strings, so a tab stands in them as a backslash and a "t".
        // "&New\tCtrl+N" becomes "&New", one tab character and "Ctrl+N", the form in which an
        // action's text is compared.
        if (line[pos] == '\\' && pos + 1 < line.size() && line[pos + 1] == 't') {
          text += '\t';
          ++pos;
        } else {
          text += line[pos];
        }
      }
      // Steps over the closing quote. Left in place, it would be read as the start of another
      // text.
      ++pos;
      pendingText = text;
      havePending = true;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t end = pos;
      while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
        ++end;
      const int number = std::stoi(line.substr(pos, end - pos));
      pos = end;
      // A number with a text before it is an item, as in "&New\tCtrl+N" 57600. A bare number, as
      // in [ 59392 ], stands for a list that the program fills at run time.
      if (havePending) {
        entries.push_back({'i', pendingText, number, {}});
        // Marks the text as used up, so that a bare number after it is not taken for a second item
        // of the same name.
        havePending = false;
      } else {
        entries.push_back({'l', {}, number, {}});
      }
    } else if (c == '[') {
      ++pos;
      // The nested call ends after the popup's closing bracket, so this loop resumes with whatever
      // follows the popup. Further nesting, such as "Office 200&7" inside "&Application Look",
      // takes the same path one level deeper.
      SExpected popup{'p', pendingText, 0, ParseEntries(line, pos)};
      havePending = false;
      // For "&Toolbars and Docking Windows" [ 59392 ] the nested call returns one entry of kind
      // 'l'. The popup takes over its number and loses the entry, and ExpectMenu recognises the
      // run-time list by that number.
      if (popup.entries.size() == 1 && popup.entries[0].kind == 'l') {
        popup.id = popup.entries[0].id;
        popup.entries.clear();
      }
      entries.push_back(popup);
    } else if (c == ']') {
      // The bracket is consumed here and not by the caller. If it stayed, the caller would see it
      // as its own end and drop the entries after the popup.
      ++pos;
      return entries;
    } else if (c == '|') {
      // Empty braces give the default entry, a separator. A "|" at the end of a line counts too:
      // the "Net" line ends in one, so that menu is expected to end in a separator.
      entries.push_back({});
      ++pos;
    } else {
      // Spaces and semicolons are skipped without effect; the semicolons are there for the reader.
      // The order of the entries comes from their place in the line alone.
      ++pos;
    }
  }
  // The outermost level has no closing bracket and ends with the line.
  return entries;
}

/// The popups of the menu bar as written in kMenuLines.
std::vector<SExpected> ExpectedMenuBar() {
  std::vector<SExpected> bar;
  for (const char *raw : kMenuLines) {
    const std::string line = raw;
    // The line begins with the quote of the title, so the search starts at 1 to find the closing
    // one. For "&File" the quotes are at 0 and 6: the title is the 5 characters from 1, the colon
    // is at 7 and the entries are read from 8.
    const size_t close = line.find('"', 1);
    size_t pos = line.find(':', close) + 1;
    bar.push_back({'p', line.substr(1, close - 1), 0, ParseEntries(line, pos)});
  }
  return bar;
}

/// Compares \p menu with \p expected, entry by entry; \p path names the menu
/// in failure messages.
void ExpectMenu(QMenu *menu, const std::vector<SExpected> &expected, const std::string &path) {
  const QList<QAction *> actions = menu->actions();
  // The loop below indexes the actions by the expected entries, so a different count has to stop
  // here. ASSERT_EQ leaves this call only: the menus beside this one are still compared.
  ASSERT_EQ(actions.size(), qsizetype(expected.size())) << path;
  for (size_t i = 0; i < expected.size(); ++i) {
    QAction *action = actions[qsizetype(i)];
    const SExpected &want = expected[i];
    // The place counts from 1 and includes separators, so "&File #5" is the first separator of the
    // File menu.
    const std::string where = path + " #" + std::to_string(i + 1);
    switch (want.kind) {
    case 's':
      EXPECT_TRUE(action->isSeparator()) << where;
      break;
    case 'i':
      EXPECT_FALSE(action->isSeparator()) << where;
      EXPECT_EQ(action->menu(), nullptr) << where;
      // An item with keys shows its shortcut as Qt lays it out: its text is
      // the written text up to the key hint.
      if (!action->shortcuts().isEmpty())
        EXPECT_EQ(action->text().toStdString(), want.text.substr(0, want.text.find('\t'))) << where;
      else
        EXPECT_EQ(action->text().toStdString(), want.text) << where;
      // The program keeps the command number in the action's data, so an item with the right text
      // but the wrong command is caught here.
      EXPECT_EQ(action->data().toInt(), want.id) << where;
      break;
    case 'p': {
      ASSERT_NE(action->menu(), nullptr) << where;
      EXPECT_EQ(action->text().toStdString(), want.text) << where;
      // Other popups have the number 0, so this branch is taken just for the popup whose brackets
      // held the run-time list.
      if (want.id == cmd::kToolbarsAndDockingWindows) {
        // One item per bar, each its show/hide command.
        const std::vector<int> toggles = {32904, 32905, 32909, 32906, 33014};
        // The titles and the show/hide commands above run in parallel, one pair for each bar, in
        // the order of the menu.
        const std::vector<std::string> titles = {"Basic + Edit", "View", "Connect", "Operate", "Scripting"};
        const QList<QAction *> bars = action->menu()->actions();
        ASSERT_EQ(bars.size(), 5) << where;
        for (int b = 0; b < 5; ++b) {
          EXPECT_EQ(bars[b]->data().toInt(), toggles[size_t(b)]) << where;
          EXPECT_EQ(bars[b]->text().toStdString(), titles[size_t(b)]) << where;
        }
      } else {
        // The path grows by the popup's text, so a failure deep down reads like "Vie&w >
        // &Application Look > Office 200&7 #2".
        ExpectMenu(action->menu(), want.entries, path + " > " + want.text);
      }
      break;
    }
    default:
      // A run-time list that stands among other entries would end here unchecked. kMenuLines has
      // none: its one bare number is alone in its brackets.
      break;
    }
  }
}

/// A document and a main window made as the program makes them, shown.
struct SShownFrame {
  // Declared before the frame because members are destroyed in reverse order: the window, which is
  // made on this document, goes first.
  CKelvanorDoc doc;
  // Held by pointer so that the constructor can set up the new document before the window is made
  // on it.
  std::unique_ptr<CMainFrame> frame;
  SShownFrame() {
    doc.OnNewDocument();
    frame = std::make_unique<CMainFrame>(doc);
    // Brings the bars to known places, so that a test does not depend on a layout that was stored
    // before.
    frame->DockAndShowAllToolbars();
    frame->showNormal();
    // Wide enough for the bars' two rows.
    frame->resize(2100, 900);
    // Qt runs a window's shortcuts while that window is the active one, so the tests that send
    // accelerator keys depend on this call.
    frame->activateWindow();
    // A constructor cannot use the ASSERT macros, since they return from the function. A window
    // that does not appear is therefore recorded as a failure and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QCoreApplication::processEvents();
  }
};

//===----------------------------------------------------------------------===//
// Menu bar and accelerators
//===----------------------------------------------------------------------===//

TEST(MainFrameMenuTest, MenuBarMatchesTheManualEntryForEntry) {
  SShownFrame f;
  // The expectation comes from the text table and not from the program's own menu tables, so a
  // change of a menu has to be made in kMenuLines as well.
  const std::vector<SExpected> expected = ExpectedMenuBar();
  const QList<QAction *> popups = f.frame->menuBar()->actions();
  ASSERT_EQ(popups.size(), qsizetype(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    QAction *popup = popups[qsizetype(i)];
    EXPECT_EQ(popup->text().toStdString(), expected[i].text);
    ASSERT_NE(popup->menu(), nullptr);
    ExpectMenu(popup->menu(), expected[i].entries, expected[i].text);
  }
}

// Puts a recording handler for each command into the view layer, which the router asks first, then
// presses the keys one by one. The real handlers behind the view, which may open dialogs, are thus
// not run, and the test sees just which number a key leads to.
TEST(MainFrameMenuTest, EveryAcceleratorRunsItsCommand) {
  // Key, command, in the order of the accelerator table.
  const std::vector<std::pair<const char *, int>> keys = {
      {"Shift+F1", 57669}, {"Alt+E", 32924}, {"Alt+A", 32825}, {"Ctrl+C", 57634},
      {"Ctrl+Insert", 57634}, {"Alt+C", 32826}, {"Shift+Delete", 57635}, {"Ctrl+X", 57635},
      {"Delete", 32774}, {"Ctrl+E", 32784}, {"Ctrl+V", 57637}, {"Shift+Insert", 57637},
      {"Alt+V", 32828}, {"Ctrl+Y", 57644}, {"Ctrl+A", 57642}, {"Alt+Backspace", 57643},
      {"Ctrl+Z", 57643}, {"Ctrl+1", 32851}, {"Ctrl+Alt+D", 32916}, {"Ctrl+Alt+I", 32846},
      {"Ctrl+Alt+N", 32917}, {"Ctrl+Alt+O", 32845}, {"Ctrl+Alt+P", 32918}, {"Ctrl+Alt+S", 32915},
      {"Ctrl+N", 57600}, {"Ctrl+O", 57601}, {"Ctrl+P", 57607}, {"Ctrl+S", 57603},
      {"F1", 57670}, {"Ctrl+I", 32838}, {"Ctrl+R", 32839}, {"Ctrl+G", 32948},
      {"F6", 57680}, {"Shift+F6", 57681}, {"F7", 32935}, {"F5", 32932},
      {"Ctrl+L", 32804}, {"Ctrl+T", 32908}, {"Ctrl+U", 32812}};
  SShownFrame f;
  std::vector<int> ran;
  // A view that takes every command records what reaches it.
  for (const auto &[key, id] : keys) {
    // A plain copy, because a structured binding cannot be captured by a lambda before C++20. It
    // is captured by value, as the handler is called long after this turn of the loop.
    const int command = id;
    // Some commands have two keys and are added twice, such as 57634 for Ctrl+C and Ctrl+Insert.
    // The check below still expects a single run, so a second Add for the same layer and number
    // must not lead to two runs.
    f.frame->Router().Add(ECommandLayer::View, command, [&ran, command] { ran.push_back(command); });
  }
  for (const auto &[key, id] : keys) {
    // Without this the record would still hold the runs of the keys before, and the comparison
    // with a single number would fail.
    ran.clear();
    const QKeySequence sequence(QString::fromLatin1(key));
    ASSERT_FALSE(sequence.isEmpty()) << key;
    // The keys in the table are single chords, so the first combination of the sequence is the
    // whole key.
    const QKeyCombination combination = sequence[0];
    // The key goes where typing would go, to the widget with the focus. The window itself takes it
    // if nothing has the focus.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : f.frame.get();
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    // Comparing the whole record catches three faults at once: a key that runs nothing, one that
    // runs another command and one that runs its command twice.
    EXPECT_EQ(ran, std::vector<int>{id}) << key;
    // No menu opened through a mnemonic of the same key.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << key;
  }
}

TEST(MainFrameMenuTest, TheViewMenuOpensWithAMnemonicNoAcceleratorTakes) {
  SShownFrame f;
  // The menu bar's third popup, after "&File" and "&Edit".
  QMenu *viewMenu = f.frame->menuBar()->actions()[2]->menu();
  ASSERT_NE(viewMenu, nullptr);
  // For the title "Vie&w" this is Alt+W. A mnemonic on the V would collide with the accelerator
  // Alt+V, which pastes neuron activations.
  const QKeySequence mnemonic = QKeySequence::mnemonic(viewMenu->title());
  ASSERT_FALSE(mnemonic.isEmpty());
  for (const SAccelerator &accelerator : MainAccelerators())
    EXPECT_NE(QKeySequence(QString::fromLatin1(accelerator.key)), mnemonic) << accelerator.key;
  // Alt+V stays the accelerator; the mnemonic opens the menu.
  QTest::keyClick(f.frame.get(), mnemonic[0].key(), mnemonic[0].keyboardModifiers());
  // The menu may open in a later turn of the event loop, so the test waits for it and does not
  // look once.
  EXPECT_TRUE(QTest::qWaitFor([viewMenu] { return QApplication::activePopupWidget() == viewMenu; },
                              kHangBoundMs))
      << "the View menu did not open";
  // An open popup grabs the keyboard and mouse, so it is closed before the window goes.
  viewMenu->close();
}

// The window keeps its actions by command number. The loop asks for each known number and checks
// that the action carries the same number back.
TEST(MainFrameMenuTest, EveryMenuCommandAndBarButtonHasOneAction) {
  SShownFrame f;
  for (int id : cmd::kAllCommands) {
    QAction *action = f.frame->Action(id);
    ASSERT_NE(action, nullptr) << id;
    EXPECT_EQ(action->data().toInt(), id);
  }
  // 1 is not a command of the program. The lookup has to answer with null and not make an action
  // for an unknown number.
  EXPECT_EQ(f.frame->Action(1), nullptr);
  // The tool bar buttons are the menu's actions, not copies.
  // (The bar ends in its customise button.)
  const QList<QAction *> view = f.frame->Toolbar(kToolbarView)->actions();
  // Five commands and the customise button: 5 + 1 = 6.
  ASSERT_EQ(view.size(), 6);
  EXPECT_EQ(view[5]->objectName(), "customizeButton");
  // The pointers are compared, not the texts. Since menu and bar share the action, enabling or
  // marking it once changes both.
  EXPECT_EQ(view[0], f.frame->Action(cmd::kZoomIn));
}

// Registers a command whose state the test controls and sends the menu's signal by hand. The
// states are thus refreshed as they are before a real opening, without a popup on the screen.
TEST(MainFrameMenuTest, MenusTakeTheirStatesFromTheUpdateFunctionsBeforeOpening) {
  SShownFrame f;
  // Both flags are captured by reference, so changing them between two signals changes what the
  // update function reports the next time it is asked.
  bool enabled = false;
  bool marked = true;
  int runs = 0;
  f.frame->Router().Add(
      ECommandLayer::Document, cmd::kShowGrid, [&runs] { ++runs; },
      [&](SCommandState &state) {
        state.enabled = enabled;
        state.checked = marked;
      });
  QMenu *viewMenu = f.frame->menuBar()->actions()[2]->menu();
  // The refresh hangs on this signal. Without it the action would keep the state it had before the
  // handler was added.
  Q_EMIT viewMenu->aboutToShow();
  QAction *grid = f.frame->Action(cmd::kShowGrid);
  EXPECT_FALSE(grid->isEnabled());
  EXPECT_TRUE(grid->isChecked());
  // A disabled command does not run from its key or its item.
  EXPECT_FALSE(f.frame->RunCommand(cmd::kShowGrid));
  enabled = true;
  marked = false;
  Q_EMIT viewMenu->aboutToShow();
  EXPECT_TRUE(grid->isEnabled());
  EXPECT_FALSE(grid->isChecked());
  grid->trigger();
  // The count covers both attempts: the refused RunCommand above left it at 0, and the trigger
  // after enabling raised it to 1.
  EXPECT_EQ(runs, 1);
  // A command nobody handles is disabled.
  Q_EMIT viewMenu->aboutToShow();
  EXPECT_FALSE(f.frame->Action(cmd::kSetGridWidth)->isEnabled());
}

//===----------------------------------------------------------------------===//
// Tool bars and status bar
//===----------------------------------------------------------------------===//

/// The bars' places after "Dock and Show all Toolbars": all visible and
/// docked at the top; "Basic + Edit", "Scripting", "View" in one row below
/// the menu bar, "Operate", "Connect" in the row below.
void ExpectTwoRows(CMainFrame &frame) {
  // Docking and showing post layout requests. They have to be worked off before the geometries
  // below mean anything.
  QCoreApplication::processEvents();
  std::vector<QRect> places;
  for (int i = 0; i < kToolbarCount; ++i) {
    CMyMFCToolBar *bar = frame.Toolbar(i);
    EXPECT_TRUE(bar->isVisible()) << i;
    EXPECT_FALSE(bar->isFloating()) << i;
    EXPECT_EQ(frame.toolBarArea(bar), Qt::TopToolBarArea) << i;
    // Pushed in the order of the bar numbers, so that the kToolbar constants index the places
    // below.
    places.push_back(bar->geometry());
  }
  const QRect basic = places[kToolbarBasicEdit], script = places[kToolbarScripting],
              view = places[kToolbarView], operate = places[kToolbarOperate],
              connect = places[kToolbarConnect];
  EXPECT_GE(basic.top(), frame.menuBar()->geometry().bottom());
  // Bars in one row share their top edge, and their left edges give their order within the row.
  EXPECT_EQ(basic.top(), script.top());
  EXPECT_EQ(basic.top(), view.top());
  EXPECT_LT(basic.left(), script.left());
  EXPECT_LT(script.left(), view.left());
  EXPECT_GT(operate.top(), basic.top());
  EXPECT_EQ(operate.top(), connect.top());
  EXPECT_LT(operate.left(), connect.left());
  // The combo boxes stand in their bars, at their widths.
  const std::vector<std::tuple<QComboBox *, int, int>> combos = {
      {frame.RelationCombo(), kToolbarOperate, 300},
      {frame.TeacherCombo(), kToolbarOperate, 220},
      {frame.ScriptCombo(), kToolbarScripting, 300}};
  for (const auto &[combo, bar, width] : combos) {
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->parentWidget(), frame.Toolbar(bar));
    EXPECT_TRUE(combo->isVisible());
    // These are the boxes' own widths. They hold here because the window of 2100 px has room for
    // two rows without narrowing a box.
    EXPECT_EQ(combo->width(), width);
    EXPECT_FALSE(combo->isEditable());
  }
}

TEST(MainFrameBarsTest, DockAndShowAllBringsBackFloatingAndHiddenBars) {
  SShownFrame f;
  ExpectTwoRows(*f.frame);
  // Float three bars away from the frame and hide the other two.
  for (int i : {kToolbarBasicEdit, kToolbarOperate, kToolbarScripting}) {
    // Setting window flags turns the docked bar into a window of its own and hides it, so show()
    // has to follow. The offset spreads the bars: number 0 goes to x = 200, number 3 to 320 and
    // number 4 to 360.
    CMyMFCToolBar *bar = f.frame->Toolbar(i);
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    bar->move(200 + 40 * i, 700);
    bar->show();
    ASSERT_TRUE(bar->isFloating());
  }
  f.frame->Toolbar(kToolbarView)->hide();
  f.frame->Toolbar(kToolbarConnect)->hide();
  QCoreApplication::processEvents();
  // Two kinds of loss are repaired by one command: floating bars have to be docked again and
  // hidden ones shown, and the order within the rows must come out as before.
  f.frame->Action(cmd::kDockAndShowAllToolbars)->trigger();
  ExpectTwoRows(*f.frame);

  // Then all hidden, through their own commands, and the key Ctrl+T.
  for (int id : {32904, 32905, 32909, 32906, 33014})
    ASSERT_TRUE(f.frame->RunCommand(id));
  // The commands above are toggles. All five bars were visible after ExpectTwoRows, so one run of
  // each hides them all.
  for (int i = 0; i < kToolbarCount; ++i)
    EXPECT_FALSE(f.frame->Toolbar(i)->isVisible()) << i;
  QTest::keyClick(f.frame.get(), Qt::Key_T, Qt::ControlModifier);
  ExpectTwoRows(*f.frame);
}

/// Turns the event loop until the bars stand in \p rows (or a hang is
/// certain).
bool WaitForRows(CMainFrame &frame, const ToolbarRows &rows) {
  // Moving bars to other rows takes some turns of the event loop after a resize. On a time-out the
  // result is false, so the callers assert it.
  return QTest::qWaitFor([&] { return frame.CurrentToolbarRows() == rows; }, kHangBoundMs);
}

/// Whether every button of the five bars shows.
bool EveryButtonShown(CMainFrame &frame) {
  // A silent version of the check, made to be polled: it gives one answer and records no failure
  // while the bars are still moving. ExpectEveryButtonShown repeats the check afterwards with
  // messages.
  for (int b = 0; b < kToolbarCount; ++b) {
    CMyMFCToolBar *bar = frame.Toolbar(b);
    for (QAction *action : bar->actions()) {
      QWidget *widget = bar->widgetForAction(action);
      if (!action->isSeparator() && (!widget || !widget->isVisible()))
        return false;
    }
  }
  return true;
}

/// Every button of the five bars shows in the window: none waits behind a
/// bar's extension arrow, no bar reaches past the window's edge. (The bars
/// are given until a hang is certain to settle.)
void ExpectEveryButtonShown(CMainFrame &frame) {
  (void)QTest::qWaitFor([&] { return EveryButtonShown(frame); }, kHangBoundMs);
  // The result of the wait is dropped on purpose. If the bars did not settle, this loop finds the
  // button concerned and names it, which a bare time-out could not do.
  for (int b = 0; b < kToolbarCount; ++b) {
    CMyMFCToolBar *bar = frame.Toolbar(b);
    const std::string title = bar->windowTitle().toStdString();
    ASSERT_TRUE(bar->isVisible()) << title;
    // The bar's rectangle in the window's coordinates, so that it can be compared with the
    // window's own rectangle.
    const QRect place(bar->mapTo(&frame, QPoint(0, 0)), bar->size());
    EXPECT_TRUE(frame.rect().contains(place)) << title << " stands outside the window";
    int shown = 0;
    for (QAction *action : bar->actions()) {
      if (action->isSeparator())
        continue;
      QWidget *widget = bar->widgetForAction(action);
      ASSERT_NE(widget, nullptr) << title;
      EXPECT_TRUE(widget->isVisible()) << title << ": " << action->text().toStdString();
      // A widget can count as visible and still be cut off at the end of its bar, so its rectangle
      // has to lie within the bar as well.
      EXPECT_TRUE(bar->rect().contains(widget->geometry()))
          << title << ": " << action->text().toStdString();
      shown += widget->isVisible() ? 1 : 0;
    }
    // Guards against a bar without buttons, for which the loop above would pass without checking
    // anything.
    EXPECT_GT(shown, 0) << title;
    // Qt gives this object name to the arrow button that opens the part of a tool bar that does
    // not fit.
    for (const QToolButton *arrow : bar->findChildren<QToolButton *>("qt_toolbar_ext_button"))
      EXPECT_FALSE(arrow->isVisible()) << title << " shows its extension arrow";
  }
}

// With gaps of 4, the two rows need 1190 + 470 + 190 + 8 = 1858 and 1300 + 560 + 4 = 1864, so 1864
// is the last width that takes them and 1863 goes to the next arrangement. There "Operate" stands
// alone and needs 1300.
TEST(MainFrameBarsTest, RowsAreTheFirstArrangementThatFits) {
  // Widths by EToolbar: basic, view, connect, operate, scripting; at their
  // least, with their boxes narrower.
  const std::vector<int> widths = {1190, 190, 560, 1300, 470};
  // Only "Operate" and "Scripting" differ from the widths above, as they are the bars with combo
  // boxes: 1300 shrinks to 1000 and 470 to 320.
  const std::vector<int> least = {1190, 190, 560, 1000, 320};
  const std::vector<ToolbarRows> &arrangements = ToolbarArrangements();
  ASSERT_EQ(arrangements.size(), 3u);
  EXPECT_EQ(arrangements[0],
            (ToolbarRows{{kToolbarBasicEdit, kToolbarScripting, kToolbarView},
                         {kToolbarOperate, kToolbarConnect}}));
  struct SCase {
    int available;
    size_t arrangement;
  };
  // Boxes at their own widths in more rows come first; then narrower boxes
  // in as few rows as they allow.
  for (SCase c : {SCase{1920, 0}, SCase{1864, 0}, SCase{1863, 1}, SCase{1600, 1}, SCase{1300, 1},
                  SCase{1299, 1}, SCase{1190, 1}, SCase{1189, 2}, SCase{200, 2}}) {
    SCOPED_TRACE(c.available);
    EXPECT_EQ(ToolbarRowsFor(widths, least, c.available, 4), arrangements[c.arrangement]);
  }
  // 470 for "Scripting", 190 for "View" and one gap of 4 make 664. There is no gap before the
  // first bar or after the last.
  EXPECT_EQ(ToolbarRowWidth({kToolbarScripting, kToolbarView}, widths, 4), 664);
  // Half of the box's own width of 220.
  EXPECT_EQ(ToolbarComboLeastWidth(cmd::kTeacherCombo), 110);
}

// Makes the document and the window by hand because SShownFrame docks the bars and widens the
// window to 2100 px, which would hide what a first start looks like.
TEST(MainFrameBarsTest, EveryShippedButtonShowsAtFirstStartFrom1280PixelsOn) {
  for (int width : {1280, 1600, 1920}) {
    SCOPED_TRACE(width);
    CKelvanorDoc doc;
    doc.OnNewDocument();
    // As at the first start: the bars in their first rows, then the window
    // at its size.
    CMainFrame frame(doc);
    frame.showNormal();
    frame.resize(width, 900);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Three rows: the widest bars, "Basic + Edit" and "Operate", alone.
    const ToolbarRows &threeRows = ToolbarArrangements()[1];
    ASSERT_TRUE(WaitForRows(frame, threeRows));
    ExpectEveryButtonShown(frame);
    // The boxes keep their own widths where the window has room for them.
    if (width >= 1600) {
      EXPECT_EQ(frame.RelationCombo()->width(), 300);
      EXPECT_EQ(frame.TeacherCombo()->width(), 220);
      EXPECT_EQ(frame.ScriptCombo()->width(), 300);
    } else {
      EXPECT_LT(frame.RelationCombo()->width(), 300);
      EXPECT_GE(frame.RelationCombo()->width(), 150);
      EXPECT_LT(frame.TeacherCombo()->width(), 220);
    }

    // Wide enough, the two rows; narrower, three again.
    frame.resize(2100, 900);
    ASSERT_TRUE(WaitForRows(frame, ToolbarArrangements().front()));
    ExpectEveryButtonShown(frame);
    frame.resize(width, 900);
    ASSERT_TRUE(WaitForRows(frame, threeRows));
    ExpectEveryButtonShown(frame);
    // A bar the user took away leaves the others where they are.
    frame.Toolbar(kToolbarView)->hide();
    frame.resize(1280, 900);
    // Nothing is supposed to happen here, so there is no condition to wait for. The short wait
    // gives a wrong rearrangement the time to show itself.
    QTest::qWait(20);
    QCoreApplication::processEvents();
    // With a bar hidden no rows are reported at all, so this state cannot be mistaken for one of
    // the arrangements.
    EXPECT_TRUE(frame.CurrentToolbarRows().empty());
    EXPECT_FALSE(frame.Toolbar(kToolbarView)->isVisible());
  }
}

TEST(MainFrameBarsTest, BarsHoldTheirButtonsInOrder) {
  SShownFrame f;
  // One list for each bar in the order of the bar numbers, with 0 for a separator. Commands that
  // appear as combo boxes are listed by their numbers like the buttons.
  const std::vector<std::vector<int>> buttons = {
      {57600, 57601, 57603, 0, 57634, 57637, 57643, 57644, 0, 32780, 32772, 33006, 33007, 33018, 0,
       32794, 0, 32774, 0, 32784, 32785, 32924, 32925, 32926, 0, 32845, 32846, 32916, 32915, 32919,
       32920, 0, 33001, 0, 32789, 32788, 32792, 32793, 0, 57669},
      {32775, 32776, 32779, 32790, 32803},
      {32781, 0, 32782, 0, 32786, 32787, 32823, 32822, 32910, 32911, 32912, 32913, 32957, 0, 33003, 33004},
      {32802, 32832, 32833, 0, 32989, 33000, 32991, 32993, 32996, 32997, 32834, 32830, 32948, 0, 32808,
       0, 32999, 32819, 32816, 32817, 0, 32835, 32820, 32902, 0, 32954, 32956},
      {33016, 32932, 32930, 32901, 0, 32953}};
  const std::vector<std::string> titles = {"Basic + Edit", "View", "Connect", "Operate", "Scripting"};
  for (int b = 0; b < kToolbarCount; ++b) {
    CMyMFCToolBar *bar = f.frame->Toolbar(b);
    EXPECT_EQ(bar->windowTitle().toStdString(), titles[size_t(b)]);
    // (Each bar ends in its customise button.)
    const QList<QAction *> actions = bar->actions();
    // The extra one is the customise button, which the lists leave out. The assertion also keeps
    // the index below within the bar's actions.
    ASSERT_EQ(actions.size(), qsizetype(buttons[size_t(b)].size()) + 1) << b;
    EXPECT_EQ(actions.last()->objectName(), "customizeButton");
    for (size_t i = 0; i < buttons[size_t(b)].size(); ++i) {
      const int id = buttons[size_t(b)][i];
      QAction *action = actions[qsizetype(i)];
      if (id == 0) {
        EXPECT_TRUE(action->isSeparator()) << b << " #" << i;
      } else if (ToolbarComboWidth(id) != 0) {
        // A combo box is a widget placed in the bar, so here the widget is compared. For a plain
        // button the shared action is compared.
        EXPECT_EQ(bar->widgetForAction(action), f.frame->ComboBox(id)) << id;
      } else {
        EXPECT_EQ(action, f.frame->Action(id)) << b << " #" << i;
      }
    }
  }
}

// Resizes the window through widths that are computed from the font in use, so that the stages of
// giving up width are met with whatever font the test machine has.
TEST(MainFrameBarsTest, StatusPanesGiveUpWidthRatherThanOverlapInANarrowWindow) {
  SShownFrame f;
  // The selection counts of a net with links, and a position.
  f.frame->SetPaneText(105, [] { return std::string("Sel.: N: 0/75, L: 0/1350, G: 0/0"); });
  f.frame->SetPaneText(106, [] { return std::string("Pos: 14673 / 15000"); });
  f.frame->UpdateBarsAndPanes();
  QStatusBar &bar = *f.frame->statusBar();
  const std::vector<int> order = {106, 104, 105, 102, 59142, 101, CMainFrame::kWebLinkPane};
  auto pane = [&f](int id) -> const QLabel & { return *f.frame->StatusPane(id); };
  auto textWidth = [&](int id) { return pane(id).fontMetrics().horizontalAdvance(pane(id).text()); };
  // The panes in order, none over another nor beyond the bar.
  auto inOrder = [&] {
    // Starts at -1 so that a first pane at the very left edge, at 0, is accepted.
    int lastRight = -1;
    for (int id : order) {
      const QRect shown = pane(id).geometry();
      // The right edge of a QRect belongs to the rectangle. A pane that begins at the right edge
      // of the one before overlaps it by a pixel, and one that begins a pixel later is fine.
      if (shown.left() <= lastRight || shown.right() > bar.width())
        return false;
      lastRight = std::max(lastRight, shown.right());
    }
    return true;
  };
  auto textsWhole = [&] {
    return std::all_of(order.begin(), order.end(),
                       [&](int id) { return pane(id).width() >= textWidth(id); });
  };
  auto full = [&] {
    return std::all_of(order.begin(), order.end(),
                       [&](int id) { return pane(id).width() == pane(id).sizeHint().width(); });
  };
  // The window widths follow from the panes' widths in the font in use: the
  // texts together, and every pane at its full width.
  int texts = 0, fullWidths = 0;
  for (int id : order) {
    texts += textWidth(id);
    fullWidths += pane(id).sizeHint().width();
  }
  // The middle widths lie between the two sums. If the texts alone took the full widths, there
  // would be no stage in which panes shrink while their texts stay whole.
  ASSERT_LT(texts, fullWidths);
  // Wide: every pane as wide as its placeholder, or its text where that is
  // wider. Narrower: the room the texts leave goes first, so the texts stay
  // whole, and the menu and tool tip prompts left of the panes keep some of
  // it. Narrower still: every pane gives some up, and nothing overlaps.
  // (Besides the texts, the bar holds the panes' frames and gaps and the
  // size grip, about 130 px.)
  struct SCase {
    // The flags say what has to hold at this width. A flag that is false asks for nothing: it does
    // not require the opposite.
    int width;
    bool full, textsWhole, promptRoom;
  };
  // With texts of 800 px and full widths of 1000 px, for example, the windows are 1600, 1300,
  // 1100, 950 and 533 px wide.
  const SCase cases[] = {{fullWidths + 600, true, true, true},
                         {texts + 400 + (fullWidths - texts) / 2, false, true, true},
                         {texts + 300, false, true, true},
                         {texts + 150, false, true, false},
                         {std::min(700, texts * 2 / 3), false, false, false}};
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " px");
    f.frame->resize(c.width, 900);
    // Left of the panes, the menu and tool tip prompts have room, taken
    // from what the panes' texts leave.
    auto promptRoom = [&] { return pane(106).geometry().left() >= 100; };
    // The conditions are polled together because the layout settles over several turns of the
    // event loop, and a condition may hold for a moment before the panes have their final places.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return inOrder() && (!c.textsWhole || textsWhole()) && (!c.full || full()) &&
                 (!c.promptRoom || promptRoom());
        },
        kHangBoundMs))
        << "first pane at " << pane(106).geometry().left();
    // A minimum width of some child would stop the resize short, and the conditions above would
    // then have been checked at another width than the one meant.
    ASSERT_EQ(f.frame->width(), c.width) << "the window can be made that narrow";
  }
  EXPECT_EQ(pane(105).text(), "Sel.: N: 0/75, L: 0/1350, G: 0/0")
      << "the pane keeps its whole text, whatever it shows of it";
  // Cut short, it shows its whole text as its tool tip.
  f.frame->StatusPane(105)->repaint();
  // The repaint above paints at once, where an update would merely be queued. The window still has
  // the narrowest width of the cases, so the pane is cut short.
  EXPECT_EQ(pane(105).toolTip(), pane(105).text());
  // A pane whose text grows beyond its placeholder grows with it: a
  // position wider than the placeholder in the font in use.
  f.frame->resize(cases[0].width, 900);
  // A text shorter than the placeholder, so the width measured next is the placeholder's.
  f.frame->SetPaneText(106, [] { return std::string("Pos: 1 / 2"); });
  f.frame->UpdateBarsAndPanes();
  ASSERT_TRUE(QTest::qWaitFor(full, kHangBoundMs));
  const int placeholderWidth = pane(106).width();
  // The placeholder is read from the first entry of the pane table, so that entry has to be the
  // position pane.
  ASSERT_EQ(MainStatusPanes().front().id, 106);
  const QString placeholder = QString::fromLatin1(MainStatusPanes().front().placeholder);
  std::string x = "14673", y = "15000";
  // Adds a digit to both numbers until the text is wider than the placeholder, for example "Pos:
  // 146731 / 150000" after one turn. This works in any font because it measures and does not count
  // characters.
  while (pane(106).fontMetrics().horizontalAdvance(QString::fromStdString("Pos: " + x + " / " + y)) <=
         pane(106).fontMetrics().horizontalAdvance(placeholder)) {
    x += '1';
    y += '0';
  }
  const std::string wide = "Pos: " + x + " / " + y;
  // The text is captured by value, since the frame keeps the function and calls it again at later
  // updates.
  f.frame->SetPaneText(106, [wide] { return wide; });
  f.frame->UpdateBarsAndPanes();
  EXPECT_TRUE(QTest::qWaitFor([&] { return pane(106).width() > placeholderWidth && full(); },
                              kHangBoundMs))
      << wide;
}

// Walks the bar's children as a screen reader does. Each control has to be visible and named, and
// the names have to differ within the bar, or a listener could not tell two buttons apart.
TEST(MainFrameBarsTest, AssistiveToolsFindEachBarsControlsOnceAndNamed) {
  SShownFrame f;
  for (int index = 0; index < kToolbarCount; ++index) {
    CMyMFCToolBar *bar = f.frame->Toolbar(index);
    SCOPED_TRACE(bar->windowTitle().toStdString());
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(shown, nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < shown->childCount(); ++i) {
      QAccessibleInterface *child = shown->child(i);
      ASSERT_NE(child, nullptr);
      // Qt's own button for what does not fit shows only then.
      if (child->object()->objectName() == "qt_toolbar_ext_button" ||
          child->object()->inherits("QToolBarSeparator"))
        continue;
      const std::string name = child->text(QAccessible::Name).toStdString();
      EXPECT_FALSE(child->state().invisible) << name;
      EXPECT_FALSE(name.empty()) << i << " " << child->object()->metaObject()->className();
      names.push_back(name);
    }
    // A set drops duplicates, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  }
}

TEST(MainFrameBarsTest, LockKeyPanesKeepTheirWidthWhileTheirKeyIsOff) {
  SShownFrame f;
  // Offscreen the keys' state is not known and their panes are hidden; here
  // they show as on a desktop that tells it.
  const std::vector<int> locks = {CLockKeyPanes::PaneId(LK_CAPS), CLockKeyPanes::PaneId(LK_NUM)};
  const std::vector<int> order = {106, 104, 105, 102, 59142, 101, locks[0], locks[1],
                                  CMainFrame::kWebLinkPane};
  for (int id : locks)
    f.frame->StatusPane(id)->show();
  // Handling a layout request can post further ones, so the queue is worked off three times before
  // the places are read.
  auto settle = [] {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  };
  auto places = [&] {
    std::vector<QRect> shown;
    for (int id : order)
      shown.push_back(f.frame->StatusPane(id)->geometry());
    return shown;
  };
  // Writes the texts into the panes directly, without a real key. An empty text stands for a key
  // that is off.
  auto setKeys = [&](bool on) {
    for (ELockKey key : {LK_CAPS, LK_NUM})
      f.frame->StatusPane(CLockKeyPanes::PaneId(key))
          ->setText(on ? QString(CLockKeyPanes::PaneText(key)) : QString());
    settle();
  };
  for (int width : {1280, 1600, 1920}) {
    SCOPED_TRACE(std::to_string(width) + " px");
    f.frame->resize(width, 900);
    setKeys(false);
    const std::vector<QRect> off = places();
    setKeys(true);
    // Compares the rectangles of all nine panes, so a pane that widens and pushes its neighbours
    // is caught as well as one that moves.
    EXPECT_EQ(places(), off) << "no pane moves as a key goes on";
    for (ELockKey key : {LK_CAPS, LK_NUM}) {
      const QLabel &pane = *f.frame->StatusPane(CLockKeyPanes::PaneId(key));
      // Measured against the contents rectangle, which leaves out the pane's frame: the text has
      // to fit in what is left.
      EXPECT_GE(pane.contentsRect().width(), pane.fontMetrics().horizontalAdvance(pane.text()))
          << CLockKeyPanes::PaneText(key);
    }
  }
}

// The pane shows the text for -1.0 throughout, while the texts of other values are merely
// measured. The width therefore has to be reserved in advance and cannot come from the current
// text.
TEST(MainFrameBarsTest, TheNetErrorPaneHoldsItsWidestValueWhateverItShows) {
  SShownFrame f;
  f.frame->resize(1600, 900);
  f.frame->SetPaneText(101, [] { return FormatNetErrorPane(-1.0); });
  f.frame->UpdateBarsAndPanes();
  const QLabel &pane = *f.frame->StatusPane(101);
  // Values of very different sizes, among them two with three-digit exponents, one of them
  // negative: these give long texts.
  for (double value : {0.25, 1.97874e-32, 8.88888e-308, 1.23457e+300, 123456.0}) {
    const QString text = QString::fromStdString(FormatNetErrorPane(value));
    EXPECT_GT(pane.sizeHint().width(), pane.fontMetrics().horizontalAdvance(text))
        << text.toStdString();
  }
}

TEST(MainFrameBarsTest, StatusPanesStandInOrderWithTheDocumentsTexts) {
  SShownFrame f;
  const std::vector<int> order = {106, 104, 105, 102, 59142, 101};
  int lastRight = -1;
  for (int id : order) {
    QLabel *pane = f.frame->StatusPane(id);
    ASSERT_NE(pane, nullptr) << id;
    EXPECT_GT(pane->geometry().left(), lastRight) << id;
    lastRight = pane->geometry().right();
  }
  // The WebLink pane comes after them; the lock-key panes follow, hidden
  // on the offscreen desktop, which does not tell the keys' state.
  QLabel *weblink = f.frame->StatusPane(CMainFrame::kWebLinkPane);
  ASSERT_NE(weblink, nullptr);
  EXPECT_GT(weblink->geometry().left(), lastRight);
  for (int id : {59137, 59138}) {
    QLabel *pane = f.frame->StatusPane(id);
    ASSERT_NE(pane, nullptr) << id;
    EXPECT_TRUE(pane->isHidden()) << id;
  }
  // Six panes, the WebLink pane and two lock-key panes make nine labels. A label added to the
  // status bar without an entry here fails the test.
  EXPECT_EQ(f.frame->statusBar()->findChildren<QLabel *>().size(), qsizetype(order.size() + 3));
  // The flag is global and outlives the test, so its value is kept and put back below.
  const bool wasInactive = g_weblinkInactive.load();
  for (bool inactive : {true, false}) {
    g_weblinkInactive.store(inactive);
    f.frame->UpdateBarsAndPanes();
    EXPECT_EQ(weblink->text(), inactive ? "WebLink Off" : "WebLink On");
  }
  g_weblinkInactive.store(wasInactive);
  f.frame->UpdateBarsAndPanes();
  // The window does not word these texts itself: what the document returns has to arrive in the
  // pane unchanged.
  EXPECT_EQ(f.frame->StatusPane(101)->text().toStdString(), f.doc.OnUpdateNetErrorPane());
  EXPECT_EQ(f.frame->StatusPane(104)->text().toStdString(), f.doc.OnUpdateStockPane());
  EXPECT_EQ(f.frame->StatusPane(105)->text().toStdString(), f.doc.OnUpdateNetContentPane());
  f.frame->SetPaneText(106, [] { return std::string("Pos: 1, 2"); });
  f.frame->UpdateBarsAndPanes();
  EXPECT_EQ(f.frame->StatusPane(106)->text(), "Pos: 1, 2");
  // The status bar command shows and hides the bar and marks it.
  ASSERT_TRUE(f.frame->RunCommand(cmd::kStatusBar));
  EXPECT_FALSE(f.frame->statusBar()->isVisible());
  // An optional that holds false says "has a mark, and it is off". An empty one would not compare
  // equal, so the command has to report its mark in both states.
  EXPECT_EQ(f.frame->Router().Update(cmd::kStatusBar).checked, std::optional<bool>(false));
  ASSERT_TRUE(f.frame->RunCommand(cmd::kStatusBar));
  EXPECT_TRUE(f.frame->statusBar()->isVisible());
}

TEST(MainFrameBarsTest, BarLayoutComesBackFromTheProfile) {
  {
    // The inner block destroys the first window before the second is made, so the layout can reach
    // the second one through the stored profile alone.
    SShownFrame f;
    f.frame->Toolbar(kToolbarConnect)->hide();
    f.frame->SaveBarState();
  }
  {
    SShownFrame f;
    // The layout is put back on creation; then shown as stored.
    ASSERT_TRUE(f.frame->RestoreBarState());
    EXPECT_FALSE(f.frame->Toolbar(kToolbarConnect)->isVisible());
    // Leaves a layout with all bars in the profile, so that later tests do not find "Connect"
    // hidden.
    f.frame->DockAndShowAllToolbars();
    f.frame->SaveBarState();
  }
}

//===----------------------------------------------------------------------===//
// WebLink notices
//===----------------------------------------------------------------------===//

/// A publisher whose connections the test drops by hand.
class CTestPublisher : public CPublisher {
public:
  CTestPublisher() : CPublisher(1, 1) {}
  bool OnMessage(CKelvanorClient *, const uint8_t *, size_t) override { return false; }
  /// Queues \p host as lost, as a dropped connection does.
  void Lose(const CHostAddress &host) {
    // The client exists for this call alone, while the host is read later through TakeLostHost,
    // after the client is gone.
    CKelvanorClient client(nullptr, host);
    DropClient(&client, WL_NOTIFY_LOST);
  }
};

TEST(MainFrameNoticeTest, CodesGiveTheirTexts) {
  const CHostAddress host("10.1.2.3", 4711, "Peer");
  const std::string hostText = "Name = Peer\r\nIP Address = 10.1.2.3\r\nPort = 4711";
  struct SCase {
    int code;
    std::string box;
    std::string summary;
  };
  // Code 7 has no box, just a summary line. Code 10 stands for a code without texts of its own and
  // gets the same ones as code 4.
  const std::vector<SCase> cases = {
      {3, "Communication Timeout!\r\n\r\n" + hostText,
       "WebLink: communication time-out with 10.1.2.3 port 4711 (Peer)"},
      {4, "Unknown Communication Error!\r\n\r\n" + hostText,
       "WebLink: communication error with 10.1.2.3 port 4711 (Peer)"},
      {5, "Unable to Connect to Service!\r\n\r\n" + hostText,
       "WebLink: unable to connect to 10.1.2.3 port 4711 (Peer)"},
      {6, "Lost Connection to service!\r\n\r\n" + hostText,
       "WebLink: lost connection to 10.1.2.3 port 4711 (Peer)"},
      {7, "", "WebLink: disconnected from 10.1.2.3 port 4711 (Peer)"},
      {8,
       "Connection Refused by the Server!\r\nIts limit of connections from clients is "
       "reached.\r\n\r\n" +
           hostText,
       "WebLink: refused (its connection limit is reached) by 10.1.2.3 port 4711 (Peer)"},
      {9,
       "Connection Closed!\r\nThe peer sent data that are not WebLink messages.\r\n\r\n" +
           hostText,
       "WebLink: closed the connection to 10.1.2.3 port 4711 (Peer): it sends data that are not "
       "WebLink messages"},
      {10, "Unknown Communication Error!\r\n\r\n" + hostText,
       "WebLink: communication error with 10.1.2.3 port 4711 (Peer)"}};
  for (const SCase &c : cases) {
    // The function returns an optional. value_or maps "no box" to an empty string, so that the
    // table can write it as "".
    EXPECT_EQ(WebLinkNoticeText(c.code, host).value_or(""), c.box) << c.code;
    EXPECT_EQ(WebLinkNoticeSummary(c.code, host), c.summary) << c.code;
  }
  // An accepted peer has no name: the line gives its address only.
  EXPECT_EQ(WebLinkNoticeSummary(6, CHostAddress("127.0.0.1", 50000, "?")),
            "WebLink: lost connection to 127.0.0.1 port 50000");
}

TEST(MainFrameNoticeTest, AStalledPeerIsNamedByTheNameItSent) {
  // The name that the peer sent leads the text, and the configured host name follows in brackets
  // in the summary. With no name sent and "?" as the host name, both are left out and the line
  // says "a peer".
  const SWebLinkNotice named =
      StalledPeerNotice(CHostAddress("127.0.0.1", 2048, "LOCALHOST"), "Kelvanor V15.01.00.00");
  EXPECT_EQ(named.summary, "WebLink: Kelvanor V15.01.00.00 at 127.0.0.1 port 2048 (LOCALHOST) does "
                           "not answer; runs go on without waiting for it until it answers");
  EXPECT_EQ(named.boxText, "Peer Not Responding!\r\n\r\nKelvanor V15.01.00.00 did not answer "
                           "within the synchronisation time.\r\nRuns go on without waiting for "
                           "it until it answers again.\r\nIP Address = 127.0.0.1\r\nPort = 2048");
  EXPECT_EQ(StalledPeerNotice(CHostAddress("10.0.0.9", 40000, "?"), "").summary,
            "WebLink: a peer at 10.0.0.9 port 40000 does not answer; runs go on without waiting "
            "for it until it answers");
}

TEST(MainFrameNoticeTest, EmptyQueueGivesTheDefaultHost) {
  // A default host is what remains when no lost host is queued. Its name is "Unnamed", its address
  // is empty and its port is 2048, and the text is still built from it.
  CHostAddress none;
  EXPECT_EQ(WebLinkNoticeText(3, none).value_or(""),
            "Communication Timeout!\r\n\r\nName = Unnamed\r\nIP Address = \r\nPort = 2048");
  EXPECT_FALSE(WebLinkNoticeText(1, none));
  EXPECT_FALSE(WebLinkNoticeText(2, none));
}

// Feeds notices to the window by hand and checks the path from the publisher's queue of lost hosts
// to the log, the status bar and the single box.
TEST(MainFrameNoticeTest, NoticesNameTheirPeerAndNeverBlock) {
  CKelvanorDoc doc;
  CMainFrame frame(doc);
  // Records the modal boxes that the program asks for. None is expected, because a modal box would
  // hold up the message handling.
  CScriptedUiService ui;
  CMessageChannel channel;
  CTestPublisher publisher;
  publisher.SetOwner(&channel);
  publisher.Lose(CHostAddress("10.0.0.1", 1, "First"));
  publisher.Lose(CHostAddress("10.0.0.2", 2, "Second"));
  auto notify = [&](int code) {
    SAppMessage message;
    message.id = WM_APP_PUBLISHER_NOTIFY;
    // With the code 6, for example, wParam is 0x106 and the window has to read 6 from it.
    message.wParam = 0x100 | code; // only the low byte is the code
    message.lParam = reinterpret_cast<intptr_t>(&publisher);
    frame.HandleMessage(message);
  };
  // A "received" notice reports nothing and leaves the hosts of the losses.
  notify(WL_NOTIFY_RECEIVED);
  notify(WL_NOTIFY_LOST);
  notify(WL_NOTIFY_LOST);
  CHostAddress left;
  // Two losses were queued and two "lost" notices handled. Had the "received" notice taken a host,
  // the second loss would have been reported without its peer.
  EXPECT_FALSE(publisher.TakeLostHost(left));
  CWebLinkNoticeReporter &notices = frame.WebLinkNotices();
  ASSERT_EQ(notices.Log().Entries().size(), 2u);
  EXPECT_EQ(notices.Log().Entries()[0].summary, "WebLink: lost connection to 10.0.0.1 port 1 (First)");
  EXPECT_EQ(notices.Log().Entries()[1].summary, "WebLink: lost connection to 10.0.0.2 port 2 (Second)");
  EXPECT_EQ(frame.statusBar()->currentMessage(), "WebLink: lost connection to 10.0.0.2 port 2 (Second)");
  // One non-modal box for the burst, with the first peer.
  EXPECT_TRUE(ui.GetBoxes().empty());
  ASSERT_NE(notices.Box(), nullptr);
  EXPECT_FALSE(notices.Box()->isModal());
  EXPECT_EQ(notices.Box()->windowTitle(), "WebLink Error");
  // The notice text has "\r\n" line ends, as the texts above show. The box shows it with "\n".
  EXPECT_EQ(notices.Box()->text(), "Lost Connection to service!\n\nName = First\nIP Address = 10.0.0.1\nPort = 1");
  EXPECT_EQ(notices.Box()->icon(), QMessageBox::Critical);
  publisher.SetOwner(nullptr);
}

// A burst lasts as long as notices follow each other within the gap, and it opens at most one box.
// Time is passed in as a number, so the test needs no waiting.
TEST(WebLinkNoticeLogTest, OneBoxForTheFirstErrorOfABurst) {
  CWebLinkNoticeLog log;
  const SWebLinkNotice error{"line", "box"};
  const SWebLinkNotice quiet{"line", ""};
  struct SStep {
    const char *what;
    const SWebLinkNotice &notice;
    int64_t atMs;
    bool closeBoxFirst;
    bool opens;
  };
  const int64_t gap = CWebLinkNoticeLog::kBurstGapMs;
  const SStep steps[] = {
      {"first error", error, 0, false, true},
      {"same burst, box open", error, 100, false, false},
      {"same burst, box closed", error, 200, true, false},
      {"new burst", error, 200 + gap, false, true},
      {"new burst while the box is open", error, 200 + 3 * gap, false, false},
      {"a quiet notice starts a burst without a box", quiet, 200 + 5 * gap, true, false},
      {"and keeps the burst going", error, 300 + 5 * gap, false, false},
  };
  for (const SStep &step : steps) {
    if (step.closeBoxFirst)
      log.SetBoxOpen(false);
    const bool opens = log.Add(step.notice, step.atMs);
    EXPECT_EQ(opens, step.opens) << step.what;
    // The log decides but does not open boxes itself. Its user has to tell it when a box opens and
    // closes, as the steps do here.
    if (opens)
      log.SetBoxOpen(true);
  }
  EXPECT_EQ(log.Entries().size(), std::size(steps));
  // Adds as many quiet notices as the log keeps, which pushes out the seven from the steps. The
  // reported count goes on counting: 7 + kKept.
  for (size_t i = 0; i < CWebLinkNoticeLog::kKept; ++i)
    log.Add(quiet, 0);
  EXPECT_EQ(log.Entries().size(), CWebLinkNoticeLog::kKept);
  EXPECT_EQ(log.GetReportedCount(), std::size(steps) + CWebLinkNoticeLog::kKept);
}

//===----------------------------------------------------------------------===//
// Routing and the frame's rules
//===----------------------------------------------------------------------===//

TEST(CommandRouterTest, ViewThenDocumentThenFrameThenApplication) {
  CCommandRouter router;
  std::vector<std::string> ran;
  // The handlers are added from the last layer to the first, so the order of the runs cannot come
  // from the order of registration.
  router.Add(ECommandLayer::App, 1, [&] { ran.push_back("app"); });
  router.Add(ECommandLayer::Frame, 1, [&] { ran.push_back("frame"); });
  router.Add(ECommandLayer::Document, 1, [&] { ran.push_back("doc"); });
  EXPECT_TRUE(router.Execute(1));
  router.Add(ECommandLayer::View, 1, [&] { ran.push_back("view"); });
  EXPECT_TRUE(router.Execute(1));
  router.Remove(ECommandLayer::View, 1);
  router.Remove(ECommandLayer::Document, 1);
  EXPECT_TRUE(router.Execute(1));
  // The first run finds no view handler and takes the document's, the second takes the view's, and
  // after both are removed the third falls to the frame. The application's handler is not reached.
  EXPECT_EQ(ran, (std::vector<std::string>{"doc", "view", "frame"}));
  EXPECT_EQ(router.HandlerLayer(1), ECommandLayer::Frame);
  EXPECT_FALSE(router.Execute(2));
  EXPECT_FALSE(router.Update(2).enabled);
  // The update function disables the command, so Execute has to ask it first and refuse. The
  // handler stays unrun and the record keeps its three entries.
  router.Add(ECommandLayer::Document, 3, [&] { ran.push_back("3"); },
             [](SCommandState &state) { state.enabled = false; });
  EXPECT_FALSE(router.Execute(3));
  EXPECT_EQ(ran.size(), 3u);
  // The hook runs before each handler that runs, with its number.
  router.SetBeforeRun([&](int id) { ran.push_back("before " + std::to_string(id)); });
  EXPECT_TRUE(router.Execute(1));
  EXPECT_FALSE(router.Execute(3));
  // The refused command 3 leaves no "before 3": the hook is called after the check that a handler
  // exists and is enabled.
  EXPECT_EQ(ran, (std::vector<std::string>{"doc", "view", "frame", "before 1", "frame"}));
}

TEST(FrameRulesTest, HelpContextsMapToTopicsOrTheDefault) {
  // The first three contexts have topics of their own. The other three, 0 among them, are not
  // known and get the default topic 5000.
  const std::vector<std::pair<unsigned, int>> cases = {
      {0x18004, 30}, {0x2006B, 60}, {0x20064, 2000}, {0x10000 + 57600, 5000}, {0x20000 + 999, 5000}, {0, 5000}};
  for (const auto &[context, topic] : cases)
    EXPECT_EQ(HelpTopicOfContext(context), topic) << std::hex << context;
}

TEST(FrameRulesTest, HelpSaysNoHelpFileIsInstalled) {
  CKelvanorDoc doc;
  CMainFrame frame(doc);
  for (int id : {cmd::kHelpTopics, cmd::kHelp, cmd::kContextHelp}) {
    // A fresh service for each command, so that the count of one box holds for each and does not
    // add up.
    CScriptedUiService ui;
    ui.QueueAnswer(IDOK);
    ASSERT_TRUE(frame.RunCommand(id));
    ASSERT_EQ(ui.GetBoxes().size(), 1u);
    EXPECT_NE(ui.GetBoxes()[0].text.find("No help file is installed"), std::string::npos);
  }
}

TEST(FrameRulesTest, DebuggerLaunchNeedsAFolderAndNoConnection) {
  EXPECT_FALSE(CanLaunchScriptDebugger("", false));
  EXPECT_FALSE(CanLaunchScriptDebugger("/opt/kv", true));
  EXPECT_TRUE(CanLaunchScriptDebugger("/opt/kv", false));
  // No cut of a long folder name.
  const std::string longFolder = "/" + std::string(1500, 'd');
  EXPECT_EQ(ScriptDebuggerPath(longFolder), longFolder + "/KelvanorScriptDebugger");
  // A slash at the end of the folder is not doubled, and an empty folder gives an empty path and
  // not one at the root.
  EXPECT_EQ(ScriptDebuggerPath("/opt/kv/"), "/opt/kv/KelvanorScriptDebugger");
  EXPECT_EQ(ScriptDebuggerPath(""), "");
}

TEST(FrameRulesTest, LessonEditorFollowsMinimiseAndRestore) {
  struct SCase {
    bool shown, minimised;
    bool expectMinimise, expectMark;
  };
  // An open editor is minimised along with the frame and marked. One that is already minimised, or
  // not shown, is left alone and gets no mark, so restoring the frame does not open an editor that
  // the frame had not minimised.
  const std::vector<SCase> cases = {
      {true, false, true, true}, {true, true, false, false}, {false, false, false, false}};
  for (const SCase &c : cases) {
    int minimised = 0, restored = 0;
    bool shown = c.shown;
    // The editor is reached through four functions: whether it is shown, whether it is minimised,
    // and the two actions. The test can thus count the actions without a real window.
    SLessonEditorWindow editor{[&] { return shown; }, [&] { return c.minimised; },
                               [&] { ++minimised; }, [&] { ++restored; }};
    CLessonEditorFollower follower;
    follower.OnFrameMinimised(editor);
    EXPECT_EQ(minimised, c.expectMinimise ? 1 : 0);
    EXPECT_EQ(follower.IsMinimisedByFrame(), c.expectMark);
    follower.OnFrameRestored(editor);
    EXPECT_EQ(restored, c.expectMark ? 1 : 0);
    EXPECT_FALSE(follower.IsMinimisedByFrame());
  }
  // Restoring a closed editor does nothing and keeps the mark.
  bool shown = true;
  int restored = 0;
  SLessonEditorWindow editor{[&] { return shown; }, [] { return false; }, [] {}, [&] { ++restored; }};
  CLessonEditorFollower follower;
  follower.OnFrameMinimised(editor);
  // The user closes the editor while the frame is minimised. The mark is set by then, but a closed
  // window must not be brought back.
  shown = false;
  follower.OnFrameRestored(editor);
  EXPECT_EQ(restored, 0);
}

TEST(FrameRulesTest, LooksMapToStylesAndOffice2007KeepsItsVariant) {
  EXPECT_TRUE(IsLookCommand(33127));
  EXPECT_TRUE(IsLookCommand(33138));
  EXPECT_FALSE(IsLookCommand(33139));
  EXPECT_EQ(LookOfCommand(33133, 0).palette, ELookPalette::Black);
  // 33136 names Office 2007 without a colour, so the second argument, the variant used last,
  // decides. With 0, when there is none yet, it is blue.
  EXPECT_EQ(LookOfCommand(33136, 33133).palette, ELookPalette::Black);
  EXPECT_EQ(LookOfCommand(33136, 33135).palette, ELookPalette::Aqua);
  EXPECT_EQ(LookOfCommand(33136, 0).palette, ELookPalette::Blue);
  // Choosing a variant, 33134, replaces the remembered one. Choosing a look outside Office 2007,
  // 33131, keeps it for the next time.
  EXPECT_EQ(Office2007VariantAfter(33134, 33132), 33134);
  EXPECT_EQ(Office2007VariantAfter(33131, 33134), 33134);
  EXPECT_STREQ(LookOfCommand(33127, 0).style, "Windows");
}

TEST(FrameRulesTest, LookCommandIsMarkedAndStored) {
  CKelvanorDoc doc;
  CMainFrame frame(doc);
  // The command below stores the look, which would outlast this test, so the one in use before is
  // kept and put back at the end.
  const int before = frame.ApplicationLook();
  ASSERT_TRUE(frame.RunCommand(33134));
  EXPECT_EQ(frame.ApplicationLook(), 33134);
  // Reads the stored setting and not the window's own value, so the choice has to be saved at once
  // and not when the program closes.
  EXPECT_EQ(LoadApplicationLook(), 33134);
  EXPECT_EQ(frame.Router().Update(33134).checked, std::optional<bool>(true));
  EXPECT_EQ(frame.Router().Update(33131).checked, std::optional<bool>(false));
  // The menu marks the look in use with a radio mark: the looks are one
  // exclusive group, and only the one in use is checked.
  QCoreApplication::processEvents();
  for (int look = cmd::kLookFirst; look <= cmd::kLookLast; ++look) {
    QAction *action = frame.Action(look);
    ASSERT_NE(action->actionGroup(), nullptr) << look;
    EXPECT_TRUE(action->actionGroup()->isExclusive()) << look;
    EXPECT_EQ(action->isChecked(), look == 33134) << look;
  }
  // The look found at the start need not be one that a command can set. In that case the default
  // look is set.
  ASSERT_TRUE(frame.RunCommand(IsLookCommand(before) ? before : kDefaultApplicationLook));
}

TEST(FrameRulesTest, ViewCommandsFromTheChannelReachTheRouter) {
  CKelvanorDoc doc;
  CMainFrame frame(doc);
  int zoomed = 0;
  // Takes the place of a view, which this window does not have. The message below has to find this
  // handler by way of the router.
  frame.Router().Add(ECommandLayer::View, cmd::kZoomFit, [&] { ++zoomed; });
  SAppMessage message;
  message.id = WM_COMMAND;
  message.wParam = cmd::kZoomFit;
  frame.HandleMessage(message);
  EXPECT_EQ(zoomed, 1);
  // Without a view, a view update is acknowledged at once.
  g_thinkViewAckEvent.Reset();
  SAppMessage update;
  update.id = WM_APP_UPDATE_VIEW;
  frame.HandleMessage(update);
  // A wait of 0 does not wait: the event has to be set by the time HandleMessage returns. It was
  // reset just before, so a signal left by an earlier test cannot pass for this one.
  EXPECT_TRUE(g_thinkViewAckEvent.Wait(0));
}

} // namespace

namespace {

TEST(MainFrameMenuTest, DocumentCommandsFollowTheDocumentsUpdateFunctions) {
  CKelvanorDoc doc;
  doc.OnNewDocument();
  CMainFrame frame(doc);
  // Each command is paired with the document's own update function. The router's answer is
  // compared with it and not with a fixed value, so the test holds whatever state the new document
  // is in.
  const std::vector<std::pair<int, std::function<bool()>>> cases = {
      {cmd::kEditUndo, [&] { return doc.OnUpdateUndo(); }},
      {cmd::kEditRedo, [&] { return doc.OnUpdateRedo(); }},
      {cmd::kEditDelete, [&] { return doc.OnUpdateEditDelete(); }},
      {cmd::kEditSelectAll, [&] { return doc.OnUpdateSelectAll(); }},
      {cmd::kAlignVertically, [&] { return doc.OnUpdateAlign(); }},
      {cmd::kRandomizeNet, [&] { return doc.OnUpdateRandomizeNet(); }},
      {cmd::kRemoveFilePassword, [&] { return doc.OnUpdateRemoveFilePassword(); }}};
  for (const auto &[id, enabled] : cases) {
    // Checks who handles the command as well as its state, since another layer could report the
    // same state by chance.
    EXPECT_EQ(frame.Router().HandlerLayer(id), ECommandLayer::Document) << id;
    EXPECT_EQ(frame.Router().Update(id).enabled, enabled()) << id;
  }
  // The view's handler of a number goes before the document's.
  int viewRuns = 0;
  // This handler has no update function and counts as enabled, so the command runs even if the
  // document would refuse to delete with nothing selected.
  frame.Router().Add(ECommandLayer::View, cmd::kEditDelete, [&] { ++viewRuns; });
  EXPECT_TRUE(frame.RunCommand(cmd::kEditDelete));
  EXPECT_EQ(viewRuns, 1);
}

} // namespace

namespace {

TEST(MainFrameCommandsTest, DebuggerLaunchEnablesStartsAndReportsAFailure) {
  SAppFolders folders;
  CKelvanorDoc doc;
  CMainFrame frame(doc);
  bool connected = false;
  // The window asks this function each time it needs the state, so changing the variable is enough
  // to act out a connection.
  frame.SetDebuggerConnectedQuery([&] { return connected; });

  folders.app.m_debuggerFolder.clear();
  EXPECT_FALSE(frame.Router().Update(cmd::kLaunchScriptDebugger).enabled);
  // A folder without the program: the error box, the command stays.
  folders.app.m_debuggerFolder = folders.temp.Path();
  EXPECT_TRUE(frame.Router().Update(cmd::kLaunchScriptDebugger).enabled);
  {
    CScriptedUiService ui;
    ui.QueueAnswer(IDOK);
    // True says that the command ran, not that the debugger started. The failure is reported in
    // the box alone.
    EXPECT_TRUE(frame.RunCommand(cmd::kLaunchScriptDebugger));
    ASSERT_EQ(ui.GetBoxes().size(), 1u);
    EXPECT_EQ(ui.GetBoxes()[0].text, "Unable to launch external debugger!");
    EXPECT_EQ(ui.GetBoxes()[0].caption, "Error");
    EXPECT_EQ(ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
  }
  // A program there is started, by its path, with no box.
  const std::string program = folders.temp.Path() + "/KelvanorScriptDebugger";
  // A small program that ends at once with success stands under the debugger's name, so a real
  // process is started but nothing stays behind.
  std::filesystem::copy_file("/bin/true", program);
  {
    CScriptedUiService ui;
    EXPECT_TRUE(frame.RunCommand(cmd::kLaunchScriptDebugger));
    EXPECT_TRUE(ui.GetBoxes().empty());
  }
  // Connected through the link: disabled.
  connected = true;
  EXPECT_FALSE(frame.Router().Update(cmd::kLaunchScriptDebugger).enabled);
  // The program is still in its folder, so the refusal comes from the connection alone.
  EXPECT_FALSE(frame.RunCommand(cmd::kLaunchScriptDebugger));
}

TEST(MainFrameCommandsTest, StartupScriptGoesThroughItsDialogAndIsMarked) {
  SAppFolders folders;
  CKelvanorDoc doc;
  CMainFrame frame(doc);
  folders.app.m_startupScriptPath = "/s/old.as";
  folders.app.m_startupScriptEnabled = false;
  // Without its dialog the command is not offered.
  EXPECT_FALSE(frame.Router().Update(cmd::kUseStartupScript).enabled);
  bool answer = false;
  frame.SetStartupScriptDialog([&](QWidget *, std::string &path, bool &enabled) {
    EXPECT_EQ(path, "/s/old.as");
    path = "/s/new.as";
    enabled = true;
    return answer;
  });
  EXPECT_EQ(frame.Router().Update(cmd::kUseStartupScript).checked, std::optional<bool>(false));
  // Cancel keeps both.
  ASSERT_TRUE(frame.RunCommand(cmd::kUseStartupScript));
  EXPECT_EQ(folders.app.m_startupScriptPath, "/s/old.as");
  EXPECT_FALSE(folders.app.m_startupScriptEnabled);
  answer = true;
  ASSERT_TRUE(frame.RunCommand(cmd::kUseStartupScript));
  EXPECT_EQ(folders.app.m_startupScriptPath, "/s/new.as");
  EXPECT_TRUE(folders.app.m_startupScriptEnabled);
  EXPECT_EQ(frame.Router().Update(cmd::kUseStartupScript).checked, std::optional<bool>(true));
}

TEST(MainFrameCommandsTest, PriorityDialogCancelKeepsAndOkApplies) {
  SAppFolders folders;
  CKelvanorDoc doc;
  CMainFrame frame(doc);
  folders.app.m_priorityIndex = 3;
  // Has to be arranged before the command runs, because a modal dialog does not return until it is
  // answered.
  AnswerNextDialog([](QWidget *dialog) {
    // The choice is changed before the dialog is cancelled. Without that, keeping 3 would prove
    // nothing.
    dialog->findChild<QComboBox *>("priority")->setCurrentIndex(0);
    static_cast<QDialog *>(dialog)->reject();
  });
  ASSERT_TRUE(frame.RunCommand(cmd::kSetProcessPriority));
  EXPECT_EQ(folders.app.m_priorityIndex, 3);
  // Normal priority is allowed where the tests run at nice 0.
  if (::getpriority(PRIO_PROCESS, 0) != 0)
    GTEST_SKIP() << "the tests run niced";
  CScriptedUiService noBoxExpected;
  AnswerNextDialog([](QWidget *dialog) {
    // Index 2 is the normal priority. A process that runs niced may in general not raise its
    // priority again without special rights, which is why the test is skipped above in that case.
    dialog->findChild<QComboBox *>("priority")->setCurrentIndex(2);
    static_cast<QDialog *>(dialog)->accept();
  });
  ASSERT_TRUE(frame.RunCommand(cmd::kSetProcessPriority));
  EXPECT_EQ(folders.app.m_priorityIndex, 2);
}

} // namespace
