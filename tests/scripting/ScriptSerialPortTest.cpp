// The script type SerialPort on the real engine, over pseudo-terminals: the
// test holds each terminal's master side, and the port device of "COM<n>" is
// a link to the slave side. Line settings are read back from the master.

#include "ScriptTestSupport.h"

#include "scripting/ScriptSerialPort.h"
#include "scripting/SerialLine.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <map>

namespace {

using scripttest::ScriptHostTest;

/// A pseudo-terminal whose master side the test holds.
class CPty {
public:
  CPty() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0)
      return;
    m_slave = name;
  }
  ~CPty() {
    if (m_master >= 0)
      ::close(m_master);
  }
  CPty(const CPty &) = delete;
  CPty &operator=(const CPty &) = delete;

  bool IsValid() const { return !m_slave.empty(); }
  const std::string &SlavePath() const { return m_slave; }

  /// The slave side's settings.
  termios2 Settings() const {
    termios2 settings{};
    EXPECT_EQ(::ioctl(m_master, TCGETS2, &settings), 0);
    return settings;
  }

  /// Sends \p bytes to the slave side.
  void Send(const std::string &bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t put = ::write(m_master, bytes.data() + sent, bytes.size() - sent);
      if (put > 0) {
        sent += size_t(put);
      } else {
        ASSERT_EQ(errno, EAGAIN);
        pollfd wait{m_master, POLLOUT, 0};
        ::poll(&wait, 1, 100);
      }
    }
  }

  /// What the slave side has sent and is waiting.
  std::string Receive() {
    std::string bytes;
    char chunk[4096];
    for (ssize_t got; (got = ::read(m_master, chunk, sizeof chunk)) > 0;)
      bytes.append(chunk, size_t(got));
    return bytes;
  }

  /// Whether every slave side descriptor is closed (the master hangs up).
  bool IsHungUp() const {
    pollfd wait{m_master, POLLIN, 0};
    return ::poll(&wait, 1, 0) >= 0 && (wait.revents & POLLHUP) != 0;
  }

  /// Waits until the slave side has taken every byte sent (its input queue
  /// has stayed empty for 100 ms).
  bool WaitUntilTaken() const {
    const int fd = ::open(m_slave.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      return false;
    int emptyChecks = 0;
    const bool taken = scripttest::WaitFor([&] {
      int waiting = 0;
      ::ioctl(fd, FIONREAD, &waiting);
      emptyChecks = waiting == 0 ? emptyChecks + 1 : 0;
      if (emptyChecks < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return emptyChecks >= 5;
    });
    ::close(fd);
    return taken;
  }

private:
  int m_master = -1;
  std::string m_slave;
};

using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point start) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

/// A host whose ports COM1 and COM12 are pseudo-terminals.
class ScriptSerialTest : public ScriptHostTest {
protected:
  void SetUp() override {
    if (!m_com1.IsValid() || !m_com12.IsValid())
      GTEST_SKIP() << "this machine offers no pseudo-terminals (/dev/ptmx, /dev/pts)";
    std::filesystem::create_directories(m_folder / "dev");
    std::filesystem::create_symlink(m_com1.SlavePath(), m_folder / "dev" / "ttyS0");
    std::filesystem::create_symlink(m_com12.SlavePath(), m_folder / "dev" / "ttyS11");
    CSerialLine::SetComPortDevicePrefix((m_folder / "dev" / "ttyS").string());
    ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError();
  }
  void TearDown() override { CSerialLine::SetComPortDevicePrefix(std::string()); }

  /// Starts \p text and waits until it has traced \p trace.
  void StartUntilTraced(const std::string &text, const std::string &trace) {
    ASSERT_TRUE(Start(text)) << m_host->GetMessageText();
    ASSERT_TRUE(PumpUntil(
        [&] { return std::find(m_traces.begin(), m_traces.end(), trace) != m_traces.end(); }));
  }

  CPty m_com1;
  CPty m_com12;
};

//===----------------------------------------------------------------------===//
// Registration and the device of a port
//===----------------------------------------------------------------------===//

TEST_F(ScriptSerialTest, IsTheFirstTypeOfTheProgramsGroup) {
  AngelScript::asITypeInfo *type = m_host->GetEngine()->GetTypeInfoByName("SerialPort");
  ASSERT_NE(type, nullptr);
  EXPECT_TRUE(type->GetFlags() & AngelScript::asOBJ_REF);
  EXPECT_EQ(type->GetAccessMask(), 2u);
  EXPECT_STREQ(type->GetConfigGroup(), CScriptEngine::kConfigGroup);
  EXPECT_EQ(type->GetFactoryCount(), 2u);
}

