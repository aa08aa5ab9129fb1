// The script type Lesson: scripts build, transform, store and load lessons
// of their own on the real engine; the handles that its methods receive are
// released on every path; its debugger text.

#include "ScriptTestSupport.h"

#include "core/Encryption.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonFile.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "scripting/ScriptDebugHooks.h"
#include "scripting/ScriptLesson.h"
#include "support/FileBytes.h"
#include "support/FileSizeLimit.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>

namespace {

using scripttest::ScriptDocumentTest;

/// A 31-character password (the longest a script may set).
const std::string kPassword31 = "abcdefghijklmnopqrstuvwxyz01234";

/// The script that fills a lesson with values that tell every cell apart.
const char *const kFillFunction = R"(
void Fill(Lesson@ l)
{
  l.SetName("Filled");
  l.SetComment("made by a script");
  for (uint p = 0; p < l.GetSize(); ++p) {
    for (uint i = 0; i < l.GetInputCount(); ++i)
      l.SetInput(p, i, p * 10 + i + 0.25);
    for (uint o = 0; o < l.GetOutputCount(); ++o)
      l.SetOutput(p, o, -(p * 10.0 + o) - 0.5);
  }
  l.SetInputName(1, "second in");
  l.SetOutputName(0, "first out");
}

bool Equal(Lesson@ a, Lesson@ b)
{
  if (a.GetSize() != b.GetSize() || a.GetInputCount() != b.GetInputCount() ||
      a.GetOutputCount() != b.GetOutputCount() || a.GetName() != b.GetName() ||
      a.GetComment() != b.GetComment() || a.IsOutDataEnabled() != b.IsOutDataEnabled())
    return false;
  for (uint i = 0; i < a.GetInputCount(); ++i) {
    string x, y;
    a.GetInputName(i, x);
    b.GetInputName(i, y);
    if (x != y) return false;
  }
  for (uint o = 0; o < a.GetOutputCount(); ++o) {
    string x, y;
    a.GetOutputName(o, x);
    b.GetOutputName(o, y);
    if (x != y) return false;
  }
  for (uint p = 0; p < a.GetSize(); ++p) {
    for (uint i = 0; i < a.GetInputCount(); ++i) {
      double x, y;
      a.GetInput(p, i, x);
      b.GetInput(p, i, y);
      if (x != y) return false;
    }
    for (uint o = 0; o < a.GetOutputCount(); ++o) {
      double x, y;
      a.GetOutput(p, o, x);
      b.GetOutput(p, o, y);
      if (x != y) return false;
    }
  }
  return true;
}
)";

// Runs scripts that build and change their own Lesson objects and compares the traced results, and
// where files are involved also reads back on the C++ side what the script wrote. Indexes of
// patterns and columns in the methods of Lesson start at 0, unlike the numbers of lessons in the
// editor, which start at 1.
class ScriptLessonTest : public ScriptDocumentTest {
protected:
  void SetUp() override { ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError(); }
  // The default password sits in a singleton shared by the whole process. Left in place, it could
  // open an encrypted file in a later test that expects the load to fail.
  void TearDown() override { CEncryption::GetInstance()->RemoveDefaultPassword(); }

  /// Runs \p body as main's body after \p functions; "$D" stands for the
  /// test's folder. Fails the test unless the run ends without error.
  void RunBody(const std::string &body, const std::string &functions = kFillFunction) {
    // The helper functions are joined on before the replacement, so "$D" works in them too. Each
    // search starts again at the front, which means the folder's own path must not contain "$D",
    // or the loop would never end.
    std::string text = functions + "\nvoid main()\n{\n" + body + "\n}\n";
    for (size_t at; (at = text.find("$D")) != std::string::npos;)
      text.replace(at, 2, m_folder.string());
    ASSERT_EQ(Run(text), SR_OK) << m_host->GetMessageText() << m_host->GetDetails();
  }

  // Gives C++ code the same file that a script names as "$D/" plus the name.
  std::string Path(const std::string &name) const { return (m_folder / name).string(); }

  /// The user: no question may come unless a test queues its answer.
  CScriptedUiService m_ui;
};

//===----------------------------------------------------------------------===//
// Building a lesson
//===----------------------------------------------------------------------===//

