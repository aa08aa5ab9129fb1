//===- MainFrame.cpp - The script debugger's main window ------------------===//

#include "debugger/frame/MainFrame.h"

#include "debugger/editor/ChildFrame.h"
#include "debugger/editor/KelvanorScriptDebuggerView.h"
#include "debugger/frame/DebuggerProfile.h"
#include "debugger/output/OutputWnd.h"
#include "debugger/shell/DebuggerConstants.h"
#include "qtcommon/AppLooks.h"
#include "qtcommon/LockKeyPanes.h"
#include "qtcommon/ToolbarCustomizer.h"
#include "qtcommon/ScreenFit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

namespace {

/// The text whose length sets the connection pane's width.
constexpr const char *kConnectionPlaceholder = "ID_INDICATOR_CONNECTION_PLACEHOLDER";
/// What a lock-key pane is wider than its text (pixels).
constexpr int kLockKeyPaneMargin = 8;

/// The look of command \p id; Office 2007 in its last colour style for a
/// number that is no look command.
ELook DebuggerLook(int id) {
  // These numbers are the same literals that LookMenu passes to Action, so a look that gets
  // another number has to change in both places.
  switch (id) {
  case 210:
    return ELook::Windows2000;
  case 211:
    return ELook::OfficeXP;
  case 212:
    return ELook::WindowsXP;
  case 213:
    return ELook::Office2003;
  case 214:
    return ELook::VisualStudio2005;
  case 215:
    return ELook::Office2007Blue;
  case 216:
    return ELook::Office2007Black;
  case 217:
    return ELook::Office2007Silver;
  case 218:
    return ELook::Office2007Aqua;
  case 219:
    return ELook::VisualStudio2008;
  case 220:
    return ELook::Windows7;
  default:
    return ELook::Office2007;
  }
}

/// The tool bar image of a command: the desktop theme's where it has one,
/// else the program's own.
QIcon CommandIcon(const char *theme, const char *own) {
  return QIcon::fromTheme(QString::fromLatin1(theme), QIcon(QString::fromLatin1(own)));
}

// A row of the image table. AddCommand hands the two names to CommandIcon in this order: the
// theme's name first, then the resource that serves as the fallback.
struct SIcon {
  int id;
  const char *theme;
  const char *own;
};
// The order of the rows does not matter, since AddCommand looks for the id. Its search does not
// stop at a match, so of two rows with the same id the later one would win. A command without a
// row gets no image from here.
const SIcon kIcons[] = {
    {dbgcmd::kNew, "document-new", ":/icons/new.svg"},
    {dbgcmd::kOpen, "document-open", ":/icons/open.svg"},
    {dbgcmd::kSave, "document-save", ":/icons/save.svg"},
    {dbgcmd::kCut, "edit-cut", ":/debugger/icons/cut.svg"},
    {dbgcmd::kCopy, "edit-copy", ":/icons/copy.svg"},
    {dbgcmd::kPaste, "edit-paste", ":/icons/paste.svg"},
    {dbgcmd::kPrint, "document-print", ":/debugger/icons/print.svg"},
    {dbgcmd::kAbout, "help-about", ":/icons/help.svg"},
    {dbgcmd::kCompile, "", ":/debugger/icons/compile.svg"},
    {dbgcmd::kRunContinue, "", ":/debugger/icons/run.svg"},
    {dbgcmd::kBreak, "", ":/debugger/icons/break.svg"},
    {dbgcmd::kStop, "", ":/debugger/icons/stop.svg"},
    {dbgcmd::kStepInto, "", ":/debugger/icons/step-into.svg"},
    {dbgcmd::kStepOver, "", ":/debugger/icons/step-over.svg"},
    {dbgcmd::kStepOut, "", ":/debugger/icons/step-out.svg"},
    {dbgcmd::kLaunchKelvanor, "", ":/debugger/icons/launch.svg"},
    {dbgcmd::kEnableDebugger, "", ":/debugger/icons/enable.svg"},
};

/// The number under which the layout keeps the "Standard" bar.
constexpr int kStandardToolbarId = 128;

/// The tool bar's buttons in order (0: a separator).
const int kToolbarButtons[] = {
    dbgcmd::kNew,      dbgcmd::kOpen,        dbgcmd::kSave,     0,
    dbgcmd::kCut,      dbgcmd::kCopy,        dbgcmd::kPaste,    0,
    dbgcmd::kPrint,    dbgcmd::kAbout,       0,                 dbgcmd::kCompile,
    dbgcmd::kRunContinue, dbgcmd::kBreak,    dbgcmd::kStop,     0,
    dbgcmd::kStepInto, dbgcmd::kStepOver,    dbgcmd::kStepOut,  0,
    dbgcmd::kLaunchKelvanor, dbgcmd::kEnableDebugger,
};

} // namespace

