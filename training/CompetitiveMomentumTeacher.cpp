//===- CompetitiveMomentumTeacher.cpp - Competitive learning ----------------===//

#include "training/CompetitiveMomentumTeacher.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "platform/Archive.h"

#include <atomic>
#include <cmath>
#include <cstdint>

// Moves the weights into output neurons near the winner, scaled by a hat function of canvas
// distance. PrepareTeaching sets learn rate, radius and width to their start values,
// AdaptToPattern works on one pattern at a time, and OnLessonRunDone shrinks the three after a
// lesson pass. Online changes reach the weights at once, while batch changes gather in the links'
// accumulators until ApplyBatchChangesToList commits them. The hat coefficients are cached state
// derived from width and stamping, so the width is set through SetCurrentWidth. The dialog model
// at the end edits a copy of the settings and draws the same hat.
KV_IMPLEMENT_SERIAL(CCompetitiveMomentumTeacher, CNonBPTeacher, VERSIONABLE_SCHEMA | 8)

namespace {
/// Index of the output layer's record among the net's layer properties.
constexpr size_t kOutputLayerProp = size_t(LI_OUTPUT + 4);

/// Whether every output neuron of \p net is fully locked (the output layer's
/// all-locked property; a net without layer records counts as not locked).
bool IsOutputLayerLocked(const CNeuronNet &net) {
  const auto &props = net.GetLayerProps();
  return kOutputLayerProp < props.size() && props[kOutputLayerProp].m_allLocked;
}

/// The integer canvas distance between \p a and \p b, truncated. Computed
/// in 64 bits so that positions outside the canvas cannot overflow.
int64_t CanvasDistance(CPoint a, CPoint b) {
  int64_t dx = int64_t(b.x) - int64_t(a.x);
  int64_t dy = int64_t(b.y) - int64_t(a.y);
  // The cast drops the fraction: offsets (3, 4) give 5 and (1, 1) give 1.
  return int64_t(std::sqrt(double(dx * dx + dy * dy)));
}

/// Hat coefficient g for \p width and \p stamping.
double HatG(double width, double stamping) {
  return -CCompetitiveMomentumTeacher::kLnHalf / (width * width * stamping);
}

} // namespace

// The two terms cancel exactly at distance = width, because g - h = stamping * g = ln 2 / width^2.
// With width 700 and stamping 0.3, g is about 4.72e-6 and h about 3.30e-6; at distance 700 this
// gives 2 * 0.0992 - 0.1984 = 0. Nearer neurons get a positive factor, farther ones a negative
// one.
double MexicanHat(double distance, double width, double stamping) {
  double g = HatG(width, stamping);
  double h = (1.0 - stamping) * g;
  double c2 = distance * distance;
  return 2.0 * std::exp(-g * c2) - std::exp(-h * c2);
}

//===----------------------------------------------------------------------===//
// Construction, record and capabilities
//===----------------------------------------------------------------------===//

CCompetitiveMomentumTeacher::CCompetitiveMomentumTeacher() {
  m_name = "Competitive with Momentum";
  m_lessonReps = 10000;
  m_batch = false;
  m_waitForWeblinkData = false;
  m_patternSelect = RAND_ORDER;
  // Winner renaming also keeps the teacher manager from splitting the lesson into chunks: its
  // lesson-parallel set-up requires this flag to be off.
  m_renameWinners = true;
  m_learnRate = 0.01;
  // The coefficients start as 0, which would make the hat 2 - 1 = 1 at every distance; this
  // derives them from the default width and stamping.
  SetCurrentWidth(m_currentWidth);
}

CCompetitiveMomentumTeacher::~CCompetitiveMomentumTeacher() = default;

