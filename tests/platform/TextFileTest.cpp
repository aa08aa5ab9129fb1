/*
 * Checks reading and writing of text files against the exact bytes on disk. Plain binary streams
 * prepare or inspect the file, and CTextFile does the other half of each round trip. Text mode
 * writes CR LF and accepts CR LF or LF when reading, while binary mode leaves bytes alone. Further
 * cases cover positions while data is buffered, what a file holds when it is destroyed without
 * Close, and reading with a length limit.
 */
#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test a new folder of its own with one file path in it, and removes the folder
// afterwards.
class CTextFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kvtext-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string must be writable and m_dir can be
    // taken from it only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_path = (m_dir / "t.txt").string();
  }
  void TearDown() override {
    // With an error code, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
  }

  void WriteRaw(const std::string &bytes) const {
    // Truncating lets a test write one case after another to the same path.
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::string ReadRaw() const {
    std::ifstream in(m_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> ReadLines(unsigned flags = CFile::modeRead) const {
    CTextFile file;
    // The ASSERT macros return without a value, so they cannot be used in a function that returns
    // one.
    EXPECT_TRUE(file.Open(m_path, flags));
    std::vector<std::string> lines;
    std::string line;
    while (file.ReadString(line))
      lines.push_back(line);
    return lines;
  }

  fs::path m_dir;
  std::string m_path;
};

} // namespace

TEST_F(CTextFileTest, WritesLinesWithCrLf) {
  CTextFile file;
  ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeWrite));
  EXPECT_TRUE(file.IsTextMode());
  file.WriteLine("first");
  // The bare LF gains a CR and "b" stays an open line, which the WriteLine("") below ends.
  file.WriteString("a\nb");
  file.WriteLine("");
  file.WriteString("cr\r\n"); // a CR in the text is written unchanged
  file.Close();
  EXPECT_EQ(ReadRaw(), "first\r\na\r\nb\r\ncr\r\r\n");
}

TEST_F(CTextFileTest, ReadsCrLfAndLfLines) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A line end closes a line and does not begin another: "one\r\ntwo\r\n" gives two lines, not
  // three, and "\r\n\n" gives two empty ones.
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo\n", {"one", "two"}},
      {"mixed\r\nlf\nlast", {"mixed", "lf", "last"}},
      {"\r\n\n", {"", ""}},
      {"cr\r\r\nx", {"cr\r", "x"}},   // the CR before CR LF stays
      {"lone\rcr\n", {"lone\rcr"}}, // a lone CR is text
  };
  for (const Case &c : cases) {
    WriteRaw(c.bytes);
    EXPECT_EQ(ReadLines(), c.lines) << "input: " << c.bytes;
  }
}

TEST_F(CTextFileTest, CrLfSplitAcrossTheReadBuffer) {
  std::string bytes(4095, 'x'); // the CR is the buffer's last byte
  bytes += "\r\nnext\r\n";
  WriteRaw(bytes);
  std::vector<std::string> lines = ReadLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(4095, 'x'));
  EXPECT_EQ(lines[1], "next");
}

TEST_F(CTextFileTest, BinaryModePassesBytesUnchanged) {
  CTextFile file;
  ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary));
  EXPECT_FALSE(file.IsTextMode());
  file.WriteString("a\nb\r\n");
  // Five bytes, as the first LF got no CR; text mode would have added one.
  EXPECT_EQ(file.GetPosition(), 5u);
  EXPECT_EQ(file.GetLength(), 5u);
  file.SeekToBegin();
  char buffer[8];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer, 5), "a\nb\r\n");
  file.Close();
  EXPECT_EQ(ReadRaw(), "a\nb\r\n");
  // In binary mode only the LF is taken off, so the CR stays as part of "b\r".
  EXPECT_EQ(ReadLines(CFile::modeRead | CFile::typeBinary), (std::vector<std::string>{"a", "b\r"}));
}

TEST_F(CTextFileTest, PositionsCountBufferedBytes) {
  WriteRaw("line1\r\nline2\r\n");
  CTextFile file;
  ASSERT_TRUE(file.Open(m_path, CFile::modeReadWrite));
  std::string line;
  ASSERT_TRUE(file.ReadString(line));
  // "line1\r\n" is 7 bytes. The position counts what the caller has taken, however far the buffer
  // has read ahead.
  EXPECT_EQ(file.GetPosition(), 7u);
  EXPECT_EQ(file.GetReadLimit(), 7u);
  file.Write("LINE2", 5); // overwrites from the logical position
  EXPECT_EQ(file.GetPosition(), 12u);
  // The step counts from the position after the write: 12 - 5 = 7, the start of "LINE2".
  EXPECT_EQ(file.Seek(-5, CFile::current), 7u);
  ASSERT_TRUE(file.ReadString(line));
  EXPECT_EQ(line, "LINE2");
  EXPECT_FALSE(file.ReadString(line));
  EXPECT_EQ(line, "LINE2"); // unchanged at the end
  file.Close();
  EXPECT_EQ(ReadRaw(), "line1\r\nLINE2\r\n");
}

TEST_F(CTextFileTest, SavesSafely) {
  WriteRaw("old\r\n");
  {
    CTextFile file;
    // Creating without modeNoTruncate replaces the old content only once Close is called.
    ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeWrite));
    file.WriteLine("unfinished");
  } // destroyed without Close: the old file stays
  EXPECT_EQ(ReadRaw(), "old\r\n");
  {
    CTextFile file;
    // With modeNoTruncate the existing content is kept and changed in place, so there is no old
    // version to fall back on.
    ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
    file.SeekToEnd();
    file.WriteLine("appended");
  } // destroyed without Close: a plain open file is written and closed
  EXPECT_EQ(ReadRaw(), "old\r\nappended\r\n");
}

TEST_F(CTextFileTest, ALineLongerThanItsLimitIsNotTaken) {
  WriteRaw("12345\r\n123456\r\nlast");
  CTextFile file;
  ASSERT_TRUE(file.Open(m_path, CFile::modeRead));
  // A marker value that shows whether a call has touched the string.
  std::string line = "kept";
  EXPECT_EQ(file.ReadLineUpTo(line, 5), CTextFile::ELineRead::line);
  EXPECT_EQ(line, "12345") << "a line of exactly the limit";
  line = "kept";
  // The sixth byte has to be read to learn that the line is too long, and it is not given back.
  EXPECT_EQ(file.ReadLineUpTo(line, 5), CTextFile::ELineRead::tooLong);
  EXPECT_EQ(line, "kept");
  // The rest of that line: the byte that went past the limit was taken.
  EXPECT_EQ(file.ReadLineUpTo(line, 5), CTextFile::ELineRead::line);
  // Of "123456\r\n" only the CR LF was left, which reads as an empty line.
  EXPECT_EQ(line, "");
  EXPECT_EQ(file.ReadLineUpTo(line, 5), CTextFile::ELineRead::line);
  // A last line without a line end still counts as a line; the end is reported by the next call.
  EXPECT_EQ(line, "last");
  EXPECT_EQ(file.ReadLineUpTo(line, 5), CTextFile::ELineRead::endOfFile);
}
