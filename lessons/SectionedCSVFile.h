//===- SectionedCSVFile.h - CSV text in named sections or raw rows -*- C++ -*-===//
//
// Every CSV file Kelvanor reads or writes goes through CSectionedCSVFile: the
// lesson CSV, the raw lesson table, the net export and the chart export. The
// file is 8-bit text with CR LF line ends and has two modes.
//
// Sectioned mode (the default) writes
//
//   the About text (two lines)
//   Sectioned CSV File
//   <empty line>
//   [<start section>]            only when a start section is named
//   <empty line>
//   [<section name>]             for every declared section, in order:
//   value lines                    its marker, its values,
//   <empty line>                   one empty line
//   [<END>]                      only when an end section is named
//
// and reads only the declared sections of a file, skipping every other
// section and the leading lines. Raw mode writes and reads the declared
// sections as plain rows one after another: no leading lines, no markers, no
// empty lines, so that the file opens directly in a spreadsheet.
//
// Values on a line are separated by the CSV list separator (or a TAB when
// reading); numbers use the CSV decimal separator (GetCsvListSeparator,
// GetCsvDecimalSeparator). There is no quoting: a string value cannot hold a
// separator.
//
// A reader takes LF, CR LF and a lone CR (the line end of older Macintosh
// programs) as line ends alike. A CR right before a line's CR LF stays part
// of the line, as text mode reads it: an empty line inside a text section is
// written so and reads back as a line holding that CR. A UTF-8 byte-order
// mark at the start of the file is skipped.
//
// Usage for an export: set the path (and raw mode), Reset, AddSection for each
// section, set the start section, fill the sections (FindSection, AddString,
// AddDouble, row layout), Write. For an import: set the path, Reset, declare
// the sections and the start section, Read, take the values from the sections.
// Derived files (lesson, raw lesson, net and chart files) know which sections
// exist and what their values mean.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CTextFile;

/// The kind of values a CSV file section holds.
enum ECsvSectionKind : int32_t {
  CSK_TEXT = 0,    ///< free text: one string entry holding every line
  CSK_STRINGS = 1, ///< string values
  CSK_NUMBERS = 2, ///< number values
};

/// Result codes of CSectionedCSVFile::Read and CSectionedCSVFile::Write.
enum ECsvFileResult : int {
  CSV_OK = 0,               ///< success
  CSV_START_NOT_FOUND = 1,  ///< Read: the start section does not occur
  CSV_FILE_ERROR = 2,       ///< the file cannot be opened, or reading a line failed
  CSV_WRITE_ERROR = 3,      ///< Write: writing or saving the file failed
  CSV_CONVERSION_ERROR = 4, ///< numbers cannot be converted (unusable separators)
  CSV_NOTHING_DECLARED = 5, ///< Read in raw mode without a declared section
};

/// \p text followed, after an empty line, by why a Write that ended with
/// \p fileResult failed (\p failure: "the file could not be created: ..."
/// for CSV_FILE_ERROR, "the file could not be written: ..." otherwise);
/// \p text alone when \p failure is empty.
std::string WithWriteFailure(const std::string &text, int fileResult,
                             const std::string &failure);

/// One declared section of a sectioned CSV file: its name, its kind and the
/// values it holds (read from a file, or to be written to one).
class CCSVFileSection : public CObject {
  KV_DECLARE_DYNAMIC(CCSVFileSection)

public:
  /// Most values the writer puts on one line after construction.
  static constexpr int64_t kDefaultValuesPerLine = 256;

  /// A section named \p name of kind \p kind (ECsvSectionKind; other kinds are
  /// accepted, take no data when read and write only their marker), with no
  /// values, 256 values per line and row length 1.
  CCSVFileSection(const std::string &name, int32_t kind);

  /// The section name: the text between "[<" and ">]" of its marker line.
  const std::string &GetName() const { return m_name; }
  /// The kind (ECsvSectionKind).
  int32_t GetKind() const { return m_kind; }

  /// Appends a copy of \p value to the strings; returns its index. A text
  /// section keeps its whole text in its first string.
  int64_t AddString(const std::string &value);
  /// Appends \p value to the numbers; returns its index.
  int64_t AddDouble(double value);

