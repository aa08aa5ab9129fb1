//===- NeuronArray.h - An array of neurons it does not own ------*- C++ -*-===//
//
// CNeuronArray lists neurons that belong to a net; the LSTM wizard keeps the
// neurons it creates in such arrays, one array per gate.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <vector>

class CNeuron;

/// An array of neurons. It does not own them: the net does.
class CNeuronArray : public std::vector<CNeuron *> {
public:
  using std::vector<CNeuron *>::vector;
};
