// The stock manager over a real document and stock: the grid's rows and
// buttons, when the grid's texts reach the stored nets, and the stock
// operations with their questions, file choosers and messages.

#include "app/stock/StockManagerDlg.h"

#include "document/undo/CmdManager.h"
#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"
#include "tests/app/AppTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A document with a stock of its own and a scripted user.
class StockManagerTest : public ::testing::Test {
protected:
  // Members are built in the order of their declaration, so m_temp already exists when Setup()
  // reads its path for m_doc.
  StockManagerTest() : m_doc(Setup(m_temp)) {
    m_doc.SetNetStock(&m_stock);
    // The command manager is shared by the whole process. Emptied here, it holds no undo entry of
    // an earlier test when GetUndoName() is checked.
    GetCmdManager().Clear();
  }
  // Parts the document from the stock and empties the shared undo list while both objects still
  // exist; the members are destroyed after this body.
  ~StockManagerTest() override {
    m_doc.SetNetStock(nullptr);
    GetCmdManager().Clear();
  }

  // Static because it runs in the constructor's initializer list, before m_doc exists. Both
  // teacher files are named inside the temporary folder, so the document is given no path outside
  // it.
  static SDocumentSetup Setup(const CTempFolder &temp) {
    SDocumentSetup setup;
    setup.teacherUserFile = temp.Path() + "/Teachers.cfg";
    setup.teacherFactoryFile = temp.Path() + "/FactoryTeachers.cfg";
    return setup;
  }

  /// Stores a net with one neuron named \p neuron as entry \p name.
  void Store(const std::string &name, const std::string &neuron = "n") {
    // The net ends with this method, yet tests read the entry later, so the stock cannot rest on
    // this pointer. Entries count from 0 in the order of the calls.
    CNeuronNet net;
    CNetBuilder(net).Neuron(NT_HIDDEN, neuron);
    m_stock.AddNet(&net, name, "doc of " + name);
  }

  /// The dialog, shown.
  std::unique_ptr<CStockManagerDlg> Open() {
    auto dialog = std::make_unique<CStockManagerDlg>(m_doc, m_stock, NetFolder());
    dialog->show();
    return dialog;
  }

  // Only a path: the fixture never creates the folder. The file choosers start there while the
  // document has no stock file path.
  std::string NetFolder() const { return m_temp.Path() + "/nets"; }

  static QPushButton *Button(CStockManagerDlg &dialog, const char *name) {
    auto *button = dialog.findChild<QPushButton *>(name);
    // EXPECT, because ASSERT cannot be used in a function that returns a value. It names the
    // missing button in the test's output.
    EXPECT_NE(button, nullptr) << name;
    return button;
  }
  static QString Cell(CStockManagerDlg &dialog, int row, int column) {
    // The grid has no item for a cell that was never filled, so such a cell reads as an empty text
    // and shows up as a plain mismatch.
    const QTableWidgetItem *item = dialog.Grid()->item(row, column);
    return item ? item->text() : QString();
  }
  /// Clicks the name cell of grid row \p row as the user does.
  static void ClickRow(CStockManagerDlg &dialog, int row,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTableWidget *grid = dialog.Grid();
    // visualItemRect() gives viewport coordinates, which is why the click goes to the viewport and
    // not to the grid itself.
    const QRect rect = grid->visualItemRect(grid->item(row, CStockManagerDlg::kColumnName));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, rect.center());
  }

  CTempFolder m_temp;
  CScriptedUiService m_ui;
  CNetStock m_stock;
  CKelvanorDoc m_doc;
};

// Entries are stored oldest first but shown newest first: with three entries, row 0 is "#" 3 and
// entry 2. Tests below that click a row and then read m_stock rely on this reversal.
TEST_F(StockManagerTest, RowsShowTheNewestEntryFirst) {
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), "Neural Net Stock Manager");
  QTableWidget *grid = dialog->Grid();
  ASSERT_EQ(grid->columnCount(), 3);
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "#");
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Name");
  EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "Documentation");
  // An empty stock: no rows, nothing to clear; adding makes row "#" 1.
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_FALSE(Button(*dialog, "clear")->isEnabled());
  QTest::mouseClick(Button(*dialog, "add"), Qt::LeftButton);
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(Cell(*dialog, 0, 0), "1");
  EXPECT_EQ(Cell(*dialog, 0, 1), "User capture 1");
  EXPECT_TRUE(Button(*dialog, "clear")->isEnabled());

  // These two go into the stock directly, past the dialog, so a new dialog is opened to read them.
  Store("second");
  Store("third");
  dialog = Open();
  // The old grid went with the old dialog, so the pointer must be fetched again.
  grid = dialog->Grid();
  ASSERT_EQ(grid->rowCount(), 3);
  const char *numbers[] = {"3", "2", "1"};
  const char *names[] = {"third", "second", "User capture 1"};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(Cell(*dialog, row, 0), numbers[row]) << row;
    EXPECT_EQ(Cell(*dialog, row, 1), names[row]) << row;
  }
  EXPECT_EQ(Cell(*dialog, 0, 2), "doc of third");
  // The "#" cells are not edited.
  EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(grid->item(0, 1)->flags() & Qt::ItemIsEditable);
}