TEST(SerialLineTest, ComPortsMapToTheSerialDevices) {
  EXPECT_EQ(CSerialLine::GetComPortDevice(1), "/dev/ttyS0");
  EXPECT_EQ(CSerialLine::GetComPortDevice(12), "/dev/ttyS11");
  EXPECT_EQ(CSerialLine::GetComPortDevice(0), "");
}

TEST_F(ScriptSerialTest, EachPortOpensItsOwnDevice) {
  EXPECT_EQ(Run("void main()\n"
                "{\n"
                "  SerialPort one;\n"
                "  SerialPort twelve(12);\n"
                "  SerialPort five(5);\n"
                "  SerialPort none(0);\n"
                "  bool o1 = one.Open();\n"
                "  bool o12 = twelve.Open();\n"
                "  bool o5 = five.Open();\n"
                "  bool o0 = none.Open();\n"
                "  TraceNow(\"opened \" + o1 + \" \" + o12 + \" \" + o5 + \" \" + o0);\n"
                "  one.Write(\"1\");\n"
                "  twelve.Write(\"C\");\n"
                "  one.SetPort(12);\n"
                "  TraceNow(\"moved\");\n"
                "  twelve.Close();\n"
                "  bool again = one.Open();\n"
                "  one.Write(\"z\");\n"
                "  TraceNow(\"again \" + again);\n"
                "}\n"),
            SR_OK)
      << m_host->GetMessageText();
  EXPECT_EQ(m_traces,
            (std::vector<std::string>{"opened true true false false", "moved", "again true"}));
  EXPECT_EQ(m_com1.Receive(), "1");
  EXPECT_TRUE(m_com1.IsHungUp()); // SetPort closed port 1
  EXPECT_EQ(m_com12.Receive(), "Cz");
}

//===----------------------------------------------------------------------===//
// Line settings
//===----------------------------------------------------------------------===//

