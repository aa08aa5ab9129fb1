//===- MatrixConnectRules.h - Rules of the matrix connection dialogs -*- C++ -*-===//
//
// What the dialogs "Matrix Connection Specification" and "Layer Creation
// and related Matrix Connection Specification" decide, free of any window.
// Each cuts two neuron matrices (the selection and the extra selection, or
// the selection and the new layer) into rectangular groups that may overlap,
// and accepts the connection only when both cuts are whole and give the
// same number of groups. The evaluation runs on every edit and radio click;
// its texts are the dialogs' result texts. The block arithmetic is the
// layer command's (CCmdAddNeuronLayer::CountBlocks, AutoLayerSize).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The caption of the box that refuses OK.
inline constexpr const char kCaptionInvalidOrInconsistent[] = "Invalid or inconsistent data";

/// One matrix and how it is cut. An overlap of 0 means none.
struct SMatrixGrouping {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t groupX = 1;
  uint32_t groupY = 1;
  uint32_t overlap = 0;
  /// The number of groups of the last evaluation; 0: not feasible.
  uint64_t groupCount = 0;
};

/// What the user has typed and chosen for one matrix.
struct SGroupingEntry {
  std::string groupX;
  std::string groupY;
  std::string overlap;
  /// "Overlap Groups By:" is chosen (else "No Group Overlap").
  bool overlapOn = false;
};

/// Which of the twin dialogs evaluates.
enum class EMatrixDialog {
  /// Selection and extra selection (dialog 209).
  extraSelection,
  /// Selection and the new layer (dialog 260).
  newLayer,
};

/// The result of one evaluation.
struct SMatrixEvaluation {
  SMatrixGrouping first;
  SMatrixGrouping second;
  /// The result texts of the first and the second matrix and of the whole.
  std::string firstText;
  std::string secondText;
  std::string resultText;
  /// What OK shows when the connection is refused.
  std::string errorText;
  bool accepted = false;
  /// An accepted auto-size evaluation: the second group box's caption shows
  /// the computed size.
  bool rebuildSecondCaption = false;
};

/// The value of a group size or overlap edit: its decimal number; text that
/// is no number (or none that fits 32 bits) counts as 0.
uint32_t ReadGroupingValue(std::string_view text);

/// The grouping check of one matrix (unsigned 32-bit values; the first rule
/// that applies gives the message): an empty group side, a group larger
/// than the matrix, an overlap not smaller than a group side, a matrix that
/// the groups do not cut into whole steps. Null when the groups fit, with
/// their number in \p count.
const char *CheckGrouping(uint32_t width, uint32_t height, uint32_t groupX, uint32_t groupY,
                          uint32_t overlap, uint64_t &count);

/// "Matrix dimensions = W x H neurons".
std::string MatrixDimensionText(uint32_t width, uint32_t height);
/// "The current settings result in N connection groups for this matrix".
std::string GroupCountText(uint64_t count);
/// The caption of the first group box: "Selection Grouping - " and the
/// dimension text.
std::string FirstGroupingCaption(uint32_t width, uint32_t height);
/// The caption of the second group box: "Extra Selection Grouping" or "New
/// Layer Grouping", " - " and the dimension text, with \p autoSize " (auto-size)".
std::string SecondGroupingCaption(EMatrixDialog dialog, uint32_t width, uint32_t height,
                                  bool autoSize);

/// One evaluation of \p dialog over the two matrices' sizes in \p first and
/// \p second and what the user entered: each side's entries are read, then
/// checked ("X size of group must be a number > 0 !", "Y size ...",
/// "Overlap must be >= 1 if activated!", then CheckGrouping). With
/// \p autoSize (dialog 260 only) the new layer takes the size that gives it
/// as many groups as the selection. The connection is accepted when both
/// sides fit and their group counts are equal.
SMatrixEvaluation EvaluateMatrixConnect(EMatrixDialog dialog, const SMatrixGrouping &first,
                                        const SMatrixGrouping &second,
                                        const SGroupingEntry &firstEntry,
                                        const SGroupingEntry &secondEntry, bool autoSize);
