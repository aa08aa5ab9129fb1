//===- NeuronLinkCmd.h - Commands over lists of net elements -----*- C++ -*-===//
//
// CNeuronLinkCmd is the base of every command that works on sets of net
// elements. It holds the lists of neurons, links, groups, proxy ports and
// shared weights that the command touches, redraws them, and performs the
// structural clean-up that follows a removal, undoably: groups that lost
// their last member leave the net (and their owners with them, upwards), a
// shared weight left with one member is dissolved into that member, and a
// shared weight left without members leaves the net.
//
// Subclasses fill the lists of owner groups and shared weights to check while
// they remove elements, then run the base Execute; their Undo runs the base
// Undo to bring the cleaned-up elements back.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "document/undo/Cmd.h"
#include "document/undo/CmdContext.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

class CGroup;
class CLink;
class CNeuron;
class CNeuronNet;
class CProxyPort;
class CSharedWeight;
class ICmdContext;

/// The element lists and the structural clean-up (see the file comment).
///
/// Ownership: the elements of the element lists belong to the net while the
/// command's change is in the net; each subclass says when they belong to the
/// command. The groups and shared weights removed by the clean-up belong to
/// the command while it is applied; its destructor deletes them then.
class CNeuronLinkCmd : public CKelvanorCmd {
public:
  ~CNeuronLinkCmd() override;

  /// Brings back what the clean-up of Execute removed, last first: the
  /// removed shared weights, the dissolved shared weights with their last
  /// members' own values, the removed groups with their owners. Clears the
  /// applied flag. Returns true.
  bool Undo() override;
  /// The structural clean-up over the owner groups and shared weights to
  /// check (see the file comment); sets the applied flag. Returns true.
  bool Execute() override;

  /// Append all of the given elements to the neuron, link, group or proxy
  /// port list.
  virtual void AddNeurons(const std::vector<CNeuron *> &neurons);
  virtual void AddLinks(const std::vector<CLink *> &links);
  virtual void AddGroups(const std::vector<CGroup *> &groups);
  virtual void AddProxyPorts(const std::vector<CProxyPort *> &ports);
  /// Clears the selected mark of every element of the neuron, link and group
  /// lists and of the further elements to redraw.
  virtual void ClearSelectionMarks();
  /// Has the views redraw the proxy ports, the neurons, the groups, the
  /// links (only while the views draw links) and the further elements, in
  /// that order.
  virtual void UpdateViews();

  /// Appends to the shared-weight list.
  void AddSharedWeights(const std::vector<CSharedWeight *> &sharedWeights);
  /// Appends to the further elements to redraw (elements whose drawing
  /// changes with the command without being part of it).
  void AddRedrawElements(const CGraphObjList &elements);

  const std::vector<CNeuron *> &GetNeurons() const { return m_neurons; }
  const std::vector<CLink *> &GetLinks() const { return m_links; }
  /// The number of links the command covers: those of the link list, or
  /// the net's while the command refers to the net's list (ReferToNetLinks).
  size_t GetListedLinkCount() const;
  /// Whether the command refers to the net's link list (ReferToNetLinks).
  bool RefersToNetLinks() const { return m_refersToNetLinks; }
  const std::vector<CGroup *> &GetGroups() const { return m_groups; }
  const std::vector<CProxyPort *> &GetProxyPorts() const { return m_proxyPorts; }
  const std::vector<CSharedWeight *> &GetSharedWeights() const { return m_sharedWeights; }
  const CGraphObjList &GetRedrawElements() const { return m_redrawElements; }
  /// What the last clean-up removed: empty groups (with their former owners,
  /// null for none), shared weights without members, and shared weights
  /// dissolved into their last member.
  const std::vector<CGroup *> &GetRemovedGroups() const { return m_removedGroups; }
  const std::vector<CSharedWeight *> &GetRemovedSharedWeights() const {
    return m_removedSharedWeights;
  }
  const std::vector<CSharedWeight *> &GetDissolvedSharedWeights() const {
    return m_dissolvedSharedWeights;
  }

protected:
  /// A command over the net of \p context, with empty lists.
  explicit CNeuronLinkCmd(ICmdContext &context);

  /// The net the command edits.
  CNeuronNet &GetNet();
  /// Has the views redraw the elements of \p list (nothing for an empty list).
  void RedrawList(const CGraphObjList &list);
  /// RedrawList over a list of one element kind.
  template <class T> void RedrawElements(const std::vector<T *> &list) {
    RedrawList(RedrawListOf(list));
  }
  /// Has the views redraw the listed links (ListedLinks).
  void RedrawListedLinks();
  /// Whether the command has more elements to redraw than the views take
  /// area by area (kMostRedrawAreas): a command that changes values only
  /// then has the whole view redrawn with values only (RedrawValues).
  bool RedrawsValuesAsAWhole() const;

