/*===- HostTeachTest.c - Teaching XOR from a C host, across two processes -===*\
 *
 * Trains XOR through the exports until _KV_TeachStep reports the target net
 * error, saves the net and the lesson, and runs itself a second time
 * ("verify DIR"): that fresh process loads both files and must compute the
 * same outputs, bit for bit, and teaches the loaded net after a think over
 * the lesson. Also the teacher list and the net-error lesson.
 *
\*===----------------------------------------------------------------------===*/
#define _GNU_SOURCE
#include "HostSupport.h"

#include <stdint.h>
#include <sys/wait.h>
#include <unistd.h>

static const double kXor[4][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};

/* The outputs for the four XOR inputs, two think steps each. */
static void XorOutputs(double out[4]) {
  int p;
  for (p = 0; p < 4; ++p) {
    CHECK(kv.ApplyInputAct(0, kXor[p][0]) == 0 && kv.ApplyInputAct(1, kXor[p][1]) == 0);
    kv.ThinkStep();
    kv.ThinkStep();
    CHECK(kv.GetOutputAct(0, &out[p]) == 0);
  }
}

static void Path(char *buf, size_t size, const char *dir, const char *name) {
  snprintf(buf, size, "%s/%s", dir, name);
}

/* The default teacher list, names and selection by name. */
static void TestTeacherList(void) {
  char name[64];
  CHECK(kv.GetTeacherCount() == 1);
  CHECK(kv.GetTeacherName(0, name, 63) == 0 && strcmp(name, "RPROP") == 0);
  memset(name, 'z', sizeof name);
  CHECK(kv.GetTeacherName(-1, name, 63) == -1 && name[0] == 'z');
  CHECK(kv.GetTeacherName(1, name, 63) == -1 && name[0] == 'z');
  CHECK(kv.SelectTeacher("rprop") == -1);
  CHECK(kv.SelectTeacher("RPROP") == 0);
  /* A missing or damaged teacher file leaves the one default teacher. */
  CHECK(kv.LoadTeacherFile("/nonexistent/Teachers.kvt") == -1);
  CHECK(kv.GetTeacherCount() == 1 && kv.GetTeacherName(0, name, 63) == 0);
  CHECK(strcmp(name, "RPROP") == 0);
}

/* Builds the XOR net and lesson (as the header's example does). */
static void BuildXor(void) {
  int p;
  kv.AddInput(0, 0, "a");
  kv.AddInput(120, 0, "b");
  kv.AddHidden(0, 120, "h");
  kv.AddHidden(120, 120, "h");
  kv.AddHidden(240, 120, "h");
  kv.AddOutput(60, 240, "x");
  CHECK(kv.SelectNeuronsByName("a", 0, 0) == 1 && kv.SelectNeuronsByName("b", 1, 0) == 1);
  kv.ExtraSelection();
  CHECK(kv.SelectNeuronsByName("h", 0, 1) == 3);
  kv.ConnectFromExtra();
  kv.ExtraSelection();
  CHECK(kv.SelectNeuronsByName("x", 0, 0) == 1);
  kv.ConnectFromExtra();
  CHECK(kv.GetHiddenLayerCount() == 1 && kv.GetHiddenCount(0) == 3);

  CHECK(kv.NamesFromNet() == 0);
  CHECK(kv.GetLessonInputCount() == 2 && kv.GetLessonOutputCount() == 1);
  for (p = 0; p < 4; ++p) {
    if (p >= kv.GetLessonSize())
      kv.AddPattern();
    CHECK(kv.SelectPattern(p) == 0);
    CHECK(kv.SetPatternInput(0, kXor[p][0]) == 0 && kv.SetPatternInput(1, kXor[p][1]) == 0);
    CHECK(kv.SetPatternOutput(0, kXor[p][2]) == 0);
  }
  CHECK(kv.GetLessonSize() == 4);
}