// Builds the window in an order its parts depend on. The menus and the tool bar look up finished
// actions, and the View menu lists the output pane and the customiser's bars, so those have to
// exist before CreateMenus runs.
CMainFrame::CMainFrame(QWidget *parent) : QMainWindow(parent) {
  setWindowTitle(kTitle);
  setObjectName("debuggerMainFrame");
  setAcceptDrops(true);
  // Set before SetApplicationLook, which reads this member as the Office 2007 variant in use so
  // far.
  m_office2007 = int(ELook::Office2007Blue);
  SetApplicationLook(LoadApplicationLook());

  m_scripts = new QMdiArea(this);
  m_scripts->setObjectName("scripts");
  m_scripts->setViewMode(QMdiArea::TabbedView);
  m_scripts->setTabsClosable(true);
  m_scripts->setTabsMovable(true);
  m_scripts->setDocumentMode(true);
  setCentralWidget(m_scripts);
  connect(m_scripts, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) {
    // The area also reports null, when none of its windows is active any more. m_current then
    // keeps the last script, and ActiveChild checks whether that one is still open.
    if (window)
      m_current = window;
    UpdateMenusAndTitle();
    UpdateCommandStates();
  });

  m_output = new COutputWnd(this);
  m_output->setMinimumHeight(100);
  // "Clear Watch Window" follows the names.
  connect(m_output, &COutputWnd::WatchNamesChanged, this, &CMainFrame::RequestCommandStates);
  addDockWidget(Qt::BottomDockWidgetArea, m_output);
  resizeDocks({m_output}, {180}, Qt::Vertical);
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

  // CreateActions has to come first: Action answers null for a number that is not registered yet.
  // CreateToolbar comes before CreateMenus because ViewMenu fills its bar list at once, and
  // FillBarList reads m_customizer.
  CreateActions();
  CreateToolbar();
  CreateMenus();
  CreateStatusBar();
  // Needs the "Recent File" menus made by CreateMenus. With no files it takes the blank entries
  // out of them and disables the menus until a list arrives.
  SetRecentFiles({});
  // The menu bar is still empty here, so this call fills it with the short menus, as no script is
  // open.
  UpdateMenusAndTitle();

  m_timer = new QTimer(this);
  m_timer->setInterval(kTimerMs);
  connect(m_timer, &QTimer::timeout, this, &CMainFrame::TimerTick);
  m_timer->start();
  // No larger than the screen leaves (a small screen, a large scale factor).
  resize(QSize(1000, 720).boundedTo(ScreenRoomForWindow(screen()->availableGeometry().size())));
}

CMainFrame::~CMainFrame() {
  // Going away closes and hides the window and its scripts: nothing is
  // asked or announced any more.
  m_canClose = nullptr;
  // Without a provider UpdateCommandStates returns at once, so an update set off during
  // destruction does not ask the application for its state.
  m_inputs = nullptr;
  // The area is a child widget and is destroyed after this body, when the members of this class
  // are already gone. The subWindowActivated handler uses m_current and the actions, so it must
  // not run by then.
  disconnect(m_scripts, nullptr, this, nullptr);
  blockSignals(true);
}

//===----------------------------------------------------------------------===//
// Actions, menus and the tool bar
//===----------------------------------------------------------------------===//

QAction *CMainFrame::AddCommand(int id, const QString &text, const QList<QKeySequence> &keys,
                                bool checkable) {
  // The window owns the action. Menus and bars only refer to it, so one action can stand in
  // several of them and show the same state everywhere.
  auto *action = new QAction(text, this);
  action->setData(id);
  action->setShortcuts(keys);
  action->setCheckable(checkable);
  // A menu shows the state of a command with an image only as a frame round
  // the image: the menu shows a check mark instead.
  action->setIconVisibleInMenu(!checkable);
  const SCommandPrompt prompt = CommandPrompt(id);
  action->setStatusTip(QString::fromLatin1(prompt.status));
  // With an empty tip the action keeps Qt's default tool tip, which is made from its text.
  if (*prompt.tip)
    action->setToolTip(QString::fromLatin1(prompt.tip));
  for (const SIcon &icon : kIcons)
    if (icon.id == id)
      action->setIcon(CommandIcon(icon.theme, icon.own));
  // Menu, key and button all arrive here, so the enabled check in Trigger applies to every way of
  // giving the command.
  connect(action, &QAction::triggered, this, [this, id] { Trigger(id); });
  // Its keys work wherever the focus is in the window.
  addAction(action);
  // Action and UpdateCommandStates find the command through this map. Registering a number twice
  // would replace the entry, while the first action would stay in the window with its keys.
  m_actions[id] = action;
  return action;
}

