//===- MainFrame.cpp - The main window ------------------------------------===//
//
// Creation, menus, accelerators, command routing and the channel's messages.
// The bars are in MainFrameBars.cpp, the frame's own commands in
// MainFrameCommands.cpp.
//
//===----------------------------------------------------------------------===//

#include "app/frame/MainFrame.h"

#include "app/frame/AppLooks.h"
#include "app/frame/DialogHelpKey.h"
#include "app/common/CommandIds.h"
#include "app/frame/FrameDocumentCommands.h"
#include "app/frame/FrameMenus.h"
#include "app/frame/Profile.h"
#include "app/weblink/WebLinkNoticeReporter.h"
#include "core/NeuronNet.h"
#include "document/display/CommandNotice.h"
#include "document/KelvanorDoc.h"
#include "document/undo/CmdManager.h"
#include "platform/AppMessages.h"
#include "training/TeachRunState.h"
#include "qtcommon/MessagePump.h"
#include "qtcommon/WindowTitleFit.h"
#include "qtcommon/ScreenFit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindowStateChangeEvent>

namespace {

/// The file name of \p path, "Untitled" for none.
QString TitleOf(const std::string &path) {
  if (path.empty())
    return "Untitled";
  size_t slash = path.find_last_of('/');
  return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

/// The modifiers an accelerator compares (no keypad flag).
int KeyOf(const QKeyEvent &event) {
  const Qt::KeyboardModifiers modifiers =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  return QKeyCombination(modifiers, Qt::Key(event.key())).toCombined();
}

/// How often the panes follow a run (its step counter, net error, speed).
constexpr int kRunPaneMs = 200;

/// The key a menu text's hint names ("&Undo\tCtrl+Z", "...\tCtrl + Alt + O",
/// "&Delete\t<Del>"); empty when it names none Qt knows.
QKeySequence MenuHintKey(const std::string &text) {
  const size_t tab = text.find('\t');
  if (tab == std::string::npos)
    return {};
  QString hint = QString::fromStdString(text.substr(tab + 1));
  hint.remove(' ').remove('<').remove('>');
  return QKeySequence(hint, QKeySequence::PortableText);
}

/// Qt's standard key of command \p id; QKeySequence::UnknownKey for none.
QKeySequence::StandardKey StandardKeyOf(int id) {
  switch (id) {
  case cmd::kFileNew:
    return QKeySequence::New;
  case cmd::kFileOpen:
    return QKeySequence::Open;
  case cmd::kFileSave:
    return QKeySequence::Save;
  case cmd::kFilePrint:
    return QKeySequence::Print;
  case cmd::kEditCut:
    return QKeySequence::Cut;
  case cmd::kEditCopy:
    return QKeySequence::Copy;
  case cmd::kEditPaste:
    return QKeySequence::Paste;
  case cmd::kEditUndo:
    return QKeySequence::Undo;
  case cmd::kEditRedo:
    return QKeySequence::Redo;
  case cmd::kEditDelete:
    return QKeySequence::Delete;
  default:
    return QKeySequence::UnknownKey;
  }
}

} // namespace

CMainFrame::CMainFrame(CKelvanorDoc &doc, QWidget *parent) : QMainWindow(parent), m_doc(doc) {
  setObjectName("mainFrame");
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAcceptDrops(true);
  setWindowIcon(QIcon(":/kelvanor.svg"));
  m_look = LoadApplicationLook();
  m_office2007 = Office2007VariantAfter(m_look, cmd::kLookOffice2007Blue);
  OnApplicationLook(m_look);
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);

  m_netName = new QLabel(this);
  m_netName->setObjectName("netName");
  m_netName->setAlignment(Qt::AlignCenter);
  setCentralWidget(m_netName);

  CreateActions();
  CreateMenus();
  CreateToolbars();
  CreateStatusBar();
  m_webLinkNotices = new CWebLinkNoticeReporter(this);
  // F1 in a dialog asks for that dialog's help.
  new CDialogHelpKey(this, [this](unsigned context) { OnHelp(context); });
  AddFrameCommands();
  AddDocumentCommands(m_router, m_doc);
  RestoreBarState();
  // No larger than the screen leaves (a small screen, a large scale factor).
  resize(QSize(1100, 760).boundedTo(ScreenRoomForWindow(screen()->availableGeometry().size())));
  // The frame starts maximised.
  setWindowState(windowState() | Qt::WindowMaximized);
  SetToolTipProvider([this](int id, std::string &text) { return m_doc.GetToolTipText(id, text); });
  UpdateFromDocument();

