//===- ToolbarCustomizeDialogTest.cpp - Customising tool bars as a user does ===//

#include "qtcommon/ToolbarCustomizeDialog.h"
#include "qtcommon/ToolbarCustomizer.h"

#include "support/TempFolder.h"
#include "tests/qtsupport/QtTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Drives a real main window, its tool bars and the customise dialog with clicks, drags and drops,
// and compares three views of one state: the stored layout, the buttons on the bars and the lists
// in the dialog. CCustomizedWindow wires a CToolbarCustomizer to test commands and to a settings
// file; a second window on the same file stands for the next run of the program. Bars are filled
// and laid out through the event loop, so a test calls Settle before it uses a button's position
// and EventsUntil where a change may arrive late.
constexpr int kCustomize = 126;
constexpr int kFirstUserBar = 59432;

// A filled pixmap is enough for an icon that is not null, which is how a command with an image
// differs from one without.
QIcon ColourIcon(Qt::GlobalColor colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

/// Runs the event loop until \p condition holds (true) or 10 s passed.
bool EventsUntil(const std::function<bool()> &condition) {
  // The condition is tested before the clock, so one that already holds returns true without
  // running any events.
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > 10000)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Objects given to deleteLater are not freed by processEvents when no event loop is running,
    // so their deletion is delivered here. Without it, a wait for a deleted tool bar to vanish
    // would run into the time limit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

/// A window with two menus, two bars ("Standard": 10, 11, separator, 12;
/// "View": 20, 21) and command 22 without an image, customised with its
/// settings in a file of the test.
class CCustomizedWindow {
public:
  // Builds the commands first, then the bars, and the customizer last, since Load looks up
  // commands and menus through the hooks. The settings file may hold the layout of an earlier
  // window; if it does not exist yet, the bars start with the defaults given below.
  explicit CCustomizedWindow(const std::string &settingsFile) {
    QMenu *file = m_window.menuBar()->addMenu("&File");
    QMenu *view = m_window.menuBar()->addMenu("&View");
    const struct {
      QMenu *menu;
      int id;
      // The texts carry mnemonics and a shortcut after a tab on purpose: the dialog is expected to
      // list "&New\tCtrl+N" as "New".
      const char *text;
      Qt::GlobalColor colour;
    } commands[] = {{file, 10, "&New\tCtrl+N", Qt::red},  {file, 11, "&Open...", Qt::green},
                    {file, 12, "&Save", Qt::blue},        {view, 20, "Zoom &In", Qt::cyan},
                    {view, 21, "Zoom &Out", Qt::magenta}, {view, 22, "&Grid", Qt::transparent}};
    for (const auto &command : commands) {
      auto *action = new QAction(command.text, &m_window);
      action->setData(command.id);
      // Transparent marks the command that gets no icon at all, here 22, which the user image test
      // relies on.
      if (command.colour != Qt::transparent)
        action->setIcon(ColourIcon(command.colour));
      command.menu->addAction(action);
      m_actions[command.id] = action;
    }
    auto *customize = new QAction("Customize...", &m_window);
    customize->setData(kCustomize);
    m_actions[kCustomize] = customize;
    // The lambda reads m_customizer when the command is triggered, so it can be connected before
    // the customizer exists.
    QObject::connect(customize, &QAction::triggered, [this] { m_customizer->OpenDialog(); });

    auto *standard = m_window.addToolBar("Standard");
    standard->setObjectName("standard");
    auto *viewBar = m_window.addToolBar("View");
    viewBar->setObjectName("view");
    CToolbarCustomizer::SHooks hooks;
    // An unknown number gives null instead of an exception, unlike Action below: a stored layout
    // can name a command that the window does not have.
    hooks.action = [this](int id) {
      auto found = m_actions.find(id);
      return found == m_actions.end() ? nullptr : found->second;
    };
    hooks.menus = [this] {
      std::vector<QMenu *> menus;
      for (QAction *top : m_window.menuBar()->actions())
        menus.push_back(top->menu());
      return menus;
    };
    const QString path = QString::fromStdString(settingsFile);
    // Each call opens the file anew and hands the object to the caller. Destroying it writes
    // pending changes out, so nothing here has to call sync.
    hooks.settings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    hooks.customizeCommand = kCustomize;
    // The lists are the default buttons, with 0 for a separator, and the numbers 1 and 2 identify
    // the program's bars. The bar's place in this list is the index that the tests use: 0 for
    // "Standard", 1 for "View".
    m_customizer = new CToolbarCustomizer(&m_window, {{standard, 1, {10, 11, 0, 12}}, {viewBar, 2, {20, 21}}},
                                          kFirstUserBar, hooks);
    m_customizer->Load();
    // The size matters to the drag tests: the bars need room to show their buttons, and the point
    // (400, 400) has to lie inside the window but below the bars.
    m_window.resize(800, 500);
    m_window.show();
    QApplication::processEvents();
  }

  CToolbarCustomizer &Customizer() { return *m_customizer; }
  QMainWindow &Window() { return m_window; }
  QAction *Action(int id) { return m_actions.at(id); }
  std::vector<int> Buttons(size_t bar) const { return m_customizer->Layout().Bar(bar).buttons; }
  /// The commands the bar shows, in order (0 for a separator).
  std::vector<int> Shown(size_t bar) const {
    // Read from the actions on the bar itself and not from the layout, so that comparing it with
    // Buttons proves that the bar was filled again. The bar's own customise button is left out
    // because the layout does not list it.
    std::vector<int> shown;
    for (QAction *action : m_customizer->Bar(bar)->actions())
      if (action->objectName() != "customizeButton")
        shown.push_back(action->isSeparator() ? 0 : action->data().toInt());
    return shown;
  }
  // Gives null when the command is not on that bar, and throws for a number that has no action.
  // The widget is replaced when the bar is filled again, so ask for it afresh after each change.
  QWidget *ButtonOf(size_t bar, int id) { return m_customizer->Bar(bar)->widgetForAction(Action(id)); }
  /// Waits until the bars, filled again after a change, are laid out.
  bool Settle() {
    // A button just added to a bar is hidden until the bar's layout has run, and its geometry
    // means nothing before that. Waiting for visible widgets therefore makes geometry() usable for
    // drops and drags.
    const bool shown = EventsUntil([this] {
      for (QToolBar *bar : m_customizer->Bars())
        for (QAction *action : bar->actions())
          if (QWidget *widget = bar->widgetForAction(action); widget && !widget->isVisible())
            return false;
      return true;
    });
    QApplication::processEvents();
    return shown;
  }

  CToolbarCustomizeDialog *OpenFromMenu() {
    // Goes through the command's action, as the menu would, so the connection made in the
    // constructor is tested as well.
    Action(kCustomize)->trigger();
    QApplication::processEvents();
    return m_customizer->Dialog();
  }

private:
  QMainWindow m_window;
  // Pointers only: the window is the parent of these actions and deletes them.
  std::map<int, QAction *> m_actions;
  CToolbarCustomizer *m_customizer = nullptr;
};

// Finds a control by its object name, so the names in the dialog are part of what these tests
// depend on. A missing one is reported but returned as null, since the ASSERT macros cannot leave
// a function that returns a value.
template <typename T> T *Child(QWidget *parent, const char *name) {
  T *child = parent->findChild<T *>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The enabled check comes first because a disabled button would ignore the click, and the test
// would fail later with a less telling message. A failed ASSERT leaves only this function, not the
// test that called it.
void Click(QWidget *parent, const char *button) {
  QPushButton *push = Child<QPushButton>(parent, button);
  ASSERT_NE(push, nullptr);
  ASSERT_TRUE(push->isEnabled()) << button;
  QTest::mouseClick(push, Qt::LeftButton);
}

/// Answers the next name question with \p name.
void AnswerName(const QString &name) {
  // Has to be set up before the click that asks for the name, since the test gets no turn of its
  // own while the question is open.
  AnswerNextDialog([name](QWidget *dialog) {
    auto *input = qobject_cast<QInputDialog *>(dialog);
    ASSERT_NE(input, nullptr);
    input->setTextValue(name);
    input->accept();
  });
}

/// Sends one mouse event to \p widget at its point \p at.
void SendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::KeyboardModifiers modifiers) {
  // Qt reports the button that caused an event apart from those held during it. A move has no
  // causing button but the left one held, and a release has the left one as cause and none held
  // any more.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, modifiers);
  QApplication::sendEvent(widget, &event);
}

/// Drags \p button with the mouse to the point \p to of \p target.
void DragButton(QWidget *button, QWidget *target, QPoint to, Qt::KeyboardModifiers modifiers) {
  ASSERT_NE(button, nullptr);
  const QPoint start = button->rect().center();
  // All four events go to the dragged button, as they would while it holds the mouse, so the end
  // point is converted to its coordinates. It may well be negative or outside the button's
  // rectangle.
  const QPoint end = button->mapFromGlobal(target->mapToGlobal(to));
  SendMouse(button, QEvent::MouseButtonPress, start, modifiers);
  // A stop halfway makes the pointer travel in two moves, so a drag that begins on the first still
  // gets another one at the target.
  SendMouse(button, QEvent::MouseMove, (start + end) / 2, modifiers);
  SendMouse(button, QEvent::MouseMove, end, modifiers);
  SendMouse(button, QEvent::MouseButtonRelease, end, modifiers);
}

// Each test has a folder of its own, so no layout leaks from one test to another, while the
// windows within one test share the profile.
class ToolbarCustomizeTest : public ::testing::Test {
protected:
  std::string SettingsFile() const { return m_folder.Path() + "/profile.ini"; }
  CTempFolder m_folder;
};

} // namespace

