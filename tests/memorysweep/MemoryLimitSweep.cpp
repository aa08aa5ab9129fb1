//===- MemoryLimitSweep.cpp - Commands under an address space limit -------===//
//
// The memory-limit sweep: each lesson and net command that allocates in
// proportion to its arguments runs, as the script command dispatcher runs it
// (without a script: its message is a box), under an address space limit
// (RLIMIT_AS) just too small for it, and a little larger and smaller. The
// command's need is measured first by a run without a limit. Under every
// limit the command either goes through or ends with its message
// ("Insufficient Memory!") and leaves the lessons and the net exactly as
// they were; either way the process goes on, and the next run without a
// limit goes through.
//
// The limit holds for the whole process, so the sweep is a test program of
// its own. The sanitizers reserve terabytes of shadow memory: under them it
// is skipped.
//
//   memory_limit_sweep [--gtest_filter=...] [--fractions=a,b,c]
//
// --fractions sets the limits as parts of the measured need (default
// 0.3,0.9,0.98,1.05,1.2).
//
//===----------------------------------------------------------------------===//

#include "core/Neuron.h"
#include "core/NeuronArrayDefinition.h"
#include "core/NeuronLayerDefinition.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "document/undo/CmdManager.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "platform/Archive.h"
#include "platform/File.h"
#include "platform/FreeMemory.h"
#include "platform/MessageChannel.h"
#include "platform/UiService.h"
#include "scripting/ScriptApiTable.h"
#include "scripting/ScriptEngine.h"
#include "scripting/ScriptStructureTypes.h"
#include "scripting/StringHistory.h"
#include "scripting/commands/ScriptCommandDispatcher.h"
#include "support/NetBuilder.h"
#include "support/ProcessMemoryLimits.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace {

/// The limits of a sweep, as parts of a command's measured need.
std::vector<double> g_fractions = {0.3, 0.9, 0.98, 1.05, 1.2};

/// Takes the memory the heap holds free while it lives, so that whatever a
/// command allocates has to come from new address space: under a limit the
/// heap's free blocks would come on top of the headroom.
class CHeapBallast {
public:
  CHeapBallast() {
    for (const size_t size : {size_t(64) << 10, size_t(4096), size_t(256), size_t(32)}) {
      for (int round = 0; round < 64; ++round) {
        const size_t free = ::mallinfo2().fordblks;
        if (free < (size_t(512) << 10) || free < 4 * size)
          break;
        for (size_t taken = 0; taken < free / 2; taken += size)
          m_blocks.push_back(std::malloc(size));
      }
    }
  }
  ~CHeapBallast() {
    for (void *block : m_blocks)
      std::free(block);
  }
  CHeapBallast(const CHeapBallast &) = delete;
  CHeapBallast &operator=(const CHeapBallast &) = delete;

private:
  std::vector<void *> m_blocks;
};

/// A file that keeps a hash of what is written to it (FNV-1a).
class CHashFile : public CMemFile {
public:
  void Write(const void *data, size_t count) override {
    const auto *bytes = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < count; ++i)
      m_hash = (m_hash ^ bytes[i]) * 0x100000001B3ull;
  }
  uint64_t GetHash() const { return m_hash; }

private:
  uint64_t m_hash = 0xCBF29CE484222325ull;
};

/// What a command may change, as it stands: every lesson's record, current
/// outputs and selection, the lesson numbers, the net's elements and the
/// undo list.
std::string DocumentState(CKelvanorDoc &doc) {
  std::ostringstream state;
  CLessonEditor &editor = doc.LessonEditor();
  state << editor.GetLessonCount() << ' ' << editor.GetCurrentLessonNumber() << ' '
        << editor.GetNetErrLessonNumber() << ' ' << editor.GetInputCountField() << ' '
        << editor.GetOutputCountField() << '\n';
  for (int n = 1; n <= editor.GetLessonCount(); ++n) {
    CLesson &lesson = *editor.GetLesson(n);
    CHashFile file;
    {
      CArchive ar(&file, CArchive::store);
      lesson.Serialize(ar);
      ar.Close();
    }
    std::string sets;
    for (int64_t p = 0; lesson.GetCurrentOutputSet(p); ++p)
      sets += std::to_string(lesson.GetCurrentOutputSet(p)->GetOutputCount()) + ' ';
    state << "lesson " << n << ": " << lesson.GetSize() << " patterns, record "
          << file.GetHash() << ", current "
          << lesson.GetCurrentPattern() << ", sets " << std::hash<std::string>()(sets) << '\n';
  }
  const CNeuronNet &net = doc.Net();
  std::string neurons;
  for (const CNeuron *neuron : net.GetNeurons())
    neurons += std::to_string(neuron->m_id) + ':' + neuron->m_name + ' ';
  state << "net: " << net.GetNeurons().size() << " neurons " << std::hash<std::string>()(neurons)
        << ", " << net.GetLinks().size() << " links, " << net.GetGroups().size() << " groups, "
        << doc.m_selectedNeurons.size() << " selected, " << GetCmdManager().GetCount()
        << " undo steps" << (doc.GetCmdInProgress() ? ", a command in progress" : "") << '\n';
  return state.str();
}

