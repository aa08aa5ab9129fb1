//===- DocumentServices.cpp - The document as the net uses it --------------===//

#include "core/DocumentServices.h"

#include <utility>

namespace {
/// The CDeferredRedraws living on this thread, and the areas they hold.
thread_local int t_deferralDepth = 0;
thread_local std::vector<CRect> t_deferredAreas;

void Post(std::vector<CRect> areas) {
  if (areas.empty())
    return;
  if (IDocumentServices *document = g_document.load(std::memory_order_acquire))
    document->PostRedraw(std::move(areas));
}
} // namespace

CDeferredRedraws::CDeferredRedraws() { ++t_deferralDepth; }

CDeferredRedraws::~CDeferredRedraws() {
  if (--t_deferralDepth == 0)
    Post(std::exchange(t_deferredAreas, {}));
}

void CDeferredRedraws::Request(const CRect &area) {
  if (t_deferralDepth > 0)
    t_deferredAreas.push_back(area);
  else
    Post({area});
}
