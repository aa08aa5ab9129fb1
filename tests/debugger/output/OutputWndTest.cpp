//===- OutputWndTest.cpp - The Output pane offscreen ----------------------===//

#include "debugger/output/OutputWnd.h"

#include "debugger/link/DebuggerLinkState.h"
#include "debugger/output/OutputList.h"
#include "debugger/output/WatchList.h"

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives a shown Output pane through its public calls and through synthetic mouse, key and drag
// events, then reads the lists and the watch grid back. Text goes in as build or trace lines and
// comes out as list items or as requests to open a position. Watch names go out as evaluate
// requests, which the fixture only records, so each test plays the answering side itself by
// handing in a value. Tests that aim at cells or items on screen first bring their tab to the
// front and run the event loop.
class OutputWndTest : public ::testing::Test {
protected:
  OutputWndTest() {
    m_pane.resize(800, 300);
    m_pane.show();
    QObject::connect(&m_pane, &COutputWnd::EvaluateRequested,
                     [this](const std::string &name) { m_asked.push_back(name); });
  }
  CWatchList &Grid() { return m_pane.WatchList(); }

  COutputWnd m_pane;
  // Names in the order they were asked for, repeats included, so a test can check both how many
  // requests went out and for which rows.
  std::vector<std::string> m_asked;
};

TEST_F(OutputWndTest, TabsAndBuildText) {
  EXPECT_EQ(m_pane.windowTitle(), "Output");
  ASSERT_EQ(m_pane.Tabs().count(), 3);
  EXPECT_EQ(m_pane.Tabs().tabText(0), "Build");
  EXPECT_EQ(m_pane.Tabs().tabText(1), "Debug");
  EXPECT_EQ(m_pane.Tabs().tabText(2), "Watch");
  EXPECT_EQ(m_pane.Tabs().tabPosition(), QTabWidget::South);
  m_pane.AddBuildText("a\n\nb\n");
  m_pane.AddBuildText("c");
  // Build text is split at line ends and its blank lines are dropped: "a\n\nb\n" gives two items,
  // not four. Trace text differs, since a lone "\n" there still makes an empty item.
  EXPECT_EQ(m_pane.BuildList().Lines(), (std::vector<std::string>{"a", "b", "c"}));
  // A script's trace texts: one item each, without the line end they close
  // with.
  for (const char *text : {"tick 1\n", "tick 2\r\n", "no end", "\n"})
    m_pane.AddTraceText(text);
  EXPECT_EQ(m_pane.DebugList().Lines(),
            (std::vector<std::string>{"tick 1", "tick 2", "no end", ""}));
}

// The Debug list keeps a bounded tail of what a script traces: 60,000 lines
// of 1,000 characters leave the newest lines (each whole), a first line that
// says how many went before them, and nothing of the rest; a line longer
// than the list shows is cut and says so.
TEST_F(OutputWndTest, TheDebugListKeepsABoundedTailAndSaysWhatItDropped) {
  // With "trace " and the number in front, a line runs from 997 characters (one digit) to 1001
  // (five digits), and must still come back uncut.
  const std::string padding(990, '.');
  constexpr int kTraced = 60000;
  for (int i = 0; i < kTraced; ++i)
    m_pane.AddTraceText("trace " + std::to_string(i) + padding + "\n");
  COutputList &debug = m_pane.DebugList();
  const std::vector<std::string> lines = debug.Lines();
  // The list may run up to a tenth over its limit before old lines go. The extra 1 is the note in
  // the first item.
  ASSERT_LE(lines.size(), size_t(COutputList::kMaxLines) * 11 / 10 + 1);
  ASSERT_GE(lines.size(), size_t(COutputList::kMaxLines) + 1);
  // The first item is the note and not a traced line, so it is taken off the size before counting
  // what is gone.
  const uint64_t dropped = kTraced - (lines.size() - 1);
  EXPECT_EQ(debug.GetDroppedLines(), dropped);
  EXPECT_EQ(lines.front(), COutputList::DroppedNote(dropped));
  // Numbering starts at 0, so when N lines were dropped they were 0 to N-1 and the oldest one kept
  // carries the number N.
  EXPECT_EQ(lines[1], "trace " + std::to_string(dropped) + padding);
  EXPECT_EQ(lines.back(), "trace " + std::to_string(kTraced - 1) + padding);
  // The note opens nothing; the list is shown without measuring each line.
  std::vector<std::string> asked;
  QObject::connect(&debug, &COutputList::GoToLineRequested,
                   [&asked](const std::string &path, int, int) { asked.push_back(path); });
  debug.OpenLine(0);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(debug.uniformItemSizes());

  // 500 characters over the limit, so the cut line must name exactly that remainder after its kept
  // part.
  m_pane.AddTraceText(std::string(COutputList::kMaxLineChars + 500, 'x'));
  EXPECT_EQ(debug.Lines().back(),
            std::string(COutputList::kMaxLineChars, 'x') + " ... (500 more characters)");
  // Clearing also resets the dropped count; otherwise the emptied list would still account for
  // lines from before.
  debug.Clear();
  EXPECT_EQ(debug.count(), 0);
  EXPECT_EQ(debug.GetDroppedLines(), 0u);
}

