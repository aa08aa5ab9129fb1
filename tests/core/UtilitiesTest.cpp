//===- UtilitiesTest.cpp - Paths, number text, separators, lists, engine --===//

#include "core/Utilities.h"

#include "platform/Archive.h"
#include "platform/DrawContext.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "support/GermanLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <list>
#include <random>
#include <thread>

namespace {

// The engine's first value as the program loads it, drawn before any test.
const uint32_t kFirstEngineValueAtLoad = g_randomEngine();

//===----------------------------------------------------------------------===//
// Paths
//===----------------------------------------------------------------------===//

struct SPathCase {
  const char *path;
  const char *folder;
  const char *name;
  // Expected result when the extension is dropped: the text up to the last dot, so a.b.kvn gives
  // a.b. A name whose only dot comes first, like .kvn, is kept whole.
  const char *nameWithoutExtension;
};

TEST(PathHelpers, SplitAtLastSlash) {
  // The rows cover a dot in the folder part (dir.x/file has no extension), a trailing slash (empty
  // file name) and an empty path (three empty results).
  const SPathCase cases[] = {
      {"/home/u/Nets/a.kvn", "/home/u/Nets", "a.kvn", "a"},
      {"Nets/a.b.kvn", "Nets", "a.b.kvn", "a.b"},
      {"a.kvn", "", "a.kvn", "a"},
      // A path whose only slash is its first character has no folder and is
      // its own file name.
      {"/a.kvn", "", "/a.kvn", "/a"},
      {"Nets/", "Nets", "", ""},
      {"Nets/.kvn", "Nets", ".kvn", ".kvn"},
      {"dir.x/file", "dir.x", "file", "file"},
      {"", "", "", ""},
  };
  for (const SPathCase &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetPathFolder(c.path), c.folder);
    EXPECT_EQ(GetPathFileName(c.path, false), c.name);
    EXPECT_EQ(GetPathFileName(c.path, true), c.nameWithoutExtension);
  }
}

// The extension is whatever follows the last dot, slashes included, so /a.dir/file gives dir/file
// here, whereas GetPathFileName looks for the dot in the file name alone.
TEST(PathHelpers, FileExtensionSearchesWholeText) {
  const std::pair<const char *, const char *> cases[] = {
      {"picture.tif", "tif"}, {"noextension", ""}, {"/a.dir/file", "dir/file"},
      {"archive.tar.gz", "gz"}, {"trailing.", ""},  {"", ""},
  };
  for (const auto &[name, extension] : cases)
    EXPECT_EQ(GetFileExtension(name), extension) << name;
}

//===----------------------------------------------------------------------===//
// CSV separators
//===----------------------------------------------------------------------===//

class CsvSeparatorTest : public ::testing::Test {
protected:
  // The separators are global state that outlives a test. Clearing them before and after keeps a
  // pair set by one test from deciding what the next one reads.
  void SetUp() override { ResetCsvSeparators(); }
  void TearDown() override { ResetCsvSeparators(); }
};

TEST_F(CsvSeparatorTest, SetAcceptsOnlyValidPairs) {
  struct SCase {
    const char *list;
    const char *decimal;
    bool accepted;
  };
  // Rejected pairs break one of these rules: each separator is exactly one character, the two
  // differ, neither is a space, and the decimal separator is not a letter. A tab is accepted as
  // list separator.
  const SCase cases[] = {
      {";", ",", true},   {"\t", ".", true},   {",", ".", true},
      {",", ",", false},  {" ", ".", false},   {";", ";;", false},
      {";", "x", false},  {";", " ", false},   {";;", ",", false},
      {"", ".", false},   {";", "", false},    {".", ".", false},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.list << "' '" << c.decimal << "'");
    // Each row starts from a known pair, so a rejected call must leave both settings as they were.
    // No row uses the bar, so a list separator stored by mistake would show.
    ASSERT_TRUE(SetCsvSeparators("|", "."));
    EXPECT_EQ(SetCsvSeparators(c.list, c.decimal), c.accepted);
    EXPECT_EQ(GetCsvListSeparator(), c.accepted ? c.list : "|");
    EXPECT_EQ(GetCsvDecimalSeparator(), c.accepted ? c.decimal : ".");
  }
}

