/*===- HostLessonTest.c - Lessons, files, CSV, recording and editing ------===*\
 *
 * The lesson exports from a C host: the lesson file compared byte for byte
 * with a record built here from its layout, the CSV exports compared with
 * their layout, failed loads that change nothing, patterns, separators,
 * recording, derived lessons, and the selection and editing exports.
 *
\*===----------------------------------------------------------------------===*/
#define _GNU_SOURCE
#include "HostSupport.h"

#include <unistd.h>

static char gDir[] = "/tmp/kv_lesson_XXXXXX";

static const char *InDir(const char *name) {
  static char path[4][512];
  static int next;
  char *buf = path[next++ % 4];
  snprintf(buf, 512, "%s/%s", gDir, name);
  return buf;
}

/*--- A byte builder for the expected file contents --------------------------*/

typedef struct {
  unsigned char data[4096];
  size_t size;
} SBytes;

static void Put(SBytes *b, const void *bytes, size_t n) {
  memcpy(b->data + b->size, bytes, n);
  b->size += n;
}
static void U8(SBytes *b, unsigned v) {
  unsigned char c = (unsigned char)v;
  Put(b, &c, 1);
}
static void U16(SBytes *b, unsigned v) {
  U8(b, v & 0xFF);
  U8(b, v >> 8);
}
static void U32(SBytes *b, unsigned long v) {
  U16(b, (unsigned)(v & 0xFFFF));
  U16(b, (unsigned)(v >> 16));
}
static void F64(SBytes *b, double v) { Put(b, &v, 8); }
/* A string below 255 bytes: its length byte, then its bytes. */
static void Str(SBytes *b, const char *s) {
  U8(b, (unsigned)strlen(s));
  Put(b, s, strlen(s));
}
static void Text(SBytes *b, const char *s) { Put(b, s, strlen(s)); }

static int ReadFile(const char *path, SBytes *b) {
  FILE *file = fopen(path, "rb");
  if (!file)
    return -1;
  b->size = fread(b->data, 1, sizeof b->data, file);
  fclose(file);
  return 0;
}

static int SameBytes(const SBytes *actual, const SBytes *expected) {
  size_t i;
  if (actual->size != expected->size) {
    fprintf(stderr, "size %zu, expected %zu\n", actual->size, expected->size);
    return 0;
  }
  for (i = 0; i < actual->size; ++i)
    if (actual->data[i] != expected->data[i]) {
      fprintf(stderr, "byte %zu: %02x, expected %02x\n", i, actual->data[i], expected->data[i]);
      return 0;
    }
  return 1;
}

static void WriteText(const char *path, const char *text) {
  FILE *file = fopen(path, "wb");
  CHECK(file && fputs(text, file) >= 0 && fclose(file) == 0);
}

/*--- The small lesson --------------------------------------------------------*/

/* The current lesson becomes: input x, outputs y and z, patterns
 * (0.5 | 1, -1) and (-0.25 | 0, 2). */
static void MakeSmallLesson(void) {
  CHECK(kv.SetLessonInputCount(1) == 0 && kv.SetLessonOutputCount(2) == 0);
  CHECK(kv.SetLessonInputName(0, "x") == 0);
  CHECK(kv.SetLessonOutputName(0, "y") == 0 && kv.SetLessonOutputName(1, "z") == 0);
  while (kv.GetLessonSize() < 2)
    kv.AddPattern();
  CHECK(kv.SelectPattern(0) == 0);
  CHECK(kv.SetPatternInput(0, 0.5) == 0);
  CHECK(kv.SetPatternOutput(0, 1.0) == 0 && kv.SetPatternOutput(1, -1.0) == 0);
  CHECK(kv.SelectPattern(1) == 0);
  CHECK(kv.SetPatternInput(0, -0.25) == 0);
  CHECK(kv.SetPatternOutput(0, 0.0) == 0 && kv.SetPatternOutput(1, 2.0) == 0);
}

