//===- NetCSV.cpp - A net exported as a sectioned CSV file ----------------===//

#include "lessons/NetCSV.h"

#include "core/Constants.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronLayer.h"
#include "core/NeuronNet.h"
#include "core/Utilities.h"

#include "platform/UiService.h"

#include <array>

CFlagSet32 g_netExportColumns(kNetExportAllColumns);

namespace {

/// An optional column group: its bit and the names of its columns.
struct SColumnGroup {
  uint32_t bit;
  std::array<const char *, 3> names; ///< null past the last name
};

// Drives both the header names and the values: AddColumnNames and AddNeuronRow walk this table in
// the same order. A new column needs an entry here and a case in AddNeuronRow that appends as many
// values as the entry has names.
constexpr SColumnGroup kNeuronColumns[] = {
    {NXC_LAYER, {"LAYER"}},
    {NXC_NAME, {"NAME"}},
    {NXC_TYPE, {"TYPE"}},
    {NXC_ACT_FUNC, {"ACT_FUNC"}},
    {NXC_ACTIVATION, {"ACTIVATION"}},
    {NXC_ACT_THRES, {"ACT_THRES"}},
    {NXC_ACT_SUS_FACT, {"ACT_SUS_FACT"}},
    {NXC_LOCKED, {"LOCKED"}},
    {NXC_OUT_LEVEL, {"OUT_LEVEL"}},
    {NXC_RECOV_TIME, {"RECOV_TIME"}},
    {NXC_FIRE_THRES_LO, {"FIRE_THRES_LO"}},
    {NXC_FIRE_THRES_HI, {"FIRE_THRES_HI"}},
    {NXC_NORMALIZE, {"NORMALIZE", "NORMALIZE_LO", "NORMALIZE_HI"}},
    {NXC_POSITION, {"POS_X", "POS_Y"}},
    {NXC_EXP_LOG, {"EXP_LOG"}},
    {NXC_PAR_TAN_HYP, {"PAR_TAN_HYP"}},
    {NXC_PAR_LEAKAGE, {"PAR_LEAKAGE"}},
    {NXC_PAR_BIN_DIFF_SLOPE, {"PAR_BIN_DIFF_SLOPE"}},
};

// Used for the header names only. AddLinkRow tests the same bits by hand, so its order has to
// match this one.
constexpr SColumnGroup kLinkColumns[] = {
    {NXC_WEIGHT, {"WEIGHT"}},
    {NXC_LENGTH, {"LENGTH"}},
    {NXC_LINK_LOCKED, {"LOCKED"}},
};

/// The ACT_FUNC texts by activation function id.
constexpr const char *kActFuncTexts[] = {
    "LOG",      "IDENT", "IDENT01",  "TANHYP",   "BIN",     "MIN_EUCLID_DIST",
    "IDENTM11", "RELU",  "SOFTPLUS", "BIN_DIFF", "SOFTMAX", "SOFTSIGN",
    "ELU",      "GELU",
};
// Fails the build when an activation function is added at the end of the ids without a text here.
static_assert(std::size(kActFuncTexts) == AF_GELU + 1);

constexpr char kUnknownText[] = "?";

// The two encoding captions differ in wording on purpose of the command: GetExportMessage picks
// one by menu or script, and the script one also starts the text of GetScriptErrorText.
constexpr char kMenuEncodingCaption[] = "Error on encoding file";
constexpr char kScriptEncodingCaption[] = "Error in encoding file";
constexpr char kWritingCaption[] = "Error in writing file";

/// Appends the names of the selected groups of \p columns to \p section;
/// returns the number of columns appended.
template <size_t N>
uint64_t AddColumnNames(CCSVFileSection &section, const SColumnGroup (&columns)[N],
                        uint32_t selected) {
  // Counts names, not groups, because the count becomes part of the row length: NXC_NORMALIZE
  // alone adds 3.
  uint64_t count = 0;
  for (const SColumnGroup &group : columns) {
    if ((selected & group.bit) == 0)
      continue;
    // Unused entries of names are null from the aggregate initialisation, so the first null ends
    // the group.
    for (const char *name : group.names) {
      if (!name)
        break;
      section.AddString(name);
      ++count;
    }
  }
  return count;
}

const char *Flag(bool value) { return value ? "1" : "0"; }

/// \p name with every character that would end a value or a line (\p
/// listSeparator, CR, LF) replaced by a blank.
std::string CellText(std::string name, char listSeparator) {
  // Works on its own copy, so the neuron keeps its name. With ';' as separator, "a;b" becomes "a
  // b"; the length does not change.
  for (char &c : name) {
    if (c == listSeparator || c == '\r' || c == '\n')
      c = ' ';
  }
  return name;
}

SRawCsvMessage Error(const char *text, const char *caption) {
  return {text, caption, MB_OK | MB_ICONERROR};
}

} // namespace

