//===- KelvanorDllApp.h - The shared library's application object -*- C++ -*-===//
//
// CKelvanorDllApp holds all state of the shared library: the list of nets
// (each with its grid, file name, password and selection; net 0 always
// exists), the selected net, the lesson manager that owns every lesson and
// the teacher manager. It exists from the moment the library is loaded to the
// moment it is unloaded (LibraryLoad.cpp); every export calls the method of
// the same name, and the methods are the only way into the state.
//
// It is also the host the core reaches where the program's core calls its
// document: the lesson editor's host and the teach host (the selected net).
//
// The sources are split by topic: KelvanorDllApp.cpp (life cycle, host,
// information and net management), KelvanorDllAppFile.cpp (net files),
// KelvanorDllAppThink.cpp (structure,
// values, grid and thinking) and KelvanorDllAppEdit.cpp (neurons, selection,
// links and property records).
//
// Threads: none of its own; every method runs on the caller's thread, and
// the host calls one method at a time.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "dll/DllNet.h"
#include "dll/FpuExceptionMask.h"
#include "dll/KelvanorDll.h"
#include "lessons/LessonEditorHost.h"
#include "training/TeachHost.h"

#include <memory>
#include <string>
#include <vector>

class CCmd;
class CLessonEditor;
class CNeuronLayer;
class CTeacherManager;

/// The library's application object (see the file comment).
class CKelvanorDllApp final : public ILessonEditorHost, public ITeachHost {
public:
  /// The version text's fixed part; the build date follows in brackets.
  static constexpr const char *kVersionPrefix = "Kelvanor Dll V10.00.00.00(64 Bit)";
  /// The teacher file read at start-up from the library's folder.
  static constexpr const char *kTeacherFileName = "Teachers.kvt";

  /// Masks the floating-point exceptions; no net, no managers yet.
  CKelvanorDllApp();
  /// Frees what is left (ExitInstance runs before it); restores the
  /// floating-point exception mask last.
  ~CKelvanorDllApp() override;
  CKelvanorDllApp(const CKelvanorDllApp &) = delete;
  CKelvanorDllApp &operator=(const CKelvanorDllApp &) = delete;

  /// Start-up: the library folder from \p libraryPath, the random seeds,
  /// net 0 selected, the teacher and lesson managers, the teacher file.
  void InitInstance(const std::string &libraryPath);
  /// Shut-down: managers, nets and the process-wide encryption object go.
  void ExitInstance();

  const std::string &GetLibraryFolder() const { return m_libraryFolder; }

  //===--------------------------------------------------------------------===//
  // Host operations
  //===--------------------------------------------------------------------===//

  /// The selected net and its grid.
  /// \throws CInvalidArgException when no net is selected.
  CNeuronNet &GetSelectedNet() { return GetSelectedEntry().Net(); }
  CGrid &GetSelectedGrid() { return GetSelectedEntry().Grid(); }
  CDllNet &GetSelectedEntry() {
    if (m_selectedNet < 0 || size_t(m_selectedNet) >= m_nets.size())
      ThrowNoNetSelected();
    return *m_nets[size_t(m_selectedNet)];
  }
  CLessonEditor &LessonEditor() { return *m_lessonEditor; }

  // ILessonEditorHost and ITeachHost.
  CNeuronNet *GetNet() override { return SelectedNetOrNull(); }
  CLessonEditor *GetLessonEditor() override { return m_lessonEditor.get(); }
  void UpdatePatternErrorViewer() override {}
  void ResetPatternErrorViewer() override {}
  void SelectNeurons(const std::vector<CNeuron *> &neurons) override;
  bool IsSelectedTeacherSupervised() override;
  bool IsCaptureBestNetOn() override { return false; }
  std::string GetDocumentFolder() override { return m_libraryFolder; }

  //===--------------------------------------------------------------------===//
  // Information
  //===--------------------------------------------------------------------===//

  int GetVersionInfo(char *buf, int len) const;
  double Random();

  //===--------------------------------------------------------------------===//
  // Nets
  //===--------------------------------------------------------------------===//

  void AddNet();
  int DeleteNet(int index);
  int GetNetCount() const { return int(m_nets.size()); }
  int SelectNet(int index);
  int GetSelectedNetIndex() const { return m_selectedNet; }
  int LoadNet(const std::string &fileName);
  int SaveNet();
  int SaveNetAs(const std::string &fileName);
  void ClearNet();
  void ResetNet();
  void RandomizeNet();
  int NamesToNet();
  int NamesFromNet();
  int SetFileOpenPwd(const std::string &password);
  void RemoveFileOpenPwd();
  int SetNetFilePwd(const std::string &password);
  void RemoveNetFilePwd();

