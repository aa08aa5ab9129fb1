//===- LessonCSV.h - A lesson as a sectioned CSV file -----------*- C++ -*-===//
//
// A lesson is exchanged with spreadsheets and other programs as a sectioned
// CSV file: its name, comment, column names, all pattern values and the
// pattern names and comments, each in a section of its own, between the
// markers "[<LESSON START>]" and "[<END>]". CLessonExportFile declares these
// sections and moves a lesson into and out of them.
//
// Sections in the order written (the importer skips those marked *):
//
//   INFO HEADER *        text     "This file represents a Kelvanor Lesson."
//   LESSON NAME          text     the lesson name
//   LESSON COMMENT       text     the lesson comment
//   INPUTS               strings  the input names, one row
//   OUTPUTS              strings  the output names, one row
//   PATTERN FORMAT INFO* strings  input then output names, one row
//   PATTERNS             numbers  per pattern: its inputs, then its outputs
//   PATTERN NAMES        strings  one pattern name per line
//   PATTERN COMMENTS     strings  one pattern comment per line
//
// Rows longer than the most values per line are spread over several lines;
// the importer reads PATTERNS as one stream of numbers and cuts it into
// patterns of input count + output count values.
//
// Export and Import run a whole exchange. An import is read into a temporary
// lesson that the target lesson takes over only when everything was read, so
// a failed import leaves the lesson exactly as it was. A file that holds
// neither an INPUTS nor an OUTPUTS section (every export writes both, if
// empty) holds no lesson: its import is refused, as one that holds nothing.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/RawLessonCSV.h"
#include "lessons/SectionedCSVFile.h"

#include <cstdint>
#include <optional>
#include <string>

class CLesson;
class CLessonEditor;

/// Results of the fill and extract steps of a lesson CSV file.
enum ELessonCsvResult : int {
  LCR_OK = 0,                ///< success
  LCR_NO_INPUT_NAMES = 1,    ///< INPUTS holds no value
  LCR_NO_OUTPUT_NAMES = 2,   ///< OUTPUTS holds no value
  LCR_NO_PATTERN_VALUES = 3, ///< no pattern values while the lesson has columns
  LCR_MISMATCH = 4,          ///< the values are not a multiple of the row length
  LCR_MORE_NAMES = 5,        ///< more pattern names than patterns
  LCR_MORE_COMMENTS = 6,     ///< more pattern comments than patterns
  /// the file holds neither INPUTS nor OUTPUTS: no lesson (an import of it
  /// is refused under every rule)
  LCR_NO_COLUMNS = 7,
  LCR_NOT_INITIALISED = 8,   ///< a section is not declared, or there is no lesson
};

/// The outcome of a lesson CSV import or export: the file step's result
/// (ECsvFileResult of Read or Write) and the lesson step's result
/// (ELessonCsvResult).
struct SLessonCsvResult {
  int fileResult = CSV_OK;   ///< Read or Write; CSV_OK when not reached
  int lessonResult = LCR_OK; ///< fill or extract steps; LCR_OK when not reached
  /// Why Write failed (CSectionedCSVFile::GetWriteFailure); "" otherwise.
  std::string writeFailure = {};
  /// Whether the whole exchange succeeded.
  bool Succeeded() const { return fileResult == CSV_OK && lessonResult == LCR_OK; }
};

/// A lesson as a sectioned CSV file (see the file comment).
class CLessonExportFile : public CSectionedCSVFile {
public:
  /// The start section of a lesson CSV file.
  static constexpr char kStartSection[] = "LESSON START";
  static constexpr char kInfoHeaderSection[] = "INFO HEADER";
  static constexpr char kNameSection[] = "LESSON NAME";
  static constexpr char kCommentSection[] = "LESSON COMMENT";
  static constexpr char kInputsSection[] = "INPUTS";
  static constexpr char kOutputsSection[] = "OUTPUTS";
  static constexpr char kFormatSection[] = "PATTERN FORMAT INFO";
  static constexpr char kPatternsSection[] = "PATTERNS";
  static constexpr char kPatternNamesSection[] = "PATTERN NAMES";
  static constexpr char kPatternCommentsSection[] = "PATTERN COMMENTS";
  /// The text of the INFO HEADER section.
  static constexpr char kInfoHeaderText[] = "This file represents a Kelvanor Lesson.";

