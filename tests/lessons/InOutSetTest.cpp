//===- InOutSetTest.cpp - Patterns and name sets --------------------------===//
//
// The expected record bytes are built from the record tables with
// ByteBuilder, independently of the Serialize code under test.
//
//===----------------------------------------------------------------------===//

#include "lessons/InOutSet.h"
#include "lessons/InOutNameSet.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "tests/support/ByteBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

/// The bytes Serialize writes for \p object (no object tag).
Bytes StoreRecord(CObject &object) {
  // The record is written by calling Serialize directly, so it starts with the object's own data
  // and carries neither class name nor schema.
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  object.Serialize(ar);
  // The archive is closed before the bytes are taken, so that nothing is left in its buffer.
  ar.Close();
  return file.GetData();
}

/// The bytes WriteObject writes for \p object (with its class record).
Bytes StoreObject(const CObject &object) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  ar.WriteObject(&object);
  ar.Close();
  return file.GetData();
}

// The bytes must start with a class record, as those of StoreObject do; the bare record of
// StoreRecord can't be read this way. The caller owns the pattern.
std::unique_ptr<CInOutSet> LoadPatternObject(const Bytes &bytes) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  return ar.ReadNewObjectAs<CInOutSet>();
}

/// A pattern with the given values.
std::unique_ptr<CInOutSet> MakePattern(const std::vector<double> &inputs,
                                       const std::vector<double> &outputs) {
  auto pattern = std::make_unique<CInOutSet>();
  for (double v : inputs)
    pattern->AddInput(v);
  for (double v : outputs)
    pattern->AddOutput(v);
  return pattern;
}

//===----------------------------------------------------------------------===//
// CInOutSet
//===----------------------------------------------------------------------===//

TEST(InOutSetTest, NewPatternHasNoValuesAndTheDefaultTexts) {
  CInOutSet pattern;
  EXPECT_EQ(pattern.GetInputCount(), 0u);
  EXPECT_EQ(pattern.GetOutputCount(), 0u);
  EXPECT_EQ(pattern.GetName(), "New Pattern");
  EXPECT_EQ(pattern.GetComment(), "---");
}

TEST(InOutSetTest, AccessPastTheEndReadsZeroAndWritesNothing) {
  // Three inputs make index 3 the first one past the end, and 5 lies well beyond it. Writes there
  // must be dropped and must not lengthen the array.
  auto pattern = MakePattern({1.0, 2.0, 3.0}, {4.0});
  EXPECT_EQ(pattern->GetInput(5), 0.0);
  EXPECT_EQ(pattern->GetInput(3), 0.0);
  EXPECT_EQ(pattern->GetOutput(1), 0.0);
  pattern->SetInput(5, 1.0);
  pattern->SetInput(3, 1.0);
  pattern->SetOutput(1, 9.0);
  EXPECT_EQ(pattern->GetInputs(), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(pattern->GetOutputs(), (std::vector<double>{4.0}));
  pattern->SetInput(2, -7.5);
  pattern->SetOutput(0, 0.5);
  EXPECT_EQ(pattern->GetInput(2), -7.5);
  EXPECT_EQ(pattern->GetOutput(0), 0.5);
}

TEST(InOutSetTest, NegativeIndicesRaiseInvalidArgument) {
  auto pattern = MakePattern({1.0}, {2.0});
  // A negative index raises an exception, unlike one past the end, which is ignored. The four
  // accessors are collected as calls so that a failure names the one that didn't throw.
  std::vector<std::function<void()>> calls = {
      [&] { pattern->GetInput(-1); },
      [&] { pattern->GetOutput(-1); },
      [&] { pattern->SetInput(-1, 1.0); },
      [&] { pattern->SetOutput(-1, 1.0); },
  };
  for (size_t i = 0; i < calls.size(); ++i)
    EXPECT_THROW(calls[i](), CInvalidArgException) << "call " << i;
  EXPECT_EQ(pattern->GetInput(0), 1.0);
  EXPECT_EQ(pattern->GetOutput(0), 2.0);
}

TEST(InOutSetTest, ResizingAddsZerosAndDropsFromTheEnd) {
  auto pattern = MakePattern({1.0, 2.0, 3.0}, {4.0});
  // The inputs shrink from 3 to 1 and keep the first value, while the outputs grow from 1 to 3 and
  // get zeros behind the old one.
  pattern->SetInputCount(1);
  pattern->SetOutputCount(3);
  EXPECT_EQ(pattern->GetInputs(), (std::vector<double>{1.0}));
  EXPECT_EQ(pattern->GetOutputs(), (std::vector<double>{4.0, 0.0, 0.0}));
}

TEST(InOutSetTest, CopyTakesTextsAndBothArrays) {
  auto source = MakePattern({1.0, 2.0}, {3.0, 4.0, 5.0});
  source->SetName("A");
  source->SetComment("B");
  // The target starts with more inputs and fewer outputs than the source, so the copy has to
  // shorten one array and lengthen the other.
  auto target = MakePattern({9.0, 9.0, 9.0, 9.0}, {});
  target->Copy(*source);
  EXPECT_EQ(target->GetName(), "A");
  EXPECT_EQ(target->GetComment(), "B");
  EXPECT_EQ(target->GetInputs(), source->GetInputs());
  EXPECT_EQ(target->GetOutputs(), source->GetOutputs());
  // A later change to the source must not show in the target: the copy holds its own values.
  source->SetInput(0, 100.0);
  EXPECT_EQ(target->GetInput(0), 1.0);
}

TEST(InOutSetTest, RecordHoldsTextsThenCountedDoubles) {
  auto pattern = MakePattern({1.5, -2.0}, {0.25});
  ByteBuilder expected;
  // This order is the file format: name, comment, inputs, outputs, each array led by its count.
  // Changing it would make stored patterns unreadable.
  expected.Str("New Pattern").Str("---");
  expected.Count(2).F64(1.5).F64(-2.0);
  expected.Count(1).F64(0.25);
  EXPECT_EQ(StoreRecord(*pattern), expected.Get());

  // As an object, the record follows the new-class record with schema 3.
  ByteBuilder object;
  object.NewClass("CInOutSet", 3).Append(expected.Get());
  EXPECT_EQ(StoreObject(*pattern), object.Get());
}

TEST(InOutSetTest, LongNameUsesTheSixteenBitLengthForm) {
  CInOutSet pattern;
  // A length of 300 doesn't fit into one byte, so the record starts with the marker 0xFF and then
  // the length in 16 bits, low byte first: 300 = 0x012C gives 2C 01.
  pattern.SetName(std::string(300, 'x'));
  Bytes bytes = StoreRecord(pattern);
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0x2C);
  EXPECT_EQ(bytes[2], 0x01);

  std::unique_ptr<CInOutSet> read = LoadPatternObject(StoreObject(pattern));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetName(), std::string(300, 'x'));
}

