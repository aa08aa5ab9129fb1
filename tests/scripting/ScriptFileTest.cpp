// The script type file on the real engine: its registration, reading and
// writing in text and binary mode, positions, failures without an open file,
// the share modes between file objects, and FIFOs and devices (with the
// filesystem type's copy).

#include "ScriptTestSupport.h"
#include "support/FileBytes.h"

#include "scripting/FileShareLock.h"
#include "scripting/ScriptFile.h"

#include <angelscript/datetime.h>
#include <angelscript/scriptarray.h>
#include <angelscript/scriptstdstring.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <iterator>

using namespace AngelScript;

namespace {

using scripttest::ScriptHostTest;

/// Bytes as a string (string literals with NUL bytes need the length).
template <size_t N> std::string Bytes(const char (&text)[N]) { return std::string(text, N - 1); }

/// A host whose scripts use files in the test's folder: "$F" and "$G" in a
/// script stand for the paths of data files F and G.
class ScriptFileTest : public ScriptHostTest {
protected:
  void SetUp() override { ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError(); }

  std::filesystem::path F() const { return m_folder / "F.dat"; }
  std::filesystem::path G() const { return m_folder / "G.dat"; }

  /// Runs \p body as main's body, "$F" and "$G" replaced; the run's result.
  int RunBody(const std::string &body) {
    std::string text = "void main()\n{\n" + body + "\n}\n";
    for (const auto &[mark, path] : {std::pair{"$F", F()}, std::pair{"$G", G()}})
      for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, 2, path.string());
    return Run(text);
  }
};

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

TEST_F(ScriptFileTest, IsALibraryTypeWithElevenConstants) {
  asIScriptEngine &engine = *m_host->GetEngine();
  asITypeInfo *type = engine.GetTypeInfoByName("file");
  ASSERT_NE(type, nullptr);
  // The type is held by reference, so a file object lives as long as the last reference to it. A
  // reference type is registered without a size, hence the 0 below.
  EXPECT_TRUE(type->GetFlags() & asOBJ_REF);
  EXPECT_EQ(type->GetSize(), 0u);
  EXPECT_EQ(type->GetAccessMask(), 1u);
  EXPECT_EQ(type->GetConfigGroup(), nullptr);
  ASSERT_NE(engine.GetTypeInfoByName("EFilePos"), nullptr);

  // Access lies in the low bits, sharing goes in steps of 16, and each further flag has one bit.
  // These parts do not overlap, so scripts may join them with + or with |: FILE_MODE_CREATE +
  // FILE_MODE_WRITE is 4097 either way. Two values of the same part cannot be joined:
  // FILE_MODE_READ_WRITE + FILE_MODE_WRITE gives 3, which is no access mode.
  const std::map<std::string, uint32_t> expected = {
      {"FILE_MODE_READ", 0},        {"FILE_MODE_WRITE", 1},        {"FILE_MODE_READ_WRITE", 2},
      {"FILE_SHARE_EXCLUSIVE", 16}, {"FILE_SHARE_DENY_WRITE", 32}, {"FILE_SHARE_DENY_READ", 48},
      {"FILE_SHARE_DENY_NONE", 64}, {"FILE_MODE_CREATE", 4096},    {"FILE_MODE_NO_TRUNCATE", 8192},
      {"FILE_TYPE_TEXT", 16384},    {"FILE_TYPE_BINARY", 32768},
  };
  std::map<std::string, uint32_t> registered;
  // All global properties of the engine are walked, not only those starting with FILE_, so that
  // comparing the maps fails for a constant that is missing, added or changed alike.
  for (asUINT i = 0; i < engine.GetGlobalPropertyCount(); ++i) {
    const char *name = nullptr;
    const char *group = nullptr;
    int typeId = 0;
    bool isConst = false;
    void *pointer = nullptr;
    asDWORD mask = 0;
    engine.GetGlobalPropertyByIndex(i, &name, nullptr, &typeId, &isConst, &group, &pointer, &mask);
    EXPECT_EQ(typeId, asTYPEID_UINT32) << name;
    EXPECT_TRUE(isConst) << name;
    EXPECT_EQ(group, nullptr) << name;
    EXPECT_EQ(mask, 1u) << name;
    registered[name] = *static_cast<const uint32_t *>(pointer);
  }
  EXPECT_EQ(registered, expected);
}

//===----------------------------------------------------------------------===//
// Reading and writing
//===----------------------------------------------------------------------===//

struct SFileCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters,
  // digits and underscores.
  const char *name;
  const char *before; ///< F's bytes before the run (null: no F)
  size_t beforeLength;
  const char *body; ///< main's body
  std::vector<std::string> traces;
  std::string after; ///< F's bytes after the run
};

// Fills before and beforeLength together. sizeof counts the closing NUL of a literal, which is
// taken off: "xyz" gives 3. It works on literals only; for a pointer sizeof would be the size of
// the pointer.
#define KV_BYTES(text) text, sizeof(text) - 1
#define KV_NO_FILE nullptr, 0