  // Accelerators go before the focused control's own keys and before the
  // menu bar's mnemonics, as in every window of this frame.
  qApp->installEventFilter(this);
  m_runPanes = new QTimer(this);
  connect(m_runPanes, &QTimer::timeout, this, [this] { UpdatePanes(); });
  // The bars follow every change of the document's state and of the undo
  // stack.
  for (CChangeNotifier *changes : {&m_doc.StateChanges(), &GetCmdManager().Changes()})
    m_subscriptions.emplace_back(changes, changes->Subscribe([this] { RequestUpdate(); }));
  // Commands that change nothing visible say what they did.
  SetCommandNoticeSink([this](const std::string &text) {
    statusBar()->showMessage(QString::fromStdString(text), kRefusalShownMs);
  });
  RequestUpdate();
}

CMainFrame::~CMainFrame() {
  SetCommandNoticeSink({});
  for (auto &[changes, id] : m_subscriptions)
    changes->Unsubscribe(id);
  qApp->removeEventFilter(this);
}

void CMainFrame::RequestUpdate() {
  if (m_updateRequested)
    return;
  m_updateRequested = true;
  QMetaObject::invokeMethod(this, [this] { RunRequestedUpdate(); }, Qt::QueuedConnection);
}

void CMainFrame::RunRequestedUpdate() {
  m_updateRequested = false;
  // A net file being read or written: the document is not to be touched;
  // the end of the file's work asks again.
  if (m_doc.IsFileTaskRunning())
    return;
  if (m_idleWork && CKelvanorDoc::IsIdle())
    m_idleWork();
  UpdateBarsAndPanes();
  UpdateFromDocument();
  if (!CKelvanorDoc::IsBusy())
    m_runPanes->stop();
  else if (!m_runPanes->isActive())
    m_runPanes->start(kRunPaneMs);
}

void CMainFrame::UpdateFromDocument() {
  const std::string name = m_doc.Net().m_name;
  m_netName->setText(name.empty() ? QString("(unnamed net)") : QString::fromStdString(name));
  // Qt shows the modified mark in place of "[*]".
  setWindowTitle(TitleOf(m_doc.GetPathName()) + "[*] - Kelvanor");
  setWindowModified(m_doc.IsModified());
}

void CMainFrame::SetView(QWidget *view, std::function<void(SAppMessage &)> handler) {
  m_view = view;
  m_viewHandler = std::move(handler);
  if (view) {
    setCentralWidget(view); // deletes the name label
    m_netName = new QLabel(this);
    m_netName->hide();
  }
}

void CMainFrame::HandleMessage(SAppMessage &message) {
  switch (message.id) {
  case WM_CLOSE:
    close();
    return;
  case WM_COMMAND:
    RunCommand(int(message.wParam & 0xFFFF));
    return;
  case WM_APP_PUBLISHER_NOTIFY:
    OnPublisherNotify(int(message.wParam & 0xFF), reinterpret_cast<CPublisher *>(message.lParam));
    return;
  default:
    break;
  }
  // Runs start, step and end through these messages.
  RequestUpdate();
  if (m_viewHandler) {
    m_viewHandler(message);
    return;
  }
  if (message.id == WM_APP_UPDATE_VIEW) {
    UpdateFromDocument();
    // Runs that wait for the view's repaint go on.
    g_thinkViewAckEvent.Set();
    g_teachViewAckEvent.Set();
  }
}

//===----------------------------------------------------------------------===//
// Actions and menus
//===----------------------------------------------------------------------===//