  /// The string values (for a text section, one entry with the whole text).
  const std::vector<std::string> &GetStrings() const { return m_strings; }
  std::vector<std::string> &GetStrings() { return m_strings; }
  /// The number values.
  const std::vector<double> &GetNumbers() const { return m_numbers; }
  std::vector<double> &GetNumbers() { return m_numbers; }
  /// The number of values the section holds: numbers for a number section,
  /// strings otherwise.
  size_t GetValueCount() const;

  /// Most values the writer puts on one line (see CSectionedCSVFile::Write);
  /// 0 puts a whole row on one line. A negative value counts as 0.
  int64_t GetValuesPerLine() const { return m_valuesPerLine; }
  void SetValuesPerLine(int64_t count) { m_valuesPerLine = count; }
  /// Values that form one row when writing; values the section takes before
  /// the next section starts when reading in raw mode. 0 means no limit; a
  /// negative value counts as 0.
  int64_t GetRowLength() const { return m_rowLength; }
  void SetRowLength(int64_t length) { m_rowLength = length; }

  /// Whether a successful CSectionedCSVFile::Read met the section in its
  /// file: its marker (sectioned mode) or a line it took (raw mode). An
  /// empty section of a file is there; a file without the section leaves
  /// it false.
  bool IsInFile() const { return m_inFile; }
  void SetInFile(bool inFile) { m_inFile = inFile; }

private:
  std::string m_name;
  int32_t m_kind;
  std::vector<std::string> m_strings;
  std::vector<double> m_numbers;
  int64_t m_valuesPerLine = kDefaultValuesPerLine;
  int64_t m_rowLength = 1;
  bool m_inFile = false;
};

/// A CSV text file made of declared sections, in sectioned or raw mode (see
/// the file comment). Used by one thread at a time, for one import or export;
/// the file is open only inside Read and Write. The CSV separator settings
/// must not change during a Read or Write.
class CSectionedCSVFile {
public:
  /// Opening of a marker line.
  static constexpr std::string_view kMarkerOpen = "[<";
  /// Closing of a marker line.
  static constexpr std::string_view kMarkerClose = ">]";
  /// The end section after Reset.
  static constexpr std::string_view kDefaultEndSection = "END";
  /// The format title, line 3 of a file in sectioned mode.
  static constexpr std::string_view kFormatTitle = "Sectioned CSV File";

  /// An empty file object: no path, no sections, sectioned mode, no start
  /// section, end section "END".
  CSectionedCSVFile();
  /// Deletes the sections.
  virtual ~CSectionedCSVFile();
  CSectionedCSVFile(const CSectionedCSVFile &) = delete;
  CSectionedCSVFile &operator=(const CSectionedCSVFile &) = delete;

  /// Deletes every section; the start section becomes empty and the end
  /// section "END"; no section is current. Raw mode and the path stay.
  void Reset();

  /// Appends a new section \p name of \p kind (ECsvSectionKind) whose row
  /// length is \p rowLength. Returns the new section's index.
  int64_t AddSection(const std::string &name, int32_t kind, int64_t rowLength);
  /// Returns the first section whose name equals \p name exactly
  /// (case-sensitive), or nullptr.
  CCSVFileSection *FindSection(const std::string &name) const;
  /// The number of declared sections.
  size_t GetSectionCount() const { return m_sections.size(); }
  /// Section \p index in declaration order, or nullptr past the last.
  CCSVFileSection *GetSection(size_t index) const;

  /// Reads the file at the path into the declared sections; values are
  /// appended to what the sections hold, so a section that occurs twice
  /// collects both. Sectioned mode: skips to the start section (when named),
  /// then reads every declared section up to the end section's marker or the
  /// end of the file; other sections and lines outside sections are skipped.
  /// Raw mode: fills the sections in declaration order, each taking whole
  /// lines until it holds its row length of values (0: every remaining line).
  /// \returns CSV_OK; CSV_START_NOT_FOUND when the start section does not
  /// occur; CSV_FILE_ERROR when the file cannot be opened or a read fails;
  /// CSV_CONVERSION_ERROR when the separator settings cannot keep numbers
  /// apart (see AreSeparatorsUsable); CSV_NOTHING_DECLARED in raw mode with
  /// no section. On any result but CSV_OK every section holds exactly what it
  /// held before the call.
  virtual int Read();

