/*
 * Pins down the byte format of CArchive and how it fails, by comparing what it stores with byte
 * sequences written out by hand and by loading such sequences back. Store runs a storing callback
 * against a memory file and returns the bytes, while ByteBuilder assembles the expected or
 * deliberately damaged ones. Loading is tried on files that can tell how much is left and on
 * CUnboundedMemFile, which cannot, because oversized counts are caught differently in the two.
 * Small serial classes supply the object records. Classes and objects draw their indices from one
 * sequence per archive, so records have to be read in the order they were stored. The last tests
 * cover buffering, closing and use in the wrong direction.
 */
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

/// Builds archive bytes by hand.
struct ByteBuilder {
  Bytes bytes;
  // Keeps the low eight bits and returns the builder, so a record can be written as one chain in
  // stream order.
  ByteBuilder &U8(unsigned v) {
    bytes.push_back(uint8_t(v));
    return *this;
  }
  // Low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
  ByteBuilder &U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
  // Low half first, so 0x01020304 becomes 04 03 02 01.
  ByteBuilder &U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  ByteBuilder &I32(int32_t v) { return U32(uint32_t(v)); }
  ByteBuilder &Text(const std::string &s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  /// The new-class record of \p name with \p schema.
  ByteBuilder &NewClass(const std::string &name, unsigned schema) {
    // The tag 0xFFFF, the schema, the name's length in 16 bits and the bare characters without a
    // terminator. For CArchiveTestPoint with schema 1 that is FF FF 01 00 11 00 and then 17
    // characters.
    return U16(0xFFFF).U16(schema).U16(unsigned(name.size())).Text(name);
  }
};

/// A memory file that, like a file whose bytes are transformed on reading,
/// cannot tell how many bytes are left.
class CUnboundedMemFile : public CMemFile {
public:
  using CMemFile::CMemFile;
  // Without a limit the archive has nothing to hold a stored count against; a count that is too
  // large shows only when the data runs out.
  std::optional<uint64_t> GetReadLimit() const override { return std::nullopt; }
};

/// The bytes that \p write stores.
Bytes Store(const std::function<void(CArchive &)> &write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  // The archive buffers what it stores, so the file may still lack bytes until Close; GetData has
  // to come after it.
  ar.Close();
  return file.GetData();
}

} // namespace

/// A plain serial class with a non-versionable schema.
class CArchiveTestPoint : public CObject {
  KV_DECLARE_SERIAL(CArchiveTestPoint)
public:
  CArchiveTestPoint() = default;
  CArchiveTestPoint(int32_t x, int32_t y) : m_x(x), m_y(y) {}
  void Serialize(CArchive &ar) override {
    // Both branches must name the members in the same order, since the eight bytes carry no field
    // marks.
    if (ar.IsStoring())
      ar << m_x << m_y;
    else
      ar >> m_x >> m_y;
  }
  int32_t m_x = 0;
  int32_t m_y = 0;
};

/// A point of a derived class, for kind checks.
class CArchiveTestNamedPoint : public CArchiveTestPoint {
  KV_DECLARE_SERIAL(CArchiveTestNamedPoint)
};

/// A versionable class with a string, an owned child and a typed array.
class CArchiveTestNode : public CObject {
  KV_DECLARE_SERIAL(CArchiveTestNode)
public:
  void Serialize(CArchive &ar) override {
    if (ar.IsStoring()) {
      ar << m_name;
      // A missing child is stored as a null record of two zero bytes. A present one runs this
      // method again for the child, so a chain of nodes nests one level per node.
      ar.WriteObject(m_child.get());
      ar.WriteArray(m_values);
      return;
    }
    // Reading the schema also uses it up. The second call records that: after a load the first
    // field holds the stored schema and the second unsigned(-1).
    m_schemaSeen = ar.GetObjectSchema();
    m_schemaSeenAgain = ar.GetObjectSchema();
    ar >> m_name;
    // The child is owned by this node alone, so it is read as a new object; a record that refers
    // back to an object already read raises instead of giving it a second owner.
    m_child = ar.ReadNewObjectAs<CArchiveTestNode>();
    ar.ReadArray(m_values);
  }
  std::string m_name;
  std::unique_ptr<CArchiveTestNode> m_child;
  std::vector<double> m_values;
  unsigned m_schemaSeen = 0;
  unsigned m_schemaSeenAgain = 0;
};

/// Known at run time but not storable.
class CArchiveTestDynamic : public CObject {
  KV_DECLARE_DYNAMIC(CArchiveTestDynamic)
};

// These must match the class names exactly, as they are compared with the names the archive
// writes; the length of kNodeName also enters a size computed further down.
static const std::string kPointName = "CArchiveTestPoint";
static const std::string kNodeName = "CArchiveTestNode";

