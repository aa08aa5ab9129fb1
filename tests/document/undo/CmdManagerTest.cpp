//===- CmdManagerTest.cpp - The undo/redo stack ----------------------------===//

#include "document/undo/CmdManager.h"
#include "document/undo/Cmd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// What happened to the counting commands of one test.
struct SJournal {
  std::vector<std::string> calls;   ///< "U<name>", "E<name>" in call order
  std::vector<std::string> deleted; ///< names in order of deletion
};

/// A command that journals its calls and its deletion; Undo or Execute
/// fails on demand.
class CCountingCmd : public CCmd {
public:
  CCountingCmd(SJournal &journal, const std::string &name) : m_journal(journal) { SetName(name); }
  ~CCountingCmd() override { m_journal.deleted.push_back(GetName()); }
  bool Undo() override {
    m_journal.calls.push_back("U" + GetName());
    return !m_failUndo;
  }
  bool Execute() override {
    m_journal.calls.push_back("E" + GetName());
    return !m_failExecute;
  }

  bool m_failUndo = false;
  bool m_failExecute = false;

private:
  SJournal &m_journal;
};

class CmdManagerTest : public ::testing::Test {
protected:
  /// Commits commands named "0" .. count-1.
  void Commit(int count) {
    for (int i = 0; i < count; ++i)
      Commit(std::to_string(m_next++));
  }
  CCountingCmd *Commit(const std::string &name) {
    auto command = std::make_unique<CCountingCmd>(m_journal, name);
    CCountingCmd *raw = command.get();
    m_manager.AddCommand(std::move(command));
    return raw;
  }
  /// The names on the stack, oldest first.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < m_manager.GetCount(); ++i)
      names.push_back(m_manager.GetAt(i)->GetName());
    return names;
  }

  SJournal m_journal;
  CCmdManager m_manager;
  int m_next = 0;
};

TEST(CmdTest, DefaultNamesAndFlags) {
  SJournal journal;
  CCountingCmd command(journal, "x");
  EXPECT_FALSE(command.IsExecuted());
  command.SetExecuted();
  EXPECT_TRUE(command.IsExecuted());
  EXPECT_STREQ(kCmdNameDefault, "?");
}

TEST_F(CmdManagerTest, NewStackIsEmpty) {
  EXPECT_EQ(m_manager.GetCount(), 0);
  EXPECT_EQ(m_manager.GetCurrentIndex(), -1);
  EXPECT_EQ(m_manager.GetMaxSize(), 30);
  EXPECT_EQ(m_manager.GetLastResult(), CCmdManager::CMR_DONE);
  EXPECT_EQ(m_manager.GetUndoName(), "");
  EXPECT_EQ(m_manager.GetRedoName(), "");
}

TEST_F(CmdManagerTest, CommitMarksExecutedAndOwns) {
  CCountingCmd *command = Commit("a");
  EXPECT_TRUE(command->IsExecuted());
  EXPECT_EQ(m_manager.GetUndoName(), "a");
  m_manager.Clear();
  EXPECT_EQ(m_journal.deleted, std::vector<std::string>{"a"});
  EXPECT_EQ(m_manager.GetCurrentIndex(), -1);
}

TEST_F(CmdManagerTest, NullCommandIsIgnored) {
  m_manager.AddCommand(nullptr);
  EXPECT_EQ(m_manager.GetCount(), 0);
}

