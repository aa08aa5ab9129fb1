//===- NeuronNetRecordTest.cpp - The net's archive record -----------------===//
//
// Expected bytes are built here from the record's table with ByteBuilder,
// independently of CNeuronNet::Serialize.
//
//===----------------------------------------------------------------------===//

#include "core/BuildProgress.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/ProxyPort.h"
#include "core/RandomizeDefinition.h"
#include "core/Relation.h"
#include "core/SharedWeight.h"
#include "platform/Archive.h"
#include "platform/File.h"

#include "support/ByteBuilder.h"
#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Closing the archive before taking the data matters, since bytes still buffered in it would be
// missing from the result. Serialize runs in both directions and is steered by the archive's mode,
// so this helper and Load differ mainly in how they set up the archive.
Bytes Store(CNeuronNet &net) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  net.Serialize(ar);
  ar.Close();
  return file.GetData();
}

/// Loads \p bytes into \p net; returns the number of bytes the record used.
uint64_t Load(CNeuronNet &net, const Bytes &bytes) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  net.Serialize(ar);
  // The position is read after Flush and before Close, so that it tells how far the record reached
  // and not how far the archive read ahead. The version cases depend on this: they put four spare
  // bytes behind the record and expect them to stay uncounted.
  ar.Flush();
  uint64_t used = file.GetPosition();
  ar.Close();
  return used;
}

/// Keeps the process-wide randomisation settings and file version of a test
/// from leaking into others.
class NetRecord : public ::testing::Test {
protected:
  // Saves the three globals before changing them. The file version is among them because storing a
  // net sets it to the current one and the version tests set it by hand.
  void SetUp() override {
    m_weights = g_weightRandomization;
    m_thresholds = g_thresholdRandomization;
    m_version = GetFileVersion();
    // The two settings differ in method, range and offset, so a record that swapped them would not
    // match. The numbers are exact binary fractions, which lets the tests compare them with
    // EXPECT_EQ.
    g_weightRandomization = CRandomizeDefinition(RM_RANDOM, 0.25, -0.5);
    g_thresholdRandomization = CRandomizeDefinition(RM_GAUSS, 0.125, 1.5);
  }
  void TearDown() override {
    g_weightRandomization = m_weights;
    g_thresholdRandomization = m_thresholds;
    SetFileVersion(m_version);
  }

  /// The bytes of a randomisation record.
  static void AddSettings(ByteBuilder &b, const CRandomizeDefinition &d) {
    // One byte for the method and two doubles make 17 bytes for a setting; a record carries two of
    // them in a row, weights first and thresholds second.
    b.U8(d.m_method).F64(d.m_range).F64(d.m_offset);
  }

  CRandomizeDefinition m_weights;
  CRandomizeDefinition m_thresholds;
  int32_t m_version = 0;
};

TEST_F(NetRecord, EmptyNetHasTheTableBytes) {
  CNeuronNet net;
  // Set explicitly so that item 5 of the expected bytes is 0 whatever a new net starts with.
  net.m_teacherStateValid = false;
  ByteBuilder expected;
  expected.Count(0)        // 1 neuron list
      .Count(0)            // 2 link list
      .I32(0)              // 3 structure valid
      .U32(0)              // 4 structure flags
      .I32(0)              // 5 teacher state valid
      .Str("")             // 6 name
      .Str("")             // 7 comment
      .Count(0);           // 8 group list; 9 teach info writes nothing
  AddSettings(expected, g_weightRandomization);    // 10
  AddSettings(expected, g_thresholdRandomization); // 11
  expected.Count(0);                               // 12 shared weights
  EXPECT_EQ(Store(net), expected.Get());
  // Storing has a side effect on the process: the global file version is now the current one. A
  // test that loads an older record must therefore set its version after any store.
  EXPECT_EQ(GetFileVersion(), kCurrentFileVersion);
}

TEST_F(NetRecord, NamesAndFlagsAreStored) {
  CNeuronNet net;
  net.m_name = "Net A";
  net.m_comment = "two words";
  net.m_teacherStateValid = true;
  Bytes bytes = Store(net);
  ByteBuilder head;
  head.Count(0).Count(0).I32(0).U32(0).I32(1).Str("Net A").Str("two words");
  // Guards the iterator arithmetic below: with fewer bytes than the head, begin() plus the head's
  // size would lie past the end. Only the head is compared, because the rest of the record is
  // covered by the empty net's test.
  ASSERT_GE(bytes.size(), head.Size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(head.Size())), head.Get());
}