//===----------------------------------------------------------------------===//
// Filling
//===----------------------------------------------------------------------===//

int CNetExportFile::FillSections() {
  // Both separators are fetched once per fill and kept in members, so that all rows use the same
  // ones. Only the first character of a setting counts, and an empty setting falls back to '.' or
  // ';'.
  const std::string decimal = GetCsvDecimalSeparator();
  m_decimalSeparator = decimal.empty() ? '.' : decimal[0];
  const std::string list = GetCsvListSeparator();
  m_listSeparator = list.empty() ? ';' : list[0];
  m_columns = g_netExportColumns.m_flags;
  // The counts start at the fixed columns ("ID", and the two link ids) and grow in the format
  // steps below. Setting them here keeps a second fill of the same object from adding to the
  // first.
  m_neuronColumnCount = 1;
  m_linkColumnCount = 2;
  // Pointers from an earlier fill are cleared before Reset, so an early return cannot leave them
  // pointing at former sections.
  m_neuronsSection = nullptr;
  m_linksSection = nullptr;

  Reset();
  AddSection(kInfoHeaderSection, CSK_TEXT, 0);
  AddSection(kNeuronFormatSection, CSK_STRINGS, 0);
  AddSection(kNeuronsSection, CSK_STRINGS, 0);
  AddSection(kLinkFormatSection, CSK_STRINGS, 0);
  AddSection(kLinksSection, CSK_STRINGS, 0);
  SetStartSection(kStartSection);

  // Tested only after the sections are declared, so that without a net the object still has its
  // sections, all empty.
  if (!m_net)
    return NCR_NOT_INITIALISED;
  // The layer lists and layer indices read below come from this analysis, so it has to run before
  // any row is made.
  if (!m_net->IsStructureValid())
    m_net->AnalyseStructure(nullptr, false);

  CCSVFileSection *info = FindSection(kInfoHeaderSection);
  if (!info)
    return NCR_NOT_INITIALISED;
  info->AddString(kInfoHeaderText);
  // The format sections come before the rows because they also count the columns, which the row
  // lengths of NEURONS and LINKS need.
  if (int result = FillNeuronFormatInfo(); result != NCR_OK)
    return result;
  if (int result = FillLinkFormatInfo(); result != NCR_OK)
    return result;

  // Looked up once and kept, since the row functions append through these pointers for every
  // neuron and link. They must be set before the first AddNeuronListRows.
  m_neuronsSection = FindSection(kNeuronsSection);
  m_linksSection = FindSection(kLinksSection);
  if (!m_neuronsSection || !m_linksSection)
    return NCR_NOT_INITIALISED;
  // 256 values per line stay: every row (at most 22 values) is one line.
  m_neuronsSection->SetRowLength(int64_t(m_neuronColumnCount));
  // With every column selected a link row has 2 + 3 = 5 values. A neuron row has 1 + 21 = 22: 18
  // groups, of which NXC_NORMALIZE brings two extra values and NXC_POSITION one.
  m_linksSection->SetRowLength(int64_t(m_linkColumnCount));

  CNeuronNet &net = *m_net;
  // The order of these calls is the order of the rows in NEURONS and, through each neuron's output
  // links, in LINKS.
  AddNeuronListRows(net.GetInputLayer());
  for (size_t i = 0; i < net.GetHiddenLayerCount(); ++i)
    AddNeuronListRows(net.GetHiddenLayer(i));
  AddNeuronListRows(net.GetOutputLayer());
  AddNeuronListRows(net.GetContextList());
  AddNeuronListRows(net.GetIsolatedList());
  return NCR_OK;
}

int CNetExportFile::FillNeuronFormatInfo() {
  CCSVFileSection *section = FindSection(kNeuronFormatSection);
  if (!section)
    return NCR_NOT_INITIALISED;
  section->AddString("ID");
  // Added to the 1 already counted for "ID". The same sum later sets the row length of NEURONS, so
  // names and values line up.
  m_neuronColumnCount += AddColumnNames(*section, kNeuronColumns, m_columns);
  section->SetRowLength(int64_t(m_neuronColumnCount));
  return NCR_OK;
}

