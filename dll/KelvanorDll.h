/*===- KelvanorDll.h - The Kelvanor shared library's C interface -*- C -*-===*\
 *
 * libKelvanorDll64.so lets a program create, load, run and edit Kelvanor
 * neural nets through plain C functions, without any window. Link with
 * `pkg-config --libs kelvanor` or load the library with dlopen and resolve
 * the functions by name.
 *
 * State. The library holds one list of nets (at least one: net 0 can never
 * be deleted), and every function works on the selected net. It is set up
 * when the library is loaded (one empty net, net 0 selected) and torn down
 * when it is unloaded. The library starts no thread: every function runs to
 * its end on the caller's thread, and the functions are not safe to call
 * from several threads at once.
 *
 * Forking. A child process inherits the library's locks as they stand when
 * the process forks: if another thread is inside a library function at that
 * moment, a lock it holds stays taken in the child, and the child's first
 * call may wait for ever. Fork only while the library is idle in every
 * thread (a child that only calls exec, or other async-signal-safe
 * functions, is not affected).
 *
 * Results. A function of int result returns 0 for success and -1 for a
 * refused or failed request (bad index, null pointer, bad length, value
 * out of range); a refused request changes nothing. Count functions return
 * the count. No function shows a message, writes a log, waits for another
 * thread or lets a C++ exception escape.
 *
 * Indexes count from 0. Neurons are addressed by their position in the
 * selected net's layer arrays: the input layer, the output layer, the hidden
 * layers (in depth order), the context neurons and the unresolved neurons
 * (those the structure analysis leaves outside every layer). The arrays are
 * rebuilt whenever the net's structure is analysed, loaded or emptied.
 *
 * Text results. A function that returns text takes a buffer `buf` and a
 * length `len` as its last two arguments. When the item exists, `buf` is
 * not null and `len` > 0, it copies the text as strncpy(buf, text, len)
 * does (at most `len` characters; a shorter text is followed by zeros up to
 * `len` bytes), writes a zero at buf[len] and returns 0. The buffer must
 * therefore hold len + 1 bytes; a longer text arrives cut to its first `len`
 * characters. Otherwise the function returns -1 and leaves `buf` untouched.
 *
 * Text arguments: a null `const char *` counts as "". The library keeps no
 * pointer to caller memory.
 *
 * Floating point. Every function masks all floating-point exceptions while
 * it runs and puts the caller's exception mask back before it returns, so a
 * host that traps floating-point exceptions sees no trap from the library.
 *
 * Activations. A value handed in or out through an activation function of
 * this interface is in the neuron's normalisation range when the neuron
 * normalises, and in its activation function's range otherwise.
 *
 * Example. This program teaches a net XOR (the tests compile and run it
 * exactly as it stands between the two marks):
 *
 * ---- example begin ----
 *     #include <stdio.h>
 *     #include "KelvanorDll.h"
 *
 *     // Teaches XOR; argv[1], when given, is a teacher file whose selected
 *     // teacher (with a target net error above 0) replaces the default one.
 *     int main(int argc, char **argv) {
 *       static const double xor[4][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
 *       int p, tries, steps = 0, code = KV_TR_OK;
 *       double y;
 *
 *       // Two inputs, three hidden neurons, one output; each layer linked to the
 *       // next (the extra selection is the source, the selection the target).
 *       _KV_AddInput(0, 0, "a");     _KV_AddInput(120, 0, "b");
 *       _KV_AddHidden(0, 120, "h");  _KV_AddHidden(120, 120, "h");  _KV_AddHidden(240, 120, "h");
 *       _KV_AddOutput(60, 240, "x");
 *       _KV_SelectNeuronsByName("a", 0, 0);  _KV_SelectNeuronsByName("b", 1, 0);
 *       _KV_ExtraSelection();  _KV_SelectNeuronsByName("h", 0, 1);  _KV_ConnectFromExtra();
 *       _KV_ExtraSelection();  _KV_SelectNeuronsByName("x", 0, 0);  _KV_ConnectFromExtra();
 *
 *       // The lesson: columns named after the net, one pattern per row.
 *       _KV_NamesFromNet();
 *       for (p = 0; p < 4; ++p) {
 *         if (p >= _KV_GetLessonSize())
 *           _KV_AddPattern();
 *         _KV_SelectPattern(p);
 *         _KV_SetPatternInput(0, xor[p][0]);
 *         _KV_SetPatternInput(1, xor[p][1]);
 *         _KV_SetPatternOutput(0, xor[p][2]);
 *       }
 *
 *       // Teach step by step until the teacher reports its target net error; a
 *       // run stuck in a local minimum starts again from new random weights.
 *       if (argc > 1 && _KV_LoadTeacherFile(argv[1]) != 0)
 *         return 2;
 *       for (tries = 0; tries < 10 && code != KV_TR_TARGET_NET_ERROR_REACHED; ++tries) {
 *         _KV_RandomizeNet();
 *         _KV_StopTeaching();
 *         for (steps = 0; (code = _KV_TeachStep()) == KV_TR_OK && steps < 1000; ++steps)
 *           ;
 *       }
 *       printf("result %d after %d steps, net error %g\n", code, steps, _KV_GetLastNetError());
 *
 *       for (p = 0; p < 4; ++p) {
 *         _KV_ApplyInputAct(0, xor[p][0]);
 *         _KV_ApplyInputAct(1, xor[p][1]);
 *         _KV_ThinkStep();  _KV_ThinkStep();  // input to hidden, hidden to output
 *         _KV_GetOutputAct(0, &y);
 *         printf("%g xor %g = %.3f\n", xor[p][0], xor[p][1], y);
 *       }
 *       return code == KV_TR_TARGET_NET_ERROR_REACHED ? 0 : 1;
 *     }
 * ---- example end ----
 *
\*===----------------------------------------------------------------------===*/
#ifndef KELVANOR_DLL_H
#define KELVANOR_DLL_H

