//===- CmdManager.h - The undo/redo stack ------------------------*- C++ -*-===//
//
// CCmdManager is the one undo/redo stack of the program: an array of
// committed commands, oldest first, with one cursor. Everything at or below
// the cursor has been executed and can be undone, from the cursor down;
// everything above it can be redone, upwards. Committing discards the redo
// part, then trims the oldest entry when the stack is full. A maximum size of
// 0 switches undo off: committed commands are deleted at once.
//
// The stack owns its commands. It is used on the GUI thread only and takes no
// lock. The Undo and Redo menu entries mirror it: they subscribe to Changes(),
// which is notified after every change of the commands, the cursor or the
// maximum size.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/undo/ChangeNotifier.h"
#include "document/undo/Cmd.h"
#include "platform/Object.h"

#include <memory>
#include <string>
#include <vector>

/// The undo/redo stack (see the file comment).
class CCmdManager : public CObject {
public:
  /// The outcome of the last Undo or Redo.
  enum EResult : int {
    /// Every step was done.
    CMR_DONE = 0,
    /// Not enough commands to undo or redo; nothing changed.
    CMR_NOT_ENOUGH_COMMANDS = 1,
    /// A command's Undo failed.
    CMR_UNDO_FAILED = 2,
    /// A command's Execute (redo) failed.
    CMR_REDO_FAILED = 3,
  };

  /// The maximum size of a new stack.
  static constexpr int kDefaultMaxSize = 30;

  /// An empty stack: cursor -1, maximum size kDefaultMaxSize, last result 0.
  CCmdManager();
  CCmdManager(const CCmdManager &) = delete;
  CCmdManager &operator=(const CCmdManager &) = delete;
  /// Deletes every command (Clear).
  ~CCmdManager() override;

  /// Commits \p command (null is ignored): marks it executed; with a maximum
  /// size of 0 deletes it and stops. Otherwise deletes every command above
  /// the cursor (last first), deletes the oldest command when the stack holds
  /// the maximum or more, appends the command and puts the cursor on it.
  void AddCommand(std::unique_ptr<CCmd> command);

  /// Undoes \p steps commands from the cursor down. With fewer than \p steps
  /// commands at or below the cursor the result is CMR_NOT_ENOUGH_COMMANDS
  /// and nothing changes. Each step moves the cursor down one and calls the
  /// command's Undo; a failure stops with CMR_UNDO_FAILED (the cursor stays
  /// where it got). Returns the result, also kept as the last result.
  int Undo(int steps);
  /// Redoes \p steps commands above the cursor, as Undo does downwards: each
  /// step moves the cursor up one and calls the command's Execute; a failure
  /// stops with CMR_REDO_FAILED.
  int Redo(int steps);

  /// Deletes every command, last first; cursor -1, last result 0.
  void Clear();

  /// The display name of the command at the cursor; "" when there is none.
  std::string GetUndoName() const;
  /// The display name of the command just above the cursor; "" when there is
  /// none.
  std::string GetRedoName() const;

  /// Sets the maximum size (a negative size counts as 0). A size at least
  /// the number of commands keeps them all. A smaller one deletes the oldest
  /// commands until \p size remain and moves the cursor down by as many;
  /// when the cursor falls below the first entry, no executed command is
  /// left and the whole stack is cleared.
  void SetUndoBufferSize(int size);

  /// The index of the last executed command; -1 when none.
  int GetCurrentIndex() const { return m_currentIndex; }
  /// The number of commands on the stack.
  int GetCount() const { return int(m_commands.size()); }
  /// The most commands kept; 0 while undo is off.
  int GetMaxSize() const { return m_maxSize; }
  /// The result of the last Undo or Redo (EResult).
  int GetLastResult() const { return m_lastResult; }
  /// The command at \p index (0 = oldest), or null outside the stack.
  CCmd *GetAt(int index) const;

  /// The display names of the commands that can be undone, the next one
  /// first, and of those that can be redone, the next one first.
  std::vector<std::string> GetUndoNames() const;
  std::vector<std::string> GetRedoNames() const;
  /// Notified after every change of the stack (see the file comment).
  CChangeNotifier &Changes() { return m_changes; }

private:
  /// Deletes every command, last first; cursor -1, last result 0; no
  /// notification.
  void DeleteAll();
  /// Deletes the command at \p index and takes it out of the array.
  void DeleteAt(size_t index);

  /// The commands, oldest first (owned).
  std::vector<std::unique_ptr<CCmd>> m_commands;
  int m_currentIndex = -1;
  int m_maxSize = kDefaultMaxSize;
  int m_lastResult = CMR_DONE;
  CChangeNotifier m_changes;
};

/// The process-wide undo/redo stack, made on first use and destroyed at exit.
/// The document clears it whenever it empties or replaces its net, before
/// the net's elements go (the commands may still refer to them).
CCmdManager &GetCmdManager();
