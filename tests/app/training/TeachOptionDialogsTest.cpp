// The option dialogs of the teachers and of teaching, on real windows: one
// table per dialog of refused values (exact texts, the dialog stays open) and
// accepted limits, and Cancel changing nothing.

#include "tests/app/training/TrainingTestSupport.h"

#include "app/training/CaptureBestNetDlg.h"
#include "app/training/CascCorrExtPropertiesWindow.h"
#include "app/training/ConfigureShotgunDlg.h"
#include "app/training/LMExtPropWindow.h"
#include "app/training/MomentumExtPropertiesDlg.h"
#include "app/training/RPropExtPropWindow.h"
#include "app/training/ShotgunGaussDlg.h"
#include "app/training/TeachingDialogPorts.h"
#include "app/training/TrainingCommands.h"
#include "app/training/WTIAExtPropertiesWindow.h"
#include "tests/app/AppTestSupport.h"
#include "core/Constants.h"
#include "core/NetComparison.h"
#include "core/NeuronNet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QValueAxis>

using namespace trainingtest;

namespace {

//===----------------------------------------------------------------------===//
// Momentum factors (154)
//===----------------------------------------------------------------------===//

TEST(MomentumDialog, RefusesOutsideZeroToAMillionAndAcceptsTheLimits) {
  const std::string range = NumberRange(0, 1000000);
  std::vector<std::pair<double, double>> accepted;
  // The table takes a function that makes the dialog and rows of typed values with the expected
  // message and box caption. A row without a message is one the dialog must accept.
  RunRefusalTable(
      [&] {
        // Both starting factors are valid, so a refusal can only come from the value a row types.
        std::unique_ptr<QDialog> dialog = std::make_unique<CMomentumExtPropertiesDlg>(0.5, 0.3);
        // The factors are collected from the accepted signal while the dialog still exists. The
        // raw pointer is captured by value because the local unique_ptr is moved out when this
        // function returns.
        QObject::connect(dialog.get(), &QDialog::accepted, [&, d = dialog.get()] {
          auto *m = static_cast<CMomentumExtPropertiesDlg *>(d);
          accepted.push_back({m->GetLastFactor(), m->GetPrevFactor()});
        });
        return dialog;
      },
      {
          {{{"lastFactor", "1000000.5"}}, range, ""},
          {{{"lastFactor", "-0.1"}}, range, ""},
          {{{"prevFactor", "1e7"}}, range, ""},
          {{{"prevFactor", "x"}}, NotANumber(), ""},
          {{{"lastFactor", "1000000"}, {"prevFactor", "0"}}, "", ""},
          {{{"lastFactor", "0"}, {"prevFactor", "1000000"}}, "", ""},
      });
  // Comparing the whole list also shows that none of the refused rows emitted the signal.
  const std::vector<std::pair<double, double>> expected = {{1000000.0, 0.0}, {0.0, 1000000.0}};
  EXPECT_EQ(accepted, expected);
}

TEST(MomentumDialog, CancelKeepsTheCallersFactors) {
  CMomentumExtPropertiesDlg dialog(0.5, 0.25);
  dialog.show();
  TypeInto(&dialog, "lastFactor", "7");
  ClickOn(&dialog, "cancel");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  // The getter still gives the factor passed in, so typed text reaches it on OK and not while
  // typing.
  EXPECT_EQ(dialog.GetLastFactor(), 0.5);
  EXPECT_EQ(dialog.GetPrevFactor(), 0.25);
}

//===----------------------------------------------------------------------===//
// RPROP (192)
//===----------------------------------------------------------------------===//

TEST(RPropDialog, RefusesEachFieldsRangeAndTheCrossChecks) {
  std::vector<SRPropParams> taken;
  // The window works on the model by reference, so the model is kept out here, where it outlives
  // the function that makes the window.
  std::unique_ptr<CRPropExtPropDlg> model;
  // Single-field rows test the ranges. The two rows with a caption of their own use values that
  // are each in range but clash: a maximum equal to the minimum is refused, and so is an initial
  // step of 1 above a maximum of 0.5.
  RunRefusalTable(
      [&] {
        // A new model with default parameters keeps the values of an accepted row out of the next
        // dialog.
        model = std::make_unique<CRPropExtPropDlg>(SRPropParams{});
        auto window = std::make_unique<CRPropExtPropWindow>(*model);
        return std::unique_ptr<QDialog>(std::move(window));
      },
      {
          {{{"initialStep", "1.5"}}, NumberRange(1e-10, 1), ""},
          {{{"initialStep", "1e-11"}}, NumberRange(1e-10, 1), ""},
          {{{"minStep", "0"}}, NumberRange(1e-30, 1), ""},
          {{{"maxStep", "10.5"}}, NumberRange(1e-10, 10), ""},
          {{{"etaPlus", "1"}}, NumberRange(1.01, 2), ""},
          {{{"etaMinus", "0.995"}}, NumberRange(0.01, 0.99), ""},
          {{{"etaMinus", "?"}}, NotANumber(), ""},
          {{{"minStep", "0.5"}, {"maxStep", "0.5"}},
           "Maximum Delta must be higher than Minimum Delta!",
           "Dialog Data Error"},
          {{{"initialStep", "1"}, {"maxStep", "0.5"}},
           "Initial Delta must be smaller than or equal to Maximum Delta!",
           "Dialog Data Error"},
          // An initial step below the minimum is accepted.
          {{{"initialStep", "1e-6"}, {"minStep", "1e-5"}}, "", ""},
          {{{"initialStep", "1e-10"},
            {"minStep", "1e-30"},
            {"maxStep", "10"},
            {"etaPlus", "2"},
            {"etaMinus", "0.99"}},
           "",
           ""},
          {{{"initialStep", "1"}, {"minStep", "1"}, {"maxStep", "1.5"}, {"etaPlus", "1.01"},
            {"etaMinus", "0.01"}},
           "",
           ""},
      },
      [&](QDialog *) { taken.push_back(model->m_params); });
  // Three of the twelve rows are accepted, and they arrive in table order.
  ASSERT_EQ(taken.size(), 3u);
  // 1e-6 lies below the minimum step of 1e-5 and is still stored unchanged, not raised to the
  // minimum.
  EXPECT_EQ(taken[0].initialStep, 1e-6);
  EXPECT_EQ(taken[0].minStep, 1e-5);
  EXPECT_EQ(taken[1].minStep, 1e-30);
  EXPECT_EQ(taken[1].maxStep, 10.0);
  EXPECT_EQ(taken[1].etaPlus, 2.0);
  EXPECT_EQ(taken[2].etaMinus, 0.01);
  EXPECT_EQ(taken[2].etaPlus, 1.01);
}

TEST(RPropDialog, ARefusalOrCancelLeavesTheModel) {
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  CRPropExtPropDlg model(SRPropParams{});
  CRPropExtPropWindow window(model);
  window.show();
  // 1.5 is a valid value and 5 is not. If the window wrote field by field, the first would reach
  // the model before the second was refused.
  TypeInto(&window, "etaPlus", "1.5");
  TypeInto(&window, "etaMinus", "5");
  ClickOn(&window, "ok");
  EXPECT_EQ(model.m_params.etaPlus, 1.2) << "nothing reaches the model before OK passes";
  ClickOn(&window, "cancel");
  EXPECT_EQ(window.result(), QDialog::Rejected);
  // The refused OK and the cancel after it both leave the defaults of 1.2 and 0.5.
  EXPECT_EQ(model.m_params.etaPlus, 1.2);
  EXPECT_EQ(model.m_params.etaMinus, 0.5);
}

//===----------------------------------------------------------------------===//
// Levenberg-Marquardt (243)
//===----------------------------------------------------------------------===//

TEST(LMDialog, RefusesEachFieldsRangeAndAcceptsTheLimits) {
  CStandardLMTeacher teacher;
  std::unique_ptr<CLMExtPropDlg> model;
  // Copies of the model are kept, because the model itself is replaced when the next window is
  // made.
  std::vector<CLMExtPropDlg> taken;
  // The whole-number field has its own messages: 2.5 is reported as not an integer, while 1001 is
  // a proper integer and gets the range text.
  RunRefusalTable(
      [&] {
        model = std::make_unique<CLMExtPropDlg>(teacher);
        return std::unique_ptr<QDialog>(new CLMExtPropWindow(*model));
      },
      {
          {{{"initialMu", "1000.01"}}, NumberRange(0, 1000), ""},
          {{{"initialMu", "-1"}}, NumberRange(0, 1000), ""},
          {{{"maxIncreases", "1001"}}, IntegerRange(0, 1000), ""},
          {{{"maxIncreases", "2.5"}}, NotAnInteger(), ""},
          {{{"increaseFactor", "0.5"}}, NumberRange(1, 1000000), ""},
          {{{"decreaseFactor", "1e-7"}}, NumberRange(1e-06, 1), ""},
          {{{"decreaseFactor", "1.1"}}, NumberRange(1e-06, 1), ""},
          {{{"maxMu", "1e21"}}, NumberRange(1e-20, 1e+20), ""},
          {{{"initialMu", "1000"},
            {"maxIncreases", "0"},
            {"increaseFactor", "1000000"},
            {"decreaseFactor", "1e-6"},
            {"maxMu", "1e20"}},
           "",
           ""},
          {{{"initialMu", "0"},
            {"maxIncreases", "1000"},
            {"increaseFactor", "1"},
            {"decreaseFactor", "1"},
            {"maxMu", "1e-20"}},
           "",
           ""},
      },
      [&](QDialog *) { taken.push_back(*model); });
  ASSERT_EQ(taken.size(), 2u);
  // The two accepted rows mirror each other: where the first takes the upper end of a range, the
  // second takes the lower, and the other way round. Together they cover both limits of the five
  // fields, for example 1e20 and 1e-20 for the largest mu.
  EXPECT_EQ(taken[0].m_initialMu, 1000.0);
  EXPECT_EQ(taken[0].m_increaseFactor, 1000000.0);
  EXPECT_EQ(taken[0].m_decreaseFactor, 1e-6);
  EXPECT_EQ(taken[0].m_maxMu, 1e20);
  EXPECT_EQ(taken[1].m_maxIncreases, 1000);
  EXPECT_EQ(taken[1].m_maxMu, 1e-20);
}

//===----------------------------------------------------------------------===//
// Competitive (181)
//===----------------------------------------------------------------------===//

TEST(CompetitiveDialog, RefusesEachFieldsRangeAndAcceptsTheLimits) {
  std::unique_ptr<CWTIAExtPropertiesDlg> model;
  std::vector<CWTIAExtPropertiesDlg> taken;
  // Both radii and both widths share this range of real numbers. The graph radius has the same
  // limits but is read as a whole number, so its message differs.
  const std::string radius = NumberRange(1, 32000);
  // The graph radius shows two stages of checking: 0 can be read and then fails the range, while
  // -5 is already refused as not positive.
  RunRefusalTable(
      [&] {
        model = std::make_unique<CWTIAExtPropertiesDlg>(SCompetitiveSettings{}, 1);
        return std::unique_ptr<QDialog>(new CWTIAExtPropertiesWindow(*model));
      },
      {
          {{{"lastChangeFactor", "1.01"}}, NumberRange(0, 1), ""},
          {{{"preLastChangeFactor", "-1"}}, NumberRange(0, 1), ""},
          {{{"endLearnRate", "0.0009"}}, NumberRange(0.001, 10000), ""},
          {{{"startRadius", "0.5"}}, radius, ""},
          {{{"endRadius", "32001"}}, radius, ""},
          {{{"stamping", "1.5"}}, NumberRange(0.001, 1), ""},
          {{{"startWidth", "0"}}, radius, ""},
          {{{"endWidth", "40000"}}, radius, ""},
          {{{"maxGraphRadius", "0"}}, IntegerRange(1, 32000), ""},
          {{{"maxGraphRadius", "-5"}}, NotPositive(), ""},
          {{{"lastChangeFactor", "1"},
            {"preLastChangeFactor", "0"},
            {"endLearnRate", "10000"},
            {"startRadius", "32000"},
            {"endRadius", "1"},
            {"stamping", "0.001"},
            {"startWidth", "1"},
            {"endWidth", "32000"},
            {"maxGraphRadius", "32000"}},
           "",
           ""},
      },
      [&](QDialog *) { taken.push_back(*model); });
  ASSERT_EQ(taken.size(), 1u);
  const SCompetitiveSettings &s = taken[0].m_settings;
  EXPECT_EQ(s.lastChangeFactor, 1.0);
  EXPECT_EQ(s.endLearnRatePercent, 10000.0);
  EXPECT_EQ(s.startRadius, 32000.0);
  // The stamping value passes through a float, and 0.001 has no exact binary form. The expected
  // value takes the same detour, since a plain 0.001 would not compare equal.
  EXPECT_EQ(s.stamping, double(0.001f));
  EXPECT_EQ(s.endWidth, 32000.0);
  EXPECT_EQ(taken[0].m_maxGraphRadius, 32000u);
  // The model has a check of its own, where 0 means that no control is at fault. It must agree
  // with the window at the limits too, including the stamping value rounded to float.
  EXPECT_EQ(taken[0].FindInvalidControl(), 0) << "the model accepts what the window accepted";
}

TEST(CompetitiveDialog, TheGraphSpansTheRadiusAndUpdatesOnlyOnValidFields) {
  CScriptedUiService ui;
  CWTIAExtPropertiesDlg model(SCompetitiveSettings{}, 1);
  CWTIAExtPropertiesWindow window(model);
  window.show();
  // One point per whole distance from -1000 to 1000, zero included: 2 x 1000 + 1 = 2001.
  EXPECT_EQ(window.StartSeries()->count(), 2001);
  EXPECT_EQ(window.DistanceAxis()->min(), -1000.0);
  TypeInto(&window, "maxGraphRadius", "200");
  ClickOn(&window, "updateGraph");
  // The typed radius of 200 gives 2 x 200 + 1 = 401 points, so the plot follows the field and not
  // the model.
  EXPECT_EQ(window.StartSeries()->count(), 401);
  EXPECT_EQ(window.EndSeries()->count(), 401);
  EXPECT_EQ(window.DistanceAxis()->max(), 200.0);
  EXPECT_EQ(model.m_maxGraphRadius, 1000u) << "the model changes only on OK";
  // The refused width below opens a message box, which needs its answer in advance.
  ui.QueueAnswer(IDOK);
  TypeInto(&window, "startWidth", "0");
  ClickOn(&window, "updateGraph");
  // The fields are checked before the curves are rebuilt, so a refusal keeps the last good plot on
  // screen.
  EXPECT_EQ(window.StartSeries()->count(), 401) << "a refused field leaves the graph";
  ClickOn(&window, "cancel");
  EXPECT_EQ(model.m_settings, SCompetitiveSettings{});
}

//===----------------------------------------------------------------------===//
// Cascade correlation (189)
//===----------------------------------------------------------------------===//

TEST(CascCorrDialog, RefusesEachFieldsRangeAndAcceptsTheLimits) {
  std::unique_ptr<CCascCorrExtPropertiesDlg> model;
  std::vector<CCascCorrExtPropertiesDlg> taken;
  // Negative input is reported in two ways here: -1 as a candidate count gets the range text,
  // while -3 as a time gets the not-positive text. The correlation tolerance and the learning rate
  // take -12.5 and 250 without a range message, and an empty field counts as not a number.
  RunRefusalTable(
      [&] {
        model = std::make_unique<CCascCorrExtPropertiesDlg>();
        return std::unique_ptr<QDialog>(new CCascCorrExtPropertiesWindow(*model));
      },
      {
          {{{"candidateCount", "256"}}, IntegerRange(0, 255), ""},
          {{{"candidateCount", "-1"}}, IntegerRange(0, 255), ""},
          {{{"maxCandidates", "65536"}}, IntegerRange(0, 65535), ""},
          {{{"corrTolerance", "five"}}, NotANumber(), ""},
          {{{"corrTime", "2147483648"}}, IntegerRange(0, 2147483647), ""},
          {{{"errTime", "-3"}}, NotPositive(), ""},
          {{{"learnRate", ""}}, NotANumber(), ""},
          {{{"candidateCount", "255"},
            {"maxCandidates", "65535"},
            {"corrTolerance", "-12.5"},
            {"corrTime", "2147483647"},
            {"learnRate", "250"},
            {"errTolerance", "1e6"},
            {"errTime", "0"}},
           "",
           ""},
      },
      [&](QDialog *) { taken.push_back(*model); });
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].m_candidateCount, 255);
  EXPECT_EQ(taken[0].m_maxCandidates, 65535);
  EXPECT_EQ(taken[0].m_corrTolerance, -12.5);
  // This is the largest 32-bit signed value. One more, 2147483648, is refused with the range text
  // in the table above instead of wrapping round.
  EXPECT_EQ(taken[0].m_corrTime, 2147483647);
  EXPECT_EQ(taken[0].m_learnRatePercent, 250.0);
  EXPECT_EQ(taken[0].m_errTime, 0);
}