TEST_F(CsvSeparatorTest, EmptySettingsFillFromCLocale) {
  // The locale has to be in place before the first getter runs, because that call fills the
  // settings SetUp emptied.
  ProcessLocale locale("C");
  EXPECT_EQ(GetCsvDecimalSeparator(), ".");
  EXPECT_EQ(GetCsvListSeparator(), ";");
}

TEST_F(CsvSeparatorTest, EmptySettingsFillFromUserLocaleAndStay) {
  REQUIRE_GERMAN_LOCALE();
  {
    // Only the environment names the user's locale; the process stays "C".
    ProcessLocale locale(german, GermanLocale::Folder());
    // With the process back in the C locale, its own decimal separator is a point. The comma
    // expected next can therefore only come from the user's locale named in the environment.
    setlocale(LC_ALL, "C");
    EXPECT_EQ(GetCsvDecimalSeparator(), ",");
    EXPECT_EQ(GetCsvListSeparator(), ";");
  }
  // The values found stay when the locale changes.
  EXPECT_EQ(GetCsvDecimalSeparator(), ",");
  EXPECT_EQ(GetCsvListSeparator(), ";");
}

// A locale name that cannot be found falls back to the point, the same answer as for the C locale.
TEST(LocaleDecimalSeparator, UnknownLocaleGivesPoint) {
  EXPECT_EQ(GetLocaleDecimalSeparator("xx_NOWHERE.UTF-8"), ".");
  EXPECT_EQ(GetLocaleDecimalSeparator("C"), ".");
}

TEST(CsvSeparatorThreads, ConcurrentGetAndSet) {
  // Starting from empty settings lets a reader's first call, which has to fill them, run at the
  // same time as a writer's store.
  ResetCsvSeparators();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is copied because the loop changes t while the threads run. Even numbers
    // write and odd numbers read, which gives two of each.
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        if (t % 2 == 0) {
          SetCsvSeparators(i % 2 ? ";" : "\t", i % 2 ? "," : ".");
          continue;
        }
        // The two getters are separate calls, so a writer may switch pairs between them and the
        // reader may see a tab with a comma. Only the length of each text is checked for that
        // reason.
        std::string list = GetCsvListSeparator();
        std::string decimal = GetCsvDecimalSeparator();
        EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(decimal.size(), 1u);
      }
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  // This test does not use the fixture, so it has to clear the settings itself.
  ResetCsvSeparators();
}

//===----------------------------------------------------------------------===//
// Number text
//===----------------------------------------------------------------------===//

struct SParseCase {
  const char *text;
  // The character read as decimal point. Each occurrence counts as a point, which is why a second
  // one ends the number.
  char separator;
  double expected;
};

// Text without a number gives 0, an incomplete exponent is ignored (1e gives 1), overflow gives a
// signed infinity and underflow gives 0. Both locale tests run the same rows, so the results may
// not depend on the process locale.
const SParseCase kParseCases[] = {
    {"3,25", ',', 3.25},
    {"1,234,5", ',', 1.234}, // "1.234.5": conversion stops at the second point
    {"3.25", ',', 3.25},     // a point stays a point
    {"1;5", ';', 1.5},
    {"abc", '.', 0.0},
    {"", ',', 0.0},
    {"   ", '.', 0.0},
    {" \t\n-2.5e3xyz", '.', -2500.0},
    {"+1.5", '.', 1.5},
    {"+-1", '.', 0.0},
    {"--1", '.', 0.0},
    {".5", '.', 0.5},
    {",5", ',', 0.5},
    {"5.", '.', 5.0},
    {"1e", '.', 1.0},
    {"1e+", '.', 1.0},
    {"0x1A", '.', 26.0},
    {"0x", '.', 0.0},
    {"0xg", '.', 0.0},
    {"1e400", '.', std::numeric_limits<double>::infinity()},
    {"-1e400", '.', -std::numeric_limits<double>::infinity()},
    {"1e-400", '.', 0.0},
    {"1e99999", '.', std::numeric_limits<double>::infinity()},
    {"1e-99999", '.', 0.0},
    {"inf", '.', std::numeric_limits<double>::infinity()},
    {"-Infinity", '.', -std::numeric_limits<double>::infinity()},
    {"12345678901234567890", '.', 12345678901234567890.0},
};

