//===- Hints.cpp - The hint boxes' texts and don't-show-again flags -------===//

#include "app/common/Hints.h"

#include "platform/Archive.h"

#include <array>
#include <mutex>

namespace {

// Keeps the constant table of hints and, behind a mutex, one process-wide flag byte per hint. A
// row's position is its hint number, so the rows must stay in the order of EHint. The box reads
// the table through GetHint and FormatHintText, which need no lock because it never changes.
// ShouldShowHint and SetHintSuppressed read and write one flag, while resetting and loading
// replace the whole vector. The vector holds at least HINT_COUNT entries whenever the lock is
// free, so checking the hint number is enough before indexing it.
constexpr std::array<SHint, HINT_COUNT> kHints = {{
    {"Low Simulation Speed",
     "The Simulation Speed is currently adjusted to a wait time value > 0.\r\nThis reduces "
     "performance and is normally only used for demos.\r\n\r\nShall Kelvanor adjust to maximum "
     "Think Speed again?",
     true},
    {"Low Teaching Speed",
     "The Teaching Speed is currently adjusted to a wait time value > 0.\r\nThis reduces "
     "performance and is normally only used for demos.\r\n\r\nShall Kelvanor adjust to maximum "
     "Teaching Speed again?",
     true},
    {"Update View During Think is enabled",
     "The option 'Update View During Think' is currently enabled.\r\nThis dramatically slows "
     "down operations like 'Think On Lesson' for example.\r\n\r\nTo improve the performance of "
     "such operations deactivate this option in the <View> menu.",
     false},
    {"Recording Data to Lessons",
     "Remember to disable this option again after you have acquired your data!\r\n\r\nAlso "
     "ensure that you select the correct lesson number to record to.\r\nYou might have to "
     "increase the number of lessons first before you will be able to\r\nselect a separate "
     "lesson number for recording.",
     false},
    {"Update View During Think is disabled",
     "The option 'Update View During Think' is currently disabled.\r\nThis means that you won't "
     "see the net perform on the screen during Auto Think.\r\n\r\nYou might consider activating "
     "this option again in the <View> menu.",
     false},
    {"Kelvanor runs at normal or higher priority",
     "Kelvanor currently runs with a process priority of 'Normal' or higher.\r\nThis could "
     "impact the performance of other programs on your machine when executing long network "
     "training runs in Kelvanor.\r\n\r\nIf you want Kelvanor to consume less computing time you "
     "can reduce its process priority in the <Extras> menu. E.g. set the priority to 'Below "
     "Normal'. This will cause Kelvanor to only perform operations if no other task with normal "
     "or higher process priority is requesting resources.",
     false},
    {"Undo/redo disabled",
     "The Undo buffer size is 0.\r\n\r\nThis means Undo/Redo is deactivated. To enable "
     "Undo/Redo select <Edit><Set Undo Buffer Size...> from the main menu and set a value "
     "larger than 0 in the corresponding dialog.",
     false},
    {"Time variant net taught without ordered lesson",
     "The net is time variant. I.e. the net is sensitive to the order of the applied patterns "
     "during the teaching process.\r\nHowever, the active teacher uses the lesson without "
     "'Lesson Pattern Selection' set to 'Ordered'.\r\n\r\nShall Kelvanor continue with the "
     "teach operation?",
     true},
    {"Sub net randomization only",
     "The randomization will only be applied to the currently active sub net.Perform "
     "randomization operation?\r\n\r\nIf you want to randomize the whole net then select 'No' "
     "and select 'Full Net' in Kelvanor's Operation tool bar before choosing to randomize",
     true},
    {"Sub net shotgun only",
     "The shotgun function will only be applied to the currently active sub net.Perform shotgun "
     "operation?\r\n\r\nIf you want to shoot the whole net then select 'No' and select 'Full "
     "Net' in Kelvanor's Operation tool bar before choosing to apply the shotgun",
     true},
    {"Multithreading disabled",
     "The multithreading functionality of Kelvanor is currently at least partially disabled. "
     "This reduces performance, especially during training of neural nets.\r\n\r\nShall "
     "Kelvanor re-enable the multi threading option?",
     true},
    {"Lesson-based multithreading disabled due to time variant net",
     "The net is time variant. I.e. the net is sensitive to the order of the applied patterns "
     "during the teaching process.\r\nThus, the active teacher may not use lesson-based "
     "multithreading since this would affect the quality of the training results.\r\nTraining "
     "may be slowed down.",
     false},
    {"Lesson-based multithreading disabled due to Winner Neurons renaming feature of teacher",
     "The active teacher is adjusted to rename the output winner neurons with pattern names "
     "from the active lesson.\r\nThus, it may not use lesson-based multithreading since this "
     "would affect the quality of the training results.\r\nTraining may be slowed down.\r\n\r\n"
     "If you don't need the winner renaming feature then it is recommended to disable it in "
     "the teacher's settings",
     false},
    {"Randomization Request",
     "The net architecture or the teacher settings have changed since the last teaching "
     "process.\r\n\r\nShall the net be randomized before teaching?\r\n\r\nNote: Randomization "
     "will set all link weights and activation thresholds in the net to random values.",
     true},
    {"Kelvanor documents folder creation",
     " does not exist.\r\n\r\nShall Kelvanor create such a folder?\r\n\r\n", true},
}};

// Guards g_flags and is not recursive: a function that holds it must not call another one here
// that locks, or it would block on itself.
std::mutex g_flagsLock;
// A byte of 0 lets the hint appear. Loading a longer list leaves more than HINT_COUNT entries; the
// surplus is kept and stored again until a reset.
std::vector<uint8_t> g_flags(HINT_COUNT, 0);

// Takes no lock itself; the caller must already hold g_flagsLock.
void ExtendFlags() {
  // Grows the vector but never cuts it: 12 loaded flags become 15, with hints 12 to 14 set to 0,
  // while 20 stay 20.
  if (g_flags.size() < HINT_COUNT)
    g_flags.resize(HINT_COUNT, 0);
}

} // namespace

