//===- ArrayDefinitionTest.cpp - Neuron array and layer definitions -------===//
//
// Expected bytes are built from the record tables with the byte builder; the
// embedded neuron and link records are those the elements write themselves.
//
//===----------------------------------------------------------------------===//

#include "core/GraphObj.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronArrayDefinition.h"
#include "core/NeuronLayerDefinition.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "support/ArchiveBytes.h"
#include "support/ByteBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes a non-const reference because the same Serialize also loads. The archive is closed before
// the data is fetched, so the bytes are taken after writing has ended.
template <class T> std::vector<uint8_t> Store(T &object) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  object.Serialize(ar);
  ar.Close();
  return file.GetData();
}

/// Reads \p bytes into \p object; returns the number of bytes consumed.
template <class T> uint64_t Load(const std::vector<uint8_t> &bytes, T &object) {
  // The position is asked for after Flush and stands for what the object consumed, not for the
  // size of the input. The tests on unknown versions depend on this: they expect 4 from a much
  // longer record.
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  object.Serialize(ar);
  ar.Flush();
  return file.GetPosition();
}

/// Keeps the neuron and link defaults and the file version of other tests.
class ArrayDefinitionTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The three global states are saved before anything changes them. The version is then set to
    // the current one, so each test stores and loads its elements in the same format whatever ran
    // before.
    m_savedVersion = GetFileVersion();
    m_savedNeuronDefaults = GetNeuronDefaults();
    m_savedLinkDefaults = CLink::GetDefaults();
    SetFileVersion(kCurrentFileVersion);
  }
  void TearDown() override {
    SetNeuronDefaults(m_savedNeuronDefaults);
    // The link defaults are put back by way of a link that carries the saved values and is then
    // made the default. A member added to SLinkDefaults has to be copied here as well, or a
    // changed value would leak into later tests.
    CLink restore;
    restore.SetValue(m_savedLinkDefaults.weight);
    restore.SetLength(m_savedLinkDefaults.length);
    restore.m_locked = m_savedLinkDefaults.locked;
    restore.m_displayWeight = m_savedLinkDefaults.displayWeight;
    restore.SetAsDefault();
    SetFileVersion(m_savedVersion);
  }

  /// A neuron template that differs from a default neuron.
  static void Customise(CNeuron &neuron) {
    // These values let a test tell a template that was really read or copied from one that fell
    // back on the defaults.
    neuron.m_name = "Cell";
    neuron.m_neuronType = NT_OUTPUT;
    neuron.m_width = 60;
    neuron.m_actThres = 0.25;
  }

  static void ExpectDefaults(const CNeuronArrayDefinition &def) {
    EXPECT_EQ(def.m_dimX, 5);
    EXPECT_EQ(def.m_dimY, 5);
    EXPECT_EQ(def.m_distX, 60);
    EXPECT_EQ(def.m_distY, 60);
    EXPECT_FALSE(def.m_convolutionalThresholds);
    // The comparison is with a newly made neuron instead of fixed values, so it follows whatever
    // neuron defaults are in force at that moment.
    CNeuron fresh;
    EXPECT_TRUE(def.m_neuronPropTemplate.IsEqual(fresh));
  }

  // A placeholder until SetUp stores the real version.
  int32_t m_savedVersion = kNoFileVersion;
  SNeuronDefaults m_savedNeuronDefaults;
  SLinkDefaults m_savedLinkDefaults;
};

/// The bytes of an array definition record holding \p neuron's record.
std::vector<uint8_t> ArrayRecord(int32_t dimX, int32_t dimY, int32_t distX, int32_t distY,
                                 uint8_t convolutional, CNeuron &neuron) {
  // The record starts with version 1, four 32-bit numbers and one byte, which makes 4 + 16 + 1 =
  // 21 bytes before the neuron. The neuron's part comes from its own Serialize, so these tests pin
  // the layout around it and not the neuron's bytes.
  return ByteBuilder()
      .I32(1)
      .I32(dimX)
      .I32(dimY)
      .I32(distX)
      .I32(distY)
      .U8(convolutional)
      .Append(Store(neuron))
      .Get();
}

} // namespace

TEST_F(ArrayDefinitionTest, NewDefinitionsHaveTheDefaults) {
  CNeuronArrayDefinition array;
  ExpectDefaults(array);
  CNeuronLayerDefinition layer;
  ExpectDefaults(layer.m_arrayDef);
  EXPECT_EQ(layer.m_createMode, NLCM_MANUAL);
  EXPECT_EQ(layer.m_connectMode, MCM_FULL);
  CLink fresh;
  EXPECT_TRUE(layer.m_linkPropTemplate.IsEqual(fresh));
}

