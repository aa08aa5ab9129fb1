//===- ProxyPort.h - A connection point on a group's border -----*- C++ -*-===//
//
// A CProxyPort sits on the border of a group. It stands for the input side or
// the output side of one member neuron, or it re-exports a port of a member
// group (a nested port). While the group is collapsed, the links of that
// neuron are drawn to the port, and a link dropped on the port is attached to
// the neuron. A group owns its ports and numbers them; a neuron knows the port
// bound to each of its sides, and a port knows the port of the enclosing group
// that re-exports it.
//
// The port's place is relative to its group: an offset from the group centre
// in units of the group's size, each coordinate within -0.5..0.5.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/DoublePoint.h"
#include "core/GraphObj.h"
#include "platform/DrawContext.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CArchive;
class CGroup;
class CNeuron;

//===----------------------------------------------------------------------===//
// Caption font
//===----------------------------------------------------------------------===//

/// The caption font of proxy ports; made for the port size
/// g_portNameFontSize (20 when the program starts: height 10).
extern SFont g_portNameFont;
/// The port size g_portNameFont was made for.
extern uint16_t g_portNameFontSize;

/// Replaces g_portNameFont by a font of height \p size / 2, normal weight and
/// the default face, and remembers \p size. Called on the GUI thread only.
void CreateProxyPortFont(uint16_t size);

/// The number of characters of the UTF-8 text \p text (continuation bytes
/// are not counted); caption boxes are sized by it.
size_t CountTextCharacters(std::string_view text);

//===----------------------------------------------------------------------===//
// CProxyPort
//===----------------------------------------------------------------------===//

/// A connection point on a group's border (see the file comment). It has no
/// element ID; its number within its group is m_portID.
///
/// Invariants kept by the group and by Disconnect: while bound to a neuron,
/// that neuron's input or output proxy port (by m_isOutput) is this port;
/// while bound to a member group's port, that port's m_outerPort is this port.
class CProxyPort : public CGraphObj {
  KV_DECLARE_SERIAL(CProxyPort)

public:
  /// Side of the port square of a new port (and of every port read from a
  /// file).
  static constexpr uint16_t kDefaultSize = 20;

  /// A port with no binding, no group, empty name, centred (0, 0), caption
  /// shown, size 20, port ID 0, input side, not nested.
  CProxyPort();
  /// A copy: selection marks false, the other's lock flag and shared-weight
  /// ID, no owner group, no outer port, no representing port; then
  /// CopyFrom(other).
  CProxyPort(const CProxyPort &other);
  CProxyPort &operator=(const CProxyPort &) = delete;
  /// Lets go of every element that refers to the port (ReleaseReferences);
  /// the owning group does so before it deletes a port.
  ~CProxyPort() override;

  /// Copies port ID, name, relative position, size, caption flag, target ID,
  /// reserved value, side and nested flag; the port is left unbound
  /// (no bound element, not bound, not highlighted).
  void CopyFrom(const CProxyPort &other);
  /// Whether port ID, target ID, reserved value, name, relative position,
  /// size, caption flag and side agree with \p other (doubles by value).
  bool IsEqual(const CProxyPort &other) const;

  //===--------------------------------------------------------------------===//
  // Binding
  //===--------------------------------------------------------------------===//

  /// Binds this port to the port numbered \p portID of \p memberGroup (the
  /// port re-exports it). A bound port is disconnected first. With no group,
  /// the target ID and the reserved value become 0 and nothing else happens.
  /// Otherwise the port becomes nested and the group's ports are searched in
  /// list order; on a match the port takes the found port's ID and side, the
  /// group's ID as target ID, and binds to it (the found port's outer port
  /// becomes this port; an outer port it had before is disconnected). Without
  /// a match the port stays unbound.
  void ConnectToNestedPort(CGroup *memberGroup, int32_t portID);
  /// Binds this port to the \p neuron it stands for (not nested, side kept,
  /// target ID = the neuron's ID) and makes it the neuron's input or output
  /// proxy port by the side. A port bound to another element is disconnected
  /// first, and so is a different port the neuron had on that side. Used by
  /// CGroup::ConnectProxyPort.
  void ConnectToNeuron(CNeuron *neuron);
  /// Unbinds the port: clears the back reference of the bound element (a
  /// nested port's found port forgets its outer port; a neuron forgets its
  /// proxy port of this side), then the port is unbound. The target ID stays,
  /// so the port can be bound again. Nothing happens for an unbound port.
  void Disconnect();
  /// Forgets \p neuron when the port is bound to it: no bound element, not
  /// bound, target ID 0. The neuron calls it when it is destroyed.
  void ReleaseNeuron(const CNeuron *neuron);
  /// Lets go of every element that refers to this port, before the group
  /// deletes it: the outer port that re-exports it is disconnected, the ports
  /// it re-exports (directly or further in) stop naming it as their
  /// representing port, and the port itself is disconnected.
  void ReleaseReferences();

