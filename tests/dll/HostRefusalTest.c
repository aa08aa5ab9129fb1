/*===- HostRefusalTest.c - Every refused call changes nothing -------------===*\
 *
 * One table of refused calls: bad indexes (-1 and the count), null pointers,
 * lengths of 0 and below, values out of range. Each must return -1 and leave
 * the library's state (as the read-only exports show it) and the caller's
 * buffers untouched. Also: a link record at the very end of a readable page
 * is read and written without touching the page beyond it.
 *
\*===----------------------------------------------------------------------===*/
#define _GNU_SOURCE
#include "HostSupport.h"

#include <limits.h>
#include <sys/mman.h>
#include <unistd.h>

/* What the read-only exports show of the library's state. */
typedef struct {
  int netCount, selectedNet, inputs, outputs, hiddenLayers, hidden0, hiddenAll, context;
  int unresolved, winner, gridX, gridY;
  double inAct[2], outAct, outOut, inLow[2], inHigh[2], outLow, outHigh;
  char inName[2][16], outName[16];
  int neuronPropResult, linkPropResult;
  SDllNeuronProp neuronProp;
  SDllLinkProp linkProp;
  /* Teachers, lessons, patterns, separators. */
  int teachers, lessons, lesson, netErrLesson, lessonSize, lessonIn, lessonOut, pattern;
  int posResult, posX, posY;
  double pattern0, lastNetError;
  char teacherName[16], lessonInName[16], lessonOutName[16], listSep[2], decSep[2];
} SKvState;

static void ReadState(SKvState *s) {
  memset(s, 0, sizeof *s);
  s->netCount = kv.GetNetCount();
  s->selectedNet = kv.GetSelectedNet();
  s->inputs = kv.GetInputCount();
  s->outputs = kv.GetOutputCount();
  s->hiddenLayers = kv.GetHiddenLayerCount();
  s->hidden0 = kv.GetHiddenCount(0);
  s->hiddenAll = kv.GetHiddenCountAll();
  s->context = kv.GetContextCount();
  s->unresolved = kv.GetUnresolvedCount();
  s->winner = kv.GetOutputWinnerNeuron();
  kv.GetGridPoint(89, 91, &s->gridX, &s->gridY);
  for (int i = 0; i < 2; ++i) {
    kv.GetInputAct(i, &s->inAct[i]);
    kv.GetInputActRange(i, &s->inLow[i], &s->inHigh[i]);
    kv.GetInputName(i, s->inName[i], 15);
  }
  kv.GetOutputAct(0, &s->outAct);
  kv.GetOutputOut(0, &s->outOut);
  kv.GetOutputActRange(0, &s->outLow, &s->outHigh);
  kv.GetOutputName(0, s->outName, 15);
  s->neuronPropResult = kv.GetSelectedNeuronProp(&s->neuronProp);
  s->linkPropResult = kv.GetSelectedLinkProp(&s->linkProp);
  s->teachers = kv.GetTeacherCount();
  kv.GetTeacherName(0, s->teacherName, 15);
  s->lessons = kv.GetLessonCount();
  s->lesson = kv.GetSelectedLesson();
  s->netErrLesson = kv.GetSelectedNetErrLesson();
  s->lessonSize = kv.GetLessonSize();
  s->lessonIn = kv.GetLessonInputCount();
  s->lessonOut = kv.GetLessonOutputCount();
  s->pattern = kv.GetSelectedPattern();
  kv.GetPatternInput(0, &s->pattern0);
  kv.GetLessonInputName(0, s->lessonInName, 15);
  kv.GetLessonOutputName(0, s->lessonOutName, 15);
  kv.GetCsvFileSeparators(s->listSep, s->decSep);
  s->lastNetError = kv.GetLastNetError();
  s->posResult = kv.GetSelectedNeuronPos(&s->posX, &s->posY);
}

/* The selections the cases start from. */
enum { kOneNeuron, kTwoNeurons, kNothing, kOneLink };