  //===--------------------------------------------------------------------===//
  // Structure, values, grid, thinking (KelvanorDllAppThink.cpp)
  //===--------------------------------------------------------------------===//

  int GetInputCount();
  int GetOutputCount();
  int GetHiddenLayerCount();
  int GetHiddenCount(int layer);
  int GetHiddenCountAll();
  int GetContextCount();
  int GetUnresolvedCount();
  int GetInputName(int index, char *buf, int len);
  int GetOutputName(int index, char *buf, int len);
  int ApplyInputAct(int index, double act);
  int GetInputAct(int index, double *act);
  int GetOutputAct(int index, double *act);
  int GetOutputOut(int index, double *out);
  int GetInputActRange(int index, double *min, double *max);
  int GetOutputActRange(int index, double *min, double *max);
  int SetInputActRange(int index, double min, double max);
  int SetOutputActRange(int index, double min, double max);
  int GetOutputWinnerNeuron();
  int GetGridWidth();
  int GetGridPoint(int x, int y, int *gridX, int *gridY);
  /// Think steps leave the link states of the net's plain parts deferred
  /// (CNeuronNet::SetLinkStateDeferral), so that a host's pattern-by-pattern
  /// loop runs at the speed of a run.
  void ThinkStep();
  int ThinkLesson();
  int ApplyPattern();
  /// Writes the link states that think steps left deferred into the
  /// selected net's links. Every export that may read or change links calls
  /// it first; only the step exports (inputs, outputs, steps, patterns) do
  /// not.
  void BringLinkStatesUpToDate();
  /// Analyses the selected net (if any) again when its structure is not
  /// valid. Adding a neuron leaves the analysis to the next export that is
  /// not an addition, so that building a net adds in constant time.
  void AnalyseIfInvalid() {
    CNeuronNet *net = SelectedNetOrNull();
    if (net && !net->IsStructureValid())
      net->AnalyseStructure(nullptr, false);
  }

  //===--------------------------------------------------------------------===//
  // Neurons, selection, links, records (KelvanorDllAppEdit.cpp)
  //===--------------------------------------------------------------------===//

  void AddNeuron(int type, int posX, int posY, const std::string &name);
  void ClearSelection();
  int SelectInput(int index, bool add);
  int SelectOutput(int index, bool add);
  int SelectHidden(int layer, int index, bool add);
  int SelectUnresolved(int index, bool add);
  void ExtraSelection();
  void ClearExtraSelection();
  void ConnectFromExtra();
  void ConnectToExtra();
  void SelectToExtra();
  int GetSelectedNeuronProp(SDllNeuronProp *prop);
  int SetSelectedNeuronProp(const SDllNeuronProp *prop);
  int GetSelectedLinkProp(SDllLinkProp *prop);
  int SetSelectedLinkProp(const SDllLinkProp *prop);

  int SelectHiddenLayer(int layer, bool add);
  int SelectContext(int index, bool add);
  void SelectAllInputs(bool add);
  void SelectAllOutputs(bool add);
  void SelectAllHidden(bool add);
  void SelectAllContexts(bool add);
  void SelectAllUnresolved(bool add);
  int SelectNeuronsByName(const std::string &name, bool add, bool findMultiple);
  void SelectFromExtra();
  void DeleteSelectedObjects();
  void MoveSelectedNeurons(int deltaX, int deltaY);
  void SetSelectedNeuronName(const std::string &name);
  int GetSelectedNeuronPos(int *x, int *y);

  //===--------------------------------------------------------------------===//
  // Teachers (KelvanorDllAppTeach.cpp)
  //===--------------------------------------------------------------------===//

  int LoadTeacherFile(const std::string &fileName);
  int GetTeacherCount() const;
  int GetTeacherName(int index, char *buf, int len) const;
  int SelectTeacher(const std::string &name);
  int TeachStep();
  void StopTeaching();
  double GetLastNetError();
  int SelectNetErrLesson(int index);
  int GetSelectedNetErrLesson() const;

  //===--------------------------------------------------------------------===//
  // Lessons (KelvanorDllAppLesson.cpp)
  //===--------------------------------------------------------------------===//

