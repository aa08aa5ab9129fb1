//===- NeuronWiringTest.cpp - Neuron links, naming, groups, WebLink roles -===//

#include "core/Constants.h"
#include "core/DocumentServices.h"
#include "core/Group.h"
#include "core/HostAddress.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/ProxyPort.h"
#include "core/WebLinkPorts.h"

#include "tests/support/NetBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

//===----------------------------------------------------------------------===//
// WebLink fakes
//===----------------------------------------------------------------------===//

/// What the fake publishers and the fake factory saw.
struct SWebLinkLog {
  // The counters only grow. A test that loops over cases assigns a fresh SWebLinkLog to m_log
  // before each case; the fakes hold a reference to that same object, so they go on counting in it
  // from zero.
  int neuronPublishersCreated = 0;
  int neuronPublishersDestroyed = 0;
  int extPublishersCreated = 0;
  int extPublishersDestroyed = 0;
  int stepValueRequests = 0;
  int extStepValueRequests = 0;
  int connectAttempts = 0;
  std::vector<std::string> hostsAdded; // "ip:port"
  // An input rather than a record: CLoggingExtPublisher::ConnectToHosts returns it, so false plays
  // a peer that cannot be reached.
  bool connectResult = true;
  // Written by both factory methods, so it does not tell which role was asked for. It is not
  // cleared when the neuron goes away: compare the address, do not follow it.
  const CNeuron *lastNeuron = nullptr;
};

// Plays a silent peer: it reports no input and drops published values. Only its destruction and
// RequestStepValues leave a trace in the log.
class CLoggingNeuronPublisher : public INeuronPublisher {
public:
  explicit CLoggingNeuronPublisher(SWebLinkLog &log) : m_log(log) {}
  // Counting in the destructor shows the moment at which a neuron lets go of its publisher. The
  // log therefore has to outlive the publishers.
  ~CLoggingNeuronPublisher() override { ++m_log.neuronPublishersDestroyed; }
  bool HasReceivedInput() override { return false; }
  double GetInputSum() override { return 0.0; }
  bool TakeReceivedActivation(double &) override { return false; }
  void PublishChangedValues() override {}
  void RequestStepValues() override { ++m_log.stepValueRequests; }

private:
  SWebLinkLog &m_log;
};

class CLoggingExtPublisher : public IExtNeuronPublisher {
public:
  explicit CLoggingExtPublisher(SWebLinkLog &log) : m_log(log) {}
  ~CLoggingExtPublisher() override { ++m_log.extPublishersDestroyed; }
  double GetReceivedActivation() override { return 0.0; }
  double GetReceivedOutput() override { return 0.0; }
  void SendActivation(double) override {}
  void AddHost(const CHostAddress &host) override {
    // Address and port are joined into one string, so a test can compare the whole list, order and
    // number of hosts included, in one expectation.
    m_log.hostsAdded.push_back(host.m_ipAddress + ":" + std::to_string(host.m_port));
  }
  bool ConnectToHosts() override {
    // Counted before the result is returned, so a failed attempt counts like a successful one.
    ++m_log.connectAttempts;
    return m_log.connectResult;
  }
  void RequestStepValue() override { ++m_log.extStepValueRequests; }

private:
  SWebLinkLog &m_log;
};

class CLoggingFactory : public IPublisherFactory {
public:
  explicit CLoggingFactory(SWebLinkLog &log) : m_log(log) {}
  std::unique_ptr<INeuronPublisher> CreateNeuronPublisher(CNeuron &neuron) override {
    ++m_log.neuronPublishersCreated;
    m_log.lastNeuron = &neuron;
    return std::make_unique<CLoggingNeuronPublisher>(m_log);
  }
  std::unique_ptr<IExtNeuronPublisher> CreateExtNeuronPublisher(CNeuron &neuron) override {
    ++m_log.extPublishersCreated;
    m_log.lastNeuron = &neuron;
    return std::make_unique<CLoggingExtPublisher>(m_log);
  }

private:
  SWebLinkLog &m_log;
};