#include <assert.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KELVANOR_DLL_BUILD)
#define KV_API __attribute__((visibility("default")))
#else
#define KV_API
#endif

/*===----------------------------------------------------------------------===*
 * Records
 *===----------------------------------------------------------------------===*/

/* The properties of one neuron (168 bytes, native little-endian layout).
 * The 0/1 fields read any nonzero value as 1. The ranges named are those
 * _KV_SetSelectedNeuronProp requires; ids are compared as unsigned values,
 * so a negative id fails, and a NaN fails every range check. */
typedef struct SDllNeuronProp {
  double act;                    /*   0: activation (user value, see above) */
  int inputFunc;                 /*   8: input function 0..4 */
  int actFunc;                   /*  12: activation function 0..13 */
  double actThres;               /*  16: threshold */
  int lockActThres;              /*  24: threshold locked (0/1) */
  int pad0;                      /*  28: unused */
  double actSustain;             /*  32: share of the previous activation, 0..1 */
  int outputFireLevel;           /*  40: output fire level 0..1 */
  int outputRecovTime;           /*  44: recovery time in think steps, 1..100000 */
  double fireThresLow;           /*  48: lower fire threshold */
  double fireThresHi;            /*  56: upper fire threshold, >= fireThresLow */
  int useNormalization;          /*  64: normalisation on (0/1) */
  int pad1;                      /*  68: unused */
  double normRangeLow;           /*  72: normalisation range, low end */
  double normRangeHigh;          /*  80: normalisation range, high end */
  int useActIgnoreVal;           /*  88: ignore value on (0/1) */
  int pad2;                      /*  92: unused */
  double actIgnoreVal;           /*  96: the activation that teachers ignore */
  double expLogistic;            /* 104: LOGISTIC steepness */
  double parmTanHyp;             /* 112: TAN HYP steepness */
  double leakage;                /* 120: leakage of the identity and RELU kinds, >= 0 */
  double binDiffSlope;           /* 128: BIN DIFF slope, >= 0 */
  double alphaElu;               /* 136: ELU alpha */
  int reserved;                  /* 144: written as 0, ignored on input */
  int allowTeacherOutputConnect; /* 148: growing teachers may link it (0/1) */
  int displayName;               /* 152: name shown (0/1) */
  int displayAct;                /* 156: activation shown (0/1) */
  int isPixel;                   /* 160: drawn as a grey square (0/1) */
  int width;                     /* 164: display width 15..30000 */
} SDllNeuronProp;

/* The properties of one link: exactly 20 bytes, packed to 4 bytes. The
 * library never reads or writes beyond byte 20 of a caller's record. */
#pragma pack(push, 4)
typedef struct SDllLinkProp {
  double weight;     /*  0: weight */
  int lockWeight;    /*  8: weight locked (0/1) */
  int length;        /* 12: delay in think steps, 1..10000 */
  int displayWeight; /* 16: weight shown (0/1) */
} SDllLinkProp;
#pragma pack(pop)

#if defined(__cplusplus)
#define KV_STATIC_ASSERT static_assert
#else
#define KV_STATIC_ASSERT _Static_assert
#endif
KV_STATIC_ASSERT(sizeof(double) == 8 && sizeof(int) == 4, "KelvanorDll.h needs 8-byte doubles and 4-byte ints");
KV_STATIC_ASSERT(sizeof(SDllNeuronProp) == 168, "SDllNeuronProp is 168 bytes");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, inputFunc) == 8, "SDllNeuronProp.inputFunc at 8");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, actFunc) == 12, "SDllNeuronProp.actFunc at 12");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, actThres) == 16, "SDllNeuronProp.actThres at 16");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, lockActThres) == 24, "SDllNeuronProp.lockActThres at 24");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, actSustain) == 32, "SDllNeuronProp.actSustain at 32");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, outputFireLevel) == 40, "SDllNeuronProp.outputFireLevel at 40");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, outputRecovTime) == 44, "SDllNeuronProp.outputRecovTime at 44");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, fireThresLow) == 48, "SDllNeuronProp.fireThresLow at 48");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, fireThresHi) == 56, "SDllNeuronProp.fireThresHi at 56");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, useNormalization) == 64, "SDllNeuronProp.useNormalization at 64");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, normRangeLow) == 72, "SDllNeuronProp.normRangeLow at 72");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, normRangeHigh) == 80, "SDllNeuronProp.normRangeHigh at 80");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, useActIgnoreVal) == 88, "SDllNeuronProp.useActIgnoreVal at 88");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, actIgnoreVal) == 96, "SDllNeuronProp.actIgnoreVal at 96");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, expLogistic) == 104, "SDllNeuronProp.expLogistic at 104");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, parmTanHyp) == 112, "SDllNeuronProp.parmTanHyp at 112");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, leakage) == 120, "SDllNeuronProp.leakage at 120");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, binDiffSlope) == 128, "SDllNeuronProp.binDiffSlope at 128");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, alphaElu) == 136, "SDllNeuronProp.alphaElu at 136");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, reserved) == 144, "SDllNeuronProp.reserved at 144");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, allowTeacherOutputConnect) == 148, "SDllNeuronProp.allowTeacherOutputConnect at 148");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, displayName) == 152, "SDllNeuronProp.displayName at 152");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, displayAct) == 156, "SDllNeuronProp.displayAct at 156");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, isPixel) == 160, "SDllNeuronProp.isPixel at 160");
KV_STATIC_ASSERT(offsetof(SDllNeuronProp, width) == 164, "SDllNeuronProp.width at 164");
KV_STATIC_ASSERT(sizeof(SDllLinkProp) == 20, "SDllLinkProp is 20 bytes");
KV_STATIC_ASSERT(offsetof(SDllLinkProp, lockWeight) == 8, "SDllLinkProp.lockWeight at 8");
KV_STATIC_ASSERT(offsetof(SDllLinkProp, length) == 12, "SDllLinkProp.length at 12");
KV_STATIC_ASSERT(offsetof(SDllLinkProp, displayWeight) == 16, "SDllLinkProp.displayWeight at 16");

