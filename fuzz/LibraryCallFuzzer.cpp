//===- LibraryCallFuzzer.cpp - Fuzz target: the library's call sequences --===//
//
// Reads the input as a sequence of calls of the shared library's exports on
// small nets, each with its arguments from the input: nets added, selected,
// built, edited, loaded, saved, emptied and deleted, lessons loaded, made
// and changed, teachers selected and loaded, thinking, recording, teach
// steps and stops. Every input starts from a new application object, as a
// freshly loaded library has it; the files the calls read (nets, lessons,
// teacher files, an encrypted and a damaged one of each) are made once per
// process in a folder of their own, and the files the calls write are
// removed before every input. A call may refuse with its error code; none
// may crash, be reported by a sanitizer or leave the library's state out of
// its bounds.
//
// The library's sources are linked in (the fuzz build makes no shared
// library). LibraryCallSweep.cpp runs the same target over random inputs of
// a fixed seed in an ordinary build, as a test.
//
//===----------------------------------------------------------------------===//

#include "dll/KelvanorDll.h"
#include "dll/KelvanorDllApp.h"
#include "core/UniformRandom.h"
#include "fuzz/FuzzSupport.h"
#include "training/Teacher.h"
#include "training/TeacherManager.h"
#include "training/TeacherTypes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/// Most calls of one input, and most of the slow ones, so that every input
/// runs in well under a second under the sanitizers.
constexpr int kMaxCalls = 400;
constexpr int kMaxTeachSteps = 40;
constexpr int kMaxNets = 6;
constexpr int kMaxPatterns = 48;
constexpr int kMaxNeurons = 40;

/// The password of the encrypted files.
constexpr const char *kPassword = "fuzz password";

/// Stops the process as a crash would, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char *what) {
  std::fprintf(stderr, "library call fuzzer: %s\n", what);
  std::abort();
}

/// The input, read from the front; past its end every read gives 0.
class CCallReader {
public:
  CCallReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

  bool AtEnd() const { return m_next >= m_size; }
  uint8_t Byte() { return m_next < m_size ? m_data[m_next++] : 0; }
  /// A number in 0 .. count - 1.
  int Pick(int count) { return Byte() % count; }
  /// An index in -1 .. count (one below and one above a list of count).
  int Index(int count) { return Pick(count + 2) - 1; }
  bool Flag() { return (Byte() & 1) != 0; }
  /// A value of the kinds hosts hand in: ordinary ones, extremes, NaN.
  double Value() {
    static const double kValues[] = {0.0,
                                     1.0,
                                     -1.0,
                                     0.5,
                                     0.25,
                                     2.0,
                                     100.0,
                                     -3.0,
                                     1e-300,
                                     1e300,
                                     -1e308,
                                     3.4028234663852886e38,
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::denorm_min()};
    const uint8_t b = Byte();
    if (b < 128)
      return double(b) / 64.0 - 1.0;
    return kValues[b % (sizeof kValues / sizeof kValues[0])];
  }

private:
  const uint8_t *m_data;
  size_t m_size;
  size_t m_next = 0;
};

/// The folder of the files the calls read and write.
struct SFiles {
  std::string folder;
  std::vector<std::string> nets;     ///< to load: good, looped, encrypted, damaged, missing, written
  std::vector<std::string> lessons;  ///< to load: good, encrypted, damaged, missing, written
  std::vector<std::string> csv;      ///< to import: sectioned, raw, written, missing
  std::vector<std::string> teachers; ///< to load: all types, one, damaged, missing
  std::vector<std::string> written;  ///< what the calls write; removed before every input

  std::string In(const char *name) const { return folder + "/" + name; }
};

/// A new application object as the library's load makes it, with the
/// library "in" \p folder (its teacher file is read from there), and the
/// random generators seeded alike for every input.
std::unique_ptr<CKelvanorDllApp> StartApp(const std::string &folder) {
  auto app = std::make_unique<CKelvanorDllApp>();
  app->InitInstance(folder + "/libKelvanorDll64.so");
  std::srand(1);
  SeedUniformRandomAtStartup(1700000000);
  g_dllApp = app.get();
  return app;
}

void EndApp(std::unique_ptr<CKelvanorDllApp> app) {
  g_dllApp = nullptr;
  app->ExitInstance();
}

