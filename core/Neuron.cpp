//===- Neuron.cpp - Neuron record, defaults and archive -------------------===//
//
// Construction from the process-wide defaults, copying, comparison, the
// defaults themselves, the archive record of every file version, the WebLink
// mode switch and the neuron's geometry. The think and teach computations are
// in NeuronCompute.cpp.
//
//===----------------------------------------------------------------------===//

#include "core/Neuron.h"

#include "platform/Archive.h"

#include <algorithm>
#include <cmath>
#include <mutex>

// Gives a neuron its values from one of three sources: the shared defaults, another neuron or an
// archive. The constructor copies the defaults in, and SetAsDefault copies a neuron's settings
// back out under the same mutex. Serialize handles the base part and then runs Store or Load,
// which must agree field by field, with Load also following the layouts of older file versions.
// The remaining methods derive rectangles and a colour from the position, width and activation,
// and move or hit-test the neuron.
KV_IMPLEMENT_SERIAL(CNeuron, CGraphObj, VERSIONABLE_SCHEMA | kCurrentFileVersion)

//===----------------------------------------------------------------------===//
// Process-wide defaults
//===----------------------------------------------------------------------===//

namespace {
// Guards the object returned by Defaults(). It is not recursive, so code that holds it must not
// call GetNeuronDefaults, SetNeuronDefaults or the default constructor of a neuron.
std::mutex g_defaultsLock;

/// The defaults, built on first use (constructors may run during static
/// initialisation).
SNeuronDefaults &Defaults() {
  static SNeuronDefaults defaults;
  return defaults;
}
} // namespace

SNeuronDefaults GetNeuronDefaults() {
  // The returned copy is made before the guard is released, so a caller gets one consistent set
  // that later changes do not affect.
  std::lock_guard<std::mutex> guard(g_defaultsLock);
  return Defaults();
}

void SetNeuronDefaults(const SNeuronDefaults &defaults) {
  std::lock_guard<std::mutex> guard(g_defaultsLock);
  Defaults() = defaults;
}

void ResetNeuronDefaults() { SetNeuronDefaults(SNeuronDefaults()); }

//===----------------------------------------------------------------------===//
// Construction, copy, comparison
//===----------------------------------------------------------------------===//

CNeuron::CNeuron() {
  // One snapshot serves all fields; a change of the defaults on another thread cannot leave this
  // neuron with a mix of old and new values.
  SNeuronDefaults d = GetNeuronDefaults();
  m_locked = d.locked;
  m_name = d.name;
  m_neuronType = d.neuronType;
  m_actFunc = d.actFunc;
  m_inputFunc = d.inputFunc;
  m_outputFireLevel = d.outputFireLevel;
  m_actThres = d.actThres;
  m_actSustain = d.actSustain;
  m_fireThresLow = d.fireThresLow;
  m_fireThresHi = d.fireThresHi;
  m_outputRecovTime = d.outputRecovTime;
  m_expLogistic = d.expLogistic;
  m_parmTanHyp = d.parmTanHyp;
  m_displayAct = d.displayAct;
  m_displayName = d.displayName;
  m_isPixel = d.isPixel;
  m_width = d.width;
  m_useNormalization = d.useNormalization;
  m_normRangeLow = d.normRangeLow;
  m_normRangeHigh = d.normRangeHigh;
  m_allowTeacherOutputConnect = d.allowTeacherOutputConnect;
  m_leakage = d.leakage;
  m_binDiffSlope = d.binDiffSlope;
  // The defaults keep the activation as a user value (SetAsDefault); map it
  // back so that making a neuron the default and building a new one from the
  // defaults gives the same activation, and the settings file's default
  // neuron does not drift on every start.
  m_act = NormalizeValue(d.act);
}

// The base part is copied by the initialiser. Members that CopyFrom does not assign start with
// their initial values.
CNeuron::CNeuron(const CNeuron &source) : CGraphObj(source) { CopyFrom(source); }

CNeuron::~CNeuron() {
  // A neuron that goes before its group or ports leaves no pointer behind.
  ReleaseGroupAndPorts();
  // Destroying the publishers ends the WebLink role (see WebLinkPorts.h).
  m_neuronPublisher.reset();
  m_extNeuronPublisher.reset();
}

