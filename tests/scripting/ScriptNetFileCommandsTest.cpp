// The script commands for net, lesson and stock files, and the script's net
// stock functions, on the real engine, the dispatcher and the document: a
// script that opens a net, reads it, thinks, captures, saves, clears and
// reloads the stock and loads its first capture back; one table of refusals
// with the script's abort texts and the boxes without a script; the lesson
// file commands' round trip and the export limits; the commands that keep
// the net when they are refused.

#include "ScriptCommandSupport.h"

#include "core/Encryption.h"
#include "core/NetStock.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonFile.h"
#include "scripting/ScriptRegistrar.h"
#include "support/FileBytes.h"
#include "support/NetBuilder.h"
#include "training/GradientNets.h"
#include "training/RPropTeacher.h"
#include "training/TeacherManager.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace AngelScript;
using scriptcmd::PrepareEndlessTeaching;
using scriptcmd::ScriptCommandTest;

/// "void ThinkOnce()": one think step of the calling script's document (the
/// test's stand-in for a think command; the test's GUI thread only pumps
/// meanwhile).
void ThinkOnce() {
  // Outside a script there may be no calling document; the null check then turns the call into a
  // no-op instead of a crash.
  if (CKelvanorDoc *document = CScriptEngine::GetCallingDocument())
    document->Net().ThinkStep(nullptr, true);
}

// Has the shape of a ScriptApiPart, so it can stand in the list given to the engine's Initialize.
// It acts in the functions stage alone and ignores the others, which keeps ThinkOnce from being
// registered twice. The declaration is passed to Check a second time as the label of the result.
void RegisterThinkOnce(CScriptRegistrar &registrar, EScriptApiStage stage) {
  if (stage == EScriptApiStage::functions)
    registrar.Check(registrar.GetEngine().RegisterGlobalFunction(
                        "void ThinkOnce()", asFUNCTION(ThinkOnce), asCALL_CDECL),
                    "void ThinkOnce()");
}

// Joins three things the tests share: a net stock of its own behind the document, an engine that
// also knows ThinkOnce, and helpers that write net files and start or stop teaching.
class NetFileCommandTest : public ScriptCommandTest {
protected:
  NetFileCommandTest() {
    // The standard parts are copied because the list has to grow by one; ThinkOnce goes last,
    // after the regular API.
    std::vector<ScriptApiPart> parts(GetScriptApiParts().begin(), GetScriptApiParts().end());
    parts.push_back(RegisterThinkOnce);
    m_initialized = m_engine->Initialize(parts);
    // The document gets a bare pointer to a member of the fixture, so script commands and the
    // tests' direct checks see the same stock. The destructor must take the pointer back.
    m_doc->SetNetStock(&m_stock);
  }
  // A derived destructor's body runs before its members and its base are destroyed. Detaching here
  // means the document never holds a pointer to a stock that is already gone.
  ~NetFileCommandTest() override { m_doc->SetNetStock(nullptr); }

  /// Runs \p body as main's body; the run's result. T(text) traces
  /// "[text]".
  int RunBody(const std::string &body) {
    return Run("void T(const string &in s) { Trace(\"[\" + s + \"]\"); }\nvoid main()\n{\n" +
               body + "\n}\n");
  }
  /// Whether the run report names \p text as the abort's detail.
  bool AbortedWith(const std::string &text) const {
    // The search takes in the "Details: " label and the closing line break, so the detail has to
    // match from start to end: a longer message that merely begins with the text does not count.
    // The whole trace is searched, so a test that runs several scripts must clear m_trace between
    // them.
    return m_windows.m_trace.find("Details: " + text + "\n") != std::string::npos;
  }

  // Builds the path without creating anything, so a name may point into folders that do not exist,
  // as "no/such/folder/file" does.
  std::string PathOf(const std::string &name) const { return (m_folder / name).string(); }

  /// Inputs in0, in1 and outputs out0..out2 of which out2 wins every think
  /// step; saved as \p name, then the document starts a new net.
  std::string SaveWinnerNet(const std::string &name) {
    // The sizes {2, 3} give two inputs and three outputs, the counts the scripts read back later.
    CLayeredNet layered({2, 3}, AF_LOGISTIC, 5, 1.0);
    m_doc->Net().CopyFrom(layered.m_net, true);
    // The very low threshold is what lets out2 win whatever the inputs are. Scripts count outputs
    // from 1, so they see this neuron as output 3 and as winner 3.
    for (CNeuron *neuron : m_doc->Net().GetNeurons())
      if (neuron->m_name == "out2")
        neuron->m_actThres = -20.0;
    // The neurons were changed directly, past the document's commands, so the structure is
    // analysed again before the net is written.
    m_doc->Net().AnalyseStructure(nullptr, false);
    const std::string path = PathOf(name);
    // An ASSERT cannot be used here, since it returns without a value and this function returns a
    // string. After a failed save the path still comes back and the caller runs on with the
    // failure recorded.
    EXPECT_TRUE(m_doc->OnSaveDocument(path));
    // Empties the document and its path, so whatever a test later finds under this name must have
    // come from the disk.
    m_doc->OnNewDocument();
    return path;
  }

