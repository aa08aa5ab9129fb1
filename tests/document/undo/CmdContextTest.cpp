//===- CmdContextTest.cpp - Redraw requests without a document -------------===//

#include "tests/document/CmdScenarios.h"
#include "core/ViewSettings.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The same channel first runs without a receiver and then with one. The order matters, because the
// zero pending count can only be checked before Attach.
TEST(CmdContext, RedrawsReachTheViewThroughTheChannel) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *a = build.Neuron(NT_HIDDEN, "a", CPoint(1000, 1000));
  CNeuron *b = build.Neuron(NT_HIDDEN, "b", CPoint(2000, 1000));
  CMessageChannel channel;
  CNetCmdContext context(net, channel);

  // Without a view nothing is queued.
  CCmdDelete withoutView(context);
  withoutView.AddNeurons({b});
  ASSERT_TRUE(withoutView.Execute());
  EXPECT_EQ(channel.GetPendingCount(), 0u);
  ASSERT_TRUE(withoutView.Undo());

  std::vector<unsigned> ids;
  std::vector<intptr_t> hints;
  std::vector<std::vector<CRect>> areas;
  // A message without a payload records an empty list, so the three vectors stay equally long and
  // index 0 in each describes the same message.
  channel.Attach([&](SAppMessage &message) {
    ids.push_back(message.id);
    hints.push_back(message.wParam);
    auto *payload = message.PayloadAs<CRedrawAreas>();
    areas.push_back(payload ? payload->m_areas : std::vector<CRect>());
  });
  CRect expected;
  // The rectangle is read before the delete runs, because the redraw has to name the place the
  // neuron is about to leave.
  a->GetRect(expected);
  CCmdDelete del(context);
  del.AddNeurons({a});
  ASSERT_TRUE(del.Execute());
  channel.Pump();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids[0], WM_APP_UPDATE_VIEW);
  EXPECT_EQ(hints[0], kHintRedrawElements);
  EXPECT_EQ(areas[0], std::vector<CRect>{expected}); // the old place
  ASSERT_TRUE(del.Undo());
  // The handler refers to local vectors that are destroyed before the channel, so it is detached
  // while they still exist.
  channel.Detach();
}

TEST(CmdContext, ARedrawListHasAnAreaPerElementOrCoversTheWholeCanvas) {
  std::vector<std::unique_ptr<CNeuron>> owned;
  std::vector<CNeuron *> neurons;
  // The raw pointers in neurons stay valid because owned holds the objects. Rows have 300 neurons,
  // 100 units apart: i = 299 lies at (29900, 0), i = 301 at (100, 100).
  for (int i = 0; i < int(3 * kMostRedrawAreas); ++i) {
    owned.push_back(std::make_unique<CNeuron>());
    owned.back()->SetPosition(CPoint(100 * (i % 300), 100 * (i / 300)));
    neurons.push_back(owned.back().get());
  }
  // kMostRedrawAreas is the last count that gets one area per element; one more is the first that
  // collapses into a single area.
  for (const size_t count : {size_t(1), size_t(7), kMostRedrawAreas, kMostRedrawAreas + 1,
                             3 * kMostRedrawAreas}) {
    SCOPED_TRACE(count);
    const std::vector<CNeuron *> list(neurons.begin(), neurons.begin() + std::ptrdiff_t(count));
    const CGraphObjList asked = RedrawListOf(list);
    ASSERT_LE(asked.size(), kMostRedrawAreas + 1) << "a big list is not copied whole";
    const std::vector<CRect> areas = MakeRedrawAreas(asked)->m_areas;
    if (count <= kMostRedrawAreas) {
      ASSERT_EQ(areas.size(), count);
      CRect last;
      list.back()->GetRect(last);
      EXPECT_EQ(areas.back(), last);
      continue;
    }
    ASSERT_EQ(areas.size(), 1u);
    // For the largest count, asked holds at most kMostRedrawAreas + 1 entries, yet the area must
    // also enclose the elements left out of it.
    for (const CNeuron *neuron : list) {
      CRect area;
      neuron->GetRect(area);
      ASSERT_TRUE(areas[0].PtInRect(area.TopLeft()) && areas[0].PtInRect(area.BottomRight()))
          << "every element lies in the area";
    }
  }
}

TEST(CmdContext, LinksAreDrawnWhenShownOrTransportShown) {
  CNeuronNet net;
  CNetCmdContext context(net);
  // The flag is shared by the whole process, so it is put back at the end. The checks in between
  // are EXPECTs, which do not return early and skip that.
  bool shown = g_showLinks.load();
  g_showLinks = false;
  EXPECT_FALSE(context.AreLinksDrawn());
  net.m_displayFlags = CNeuronNet::kShowLinkTransport;
  EXPECT_TRUE(context.AreLinksDrawn());
  // With the transport flag cleared, only g_showLinks can make the last check true.
  net.m_displayFlags = 0;
  g_showLinks = true;
  EXPECT_TRUE(context.AreLinksDrawn());
  g_showLinks = shown;
  EXPECT_EQ(&context.GetNet(), &net);
}

} // namespace
