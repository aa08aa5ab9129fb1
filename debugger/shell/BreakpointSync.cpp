//===- BreakpointSync.cpp - The main program's breakpoints of a script ----===//

#include "debugger/shell/BreakpointSync.h"

// Compares the editor's marked lines with the held ones in both directions, then adopts the marks
// without waiting for answers. With 3 and 7 held and 7 and 9 marked, 3 is removed and 9 added.
CBreakpointSync::SChanges CBreakpointSync::Follow(const std::vector<int> &marked) {
  const std::set<int> now(marked.begin(), marked.end());
  SChanges changes;
  for (int line : m_held)
    if (!now.count(line))
      changes.removed.push_back(line);
  for (int line : now)
    if (!m_held.count(line))
      changes.added.push_back(line);
  m_held = now;
  return changes;
}

void CBreakpointSync::Reset(const std::vector<int> &lines) {
  m_held = std::set<int>(lines.begin(), lines.end());
}

// Erasing first keeps the line held when both numbers are equal.
void CBreakpointSync::Moved(int from, int to) {
  m_held.erase(from);
  m_held.insert(to);
}
