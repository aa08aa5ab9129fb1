/*===- HostSupport.h - A C host of libKelvanorDll64.so for the tests --------===*\
 *
 * Loads the library with dlopen, resolves every export with dlsym into the
 * table `kv` (kv.ThinkStep() calls _KV_ThinkStep), and builds the small net
 * the host tests share. Plain C11, as a host program of the library is.
 *
\*===----------------------------------------------------------------------===*/
#ifndef KV_TESTS_DLL_HOST_SUPPORT_H
#define KV_TESTS_DLL_HOST_SUPPORT_H

#include "dll/KelvanorDll.h"

#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Every export: X(result, name without _KV_, (parameters)). */
#define KV_EXPORTS(X) \
  X(void, AddHidden, (int posX, int posY, const char *name)) \
  X(void, AddInput, (int posX, int posY, const char *name)) \
  X(void, AddNet, (void)) \
  X(void, AddOutput, (int posX, int posY, const char *name)) \
  X(void, AddPattern, (void)) \
  X(int, ApplyInputAct, (int index, double act)) \
  X(int, ApplyPattern, (void)) \
  X(void, ClearExtraSelection, (void)) \
  X(void, ClearNet, (void)) \
  X(void, ClearSelection, (void)) \
  X(void, ConnectFromExtra, (void)) \
  X(void, ConnectToExtra, (void)) \
  X(int, CreateAverageLesson, (int newInputCount)) \
  X(int, CreateFftLesson, (int complexResult, int overColumns, int minFreqIdx, int maxFreqPoints)) \
  X(int, DeleteNet, (int index)) \
  X(int, DeletePattern, (void)) \
  X(void, DeleteSelectedObjects, (void)) \
  X(int, EnableLessonOutData, (int enable)) \
  X(int, ExportLesson, (const char *fileName, int maxColumnCount)) \
  X(int, ExportLessonInputsRaw, (const char *fileName, int maxColumnCount)) \
  X(int, ExportLessonOutputsRaw, (const char *fileName, int maxColumnCount)) \
  X(int, ExportLessonRaw, (const char *fileName, int maxColumnCount)) \
  X(void, ExtraSelection, (void)) \
  X(int, GetContextCount, (void)) \
  X(int, GetCsvFileSeparators, (char *listSep, char *decSep)) \
  X(double, GetFftFrequency, (int freqIdx, double overallSampleTime)) \
  X(int, GetGridPoint, (int x, int y, int *gridX, int *gridY)) \
  X(int, GetGridWidth, (void)) \
  X(int, GetHiddenCount, (int layer)) \
  X(int, GetHiddenCountAll, (void)) \
  X(int, GetHiddenLayerCount, (void)) \
  X(int, GetInputAct, (int index, double *act)) \
  X(int, GetInputActRange, (int index, double *min, double *max)) \
  X(int, GetInputCount, (void)) \
  X(int, GetInputName, (int index, char *buf, int len)) \
  X(double, GetLastNetError, (void)) \
  X(int, GetLessonCount, (void)) \
  X(int, GetLessonInputCount, (void)) \
  X(int, GetLessonInputName, (int index, char *buf, int len)) \
  X(int, GetLessonOutputCount, (void)) \
  X(int, GetLessonOutputName, (int index, char *buf, int len)) \
  X(int, GetLessonSize, (void)) \
  X(int, GetNetCount, (void)) \
  X(int, GetOutputAct, (int index, double *act)) \
  X(int, GetOutputActRange, (int index, double *min, double *max)) \
  X(int, GetOutputCount, (void)) \
  X(int, GetOutputName, (int index, char *buf, int len)) \
  X(int, GetOutputOut, (int index, double *out)) \
  X(int, GetOutputWinnerNeuron, (void)) \
  X(int, GetPatternInput, (int index, double *value)) \
  X(int, GetPatternOutput, (int index, double *value)) \
  X(int, GetSelectedLesson, (void)) \
  X(int, GetSelectedLinkProp, (SDllLinkProp *prop)) \
  X(int, GetSelectedNet, (void)) \
  X(int, GetSelectedNetErrLesson, (void)) \
  X(int, GetSelectedNeuronPos, (int *x, int *y)) \
  X(int, GetSelectedNeuronProp, (SDllNeuronProp *prop)) \
  X(int, GetSelectedPattern, (void)) \
  X(int, GetTeacherCount, (void)) \
  X(int, GetTeacherName, (int index, char *buf, int len)) \
  X(int, GetUnresolvedCount, (void)) \
  X(int, GetVersionInfo, (char *buf, int len)) \
  X(int, ImportLesson, (const char *fileName)) \
  X(int, ImportLessonInputsRaw, (const char *fileName)) \
  X(int, ImportLessonOutputsRaw, (const char *fileName)) \
  X(int, ImportLessonRaw, (const char *fileName)) \
  X(int, LoadLesson, (const char *fileName)) \
  X(int, LoadNet, (const char *fileName)) \
  X(int, LoadTeacherFile, (const char *fileName)) \
  X(void, MoveSelectedNeurons, (int deltaX, int deltaY)) \
  X(int, NamesFromNet, (void)) \
  X(int, NamesToNet, (void)) \
  X(double, Random, (void)) \
  X(void, RandomizeNet, (void)) \
  X(void, RemoveFileOpenPwd, (void)) \
  X(void, RemoveLessonFilePwd, (void)) \
  X(void, RemoveNetFilePwd, (void)) \
  X(void, ResetNet, (void)) \
  X(int, SaveLesson, (void)) \
  X(int, SaveLessonAs, (const char *fileName)) \
  X(int, SaveNet, (void)) \
  X(int, SaveNetAs, (const char *fileName)) \
  X(void, SelectAllContexts, (int addToSelection)) \
  X(void, SelectAllHidden, (int addToSelection)) \
  X(void, SelectAllInputs, (int addToSelection)) \
  X(void, SelectAllOutputs, (int addToSelection)) \
  X(void, SelectAllUnresolved, (int addToSelection)) \
  X(int, SelectContext, (int index, int addToSelection)) \
  X(void, SelectFromExtra, (void)) \
  X(int, SelectHidden, (int layer, int index, int addToSelection)) \
  X(int, SelectHiddenLayer, (int layer, int addToSelection)) \
  X(int, SelectInput, (int index, int addToSelection)) \
  X(int, SelectLesson, (int index)) \
  X(int, SelectNet, (int index)) \
  X(int, SelectNetErrLesson, (int index)) \
  X(int, SelectNeuronsByName, (const char *name, int addToSelection, int findMultiple)) \
  X(int, SelectOutput, (int index, int addToSelection)) \
  X(int, SelectPattern, (int index)) \
  X(int, SelectTeacher, (const char *name)) \
  X(void, SelectToExtra, (void)) \
  X(int, SelectUnresolved, (int index, int addToSelection)) \
  X(int, SetCsvFileSeparators, (const char *listSep, const char *decSep)) \
  X(int, SetFileOpenPwd, (const char *password)) \
  X(int, SetInputActRange, (int index, double min, double max)) \
  X(int, SetLessonCount, (int count)) \
  X(int, SetLessonFilePwd, (const char *password)) \
  X(int, SetLessonInputCount, (int count)) \
  X(int, SetLessonInputName, (int index, const char *name)) \
  X(int, SetLessonOutputCount, (int count)) \
  X(int, SetLessonOutputName, (int index, const char *name)) \
  X(int, SetNetFilePwd, (const char *password)) \
  X(int, SetOutputActRange, (int index, double min, double max)) \
  X(int, SetPatternInput, (int index, double value)) \
  X(int, SetPatternOutput, (int index, double value)) \
  X(int, SetRecordingType, (int type)) \
  X(int, SetSelectedLinkProp, (const SDllLinkProp *prop)) \
  X(void, SetSelectedNeuronName, (const char *name)) \
  X(int, SetSelectedNeuronProp, (const SDllNeuronProp *prop)) \
  X(int, StartRecording, (int lessonIndex, int stepCount)) \
  X(void, StopRecording, (void)) \
  X(void, StopTeaching, (void)) \
  X(int, TeachStep, (void)) \
  X(int, ThinkLesson, (void)) \
  X(void, ThinkStep, (void))