/// A document that records the view updates it is asked for.
class CRecordingDocument : public IDocumentServices {
public:
  void UpdateAllViews(int hint, const CGraphObjList *objects) override {
    m_hints.push_back(hint);
    // A null list is stored as an empty one, which keeps m_hints and m_lists at the same length. A
    // test cannot tell the two apart here.
    m_lists.push_back(objects ? *objects : CGraphObjList());
  }
  // One call makes one entry, however many areas it carries: the number of entries counts the
  // posts, the size of an entry counts its areas. The deferral test depends on this difference.
  void PostRedraw(std::vector<CRect> areas) override { m_redraws.push_back(std::move(areas)); }
  std::vector<int> m_hints;
  std::vector<CGraphObjList> m_lists;
  std::vector<std::vector<CRect>> m_redraws;
};

class NeuronWiringTest : public ::testing::Test {
protected:
  // The neuron defaults, the publisher factory and g_document are process-wide, so each test
  // starts from known defaults with the logging factory in place, and TearDown undoes both.
  void SetUp() override {
    ResetNeuronDefaults();
    m_previousFactory = SetPublisherFactory(&m_factory);
  }
  void TearDown() override {
    SetPublisherFactory(m_previousFactory);
    // Some tests store the address of a local document, which is gone by now. Without this a
    // neuron of a later test would post its redraws to a dead object.
    g_document.store(nullptr);
    ResetNeuronDefaults();
  }

  /// Sets the process-wide default neuron name.
  static void SetDefaultName(const std::string &name) {
    // Starts from the current defaults and replaces the name alone, so the other defaults stay as
    // ResetNeuronDefaults left them.
    SNeuronDefaults defaults = GetNeuronDefaults();
    defaults.name = name;
    SetNeuronDefaults(defaults);
  }

  SWebLinkLog m_log;
  // Keeps a reference to m_log and is declared after it, so the log is constructed first and
  // destroyed last.
  CLoggingFactory m_factory{m_log};
  IPublisherFactory *m_previousFactory = nullptr;
};

//===----------------------------------------------------------------------===//
// Naming
//===----------------------------------------------------------------------===//

TEST_F(NeuronWiringTest, SetIDRenamesByTheDefaultName) {
  // The old name decides what SetID does. With a space in it, the part after the space gives way
  // to the number: "My cell" becomes "My 7". A name equal to the default name is kept whole: "My
  // cell" becomes "My cell 4". Without a space the number is appended, and an empty name becomes
  // the bare number, with no space in front. keepName leaves the name alone.
  struct SCase {
    std::string defaultName;
    std::string name;
    uint32_t id;
    bool keepName;
    std::string expected;
  };
  const SCase cases[] = {
      {"Neuron", "Neuron 3", 7, false, "Neuron 7"},
      {"Neuron", "My cell", 7, false, "My 7"},
      {"Neuron", "Cell", 7, false, "Cell 7"},
      {"Neuron", "Neuron", 12, false, "Neuron 12"},
      {"Neuron", "Neuron 12", 30, false, "Neuron 30"},
      {"My cell", "My cell", 4, false, "My cell 4"}, // the default name itself
      {"", "", 12, false, "12"},
      {"", "Input 3", 12, false, "Input 12"},
      {"Neuron", "Cell", 7, true, "Cell"},
      {"", "x", 4000000000u, false, "x 4000000000"},
  };
  for (const SCase &c : cases) {
    SetDefaultName(c.defaultName);
    CNeuron neuron;
    // Overwrites whatever name the constructor chose, so the case alone decides what SetID starts
    // from.
    neuron.m_name = c.name;
    EXPECT_EQ(neuron.SetID(c.id, c.keepName), c.id);
    EXPECT_EQ(neuron.m_name, c.expected) << "'" << c.defaultName << "' / '" << c.name << "'";
    // The ID is stored even when the name is kept. The cast makes both sides unsigned 32-bit
    // values, so 4000000000, which is above 2147483647, compares equal even if GetID hands it out
    // as a signed number.
    EXPECT_EQ(uint32_t(neuron.GetID()), c.id);
  }
}

