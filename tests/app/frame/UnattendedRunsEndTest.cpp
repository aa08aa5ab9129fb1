// Unattended runs ("/S") of the built program on a new user's account end by
// themselves, whatever their scripts touch: a scripted element that never
// returns (stopped, ended by ExitKelvanor, or by a termination signal while
// the net error is evaluated), commands that cannot get their memory, a
// refusal that would otherwise wait in a box, a failed run whose abort
// handler ends the program; and every box that the document and the
// commands can raise while such a run goes on is passed over and noted (the
// message-box walk).

#include "ProgramRunFixture.h"

#include "scripting/ScriptedElements.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

/// How long a run may take on the wall clock before it counts as waiting
/// for ever (a busy machine stretches a run of a second many times over).
constexpr int kUnattendedHangSeconds = programrun::kHangSeconds;

/// One unattended run.
struct SEndCase {
  const char *name;
  std::string script;
  int status;            ///< the program's exit status
  const char *firstLine; ///< of the result file
  const char *says;      ///< a text the result file holds
};

void PrintTo(const SEndCase &c, std::ostream *os) { *os << c.name; }

class UnattendedRunsEndTest : public programrun::ProgramRunTest {
protected:
  /// A home as a new user's, with \p script to run.
  std::string FreshHomeWith(const std::string &script) {
    MakeHomeFresh();
    std::filesystem::remove_all(m_home.Path() + "/data");
    const std::string path = m_home.Path() + "/run.as";
    std::ofstream(path, std::ios::binary) << script;
    return path;
  }
  /// The scripted elements' file, whose summand and net error function
  /// never return.
  std::string EndlessElements() const {
    const std::string path = m_home.Path() + "/elements.as";
    std::ofstream(path, std::ios::binary)
        << "double CalculateNetErrorSummand(double activation, double targetActivation, "
           "uint outNeuronNum)\n{\n  while (true) {}\n  return 0;\n}\n"
           "double CalculateNetError(double errorSum, uint summandCount)\n"
           "{\n  while (true) {}\n  return 0;\n}\n";
    return path;
  }
  /// Checks the ended run's status and result file against \p c.
  void ExpectEnd(const SEndCase &c, const programrun::ProgramRunTest::SRunEnd &end) {
    EXPECT_NE(end.status, -1) << "the run did not end by itself within "
                              << kUnattendedHangSeconds << " s";
    EXPECT_LT(end.processorSeconds, programrun::kUnattendedSeconds) << "processor time of the run";
    EXPECT_EQ(end.status, c.status);
    const std::string result = Result();
    EXPECT_EQ(result.substr(0, result.find('\r')), c.firstLine) << result;
    EXPECT_NE(result.find(c.says), std::string::npos) << result;
  }
  /// The processor time \p pid has used so far, in seconds.
  static double ProcessorSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
      return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14)
        utime = std::stol(field);
      if (i == 15)
        stime = std::stol(field);
    }
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
  }
};

/// Builds a 2-1 net, the XOR lesson for it (which such a net never learns)
/// and selects the RPROP teacher.
const std::string kXorNet =
    "void Build() { AddInput(100, 100, \"a\"); AddInput(300, 100, \"b\"); "
    "AddOutput(200, 300, \"x\"); SelectInput(false); ExtraSelection(); SelectOutput(false); "
    "ConnectFromExtra(); NamesFromNet(); SetLessonSize(4); for (uint p = 0; p < 4; ++p) { "
    "SelectPattern(p + 1); SetPatternInput(1, p & 1); SetPatternInput(2, p >> 1); "
    "SetPatternOutput(1, (p & 1) ^ (p >> 1)); } SelectTeacher(\"RPROP\"); }\n";

/// The scripted summand in use ("ELEMENTS" stands for the file).
const std::string kUseElements =
    "void UseElements() { if (!EnableScriptedElements(\"ELEMENTS\")) { array<int> a; a[1] = 0; } "
    "if (!ConfigureNetErrorFunction(PATT_SUM_USR, NET_ERR_MEAN)) { array<int> a; a[1] = 0; } }\n";

/// The scripted net error function in use, with the squared summand.
const std::string kUseNetErrorElements =
    "void UseElements() { if (!EnableScriptedElements(\"ELEMENTS\")) { array<int> a; a[1] = 0; } "
    "if (!ConfigureNetErrorFunction(PATT_SUM_SQUARED, NET_ERR_USR)) { array<int> a; a[1] = 0; } }\n";

