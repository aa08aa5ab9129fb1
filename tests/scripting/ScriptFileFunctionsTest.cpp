// The script functions for folders, files, numbers from text, the random
// number, the CSV separators and the file passwords, on the real engine and
// as plain functions.

#include "ScriptTestSupport.h"

#include "core/Encryption.h"
#include "core/UniformRandom.h"
#include "core/Utilities.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "scripting/ScriptFileFunctions.h"
#include "support/GermanLocale.h"

#include <climits>
#include <cmath>

namespace {

using scripttest::ScriptDocumentTest;
using scripttest::ScriptHostTest;

//===----------------------------------------------------------------------===//
// Numbers from text
//===----------------------------------------------------------------------===//

struct SDoubleCase {
  const char *text;
  const char *decSep; ///< null: the form without a separator
  double value;
};

// Parsing stops at the first character that does not fit: "3,5" gives 3.5 with "," as the
// separator, but 3.0 without one. A dot still counts as the point when "," is given ("1.5" is
// 1.5), and of the two characters ";," the ";" in "2;75" is taken as the point. An empty separator
// gives 0.0 here, where no script is running; inside a script the same call with a text raises an
// exception. 1e999 overflows to HUGE_VAL.
const SDoubleCase kDoubleCases[] = {
    {"3,5", ",", 3.5},       {"3,5", nullptr, 3.0},
    {"abc", nullptr, 0.0},   {"  -1.5e3x", nullptr, -1500.0},
    {"0x10", nullptr, 16.0}, {"1.5", ",", 1.5},
    {"2;75", ";,", 2.75},    {"3,5", "", 0.0},
    {"", "", 0.0},           {"", nullptr, 0.0},
    {"+.5", nullptr, 0.5},   {"1e999", nullptr, HUGE_VAL},
};

// Shared by the two tests below, so that the C locale and a German one are held to the very same
// results.
void ExpectDoubles() {
  for (const SDoubleCase &c : kDoubleCases) {
    SCOPED_TRACE(std::string(c.text) + " with " + (c.decSep ? c.decSep : "no separator"));
    EXPECT_EQ(c.decSep ? ScriptStringToDoubleSep(c.text, c.decSep) : ScriptStringToDouble(c.text),
              c.value);
  }
}

TEST(ScriptNumberTextTest, DoublesFollowStrtodInTheCLocale) { ExpectDoubles(); }

TEST(ScriptNumberTextTest, DoublesIgnoreAGermanProcessLocale) {
  REQUIRE_GERMAN_LOCALE();
  ProcessLocale locale(german, GermanLocale::Folder());
  ASSERT_TRUE(locale.ok());
  // Without this check a locale that did not take effect would let the test pass while showing no
  // more than the one before it.
  ASSERT_EQ(std::strtod("3,5", nullptr), 3.5); // the C library does read the comma now
  ExpectDoubles();
}

TEST(ScriptNumberTextTest, IntsFollowAtoiSaturated) {
  // Digits are read up to the first character that is not one: "12.9" gives 12, and "- 3" gives 0
  // because a blank parts the sign from its digit. The base is ten alone, so "0x1A" stops after
  // the 0, while the double form above reads "0x10" as 16. Values out of range are clamped:
  // 2147483648 becomes INT32_MAX.
  const std::pair<const char *, int32_t> cases[] = {
      {"42", 42},
      {" \t-17abc", -17},
      {"+5", 5},
      {"abc", 0},
      {"", 0},
      {"12.9", 12},
      {"- 3", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-99999999999999999999", INT32_MIN},
      {"0x1A", 0},
  };
  for (const auto &[text, value] : cases)
    EXPECT_EQ(ScriptStringToInt(text), value) << text;
}

//===----------------------------------------------------------------------===//
// On the real engine
//===----------------------------------------------------------------------===//

class ScriptFunctionsTest : public ScriptHostTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError();
    // The separators are state of the process, not of the host, so they are reset before and after
    // each test; one test below leaves a tab and a dot behind.
    ResetCsvSeparators();
  }
  void TearDown() override { ResetCsvSeparators(); }

  /// Runs \p body as main's body; "$D" stands for the test's folder.
  int RunBody(const std::string &body) {
    std::string text = "void main()\n{\n" + body + "\n}\n";
    // Each search starts at the front again and the loop ends once no "$D" is left, so the
    // folder's own path must not contain that mark.
    for (size_t at; (at = text.find("$D")) != std::string::npos;)
      text.replace(at, 2, m_folder.string());
    return Run(text);
  }
};

