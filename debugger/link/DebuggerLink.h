//===- DebuggerLink.h - The debugger program's link to the main program -*- C++ -*-===//
//
// CDebuggerLink owns the debugger program's end of the link and wires it:
//
//   CNamedPipeClient --bytes--> CSerialLinkLayer --frames--> CKelvanorRemote
//     (socket)                  (65536 in, 4096 out)         (dispatcher)
//
// the link's data event is the layer's; the layer's frame and link-state
// events are the dispatcher's, and the link sets the same link-state event.
// Start starts the dispatcher, which starts the layer, which opens the
// client; the client then connects (again and again) on its own. Stop, and
// the destructor, end them in the same order.
//
// It also holds the link state (CDebuggerLinkState) and what the
// application does with it: the reaction to the link coming up or going
// down, "Enable Debugger", and the state poll of the main window's timer.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debugger/link/DebuggerLinkState.h"

#include <functional>
#include <memory>

class CKelvanorRemote;
class CMessageChannel;
class CNamedPipeClient;
class CSerialLinkLayer;

/// The debugger program's end of the link (see the file comment).
class CDebuggerLink {
public:
  /// Creates the pipe client (host g_pipeHostDefault, socket g_pipeName),
  /// the frame layer with the debugger program's sizes and the dispatcher,
  /// which posts its notices to \p frame (must outlive the link), and wires
  /// them.
  explicit CDebuggerLink(CMessageChannel &frame);
  /// Stop.
  ~CDebuggerLink();

  CDebuggerLink(const CDebuggerLink &) = delete;
  CDebuggerLink &operator=(const CDebuggerLink &) = delete;

  /// Starts the dispatcher (and with it the layer and the client) unless it
  /// runs. False when it cannot start: the program then runs without a link.
  bool Start();
  /// Stops the dispatcher, the layer and the client, in this order.
  void Stop();

  /// Whether the dispatcher, the layer and the client exist and the client
  /// is connected.
  bool IsConnected() const;

  CNamedPipeClient &PipeClient() { return *m_pipeClient; }
  CSerialLinkLayer &LinkLayer() { return *m_linkLayer; }
  CKelvanorRemote &Remote() { return *m_remote; }
  CDebuggerLinkState &State() { return m_state; }

  /// The link came up or went down (dispatcher thread): the enable wish
  /// becomes "Auto Enable Debugger"; up: RDC_HELLO is sent; down: enabled,
  /// running and halted are cleared (the identity stays). Then
  /// WM_APP_DBG_LINK_STATE is posted.
  void OnLinkStateChanged(bool connected);
  /// "Enable Debugger" (GUI thread): toggles the wish and, while connected
  /// and the main program's state differs from it, sends RDC_ENABLE with the
  /// wish and RDC_QUERY_STATE.
  void OnEnableDebugger();
  /// The main window's one-second poll (GUI thread): while not connected
  /// the poll flag is cleared; while it is set RDC_QUERY_STATE is sent.
  void PollState();

private:
  CMessageChannel &m_frame;
  CDebuggerLinkState m_state;
  std::unique_ptr<CNamedPipeClient> m_pipeClient;
  std::unique_ptr<CSerialLinkLayer> m_linkLayer;
  std::unique_ptr<CKelvanorRemote> m_remote;
};
