//===- Neuron.h - One neuron of a net ---------------------------*- C++ -*-===//
//
// CNeuron is one neuron of a net: an element with an ID, a name, a type, an
// input function, an activation function and an output fire level, the
// parameters of those functions, its run-time state (activation, net input,
// output, recovery countdown, teacher working values), its display settings,
// its WebLink role and its bindings to links, groups, proxy ports and nets.
//
// New neurons are made from one process-wide set of neuron defaults. The
// neuron's archive record is read in every file version 1 to 23 and written
// in version 23.
//
// The think step calls CalcActivation (pass 1) and CalcOutput (pass 2) for
// every neuron; both allocate nothing, lock nothing (except the publisher of
// a WebLink neuron and the random engine of the RAND input function) and make
// no virtual call per link.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Constants.h"
#include "core/GraphObj.h"
#include "core/HostAddress.h"
#include "core/NeuronCompute.h"
#include "core/SharedWeight.h"
#include "core/WebLinkPorts.h"
#include "platform/RelaxedDouble.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class CGroup;
class CLink;
class CNeuronNet;
class CProxyPort;

/// The process-wide values from which every new neuron is made. Until the
/// settings file is read or CNeuron::SetAsDefault runs they hold the built-in
/// values below.
struct SNeuronDefaults {
  std::string name;                      ///< default name (empty)
  bool locked = false;
  uint8_t neuronType = NT_HIDDEN;
  uint8_t actFunc = AF_LOGISTIC;
  uint8_t inputFunc = IF_SUM;
  uint8_t outputFireLevel = OFL_ACT;
  /// The activation as a user value: with useNormalization on it is mapped
  /// onto the activation range when a neuron is made.
  double act = 0.0;
  double actThres = 0.0;
  double actSustain = 0.0;
  double fireThresLow = 0.0;
  double fireThresHi = 0.0;
  int32_t outputRecovTime = 1;
  double expLogistic = 3.0;
  double parmTanHyp = 3.0;
  bool displayAct = true;
  bool displayName = true;
  bool isPixel = false;
  uint16_t width = 45;
  bool useNormalization = false;
  double normRangeLow = -1.0;
  double normRangeHigh = 1.0;
  bool allowTeacherOutputConnect = true;
  double leakage = 0.01;
  double binDiffSlope = 100.0;
};

/// Returns a copy of the process-wide neuron defaults.
SNeuronDefaults GetNeuronDefaults();
/// Replaces the process-wide neuron defaults.
void SetNeuronDefaults(const SNeuronDefaults &defaults);
/// Puts the built-in neuron defaults back (as when the program loads).
void ResetNeuronDefaults();

/// What a neuron is to WebLink (`CNeuron::m_weblinkMode`).
enum EWeblinkMode : uint8_t {
  WLM_LOCAL = 0,     ///< not on the network
  WLM_PUBLISHED = 1, ///< its output is published to peers
  WLM_EXTERNAL = 2,  ///< its input comes from a peer's neuron
};

/// One neuron of a net. It owns its strings, its host address and its
/// publishers; it owns neither its links nor its groups, proxy ports or nets.
class CNeuron : public CGraphObj {
  KV_DECLARE_SERIAL(CNeuron)

public:
  /// Canvas limit of a coordinate.
  static constexpr int kCanvasMax = ::kCanvasMax;

  /// A neuron made from the process-wide defaults; every other field as a new
  /// neuron has it (layer not assigned, no links, local WebLink mode, ...).
  CNeuron();
  /// A copy: both marks cleared, the source's lock flag and shared-weight ID
  /// (but no shared-weight binding: the net binds it again), no links,
  /// RPROP state 0, no publishers, no group, proxy ports or nets; then
  /// CopyFrom(source).
  CNeuron(const CNeuron &source);
  CNeuron &operator=(const CNeuron &) = delete;
  /// Ends the neuron's WebLink role (its publishers are destroyed), then frees
  /// its lists and strings.
  ~CNeuron() override;

  //===--------------------------------------------------------------------===//
  // Record, defaults, copy and comparison
  //===--------------------------------------------------------------------===//

  /// Copies the neuron's settings and state from \p source: ID, name, type,
  /// functions and their parameters, activation, threshold, output and net
  /// input, thresholds and recovery, teacher deltas, position and width,
  /// display flags, WebLink mode (through SetWeblinkMode) and remote-neuron
  /// data, launch settings (with their consent mark), normalisation,
  /// ignore value, visibility, owner group ID. Clears the extra selection,
  /// the anchor highlights and the teach classification; leaves the
  /// selection, the shared-weight binding and ID, the links, groups, ports,
  /// nets and the RPROP state as they are.
  void CopyFrom(const CNeuron &source);

