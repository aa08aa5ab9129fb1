//===- WebLinkWindowsTest.cpp - The program's WebLink windows -------------===//
//
// The hosts file, the rules of the WebLink windows, and the External Neurons
// Manager and the "WebLink" menu driven as a user drives them, offscreen,
// against the weblink_peer program and plain loopback sockets.
//
//===----------------------------------------------------------------------===//

#include "app/common/CommandIds.h"
#include "app/weblink/HostList.h"
#include "app/weblink/ReqExtNeuronsDlg.h"
#include "app/weblink/TcpConnectManager.h"
#include "app/weblink/WebLinkNoticeReporter.h"
#include "app/weblink/WebLinkDialogs.h"
#include "app/weblink/WebLinkNotices.h"
#include "app/weblink/WebLinkTexts.h"
#include "app/weblink/WebLinkWindows.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "platform/DleFraming.h"
#include "qtcommon/MessagePump.h"
#include "support/ByteBuilder.h"
#include "support/FileSizeLimit.h"
#include "support/ScriptedUiService.h"
#include "tests/app/frame/WiredFrame.h"
#include "training/TeachRunState.h"
#include "weblink/ExtInterface.h"
#include "weblink/KelvanorServer.h"
#include "weblink/WebLinkProtocol.h"
#include "weblink/WebLinkServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

// Tests the hosts file, the text and rule functions, two dialogs alone, and then a complete frame
// with WebLink switched on. The window tests share a fixture that owns the WebLink interface, a
// hand-moved clock and a wired frame. Commands enter through the frame's RunCommand or through
// clicks on dialog buttons, and the answers to modal boxes are queued before the action that
// raises them. The far end of a connection is either a spawned peer process or a raw loopback
// socket, and ProcessUntil runs the event loop until the expected effect shows. Several options
// and limits are process-wide globals, so the tests that change them put them back.
extern char **environ;

