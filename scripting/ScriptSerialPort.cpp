//===- ScriptSerialPort.cpp - The script type SerialPort ------------------===//

#include "scripting/ScriptSerialPort.h"

#include "scripting/ScriptEngine.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace AngelScript;

namespace {

// Backs the script type SerialPort with an object that two threads share. The line's receive
// handler copies device bytes into a locked buffer and then signals an event, while the script
// side sleeps on that event in WaitRx and takes the bytes out with Read. Sending goes straight to
// the line and polls the wake event, so that an aborted run can end it. The open flag set by Open
// gates waiting and reading, so a script opens the port before either. Registration declares the
// type and its enums ahead of the methods whose signatures use them.
CKvSerial *CreateSerialPort() { return new CKvSerial(1, CScriptEngine::GetCallingHost()); }

// The constructor starts the count at one and the script engine takes that reference over with the
// returned handle, so no AddRef follows.
CKvSerial *CreateSerialPortOn(uint16_t comPort) {
  return new CKvSerial(comPort, CScriptEngine::GetCallingHost());
}

/// The constants of the port's enums, each enum's in value order.
struct SSerialConstant {
  const char *enumName;
  const char *name;
  int value;
};

// Rows of one enum must stay together: registration declares an enum whenever the name differs
// from the row before. An EBaudRate row placed after the EParity rows would declare EBaudRate a
// second time, which the library refuses.
const SSerialConstant kSerialConstants[] = {
    {"EBaudRate", "BAUD_110", BAUD_110},
    {"EBaudRate", "BAUD_300", BAUD_300},
    {"EBaudRate", "BAUD_600", BAUD_600},
    {"EBaudRate", "BAUD_1200", BAUD_1200},
    {"EBaudRate", "BAUD_2400", BAUD_2400},
    {"EBaudRate", "BAUD_4800", BAUD_4800},
    {"EBaudRate", "BAUD_9600", BAUD_9600},
    {"EBaudRate", "BAUD_14400", BAUD_14400},
    {"EBaudRate", "BAUD_19200", BAUD_19200},
    {"EBaudRate", "BAUD_38400", BAUD_38400},
    {"EBaudRate", "BAUD_56000", BAUD_56000},
    {"EBaudRate", "BAUD_57600", BAUD_57600},
    {"EBaudRate", "BAUD_115200", BAUD_115200},
    {"EBaudRate", "BAUD_128000", BAUD_128000},
    {"EBaudRate", "BAUD_256000", BAUD_256000},
    {"EDataBits", "DATA_BITS_5", DATA_BITS_5},
    {"EDataBits", "DATA_BITS_6", DATA_BITS_6},
    {"EDataBits", "DATA_BITS_7", DATA_BITS_7},
    {"EDataBits", "DATA_BITS_8", DATA_BITS_8},
    {"EParity", "PARITY_NONE", PARITY_NONE},
    {"EParity", "PARITY_ODD", PARITY_ODD},
    {"EParity", "PARITY_EVEN", PARITY_EVEN},
    {"EParity", "PARITY_MARK", PARITY_MARK},
    {"EParity", "PARITY_SPACE", PARITY_SPACE},
    {"EStopBits", "STOP_BITS_1", STOP_BITS_1},
    {"EStopBits", "STOP_BITS_1_5", STOP_BITS_1_5},
    {"EStopBits", "STOP_BITS_2", STOP_BITS_2},
    {"EHandshake", "HANDSHAKE_OFF", HANDSHAKE_OFF},
    {"EHandshake", "HANDSHAKE_HARDWARE", HANDSHAKE_HARDWARE},
    {"EHandshake", "HANDSHAKE_SOFTWARE", HANDSHAKE_SOFTWARE},
};

} // namespace

CKvSerial::CKvSerial(uint16_t port, CScriptEngine *host) : m_host(host), m_port(port) {
  if (m_host)
    m_host->AddWaiter(&m_wakeEvent);
}

// Closes the line here and not through its own destructor: m_line is declared before the mutex,
// the buffer and the events, so it is destroyed after them, and its receive handler uses them.
CKvSerial::~CKvSerial() {
  if (m_host)
    m_host->RemoveWaiter(&m_wakeEvent);
  m_line.Close();
}

void CKvSerial::AddRef() { ++m_refCount; }

