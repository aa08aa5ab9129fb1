//===- PropSheetTest.cpp - The element property sheet and its convention --===//

#include "app/widgets/MultiEditControls.h"
#include "app/widgets/MultiSelection.h"
#include "app/properties/PropPage.h"
#include "app/properties/PropSheetEditGraphObjects.h"
#include "app/properties/PropertySheetRules.h"
#include "document/KelvanorDoc.h"
#include "support/ScriptedUiService.h"

#include <QDialogButtonBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

/// A page that logs what the sheet asks of it.
class CLogPage : public CPropPage {
public:
  // The page keeps a reference to the log, so the log must outlive the page.
  CLogPage(const QString &title, std::vector<std::string> &log)
      : CPropPage(title), m_log(log) {}
  // The question is logged even when the answer is no, so a test can tell a refused leave from one
  // that was never asked for.
  bool OnKillActive() override {
    m_log.push_back(GetTitle().toStdString() + ":leave");
    return m_allowLeave;
  }
  void OnApply() override { m_log.push_back(GetTitle().toStdString() + ":apply"); }
  bool m_allowLeave = true;

protected:
  void OnInitPage() override { m_log.push_back(GetTitle().toStdString() + ":init"); }

private:
  // All pages of a test write to one log, which makes the order of calls across pages visible.
  std::vector<std::string> &m_log;
};

// The order of the members matters. The log is built before the pages that refer to it and
// destroyed after the sheet that holds them. The page pointers are only for access; the fixture
// never deletes them.
struct SSheetFixture {
  std::vector<std::string> log;
  CPropSheetEditGraphObjects sheet;
  CLogPage *a;
  CLogPage *b;
  CLogPage *c;
  SSheetFixture()
      : a(new CLogPage("A", log)), b(new CLogPage("B", log)), c(new CLogPage("C", log)) {
    sheet.AddPage(a);
    sheet.AddPage(b);
    sheet.AddPage(c);
    sheet.show();
  }
};

} // namespace

TEST(PropSheetTest, StartsOnFirstPageWithCaptionAndNoApply) {
  SSheetFixture f;
  EXPECT_EQ(f.sheet.windowTitle().toStdString(), "Edit Object Properties");
  EXPECT_EQ(f.sheet.GetActivePage(), f.a);
  // B and C are missing from the log: a page is initialised when it is first shown, not when it is
  // added.
  EXPECT_EQ(f.log, std::vector<std::string>{"A:init"});
  auto *buttons = f.sheet.findChild<QDialogButtonBox *>();
  ASSERT_NE(buttons, nullptr);
  // QDialogButtonBox returns null for a standard button it does not have.
  EXPECT_EQ(buttons->button(QDialogButtonBox::Apply), nullptr);
  EXPECT_NE(buttons->button(QDialogButtonBox::Ok), nullptr);
}

TEST(PropSheetTest, TabReachesThePagesFieldsBeforeOkAndCancel) {
  // The pages come after the buttons were made: Tab from the tabs still
  // goes into the page first, then to OK and Cancel.
  std::vector<std::string> log;
  CPropSheetEditGraphObjects sheet;
  auto *page = new CLogPage("A", log);
  auto *name = new QLineEdit(page);
  name->setObjectName("name");
  sheet.AddPage(page);
  sheet.AddPage(new CLogPage("B", log));
  sheet.show();
  // Key clicks go to the application's focus widget, which exists only while a window is active,
  // hence the wait before any Tab is sent.
  QApplication::setActiveWindow(&sheet);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  auto *buttons = sheet.findChild<QDialogButtonBox *>();
  ASSERT_TRUE(buttons->isVisible());
  QWidget *tabs = sheet.findChild<QTabWidget *>()->tabBar();
  tabs->setFocus(Qt::TabFocusReason);
  std::vector<QWidget *> order;
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget());
  }
  // The fourth Tab returns to the tab bar, so the chain is closed and nothing else, such as a
  // field of the hidden page B, takes the focus.
  EXPECT_EQ(order, (std::vector<QWidget *>{name, buttons->buttons()[0], buttons->buttons()[1], tabs}));
}

