//===- SlicedNetDrawing.cpp - The net's elements drawn in slices ----------===//

#include "app/canvas/SlicedNetDrawing.h"

#include "app/canvas/LinkLevelOfDetail.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"

namespace {

/// Elements drawn between two looks at the clock.
constexpr size_t kElementsPerClockLook = 256;

} // namespace

// Only records the order and rewinds to the first stage; the drawing itself happens in Continue. A
// call in the middle of a drawing drops its progress. The sample is kept as a pointer, not copied.
void CSlicedNetDrawing::Start(bool linksInFront, const SLinkCoverage *sample) {
  m_linksInFront = linksInFront;
  m_sample = sample;
  m_stage = linksInFront ? kNeurons : kLinks;
  m_position = 0;
}

bool CSlicedNetDrawing::IsDone() const { return m_stage == kDone; }

// With links in front the order is neurons, groups, links, done; with links behind it is links,
// neurons, groups, done.
CSlicedNetDrawing::EStage CSlicedNetDrawing::NextStage(EStage stage) const {
  switch (stage) {
  case kNeurons:
    return kGroups;
  case kGroups:
    return m_linksInFront ? kLinks : kDone;
  case kLinks:
    return m_linksInFront ? kDone : kNeurons;
  case kDone:
    break;
  }
  return kDone;
}

// Relies on m_dc, which Continue sets before its loop, so it may only run from there.
void CSlicedNetDrawing::DrawLink(CNeuronNet &net, size_t position,
                                 const CNetCanvas::ElementFilter &shown) {
  // As CNetCanvas draws its links.
  const bool linksShown = (net.m_displayFlags & CNeuronNet::kShowLinks) != 0;
  const bool transportShown = (net.m_displayFlags & CNeuronNet::kShowLinkTransport) != 0;
  CLink *link = net.GetLinks()[position];
  if (!link->IsVisible() || (shown && !shown(*link)))
    return;
  if (linksShown)
    link->Draw(*m_dc, false, false);
  // Marks go on after the link line so that they lie on top of it, and they appear even when the
  // lines are switched off. A countdown of 1 or less draws none.
  if (transportShown && link->GetActivityCountdown() > 1)
    link->DrawSpikes(*m_dc);
}

bool CSlicedNetDrawing::Continue(CNeuronNet &net, IDrawContext &dc,
                                 const CNetCanvas::ElementFilter &shown,
                                 Clock::time_point deadline) {
  m_dc = &dc;
  const auto drawn = [&](const CGraphObj &element) {
    return element.IsVisible() && (!shown || shown(element));
  };
  // Counting restarts with each call, so 255 passes run before the first look at the clock. A call
  // whose deadline has already passed therefore still makes progress. Skipped elements and stage
  // changes count as passes too.
  size_t sinceClock = 0;
  while (m_stage != kDone) {
    if (++sinceClock >= kElementsPerClockLook) {
      sinceClock = 0;
      // Nothing has been taken from a list in this pass, so the next call resumes at exactly this
      // stage and position.
      if (Clock::now() >= deadline)
        return false;
    }
    switch (m_stage) {
    case kNeurons:
      if (m_position < net.GetNeurons().size()) {
        CNeuron *neuron = net.GetNeurons()[m_position++];
        if (drawn(*neuron))
          neuron->Draw(dc, false, m_sample != nullptr);
        // Goes on with the while loop and stays in this stage; a break instead leaves the switch
        // and reaches the stage change below it.
        continue;
      }
      break;
    case kGroups:
      if (m_position < net.GetGroups().size()) {
        CGroup *group = net.GetGroups()[m_position++];
        if (drawn(*group))
          group->Draw(dc, false, false);
        continue;
      }
      break;
    case kLinks:
      if (m_sample) {
        if (!(net.m_displayFlags & CNeuronNet::kShowLinks))
          break;
        if (m_position < m_sample->crossing.size()) {
          const uint32_t position = m_sample->crossing[m_position++];
          if (position < net.GetLinks().size())
            net.GetLinks()[position]->Draw(dc, false, false);
          continue;
        }
        break;
      }
      // With both flags off the whole stage ends in one pass instead of walking the link list.
      if (!(net.m_displayFlags & (CNeuronNet::kShowLinks | CNeuronNet::kShowLinkTransport)))
        break;
      if (m_position < net.GetLinks().size()) {
        DrawLink(net, m_position++, shown);
        continue;
      }
      break;
    case kDone:
      break;
    }
    m_stage = NextStage(m_stage);
    // The position indexes a different list in each stage, so it must return to zero with every
    // change.
    m_position = 0;
  }
  return true;
}
