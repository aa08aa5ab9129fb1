// Unattended runs ("/S", each on a new user's home) whose scripts reach
// FIFOs, devices and folders where files belong: every run ends by itself,
// within the processor time of a short run, with the status and result file
// that tell what happened; nothing waits for a partner that never comes, and
// no save replaces a FIFO. A run stuck in a read that never returns still
// ends soon after a termination signal.

#include "ProgramRunFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>

namespace {

using programrun::kHangSeconds;
using programrun::ProgramRunTest;

/// A script of the table: "@FIFO@" stands for a FIFO that nobody opens,
/// "@HOME@" for the run's home; Fail ends the run with an exception.
struct SFilesCase {
  const char *name;
  std::string script;
  int status;            ///< the program's exit status
  const char *firstLine; ///< of the result file
  std::string says;      ///< a text the result file holds (with the same stand-ins)
};

const std::string kFilesFail = "void Fail() { array<int> none; none[1] = 0; }\n";
/// A net with one input and one output, a lesson of one pattern for it.
const std::string kFilesNet = "void Net() { AddInput(100, 100, \"a\"); AddOutput(300, 100, \"b\"); "
                         "NamesFromNet(); SetLessonSize(1); }\n";

const std::string kFilesNotRegular = "not a regular file (a FIFO, a device or a socket)";

std::vector<SFilesCase> FilesCases() {
  return {
      // Saves onto a FIFO are refused, with the file and the reason.
      {"SaveNet", kFilesNet + "void main() { Net(); SaveNet(\"@FIFO@\"); ExitKelvanor(); }", 1,
       "Error", "Unable to save net @FIFO@ : File access error: " + kFilesNotRegular + "!"},
      {"SaveNetIntoAMissingFolder",
       kFilesNet + "void main() { Net(); SaveNet(\"@HOME@/missing/net.kvn\"); ExitKelvanor(); }", 1,
       "Error", "Unable to save net @HOME@/missing/net.kvn : File access error: file not found "
       "(No such file or directory)!"},
      {"SaveLesson", kFilesNet + "void main() { Net(); SaveLesson(\"@FIFO@\"); ExitKelvanor(); }", 1,
       "Error", "Unable to save lesson file @FIFO@"},
      {"ExportNet", kFilesNet + "void main() { Net(); ExportNet(\"@FIFO@\"); ExitKelvanor(); }", 1,
       "Error", "Error in writing file @FIFO@"},
      {"ExportLesson", kFilesNet + "void main() { Net(); ExportLesson(\"@FIFO@\"); ExitKelvanor(); }",
       1, "Error", "Unable to export lesson file @FIFO@"},
      {"ExportLessonRaw",
       kFilesNet + "void main() { Net(); ExportLessonRaw(\"@FIFO@\"); ExitKelvanor(); }", 1, "Error",
       "@FIFO@"},
      {"SaveStock",
       kFilesFail + "void main() { if (SaveStock(\"@FIFO@\")) Fail(); ExitKelvanor(); }", 0, "OK",
       "Start:\t"},
      // The program's own files are read only from regular files.
      {"OpenNet", "void main() { OpenNet(\"@FIFO@\"); ExitKelvanor(); }", 1, "Error",
       "Unable to open net @FIFO@ : File access error: " + kFilesNotRegular + "!"},
      {"LoadLesson", "void main() { LoadLesson(\"@FIFO@\"); ExitKelvanor(); }", 1, "Error",
       "Unable to load lesson file @FIFO@"},
      {"AppendLesson", "void main() { AppendLesson(\"@FIFO@\"); ExitKelvanor(); }", 1, "Error",
       "Unable to append lesson file @FIFO@"},
      {"LoadStock", kFilesFail + "void main() { if (LoadStock(\"@FIFO@\")) Fail(); ExitKelvanor(); }",
       0, "OK", "Start:\t"},
      {"EnableScriptedElements",
       kFilesFail + "void main() { if (EnableScriptedElements(\"@FIFO@\")) Fail(); ExitKelvanor(); }",
       0, "OK", "Start:\t"},
      {"IncludeAFifo", "#include \"@FIFO@\"\nvoid main() { ExitKelvanor(); }", 1, "Error",
       "Failed to open script file '@FIFO@': " + kFilesNotRegular},
      {"IncludeAFolder", "#include \"@HOME@\"\nvoid main() { ExitKelvanor(); }", 1, "Error",
       "Failed to open script file '@HOME@': bad path (Is a directory)"},
      // The script's own files: no open waits, no line and no copy is endless.
      {"ScriptFileReadsAFifoNobodyWrites",
       kFilesFail + "void main() { file f; if (!f.Open(\"@FIFO@\", FILE_MODE_READ)) Fail(); string s; "
               "if (f.Read(s)) Fail(); f.Close(); ExitKelvanor(); }",
       0, "OK", "Start:\t"},
      {"ScriptFileWritesAFifoNobodyReads",
       kFilesFail + "void main() { file f; if (f.Open(\"@FIFO@\", FILE_MODE_WRITE)) Fail(); "
               "if (f.Open(\"@FIFO@\", FILE_MODE_READ_WRITE)) Fail(); ExitKelvanor(); }",
       0, "OK", "Start:\t"},
      {"ScriptFileReadsAnEndlessLine",
       kFilesFail + "void main() { file f; if (!f.Open(\"/dev/zero\", FILE_MODE_READ)) Fail(); string s; "
               "if (f.Read(s)) Fail(); ExitKelvanor(); }",
       0, "OK", "Start:\t"},
      {"CopyFromADevice",
       kFilesFail + "void main() { filesystem fs; if (fs.copyFile(\"/dev/zero\", \"/dev/null\") != -1) "
               "Fail(); if (fs.copyFile(\"/dev/zero\", \"@HOME@/copy\") != -1) Fail(); "
               "ExitKelvanor(); }",
       0, "OK", "Start:\t"},
      // Smaller ones.
      {"SleepAppExitOnAnUnknownHandle",
       kFilesFail + "void main() { if (SleepAppExit(4711, 10)) Fail(); ExitKelvanor(); }", 0, "OK",
       "Start:\t"},
      {"LongClassName",
       "class " + std::string(120, 'C') + " {}\nvoid main() { ExitKelvanor(); }", 1, "Error",
       "a class or enum name has at most 99 characters"},
  };
}

/// \p text with the stand-ins of \p home.
std::string SubstituteFilesStandIns(std::string text, const std::string &home) {
  for (const auto &[from, to] : {std::pair<std::string, std::string>{"@FIFO@", home + "/fifo"},
                                 std::pair<std::string, std::string>{"@HOME@", home}})
    for (size_t at; (at = text.find(from)) != std::string::npos;)
      text.replace(at, from.size(), to);
  return text;
}

class UnattendedFilesTest : public ProgramRunTest {
protected:
  /// A new user's home \p name: no documents, no settings, a FIFO "fifo".
  std::string MakeHome(const std::string &name) const {
    const std::string home = m_home.Path() + "/" + name;
    std::filesystem::create_directories(home + "/runtime");
    std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
    EXPECT_EQ(::mkfifo((home + "/fifo").c_str(), 0600), 0);
    return home;
  }
  static std::string ResultIn(const std::string &home) {
    const std::vector<uint8_t> bytes = ReadFileBytes(home + "/Documents/Kelvanor/scrend.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  static bool IsFifo(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
  }
};

TEST_F(UnattendedFilesTest, EachRunEndsByItselfWithItsResult) {
  const std::vector<SFilesCase> cases = FilesCases();
  // A few runs side by side: each is measured by its own processor time.
  constexpr size_t kSideBySide = 4;
  for (size_t first = 0; first < cases.size(); first += kSideBySide) {
    const size_t end = std::min(cases.size(), first + kSideBySide);
    std::vector<std::pair<pid_t, std::string>> runs;
    for (size_t i = first; i < end; ++i) {
      const std::string home = MakeHome(cases[i].name);
      const std::string script = home + "/run.as";
      std::ofstream(script, std::ios::binary) << SubstituteFilesStandIns(cases[i].script, home);
      runs.emplace_back(Start({"/S", script}, home), home);
    }
    for (size_t i = first; i < end; ++i) {
      const SFilesCase &c = cases[i];
      const auto &[pid, home] = runs[i - first];
      SCOPED_TRACE(c.name);
      EXPECT_EQ(WaitForUnattendedExit(pid), c.status);
      const std::string result = ResultIn(home);
      EXPECT_EQ(result.substr(0, result.find('\r')), c.firstLine) << result;
      EXPECT_NE(result.find(SubstituteFilesStandIns(c.says, home)), std::string::npos) << result;
      EXPECT_TRUE(IsFifo(home + "/fifo")) << "the FIFO was replaced";
    }
  }
}

TEST_F(UnattendedFilesTest, ARunReadingAFifoWhoseWriterIsSilentEndsByItself) {
  const std::string home = MakeHome("silent");
  const std::string read = home + "/read";
  const std::string script = home + "/run.as";
  std::ofstream(script, std::ios::binary)
      << SubstituteFilesStandIns("void main() { file f; f.Open(\"@FIFO@\", FILE_MODE_READ); string s; "
                                 "bool got = f.Read(s); MakeDir(\"" + read + "\"); }",
                                 home);
  // The test holds the FIFO's other end and writes nothing: a read that
  // waited for more would wait for ever.
  const int writer = ::open((home + "/fifo").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const pid_t pid = Start({"/S", script}, home);
  const bool ended = WaitUntil([&] { return std::filesystem::exists(read); });
  ::close(writer);
  ASSERT_TRUE(ended) << "the read did not return";
  ASSERT_TRUE(WaitUntil([&] { return ResultIn(home).substr(0, 4) == "OK\r\n"; })) << ResultIn(home);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(WaitForRunEnd(pid, kHangSeconds).status, 0);
}

} // namespace
