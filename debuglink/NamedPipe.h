//===- NamedPipe.h - Common base of the debugger link's socket ends -*- C++ -*-===//
//
// CNamedPipe is what the two ends of the debugger link's socket share (the
// main program's server, CNamedPipeServer, and the debugger program's
// client): a byte link (CNonBlockingSerialLink) whose own worker thread runs
// the end's connection state machine, and, while a connection stands, a
// reader and a writer thread that move bytes between the connected socket
// and two 4096-byte FIFOs:
//
//   socket --reader--> receive FIFO --Read--> the link's user
//   the link's user --Write--> send FIFO --writer--> socket
//
// Each FIFO has one producer and one consumer, so neither takes a lock. The
// reader and writer block on the socket; ending a connection shuts the
// socket down first, which wakes them. Neither side of a FIFO sleeps on a
// full one: the reader waits for the user's Read to free room, the user
// (through the send-room event) for the writer to take bytes out. The state machine of a derived end
// waits on its events and, while it waits for the other side, also on the
// wake-up descriptor that Close signals.
//
// Bytes left in the FIFOs when a connection ends are discarded: the next
// connection gets nothing of the one before (the send FIFO is emptied when
// the transfer stops, and Read skips what the reader had received for the
// connection that ended).
//
// The reader also looks at the frames it moves: it notes the other side's
// first valid message (HasReceived), and at an end that drops garbage
// (DropsGarbage) it ends a connection whose bytes stop making valid
// messages: kMaxInvalidMessagesInRow frames in a row that are no valid
// message, or more than kMaxUnusedBytes bytes since the last valid one
// (bytes that make no frame, frames too long, a frame that never ends).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debuglink/NonBlockingSerialLink.h"
#include "platform/ByteFifo.h"
#include "platform/DleFraming.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// The common base of the socket ends (see the file comment).
class CNamedPipe : public CWorkerThread, public CNonBlockingSerialLink {
public:
  /// Bytes each FIFO holds, and the most one socket read or write moves.
  static constexpr size_t kBufferSize = 4096;
  /// Milliseconds a reader or writer waits while no connection stands.
  static constexpr unsigned kIdlePollMs = 500;
  /// At an end that drops garbage: frames in a row that are no valid
  /// message, and bytes after the last valid message (as many as that many
  /// of the longest frames), after which the connection ends.
  static constexpr unsigned kMaxInvalidMessagesInRow = 16;
  static constexpr size_t kMaxUnusedBytes = kMaxInvalidMessagesInRow * DleMaxFrameSize(kBufferSize);

  CNamedPipe();
  /// Derived ends stop their state machine in their own destructor; this
  /// one only ends a transfer that still runs and frees what it holds.
  ~CNamedPipe() override;

  /// The socket's name (see DebuggerPipePath.h); default "Kelvanor". Set it
  /// while the link is closed.
  void SetPipeName(const std::string &name) { m_pipeName = name; }
  const std::string &GetPipeName() const { return m_pipeName; }

  size_t GetBytesAvailable() const override;
  size_t Read(std::vector<uint8_t> &dest, size_t max) override;
  size_t Write(const std::vector<uint8_t> &src, size_t offset, size_t count) override;
  unsigned GetEndedConnections() const override { return m_endedConnections.load(); }
  /// Ends the connection as a failed socket does (the derived end's state
  /// machine takes it from there).
  void DropConnection() override;

protected:
  /// Starts moving bytes over the connected socket \p fd (owned from now
  /// on): starts the reader and the writer. False when they cannot start
  /// (the socket is closed then).
  bool StartTransfer(int fd);
  /// Ends the transfer: shuts the socket down, stops the reader and the
  /// writer and closes the socket. Nothing when none runs.
  void StopTransfer();
  /// Called on the reader's or the writer's thread when the socket failed
  /// or the other side closed it; the derived end reports it to its state
  /// machine.
  virtual void OnTransferFailed() = 0;

  /// Waits until \p fd can be read (a listening socket has a client), the
  /// wake-up descriptor is signalled or \p timeoutMs pass (-1: no limit).
  /// True only in the first case.
  bool WaitReadable(int fd, int timeoutMs);
  /// Makes WaitReadable return (Close calls it before stopping the state
  /// machine).
  void SignalWake();
  /// Clears a pending wake-up (at the start of the state machine).
  void ClearWake();
  /// Sets the link-state event, when there is one.
  void SignalLinkState();
  /// Counts the end of an announced connection and announces it.
  void SignalConnectionEnded();
  /// Whether the current connection has received a whole message that
  /// IsValidMessage takes.
  bool HasReceived() const { return m_receivedAny.load(); }
  /// Whether \p body, a complete frame of the other side, is one of its
  /// messages. Base: any frame. The reader's thread.
  virtual bool IsValidMessage(const std::vector<uint8_t> &body) const {
    (void)body;
    return true;
  }
  /// Whether the reader ends a connection whose bytes stop making valid
  /// messages (see the file comment). Base: no; it only looks for the first
  /// valid message. The reader's thread.
  virtual bool DropsGarbage() const { return false; }

private:
  static bool ReaderProc(CWorkerThread *worker);
  static bool WriterProc(CWorkerThread *worker);
  bool ReadStep();
  bool WriteStep();
  void Fail();
  /// Looks at the \p length bytes at \p data that the reader received.
  /// \returns false when the connection is to end: its bytes stopped making
  /// valid messages at an end that drops garbage.
  bool CheckReceived(const uint8_t *data, size_t length);

  std::string m_pipeName = "Kelvanor";
  CByteFifo m_receiveFifo{kBufferSize};
  CByteFifo m_sendFifo{kBufferSize};
  /// Bytes the reader put into the receive FIFO since the link was made,
  /// bytes Read took out of it (or skipped), and the count up to which Read
  /// skips (the bytes of connections that ended).
  std::atomic<uint64_t> m_receivedTotal{0};
  std::atomic<uint64_t> m_takenTotal{0};
  std::atomic<uint64_t> m_skipUntil{0};
  CEvent m_sendEvent{CEvent::autoReset};
  /// Set by Read when it freed room in the receive FIFO.
  CEvent m_receiveRoomEvent{CEvent::autoReset};
  /// The connected socket; -1 while none. Written by the state machine
  /// while the reader and the writer do not run.
  int m_fd = -1;
  /// True while bytes may flow: from StartTransfer until the socket fails
  /// or StopTransfer.
  std::atomic<bool> m_transferring{false};
  std::atomic<unsigned> m_endedConnections{0};
  /// Set by the reader at the first valid message of a connection.
  std::atomic<bool> m_receivedAny{false};
  /// The reader's frames, with the frames that were no valid message since
  /// the last valid one and the bytes received after it.
  CDleFrameParser m_messages{kBufferSize};
  unsigned m_invalidInRow = 0;
  size_t m_unusedBytes = 0;
  /// Wakes the state machine's wait for the other side (an eventfd).
  int m_wakeFd = -1;
  CWorkerThread m_reader;
  CWorkerThread m_writer;
  uint8_t m_readBuffer[kBufferSize];
  uint8_t m_writeBuffer[kBufferSize];
};
