//===- Archive.h - Binary archive over a file -------------------*- C++ -*-===//
//
// CArchive writes and reads records in the framework archive's byte encodings
// (all little-endian):
//
//   count      16-bit value below 0xFFFF; else 0xFFFF and a 32-bit value below
//              0xFFFFFFFF; else 0xFFFF, 0xFFFFFFFF and a 64-bit value.
//   string     length, then the bytes (no terminator). Length: one byte below
//              255; else 0xFF and 16 bits below 0xFFFE; else 0xFF, 0xFFFF and
//              32 bits below 0xFFFFFFFF; else 0xFF, 0xFFFF, 0xFFFFFFFF and 64
//              bits. On reading, 0xFF followed by the 16-bit 0xFFFE marks a
//              wide string: a length in the same form counts UTF-16 code units,
//              and the text is converted to UTF-8.
//   object     null: the 16-bit tag 0. The first object of a class: the
//              new-class tag 0xFFFF, the 16-bit schema, the 16-bit name length,
//              the class name, then the object's record. A later object of a
//              stored class: the tag 0x8000 + class index, then the record. An
//              object stored before: its object index as the tag. Classes and
//              objects share one index space counted in storing order: index 0
//              is null, each new class and each new object takes the next one.
//              Indices from 0x7FFF on are written as the tag 0x7FFF followed by
//              a 32-bit value (with 0x80000000 set for a class).
//   array      a count, then the raw elements.
//
// Loading is bounded: every count and length is checked against the bytes the
// file can still deliver when the file knows that (CFile::GetReadLimit), and no
// buffer is sized from an unchecked count (data is stored as it arrives).
// Damaged or truncated input raises CArchiveException.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/HugePageAllocator.h"
#include "platform/Object.h"
#include "platform/PointerIndexMap.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "archives store values in the machine's order, which must be little-endian");

/// A storing or loading archive over a CFile. The archive does not own the
/// file and does not close it.
class CArchive {
public:
  enum Mode { store = 0, load = 1 };

  /// Size of the archive's buffer.
  static constexpr size_t kBufferSize = 4096;
  /// Longest class name an archive accepts.
  static constexpr size_t kMaxClassNameLength = 255;
  /// Deepest nesting of objects being read inside objects being read.
  static constexpr unsigned kMaxObjectDepth = 512;

  /// An archive over \p file (not owned; must outlive the archive or its
  /// Close). Throws CInvalidArgException for a null file.
  CArchive(CFile *file, Mode mode);
  /// Closes the archive (a storing archive writes its buffer) unless it is
  /// destroyed while an exception unwinds the stack; then it is abandoned.
  /// Errors are ignored.
  ~CArchive();
  CArchive(const CArchive &) = delete;
  CArchive &operator=(const CArchive &) = delete;

  bool IsLoading() const { return m_mode == load; }
  bool IsStoring() const { return m_mode == store; }
  /// The file, or nullptr after Close or Abort.
  CFile *GetFile() const { return m_file; }

  // Fixed-size values, little-endian. There is no bool overload: records
  // write booleans with an explicit size. Writing to a loading archive throws
  // CArchiveException(readOnly), reading from a storing one writeOnly; a read
  // past the end throws CArchiveException(endOfFile).
  CArchive &operator<<(int8_t v) { return PutValue(v); }
  CArchive &operator<<(uint8_t v) { return PutValue(v); }
  CArchive &operator<<(int16_t v) { return PutValue(v); }
  CArchive &operator<<(uint16_t v) { return PutValue(v); }
  CArchive &operator<<(int32_t v) { return PutValue(v); }
  CArchive &operator<<(uint32_t v) { return PutValue(v); }
  CArchive &operator<<(int64_t v) { return PutValue(v); }
  CArchive &operator<<(uint64_t v) { return PutValue(v); }
  CArchive &operator<<(float v) { return PutValue(v); }
  CArchive &operator<<(double v) { return PutValue(v); }
  CArchive &operator>>(int8_t &v) { return GetValue(v); }
  CArchive &operator>>(uint8_t &v) { return GetValue(v); }
  CArchive &operator>>(int16_t &v) { return GetValue(v); }
  CArchive &operator>>(uint16_t &v) { return GetValue(v); }
  CArchive &operator>>(int32_t &v) { return GetValue(v); }
  CArchive &operator>>(uint32_t &v) { return GetValue(v); }
  CArchive &operator>>(int64_t &v) { return GetValue(v); }
  CArchive &operator>>(uint64_t &v) { return GetValue(v); }
  CArchive &operator>>(float &v) { return GetValue(v); }
  CArchive &operator>>(double &v) { return GetValue(v); }