TEST_F(ScriptFunctionsTest, NumbersFromTextUnderAGermanLocale) {
  REQUIRE_GERMAN_LOCALE();
  ProcessLocale locale(german, GermanLocale::Folder());
  ASSERT_TRUE(locale.ok());
  // The script compares the doubles itself and traces the outcome, which keeps the way a double is
  // printed out of the test.
  EXPECT_EQ(RunBody("Trace(\"\" + (StringToDouble(\"3,5\", \",\") == 3.5));\n"
                    "Trace(\"\" + (StringToDouble(\"3,5\") == 3.0));\n"
                    "Trace(\"\" + (StringToDouble(\"abc\") == 0.0));\n"
                    "Trace(\"\" + (StringToDouble(\"\", \"\") == 0.0));\n"
                    "Trace(\"\" + StringToInt(\" -17abc\"));\n"),
            SR_OK)
      << m_host->GetMessageText() << m_host->GetDetails();
  EXPECT_EQ(m_traces, (std::vector<std::string>{"true", "true", "true", "true", "-17"}));
}

TEST_F(ScriptFunctionsTest, AnEmptyDecimalSeparatorForATextIsAScriptException) {
  // The first trace shows that the script compiled and ran up to the call, and the missing second
  // one that the exception ended main there. It takes a text together with an empty separator:
  // StringToDouble("", "") above returns 0.0.
  EXPECT_EQ(RunBody("Trace(\"before\");\n"
                    "double d = StringToDouble(\"1,5\", \"\");\n"
                    "Trace(\"not reached\");\n"),
            SR_EXCEPTION);
  EXPECT_EQ(m_traces, std::vector<std::string>{"before"});
  EXPECT_NE(m_host->GetDetails().find("EXCEPTION : Invalid argument"), std::string::npos)
      << m_host->GetDetails();
}

TEST_F(ScriptFunctionsTest, FoldersAndFiles) {
  std::filesystem::create_directories(m_folder / "full");
  std::ofstream(m_folder / "full" / "a.txt") << "a";
  std::ofstream(m_folder / "plain.txt") << "p";
  // The order matters: $D/full is tried by RemoveDir while a.txt is still inside, and each second
  // call on the same path meets what the first one left.
  EXPECT_EQ(RunBody("Trace(\"\" + MakeDir(\"$D/new\"));\n"
                    "Trace(\"\" + MakeDir(\"$D/new\"));\n"
                    "Trace(\"\" + MakeDir(\"$D/missing/child\"));\n"
                    "Trace(\"\" + MakeDir(\"$D/plain.txt\"));\n"
                    "Trace(\"\" + MakeDir(\"\"));\n"
                    "Trace(\"\" + RemoveDir(\"$D/full\"));\n"
                    "Trace(\"\" + RemoveDir(\"$D/new\"));\n"
                    "Trace(\"\" + RemoveDir(\"$D/new\"));\n"
                    "Trace(\"\" + DeleteFile(\"$D/full\"));\n"
                    "Trace(\"\" + DeleteFile(\"$D/full/a.txt\"));\n"
                    "Trace(\"\" + DeleteFile(\"$D/full/a.txt\"));\n"),
            SR_OK)
      << m_host->GetMessageText() << m_host->GetDetails();
  // MakeDir returns true for a folder that already exists, but false for a missing parent, a file
  // in the way or an empty path. RemoveDir refuses a folder that is not empty or not there.
  // DeleteFile refuses a folder and a file that is already gone.
  EXPECT_EQ(m_traces, (std::vector<std::string>{"true", "true", "false", "false", "false", "false",
                                                "true", "false", "false", "true", "false"}));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "new"));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "missing"));
  EXPECT_TRUE(std::filesystem::is_directory(m_folder / "full"));
  EXPECT_FALSE(std::filesystem::exists(m_folder / "full" / "a.txt"));
  EXPECT_TRUE(std::filesystem::is_regular_file(m_folder / "plain.txt"));
}