TEST_F(NetRecord, EmptyNetReadsBack) {
  CNeuronNet net;
  net.m_name = "N";
  Bytes bytes = Store(net);
  // Both settings go back to their defaults after storing, so the values found after loading can
  // have come only from the record.
  g_weightRandomization = CRandomizeDefinition();
  g_thresholdRandomization = CRandomizeDefinition();

  CNeuronNet loaded;
  // Equality with the full size shows that reading consumes what writing produced, with no byte
  // left over.
  EXPECT_EQ(Load(loaded, bytes), bytes.size());
  EXPECT_EQ(loaded.m_name, "N");
  EXPECT_EQ(loaded.GetHighestID(), 0);
  EXPECT_TRUE(loaded.GetNeurons().empty());
  EXPECT_TRUE(loaded.IsRandomizeRequested());
  // Loading replaces the process-wide settings.
  EXPECT_EQ(g_weightRandomization.m_method, RM_RANDOM);
  EXPECT_EQ(g_weightRandomization.m_range, 0.25);
  EXPECT_EQ(g_thresholdRandomization.m_offset, 1.5);
}

//===----------------------------------------------------------------------===//
// Older versions (empty element lists keep the version set before reading)
//===----------------------------------------------------------------------===//

struct SVersionCase {
  int32_t version;
  bool teacherStateWord; ///< the record holds item 5 (written as 1)
  bool texts;            ///< items 6, 7
  bool groups;           ///< item 8
  bool settings;         ///< items 9 to 11
  bool shared;           ///< item 12
  bool flagsRead;        ///< item 4 read (written as 0x40)
  bool requestAfter;     ///< randomisation request after loading
};

class NetRecordVersion : public NetRecord, public ::testing::WithParamInterface<SVersionCase> {};

TEST_P(NetRecordVersion, ReadsWhatTheVersionCarries) {
  const SVersionCase &c = GetParam();
  ByteBuilder b;
  // The two lists and the structure word open the record in every tested version, even those
  // outside the known range. The word is 0 here, which is why the structure must be invalid at the
  // end.
  b.Count(0).Count(0).I32(0);
  if (c.flagsRead)
    b.U32(0x40);
  if (c.teacherStateWord)
    b.I32(1);
  if (c.texts)
    b.Str("name").Str("comment");
  if (c.groups)
    b.Count(0);
  if (c.settings) {
    // 3, 4, 5 and 6 differ from the values set in SetUp. A version without settings must leave
    // 0.25 and 1.5 in the globals, one with settings must replace them by 3.0 and 6.0.
    AddSettings(b, CRandomizeDefinition(RM_RANDOM, 3.0, 4.0));
    AddSettings(b, CRandomizeDefinition(RM_RANDOM, 5.0, 6.0));
  }
  if (c.shared)
    b.Count(0);
  // Four bytes that stand for whatever follows the net in a file. A version that read one item too
  // many would eat into them and the used count would exceed the size less 4.
  b.Raw("TAIL"); // never read

  // Set after the bytes are built and directly before loading, because with empty lists nothing in
  // the record itself tells the version.
  SetFileVersion(c.version);
  CNeuronNet net;
  EXPECT_EQ(Load(net, b.Get()), b.Size() - 4) << c.version;
  EXPECT_EQ(net.m_name, c.texts ? "name" : "") << c.version;
  EXPECT_EQ(net.m_comment, c.texts ? "comment" : "");
  EXPECT_EQ(net.GetStructureFlags(), c.flagsRead ? 0x40u : 0u);
  // Where the word is missing the state must be false, so the flag for the word's presence serves
  // as the expected value as well.
  EXPECT_EQ(net.m_teacherStateValid, c.teacherStateWord);
  EXPECT_EQ(net.IsRandomizeRequested(), c.requestAfter) << c.version;
  EXPECT_EQ(g_weightRandomization.m_range, c.settings ? 3.0 : 0.25);
  EXPECT_EQ(g_thresholdRandomization.m_offset, c.settings ? 6.0 : 1.5);
  EXPECT_FALSE(net.IsStructureValid());
}