const SEndCase kEndCases[] = {
    // A scripted element that never returns.
    {"StopTeaching stops a teach run whose summand never returns",
     kXorNet + kUseElements +
         "void main() { Build(); UseElements(); StartTeaching(); Sleep(200); StopTeaching(); "
         "Trace(\"stopped\\n\"); ExitKelvanor(); }",
     0, "OK", "User Abort"},
    {"ExitKelvanor ends a teach run whose summand never returns",
     kXorNet + kUseElements +
         "void main() { Build(); UseElements(); StartTeaching(); Sleep(200); ExitKelvanor(); }",
     0, "OK", "User Abort"},
    // The net error is evaluated on the window's thread, which never waits
    // for ever: the function is aborted after a second and the command fails.
    {"EvaluateNetError with a summand that never returns",
     kXorNet + kUseElements +
         "void main() { Build(); UseElements(); EvaluateNetError(); Trace(\"evaluated\\n\"); }",
     1, "Error", "Scripted function to calculate a net error summand did not return"},
    {"EvaluateNetError with a net error function that never returns",
     kXorNet + kUseNetErrorElements +
         "void main() { Build(); UseElements(); EvaluateNetError(); Trace(\"evaluated\\n\"); }",
     1, "Error", "Scripted function to calculate the net error did not return"},
    // Commands that cannot get their memory fail at once, without a box.
    {"SetLessonCount", "void main() { SetLessonCount(0x7FFFFFFF); }", 1, "Error",
     "Insufficient memory"},
    {"SetLessonInputCount", "void main() { SetLessonInputCount(0x7FFFFFFF); }", 1, "Error",
     "Insufficient memory"},
    {"SetLessonOutputCount", "void main() { SetLessonOutputCount(0x7FFFFFFF); }", 1, "Error",
     "Insufficient memory"},
    {"SetLessonSize", "void main() { SetLessonSize(0x7FFFFFFF); }", 1, "Error",
     "Insufficient memory"},
    {"CopyPatterns", "void main() { SetLessonSize(2); CopyPatterns(1, 1, 1, 0xFFFFFFFF, 1); }", 1,
     "Error", "Insufficient memory"},
    {"AddPattern", "void main() { AddPattern(0x7FFFFFFF); }", 1, "Error", "Insufficient memory"},
    // A refusal goes to the script, not into a box.
    {"SelectLinksFromExtra without such links", "void main() { SelectLinksFromExtra(); }", 1,
     "Error", "No links found that route FROM the Extra Selection"},
    {"SelectLinksToExtra without such links", "void main() { SelectLinksToExtra(); }", 1,
     "Error", "No links found that route from the current Selection"},
    // A failed run stays failed whatever its handler does.
    {"a failed command's handler calls ExitKelvanor",
     "void main() { SelectLesson(99); }\nvoid OnAbortScript() { ExitKelvanor(); }", 1, "Error",
     "The requested lesson number 99 is not available"},
    {"a failed command's handler calls ExitKelvanor during a teach run",
     kXorNet + "void main() { Build(); StartTeaching(); SelectLesson(99); }\n"
               "void OnAbortScript() { ExitKelvanor(); }",
     1, "Error", "The requested lesson number 99 is not available"},
};

class UnattendedEndCaseTest : public UnattendedRunsEndTest,
                              public ::testing::WithParamInterface<SEndCase> {};

TEST_P(UnattendedEndCaseTest, EndsByItselfWithTheRightResult) {
  const SEndCase &c = GetParam();
  std::string script = c.script;
  for (size_t at = script.find("ELEMENTS"); at != std::string::npos; at = script.find("ELEMENTS"))
    script.replace(at, 8, EndlessElements());
  const pid_t pid = Start({"/S", FreshHomeWith(script)});
  ExpectEnd(c, WaitForRunEnd(pid, kUnattendedHangSeconds));
}

INSTANTIATE_TEST_SUITE_P(Runs, UnattendedEndCaseTest, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<SEndCase> &param) {
                           std::string name;
                           for (char ch : std::string(param.param.name))
                             if (std::isalnum(static_cast<unsigned char>(ch)))
                               name += ch;
                           return name;
                         });

TEST_F(UnattendedRunsEndTest, ATerminationEndsAnEvaluationWhoseSummandNeverReturns) {
  const std::string started = m_home.Path() + "/started";
  std::string script = kXorNet + kUseElements +
                       "void main() { Build(); UseElements(); MakeDir(\"" + started +
                       "\"); EvaluateNetError(); Trace(\"evaluated\\n\"); }";
  for (size_t at = script.find("ELEMENTS"); at != std::string::npos; at = script.find("ELEMENTS"))
    script.replace(at, 8, EndlessElements());
  const pid_t pid = Start({"/S", FreshHomeWith(script)});
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(started); }))
      << "the script did not get to the evaluation";
  // The summand loops on the GUI thread: the program burns processor time.
  const double before = ProcessorSeconds(pid);
  WaitUntil([&] { return ProcessorSeconds(pid) >= before + 0.3; });
  // A summand that held the program would have it killed at the hang limit
  // (status -1); the stop's grace aborts it instead.
  ::kill(pid, SIGTERM);
  const SRunEnd end = WaitForRunEnd(pid, kHangSeconds);
  EXPECT_EQ(end.status, 1) << "the unattended run failed";
  const std::string result = Result();
  EXPECT_EQ(result.substr(0, 7), "Error\r\n") << result;
  // The signal ends the run; the summand it aborted, or the bound of the
  // window's calls, may have failed the evaluation (and with it the run)
  // just before.
  EXPECT_TRUE(result.find("terminated") != std::string::npos ||
              result.find("Scripted function to calculate a net error summand") !=
                  std::string::npos)
      << result;
}

