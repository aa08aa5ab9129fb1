//===- ScriptTestSupport.h - A script host driven by a test ---------*- C++ -*-===//
//
// The run tests drive a real script engine host with real scripts. The test's
// thread is the GUI thread: it receives the host's messages on its own
// channel and pumps them, and a small dispatcher runs the commands that the
// test part's functions post, the way the program's dispatcher does (it reads
// the argument slots, acts, clears the paused mark and completes the
// command).
//
// The test part binds a few rows of the declaration table to stand-ins that
// go through the host exactly as the real functions do (a row that the
// program's parts bind already keeps the program's function, which posts the
// same code with the same slots; the program's waits are left out, so that
// the stand-ins wait on the host alone, whatever the document's runs do):
//   void Sleep(uint timeMs)                 waits for completion (script thread)
//   void Trace(const string &in text)       posts; the dispatcher records text
//                                           (the program's Trace queues the
//                                           text: WM_APP_SCRIPT_TRACE)
//   void TraceNow(const string &in text)    as the stand-in Trace, for the
//                                           tests that act at a trace
//   void MessageBox(const string &in msg)   posts; the dispatcher fails the
//                                           command (AbortScript with reason 1
//                                           and "MessageBox: " + msg), or
//                                           holds it for msg "hold"
//   void SuspendScript(), void AbortScript()  post; the dispatcher suspends
//                                           or aborts (user)
//   void SleepExec()                        waits for the run-end notice
//   void WaitInRead(const string &in path)  reads a FIFO until its writers
//                                           have gone (a call that waits)
// The dispatcher answers the program's Get/SetSelectedNeuronProp and
// Get/SetSelectedLinkProp as if one element were selected whose record is
// the host's transfer record: a set leaves the script's record there, a get
// reads it back.
//
// ScriptDocumentTest adds a document to the host.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/KelvanorDoc.h"
#include "support/HangBound.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptWaitFunctions.h"
#include "scripting/StringHistory.h"
#include "training/TeachRunState.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace scripttest {

/// The host the test part's functions use (set by ScriptHostTest).
inline std::atomic<CScriptEngine *> g_host{nullptr};
/// How often the stand-in Sleep has started waiting.
inline std::atomic<int> g_sleepCount{0};

inline CScriptEngine &Host() { return *g_host.load(); }

/// Waits for \p condition (until a hang is certain) without pumping.
inline bool WaitFor(const std::function<bool()> &condition) { return WaitUntilHangBound(condition); }

inline void Post(int code) {
  Host().SetPendingCommand(code);
  Host().PostCommandAndWait(true);
}

inline void ScriptSleep(unsigned timeMs) {
  ++g_sleepCount;
  Host().WaitForCompletion(timeMs);
}

inline void ScriptTrace(const std::string &text) {
  Host().SetStringArg(0, text);
  Post(ScriptApiCode("void Trace(const string &in text)"));
}

inline void ScriptMessageBox(const std::string &text) {
  Host().SetStringArg(0, text);
  Post(ScriptApiCode("void MessageBox(const string &in message)"));
}

inline void ScriptSuspend() { Post(ScriptApiCode("void SuspendScript()")); }
inline void ScriptAbort() { Post(ScriptApiCode("void AbortScript()")); }

/// The wait for the end of a think or teach run, with the host's flag.
inline void ScriptSleepExec() {
  {
    std::lock_guard<CCriticalSection> guard(Host().GetRunLock());
    Host().SetWaitingForRunEnd(true);
  }
  ++g_sleepCount;
  Host().WaitForCompletion(INFINITE);
  std::lock_guard<CCriticalSection> guard(Host().GetRunLock());
  Host().SetWaitingForRunEnd(false);
  Host().ResetCompletion();
}

/// Reads the FIFO \p path until its writers have gone: a native call that
/// waits, as no function of the program's own does.
inline void ScriptWaitInRead(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  char byte = 0;
  while (::read(fd, &byte, 1) > 0) {
  }
  ::close(fd);
}