  int LoadLesson(const std::string &fileName);
  int SaveLesson();
  int SaveLessonAs(const std::string &fileName);
  int ImportLesson(const std::string &fileName);
  int ImportLessonRaw(const std::string &fileName, int mode);
  int ExportLesson(const std::string &fileName, int maxColumnCount);
  int ExportLessonRaw(const std::string &fileName, int maxColumnCount, int mode);
  int GetLessonCount() const;
  int SetLessonCount(int count);
  int SelectLesson(int index);
  int GetSelectedLesson() const;
  int GetLessonSize() const;
  int GetLessonInputCount() const;
  int GetLessonOutputCount() const;
  int SetLessonColumnCount(bool input, int count);
  int GetLessonColumnName(bool input, int index, char *buf, int len) const;
  int SetLessonColumnName(bool input, int index, const std::string &name);
  int EnableLessonOutData(bool enable);
  int SetLessonFilePwd(const std::string &password);
  void RemoveLessonFilePwd();
  void AddPattern();
  int DeletePattern();
  int SelectPattern(int index);
  int GetSelectedPattern() const;
  int GetPatternValue(bool input, int index, double *value) const;
  int SetPatternValue(bool input, int index, double value);
  int CreateAverageLesson(int newInputCount);
  int CreateFftLesson(bool complexResult, bool overColumns, int minFreqIdx, int maxFreqPoints);
  static double GetFftFrequency(int freqIdx, double overallSampleTime);
  int StartRecording(int lessonIndex, int stepCount);
  void StopRecording();
  int SetRecordingType(int type);
  static int GetCsvFileSeparators(char *listSep, char *decSep);
  static int SetCsvFileSeparators(const char *listSep, const char *decSep);

  /// Copies \p text into \p buf by the text-result rule: strncpy of \p len
  /// characters and a zero at buf[len]; -1 (buf untouched) for a null
  /// buffer or len <= 0, else 0.
  static int CopyText(const std::string &text, char *buf, int len);

private:
  /// The selected net, or null when none is selected. In line, with the
  /// lookups above: the step exports run it several times per call.
  CNeuronNet *SelectedNetOrNull() {
    if (m_selectedNet < 0 || size_t(m_selectedNet) >= m_nets.size())
      return nullptr;
    return &m_nets[size_t(m_selectedNet)]->Net();
  }
  [[noreturn]] static void ThrowNoNetSelected();
  /// Neuron \p index of \p layer, or null when the index lies outside it.
  static CNeuron *NeuronAt(CNeuronLayer &layer, int index) {
    if (index < 0 || size_t(index) >= layer.GetCount())
      return nullptr;
    return layer.GetNeuron(size_t(index));
  }
  /// The selected net's layer arrays.
  CNeuronLayer &Inputs() { return GetSelectedNet().GetInputLayer(); }
  CNeuronLayer &Outputs() { return GetSelectedNet().GetOutputLayer(); }
  /// The activation as the interface hands it out (denormalised when the
  /// neuron normalises).
  static int ReadAct(CNeuron *neuron, double *act);
  static int ReadRange(CNeuron *neuron, double *min, double *max);
  static int WriteRange(CNeuron *neuron, double min, double max);
  /// Selects \p neurons, added to the selection or replacing it; rebuilds
  /// the selection when a mark changed.
  void SelectList(const std::vector<CNeuron *> &neurons, bool add);
  /// Selects neuron \p index of \p layer as SelectList; -1 when the index
  /// lies outside the layer.
  int SelectInLayer(CNeuronLayer &layer, int index, bool add);
  /// Executes \p command once on the selected net (the library keeps no
  /// undo history), analyses the structure again when needed and rebuilds
  /// the selection.
  void RunCommand(CCmd &command);
  /// Selects the links from (\p outgoing) or to the selected neurons whose
  /// other end is extra-selected, in place of the selection.
  void SelectLinksToExtra(bool outgoing);
  /// Selects every neuron of \p layer as SelectList.
  void SelectAllOf(CNeuronLayer &layer, bool add);
  /// Links every neuron of \p sources to every neuron of \p targets.
  void Connect(const std::vector<CNeuron *> &sources, const std::vector<CNeuron *> &targets);
  /// The lessons are mapped to the net again before their next use.
  void UnsyncAllLessons();
  /// No teacher holds \p net any more, which is about to be deleted.
  void ForgetNet(const CNeuronNet &net);

  // Kept first: masks the floating-point exceptions before anything else is
  // built and restores the saved mask after everything else is gone.
  CFpuExceptionMask m_fpuMask;
  std::string m_libraryFolder;
  std::vector<std::unique_ptr<CDllNet>> m_nets;
  int m_selectedNet = -1;
  std::unique_ptr<CLessonEditor> m_lessonEditor;
  std::unique_ptr<CTeacherManager> m_teacherManager;
  /// The next teach step starts a new run.
  bool m_prepareAgain = true;
};

/// The one application object; null before the library is loaded and after
/// it is unloaded.
extern CKelvanorDllApp *g_dllApp;
