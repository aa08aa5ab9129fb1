/* Neuron.h - the neuron records of the test runtime for exported C nets.
 * The members follow the switches of NeuralNetDef.h. */
#ifndef NEURON_H
#define NEURON_H

/* The tables list their rows' values without inner braces. */
#pragma GCC diagnostic ignored "-Wmissing-braces"

enum { KV_IF_SUM, KV_IF_MUL, KV_IF_MAX, KV_IF_AVG, KV_IF_RAND };
/* The values count up from 0 in list order, so KV_AF_LOGISTIC is 0 and KV_AF_GELU is 13. Inserting
   a name in the middle renumbers those after it. */
enum {
  KV_AF_LOGISTIC, KV_AF_IDENTICAL, KV_AF_IDENTICAL_0_1, KV_AF_TAN_H, KV_AF_BINARY,
  KV_AF_MIN_EUCLID_DIST, KV_AF_IDENTICAL_M1_1, KV_AF_RELU, KV_AF_SOFTPLUS, KV_AF_BIN_DIFF,
  KV_AF_SOFTMAX, KV_AF_SOFTSIGN, KV_AF_ELU, KV_AF_GELU
};
enum { KV_OFL_1, KV_OFL_ACT };

/* The tables fill these rows by position, so the member order and the switches have to agree with
   the rows. With one switch set differently, the values after the affected member would land in
   the wrong members. */
typedef struct {
#ifdef NEED_INPUT_FUNC
  UINT8 inputFunc;
#endif
  UINT8 actFunc;
#ifdef NEED_OUT_BUFFER
  T_OUT_IDX outIdx;
#endif
#ifdef OUT_FIRE_LEVEL_NOT_ACT
  UINT8 fireLevel;
#endif
#ifdef SUSTAIN_FACT
  KV_FLOAT sustainFact;
#endif
#ifdef FIRE_DELAY
  T_FIRE_DELAY recovTime;
#endif
#ifdef LINK_LENGTHS
  T_LINK_LEN maxOutLinkLen;
#endif
#ifdef FIRE_THRESHOLDS
  KV_FLOAT fireThresLow;
  KV_FLOAT fireThresHi;
#endif
} SNeuronParms;

typedef struct {
  UINT8 useNormalize;
  T_NORM_FLOAT normalizeLow;
  T_NORM_FLOAT normalizeHigh;
} SInputNeuronParms;

/* The members of a hidden row, which an output row starts with. */
#ifdef ACT_FUNC_PARAMETRIZED
#define KV_PARM_MEMBER KV_FLOAT actFuncParm;
#else
#define KV_PARM_MEMBER
#endif
#ifdef LEAKAGE_PARAMETRIZED
#define KV_LEAKAGE_MEMBER KV_FLOAT leakageParm;
#else
#define KV_LEAKAGE_MEMBER
#endif
/* Shared by hidden and output rows, so both start with the same members in the same order. The two
   optional parts bring their own semicolons and expand to nothing when their switch is off. */
#define KV_HIDDEN_MEMBERS                                                                          \
  KV_FLOAT actThres;                                                                               \
  T_LINK_IDX inLinkIdx;                                                                            \
  T_IN_LINK_COUNT inLinkCount;                                                                     \
  KV_PARM_MEMBER                                                                                   \
  KV_LEAKAGE_MEMBER

typedef struct {
  KV_HIDDEN_MEMBERS
} SHiddenNeuronParms;

typedef struct {
  /* The normalization members follow the shared ones and exist only under OUTPUT_NORMALIZATION,
     whereas an input row has them unconditionally. */
  KV_HIDDEN_MEMBERS
#ifdef OUTPUT_NORMALIZATION
  UINT8 useNormalize;
  T_NORM_FLOAT normalizeLow;
  T_NORM_FLOAT normalizeHigh;
#endif
} SOutputNeuronParms;

typedef struct {
  T_NEURON_COUNT startIdx;
  T_NEURON_COUNT endIdx;
} SLayerDef;

#endif