/*===----------------------------------------------------------------------===*
 * Information
 *===----------------------------------------------------------------------===*/

/* Copies the version text "Kelvanor Dll V10.00.00.00(64 Bit) (<build date>)"
 * (build date as "Dec 15 2023") into buf by the text-result rule.
 * buf: room for len + 1 bytes. len: characters to copy at most.
 * Returns 0; -1 (buf untouched) when buf is null or len <= 0. */
KV_API int _KV_GetVersionInfo(char *buf, int len);

/* Returns the next value of the library's uniform random generator, in the
 * open interval (0, 1). The generator is seeded from the load time. */
KV_API double _KV_Random(void);

/*===----------------------------------------------------------------------===*
 * Nets
 *===----------------------------------------------------------------------===*/

/* Appends a new empty net with its grid (spacing 60). The selected net does
 * not change. */
KV_API void _KV_AddNet(void);

/* Deletes net `index` and its grid. When the selected net is at or above
 * index, the net before it becomes selected (the same net stays selected
 * when a net below it is deleted). A teach run on the deleted net ends with
 * it (see _KV_TeachStep).
 * Returns 0; -1 (nothing deleted) when index < 1 (net 0 cannot be deleted)
 * or index >= net count. */
KV_API int _KV_DeleteNet(int index);

/* Returns the number of nets (at least 1). */
KV_API int _KV_GetNetCount(void);

/* Selects net `index`; the lessons are mapped to it again before their next
 * use. A teach run does not go on across nets: the next _KV_TeachStep on
 * the newly selected net starts a new run (see _KV_TeachStep).
 * Returns 0 (also when it is selected already); -1 (selection kept) when
 * index < 0 or index >= net count. */
KV_API int _KV_SelectNet(int index);

/* Returns the index of the selected net. */
KV_API int _KV_GetSelectedNet(void);

/* Reads the net file fileName into the selected net and its grid (a file
 * without a grid record leaves the grid as it is). The file's name is kept
 * for _KV_SaveNet. An encrypted file is read only with the file-open password
 * (_KV_SetFileOpenPwd); the net then keeps that password, so the next save
 * encrypts with it. A plain file clears the net's password.
 * Returns 0; -1 when the file cannot be opened or read, is encrypted and the
 * file-open password is missing or wrong, or comes from a newer program. On
 * -1 the selected net is as it was. A net loaded in place of one that was
 * taught is taught by a new run (see _KV_TeachStep). */
KV_API int _KV_LoadNet(const char *fileName);

/* Saves the selected net under the file name it was loaded from, as
 * _KV_SaveNetAs does. Returns 0; -1 when the net was never loaded (the name
 * _KV_SaveNetAs used does not count) or saving fails. */
KV_API int _KV_SaveNet(void);

/* Writes the selected net and its grid to the net file fileName, encrypted
 * with the net's password when it has one. The file is replaced only once
 * the new one is complete: a failed save leaves an existing file as it was.
 * The net's stored file name does not change.
 * Returns 0; -1 when the file cannot be written. */
KV_API int _KV_SaveNetAs(const char *fileName);

/* Empties the selected net: every neuron, link, group and shared weight is
 * deleted, the layer arrays become empty, the winner and the step counters
 * are cleared. The net's name, comment, file name and password stay; the
 * selection and the extra selection become empty. The next teach step
 * starts a new run (see _KV_TeachStep). */
KV_API void _KV_ClearNet(void);

/* Resets the selected net: every neuron's activation, output and recovery
 * state become 0 and every link's delay line is cleared. */
KV_API void _KV_ResetNet(void);

/* Gives every neuron of the selected net outside the input layer a random
 * threshold and every link a random weight, drawn by the net's threshold and
 * weight randomisation settings (uniform in [centre - range, centre +
 * range), or Gaussian with the range as sigma). Locked thresholds and
 * weights keep their values; the last weight and threshold changes become 0. */
KV_API void _KV_RandomizeNet(void);

/* Names the selected net's input and output neurons, in layer order, after
 * the current lesson's input and output columns.
 * Returns 0; -1 (nothing renamed) when the net has no neurons, its structure
 * analysis reports an error, or the lesson's input or output column count
 * differs from the net's input or output neuron count. */
KV_API int _KV_NamesToNet(void);

/* Gives the current lesson the input and output column counts and names of
 * the selected net. Returns 0; -1 when the lesson cannot take them (for
 * example two input or output neurons share a name). */
