//===- CmdAddAndConnect.h - Add elements, then connect neurons ---*- C++ -*-===//
//
// CCmdAddAndConnect adds elements as CCmdAdd does and then creates links
// between a set of source neurons and a set of target neurons in one of four
// patterns: every source to every target, one to one in reading order, each
// source to a number of random targets, or block by block over two neuron
// grids (SMatrixConnection), optionally with shared weights. The links it
// creates join the command's link list, so Undo takes them out and a redo
// puts them back like the added elements.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Link.h"
#include "document/commands/CmdAdd.h"
#include "document/commands/MatrixConnection.h"

#include <cstdint>
#include <vector>

/// Adds elements and connects neurons (see the file comment).
class CCmdAddAndConnect : public CCmdAdd {
public:
  /// The connect mode that creates no links.
  static constexpr int32_t kNoConnect = 4;

  /// A command named kCmdNameConnect over the net of \p context: connect
  /// mode kNoConnect, a link template from the link defaults, a default
  /// SMatrixConnection, random link limit 1, no sources or targets.
  explicit CCmdAddAndConnect(ICmdContext &context);
  ~CCmdAddAndConnect() override;

  /// CCmdAdd::Execute, then on the first execution the connection by the
  /// connect mode (EMatrixConnectMode, or kNoConnect); every new link is a
  /// copy of the link template. A link that a neuron refuses (an existing
  /// link between the pair, an input neuron as target) is dropped silently.
  /// Then the selection is rebuilt and the links redrawn.
  ///
  /// The first execution checks everything before it changes the net and
  /// refuses (false, nothing added or connected): an unknown mode; no
  /// sources or no targets in full mode; no sources or unequal counts in
  /// one-to-one mode; a negative random link limit; a matrix connection
  /// whose blocks do not fit its grids or whose block counts differ or are
  /// 0; a null neuron, or one that is neither in the net nor among the
  /// command's neurons, in the sources, targets or grids used.
  bool Execute() override;

  /// The neurons the links end at (not owned; read by the first Execute).
  virtual void SetTargets(const std::vector<CNeuron *> *targets);
  /// The neurons the links start at (not owned; read by the first Execute).
  virtual void SetSources(const std::vector<CNeuron *> *sources);
  /// Has the views redraw the elements of \p list.
  virtual void UpdateViewsOf(const CGraphObjList &list);

  /// EMatrixConnectMode (MCM_FULL .. MCM_GROUPED) or kNoConnect.
  void SetConnectMode(int32_t mode) { m_connectMode = mode; }
  int32_t GetConnectMode() const { return m_connectMode; }
  /// Links made per source neuron in random mode (at most the number of
  /// targets).
  void SetRandomLinkLimit(int32_t limit) { m_randomLinkLimit = limit; }
  int32_t GetRandomLinkLimit() const { return m_randomLinkLimit; }
  /// The link every new link is a copy of (weight, length, lock and
  /// weight-display flags).
  CLink &GetLinkTemplate() { return m_linkTemplate; }
  /// The block-by-block connection of MCM_GROUPED.
  SMatrixConnection &GetConnectSpec() { return m_blockPlan; }

protected:
  const std::vector<CNeuron *> *m_targets = nullptr;
  const std::vector<CNeuron *> *m_sources = nullptr;
  int32_t m_connectMode = kNoConnect;
  CLink m_linkTemplate;
  SMatrixConnection m_blockPlan;
  int32_t m_randomLinkLimit = 1;

private:
  /// The link MakeLinkFrom made that is not yet in the link list, or null.
  CLink *m_pendingLink = nullptr;
  /// The grid positions of each block pair of MCM_GROUPED.
  struct SBlockPlan {
    std::vector<std::vector<size_t>> sourceBlocks;
    std::vector<std::vector<size_t>> targetBlocks;
  };

  /// Whether the mode's input is valid (see Execute); fills \p plan for
  /// MCM_GROUPED.
  bool CheckConnectInput(SBlockPlan &plan);

  /// The connection patterns; each appends its links to the link list.
  void ConnectFull();
  void ConnectOneToOne();
  void ConnectRandom();
  void ConnectBlocks(const SBlockPlan &plan);

  /// A new copy of the link template, attached as an output link of
  /// \p source.
  CLink *MakeLinkFrom(CNeuron *source);
  /// Offers \p link (attached to its source) to \p target: when the target
  /// accepts it, the link joins the net and the link list and the result is
  /// true; otherwise nothing changes.
  bool OfferLink(CLink *link, CNeuron *target);
  /// Detaches and deletes the link made but not yet in the link list, after
  /// an allocation failed while connecting (the links in the list go with
  /// the command: CCmdAdd::AbandonAfterFailure).
  void DropPendingLink() noexcept;
  /// Detaches \p link from its source and deletes it.
  void DropLink(CLink *link);
  /// Connects every source of \p sources to every target of \p targets:
  /// each link is offered to the targets in turn until one accepts it.
  /// \p onPair, when given, is called for every pair with the accepted link
  /// or null.
  template <class OnPair>
  void ConnectAll(const std::vector<CNeuron *> &sources, const std::vector<CNeuron *> &targets,
                  OnPair &&onPair);
};
