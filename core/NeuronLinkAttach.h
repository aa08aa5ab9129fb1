//===- NeuronLinkAttach.h - Attaching links known to be new -----*- C++ -*-===//
//
// CNeuron::AddOutputLink and AddInputLink refuse a link that is listed
// already or that doubles an existing pair of neurons; their checks scan
// every link of the neuron. A caller that creates a link between two neurons
// it knows to be unlinked (a connect command that keeps the set of targets a
// source reaches) attaches it here without the scans.
//
//===----------------------------------------------------------------------===//
#pragma once

class CLink;
class CNeuron;

/// Attaches the new \p link from \p source to \p target as AddOutputLink on
/// the source and then AddInputLink on the target do when they accept it.
/// The caller guarantees that the link is listed by neither neuron, that no
/// link joins the two yet and that \p target is no input neuron.
void AttachNewLink(CNeuron &source, CNeuron &target, CLink &link);