int CNetExportFile::FillLinkFormatInfo() {
  CCSVFileSection *section = FindSection(kLinkFormatSection);
  if (!section)
    return NCR_NOT_INITIALISED;
  section->AddString("SOURCE_ID");
  section->AddString("TARGET_ID");
  // Added to the 2 counted for the id columns, as in FillNeuronFormatInfo.
  m_linkColumnCount += AddColumnNames(*section, kLinkColumns, m_columns);
  section->SetRowLength(int64_t(m_linkColumnCount));
  return NCR_OK;
}

void CNetExportFile::AddNeuronListRows(const CNeuronLayer &layer) {
  for (size_t i = 0; i < layer.GetCount(); ++i) {
    const CNeuron &neuron = *layer.GetNeuron(i);
    AddNeuronRow(neuron);
    // Only output links are walked, so a link is listed with its source neuron and not again with
    // its target. The two kinds of row go to different sections and can be filled side by side.
    for (const CLink *link : neuron.m_outputLinks)
      AddLinkRow(*link);
  }
}

void CNetExportFile::AddNumber(CCSVFileSection &section, double value) const {
  // Formatted with the separator fetched by FillSections, not with the setting as it may be by
  // now.
  section.AddString(FormatDouble(value, m_decimalSeparator));
}

void CNetExportFile::AddNeuronRow(const CNeuron &neuron) {
  CCSVFileSection &row = *m_neuronsSection;
  row.AddString(Int64ToString(neuron.GetID()));
  // Walking the header's own table, with the same column word, puts each value under its name.
  for (const SColumnGroup &group : kNeuronColumns) {
    if (!IsSelected(group.bit))
      continue;
    switch (group.bit) {
    case NXC_LAYER:
      AddLayerColumn(neuron);
      break;
    case NXC_NAME:
      row.AddString(CellText(neuron.GetName(), m_listSeparator));
      break;
    case NXC_TYPE:
      row.AddString(neuron.m_neuronType == NT_INPUT    ? "I"
                    : neuron.m_neuronType == NT_HIDDEN ? "H"
                    : neuron.m_neuronType == NT_OUTPUT ? "O"
                                                       : kUnknownText);
      break;
    case NXC_ACT_FUNC:
      AddActFuncColumn(neuron);
      break;
    case NXC_ACTIVATION:
      AddNumber(row, neuron.m_act);
      break;
    case NXC_ACT_THRES:
      AddNumber(row, neuron.GetThreshold());
      break;
    case NXC_ACT_SUS_FACT:
      AddNumber(row, neuron.m_actSustain);
      break;
    case NXC_LOCKED:
      row.AddString(Flag(neuron.m_locked));
      break;
    case NXC_OUT_LEVEL:
      row.AddString(neuron.m_outputFireLevel == OFL_1     ? "1"
                    : neuron.m_outputFireLevel == OFL_ACT ? "Act"
                                                          : kUnknownText);
      break;
    case NXC_RECOV_TIME:
      row.AddString(Int64ToString(neuron.m_outputRecovTime));
      break;
    case NXC_FIRE_THRES_LO:
      AddNumber(row, neuron.m_fireThresLow);
      break;
    case NXC_FIRE_THRES_HI:
      AddNumber(row, neuron.m_fireThresHi);
      break;
    // Three values for one bit, in the order of the three names in kNeuronColumns. The range is
    // written even when normalization is off, so the row keeps its length.
    case NXC_NORMALIZE:
      row.AddString(Flag(neuron.m_useNormalization));
      AddNumber(row, neuron.m_normRangeLow);
      AddNumber(row, neuron.m_normRangeHigh);
      break;
    // The braces give position a scope of its own; without them the later case labels would jump
    // past its initialisation, which C++ does not allow.
    case NXC_POSITION: {
      const CPoint position = neuron.GetPosition();
      row.AddString(Int64ToString(position.x));
      row.AddString(Int64ToString(position.y));
      break;
    }
    case NXC_EXP_LOG:
      AddNumber(row, neuron.m_expLogistic);
      break;
    case NXC_PAR_TAN_HYP:
      AddNumber(row, neuron.m_parmTanHyp);
      break;
    case NXC_PAR_LEAKAGE:
      AddNumber(row, neuron.m_leakage);
      break;
    case NXC_PAR_BIN_DIFF_SLOPE:
      AddNumber(row, neuron.m_binDiffSlope);
      break;
    // A group without a case adds no value, which would shift the rest of the row one or more
    // columns to the left of its names.
    default:
      break;
    }
  }
}