class ScriptFileCaseTest : public ScriptFileTest,
                           public ::testing::WithParamInterface<SFileCase> {};

TEST_P(ScriptFileCaseTest, GivesItsResultsAndBytes) {
  const SFileCase &c = GetParam();
  // A case without bytes must find no F at all, so not even an empty one is written.
  if (c.before)
    WriteFileText(F(), std::string(c.before, c.beforeLength));
  // Each script traces its results instead of stopping at a failure, so one case can show
  // successes and refusals together; the run itself must end with SR_OK even where a file call
  // fails.
  EXPECT_EQ(RunBody(c.body), SR_OK) << m_host->GetMessageText() << m_host->GetDetails();
  // In SeeksFromEachOrigin, for example, F holds "abcd": one before the end is position 3, where
  // the byte is 'd', 100. From position 1 two further give 3, while five before the beginning and
  // the unknown origin 3 both give -1.
  EXPECT_EQ(m_traces, c.traces);
  // Several scripts do not close f. The end of main releases it, and what was written must be in
  // the file by now.
  EXPECT_EQ(ReadFileText(F()), c.after);
  // Only OpenWhileOpenKeepsTheFirstFile names G; its second Open has to fail before it creates
  // anything.
  EXPECT_FALSE(std::filesystem::exists(G()));
}