TEST(CascCorrDialog, TheListLeavesOutMinEuclidDist) {
  CCascCorrExtPropertiesDlg model;
  // A function from the far end of the list is used, so that an entry wrongly kept or dropped
  // before it would shift its position.
  model.m_actFunc = AF_GELU;
  CCascCorrExtPropertiesWindow window(model);
  window.show();
  auto *list = Child<QComboBox>(&window, "actFunc");
  ASSERT_EQ(list->count(), 13);
  EXPECT_EQ(list->findText("MIN EUCLID DIST"), -1);
  // The last of 13 entries has index 12.
  EXPECT_EQ(list->currentIndex(), 12);
  list->setCurrentIndex(5);
  EXPECT_EQ(model.m_actFunc, AF_GELU) << "nothing reaches the model before OK";
  ClickOn(&window, "ok");
  // The position in the list is turned back into a function on OK: entry 5 must come out as this
  // one. Together with the check of entry 12 it covers both directions of the mapping.
  EXPECT_EQ(model.m_actFunc, AF_IDENTICAL_M11);
}

TEST(CascCorrDialog, RPropKindDisablesTheLearningRate) {
  CCascCorrExtPropertiesDlg model;
  for (int kind : {CCascCorrExtPropertiesDlg::kKindBackProp, CCascCorrExtPropertiesDlg::kKindRProp}) {
    model.m_algorithmKind = kind;
    // The window is built after the kind is set, because the state of the field is read here
    // without any further action on the window.
    CCascCorrExtPropertiesWindow window(model);
    EXPECT_EQ(Child<QLineEdit>(&window, "learnRate")->isEnabled(),
              kind == CCascCorrExtPropertiesDlg::kKindBackProp);
  }
}