void CNetExportFile::AddLinkRow(const CLink &link) {
  CCSVFileSection &row = *m_linksSection;
  // The connected neuron's id is preferred; the id stored in the link stands in when that end has
  // no neuron pointer.
  const int32_t source = link.m_sourceNeuron ? link.m_sourceNeuron->GetID() : link.m_sourceID;
  const int32_t target = link.m_targetNeuron ? link.m_targetNeuron->GetID() : link.m_targetID;
  row.AddString(Int64ToString(source));
  row.AddString(Int64ToString(target));
  // These tests follow the order of kLinkColumns: WEIGHT, LENGTH, LOCKED.
  if (IsSelected(NXC_WEIGHT))
    AddNumber(row, link.GetValue());
  if (IsSelected(NXC_LENGTH))
    row.AddString(Int64ToString(link.GetLength()));
  if (IsSelected(NXC_LINK_LOCKED))
    row.AddString(Flag(link.m_locked));
}

void CNetExportFile::AddLayerColumn(const CNeuron &neuron) {
  CCSVFileSection &row = *m_neuronsSection;
  // For input and output neurons the type alone decides, whatever the layer index says. The index
  // is used for the others, such as hidden and context neurons.
  if (neuron.m_neuronType == NT_INPUT) {
    row.AddString("I");
    return;
  }
  if (neuron.m_neuronType == NT_OUTPUT) {
    row.AddString("O");
    return;
  }
  const LayerIndex index = neuron.m_layerIndex;
  // Special indices are matched before the hidden range, and LI_NOT_ASSIGNED is excluded from it
  // by name. Hidden layers are shown counted from 1, so index 0 gives H1 and index 1 gives H2.
  if (index == LI_INPUT)
    row.AddString("I");
  else if (index == LI_OUTPUT)
    row.AddString("O");
  else if (index == LI_CONTEXT)
    row.AddString("C");
  else if (index >= LI_FIRST_HIDDEN && index != LI_NOT_ASSIGNED)
    row.AddString("H" + Int64ToString(int64_t(index) + 1));
  else
    row.AddString(kUnknownText); // isolated, or never analysed
}

void CNetExportFile::AddActFuncColumn(const CNeuron &neuron) {
  const uint8_t id = neuron.m_actFunc;
  // The bound is checked before the table is read: it holds 14 texts, so an id of 14 or more gives
  // "?".
  m_neuronsSection->AddString(id < std::size(kActFuncTexts) ? kActFuncTexts[id] : kUnknownText);
}

//===----------------------------------------------------------------------===//
// Whole export and its messages
//===----------------------------------------------------------------------===//

SNetCsvResult CNetExportFile::Export(CNeuronNet *net, const std::string &path) {
  SNetCsvResult result;
  // The file object lives only for this call and does not own the net, so the caller's net
  // outlives it.
  CNetExportFile file;
  file.SetFilePath(path);
  file.SetNet(net);
  result.fillResult = file.FillSections();
  // fileResult is still CSV_OK here, so callers have to look at fillResult as well; Succeeded
  // tests both.
  if (result.fillResult != NCR_OK)
    return result;
  result.fileResult = file.Write();
  return result;
}

std::optional<SRawCsvMessage> CNetExportFile::GetExportMessage(const SNetCsvResult &result,
                                                               ENetExportCommand command) {
  const bool menu = command == NXE_MENU;
  // The fill result is tested first, because after a failed fill the file result still reads
  // CSV_OK and would pass for success.
  if (result.fillResult != NCR_OK) {
    const char *caption = menu ? kMenuEncodingCaption : kScriptEncodingCaption;
    if (result.fillResult == NCR_NOT_INITIALISED)
      return Error("Initialization Error!", caption);
    return Error("Unknown Error!", caption);
  }
  // Only this text differs between menu and script, by its exclamation mark; the caption is
  // shared.
  if (result.fileResult == CSV_WRITE_ERROR)
    return Error(menu ? "File Access Error" : "File Access Error!", kWritingCaption);
  if (result.fileResult != CSV_OK)
    return Error("Unknown Error!", kWritingCaption);
  return std::nullopt;
}

std::string CNetExportFile::GetScriptErrorText(const SNetCsvResult &result,
                                               const std::string &path) {
  // Same order of tests as in GetExportMessage. For a path "net.csv" a failed fill gives "Error in
  // encoding file net.csv", and the finer result code is not part of the text.
  if (result.fillResult != NCR_OK)
    return std::string(kScriptEncodingCaption) + " " + path;
  if (result.fileResult != CSV_OK)
    return std::string(kWritingCaption) + " " + path;
  return std::string();
}