namespace {

/// Runs Qt's event loop until \p done or \p timeoutMs.
bool ProcessUntil(const std::function<bool()> &done, int timeoutMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  // The condition is asked before any event runs, so one that already holds returns at once. It
  // may have side effects: several tests read their socket inside it.
  while (!done()) {
    // At the time-out the condition is asked one last time and its answer is the result, so a
    // caller can assert on the return value directly.
    if (timer.elapsed() > timeoutMs)
      return done();
    // Without WaitForMoreEvents this returns as soon as nothing is pending, and after about 10 ms
    // otherwise, so conditions changed outside Qt's events are noticed too.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

/// The weblink_peer program, ended by its process id.
class CPeer {
public:
  // Starts the peer and blocks until its first output line is in. Errors are not thrown: a failed
  // pipe, spawn or parse leaves m_port at 0, which the tests check before they use the port.
  explicit CPeer(std::vector<std::string> arguments) {
    int out[2];
    int in[2];
    // Close-on-exec keeps the pipe ends out of the child except for the two duplicated to its
    // standard input and output. An inherited write end of its own input would keep the child from
    // ever seeing end of file.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The program path becomes argv[0]. This has to precede the loop that collects the pointers,
    // since an insertion moves the strings those pointers refer to.
    arguments.insert(arguments.begin(), KV_WEBLINK_PEER);
    std::vector<char *> argv;
    for (std::string &argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    // On failure the process id is set back to -1, so the destructor neither signals nor waits for
    // a process that was not started.
    if (posix_spawn(&m_pid, KV_WEBLINK_PEER, &actions, nullptr, argv.data(), environ) != 0)
      m_pid = -1;
    // Once the child runs, the parent gives up its copies of the child's pipe ends. With out[1]
    // still open here, a peer that exits early would not show as end of file below.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    // Nothing is written to this end; holding it open keeps the peer's standard input from
    // reaching end of file while the object lives.
    m_stdin = in[1];
    char c = 0;
    // Allows about 100 silent waits of 100 ms, some 10 s. Each byte that arrives resets the
    // counter, so the limit applies to the silence since the last byte and not to the whole line.
    for (int i = 0; i < 100; ++i) {
      pollfd fd{out[0], POLLIN, 0};
      if (::poll(&fd, 1, 100) <= 0)
        continue;
      // Reads single bytes to stop exactly at the line end. End of file or an error also ends the
      // loop, with whatever was collected so far.
      if (::read(out[0], &c, 1) != 1 || c == '\n')
        break;
      m_line += c;
      i = 0;
    }
    ::close(out[0]);
    // A line such as "PORT 4711 ID 3" gives m_port 4711 and m_id 3; a line that does not match
    // leaves both at 0.
    std::sscanf(m_line.c_str(), "PORT %d ID %d", &m_port, &m_id);
  }
  ~CPeer() {
    // The wait after the signal collects the exit status, so the many tests of one run leave no
    // zombie processes behind.
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_stdin >= 0)
      ::close(m_stdin);
  }
  int m_port = 0;
  int m_id = 0;

private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  std::string m_line;
};

/// A loopback socket of the test (blocking, with a time-out).
class CSocket {
public:
  // Leaving the scope closes the sockets, which is how a test makes a peer vanish: the hundred
  // disconnects below rely on it.
  ~CSocket() {
    for (int fd : {m_fd, m_listen})
      if (fd >= 0)
        ::close(fd);
  }
  /// Listens on a free port and never answers. \returns the port.
  int ListenSilently() {
    // The kernel completes incoming connections into the listen queue without any accept call. A
    // client therefore gets connected and then waits for an answer that does not come.
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays 0 from the initialisation, so bind picks a free one and getsockname reads it
    // back for the caller.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(m_listen, 5);
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size);
    return ntohs(address.sin_port);
  }
  // The connecting socket is non-blocking: true means that the connection is established or under
  // way, not that the other side has accepted it. Tests wait for the server's own state before
  // they rely on the connection.
  bool Connect(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    return result == 0 || errno == EINPROGRESS;
  }
  // Wraps the body in a DLE frame before sending. In the bodies used here the first byte is the
  // kind, the second the message, and the rest its data.
  void Send(const std::vector<uint8_t> &body) {
    std::vector<uint8_t> frame;
    DleAppendFrame(body.data(), body.size(), frame);
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the whole test program. The result is dropped, as the tests judge by what the
    // other side does.
    [[maybe_unused]] ssize_t n = ::send(m_fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  }
  /// Reads what arrived into m_bodies.
  void Poll() {
    // Reads without waiting until nothing is left or the connection has ended; both cases return
    // alike, so a closed connection cannot be told from a quiet one here.
    uint8_t buffer[512];
    for (;;) {
      const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0)
        return;
      for (ssize_t i = 0; i < n; ++i)
        if (m_parser.Feed(buffer[i]))
          m_bodies.push_back(m_parser.GetBody());
    }
  }
  // Bodies pile up in order of arrival and are not cleared by Poll, so a test can search again
  // through all it has received.
  std::vector<std::vector<uint8_t>> m_bodies;

private:
  int m_listen = -1;
  int m_fd = -1;
  CDleFrameParser m_parser{weblink::kMaxBody};
};

/// A clock the test moves by hand.
class CTestClock final : public IWebLinkClock {
public:
  // Time stands still unless a test adds to m_now, so a slow machine cannot cause a time-out
  // through this clock. The value is atomic so that another thread may read it while the test
  // moves it.
  int64_t NowSeconds() override { return m_now.load(); }
  std::atomic<int64_t> m_now{2000000};
};

//===----------------------------------------------------------------------===//
// The hosts file
//===----------------------------------------------------------------------===//

class HostListTest : public ::testing::Test {
protected:
  // The file lies below the temporary folder. Tests that save create the Config folder first; the
  // one for a missing file loads before it exists.
  std::string Path() const { return HostsFilePath(m_folders.temp.Path()); }
  SAppFolders m_folders;
};

// Pins the file format byte by byte, then reads the same file back, so that a matching error in
// Save and Load cannot hide.
TEST_F(HostListTest, WrittenBytesFollowTheFileTable) {
  std::filesystem::create_directories(m_folders.temp.Path() + "/Config");
  CHostList hosts;
  hosts.m_hosts = {CHostAddress("127.0.0.1", 2048, "LOCALHOST"), CHostAddress("10.1.2.3", 3000, "Lab")};
  hosts.m_selected = 1;
  ASSERT_TRUE(hosts.Save(Path()));
  // The layout is the selected index, the number of hosts, then the hosts. The first host
  // introduces its class by name and the second refers back to it as class 1. Within a host the
  // name comes before the address, unlike in the constructor's arguments.
  const std::vector<uint8_t> expected = ByteBuilder()
                                            .I32(1)
                                            .U16(2)
                                            .NewClass("CHostAddress", 23)
                                            .Str("LOCALHOST")
                                            .Str("127.0.0.1")
                                            .I32(2048)
                                            .ClassRef(1)
                                            .Str("Lab")
                                            .Str("10.1.2.3")
                                            .I32(3000)
                                            .Get();
  EXPECT_EQ(ReadFileBytes(Path()), expected);

  CHostList read;
  EXPECT_EQ(read.Load(Path(), ""), CHostList::ESource::dataFolder);
  ASSERT_EQ(read.m_hosts.size(), 2u);
  EXPECT_EQ(read.m_selected, 1);
  EXPECT_EQ(read.m_hosts[1].m_name, "Lab");
  EXPECT_EQ(read.m_hosts[1].m_port, 3000);
  EXPECT_TRUE(read.HasAddress("10.1.2.3"));
  EXPECT_FALSE(read.HasAddress("10.1.2.4"));
}

TEST_F(HostListTest, DamagedOrMissingFileGivesLocalhost) {
  CHostList hosts;
  EXPECT_EQ(hosts.Load(Path(), ""), CHostList::ESource::defaults);
  ASSERT_EQ(hosts.m_hosts.size(), 1u);
  EXPECT_EQ(hosts.m_hosts[0].m_name, "LOCALHOST");
  EXPECT_EQ(hosts.m_hosts[0].m_ipAddress, "127.0.0.1");
  EXPECT_EQ(hosts.m_hosts[0].m_port, 2048);

  CHostList two;
  two.m_hosts = {CHostAddress("1.2.3.4", 1, "a"), CHostAddress("1.2.3.5", 2, "b")};
  std::filesystem::create_directories(m_folders.temp.Path() + "/Config");
  ASSERT_TRUE(two.Save(Path()));
  // The last field of the file is the second host's 32-bit port, so cutting three bytes leaves one
  // byte of it while the first host is still complete.
  std::vector<uint8_t> bytes = ReadFileBytes(Path());
  bytes.erase(bytes.end() - 3, bytes.end()); // truncated in the second host
  WriteFileBytes(Path(), bytes);
  // The readable first host "a" is dropped too: a damaged file gives the default list as a whole,
  // not the part that could be read.
  EXPECT_EQ(hosts.Load(Path(), ""), CHostList::ESource::defaults);
  ASSERT_EQ(hosts.m_hosts.size(), 1u);
  EXPECT_EQ(hosts.m_hosts[0].m_name, "LOCALHOST");
}

TEST_F(HostListTest, AFailedSaveKeepsTheOldFile) {
  std::filesystem::create_directories(m_folders.temp.Path() + "/Config");
  CHostList hosts;
  hosts.SetDefault();
  ASSERT_TRUE(hosts.Save(Path()));
  const std::vector<uint8_t> before = ReadFileBytes(Path());
  // Each of the 200 hosts takes well over ten bytes, so the new file far exceeds the 1000 bytes
  // allowed below and the write has to break off.
  for (int i = 0; i < 200; ++i)
    hosts.m_hosts.push_back(CHostAddress("10.0.0." + std::to_string(i), 5, "host " + std::to_string(i)));
  {
    CFileSizeLimit limit(1000); // the write fails half way
    // Checked first, so that a limit which did not take effect is reported as such and not
    // mistaken for a fault of Save.
    ASSERT_TRUE(limit.IsActive());
    EXPECT_FALSE(hosts.Save(Path()));
  }
  // Compared after the limit's scope has ended. Equal bytes show that the failed save did not cut
  // or overwrite the earlier file.
  EXPECT_EQ(ReadFileBytes(Path()), before);
}

//===----------------------------------------------------------------------===//
// The rules
//===----------------------------------------------------------------------===//

TEST(WebLinkTexts, RulesOfTheWindows) {
  // A listing of nothing counts as finished: 0 of 0 gives 100 and must not divide by zero.
  // Otherwise it is a percentage, 3 of 5 giving 60.
  EXPECT_EQ(ListingProgress(0, 0), 100);
  EXPECT_EQ(ListingProgress(3, 5), 60);
  EXPECT_EQ(ListingProgress(5, 5), 100);
  const std::vector<std::pair<uint8_t, std::string>> types = {
      {0, "INPUT"}, {1, "HIDDEN"}, {2, "OUTPUT"}, {3, "UNKNOWN"}};
  for (const auto &[type, text] : types)
    EXPECT_EQ(NeuronTypeText(type), text);
  const CHostAddress host("127.0.0.1", 2048, "LOCALHOST");
  EXPECT_EQ(*ListingErrorText(weblink::WL_NOTIFY_TIMEOUT, host),
            "Communication Timeout!\r\n\r\nName = LOCALHOST\r\nIP Address = 127.0.0.1\r\nPort = 2048");
  // Only failures have a text; a received answer yields no value, which the callers must check
  // before using the result.
  EXPECT_EQ(ListingErrorText(weblink::WL_NOTIFY_RECEIVED, host), std::nullopt);
  EXPECT_EQ(ListingErrorText(weblink::WL_NOTIFY_LOST, host)->substr(0, 17), "Lost Connection!\r");
  // The first argument chooses the wording, invoke or reassign. The third stands for a running
  // Auto Think, the fourth for a running script and the last for a selection in the list; no value
  // means that the operation may go on.
  EXPECT_EQ(*ListOperationRefusal(true, false, true, false, true),
            "You have to stop the Auto Think process before to invoke new neurons!");
  EXPECT_EQ(*ListOperationRefusal(false, false, false, true, true),
            "You have to stop the running script before to reassign neurons!");
  EXPECT_EQ(*ListOperationRefusal(true, false, false, false, false), "No neurons selected in list!");
  EXPECT_EQ(ListOperationRefusal(true, false, false, false, true), std::nullopt);
  // The result pairs the text with a flag that is set when not all neurons succeeded, as with one
  // of two.
  EXPECT_EQ(ListOperationResult(true, 2, 2).first, "2 Neuron(s) successfully invoked!\r\n(see selection)");
  EXPECT_TRUE(ListOperationResult(true, 1, 2).second);
  // The port is taken as a 64-bit number, so 65536 and -1 reach the check as they are instead of
  // wrapping into the valid range 1 to 65535.
  for (int64_t port : {0, -1, 65536})
    EXPECT_FALSE(IsValidServerPort(port)) << port;
  for (int64_t port : {1, 2048, 65535})
    EXPECT_TRUE(IsValidServerPort(port)) << port;
  CHostList hosts;
  hosts.SetDefault();
  // The name alone decides here: the same entry, with address and position unchanged, becomes
  // deletable once it is no longer called "LOCALHOST".
  EXPECT_FALSE(IsHostDeletable(hosts, 0));
  hosts.m_hosts[0].m_name = "Local";
  EXPECT_TRUE(IsHostDeletable(hosts, 0));
}

// What the user is told when the connections from clients are all taken:
// the count against the limit, who holds them, and how long each is silent.
TEST(WebLinkTexts, TheLimitOfConnectionsAndWhoHoldsIt) {
  // The arguments are the open connections, the limit and the refusals so far. The warning is
  // added when the count reaches the limit, and the refusals are mentioned only when there are
  // some.
  EXPECT_EQ(ConnectionLimitText(3, 64, 0), "Connections from clients: 3 of at most 64.");
  EXPECT_EQ(ConnectionLimitText(64, 64, 0),
            "Connections from clients: 64 of at most 64. The limit is reached: further clients "
            "are refused until one of those listed \"From Client\" leaves or is disconnected.");
  const std::string refusedOnce = ConnectionLimitText(64, 64, 1);
  // The expected ending is 27 characters long, hence the offset; a change of its wording needs a
  // change of this number.
  EXPECT_EQ(refusedOnce.substr(refusedOnce.size() - 27), " (1 client refused so far).");

  auto accepted = [](const std::string &ip) {
    CSocketInfo info;
    info.m_address = CHostAddress(ip, 40000, "?");
    info.m_accepted = true;
    return info;
  };
  // Ten connections from five addresses: five, two, and three addresses with one each.
  std::vector<CSocketInfo> holders;
  for (int i = 0; i < 5; ++i)
    holders.push_back(accepted("127.0.0.1"));
  holders.push_back(accepted("10.0.0.7"));
  holders.push_back(accepted("10.0.0.7"));
  for (const char *ip : {"10.0.0.8", "10.0.0.9", "10.0.0.10"})
    holders.push_back(accepted(ip));
  EXPECT_EQ(ConnectionHoldersText(holders),
            "127.0.0.1 (5), 10.0.0.7 (2), 10.0.0.10 (1) and 2 more addresses");
  EXPECT_EQ(ConnectionHoldersText({}), "");

  const SWebLinkNotice refused = ConnectionRefusedNotice("127.0.0.1", 5000, 64, "127.0.0.1 (64)");
  EXPECT_EQ(refused.summary, "WebLink: connection from 127.0.0.1 port 5000 refused: all 64 "
                             "connections from clients are open held by 127.0.0.1 (64) (WebLink > "
                             "Active Connections)");
  EXPECT_NE(refused.boxText.find("they are held by 127.0.0.1 (64)"), std::string::npos);

  // Times are in milliseconds and rounded down: 999 is still "now" and 119999 gives 119 s. Seconds
  // run on past one minute, so the change to minutes lies somewhere between 119999 and 300000.
  const std::pair<int64_t, const char *> silences[] = {
      {0, "now"}, {999, "now"}, {12000, "12 s"}, {119999, "119 s"}, {300000, "5 min"},
      {3 * 3600 * 1000, "3 h"}};
  for (const auto &[ms, text] : silences)
    EXPECT_EQ(SilenceText(ms), text) << ms;
}

TEST(WebLinkDialogs, DeviceCapabilitiesShowTheirBits) {
  // The shift binds before the or, so bits 6 and 0 are set. Box counts rows from 0, which puts
  // them at indexes 6 and 3; the order of the rows is not the order of the bits.
  CViewDeviceCapsDlg dialog(uint32_t(1) << 6 | 1u);
  // Row 7 is bit 6, row 4 is bit 0.
  for (int row = 0; row < 9; ++row) {
    EXPECT_FALSE(dialog.Box(row)->isEnabled());
    EXPECT_EQ(dialog.Box(row)->isChecked(), row == 6 || row == 3) << row;
  }
}

TEST(WebLinkDialogs, ServerSettingsRefuseAPortOutOfRange) {
  CScriptedUiService ui;
  CIPAddressDlg dialog("", 2048, true, false);
  auto *port = dialog.findChild<QLineEdit *>("port");
  port->setText("70000");
  // Answers the box that refuses the port. The second accept, with 3000, has no answer queued,
  // since a valid port raises no box.
  ui.QueueAnswer(IDOK);
  dialog.accept();
  // Rejected is also the result of a dialog that was never finished, so this shows that accept did
  // not go through; the one box shows that the user was told.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  port->setText("3000");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetPort(), 3000);

  // Read-only while WebLink is active.
  CIPAddressDlg shown("", 2048, true, true);
  EXPECT_FALSE(shown.findChild<QCheckBox *>("allowServer")->isEnabled());
  EXPECT_TRUE(shown.findChild<QLineEdit *>("port")->isReadOnly());
  // Without server operation the fields are disabled.
  CIPAddressDlg off("", 2048, false, false);
  EXPECT_FALSE(off.findChild<QLineEdit *>("ipAddress")->isEnabled());
}

//===----------------------------------------------------------------------===//
// The windows with WebLink switched on
//===----------------------------------------------------------------------===//

class WebLinkWindowsTest : public ::testing::Test {
protected:
  WebLinkWindowsTest() {
    m_interface = std::make_unique<CExtInterface>();
    // Port 0 lets the system choose a free port, so parallel runs do not collide. Tests ask
    // GetListeningPort for the actual one after activation.
    m_interface->m_serverAddress = CHostAddress("127.0.0.1", 0, "test");
    m_wired = std::make_unique<SWiredFrame>();
    SetWebLinkClock(&m_clock);
  }
  ~WebLinkWindowsTest() override {
    // The frame goes first, then the interface that was built before it. The clock is unset last,
    // while m_clock still exists, so that no pointer to a dead member stays registered.
    m_wired.reset();
    m_interface.reset();
    SetWebLinkClock(nullptr);
  }
  CWebLinkWindows &Web() { return m_wired->wiring->WebLink(); }
  CKelvanorDoc &Doc() { return m_wired->doc; }
  /// Opens the External Neurons Manager with \p port in its fields.
  CReqExtNeuronsDlg &OpenManager(int port) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to return
    // a reference.
    EXPECT_TRUE(m_wired->frame->RunCommand(cmd::kExternalNeuronsManager));
    CReqExtNeuronsDlg &dialog = *Web().ExternalNeuronsManager();
    dialog.IpField()->setText("127.0.0.1");
    dialog.PortField()->setText(QString::number(port));
    return dialog;
  }

  // Declared first, so it is built before the interface and the frame and destroyed after them;
  // boxes raised while those two live find their scripted answers.
  CScriptedUiService m_ui;
  CTestClock m_clock;
  std::unique_ptr<CExtInterface> m_interface;
  std::unique_ptr<SWiredFrame> m_wired;
};

TEST_F(WebLinkWindowsTest, ActivateWebLinkListensAndAPeerGetsTheName) {
  ASSERT_TRUE(m_wired->frame->RunCommand(cmd::kActivateWebLink));
  ASSERT_TRUE(m_interface->IsActive());
  EXPECT_FALSE(m_wired->frame->Router().Update(cmd::kActivateWebLink).enabled);
  EXPECT_TRUE(m_wired->frame->Router().Update(cmd::kDeactivateWebLink).enabled);
  CSocket peer;
  ASSERT_TRUE(peer.Connect(m_interface->GetListeningPort()));
  peer.Send({weblink::WL_KIND_SERVER, weblink::WL_REQ_NAME});
  const std::string name = "Kelvanor V15.01.00.00";
  // The socket has to be read inside the condition, between turns of the event loop. The bodies
  // are searched for the name because other messages may come before it.
  ASSERT_TRUE(ProcessUntil([&] {
    peer.Poll();
    for (const auto &body : peer.m_bodies)
      if (body.size() > 2 && body[1] == weblink::WL_NAME)
        return true;
    return false;
  }));
  for (const auto &body : peer.m_bodies) {
    if (body.size() > 2 && body[1] == weblink::WL_NAME) {
      // Skips the kind and message bytes in front and the closing zero byte behind the text.
      EXPECT_EQ(std::string(body.begin() + 2, body.end() - 1), name);
    }
  }

  // The connection manager lists the peer.
  ASSERT_TRUE(m_wired->frame->RunCommand(cmd::kActiveConnections));
  CTcpConnectManager *manager = Web().ConnectionManager();
  ASSERT_NE(manager, nullptr);
  // The row appears only after the event loop has run, so it is awaited rather than checked
  // straight after the command.
  ASSERT_TRUE(ProcessUntil([&] { return manager->Rows().size() == 1; }));
  EXPECT_EQ(manager->List()->topLevelItem(0)->text(2), "From Client");

  ASSERT_TRUE(m_wired->frame->RunCommand(cmd::kDeactivateWebLink));
  EXPECT_FALSE(m_interface->IsActive());
  // The window stays open and its pointer valid after the deactivation; only its rows are gone,
  // without a further wait.
  EXPECT_TRUE(manager->Rows().empty());
}

// At the limit of connections from clients, the connection manager says
// that the limit is reached and how many were refused, and lists the peers
// that hold the connections with their silences; the refusal's notice names
// them.
TEST_F(WebLinkWindowsTest, TheConnectionManagerShowsThatTheLimitIsReachedAndWhoHoldsIt) {
  CMainFrame &frame = *m_wired->frame;
  // Carries the messages of the document's channel to the frame, which turns them into notices. It
  // must live until the last wait for a notice.
  CMessagePump pump(Doc().GetChannel(), [&frame](SAppMessage &message) { frame.HandleMessage(message); });
  // Lowers the limit to 2, so three sockets are enough to exceed it. The exchange returns the old
  // value, which is put back below.
  const int limit = g_maxAcceptedConnections.exchange(2);
  ASSERT_TRUE(frame.RunCommand(cmd::kActivateWebLink));
  ASSERT_TRUE(frame.RunCommand(cmd::kActiveConnections));
  CTcpConnectManager *manager = Web().ConnectionManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->LimitLine()->text(), "Connections from clients: 0 of at most 2.");

