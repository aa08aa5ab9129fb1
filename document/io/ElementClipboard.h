//===- ElementClipboard.h - The document's copied net elements ---*- C++ -*-===//
//
// CElementClipboard holds private copies of the neurons, groups, links and
// shared weights that "Copy" took from the selection. The copies keep the
// element IDs of their originals and live in a net of their own, which
// binds their references (links to their neurons, members to their groups,
// ports, shared weights) exactly as a loaded net does. The same content
// travels between programs as the bytes of that net's record
// (EncodeNetRecord), and bytes that another program copied become the
// content again (Decode).
//
// A paste inserts a fresh copy (MakeInsertNet), so the clipboard can be
// pasted any number of times.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGroup;
class CLink;
class CNeuron;
class CNeuronNet;
class CSharedWeight;

/// What the copy rules read of the document's selection.
struct SClipboardSelection {
  std::vector<CNeuron *> neurons;      ///< selected (visible) neurons
  std::vector<CGroup *> groups;        ///< selected (visible) groups
  std::vector<CLink *> links;          ///< selected links
  std::vector<CNeuron *> groupMembers; ///< member neurons of the selected groups, any depth
  std::vector<CGroup *> subGroups;     ///< sub-groups of the selected groups, any depth
};

/// The net record of \p net as bytes (CNeuronNet::Serialize).
std::vector<uint8_t> EncodeNetRecord(CNeuronNet &net);
/// Reads a net record from \p bytes into the empty \p net. False when the
/// bytes are not one whole, valid record (the net may then hold part of it
/// and is best dropped). The process-wide settings a net record carries
/// (the randomisation settings, the current file version) stay as they were.
bool DecodeNetRecord(const std::vector<uint8_t> &bytes, CNeuronNet &net);
/// Takes every link of \p net that lacks a neuron at one of its ends out of
/// the net and deletes it; returns how many there were.
size_t DropLooseLinks(CNeuronNet &net);

/// The document's copied elements (see the file comment).
class CElementClipboard {
public:
  /// An empty clipboard.
  CElementClipboard();
  ~CElementClipboard();
  CElementClipboard(const CElementClipboard &) = delete;
  CElementClipboard &operator=(const CElementClipboard &) = delete;

  /// Replaces the content by copies of the selection, by the copy rules:
  /// - a selected link is copied when both of its ends are copied: each end
  ///   neuron is selected or hidden in a selected collapsed group, and when
  ///   neither is selected the two groups differ;
  /// - selected neurons are copied out of their groups, the members of the
  ///   selected groups with their membership (a neuron that is both is
  ///   copied once, as member);
  /// - selected groups are copied out of their owners, their sub-groups with
  ///   their owners (a group that is both is copied once, as sub-group), and
  ///   the links hidden inside each selected group (both ends in the same
  ///   collapsed group) are copied;
  /// - every shared weight of a copied neuron or link is copied once.
  /// Links whose ends did not both come along are left out. Without a
  /// selected neuron or group nothing changes and the result is false.
  bool CopySelection(const SClipboardSelection &selection);
  /// Replaces the content by the elements of the net record \p bytes; false,
  /// the content unchanged, when they are not a valid net record.
  bool Decode(const std::vector<uint8_t> &bytes);
  /// The content as net record bytes.
  std::vector<uint8_t> Encode();

  /// A new net holding fresh copies of the content, references bound; the
  /// caller owns it.
  std::unique_ptr<CNeuronNet> MakeInsertNet() const;

  /// Whether the clipboard holds neither a neuron nor a group.
  bool IsEmpty() const;
  const std::vector<CNeuron *> &GetNeurons() const;
  const std::vector<CLink *> &GetLinks() const;
  const std::vector<CGroup *> &GetGroups() const;
  const std::vector<CSharedWeight *> &GetSharedWeights() const;

  /// The union of the areas of the visible neurons and groups (empty when
  /// none is visible).
  CRect GetBoundingRect() const;
  /// Moves every neuron by \p offset, all or nothing (false: a coordinate
  /// would leave the canvas; nothing moved).
  bool MoveNeuronsBy(CSize offset);

private:
  std::unique_ptr<CNeuronNet> m_net;
};
