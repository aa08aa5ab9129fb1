//===- RawLessonCSV.h - A lesson as a plain CSV table -----------*- C++ -*-===//
//
// A raw lesson CSV file is a plain table for spreadsheets and other programs:
// one row of column names, then one row of numbers per pattern, with no
// section markers or other lines. It carries a whole lesson, only its inputs
// or only its outputs. CRawLessonExportFile is a CSectionedCSVFile in raw
// mode with two sections, "PATTERN FORMAT INFO" (the names) and "PATTERNS"
// (the numbers).
//
// Export and Import run the whole exchange for a lesson; the header and
// pattern operations are the steps they are made of. An import works on a
// copy of the lesson and hands the result to the lesson only when it
// succeeded, so a failed import leaves the lesson as it was.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/SectionedCSVFile.h"

#include <cstdint>
#include <optional>
#include <string>

class CLesson;
class CLessonEditor;

/// The columns a raw lesson CSV file carries.
enum ERawColumnSet : int {
  RCS_ALL = 0,     ///< the inputs, then the outputs
  RCS_INPUTS = 1,  ///< the inputs only
  RCS_OUTPUTS = 2, ///< the outputs only
};

/// Whose rules a lesson CSV import (sectioned or raw) follows: those of the
/// lesson editor's commands, or the more lenient ones of its script services.
enum ECsvImportRules : int {
  CIR_COMMAND = 0, ///< the editor's import commands
  CIR_SCRIPT = 1,  ///< the editor's script-facing import services
};

/// Results of the header and pattern operations of a raw lesson CSV file.
enum ERawLessonResult : int {
  RLR_OK = 0,              ///< success
  RLR_NO_NAMES = 1,        ///< the header holds no names
  RLR_NO_NUMBERS = 2,      ///< the file holds no numbers after the header
  RLR_MISMATCH = 3,        ///< header and lesson differ, or a partial record
  RLR_NOT_INITIALISED = 4, ///< a section is missing, or there is no lesson
  /// one side only: patterns of the lesson now have outputs of 0.0 that the
  /// file did not give (patterns added by an inputs import, patterns left
  /// over by an outputs import)
  RLR_OUTPUTS_ZEROED = 5,
  /// one side only: patterns now have inputs of 0.0 that the file did not
  /// give (patterns left over by an inputs import, patterns added by an
  /// outputs import)
  RLR_INPUTS_ZEROED = 6,
};

/// The outcome of a raw lesson CSV import or export: the file step's result
/// (ECsvFileResult of Read or Write) and the lesson step's result
/// (ERawLessonResult of the header and pattern operations).
struct SRawCsvResult {
  int fileResult = CSV_OK;   ///< Read or Write; CSV_OK when not reached
  int lessonResult = RLR_OK; ///< header and pattern operations
  /// Why Write failed (CSectionedCSVFile::GetWriteFailure); "" otherwise.
  std::string writeFailure = {};
};

/// A message box that the raw CSV commands show for an outcome.
struct SRawCsvMessage {
  std::string text;
  std::string caption; ///< "" for the program's name
  unsigned type = 0;   ///< MB_ buttons and icon
};

/// Shows \p message in a message box, when there is one.
void ShowCsvMessage(const std::optional<SRawCsvMessage> &message);

/// A lesson as a raw CSV table (see the file comment).
///
/// File layout: the header row holds the column names: the input names, then
/// the output names (all columns), or only those of one side. With current
/// outputs every output name is replaced by two names, the name followed by
/// " Target" and the name followed by " Current". Then one row per pattern:
/// its input values, then its output values; with current outputs each
/// target value is followed by the recorded current output of its column.
/// Each row is one line unless the most values per line m lies between 1 and
/// the row length minus 1 (row layout of CSectionedCSVFile::Write).
class CRawLessonExportFile : public CSectionedCSVFile {
public:
  /// The section of the header names.
  static constexpr char kFormatSection[] = "PATTERN FORMAT INFO";
  /// The section of the pattern values.
  static constexpr char kPatternsSection[] = "PATTERNS";
  /// Appended to an output name for its target column.
  static constexpr char kTargetSuffix[] = " Target";
  /// Appended to an output name for its current-output column.
  static constexpr char kCurrentSuffix[] = " Current";

  /// A file object in raw mode with no lesson, whole rows per line, all
  /// columns and no current outputs.
  CRawLessonExportFile();