// Registers the commands before any menu or bar is built. A command missing here has no action,
// and the menu code passes the result of Action on without a null check.
void CMainFrame::CreateActions() {
  using K = QKeySequence;
  AddCommand(dbgcmd::kNew, "&New", {K(Qt::CTRL | Qt::Key_N)});
  AddCommand(dbgcmd::kOpen, "&Open...", {K(Qt::CTRL | Qt::Key_O)});
  AddCommand(dbgcmd::kClose, "&Close");
  AddCommand(dbgcmd::kSave, "&Save", {K(Qt::CTRL | Qt::Key_S)});
  AddCommand(dbgcmd::kSaveAs, "Save &As...");
  AddCommand(dbgcmd::kPrint, "&Print...", {K(Qt::CTRL | Qt::Key_P)});
  AddCommand(dbgcmd::kPrintPreview, "Print Pre&view");
  AddCommand(dbgcmd::kPrintSetup, "P&rint Setup...");
  // The entries take consecutive numbers from kRecentFirst and have no text yet; SetRecentFiles
  // gives them their text and their place in the menus.
  for (int i = 0; i < g_recentFileCount; ++i)
    AddCommand(dbgcmd::kRecentFirst + i, QString());
  AddCommand(dbgcmd::kExit, "E&xit");

  AddCommand(dbgcmd::kUndo, "&Undo", {K(Qt::CTRL | Qt::Key_Z), K(Qt::ALT | Qt::Key_Backspace)});
  AddCommand(dbgcmd::kRedo, "&Redo", {K(Qt::CTRL | Qt::Key_Y)});
  AddCommand(dbgcmd::kCut, "Cu&t", {K(Qt::CTRL | Qt::Key_X), K(Qt::SHIFT | Qt::Key_Delete)});
  AddCommand(dbgcmd::kCopy, "&Copy", {K(Qt::CTRL | Qt::Key_C), K(Qt::CTRL | Qt::Key_Insert)});
  AddCommand(dbgcmd::kPaste, "&Paste", {K(Qt::CTRL | Qt::Key_V), K(Qt::SHIFT | Qt::Key_Insert)});
  AddCommand(dbgcmd::kSelectAll, "Select &All", {K(Qt::CTRL | Qt::Key_A)});
  AddCommand(dbgcmd::kFind, "&Find...", {K(Qt::CTRL | Qt::Key_F)});
  AddCommand(dbgcmd::kReplace, "R&eplace...", {K(Qt::CTRL | Qt::Key_H)});
  AddCommand(dbgcmd::kToggleBookmark, "Toggle &Bookmark", {K(Qt::CTRL | Qt::Key_F2)});
  AddCommand(dbgcmd::kNextBookmark, "&Next Bookmark", {K(Qt::Key_F2)});
  AddCommand(dbgcmd::kPreviousBookmark, "Pre&vious Bookmark", {K(Qt::SHIFT | Qt::Key_F2)});

  AddCommand(dbgcmd::kStatusBar, "&Status Bar", {}, true);
  // An action group is exclusive by default, so checking one look unchecks the one before it.
  auto *looks = new QActionGroup(this);
  // Indexed by the distance from kLookFirst: "&Blue Style" at index 5 belongs to kLookFirst + 5.
  // The array needs one text for each number up to kLookLast, in the order of the numbers; with a
  // text too few the loop below would read past its end.
  const char *const lookTexts[] = {"Windows &2000",
                                   "Office &XP",
                                   "&Windows XP",
                                   "Office 200&3",
                                   "Visual Studio.NET 200&5",
                                   "&Blue Style",
                                   "B&lack Style",
                                   "&Silver Style",
                                   "&Aqua Style",
                                   "Visual Studio.NET 2008",
                                   "Windows 7"};
  for (int id = dbgcmd::kLookFirst; id <= dbgcmd::kLookLast; ++id)
    looks->addAction(AddCommand(id, lookTexts[id - dbgcmd::kLookFirst], {}, true));
  AddCommand(dbgcmd::kFont, "Font ...");
  AddCommand(dbgcmd::kCustomize, "Customize...");
  AddCommand(dbgcmd::kCollapseAll, "Collapse All", {K(Qt::CTRL | Qt::Key_M)});
  AddCommand(dbgcmd::kLineNumbers, "Display Line Numbers", {}, true);

  AddCommand(dbgcmd::kNewWindow, "&New Window");
  AddCommand(dbgcmd::kWindows, "&Windows...");
  AddCommand(dbgcmd::kNextPane, "Next Pane", {K(Qt::Key_F6)});
  AddCommand(dbgcmd::kPreviousPane, "Previous Pane", {K(Qt::SHIFT | Qt::Key_F6)});

  AddCommand(dbgcmd::kCompile, "Compile Script", {K(Qt::Key_F7)});
  AddCommand(dbgcmd::kSetupConnection, "Setup Debugger Connection...");
  AddCommand(dbgcmd::kClearWatch, "Clear Watch Window");
  AddCommand(dbgcmd::kRunContinue, "Run/Continue", {K(Qt::Key_F5)});
  AddCommand(dbgcmd::kBreak, "Break", {K(Qt::CTRL | Qt::Key_Pause)});
  AddCommand(dbgcmd::kStop, "Stop");
  AddCommand(dbgcmd::kStepInto, "Step Into", {K(Qt::Key_F11)});
  AddCommand(dbgcmd::kStepOver, "Step Over", {K(Qt::Key_F10)});
  AddCommand(dbgcmd::kStepOut, "Step Out", {K(Qt::SHIFT | Qt::Key_F11)});
  AddCommand(dbgcmd::kToggleBreakpoint, "Insert/Remove Breakpoint", {K(Qt::Key_F9)});
  AddCommand(dbgcmd::kRemoveAllBreakpoints, "Remove All Breakpoints");
  AddCommand(dbgcmd::kLaunchKelvanor, "Launch Kelvanor");
  AddCommand(dbgcmd::kAutoEnable, "Auto Enable Debugger", {}, true);
  AddCommand(dbgcmd::kEnableDebugger, "Enable Debugger", {}, true);
  AddCommand(dbgcmd::kAbout, "&About KelvanorScriptDebugger...");
}

