//===- OutputWnd.cpp - The debugger's Output pane -------------------------===//

#include "debugger/output/OutputWnd.h"

#include "debugger/output/OutputList.h"
#include "debugger/output/WatchList.h"
#include "debugger/shell/OutputRules.h"

#include <QFontDatabase>
#include <QTabWidget>

#include <string_view>

// Builds the Output pane and routes everything between its three tabs and the rest of the program.
// Text comes in through AddBuildText and AddTraceText and ends as lines of a COutputList, while
// watch names and values go straight to the grid. Requests travel the other way: the signals of
// the lists and the grid are connected to the pane's own signals, so a user of the pane need not
// know its children. The pane keeps no copy of the names; the grid's cells are the one place they
// live.
COutputWnd::COutputWnd(QWidget *parent) : QDockWidget("Output", parent) {
  setObjectName("outputPane");
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
              QDockWidget::DockWidgetFloatable);
  setAllowedAreas(Qt::AllDockWidgetAreas);
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName("outputTabs");
  m_tabs->setTabPosition(QTabWidget::South);
  m_tabs->setDocumentMode(true);
  m_build = new COutputList(m_tabs);
  m_build->setObjectName("buildList");
  m_debug = new COutputList(m_tabs);
  m_debug->setObjectName("debugList");
  m_watch = new CWatchList(m_tabs);
  const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  for (QWidget *widget : {static_cast<QWidget *>(m_build), static_cast<QWidget *>(m_debug),
                          static_cast<QWidget *>(m_watch)})
    widget->setFont(font);
  // The order of these calls must match ETab, whose values ShowTab passes on as tab indexes.
  m_tabs->addTab(m_build, "Build");
  m_tabs->addTab(m_debug, "Debug");
  m_tabs->addTab(m_watch, "Watch");
  // A screen reader names each list by its tab.
  for (int tab = 0; tab < m_tabs->count(); ++tab)
    m_tabs->widget(tab)->setAccessibleName(m_tabs->tabText(tab));
  setWidget(m_tabs);
  for (COutputList *list : {m_build, m_debug})
    connect(list, &COutputList::GoToLineRequested, this, &COutputWnd::GoToLineRequested);
  connect(m_watch, &CWatchList::EvaluateRequested, this, &COutputWnd::EvaluateRequested);
  connect(m_watch, &CWatchList::NamesChanged, this, &COutputWnd::WatchNamesChanged);
}

COutputWnd::~COutputWnd() {
  // The lists and the grid go after this pane: an edit they close on the
  // way reaches nobody.
  for (QObject *child : {static_cast<QObject *>(m_build), static_cast<QObject *>(m_debug),
                         static_cast<QObject *>(m_watch)})
    child->blockSignals(true);
}

// One report can add several items, since SplitBuildText cuts it into lines before the list sees
// it.
void COutputWnd::AddBuildText(const std::string &text) {
  for (const std::string &line : SplitBuildText(text))
    m_build->AddLine(line);
}

// Strips every trailing line end, so "x = 1\r\n" is added as "x = 1"; line ends inside the text
// stay.
void COutputWnd::AddTraceText(const std::string &text) {
  std::string_view item = text;
  while (!item.empty() && (item.back() == '\n' || item.back() == '\r'))
    item.remove_suffix(1);
  m_debug->AddLine(std::string(item));
}

void COutputWnd::ShowTab(ETab tab) { m_tabs->setCurrentIndex(tab); }

// Names() returns a copy, so a slot that changes a name during the loop does not disturb it.
void COutputWnd::RequestWatchValues() {
  for (const std::string &name : m_watch->Names())
    if (!name.empty())
      Q_EMIT EvaluateRequested(name);
}

void COutputWnd::TakeWatchValue(const SWatchValue &value) { m_watch->TakeWatchValue(value); }

// Moves the strings out of the copy Names() returns, not out of the grid. Gaps are lost: names in
// rows 0 and 5 come back as entries 0 and 1, and SetWatchNames would then put them in rows 0 and
// 1.
std::vector<std::string> COutputWnd::GetWatchNames() const {
  std::vector<std::string> names;
  for (std::string &name : m_watch->Names())
    if (!name.empty())
      names.push_back(std::move(name));
  return names;
}

// Writes every row, so three names fill rows 0 to 2 and clear the others; names beyond
// kWatchRowCount are ignored.
void COutputWnd::SetWatchNames(const std::vector<std::string> &names) {
  for (int row = 0; row < kWatchRowCount; ++row)
    m_watch->SetName(row, size_t(row) < names.size() ? names[size_t(row)] : std::string());
}

void COutputWnd::ClearWatchNames() {
  for (int row = 0; row < kWatchRowCount; ++row)
    m_watch->SetName(row, {});
  m_watch->viewport()->update();
}

bool COutputWnd::HasWatchNames() const { return !GetWatchNames().empty(); }
