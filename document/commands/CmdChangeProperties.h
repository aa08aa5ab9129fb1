//===- CmdChangeProperties.h - Record changed element properties -*- C++ -*-===//
//
// CCmdChangeProperties records a change of any properties of neurons, links
// and groups (a property sheet, "Reset Net", names to net and the other
// property edits) without changing the net's structure. CaptureBefore keeps
// a full copy of every element and the value of every shared weight
// involved; the change is then made on the elements; the first Execute drops
// the elements equal to their copies. Of a changed link it keeps only what a
// think or teach run changes (CLinkRunRecord) when nothing else changed, and
// a whole copy otherwise; the first copies of the links lie in one block that
// the first Execute frees. Undo and redo exchange each element with what is
// kept of it. A group exchanged so keeps its relations registered and its
// proxy ports bound.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/commands/LinkRunRecord.h"
#include "document/undo/NeuronLinkCmd.h"

#include <atomic>
#include <cstddef>
#include <vector>

/// Run records of at least this many links are exchanged through
/// ICmdContext::RunLongWork (a tenth of a second and more); 250,000 unless
/// set otherwise (tests take smaller nets through it).
extern std::atomic<size_t> g_longExchangeLinks;

/// The default display name of CCmdChangeProperties.
inline constexpr const char kCmdNameEditProperties[] = "EDIT PROPERTIES";

/// Records changed properties (see the file comment).
///
/// Ownership: the command owns the copies.
class CCmdChangeProperties : public CNeuronLinkCmd {
public:
  explicit CCmdChangeProperties(ICmdContext &context);
  ~CCmdChangeProperties() override;

  /// Copies every link, neuron and group, and stores the value of each
  /// shared weight of a link's weight or a neuron's threshold; members of
  /// those shared weights outside the lists are redrawn with the command.
  /// Nothing while undo is off.
  void CaptureBefore();

  /// The first execution drops the elements equal to their copies (when
  /// they were captured) and redraws; a redo exchanges elements and copies. False
  /// for a command that is applied and committed.
  bool Execute() override;
  /// Exchanges elements and copies. False, doing nothing, when the command
  /// is not applied.
  bool Undo() override;
  /// Before the first execution the copies are redrawn first; then the
  /// elements as CNeuronLinkCmd redraws them.
  void UpdateViews() override;

  const std::vector<CNeuron *> &GetNeuronCopies() const { return m_neuronCopies; }
  /// After the first execution: the run-changed values of the first
  /// GetRunRecord().GetSize() links of GetLinks(), or of every link of the
  /// net when the command refers to the net's link list (RefersToNetLinks).
  const CLinkRunRecord &GetRunRecord() const { return m_runRecord; }
  /// After the first execution: whole copies of the links of GetLinks()
  /// after those of the run record, in the same order.
  const std::vector<CLink *> &GetLinkCopies() const { return m_linkCopies; }

protected:
  /// Whether CaptureBefore took copies.
  bool IsCaptured() const { return m_captured; }
  /// After DropUnchanged: whether the kept elements differ from their
  /// copies in the RPROP teachers' gradients and step sizes only.
  bool ChangesOnlyTeacherState() const { return m_dropped && m_onlyTeacherState; }
  /// Drops the elements equal to their copies (once: a later call does
  /// nothing). The first execution calls it unless it ran before.
  void DropUnchanged();
  /// Forgets every listed element (nothing was captured to compare with).
  void ForgetElements();

private:
  /// DropUnchanged for the links: the changed links keep their run-changed
  /// values, or a whole copy; the first copies are freed.
  void DropUnchangedLinks();
  /// DropUnchangedLinks for a record of the changed links only, listed:
  /// \p covered of the \p kept changed links go into the run record (with
  /// \p slotCount slots, of the \p parts), the others are copied whole.
  void KeepChangedLinks(const std::vector<CLink> &captured, size_t covered, size_t kept,
                        size_t slotCount, unsigned parts);
  void Exchange();
  void ExchangeGroup(CGroup &group, CGroup &copy);
  /// Redraws the links of \p neuron when its width differs from \p copy's.
  void RedrawForWidth(CNeuron &neuron, const CNeuron &copy);
  /// Redraws the group copies and the links to redraw.
  void RedrawGroupAreas();

  /// The copies CaptureBefore takes, until the first execution.
  std::vector<CLink> m_capturedLinks;
  CLinkRunRecord m_runRecord;
  std::vector<CLink *> m_linkCopies;
  std::vector<CNeuron *> m_neuronCopies;
  std::vector<CGroup *> m_groupCopies;
  /// The values of the shared weights of the shared-weight list.
  std::vector<double> m_sharedValues;
  /// Visible input and output links of the changed groups' elements.
  std::vector<CLink *> m_incomingLinks;
  std::vector<CLink *> m_outgoingLinks;
  bool m_captured = false;
  bool m_dropped = false;
  bool m_onlyTeacherState = true;
};
