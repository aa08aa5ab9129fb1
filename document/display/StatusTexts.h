//===- StatusTexts.h - Status pane texts and undo display names -*- C++ -*-===//
//
// The texts of the main frame's six status panes, which the document builds
// anew at every idle update of the status bar, and the process-wide text
// constants of the document module: the pane prefixes and the display names
// under which the document's operations record undoable commands.
//
// The Format functions build a pane's text from plain values, so that the
// texts can be checked without a document; CKelvanorDoc's OnUpdate...Pane
// operations gather the values and call them. Numbers are formatted without
// the C locale.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// The string ids of the status panes (the ids of their placeholder texts).
enum EStatusPane : int {
  SP_NET_ERROR = 101,
  SP_STEP = 102,
  SP_STOCK = 104,
  SP_NET_CONTENT = 105,
  SP_POSITION = 106,
  SP_SPEED = 59142,
};

/// The placeholder text of pane \p pane (it sets the pane's width); empty for
/// an unknown id.
const char *GetStatusPanePlaceholder(int pane);

//===----------------------------------------------------------------------===//
// Pane prefixes
//===----------------------------------------------------------------------===//

inline constexpr const char *kNetErrorPrefix = "Net Error: ";
inline constexpr const char *kThinkStepPrefix = "Think Step No: ";
inline constexpr const char *kLessonRepPrefix = "Lesson Rep. No: ";
inline constexpr const char *kStockPrefix = "Nets on Stock: ";
inline constexpr const char *kSelectionPrefix = "Sel.: ";
inline constexpr const char *kPositionPrefix = "Pos: ";
inline constexpr const char *kThinkSleepPrefix = "Think Sleep Time [ms]: ";
inline constexpr const char *kTeachSleepPrefix = "Teach Sleep Time [ms]: ";
/// The first entry of the relation box: the whole net, no relation.
inline constexpr const char *kFullNetEntry = "Full Net";
/// The step pane while lesson-parallel teaching is being prepared.
inline constexpr const char *kPreparingMultiThreading = "Preparing Multi Threading...";

//===----------------------------------------------------------------------===//
// Undo display names of the document's operations
//===----------------------------------------------------------------------===//

inline constexpr const char *kUndoInsertNeuron = "Insert Neuron";
inline constexpr const char *kUndoPaste = "Insert Elements (PASTE)";
inline constexpr const char *kUndoAlignHorizontally = "Allign Horizontally";
inline constexpr const char *kUndoAlignVertically = "Allign Vertically";
inline constexpr const char *kUndoEqualHorizontalSpaces = "Equal Horizontal Spaces";
inline constexpr const char *kUndoEqualVerticalSpaces = "Equal Vertical Spaces";
inline constexpr const char *kUndoSetActivation = "Set Activation";
inline constexpr const char *kUndoLockCoreProperties = "Lock Core Properties";
inline constexpr const char *kUndoUnlockCoreProperties = "Unlock Core Properties";
inline constexpr const char *kUndoSnapToGrid = "Snap Selection to Grid";
inline constexpr const char *kUndoRandomizeNet = "Randomize Net";
inline constexpr const char *kUndoShotgun = "Shotgun";
inline constexpr const char *kUndoThink = "THINK";
inline constexpr const char *kUndoThinkOnPattern = "THINK (via Lesson Editor)";
inline constexpr const char *kUndoThinkOnLesson = "THINK on Lesson (via Lesson Editor)";
inline constexpr const char *kUndoContinuousThink = "Changes during THINK";
inline constexpr const char *kUndoTeach = "Changes during TEACH";
inline constexpr const char *kUndoPasteActivation = "Set Activation (PASTE)";
inline constexpr const char *kUndoResetNet = "Reset Net";
inline constexpr const char *kUndoAutoLinkLength = "Auto Link Length";
inline constexpr const char *kUndoInvokeExternalNeurons = "Invoke External Neurons";
inline constexpr const char *kUndoMakePublic = "Make Neurons Public";
inline constexpr const char *kUndoMakePrivate = "Make Neurons Private";
inline constexpr const char *kUndoMakeExtern = "Make Neurons Extern";
inline constexpr const char *kUndoReassignExternalNeurons = "Reassign External Neurons";
inline constexpr const char *kUndoExecutableOnFire = "Change Executable On Fire";
inline constexpr const char *kUndoEvaluateNetError = "Changes during THINK (Net Error Evaluation)";
inline constexpr const char *kUndoNormalizationWizard = "Normalization Changes (through Wizard)";
inline constexpr const char *kUndoAddNet = "ADD NET";
inline constexpr const char *kUndoNamesToNet = "Names To Net";
inline constexpr const char *kUndoAutoNaming = "Neuron Auto Naming";
inline constexpr const char *kUndoAddDecayNeurons = "Add Decay Neurons";
inline constexpr const char *kUndoAddDelayNeurons = "Add Delay Neurons";
inline constexpr const char *kUndoAddDifferentialNeuron = "Add Differential Neuron";
inline constexpr const char *kUndoAddIntegratorNeurons = "Add Integrator Neurons";
inline constexpr const char *kUndoAddLstmGroup = "Add LSTM Group";

//===----------------------------------------------------------------------===//
// Pane texts from values
//===----------------------------------------------------------------------===//

/// Pane 101: "Net Error:  " and the error as "%g" does it; "Net Error: ?"
/// while the error is negative (not computed).
std::string FormatNetErrorPane(double netError);

/// Pane 102 in lesson-repetition mode: "Lesson Rep. No: " and \p reps, or
/// "Preparing Multi Threading..." while lesson-parallel teaching is being
/// prepared.
std::string FormatLessonRepPane(uint32_t reps, bool preparing);

/// Pane 102 in think-step mode: "Think Step No: " and \p steps.
std::string FormatThinkStepPane(uint64_t steps);

/// Pane 104: "Nets on Stock: " and \p count.
std::string FormatStockPane(int count);

/// The counts pane 105 shows: selected and total neurons, links, groups.
struct SNetContentCounts {
  size_t selectedNeurons = 0;
  size_t neurons = 0;
  size_t selectedLinks = 0;
  size_t links = 0;
  size_t selectedGroups = 0;
  size_t groups = 0;
};

/// Pane 105: "Sel.: N: s/n, L: s/n, G: s/n".
std::string FormatNetContentPane(const SNetContentCounts &counts);

/// Pane 106: "Pos: x / y".
std::string FormatPositionPane(int x, int y);

/// Pane 59142: "Teach Sleep Time [ms]:  " and \p teachWait while teaching
/// runs, else "Think Sleep Time [ms]:  " and \p thinkWait.
std::string FormatSpeedPane(bool teaching, uint32_t thinkWait, uint32_t teachWait);