  /// The neuron the port is bound to, or null (also for a nested port).
  CNeuron *GetBoundNeuron() const;
  /// The member group's port a nested port is bound to, or null.
  CProxyPort *GetBoundPort() const;
  /// The neuron the port finally stands for: for a nested port the chain of
  /// bound ports is followed to the first port that is not nested. Null when
  /// the port or a port of the chain is unbound.
  CNeuron *FindFinalNeuron() const;

  //===--------------------------------------------------------------------===//
  // Place and visibility
  //===--------------------------------------------------------------------===//

  /// Clamps each coordinate of \p point to -0.5..0.5 (writing the clamped
  /// values back into \p point) and stores it as the relative position.
  void SetRelativePosition(CDoublePoint &point);
  /// The relative position.
  const CDoublePoint &GetRelativePosition() const { return m_relativePosition; }

  /// The canvas point of the port's centre: (group x + trunc(group size *
  /// x), group y + trunc(group size * y)) for the relative position (x, y);
  /// (0, 0) without an owner group.
  CPoint GetPosition() const override;
  /// Moves the port's centre towards the canvas \p point: the relative
  /// position changes by (point - current position) / group size per
  /// coordinate, clamped to -0.5..0.5. Nothing without an owner group or for
  /// a group of size 0.
  void SetPosition(CPoint point) override;
  /// Moves the port by \p offset along the border: x' = x + dx / group size
  /// and y' likewise; false (nothing changes) without an owner group, for a
  /// group of size 0, or when |x'| or |y'| would exceed 0.45.
  bool MoveBy(CSize offset) override;
  /// Whether the owner group exists and is visible (collapsed and shown).
  bool IsVisible() const override;
  /// The representing port becomes this port when it is visible, otherwise
  /// the outer port's FindVisiblePort (none without an outer port). Returns
  /// IsVisible().
  bool UpdateVisibility() override;
  /// This port when visible, else the outer port's FindVisiblePort, null at
  /// the end of the chain. Every port visited stores its result as its
  /// representing port.
  CProxyPort *FindVisiblePort();
  /// The visible port that stands for this one (itself, an outer port), or
  /// null; set by UpdateVisibility.
  CProxyPort *GetRepresentingPort() const { return m_representingPort; }

  void SetOwnerGroup(CGroup *group) override { m_ownerGroup = group; }
  CGroup *GetOwnerGroup() const override { return m_ownerGroup; }
  std::string GetName() const override { return m_name; }
  /// The number of the port within its group.
  int32_t GetPortID() const { return m_portID; }

  //===--------------------------------------------------------------------===//
  // Geometry and drawing (canvas units; divisions are integer)
  //===--------------------------------------------------------------------===//

  /// The port square around GetPosition: half side size/2, or 7 * size/8
  /// while highlighted.
  CRect GetSquare() const;
  /// The caption box: with L the characters of description and name and s
  /// the size, half width (L * (s/2)) / 2 around x, from y - s/3 to that plus
  /// s/2.
  CRect GetLabelRect() const;
  /// The box of the side marker: x - t/2 .. x + t/2 with t = trunc(2s/3), and
  /// y + s/3 .. y + s/3 + t for the output side, y - s/3 - t .. y - s/3 for
  /// the input side.
  CRect GetMarkerRect() const;
  /// The three corners of the side marker, a triangle pointing down the
  /// canvas: below the square for the output side, above it for the input
  /// side.
  std::vector<CPoint> GetMarkerTriangle() const;
  /// The fill of the side marker: a grey crossing hatch when the port is not
  /// bound or stands for no neuron; else by the neuron's type: input RGB 0,
  /// 150, 255; hidden RGB 150, 150, 0; output RGB 0, 255, 150 on an output
  /// side port and RGB 150, 150, 0 on an input side port.
  SBrush GetMarkerBrush() const;