// Builds a new menu on each call around the shared actions. CreateMenus calls it once per menu
// set; the set without a script leaves out saving, printing and the preview.
QMenu *CMainFrame::FileMenu(bool scriptOpen) {
  auto *file = new QMenu("&File", this);
  file->addAction(Action(dbgcmd::kNew));
  file->addAction(Action(dbgcmd::kOpen));
  file->addAction(Action(dbgcmd::kClose));
  if (scriptOpen) {
    file->addAction(Action(dbgcmd::kSave));
    file->addAction(Action(dbgcmd::kSaveAs));
    file->addSeparator();
    file->addAction(Action(dbgcmd::kPrint));
    file->addAction(Action(dbgcmd::kPrintPreview));
  }
  file->addAction(Action(dbgcmd::kPrintSetup));
  file->addSeparator();
  QMenu *recent = file->addMenu("Recent File");
  for (int i = 0; i < g_recentFileCount; ++i)
    recent->addAction(Action(dbgcmd::kRecentFirst + i));
  // Both File menus have a submenu of their own, and SetRecentFiles has to update the two alike.
  m_recentMenus.push_back(recent);
  file->addSeparator();
  file->addAction(Action(dbgcmd::kExit));
  return file;
}

QMenu *CMainFrame::LookMenu(QMenu *view, bool withWindows7) {
  QMenu *looks = view->addMenu("&Application Look");
  // The menu's order is not the order of the numbers: 220 stands between 212 and 213 when it is
  // wanted, 219 follows 214, and 215 to 218 go into the Office submenu.
  for (int id : {210, 211, 212})
    looks->addAction(Action(id));
  if (withWindows7)
    looks->addAction(Action(220));
  for (int id : {213, 214, 219})
    looks->addAction(Action(id));
  QMenu *office = looks->addMenu("Office 200&7");
  for (int id : {215, 216, 217, 218})
    office->addAction(Action(id));
  return looks;
}

QMenu *CMainFrame::ViewMenu(bool scriptOpen) {
  auto *view = new QMenu("&View", this);
  QMenu *bars = view->addMenu("&Toolbars and Docking Windows");
  FillBarList(bars);
  // The list is built again on each opening, because the customiser can add bars of the user's
  // after the menu was made.
  connect(bars, &QMenu::aboutToShow, this, [this, bars] { FillBarList(bars); });
  view->addAction(Action(dbgcmd::kStatusBar));
  // The flag is passed on as withWindows7, so that look is offered only in the menus shown with a
  // script open.
  LookMenu(view, scriptOpen);
  if (scriptOpen) {
    view->addAction(Action(dbgcmd::kFont));
    view->addSeparator();
    view->addAction(Action(dbgcmd::kCollapseAll));
    view->addSeparator();
    view->addAction(Action(dbgcmd::kLineNumbers));
  }
  return view;
}

