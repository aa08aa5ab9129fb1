//===- OutputWnd.h - The debugger's Output pane -----------------*- C++ -*-===//
//
// COutputWnd is the docking pane "Output" at the bottom of the main window:
// tabs (at the bottom) "Build" with the compile and run reports of the main
// program, "Debug" with the texts a debugged script traces, and "Watch" with
// the watch grid. It shows and forwards: a double-click on a report line
// asks for its script position (GoToLineRequested) and the grid's value
// requests come out as EvaluateRequested, which the application sends to
// the main program.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDockWidget>

#include <string>
#include <vector>

class COutputList;
class CWatchList;
class QTabWidget;
struct SWatchValue;

/// The Output pane (see the file comment).
class COutputWnd : public QDockWidget {
  Q_OBJECT

public:
  /// The tabs.
  enum ETab { kBuildTab = 0, kDebugTab = 1, kWatchTab = 2 };

  explicit COutputWnd(QWidget *parent = nullptr);
  ~COutputWnd() override;

  COutputList &BuildList() const { return *m_build; }
  COutputList &DebugList() const { return *m_debug; }
  CWatchList &WatchList() const { return *m_watch; }
  QTabWidget &Tabs() const { return *m_tabs; }

  /// Appends a report to the Build list, one item per non-empty line.
  void AddBuildText(const std::string &text);
  /// Appends a script's trace text to the Debug list as one item, without
  /// the line end it closes with (which would make the item two lines high).
  void AddTraceText(const std::string &text);
  /// Makes tab \p tab the active one.
  void ShowTab(ETab tab);

  /// Asks for the value of every named row, in row order.
  void RequestWatchValues();
  /// An answer for the watch grid.
  void TakeWatchValue(const SWatchValue &value);
  /// The names of the named rows in row order.
  std::vector<std::string> GetWatchNames() const;
  /// Writes \p names into rows 0, 1, ...; the later rows get empty names.
  /// The values stay.
  void SetWatchNames(const std::vector<std::string> &names);
  /// Empties every name; the values stay.
  void ClearWatchNames();
  /// Whether a row has a name.
  bool HasWatchNames() const;

Q_SIGNALS:
  void GoToLineRequested(const std::string &path, int row, int column);
  void EvaluateRequested(const std::string &name);
  /// A watch name was typed, dropped, set or emptied.
  void WatchNamesChanged();

private:
  QTabWidget *m_tabs = nullptr;
  COutputList *m_build = nullptr;
  COutputList *m_debug = nullptr;
  CWatchList *m_watch = nullptr;
};