// The expected values follow from the bytes. The uint 258 is 0x00000102 and lies in the file as 02
// 01 00 00, so two uint16 give 258 and 0 and a third read fails. Text mode writes a line feed as
// CR LF, in numbers too: uint16 2570 is 0x0A0A, becomes four bytes and reads back as 2570. Binary
// mode changes nothing, so the line "a\r" has length 2. A failed read leaves the script's string
// empty instead of "keep", and a failed GetLength gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptFileCaseTest,
    ::testing::Values(
        SFileCase{"BinaryUintReadsBackAsTwoUint16",
                  KV_NO_FILE,
                  "file f;\n"
                  "bool created = f.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_WRITE + "
                  "FILE_TYPE_BINARY);\n"
                  "bool written = f.Write(uint(258));\n"
                  "f.Close();\n"
                  "bool opened = f.Open(\"$F\", FILE_MODE_READ | FILE_TYPE_BINARY);\n"
                  "uint16 a = 7, b = 7, c = 7;\n"
                  "uint length = 0;\n"
                  "bool readA = f.Read(a), readB = f.Read(b), readC = f.Read(c);\n"
                  "f.GetLength(length);\n"
                  "Trace(created + \" \" + written + \" \" + opened);\n"
                  "Trace(a + \" \" + b + \" \" + length + \" \" + readA + readB + readC);\n",
                  {"true true true", "258 0 4 truetruefalse"},
                  Bytes("\x02\x01\x00\x00")},
        SFileCase{"TextLineFeedIsCrLfAndReadsBackAsLines",
                  KV_NO_FILE,
                  "file f;\n"
                  "f.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_WRITE);\n"
                  "Trace(\"\" + f.Write(\"a\\nb\"));\n"
                  "f.Close();\n"
                  "f.Open(\"$F\", FILE_MODE_READ + FILE_TYPE_TEXT);\n"
                  "string one, two, three = \"keep\";\n"
                  "bool r1 = f.Read(one), r2 = f.Read(two), r3 = f.Read(three);\n"
                  "Trace(one + \"|\" + two + \"|\" + three + \" \" + r1 + r2 + r3);\n",
                  {"true", "a|b| truetruefalse"},
                  "a\r\nb"},
        SFileCase{"BinaryModeKeepsTheCarriageReturn",
                  KV_BYTES("a\r\nb"),
                  "file f;\n"
                  "f.Open(\"$F\", FILE_MODE_READ + FILE_TYPE_BINARY);\n"
                  "string one, two;\n"
                  "f.Read(one); f.Read(two);\n"
                  "Trace(one.length() + \" \" + two);\n",
                  {"2 b"},
                  "a\r\nb"},
        SFileCase{"ReadOfTenOnThreeBytesGivesThree",
                  KV_BYTES("xyz"),
                  "file f;\n"
                  "f.Open(\"$F\", FILE_MODE_READ + FILE_TYPE_BINARY);\n"
                  "string buffer = \"old\";\n"
                  "uint n = f.Read(buffer, 10);\n"
                  "Trace(n + \" \" + buffer.length() + \" \" + buffer);\n"
                  "n = f.Read(buffer, 10);\n"
                  "Trace(n + \" \" + buffer);\n"
                  "f.SeekToBegin();\n"
                  "n = f.Read(buffer, 4294967295);\n"
                  "Trace(n + \" \" + buffer);\n",
                  {"3 3 xyz", "0 ", "3 xyz"},
                  "xyz"},
        SFileCase{"SeeksFromEachOrigin",
                  KV_BYTES("abcd"),
                  "file f;\n"
                  "f.Open(\"$F\", FILE_MODE_READ + FILE_TYPE_BINARY);\n"
                  "int end = f.Seek(-1, FILE_POS_END);\n"
                  "uint8 last = 0;\n"
                  "f.Read(last);\n"
                  "Trace(end + \" \" + last);\n"
                  "int one = f.Seek(1, FILE_POS_BEGIN);\n"
                  "int three = f.Seek(2, FILE_POS_CURRENT);\n"
                  "int before = f.Seek(-5, FILE_POS_BEGIN);\n"
                  "int unknown = f.Seek(0, EFilePos(3));\n"
                  "Trace(one + \" \" + three + \" \" + before + \" \" + unknown);\n"
                  "uint length = 0;\n"
                  "bool toEnd = f.SeekToEnd();\n"
                  "bool got = f.GetLength(length);\n"
                  "bool toBegin = f.SeekToBegin();\n"
                  "Trace(toEnd + \" \" + got + \" \" + length + \" \" + toBegin + \" \" +\n"
                  "      f.Seek(0, FILE_POS_CURRENT));\n",
                  {"3 100", "1 3 -1 -1", "true true 4 true 0"},
                  "abcd"},
        SFileCase{
            "NumbersAreLittleEndian",
            KV_NO_FILE,
            "file f;\n"
            "f.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_READ_WRITE + FILE_TYPE_BINARY);\n"
            "f.Write(int8(-2)); f.Write(uint8(200)); f.Write(int16(-300));\n"
            "f.Write(uint16(48879)); f.Write(int(-5)); f.Write(float(1.5));\n"
            "f.Write(double(-2.25)); f.Write(true);\n"
            "f.SeekToBegin();\n"
            "int8 a; uint8 b; int16 c; uint16 d; int e; float g; double h; bool i;\n"
            "f.Read(a); f.Read(b); f.Read(c); f.Read(d); f.Read(e); f.Read(g);\n"
            "f.Read(h);\n"
            "bool last = f.Read(i);\n"
            "bool value = i;\n"
            "bool past = f.Read(i);\n"
            "Trace(a + \" \" + b + \" \" + c + \" \" + d + \" \" + e + \" \" + g + \" \" + h +\n"
            "      \" \" + last + value + \" \" + past);\n",
            {"-2 200 -300 48879 -5 1.5 -2.25 truetrue false"},
            Bytes("\xFE\xC8\xD4\xFE\xEF\xBE\xFB\xFF\xFF\xFF\x00\x00\xC0\x3F"
                  "\x00\x00\x00\x00\x00\x00\x02\xC0\x01")},
        SFileCase{"TextModeNumbersGoThroughTheLineEnds",
                  KV_NO_FILE,
                  "file f;\n"
                  "f.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_READ_WRITE + FILE_TYPE_TEXT);\n"
                  "f.Write(uint16(2570));\n"
                  "f.SeekToBegin();\n"
                  "uint16 v = 0;\n"
                  "Trace(f.Read(v) + \" \" + v);\n",
                  {"true 2570"},
                  "\r\n\r\n"},
        SFileCase{"TextWriteEndsAtTheFirstNul",
                  KV_NO_FILE,
                  "file f;\n"
                  "f.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_WRITE + FILE_TYPE_BINARY);\n"
                  "string s = \"ab\\0cd\";\n"
                  "bool text = f.Write(s);\n"
                  "bool bytes = f.Write(s, 5);\n"
                  "Trace(text + \" \" + bytes);\n",
                  {"true true"},
                  Bytes("abab\0cd")},
        SFileCase{"WriteBeyondTheBufferWritesNothing",
                  KV_NO_FILE,
                  "file f;\n"
                  "f.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_WRITE + FILE_TYPE_BINARY);\n"
                  "bool beyond = f.Write(\"abc\", 4);\n"
                  "bool two = f.Write(\"abc\", 2);\n"
                  "bool none = f.Write(\"abc\", 0);\n"
                  "Trace(beyond + \" \" + two + \" \" + none);\n",
                  {"false true true"},
                  "ab"},
        SFileCase{"OpenWhileOpenKeepsTheFirstFile",
                  KV_NO_FILE,
                  "file f;\n"
                  "bool first = f.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_WRITE);\n"
                  "bool second = f.Open(\"$G\", FILE_MODE_CREATE + FILE_MODE_WRITE);\n"
                  "bool written = f.Write(\"kept\");\n"
                  "Trace(first + \" \" + second + \" \" + written);\n",
                  {"true false true"},
                  "kept"},
        SFileCase{"NothingWorksWithoutAnOpenFile",
                  KV_NO_FILE,
                  "file f;\n"
                  "string s = \"keep\";\n"
                  "uint length = 9;\n"
                  "uint8 u;\n"
                  "f.Close();\n"
                  "Trace(f.Read(s) + s + \" \" + f.Read(s, 3) + s + \" \" + f.Write(\"x\") +\n"
                  "      f.Write(\"x\", 1) + f.Write(u) + f.Read(u) + f.Flush() + \" \" +\n"
                  "      f.Seek(0, FILE_POS_BEGIN) + \" \" + f.SeekToEnd() + f.SeekToBegin() +\n"
                  "      f.GetLength(length) + length);\n"
                  "Trace(\"\" + f.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_READ_WRITE + "
                  "FILE_MODE_WRITE));\n"
                  "Trace(\"\" + f.Open(\"\", FILE_MODE_CREATE + FILE_MODE_WRITE));\n",
                  {"false 0 falsefalsefalsefalsefalse -1 falsefalsefalse0", "false", "false"},
                  ""},
        SFileCase{"CreateEmptiesAndNoTruncateKeeps",
                  KV_BYTES("hello"),
                  "file f;\n"
                  "uint kept = 0, emptied = 9;\n"
                  "f.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_NO_TRUNCATE + FILE_MODE_READ);\n"
                  "f.GetLength(kept);\n"
                  "f.Close();\n"
                  "f.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_WRITE);\n"
                  "f.GetLength(emptied);\n"
                  "Trace(kept + \" \" + emptied);\n",
                  {"5 0"},
                  ""},
        SFileCase{"ReleasingTheLastReferenceClosesTheFile",
                  KV_NO_FILE,
                  "{\n"
                  "  file f;\n"
                  "  f.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_WRITE + FILE_SHARE_EXCLUSIVE);\n"
                  "  f.Write(\"xyz\");\n"
                  "}\n"
                  "file g;\n"
                  "string s;\n"
                  "bool opened = g.Open(\"$F\", FILE_MODE_READ);\n"
                  "uint n = g.Read(s, 10);\n"
                  "Trace(opened + \" \" + n + \" \" + s);\n",
                  {"true 3 xyz"},
                  "xyz"},
        SFileCase{"DenyWriteLetsAnotherReaderIn",
                  KV_BYTES("data"),
                  "file a, b, c;\n"
                  "bool first = a.Open(\"$F\", FILE_MODE_READ + FILE_SHARE_DENY_WRITE);\n"
                  "bool reader = b.Open(\"$F\", FILE_MODE_READ + FILE_SHARE_DENY_NONE);\n"
                  "bool writer = c.Open(\"$F\", FILE_MODE_WRITE + FILE_SHARE_DENY_NONE);\n"
                  "Trace(first + \" \" + reader + \" \" + writer);\n",
                  {"true true false"},
                  "data"},
        SFileCase{"DenyReadKeepsReadersOut",
                  KV_BYTES("data"),
                  "file a, b, c;\n"
                  "bool first = a.Open(\"$F\", FILE_MODE_WRITE + FILE_SHARE_DENY_READ);\n"
                  "bool reader = b.Open(\"$F\", FILE_MODE_READ + FILE_SHARE_DENY_NONE);\n"
                  "bool writer = c.Open(\"$F\", FILE_MODE_WRITE + FILE_SHARE_DENY_NONE);\n"
                  "Trace(first + \" \" + reader + \" \" + writer);\n",
                  {"true false true"},
                  "data"},
        SFileCase{"ARefusedCreateDoesNotEmptyTheFile",
                  KV_BYTES("data"),
                  "file a, b;\n"
                  "bool first = a.Open(\"$F\", FILE_MODE_READ + FILE_SHARE_DENY_WRITE);\n"
                  "bool creator = b.Open(\"$F\", FILE_MODE_CREATE + FILE_MODE_WRITE + "
                  "FILE_SHARE_DENY_NONE);\n"
                  "Trace(first + \" \" + creator);\n",
                  {"true false"},
                  "data"}),
    [](const ::testing::TestParamInfo<SFileCase> &param) { return param.param.name; });