TEST(CascCorrDialog, AlgorithmParametersReachTheTeacherOnlyOnTheOuterOK) {
  CTeachingDialogPorts ports;
  // Both rounds run the same steps and differ in the last click on the outer window, so a
  // difference in the teacher comes from that click.
  for (bool outerOK : {false, true}) {
    CCascadeCorrelationTeacher teacher; // kind 0: the momentum dialog
    // The starting factors are read from the teacher, so the test does not depend on its defaults.
    const double lastBefore = teacher.m_lastChangeFactor;
    const double prevBefore = teacher.m_prevChangeFactor;
    AnswerNextDialog([outerOK](QWidget *outer) {
      // The inner answer is queued from within the outer one, before the button is clicked. That
      // click opens the momentum dialog and does not return until it is closed, so a later answer
      // would come too late.
      AnswerNextDialog([](QWidget *momentum) {
        EXPECT_EQ(momentum->windowTitle(), "Extended Teacher Properties");
        TypeInto(momentum, "lastFactor", "0.75");
        TypeInto(momentum, "prevFactor", "0.125");
        ClickOn(momentum, "ok");
      });
      ClickOn(outer, "algorithmParameters");
      // At this point the momentum dialog has been accepted, but its factors are still held by the
      // outer dialog.
      ClickOn(outer, outerOK ? "ok" : "cancel");
    });
    teacher.EditExtendedProperties();
    // 0.75 and 0.125 are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(teacher.m_lastChangeFactor, outerOK ? 0.75 : lastBefore);
    EXPECT_EQ(teacher.m_prevChangeFactor, outerOK ? 0.125 : prevBefore);
  }
}

