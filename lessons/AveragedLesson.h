//===- AveragedLesson.h - Lessons with block-averaged inputs ----*- C++ -*-===//
//
// An averaged lesson is a copy of a lesson with fewer inputs: consecutive
// blocks of each pattern's inputs are replaced by their mean, so that a long
// input vector (a sampled signal, a picture row) shrinks to a chosen number
// of inputs while the outputs stay. With m inputs averaged to c, every block
// holds m / c inputs and the last one also the m mod c that remain: ten
// inputs averaged to three give the means of inputs 0-2, 3-5 and 6-9.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CInOutSet;
class CLessonEditor;

/// The caption of the averaging command's failure messages.
inline constexpr char kAveragingFailureCaption[] = "Unable to create averaged lesson";

/// Fills the inputs of \p target with the block means of the inputs of
/// \p source (see the file comment); the target's input count is the number
/// of blocks. Each value is read and written under its pattern's lock.
/// \returns false, writing nothing, when the target has no inputs or more
/// inputs than the source.
bool AverageInputBlocks(const CInOutSet &source, CInOutSet &target);

/// The lesson editor's "Create Lesson with Averaged Inputs": under the editor
/// lock, appends a new last lesson (zero-based index to \p index) with
/// \p newInputCount inputs, the current lesson's output columns and one
/// pattern per pattern of the current lesson holding its averaged inputs and
/// its outputs; selects the new lesson's first pattern and refreshes and
/// retitles the window. The current lesson stays current.
/// \returns false, with the lesson list as it was, when the count fields are
/// both 0, the current lesson has no patterns, or \p newInputCount is 0 or
/// above the current lesson's input count (an exception while filling also
/// removes the new lesson and is passed on).
bool CreateInputAverageLesson(CLessonEditor &editor, int &index, uint32_t newInputCount);

/// The refusal of the averaging command for the editor's current lesson, or
/// nothing when the command can go on to its dialog.
std::optional<std::string> CheckAveragingSource(const CLessonEditor &editor);
/// The number of inputs the averaging dialog proposes for \p currentInputs:
/// half of them, at least 1.
uint32_t ProposedAveragedInputs(uint32_t currentInputs);
/// The averaging dialog's check on OK: the message that keeps it open, or
/// nothing when \p remaining inputs out of \p current are allowed.
std::optional<std::string> ValidateAveragedInputs(uint32_t remaining, uint32_t current);
/// The averaging command after its dialog: creates the lesson with
/// \p remaining inputs and reports the outcome in a message box.
/// \returns whether the lesson was created.
bool RunAveragingCommand(CLessonEditor &editor, uint32_t remaining);