TEST_F(ScriptFileTest, SeekAndLengthAreCutTo32Bits) {
  WriteFileText(F(), "");
  std::error_code error;
  // Five bytes more than 32 bits can count, so that a cut length is 5 and cannot be mistaken for
  // an empty file.
  std::filesystem::resize_file(F(), (uint64_t(1) << 32) + 5, error); // sparse
  if (error)
    GTEST_SKIP() << "no room for a file of 4 GiB: " << error.message();
  EXPECT_EQ(RunBody("file f;\n"
                    "f.Open(\"$F\", FILE_MODE_READ + FILE_TYPE_BINARY);\n"
                    "uint length = 0;\n"
                    "f.GetLength(length);\n"
                    "int end = f.Seek(0, FILE_POS_END);\n"
                    "int wrapped = f.Seek(-5, FILE_POS_END);\n"
                    "Trace(length + \" \" + end + \" \" + wrapped);\n"),
            SR_OK);
  // The length 4294967301 keeps its low 32 bits, 5, and so does the position at the end. Five
  // bytes before the end is position 4294967296, whose low 32 bits are 0: in a large file a result
  // of 0 does not have to mean the beginning.
  EXPECT_EQ(m_traces, std::vector<std::string>{"5 5 0"});
  std::filesystem::remove(F());
}

