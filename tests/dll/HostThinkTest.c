/*===- HostThinkTest.c - A C host builds, thinks and reads a net ----------===*\
 *
 * Loads the library, resolves every export, builds the test net through the
 * exports, thinks, and compares the activations with the activation
 * formulas. Also: the state right after loading, the version text, the
 * floating-point exception mask of a host that traps, and a second load.
 *
\*===----------------------------------------------------------------------===*/
#define _GNU_SOURCE
#include "HostSupport.h"

#include <fenv.h>

static void TestFreshLibrary(void) {
  CHECK(kv.GetNetCount() == 1);
  CHECK(kv.GetSelectedNet() == 0);
  CHECK(kv.GetInputCount() == 0 && kv.GetOutputCount() == 0);
  CHECK(kv.GetGridWidth() == 60);
  CHECK(kv.GetOutputWinnerNeuron() == -1);
  double r1 = kv.Random(), r2 = kv.Random();
  CHECK(r1 > 0.0 && r1 < 1.0 && r2 > 0.0 && r2 < 1.0 && r1 != r2);
}

static void TestVersionText(void) {
  static const char prefix[] = "Kelvanor Dll V10.00.00.00(64 Bit) (";
  char buf[80];
  memset(buf, 'x', sizeof buf);
  CHECK(kv.GetVersionInfo(buf, 70) == 0);
  size_t n = strlen(buf);
  CHECK(strncmp(buf, prefix, sizeof prefix - 1) == 0);
  CHECK(n >= sizeof prefix - 1 + 11 && n <= sizeof prefix - 1 + 12 && buf[n - 1] == ')');
  for (int i = (int)n; i <= 70; ++i) /* zeros up to and with buf[len] */
    CHECK(buf[i] == '\0');
  CHECK(buf[71] == 'x');

  /* Cut to len characters, zero at buf[len], nothing written beyond. */
  memset(buf, 'x', sizeof buf);
  CHECK(kv.GetVersionInfo(buf, 5) == 0);
  CHECK(memcmp(buf, "Kelva", 5) == 0 && buf[5] == '\0' && buf[6] == 'x');
}

static void TestGridPoint(void) {
  int x = -7, y = -7;
  CHECK(kv.GetGridPoint(89, 91, &x, &y) == 0 && x == 60 && y == 120);
  CHECK(kv.GetGridPoint(-1, 0, &x, &y) == 0 && x == 30000 && y == 0);
  CHECK(kv.GetGridPoint(29999, 40000, &x, &y) == 0 && x == 30000 && y == 30000);
}

static void TestThink(void) {
  static const double inputs[][2] = {{0.0, 0.0}, {1.0, -1.0}, {0.3, 0.9}, {-2.5, 4.0}};
  for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; ++i) {
    double a = inputs[i][0], b = inputs[i][1];
    CHECK(kv.ApplyInputAct(0, a) == 0 && kv.ApplyInputAct(1, b) == 0);
    kv.ThinkStep();
    double h1, h2, y, act = -9.0, out = -9.0;
    KvExpected(a, b, &h1, &h2, &y);
    CHECK(kv.GetOutputAct(0, &act) == 0);
    CHECK_NEAR(act, y, 1e-12);
    CHECK(kv.GetOutputOut(0, &out) == 0);
    CHECK_NEAR(out, y, 1e-12);
    SDllNeuronProp prop;
    CHECK(kv.SelectHidden(0, 0, 0) == 0 && kv.GetSelectedNeuronProp(&prop) == 0);
    CHECK_NEAR(prop.act, h1, 1e-12);
    CHECK(kv.SelectHidden(0, 1, 0) == 0 && kv.GetSelectedNeuronProp(&prop) == 0);
    CHECK_NEAR(prop.act, h2, 1e-12);
    CHECK(kv.GetInputAct(1, &act) == 0);
    CHECK_NEAR(act, b, 0.0);
    CHECK(kv.GetOutputWinnerNeuron() == 0);
  }
  kv.ClearSelection();
}

/* Values in and out through a normalisation range. */
static void TestNormalisation(void) {
  double low = 0.0, high = 0.0, v = 0.0;
  CHECK(kv.GetOutputActRange(0, &low, &high) == 0 && low == 0.0 && high == 1.0);
  CHECK(kv.GetInputActRange(0, &low, &high) == 0 && low == -3.4028234663852886e38 &&
        high == 3.4028234663852886e38);
  CHECK(kv.SetInputActRange(0, 0.0, 100.0) == 0);
  CHECK(kv.GetInputActRange(0, &low, &high) == 0 && low == 0.0 && high == 100.0);
  CHECK(kv.ApplyInputAct(0, 50.0) == 0 && kv.GetInputAct(0, &v) == 0);
  CHECK_NEAR(v, 50.0, 1e-9);
  CHECK(kv.SetOutputActRange(0, -10.0, 10.0) == 0);
  CHECK(kv.GetOutputActRange(0, &low, &high) == 0 && low == -10.0 && high == 10.0);
}

/* A host that traps floating-point exceptions gets no trap from a think step
 * (whose exp() raises inexact results) and finds its mask unchanged. */
static void TestHostTraps(void) {
  int traps = FE_INEXACT | FE_UNDERFLOW | FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;
  feenableexcept(traps);
  kv.ApplyInputAct(0, 0.7);
  kv.ThinkStep();
  int after = fegetexcept();
  fedisableexcept(FE_ALL_EXCEPT);
  CHECK(after == traps);
}

/* Emptying the net and a think step on the empty net. */
static void TestClear(void) {
  kv.ClearNet();
  CHECK(kv.GetInputCount() == 0 && kv.GetOutputCount() == 0 && kv.GetHiddenLayerCount() == 0);
  CHECK(kv.GetHiddenCountAll() == 0 && kv.GetContextCount() == 0 && kv.GetUnresolvedCount() == 0);
  CHECK(kv.GetOutputWinnerNeuron() == -1);
  kv.ThinkStep();
  CHECK(kv.GetNetCount() == 1);
}

int main(void) {
  KvLoad();
  TestFreshLibrary();
  TestVersionText();
  TestGridPoint();
  KvBuildNet();
  TestThink();
  TestNormalisation();
  TestHostTraps();
  TestClear();
  KvUnload();

  /* A second load starts afresh. */
  KvLoad();
  CHECK(kv.GetNetCount() == 1 && kv.GetInputCount() == 0);
  KvUnload();
  return KvReport();
}