void CKvSerial::Release() {
  if (--m_refCount == 0)
    delete this;
}

// Setting the number the port already has does nothing, so an open line and its waiting bytes
// survive. On a change the line is closed before the buffer is emptied, so bytes that arrive up to
// the close are discarded too.
void CKvSerial::SetPort(uint16_t comPortNum) {
  if (comPortNum == m_port)
    return;
  if (m_open) {
    m_line.Close();
    EmptyBuffer();
  }
  m_port = comPortNum;
}

void CKvSerial::RxClear() { EmptyBuffer(); }

bool CKvSerial::Open() {
  // The handler captures a bare pointer to this object, so the line must not call it once the
  // object is gone; the destructor's Close serves that.
  const int result = m_line.Open(CSerialLine::GetComPortDevice(m_port), [this] { OnReceive(); });
  m_open = result == 0;
  return m_open;
}

void CKvSerial::Close() {
  m_line.Close();
  EmptyBuffer();
}

// The data event says only that bytes came, not that they are still there, so the buffer is
// checked again after each wake. If 5 bytes arrive and Read takes them without a wait, the event
// stays set; the next WaitRx(200) wakes at once, finds nothing and sleeps for the rest of its 200
// ms.
bool CKvSerial::WaitRx(uint32_t timeoutMs) {
  {
    std::lock_guard<std::mutex> guard(m_rxMutex);
    if (m_rx.GetCount() > 0)
      return m_open;
  }
  if (!m_open)
    return false;
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so wakes without bytes can't stretch the total wait, and the
  // steady clock ignores changes of the system time.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  uint32_t remaining = timeoutMs;
  for (;;) {
    // Index 0 is the data event, so its place in the list matters: every other result ends the
    // wait.
    if (CEvent::WaitForAny({&m_dataEvent, &m_wakeEvent}, remaining) != 0)
      return false; // timed out, or the run is aborted
    {
      std::lock_guard<std::mutex> guard(m_rxMutex);
      if (m_rx.GetCount() > 0)
        return true;
    }
    // The signal of bytes that have been read already: wait on.
    if (timeoutMs == INFINITE)
      continue;
    // The cast drops fractions: with 0.6 ms left it gives 0 and the wait ends.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return false;
    remaining = uint32_t(left);
  }
}

uint32_t CKvSerial::Read(std::string &buffer, uint32_t readLen) {
  if (!m_open)
    return 0;
  // The bound keeps a huge request from allocating as much: a readLen of 4000000000 needs only
  // 1023 bytes. The allocation also happens before the lock is taken, so the receive handler isn't
  // held up by it.
  std::string bytes(std::min<size_t>(readLen, kRxCapacity), '\0');
  size_t taken = 0;
  {
    std::lock_guard<std::mutex> guard(m_rxMutex);
    taken = m_rx.Get(bytes.data(), bytes.size());
  }
  bytes.resize(taken);
  // On an open port the caller's string is replaced even when nothing waits; it is then empty.
  // With 10 bytes waiting, a readLen of 4 returns 4 and leaves 6.
  buffer = std::move(bytes);
  return uint32_t(taken);
}

uint32_t CKvSerial::ReadAll(std::string &buffer) { return Read(buffer, kRxCapacity); }

bool CKvSerial::Write(const std::string &buffer, uint32_t writeLen) {
  return writeLen <= buffer.size() && WriteBytes(buffer.data(), writeLen);
}

bool CKvSerial::WriteAll(const std::string &buffer) {
  return WriteBytes(buffer.data(), buffer.size());
}

bool CKvSerial::WriteBytes(const char *data, size_t count) {
  size_t written = 0;
  const int result = m_line.Write(data, count, written, [this] { return IsRunEnding(); });
  // A partial write counts as failure: 3 of 5 bytes written gives false even when the line reports
  // no error.
  return result == 0 && written == count;
}

bool CKvSerial::Setup(int baud, int dataBits, int parity, int stopBits) {
  return m_line.Setup(baud, dataBits, parity, stopBits) == 0;
}

bool CKvSerial::SetupHandshaking(int handshake) { return m_line.SetupHandshaking(handshake) == 0; }