TEST(InOutSetTest, RecordRoundTripsThroughAnArchiveObject) {
  // 1e-300 is too small for a float and would come back as 0, so the comparison also proves that
  // the values are stored as doubles.
  auto pattern = MakePattern({1e-300, -0.0, 123456.789}, {3.0, -4.0});
  pattern->SetName("Pattern Name");
  pattern->SetComment("a comment");
  std::unique_ptr<CInOutSet> read = LoadPatternObject(StoreObject(*pattern));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetName(), "Pattern Name");
  EXPECT_EQ(read->GetComment(), "a comment");
  EXPECT_EQ(read->GetInputs(), pattern->GetInputs());
  EXPECT_EQ(read->GetOutputs(), pattern->GetOutputs());
}

TEST(InOutSetTest, OlderSchemasHoldFloatsWidenedToDoubles) {
  // Only schema 3 holds doubles; 4 is read as floats just like 1 and 2. The test values are exact
  // in binary, so widening them changes nothing and they can be compared for equality.
  for (unsigned schema : {1u, 2u, 4u}) {
    ByteBuilder bytes;
    bytes.NewClass("CInOutSet", schema).Str("old").Str("c");
    bytes.Count(2).F32(0.5f).F32(0.25f);
    bytes.Count(1).F32(-1.5f);
    std::unique_ptr<CInOutSet> read = LoadPatternObject(bytes.Get());
    ASSERT_TRUE(read) << "schema " << schema;
    EXPECT_EQ(read->GetInputs(), (std::vector<double>{0.5, 0.25})) << "schema " << schema;
    EXPECT_EQ(read->GetOutputs(), (std::vector<double>{-1.5})) << "schema " << schema;
    EXPECT_EQ(read->GetName(), "old");
  }
}

TEST(InOutSetTest, TruncatedRecordRaisesAndLeavesThePatternUnchanged) {
  auto original = MakePattern({1.0, 2.0}, {3.0});
  Bytes full = StoreRecord(*MakePattern({7.0, 8.0}, {9.0}));
  // Every proper prefix of the record is damaged.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    CMemFile file(Bytes(full.begin(), full.begin() + cut));
    CArchive ar(&file, CArchive::load);
    // A bare record has no class record to supply the schema, so it is set by hand; the values
    // would otherwise not be known to be doubles.
    ar.SetObjectSchema(CInOutSet::kSchema);
    EXPECT_THROW(original->Serialize(ar), CArchiveException) << "cut " << cut;
    // In the late cuts the new texts and inputs can be read in full before the data ends. They
    // must not reach the pattern, so loading may change it only once the whole record has been
    // read.
    EXPECT_EQ(original->GetInputs(), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(original->GetOutputs(), (std::vector<double>{3.0}));
    EXPECT_EQ(original->GetName(), "New Pattern");
  }
}

