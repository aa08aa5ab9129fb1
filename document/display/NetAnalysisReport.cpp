//===- NetAnalysisReport.cpp - The text of "Analyse Net" ------------------===//

#include "document/display/NetAnalysisReport.h"

#include "core/Link.h"
#include "core/NeuronNet.h"

#include <cstdint>
#include <string>

namespace {

/// One figure line: \p label (with its tabs) and \p value in decimal.
void AppendFigure(std::string &text, const char *label, int64_t value, const char *end = "\n") {
  text += label;
  text += std::to_string(value);
  text += end;
}

/// The warnings for \p flags, in the report's order.
std::string Warnings(NetStructureFlags flags) {
  if (flags == 0)
    return "There were no warnings.";
  std::string text = "The following warning(s) occured:";
  // An empty net gets this one warning alone; the early return keeps out the lines of other flags
  // even when their bits are set.
  if (flags & NSF_NO_NEURONS)
    return text + "\n\n- No neurons found!";
  struct SWarning {
    ENetStructureFlag flag;
    const char *text;
  };
  // The table order is the order in the report, and every set bit adds its own text, so several
  // warnings can follow the heading. A new flag needs an entry here to be named in the report.
  static constexpr SWarning kWarnings[] = {
      {NSF_NO_INPUT_NEURONS, "\n\n- No input neurons found!"},
      {NSF_NO_OUTPUT_NEURONS, "\n\n- No output neurons found!"},
      {NSF_DUPLICATE_OUTPUT_NAMES, "\n\n- Output Neurons with duplicate names found!\n  (see selection)"},
      {NSF_DUPLICATE_INPUT_NAMES, "\n\n- Input Neurons with duplicate names found!\n  (see selection)"},
      {NSF_MISSING_OUTPUT_LINKS, "\n\n- Neuron(s) with open output found!\n  (see selection)"},
      {NSF_MISSING_INPUT_LINKS, "\n\n- Neuron(s) with open input found!\n  (see selection)"},
      {NSF_UNPLACEABLE_NEURONS, "\n\n- Unresolved Neuron(s) found!\n  (see selection)"},
      {NSF_UNBOUND_PROXY_PORT, "\n\n- Unresolved Proxy Port(s) found!\n"},
  };
  for (const SWarning &warning : kWarnings)
    if (flags & warning.flag)
      text += warning.text;
  return text;
}

} // namespace

bool IsNetTimeVariant(CNeuronNet &net) {
  const CNetAnalyser &analyser = net.GetAnalyser();
  // One condition is enough. The analyser's figures are read as they stand and not recomputed, so
  // a net changed since its last analysis is judged by the old ones. Link lengths and recovery
  // times of 1 do not count.
  return analyser.m_maxLinkLength > 1 || analyser.m_maxRecoveryTime > 1 ||
         analyser.m_sustainUsed || net.GetLoopBackLinkCount() > 0;
}

std::string BuildNetAnalysisReport(CNeuronNet &net) {
  // The counts are converted to signed 64-bit so that the subtraction for the hidden neurons below
  // cannot wrap around as it could with size_t.
  const int64_t neurons = int64_t(net.GetNeurons().size());
  const int64_t inputs = int64_t(net.GetInputLayer().GetCount());
  const int64_t outputs = int64_t(net.GetOutputLayer().GetCount());
  const int64_t context = int64_t(net.GetContextList().GetCount());
  const int64_t unresolved = int64_t(net.GetIsolatedList().GetCount());
  // The layer count is asked for only while the structure is valid; otherwise the report shows 0.
  const int64_t hiddenLayers = net.IsStructureValid() ? int64_t(net.GetHiddenLayerCount()) : 0;
  int64_t selfLinks = 0;
  int64_t backwardLinks = 0;
  for (const CLink *link : net.GetLinks()) {
    // Without the null test, a link with neither end set would compare equal and count as a self
    // link.
    if (link->m_sourceNeuron && link->m_sourceNeuron == link->m_targetNeuron)
      ++selfLinks;
    if (link->m_isBackward)
      ++backwardLinks;
  }

  std::string text = "Detected the following net characteristics\n\n";
  AppendFigure(text, "Neurons:\t\t\t\t", neurons);
  AppendFigure(text, "Input Neurons:\t\t\t", inputs);
  AppendFigure(text, "Output Neurons:\t\t\t", outputs);
  // Hidden neurons are what remains after the other kinds: 10 neurons with 1 unresolved, 1
  // context, 1 output and 2 inputs give 5.
  AppendFigure(text, "Normal Hidden Neurons:\t\t",
               neurons - unresolved - context - outputs - inputs);
  AppendFigure(text, "Normal Hidden Layers:\t\t", hiddenLayers);
  AppendFigure(text, "Context Neurons (see selection):\t", context);
  AppendFigure(text, "Unresolved Neurons (see selection):\t", unresolved);
  AppendFigure(text, "Links:\t\t\t\t", int64_t(net.GetLinks().size()));
  AppendFigure(text, "Loop Back Links:\t\t\t", selfLinks + backwardLinks);
  AppendFigure(text, "Round Robin Links:\t\t", selfLinks);
  // The second line feed leaves a blank line before the time variance sentence.
  AppendFigure(text, "Groups:\t\t\t\t", int64_t(net.GetGroups().size()), "\n\n");
  text += IsNetTimeVariant(net) ? "The network is time variant." : "The network is time invariant.";
  text += "\n\n";
  text += Warnings(net.GetStructureFlags());
  return text;
}
