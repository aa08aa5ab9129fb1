// The script API as scripts see it: the declaration table, the enumerations
// and records, the access masks, refused registrations, the debugger's value
// formatters and the debugger hooks.

#include "ScriptTestSupport.h"

#include "scripting/ScriptDebugHooks.h"
#include "scripting/ScriptEnums.h"
#include "scripting/ScriptFormatters.h"

#include <angelscript/scriptarray.h>
#include <angelscript/scriptbuilder.h>
#include <angelscript/scriptdictionary.h>

#include <cstring>
#include <sstream>

using namespace AngelScript;

namespace {

using scripttest::ScriptHostTest;

//===----------------------------------------------------------------------===//
// The declaration table
//===----------------------------------------------------------------------===//

static_assert(ScriptApiCode("void OpenNet(const string &in fileName)") == 0);
// ScriptApiCode is evaluated by the compiler here, so a code that shifts or a declaration whose
// text changes stops the build before a test can run. The text has to match in full, down to
// parameter names.
static_assert(ScriptApiCode("void Sleep(uint timeMs)") == 61);
static_assert(ScriptApiCode("void ExitKelvanor()") == 67);
static_assert(ScriptApiCode("void SuspendScript()") == 191);
// The table test below counts 176 + 100 = 276 rows, so with codes starting at 0 this declaration
// holds the highest one, 275. Together with OpenNet at 0 it pins both ends of the range.
static_assert(ScriptApiCode("bool AddNeuronLayer(const NeuronLayerDefinition@ def, uint "
                            "maxRandOutLinksPerNeuron, const MatrixConnectSpec@ connectSpec)") ==
              275);

// Checks the table as plain data, without an engine: how many rows belong to each thread, that no
// declaration appears twice, and that IsPostedCommand sorts chosen codes the right way. A function
// added to the table changes one of the two counts, which then have to be updated here.
TEST(ScriptApiTableTest, HoldsEveryFunctionOnceWithItsThread) {
  size_t posting = 0;
  // The comparison yields 0 or 1, so the sum is the number of rows that run on the GUI thread. The
  // remaining rows are the ones the script's own thread serves.
  for (const SScriptApiDeclaration &row : kScriptApi)
    posting += row.thread == kApiOnGuiThread;
  EXPECT_EQ(posting, 176u);
  EXPECT_EQ(kScriptApi.size() - posting, 100u);

  // The inner index starts at i + 1, so each pair is compared once and no row is compared with
  // itself. On a failure the two indices name the clashing rows.
  for (size_t i = 0; i < kScriptApi.size(); ++i)
    for (size_t j = i + 1; j < kScriptApi.size(); ++j)
      EXPECT_NE(kScriptApi[i].declaration, kScriptApi[j].declaration) << i << " " << j;

  // Codes of script-thread functions are never posted.
  for (int code : {61,  62,  63,  68,  76,  104, 112, 118, 129, 130, 136, 140, 169, 177,
                   180, 185, 190, 195, 201, 212, 215, 218, 227, 238, 245, 257, 261})
    EXPECT_FALSE(IsPostedCommand(code)) << code;
  // The list includes both ends of the range, 0 and 275, and two codes pinned by the assertions
  // above: 67 for ExitKelvanor and 191 for SuspendScript. Sleep, 61, is in the list before, since
  // it runs on the script's thread.
  for (int code : {0, 33, 47, 67, 69, 89, 126, 158, 181, 191, 192, 216, 234, 275})
    EXPECT_TRUE(IsPostedCommand(code)) << code;
  // Values that stand for no function must be answered with false as well, so a caller may ask
  // before it knows that it has a command.
  EXPECT_FALSE(IsPostedCommand(-1));
  EXPECT_FALSE(IsPostedCommand(kNoScriptCommand));
}

/// Stands in for every function: registers placeholders for the script types
/// that later parts define and binds every row that no part has bound.
void StubGeneric(asIScriptGeneric *) {}

// Called once for each stage and acts in two of them. It only fills gaps, so it belongs at the end
// of the list of parts: if it bound a row first, the real part would bind it a second time, which
// is refused.
void RegisterStubs(CScriptRegistrar &registrar, EScriptApiStage stage) {
  asIScriptEngine &engine = registrar.GetEngine();
  // The types must exist before the functions stage, because declarations name them:
  // AddNeuronLayer, for one, takes NeuronLayerDefinition@ and MatrixConnectSpec@. A type that is
  // already known is skipped, since registering a name twice is an error. As uncounted reference
  // types the placeholders allow handles without needing any AddRef or Release behaviour.
  if (stage == EScriptApiStage::programTypes) {
    for (const char *type :
         {"NeuronArrayDefinition", "Lesson", "NeuronLayerDefinition", "MatrixConnectSpec"})
      if (!engine.GetTypeInfoByName(type))
        registrar.Check(engine.RegisterObjectType(type, 0, asOBJ_REF | asOBJ_NOCOUNT), type);
  }
  if (stage != EScriptApiStage::functions)
    return;
  // Walks the codes rather than a list of names, so a new table row gets its stub without a change
  // here. The generic calling convention lets one function serve every signature.
  for (int code = 0; code < kScriptApiCount; ++code)
    if (!registrar.IsApiFunctionBound(code))
      registrar.BindApiFunction(code, asFUNCTION(StubGeneric), asCALL_GENERIC);
}

// Registers the whole table on an engine of its own instead of using the fixture, because it needs
// the extra stub part. It then counts what the engine accepted and compiles a script against it,
// which shows that the declaration texts parse and that their overloads and parameter types suit
// real calls.
TEST(ScriptApiTableTest, EveryDeclarationRegistersAndScriptsCallThem) {
  std::vector<ScriptApiPart> parts(GetScriptApiParts().begin(), GetScriptApiParts().end());
  parts.push_back(RegisterStubs);
  // Declared ahead of the host that is built on it, so it is destroyed after the host.
  CStringHistory history;
  CScriptEngine host(history);
  ASSERT_TRUE(host.Initialize(parts)) << host.GetRegistrationError();
  asIScriptEngine *engine = host.GetEngine();
  size_t found = 0;
  for (asUINT i = 0; i < engine->GetGlobalFunctionCount(); ++i) {
    asIScriptFunction *function = engine->GetGlobalFunctionByIndex(i);
    // GetConfigGroup returns null for a function registered outside any group, and strcmp must not
    // be given null, hence the empty string in its place. Only the program's own group counts;
    // functions of the script library are passed over.
    if (std::strcmp(function->GetConfigGroup() ? function->GetConfigGroup() : "",
                    CScriptEngine::kConfigGroup) == 0)
      ++found;
  }
  EXPECT_EQ(found, size_t(kScriptApiCount));

  // Overloads resolve as the declarations say.
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("kv_script_api_calls_" + std::to_string(::getpid()) + ".as"))
          .string();
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // flushed and closed before CheckSyntax reads it. The process id in the name keeps test
  // processes running side by side from overwriting each other's file.
  std::ofstream(path) << "void main()\n"
                         "{\n"
                         "  SaveNet();\n"
                         "  SaveNet(\"net.kvn\");\n"
                         "  ExportLesson(\"a.csv\", 3);\n"
                         "  PasteClipboard();\n"
                         "  uint64 app = StartApp(\"prog\", \"\");\n"
                         "  string name;\n"
                         "  GetInputName(1, name);\n"
                         "  Lesson@ lesson;\n"
                         "  ThinkLesson(lesson, true);\n"
                         "  EDlgRet answer = MessageBox(\"?\", MB_YESNO);\n"
                         "  int16 x, y;\n"
                         "  GetSelectedNeuronPos(x, y);\n"
                         "  SNeuronProp prop;\n"
                         "  GetSelectedNeuronProp(prop);\n"
                         "  ConfigureNetErrorFunction(PATT_SUM_SQUARED, NET_ERR_MEAN, 0.5, true);\n"
                         "}\n";
  host.SelectScriptFile(path);
  // The script is compiled but not started, so the null lesson handle and the stubs that set no
  // result do not matter here. If it fails, the message text says which call did not resolve.
  EXPECT_TRUE(host.CheckSyntax()) << host.GetMessageText();
  std::filesystem::remove(path);
}

