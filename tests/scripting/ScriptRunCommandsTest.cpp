// The document's script runs on the real engine: the reports of a start, a
// check and an end, the abort question, suspension, queued runs and their
// result file, "/C", the end of a run handled once, and remote requests
// picked up by the polling thread.

#include "ScriptRunSupport.h"

#include <chrono>
#include <thread>

namespace {

using namespace scriptrun;

/// The report of the engine for \p path and \p result with \p details.
std::string Report(const std::string &path, const std::string &result,
                   const std::string &details = std::string()) {
  // The text ends in a blank line, and without details the "Details:" line is left out altogether.
  // Line ends are plain line feeds, so a comparison with the result file has to pass through
  // WithCrLf.
  std::string text = "Kelvanor Script Engine Message:\n\n" + path + " :\n\n" + result + "\n\n";
  if (!details.empty())
    text += "Details: " + details + "\n";
  return text;
}

/// The head of a result file with the processor's times.
std::string Head(const CRemoteScriptProcessor &remote, bool ok) {
  // Both times are read from the processor at the moment of the call, so this may be used only
  // after the run or check in question has ended.
  return std::string(ok ? "OK" : "Error") + "\n\nStart:\t" +
         FormatScriptTime(remote.GetStartTime()) + "\nEnd:\t" + FormatScriptTime(remote.GetEndTime()) +
         "\n";
}

// The build fails inside ExecuteScript itself, so the call returns false with the trace and the
// box already complete, and there is no end to wait for.
TEST_F(DocScriptRunTest, AScriptThatDoesNotBuildIsReportedInTheTraceAndABox) {
  ASSERT_TRUE(Initialize());
  const std::string path = WriteScript("broken.as", kBrokenScript);
  // The box opens during ExecuteScript, so its answer has to be queued beforehand.
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(m_runs->ExecuteScript(path));
  EXPECT_EQ(m_engine->GetRunResult(), SR_BUILD_FAILED);
  const std::string messages = m_engine->GetMessageText();
  // Only the start of the position is compared, which leaves the column open.
  EXPECT_NE(messages.find(path + " (3, "), std::string::npos) << messages;
  EXPECT_NE(messages.find(" : ERR  : "), std::string::npos) << messages;
  ASSERT_GE(m_engine->GetErrorCount(), 1);
  // The count and the messages are taken from the engine, so the test fixes the layout of the
  // trace without depending on how many errors the compiler finds.
  EXPECT_EQ(m_windows.m_trace, "Compiling and Starting Script:\n" + path + "\n" +
                                   Counts(m_engine->GetErrorCount(), 0) + "\n" + messages +
                                   "Unable to execute script!\n");
  EXPECT_GE(m_windows.m_toFront, 1) << "the report the box points to comes to the front";
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "Unable to execute script!\n\nSee Trace Window for details.");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Script execution error");
  EXPECT_EQ(m_ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
  // A failed start must give the idle flag back, or the menu rules would go on treating a script
  // as running.
  EXPECT_TRUE(g_scriptIdle.load());
  EXPECT_EQ(m_engine->GetCurrentScript(), path);
  // The script's folder is the current folder.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  // getcwd returns a path with links resolved, so the folder is made canonical before the two are
  // compared.
  EXPECT_EQ(std::filesystem::path(cwd), std::filesystem::canonical(m_folder));
}

TEST_F(DocScriptRunTest, ACleanRunShowsTheCountsTheStartAndItsEnd) {
  ASSERT_TRUE(Initialize());
  const std::string path = WriteScript("clean.as", kCleanScript);
  ASSERT_TRUE(m_runs->ExecuteScript(path));
  const std::string started = "Compiling and Starting Script:\n" + path + "\n" + Counts(0, 0) +
                              "Script has been started successfully!\n\n";
  // The end of a run is handled only when the test pumps the channel, so the trace holds just the
  // start text here, even if the script has already finished on its own thread.
  EXPECT_EQ(m_windows.m_trace, started);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(m_windows.m_trace,
            started + Report(path, "No Errors.") + "Script Execution Finished.\n");
  // Without warnings the file is the head alone, with no blank line and no engine report after it.
  EXPECT_EQ(Result(), WithCrLf(Head(m_remote, true)));
  EXPECT_EQ(m_closes, 0);
  EXPECT_TRUE(m_ui.GetBoxes().empty());
  // Reset after the end: a new run may start.
  EXPECT_FALSE(m_engine->IsInteractiveRun());
  EXPECT_EQ(m_engine->GetRunResult(), SR_OK);
  EXPECT_EQ(m_history.GetAt(0), path);
  EXPECT_GE(m_windows.m_comboRefills, 2);
}

// Warnings do not stop the start. The messages stand between the counts and the start line in the
// trace, and after a blank line below the head in the result file.
TEST_F(DocScriptRunTest, WarningsAreShownAfterTheCountsAndInTheResultFile) {
  ASSERT_TRUE(Initialize());
  const std::string path = WriteScript("warn.as", kWarningScript);
  ASSERT_TRUE(m_runs->ExecuteScript(path));
  ASSERT_EQ(m_engine->GetErrorCount(), 0);
  ASSERT_GE(m_engine->GetWarningCount(), 1);
  // Copied before the wait, since handling the end resets the engine and the result file is
  // compared with this text afterwards.
  const std::string messages = m_engine->GetMessageText();
  EXPECT_NE(messages.find(" : WARN : "), std::string::npos);
  EXPECT_EQ(m_windows.m_trace, "Compiling and Starting Script:\n" + path + "\n" +
                                   Counts(0, m_engine->GetWarningCount()) + "\n" + messages +
                                   "Script has been started successfully!\n\n");
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Result(), WithCrLf(Head(m_remote, true) + "\n" + messages));
}