//===----------------------------------------------------------------------===//
// Share modes
//===----------------------------------------------------------------------===//

struct SShareCase {
  unsigned first;
  unsigned second;
  // Whether the second open succeeds while the first is still open; the first one has to succeed
  // in each case.
  bool admitted;
};

TEST(FileShareTest, OpensConflictAsTheFrameworksShareModesDo) {
  // The process id in the name keeps test programs running side by side off each other's file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kv_share_" + std::to_string(::getpid()) + ".dat");
  WriteFileText(path, "data");
  constexpr unsigned R = CFile::modeRead, W = CFile::modeWrite, RW = CFile::modeReadWrite;
  constexpr unsigned none = CFile::shareDenyNone, denyW = CFile::shareDenyWrite,
                     denyR = CFile::shareDenyRead, excl = CFile::shareExclusive;
  // An open is admitted when neither side denies what the other does, checked both ways: R | denyW
  // then W | none fails because the first forbids writing, W | none then R | denyW because the
  // second forbids what is already going on. Denying what the other does not do is no conflict, so
  // W | denyW and R | denyR go together. An R without a share flag counts as exclusive, as R |
  // excl does.
  const SShareCase cases[] = {
      {R | none, R | none, true},   {R | none, W | none, true},    {W | none, W | none, true},
      {R | denyW, R | denyW, true}, {R | denyW, R | none, true},   {R | denyW, W | none, false},
      {W | none, R | denyW, false}, {W | denyR, W | denyR, true},  {W | denyR, R | none, false},
      {R | none, W | denyR, false}, {RW | none, R | denyR, false}, {RW | none, RW | none, true},
      {R | excl, R | none, false},  {R | none, R | excl, false},   {R, R | none, false},
      {R | none, R, false},         {W | denyW, R | denyR, true},  {RW | denyW, W | none, false},
  };
  for (const SShareCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    // Both opens belong to one process. Classic POSIX record locks do not conflict within a
    // process, so the check has to go by each open file.
    CKvScriptFile first, second;
    ASSERT_TRUE(first.Open(path.string(), c.first | CFile::typeBinary));
    EXPECT_EQ(second.Open(path.string(), c.second | CFile::typeBinary), c.admitted);
    first.Close();
    second.Close();
    // Once the first is closed nothing keeps the second out.
    EXPECT_TRUE(second.Open(path.string(), c.second | CFile::typeBinary));
  }

  // Many writers hold the same marks; a reader that denies writing meets
  // each of them.
  std::vector<std::unique_ptr<CKvScriptFile>> writers;
  for (int i = 0; i < 3; ++i) {
    writers.push_back(std::make_unique<CKvScriptFile>());
    ASSERT_TRUE(writers.back()->Open(path.string(), W | none));
  }
  CKvScriptFile reader;
  EXPECT_FALSE(reader.Open(path.string(), R | denyW));
  // Two of three are closed: the third writer alone must still keep the reader out, so closing one
  // must not take away the marks of another.
  writers.erase(writers.begin(), writers.begin() + 2);
  EXPECT_FALSE(reader.Open(path.string(), R | denyW));
  writers.clear();
  EXPECT_TRUE(reader.Open(path.string(), R | denyW));

  // A program that takes no lock is not kept out.
  const int plain = ::open(path.c_str(), O_WRONLY | O_APPEND);
  // Opened outside CKvScriptFile while the reader denies writing. The denial binds only those who
  // ask for the locks, so the write goes through and lands after "data".
  ASSERT_GE(plain, 0);
  EXPECT_EQ(::write(plain, "!", 1), 1);
  ::close(plain);
  reader.Close();
  EXPECT_EQ(ReadFileText(path), "data!");
  std::filesystem::remove(path);
}

TEST(FileShareTest, ADeviceIsOpenedWhateverOthersHoldOnIt) {
  // A device node is one for the whole system (/dev/zero is every
  // process's): what another open of it denies must not decide whether a
  // script's open succeeds. A terminal of the test's own stands for it.
  // (A script reads devices; it writes only into regular files.)
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  // The terminal's other side can be opened only after grantpt and unlockpt have made it
  // available.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string device = ::ptsname(master);
  constexpr unsigned R = CFile::modeRead, W = CFile::modeWrite;
  // master stays open through the loop, since the device cannot be opened once its other side is
  // closed.
  for (unsigned held : {R | CFile::shareExclusive, R | CFile::shareDenyRead,
                        R | CFile::shareDenyWrite}) {
    SCOPED_TRACE(held);
    CKvScriptFile first, reader, writer;
    ASSERT_TRUE(first.Open(device, held | CFile::typeBinary));
    // On a regular file this would be refused in all three rounds: twice by what first denies, and
    // in the third because an open without a share flag itself denies the reading that first is
    // doing.
    EXPECT_TRUE(reader.Open(device, R | CFile::typeBinary));
    // Refused for a different reason: writing needs a regular file, whatever the share modes say.
    EXPECT_FALSE(writer.Open(device, W | CFile::shareExclusive | CFile::typeBinary));
  }
  ::close(master);
}