TEST_F(StockManagerTest, OneSelectedRowEnablesTheEntryButtonsTwoDoNot) {
  Store("a");
  Store("b");
  Store("c");
  auto dialog = Open();
  const char *entryButtons[] = {"replace", "delete", "load"};
  for (const char *name : entryButtons)
    EXPECT_FALSE(Button(*dialog, name)->isEnabled()) << name << " with nothing selected";
  ClickRow(*dialog, 1);
  EXPECT_EQ(dialog->SelectedEntry(), 1);
  for (const char *name : entryButtons)
    EXPECT_TRUE(Button(*dialog, name)->isEnabled()) << name << " with one row";
  ClickRow(*dialog, 2, Qt::ControlModifier);
  // -1 stands for "not exactly one row": the entry operations have a single target, so two
  // selected rows count like none.
  EXPECT_EQ(dialog->SelectedEntry(), -1);
  for (const char *name : entryButtons)
    EXPECT_FALSE(Button(*dialog, name)->isEnabled()) << name << " with two rows";
  EXPECT_TRUE(Button(*dialog, "clear")->isEnabled());
  // A click on the "#" cell selects its row as well.
  QTableWidget *grid = dialog->Grid();
  const QRect number = grid->visualItemRect(grid->item(0, CStockManagerDlg::kColumnNumber));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, number.center());
  // A plain click replaces the selection of two rows; row 0 of three is entry 3 - 1 - 0 = 2.
  EXPECT_EQ(dialog->SelectedEntry(), 2);
  for (const char *name : entryButtons)
    EXPECT_TRUE(Button(*dialog, name)->isEnabled()) << name << " after a click on \"#\"";
}