/// Adds \p inputs, \p hidden and \p outputs neurons named from \p names to
/// the selected net and links each layer to the next.
void BuildLayers(int inputs, int hidden, int outputs, const char *const *names) {
  for (int i = 0; i < inputs; ++i)
    _KV_AddInput(60 * i, 0, names[i % 4]);
  for (int i = 0; i < hidden; ++i)
    _KV_AddHidden(60 * i, 120, "h");
  for (int i = 0; i < outputs; ++i)
    _KV_AddOutput(60 * i, 240, names[4 + i % 2]);
  _KV_ClearSelection();
  _KV_ClearExtraSelection();
  if (hidden > 0) {
    // The new hidden neurons are unlinked: outside every layer.
    _KV_SelectAllUnresolved(0);
    _KV_ExtraSelection();
    _KV_SelectAllInputs(0);
    _KV_ConnectToExtra();
    _KV_SelectAllOutputs(0);
    _KV_ExtraSelection();
    _KV_SelectAllHidden(0);
    _KV_ConnectToExtra();
  } else {
    _KV_SelectAllOutputs(0);
    _KV_ExtraSelection();
    _KV_SelectAllInputs(0);
    _KV_ConnectToExtra();
  }
  _KV_ClearSelection();
  _KV_ClearExtraSelection();
}

const char *const kXorNames[] = {"a", "b", "c", "d", "x", "y"};

