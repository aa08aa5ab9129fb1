//===- LessonSplit.h - Splitting a lesson in two ----------------*- C++ -*-===//
//
// Splitting moves a percentage of the current lesson's patterns into a new
// last lesson named "Split Lesson": either patterns chosen at random (to set
// aside a validation lesson from independent samples) or the tail of the
// lesson (for time series, whose order matters). The new lesson takes the
// current lesson's header (name, comment, out-data setting, columns) and the
// moved patterns in their order; at least one pattern always stays.
//
// Every pattern of the split lesson that bears the default name
// "New Pattern", moved or kept, is named after its position before the
// split: "P " and the position counted from 1 (the fourth pattern is P 4).
//
// Appending (the lesson editor's "Append Lesson to Current Lesson...") reads
// a lesson file and adds copies of its patterns to the end of the current
// lesson, whose encryption state and file path stay as they are.
//
// The number of patterns moved out of n at percent p is the integer part of
// n * p * 0.01 + 0.5: 10 patterns at 25 percent move 3, at 24 percent 2.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CLessonEditor;
class CNeuronNet;

/// The name of the lesson a split creates.
inline constexpr char kSplitLessonName[] = "Split Lesson";
/// The caption of the split command's failure messages.
inline constexpr char kSplitFailureCaption[] = "Unable to Split Lesson";

/// How a split chooses the patterns it moves (the split dialog's method).
enum ESplitMethod : int {
  SPLIT_TAIL = 0,   ///< "Split off tail of lesson"
  SPLIT_RANDOM = 1, ///< "Split off by random pattern selection"
};

/// The number of patterns a split of \p patterns at \p percent moves, or
/// nothing when it would move none, all of them, or the percentage is not
/// a number (negative percentages move none).
std::optional<int64_t> SplitPatternCount(int64_t patterns, double percent);

/// Moves \p percent of the current lesson's patterns, drawn at random
/// (UniformRandomInt over the positions not yet drawn, from the process-wide
/// engine, so a seeded engine gives a reproducible split), into a new last
/// lesson; under the editor lock and with a wait cursor. The current lesson
/// stays current with its first pattern selected; the new lesson's first
/// pattern is selected; the window is refreshed and retitled.
/// \returns false, changing nothing, when both count fields are 0 or the
/// percentage moves no pattern or every pattern (an exception while
/// copying also removes the new lesson and is passed on, leaving the
/// current lesson's patterns in place).
bool SplitLessonRandom(CLessonEditor &editor, double percent);
/// As SplitLessonRandom, moving the last patterns of the lesson.
bool SplitLessonOrdered(CLessonEditor &editor, double percent);

/// The refusal of the split command for the editor's current lesson (fewer
/// than two patterns), or nothing when it can go on to its dialog.
std::optional<std::string> CheckSplitSource(const CLessonEditor &editor);
/// The percentage the split dialog is preset with.
inline constexpr double kSplitPresetPercent = 25.0;

/// Whether \p net remembers earlier think steps, so that the order of a
/// lesson's patterns matters: after its structure analysis (run first when
/// not valid) and a fresh count of its net analyser, a link longer than 1, a
/// recovery time above 1, sustain in use (an input neuron below 1 or another
/// counted neuron above 0) or a loop-back link.
bool NetHasMemory(CNeuronNet &net);
/// The method the split dialog is preset with: SPLIT_TAIL when the
/// document's net has memory (NetHasMemory), else SPLIT_RANDOM (also without
/// a net).
int PresetSplitMethod(const CLessonEditor &editor);
/// The split command after its dialog: splits by \p method (ESplitMethod)
/// at \p percent and reports the outcome in a message box.
/// \returns whether the lesson was split.
bool RunSplitCommand(CLessonEditor &editor, double percent, int method);

/// "Append Lesson to Current Lesson...", after the file dialog was answered:
/// under the editor lock, reads the lesson file \p path (asking for its
/// password when it is encrypted) and appends copies of its patterns to the
/// current lesson; the current lesson's encryption state and file path stay.
/// On success its first pattern is selected when none was, the window is
/// refreshed and retitled and the number of appended patterns is reported.
/// A file that cannot be opened, an empty lesson and different column
/// counts are reported in message boxes; a refused password or a damaged
/// file ends the command silently (the header reading reports a wrong
/// password itself). After an append, a refused password and a damaged file
/// the pattern error viewer is updated when the net-error lesson is current.
/// \returns the number of appended patterns; 0 when nothing was appended.
int64_t AppendLessonToCurrent(CLessonEditor &editor, const std::string &path);
