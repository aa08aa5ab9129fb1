// Tests of CLink: defaults, copying and comparing, the delay line, weight
// changes within the float range, geometry, drawing and hit testing.

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/SharedWeight.h"
#include "platform/RecordingDrawContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises links through their public members: most tests build fresh links for each row of a
// table, apply one operation and compare the resulting state with worked-out numbers. The fixture
// saves the process-wide link defaults and three view settings before each test and puts them back
// afterwards, since new links start from those defaults and drawing reads those settings. Its
// helpers place neurons and bind links to them by hand. Drawing tests run against a recording
// context and compare the logged calls, pens and coordinates. The pool test stands outside the
// fixture and runs in a child process. The constant is the largest finite float, the bound to
// which weights are clamped.
constexpr double kFloatMax = 3.4028234663852886e38;

/// Restores the link defaults and the view settings after a test.
class LinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_savedDefaults = CLink::GetDefaults();
    m_savedPrecision = g_weightDecimals;
    m_savedBlack = g_blackBackground;
    m_savedCache = g_displayCache;
  }
  void TearDown() override {
    // The defaults are written by way of a model link. A new link starts from the defaults
    // currently in force, which the test may have changed, so all four fields must be set here;
    // one left out would carry the test's value into the next test.
    CLink restore;
    restore.SetOwnWeight(m_savedDefaults.weight);
    restore.SetLength(m_savedDefaults.length);
    restore.m_locked = m_savedDefaults.locked;
    restore.m_displayWeight = m_savedDefaults.displayWeight;
    restore.SetAsDefault();
    g_weightDecimals = m_savedPrecision;
    g_blackBackground = m_savedBlack;
    g_displayCache = m_savedCache;
  }

  /// Places \p neuron with its centre at (\p x, \p y), width 45.
  static void Place(CNeuron &neuron, int x, int y) {
    // The position is the centre and the width of 45 is halved as an integer, so anchors lie 22
    // from the centre. A source at y 100 starts its link at y 122, and a target at y 300 ends it
    // at y 278. The expected coordinates in the geometry and drawing tests build on this.
    neuron.SetPosition(CPoint(x, y));
    neuron.m_width = 45;
  }
  /// Joins \p link from \p source to \p target (as attaching does).
  static void Join(CLink &link, CNeuron &source, CNeuron &target) {
    // The link keeps plain pointers, so both neurons must outlive its use. The tests declare the
    // neurons before the links for that reason too: locals are destroyed in reverse order.
    link.m_sourceNeuron = &source;
    link.m_sourceID = source.m_id;
    link.m_targetNeuron = &target;
    link.m_targetID = target.m_id;
    link.m_endWidth = source.m_width;
    // Must come last, because the flag is worked out from the anchors of both neurons bound above.
    link.UpdateBackwardFlag();
  }
  // Returns the slots in storage order, not by age. The line is a ring, so after 1.0 and 2.0 enter
  // a line of length 3 the result is 1, 2, 0, and later values overwrite from the front again.
  static std::vector<double> Slots(const CLink &link) {
    return {link.GetDelayLine().begin(), link.GetDelayLine().end()};
  }

  SLinkDefaults m_savedDefaults;
  uint8_t m_savedPrecision = 3;
  bool m_savedBlack = true;
  bool m_savedCache = true;
};

//===----------------------------------------------------------------------===//
// Construction and defaults
//===----------------------------------------------------------------------===//

TEST_F(LinkTest, NewLinkTakesTheBuiltInDefaults) {
  CLink link;
  EXPECT_EQ(link.GetOwnWeight(), 0.5);
  EXPECT_EQ(link.GetLength(), 1);
  EXPECT_FALSE(link.m_locked);
  EXPECT_FALSE(link.m_displayWeight);
  EXPECT_EQ(link.m_endWidth, 45);
  // An idle link starts at 1, not 0: the first transport of a zero brings it to 0. The comparison
  // test below relies on this to tell a link that has transported a zero from a new one.
  EXPECT_EQ(link.GetActivityCountdown(), 1);
  EXPECT_EQ(link.GetRingIndex(), 0);
  EXPECT_EQ(link.GetCurrentValue(), 0.0);
  EXPECT_EQ(link.m_sourceNeuron, nullptr);
  EXPECT_EQ(link.m_targetNeuron, nullptr);
  EXPECT_FALSE(link.m_isBackward);
  EXPECT_EQ(link.GetID(), 0);
  EXPECT_EQ(link.GetPosition(), CPoint(0, 0));
  EXPECT_TRUE(link.GetName().empty());
}

// The model has an own weight of 2.0 but reads -0.75 through the share. The default takes the
// value the link works with, so a new, unshared link gets -0.75 as its own weight.
TEST_F(LinkTest, SetAsDefaultStoresEffectiveWeightLengthLockAndLabelFlag) {
  CSharedWeight shared;
  shared.m_id = 3;
  shared.m_sharedValue = -0.75;
  CLink model;
  model.SetOwnWeight(2.0);
  shared.AddSharer(&model);
  model.SetLength(4);
  model.m_locked = true;
  model.m_displayWeight = true;
  model.SetAsDefault();

  CLink link;
  EXPECT_EQ(link.GetOwnWeight(), -0.75);
  EXPECT_EQ(link.GetLength(), 4);
  EXPECT_EQ(link.GetDelayLine().size(), 4u);
  EXPECT_TRUE(link.m_locked);
  EXPECT_TRUE(link.m_displayWeight);
  // Ends the sharing while both objects still exist, so that neither destructor meets a sharing
  // still in place.
  model.UnshareValue();
}

//===----------------------------------------------------------------------===//
// Copying and comparing
//===----------------------------------------------------------------------===//

/// A link with every copied field away from its default.
void Fill(CLink &link) {
  link.m_targetID = 8;
  link.m_sourceID = 9;
  link.SetOwnWeight(-2.5);
  link.SetWeightDeltaSum(0.25);
  link.m_displayWeight = true;
  link.m_isBackward = true;
  link.SetLooseStart(CPoint(1, 2));
  link.SetLooseEnd(CPoint(3, 4));
  link.m_endWidth = 60;
  link.m_locked = true;
  // The length has to be set before the transports, because changing it clears the line. After the
  // two transports the slots hold 1, 2, 0, the ring index is 2, the current value is still 0 and
  // the countdown is 4. The swap test continues from this state.
  link.SetLength(3);
  link.Transport(1.0);
  link.Transport(2.0);
  link.SetLastWeightDelta(0.5);
  link.SetPrevWeightDelta(-0.5);
}