//===----------------------------------------------------------------------===//
// Enumerations and records
//===----------------------------------------------------------------------===//

/// The enumerations as scripts must see them, in registration order: the
/// file type's with the library, the serial port's first in the program's
/// group, then the API's.
const char *const kExpectedEnums[] = {
    "EFilePos FILE_POS_BEGIN=0 FILE_POS_CURRENT=1 FILE_POS_END=2",
    "EBaudRate BAUD_110=110 BAUD_300=300 BAUD_600=600 BAUD_1200=1200 BAUD_2400=2400 "
    "BAUD_4800=4800 BAUD_9600=9600 BAUD_14400=14400 BAUD_19200=19200 BAUD_38400=38400 "
    "BAUD_56000=56000 BAUD_57600=57600 BAUD_115200=115200 BAUD_128000=128000 BAUD_256000=256000",
    "EDataBits DATA_BITS_5=5 DATA_BITS_6=6 DATA_BITS_7=7 DATA_BITS_8=8",
    "EParity PARITY_NONE=0 PARITY_ODD=1 PARITY_EVEN=2 PARITY_MARK=3 PARITY_SPACE=4",
    "EStopBits STOP_BITS_1=0 STOP_BITS_1_5=1 STOP_BITS_2=2",
    "EHandshake HANDSHAKE_OFF=0 HANDSHAKE_HARDWARE=1 HANDSHAKE_SOFTWARE=2",
    "EViewSetting UPDATE_TEACH=0 UPDATE_THINK=1 SHOW_LINKS=2 SHOW_ACT_SPIKES=3 SHOW_FIRE=4 "
    "SHOW_GRID=5 BLACK_BG=6 SHOW_WINNER=7",
    "ETeachSetting LEARNRATE=0 TARGET_ERR=1 LESSON_REPS=2 PATTERN_REPS=3 PATTERN_SELECT=4",
    "EPatternSelect ORDERED=0 RAND_SELECT=1 RAND_ORDER=2",
    "ERecType RT_ACT=0 RT_OUT=1",
    "EMsgBoxType MB_ABORTRETRYIGNORE=2 MB_OK=0 MB_OKCANCEL=1 MB_RETRYCANCEL=5 MB_YESNO=4 "
    "MB_YESNOCANCEL=3",
    "EDlgRet IDABORT=3 IDCANCEL=2 IDIGNORE=5 IDNO=7 IDOK=1 IDRETRY=4 IDYES=6",
    "ETeachResult TR_OK=0 TR_TARGET_NET_ERROR_REACHED=1 TR_MAX_NEURONS_ADDED=2 TR_TEACH_ABORTED=3",
    "EInputFunc IF_SUM=0 IF_MUL=1 IF_MAX=2 IF_AVG=3 IF_RAND=4",
    "EActFunc AF_LOGISTIC=0 AF_IDENTICAL=1 AF_IDENTICAL_0_1=2 AF_TAN_H=3 AF_BINARY=4 "
    "AF_MIN_EUCLID_DIST=5 AF_IDENTICAL_M11=6 AF_RELU=7 AF_SOFTPLUS=8 AF_BIN_DIFF=9 AF_SOFTMAX=10 "
    "AF_SOFTSIGN=11 AF_ELU=12 AF_GELU=13",
    "EOutputFireLevel OFL_1=0 OFL_ACT=1",
    "EPattErrSummation PATT_SUM_SQUARED=0 PATT_SUM_BINARY_BY_THRESH=1 PATT_SUM_USR=2",
    "ENetErrFunc NET_ERR_MEAN=0 NET_ERR_ROOT_MEAN=1 NET_ERR_IDENTITY=2 NET_ERR_USR=3",
    "EShotgunType SHOTGUN_PERCENTAGED=0 SHOTGUN_ABSOLUTE=1",
    "EShotgunDistribution SHOTGUN_DISTRIBUTE_HOMOGENEOUS=0 SHOTGUN_DISTRIBUTE_GAUSS=1",
    "EPatternViewerLesson TRAIN_LESSON=0 NET_ERR_LESSON=1",
    "ERandomizeMethod RM_RANDOM=0 RM_GAUSS=1",
    "ENetComparisonMethod NET_COMP_NET_ERR=0 NET_COMP_DIFF_TRAIN_NET_ERR=1 "
    "NET_COMP_MEAN_TRAIN_NET_ERR=2 NET_COMP_MEAN_TRAIN_NET_ERR_MAX_DEV=3",
    "ENeuronType NT_INPUT=0 NT_HIDDEN=1 NT_OUTPUT=2",
    "ENeuronLayerCreationMode NLCM_MANUAL=0 NLCM_AUTO=1",
    "EMatrixConnectMode MCM_FULL=0 MCM_1_1=1 MCM_RAND=2 MCM_GROUPED=3",
};

