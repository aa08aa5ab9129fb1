//===- SerialLine.cpp - A serial line on a terminal device ----------------===//
//
// Only the kernel's termios2 interface is used here (not <termios.h>, whose
// structure of the same name it would clash with): it carries free rates.
//
//===----------------------------------------------------------------------===//

#include "scripting/SerialLine.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

/// The control flags of the character format.
constexpr tcflag_t kFormatMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

/// How long the listener rests when the device reports a hang-up, so that
/// a line whose other end is gone does not keep it busy.
constexpr int kHangUpRestMs = 100;

std::mutex g_prefixMutex;
std::string g_devicePrefix = "/dev/ttyS"; // under g_prefixMutex

/// The termios constant of a standard rate, or BOTHER for a free one; 0
/// for a rate that is not one of EBaudRate's.
tcflag_t RateFlag(int baud) {
  switch (baud) {
  case BAUD_110:
    return B110;
  case BAUD_300:
    return B300;
  case BAUD_600:
    return B600;
  case BAUD_1200:
    return B1200;
  case BAUD_2400:
    return B2400;
  case BAUD_4800:
    return B4800;
  case BAUD_9600:
    return B9600;
  case BAUD_19200:
    return B19200;
  case BAUD_38400:
    return B38400;
  case BAUD_57600:
    return B57600;
  case BAUD_115200:
    return B115200;
  case BAUD_14400:
  case BAUD_56000:
  case BAUD_128000:
  case BAUD_256000:
    return BOTHER;
  default:
    return 0;
  }
}

/// The character size flag of \p dataBits in \p flag (CS5 is 0); false
/// for a size that is not one of EDataBits'.
bool SizeFlag(int dataBits, tcflag_t &flag) {
  switch (dataBits) {
  case DATA_BITS_5:
    flag = CS5;
    return true;
  case DATA_BITS_6:
    flag = CS6;
    return true;
  case DATA_BITS_7:
    flag = CS7;
    return true;
  case DATA_BITS_8:
    flag = CS8;
    return true;
  default:
    return false;
  }
}

/// The parity flags of \p parity in \p flags; false for an unknown parity.
bool ParityFlags(int parity, tcflag_t &flags) {
  switch (parity) {
  case PARITY_NONE:
    flags = 0;
    return true;
  case PARITY_ODD:
    flags = PARENB | PARODD;
    return true;
  case PARITY_EVEN:
    flags = PARENB;
    return true;
  case PARITY_MARK:
    flags = PARENB | CMSPAR | PARODD;
    return true;
  case PARITY_SPACE:
    flags = PARENB | CMSPAR;
    return true;
  default:
    return false;
  }
}

int GetTermios(int fd, termios2 &settings) {
  return ::ioctl(fd, TCGETS2, &settings) == 0 ? 0 : errno;
}

int SetTermios(int fd, const termios2 &settings) {
  return ::ioctl(fd, TCSETS2, &settings) == 0 ? 0 : errno;
}

/// Raw bytes: no line editing, echo, signals or translation; a read takes
/// whatever has arrived.
void MakeRaw(termios2 &settings) {
  settings.c_iflag &=
      ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  settings.c_oflag &= ~tcflag_t(OPOST);
  settings.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

/// Waits up to \p timeoutMs for \p fd to report \p events.
void PollOne(int fd, short events, int timeoutMs) {
  pollfd wait{fd, events, 0};
  (void)::poll(&wait, 1, timeoutMs);
}

} // namespace

bool GetLineFormat(int baud, int dataBits, int parity, int stopBits, SLineFormat &format) {
  const tcflag_t rate = RateFlag(baud);
  tcflag_t size = 0;
  tcflag_t parityFlags = 0;
  if (rate == 0 || !SizeFlag(dataBits, size) || !ParityFlags(parity, parityFlags) ||
      (stopBits != STOP_BITS_1 && stopBits != STOP_BITS_2))
    return false;
  format.rateFlag = rate;
  format.speed = uint32_t(baud);
  format.formatFlags = size | parityFlags | (stopBits == STOP_BITS_2 ? CSTOPB : 0);
  return true;
}

CSerialLine::CSerialLine() = default;

CSerialLine::~CSerialLine() { Close(); }

std::string CSerialLine::GetComPortDevice(uint16_t port) {
  if (port == 0)
    return std::string();
  std::lock_guard<std::mutex> guard(g_prefixMutex);
  return g_devicePrefix + std::to_string(port - 1);
}