// The missing main counts as one error although the script compiles, and the engine's report takes
// the place that compiler messages have in a failed build.
TEST_F(DocScriptRunTest, AScriptWithoutMainIsReportedWithTheRunReport) {
  ASSERT_TRUE(Initialize());
  const std::string path = WriteScript("nomain.as", "void other() {}\n");
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(m_runs->ExecuteScript(path));
  EXPECT_EQ(m_windows.m_trace, "Compiling and Starting Script:\n" + path + "\n" + Counts(1, 0) +
                                   "\n" + Report(path, "Function void main() is missing!") +
                                   "Unable to execute script!\n");
}

TEST_F(DocScriptRunTest, AbortAsksAndOnlyYesEndsTheRun) {
  ASSERT_TRUE(Initialize());
  const std::string path = WriteScript("loop.as", kLoopScript);
  ASSERT_TRUE(m_runs->ExecuteScript(path));
  // The three rules are read while the run is on: the script can be controlled, but neither
  // started again nor exchanged for another.
  EXPECT_TRUE(CanControlScript(g_scriptIdle.load()));
  EXPECT_FALSE(CanRunCurrentScript(CKelvanorDoc::IsIdle(), m_engine->GetCurrentScript()));
  EXPECT_FALSE(CanChooseScript(g_scriptIdle.load()));

  m_ui.QueueAnswer(IDNO);
  m_runs->OnAbortScriptExecution();
  // Pumping gives an end message the chance to arrive, so the check below would notice a run that
  // was aborted in spite of the No.
  m_channel.Pump();
  EXPECT_FALSE(g_scriptIdle.load()) << "No leaves the script running";

  m_ui.QueueAnswer(IDYES);
  m_runs->OnAbortScriptExecution();
  ASSERT_TRUE(WaitForEnd());
  const std::vector<CScriptedUiService::SShownBox> boxes = m_ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const CScriptedUiService::SShownBox &box : boxes) {
    EXPECT_EQ(box.text, "Do you really want to abort the running script?");
    EXPECT_EQ(box.caption, "Request");
    // The mask drops the icon and default-button bits, so only the set of buttons is compared.
    EXPECT_EQ(box.type & MB_TYPEMASK, MB_YESNO);
  }
  const std::string &trace = m_windows.m_trace;
  EXPECT_NE(trace.find("User Abort\n\nDetails: User abort through menu command\n"), std::string::npos)
      << trace;
  // The finishing line is 27 characters long with its line feed and must be the last thing in the
  // trace.
  EXPECT_EQ(trace.substr(trace.size() - 27), "Script Execution Finished.\n");
  // A run aborted by the user counts as a success in the result file; the four characters are "OK"
  // and the CRLF.
  EXPECT_EQ(Result().substr(0, 4), "OK\r\n");
  EXPECT_TRUE(CanRunCurrentScript(CKelvanorDoc::IsIdle(), m_engine->GetCurrentScript()));
}