TEST_F(CmdManagerTest, UndoAndRedoWalkTheCursor) {
  Commit(3);
  EXPECT_EQ(m_manager.Undo(2), CCmdManager::CMR_DONE);
  EXPECT_EQ(m_journal.calls, (std::vector<std::string>{"U2", "U1"}));
  EXPECT_EQ(m_manager.GetCurrentIndex(), 0);
  EXPECT_EQ(m_manager.GetUndoName(), "0");
  EXPECT_EQ(m_manager.GetRedoName(), "1");
  EXPECT_EQ(m_manager.Redo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(m_journal.calls.back(), "E1");
  EXPECT_EQ(m_manager.GetCurrentIndex(), 1);
  EXPECT_EQ(m_manager.GetRedoName(), "2");
}

/// No resize in a stack case.
constexpr int kKeep = -1000;

/// The stack's edge cases: a sequence of operations from a stack of
/// `committed` commands, and what must result.
struct SStackCase {
  const char *name;
  int maxSizeBefore;      ///< set before committing (-1: keep 30)
  int committed;          ///< commands committed first
  int undoSteps;          ///< undone after committing (0: none)
  int commitAfter;        ///< commands committed after the undo
  int resizeTo;           ///< SetUndoBufferSize afterwards (kKeep: none)
  int redoSteps;          ///< Redo afterwards (0: none)
  int expectedLastResult; ///< of the last Undo or Redo
  int expectedCount;
  int expectedCursor;
  std::vector<std::string> expectedNames;
  std::vector<std::string> expectedDeleted;
};

/// GoogleTest names a case by its name; printing the bytes of the struct
/// would read its padding.
void PrintTo(const SStackCase &c, std::ostream *os) { *os << c.name; }

class CmdManagerCases : public CmdManagerTest, public ::testing::WithParamInterface<SStackCase> {};

TEST_P(CmdManagerCases, EndsAsExpected) {
  const SStackCase &c = GetParam();
  if (c.maxSizeBefore >= 0)
    m_manager.SetUndoBufferSize(c.maxSizeBefore);
  Commit(c.committed);
  if (c.undoSteps)
    m_manager.Undo(c.undoSteps);
  Commit(c.commitAfter);
  if (c.resizeTo != kKeep)
    m_manager.SetUndoBufferSize(c.resizeTo);
  if (c.redoSteps)
    m_manager.Redo(c.redoSteps);
  EXPECT_EQ(m_manager.GetLastResult(), c.expectedLastResult);
  EXPECT_EQ(m_manager.GetCount(), c.expectedCount);
  EXPECT_EQ(m_manager.GetCurrentIndex(), c.expectedCursor);
  EXPECT_EQ(Names(), c.expectedNames);
  EXPECT_EQ(m_journal.deleted, c.expectedDeleted);
}

std::vector<std::string> Range(int first, int end) {
  std::vector<std::string> names;
  for (int i = first; i < end; ++i)
    names.push_back(std::to_string(i));
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    Stack, CmdManagerCases,
    ::testing::Values(
        // Size 0: every commit is deleted at once; nothing to undo.
        SStackCase{"SizeZeroDeletesAtOnce", 0, 2, 1, 0, kKeep, 0, 1, 0, -1, {}, {"0", "1"}},
        // Undo with the cursor at -1 changes nothing.
        SStackCase{"UndoOnEmptyStack", -1, 0, 1, 0, kKeep, 0, 1, 0, -1, {}, {}},
        // Undo asking for more than there is changes nothing.
        SStackCase{"UndoBeyondTheBottom", -1, 2, 3, 0, kKeep, 0, 1, 2, 1, Range(0, 2), {}},
        // Redo with the cursor on the last command changes nothing.
        SStackCase{"RedoAtTheTop", -1, 3, 0, 0, kKeep, 1, 1, 3, 2, Range(0, 3), {}},
        // Redo on an empty stack.
        SStackCase{"RedoOnEmptyStack", -1, 0, 0, 0, kKeep, 1, 1, 0, -1, {}, {}},
        // Two undos of five, then a commit: the undone two go (last first),
        // the new command is the fourth entry, cursor 3.
        SStackCase{"CommitCutsTheRedoTail",
                   -1,
                   5,
                   2,
                   1,
                   kKeep,
                   0,
                   0,
                   4,
                   3,
                   {"0", "1", "2", "5"},
                   {"4", "3"}},
        // 30 commands with the maximum 30: a 31st deletes the oldest.
        SStackCase{
            "FullStackTrimsTheOldest", -1, 30, 0, 1, kKeep, 0, 0, 30, 29, Range(1, 31), {"0"}},
        // Shrinking to 3 with the cursor on the last of 10 keeps the newest three.
        SStackCase{"ShrinkKeepsTheNewest", -1, 10, 0, 0, 3, 0, 0, 3, 2, Range(7, 10), Range(0, 7)},
        // Shrinking to 3 with the cursor on index 5 (four undone): no
        // executed command is left, everything goes.
        SStackCase{"ShrinkBelowTheCursorClears",
                   -1,
                   10,
                   4,
                   0,
                   3,
                   0,
                   0,
                   0,
                   -1,
                   {},
                   {"0", "1", "2", "3", "4", "5", "6", "9", "8", "7"}},
        // Growing keeps everything.
        SStackCase{"GrowKeepsAll", 5, 5, 1, 0, 50, 0, 0, 5, 3, Range(0, 5), {}},
        // Shrinking to 0 switches undo off and clears the stack.
        SStackCase{"ShrinkToZeroClears", -1, 4, 0, 0, 0, 0, 0, 0, -1, {}, Range(0, 4)},
        // A negative size counts as 0.
        SStackCase{"NegativeSizeIsZero", -1, 2, 0, 0, -5, 0, 0, 0, -1, {}, Range(0, 2)},
        // Shrinking with redo commands above a cursor that stays: the cursor
        // moves down with the trimmed entries.
        SStackCase{"ShrinkMovesTheCursor", -1, 6, 1, 0, 4, 0, 0, 4, 2, Range(2, 6), Range(0, 2)}),
    [](const ::testing::TestParamInfo<SStackCase> &param) {
      return std::string(param.param.name);
    });

TEST_F(CmdManagerTest, FailedUndoStopsWithTheCursorMoved) {
  Commit(3);
  static_cast<CCountingCmd *>(m_manager.GetAt(1))->m_failUndo = true;
  EXPECT_EQ(m_manager.Undo(3), CCmdManager::CMR_UNDO_FAILED);
  EXPECT_EQ(m_journal.calls, (std::vector<std::string>{"U2", "U1"}));
  EXPECT_EQ(m_manager.GetCurrentIndex(), 0);
  EXPECT_EQ(m_manager.GetLastResult(), CCmdManager::CMR_UNDO_FAILED);
}

TEST_F(CmdManagerTest, FailedRedoStopsWithTheCursorMoved) {
  Commit(3);
  m_manager.Undo(3);
  static_cast<CCountingCmd *>(m_manager.GetAt(1))->m_failExecute = true;
  EXPECT_EQ(m_manager.Redo(3), CCmdManager::CMR_REDO_FAILED);
  EXPECT_EQ(m_journal.calls.back(), "E1");
  EXPECT_EQ(m_manager.GetCurrentIndex(), 1);
  m_manager.Clear();
  EXPECT_EQ(m_manager.GetLastResult(), CCmdManager::CMR_DONE);
}

TEST_F(CmdManagerTest, ClearDeletesLastFirst) {
  Commit(3);
  m_manager.Undo(1);
  m_manager.Clear();
  EXPECT_EQ(m_journal.deleted, (std::vector<std::string>{"2", "1", "0"}));
  EXPECT_EQ(m_manager.GetUndoName(), "");
  EXPECT_EQ(m_manager.GetRedoName(), "");
}

TEST_F(CmdManagerTest, DestructorDeletesTheCommands) {
  {
    CCmdManager manager;
    manager.AddCommand(std::make_unique<CCountingCmd>(m_journal, "a"));
    manager.AddCommand(std::make_unique<CCountingCmd>(m_journal, "b"));
  }
  EXPECT_EQ(m_journal.deleted, (std::vector<std::string>{"b", "a"}));
}

TEST_F(CmdManagerTest, ProcessWideStackIsOneObject) {
  EXPECT_EQ(&GetCmdManager(), &GetCmdManager());
}

} // namespace