/* The plain lesson file of the small lesson: tag, then the lesson record. */
static void SmallLessonFile(SBytes *b) {
  b->size = 0;
  U32(b, 0x5AA5A55AUL);
  Str(b, "New Lesson");
  Str(b, "---");
  U16(b, 2); /* patterns */
  U16(b, 0xFFFF); /* new class record: schema, name */
  U16(b, 3);
  U16(b, 9);
  Text(b, "CInOutSet");
  Str(b, "New Pattern");
  Str(b, "---");
  U16(b, 1);
  F64(b, 0.5);
  U16(b, 2);
  F64(b, 1.0);
  F64(b, -1.0);
  U16(b, 0x8001); /* the class stored before */
  Str(b, "New Pattern");
  Str(b, "---");
  U16(b, 1);
  F64(b, -0.25);
  U16(b, 2);
  F64(b, 0.0);
  F64(b, 2.0);
  U16(b, 1); /* input names */
  Str(b, "x");
  U16(b, 2); /* output names */
  Str(b, "y");
  Str(b, "z");
  U32(b, 3); /* record version, out data on */
  U8(b, 0);
}

static void TestLessonFile(void) {
  SBytes actual, expected;
  CHECK(kv.SaveLesson() == -1); /* the default lesson has no file name */
  CHECK(kv.SaveLessonAs(InDir("small.kvl")) == 0);
  SmallLessonFile(&expected);
  CHECK(ReadFile(InDir("small.kvl"), &actual) == 0 && SameBytes(&actual, &expected));

  /* A failed load changes nothing: not the lesson, not its file name. */
  WriteText(InDir("broken.kvl"), "\x5A\xA5\xA5\x5A\x0AThis is no lesson");
  CHECK(kv.LoadLesson(InDir("missing.kvl")) == -1);
  CHECK(kv.LoadLesson(InDir("broken.kvl")) == -1);
  CHECK(kv.GetLessonSize() == 2 && kv.GetLessonInputCount() == 1);
  CHECK(kv.SaveLesson() == 0);
  CHECK(ReadFile(InDir("small.kvl"), &actual) == 0 && SameBytes(&actual, &expected));

  /* An encrypted file opens only with the file-open password. */
  CHECK(kv.SetLessonFilePwd("") == -1);
  CHECK(kv.SetLessonFilePwd("12345678901234567890123456789012") == -1);
  /* The longest password the exports take, 31 bytes. */
  CHECK(kv.SetLessonFilePwd("1234567890123456789012345678901") == 0);
  CHECK(kv.SaveLessonAs(InDir("longest.kvl")) == 0);
  CHECK(kv.SetFileOpenPwd("1234567890123456789012345678901") == 0);
  CHECK(kv.LoadLesson(InDir("longest.kvl")) == 0);
  kv.RemoveFileOpenPwd();
  CHECK(kv.SetLessonFilePwd("secret") == 0);
  CHECK(kv.SaveLessonAs(InDir("secret.kvl")) == 0);
  kv.RemoveLessonFilePwd();
  CHECK(kv.LoadLesson(InDir("secret.kvl")) == -1);
  CHECK(kv.SetFileOpenPwd("wrong") == 0 && kv.LoadLesson(InDir("secret.kvl")) == -1);
  CHECK(kv.SetFileOpenPwd("secret") == 0 && kv.LoadLesson(InDir("secret.kvl")) == 0);
  kv.RemoveFileOpenPwd();
  CHECK(kv.GetLessonSize() == 2 && kv.GetSelectedPattern() == 0);

  /* The plain file reads back into the same lesson. */
  CHECK(kv.LoadLesson(InDir("small.kvl")) == 0);
  CHECK(kv.SaveLessonAs(InDir("again.kvl")) == 0);
  CHECK(ReadFile(InDir("again.kvl"), &actual) == 0 && SameBytes(&actual, &expected));
}

