//===- SectionedCSVFile.cpp - CSV text in named sections or raw rows ------===//

#include "lessons/SectionedCSVFile.h"

#include "core/Constants.h"
#include "core/Utilities.h"
#include "platform/Exceptions.h"
#include "platform/TextFile.h"

#include <algorithm>

// Reads and writes a file as a list of sections held in memory, each with strings, numbers or
// text. In sectioned mode marker lines such as "[<NAME>]" switch between sections; in raw mode the
// sections are filled in their declared order, each up to its row length. Sections have to be
// declared before Read, which appends to them and puts them back on failure, and before Write,
// which prints them in the same order. Both fetch the separators anew at their start, and
// ParseLine and WriteSection rely on the values stored there.
KV_IMPLEMENT_DYNAMIC(CCSVFileSection, CObject)

//===----------------------------------------------------------------------===//
// CCSVFileSection
//===----------------------------------------------------------------------===//

CCSVFileSection::CCSVFileSection(const std::string &name, int32_t kind)
    : m_name(name), m_kind(kind) {}

// The kind is not checked: a string added to a number section is stored but not counted by
// GetValueCount, which looks at the list that belongs to the kind.
int64_t CCSVFileSection::AddString(const std::string &value) {
  m_strings.push_back(value);
  return int64_t(m_strings.size()) - 1;
}

int64_t CCSVFileSection::AddDouble(double value) {
  m_numbers.push_back(value);
  return int64_t(m_numbers.size()) - 1;
}

size_t CCSVFileSection::GetValueCount() const {
  return m_kind == CSK_NUMBERS ? m_numbers.size() : m_strings.size();
}

//===----------------------------------------------------------------------===//
// Helpers
//===----------------------------------------------------------------------===//

namespace {

/// The writer hands its text to the file whenever it holds this much.
constexpr size_t kWriteChunk = 10000;

/// Characters that occur in numbers as they are written or read; a list
/// separator among them would cut numbers apart.
constexpr std::string_view kNumberCharacters = "0123456789+-eE";

/// When \p line is a marker line, stores the section name in \p name and
/// returns true: the line holds "[<", and ">]" begins at least one character
/// after it; the name is the text between the first "[<" and that ">]".
bool ParseMarker(const std::string &line, std::string &name) {
  size_t open = line.find(CSectionedCSVFile::kMarkerOpen);
  if (open == std::string::npos)
    return false;
  size_t nameStart = open + CSectionedCSVFile::kMarkerOpen.size();
  // Searching from one character further on demands a name of at least one character: "[<A>]"
  // gives "A", while "[<>]" is no marker and counts as data.
  size_t close = line.find(CSectionedCSVFile::kMarkerClose, nameStart + 1);
  if (close == std::string::npos)
    return false;
  name = line.substr(nameStart, close - nameStart);
  return true;
}

/// The marker line of section \p name, with its line end.
std::string MarkerLine(std::string_view name) {
  std::string line(CSectionedCSVFile::kMarkerOpen);
  line += name;
  line += CSectionedCSVFile::kMarkerClose;
  line += '\n';
  return line;
}

/// Calls \p take with every value of the data line \p line: the texts between
/// separators (\p listSeparator or TAB) without their leading blanks; empty
/// values are dropped. Stops and returns false as soon as \p take does.
template <class Take>
bool ForEachValue(std::string_view line, char listSeparator, Take take) {
  size_t start = 0;
  // The bound includes line.size(), so an empty rest after a final separator is still visited and
  // then dropped. With ';' as separator, "1; 2;;3" gives "1", "2" and "3"; blanks behind a value
  // stay part of it.
  while (start <= line.size()) {
    size_t end = start;
    while (end < line.size() && line[end] != listSeparator && line[end] != '\t')
      ++end;
    std::string_view value = line.substr(start, end - start);
    size_t first = value.find_first_not_of(' ');
    if (first != std::string_view::npos && !take(value.substr(first)))
      return false;
    start = end + 1;
  }
  return true;
}

/// The values a section held before a read, to put it back when the read
/// fails.
struct SSectionMark {
  size_t strings;
  size_t numbers;
  std::string text; ///< the text entry of a text section
  bool inFile;
};

/// Cuts \p line, as text mode read it up to its LF, at every lone CR: a CR
/// that other characters of the line follow. The CRs at its end stay with
/// the last piece, as text mode leaves them. Returns the pieces in reverse
/// order; nothing for a line without a lone CR.
std::vector<std::string> CutAtLoneCRs(const std::string &line) {
  // For "a\rb\r" the last other character is at 2 and the first CR at 1, so the line is cut into
  // "a" and "b\r", returned as "b\r", "a". A line with CRs just at its end, or with nothing but
  // CRs, gives no pieces.
  const size_t end = line.find_last_not_of('\r');
  if (end == std::string::npos || line.find('\r') > end)
    return {};
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t cr; (cr = line.find('\r', start)) < end; start = cr + 1)
    pieces.push_back(line.substr(start, cr - start));
  pieces.push_back(line.substr(start));
  std::reverse(pieces.begin(), pieces.end());
  return pieces;
}

} // namespace