/// "Name A=0 B=1" for \p type's constants in registration order.
std::string DescribeEnum(const asITypeInfo &type) {
  // The text is compared as a whole with a line of kExpectedEnums, so it needs exactly one blank
  // between words and none at the end.
  std::string text = type.GetName();
  for (asUINT i = 0; i < type.GetEnumValueCount(); ++i) {
    int value = 0;
    // The name is the return value and the number comes back through the pointer. The index
    // follows registration order, not value order: EMsgBoxType starts with MB_ABORTRETRYIGNORE=2,
    // followed by MB_OK=0.
    const char *name = type.GetEnumValueByIndex(i, &value);
    text += std::string(" ") + name + "=" + std::to_string(value);
  }
  return text;
}

/// The constants of kExpectedEnums as (qualified name, value).
std::vector<std::pair<std::string, int>> ExpectedConstants() {
  // Reuses the expected lines as input for the script test, so the names and values are written
  // down only once.
  std::vector<std::pair<std::string, int>> constants;
  for (const char *line : kExpectedEnums) {
    std::istringstream words(line);
    std::string type, constant;
    words >> type;
    while (words >> constant) {
      // For type "EParity" and word "PARITY_ODD=1" the sign is at index 10: the first ten
      // characters give "EParity::PARITY_ODD" and the rest, after the sign, gives 1.
      const size_t equals = constant.find('=');
      constants.emplace_back(type + "::" + constant.substr(0, equals),
                             std::stoi(constant.substr(equals + 1)));
    }
  }
  return constants;
}

// Starts each test with a fully registered engine. A failed assertion in SetUp makes the test
// framework skip the test body, so Engine() is not reached with a null engine.
class ScriptApiTest : public ScriptHostTest {
protected:
  void SetUp() override { ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError(); }
  asIScriptEngine &Engine() { return *m_host->GetEngine(); }
  // A type id also carries flag bits, for object kinds and handles among others. Masking them off
  // leaves the sequence number, which the order test compares to tell which of two types came
  // first.
  int SequenceOf(const char *type) { return Engine().GetTypeIdByDecl(type) & asTYPEID_MASK_SEQNBR; }
};

TEST_F(ScriptApiTest, EnumerationsAreRegisteredInOrderWithTheirValues) {
  std::vector<std::string> registered;
  for (asUINT i = 0; i < Engine().GetEnumCount(); ++i)
    registered.push_back(DescribeEnum(*Engine().GetEnumByIndex(i)));
  // Comparing whole vectors covers names, values, order and number at once: an enumeration that is
  // missing, extra or moved fails just as a wrong value does.
  EXPECT_EQ(registered,
            std::vector<std::string>(std::begin(kExpectedEnums), std::end(kExpectedEnums)));
  // Of the 26 expected lines one is the file type's and five are the serial port's, which leaves
  // 20 for the API's own list.
  EXPECT_EQ(GetScriptApiEnums().size(), 20u);

  // The records stand between EOutputFireLevel and EPattErrSummation.
  EXPECT_LT(SequenceOf("EOutputFireLevel"), SequenceOf("SNeuronProp"));
  // With the lines before and after it this forms a chain: EOutputFireLevel, SNeuronProp,
  // SLinkProp, EPattErrSummation. SNeuronProp has a field of type EOutputFireLevel, so that
  // enumeration has to be known first.
  EXPECT_LT(SequenceOf("SNeuronProp"), SequenceOf("SLinkProp"));
  EXPECT_LT(SequenceOf("SLinkProp"), SequenceOf("EPattErrSummation"));
}