/// The settings name a scripted-elements file that no longer compiles (it
/// was good when it was enabled): the program starts, reports it and ends
/// the unattended run by itself with the reason. A file nested too deeply
/// crashed the program at every start while the settings named it.
TEST_F(UnattendedRunsEndTest, AStartWithScriptedElementsThatNoLongerCompileReportsThem) {
  struct SElementsCase {
    const char *name;
    std::string text;
  };
  const SElementsCase cases[] = {
      {"nested too deeply",
       "double CalculateNetErrorSummand(double activation, double targetActivation, "
       "uint outNeuronNum)\n{\n  return " +
           std::string(300000, '(') + "1" + std::string(300000, ')') + ";\n}\n"},
      {"a syntax error", "double CalculateNetErrorSummand(double activation,\n"},
  };
  for (const SElementsCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = FreshHomeWith("void main() { Trace(\"ran\\n\"); ExitKelvanor(); }");
    const std::string elements = m_home.Path() + "/elements.as";
    std::ofstream(elements, std::ios::binary | std::ios::trunc) << c.text;
    CScriptedElements &saved = GetScriptedElements();
    saved.m_path = elements;
    saved.m_enabled.store(true);
    WriteSettings("", false);
    saved.m_path.clear();
    saved.m_enabled.store(false);

    const pid_t pid = Start({"/S", script});
    const SRunEnd end = WaitForRunEnd(pid, kUnattendedHangSeconds);
    EXPECT_EQ(end.status, 1) << "-1: it did not end by itself; other: it crashed";
    const std::string result = Result();
    EXPECT_EQ(result.substr(0, 7), "Error\r\n") << result;
    EXPECT_NE(result.find("Unable to compile Scripted Elements!"), std::string::npos) << result;
  }
}

//===----------------------------------------------------------------------===//
// The message-box walk
//===----------------------------------------------------------------------===//

/// A script command that raises a box (or a window of its own) during the
/// run: in a run nobody watches, it is passed over and noted.
struct SBoxCase {
  const char *name;
  std::string body; ///< of main, before ExitKelvanor()
  const char *note; ///< what the result file says was passed over
};

void PrintTo(const SBoxCase &c, std::ostream *os) { *os << c.name; }

const SBoxCase kBoxCases[] = {
    {"MessageBox", "MessageBox(\"hello\");", "the message \"Script Message: hello\""},
    {"MessageBoxYesNo",
     "if (MessageBox(\"sure?\", MB_YESNO) != IDNO) { array<int> a; a[1] = 0; }",
     "answered No"},
    {"UserInputDouble",
     "double v; if (UserInput(\"number\", 1.5, v) != IDCANCEL || v != 1.5) { array<int> a; a[1] = 0; }",
     "the input \"number\""},
    {"UserInputInt",
     "int v; if (UserInput(\"count\", 3, v) != IDCANCEL || v != 3) { array<int> a; a[1] = 0; }",
     "the input \"count\""},
    {"UserInputString",
     "string v; if (UserInput(\"text\", \"x\", v) != IDCANCEL || v != \"x\") { array<int> a; a[1] = 0; }",
     "the input \"text\""},
    {"FileOpenDlg", "string f; if (FileOpenDlg(\"Pick\", \"kvn\", \"\", f) != IDCANCEL) { array<int> a; a[1] = 0; }",
     "the file chooser \"Pick\""},
    {"FileSaveDlg", "string f; if (FileSaveDlg(\"Keep\", \"kvn\", \"\", f) != IDCANCEL) { array<int> a; a[1] = 0; }",
     "the file chooser \"Keep\""},
};

class UnattendedBoxWalkTest : public UnattendedRunsEndTest,
                              public ::testing::WithParamInterface<SBoxCase> {};

TEST_P(UnattendedBoxWalkTest, NoBoxWaits) {
  const SBoxCase &c = GetParam();
  const pid_t pid =
      Start({"/S", FreshHomeWith("void main() { " + c.body + " ExitKelvanor(); }")});
  ExpectEnd({c.name, std::string(), 0, "OK", c.note}, WaitForRunEnd(pid, kUnattendedHangSeconds));
  EXPECT_NE(Result().find("was not shown"), std::string::npos) << Result();
}

INSTANTIATE_TEST_SUITE_P(Boxes, UnattendedBoxWalkTest, ::testing::ValuesIn(kBoxCases),
                         [](const ::testing::TestParamInfo<SBoxCase> &param) {
                           return std::string(param.param.name);
                         });

} // namespace
