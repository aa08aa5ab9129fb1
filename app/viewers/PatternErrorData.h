//===- PatternErrorData.h - What the pattern error viewer draws -*- C++ -*-===//
//
// The pattern error viewer draws, for one output column of a lesson and the
// patterns from..to, the target value the lesson holds and the output the net
// produced the last time the lesson's outputs were recorded. This file holds
// the viewer's data work without any widget: which lesson is shown, the two
// curves of a range, the y limits that only widen until reset, and the two
// CSV exports.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/viewers/PatternRange.h"

#include <cstdint>
#include <string>
#include <vector>

class CLesson;
class CLessonEditor;
class CRelation;

/// The lesson shown: with \p relation (a relation's sub-net is being
/// taught) the relation's training lesson for \p lessonChoice 0 or when the
/// editor's net-error lesson is its current lesson, else the relation's
/// net-error lesson; without one the editor's net-error lesson for
/// \p lessonChoice 1, else its current lesson. The editor is read under its
/// lock; a net-error lesson number outside the list gives the current
/// lesson.
CLesson *ChoosePatternLesson(CLessonEditor &editor, int lessonChoice, CRelation *relation);

/// Whether the lesson choice may be changed: the editor's current lesson is
/// not its net-error lesson.
bool IsLessonChoiceOpen(CLessonEditor &editor);

/// The two curves of a range: per pattern its number, its target value and
/// (when the lesson's outputs were recorded) its current value.
struct SPatternCurves {
  std::vector<double> numbers;
  std::vector<double> targets;
  std::vector<double> currents;
  /// The lesson's recorded outputs were valid: currents is filled.
  bool withCurrents = false;
  /// The smallest and largest value read (targets and currents).
  double min = 0.0;
  double max = 0.0;
};

/// Reads output column \p output of the patterns \p range (those that exist)
/// of \p lesson. \returns false, reading nothing, when \p output is not an
/// output column of the lesson.
bool ReadPatternCurves(const CLesson &lesson, int output, const SPatternRange &range,
                       SPatternCurves &curves);

/// The running y limits of the viewer: they only widen until reset.
class CPatternYLimits {
public:
  static constexpr double kReset = 3.4028234663852886e38;
  void Reset() {
    m_min = kReset;
    m_max = -kReset;
  }
  /// Widens the limits to \p min .. \p max.
  void Widen(double min, double max);
  /// The axis: the limits with a margin of 5 % of their span on each side.
  void AxisRange(double &low, double &high) const;
  double GetMin() const { return m_min; }
  double GetMax() const { return m_max; }

private:
  double m_min = kReset;
  double m_max = -kReset;
};

/// The graph export: "Pattern #", "Target" and, with currents, "Current",
/// one row per pattern read. \returns false when \p curves holds no pattern
/// or the file was not written; \p failure (when given) then says why.
bool ExportPatternCurves(const std::string &path, const SPatternCurves &curves,
                         std::string *failure = nullptr);

/// The validation export: every column of \p lesson, each output as its
/// target and its recorded current value, at most \p maxColumns values per
/// line (0: whole rows). \returns false when the lesson is empty, its
/// outputs were not recorded, or the file was not written; \p failure (when
/// given) then says why.
bool ExportPatternValidation(CLesson &lesson, const std::string &path, int64_t maxColumns,
                             std::string *failure = nullptr);

/// The column bound of the validation export: inputs + 2 x outputs (the
/// counts read under the lesson's name lock).
int64_t ValidationColumnBound(const CLesson &lesson);

/// The names of the output columns of \p lesson, in column order.
std::vector<std::string> OutputColumnNames(const CLesson &lesson);