TEST(PropSheetTest, OkChecksActivePageThenVisitedPagesWriteInPageOrder) {
  SSheetFixture f;
  ASSERT_TRUE(f.sheet.SetActivePage(2));
  // Moving to C has already logged A's leave and C's init. They are dropped so that only the calls
  // made by accept() remain.
  f.log.clear();
  f.sheet.accept();
  // B was never shown: it writes nothing. A and C write in page order.
  EXPECT_EQ(f.log, (std::vector<std::string>{"C:leave", "A:apply", "C:apply"}));
  EXPECT_EQ(f.sheet.result(), QDialog::Accepted);
}

TEST(PropSheetTest, RefusedLeaveKeepsPageAndWritesNothing) {
  SSheetFixture f;
  f.a->m_allowLeave = false;
  EXPECT_FALSE(f.sheet.SetActivePage(1));
  EXPECT_EQ(f.sheet.GetActivePage(), f.a);
  // The tab bar must go back with the page, or it would mark B while A is still shown.
  EXPECT_EQ(f.sheet.GetTabs()->currentIndex(), 0);
  f.log.clear();
  f.sheet.accept();
  EXPECT_EQ(f.log, std::vector<std::string>{"A:leave"});
  EXPECT_TRUE(f.sheet.isVisible());
  // A refused OK leaves the sheet usable: once the page agrees, the same sheet accepts, and only A
  // writes because B was never reached.
  f.a->m_allowLeave = true;
  f.log.clear();
  f.sheet.accept();
  EXPECT_EQ(f.log, (std::vector<std::string>{"A:leave", "A:apply"}));
}

TEST(PropSheetTest, CancelWritesNothing) {
  SSheetFixture f;
  ASSERT_TRUE(f.sheet.SetActivePage(1));
  f.log.clear();
  // Both A and B were visited, yet neither may write. Cancel does not ask the active page for
  // permission to leave either, so the log stays empty.
  f.sheet.reject();
  EXPECT_TRUE(f.log.empty());
}

TEST(PropSheetTest, OpenSheetRefusesRunStarts) {
  EXPECT_FALSE(CKelvanorDoc::IsPropertySheetOpen());
  {
    // The sheet is never shown here. The open state follows the lifetime of the object, so the end
    // of the block is what clears it.
    CPropSheetEditGraphObjects sheet;
    EXPECT_TRUE(CKelvanorDoc::IsPropertySheetOpen());
    EXPECT_FALSE(CanEditSelectionProperties(true, true, CKelvanorDoc::IsPropertySheetOpen()));
  }
  EXPECT_FALSE(CKelvanorDoc::IsPropertySheetOpen());
}

TEST(PropSheetTest, PropertiesOfferedOnlyWithSelectionWhileIdle) {
  struct SCase {
    bool selection, idle, sheetOpen, offered;
  } cases[] = {{true, true, false, true},   {false, true, false, false},
               {true, false, false, false}, {true, true, true, false},
               {false, false, false, false}};
  for (const SCase &c : cases)
    EXPECT_EQ(CanEditSelectionProperties(c.selection, c.idle, c.sheetOpen), c.offered)
        << c.selection << c.idle << c.sheetOpen;
}