// Overwrites values in place and also serves on a neuron already in use: the input and output link
// lists are not assigned, so the target keeps its own connections. A new member has to be added
// here by hand, and usually in IsEqual, Store and Load as well.
void CNeuron::CopyFrom(const CNeuron &s) {
  m_id = s.m_id;
  m_name = s.m_name;
  m_neuronType = s.m_neuronType;
  m_inputFunc = s.m_inputFunc;
  m_actFunc = s.m_actFunc;
  m_outputFireLevel = s.m_outputFireLevel;
  m_act = s.m_act;
  m_actThres = s.m_actThres;
  m_displayAct = s.m_displayAct;
  m_displayName = s.m_displayName;
  m_expLogistic = s.m_expLogistic;
  m_parmTanHyp = s.m_parmTanHyp;
  m_errorSignal = s.m_errorSignal;
  m_position = s.m_position;
  m_locked = s.m_locked;
  m_lastThresDelta = s.m_lastThresDelta;
  m_prevThresDelta = s.m_prevThresDelta;
  m_thresDeltaSum = s.m_thresDeltaSum;
  m_layerIndex = s.m_layerIndex;
  m_actSustain = s.m_actSustain;
  m_fireThresLow = s.m_fireThresLow;
  m_fireThresHi = s.m_fireThresHi;
  m_outputRecovTime = s.m_outputRecovTime;
  m_recovCountdown = s.m_recovCountdown;
  m_externallySet = s.m_externallySet;
  m_actComputed = s.m_actComputed;
  // Goes through the setter because the target may still own a publisher for its previous mode,
  // which a plain assignment would leave running. With a target in mode 1 and a source in mode 2,
  // the target's m_neuronPublisher is destroyed. No publisher is created for the new mode.
  SetWeblinkMode(s.m_weblinkMode);
  m_output = s.m_output;
  m_netInput = s.m_netInput;
  m_remoteInputReceived = s.m_remoteInputReceived;
  m_remoteNeuronName = s.m_remoteNeuronName;
  // Values are copied into the embedded object, which stays in place as part of this neuron.
  m_hostAddress.m_ipAddress = s.m_hostAddress.m_ipAddress;
  m_hostAddress.m_port = s.m_hostAddress.m_port;
  m_hostAddress.m_name = s.m_hostAddress.m_name;
  m_remoteNeuronID = s.m_remoteNeuronID;
  m_heldErrorSum = s.m_heldErrorSum;
  m_width = s.m_width;
  m_launchOnFire = s.m_launchOnFire;
  m_launchProgram = s.m_launchProgram;
  m_launchArguments = s.m_launchArguments;
  // A copy of launch settings from a file still needs consent.
  m_launchNeedsConsent = s.m_launchNeedsConsent;
  m_isPixel = s.m_isPixel;
  m_useNormalization = s.m_useNormalization;
  m_normRangeLow = s.m_normRangeLow;
  m_normRangeHigh = s.m_normRangeHigh;
  m_allowTeacherOutputConnect = s.m_allowTeacherOutputConnect;
  m_useActIgnoreVal = s.m_useActIgnoreVal;
  m_actIgnoreVal = s.m_actIgnoreVal;
  m_visible = s.m_visible;
  m_ownerGroupID = s.m_ownerGroupID;
  m_leakage = s.m_leakage;
  m_binDiffSlope = s.m_binDiffSlope;
  m_alphaElu = s.m_alphaElu;
  m_PreferredContextCandidate = s.m_PreferredContextCandidate;

  // Marks that belong to the source's current editing or teaching are cleared, not copied, so the
  // target starts without them.
  m_extraSelected = false;
  m_inputAnchorHighlighted = false;
  m_outputAnchorHighlighted = false;
  m_teachExcluded = false;
  m_fullyLocked = false;
}