TEST_F(NeuronWiringTest, NewNeuronTakesItsNameFromTheID) {
  // Has to come before the neuron is made: no name is assigned in this test, so the word in
  // "Neuron 12" can only come from the defaults. The second SetID replaces the number instead of
  // adding one, which gives "Neuron 30" and not "Neuron 12 30".
  SetDefaultName("Neuron");
  CNeuron neuron;
  neuron.SetID(12, false);
  EXPECT_EQ(neuron.m_name, "Neuron 12");
  neuron.SetID(30, false);
  EXPECT_EQ(neuron.m_name, "Neuron 30");
}

//===----------------------------------------------------------------------===//
// Links
//===----------------------------------------------------------------------===//

TEST_F(NeuronWiringTest, AttachingSetsTheLinksEnds) {
  CNeuron source;
  source.m_id = 1;
  // The widths differ, 45 here and 61 at the target, so the checks on m_endWidth show which neuron
  // wrote it last.
  source.m_width = 45;
  source.SetPosition(CPoint(100, 300));
  CNeuron target;
  target.m_id = 2;
  target.m_width = 61;
  target.SetPosition(CPoint(100, 100)); // above the source: backward
  CLink link;
  // Loose ends other than (0, 0) make the resets visible: each attach call clears the loose point
  // of its own end.
  link.SetLooseStart(CPoint(5, 5));
  link.SetLooseEnd(CPoint(6, 6));

  ASSERT_TRUE(source.AddOutputLink(&link));
  EXPECT_EQ(link.m_sourceNeuron, &source);
  EXPECT_EQ(link.m_sourceID, 1);
  EXPECT_EQ(link.m_endWidth, 45);
  EXPECT_EQ(link.GetLooseStart(), CPoint(0, 0));
  EXPECT_FALSE(link.m_isBackward); // no target yet

  ASSERT_TRUE(target.AddInputLink(&link));
  EXPECT_EQ(link.m_targetNeuron, &target);
  EXPECT_EQ(link.m_targetID, 2);
  EXPECT_EQ(link.m_endWidth, 61);
  EXPECT_EQ(link.GetLooseEnd(), CPoint(0, 0));
  // The direction is settled once both ends are known: the target lies at y = 100, the source at y
  // = 300, and a smaller y is higher up.
  EXPECT_TRUE(link.m_isBackward);
  EXPECT_EQ(source.m_outputLinks, (std::vector<CLink *>{&link}));
  EXPECT_EQ(target.m_inputLinks, (std::vector<CLink *>{&link}));
}

