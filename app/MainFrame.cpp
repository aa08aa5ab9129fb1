//===- MainFrame.cpp - The main window ------------------------------------===//

#include "app/MainFrame.h"

#include "app/CommandIds.h"

#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "training/TeachRunState.h"

#include <QAction>
#include <QLabel>

namespace {

/// The file name of \p path, "Untitled" for none.
QString TitleOf(const std::string &path) {
  if (path.empty())
    return "Untitled";
  size_t slash = path.find_last_of('/');
  // "/nets/a.net" gives "a.net", and a path without a slash is shown whole.
  return QString::fromStdString(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

CMainFrame::CMainFrame(CKelvanorDoc &doc, QWidget *parent) : QMainWindow(parent), m_doc(doc) {
  setObjectName("mainFrame");
  m_netName = new QLabel(this);
  m_netName->setObjectName("netName");
  m_netName->setAlignment(Qt::AlignCenter);
  setCentralWidget(m_netName);
  // Every known command gets an action with its number as data. The window is the parent and
  // deletes the actions; the map only looks them up.
  for (int id : cmd::kAllCommands) {
    auto *action = new QAction(this);
    action->setData(id);
    m_actions[id] = action;
  }
  resize(800, 600);
  // Comes last because it writes into the label created above.
  UpdateFromDocument();
}

void CMainFrame::UpdateFromDocument() {
  const std::string name = m_doc.Net().m_name;
  m_netName->setText(name.empty() ? QString("(unnamed net)") : QString::fromStdString(name));
  setWindowTitle(TitleOf(m_doc.GetPathName()) + " - Kelvanor");
}

void CMainFrame::HandleMessage(SAppMessage &message) {
  switch (message.id) {
  case WM_CLOSE:
    close();
    break;
  case WM_APP_UPDATE_VIEW:
    // The title and centre are refreshed before the two events are set, so a waiting run can't
    // resume ahead of the update.
    UpdateFromDocument();
    // Runs that wait for the view's repaint go on.
    g_thinkViewAckEvent.Set();
    g_teachViewAckEvent.Set();
    break;
  default:
    break;
  }
}

// Uses find because operator[] would insert a null entry for an unknown number and isn't available
// in a const method.
QAction *CMainFrame::Action(int id) const {
  auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}