// The rows sit on both sides of each change: flags from 3, teacher state from 13, texts from 15,
// groups from 16, settings from 17, shared weights from 19. Versions -1, 0 and 24 lie outside the
// range and read just the opening items. In 13 to 15 a stored teacher state of 1 suppresses the
// randomisation request; from 16 on the request is expected although the word is 1.
INSTANTIATE_TEST_SUITE_P(
    Versions, NetRecordVersion,
    ::testing::Values(
        //           v  tsv   texts  groups settings shared flags  request
        SVersionCase{-1, false, false, false, false, false, false, true},
        SVersionCase{1, false, false, false, false, false, false, true},
        SVersionCase{2, false, false, false, false, false, false, true},
        SVersionCase{3, false, false, false, false, false, true, true},
        SVersionCase{12, false, false, false, false, false, true, true},
        SVersionCase{13, true, false, false, false, false, true, false},
        SVersionCase{14, true, false, false, false, false, true, false},
        SVersionCase{15, true, true, false, false, false, true, false},
        SVersionCase{16, true, true, true, false, false, true, true},
        SVersionCase{17, true, true, true, true, false, true, true},
        SVersionCase{18, true, true, true, true, false, true, true},
        SVersionCase{19, true, true, true, true, true, true, true},
        SVersionCase{23, true, true, true, true, true, true, true},
        SVersionCase{24, false, false, false, false, false, false, true},
        SVersionCase{0, false, false, false, false, false, false, true}));

TEST_F(NetRecord, Version14WithoutTeacherStateRequestsRandomisation) {
  ByteBuilder b;
  // The counterpart of the table's row for version 14: there the teacher word is 1 and no request
  // follows, here it is 0 and the request must be set.
  b.Count(0).Count(0).I32(0).U32(0).I32(0);
  SetFileVersion(14);
  CNeuronNet net;
  Load(net, b.Get());
  EXPECT_TRUE(net.IsRandomizeRequested());
}

TEST_F(NetRecord, UnknownVersionLeavesTheStructureUnanalysed) {
  ByteBuilder b;
  // The structure word claims a valid structure, yet an unknown version must not act on it. The
  // record ends right after that word, so an attempt to read flags or later items would run out of
  // data and throw.
  b.Count(0).Count(0).I32(1);
  SetFileVersion(30);
  CNeuronNet net;
  Load(net, b.Get());
  EXPECT_FALSE(net.IsStructureValid());
  EXPECT_EQ(net.GetStructureFlags(), 0u);
}

//===----------------------------------------------------------------------===//
// Round trips of a full net
//===----------------------------------------------------------------------===//

/// A net with every kind of element: neurons, links with delays, shared
/// weights for a link and a threshold, groups with ports, a nested group with
/// a nested port, and a relation.
struct SFullNet {
  CNeuronNet net;
  // Borrowed pointers into the net, kept so that a test can alter single elements between the
  // analysis and the store. They hold only while the net keeps its elements.
  CNeuron *i1, *i2, *h1, *h2, *o;
  CGroup *g1, *g2, *outer;