/* An empty training lesson stops the step with an error code. */
static void TestEmptyLesson(void) {
  while (kv.GetLessonSize() > 0)
    CHECK(kv.DeletePattern() == 0);
  CHECK(kv.GetSelectedPattern() == -1);
  int code = kv.TeachStep();
  CHECK(code >= KV_TR_LESSON_FORMAT);
}

static void TestNetErrLesson(void) {
  CHECK(kv.SetLessonCount(2) == 0);
  CHECK(kv.SelectNetErrLesson(2) == -1);
  CHECK(kv.SelectNetErrLesson(1) == 0 && kv.GetSelectedNetErrLesson() == 1);
  CHECK(kv.SelectNetErrLesson(-1) == 0);
  CHECK(kv.GetSelectedNetErrLesson() == kv.GetSelectedLesson());
  CHECK(kv.SelectLesson(1) == 0 && kv.GetSelectedNetErrLesson() == 1);
  CHECK(kv.SelectLesson(0) == 0 && kv.GetSelectedNetErrLesson() == 0);
  CHECK(kv.SetLessonCount(1) == 0);
}

/* A teacher file whose selected index lies outside its list selects the
 * first teacher; a damaged one leaves the default teacher (the trained net
 * and lesson are in place, so that a selected teacher can step). */
static void TestTeacherFileIndex(const char *dir) {
  unsigned char bytes[4096];
  char path[512];
  size_t size;
  int32_t bad[] = {5, -1, 1};
  size_t i;
  FILE *file = fopen(KV_XOR_TEACHERS, "rb");
  CHECK(file != NULL);
  if (!file)
    return;
  size = fread(bytes, 1, sizeof bytes, file);
  fclose(file);
  Path(path, sizeof path, dir, "index.kvt");
  for (i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
    memcpy(bytes, &bad[i], 4);
    file = fopen(path, "wb");
    CHECK(file && fwrite(bytes, 1, size, file) == size && fclose(file) == 0);
    CHECK(kv.LoadTeacherFile(path) == 0 && kv.GetTeacherCount() == 1);
    CHECK(kv.TeachStep() != KV_TR_NOT_COMPATIBLE);
  }
  file = fopen(path, "wb");
  CHECK(file && fwrite(bytes, 1, size / 2, file) == size / 2 && fclose(file) == 0);
  CHECK(kv.LoadTeacherFile(path) == -1 && kv.GetTeacherCount() == 1);
  CHECK(kv.TeachStep() != KV_TR_NOT_COMPATIBLE);
}

static int Train(const char *dir) {
  char netFile[512], lessonFile[512], outFile[512];
  double out[4];
  int tries, steps, code = KV_TR_OK;
  FILE *file;

  KvLoad();
  TestTeacherList();
  CHECK(kv.GetLastNetError() == -1.0);
  BuildXor();
  TestNetErrLesson();
  CHECK(kv.LoadTeacherFile(KV_XOR_TEACHERS) == 0);
  /* A run stuck in a local minimum starts again from new weights. */
  for (tries = 0; tries < 10 && code != KV_TR_TARGET_NET_ERROR_REACHED; ++tries) {
    kv.RandomizeNet();
    kv.StopTeaching();
    for (steps = 0; (code = kv.TeachStep()) == KV_TR_OK && steps < 1000; ++steps)
      ;
  }
  CHECK(code == KV_TR_TARGET_NET_ERROR_REACHED);
  CHECK(kv.GetLastNetError() >= 0.0 && kv.GetLastNetError() <= 1e-4);
  XorOutputs(out);
  CHECK(out[0] < 0.1 && out[1] > 0.9 && out[2] > 0.9 && out[3] < 0.1);

  Path(netFile, sizeof netFile, dir, "xor.kvn");
  Path(lessonFile, sizeof lessonFile, dir, "xor.kvl");
  Path(outFile, sizeof outFile, dir, "outputs.bin");
  CHECK(kv.SaveNetAs(netFile) == 0);
  CHECK(kv.SaveLesson() == -1); /* no file name yet */
  CHECK(kv.SaveLessonAs(lessonFile) == 0);
  CHECK(kv.SaveLesson() == 0);
  /* The outputs after a reset, as the fresh process computes them. */
  kv.ResetNet();
  XorOutputs(out);
  file = fopen(outFile, "wb");
  CHECK(file && fwrite(out, sizeof out, 1, file) == 1 && fclose(file) == 0);

  TestTeacherFileIndex(dir);
  TestEmptyLesson();
  KvUnload();
  return KvReport();
}