TEST_F(StockManagerTest, RenamesAreKeptByCloseAndAClickButDroppedByEscape) {
  Store("old");
  Store("other");
  m_stock.SaveToFile(m_temp.Path() + "/saved.kvs"); // not modified from here
  {
    auto dialog = Open();
    // Row 1 of two is the older entry, number 0. setText() changes only the grid's cell; the
    // stored name waits for the dialog to take it over.
    dialog->Grid()->item(1, CStockManagerDlg::kColumnName)->setText("dropped");
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(m_stock.GetNet(0)->m_name, "old");
  }
  // The second pass leaves the editor open when "Close" is clicked, so the text still being typed
  // has to reach the cell and then the stock.
  for (bool pressReturn : {true, false}) {
    // Typed into the grid's editor (ended with Return or not), then "Close".
    auto dialog = Open();
    QTableWidget *grid = dialog->Grid();
    grid->setFocus();
    QTableWidgetItem *item = grid->item(1, CStockManagerDlg::kColumnName);
    grid->setCurrentItem(item);
    grid->editItem(item);
    // The line edit exists only while a cell is being edited, so it can be found only after
    // editItem().
    auto *editor = grid->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // With the old name selected, typing replaces it instead of adding to it.
    editor->selectAll();
    const QString name = pressReturn ? "renamed" : "typed";
    QTest::keyClicks(editor, name);
    if (pressReturn)
      QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QTest::mouseClick(Button(*dialog, "close"), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(m_stock.GetNet(0)->m_name, name.toStdString());
  }
  {
    // A click into the grid takes the documentation over at once.
    auto dialog = Open();
    // Row 0 is entry 1. The click that follows goes to another row, and the text is checked while
    // the dialog is still open, so neither Close nor the edited row itself is needed.
    dialog->Grid()->item(0, CStockManagerDlg::kColumnDocumentation)->setText("clicked");
    ClickRow(*dialog, 1);
    EXPECT_EQ(m_stock.GetNet(1)->m_comment, "clicked");
  }
  EXPECT_FALSE(m_stock.IsModified()) << "renaming does not modify the stock";
}

TEST_F(StockManagerTest, DeleteAndClearAskAndMarkTheStockModified) {
  Store("a");
  Store("b");
  Store("c");
  const std::string file = m_temp.Path() + "/stock.kvs";
  // Saving resets the modified flag, so what IsModified() says below comes from the dialog's
  // actions alone.
  ASSERT_TRUE(m_stock.SaveToFile(file));
  auto dialog = Open();

  ClickRow(*dialog, 0); // "#" 3, entry 2
  // The answer must be waiting before the click, as the question is asked and answered inside it.
  // "No" has to leave both the entries and the flag as they were.
  m_ui.QueueAnswer(IDNO);
  QTest::mouseClick(Button(*dialog, "delete"), Qt::LeftButton);
  EXPECT_EQ(m_stock.GetCount(), 3);
  EXPECT_FALSE(m_stock.IsModified());
  // Selects the row again, so the second delete does not depend on the selection outliving the
  // declined question.
  ClickRow(*dialog, 0);
  m_ui.QueueAnswer(IDYES);
  QTest::mouseClick(Button(*dialog, "delete"), Qt::LeftButton);
  ASSERT_EQ(m_stock.GetCount(), 2);
  // The newest entry "c" was number 2, so the older ones keep their numbers.
  EXPECT_EQ(m_stock.GetNet(1)->m_name, "b");
  EXPECT_TRUE(m_stock.IsModified());
  EXPECT_EQ(dialog->Grid()->rowCount(), 2);
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Delete selected entry from stock?");
  EXPECT_EQ(m_ui.GetBoxes().back().caption, "Confirm action");

  // Saved once more, or the flag left by the delete would hide whether Clear sets it.
  ASSERT_TRUE(m_stock.SaveToFile(file));
  // The main window hears of every change while the dialog is open.
  int refreshed = 0;
  QObject::connect(dialog.get(), &CStockManagerDlg::Refreshed, [&refreshed] { ++refreshed; });
  m_ui.QueueAnswer(IDYES);
  QTest::mouseClick(Button(*dialog, "clear"), Qt::LeftButton);
  // At least one signal is asked for, not a fixed number, so the dialog may refresh more than once
  // per action.
  EXPECT_GE(refreshed, 1);
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Really delete all nets from stock?");
  EXPECT_EQ(m_stock.GetCount(), 0);
  EXPECT_TRUE(m_stock.IsModified());
  EXPECT_EQ(dialog->Grid()->rowCount(), 0);
  EXPECT_FALSE(Button(*dialog, "clear")->isEnabled());
}

TEST_F(StockManagerTest, ReplaceAndLoadWorkOnTheSelectedEntry) {
  Store("first", "a");
  Store("second", "b");
  // The document's net gets two neurons while each stored net has one, so the neuron count tells
  // which net ended up where.
  CNetBuilder(m_doc.Net()).Neuron(NT_HIDDEN, "current");
  CNetBuilder(m_doc.Net()).Neuron(NT_HIDDEN, "current2");
  m_doc.UpdateSelection();
  auto dialog = Open();

  ClickRow(*dialog, 1); // "#" 1, entry 0
  m_ui.QueueAnswer(IDYES);
  QTest::mouseClick(Button(*dialog, "replace"), Qt::LeftButton);
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Replace selected entry with current net?");
  EXPECT_EQ(m_stock.GetNet(0)->GetNeurons().size(), 2u);
  // Replacing gives the entry a new name, without the number that "add" appends, and the grid
  // shows it at once in the same row.
  EXPECT_EQ(m_stock.GetNet(0)->m_name, "User capture");
  EXPECT_EQ(Cell(*dialog, 1, 1), "User capture");

  ClickRow(*dialog, 0); // "#" 2, entry 1
  // No answer is queued here: loading an entry is expected to ask nothing, as it can be undone.
  QTest::mouseClick(Button(*dialog, "load"), Qt::LeftButton);
  ASSERT_EQ(m_doc.Net().GetNeurons().size(), 1u);
  EXPECT_EQ(m_doc.Net().GetNeurons()[0]->m_name, "b");
  // The undo entry carries the stored name, so this also shows that row 0 was resolved to entry 1.
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Load net from stock: second");
  EXPECT_TRUE(dialog->isVisible()) << "loading keeps the manager open";
}

TEST_F(StockManagerTest, AFileThatIsNoStockChangesNothing) {
  Store("kept");
  // Only a name, no such file is written. It must still be the document's stock path after the
  // failed load.
  const std::string lastPath = m_temp.Path() + "/last.kvs";
  m_doc.m_stockFilePath = lastPath;
  const std::string foreign = m_temp.Path() + "/foreign.kvs";
  std::ofstream(foreign) << "this is not a stock file";
  auto dialog = Open();
  // Two replies for one click: the file for the chooser, then OK for the error box that follows.
  m_ui.QueueFile(foreign);
  m_ui.QueueAnswer(IDOK);
  QTest::mouseClick(Button(*dialog, "loadFile"), Qt::LeftButton);
  ASSERT_FALSE(m_ui.GetBoxes().empty());
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Unable to load stock from file!");
  EXPECT_EQ(m_ui.GetBoxes().back().caption, "Error");
  EXPECT_EQ(m_doc.m_stockFilePath, lastPath);
  ASSERT_EQ(m_stock.GetCount(), 1);
  EXPECT_EQ(m_stock.GetNet(0)->m_name, "kept");
  EXPECT_EQ(dialog->Grid()->rowCount(), 1);
  // The chooser started at the last stock file.
  const CScriptedUiService::SQuestion chooser = m_ui.GetQuestions().back();
  EXPECT_EQ(chooser.caption, "Load Stock from File...");
  // The chooser gets the whole path as its initial name and, beside it, the folder of that path.
  EXPECT_EQ(chooser.initial, lastPath);
  EXPECT_EQ(chooser.initialFolder, m_temp.Path());
}

TEST_F(StockManagerTest, SavingTakesTheTextsOverAndLoadingReadsThemBack) {
  Store("one");
  Store("two");
  auto dialog = Open();
  dialog->Grid()->item(0, CStockManagerDlg::kColumnName)->setText("two renamed");
  const std::string file = m_temp.Path() + "/saved.kvs";
  m_ui.QueueFile(file);
  // The renamed cell has not reached the stock yet; saving first takes the grid's texts over, or
  // the file would hold the old name.
  QTest::mouseClick(Button(*dialog, "saveFile"), Qt::LeftButton);
  const CScriptedUiService::SQuestion chooser = m_ui.GetQuestions().back();
  EXPECT_EQ(chooser.caption, "Save Stock to File As...");
  EXPECT_EQ(chooser.initialFolder, NetFolder()) << "no stock file yet: the net folder";
  EXPECT_EQ(m_doc.m_stockFilePath, file);
  // The document's path and the modified flag both change only through a successful save or load
  // in these tests, so they show that the file was written.
  EXPECT_FALSE(m_stock.IsModified());
  EXPECT_EQ(m_stock.GetNet(1)->m_name, "two renamed");

  // Cleared, then read back from the file.
  m_ui.QueueAnswer(IDYES);
  QTest::mouseClick(Button(*dialog, "clear"), Qt::LeftButton);
  // Emptied so that the path found after the load can only have been set by the load.
  m_doc.m_stockFilePath.clear();
  m_ui.QueueFile(file);
  QTest::mouseClick(Button(*dialog, "loadFile"), Qt::LeftButton);
  ASSERT_EQ(dialog->Grid()->rowCount(), 2);
  EXPECT_EQ(Cell(*dialog, 0, 1), "two renamed");
  EXPECT_EQ(Cell(*dialog, 1, 1), "one");
  EXPECT_EQ(m_doc.m_stockFilePath, file);
  // Clear had marked the stock as modified; reading a file brings it back in step with that file.
  EXPECT_FALSE(m_stock.IsModified());
}

TEST_F(StockManagerTest, TheDialogShowsItsControlsWhole) {
  Store("Initial capture 1");
  Store("Minimum net error capture 1");
  // Written straight into the stored net, before the dialog is built and reads it.
  m_stock.GetNet(1)->m_comment = "Net Error = 0.0123";
  CStockManagerDlg dialog(m_doc, m_stock, NetFolder());
  CheckWindowLook(&dialog, "237_stock_manager.png");
  // The columns share the grid's width 10 : 35 : 55.
  const int width = dialog.Grid()->viewport()->width();
  EXPECT_EQ(dialog.Grid()->columnWidth(0), width * 10 / 100);
  EXPECT_EQ(dialog.Grid()->columnWidth(2), width * 55 / 100);
}

// Tests the two free functions behind the dialog without any widget, so every combination is given
// directly as numbers.
TEST(StockManagerRules, ButtonsFollowTheEntriesAndTheSelection) {
  struct SCase {
    int entries;
    // The number of selected rows, not the index of one.
    int selected;
    // One expected value for replace, remove and load, which are enabled together.
    bool entryButtons;
    bool clear;
  };
  // The entry buttons need exactly one selected row, so 0 and 2 both switch them off. Clear looks
  // at the entries only: with {3, 2} it stays enabled.
  const SCase cases[] = {{0, 0, false, false}, {3, 0, false, true}, {3, 1, true, true},
                         {3, 2, false, true}, {1, 1, true, true}};
  for (const SCase &c : cases) {
    const SStockButtons buttons = StockButtonStates(c.entries, c.selected);
    EXPECT_EQ(buttons.replace, c.entryButtons) << c.entries << " " << c.selected;
    EXPECT_EQ(buttons.remove, c.entryButtons);
    EXPECT_EQ(buttons.load, c.entryButtons);
    EXPECT_EQ(buttons.clear, c.clear);
  }
  // The entry is the count less 1 less the row: 3 - 1 - 0 = 2 for the top row and 3 - 1 - 2 = 0
  // for the last.
  EXPECT_EQ(StockEntryOfRow(0, 3), 2);
  EXPECT_EQ(StockEntryOfRow(2, 3), 0);
}

} // namespace