static void TestCsv(void) {
  SBytes actual, expected;
  const char *sectioned =
      "Sectioned CSV File\r\n\r\n"
      "[<LESSON START>]\r\n\r\n"
      "[<INFO HEADER>]\r\nThis file represents a Kelvanor Lesson.\r\n\r\n"
      "[<LESSON NAME>]\r\nNew Lesson\r\n\r\n"
      "[<LESSON COMMENT>]\r\n---\r\n\r\n"
      "[<INPUTS>]\r\nx\r\n\r\n"
      "[<OUTPUTS>]\r\ny;z\r\n\r\n"
      "[<PATTERN FORMAT INFO>]\r\nx;y;z\r\n\r\n"
      "[<PATTERNS>]\r\n0.5;1;-1\r\n-0.25;0;2\r\n\r\n"
      "[<PATTERN NAMES>]\r\nNew Pattern\r\nNew Pattern\r\n\r\n"
      "[<PATTERN COMMENTS>]\r\n---\r\n---\r\n\r\n"
      "[<END>]\r\n";
  size_t skip = 0;
  int lines = 0;

  CHECK(kv.SetCsvFileSeparators(";", ".") == 0);
  CHECK(kv.ExportLesson(InDir("small.csv"), 0) == 0);
  CHECK(ReadFile(InDir("small.csv"), &actual) == 0);
  /* Two lines of the program's About text come first. */
  while (skip < actual.size && lines < 2)
    if (actual.data[skip++] == '\n')
      ++lines;
  CHECK(lines == 2 && skip > 4);
  expected.size = 0;
  Text(&expected, sectioned);
  actual.size -= skip;
  memmove(actual.data, actual.data + skip, actual.size);
  CHECK(SameBytes(&actual, &expected));

  struct {
    int (*run)(const char *, int);
    const char *text;
  } raw[] = {
      {kv.ExportLessonRaw, "x;y;z\r\n0.5;1;-1\r\n-0.25;0;2\r\n"},
      {kv.ExportLessonInputsRaw, "x\r\n0.5\r\n-0.25\r\n"},
      {kv.ExportLessonOutputsRaw, "y;z\r\n1;-1\r\n0;2\r\n"},
  };
  size_t i;
  for (i = 0; i < sizeof raw / sizeof raw[0]; ++i) {
    CHECK(raw[i].run(InDir("raw.csv"), 0) == 0);
    expected.size = 0;
    Text(&expected, raw[i].text);
    CHECK(ReadFile(InDir("raw.csv"), &actual) == 0 && SameBytes(&actual, &expected));
  }

  /* Imports read the files back; a failed import changes nothing. */
  double value;
  CHECK(kv.SetLessonCount(2) == 0 && kv.SelectLesson(1) == 0);
  CHECK(kv.ImportLesson(InDir("small.csv")) == 0);
  CHECK(kv.GetLessonSize() == 2 && kv.GetLessonOutputCount() == 2);
  CHECK(kv.SelectPattern(1) == 0 && kv.GetPatternOutput(1, &value) == 0 && value == 2.0);
  WriteText(InDir("bad.csv"), "x;y\r\nnot;numbers\r\n");
  CHECK(kv.ImportLessonRaw(InDir("bad.csv")) == -1);
  CHECK(kv.ImportLessonRaw(InDir("missing.csv")) == -1);
  CHECK(kv.GetLessonSize() == 2 && kv.GetLessonInputCount() == 1);
  WriteText(InDir("in.csv"), "x;y;z\r\n1.5;3;4\r\n");
  CHECK(kv.ImportLessonRaw(InDir("in.csv")) == 0);
  CHECK(kv.GetLessonSize() == 1 && kv.SelectPattern(0) == 0);
  CHECK(kv.GetPatternInput(0, &value) == 0 && value == 1.5);
  CHECK(kv.SelectLesson(0) == 0 && kv.SetLessonCount(1) == 0);
}

static void TestPatternsAndLessons(void) {
  char name[32];
  double value = 7.0;
  int i;
  CHECK(kv.GetLessonCount() == 1);
  CHECK(kv.SetLessonCount(0) == -1 && kv.SetLessonCount(-5) == -1);
  CHECK(kv.GetLessonInputCount() == 10 && kv.GetLessonOutputCount() == 10);
  CHECK(kv.GetLessonInputName(9, name, 31) == 0 && strcmp(name, "In 10") == 0);
  CHECK(kv.SetLessonCount(3) == 0 && kv.GetLessonCount() == 3);
  CHECK(kv.GetLessonInputCount() == 10); /* the first lesson is unchanged */
  CHECK(kv.SelectLesson(-1) == -1 && kv.SelectLesson(3) == -1 && kv.GetSelectedLesson() == 0);
  CHECK(kv.SetLessonCount(1) == 0);

  /* Five patterns, the third selected: deleting it selects the second. */
  while (kv.GetLessonSize() < 5)
    kv.AddPattern();
  CHECK(kv.SelectPattern(2) == 0 && kv.DeletePattern() == 0);
  CHECK(kv.GetLessonSize() == 4 && kv.GetSelectedPattern() == 1);
  while (kv.GetLessonSize() > 0)
    CHECK(kv.DeletePattern() == 0);
  CHECK(kv.DeletePattern() == -1 && kv.GetSelectedPattern() == -1);
  CHECK(kv.GetPatternInput(0, &value) == -1 && value == 7.0);
  CHECK(kv.SetPatternInput(0, 1.0) == -1);
  kv.AddPattern();
  CHECK(kv.GetSelectedPattern() == 0);
  CHECK(kv.GetPatternInput(10, &value) == -1 && kv.GetPatternInput(-1, &value) == -1);
  CHECK(kv.GetPatternInput(0, NULL) == -1);

  /* New columns are named after their number. */
  CHECK(kv.SetLessonInputCount(12) == 0);
  CHECK(kv.GetLessonInputName(11, name, 31) == 0 && strcmp(name, "In 12") == 0);
  CHECK(kv.SetLessonOutputCount(11) == 0);
  CHECK(kv.GetLessonOutputName(10, name, 31) == 0 && strcmp(name, "Out 11") == 0);
  for (i = 0; i < 2; ++i)
    CHECK(kv.EnableLessonOutData(i) == 0);
  while (kv.GetLessonSize() > 1)
    CHECK(kv.DeletePattern() == 0);
}