// A full chunk means more may wait. 230 bytes come as 100, 100 and 30, and the short read ends the
// loop; exactly 200 need a third read that returns nothing. The lock is taken per chunk, after the
// device read.
void CKvSerial::OnReceive() {
  uint8_t chunk[kRxChunk];
  bool received = false;
  size_t got = 0;
  do {
    if (m_line.Read(chunk, kRxChunk, got) != 0 || got == 0)
      break;
    received = true;
    std::lock_guard<std::mutex> guard(m_rxMutex);
    m_rx.Put(chunk, got); // what does not fit is dropped
  } while (got == kRxChunk);
  // Signalled once, after the bytes are stored and the lock is released. Chunks stored before a
  // failing read are still announced.
  if (received)
    m_dataEvent.Set();
}

// A full buffer empties in reads of 256, 256, 256 and 255 bytes, and a fifth that returns 0. The
// data event is left as it is; WaitRx copes with a leftover signal.
void CKvSerial::EmptyBuffer() {
  uint8_t discard[256];
  std::lock_guard<std::mutex> guard(m_rxMutex);
  while (m_rx.Get(discard, sizeof discard) > 0) {
  }
}

bool CKvSerial::IsRunEnding() { return m_wakeEvent.Wait(0); }

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

void RegisterScriptSerialPort(CScriptRegistrar &registrar, EScriptApiStage stage) {
  if (stage != EScriptApiStage::firstProgramTypes || !CScriptRegistrar::HasNativeCalls())
    return;
  asIScriptEngine &engine = registrar.GetEngine();
  auto check = [&](int result, const char *what) { registrar.Check(result, what); };

  check(engine.RegisterObjectType("SerialPort", 0, asOBJ_REF), "SerialPort");
  const char *lastEnum = "";
  for (const SSerialConstant &constant : kSerialConstants) {
    if (std::strcmp(constant.enumName, lastEnum) != 0)
      check(engine.RegisterEnum(constant.enumName), constant.enumName);
    lastEnum = constant.enumName;
    check(engine.RegisterEnumValue(constant.enumName, constant.name, constant.value),
          constant.name);
  }

  check(engine.RegisterObjectBehaviour("SerialPort", asBEHAVE_FACTORY, "SerialPort @f()",
                                       asFUNCTION(CreateSerialPort), asCALL_CDECL),
        "SerialPort @f()");
  check(engine.RegisterObjectBehaviour("SerialPort", asBEHAVE_FACTORY,
                                       "SerialPort @f(uint16 comPort)",
                                       asFUNCTION(CreateSerialPortOn), asCALL_CDECL),
        "SerialPort @f(uint16 comPort)");
  check(engine.RegisterObjectBehaviour("SerialPort", asBEHAVE_ADDREF, "void f()",
                                       asMETHOD(CKvSerial, AddRef), asCALL_THISCALL),
        "SerialPort: void f() (add reference)");
  check(engine.RegisterObjectBehaviour("SerialPort", asBEHAVE_RELEASE, "void f()",
                                       asMETHOD(CKvSerial, Release), asCALL_THISCALL),
        "SerialPort: void f() (release)");

  auto method = [&](const char *declaration, const asSFuncPtr &function) {
    check(engine.RegisterObjectMethod("SerialPort", declaration, function, asCALL_THISCALL),
          declaration);
  };
  using S = CKvSerial;
  method("void SetPort(uint16 comPortNum)", asMETHOD(S, SetPort));
  method("void RxClear()", asMETHOD(S, RxClear));
  method("bool Open()", asMETHOD(S, Open));
  method("void Close()", asMETHOD(S, Close));
  method("bool WaitRx(uint timeoutMs)", asMETHOD(S, WaitRx));
  // The script overloads of Read and Write map to C++ methods with different names, because
  // asMETHOD needs a name that isn't overloaded.
  method("uint Read(string &out buffer, uint readLen)", asMETHOD(S, Read));
  method("uint Read(string &out buffer)", asMETHOD(S, ReadAll));
  method("bool Write(const string &in buffer, uint writeLen)", asMETHOD(S, Write));
  method("bool Write(const string &in buffer)", asMETHOD(S, WriteAll));
  // Script enums are passed as 32-bit integers, which is why Setup and SetupHandshaking take int.
  method("bool Setup(EBaudRate baud, EDataBits dataBits, EParity parity, EStopBits stopBits)",
         asMETHOD(S, Setup));
  method("bool SetupHandshaking(EHandshake handshake)", asMETHOD(S, SetupHandshaking));
}
