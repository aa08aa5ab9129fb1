// The script settings of the net error function, the shotgun and the net
// comparison, and the stock queries that need no net file, on the real
// engine with a document: tables of accepted and refused settings (a refused
// one changes nothing), the scripted kinds accepted only with their
// functions bound, slot numbers from 1, and the teacher's automatic capture
// seen only while capturing is on.

#include "ScriptCommandSupport.h"

#include "core/NetComparison.h"
#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "training/GradientNets.h"
#include "training/NetErrorFunction.h"
#include "training/ScriptedElements.h"
#include "training/TeachRunState.h"

#include <cstring>

namespace {

using scriptcmd::ScriptCommandTest;

/// A scripted-elements port with the functions a test binds.
class CBoundFunctions : public IScriptedElementsPort {
public:
  // The port reports itself as enabled, so a refusal in these tests comes from the two Has answers
  // alone.
  bool IsEnabled() const override { return true; }
  bool HasSummandFunction() const override { return m_summand; }
  bool HasNetErrorFunction() const override { return m_netError; }
  // The tests only configure the error function and never compute an error with it, so both Call
  // methods can simply report failure.
  bool CallSummand(double, double, uint32_t, double &) override { return false; }
  bool CallNetError(double, uint32_t, double &) override { return false; }
  bool m_summand = false;
  bool m_netError = false;
};

class NetSettingsTest : public ScriptCommandTest {
protected:
  // The settings are global and would leak from one test into the next. The comparison and shotgun
  // settings are therefore copied here and written back by the destructor, while the error
  // function is reset to its defaults on both sides.
  NetSettingsTest() {
    GetNetErrorFunction().ResetToDefaults();
    m_comparison = GetNetComparison();
    m_shotgun = g_shotgunSettings;
    m_doc->SetNetStock(&m_stock);
  }
  // This body runs before the members and the base class are destroyed, so m_doc can still be used
  // and lets go of m_stock while the stock exists. A capture slot of -1 stands for no capture.
  ~NetSettingsTest() override {
    SetScriptedElementsPort(nullptr);
    GetNetErrorFunction().ResetToDefaults();
    GetNetComparison() = m_comparison;
    g_shotgunSettings = m_shotgun;
    g_teachCaptureSlot.store(-1);
    m_doc->SetCaptureBestNet(false);
    m_doc->SetNetStock(nullptr);
  }

  /// Runs "T(<expression>);" and answers the traced text.
  std::string Eval(const std::string &expression) {
    m_windows.m_trace.clear();
    // Adding the expression to an empty string turns a bool, number or enum into text. The
    // parentheses keep operators such as || inside the expression instead of applying them to the
    // string.
    const int result = Run("void T(const string &in s) { Trace(\"[\" + s + \"]\"); }\n"
                           "void main()\n{\nT(\"\" + (" +
                           expression + "));\n}\n");
    EXPECT_EQ(result, SR_OK) << expression << "\n" << m_windows.m_trace;
    const std::string &trace = m_windows.m_trace;
    // The text between the first pair of brackets is the answer, so "[1]" gives "1". If there is
    // no opening bracket, the second search starts at npos and finds nothing either, and the
    // result is "(none)".
    const size_t open = trace.find('[');
    const size_t close = trace.find(']', open);
    return open == std::string::npos || close == std::string::npos
               ? std::string("(none)")
               : trace.substr(open + 1, close - open - 1);
  }

  /// Runs \p body as main's body.
  void Do(const std::string &body) {
    EXPECT_EQ(Run("void main()\n{\n" + body + "\n}\n"), SR_OK) << body << m_windows.m_trace;
  }