  /// Whether \p point lies in the port square (right and bottom edges
  /// outside).
  bool HitTest(CPoint point, const IDrawContext &dc) const override;
  /// Whether both corners of the port square lie in \p rect.
  bool IsInRect(const CRect &rect) const override;
  /// The square joined with the caption box and the marker box, widened by 1
  /// on every side.
  void GetRect(CRect &result) const override;
  /// GetRect converted to device units of \p dc (normalised).
  void GetDeviceRect(CRect &result, const IDrawContext &dc) const override;
  /// Draws the port: selected form when selected and \p plain is false, else
  /// highlighted form when highlighted, else normal form; then the side
  /// marker and, when the caption is shown and \p hideCaption is false, the
  /// name in g_portNameFont centred in the caption box. Restores the tools
  /// of \p dc.
  void Draw(IDrawContext &dc, bool plain, bool hideCaption) override;

  //===--------------------------------------------------------------------===//
  // Record
  //===--------------------------------------------------------------------===//

  /// Writes or reads the record, the same in every file version: the base
  /// part, int32 port ID, name, relative position (CDoublePoint record),
  /// uint16 size, caption byte (1 = shown), uint16 size again, int32 target
  /// ID, int32 reserved value, side byte (non-zero = output), nested byte
  /// (non-zero = nested). Reading sets the size to 20 whatever the record
  /// says, shows the caption only for the byte 1, and limits the relative
  /// position to -0.5..0.5 (NaN as 0). References are not stored. Throws
  /// CArchiveException for a short record or an archive of the wrong
  /// direction.
  void Serialize(CArchive &ar) override;

  //===--------------------------------------------------------------------===//
  // Fields
  //===--------------------------------------------------------------------===//

  /// The neuron the port stands for, or for a nested port the member group's
  /// port it re-exports (not owned).
  CGraphObj *m_boundElement = nullptr;
  /// ID of the member the port refers to: the neuron, or for a nested port
  /// the member group.
  int32_t m_targetID = 0;
  /// Stored, copied and compared; no other use.
  int32_t m_reservedValue = 0;
  /// The port stands for the output side; otherwise the input side.
  bool m_isOutput = false;
  /// The port re-exports a port of a member group.
  bool m_isNested = false;
  /// The caption is drawn.
  bool m_showName = true;
  /// The port is bound to its element.
  bool m_bound = false;
  /// The port is shown as a connection target while a link is drawn.
  bool m_highlighted = false;
  /// Side of the port square in canvas units.
  uint16_t m_size = kDefaultSize;
  /// Number of the port within its group; a nested port carries the number
  /// of the port it re-exports.
  int32_t m_portID = 0;
  /// The caption.
  std::string m_name;
  /// The group holding the port (not owned).
  CGroup *m_ownerGroup = nullptr;
  /// The port of the enclosing group that re-exports this port.
  CProxyPort *m_outerPort = nullptr;

private:
  /// Offset of the centre from the group centre in group sizes.
  CDoublePoint m_relativePosition;
  /// The visible port that stands for this one.
  CProxyPort *m_representingPort = nullptr;
};

/// A list of proxy ports that does not own them; a group keeps its ports in
/// one and deletes them itself.
class CProxyPortList {
public:
  using iterator = std::vector<CProxyPort *>::iterator;
  using const_iterator = std::vector<CProxyPort *>::const_iterator;

  iterator begin() { return m_ports.begin(); }
  iterator end() { return m_ports.end(); }
  const_iterator begin() const { return m_ports.begin(); }
  const_iterator end() const { return m_ports.end(); }
  size_t size() const { return m_ports.size(); }
  bool empty() const { return m_ports.empty(); }
  CProxyPort *operator[](size_t index) const { return m_ports[index]; }
  void push_back(CProxyPort *port) { m_ports.push_back(port); }
  void clear() { m_ports.clear(); }
  /// Takes the last port off the list and returns it (null for an empty
  /// list).
  CProxyPort *PopBack();
  /// Takes \p port out of the list; false when it is not in it.
  bool Remove(const CProxyPort *port);
  /// Whether \p port is in the list.
  bool Contains(const CProxyPort *port) const;

  /// Sorts the list ascending by name, comparing bytes; ports with equal
  /// names keep their order.
  void SortByName();

private:
  std::vector<CProxyPort *> m_ports;
};
