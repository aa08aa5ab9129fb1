//===- ScriptEditSupport.h - Scripts that select and edit the net -*- C++ -*-===//
//
// The command fixture (ScriptCommandSupport.h) with the net's links shown,
// an empty undo stack, and a look at every command before it runs: its code,
// the net's record and the undo stack's size at that moment (the script
// waits while the command is queued, so the net is still).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "ScriptCommandSupport.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdManager.h"
#include "platform/Archive.h"
#include "platform/File.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace scriptedit {

/// The net's archive record, after an analysis (the record holds it, and an
/// undo drops it).
inline std::vector<uint8_t> NetRecord(CNeuronNet &net) {
  net.AnalyseStructure(nullptr, false);
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  net.Serialize(ar);
  ar.Close();
  return file.GetData();
}

/// The fixture (see the file comment).
class ScriptEditTest : public scriptcmd::ScriptCommandTest {
protected:
  /// What the net was like before a command.
  struct SBefore {
    int code = 0;
    int undoCount = 0;
    std::vector<uint8_t> record;
  };

  ScriptEditTest() {
    m_doc->Net().m_displayFlags |= CNeuronNet::kShowLinks;
    GetCmdManager().Clear();
    m_channel.Attach([this](SAppMessage &message) {
      if (message.id == WM_APP_SCRIPT_COMMAND)
        BeforeCommand(int(message.wParam));
      OnViewMessage(message);
    });
  }
  ~ScriptEditTest() override { GetCmdManager().Clear(); }

  CNeuronNet &Net() { return m_doc->Net(); }

  /// Runs \p body as main's body; T(text) traces text and ";".
  int RunBody(const std::string &body) {
    return Run("void T(const string &in s) { Trace(s + \";\"); }\nvoid main()\n{\n" + body +
               "\n}\n");
  }

  /// What the last run traced itself (without the reports of its start and
  /// end).
  std::string ScriptTrace() const {
    const std::string &trace = m_windows.m_trace;
    const std::string started = "Script has been started successfully!\n\n";
    size_t begin = trace.rfind(started);
    begin = begin == std::string::npos ? 0 : begin + started.size();
    const size_t end = trace.find("Kelvanor Script Engine Message", begin);
    return trace.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  }

  /// Whether a command of \p code was posted.
  bool Posted(int code) const {
    return std::any_of(m_before.begin(), m_before.end(),
                       [code](const SBefore &before) { return before.code == code; });
  }

  /// The neuron named \p name (null: none).
  CNeuron *Named(const std::string &name) {
    for (CNeuron *neuron : Net().GetNeurons())
      if (neuron->m_name == name)
        return neuron;
    return nullptr;
  }

  /// With m_recordNet each command is looked at with the net's record.
  void BeforeCommand(int code) {
    SBefore before;
    before.code = code;
    before.undoCount = GetCmdManager().GetCount();
    if (m_recordNet)
      before.record = NetRecord(Net());
    m_before.push_back(std::move(before));
    if (m_beforeCommand)
      m_beforeCommand(code);
  }

  bool m_recordNet = false;
  std::vector<SBefore> m_before;
  std::function<void(int code)> m_beforeCommand;
};

} // namespace scriptedit
