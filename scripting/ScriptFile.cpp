//===- ScriptFile.cpp - The script type file ------------------------------===//
//
// A string a script hands over (or takes back) lies on the script engine's
// stack, at 4-byte alignment: the script methods copy it before it goes on
// to the platform layer.
//
//===----------------------------------------------------------------------===//

#include "scripting/ScriptFile.h"

#include "scripting/FileShareLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <type_traits>

using namespace AngelScript;

namespace {

/// Bytes taken from the file per step of a long read, so that a huge
/// readLen costs only the memory of the bytes that are there.
constexpr size_t kReadStep = 64 * 1024;

/// The eleven constants scripts see, with the framework's values.
struct SFileConstant {
  // The script declaration, including the type and the const that keeps scripts from assigning to
  // it.
  const char *declaration;
  // The engine is given the address of this member, not a copy of the number, so the object has to
  // outlive the engine.
  uint32_t value;
};
const SFileConstant kFileConstants[] = {
    {"const uint FILE_MODE_READ", CFile::modeRead},
    {"const uint FILE_MODE_WRITE", CFile::modeWrite},
    {"const uint FILE_MODE_READ_WRITE", CFile::modeReadWrite},
    {"const uint FILE_SHARE_EXCLUSIVE", CFile::shareExclusive},
    {"const uint FILE_SHARE_DENY_WRITE", CFile::shareDenyWrite},
    {"const uint FILE_SHARE_DENY_READ", CFile::shareDenyRead},
    {"const uint FILE_SHARE_DENY_NONE", CFile::shareDenyNone},
    {"const uint FILE_MODE_CREATE", CFile::modeCreate},
    {"const uint FILE_MODE_NO_TRUNCATE", CFile::modeNoTruncate},
    {"const uint FILE_TYPE_TEXT", CFile::typeText},
    {"const uint FILE_TYPE_BINARY", CFile::typeBinary},
};

/// The unsigned integer of the same size as \p T.
template <class T>
using UnsignedOf = std::make_unsigned_t<
    std::conditional_t<sizeof(T) == 1, int8_t,
                       std::conditional_t<sizeof(T) == 2, int16_t,
                                          std::conditional_t<sizeof(T) == 4, int32_t, int64_t>>>>;

// Factory behind the script's "file" type. The engine does not call AddRef on what a factory
// returns, so the count a new object starts with has to stand for that first reference.
CKvScriptFile *CreateScriptFile() { return new CKvScriptFile(); }

/// Runs \p action on an open file: false when the file is not open or the
/// action throws a file error.
template <class Action> bool Attempt(bool open, Action action) {
  // The open state is tested before the action runs, so actions may assume an open file. Just
  // CException and its subclasses turn into false; other exceptions pass through to the caller.
  if (!open)
    return false;
  try {
    action();
    return true;
  } catch (const CException &) {
    return false;
  }
}

} // namespace

CKvScriptFile::CKvScriptFile() { AllowSpecialFiles(); }

// Closes a file the script left open when its last reference goes. This class's Close is used
// because it handles a CException from the base class, which must not leave a destructor.
CKvScriptFile::~CKvScriptFile() { Close(); }

void CKvScriptFile::AddRef() { ++m_refCount; }

// The object deletes itself when the count reaches zero, so it has to come from new, as in
// CreateScriptFile, and must not be touched after the last Release.
void CKvScriptFile::Release() {
  if (--m_refCount == 0)
    delete this;
}