static void Arrange(int selection) {
  kv.ClearSelection();
  kv.ClearExtraSelection();
  switch (selection) {
  case kOneNeuron:
    CHECK(kv.SelectOutput(0, 0) == 0);
    kv.ExtraSelection();
    CHECK(kv.SelectHidden(0, 0, 0) == 0);
    break;
  case kTwoNeurons:
    CHECK(kv.SelectInput(0, 0) == 0 && kv.SelectOutput(0, 1) == 0);
    break;
  case kOneLink:
    CHECK(kv.SelectOutput(0, 0) == 0);
    kv.ExtraSelection();
    CHECK(kv.SelectHidden(0, 1, 0) == 0);
    kv.SelectToExtra();
    break;
  default:
    break;
  }
}

/* Caller buffers, refilled with sentinels before every case. */
static char buf[32];
static double d1, d2;
static int i1, i2;
static SDllNeuronProp neuronRecord;
static SDllLinkProp linkRecord;
static SDllNeuronProp validNeuron;
static SDllLinkProp validLink;
/* Passwords of one byte more than the exports take (ASCII, and 16 letters
 * of two bytes each in UTF-8), and the longest ones they take. */
static const char kPassword32[] = "0123456789abcdef0123456789abcdef";
static const char kPasswordUtf8_32[] =
    "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96"
    "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96";
static const char kPassword31[] = "0123456789abcdef0123456789abcde";
static const char kPasswordUtf8_31[] =
    "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96"
    "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96p";

static void FillSentinels(void) {
  memset(buf, 0x5a, sizeof buf);
  d1 = d2 = 12345.0;
  i1 = i2 = -4242;
  memset(&neuronRecord, 0x5a, sizeof neuronRecord);
  memset(&linkRecord, 0x5a, sizeof linkRecord);
}

static int SentinelsIntact(void) {
  SDllNeuronProp n;
  SDllLinkProp l;
  memset(&n, 0x5a, sizeof n);
  memset(&l, 0x5a, sizeof l);
  for (size_t i = 0; i < sizeof buf; ++i)
    if (buf[i] != 0x5a)
      return 0;
  return d1 == 12345.0 && d2 == 12345.0 && i1 == -4242 && i2 == -4242 &&
         memcmp(&n, &neuronRecord, sizeof n) == 0 && memcmp(&l, &linkRecord, sizeof l) == 0;
}

/* A valid neuron record with one field out of range (field k). */
static const SDllNeuronProp *BadNeuron(int k) {
  static SDllNeuronProp p;
  p = validNeuron;
  switch (k) {
  case 0: p.width = 14; break;
  case 1: p.width = 30001; break;
  case 2: p.actFunc = 14; break;
  case 3: p.actFunc = -1; break;
  case 4: p.inputFunc = 5; break;
  case 5: p.inputFunc = -1; break;
  case 6: p.outputFireLevel = 2; break;
  case 7: p.outputRecovTime = 0; break;
  case 8: p.outputRecovTime = 100001; break;
  case 9: p.actSustain = 1.5; break;
  case 10: p.actSustain = -0.1; break;
  case 11: p.actSustain = NAN; break;
  case 12: p.fireThresLow = 1.0; p.fireThresHi = 0.5; break;
  case 13: p.fireThresHi = NAN; break;
  case 14: p.leakage = -1.0; break;
  case 15: p.leakage = NAN; break;
  case 16: p.binDiffSlope = -0.5; break;
  default: break;
  }
  return &p;
}

/* A valid link record with length `length`. */
static const SDllLinkProp *LinkOfLength(int length) {
  static SDllLinkProp p;
  p = validLink;
  p.length = length;
  return &p;
}

