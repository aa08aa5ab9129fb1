//===- ConstantsTest.cpp - Process-wide texts and neuron enumerations -----===//

#include "core/Constants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

// One expected row, the number of an enumerator and its display text. The rows of a table must
// stand in the order of their numbers, because ExpectTable compares each value with its position.
struct SEnumEntry {
  unsigned value;
  std::string_view text;
};

// The numbering and display texts as stored in files and shown in lists.
const std::vector<SEnumEntry> kNeuronTypes = {
    {NT_INPUT, "INPUT"}, {NT_HIDDEN, "HIDDEN"}, {NT_OUTPUT, "OUTPUT"}};

// A new function needs a row here at the position of its number; otherwise the size check or the
// position check in ExpectTable fails.
const std::vector<SEnumEntry> kInputFuncs = {{IF_SUM, "SUM"},
                                             {IF_MUL, "MUL"},
                                             {IF_MAX, "MAX"},
                                             {IF_AVG, "AVG"},
                                             {IF_RAND, "RAND"}};

// The texts are not the enumerator names: AF_IDENTICAL_0_1, at position 2, shows as "IDENT. 0 TO
// 1".
const std::vector<SEnumEntry> kActFuncs = {
    {AF_LOGISTIC, "LOGISTIC"},
    {AF_IDENTICAL, "IDENTICAL"},
    {AF_IDENTICAL_0_1, "IDENT. 0 TO 1"},
    {AF_TAN_H, "TAN HYP"},
    {AF_BINARY, "BINARY"},
    {AF_MIN_EUCLID_DIST, "MIN EUCLID DIST"},
    {AF_IDENTICAL_M11, "IDENT. -1 TO 1"},
    {AF_RELU, "RELU"},
    {AF_SOFTPLUS, "SOFTPLUS"},
    {AF_BIN_DIFF, "BINARY DIFF."},
    {AF_SOFTMAX, "SOFTMAX"},
    {AF_SOFTSIGN, "SOFTSIGN"},
    {AF_ELU, "ELU"},
    {AF_GELU, "GELU"}};

// The text "1" belongs to the stored value 0, so text and number must not be mixed up.
const std::vector<SEnumEntry> kFireLevels = {{OFL_1, "1"},
                                             {OFL_ACT, "Activation"}};

// Checks one display table against its expected rows, both by direct index and through
// GetDisplayText. N is deduced from the array type, so an added or dropped entry shows up as a
// size mismatch. A failed assertion leaves only this helper, and the calling test goes on with its
// next table.
template <size_t N>
void ExpectTable(const std::array<std::string_view, N> &table,
                 const std::vector<SEnumEntry> &expected) {
  // This has to stop the helper, since the loop below indexes expected up to N - 1 and would read
  // past the end of a shorter list.
  ASSERT_EQ(N, expected.size());
  for (size_t position = 0; position < N; ++position) {
    SCOPED_TRACE(std::string(expected[position].text));
    // The list position equals the stored value.
    EXPECT_EQ(expected[position].value, position);
    EXPECT_EQ(table[position], expected[position].text);
    EXPECT_EQ(GetDisplayText(table, expected[position].value),
              expected[position].text);
  }
  // N is the first number without an entry, 3 for the neuron types, and 255 is the largest value
  // one byte can hold. Both must give an empty text, so a bad stored value can be shown without
  // reading outside the table.
  EXPECT_EQ(GetDisplayText(table, unsigned(N)), "");
  EXPECT_EQ(GetDisplayText(table, 255u), "");
}

TEST(NeuronEnumerations, TablesMatchStoredValues) {
  {
    // The braces end each trace before the next begins, so a failure names only the table it came
    // from.
    SCOPED_TRACE("neuron type");
    ExpectTable(g_neuronTypeNames, kNeuronTypes);
  }
  {
    SCOPED_TRACE("input function");
    ExpectTable(g_inputFuncNames, kInputFuncs);
  }
  {
    SCOPED_TRACE("activation function");
    ExpectTable(g_actFuncNames, kActFuncs);
  }
  {
    SCOPED_TRACE("output fire level");
    ExpectTable(g_outputFireLevelNames, kFireLevels);
  }
}

// The enumerations are stored as single bytes, so a wider underlying type would change the size of
// whatever holds them.
TEST(NeuronEnumerations, StoredAsOneByte) {
  EXPECT_EQ(sizeof(ENeuronType), 1u);
  EXPECT_EQ(sizeof(EInputFunc), 1u);
  EXPECT_EQ(sizeof(EActFunc), 1u);
  EXPECT_EQ(sizeof(EOutputFireLevel), 1u);
}

TEST(NeuronEnumerations, OrderIsNotAlphabetical) {
  // Sorting by text would put "BINARY DIFF." ahead of "IDENT. -1 TO 1", but here they sit at 9 and
  // 6. A sorted list would no longer match the stored numbers.
  EXPECT_EQ(g_actFuncNames[6], "IDENT. -1 TO 1");
  EXPECT_EQ(g_actFuncNames[9], "BINARY DIFF.");
  EXPECT_EQ(g_outputFireLevelNames[OFL_ACT], "Activation");
  EXPECT_EQ(g_outputFireLevelNames[OFL_1], "1");
}

// Special layers are negative and hidden layers count up from 0. LI_NOT_ASSIGNED is the largest
// signed 32-bit value, so a check for an index of at least LI_FIRST_HIDDEN alone accepts it too.
TEST(LayerIndexConstants, Values) {
  EXPECT_EQ(LI_ISOLATED, -4);
  EXPECT_EQ(LI_INPUT, -3);
  EXPECT_EQ(LI_CONTEXT, -2);
  EXPECT_EQ(LI_OUTPUT, -1);
  EXPECT_EQ(LI_FIRST_HIDDEN, 0);
  EXPECT_EQ(LI_NOT_ASSIGNED, 2147483647);
  EXPECT_EQ(sizeof(LayerIndex), 4u);
}