TEST(InOutSetTest, HugeCountInADamagedRecordIsRefused) {
  ByteBuilder bytes;
  bytes.NewClass("CInOutSet", 3).Str("n").Str("c");
  // The 16-bit count 0xFFFF says that a 32-bit count follows, here 2147483647 doubles or about 16
  // GB, while only one double is there. The load has to end in an archive exception and not in a
  // failed allocation.
  bytes.U16(0xFFFF).U32(0x7FFFFFFF).F64(1.0);
  CMemFile file(bytes.Get());
  CArchive ar(&file, CArchive::load);
  EXPECT_THROW(ar.ReadNewObjectAs<CInOutSet>(), CArchiveException);
}

//===----------------------------------------------------------------------===//
// CInOutNameSet
//===----------------------------------------------------------------------===//

TEST(InOutNameSetTest, AccessPastTheEndReadsEmptyAndWritesNothing) {
  CInOutNameSet names;
  EXPECT_EQ(names.GetOutputName(0), "");
  EXPECT_EQ(names.GetInputName(3), "");
  // Setting a name never adds a column. The list is still empty, so the name is dropped, just as
  // index 1 is below when there is one input name.
  names.SetOutputName(0, "x");
  EXPECT_EQ(names.GetOutputNameCount(), 0u);
  names.AddInputName("A");
  names.SetInputName(0, "B");
  names.SetInputName(1, "C");
  EXPECT_EQ(names.GetInputNames(), (std::vector<std::string>{"B"}));
}

TEST(InOutNameSetTest, NegativeIndicesRaiseInvalidArgument) {
  CInOutNameSet names;
  names.AddInputName("A");
  names.AddOutputName("B");
  // Each list has a name at index 0, so it is the negative index alone that makes these calls
  // throw, for reading and writing alike.
  EXPECT_THROW(names.GetInputName(-1), CInvalidArgException);
  EXPECT_THROW(names.GetOutputName(-1), CInvalidArgException);
  EXPECT_THROW(names.SetInputName(-1, "x"), CInvalidArgException);
  EXPECT_THROW(names.SetOutputName(-1, "x"), CInvalidArgException);
}

TEST(InOutNameSetTest, CountChangesNameNewColumnsByNumber) {
  CInOutNameSet names;
  names.AddInputName("X");
  // New names are numbered by their column, counting from 1 and including the columns already
  // there. X is column 1, so the added ones are 2 and 3; the empty output list below starts at 1.
  names.SetInputNameCount(3, "In ");
  EXPECT_EQ(names.GetInputNames(), (std::vector<std::string>{"X", "In 2", "In 3"}));
  // The prefix plays no part when the list gets shorter; names are dropped from the end and X
  // stays as it is.
  names.SetInputNameCount(1, "In ");
  EXPECT_EQ(names.GetInputNames(), (std::vector<std::string>{"X"}));
  names.SetOutputNameCount(2, "Out ");
  EXPECT_EQ(names.GetOutputNames(), (std::vector<std::string>{"Out 1", "Out 2"}));
}

TEST(InOutNameSetTest, RecordHoldsInputNamesThenOutputNames) {
  CInOutNameSet names;
  names.AddInputName("a");
  // An empty name still takes its place in the record, or the names after it would move to the
  // wrong columns.
  names.AddInputName("");
  names.AddOutputName("out");
  ByteBuilder expected;
  expected.Count(2).Str("a").Str("");
  expected.Count(1).Str("out");
  EXPECT_EQ(StoreRecord(names), expected.Get());

  // The names are read from the expected bytes and not from those just written, so reading is
  // checked independently of writing.
  CInOutNameSet read;
  CMemFile file(expected.Get());
  CArchive ar(&file, CArchive::load);
  read.Serialize(ar);
  EXPECT_EQ(read.GetInputNames(), names.GetInputNames());
  EXPECT_EQ(read.GetOutputNames(), names.GetOutputNames());
}

TEST(InOutNameSetTest, DamagedRecordLeavesTheNamesUnchanged) {
  CInOutNameSet names;
  names.AddInputName("keep");
  ByteBuilder bytes;
  // The input names are complete and the damage comes only in the output names. The name "new" has
  // been read by then but must not replace "keep", so neither list may change before both are
  // read.
  bytes.Count(1).Str("new").Count(2).Str("o1"); // the second output name is missing
  CMemFile file(bytes.Get());
  CArchive ar(&file, CArchive::load);
  EXPECT_THROW(names.Serialize(ar), CArchiveException);
  EXPECT_EQ(names.GetInputNames(), (std::vector<std::string>{"keep"}));
  EXPECT_EQ(names.GetOutputNameCount(), 0u);
}

TEST(InOutNameSetTest, CopyReplacesBothLists) {
  CInOutNameSet source;
  source.AddInputName("i1");
  source.AddOutputName("o1");
  source.AddOutputName("o2");
  CInOutNameSet target;
  // The target begins with five input names against one in the source, so any that were merely
  // overwritten in place would leave four behind.
  target.SetInputNameCount(5, "In ");
  target.Copy(source);
  EXPECT_EQ(target.GetInputNames(), source.GetInputNames());
  EXPECT_EQ(target.GetOutputNames(), source.GetOutputNames());
}

} // namespace