  /// The XOR problem with a teacher that never reaches its target, started
  /// continuously.
  void StartEndlessTeaching() {
    // A failed ASSERT leaves only this helper, not the test that called it; the test would go on
    // without a running teacher.
    PrepareEndlessTeaching(*m_doc);
    ASSERT_TRUE(m_doc->StartTeacher(false, true, 0));
  }
  void StopTeaching() {
    // Makes the call harmless when no run is active.
    if (!CKelvanorDoc::IsTeaching())
      return;
    // The order matters: ask the teacher to stop, wait for the run to end, then complete it on the
    // document. The wait is bounded; if it expires, the assertion returns before the completion
    // step.
    m_doc->StopTeacher();
    ASSERT_TRUE(m_doc->WaitForRuns(5000));
    m_doc->CompleteFinishedRuns();
  }

  // Owned by the fixture and lent to the document from the constructor to the destructor. The
  // tests index it from 0, while scripts number its entries from 1.
  CNetStock m_stock;
};

//===----------------------------------------------------------------------===//
// A script's way through a net file and the stock
//===----------------------------------------------------------------------===//

TEST_F(NetFileCommandTest, AScriptOpensReadsThinksCapturesAndRestoresFromTheStock) {
  // Leaves the document empty again, so the counts the script reports after OpenNet can only stem
  // from the file.
  const std::string net = SaveWinnerNet("winner.kvn");
  const std::string stock = PathOf("nets.kvs");
  // The raw string is closed and reopened around each path to splice it into the script. Several
  // statements chain calls in one expression and rely on their running from left to right: the
  // stock must be saved before ClearStock empties it, or the later load would not find two nets.
  ASSERT_EQ(RunBody(R"(
  OpenNet(")" + net + R"(");
  string in1, out3;
  GetInputName(2, in1);
  GetOutputName(3, out3);
  T(GetInputCount() + " " + GetOutputCount() + " " + in1 + " " + out3 + " " + IsNetModified());
  T("" + GetOutputWinnerNeuron());
  ThinkOnce();
  T("" + GetOutputWinnerNeuron());
  uint first = CaptureNetOnStock();
  NewFile();
  T("" + GetInputCount());
  uint second = CaptureNetOnStock();
  T(first + " " + second + " " + GetStockSize());
  T(SaveStock(")" + stock + R"(") + " " + ClearStock() + " " + GetStockSize());
  T(LoadStock(")" + stock + R"(") + " " + GetStockSize());
  T(LoadNetFromStock(0) + " " + LoadNetFromStock(3) + " " + GetInputCount());
  T(LoadNetFromStock(1) + " " + GetInputCount() + " " + GetOutputCount());
)"),
            SR_OK)
      << m_windows.m_trace;
  // The winner is 0 until a think step has run, then 3. After NewFile the input count is 0, and
  // the captures return their positions 1 and 2. Saving and clearing leave 0 entries, loading
  // brings back 2. Positions 0 and 3 lie outside 1 to 2, so both loads return false and the net
  // stays empty; position 1 restores the net with 2 inputs and 3 outputs.
  EXPECT_EQ(Values(), (std::vector<std::string>{"2 3 in1 out2 false", "0", "3", "0", "1 2 2",
                                                "true true 0", "true 2", "false false 0",
                                                "true 2 3"}));
  // Consecutive default names; the first documents the net file, the
  // second an empty net.
  ASSERT_EQ(m_stock.GetCount(), 2);
  // Position 0 here is the entry the script calls 1.
  const std::string firstName = m_stock.GetNet(0)->m_name;
  const std::string secondName = m_stock.GetNet(1)->m_name;
  // Asserted rather than expected because the next check cuts off these 15 characters and hands
  // the rest to std::stoi, which throws if no number follows.
  ASSERT_EQ(firstName.rfind("Script capture ", 0), 0u) << firstName;
  // The starting number is left open and only the step of one is checked: after "Script capture 7"
  // must come "Script capture 8".
  EXPECT_EQ(secondName, "Script capture " + std::to_string(std::stoi(firstName.substr(15)) + 1));
  // The comment holds the file name without its folder; a net that was never saved gets the
  // placeholder below, whose trailing blank belongs to the text.
  EXPECT_EQ(m_stock.GetNet(0)->m_comment, "winner.kvn");
  EXPECT_EQ(m_stock.GetNet(1)->m_comment, "-Empty net- ");
  // The load is one undoable step.
  EXPECT_EQ(m_doc->Net().GetNeurons().size(), 5u);
  // The neurons alone would not show whether the load went through the undo history, so this is
  // checked separately.
  EXPECT_TRUE(m_doc->OnUpdateUndo());
}