//===----------------------------------------------------------------------===//
// CSectionedCSVFile
//===----------------------------------------------------------------------===//

CSectionedCSVFile::CSectionedCSVFile() { Reset(); }

CSectionedCSVFile::~CSectionedCSVFile() { Reset(); }

// The path and the raw mode stay, which callers rely on when they set the path first. Pointers
// from FindSection or GetSection are dangling afterwards.
void CSectionedCSVFile::Reset() {
  m_sections.clear();
  m_startSection.clear();
  m_endSection = kDefaultEndSection;
  m_currentSection = nullptr;
  m_currentIndex = 0;
}

int64_t CSectionedCSVFile::AddSection(const std::string &name, int32_t kind,
                                      int64_t rowLength) {
  // Each section is a heap object of its own, so pointers to it stay valid when more are added.
  // Names are not checked for duplicates; FindSection returns the first match.
  auto section = std::make_unique<CCSVFileSection>(name, kind);
  section->SetRowLength(rowLength);
  m_sections.push_back(std::move(section));
  return int64_t(m_sections.size()) - 1;
}

CCSVFileSection *CSectionedCSVFile::FindSection(const std::string &name) const {
  for (const auto &section : m_sections)
    if (section->GetName() == name)
      return section.get();
  return nullptr;
}

CCSVFileSection *CSectionedCSVFile::GetSection(size_t index) const {
  return index < m_sections.size() ? m_sections[index].get() : nullptr;
}

bool CSectionedCSVFile::AreSeparatorsUsable(const std::string &listSeparator,
                                            const std::string &decimalSeparator) {
  if (listSeparator.size() != 1 || decimalSeparator.size() != 1)
    return false;
  char list = listSeparator[0];
  char decimal = decimalSeparator[0];
  if (decimal != '.' && decimal != ',')
    return false;
  // The pair ';' and ',' passes, while ',' and ',' fails, as 1,5 could then be one number or two.
  // The last test refuses a separator such as 'e', which would cut 1e5 apart.
  if (list == decimal || list == ' ' || list == '\r' || list == '\n')
    return false;
  return kNumberCharacters.find(list) == std::string_view::npos;
}

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