TEST_F(NeuronWiringTest, DuplicateLinksAreSeenFromEitherEndWhateverItsLinkCount) {
  // A hub linked to several neurons and one neuron linked only to it: the
  // second link between them is refused at both ends, whichever end has
  // fewer links to look through.
  for (bool hubIsSource : {true, false}) {
    SCOPED_TRACE(hubIsSource ? "hub is the source" : "hub is the target");
    CNeuron hub, single;
    hub.m_id = 1;
    single.m_id = 2;
    std::vector<std::unique_ptr<CNeuron>> others;
    std::vector<std::unique_ptr<CLink>> links;
    // Attaches the source end first, then the target end. The neurons keep plain pointers to the
    // links, so each link is allocated on its own; its address stays the same when the vector
    // grows. A failed ASSERT_TRUE leaves only this lambda, not the test.
    auto link = [&links](CNeuron &from, CNeuron &to) {
      links.push_back(std::make_unique<CLink>());
      ASSERT_TRUE(from.AddOutputLink(links.back().get()));
      ASSERT_TRUE(to.AddInputLink(links.back().get()));
    };
    for (int i = 0; i < 5; ++i) {
      others.push_back(std::make_unique<CNeuron>());
      // IDs 10 to 14 stay clear of 1, 2 and 3, which the hub, the single neuron and the third
      // neuron use.
      others.back()->m_id = 10 + i;
      if (hubIsSource)
        link(hub, *others.back());
      else
        link(*others.back(), hub);
    }
    CNeuron &source = hubIsSource ? hub : single;
    CNeuron &target = hubIsSource ? single : hub;
    // Attached last, after the five others: the hub now has six links and the single neuron has
    // one.
    link(source, target);

    CLink again;
    // Only the pointer is set by hand: the link names the target but stands in no list. The
    // refusal must therefore come from the pair of neurons, not from finding this link's address.
    again.m_targetNeuron = &target;
    EXPECT_FALSE(source.AddOutputLink(&again));
    CLink fromSource;
    fromSource.m_sourceNeuron = &source;
    EXPECT_FALSE(target.AddInputLink(&fromSource));
    // Half attached at the source, the link itself is no duplicate.
    CLink fresh;
    CNeuron third;
    third.m_id = 3;
    ASSERT_TRUE(source.AddOutputLink(&fresh));
    EXPECT_TRUE(third.AddInputLink(&fresh));
    // With the hub as source, the single neuron has its one input link. With the hub as target,
    // five links from the others and one from the single neuron make six. The refused link is in
    // neither count.
    EXPECT_EQ(target.m_inputLinks.size(), hubIsSource ? 1u : 6u);
  }
}

TEST_F(NeuronWiringTest, DuplicateLinksAreRefusedAtBothEnds) {
  CNeuron a;
  a.m_id = 1;
  CNeuron b;
  b.m_id = 2;
  CLink first;
  ASSERT_TRUE(a.AddOutputLink(&first));
  ASSERT_TRUE(b.AddInputLink(&first));

  // A second link that already names the target is refused by the source.
  CLink second;
  second.m_targetNeuron = &b;
  // Deliberately not b's ID, which is 2: a refused call that still copied the target's ID into the
  // link would show up below.
  second.m_targetID = 99;
  EXPECT_FALSE(a.AddOutputLink(&second));
  EXPECT_EQ(second.m_sourceNeuron, nullptr);
  EXPECT_EQ(second.m_targetID, 99); // nothing changed
  EXPECT_EQ(a.m_outputLinks.size(), 1u);

  // One that already names the source is refused by the target.
  CLink third;
  third.m_sourceNeuron = &a;
  EXPECT_FALSE(b.AddInputLink(&third));
  // A refusal leaves the link's open end open, so the caller may attach the link elsewhere or
  // delete it.
  EXPECT_EQ(third.m_targetNeuron, nullptr);
  EXPECT_EQ(b.m_inputLinks.size(), 1u);

  // The same link twice, and no link at all.
  EXPECT_FALSE(a.AddOutputLink(&first));
  EXPECT_FALSE(b.AddInputLink(&first));
  EXPECT_FALSE(a.AddOutputLink(nullptr));
  EXPECT_FALSE(b.AddInputLink(nullptr));
  EXPECT_EQ(a.m_outputLinks.size(), 1u);
  EXPECT_EQ(b.m_inputLinks.size(), 1u);

  // The other direction is a different link and accepted.
  CLink back;
  EXPECT_TRUE(b.AddOutputLink(&back));
  EXPECT_TRUE(a.AddInputLink(&back));
}

TEST_F(NeuronWiringTest, LoopLinkIsAcceptedOnce) {
  CNeuron n;
  CLink loop;
  ASSERT_TRUE(n.AddOutputLink(&loop));
  ASSERT_TRUE(n.AddInputLink(&loop));
  // Both ends share one position, so the target is not above the source.
  EXPECT_FALSE(loop.m_isBackward);

  CLink second;
  // The duplicate rule covers loops too: the pair (n, n) is taken, whichever end the next link
  // tries first.
  second.m_targetNeuron = &n;
  EXPECT_FALSE(n.AddOutputLink(&second));
  CLink third;
  third.m_sourceNeuron = &n;
  EXPECT_FALSE(n.AddInputLink(&third));
}