KV_API int _KV_NamesFromNet(void);

/* Sets the password tried when an encrypted net or lesson file is opened.
 * password: 1 to 31 bytes of UTF-8 text (null counts as ""), as the script
 * functions take it. The program's password dialog takes 32 bytes: a file
 * encrypted with a password of 32 bytes opens in the program only. The
 * bytes are taken as they stand (also bytes that are not UTF-8, such as
 * Latin-1 text); the dialog keys with the UTF-8 text typed into it, so a
 * file encrypted with a password that is not UTF-8 text opens through this
 * library and the script functions only. The same holds for
 * _KV_SetNetFilePwd and _KV_SetLessonFilePwd.
 * Returns 0; -1 (password unchanged) for an empty or longer password. */
KV_API int _KV_SetFileOpenPwd(const char *password);

/* Removes the password tried when encrypted files are opened. */
KV_API void _KV_RemoveFileOpenPwd(void);

/* Sets the selected net's file password: the next save writes an encrypted
 * file. password: 1 to 31 bytes of UTF-8 text (null counts as "").
 * Returns 0; -1 (nothing changed) for an empty or longer password. */
KV_API int _KV_SetNetFilePwd(const char *password);

/* Removes the selected net's file password: the next save writes a plain
 * file. */
KV_API void _KV_RemoveNetFilePwd(void);

/*===----------------------------------------------------------------------===*
 * Structure
 *===----------------------------------------------------------------------===*/

/* Neuron counts of the selected net's layer arrays. */
KV_API int _KV_GetInputCount(void);
KV_API int _KV_GetOutputCount(void);
/* Number of hidden layers. */
KV_API int _KV_GetHiddenLayerCount(void);
/* Neurons of hidden layer `layer`; 0 when layer < 0 or layer >= the hidden
 * layer count. */
KV_API int _KV_GetHiddenCount(int layer);
/* Neurons of all hidden layers together. */
KV_API int _KV_GetHiddenCountAll(void);
KV_API int _KV_GetContextCount(void);
KV_API int _KV_GetUnresolvedCount(void);

/* Copies the name of input (output) neuron `index` into buf by the
 * text-result rule. buf: room for len + 1 bytes.
 * Returns 0; -1 (buf untouched) when index < 0, index >= input (output)
 * count, buf is null or len <= 0. */
KV_API int _KV_GetInputName(int index, char *buf, int len);
KV_API int _KV_GetOutputName(int index, char *buf, int len);

/*===----------------------------------------------------------------------===*
 * Values
 *===----------------------------------------------------------------------===*/

/* Sets the activation of input neuron `index` to act (normalised when the
 * neuron normalises, then limited to its activation range); the neuron
 * keeps it through the next think step.
 * Returns 0; -1 when index < 0 or index >= input count. */
KV_API int _KV_ApplyInputAct(int index, double act);

/* *act = the activation of input (output) neuron `index`, denormalised when
 * the neuron normalises.
 * Returns 0; -1 (*act untouched) when act is null, index < 0 or index >=
 * input (output) count. */
KV_API int _KV_GetInputAct(int index, double *act);
KV_API int _KV_GetOutputAct(int index, double *act);

/* *out = the output value of output neuron `index` as the last think step
 * computed it (after its output fire level; never denormalised).
 * Returns 0; -1 (*out untouched) when out is null, index < 0 or index >=
 * output count. */
KV_API int _KV_GetOutputOut(int index, double *out);

/* *min, *max = the value range of input (output) neuron `index`: its
 * normalisation range when it normalises, else the range of its activation
 * function (an unlimited end is -/+3.4028234663852886e38).
 * Returns 0; -1 (nothing written) when a pointer is null, index < 0 or
 * index >= input (output) count. */
KV_API int _KV_GetInputActRange(int index, double *min, double *max);
KV_API int _KV_GetOutputActRange(int index, double *min, double *max);

/* Switches normalisation on for input (output) neuron `index` with the range
 * min .. max.
 * Returns 0; -1 (nothing changed) when index < 0, index >= input (output)
 * count or not min < max. */
KV_API int _KV_SetInputActRange(int index, double min, double max);
KV_API int _KV_SetOutputActRange(int index, double min, double max);

/* Returns the output-layer index of the net's winner (the output neuron with
 * the highest activation in the last think step); -1 when there is none. */
KV_API int _KV_GetOutputWinnerNeuron(void);

/*===----------------------------------------------------------------------===*
 * Grid
 *===----------------------------------------------------------------------===*/

/* Returns the spacing of the selected net's grid (60). */
KV_API int _KV_GetGridWidth(void);

/* *gridX, *gridY = the grid point nearest to (x, y). Each coordinate is
 * taken as unsigned and limited to 30000 (a negative one counts as 30000),
 * then snapped to a multiple of the spacing and limited to 30000.
 * Returns 0; -1 (nothing written) when a pointer is null. */
KV_API int _KV_GetGridPoint(int x, int y, int *gridX, int *gridY);

/*===----------------------------------------------------------------------===*
 * Thinking
 *===----------------------------------------------------------------------===*/

/* One think step of the selected net over every layer (nothing while the
 * net's structure is not analysed), then one recording step of the lesson
 * recording; clears the floating-point status flags afterwards. */
KV_API void _KV_ThinkStep(void);