TEST_F(ScriptLessonTest, FactoriesSizesAndIndexChecks) {
  // Sizes and indexes are unsigned in the script, so 4294967295 stands in for a huge or wrapped
  // negative number. SetSize and SetInputCount ignore it and keep 5 and 3. DeletePattern(1,
  // 4294967295) must be refused although 1 + 4294967295 wraps to 0 in 32 bits. Deleting the last
  // pattern, which holds 44, leaves 33 in pattern 3 as the new last one.
  RunBody(R"(
  Lesson e;
  Trace(e.GetInputCount() + " " + e.GetOutputCount() + " " + e.GetSize() + " " + e.GetName() +
        " " + e.GetComment() + " " + e.IsOutDataEnabled());
  Lesson c(3, 2);
  string in3, out1;
  c.GetInputName(2, in3);
  c.GetOutputName(0, out1);
  Trace(c.GetInputCount() + " " + c.GetOutputCount() + " " + c.GetSize() + " " + in3 + "," + out1);
  Lesson l(3, 2, 5);
  double v = 7;
  Trace("" + l.GetInput(4, 2, v) + " " + v);
  l.SetSize(4294967295);
  Trace("" + l.GetSize());
  Trace("" + l.GetInput(l.GetSize(), 0, v));
  Trace("" + l.SetInput(0, l.GetInputCount(), 1.0) + " " + l.GetInput(0, 0, v) + " " + v);
  Trace("" + l.DeletePattern(0, 0) + " " + l.DeletePattern(4294967295) + " " +
        l.DeletePattern(1, 4294967295) + " " + l.GetSize());
  l.SetInput(4, 0, 44);
  l.SetInput(3, 0, 33);
  Trace("" + l.DeletePattern(l.GetSize() - 1) + " " + l.GetSize() + " " +
        l.GetInput(3, 0, v) + " " + v);
  string name;
  Trace("" + l.GetInputName(3, name) + " " + l.SetInputName(3, "x"));
  l.SetSize(0);
  Trace("" + l.GetSize());
  l.SetInputCount(4294967295);
  Trace("" + l.GetInputCount());
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"0 0 0 New Lesson --- true",
                                                "3 2 0 In 3,Out 1",
                                                "true 0",
                                                "5",
                                                "false",
                                                "false true 0",
                                                "false false false 5",
                                                "true 4 true 33",
                                                "false false",
                                                "0",
                                                "3"}));
}

TEST_F(ScriptLessonTest, CopiesBetweenScriptLessons) {
  // CopyPatterns takes the source, its first pattern, the first target pattern and a count.
  // Copying 2 patterns from index 1 to index 2 grows the target from 1 to 4, and its pattern 3 is
  // then source pattern 2, with 2 * 10 + 1 + 0.25 = 21.25. Starting at 2 with a count of 2 runs
  // past the source's 3 patterns and is refused, as is a count of 0. Appending a lesson to itself
  // doubles it once, from 3 to 6.
  RunBody(R"(
  Lesson a(2, 1, 3);
  Fill(a);
  Lesson b(2, 1);
  Trace("" + b.Append(a) + " " + b.GetSize() + " " + b.Append(Lesson(3, 1, 1)) + " " + b.GetSize());
  Lesson c(2, 1, 1);
  Trace("" + c.CopyPatterns(a, 1, 2, 2) + " " + c.GetSize());
  double v;
  c.GetInput(3, 1, v);
  Trace("" + v);
  Trace("" + c.CopyPatterns(a, 2, 0, 2) + " " + c.CopyPatterns(a, 0, 0, 0) + " " + c.GetSize());
  Lesson d;
  d.Clone(a);
  Trace("" + Equal(a, d));
  a.Append(a);
  Trace("" + a.GetSize());
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"true 3 false 3", "true 4", "21.25",
                                                "false false 4", "true", "6"}));
}

TEST_F(ScriptLessonTest, ANullHandleGivesFalseAndNothingElse) {
  // Clone returns nothing, so the sizes traced at the end are what shows that cloning from null
  // left the lesson as it was.
  RunBody(R"(
  Lesson l(2, 1, 2);
  Lesson@ none = null;
  l.Clone(none);
  Trace(l.Append(none) + " " + l.CopyPatterns(none, 0, 0, 1) + " " +
        l.CreateFftLesson(none, false, false) + " " + l.CreateInputAverageLesson(none, 1) + " " +
        l.GetSize() + " " + l.GetInputCount());
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"false false false false 2 2"}));
}

