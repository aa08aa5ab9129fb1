//===- MainFrame.cpp - The script debugger's main window ------------------===//

#include "debugger/frame/MainFrame.h"

#include "debugger/frame/DebuggerProfile.h"
#include "debugger/shell/DebuggerConstants.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

CMainFrame::CMainFrame(QWidget *parent) : QMainWindow(parent) {
  setWindowTitle("Kelvanor Script Debugger");
  setObjectName("debuggerMainFrame");
  setAcceptDrops(true);
  m_applicationLook = LoadApplicationLook();

  QMenu *file = menuBar()->addMenu("&File");
  AddCommand(file, dbgcmd::kNew, "&New", QKeySequence::New);
  AddCommand(file, dbgcmd::kOpen, "&Open...", QKeySequence::Open);
  file->addSeparator();
  AddCommand(file, dbgcmd::kPrintSetup, "P&rint Setup...");
  file->addSeparator();
  m_recentMenu = file->addMenu("Recent File");
  for (int i = 0; i < g_recentFileCount; ++i)
    AddCommand(m_recentMenu, dbgcmd::kRecentFirst + i, QString());
  file->addSeparator();
  AddCommand(file, dbgcmd::kExit, "E&xit");

  QMenu *debug = menuBar()->addMenu("Debug");
  AddCommand(debug, dbgcmd::kSetupConnection, "Setup Debugger Connection...");
  debug->addSeparator();
  AddCommand(debug, dbgcmd::kLaunchKelvanor, "Launch Kelvanor");
  AddCommand(debug, dbgcmd::kAutoEnable, "Auto Enable Debugger", {}, true);
  AddCommand(debug, dbgcmd::kEnableDebugger, "Enable Debugger", {}, true);

  QMenu *help = menuBar()->addMenu("&Help");
  AddCommand(help, dbgcmd::kAbout, "&About KelvanorScriptDebugger...");

  for (QMenu *menu : {file, debug, help})
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

  m_scripts = new QMdiArea(this);
  m_scripts->setObjectName("scripts");
  m_scripts->setViewMode(QMdiArea::TabbedView);
  m_scripts->setTabsClosable(true);
  m_scripts->setDocumentMode(true);
  setCentralWidget(m_scripts);

  m_connectionPane = new QLabel(this);
  m_connectionPane->setObjectName("connectionPane");
  statusBar()->addPermanentWidget(m_connectionPane);
  SetConnectionPane("No Connection", false);
  SetRecentFiles({});

  m_timer = new QTimer(this);
  m_timer->setInterval(kTimerMs);
  connect(m_timer, &QTimer::timeout, this, &CMainFrame::TimerTick);
  m_timer->start();
  resize(900, 650);
}

QAction *CMainFrame::AddCommand(QMenu *menu, int id, const QString &text,
                                const QKeySequence &keys, bool checkable) {
  QAction *action = menu->addAction(text);
  action->setData(id);
  action->setShortcut(keys);
  action->setCheckable(checkable);
  connect(action, &QAction::triggered, this, [this, id] { Trigger(id); });
  m_actions[id] = action;
  return action;
}

void CMainFrame::Trigger(int id) {
  // A command whose rule is false is not carried out, also when its state
  // shown was out of date.
  if (m_stateOf && !m_stateOf(id).enabled) {
    UpdateCommandStates();
    return;
  }
  Q_EMIT CommandTriggered(id);
  UpdateCommandStates();
}

void CMainFrame::SetCommandStateProvider(std::function<SDebuggerCommandState(int)> provider) {
  m_stateOf = std::move(provider);
  UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates() {
  if (!m_stateOf)
    return;
  for (const auto &[id, action] : m_actions) {
    const SDebuggerCommandState state = m_stateOf(id);
    action->setEnabled(state.enabled);
    if (action->isCheckable())
      action->setChecked(state.checked);
  }
}

QAction *CMainFrame::Action(int id) const {
  auto found = m_actions.find(id);
  return found == m_actions.end() ? nullptr : found->second;
}

void CMainFrame::SetRecentFiles(const std::vector<std::string> &files) {
  for (int i = 0; i < g_recentFileCount; ++i) {
    QAction *action = Action(dbgcmd::kRecentFirst + i);
    const bool shown = size_t(i) < files.size();
    action->setVisible(shown);
    if (shown)
      action->setText(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(files[size_t(i)])));
  }
  m_recentMenu->setEnabled(!files.empty());
}

void CMainFrame::SetConnectionPane(const std::string &text, bool connected) {
  m_connectionPane->setText(QString::fromStdString(text));
  m_connectionPane->setEnabled(connected);
}

QMdiSubWindow *CMainFrame::AddScriptWindow(const std::string &title, const std::string &text) {
  auto *view = new QPlainTextEdit;
  view->setReadOnly(true);
  view->setPlainText(QString::fromUtf8(text.data(), qsizetype(text.size())));
  QMdiSubWindow *window = m_scripts->addSubWindow(view);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(QString::fromStdString(title));
  // A tab fills the area.
  window->showMaximized();
  return window;
}

void CMainFrame::BringToFront() {
  if (isMinimized())
    showNormal();
  else
    show();
  raise();
  activateWindow();
}

void CMainFrame::closeEvent(QCloseEvent *event) {
  Q_EMIT Closing();
  QMainWindow::closeEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent *event) {
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent *event) {
  std::vector<std::string> paths;
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile())
      paths.push_back(url.toLocalFile().toStdString());
  if (!paths.empty())
    Q_EMIT FilesDropped(paths);
  event->acceptProposedAction();
}