int CSectionedCSVFile::Read() {
  m_currentSection = nullptr;
  m_currentIndex = 0;
  std::string list = GetCsvListSeparator();
  std::string decimal = GetCsvDecimalSeparator();
  if (!AreSeparatorsUsable(list, decimal))
    return CSV_CONVERSION_ERROR;
  m_listSeparator = list[0];
  m_decimalSeparator = decimal[0];

  CTextFile file;
  if (!file.Open(m_filePath, CFile::modeRead | CFile::shareDenyNone | CFile::typeText))
    return CSV_FILE_ERROR;
  m_pendingLines.clear();
  m_atFileStart = true;

  // Reading appends to what the sections hold, so sizes are enough to undo it for strings and
  // numbers. A text section grows inside its first entry instead, so that entry is copied.
  std::vector<SSectionMark> marks;
  marks.reserve(m_sections.size());
  for (const auto &section : m_sections) {
    const auto &strings = section->GetStrings();
    marks.push_back({strings.size(), section->GetNumbers().size(),
                     section->GetKind() == CSK_TEXT && !strings.empty() ? strings[0]
                                                                        : std::string(),
                     section->IsInFile()});
  }

  int result;
  // An exception while reading becomes a result code, so the rollback below runs for it too.
  try {
    result = m_rawMode ? ReadRaw(file) : ReadSectioned(file);
  } catch (const CException &) {
    result = CSV_FILE_ERROR;
  }
  file.Abort();
  m_currentSection = nullptr;
  m_pendingLines.clear();
  // kEndOfData is an internal state that ends the read loops; callers see it as CSV_OK.
  if (result == kEndOfData)
    result = CSV_OK;
  if (result == CSV_OK)
    return result;

  // A failed read leaves every section as it was.
  for (size_t i = 0; i < m_sections.size(); ++i) {
    CCSVFileSection &section = *m_sections[i];
    section.GetStrings().resize(marks[i].strings);
    section.GetNumbers().resize(marks[i].numbers);
    // Cutting the list back cannot shorten the first entry, so its earlier text is put back by
    // hand.
    if (section.GetKind() == CSK_TEXT && marks[i].strings > 0)
      section.GetStrings()[0] = std::move(marks[i].text);
    section.SetInFile(marks[i].inFile);
  }
  return result;
}

bool CSectionedCSVFile::ReadLine(CTextFile &file, std::string &line) {
  if (!m_pendingLines.empty()) {
    line = std::move(m_pendingLines.back());
    m_pendingLines.pop_back();
    return true;
  }
  if (!file.ReadString(line))
    return false;
  // Just the first line of the file is tested, so the same bytes further down stay part of the
  // data.
  if (m_atFileStart && line.starts_with(kUtf8ByteOrderMark))
    line.erase(0, kUtf8ByteOrderMark.size());
  m_atFileStart = false;
  m_pendingLines = CutAtLoneCRs(line);
  if (m_pendingLines.empty())
    return true;
  // The pieces are in reverse order, so taking them from the back hands them out in file order,
  // one per call.
  line = std::move(m_pendingLines.back());
  m_pendingLines.pop_back();
  return true;
}

void CSectionedCSVFile::EnterSection(CCSVFileSection *section) {
  m_currentSection = section;
  section->SetInFile(true);
}

int CSectionedCSVFile::ReadSectioned(CTextFile &file) {
  std::string line;
  std::string name;
  if (!m_startSection.empty()) {
    for (;;) {
      if (!ReadLine(file, line))
        return CSV_START_NOT_FOUND;
      if (ParseMarker(line, name) && name == m_startSection)
        break;
    }
  }
  // The two steps alternate: the first skips lines until a declared section is entered, the second
  // reads until the marker of an undeclared section. Any state but kNextSection is the end of the
  // data or an error and ends the read.
  for (;;) {
    int state = SeekDeclaredSection(file);
    if (state != kNextSection)
      return state;
    state = ReadSectionLines(file);
    if (state != kNextSection)
      return state;
  }
}

int CSectionedCSVFile::SeekDeclaredSection(CTextFile &file) {
  std::string line;
  std::string name;
  while (ReadLine(file, line)) {
    if (!ParseMarker(line, name))
      continue;
    // The end marker is optional, since the end of the file gives the same state. The end name is
    // compared first, so a declared section of that name is not entered.
    if (name == m_endSection)
      return kEndOfData;
    if (CCSVFileSection *section = FindSection(name)) {
      EnterSection(section);
      return kNextSection;
    }
  }
  return kEndOfData;
}

