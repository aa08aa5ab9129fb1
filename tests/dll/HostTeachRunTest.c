/*===- HostTeachRunTest.c - A teach run across changes of the net ---------===*\
 *
 * What a host meets when the net changes between teach steps: a stop after
 * the net last taught was loaded over or deleted touches nothing of it, and
 * the first step on another net, on a net loaded over the taught one, on an
 * emptied and rebuilt net or on a net that gained a link starts a new run
 * that teaches it.
 *
\*===----------------------------------------------------------------------===*/
#define _GNU_SOURCE
#include "HostSupport.h"

#include <unistd.h>

static char gDir[] = "/tmp/kv_teachrun_XXXXXX";
static char gNetFile[600];

static const double kXor[4][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};

/* The test net of HostSupport.h in the selected (empty) net, and the XOR
 * lesson in the current lesson. */
static void BuildNetAndLesson(void) {
  int p;
  KvBuildNet();
  CHECK(kv.NamesFromNet() == 0);
  for (p = 0; p < 4; ++p) {
    if (p >= kv.GetLessonSize())
      kv.AddPattern();
    CHECK(kv.SelectPattern(p) == 0);
    CHECK(kv.SetPatternInput(0, kXor[p][0]) == 0 && kv.SetPatternInput(1, kXor[p][1]) == 0);
    CHECK(kv.SetPatternOutput(0, kXor[p][2]) == 0);
  }
}

/* The output for the four XOR inputs, two think steps each. */
static void Outputs(double out[4]) {
  int p;
  kv.ResetNet();
  for (p = 0; p < 4; ++p) {
    CHECK(kv.ApplyInputAct(0, kXor[p][0]) == 0 && kv.ApplyInputAct(1, kXor[p][1]) == 0);
    kv.ThinkStep();
    kv.ThinkStep();
    CHECK(kv.GetOutputAct(0, &out[p]) == 0);
  }
}

/* `count` teach steps, each of which must go on. */
static void Teach(int count) {
  int step, code = KV_TR_OK;
  for (step = 0; step < count && code == KV_TR_OK; ++step)
    code = kv.TeachStep();
  CHECK(code == KV_TR_OK);
}

/* The selected net learns: 30 steps change its outputs and lower the net
 * error of the first of them. */
static void CheckLearns(const char *what) {
  double before[4], after[4], first;
  int p, moved = 0;
  Outputs(before);
  CHECK(kv.TeachStep() == KV_TR_OK);
  first = kv.GetLastNetError();
  Teach(29);
  Outputs(after);
  for (p = 0; p < 4; ++p)
    moved += fabs(after[p] - before[p]) > 1e-3;
  if (!moved || !(kv.GetLastNetError() < first))
    fprintf(stderr, "%s: the net did not learn (net error %.17g, then %.17g)\n", what, first,
            kv.GetLastNetError());
  CHECK(moved > 0);
  CHECK(kv.GetLastNetError() >= 0.0 && kv.GetLastNetError() < first);
}

/* The weight of the link from input `input` to hidden neuron `hidden`. */
static double InputWeight(int input, int hidden) {
  SDllLinkProp link;
  CHECK(kv.SelectHidden(0, hidden, 0) == 0);
  kv.ExtraSelection();
  CHECK(kv.SelectInput(input, 0) == 0);
  kv.SelectToExtra();
  CHECK(kv.GetSelectedLinkProp(&link) == 0);
  kv.ClearSelection();
  kv.ClearExtraSelection();
  return link.weight;
}

/* A run on net 0 whose last step went on; then net 1 is selected. */
static void TestAnotherNetSelected(void) {
  CHECK(kv.SelectNet(0) == 0);
  kv.StopTeaching();
  Teach(3);
  CHECK(kv.SelectNet(1) == 0);
  CheckLearns("another net selected");
  /* And back: net 0 is the other net now. */
  CHECK(kv.SelectNet(0) == 0);
  CheckLearns("the first net selected again");
}

/* The taught net is loaded over: the file's net is taught. */
static void TestLoadedOver(void) {
  CHECK(kv.SelectNet(1) == 0);
  Teach(3);
  CHECK(kv.LoadNet(gNetFile) == 0);
  CheckLearns("loaded over");
}

/* The taught net is emptied and built again. */
static void TestClearedAndRebuilt(void) {
  CHECK(kv.SelectNet(1) == 0);
  Teach(3);
  kv.ClearNet();
  KvBuildNet();
  CheckLearns("emptied and rebuilt");
}

