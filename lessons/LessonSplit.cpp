//===- LessonSplit.cpp - Splitting a lesson in two ------------------------===//

#include "lessons/LessonSplit.h"

#include "core/NeuronNet.h"
#include "core/Utilities.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonFile.h"

#include "platform/Exceptions.h"
#include "platform/UiService.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace {

/// The name of a default-named pattern at position \p position (from 0).
std::string PositionName(int64_t position) { return "P " + Int64ToString(position + 1); }

/// Names a default-named pattern after its position \p position (from 0).
void NameAfterPosition(CInOutSet &pattern, int64_t position) {
  if (pattern.GetName() == std::string_view(kDefaultPatternName))
    pattern.SetName(PositionName(position));
}

/// Which of \p n positions move when \p m are drawn at random.
std::vector<bool> DrawRandom(int64_t n, int64_t m) {
  // The pool holds the positions not drawn yet, at first 0 to n - 1. Flags are returned instead of
  // a list, so the order of drawing is lost and the moved patterns keep their lesson order.
  std::vector<int64_t> positions(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    positions[size_t(i)] = i;
  std::vector<bool> moves(size_t(n), false);
  for (int64_t drawn = 0; drawn < m; ++drawn) {
    // The bound passed is the last index of the pool, which shrinks by one with each draw. With n
    // = 5, a first k of 1 marks position 1 and leaves 0, 2, 3, 4, so a second k of 1 marks
    // position 2.
    const int64_t k = UniformRandomInt(int64_t(positions.size()) - 1);
    moves[size_t(positions[size_t(k)])] = true;
    // Erasing a drawn position keeps it from being drawn twice, so exactly m flags end up set.
    // This needs m <= n, which SplitPatternCount ensures.
    positions.erase(positions.begin() + k);
  }
  return moves;
}

// Does the work of both public split functions, which differ only in how the flags in moves are
// set. Everything that can refuse the split comes first, then the new lesson is filled with
// copies, and only then does the current lesson lose patterns.
bool Split(CLessonEditor &editor, double percent, bool random) {
  CWaitCursor wait;
  // Held to the end, so that n and the flags computed from it still fit the lesson when patterns
  // are deleted.
  std::lock_guard lock(editor.GetLock());
  if (editor.GetInputCountField() + editor.GetOutputCountField() == 0)
    return false;
  CLesson &current = *editor.GetCurrentLesson();
  const int64_t n = current.GetSize();
  const std::optional<int64_t> count = SplitPatternCount(n, percent);
  if (!count)
    return false;
  const int64_t m = *count;

  std::vector<bool> moves;
  if (random) {
    moves = DrawRandom(n, m);
  } else {
    // The tail is the last m positions: with n = 10 and m = 3, positions 7, 8 and 9 move.
    moves.assign(size_t(n), false);
    for (int64_t i = n - m; i < n; ++i)
      moves[size_t(i)] = true;
  }
  // Lessons are numbered from 1 here, so the added last lesson is oldCount + 1.
  const int oldCount = editor.GetLessonCount();
  editor.SetLessonCount(oldCount + 1, !current.IsOutDataDisabled());
  CLesson *target = editor.GetLesson(oldCount + 1);
  if (!target) {
    editor.SetLessonCount(oldCount, false);
    return false;
  }

  // The moved patterns are copied and the new names of those that stay are
  // made before the current lesson changes: a failure removes the new lesson
  // again and loses no pattern, and what follows allocates nothing.
  std::vector<std::pair<CInOutSet *, std::string>> renames;
  try {
    target->Clear();
    target->CopyHeader(current);
    // Must follow CopyHeader, which would otherwise put the current lesson's name back.
    target->SetName(kSplitLessonName);
    for (int64_t i = 0; i < n; ++i) {
      if (!moves[size_t(i)]) {
        CInOutSet *staying = current.GetPattern(i);
        if (staying->GetName() == std::string_view(kDefaultPatternName))
          renames.emplace_back(staying, PositionName(i));
        continue;
      }
      std::unique_ptr<CInOutSet> copy = target->CopyToColumns(*current.GetPattern(i));
      // Position i is the one before the split, so a moved pattern's name still tells where it
      // came from.
      NameAfterPosition(*copy, i);
      // A refused pattern is turned into an exception so that the handler below takes the new
      // lesson away again.
      if (!target->AppendPattern(copy))
        throw CInvalidArgException("split pattern does not fit the new lesson");
    }
  } catch (...) {
    editor.SetLessonCount(oldCount, false);
    throw;
  }

  // The selection is set to the first pattern before the deletion and once more after it, since
  // the pattern at position 0 may itself be moved away.
  current.SetCurrentPattern(0);
  current.DeletePatternsWhere(moves);
  // The stored pointers belong to patterns whose flag is false, which the deletion keeps. Their
  // names use the old positions, so gaps in the numbering show what was moved.
  for (auto &[pattern, name] : renames)
    pattern->SetName(std::move(name));
  current.SetCurrentPattern(0);
  target->SetCurrentPattern(0);
  editor.UpdateView();
  editor.UpdateTitle();
  return true;
}

} // namespace

