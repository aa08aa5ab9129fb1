//===- DocTestSupport.h - A document, a view and a user for tests -*- C++ -*-===//
//
// The document tests share a fixture: a document whose teacher files lie in
// a temporary folder (so the user's files are never read), a scripted user
// and, on request, a view: a receiver on the default message channel that
// records what the document posts and acknowledges view updates the way the
// program's view does. Nets are built into the document's net directly with
// CNetBuilder where a test is not about building them through commands.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/CmdManager.h"
#include "document/KelvanorDoc.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"
#include "training/RunTestSupport.h"
#include "training/TeachRunState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace doctest {

/// Plays the document's first view on the default channel while it lives;
/// the test thread is its thread and must pump.
class CTestView {
public:
  CTestView() {
    CMessageChannel::Default().Attach([this](SAppMessage &message) { Receive(message); });
  }
  ~CTestView() { CMessageChannel::Default().Detach(); }
  CTestView(const CTestView &) = delete;
  CTestView &operator=(const CTestView &) = delete;

  /// Delivers what is pending.
  void Pump() { CMessageChannel::Default().Pump(); }
  /// How many messages \p id arrived.
  size_t Count(unsigned id) const {
    size_t n = 0;
    for (unsigned received : m_ids)
      n += received == id ? 1 : 0;
    return n;
  }
  /// The wParam of the last message \p id, or -1 when none arrived.
  intptr_t LastWParam(unsigned id) const {
    for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it)
      if (it->first == id)
        return it->second;
    return -1;
  }
  /// The number of areas in the redraw requests received so far.
  size_t GetRedrawAreaCount() const { return m_areas; }

private:
  void Receive(SAppMessage &message) {
    m_ids.push_back(message.id);
    m_messages.emplace_back(message.id, message.wParam);
    if (auto *areas = message.PayloadAs<CRedrawAreas>())
      m_areas += areas->m_areas.size();
    if (message.id == WM_APP_UPDATE_VIEW) {
      // The view redraws, then acknowledges to whichever run waits.
      g_thinkViewAckEvent.Set();
      g_teachViewAckEvent.Set();
    }
  }

  std::vector<unsigned> m_ids;
  std::vector<std::pair<unsigned, intptr_t>> m_messages;
  size_t m_areas = 0;
};

/// A document with its teacher files in a fresh temporary folder.
class DocumentTest : public ::testing::Test {
protected:
  DocumentTest() {
    m_folder = std::filesystem::temp_directory_path() /
               ("kv_doc_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    SDocumentSetup setup;
    setup.teacherUserFile = (m_folder / "Teachers.kvt").string();
    setup.teacherFactoryFile = (m_folder / "Factory.kvt").string();
    m_doc = std::make_unique<CKelvanorDoc>(setup);
    GetCmdManager().Clear();
    GetCmdManager().SetUndoBufferSize(CCmdManager::kDefaultMaxSize);
  }
  ~DocumentTest() override {
    m_doc.reset();
    std::filesystem::remove_all(m_folder);
  }

  CKelvanorDoc &Doc() { return *m_doc; }
  CNeuronNet &Net() { return m_doc->Net(); }

  /// A hidden neuron named \p name at \p position, straight into the net.
  CNeuron *AddNeuron(const std::string &name, CPoint position, uint8_t type = NT_HIDDEN) {
    return CNetBuilder(Net()).Neuron(type, name, position);
  }

  std::filesystem::path m_folder;
  CScriptedUiService m_ui;
  std::unique_ptr<CKelvanorDoc> m_doc;
};

using runtest::WaitFor;

/// Marks a script as running for the life of the object.
class CScriptRunning {
public:
  CScriptRunning() { g_scriptIdle.store(false); }
  ~CScriptRunning() { g_scriptIdle.store(true); }
  CScriptRunning(const CScriptRunning &) = delete;
  CScriptRunning &operator=(const CScriptRunning &) = delete;
};

/// Records the script aborts for the life of the object.
class CAbortLog {
public:
  CAbortLog() {
    m_previous = SetScriptAbortHandler([this](int reason, const std::string &text) {
      m_aborts.push_back({reason, text});
    });
  }
  ~CAbortLog() { SetScriptAbortHandler(m_previous); }
  CAbortLog(const CAbortLog &) = delete;
  CAbortLog &operator=(const CAbortLog &) = delete;

  std::vector<std::pair<int, std::string>> m_aborts;

private:
  ScriptAbortHandler m_previous;
};

} // namespace doctest
