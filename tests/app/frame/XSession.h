//===- XSession.h - An X server with a window manager for tests -*- C++ -*-===//
//
// CXSession starts Xvfb on a free display and openbox on it, as a desktop
// session has them, for tests that need a real X server and window manager
// (what the offscreen platform does not show). It finds a program's top-level
// windows through the window manager's client list and asks one to close as
// the window manager's close button does (WM_DELETE_WINDOW). Both programs
// end, by the ids they were started with, when the session goes.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

/// Xvfb with openbox (see the file comment).
class CXSession {
public:
  CXSession() = default;
  ~CXSession();
  CXSession(const CXSession &) = delete;
  CXSession &operator=(const CXSession &) = delete;

  /// Starts the server and the window manager and waits (about 15 s at
  /// most) until both serve. False, with \p why, when either cannot start.
  bool Start(std::string &why);
  /// The display name (":N").
  const std::string &Display() const { return m_display; }

  /// A managed top-level window of process \p pid.
  struct SWindow {
    uint32_t id;
    std::string title;
  };
  /// The windows the window manager manages for \p pid (visible ones).
  std::vector<SWindow> WindowsOf(pid_t pid);
  /// Asks window \p id to close, as the window manager's close button does.
  void Close(uint32_t id);

private:
  uint32_t Atom(const char *name);
  std::string TextProperty(uint32_t window, uint32_t property);

  pid_t m_server = 0;
  pid_t m_windowManager = 0;
  std::string m_display;
  xcb_connection_t *m_connection = nullptr;
};