/* The table: X(selection, call). Every call must return -1. */
#define REFUSALS(X)                                                                    \
  X(kOneNeuron, kv.DeleteNet(0))                                                       \
  X(kOneNeuron, kv.DeleteNet(-1))                                                      \
  X(kOneNeuron, kv.DeleteNet(2))                                                       \
  X(kOneNeuron, kv.SelectNet(-1))                                                      \
  X(kOneNeuron, kv.SelectNet(2))                                                       \
  X(kOneNeuron, kv.GetVersionInfo(NULL, 8))                                            \
  X(kOneNeuron, kv.GetVersionInfo(buf, 0))                                             \
  X(kOneNeuron, kv.GetVersionInfo(buf, -1))                                            \
  X(kOneNeuron, kv.GetVersionInfo(buf, INT_MIN))                                       \
  X(kOneNeuron, kv.GetInputName(-1, buf, 8))                                           \
  X(kOneNeuron, kv.GetInputName(2, buf, 8))                                            \
  X(kOneNeuron, kv.GetInputName(0, NULL, 8))                                           \
  X(kOneNeuron, kv.GetInputName(0, buf, 0))                                            \
  X(kOneNeuron, kv.GetInputName(0, buf, -5))                                           \
  X(kOneNeuron, kv.GetOutputName(-1, buf, 8))                                          \
  X(kOneNeuron, kv.GetOutputName(1, buf, 8))                                           \
  X(kOneNeuron, kv.GetOutputName(0, NULL, 8))                                          \
  X(kOneNeuron, kv.GetOutputName(0, buf, 0))                                           \
  X(kOneNeuron, kv.GetOutputName(0, buf, -1))                                          \
  X(kOneNeuron, kv.ApplyInputAct(-1, 0.5))                                             \
  X(kOneNeuron, kv.ApplyInputAct(2, 0.5))                                              \
  X(kOneNeuron, kv.GetInputAct(-1, &d1))                                               \
  X(kOneNeuron, kv.GetInputAct(2, &d1))                                                \
  X(kOneNeuron, kv.GetInputAct(0, NULL))                                               \
  X(kOneNeuron, kv.GetOutputAct(-1, &d1))                                              \
  X(kOneNeuron, kv.GetOutputAct(1, &d1))                                               \
  X(kOneNeuron, kv.GetOutputAct(0, NULL))                                              \
  X(kOneNeuron, kv.GetOutputOut(-1, &d1))                                              \
  X(kOneNeuron, kv.GetOutputOut(1, &d1))                                               \
  X(kOneNeuron, kv.GetOutputOut(0, NULL))                                              \
  X(kOneNeuron, kv.GetInputActRange(-1, &d1, &d2))                                     \
  X(kOneNeuron, kv.GetInputActRange(2, &d1, &d2))                                      \
  X(kOneNeuron, kv.GetInputActRange(0, NULL, &d2))                                     \
  X(kOneNeuron, kv.GetInputActRange(0, &d1, NULL))                                     \
  X(kOneNeuron, kv.GetOutputActRange(-1, &d1, &d2))                                    \
  X(kOneNeuron, kv.GetOutputActRange(1, &d1, &d2))                                     \
  X(kOneNeuron, kv.GetOutputActRange(0, NULL, &d2))                                    \
  X(kOneNeuron, kv.GetOutputActRange(0, &d1, NULL))                                    \
  X(kOneNeuron, kv.SetInputActRange(-1, 0.0, 1.0))                                     \
  X(kOneNeuron, kv.SetInputActRange(2, 0.0, 1.0))                                      \
  X(kOneNeuron, kv.SetInputActRange(0, 1.0, 1.0))                                      \
  X(kOneNeuron, kv.SetInputActRange(0, 2.0, 1.0))                                      \
  X(kOneNeuron, kv.SetInputActRange(0, NAN, 1.0))                                      \
  X(kOneNeuron, kv.SetInputActRange(0, 0.0, NAN))                                      \
  X(kOneNeuron, kv.SetOutputActRange(-1, 0.0, 1.0))                                    \
  X(kOneNeuron, kv.SetOutputActRange(1, 0.0, 1.0))                                     \
  X(kOneNeuron, kv.SetOutputActRange(0, 1.0, 1.0))                                     \
  X(kOneNeuron, kv.SetOutputActRange(0, 2.0, 1.0))                                     \
  X(kOneNeuron, kv.SetOutputActRange(0, NAN, 1.0))                                     \
  X(kOneNeuron, kv.GetGridPoint(0, 0, NULL, &i2))                                      \
  X(kOneNeuron, kv.GetGridPoint(0, 0, &i1, NULL))                                      \
  X(kOneNeuron, kv.SetFileOpenPwd(NULL))                                               \
  X(kOneNeuron, kv.SetFileOpenPwd(""))                                                 \
  X(kOneNeuron, kv.SetFileOpenPwd(kPassword32))                                        \
  X(kOneNeuron, kv.SetFileOpenPwd(kPasswordUtf8_32))                                   \
  X(kOneNeuron, kv.SetNetFilePwd(NULL))                                                \
  X(kOneNeuron, kv.SetNetFilePwd(""))                                                  \
  X(kOneNeuron, kv.SetNetFilePwd(kPassword32))                                         \
  X(kOneNeuron, kv.SetNetFilePwd(kPasswordUtf8_32))                                    \
  X(kOneNeuron, kv.SelectInput(-1, 0))                                                 \
  X(kOneNeuron, kv.SelectInput(-1, 1))                                                 \
  X(kOneNeuron, kv.SelectInput(2, 0))                                                  \
  X(kOneNeuron, kv.SelectOutput(-1, 0))                                                \
  X(kOneNeuron, kv.SelectOutput(1, 0))                                                 \
  X(kOneNeuron, kv.SelectHidden(-1, 0, 0))                                             \
  X(kOneNeuron, kv.SelectHidden(1, 0, 0))                                              \
  X(kOneNeuron, kv.SelectHidden(0, -1, 0))                                             \
  X(kOneNeuron, kv.SelectHidden(0, 2, 0))                                              \
  X(kOneNeuron, kv.SelectUnresolved(-1, 0))                                            \
  X(kOneNeuron, kv.SelectUnresolved(0, 0))                                             \
  X(kOneNeuron, kv.NamesToNet())                                                       \
  X(kOneNeuron, kv.ApplyPattern())                                                     \
  X(kOneNeuron, kv.ThinkLesson())                                                      \
  X(kOneNeuron, kv.GetSelectedNeuronProp(NULL))                                        \
  X(kOneNeuron, kv.SetSelectedNeuronProp(NULL))                                        \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(0)))                                \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(1)))                                \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(2)))                                \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(3)))                                \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(4)))                                \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(5)))                                \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(6)))                                \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(7)))                                \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(8)))                                \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(9)))                                \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(10)))                               \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(11)))                               \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(12)))                               \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(13)))                               \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(14)))                               \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(15)))                               \
  X(kOneNeuron, kv.SetSelectedNeuronProp(BadNeuron(16)))                               \
  X(kOneNeuron, kv.GetSelectedLinkProp(&linkRecord))                                   \
  X(kOneNeuron, kv.SetSelectedLinkProp(&validLink))                                    \
  X(kTwoNeurons, kv.GetSelectedNeuronProp(&neuronRecord))                              \
  X(kNothing, kv.GetSelectedNeuronProp(&neuronRecord))                                 \
  X(kNothing, kv.SetSelectedNeuronProp(&validNeuron))                                  \
  X(kNothing, kv.GetSelectedLinkProp(&linkRecord))                                     \
  X(kOneLink, kv.GetSelectedLinkProp(NULL))                                            \
  X(kOneLink, kv.SetSelectedLinkProp(NULL))                                            \
  X(kOneLink, kv.SetSelectedLinkProp(LinkOfLength(0)))                                 \
  X(kOneLink, kv.SetSelectedLinkProp(LinkOfLength(10001)))                             \
  X(kOneLink, kv.SetSelectedLinkProp(LinkOfLength(-1)))                                \
  X(kOneLink, kv.SetSelectedLinkProp(LinkOfLength(INT_MIN)))                           \
  X(kOneNeuron, kv.GetTeacherName(-1, buf, 8))                                         \
  X(kOneNeuron, kv.GetTeacherName(1, buf, 8))                                          \
  X(kOneNeuron, kv.GetTeacherName(INT_MIN, buf, 8))                                    \
  X(kOneNeuron, kv.GetTeacherName(0, NULL, 8))                                         \
  X(kOneNeuron, kv.GetTeacherName(0, buf, 0))                                          \
  X(kOneNeuron, kv.SelectTeacher("rprop"))                                             \
  X(kOneNeuron, kv.SelectTeacher(NULL))                                                \
  X(kOneNeuron, kv.SelectNetErrLesson(1))                                              \
  X(kOneNeuron, kv.SelectNetErrLesson(INT_MAX))                                        \
  X(kOneNeuron, kv.LoadLesson("/nonexistent/lesson.kvl"))                              \
  X(kOneNeuron, kv.LoadLesson(NULL))                                                   \
  X(kOneNeuron, kv.SaveLesson())                                                       \
  X(kOneNeuron, kv.ImportLesson("/nonexistent/lesson.csv"))                            \
  X(kOneNeuron, kv.ImportLessonRaw("/nonexistent/lesson.csv"))                         \
  X(kOneNeuron, kv.ImportLessonInputsRaw("/nonexistent/lesson.csv"))                   \
  X(kOneNeuron, kv.ImportLessonOutputsRaw("/nonexistent/lesson.csv"))                  \
  X(kOneNeuron, kv.ExportLesson("/nonexistent/lesson.csv", 0))                         \
  X(kOneNeuron, kv.ExportLessonRaw("/nonexistent/lesson.csv", -1))                     \
  X(kOneNeuron, kv.ExportLessonInputsRaw("/nonexistent/lesson.csv", 0))                \
  X(kOneNeuron, kv.ExportLessonOutputsRaw("/nonexistent/lesson.csv", 0))               \
  X(kOneNeuron, kv.SetLessonCount(0))                                                  \
  X(kOneNeuron, kv.SetLessonCount(INT_MIN))                                            \
  X(kOneNeuron, kv.SelectLesson(-1))                                                   \
  X(kOneNeuron, kv.SelectLesson(1))                                                    \
  X(kOneNeuron, kv.SetLessonInputCount(-1))                                            \
  X(kOneNeuron, kv.SetLessonInputCount(INT_MIN))                                       \
  X(kOneNeuron, kv.SetLessonInputCount(INT_MAX))                                       \
  X(kOneNeuron, kv.SetLessonOutputCount(-1))                                           \
  X(kOneNeuron, kv.SetLessonOutputCount(INT_MAX))                                      \
  X(kOneNeuron, kv.GetLessonInputName(-1, buf, 8))                                     \
  X(kOneNeuron, kv.GetLessonInputName(10, buf, 8))                                     \
  X(kOneNeuron, kv.GetLessonInputName(0, NULL, 8))                                     \
  X(kOneNeuron, kv.GetLessonOutputName(-1, buf, 8))                                    \
  X(kOneNeuron, kv.GetLessonOutputName(10, buf, 8))                                    \
  X(kOneNeuron, kv.GetLessonOutputName(0, buf, -1))                                    \
  X(kOneNeuron, kv.SetLessonInputName(-1, "n"))                                        \
  X(kOneNeuron, kv.SetLessonInputName(10, "n"))                                        \
  X(kOneNeuron, kv.SetLessonInputName(INT_MIN, "n"))                                   \
  X(kOneNeuron, kv.SetLessonOutputName(-1, "n"))                                       \
  X(kOneNeuron, kv.SetLessonOutputName(10, "n"))                                       \
  X(kOneNeuron, kv.SetLessonFilePwd(NULL))                                             \
  X(kOneNeuron, kv.SetLessonFilePwd(""))                                               \
  X(kOneNeuron, kv.SetLessonFilePwd(kPassword32))                                      \
  X(kOneNeuron, kv.SetLessonFilePwd(kPasswordUtf8_32))                                 \
  X(kOneNeuron, kv.SelectPattern(-1))                                                  \
  X(kOneNeuron, kv.SelectPattern(1))                                                   \
  X(kOneNeuron, kv.SelectPattern(INT_MIN))                                             \
  X(kOneNeuron, kv.GetPatternInput(-1, &d1))                                           \
  X(kOneNeuron, kv.GetPatternInput(10, &d1))                                           \
  X(kOneNeuron, kv.GetPatternInput(0, NULL))                                           \
  X(kOneNeuron, kv.GetPatternOutput(-1, &d1))                                          \
  X(kOneNeuron, kv.GetPatternOutput(10, &d1))                                          \
  X(kOneNeuron, kv.GetPatternOutput(0, NULL))                                          \
  X(kOneNeuron, kv.SetPatternInput(-1, 1.0))                                           \
  X(kOneNeuron, kv.SetPatternInput(10, 1.0))                                           \
  X(kOneNeuron, kv.SetPatternInput(INT_MIN, 1.0))                                      \
  X(kOneNeuron, kv.SetPatternOutput(-1, 1.0))                                          \
  X(kOneNeuron, kv.SetPatternOutput(10, 1.0))                                          \
  X(kOneNeuron, kv.CreateAverageLesson(0))                                             \
  X(kOneNeuron, kv.CreateAverageLesson(-1))                                            \
  X(kOneNeuron, kv.CreateAverageLesson(11))                                            \
  X(kOneNeuron, kv.CreateFftLesson(0, 1, 0, 0))                                        \
  X(kOneNeuron, kv.CreateFftLesson(0, 0, 100, 0))                                      \
  X(kOneNeuron, kv.StartRecording(-1, 1))                                              \
  X(kOneNeuron, kv.StartRecording(1, 1))                                               \
  X(kOneNeuron, kv.StartRecording(INT_MAX, 1))                                         \
  X(kOneNeuron, kv.StartRecording(0, 0))                                               \
  X(kOneNeuron, kv.StartRecording(0, -1))                                              \
  X(kOneNeuron, kv.StartRecording(0, 1))                                               \
  X(kOneNeuron, kv.SetRecordingType(2))                                                \
  X(kOneNeuron, kv.SetRecordingType(-1))                                               \
  X(kOneNeuron, kv.GetCsvFileSeparators(NULL, buf))                                    \
  X(kOneNeuron, kv.GetCsvFileSeparators(buf, NULL))                                    \
  X(kOneNeuron, kv.SetCsvFileSeparators(NULL, "."))                                    \
  X(kOneNeuron, kv.SetCsvFileSeparators(";", NULL))                                    \
  X(kOneNeuron, kv.SetCsvFileSeparators(",", ","))                                     \
  X(kOneNeuron, kv.SetCsvFileSeparators(" ", "."))                                     \
  X(kOneNeuron, kv.SetCsvFileSeparators(";", ";"))                                     \
  X(kOneNeuron, kv.SetCsvFileSeparators(";", "-"))                                     \
  X(kOneNeuron, kv.SetCsvFileSeparators(";;", "."))                                    \
  X(kOneNeuron, kv.SelectHiddenLayer(-1, 0))                                           \
  X(kOneNeuron, kv.SelectHiddenLayer(1, 0))                                            \
  X(kOneNeuron, kv.SelectContext(-1, 0))                                               \
  X(kOneNeuron, kv.SelectContext(0, 1))                                                \
  X(kOneNeuron, kv.GetSelectedNeuronPos(NULL, &i2))                                    \
  X(kOneNeuron, kv.GetSelectedNeuronPos(&i1, NULL))                                    \
  X(kTwoNeurons, kv.GetSelectedNeuronPos(&i1, &i2))                                    \
  X(kNothing, kv.GetSelectedNeuronPos(&i1, &i2))