TEST(FileShareTest, FlagsOutsideTheirValuesAreRefused) {
  SFileShareMode mode;
  // 3 lies past the last access value 2, and 0x50 and 0x70 past the last sharing value 0x40; such
  // flags are refused rather than turned into a known mode.
  EXPECT_FALSE(FileShareModeFromFlags(3, mode));
  EXPECT_FALSE(FileShareModeFromFlags(0x50, mode));
  EXPECT_FALSE(FileShareModeFromFlags(0x70, mode));
  ASSERT_TRUE(FileShareModeFromFlags(CFile::modeReadWrite | CFile::shareDenyRead, mode));
  EXPECT_TRUE(mode.read && mode.write && mode.denyRead && !mode.denyWrite);
  // Without a share flag both denials are set: an open that says nothing about sharing is
  // exclusive. mode is reused, so the read left from the call before must be cleared.
  ASSERT_TRUE(FileShareModeFromFlags(CFile::modeWrite, mode));
  EXPECT_TRUE(!mode.read && mode.write && mode.denyRead && mode.denyWrite);
}

} // namespace

//===----------------------------------------------------------------------===//
// FIFOs and devices
//===----------------------------------------------------------------------===//

namespace {

/// A script's files beside a FIFO "P.fifo" that nobody opens.
class ScriptSpecialFileTest : public ScriptFileTest {
protected:
  void SetUp() override {
    ScriptFileTest::SetUp();
    ASSERT_EQ(::mkfifo(Fifo().c_str(), 0600), 0);
  }
  std::string Fifo() const { return (m_folder / "P.fifo").string(); }
  int RunWithFifo(std::string body) {
    for (size_t at; (at = body.find("$P")) != std::string::npos;)
      body.replace(at, 2, Fifo());
    return RunBody(body);
  }
};

} // namespace

TEST_F(ScriptSpecialFileTest, AFifoWithoutItsOtherEndNeverHoldsTheScript) {
  // A hang is the failure to look for here: an ordinary open for reading waits for a writer, and
  // one for writing waits for a reader. The open for reading has to succeed at once, and the other
  // two have to be refused at once.
  EXPECT_EQ(RunWithFifo("file r, w, both;\n"
                        "bool reader = r.Open(\"$P\", FILE_MODE_READ);\n"
                        "string line = \"kept\";\n"
                        "bool read = r.Read(line);\n"
                        "bool writer = w.Open(\"$P\", FILE_MODE_WRITE);\n"
                        "bool readWrite = both.Open(\"$P\", FILE_MODE_READ_WRITE);\n"
                        "Trace(reader + \" \" + read + \" \" + line + \" \" + writer + \" \" + "
                        "readWrite);\n"),
            SR_OK)
      << m_host->GetMessageText() << m_host->GetDetails();
  // Read: a FIFO nobody writes is an empty file. Write: nobody would read.
  // Both: the reads would wait for the script's own writes.
  // (An out-parameter that the call leaves alone is empty for the script.)
  EXPECT_EQ(m_traces, std::vector<std::string>{"true false  false false"});
}

TEST_F(ScriptSpecialFileTest, AFifoOrPipeWhoseWriterIsSilentReadsWhatItHoldsAndThenEnds) {
  // The writer stays open and writes nothing more: a read that waited for
  // more would wait for ever.
  const int writerSide = ::open(Fifo().c_str(), O_RDWR | O_CLOEXEC);
  // Opened for both directions, which on Linux does not wait for another end; it then counts as
  // the writer for as long as the script runs.
  ASSERT_GE(writerSide, 0);
  // A whole line and the start of a second: six bytes, the last two without a line feed.
  ASSERT_EQ(::write(writerSide, "one\ntw", 6), 6);
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  // A pipe has no name in the file system; /proc gives its read end a path that a script run by
  // this process can open.
  const std::string pipePath = "/proc/" + std::to_string(::getpid()) + "/fd/" +
                               std::to_string(pipeEnds[0]);
  // got starts at 99, so a 0 shows both that p opened and that its read ended with nothing.
  const int result = RunWithFifo("file f, p;\n"
                                 "bool opened = f.Open(\"$P\", FILE_MODE_READ);\n"
                                 "string a, b, c;\n"
                                 "bool first = f.Read(a);\n"
                                 "bool second = f.Read(b);\n"
                                 "uint got = 99;\n"
                                 "if (p.Open(\"" + pipePath + "\", FILE_MODE_READ))\n"
                                 "  got = p.Read(c, 10);\n"
                                 "Trace(opened + \" \" + first + \" \" + a + \" \" + second + "
                                 "\" \" + b + \" \" + got);\n");
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  ::close(writerSide);
  EXPECT_EQ(result, SR_OK) << m_host->GetMessageText() << m_host->GetDetails();
  // The unfinished "tw" counts as a line, so the second read is true as well, and the empty pipe
  // ends at once with 0 bytes.
  EXPECT_EQ(m_traces, std::vector<std::string>{"true true one true tw 0"});
}