TEST_F(DocScriptRunTest, SuspendPausesAndThenResumes) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(m_runs->ExecuteScript(WriteScript("loop.as", kLoopScript)));
  EXPECT_FALSE(IsScriptPaused(g_scriptIdle.load(), m_engine->IsUserSuspended()));
  m_runs->OnSuspendScriptExecution();
  // The script is suspended on its own thread some time after the command, so the test has to wait
  // for it. Resuming, by the same command, shows at once.
  ASSERT_TRUE(PumpUntil([this] { return m_engine->IsUserSuspended(); }));
  EXPECT_TRUE(IsScriptPaused(g_scriptIdle.load(), m_engine->IsUserSuspended()));
  m_runs->OnSuspendScriptExecution();
  EXPECT_FALSE(m_engine->IsUserSuspended());
  // A suspended or resumed run is still a run: idle stays false until the end has been handled.
  EXPECT_FALSE(g_scriptIdle.load());
  m_ui.QueueAnswer(IDYES);
  m_runs->OnAbortScriptExecution();
  ASSERT_TRUE(WaitForEnd());
  // The result is SR_OK although the run was aborted, because handling the end has reset it.
  EXPECT_EQ(m_engine->GetRunResult(), SR_OK) << "reset after the end";
}

TEST_F(DocScriptRunTest, AQueuedRunThatThrowsWritesErrorAndClosesTheMainWindow) {
  ASSERT_TRUE(Initialize());
  // This setting makes the failure below close the program without questions and with exit code 1.
  // The last test of the file runs a throwing script without it and gets questions and exit code
  // 0.
  m_runs->SetProgramUnattended(true); // "/S"
  const std::string path = WriteScript("throws.as", kThrowingScript);
  // Queuing only notes the run, which is pending from here on. It starts when the channel is
  // pumped.
  ASSERT_TRUE(m_remote.QueueScript(path));
  EXPECT_TRUE(m_remote.IsRunPending());
  ASSERT_TRUE(PumpUntil([this] { return m_queuedRequests == 1; }));
  ASSERT_TRUE(WaitForEnd());
  const std::string result = Result();
  // The head is built after the end, when both times are set. Only this prefix is compared
  // exactly, since the rest depends on the exception.
  const std::string head = WithCrLf(Head(m_remote, false) + "\n");
  EXPECT_EQ(result.substr(0, head.size()), head);
  EXPECT_NE(result.find("Exception occurred during script execution!"), std::string::npos) << result;
  EXPECT_NE(result.find(") : EXCEPTION : "), std::string::npos) << result;
  // The close arrives through the channel after the end has been handled, so it needs pumping of
  // its own.
  ASSERT_TRUE(PumpUntil([this] { return m_closes == 1; }));
  EXPECT_TRUE(m_doc->IsEndingWithoutQuestions()) << "nobody is there to answer";
  EXPECT_EQ(m_doc->GetExitCode(), 1);
  EXPECT_FALSE(m_remote.IsRunPending());
  // The report is shown, without the line of a finished run.
  EXPECT_NE(m_windows.m_trace.find("Exception occurred"), std::string::npos);
  EXPECT_EQ(m_windows.m_trace.find("Script Execution Finished."), std::string::npos);
}