TEST_F(ArrayDefinitionTest, SetDefaultsTakesTheLatestElementDefaults) {
  CNeuronLayerDefinition layer;
  // Both values are moved away from their defaults, so the checks after SetDefaults can tell a
  // reset from a definition that was left alone.
  layer.m_arrayDef.m_dimX = 9;
  layer.m_connectMode = MCM_RAND;

  // Starts from the defaults in force, so just the three members assigned below differ.
  SNeuronDefaults neuronDefaults = GetNeuronDefaults();
  neuronDefaults.name = "Pixel";
  neuronDefaults.width = 30;
  neuronDefaults.locked = true;
  SetNeuronDefaults(neuronDefaults);
  CLink linkDefaults;
  linkDefaults.SetValue(-0.75);
  linkDefaults.SetLength(4);
  linkDefaults.SetAsDefault();

  // The layer was made before the defaults changed, so the new name, width, weight and length can
  // reach its templates only through this call.
  layer.SetDefaults();
  EXPECT_EQ(layer.m_arrayDef.m_dimX, 5);
  EXPECT_EQ(layer.m_connectMode, MCM_FULL);
  const CNeuron &neuron = layer.m_arrayDef.m_neuronPropTemplate;
  EXPECT_EQ(neuron.m_name, "Pixel");
  EXPECT_EQ(neuron.m_width, 30);
  EXPECT_TRUE(neuron.m_locked);
  EXPECT_EQ(layer.m_linkPropTemplate.GetValue(), -0.75);
  EXPECT_EQ(layer.m_linkPropTemplate.GetLength(), 4);
}

TEST_F(ArrayDefinitionTest, ArrayRecordBytes) {
  CNeuronArrayDefinition def;
  def.m_dimX = 3;
  def.m_dimY = 7;
  def.m_distX = 45;
  // A negative distance must be stored as it is, as a signed number and without clamping.
  def.m_distY = -2;
  def.m_convolutionalThresholds = true;
  Customise(def.m_neuronPropTemplate);
  EXPECT_EQ(Store(def), ArrayRecord(3, 7, 45, -2, 1, def.m_neuronPropTemplate));
}

TEST_F(ArrayDefinitionTest, ArrayRecordReading) {
  CNeuron neuron;
  Customise(neuron);
  struct SCase {
    uint8_t convolutionalByte;
    bool convolutional;
  };
  // Only the byte 1 counts as true. 2 and 255 must read as false, so a plain test for non-zero
  // would fail here.
  for (SCase c : {SCase{0, false}, SCase{1, true}, SCase{2, false}, SCase{255, false}}) {
    std::vector<uint8_t> bytes = ArrayRecord(8, 2, 90, 30, c.convolutionalByte, neuron);
    CNeuronArrayDefinition def;
    // The whole record must be consumed, since a byte too many or too few would shift whatever
    // follows it in a file.
    EXPECT_EQ(Load(bytes, def), bytes.size());
    EXPECT_EQ(def.m_dimX, 8);
    EXPECT_EQ(def.m_dimY, 2);
    EXPECT_EQ(def.m_distX, 90);
    EXPECT_EQ(def.m_distY, 30);
    EXPECT_EQ(def.m_convolutionalThresholds, c.convolutional) << int(c.convolutionalByte);
    EXPECT_TRUE(def.m_neuronPropTemplate.IsEqual(neuron));
  }
}

TEST_F(ArrayDefinitionTest, UnknownVersionReadsAsDefaultsAndConsumesOnlyTheVersion) {
  CNeuron neuron;
  Customise(neuron);
  for (int32_t version : {0, 2, -1}) {
    std::vector<uint8_t> bytes = ArrayRecord(8, 2, 90, 30, 1, neuron);
    // Overwrites the version at the start of the record, low byte first: 2 becomes 02 00 00 00 and
    // -1 becomes four bytes of FF. The rest of the record stays well formed, so the version alone
    // causes the fallback.
    bytes[0] = uint8_t(version & 0xFF);
    bytes[1] = bytes[2] = bytes[3] = uint8_t(version < 0 ? 0xFF : 0);
    CNeuronArrayDefinition def;
    // Differs from the default 5 and from the 8 in the record, so the check shows that the
    // definition is actively reset and neither left alone nor filled from the record.
    def.m_dimX = 11;
    EXPECT_EQ(Load(bytes, def), 4u) << version;
    ExpectDefaults(def);
  }
}