  /// Over a big net the link list is often the net's whole link list, and
  /// its pointers would cost a large record as much again as the values it
  /// keeps per link. When the link list is exactly the net's (the same links
  /// in the same order) and has more than kMostRedrawAreas links (so that
  /// the views redraw it as a whole anyway), this forgets the list and
  /// returns true: ListedLinks reads the net's list from then on. The undo
  /// list undoes and redoes in order, so whenever the command is undone or
  /// redone the net's list is again the one it saw. Otherwise nothing
  /// changes and the result is false.
  bool ReferToNetLinks();
  /// The links the command covers: the link list, or while the command
  /// refers to the net's list, the net's links; empty when the net's list is
  /// no longer the one the command saw (its length or its order differ), so
  /// that no value goes to another link.
  std::span<CLink *const> ListedLinks();

  /// The position of \p element in \p list (list.size() when absent).
  template <class T, class U>
  static size_t PositionIn(const std::vector<T *> &list, const U *element) {
    return size_t(std::find(list.begin(), list.end(), element) - list.begin());
  }
  /// Moves \p element, which stands last in \p list, to \p position (or
  /// leaves it last when the list is shorter).
  template <class T> static void MoveLastTo(std::vector<T *> &list, size_t position) {
    if (list.empty() || position >= list.size() - 1)
      return;
    T *element = list.back();
    list.pop_back();
    list.insert(list.begin() + std::ptrdiff_t(position), element);
  }
  /// Takes \p member out of its owner group and returns its position among
  /// the owner's members.
  static size_t LeaveOwner(CGraphObj *member);
  /// Makes \p owner the owner of \p member again, at \p position among its
  /// members (the owner then releases its members when deleted); nothing for
  /// a null owner.
  static void RejoinOwner(CGraphObj *member, CGroup *owner, size_t position);

  /// Attaches \p link to both of its neurons; an end already attached counts
  /// as attached (unless \p detached says that neither end lists the link,
  /// which then is not looked for). When one end refuses, an end attached
  /// here is detached again and the result is false.
  static bool AttachLink(CLink *link, bool detached = false);
  /// Detaches \p link from both of its neurons (its loose ends parked at
  /// their anchors); the link keeps its neuron references.
  static void DetachLink(CLink *link);

  /// Deletes \p links, then \p neurons (out of the net and owned by the
  /// command), each after it let go of its shared weight.
  static void DeleteLinksAndNeurons(const std::vector<CLink *> &links,
                                    const std::vector<CNeuron *> &neurons);

  /// Deletes \p groups, which are out of the net and owned by the command.
  /// First the groups let go of each other (owner, relations between them),
  /// so that the order of deletion does not matter.
  static void DeleteGroups(const std::vector<CGroup *> &groups);

  /// The document the command reports to.
  ICmdContext &m_context;

  // The element lists; each holds elements of the net, or (where a subclass
  // says so) of the command.
  std::vector<CNeuron *> m_neurons;
  std::vector<CLink *> m_links;
  std::vector<CGroup *> m_groups;
  std::vector<CProxyPort *> m_proxyPorts;
  std::vector<CSharedWeight *> m_sharedWeights;
  /// Further elements to redraw.
  CGraphObjList m_redrawElements;
  /// Groups a collapse command works on.
  std::vector<CGroup *> m_affectedGroups;

  // Filled by subclasses before the base Execute runs (entries may be null).
  /// Owner groups that may have lost their last member.
  std::vector<CGroup *> m_ownersToCheck;
  /// Shared weights that may have lost members.
  std::vector<CSharedWeight *> m_sharedToCheck;

  // What the clean-up of the last Execute changed.
  /// Groups removed because they became empty, and their former owners
  /// (parallel; null for none).
  std::vector<CGroup *> m_removedGroups;
  std::vector<CGroup *> m_removedGroupOwners;
  /// Where each removed group stood among its owner's members (parallel).
  std::vector<size_t> m_removedGroupPositions;
  /// Shared weights without members that were removed.
  std::vector<CSharedWeight *> m_removedSharedWeights;
  /// Shared weights dissolved into their one remaining member, those members
  /// and the members' own values before (parallel).
  std::vector<CSharedWeight *> m_dissolvedSharedWeights;
  CGraphObjList m_dissolvedMembers;
  std::vector<double> m_dissolvedValues;

private:
  /// Steps of Execute.
  void RemoveEmptyGroups();
  void DissolveSingleMemberWeights();
  void RemoveEmptySharedWeights();

  /// While the command refers to the net's link list: its length and a
  /// fingerprint of its order when the command saw it.
  bool m_refersToNetLinks = false;
  size_t m_netLinkCount = 0;
  uint64_t m_netLinkPrint = 0;
};