TEST_F(ScriptFunctionsTest, WorkDirIsTheRunningScriptsFolder) {
  EXPECT_EQ(RunBody("string dir = \"x\";\nGetWorkDir(dir);\nTrace(dir);\n"), SR_OK);
  EXPECT_EQ(m_traces, std::vector<std::string>{m_folder.string()});

  // A script named without any folder has none.
  const std::filesystem::path before = std::filesystem::current_path();
  // The bare name is resolved against the process's current folder, so this has to be switched
  // before the file is written and stay until the run has ended.
  std::filesystem::current_path(m_folder);
  std::ofstream("bare.as") << "void main()\n{\n  string dir = \"x\";\n  GetWorkDir(dir);\n"
                              "  Trace(\"[\" + dir + \"]\");\n}\n";
  m_host->SelectScriptFile("bare.as");
  m_traces.clear();
  m_finishedBefore = m_finished.size();
  const bool started = m_host->ExecuteScript(true);
  const int result = started ? WaitForEnd() : -1;
  std::filesystem::current_path(before);
  EXPECT_EQ(result, SR_OK) << m_host->GetMessageText();
  EXPECT_EQ(m_traces, std::vector<std::string>{"[]"});

  std::string outside = "x";
  ScriptGetWorkDir(outside); // no script calls
  EXPECT_EQ(outside, "");
}

TEST_F(ScriptFunctionsTest, RandomDrawsFromTheSharedGenerator) {
  const SUniformRandomSeeds saved = GetUniformRandomSeeds();
  SetUniformRandomSeeds(12345, 67890);
  const std::string path = (m_folder / "random.bin").string();
  // The draws go through a binary file, eight bytes each, so that they come back bit for bit; a
  // number printed as text could be rounded.
  EXPECT_EQ(RunBody("file f;\n"
                    "f.Open(\"" +
                    path +
                    "\", FILE_MODE_CREATE + FILE_MODE_WRITE + "
                    "FILE_TYPE_BINARY);\n"
                    "for (int i = 0; i < 3; ++i)\n"
                    "  f.Write(Random());\n"),
            SR_OK)
      << m_host->GetMessageText();
  // Back to the same start: the script's three numbers must now be the generator's first three, in
  // order.
  SetUniformRandomSeeds(12345, 67890);
  std::ifstream in(path, std::ios::binary);
  for (int i = 0; i < 3; ++i) {
    double drawn = 0;
    ASSERT_TRUE(in.read(reinterpret_cast<char *>(&drawn), sizeof drawn));
    const double expected = UniformRandom();
    EXPECT_EQ(drawn, expected) << i;
    EXPECT_GT(drawn, 0.0);
    EXPECT_LT(drawn, 1.0);
  }
  // The generator is shared with the rest of the process, so its former state is put back.
  SetUniformRandomSeeds(saved.first, saved.second);
}

TEST_F(ScriptFunctionsTest, CsvSeparatorsAreSetOnlyWhenValid) {
  const std::string initial = GetCsvListSeparator() + GetCsvDecimalSeparator();
  // After ";" with "," is taken, five pairs are refused: equal separators, a decimal separator
  // "x", and a blank, two characters or an empty text as the list separator. The next trace is
  // still ";,", so a refused pair changes neither half. The tab is then accepted as a list
  // separator.
  EXPECT_EQ(RunBody("string list, dec;\n"
                    "GetCsvFileSeparators(list, dec);\n"
                    "Trace(list + dec);\n"
                    "Trace(\"\" + SetCsvFileSeparators(\";\", \",\"));\n"
                    "Trace(\"\" + SetCsvFileSeparators(\",\", \",\"));\n"
                    "Trace(\"\" + SetCsvFileSeparators(\";\", \"x\"));\n"
                    "Trace(\"\" + SetCsvFileSeparators(\" \", \".\"));\n"
                    "Trace(\"\" + SetCsvFileSeparators(\";;\", \".\"));\n"
                    "Trace(\"\" + SetCsvFileSeparators(\"\", \".\"));\n"
                    "GetCsvFileSeparators(list, dec);\n"
                    "Trace(list + dec);\n"
                    "Trace(\"\" + SetCsvFileSeparators(\"\\t\", \".\"));\n"
                    "GetCsvFileSeparators(list, dec);\n"
                    "Trace(list + dec);\n"),
            SR_OK)
      << m_host->GetMessageText();
  EXPECT_EQ(m_traces, (std::vector<std::string>{initial, "true", "false", "false", "false", "false",
                                                "false", ";,", "true", "\t."}));
  EXPECT_EQ(GetCsvListSeparator(), "\t");
  EXPECT_EQ(GetCsvDecimalSeparator(), ".");
}

//===----------------------------------------------------------------------===//
// Passwords
//===----------------------------------------------------------------------===//

class ScriptPasswordTest : public ScriptDocumentTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError();
    // The default password belongs to a singleton that is not tied to the host, so it is cleared
    // before and after each test.
    CEncryption::GetInstance()->RemoveDefaultPassword();
  }
  void TearDown() override { CEncryption::GetInstance()->RemoveDefaultPassword(); }

  CLesson &Lesson() { return *m_doc->LessonEditor().GetCurrentLesson(); }
};

