//===- SerialLine.h - A serial line on a terminal device --------*- C++ -*-===//
//
// CSerialLine drives a serial port through its terminal device (termios): it
// opens the device without blocking, in raw mode, sets line parameters and
// handshaking, writes, reads, and runs a listener thread that calls the
// owner's handler whenever received bytes are waiting. Rates without a
// standard termios constant (14400, 56000, 128000, 256000) go through the
// kernel's free rate (termios2, BOTHER); mark and space parity through
// CMSPAR. The port "COMn" of the framework is the device "/dev/ttyS{n-1}".
//
// Results are errno values (0 for success), as the serial library's were its
// error codes. One thread (the owner's) opens, sets up, writes and closes;
// the handler reads on the listener thread, which Close ends before it
// closes the device.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

/// Line rates in bits per second (the values of the script enum EBaudRate).
enum EBaudRate : int {
  BAUD_110 = 110,
  BAUD_300 = 300,
  BAUD_600 = 600,
  BAUD_1200 = 1200,
  BAUD_2400 = 2400,
  BAUD_4800 = 4800,
  BAUD_9600 = 9600,
  BAUD_14400 = 14400,
  BAUD_19200 = 19200,
  BAUD_38400 = 38400,
  BAUD_56000 = 56000,
  BAUD_57600 = 57600,
  BAUD_115200 = 115200,
  BAUD_128000 = 128000,
  BAUD_256000 = 256000,
};

/// Bits per character.
enum EDataBits : int { DATA_BITS_5 = 5, DATA_BITS_6 = 6, DATA_BITS_7 = 7, DATA_BITS_8 = 8 };

/// Parity bit.
enum EParity : int {
  PARITY_NONE = 0,
  PARITY_ODD = 1,
  PARITY_EVEN = 2,
  PARITY_MARK = 3,
  PARITY_SPACE = 4,
};

/// Stop bits (1.5 has no form on this system).
enum EStopBits : int { STOP_BITS_1 = 0, STOP_BITS_1_5 = 1, STOP_BITS_2 = 2 };

/// Flow control: none, RTS/CTS, or XON/XOFF.
enum EHandshake : int { HANDSHAKE_OFF = 0, HANDSHAKE_HARDWARE = 1, HANDSHAKE_SOFTWARE = 2 };

/// What Setup asks of the device, in termios terms: the rate's flag (a
/// standard rate's constant or BOTHER) and speed, and the control flags of
/// the character format (size, parity, stop bits).
struct SLineFormat {
  uint32_t rateFlag = 0;
  uint32_t speed = 0;
  uint32_t formatFlags = 0;
};

/// The line format of Setup's arguments; false for a value outside its enum
/// and for STOP_BITS_1_5, which has no termios form.
bool GetLineFormat(int baud, int dataBits, int parity, int stopBits, SLineFormat &format);

/// A serial port on a terminal device (see the file comment).
class CSerialLine {
public:
  /// Called on the listener thread when received bytes wait to be read.
  using ReceiveHandler = std::function<void()>;
  /// Asked between the slices of a blocked write: true ends the write.
  using CancelCheck = std::function<bool()>;

  CSerialLine();
  /// Closes the line (ends the listener first).
  ~CSerialLine();
  CSerialLine(const CSerialLine &) = delete;
  CSerialLine &operator=(const CSerialLine &) = delete;

  /// The device of port "COM<port>": the device prefix (by default
  /// "/dev/ttyS") followed by port - 1; "" for port 0.
  static std::string GetComPortDevice(uint16_t port);
  /// Replaces the device prefix of GetComPortDevice (for example with a
  /// folder of links to pseudo-terminals); "" restores "/dev/ttyS".
  static void SetComPortDevicePrefix(const std::string &prefix);

  /// Opens \p device in raw mode (8 data bits, no parity, 1 stop bit, no
  /// handshaking, its rate kept) and starts the listener, which calls
  /// \p onReceive. EBUSY while the line is open; the open line stays.
  int Open(const std::string &device, ReceiveHandler onReceive);
  /// Ends the listener and closes the device; nothing when closed.
  void Close();
  bool IsOpen() const;

  /// Sets rate, character size, parity and stop bits (GetLineFormat).
  /// EINVAL for arguments without a line format; EBADF when closed; else
  /// the device's answer.
  int Setup(int baud, int dataBits, int parity, int stopBits);
  /// Sets the flow control (EHandshake).
  int SetupHandshaking(int handshake);

  /// Takes up to \p count waiting bytes without blocking; \p read is the
  /// number taken (0 when none wait).
  int Read(void *buffer, size_t count, size_t &read);
  /// Writes \p count bytes, waiting while the device takes no more; between
  /// waits of at most kWriteSliceMs it asks \p cancelled and gives ECANCELED
  /// when that says so. \p written is the number written.
  int Write(const void *data, size_t count, size_t &written, const CancelCheck &cancelled);

  /// The longest single wait of Write.
  static constexpr int kWriteSliceMs = 50;

private:
  void ListenerProc(ReceiveHandler onReceive);

  int m_fd = -1;
  int m_stopFd = -1; // eventfd that ends the listener
  std::thread m_listener;
};