TEST_F(ArrayDefinitionTest, DamagedArrayRecordReadsAsDefaultsWithoutError) {
  CNeuron neuron;
  Customise(neuron);
  std::vector<uint8_t> full = ArrayRecord(8, 2, 90, 30, 1, neuron);
  // The cuts fall inside the version (2), inside m_dimY (10), right before the neuron (21), inside
  // the neuron (30) and before the last byte.
  for (size_t length : {size_t(2), size_t(10), size_t(21), size_t(30), full.size() - 1}) {
    std::vector<uint8_t> bytes(full.begin(), full.begin() + long(length));
    CNeuronArrayDefinition def;
    def.m_dimX = 11;
    // Running out of bytes must be handled within Serialize, so the caller sees defaults and no
    // exception.
    EXPECT_NO_THROW(Load(bytes, def)) << length;
    // Values read before the cut must not survive: with 10 bytes m_dimX has already arrived as 8,
    // yet 5 is expected.
    ExpectDefaults(def);
  }
}

TEST_F(ArrayDefinitionTest, LayerRecordBytesAndModes) {
  struct SCase {
    int32_t createMode, connectMode;
    uint8_t createByte, connectByte;
  };
  // The modes are 32-bit members but take one byte each in the record. In the last row 0x1FF is
  // stored as 0xFF, and 258, which is 0x102, as 2.
  const SCase cases[] = {
      {NLCM_MANUAL, MCM_GROUPED, 0, 3},
      {NLCM_AUTO, MCM_1_1, 1, 1},
      {0x1FF, 258, 0xFF, 2}, // only the low eight bits are kept
  };
  for (const SCase &c : cases) {
    CNeuronLayerDefinition layer;
    layer.m_arrayDef.m_dimX = 4;
    Customise(layer.m_arrayDef.m_neuronPropTemplate);
    layer.m_linkPropTemplate.SetValue(0.125);
    layer.m_linkPropTemplate.SetLength(3);
    layer.m_createMode = c.createMode;
    layer.m_connectMode = c.connectMode;

    // The embedded array record keeps its own version number, so two version fields stand at the
    // start, one for the layer and one for the array. The 5 and the two 60s are the defaults the
    // test leaves alone.
    std::vector<uint8_t> expected =
        ByteBuilder()
            .I32(1)
            .Append(ArrayRecord(4, 5, 60, 60, 0, layer.m_arrayDef.m_neuronPropTemplate))
            .Append(Store(layer.m_linkPropTemplate))
            .U8(c.createByte)
            .U8(c.connectByte)
            .Get();
    // Stops the test on a mismatch, because the reading part below uses the expected bytes as its
    // input.
    ASSERT_EQ(Store(layer), expected) << c.createMode;

    CNeuronLayerDefinition read;
    EXPECT_EQ(Load(expected, read), expected.size());
    // Compares with the stored byte and not with the original mode: 0x1FF comes back as 255, so
    // the upper bits are lost on a round trip.
    EXPECT_EQ(read.m_createMode, c.createByte);
    EXPECT_EQ(read.m_connectMode, c.connectByte);
    EXPECT_EQ(read.m_arrayDef.m_dimX, 4);
    EXPECT_TRUE(
        read.m_arrayDef.m_neuronPropTemplate.IsEqual(layer.m_arrayDef.m_neuronPropTemplate));
    EXPECT_TRUE(read.m_linkPropTemplate.IsEqual(layer.m_linkPropTemplate));
  }
}

TEST_F(ArrayDefinitionTest, LayerUnknownVersionOrDamageReadsAsDefaults) {
  CNeuronLayerDefinition source;
  source.m_arrayDef.m_dimY = 12;
  source.m_connectMode = MCM_GROUPED;
  source.m_linkPropTemplate.SetValue(2.0);
  std::vector<uint8_t> full = Store(source);

  std::vector<uint8_t> version2 = full;
  // Changes the low byte of the layer's own version and leaves the embedded array record at
  // version 1. Reading must stop after the first four bytes all the same.
  version2[0] = 2;
  CNeuronLayerDefinition fromVersion2;
  fromVersion2.m_createMode = NLCM_AUTO;
  EXPECT_EQ(Load(version2, fromVersion2), 4u);
  EXPECT_EQ(fromVersion2.m_createMode, NLCM_MANUAL);
  ExpectDefaults(fromVersion2.m_arrayDef);

  // Cut inside the matrix, inside the link and before the last mode byte:
  // the whole layer falls back on its defaults.
  for (size_t length : {size_t(12), size_t(30), full.size() - 5, full.size() - 1}) {
    std::vector<uint8_t> bytes(full.begin(), full.begin() + long(length));
    CNeuronLayerDefinition layer;
    // Values other than the defaults go in first, so a load that merely gave up without resetting
    // the layer would be noticed.
    layer.m_connectMode = MCM_RAND;
    layer.m_arrayDef.m_dimY = 12;
    EXPECT_NO_THROW(Load(bytes, layer)) << length;
    EXPECT_EQ(layer.m_connectMode, MCM_FULL) << length;
    ExpectDefaults(layer.m_arrayDef);
    CLink fresh;
    EXPECT_TRUE(layer.m_linkPropTemplate.IsEqual(fresh)) << length;
  }
}