  /// Whether \p other agrees in every stored and computed value: the
  /// shared-weight ID and effective threshold, ID, name, type, functions,
  /// activation, position, sustain, fire thresholds, recovery, teacher
  /// deltas, display flags, parameters, lock, flags of the last pass, output,
  /// net input, WebLink data (host addresses compared by port and IP text),
  /// launch settings, pixel mode, width, normalisation, ignore value,
  /// leakage, slope, ELU alpha and the context preference. Doubles compare by
  /// value.
  bool IsEqual(const CNeuron &other) const;

  /// Makes this neuron's settings the process-wide neuron defaults: lock,
  /// name (the whole text), activation as a user value (DenormalizeValue),
  /// functions, fire level, effective threshold, display flags, type,
  /// parameters, sustain, fire thresholds, recovery time, pixel mode, width,
  /// normalisation and range, teacher connect flag, leakage and slope.
  void SetAsDefault() const;

  /// Writes the version-23 record or reads the record of the current file
  /// version (1 to 23, or none known, read as version 1), with the fix-ups of
  /// old versions. Fields a version does not carry keep their values (the
  /// defaults of a new neuron). A neuron read with launch settings needs
  /// launch consent (see core/LaunchProgram.h). Throws CArchiveException:
  /// endOfFile for a short record, badSchema for a file version of 0 or above
  /// 23, badClass for a host-address list holding another kind of object.
  void Serialize(CArchive &ar) override;

  //===--------------------------------------------------------------------===//
  // Computation
  //===--------------------------------------------------------------------===//

  /// The effective threshold: the shared weight's value when the neuron is
  /// bound to one, else its own threshold.
  double GetThreshold() const {
    const CSharedWeight *shared = GetSharedWeight();
    return shared ? shared->m_sharedValue : m_actThres;
  }

  /// The input-function value over the input links (and the WebLink input
  /// of a published neuron). Recomputes m_remoteInputReceived and, for MAX
  /// and RAND, the links' input-blocked marks.
  double CalcInput();
  /// Think pass 1: sustain, recovery countdown, net input and activation
  /// function; flushes tiny activations to 0 and clears m_externallySet.
  void CalcActivation();
  /// Think pass 2: firing with the fire thresholds and the recovery time,
  /// the output, the transport into every output link, and the program
  /// launch when set.
  void CalcOutput();
  /// Sets the activation from outside: tiny values become 0, the value is
  /// clamped to the activation function's range, WebLink peers are told, and
  /// input and context neurons (or any neuron when \p force) keep it through
  /// the next pass 1. Always returns true.
  bool SetActivation(double value, bool force);
  /// Sets \p low and \p high to the range of the activation function.
  void GetActivationRange(double &low, double &high) const {
    ActivationRange(m_actFunc, m_leakage, m_alphaElu, low, high);
  }
  /// Maps a user value onto the activation range when normalisation is on
  /// (an empty user range maps onto the range's low end); else returns it.
  double NormalizeValue(double userValue) const {
    if (!m_useNormalization)
      return userValue;
    return NormalizeUserValue(m_actFunc, userValue, m_normRangeLow, m_normRangeHigh);
  }
  /// Maps an activation back onto the user range when normalisation is on
  /// (an empty user range gives its low end); else returns it.
  double DenormalizeValue(double activation) const {
    if (!m_useNormalization)
      return activation;
    return DenormalizeActivation(m_actFunc, activation, m_normRangeLow, m_normRangeHigh);
  }

  /// Adds \p delta to the effective threshold, limited to -kFltMax..kFltMax
  /// (the delta is cut to match), and remembers it as the last change.
  /// Nothing while locked.
  void ChangeThreshold(double delta);
  /// Takes the last threshold change back. Nothing while locked.
  void UndoThresholdChange();
  /// Sets the effective threshold to \p value limited to -kFltMax..kFltMax.
  /// Nothing while locked.
  void SetThreshold(double value);
  /// The activation function's derivative at the current activation and net
  /// input; \p valid is false (and the result 0) for an unknown function.
  double GetActivationDerivative(bool &valid) const {
    return ActivationDerivative(m_actFunc, m_act, m_netInput, GetActivationParams(), valid);
  }
  /// The input function's derivative for one link's contribution \p factor
  /// (weight times value): MUL: net input / factor (1 when factor is 0 or the
  /// quotient is NaN); AVG: 1 / the number of input links (0 without links); others: 1.
  double GetInputFunctionDerivative(double factor) const;
  /// Starts the launch program with the launch arguments (see
  /// core/LaunchProgram.h). \returns true when it was started; false when
  /// there is no program, launch consent is missing or starting failed.
  bool LaunchProgram();