/* Many lessons at once: the count is set in time in proportion to it (each
 * new lesson used to search the whole list again for every lesson it knew,
 * so that 50,000 lessons took hours), and going back frees them. */
static void TestManyLessons(void) {
  CHECK(kv.SetLessonCount(50000) == 0 && kv.GetLessonCount() == 50000);
  CHECK(kv.SelectLesson(49999) == 0 && kv.GetSelectedLesson() == 49999);
  CHECK(kv.SelectLesson(0) == 0 && kv.SetLessonCount(1) == 0 && kv.GetLessonCount() == 1);
  CHECK(kv.SetLessonCount(50000) == 0 && kv.GetLessonCount() == 50000);
  CHECK(kv.SetLessonCount(1) == 0);
}

static void TestSeparatorsAndFft(void) {
  char list[2] = "?", dec[2] = "?";
  struct {
    const char *list, *dec;
    int result;
  } cases[] = {{";", ",", 0}, {",", ",", -1}, {" ", ".", -1}, {";", ";", -1},
               {";", "-", -1}, {";;", ".", -1}, {"", ".", -1}, {NULL, ".", -1}};
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    CHECK(kv.SetCsvFileSeparators(cases[i].list, cases[i].dec) == cases[i].result);
  CHECK(kv.GetCsvFileSeparators(list, dec) == 0 && strcmp(list, ";") == 0 && strcmp(dec, ",") == 0);
  CHECK(kv.GetCsvFileSeparators(NULL, dec) == -1);
  CHECK(kv.SetCsvFileSeparators(";", ".") == 0);

  CHECK(kv.GetFftFrequency(5, 0.5) == 10.0);
  CHECK(kv.GetFftFrequency(5, 0) == -1.0);
  CHECK(kv.GetFftFrequency(-1, 1.0) == -1.0); /* never taken as a huge unsigned */
}

static void TestDerivedLessons(void) {
  int p, i, count;
  /* Four patterns of four inputs each. */
  CHECK(kv.SetLessonInputCount(4) == 0 && kv.SetLessonOutputCount(1) == 0);
  while (kv.GetLessonSize() < 4)
    kv.AddPattern();
  for (p = 0; p < 4; ++p) {
    CHECK(kv.SelectPattern(p) == 0);
    for (i = 0; i < 4; ++i)
      CHECK(kv.SetPatternInput(i, (p + 1) * (i % 2 ? 1.0 : -1.0)) == 0);
  }
  count = kv.GetLessonCount();
  CHECK(kv.CreateAverageLesson(0) == -1 && kv.CreateAverageLesson(5) == -1);
  CHECK(kv.GetLessonCount() == count);
  CHECK(kv.CreateAverageLesson(2) == 0 && kv.GetLessonCount() == count + 1);
  CHECK(kv.GetSelectedLesson() == 0);
  CHECK(kv.SelectLesson(count) == 0 && kv.GetLessonInputCount() == 2 && kv.GetLessonSize() == 4);
  CHECK(kv.SelectLesson(0) == 0);
  CHECK(kv.CreateFftLesson(0, 0, 0, 0) == 0 && kv.GetLessonCount() == count + 2);
  CHECK(kv.CreateFftLesson(1, 1, -3, -1) == 0 && kv.GetLessonCount() == count + 3);
  CHECK(kv.CreateFftLesson(0, 0, 1000, 0) == -1 && kv.GetLessonCount() == count + 3);
  CHECK(kv.GetSelectedLesson() == 0);
  CHECK(kv.SetLessonCount(1) == 0);
}

