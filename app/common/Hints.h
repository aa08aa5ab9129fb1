//===- Hints.h - The hint boxes' texts and don't-show-again flags -*- C++ -*-===//
//
// The 15 numbered hints of the program (a caption, a text and either Yes/No or
// OK) and the process-wide don't-show-again flags, one byte per hint, 1 when
// the user asked not to see the hint again. The settings file stores the
// flags; CDontShowAgainDlg shows a hint. A caller shows a hint only while
// ShouldShowHint answers true, and decides itself what a suppressed hint
// stands for.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CArchive;

/// The hint numbers.
enum EHint : int {
  HINT_LOW_SIMULATION_SPEED = 0,
  HINT_LOW_TEACHING_SPEED = 1,
  HINT_UPDATE_VIEW_DURING_THINK_ON = 2,
  HINT_RECORDING_DATA = 3,
  HINT_UPDATE_VIEW_DURING_THINK_OFF = 4,
  HINT_HIGH_PRIORITY = 5,
  HINT_UNDO_DISABLED = 6,
  HINT_TIME_VARIANT_UNORDERED = 7,
  HINT_SUBNET_RANDOMIZATION = 8,
  HINT_SUBNET_SHOTGUN = 9,
  HINT_MULTITHREADING_DISABLED = 10,
  HINT_LESSON_THREADING_TIME_VARIANT = 11,
  HINT_LESSON_THREADING_WINNER_RENAMING = 12,
  HINT_RANDOMIZATION_REQUEST = 13,
  HINT_DOCUMENTS_FOLDER_CREATION = 14,
  HINT_COUNT = 15,
};

/// One hint as the box shows it.
struct SHint {
  std::string_view caption;
  std::string_view text; ///< for hint 14 the text after the quoted folder
  bool yesNo;            ///< Yes and No buttons; otherwise only OK
};

/// The hint \p hint (0..14).
const SHint &GetHint(int hint);
/// The text the box shows for \p hint; \p argument is the folder of hint 14.
std::string FormatHintText(int hint, const std::string &argument = {});

/// Whether a caller may show \p hint: its number is below 15 and its flag
/// is 0.
bool ShouldShowHint(int hint);
/// Sets the flag of \p hint (below 15) from the box's check box.
void SetHintSuppressed(int hint, bool suppressed);
/// All flags 0 (15 entries).
void ResetDontShowAgainFlags();
/// The flags as they are (at least 15 entries).
std::vector<uint8_t> GetDontShowAgainFlags();

/// Stores the flags (a count and one byte per flag) or loads them (the count
/// sizes the flags); either way fewer than 15 flags are then extended to 15
/// with 0.
void SerializeDontShowAgainFlags(CArchive &ar);