  /// The lesson written or filled (not owned); nullptr for none.
  CLesson *GetLesson() const { return m_lesson; }
  void SetLesson(CLesson *lesson) { m_lesson = lesson; }
  /// Most values per line when writing; 0 puts a whole row on one line.
  int64_t GetMaxColumns() const { return m_maxColumns; }
  void SetMaxColumns(int64_t count) { m_maxColumns = count; }
  /// The columns carried (ERawColumnSet).
  int GetColumnSet() const { return m_columnSet; }
  void SetColumnSet(int columnSet) { m_columnSet = columnSet; }
  /// Whether each output column is written as a pair: the target value,
  /// then the recorded current output.
  bool GetWithCurrentOutputs() const { return m_withCurrentOutputs; }
  void SetWithCurrentOutputs(bool with) { m_withCurrentOutputs = with; }

  //===--------------------------------------------------------------------===//
  // Whole exchanges
  //===--------------------------------------------------------------------===//

  /// Writes \p lesson's columns of \p columnSet to \p path with at most
  /// \p maxColumns values per line (0: whole rows), with current outputs when
  /// \p withCurrentOutputs. The lesson is not changed.
  /// \returns lessonResult RLR_NOT_INITIALISED when a fill step fails (then
  /// nothing is written), else fileResult the result of Write.
  static SRawCsvResult Export(CLesson &lesson, const std::string &path, int columnSet,
                              int64_t maxColumns, bool withCurrentOutputs);
  /// The values per line of a script's export of \p lesson's columns of
  /// \p columnSet: \p maxColumns, or below 1 the number of those columns (a
  /// pattern per line).
  static int64_t ValuesPerLine(const CLesson &lesson, int columnSet, int64_t maxColumns);

  /// Reads \p path into \p lesson: all columns replace the lesson's patterns
  /// (the header must match the lesson's columns); inputs or outputs only
  /// replace that side of the patterns, adding patterns where the file holds
  /// more records and setting that side to 0.0 where it holds fewer.
  /// The file is read into a copy of the lesson. When the import succeeds
  /// under \p rules (ImportSucceeded) the lesson takes the copy's names,
  /// counts and patterns and loses its net binding; otherwise the lesson
  /// stays exactly as it was.
  /// \returns fileResult the result of Read; when that is CSV_OK,
  /// lessonResult the header operation's result when it is not RLR_OK, else
  /// the pattern operation's.
  static SRawCsvResult Import(CLesson &lesson, const std::string &path, int columnSet,
                              int rules = CIR_COMMAND);

  /// Whether \p result of Import under \p rules (ECsvImportRules) means the
  /// lesson took the file's data: RLR_OK, and for one side also
  /// RLR_OUTPUTS_ZEROED or RLR_INPUTS_ZEROED; the script service's rules also
  /// accept RLR_NO_NUMBERS (the names are taken, no patterns).
  static bool ImportSucceeded(int columnSet, const SRawCsvResult &result,
                              int rules = CIR_COMMAND);

  /// The message box the export command shows for \p result, or nothing on
  /// success.
  static std::optional<SRawCsvMessage> GetExportMessage(const SRawCsvResult &result);
  /// The message box the import command of \p columnSet shows for
  /// \p result, or nothing on success.
  static std::optional<SRawCsvMessage> GetImportMessage(int columnSet,
                                                        const SRawCsvResult &result);

  //===--------------------------------------------------------------------===//
  // Steps (after Reset and the two sections are declared, or after Read)
  //===--------------------------------------------------------------------===//

  /// Declares the two sections for the header expected from the lesson (its
  /// column count of the column set; the first line when that count is 0)
  /// and reads the file. \returns the result of CSectionedCSVFile::Read.
  int Read() override;

  /// Appends the header names of all columns to "PATTERN FORMAT INFO" and
  /// sets its row length to their count and its values per line to the most
  /// values per line. \returns RLR_OK, or RLR_NOT_INITIALISED when the
  /// section is missing or there is no lesson.
  int WriteHeader();
  /// Appends every pattern's values of all columns to "PATTERNS" (a value a
  /// pattern does not have is 0.0; a current output is 0.0 unless the
  /// lesson's current outputs are valid); row length and values per line as
  /// WriteHeader. \returns as WriteHeader.
  int WritePatterns();
  /// WriteHeader for the inputs only.
  int WriteInputHeader();
  /// WritePatterns for the inputs only.
  int WriteInputPatterns();
  /// WriteHeader for the outputs only.
  int WriteOutputHeader();
  /// WritePatterns for the outputs only.
  int WriteOutputPatterns();