// Scripts read and write these records directly in C++ memory, so a field registered at a wrong
// offset would silently hit its neighbour. The test compares each declaration and offset with
// fixed numbers, which also catches a change to the C++ struct's layout.
TEST_F(ScriptApiTest, RecordsAreValueTypesWithEveryFieldAtItsPlace) {
  struct SField {
    const char *declaration;
    size_t offset;
  };
  // Listed in registration order, which is not memory order: actFunc at 12 comes before inputFunc
  // at 8. The last field, width, ends at byte 150, and the 8-byte alignment of the doubles rounds
  // the size up to 152.
  const std::vector<SField> neuron = {
      {"double act", 0},
      {"EActFunc actFunc", 12},
      {"EInputFunc inputFunc", 8},
      {"double actThres", 16},
      {"bool lockActThres", 24},
      {"double actSustain", 32},
      {"EOutputFireLevel outputFireLevel", 40},
      {"uint outputRecovTime", 44},
      {"double fireThresLow", 48},
      {"double fireThresHi", 56},
      {"bool useNormalization", 64},
      {"double normRangeLow", 72},
      {"double normRangeHigh", 80},
      {"bool useActIgnoreVal", 88},
      {"double actIgnoreVal", 96},
      {"double expLogistic", 104},
      {"double parmTanHyp", 112},
      {"double leakage", 120},
      {"double binDiffSlope", 128},
      {"double alphaElu", 136},
      {"bool allowTeacherOutputConnect", 144},
      {"bool displayName", 145},
      {"bool displayAct", 146},
      {"bool isPixel", 147},
      {"uint16 width", 148},
  };
  // The uint16 needs an even address, so byte 9 is padding and length sits at 10. The last field
  // ends at 13, which alignment rounds up to 16.
  const std::vector<SField> link = {{"double weight", 0},
                                    {"bool lockWeight", 8},
                                    {"uint16 length", 10},
                                    {"bool displayWeight", 12}};
  for (const auto &[name, fields, size] : {std::tuple{"SNeuronProp", neuron, size_t(152)},
                                           std::tuple{"SLinkProp", link, size_t(16)}}) {
    SCOPED_TRACE(name);
    asITypeInfo *type = Engine().GetTypeInfoByName(name);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetSize(), size);
    EXPECT_TRUE(type->GetFlags() & asOBJ_VALUE);
    // A plain-data type is copied byte for byte and needs no constructor or destructor behaviours,
    // so the records must not gain members that own memory.
    EXPECT_TRUE(type->GetFlags() & asOBJ_POD);
    // Mask 2 is the program's part of the API; a module whose mask lacks that bit cannot name the
    // record, as the mask test below shows.
    EXPECT_EQ(type->GetAccessMask(), 2u);
    // Must stop the test on a mismatch, because the loop below uses one index for both the
    // engine's properties and the expected fields.
    ASSERT_EQ(type->GetPropertyCount(), fields.size());
    for (asUINT i = 0; i < fields.size(); ++i) {
      // If GetProperty fails it leaves the -1 in place, which turns into a huge size_t and matches
      // no expected offset.
      int offset = -1;
      type->GetProperty(i, nullptr, nullptr, nullptr, nullptr, &offset);
      EXPECT_EQ(std::string(type->GetPropertyDeclaration(i)), fields[i].declaration);
      EXPECT_EQ(size_t(offset), fields[i].offset) << fields[i].declaration;
    }
  }
}