TEST_F(NeuronWiringTest, InputNeuronRefusesEveryIncomingLink) {
  CNeuron input;
  input.m_neuronType = NT_INPUT;
  CNeuron other;
  CLink fromOther;
  // One link already has a source and the other has none, so the refusal depends on the neuron's
  // type and not on the state of the link.
  fromOther.m_sourceNeuron = &other;
  CLink loose;
  EXPECT_FALSE(input.AddInputLink(&fromOther));
  EXPECT_FALSE(input.AddInputLink(&loose));
  EXPECT_TRUE(input.m_inputLinks.empty());
  EXPECT_EQ(loose.m_targetNeuron, nullptr);
  // The refused link is unchanged and can still leave the same input neuron: the type closes the
  // incoming side only.
  EXPECT_TRUE(input.AddOutputLink(&loose));
}

TEST_F(NeuronWiringTest, DetachedLinksEndAtTheAnchors) {
  CNeuron a;
  a.SetPosition(CPoint(100, 100));
  CNeuron b;
  b.SetPosition(CPoint(300, 400));
  CLink link;
  ASSERT_TRUE(a.AddOutputLink(&link));
  ASSERT_TRUE(b.AddInputLink(&link));

  // Attaching had reset the loose end to (0, 0). Removing writes b's input anchor there, so the
  // link has a sensible end point as soon as the caller clears m_targetNeuron.
  b.RemoveInputLink(&link);
  EXPECT_TRUE(b.m_inputLinks.empty());
  EXPECT_EQ(link.GetLooseEnd(), b.GetInputAnchor());
  EXPECT_EQ(link.m_targetNeuron, &b); // the caller clears it
  a.RemoveOutputLink(&link);
  EXPECT_TRUE(a.m_outputLinks.empty());
  EXPECT_EQ(link.GetLooseStart(), a.GetOutputAnchor());

  CLink stranger;
  stranger.SetLooseEnd(CPoint(1, 2));
  b.RemoveInputLink(&stranger); // not listed: nothing
  EXPECT_EQ(stranger.GetLooseEnd(), CPoint(1, 2));
  a.RemoveOutputLink(nullptr);
}

//===----------------------------------------------------------------------===//
// Groups and visibility
//===----------------------------------------------------------------------===//

TEST_F(NeuronWiringTest, GroupMembershipDescriptionAndVisibility) {
  CNeuron n;
  CGroup a;
  a.m_id = 10;
  a.m_name = "A";
  CGroup b;
  b.m_id = 11;
  b.m_name = "B";
  // Join takes the group first and the member second: b goes into a, and n into b. The description
  // lists the groups from the outermost inwards, each followed by "::".
  Join(a, b);
  Join(b, n);
  EXPECT_EQ(n.GetOwnerGroup(), &b);
  EXPECT_EQ(n.GetOwnerGroupID(), 11);
  EXPECT_EQ(n.GetDescription(), "A::B::");
  EXPECT_TRUE(n.UpdateVisibility());

  a.SetCollapsed(true, false);
  EXPECT_FALSE(n.IsVisible());
  EXPECT_EQ(n.GetCollapsedGroup(), &a);
  EXPECT_EQ(n.FindCollapsedGroup(), &a);

  b.SetCollapsed(true, false); // hidden inside a: a still hides the neuron
  EXPECT_EQ(n.GetCollapsedGroup(), &a);
  a.SetCollapsed(false, false);
  // The outermost collapsed group is the one that hides. With a open again, b, collapsed in the
  // meantime, takes over.
  EXPECT_EQ(n.GetCollapsedGroup(), &b);

  // Moving to another group leaves the former one.
  Join(a, n);
  EXPECT_EQ(b.GetMemberCount(), 0u);
  EXPECT_EQ(n.GetOwnerGroupID(), 10);
  EXPECT_EQ(n.GetDescription(), "A::");
  // b is still collapsed, but n is no longer inside it, and a is open.
  EXPECT_TRUE(n.UpdateVisibility());

  n.SetOwnerGroup(nullptr);
  EXPECT_EQ(a.GetMemberCount(), 1u); // only b is left
  EXPECT_EQ(n.GetOwnerGroupID(), 0);
  EXPECT_EQ(n.GetCollapsedGroup(), nullptr);
  EXPECT_EQ(n.GetDescription(), "");
}