TEST_F(NetFileCommandTest, LoadingFromTheStockByNameTakesTheFirstEntryOfThatName) {
  // The two nets share a name but differ in their inputs, 1 against 3, so the input count tells
  // which entry was loaded. An unknown name returns false without aborting the script, and the net
  // stays empty with 0 inputs.
  CLayeredNet small({1, 1}, AF_LOGISTIC, 1, 1.0);
  CLayeredNet larger({3, 2}, AF_LOGISTIC, 1, 1.0);
  m_stock.AddNet(&small.m_net, "twin", "");
  m_stock.AddNet(&larger.m_net, "twin", "");
  ASSERT_EQ(RunBody(R"(
  T(LoadNetFromStock("none") + " " + GetInputCount());
  T(LoadNetFromStock("twin") + " " + GetInputCount());
)"),
            SR_OK)
      << m_windows.m_trace;
  EXPECT_EQ(Values(), (std::vector<std::string>{"false 0", "true 1"}));
}

TEST_F(NetFileCommandTest, OpenNetDuringATeachRunAbortsAndLeavesTheNet) {
  // Has to come before teaching starts, because it replaces the document's net and then empties
  // it.
  const std::string net = SaveWinnerNet("other.kvn");
  StartEndlessTeaching();
  // Both the address and the size are remembered: the address shows whether the net object was
  // exchanged, the count whether its content was replaced in place.
  const CNeuronNet *before = m_doc->GetNet();
  const size_t neurons = before->GetNeurons().size();
  EXPECT_EQ(RunBody("OpenNet(\"" + net + "\");\nT(\"not refused\");"), SR_COMMAND_ABORT);
  EXPECT_TRUE(AbortedWith("Unable to open net " + net + " : Teach Process is in progress!"))
      << m_windows.m_trace;
  EXPECT_TRUE(Values().empty());
  // The run is ended before the net is compared, so the checks do not read it while the teacher is
  // at work.
  StopTeaching();
  EXPECT_EQ(m_doc->GetNet(), before);
  EXPECT_EQ(m_doc->Net().GetNeurons().size(), neurons);
  // A refused open must not leave its file name behind, or a later save without a name could go to
  // that file.
  EXPECT_TRUE(m_doc->GetPathName().empty());
}

TEST_F(NetFileCommandTest, StockLoadsAndClearsWaitWhileATeachRunCaptures) {
  // The stock gets a real entry and the file is a valid stock file, so neither a missing position
  // nor an unreadable file can explain the refusals; the capturing run is left as the cause.
  CLayeredNet small({1, 1}, AF_LOGISTIC, 1, 1.0);
  m_stock.AddNet(&small.m_net, "kept", "");
  const std::string file = PathOf("one.kvs");
  ASSERT_TRUE(m_stock.SaveToFile(file));
  // Set before the teacher starts, so that the run captures from its beginning.
  m_doc->SetCaptureBestNet(true);
  StartEndlessTeaching();
  // The run's end offers its best net.
  m_ui.QueueAnswer(IDNO);
  // These three refuse by returning false, unlike OpenNet, which aborts. The script therefore ends
  // normally with SR_OK and a single value, "false false false".
  ASSERT_EQ(RunBody("T(LoadStock(\"" + file + "\") + \" \" + ClearStock() + \" \" + "
                    "LoadNetFromStock(1));"),
            SR_OK);
  StopTeaching();
  m_doc->SetCaptureBestNet(false);
  EXPECT_EQ(Values(), std::vector<std::string>{"false false false"});
  // The run may add captures of its own, so no exact count is expected. What matters is that
  // "kept" is still there and still first.
  EXPECT_GE(m_stock.GetCount(), 1);
  EXPECT_EQ(m_stock.GetNet(0)->m_name, "kept");
}

//===----------------------------------------------------------------------===//
// Refusals
//===----------------------------------------------------------------------===//