// Runs one script through the real engine in two steps: it checks each enumeration constant from
// inside the script, then fills both records, copies them and hands the copies to the host. The
// C++ half afterwards reads what the host received, so fields, copying and argument passing are
// all covered.
TEST_F(ScriptApiTest, ScriptUsesEveryConstantAndCopiesTheRecords) {
  std::string script = "void main()\n{\n";
  // Each constant becomes its own if statement that throws the constant's name. The first wrong
  // value therefore ends the run with something other than SR_OK, and the details printed on
  // failure name it.
  for (const auto &[name, value] : ExpectedConstants())
    script +=
        "  if (int(" + name + ") != " + std::to_string(value) + ") throw(\"" + name + "\");\n";
  // Some values are picked to expose a wrong field type: 4000000000 does not fit a signed 32-bit
  // integer, and 65535 and 65000 do not fit a signed 16-bit one. The copies b and m are what gets
  // passed on, so a faulty assignment shows too.
  script += "  SNeuronProp a;\n"
            "  a.act = 0.25; a.inputFunc = IF_MAX; a.actFunc = AF_GELU; a.actThres = -1.5;\n"
            "  a.lockActThres = true; a.actSustain = 0.75; a.outputFireLevel = OFL_1;\n"
            "  a.outputRecovTime = 4000000000; a.fireThresLow = -2.5; a.fireThresHi = 2.5;\n"
            "  a.useNormalization = true; a.normRangeLow = -10; a.normRangeHigh = 10;\n"
            "  a.useActIgnoreVal = true; a.actIgnoreVal = 99; a.expLogistic = 3.5;\n"
            "  a.parmTanHyp = 1.25; a.leakage = 0.125; a.binDiffSlope = 100;\n"
            "  a.alphaElu = 0.5; a.allowTeacherOutputConnect = true; a.displayName = true;\n"
            "  a.displayAct = true; a.isPixel = true; a.width = 65535;\n"
            "  SNeuronProp b = a;\n"
            "  SetSelectedNeuronProp(b);\n"
            "  SLinkProp l;\n"
            "  l.weight = -0.5; l.lockWeight = true; l.length = 65000; l.displayWeight = true;\n"
            "  SLinkProp m = l;\n"
            "  SetSelectedLinkProp(m);\n"
            "  SLinkProp n;\n"
            "  GetSelectedLinkProp(n);\n"
            "  if (n.length != 65000 || n.weight != -0.5) throw(\"link record\");\n"
            "}\n";
  EXPECT_EQ(Run(script), SR_OK) << m_host->GetMessageText() << m_host->GetDetails();
  EXPECT_EQ(m_host->GetErrorCount(), 0);
  // A warning here would mean that a constant or literal needed a doubtful conversion to its
  // field's type, even though the script ran.
  EXPECT_EQ(m_host->GetWarningCount(), 0);

  // Doubles within a few units of the last place: the script engine's own
  // number scanner reads some literals (0.75) one unit off.
  const SNeuronProp &p = m_host->GetNeuronRecord();
  EXPECT_DOUBLE_EQ(p.act, 0.25);
  // The fields are compared with the numbers behind the script's names: IF_MAX is 2 and AF_GELU is
  // 13. Since the two fields lie side by side, unequal values reveal a swap.
  EXPECT_EQ(p.inputFunc, 2);
  EXPECT_EQ(p.actFunc, 13);
  EXPECT_DOUBLE_EQ(p.actThres, -1.5);
  EXPECT_TRUE(p.lockActThres);
  EXPECT_DOUBLE_EQ(p.actSustain, 0.75);
  EXPECT_EQ(p.outputFireLevel, 0);
  EXPECT_EQ(p.outputRecovTime, 4000000000u);
  EXPECT_DOUBLE_EQ(p.fireThresLow, -2.5);
  EXPECT_DOUBLE_EQ(p.fireThresHi, 2.5);
  EXPECT_TRUE(p.useNormalization);
  EXPECT_DOUBLE_EQ(p.normRangeLow, -10.0);
  EXPECT_DOUBLE_EQ(p.normRangeHigh, 10.0);
  EXPECT_TRUE(p.useActIgnoreVal);
  EXPECT_DOUBLE_EQ(p.actIgnoreVal, 99.0);
  EXPECT_DOUBLE_EQ(p.expLogistic, 3.5);
  EXPECT_DOUBLE_EQ(p.parmTanHyp, 1.25);
  EXPECT_DOUBLE_EQ(p.leakage, 0.125);
  EXPECT_DOUBLE_EQ(p.binDiffSlope, 100.0);
  EXPECT_DOUBLE_EQ(p.alphaElu, 0.5);
  EXPECT_TRUE(p.allowTeacherOutputConnect);
  EXPECT_TRUE(p.displayName);
  EXPECT_TRUE(p.displayAct);
  EXPECT_TRUE(p.isPixel);
  EXPECT_EQ(p.width, 65535);
  const SLinkProp &l = m_host->GetLinkRecord();
  EXPECT_DOUBLE_EQ(l.weight, -0.5);
  EXPECT_TRUE(l.lockWeight);
  EXPECT_EQ(l.length, 65000);
  EXPECT_TRUE(l.displayWeight);
}

// A module can use an entity when their masks share a bit. The cases show strings, arrays,
// dictionaries and files under bit 1, and the API functions, the records and the serial port under
// bit 2; mask 3 gives both.
TEST_F(ScriptApiTest, OnlyAModuleWithMask2SeesTheProgramsApi) {
  struct SCase {
    asDWORD mask;
    const char *code;
    bool builds;
  };
  const SCase cases[] = {
      {1, "void f() { string s = \"a\"; array<int> a = {1}; dictionary d; }", true},
      {1, "void f() { Sleep(1); }", false},
      {1, "void f() { SNeuronProp p; }", false},
      {1, "void f() { file f; f.Open(\"x\", FILE_MODE_READ); f.Seek(0, FILE_POS_END); }", true},
      {1, "void f() { SerialPort p; }", false},
      {2, "void f() { file f; }", false},
      {2, "void f() { SerialPort p(3); p.Setup(BAUD_9600, DATA_BITS_8, PARITY_NONE, "
          "STOP_BITS_1); }",
       true},
      {2, "void f() { string s; }", false},
      {2, "void f() { Sleep(1); SNeuronProp p; }", true},
      {3, "void f() { string s; Sleep(1); SNeuronProp p; file f; SerialPort q; }", true},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.mask) + " " + c.code);
    CScriptBuilder builder;
    // Each case builds a fresh module under the same name, so nothing compiled under an earlier
    // mask carries over.
    ASSERT_GE(builder.StartNewModule(&Engine(), "MaskTest"), 0);
    // The mask has to be set between creating the module and building it, because the compiler
    // consults it while it resolves names.
    builder.GetModule()->SetAccessMask(c.mask);
    builder.AddSectionFromMemory("mask", c.code);
    // BuildModule returns a negative code when compilation fails, which several cases expect.
    EXPECT_EQ(builder.BuildModule() >= 0, c.builds);
    // Discard destroys the module and leaves the builder's pointer to it dangling, so it has to
    // stay the last use; the builder itself goes out of scope right after.
    builder.GetModule()->Discard();
  }
}