  // The order of creation fixes the positions the tests use later: neurons i1, i2, h1, h2, o at 0
  // to 4, groups g1, g2, outer at 0 to 2, and the link share before the threshold share.
  SFullNet() {
    CNetBuilder build(net);
    i1 = build.Neuron(NT_INPUT, "in 1", CPoint(100, 100));
    i2 = build.Neuron(NT_INPUT, "in 2", CPoint(200, 100));
    h1 = build.Neuron(NT_HIDDEN, "hid 1", CPoint(100, 300));
    h2 = build.Neuron(NT_HIDDEN, "hid 2", CPoint(200, 300));
    o = build.Neuron(NT_OUTPUT, "out", CPoint(150, 500));
    for (CNeuron *input : {i1, i2})
      input->m_locked = true; // as every loaded net has them
    h1->m_actThres = 0.25;
    CLink *a = build.Link(i1, h1, 0.5);
    CLink *b = build.Link(i2, h2, -0.75, 3);
    build.Link(i1, h2, 0.125);
    build.Link(h1, o, 1.5);
    build.Link(h2, o, -2.0, 2);
    // Gives h1 a second input link beside the one from i1, and makes the one loop-back link the
    // round trip expects to find again.
    build.Link(o, h1, 0.0625); // a loop-back
    CSharedWeight *linkShare = build.Shared(0.375);
    linkShare->AddSharer(a);
    linkShare->AddSharer(b);
    CSharedWeight *thresholdShare = build.Shared(-0.5);
    thresholdShare->AddSharer(h2);

    g1 = AddGroup("G hidden", {h1, h2});
    g2 = AddGroup("G out", {o});
    // Needs g1 to exist already, since a group is nested by being a member of another one.
    outer = AddGroup("G outer", {g1});
    AddPort(g1, h1->m_id, false, false, "in");
    AddPort(g1, h2->m_id, true, false, "out");
    AddPort(g2, o->m_id, true, false, "o");
    // The target here is a group's ID and not a neuron's, which the nested flag announces. After
    // loading, this port is expected to be bound to the first port of g1.
    AddPort(outer, g1->m_id, true, true, "nested");
    auto *relation = new CRelation;
    relation->m_name = "pretrain";
    relation->m_targetGroupID = g2->m_id;
    // The target is given both as ID and as pointer, and the relation is entered at both groups,
    // because nothing is resolved while the net is built by hand.
    relation->m_targetGroup = g2;
    g1->AddRelation(relation);
    g2->AddIncomingRelation(relation);
    net.m_name = "full";
    net.m_comment = "every element";
  }

  CGroup *AddGroup(const std::string &name, std::vector<CGraphObj *> members) {
    auto *group = new CGroup;
    // The ID has to be in place before the members are attached, because a member keeps its
    // owner's ID beside the pointer and loading binds by that ID.
    group->m_id = net.GetNextID();
    group->m_name = name;
    net.AddElement(group, false);
    for (CGraphObj *member : members) {
      // Membership is held in two directions, the member's owner and the group's list; both are
      // set here so that they agree.
      member->SetOwnerGroup(group);
      group->m_members.push_back(member);
    }
    return group;
  }

  static void AddPort(CGroup *group, int32_t targetID, bool output, bool nested,
                      const std::string &name) {
    // The fields are filled in before the port is connected, as the target ID is what tells which
    // element it belongs to and the output flag which side of it.
    auto *port = new CProxyPort;
    port->m_targetID = targetID;
    port->m_isOutput = output;
    port->m_isNested = nested;
    port->m_name = name;
    group->AddProxyPort(port);
    group->ConnectProxyPort(port);
  }
};

