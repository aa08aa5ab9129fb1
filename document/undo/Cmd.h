//===- Cmd.h - The undoable command base classes -----------------*- C++ -*-===//
//
// Every change the editor makes to the net is a command: an object derived
// from CCmd that applies the change (Execute) and takes it back (Undo). The
// document creates a command, executes it once while recording, and then
// either hands it to the undo stack (CCmdManager) or deletes it. The stack
// calls Undo and Execute (redo) afterwards.
//
// CKelvanorCmd is the base of every net-editing command; its filled and
// applied flags, together with the executed flag of CCmd, decide which net
// elements a command owns when it is destroyed.
//
// Commands are used on the GUI thread only and are never stored.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <string>

class CArchive;

//===----------------------------------------------------------------------===//
// Default display names
//===----------------------------------------------------------------------===//

/// The display name of a command whose class sets none.
inline constexpr const char kCmdNameDefault[] = "?";
/// The default display names of the element-list commands.
inline constexpr const char kCmdNameAdd[] = "Add Elements";
inline constexpr const char kCmdNameConnect[] = "CONNECT";
inline constexpr const char kCmdNameRandomConnect[] = "RANDOM CONNECTION";
inline constexpr const char kCmdNameDelete[] = "DELETE";

//===----------------------------------------------------------------------===//
// CCmd
//===----------------------------------------------------------------------===//

/// An undoable command (see the file comment).
class CCmd : public CObject {
public:
  CCmd(const CCmd &) = delete;
  CCmd &operator=(const CCmd &) = delete;
  ~CCmd() override;

  /// Commands are never stored: writes and reads nothing.
  void Serialize(CArchive &ar) override;

  /// Takes the change back. Returns false when that failed.
  virtual bool Undo() = 0;
  /// Applies the change: the first call records it, every later one (after
  /// SetExecuted) is a redo. Returns false when that failed.
  virtual bool Execute() = 0;
  /// Marks the command as committed to the undo stack; from then on Execute
  /// is a redo. Called by CCmdManager::AddCommand before anything else.
  virtual void SetExecuted();

  /// Replaces the display name (shown in the Undo and Redo menu entries).
  void SetName(const std::string &name) { m_name = name; }
  /// The display name.
  const std::string &GetName() const { return m_name; }
  /// Whether the command was committed (see SetExecuted).
  bool IsExecuted() const { return m_executed; }

protected:
  /// A command named kCmdNameDefault, not executed.
  CCmd();

  /// The display name.
  std::string m_name;
  /// Committed to the undo stack: a later Execute is a redo.
  bool m_executed = false;
};

//===----------------------------------------------------------------------===//
// CKelvanorCmd
//===----------------------------------------------------------------------===//

/// The base of every net-editing command: the filled and applied flags.
class CKelvanorCmd : public CCmd {
public:
  /// Whether the creator has put the command's objects into its lists.
  bool IsFilled() const { return m_filled; }
  /// Marks the lists as filled (a creator that feeds the command over several
  /// calls fills them only while the flag is clear).
  void SetFilled(bool filled = true) { m_filled = filled; }
  /// Whether the command's change is in the net: set by Execute, cleared by
  /// Undo.
  bool IsApplied() const { return m_applied; }

protected:
  CKelvanorCmd() = default;

  /// The creator has filled the lists.
  bool m_filled = false;
  /// The change is in the net.
  bool m_applied = false;
};