  CNetComparison m_comparison;
  SShotgunSettings m_shotgun;
  CNetStock m_stock;
};

TEST_F(NetSettingsTest, TheNetErrorFunctionTakesTheUserKindsOnlyWithTheirFunctions) {
  // Each user kind needs its own function, and a call that names both needs both: with only the
  // net error function bound, the pair is refused. A refused call is expected to leave the
  // defaults, which are squared summation, mean error, threshold 0.5 and normalised.
  struct SCase {
    const char *call;
    bool summand;  ///< "CalculateNetErrorSummand" bound
    bool netError; ///< "CalculateNetError" bound
    const char *result;
    int32_t summation, function;
    // The third script argument may be a threshold or the normalised flag. With a bool in that
    // place the threshold stays at 0.5, as in the case that passes false and ends with 0.5 and not
    // normalised.
    double threshold;
    bool normalized;
  } cases[] = {
      {"ConfigureNetErrorFunction(PATT_SUM_USR, NET_ERR_MEAN)", false, false, "false",
       PATT_SUM_SQUARED, NET_ERR_MEAN, 0.5, true},
      {"ConfigureNetErrorFunction(PATT_SUM_SQUARED, NET_ERR_USR, 0.25)", false, false, "false",
       PATT_SUM_SQUARED, NET_ERR_MEAN, 0.5, true},
      {"ConfigureNetErrorFunction(PATT_SUM_SQUARED, NET_ERR_USR, 0.25)", false, true, "true",
       PATT_SUM_SQUARED, NET_ERR_USR, 0.25, true},
      {"ConfigureNetErrorFunction(PATT_SUM_USR, NET_ERR_USR)", false, true, "false",
       PATT_SUM_SQUARED, NET_ERR_MEAN, 0.5, true},
      {"ConfigureNetErrorFunction(PATT_SUM_USR, NET_ERR_USR, false)", true, true, "true",
       PATT_SUM_USR, NET_ERR_USR, 0.5, false},
      {"ConfigureNetErrorFunction(PATT_SUM_BINARY_BY_THRESH, NET_ERR_ROOT_MEAN, 0.75, false)",
       false, false, "true", PATT_SUM_BINARY_BY_THRESH, NET_ERR_ROOT_MEAN, 0.75, false},
      {"ConfigureNetErrorFunction(PATT_SUM_SQUARED, NET_ERR_IDENTITY, true)", false, false,
       "true", PATT_SUM_SQUARED, NET_ERR_IDENTITY, 0.5, true},
  };
  CBoundFunctions port;
  // The port is installed once by address. Changing its two flags in the loop is enough to alter
  // what counts as bound for the next call.
  SetScriptedElementsPort(&port);
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.call);
    CNetErrorFunction &settings = GetNetErrorFunction();
    // The reset gives each case the same start, so an accepted setting from the case before cannot
    // pass for a value that a refused call left alone.
    settings.ResetToDefaults();
    port.m_summand = c.summand;
    port.m_netError = c.netError;
    EXPECT_EQ(Eval(c.call), c.result);
    EXPECT_EQ(settings.m_summandKind.load(), c.summation);
    EXPECT_EQ(settings.m_netErrorFunc.load(), c.function);
    EXPECT_DOUBLE_EQ(settings.m_threshold.load(), c.threshold);
    EXPECT_EQ(settings.m_useNormalized.load(), c.normalized);
  }
  // Without a scripted-elements port nothing is bound.
  SetScriptedElementsPort(nullptr);
  // The loop's last case left the identity function stored, so the defaults are restored before
  // the check without a port.
  GetNetErrorFunction().ResetToDefaults();
  EXPECT_EQ(Eval("ConfigureNetErrorFunction(PATT_SUM_USR, NET_ERR_MEAN)"), "false");
  EXPECT_EQ(GetNetErrorFunction().m_summandKind.load(), PATT_SUM_SQUARED);
}