int CSectionedCSVFile::ReadSectionLines(CTextFile &file) {
  std::string line;
  std::string name;
  while (ReadLine(file, line)) {
    if (line.empty())
      continue;
    if (ParseMarker(line, name)) {
      if (name == m_endSection)
        return kEndOfData;
      CCSVFileSection *section = FindSection(name);
      // The lines of an undeclared section must not go into the section before it, so control
      // returns to SeekDeclaredSection, which skips them.
      if (!section) {
        m_currentSection = nullptr;
        return kNextSection;
      }
      EnterSection(section);
      continue;
    }
    if (int result = ParseLine(line); result != CSV_OK)
      return result;
  }
  return kEndOfData;
}

int CSectionedCSVFile::ReadRaw(CTextFile &file) {
  if (m_sections.empty())
    return CSV_NOTHING_DECLARED;
  m_currentIndex = 0;
  m_currentSection = m_sections[0].get();
  std::string line;
  for (;;) {
    int64_t rowLength = m_currentSection->GetRowLength();
    // Checked before a line is fetched, so a full section takes no further line. Lines are not
    // split: with row length 5, lines of 3 and 4 values leave 7 in the section. Row length 0 takes
    // the rest of the file; lines after the last full section are ignored.
    if (rowLength > 0 && m_currentSection->GetValueCount() >= uint64_t(rowLength)) {
      if (size_t(++m_currentIndex) >= m_sections.size())
        return kEndOfData;
      m_currentSection = m_sections[size_t(m_currentIndex)].get();
      continue;
    }
    if (!ReadLine(file, line))
      return kEndOfData;
    if (line.empty())
      continue;
    m_currentSection->SetInFile(true);
    if (int result = ParseLine(line); result != CSV_OK)
      return result;
  }
}

int CSectionedCSVFile::ParseLine(const std::string &line) {
  CCSVFileSection &section = *m_currentSection;
  switch (section.GetKind()) {
  case CSK_TEXT: {
    std::string text = line;
    // Separators are removed from text, so "Hello;;" and "World;" become "Hello\nWorld" in the
    // first entry, and a line of separators alone adds no text.
    text.erase(std::remove(text.begin(), text.end(), m_listSeparator), text.end());
    auto &strings = section.GetStrings();
    if (strings.empty())
      section.AddString(std::string());
    if (text.empty())
      return CSV_OK;
    if (strings[0].empty())
      strings[0] = std::move(text);
    else
      strings[0] += '\n' + text;
    return CSV_OK;
  }
  case CSK_STRINGS:
    ForEachValue(line, m_listSeparator, [&](std::string_view value) {
      section.AddString(std::string(value));
      return true;
    });
    return CSV_OK;
  case CSK_NUMBERS: {
    // Values before the bad one have already been added; Read cuts them off again when it sees the
    // error.
    bool converted = ForEachValue(line, m_listSeparator, [&](std::string_view value) {
      double number = 0.0;
      if (!ParseNumber(std::string(value), number, m_decimalSeparator))
        return false;
      section.AddDouble(number);
      return true;
    });
    return converted ? CSV_OK : CSV_CONVERSION_ERROR;
  }
  default:
    return CSV_OK;
  }
}

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

std::string WithWriteFailure(const std::string &text, int fileResult,
                             const std::string &failure) {
  // Without a reason the text stays as it is.
  if (failure.empty())
    return text;
  return text + "\r\n\r\nThe file could not be " +
         (fileResult == CSV_FILE_ERROR ? "created: " : "written: ") + failure;
}