QMenu *CMainFrame::WindowMenu() {
  auto *window = new QMenu("&Window", this);
  // Windows open, close and change their titles without telling this menu, so its list is made
  // anew just before it is shown.
  connect(window, &QMenu::aboutToShow, this, [this, window] { FillWindowList(window); });
  FillWindowList(window);
  return window;
}

void CMainFrame::FillWindowList(QMenu *menu) {
  // The entries belong to the menu: clearing it deletes them (the shared
  // command actions stay, they belong to the window).
  menu->clear();
  menu->addAction(Action(dbgcmd::kNewWindow));
  const QList<QMdiSubWindow *> windows = m_scripts->subWindowList();
  if (!windows.isEmpty())
    menu->addSeparator();
  int number = 0;
  for (QMdiSubWindow *window : windows) {
    // The number goes in first and the title last, so a "%1" inside a title is not taken for a
    // place marker. The ampersand makes the first digit the access key: the third window reads
    // "&3" and its title.
    QAction *entry = menu->addAction(QString("&%1 %2").arg(++number).arg(window->windowTitle()));
    entry->setCheckable(true);
    entry->setChecked(window == ActiveChild());
    // The entry can outlive its window until the menu is next filled. The QPointer turns null when
    // the window is deleted, and the click then does nothing.
    connect(entry, &QAction::triggered, this,
            [this, window = QPointer<QMdiSubWindow>(window)] {
              if (window)
                ActivateChild(qobject_cast<CChildFrame *>(window.data()));
            });
  }
  menu->addAction(Action(dbgcmd::kWindows));
}

// Builds both menu sets once. UpdateMenusAndTitle later swaps them in the menu bar, so the menus
// have the window as parent and are not owned by the bar.
void CMainFrame::CreateMenus() {
  // The script menus (130).
  m_scriptMenus.push_back(FileMenu(true));
  auto *edit = new QMenu("&Edit", this);
  // A 0 stands for a separator here and in the Debug list below, so 0 cannot be the number of a
  // command.
  for (int id : {dbgcmd::kUndo, dbgcmd::kRedo, 0, dbgcmd::kCut, dbgcmd::kCopy, dbgcmd::kPaste, 0,
                 dbgcmd::kSelectAll, 0, dbgcmd::kFind, dbgcmd::kReplace, 0,
                 dbgcmd::kToggleBookmark, dbgcmd::kNextBookmark, dbgcmd::kPreviousBookmark}) {
    if (id == 0)
      edit->addSeparator();
    else
      edit->addAction(Action(id));
  }
  m_scriptMenus.push_back(edit);
  m_scriptMenus.push_back(ViewMenu(true));
  m_scriptMenus.push_back(WindowMenu());
  auto *compile = new QMenu("Compile", this);
  compile->addAction(Action(dbgcmd::kCompile));
  m_scriptMenus.push_back(compile);
  auto *debug = new QMenu("Debug", this);
  for (int id : {dbgcmd::kSetupConnection, 0, dbgcmd::kClearWatch, 0, dbgcmd::kRunContinue,
                 dbgcmd::kBreak, dbgcmd::kStop, 0, dbgcmd::kStepInto, dbgcmd::kStepOver,
                 dbgcmd::kStepOut, 0, dbgcmd::kToggleBreakpoint, dbgcmd::kRemoveAllBreakpoints, 0,
                 dbgcmd::kLaunchKelvanor, dbgcmd::kAutoEnable, dbgcmd::kEnableDebugger}) {
    if (id == 0)
      debug->addSeparator();
    else
      debug->addAction(Action(id));
  }
  m_scriptMenus.push_back(debug);
  auto *help = new QMenu("&Help", this);
  help->addAction(Action(dbgcmd::kAbout));
  m_scriptMenus.push_back(help);

  // The short menus (128).
  m_shortMenus.push_back(FileMenu(false));
  m_shortMenus.push_back(ViewMenu(false));
  auto *shortHelp = new QMenu("&Help", this);
  shortHelp->addAction(Action(dbgcmd::kAbout));
  m_shortMenus.push_back(shortHelp);

  // The states are refreshed as a menu opens. One update covers all registered commands, so the
  // entries of its submenus are right as well.
  for (const std::vector<QMenu *> *set : {&m_scriptMenus, &m_shortMenus})
    for (QMenu *menu : *set)
      connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
}

