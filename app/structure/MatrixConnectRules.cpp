//===- MatrixConnectRules.cpp - Rules of the matrix connection dialogs ----===//

#include "app/structure/MatrixConnectRules.h"

#include "document/StructureCommands.h"

#include <limits>

namespace {

// Turns the typed group sizes of two matrices into one verdict. EvaluateMatrixConnect parses a
// side with ReadEntry, checks it with CheckGrouping and finally compares the two group counts. The
// first side has to be settled before the second, because AutoSize derives the second matrix's
// size from the first one's parsed groups. No state is kept between calls: the caller's groupings
// are copied, and the helpers report a refusal as a pointer to a string literal, with null meaning
// that the side passed.
constexpr const char kNotFeasible[] = "Error: The matrix connection is not feasible due to errors "
                                      "in the matrix grouping as listed in the above sections!";
constexpr const char kFeasible[] = "The matrix connection is feasible.";
constexpr const char kCountsDifferSelection[] =
    "Error: The matrix connection is not feasible because the group counts for Selection and "
    "Extra Selection are different!";
constexpr const char kCountsDifferLayer[] =
    "Error: The matrix connection is not feasible because the group counts for Selection and "
    "New Layer are different!";

/// Takes one side's entries into \p side; the message of the first entry
/// that is refused, or null.
const char *ReadEntry(const SGroupingEntry &entry, SMatrixGrouping &side) {
  // The three fields are stored before they are judged, so a refused side still carries what was
  // parsed, with 0 for unreadable text. The overlap edit is not read while its option is off, so
  // leftover text in it cannot refuse the side.
  side.groupX = ReadGroupingValue(entry.groupX);
  side.groupY = ReadGroupingValue(entry.groupY);
  side.overlap = entry.overlapOn ? ReadGroupingValue(entry.overlap) : 0;
  if (side.groupX == 0)
    return "X size of group must be a number > 0 !";
  if (side.groupY == 0)
    return "Y size of group must be a number > 0 !";
  if (entry.overlapOn && side.overlap == 0)
    return "Overlap must be >= 1 if activated!";
  return nullptr;
}

/// The new layer's size that gives it as many groups as \p first has, for
/// the groups of \p second; false when there is none.
bool AutoSize(const SMatrixGrouping &first, SMatrixGrouping &second) {
  // The step between groups is group size minus overlap in unsigned arithmetic: group 3 with
  // overlap 3 gives step 0, and overlap 4 would wrap to a huge step. Leaving here keeps the size
  // in second unchanged.
  if (second.overlap >= second.groupX || second.overlap >= second.groupY)
    return false;
  SMatrixConnection plan;
  plan.sDimX = first.width;
  plan.sDimY = first.height;
  plan.sGrpDimX = first.groupX;
  plan.sGrpDimY = first.groupY;
  plan.sGrpOverlap = first.overlap;
  plan.tGrpDimX = second.groupX;
  plan.tGrpDimY = second.groupY;
  plan.tGrpOverlap = second.overlap;
  return CCmdAddNeuronLayer::AutoLayerSize(plan, second.width, second.height);
}

} // namespace

// A result of 0 stands both for a typed zero and for unreadable text, so callers can refuse both
// with one test. Blanks and tabs are dropped at the ends only: " 12 " gives 12, while "1 2", "+5"
// and "3.0" give 0.
uint32_t ReadGroupingValue(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return 0;
  const size_t last = text.find_last_not_of(" \t");
  text = text.substr(first, last - first + 1);
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return 0;
    value = value * 10 + uint64_t(c - '0');
    // Tested after each digit, so the value being multiplied never exceeds 32 bits and the product
    // cannot overflow 64 bits, however long the text is. "4294967295" is accepted and "4294967296"
    // gives 0.
    if (value > std::numeric_limits<uint32_t>::max())
      return 0;
  }
  return uint32_t(value);
}

