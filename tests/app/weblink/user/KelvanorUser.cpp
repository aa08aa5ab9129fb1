//===- KelvanorUser.cpp - A Kelvanor window driven like a user ------------===//
//
// The two-process WebLink test runs two of these, offscreen, on loopback
// only. Each is the program's document, main window and wiring (with a
// WebLink interface), and a user who reads one command per line from
// standard input, works the menu commands and the External Neurons Manager
// the way a person does, answers every box with its first button and
// prints one line of result:
//
//   publish <activation>  an input neuron feeding a hidden neuron; the
//                         hidden one is made public, WebLink activated:
//                         "PORT <port> ID <id>"
//   set <activation>      the input neuron's activation, then one think
//                         step: "ACT <published activation>"
//   list <port>           the External Neurons Manager lists the neurons of
//                         the instance at <port>: "ROWS <count>"
//   invoke                every row invoked: "NEURONS <count in the net>"
//   think                 one think step: "ACT <first extern neuron's act>"
//   syncrun <steps>       "Sync during think" on, "Start Thinking" until
//                         the run made <steps> steps, "Stop Thinking":
//                         "STEPS <steps> MS <elapsed> NOTICES <WebLink
//                         notices reported so far>"
//
// Ends with standard input, or when ended by its process id.
//
//===----------------------------------------------------------------------===//

#include "app/common/CommandIds.h"
#include "app/frame/KelvanorApp.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainFrameWiring.h"
#include "qtcommon/MessagePump.h"
#include "app/weblink/ReqExtNeuronsDlg.h"
#include "app/weblink/WebLinkNoticeReporter.h"
#include "app/weblink/WebLinkWindows.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"
#include "weblink/ExtInterface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTreeWidget>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

/// Answers every box with its first button (Yes, OK) and logs it.
class CFirstButtonUser final : public IUiService {
public:
  int MessageBox(const std::string &text, const std::string &caption, unsigned type) override {
    std::cerr << "box: " << caption << ": " << text << '\n';
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    default:
      return IDOK;
    }
  }
  std::optional<std::string> InputText(const std::string &, const std::string &,
                                       const std::string &) override {
    return std::nullopt;
  }
  std::optional<SPasswordEntry> InputPassword(EPasswordPurpose) override { return std::nullopt; }
  std::optional<std::string> ChooseOpenFile(const SFileDialogOptions &) override { return std::nullopt; }
  std::optional<std::string> ChooseSaveFile(const SFileDialogOptions &) override { return std::nullopt; }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
};