  /// Writes \p n in the count encoding.
  void WriteCount(uint64_t n);
  /// Reads a count. Throws CArchiveException(endOfFile) when the count exceeds
  /// the bytes the file can still deliver (every counted element takes at
  /// least one byte) or the input ends.
  uint64_t ReadCount();

  /// Writes \p s as an 8-bit string (its bytes as they stand).
  void WriteString(const std::string &s);
  /// Reads an 8-bit string, or a wide string converted from UTF-16 to UTF-8
  /// (an unpaired surrogate becomes U+FFFD). Throws CArchiveException when the
  /// length exceeds what the file can still deliver or the input ends.
  std::string ReadString();
  CArchive &operator<<(const std::string &s) {
    WriteString(s);
    return *this;
  }
  CArchive &operator>>(std::string &s) {
    s = ReadString();
    return *this;
  }

  /// Writes \p obj: null as the tag 0; an object stored before by this archive
  /// as a reference to it; otherwise its class (new-class record or class
  /// reference) followed by the record its Serialize writes. Throws
  /// CArchiveException(badClass) for an object whose class is not serial.
  void WriteObject(const CObject *obj);
  /// Starts loading what a WriteObject of \p obj looks up first (a hint
  /// for a list of many objects: see CPointerIndexMap::Prefetch).
  void PrefetchObject(const CObject *obj) const {
    if (obj)
      m_storeMap.Prefetch(obj);
  }
  /// Makes room for \p count more objects to be written by WriteObject (a
  /// large list then grows the archive's table of stored objects once).
  void ReserveObjects(size_t count) { m_storeMap.Reserve(m_storeMap.Size() + count); }
  /// Reads an object written by WriteObject. Returns nullptr for the null tag,
  /// the object read before for a reference (owned by whoever took it first),
  /// else a new object created by class name (the caller owns it). The class
  /// must be registered (else badClass), be \p expected or derive from it when
  /// \p expected is not null (else badClass), and its stored schema must equal
  /// the class's unless the class is versionable (else badSchema); indices must
  /// name a class or object read before (else badIndex). When the new object's
  /// Serialize throws, the object is deleted and the exception passes on.
  CObject *ReadObject(const CRuntimeClass *expected);
  /// ReadObject(KV_RUNTIME_CLASS(T)) as a T.
  template <class T> T *ReadObjectAs() { return static_cast<T *>(ReadObject(T::KvThisClass())); }
  /// As ReadObject, for owners: a reference to an object read before is
  /// refused with CArchiveException(badIndex), so the result is always null or
  /// a new object that the caller owns (a damaged list cannot hand out one
  /// object twice).
  CObject *ReadNewObject(const CRuntimeClass *expected);
  /// ReadNewObject(KV_RUNTIME_CLASS(T)) as an owned T.
  template <class T> std::unique_ptr<T> ReadNewObjectAs() {
    return std::unique_ptr<T>(static_cast<T *>(ReadNewObject(T::KvThisClass())));
  }

  /// The stored schema of the object whose record is being read; the next call
  /// returns (unsigned)-1 (as does a call with no object being read).
  unsigned GetObjectSchema();
  /// Sets what the next GetObjectSchema returns.
  void SetObjectSchema(unsigned schema) { m_objectSchema = schema; }

  /// Writes a typed array: the count, then the raw elements.
  template <class T> void WriteArray(const std::vector<T> &v) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "arrays hold numbers");
    WriteCount(v.size());
    Write(v.data(), v.size() * sizeof(T));
  }
  /// Reads a typed array into \p v (replacing its contents). The count is
  /// checked against the bytes left and the vector grows as data arrives.
  template <class T> void ReadArray(std::vector<T> &v) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "arrays hold numbers");
    uint64_t count = ReadCount();
    CheckAvailable(count, sizeof(T));
    constexpr size_t kStep = kGrowStep / sizeof(T);
    v.clear();
    while (v.size() < count) {
      size_t old = v.size();
      v.resize(old + size_t(std::min<uint64_t>(count - old, kStep)));
      ReadExact(v.data() + old, (v.size() - old) * sizeof(T));
    }
  }

  /// Writes \p n raw bytes. Throws CArchiveException(readOnly) when loading.
  void Write(const void *p, size_t n);
  /// Reads up to \p n raw bytes; returns the number read (fewer at the end).
  /// Throws CArchiveException(writeOnly) when storing.
  size_t Read(void *p, size_t n);
  /// Reads exactly \p n bytes; throws CArchiveException(endOfFile) when short.
  void ReadExact(void *p, size_t n);

  /// Throws CArchiveException(endOfFile) when \p count elements of
  /// \p elementSize bytes each cannot fit in what the file can still deliver.
  /// Does nothing when the file cannot tell.
  void CheckAvailable(uint64_t count, uint64_t elementSize);
  /// Upper bound on the bytes still to be read, or std::nullopt when the file
  /// cannot tell.
  std::optional<uint64_t> GetBytesLeft();

  /// Storing: writes the buffer to the file. Loading: hands unread buffered
  /// bytes back by seeking the file back, so the next read starts at the first
  /// byte not yet used.
  void Flush();
  /// Flushes and detaches from the file (the file stays open).
  void Close();
  /// Drops the buffer without writing and detaches; never throws.
  void Abort();