TEST(MultiSelectionTest, GathersExactly) {
  struct SElem {
    double value;
    bool flag;
  };
  // e3 differs from the others by one unit in the last place only.
  SElem e1{0.1, true}, e2{0.1, true}, e3{std::nextafter(0.1, 1.0), false};
  std::vector<SElem *> same{&e1, &e2};
  std::vector<SElem *> mixed{&e1, &e2, &e3};
  std::vector<SElem *> none;
  auto value = [](const SElem &e) { return e.value; };
  auto flag = [](const SElem &e) { return e.flag; };
  EXPECT_FALSE(GatherValue(same, value).mixed);
  EXPECT_EQ(GatherValue(same, value).value, 0.1);
  EXPECT_TRUE(GatherValue(mixed, value).mixed);
  EXPECT_EQ(GatherFlag(same, flag), TS_ON);
  EXPECT_EQ(GatherFlag(mixed, flag), TS_MIXED);
  // An empty selection counts as off, not as mixed.
  EXPECT_EQ(GatherFlag(none, flag), TS_OFF);
  // A mixed box means that each element keeps its own flag, so it writes nothing, although it
  // counts as on where a plain yes or no is needed.
  EXPECT_FALSE(FlagWrites(TS_MIXED));
  EXPECT_TRUE(FlagWrites(TS_OFF));
  EXPECT_TRUE(FlagCountsAsOn(TS_MIXED));
}

TEST(MultiSelectionTest, ChangeBoxesAndThreeStateBoxes) {
  QCheckBox change;
  QLineEdit edit;
  ConnectChangeBox(&change, {&edit});
  // With differing values the change box starts unticked and the field disabled, so nothing is
  // overwritten until the user ticks the box.
  ShowChangeState(&change, &edit, true);
  EXPECT_FALSE(change.isChecked());
  EXPECT_TRUE(change.isEnabled());
  EXPECT_FALSE(edit.isEnabled());
  change.click();
  EXPECT_TRUE(edit.isEnabled());
  // With one common value there is nothing to protect: the box is ticked and locked, and the field
  // can be edited.
  ShowChangeState(&change, &edit, false);
  EXPECT_TRUE(change.isChecked());
  EXPECT_FALSE(change.isEnabled());
  EXPECT_TRUE(edit.isEnabled());

  QCheckBox box;
  for (int state : {TS_ON, TS_OFF, TS_MIXED}) {
    ShowFlag(&box, state);
    EXPECT_EQ(ReadFlag(&box), state);
    // The third state is offered only while the box shows a mixed flag; otherwise a click could
    // turn a clear on or off into mixed.
    EXPECT_EQ(box.isTristate(), state == TS_MIXED);
  }
}

TEST(FieldReaderTest, ShownNumbersReadBackExactly) {
  // Values such as 0.1 and 1/3 can need 17 significant digits to survive the way through text.
  // With fewer, reading a field that nobody touched would change the number.
  const double values[] = {0.1, -3.4028234663852886e38, 1.0 / 3.0, 1e-300, 0.0, 12345.678};
  QLineEdit edit;
  for (double v : values) {
    ShowDouble(&edit, v);
    const std::optional<double> read = PeekField(&edit, SFieldRule::Of(EFieldType::Double));
    ASSERT_TRUE(read) << v;
    EXPECT_EQ(*read, v);
  }
}

TEST(FieldReaderTest, ReaderStopsAtFirstRefusalWithOneMessage) {
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  QLineEdit a("1.5"), b("also bad"), c("0.5");
  // These starting values reveal which targets were written: only vc may change.
  double va = 7, vb = 8, vc = 9;
  CFieldReader reader;
  // c reads 0.5 and is stored. a holds 1.5, outside 0..1, and gives the message. b is bad as well,
  // but the reader has stopped by then, so the single queued answer is enough.
  reader.Read(&c, vc, SFieldRule::Range(EFieldType::Double, 0, 1))
      .Read(&a, va, SFieldRule::Range(EFieldType::Double, 0, 1))
      .Read(&b, vb, SFieldRule::Of(EFieldType::Double));
  EXPECT_FALSE(reader.Ok());
  EXPECT_EQ(vc, 0.5);
  EXPECT_EQ(va, 7);
  EXPECT_EQ(vb, 8);
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Enter a number between 0 and 1.");
}