// Lengths in bytes of the UTF-8 text: a Cyrillic letter takes two.
const std::string k31(31, 'p');
const std::string k32(32, 'q');

TEST_F(ScriptPasswordTest, OneTo31BytesAreTaken) {
  // 16 times the letter U+0416: 32 bytes; 15 of them and a "p": 31.
  std::string cyrillic32;
  for (int i = 0; i < 16; ++i)
    cyrillic32 += "\xD0\x96";
  // Thirty bytes are exactly 15 letters, so the cut splits none, and the "p" makes 31 bytes of 16
  // characters. Both Cyrillic texts have 16 characters, yet one is refused: the limit counts
  // bytes.
  const std::string cyrillic31 = cyrillic32.substr(0, 30) + "p";
  for (const char *kind : {"NetFile", "LessonFile", "Default"}) {
    SCOPED_TRACE(kind);
    m_traces.clear();
    const std::string set = std::string("Set") + kind + "Pwd";
    std::string script = "void main()\n{\n";
    // The refused ones come first and k31 last, so k31 is what each of the three stores must hold
    // after the loop.
    for (const std::string &password : {k32, std::string(), cyrillic32, cyrillic31, k31})
      script += "  Trace(\"\" + " + set + "(\"" + password + "\"));\n";
    EXPECT_EQ(Run(script + "}\n"), SR_OK) << m_host->GetMessageText();
    EXPECT_EQ(m_traces, (std::vector<std::string>{"false", "false", "false", "true", "true"}));
  }
  EXPECT_TRUE(m_doc->m_fileEncrypted);
  EXPECT_EQ(m_doc->m_filePassword, k31);
  EXPECT_TRUE(Lesson().IsEncrypted());
  EXPECT_EQ(Lesson().GetPassword(), k31);
  EXPECT_TRUE(CEncryption::GetInstance()->HasDefaultPassword());
  EXPECT_EQ(CEncryption::GetInstance()->GetDefaultPassword(), k31);

  // A refused password leaves the one set before.
  EXPECT_EQ(Run("void main()\n{\n  SetNetFilePwd(\"" + cyrillic31 + "\");\n  SetNetFilePwd(\"" +
                k32 + "\");\n}\n"),
            SR_OK);
  EXPECT_EQ(m_doc->m_filePassword, cyrillic31);

  // Three different passwords in one run show that each setter reaches a store of its own.
  EXPECT_EQ(Run("void main()\n"
                "{\n"
                "  SetNetFilePwd(\"a\");\n"
                "  SetLessonFilePwd(\"b\");\n"
                "  SetDefaultPwd(\"c\");\n"
                "}\n"),
            SR_OK);
  EXPECT_EQ(m_doc->m_filePassword, "a");
  EXPECT_EQ(Lesson().GetPassword(), "b");
  EXPECT_EQ(CEncryption::GetInstance()->GetDefaultPassword(), "c");

  EXPECT_EQ(Run("void main()\n"
                "{\n"
                "  RemoveNetFilePwd();\n"
                "  RemoveLessonFilePwd();\n"
                "  RemoveDefaultFilePwd();\n"
                "}\n"),
            SR_OK);
  // Removing clears the encrypted flag as well as the text.
  EXPECT_FALSE(m_doc->m_fileEncrypted);
  EXPECT_EQ(m_doc->m_filePassword, "");
  EXPECT_FALSE(Lesson().IsEncrypted());
  EXPECT_EQ(Lesson().GetPassword(), "");
  EXPECT_FALSE(CEncryption::GetInstance()->HasDefaultPassword());
  EXPECT_EQ(CEncryption::GetInstance()->GetDefaultPassword(), "");
}

TEST_F(ScriptFunctionsTest, DocumentPasswordsNeedADocument) {
  // This fixture's host has no document: the setters return false, the removals have nothing to
  // act on, and the script still ends with SR_OK.
  EXPECT_EQ(RunBody("Trace(\"\" + SetNetFilePwd(\"abc\"));\n"
                    "Trace(\"\" + SetLessonFilePwd(\"abc\"));\n"
                    "RemoveNetFilePwd();\n"
                    "RemoveLessonFilePwd();\n"),
            SR_OK);
  EXPECT_EQ(m_traces, (std::vector<std::string>{"false", "false"}));
}

} // namespace
