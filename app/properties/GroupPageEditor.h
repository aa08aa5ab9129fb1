//===- GroupPageEditor.h - What the group property page edits ---*- C++ -*-===//
//
// CGroupPageEditor is the group property page without its window: the
// groups' name and width, and for a single group a private working copy of
// it on which the relations and the proxy ports are edited. The net sees
// nothing of these edits before Apply. Whatever way the page ends (Apply,
// Cancel, or the editor's destruction on Escape, the close box or an
// exception), every neuron of the group points at the group's own ports
// again and no relation of the working copy stays known to another group.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CGroup;
class CNeuronNet;
class CRelation;

/// The three switches the opener gives the page.
struct SGroupPageFlags {
  /// The relation buttons may be used.
  bool relationsEditable = false;
  /// "New Relation" may be used.
  bool newRelationsAllowed = false;
  /// Exactly one group is edited ("Proxy Ports...").
  bool singleGroup = false;
};

/// The flags the property commands give the page for \p groups of \p net:
/// relations editable and new relations allowed when exactly one group is
/// edited and the net holds more than one group; single-group when exactly
/// one is edited.
SGroupPageFlags GroupPageFlagsFor(const std::vector<CGroup *> &groups, const CNeuronNet &net);

/// One row of the relations grid: "#", "Type", "Target Name", "Name",
/// "Comment".
using SRelationRowTexts = std::vector<std::string>;

/// The enable state of the page's buttons for a grid selection.
struct SGroupPageButtons {
  bool newRelation = false;
  bool editRelation = false;
  bool deleteRelation = false;
  bool checkFeasibility = false;
  bool proxyPorts = false;
};

/// The feasibility report: its text and its message box icon (MB_ values).
struct SFeasibilityReport {
  std::string text;
  unsigned icon = 0;
};

/// The group relation editor as the page runs it: edits \p relation of
/// \p source (leading to one of \p targets); true on OK.
using GroupRelationEditor = std::function<bool(CRelation &relation, CGroup &source,
                                               const std::vector<CGroup *> &targets)>;

/// The group page's state (see the file comment).
class CGroupPageEditor {
public:
  /// Edits \p groups of \p net with \p flags; the working copy is made now
  /// when exactly one group is edited.
  CGroupPageEditor(std::vector<CGroup *> groups, CNeuronNet *net, SGroupPageFlags flags);
  /// Cancel, unless the page was applied or cancelled.
  ~CGroupPageEditor();
  CGroupPageEditor(const CGroupPageEditor &) = delete;
  CGroupPageEditor &operator=(const CGroupPageEditor &) = delete;

  const std::vector<CGroup *> &Groups() const { return m_groups; }
  const SGroupPageFlags &Flags() const { return m_flags; }
  /// The working copy; null unless exactly one group is edited.
  CGroup *WorkingCopy() { return m_working.get(); }

  /// The first group's name and width, and whether every group agrees.
  std::string Name() const;
  int16_t Width() const;
  bool NamesAgree() const;
  bool WidthsAgree() const;

  /// The grid rows, one per relation of the working copy.
  std::vector<SRelationRowTexts> RelationRows() const;
  /// Writes the "Name" and "Comment" texts of \p row back into its relation.
  void SetRelationTexts(size_t row, const std::string &name, const std::string &comment);
  /// The button state when the grid selection spans rows \p first..\p last
  /// (0-based; -1 for no selection).
  SGroupPageButtons Buttons(int first, int last) const;

  /// "New Relation": runs \p editor on a new relation; an accepted relation
  /// is checked and added. Returns the refusal message shown ("Unable to
  /// attach the new relation to the group:\r\n" and the reason), empty when
  /// it was added or the editor was cancelled.
  std::string NewRelation(const GroupRelationEditor &editor);
  /// "Edit Relation" on relation \p row: runs \p editor on a copy, which
  /// replaces the relation when it passes the checks. Returns the refusal
  /// message as NewRelation (with "edited").
  std::string EditRelation(size_t row, const GroupRelationEditor &editor);
  /// "Delete Relation" on relation \p row.
  void DeleteRelation(size_t row);
  /// "Check Feasibility of Relations".
  SFeasibilityReport CheckFeasibility();

  /// OK: name (when given and different), width (likewise), relations and
  /// ports go to the group(s).
  void Apply(const std::optional<std::string> &name, const std::optional<int16_t> &width);
  /// Cancel: the group's neurons point at the group's own ports again.
  void Cancel();
  /// Whether Apply handed relations to the group.
  bool RelationsChanged() const { return m_relationsChanged; }

private:
  /// Why \p relation may not join the working copy; empty when it may.
  std::string RelationConflict(const CRelation &relation) const;
  /// Gives every relation of the working copy with a target the
  /// registered mark, without entering it in the target's list.
  void MarkRelations();
  /// Every group of the net except the edited one, in net order.
  std::vector<CGroup *> CandidateTargets() const;
  /// Hands the working copy's ports to the group.
  void ApplyPorts(CGroup &group);
  /// Hands the working copy's relations to the group.
  void ApplyRelations(CGroup &group);

  std::vector<CGroup *> m_groups;
  CNeuronNet *m_net;
  SGroupPageFlags m_flags;
  std::unique_ptr<CGroup> m_working;
  size_t m_inputPorts = 0;
  size_t m_outputPorts = 0;
  bool m_relationsChanged = false;
  bool m_ended = false;
};