TEST_F(DocScriptRunTest, AnUnattendedRunTerminatedBeforeItStartsFailsWithTheReason) {
  ASSERT_TRUE(Initialize());
  m_runs->SetProgramUnattended(true); // "/S"
  // While the program starts, and while the run waits for its turn.
  m_runs->SetStartingUnattended(true);
  // The starting flag alone makes an unattended run active, before any script has been queued.
  EXPECT_TRUE(m_runs->IsUnattendedRunActive()) << "nobody answers from the start on";
  // The result file is written within this call, so it can be read straight away without pumping.
  EXPECT_TRUE(m_runs->TerminateRun("terminated while starting"));
  EXPECT_EQ(Result().substr(0, 7), "Error\r\n");
  EXPECT_NE(Result().find("terminated while starting"), std::string::npos) << Result();
  m_runs->SetStartingUnattended(false);
  EXPECT_FALSE(m_runs->IsUnattendedRunActive());
  // With nothing starting and nothing queued there is no run to fail, and the call reports that by
  // returning false.
  EXPECT_FALSE(m_runs->TerminateRun("nothing to end"));
  // The channel is not pumped after this, so the run is still waiting for its turn when it is
  // terminated.
  ASSERT_TRUE(m_remote.QueueScript(WriteScript("loop.as", kLoopScript)));
  EXPECT_TRUE(m_runs->IsUnattendedRunActive());
  EXPECT_TRUE(m_runs->TerminateRun("terminated while waiting"));
  EXPECT_NE(Result().find("terminated while waiting"), std::string::npos) << Result();
  // Termination also drops the waiting run instead of leaving it pending.
  EXPECT_FALSE(m_remote.IsRunPending());
}

TEST_F(DocScriptRunTest, AnInteractiveRunThatThrowsLeavesTheProgramOpen) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(m_runs->ExecuteScript(WriteScript("throws.as", kThrowingScript)));
  ASSERT_TRUE(WaitForEnd());
  // The script throws as in the queued case, and the result file says "Error" as well, but a run
  // started by ExecuteScript does not close the main window.
  EXPECT_EQ(m_closes, 0);
  EXPECT_EQ(Result().substr(0, 7), "Error\r\n");
}

TEST_F(DocScriptRunTest, AQueuedScriptThatDoesNotBuildClosesTheMainWindow) {
  ASSERT_TRUE(Initialize());
  const std::string path = WriteScript("broken.as", kBrokenScript);
  ASSERT_TRUE(m_remote.QueueScript(path));
  // The close is the sign to wait for here: the build fails, so no run starts whose end could be
  // awaited.
  ASSERT_TRUE(PumpUntil([this] { return m_closes == 1; }));
  // The parts follow in a fixed order: head, blank line, the engine's result text, blank line,
  // compiler messages.
  EXPECT_EQ(Result(), WithCrLf(Head(m_remote, false) + "\n" + m_engine->GetResultText() + "\n" +
                           m_engine->GetMessageText()));
  EXPECT_NE(Result().find("Error(s) during compilation!"), std::string::npos);
  EXPECT_FALSE(m_remote.IsRunPending());
  // Unlike ExecuteScript with the same script, a queued run writes a failed build to the result
  // file only, not to the trace.
  EXPECT_TRUE(m_windows.m_trace.empty());
  EXPECT_TRUE(m_ui.GetBoxes().empty()) << "a queued run asks nobody";
}

TEST_F(DocScriptRunTest, AUserAbortedQueuedRunWritesOk) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(m_remote.QueueScript(WriteScript("loop.as", kLoopScript)));
  ASSERT_TRUE(PumpUntil([this] { return m_queuedRequests == 1; }));
  ASSERT_FALSE(g_scriptIdle.load());
  // Calling the engine directly goes past the menu command and its question, so no answer has to
  // be queued.
  m_engine->AbortScript(SAR_USER, std::string());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(Result().substr(0, 4), "OK\r\n");
  EXPECT_NE(Result().find("User Abort"), std::string::npos);
  // The abort counts as a success, so the queued run does not close the window as a failed one
  // would.
  EXPECT_EQ(m_closes, 0);
}

