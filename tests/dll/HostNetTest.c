/*===- HostNetTest.c - Net operations, ranges and lessons from a C host ---===*\
 *
 * Randomising, resetting and emptying a net, the value range of every
 * activation function, and thinking over the current lesson, all through
 * the exports of a dlopen-ed library.
 *
\*===----------------------------------------------------------------------===*/
#define _GNU_SOURCE
#include "HostSupport.h"

static const double kFlt = 3.4028234663852886e38;

static double Threshold(int (*select)(int, int), int index) {
  SDllNeuronProp prop;
  CHECK(select(index, 0) == 0 && kv.GetSelectedNeuronProp(&prop) == 0);
  return prop.actThres;
}

static double Weight(int (*selectSource)(int, int), int source, int (*selectTarget)(int, int),
                     int target, SDllLinkProp *link) {
  CHECK(selectTarget(target, 0) == 0);
  kv.ExtraSelection();
  CHECK(selectSource(source, 0) == 0);
  kv.SelectToExtra();
  CHECK(kv.GetSelectedLinkProp(link) == 0);
  return link->weight;
}

static int SelectHidden0(int index, int add) { return kv.SelectHidden(0, index, add); }

/* Randomising leaves input thresholds and locked weights alone and draws the
 * rest by the default setting (Gaussian, sigma 0.01, centre 0). */
static void TestRandomize(void) {
  SDllLinkProp link;
  Weight(kv.SelectInput, 0, SelectHidden0, 0, &link);
  link.lockWeight = 1;
  link.weight = 0.25;
  CHECK(kv.SetSelectedLinkProp(&link) == 0);
  double before = Weight(kv.SelectInput, 1, SelectHidden0, 0, &link);
  double thresholdBefore = Threshold(SelectHidden0, 1);

  kv.RandomizeNet();
  CHECK(Threshold(kv.SelectInput, 0) == 0.0 && Threshold(kv.SelectInput, 1) == 0.0);
  double threshold = Threshold(SelectHidden0, 1);
  CHECK(threshold != thresholdBefore && fabs(threshold) < 0.1);
  CHECK(Weight(kv.SelectInput, 0, SelectHidden0, 0, &link) == 0.25 && link.lockWeight == 1);
  double after = Weight(kv.SelectInput, 1, SelectHidden0, 0, &link);
  CHECK(after != before && fabs(after) < 0.1);
  kv.ClearSelection();
}

/* The value range of every activation function, on the output neuron
 * without normalisation: leakage 0, then leakage 0.5. */
