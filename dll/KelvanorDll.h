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
 * A short run:
 *
 *     _KV_AddInput(0, 0, "x");      _KV_AddOutput(0, 120, "y");
 *     _KV_SelectInput(0, 0);        _KV_ExtraSelection();
 *     _KV_SelectOutput(0, 0);       _KV_ConnectFromExtra();
 *     _KV_ApplyInputAct(0, 0.25);   _KV_ThinkStep();
 *     double y;                     _KV_GetOutputAct(0, &y);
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
 * when a net below it is deleted).
 * Returns 0; -1 (nothing deleted) when index < 1 (net 0 cannot be deleted)
 * or index >= net count. */
KV_API int _KV_DeleteNet(int index);

/* Returns the number of nets (at least 1). */
KV_API int _KV_GetNetCount(void);

/* Selects net `index`; the lessons are mapped to it again before their next
 * use. Returns 0 (also when it is selected already); -1 (selection kept)
 * when index < 0 or index >= net count. */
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
 * -1 the selected net is as it was. */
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
 * selection and the extra selection become empty. */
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
 * password: 1 to 31 characters (null counts as "").
 * Returns 0; -1 (password unchanged) for an empty or longer password. */
KV_API int _KV_SetFileOpenPwd(const char *password);

/* Removes the password tried when encrypted files are opened. */
KV_API void _KV_RemoveFileOpenPwd(void);

/* Sets the selected net's file password: the next save writes an encrypted
 * file. password: 1 to 31 characters (null counts as "").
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

#ifdef __cplusplus
}
#endif

#endif /* KELVANOR_DLL_H */
