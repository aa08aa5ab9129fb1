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

#include "document/undo/CmdManager.h"
#include "core/MultiThreadingConfig.h"
#include "document/KelvanorDoc.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"
#include "support/TempFolder.h"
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

/// The run tests' view, which also counts the areas of redraw requests.
/// Makes \p lesson the four XOR patterns: inputs "in0" and "in1", output
/// "out0".
inline void FillXorLesson(CLesson &lesson) {
  lesson.SetInputCount(2);
  lesson.SetOutputCount(1);
  lesson.GetNames().SetInputName(0, "in0");
  lesson.GetNames().SetInputName(1, "in1");
  lesson.GetNames().SetOutputName(0, "out0");
  lesson.SetSize(4);
  for (int p = 0; p < 4; ++p) {
    CInOutSet *pattern = lesson.GetPattern(p);
    pattern->SetInput(0, double(p & 1));
    pattern->SetInput(1, double((p >> 1) & 1));
    pattern->SetOutput(0, double((p & 1) ^ ((p >> 1) & 1)));
  }
}

class CTestView : public runtest::CTestView {
public:
  /// The wParam of the last message \p id, or -1 when none arrived.
  intptr_t LastWParam(unsigned id) const {
    const std::vector<runtest::SReceived> received = Get(id);
    return received.empty() ? -1 : received.back().wParam;
  }
  /// The number of areas in the redraw requests received so far.
  size_t GetRedrawAreaCount() const { return m_areas; }

protected:
  void OnReceived(SAppMessage &message) override {
    if (auto *areas = message.PayloadAs<CRedrawAreas>())
      m_areas += areas->m_areas.size();
  }

private:
  size_t m_areas = 0;
};

/// A document with its teacher files in a fresh temporary folder.
class DocumentTest : public ::testing::Test {
protected:
  DocumentTest() {
    SDocumentSetup setup;
    setup.teacherUserFile = (m_folder / "Teachers.kvt").string();
    setup.teacherFactoryFile = (m_folder / "Factory.kvt").string();
    m_doc = std::make_unique<CKelvanorDoc>(setup);
    GetCmdManager().Clear();
    GetCmdManager().SetUndoBufferSize(CCmdManager::kDefaultMaxSize);
  }
  CKelvanorDoc &Doc() { return *m_doc; }
  CNeuronNet &Net() { return m_doc->Net(); }

  /// A hidden neuron named \p name at \p position, straight into the net.
  CNeuron *AddNeuron(const std::string &name, CPoint position, uint8_t type = NT_HIDDEN) {
    return CNetBuilder(Net()).Neuron(type, name, position);
  }

  CTempFolder m_temp;
  std::filesystem::path m_folder = m_temp.Path();
  CScriptedUiService m_ui;
  std::unique_ptr<CKelvanorDoc> m_doc;
};

using runtest::WaitFor;

/// Serial teaching (no lesson chunks) for one test.
class CSerialTeaching {
public:
  CSerialTeaching() : m_saved(GetMultiThreadingConfig()) {
    CMultiThreadingConfig config;
    config.m_enabled = false;
    config.m_lessonBasedEnabled = false;
    SetMultiThreadingConfig(config);
  }
  ~CSerialTeaching() { SetMultiThreadingConfig(m_saved); }
  CSerialTeaching(const CSerialTeaching &) = delete;
  CSerialTeaching &operator=(const CSerialTeaching &) = delete;

private:
  CMultiThreadingConfig m_saved;
};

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