// The bounds check of at() throws std::out_of_range for 15 and above, and for negative numbers
// too, since -1 converts to a huge size_t. Callers with an unchecked number must test it first, as
// SetMessage does.
const SHint &GetHint(int hint) { return kHints.at(size_t(hint)); }

std::string FormatHintText(int hint, const std::string &argument) {
  const SHint &entry = GetHint(hint);
  // The table's text for this hint begins with a space, so that it follows the closing quote: the
  // argument /data/nets gives: The folder "/data/nets" does not exist.
  if (hint == HINT_DOCUMENTS_FOLDER_CREATION)
    return "The folder \"" + argument + "\"" + std::string(entry.text);
  return std::string(entry.text);
}

bool ShouldShowHint(int hint) {
  // An unknown number answers false, so a caller that asks first does not open an empty box. The
  // limit is HINT_COUNT even when the vector is longer.
  if (hint < 0 || hint >= HINT_COUNT)
    return false;
  std::lock_guard<std::mutex> lock(g_flagsLock);
  // Loaded bytes are not normalised, so 1 and 255 both suppress the hint.
  return g_flags[size_t(hint)] == 0;
}

void SetHintSuppressed(int hint, bool suppressed) {
  if (hint < 0 || hint >= HINT_COUNT)
    return;
  std::lock_guard<std::mutex> lock(g_flagsLock);
  g_flags[size_t(hint)] = suppressed ? 1 : 0;
}

void ResetDontShowAgainFlags() {
  std::lock_guard<std::mutex> lock(g_flagsLock);
  // Also drops surplus entries from a longer loaded list, bringing the size back to exactly
  // HINT_COUNT.
  g_flags.assign(HINT_COUNT, 0);
}

std::vector<uint8_t> GetDontShowAgainFlags() {
  std::lock_guard<std::mutex> lock(g_flagsLock);
  // The returned copy is made before the guard releases the lock, so the caller gets a consistent
  // snapshot that later changes do not touch.
  return g_flags;
}

void SerializeDontShowAgainFlags(CArchive &ar) {
  std::lock_guard<std::mutex> lock(g_flagsLock);
  if (ar.IsStoring()) {
    // Writes the vector's own size and not HINT_COUNT, so the count matches the bytes that follow
    // even with surplus flags.
    ar.WriteCount(g_flags.size());
    ar.Write(g_flags.data(), g_flags.size());
  } else {
    uint64_t count = ar.ReadCount();
    // Must come before the allocation below, because the count is taken from the archive and sizes
    // the vector.
    ar.CheckAvailable(count, 1);
    // The bytes go into a local vector first; if reading throws, g_flags still holds the previous
    // flags.
    std::vector<uint8_t> flags(size_t(count), 0);
    ar.ReadExact(flags.data(), flags.size());
    g_flags = std::move(flags);
  }
  // Changes nothing after storing, as the vector is already long enough. After loading a short
  // list it restores the minimum size before the lock is released.
  ExtendFlags();
}