bool ProcessUntil(const std::function<bool()> &done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

CNeuron *AddNeuron(CNeuronNet &net, uint8_t type, const std::string &name, CPoint position) {
  auto *neuron = new CNeuron;
  neuron->m_neuronType = type;
  neuron->SetID(uint32_t(net.GetNextID()), true);
  neuron->m_name = name;
  neuron->m_actFunc = AF_IDENTICAL;
  neuron->m_actThres = 0.0;
  neuron->m_actSustain = type == NT_INPUT ? 1.0 : 0.0;
  neuron->m_fireThresLow = -1e30;
  neuron->m_fireThresHi = -1e30;
  neuron->SetPosition(position);
  net.AddElement(neuron, false);
  return neuron;
}

/// The user (see the file comment).
class CUser {
public:
  CUser(CKelvanorDoc &doc, CMainFrame &frame, CMainFrameWiring &wiring)
      : m_doc(doc), m_frame(frame), m_wiring(wiring) {}

  std::string Run(const std::string &line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "publish") {
      double act = 0.0;
      words >> act;
      return Publish(act);
    }
    if (command == "set") {
      double act = 0.0;
      words >> act;
      m_input->SetActivation(act, true);
      ThinkStep();
      return "ACT " + std::to_string(m_published->m_act);
    }
    if (command == "list") {
      int port = 0;
      words >> port;
      return List(port);
    }
    if (command == "invoke")
      return Invoke();
    if (command == "think") {
      ThinkStep();
      for (CNeuron *neuron : m_doc.Net().GetNeurons())
        if (neuron->m_weblinkMode == 2)
          return "ACT " + std::to_string(neuron->m_act);
      return "ACT none";
    }
    if (command == "syncrun") {
      uint64_t steps = 0;
      words >> steps;
      return SyncRun(steps);
    }
    return "ERROR unknown command";
  }

private:
  std::string Publish(double act) {
    CNeuronNet &net = m_doc.Net();
    m_input = AddNeuron(net, NT_INPUT, "In", CPoint(1000, 1000));
    m_published = AddNeuron(net, NT_HIDDEN, "Shared", CPoint(1000, 2000));
    auto *link = new CLink;
    link->SetOwnWeight(1.0);
    link->SetLength(1);
    m_input->AddOutputLink(link);
    m_published->AddInputLink(link);
    net.AddElement(link, false);
    m_input->SetActivation(act, true);
    m_doc.SetSelection(CGraphObjList{m_published});
    m_frame.UpdateAllCommands();
    if (!m_frame.RunCommand(cmd::kMakeNeuronsPublic) || !m_frame.RunCommand(cmd::kActivateWebLink))
      return "ERROR publish";
    ThinkStep();
    return "PORT " + std::to_string(CExtInterface::GetInstance()->GetListeningPort()) + " ID " +
           std::to_string(m_published->m_id);
  }

  std::string List(int port) {
    if (!m_frame.RunCommand(cmd::kExternalNeuronsManager))
      return "ERROR manager";
    CReqExtNeuronsDlg &dialog = *m_wiring.WebLink().ExternalNeuronsManager();
    dialog.IpField()->setText("127.0.0.1");
    dialog.PortField()->setText(QString::number(port));
    dialog.Button("Request Neurons")->click();
    if (!ProcessUntil([&] { return dialog.List()->topLevelItemCount() > 0; }, 5000))
      return "ERROR no rows";
    return "ROWS " + std::to_string(dialog.List()->topLevelItemCount());
  }

  std::string Invoke() {
    CReqExtNeuronsDlg &dialog = *m_wiring.WebLink().ExternalNeuronsManager();
    dialog.List()->selectAll();
    dialog.Button("Invoke")->click();
    return "NEURONS " + std::to_string(m_doc.Net().GetNeurons().size());
  }

  std::string SyncRun(uint64_t steps) {
    m_frame.UpdateAllCommands();
    if (!g_weblinkSyncDuringThink.load())
      m_frame.RunCommand(cmd::kWebLinkSyncDuringThink);
    // A run counts its steps from 0.
    m_doc.Net().ResetThinkStepCount();
    const uint64_t start = 0;
    QElapsedTimer timer;
    timer.start();
    m_frame.UpdateAllCommands();
    if (!m_frame.RunCommand(cmd::kStartThinking))
      return "ERROR start";
    const bool done =
        ProcessUntil([&] { return m_doc.Net().GetThinkStepCount() >= start + steps; }, 120000);
    const qint64 elapsed = timer.elapsed();
    m_frame.UpdateAllCommands();
    m_frame.RunCommand(cmd::kStopThinking);
    ProcessUntil([] { return !IsThinkRunning(); }, 30000);
    return std::string(done ? "STEPS " : "UNFINISHED ") +
           std::to_string(m_doc.Net().GetThinkStepCount() - start) + " MS " +
           std::to_string(elapsed) + " NOTICES " +
           std::to_string(m_frame.WebLinkNotices().Log().GetReportedCount());
  }

  /// "Think Step" from the menu; waits until the run has ended.
  void ThinkStep() {
    m_frame.UpdateAllCommands();
    m_frame.RunCommand(cmd::kThinkStep);
    ProcessUntil([] { return !IsThinkRunning(); }, 5000);
    // The view's end-of-run message and the WebLink answers.
    ProcessUntil([] { return false; }, 20);
  }

  CKelvanorDoc &m_doc;
  CMainFrame &m_frame;
  CMainFrameWiring &m_wiring;
  CNeuron *m_input = nullptr;
  CNeuron *m_published = nullptr;
};

} // namespace

int main(int argc, char **argv) {
  QApplication qapp(argc, argv);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kv_user_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "Config");
  int result = 0;
  {
    CFirstButtonUser user;
    CScopedUiService scopedUi(user);
    CKelvanorApp app;
    app.m_userDataFolder = folder.string();
    app.m_programFolder = folder.string();
    CExtInterface extInterface;
    extInterface.m_serverAddress = CHostAddress("127.0.0.1", 0, "user");
    CKelvanorDoc doc;
    doc.TeacherManager().SetTeacherFilePaths((folder / "Teachers.cfg").string(),
                                             (folder / "FactoryTeachers.cfg").string());
    CMainFrame frame(doc);
    CMessagePump pump(doc.GetChannel(), [&frame](SAppMessage &message) { frame.HandleMessage(message); });
    doc.OnNewDocument();
    std::unique_ptr<CMainFrameWiring> wiring = WireMainFrame(frame, doc, app);
    CUser driver(doc, frame, *wiring);

    std::string pending;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &qapp, [&] {
      char buffer[256];
      const ssize_t n = ::read(0, buffer, sizeof buffer);
      if (n <= 0) {
        input.setEnabled(false);
        QCoreApplication::quit();
        return;
      }
      pending.append(buffer, size_t(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        const std::string answer = driver.Run(line);
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
      }
    });
    std::printf("READY\n");
    std::fflush(stdout);
    result = QApplication::exec();
    doc.OnCloseDocument();
    wiring.reset();
    extInterface.Deactivate();
  }
  std::filesystem::remove_all(folder);
  return result;
}