/* Thinks the selected net through every pattern of the current lesson:
 * applies each pattern's inputs and runs one think step and one recording
 * step. An empty lesson gives 0 without a step.
 * Returns 0; -1 (no step) when the lesson's input names (and, while
 * recording, output names) cannot be mapped to the net's neurons. */
KV_API int _KV_ThinkLesson(void);

/* Applies the input values of the current lesson's selected pattern to the
 * net's input neurons, matched by name.
 * Returns 0; -1 when the lesson has no selected pattern or its input names
 * cannot be mapped to the net's input neurons. */
KV_API int _KV_ApplyPattern(void);

/*===----------------------------------------------------------------------===*
 * Building a net: neurons, selection, links, properties
 *===----------------------------------------------------------------------===*/

/* Adds an input, hidden or output neuron at (posX, posY) (a negative
 * coordinate counts as 0; the point is snapped to the grid and limited to
 * 30000). name: the neuron's name; null or "" gives the default name.
 * Inputs: IDENTICAL, threshold locked at 0; hidden and output neurons:
 * LOGISTIC, threshold 0. */
KV_API void _KV_AddInput(int posX, int posY, const char *name);
KV_API void _KV_AddHidden(int posX, int posY, const char *name);
KV_API void _KV_AddOutput(int posX, int posY, const char *name);

/* Clears the selection (neurons and links). */
KV_API void _KV_ClearSelection(void);

/* Selects input (output) neuron `index`; addToSelection nonzero adds it to
 * the selection, 0 replaces the selection.
 * Returns 0; -1 (selection unchanged) when index < 0 or index >= input
 * (output) count. */
KV_API int _KV_SelectInput(int index, int addToSelection);
KV_API int _KV_SelectOutput(int index, int addToSelection);

/* Selects neuron `index` of hidden layer `layer`, as _KV_SelectInput.
 * Returns 0; -1 (selection unchanged) when layer < 0, index < 0, layer >=
 * hidden layer count or index >= that layer's size. */
KV_API int _KV_SelectHidden(int layer, int index, int addToSelection);

/* Selects unresolved neuron `index` (one the structure analysis left outside
 * every layer, such as a neuron without links), as _KV_SelectInput.
 * Returns 0; -1 (selection unchanged) when index < 0 or index >= unresolved
 * count. */
KV_API int _KV_SelectUnresolved(int index, int addToSelection);

/* The selected neurons become the extra selection (they stay selected). */
KV_API void _KV_ExtraSelection(void);

/* Clears the extra selection. */
KV_API void _KV_ClearExtraSelection(void);

/* Links every extra-selected neuron to every selected neuron
 * (_KV_ConnectFromExtra) or every selected neuron to every extra-selected
 * neuron (_KV_ConnectToExtra), with length 1 and weight 0.5. No link goes
 * into an input neuron, and no second link joins the same two neurons. */
KV_API void _KV_ConnectFromExtra(void);
KV_API void _KV_ConnectToExtra(void);

/* Selects exactly the links that run from a selected neuron to an
 * extra-selected neuron (the neurons are deselected). When none qualifies,
 * the selection is empty. */
KV_API void _KV_SelectToExtra(void);

/* Fills *prop from the one selected neuron (act denormalised when the neuron
 * normalises; actThres the effective threshold; reserved 0).
 * Returns 0; -1 (*prop untouched) when prop is null or not exactly one neuron
 * is selected. */
KV_API int _KV_GetSelectedNeuronProp(SDllNeuronProp *prop);

/* Applies *prop to every selected neuron, by type: input and output neurons
 * take the normalisation fields, output neurons the ignore value; an input
 * neuron takes actFunc only when it is 1, 2 or 6 and inputFunc only when it
 * is 0, and takes no threshold or function parameters; hidden and output
 * neurons take the functions, the threshold (also a locked one), its lock
 * and the parameters; every neuron takes the sustain, the display and fire
 * fields, the recovery time and the width, and last act.
 * Returns 0; -1 when prop is null or a field is out of its range (nothing
 * changed), when no neuron is selected, or when an input neuron refused
 * actFunc or inputFunc (the other fields are applied all the same). */
KV_API int _KV_SetSelectedNeuronProp(const SDllNeuronProp *prop);

/* Fills *prop (20 bytes) from the one selected link (weight: the shared
 * weight's value when it shares one).
 * Returns 0; -1 (*prop untouched) when prop is null or not exactly one link
 * is selected. */
KV_API int _KV_GetSelectedLinkProp(SDllLinkProp *prop);

/* Applies *prop to every selected link: display flag, length (the delay line
 * is resized), lock, then the weight (limited to +/-3.4028234663852886e38,
 * also for a locked link).
 * Returns 0; -1 (nothing changed) when prop is null, length is outside
 * 1..10000 or no link is selected. */
KV_API int _KV_SetSelectedLinkProp(const SDllLinkProp *prop);

/* Selects every neuron of hidden layer `layer`, added to the selection
 * (addToSelection nonzero) or replacing it.
 * Returns 0; -1 (selection unchanged) when layer < 0 or layer >= hidden
 * layer count. */
KV_API int _KV_SelectHiddenLayer(int layer, int addToSelection);

/* Selects context neuron `index`, as _KV_SelectInput.
 * Returns 0; -1 (selection unchanged) when index < 0 or index >= context
 * count. */
KV_API int _KV_SelectContext(int index, int addToSelection);

/* Select every input, output, hidden (all hidden layers), context or
 * unresolved neuron, added to the selection or replacing it. */