//===----------------------------------------------------------------------===//
// Capture best net (261)
//===----------------------------------------------------------------------===//

/// Keeps the process-wide net comparison for one test.
class CaptureDialogTest : public ::testing::Test {
protected:
  void SetUp() override { m_saved = GetNetComparison(); }
  // The assignment goes through the returned reference into the shared object. TearDown() also
  // runs after a failed assertion, so a broken test does not pass its settings on.
  void TearDown() override { GetNetComparison() = m_saved; }
  CNetComparison m_saved;
};

TEST_F(CaptureDialogTest, RefusesTheDeviationRangeAndStoresOnOK) {
  // The deviation field is open for input when capturing is on and the chosen method uses a
  // deviation, so both are arranged before the table types into it.
  GetNetComparison().m_method = NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV;
  RunRefusalTable(
      [&] { return std::unique_ptr<QDialog>(new CCaptureBestNetDlg(true)); },
      {
          {{{"maxDeviation", "10000.5"}}, NumberRange(0, 10000), ""},
          {{{"maxDeviation", "-1"}}, NumberRange(0, 10000), ""},
          {{{"maxDeviation", "10000"}}, "", ""},
      },
      [&](QDialog *) { EXPECT_EQ(GetNetComparison().m_maxDeviationPercent, 10000.0); });
}