void CSerialLine::SetComPortDevicePrefix(const std::string &prefix) {
  std::lock_guard<std::mutex> guard(g_prefixMutex);
  g_devicePrefix = prefix.empty() ? "/dev/ttyS" : prefix;
}

int CSerialLine::Open(const std::string &device, ReceiveHandler onReceive) {
  if (m_fd >= 0)
    return EBUSY;
  if (device.empty())
    return ENOENT;
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno;
  termios2 settings{};
  int err = GetTermios(fd, settings);
  if (err == 0) {
    MakeRaw(settings);
    err = SetTermios(fd, settings);
  }
  const int stopFd = err == 0 ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
  if (err == 0 && stopFd < 0)
    err = errno;
  if (err != 0) {
    ::close(fd);
    return err;
  }
  m_fd = fd;
  m_stopFd = stopFd;
  try {
    m_listener = std::thread([this, handler = std::move(onReceive)] { ListenerProc(handler); });
  } catch (const std::system_error &) {
    Close();
    return EAGAIN;
  }
  return 0;
}

void CSerialLine::Close() {
  if (m_listener.joinable()) {
    const uint64_t one = 1;
    (void)!::write(m_stopFd, &one, sizeof one);
    m_listener.join();
  }
  if (m_stopFd >= 0)
    ::close(m_stopFd);
  if (m_fd >= 0)
    ::close(m_fd);
  m_stopFd = m_fd = -1;
}

bool CSerialLine::IsOpen() const { return m_fd >= 0; }

void CSerialLine::ListenerProc(ReceiveHandler onReceive) {
  pollfd waits[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
  for (;;) {
    waits[0].revents = waits[1].revents = 0;
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (waits[1].revents != 0)
      return;
    if ((waits[0].revents & POLLIN) != 0) {
      if (onReceive) {
        onReceive();
      } else {
        uint8_t discard[256];
        size_t read = 0;
        Read(discard, sizeof discard, read);
      }
    }
    if ((waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      PollOne(m_stopFd, POLLIN, kHangUpRestMs);
      waits[1].revents = 0;
    }
  }
}

int CSerialLine::Setup(int baud, int dataBits, int parity, int stopBits) {
  SLineFormat format;
  if (!GetLineFormat(baud, dataBits, parity, stopBits, format))
    return EINVAL;
  if (m_fd < 0)
    return EBADF;
  termios2 settings{};
  if (int err = GetTermios(m_fd, settings))
    return err;
  settings.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT) | kFormatMask);
  settings.c_cflag |= format.rateFlag | format.formatFlags;
  settings.c_ispeed = settings.c_ospeed = format.speed;
  return SetTermios(m_fd, settings);
}

int CSerialLine::SetupHandshaking(int handshake) {
  if (handshake < HANDSHAKE_OFF || handshake > HANDSHAKE_SOFTWARE)
    return EINVAL;
  if (m_fd < 0)
    return EBADF;
  termios2 settings{};
  if (int err = GetTermios(m_fd, settings))
    return err;
  settings.c_cflag &= ~tcflag_t(CRTSCTS);
  settings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
  if (handshake == HANDSHAKE_HARDWARE)
    settings.c_cflag |= CRTSCTS;
  else if (handshake == HANDSHAKE_SOFTWARE)
    settings.c_iflag |= IXON | IXOFF;
  return SetTermios(m_fd, settings);
}

int CSerialLine::Read(void *buffer, size_t count, size_t &read) {
  read = 0;
  if (m_fd < 0)
    return EBADF;
  for (;;) {
    const ssize_t got = ::read(m_fd, buffer, count);
    if (got >= 0) {
      read = size_t(got);
      return 0;
    }
    if (errno == EINTR)
      continue;
    return errno == EAGAIN ? 0 : errno;
  }
}

int CSerialLine::Write(const void *data, size_t count, size_t &written,
                       const CancelCheck &cancelled) {
  written = 0;
  if (m_fd < 0)
    return EBADF;
  const auto *bytes = static_cast<const uint8_t *>(data);
  while (written < count) {
    const ssize_t put = ::write(m_fd, bytes + written, count - written);
    if (put > 0) {
      written += size_t(put);
      continue;
    }
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0 && errno != EAGAIN)
      return errno;
    if (cancelled && cancelled())
      return ECANCELED;
    PollOne(m_fd, POLLOUT, kWriteSliceMs);
  }
  return 0;
}