TEST(VersionTexts, TitleJoinsVersionWithoutBlank) {
  EXPECT_EQ(g_versionText, "15.01.00.00");
  EXPECT_EQ(g_programTitle, "Kelvanor V15.01.00.00");
  // The prefix "Kelvanor V" is 10 characters long, so the rest of the title must be exactly the
  // version text.
  EXPECT_EQ(g_programTitle.substr(0, 10), "Kelvanor V");
  EXPECT_EQ(g_programTitle.substr(10), g_versionText);
}

// The build date has the compiler's form "Mmm dd yyyy" (a day below 10 is
// padded with a blank).
TEST(VersionTexts, BuildDateForm) {
  // The length is asserted first because the checks below index up to position 10.
  ASSERT_EQ(g_buildDate.size(), 11u);
  static const std::vector<std::string_view> months = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun",
      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  EXPECT_NE(std::find(months.begin(), months.end(), g_buildDate.substr(0, 3)),
            months.end());
  EXPECT_EQ(g_buildDate[3], ' ');
  // Day 5 is written as a blank and a 5, day 15 as two digits, so position 4 may be either while
  // position 5 has to be a digit. The cast keeps a negative char away from isdigit, where it would
  // be undefined.
  EXPECT_TRUE(g_buildDate[4] == ' ' || std::isdigit((unsigned char)g_buildDate[4]));
  EXPECT_TRUE(std::isdigit((unsigned char)g_buildDate[5]));
  EXPECT_EQ(g_buildDate[6], ' ');
  for (size_t i = 7; i < 11; ++i)
    EXPECT_TRUE(std::isdigit((unsigned char)g_buildDate[i]));
}

TEST(VersionTexts, AboutTextIsTitleLineBreakAndDate) {
  std::string expected = std::string(g_programTitle) + "\r\n(" +
                         std::string(g_buildDate) + ")";
  EXPECT_EQ(g_aboutText, expected);
  // The title has 21 characters, and the carriage return and line feed make 23.
  EXPECT_EQ(g_aboutText.substr(0, 23), "Kelvanor V15.01.00.00\r\n");
}

// One row of the text table; name only labels a failure and is not compared.
struct STextConstant {
  std::string_view name;
  std::string_view actual;
  std::string_view expected;
};

TEST(TextConstants, Values) {
  const std::vector<STextConstant> table = {
      {"local host address", g_localHostAddress, "127.0.0.1"},
      {"local host name", g_localHostName, "LOCALHOST"},
      {"shell folders key", g_shellFoldersKey,
       "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"},
      {"AppData", g_appDataValue, "AppData"},
      {"Common AppData", g_commonAppDataValue, "Common AppData"},
      {"Personal", g_personalValue, "Personal"},
      {"main program path key", g_kelvanorAppPathKey,
       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Kelvanor.exe"},
      {"debugger path key", g_debuggerAppPathKey,
       "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
       "Paths\\KelvanorScriptDebugger.exe"},
      {"App Paths value", g_pathValue, "Path"},
      {"debugger program", g_debuggerExeName, "KelvanorScriptDebugger.exe"},
      {"product folder", g_productFolderName, "Kelvanor"},
      {"company key", g_registryCompanyKey, "Dorvik ANN Software Project"},
      {"framework section", g_frameworkSection, "WinAppEx"},
      {"config folder", g_configFolderName, "Config"},
      {"WebLink config folder", g_weblinkConfigFolderName, "Config"},
      {"settings file", g_settingsFileName, "Settings.cfg"},
      {"hosts file", g_hostsFileName, "Hosts.kvh"},
      {"teachers folder", g_teachersFolderName, "Teachers"},
      {"teacher file", g_teacherFileName, "Teachers.kvt"},
      {"remote request", g_remoteScriptRequestFileName, "scrstart.txt"},
      {"remote result", g_remoteScriptResultFileName, "scrend.txt"},
      {"build result", g_buildResultFileName, "build.txt"},
      {"C code file", g_cCodeFileName, "NeuralNetDef.c"},
      {"C++ code file", g_cppCodeFileName, "NeuralNet_NetName.cpp"},
      {"C library folder", g_cCodeLibraryFolder, "C_CODE"},
      {"C++ library folder", g_cppCodeLibraryFolder, "CPP_CODE"},
      {"script switch", g_scriptSwitch, "/S"},
      {"compile switch", g_compileSwitch, "/C"},
      {"default neuron name", g_defaultNeuronName, ""},
      {"default group name", g_defaultGroupName, "G"},
      {"default command name", g_defaultCommandName, "?"},
  };
  // A mismatch does not end the loop, so one run reports every text that differs.
  for (const STextConstant &entry : table)
    EXPECT_EQ(entry.actual, entry.expected) << entry.name;
}

// Only the scheme and the end of the address are fixed here; the host between them is not
// compared.
TEST(TextConstants, UpdateFeedIsSecureAppcast) {
  EXPECT_EQ(g_updateFeedAddress.substr(0, 8), "https://");
  std::string_view path = "/downloads/appcast.xml";
  // With a shorter address the subtraction below would wrap around and substr would throw.
  ASSERT_GE(g_updateFeedAddress.size(), path.size());
  EXPECT_EQ(g_updateFeedAddress.substr(g_updateFeedAddress.size() - path.size()),
            path);
}

} // namespace