struct SFileRefusal {
  // Names the case in the failure output through SCOPED_TRACE.
  const char *what;
  /// The script's statement, with %s standing for the case's path.
  std::string script;
  // The command's code for the second half of a case, where the dispatcher is called directly with
  // no script running.
  int code;
  // Fills the engine's argument slots for that direct call, as a script call would have done.
  // Commands without arguments have nullptr.
  std::function<void(CScriptEngine &)> slots;
  // The expected abort detail. If empty, the abort itself is still required but its text is not
  // compared.
  std::string scriptText;
  // Kept apart from the script's text because the two can differ, as they do for
  // ExportLessonOutputsRaw. If empty, the half without a script is skipped.
  std::string boxText;
  std::string caption;
};

// Each case runs twice: first inside a script, which must abort without a box and leave the net
// alone, then by command code without a script, where the same refusal must appear as a message
// box.
TEST_F(NetFileCommandTest, EachRefusalAbortsWithItsTextAndWithoutAScriptShowsItsBox) {
  const std::string missing = PathOf("missing.kvn");
  // A lesson file names why it cannot be read or written.
  const std::string kMissingReason = " : file not found (No such file or directory)";
  // The parent folders are missing too, so writing fails at the file system and not because of the
  // name.
  const std::string noFolder = PathOf("no/such/folder/file");
  const std::string garbage = PathOf("garbage.kvn");
  std::ofstream(garbage, std::ios::binary) << "not a net file at all";
  // The returned function is stored in the table and called much later, so it captures its own
  // copy of the path rather than a reference to the argument.
  auto path = [](const std::string &p) { return [p](CScriptEngine &e) { e.SetStringArg(0, p); }; };
  // Strings and unsigned integers have separate slots, each counted from 0, so both calls use
  // index 0 without colliding. The limit handed over is 0.
  auto pathAndLimit = [](const std::string &p) {
    return [p](CScriptEngine &e) {
      e.SetStringArg(0, p);
      e.SetUIntArg(0, 0);
    };
  };
  // SaveLesson() without a path has no reason to add, so its expected text ends in the blank after
  // "file". AppendLesson takes its name as a non-const reference, and its script passes a variable
  // instead of a literal.
  const SFileRefusal cases[] = {
      {"SaveNet() of a net never saved", "SaveNet();", ScriptApiCode("void SaveNet()"), nullptr,
       "Unable to save net: No file name specified!", "Unable to save net: No file name specified!",
       "Error"},
      {"SaveNet into a missing folder", "SaveNet(\"" + noFolder + "\");",
       ScriptApiCode("void SaveNet(const string &in fileName)"), path(noFolder),
       "Unable to save net " + noFolder +
           " : File access error: file not found (No such file or directory)!",
       "Unable to save net " + noFolder +
           " : File access error: file not found (No such file or directory)!",
       "Error"},
      {"OpenNet(\"\")", "OpenNet(\"\");", ScriptApiCode("void OpenNet(const string &in fileName)"),
       path(""), "Unable to open net: No file name specified!",
       "Unable to open net: No file name specified!", "Error"},
      {"OpenNet of a missing file", "OpenNet(\"" + missing + "\");",
       ScriptApiCode("void OpenNet(const string &in fileName)"), path(missing),
       "Unable to open net " + missing + " : File access error or file not present!",
       "Unable to open net " + missing + " : File access error or file not present!", "Error"},
      {"LoadLesson of a missing file", "LoadLesson(\"" + missing + "\");",
       ScriptApiCode("void LoadLesson(const string &in fileName)"), path(missing),
       "Unable to load lesson file " + missing + kMissingReason,
       "Unable to load lesson file " + missing + kMissingReason, "Error"},
      {"AppendLesson of a missing file", "string f = \"" + missing + "\"; AppendLesson(f);",
       ScriptApiCode("void AppendLesson(string &in fileName)"), path(missing),
       "Unable to append lesson file " + missing + kMissingReason,
       "Unable to append lesson file " + missing + kMissingReason,
       "Error"},
      {"ImportLesson of a missing file", "ImportLesson(\"" + missing + "\");",
       ScriptApiCode("void ImportLesson(const string &in fileName)"), path(missing),
       "Unable to import lesson file " + missing + kMissingReason,
       "Unable to import lesson file " + missing + kMissingReason,
       "Error"},
      {"ImportLessonRaw of a missing file", "ImportLessonRaw(\"" + missing + "\");",
       ScriptApiCode("void ImportLessonRaw(const string &in fileName)"), path(missing),
       "Unable to import raw csv lesson file " + missing + kMissingReason,
       "Unable to import raw csv lesson file " + missing + kMissingReason, "Error"},
      {"ImportLessonInputsRaw of a missing file", "ImportLessonInputsRaw(\"" + missing + "\");",
       ScriptApiCode("void ImportLessonInputsRaw(const string &in fileName)"), path(missing),
       "Unable to import raw csv lesson file " + missing + kMissingReason,
       "Unable to import raw csv lesson file " + missing + kMissingReason, "Error"},
      {"ImportLessonOutputsRaw of a missing file", "ImportLessonOutputsRaw(\"" + missing + "\");",
       ScriptApiCode("void ImportLessonOutputsRaw(const string &in fileName)"), path(missing),
       "Unable to import raw csv lesson file " + missing + kMissingReason,
       "Unable to import raw csv lesson file " + missing + kMissingReason, "Error"},
      {"SaveLesson() of a lesson without a path", "SaveLesson();", ScriptApiCode("void SaveLesson()"),
       nullptr, "Unable to save lesson file ", "Unable to save lesson file ", "Error"},
      {"SaveLesson into a missing folder", "SaveLesson(\"" + noFolder + "\");",
       ScriptApiCode("void SaveLesson(const string &in fileName)"), path(noFolder),
       "Unable to save lesson file " + noFolder + kMissingReason,
       "Unable to save lesson file " + noFolder + kMissingReason, "Error"},
      {"ExportLesson into a missing folder", "ExportLesson(\"" + noFolder + "\");",
       ScriptApiCode("void ExportLesson(const string &in fileName)"), pathAndLimit(noFolder),
       "Unable to export lesson file " + noFolder + kMissingReason,
       "Unable to export lesson file " + noFolder + kMissingReason, "Error"},
      {"ExportLessonOutputsRaw into a missing folder",
       "ExportLessonOutputsRaw(\"" + noFolder + "\", 3);",
       ScriptApiCode("void ExportLessonOutputsRaw(const string &in fileName, uint maxColumnCount)"),
       pathAndLimit(noFolder), "Unable to export lesson file to raw csv" + noFolder + kMissingReason,
       "Unable to export lesson file " + noFolder + kMissingReason, "Error"},
      {"ExportNet into a missing folder", "ExportNet(\"" + noFolder + "\");",
       ScriptApiCode("void ExportNet(const string &in fileName)"), path(noFolder), "", "", ""},
  };
  for (const SFileRefusal &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a document without a path, which the first one needs: SaveNet() must
    // find no file name.
    m_doc->OnNewDocument();
    // The lesson keeps a path of its own, cleared separately so that SaveLesson() also has nowhere
    // to write.
    m_doc->LessonEditor().GetCurrentLesson()->SetFilePath("");
    // One neuron with a known name marks the net; if a refused command replaced or emptied it, the
    // checks below would notice.
    CNetBuilder(m_doc->Net()).Neuron(NT_INPUT, "kept", CPoint(100, 100));
    m_doc->Net().AnalyseStructure(nullptr, false);
    const size_t boxesBefore = m_ui.GetBoxes().size();
    // Without this, the report of an earlier case could satisfy the search for this one's text.
    m_windows.m_trace.clear();
    ASSERT_EQ(RunBody(c.script + "\nT(\"not refused\");"), SR_COMMAND_ABORT);
    if (!c.scriptText.empty()) {
      EXPECT_TRUE(AbortedWith(c.scriptText)) << m_windows.m_trace;
    }
    EXPECT_TRUE(Values().empty());
    EXPECT_EQ(m_ui.GetBoxes().size(), boxesBefore) << "a script gets no box";
    // The net stays.
    ASSERT_EQ(m_doc->Net().GetNeurons().size(), 1u);
    EXPECT_EQ(m_doc->Net().GetNeurons().front()->m_name, "kept");

    if (c.boxText.empty())
      continue;
    ExpectBoxWithoutScript(c.code, c.slots, c.boxText, c.caption);
  }
}