  // Two peers answer the greeting and then say nothing more.
  const int port = m_interface->GetListeningPort();
  CSocket first;
  CSocket second;
  for (CSocket *peer : {&first, &second}) {
    ASSERT_TRUE(peer->Connect(port));
    peer->Send({weblink::WL_KIND_SERVER, weblink::WL_NAME, 'Q', 0});
    peer->Send({weblink::WL_KIND_SERVER, weblink::WL_CAPS, 0, 0, 0, 0});
  }
  // Both names must have arrived before the third socket connects; otherwise that one could take a
  // free place and one of the first two would be refused.
  ASSERT_TRUE(ProcessUntil([&] {
    return manager->Rows().size() == 2 && manager->Rows()[0].m_peerText == "Q" &&
           manager->Rows()[1].m_peerText == "Q";
  }));
  CSocket third;
  ASSERT_TRUE(third.Connect(port));
  CWebLinkNoticeReporter &notices = frame.WebLinkNotices();
  ASSERT_TRUE(ProcessUntil([&] { return m_interface->GetRefusedCount() == 1; }));
  // The refusal is counted first and reported as a notice afterwards, so each needs its own wait.
  ASSERT_TRUE(ProcessUntil([&] { return notices.Log().GetReportedCount() >= 1; }));
  g_maxAcceptedConnections = limit;

