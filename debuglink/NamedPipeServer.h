//===- NamedPipeServer.h - The main program's end of the debugger link -*- C++ -*-===//
//
// CNamedPipeServer serves the debugger link's socket: a Unix domain socket
// at GetDebuggerPipePath(name), mode 0600 in a folder of the user's, that
// one debugger program at a time connects to. It is a non-blocking byte link
// (CNonBlockingSerialLink) under the main program's frame layer.
//
// Ownership of the name: Open takes a lock file beside the socket
// (HoldDebuggerPipeName); while another server holds it, Open fails. Only the holder
// removes a socket file left by an ended program and binds anew.
//
// One client at a time: while a client is connected the listening socket is
// closed, so a second debugger program's connect is refused (it retries)
// instead of waiting in the listen queue looking connected. A client whose
// user differs from ours (SO_PEERCRED) is closed at once. A client that
// has not sent a whole valid message of the debugger program within the
// silence time-out (kSilentClientMs) of its connection is dropped as a
// broken one is: a debugger program speaks at once, and a client that does
// not (or sends a stray byte) must not hold the one connection for good.
// For the same reason a client whose bytes stop making valid messages of
// the debugger program is dropped (CNamedPipe::DropsGarbage), whatever it
// sent before.
//
// States (GetState):
//   0  no socket (before Open, after a failed start, after Close)
//   1  listening: waiting for a client
//   2  a client has been accepted (passed at once)
//   3  connected: bytes flow (the only state IsConnected answers true). It
//      is entered before the reader and the writer start, so that the
//      answer to a client's first bytes is never dropped as unconnected.
//   4  the reader or the writer found the connection broken
//   5  ending: the state machine stops
// Open: 0 -> 1 (stays 0 on failure). A client: 1 -> 2 -> 3. A broken
// connection: 3 -> 4 -> 1. A failure to listen again: -> 5 -> 0. Close:
// any -> 5 -> 0. The link-state event fires once the reader and the writer
// run and on 4 -> 1: one "connected" and one "disconnected" per client.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debuglink/NamedPipe.h"

#include <atomic>
#include <chrono>
#include <string>

/// The main program's end of the debugger link (see the file comment).
class CNamedPipeServer : public CNamedPipe {
public:
  enum EState : int {
    NPS_NONE = 0,
    NPS_LISTENING = 1,
    NPS_ACCEPTED = 2,
    NPS_CONNECTED = 3,
    NPS_BROKEN = 4,
    NPS_ENDING = 5,
  };

  /// Milliseconds a client has to send its first whole message.
  static constexpr unsigned kSilentClientMs = 5000;

  CNamedPipeServer();
  ~CNamedPipeServer() override;

  /// The time a client has to send its first message (tests shorten it). Set
  /// it while the server is closed.
  void SetSilentClientTimeout(unsigned ms) { m_silentClientMs = ms; }

  /// Takes the name, binds and listens, and starts the state machine. True
  /// at once when it runs already; false when the name is taken by another
  /// server or the socket cannot be made (the state stays 0).
  bool Open() override;
  /// Stops the state machine: the connection ends, the socket file and the
  /// name are given up. Returns promptly whatever the state machine waits
  /// for.
  void Close() override;
  bool IsConnected() const override { return m_state.load() == NPS_CONNECTED; }

  int GetState() const { return m_state.load(); }
  /// The socket's path while the server is open (empty otherwise).
  const std::string &GetSocketPath() const { return m_socketPath; }

protected:
  /// A message of the debugger program (IsWholeDebuggerMessage).
  bool IsValidMessage(const std::vector<uint8_t> &body) const override;
  /// Yes: a client that stops speaking the link gives way.
  bool DropsGarbage() const override { return true; }
  /// Takes the lock file, removes a stale socket and listens.
  bool OnStart() override;
  /// One step of the state machine.
  bool DoWork() override;
  /// Ends the connection, closes and removes the socket, gives up the name.
  void OnThreadExit() override;
  void OnTransferFailed() override;

private:
  /// Binds the socket file anew (mode 0600) and listens; false on failure.
  bool Listen();
  void CloseListener();
  /// Waits for a client (state 1); a client of another user is refused.
  void AcceptStep();
  /// Gives up the socket file and the lock.
  void ReleaseName();
  /// While the client has sent no whole message (state 3): waits for the
  /// end of its time, then drops it if it still has not.
  void WatchSilentClient();

  std::atomic<int> m_state{NPS_NONE};
  std::string m_socketPath;
  int m_lockFd = -1;
  int m_listenFd = -1;
  /// Whether the link-state event announced the current client (state
  /// machine only).
  bool m_announced = false;
  /// Set when the reader or the writer found the connection broken.
  CEvent m_disconnectEvent{CEvent::autoReset};
  unsigned m_silentClientMs = kSilentClientMs;
  /// When the current client was accepted (state machine only).
  std::chrono::steady_clock::time_point m_acceptedAt;
};