TEST_F(NetRecord, FullNetSavesLoadsAndSavesAgainIdentically) {
  SFullNet full;
  // The analysis comes before the store so that the record carries a valid structure with layer
  // indices. It must report no problem, the loop-back link included.
  ASSERT_EQ(full.net.AnalyseStructure(nullptr, false), 0u);
  Bytes first = Store(full.net);

  CNeuronNet loaded;
  ASSERT_EQ(Load(loaded, first), first.size());
  Bytes second = Store(loaded);
  // Comparing two stores covers every stored field at once, but it cannot show whether pointers
  // were bound. The checks that follow look at those.
  EXPECT_EQ(first, second);

  // The references are bound again.
  ASSERT_EQ(loaded.GetNeurons().size(), 5u);
  ASSERT_EQ(loaded.GetGroups().size(), 3u);
  ASSERT_EQ(loaded.GetSharedWeights().size(), 2u);
  CNeuron *h1 = loaded.GetNeurons()[2];
  CNeuron *h2 = loaded.GetNeurons()[3];
  CGroup *g1 = loaded.GetGroups()[0];
  CGroup *g2 = loaded.GetGroups()[1];
  CGroup *outer = loaded.GetGroups()[2];
  EXPECT_EQ(h1->m_ownerGroup, g1);
  EXPECT_EQ(g1->m_ownerGroup, outer);
  EXPECT_EQ(g1->GetMemberCount(), 2u);
  // The first port of g1 was made for h1 as input, the second for h2 as output, so each must come
  // back on the matching side of its neuron.
  EXPECT_EQ(h1->m_inputProxyPort, g1->GetProxyPorts()[0]);
  EXPECT_EQ(h2->m_outputProxyPort, g1->GetProxyPorts()[1]);
  EXPECT_EQ(outer->GetProxyPorts()[0]->GetBoundPort(), g1->GetProxyPorts()[0]);
  ASSERT_EQ(g1->GetRelations().size(), 1u);
  // The source group was not assigned when the relation was built by hand; it follows from the
  // group that holds the relation.
  EXPECT_EQ(g1->GetRelations()[0]->m_sourceGroup, g1);
  EXPECT_EQ(g1->GetRelations()[0]->m_targetGroup, g2);
  EXPECT_TRUE(g1->GetRelations()[0]->m_registered);
  EXPECT_EQ(h2->GetSharedWeight(), loaded.GetSharedWeights()[1]);
  EXPECT_EQ(loaded.GetLinks()[0]->GetSharedWeight(), loaded.GetSharedWeights()[0]);
  EXPECT_EQ(loaded.GetSharedWeights()[0]->GetSharers().size(), 2u);
  EXPECT_EQ(loaded.GetLinks()[0]->m_sourceNeuron, loaded.GetNeurons()[0]);
  EXPECT_EQ(loaded.GetLinks()[0]->m_targetNeuron, h1);
  // The links from i1 and from o, the loop-back.
  EXPECT_EQ(h1->m_inputLinks.size(), 2u);
  EXPECT_EQ(loaded.GetHighestID(), full.net.GetHighestID());
  // The stored structure came back without a new analysis.
  EXPECT_TRUE(loaded.IsStructureValid());
  EXPECT_EQ(loaded.GetHiddenLayerCount(), full.net.GetHiddenLayerCount());
  EXPECT_EQ(loaded.GetLoopBackLinkCount(), 1);
}

TEST_F(NetRecord, ValidStructureIsRestoredFromTheStoredIndices) {
  SFullNet full;
  full.net.AnalyseStructure(nullptr, false);
  full.h2->m_layerIndex = 2; // an analysis would give 0
  CNeuronNet loaded;
  Load(loaded, Store(full.net));
  ASSERT_TRUE(loaded.IsStructureValid());
  // The highest stored index is 2, so layers 0 to 2 exist. Layer 1 has no neuron and must stay as
  // an empty layer instead of being closed up.
  ASSERT_EQ(loaded.GetHiddenLayerCount(), 3u);
  EXPECT_EQ(loaded.GetHiddenLayer(2).GetAt(0), loaded.GetNeurons()[3]);
  EXPECT_TRUE(loaded.GetHiddenLayer(1).IsEmpty());
}

TEST_F(NetRecord, IsolatedNeuronWithInputsIsAnalysedAgain) {
  SFullNet full;
  full.net.AnalyseStructure(nullptr, false);
  // Contradicts the links: h2 has inputs from i1 and i2 and so cannot be isolated. Loading must
  // notice this, drop the stored layers and analyse, which puts h2 back into layer 0.
  full.h2->m_layerIndex = LI_ISOLATED;
  CNeuronNet loaded;
  Load(loaded, Store(full.net));
  EXPECT_TRUE(loaded.IsStructureValid());
  EXPECT_EQ(loaded.GetNeurons()[3]->m_layerIndex, 0);
  EXPECT_TRUE(loaded.GetIsolatedList().IsEmpty());
}

TEST_F(NetRecord, ImplausibleStoredLayerIndexLeavesTheStructureToAnAnalysis) {
  SFullNet full;
  full.net.AnalyseStructure(nullptr, false);
  full.h2->m_layerIndex = 1000000000; // would need a billion hidden layers
  CNeuronNet loaded;
  Load(loaded, Store(full.net));
  // No layers may be left half built: the count is 0 and the net is usable again after an ordinary
  // analysis.
  EXPECT_FALSE(loaded.IsStructureValid());
  EXPECT_EQ(loaded.GetHiddenLayerCount(), 0u);
  EXPECT_EQ(loaded.AnalyseStructure(nullptr, false), 0u);
}