TEST_F(DocScriptRunTest, ARunEndedAtOnceIsNotHandledAgainByItsLateMessage) {
  ASSERT_TRUE(Initialize());
  // A queued run, as one that a remote controller waits for.
  ASSERT_TRUE(m_remote.QueueScript(WriteScript("loop.as", kLoopScript)));
  ASSERT_TRUE(PumpUntil([this] { return m_queuedRequests == 1; }));
  ASSERT_FALSE(g_scriptIdle.load());
  // What ExitKelvanor does: a user abort, then the end handled at once.
  m_engine->AbortScript(SAR_USER, std::string());
  // With true as its second argument the end is handled here and now, without a report. The
  // message that the engine posts for the same end is still on its way.
  m_runs->OnScriptFinished(m_engine->GetRunResult(), true);
  EXPECT_EQ(Result().substr(0, 4), "OK\r\n");
  EXPECT_TRUE(m_windows.m_trace.empty()) << "no report at once";
  // Replaces the result with a marker. If the late message were handled as a second end, the file
  // would be written again and the marker lost.
  std::ofstream(ResultPath(), std::ios::binary) << "read by the controller";
  // Counting the message proves that it did arrive, so the unchanged file below means that it was
  // ignored and not that it was still missing.
  ASSERT_TRUE(PumpUntil([this] { return m_finishedMessages == 1; }));
  EXPECT_EQ(Result(), "read by the controller");
  EXPECT_TRUE(m_windows.m_trace.empty());
  EXPECT_EQ(m_closes, 0);
}

TEST_F(DocScriptRunTest, TheEndOfAReplacedRunIsNotTakenForTheNewOne) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(m_runs->ExecuteScript(WriteScript("first.as", kLoopScript)));
  // Starting a second script while the first is running succeeds and replaces the first, whose end
  // message then arrives during the second run.
  ASSERT_TRUE(m_runs->ExecuteScript(WriteScript("second.as", kLoopScript)));
  ASSERT_TRUE(PumpUntil([this] { return m_finishedMessages == 1; }));
  EXPECT_FALSE(g_scriptIdle.load()) << "the second run goes on";
  // The first run's end must not produce a report, because it would be shown as that of the
  // second.
  EXPECT_EQ(m_windows.m_trace.find("Kelvanor Script Engine Message"), std::string::npos);
  m_engine->AbortScript(SAR_USER, std::string());
  ASSERT_TRUE(WaitForEnd());
  // The report of an aborted run gives a position in brackets after the path, so the Report helper
  // does not fit and only the start is compared.
  EXPECT_NE(m_windows.m_trace.find("Kelvanor Script Engine Message:\n\n" + m_folder.string() +
                                   "/second.as ("),
            std::string::npos)
      << m_windows.m_trace;
  // The start of the first run wrote its path to the trace, so its absence shows that a new start
  // replaces the text instead of adding to it.
  EXPECT_EQ(m_windows.m_trace.find("first.as"), std::string::npos) << m_windows.m_trace;
}

TEST_F(DocScriptRunTest, AnUnattendedRunWhoseResultFileCannotBeWrittenEndsAsFailed) {
  ASSERT_TRUE(Initialize());
  m_runs->SetProgramUnattended(true); // "/S"
  // Where the result file would go stands a folder (a full disk, a folder
  // nobody may write to, fail alike).
  std::filesystem::create_directory(ResultPath());
  ASSERT_TRUE(m_remote.QueueScript(WriteScript("clean.as", kCleanScript)));
  ASSERT_TRUE(PumpUntil([this] { return m_closes == 1; }));
  EXPECT_TRUE(m_doc->IsEndingWithoutQuestions());
  // The script itself runs without errors, yet the exit code is 1: with no result file it is the
  // only sign left to whoever started the program.
  EXPECT_EQ(m_doc->GetExitCode(), 1) << "a run nobody can learn the end of counts as a success";

  // A check of "/C" alike.
  EXPECT_FALSE(m_runs->CompileOnly(WriteScript("clean.as", kCleanScript)));
}

TEST_F(DocScriptRunTest, CompileOnlyWritesTheReportAndTheMessages) {
  ASSERT_TRUE(Initialize());
  const std::string path = WriteScript("broken.as", kBrokenScript);
  // A check builds without running, so the report and the messages are in the file when the call
  // returns.
  EXPECT_FALSE(m_runs->CompileOnly(path));
  const std::string messages = m_engine->GetMessageText();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(Result(), WithCrLf(Head(m_remote, false) + "\n" + Report(path, "Error(s) during compilation!") +
                           "\n" + messages));
  EXPECT_FALSE(m_remote.IsRunPending());

  EXPECT_TRUE(m_runs->CompileOnly(WriteScript("clean.as", kCleanScript)));
  // The second check replaces the file of the first completely; a clean build leaves the head
  // alone.
  EXPECT_EQ(Result(), WithCrLf(Head(m_remote, true)));
  EXPECT_EQ(m_closes, 0);
}