void ExpectParseCases() {
  for (const SParseCase &c : kParseCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' with '" << c.separator << "'");
    // No row expects -99, so a call that returns without storing a result fails the comparison.
    double value = -99.0;
    // Success is expected even for empty or non-numeric text, so the return value does not tell a
    // caller whether a number was found.
    EXPECT_TRUE(ParseNumber(c.text, value, c.separator));
    EXPECT_EQ(value, c.expected);
  }
  double value = -99.0;
  // NaN is unequal to itself and would fail EXPECT_EQ, so it is checked outside the table.
  EXPECT_TRUE(ParseNumber("nan", value, '.'));
  EXPECT_TRUE(std::isnan(value));
}

TEST(ParseNumber, ReadsLikeStrtodInCLocale) { ExpectParseCases(); }

TEST(ParseNumber, SameResultsUnderGermanProcessLocale) {
  REQUIRE_GERMAN_LOCALE();
  ProcessLocale locale(german, GermanLocale::Folder());
  // If the locale could not be set, the rows would run under the old one and the test would pass
  // without showing anything new.
  ASSERT_TRUE(locale.ok());
  ExpectParseCases();
}

TEST(ParseNumber, AgreesWithStrtodOnFormattedValues) {
  std::mt19937 engine(7);
  // Powers of ten from -300 to 300 stay within the range of normal doubles, so no value overflows
  // or loses digits as a denormal.
  std::uniform_real_distribution<double> exponent(-300.0, 300.0);
  for (int i = 0; i < 2000; ++i) {
    double original = std::pow(10.0, exponent(engine)) * (i % 2 ? -1.0 : 1.0);
    char text[64];
    // Seventeen significant digits are enough to identify a double, so reading the text back must
    // give exactly the original value.
    std::snprintf(text, sizeof(text), "%.17g", original);
    double value = 0.0;
    ParseNumber(text, value, '.');
    ASSERT_EQ(value, std::strtod(text, nullptr)) << text;
    ASSERT_EQ(value, original) << text;
  }
}

struct SFormatCase {
  double value;
  char separator;
  const char *expected;
};

// Values carry at most 15 significant digits without trailing zeros. The exponent form starts at
// exponent 15 or below -4: 100000 is written out, while 1e20 and 1e-5 are not.
const SFormatCase kFormatCases[] = {
    {0.1, ',', "0,1"},
    {1e20, ',', "1e+20"},
    {-2.5, ',', "-2,5"},
    {0.0, '.', "0"},
    {1.0 / 3.0, '.', "0.333333333333333"},
    {123456789012345678.0, ',', "1,23456789012346e+17"},
    {1e-5, '.', "1e-05"},
    {100000.0, '.', "100000"},
};

void ExpectFormatCases() {
  for (const SFormatCase &c : kFormatCases)
    EXPECT_EQ(FormatDouble(c.value, c.separator), c.expected) << c.expected;
  // The exponent of 1234.5678 is 3, which is not below the 3 digits asked for, so the text takes
  // the exponent form.
  EXPECT_EQ(FormatDoubleDigits(1234.5678, 3), "1.23e+03");
  EXPECT_EQ(FormatDoubleDigits(0.5, 3), "0.5");
}

TEST(FormatDouble, SpecifiedTexts) { ExpectFormatCases(); }

TEST(FormatDouble, SameTextsUnderGermanProcessLocale) {
  REQUIRE_GERMAN_LOCALE();
  ProcessLocale locale(german, GermanLocale::Folder());
  ASSERT_TRUE(locale.ok());
  ExpectFormatCases();
}

// "%.15g" and "%.<n>g" as printf gives them in the C locale.
TEST(FormatDouble, AgreesWithPrintf) {
  // snprintf takes its decimal point from the process locale, so the C locale is fixed here to
  // make the expected texts use a point.
  ProcessLocale locale("C");
  std::mt19937 engine(11);
  std::uniform_real_distribution<double> exponent(-30.0, 30.0);
  for (int i = 0; i < 2000; ++i) {
    double value = std::pow(10.0, exponent(engine)) * (i % 3 ? 1.0 : -1.0);
    char expected[512];
    std::snprintf(expected, sizeof(expected), "%.15g", value);
    ASSERT_EQ(FormatDouble(value, '.'), expected);
    // Digit counts run from 0 to 39. Zero is treated as 1 by the g format, and counts above 17
    // print digits of the exact binary value.
    int digits = i % 40;
    std::snprintf(expected, sizeof(expected), "%.*g", digits, value);
    ASSERT_EQ(FormatDoubleDigits(value, uint8_t(digits)), expected) << digits;
  }
  char expected[512];
  // 255 is the largest count a uint8_t holds. The exponent 308 is above it, so the text has the
  // exponent form and its 262 characters fit the buffer.
  std::snprintf(expected, sizeof(expected), "%.255g", -1.7976931348623157e308);
  EXPECT_EQ(FormatDoubleDigits(-1.7976931348623157e308, 255), expected);
}