// The base record comes first in both directions, and the settings follow it without any tags, so
// their order alone identifies them.
void CCompetitiveMomentumTeacher::Serialize(CArchive &ar) {
  CNonBPTeacher::Serialize(ar);
  SCompetitiveSettings &s = m_settings;
  if (ar.IsStoring()) {
    ar << s.lastChangeFactor << s.preLastChangeFactor << s.endLearnRatePercent << s.startRadius
       << s.endRadius << s.stamping << s.startWidth << s.endWidth;
    return;
  }
  unsigned schema = g_teacherSchemaRead.load();
  if (schema == 8) {
    // This order must match the storing branch above; swapping two entries would silently exchange
    // their values.
    double *fields[] = {&s.lastChangeFactor,    &s.preLastChangeFactor,
                        &s.endLearnRatePercent, &s.startRadius,
                        &s.endRadius,           &s.stamping,
                        &s.startWidth,          &s.endWidth};
    for (double *field : fields)
      *field = ReadReal(ar, false);
    return;
  }
  if (schema >= 4 && schema <= 7) {
    double *fields[] = {&s.lastChangeFactor,    &s.preLastChangeFactor,
                        &s.endLearnRatePercent, &s.startRadius,
                        &s.endRadius,           &s.stamping,
                        &s.startWidth,          &s.endWidth};
    for (double *field : fields)
      *field = ReadReal(ar, true);
    return;
  }
  // The oldest records keep the end radius as a percentage of the start
  // radius and have no hat settings.
  s.lastChangeFactor = ReadReal(ar, true);
  s.preLastChangeFactor = ReadReal(ar, true);
  s.endLearnRatePercent = ReadReal(ar, true);
  s.startRadius = ReadReal(ar, true);
  // A stored 10 with a start radius of 600 becomes an end radius of 10 * 600 * 0.01 = 60, so the
  // start radius has to be read before the conversion.
  double endRadiusPercent = ReadReal(ar, true);
  s.endRadius = endRadiusPercent * s.startRadius * 0.01;
}

std::string CCompetitiveMomentumTeacher::GetTypeName() const {
  return "Competitive with Momentum (Full loopback support)";
}

std::unique_ptr<CTeacher> CCompetitiveMomentumTeacher::Clone() const {
  auto clone = std::make_unique<CCompetitiveMomentumTeacher>();
  clone->CopySettings(*this);
  clone->m_settings = m_settings;
  // A new teacher stands at the start of the schedule; without these copies a clone made in
  // mid-run would teach with a larger radius and rate than its original.
  clone->m_currentLearnRate = m_currentLearnRate;
  clone->m_currentRadius = m_currentRadius;
  clone->m_currentWidth = m_currentWidth;
  clone->m_hatG = m_hatG;
  clone->m_hatH = m_hatH;
  return clone;
}

//===----------------------------------------------------------------------===//
// Schedule
//===----------------------------------------------------------------------===//

void CCompetitiveMomentumTeacher::SetCurrentWidth(double width) {
  m_currentWidth = width;
  // Uses the stamping held at this moment. SetSettings and the dialog leave the coefficients
  // alone, so a new stamping takes effect at the next call from PrepareTeaching or
  // OnLessonRunDone.
  m_hatG = HatG(width, m_settings.stamping);
  m_hatH = (1.0 - m_settings.stamping) * m_hatG;
}

void CCompetitiveMomentumTeacher::PrepareTeaching() {
  m_currentLearnRate = m_learnRate;
  m_currentRadius = m_settings.startRadius;
  SetCurrentWidth(m_settings.startWidth);
}

// Each value is computed from its start value, not from the previous pass, so rounding does not
// build up. With the defaults, pass 5000 of 10000 gives t = 0.5: rate 0.01 * 0.01^0.5 = 0.001,
// radius about 190, width about 265. At t = 1 they are 0.0001, 60 and 100. The ratios need a
// non-zero start radius and start width.
int CCompetitiveMomentumTeacher::OnLessonRunDone(int passPlusOne) {
  const SCompetitiveSettings &s = m_settings;
  double t = double(passPlusOne) / double(m_lessonReps);
  m_currentLearnRate = m_learnRate * std::pow(s.endLearnRatePercent * 0.01, t);
  m_currentRadius = s.startRadius * std::pow(s.endRadius / s.startRadius, t);
  SetCurrentWidth(s.startWidth * std::pow(s.endWidth / s.startWidth, t));
  return TR_OK;
}