/* A link added between two steps of a run is taught from the next step on:
 * a new run gives it RPROP's initial step size (the run going on would move
 * it only after its gradient changed sign). */
static void TestLinkAddedDuringRun(void) {
  double weight;
  CHECK(kv.SelectNet(1) == 0);
  kv.ClearNet();
  KvBuildNet();
  /* Without the link a -> h2. */
  CHECK(kv.SelectHidden(0, 1, 0) == 0);
  kv.ExtraSelection();
  CHECK(kv.SelectInput(0, 0) == 0);
  kv.SelectToExtra();
  kv.DeleteSelectedObjects();
  kv.ClearExtraSelection();
  kv.StopTeaching();
  Teach(3);
  /* The link again, with the weight 0.5 of a new link. */
  CHECK(kv.SelectHidden(0, 1, 0) == 0);
  kv.ExtraSelection();
  CHECK(kv.SelectInput(0, 0) == 0);
  kv.ConnectToExtra();
  kv.ClearSelection();
  kv.ClearExtraSelection();
  CHECK(InputWeight(0, 1) == 0.5);
  Teach(2);
  weight = InputWeight(0, 1);
  if (weight == 0.5)
    fprintf(stderr, "the link added during the run kept its weight 0.5\n");
  CHECK(weight != 0.5);
}

/* Blocks of the size of the nets freed before, written over: memory that
 * a freed net left is in use by the host now. */
static void HostAllocates(void **blocks, size_t count) {
  size_t i, size = 64;
  for (i = 0; i < count; ++i, size = size * 2 > 65536 ? 64 : size * 2) {
    blocks[i] = malloc(size);
    if (blocks[i])
      memset(blocks[i], 0xA5, size);
  }
}

static void HostFrees(void **blocks, size_t count) {
  size_t i;
  for (i = 0; i < count; ++i)
    free(blocks[i]);
}

/* Add a net, select it, load, stop, two steps, stop, delete it: round
 * after round. Each stop after the first round comes while the teacher's
 * last net is deleted. */
static void TestStopAfterDelete(void) {
  int round;
  void *blocks[256];
  CHECK(kv.SelectNet(0) == 0);
  while (kv.GetNetCount() > 1)
    CHECK(kv.DeleteNet(kv.GetNetCount() - 1) == 0);
  for (round = 0; round < 4; ++round) {
    kv.AddNet();
    CHECK(kv.SelectNet(1) == 0);
    CHECK(kv.LoadNet(gNetFile) == 0);
    HostAllocates(blocks, 256);
    kv.StopTeaching();
    CHECK(kv.TeachStep() == KV_TR_OK);
    CHECK(kv.TeachStep() == KV_TR_OK);
    kv.StopTeaching();
    CHECK(kv.DeleteNet(1) == 0);
    CHECK(kv.GetSelectedNet() == 0);
    HostFrees(blocks, 256);
  }
  /* A stop and a step on net 0, whose run the deletions ended. */
  kv.StopTeaching();
  CHECK(kv.TeachStep() == KV_TR_OK);
}

/* Load, step, load the same file again, stop: the stop comes after the net
 * of the step was replaced, while the host has the memory in use. */
static void TestStopAfterLoadOver(void) {
  int round;
  void *blocks[256];
  CHECK(kv.SelectNet(0) == 0);
  for (round = 0; round < 4; ++round) {
    CHECK(kv.LoadNet(gNetFile) == 0);
    CHECK(kv.TeachStep() == KV_TR_OK);
    CHECK(kv.LoadNet(gNetFile) == 0);
    HostAllocates(blocks, 256);
    kv.StopTeaching();
    HostFrees(blocks, 256);
  }
  CHECK(kv.TeachStep() == KV_TR_OK);
  kv.StopTeaching();
}

int main(void) {
  char command[600];
  if (!mkdtemp(gDir))
    return 100;
  snprintf(gNetFile, sizeof gNetFile, "%s/net.kvn", gDir);
  KvLoad();
  BuildNetAndLesson();
  CHECK(kv.SaveNetAs(gNetFile) == 0);
  kv.AddNet();
  CHECK(kv.SelectNet(1) == 0);
  KvBuildNet();

  TestAnotherNetSelected();
  TestLoadedOver();
  TestClearedAndRebuilt();
  TestLinkAddedDuringRun();
  TestStopAfterDelete();
  TestStopAfterLoadOver();
  KvUnload();
  snprintf(command, sizeof command, "rm -rf %s", gDir);
  CHECK(system(command) == 0);
  return KvReport();
}