TEST_F(ToolbarCustomizeTest, DialogChangesTheBarsAndTheLayoutIsKept) {
  {
    // The window lives in a block of its own, so it is gone before the next one reads the file.
    CCustomizedWindow window(SettingsFile());
    CToolbarCustomizeDialog *dialog = window.OpenFromMenu();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    // A second "Customize..." brings the same dialog forward.
    EXPECT_EQ(window.OpenFromMenu(), dialog);

    // Commands by menu: "View" holds the three view commands.
    auto *categories = Child<QListWidget>(dialog, "categories");
    auto *commands = Child<QListWidget>(dialog, "commands");
    auto *buttons = Child<QListWidget>(dialog, "buttons");
    // Two menus and the "All Commands" entry after them.
    ASSERT_EQ(categories->count(), 3);
    EXPECT_EQ(categories->item(1)->text(), "View");
    EXPECT_EQ(categories->item(2)->text(), "All Commands");
    categories->setCurrentRow(1);
    ASSERT_EQ(commands->count(), 3);
    EXPECT_EQ(commands->item(2)->text(), "Grid");
    categories->setCurrentRow(0);
    EXPECT_EQ(commands->item(0)->text(), "New");

    // Add "Grid" after "New" on "Standard".
    categories->setCurrentRow(1);
    commands->setCurrentRow(2);
    // The new button goes after the selected row: with row 0 selected, 22 lands at index 1 and 10,
    // 11, 0, 12 becomes 10, 22, 11, 0, 12.
    buttons->setCurrentRow(0);
    Click(dialog, "add");
    EXPECT_EQ(window.Buttons(0), (std::vector<int>{10, 22, 11, 0, 12}));
    EXPECT_EQ(window.Shown(0), window.Buttons(0));
    EXPECT_EQ(buttons->item(1)->text(), "Grid");

    // Move it down past "Open...", then remove "New".
    buttons->setCurrentRow(1);
    Click(dialog, "moveDown");
    EXPECT_EQ(window.Buttons(0), (std::vector<int>{10, 11, 22, 0, 12}));
    buttons->setCurrentRow(0);
    Click(dialog, "remove");
    EXPECT_EQ(window.Buttons(0), (std::vector<int>{11, 22, 0, 12}));
    EXPECT_EQ(window.Shown(0), window.Buttons(0));

    // A command dropped on the "View" bar before its first button (once the
    // bars are laid out again).
    QToolBar *viewBar = window.Customizer().Bar(1);
    ASSERT_TRUE(window.Settle());
    QMimeData data;
    // The dragged data is the command's number as decimal text. Command 12 is on "Standard" too
    // and stays there, since one command may be on several bars.
    data.setData(kToolbarCommandMime, "12");
    // One pixel inside the first button's corner is in its left half, which means a place before
    // it.
    const QPoint before = window.ButtonOf(1, 20)->geometry().topLeft() + QPoint(1, 1);
    QDragEnterEvent enter(before, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewBar, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(before), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewBar, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The layout is polled because the change need not be finished when the drop event returns.
    ASSERT_TRUE(EventsUntil([&] { return window.Buttons(1) == (std::vector<int>{12, 20, 21}); }))
        << ::testing::PrintToString(window.Buttons(1));
    EXPECT_EQ(window.Shown(1), window.Buttons(1));

    // A user bar "Mine" with "Zoom In"; a second one made and deleted.
    dialog->Pages()->setCurrentIndex(1);
    auto *bars = Child<QListWidget>(dialog, "toolbars");
    AnswerName("Mine");
    Click(dialog, "newToolbar");
    ASSERT_EQ(window.Customizer().Layout().Count(), 3u);
    EXPECT_EQ(window.Customizer().Layout().Bar(2).title, "Mine");
    // The bar's object name contains its number, so the first user bar is "userToolbar59432".
    QToolBar *mine = window.Window().findChild<QToolBar *>(QString("userToolbar%1").arg(kFirstUserBar));
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->isVisible());
    EXPECT_EQ(bars->count(), 3);
    EXPECT_EQ(bars->currentRow(), 2);
    EXPECT_TRUE(Child<QPushButton>(dialog, "deleteToolbar")->isEnabled());
    // A user bar has no default buttons to go back to, so it can be deleted but not reset.
    EXPECT_FALSE(Child<QPushButton>(dialog, "resetToolbar")->isEnabled());
    AnswerName("Gone");
    Click(dialog, "newToolbar");
    ASSERT_EQ(window.Customizer().Layout().Count(), 4u);
    ASSERT_EQ(bars->currentRow(), 3);
    Click(dialog, "deleteToolbar");
    EXPECT_EQ(window.Customizer().Layout().Count(), 3u);
    // The layout forgets the bar at once, but its widget goes only when the event loop deletes it.
    // The three left are "Standard", "View" and "Mine".
    ASSERT_TRUE(EventsUntil([&] { return window.Window().findChildren<QToolBar *>().size() == 3; }));

    dialog->Pages()->setCurrentIndex(0);
    // The choice lists the bars in layout order, so 2 is "Mine", and the first command of the
    // "View" menu is 20.
    Child<QComboBox>(dialog, "toolbarChoice")->setCurrentIndex(2);
    categories->setCurrentRow(1);
    commands->setCurrentRow(0);
    Click(dialog, "add");
    EXPECT_EQ(window.Buttons(2), (std::vector<int>{20}));

    // Text labels on "View", large icons for all.
    dialog->Pages()->setCurrentIndex(1);
    bars->setCurrentRow(1);
    EXPECT_FALSE(Child<QPushButton>(dialog, "deleteToolbar")->isEnabled());
    Child<QCheckBox>(dialog, "textLabels")->setChecked(true);
    EXPECT_EQ(viewBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    dialog->Pages()->setCurrentIndex(2);
    Child<QCheckBox>(dialog, "largeIcons")->setChecked(true);
    EXPECT_EQ(viewBar->iconSize(), QSize(32, 32));
    dialog->close();
  }

  // The next run finds the layout as it was left.
  {
    CCustomizedWindow window(SettingsFile());
    EXPECT_EQ(window.Buttons(0), (std::vector<int>{11, 22, 0, 12}));
    EXPECT_EQ(window.Buttons(1), (std::vector<int>{12, 20, 21}));
    ASSERT_EQ(window.Customizer().Layout().Count(), 3u);
    EXPECT_EQ(window.Customizer().Layout().Bar(2).title, "Mine");
    for (size_t bar = 0; bar < 3; ++bar)
      EXPECT_EQ(window.Shown(bar), window.Buttons(bar)) << bar;
    EXPECT_EQ(window.Customizer().Bar(1)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(window.Customizer().Bar(0)->iconSize(), QSize(32, 32));

    // "Reset All" gives the program's bars their buttons back; the user bar
    // stays.
    CToolbarCustomizeDialog *dialog = window.OpenFromMenu();
    dialog->Pages()->setCurrentIndex(1);
    // Takes 22 off "Standard" and 12 off "View", the two commands that the first run had added.
    Click(dialog, "resetAllToolbars");
    EXPECT_EQ(window.Buttons(0), (std::vector<int>{10, 11, 0, 12}));
    EXPECT_EQ(window.Buttons(1), (std::vector<int>{20, 21}));
    EXPECT_EQ(window.Shown(0), window.Buttons(0));
    EXPECT_EQ(window.Customizer().Layout().Count(), 3u);
    dialog->close();
  }
  {
    // A third window proves that the reset was stored, and that "Mine" kept its button through it.
    CCustomizedWindow window(SettingsFile());
    EXPECT_EQ(window.Buttons(0), (std::vector<int>{10, 11, 0, 12}));
    EXPECT_EQ(window.Buttons(1), (std::vector<int>{20, 21}));
    EXPECT_EQ(window.Buttons(2), (std::vector<int>{20}));
  }
}

TEST_F(ToolbarCustomizeTest, AltDragMovesAButtonOrTakesItOff) {
  CCustomizedWindow window(SettingsFile());
  QToolBar *standard = window.Customizer().Bar(0);
  QToolBar *view = window.Customizer().Bar(1);

  // Within its bar: "New" after "Save".
  ASSERT_TRUE(window.Settle());
  // Positions are read only after Settle, and again before each drag, because every move shifts
  // the buttons.
  const QRect save = window.ButtonOf(0, 12)->geometry();
  // A point near the right edge of "Save" counts as after it, so 10, 11, 0, 12 becomes 11, 0, 12,
  // 10.
  DragButton(window.ButtonOf(0, 10), standard, QPoint(save.right() - 1, save.center().y()), Qt::AltModifier);
  ASSERT_TRUE(EventsUntil([&] { return window.Buttons(0) == (std::vector<int>{11, 0, 12, 10}); }));
  EXPECT_EQ(window.Shown(0), window.Buttons(0));

  // Onto the other bar, before "Zoom Out".
  ASSERT_TRUE(window.Settle());
  const QRect zoomOut = window.ButtonOf(1, 21)->geometry();
  DragButton(window.ButtonOf(0, 11), view, zoomOut.topLeft() + QPoint(1, 1), Qt::AltModifier);
  ASSERT_TRUE(EventsUntil([&] { return window.Buttons(1) == (std::vector<int>{20, 11, 21}); }));
  // Unlike a drop from the dialog, a drag from a bar moves the button. The separator stays even
  // though it now comes first.
  EXPECT_EQ(window.Buttons(0), (std::vector<int>{0, 12, 10}));

  // Off the bars: the button goes.
  ASSERT_TRUE(window.Settle());
  // The point is in the window but on no bar, which is what takes the button off.
  DragButton(window.ButtonOf(1, 20), &window.Window(), QPoint(400, 400), Qt::AltModifier);
  ASSERT_TRUE(EventsUntil([&] { return window.Buttons(1) == (std::vector<int>{11, 21}); }));

  // Without Alt a button is only clicked.
  ASSERT_TRUE(window.Settle());
  int saved = 0;
  QObject::connect(window.Action(12), &QAction::triggered, [&saved] { ++saved; });
  QTest::mouseClick(window.ButtonOf(0, 12), Qt::LeftButton);
  EXPECT_EQ(saved, 1);
  // The same path as the drag above that removed a button, so only the missing Alt key can make
  // the difference.
  DragButton(window.ButtonOf(0, 12), &window.Window(), QPoint(400, 400), Qt::NoModifier);
  QApplication::processEvents();
  EXPECT_EQ(window.Buttons(0), (std::vector<int>{0, 12, 10}));

  // The layout is kept.
  CCustomizedWindow next(SettingsFile());
  // The first window is still open here, so the changes must have been stored as they were made
  // and not on closing.
  EXPECT_EQ(next.Buttons(1), (std::vector<int>{11, 21}));
}

TEST_F(ToolbarCustomizeTest, CustomizeButtonAddsAndRemovesDefaultButtons) {
  CCustomizedWindow window(SettingsFile());
  QToolBar *standard = window.Customizer().Bar(0);
  auto *button = standard->findChild<QToolButton *>("customizeButton");
  ASSERT_NE(button, nullptr);
  QMenu *menu = button->menu();
  ASSERT_NE(menu, nullptr);
  // The menu is never popped up, so the signal that comes before showing it is sent by hand, ahead
  // of reading its entries.
  Q_EMIT menu->aboutToShow();
  QMenu *addRemove = menu->actions().value(0)->menu();
  ASSERT_NE(addRemove, nullptr);
  QMenu *entries = addRemove->actions().value(0)->menu();
  ASSERT_NE(entries, nullptr);
  QList<QAction *> offered = entries->actions();
  // The bar's three default commands; its separator is not offered.
  ASSERT_EQ(offered.size(), 3);
  EXPECT_EQ(offered[1]->text(), "Open...");
  EXPECT_TRUE(offered[1]->isChecked());
  offered[1]->setChecked(false);
  EXPECT_EQ(window.Buttons(0), (std::vector<int>{10, 0, 12}));
  // A button switched on again is appended and does not return to its old place: 11 now comes
  // after 12.
  offered[1]->setChecked(true);
  EXPECT_EQ(window.Buttons(0), (std::vector<int>{10, 0, 12, 11}));
  // The menu ends with the window's "Customize...".
  EXPECT_EQ(menu->actions().last(), window.Action(kCustomize));
}

TEST_F(ToolbarCustomizeTest, UserImagesGoToCommandsWithoutAnImage) {
  CCustomizedWindow window(SettingsFile());
  window.Customizer().SetUserImages({ColourIcon(Qt::yellow), ColourIcon(Qt::darkGreen)});
  // Puts 22 at the end of "View", which makes it row 2 of the dialog's button list.
  window.Customizer().InsertButton(1, 2, 22);
  ASSERT_TRUE(window.Action(22)->icon().isNull());
  CToolbarCustomizeDialog *dialog = window.OpenFromMenu();
  Child<QComboBox>(dialog, "toolbarChoice")->setCurrentIndex(1);
  auto *buttons = Child<QListWidget>(dialog, "buttons");
  auto *image = Child<QComboBox>(dialog, "userImage");
  EXPECT_TRUE(image->isVisible());
  // One entry comes before the two images, so entry 2 stands for image 1.
  ASSERT_EQ(image->count(), 3);
  buttons->setCurrentRow(0);
  EXPECT_FALSE(image->isEnabled());
  buttons->setCurrentRow(2);
  ASSERT_TRUE(image->isEnabled());
  image->setCurrentIndex(2);
  // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the test
  // emits it.
  Q_EMIT image->activated(2);
  EXPECT_EQ(window.Customizer().Layout().UserImage(22), 1);
  EXPECT_FALSE(window.Action(22)->icon().isNull());
  // A command with its own image keeps it.
  EXPECT_FALSE(window.Customizer().HasOwnImage(22));
  // An image chosen by the user does not count as the command's own: 22 has an icon by now and is
  // still reported as having none of its own.
  EXPECT_TRUE(window.Customizer().HasOwnImage(20));
  dialog->close();
}

TEST_F(ToolbarCustomizeTest, DialogLooksRight) {
  CCustomizedWindow window(SettingsFile());
  CToolbarCustomizeDialog *dialog = window.OpenFromMenu();
  // One picture for each page, from toolbar_customize_0.png to toolbar_customize_2.png.
  for (int page = 0; page < 3; ++page) {
    dialog->Pages()->setCurrentIndex(page);
    CheckWindowLook(dialog, ("toolbar_customize_" + std::to_string(page) + ".png").c_str());
  }
  dialog->close();
}