// Compares exactly, without a tolerance, so a NaN in a compared value makes a neuron unequal even
// to itself. The layer index, error signal, visibility, owner group, launch consent and RPROP
// values are not compared; neurons that differ just in those count as equal here.
bool CNeuron::IsEqual(const CNeuron &o) const {
  return m_sharedWeightID == o.m_sharedWeightID && GetThreshold() == o.GetThreshold() &&
         m_id == o.m_id && m_name == o.m_name && m_neuronType == o.m_neuronType &&
         m_inputFunc == o.m_inputFunc && m_actFunc == o.m_actFunc &&
         m_outputFireLevel == o.m_outputFireLevel && m_act == o.m_act &&
         m_position == o.m_position && m_actSustain == o.m_actSustain &&
         m_fireThresLow == o.m_fireThresLow && m_fireThresHi == o.m_fireThresHi &&
         m_outputRecovTime == o.m_outputRecovTime && m_recovCountdown == o.m_recovCountdown &&
         m_lastThresDelta == o.m_lastThresDelta && m_prevThresDelta == o.m_prevThresDelta &&
         m_thresDeltaSum == o.m_thresDeltaSum && m_displayAct == o.m_displayAct &&
         m_displayName == o.m_displayName && m_expLogistic == o.m_expLogistic &&
         m_parmTanHyp == o.m_parmTanHyp && m_locked == o.m_locked &&
         m_allowTeacherOutputConnect == o.m_allowTeacherOutputConnect &&
         m_externallySet == o.m_externallySet && m_actComputed == o.m_actComputed &&
         m_output == o.m_output && m_netInput == o.m_netInput &&
         m_remoteInputReceived == o.m_remoteInputReceived && m_weblinkMode == o.m_weblinkMode &&
         m_remoteNeuronName == o.m_remoteNeuronName && m_hostAddress.IsEqual(o.m_hostAddress) &&
         m_remoteNeuronID == o.m_remoteNeuronID && m_heldErrorSum == o.m_heldErrorSum &&
         m_launchOnFire == o.m_launchOnFire && m_launchProgram == o.m_launchProgram &&
         m_launchArguments == o.m_launchArguments && m_isPixel == o.m_isPixel &&
         m_width == o.m_width && m_useNormalization == o.m_useNormalization &&
         m_normRangeLow == o.m_normRangeLow && m_normRangeHigh == o.m_normRangeHigh &&
         m_useActIgnoreVal == o.m_useActIgnoreVal && m_actIgnoreVal == o.m_actIgnoreVal &&
         m_leakage == o.m_leakage && m_binDiffSlope == o.m_binDiffSlope &&
         m_alphaElu == o.m_alphaElu &&
         m_PreferredContextCandidate == o.m_PreferredContextCandidate;
}

// The counterpart of the default constructor: a setting added to one needs its line in the other.
// The mutex is taken once for the whole update, so no reader sees a half-written set.
void CNeuron::SetAsDefault() const {
  std::lock_guard<std::mutex> guard(g_defaultsLock);
  SNeuronDefaults &d = Defaults();
  d.locked = m_locked;
  d.name = m_name;
  // Kept in user units, since the constructor applies NormalizeValue to it again; storing m_act
  // directly would normalise it twice.
  d.act = DenormalizeValue(m_act);
  d.inputFunc = m_inputFunc;
  d.actFunc = m_actFunc;
  d.outputFireLevel = m_outputFireLevel;
  // Takes the threshold from GetThreshold, as IsEqual does, and not from the member.
  d.actThres = GetThreshold();
  d.displayAct = m_displayAct;
  d.displayName = m_displayName;
  d.neuronType = m_neuronType;
  d.expLogistic = m_expLogistic;
  d.parmTanHyp = m_parmTanHyp;
  d.actSustain = m_actSustain;
  d.fireThresLow = m_fireThresLow;
  d.fireThresHi = m_fireThresHi;
  d.outputRecovTime = m_outputRecovTime;
  d.isPixel = m_isPixel;
  d.width = m_width;
  d.useNormalization = m_useNormalization;
  d.normRangeLow = m_normRangeLow;
  d.normRangeHigh = m_normRangeHigh;
  d.allowTeacherOutputConnect = m_allowTeacherOutputConnect;
  d.leakage = m_leakage;
  d.binDiffSlope = m_binDiffSlope;
}

//===----------------------------------------------------------------------===//
// Archive record
//===----------------------------------------------------------------------===//

namespace {
/// Number of RPROP values the record writes.
constexpr uint8_t kRpropValueCount = 2;

/// A flag byte that reads true when it is not zero.
bool ReadNonZeroFlag(CArchive &ar) {
  // Both flag readers consume exactly one byte, so they differ in the result and not in the
  // position. A stored 2 is true here and false in ReadOneFlag.
  uint8_t b = 0;
  ar >> b;
  return b != 0;
}

/// A flag byte that reads true only when it is 1.
bool ReadOneFlag(CArchive &ar) {
  uint8_t b = 0;
  ar >> b;
  return b == 1;
}

uint8_t FlagByte(bool flag) { return flag ? 1 : 0; }
} // namespace

void CNeuron::Serialize(CArchive &ar) {
  // The base part comes first in both directions; Load relies on the archive standing right behind
  // it.
  CGraphObj::Serialize(ar);
  if (ar.IsStoring())
    Store(ar);
  else
    Load(ar);
}