TEST_F(ScriptLessonTest, PasswordsOfOneTo31Bytes) {
  // The limit counts bytes, not letters. Sixteen Cyrillic letters of two bytes each in UTF-8 make
  // 32 bytes and are refused, while fifteen of them and one ASCII letter make 31 and pass.
  RunBody(R"(
  Lesson l(1, 1, 1);
  Trace(l.SetPwd("") + " " + l.SetPwd("abcdefghijklmnopqrstuvwxyz012345") + " " +
        l.SetPwd("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ") + " " + l.SetPwd("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖp") + " " +
        l.SetPwd("abcdefghijklmnopqrstuvwxyz01234"));
  l.Save("$D/encrypted.kvl");
  l.RemovePwd();
  l.Save("$D/plain.kvl");
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"false false false true true"}));
  // Reads the first four bytes as a number in the machine's own byte order. If the file cannot be
  // opened, the value stays 0.
  auto tag = [](const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    uint32_t value = 0;
    file.read(reinterpret_cast<char *>(&value), sizeof value);
    return value;
  };
  // The tag follows the lesson's state at the moment of saving: the last SetPwd succeeded before
  // the first save, and RemovePwd came before the second.
  EXPECT_EQ(tag(Path("encrypted.kvl")), kLessonFileTagEncrypted);
  EXPECT_EQ(tag(Path("plain.kvl")), kLessonFileTagPlain);
}

//===----------------------------------------------------------------------===//
// Lesson files
//===----------------------------------------------------------------------===//

TEST_F(ScriptLessonTest, AnEncryptedLessonLoadsAfterSetDefaultPwdAndEqualsTheSavedOne) {
  // The first load fails because a fresh lesson has no password and no default is set yet. After
  // the default is removed, a lesson with a wrong password keeps its 2 patterns and 1 input, while
  // "fresh" can load again: the successful load left it with the password that opened the file.
  // The raw string is closed and reopened to insert kPassword31.
  RunBody(R"(
  Lesson l(3, 2, 5);
  Fill(l);
  Trace("" + l.SetPwd(")" + kPassword31 + R"("));
  Trace("" + l.Save("$D/lesson.kvl"));
  Lesson fresh;
  Trace("" + fresh.Load("$D/lesson.kvl"));
  Trace("" + SetDefaultPwd(")" + kPassword31 + R"("));
  Trace("" + fresh.Load("$D/lesson.kvl"));
  Trace("" + Equal(l, fresh));
  RemoveDefaultFilePwd();
  Lesson other(1, 1, 2);
  other.SetPwd("not the right one");
  Trace(other.Load("$D/lesson.kvl") + " " + other.GetSize() + " " + other.GetInputCount());
  fresh.Load("$D/lesson.kvl");
  Trace("the loaded lesson keeps its password: " + fresh.Load("$D/lesson.kvl"));
  fresh.Save("$D/again.kvl");
)");
  EXPECT_EQ(m_traces,
            (std::vector<std::string>{"true", "true", "false", "true", "true", "true",
                                      "false 2 1", "the loaded lesson keeps its password: true"}));
  // A script may run with nobody at the screen, so a missing password has to end in false and not
  // in a question or a message box.
  EXPECT_TRUE(m_ui.GetQuestions().empty());
  EXPECT_TRUE(m_ui.GetBoxes().empty());
  CLesson read;
  // The lesson that wrote again.kvl never had SetPwd called on it. That the file is encrypted and
  // opens with this password shows that the loaded password is used for saving as well.
  CEncryption::GetInstance()->SetDefaultPassword(kPassword31);
  ASSERT_EQ(ReadLessonFileWithoutAsking(Path("again.kvl"), read, ""), ELessonFileResult::ok);
  EXPECT_TRUE(read.IsEncrypted());
  EXPECT_EQ(read.GetSize(), 5);
}

TEST_F(ScriptLessonTest, AWrongPasswordKeepsThePatternsAndAsksNothing) {
  CLesson secret;
  // One input and one pattern differ from the 2 inputs and 3 patterns of the script's lesson, so
  // the traced sizes tell whether the load replaced anything.
  secret.SetInputCount(1);
  secret.SetOutputCount(1);
  secret.SetSize(1);
  secret.SetEncrypted(true);
  secret.SetPassword("secret");
  ASSERT_TRUE(WriteLessonFile(Path("secret.kvl"), secret));
  // Both the lesson's own password and the default are wrong at first, and the load must leave
  // size, columns and name alone. In the last step the default is still wrong, yet the lesson's
  // own password is enough.
  RunBody(R"(
  SetDefaultPwd("also wrong");
  Lesson l(2, 2, 3);
  Fill(l);
  l.SetPwd("wrong");
  Trace(l.Load("$D/secret.kvl") + " " + l.GetSize() + " " + l.GetInputCount() + " " + l.GetName());
  Trace(l.Load("$D/missing.kvl") + " " + l.GetSize());
  l.SetPwd("secret");
  Trace(l.Load("$D/secret.kvl") + " " + l.GetSize() + " " + l.GetInputCount());
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"false 3 2 Filled", "false 3", "true 1 1"}));
  EXPECT_TRUE(m_ui.GetQuestions().empty());
  EXPECT_TRUE(m_ui.GetBoxes().empty());
}