TEST_F(LinkTest, CopyConstructorCopiesStateButNoBindingsOrTeacherState) {
  CNeuron a, b;
  CLink source;
  Fill(source);
  source.m_selected = true;
  source.m_extraSelected = true;
  // Only the number is set; no shared weight is attached. The copy must take over the number,
  // while its pointer to a shared weight stays null.
  source.m_sharedWeightID = 6;
  source.m_inputBlocked = true;
  source.SetRpropGradient(1.0);
  source.SetRpropUpdate(2.0);
  source.m_sourceNeuron = &a;
  source.m_targetNeuron = &b;

  CLink copy(source);
  // This comparison ignores selection, input blocking, RPROP values, loose points and the end
  // width, so those are checked one by one below.
  EXPECT_TRUE(copy.IsEqual(source));
  EXPECT_EQ(Slots(copy), Slots(source));
  EXPECT_EQ(copy.GetLooseStart(), CPoint(1, 2));
  EXPECT_EQ(copy.GetLooseEnd(), CPoint(3, 4));
  EXPECT_EQ(copy.m_endWidth, 60);
  EXPECT_FALSE(copy.m_selected);
  EXPECT_FALSE(copy.m_extraSelected);
  EXPECT_EQ(copy.m_sharedWeightID, 6);
  EXPECT_EQ(copy.GetSharedWeight(), nullptr);
  EXPECT_EQ(copy.m_sourceNeuron, nullptr);
  EXPECT_EQ(copy.m_targetNeuron, nullptr);
  EXPECT_FALSE(copy.m_inputBlocked);
  EXPECT_EQ(copy.GetRpropGradient(), 0.0);
  EXPECT_EQ(copy.GetRpropUpdate(), 0.0);
  // The copy has its own delay line.
  copy.Transport(5.0);
  EXPECT_FALSE(copy.IsEqual(source));
}

TEST_F(LinkTest, CopyFromLeavesNeuronsMarksSharingAndRpropOfTheReceiver) {
  CNeuron a;
  CLink source;
  Fill(source);
  CLink target;
  target.m_sourceNeuron = &a;
  target.m_selected = true;
  target.m_sharedWeightID = 4;
  target.m_inputBlocked = true;
  target.SetRpropGradient(3.0);
  target.CopyFrom(source);
  EXPECT_EQ(target.m_sourceNeuron, &a);
  EXPECT_TRUE(target.m_selected);
  // Differs from the copy constructor, which takes over the source's shared-weight ID. Here the
  // receiver keeps its 4 while the source has 0, so IsEqual would report a difference and the test
  // compares single fields instead.
  EXPECT_EQ(target.m_sharedWeightID, 4);
  EXPECT_TRUE(target.m_inputBlocked);
  EXPECT_EQ(target.GetRpropGradient(), 3.0);
  EXPECT_EQ(target.GetLength(), 3);
  EXPECT_EQ(Slots(target), Slots(source));

  // Onto itself: nothing changes.
  target.CopyFrom(target);
  // Copying a link onto itself must not release or clear its line before reading from it, or the
  // slots would be lost.
  EXPECT_EQ(Slots(target), Slots(source));
}

TEST_F(LinkTest, SwapExchangesWhatCopyFromCopies) {
  CLink first;
  Fill(first);
  CLink second;
  second.SetRpropGradient(7.0);
  // Copies serve as snapshots of both links before the swap. They don't carry RPROP values, so the
  // check that those stay put reads the link itself.
  CLink firstBefore(first);
  CLink secondBefore(second);
  first.Swap(second);
  EXPECT_TRUE(first.IsEqual(secondBefore));
  EXPECT_TRUE(second.IsEqual(firstBefore));
  EXPECT_EQ(second.GetLength(), 3);
  EXPECT_EQ(first.GetLength(), 1);
  EXPECT_EQ(second.GetRpropGradient(), 7.0); // not exchanged
  // Both still transport correctly after exchanging inline and heap lines.
  first.Transport(4.0);
  // This link now has a line of length 1, where a value arrives in the same step it is sent.
  EXPECT_EQ(first.GetCurrentValue(), 4.0);
  second.Transport(3.0);
  // The line taken over holds 1, 2, 0 with the ring index at 2. The 3.0 goes into slot 2, the
  // index wraps to 0, and the 1.0 waiting there becomes the current value. A swap that forgot the
  // index would give another result.
  EXPECT_EQ(second.GetCurrentValue(), 1.0);
}