// Opens in a fixed order: check the flags, open without emptying, take the share lock, empty the
// file if asked, then switch to non-blocking reads. A failure after the base class has opened the
// file goes through Abort, so the object is not left open.
bool CKvScriptFile::Open(const std::string &path, unsigned flags, CFileException *error) {
  SFileShareMode share;
  // An object that already has a file open refuses a second Open and keeps the first file as it
  // is. Flags without a valid share mode are reported the same way, as EINVAL.
  if (m_isOpen || !FileShareModeFromFlags(flags, share)) {
    if (error)
      *error = CFileException(CFileException::genericException, path, EINVAL);
    return false;
  }
  // A file is emptied only once its share mode is admitted: a refused open
  // must not have cleared the file of the `file` that keeps it out.
  const bool truncate = (flags & modeCreate) && !(flags & modeNoTruncate);
  // With modeCreate alone, truncate is true and the base class is told modeNoTruncate, so the old
  // contents survive until ftruncate below. With both flags set, truncate is false and the flags
  // pass unchanged.
  if (!CStdioFile::Open(path, truncate ? flags | modeNoTruncate : flags, error))
    return false;
  struct stat info {};
  // Asks about the descriptor, not the path, so the answer concerns the file actually opened even
  // if the path has since been replaced.
  if (::fstat(m_fd, &info) != 0) {
    // Saved first, because the calls made by Abort may overwrite errno.
    const int err = errno;
    Abort();
    if (error)
      *error = CFileException(CFileException::CauseFromErrno(err), path, err);
    return false;
  }
  // A device node is one for the whole system: other programs' opens of
  // /dev/zero must not decide whether this one succeeds. Share modes hold
  // between the opens of files and FIFOs.
  const bool device = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode);
  // For a device the lock is not even attempted; anything else needs it to be admitted.
  bool admitted = device || AcquireFileShareLock(m_fd, share);
  int err = admitted ? 0 : EBUSY;
  // Emptying is limited to regular files, since ftruncate fails on FIFOs and devices, and to opens
  // whose share.write is set. In the other cases the open goes on with the contents untouched. If
  // ftruncate itself fails, its errno replaces the 0 in err and the open is refused.
  if (admitted && truncate && share.write && S_ISREG(info.st_mode) && ::ftruncate(m_fd, 0) != 0) {
    admitted = false;
    err = errno;
  }
  if (admitted) {
    // Reads never wait either: a FIFO whose writer is silent, a pipe or a
    // file such as /proc/kmsg gives what it holds now and then reads as
    // ended. (Regular files on disk read as always.)
    if (const int status = ::fcntl(m_fd, F_GETFL); status >= 0)
      ::fcntl(m_fd, F_SETFL, status | O_NONBLOCK);
    return true;
  }
  // Reached when the lock was refused (EBUSY) or the emptying failed; err already holds the
  // reason, so Abort cannot disturb it.
  Abort();
  if (error)
    *error = CFileException(CFileException::CauseFromErrno(err), path, err);
  return false;
}

// A CException while closing is not passed on: Abort gives the file up instead, and the script's
// Close, which returns nothing, shows no difference.
void CKvScriptFile::Close() {
  try {
    CStdioFile::Close();
  } catch (const CException &) {
    Abort();
  }
}

// No error object is passed on, so a script learns that an open failed but not why.
bool CKvScriptFile::OpenFile(const std::string &fileName, uint32_t openFlags) {
  return Open(std::string(fileName), openFlags);
}

// Returns the number of bytes read, which may be less than count. A closed file, a read error and
// the end of the file all give 0, so callers compare the result with the size they need.
size_t CKvScriptFile::ReadRaw(void *buffer, size_t count) {
  if (!m_isOpen)
    return 0;
  try {
    return CStdioFile::Read(buffer, count);
  } catch (const CException &) {
    return 0;
  }
}

bool CKvScriptFile::WriteRaw(const void *data, size_t count) {
  return Attempt(m_isOpen, [&] { CStdioFile::Write(data, count); });
}

// Reads into a local string and moves it over at the end, so line keeps its old value on failure.
// Any outcome other than ELineRead::line counts as failure.
bool CKvScriptFile::ReadLine(std::string &line) {
  if (!m_isOpen)
    return false;
  std::string text;
  try {
    if (ReadLineUpTo(text, kMaxLineLength) != ELineRead::line)
      return false;
  } catch (const CException &) {
    return false;
  }
  line = std::move(text);
  return true;
}

// Writes up to the first null byte and adds no line end: a string holding "ab", a null and "cd"
// puts two bytes in the file. WriteBytes is the way to write data containing nulls.
bool CKvScriptFile::WriteText(const std::string &text) {
  return WriteRaw(text.c_str(), std::strlen(text.c_str()));
}

// Grows the result step by step: a readLen of 150000 asks for 65536, 65536 and then 18928 bytes. A
// short step ends the loop. An exception on a later step discards what earlier steps read and
// returns 0, with buffer unchanged.
uint32_t CKvScriptFile::ReadBytes(std::string &buffer, uint32_t readLen) {
  if (!m_isOpen)
    return 0;
  std::string bytes;
  try {
    while (bytes.size() < readLen) {
      const size_t step = std::min<size_t>(readLen - bytes.size(), kReadStep);
      const size_t before = bytes.size();
      bytes.resize(before + step);
      const size_t got = CStdioFile::Read(bytes.data() + before, step);
      // Cuts off the part of the step that was not filled, so the size again equals the bytes
      // really read.
      bytes.resize(before + got);
      if (got < step)
        break;
    }
  } catch (const CException &) {
    return 0;
  } catch (const std::bad_alloc &) {
    return 0;
  }
  if (bytes.empty())
    return 0;
  buffer = std::move(bytes);
  return uint32_t(buffer.size());
}

// A length beyond the string is refused before anything is written, since the write would
// otherwise read past the string's end.
bool CKvScriptFile::WriteBytes(const std::string &buffer, uint32_t writeLen) {
  if (writeLen > buffer.size())
    return false;
  return WriteRaw(buffer.data(), writeLen);
}