TEST(IntegerText, DecimalDigits) {
  EXPECT_EQ(UIntToString(0), "0");
  EXPECT_EQ(UIntToString(42), "42");
  EXPECT_EQ(UIntToString(4294967295u), "4294967295");
  EXPECT_EQ(Int64ToString(0), "0");
  EXPECT_EQ(Int64ToString(-1), "-1");
  EXPECT_EQ(Int64ToString(std::numeric_limits<int64_t>::max()),
            "9223372036854775807");
  // The smallest value has no positive counterpart in 64 bits, so a conversion that simply negates
  // its input would overflow here.
  EXPECT_EQ(Int64ToString(std::numeric_limits<int64_t>::min()),
            "-9223372036854775808");
}

// Tabs go first, wherever they stand, then spaces at both ends. The order matters for a space,
// tab, space and x: trimming first would leave the inner space at the front. Line breaks are not
// blanks and stop the trimming.
TEST(TrimBlanks, RemovesTabsThenOuterBlanks) {
  const std::pair<const char *, const char *> cases[] = {
      {"\t a\tb  ", "ab"}, {"", ""},        {"   ", ""},    {"\t\t", ""},
      {" a b ", "a b"},    {"\n x \n", "\n x \n"}, {" \t x", "x"},
  };
  for (const auto &[input, expected] : cases) {
    std::string text = input;
    TrimBlanks(text);
    EXPECT_EQ(text, expected) << "'" << input << "'";
  }
}

//===----------------------------------------------------------------------===//
// String lists
//===----------------------------------------------------------------------===//

struct SNumberCase {
  std::vector<std::string> source;
  std::vector<std::string> expected;
  // Expected return value: how many entries were given a number.
  size_t numbered;
};

// Only source entries are compared, with case respected. In the second row the last a (2) has no
// earlier equal in the source, so it stays, although the result then holds that text twice.
TEST(NumberDuplicateStrings, NumbersRepeatsOfEarlierSourceEntries) {
  const SNumberCase cases[] = {
      {{"Lesson", "Lesson", "Lesson"}, {"Lesson", "Lesson (2)", "Lesson (3)"}, 2},
      {{"a", "a", "a (2)"}, {"a", "a (2)", "a (2)"}, 1},
      {{"a", "A", "b", "a"}, {"a", "A", "b", "a (2)"}, 1},
      {{}, {}, 0},
      {{"x"}, {"x"}, 0},
  };
  for (const SNumberCase &c : cases) {
    // The five old entries outnumber those of each row, so leftovers would show if the destination
    // were not fully replaced.
    std::vector<std::string> destination = {"old", "old", "old", "old", "old"};
    EXPECT_EQ(NumberDuplicateStrings(c.source, destination), c.numbered);
    EXPECT_EQ(destination, c.expected);
  }
}

// Comparison must use the texts as they were before the call. Had the second entry already been
// overwritten with a (2), the third would count as its repeat and the last would become a (2)
// instead of a (3).
TEST(NumberDuplicateStrings, SameVectorAsSourceAndDestination) {
  std::vector<std::string> strings = {"a", "a", "a (2)", "a"};
  EXPECT_EQ(NumberDuplicateStrings(strings, strings), 2u);
  EXPECT_EQ(strings, (std::vector<std::string>{"a", "a (2)", "a (2)", "a (3)"}));
}

// Offers just the two calls the fill needs. The stale item shows whether old content is removed
// before the new strings are added.
struct SFakeComboBox {
  std::vector<std::string> items = {"stale"};
  int removeCalls = 0;
  void RemoveAllItems() {
    items.clear();
    ++removeCalls;
  }
  void AddItem(const std::string &item) { items.push_back(item); }
};