TEST_F(NetSettingsTest, ShotgunSettingsStayInTheirRanges) {
  // Absolute values may run from 0 to 1000 and percentages from 0 to 10000, with the upper limits
  // included. The square root of -1 gives NaN, for which every ordered comparison is false, so a
  // range check has to be written to refuse it. The casts to 2 produce enum values outside the
  // known types and distributions.
  struct SCase {
    const char *call;
    const char *result;
  } cases[] = {
      {"ConfigureShotgunHomogeneous(SHOTGUN_ABSOLUTE, 1000)", "true"},
      {"ConfigureShotgunHomogeneous(SHOTGUN_ABSOLUTE, 1000.5)", "false"},
      {"ConfigureShotgunHomogeneous(SHOTGUN_ABSOLUTE, -0.5)", "false"},
      {"ConfigureShotgunHomogeneous(SHOTGUN_PERCENTAGED, 10000)", "true"},
      {"ConfigureShotgunHomogeneous(SHOTGUN_PERCENTAGED, 10000.5)", "false"},
      {"ConfigureShotgunHomogeneous(SHOTGUN_PERCENTAGED, sqrt(-1.0))", "false"},
      {"ConfigureShotgunHomogeneous(EShotgunType(2), 1)", "false"},
      {"ConfigureShotgunGaussian(SHOTGUN_PERCENTAGED, 10000, 0)", "true"},
      {"ConfigureShotgunGaussian(SHOTGUN_ABSOLUTE, 1000, 1001)", "false"},
      {"ConfigureShotgunGaussian(SHOTGUN_ABSOLUTE, sqrt(-1.0), 1)", "false"},
      {"ConfigureShotgunGaussian(EShotgunType(2), 1, 1)", "false"},
      {"SelectShotgun(EShotgunDistribution(2), SHOTGUN_ABSOLUTE)", "false"},
      {"SelectShotgun(SHOTGUN_DISTRIBUTE_GAUSS, EShotgunType(2))", "false"},
      {"SelectShotgun(SHOTGUN_DISTRIBUTE_GAUSS, SHOTGUN_ABSOLUTE)", "true"},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.call);
    g_shotgunSettings = SShotgunSettings{};
    const SShotgunSettings before = g_shotgunSettings;
    const std::string result = Eval(c.call);
    EXPECT_EQ(result, c.result);
    if (result == "false") {
      // The whole struct is compared byte by byte, so a refused call that changed a field other
      // than the one it names would be noticed as well.
      EXPECT_EQ(std::memcmp(&before, &g_shotgunSettings, sizeof before), 0) << "nothing stored";
    }
  }
  g_shotgunSettings = SShotgunSettings{};
  // The && chain stops at the first refusal. The result is not checked here, but a refusal would
  // leave later fields at their defaults and show up below. Each field gets a different number, so
  // values stored in the wrong place are noticed, and the checks also prove that later calls keep
  // what earlier ones stored.
  Eval("ConfigureShotgunHomogeneous(SHOTGUN_ABSOLUTE, 12.5) && "
       "ConfigureShotgunHomogeneous(SHOTGUN_PERCENTAGED, 250) && "
       "ConfigureShotgunGaussian(SHOTGUN_ABSOLUTE, 2, 3) && "
       "ConfigureShotgunGaussian(SHOTGUN_PERCENTAGED, 20, 30) && "
       "SelectShotgun(SHOTGUN_DISTRIBUTE_GAUSS, SHOTGUN_ABSOLUTE)");
  EXPECT_EQ(g_shotgunSettings.absoluteRange, 12.5);
  EXPECT_EQ(g_shotgunSettings.percentageRange, 250.0);
  EXPECT_EQ(g_shotgunSettings.absoluteSigma, 2.0);
  EXPECT_EQ(g_shotgunSettings.absoluteMean, 3.0);
  EXPECT_EQ(g_shotgunSettings.percentageSigma, 20.0);
  EXPECT_EQ(g_shotgunSettings.percentageMean, 30.0);
  EXPECT_EQ(g_shotgunSettings.distribution, SHOTGUN_DISTRIBUTE_GAUSS);
  EXPECT_EQ(g_shotgunSettings.type, SHOTGUN_ABSOLUTE);
}

TEST_F(NetSettingsTest, TheComparisonKeepsADeviationOutsideItsRange) {
  // This is a reference to the global object, so the test sees what the scripts change. The
  // destructor puts the saved copy back.
  CNetComparison &comparison = GetNetComparison();
  comparison.m_method = NET_COMP_NET_ERR;
  comparison.m_maxDeviationPercent = 5.0;
  // The method and the deviation are handled separately: 20000 is too large and leaves 5 in place,
  // yet the new method is still taken. The same holds for -1 below.
  Do("SetNetComparisonMethod(NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV, 20000);");
  EXPECT_EQ(comparison.m_method, NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV);
  EXPECT_EQ(comparison.m_maxDeviationPercent, 5.0);
  Do("SetNetComparisonMethod(NET_COMP_DIFF_TRAIN_NET_ERR, -1);");
  EXPECT_EQ(comparison.m_method, NET_COMP_DIFF_TRAIN_NET_ERR);
  EXPECT_EQ(comparison.m_maxDeviationPercent, 5.0);
  // The upper limit of 10000 itself is accepted.
  Do("SetNetComparisonMethod(NET_COMP_MEAN_TRAIN_NET_ERR, 10000);");
  EXPECT_EQ(comparison.m_maxDeviationPercent, 10000.0);
  // Without a deviation argument only the method changes, and the 10000 from the call before
  // stays.
  Do("SetNetComparisonMethod(NET_COMP_NET_ERR);");
  EXPECT_EQ(comparison.m_method, NET_COMP_NET_ERR);
  EXPECT_EQ(comparison.m_maxDeviationPercent, 10000.0);
  comparison.m_method = NET_COMP_MEAN_TRAIN_NET_ERR;
  comparison.m_maxDeviationPercent = 12.5;
  EXPECT_EQ(Eval("GetNetComparisonMethod() == NET_COMP_MEAN_TRAIN_NET_ERR"), "true");
  // Added to a string, the enum appears as its number, so this also pins the numeric value that
  // scripts see.
  EXPECT_EQ(Eval("GetNetComparisonMethod()"), "2");
  // This form also hands back the deviation through its argument. It needs a variable, so it runs
  // as a body of its own and the test searches the trace for the text.
  Do("double d; GetNetComparisonMethod(d); Trace(\"[\" + d + \"]\");");
  EXPECT_NE(m_windows.m_trace.find("[12.5]"), std::string::npos);
}