  /// The activation function's parameters.
  SActivationParams GetActivationParams() const {
    return {m_expLogistic, m_parmTanHyp, m_leakage, m_binDiffSlope, m_alphaElu};
  }

  //===--------------------------------------------------------------------===//
  // Launch consent
  //===--------------------------------------------------------------------===//

  /// Whether the neuron names a program to launch on firing that came from a
  /// file and may not be launched before consent.
  bool NeedsLaunchConsent() const {
    return m_launchNeedsConsent && m_launchOnFire && !m_launchProgram.empty();
  }
  /// Records the user's consent: the neuron's launch settings count as the
  /// user's own from now on.
  void GrantLaunchConsent() { m_launchNeedsConsent = false; }

  //===--------------------------------------------------------------------===//
  // WebLink role
  //===--------------------------------------------------------------------===//

  /// Sets the WebLink mode (0 local, 1 published, 2 external). Leaving mode
  /// 1 ends publishing; leaving mode 2 destroys the external publisher. It
  /// creates no publisher.
  void SetWeblinkMode(uint8_t mode);

  //===--------------------------------------------------------------------===//
  // Geometry (canvas units, y growing downwards; divisions are integer)
  //===--------------------------------------------------------------------===//

  /// The body square x - w/2 .. x + w/2 by y - w/2 .. y + w/2.
  CRect GetBodyRect() const;
  /// The input connection mark at the top centre: side w/7 (one more when
  /// w/7 is odd), or side w/4 when \p highlighted (one more when w has the
  /// bit of value 4).
  CRect GetInputMarkRect(bool highlighted) const;
  /// The output connection mark at the bottom centre, as the input mark.
  CRect GetOutputMarkRect(bool highlighted) const;
  /// The fill colour of a normal body: act limited to -1..1 times 127
  /// (truncated) = k; red 127 + k, green 127 - k for act > 0 else 127 + k,
  /// blue 127 - k.
  SColor GetActivationColor() const;

  //===--------------------------------------------------------------------===//
  // Element operations
  //===--------------------------------------------------------------------===//

  /// Moves the neuron's centre to \p point, without a range check.
  void SetPosition(CPoint point) override { m_position = point; }
  CPoint GetPosition() const override { return m_position; }
  /// Moves the centre by \p offset; refused (false, nothing changes) when a
  /// coordinate would leave 0..30000.
  bool MoveBy(CSize offset) override;
  /// Whether \p point lies in the body square (left and top edges inside,
  /// right and bottom edges outside).
  bool HitTest(CPoint point, const IDrawContext &dc) const override;
  /// Whether both corners of the body lie in \p rect (same edge rule).
  bool IsInRect(const CRect &rect) const override;
  bool IsVisible() const override { return m_visible; }
  int32_t GetID() const override { return m_id; }
  int32_t GetOwnerGroupID() const override { return m_ownerGroupID; }
  CGroup *GetOwnerGroup() const override { return m_ownerGroup; }
  CGroup *GetCollapsedGroup() const override { return m_collapsedGroup; }
  // GetInputAnchor and GetOutputAnchor: see Display below.
  /// Appends the neuron itself.
  void CollectElements(CGraphObjList &list) override { list.push_back(this); }
  std::string GetName() const override { return m_name; }
  /// The effective threshold.
  double GetValue() const override { return GetThreshold(); }
  /// Sets the effective threshold to \p value limited to -kFltMax..kFltMax,
  /// whether locked or not.
  void SetValue(double value) override;

  //===--------------------------------------------------------------------===//
  // Fields. Hot think-step state first.
  //===--------------------------------------------------------------------===//