/// The test part (see the file comment).
inline void RegisterTestPart(CScriptRegistrar &registrar, EScriptApiStage stage) {
  using namespace AngelScript;
  if (stage != EScriptApiStage::functions)
    return;
  auto bind = [&registrar](int code, const asSFuncPtr &function) {
    if (!registrar.IsApiFunctionBound(code))
      registrar.BindApiFunction(code, function);
  };
  bind(ScriptApiCode("void Sleep(uint timeMs)"), asFUNCTION(ScriptSleep));
  bind(ScriptApiCode("void Trace(const string &in text)"), asFUNCTION(ScriptTrace));
  bind(ScriptApiCode("void MessageBox(const string &in message)"), asFUNCTION(ScriptMessageBox));
  bind(ScriptApiCode("void SuspendScript()"), asFUNCTION(ScriptSuspend));
  bind(ScriptApiCode("void AbortScript()"), asFUNCTION(ScriptAbort));
  bind(ScriptApiCode("void SleepExec()"), asFUNCTION(ScriptSleepExec));
  // The program's Trace does not wait for the window; a test that acts at
  // a point of the script waits there with TraceNow, which records as Trace
  // does.
  registrar.Check(registrar.GetEngine().RegisterGlobalFunction(
                      "void TraceNow(const string &in text)", asFUNCTION(ScriptTrace), asCALL_CDECL),
                  "TraceNow");
  registrar.Check(registrar.GetEngine().RegisterGlobalFunction(
                      "void WaitInRead(const string &in path)", asFUNCTION(ScriptWaitInRead),
                      asCALL_CDECL),
                  "WaitInRead");
}

/// The record commands the test's dispatcher answers (see the file comment).
inline bool IsRecordCommand(int code, bool &isGet) {
  isGet = code == ScriptApiCode("bool GetSelectedNeuronProp(SNeuronProp &out prop)") ||
          code == ScriptApiCode("bool GetSelectedLinkProp(SLinkProp &out prop)");
  return isGet || code == ScriptApiCode("void SetSelectedNeuronProp(SNeuronProp &in prop)") ||
         code == ScriptApiCode("void SetSelectedLinkProp(SLinkProp &in prop)");
}

inline constexpr ScriptApiPart kTestParts[] = {RegisterTestPart};

/// \p name with the characters that separate folders replaced.
inline std::string FolderName(std::string name) {
  for (char &ch : name)
    if (ch == '/')
      ch = '_';
  return name;
}

