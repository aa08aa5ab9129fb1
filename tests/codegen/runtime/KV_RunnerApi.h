/* KV_RunnerApi.h - what the test runtime of one exported net offers the
 * runner, and the runner itself (C and C++). */
#ifndef KV_RUNNER_API_H
#define KV_RUNNER_API_H

#include <stdio.h>

typedef struct {
  const char *name;
  unsigned long inputCount;
  unsigned long neuronCount;
  unsigned long outputCount;
  void (*setInput)(unsigned long k, double v);
  void (*thinkStep)(void);
  double (*getActivation)(unsigned long i);
  double (*getOutputValue)(unsigned long k);
} SKvNetApi;

#ifdef __cplusplus
/* Makes a C++ net known to the runner (one program holds several nets). */
void KvRegisterNet(const SKvNetApi *api);
#endif

/* Reads the step count and then each step's input values from the file at
 * path; for each step sets the inputs, thinks once and prints one line: the
 * activation of every table row, then every output value. */
static inline int KvRunNet(const SKvNetApi *api, const char *path) {
  FILE *in = fopen(path, "r");
  unsigned long steps = 0;
  unsigned long s;
  unsigned long k;
  double v;
  if (!in || fscanf(in, "%lu", &steps) != 1)
    return 3;
  for (s = 0; s < steps; ++s) {
    for (k = 0; k < api->inputCount; ++k) {
      if (fscanf(in, "%lf", &v) != 1)
        return 4;
      api->setInput(k, v);
    }
    api->thinkStep();
    for (k = 0; k < api->neuronCount; ++k)
      printf("%.17g ", api->getActivation(k));
    for (k = 0; k < api->outputCount; ++k)
      printf("%.17g ", api->getOutputValue(k));
    printf("\n");
  }
  fclose(in);
  return 0;
}

#endif