  /// Writes the declared sections to the file at the path (see the file
  /// comment for the layout and Write's row layout rules). The file is saved
  /// safely: an existing file is replaced only when everything was written.
  /// \returns CSV_OK; CSV_FILE_ERROR when the file cannot be created;
  /// CSV_WRITE_ERROR when writing or saving fails (an existing file then
  /// stays as it was); CSV_CONVERSION_ERROR, writing nothing, when the
  /// separator settings cannot keep numbers apart.
  virtual int Write();
  /// Why the last Write failed, to be shown after the file's name ("access
  /// denied (Permission denied)", "not a regular file (a FIFO, a device or a
  /// socket)"); "" after a Write that succeeded.
  const std::string &GetWriteFailure() const { return m_writeFailure; }

  /// Whether a list separator \p listSeparator and decimal separator
  /// \p decimalSeparator keep every number apart: each is exactly one
  /// character, the decimal separator is "," or ".", and the list separator
  /// differs from it and is none of the characters a number is written or
  /// read with (digits, '+', '-', 'e', 'E') nor a blank, CR or LF.
  static bool AreSeparatorsUsable(const std::string &listSeparator,
                                  const std::string &decimalSeparator);

  /// The file that Read and Write open.
  const std::string &GetFilePath() const { return m_filePath; }
  void SetFilePath(const std::string &path) { m_filePath = path; }
  /// The start section's name; "" for none.
  const std::string &GetStartSection() const { return m_startSection; }
  void SetStartSection(const std::string &name) { m_startSection = name; }
  /// The end section's name; "" for none.
  const std::string &GetEndSection() const { return m_endSection; }
  void SetEndSection(const std::string &name) { m_endSection = name; }
  /// Whether the file is in raw mode (false: sectioned mode).
  bool IsRawMode() const { return m_rawMode; }
  void SetRawMode(bool raw) { m_rawMode = raw; }

protected:
  /// Reads the next line of \p file into \p line (without its line end; see
  /// the file comment for the line ends) and returns true, or returns false
  /// at the end of the file. Every line Read takes comes through here.
  /// Throws CFileException when reading fails.
  virtual bool ReadLine(CTextFile &file, std::string &line);

private:
  /// Internal results of the line readers beside ECsvFileResult.
  enum EReadState : int {
    kEndOfData = -1,   ///< the end section or the end of the file
    kNextSection = -2, ///< a marker of an undeclared section
  };

  /// Reads in sectioned mode; returns an ECsvFileResult or kEndOfData.
  int ReadSectioned(CTextFile &file);
  /// Reads in raw mode; returns an ECsvFileResult or kEndOfData.
  int ReadRaw(CTextFile &file);
  /// Skips lines up to the marker of the end section or of a declared
  /// section, which becomes current. Returns kEndOfData or kNextSection.
  int SeekDeclaredSection(CTextFile &file);
  /// Reads the lines of the current section and of declared sections that
  /// follow it. Returns kEndOfData, kNextSection at the marker of an
  /// undeclared section, or CSV_CONVERSION_ERROR.
  int ReadSectionLines(CTextFile &file);
  /// Gives the data line \p line to the current section by its kind; returns
  /// CSV_OK or CSV_CONVERSION_ERROR.
  int ParseLine(const std::string &line);
  /// Makes \p section the current one and notes that the file holds it.
  void EnterSection(CCSVFileSection *section);

  /// Appends the marker line, the values and the row layout of \p section to
  /// \p file. Throws CFileException when writing fails.
  void WriteSection(CTextFile &file, const CCSVFileSection &section);

  std::string m_filePath;
  std::string m_startSection;
  std::string m_endSection;
  std::vector<std::unique_ptr<CCSVFileSection>> m_sections;
  CCSVFileSection *m_currentSection = nullptr;
  int64_t m_currentIndex = 0;
  bool m_rawMode = false;
  /// Lines of a line read from the file that held lone CRs, still to be
  /// handed out, in reverse order.
  std::vector<std::string> m_pendingLines;
  /// No line of the file has been read yet (its byte-order mark is skipped).
  bool m_atFileStart = true;
  char m_listSeparator = ';';    ///< taken when Read or Write starts
  char m_decimalSeparator = '.'; ///< taken when Read or Write starts
  std::string m_writeFailure;
};