std::optional<int64_t> SplitPatternCount(int64_t patterns, double percent) {
  // Adding 0.5 and cutting off rounds to the nearest count. 4 patterns at 80 percent give 3.7 and
  // move 3; at 90 percent they give 4.1, which would empty the lesson and is refused; at 10
  // percent they give 0.9 and move nothing.
  const double moved = double(patterns) * percent * 0.01 + 0.5;
  // Checked in double precision, so that no conversion can overflow.
  if (!std::isfinite(moved) || moved < 1.0 || moved >= double(patterns))
    return std::nullopt;
  return int64_t(moved);
}

bool SplitLessonRandom(CLessonEditor &editor, double percent) {
  return Split(editor, percent, true);
}

bool SplitLessonOrdered(CLessonEditor &editor, double percent) {
  return Split(editor, percent, false);
}

std::optional<std::string> CheckSplitSource(const CLessonEditor &editor) {
  // Only a first check before the dialog: the lock ends with this call and Split counts again. Two
  // patterns suffice for the preset 25 percent (0.5 + 0.5 moves 1) but not for 10 percent (0.7).
  std::lock_guard lock(editor.GetLock());
  if (editor.GetCurrentLesson()->GetSize() < 2)
    return "The current lesson has less than two patterns!";
  return std::nullopt;
}

bool NetHasMemory(CNeuronNet &net) {
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  CNetAnalyser &analyser = net.GetAnalyser();
  // Runs on each call, even when the structure was already valid, so the values tested below are
  // not left over from an earlier run.
  analyser.Analyse();
  return analyser.m_maxLinkLength > 1 || analyser.m_maxRecoveryTime > 1 ||
         analyser.m_sustainUsed || net.GetLoopBackLinkCount() != 0;
}

int PresetSplitMethod(const CLessonEditor &editor) {
  CNeuronNet *net = editor.GetNet();
  return net && NetHasMemory(*net) ? SPLIT_TAIL : SPLIT_RANDOM;
}

bool RunSplitCommand(CLessonEditor &editor, double percent, int method) {
  // Any method other than SPLIT_RANDOM splits off the tail.
  const bool done = method == SPLIT_RANDOM ? SplitLessonRandom(editor, percent)
                                           : SplitLessonOrdered(editor, percent);
  if (!done) {
    GetUiService().MessageBox(
        "The current lesson does not have enough Patterns\rfor splitting with this percentage!",
        kSplitFailureCaption, MB_OK | MB_ICONERROR);
    return false;
  }
  GetUiService().MessageBox("Lesson successfully split!", "", MB_OK);
  return true;
}

int64_t AppendLessonToCurrent(CLessonEditor &editor, const std::string &path) {
  std::lock_guard lock(editor.GetLock());
  // The file is read into a separate lesson, so a failed read leaves the current lesson as it was.
  CLesson read;
  ELessonFileResult result;
  {
    // The inner block ends the wait cursor before a message box can open.
    CWaitCursor wait;
    result = ReadLessonFile(path, read);
  }
  if (result == ELessonFileResult::cannotOpen) {
    GetUiService().MessageBox("Unable to load lesson!\r\nCannot open file.", "Error",
                              MB_OK | MB_ICONERROR);
    return 0;
  }
  if (result != ELessonFileResult::ok) {
    editor.UpdateViewerIfNetErrCurrent();
    return 0;
  }
  if (read.GetSize() == 0) {
    GetUiService().MessageBox("The lesson to append is empty!", "Error", MB_OK | MB_ICONERROR);
    return 0;
  }
  CLesson &current = *editor.GetCurrentLesson();
  if (!current.Append(read)) {
    GetUiService().MessageBox(
        "The lesson to append has a different number\r\nof inputs and/or outputs !", "Error",
        MB_OK | MB_ICONERROR);
    return 0;
  }
  // A negative index means that no pattern was selected, as in a lesson that was empty before. An
  // existing selection is kept.
  if (current.GetCurrentPattern() < 0 && current.GetSize() > 0)
    current.SetCurrentPattern(0);
  editor.UpdateView();
  editor.UpdateTitle();
  const int64_t appended = read.GetSize();
  GetUiService().MessageBox(
      Int64ToString(appended) + " patterns successfully appended to current lesson!", "", MB_OK);
  editor.UpdateViewerIfNetErrCurrent();
  return appended;
}