TEST_F(CaptureDialogTest, EnableRulesAndOKWriteMethodBack) {
  GetNetComparison().m_method = NET_COMP_NET_ERR;
  // Passing false opens the dialog with the capture box cleared, which is the state with the most
  // controls locked.
  CCaptureBestNetDlg dialog(false);
  dialog.show();
  auto *method3 = Child<QRadioButton>(&dialog, "method3");
  auto *deviation = Child<QLineEdit>(&dialog, "maxDeviation");
  EXPECT_FALSE(method3->isEnabled()) << "with the box cleared the method cannot change";
  EXPECT_FALSE(deviation->isEnabled());
  ClickOn(&dialog, "capture");
  EXPECT_TRUE(method3->isEnabled());
  // Ticking the box frees the choice of method, but the method in force does not use a deviation,
  // so that field stays closed.
  EXPECT_FALSE(deviation->isEnabled());
  Click(method3);
  EXPECT_TRUE(deviation->isEnabled());
  Click(Child<QRadioButton>(&dialog, "method1"));
  // Choosing another method closes the field again; it does not stay open once it has been.
  EXPECT_FALSE(deviation->isEnabled());
  EXPECT_EQ(GetNetComparison().m_method, NET_COMP_NET_ERR) << "nothing before OK";
  ClickOn(&dialog, "ok");
  EXPECT_TRUE(dialog.GetCapture());
  // The method clicked last wins: the first button stands for this value, and the passing choice
  // of method 3 leaves no trace.
  EXPECT_EQ(GetNetComparison().m_method, NET_COMP_DIFF_TRAIN_NET_ERR);
}