TEST_F(LinkTest, IsEqualSeesEveryComparedFieldAndIgnoresTheOthers) {
  struct Case {
    const char *what;
    std::function<void(CLink &)> change;
    bool equal;
  };
  // Each row changes one of two otherwise new links. The rows expecting true name state that
  // comparison must leave out: marks, input blocking, RPROP values and drawing geometry.
  const Case cases[] = {
      {"shared-weight ID", [](CLink &l) { l.m_sharedWeightID = 2; }, false},
      {"weight", [](CLink &l) { l.SetOwnWeight(0.25); }, false},
      {"weight delta sum", [](CLink &l) { l.SetWeightDeltaSum(1.0); }, false},
      {"target ID", [](CLink &l) { l.m_targetID = 1; }, false},
      {"source ID", [](CLink &l) { l.m_sourceID = 1; }, false},
      {"displayWeight", [](CLink &l) { l.m_displayWeight = true; }, false},
      {"backward", [](CLink &l) { l.m_isBackward = true; }, false},
      {"locked", [](CLink &l) { l.m_locked = true; }, false},
      {"length", [](CLink &l) { l.SetLength(2); }, false},
      {"transport", [](CLink &l) { l.Transport(0.0); }, false}, // countdown 1 -> 0
      {"current value", [](CLink &l) { l.Transport(1.0); }, false},
      {"last delta", [](CLink &l) { l.SetLastWeightDelta(1.0); }, false},
      {"previous delta", [](CLink &l) { l.SetPrevWeightDelta(1.0); }, false},
      {"selected", [](CLink &l) { l.m_selected = true; }, true},
      {"input blocked", [](CLink &l) { l.m_inputBlocked = true; }, true},
      {"RPROP", [](CLink &l) { l.SetRpropGradient(1.0); }, true},
      {"loose start", [](CLink &l) { l.SetLooseStart(CPoint(5, 5)); }, true},
      {"end width", [](CLink &l) { l.m_endWidth = 10; }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CLink reference;
    CLink changed;
    c.change(changed);
    EXPECT_EQ(changed.IsEqual(reference), c.equal);
  }

  // The delay-line slots are compared, also where the rest agrees.
  CLink a, b;
  // Both links end with ring index 2, current and previous value 0 and countdown 3. Only slot 0
  // differs, 1.0 against 2.0, and it would surface with the next transport. Comparing the visible
  // values alone would miss it.
  a.SetLength(3);
  b.SetLength(3);
  a.Transport(1.0);
  a.Transport(0.0);
  b.Transport(2.0);
  b.Transport(0.0);
  EXPECT_EQ(a.GetCurrentValue(), b.GetCurrentValue());
  EXPECT_FALSE(a.IsEqual(b));

  // The effective weight counts, not the own one.
  CSharedWeight shared;
  shared.m_id = 1;
  shared.m_sharedValue = 0.5;
  CLink own, sharing;
  // The two links agree in ID 1 and in the value they work with: one has the default own weight
  // 0.5, the other reads 0.5 from the share while its own weight is -9.0.
  sharing.SetOwnWeight(-9.0);
  shared.AddSharer(&sharing);
  own.m_sharedWeightID = 1;
  EXPECT_TRUE(own.IsEqual(sharing));
  sharing.UnshareValue();
}

//===----------------------------------------------------------------------===//
// Delay line
//===----------------------------------------------------------------------===//

TEST_F(LinkTest, TransportDelaysByLengthMinusOne) {
  struct Case {
    int32_t length;
    // The four lists run in parallel and are indexed by step, so a row needs as many expected
    // entries as it has outputs.
    std::vector<double> outputs;
    std::vector<double> current;
    std::vector<double> previous;
    // A nonzero input sets the countdown to length + 1, and a zero input lowers it by one,
    // stopping at 0. With length 3 and a single 1.0 it runs 4, 3, 2, 1, 0: at 1 the pulse is still
    // the previous value, and at 0 it has left the link completely.
    std::vector<int32_t> countdown;
  };
  // The last row traces the ring of length 2. Storing 5 in slot 0 moves the index to slot 1, which
  // still holds 0. Storing 6 there wraps the index to slot 0, so 5 becomes current. The next zero
  // overwrites slot 0 and makes 6 current, with 5 as the previous value.
  const Case cases[] = {
      {1, {7.0}, {7.0}, {0.0}, {2}},
      {1, {1.0, 2.0, 0.0}, {1.0, 2.0, 0.0}, {0.0, 1.0, 2.0}, {2, 2, 1}},
      {3, {1.0, 2.0, 3.0, 4.0}, {0.0, 0.0, 1.0, 2.0}, {0.0, 0.0, 0.0, 1.0}, {4, 4, 4, 4}},
      {3, {1.0, 0.0, 0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0, 0.0, 0.0},
       {0.0, 0.0, 0.0, 1.0, 0.0, 0.0}, {4, 3, 2, 1, 0, 0}},
      {2, {5.0, 6.0, 0.0, 0.0}, {0.0, 5.0, 6.0, 0.0}, {0.0, 0.0, 5.0, 6.0}, {3, 3, 2, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length);
    CLink link;
    link.SetLength(c.length);
    for (size_t step = 0; step < c.outputs.size(); ++step) {
      SCOPED_TRACE(step);
      link.Transport(c.outputs[step]);
      EXPECT_EQ(link.GetCurrentValue(), c.current[step]);
      EXPECT_EQ(link.GetPreviousValue(), c.previous[step]);
      EXPECT_EQ(link.GetActivityCountdown(), c.countdown[step]);
      // The index names the slot the next transport will write, so it must be back inside the line
      // after every step. For length 1 that means it stays 0.
      EXPECT_GE(link.GetRingIndex(), 0);
      EXPECT_LT(link.GetRingIndex(), link.GetLength());
    }
  }
}

TEST_F(LinkTest, SetLengthKeepsValuesOnlyWhenTheLengthStays) {
  CLink link;
  link.SetLength(3);
  link.Transport(1.0);
  link.Transport(2.0);
  // Asking for the length already in force must do nothing: values in transit, ring index and
  // countdown survive.
  link.SetLength(3);
  EXPECT_EQ(Slots(link), (std::vector<double>{1.0, 2.0, 0.0}));
  EXPECT_EQ(link.GetActivityCountdown(), 4);

  // A different length discards everything in transit and returns the link to its idle state, with
  // the countdown at 1 again.
  link.SetLength(5);
  EXPECT_EQ(Slots(link), std::vector<double>(5, 0.0));
  EXPECT_EQ(link.GetRingIndex(), 0);
  EXPECT_EQ(link.GetCurrentValue(), 0.0);
  EXPECT_EQ(link.GetPreviousValue(), 0.0);
  EXPECT_EQ(link.GetActivityCountdown(), 1);

  link.Transport(3.0);
  link.SetLength(1);
  EXPECT_EQ(Slots(link), std::vector<double>{0.0});
  EXPECT_EQ(link.GetActivityCountdown(), 1);
}

TEST_F(LinkTest, SetLengthKeepsTheLengthWithinItsRange) {
  struct Case {
    int32_t asked;
    int32_t length;
  };
  // Requests below 1 give 1, and requests above the maximum give the maximum. The value 10000
  // checks that a long line within the range isn't cut.
  for (Case c : {Case{0, 1}, Case{-5, 1}, Case{INT32_MIN, 1}, Case{10000, 10000},
                 Case{INT32_MAX, CLink::kMaxLength}}) {
    SCOPED_TRACE(c.asked);
    CLink link;
    link.SetLength(c.asked);
    EXPECT_EQ(link.GetLength(), c.length);
    EXPECT_EQ(link.GetDelayLine().size(), size_t(c.length));
    link.Transport(1.0);
    // The sum is computed in 32 bits, so it holds for the last row only while the maximum length
    // lies below INT32_MAX.
    EXPECT_EQ(link.GetActivityCountdown(), c.length + 1);
  }
}

TEST_F(LinkTest, RareStateGetsASidePartOnlyForAValueOtherThanPlusZero) {
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*write)(CLink &);
    bool makesSidePart;
  };
  // A link creates its side part on demand. The weight delta sum and a line of length 1 need none,
  // while a longer line, a loose end off the origin and a recorded weight change do. Writing plain
  // zeros must not create one, but a negative zero must, although it compares equal to zero.
  const Case cases[] = {
      {"nothing", [](CLink &) {}, false},
      {"delta sum", [](CLink &l) { l.SetWeightDeltaSum(0.5); }, false},
      {"zero RPROP", [](CLink &l) { l.SetRpropGradient(0.0); l.SetRpropUpdate(0.0); }, false},
      {"zero change", [](CLink &l) { l.ChangeWeight(0.0); }, false},
      {"origin loose ends", [](CLink &l) { l.SetLooseStart(CPoint()); l.SetLooseEnd(CPoint()); }, false},
      {"transport", [](CLink &l) { l.Transport(3.0); }, false},
      {"clear", [](CLink &l) { l.ClearDelayLine(); }, false},
      {"copy of a plain link", [](CLink &l) { l.CopyFrom(CLink()); }, false},
      {"last change", [](CLink &l) { l.SetLastWeightDelta(0.5); }, true},
      {"negative zero", [](CLink &l) { l.SetPrevWeightDelta(-0.0); }, true},
      {"RPROP update", [](CLink &l) { l.SetRpropUpdate(0.1); }, true},
      {"weight change", [](CLink &l) { l.ChangeWeight(0.25); }, true},
      {"loose end", [](CLink &l) { l.SetLooseEnd(CPoint(1, 0)); }, true},
      {"longer line", [](CLink &l) { l.SetLength(2); }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CLink link;
    // The getters run before the write on purpose. Without a side part they must answer with zeros
    // and must not create one, or the rows expecting false would fail.
    EXPECT_EQ(link.GetLastWeightDelta(), 0.0);
    EXPECT_EQ(link.GetRpropUpdate(), 0.0);
    EXPECT_EQ(link.GetLooseStart(), CPoint());
    c.write(link);
    EXPECT_EQ(link.HasSidePart(), c.makesSidePart);
  }
  // A negative zero keeps its sign.
  CLink link;
  link.SetPrevWeightDelta(-0.0);
  // An ordinary comparison treats -0.0 and 0.0 as equal, so only the sign bit shows whether the
  // value was kept.
  EXPECT_TRUE(std::signbit(link.GetPrevWeightDelta()));
}

TEST_F(LinkTest, ChangingTheLengthKeepsTheSidePartFields) {
  CLink link;
  link.SetRpropGradient(0.25);
  link.SetRpropUpdate(0.5);
  link.SetLastWeightDelta(-1.5);
  link.SetLooseStart(CPoint(7, 8));
  // Each length differs from the one before, starting from 1, so every call replaces the line. The
  // sequence covers growing, returning to a single slot and growing again, and the other side part
  // fields must survive each change.
  for (int32_t length : {4, 9, 1, 3}) {
    SCOPED_TRACE(length);
    link.SetLength(length);
    EXPECT_EQ(link.GetDelayLine().size(), size_t(length));
    EXPECT_EQ(link.GetRpropGradient(), 0.25);
    EXPECT_EQ(link.GetRpropUpdate(), 0.5);
    EXPECT_EQ(link.GetLastWeightDelta(), -1.5);
    EXPECT_EQ(link.GetLooseStart(), CPoint(7, 8));
    // Sending as many values as there are slots wraps the ring exactly once, so the first value,
    // 1.0, is the current one at the end, for length 1 as well as for 9.
    for (int i = 1; i <= length; ++i)
      link.Transport(double(i));
    EXPECT_EQ(link.GetCurrentValue(), 1.0);
  }
}

TEST_F(LinkTest, SwapKeepsRpropValuesWhenOnlyOneLinkHasASidePart) {
  struct Case {
    const char *what;
    // For each link, the first flag asks for a line of length 2 with values and a loose start, the
    // second for RPROP values.
    bool firstSide, firstRprop, secondSide, secondRprop;
  };
  const Case cases[] = {
      {"longer line with RPROP and a plain link", true, true, false, false},
      {"plain link and RPROP only", false, false, false, true},
      {"longer line and a plain link", true, false, false, false},
      {"RPROP only and a longer line", false, true, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The seeds 10 and 20 keep the two links apart: RPROP values become 11 and 12 for the first
    // link and 21 and 22 for the second, so a value that ends up in the wrong link shows.
    auto make = [](bool side, bool rprop, double seed) {
      auto link = std::make_unique<CLink>();
      if (side) {
        link->SetLength(2);
        link->Transport(seed);
        link->SetWeightDeltaSum(seed);
        link->SetLooseStart(CPoint(int(seed), 1));
      }
      if (rprop) {
        link->SetRpropGradient(seed + 1.0);
        link->SetRpropUpdate(seed + 2.0);
      }
      return link;
    };
    auto first = make(c.firstSide, c.firstRprop, 10.0);
    auto second = make(c.secondSide, c.secondRprop, 20.0);
    CLink firstBefore(*first), secondBefore(*second);
    // Read before the swap, because the snapshots made by copying have zero RPROP values. The swap
    // exchanges lines and loose points but must leave these four values where they were, even if a
    // side part has to be created or kept for them.
    const double firstGradient = first->GetRpropGradient(), firstUpdate = first->GetRpropUpdate();
    const double secondGradient = second->GetRpropGradient(),
                 secondUpdate = second->GetRpropUpdate();
    first->Swap(*second);
    EXPECT_TRUE(first->IsEqual(secondBefore));
    EXPECT_TRUE(second->IsEqual(firstBefore));
    EXPECT_EQ(first->GetLooseStart(), secondBefore.GetLooseStart());
    EXPECT_EQ(second->GetLooseStart(), firstBefore.GetLooseStart());
    EXPECT_EQ(first->GetRpropGradient(), firstGradient);
    EXPECT_EQ(first->GetRpropUpdate(), firstUpdate);
    EXPECT_EQ(second->GetRpropGradient(), secondGradient);
    EXPECT_EQ(second->GetRpropUpdate(), secondUpdate);
    // Uses both lines after the exchange, so that storage released or owned by the wrong link has
    // a chance to show.
    first->Transport(1.0);
    second->Transport(2.0);
  }
}

TEST_F(LinkTest, LinksMadeAndFreedOnSeveralThreadsKeepTheirState) {
  constexpr int kThreads = 4;
  constexpr int kLinks = 5000;
  std::vector<std::vector<std::unique_ptr<CLink>>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kLinks; ++i) {
        auto link = std::make_unique<CLink>();
        // Gives every link its own number, from 0 to 19999 over all threads, so a block handed out
        // twice would show up as a wrong weight. All of these are exact in a double.
        link->SetOwnWeight(t * kLinks + i);
        link->SetWeightDeltaSum(i + 1.0);
        // No lock is needed: the outer vector already has its full size, and each thread appends
        // only to its own inner vector.
        made[size_t(t)].push_back(std::move(link));
      }
    });
  }
  // All links must be finished before the second round of threads reads and frees them.
  for (std::thread &thread : threads)
    thread.join();
  // Free the links of thread t on another thread.
  threads.clear();
  // One counter per thread, written by that thread alone and checked on the main thread after the
  // join.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, &failures, t] {
      // Thread t takes the links made by thread t + 1, and the last thread wraps round to group 0.
      // Each group is therefore read and freed by exactly one thread, different from the one that
      // made it.
      std::vector<std::unique_ptr<CLink>> &links = made[size_t((t + 1) % kThreads)];
      int owner = (t + 1) % kThreads;
      for (int i = 0; i < kLinks; ++i)
        if (links[size_t(i)]->GetOwnWeight() != owner * kLinks + i ||
            links[size_t(i)]->GetWeightDeltaSum() != i + 1.0)
          ++failures[size_t(t)];
      links.clear();
    });
  }
  for (std::thread &thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(failures[size_t(t)], 0);
}