TEST_F(NeuronWiringTest, CollectElementsAddsTheNeuron) {
  CNeuron n;
  CGraphObjList list;
  n.CollectElements(list);
  EXPECT_EQ(list, (CGraphObjList{&n}));
}

TEST_F(NeuronWiringTest, ReleasingGroupAndPortsUnbindsBoth) {
  CGroup group;
  group.m_id = 3;
  // On the heap, so that it can be destroyed while the group and its ports live on. The last
  // ConnectProxyPorts would reach a dead neuron if one of the ports still held it.
  auto n = std::make_unique<CNeuron>();
  n->m_id = 5;
  Join(group, *n);
  auto *in = new CProxyPort;
  // ConnectProxyPorts finds the member by this ID. Both ports name neuron 5, and m_isOutput
  // decides which of the neuron's two port pointers each one takes.
  in->m_targetID = 5;
  group.AddProxyPort(in);
  auto *out = new CProxyPort;
  out->m_targetID = 5;
  out->m_isOutput = true;
  group.AddProxyPort(out);
  group.ConnectProxyPorts();
  ASSERT_EQ(n->m_inputProxyPort, in);
  ASSERT_EQ(n->m_outputProxyPort, out);

  n->ReleaseGroupAndPorts();
  EXPECT_EQ(group.GetMemberCount(), 0u);
  EXPECT_FALSE(in->m_bound);
  // The ID goes back to 0 together with the binding. With 5 left in place, a later
  // ConnectProxyPorts would look for the neuron again.
  EXPECT_EQ(in->m_targetID, 0);
  EXPECT_EQ(out->m_boundElement, nullptr);
  EXPECT_EQ(n->m_inputProxyPort, nullptr);
  EXPECT_EQ(n->GetOwnerGroup(), nullptr);
  n.reset();
  group.ConnectProxyPorts(); // nothing names the neuron any more
  EXPECT_FALSE(in->m_bound);
}

//===----------------------------------------------------------------------===//
// WebLink roles
//===----------------------------------------------------------------------===//

TEST_F(NeuronWiringTest, SetWeblinkModeCreatesNoPublisher) {
  CNeuron n;
  // Mode and publisher are separate state. The mode only records a role; the publisher comes from
  // SetPublished or SetExternal.
  n.SetWeblinkMode(1);
  EXPECT_EQ(n.m_weblinkMode, 1);
  EXPECT_EQ(n.m_neuronPublisher, nullptr);
  EXPECT_EQ(m_log.neuronPublishersCreated, 0);
  n.SetWeblinkMode(2);
  EXPECT_EQ(n.m_extNeuronPublisher, nullptr);
  EXPECT_EQ(m_log.extPublishersCreated, 0);
}

TEST_F(NeuronWiringTest, PublishingCreatesOnePublisherAndEndsIt) {
  CNeuron n;
  n.SetPublished(true);
  EXPECT_EQ(n.m_weblinkMode, 1);
  ASSERT_NE(n.m_neuronPublisher, nullptr);
  EXPECT_EQ(m_log.lastNeuron, &n);
  n.SetPublished(true); // already published: no second publisher
  EXPECT_EQ(m_log.neuronPublishersCreated, 1);

  n.SetPublished(false);
  // The pointer, not the mode, tells whether the neuron is being published: the mode is still 1
  // after publishing has ended.
  EXPECT_EQ(n.m_neuronPublisher, nullptr);
  EXPECT_EQ(m_log.neuronPublishersDestroyed, 1);
  EXPECT_EQ(n.m_weblinkMode, 1); // the mode stays

  n.SetPublished(true);
  n.SetWeblinkMode(0); // leaving mode 1 ends publishing
  EXPECT_EQ(n.m_neuronPublisher, nullptr);
  EXPECT_EQ(m_log.neuronPublishersDestroyed, 2);
}