// Builds the number from little-endian bytes whatever the machine's own order: 34 12 (hex) gives
// 0x1234. On a short read the missing bytes count as zero and value is still assigned, but the
// result is false; a uint32_t with just those two bytes left becomes 0x1234.
template <class T> bool CKvScriptFile::ReadNumber(T &value) {
  uint8_t bytes[sizeof(T)] = {};
  const size_t got = ReadRaw(bytes, sizeof(T));
  UnsignedOf<T> bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i)
    bits |= UnsignedOf<T>(UnsignedOf<T>(bytes[i]) << (8 * i));
  // Any non-zero byte reads as true. A bit_cast to bool would be undefined for bytes other than 0
  // and 1.
  if constexpr (std::is_same_v<T, bool>)
    value = bits != 0;
  else
    value = std::bit_cast<T>(bits);
  return got == sizeof(T);
}

// The counterpart of ReadNumber, lowest byte first: the float 1.0 has the bits 0x3F800000 and is
// written as 00 00 80 3F. A bool takes one byte, 0 or 1.
template <class T> bool CKvScriptFile::WriteNumber(T value) {
  UnsignedOf<T> bits;
  if constexpr (std::is_same_v<T, bool>)
    bits = value ? 1 : 0;
  else
    bits = std::bit_cast<UnsignedOf<T>>(value);
  uint8_t bytes[sizeof(T)];
  for (size_t i = 0; i < sizeof(T); ++i)
    bytes[i] = uint8_t(bits >> (8 * i));
  return WriteRaw(bytes, sizeof(T));
}

bool CKvScriptFile::FlushFile() {
  return Attempt(m_isOpen, [&] { Flush(); });
}

int32_t CKvScriptFile::SeekFrom(int32_t offset, int fromFilePos) {
  // Checked before the cast to SeekPosition, because a script can convert any integer to EFilePos.
  if (fromFilePos < FILE_POS_BEGIN || fromFilePos > FILE_POS_END)
    return -1;
  uint64_t position = 0;
  if (!Attempt(m_isOpen, [&] { position = Seek(offset, SeekPosition(fromFilePos)); }))
    return -1;
  // Scripts get the low 32 bits as a signed number: position 3000000000 arrives as -1294967296,
  // and converting it to uint gives the position back.
  return int32_t(uint32_t(position));
}

bool CKvScriptFile::SeekBegin() {
  return Attempt(m_isOpen, [&] { SeekToBegin(); });
}

bool CKvScriptFile::SeekEnd() {
  return Attempt(m_isOpen, [&] { SeekToEnd(); });
}

bool CKvScriptFile::GetLength32(uint32_t &length) {
  length = 0; // what a failed query leaves
  uint64_t fileLength = 0;
  if (!Attempt(m_isOpen, [&] { fileLength = GetLength(); }))
    return false;
  // Keeps the low 32 bits, so a file of 5 GiB reports 1 GiB.
  length = uint32_t(fileLength);
  return true;
}

// The number types of the script's Read and Write.
#define KV_SCRIPT_FILE_NUMBER(T)                                                                   \
  template bool CKvScriptFile::ReadNumber<T>(T &);                                                 \
  template bool CKvScriptFile::WriteNumber<T>(T);
// The template bodies stand in this file only, so these instantiations give other source files
// something to link to. A further number type needs a line here and a Read and Write registration
// below.
KV_SCRIPT_FILE_NUMBER(bool)
KV_SCRIPT_FILE_NUMBER(uint8_t)
KV_SCRIPT_FILE_NUMBER(int8_t)
KV_SCRIPT_FILE_NUMBER(uint16_t)
KV_SCRIPT_FILE_NUMBER(int16_t)
KV_SCRIPT_FILE_NUMBER(uint32_t)
KV_SCRIPT_FILE_NUMBER(int32_t)
KV_SCRIPT_FILE_NUMBER(float)
KV_SCRIPT_FILE_NUMBER(double)
#undef KV_SCRIPT_FILE_NUMBER

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