  /// Activation. The window draws it while a think run sets it.
  CRelaxedDouble m_act = 0.0;
  /// Input-function value minus threshold of the last pass 1.
  double m_netInput = 0.0;
  /// Output value of the last pass 2.
  double m_output = 0.0;
  /// Own threshold (not used while bound to a shared weight).
  double m_actThres = 0.0;
  /// Share of the previous activation carried into the next step, 0..1.
  double m_actSustain = 0.0;
  /// Lower and upper fire thresholds.
  double m_fireThresLow = 0.0;
  double m_fireThresHi = 0.0;
  /// Steepness of LOGISTIC and of TAN HYP.
  double m_expLogistic = 3.0;
  double m_parmTanHyp = 3.0;
  /// Slope outside the linear range (IDENT. 0 TO 1, IDENT. -1 TO 1, RELU,
  /// BINARY DIFF.).
  double m_leakage = 0.01;
  /// Slope of BINARY DIFF.
  double m_binDiffSlope = 100.0;
  /// ELU alpha.
  double m_alphaElu = 1.0;
  /// Incoming and outgoing links (not owned).
  std::vector<CLink *> m_inputLinks;
  std::vector<CLink *> m_outputLinks;
  /// Think steps left until the neuron may fire again.
  int32_t m_recovCountdown = 0;
  /// Recovery time in think steps after firing, 1..100000.
  int32_t m_outputRecovTime = 1;
  /// Element ID, unique within the net.
  int32_t m_id = 0;
  /// Place in the processing order (LayerIndex).
  LayerIndex m_layerIndex = LI_NOT_ASSIGNED;
  uint8_t m_neuronType = NT_HIDDEN;      ///< ENeuronType
  uint8_t m_inputFunc = IF_SUM;          ///< EInputFunc
  uint8_t m_actFunc = AF_LOGISTIC;       ///< EActFunc
  uint8_t m_outputFireLevel = OFL_ACT;   ///< EOutputFireLevel
  uint8_t m_weblinkMode = 0;             ///< 0 local, 1 published, 2 external
  /// The activation was set from outside and survives the next pass 1.
  bool m_externallySet = false;
  /// The activation function ran in the last pass 1.
  bool m_actComputed = false;
  /// A published neuron received input from WebLink peers in this step.
  bool m_remoteInputReceived = false;
  /// The external neuron is connected and delivers values. Written on the
  /// GUI thread as WebLink messages arrive, read by the think step.
  std::atomic<bool> m_externalActive{false};
  /// Open the launch program whenever the neuron fires.
  bool m_launchOnFire = false;
  /// Input values are mapped from the user range m_normRangeLow..High (kept
  /// with the hot state: a host sets an input's value through it every step).
  bool m_useNormalization = false;
  /// The publisher of a published neuron (exists while published).
  std::unique_ptr<INeuronPublisher> m_neuronPublisher;
  /// The publisher of an external neuron (exists while external).
  std::unique_ptr<IExtNeuronPublisher> m_extNeuronPublisher;

  // Teacher working values.
  double m_lastThresDelta = 0.0;
  double m_prevThresDelta = 0.0;
  double m_thresDeltaSum = 0.0;
  double m_errorSignal = 0.0;
  /// Held-back error sum of an external neuron.
  double m_heldErrorSum = 0.0;
  /// RPROP state of the threshold: previous gradient and update value.
  double m_rpropGradient = 0.0;
  double m_rpropUpdate = 0.0;
  /// Passive: the neuron needs no teaching work (set by the net).
  bool m_teachExcluded = false;
  /// Threshold and all relevant links locked (set by the net).
  bool m_fullyLocked = false;
  /// Teachers that add neurons may connect this neuron's output.
  bool m_allowTeacherOutputConnect = true;

  // Display.
  /// Centre on the canvas, each coordinate 0..30000.
  CPoint m_position;
  /// Display width (diameter) in canvas units, 15..30000.
  uint16_t m_width = 45;
  bool m_displayAct = true;              ///< draw the activation label
  bool m_displayName = true;             ///< draw the name label
  bool m_visible = true;                 ///< not hidden in a collapsed group
  bool m_isPixel = false;                ///< draw as a grey square
  bool m_inputAnchorHighlighted = false;
  bool m_outputAnchorHighlighted = false;

  // Ignore value and normalisation ranges.
  bool m_useActIgnoreVal = false;
  /// Preferred when the structure analysis breaks a cycle.
  bool m_PreferredContextCandidate = false;
  double m_normRangeLow = -1.0;
  double m_normRangeHigh = 1.0;
  double m_actIgnoreVal = -2.0;

  /// The neuron's name.
  std::string m_name;