  const std::string line = manager->LimitLine()->text().toStdString();
  EXPECT_EQ(line.rfind("Connections from clients: 2 of at most 2. The limit is reached", 0), 0u)
      << line;
  EXPECT_NE(line.find("(1 client refused so far)"), std::string::npos) << line;
  ASSERT_EQ(manager->List()->topLevelItemCount(), 2);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(manager->List()->topLevelItem(row)->text(2), "From Client");
    // The silence depends on the time passed, so only its presence is checked.
    EXPECT_FALSE(manager->List()->topLevelItem(row)->text(6).isEmpty());
  }
  const std::string summary = notices.Log().Entries().back().summary;
  EXPECT_NE(summary.find("held by 127.0.0.1 (2)"), std::string::npos) << summary;
  ASSERT_TRUE(frame.RunCommand(cmd::kDeactivateWebLink));
}

TEST_F(WebLinkWindowsTest, TheWebLinkSwitchesShowTheirStateWithoutTheMenuAndSayWhyTheyCannotRun) {
  CMainFrame &frame = *m_wired->frame;
  // The actions are brought up to date from the event loop and not by the command itself, so a few
  // turns have to pass before their states are read.
  auto settle = [] {
    for (int i = 0; i < 3; ++i)
      QCoreApplication::processEvents();
  };
  auto message = [&frame] { return frame.statusBar()->currentMessage().toStdString(); };
  auto enabled = [&frame](int id) { return frame.Action(id)->isEnabled(); };
  // The menu is never shown: its items' states are what assistive tools
  // read.
  ASSERT_TRUE(frame.RunCommand(cmd::kActivateWebLink));
  settle();
  EXPECT_FALSE(enabled(cmd::kActivateWebLink));
  EXPECT_TRUE(enabled(cmd::kDeactivateWebLink));
  EXPECT_TRUE(enabled(cmd::kActiveConnections));
  // RunCommand returns false for a command that is disabled at the moment and leaves the reason in
  // the status bar.
  EXPECT_FALSE(frame.RunCommand(cmd::kActivateWebLink));
  EXPECT_EQ(message(), "\"Activate WebLink\" cannot run now: WebLink is already on.");
  ASSERT_TRUE(frame.RunCommand(cmd::kDeactivateWebLink));
  settle();
  EXPECT_TRUE(enabled(cmd::kActivateWebLink));
  EXPECT_FALSE(enabled(cmd::kDeactivateWebLink));
  EXPECT_FALSE(frame.RunCommand(cmd::kDeactivateWebLink));
  EXPECT_EQ(message(), "\"Deactivate WebLink\" cannot run now: WebLink is off.");
}