/* Turns one KV_EXPORTS entry into a function pointer member: X(int, SelectNet, (int index))
   becomes int (*SelectNet)(int index). The types come from the list alone and dlsym looks up
   nothing but the name, so an entry whose signature differs from the library's still compiles and
   resolves, and then makes a call with undefined behaviour. Change an entry together with the
   export it describes. */
#define KV_MEMBER(result, name, params) result(*name) params;
/* One pointer per export. The members and the lookups in KvLoad both expand from KV_EXPORTS, so an
   export added to the list gets its member and its lookup together. */
struct SKvExports {
  KV_EXPORTS(KV_MEMBER)
};
#undef KV_MEMBER

/* Static storage leaves every pointer null until KvLoad fills the table, so no export can be
   called before that. Being static in a header, the table, the handle and the counters exist once
   per source file that includes it; a program of several such files would have to load and report
   in each. */
static struct SKvExports kv;
static void *kvHandle;
/* The counters belong to the host, not to the library, so they keep adding up across KvUnload and
   a second KvLoad. */
static int kvFailures;
static int kvChecks;

/* Reports a failed check and counts it; the program's exit code is the
 * number of failures. */
#define CHECK(cond)                                                                   \
  do {                                                                                \
    ++kvChecks;                                                                       \
    if (!(cond)) {                                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);        \
      ++kvFailures;                                                                   \
    }                                                                                 \
  } while (0)