  // Groups, proxy ports and nets (none owned).
  CGroup *m_ownerGroup = nullptr;
  /// Outermost collapsed group that hides the neuron.
  CGroup *m_collapsedGroup = nullptr;
  int32_t m_ownerGroupID = 0;
  CProxyPort *m_inputProxyPort = nullptr;
  CProxyPort *m_outputProxyPort = nullptr;
  /// Every net or sub-net that lists the neuron.
  std::vector<CNeuronNet *> m_memberNets;
  /// The net that listed the neuron last.
  CNeuronNet *m_homeNet = nullptr;

  // WebLink data of an external neuron.
  int32_t m_remoteNeuronID = 0;
  std::string m_remoteNeuronName;
  CHostAddress m_hostAddress;

  // Program launched on firing.
  std::string m_launchProgram;
  std::string m_launchArguments;
  /// The launch settings came from a file and wait for consent.
  bool m_launchNeedsConsent = false;

private:
  /// Reads the record of the current file version (see Serialize).
  void Load(CArchive &ar);
  /// Writes the version-23 record.
  void Store(CArchive &ar) const;
  /// Writes \p value into the shared weight when bound, else the own
  /// threshold.
  void StoreThreshold(double value);
  /// The activation of MIN EUCLID DIST over the input links.
  double CalcMinEuclidDist() const;

  //===--------------------------------------------------------------------===//
  // Links, naming, groups and WebLink roles
  //===--------------------------------------------------------------------===//

public:
  /// Sets the ID to \p id. Unless \p keepName, renames the neuron with the
  /// decimal \p id: a name that differs from the default neuron name keeps
  /// its text up to and including its first blank, followed by the ID (a
  /// name without a blank gets a blank and the ID appended); the default
  /// name becomes that name, a blank and the ID (the ID alone for an empty
  /// default name). \returns the new ID.
  uint32_t SetID(uint32_t id, bool keepName);

  /// Attaches \p link as an outgoing link: its source becomes this neuron
  /// (ID, pointer), its end width the neuron's width, its loose start point
  /// is cleared, its backward flag updated, and it is appended to the output
  /// links. Refused (false, nothing changes) for a null link, a link already
  /// listed, and when the link names a target to which an outgoing link of
  /// this neuron already leads.
  bool AddOutputLink(CLink *link);
  /// Attaches \p link as an incoming link: its target becomes this neuron,
  /// as AddOutputLink does for the source. Refused (false, nothing changes)
  /// for an input neuron, a null link, a link already listed, and when the
  /// link names a source from which an incoming link already comes.
  bool AddInputLink(CLink *link);
  /// Takes \p link out of the input links and parks its loose end point at
  /// the neuron's input anchor. The link keeps its neuron pointer (the caller
  /// clears it). Nothing when the link is not listed.
  void RemoveInputLink(CLink *link);
  /// Takes \p link out of the output links and parks its loose start point
  /// at the neuron's output anchor; as RemoveInputLink.
  void RemoveOutputLink(CLink *link);
  /// Takes \p link out of the input and the output links without parking
  /// its ends: for a link deleted right after. Allocates nothing.
  void ForgetLink(const CLink *link) noexcept;

  /// Leaves the former owner group (a different one), then takes \p group as
  /// owner (ID 0 for none; without an owner no collapsed group either). The
  /// caller appends the neuron to the new owner's members.
  void SetOwnerGroup(CGroup *group) override;
  /// None without an owner group; the owner when it is visible (collapsed and
  /// shown as a box); else the owner's FindCollapsedGroup. The result is
  /// stored and returned.
  CGroup *FindCollapsedGroup() override;
  /// Finds the collapsed group that hides the neuron; the neuron is visible
  /// when there is none. Returns the new visibility.
  bool UpdateVisibility() override;
  /// The path of the neuron's groups: the owner group's description, its name
  /// and "::"; empty without a group.
  std::string GetDescription() const override;
  /// Lets go of the neuron's groups and proxy ports before it is destroyed:
  /// both bound proxy ports forget the neuron and its ID, and the owner group
  /// takes the neuron out of its members.
  void ReleaseGroupAndPorts();