KV_API void _KV_SelectAllInputs(int addToSelection);
KV_API void _KV_SelectAllOutputs(int addToSelection);
KV_API void _KV_SelectAllHidden(int addToSelection);
KV_API void _KV_SelectAllContexts(int addToSelection);
KV_API void _KV_SelectAllUnresolved(int addToSelection);

/* Selects the neurons named exactly `name` (case-sensitive), in the order of
 * the net's neuron list: all of them when findMultiple is nonzero, else the
 * first one; added to the selection or replacing it.
 * Returns the number of neurons found; 0 leaves the selection unchanged. */
KV_API int _KV_SelectNeuronsByName(const char *name, int addToSelection, int findMultiple);

/* Selects exactly the links that run from an extra-selected neuron to a
 * selected neuron (the neurons are deselected). When none qualifies, the
 * selection is empty. */
KV_API void _KV_SelectFromExtra(void);

/* Deletes the selected neurons, the selected links and every link of a
 * deleted neuron, in one step. The lessons are mapped to the net again
 * before their next use. */
KV_API void _KV_DeleteSelectedObjects(void);

/* Moves the selected neurons by (deltaX, deltaY). Nothing when no neuron is
 * selected, or when a neuron would leave the canvas (0..30000): the neurons
 * move together or not at all. */
KV_API void _KV_MoveSelectedNeurons(int deltaX, int deltaY);

/* Gives every selected neuron the name `name` (null counts as ""). */
KV_API void _KV_SetSelectedNeuronName(const char *name);

/* *x, *y = the position of the one selected neuron.
 * Returns 0; -1 (nothing written) when a pointer is null or not exactly one
 * neuron is selected. */
KV_API int _KV_GetSelectedNeuronPos(int *x, int *y);

/*===----------------------------------------------------------------------===*
 * Teaching
 *===----------------------------------------------------------------------===*/

/* Teach result codes of _KV_TeachStep. */
enum {
  KV_TR_OK = 0,                      /* step done, go on */
  KV_TR_TARGET_NET_ERROR_REACHED = 1, /* the net error reached the target */
  KV_TR_MAX_NEURONS_ADDED = 2,       /* a growing teacher reached its limit */
  KV_TR_TEACH_ABORTED = 3,           /* the step was stopped */
  KV_TR_LESSON_FORMAT = 4,           /* the lesson does not fit the net */
  KV_TR_ACT_FUNC_NOT_SUPPORTED = 5,  /* an activation function the teacher cannot teach */
  KV_TR_PATTERN_MISSING = 6,         /* a pattern of the range is missing */
  KV_TR_NOT_COMPATIBLE = 7,          /* the net does not suit the teacher, or no teacher */
  KV_TR_LESSON_EMPTY = 8,            /* the training lesson has no pattern */
  KV_TR_NET_ERR_LESSON_EMPTY = 9,    /* the net-error lesson has no pattern */
  KV_TR_NET_ERR_LESSON_FORMAT = 10   /* the net-error lesson does not fit the net */
};

/* Replaces the teacher list by the teachers of the teacher file fileName
 * (as the program's teacher manager writes it). The library reads
 * "Teachers.kvt" from its own folder when it is loaded; it never writes a
 * teacher file. A selected index outside the file's list selects teacher 0.
 * Returns 0; -1 when the file cannot be opened or read or holds no teacher:
 * the list is then the one default RPROP teacher, selected. */
KV_API int _KV_LoadTeacherFile(const char *fileName);

/* Returns the number of teachers (at least 1). */
KV_API int _KV_GetTeacherCount(void);

/* Copies the name of teacher `index` into buf by the text-result rule.
 * Returns 0; -1 (buf untouched) when index < 0, index >= teacher count, buf
 * is null or len <= 0. */
KV_API int _KV_GetTeacherName(int index, char *buf, int len);

/* Selects the first teacher named exactly `name` (case-sensitive); a change
 * of teacher starts a new run with the next step.
 * Returns 0; -1 (selection unchanged) when no teacher has that name. */
KV_API int _KV_SelectTeacher(const char *name);

/* Runs one teach step of the selected teacher on the selected net, on the
 * caller's thread: the teacher trains over the current lesson and evaluates
 * the net error over the net-error lesson. The first step, and the first
 * after a change of teacher, a new teacher file, _KV_StopTeaching or a step
 * that returned a nonzero code, starts a new run. So does the first step on
 * a net that is not the one the teacher taught last (another net selected,
 * a net loaded in place of the taught one) or whose neurons or links were
 * added or deleted since (an edit, _KV_ClearNet and a new net): a new run
 * starts what the teacher keeps per neuron and link afresh (RPROP's step
 * sizes, a growing teacher's phase), so that every link of the net is
 * taught. A run on another net that still exists ends there first, as
 * _KV_StopTeaching ends it.
 * Returns a KV_TR_ code: 0 to go on, 1 when the net error reached the
 * teacher's target net error, else the reason the step stopped. A host
 * calls it while it returns 0, up to a step limit of its own. */
KV_API int _KV_TeachStep(void);

/* Ends the selected teacher's run (a growing teacher drops its pending
 * candidate neurons); the next step starts a new run. It may be called at
 * any time, also after the taught net was deleted, loaded over, emptied or
 * edited: the run then ends without touching that net, and candidate
 * neurons a growing teacher had added to a net that changed since its last
 * step stay in it as ordinary neurons. */
KV_API void _KV_StopTeaching(void);