TEST_F(CaptureDialogTest, CancelChangesNeitherTheFlagNorTheComparison) {
  GetNetComparison().m_method = NET_COMP_MEAN_TRAIN_NET_ERR;
  // An uncommon value, so that a reset to a default would be noticed as well as the typed 42.
  GetNetComparison().m_maxDeviationPercent = 7.5;
  bool capture = false;
  AnswerNextDialog([](QWidget *dialog) {
    ClickOn(dialog, "capture");
    Click(Child<QRadioButton>(dialog, "method3"));
    TypeInto(dialog, "maxDeviation", "42");
    ClickOn(dialog, "cancel");
  });
  // The result tells whether the dialog was left with OK, and the flag is passed by reference, so
  // both have to be checked.
  EXPECT_FALSE(RunCaptureBestNetCommand(capture, nullptr, nullptr));
  EXPECT_FALSE(capture);
  EXPECT_EQ(GetNetComparison().m_method, NET_COMP_MEAN_TRAIN_NET_ERR);
  EXPECT_EQ(GetNetComparison().m_maxDeviationPercent, 7.5);
  // The same tick, this time confirmed, does set the flag. This shows that the cancel, and not a
  // missed click, kept it false above.
  AnswerNextDialog([](QWidget *dialog) {
    ClickOn(dialog, "capture");
    ClickOn(dialog, "ok");
  });
  EXPECT_TRUE(RunCaptureBestNetCommand(capture, nullptr, nullptr));
  EXPECT_TRUE(capture);
}

//===----------------------------------------------------------------------===//
// Shotgun (232) and its plot (233)
//===----------------------------------------------------------------------===//

/// Keeps the process-wide shotgun settings for one test.
class ShotgunDialogTest : public ::testing::Test {
protected:
  void SetUp() override { m_saved = g_shotgunSettings; }
  // Tests here replace the global settings or confirm dialogs that write to them, so the former
  // values go back even after a failure.
  void TearDown() override { g_shotgunSettings = m_saved; }
  SShotgunSettings m_saved;
};