//===----------------------------------------------------------------------===//
// Refused registrations
//===----------------------------------------------------------------------===//

void BindOpenNetTwice(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // Does nothing in the other stages, so the second binding below is the only thing in this part
  // that can be refused.
  if (stage != EScriptApiStage::functions)
    return;
  const int code = ScriptApiCode("void OpenNet(const string &in fileName)");
  registrar.BindApiFunction(code, asFUNCTION(StubGeneric), asCALL_GENERIC);
  registrar.BindApiFunction(code, asFUNCTION(StubGeneric), asCALL_GENERIC);
}

void RegisterMalformed(CScriptRegistrar &registrar, EScriptApiStage stage) {
  if (stage != EScriptApiStage::functions)
    return;
  // The missing closing parenthesis makes the engine return a negative code. Check receives that
  // code along with the text to report, and this text is what the test looks for in the error.
  registrar.Check(registrar.GetEngine().RegisterGlobalFunction(
                      "void Broken(", asFUNCTION(StubGeneric), asCALL_GENERIC),
                  "void Broken(");
}

/// A refusal that goes unchecked, the way the add-ons register.
void RegisterUnchecked(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // The negative result is dropped, so no call to Check ever sees it, yet the test still expects
  // the registration to fail and the error to name the declaration. It also acts in an earlier
  // stage than the other two.
  if (stage == EScriptApiStage::programTypes)
    registrar.GetEngine().RegisterGlobalFunction("void Unchecked(int", asFUNCTION(StubGeneric),
                                                 asCALL_GENERIC);
}

// One part that must make Initialize fail. The name becomes part of the test's name, so it has to
// be unique and made of letters, digits and underscores.
struct SRefusalCase {
  const char *name;
  ScriptApiPart part;
  const char *named; ///< what the error names
};

class ScriptRefusalTest : public ScriptHostTest,
                          public ::testing::WithParamInterface<SRefusalCase> {};

TEST_P(ScriptRefusalTest, FailsTheRegistrationNamingTheDeclaration) {
  const SRefusalCase &c = GetParam();
  // Only the faulty part is passed, so the refusal cannot come from one of the regular parts.
  const ScriptApiPart parts[] = {c.part};
  EXPECT_FALSE(m_host->Initialize(parts));
  EXPECT_NE(m_host->GetRegistrationError().find(c.named), std::string::npos)
      << m_host->GetRegistrationError();
  // A half-registered engine must not stay reachable after the failure; the steps below rely on
  // null meaning that no script can run.
  EXPECT_EQ(m_host->GetEngine(), nullptr);

  // Runs report the missing engine instead of failing every build.
  EXPECT_FALSE(Start("void main()\n{\n}\n"));
  EXPECT_EQ(m_host->GetRunResult(), SR_NO_CONTEXT);
  // The idle flag must be set even though nothing was started, or code that waits for the script
  // to finish would wait forever.
  EXPECT_TRUE(g_scriptIdle.load());
}

INSTANTIATE_TEST_SUITE_P(
    Parts, ScriptRefusalTest,
    ::testing::Values(SRefusalCase{"BoundTwice", BindOpenNetTwice,
                                   "void OpenNet(const string &in fileName)"},
                      SRefusalCase{"Malformed", RegisterMalformed, "void Broken("},
                      SRefusalCase{"Unchecked", RegisterUnchecked, "void Unchecked(int"}),
    [](const ::testing::TestParamInfo<SRefusalCase> &param) {
      // Replaces the default numbering, so a failure reads "BoundTwice" instead of an index.
      return std::string(param.param.name);
    });

//===----------------------------------------------------------------------===//
// Value formatters and the debugger hooks
//===----------------------------------------------------------------------===//

TEST(ScriptFormatterTest, StringsShowTheirLengthAndAtMost100Bytes) {
  struct SCase {
    std::string text;
    std::string shown;
  };
  // The lengths sit on both sides of the limit. At 99 bytes the closing quote is still there; from
  // 100 on, "..." takes its place. The number in front is the full length in each case, such as
  // 150 where 100 bytes are shown.
  const std::string x99(99, 'x'), x100(100, 'x'), x150(150, 'y');
  const SCase cases[] = {
      {"abc", "(len=3) \"abc\""},
      {"", "(len=0) \"\""},
      {x99, "(len=99) \"" + x99 + "\""},
      {x100, "(len=100) \"" + x100 + "..."},
      {x150, "(len=150) \"" + std::string(100, 'y') + "..."},
  };
  for (const SCase &c : cases) {
    std::string value = c.text;
    EXPECT_EQ(FormatStringForDebugger(&value, 1, nullptr), c.shown);
  }
}