//===----------------------------------------------------------------------===//
// Teaching
//===----------------------------------------------------------------------===//

void CCompetitiveMomentumTeacher::ResetNeuronTemporaries() {
  if (!m_net)
    return;
  for (CNeuron *neuron : m_net->GetNeurons()) {
    neuron->m_thresDeltaSum = 0.0;
    // SetThreshold leaves a locked neuron's threshold alone.
    if (neuron->m_neuronType != NT_INPUT)
      neuron->SetThreshold(0.0);
  }
  for (CLink *link : m_net->GetLinks()) {
    link->SetWeightDeltaSum(0.0);
    link->m_inputBlocked = false;
  }
}

int CCompetitiveMomentumTeacher::AdaptToPattern() {
  if (!m_net || IsOutputLayerLocked(*m_net))
    return TR_OK;
  // Without a winner there is no centre to measure distances from: the
  // pattern teaches nothing.
  if (!m_net->GetWinner())
    return TR_OK;
  // Online, the rule writes the weights themselves: output neurons whose
  // links share a weight are walked one after the other.
  ProcessLayer(m_net->GetOutputLayer(), false, !m_batch);
  return TR_OK;
}

int CCompetitiveMomentumTeacher::ProcessNeuron(CNeuron *neuron, bool flag) {
  (void)flag;
  const CNeuron *winner = m_net ? m_net->GetWinner() : nullptr;
  if (!neuron || !winner)
    return TR_OK;
  int64_t c = neuron == winner ? 0 : CanvasDistance(neuron->GetPosition(), winner->GetPosition());
  // The truncated distance is compared, so a radius of 60 still includes a neuron 60.9 units away.
  if (double(c) > m_currentRadius)
    return TR_OK;
  double c2 = double(c) * double(c);
  // The formula of MexicanHat with the cached coefficients, which depend on the pass and not on
  // the neuron. The winner's distance 0 gives exactly 1.
  double hat = 2.0 * std::exp(-m_hatG * c2) - std::exp(-m_hatH * c2);
  for (CLink *link : neuron->m_inputLinks) {
    if (!link->m_inputBlocked)
      AdaptLink(*link, hat);
  }
  return TR_OK;
}

void CCompetitiveMomentumTeacher::AdaptLink(CLink &link, double hat) {
  double w = link.GetEffectiveWeight();
  // Backward links and self-links are compared with the value of the step before rather than the
  // current one.
  bool useStepBefore = link.m_isBackward || link.m_sourceNeuron == link.m_targetNeuron;
  double v = useStepBefore ? link.GetPreviousValue() : link.GetCurrentValue();
  // A value that is not a number would otherwise pass through the change into the weight and stay
  // there.
  if (std::isnan(v))
    v = 0.0;
  // A positive hat pulls w towards v, a negative one towards -v. With rate 0.01, v = 1 and w =
  // 0.5, a hat of 1 gives +0.005 and a hat of -0.02 gives -0.0003.
  double change =
      hat >= 0.0 ? hat * m_currentLearnRate * (v - w) : hat * m_currentLearnRate * (v + w);
  // Momentum is left out here and added once per commit, not once per pattern.
  if (m_batch) {
    if (!link.m_locked)
      link.SetWeightDeltaSum(link.GetWeightDeltaSum() + change);
    return;
  }
  link.ChangeWeight(m_settings.preLastChangeFactor * link.GetPrevWeightDelta() +
                    m_settings.lastChangeFactor * link.GetLastWeightDelta() + change);
}

