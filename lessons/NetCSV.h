//===- NetCSV.h - A net exported as a sectioned CSV file --------*- C++ -*-===//
//
// The net export writes one net as a sectioned CSV file for spreadsheets and
// other tools; nothing in Kelvanor reads it back. After the leading lines and
// the marker "[<NET START>]" it holds, in this order:
//
//   INFO HEADER          text     "This file represents a Kelvanor neural net."
//   NEURON FORMAT INFO   strings  "ID" and the selected neuron column names
//   NEURONS              strings  one row (one line) per neuron
//   LINK FORMAT INFO     strings  "SOURCE_ID", "TARGET_ID" and the selected
//                                 link column names
//   LINKS                strings  one row (one line) per link
//
// The process-wide column word g_netExportColumns selects the optional
// columns (see ENetExportColumn). Neurons are listed layer by layer: the
// input layer, the hidden layers in order, the output layer, the context
// list and the isolated list; after each neuron row its output links are
// added to LINKS, so the links come grouped by source neuron in the order of
// the neurons. Every value is stored as text; numbers are "%.15g" with the
// CSV decimal separator.
//
// Usage: set the path and the net, FillSections, then Write (inherited);
// Export runs both.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/FlagSet32.h"
#include "lessons/RawLessonCSV.h"
#include "lessons/SectionedCSVFile.h"

#include <cstdint>
#include <optional>
#include <string>

class CLink;
class CNeuron;
class CNeuronLayer;
class CNeuronNet;

/// The bits of g_netExportColumns, in the order the columns appear in a row.
/// NEURONS always starts with "ID", LINKS with "SOURCE_ID" and "TARGET_ID".
enum ENetExportColumn : uint32_t {
  NXC_LAYER = 1u << 0,               ///< "LAYER": I, H1, H2, ..., O, C or ?
  NXC_NAME = 1u << 1,                ///< "NAME"
  NXC_TYPE = 1u << 2,                ///< "TYPE": I, H, O or ?
  NXC_ACT_FUNC = 1u << 3,            ///< "ACT_FUNC": LOG, IDENT, ...
  NXC_ACTIVATION = 1u << 4,          ///< "ACTIVATION"
  NXC_ACT_THRES = 1u << 5,           ///< "ACT_THRES": the effective threshold
  NXC_ACT_SUS_FACT = 1u << 6,        ///< "ACT_SUS_FACT"
  NXC_LOCKED = 1u << 7,              ///< "LOCKED": the threshold lock, 1 or 0
  NXC_OUT_LEVEL = 1u << 8,           ///< "OUT_LEVEL": 1, Act or ?
  NXC_RECOV_TIME = 1u << 9,          ///< "RECOV_TIME"
  NXC_FIRE_THRES_LO = 1u << 10,      ///< "FIRE_THRES_LO"
  NXC_FIRE_THRES_HI = 1u << 11,      ///< "FIRE_THRES_HI"
  NXC_NORMALIZE = 1u << 12,          ///< "NORMALIZE", "NORMALIZE_LO", "NORMALIZE_HI"
  NXC_POSITION = 1u << 13,           ///< "POS_X", "POS_Y"
  NXC_EXP_LOG = 1u << 14,            ///< "EXP_LOG"
  NXC_PAR_TAN_HYP = 1u << 15,        ///< "PAR_TAN_HYP"
  NXC_PAR_LEAKAGE = 1u << 16,        ///< "PAR_LEAKAGE"
  NXC_PAR_BIN_DIFF_SLOPE = 1u << 17, ///< "PAR_BIN_DIFF_SLOPE"
  NXC_WEIGHT = 1u << 18,             ///< LINKS "WEIGHT": the effective weight
  NXC_LENGTH = 1u << 19,             ///< LINKS "LENGTH" in think steps
  NXC_LINK_LOCKED = 1u << 20,        ///< LINKS "LOCKED": the weight lock, 1 or 0
};

/// Every column (bits 0 to 20): the column word the settings loader starts
/// from. Bits 21 to 31 have no meaning.
inline constexpr uint32_t kNetExportAllColumns = (1u << 21) - 1;

/// The columns the net export writes (ENetExportColumn bits). Process-wide;
/// read and changed on the GUI thread only (the export dialog, the settings
/// file). Holds kNetExportAllColumns when the program loads.
extern CFlagSet32 g_netExportColumns;

/// Results of CNetExportFile::FillSections.
enum ENetCsvResult : int {
  NCR_OK = 0,              ///< every section filled
  NCR_NOT_INITIALISED = 1, ///< there is no net, or a section is not declared
};

/// The outcome of a net export: the fill step's result (ENetCsvResult) and the
/// write step's result (ECsvFileResult).
struct SNetCsvResult {
  int fillResult = NCR_OK; ///< FillSections
  int fileResult = CSV_OK; ///< Write; CSV_OK when not reached
  /// Whether the file was written.
  bool Succeeded() const { return fillResult == NCR_OK && fileResult == CSV_OK; }
};