void RegisterScriptFileType(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // Called for several stages, it acts in one. The methods below are registered with native
  // calling conventions, so without native calls the type is left out altogether.
  if (stage != EScriptApiStage::libraryTypes || !CScriptRegistrar::HasNativeCalls())
    return;
  asIScriptEngine &engine = registrar.GetEngine();
  auto check = [&](int result, const char *what) { registrar.Check(result, what); };

  // As a reference type, with size 0, it lives on the heap and is shared through handles counted
  // by AddRef and Release. It has to be registered before the behaviours and methods that name it.
  check(engine.RegisterObjectType("file", 0, asOBJ_REF), "file");
  check(engine.RegisterObjectBehaviour("file", asBEHAVE_FACTORY, "file @f()",
                                       asFUNCTION(CreateScriptFile), asCALL_CDECL),
        "file @f()");
  check(engine.RegisterObjectBehaviour("file", asBEHAVE_ADDREF, "void f()",
                                       asMETHOD(CKvScriptFile, AddRef), asCALL_THISCALL),
        "file: void f() (add reference)");
  check(engine.RegisterObjectBehaviour("file", asBEHAVE_RELEASE, "void f()",
                                       asMETHOD(CKvScriptFile, Release), asCALL_THISCALL),
        "file: void f() (release)");

  // Has to precede the methods, since the declaration of Seek names EFilePos and would not parse
  // without it.
  check(engine.RegisterEnum("EFilePos"), "EFilePos");
  check(engine.RegisterEnumValue("EFilePos", "FILE_POS_BEGIN", FILE_POS_BEGIN), "FILE_POS_BEGIN");
  check(engine.RegisterEnumValue("EFilePos", "FILE_POS_CURRENT", FILE_POS_CURRENT),
        "FILE_POS_CURRENT");
  check(engine.RegisterEnumValue("EFilePos", "FILE_POS_END", FILE_POS_END), "FILE_POS_END");

  // The engine takes a non-const pointer, hence the cast; the "const uint" in the declaration is
  // what stops scripts from writing to the read-only value.
  for (const SFileConstant &constant : kFileConstants)
    check(engine.RegisterGlobalProperty(constant.declaration,
                                        const_cast<uint32_t *>(&constant.value)),
          constant.declaration);

  // Passes the declaration on as the label too, so a refused method is reported by its script
  // signature.
  auto method = [&](const char *declaration, const asSFuncPtr &function) {
    check(engine.RegisterObjectMethod("file", declaration, function, asCALL_THISCALL), declaration);
  };
  using F = CKvScriptFile;
  method("bool Open(const string &in fileName, uint openFlags)", asMETHOD(F, OpenFile));
  method("void Close()", asMETHODPR(F, Close, (), void));
  method("bool Read(string &out str)", asMETHOD(F, ReadLine));
  method("bool Write(const string &in str)", asMETHOD(F, WriteText));
  method("uint Read(string &out buffer, uint readLen)", asMETHOD(F, ReadBytes));
  method("bool Write(const string &in buffer, uint writeLen)", asMETHOD(F, WriteBytes));
  // Script overloads are told apart by the argument type, so the variable a script passes decides
  // how many bytes are read: one for uint8, eight for double. Each declaration has to match the
  // width of its C++ type.
  method("bool Read(bool &out value)", asMETHODPR(F, ReadNumber<bool>, (bool &), bool));
  method("bool Read(uint8 &out value)", asMETHODPR(F, ReadNumber<uint8_t>, (uint8_t &), bool));
  method("bool Read(int8 &out value)", asMETHODPR(F, ReadNumber<int8_t>, (int8_t &), bool));
  method("bool Read(uint16 &out value)", asMETHODPR(F, ReadNumber<uint16_t>, (uint16_t &), bool));
  method("bool Read(int16 &out value)", asMETHODPR(F, ReadNumber<int16_t>, (int16_t &), bool));
  method("bool Read(uint &out value)", asMETHODPR(F, ReadNumber<uint32_t>, (uint32_t &), bool));
  method("bool Read(int &out value)", asMETHODPR(F, ReadNumber<int32_t>, (int32_t &), bool));
  method("bool Read(float &out value)", asMETHODPR(F, ReadNumber<float>, (float &), bool));
  method("bool Read(double &out value)", asMETHODPR(F, ReadNumber<double>, (double &), bool));
  method("bool Write(bool value)", asMETHODPR(F, WriteNumber<bool>, (bool), bool));
  method("bool Write(uint8 value)", asMETHODPR(F, WriteNumber<uint8_t>, (uint8_t), bool));
  method("bool Write(int8 value)", asMETHODPR(F, WriteNumber<int8_t>, (int8_t), bool));
  method("bool Write(uint16 value)", asMETHODPR(F, WriteNumber<uint16_t>, (uint16_t), bool));
  method("bool Write(int16 value)", asMETHODPR(F, WriteNumber<int16_t>, (int16_t), bool));
  method("bool Write(uint value)", asMETHODPR(F, WriteNumber<uint32_t>, (uint32_t), bool));
  method("bool Write(int value)", asMETHODPR(F, WriteNumber<int32_t>, (int32_t), bool));
  method("bool Write(float value)", asMETHODPR(F, WriteNumber<float>, (float), bool));
  method("bool Write(double value)", asMETHODPR(F, WriteNumber<double>, (double), bool));
  method("bool Flush()", asMETHOD(F, FlushFile));
  method("int Seek(int offset, EFilePos fromFilePos)", asMETHOD(F, SeekFrom));
  method("bool SeekToBegin()", asMETHOD(F, SeekBegin));
  method("bool SeekToEnd()", asMETHOD(F, SeekEnd));
  method("bool GetLength(uint &out length)", asMETHOD(F, GetLength32));
}
