//===- NetAnalysisReport.h - The text of "Analyse Net" -----------*- C++ -*-===//
//
// The report that "Analyse Net" shows and that scripts receive: the net's
// figures (neurons per kind, layers, links, loop-back links, groups), whether
// it is time variant, and the warnings of its last structure analysis. It is
// a plain function of the net: it reads the layer lists, the structure flags
// and the analyser's figures as the last analysis left them and changes
// nothing.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

class CNeuronNet;

/// The caption of the report's message box.
inline constexpr const char kCaptionNetAnalysisResult[] = "Net Analysis Result";

/// Whether \p net, as last analysed, is time variant: a link longer than
/// one step, a recovery time above one, sustain in use, or a loop-back or
/// self link.
bool IsNetTimeVariant(CNeuronNet &net);

/// The report text over \p net as its last structure analysis and analyser
/// count left it (see the file comment).
std::string BuildNetAnalysisReport(CNeuronNet &net);