private:
  /// Step by which strings and arrays grow while they are read.
  static constexpr size_t kGrowStep = 1 << 16;

  /// One index of the load table, in 8 bytes (a large net's record holds
  /// millions of objects): the kind in the two low bits, and above them an
  /// object's address (objects are at least 4-byte aligned) or the position
  /// of a class in m_loadClasses.
  struct LoadEntry {
    enum Kind : uintptr_t { null = 0, cls = 1, object = 2, gone = 3 };
    uintptr_t bits = 0;

    Kind kind() const { return Kind(bits & 3); }
    CObject *obj() const { return reinterpret_cast<CObject *>(bits & ~uintptr_t(3)); }
    size_t classPosition() const { return size_t(bits >> 2); }
    static LoadEntry Of(Kind kind) { return {uintptr_t(kind)}; }
    static LoadEntry Class(size_t position) { return {(uintptr_t(position) << 2) | cls}; }
    static LoadEntry Object(CObject *obj) { return {reinterpret_cast<uintptr_t>(obj) | object}; }
  };
  /// A class of the load table with its stored schema.
  struct LoadClass {
    const CRuntimeClass *runtimeClass;
    unsigned schema;
  };

  template <class T> CArchive &PutValue(T v) {
    if (m_file && m_mode == store && kBufferSize - m_end >= sizeof(T)) {
      std::memcpy(m_buffer.get() + m_end, &v, sizeof(T));
      m_end += sizeof(T);
    } else {
      Write(&v, sizeof(T));
    }
    return *this;
  }
  template <class T> CArchive &GetValue(T &v) {
    if (m_file && m_mode == load && m_end - m_pos >= sizeof(T)) {
      std::memcpy(&v, m_buffer.get() + m_pos, sizeof(T));
      m_pos += sizeof(T);
    } else {
      ReadExact(&v, sizeof(T));
    }
    return *this;
  }

  void CheckLoading() const;
  void CheckStoring() const;
  /// Refills the load buffer; returns false at the end of the file.
  bool Refill();
  /// Reads \p n bytes into \p out, growing it as data arrives.
  void ReadGrowing(std::string &out, uint64_t n);
  /// Reads a string length; sets \p wide when the wide marker came first.
  uint64_t ReadStringLength(bool &wide);
  void WriteClass(const CRuntimeClass *cls);
  /// Reads a class record or reference. Returns the class (and its schema)
  /// or nullptr with \p objectIndex set for an object reference or null.
  const CRuntimeClass *ReadClass(const CRuntimeClass *expected, unsigned &schema,
                                 uint32_t &objectIndex);
  CObject *ReadObjectRecord(const CRuntimeClass *expected, bool newOnly);
  /// Takes the next index of the storing or loading table.
  uint32_t NextIndex(size_t used);

  CFile *m_file;
  Mode m_mode;
  std::unique_ptr<uint8_t[]> m_buffer;
  size_t m_pos = 0; // loading: next unread byte
  size_t m_end = 0; // loading: end of the buffered bytes; storing: bytes buffered
  bool m_limitKnown = false;
  std::optional<uint64_t> m_fileLimit; // file's read limit when m_limitKnown
  unsigned m_objectSchema = unsigned(-1);
  unsigned m_depth = 0;
  int m_uncaught;
  uint32_t m_storeCount = 1;                               // next storing index
  CPointerIndexMap m_storeMap;                             // class or object -> index
  CHugePageVector<LoadEntry> m_loadTable;                  // index -> class or object
  std::vector<LoadClass> m_loadClasses;                    // the classes of m_loadTable
};

/// Reads a number that older records store as float32 (\p asFloat) and
/// newer ones as float64.
inline double ReadReal(CArchive &ar, bool asFloat) {
  if (asFloat) {
    float value = 0.0f;
    ar >> value;
    return double(value);
  }
  double value = 0.0;
  ar >> value;
  return value;
}

/// Stores an archive through a safe save (CMirrorFile): \p write stores the
/// records, and \p path is replaced only when all of it reached the disk.
/// False when the file cannot be made or any step throws; the old file then
/// stays as it was. \p openFlags are added to create-and-write (a share mode).
bool SaveArchiveSafely(const std::string &path, const std::function<void(CArchive &)> &write,
                       unsigned openFlags = 0);