TEST_F(ScriptLessonTest, AnOldLessonFileWithoutTagIsReadFromItsFirstByte) {
  CLesson old;
  old.SetName("old");
  old.SetInputCount(2);
  old.SetOutputCount(1);
  old.SetSize(2);
  old.GetPattern(1)->SetInput(1, 4.5);
  {
    // Serializing straight into the archive leaves out the tag that the normal save puts first.
    // The archive is closed before the file, while the file can still take what is left to write.
    CFile file;
    ASSERT_TRUE(file.Open(Path("old.kvl"), CFile::modeCreate | CFile::modeWrite));
    CArchive ar(&file, CArchive::store);
    old.Serialize(ar);
    ar.Close();
    file.Close();
  }
  // The password set beforehand must not survive the load: the file was not encrypted, so the
  // lesson saved afterwards has to be plain too.
  RunBody(R"(
  Lesson l;
  l.SetPwd("anything");
  Trace("" + l.Load("$D/old.kvl"));
  double v;
  l.GetInput(1, 1, v);
  Trace(l.GetName() + " " + l.GetSize() + " " + v);
  l.Save("$D/resaved.kvl");
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"true", "old 2 4.5"}));
  CLesson read;
  ASSERT_EQ(ReadLessonFileWithoutAsking(Path("resaved.kvl"), read, ""), ELessonFileResult::ok);
  EXPECT_FALSE(read.IsEncrypted()) << "loading an untagged file leaves the lesson unencrypted";
}

TEST_F(ScriptLessonTest, DamagedOrForeignFilesGiveFalseAndLoseNoPattern) {
  WriteScript("damaged.kvl", std::string("\x5A\xA5\xA5\x5A\x01\x02", 6));
  WriteScript("foreign.csv", "just some text\n1;2;3\n");
  // The header names two inputs and one output, three values for a pattern, but the row holds
  // four.
  WriteScript("mismatch.csv", "[<LESSON START>]\n[<INPUTS>]\na;b\n[<OUTPUTS>]\nc\n"
                              "[<PATTERNS>]\n1;2;3;4\n[<END>]\n");
  // The copy is made before the six failing calls. Comparing with it afterwards covers names,
  // comment and cell values, so a reader that changed the lesson before noticing the error would
  // be caught.
  RunBody(R"(
  Lesson l(2, 1, 4);
  Fill(l);
  Lesson copy;
  copy.Clone(l);
  Trace(l.Load("$D/damaged.kvl") + " " + l.Import("$D/foreign.csv") + " " +
        l.Import("$D/mismatch.csv") + " " + l.ImportRaw("$D/foreign.csv") + " " +
        l.ImportInputsRaw("$D/missing.csv") + " " + l.ImportOutputsRaw("$D/missing.csv"));
  Trace("" + Equal(l, copy));
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"false false false false false false", "true"}));
  EXPECT_TRUE(m_ui.GetBoxes().empty());
}

TEST_F(ScriptLessonTest, CsvExportsAndImportsGoRoundTheLesson) {
  // Importing l2.csv shows that patterns broken over several lines are put together again. The raw
  // imports go into lessons that already have 3 and 2 columns. ImportInputsRaw creates the 4
  // patterns and ImportOutputsRaw fills these same 4 instead of adding more; the last output is
  // -(3 * 10 + 1) - 0.5 = -31.5.
  RunBody(R"(
  Lesson l(3, 2, 4);
  Fill(l);
  Trace(l.Export("$D/l.csv") + " " + l.Export("$D/l0.csv", 0) + " " + l.Export("$D/l2.csv", 2) +
        " " + l.Export("$D/lbig.csv", 4294967295));
  Lesson back;
  Trace(back.Import("$D/l2.csv") + " " + Equal(l, back));
  Trace(l.ExportRaw("$D/raw.csv") + " " + l.ExportInputsRaw("$D/in.csv", 1) + " " +
        l.ExportOutputsRaw("$D/out.csv"));
  Lesson raw(3, 2);
  Trace(raw.ImportRaw("$D/raw.csv") + " " + raw.GetSize());
  Lesson sides(3, 2);
  Trace(sides.ImportInputsRaw("$D/in.csv") + " " + sides.ImportOutputsRaw("$D/out.csv") + " " +
        sides.GetSize());
  double v;
  sides.GetOutput(3, 1, v);
  Trace("" + v);
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"true true true true", "true true",
                                                "true true true", "true 4", "true true 4",
                                                "-31.5"}));
  // No limit (0, or above 2147483647) puts a pattern on one line.
  EXPECT_EQ(ReadFileText(Path("l.csv")), ReadFileText(Path("l0.csv")));
  EXPECT_EQ(ReadFileText(Path("l.csv")), ReadFileText(Path("lbig.csv")));
  EXPECT_NE(ReadFileText(Path("l.csv")), ReadFileText(Path("l2.csv")));
}