// Writes just the current layout, whatever version was last read. The order and the width of each
// item are the file format: the int32_t and uint16_t casts fix the stored size, and Load must read
// the same sequence. A new field therefore needs a higher file version and a matching version test
// in Load.
void CNeuron::Store(CArchive &ar) const {
  ar << int32_t(m_id) << m_name << m_neuronType << m_actFunc << m_outputFireLevel << m_act
     << m_actThres << int32_t(m_layerIndex) << m_expLogistic << m_parmTanHyp
     << int32_t(m_position.x) << int32_t(m_position.y) << FlagByte(m_displayAct) << m_actSustain
     << m_fireThresLow << m_fireThresHi << int32_t(m_outputRecovTime)
     << int32_t(m_recovCountdown) << FlagByte(m_displayName) << m_weblinkMode;
  // The mode byte written just before tells the reader which extra fields follow: the output for
  // mode 1, the remote neuron's data for mode 2, nothing for other values.
  if (m_weblinkMode == 1) {
    ar << m_output;
  } else if (m_weblinkMode == 2) {
    ar << m_remoteNeuronName;
    // The address is stored as a list of one, because Load expects a count before the host
    // objects.
    ar.WriteCount(1);
    // The embedded host address lives as long as the neuron, so its address
    // identifies it in the archive for the whole store.
    ar.WriteObject(&m_hostAddress);
    ar << int32_t(m_remoteNeuronID) << m_netInput;
  }
  ar << FlagByte(m_launchOnFire) << m_launchProgram << m_launchArguments << FlagByte(m_isPixel)
     << uint16_t(m_width) << FlagByte(m_useNormalization);
  // The limits are present only when the flag is 1. Writing them unconditionally would shift every
  // later field for the reader.
  if (m_useNormalization)
    ar << m_normRangeLow << m_normRangeHigh;
  ar << FlagByte(m_allowTeacherOutputConnect) << FlagByte(m_useActIgnoreVal);
  if (m_useActIgnoreVal)
    ar << m_actIgnoreVal;
  // The leading count lets Load find the end of the RPROP values even when it knows fewer of them.
  ar << kRpropValueCount << m_rpropGradient << m_rpropUpdate << m_inputFunc
     << int32_t(m_ownerGroupID) << m_leakage << m_binDiffSlope
     << FlagByte(m_PreferredContextCandidate) << m_alphaElu;
}

