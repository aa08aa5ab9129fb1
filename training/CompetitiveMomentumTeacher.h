//===- CompetitiveMomentumTeacher.h - Competitive learning ------*- C++ -*-===//
//
// CCompetitiveMomentumTeacher is the unsupervised teacher. After each think
// step the output neuron with the largest activation is the winner; every
// output neuron within the adaptation radius of the winner on the canvas
// moves the weights of its incoming links towards the values that arrived on
// them (in the inhibiting ring of the Mexican hat: away from them), weighted
// by a Mexican-hat function of its distance from the winner. Learning rate,
// radius and hat width fall exponentially over the lesson passes of a teach
// step; the last two weight changes of a link can be mixed in as momentum.
//
// CWTIAExtPropertiesDlg is the model of the teacher's settings dialog: the
// values it exchanges, their ranges and the two hat curves of its chart.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "training/NonBPTeacher.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class CLink;

/// The eight settings of the competitive teacher, in record order.
struct SCompetitiveSettings {
  /// Share of a link's last weight change added to each change (a1), 0..1.
  double lastChangeFactor = 0.0;
  /// Share of a link's change before the last (a2), 0..1.
  double preLastChangeFactor = 0.0;
  /// Learn rate at the end of a teach step, in percent of the learn rate (p).
  double endLearnRatePercent = 1.0;
  /// Adaptation radius at the start and at the end of a teach step (R0, R1),
  /// in canvas units.
  double startRadius = 600.0;
  double endRadius = 60.0;
  /// Stamping of the Mexican hat (f), 0.001..1: the depth of its ring.
  double stamping = 0.3;
  /// Width of the Mexican hat at the start and at the end (W0, W1).
  double startWidth = 700.0;
  double endWidth = 100.0;

  bool operator==(const SCompetitiveSettings &) const = default;
};

/// The adaptation factor at canvas distance \p distance from the winner for a
/// hat of width \p width and stamping \p stamping: 2 e^(-g c^2) - e^(-h c^2)
/// with g = -ln 0.5 / (width^2 stamping) and h = (1 - stamping) g. It is 1 at
/// the winner, negative in the inhibiting ring and tends to 0 far away.
double MexicanHat(double distance, double width, double stamping);

/// The competitive teacher (teacher type 4). See the file comment.
class CCompetitiveMomentumTeacher : public CNonBPTeacher {
  KV_DECLARE_SERIAL(CCompetitiveMomentumTeacher)

public:
  /// ln 0.5.
  static constexpr double kLnHalf = -0.6931471805599453;

  /// A teacher with the default settings, named "Competitive with Momentum",
  /// with 10000 repetitions per lesson, online learning, no waiting for
  /// WebLink data, random pattern order, winner renaming on and learn rate
  /// 0.01; the schedule is at its start values (learn rate 0.01, radius 600,
  /// width 700).
  CCompetitiveMomentumTeacher();
  ~CCompetitiveMomentumTeacher() override;

  /// The teacher record followed by the eight settings: in schema 8
  /// float64 values in the order of SCompetitiveSettings; schemas 4..7 the
  /// same as float32; any other schema five float32 values (the two factors,
  /// the end learn rate, the start radius and the end radius as a percentage
  /// of the start radius), the hat settings keeping their values. Throws
  /// CArchiveException for a short record.
  void Serialize(CArchive &ar) override;

  /// Applies the batch accumulators of the outgoing links of \p list's
  /// neurons with momentum, and clears them.
  void ApplyBatchChangesToList(CNeuronList &list) override;
  /// "Competitive with Momentum (Full loopback support)".
  std::string GetTypeName() const override;
  /// True: the settings dialog.
  bool HasExtendedProperties() const override { return true; }
  /// Shows the settings dialog through the installed ICompetitiveDialogPort
  /// (nothing without one); the settings change only when it ends with OK.
  void EditExtendedProperties() override;
  /// False: competitive learning has no targets.
  bool IsSupervised() const override { return false; }
  /// Restarts the schedule at its start values.
  void PrepareTeaching() override;
  /// False: runs are a fixed number of steps.
  bool SupportsContinuousMode() const override { return false; }
  /// True.
  bool SupportsLessonBasedMT() const override { return true; }
  /// A new teacher with this teacher's settings (CopySettings and the eight
  /// settings) and its current schedule, so that every teach instance of a
  /// lesson-parallel run starts a pass on the same values. Never null.
  std::unique_ptr<CTeacher> Clone() const override;
  /// Advances the schedule to t = \p passPlusOne / repetitions per lesson.
  /// Returns 0.
  int OnLessonRunDone(int passPlusOne) override;
  /// The weight rule for output neuron \p neuron; \p flag is not used.
  /// Always 0.
  int ProcessNeuron(CNeuron *neuron, bool flag) override;
  /// Sets the threshold of every unlocked non-input neuron to 0 and clears
  /// every batch accumulator and input-blocked mark. Locked neurons keep
  /// their thresholds.
  void ResetNeuronTemporaries() override;
  /// Adapts the output layer to the pattern just thought. Nothing happens
  /// when every output neuron is fully locked, or when the net has no winner
  /// (no output activation was comparable, or the winner was removed).
  /// Returns 0.
  int AdaptToPattern() override;

