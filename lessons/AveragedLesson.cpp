//===- AveragedLesson.cpp - Lessons with block-averaged inputs ------------===//

#include "lessons/AveragedLesson.h"

#include "core/Utilities.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"

#include "platform/UiService.h"

#include <memory>
#include <mutex>

// The caller sets the target's input count first, as it fixes the number of blocks. Ten inputs
// averaged to three give blocks of 10 / 3 = 3: inputs 0-2, 3-5 and, since the last block takes the
// remainder, 6-9. On false the target is untouched.
bool AverageInputBlocks(const CInOutSet &source, CInOutSet &target) {
  const size_t m = source.GetInputCount();
  const size_t c = target.GetInputCount();
  if (m < c || c == 0)
    return false;
  const size_t block = m / c;
  size_t next = 0;
  for (size_t j = 0; j < c; ++j) {
    const size_t end = j + 1 == c ? m : next + block;
    double sum = 0.0;
    // Taken before the loop, which moves next up to end.
    const size_t values = end - next;
    for (; next < end; ++next)
      sum += source.GetInput(int64_t(next));
    target.SetInput(int64_t(j), sum / double(values));
  }
  return true;
}

bool CreateInputAverageLesson(CLessonEditor &editor, int &index, uint32_t newInputCount) {
  std::lock_guard lock(editor.GetLock());
  CLesson *current = editor.GetCurrentLesson();
  if (editor.GetInputCountField() + editor.GetOutputCountField() == 0 || current->GetSize() == 0)
    return false;
  // Every pattern has the lesson's inputs, so a count that no pattern can be
  // averaged to is refused before the new lesson is sized for it.
  if (newInputCount == 0 || newInputCount > current->GetInputCount())
    return false;

  const int oldCount = editor.GetLessonCount();
  // Zero-based, while GetLesson counts from 1: with four lessons index is 4 and the new one is
  // GetLesson(5). It is set before the filling, so it means something only when true is returned.
  index = oldCount;
  editor.SetLessonCount(oldCount + 1, !current->IsOutDataDisabled());
  CLesson *target = editor.GetLesson(oldCount + 1);
  bool filled = target != nullptr;
  try {
    if (filled) {
      const size_t outputs = current->GetOutputCount();
      target->Clear();
      // The new lesson took the net's columns and binding; its output
      // columns are renamed below, so the binding goes.
      target->Unsync();
      target->SetInputCount(newInputCount);
      target->SetOutputCount(outputs);
      for (size_t o = 0; o < outputs; ++o)
        target->GetNames().SetOutputName(int64_t(o), current->GetNames().GetOutputName(int64_t(o)));
      const int64_t size = current->GetSize();
      for (int64_t p = 0; p < size && filled; ++p) {
        const CInOutSet &source = *current->GetPattern(p);
        auto pattern = std::make_unique<CInOutSet>();
        // A fresh pattern each round; its counts must be set before AverageInputBlocks reads them.
        pattern->SetInputCount(newInputCount);
        pattern->SetOutputCount(outputs);
        filled = AverageInputBlocks(source, *pattern);
        for (size_t o = 0; filled && o < outputs; ++o)
          pattern->SetOutput(int64_t(o), source.GetOutput(int64_t(o)));
        filled = filled && target->AppendPattern(pattern);
      }
    }
  } catch (...) {
    // Takes the half-filled lesson away again before the exception goes on, so the count is as it
    // was.
    editor.SetLessonCount(oldCount, false);
    throw;
  }
  if (!filled) {
    editor.SetLessonCount(oldCount, false);
    return false;
  }
  // Pattern 0 exists, because an empty source lesson was refused at the top.
  target->SetCurrentPattern(0);
  editor.UpdateView();
  editor.UpdateTitle();
  return true;
}

// An empty result means no objection.
std::optional<std::string> CheckAveragingSource(const CLessonEditor &editor) {
  std::lock_guard lock(editor.GetLock());
  if (editor.GetCurrentLesson()->GetSize() == 0)
    return "The current lesson has no patterns!";
  if (editor.GetInputCountField() == 0)
    return "The current lesson does not have any inputs!";
  return std::nullopt;
}

// Halves rounding down, but never proposes 0: 7 gives 3, while 1 and 0 both give 1.
uint32_t ProposedAveragedInputs(uint32_t currentInputs) {
  return currentInputs / 2 == 0 ? 1 : currentInputs / 2;
}

// Equal counts pass: each block then holds one input and the values are copied unchanged.
std::optional<std::string> ValidateAveragedInputs(uint32_t remaining, uint32_t current) {
  if (remaining > current)
    return "Remaining input cannot be greater than current input count!";
  if (remaining == 0)
    return "Remaining input cannot be 0!";
  return std::nullopt;
}

// Every refusal ends in the same message, so the specific reasons have to come from the two checks
// above, called beforehand. On success the zero-based index is shown plus one.
bool RunAveragingCommand(CLessonEditor &editor, uint32_t remaining) {
  int index = 0;
  if (!CreateInputAverageLesson(editor, index, remaining)) {
    GetUiService().MessageBox("Unknown error during averaged lesson creation!",
                              kAveragingFailureCaption, MB_OK | MB_ICONERROR);
    return false;
  }
  GetUiService().MessageBox(
      "Lesson with averaged inputs successfully created in new lesson number " +
          Int64ToString(int64_t(index) + 1) + ".",
      "", MB_OK);
  return true;
}
