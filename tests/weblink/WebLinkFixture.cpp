//===- WebLinkFixture.cpp - Helpers of the WebLink tests ------------------===//

#include "WebLinkFixture.h"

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
#include <thread>

// Gives the WebLink tests their three tools: a raw socket peer driven by the test's own thread, a
// helper process steered over pipes, and a fixture that runs the interface and a net. Raw peers
// and the interface share one thread, so their sockets are non-blocking once connected and a test
// alternates polling with pumping. A helper reports one line on its standard output when it starts
// and afterwards takes its orders as lines on its standard input. The fixture installs its own
// pump and clock as globals before the interface is activated and takes them out again at the end.
extern char **environ;

//===----------------------------------------------------------------------===//
// CRawPeer
//===----------------------------------------------------------------------===//

CRawPeer::CRawPeer() = default;

CRawPeer::~CRawPeer() {
  Close();
  if (m_listenFd >= 0)
    ::close(m_listenFd);
}

// Binds to port 0, so the kernel picks a free port and getsockname reads it back. Returns 0 on
// failure; the descriptor is left to the destructor.
int CRawPeer::Listen() {
  m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(m_listenFd, 5) != 0 ||
      ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
    return 0;
  return ntohs(address.sin_port);
}

// Never blocks and accepts one connection at most while that one is open, so a test can call it as
// the condition of a pump loop.
bool CRawPeer::TryAccept() {
  if (m_fd < 0 && m_listenFd >= 0)
    m_fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  return m_fd >= 0;
}

// Connects while the socket still blocks. On loopback the kernel completes the handshake from the
// listen backlog, so this returns although the listener, on the same thread, has not accepted yet.
bool CRawPeer::Connect(int port) {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    return false;
  ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
  return true;
}

void CRawPeer::SendBody(const std::vector<uint8_t> &body) {
  std::vector<uint8_t> frame;
  DleAppendFrame(body.data(), body.size(), frame);
  SendBytes(frame);
}

void CRawPeer::SendBytes(const std::vector<uint8_t> &bytes) {
  size_t sent = 0;
  // The socket is non-blocking by now, so a full send buffer ends the loop as an error does, and
  // the remaining bytes are not sent.
  while (sent < bytes.size()) {
    const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return;
    sent += size_t(n);
  }
}

void CRawPeer::Poll() {
  if (m_fd < 0)
    return;
  uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero, the peer's orderly close, ends the round just as an empty socket does; the descriptor
    // stays open until Close.
    if (n <= 0)
      return;
    m_received.insert(m_received.end(), buffer, buffer + n);
    // The parser keeps its state between calls, so a frame split over two reads is completed by
    // the later one.
    for (ssize_t i = 0; i < n; ++i)
      if (m_parser.Feed(buffer[i])) {
        const std::vector<uint8_t> &body = m_parser.GetBody();
        (body[0] == weblink::WL_KIND_SERVER ? m_serverBodies : m_bodies).push_back(body);
      }
  }
}

void CRawPeer::Close() {
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
}

std::vector<uint8_t> NeuronBody(uint8_t kind, uint32_t id, std::vector<uint8_t> message) {
  std::vector<uint8_t> body;
  body.reserve(5 + message.size());
  body.push_back(kind);
  // The ID goes out low byte first: 0x01020304 becomes 04 03 02 01. With the kind byte before it,
  // the message starts at offset 5.
  for (int shift = 0; shift < 32; shift += 8)
    body.push_back(uint8_t(id >> shift));
  for (uint8_t byte : message)
    body.push_back(byte);
  return body;
}

//===----------------------------------------------------------------------===//
// CPeerProcess
//===----------------------------------------------------------------------===//