TEST_F(NetRecord, InputNeuronsAreLockedWithThresholdZero) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = build.Neuron(NT_INPUT, "i");
  CNeuron *output = build.Neuron(NT_OUTPUT, "o");
  build.Link(input, output);
  // Puts the input neuron into a state that loading must correct: unlocked, with threshold 0.7.
  // The correction is also why the full net locks its inputs beforehand, as its second store would
  // otherwise differ from the first.
  input->m_locked = false;
  input->m_actThres = 0.7;
  CNeuronNet loaded;
  Load(loaded, Store(net));
  EXPECT_TRUE(loaded.GetNeurons()[0]->m_locked);
  EXPECT_EQ(loaded.GetNeurons()[0]->m_actThres, 0.0);
}

TEST_F(NetRecord, LinkIntoAnInputNeuronStaysUnbound) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *input = build.Neuron(NT_INPUT, "i");
  CNeuron *hidden = build.Neuron(NT_HIDDEN, "h");
  auto *link = new CLink;
  // The link is built by hand: it hangs on its source and knows its target merely by ID, so the
  // input neuron has no incoming link even before the store. After loading, the source must be
  // bound and the target left null.
  hidden->AddOutputLink(link);
  link->m_targetID = input->m_id;
  net.AddElement(link, false);
  CNeuronNet loaded;
  Load(loaded, Store(net));
  CLink *read = loaded.GetLinks()[0];
  EXPECT_EQ(read->m_targetNeuron, nullptr);
  EXPECT_EQ(read->m_sourceNeuron, loaded.GetNeurons()[1]);
  EXPECT_TRUE(loaded.GetNeurons()[0]->m_inputLinks.empty());
}

TEST_F(NetRecord, LoadingTellsHowFarBuildingTheNetHasComeInRisingSteps) {
  // 30-40-5 neurons fully linked: 1400 links.
  CNeuronNet net;
  CNetBuilder build(net);
  std::vector<CNeuron *> inputs, hidden;
  for (int i = 0; i < 30; ++i)
    inputs.push_back(build.Neuron(NT_INPUT));
  for (int i = 0; i < 40; ++i) {
    hidden.push_back(build.Neuron(NT_HIDDEN));
    // 30 inputs times 40 hidden neurons give 1200 links, and 40 times 5 outputs add 200.
    for (CNeuron *input : inputs)
      build.Link(input, hidden.back());
  }
  for (int i = 0; i < 5; ++i) {
    CNeuron *output = build.Neuron(NT_OUTPUT);
    for (CNeuron *source : hidden)
      build.Link(source, output);
  }
  net.AnalyseStructure(nullptr, false);
  ASSERT_TRUE(net.IsStructureValid());
  // The stored layers restored, and a record whose layers are left to an
  // analysis.
  for (const bool restored : {true, false}) {
    // The restored case has to come first, because the second pass overwrites a layer index in the
    // source net and does not put it back.
    SCOPED_TRACE(restored ? "layers restored" : "layers left to an analysis");
    if (!restored)
      hidden[0]->m_layerIndex = 1000000000;
    const Bytes bytes = Store(net);
    CNeuronNet loaded;
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    std::vector<uint32_t> told;
    // Collects the steps in the order they are told. The vector is captured by reference and must
    // outlive the progress object.
    CBuildProgress progress([&told](uint32_t steps) { told.push_back(steps); });
    loaded.Load(ar, progress);
    ar.Close();
    EXPECT_EQ(loaded.GetLinks().size(), 1400u);
    EXPECT_EQ(loaded.IsStructureValid(), restored);

    // Asserted and not just expected, because back() on an empty vector further down is undefined.
    ASSERT_FALSE(told.empty());
    EXPECT_LE(told.size(), size_t(CBuildProgress::kSteps));
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    // Sorted order and no equal neighbours together mean strictly rising steps, which also makes
    // the limit on their number meaningful.
    EXPECT_EQ(std::adjacent_find(told.begin(), told.end()), told.end()) << "a step told twice";
    EXPECT_EQ(told.back(), CBuildProgress::kSteps);
    // Counting and binding the links moves the build on step by step.
    const auto linkSteps = [&told](uint32_t from, uint32_t to) {
      // Counts the told steps above from and up to and including to. As no step comes twice, a
      // count equal to to - from means that none in the range was skipped: from 2 to 5 it must
      // find 3, 4 and 5.
      return std::count_if(told.begin(), told.end(),
                           [&](uint32_t steps) { return steps > from && steps <= to; });
    };
    EXPECT_EQ(linkSteps(0, CBuildProgress::kLinksCounted), CBuildProgress::kLinksCounted);
    EXPECT_EQ(linkSteps(CBuildProgress::kLinkListsSized, CBuildProgress::kLinksBound),
              CBuildProgress::kLinksBound - CBuildProgress::kLinkListsSized);
  }
}