//===----------------------------------------------------------------------===//
// A save that fails part-way
//===----------------------------------------------------------------------===//

constexpr const char *kSaveChildVariable = "KV_SCRIPT_LESSON_SAVE_CHILD";

/// The child's side: runs a script whose Save cannot finish under a file
/// size limit of this process. Runs only as the child of the test below.
TEST_F(ScriptLessonTest, SaveUnderAFileSizeLimitChild) {
  // The variable is set only by the parent test, so in a normal run this test skips itself and the
  // limit never touches the other tests.
  const char *path = std::getenv(kSaveChildVariable);
  if (!path)
    GTEST_SKIP() << "runs as the child of FailedSaveLeavesTheOldFile";
  // The limit holds for the whole process, which is why this runs in a child. The lesson below has
  // 200 patterns of 30 values, 6000 in all, too many for 4096 bytes.
  CFileSizeLimit limit(4096);
  ASSERT_TRUE(limit.IsActive());
  // The path comes from the parent, because "$D" would stand for this test's own folder and not
  // for the one that holds the old file.
  RunBody(std::string(R"(
  Lesson l(20, 10, 200);
  Fill(l);
  l.SetPwd("secret");
  Trace("" + l.Save(")") +
          path + R"("));
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"false"}));
}

TEST_F(ScriptLessonTest, FailedSaveLeavesTheOldFile) {
  RunBody(R"(
  Lesson l(2, 1, 3);
  Fill(l);
  l.Save("$D/kept.kvl");
)");
  // The check that this is not empty matters: if the first save had written nothing, the
  // comparison at the end could succeed with two empty texts.
  const std::string before = ReadFileText(Path("kept.kvl"));
  ASSERT_FALSE(before.empty());

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv(kSaveChildVariable, Path("kept.kvl").c_str(), 1);
    // The child replaces itself with a new run of this same program, filtered to the one test. If
    // that fails, _exit ends it without running the parent's exit handlers or the rest of the
    // tests, and 127 reaches the parent as a failure.
    const char *filter =
        "--gtest_filter=ScriptLessonTest.SaveUnderAFileSizeLimitChild";
    ::execl("/proc/self/exe", "scripting_tests", filter, static_cast<char *>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Writing past a file size limit raises a signal whose default action kills the process. A child
  // that died this way has no exit status and fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's Save did not give false";
  EXPECT_EQ(ReadFileText(Path("kept.kvl")), before);
  // Anything besides kept.kvl has to be a script file, so a half-written temporary file with
  // another extension would show up here.
  for (const auto &entry : std::filesystem::directory_iterator(m_folder))
    EXPECT_EQ(entry.path().extension(), entry.path().filename() == "kept.kvl" ? ".kvl" : ".as")
        << entry.path() << " was left behind";
}

//===----------------------------------------------------------------------===//
// Transforms
//===----------------------------------------------------------------------===//

TEST_F(ScriptLessonTest, FftBoundsAndResults) {
  // A transform needs at least two samples, so one input in row mode and one pattern in column
  // mode are refused and the target stays unchanged. Eight samples give 8 / 2 + 1 = 5 bins. The
  // complex form limited to bins 1 to 2 has two inputs per bin, 4 in all, starting with f1_R. In
  // column mode 2 columns of 4 samples become 2 patterns of 3 bins. Source and target may be the
  // same lesson: its 8 inputs become 5.
  RunBody(R"(
  Lesson oneInput(1, 0, 4);
  Lesson onePattern(4, 0, 1);
  Lesson t(1, 1, 1);
  t.SetName("target");
  Trace(oneInput.CreateFftLesson(t, false, false) + " " + onePattern.CreateFftLesson(t, false, true) +
        " " + t.GetSize() + " " + t.GetInputCount() + " " + t.GetName());
  // Rows: one pattern holding a cosine of period 4 over 8 samples: bin 2.
  Lesson wave(8, 1, 1);
  for (uint i = 0; i < 8; ++i)
    wave.SetInput(0, i, cos(i * 3.14159265358979 / 2));
  wave.SetOutput(0, 0, 0.75);
  Trace("" + wave.CreateFftLesson(t, false, false));
  string name;
  t.GetInputName(2, name);
  double bin, target;
  t.GetInput(0, 2, bin);
  t.GetOutput(0, 0, target);
  Trace(t.GetSize() + " " + t.GetInputCount() + " " + name + " " + formatFloat(bin, "", 0, 3) +
        " " + target);
  Trace(wave.CreateFftLesson(t, true, false, 1, 2) + " " + t.GetInputCount());
  t.GetInputName(0, name);
  Trace(name);
  // Columns: one transform per input column over the patterns.
  Lesson columns(2, 0, 4);
  Trace(columns.CreateFftLesson(t, false, true) + " " + t.GetSize() + " " + t.GetInputCount());
  Trace("" + wave.CreateFftLesson(wave, false, false) + " " + wave.GetInputCount());
  Trace("" + GetFftFrequency(5, 2.0) + " " + GetFftFrequency(5, 0) + " " + GetFftFrequency(5, -1));
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"false false 1 1 target", "true",
                                                "1 5 f2 0.800 0.75", "true 4", "f1_R",
                                                "true 2 3", "true 5", "2.5 -1 -1"}));
}