TEST_F(OutputWndTest, ADoubleClickedReportLineAsksForItsPosition) {
  std::vector<std::tuple<std::string, int, int>> requested;
  QObject::connect(&m_pane, &COutputWnd::GoToLineRequested,
                   [&requested](const std::string &path, int row, int column) {
                     requested.emplace_back(path, row, column);
                   });
  m_pane.AddBuildText("/s/a.as (7, 3) : ERR : Expected ';'\nplain.as\n");
  m_pane.DebugList().AddLine("/s/b.as (2, 1) : trace");
  // The item's rectangle is used to aim the double click, so the build list has to be the visible
  // tab and laid out first.
  m_pane.ShowTab(COutputWnd::kBuildTab);
  QApplication::processEvents();
  COutputList &build = m_pane.BuildList();
  QTest::mouseDClick(build.viewport(), Qt::LeftButton, {}, build.visualItemRect(build.item(0)).center());
  build.OpenLine(1);
  m_pane.DebugList().OpenLine(0);
  m_pane.DebugList().OpenLine(5); // no such item
  // A line without a position is passed on whole as the path with 0, 0. The Debug list's request
  // arrives through the same pane signal, and the index past the end adds no entry.
  EXPECT_EQ(requested, (std::vector<std::tuple<std::string, int, int>>{
                           {"/s/a.as", 7, 3}, {"plain.as", 0, 0}, {"/s/b.as", 2, 1}}));
}