/* Returns the selected net's net error after the last teach step; -1.0 while
 * none has been computed since the net was built, loaded, emptied or its
 * elements added or removed. */
KV_API double _KV_GetLastNetError(void);

/* Chooses the lesson the net error is evaluated on: index < 0 makes it follow
 * the current lesson (also after later _KV_SelectLesson calls); 0 <= index
 * < lesson count fixes it to lesson `index`.
 * Returns 0; -1 (unchanged) when index >= lesson count. */
KV_API int _KV_SelectNetErrLesson(int index);

/* Returns the index of the net-error lesson. */
KV_API int _KV_GetSelectedNetErrLesson(void);

/*===----------------------------------------------------------------------===*
 * Lessons
 *
 * The library holds a list of lessons (at least one); the functions below
 * work on the current lesson. At load the list holds one lesson of 10 inputs
 * ("In 1" .. "In 10"), 10 outputs ("Out 1" .. "Out 10") and one pattern of
 * zeros. Columns are matched to the net's input and output neurons by name.
 *===----------------------------------------------------------------------===*/

/* Reads the lesson file fileName into the current lesson, which keeps the
 * name for _KV_SaveLesson; the first pattern becomes selected. An encrypted
 * file is read only with the file-open password (_KV_SetFileOpenPwd); the
 * lesson then keeps that password for its next save.
 * Returns 0; -1 when the file cannot be opened or read or the password is
 * missing or wrong: the current lesson and its file name are then as they
 * were. */
KV_API int _KV_LoadLesson(const char *fileName);

/* Saves the current lesson under its file name as _KV_SaveLessonAs does.
 * Returns 0; -1 when it has no file name or saving fails. */
KV_API int _KV_SaveLesson(void);

/* Writes the current lesson to the lesson file fileName (encrypted with its
 * password when it has one); fileName becomes its file name, also when
 * saving fails. An empty fileName acts as _KV_SaveLesson. The file is
 * replaced only once the new one is complete.
 * Returns 0; -1 when the file cannot be written. */
KV_API int _KV_SaveLessonAs(const char *fileName);

/* Reads the current lesson from a sectioned CSV lesson file (as
 * _KV_ExportLesson writes it), with the CSV separators of
 * _KV_SetCsvFileSeparators. Returns 0; -1 (lesson unchanged) when the file
 * cannot be read or is not a lesson. */
KV_API int _KV_ImportLesson(const char *fileName);

/* Read the current lesson's patterns from a raw CSV file: a header line of
 * column names, then one line of values per pattern. All columns, the input
 * columns only, or the output columns only.
 * Returns 0; -1 (lesson unchanged) when the file cannot be read or does not
 * fit. */
KV_API int _KV_ImportLessonRaw(const char *fileName);
KV_API int _KV_ImportLessonInputsRaw(const char *fileName);
KV_API int _KV_ImportLessonOutputsRaw(const char *fileName);

/* Writes the current lesson to a sectioned CSV lesson file with at most
 * maxColumnCount values per line (below 1: all columns on one line).
 * Returns 0; -1 when the file cannot be written. */
KV_API int _KV_ExportLesson(const char *fileName, int maxColumnCount);

/* Write the current lesson as raw CSV (all columns, inputs only, outputs
 * only) with at most maxColumnCount values per line (below 1: all).
 * Returns 0; -1 when the file cannot be written. */
KV_API int _KV_ExportLessonRaw(const char *fileName, int maxColumnCount);
KV_API int _KV_ExportLessonInputsRaw(const char *fileName, int maxColumnCount);
KV_API int _KV_ExportLessonOutputsRaw(const char *fileName, int maxColumnCount);

/* Returns the number of lessons (at least 1). */
KV_API int _KV_GetLessonCount(void);

/* Sets the number of lessons: surplus lessons at the end are deleted, new
 * ones take their columns from the selected net. Recording into a lesson
 * that is deleted goes on into the last lesson left (the recording lesson
 * is limited to the new count): after _KV_StartRecording(1, 1), a count of
 * 1 records into lesson 0, the training lesson, which then grows by a
 * pattern at every think step. Stop recording (_KV_StopRecording) before
 * deleting its lesson.
 * Returns 0; -1 (nothing changed) when count < 1. */
KV_API int _KV_SetLessonCount(int count);

/* Makes lesson `index` the current lesson (and the net-error lesson while
 * that follows the current lesson).
 * Returns 0; -1 (unchanged) when index < 0 or index >= lesson count. */
KV_API int _KV_SelectLesson(int index);

/* Returns the index of the current lesson. */
KV_API int _KV_GetSelectedLesson(void);

/* Returns the number of patterns of the current lesson. */
KV_API int _KV_GetLessonSize(void);

/* Return the number of input (output) columns of the current lesson. */
KV_API int _KV_GetLessonInputCount(void);
KV_API int _KV_GetLessonOutputCount(void);

/* Sets the number of input (output) columns of the current lesson; every
 * pattern is resized, and new columns are named "In n" ("Out n") with n the
 * column number counted from 1.
 * Returns 0; -1 (nothing changed) when count < 0 or count > 100000. */
KV_API int _KV_SetLessonInputCount(int count);
KV_API int _KV_SetLessonOutputCount(int count);

/* Copies the name of input (output) column `index` of the current lesson
 * into buf by the text-result rule.
 * Returns 0; -1 (buf untouched) when index < 0, index >= the column count,
 * buf is null or len <= 0. */
