//===- PatternErrorData.cpp - What the pattern error viewer draws ---------===//

#include "app/viewers/PatternErrorData.h"

#include "core/Relation.h"
#include "lessons/ChartCSV.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "lessons/RawLessonCSV.h"
#include "platform/Exceptions.h"
#include "platform/UiService.h"

#include <algorithm>
#include <mutex>

namespace {

/// The editor's net-error lesson, or null when its number is outside the
/// list.
CLesson *NetErrLessonOf(CLessonEditor &editor) {
  try {
    return editor.GetNetErrLesson();
  } catch (const CInvalidArgException &) {
    // Only CInvalidArgException becomes null; another exception passes on to the caller.
    return nullptr;
  }
}

} // namespace

CLesson *ChoosePatternLesson(CLessonEditor &editor, int lessonChoice, CRelation *relation) {
  // One lock spans both reads, so the current and net-error lessons compared below come from the
  // same state of the editor.
  std::lock_guard lock(editor.GetLock());
  CLesson *current = editor.GetCurrentLesson();
  CLesson *netErr = NetErrLessonOf(editor);
  if (relation) {
    CRelationTeachInfo &info = relation->m_teachInfo;
    if (lessonChoice == 0 || netErr == current)
      return &info.m_trainingLesson;
    return &info.m_netErrorLesson;
  }
  // Choice 1 without a net-error lesson falls through to the current lesson.
  if (lessonChoice == 1 && netErr)
    return netErr;
  return current;
}

bool IsLessonChoiceOpen(CLessonEditor &editor) {
  std::lock_guard lock(editor.GetLock());
  return editor.GetCurrentLesson() != NetErrLessonOf(editor);
}

bool ReadPatternCurves(const CLesson &lesson, int output, const SPatternRange &range,
                       SPatternCurves &curves) {
  // Cleared before the column check, so a false return leaves empty curves and not those of an
  // earlier call.
  curves = SPatternCurves();
  if (output < 0 || size_t(output) >= lesson.GetOutputCount())
    return false;
  const int64_t count = lesson.GetSize();
  // The range is inclusive and may reach past the lesson: FullRange gives 1..2 for a single
  // pattern, and last is then 1.
  const int64_t last = std::min(range.to, count);
  bool any = false;
  // The first value sets both limits, whatever they held before: values 0.4 and 0.6 give 0.4..0.6,
  // not 0..0.6.
  auto widen = [&](double value) {
    curves.min = any ? std::min(curves.min, value) : value;
    curves.max = any ? std::max(curves.max, value) : value;
    any = true;
  };
  for (int64_t p = std::max<int64_t>(range.from, 1); p <= last; ++p) {
    // Pattern numbers start at 1, lesson indexes at 0. A null pattern is drawn as 0.0 and counts
    // towards the limits too.
    const CInOutSet *pattern = lesson.GetPattern(p - 1);
    const double target = pattern ? pattern->GetOutput(output) : 0.0;
    curves.numbers.push_back(double(p));
    curves.targets.push_back(target);
    widen(target);
  }
  curves.withCurrents = lesson.AreCurrentOutputsValid();
  if (!curves.withCurrents)
    return true;
  // Runs over the same bounds as the target loop, so currents gets one entry for each entry in
  // numbers.
  for (int64_t p = std::max<int64_t>(range.from, 1); p <= last; ++p) {
    const CInOutSet *set = lesson.GetCurrentOutputSet(p - 1);
    const double current = set ? set->GetOutput(output) : 0.0;
    curves.currents.push_back(current);
    widen(current);
  }
  return true;
}

void CPatternYLimits::Widen(double min, double max) {
  m_min = std::min(m_min, min);
  m_max = std::max(m_max, max);
}

void CPatternYLimits::AxisRange(double &low, double &high) const {
  // Limits 0..1 give a margin of 0.05 and the axis -0.05..1.05; equal limits give no margin. Until
  // the first Widen after a reset, m_min lies above m_max.
  const double margin = (m_max - m_min) * 0.05;
  low = m_min - margin;
  high = m_max + margin;
}

bool ExportPatternCurves(const std::string &path, const SPatternCurves &curves,
                         std::string *failure) {
  if (curves.numbers.empty()) {
    if (failure)
      *failure = "there are no patterns in view";
    return false;
  }
  CWaitCursor wait;
  std::vector<std::string> names{"Pattern #", "Target"};
  CChartExportFile::Columns columns{curves.numbers, curves.targets};
  if (curves.withCurrents) {
    names.emplace_back("Current");
    // Pushed in step with the name above, since names and columns are matched by position.
    columns.push_back(curves.currents);
  }
  return CChartExportFile::ExportColumns(path, columns, names, failure);
}

bool ExportPatternValidation(CLesson &lesson, const std::string &path, int64_t maxColumns,
                             std::string *failure) {
  auto fail = [failure](const std::string &reason) {
    if (failure)
      *failure = reason;
    return false;
  };
  // Both checks come before the export call, so a refused lesson leaves the file at the path
  // untouched.
  if (lesson.GetSize() <= 0)
    return fail("the lesson has no patterns");
  if (!lesson.AreCurrentOutputsValid())
    return fail("the lesson's net outputs have not been recorded");
  CWaitCursor wait;
  const SRawCsvResult result =
      CRawLessonExportFile::Export(lesson, path, RCS_ALL, maxColumns, true);
  // The table layout is judged first; writeFailure is passed on only for a file error.
  if (result.lessonResult != RLR_OK)
    return fail("the lesson could not be laid out as a table");
  if (result.fileResult != CSV_OK)
    return fail(result.writeFailure);
  return true;
}

int64_t ValidationColumnBound(const CLesson &lesson) {
  const CInOutNameSet &names = lesson.GetNames();
  std::lock_guard lock(names.GetLock());
  // Outputs count twice, once as target and once as recorded value: 3 inputs and 2 outputs give 3
  // + 2 * 2 = 7.
  return int64_t(names.GetInputNameCount() + 2 * names.GetOutputNameCount());
}

std::vector<std::string> OutputColumnNames(const CLesson &lesson) {
  return lesson.GetNames().GetOutputNames();
}