  /// All columns: the names read replace the lesson's names; the counts do
  /// not change. \returns RLR_NOT_INITIALISED (section missing, no lesson),
  /// RLR_MISMATCH when the number of names differs from the column count,
  /// RLR_NO_NAMES when there are none, else RLR_OK.
  int ReadHeader();
  /// All columns: cuts the numbers into records of input count + output
  /// count values and appends one pattern per record. \returns
  /// RLR_NOT_INITIALISED, RLR_OK when the lesson has no columns,
  /// RLR_NO_NUMBERS, RLR_MISMATCH for a partial record, else RLR_OK.
  int ReadPatterns();
  /// Inputs only: the lesson's input count becomes the number of names read
  /// (every pattern's inputs are resized with it) and the names replace the
  /// input names. \returns RLR_NOT_INITIALISED, RLR_NO_NAMES, else RLR_OK.
  int ReadInputHeader();
  /// Inputs only: record k of input count values goes into the inputs of
  /// pattern k; records past the last pattern append patterns of zeros
  /// (RLR_OUTPUTS_ZEROED when the lesson has output columns and its
  /// out data is enabled); patterns past the last record get all inputs 0.0
  /// (RLR_INPUTS_ZEROED). \returns RLR_NOT_INITIALISED, RLR_OK when
  /// there are no input columns, RLR_NO_NUMBERS, RLR_MISMATCH for a partial
  /// record, or the codes above, else RLR_OK.
  int ReadInputPatterns();
  /// ReadInputHeader for the outputs.
  int ReadOutputHeader();
  /// Outputs only, the mirror of ReadInputPatterns: appended patterns give
  /// RLR_INPUTS_ZEROED when the lesson has input columns; patterns
  /// past the last record get all outputs 0.0, which gives
  /// RLR_OUTPUTS_ZEROED when the out data is enabled.
  int ReadOutputPatterns();

private:
  /// Appends the header names of the inputs (when \p inputs) and the outputs
  /// (when \p outputs). \returns RLR_OK or RLR_NOT_INITIALISED.
  int WriteHeaderOf(bool inputs, bool outputs);
  /// Appends every pattern's values of the inputs and/or outputs.
  int WritePatternsOf(bool inputs, bool outputs);
  /// Replaces one side's names by those read (the count follows them).
  int ReadSideHeader(bool outputs);
  /// Puts records of one side into the patterns.
  int ReadSidePatterns(bool outputs);

  CLesson *m_lesson = nullptr;
  int64_t m_maxColumns = 0;
  int m_columnSet = RCS_ALL;
  bool m_withCurrentOutputs = false;
};

//===----------------------------------------------------------------------===//
// The lesson editor's raw CSV commands, after their file dialogs
//===----------------------------------------------------------------------===//

/// "Export Current Lesson (Raw CSV) ...", "... Inputs ..." and "... Outputs
/// ..." (\p columnSet), after the window's edits were committed and the file
/// and column limit dialogs were answered: under the editor lock, \p path
/// becomes the editor's CSV path and the current lesson's columns of the set
/// are exported without current outputs, at most \p maxColumns values per
/// line; a failure is reported in a message box; the window is refreshed.
/// \returns the export's result.
SRawCsvResult ExportCurrentLessonRaw(CLessonEditor &editor, const std::string &path,
                                     int64_t maxColumns, int columnSet);

/// "Import Current Lesson (Raw CSV) ...", "... Inputs ..." and "... Outputs
/// ..." (\p columnSet), after the file dialog was answered: under the editor
/// lock, \p path becomes the editor's CSV path and the file is imported into
/// the current lesson. A failure is reported in a message box and leaves the
/// lesson as it was; an import of one side that zeroed values of the other
/// is reported in a plain box, shown while the window's refreshing is off.
/// Then the editor follows the current lesson
/// (CLessonEditor::FollowImportedLesson).
/// \returns the import's result.
SRawCsvResult ImportCurrentLessonRaw(CLessonEditor &editor, const std::string &path,
                                     int columnSet);