/// Fills \p lesson with \p patterns patterns of \p inputs and \p outputs
/// values, told apart by their first input and output.
void FillLesson(CLesson &lesson, size_t inputs, size_t outputs, int64_t patterns) {
  lesson.Clear();
  lesson.SetInputCount(inputs);
  lesson.SetOutputCount(outputs);
  lesson.SetSize(patterns);
  for (int64_t p = 0; p < patterns; ++p) {
    lesson.GetPattern(p)->SetInput(0, double(p));
    lesson.GetPattern(p)->SetOutput(0, -double(p));
  }
  lesson.SetCurrentPattern(0);
}

/// A user who answers every box with OK and remembers its text; the
/// commands under the sweep ask nothing else.
class CBoxReader : public IUiService {
public:
  CBoxReader() : m_previous(SetUiService(this)) {}
  ~CBoxReader() override { SetUiService(m_previous); }
  int MessageBox(const std::string &text, const std::string &, unsigned) override {
    m_boxes.push_back(text);
    return IDOK;
  }
  std::optional<std::string> InputText(const std::string &, const std::string &,
                                       const std::string &) override {
    ADD_FAILURE() << "a command asked for a text";
    return std::nullopt;
  }
  std::optional<SPasswordEntry> InputPassword(EPasswordPurpose) override {
    ADD_FAILURE() << "a command asked for a password";
    return std::nullopt;
  }
  std::optional<std::string> ChooseOpenFile(const SFileDialogOptions &) override {
    ADD_FAILURE() << "a command asked for a file";
    return std::nullopt;
  }
  std::optional<std::string> ChooseSaveFile(const SFileDialogOptions &) override {
    ADD_FAILURE() << "a command asked for a file";
    return std::nullopt;
  }
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}

  /// The boxes shown since the last call.
  std::vector<std::string> TakeBoxes() { return std::exchange(m_boxes, {}); }

private:
  IUiService *m_previous;
  std::vector<std::string> m_boxes;
};

/// One command of the sweep.
struct SSweptCommand {
  const char *what;
  /// The state the command starts from (the document is fresh).
  std::function<void(CKelvanorDoc &doc)> prepare;
  int code;
  /// Fills the command's slots (\p source: a lesson the command may take).
  std::function<void(CScriptEngine &engine, CLesson &source)> slots;
};

/// A fresh document, its dispatcher and a user who answers boxes.
class CSweptDocument {
public:
  CSweptDocument() {
    // A view that takes the document's messages: the commands' boxes show.
    m_channel.Attach([](SAppMessage &) {});
    SDocumentSetup setup;
    setup.channel = &m_channel;
    setup.teacherUserFile = m_folder.Path() + "/Teachers.kvt";
    setup.teacherFactoryFile = m_folder.Path() + "/Factory.kvt";
    m_doc = std::make_unique<CKelvanorDoc>(setup);
    m_engine = std::make_unique<CScriptEngine>(m_history);
    m_dispatcher = std::make_unique<CScriptCommandDispatcher>(*m_doc, *m_engine);
    GetCmdManager().Clear();
    // A lesson a command may take from outside the editor (a script's).
    FillLesson(m_source, 100, 10, 5000);
  }
  ~CSweptDocument() {
    m_dispatcher.reset();
    m_engine.reset();
    m_doc.reset();
    m_channel.Detach();
    GetCmdManager().Clear();
    ReturnFreeMemory();
  }

  /// Runs \p command; the boxes it showed.
  std::vector<std::string> Run(const SSweptCommand &command) {
    m_ui.TakeBoxes();
    if (command.slots)
      command.slots(*m_engine, m_source);
    m_dispatcher->ExecuteScriptCommand(command.code);
    return m_ui.TakeBoxes();
  }

  CKelvanorDoc &Doc() { return *m_doc; }

private:
  CTempFolder m_folder;
  CBoxReader m_ui;
  CMessageChannel m_channel;
  CStringHistory m_history;
  std::unique_ptr<CKelvanorDoc> m_doc;
  std::unique_ptr<CScriptEngine> m_engine;
  std::unique_ptr<CScriptCommandDispatcher> m_dispatcher;
  CLesson m_source;
};

class MemoryLimitSweep : public ::testing::TestWithParam<SSweptCommand> {};