  /// The settings, and replacing them.
  const SCompetitiveSettings &GetSettings() const { return m_settings; }
  void SetSettings(const SCompetitiveSettings &settings) { m_settings = settings; }

  /// The current schedule (not stored).
  double GetCurrentLearnRate() const { return m_currentLearnRate; }
  double GetCurrentRadius() const { return m_currentRadius; }
  double GetCurrentWidth() const { return m_currentWidth; }
  double GetHatG() const { return m_hatG; }
  double GetHatH() const { return m_hatH; }

private:
  /// Sets the current width to \p width and the hat coefficients from it.
  void SetCurrentWidth(double width);
  /// One link's change of the online rule, or its accumulation in batch mode.
  void AdaptLink(CLink &link, double hat);

  SCompetitiveSettings m_settings;
  // The schedule.
  double m_currentLearnRate = 0.01;
  double m_currentRadius = 600.0;
  double m_currentWidth = 700.0;
  double m_hatG = 0.0;
  double m_hatH = 0.0;
};

//===----------------------------------------------------------------------===//
// Settings dialog model
//===----------------------------------------------------------------------===//

/// The model of the dialog "Extended Teacher Properties: Course and
/// momentums" (dialog 181): the eight settings, the teacher's repetitions per
/// lesson (for the end curve) and the largest distance the chart shows.
class CWTIAExtPropertiesDlg {
public:
  /// Dialog and control identifiers.
  static constexpr int kDialogId = 181;
  static constexpr int kIdLastChangeFactor = 1069;
  static constexpr int kIdPreLastChangeFactor = 1070;
  static constexpr int kIdEndLearnRate = 1071;
  static constexpr int kIdStartRadius = 1072;
  static constexpr int kIdEndRadius = 1073;
  static constexpr int kIdStamping = 1074;
  static constexpr int kIdUpdateGraph = 1079;
  static constexpr int kIdMaxGraphRadius = 1168;
  static constexpr int kIdStartWidth = 1170;
  static constexpr int kIdEndWidth = 1171;
  static constexpr int kIdChart = 1410;

  /// The lowest end learn rate and stamping: 0.001 as a float, widened.
  static constexpr double kLowestFraction = double(0.001f);

  /// One point of a hat curve.
  struct SPoint {
    double x;
    double y;
  };

  CWTIAExtPropertiesDlg(const SCompetitiveSettings &settings, int32_t repetitionsPerLesson)
      : m_settings(settings), m_lessonReps(repetitionsPerLesson) {}

  /// The id of the first control (in tab order of the table: 1069..1074,
  /// 1170, 1171, 1168) whose value is outside its range, or 0 when all pass.
  /// A value that is not a number fails.
  int FindInvalidControl() const;

  /// Fills \p start with the hat of the start width and \p end with that of
  /// the end width W0 * (W1 / W0) ^ t, t = repetitions per lesson /
  /// repetitions per lesson, for every integer distance from -M to M (M the
  /// largest graph radius); both use the dialog's stamping. Empties both
  /// first; nothing more when M is 0.
  void ComputeCurves(std::vector<SPoint> &start, std::vector<SPoint> &end) const;

  SCompetitiveSettings m_settings;
  int32_t m_lessonReps;
  /// Largest distance the chart shows ("Max. radius for graph:"), 1..32000.
  uint32_t m_maxGraphRadius = 1000;
};

/// The program's side of the settings dialog: shows \p dialog modally,
/// redraws its chart on "Update Graph" once FindInvalidControl passes, and
/// leaves the edited values in it.
class ICompetitiveDialogPort {
public:
  virtual ~ICompetitiveDialogPort() = default;
  /// Runs the dialog; true when it ended with OK (the values then passed
  /// FindInvalidControl).
  virtual bool RunDialog(CWTIAExtPropertiesDlg &dialog) = 0;
};

/// The installed dialog port, or null (no window: the dialog is not shown).
ICompetitiveDialogPort *GetCompetitiveDialogPort();
/// Installs \p port (not owned; null removes it). Returns the port before.
ICompetitiveDialogPort *SetCompetitiveDialogPort(ICompetitiveDialogPort *port);