static void TestActivationRanges(void) {
  static const struct {
    int actFunc;
    double low, high, leakyLow, leakyHigh;
  } ranges[] = {
      {0, 0, 1, 0, 1},         {1, -kFlt, kFlt, -kFlt, kFlt}, {2, 0, 1, -kFlt, kFlt},
      {3, -1, 1, -1, 1},       {4, 0, 1, 0, 1},               {5, -1, 1, -1, 1},
      {6, -1, 1, -kFlt, kFlt}, {7, 0, kFlt, -kFlt, kFlt},     {8, 0, kFlt, 0, kFlt},
      {9, 0, 1, -kFlt, kFlt},  {10, 0, 1, 0, 1},              {11, -1, 1, -1, 1},
      {12, -0.75, kFlt, -0.75, kFlt}, {13, -kFlt, kFlt, -kFlt, kFlt},
  };
  SDllNeuronProp prop;
  CHECK(kv.SelectOutput(0, 0) == 0 && kv.GetSelectedNeuronProp(&prop) == 0);
  SDllNeuronProp saved = prop;
  prop.useNormalization = 0;
  prop.alphaElu = 0.75;
  for (size_t i = 0; i < sizeof ranges / sizeof ranges[0]; ++i)
    for (int leaky = 0; leaky < 2; ++leaky) {
      prop.actFunc = ranges[i].actFunc;
      prop.leakage = leaky ? 0.5 : 0.0;
      CHECK(kv.SetSelectedNeuronProp(&prop) == 0);
      double low = 7, high = 7;
      CHECK(kv.GetOutputActRange(0, &low, &high) == 0);
      if (low != (leaky ? ranges[i].leakyLow : ranges[i].low) ||
          high != (leaky ? ranges[i].leakyHigh : ranges[i].high)) {
        fprintf(stderr, "range of function %d (leakage %d): %g .. %g\n", ranges[i].actFunc, leaky,
                low, high);
        ++kvFailures;
      }
    }
  /* An input neuron keeps its own leakage (0.01, never taken from a
   * record), so IDENT. 0 TO 1 does not limit what it is handed. */
  CHECK(kv.SelectInput(0, 0) == 0 && kv.GetSelectedNeuronProp(&prop) == 0);
  prop.actFunc = 2; /* IDENT. 0 TO 1 */
  prop.leakage = 0.0;
  CHECK(kv.SetSelectedNeuronProp(&prop) == 0);
  double v = 0, low = 0, high = 0;
  CHECK(kv.GetInputActRange(0, &low, &high) == 0 && low == -kFlt && high == kFlt);
  CHECK(kv.ApplyInputAct(0, 3.0) == 0 && kv.GetInputAct(0, &v) == 0 && v == 3.0);
  prop.actFunc = 0; /* refused for an input neuron; the rest is applied */
  prop.width = 60;
  CHECK(kv.SetSelectedNeuronProp(&prop) == -1);
  CHECK(kv.GetSelectedNeuronProp(&prop) == 0 && prop.actFunc == 2 && prop.width == 60);
  prop.actFunc = 1;
  CHECK(kv.SetSelectedNeuronProp(&prop) == 0);

  CHECK(kv.SelectOutput(0, 0) == 0 && kv.SetSelectedNeuronProp(&saved) == 0);
  kv.ClearSelection();
}

/* The lesson takes the net's names; thinking over it applies its pattern. */
static void TestLesson(void) {
  double h1, h2, y, act = -9;
  CHECK(kv.NamesFromNet() == 0);
  CHECK(kv.NamesToNet() == 0); /* the same counts: names taken back */
  char name[8];
  CHECK(kv.GetInputName(1, name, 7) == 0 && strcmp(name, "b") == 0);
  CHECK(kv.ApplyInputAct(0, 0.5) == 0 && kv.ApplyInputAct(1, 0.5) == 0);
  CHECK(kv.ApplyPattern() == 0); /* the lesson's one pattern of zeros */
  CHECK(kv.GetInputAct(0, &act) == 0 && act == 0.0);
  CHECK(kv.ApplyInputAct(0, 0.5) == 0);
  CHECK(kv.ThinkLesson() == 0);
  KvExpected(0.0, 0.0, &h1, &h2, &y);
  CHECK(kv.GetOutputAct(0, &act) == 0);
  CHECK_NEAR(act, y, 1e-12);
}

/* Reset puts the activations to 0; emptying leaves an empty net. */
static void TestResetAndClear(void) {
  double act = -9;
  CHECK(kv.ApplyInputAct(0, 0.5) == 0);
  kv.ThinkStep();
  kv.ResetNet();
  CHECK(kv.GetOutputAct(0, &act) == 0 && act == 0.0);
  CHECK(kv.GetInputAct(0, &act) == 0 && act == 0.0);
  kv.ClearNet();
  CHECK(kv.GetInputCount() == 0 && kv.GetOutputCount() == 0 && kv.GetHiddenCountAll() == 0);
  CHECK(kv.NamesToNet() == -1); /* no neurons */
  CHECK(kv.ThinkLesson() == -1);
}

int main(void) {
  KvLoad();
  KvBuildNet();
  TestRandomize();
  KvUnload();

  KvLoad();
  KvBuildNet();
  TestActivationRanges();
  TestLesson();
  TestResetAndClear();
  /* The program ends with the library still loaded, as many hosts do: the
   * library shuts down while the process exits, before its static objects
   * are destroyed (a sanitizer build reports any use of a destroyed one). */
  return KvReport();
}