// A big container shows its first elements and how many more it holds:
// the text stays short whatever its size.
TEST_F(ScriptApiTest, BigArraysAndDictionariesShowAPrefixAndTheCountOfTheRest) {
  // The formatters hand elements back to the debugger to be turned into text, so it is given the
  // engine that knows their types. This is a plain CDebugger, separate from any the host might
  // use.
  CDebugger debugger;
  debugger.SetEngine(&Engine());
  CScriptArray *array = CScriptArray::Create(Engine().GetTypeInfoByDecl("array<int>"), 200000);
  // Each element holds its own index, so the expected text can be built by counting, and a skipped
  // or repeated element would show.
  for (asUINT i = 0; i < array->GetSize(); ++i)
    *static_cast<int *>(array->At(i)) = int(i);
  const std::string shown = FormatArrayForDebugger(array, 1, &debugger);
  array->Release();
  std::string expected = "(len=200000) [0";
  for (size_t i = 1; i < kDebuggerElementLimit; ++i)
    expected += ", " + std::to_string(i);
  EXPECT_EQ(shown, expected + ", ... (" + std::to_string(200000 - kDebuggerElementLimit) + " more)]");

  // Long elements: the text limit ends the list before the element limit.
  CScriptArray *texts = CScriptArray::Create(Engine().GetTypeInfoByDecl("array<string>"), 1000);
  for (asUINT i = 0; i < texts->GetSize(); ++i)
    *static_cast<std::string *>(texts->At(i)) = std::string(90, 'x');
  const std::string long_ = FormatArrayForDebugger(texts, 1, &debugger);
  texts->Release();
  // Neither the number of elements shown nor the exact length is fixed here, only that the text
  // ends within 200 bytes of the limit and still reports a remainder.
  EXPECT_LT(long_.size(), kDebuggerContainerTextLimit + 200);
  EXPECT_NE(long_.find(" more)]"), std::string::npos) << long_.substr(long_.size() - 40);

  CScriptDictionary *dictionary = CScriptDictionary::Create(&Engine());
  for (int i = 0; i < 5000; ++i)
    dictionary->Set("k" + std::to_string(i), asINT64(i));
  const std::string entries = FormatDictionaryForDebugger(dictionary, 1, &debugger);
  dictionary->Release();
  EXPECT_LT(entries.size(), kDebuggerContainerTextLimit + 200);
  // These twelve characters hold the full count, not the number of entries shown. Which entries
  // make up the prefix is left unchecked, so the test does not depend on the dictionary's
  // iteration order.
  EXPECT_EQ(entries.substr(0, 12), "(len=5000) [");
  // 5000 entries less the 4900 reported as left over means that 100 were written out.
  EXPECT_NE(entries.find(", ... (4900 more)]"), std::string::npos);
  // Makes the debugger let go of the engine while the fixture still keeps it alive.
  debugger.SetEngine(nullptr);
}

// With limit 30, a text of 100 bytes keeps 10 and gains a 19-byte notice, 29 in all. In the
// two-byte case the tenth byte would be the first half of the character, so only 9 bytes stay and
// the notice counts 91.
TEST(BoundDebuggerTextTest, LongTextsAreCutWithTheCountOfWhatWasCut) {
  struct SCase {
    std::string text;
    size_t limit;
    std::string bounded;
  };
  const std::string e = "\xC3\xA9"; // a two-byte character
  const SCase cases[] = {
      {"short", 10, "short"},
      {std::string(10, 'a'), 10, std::string(10, 'a')},
      {std::string(100, 'a'), 30, std::string(10, 'a') + "... (90 more bytes)"},
      // The cut does not split a character: the whole of it goes.
      {std::string(9, 'a') + e + std::string(89, 'b'), 30, std::string(9, 'a') + "... (91 more bytes)"},
      // No room for the notice: only what fits.
      {std::string(100, 'a'), 5, std::string(5, 'a')},
  };
  for (const SCase &c : cases) {
    std::string text = c.text;
    // The text is shortened in place, so each case works on a copy and keeps its original for the
    // size check below.
    BoundDebuggerText(text, c.limit);
    EXPECT_EQ(text, c.bounded) << c.limit;
    EXPECT_LE(text.size(), std::max(c.limit, c.text.size() <= c.limit ? c.text.size() : 0));
  }
}

TEST_F(ScriptApiTest, ArraysAndDictionariesExpandOneLevelPerStep) {
  CDebugger debugger;
  CScriptArray *array = CScriptArray::Create(Engine().GetTypeInfoByDecl("array<int>"), 3);
  for (asUINT i = 0; i < 3; ++i)
    *static_cast<int *>(array->At(i)) = int(i + 1) * 10;
  // The second argument is the number of levels to open: 1 lists the elements, 0 leaves just the
  // length. Integers need no type lookup, so this works although the debugger has no engine yet.
  EXPECT_EQ(FormatArrayForDebugger(array, 1, &debugger), "(len=3) [10, 20, 30]");
  EXPECT_EQ(FormatArrayForDebugger(array, 0, &debugger), "(len=3)");
  array->Release();

  CScriptDictionary *dictionary = CScriptDictionary::Create(&Engine());
  dictionary->Set("key", asINT64(5));
  EXPECT_EQ(FormatDictionaryForDebugger(dictionary, 0, &debugger), "(len=1)");
  // Set before the dictionary is opened, since its values carry type ids that the debugger may
  // have to look up.
  debugger.SetEngine(&Engine());
  EXPECT_EQ(FormatDictionaryForDebugger(dictionary, 1, &debugger), "(len=1) [[key] = 5]");
  debugger.SetEngine(nullptr);
  dictionary->Release();
}