/// A host with the test part, its own recent scripts and channel, and a
/// folder for the scripts (its own per process, so that test programs of
/// several builds may run at once).
class ScriptHostTest : public ::testing::Test {
protected:
  ScriptHostTest() {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder = std::filesystem::temp_directory_path() /
               FolderName(std::string("kv_script_") + std::to_string(::getpid()) + "_" +
                          info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    m_channel.Attach([this](SAppMessage &message) { OnMessage(message); });
    m_host = std::make_unique<CScriptEngine>(m_history);
    m_host->SetChannel(&m_channel);
    g_host.store(m_host.get());
    g_sleepCount.store(0);
  }

  ~ScriptHostTest() override {
    m_host.reset();
    g_host.store(nullptr);
    m_channel.Detach();
    std::filesystem::remove_all(m_folder);
  }

  /// Initializes the host with the program's parts and the test part. The
  /// program's waits (Sleep, SleepExec and the other functions of their
  /// part) give way to the stand-ins, which wait on the host alone.
  bool Initialize() {
    std::vector<ScriptApiPart> parts;
    for (ScriptApiPart part : GetScriptApiParts())
      if (part != RegisterScriptWaitFunctions)
        parts.push_back(part);
    parts.push_back(RegisterTestPart);
    m_parts = parts;
    return m_host->Initialize(m_parts);
  }

  /// Writes \p text as the script \p name; returns its path.
  std::string WriteScript(const std::string &name, const std::string &text) {
    const std::string path = (m_folder / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  /// Makes \p text the current script and starts it; false when it did not
  /// start.
  bool Start(const std::string &text, const std::string &name = "test.as") {
    m_path = WriteScript(name, text);
    m_host->SelectScriptFile(m_path);
    m_finishedBefore = m_finished.size();
    return m_host->ExecuteScript(true);
  }

  /// Pumps until \p done, or until a hang is certain.
  bool PumpUntil(const std::function<bool()> &done) { return m_channel.PumpUntil(done, kHangBoundMs); }

  /// Pumps until the run started last has ended; its result, or -1 when it
  /// did not end.
  int WaitForEnd() {
    if (!PumpUntil([this] { return m_finished.size() > m_finishedBefore; }))
      return -1;
    return int(m_finished.back());
  }

  /// Starts \p text and waits for the end: the result of the run, or the
  /// host's result when it did not start.
  int Run(const std::string &text) {
    if (!Start(text))
      return m_host->GetRunResult();
    return WaitForEnd();
  }

  /// The test's dispatcher and view.
  void OnMessage(SAppMessage &message) {
    if (message.id == WM_APP_SCRIPT_FINISHED) {
      m_finished.push_back(message.wParam);
      m_idleAtFinish = g_scriptIdle.load();
      return;
    }
    if (message.id == WM_APP_SCRIPT_TRACE) {
      for (std::string &trace : m_host->TakeTraces()) {
        m_traces.push_back(trace);
        if (m_onCommand)
          m_onCommand(ScriptApiCode("void Trace(const string &in text)"), trace);
      }
      return;
    }
    if (message.id != WM_APP_SCRIPT_COMMAND)
      return;
    const int code = int(message.wParam);
    m_idleAtCommand = m_idleAtCommand || g_scriptIdle.load();
    std::string text;
    m_host->GetStringArg(0, text);
    if (code == ScriptApiCode("void Trace(const string &in text)")) {
      m_traces.push_back(text);
    } else if (code == ScriptApiCode("void MessageBox(const string &in message)")) {
      if (text == "hold") {
        m_held = true;
        m_heldSequence = message.lParam;
        return; // completed by the test, or never
      }
      m_host->AbortScript(SAR_COMMAND_ERROR, "MessageBox: " + text);
    } else if (code == ScriptApiCode("void SuspendScript()")) {
      m_host->SuspendScript();
    } else if (code == ScriptApiCode("void AbortScript()")) {
      m_host->AbortScript(SAR_USER, std::string());
    } else if (bool isGet = false; IsRecordCommand(code, isGet)) {
      if (isGet)
        m_host->SetBoolArg(0, true);
    } else {
      ADD_FAILURE() << "unexpected command " << code;
    }
    if (m_onCommand)
      m_onCommand(code, text);
    m_host->ClearUserSuspended();
    if (!g_scriptIdle.load())
      m_host->CompleteCommand(message.lParam);
  }

  /// The expected run report for the current script.
  std::string Report(const std::string &position, const std::string &result,
                     const std::string &details = std::string()) const {
    std::string text =
        "Kelvanor Script Engine Message:\n\n" + m_path + position + " :\n\n" + result + "\n\n";
    if (!details.empty())
      text += "Details: " + details + "\n";
    return text;
  }

  std::filesystem::path m_folder;
  CStringHistory m_history;
  CMessageChannel m_channel;
  std::vector<ScriptApiPart> m_parts;
  std::unique_ptr<CScriptEngine> m_host;
  std::string m_path;

  std::vector<intptr_t> m_finished;
  size_t m_finishedBefore = 0;
  std::vector<std::string> m_traces;
  bool m_idleAtFinish = false;
  bool m_idleAtCommand = false;
  bool m_held = false;
  intptr_t m_heldSequence = 0;
  std::function<void(int code, const std::string &text)> m_onCommand;
};

/// A host with a document whose teacher files lie in the test's folder.
class ScriptDocumentTest : public ScriptHostTest {
protected:
  ScriptDocumentTest() {
    SDocumentSetup setup;
    setup.teacherUserFile = (m_folder / "Teachers.kvt").string();
    setup.teacherFactoryFile = (m_folder / "Factory.kvt").string();
    m_doc = std::make_unique<CKelvanorDoc>(setup);
    m_host->SetDocument(m_doc.get());
  }
  ~ScriptDocumentTest() override {
    m_host.reset();
    m_doc.reset();
  }

  std::unique_ptr<CKelvanorDoc> m_doc;
};

} // namespace scripttest
