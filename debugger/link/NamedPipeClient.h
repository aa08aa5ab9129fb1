//===- NamedPipeClient.h - The debugger program's end of the link -*- C++ -*-===//
//
// CNamedPipeClient connects to the main program's debugger socket
// (GetDebuggerPipePath) and keeps reconnecting while the main program is
// absent or has gone: a non-blocking byte link (CNonBlockingSerialLink)
// under the debugger program's frame layer. Its own worker thread runs the
// state machine; while a connection stands, the reader and the writer of
// CNamedPipe move the bytes.
//
// States (GetState):
//   0  open: no connection; the next step tries to connect
//   1  start: connected; the next step starts the reader and the writer
//   2  connected: bytes flow (the only state IsConnected answers true)
//   3  close: the connection broke; the next step tears it down
//   4  end: the state machine stops
// An attempt that fails is retried every 1000 ms. The link-state event fires
// when the link enters state 2 and when a close that followed it is done;
// Close ends everything without firing it.
//
// Only the user's own main program is talked to: the socket's folder must
// belong to the user and be closed to others, and the server's user
// (SO_PEERCRED) must be ours.
//
// The main program takes one debugger program at a time: while another one
// is connected, its socket refuses. An attempt refused so while the main
// program holds the socket's name (IsDebuggerPipeNameHeld) marks the link
// as held by another debugger program (IsHeldByAnother), until an attempt
// fails otherwise or connects.
//
// The host: the settings and the connection dialog keep the name of a
// computer that runs the main program, but the socket is a local one, so
// the link always goes to this computer; the host is only kept.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debuglink/NamedPipe.h"

#include <atomic>
#include <mutex>
#include <string>

/// The debugger program's end of the debugger link (see the file comment).
class CNamedPipeClient : public CNamedPipe {
public:
  enum EState : int {
    NPC_OPEN = 0,
    NPC_START = 1,
    NPC_CONNECTED = 2,
    NPC_CLOSE = 3,
    NPC_END = 4,
  };
  /// Milliseconds between two attempts to connect.
  static constexpr unsigned kRetryMs = 1000;

  CNamedPipeClient();
  ~CNamedPipeClient() override;

  /// Starts the state machine (state 0). True at once when it runs already.
  bool Open() override;
  /// Stops the state machine: the connection ends, state 0 again. Returns
  /// promptly whatever the state machine waits for.
  void Close() override;
  bool IsConnected() const override { return m_state.load() == NPC_CONNECTED; }

  int GetState() const { return m_state.load(); }
  /// Whether the last attempt was refused because the main program is
  /// connected to another debugger program. Any thread.
  bool IsHeldByAnother() const { return m_heldByAnother.load(); }
  /// The computer that runs the main program (empty: this one). Any thread.
  void SetHost(const std::string &host);
  std::string GetHost() const;
  /// The socket the next attempt connects to.
  std::string GetSocketPath() const;

protected:
  bool OnStart() override;
  /// One step of the state machine.
  bool DoWork() override;
  /// Ends the connection; state 0. Does not fire the link-state event.
  void OnThreadExit() override;
  void OnTransferFailed() override;

private:
  void OpenStep();
  void StartStep();
  void CloseStep();
  /// Connects to the socket; the connected descriptor or -1, and then
  /// \p busy tells whether the main program refused because another
  /// debugger program is connected.
  int Connect(bool &busy) const;
  /// Waits kRetryMs (or until the stop).
  void WaitBeforeRetry();

  std::atomic<int> m_state{NPC_OPEN};
  std::atomic<bool> m_heldByAnother{false};
  mutable std::mutex m_hostLock;
  std::string m_host; // under m_hostLock
  /// The socket connected by the open step, until the start step hands it
  /// over (state machine only).
  int m_connectedFd = -1;
  /// Whether the link-state event announced the current connection (state
  /// machine only).
  bool m_announced = false;
  /// Set when the reader or the writer found the connection broken.
  CEvent m_linkDownEvent{CEvent::autoReset};
};