TEST_F(OutputWndTest, TheGridHasFortyRowsOfNamesAndReadOnlyValues) {
  EXPECT_EQ(Grid().rowCount(), 40);
  EXPECT_EQ(Grid().columnCount(), 2);
  EXPECT_EQ(Grid().horizontalHeaderItem(0)->text(), "Variable");
  EXPECT_EQ(Grid().horizontalHeaderItem(1)->text(), "Value");
  EXPECT_EQ(Grid().verticalHeaderItem(0)->text(), "1");
  EXPECT_EQ(Grid().verticalHeaderItem(39)->text(), "40");
  EXPECT_TRUE(Grid().item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(Grid().item(0, 1)->flags() & Qt::ItemIsEditable);
}

TEST_F(OutputWndTest, ValuesTakeTheirColoursAndHeights) {
  // The empty name keeps its place in the grid: "a" is in rows 0 and 2, row 3 is blank and "c" is
  // in row 4. Reading the names back skips the blank.
  m_pane.SetWatchNames({"a", "b", "a", "", "c"});
  EXPECT_EQ(m_pane.GetWatchNames(), (std::vector<std::string>{"a", "b", "a", "c"}));
  const int line = Grid().DefaultRowHeight();
  // One answer reaches both rows with its name.
  m_pane.TakeWatchValue(SWatchValue{"a", "1", 1, 0});
  for (int row : {0, 2}) {
    EXPECT_EQ(Grid().ValueText(row), "1");
    EXPECT_EQ(Grid().ValueColour(row), EWatchColour::red) << "changed from empty";
  }
  m_pane.TakeWatchValue(SWatchValue{"a", "1", 1, 0});
  // Red marks a change against the text shown before, so the same answer given a second time turns
  // the value black.
  EXPECT_EQ(Grid().ValueColour(0), EWatchColour::black);
  m_pane.TakeWatchValue(SWatchValue{"b", "", 0, 0});
  EXPECT_EQ(Grid().ValueText(1), "???");
  EXPECT_EQ(Grid().ValueColour(1), EWatchColour::blue);
  EXPECT_EQ(Grid().item(1, 1)->foreground().color(), QColor(0, 0, 255));
  // Three lines make the row three lines high; a text ending with its only
  // newline is one line.
  m_pane.TakeWatchValue(SWatchValue{"c", "x\ny\nz", 1, 0});
  EXPECT_EQ(Grid().rowHeight(4), 3 * line);
  m_pane.TakeWatchValue(SWatchValue{"c", "x\n", 1, 0});
  EXPECT_EQ(Grid().rowHeight(4), line);
  // A value for a name no row holds changes nothing.
  m_pane.TakeWatchValue(SWatchValue{"zz", "9", 1, 0});
  EXPECT_EQ(Grid().ValueText(3), "");
}

// A long value (a 100,000-element array) stays on its one row, cut with
// "…", and its tool tip shows it whole.
TEST_F(OutputWndTest, ALongValueStaysOnItsRowAndShowsWholeInItsToolTip) {
  m_pane.SetWatchNames({"big", "next"});
  std::string array = "{";
  // The remainder keeps each element at one or two digits: the text starts "{0, 1, 2, 3" and ends
  // with "89}", as 99999 % 97 is 89.
  for (int i = 0; i < 100000; ++i)
    array += std::to_string(i % 97) + (i + 1 < 100000 ? ", " : "}");
  m_pane.TakeWatchValue(SWatchValue{"big", array, 1, 0});
  // A one-digit value in the next row gives the height that the long value's row is measured
  // against.
  m_pane.TakeWatchValue(SWatchValue{"next", "7", 1, 0});
  EXPECT_FALSE(Grid().wordWrap());
  EXPECT_EQ(Grid().textElideMode(), Qt::ElideRight);
  EXPECT_EQ(Grid().rowHeight(0), Grid().rowHeight(1)) << "one line, one row";
  const QString tip = Grid().ValueToolTip(0);
  EXPECT_TRUE(tip.contains("{0, 1, 2, 3")) << tip.left(80).toStdString();
  EXPECT_TRUE(tip.contains(QChar(0x2026))) << "a value longer than a screen is cut";
  m_pane.TakeWatchValue(SWatchValue{"big", "{1, 2}", 1, 0});
  EXPECT_TRUE(Grid().ValueToolTip(0).contains("{1, 2}"));
  // The ellipsis appears only when the tip was cut, so a short value must replace the old tip
  // without leaving one behind.
  EXPECT_FALSE(Grid().ValueToolTip(0).contains(QChar(0x2026)));
}

TEST_F(OutputWndTest, EditingANameAsksForItsValueAndEmptyingItClearsTheRow) {
  Grid().SetName(0, "x");
  Grid().OnNameEdited(0);
  EXPECT_EQ(m_asked, std::vector<std::string>{"x"});
  // Two lines make the row taller, so the height check after emptying the name shows that the row
  // really shrinks back.
  m_pane.TakeWatchValue(SWatchValue{"x", "1\n2", 1, 0});
  Grid().SetName(0, "");
  Grid().OnNameEdited(0);
  EXPECT_EQ(Grid().ValueText(0), "");
  EXPECT_EQ(Grid().rowHeight(0), Grid().DefaultRowHeight());
  // Still the one request for "x": an emptied name asks for nothing.
  EXPECT_EQ(m_asked.size(), 1u);
  // Typing into the grid as a user does.
  m_pane.ShowTab(COutputWnd::kWatchTab);
  QApplication::processEvents();
  Grid().setFocus();
  Grid().setCurrentCell(3, 0);
  QTest::keyClick(&Grid(), Qt::Key_F2);
  // The editor exists only while a cell is being edited, so it can be looked up only after F2 has
  // opened it.
  auto *cellEditor = Grid().viewport()->findChild<QLineEdit *>();
  ASSERT_NE(cellEditor, nullptr);
  QTest::keyClicks(cellEditor, "counter");
  QTest::keyClick(cellEditor, Qt::Key_Return);
  QApplication::processEvents(); // the edit is committed from the event loop
  EXPECT_EQ(Grid().Name(3), "counter");
  EXPECT_EQ(m_asked, (std::vector<std::string>{"x", "counter"}));
}

TEST_F(OutputWndTest, HaltsAskForEveryNamedRowAndClearingKeepsTheValues) {
  m_pane.SetWatchNames({"a", "", "b", "a"});
  m_pane.RequestWatchValues();
  // One request per named row, in row order. The blank row is skipped and the repeated "a" is
  // asked for twice.
  EXPECT_EQ(m_asked, (std::vector<std::string>{"a", "b", "a"}));
  m_pane.TakeWatchValue(SWatchValue{"b", "5", 1, 0});
  EXPECT_TRUE(m_pane.HasWatchNames());
  m_pane.ClearWatchNames();
  EXPECT_FALSE(m_pane.HasWatchNames());
  // Row 2 held "b"; its name is gone but the value stays readable.
  EXPECT_EQ(Grid().ValueText(2), "5");
}

TEST_F(OutputWndTest, DroppedTextBecomesAName) {
  m_pane.ShowTab(COutputWnd::kWatchTab);
  QApplication::processEvents();
  // Cell rectangles are in viewport coordinates, which is why the drag events below go to the
  // viewport and not to the grid.
  const QPoint nameCell = Grid().visualItemRect(Grid().item(5, 0)).center();
  const QPoint valueCell = Grid().visualItemRect(Grid().item(5, 1)).center();
  EXPECT_TRUE(Grid().AcceptsDropAt(nameCell));
  EXPECT_FALSE(Grid().AcceptsDropAt(valueCell));
  // A real drop on row 6: the first free row takes it.
  QMimeData data;
  data.setText("speed");
  // Enter, move and drop are sent in the order a real drag delivers them, all pointing at the same
  // mime data, which must outlive them.
  QDragEnterEvent enter(nameCell, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(Grid().viewport(), &enter);
  QDragMoveEvent move(nameCell, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(Grid().viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(nameCell, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(Grid().viewport(), &drop);
  // The drop landed on row index 5, yet the name goes to row 0 because that is the first one
  // without a name.
  EXPECT_EQ(Grid().Name(0), "speed");
  EXPECT_EQ(m_asked, std::vector<std::string>{"speed"});
  data.setText("other");
  QDragMoveEvent overValue(valueCell, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(Grid().viewport(), &overValue);
  EXPECT_FALSE(overValue.isAccepted());
  QDropEvent onValue(valueCell, Qt::CopyAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(Grid().viewport(), &onValue);
  EXPECT_EQ(Grid().Name(1), "") << "dropping on the value column is refused";
  EXPECT_FALSE(Grid().DropName("speed")) << "already there";
  std::vector<std::string> names;
  // 39 names fill row indexes 0 to 38, leaving index 39, headed "40", as the only free row.
  for (int row = 0; row < 39; ++row)
    names.push_back("n" + std::to_string(row));
  m_pane.SetWatchNames(names);
  EXPECT_FALSE(Grid().DropName("last")) << "row 40 never takes a dropped name";
  EXPECT_EQ(Grid().Name(39), "");
}

} // namespace