// The points have a fixed schema, so a record with another number than 1 is refused. The node's
// schema is versionable: 5 is what gets stored, and other stored numbers are accepted on loading.
KV_IMPLEMENT_SERIAL(CArchiveTestPoint, CObject, 1)
KV_IMPLEMENT_SERIAL(CArchiveTestNamedPoint, CArchiveTestPoint, 1)
KV_IMPLEMENT_SERIAL(CArchiveTestNode, CObject, VERSIONABLE_SCHEMA | 5)
KV_IMPLEMENT_DYNAMIC(CArchiveTestDynamic, CObject)

//===----------------------------------------------------------------------===//
// Values, counts, strings
//===----------------------------------------------------------------------===//

TEST(CArchiveTest, FixedSizeValuesAreLittleEndian) {
  // One value of each width, 42 bytes in total (1+1+2+2+4+4+8+8+4+8). The negative integers show
  // two's complement, -2 as FE FF, and the floating-point values their IEEE bits, 1.0f
  // (0x3F800000) as 00 00 80 3F.
  Bytes bytes = Store([](CArchive &ar) {
    ar << int8_t(-1) << uint8_t(2) << int16_t(-2) << uint16_t(0x1234) << int32_t(-3)
       << uint32_t(0x01020304) << int64_t(-4) << uint64_t(0x0102030405060708ull) << 1.0f << 1.0;
  });
  Bytes expected = {0xFF, 0x02, 0xFE, 0xFF, 0x34, 0x12, 0xFD, 0xFF, 0xFF, 0xFF, 0x04, 0x03,
                    0x02, 0x01, 0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0x07,
                    0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};
  EXPECT_EQ(bytes, expected);

  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  int8_t a;
  uint8_t b;
  int16_t c;
  uint16_t d;
  int32_t e;
  uint32_t f;
  int64_t g;
  uint64_t h;
  float i;
  double j;
  ar >> a >> b >> c >> d >> e >> f >> g >> h >> i >> j;
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, -2);
  EXPECT_EQ(d, 0x1234);
  EXPECT_EQ(e, -3);
  EXPECT_EQ(f, 0x01020304u);
  EXPECT_EQ(g, -4);
  EXPECT_EQ(h, 0x0102030405060708ull);
  EXPECT_EQ(i, 1.0f);
  EXPECT_EQ(j, 1.0);
  // The ten reads used up all 42 bytes, so even a single further byte has to raise.
  EXPECT_THROW(ar >> a, CArchiveException);
}