TEST_F(ScriptSerialTest, SetupReachesTheLine) {
  std::map<std::string, termios2> settings;
  m_onCommand = [&](int, const std::string &text) {
    settings[text.substr(0, 1)] = m_com1.Settings();
  };
  EXPECT_EQ(Run("void main()\n"
                "{\n"
                "  SerialPort p;\n"
                "  bool opened = p.Open();\n"
                "  bool set = p.Setup(BAUD_14400, DATA_BITS_7, PARITY_MARK, STOP_BITS_2);\n"
                "  TraceNow(\"a \" + opened + \" \" + set);\n"
                "  bool space = p.Setup(BAUD_256000, DATA_BITS_5, PARITY_SPACE, STOP_BITS_1);\n"
                "  TraceNow(\"b \" + space);\n"
                "  bool half = p.Setup(BAUD_9600, DATA_BITS_8, PARITY_NONE, STOP_BITS_1_5);\n"
                "  bool rate = p.Setup(EBaudRate(12345), DATA_BITS_8, PARITY_NONE, STOP_BITS_1);\n"
                "  bool bits = p.Setup(BAUD_9600, EDataBits(9), PARITY_NONE, STOP_BITS_1);\n"
                "  bool parity = p.Setup(BAUD_9600, DATA_BITS_8, EParity(5), STOP_BITS_1);\n"
                "  TraceNow(\"c \" + half + rate + bits + parity);\n"
                "  bool hardware = p.SetupHandshaking(HANDSHAKE_HARDWARE);\n"
                "  TraceNow(\"d \" + hardware);\n"
                "  bool software = p.SetupHandshaking(HANDSHAKE_SOFTWARE);\n"
                "  TraceNow(\"e \" + software);\n"
                "  bool off = p.SetupHandshaking(HANDSHAKE_OFF);\n"
                "  bool unknown = p.SetupHandshaking(EHandshake(3));\n"
                "  TraceNow(\"f \" + off + unknown);\n"
                "}\n"),
            SR_OK)
      << m_host->GetMessageText();
  EXPECT_EQ(m_traces, (std::vector<std::string>{"a true true", "b true", "c falsefalsefalsefalse",
                                                "d true", "e true", "f truefalse"}));
  ASSERT_EQ(settings.size(), 6u);

  // A pseudo-terminal carries no character framing: its driver keeps 8 data
  // bits and clears the parity enable bit whatever it is asked (what Setup
  // asks for is GetLineFormat's, checked below); the rest stays as set.
  const termios2 &mark = settings["a"];
  EXPECT_EQ(mark.c_cflag & CBAUD, tcflag_t(BOTHER));
  EXPECT_EQ(mark.c_ospeed, 14400u);
  EXPECT_EQ(mark.c_ispeed, 14400u);
  EXPECT_EQ(mark.c_cflag & (PARODD | CMSPAR), tcflag_t(PARODD | CMSPAR));
  EXPECT_TRUE(mark.c_cflag & CSTOPB);
  EXPECT_EQ(mark.c_lflag & (ECHO | ICANON | ISIG), 0u); // raw
  EXPECT_EQ(mark.c_oflag & OPOST, 0u);

  for (const char *unchanged : {"b", "c"}) {
    const termios2 &space = settings[unchanged];
    EXPECT_EQ(space.c_ospeed, 256000u);
    EXPECT_EQ(space.c_cflag & (PARODD | CMSPAR), tcflag_t(CMSPAR));
    EXPECT_FALSE(space.c_cflag & CSTOPB);
  }
  EXPECT_TRUE(settings["d"].c_cflag & CRTSCTS);
  EXPECT_FALSE(settings["e"].c_cflag & CRTSCTS);
  EXPECT_EQ(settings["e"].c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
  EXPECT_FALSE(settings["f"].c_cflag & CRTSCTS);
  EXPECT_EQ(settings["f"].c_iflag & (IXON | IXOFF), 0u);
}

struct SFormatCase {
  int baud, dataBits, parity, stopBits;
  bool valid;
  tcflag_t rateFlag;
  tcflag_t formatFlags;
};

TEST(SerialLineTest, SetupArgumentsGiveTheirLineFormat) {
  const SFormatCase cases[] = {
      {BAUD_14400, DATA_BITS_7, PARITY_MARK, STOP_BITS_2, true, BOTHER,
       CS7 | PARENB | PARODD | CMSPAR | CSTOPB},
      {BAUD_256000, DATA_BITS_5, PARITY_SPACE, STOP_BITS_1, true, BOTHER, CS5 | PARENB | CMSPAR},
      {BAUD_9600, DATA_BITS_8, PARITY_NONE, STOP_BITS_1, true, B9600, CS8},
      {BAUD_115200, DATA_BITS_6, PARITY_ODD, STOP_BITS_2, true, B115200,
       CS6 | PARENB | PARODD | CSTOPB},
      {BAUD_57600, DATA_BITS_8, PARITY_EVEN, STOP_BITS_1, true, B57600, CS8 | PARENB},
      {BAUD_9600, DATA_BITS_8, PARITY_NONE, STOP_BITS_1_5, false, 0, 0},
      {12345, DATA_BITS_8, PARITY_NONE, STOP_BITS_1, false, 0, 0},
      {BAUD_9600, 9, PARITY_NONE, STOP_BITS_1, false, 0, 0},
      {BAUD_9600, DATA_BITS_8, 5, STOP_BITS_1, false, 0, 0},
      {BAUD_9600, DATA_BITS_8, PARITY_NONE, 3, false, 0, 0},
  };
  for (const SFormatCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.baud) + " " + std::to_string(c.dataBits) + " " +
                 std::to_string(c.parity) + " " + std::to_string(c.stopBits));
    SLineFormat format;
    ASSERT_EQ(GetLineFormat(c.baud, c.dataBits, c.parity, c.stopBits, format), c.valid);
    if (!c.valid)
      continue;
    EXPECT_EQ(format.rateFlag, c.rateFlag);
    EXPECT_EQ(format.speed, uint32_t(c.baud));
    EXPECT_EQ(format.formatFlags, c.formatFlags);
  }
}

TEST(SerialLineTest, EveryRateOfTheEnumReachesTheLine) {
  CPty pty;
  ASSERT_TRUE(pty.IsValid());
  CSerialLine line;
  EXPECT_EQ(line.Setup(BAUD_9600, DATA_BITS_8, PARITY_NONE, STOP_BITS_1), EBADF);
  ASSERT_EQ(line.Open(pty.SlavePath(), nullptr), 0);
  EXPECT_EQ(line.Open(pty.SlavePath(), nullptr), EBUSY);
  EXPECT_TRUE(line.IsOpen());
  const std::pair<int, tcflag_t> rates[] = {
      {BAUD_110, B110},       {BAUD_300, B300},      {BAUD_600, B600},      {BAUD_1200, B1200},
      {BAUD_2400, B2400},     {BAUD_4800, B4800},    {BAUD_9600, B9600},    {BAUD_14400, BOTHER},
      {BAUD_19200, B19200},   {BAUD_38400, B38400},  {BAUD_56000, BOTHER},  {BAUD_57600, B57600},
      {BAUD_115200, B115200}, {BAUD_128000, BOTHER}, {BAUD_256000, BOTHER},
  };
  for (const auto &[rate, flag] : rates) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(line.Setup(rate, DATA_BITS_8, PARITY_NONE, STOP_BITS_1), 0);
    const termios2 settings = pty.Settings();
    EXPECT_EQ(settings.c_cflag & CBAUD, flag);
    EXPECT_EQ(settings.c_ospeed, speed_t(rate));
    EXPECT_EQ(settings.c_ispeed, speed_t(rate));
  }
  line.Close();
  line.Close();
  EXPECT_FALSE(line.IsOpen());
  EXPECT_EQ(line.Open("", nullptr), ENOENT);
  EXPECT_NE(line.Open("/dev/null", nullptr), 0); // not a terminal
  EXPECT_FALSE(line.IsOpen());
}