void CMainFrame::CreateActions() {
  for (int id : cmd::kAllCommands) {
    auto *action = new QAction(this);
    action->setData(id);
    action->setObjectName(QString("command%1").arg(id));
    const std::string tip = CommandToolTip(id);
    if (!tip.empty()) {
      action->setToolTip(QString::fromStdString(tip));
      action->setStatusTip(QString::fromStdString(tip));
      action->setIconText(QString::fromStdString(tip));
    }
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    m_actions[id] = action;
  }
  std::map<int, QList<QKeySequence>> keys;
  for (const SAccelerator &accelerator : MainAccelerators()) {
    const QKeySequence sequence(QString::fromLatin1(accelerator.key));
    if (sequence.isEmpty())
      continue;
    m_accelerators[sequence[0].toCombined()] = accelerator.id;
    keys[accelerator.id].append(sequence);
  }
  // The accelerators are the actions' shortcuts, the table's keys first (the
  // menus show the first), then the platform's other keys for the same
  // standard action unless another command has them.
  for (int id : cmd::kAllCommands) {
    QList<QKeySequence> shortcuts = keys[id];
    const QKeySequence::StandardKey standard = StandardKeyOf(id);
    if (standard != QKeySequence::UnknownKey) {
      for (const QKeySequence &key : QKeySequence::keyBindings(standard)) {
        if (key.count() == 1 && !shortcuts.contains(key) && !m_accelerators.count(key[0].toCombined()))
          shortcuts.append(key);
      }
    }
    // The key that the menu's written hint names is the one it shows.
    const QKeySequence hint = MenuHintKey(MenuTextOf(id));
    if (const qsizetype at = shortcuts.indexOf(hint); at > 0)
      shortcuts.move(at, 0);
    if (!shortcuts.isEmpty())
      m_actions[id]->setShortcuts(shortcuts);
  }
}

QAction *CMainFrame::Action(int id) const {
  auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

int CMainFrame::AcceleratorCommand(int key) const {
  auto it = m_accelerators.find(key);
  return it == m_accelerators.end() ? 0 : it->second;
}

void CMainFrame::CreateMenus() {
  QMenuBar *bar = menuBar();
  bar->setObjectName("menuBar");
  for (const SMenuEntry &popup : MainMenu()) {
    QMenu *menu = bar->addMenu(QString::fromStdString(popup.text));
    BuildMenu(menu, popup);
  }
}

QMenu *CMainFrame::BuildMenu(QMenu *menu, const SMenuEntry &popup) {
  menu->setToolTipsVisible(false);
  if (popup.id == cmd::kToolbarsAndDockingWindows) {
    // The list of bars, filled afresh whenever it opens.
    FillToolbarList(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      FillToolbarList(menu);
      UpdateMenu(menu);
    });
    return menu;
  }
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
  for (const SMenuEntry &entry : popup.entries) {
    switch (entry.kind) {
    case SMenuEntry::EKind::Separator:
      menu->addSeparator();
      break;
    case SMenuEntry::EKind::Popup:
      BuildMenu(menu->addMenu(QString::fromStdString(entry.text)), entry);
      break;
    case SMenuEntry::EKind::Item: {
      QAction *action = Action(entry.id);
      if (!action)
        break;
      // An item with keys shows them as Qt lays them out; other items keep
      // their written hints ("Ctrl + Push Mouse Wheel").
      std::string text = entry.text;
      if (const size_t tab = text.find('\t'); tab != std::string::npos && !action->shortcuts().isEmpty())
        text.erase(tab);
      action->setText(QString::fromStdString(text));
      menu->addAction(action);
      if (entry.id == cmd::kFileMruFirst)
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillRecentFiles(menu); });
      break;
    }
    }
  }
  return menu;
}

void CMainFrame::FillRecentFiles(QMenu *menu) {
  // The recent files stand where "Recent File" stands, numbered from 1; the
  // placeholder stays (disabled) while the list is empty.
  for (QAction *action : menu->actions()) {
    if (action->property("recentFile").isValid()) {
      menu->removeAction(action);
      action->deleteLater();
    }
  }
  QAction *placeholder = Action(cmd::kFileMruFirst);
  const std::vector<std::string> files = LoadRecentFiles();
  placeholder->setVisible(files.empty());
  int number = 1;
  for (const std::string &file : files) {
    auto *action = new QAction(QString("&%1 %2").arg(number).arg(QString::fromStdString(file)), menu);
    action->setProperty("recentFile", QString::fromStdString(file));
    menu->insertAction(placeholder, action);
    connect(action, &QAction::triggered, this, [this, file] { OpenNetFile(file); });
    ++number;
  }
}