TEST_F(DocScriptRunTest, ACheckReportsToTheTraceAndTheResultFile) {
  ASSERT_TRUE(Initialize());
  const std::string warn = WriteScript("warn.as", kWarningScript);
  // Old text is put into the trace to show that a check replaces it. The comparison below is
  // exact, so a remainder would fail it.
  m_windows.m_trace = "earlier text";
  EXPECT_TRUE(m_runs->CheckScriptSyntax(warn));
  const std::string messages = m_engine->GetMessageText();
  EXPECT_EQ(m_windows.m_trace, "Compiling Script:\n" + warn + "\n" +
                                   Counts(0, m_engine->GetWarningCount()) + "\n" + messages);
  EXPECT_EQ(Result(), WithCrLf(Head(m_remote, true) + "\n" + messages));

  const std::string broken = WriteScript("broken.as", kBrokenScript);
  EXPECT_FALSE(m_runs->CheckScriptSyntax(broken));
  EXPECT_EQ(m_windows.m_trace, "Compiling Script:\n" + broken + "\n" +
                                   Counts(m_engine->GetErrorCount(), 0) + "\n" +
                                   m_engine->GetMessageText());
  EXPECT_EQ(Result().substr(0, 7), "Error\r\n");
  // The script just checked becomes the current entry of the history even though it did not build.
  EXPECT_EQ(m_history.GetAt(m_history.m_current), broken);
  EXPECT_TRUE(g_scriptIdle.load());
}

TEST_F(DocScriptRunTest, TheDebuggerGetsTheReportsAsOutput) {
  ASSERT_TRUE(Initialize());
  std::vector<std::string> output;
  // The sink keeps a reference to output, which therefore has to outlive the run; waiting for the
  // end below makes sure of that.
  const ScriptOutput sink = [&output](const std::string &text) { output.push_back(text); };
  const std::string path = WriteScript("clean.as", kCleanScript);
  // One report each, every line ending in a line feed alone.
  auto lf = [](std::string text) {
    // Erasing the carriage return moves the line feed to the same index, so the search goes on
    // from there. For "a\r\nb" it finds index 1 and leaves "a\nb".
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
      text.erase(at, 1);
    return text;
  };
  EXPECT_TRUE(m_runs->ExecuteDebuggerScript(path, sink));
  // The text comes as a single entry, and compared with the trace there is one line feed fewer
  // between the path and the counts.
  EXPECT_EQ(output, (std::vector<std::string>{"Compiling and Starting Script:\n" + path +
                                              lf(Counts(0, 0)) +
                                              "Script has been started successfully!\n\n"}));
  ASSERT_TRUE(WaitForEnd());
  // Drops whatever the first run has sent, so that the size check below counts only the output of
  // the compile.
  output.clear();
  const std::string broken = WriteScript("broken.as", kBrokenScript);
  EXPECT_FALSE(m_runs->CompileDebuggerScript(broken, sink));
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(output[0], "Compiling Script:\n" + broken + lf(Counts(m_engine->GetErrorCount(), 0)) +
                           "\n" + lf(m_engine->GetMessageText()));
  EXPECT_EQ(output[0].find('\r'), std::string::npos);
  EXPECT_TRUE(m_ui.GetBoxes().empty());
}

TEST_F(DocScriptRunTest, TheRunEndSwitchesTheScreenUpdateAndTheLessonEditorBackOn) {
  ASSERT_TRUE(Initialize());
  ASSERT_TRUE(m_runs->ExecuteScript(WriteScript("clean.as", kCleanScript)));
  // The test switches these off in place of a script. The end is handled only in WaitForEnd, so
  // they are off at that point even if the script has already finished.
  g_screenUpdateEnabled.store(false);
  m_doc->LessonEditor().EnableUpdate(false);
  m_doc->LessonEditor().DisableEditing();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(g_screenUpdateEnabled.load());
  // Switching the update back on has to bring exactly one refresh of the screen.
  EXPECT_EQ(m_windows.m_screenUpdates, 1);
  EXPECT_TRUE(m_doc->LessonEditor().IsUpdateEnabled());
  EXPECT_TRUE(m_doc->LessonEditor().IsEditingEnabled());
}