  /// A file object in sectioned mode with no lesson and whole rows per line.
  CLessonExportFile() = default;

  /// The lesson written or filled (not owned); nullptr for none.
  CLesson *GetLesson() const { return m_lesson; }
  void SetLesson(CLesson *lesson) { m_lesson = lesson; }
  /// Most values per line in the name and pattern rows when writing; 0 puts
  /// a whole row on one line.
  int64_t GetMaxColumns() const { return m_maxColumns; }
  void SetMaxColumns(int64_t count) { m_maxColumns = count; }

  //===--------------------------------------------------------------------===//
  // Whole exchanges
  //===--------------------------------------------------------------------===//

  /// Writes \p lesson to \p path with at most \p maxColumns values per line
  /// (0: whole rows). The lesson is not changed.
  /// \returns lessonResult LCR_NOT_INITIALISED for a null lesson (nothing is
  /// written), else fileResult the result of Write.
  static SLessonCsvResult Export(CLesson *lesson, const std::string &path, int64_t maxColumns);
  /// The values per line of a script's export of \p lesson: \p maxColumns,
  /// or below 1 the lesson's input plus output count (a pattern per line).
  static int64_t ValuesPerLine(const CLesson &lesson, int64_t maxColumns);

  /// Reads \p path into \p lesson: name and comment (when the file gives
  /// them), the column names, the patterns with their names and comments.
  /// The file is read into a temporary lesson; only when the import is
  /// accepted under \p rules (ImportAccepted) does \p lesson take it over
  /// (its patterns, counts, names, name and comment are replaced and it
  /// loses its net binding; its file path and encryption stay). Otherwise
  /// \p lesson is left exactly as it was.
  /// \returns fileResult the result of Read; when that is CSV_OK,
  /// lessonResult LCR_NO_COLUMNS for a file without INPUTS and OUTPUTS, else
  /// the result of the pattern steps under \p rules (ECsvImportRules). The command's rules run ReadPatterns,
  /// ReadPatternNames and ReadPatternComments while each gives LCR_OK and
  /// accept only LCR_OK. The script service's rules end the import at
  /// LCR_NO_PATTERN_VALUES; otherwise, unless it was LCR_MISMATCH, they read
  /// the pattern names and then the comments, and the last result counts;
  /// they accept every result of the table but LCR_MISMATCH and
  /// LCR_NOT_INITIALISED.
  static SLessonCsvResult Import(CLesson &lesson, const std::string &path,
                                 int rules = CIR_COMMAND);
  /// Whether \p result of an import under \p rules (ECsvImportRules) means
  /// the lesson took the file's contents.
  static bool ImportAccepted(int rules, const SLessonCsvResult &result);

  /// The message box the export command shows for \p result, or nothing on
  /// success.
  static std::optional<SRawCsvMessage> GetExportMessage(const SLessonCsvResult &result);
  /// The message box the import command shows for \p result, or nothing on
  /// success.
  static std::optional<SRawCsvMessage> GetImportMessage(const SLessonCsvResult &result);

  //===--------------------------------------------------------------------===//
  // Steps
  //===--------------------------------------------------------------------===//

  /// Declares the sections written, in file order, and the start section.
  void DefineExportSections();
  /// Declares the sections read (not INFO HEADER and PATTERN FORMAT INFO)
  /// and the start section.
  void DefineImportSections();
  /// Reset, DefineImportSections, then reads the file.
  /// \returns the result of CSectionedCSVFile::Read.
  int Read() override;