TEST_P(MemoryLimitSweep, EndsWithItsMessageAndLeavesTheDataAsItWas) {
  if (!kMemoryFiguresHold)
    GTEST_SKIP() << "the sanitizers' shadow memory does not live under an address space limit";
  const SSweptCommand &command = GetParam();

  // The need: what the address space grows by in a run without a limit.
  uint64_t need = 0;
  {
    CSweptDocument swept;
    command.prepare(swept.Doc());
    const std::string before = DocumentState(swept.Doc());
    ReturnFreeMemory();
    const uint64_t start = AddressSpaceBytes();
    const std::vector<std::string> boxes = swept.Run(command);
    need = AddressSpaceBytes() - std::min(start, AddressSpaceBytes());
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_NE(DocumentState(swept.Doc()), before) << "the command did nothing";
  }
  need = std::max<uint64_t>(need, uint64_t(4) << 20);

  int failures = 0;
  for (const double fraction : g_fractions) {
    SCOPED_TRACE(testing::Message() << fraction << " of " << (need >> 20) << " MB");
    CSweptDocument swept;
    command.prepare(swept.Doc());
    const std::string before = DocumentState(swept.Doc());
    ReturnFreeMemory();
    std::vector<std::string> boxes;
    std::string after;
    {
      // What the heap holds free would come on top of the limit.
      CHeapBallast ballast;
      CAddressSpaceLimit limit(uint64_t(double(need) * fraction));
      ASSERT_TRUE(limit.IsActive());
      boxes = swept.Run(command);
    }
    after = DocumentState(swept.Doc());
    if (!boxes.empty()) {
      ++failures;
      EXPECT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes.front().rfind("Insufficient Memory!", 0), 0u) << boxes.front();
      EXPECT_EQ(after, before) << "the command failed and changed the data";
    } else {
      EXPECT_NE(after, before) << "the command neither went through nor said why";
    }
    // The process goes on: the same command without a limit goes through.
    if (!boxes.empty()) {
      EXPECT_TRUE(swept.Run(command).empty());
      EXPECT_NE(DocumentState(swept.Doc()), before);
    }
  }
  EXPECT_GT(failures, 0) << "no limit made the command fail";
}

// The lessons: the current lesson has 100 inputs, 10 outputs and 2000
// patterns; a second lesson holds 10000 patterns, a script's lesson 5000.
void TwoLessons(CKelvanorDoc &doc) {
  CLessonEditor &editor = doc.LessonEditor();
  editor.SetLessonCount(2, true);
  FillLesson(*editor.GetLesson(1), 100, 10, 2000);
  FillLesson(*editor.GetLesson(2), 100, 10, 10000);
  editor.SelectLesson(1);
  editor.SetInputCountField(100);
  editor.SetOutputCountField(10);
}

/// TwoLessons with the big lesson current.
void BigCurrentLesson(CKelvanorDoc &doc) {
  TwoLessons(doc);
  doc.LessonEditor().SelectLesson(2);
}

/// A net of 50 hidden neurons, selected.
void SelectedNeurons(CKelvanorDoc &doc) {
  CNetBuilder builder(doc.Net());
  for (int i = 0; i < 50; ++i)
    builder.Neuron(NT_HIDDEN, "h" + std::to_string(i), CPoint(100 + 60 * i, 100));
  doc.Net().AnalyseStructure(nullptr, false);
  doc.UpdateSelection();
  doc.OnSelectAll();
}

void UInt(CScriptEngine &engine, int index, uint32_t value) { engine.SetUIntArg(index, value); }

/// A layer of \p columns by \p rows neurons connected fully to the
/// selection, and its connect setting (kept for the run).
CNeuronLayerDefinition *LayerOf(int32_t columns, int32_t rows) {
  static CNeuronLayerDefinition definition;
  definition.m_createMode = NLCM_MANUAL;
  definition.m_connectMode = MCM_FULL;
  definition.m_arrayDef.m_dimX = columns;
  definition.m_arrayDef.m_dimY = rows;
  return &definition;
}
/// The script's connection record with its defaults (full connection).
SMatrixConnectSpec *FullConnection() {
  static SMatrixConnectSpec fullConnection;
  return &fullConnection;
}

/// A neuron array definition of \p columns by \p rows (kept for the run).
CNeuronArrayDefinition *ArrayOf(int32_t columns, int32_t rows) {
  static CNeuronArrayDefinition definition;
  definition.m_dimX = columns;
  definition.m_dimY = rows;
  return &definition;
}

