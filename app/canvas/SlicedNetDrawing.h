//===- SlicedNetDrawing.h - The net's elements drawn in slices --*- C++ -*-===//
//
// CSlicedNetDrawing draws the elements of a net in the order of the net
// canvas (links behind or in front of the neurons and groups), a slice at a
// time: each Continue draws until a deadline and returns, so that the GUI
// thread can answer the user between the slices while the picture of a big
// net is drawn off screen. Drawn to the end, the picture is the one that
// CNetCanvas::DrawLinksBehind / DrawLinksInFront draw with the same filter.
//
// Instead of every link it can draw a sample of the links (see
// LinkLevelOfDetail.h), and the neurons without their labels: the picture
// shown while the view moves.
//
// The drawing keeps list positions between slices: whoever changes the net
// meanwhile starts the drawing again (positions past a list's end are
// skipped, never read).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NetCanvas.h"

#include <chrono>
#include <cstddef>

class CNeuronNet;
struct SLinkCoverage;

/// Draws a net's elements in slices (see the file comment).
class CSlicedNetDrawing {
public:
  using Clock = std::chrono::steady_clock;

  /// Starts a drawing of every element, links in front of the neurons and
  /// groups when \p linksInFront. With \p sample, only the links of its
  /// sample are drawn (without transport marks) and the neurons without
  /// their names and activations; it must outlive the drawing.
  void Start(bool linksInFront, const SLinkCoverage *sample = nullptr);
  /// Draws the next elements of \p net that \p shown accepts on \p dc until
  /// all are drawn or \p deadline has passed. \returns whether all are drawn.
  bool Continue(CNeuronNet &net, IDrawContext &dc, const CNetCanvas::ElementFilter &shown,
                Clock::time_point deadline);
  /// Whether every element has been drawn.
  bool IsDone() const;

private:
  enum EStage { kNeurons, kGroups, kLinks, kDone };
  /// The stage after \p stage in the drawing order.
  EStage NextStage(EStage stage) const;
  /// Draws the link at list position \p position as the canvas does.
  void DrawLink(CNeuronNet &net, size_t position, const CNetCanvas::ElementFilter &shown);

  bool m_linksInFront = false;
  const SLinkCoverage *m_sample = nullptr;
  EStage m_stage = kDone;
  size_t m_position = 0;
  IDrawContext *m_dc = nullptr;
};
