//===- RemoteDebugger.h - The main program's end of the debugger link -*- C++ -*-===//
//
// CRemoteDebugger is the dispatcher of the debugger link in the main
// program. Its thread takes every frame that the frame layer received from
// the debugger program, decodes it into a CRemoteDebuggerCmd and carries it
// out at once; it also reports the link's connection changes to its
// callback (the script debugger host). Its senders build the main program's
// messages (CRemoteKelvanorCmd) and hand them to the frame layer from any
// thread; a message built while no debugger program is connected is lost.
//
// Decoding is strict: a frame of fewer than 4 bytes, a direction other than
// RDL_DIR_DEBUGGER, a code of 16 or more, a missing argument or bytes left
// over: the frame is dropped unanswered and changes nothing.
//
// Commands that cannot apply now are ignored without an answer: continue,
// break, the steps, stop and evaluate need a running script with debugging
// on; run needs no running script and debugging on; compile needs no
// running script. Run and compile are posted to the view
// (WM_APP_DEBUGGER_RUN, WM_APP_DEBUGGER_COMPILE with the path as payload).
//
// Lock order: the host's breakpoint lock, then the send lock, then the
// frame layer's lock.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debuglink/RemoteCmd.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"

#include <cstdint>
#include <string>
#include <vector>

class CKVScriptDebugger;
class CMessageChannel;
class CRemoteDebugger;
class CScriptEngine;
class CSerialLinkLayer;

/// The identity the main program answers RDC_HELLO with.
std::string GetRemoteIdentityText();

/// One command of the debugger program, read from its frame.
class CRemoteDebuggerCmd : public CRemoteCmdIncoming {
public:
  /// A command over \p frame (not owned) that \p dispatcher carries out
  /// (null: Execute does nothing).
  CRemoteDebuggerCmd(const std::vector<uint8_t> &frame, CRemoteDebugger *dispatcher = nullptr)
      : CRemoteCmdIncoming(frame), m_dispatcher(dispatcher) {}

  /// Reads the code and its arguments; true only when every argument was
  /// read and the frame ends right behind the last one.
  bool Decode() override;
  /// Carries the decoded command out (see the file comment). Always false.
  bool Execute() override;

  /// The decoded code; RDC_COUNT until decoded.
  uint16_t m_code = RDC_COUNT;
  /// The arguments: the text of codes 1, 9, 11..14 in strings[0], the u16 of
  /// code 1 in words[0], the byte of codes 3 and 13 in bytes[0], the line of
  /// codes 11 and 12 in longs[0].
  SRemoteArguments m_args;

private:
  CRemoteDebugger *m_dispatcher;
};

/// One message of the main program to the debugger program.
class CRemoteKelvanorCmd : public CRemoteCmdOutgoing {
public:
  explicit CRemoteKelvanorCmd(ERemoteKelvanorCmd code) : CRemoteCmdOutgoing(RDL_DIR_MAIN, code) {}
  /// The whole RKC_VALUE message.
  static CRemoteKelvanorCmd BuildValue(const std::string &expression, uint8_t tag, bool found,
                                       const std::string &value);
};

/// The dispatcher of the debugger link (see the file comment).
class CRemoteDebugger : public CWorkerThread {
public:
  /// Called on the dispatcher's thread with the user data and whether the
  /// link is connected now. A connection that ended since the last call is
  /// reported as a call with false first, even when the next debugger
  /// program is connected by the time the dispatcher looks.
  using LinkStateCallback = void (*)(void *userData, bool connected);

  /// Bytes waiting to be sent above which trace lines are dropped.
  static constexpr size_t kTraceQueueLimit = size_t(1) << 20;

  CRemoteDebugger();
  ~CRemoteDebugger() override;

  /// Wiring (before the start): the frame layer, the host and engine the
  /// commands reach, the channel of the view (null: the default channel)
  /// and the link-state callback.
  void SetFrameLayer(CSerialLinkLayer *layer) { m_layer = layer; }
  CSerialLinkLayer *GetFrameLayer() const { return m_layer; }
  void SetTargets(CScriptEngine *engine, CKVScriptDebugger *host) {
    m_engine = engine;
    m_host = host;
  }
  void SetChannel(CMessageChannel *channel) { m_channel = channel; }
  void SetLinkStateCallback(LinkStateCallback callback, void *userData) {
    m_callback = callback;
    m_userData = userData;
  }
  /// Set by the frame layer for every received frame.
  CEvent &GetFrameEvent() { return m_frameEvent; }
  /// Set by the socket server when a debugger program connects or leaves.
  CEvent &GetStateEvent() { return m_stateEvent; }

  /// Starts the frame layer (which opens the link) and then the dispatcher;
  /// true at once when it runs. False, with nothing running, on failure.
  bool StartLink();
  /// Whether a debugger program is connected.
  bool IsConnected() const;

  //===--------------------------------------------------------------------===//
  // Senders (any thread)
  //===--------------------------------------------------------------------===//

  void SendIdentity();
  void SendState();
  void SendSessionStarted(const std::string &scriptPath);
  void SendResumed();
  void SendHaltedAt(const std::string &section, uint32_t line);
  void SendSessionEnded();
  void SendBreakpointAdded(const std::string &section, uint32_t line);
  void SendBreakpointRemoved(const std::string &section, uint32_t line);
  void SendBreakpointMoved(const std::string &section, uint32_t oldLine, uint32_t newLine);
  /// A trace line; dropped, and counted, while more than kTraceQueueLimit
  /// bytes wait to be sent. The next line that goes is preceded by a line
  /// that says how many were dropped.
  void SendTrace(const std::string &text);
  void SendValue(const std::string &expression, uint8_t tag, bool found, const std::string &value);
  void SendOutput(const std::string &text);

  /// The state as RKC_STATE reports it: the debugging switch, whether a
  /// script runs, and \p halted (only while the switch is on and a script
  /// runs).
  void GetState(uint8_t state[3], bool halted) const;

protected:
  /// Starts the frame layer.
  bool OnStart() override;
  /// One dispatcher step: frames, then link changes, then the stop.
  bool DoWork() override;
  /// Stops the frame layer, which closes the link.
  void OnThreadExit() override;

private:
  friend class CRemoteDebuggerCmd;

  /// Hands \p message to the frame layer when the link is connected;
  /// otherwise it is lost.
  void HandOver(CRemoteCmdOutgoing &&message);
  /// Takes the frames received so far and carries each one out.
  void DispatchFrames();
  /// Calls the link-state callback for a change of the link.
  void ReportLinkState();
  /// Whether a script runs with the debugging switch on.
  bool IsRunningAndDebugging() const;
  /// Posts \p id with \p path to the view.
  void PostToView(unsigned id, const std::string &path);

  CCriticalSection m_sendLock;
  CSerialLinkLayer *m_layer = nullptr;
  CScriptEngine *m_engine = nullptr;
  CKVScriptDebugger *m_host = nullptr;
  CMessageChannel *m_channel = nullptr;
  CEvent m_frameEvent{CEvent::autoReset};
  CEvent m_stateEvent{CEvent::autoReset};
  LinkStateCallback m_callback = nullptr;
  void *m_userData = nullptr;
  /// Trace lines dropped since the last that went (under m_sendLock).
  uint64_t m_droppedTraceLines = 0;
  /// The link's count of ended connections when the dispatcher last looked
  /// (dispatcher's thread, and StartLink before it runs).
  unsigned m_endedConnectionsSeen = 0;
};
