//===- BreakpointSync.h - The main program's breakpoints of a script -*- C++ -*-===//
//
// CBreakpointSync keeps, for one script, the lines at which the main program
// holds breakpoints (as the debugger program told it and as it answered),
// and says what to send so that they become the lines the editor marks.
// Editing moves an editor's markers with their lines (or drops them with
// lines deleted); following them keeps every breakpoint the main program
// holds visible, and removable, in the editor.
//
// Lines are script lines, counted from 1.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <set>
#include <vector>

/// The main program's breakpoints of one script (see the file comment).
class CBreakpointSync {
public:
  /// What to send: the removals first, then the additions.
  struct SChanges {
    std::vector<int> removed;
    std::vector<int> added;
    bool IsEmpty() const { return removed.empty() && added.empty(); }
  };

  /// The editor marks \p marked now: the changes that make the main
  /// program's breakpoints those lines; the main program is taken to hold
  /// them from now on.
  SChanges Follow(const std::vector<int> &marked);
  /// The main program holds exactly \p lines (all were sent anew).
  void Reset(const std::vector<int> &lines);
  /// The main program's answers.
  void Added(int line) { m_held.insert(line); }
  void Removed(int line) { m_held.erase(line); }
  void Moved(int from, int to);

  const std::set<int> &Held() const { return m_held; }

private:
  std::set<int> m_held;
};
