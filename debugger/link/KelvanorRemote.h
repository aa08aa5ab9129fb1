//===- KelvanorRemote.h - The debugger program's link dispatcher -*- C++ -*-===//
//
// CKelvanorRemote is the debugger program's half of the debugging protocol
// (debuglink/RemoteCmd.h). Its thread waits on three events, in this order
// of priority: the link state changed (it calls the link-state callback
// with whether the link is connected now), frames arrived (each frame of
// the main program is decoded and carried out by a CRemoteKelvanorCmd, one
// at a time in arrival order), and its own stop.
//
// Its encoders build the debugger's messages and hand them to the frame
// layer; they never wait for the link. A message for a link that is not
// connected is dropped, and nothing is queued for later.
//
// Starting the dispatcher starts the frame layer (which opens the pipe
// client); stopping it stops the layer (which closes the client).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debuglink/RemoteCmd.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDebuggerLinkState;
class CMessageChannel;
class CSerialLinkLayer;

/// The dispatcher and encoders of the debugger program (see the file
/// comment).
class CKelvanorRemote : public CWorkerThread {
public:
  /// Called on the dispatcher thread when the link came up or went down.
  using LinkStateCallback = std::function<void(bool connected)>;

  /// A dispatcher that keeps the reported state in \p state and posts its
  /// notices to \p frame (the main window's channel). Both must outlive it.
  CKelvanorRemote(CDebuggerLinkState &state, CMessageChannel &frame);
  /// Stops the thread (and with it the frame layer).
  ~CKelvanorRemote() override;

  /// The frame layer (not owned). Set it while the dispatcher is idle.
  void SetLinkLayer(CSerialLinkLayer *layer) { m_layer = layer; }
  CSerialLinkLayer *GetLinkLayer() const { return m_layer; }
  /// The event the frame layer sets for every received frame.
  CEvent &GetFrameEvent() { return m_frameEvent; }
  /// The event the pipe client sets when the link comes up or goes down.
  CEvent &GetLinkStateEvent() { return m_linkStateEvent; }
  /// Set it while the dispatcher is idle.
  void SetLinkStateCallback(LinkStateCallback callback) { m_onLinkState = std::move(callback); }
  /// Brings the main window back (restored when minimised) and to the front
  /// when a script halts; called on the dispatcher thread before the halt is
  /// posted. Set it while the dispatcher is idle.
  void SetRaiseWindow(std::function<void()> raise) { m_raiseWindow = std::move(raise); }

  /// Whether the frame layer runs over a link that is connected now.
  bool IsConnected() const;

  CDebuggerLinkState &GetState() { return m_state; }
  CMessageChannel &GetFrameChannel() { return m_frame; }
  void RaiseWindow();

  // Encoders: each sends one message (dropped while not connected).
  void SendIdentity();
  void SendQueryState();
  void SendEnable(bool on);
  void SendAddBreakpoint(const std::string &section, uint32_t line);
  void SendRemoveBreakpoint(const std::string &section, uint32_t line);
  void SendEvaluate(const std::string &name, uint8_t tag);
  void SendCompileScript(const std::string &path);
  void SendRunScript(const std::string &path);
  void SendRemoveAllBreakpoints();
  /// A command without arguments: RDC_HELLO and the debug commands
  /// (RDC_CONTINUE, RDC_BREAK, RDC_STEP_INTO, RDC_STEP_OUT, RDC_STEP_OVER,
  /// RDC_STOP).
  void SendCommand(ERemoteDebuggerCmd code);

  /// Starts the frame layer when it does not run. False without a layer or
  /// when it does not start.
  bool OnStart() override;
  /// One dispatcher step (see the file comment); always true.
  bool DoWork() override;
  /// Stops the frame layer.
  void OnThreadExit() override;

private:
  /// Hands \p message to the frame layer while the link is connected;
  /// otherwise drops it.
  void Send(CRemoteCmdOutgoing &message);
  /// Decodes and carries out every frame received so far.
  void DispatchFrames();

  CDebuggerLinkState &m_state;
  CMessageChannel &m_frame;
  CSerialLinkLayer *m_layer = nullptr;
  CEvent m_frameEvent{CEvent::autoReset};
  CEvent m_linkStateEvent{CEvent::autoReset};
  LinkStateCallback m_onLinkState;
  std::function<void()> m_raiseWindow;
};