TEST_F(ScriptLessonTest, InputAverages) {
  // Zero averages gives false but still changes the target: its 4 inputs and 4 outputs become 0
  // and 2, with the source's patterns and output names. For 3 averages, 10 / 3 gives groups of 3
  // inputs, and the last group also takes the one left over. Outputs are copied as they are, -(10
  // + 1) - 0.5 = -11.5. More averages than inputs, no inputs or no patterns are refused.
  RunBody(R"(
  Lesson l(10, 2, 2);
  Fill(l);
  l.SetOutputName(1, "second out");
  Lesson t(4, 4, 1);
  Trace(l.CreateInputAverageLesson(t, 0) + " " + t.GetInputCount() + " " + t.GetOutputCount() +
        " " + t.GetSize());
  string name;
  t.GetOutputName(1, name);
  Trace(name);
  Lesson a;
  Trace(l.CreateInputAverageLesson(a, 3) + " " + a.GetSize() + " " + a.GetInputCount());
  double v, w;
  a.GetInput(1, 2, v);
  a.GetOutput(1, 1, w);
  Trace(v + " " + w);
  Trace(l.CreateInputAverageLesson(a, 11) + " " + Lesson(0, 0, 3).CreateInputAverageLesson(a, 1) +
        " " + Lesson(2, 0).CreateInputAverageLesson(a, 1));
)");
  // Inputs 6..9 of pattern 1 are 16.25 .. 19.25: mean 17.75.
  EXPECT_EQ(m_traces, (std::vector<std::string>{"false 0 2 2", "second out", "true 2 3",
                                                "17.75 -11.5", "false false false"}));
}

//===----------------------------------------------------------------------===//
// The lesson editor and the net
//===----------------------------------------------------------------------===//

TEST_F(ScriptLessonTest, ClonesFromTheLessonEditor) {
  CLessonEditor &editor = m_doc->LessonEditor();
  editor.SetLessonCount(3, true);
  CLesson *last = editor.GetLesson(3);
  last->SetName("third");
  last->SetInputCount(2);
  // No outputs at all, so the clone has to bring the 5 outputs of the script's lesson down to 0.
  last->SetOutputCount(0);
  last->SetSize(2);
  editor.GetCurrentLesson()->SetName("current");
  // Without an argument the current lesson is cloned; with one, lessons are numbered from 1 to 3.
  // The numbers 0, 4 and 4294967295 are refused and leave the earlier clone, still named
  // "current".
  RunBody(R"(
  Lesson l(5, 5, 5);
  l.CloneFromLessonEditor();
  Trace(l.GetName());
  Trace(l.CloneFromLessonEditor(0) + " " + l.CloneFromLessonEditor(4) + " " +
        l.CloneFromLessonEditor(4294967295) + " " + l.GetName());
  Trace(l.CloneFromLessonEditor(GetLessonCount()) + " " + l.GetName() + " " + l.GetSize() + " " +
        l.GetInputCount() + " " + l.GetOutputCount());
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"current", "false false false current",
                                                "true third 2 2 0"}));
}

// Adds a small net to the document: two inputs linked to one output. Lessons can then take their
// column names and pattern values from it.
class ScriptLessonNetTest : public ScriptLessonTest {
protected:
  void SetUp() override {
    ScriptLessonTest::SetUp();
    CNetBuilder build(m_doc->Net());
    m_a = build.Neuron(NT_INPUT, "a", CPoint(100, 100));
    m_b = build.Neuron(NT_INPUT, "b", CPoint(300, 100));
    m_out = build.Neuron(NT_OUTPUT, "out", CPoint(200, 400));
    build.Link(m_a, m_out);
    build.Link(m_b, m_out);
    m_doc->Net().AnalyseStructure(nullptr, false);
    // Three different values, so that a pattern taken from the net shows which neuron each cell
    // was read from.
    m_a->SetActivation(0.25, true);
    m_b->SetActivation(0.5, true);
    m_out->SetActivation(0.75, true);
  }