TEST_F(DocScriptRunTest, EnableRulesOfTheScriptingMenu) {
  EXPECT_FALSE(CanRunCurrentScript(true, ""));
  EXPECT_TRUE(CanRunCurrentScript(true, "/a.as"));
  EXPECT_FALSE(CanRunCurrentScript(false, "/a.as"));
  EXPECT_TRUE(CanChooseScript(true));
  EXPECT_FALSE(CanChooseScript(false));
  EXPECT_FALSE(CanControlScript(true));
  EXPECT_TRUE(CanControlScript(false));
  // Idle outweighs the suspended flag: with no run there is nothing that could be paused.
  EXPECT_FALSE(IsScriptPaused(true, true));
  EXPECT_TRUE(IsScriptPaused(false, true));
  EXPECT_FALSE(IsScriptPaused(false, false));
}

TEST_F(DocScriptRunTest, TheChoosersStartAtTheCurrentScript) {
  ASSERT_TRUE(Initialize());
  // An empty answer stands for a cancelled chooser, after which nothing is run. The question is
  // recorded all the same and checked below.
  m_ui.QueueFile(std::nullopt);
  m_runs->OnExecuteScript();
  const std::string path = WriteScript("clean.as", kCleanScript);
  m_engine->SelectScriptFile(path);
  m_ui.QueueFile(path);
  m_runs->OnCheckScriptSyntax();
  const std::vector<CScriptedUiService::SQuestion> questions = m_ui.GetQuestions();
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0].caption, "Execute Script");
  EXPECT_EQ(questions[0].initialFolder, m_folder.string());
  // No script has been selected yet, so the chooser opens in the script folder with no file name
  // filled in.
  EXPECT_EQ(questions[0].initial, "");
  EXPECT_EQ(questions[1].caption, "Check Script Syntax");
  EXPECT_EQ(questions[1].initialFolder, m_folder.string());
  // The path is split for the chooser: the folder goes into initialFolder and only the bare file
  // name is proposed.
  EXPECT_EQ(questions[1].initial, "clean.as");
  // The second chooser returned a file, so the check really ran; the first 18 characters are its
  // heading with the line feed.
  EXPECT_EQ(m_windows.m_trace.substr(0, 18), "Compiling Script:\n");
}

//===----------------------------------------------------------------------===//
// Remote requests through the polling thread
//===----------------------------------------------------------------------===//

class RemoteRequestTest : public DocScriptRunTest {
protected:
  // A failing ASSERT leaves only this helper, not the test that called it, which then goes on
  // without a polling thread.
  void StartPolling() {
    ASSERT_TRUE(Initialize());
    m_remoteEnabled.store(true);
    std::string refusal;
    ASSERT_TRUE(m_remote.Start(&refusal)) << refusal;
  }
  void Request(const std::string &text) {
    const std::string temp = RequestPath() + ".tmp";
    // The temporary stream is closed at the end of this statement. The rename then makes the
    // complete file appear in one step, so the polling thread cannot read half a request.
    std::ofstream(temp, std::ios::binary) << text;
    std::filesystem::rename(temp, RequestPath());
  }
  bool WaitForResult() {
    // Looks only for the file's existence, so a result left by an earlier request has to be
    // removed before waiting for the next one.
    return PumpUntil([this] { return std::filesystem::exists(ResultPath()); });
  }
};

TEST_F(RemoteRequestTest, ARequestAfterBlankLinesRunsTheScriptOfTheFolder) {
  StartPolling();
  const std::string script = WriteScript("test.as", kCleanScript, true);
  // The first line that is not blank counts, with spaces and tabs trimmed, which gives "test.as".
  // The name on the line after it is not run.
  Request("\r\n   \r\n\t test.as \t\r\nignored.as\r\n");
  ASSERT_TRUE(PumpUntil([this] { return m_queuedRequests == 1; }));
  ASSERT_TRUE(WaitForEnd());
  ASSERT_TRUE(WaitForResult());
  // The request file is removed once it has been taken, so the same request is not picked up
  // again.
  EXPECT_FALSE(std::filesystem::exists(RequestPath()));
  EXPECT_EQ(m_engine->GetCurrentScript(), script);
  EXPECT_EQ(Result(), WithCrLf(Head(m_remote, true)));
  EXPECT_EQ(m_closes, 0);
  // The next request is taken once the run has ended.
  std::filesystem::remove(ResultPath());
  Request("test.as\n");
  ASSERT_TRUE(PumpUntil([this] { return m_queuedRequests == 2; }));
  ASSERT_TRUE(WaitForEnd());
  ASSERT_TRUE(WaitForResult());
}