  /// Each fill step adds the lesson's values to its section (see the file
  /// comment for what goes where); the row steps set the section's row
  /// length to the row's value count and its values per line to the most
  /// values per line. A value a pattern does not hold is written as 0.0.
  /// Pattern names and comments are not written for a lesson with neither
  /// inputs nor outputs. Each returns LCR_OK, or LCR_NOT_INITIALISED when
  /// its section is not declared or there is no lesson.
  int WriteInfoHeader();
  int WriteLessonName();
  int WriteLessonComment();
  int WriteInputNames();
  int WriteOutputNames();
  int WritePatternFormatInfo();
  int WritePatterns();
  int WritePatternNames();
  int WritePatternComments();

  /// The lesson name becomes the section's text when it has one.
  /// \returns LCR_OK or LCR_NOT_INITIALISED.
  int ReadLessonName();
  /// The lesson comment becomes the section's text when it has one.
  /// \returns LCR_OK or LCR_NOT_INITIALISED.
  int ReadLessonComment();
  /// Appends every value of INPUTS to the input names (the patterns are not
  /// resized: run it on a lesson without patterns).
  /// \returns LCR_OK, LCR_NO_INPUT_NAMES or LCR_NOT_INITIALISED.
  int ReadInputNames();
  /// Appends every value of OUTPUTS to the output names, as ReadInputNames.
  /// \returns LCR_OK, LCR_NO_OUTPUT_NAMES or LCR_NOT_INITIALISED.
  int ReadOutputNames();
  /// Cuts PATTERNS into rows of input count + output count values and
  /// appends one pattern per row (default name and comment). A lesson
  /// without columns gets no patterns.
  /// \returns LCR_OK; LCR_NO_PATTERN_VALUES; LCR_MISMATCH, creating
  /// nothing; or LCR_NOT_INITIALISED.
  int ReadPatterns();
  /// With n names and at least n patterns, pattern i < n takes name i.
  /// \returns LCR_OK; LCR_MORE_NAMES, changing nothing; or
  /// LCR_NOT_INITIALISED.
  int ReadPatternNames();
  /// As ReadPatternNames for the comments; LCR_MORE_COMMENTS.
  int ReadPatternComments();

private:
  /// Adds the text \p text to the text section \p name.
  int WriteText(const char *name, const std::string &text);
  /// Adds the input names (when \p inputs) and the output names (when
  /// \p outputs) to the string section \p name as one row.
  int WriteNames(const char *name, bool inputs, bool outputs);
  /// Replaces \p target by the text of section \p name when it has one.
  int ReadText(const char *name, std::string &target);
  /// Appends every value of the string section \p name to the input names
  /// (\p inputs) or the output names.
  int ReadNames(const char *name, bool inputs);
  /// Sets name (\p comments false) or comment of the first patterns.
  int ReadPatternTexts(const char *name, bool comments);

  CLesson *m_lesson = nullptr;
  int64_t m_maxColumns = 0;
};

//===----------------------------------------------------------------------===//
// The lesson editor's CSV commands, after their file dialogs
//===----------------------------------------------------------------------===//

/// "Export Current Lesson...", after the window's edits were committed and
/// the file and column limit dialogs were answered: under the editor lock,
/// \p path becomes the editor's CSV path and the current lesson is exported
/// with at most \p maxColumns values per line; a failure is reported in a
/// message box; the window is refreshed.
/// \returns the export's result.
SLessonCsvResult ExportCurrentLesson(CLessonEditor &editor, const std::string &path,
                                     int64_t maxColumns);

/// "Import Current Lesson...", after the file dialog was answered: under the
/// editor lock, \p path becomes the editor's CSV path and the file is
/// imported into the current lesson; a failure is reported in a message box
/// and leaves the lesson as it was. Then the editor follows the current
/// lesson (CLessonEditor::FollowImportedLesson: count fields, first
/// pattern, refresh, pattern error viewer).
/// \returns the import's result.
SLessonCsvResult ImportCurrentLesson(CLessonEditor &editor, const std::string &path);
