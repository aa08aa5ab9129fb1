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
#include <unistd.h>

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

/* The first four bytes of a file, as a little-endian number; 0 when it
 * cannot be read. */
static unsigned FileMarker(const char *path) {
  unsigned char b[4] = {0, 0, 0, 0};
  FILE *f = fopen(path, "rb");
  if (f) {
    if (fread(b, 1, 4, f) != 4)
      memset(b, 0, sizeof b);
    fclose(f);
  }
  return b[0] | (unsigned)b[1] << 8 | (unsigned)b[2] << 16 | (unsigned)b[3] << 24;
}

/* The output of the selected net for inputs (0.3, 0.9) matches the
 * formulas. */
static void CheckThinks(void) {
  double h1, h2, y, act = -9.0;
  KvExpected(0.3, 0.9, &h1, &h2, &y);
  CHECK(kv.ApplyInputAct(0, 0.3) == 0 && kv.ApplyInputAct(1, 0.9) == 0);
  kv.ThinkStep();
  CHECK(kv.GetOutputAct(0, &act) == 0);
  CHECK_NEAR(act, y, 1e-12);
}

/* Saving and loading net files, plain and encrypted; a refused load changes
 * nothing. Net 0 holds the test net. */
static void TestNetFiles(void) {
  char folder[] = "/tmp/kvdllXXXXXX", plain[64], secret[64], junk[64];
  CHECK(mkdtemp(folder) != NULL);
  snprintf(plain, sizeof plain, "%s/plain.kvn", folder);
  snprintf(secret, sizeof secret, "%s/secret.kvn", folder);
  snprintf(junk, sizeof junk, "%s/junk.kvn", folder);

  CHECK(kv.SaveNet() == -1); /* never loaded */
  CHECK(kv.SaveNetAs(plain) == 0);
  CHECK(kv.SaveNet() == -1); /* SaveNetAs stores no name */
  CHECK(FileMarker(plain) == 0x5AA5A55Au);

  kv.AddNet();
  CHECK(kv.SelectNet(1) == 0 && kv.GetInputCount() == 0);
  CHECK(kv.LoadNet(plain) == 0);
  CHECK(kv.GetInputCount() == 2 && kv.GetHiddenCount(0) == 2 && kv.GetOutputCount() == 1);
  CheckThinks();
  CHECK(kv.SaveNet() == 0);

  /* Encrypted: unreadable without the file-open password or with a wrong
   * one, and the net stays as it was. */
  CHECK(kv.SetNetFilePwd("secret word") == 0);
  CHECK(kv.SaveNetAs(secret) == 0);
  CHECK(FileMarker(secret) == 0xA55A5AA5u);
  kv.ClearNet();
  CHECK(kv.LoadNet(secret) == -1 && kv.GetInputCount() == 0);
  CHECK(kv.SetFileOpenPwd("secret wore") == 0);
  CHECK(kv.LoadNet(secret) == -1 && kv.GetInputCount() == 0);
  CHECK(kv.SetFileOpenPwd("secret word") == 0);
  CHECK(kv.LoadNet(secret) == 0 && kv.GetInputCount() == 2);
  CheckThinks();
  kv.RemoveFileOpenPwd();
  /* The loaded net keeps the password: the next save encrypts again. */
  CHECK(kv.SaveNet() == 0 && FileMarker(secret) == 0xA55A5AA5u);
  kv.RemoveNetFilePwd();
  CHECK(kv.SaveNet() == 0 && FileMarker(secret) == 0x5AA5A55Au);

  /* Missing and damaged files. */
  FILE *f = fopen(junk, "wb");
  CHECK(f != NULL);
  if (f) {
    fputs("\x5a\xa5\xa5\x5a not a net record at all", f);
    fclose(f);
  }
  CHECK(kv.LoadNet(junk) == -1 && kv.GetInputCount() == 2);
  CheckThinks();
  CHECK(kv.LoadNet("/nonexistent/folder/net.kvn") == -1 && kv.GetInputCount() == 2);
  CHECK(kv.LoadNet(NULL) == -1);
  CHECK(kv.SaveNetAs("/nonexistent/folder/net.kvn") == -1);

  CHECK(kv.SelectNet(0) == 0 && kv.DeleteNet(1) == 0);
  remove(plain);
  remove(secret);
  remove(junk);
  remove(folder);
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
  TestNetFiles();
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