/// The commands that export a net; they word their messages differently.
enum ENetExportCommand : int {
  NXE_MENU = 0,   ///< the menu command "Export..."
  NXE_SCRIPT = 1, ///< the script function ExportNet
};

/// A net as a sectioned CSV file (see the file comment).
class CNetExportFile : public CSectionedCSVFile {
public:
  static constexpr char kStartSection[] = "NET START";
  static constexpr char kInfoHeaderSection[] = "INFO HEADER";
  static constexpr char kNeuronFormatSection[] = "NEURON FORMAT INFO";
  static constexpr char kNeuronsSection[] = "NEURONS";
  static constexpr char kLinkFormatSection[] = "LINK FORMAT INFO";
  static constexpr char kLinksSection[] = "LINKS";
  /// The text of the INFO HEADER section.
  static constexpr char kInfoHeaderText[] = "This file represents a Kelvanor neural net.";

  /// A file object in sectioned mode with no net and no sections.
  CNetExportFile() = default;

  /// The net written (not owned); nullptr for none.
  CNeuronNet *GetNet() const { return m_net; }
  void SetNet(CNeuronNet *net) { m_net = net; }

  /// Declares the sections (after Reset) and the start section, then fills
  /// them from the net with the columns g_netExportColumns selects (read
  /// once, so every row matches its header row). Takes the decimal separator
  /// for the numbers from the CSV settings now. Runs the net's structure
  /// analysis first when it is not valid (the layer texts then show the
  /// current structure). Neuron names lose the characters that would break
  /// a row apart (the CSV list separator, CR, LF; each becomes a blank).
  /// Nothing is written to disk.
  /// \returns NCR_OK; NCR_NOT_INITIALISED when there is no net (the sections
  /// are declared but empty).
  int FillSections();

  //===--------------------------------------------------------------------===//
  // Whole export and its messages
  //===--------------------------------------------------------------------===//

  /// Writes \p net to \p path with the columns of g_netExportColumns: fills
  /// the sections and, when that succeeded, writes the file (safely: an
  /// existing file is replaced only when everything was written).
  /// \returns fillResult the result of FillSections (nothing is written when
  /// it is not NCR_OK), else fileResult the result of Write.
  static SNetCsvResult Export(CNeuronNet *net, const std::string &path);

  /// The message box \p command shows for \p result, or nothing on success.
  /// A fill failure: "Initialization Error!" for NCR_NOT_INITIALISED, else
  /// "Unknown Error!", caption "Error on encoding file" (menu) or "Error in
  /// encoding file" (script). A write failure: "File Access Error" (menu) or
  /// "File Access Error!" (script) for CSV_WRITE_ERROR, else "Unknown Error!",
  /// caption "Error in writing file". Error icon, OK button.
  static std::optional<SRawCsvMessage> GetExportMessage(const SNetCsvResult &result,
                                                        ENetExportCommand command);

  /// The text a failed ExportNet ends its script with: "Error in encoding
  /// file " or "Error in writing file " followed by \p path; "" on success.
  static std::string GetScriptErrorText(const SNetCsvResult &result, const std::string &path);

private:
  /// Appends "ID" and the selected neuron column names to NEURON FORMAT INFO
  /// and counts the neuron columns. \returns NCR_OK or NCR_NOT_INITIALISED.
  int FillNeuronFormatInfo();
  /// The same for LINK FORMAT INFO and the link columns.
  int FillLinkFormatInfo();
  /// Appends the rows of the neurons of \p layer, each followed by the rows
  /// of its output links.
  void AddNeuronListRows(const CNeuronLayer &layer);
  /// Appends the row of \p neuron to NEURONS.
  void AddNeuronRow(const CNeuron &neuron);
  /// Appends the row of \p link to LINKS.
  void AddLinkRow(const CLink &link);
  /// Appends the LAYER text of \p neuron.
  void AddLayerColumn(const CNeuron &neuron);
  /// Appends the ACT_FUNC text of \p neuron.
  void AddActFuncColumn(const CNeuron &neuron);

  /// Appends \p value to \p section as a number text.
  void AddNumber(CCSVFileSection &section, double value) const;
  /// Whether the column \p bit is selected.
  bool IsSelected(uint32_t bit) const { return (m_columns & bit) != 0; }

  CNeuronNet *m_net = nullptr;
  char m_decimalSeparator = '.';
  char m_listSeparator = ';';
  uint32_t m_columns = 0;
  uint64_t m_neuronColumnCount = 1;
  uint64_t m_linkColumnCount = 2;
  CCSVFileSection *m_neuronsSection = nullptr;
  CCSVFileSection *m_linksSection = nullptr;
};