TEST_F(ScriptSpecialFileTest, ALineOfADeviceIsBoundedAndItsBytesAreThere) {
  // /dev/zero has neither a line feed nor an end, so a line read that went on until one came would
  // fill the memory. The read gives up and fails; the file stays open and the next call still gets
  // its 10 bytes.
  EXPECT_EQ(RunBody("file z;\n"
                    "bool opened = z.Open(\"/dev/zero\", FILE_MODE_READ + FILE_TYPE_BINARY);\n"
                    "string line = \"kept\";\n"
                    "bool read = z.Read(line);\n"
                    "string bytes;\n"
                    "uint got = z.Read(bytes, 10);\n"
                    "Trace(opened + \" \" + read + \" \" + line + \" \" + got);\n"),
            SR_OK)
      << m_host->GetMessageText() << m_host->GetDetails();
  EXPECT_EQ(m_traces, std::vector<std::string>{"true false  10"});
}

TEST_F(ScriptSpecialFileTest, CopyFileTakesOnlyRegularFiles) {
  WriteFileText(F(), "data");
  // A copy from /dev/zero would have no end, and one from the FIFO could wait for a writer. The
  // last copy uses bare names, which are resolved against the path set by changeCurrentPath, and
  // shows that regular files still copy.
  EXPECT_EQ(RunWithFifo("filesystem fs;\n"
                        "int fromDevice = fs.copyFile(\"/dev/zero\", \"$G\");\n"
                        "int toDevice = fs.copyFile(\"$F\", \"/dev/null\");\n"
                        "int fromFifo = fs.copyFile(\"$P\", \"$G\");\n"
                        "int toFifo = fs.copyFile(\"$F\", \"$P\");\n"
                        "fs.changeCurrentPath(\"" +
                        m_folder.string() +
                        "\");\n"
                        "int relative = fs.copyFile(\"F.dat\", \"H.dat\");\n"
                        "Trace(fromDevice + \" \" + toDevice + \" \" + fromFifo + \" \" + toFifo + "
                        "\" \" + relative);\n"),
            SR_OK)
      << m_host->GetMessageText() << m_host->GetDetails();
  EXPECT_EQ(m_traces, std::vector<std::string>{"-1 -1 -1 -1 0"});
  // The refused copies must not leave an empty target behind.
  EXPECT_FALSE(std::filesystem::exists(G()));
  EXPECT_EQ(ReadFileText(m_folder / "H.dat"), "data");
}

TEST_F(ScriptSpecialFileTest, CopyFileOntoItselfFailsAndKeepsTheFile) {
  WriteFileText(F(), "data");
  // Three more names for the same file follow: a symbolic link, a hard link and a path with a dot
  // in it. The hard link is a name of equal rank, so comparing resolved paths would not reveal it;
  // the files themselves have to be compared.
  const std::filesystem::path link = m_folder / "link.dat";
  std::filesystem::create_symlink(F(), link);
  const std::filesystem::path hard = m_folder / "hard.dat";
  std::filesystem::create_hard_link(F(), hard);
  const std::string dotted = (m_folder / "." / "F.dat").string();
  // The first five pairs name one file twice: by the same relative name, by an absolute path and
  // its dotted form, with the symbolic link as source and as target, and by the hard link with a
  // path through "..". Only the sixth has a new target and returns 0.
  EXPECT_EQ(RunBody("filesystem fs;\n"
                    "fs.changeCurrentPath(\"" + m_folder.string() + "\");\n"
                    "Trace(fs.copyFile('F.dat', 'F.dat') + ' ' +\n"
                    "      fs.copyFile('" + F().string() + "', '" + dotted + "') + ' ' +\n"
                    "      fs.copyFile('link.dat', 'F.dat') + ' ' + fs.copyFile('F.dat', 'link.dat') +\n"
                    "      ' ' + fs.copyFile('hard.dat', '../" + m_folder.filename().string() +
                    "/F.dat') + ' ' + fs.copyFile('F.dat', 'copy.dat'));\n"),
            SR_OK)
      << m_host->GetMessageText() << m_host->GetDetails();
  EXPECT_EQ(m_traces, std::vector<std::string>{"-1 -1 -1 -1 -1 0"});
  // Emptying the target before reading the source would have lost the data; the content shows that
  // the refused copies left the file alone.
  EXPECT_EQ(ReadFileText(F()), "data");
  EXPECT_EQ(ReadFileText(m_folder / "copy.dat"), "data");
}