void CNeuron::Load(CArchive &ar) {
  // The record has no version of its own; the process-wide file version, which must be set before
  // the neuron is read, selects the layout. Fields that an older layout lacks mostly keep the
  // value the neuron already had. Members are filled directly, so an exception part way leaves the
  // neuron partly loaded.
  const int32_t version = GetFileVersion();
  if (version == 0 || version > kCurrentFileVersion)
    throw CArchiveException(CArchiveException::badSchema,
                            "neuron record of unknown file version " + std::to_string(version));
  // -1: no version seen yet, read as the oldest records.
  const bool early = version < 3;
  const bool floatsTo13 = version < 14;

  ar >> m_id >> m_name >> m_neuronType >> m_actFunc >> m_outputFireLevel;
  // Every other type would be filed as hidden by its stored layer index.
  if (m_neuronType > NT_OUTPUT)
    throw CArchiveException(CArchiveException::genericException,
                            "neuron type " + std::to_string(m_neuronType) + " out of range");
  // The form passed to ReadReal changes at different versions for different fields. For version 10
  // the activation is read with false and the threshold with true, so the two conditions cannot be
  // merged.
  m_act = ReadReal(ar, version < 9);
  m_actThres = ReadReal(ar, floatsTo13);
  ar >> m_layerIndex;
  m_expLogistic = ReadReal(ar, floatsTo13);
  m_parmTanHyp = ReadReal(ar, floatsTo13);
  int32_t position[2];
  // Read into a local pair first, so that the coordinates pass through ClampToCanvas before they
  // reach the neuron.
  ar.ReadExact(position, sizeof(position));
  m_position = ClampToCanvas(CPoint(position[0], position[1]));
  m_displayAct = ReadNonZeroFlag(ar);

  // Records below version 3 end after the display flag. The values they lack are derived here from
  // the type and the activation function, or stay as they were.
  if (early) {
    // Fire levels from 2 upwards all collapse to OFL_ACT in these records; 0 and 1 are kept.
    if (m_outputFireLevel >= 2)
      m_outputFireLevel = OFL_ACT;
    if (m_neuronType == NT_INPUT)
      m_actSustain = 1.0;
    if (m_actFunc == AF_IDENTICAL_0_1 || m_actFunc == AF_TAN_H)
      m_fireThresLow = m_fireThresHi = -1.0;
  } else {
    m_actSustain = ReadReal(ar, floatsTo13);
    m_fireThresLow = ReadReal(ar, floatsTo13);
    m_fireThresHi = ReadReal(ar, floatsTo13);
    ar >> m_outputRecovTime >> m_recovCountdown;
    m_displayName = ReadNonZeroFlag(ar);
  }

  // From here on each block is tested by itself, in ascending order of version, which is also the
  // order of the bytes. A version 6 record takes the blocks for 4, 5 and 6 and skips the rest.
  if (version >= 4) {
    ar >> m_weblinkMode;
    if (m_weblinkMode == 1) {
      ar >> m_output;
    } else if (m_weblinkMode == 2) {
      ar >> m_remoteNeuronName;
      uint64_t count = ar.ReadCount();
      // Every counted host is read, because the fields after the list can be reached no other way,
      // but just the first one is used. A null first entry leaves the embedded address unchanged.
      for (uint64_t i = 0; i < count; ++i) {
        std::unique_ptr<CHostAddress> host = ar.ReadNewObjectAs<CHostAddress>();
        if (host && i == 0) {
          m_hostAddress.m_ipAddress = host->m_ipAddress;
          m_hostAddress.m_port = host->m_port;
          m_hostAddress.m_name = host->m_name;
        }
      }
      ar >> m_remoteNeuronID >> m_netInput;
    }
    // The program name counts for consent as well as the flag. A record with the flag off but a
    // program named still needs consent, so switching the launch on later does not bypass the
    // question.
    m_launchOnFire = ReadOneFlag(ar);
    ar >> m_launchProgram >> m_launchArguments;
    // Launch settings from a file wait for the user's consent.
    m_launchNeedsConsent = m_launchOnFire || !m_launchProgram.empty();
  }
  if (version >= 5)
    m_isPixel = ReadOneFlag(ar);
  if (version >= 6)
    ar >> m_width;
  if (version >= 7) {
    m_useNormalization = ReadOneFlag(ar);
    // Without the flag no limits follow, and the neuron keeps the range it had.
    if (m_useNormalization) {
      m_normRangeLow = ReadReal(ar, version == 7);
      m_normRangeHigh = ReadReal(ar, version == 7);
    }
  }
  if (version >= 11)
    m_allowTeacherOutputConnect = ReadOneFlag(ar);
  if (version >= 12) {
    m_useActIgnoreVal = ReadOneFlag(ar);
    if (m_useActIgnoreVal)
      ar >> m_actIgnoreVal;
  }
  if (version >= 13) {
    uint8_t count = 0;
    ar >> count;
    // The count decides how much is taken: 0 leaves both values alone, 1 fills the gradient only,
    // and 5 fills both and skips three. Skipping keeps the archive aligned with the owner group
    // and the fields after it.
    if (count >= 1)
      m_rpropGradient = ReadReal(ar, version == 13);
    if (count >= 2)
      m_rpropUpdate = ReadReal(ar, version == 13);
    for (unsigned i = 2; i < count; ++i)
      ReadReal(ar, version == 13); // values of a later teacher state: skipped
  }
  if (version >= 16)
    ar >> m_inputFunc >> m_ownerGroupID;
  if (version >= 17)
    ar >> m_leakage >> m_binDiffSlope;
  if (version >= 22)
    m_PreferredContextCandidate = ReadOneFlag(ar);
  if (version >= 23)
    ar >> m_alphaElu;

  // Before version 16 an IDENTICAL neuron stored "no lower limit" as -1.
  if (version < 16 && m_actFunc == AF_IDENTICAL) {
    // Runs after all reads because it needs the final limits and activation function. In a version
    // 15 record a limit of -1 becomes -kFltMax while -0.5 stays. From version 16 on, -1 is an
    // ordinary limit and is left alone.
    if (m_fireThresHi <= -1.0)
      m_fireThresHi = -kFltMax;
    if (m_fireThresLow <= -1.0)
      m_fireThresLow = -kFltMax;
  }
}

//===----------------------------------------------------------------------===//
// WebLink mode
//===----------------------------------------------------------------------===//

