//===- ProxyPortEditing.h - What the proxy port dialogs edit ----*- C++ -*-===//
//
// The logic of the three proxy port dialogs, free of any window: which
// members of a group may take a new port of one direction, the texts the
// dialogs list them with, how a chosen entry binds a port, and the list
// dialog's own copy of the group (CProxyPortListCopy), which hands its ports
// back only on Commit. Whatever way the copy ends (Commit, Cancel, or its
// destruction on Escape, the close box or an exception), every neuron of the
// group points at the ports of the group the copy was made from again.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CGroup;
class CNeuron;
class CProxyPort;

/// The text of a port direction: "IN" or "OUT".
const char *PortDirectionText(bool output);

/// The members of a group that may take a port of one direction: neurons
/// first, then ports of member groups with the group each belongs to, both
/// in member order.
struct SPortCandidates {
  std::vector<CNeuron *> neurons;
  std::vector<CProxyPort *> nestedPorts;
  /// The member group of each nested port (parallel to nestedPorts).
  std::vector<CGroup *> nestedGroups;

  /// Number of entries (neurons, then nested ports).
  size_t Size() const { return neurons.size() + nestedPorts.size(); }
  bool Empty() const { return Size() == 0; }
  /// Whether entry \p index is a nested port.
  bool IsNested(size_t index) const { return index >= neurons.size(); }
  /// The name of entry \p index (the neuron's or the nested port's).
  std::string NameOf(size_t index) const;
};

/// The candidates of \p group for direction \p output: member neurons of
/// type HIDDEN or OUTPUT (INPUT only for OUT) with no port on that side,
/// and ports of member groups of that direction with no outer port. A port
/// taken by \p edited does not count as taken.
SPortCandidates CollectPortCandidates(const CGroup &group, bool output,
                                      const CProxyPort *edited = nullptr);

/// The add dialog's list texts: "<name> [Neuron]", then
/// "<port> [Proxy Port of Group <group>]".
std::vector<std::string> AddDialogEntries(const SPortCandidates &candidates);
/// The edit dialog's list texts: "<name> [Neuron]", then "<port> [Proxy Port]".
std::vector<std::string> EditDialogEntries(const SPortCandidates &candidates);

/// The entry \p port is bound to now; 0 when it is none of them.
size_t FindCurrentTarget(const SPortCandidates &candidates, const CProxyPort &port);

/// A new port for entry \p index, bound to it: a neuron entry with
/// direction \p output, a nested entry with the nested port's direction.
/// Its name is \p name, or the target's name when \p name is null.
std::unique_ptr<CProxyPort> MakePortFor(const SPortCandidates &candidates, size_t index,
                                        bool output, const std::string *name);

/// The edit dialog's OK: \p port is renamed to \p name and, with a chosen
/// entry (\p index below the candidates' size), bound to it (a neuron with
/// direction \p output). The port lets go of its former target first, so no
/// neuron side keeps pointing at it.
void BindEditedPort(CProxyPort &port, const SPortCandidates &candidates, size_t index,
                    bool output, const std::string &name);

/// The texts of a port's row after "#": name, direction, target name and
/// target ("Neuron", or "Group <" name ">"; both empty while unbound).
std::vector<std::string> PortRowTexts(const CProxyPort &port);

/// The list dialog's own copy of a group (see the file comment).
class CProxyPortListCopy {
public:
  /// Copies \p workingCopy and binds the copy's ports to their targets, so
  /// the neurons point at the copy's ports while the dialog is open.
  explicit CProxyPortListCopy(CGroup &workingCopy);
  /// Cancel, unless the copy was committed or cancelled.
  ~CProxyPortListCopy();
  CProxyPortListCopy(const CProxyPortListCopy &) = delete;
  CProxyPortListCopy &operator=(const CProxyPortListCopy &) = delete;

  /// The copy whose ports the dialog lists.
  CGroup &Copy() { return *m_copy; }
  const CGroup &Copy() const { return *m_copy; }
  /// Whether a member may take a new port of direction \p output.
  bool HasCandidate(bool output) const;
  /// Deletes the ports at \p rows (0-based, counted against the port list as
  /// it is now; duplicates and rows outside the list are passed over).
  void DeletePorts(const std::vector<size_t> &rows);
  /// Appends \p ports: numbered (an ID of 0 takes the next number), owned
  /// by the copy, placed at (0, 0.4) for OUT and (0, -0.4) for IN, bound.
  void AddPorts(std::vector<std::unique_ptr<CProxyPort>> ports);
  /// Sorts the ports by name and lines up the IN, then the OUT ports.
  void AutoArrange();
  /// OK: the copy's ports replace the working copy's, which are bound.
  void Commit();
  /// Cancel: the working copy's ports are bound again.
  void Cancel();

private:
  CGroup &m_working;
  std::unique_ptr<CGroup> m_copy;
  bool m_ended = false;
};