  /// Publishes the neuron (\p on) or ends publishing. On: an external
  /// publisher is deleted; when there is no publisher yet, the publisher
  /// factory makes one (registered with WebLink); the mode becomes 1. Off: an
  /// external neuron's publisher is deleted; the neuron's publisher is taken
  /// out of WebLink and deleted; the mode stays.
  void SetPublished(bool on);
  /// Makes the neuron external (\p on) or ends that role. On: publishing
  /// ends; when there is no external publisher yet, the factory makes one and
  /// the host address is added to it (unless it has no IP text); then it connects to its hosts and the
  /// mode becomes 2, also when connecting failed. Off: publishing ends and
  /// the external publisher is deleted; the mode stays. \returns whether the
  /// connection succeeded (true when switching off).
  bool SetExternal(bool on);
  /// Asks the WebLink peers for this step's value: nothing for input neurons
  /// and, with \p skipOutputNeurons, for output neurons; a published neuron
  /// sends the request to each client that asks for step values, an external
  /// neuron to its client (see the publisher interfaces).
  void SendWeblinkSync(bool skipOutputNeurons);
  /// Stores \p active as the external neuron's connection state; when it
  /// changed and a document exists, the document's views redraw the neuron.
  void SetExternalActive(bool active);

  // Display
  //===--------------------------------------------------------------------===//
  // Drawing, areas, anchors and their highlights (NeuronDisplay.cpp). Canvas
  // units unless device units are named; divisions are integer. Drawing
  // reads the view settings of core/ViewSettings.h.
  //===--------------------------------------------------------------------===//

public:
  /// Draws the neuron on \p dc: body (activation colour, extra-selection
  /// green, or the selected outline and hatch), activation and name labels
  /// (unless \p noLabels), WebLink mark, "NC" for an unconnected external
  /// neuron, layer label (g_showLayerInfo), fire mark (g_showFireIndicators),
  /// connection marks (g_showLinks), input-function symbol and type marks. An
  /// unselected pixel neuron draws only body, labels, layer label and
  /// connection marks. \p ignoreSelection draws a selected neuron as
  /// unselected. The tools of \p dc are restored afterwards.
  void Draw(IDrawContext &dc, bool ignoreSelection, bool noLabels) override;
  /// Draws the winner frame: the body grown by (2 * (w/2)) / 10 on every
  /// side as a rounded rectangle (corners w/4) and its two diagonals, with a
  /// 5-pixel RGB 80, 218, 212 pen and no fill.
  void DrawWinnerMark(IDrawContext &dc) const;

  /// Sets \p result to the covered area: the union of the body, the
  /// activation label box (shown or not), the highlighted input and output
  /// marks grown by 1 (for a hidden neuron the area of the proxy port that
  /// stands for that side instead, nothing when there is none) and the name
  /// label box.
  void GetRect(CRect &result) const override;
  /// Sets \p result to GetRect in device units of \p dc, normalised.
  void GetDeviceRect(CRect &result, const IDrawContext &dc) const override;
  /// Sets \p region to the four corners of GetDeviceRect (device units),
  /// clockwise from the top left.
  void GetAreaRegion(std::vector<CPoint> &region, const IDrawContext &dc) const override;

  /// The activation label box: x -/+ ((p + 3) * 3w) / 14 for the display
  /// precision p, from y + 11w/15 to that plus w/2.
  CRect GetActivationLabelRect() const;
  /// The name label box: half width (characters * (w/5)) / 2 of the group
  /// path and name, from y - w/4 to that plus w/3.
  CRect GetNameLabelRect() const;
  /// The layer label text: empty for input and output neurons, "C" for a
  /// context neuron, "H" and the layer number (index + 1) for a hidden layer,
  /// "?" for a neuron not analysed or isolated.
  std::string GetLayerLabel() const;

  /// Where incoming links end: the centre of the input mark while visible;
  /// for a hidden neuron the position of the port that represents its input
  /// proxy port, else the collapsed group's input anchor, else the input
  /// mark's centre.
  CPoint GetInputAnchor() const override;
  /// Where outgoing links start; as GetInputAnchor for the output side.
  CPoint GetOutputAnchor() const override;

  /// Whether the input connection point is highlighted: the own flag while
  /// visible; for a hidden neuron the highlight of the port that represents
  /// its input proxy port (false when there is none).
  bool IsInputAnchorHighlighted() const;
  /// As IsInputAnchorHighlighted for the output side.
  bool IsOutputAnchorHighlighted() const;
  /// Highlights the input connection point (\p on) or clears it. An input
  /// neuron has none and only clears its flag; a hidden neuron sets the
  /// highlight of the port that represents its input proxy port, if any.
  void SetInputAnchorHighlight(bool on);
  /// As SetInputAnchorHighlight for the output side (every neuron has one).
  void SetOutputAnchorHighlight(bool on);

  /// Updates the backward flag of every input and output link
  /// (CLink::UpdateBackwardFlag, which clears it for links without both ends,
  /// from an input neuron or to the same neuron).
  void UpdateLinkGeometry() override;
};