void CNeuron::SetWeblinkMode(uint8_t mode) {
  // A publisher is destroyed only when its mode is left, so setting the same mode again keeps a
  // running one. The tests compare with the old mode and must come before the assignment.
  // Publishers for the new mode are not created here.
  if (m_weblinkMode == 1 && mode != 1)
    m_neuronPublisher.reset();
  if (m_weblinkMode == 2 && mode != 2)
    m_extNeuronPublisher.reset();
  m_weblinkMode = mode;
}

//===----------------------------------------------------------------------===//
// Geometry
//===----------------------------------------------------------------------===//

namespace {
/// The connection mark centred on (x, y + dy) for a neuron of width w.
CRect ConnectionMark(int x, int y, int w, bool highlighted) {
  if (highlighted) {
    int side = w / 4;
    CRect r(x - w / 8, y - w / 8, 0, 0);
    r.right = r.left + side;
    r.bottom = r.top + side;
    // Bit 2 of w is set exactly when w / 4 is odd. An odd side cannot lie evenly around the
    // centre, so left and top move out by one while right and bottom stay. For w = 20 the side is
    // 5 and the span x-2 to x+3 becomes x-3 to x+3; w = 16 gives x-2 to x+2 directly.
    if (w & 4) {
      --r.left;
      --r.top;
    }
    return r;
  }
  int side = w / 7;
  CRect r(x - w / 14, y - w / 14, 0, 0);
  r.right = r.left + side;
  r.bottom = r.top + side;
  // The same widening for the small mark: w = 22 gives side 3 and x-1 to x+2, which becomes x-2 to
  // x+2. Below a width of 7 the side is 0 and the rectangle is empty.
  if (side & 1) {
    --r.left;
    --r.top;
  }
  return r;
}
} // namespace

CRect CNeuron::GetBodyRect() const {
  // The half width is rounded down, so the body stays symmetric about the position; a width of 21
  // gives a rectangle 20 wide.
  int half = m_width / 2;
  return CRect(m_position.x - half, m_position.y - half, m_position.x + half,
               m_position.y + half);
}

CRect CNeuron::GetInputMarkRect(bool highlighted) const {
  // Centred on the middle of the body's top edge; the output mark uses the bottom edge. The
  // halving must match GetBodyRect, or the marks would drift off the body.
  return ConnectionMark(m_position.x, m_position.y - m_width / 2, m_width, highlighted);
}

CRect CNeuron::GetOutputMarkRect(bool highlighted) const {
  return ConnectionMark(m_position.x, m_position.y + m_width / 2, m_width, highlighted);
}

SColor CNeuron::GetActivationColor() const {
  const double act = m_act;
  double a = kv_detail::ClampKeepNaN(act, -1.0, 1.0);
  // NaN passes the clamp and has no defined conversion to int, so it is mapped to 0 and drawn as
  // the grey of activation 0. Otherwise k lies in -127..127, which keeps every colour part within
  // 0..254.
  int k = std::isnan(a) ? 0 : static_cast<int>(a * 127.0);
  int red = 127 + k;
  // Green falls with distance from 0 on both sides. Activation 1 gives (254, 0, 0), 0 gives (127,
  // 127, 127), -1 gives (0, 0, 254), and 0.5 gives k = 63 and (190, 64, 64).
  int green = act > 0.0 ? 127 - k : 127 + k;
  int blue = 127 - k;
  return RGB(unsigned(red), unsigned(green), unsigned(blue));
}

bool CNeuron::MoveBy(CSize offset) {
  // Added in 64 bits so that a large offset cannot overflow before the range test.
  int64_t x = int64_t(m_position.x) + offset.cx;
  int64_t y = int64_t(m_position.y) + offset.cy;
  // Both coordinates are tested before either is stored, so a refused move changes nothing. The
  // limits apply to the centre, and 0 and kCanvasMax themselves are allowed; the body may reach
  // past the edge.
  if (x < 0 || x > kCanvasMax || y < 0 || y > kCanvasMax)
    return false;
  m_position = CPoint(int(x), int(y));
  return true;
}

bool CNeuron::HitTest(CPoint point, const IDrawContext &) const {
  // The whole square body counts as a hit, corners included; the connection marks that stick out
  // of it do not, and the draw context is not used.
  return GetBodyRect().PtInRect(point);
}

bool CNeuron::IsInRect(const CRect &rect) const {
  CRect body = GetBodyRect();
  // Two opposite corners are enough, since both rectangles are parallel to the axes. A neuron that
  // is only partly covered does not count as inside.
  return rect.PtInRect(body.TopLeft()) && rect.PtInRect(body.BottomRight());
}