// The settings file stores definitions as archive objects: the definition's
// own schema must not become the version its templates are read in.
TEST_F(ArrayDefinitionTest, DefinitionsReadAsObjectsReadTheirTemplatesInTheCurrentVersion) {
  CNeuronArrayDefinition array;
  array.m_dimX = 7;
  Customise(array.m_neuronPropTemplate);
  array.m_neuronPropTemplate.m_alphaElu = 2.5;
  CNeuronLayerDefinition layer;
  layer.m_arrayDef.m_distY = 90;
  Customise(layer.m_arrayDef.m_neuronPropTemplate);
  layer.m_linkPropTemplate.SetValue(-0.75);
  layer.m_linkPropTemplate.SetLength(4);
  layer.m_connectMode = MCM_GROUPED;
  const std::vector<uint8_t> bytes = StoreWith([&](CArchive &ar) {
    ar.WriteObject(&array);
    ar.WriteObject(&layer);
    // A marker behind the two objects. It reads back as 12345 only if both of them consumed
    // exactly the bytes they wrote.
    ar << int32_t(12345);
  });

  SetFileVersion(kCurrentFileVersion);
  std::unique_ptr<CNeuronArrayDefinition> readArray;
  std::unique_ptr<CNeuronLayerDefinition> readLayer;
  int32_t tail = 0;
  EXPECT_EQ(LoadWith(bytes,
                     [&](CArchive &ar) {
                       // Objects come back in the order in which they were written, the array
                       // first and then the layer.
                       readArray = ar.ReadNewObjectAs<CNeuronArrayDefinition>();
                       readLayer = ar.ReadNewObjectAs<CNeuronLayerDefinition>();
                       ar >> tail;
                     }),
            bytes.size());
  EXPECT_EQ(tail, 12345);
  // Reading the objects must also leave the global file version as it was, since later reads
  // depend on it.
  EXPECT_EQ(GetFileVersion(), kCurrentFileVersion);
  // The pointers are dereferenced below, so a failed read has to end the test here.
  ASSERT_TRUE(readArray);
  ASSERT_TRUE(readLayer);
  EXPECT_EQ(readArray->m_dimX, 7);
  EXPECT_TRUE(readArray->m_neuronPropTemplate.IsEqual(array.m_neuronPropTemplate));
  EXPECT_EQ(readLayer->m_arrayDef.m_distY, 90);
  EXPECT_TRUE(
      readLayer->m_arrayDef.m_neuronPropTemplate.IsEqual(layer.m_arrayDef.m_neuronPropTemplate));
  EXPECT_TRUE(readLayer->m_linkPropTemplate.IsEqual(layer.m_linkPropTemplate));
  EXPECT_EQ(readLayer->m_connectMode, MCM_GROUPED);
}

TEST_F(ArrayDefinitionTest, LayerCopyFrom) {
  CNeuronLayerDefinition source;
  source.m_arrayDef.m_dimX = 2;
  source.m_arrayDef.m_dimY = 3;
  source.m_arrayDef.m_distX = 100;
  source.m_arrayDef.m_distY = 120;
  source.m_arrayDef.m_convolutionalThresholds = true;
  Customise(source.m_arrayDef.m_neuronPropTemplate);
  source.m_linkPropTemplate.SetValue(-1.5);
  source.m_linkPropTemplate.m_locked = true;
  source.m_createMode = NLCM_AUTO;
  source.m_connectMode = MCM_RAND;

  CNeuronLayerDefinition copy;
  copy.CopyFrom(source);
  // Comparing the stored bytes covers the dimensions, distances, flag and modes in one step,
  // including members that have no check of their own here.
  EXPECT_EQ(Store(copy), Store(source));
  EXPECT_TRUE(copy.m_arrayDef.m_neuronPropTemplate.IsEqual(source.m_arrayDef.m_neuronPropTemplate));
  EXPECT_TRUE(copy.m_linkPropTemplate.IsEqual(source.m_linkPropTemplate));
  // Copying a definition onto itself must keep its values. MCM_RAND is not the default, so a copy
  // that reset its target first would show.
  copy.CopyFrom(copy);
  EXPECT_EQ(copy.m_connectMode, MCM_RAND);
}