int CSectionedCSVFile::Write() {
  m_currentSection = nullptr;
  m_writeFailure.clear();
  std::string list = GetCsvListSeparator();
  std::string decimal = GetCsvDecimalSeparator();
  // Checked before the file is opened, because modeCreate would empty an existing file.
  if (!AreSeparatorsUsable(list, decimal)) {
    m_writeFailure = "the CSV list and decimal separators cannot keep numbers apart";
    return CSV_CONVERSION_ERROR;
  }
  m_listSeparator = list[0];
  m_decimalSeparator = decimal[0];

  CTextFile file;
  CFileException openError(CFileException::none, m_filePath);
  if (!file.Open(m_filePath,
                 CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite | CFile::typeText,
                 &openError)) {
    m_writeFailure = openError.GetReason();
    return CSV_FILE_ERROR;
  }
  try {
    if (!m_rawMode) {
      file.WriteString(g_aboutText);
      file.WriteString("\n");
      file.WriteLine(kFormatTitle);
      file.WriteString("\n");
      if (!m_startSection.empty()) {
        file.WriteString(MarkerLine(m_startSection));
        file.WriteString("\n");
      }
    }
    for (const auto &section : m_sections) {
      m_currentSection = section.get();
      WriteSection(file, *section);
      if (!m_rawMode)
        file.WriteString("\n");
    }
    m_currentSection = nullptr;
    if (!m_rawMode && !m_endSection.empty())
      file.WriteString(MarkerLine(m_endSection));
    // Close is inside the try, so an exception it throws is also reported as CSV_WRITE_ERROR.
    file.Close();
  } catch (const CFileException &error) {
    m_currentSection = nullptr;
    file.Abort();
    m_writeFailure = error.GetReason();
    return CSV_WRITE_ERROR;
  } catch (const CException &error) {
    m_currentSection = nullptr;
    file.Abort();
    m_writeFailure = error.what();
    return CSV_WRITE_ERROR;
  }
  return CSV_OK;
}

void CSectionedCSVFile::WriteSection(CTextFile &file, const CCSVFileSection &section) {
  std::string buffer;
  if (!m_rawMode)
    buffer = MarkerLine(section.GetName());

  const int32_t kind = section.GetKind();
  if (kind == CSK_TEXT) {
    for (const std::string &entry : section.GetStrings()) {
      buffer += entry;
      buffer += '\n';
    }
    file.WriteString(buffer);
    return;
  }
  // For an unknown kind just the marker line is written, and in raw mode nothing.
  if (kind != CSK_STRINGS && kind != CSK_NUMBERS) {
    file.WriteString(buffer);
    return;
  }

  // Rows of R values, each spread over lines of at most P values; a row that
  // takes more than one line is followed by an empty line (two when its last
  // value also ended a line).
  const size_t count = section.GetValueCount();
  const int64_t rowLength = std::max<int64_t>(section.GetRowLength(), 0);
  const int64_t valuesPerLine = std::max<int64_t>(section.GetValuesPerLine(), 0);
  // A limit from 1 to the row length is used; 0 or a larger one means whole rows. If the row
  // length is 0 too, each value ends its line, since lineCount >= 0 holds at once.
  const int64_t perLine =
      valuesPerLine != 0 && valuesPerLine <= rowLength ? valuesPerLine : rowLength;
  int64_t lineCount = 0;
  int64_t rowCount = 0;
  bool lineEndedInRow = false;
  for (size_t j = 0; j < count; ++j) {
    if (kind == CSK_NUMBERS)
      buffer += FormatDouble(section.GetNumbers()[j], m_decimalSeparator);
    else
      buffer += section.GetStrings()[j];
    ++lineCount;
    ++rowCount;
    bool lineEnded = false;
    if (lineCount >= perLine || j + 1 == count) {
      buffer += '\n';
      lineEndedInRow = true;
      lineEnded = true;
      lineCount = 0;
    }
    // Runs just for rows that are split. With R = 5 and P = 2 the lines hold 2, 2 and 1 values;
    // the first '\n' ends the line of the fifth value and the second leaves an empty line. With R
    // = 4 the fourth value has already ended its line, so two empty lines follow. Reading skips
    // empty lines.
    if (perLine != rowLength && rowCount >= rowLength) {
      buffer += '\n';
      if (lineEndedInRow)
        buffer += '\n';
      lineCount = 0;
      rowCount = 0;
      // The separator is added just where the line goes on, so no line ends with one.
      lineEndedInRow = false;
    } else if (!lineEnded) {
      buffer += m_listSeparator;
    }
    // Keeps the buffer small for long sections; the rest is written after the loop.
    if (buffer.size() >= kWriteChunk) {
      file.WriteString(buffer);
      buffer.clear();
    }
  }
  file.WriteString(buffer);
}