void CMainFrame::CreateToolbar() {
  m_toolbar = addToolBar("Standard");
  m_toolbar->setObjectName("standardToolbar");
  m_toolbar->setMovable(true);
  m_toolbar->setAllowedAreas(Qt::AllToolBarAreas);
  // The customiser fills the bar from its kept layout and adds the user's
  // bars; the images of "UserImages.bmp" in the current folder are offered
  // to the commands without one.
  CToolbarCustomizer::SHooks hooks;
  hooks.action = [this](int id) { return Action(id); };
  // Reads the member at the time of the call. The constructor creates the menus after the tool
  // bar, so the list is still empty while Load runs below.
  hooks.menus = [this] { return m_scriptMenus; };
  hooks.settings = [] { return OpenDebuggerProfile(); };
  hooks.customizeCommand = dbgcmd::kCustomize;
  hooks.imageSize = QSize(16, 16);
  m_customizer = new CToolbarCustomizer(
      this, {{m_toolbar, kStandardToolbarId, std::vector<int>(std::begin(kToolbarButtons), std::end(kToolbarButtons))}},
      dbgcmd::kUserToolbarFirst, std::move(hooks));
  // Handed over before Load, so that the images are already there when the bars are filled.
  m_customizer->SetUserImages(LoadUserImages("UserImages.bmp", QSize(16, 16)));
  m_customizer->Load();
}

void CMainFrame::OpenCustomizeDialog() { m_customizer->OpenDialog(); }

QMenu *CMainFrame::createPopupMenu() {
  // The base class lists the bars and docks, and answers null when there are none; a menu made
  // here then still offers the customise command. The caller takes over the menu.
  QMenu *menu = QMainWindow::createPopupMenu();
  if (!menu)
    menu = new QMenu(this);
  menu->addSeparator();
  menu->addAction(Action(dbgcmd::kCustomize));
  return menu;
}

void CMainFrame::FillBarList(QMenu *menu) {
  // The entries for bars and panes are the toggle actions those widgets own, so clearing the menu
  // takes them out without deleting them.
  menu->clear();
  for (QToolBar *bar : m_customizer->Bars())
    menu->addAction(bar->toggleViewAction());
  menu->addAction(m_output->toggleViewAction());
  menu->addSeparator();
  menu->addAction(Action(dbgcmd::kCustomize));
}

void CMainFrame::CreateStatusBar() {
  // The message pane is the bar's own; the other panes follow it.
  statusBar()->setObjectName("statusBar");
  m_connectionPane = new QLabel(this);
  m_connectionPane->setObjectName("connectionPane");
  // A fixed minimum keeps the panes beside it from shifting as the connection text changes between
  // short and longer ones.
  m_connectionPane->setMinimumWidth(
      m_connectionPane->fontMetrics().horizontalAdvance(kConnectionPlaceholder));
  statusBar()->addPermanentWidget(m_connectionPane);
  SetConnectionPane("No Connection", false);
  m_debuggingPane = new QLabel(this);
  m_debuggingPane->setObjectName("debuggingPane");
  statusBar()->addPermanentWidget(m_debuggingPane);
  // An empty text hides the pane, so it takes no room until there is something to tell.
  SetDebuggingPane(std::string());
  // The lock-key panes, where the desktop tells the keys' state; elsewhere
  // they stay hidden.
  auto *lockKeys = new CLockKeyPanes(this);
  for (ELockKey key : {LK_CAPS, LK_NUM, LK_SCROLL}) {
    auto *pane = new QLabel(this);
    const QString text = QString::fromLatin1(CLockKeyPanes::PaneText(key));
    pane->setObjectName(QString("pane%1").arg(CLockKeyPanes::PaneId(key)));
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(text) + kLockKeyPaneMargin);
    statusBar()->addPermanentWidget(pane);
    // The key's value is the index into the array, so the array has to be large enough for the
    // highest of the three.
    m_lockKeyPanes[size_t(key)] = pane;
    lockKeys->Add(key, pane);
  }
}

const std::vector<QMenu *> &CMainFrame::Menus(bool scriptOpen) const {
  return scriptOpen ? m_scriptMenus : m_shortMenus;
}

namespace {

/// Whether \p window is a script window that has not closed (a closed one
/// stays until it goes).
bool IsOpenScriptWindow(const QMdiSubWindow *window) {
  // The cast answers null for a null pointer and for any other kind of window, so callers may pass
  // m_current without checking it first.
  const auto *child = qobject_cast<const CChildFrame *>(window);
  return child && !child->IsClosed();
}

} // namespace

void CMainFrame::UpdateMenusAndTitle() {
  const QList<QMdiSubWindow *> windows = m_scripts->subWindowList();
  const bool scriptOpen = std::any_of(windows.begin(), windows.end(), IsOpenScriptWindow);
  // The bar is rebuilt only when the kind of menus changes, not on every switch between scripts.
  // The second condition covers the first call, when the flag may already match although the bar
  // is still empty.
  if (scriptOpen != m_scriptMenusShown || menuBar()->actions().isEmpty()) {
    // Clearing the bar only takes the menus off it. They belong to the window and are put back at
    // the next change.
    menuBar()->clear();
    for (QMenu *menu : Menus(scriptOpen))
      menuBar()->addMenu(menu);
    m_scriptMenusShown = scriptOpen;
  }
  CChildFrame *active = ActiveChild();
  setWindowTitle(active ? active->windowTitle() + " - " + kTitle : QString(kTitle));
}

