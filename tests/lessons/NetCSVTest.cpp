//===- NetCSVTest.cpp - A net exported as a sectioned CSV file ------------===//
//
// Expected files are spelled out line by line with LF line ends and turned
// into the bytes on disk (each LF as CR LF) by the test.
//
//===----------------------------------------------------------------------===//

#include "lessons/NetCSV.h"

#include "core/Constants.h"
#include "core/Utilities.h"
#include "platform/UiService.h"
#include "tests/lessons/LessonTestData.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NetBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

/// \p lines each ended by LF, every LF then stored as CR LF as the text-mode
/// writer does.
std::string LinesOnDisk(const Strings &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\n";
  return WithCrLf(text);
}

/// The lines every net export starts with (up to the neuron format marker),
/// followed by \p rest.
Strings WithFileHead(const Strings &rest) {
  Strings lines = {std::string(g_aboutText), "Sectioned CSV File", "", "[<NET START>]", "",
                   "[<INFO HEADER>]", "This file represents a Kelvanor neural net.", "",
                   "[<NEURON FORMAT INFO>]"};
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

/// The lines of \p text (CR LF ends) between the marker of \p section and
/// the empty line that closes it.
Strings SectionLines(const std::string &text, const std::string &section) {
  Strings lines;
  const std::string marker = "[<" + section + ">]\r\n";
  size_t at = text.find(marker);
  if (at == std::string::npos)
    return lines;
  at += marker.size();
  for (;;) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos || end == at)
      return lines;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
}

/// The number of values on \p line with the list separator ';'.
size_t ValueCount(const std::string &line) {
  return size_t(std::count(line.begin(), line.end(), ';')) + 1;
}

/// A small net with every kind of layer:
///
///   in A (1) ---> h1 (3) ---> h2 (4) ---> out (5)     lonely (7): no links
///   in B (2) --/  ctx (6) --/          /
///   in B (2) -------------------------/
///
/// ctx has no input links (context list), h2 lies in the second hidden layer.
/// The threshold of out and the weight of h2 -> out are shared (IDs 8, 9).
class NetCsvTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_oldList = GetCsvListSeparator();
    m_oldDecimal = GetCsvDecimalSeparator();
    m_oldColumns = g_netExportColumns.m_flags;
    ASSERT_TRUE(SetCsvSeparators(";", "."));
    g_netExportColumns.m_flags = kNetExportAllColumns;
    m_path = m_folder.Path("net.csv");

    CNetBuilder build(m_net);
    CNeuron *inA = build.Neuron(NT_INPUT, "in A", CPoint(100, 50));
    CNeuron *inB = build.Neuron(NT_INPUT, "in B", CPoint(300, 50));
    CNeuron *h1 = build.Neuron(NT_HIDDEN, "h1", CPoint(200, 150));
    CNeuron *h2 = build.Neuron(NT_HIDDEN, "h2", CPoint(200, 250));
    CNeuron *out = build.Neuron(NT_OUTPUT, "out", CPoint(200, 350));
    CNeuron *ctx = build.Neuron(NT_HIDDEN, "ctx", CPoint(400, 150));
    CNeuron *lonely = build.Neuron(NT_HIDDEN, "lonely", CPoint(600, 600));
    build.Link(inA, h1, 0.25, 1);
    build.Link(inB, h1, -1.5, 2);
    build.Link(inB, out, 2.0, 1)->m_locked = true;
    build.Link(h1, h2, 0.125, 1);
    CLink *shared = build.Link(h2, out, 0.5, 3);
    build.Link(ctx, h2, 1e20, 1);
    build.Shared(0.75)->AddSharer(out);
    build.Shared(-0.0625)->AddSharer(shared);

    h1->m_act = 0.5;
    h1->m_actThres = -0.5;
    h1->m_actSustain = 0.1;
    h1->m_locked = true;
    h1->m_outputFireLevel = OFL_1;
    h1->m_outputRecovTime = 12;
    h1->m_fireThresLow = -1;
    h1->m_fireThresHi = 2.5;
    h1->m_useNormalization = true;
    h1->m_normRangeLow = -2;
    h1->m_normRangeHigh = 3;
    h1->m_actFunc = AF_TAN_H;
    h1->m_expLogistic = 4;
    h1->m_parmTanHyp = 1.5;
    h1->m_leakage = 0.02;
    h1->m_binDiffSlope = 50;
    h2->m_actFunc = AF_GELU;
    out->m_actFunc = AF_IDENTICAL;
    out->m_actThres = 9; // hidden by the shared value
    inA->m_actFunc = AF_IDENTICAL_M11;
    inB->m_actFunc = AF_RELU;
    ctx->m_actFunc = AF_SOFTMAX;
    lonely->m_actFunc = AF_BIN_DIFF;
  }
  void TearDown() override {
    SetCsvSeparators(m_oldList, m_oldDecimal);
    g_netExportColumns.m_flags = m_oldColumns;
  }

  /// Exports the net with the column word \p columns; returns the file text.
  std::string ExportWith(uint32_t columns) {
    g_netExportColumns.m_flags = columns;
    SNetCsvResult result = CNetExportFile::Export(&m_net, m_path);
    EXPECT_TRUE(result.Succeeded()) << result.fillResult << " " << result.fileResult;
    return ReadFileText(m_path);
  }

  CTempFolder m_folder;
  std::string m_path;
  std::string m_oldList;
  std::string m_oldDecimal;
  uint32_t m_oldColumns = 0;
  CNeuronNet m_net;
};