TEST_F(NetFileCommandTest, AFileThatCannotBeReadAbortsWithWhatIsKnownAndLeavesTheNet) {
  // Every file here exists: the script is told what keeps it from being
  // read, as File > Open tells the user.
  const std::string plain = SaveWinnerNet("plain.kvn");
  // The document's encryption settings take effect when it saves, so they are set before the
  // second file is written and cleared again afterwards to keep them out of the cases below.
  m_doc->m_fileEncrypted = true;
  m_doc->m_filePassword = "right";
  const std::string secret = SaveWinnerNet("secret.kvn");
  m_doc->m_fileEncrypted = false;
  m_doc->m_filePassword.clear();
  const std::vector<uint8_t> whole = ReadFileBytes(plain);
  const std::string truncated = PathOf("truncated.kvn");
  // Half of a valid file keeps its beginning, so it is still recognised as a net file and reported
  // as damaged, whereas the plain text file is reported as possibly no net file at all.
  WriteFileBytes(truncated, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
  const std::string empty = PathOf("empty.kvn");
  WriteFileBytes(empty, {});
  const std::string text = PathOf("text.kvn");
  std::ofstream(text, std::ios::binary) << "not a net file at all";
  const std::string folder = PathOf("folder.kvn");
  std::filesystem::create_directory(folder);
  const std::string fifo = PathOf("fifo.kvn");
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  // The command must therefore recognise the file type beforehand, or the test would hang.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct SCase {
    const char *what;
    std::string path;
    bool asked; ///< for a password, answered with password
    // With asked set, an empty value means the password prompt is answered without a password.
    // With asked unset, no prompt is expected and nothing is queued.
    std::optional<SPasswordEntry> password;
    std::string reason;
  };
  const SCase cases[] = {
      {"wrong password", secret, true, SPasswordEntry{"wrong", false},
       "Incorrect password for this file!"},
      {"no password", secret, true, std::nullopt,
       "The file is encrypted, and no password was given."},
      {"0-byte file", empty, false, std::nullopt, "The file is empty: it is not a net file."},
      {"text file", text, false, std::nullopt, "The file is not a net file, or it is damaged."},
      {"truncated net", truncated, false, std::nullopt, "The file is damaged."},
      // There, but no file that can be opened for reading.
      {"folder", folder, false, std::nullopt, "File access error: bad path (Is a directory)!"},
      {"FIFO", fifo, false, std::nullopt,
       "File access error: not a regular file (a FIFO, a device or a socket)!"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    m_doc->OnNewDocument();
    CNetBuilder(m_doc->Net()).Neuron(NT_INPUT, "kept", CPoint(100, 100));
    m_doc->Net().AnalyseStructure(nullptr, false);
    if (c.asked)
      m_ui.QueuePassword(c.password);
    // A password is present in the wrong-password case alone, the one that shows a box to be
    // confirmed before the command gives up.
    if (c.password)
      m_ui.QueueAnswer(IDOK); // the box of the wrong password
    m_windows.m_trace.clear();
    EXPECT_EQ(RunBody("OpenNet(\"" + c.path + "\");\nT(\"not refused\");"), SR_COMMAND_ABORT);
    EXPECT_TRUE(AbortedWith("Unable to open net " + c.path + " : " + c.reason))
        << m_windows.m_trace;
    ASSERT_EQ(m_doc->Net().GetNeurons().size(), 1u);
    EXPECT_EQ(m_doc->Net().GetNeurons().front()->m_name, "kept");
  }
}

TEST_F(NetFileCommandTest, ALessonThatCannotBeReadOrImportedAbortsWithWhatIsKnown) {
  CLessonEditor &editor = m_doc->LessonEditor();
  CLesson &lesson = *editor.GetCurrentLesson();
  // The two patterns serve as the marker: after each refused load, append or import the current
  // lesson must still have size 2.
  lesson.SetInputCount(3);
  lesson.SetOutputCount(1);
  lesson.SetSize(2);
  const std::string plain = PathOf("plain.kvl");
  const std::string secret = PathOf("secret.kvl");
  ASSERT_TRUE(WriteLessonFile(plain, lesson));
  // Encryption is a property of the lesson here, so it is switched on for the second file and off
  // again before the cases run.
  lesson.SetEncrypted(true);
  lesson.SetPassword("right");
  ASSERT_TRUE(WriteLessonFile(secret, lesson));
  lesson.SetEncrypted(false);
  lesson.SetPassword("");
  const std::vector<uint8_t> whole = ReadFileBytes(plain);
  const std::string truncated = PathOf("truncated.kvl");
  WriteFileBytes(truncated, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
  const std::string ragged = PathOf("ragged.csv");
  // The header names four columns, matching 3 inputs and 1 output, and the first row fills them.
  // The second row has three values, which is the mismatch the import must report.
  std::ofstream(ragged, std::ios::binary) << "a;b;c;y\r\n1;2;3;4\r\n1;2;3\r\n";
  const std::string noLesson = PathOf("nolesson.csv");
  // The start and end marks are present but nothing stands between them, so the import gets past
  // the format and fails on the missing neuron names.
  std::ofstream(noLesson, std::ios::binary) << "[<LESSON START>]\r\n\r\n[<END>]\r\n";
  struct SCase {
    const char *what;
    std::string statement;
    std::string text;
    bool asked = false; ///< for a password, answered with a wrong one
  };
  const SCase cases[] = {
      {"wrong password", "SetDefaultPwd(\"wrong\"); LoadLesson(\"" + secret + "\");",
       "Unable to load lesson file " + secret + " : Incorrect password for this file!", true},
      {"no password", "LoadLesson(\"" + secret + "\");",
       "Unable to load lesson file " + secret +
           " : The file is encrypted, and no password was given.",
       true},
      {"truncated", "LoadLesson(\"" + truncated + "\");",
       "Unable to load lesson file " + truncated + " : The file is damaged."},
      {"appended truncated", "string f = \"" + truncated + "\"; AppendLesson(f);",
       "Unable to append lesson file " + truncated + " : The file is damaged."},
      {"ragged rows", "ImportLessonRaw(\"" + ragged + "\");",
       "Unable to import raw csv lesson file " + ragged +
           " : Mismatch between I/O definition and patterns!"},
      {"no lesson in the file", "ImportLesson(\"" + noLesson + "\");",
       "Unable to import lesson file " + noLesson +
           " : No input or output neuron names defined in file!"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Derived from the statement: the case that sets a default password is the one that answers
    // wrongly. There the default "wrong" fails first and the prompt then supplies "also wrong";
    // the other asked case gets no password at all.
    const bool wrong = c.asked && c.statement.starts_with("SetDefaultPwd");
    if (c.asked)
      m_ui.QueuePassword(wrong ? std::optional(SPasswordEntry{"also wrong", false}) : std::nullopt);
    if (wrong)
      m_ui.QueueAnswer(IDOK); // the box of the wrong password
    m_windows.m_trace.clear();
    EXPECT_EQ(RunBody(c.statement + "\nT(\"not refused\");"), SR_COMMAND_ABORT);
    EXPECT_TRUE(AbortedWith(c.text)) << m_windows.m_trace;
    EXPECT_EQ(editor.GetCurrentLesson()->GetSize(), 2);
    // The default password lives in a shared instance and outlasts the script. Left in place, it
    // would be tried in the next case, which expects that no password was given. The checks above
    // are EXPECTs, so a failure does not skip this line.
    CEncryption::GetInstance()->RemoveDefaultPassword();
  }
}

TEST_F(NetFileCommandTest, NewFileIsRefusedWhileAnEditIsRecorded) {
  CNeuron *neuron = CNetBuilder(m_doc->Net()).Neuron(NT_INPUT, "kept", CPoint(100, 100));
  m_doc->Net().AnalyseStructure(nullptr, false);
  // Opens a recorded edit that stays open until EndChangeProperties, so both attempts below meet
  // an action in progress.
  ASSERT_TRUE(m_doc->BeginChangeProperties({neuron}, {}, {}, "edit"));
  const size_t boxesBefore = m_ui.GetBoxes().size();
  EXPECT_EQ(RunBody("NewFile();\nT(\"not refused\");"), SR_COMMAND_ABORT);
  // The script gets caption and message joined by a colon; the box further down shows the same two
  // parts separately.
  EXPECT_TRUE(AbortedWith("New file creation error: Another action is currently in progress!"))
      << m_windows.m_trace;
  m_ui.QueueAnswer(IDOK);
  m_dispatcher->ExecuteScriptCommand(ScriptApiCode("void NewFile()"));
  const auto boxes = m_ui.GetBoxes();
  ASSERT_EQ(boxes.size(), boxesBefore + 1);
  EXPECT_EQ(boxes.back().text, "Another action is currently in progress!");
  EXPECT_EQ(boxes.back().caption, "New file creation error");
  // Closes the edit after both attempts; closing it earlier would remove the reason for the
  // refusal.
  m_doc->EndChangeProperties(true);
  EXPECT_EQ(m_doc->Net().GetNeurons().size(), 1u);
}

//===----------------------------------------------------------------------===//
// What the commands do
//===----------------------------------------------------------------------===//

TEST_F(NetFileCommandTest, NewFileDiscardsAModifiedNetWithoutAsking) {
  CNetBuilder(m_doc->Net()).Neuron(NT_INPUT, "changed", CPoint(100, 100));
  m_doc->Net().AnalyseStructure(nullptr, false);
  // With the flag set, a question about unsaved changes would be due. No answer is queued, and the
  // unchanged box count shows that none was asked.
  m_doc->SetModifiedFlag(true);
  const size_t boxesBefore = m_ui.GetBoxes().size();
  ASSERT_EQ(RunBody("T(GetInputCount() + \"\"); NewFile(); T(GetInputCount() + \" \" + "
                    "IsNetModified());"),
            SR_OK);
  EXPECT_EQ(Values(), (std::vector<std::string>{"1", "0 false"}));
  EXPECT_EQ(m_ui.GetBoxes().size(), boxesBefore);
  EXPECT_TRUE(m_doc->Net().GetNeurons().empty());
}

TEST_F(NetFileCommandTest, SaveNetWritesTheFileAndKeepsItsPath) {
  CNetBuilder(m_doc->Net()).Neuron(NT_INPUT, "saved", CPoint(100, 100));
  m_doc->Net().AnalyseStructure(nullptr, false);
  m_doc->SetModifiedFlag(true);
  const std::string path = PathOf("saved.kvn");
  // The second SaveNet() has no argument and succeeds only because the first stored its path;
  // otherwise the script would abort with "No file name specified!".
  ASSERT_EQ(RunBody("SaveNet(\"" + path + "\"); string f; GetCurrentNetFileName(f); T(f + \" \" "
                    "+ IsNetModified()); SaveNet(); ExportNet(\"" + PathOf("saved.csv") + "\");"),
            SR_OK)
      << m_windows.m_trace;
  EXPECT_EQ(Values(), std::vector<std::string>{path + " false"});
  // Clears the net first, so the neuron found after reopening must come from the saved file.
  m_doc->OnNewDocument();
  ASSERT_TRUE(m_doc->OnOpenDocument(path));
  ASSERT_EQ(m_doc->Net().GetNeurons().size(), 1u);
  EXPECT_EQ(m_doc->Net().GetNeurons().front()->m_name, "saved");
  EXPECT_NE(ReadFileText(PathOf("saved.csv")).find("saved"), std::string::npos);
}

TEST_F(NetFileCommandTest, LessonFilesRoundTripAndExportLimitsBelowOneKeepAPatternOnALine) {
  CLesson &lesson = *m_doc->LessonEditor().GetCurrentLesson();
  lesson.Clear();
  lesson.SetInputCount(3);
  lesson.SetOutputCount(2);
  lesson.SetSize(2);
  // The values encode their place: pattern 0 has inputs 0, 1, 2 and outputs 0.5, 1.5, pattern 1
  // has inputs 10, 11, 12 and outputs 10.5, 11.5.
  for (int64_t p = 0; p < 2; ++p) {
    for (int i = 0; i < 3; ++i)
      lesson.GetPattern(p)->SetInput(i, double(p * 10 + i));
    for (int o = 0; o < 2; ++o)
      lesson.GetPattern(p)->SetOutput(o, double(p * 10 + o) + 0.5);
  }
  lesson.SetCurrentPattern(0);
  // SaveLesson() without a name writes to the path of the first save, now with the added pattern.
  // Loading that file therefore gives 3 patterns and appending it again gives 6. The CSV was
  // exported at 3 patterns, so the import ends with 3 patterns, 3 inputs and 2 outputs.
  ASSERT_EQ(RunBody(R"(
  SaveLesson(")" + PathOf("l.kvl") + R"(");
  AddPattern();
  SaveLesson();
  ExportLesson(")" + PathOf("a.csv") + R"(");
  ExportLesson(")" + PathOf("b.csv") + R"(", 0);
  ExportLessonRaw(")" + PathOf("raw.csv") + R"(");
  ExportLessonRaw(")" + PathOf("raw2.csv") + R"(", 2);
  ExportLessonInputsRaw(")" + PathOf("in.csv") + R"(");
  ExportLessonOutputsRaw(")" + PathOf("out.csv") + R"(", 0);
  ClearLesson();
  LoadLesson(")" + PathOf("l.kvl") + R"(");
  T("" + GetLessonSize());
  string f = ")" + PathOf("l.kvl") + R"(";
  AppendLesson(f);
  T("" + GetLessonSize());
  ClearLesson();
  ImportLesson(")" + PathOf("a.csv") + R"(");
  T(GetLessonSize() + " " + GetLessonInputCount() + " " + GetLessonOutputCount());
)"),
            SR_OK)
      << m_windows.m_trace;
  EXPECT_EQ(Values(), (std::vector<std::string>{"3", "6", "3 3 2"}));
  // Leaving out the limit and passing 0 must produce the same file.
  EXPECT_EQ(ReadFileText(PathOf("a.csv")), ReadFileText(PathOf("b.csv")));
  // Counts line breaks, so a last line is included only if it ends in one.
  auto lines = [&](const std::string &name) {
    const std::string text = ReadFileText(PathOf(name));
    return std::count(text.begin(), text.end(), '\n');
  };
  // The names, then one line per pattern without a limit; a limit of 2
  // breaks the lines.
  EXPECT_EQ(lines("raw.csv"), 4) << ReadFileText(PathOf("raw.csv"));
  // A pattern has 5 values, more than the 2 columns allowed, so its line must be split; the exact
  // number of lines is left open.
  EXPECT_GT(lines("raw2.csv"), lines("raw.csv"));
  EXPECT_EQ(lines("in.csv"), 4);
  EXPECT_EQ(lines("out.csv"), 4);
}

} // namespace