//===----------------------------------------------------------------------===//
// Damaged records
//===----------------------------------------------------------------------===//

TEST_F(NetRecord, EveryTruncationRaisesAnArchiveException) {
  SFullNet full;
  full.net.AnalyseStructure(nullptr, false);
  Bytes bytes = Store(full.net);
  // Runs from an empty file to one byte short of the full record. It holds only if no shorter
  // piece is a complete record in itself, so the net's last item must need its last byte.
  for (size_t length = 0; length < bytes.size(); ++length) {
    CNeuronNet net;
    Bytes cut(bytes.begin(), bytes.begin() + ptrdiff_t(length));
    EXPECT_THROW(Load(net, cut), CArchiveException) << length;
    // Contents are deleted after a load that stopped anywhere, with references possibly unbound,
    // so this also checks that a half-read net can be cleared.
    net.DeleteContents(); // what the document does after a read error
  }
}

TEST_F(NetRecord, WrongObjectInTheNeuronListIsRefused) {
  CMemFile file;
  {
    // Writes the start of a neuron list by hand: a count of 1 and then a link where a neuron
    // belongs. The inner block ends the archive and the link before the file is read.
    CArchive ar(&file, CArchive::store);
    CLink link;
    ar.WriteCount(1);
    ar.WriteObject(&link);
    ar.Close();
  }
  CNeuronNet net;
  try {
    Load(net, file.GetData());
    FAIL() << "no exception";
  } catch (const CArchiveException &e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badClass);
  }
  // The refused object must not have been filed on its way to the exception.
  EXPECT_TRUE(net.GetNeurons().empty());
}

TEST_F(NetRecord, NeuronTypeOutsideTheThreeKindsIsRefusedBeforeAnyLayerIsMade) {
  SFullNet full;
  full.net.AnalyseStructure(nullptr, false);
  // Filed as hidden, this index would ask for 20000 hidden layers (a file
  // can ask for two billion).
  full.h2->m_neuronType = 5;
  // As a hidden neuron's index this would mean 19999 + 1 layers. The type has to be refused before
  // the index is used, hence the check for zero layers after the exception.
  full.h2->m_layerIndex = 19999;
  CNeuronNet loaded;
  try {
    Load(loaded, Store(full.net));
    // Unlike FAIL, this does not return from the test, so the checks after the try block still
    // run.
    ADD_FAILURE() << "the record was read";
  } catch (const CArchiveException &e) {
    EXPECT_EQ(e.m_cause, CArchiveException::genericException);
  }
  EXPECT_EQ(loaded.GetHiddenLayerCount(), 0u);
  loaded.DeleteContents();
}

TEST_F(NetRecord, HugeCountIsRefusedWithoutAllocating) {
  // The list makes room for no more elements than the bytes behind the
  // count could hold (two bytes each), not for the count.
  for (size_t trailing : {size_t(0), size_t(1000)}) {
    ByteBuilder b;
    // The 16-bit value 0xFFFF announces a 32-bit count behind it, here 4294967280 elements.
    b.U16(0xFFFF).U32(0xFFFFFFF0u);
    for (size_t i = 0; i < trailing; ++i)
      b.U8(0); // null entries
    CNeuronNet net;
    EXPECT_THROW(Load(net, b.Get()), CArchiveException) << trailing;
    // With no trailing bytes the list may reserve nothing, with 1000 bytes room for at most 500
    // elements. The load still throws, since the data ends long before the count is reached.
    EXPECT_LE(net.GetNeurons().capacity(), trailing / 2) << trailing;
  }
}

} // namespace