TEST_F(WebLinkWindowsTest, ActivateWebLinkSaysWhyTheServerCannotListen) {
  // A port another socket listens at.
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(taken, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr *>(&address), &size), 0);
  const int port = ntohs(address.sin_port);
  const bool server = g_serverOperationEnabled.load();
  // With server operation off the interface would have no reason to listen, and none of the
  // failures below could occur.
  g_serverOperationEnabled = true;
  // The document shows its messages while a view takes its messages.
  CMessagePump pump(Doc().GetChannel(), [this](SAppMessage &m) { m_wired->frame->HandleMessage(m); });
  struct SCase {
    const char *ip;
    int port;
    std::string reason;
  };
  // The first case fails by its port. The other two leave the port at 0, so that only the address
  // can be at fault: one is well formed but foreign, the other has a part above 255.
  const SCase cases[] = {
      {"127.0.0.1", port,
       "The server port is taken: another program listens at port " + std::to_string(port) +
           " of 127.0.0.1."},
      // An address of the documentation range, which no computer here has.
      {"192.0.2.1", 0,
       "The server address 192.0.2.1 cannot be used: it is not an address of this computer."},
      {"300.1.2.3", 0, "The server address 300.1.2.3 cannot be used: it is not an IPv4 address."},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.ip);
    m_interface->m_serverAddress = CHostAddress(c.ip, c.port, "test");
    m_ui.QueueAnswer(IDOK);
    // True says only that the command was run. Whether WebLink is on is a separate question, asked
    // in the next line.
    ASSERT_TRUE(m_wired->frame->RunCommand(cmd::kActivateWebLink));
    EXPECT_FALSE(m_interface->IsActive());
    ASSERT_FALSE(m_ui.GetBoxes().empty());
    // Boxes collect over all cases, so the last one belongs to the current case.
    EXPECT_EQ(m_ui.GetBoxes().back().text, "Unable to Activate Web Link!\n\n" + c.reason);
    EXPECT_EQ(m_ui.GetBoxes().back().caption, "Error");
  }
  g_serverOperationEnabled = server;
  ::close(taken);
}