//===----------------------------------------------------------------------===//
// Commands
//===----------------------------------------------------------------------===//

void CMainFrame::Trigger(int id) {
  // A command whose rule is false is not carried out, also when the state
  // shown was out of date.
  if (m_inputs && !GetDebuggerCommandState(id, m_inputs()).enabled) {
    // Besides greying the command, this takes back the check mark that Qt has already toggled on a
    // checkable action by the time it is triggered.
    UpdateCommandStates();
    return;
  }
  // Directly connected handlers finish before this returns, so the update below already sees what
  // the command has changed.
  Q_EMIT CommandTriggered(id);
  UpdateCommandStates();
}

void CMainFrame::RequestCommandStates() {
  // Joins requests: three changes made before the event loop runs again queue one update, not
  // three.
  if (m_statesDue)
    return;
  m_statesDue = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the update, so that a request made while it runs is queued again and not
        // lost.
        m_statesDue = false;
        UpdateCommandStates();
      },
      Qt::QueuedConnection);
}

void CMainFrame::SetCommandInputsProvider(std::function<SDebuggerCommandInputs()> provider) {
  // An empty provider switches the rules off: UpdateCommandStates then leaves the actions alone,
  // and Trigger passes every command on.
  m_inputs = std::move(provider);
  UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates() {
  if (!m_inputs)
    return;
  // Asked once for the whole round, so that all commands are judged by the same state.
  const SDebuggerCommandInputs inputs = m_inputs();
  for (const auto &[id, action] : m_actions) {
    const SDebuggerCommandState state = GetDebuggerCommandState(id, inputs);
    action->setEnabled(state.enabled);
    if (action->isCheckable())
      action->setChecked(state.checked);
  }
}

// Null for a number that CreateActions did not register.
QAction *CMainFrame::Action(int id) const {
  auto found = m_actions.find(id);
  return found == m_actions.end() ? nullptr : found->second;
}

// Takes the entries out of both menus first and then adds them again in order, so the menus match
// the list whatever they held before. Files beyond g_recentFileCount are ignored. With two files,
// entries 1 and 2 are shown and the others are hidden and in no menu.
void CMainFrame::SetRecentFiles(const std::vector<std::string> &files) {
  // The menus hold only the entries of the files (hidden entries would
  // still be listed to assistive tools, as empty items).
  for (QMenu *menu : m_recentMenus)
    for (int i = 0; i < g_recentFileCount; ++i)
      menu->removeAction(Action(dbgcmd::kRecentFirst + i));
  for (int i = 0; i < g_recentFileCount; ++i) {
    QAction *action = Action(dbgcmd::kRecentFirst + i);
    const bool shown = size_t(i) < files.size();
    action->setVisible(shown);
    if (!shown)
      continue;
    action->setText(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(files[size_t(i)])));
    for (QMenu *menu : m_recentMenus)
      menu->addAction(action);
  }
  // A submenu without entries would open empty, so it is disabled instead.
  for (QMenu *menu : m_recentMenus)
    menu->setEnabled(!files.empty());
}

//===----------------------------------------------------------------------===//
// Panes and script windows
//===----------------------------------------------------------------------===//

void CMainFrame::SetConnectionPane(const std::string &text, bool connected) {
  m_connectionPane->setText(QString::fromStdString(text));
  // A disabled label is drawn greyed, which marks the missing connection.
  m_connectionPane->setEnabled(connected);
}

void CMainFrame::SetDebuggingPane(const std::string &text) {
  m_debuggingPane->setText(QString::fromStdString(text));
  m_debuggingPane->setVisible(!text.empty());
}

// Moves the focus among at most two panes, the active script and the current tab of the output
// window, leaving out whichever is absent or hidden.
void CMainFrame::CyclePane(int step) {
  std::vector<QWidget *> panes;
  if (CKelvanorScriptDebuggerView *view = ActiveView())
    panes.push_back(view);
  if (m_output->isVisible())
    panes.push_back(m_output->Tabs().currentWidget());
  if (panes.empty())
    return;
  // Stays -1 when the focus is in neither pane, for example in a tool bar; the first pane then
  // gets it, whichever way the step goes.
  int current = -1;
  for (size_t i = 0; i < panes.size(); ++i)
    if (panes[i]->isAncestorOf(QApplication::focusWidget()) || panes[i] == QApplication::focusWidget())
      current = int(i);
  const int count = int(panes.size());
  // The remainder of a negative number is negative in C++, hence the second addition. With two
  // panes, current 0 and step -1: -1 % 2 is -1, plus 2 is 1, so the focus goes to the last pane.
  const int next = current < 0 ? 0 : ((current + step) % count + count) % count;
  panes[size_t(next)]->setFocus(Qt::ShortcutFocusReason);
}