//===----------------------------------------------------------------------===//
// Layout
//===----------------------------------------------------------------------===//

TEST_F(NetCsvTest, WritesEveryColumnLayerByLayer) {
  ASSERT_FALSE(m_net.IsStructureValid());
  const std::string text = ExportWith(kNetExportAllColumns);
  // The export analysed the net first: the layer texts show its structure.
  EXPECT_TRUE(m_net.IsStructureValid());
  const Strings expected = WithFileHead({
      "ID;LAYER;NAME;TYPE;ACT_FUNC;ACTIVATION;ACT_THRES;ACT_SUS_FACT;LOCKED;OUT_LEVEL;"
      "RECOV_TIME;FIRE_THRES_LO;FIRE_THRES_HI;NORMALIZE;NORMALIZE_LO;NORMALIZE_HI;POS_X;POS_Y;"
      "EXP_LOG;PAR_TAN_HYP;PAR_LEAKAGE;PAR_BIN_DIFF_SLOPE",
      "",
      "[<NEURONS>]",
      // input layer, hidden layers 1 and 2, output layer, context, isolated
      "1;I;in A;I;IDENTM11;0;0;0;0;Act;1;0;0;0;-1;1;100;50;3;3;0.01;100",
      "2;I;in B;I;RELU;0;0;0;0;Act;1;0;0;0;-1;1;300;50;3;3;0.01;100",
      "3;H1;h1;H;TANHYP;0.5;-0.5;0.1;1;1;12;-1;2.5;1;-2;3;200;150;4;1.5;0.02;50",
      "4;H2;h2;H;GELU;0;0;0;0;Act;1;0;0;0;-1;1;200;250;3;3;0.01;100",
      "5;O;out;O;IDENT;0;0.75;0;0;Act;1;0;0;0;-1;1;200;350;3;3;0.01;100",
      "6;C;ctx;H;SOFTMAX;0;0;0;0;Act;1;0;0;0;-1;1;400;150;3;3;0.01;100",
      "7;?;lonely;H;BIN_DIFF;0;0;0;0;Act;1;0;0;0;-1;1;600;600;3;3;0.01;100",
      "",
      "[<LINK FORMAT INFO>]",
      "SOURCE_ID;TARGET_ID;WEIGHT;LENGTH;LOCKED",
      "",
      "[<LINKS>]",
      // grouped by source neuron in the order of NEURONS
      "1;3;0.25;1;0",
      "2;3;-1.5;2;0",
      "2;5;2;1;1",
      "3;4;0.125;1;0",
      "4;5;-0.0625;3;0",
      "6;4;1e+20;1;0",
      "",
      "[<END>]",
  });
  EXPECT_EQ(text, LinesOnDisk(expected));
  for (const std::string &row : SectionLines(text, "NEURONS"))
    EXPECT_EQ(ValueCount(row), 22u) << row;
  for (const std::string &row : SectionLines(text, "LINKS"))
    EXPECT_EQ(ValueCount(row), 5u) << row;
}