void CMainFrame::UpdateAction(QAction *action) {
  bool ok = false;
  const int id = action->data().toInt(&ok);
  if (!ok || id == 0)
    return;
  const SCommandState state = m_router.Update(id);
  action->setEnabled(state.enabled);
  if (state.checked) {
    action->setCheckable(true);
    action->setChecked(*state.checked);
  } else if (action->isCheckable()) {
    action->setChecked(false);
    action->setCheckable(false);
  }
  if (state.text)
    action->setText(QString::fromStdString(*state.text));
}

void CMainFrame::UpdateMenu(QMenu *menu) {
  for (QAction *action : menu->actions()) {
    if (!action->menu())
      UpdateAction(action);
  }
}

void CMainFrame::UpdateAllCommands() {
  for (auto &[id, action] : m_actions)
    UpdateAction(action);
}

bool CMainFrame::RunCommand(int id) {
  QAction *action = Action(id);
  if (action)
    UpdateAction(action);
  const bool ran = m_router.Execute(id);
  if (!ran && m_router.IsHandled(id))
    ShowRefusal(id, m_router.Update(id));
  else if (ran)
    ClearRefusal();
  RequestUpdate();
  return ran;
}

void CMainFrame::ShowRefusal(int id, const SCommandState &state) {
  const std::string text =
      RefusalText(CommandToolTip(id), state.reason, CKelvanorDoc::IsTeaching(),
                  CKelvanorDoc::IsThinking(), !g_scriptIdle.load());
  m_refusal = QString::fromStdString(text);
  statusBar()->showMessage(m_refusal, kRefusalShownMs);
}

void CMainFrame::ClearRefusal() {
  // What the command said itself, or a prompt shown since, stays.
  if (!m_refusal.isEmpty() && statusBar()->currentMessage() == m_refusal)
    statusBar()->clearMessage();
  m_refusal.clear();
}

//===----------------------------------------------------------------------===//
// Events
//===----------------------------------------------------------------------===//

bool CMainFrame::eventFilter(QObject *watched, QEvent *event) {
  // Every event passes here, the message pump's too (made on other threads).
  CMessagePump::AcquireHandOver();
  const QEvent::Type type = event->type();
  if (type == QEvent::Show && watched->isWidgetType())
    FitDialogToTitle(static_cast<QWidget *>(watched)); // no title cut short
  // What the user does may change a command's state without a command or
  // a change of the document (a wheel zooms the view, a box picks a
  // relation): the states follow once it is handled.
  if (type == QEvent::KeyPress || type == QEvent::MouseButtonRelease || type == QEvent::Wheel)
    RequestUpdate();
  if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
    return QMainWindow::eventFilter(watched, event);
  auto *widget = qobject_cast<QWidget *>(watched);
  if (!widget || widget->window() != this || QApplication::activeModalWidget())
    return QMainWindow::eventFilter(watched, event);
  auto *key = static_cast<QKeyEvent *>(event);
  const int id = AcceleratorCommand(KeyOf(*key));
  if (id == 0)
    return QMainWindow::eventFilter(watched, event);
  if (type == QEvent::ShortcutOverride) {
    // Taken here, so that the key comes as a key press and no mnemonic or
    // widget shortcut of the same key wins.
    event->accept();
    return true;
  }
  RunCommand(id);
  return true;
}

void CMainFrame::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange)
    return;
  if (isMinimized())
    m_lessonFollower.OnFrameMinimised(m_lessonEditor);
  else
    m_lessonFollower.OnFrameRestored(m_lessonEditor);
}

void CMainFrame::closeEvent(QCloseEvent *event) {
  // Not while a net file is being read or written (its progress shows).
  if (m_doc.IsFileTaskRunning()) {
    event->ignore();
    return;
  }
  // A modified net or stock is saved, kept or the close cancelled first.
  if (!m_doc.CanCloseFrame()) {
    event->ignore();
    return;
  }
  SaveBarState();
  QMainWindow::closeEvent(event);
  if (event->isAccepted())
    Q_EMIT Closed();
}

void CMainFrame::CloseWithoutQuestions(int exitCode) {
  m_doc.EndWithoutQuestions(exitCode);
  close();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent *event) {
  // A dropped net file is opened as "Open..." would open it; of several
  // files the first local one counts.
  for (const QUrl &url : event->mimeData()->urls()) {
    if (!url.isLocalFile())
      continue;
    const std::string path = url.toLocalFile().toStdString();
    event->acceptProposedAction();
    OpenNetFile(path);
    return;
  }
}