/* Copies both values first, so an argument that is a call runs once although it is compared and
   printed. The negated <= makes a NaN fail, as would not happen with a plain > test. A tolerance
   of 0.0 asks for equal values, and %.17g prints enough digits to tell two different doubles
   apart. */
#define CHECK_NEAR(a, b, tol)                                                         \
  do {                                                                                \
    double kvA_ = (a), kvB_ = (b);                                                    \
    ++kvChecks;                                                                       \
    if (!(fabs(kvA_ - kvB_) <= (tol))) {                                              \
      fprintf(stderr, "%s:%d: %s = %.17g, expected %.17g\n", __FILE__, __LINE__, #a,  \
              kvA_, kvB_);                                                            \
      ++kvFailures;                                                                   \
    }                                                                                 \
  } while (0)

/* Loads the library and resolves every export; exits on failure. */
static inline void KvLoad(void) {
  /* RTLD_NOW makes an unresolved function inside the library fail here instead of at some later
     call. RTLD_LOCAL keeps its symbols out of the global scope, so the host reaches them through
     dlsym on this handle. */
  kvHandle = dlopen(KV_DLL_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!kvHandle) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    exit(100);
  }
  /* Missing exports are counted rather than ending the program at the first, so one run names all
     of them before it exits with 101. Code 100 stands for a library that did not load. */
  int missing = 0;
/* The address is copied as bytes because ISO C defines no conversion from an object pointer to a
   function pointer; this relies on both having the same size, as they do on POSIX systems. A
   missing symbol stores null, which nobody calls because KvLoad exits after the list is done. */