void CCompetitiveMomentumTeacher::ApplyBatchChangesToList(CNeuronList &list) {
  const double a1 = m_settings.lastChangeFactor;
  const double a2 = m_settings.preLastChangeFactor;
  for (CObject *element : list) {
    auto *neuron = static_cast<CNeuron *>(element);
    // AdaptToPattern accumulates over incoming links, but the commit walks outgoing ones: a link
    // is committed when its source neuron is in the list.
    for (CLink *link : neuron->m_outputLinks) {
      link->ChangeWeight(a2 * link->GetPrevWeightDelta() + a1 * link->GetLastWeightDelta() +
                         link->GetWeightDeltaSum());
      // Without this the next batch would apply the same sum again.
      link->SetWeightDeltaSum(0.0);
    }
  }
}

//===----------------------------------------------------------------------===//
// Settings dialog
//===----------------------------------------------------------------------===//

void CCompetitiveMomentumTeacher::EditExtendedProperties() {
  ICompetitiveDialogPort *port = GetCompetitiveDialogPort();
  if (!port)
    return;
  // The dialog edits its own copy, so cancelling needs no undo.
  CWTIAExtPropertiesDlg dialog(m_settings, m_lessonReps);
  if (port->RunDialog(dialog))
    m_settings = dialog.m_settings;
}

namespace {
std::atomic<ICompetitiveDialogPort *> g_competitiveDialogPort{nullptr};

// Both comparisons are false for NaN, so it counts as out of range.
bool CompetitiveInRange(double value, double low, double high) { return value >= low && value <= high; }
} // namespace

ICompetitiveDialogPort *GetCompetitiveDialogPort() { return g_competitiveDialogPort.load(); }

ICompetitiveDialogPort *SetCompetitiveDialogPort(ICompetitiveDialogPort *port) {
  return g_competitiveDialogPort.exchange(port);
}

int CWTIAExtPropertiesDlg::FindInvalidControl() const {
  const SCompetitiveSettings &s = m_settings;
  struct SCheck {
    int id;
    double value;
    double low;
    double high;
  };
  // The order of the rows decides which control is reported when several are out of range.
  const SCheck checks[] = {
      {kIdLastChangeFactor, s.lastChangeFactor, 0.0, 1.0},
      {kIdPreLastChangeFactor, s.preLastChangeFactor, 0.0, 1.0},
      {kIdEndLearnRate, s.endLearnRatePercent, kLowestFraction, 10000.0},
      {kIdStartRadius, s.startRadius, 1.0, 32000.0},
      {kIdEndRadius, s.endRadius, 1.0, 32000.0},
      {kIdStamping, s.stamping, kLowestFraction, 1.0},
      {kIdStartWidth, s.startWidth, 1.0, 32000.0},
      {kIdEndWidth, s.endWidth, 1.0, 32000.0},
      {kIdMaxGraphRadius, double(m_maxGraphRadius), 1.0, 32000.0},
  };
  for (const SCheck &check : checks) {
    if (!CompetitiveInRange(check.value, check.low, check.high))
      return check.id;
  }
  return 0;
}

void CWTIAExtPropertiesDlg::ComputeCurves(std::vector<SPoint> &start,
                                          std::vector<SPoint> &end) const {
  start.clear();
  end.clear();
  const SCompetitiveSettings &s = m_settings;
  // For a non-zero repetition count t is 1, the schedule's last point, so the end curve has the
  // end width.
  double t = double(m_lessonReps) / double(m_lessonReps);
  double endWidth = s.startWidth * std::pow(s.endWidth / s.startWidth, t);
  // Widened to a signed type because negating the unsigned radius would wrap round. A radius of
  // 1000 gives 2001 points per curve.
  int64_t m = int64_t(m_maxGraphRadius);
  start.reserve(size_t(2 * m + 1));
  end.reserve(size_t(2 * m + 1));
  for (int64_t c = -m; c <= m; ++c) {
    start.push_back({double(c), MexicanHat(double(c), s.startWidth, s.stamping)});
    end.push_back({double(c), MexicanHat(double(c), endWidth, s.stamping)});
  }
}
