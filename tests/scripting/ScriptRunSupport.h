//===- ScriptRunSupport.h - The document's script runs in a test --*- C++ -*-===//
//
// A document with its own channel (the test's thread is the GUI thread and
// pumps it), a real script engine host with the program's script API, a
// remote script processor on a folder of this test, and the script runs that
// join them. The channel's receiver plays the view: it hands the end of a
// run and the queued-script request to the runs, and records the closing of
// the main window. The windows record what the runs report.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NeuronNet.h"
#include "support/HangBound.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "scripting/RemoteScriptProcessor.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptRunCommands.h"
#include "scripting/ScriptWindows.h"
#include "scripting/StringHistory.h"
#include "support/FileBytes.h"
#include "support/ScriptedUiService.h"
#include "training/TeachRunState.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace scriptrun {

/// The windows of the runs, recording.
class CRecordingWindows : public IScriptWindows {
public:
  void ShowTraceWindow(bool toFront) override {
    ++m_shown;
    m_toFront += toFront ? 1 : 0;
  }
  void AppendTrace(const std::string &text) override { m_trace += text; }
  void ClearTrace() override { m_trace.clear(); }
  void UpdateScriptCombo() override { ++m_comboRefills; }
  void EnableScreenUpdate() override {
    ++m_screenUpdates;
    g_screenUpdateEnabled.store(true);
  }

  std::string m_trace;
  int m_shown = 0;
  /// Of those, the showings that brought the window to the front.
  int m_toFront = 0;
  int m_comboRefills = 0;
  int m_screenUpdates = 0;
};

/// \p name with the characters that separate folders replaced.
inline std::string FolderName(std::string name) {
  for (char &ch : name)
    if (ch == '/')
      ch = '_';
  return name;
}

/// The fixture (see the file comment).
class DocScriptRunTest : public ::testing::Test {
protected:
  DocScriptRunTest() {
    char cwd[4096];
    m_cwd = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder = std::filesystem::temp_directory_path() /
               FolderName(std::string("kv_runs_") + std::to_string(::getpid()) + "_" +
                          info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder / "remote");
    ::chmod((m_folder / "remote").c_str(), 0700);
    m_remoteFolder = (m_folder / "remote").string();

    m_channel.Attach([this](SAppMessage &message) { OnMessage(message); });
    SDocumentSetup setup;
    setup.channel = &m_channel;
    setup.teacherUserFile = (m_folder / "Teachers.kvt").string();
    setup.teacherFactoryFile = (m_folder / "Factory.kvt").string();
    m_doc = std::make_unique<CKelvanorDoc>(setup);
    m_engine = std::make_unique<CScriptEngine>(m_history);
    m_remote.SetSettings([this] { return m_remoteEnabled.load(); },
                         [this] { return m_remoteFolder; });
    m_runs = std::make_unique<CScriptRunCommands>(*m_doc, *m_engine, m_remote);
    m_runs->SetWindows(&m_windows);
    m_runs->SetScriptFolder([this] { return m_folder.string(); });
    g_screenUpdateEnabled.store(true);
  }

  ~DocScriptRunTest() override {
    m_runs.reset();
    m_remote.StopPolling();
    m_engine.reset();
    m_doc.reset();
    m_channel.Detach();
    if (::chdir(m_cwd.c_str()) != 0) {
      // The next test starts where this one ended.
    }
    std::filesystem::remove_all(m_folder);
  }

  bool Initialize() { return m_engine->Initialize(); }

  /// Writes \p text as the script \p name (in the remote folder when
  /// \p remote); returns its path.
  std::string WriteScript(const std::string &name, const std::string &text, bool remote = false) {
    const std::string path = ((remote ? m_folder / "remote" : m_folder) / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string ResultPath() const {
    return m_remoteFolder + "/" + CRemoteScriptProcessor::kResultFileName;
  }
  std::string RequestPath() const {
    return m_remoteFolder + "/" + CRemoteScriptProcessor::kRequestFileName;
  }
  std::string Result() const { return ReadFileText(ResultPath()); }

  /// Pumps until \p done, or until a hang is certain.
  bool PumpUntil(const std::function<bool()> &done) { return m_channel.PumpUntil(done, kHangBoundMs); }
  /// Pumps until the run started last has ended and its end was handled.
  /// What the end posted (the closing of the main window) is delivered too.
  bool WaitForEnd() {
    const bool ended = PumpUntil([this] {
      return g_scriptIdle.load() && m_runs->GetHandledRun() == m_engine->GetRunNumber();
    });
    m_channel.Pump();
    return ended;
  }

  /// The test's view.
  void OnMessage(SAppMessage &message) {
    switch (message.id) {
    case WM_APP_SCRIPT_FINISHED:
      ++m_finishedMessages;
      m_runs->OnScriptFinishedMessage(message);
      return;
    case WM_APP_RUN_QUEUED_SCRIPT:
      ++m_queuedRequests;
      m_runs->RunQueuedScript();
      return;
    case WM_CLOSE:
      ++m_closes;
      return;
    default:
      return;
    }
  }

  /// The counts line of a report.
  static std::string Counts(int errors, int warnings) {
    return "\n" + std::to_string(errors) + " Error(s).\r\n" + std::to_string(warnings) +
           " Warning(s):\r\n\r\n";
  }

  std::string m_cwd;
  std::filesystem::path m_folder;
  std::string m_remoteFolder;
  std::atomic<bool> m_remoteEnabled{false};
  CScriptedUiService m_ui;
  CMessageChannel m_channel;
  std::unique_ptr<CKelvanorDoc> m_doc;
  CStringHistory m_history;
  std::unique_ptr<CScriptEngine> m_engine;
  CRemoteScriptProcessor m_remote;
  CRecordingWindows m_windows;
  std::unique_ptr<CScriptRunCommands> m_runs;

  int m_finishedMessages = 0;
  int m_queuedRequests = 0;
  int m_closes = 0;
};

/// Scripts of the tests.
inline constexpr const char *kCleanScript = "void main()\n{\n  int x = 1;\n}\n";
inline constexpr const char *kBrokenScript = "void main()\n{\n  int x = ;\n}\n";
inline constexpr const char *kLoopScript = "void main()\n{\n  while (true) {}\n}\n";
inline constexpr const char *kThrowingScript =
    "void main()\n{\n  array<int> a;\n  a[3] = 1;\n}\n";
inline constexpr const char *kWarningScript = "void main()\n{\n  int x = 1;\n  int x2 = 2.5;\n}\n";

} // namespace scriptrun