TEST_F(RemoteRequestTest, APathOutsideTheFolderIsRefusedInTheResultFile) {
  StartPolling();
  // The script does exist, one folder above the remote one, so the refusal is due to its place and
  // not to a missing file.
  WriteScript("outside.as", kCleanScript);
  Request("../outside.as\n");
  ASSERT_TRUE(WaitForResult());
  const std::string result = Result();
  EXPECT_EQ(result.substr(0, 7), "Error\r\n") << result;
  EXPECT_NE(result.find("\r\nStart:\t"), std::string::npos);
  EXPECT_NE(result.find("\"../outside.as\" lies outside the remote scripting folder"), std::string::npos)
      << result;
  EXPECT_FALSE(std::filesystem::exists(RequestPath()));
  // Pumping would deliver a queued run if there were one, which gives the zero below its meaning.
  m_channel.Pump();
  EXPECT_EQ(m_queuedRequests, 0);
  EXPECT_EQ(m_engine->GetRunNumber(), 0u) << "nothing ran";
}

TEST_F(RemoteRequestTest, AScriptReachedThroughALinkIsRefused) {
  StartPolling();
  const std::string outside = WriteScript("outside.as", kCleanScript);
  // The link itself lies inside the remote folder and only its target is outside, so a check of
  // the requested name alone would let it pass.
  std::filesystem::create_symlink(outside, m_folder / "remote" / "link.as");
  Request("link.as\n");
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(Result().substr(0, 7), "Error\r\n");
  EXPECT_NE(Result().find("links are not followed"), std::string::npos) << Result();
  m_channel.Pump();
  EXPECT_EQ(m_queuedRequests, 0);
}

TEST_F(RemoteRequestTest, ARequestFileThatIsALinkIsNotRead) {
  StartPolling();
  const std::string elsewhere = (m_folder / "elsewhere.txt").string();
  std::ofstream(elsewhere) << "test.as\n";
  // The file behind the link holds a valid request for an existing script, so following the link
  // would start a run and show up in the count below.
  WriteScript("test.as", kCleanScript, true);
  std::filesystem::create_symlink(elsewhere, RequestPath());
  ASSERT_TRUE(WaitForResult());
  EXPECT_EQ(Result().substr(0, 7), "Error\r\n");
  EXPECT_NE(Result().find("is a link"), std::string::npos) << Result();
  // Only the link is removed; the file it points to must survive.
  EXPECT_FALSE(std::filesystem::is_symlink(RequestPath()));
  EXPECT_TRUE(std::filesystem::exists(elsewhere)) << "the file it named stays";
  m_channel.Pump();
  EXPECT_EQ(m_queuedRequests, 0);
}

TEST_F(RemoteRequestTest, AQueuedRunThatThrowsWritesErrorAndClosesTheProgram) {
  StartPolling();
  WriteScript("throws.as", kThrowingScript, true);
  Request("throws.as\n");
  // The close follows the handling of the run's end, so the result file is complete once it has
  // been counted.
  ASSERT_TRUE(PumpUntil([this] { return m_closes == 1; }));
  EXPECT_EQ(Result().substr(0, 7), "Error\r\n");
  EXPECT_NE(Result().find("Exception occurred during script execution!"), std::string::npos);
  // Somebody may work in the program: its close asks about unsaved changes.
  EXPECT_FALSE(m_doc->IsEndingWithoutQuestions());
  // The same kind of failure gives exit code 1 in an unattended program; here the failure is told
  // by the result file alone.
  EXPECT_EQ(m_doc->GetExitCode(), 0);
}

} // namespace