#define KV_RESOLVE(result, name, params)                                              \
  {                                                                                   \
    void *symbol = dlsym(kvHandle, "_KV_" #name);                                     \
    if (!symbol) {                                                                    \
      fprintf(stderr, "dlsym: _KV_%s missing\n", #name);                              \
      ++missing;                                                                      \
    }                                                                                 \
    memcpy(&kv.name, &symbol, sizeof symbol);                                         \
  }
  KV_EXPORTS(KV_RESOLVE)
#undef KV_RESOLVE
  if (missing)
    exit(101);
}

/* Unloads the library. */
static inline void KvUnload(void) {
  /* A failed unload counts as a failed check, so KvReport has to run after this to include it. */
  CHECK(dlclose(kvHandle) == 0);
  /* Only the handle is reset. The pointers in kv still hold the old addresses and must not be
     called until KvLoad has filled the table again. */
  kvHandle = NULL;
}

/* The weights and thresholds of the test net: inputs a, b; hidden h1 (TAN
 * HYP) and h2 (LOGISTIC); output y (LOGISTIC). */
typedef struct {
  /* The letter names the input and the digit the hidden neuron: wB1 is the link from b to h1. */
  double wA1, wB1, wA2, wB2; /* input to hidden */
  double v1, v2;             /* hidden to output */
  /* Thresholds are subtracted from the weighted sum, so a negative one such as t2 raises the
     neuron's activation. */
  double t1, t2, tY;         /* thresholds */
  /* Each of these multiplies the sum after the threshold is taken off: the first for h1, the
     second for h2, the last for y. */
  double parmTanHyp, expLogistic2, expLogisticY;
} SKvTestNet;

/* The values follow the field order, so a field moved or inserted above shifts them silently. For
   a = b = 0 KvExpected gives h1 = tanh(-0.1 * 1.7), about -0.168, h2 = 1 / (exp(-0.5) + 1), about
   0.622, and from these y, about 0.073. */
static const SKvTestNet kvNet = {0.75, -1.25, 0.5, 0.3125, 1.5, -0.875, 0.1, -0.2, 0.05, 1.7, 2.5, 3.0};

/* Sets the weight of the link from the selected-to-be `selectSource` neuron
 * to the neuron `selectTarget` picks: the target becomes the extra
 * selection, the source the selection, and the one link between them is
 * selected and written. */
static inline void KvSetLinkWeight(int (*selectSource)(int, int), int source,
                            int (*selectTarget)(int, int), int target, double weight) {
  /* The target has to come first: the 0 replaces the current selection, so selecting the source
     would drop a target not yet put into the extra selection. */
  CHECK(selectTarget(target, 0) == 0);
  kv.ExtraSelection();
  CHECK(selectSource(source, 0) == 0);
  kv.SelectToExtra();
  SDllLinkProp link;
  CHECK(kv.GetSelectedLinkProp(&link) == 0);
  /* These two checks expect a link as it was created, with weight 0.5. Calling this function again
     for a link already set to 0.75 would fail here. */
  CHECK(link.length == 1);
  CHECK_NEAR(link.weight, 0.5, 0.0);
  /* Only the weight changes in the record just read, so the link's other properties are written
     back as they were. */
  link.weight = weight;
  CHECK(kv.SetSelectedLinkProp(&link) == 0);
  /* Reading into the same record replaces the local value, so the comparison below tests what the
     library stored. */
  CHECK(kv.GetSelectedLinkProp(&link) == 0);
  CHECK_NEAR(link.weight, weight, 0.0);
}

/* Drops the layer argument so that hidden neurons fit the (index, add) callback of
   KvSetLinkWeight, which SelectInput and SelectOutput match as they are. Layer 0 is the test net's
   only hidden layer. */
static inline int KvSelectHidden0(int index, int add) { return kv.SelectHidden(0, index, add); }

/* Sets the activation function, its parameter and the threshold of the
 * selected neuron through its record. */
static inline void KvSetNeuron(int actFunc, double parameter, double threshold) {
  /* Filled from the neuron before any change, so that properties not set here survive the write of
     the whole record. */
  SDllNeuronProp prop;
  CHECK(kv.GetSelectedNeuronProp(&prop) == 0);
  prop.actFunc = actFunc;
  /* Function 3 takes its parameter from parmTanHyp; any other value, such as the 0 used for h2 and
     y, puts it into expLogistic. */
  if (actFunc == 3)
    prop.parmTanHyp = parameter;
  else
    prop.expLogistic = parameter;
  prop.actThres = threshold;
  CHECK(kv.SetSelectedNeuronProp(&prop) == 0);
  CHECK(kv.GetSelectedNeuronProp(&prop) == 0);
  CHECK(prop.actFunc == actFunc);
  CHECK_NEAR(prop.actThres, threshold, 0.0);
}

/* Builds the test net in the selected (empty) net through the exports:
 * inputs a, b, hidden h1, h2, output y, every input linked to every hidden
 * neuron and every hidden neuron to y, with kvNet's values. */
static inline void KvBuildNet(void) {
  /* The order of these calls matters, since later steps address the neurons by index: a is input 0
     and b input 1, h1 is hidden 0 and h2 hidden 1. In a net that already has neurons the indices
     and the counts checked below would not fit. */
  kv.AddInput(0, 0, "a");
  kv.AddInput(120, 0, "b");
  kv.AddHidden(0, 120, "h1");
  kv.AddHidden(120, 120, "h2");
  kv.AddOutput(60, 240, "y");
  /* Without links the hidden neurons lie outside every layer. */
  CHECK(kv.GetInputCount() == 2 && kv.GetOutputCount() == 1);
  CHECK(kv.GetHiddenLayerCount() == 0 && kv.GetUnresolvedCount() == 2);

  /* The second argument 1 adds to the selection, where 0 starts a new one, so both hidden neurons
     end up selected. */
  CHECK(kv.SelectUnresolved(0, 0) == 0 && kv.SelectUnresolved(1, 1) == 0);
  kv.ExtraSelection();
  CHECK(kv.SelectInput(0, 0) == 0 && kv.SelectInput(1, 1) == 0);
  /* Links each selected neuron to each one in the extra selection: two inputs times two hidden
     neurons make four links. */
  kv.ConnectToExtra();
  kv.ClearExtraSelection();
  CHECK(kv.SelectOutput(0, 0) == 0);
  kv.ExtraSelection();
  /* The links from the inputs have moved h1 and h2 out of the unresolved neurons into layer 0, so
     from here on they are selected with SelectHidden. */
  CHECK(kv.GetHiddenLayerCount() == 1 && kv.GetHiddenCount(0) == 2);
  CHECK(kv.SelectHidden(0, 0, 0) == 0 && kv.SelectHidden(0, 1, 1) == 0);
  /* Adds the two links to y. That makes six in all, one for each KvSetLinkWeight call below. */
  kv.ConnectToExtra();
  CHECK(kv.GetHiddenLayerCount() == 1 && kv.GetHiddenCount(0) == 2 && kv.GetHiddenCountAll() == 2);
  CHECK(kv.GetUnresolvedCount() == 0 && kv.GetContextCount() == 0);

  /* The weights can be set only now that the links exist. Indices pick the ends: source 1 with
     target 1 is b to h2 and gets wB2, 0.3125. */
  KvSetLinkWeight(kv.SelectInput, 0, KvSelectHidden0, 0, kvNet.wA1);
  KvSetLinkWeight(kv.SelectInput, 1, KvSelectHidden0, 0, kvNet.wB1);
  KvSetLinkWeight(kv.SelectInput, 0, KvSelectHidden0, 1, kvNet.wA2);
  KvSetLinkWeight(kv.SelectInput, 1, KvSelectHidden0, 1, kvNet.wB2);
  /* The hidden neuron is the source here, so the layer 0 helper moves to the first argument. */
  KvSetLinkWeight(KvSelectHidden0, 0, kv.SelectOutput, 0, kvNet.v1);
  KvSetLinkWeight(KvSelectHidden0, 1, kv.SelectOutput, 0, kvNet.v2);

  /* KvSetNeuron works on whatever is selected, so each neuron is selected alone before its call. */
  CHECK(kv.SelectHidden(0, 0, 0) == 0);
  KvSetNeuron(3, kvNet.parmTanHyp, kvNet.t1);
  CHECK(kv.SelectHidden(0, 1, 0) == 0);
  KvSetNeuron(0, kvNet.expLogistic2, kvNet.t2);
  CHECK(kv.SelectOutput(0, 0) == 0);
  KvSetNeuron(0, kvNet.expLogisticY, kvNet.tY);
  /* Leaves nothing selected, so a caller's next connect or delete cannot act on neurons picked
     here. */
  kv.ClearSelection();
  kv.ClearExtraSelection();

  /* The length passed is one less than the buffer size, which keeps a byte spare for the
     terminator. */
  char name[8];
  CHECK(kv.GetInputName(0, name, 7) == 0 && strcmp(name, "a") == 0);
  CHECK(kv.GetOutputName(0, name, 7) == 0 && strcmp(name, "y") == 0);
}

/* The activations the test net gives for inputs a, b, computed here from the
 * activation formulas (TAN HYP: tanh(p x); LOGISTIC: 1 / (exp(-k x) + 1);
 * x = weighted input sum minus threshold). */
static inline void KvExpected(double a, double b, double *h1, double *h2, double *y) {
  *h1 = tanh((kvNet.wA1 * a + kvNet.wB1 * b - kvNet.t1) * kvNet.parmTanHyp);
  *h2 = 1.0 / (exp(-((kvNet.wA2 * a + kvNet.wB2 * b - kvNet.t2) * kvNet.expLogistic2)) + 1.0);
  *y = 1.0 / (exp(-((kvNet.v1 * *h1 + kvNet.v2 * *h2 - kvNet.tY) * kvNet.expLogisticY)) + 1.0);
}

/* Reports the checks and returns the program's exit code. */
static inline int KvReport(void) {
  /* Resets nothing, so a second call in the same process prints the running totals. */
  printf("%d checks, %d failed\n", kvChecks, kvFailures);
  /* Any number of failures gives 1. An exit status keeps only the low eight bits, so a returned
     count of 256 would look like success. */
  return kvFailures ? 1 : 0;
}

#endif /* KV_TESTS_DLL_HOST_SUPPORT_H */