const SSweptCommand kCommands[] = {
    {"SetLessonSize", TwoLessons, ScriptApiCode("void SetLessonSize(uint size)"),
     [](CScriptEngine &e, CLesson &) { UInt(e, 0, 12000); }},
    {"AddPatterns", TwoLessons, ScriptApiCode("void AddPattern(uint count)"),
     [](CScriptEngine &e, CLesson &) { UInt(e, 0, 10000); }},
    {"SetLessonInputCount", TwoLessons, ScriptApiCode("void SetLessonInputCount(uint count)"),
     [](CScriptEngine &e, CLesson &) { UInt(e, 0, 800); }},
    {"SetLessonOutputCount", TwoLessons, ScriptApiCode("void SetLessonOutputCount(uint count)"),
     [](CScriptEngine &e, CLesson &) { UInt(e, 0, 400); }},
    {"SetLessonCount", TwoLessons, ScriptApiCode("void SetLessonCount(uint count)"),
     [](CScriptEngine &e, CLesson &) { UInt(e, 0, 30000); }},
    {"CopyPatterns", TwoLessons,
     ScriptApiCode("bool CopyPatterns(uint sourceNum, uint targetNum, uint sourceStartNum, "
                   "uint targetStartNum, uint count)"),
     [](CScriptEngine &e, CLesson &) {
       UInt(e, 0, 2);
       UInt(e, 1, 1);
       UInt(e, 2, 1);
       UInt(e, 3, 8001);
       UInt(e, 4, 5000);
     }},
    {"LoadLesson", TwoLessons, ScriptApiCode("bool LoadLesson(const Lesson@ source, uint targetNum)"),
     [](CScriptEngine &e, CLesson &source) {
       e.SetUInt64Arg(0, uint64_t(reinterpret_cast<uintptr_t>(&source)));
       UInt(e, 0, 1);
     }},
    {"SplitLesson", BigCurrentLesson, ScriptApiCode("bool SplitLesson(double percent, bool byRandom)"),
     [](CScriptEngine &e, CLesson &) {
       e.SetDoubleArg(0, 50.0);
       e.SetBoolArg(0, true);
     }},
    {"CreateFftLesson", BigCurrentLesson,
     ScriptApiCode("bool CreateFftLesson(bool complex, bool inputAreColumns)"),
     [](CScriptEngine &e, CLesson &) {
       e.SetBoolArg(0, true);
       e.SetBoolArg(1, false);
       UInt(e, 0, 0);
       UInt(e, 1, 100000);
     }},
    {"CreateInputAverageLesson", BigCurrentLesson,
     ScriptApiCode("bool CreateInputAverageLesson(uint newInputCount)"),
     [](CScriptEngine &e, CLesson &) { UInt(e, 0, 60); }},
    {"AddNeuronArray", TwoLessons,
     ScriptApiCode("bool AddNeuronArray(const NeuronArrayDefinition@ def)"),
     [](CScriptEngine &e, CLesson &) {
       e.SetUInt64Arg(0, uint64_t(reinterpret_cast<uintptr_t>(ArrayOf(100, 100))));
     }},
    {"AddDecayNeurons", SelectedNeurons,
     ScriptApiCode(
         "bool AddDecayNeurons(double sustainFactMin, double sustainFactMax, uint decayNeuronCount)"),
     [](CScriptEngine &e, CLesson &) {
       e.SetDoubleArg(0, 0.1);
       e.SetDoubleArg(1, 0.9);
       UInt(e, 0, 200);
     }},
    {"AddDelayNeurons", SelectedNeurons,
     ScriptApiCode("bool AddDelayNeurons(uint linkLenMin, uint linkLenMax)"),
     [](CScriptEngine &e, CLesson &) {
       UInt(e, 0, 2);
       UInt(e, 1, 300);
     }},
    {"AddNeuronLayer", SelectedNeurons,
     ScriptApiCode("bool AddNeuronLayer(const NeuronLayerDefinition@ def, uint "
                   "maxRandOutLinksPerNeuron, const MatrixConnectSpec@ connectSpec)"),
     [](CScriptEngine &e, CLesson &) {
       e.SetUInt64Arg(0, uint64_t(reinterpret_cast<uintptr_t>(LayerOf(50, 40))));
       UInt(e, 1, 0);
       e.SetUInt64Arg(2, uint64_t(reinterpret_cast<uintptr_t>(FullConnection())));
     }},
};

INSTANTIATE_TEST_SUITE_P(Commands, MemoryLimitSweep, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<SSweptCommand> &swept) {
                           return std::string(swept.param.what);
                         });

} // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const std::string prefix = "--fractions=";
    if (argument.rfind(prefix, 0) != 0)
      continue;
    g_fractions.clear();
    std::istringstream list(argument.substr(prefix.size()));
    for (std::string part; std::getline(list, part, ',');)
      g_fractions.push_back(std::atof(part.c_str()));
  }
  return RUN_ALL_TESTS();
}