/// A debugger host that counts what the engine host asks of it.
class CFakeDebugger : public CDebugger, public IScriptDebugHooks {
public:
  // The fake is both the hooks and the debugger they expose, so what the host does to the debugger
  // can be checked on the same object.
  CDebugger &GetDebugger() override { return *this; }
  void StartSession() override { ++m_starts; }
  void BeginRun(const std::string &path) override { m_paths.push_back(path); }
  void EndSession() override { ++m_ends; }
  bool IsHalted() override { return false; }
  void Continue() override {}
  void SendTrace(const std::string &) override {}
  // Replaces the debugger's own handling, so no breakpoint is looked at and the script never
  // halts. It runs on the thread that executes the script.
  void LineCallback(asIScriptContext *) override { ++m_lines; }

  // The counters are atomic because the test reads them while a script thread may still be
  // counting.
  std::atomic<int> m_starts{0};
  std::atomic<int> m_ends{0};
  std::atomic<int> m_lines{0};
  std::vector<std::string> m_paths;
};

class ScriptDebugHooksTest : public ScriptHostTest {
protected:
  // The hooks go in before Initialize, because the engine and the formatters are handed to the
  // debugger while the engine is being set up.
  void SetUp() override {
    m_host->SetDebugHooks(&m_debugger);
    ASSERT_TRUE(Initialize()) << m_host->GetRegistrationError();
  }
  // m_debugger is a member of this class and would be destroyed before the base class's m_host,
  // which still points to it. Resetting the host first ends its use of the debugger while that is
  // still alive.
  ~ScriptDebugHooksTest() override { m_host.reset(); }

  CFakeDebugger m_debugger;
};

TEST_F(ScriptDebugHooksTest, DebuggerGetsTheEngineAndTheFormatters) {
  asIScriptEngine *engine = m_host->GetEngine();
  EXPECT_EQ(m_debugger.GetEngine(), engine);
  std::string value = "abc";
  // The text matches what FormatStringForDebugger produces, which shows that the formatter was
  // registered for the string type's id on this debugger.
  EXPECT_EQ(m_debugger.ToString(&value, asUINT(engine->GetTypeIdByDecl("string")), 1, engine),
            "(len=3) \"abc\"");
}

TEST_F(ScriptDebugHooksTest, DebuggedRunsGoThroughTheLineCallback) {
  const char *script = "void main()\n"
                       "{\n"
                       "  int a = 1;\n"
                       "  a = a + 1;\n"
                       "}\n";
  EXPECT_EQ(Run(script), SR_OK);
  // Hooks alone must not cost anything: as long as debugging is off, no session starts and no line
  // callback is made.
  EXPECT_EQ(m_debugger.m_lines.load(), 0);
  EXPECT_EQ(m_debugger.m_starts.load(), 0);

  m_host->EnableDebugging(true);
  EXPECT_EQ(Run(script), SR_OK);
  EXPECT_EQ(m_debugger.m_starts.load(), 1);
  EXPECT_EQ(m_debugger.m_paths, std::vector<std::string>{m_path});
  // The two statements in main give at least two callbacks. The engine may report further
  // positions, such as the end of the function, so the exact number is left open.
  EXPECT_GE(m_debugger.m_lines.load(), 2);
  EXPECT_EQ(m_debugger.m_ends.load(), 1);

  m_host->EnableDebugging(false);
  // The earlier total is kept because the counters are not reset between runs; an unchanged total
  // shows that the callback is gone again.
  const int lines = m_debugger.m_lines.load();
  EXPECT_EQ(Run(script), SR_OK);
  EXPECT_EQ(m_debugger.m_lines.load(), lines);
}

// The other way into a session: the switch is turned while a script is already running, so the
// session has to start at once rather than with the next run.
TEST_F(ScriptDebugHooksTest, DebuggingSwitchedOnDuringARunStartsASession) {
  ASSERT_TRUE(Start("void main()\n"
                    "{\n"
                    "  Sleep(4294967295);\n"
                    "  int a = 1;\n"
                    "}\n"));
  // Waits until the script is inside Sleep. The time given there is the largest 32-bit value,
  // about 49 days in milliseconds, so the script stays put until the test signals it and the
  // switch is certain to come mid-run.
  ASSERT_TRUE(PumpUntil([] { return scripttest::g_sleepCount.load() == 1; }));
  m_host->EnableDebugging(true);
  EXPECT_EQ(m_debugger.m_starts.load(), 1);
  m_host->SignalCompletion(); // Sleep ends
  EXPECT_EQ(WaitForEnd(), SR_OK);
  // The callback has to reach the run in progress: the statement after Sleep is enough for one
  // call.
  EXPECT_GE(m_debugger.m_lines.load(), 1);
  // The session that started in the middle of the run is closed once when that run ends, just like
  // one that began with it.
  EXPECT_EQ(m_debugger.m_ends.load(), 1);
}

} // namespace
