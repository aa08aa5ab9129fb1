/* NeuralLink.h - the link record of the test runtime for exported C nets. */
#ifndef NEURAL_LINK_H
#define NEURAL_LINK_H

typedef struct {
  KV_FLOAT weight;
  T_NEURON_COUNT sourceIdx;
#ifdef LINK_LENGTHS
  T_LINK_LEN len;
#endif
} SNeuralLinkParms;

#endif