TEST_F(NetCsvTest, TheColumnWordSelectsTheColumns) {
  struct Case {
    const char *what;
    uint32_t columns;
    Strings neuronHeader; ///< NEURON FORMAT INFO
    std::string h1Row;    ///< the third NEURONS row
    Strings linkHeader;   ///< LINK FORMAT INFO
    std::string lastLink; ///< the last LINKS row
  };
  const Case cases[] = {
      {"none", 0, {"ID"}, "3", {"SOURCE_ID;TARGET_ID"}, "6;4"},
      {"bits 21 to 31 mean nothing",
       ~kNetExportAllColumns,
       {"ID"},
       "3",
       {"SOURCE_ID;TARGET_ID"},
       "6;4"},
      {"layer and name",
       NXC_LAYER | NXC_NAME,
       {"ID;LAYER;NAME"},
       "3;H1;h1",
       {"SOURCE_ID;TARGET_ID"},
       "6;4"},
      {"three normalisation columns",
       NXC_NORMALIZE,
       {"ID;NORMALIZE;NORMALIZE_LO;NORMALIZE_HI"},
       "3;1;-2;3",
       {"SOURCE_ID;TARGET_ID"},
       "6;4"},
      {"two position columns, link length",
       NXC_POSITION | NXC_LENGTH,
       {"ID;POS_X;POS_Y"},
       "3;200;150",
       {"SOURCE_ID;TARGET_ID;LENGTH"},
       "6;4;1"},
      {"table order, not bit order of the call",
       NXC_PAR_BIN_DIFF_SLOPE | NXC_TYPE | NXC_ACT_THRES,
       {"ID;TYPE;ACT_THRES;PAR_BIN_DIFF_SLOPE"},
       "3;H;-0.5;50",
       {"SOURCE_ID;TARGET_ID"},
       "6;4"},
      {"both lock columns",
       NXC_LOCKED | NXC_LINK_LOCKED,
       {"ID;LOCKED"},
       "3;1",
       {"SOURCE_ID;TARGET_ID;LOCKED"},
       "6;4;0"},
      {"link columns only",
       NXC_WEIGHT | NXC_LENGTH | NXC_LINK_LOCKED,
       {"ID"},
       "3",
       {"SOURCE_ID;TARGET_ID;WEIGHT;LENGTH;LOCKED"},
       "6;4;1e+20;1;0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = ExportWith(c.columns);
    EXPECT_EQ(SectionLines(text, "NEURON FORMAT INFO"), c.neuronHeader);
    EXPECT_EQ(SectionLines(text, "LINK FORMAT INFO"), c.linkHeader);
    const Strings neurons = SectionLines(text, "NEURONS");
    const Strings links = SectionLines(text, "LINKS");
    ASSERT_EQ(neurons.size(), 7u);
    ASSERT_EQ(links.size(), 6u);
    EXPECT_EQ(neurons[2], c.h1Row);
    EXPECT_EQ(links.back(), c.lastLink);
    // Every row holds as many values as its header row.
    for (const std::string &row : neurons)
      EXPECT_EQ(ValueCount(row), ValueCount(c.neuronHeader.front())) << row;
    for (const std::string &row : links)
      EXPECT_EQ(ValueCount(row), ValueCount(c.linkHeader.front())) << row;
  }
}

TEST_F(NetCsvTest, NumbersUseTheDecimalSeparator) {
  ASSERT_TRUE(SetCsvSeparators(";", ","));
  const std::string text = ExportWith(NXC_ACT_THRES | NXC_ACT_SUS_FACT | NXC_WEIGHT);
  EXPECT_EQ(SectionLines(text, "NEURONS")[2], "3;-0,5;0,1");
  EXPECT_EQ(SectionLines(text, "NEURONS")[4], "5;0,75;0");  // the shared threshold
  EXPECT_EQ(SectionLines(text, "LINKS")[4], "4;5;-0,0625"); // the shared weight
}

TEST_F(NetCsvTest, OddFieldValuesShowAsQuestionMarks) {
  m_net.AnalyseStructure(nullptr, false);
  CNeuron *inA = m_net.GetInputLayer().GetNeuron(0);
  CNeuron *h1 = m_net.GetHiddenLayer(0).GetNeuron(0);
  inA->m_layerIndex = LI_FIRST_HIDDEN + 4; // an input neuron is "I" whatever its index
  h1->m_neuronType = 3;
  h1->m_actFunc = AF_GELU + 1;
  h1->m_outputFireLevel = 2;
  CNetExportFile file;
  file.SetNet(&m_net);
  g_netExportColumns.m_flags = NXC_LAYER | NXC_TYPE | NXC_ACT_FUNC | NXC_OUT_LEVEL;
  ASSERT_EQ(file.FillSections(), NCR_OK);
  const Strings &values = file.FindSection(CNetExportFile::kNeuronsSection)->GetStrings();
  ASSERT_GE(values.size(), 15u);
  EXPECT_EQ(Strings(values.begin(), values.begin() + 5),
            (Strings{"1", "I", "I", "IDENTM11", "Act"}));
  // A neuron of another type goes by its layer index.
  EXPECT_EQ(Strings(values.begin() + 10, values.begin() + 15), (Strings{"3", "H1", "?", "?", "?"}));
}

TEST_F(NetCsvTest, NamesCannotBreakARowApart) {
  m_net.GetNeurons()[0]->m_name = "a;b\r\nc,d";
  const std::string text = ExportWith(NXC_NAME | NXC_TYPE);
  const Strings neurons = SectionLines(text, "NEURONS");
  ASSERT_EQ(neurons.size(), 7u);
  EXPECT_EQ(neurons[0], "1;a b  c,d;I");
}

TEST_F(NetCsvTest, AnEmptyNetGivesTheHeadersOnly) {
  CNeuronNet empty;
  g_netExportColumns.m_flags = NXC_NAME | NXC_WEIGHT;
  SNetCsvResult result = CNetExportFile::Export(&empty, m_path);
  ASSERT_TRUE(result.Succeeded());
  const Strings expected = WithFileHead({
      "ID;NAME",
      "",
      "[<NEURONS>]",
      "",
      "[<LINK FORMAT INFO>]",
      "SOURCE_ID;TARGET_ID;WEIGHT",
      "",
      "[<LINKS>]",
      "",
      "[<END>]",
  });
  EXPECT_EQ(ReadFileText(m_path), LinesOnDisk(expected));
}

TEST_F(NetCsvTest, FillingTwiceGivesTheSameSections) {
  CNetExportFile file;
  file.SetNet(&m_net);
  ASSERT_EQ(file.FillSections(), NCR_OK);
  const Strings first = file.FindSection(CNetExportFile::kNeuronsSection)->GetStrings();
  ASSERT_EQ(file.FillSections(), NCR_OK);
  EXPECT_EQ(file.FindSection(CNetExportFile::kNeuronsSection)->GetStrings(), first);
  EXPECT_EQ(file.FindSection(CNetExportFile::kNeuronsSection)->GetRowLength(), 22);
  EXPECT_EQ(file.FindSection(CNetExportFile::kLinksSection)->GetRowLength(), 5);
}

//===----------------------------------------------------------------------===//
// Failures and messages
//===----------------------------------------------------------------------===//

TEST_F(NetCsvTest, WithoutANetNothingIsWritten) {
  CNetExportFile file;
  EXPECT_EQ(file.FillSections(), NCR_NOT_INITIALISED);
  EXPECT_EQ(file.GetSectionCount(), 5u); // declared, but empty
  SNetCsvResult result = CNetExportFile::Export(nullptr, m_path);
  EXPECT_EQ(result.fillResult, NCR_NOT_INITIALISED);
  EXPECT_EQ(result.fileResult, CSV_OK);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(m_folder.EntryCount(), 0u);
}

TEST_F(NetCsvTest, AFailedWriteKeepsTheOldFile) {
  const std::string old = "the previous export\r\n";
  WriteFileBytes(m_path, std::vector<uint8_t>(old.begin(), old.end()));
  SNetCsvResult result;
  {
    CFileSizeLimit limit(256); // the export needs about a kilobyte
    ASSERT_TRUE(limit.IsActive());
    g_netExportColumns.m_flags = kNetExportAllColumns;
    result = CNetExportFile::Export(&m_net, m_path);
  }
  EXPECT_EQ(result.fillResult, NCR_OK);
  EXPECT_EQ(result.fileResult, CSV_WRITE_ERROR);
  EXPECT_EQ(ReadFileText(m_path), old);
  EXPECT_EQ(m_folder.EntryCount(), 1u); // no temporary file left behind
  // A path that cannot be created at all.
  result = CNetExportFile::Export(&m_net, m_folder.Path("no-such-folder/net.csv"));
  EXPECT_EQ(result.fileResult, CSV_FILE_ERROR);
}

TEST_F(NetCsvTest, MessagesNameTheFailingStep) {
  struct Case {
    SNetCsvResult result;
    ENetExportCommand command;
    const char *text; ///< null: no message
    const char *caption;
    const char *scriptText; ///< after the path is appended
  };
  const Case cases[] = {
      {{NCR_OK, CSV_OK}, NXE_MENU, nullptr, "", ""},
      {{NCR_OK, CSV_OK}, NXE_SCRIPT, nullptr, "", ""},
      {{NCR_NOT_INITIALISED, CSV_OK},
       NXE_MENU,
       "Initialization Error!",
       "Error on encoding file",
       "Error in encoding file /x.csv"},
      {{NCR_NOT_INITIALISED, CSV_OK},
       NXE_SCRIPT,
       "Initialization Error!",
       "Error in encoding file",
       "Error in encoding file /x.csv"},
      {{7, CSV_OK},
       NXE_MENU,
       "Unknown Error!",
       "Error on encoding file",
       "Error in encoding file /x.csv"},
      {{7, CSV_OK},
       NXE_SCRIPT,
       "Unknown Error!",
       "Error in encoding file",
       "Error in encoding file /x.csv"},
      {{NCR_OK, CSV_WRITE_ERROR},
       NXE_MENU,
       "File Access Error",
       "Error in writing file",
       "Error in writing file /x.csv"},
      {{NCR_OK, CSV_WRITE_ERROR},
       NXE_SCRIPT,
       "File Access Error!",
       "Error in writing file",
       "Error in writing file /x.csv"},
      {{NCR_OK, CSV_FILE_ERROR},
       NXE_MENU,
       "Unknown Error!",
       "Error in writing file",
       "Error in writing file /x.csv"},
      {{NCR_OK, CSV_CONVERSION_ERROR},
       NXE_SCRIPT,
       "Unknown Error!",
       "Error in writing file",
       "Error in writing file /x.csv"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.result.fillResult) + " " + std::to_string(c.result.fileResult) +
                 " " + std::to_string(c.command));
    std::optional<SRawCsvMessage> message = CNetExportFile::GetExportMessage(c.result, c.command);
    EXPECT_EQ(CNetExportFile::GetScriptErrorText(c.result, "/x.csv"), c.scriptText);
    if (!c.text) {
      EXPECT_FALSE(message.has_value());
      continue;
    }
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->text, c.text);
    EXPECT_EQ(message->caption, c.caption);
    EXPECT_EQ(message->type, MB_OK | MB_ICONERROR);
  }
}

TEST(NetExportColumnsTest, AllColumnsWhenTheProgramLoads) {
  // No test changes the word without putting it back.
  EXPECT_EQ(g_netExportColumns.m_flags, kNetExportAllColumns);
  EXPECT_EQ(kNetExportAllColumns, 0x1FFFFFu);
}

} // namespace