//===----------------------------------------------------------------------===//
// Receiving and sending
//===----------------------------------------------------------------------===//

TEST_F(ScriptSerialTest, BytesTravelBothWays) {
  const std::string sent("hello\0world", 11);
  m_onCommand = [&](int, const std::string &text) {
    if (text == "open true")
      m_com1.Send(sent);
  };
  EXPECT_EQ(Run("void main()\n"
                "{\n"
                "  SerialPort p;\n"
                "  TraceNow(\"open \" + p.Open());\n"
                "  string all;\n"
                "  while (all.length() < 11 && p.WaitRx(2000)) {\n"
                "    string s;\n"
                "    p.Read(s, 100);\n"
                "    all += s;\n"
                "  }\n"
                "  TraceNow(all);\n"
                "  bool w1 = p.Write(\"abc\");\n"
                "  bool w2 = p.Write(\"xyz\", 2);\n"
                "  bool w3 = p.Write(\"q\", 5);\n"
                "  bool w4 = p.Write(\"n\\0l\");\n"
                "  TraceNow(\"\" + w1 + w2 + w3 + w4);\n"
                "}\n"),
            SR_OK)
      << m_host->GetMessageText();
  EXPECT_EQ(m_traces, (std::vector<std::string>{"open true", sent, "truetruefalsetrue"}));
  EXPECT_EQ(m_com1.Receive(), std::string("abcxyn\0l", 8));
}

TEST_F(ScriptSerialTest, TheBufferKeepsTheFirst1023Bytes) {
  std::string sent;
  for (int i = 0; i < 2000; ++i)
    sent.push_back(char(i % 251));
  m_onCommand = [&](int, const std::string &text) {
    if (text != "fill true")
      return;
    m_com1.Send(sent);
    EXPECT_TRUE(m_com1.WaitUntilTaken());
  };
  EXPECT_EQ(Run("void main()\n"
                "{\n"
                "  SerialPort p;\n"
                "  TraceNow(\"fill \" + p.Open());\n"
                "  string s;\n"
                "  uint n = p.Read(s);\n"
                "  bool more = p.WaitRx(0);\n"
                "  string t;\n"
                "  uint rest = p.Read(t, 10);\n"
                "  TraceNow(n + \" \" + more + \" \" + rest);\n"
                "  TraceNow(s);\n"
                "}\n"),
            SR_OK)
      << m_host->GetMessageText();
  ASSERT_EQ(m_traces.size(), 3u);
  EXPECT_EQ(m_traces[1], "1023 false 0");
  EXPECT_EQ(m_traces[2], sent.substr(0, CKvSerial::kRxCapacity));
}

TEST_F(ScriptSerialTest, TheOpenFlagDecidesWhatReadsAndWaitsGive) {
  m_onCommand = [&](int, const std::string &text) {
    if (text == "ready")
      m_com1.Send("ab");
  };
  EXPECT_EQ(Run("void main()\n"
                "{\n"
                "  SerialPort p;\n"
                "  string s = \"keep\";\n"
                "  uint n = p.Read(s);\n"
                "  uint all = p.Read(s, 5);\n"
                "  bool waited = p.WaitRx(0);\n"
                "  bool written = p.Write(\"x\");\n"
                "  bool set = p.Setup(BAUD_9600, DATA_BITS_8, PARITY_NONE, STOP_BITS_1);\n"
                "  TraceNow(n + \" \" + all + \" \" + waited + \" \" + written + \" \" + set);\n"
                "  bool first = p.Open();\n"
                "  TraceNow(\"ready\");\n"
                "  bool got = p.WaitRx(2000);\n"
                "  bool held = p.WaitRx(0);\n"
                "  bool second = p.Open();\n"
                "  bool flagged = p.WaitRx(0);\n"
                "  string t;\n"
                "  uint m = p.Read(t);\n"
                "  TraceNow(first + \" \" + got + \" \" + held + \" \" + second + \" \" + flagged +\n"
                "        \" \" + m);\n"
                "  p.Close();\n"
                "  TraceNow(\"closed\");\n"
                "}\n"),
            SR_OK)
      << m_host->GetMessageText();
  EXPECT_EQ(m_traces, (std::vector<std::string>{"0 0 false false false", "ready",
                                                "true true true false false 0", "closed"}));
  EXPECT_TRUE(m_com1.IsHungUp()); // Close closed the port the failed Open left open
}