static int CaseSelection(int index) {
  int n = 0;
#define KV_SELECTION(selection, call)                                                  \
  if (index == n++)                                                                    \
    return selection;
  REFUSALS(KV_SELECTION)
#undef KV_SELECTION
  return -1;
}

static int RunCase(int index, const char **text) {
  int n = 0;
#define KV_RUN(selection, call)                                                        \
  if (index == n++) {                                                                  \
    *text = #call;                                                                     \
    return (call);                                                                     \
  }
  REFUSALS(KV_RUN)
#undef KV_RUN
  *text = NULL;
  return 0;
}

static void TestRefusals(void) {
  int cases = 0;
  for (int i = 0; CaseSelection(i) >= 0; ++i, ++cases) {
    Arrange(CaseSelection(i));
    SKvState before, after;
    ReadState(&before);
    FillSentinels();
    const char *text = NULL;
    int result = RunCase(i, &text);
    int intact = SentinelsIntact();
    ReadState(&after);
    ++kvChecks;
    if (result != -1 || !intact || memcmp(&before, &after, sizeof before) != 0) {
      fprintf(stderr, "refusal case %s: result %d, buffers %s, state %s\n", text, result,
              intact ? "intact" : "CHANGED",
              memcmp(&before, &after, sizeof before) == 0 ? "unchanged" : "CHANGED");
      ++kvFailures;
    }
  }
  printf("%d refusal cases\n", cases);
  /* A bad hidden layer index gives a count of 0, not -1. */
  CHECK(kv.GetHiddenCount(-1) == 0 && kv.GetHiddenCount(1) == 0);
}