/* A think over the lesson right after loading binds only the lesson's
 * inputs; the teach steps that follow must still teach: the net error is
 * counted and falls, and no step reports success without teaching. */
static void TestThinkLessonThenTeach(void) {
  double first, last;
  int steps, code;

  CHECK(kv.LoadTeacherFile(KV_XOR_TEACHERS) == 0);
  kv.RandomizeNet();
  CHECK(kv.ThinkLesson() == 0);
  code = kv.TeachStep();
  CHECK(code == KV_TR_OK);
  first = kv.GetLastNetError();
  CHECK(first >= 0.0);
  for (steps = 0; steps < 300 && (code = kv.TeachStep()) == KV_TR_OK; ++steps)
    ;
  CHECK(code == KV_TR_OK || code == KV_TR_TARGET_NET_ERROR_REACHED);
  last = kv.GetLastNetError();
  CHECK(last >= 0.0 && last < first);
  kv.StopTeaching();
  CHECK(kv.GetLastNetError() == last);
}

static int Verify(const char *dir) {
  char netFile[512], lessonFile[512], outFile[512];
  double expected[4], out[4], value;
  int p;
  FILE *file;

  Path(netFile, sizeof netFile, dir, "xor.kvn");
  Path(lessonFile, sizeof lessonFile, dir, "xor.kvl");
  Path(outFile, sizeof outFile, dir, "outputs.bin");
  file = fopen(outFile, "rb");
  CHECK(file && fread(expected, sizeof expected, 1, file) == 1);
  if (file)
    fclose(file);

  KvLoad();
  CHECK(kv.LoadNet(netFile) == 0);
  CHECK(kv.LoadLesson(lessonFile) == 0);
  CHECK(kv.GetLessonSize() == 4 && kv.GetSelectedPattern() == 0);
  for (p = 0; p < 4; ++p) {
    CHECK(kv.SelectPattern(p) == 0);
    CHECK(kv.GetPatternInput(1, &value) == 0 && value == kXor[p][1]);
    CHECK(kv.GetPatternOutput(0, &value) == 0 && value == kXor[p][2]);
  }
  XorOutputs(out);
  CHECK(memcmp(out, expected, sizeof out) == 0);
  KvUnload();

  KvLoad();
  CHECK(kv.LoadNet(netFile) == 0);
  CHECK(kv.LoadLesson(lessonFile) == 0);
  TestThinkLessonThenTeach();
  KvUnload();
  return KvReport();
}

int main(int argc, char **argv) {
  char dir[] = "/tmp/kv_teach_XXXXXX";
  int status = 0;
  pid_t child;

  if (argc == 3 && strcmp(argv[1], "verify") == 0)
    return Verify(argv[2]);
  if (!mkdtemp(dir))
    return 100;
  if (Train(dir) != 0)
    return 1;
  /* A fresh process loads what this one saved. */
  child = fork();
  if (child == 0) {
    execl("/proc/self/exe", argv[0], "verify", dir, (char *)NULL);
    _exit(102);
  }
  CHECK(child > 0 && waitpid(child, &status, 0) == child);
  CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  {
    char command[600];
    snprintf(command, sizeof command, "rm -rf %s", dir);
    CHECK(system(command) == 0);
  }
  return KvReport();
}
