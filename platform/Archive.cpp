//===- Archive.cpp - Binary archive over a file ---------------------------===//

#include "platform/Archive.h"

#include <exception>

namespace {

// Turns values, strings and object graphs into bytes in a file and back, through one buffer that
// storing fills and loading drains. Storing numbers classes and objects from one counter as they
// are first written; loading rebuilds the numbering by appending to a table in the same order, so
// both sides must register entries at matching points. Objects recurse: their Serialize calls back
// into the archive for its fields and nested objects. Close and Abort detach the file, after which
// reads and writes throw.
constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
// The short form ends at index 0x7FFE. A class with index 0x7FFF would become 0x8000 | 0x7FFF =
// 0xFFFF, the new-class tag, so this value announces a 32-bit index instead.
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;
/// Most classes and objects one archive may index.
constexpr uint32_t kMaxMapCount = 0x3FFFFFFE;

constexpr uint16_t kWideMarker = 0xFFFE;

/// Appends the UTF-8 form of \p codePoint to \p out.
void AppendUtf8(std::string &out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += char(codePoint);
  } else if (codePoint < 0x800) {
    out += char(0xC0 | (codePoint >> 6));
    out += char(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += char(0xE0 | (codePoint >> 12));
    out += char(0x80 | ((codePoint >> 6) & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  } else {
    out += char(0xF0 | (codePoint >> 18));
    out += char(0x80 | ((codePoint >> 12) & 0x3F));
    out += char(0x80 | ((codePoint >> 6) & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  }
}

/// Converts little-endian UTF-16 bytes to UTF-8; an unpaired surrogate becomes
/// U+FFFD.
std::string Utf16ToUtf8(const std::string &bytes) {
  size_t units = bytes.size() / 2;
  auto unitAt = [&](size_t i) {
    return uint16_t(uint8_t(bytes[2 * i]) | (uint16_t(uint8_t(bytes[2 * i + 1])) << 8));
  };
  std::string out;
  out.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    uint16_t unit = unitAt(i);
    // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = U+1F600. Otherwise this unit alone is replaced and the next is examined on
    // its own.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      uint16_t next = unitAt(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF)
      AppendUtf8(out, 0xFFFD);
    else
      AppendUtf8(out, unit);
  }
  return out;
}

} // namespace

CArchive::CArchive(CFile *file, Mode mode)
    : m_file(file), m_mode(mode), m_buffer(new uint8_t[kBufferSize]),
      m_uncaught(std::uncaught_exceptions()) {
  if (!file)
    throw CInvalidArgException("archive without a file");
  // Slot 0 stands for null, so the first class read lands at index 1, where m_storeCount starts
  // too.
  if (mode == load)
    m_loadTable.push_back(LoadEntry::Of(LoadEntry::null));
}

CArchive::~CArchive() {
  if (!m_file)
    return;
  // Comparing with the count taken at construction, not with zero, lets an archive created and
  // destroyed during another exception's unwinding still write its buffer.
  if (std::uncaught_exceptions() > m_uncaught) {
    Abort();
    return;
  }
  try {
    Close();
  } catch (...) {
    Abort();
  }
}

void CArchive::CheckLoading() const {
  if (!m_file)
    throw CArchiveException(CArchiveException::genericException, "the archive is closed");
  if (m_mode != load)
    throw CArchiveException(CArchiveException::writeOnly);
}

void CArchive::CheckStoring() const {
  if (!m_file)
    throw CArchiveException(CArchiveException::genericException, "the archive is closed");
  if (m_mode != store)
    throw CArchiveException(CArchiveException::readOnly);
}

//===----------------------------------------------------------------------===//
// Raw bytes and buffering
//===----------------------------------------------------------------------===//

void CArchive::Write(const void *p, size_t n) {
  CheckStoring();
  if (n == 0)
    return;
  const auto *in = static_cast<const uint8_t *>(p);
  if (n <= kBufferSize - m_end) {
    std::memcpy(m_buffer.get() + m_end, in, n);
    m_end += n;
    return;
  }
  // Older bytes must reach the file before these. With 4000 bytes buffered, a 200-byte write
  // flushes the 4000 and restarts the buffer with 200; a write of 4096 or more then bypasses the
  // buffer.
  Flush();
  if (n >= kBufferSize) {
    m_file->Write(in, n);
    return;
  }
  std::memcpy(m_buffer.get(), in, n);
  m_end = n;
}

bool CArchive::Refill() {
  // The buffer is marked empty before the read, so a read that throws leaves no stale bytes to be
  // taken as input.
  m_pos = 0;
  m_end = 0;
  m_limitKnown = false;
  m_end = m_file->Read(m_buffer.get(), kBufferSize);
  return m_end > 0;
}

size_t CArchive::Read(void *p, size_t n) {
  CheckLoading();
  auto *out = static_cast<uint8_t *>(p);
  size_t done = 0;
  while (done < n) {
    if (m_pos == m_end) {
      if (n - done >= kBufferSize) {
        m_limitKnown = false;
        size_t got = m_file->Read(out + done, n - done);
        if (got == 0)
          break;
        done += got;
        continue;
      }
      if (!Refill())
        break;
    }
    size_t take = std::min(n - done, m_end - m_pos);
    std::memcpy(out + done, m_buffer.get() + m_pos, take);
    m_pos += take;
    done += take;
  }
  return done;
}

void CArchive::ReadExact(void *p, size_t n) {
  if (Read(p, n) != n)
    throw CArchiveException(CArchiveException::endOfFile);
}

std::optional<uint64_t> CArchive::GetBytesLeft() {
  CheckLoading();
  // The cached limit holds while only buffered bytes are used, because the file does not move
  // then. Refill, direct reads and Flush drop it when the file position changes.
  if (!m_limitKnown) {
    m_fileLimit = m_file->GetReadLimit();
    m_limitKnown = true;
  }
  if (!m_fileLimit)
    return std::nullopt;
  return *m_fileLimit + (m_end - m_pos);
}

void CArchive::CheckAvailable(uint64_t count, uint64_t elementSize) {
  if (count == 0 || elementSize == 0)
    return;
  std::optional<uint64_t> left = GetBytesLeft();
  // Dividing avoids the overflow count * elementSize could have. With 10 bytes left and 4-byte
  // elements, 10 / 4 = 2, so a count of 3 is refused.
  if (left && count > *left / elementSize)
    throw CArchiveException(CArchiveException::endOfFile,
                            std::to_string(count) + " elements of " + std::to_string(elementSize) +
                                " bytes announced, " + std::to_string(*left) + " bytes left");
}

void CArchive::ReadGrowing(std::string &out, uint64_t n) {
  out.clear();
  if (n > out.max_size())
    throw CArchiveException(CArchiveException::endOfFile, "length out of range");
  // A false length enlarges the string by at most one step beyond the data received before
  // ReadExact throws. A length of 150000 arrives as 65536, 65536 and 18928 bytes.
  while (out.size() < n) {
    size_t old = out.size();
    out.resize(old + size_t(std::min<uint64_t>(n - old, kGrowStep)));
    ReadExact(out.data() + old, out.size() - old);
  }
}

void CArchive::Flush() {
  if (!m_file)
    return;
  if (m_mode == load) {
    size_t unread = m_end - m_pos;
    // Reading ahead left the file past what the caller used: with 4096 bytes buffered and 100
    // used, it seeks back 3996.
    m_pos = m_end = 0;
    m_limitKnown = false;
    if (unread > 0)
      m_file->Seek(-int64_t(unread), CFile::current);
    return;
  }
  size_t pending = m_end;
  // Emptied before the write, so the bytes of a failed write are not sent again by a later Flush.
  m_end = 0;
  if (pending > 0)
    m_file->Write(m_buffer.get(), pending);
}

void CArchive::Close() {
  if (!m_file)
    return;
  try {
    Flush();
  } catch (...) {
    Abort();
    throw;
  }
  m_file = nullptr;
}

void CArchive::Abort() {
  m_pos = m_end = 0;
  m_file = nullptr;
}

//===----------------------------------------------------------------------===//
// Counts and strings
//===----------------------------------------------------------------------===//

void CArchive::WriteCount(uint64_t n) {
  // 0xFFFF is the escape and cannot be a short count: 65534 takes two bytes, 65535 takes six. The
  // same step repeats at 0xFFFFFFFF.
  if (n < 0xFFFF) {
    *this << uint16_t(n);
    return;
  }
  *this << uint16_t(0xFFFF);
  if (n < 0xFFFFFFFFu) {
    *this << uint32_t(n);
    return;
  }
  *this << uint32_t(0xFFFFFFFFu) << n;
}

uint64_t CArchive::ReadCount() {
  uint16_t word;
  *this >> word;
  uint64_t count = word;
  if (word == 0xFFFF) {
    uint32_t dword;
    *this >> dword;
    count = dword;
    if (dword == 0xFFFFFFFFu)
      *this >> count;
  }
  CheckAvailable(count, 1);
  return count;
}

void CArchive::WriteString(const std::string &s) {
  uint64_t n = s.size();
  // The 16-bit form stops below 0xFFFE because that value after 0xFF marks a wide string. A length
  // of 65534 therefore goes out in the 32-bit form.
  if (n < 0xFF) {
    *this << uint8_t(n);
  } else if (n < 0xFFFE) {
    *this << uint8_t(0xFF) << uint16_t(n);
  } else if (n < 0xFFFFFFFFu) {
    *this << uint8_t(0xFF) << uint16_t(0xFFFF) << uint32_t(n);
  } else {
    *this << uint8_t(0xFF) << uint16_t(0xFFFF) << uint32_t(0xFFFFFFFFu) << n;
  }
  Write(s.data(), s.size());
}

uint64_t CArchive::ReadStringLength(bool &wide) {
  wide = false;
  uint8_t byte;
  *this >> byte;
  if (byte < 0xFF)
    return byte;
  uint16_t word;
  *this >> word;
  // After the marker the length starts over from its one-byte form. The marker is not looked for
  // again, so a second 0xFFFE is an ordinary length of 65534.
  if (word == kWideMarker) {
    wide = true;
    *this >> byte;
    if (byte < 0xFF)
      return byte;
    *this >> word;
  }
  if (word < 0xFFFF)
    return word;
  uint32_t dword;
  *this >> dword;
  if (dword < 0xFFFFFFFFu)
    return dword;
  uint64_t qword;
  *this >> qword;
  return qword;
}

std::string CArchive::ReadString() {
  bool wide = false;
  uint64_t length = ReadStringLength(wide);
  std::string bytes;
  if (!wide) {
    CheckAvailable(length, 1);
    ReadGrowing(bytes, length);
    return bytes;
  }
  CheckAvailable(length, 2);
  // This matters when the file gives no limit and CheckAvailable lets every length pass; length *
  // 2 could then wrap.
  if (length > UINT64_MAX / 2)
    throw CArchiveException(CArchiveException::endOfFile, "length out of range");
  ReadGrowing(bytes, length * 2);
  return Utf16ToUtf8(bytes);
}

//===----------------------------------------------------------------------===//
// Objects
//===----------------------------------------------------------------------===//

uint32_t CArchive::NextIndex(size_t used) {
  if (used >= kMaxMapCount)
    throw CArchiveException(CArchiveException::badIndex, "too many classes and objects");
  return uint32_t(used);
}

void CArchive::WriteClass(const CRuntimeClass *cls) {
  // Classes and objects share one map keyed by address. In a fresh archive the first class gets
  // index 1 and its object 2; a second object of that class is written with tag 0x8001 and gets 3.
  if (const uint32_t *found = m_storeMap.Find(cls)) {
    uint32_t index = *found;
    if (index < kBigObjectTag) {
      *this << uint16_t(kClassTag | index);
    } else {
      *this << kBigObjectTag << uint32_t(kBigClassTag | index);
    }
    return;
  }
  size_t nameLength = std::strlen(cls->m_className);
  if (!cls->m_create || nameLength > kMaxClassNameLength)
    throw CArchiveException(CArchiveException::badClass,
                            std::string("class ") + cls->m_className + " cannot be stored");
  *this << kNewClassTag << uint16_t(cls->m_schema) << uint16_t(nameLength);
  Write(cls->m_className, nameLength);
  m_storeMap.Insert(cls, NextIndex(m_storeCount));
  ++m_storeCount;
}

void CArchive::WriteObject(const CObject *obj) {
  CheckStoring();
  if (!obj) {
    *this << kNullTag;
    return;
  }
  if (const uint32_t *found = m_storeMap.Find(obj)) {
    uint32_t index = *found;
    if (index < kBigObjectTag)
      *this << uint16_t(index);
    else
      *this << kBigObjectTag << index;
    return;
  }
  WriteClass(obj->GetRuntimeClass());
  // Registered before Serialize, so a cycle back to this object becomes a reference instead of
  // endless recursion. Objects must stay alive while storing goes on: another one at a reused
  // address would be written as a reference to the first.
  m_storeMap.Insert(obj, NextIndex(m_storeCount));
  ++m_storeCount;
  const_cast<CObject *>(obj)->Serialize(*this);
}

const CRuntimeClass *CArchive::ReadClass(const CRuntimeClass *expected, unsigned &schema,
                                         uint32_t &objectIndex) {
  uint16_t tag;
  *this >> tag;
  // Short tags are widened to the 32-bit form: 0x8005 becomes 0x80000005, a class, and 5 stays 5,
  // an object. The new-class tag 0xFFFF also gets the class bit and so passes the test below.
  uint32_t wideTag;
  if (tag == kBigObjectTag)
    *this >> wideTag;
  else
    wideTag = (uint32_t(tag & kClassTag) << 16) | (tag & ~kClassTag);
  if (!(wideTag & kBigClassTag)) {
    objectIndex = wideTag;
    return nullptr;
  }

  const CRuntimeClass *cls = nullptr;
  if (tag == kNewClassTag) {
    uint16_t storedSchema;
    uint16_t nameLength;
    *this >> storedSchema >> nameLength;
    if (nameLength == 0 || nameLength > kMaxClassNameLength)
      throw CArchiveException(CArchiveException::badClass, "bad class name length");
    std::string name(nameLength, '\0');
    ReadExact(name.data(), nameLength);
    cls = CRuntimeClass::FromName(name);
    if (!cls || !cls->m_create)
      throw CArchiveException(CArchiveException::badClass, "unknown class " + name);
    if (!cls->IsVersionable() && cls->GetSchemaNumber() != storedSchema)
      throw CArchiveException(CArchiveException::badSchema,
                              name + " schema " + std::to_string(storedSchema));
    schema = storedSchema;
    // The entry records the position the class is about to take in m_loadClasses, so this push
    // must come before the next one.
    m_loadTable.push_back(LoadEntry::Class(m_loadClasses.size()));
    m_loadClasses.push_back({cls, schema});
    NextIndex(m_loadTable.size());
  } else {
    uint32_t classIndex = wideTag & ~kBigClassTag;
    if (classIndex == 0 || classIndex >= m_loadTable.size() ||
        m_loadTable[classIndex].kind() != LoadEntry::cls)
      throw CArchiveException(CArchiveException::badIndex,
                              "class index " + std::to_string(classIndex));
    const LoadClass &known = m_loadClasses[m_loadTable[classIndex].classPosition()];
    cls = known.runtimeClass;
    schema = known.schema;
  }
  if (expected && !cls->IsDerivedFrom(expected))
    throw CArchiveException(CArchiveException::badClass,
                            std::string(cls->m_className) + " where " + expected->m_className +
                                " was expected");
  return cls;
}

CObject *CArchive::ReadObjectRecord(const CRuntimeClass *expected, bool newOnly) {
  CheckLoading();
  unsigned schema = 0;
  uint32_t objectIndex = 0;
  const CRuntimeClass *cls = ReadClass(expected, schema, objectIndex);
  if (!cls) {
    if (objectIndex == 0)
      return nullptr;
    // An object whose Serialize threw is marked gone, so this kind test also refuses references to
    // deleted objects.
    if (objectIndex >= m_loadTable.size() ||
        m_loadTable[objectIndex].kind() != LoadEntry::object)
      throw CArchiveException(CArchiveException::badIndex,
                              "object index " + std::to_string(objectIndex));
    if (newOnly)
      throw CArchiveException(CArchiveException::badIndex,
                              "second reference to object " + std::to_string(objectIndex));
    CObject *known = m_loadTable[objectIndex].obj();
    if (expected && !known->IsKindOf(expected))
      throw CArchiveException(CArchiveException::badClass,
                              std::string(known->GetRuntimeClass()->m_className) + " where " +
                                  expected->m_className + " was expected");
    return known;
  }

  // Nested objects in the input mean recursion here, so the limit bounds the stack a long chain
  // can use.
  if (m_depth >= kMaxObjectDepth)
    throw CArchiveException(CArchiveException::genericException, "objects nested too deeply");
  NextIndex(m_loadTable.size());
  std::unique_ptr<CObject> obj(cls->CreateObject());
  if (!obj)
    throw CArchiveException(CArchiveException::badClass,
                            std::string("cannot create ") + cls->m_className);
  // The table keeps its kind in the address's two low bits.
  if ((reinterpret_cast<uintptr_t>(obj.get()) & 3) != 0)
    throw CArchiveException(CArchiveException::genericException, "object not aligned");
  // Entered before Serialize, so the record can refer back to its own object. The table holds a
  // bare address; obj keeps ownership until the release at the end.
  size_t index = m_loadTable.size();
  m_loadTable.push_back(LoadEntry::Object(obj.get()));

  // Reading a nested object overwrites the schema, so each level puts the outer one back, on
  // failure too.
  unsigned savedSchema = m_objectSchema;
  m_objectSchema = schema;
  ++m_depth;
  try {
    obj->Serialize(*this);
  } catch (...) {
    // Nested objects lie above index because the table only grows. Class entries among them stay
    // usable and keep their numbers.
    --m_depth;
    m_objectSchema = savedSchema;
    // The object and whatever it read are gone; references to them are bad.
    for (size_t i = index; i < m_loadTable.size(); ++i)
      if (m_loadTable[i].kind() == LoadEntry::object)
        m_loadTable[i] = LoadEntry::Of(LoadEntry::gone);
    throw;
  }
  --m_depth;
  m_objectSchema = savedSchema;
  return obj.release();
}

CObject *CArchive::ReadObject(const CRuntimeClass *expected) {
  return ReadObjectRecord(expected, false);
}

CObject *CArchive::ReadNewObject(const CRuntimeClass *expected) {
  return ReadObjectRecord(expected, true);
}

unsigned CArchive::GetObjectSchema() {
  unsigned schema = m_objectSchema;
  m_objectSchema = unsigned(-1);
  return schema;
}

bool SaveArchiveSafely(const std::string &path, const std::function<void(CArchive &)> &write,
                       unsigned openFlags) {
  CMirrorFile file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | openFlags))
    return false;
  CArchive ar(&file, CArchive::store);
  try {
    write(ar);
    // The archive's buffer must reach the file before the file is closed, or the last bytes would
    // be missing from it.
    ar.Close();
    file.Close();
  } catch (const std::exception &) {
    ar.Abort();
    file.Abort();
    return false;
  }
  return true;
}