TEST(FillToolbarComboBox, ReplacesItemsWithNumberedStrings) {
  SFakeComboBox box;
  EXPECT_EQ(FillToolbarComboBox({"Net", "Net", "Other"}, box), 1u);
  EXPECT_EQ(box.removeCalls, 1);
  EXPECT_EQ(box.items, (std::vector<std::string>{"Net", "Net (2)", "Other"}));
  // An empty list still clears the box, so the items from the previous call must be gone.
  EXPECT_EQ(FillToolbarComboBox({}, box), 0u);
  EXPECT_TRUE(box.items.empty());
}

//===----------------------------------------------------------------------===//
// Object lists
//===----------------------------------------------------------------------===//

struct SCounted {
  explicit SCounted(int id, int *deleted) : m_id(id), m_deleted(deleted) {}
  // Virtual, so deleting through an SCounted pointer also runs the derived destructor. Each
  // destructor body adds one, so an SDerivedCounted object counts twice.
  virtual ~SCounted() { ++*m_deleted; }
  int32_t GetID() const { return m_id; }
  int32_t m_id;
  // Points to the test's own counter, which must outlive the object; the tests declare the counter
  // before any object that uses it.
  int *m_deleted;
};

struct SDerivedCounted : SCounted {
  using SCounted::SCounted;
  ~SDerivedCounted() override { ++*m_deleted; }
};

TEST(ObjectLists, DeleteObjectsSkipsNullAndEmpties) {
  int deleted = 0;
  std::list<SCounted *> list = {new SCounted(1, &deleted), nullptr,
                                new SDerivedCounted(2, &deleted)};
  DeleteListObjects(list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(deleted, 3); // the derived object ran both destructors

  deleted = 0;
  std::vector<SCounted *> array = {nullptr, new SCounted(3, &deleted)};
  DeleteArrayObjects(array);
  EXPECT_TRUE(array.empty());
  EXPECT_EQ(deleted, 1);
}

TEST(ObjectLists, AddTailUniqueComparesIdentity) {
  int deleted = 0;
  SCounted a(1, &deleted), b(1, &deleted);
  std::list<SCounted *> list;
  EXPECT_TRUE(AddTailUnique(list, &a));
  EXPECT_FALSE(AddTailUnique(list, &a));
  EXPECT_TRUE(AddTailUnique(list, &b)); // equal content, other object
  EXPECT_EQ(list, (std::list<SCounted *>{&a, &b}));
}

TEST(ObjectLists, FindNodeByIdReturnsFirstMatch) {
  int deleted = 0;
  SCounted a(5, &deleted), b(7, &deleted), c(7, &deleted);
  // The leading null entry must be passed over without asking it for an ID. Two objects share ID
  // 7, so the result also shows which of them is found.
  std::list<SCounted *> list = {nullptr, &a, &b, &c};
  auto found = FindNodeByID(list, 7);
  ASSERT_NE(found, list.end());
  EXPECT_EQ(*found, &b);
  EXPECT_EQ(FindNodeByID(list, 6), list.end());
  std::list<SCounted *> empty;
  EXPECT_EQ(FindNodeByID(empty, 5), empty.end());
}

TEST(SerializeRect, FourLittleEndianInt32InEdgeOrder) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    // The values make each property visible: a negative number, four distinct bytes for the byte
    // order, and the smallest int, written as a subtraction because its magnitude does not fit a
    // positive int.
    CRect rect(1, -2, 0x01020304, -0x7fffffff - 1);
    SerializeRect(ar, rect);
    ar.Close();
  }
  const std::vector<uint8_t> expected = {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,
                                         4, 3, 2, 1, 0,    0,    0,    0x80};
  EXPECT_EQ(file.GetData(), expected);

  // Loading starts from the listed bytes, not from the file just written, so matching errors in
  // storing and loading cannot cancel out.
  CMemFile input(expected);
  CArchive ar(&input, CArchive::load);
  CRect rect;
  SerializeRect(ar, rect);
  EXPECT_EQ(rect, CRect(1, -2, 0x01020304, -0x7fffffff - 1));
}