/* A net of inputs a, b and output y, every input linked to y. */
static void BuildSmallNet(void) {
  kv.ClearNet();
  kv.AddInput(0, 0, "a");
  kv.AddInput(120, 0, "b");
  kv.AddOutput(60, 240, "y");
  kv.SelectAllInputs(0);
  kv.ExtraSelection();
  CHECK(kv.SelectNeuronsByName("y", 0, 0) == 1);
  kv.ConnectFromExtra();
  CHECK(kv.GetInputCount() == 2 && kv.GetOutputCount() == 1);
}

static void TestRecording(void) {
  int i, size;
  BuildSmallNet();
  CHECK(kv.SetLessonCount(2) == 0); /* lesson 1 takes the net's columns */
  CHECK(kv.SetRecordingType(2) == -1 && kv.SetRecordingType(-1) == -1);
  CHECK(kv.SetRecordingType(1) == 0 && kv.SetRecordingType(0) == 0);
  CHECK(kv.StartRecording(-1, 3) == -1 && kv.StartRecording(2, 3) == -1);
  CHECK(kv.StartRecording(1, 0) == -1);
  CHECK(kv.StartRecording(0, 3) == -1); /* lesson 0 does not fit the net */
  CHECK(kv.SelectLesson(1) == 0);
  size = kv.GetLessonSize();
  CHECK(kv.StartRecording(1, 3) == 0 && kv.GetLessonSize() == size);
  for (i = 0; i < 6; ++i)
    kv.ThinkStep();
  kv.StopRecording();
  CHECK(kv.GetLessonSize() == size + 2);
  kv.ThinkStep();
  CHECK(kv.GetLessonSize() == size + 2);

  /* A recording whose lesson is deleted records into the last lesson left,
   * here lesson 0, the current lesson (as the header says). */
  CHECK(kv.StartRecording(1, 1) == 0);
  CHECK(kv.SelectLesson(0) == 0 && kv.NamesFromNet() == 0);
  size = kv.GetLessonSize();
  CHECK(kv.SetLessonCount(1) == 0);
  kv.ThinkStep();
  kv.ThinkStep();
  CHECK(kv.GetLessonSize() == size + 2);
  kv.StopRecording();
  kv.ThinkStep();
  CHECK(kv.GetLessonSize() == size + 2);
}

/* Selects the link from input 0 to output 0 and reads it: 0 when it exists. */
static int OneLinkFromInput0ToOutput0(void) {
  SDllLinkProp link;
  kv.ClearExtraSelection();
  CHECK(kv.SelectOutput(0, 0) == 0);
  kv.ExtraSelection();
  CHECK(kv.SelectInput(0, 0) == 0);
  kv.SelectToExtra();
  return kv.GetSelectedLinkProp(&link);
}