TEST_F(ShotgunDialogTest, RefusesEachFieldsRangeAndAcceptsTheLimits) {
  // An entry with a name and no value clicks that button; the others type. Order within a row
  // matters, since a field has to be opened by its buttons before it is typed into. The accepted
  // row therefore fills the absolute fields first and then switches to percentages, so that the
  // six numbers are set in one dialog.
  RunRefusalTable(
      [&] {
        return std::unique_ptr<QDialog>(new CConfigureShotgunDlg(SShotgunSettings{}));
      },
      {
          {{{"homPercent", "10000.1"}}, NumberRange(0, 10000), ""},
          {{{"absolute"}, {"homAbsolute", "1001"}},
           NumberRange(0, 1000),
           ""},
          {{{"gaussian"}, {"sigmaPercent", "-0.5"}},
           NumberRange(0, 1000),
           ""},
          {{{"gaussian"}, {"absolute"}, {"sigmaAbsolute", "10001"}},
           NumberRange(0, 10000),
           ""},
          {{{"gaussian"}, {"meanPercent", "-1001"}},
           NumberRange(-1000, 1000),
           ""},
          {{{"gaussian"}, {"absolute"}, {"meanAbsolute", "10000.5"}},
           NumberRange(-10000, 10000),
           ""},
          // A refused value in a disabled field refuses too: every field is read.
          {{{"homPercent", "-1"}, {"absolute"}},
           NumberRange(0, 10000),
           ""},
          {{{"homPercent", "10000"},
            {"absolute"},
            {"homAbsolute", "1000"},
            {"gaussian"},
            {"sigmaAbsolute", "10000"},
            {"meanAbsolute", "10000"},
            {"percentaged"},
            {"sigmaPercent", "0"},
            {"meanPercent", "-1000"}},
           "",
           ""},
      },
      [](QDialog *dialog) {
        // Values typed into fields that were later disabled must be in the result too, such as the
        // homogeneous ranges after the switch to Gaussian.
        const SShotgunSettings &s = static_cast<CConfigureShotgunDlg *>(dialog)->GetSettings();
        EXPECT_EQ(s.percentageRange, 10000.0);
        EXPECT_EQ(s.absoluteRange, 1000.0);
        EXPECT_EQ(s.percentageSigma, 0.0);
        EXPECT_EQ(s.absoluteSigma, 10000.0);
        EXPECT_EQ(s.percentageMean, -1000.0);
        EXPECT_EQ(s.absoluteMean, 10000.0);
      });
}

TEST_F(ShotgunDialogTest, EnableRulesFollowTheRadioButtons) {
  CConfigureShotgunDlg dialog{SShotgunSettings{}};
  dialog.show();
  // The order must match the flags in SCase, as both are read with the same index.
  const char *fields[] = {"homPercent", "homAbsolute", "sigmaPercent", "sigmaAbsolute",
                          "meanPercent", "meanAbsolute"};
  struct SCase {
    const char *distribution, *type;
    std::vector<bool> enabled; // in the order of fields, then "plot"
  };
  // The distribution selects either the range or the sigma and mean pair, and the type selects the
  // percentage or the absolute field of it. The plot depends on the distribution alone.
  const SCase cases[] = {
      {"homogeneous", "percentaged", {true, false, false, false, false, false, false}},
      {"homogeneous", "absolute", {false, true, false, false, false, false, false}},
      {"gaussian", "percentaged", {false, false, true, false, true, false, true}},
      {"gaussian", "absolute", {false, false, false, true, false, true, true}},
  };
  // One dialog goes through the four cases in turn, so fields opened by an earlier case must also
  // close again.
  for (const SCase &c : cases) {
    Click(Child<QRadioButton>(&dialog, c.distribution));
    Click(Child<QRadioButton>(&dialog, c.type));
    for (size_t i = 0; i < 6; ++i)
      EXPECT_EQ(Child<QLineEdit>(&dialog, fields[i])->isEnabled(), c.enabled[i])
          << c.distribution << " " << c.type << " " << fields[i];
    // Index 6 follows the six fields and belongs to the plot button.
    EXPECT_EQ(Child<QPushButton>(&dialog, "plot")->isEnabled(), c.enabled[6]);
  }
}