TEST(SerializeRect, TruncatedArchiveLeavesRectUnchanged) {
  // Fourteen bytes hold three whole values and half of the fourth. The failure comes only at the
  // last read, so the rectangle may be assigned only after all four have arrived.
  CMemFile input(std::vector<uint8_t>{9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 6, 0});
  CArchive ar(&input, CArchive::load);
  CRect rect(10, 20, 30, 40);
  EXPECT_THROW(SerializeRect(ar, rect), CArchiveException);
  EXPECT_EQ(rect, CRect(10, 20, 30, 40));
}

//===----------------------------------------------------------------------===//
// The Mersenne Twister and UniformRandomInt
//===----------------------------------------------------------------------===//

class RandomEngineTest : public ::testing::Test {
protected:
  // The engine is shared by the whole program; seeding without an argument returns it to its
  // default state for whatever runs next.
  void TearDown() override { g_randomEngine.seed(); }
};

TEST_F(RandomEngineTest, HoldsDefaultSeedAtLoad) {
  // The stored value was drawn while the program loaded, so the seeds set by other tests cannot
  // affect it.
  EXPECT_EQ(kFirstEngineValueAtLoad, std::mt19937()());
}

TEST_F(RandomEngineTest, SeedsByStandardRoutine) {
  for (uint32_t seed : {0u, 5489u, 123456789u, 4294967295u}) {
    g_randomEngine.seed(seed);
    std::mt19937 reference(seed);
    // The generator renews its 624 state words as a block, so 2000 draws take the comparison
    // through several renewals.
    for (int i = 0; i < 2000; ++i)
      ASSERT_EQ(g_randomEngine(), reference()) << "seed " << seed;
  }
}

TEST_F(RandomEngineTest, UniformRandomIntStaysInRange) {
  // The bound itself is a possible result, so 0 allows just one value. Bounds above 32 bits need
  // more than one engine value, and for the largest bound the number of results, max + 1, no
  // longer fits int64_t.
  for (int64_t max : {int64_t(0), int64_t(1), int64_t(6), int64_t(1) << 40,
                      std::numeric_limits<int64_t>::max()}) {
    for (int i = 0; i < 1000; ++i) {
      int64_t value = UniformRandomInt(max);
      ASSERT_GE(value, 0);
      ASSERT_LE(value, max);
    }
  }
}

TEST_F(RandomEngineTest, UniformRandomIntRejectsNegativeBound) {
  EXPECT_THROW(UniformRandomInt(-1), CInvalidArgException);
}

TEST_F(RandomEngineTest, UniformRandomIntIsUniform) {
  // A fixed seed makes the counts the same on each run, so the limit below cannot fail by chance.
  g_randomEngine.seed(2024);
  constexpr int kDraws = 60000;
  std::vector<int> counts(6, 0);
  for (int i = 0; i < kDraws; ++i)
    ++counts[size_t(UniformRandomInt(5))];
  double chiSquare = 0.0;
  for (int count : counts) {
    double difference = count - kDraws / 6.0;
    // Each of the six results is expected 10000 times, so a count of 10100 adds 100 * 100 / 10000
    // = 1 to the sum.
    chiSquare += difference * difference / (kDraws / 6.0);
  }
  EXPECT_LT(chiSquare, 20.5); // 5 degrees of freedom, p = 0.001
}

// Threads drawing at once take every engine value exactly once.
TEST_F(RandomEngineTest, ConcurrentDrawsTakeEachValueOnce) {
  constexpr int kThreads = 4;
  constexpr int kDrawsPerThread = 5000;
  g_randomEngine.seed(99);
  std::vector<std::vector<uint32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The outer vector already has its full size, and each thread appends only to its own inner
    // vector. The engine is thus the only object the threads contend for.
    threads.emplace_back([&drawn, t] {
      for (int i = 0; i < kDrawsPerThread; ++i)
        drawn[size_t(t)].push_back(g_randomEngine());
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  std::vector<uint32_t> all;
  for (const auto &values : drawn)
    all.insert(all.end(), values.begin(), values.end());
  std::mt19937 reference(99);
  std::vector<uint32_t> expected;
  for (size_t i = 0; i < all.size(); ++i)
    expected.push_back(reference());
  // The order in which threads get their turns is unknown, so both lists are sorted. They match
  // only if the 20000 draws are the first 20000 engine values, with none lost or handed out twice.
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

} // namespace