const char *CheckGrouping(uint32_t width, uint32_t height, uint32_t groupX, uint32_t groupY,
                          uint32_t overlap, uint64_t &count) {
  // Cleared first, so each refusal below leaves a count of 0.
  count = 0;
  if (groupX == 0)
    return "Error: X dimension of group must be > 0 !";
  if (groupY == 0)
    return "Error: Y dimension of group must be > 0 !";
  if (width < groupX)
    return "Error: X dimension of group exceeds matrix!";
  if (height < groupY)
    return "Error: Y dimension of group exceeds matrix!";
  if (overlap >= groupX)
    return "Error: group overlap must be smaller than X dimension of group!";
  if (overlap >= groupY)
    return "Error: group overlap must be smaller than Y dimension of group!";
  // The tests above guarantee that neither subtraction wraps and that the divisor is at least 1,
  // so they must stay ahead of this one. Width 10 with group 4 and overlap 1 has step 3 and 6 % 3
  // = 0: groups start at 0, 3 and 6. Width 11 leaves a remainder of 1 and is refused.
  if ((width - groupX) % (groupX - overlap) != 0)
    return "Error: With this grouping the matrix can not be divided into full group counts in "
           "the X dimension!";
  if ((height - groupY) % (groupY - overlap) != 0)
    return "Error: With this grouping the matrix can not be divided into full group counts in "
           "the Y dimension!";
  // Counted without wrapping: a count of 2^32 groups is no count of 0.
  count = CCmdAddNeuronLayer::CountBlocks(width, height, groupX, groupY, overlap);
  return nullptr;
}

std::string MatrixDimensionText(uint32_t width, uint32_t height) {
  return "Matrix dimensions = " + std::to_string(width) + " x " + std::to_string(height) +
         " neurons";
}

std::string GroupCountText(uint64_t count) {
  return "The current settings result in " + std::to_string(count) +
         " connection groups for this matrix";
}

std::string FirstGroupingCaption(uint32_t width, uint32_t height) {
  return "Selection Grouping - " + MatrixDimensionText(width, height);
}

std::string SecondGroupingCaption(EMatrixDialog dialog, uint32_t width, uint32_t height,
                                  bool autoSize) {
  std::string caption = dialog == EMatrixDialog::extraSelection ? "Extra Selection Grouping"
                                                                : "New Layer Grouping";
  caption += " - " + MatrixDimensionText(width, height);
  // The flag is ignored for the extra selection, whose size is fixed.
  if (dialog == EMatrixDialog::newLayer && autoSize)
    caption += " (auto-size)";
  return caption;
}

SMatrixEvaluation EvaluateMatrixConnect(EMatrixDialog dialog, const SMatrixGrouping &first,
                                        const SMatrixGrouping &second,
                                        const SGroupingEntry &firstEntry,
                                        const SGroupingEntry &secondEntry, bool autoSize) {
  SMatrixEvaluation r;
  r.first = first;
  r.second = second;

  const char *firstMessage = ReadEntry(firstEntry, r.first);
  if (!firstMessage)
    firstMessage = CheckGrouping(r.first.width, r.first.height, r.first.groupX, r.first.groupY,
                                 r.first.overlap, r.first.groupCount);
  const bool firstFits = !firstMessage;
  if (!firstFits) {
    // When ReadEntry refuses, CheckGrouping does not run, and the copy would keep the count the
    // caller passed in.
    r.first.groupCount = 0;
    r.errorText = firstMessage;
  }
  r.firstText = firstFits ? GroupCountText(r.first.groupCount) : firstMessage;

  const char *secondMessage = ReadEntry(secondEntry, r.second);
  // The first side's message has priority in errorText; a problem of the second side still appears
  // in secondText.
  if (secondMessage && firstFits)
    r.errorText = secondMessage;
  const bool sizeNewLayer = dialog == EMatrixDialog::newLayer && autoSize;
  // The return value is not needed: CheckGrouping judges whatever size second holds afterwards,
  // and it also refuses an overlap that reaches the group size.
  if (sizeNewLayer && firstFits && !secondMessage)
    AutoSize(r.first, r.second);
  if (!secondMessage) {
    secondMessage = CheckGrouping(r.second.width, r.second.height, r.second.groupX,
                                  r.second.groupY, r.second.overlap, r.second.groupCount);
    if (secondMessage && firstFits)
      r.errorText = secondMessage;
  }
  if (secondMessage)
    r.second.groupCount = 0;
  r.secondText = secondMessage ? secondMessage : GroupCountText(r.second.groupCount);

  if (!firstFits || secondMessage) {
    r.resultText = kNotFeasible;
    return r;
  }
  // Only the totals have to match, not the arrangement: a 6 x 4 matrix and a 4 x 6 matrix, both
  // cut into 2 x 2 groups without overlap, give 6 groups each and are accepted.
  if (r.first.groupCount == r.second.groupCount) {
    r.resultText = kFeasible;
    r.accepted = true;
    r.rebuildSecondCaption = sizeNewLayer;
    return r;
  }
  r.resultText =
      dialog == EMatrixDialog::extraSelection ? kCountsDifferSelection : kCountsDifferLayer;
  // Both sides passed by themselves, so errorText is still empty here and takes the mismatch
  // message.
  r.errorText = r.resultText;
  return r;
}
