//===- NetCanvas.h - Canvas operations over all elements of a net -*- C++ -*-===//
//
// CNetCanvas gives the net canvas its operations over all elements of one
// net: the element walk in its fixed order (proxy ports, neurons, groups,
// links), the bounding rectangle, the two drawing orders, selection by a
// click, click cycling through overlapping elements, selection by activation
// range, and the highlight of connection points while the user drags a new
// link. The walk keeps its state in the net; the proxy ports of a walk are
// gathered into one process-wide scratch list, so only one walk with proxy
// ports runs at a time. Everything here runs on the GUI thread.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "platform/DrawContext.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

class CLink;
class CNeuron;
class CNeuronNet;

/// Canvas operations over the elements of one net (see the file comment).
class CNetCanvas {
public:
  /// Connection modes of UpdateAnchorHighlight: look for an input anchor (a
  /// link's target), an output anchor (a link's source) or either.
  enum EConnectionMode { kConnectInput = 0, kConnectOutput = 1, kConnectEither = 2 };

  /// Invalidates a device-unit rectangle of the view's window (background
  /// erased).
  using InvalidateFn = std::function<void(const CRect &deviceRect)>;
  /// Accepts the elements to draw; an empty filter accepts all.
  using ElementFilter = std::function<bool(const CGraphObj &element)>;

  /// The walk position that stands for "no position" (a stage not started).
  static constexpr size_t kNoPosition = SIZE_MAX;

  /// Operations over \p net, which must outlive the object.
  explicit CNetCanvas(CNeuronNet &net) : m_net(net) {}

  //===--------------------------------------------------------------------===//
  // Element walk
  //===--------------------------------------------------------------------===//

  /// Starts a walk (stage 0, no position, end flag clear), abandoning any
  /// walk in progress.
  void StartWalk();
  /// Whether the walk has ended.
  bool IsWalkEnded() const;
  /// One step of the walk: the next element, or null when a stage changes
  /// (stage 0: the proxy ports of all groups, only with \p includeProxyPorts;
  /// 1: neurons; 2: groups; 3: links, only while links are shown) or the
  /// walk has ended (then the end flag is set).
  CGraphObj *NextElement(bool includeProxyPorts);
  /// Steps the walk until it ends or returns a visible element; returns that
  /// element, or null at the end.
  CGraphObj *NextVisibleElement(bool includeProxyPorts);

  //===--------------------------------------------------------------------===//
  // Area and drawing
  //===--------------------------------------------------------------------===//

  /// Replaces \p rect by the union of the areas (GetRect) of all visible
  /// neurons and groups; links do not count. \p rect stays as it is when
  /// nothing is visible.
  void GetBoundingRect(CRect &rect) const;
  /// Draws the visible neurons, then the visible groups, then the links (see
  /// DrawLinks). With \p shown given, only the elements it accepts are drawn.
  void DrawLinksInFront(IDrawContext &dc, const ElementFilter &shown = {}) const;
  /// Draws the links first (see DrawLinks), then the visible neurons and
  /// groups. With \p shown given, only the elements it accepts are drawn.
  void DrawLinksBehind(IDrawContext &dc, const ElementFilter &shown = {}) const;
  /// As DrawLinksInFront (\p linksInFront) or DrawLinksBehind, but of the
  /// links only those at the list positions \p links (ascending): a view that
  /// knows which links lie in it need not visit the others.
  void DrawListedLinks(IDrawContext &dc, const ElementFilter &shown, bool linksInFront,
                       std::span<const uint32_t> links) const;

  //===--------------------------------------------------------------------===//
  // Selection. Each appends every element whose selection changed to
  // \p changed (when not null) and returns true when one changed.
  //===--------------------------------------------------------------------===//

  /// Selects the first visible element (in walk order, with proxy ports when
  /// \p includeProxyPorts) that \p point hits and deselects every other
  /// visible element (proxy ports included). A click on an element that is
  /// already selected changes nothing; a click on an empty spot deselects
  /// everything visible.
  bool SelectElementAtPoint(CPoint point, const IDrawContext &dc, CGraphObjList *changed,
                            bool includeProxyPorts);
  /// Cycles the selection through the visible elements (proxy ports
  /// included) that \p point hits: the one after the selected one in walk
  /// order becomes selected instead, wrapping round to the first; elements
  /// not hit are deselected.
  bool SelectNextElementAtPoint(CPoint point, const IDrawContext &dc, CGraphObjList *changed);
  /// Selects exactly the visible neurons whose activation lies in
  /// \p low .. \p high (\p inside) or outside it (not \p inside), deselecting
  /// the other visible neurons.
  bool SelectByActivation(double low, double high, bool inside, CGraphObjList *changed);

  //===--------------------------------------------------------------------===//
  // Connection-point highlights
  //===--------------------------------------------------------------------===//

  /// While links are shown, highlights the connection point under \p point
  /// (mode \p mode, EConnectionMode) of the first neuron, in neuron order,
  /// that is visible or stood for by a proxy port, and clears the highlights
  /// of the others; every change invalidates the point's area in device
  /// units of \p dc through \p invalidate. Returns true when a highlight
  /// changed; false (nothing done) while links are hidden.
  bool UpdateAnchorHighlight(CPoint point, const InvalidateFn &invalidate, const IDrawContext &dc,
                             int mode);
  /// Clears every connection-point highlight (a hidden neuron's in its proxy
  /// port) and invalidates each area. Returns true when one was set.
  bool ClearAnchorHighlights(const InvalidateFn &invalidate, const IDrawContext &dc);
  /// The first neuron, visible or stood for by a proxy port, with a
  /// highlighted connection point; null when none.
  CNeuron *FindHighlightedNeuron() const;

private:
  /// Draws the visible links while links are shown, each link that still
  /// carries values (activity countdown above 1) with its transport marks
  /// while transport is shown; while links are hidden only those transport
  /// marks.
  void DrawLinks(IDrawContext &dc, const ElementFilter &shown) const;
  /// DrawLinks for \p link.
  void DrawLink(IDrawContext &dc, const ElementFilter &shown, CLink &link) const;
  /// Draws the visible neurons, then the visible groups.
  void DrawNeuronsAndGroups(IDrawContext &dc, const ElementFilter &shown) const;
  /// Every visible element in walk order (starts a walk).
  CGraphObjList CollectVisibleElements(bool includeProxyPorts);
  /// Clears one side's highlight of \p neuron when set and invalidates its
  /// area. Returns whether it was set.
  bool ClearHighlight(CNeuron &neuron, bool output, const InvalidateFn &invalidate,
                      const IDrawContext &dc) const;

  CNeuronNet &m_net;
};