TEST_F(WebLinkWindowsTest, OptionsAreChecked) {
  CCommandRouter &router = m_wired->frame->Router();
  const bool remoteThink = g_remoteThinkEnabled;
  // Each option is a switch and is run twice: once to see it change and once to restore it, since
  // the globals outlast this fixture and would affect later tests.
  ASSERT_TRUE(m_wired->frame->RunCommand(cmd::kEnableRemoteThink));
  EXPECT_EQ(router.Update(cmd::kEnableRemoteThink).checked, !remoteThink);
  m_wired->frame->RunCommand(cmd::kEnableRemoteThink);
  EXPECT_EQ(g_remoteThinkEnabled.load(), remoteThink);
  const bool nagle = g_nagleEnabled;
  m_wired->frame->RunCommand(cmd::kEnableNagle);
  EXPECT_EQ(g_nagleEnabled.load(), !nagle);
  EXPECT_EQ(router.Update(cmd::kEnableNagle).checked, !nagle);
  m_wired->frame->RunCommand(cmd::kEnableNagle);
  const bool sync = g_weblinkSyncDuringThink;
  m_wired->frame->RunCommand(cmd::kWebLinkSyncDuringThink);
  EXPECT_EQ(router.Update(cmd::kWebLinkSyncDuringThink).checked, !sync);
  m_wired->frame->RunCommand(cmd::kWebLinkSyncDuringThink);
  // Reconnecting needs WebLink on and an external neuron.
  EXPECT_FALSE(router.Update(cmd::kReconnectExternNeurons).enabled);
}

TEST_F(WebLinkWindowsTest, ManagerListsFivePublicNeuronsOfThePeer) {
  CPeer peer({"public", "0.5", "5"});
  ASSERT_GT(peer.m_port, 0);
  CReqExtNeuronsDlg &dialog = OpenManager(peer.m_port);
  // WebLink is still off here, so the request first asks whether to switch it on. This makes that
  // question box 0 in the checks at the end.
  m_ui.QueueAnswer(IDYES); // activate WebLink now
  QTest::mouseClick(dialog.Button("Request Neurons"), Qt::LeftButton);
  ASSERT_TRUE(ProcessUntil([&] { return dialog.List()->topLevelItemCount() == 5; }));
  EXPECT_EQ(dialog.Progress()->value(), 100);
  EXPECT_EQ(dialog.List()->topLevelItem(4)->text(1), "P5");
  EXPECT_EQ(dialog.List()->topLevelItem(2)->text(2), "OUTPUT");
  EXPECT_EQ(dialog.DeviceField()->text(), "Kelvanor V15.01.00.00");
  EXPECT_TRUE(dialog.Button("Request Neurons")->isEnabled());
  EXPECT_TRUE(dialog.Button("View Capabilities")->isEnabled());

  // Ctrl+A takes every row; invoking them adds five neurons once.
  dialog.List()->setFocus();
  QTest::keyClick(dialog.List(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(dialog.List()->selectedItems().size(), 5);
  m_ui.QueueAnswer(IDOK);
  QTest::mouseClick(dialog.Button("Invoke"), Qt::LeftButton);
  EXPECT_EQ(Doc().Net().GetNeurons().size(), 5u);
  // The second invocation meets neurons that already exist: their number stays at five and the
  // answer is an error box instead of a second set.
  m_ui.QueueAnswer(IDOK);
  QTest::mouseClick(dialog.Button("Invoke"), Qt::LeftButton);
  EXPECT_EQ(Doc().Net().GetNeurons().size(), 5u);
  const auto boxes = m_ui.GetBoxes();
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].text, "5 Neuron(s) successfully invoked!\r\n(see selection)");
  EXPECT_EQ(boxes[2].caption, "Error");
}