CChildFrame *CMainFrame::AddScriptWindow(CKelvanorScriptDebuggerView *view,
                                         const std::string &title, bool activate) {
  // Read before the new window is added, because adding and showing it can change which one is
  // active.
  QMdiSubWindow *previous = ActiveChild();
  auto *child = new CChildFrame(view);
  child->setWindowTitle(QString::fromStdString(title));
  // The area takes over the window.
  m_scripts->addSubWindow(child);
  // A tab fills the area.
  child->showMaximized();
  // The first script becomes active even when the caller did not ask for it, as there is no other
  // to stay on.
  if (activate || !previous) {
    m_current = child;
    m_scripts->setActiveSubWindow(child);
  } else {
    m_scripts->setActiveSubWindow(previous);
    // Set after the call above: showing the new window may have made it m_current through the
    // activation signal. The title and menus below go by this member.
    m_current = previous;
  }
  UpdateMenusAndTitle();
  // The signal comes from within the window's destruction, when the area may still list it. The
  // refresh is therefore queued until the window is gone, and is dropped if the main window goes
  // first.
  connect(child, &QObject::destroyed, this, [this] {
    QMetaObject::invokeMethod(this, [this] {
      UpdateMenusAndTitle();
      UpdateCommandStates();
    }, Qt::QueuedConnection);
  });
  return child;
}

CChildFrame *CMainFrame::ActiveChild() const {
  // A closed window stays until it goes; then the one activated before it
  // is the active one.
  if (IsOpenScriptWindow(m_current))
    return qobject_cast<CChildFrame *>(m_current.data());
  const QList<QMdiSubWindow *> windows = m_scripts->subWindowList(QMdiArea::ActivationHistoryOrder);
  // Walks from the end of the history, where the latest activation stands, and takes the first
  // window that is still open.
  for (auto window = windows.rbegin(); window != windows.rend(); ++window)
    if (IsOpenScriptWindow(*window))
      return qobject_cast<CChildFrame *>(*window);
  return nullptr;
}

CKelvanorScriptDebuggerView *CMainFrame::ActiveView() const {
  CChildFrame *child = ActiveChild();
  return child ? child->GetView() : nullptr;
}

void CMainFrame::ActivateChild(CChildFrame *child) {
  // A null child comes from a failed cast in the window list; like the window that is already
  // active, it changes nothing.
  if (!child || ActiveChild() == child)
    return;
  m_current = child;
  m_scripts->setActiveSubWindow(child);
  UpdateMenusAndTitle();
}

void CMainFrame::BringToFront() {
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

void CMainFrame::SetApplicationLook(int id) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const ELook look = DebuggerLook(id);
  // The variant in use before this choice is read first. ApplyLook works with that one, while
  // m_office2007 already holds the variant for the next choice.
  const ELook office = ELook(m_office2007);
  m_office2007 = int(Office2007VariantAfter(look, office));
  ApplyLook(LookStyle(look, office));
  // The command number is kept as given, not the look made from it, so an unknown number is also
  // stored unchanged although it shows as Office 2007.
  m_applicationLook = id;
  update();
  StoreApplicationLook(id);
  QApplication::restoreOverrideCursor();
}

//===----------------------------------------------------------------------===//
// Events
//===----------------------------------------------------------------------===//

void CMainFrame::closeEvent(QCloseEvent *event) {
  // With no question set, as in the destructor, the window closes without asking.
  if (m_canClose && !m_canClose()) {
    event->ignore();
    return;
  }
  // Done only once the close is agreed, so a cancelled close leaves the kept bar layout as it was.
  m_customizer->Save();
  // Emitted before the base class handles the event, so that listeners still find the window and
  // its scripts in place.
  Q_EMIT Closing();
  QMainWindow::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent *event) {
  // Without this acceptance Qt sends no drop for the drag. Whether the addresses are local files
  // is looked at only in dropEvent.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent *event) {
  // Addresses that are not local files are left out; when none remains, nothing is announced,
  // though the drop still counts as accepted.
  std::vector<std::string> paths;
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile())
      paths.push_back(url.toLocalFile().toStdString());
  if (!paths.empty())
    Q_EMIT FilesDropped(paths);
  event->acceptProposedAction();
}