TEST_F(ScriptSpecialFileTest, WhatIsWrittenMovedOrDeletedIsARegularFileInEveryFunction) {
  WriteFileText(F(), "data");
  // A reader at the FIFO's other end: a write there would not have to wait.
  const int reader = ::open(Fifo().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // The trace has three groups parted by ";": the opens, the refused moves and deletions of the
  // FIFO, and the regular file's move and deletion. The filesystem methods return 0 or -1,
  // DeleteFile a bool. F is moved away last, since the first move needs it as its source and must
  // leave it in place.
  EXPECT_EQ(RunWithFifo("file f;\n"
                        "string t = \"\";\n"
                        "t += f.Open(\"/dev/null\", FILE_MODE_WRITE) + \" \";\n"
                        "t += f.Open(\"/dev/null\", FILE_MODE_READ_WRITE) + \" \";\n"
                        "t += f.Open(\"/dev/null\", FILE_MODE_CREATE + FILE_MODE_WRITE) + \" \";\n"
                        "t += f.Open(\"$P\", FILE_MODE_WRITE) + \" \";\n"
                        "bool read = f.Open(\"/dev/null\", FILE_MODE_READ);\n"
                        "f.Close();\n"
                        "t += read + \";\";\n"
                        "filesystem fs;\n"
                        "t += fs.move(\"$F\", \"$P\") + \" \" + fs.move(\"$P\", \"$G\") + \" \";\n"
                        "t += fs.deleteFile(\"$P\") + \" \" + DeleteFile(\"$P\") + \";\";\n"
                        "t += fs.move(\"$F\", \"$G\") + \" \" + fs.deleteFile(\"$G\");\n"
                        "Trace(t);\n"),
            SR_OK)
      << m_host->GetMessageText() << m_host->GetDetails();
  ::close(reader);
  // Only the read of a device opens; nothing replaces, moves or deletes the
  // FIFO, while a regular file moves and goes.
  EXPECT_EQ(m_traces, std::vector<std::string>{"false false false false true;-1 -1 -1 false;0 0"});
  // lstat looks at the name itself and not at what a link there would lead to, so the check holds
  // only if a FIFO is still in that place.
  struct stat info {};
  ASSERT_EQ(::lstat(Fifo().c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_FALSE(std::filesystem::exists(F()));
  EXPECT_FALSE(std::filesystem::exists(G()));
}

// The library's own registration function, called below to get a reference. The two macros put the
// declaration into the library's namespace, where the definition is.
BEGIN_AS_NAMESPACE
void RegisterScriptFileSystem(asIScriptEngine *engine);
END_AS_NAMESPACE

TEST_F(ScriptFileTest, FilesystemHasTheLibrarysDeclarations) {
  // Describes the type as text, one string for flags and access mask together and then one for
  // each factory, behaviour and method in the order the engine lists them, so that two engines can
  // be compared without sharing any objects.
  auto declarations = [](asIScriptEngine &engine) {
    std::vector<std::string> found;
    asITypeInfo *type = engine.GetTypeInfoByName("filesystem");
    // An unregistered type gives an empty list; the count checked below keeps two empty lists from
    // passing as equal.
    if (!type)
      return found;
    found.push_back(std::to_string(type->GetFlags() & asOBJ_MASK_VALID_FLAGS) + " " +
                    std::to_string(type->GetAccessMask()));
    for (asUINT i = 0; i < type->GetFactoryCount(); ++i)
      found.emplace_back(type->GetFactoryByIndex(i)->GetDeclaration(false, false, true));
    for (asUINT i = 0; i < type->GetBehaviourCount(); ++i)
      found.emplace_back(type->GetBehaviourByIndex(i, nullptr)->GetDeclaration(false, false, true));
    for (asUINT i = 0; i < type->GetMethodCount(); ++i)
      found.emplace_back(type->GetMethodByIndex(i)->GetDeclaration(false, false, true));
    return found;
  };
  // A second engine with nothing but the library's add-ons serves as the model for the host's
  // type.
  asIScriptEngine *library = asCreateScriptEngine();
  ASSERT_NE(library, nullptr);
  // Has to precede the registrations, since it applies to what is registered afterwards; the mask
  // is part of the first string compared.
  library->SetDefaultAccessMask(1);
  // The array, string and date types come first because the declarations of filesystem use them;
  // its registration would fail on an unknown type.
  RegisterScriptArray(library, true);
  RegisterStdString(library);
  RegisterScriptDateTime(library);
  RegisterScriptFileSystem(library);
  const std::vector<std::string> expected = declarations(*library);
  // The strings in expected are copies, so the engine can go before they are compared.
  library->ShutDownAndRelease();
  // One string for the flags and the mask, and 17 for the factories, behaviours and methods.
  EXPECT_EQ(expected.size(), 18u);
  EXPECT_EQ(declarations(*m_host->GetEngine()), expected);
}