TEST_F(WebLinkWindowsTest, ManagerReportsAPeerWithoutNeurons) {
  CPeer peer({"public", "0.5", "0"});
  ASSERT_GT(peer.m_port, 0);
  // Switched on beforehand, so that no question about it comes first and box 0 is the
  // notification.
  ASSERT_TRUE(m_interface->Activate());
  CReqExtNeuronsDlg &dialog = OpenManager(peer.m_port);
  m_ui.QueueAnswer(IDOK);
  QTest::mouseClick(dialog.Button("Request Neurons"), Qt::LeftButton);
  ASSERT_TRUE(ProcessUntil([&] { return !m_ui.GetBoxes().empty(); }));
  EXPECT_EQ(m_ui.GetBoxes()[0].text, "The connected device does not publish any neurons!");
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Notification");
  EXPECT_EQ(dialog.Progress()->value(), 100);
}

TEST_F(WebLinkWindowsTest, SilentPeerTimesOutWithTheHostText) {
  CSocket silent;
  const int port = silent.ListenSilently();
  ASSERT_TRUE(m_interface->Activate());
  CReqExtNeuronsDlg &dialog = OpenManager(port);
  // The typed name has no entry in the host list, yet it has to appear in the error text as the
  // name of the host.
  dialog.HostBox()->setEditText("Silent");
  QTest::mouseClick(dialog.Button("Request Neurons"), Qt::LeftButton);
  // Waits until a connection is registered or the listing has already ended, so that the sweep
  // below has something to time out. The lock is held only inside the inner lambda and never while
  // events are processed.
  ASSERT_TRUE(ProcessUntil([&] { return !m_interface->GetServer().IsListing() || [&] {
    std::lock_guard lock(g_weblinkLock);
    return !g_connectedClients.empty();
  }(); }));
  // Moves the clock by 30 s and runs the sweep by hand, so the time-out comes at once instead of
  // after a real wait.
  m_clock.m_now += 30;
  m_interface->SweepTimeouts();
  // Reported without blocking: a non-modal box and the notice list.
  CWebLinkNoticeReporter &notices = m_wired->frame->WebLinkNotices();
  ASSERT_TRUE(ProcessUntil([&] { return notices.Box() != nullptr; }));
  EXPECT_TRUE(m_ui.GetBoxes().empty());
  EXPECT_EQ(notices.Box()->text(), QString("Communication Timeout!\n\nName = Silent\nIP Address = 127.0.0.1\nPort = %1").arg(port));
  EXPECT_EQ(notices.Box()->windowTitle(), "WebLink Error");
  EXPECT_FALSE(notices.Box()->isModal());
  ASSERT_EQ(notices.Log().Entries().size(), 1u);
  EXPECT_EQ(notices.Log().Entries()[0].summary,
            "WebLink: communication time-out with 127.0.0.1 port " + std::to_string(port) + " (Silent)");
  // The button is usable again, so the time-out has ended the listing and the user can retry.
  EXPECT_TRUE(dialog.Button("Request Neurons")->isEnabled());
  notices.Box()->close();
}