TEST_F(NeuronWiringTest, ExternalRoleReplacesPublishingAndReportsTheConnection) {
  for (bool connects : {true, false}) {
    SCOPED_TRACE(connects ? "connects" : "fails");
    // Assigning a fresh log puts connectResult back to true, so the line below must follow it. The
    // neuron of the pass before is already destroyed and cannot add to the new counts.
    m_log = SWebLinkLog();
    m_log.connectResult = connects;
    CNeuron n;
    n.m_hostAddress = CHostAddress("10.0.0.7", 4000, "peer");
    n.SetPublished(true);

    EXPECT_EQ(n.SetExternal(true), connects);
    EXPECT_EQ(n.m_weblinkMode, 2); // also when connecting failed
    EXPECT_EQ(n.m_neuronPublisher, nullptr);
    EXPECT_EQ(m_log.neuronPublishersDestroyed, 1);
    ASSERT_NE(n.m_extNeuronPublisher, nullptr);
    EXPECT_EQ(m_log.hostsAdded, (std::vector<std::string>{"10.0.0.7:4000"}));

    // Again: the publisher stays, the connection is tried again.
    EXPECT_EQ(n.SetExternal(true), connects);
    EXPECT_EQ(m_log.extPublishersCreated, 1);
    EXPECT_EQ(m_log.connectAttempts, 2);

    // Ending the role succeeds even in the pass where connecting fails: true here does not report
    // a connection.
    EXPECT_TRUE(n.SetExternal(false));
    EXPECT_EQ(n.m_extNeuronPublisher, nullptr);
    EXPECT_EQ(m_log.extPublishersDestroyed, 1);
    EXPECT_EQ(n.m_weblinkMode, 2);
  }
}

TEST_F(NeuronWiringTest, PublishingAnExternalNeuronDeletesItsExternalPublisher) {
  CNeuron n;
  n.SetExternal(true);
  ASSERT_NE(n.m_extNeuronPublisher, nullptr);
  n.SetPublished(false); // an external neuron loses its external publisher
  EXPECT_EQ(n.m_extNeuronPublisher, nullptr);
  n.SetExternal(true);
  // Goes from external to published directly, without SetExternal(false) in between: one call has
  // to end the old role and start the new one.
  n.SetPublished(true);
  EXPECT_EQ(n.m_extNeuronPublisher, nullptr);
  EXPECT_NE(n.m_neuronPublisher, nullptr);
  EXPECT_EQ(n.m_weblinkMode, 1);
  EXPECT_EQ(m_log.extPublishersDestroyed, 2);
}

TEST_F(NeuronWiringTest, WithoutWebLinkTheNullFactoryServes) {
  // Null does not leave the neuron without a publisher: the role calls still set the pointers,
  // just not with objects from m_factory, whose count stays 0.
  SetPublisherFactory(nullptr);
  CNeuron n;
  n.SetPublished(true);
  ASSERT_NE(n.m_neuronPublisher, nullptr);
  EXPECT_FALSE(n.m_neuronPublisher->HasReceivedInput());
  n.SendWeblinkSync(false);
  EXPECT_FALSE(n.SetExternal(true)); // nothing to connect to
  EXPECT_EQ(n.m_weblinkMode, 2);
  ASSERT_NE(n.m_extNeuronPublisher, nullptr);
  n.SendWeblinkSync(false);
  EXPECT_EQ(m_log.neuronPublishersCreated, 0);
}