TEST_F(NetSettingsTest, StockSlotsCountFromOne) {
  CLayeredNet small({1, 2}, AF_LOGISTIC, 1, 1.0);
  m_doc->Net().CopyFrom(small.m_net, true);
  m_doc->Net().AnalyseStructure(nullptr, false);
  // The path is set because a capture without a given name and comment uses it as the comment.
  m_doc->SetPathName("/nets/small.kvn");
  EXPECT_EQ(Eval("CaptureNetOnStock(\"named\", \"its text\")"), "1");
  EXPECT_EQ(Eval("GetStockSize()"), "1");
  // The || chain gives false only if both forms refuse the slot. With one net on the stock, 0 and
  // 2 are the nearest numbers outside the range.
  EXPECT_EQ(Eval("ReplaceNetOnStock(0) || ReplaceNetOnStock(0, \"x\", \"y\")"), "false");
  EXPECT_EQ(Eval("ReplaceNetOnStock(2) || ReplaceNetOnStock(2, \"x\", \"y\")"), "false");
  EXPECT_EQ(Eval("ReplaceNetOnStock(1)"), "true");
  // The assertion ends the test before GetNet(0) is used on a stock without a net. The stock
  // itself counts from 0, so script slot 1 is net 0 here.
  ASSERT_EQ(m_stock.GetCount(), 1);
  // Replacing without texts does not keep the old ones: "named" and "its text" give way to the
  // default name and the document's path.
  EXPECT_EQ(m_stock.GetNet(0)->m_name, "Script capture");
  EXPECT_EQ(m_stock.GetNet(0)->m_comment, "/nets/small.kvn");
  // One input and two outputs make the three neurons of the captured net.
  EXPECT_EQ(m_stock.GetNet(0)->GetNeurons().size(), 3u);
  EXPECT_EQ(Eval("ReplaceNetOnStock(1, \"mine\", \"doc\")"), "true");
  EXPECT_EQ(m_stock.GetNet(0)->m_name, "mine");
  EXPECT_EQ(m_stock.GetNet(0)->m_comment, "doc");
  // Without a stock nothing is captured.
  m_doc->SetNetStock(nullptr);
  EXPECT_EQ(Eval("CaptureNetOnStock() + \" \" + GetStockSize() + \" \" + ClearStock()"),
            "0 0 false");
}

TEST_F(NetSettingsTest, TheTeachersAutomaticCaptureShowsOnlyWhileCapturingIsOn) {
  // The stored slot counts from 0 and the script's from 1, so 4 is reported as 5. While capturing
  // is off the script gets 0, although the stored slot is still 4.
  g_teachCaptureSlot.store(4);
  m_doc->SetCaptureBestNet(false);
  EXPECT_EQ(Eval("GetCaptureBestNetOnStock() + \" \" + GetLastTeacherAutoCaptureStockSlot()"),
            "false 0");
  Do("SetCaptureBestNetOnStock(true);");
  EXPECT_TRUE(m_doc->IsCaptureBestNetOn());
  EXPECT_EQ(Eval("GetCaptureBestNetOnStock() + \" \" + GetLastTeacherAutoCaptureStockSlot()"),
            "true 5");
  // With capturing still on, a stored -1 becomes 0, the script's number for no slot.
  g_teachCaptureSlot.store(-1);
  EXPECT_EQ(Eval("GetLastTeacherAutoCaptureStockSlot()"), "0");
}

} // namespace