/// The XOR patterns in the current lesson, columns named after the net.
void FillXorLesson() {
  static const double xorRows[4][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
  _KV_NamesFromNet();
  for (int p = 0; p < 4; ++p) {
    if (p >= _KV_GetLessonSize())
      _KV_AddPattern();
    _KV_SelectPattern(p);
    _KV_SetPatternInput(0, xorRows[p][0]);
    _KV_SetPatternInput(1, xorRows[p][1]);
    _KV_SetPatternOutput(0, xorRows[p][2]);
  }
}

/// Writes the first half of \p from to \p to.
void WriteHalf(const std::string &from, const std::string &to) {
  std::ifstream in(from, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(to, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
}

/// Makes the files the calls read, through the exports of a library of
/// their own, in a new folder that goes when the process ends.
SFiles MakeFiles() {
  SFiles files;
  // In memory where the system has a folder for it: a save syncs its file.
  char inMemory[] = "/dev/shm/kv_fuzz_library_XXXXXX";
  char onDisk[] = "/tmp/kv_fuzz_library_XXXXXX";
  const char *folder = mkdtemp(inMemory);
  if (!folder)
    folder = mkdtemp(onDisk);
  if (!folder)
    Fail("no folder for the files");
  files.folder = folder;
  static std::string removeAtExit;
  removeAtExit = files.folder;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(removeAtExit, ignored);
  });

  // A teacher of every type (the library's start-up list), each with one
  // lesson pass per step (the competitive teacher's 10,000 would take
  // seconds), one RPROP teacher with a target net error, and a damaged file.
  {
    CTeacherManager manager;
    manager.LoadTeacherFileAt(std::string());
    for (int type = 0; type < kTeacherTypeCount; ++type)
      if (type != kRPropTeacherType)
        if (std::unique_ptr<CTeacher> teacher = CreateTeacherOfType(type)) {
          teacher->m_lessonReps = 1;
          manager.AppendTeacher(std::move(teacher));
        }
    if (!manager.SaveTeacherFile(files.In("Teachers.kvt")))
      Fail("the teacher file cannot be written");
    CTeacherManager one;
    one.LoadTeacherFileAt(std::string());
    one.GetTeacher(0)->m_targetNetError = 0.05;
    if (!one.SaveTeacherFile(files.In("one.kvt")))
      Fail("the teacher file cannot be written");
    WriteHalf(files.In("Teachers.kvt"), files.In("damaged.kvt"));
  }
  files.teachers = {files.In("Teachers.kvt"), files.In("one.kvt"), files.In("damaged.kvt"),
                    files.In("missing.kvt")};

  std::unique_ptr<CKelvanorDllApp> app = StartApp(files.folder);
  BuildLayers(2, 3, 1, kXorNames);
  _KV_RandomizeNet();
  FillXorLesson();
  bool made = _KV_SaveNetAs(files.In("xor.kvn").c_str()) == 0 &&
              _KV_SaveLessonAs(files.In("xor.kvl").c_str()) == 0 &&
              _KV_ExportLesson(files.In("xor.csv").c_str(), 0) == 0 &&
              _KV_ExportLessonRaw(files.In("raw.csv").c_str(), 2) == 0;
  made = made && _KV_SetNetFilePwd(kPassword) == 0 && _KV_SetLessonFilePwd(kPassword) == 0 &&
         _KV_SaveNetAs(files.In("secret.kvn").c_str()) == 0 &&
         _KV_SaveLessonAs(files.In("secret.kvl").c_str()) == 0;
  // A net with a link back from the output to a hidden neuron.
  _KV_AddNet();
  made = made && _KV_SelectNet(1) == 0;
  BuildLayers(2, 2, 1, kXorNames);
  _KV_SelectAllHidden(0);
  _KV_ExtraSelection();
  _KV_SelectAllOutputs(0);
  _KV_ConnectToExtra();
  _KV_RandomizeNet();
  made = made && _KV_SaveNetAs(files.In("loop.kvn").c_str()) == 0;
  EndApp(std::move(app));
  if (!made)
    Fail("the net and lesson files cannot be made");
  WriteHalf(files.In("xor.kvn"), files.In("damaged.kvn"));
  WriteHalf(files.In("xor.kvl"), files.In("damaged.kvl"));

  files.written = {files.In("w0.kvn"), files.In("w1.kvn"), files.In("w.kvl"), files.In("w.csv")};
  files.nets = {files.In("xor.kvn"),     files.In("loop.kvn"),    files.In("secret.kvn"),
                files.In("damaged.kvn"), files.In("missing.kvn"), files.written[0],
                files.written[1]};
  files.lessons = {files.In("xor.kvl"), files.In("secret.kvl"), files.In("damaged.kvl"),
                   files.In("missing.kvl"), files.written[2]};
  files.csv = {files.In("xor.csv"), files.In("raw.csv"), files.written[3], files.In("none.csv")};
  return files;
}

const std::string &PickFrom(CCallReader &in, const std::vector<std::string> &list) {
  return list[size_t(in.Pick(int(list.size())))];
}

/// The neuron count of the selected net.
int NeuronCount() {
  return _KV_GetInputCount() + _KV_GetOutputCount() + _KV_GetHiddenCountAll() +
         _KV_GetContextCount() + _KV_GetUnresolvedCount();
}

/// The calls of one input, with what they may still spend.
class CCallRunner {
public:
  CCallRunner(CCallReader &in, const SFiles &files) : m_in(in), m_files(files) {}

  void Run() {
    Start();
    for (int calls = 0; calls < kMaxCalls && !m_in.AtEnd(); ++calls) {
      Call();
      CheckState();
    }
    _KV_StopTeaching();
  }

private:
  /// Most inputs start with a net and a lesson that fit, so that their
  /// calls reach teaching and thinking: loaded, built, or two nets.
  void Start() {
    switch (m_in.Pick(4)) {
    case 0:
      break;
    case 1:
      _KV_LoadNet(m_files.nets[0].c_str());
      _KV_LoadLesson(m_files.lessons[0].c_str());
      break;
    case 2:
      BuildLayers(2, 1 + m_in.Pick(3), 1, kXorNames);
      FillXorLesson();
      break;
    default:
      _KV_LoadNet(m_files.nets[0].c_str());
      _KV_LoadLesson(m_files.lessons[0].c_str());
      _KV_AddNet();
      _KV_SelectNet(1);
      _KV_LoadNet(m_files.nets[1].c_str());
      _KV_SelectNet(0);
      break;
    }
  }

  void Call() {
    switch (m_in.Pick(13)) {
    case 0:
      Nets();
      break;
    case 1:
      Files();
      break;
    case 2:
      Build();
      break;
    case 3:
    case 4:
      Edit();
      break;
    case 5:
      Lessons();
      break;
    case 6:
      Patterns();
      break;
    case 7:
      Teachers();
      break;
    case 8:
    case 9:
      Teach();
      break;
    case 10:
      Think();
      break;
    case 11:
      Recording();
      break;
    default:
      Passwords();
      break;
    }
  }

  /// The library keeps its state in bounds whatever came before.
  void CheckState() {
    const int nets = _KV_GetNetCount();
    const int selected = _KV_GetSelectedNet();
    if (nets < 1 || selected < 0 || selected >= nets)
      Fail("the selected net lies outside the net list");
    const int lessons = _KV_GetLessonCount();
    const int lesson = _KV_GetSelectedLesson();
    const int netErrLesson = _KV_GetSelectedNetErrLesson();
    if (lessons < 1 || lesson < 0 || lesson >= lessons || netErrLesson < 0 ||
        netErrLesson >= lessons)
      Fail("the current or net-error lesson lies outside the lesson list");
    const int pattern = _KV_GetSelectedPattern();
    if (pattern < -1 || pattern >= _KV_GetLessonSize())
      Fail("the selected pattern lies outside the lesson");
    if (_KV_GetTeacherCount() < 1)
      Fail("no teacher");
  }

  void Nets() {
    switch (m_in.Pick(6)) {
    case 0:
      if (_KV_GetNetCount() < kMaxNets)
        _KV_AddNet();
      break;
    case 1:
      _KV_DeleteNet(m_in.Index(_KV_GetNetCount()));
      break;
    case 2:
      _KV_SelectNet(m_in.Index(_KV_GetNetCount()));
      break;
    case 3:
      _KV_ClearNet();
      break;
    case 4:
      _KV_RandomizeNet();
      break;
    default:
      _KV_ResetNet();
      break;
    }
  }

  void Files() {
    switch (m_in.Pick(8)) {
    case 0:
    case 1:
      _KV_LoadNet(PickFrom(m_in, m_files.nets).c_str());
      break;
    case 2:
      _KV_SaveNetAs(m_files.written[size_t(m_in.Pick(2))].c_str());
      break;
    case 3:
      _KV_SaveNet();
      break;
    case 4:
      _KV_LoadLesson(PickFrom(m_in, m_files.lessons).c_str());
      break;
    case 5:
      _KV_SaveLessonAs(m_in.Flag() ? m_files.written[2].c_str() : "");
      break;
    case 6:
      switch (m_in.Pick(4)) {
      case 0:
        _KV_ImportLesson(PickFrom(m_in, m_files.csv).c_str());
        break;
      case 1:
        _KV_ImportLessonRaw(PickFrom(m_in, m_files.csv).c_str());
        break;
      case 2:
        _KV_ImportLessonInputsRaw(PickFrom(m_in, m_files.csv).c_str());
        break;
      default:
        _KV_ImportLessonOutputsRaw(PickFrom(m_in, m_files.csv).c_str());
        break;
      }
      break;
    default:
      if (m_in.Flag())
        _KV_ExportLesson(m_files.written[3].c_str(), m_in.Pick(4));
      else
        _KV_ExportLessonRaw(m_files.written[3].c_str(), m_in.Pick(4));
      break;
    }
  }

  /// Layers added to the selected net (mostly emptied first), each linked
  /// to the next, and often the XOR lesson for them.
  void Build() {
    if (m_in.Pick(4) != 0)
      _KV_ClearNet();
    const int inputs = 1 + m_in.Pick(3);
    const int hidden = m_in.Pick(4);
    const int outputs = 1 + m_in.Pick(2);
    if (NeuronCount() + inputs + hidden + outputs > kMaxNeurons)
      return;
    static const char *const kOddNames[] = {"a", "a", "", "h", "x", "x"};
    BuildLayers(inputs, hidden, outputs, m_in.Pick(4) != 0 ? kXorNames : kOddNames);
    if (m_in.Flag())
      FillXorLesson();
  }

  /// Neuron selection, links between the selection and the extra
  /// selection, deletions and property records.
  void Edit() {
    const int add = m_in.Flag() ? 1 : 0;
    switch (m_in.Pick(16)) {
    case 0:
      _KV_SelectInput(m_in.Index(_KV_GetInputCount()), add);
      break;
    case 1:
      _KV_SelectOutput(m_in.Index(_KV_GetOutputCount()), add);
      break;
    case 2:
      _KV_SelectHidden(m_in.Index(_KV_GetHiddenLayerCount()), m_in.Index(3), add);
      break;
    case 3:
      switch (m_in.Pick(5)) {
      case 0:
        _KV_SelectAllInputs(add);
        break;
      case 1:
        _KV_SelectAllOutputs(add);
        break;
      case 2:
        _KV_SelectAllHidden(add);
        break;
      case 3:
        _KV_SelectAllContexts(add);
        break;
      default:
        _KV_SelectAllUnresolved(add);
        break;
      }
      break;
    case 4:
      _KV_SelectUnresolved(m_in.Index(_KV_GetUnresolvedCount()), add);
      break;
    case 5:
      _KV_SelectNeuronsByName(kXorNames[m_in.Pick(6)], add, m_in.Flag());
      break;
    case 6:
      _KV_ExtraSelection();
      break;
    case 7:
      if (m_in.Flag())
        _KV_ClearSelection();
      else
        _KV_ClearExtraSelection();
      break;
    case 8:
      if (m_in.Flag())
        _KV_SelectToExtra();
      else
        _KV_SelectFromExtra();
      break;
    case 9:
      if (m_in.Flag())
        _KV_ConnectToExtra();
      else
        _KV_ConnectFromExtra();
      break;
    case 10:
      _KV_DeleteSelectedObjects();
      break;
    case 11:
      if (NeuronCount() < kMaxNeurons) {
        const int x = m_in.Pick(8) * 60;
        switch (m_in.Pick(3)) {
        case 0:
          _KV_AddInput(x, 0, kXorNames[m_in.Pick(4)]);
          break;
        case 1:
          _KV_AddHidden(x, 120, "h");
          break;
        default:
          _KV_AddOutput(x, 240, kXorNames[4 + m_in.Pick(2)]);
          break;
        }
      }
      break;
    case 12:
      SetLinkRecord();
      break;
    case 13:
      SetNeuronRecord();
      break;
    case 14:
      _KV_MoveSelectedNeurons(m_in.Pick(3) * 60 - 60, m_in.Pick(3) * 60 - 60);
      break;
    default:
      _KV_SetSelectedNeuronName(kXorNames[m_in.Pick(6)]);
      break;
    }
  }

  void SetLinkRecord() {
    SDllLinkProp link{};
    if (_KV_GetSelectedLinkProp(&link) != 0)
      link = SDllLinkProp{0.5, 0, 1, 0};
    switch (m_in.Pick(3)) {
    case 0:
      link.weight = m_in.Value();
      break;
    case 1:
      link.lockWeight = m_in.Flag() ? 1 : 0;
      break;
    default:
      link.length = m_in.Pick(4);
      break;
    }
    _KV_SetSelectedLinkProp(&link);
  }

  void SetNeuronRecord() {
    SDllNeuronProp neuron{};
    if (_KV_GetSelectedNeuronProp(&neuron) != 0)
      return;
    switch (m_in.Pick(6)) {
    case 0:
      neuron.actFunc = m_in.Pick(15);
      break;
    case 1:
      neuron.inputFunc = m_in.Pick(6);
      break;
    case 2:
      neuron.actThres = m_in.Value();
      break;
    case 3:
      neuron.useNormalization = m_in.Flag() ? 1 : 0;
      neuron.normRangeLow = m_in.Value();
      neuron.normRangeHigh = m_in.Value();
      break;
    case 4:
      neuron.lockActThres = m_in.Flag() ? 1 : 0;
      break;
    default:
      neuron.leakage = m_in.Value();
      break;
    }
    _KV_SetSelectedNeuronProp(&neuron);
  }

  void Lessons() {
    switch (m_in.Pick(10)) {
    case 0:
      _KV_SetLessonCount(m_in.Pick(5));
      break;
    case 1:
      _KV_SelectLesson(m_in.Index(_KV_GetLessonCount()));
      break;
    case 2:
      _KV_SelectNetErrLesson(m_in.Index(_KV_GetLessonCount()));
      break;
    case 3:
      _KV_NamesFromNet();
      break;
    case 4:
      _KV_NamesToNet();
      break;
    case 5:
      if (m_in.Flag())
        _KV_SetLessonInputCount(m_in.Pick(4) - 1);
      else
        _KV_SetLessonOutputCount(m_in.Pick(4) - 1);
      break;
    case 6:
      _KV_EnableLessonOutData(m_in.Flag() ? 1 : 0);
      break;
    case 7:
      if (_KV_GetLessonCount() < 6)
        _KV_CreateAverageLesson(m_in.Pick(3));
      break;
    case 8:
      if (_KV_GetLessonCount() < 6 && _KV_GetLessonSize() <= 16)
        _KV_CreateFftLesson(m_in.Flag(), m_in.Flag(), m_in.Pick(3) - 1, m_in.Pick(4) - 1);
      break;
    default:
      FillXorLesson();
      break;
    }
  }

  void Patterns() {
    switch (m_in.Pick(5)) {
    case 0:
      if (_KV_GetLessonSize() < kMaxPatterns)
        _KV_AddPattern();
      break;
    case 1:
      _KV_DeletePattern();
      break;
    case 2:
      _KV_SelectPattern(m_in.Index(_KV_GetLessonSize()));
      break;
    case 3:
      _KV_SetPatternInput(m_in.Index(_KV_GetLessonInputCount()), m_in.Value());
      break;
    default:
      _KV_SetPatternOutput(m_in.Index(_KV_GetLessonOutputCount()), m_in.Value());
      break;
    }
  }

  void Teachers() {
    switch (m_in.Pick(3)) {
    case 0: {
      char name[64] = "no such teacher";
      _KV_GetTeacherName(m_in.Index(_KV_GetTeacherCount()), name, sizeof name - 1);
      _KV_SelectTeacher(name);
      break;
    }
    case 1:
      _KV_LoadTeacherFile(PickFrom(m_in, m_files.teachers).c_str());
      break;
    default:
      _KV_StopTeaching();
      break;
    }
  }

  void Teach() {
    if (m_in.Pick(4) == 0) {
      _KV_StopTeaching();
      return;
    }
    for (int steps = 1 + m_in.Pick(3); steps > 0 && m_teachSteps < kMaxTeachSteps; --steps) {
      ++m_teachSteps;
      // A growing teacher adds neurons: a net that grew big is left alone.
      if (NeuronCount() > 2 * kMaxNeurons)
        return;
      const int code = _KV_TeachStep();
      if (code < KV_TR_OK || code > TR_NET_ERROR_SCRIPT_FAILED)
        Fail("a teach step returned an unknown code");
      if (code != KV_TR_OK)
        return;
    }
  }

  void Think() {
    switch (m_in.Pick(6)) {
    case 0:
      _KV_ApplyInputAct(m_in.Index(_KV_GetInputCount()), m_in.Value());
      break;
    case 1:
    case 2:
      _KV_ThinkStep();
      break;
    case 3:
      if (m_thinkLessons++ < 8)
        _KV_ThinkLesson();
      break;
    case 4:
      _KV_ApplyPattern();
      break;
    default: {
      double act = 0.0;
      _KV_GetOutputAct(m_in.Index(_KV_GetOutputCount()), &act);
      _KV_GetOutputOut(m_in.Index(_KV_GetOutputCount()), &act);
      _KV_GetOutputWinnerNeuron();
      _KV_GetLastNetError();
      break;
    }
    }
  }

  void Recording() {
    switch (m_in.Pick(3)) {
    case 0:
      _KV_StartRecording(m_in.Index(_KV_GetLessonCount()), m_in.Pick(3));
      break;
    case 1:
      _KV_StopRecording();
      break;
    default:
      _KV_SetRecordingType(m_in.Pick(3));
      break;
    }
  }

  void Passwords() {
    static const char *const kPasswords[] = {kPassword, "wrong", "", nullptr,
                                             "0123456789abcdef0123456789abcdef"};
    const char *password = kPasswords[m_in.Pick(5)];
    switch (m_in.Pick(6)) {
    case 0:
      _KV_SetFileOpenPwd(password);
      break;
    case 1:
      _KV_RemoveFileOpenPwd();
      break;
    case 2:
      _KV_SetNetFilePwd(password);
      break;
    case 3:
      _KV_RemoveNetFilePwd();
      break;
    case 4:
      _KV_SetLessonFilePwd(password);
      break;
    default:
      _KV_RemoveLessonFilePwd();
      break;
    }
  }

  CCallReader &m_in;
  const SFiles &m_files;
  int m_teachSteps = 0;
  int m_thinkLessons = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const SFiles files = MakeFiles();
  ResetReaderState();
  for (const std::string &path : files.written) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
  std::unique_ptr<CKelvanorDllApp> app = StartApp(files.folder);
  CCallReader in(data, size);
  CCallRunner(in, files).Run();
  EndApp(std::move(app));
  return 0;
}
