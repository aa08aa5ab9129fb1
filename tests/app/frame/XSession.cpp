//===- XSession.cpp - An X server with a window manager for tests --------===//

#include "XSession.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

// Runs a private X server and window manager as child processes and talks to them over one xcb
// connection. Start goes in a fixed order: the server first, which reports its display number
// through a pipe, then the connection to that display, then the window manager, whose readiness
// shows as a property on the root window. The queries and the close request use that same
// connection, so they need a Start that succeeded. Whatever Start got going before it failed stays
// in the members, and the destructor ends it.
extern char **environ;

namespace {

/// Starts \p argv (a program on PATH) with the environment \p env, its
/// output thrown away and \p keepFd (if not -1) as its fd 3. 0 on failure.
pid_t Spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, int keepFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (keepFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
  // Both arrays hold bare pointers into the strings of argv and env, so these must stay alive and
  // unchanged until the spawn call returns; each array ends with a null pointer, as exec expects.
  std::vector<char *> args, envp;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string &e : env)
    envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns its error number instead of setting errno, and pid counts only when that
  // number is 0.
  const int error = ::posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : 0;
}

/// The process's environment with DISPLAY set to \p display.
std::vector<std::string> EnvironmentWithDisplay(const std::string &display) {
  std::vector<std::string> env;
  // An inherited entry such as DISPLAY=:0 is left out, because with two entries of one name a
  // lookup usually finds the first and the child would open the wrong display.
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, "DISPLAY=", 8) != 0)
      env.emplace_back(*e);
  env.push_back("DISPLAY=" + display);
  return env;
}

/// Ends process \p pid (one we started) and waits for it.
void End(pid_t pid) {
  // kill with pid 0 would signal the caller's whole process group, and 0 is what a child that was
  // not started has here.
  if (pid <= 0)
    return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

template <class T> using CReply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

CXSession::~CXSession() {
  if (m_connection)
    xcb_disconnect(m_connection);
  // The window manager is a client of the server, so it ends before the server does.
  End(m_windowManager);
  End(m_server);
}

bool CXSession::Start(std::string &why) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why = "no pipe for the X server's display number";
    return false;
  }
  m_server = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                   EnvironmentWithDisplay(""), fds[1]);
  ::close(fds[1]);
  if (m_server == 0) {
    ::close(fds[0]);
    why = "Xvfb cannot be started (is the package xvfb installed?)";
    return false;
  }
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  pollfd ready{fds[0], POLLIN, 0};
  while (::poll(&ready, 1, 15000) > 0) {
    char buffer[16];
    const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
    // The write end is closed in this process, so a server that exits early gives a count of 0
    // here instead of a wait for the timeout.
    if (count <= 0)
      break;
    number.append(buffer, size_t(count));
    if (number.find('\n') != std::string::npos)
      break;
  }
  ::close(fds[0]);
  // The line end goes, so a line holding 99 becomes the display name ":99".
  while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
    number.pop_back();
  if (number.empty()) {
    why = "Xvfb did not start serving a display";
    return false;
  }
  m_display = ":" + number;
  m_connection = xcb_connect(m_display.c_str(), nullptr);
  if (xcb_connection_has_error(m_connection)) {
    why = "cannot connect to the X server on " + m_display;
    return false;
  }
  m_windowManager = Spawn({"openbox", "--sm-disable"}, EnvironmentWithDisplay(m_display), -1);
  if (m_windowManager == 0) {
    why = "openbox cannot be started (is the package openbox installed?)";
    return false;
  }
  // The window manager serves once it has named its check window.
  const uint32_t check = Atom("_NET_SUPPORTING_WM_CHECK");
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    CReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_connection,
                               xcb_get_property(m_connection, 0, root, check, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    // One window id is 32 bits; a property not set yet comes back as a reply of length 0, and the
    // loop asks again after 20 ms.
    if (reply && xcb_get_property_value_length(reply.get()) >= 4)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  why = "openbox did not start managing windows";
  return false;
}

uint32_t CXSession::Atom(const char *name) {
  CReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(m_connection,
                            xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
                            nullptr),
      &std::free);
  return reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
}

std::string CXSession::TextProperty(uint32_t window, uint32_t property) {
  // The length 1024 counts 32-bit units, so at most 4096 bytes of text are read; a property that
  // is not set gives an empty string.
  CReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          m_connection,
          xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
          nullptr),
      &std::free);
  if (!reply)
    return std::string();
  return std::string(static_cast<const char *>(xcb_get_property_value(reply.get())),
                     size_t(xcb_get_property_value_length(reply.get())));
}

std::vector<CXSession::SWindow> CXSession::WindowsOf(pid_t pid) {
  std::vector<SWindow> windows;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
  CReply<xcb_get_property_reply_t> list(
      xcb_get_property_reply(m_connection,
                             xcb_get_property(m_connection, 0, root, Atom("_NET_CLIENT_LIST"),
                                              XCB_ATOM_WINDOW, 0, 4096),
                             nullptr),
      &std::free);
  if (!list)
    return windows;
  const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
  const int count = xcb_get_property_value_length(list.get()) / 4;
  const uint32_t pidAtom = Atom("_NET_WM_PID");
  const uint32_t nameAtom = Atom("_NET_WM_NAME");
  for (int i = 0; i < count; ++i) {
    CReply<xcb_get_property_reply_t> owner(
        xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, ids[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr),
        &std::free);
    // A window may have closed since the list was read, or may carry no process id; both are
    // passed over like the windows of other processes.
    if (!owner || xcb_get_property_value_length(owner.get()) != 4 ||
        *static_cast<const uint32_t *>(xcb_get_property_value(owner.get())) != uint32_t(pid))
      continue;
    windows.push_back({ids[i], TextProperty(ids[i], nameAtom)});
  }
  return windows;
}

void CXSession::Close(uint32_t id) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = id;
  event.type = Atom("WM_PROTOCOLS");
  event.data.data32[0] = Atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(m_connection, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
  // No reply is awaited here, so without the flush the message could stay in xcb's output buffer.
  xcb_flush(m_connection);
}