/* Passwords of 31 bytes of UTF-8 text are taken, as the script functions
 * take them (the refusal cases refuse 32 bytes). */
static void TestPasswordLimits(void) {
  CHECK(strlen(kPassword31) == 31 && strlen(kPasswordUtf8_31) == 31);
  CHECK(strlen(kPassword32) == 32 && strlen(kPasswordUtf8_32) == 32);
  CHECK(kv.SetNetFilePwd(kPassword31) == 0);
  CHECK(kv.SetNetFilePwd(kPasswordUtf8_31) == 0);
  kv.RemoveNetFilePwd();
  CHECK(kv.SetFileOpenPwd(kPassword31) == 0);
  CHECK(kv.SetFileOpenPwd(kPasswordUtf8_31) == 0);
  kv.RemoveFileOpenPwd();
  CHECK(kv.SetLessonFilePwd(kPassword31) == 0);
  CHECK(kv.SetLessonFilePwd(kPasswordUtf8_31) == 0);
  kv.RemoveLessonFilePwd();
}

/* A link record that ends where readable memory ends: the library reads and
 * writes its 20 bytes and nothing beyond (a touch of the next page would
 * crash the test). */
static void TestLinkRecordBoundary(void) {
  long page = sysconf(_SC_PAGESIZE);
  unsigned char *area = mmap(NULL, (size_t)page * 2, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  CHECK(area != MAP_FAILED);
  if (area == MAP_FAILED)
    return;
  CHECK(mprotect(area + page, (size_t)page, PROT_NONE) == 0);
  SDllLinkProp *record = (SDllLinkProp *)(area + page - (long)sizeof(SDllLinkProp));
  Arrange(kOneLink);
  CHECK(kv.GetSelectedLinkProp(record) == 0);
  CHECK(record->length == 1);
  record->weight = -0.625;
  record->length = 3;
  CHECK(kv.SetSelectedLinkProp(record) == 0);
  SDllLinkProp check;
  CHECK(kv.GetSelectedLinkProp(&check) == 0 && check.weight == -0.625 && check.length == 3);
  munmap(area, (size_t)page * 2);
}

/* Net management: deleting and selecting keep the selection on the same
 * net; net 0 stays. */
static void TestNetList(void) {
  kv.AddNet();
  kv.AddNet(); /* nets 0 (the test net), 1, 2 and the one main added */
  CHECK(kv.GetNetCount() == 4);
  CHECK(kv.SelectNet(3) == 0 && kv.GetInputCount() == 0);
  CHECK(kv.DeleteNet(1) == 0 && kv.GetSelectedNet() == 2);
  CHECK(kv.DeleteNet(2) == 0 && kv.GetSelectedNet() == 1 && kv.GetNetCount() == 2);
  CHECK(kv.DeleteNet(1) == 0 && kv.GetSelectedNet() == 0 && kv.GetInputCount() == 2);
  CHECK(kv.GetNetCount() == 1);
}

int main(void) {
  KvLoad();
  KvBuildNet();
  CHECK(kv.ApplyInputAct(0, 0.25) == 0 && kv.ApplyInputAct(1, -0.5) == 0);
  kv.ThinkStep();
  kv.AddNet(); /* net count 2: index 2 is one past the end */
  Arrange(kOneNeuron);
  CHECK(kv.GetSelectedNeuronProp(&validNeuron) == 0);
  Arrange(kOneLink);
  CHECK(kv.GetSelectedLinkProp(&validLink) == 0);
  TestRefusals();
  TestPasswordLimits();
  TestLinkRecordBoundary();
  TestNetList();
  KvUnload();
  return KvReport();
}