  // Null until SetUp has built the net; the fixture does not delete them.
  CNeuron *m_a = nullptr;
  CNeuron *m_b = nullptr;
  CNeuron *m_out = nullptr;
};

TEST_F(ScriptLessonNetTest, PatternsAndNamesFromTheNet) {
  // NamesFromNet sets the columns but adds no pattern, so SetSize has to come before
  // PatternFromNet, which refuses index 2 of 2. A false from AddPatternFromNet does not mean an
  // unchanged size: the lesson with 3 inputs does not fit the net's 2, yet it grows from 1 to 2
  // patterns. With output data disabled only the input names are taken.
  RunBody(R"(
  Lesson l;
  Trace(l.NamesFromNet() + " " + l.GetInputCount() + " " + l.GetOutputCount());
  string name;
  l.GetInputName(1, name);
  Trace(name);
  l.SetSize(2);
  Trace(l.PatternFromNet(2) + " " + l.PatternFromNet(1));
  double a, b, o;
  l.GetInput(1, 0, a);
  l.GetInput(1, 1, b);
  l.GetOutput(1, 0, o);
  Trace(a + " " + b + " " + o);
  Trace(l.AddPatternFromNet() + " " + l.GetSize());
  Lesson wrong(3, 1, 1);
  Trace(wrong.AddPatternFromNet() + " " + wrong.GetSize() + " " + wrong.PatternFromNet(0));
  Lesson inputsOnly;
  inputsOnly.EnableOutData(false);
  Trace(inputsOnly.NamesFromNet() + " " + inputsOnly.GetInputCount() + " " +
        inputsOnly.GetOutputCount());
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"true 2 1", "b", "false true", "0.25 0.5 0.75",
                                                "true 3", "false 2 false", "true 2 0"}));
}

TEST_F(ScriptLessonNetTest, DuplicateNeuronNamesRefuseTheNamesQuietly) {
  // Renaming happens after SetUp has analysed the net, so the analysis is run again. The refused
  // call must leave the lesson's single input column in place and show no message box.
  m_b->m_name = "a";
  m_doc->Net().AnalyseStructure(nullptr, false);
  RunBody(R"(
  Lesson l(1, 1, 1);
  Trace(l.NamesFromNet() + " " + l.GetInputCount() + " " + l.PatternFromNet(0));
)");
  EXPECT_EQ(m_traces, (std::vector<std::string>{"false 1 false"}));
  EXPECT_TRUE(m_ui.GetBoxes().empty());
}

TEST_F(ScriptLessonTest, TheTypeHasThreeFactoriesAnd54MethodsInTableOrder) {
  AngelScript::asIScriptEngine *engine = m_host->GetEngine();
  const AngelScript::asITypeInfo *type = engine->GetTypeInfoByName("Lesson");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetFactoryCount(), 3u);
  // Stops the test on a wrong count, since the indexes used below are only valid while there are
  // this many methods.
  ASSERT_EQ(type->GetMethodCount(), 54u);
  // Spot checks over the whole table: a method inserted or removed in the middle shifts those
  // after it, and a later sample then finds another name.
  const std::pair<unsigned, const char *> samples[] = {
      {0, "SetSize"},          {6, "Append"},           {9, "CloneFromLessonEditor"},
      {25, "DeletePattern"},   {30, "CreateFftLesson"}, {33, "CreateInputAverageLesson"},
      {34, "Save"},            {40, "Export"},          {48, "ReadInputsFromImageFile"},
      {53, "NamesFromNet"},
  };
  for (const auto &[index, name] : samples)
    EXPECT_STREQ(type->GetMethodByIndex(index)->GetName(), name) << index;
  // Methods 25 and 26 are both named DeletePattern, so only the full declaration tells the two
  // overloads apart.
  EXPECT_STREQ(type->GetMethodByIndex(26)->GetDeclaration(false), "bool DeletePattern(uint)");
}

//===----------------------------------------------------------------------===//
// Handles and the debugger text (without a script)
//===----------------------------------------------------------------------===//

