//===- CmdContext.h - The document as the edit commands use it ---*- C++ -*-===//
//
// The edit commands change one net and then ask the document to rebuild its
// selection lists and the views to redraw what changed. ICmdContext is all
// they need of the document; the document implements it. CNetCmdContext is
// the plain implementation over a net without a document: it keeps no
// selection and sends its redraw requests to the view through the message
// channel, so the commands never call a window.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/DocumentServices.h"
#include "core/GraphObj.h"
#include "platform/DrawContext.h"
#include "platform/MessageChannel.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class CNeuronNet;

/// What the edit commands need of the document.
class ICmdContext {
public:
  virtual ~ICmdContext();

  /// The net the commands edit (the document's net; the same object for the
  /// document's whole life).
  virtual CNeuronNet &GetNet() = 0;
  /// Rebuilds the selection lists and the selection state from the elements'
  /// selected and extra-selected marks.
  virtual void UpdateSelection() = 0;
  /// Has every view redraw: with kHintRedrawElements the areas of the
  /// elements of \p objects (at their present places), with any other hint
  /// the whole view.
  virtual void UpdateAllViews(int hint, const CGraphObjList *objects) = 0;
  /// Whether the views draw links (links shown, or values in transit shown on
  /// links); links need no redraw otherwise.
  virtual bool AreLinksDrawn() const = 0;

  // What some commands need beyond that. Each has a plain default that works
  // on the net alone; the document overrides what it does differently.

  /// Deselects the selected neurons, links and groups of the net, then
  /// selects the elements of \p list (which need not be in the net yet).
  /// Default: on the elements' selected marks, then UpdateSelection.
  virtual void SetSelection(const CGraphObjList &list);
  /// Snaps \p point to the grid of the first view when that view snaps to
  /// its grid; returns whether it did. Default: no view, no snapping.
  virtual bool SnapToGrid(CPoint &point) const;
  /// Installs \p net as the document's net and returns the net it replaced,
  /// which the caller owns from then on; null, changing nothing, for a null
  /// net or when the net cannot be exchanged. Default: cannot.
  virtual CNeuronNet *ExchangeNet(CNeuronNet *net);
  /// Asks the first view to run the menu command \p commandId (such as
  /// "Zoom Fit"). Default: nothing.
  virtual void PostViewCommand(unsigned commandId);
  /// Has every view redraw the whole view after a change of values only
  /// (activations, weights, states: no element moved, came or went), which
  /// lets a view keep what it derived from the elements' places. Default:
  /// UpdateAllViews(kHintRedrawAll, nullptr).
  virtual void RedrawValues();
  /// Runs \p work, a long change of the net's values that touches nothing
  /// else (no element comes or goes, no view is called): the document may
  /// run it beside its window's event loop, which then answers meanwhile.
  /// Rethrows what \p work throws. Default: at once, on the calling thread.
  virtual void RunLongWork(const std::function<void()> &work);
};

/// The view update hint that redraws the whole view.
inline constexpr int kHintRedrawAll = 2;
/// The view's menu command "Zoom &Fit".
inline constexpr unsigned kCmdIdZoomFit = 32790;

/// The payload of a redraw request posted by CNetCmdContext: the canvas areas
/// to redraw.
class CRedrawAreas : public CMessagePayload {
public:
  std::vector<CRect> m_areas;
};

/// Lists of more elements than this are redrawn as the whole canvas: the
/// views repaint a bounding box of so many areas anyway, and taking each
/// element's area (a link's from its two neurons) would keep the window's
/// thread busy for as long as the repaint itself.
inline constexpr size_t kMostRedrawAreas = 4096;

/// The areas to redraw for \p elements: each one's area (GetRect, canvas
/// units), or for more than kMostRedrawAreas elements one area that covers
/// the whole canvas.
std::unique_ptr<CRedrawAreas> MakeRedrawAreas(const CGraphObjList &elements);

/// The elements of \p list to ask a redraw for: all of a short list; of a
/// list too long for areas of its own, the first kMostRedrawAreas + 1, which
/// have the whole canvas redrawn as well (no copy of a big net's link list).
template <class T> CGraphObjList RedrawListOf(const std::vector<T *> &list) {
  const size_t count = std::min(list.size(), kMostRedrawAreas + 1);
  return CGraphObjList(list.begin(), list.begin() + std::ptrdiff_t(count));
}

/// ICmdContext over a net, for use without a document: no selection lists;
/// redraw requests go to \p channel as WM_APP_UPDATE_VIEW with the hint in
/// wParam and, for kHintRedrawElements, the elements' areas (GetRect, canvas
/// units) as a CRedrawAreas payload. Nothing is posted while the channel has
/// no receiver.
class CNetCmdContext : public ICmdContext {
public:
  explicit CNetCmdContext(CNeuronNet &net, CMessageChannel &channel = CMessageChannel::Default())
      : m_net(net), m_channel(channel) {}

  CNeuronNet &GetNet() override { return m_net; }
  void UpdateSelection() override {}
  void UpdateAllViews(int hint, const CGraphObjList *objects) override;
  /// g_showLinks, or the net shows values in transit on links.
  bool AreLinksDrawn() const override;
  /// Posts WM_APP_UPDATE_VIEW with kHintRedrawAll and kUpdateValuesOnly.
  void RedrawValues() override;
  /// Posts WM_COMMAND with \p commandId in wParam (nothing without a
  /// receiver).
  void PostViewCommand(unsigned commandId) override;

private:
  CNeuronNet &m_net;
  CMessageChannel &m_channel;
};