TEST_F(ScriptSerialTest, AfterCloseOrRxClearNothingWaits) {
  m_onCommand = [&](int, const std::string &text) {
    if (text == "ready" || text == "again") {
      m_com1.Send("a");
      m_com1.Send("b");
      EXPECT_TRUE(m_com1.WaitUntilTaken());
    }
  };
  EXPECT_EQ(Run("void main()\n"
                "{\n"
                "  SerialPort p;\n"
                "  p.Open();\n"
                "  TraceNow(\"ready\");\n"
                "  bool got = p.WaitRx(2000);\n"
                "  p.RxClear();\n"
                "  bool cleared = p.WaitRx(0);\n"
                "  TraceNow(\"again\");\n"
                "  p.Close();\n"
                "  bool closed = p.WaitRx(100);\n"
                "  string s;\n"
                "  uint n = p.Read(s);\n"
                "  TraceNow(got + \" \" + cleared + \" \" + closed + \" \" + n);\n"
                "}\n"),
            SR_OK)
      << m_host->GetMessageText();
  EXPECT_EQ(m_traces, (std::vector<std::string>{"ready", "again", "true false false 0"}));
}

//===----------------------------------------------------------------------===//
// Aborts and stops end the waits
//===----------------------------------------------------------------------===//

enum class EEnd { abort, abortWithHandler, stop };

struct SEndCase {
  const char *name;
  const char *wait; ///< the statement that waits
  EEnd end;
};

class ScriptSerialEndTest : public ScriptSerialTest,
                            public ::testing::WithParamInterface<SEndCase> {};

TEST_P(ScriptSerialEndTest, EndsTheWaitAtOnce) {
  const SEndCase &c = GetParam();
  std::string text = "void main()\n"
                     "{\n"
                     "  SerialPort p;\n"
                     "  p.Open();\n"
                     "  string big;\n"
                     "  big.resize(1048576);\n"
                     "  TraceNow(\"waits\");\n"
                     "  bool result = " +
                     std::string(c.wait) +
                     ";\n"
                     "  TraceNow(\"after \" + result);\n"
                     "}\n";
  if (c.end == EEnd::abortWithHandler)
    text += "void OnAbortScript()\n{\n  TraceNow(\"handler\");\n}\n";
  StartUntilTraced(text, "waits");
  // Let the script reach its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const Clock::time_point start = Clock::now();
  if (c.end == EEnd::stop)
    m_host->StopThread();
  else
    m_host->AbortScript(SAR_USER, std::string());
  const int result = WaitForEnd();
  // Well before the 10 s of the wait itself (a busy machine takes its time).
  EXPECT_LT(MillisecondsSince(start), 5000);
  if (c.end == EEnd::stop) {
    EXPECT_EQ(m_traces, std::vector<std::string>{"waits"});
    return;
  }
  EXPECT_EQ(result, SR_USER_ABORT);
  EXPECT_EQ(m_traces, c.end == EEnd::abortWithHandler
                          ? (std::vector<std::string>{"waits", "handler"})
                          : std::vector<std::string>{"waits"});
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ScriptSerialEndTest,
    ::testing::Values(
        SEndCase{"WaitRxAborted", "p.WaitRx(10000)", EEnd::abort},
        SEndCase{"WaitRxAbortedWithHandler", "p.WaitRx(10000)", EEnd::abortWithHandler},
        SEndCase{"WaitRxStopped", "p.WaitRx(4294967295)", EEnd::stop},
        SEndCase{"HeldUpWriteAborted", "p.Write(big)", EEnd::abort},
        SEndCase{"HeldUpWriteAbortedWithHandler", "p.Write(big)", EEnd::abortWithHandler},
        SEndCase{"HeldUpWriteStopped", "p.Write(big)", EEnd::stop}),
    [](const ::testing::TestParamInfo<SEndCase> &param) { return param.param.name; });

} // namespace