static void TestEditing(void) {
  SDllLinkProp link;
  int x = -1, y = -1, links;
  kv.ClearNet();
  kv.AddHidden(-10, 100, "");
  kv.SelectAllUnresolved(0);
  CHECK(kv.GetSelectedNeuronPos(&x, &y) == 0);
  CHECK(x == 0 && y == 120);
  CHECK(kv.GetSelectedNeuronPos(NULL, &y) == -1);
  kv.MoveSelectedNeurons(60, 60);
  CHECK(kv.GetSelectedNeuronPos(&x, &y) == 0 && x == 60 && y == 180);
  kv.MoveSelectedNeurons(-100, 0); /* would leave the canvas: nothing */
  CHECK(kv.GetSelectedNeuronPos(&x, &y) == 0 && x == 60 && y == 180);
  kv.SetSelectedNeuronName("h0");
  CHECK(kv.SelectNeuronsByName("h0", 0, 0) == 1);

  /* Three sources to two targets: six links of length 1 and weight 0.5. */
  kv.ClearNet();
  kv.AddInput(0, 0, "s");
  kv.AddInput(60, 0, "s");
  kv.AddHidden(120, 0, "u");
  kv.AddOutput(0, 240, "t");
  kv.AddOutput(60, 240, "t");
  CHECK(kv.SelectNeuronsByName("t", 0, 1) == 2);
  kv.ExtraSelection();
  CHECK(kv.SelectNeuronsByName("s", 0, 1) == 2 && kv.SelectNeuronsByName("u", 1, 0) == 1);
  kv.ConnectToExtra();
  kv.SelectAllOutputs(0);
  kv.ExtraSelection();
  kv.SelectAllInputs(0);
  CHECK(kv.GetInputCount() == 2 && kv.GetOutputCount() == 2);
  kv.SelectAllHidden(1);
  kv.SelectToExtra();
  CHECK(kv.GetSelectedLinkProp(&link) == -1); /* six links selected */
  kv.SelectNeuronsByName("s", 0, 0);
  kv.SelectToExtra();
  kv.ClearSelection();
  /* Exactly one link from the first input to the first output. */
  CHECK(kv.SelectInput(0, 0) == 0);
  kv.ClearExtraSelection();
  CHECK(kv.SelectOutput(0, 0) == 0);
  kv.ExtraSelection();
  CHECK(kv.SelectInput(0, 0) == 0);
  kv.SelectToExtra();
  CHECK(kv.GetSelectedLinkProp(&link) == 0 && link.length == 1 && link.weight == 0.5);
  /* The same link seen from its target. */
  CHECK(kv.SelectInput(0, 0) == 0);
  kv.ExtraSelection();
  CHECK(kv.SelectOutput(0, 0) == 0);
  kv.SelectFromExtra();
  CHECK(kv.GetSelectedLinkProp(&link) == 0 && link.weight == 0.5);

  /* No link goes into an input neuron, and no second link joins two. */
  kv.SelectAllOutputs(0);
  kv.ExtraSelection();
  kv.SelectAllInputs(0);
  kv.ConnectFromExtra(); /* outputs to inputs: refused by the inputs */
  kv.SelectAllOutputs(0);
  kv.ClearExtraSelection();
  kv.SelectAllInputs(0);
  kv.ExtraSelection();
  kv.SelectAllOutputs(0);
  kv.ConnectFromExtra(); /* inputs to outputs again: all exist */
  /* Count the links from the inputs to the outputs. */
  kv.SelectAllInputs(0);
  kv.SelectToExtra();
  links = kv.GetSelectedLinkProp(&link);
  CHECK(links == -1);

  /* Deleting the neuron u takes its two links along. */
  CHECK(kv.SelectHiddenLayer(-1, 0) == -1);
  CHECK(kv.SelectHiddenLayer(kv.GetHiddenLayerCount(), 0) == -1);
  CHECK(kv.SelectNeuronsByName("u", 0, 0) == 1);
  kv.DeleteSelectedObjects();
  CHECK(kv.SelectNeuronsByName("u", 0, 0) == 0);
  CHECK(kv.GetInputCount() == 2 && kv.GetOutputCount() == 2);
  CHECK(kv.GetHiddenCountAll() == 0 && kv.GetUnresolvedCount() == 0);
  CHECK(OneLinkFromInput0ToOutput0() == 0);
  kv.SelectAllOutputs(0);
  kv.ExtraSelection();
  kv.SelectAllInputs(0);
  kv.SelectToExtra(); /* the four links from the inputs remain */
  kv.DeleteSelectedObjects();
  CHECK(OneLinkFromInput0ToOutput0() == -1);
  CHECK(kv.GetInputCount() == 2 && kv.GetOutputCount() == 2);
  CHECK(kv.SelectNeuronsByName("s", 0, 1) == 2);
  CHECK(kv.SelectNeuronsByName("X", 0, 0) == 0);
  CHECK(kv.GetSelectedNeuronPos(&x, &y) == -1); /* still the two neurons */
  CHECK(kv.SelectContext(0, 0) == -1 && kv.GetContextCount() == 0);
  kv.SelectAllContexts(0);
  CHECK(kv.GetSelectedNeuronPos(&x, &y) == -1);
  CHECK(kv.GetLastNetError() == -1.0);
}

int main(void) {
  char command[600];
  if (!mkdtemp(gDir))
    return 100;
  KvLoad();
  TestPatternsAndLessons();
  TestManyLessons();
  TestSeparatorsAndFft();
  MakeSmallLesson();
  TestLessonFile();
  TestCsv();
  TestDerivedLessons();
  TestRecording();
  TestEditing();
  KvUnload();
  snprintf(command, sizeof command, "rm -rf %s", gDir);
  CHECK(system(command) == 0);
  return KvReport();
}