TEST_F(WebLinkWindowsTest, HundredDisconnectsOpenAtMostOneWindow) {
  CMainFrame &frame = *m_wired->frame;
  CMessagePump pump(Doc().GetChannel(), [&frame](SAppMessage &message) { frame.HandleMessage(message); });
  // Counts the visible top-level windows. Only the difference to the count before the test is
  // used, so windows that were already open do not matter.
  auto visibleWindows = [] {
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
      count += widget->isVisible() ? 1 : 0;
    return count;
  };
  const int windowsBefore = visibleWindows();
  ASSERT_TRUE(frame.RunCommand(cmd::kActivateWebLink));
  const int port = m_interface->GetListeningPort();
  auto registered = [] {
    std::lock_guard lock(g_weblinkLock);
    return g_connectedClients.size();
  };
  int mostWindows = 0;
  for (int i = 0; i < 100; ++i) {
    {
      // The inner block ends the connection by destroying the socket. Waiting for one registered
      // client before and for none after makes each round exactly one loss, so 100 rounds must
      // give 100 notices.
      CSocket peer;
      ASSERT_TRUE(peer.Connect(port));
      ASSERT_TRUE(ProcessUntil([&] { return registered() == 1; })) << i;
    }
    ASSERT_TRUE(ProcessUntil([&] { return registered() == 0; })) << i;
    mostWindows = std::max(mostWindows, visibleWindows() - windowsBefore);
  }
  CWebLinkNoticeReporter &notices = frame.WebLinkNotices();
  ASSERT_TRUE(ProcessUntil([&] { return notices.Log().GetReportedCount() == 100; }))
      << notices.Log().GetReportedCount();
  // Measured again after the last notice, as a box may open only when the reports have been worked
  // off.
  mostWindows = std::max(mostWindows, visibleWindows() - windowsBefore);
  EXPECT_LE(mostWindows, 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(m_ui.GetBoxes().empty()) << "no modal box";
  // The one box and every line name the peer.
  ASSERT_NE(notices.Box(), nullptr);
  EXPECT_TRUE(notices.Box()->text().startsWith("Lost Connection to service!\n\nName = ?\nIP Address = 127.0.0.1\nPort = "))
      << notices.Box()->text().toStdString();
  EXPECT_EQ(notices.Log().Entries().back().summary.rfind("WebLink: lost connection to 127.0.0.1 port ", 0), 0u);
  EXPECT_TRUE(frame.statusBar()->currentMessage().startsWith("WebLink: lost connection to 127.0.0.1"));

  // The user opens the list from the status bar.
  ASSERT_FALSE(notices.Button()->isHidden());
  EXPECT_EQ(notices.Button()->text(), "WebLink notices (100)");
  notices.Button()->click();
  ASSERT_NE(notices.ListWindow(), nullptr);
  EXPECT_TRUE(notices.ListWindow()->isVisible());
  EXPECT_FALSE(notices.ListWindow()->isModal());
  EXPECT_EQ(notices.ListWindow()->findChild<QListWidget *>()->count(), 100);

  // The user's own disconnect is no error: a line, no box.
  notices.Box()->close();
  // A closed box disappears through the event loop. Without this wait the check for no box further
  // down could see the old one.
  ASSERT_TRUE(ProcessUntil([&] { return notices.Box() == nullptr; }));
  CSocket peer;
  ASSERT_TRUE(peer.Connect(port));
  ASSERT_TRUE(ProcessUntil([&] { return registered() == 1; }));
  CHostAddress address;
  {
    // The address is copied under the lock, and the lock is released before DisconnectHost is
    // called.
    std::lock_guard lock(g_weblinkLock);
    address = g_connectedClients[0]->GetAddress();
  }
  DisconnectHost(address);
  // 101 is the hundred losses plus this one disconnect.
  ASSERT_TRUE(ProcessUntil([&] { return notices.Log().GetReportedCount() == 101; }));
  EXPECT_EQ(notices.Log().Entries().back().summary.rfind("WebLink: disconnected from 127.0.0.1", 0), 0u);
  EXPECT_EQ(notices.Box(), nullptr);
  notices.ListWindow()->close();
  ASSERT_TRUE(frame.RunCommand(cmd::kDeactivateWebLink));
}

TEST_F(WebLinkWindowsTest, ManagerKeepsTheHostConnections) {
  CHostList hosts;
  hosts.m_hosts = {CHostAddress("127.0.0.1", 2048, "LOCALHOST"), CHostAddress("127.0.0.2", 3001, "Lab")};
  hosts.m_selected = 1;
  ASSERT_TRUE(hosts.Save(HostsFilePath(m_wired->folders.app.m_userDataFolder)));
  // Empties the list in memory, so that what the manager shows has to come from the file just
  // written.
  Web().Hosts().m_hosts.clear();
  ASSERT_TRUE(m_wired->frame->RunCommand(cmd::kExternalNeuronsManager));
  CReqExtNeuronsDlg &dialog = *Web().ExternalNeuronsManager();
  // Index 1 of two opens the second host.
  EXPECT_EQ(dialog.HostBox()->currentIndex(), 1);
  EXPECT_EQ(dialog.IpField()->text(), "127.0.0.2");
  EXPECT_EQ(dialog.PortField()->text(), "3001");
  EXPECT_TRUE(Web().IsKnownHost("127.0.0.2"));

  // "LOCALHOST" cannot be overwritten; "Lab" asks first.
  dialog.HostBox()->setEditText("LOCALHOST");
  m_ui.QueueAnswer(IDOK);
  QTest::mouseClick(dialog.Button("Save Connection"), Qt::LeftButton);
  EXPECT_EQ(m_ui.GetBoxes().back().caption, "Forbidden Action");
  dialog.HostBox()->setEditText("Lab");
  // Only the port differs from the stored "Lab", so the saved file tells an overwrite from an
  // added entry: there are still two hosts, the second now with port 3002.
  dialog.PortField()->setText("3002");
  m_ui.QueueAnswer(IDYES);
  QTest::mouseClick(dialog.Button("Save Connection"), Qt::LeftButton);
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Overwrite existing connection \"Lab\"");
  CHostList saved;
  // Read into a fresh list, so the check covers what reached the disk and not the manager's own
  // copy.
  saved.Load(HostsFilePath(m_wired->folders.app.m_userDataFolder), "");
  ASSERT_EQ(saved.m_hosts.size(), 2u);
  EXPECT_EQ(saved.m_hosts[1].m_port, 3002);

  // "View Capabilities" before any listing.
  m_ui.QueueAnswer(IDOK);
  dialog.OnViewCapabilities();
  EXPECT_EQ(m_ui.GetBoxes().back().text, "Data not available! Try to request again!");
}

TEST_F(WebLinkWindowsTest, ClosingWithManyRowsAsks) {
  ASSERT_TRUE(m_wired->frame->RunCommand(cmd::kExternalNeuronsManager));
  CReqExtNeuronsDlg &dialog = *Web().ExternalNeuronsManager();
  // The two values lie on either side of the limit: 1000 rows close without a question, 1001 ask
  // first. The dialog object survives Close, as the second round uses it again.
  for (int rows : {1000, 1001}) {
    dialog.List()->clear();
    // The item adds itself to the list given as its parent, which then owns it and deletes it on
    // clear.
    for (int i = 0; i < rows; ++i)
      new QTreeWidgetItem(dialog.List(), QStringList{QString::number(i + 1), "n", "HIDDEN"});
    const size_t boxes = m_ui.GetBoxes().size();
    if (rows > 1000)
      m_ui.QueueAnswer(IDYES);
    QTest::mouseClick(dialog.Button("Close"), Qt::LeftButton);
    // Compares with the count from before the click, because boxes accumulate across both rounds.
    EXPECT_EQ(m_ui.GetBoxes().size(), boxes + (rows > 1000 ? 1 : 0)) << rows;
    // After the confirmed close the long list has been emptied, while the list of 1000 rows is
    // kept.
    EXPECT_EQ(dialog.List()->topLevelItemCount(), rows > 1000 ? 0 : rows);
  }
}

} // namespace