TEST_F(NeuronWiringTest, SendWeblinkSyncAsksByTypeAndRole) {
  // Two choices meet here. The type decides whether to ask: input neurons never do, output neurons
  // do unless skipOutputs is set, hidden ones do either way. The role decides whom to ask: the
  // neuron publisher or the external one.
  struct SCase {
    const char *name;
    uint8_t type;
    bool external;
    bool skipOutputs;
    int requests, extRequests;
  };
  const SCase cases[] = {
      {"published hidden", NT_HIDDEN, false, false, 1, 0},
      {"published input", NT_INPUT, false, false, 0, 0},
      {"published output", NT_OUTPUT, false, false, 1, 0},
      {"published output skipped", NT_OUTPUT, false, true, 0, 0},
      {"published hidden, outputs skipped", NT_HIDDEN, false, true, 1, 0},
      {"external hidden", NT_HIDDEN, true, false, 0, 1},
      {"external input", NT_INPUT, true, false, 0, 0},
      {"external output skipped", NT_OUTPUT, true, true, 0, 0},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    m_log = SWebLinkLog();
    CNeuron n;
    n.m_neuronType = c.type;
    if (c.external)
      n.SetExternal(true);
    else
      n.SetPublished(true);
    n.SendWeblinkSync(c.skipOutputs);
    EXPECT_EQ(m_log.stepValueRequests, c.requests);
    EXPECT_EQ(m_log.extStepValueRequests, c.extRequests);
  }
  // A local neuron asks nobody.
  m_log = SWebLinkLog();
  CNeuron local;
  local.SendWeblinkSync(false);
  // The sum is enough, since neither counter can go below 0.
  EXPECT_EQ(m_log.stepValueRequests + m_log.extStepValueRequests, 0);
}

TEST_F(NeuronWiringTest, ExternalActiveChangesRedrawTheNeuron) {
  CRecordingDocument document;
  CNeuron n;
  n.SetExternalActive(true); // no document yet: only stored
  EXPECT_TRUE(n.m_externalActive);

  g_document.store(&document);
  n.SetExternalActive(true); // no change: no update
  EXPECT_TRUE(document.m_redraws.empty());
  n.SetExternalActive(false);
  n.SetExternalActive(true);
  CRect area;
  n.GetRect(area);
  // Two real changes, false and then true, make two posts of one area each, because no deferral is
  // open. The repeated true adds none.
  ASSERT_EQ(document.m_redraws.size(), 2u);
  EXPECT_EQ(document.m_redraws[0], (std::vector<CRect>{area}));
  EXPECT_TRUE(n.m_externalActive);
  EXPECT_TRUE(document.m_hints.empty());
}

TEST_F(NeuronWiringTest, ExternalActiveRedrawsWaitForTheOutermostDeferral) {
  // The WebLink connections hold their locks inside such a deferral: the
  // redraws come after the locks are released, together.
  CRecordingDocument document;
  g_document.store(&document);
  CNeuron n;
  {
    CDeferredRedraws outer;
    {
      CDeferredRedraws inner;
      n.SetExternalActive(true);
    }
    // The inner deferral has closed by now without posting, because the outer one is still open.
    // When that closes, both changes arrive in a single call with two areas; they come from the
    // same neuron and are not merged.
    n.SetExternalActive(false);
    EXPECT_TRUE(document.m_redraws.empty());
  }
  ASSERT_EQ(document.m_redraws.size(), 1u);
  EXPECT_EQ(document.m_redraws[0].size(), 2u);
}

TEST_F(NeuronWiringTest, DestroyingAPublishedNeuronEndsItsRole) {
  {
    // The inner braces end the neuron's life before the log is read; the destructor has to delete
    // the publisher without a call to SetPublished(false).
    CNeuron n;
    n.SetPublished(true);
  }
  EXPECT_EQ(m_log.neuronPublishersDestroyed, 1);
  {
    CNeuron n;
    n.SetExternal(true);
  }
  EXPECT_EQ(m_log.extPublishersDestroyed, 1);
}

} // namespace