TEST_F(LinkTest, TransportNeverMovesTheDelayLine) {
  CLink link;
  // Transporting never moves (reallocates) the line.
  link.SetLength(16);
  // Taken after the length is set, because changing the length may move the line. The 100
  // transports then go round the 16 slots more than six times without replacing the storage.
  const double *before = link.GetDelayLine().data();
  for (int i = 0; i < 100; ++i)
    link.Transport(double(i));
  EXPECT_EQ(link.GetDelayLine().data(), before);
}

//===----------------------------------------------------------------------===//
// Weight
//===----------------------------------------------------------------------===//

TEST_F(LinkTest, ChangeWeightStaysWithinTheFloatRange) {
  struct Case {
    const char *what;
    double weight;
    double delta;
    double newWeight;
    // The change that really took place, new weight minus old weight, which is smaller than the
    // requested one when clamping cuts in.
    double recorded;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Doubles could hold 4e38, so the float limit has to be enforced explicitly. From 3.0e38, a
  // change of 1.0e38 stops at the limit and only about 0.4e38 is recorded. NaN ends at the lower
  // limit, so it never stays in a weight.
  const Case cases[] = {
      {"plain", 0.5, 0.25, 0.75, 0.25},
      {"above", 3.0e38, 1.0e38, kFloatMax, kFloatMax - 3.0e38},
      {"below", -3.0e38, -1.0e38, -kFloatMax, -kFloatMax + 3.0e38},
      {"infinite", 1.0, std::numeric_limits<double>::infinity(), kFloatMax, kFloatMax - 1.0},
      {"NaN", 1.0, nan, -kFloatMax, -kFloatMax - 1.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CLink link;
    link.SetOwnWeight(c.weight);
    // Gives the link a history: a successful change moves this 0.125 into the previous delta
    // before recording the new one.
    link.SetLastWeightDelta(0.125);
    link.ChangeWeight(c.delta);
    EXPECT_EQ(link.GetOwnWeight(), c.newWeight);
    EXPECT_EQ(link.GetLastWeightDelta(), c.recorded);
    EXPECT_EQ(link.GetPrevWeightDelta(), 0.125);
  }
}

TEST_F(LinkTest, ChangeWeightOnALockedLinkChangesNothing) {
  CLink link;
  link.m_locked = true;
  link.SetLastWeightDelta(0.5);
  // With the lock set, the history must stay still too. The 0.5 remains the last delta and isn't
  // shifted into the previous one.
  link.ChangeWeight(1.0);
  EXPECT_EQ(link.GetOwnWeight(), 0.5);
  EXPECT_EQ(link.GetLastWeightDelta(), 0.5);
  EXPECT_EQ(link.GetPrevWeightDelta(), 0.0);
}

TEST_F(LinkTest, SetValueClampsAndIgnoresTheLock) {
  struct Case {
    double value;
    double stored;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (Case c : {Case{2.0, 2.0}, Case{1e40, kFloatMax}, Case{-1e40, -kFloatMax},
                 Case{inf, kFloatMax}, Case{-inf, -kFloatMax},
                 Case{std::numeric_limits<double>::quiet_NaN(), -kFloatMax}}) {
    SCOPED_TRACE(c.value);
    CLink link;
    // The lock stops learning through ChangeWeight, but not setting a value directly.
    link.m_locked = true;
    link.SetValue(c.value);
    EXPECT_EQ(link.GetOwnWeight(), c.stored);
    EXPECT_EQ(link.GetValue(), c.stored);
  }
}

TEST_F(LinkTest, SharedLinksReadAndWriteTheSharedValue) {
  CSharedWeight shared;
  shared.m_id = 4;
  shared.m_sharedValue = 0.5;
  CLink first, second;
  first.SetOwnWeight(1.0);
  second.SetOwnWeight(2.0);
  shared.AddSharer(&first);
  shared.AddSharer(&second);
  EXPECT_EQ(first.GetValue(), 0.5);

  // The change starts from the shared 0.5, not from the link's own 1.0, and its result of 0.75
  // goes to the share, where the other link sees it at once.
  first.ChangeWeight(0.25);
  EXPECT_EQ(second.GetValue(), 0.75);
  EXPECT_EQ(first.GetOwnWeight(), 1.0); // the own weight is untouched

  second.SetValue(1e40); // clamped by the link before it reaches the share
  EXPECT_EQ(shared.m_sharedValue, kFloatMax);

  first.UnshareValue();
  // Leaving the share brings back the own weight the link had all along; the shared value isn't
  // copied into it.
  EXPECT_EQ(first.GetValue(), 1.0);
  second.UnshareValue();
}

//===----------------------------------------------------------------------===//
// Geometry
//===----------------------------------------------------------------------===//

TEST_F(LinkTest, EndsAreTheNeuronAnchorsOrTheLoosePoints) {
  CNeuron a, b;
  Place(a, 100, 100);
  Place(b, 100, 300);
  CLink link;
  Join(link, a, b);
  EXPECT_EQ(link.GetStartPoint(), CPoint(100, 122));
  EXPECT_EQ(link.GetEndPoint(), CPoint(100, 278));

  CLink loose;
  loose.SetLooseStart(CPoint(10, 20));
  loose.SetLooseEnd(CPoint(30, 40));
  // Half of 45 is 22 as an integer. The start moves down from y 20 to 42 and the end moves up from
  // y 40 to 18, as if unseen neurons of that width stood there.
  loose.m_endWidth = 45;
  // With no neuron at all both ends move by half the end width.
  EXPECT_EQ(loose.GetStartPoint(), CPoint(10, 42));
  EXPECT_EQ(loose.GetEndPoint(), CPoint(30, 18));
  // With one neuron the loose end stays where it is.
  loose.m_sourceNeuron = &a;
  EXPECT_EQ(loose.GetStartPoint(), CPoint(100, 122));
  EXPECT_EQ(loose.GetEndPoint(), CPoint(30, 40));
  loose.m_sourceNeuron = nullptr;
  loose.m_targetNeuron = &b;
  EXPECT_EQ(loose.GetStartPoint(), CPoint(10, 20));
}

TEST_F(LinkTest, BackwardFlagFollowsTheAnchors) {
  struct Case {
    const char *what;
    int sourceY;
    int targetY;
    uint8_t sourceType;
    bool loop;
    bool backward;
  };
  // The flag compares the anchors: from source y 300 to target y 100 the link runs from 322 to 78,
  // upwards, and counts as backward. A loop also runs upwards, from 122 to 78, yet is left out, as
  // are links from input neurons.
  const Case cases[] = {
      {"target below", 100, 300, NT_HIDDEN, false, false},
      {"target above", 300, 100, NT_HIDDEN, false, true},
      {"from an input neuron", 300, 100, NT_INPUT, false, false},
      {"loop", 100, 100, NT_HIDDEN, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CNeuron source, target;
    Place(source, 100, c.sourceY);
    Place(target, 200, c.targetY);
    // Set before joining, because joining works out the flag from the neuron type.
    source.m_neuronType = c.sourceType;
    CLink link;
    Join(link, source, c.loop ? source : target);
    EXPECT_EQ(link.m_isBackward, c.backward);
  }
  CLink detached;
  // The end stays at the origin, far above this start, but without neurons a link is not backward.
  detached.SetLooseStart(CPoint(0, 500));
  detached.UpdateBackwardFlag();
  EXPECT_FALSE(detached.m_isBackward);
}

TEST_F(LinkTest, VisibleUnlessBothNeuronsHideInTheSameCollapsedGroup) {
  // The two buffers only provide distinct, aligned addresses. No group object lives in them, so
  // the pointers may be compared but must not be dereferenced.
  alignas(8) static char groupA[8], groupB[8];
  CGroup *a = reinterpret_cast<CGroup *>(groupA);
  CGroup *b = reinterpret_cast<CGroup *>(groupB);
  struct Case {
    bool sourceVisible;
    CGroup *sourceGroup;
    bool targetVisible;
    CGroup *targetGroup;
    bool visible;
  };
  // Two neurons hidden in different groups still leave the link visible, since it then runs
  // between the two collapsed groups. Being hidden isn't enough; the group must be the same.
  const Case cases[] = {
      {true, nullptr, true, nullptr, true},
      {false, a, true, nullptr, true},
      {false, a, false, b, true},
      {false, a, false, a, false},
  };
  for (const Case &c : cases) {
    CNeuron source, target;
    source.m_visible = c.sourceVisible;
    source.m_collapsedGroup = c.sourceGroup;
    target.m_visible = c.targetVisible;
    target.m_collapsedGroup = c.targetGroup;
    CLink link;
    link.m_sourceNeuron = &source;
    link.m_targetNeuron = &target;
    EXPECT_EQ(link.IsVisible(), c.visible);
  }
  CLink detached;
  EXPECT_TRUE(detached.IsVisible());
}

TEST_F(LinkTest, RectanglesOfAStraightLink) {
  g_weightDecimals = 3; // label half width trunc(6 * 7.142857142857142) = 42
  CNeuron a, b;
  Place(a, 100, 100);
  Place(b, 400, 300);
  CLink link;
  Join(link, a, b);
  // Start (100, 122), end (400, 278); label centre (280, 215).
  EXPECT_EQ(link.GetLabelBox(), CRect(238, 207, 322, 223));
  CRect rect;
  link.GetRect(rect);
  // One unit wider than the line's own bounds on every side.
  EXPECT_EQ(rect, CRect(99, 121, 401, 279));

  CRecordingDrawContext dc;
  SMapping mapping;
  // Doubles the scale, so the device rectangle is the one above, margin included, times two.
  mapping.viewportExt = CSize(2, 2);
  dc.SetMapping(mapping);
  CRect device;
  link.GetDeviceRect(device, dc);
  EXPECT_EQ(device, CRect(198, 242, 802, 558));

  // Right and bottom edges are exclusive, so the frame must reach 402 and 280 to contain 401 and
  // 279.
  EXPECT_TRUE(link.IsInRect(CRect(99, 121, 402, 280)));
  EXPECT_FALSE(link.IsInRect(CRect(99, 121, 401, 280))); // right edge is outside
  EXPECT_FALSE(link.IsInRect(CRect(100, 121, 402, 280)));
}

TEST_F(LinkTest, RectanglesOfALoop) {
  g_weightDecimals = 3;
  CNeuron a;
  Place(a, 100, 100);
  CLink link;
  Join(link, a, a);
  EXPECT_TRUE(link.IsLoop());
  EXPECT_EQ(link.GetLoopBox(), CRect(93, 63, 167, 137));
  // Label centre 3w/2 right of the start point, half way to the end point.
  EXPECT_EQ(link.GetLabelBox(), CRect(125, 92, 209, 108));
  CRect rect;
  link.GetRect(rect);
  // The union of the ring's box and the label box. The label sticks out on the right, to 209, and
  // there is no extra margin of one unit as for a straight link.
  EXPECT_EQ(rect, CRect(93, 63, 209, 137));

  // A link with no neuron is a loop in its loose points.
  CLink loose;
  loose.SetLooseStart(CPoint(100, 100));
  loose.SetLooseEnd(CPoint(100, 100));
  loose.m_endWidth = 30;
  EXPECT_TRUE(loose.IsLoop());
  EXPECT_EQ(loose.GetLoopBox(), CRect(100, 95, 140, 105));
}

TEST_F(LinkTest, AreaRegionIsTwoPixelsWideAcrossTheLine) {
  CRecordingDrawContext dc;
  CNeuron a, b, c;
  Place(a, 100, 100);
  Place(b, 400, 300);
  Place(c, 120, 400);
  CLink flat;
  Join(flat, a, b);
  std::vector<CPoint> region;
  flat.GetAreaRegion(region, dc);
  // The flat link is wider than it is high, so its corners are shifted by one pixel vertically;
  // the steep one below is shifted horizontally. The corners go round the outline: out along one
  // side and back along the other.
  EXPECT_EQ(region, (std::vector<CPoint>{{100, 121}, {100, 123}, {400, 279}, {400, 277}}));
  CLink steep;
  Join(steep, a, c);
  // Reuses the filled vector, so the call has to replace its contents rather than append.
  steep.GetAreaRegion(region, dc);
  EXPECT_EQ(region, (std::vector<CPoint>{{99, 122}, {101, 122}, {121, 378}, {119, 378}}));
}

TEST_F(LinkTest, HitTestTable) {
  CRecordingDrawContext dc;
  SMapping mapping;
  mapping.windowExt = CSize(1000, 400); // tolerances tx = 10, ty = 10
  dc.SetMapping(mapping);

  CNeuron a, b, c, d;
  Place(a, 100, 100);
  Place(b, 400, 294);  // flat link (100,122) -> (400,272), slope 1/2
  Place(c, 100, 300);  // vertical link (100,122) -> (100,278)
  Place(d, 100, 144);  // input anchor (100,122): both ends coincide
  CLink flat, vertical, point, loop;
  Join(flat, a, b);
  Join(vertical, a, c);
  Join(point, a, d);
  Join(loop, a, a); // widened loop box 83..177 x 53..147, centre (130,100)

  struct Case {
    const char *what;
    const CLink *link;
    CPoint p;
    bool hit;
  };
  // On the flat link, x 250 lies at y 122 + 75 = 197, so 207 is the last hit and 208 misses. The
  // vertical link ends at 278, and 290 is 12 beyond it. On the loop, a point 30 from the centre
  // hits and one 10 away does not. A link whose ends coincide can't be hit at all.
  const Case cases[] = {
      {"on the line", &flat, {250, 197}, true},
      {"ty below", &flat, {250, 207}, true},
      {"ty above", &flat, {250, 187}, true},
      {"beyond ty", &flat, {250, 208}, false},
      {"left of the start within tx", &flat, {90, 122}, true},
      {"left of the start beyond tx", &flat, {89, 122}, false},
      {"right of the end within tx", &flat, {410, 272}, true},
      {"right of the end beyond tx", &flat, {411, 272}, false},
      {"vertical, beside within tx", &vertical, {95, 200}, true},
      {"vertical, below its end", &vertical, {100, 290}, false},
      {"vertical, beyond tx", &vertical, {111, 200}, false},
      {"coinciding ends, on them", &point, {100, 122}, false},
      {"loop ring", &loop, {176, 100}, true},
      {"loop ring inside", &loop, {160, 100}, true},
      {"loop centre", &loop, {130, 100}, false},
      {"loop near centre", &loop, {140, 100}, false},
      {"outside the loop box", &loop, {130, 200}, false},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.what);
    EXPECT_EQ(cs.link->HitTest(cs.p, dc), cs.hit);
  }
}

//===----------------------------------------------------------------------===//
// Drawing
//===----------------------------------------------------------------------===//

std::string FirstPen(const CRecordingDrawContext &dc) {
  // Drawing puts the old pen back with another recorded call, so the first entry is the one the
  // link was drawn with. With no entry the result is an empty string, which fails the comparison
  // instead of reading past the end.
  auto pens = dc.FindAll("SelectPen");
  return pens.empty() ? std::string() : pens.front().args;
}

TEST_F(LinkTest, PenShowsWeightLockSelectionAndDirection) {
  CNeuron a, b, c;
  Place(a, 100, 300);
  Place(b, 100, 500);
  Place(c, 100, 100);
  struct Case {
    const char *what;
    double weight;
    bool locked;
    bool selected;
    bool ignoreSelection;
    CNeuron *target;
    const char *pen;
  };
  // The weight is limited to -1..1 and moves the colour away from grey 127: for 0.5 by 63, giving
  // red 127 + 63 = 190 and 127 - 63 = 64 for the rest. The lock colour wins over weight and
  // selection, while selection still doubles the width. A loop is dashed like a backward link,
  // although its backward flag is not set.
  const Case cases[] = {
      {"zero weight", 0.0, false, false, false, &b, "solid 1 rgb(127,127,127)"},
      {"weight 1", 1.0, false, false, false, &b, "solid 1 rgb(254,0,0)"},
      {"weight -1", -1.0, false, false, false, &b, "solid 1 rgb(0,0,254)"},
      {"weight 0.5", 0.5, false, false, false, &b, "solid 1 rgb(190,64,64)"},
      {"weight 7 as 1", 7.0, false, false, false, &b, "solid 1 rgb(254,0,0)"},
      {"NaN as 0", std::nan(""), false, false, false, &b, "solid 1 rgb(127,127,127)"},
      {"locked", 1.0, true, false, false, &b, "solid 1 rgb(0,128,128)"},
      {"selected", 1.0, false, true, false, &b, "solid 2 rgb(0,128,0)"},
      {"selected locked", 1.0, true, true, false, &b, "solid 2 rgb(0,128,128)"},
      {"selected, drawn plain", 0.0, false, true, true, &b, "solid 1 rgb(127,127,127)"},
      {"backward", 0.0, false, false, false, &c, "dash 1 rgb(127,127,127)"},
      {"loop", 0.0, false, false, false, &a, "dash 1 rgb(127,127,127)"},
  };
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.what);
    CLink link;
    Join(link, a, *cs.target);
    link.SetOwnWeight(cs.weight);
    link.m_locked = cs.locked;
    link.m_selected = cs.selected;
    CRecordingDrawContext dc;
    link.Draw(dc, cs.ignoreSelection, false);
    EXPECT_EQ(FirstPen(dc), cs.pen);
    // The pen is put back afterwards.
    EXPECT_EQ(dc.GetPen(), SPen());
  }
}

TEST_F(LinkTest, StraightLinkIsALineAndALoopAnArc) {
  CNeuron a, b;
  Place(a, 100, 100);
  Place(b, 100, 300);
  CLink straight;
  Join(straight, a, b);
  CRecordingDrawContext dc;
  straight.Draw(dc, false, false);
  // The colour is that of the default weight 0.5. The closing entry is the previous pen being put
  // back, so the whole sequence of calls is fixed here.
  EXPECT_EQ(dc.Dump(), "SelectPen solid 1 rgb(190,64,64)\nMoveTo 100,122\nLineTo 100,278\n"
                       "SelectPen solid 1 rgb(0,0,0)\n");

  CLink loop;
  Join(loop, a, a);
  loop.SetOwnWeight(0.0);
  CRecordingDrawContext loopDc;
  loop.Draw(loopDc, false, false);
  ASSERT_EQ(loopDc.Count("Arc"), 1u);
  // The arguments are the ring's box, then the start point below the neuron's centre and the end
  // point above it.
  EXPECT_EQ(loopDc.FindAll("Arc")[0].args, "93,63,167,137 100,122 100,78");
  EXPECT_EQ(loopDc.Count("LineTo"), 0u);
}

TEST_F(LinkTest, WeightLabelTextColourAndBox) {
  g_weightDecimals = 3;
  CNeuron a, b;
  Place(a, 100, 100);
  Place(b, 100, 300);
  struct Case {
    const char *what;
    bool selected;
    bool black;
    bool cache;
    SColor colour;
  };
  // The bright colour needs both the black background and the display cache; with either one off,
  // the dark blue is used. Selection overrides both with red.
  const Case cases[] = {
      {"dark scheme", false, true, true, RGB(0, 255, 255)},
      {"black background without cache", false, true, false, RGB(0, 0, 128)},
      {"light", false, false, true, RGB(0, 0, 128)},
      {"selected", true, true, true, RGB(255, 0, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    g_blackBackground = c.black;
    g_displayCache = c.cache;
    CLink link;
    Join(link, a, b);
    link.SetOwnWeight(0.123456);
    link.m_displayWeight = true;
    link.m_selected = c.selected;
    CRecordingDrawContext dc;
    link.Draw(dc, false, false);
    auto texts = dc.FindAll("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    // Centre (100, 122 + 156 * 60 / 100 = 215), half width 42.
    EXPECT_EQ(texts[0].args, "\"0.123\" 58,207,142,223 center|top|noclip");
    EXPECT_EQ(texts[0].textColor, c.colour);
    EXPECT_EQ(texts[0].bkMode, EBkMode::transparent);
    EXPECT_EQ(texts[0].font, g_linkLabelFont);
  }

  CLink hidden;
  Join(hidden, a, b);
  CRecordingDrawContext dc;
  hidden.Draw(dc, false, false);
  EXPECT_EQ(dc.Count("DrawText"), 0u);
}

TEST_F(LinkTest, SpikeColours) {
  struct Case {
    bool dark;
    double s;
    SColor colour;
  };
  // On the dark scheme a channel runs from 30 to 255: 0.5 gives 30 + 112 = 142 and -0.2 gives 30 +
  // 45 = 75. On the light one the other two channels fade from 220 to 0, so 0.5 gives 110. Zero
  // falls on the blue side, values beyond 1 are limited, and NaN is coloured like -1.
  const Case cases[] = {
      {true, 1.0, RGB(255, 0, 0)},     {true, 5.0, RGB(255, 0, 0)},
      {true, 0.5, RGB(142, 0, 0)},     {true, -0.2, RGB(0, 0, 75)},
      {true, -3.0, RGB(0, 0, 255)},    {true, 0.0, RGB(0, 0, 30)},
      {false, 0.5, RGB(255, 110, 110)}, {false, -1.0, RGB(0, 0, 255)},
      {false, 0.0, RGB(220, 220, 255)}, {false, std::nan(""), RGB(0, 0, 255)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dark << " " << c.s);
    g_blackBackground = c.dark;
    // Kept on for all rows, so that the background flag alone picks the scheme.
    g_displayCache = true;
    EXPECT_EQ(GetSpikeColour(c.s), c.colour);
  }
}

TEST_F(LinkTest, SpikesShowTheValuesInTransitFromStartToEnd) {
  g_blackBackground = true;
  g_displayCache = true;
  CNeuron a, b;
  Place(a, 100, 100);
  Place(b, 100, 400); // (100,122) -> (100,378): parts of 64
  CLink link;
  Join(link, a, b);
  link.SetOwnWeight(1.0);
  link.SetLength(4);
  // Afterwards the slots hold 0.5, 0, -0.2, 0 and the index is 3, so the slot due next, and the
  // current value, is 0. The newest value is drawn nearest the source. The segments start at y
  // 122, 186, 250 and 314, and those with value 0 record no pen and no line.
  link.Transport(0.5);
  link.Transport(0.0);
  link.Transport(-0.2);
  // The first segment shows -0.2 (latest), the second nothing (0), the third 0.5,
  // the fourth the current value 0.
  CRecordingDrawContext dc;
  link.DrawSpikes(dc);
  EXPECT_EQ(dc.Dump(), "SelectPen solid 2 rgb(0,0,75)\nMoveTo 100,122\nLineTo 100,186\n"
                       "SelectPen solid 2 rgb(142,0,0)\nMoveTo 100,250\nLineTo 100,314\n"
                       "SelectPen solid 1 rgb(0,0,0)\n");

  link.m_selected = true;
  link.SetOwnWeight(0.0); // weight x value is 0 everywhere
  CRecordingDrawContext none;
  link.DrawSpikes(none);
  EXPECT_EQ(none.Count("LineTo"), 0u);

  link.SetOwnWeight(1.0);
  CRecordingDrawContext selected;
  link.DrawSpikes(selected);
  // Selection doubles the spike width from 2 to 4.
  EXPECT_EQ(selected.FindAll("LineTo")[0].pen.width, 4);
}

TEST_F(LinkTest, SpikesOfALoopFollowTheRing) {
  CNeuron a;
  Place(a, 100, 100); // loop box 93,63,167,137: r 37, centre (130,100)
  CLink link;
  Join(link, a, a);
  link.SetOwnWeight(1.0);
  link.Transport(1.0);
  CRecordingDrawContext single;
  link.DrawSpikes(single);
  ASSERT_EQ(single.Count("Arc"), 1u);
  EXPECT_EQ(single.FindAll("Arc")[0].args, "93,63,167,137 100,122 100,78");

  // The new length drops the 1.0 sent before. Two nonzero values then fill both slots, so both
  // halves of the ring are drawn.
  link.SetLength(2);
  link.Transport(1.0);
  link.Transport(2.0);
  CRecordingDrawContext two;
  link.DrawSpikes(two);
  auto arcs = two.FindAll("Arc");
  ASSERT_EQ(arcs.size(), 2u);
  // theta(1) = 0: the point right of the centre.
  EXPECT_EQ(arcs[0].args, "93,63,167,137 100,122 167,100");
  // The second arc starts at (167,100), where the first one ended: the centre at 130 plus the
  // radius of 37. Together they cover the ring from start to end without a gap.
  EXPECT_EQ(arcs[1].args, "93,63,167,137 167,100 100,78");
}

} // namespace

//===----------------------------------------------------------------------===//
// Memory pools
//===----------------------------------------------------------------------===//

// Released pools come back on the next link. Run in a child process: no
// other link of the test program may exist while the pools are released.
TEST(LinkPoolTest, ReleasedPoolsAreMadeAgainForTheNextLink) {
  // Each link is destroyed before the pools are released, as no link may exist at that moment. The
  // outcome is read into a flag before the second link goes, and the child reports it through its
  // exit code: 0 when length and weight came out right, 1 otherwise. A crash in the child also
  // fails the test.
  EXPECT_EXIT(
      {
        auto first = std::make_unique<CLink>();
        first->SetLength(3); // with a side part
        first.reset();
        ReleaseLinkPools();
        auto second = std::make_unique<CLink>();
        second->SetLength(4);
        second->SetValue(0.25);
        bool ok = second->GetLength() == 4 && second->GetOwnWeight() == 0.25;
        second.reset();
        ReleaseLinkPools();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
