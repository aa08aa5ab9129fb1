//===- CmdManager.cpp - The undo/redo stack --------------------------------===//

#include "document/undo/CmdManager.h"

#include <algorithm>
#include <utility>

// Keeps committed commands in one array and moves a cursor over it: undo walks the cursor down,
// redo walks it up, and a new commit cuts off what lies above. The array owns the commands, so
// dropping an entry destroys it. Every path that removes entries must also bring the cursor back
// in line before listeners are notified, because they read names through it.
CCmdManager::CCmdManager() = default;

CCmdManager::~CCmdManager() { DeleteAll(); }

void CCmdManager::DeleteAt(size_t index) {
  // Take the command out first: its destructor may not find itself listed.
  std::unique_ptr<CCmd> command = std::move(m_commands[index]);
  m_commands.erase(m_commands.begin() + std::ptrdiff_t(index));
}

void CCmdManager::AddCommand(std::unique_ptr<CCmd> command) {
  if (!command)
    return;
  command->SetExecuted();
  if (m_maxSize <= 0)
    return; // undo is off: the command goes at once
  // With five commands and the cursor at 2, this deletes index 4, then 3, and leaves the three
  // that can be undone.
  while (GetCount() - 1 > m_currentIndex)
    DeleteAt(m_commands.size() - 1);
  // One deletion is enough, since the count never exceeds the maximum between calls. The cursor is
  // out of step from here until it is set to the new last entry.
  if (GetCount() >= m_maxSize)
    DeleteAt(0);
  m_commands.push_back(std::move(command));
  m_currentIndex = GetCount() - 1;
  m_changes.Notify();
}

int CCmdManager::Undo(int steps) {
  // The cursor is an index, so cursor 2 means three commands can be undone, and a request for four
  // is refused before anything moves.
  if (m_currentIndex + 1 < steps) {
    m_lastResult = CMR_NOT_ENOUGH_COMMANDS;
    return m_lastResult;
  }
  m_lastResult = CMR_DONE;
  for (int step = 0; step < steps; ++step) {
    CCmd *command = m_commands[size_t(m_currentIndex)].get();
    // The cursor moves before the call, so a command whose Undo fails already counts as undone,
    // and the next Redo starts with it.
    --m_currentIndex;
    if (!command->Undo()) {
      m_lastResult = CMR_UNDO_FAILED;
      break;
    }
  }
  m_changes.Notify();
  return m_lastResult;
}

int CCmdManager::Redo(int steps) {
  if (m_commands.empty() || GetCount() - m_currentIndex - 1 < steps) {
    m_lastResult = CMR_NOT_ENOUGH_COMMANDS;
    return m_lastResult;
  }
  m_lastResult = CMR_DONE;
  for (int step = 0; step < steps; ++step) {
    ++m_currentIndex;
    if (!m_commands[size_t(m_currentIndex)]->Execute()) {
      m_lastResult = CMR_REDO_FAILED;
      break;
    }
  }
  m_changes.Notify();
  return m_lastResult;
}

void CCmdManager::DeleteAll() {
  while (!m_commands.empty())
    DeleteAt(m_commands.size() - 1);
  m_lastResult = CMR_DONE;
  m_currentIndex = -1;
}

void CCmdManager::Clear() {
  DeleteAll();
  m_changes.Notify();
}

std::string CCmdManager::GetUndoName() const {
  CCmd *command = GetAt(m_currentIndex);
  return command ? command->GetName() : std::string();
}

std::string CCmdManager::GetRedoName() const {
  CCmd *command = GetAt(m_currentIndex + 1);
  return command ? command->GetName() : std::string();
}

void CCmdManager::SetUndoBufferSize(int size) {
  size = std::max(size, 0);
  m_maxSize = size;
  if (size >= GetCount()) {
    m_commands.reserve(size_t(size));
    m_changes.Notify();
    return;
  }
  int excess = GetCount() - size;
  for (int i = 0; i < excess; ++i)
    DeleteAt(0);
  // Deleting from the front shifts all indexes. With five commands, cursor 3 and size 2, three go
  // and the cursor becomes 0; with cursor 1 it would become -2, meaning every executed command is
  // gone.
  m_currentIndex -= excess;
  if (m_currentIndex < 0)
    DeleteAll(); // only redo commands are left
  m_changes.Notify();
}

CCmd *CCmdManager::GetAt(int index) const {
  if (index < 0 || index >= GetCount())
    return nullptr;
  return m_commands[size_t(index)].get();
}

std::vector<std::string> CCmdManager::GetUndoNames() const {
  std::vector<std::string> names;
  for (int i = m_currentIndex; i >= 0; --i)
    names.push_back(GetAt(i)->GetName());
  return names;
}

std::vector<std::string> CCmdManager::GetRedoNames() const {
  std::vector<std::string> names;
  for (int i = m_currentIndex + 1; i < GetCount(); ++i)
    names.push_back(GetAt(i)->GetName());
  return names;
}

CCmdManager &GetCmdManager() {
  static CCmdManager manager;
  return manager;
}