TEST(ScriptLessonHandleTest, EveryMethodReleasesTheHandleItReceives) {
  // Both lessons have 2 inputs and 1 output, so appending and copying between them is not refused
  // for unequal columns.
  CScriptLesson *self = CScriptLesson::Create(2, 1, 3);
  CScriptLesson *other = CScriptLesson::Create(2, 1, 2);
  struct SCase {
    const char *what;
    std::function<void(CScriptLesson *arg)> call;
  };
  // Refused calls are listed beside successful ones because an early return has to release the
  // handle too. The cases share one "self", so each works on what the ones before it left there;
  // their order is part of the test.
  const SCase cases[] = {
      {"Append", [&](CScriptLesson *a) { self->Append(a); }},
      {"CopyPatterns, refused", [&](CScriptLesson *a) { self->CopyPatterns(a, 5, 0, 1); }},
      {"CopyPatterns", [&](CScriptLesson *a) { self->CopyPatterns(a, 0, 0, 1); }},
      {"Clone", [&](CScriptLesson *a) { self->Clone(a); }},
      {"FFT, refused", [&](CScriptLesson *a) { self->CreateFftLesson(a, false, false, 0, 1); }},
      {"FFT", [&](CScriptLesson *a) { self->CreateFftLessonAll(a, false, true); }},
      {"FFT from", [&](CScriptLesson *a) { self->CreateFftLessonFrom(a, true, true, 9); }},
      {"averages, refused", [&](CScriptLesson *a) { self->CreateInputAverageLesson(a, 0); }},
      {"averages", [&](CScriptLesson *a) { self->CreateInputAverageLesson(a, 1); }},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Passing "self" as its own argument covers the case where the object changed and the handle
    // released are the same.
    for (CScriptLesson *arg : {other, self}) {
      const int32_t before = arg->GetRefCount();
      // Plays the part of the script engine, which hands over a handle with a reference that the
      // method must give back. A count above "before" afterwards would be a leak, one below it a
      // release too many.
      arg->AddRef();
      c.call(arg);
      EXPECT_EQ(arg->GetRefCount(), before);
    }
    // A null handle has nothing to release, and the call must simply return.
    c.call(nullptr);
  }
  // The last reference deletes the object (the sanitizers see a leak or a
  // double delete).
  other->Release();
  self->Release();
}

/// A debugger host that only takes the engine and the value formatters.
class CFormatterDebugger : public AngelScript::CDebugger, public IScriptDebugHooks {
public:
  AngelScript::CDebugger &GetDebugger() override { return *this; }
  void StartSession() override {}
  void BeginRun(const std::string &) override {}
  void EndSession() override {}
  bool IsHalted() override { return false; }
  void Continue() override {}
  void SendTrace(const std::string &) override {}
  void LineCallback(AngelScript::asIScriptContext *) override {}
};

TEST(ScriptLessonDebuggerTest, TheDebuggerShowsALessonWithItsText) {
  CStringHistory history;
  CScriptEngine host(history);
  CFormatterDebugger debugger;
  // Set before Initialize, so that the debugger is already known when the engine registers its
  // types.
  host.SetDebugHooks(&debugger);
  ASSERT_TRUE(host.Initialize()) << host.GetRegistrationError();
  AngelScript::asIScriptEngine *engine = host.GetEngine();
  CScriptLesson *lesson = CScriptLesson::Create(1, 1, 2);
  const std::string text = debugger.ToString(
      lesson, AngelScript::asUINT(engine->GetTypeIdByDecl("Lesson")), 0, engine);
  // Looks for the text inside the result instead of comparing the whole, which leaves room for
  // anything the debugger puts around it.
  EXPECT_NE(text.find(LessonToString(lesson, 0, nullptr)), std::string::npos) << text;
  lesson->Release();
}

TEST(ScriptLessonHandleTest, DebuggerTextCutsAt200Characters) {
  CScriptLesson *lesson = CScriptLesson::Create(3, 2, 5);
  lesson->SetName("short");
  lesson->SetComment("c");
  EXPECT_EQ(LessonToString(lesson, 3, nullptr),
            "name: \"short\" \r\nSize: 5 \r\nInputs: 3 \r\nOutputs: 2 \r\ncomment: \"c\"");
  lesson->SetComment(std::string(300, 'x'));
  const std::string text = LessonToString(lesson, 0, nullptr);
  // Stops the test if the length is wrong, as the substr calls below rely on it: 200 characters of
  // text and three dots.
  ASSERT_EQ(text.size(), 203u);
  EXPECT_EQ(text.substr(200), "...");
  // The limit covers the whole text and not just the comment. The part before the comment takes 61
  // characters, so 139 of the 300 x's remain and the closing quote is cut off.
  const std::string head = "name: \"short\" \r\nSize: 5 \r\nInputs: 3 \r\nOutputs: 2 \r\ncomment: \"";
  EXPECT_EQ(text.substr(0, 200), head + std::string(200 - head.size(), 'x'));
  lesson->Release();
}

} // namespace
