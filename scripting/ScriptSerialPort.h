//===- ScriptSerialPort.h - The script type SerialPort ----------*- C++ -*-===//
//
// CKvSerial is what a script's `SerialPort` is: a serial line (CSerialLine)
// on port "COM<n>", a receive buffer of 1023 bytes that the line's listener
// fills, and the events a script waits on. The listener takes the received
// bytes in reads of up to 100 bytes, keeps what fits into the buffer (the
// rest is dropped) and signals the data event; the script thread takes them
// out with Read. The buffer has one lock, held only to put bytes in and to
// take them out: emptying it (RxClear, Close, SetPort) takes the bytes out
// as a read does.
//
// A wait of the script thread (WaitRx, a Write that the device holds up)
// also ends on the object's wake event, which is in the host's waiter list:
// the host sets it when the run is aborted or stopped. Every failure is a
// false or 0 result, never a script exception.
//
// RegisterScriptSerialPort registers the type as "SerialPort" with its enums
// EBaudRate, EDataBits, EParity, EStopBits and EHandshake, first in the
// program's configuration group.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/ByteFifo.h"
#include "platform/Sync.h"
#include "scripting/ScriptRegistrar.h"
#include "scripting/SerialLine.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CScriptEngine;

/// The object behind the script type `SerialPort` (see the file comment).
class CKvSerial {
public:
  /// Bytes the receive buffer holds.
  static constexpr size_t kRxCapacity = 1023;
  /// Bytes the listener reads at a time.
  static constexpr size_t kRxChunk = 100;

  /// A closed port \p port with one reference; its wake event joins the
  /// waiter list of \p host (null: none).
  CKvSerial(uint16_t port, CScriptEngine *host);
  /// Leaves the waiter list and closes the port.
  ~CKvSerial();
  CKvSerial(const CKvSerial &) = delete;
  CKvSerial &operator=(const CKvSerial &) = delete;

  void AddRef();
  /// Drops a reference; the last one destroys the object.
  void Release();

  /// "void SetPort(uint16 comPortNum)": another number closes an open port
  /// and empties the buffer, then is kept; the port is not reopened.
  void SetPort(uint16_t comPortNum);
  uint16_t GetPort() const { return m_port; }
  /// "void RxClear()".
  void RxClear();
  /// "bool Open()": the open flag becomes whether the line opened (false
  /// also when it is open already: it stays open).
  bool Open();
  /// "void Close()": closes the line and empties the buffer; the open flag
  /// keeps its value.
  void Close();
  /// "bool WaitRx(uint timeoutMs)": the open flag when bytes wait; false at
  /// once when the flag is not set; otherwise whether bytes arrive within
  /// \p timeoutMs (an abort of the run ends the wait: false).
  bool WaitRx(uint32_t timeoutMs);
  /// "uint Read(string &out buffer, uint readLen)": up to \p readLen waiting
  /// bytes become \p buffer; 0, \p buffer unchanged, when the flag is not set.
  uint32_t Read(std::string &buffer, uint32_t readLen);
  /// "uint Read(string &out buffer)": every waiting byte.
  uint32_t ReadAll(std::string &buffer);
  /// "bool Write(const string &in buffer, uint writeLen)": the first
  /// \p writeLen bytes (NUL bytes too); false, nothing written, when
  /// \p buffer is shorter, and false when an abort or stop of the run ends
  /// a write that the device holds up.
  bool Write(const std::string &buffer, uint32_t writeLen);
  /// "bool Write(const string &in buffer)".
  bool WriteAll(const std::string &buffer);
  /// "bool Setup(EBaudRate, EDataBits, EParity, EStopBits)".
  bool Setup(int baud, int dataBits, int parity, int stopBits);
  /// "bool SetupHandshaking(EHandshake handshake)".
  bool SetupHandshaking(int handshake);

private:
  /// Writes \p count bytes through the line (see Write).
  bool WriteBytes(const char *data, size_t count);
  /// The listener's handler: moves waiting bytes into the buffer.
  void OnReceive();
  /// Takes every byte out of the buffer.
  void EmptyBuffer();
  /// Whether the run is aborted or stopped (takes the wake event's signal).
  bool IsRunEnding();

  std::atomic<int> m_refCount{1};
  CScriptEngine *m_host;
  CSerialLine m_line;
  std::mutex m_rxMutex; // guards m_rx
  CByteFifo m_rx{kRxCapacity};
  uint16_t m_port;
  CEvent m_wakeEvent{CEvent::autoReset};
  CEvent m_dataEvent{CEvent::autoReset};
  bool m_open = false;
};

/// The part of the script API that registers the script type `SerialPort`
/// (at the first program types' stage, when the library calls native
/// functions).
void RegisterScriptSerialPort(CScriptRegistrar &registrar, EScriptApiStage stage);