// A count takes the shortest of three forms, and the highest value of a form is the escape to the
// next. So 0xFFFE fits in two bytes, but 0xFFFF needs FF FF and then 32 bits, and 0xFFFFFFFF needs
// both escapes and then 64 bits, 14 bytes in all. 0x123456789 exceeds 32 bits and takes that last
// form too.
TEST(CArchiveTest, CountEncodings) {
  struct Case {
    uint64_t count;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {0x00, 0x00}},
      {0xFFFE, {0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {0xFFFFFFFEu, {0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
      {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
      {0x123456789ull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x89, 0x67, 0x45, 0x23, 1, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    Bytes bytes = Store([&](CArchive &ar) { ar.WriteCount(c.count); });
    EXPECT_EQ(bytes, c.bytes) << c.count;
    // Read back from a file that cannot tell its length: no bound applies.
    CUnboundedMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    EXPECT_EQ(ar.ReadCount(), c.count);
  }
}

TEST(CArchiveTest, CountBeyondTheBytesLeftIsRefused) {
  // Both escapes followed by the 64-bit value 0xFFFFFFFF. The count itself is complete; it is
  // refused because some four billion elements cannot fit in the ten bytes behind it.
  Bytes bytes = ByteBuilder().U16(0xFFFF).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0).bytes;
  bytes.resize(bytes.size() + 10, 0x41); // ten bytes follow
  {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    try {
      ar.ReadCount();
      FAIL() << "no exception";
    } catch (const CArchiveException &e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
  }
  // The same from a file on disk, whose length the archive asks for.
  std::string path = (std::filesystem::temp_directory_path() / "kvcount-XXXXXX").string();
  // mkstemp replaces the X's in place, so it needs the string's writable buffer, and afterwards
  // path names the file it created.
  int fd = ::mkstemp(path.data());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
  CFile file;
  ASSERT_TRUE(file.Open(path, CFile::modeRead));
  CArchive ar(&file, CArchive::load);
  EXPECT_THROW(ar.ReadCount(), CArchiveException);
  // The archive lives on until the end of the test, past the closing of the file. Aborting it
  // first keeps its destructor from working on a closed file.
  ar.Abort();
  file.Close();
  std::filesystem::remove(path);
}

TEST(CArchiveTest, OversizedArraysAndStringsRaiseWithoutAHugeAllocation) {
  // The count 0xFFFFFFFE in the 32-bit form. As doubles that would be about 34 GB, while the ten
  // bytes that follow hold one double and a quarter of the next.
  Bytes arrayBytes = ByteBuilder().U16(0xFFFF).U32(0xFFFFFFFEu).bytes;
  arrayBytes.resize(arrayBytes.size() + 10, 0);
  // A string's length starts with one byte: 0xFF leads to 16 bits, and 0xFFFF there leads to 32
  // bits.
  Bytes stringBytes = ByteBuilder().U8(0xFF).U16(0xFFFF).U32(0xFFFFFFFEu).bytes;
  stringBytes.resize(stringBytes.size() + 10, 'a');
  // 0xFFFE in the 16-bit place marks a string of 16-bit units; its length then starts over from
  // the one-byte form.
  Bytes wideBytes = ByteBuilder().U8(0xFF).U16(0xFFFE).U8(0xFF).U16(0xFFFF).U32(0xFFFFFFFEu).bytes;
  wideBytes.resize(wideBytes.size() + 10, 'a');
  // The longest length form, low word first, gives 2^63 characters, with no character behind it.
  Bytes hugeString = ByteBuilder().U8(0xFF).U16(0xFFFF).U32(0xFFFFFFFFu).U32(0).U32(0x80000000u).bytes;

  auto expectEnd = [](CFile &file, const std::function<void(CArchive &)> &read) {
    CArchive ar(&file, CArchive::load);
    try {
      read(ar);
      ADD_FAILURE() << "no exception";
    } catch (const CArchiveException &e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
  };
  // Declared outside the reader so that its capacity can still be examined after the exception has
  // left ReadArray.
  std::vector<double> doubles;
  auto readDoubles = [&](CArchive &ar) {
    // Gives up earlier storage, so that the capacity checked below comes from this read and not
    // from the one before.
    doubles.clear();
    doubles.shrink_to_fit();
    ar.ReadArray(doubles);
  };
  auto readString = [](CArchive &ar) { ar.ReadString(); };
  for (const Bytes *bytes : {&arrayBytes, &stringBytes, &wideBytes, &hugeString}) {
    // The address tells the array case from the three string cases; naming std::function gives
    // both branches one type.
    auto read = bytes == &arrayBytes ? std::function<void(CArchive &)>(readDoubles) : readString;
    CMemFile bounded(*bytes);
    expectEnd(bounded, read);
    // Without a known bound the data is stored as it arrives and runs out.
    CUnboundedMemFile unbounded(*bytes);
    expectEnd(unbounded, read);
    // The bound is about a million doubles, or 8 MB, far below what the stored count would have
    // asked for.
    EXPECT_LT(doubles.capacity(), 1u << 20); // grown as data arrived, not from the count
  }
}

// One byte serves up to 254 characters and 16 bits up to 65533. 65534 would be 0xFFFE, the mark of
// a wide string, so from there on the length takes 32 bits: 70000 is 0x11170, stored as 70 11 01
// 00 behind the two escapes.
TEST(CArchiveTest, StringLengthForms) {
  struct Case {
    size_t length;
    Bytes prefix;
  };
  const Case cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {300, {0xFF, 0x2C, 0x01}},
      {65533, {0xFF, 0xFD, 0xFF}},
      {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const Case &c : cases) {
    std::string text(c.length, 'x');
    // The running alphabet makes a lost, doubled or shifted block visible, which a string of equal
    // characters would hide.
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = char('a' + i % 26);
    Bytes bytes = Store([&](CArchive &ar) { ar << text; });
    // This has to stop the test on failure, because the iterator arithmetic below relies on the
    // prefix being there.
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(c.prefix.size())), c.prefix) << c.length;
    EXPECT_EQ(std::string(bytes.begin() + long(c.prefix.size()), bytes.end()), text);
    for (bool bounded : {true, false}) {
      std::unique_ptr<CMemFile> file =
          bounded ? std::make_unique<CMemFile>(bytes) : std::make_unique<CUnboundedMemFile>(bytes);
      CArchive ar(file.get(), CArchive::load);
      std::string back;
      ar >> back;
      EXPECT_EQ(back, text) << c.length;
    }
  }
}

TEST(CArchiveTest, StringBytesStayAsTheyAre) {
  // The explicit length keeps the zero byte and what follows it; without it the text would end
  // after the first letter. The last byte is not valid UTF-8, so any conversion on the way would
  // show.
  std::string text("a\0b\xC3\xA9\xFF", 6);
  Bytes bytes = Store([&](CArchive &ar) { ar << text; });
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  EXPECT_EQ(ar.ReadString(), text);
}

TEST(CArchiveTest, WideStringsAreReadAsUtf8) {
  // Builds the wide mark FF FE FF, then the number of 16-bit units (not bytes) in the usual length
  // form, then the units. The 16-bit length used here serves up to 65533 units.
  auto wide = [](const std::vector<unsigned> &units) {
    ByteBuilder b;
    b.U8(0xFF).U16(0xFFFE);
    if (units.size() < 255)
      b.U8(unsigned(units.size()));
    else
      b.U8(0xFF).U16(unsigned(units.size()));
    for (unsigned unit : units)
      b.U16(unit);
    return b.bytes;
  };
  struct Case {
    std::vector<unsigned> units;
    std::string utf8;
  };
  // A valid pair joins into one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600, four bytes in UTF-8. Each surrogate without its partner becomes U+FFFD (EF BF BD).
  // The literal before "B" is split because B is a hex digit and would otherwise be drawn into the
  // escape.
  const Case cases[] = {
      {{}, ""},
      {{'A', 0xE9, 0x20AC}, "A\xC3\xA9\xE2\x82\xAC"},              // A, e acute, euro sign
      {{0xD83D, 0xDE00, '!'}, "\xF0\x9F\x98\x80!"},                  // a surrogate pair
      {{0xD800, 'B'}, "\xEF\xBF\xBD" "B"},                           // high surrogate alone
      {{'C', 0xDC00}, "C\xEF\xBF\xBD"},                              // low surrogate alone
      {{0xD800}, "\xEF\xBF\xBD"},                                    // high surrogate at the end
      {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},                // pair in the wrong order
  };
  for (const Case &c : cases) {
    CMemFile file(wide(c.units));
    CArchive ar(&file, CArchive::load);
    EXPECT_EQ(ar.ReadString(), c.utf8);
  }
  // The 16-bit length form of a wide string, followed by more data.
  std::vector<unsigned> units(300, 0x3B1); // Greek alpha
  Bytes bytes = wide(units);
  // Byte 3 follows the three-byte mark; 0xFF there confirms that 300 units took the 16-bit length
  // form.
  ASSERT_EQ(bytes[3], 0xFF);
  bytes.push_back(0x2A);
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  std::string text = ar.ReadString();
  // Each alpha takes two bytes in UTF-8, so 300 units give 600. Reading 0x2A next shows that the
  // reader stopped exactly at the end of the units.
  EXPECT_EQ(text.size(), 600u);
  EXPECT_EQ(text.substr(0, 2), "\xCE\xB1");
  uint8_t next;
  ar >> next;
  EXPECT_EQ(next, 0x2A);
}

//===----------------------------------------------------------------------===//
// Objects
//===----------------------------------------------------------------------===//

TEST(CArchiveTest, ObjectRecordsAndReferences) {
  // An object reference is the bare index, a class reference the index with 0x8000 added. The null
  // record and the repeated point use up no index, which is why the node's class gets 4 after the
  // second point got 3.
  CArchiveTestPoint first(1, 2);
  CArchiveTestPoint second(3, 4);
  CArchiveTestNode node;
  node.m_name = "n";
  Bytes bytes = Store([&](CArchive &ar) {
    ar.WriteObject(&first);
    ar.WriteObject(&second);
    ar.WriteObject(nullptr);
    ar.WriteObject(&first);
    ar.WriteObject(&node);
  });
  Bytes expected = ByteBuilder()
                       .NewClass(kPointName, 1) // class index 1
                       .I32(1).I32(2)           // object index 2
                       .U16(0x8001)             // class reference
                       .I32(3).I32(4)           // object index 3
                       .U16(0)                  // null
                       .U16(2)                  // the first point again
                       .NewClass(kNodeName, 5)  // class index 4, versionable mark dropped
                       .U8(1).Text("n").U16(0).U16(0) // name, no child, no values
                       .bytes;
  EXPECT_EQ(bytes, expected);

  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  std::unique_ptr<CArchiveTestPoint> p1(ar.ReadObjectAs<CArchiveTestPoint>());
  std::unique_ptr<CArchiveTestPoint> p2(ar.ReadObjectAs<CArchiveTestPoint>());
  EXPECT_EQ(ar.ReadObject(KV_RUNTIME_CLASS(CArchiveTestPoint)), nullptr);
  // This is a second pointer to the object p1 owns, so it stays a raw pointer; another unique_ptr
  // would delete the point twice.
  CArchiveTestPoint *again = ar.ReadObjectAs<CArchiveTestPoint>();
  // Without an expected class an object of any serial class is accepted.
  std::unique_ptr<CObject> n(ar.ReadObject(nullptr));
  ASSERT_TRUE(p1 && p2 && n);
  EXPECT_EQ(p1->m_x, 1);
  EXPECT_EQ(p1->m_y, 2);
  EXPECT_EQ(p2->m_x, 3);
  EXPECT_EQ(again, p1.get());
  EXPECT_EQ(n->GetRuntimeClass(), KV_RUNTIME_CLASS(CArchiveTestNode));
  EXPECT_EQ(static_cast<CArchiveTestNode *>(n.get())->m_name, "n");
}

TEST(CArchiveTest, SchemaOfTheObjectBeingRead) {
  // Versionable: any stored schema is accepted and handed to the reader once;
  // later objects of the class get the schema of the class record.
  Bytes bytes = ByteBuilder()
                    .NewClass(kNodeName, 2).U8(0).U16(0).U16(0)
                    .U16(0x8001).U8(0).U16(0).U16(0)
                    .bytes;
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  EXPECT_EQ(ar.GetObjectSchema(), unsigned(-1)); // no object being read
  auto first = ar.ReadNewObjectAs<CArchiveTestNode>();
  auto second = ar.ReadNewObjectAs<CArchiveTestNode>();
  // The record's schema 2 reaches the reader, not the 5 the class is registered with. The second
  // object has just a class reference and gets the same 2.
  EXPECT_EQ(first->m_schemaSeen, 2u);
  EXPECT_EQ(first->m_schemaSeenAgain, unsigned(-1));
  EXPECT_EQ(second->m_schemaSeen, 2u);
  EXPECT_EQ(ar.GetObjectSchema(), unsigned(-1));
  // A schema set by hand is also good for one read.
  ar.SetObjectSchema(9);
  EXPECT_EQ(ar.GetObjectSchema(), 9u);
  EXPECT_EQ(ar.GetObjectSchema(), unsigned(-1));
}

TEST(CArchiveTest, ExpectedBaseAcceptsDerivedObjects) {
  CArchiveTestNamedPoint named;
  named.m_x = 5;
  Bytes bytes = Store([&](CArchive &ar) { ar.WriteObject(&named); });
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  // The record names the derived class, and that class is what gets created; the expected base is
  // a check on the kind, not the type to build.
  std::unique_ptr<CArchiveTestPoint> point(ar.ReadObjectAs<CArchiveTestPoint>());
  ASSERT_TRUE(point);
  EXPECT_EQ(point->GetRuntimeClass(), KV_RUNTIME_CLASS(CArchiveTestNamedPoint));
  EXPECT_EQ(point->m_x, 5);
}

TEST(CArchiveTest, DamagedObjectRecordsRaise) {
  // Each case holds `sound` sound records followed by a damaged one.
  struct Case {
    const char *what;
    Bytes bytes;
    int sound;
    // Null accepts any class, so that the case can fail for its own reason alone.
    const CRuntimeClass *expected;
    CArchiveException::ECause cause;
  };
  const CRuntimeClass *point = KV_RUNTIME_CLASS(CArchiveTestPoint);
  const CRuntimeClass *node = KV_RUNTIME_CLASS(CArchiveTestNode);
  // Takes index 1 for its class and 2 for the object. The cases behind it build on that: 0x8002
  // asks for a class where an object stands, and 1 for an object where a class stands.
  const Bytes onePoint = ByteBuilder().NewClass(kPointName, 1).I32(0).I32(0).bytes;
  auto afterPoint = [&](const ByteBuilder &more) {
    Bytes bytes = onePoint;
    bytes.insert(bytes.end(), more.bytes.begin(), more.bytes.end());
    return bytes;
  };
  // In the big form the tag 0x7FFF is followed by 32 bits whose top bit marks a class, so 0x12345
  // is an object index and 0x80012345 a class index. The truncated class name announces 17
  // characters and supplies five; the truncated record ends after the first of a point's two
  // numbers.
  const Case cases[] = {
      {"unknown class", ByteBuilder().NewClass("CNoSuchClass", 1).bytes, 0, nullptr,
       CArchiveException::badClass},
      {"dynamic class", ByteBuilder().NewClass("CArchiveTestDynamic", 0xFFFF).bytes, 0, nullptr,
       CArchiveException::badClass},
      {"empty class name", ByteBuilder().NewClass("", 1).bytes, 0, nullptr,
       CArchiveException::badClass},
      {"long class name", ByteBuilder().NewClass(std::string(300, 'C'), 1).bytes, 0, nullptr,
       CArchiveException::badClass},
      {"wrong kind", onePoint, 0, node, CArchiveException::badClass},
      {"wrong kind by class reference", afterPoint(ByteBuilder().U16(0x8001).I32(0).I32(0)), 1,
       node, CArchiveException::badClass},
      {"wrong kind by object reference", afterPoint(ByteBuilder().U16(2)), 1, node,
       CArchiveException::badClass},
      {"schema of a fixed class", ByteBuilder().NewClass(kPointName, 2).I32(0).I32(0).bytes, 0,
       point, CArchiveException::badSchema},
      {"class index never stored", ByteBuilder().U16(0x8005).bytes, 0, nullptr,
       CArchiveException::badIndex},
      {"class index zero", ByteBuilder().U16(0x8000).bytes, 0, nullptr,
       CArchiveException::badIndex},
      {"class index naming an object", afterPoint(ByteBuilder().U16(0x8002)), 1, nullptr,
       CArchiveException::badIndex},
      {"object index never stored", ByteBuilder().U16(7).bytes, 0, nullptr,
       CArchiveException::badIndex},
      {"object index naming a class", afterPoint(ByteBuilder().U16(1)), 1, nullptr,
       CArchiveException::badIndex},
      {"big object index never stored", ByteBuilder().U16(0x7FFF).U32(0x12345).bytes, 0, nullptr,
       CArchiveException::badIndex},
      {"big class index never stored", ByteBuilder().U16(0x7FFF).U32(0x80012345u).bytes, 0,
       nullptr, CArchiveException::badIndex},
      {"truncated class name", ByteBuilder().U16(0xFFFF).U16(1).U16(17).Text("CArch").bytes, 0,
       nullptr, CArchiveException::endOfFile},
      {"truncated record", ByteBuilder().NewClass(kPointName, 1).I32(1).bytes, 0, nullptr,
       CArchiveException::endOfFile},
  };
  for (const Case &c : cases) {
    CMemFile file(c.bytes);
    CArchive ar(&file, CArchive::load);
    std::vector<std::unique_ptr<CObject>> owned;
    // Reading the sound records fills the archive's index table for the damaged one. It happens
    // outside the try block, so an exception from a sound record cannot pass for the expected one.
    for (int i = 0; i < c.sound; ++i)
      owned.emplace_back(ar.ReadNewObject(nullptr));
    try {
      ar.ReadObject(c.expected);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const CArchiveException &e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.what << ": " << e.what();
    }
  }
}

// ReadNewObject hands the object to a new owner. The second record is only a reference to index 2,
// and returning it would leave two owners of one point, so it raises, where ReadObject would
// return the same pointer again.
TEST(CArchiveTest, ReadNewObjectRefusesASecondReference) {
  CArchiveTestPoint point(1, 1);
  Bytes bytes = Store([&](CArchive &ar) {
    ar.WriteObject(&point);
    ar.WriteObject(&point);
  });
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  auto first = ar.ReadNewObjectAs<CArchiveTestPoint>();
  ASSERT_TRUE(first);
  try {
    ar.ReadNewObjectAs<CArchiveTestPoint>();
    FAIL() << "no exception";
  } catch (const CArchiveException &e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
  }
}

TEST(CArchiveTest, StoringAClassThatIsNotSerialRaises) {
  CArchiveTestDynamic dynamic;
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  try {
    // The class is refused while storing already; a record naming it could not be loaded, as the
    // "dynamic class" case above shows.
    ar.WriteObject(&dynamic);
    FAIL() << "no exception";
  } catch (const CArchiveException &e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badClass);
  }
}

TEST(CArchiveTest, IndicesFrom0x7FFFUseTheBigTag) {
  // Class 1, points at 2 .. 0x8001: the last point's index needs the big tag,
  // and so does the node class (0x8002) when it is referenced again.
  std::vector<CArchiveTestPoint> points(0x8000);
  for (size_t i = 0; i < points.size(); ++i)
    points[i].m_x = int32_t(i);
  CArchiveTestNode nodeA;
  CArchiveTestNode nodeB;
  Bytes bytes = Store([&](CArchive &ar) {
    for (const CArchiveTestPoint &p : points)
      ar.WriteObject(&p);
    ar.WriteObject(&points[0x7FFC]); // index 0x7FFE: still the short form
    ar.WriteObject(&points.back());  // index 0x8001
    ar.WriteObject(&nodeA);          // class 0x8002, object 0x8003
    ar.WriteObject(&nodeB);          // class reference in the big form
  });
  // The last four records, counted from the end: a short reference (2), a big reference (2 + 4), a
  // new class (6, the name and an empty node of 5) and a big class reference with another empty
  // node (6 + 5). With the 16 letters of kNodeName that makes 46 bytes.
  size_t pointsEnd = bytes.size() - (2 + 6 + (6 + kNodeName.size() + 5) + (6 + 5));
  Bytes tail(bytes.begin() + long(pointsEnd), bytes.end());
  Bytes expected = ByteBuilder()
                       .U16(0x7FFE)
                       .U16(0x7FFF).U32(0x8001)
                       .NewClass(kNodeName, 5).U8(0).U16(0).U16(0)
                       .U16(0x7FFF).U32(0x80008002u).U8(0).U16(0).U16(0)
                       .bytes;
  EXPECT_EQ(tail, expected);

  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  std::vector<std::unique_ptr<CArchiveTestPoint>> read;
  for (size_t i = 0; i < points.size(); ++i)
    read.emplace_back(ar.ReadObjectAs<CArchiveTestPoint>());
  // Both references return points that the vector already owns, so the results are compared and
  // not kept.
  EXPECT_EQ(ar.ReadObjectAs<CArchiveTestPoint>(), read[0x7FFC].get());
  EXPECT_EQ(ar.ReadObjectAs<CArchiveTestPoint>(), read.back().get());
  EXPECT_EQ(read.back()->m_x, 0x7FFF);
  auto a = ar.ReadNewObjectAs<CArchiveTestNode>();
  auto b = ar.ReadNewObjectAs<CArchiveTestNode>();
  EXPECT_TRUE(a && b && a != b);
}

TEST(CArchiveTest, NestingIsBounded) {
  // Builds a chain of depth nodes, the root included, which is why the loop starts at 1. Each
  // child is serialized inside its parent, so the nesting on loading equals the number of nodes.
  auto chain = [](unsigned depth) {
    auto root = std::make_unique<CArchiveTestNode>();
    CArchiveTestNode *tail = root.get();
    for (unsigned i = 1; i < depth; ++i) {
      tail->m_child = std::make_unique<CArchiveTestNode>();
      tail = tail->m_child.get();
    }
    return Store([&](CArchive &ar) { ar.WriteObject(root.get()); });
  };
  {
    CMemFile file(chain(CArchive::kMaxObjectDepth));
    CArchive ar(&file, CArchive::load);
    EXPECT_TRUE(ar.ReadNewObjectAs<CArchiveTestNode>());
  }
  // One node more than the limit. Storing it still works; it is the reader that stops, before
  // damaged data could drive the recursion without end.
  CMemFile file(chain(CArchive::kMaxObjectDepth + 1));
  CArchive ar(&file, CArchive::load);
  EXPECT_THROW(ar.ReadNewObjectAs<CArchiveTestNode>(), CArchiveException);
}

//===----------------------------------------------------------------------===//
// Arrays, truncation, buffering
//===----------------------------------------------------------------------===//

TEST(CArchiveTest, TypedArrays) {
  std::vector<double> doubles = {1.0, -0.5, 2.0};
  std::vector<float> floats = {0.25f};
  std::vector<int32_t> empty;
  Bytes bytes = Store([&](CArchive &ar) {
    ar.WriteArray(doubles);
    ar.WriteArray(floats);
    ar.WriteArray(empty);
  });
  // Each array is its count and then the bare elements. A double appears as two words, low word
  // first: 1.0 is 0 and 0x3FF00000, -0.5 is 0 and 0xBFE00000.
  Bytes expected = ByteBuilder()
                       .U16(3)
                       .U32(0).U32(0x3FF00000)
                       .U32(0).U32(0xBFE00000)
                       .U32(0).U32(0x40000000)
                       .U16(1).U32(0x3E800000)
                       .U16(0)
                       .bytes;
  EXPECT_EQ(bytes, expected);
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  // The targets hold old values to show that ReadArray replaces the contents instead of appending,
  // down to an empty array emptying its target.
  std::vector<double> d = {9.0};
  std::vector<float> f;
  std::vector<int32_t> e = {1, 2};
  ar.ReadArray(d);
  ar.ReadArray(f);
  ar.ReadArray(e);
  EXPECT_EQ(d, doubles);
  EXPECT_EQ(f, floats);
  EXPECT_TRUE(e.empty());
}

TEST(CArchiveTest, LargeArrayRoundTrip) {
  std::vector<double> values(100000);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = double(i) * 0.5;
  Bytes bytes = Store([&](CArchive &ar) { ar.WriteArray(values); });
  // 100000 is above 0xFFFE, so the count takes six bytes, followed by 800000 bytes of elements.
  EXPECT_EQ(bytes.size(), 6 + values.size() * 8);
  for (bool bounded : {true, false}) {
    std::unique_ptr<CMemFile> file =
        bounded ? std::make_unique<CMemFile>(bytes) : std::make_unique<CUnboundedMemFile>(bytes);
    CArchive ar(file.get(), CArchive::load);
    std::vector<double> back;
    ar.ReadArray(back);
    EXPECT_EQ(back, values);
  }
}

namespace {

/// Stores several objects with strings, arrays, references and a null.
Bytes SeveralObjects() {
  CArchiveTestPoint a(1, 2);
  CArchiveTestPoint b(3, 4);
  CArchiveTestNode node;
  // 300 characters push the length into its 16-bit form, so that the truncation test also cuts
  // through an escaped length.
  node.m_name = std::string(300, 'n');
  node.m_values = {1.5, 2.5};
  node.m_child = std::make_unique<CArchiveTestNode>();
  node.m_child->m_name = "child";
  return Store([&](CArchive &ar) {
    ar << int32_t(23);
    // Counts the four object records including the repeated point, but not the null; the reader
    // depends on this when it takes one off.
    ar.WriteCount(4);
    ar.WriteObject(&a);
    ar.WriteObject(&node);
    ar.WriteObject(&b);
    ar.WriteObject(&a);
    ar.WriteObject(nullptr);
    ar << std::string("end");
  });
}

/// Reads what SeveralObjects stored.
void ReadSeveralObjects(CArchive &ar) {
  int32_t version;
  ar >> version;
  uint64_t count = ar.ReadCount();
  std::vector<std::unique_ptr<CObject>> owned;
  // The first three records are new objects and get owners here. The fourth refers to the first
  // point, so it must go through ReadObject; ReadNewObject would raise on it.
  for (uint64_t i = 0; i < count - 1; ++i)
    owned.emplace_back(ar.ReadNewObject(nullptr));
  EXPECT_EQ(ar.ReadObject(KV_RUNTIME_CLASS(CArchiveTestPoint)), owned[0].get());
  EXPECT_EQ(ar.ReadObject(nullptr), nullptr);
  EXPECT_EQ(ar.ReadString(), "end");
}

} // namespace

TEST(CArchiveTest, TruncationAtEveryOffsetRaises) {
  Bytes full = SeveralObjects();
  {
    CMemFile file(full);
    CArchive ar(&file, CArchive::load);
    ReadSeveralObjects(ar);
    // The full data is read to its last byte, so every shorter prefix lacks something the reader
    // needs. The loop below rests on this.
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
  }
  for (size_t length = 0; length < full.size(); ++length) {
    Bytes prefix(full.begin(), full.begin() + long(length));
    for (bool bounded : {true, false}) {
      std::unique_ptr<CMemFile> file =
          bounded ? std::make_unique<CMemFile>(prefix) : std::make_unique<CUnboundedMemFile>(prefix);
      CArchive ar(file.get(), CArchive::load);
      EXPECT_THROW(ReadSeveralObjects(ar), CArchiveException) << "length " << length;
    }
  }
}

TEST(CArchiveTest, LoadingFlushHandsUnreadBytesBack) {
  CMemFile file(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  CArchive ar(&file, CArchive::load);
  uint16_t word;
  ar >> word;
  EXPECT_EQ(word, 0x0201);
  // The position of the file runs ahead of that of the archive: two bytes were asked for, but all
  // ten were fetched.
  EXPECT_EQ(file.GetPosition(), 10u); // the buffer took everything
  ar.Flush();
  // Eight of the ten bytes were unread, so the file goes back from 10 to 2.
  EXPECT_EQ(file.GetPosition(), 2u);
  file.Seek(5, CFile::begin); // the file may be moved after a flush
  uint8_t byte;
  // The flush emptied the buffer, so this read fetches from the new position, where offset 5 holds
  // the value 6.
  ar >> byte;
  EXPECT_EQ(byte, 6);
  ar.Close();
  // Close hands unread bytes back as well: one byte was read from offset 5, so the file ends up at
  // 6.
  EXPECT_EQ(file.GetPosition(), 6u);
  EXPECT_EQ(ar.GetFile(), nullptr);
}

TEST(CArchiveTest, StoringBuffersUntilFlushOrClose) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    EXPECT_EQ(ar.GetFile(), &file);
    ar << uint32_t(7);
    // The four bytes are still in the archive's buffer; code that looks at the file before a flush
    // or close sees nothing of them.
    EXPECT_EQ(file.GetLength(), 0u);
    ar.Flush();
    EXPECT_EQ(file.GetLength(), 4u);
    std::vector<uint8_t> big(10000, 0xAB); // larger than the buffer
    ar.Write(big.data(), big.size());
    ar << uint8_t(1);
  } // destruction closes
  EXPECT_EQ(file.GetLength(), 4u + 10000 + 1);
  // The block starts behind the four bytes already flushed, so its last byte is at 4 + 9999 and
  // the single byte written later comes after it.
  EXPECT_EQ(file.GetData()[4 + 9999], 0xAB);
  EXPECT_EQ(file.GetData().back(), 1);
  {
    CArchive ar(&file, CArchive::store);
    ar << uint32_t(9);
    // Without this the destructor would write the four buffered bytes.
    ar.Abort(); // nothing written
  }
  EXPECT_EQ(file.GetLength(), 4u + 10000 + 1);
}

TEST(CArchiveTest, DestructionDuringAnExceptionWritesNothing) {
  CMemFile file;
  try {
    CArchive ar(&file, CArchive::store);
    ar << uint32_t(7);
    // Unwinding destroys the archive with four bytes still buffered. Unlike on a normal exit from
    // the scope they are dropped, so a save that fails does not put its remainder into the file.
    throw CArchiveException(CArchiveException::genericException);
  } catch (const CArchiveException &) {
  }
  EXPECT_EQ(file.GetLength(), 0u);
}

TEST(CArchiveTest, WrongDirectionRaises) {
  CMemFile file(Bytes{1, 2});
  CArchive loading(&file, CArchive::load);
  try {
    // The cause describes the archive and not the attempt: writing to a loading archive is
    // readOnly, reading from a storing one writeOnly.
    loading << uint8_t(1);
    FAIL() << "no exception";
  } catch (const CArchiveException &e) {
    EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
  }
  CMemFile out;
  CArchive storing(&out, CArchive::store);
  uint8_t byte;
  try {
    storing >> byte;
    FAIL() << "no exception";
  } catch (const CArchiveException &e) {
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
  // A missing file is refused in the constructor, with an exception for bad arguments instead of
  // an archive error.
  EXPECT_THROW(CArchive(nullptr, CArchive::load), CInvalidArgException);
}