TEST_F(ShotgunDialogTest, OKStoresTheEightSettingsAndCancelNothing) {
  // Starting from the defaults gives the checks below known values, such as 0.1 for the absolute
  // sigma.
  g_shotgunSettings = SShotgunSettings{};
  AnswerNextDialog([](QWidget *dialog) {
    Click(Child<QRadioButton>(dialog, "gaussian"));
    Click(Child<QRadioButton>(dialog, "absolute"));
    TypeInto(dialog, "sigmaAbsolute", "0.25");
    ClickOn(dialog, "cancel");
  });
  EXPECT_FALSE(RunConfigureShotgunCommand(nullptr));
  EXPECT_EQ(g_shotgunSettings.distribution, SHOTGUN_DISTRIBUTE_HOMOGENEOUS);
  EXPECT_EQ(g_shotgunSettings.absoluteSigma, 0.1);
  // The same clicks as before, now confirmed, so the two rounds differ in effect because of OK.
  AnswerNextDialog([](QWidget *dialog) {
    Click(Child<QRadioButton>(dialog, "gaussian"));
    Click(Child<QRadioButton>(dialog, "absolute"));
    TypeInto(dialog, "sigmaAbsolute", "0.25");
    TypeInto(dialog, "meanAbsolute", "-0.5");
    ClickOn(dialog, "ok");
  });
  EXPECT_TRUE(RunConfigureShotgunCommand(nullptr));
  EXPECT_EQ(g_shotgunSettings.distribution, SHOTGUN_DISTRIBUTE_GAUSS);
  EXPECT_EQ(g_shotgunSettings.type, SHOTGUN_ABSOLUTE);
  EXPECT_EQ(g_shotgunSettings.absoluteSigma, 0.25);
  EXPECT_EQ(g_shotgunSettings.absoluteMean, -0.5);
  // A field that was not touched keeps its default through the round trip.
  EXPECT_EQ(g_shotgunSettings.percentageRange, 1.0);
}

TEST_F(ShotgunDialogTest, PlotShowsTheChosenMethodsGaussian) {
  SShotgunSettings settings;
  settings.distribution = SHOTGUN_DISTRIBUTE_GAUSS;
  settings.type = SHOTGUN_ABSOLUTE;
  settings.absoluteSigma = 1.0;
  settings.absoluteMean = 0.0;
  // This differs from the absolute sigma on purpose: a plot that picked the percentage values
  // would show a wider axis and fail the limits below.
  settings.percentageSigma = 3.0;
  CConfigureShotgunDlg dialog(settings);
  // A modal plot would hold the click below until it was closed. Modeless, it stays open as a
  // child of the dialog and can be found by its object name.
  dialog.SetPlotModeless(true);
  dialog.show();
  ClickOn(&dialog, "plot");
  auto *plot = dialog.findChild<CShotgunGaussDlg *>("gaussPlot");
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->windowTitle(), "Configure Gaussian Distribution for Shotgun");
  // With mean 0 and sigma 1 the axis reaches five sigmas to either side.
  EXPECT_DOUBLE_EQ(plot->BottomAxis()->min(), -5.0);
  EXPECT_DOUBLE_EQ(plot->BottomAxis()->max(), 5.0);
  EXPECT_DOUBLE_EQ(plot->LeftAxis()->min(), 0.0);
  // The density peaks at 1 / sqrt(2 pi), about 0.399, for sigma 1, which fits under an axis top of
  // 0.5.
  EXPECT_DOUBLE_EQ(plot->LeftAxis()->max(), 0.5);
  EXPECT_EQ(plot->BottomAxis()->titleText(), "Weight/Threshold Change (Absolute)");
  EXPECT_EQ(plot->Series()->count(), 1000);
  ClickOn(plot, "close");

  // A refused field opens no plot.
  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  Click(Child<QRadioButton>(&dialog, "percentaged"));
  // The dialog is still set to Gaussian, so switching to percentages opens this field; 5000 is
  // above its limit of 1000.
  TypeInto(&dialog, "sigmaPercent", "5000");
  ClickOn(&dialog, "plot");
  // The single box is the refusal, so the fields are checked before a plot is made.
  EXPECT_EQ(ui.GetBoxes().size(), 1u);
}

TEST(ShotgunGaussDialog, ZeroSigmaDrawsNothing) {
  // The arguments are the absolute flag, sigma and mean. The Gaussian density divides by sigma, so
  // it has no value for a sigma of zero and the series stays empty.
  CShotgunGaussDlg plot(false, 0.0, 2.0);
  EXPECT_EQ(plot.Series()->count(), 0);
  EXPECT_EQ(plot.BottomAxis()->titleText(), "Weight/Threshold Change in [%]");
  // Five sigmas either side of the mean would shrink to 2 to 2 here, so the axis needs another
  // width to keep its minimum below its maximum.
  EXPECT_LT(plot.BottomAxis()->min(), plot.BottomAxis()->max());
}

} // namespace