CPeerProcess::CPeerProcess(const std::vector<std::string> &arguments) {
  int in[2];
  int out[2];
  // Close-on-exec keeps these ends out of other helpers, which could otherwise hold this one's
  // input open. The copies made by dup2 lack the flag, so the helper keeps just its descriptors 0
  // and 1.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> all = {KV_WEBLINK_PEER};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of the list above, which must stay unchanged until the
  // spawn has returned.
  std::vector<char *> argv;
  for (std::string &argument : all)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  if (posix_spawn(&m_pid, KV_WEBLINK_PEER, &actions, nullptr, argv.data(), environ) != 0)
    m_pid = -1;
  // The helper's pipe ends are closed here next. With the write end still open, the read below
  // would get no end of file from a helper that exits early.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  m_stdin = in[1];

  // The first line, waited for at most 10 seconds.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char c = 0;
  while (std::chrono::steady_clock::now() < end) {
    pollfd fd{out[0], POLLIN, 0};
    // Short polls let the deadline be checked about every 100 ms even when the helper stays
    // silent.
    if (::poll(&fd, 1, 100) <= 0)
      continue;
    if (::read(out[0], &c, 1) != 1 || c == '\n')
      break;
    m_firstLine += c;
  }
  ::close(out[0]);
}

CPeerProcess::~CPeerProcess() { Kill(); }

void CPeerProcess::WriteLine(const std::string &line) {
  const std::string text = line + "\n";
  [[maybe_unused]] ssize_t n = ::write(m_stdin, text.data(), text.size());
}

void CPeerProcess::Stop() {
  if (m_pid > 0)
    ::kill(m_pid, SIGSTOP);
}

void CPeerProcess::Resume() {
  if (m_pid > 0)
    ::kill(m_pid, SIGCONT);
}

void CPeerProcess::Kill() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    ::kill(m_pid, SIGCONT); // a stopped helper takes the end only once it goes on
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // A second call, such as the destructor's after a test has killed the helper, must not signal
    // this number again: once reaped, it may belong to another process.
    m_pid = -1;
  }
  if (m_stdin >= 0)
    ::close(m_stdin);
  m_stdin = -1;
}

//===----------------------------------------------------------------------===//
// CWebLinkTest
//===----------------------------------------------------------------------===//

void CWebLinkTest::SetUp() {
  ::signal(SIGPIPE, SIG_DFL); // a send to a vanished peer must not need this
  SetSocketNotifierHost(&m_pump);
  SetWebLinkClock(&m_clock);
  m_owner.Attach([this](SAppMessage &message) {
    if (message.id == WM_APP_PUBLISHER_NOTIFY)
      m_notices.push_back(int(message.wParam));
  });
  m_interface = std::make_unique<CExtInterface>();
  m_interface->m_serverAddress = CHostAddress("", 0, "test");
  m_net = std::make_unique<CNeuronNet>();
  ASSERT_TRUE(m_interface->Activate());
}

void CWebLinkTest::TearDown() {
  // Deactivated while the net, pump and clock still exist; the globals are cleared last because
  // they point to members of this fixture.
  m_interface->Deactivate();
  m_net.reset();
  m_interface.reset();
  m_owner.Detach();
  SetWebLinkClock(nullptr);
  SetSocketNotifierHost(nullptr);
}

bool CWebLinkTest::PumpUntil(const std::function<bool()> &done, int timeoutMs) {
  return m_pump.PumpUntil(
      [&] {
        // Pumped before the condition is checked, so that the condition can already see the
        // notices handled in this round.
        m_owner.Pump();
        return done();
      },
      timeoutMs);
}

void CWebLinkTest::PumpFor(int ms) {
  // At least one round, also when this thread was not run for the whole time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    m_pump.Pump(5);
    m_owner.Pump();
  } while (std::chrono::steady_clock::now() < end);
}

CNeuron *CWebLinkTest::AddNeuron(uint8_t type, double act) {
  return AddIdentityNeuron(*m_net, type, act);
}

CLink *CWebLinkTest::AddLink(CNeuron *source, CNeuron *target, double weight) {
  return AddTestLink(*m_net, source, target, weight);
}

// The port and ID are those of the public neuron to mirror, as a helper prints them in its first
// line. Tests call Analyse after this and before they think.
CNeuron *CWebLinkTest::AddExternal(int port, int32_t remoteId) {
  CNeuron *neuron = AddNeuron(NT_HIDDEN);
  neuron->m_remoteNeuronID = remoteId;
  neuron->m_hostAddress = CHostAddress("127.0.0.1", port, "peer");
  neuron->SetWeblinkMode(2);
  return neuron;
}

void CWebLinkTest::Analyse() { m_net->AnalyseStructure(nullptr, false); }