KV_API int _KV_GetLessonInputName(int index, char *buf, int len);
KV_API int _KV_GetLessonOutputName(int index, char *buf, int len);

/* Renames input (output) column `index` of the current lesson (null counts
 * as ""); the lesson is mapped to the net again before its next use.
 * Returns 0; -1 (nothing changed) when index < 0 or index >= the column
 * count. */
KV_API int _KV_SetLessonInputName(int index, const char *name);
KV_API int _KV_SetLessonOutputName(int index, const char *name);

/* enable nonzero: the current lesson has output data (targets); 0: it has
 * inputs only. Returns 0. */
KV_API int _KV_EnableLessonOutData(int enable);

/* Sets the current lesson's file password: its next save writes an
 * encrypted file. password: 1 to 31 bytes of UTF-8 text (null counts as "").
 * Returns 0; -1 (nothing changed) for an empty or longer password. */
KV_API int _KV_SetLessonFilePwd(const char *password);

/* Removes the current lesson's file password: its next save is plain. */
KV_API void _KV_RemoveLessonFilePwd(void);

/* Appends a pattern of zeros to the current lesson; when the lesson had no
 * selected pattern, pattern 0 becomes selected. */
KV_API void _KV_AddPattern(void);

/* Deletes the selected pattern of the current lesson; the pattern before it
 * becomes selected (pattern 0 when the first was deleted and others remain;
 * none when the lesson is now empty).
 * Returns 0 (also when no pattern was selected); -1 when the lesson has no
 * patterns. */
KV_API int _KV_DeletePattern(void);

/* Selects pattern `index` of the current lesson.
 * Returns 0; -1 (unchanged) when index < 0 or index >= lesson size. */
KV_API int _KV_SelectPattern(int index);

/* Returns the index of the selected pattern; -1 when none is selected. */
KV_API int _KV_GetSelectedPattern(void);

/* *value = input (output) `index` of the selected pattern.
 * Returns 0; -1 (*value untouched) when value is null, no pattern is
 * selected, index < 0 or index >= the pattern's input (output) count. */
KV_API int _KV_GetPatternInput(int index, double *value);
KV_API int _KV_GetPatternOutput(int index, double *value);

/* Sets input (output) `index` of the selected pattern to value.
 * Returns 0; -1 (nothing changed) when no pattern is selected, index < 0 or
 * index >= the input (output) count. */
KV_API int _KV_SetPatternInput(int index, double value);
KV_API int _KV_SetPatternOutput(int index, double value);

/* Appends a lesson whose patterns have newInputCount inputs, each the mean
 * of a block of the current lesson's inputs, and the current lesson's
 * outputs. The current lesson stays current.
 * Returns 0; -1 (no lesson added) when newInputCount < 1 or above the
 * current lesson's input count, or the current lesson has no patterns. */
KV_API int _KV_CreateAverageLesson(int newInputCount);

/* Appends a lesson holding the discrete Fourier transform of the current
 * lesson: with overColumns nonzero one transform per input column over all
 * patterns (needs at least 2 patterns), else one per pattern over its inputs
 * (needs at least 2 inputs). complexResult nonzero stores real and imaginary
 * parts instead of magnitudes. minFreqIdx: first frequency kept (<= 0: 0);
 * maxFreqPoints: frequencies kept at most (<= 0: all). The current lesson
 * stays current.
 * Returns 0; -1 (no lesson added) when the transform cannot be made. */
KV_API int _KV_CreateFftLesson(int complexResult, int overColumns, int minFreqIdx,
                               int maxFreqPoints);

/* Returns the frequency of FFT point freqIdx of a signal of the length
 * overallSampleTime: freqIdx / overallSampleTime; -1.0 when freqIdx < 0 or
 * overallSampleTime <= 0. */
KV_API double _KV_GetFftFrequency(int freqIdx, double overallSampleTime);

/* Starts recording: from the next think step on, the first step and then
 * every stepCount-th step append a pattern filled from the net (inputs, and
 * the outputs' activations or values, see _KV_SetRecordingType) to lesson
 * lessonIndex. The step counter is not reset by a new start.
 * Returns 0; -1 (nothing changed) when lessonIndex < 0, lessonIndex >=
 * lesson count, stepCount <= 0 or the lesson's columns do not fit the net.
 * A later _KV_SetLessonCount that deletes lesson lessonIndex moves the
 * recording into the last lesson left (see there). */
KV_API int _KV_StartRecording(int lessonIndex, int stepCount);

/* Stops recording; the step counter keeps its value. */
KV_API void _KV_StopRecording(void);

/* What recording stores of the output neurons: 0 activations, 1 output
 * values. Returns 0; -1 (unchanged) for another type. */
KV_API int _KV_SetRecordingType(int type);

/* Writes the CSV list separator and decimal separator, each as one character
 * and a terminating zero (each buffer at least 2 bytes). Until set they are
 * ";" and the locale's decimal separator ("." when it has none of one
 * character). Returns 0; -1 when a pointer is null. */
KV_API int _KV_GetCsvFileSeparators(char *listSep, char *decSep);

/* Sets the CSV separators of every later CSV import and export: both exactly
 * one character, different, the list separator not a blank, the decimal
 * separator "," or ".".
 * Returns 0; -1 (unchanged) when a pointer is null or the rule is broken. */
KV_API int _KV_SetCsvFileSeparators(const char *listSep, const char *decSep);

#ifdef __cplusplus
}
#endif

#endif /* KELVANOR_DLL_H */
