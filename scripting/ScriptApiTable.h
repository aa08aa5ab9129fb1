//===- ScriptApiTable.h - The script API's declarations and codes -*- C++ -*-===//
//
// The 276 global functions of the script API, each as the declaration that
// it is registered with, in one fixed order. A function's command code is its
// position in this table (0..275):
//
// - A function that hands its work to the GUI thread (kApiOnGuiThread) posts its
//   code with WM_APP_SCRIPT_COMMAND; the dispatcher on the GUI thread runs the
//   command of that code.
// - A function that runs on the script thread (kApiOnScriptThread) keeps its
//   position, but its code is never posted.
//
// How a part of the script API binds its native functions: it calls
// CScriptRegistrar::BindApiFunction with the code of each of its rows (see
// ScriptRegistrar.h), written as ScriptApiCode("the declaration"), which the
// compiler resolves, so that a code and its declaration cannot drift apart:
//
//   constexpr int kThinkSteps = ScriptApiCode("void ThinkSteps(uint count)");
//   registrar.BindApiFunction(kThinkSteps, asFUNCTION(ScriptThinkSteps));
//
//===----------------------------------------------------------------------===//
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

/// On which thread a script API function does its work.
enum EScriptApiThread : uint8_t {
  // As the first enumerator this has the value 0, so it is also what a value-initialized row would
  // carry: should the table's initializer list ever be shorter than kScriptApiCount, the rows left
  // over at the end would count as script-thread rows and IsPostedCommand would answer false for
  // them. Rows of this kind still take up a code, because the code is nothing but the row index.
  // Sleep, for example, holds 61 to itself, and removing its row would move MinimizeWin from 64 to
  // 63 and shift each later code with it.
  kApiOnScriptThread, ///< runs on the script thread; its code is never posted
  // This is the one value that IsPostedCommand accepts, so the marker of a row decides whether its
  // code counts as a command for the GUI thread. The wait matters for rows that hand something
  // back: UserInput (71 to 73) returns a button result and fills userValue, and
  // GetSelectedNeuronProp (158) fills a record, none of which exists until the GUI thread has done
  // the work. Moving a function to the other thread therefore means changing its marker here
  // together with the code that carries it out.
  kApiOnGuiThread,    ///< posts its command code and waits for the GUI thread
};

/// One row of the declaration table.
struct SScriptApiDeclaration {
  // The view does not own its text. It refers to a string literal, which lives as long as the
  // program, so a row can be read at any time and from any thread without copying. The whole text
  // is the key that ScriptApiCode compares, not just the function name, since overloads share a
  // name: "void SaveNet()" is code 1 and "void SaveNet(const string &in fileName)" is code 2.
  // Spacing and parameter names count too, and they vary between rows, as in "string &out name"
  // (98) against "string& out fileName" (99).
  std::string_view declaration;
  // Read by IsPostedCommand and ignored by ScriptApiCode, so changing it leaves the codes as they
  // are but changes which of them pass as posted commands. Row 0, OpenNet, is marked for the GUI
  // thread and passes; row 68, GetNetError, is marked for the script thread and does not. The
  // array is constexpr, so the marker is fixed at build time and both threads can read it without
  // a lock.
  EScriptApiThread thread;
};

/// Number of script API functions; also the pending command code that means
/// "no command".
inline constexpr int kScriptApiCount = 276;
// One past the last valid code: the rows run from 0 to 275, so 276 can never be mistaken for a
// command. Zero would not do as the "nothing pending" value, because code 0 is OpenNet.
// IsPostedCommand(kNoScriptCommand) is false, as its upper bound is the same constant. Use the
// name and not the number: if a row is appended and the count becomes 277, the marker moves to 277
// and 276 turns into a real command. A count lower than the number of rows does not compile, while
// one that is too high leaves value-initialized rows at the end.
inline constexpr int kNoScriptCommand = kScriptApiCount;

/// The declaration table; the index of a row is its command code.
inline constexpr std::array<SScriptApiDeclaration, kScriptApiCount> kScriptApi = {{
    {"void OpenNet(const string &in fileName)", kApiOnGuiThread}, // 0
    {"void SaveNet()", kApiOnGuiThread}, // 1
    {"void SaveNet(const string &in fileName)", kApiOnGuiThread}, // 2
    {"void ExportNet(const string &in fileName)", kApiOnGuiThread}, // 3
    {"void SetLessonCount(uint count)", kApiOnGuiThread}, // 4
    {"void SelectLesson(uint number)", kApiOnGuiThread}, // 5
    {"void SelectNetErrLesson(uint number)", kApiOnGuiThread}, // 6
    {"void EnableLessonOutData(bool enable)", kApiOnGuiThread}, // 7
    {"void LoadLesson(const string &in fileName)", kApiOnGuiThread}, // 8
    {"void ImportLesson(const string &in fileName)", kApiOnGuiThread}, // 9
    {"void ExportLesson(const string &in fileName)", kApiOnGuiThread}, // 10
    {"void ExportLesson(const string &in fileName, uint maxColumnCount)", kApiOnGuiThread}, // 11
    {"void ImportLessonRaw(const string &in fileName)", kApiOnGuiThread}, // 12
    {"void ExportLessonRaw(const string &in fileName)", kApiOnGuiThread}, // 13
    {"void ExportLessonRaw(const string &in fileName, uint maxColumnCount)", kApiOnGuiThread}, // 14
    {"void ImportLessonInputsRaw(const string &in fileName)", kApiOnGuiThread}, // 15
    {"void ExportLessonInputsRaw(const string &in fileName)", kApiOnGuiThread}, // 16
    {"void ExportLessonInputsRaw(const string &in fileName, uint maxColumnCount)", kApiOnGuiThread}, // 17
    {"void ImportLessonOutputsRaw(const string &in fileName)", kApiOnGuiThread}, // 18
    {"void ExportLessonOutputsRaw(const string &in fileName)", kApiOnGuiThread}, // 19
    {"void ExportLessonOutputsRaw(const string &in fileName, uint maxColumnCount)", kApiOnGuiThread}, // 20
    {"void NamesFromNet()", kApiOnGuiThread}, // 21
    {"void NamesToNet()", kApiOnGuiThread}, // 22
    {"void ClearLesson()", kApiOnGuiThread}, // 23
    {"void SetLessonInputCount(uint count)", kApiOnGuiThread}, // 24
    {"void SetLessonOutputCount(uint count)", kApiOnGuiThread}, // 25
    {"void SaveLesson()", kApiOnGuiThread}, // 26
    {"void SaveLesson(const string &in fileName)", kApiOnGuiThread}, // 27
    {"void SelectPattern(uint number)", kApiOnGuiThread}, // 28
    {"void DeletePattern()", kApiOnGuiThread}, // 29
    {"void ApplyPattern()", kApiOnGuiThread}, // 30
    {"void ThinkSteps(uint count)", kApiOnGuiThread}, // 31
    {"void StartThink()", kApiOnGuiThread}, // 32
    {"void StopThink()", kApiOnGuiThread}, // 33
    {"void SetRecordingType(ERecType recordingType)", kApiOnGuiThread}, // 34
    {"void StartRecording(uint lessonNum)", kApiOnGuiThread}, // 35
    {"void StartRecording(uint lessonNum, uint stepCount)", kApiOnGuiThread}, // 36
    {"void StopRecording()", kApiOnGuiThread}, // 37
    {"void ThinkLesson()", kApiOnGuiThread}, // 38
    {"void ThinkLesson(bool checkNormRange)", kApiOnGuiThread}, // 39
    {"void ThinkLesson(bool checkNormRange, bool renameWinner)", kApiOnGuiThread}, // 40
    {"void SelectTeacher(const string &in teacherName)", kApiOnGuiThread}, // 41
    {"void TeachStep()", kApiOnGuiThread}, // 42
    {"void TeachStep(uint stepCount)", kApiOnGuiThread}, // 43
    {"void TeachStep(uint stepCount, bool checkNormRange)", kApiOnGuiThread}, // 44
    {"void StartTeaching()", kApiOnGuiThread}, // 45
    {"void StartTeaching(bool checkNormRange)", kApiOnGuiThread}, // 46
    {"void StopTeaching()", kApiOnGuiThread}, // 47
    {"void ResetNet()", kApiOnGuiThread}, // 48
    {"void ResetThinkSteps()", kApiOnGuiThread}, // 49
    {"void RandomizeNet()", kApiOnGuiThread}, // 50
    {"void ShowLessonEditor(bool show)", kApiOnGuiThread}, // 51
    {"void ShowErrorViewer(bool show)", kApiOnGuiThread}, // 52
    {"void ResetErrorViewer()", kApiOnGuiThread}, // 53
    {"void SetThinkSpeed(uint msBetweenSteps)", kApiOnGuiThread}, // 54
    {"void SetTeachSpeed(uint msBetweenSteps)", kApiOnGuiThread}, // 55
    {"void TeacherSetting(ETeachSetting setting, double value)", kApiOnGuiThread}, // 56
    {"void TeacherSetting(ETeachSetting setting, uint value)", kApiOnGuiThread}, // 57
    {"void TeacherSetting(ETeachSetting setting, EPatternSelect patternSelectMethod)", kApiOnGuiThread}, // 58
    {"void ViewSetting(EViewSetting setting, bool on)", kApiOnGuiThread}, // 59
    {"void ActivateWeblink(bool activate)", kApiOnGuiThread}, // 60
    {"void Sleep(uint timeMs)", kApiOnScriptThread}, // 61
    {"void SleepExec()", kApiOnScriptThread}, // 62
    {"bool SleepExec(uint maxTimeMs)", kApiOnScriptThread}, // 63
    {"void MinimizeWin()", kApiOnGuiThread}, // 64
    {"void RestoreWin()", kApiOnGuiThread}, // 65
    {"void MaximizeWin()", kApiOnGuiThread}, // 66
    {"void ExitKelvanor()", kApiOnGuiThread}, // 67
    {"double GetNetError()", kApiOnScriptThread}, // 68
    {"void MessageBox(const string &in message)", kApiOnGuiThread}, // 69
    {"EDlgRet MessageBox(const string &in message, EMsgBoxType type)", kApiOnGuiThread}, // 70
    {"EDlgRet UserInput(const string &in explanation, double &in initValue, double &out userValue)", kApiOnGuiThread}, // 71
    {"EDlgRet UserInput(const string &in explanation, int &in initValue, int &out userValue)", kApiOnGuiThread}, // 72
    {"EDlgRet UserInput(const string &in explanation, const string &in initValue, string &out userValue)", kApiOnGuiThread}, // 73
    {"EDlgRet FileOpenDlg(const string &in title, const string &in extension, const string &in fileNameInit, string &out fileName)", kApiOnGuiThread}, // 74
    {"EDlgRet FileSaveDlg(const string &in title, const string &in extension, const string &in fileNameInit, string &out fileName)", kApiOnGuiThread}, // 75
    {"uint GetInputCount()", kApiOnScriptThread}, // 76
    {"uint GetOutputCount()", kApiOnScriptThread}, // 77
    {"uint GetLessonInputCount()", kApiOnScriptThread}, // 78
    {"uint GetLessonOutputCount()", kApiOnScriptThread}, // 79
    {"uint GetLessonSize()", kApiOnScriptThread}, // 80
    {"uint GetLessonCount()", kApiOnScriptThread}, // 81
    {"uint GetSelectedLesson()", kApiOnScriptThread}, // 82
    {"uint GetSelectedNetErrLesson()", kApiOnScriptThread}, // 83
    {"uint GetSelectedPattern()", kApiOnScriptThread}, // 84
    {"bool GetInputName(uint inNeuronNum, string &out name)", kApiOnScriptThread}, // 85
    {"bool GetOutputName(uint outNeuronNum, string &out name)", kApiOnScriptThread}, // 86
    {"bool GetLessonInputName(uint inColumnNum, string &out name)", kApiOnScriptThread}, // 87
    {"bool GetLessonOutputName(uint outColumnNum, string &out name)", kApiOnScriptThread}, // 88
    {"bool ApplyInputAct(uint inNeuronNum, double activation)", kApiOnGuiThread}, // 89
    {"bool GetInputAct(uint inNeuronNum, double &out activation)", kApiOnScriptThread}, // 90
    {"bool GetOutputAct(uint outNeuronNum, double &out activation)", kApiOnScriptThread}, // 91
    {"bool GetOutputOut(uint outNeuronNum, double &out output)", kApiOnScriptThread}, // 92
    {"bool GetInputActRange(uint inNeuronNum, double &out minAct, double &out maxAct)", kApiOnScriptThread}, // 93
    {"bool GetOutputActRange(uint outNeuronNum, double &out minAct, double &out maxAct)", kApiOnScriptThread}, // 94
    {"bool GetPatternInput(uint inColumnNum, double &out value)", kApiOnScriptThread}, // 95
    {"bool GetPatternOutput(uint outColumnNum, double &out value)", kApiOnScriptThread}, // 96
    {"uint GetTeacherCount()", kApiOnScriptThread}, // 97
    {"bool GetTeacherName(uint teacherNum, string &out name)", kApiOnScriptThread}, // 98
    {"void GetCurrentNetFileName(string& out fileName)", kApiOnScriptThread}, // 99
    {"void GetVersionInfo(string& out versionInfo)", kApiOnScriptThread}, // 100
    {"bool IsTeaching()", kApiOnScriptThread}, // 101
    {"bool IsThinking()", kApiOnScriptThread}, // 102
    {"ETeachResult GetLastTeachResult()", kApiOnScriptThread}, // 103
    {"uint GetOutputWinnerNeuron()", kApiOnScriptThread}, // 104
    {"void SetLessonInputName(uint inColumnNum, const string &in name)", kApiOnGuiThread}, // 105
    {"void SetLessonOutputName(uint outColumnNum, const string &in name)", kApiOnGuiThread}, // 106
    {"void SetPatternInput(uint inColumnNum, double value)", kApiOnGuiThread}, // 107
    {"void SetPatternOutput(uint outColumnNum, double value)", kApiOnGuiThread}, // 108
    {"void AddPattern()", kApiOnGuiThread}, // 109
    {"void AddPattern(uint count)", kApiOnGuiThread}, // 110
    {"void EnableLessonEditorUpdate(bool enable)", kApiOnGuiThread}, // 111
    {"bool ShellExecute(const string &in operation, const string &in fileName, const string &in params)", kApiOnScriptThread}, // 112
    {"uint64 StartApp(const string &in fileName, const string &in params)", kApiOnScriptThread}, // 113
    {"bool IsAppRunning(uint64 appHandle)", kApiOnScriptThread}, // 114
    {"bool GetAppExitCode(uint64 appHandle, uint &out exitCode)", kApiOnScriptThread}, // 115
    {"bool TerminateApp(uint64 appHandle, uint exitCode)", kApiOnScriptThread}, // 116
    {"void SleepAppExit(uint64 appHandle)", kApiOnScriptThread}, // 117
    {"bool SleepAppExit(uint64 appHandle, uint maxTimeMs)", kApiOnScriptThread}, // 118
    {"void ShowPatternErrorViewer(bool show)", kApiOnGuiThread}, // 119
    {"bool SelectPatternErrorViewerData(uint lessonOutColumnNum)", kApiOnGuiThread}, // 120
    {"bool SetPatternErrorViewerRange(uint fromPattern, uint toPattern)", kApiOnGuiThread}, // 121
    {"void PatternErrorViewerFitYScale()", kApiOnGuiThread}, // 122
    {"uint GetNetErrLessonSize()", kApiOnScriptThread}, // 123
    {"void StartTimer(uint timeMs)", kApiOnGuiThread}, // 124
    {"bool IsTimerExpired()", kApiOnScriptThread}, // 125
    {"void Trace(const string &in text)", kApiOnGuiThread}, // 126
    {"void ClearTraceWin()", kApiOnGuiThread}, // 127
    {"void ShowTraceWin(bool show)", kApiOnGuiThread}, // 128
    {"int Now()", kApiOnScriptThread}, // 129
    {"void TimeToString(int time, string &out timeStr)", kApiOnScriptThread}, // 130
    {"void ClearSelection()", kApiOnGuiThread}, // 131
    {"bool SelectInput(uint neuronNum, bool addToSelection)", kApiOnGuiThread}, // 132
    {"void SelectInput(bool addToSelection)", kApiOnGuiThread}, // 133
    {"bool SelectOutput(uint neuronNum, bool addToSelection)", kApiOnGuiThread}, // 134
    {"void SelectOutput(bool addToSelection)", kApiOnGuiThread}, // 135
    {"uint GetHiddenLayerCount()", kApiOnScriptThread}, // 136
    {"uint GetHiddenCount(uint layerNum)", kApiOnScriptThread}, // 137
    {"uint GetHiddenCount()", kApiOnScriptThread}, // 138
    {"uint GetContextCount()", kApiOnScriptThread}, // 139
    {"uint GetUnresolvedCount()", kApiOnScriptThread}, // 140
    {"bool SelectHidden(uint layerNum, uint neuronNum, bool addToSelection)", kApiOnGuiThread}, // 141
    {"bool SelectHidden(uint layerNum, bool addToSelection)", kApiOnGuiThread}, // 142
    {"void SelectHidden(bool addToSelection)", kApiOnGuiThread}, // 143
    {"bool SelectContext(uint neuronNum, bool addToSelection)", kApiOnGuiThread}, // 144
    {"void SelectContext(bool addToSelection)", kApiOnGuiThread}, // 145
    {"bool SelectUnresolved(uint neuronNum, bool addToSelection)", kApiOnGuiThread}, // 146
    {"void SelectUnresolved(bool addToSelection)", kApiOnGuiThread}, // 147
    {"void ClearExtraSelection()", kApiOnGuiThread}, // 148
    {"void ExtraSelection()", kApiOnGuiThread}, // 149
    {"void ConnectFromExtra()", kApiOnGuiThread}, // 150
    {"void ConnectToExtra()", kApiOnGuiThread}, // 151
    {"void ZoomFit()", kApiOnGuiThread}, // 152
    {"void ZoomIn()", kApiOnGuiThread}, // 153
    {"void ZoomOut()", kApiOnGuiThread}, // 154
    {"void AddInput(uint posX, uint posY, string &in name)", kApiOnGuiThread}, // 155
    {"void AddOutput(uint posX, uint posY, string &in name)", kApiOnGuiThread}, // 156
    {"void AddHidden(uint posX, uint posY, string &in name)", kApiOnGuiThread}, // 157
    {"bool GetSelectedNeuronProp(SNeuronProp &out prop)", kApiOnGuiThread}, // 158
    {"void SetSelectedNeuronProp(SNeuronProp &in prop)", kApiOnGuiThread}, // 159
    {"void DeleteSelectedObjects()", kApiOnGuiThread}, // 160
    {"void NewFile()", kApiOnGuiThread}, // 161
    {"void SetSelectedNeuronName(string &in name)", kApiOnGuiThread}, // 162
    {"void MoveSelectedNeurons(int16 deltaX, int16 deltaY)", kApiOnGuiThread}, // 163
    {"void SelectLinksFromExtra()", kApiOnGuiThread}, // 164
    {"void SelectLinksToExtra()", kApiOnGuiThread}, // 165
    {"bool GetSelectedLinkProp(SLinkProp &out prop)", kApiOnGuiThread}, // 166
    {"void SetSelectedLinkProp(SLinkProp &in prop)", kApiOnGuiThread}, // 167
    {"bool GetSelectedNeuronPos(int16 & out x, int16 &out y)", kApiOnGuiThread}, // 168
    {"uint GetLessonReps()", kApiOnScriptThread}, // 169
    {"void ResetLessonReps()", kApiOnGuiThread}, // 170
    {"bool GetLessonInputMinMax(uint columnNum, double &out min, double &out max)", kApiOnScriptThread}, // 171
    {"bool GetLessonOutputMinMax(uint columnNum, double &out min, double &out max)", kApiOnScriptThread}, // 172
    {"void AppendLesson(string &in fileName)", kApiOnGuiThread}, // 173
    {"void GetGridPoint(uint16 x, uint16 y, uint16 &out gridX, uint16 &out gridY)", kApiOnScriptThread}, // 174
    {"uint16 GetGridWidth()", kApiOnScriptThread}, // 175
    {"bool SetGridWidth(uint16 width)", kApiOnScriptThread}, // 176
    {"double Random()", kApiOnScriptThread}, // 177
    {"void Select(uint16 x, uint16 y, bool addToSelection)", kApiOnGuiThread}, // 178
    {"void Select(uint16 l, uint16 t, uint16 r, uint16 b, bool addToSelection)", kApiOnGuiThread}, // 179
    {"bool SplitLesson(double percent)", kApiOnScriptThread}, // 180
    {"bool SplitLesson(double percent, bool byRandom)", kApiOnGuiThread}, // 181
    {"bool CreateFftLesson(bool complex, bool inputAreColumns)", kApiOnGuiThread}, // 182
    {"bool CreateFftLesson(bool complex, bool inputAreColumns, uint minFreqIdx)", kApiOnGuiThread}, // 183
    {"bool CreateFftLesson(bool complex, bool inputAreColumns, uint minFreqIdx, uint maxFreqPoints)", kApiOnGuiThread}, // 184
    {"double GetFftFrequency(uint freqIdx, double overallSampleTime)", kApiOnScriptThread}, // 185
    {"bool CreateInputAverageLesson(uint newInputCount)", kApiOnGuiThread}, // 186
    {"bool MakeDir(const string &in dirName)", kApiOnScriptThread}, // 187
    {"bool RemoveDir(const string &in dirName)", kApiOnScriptThread}, // 188
    {"bool DeleteFile(const string &in fileName)", kApiOnScriptThread}, // 189
    {"void GetWorkDir(string &out workDir)", kApiOnScriptThread}, // 190
    {"void SuspendScript()", kApiOnGuiThread}, // 191
    {"void AbortScript()", kApiOnGuiThread}, // 192
    {"bool EnableScriptedElements(const string &in scriptFile)", kApiOnGuiThread}, // 193
    {"void DisableScriptedElements()", kApiOnGuiThread}, // 194
    {"bool ConfigureNetErrorFunction(EPattErrSummation pattSummationFunction, ENetErrFunc netErrFunction)", kApiOnScriptThread}, // 195
    {"bool ConfigureNetErrorFunction(EPattErrSummation pattSummationFunction, ENetErrFunc netErrFunction, bool useNormalizedValues)", kApiOnScriptThread}, // 196
    {"bool ConfigureNetErrorFunction(EPattErrSummation pattSummationFunction, ENetErrFunc netErrFunction, double binaryThreshold)", kApiOnScriptThread}, // 197
    {"bool ConfigureNetErrorFunction(EPattErrSummation pattSummationFunction, ENetErrFunc netErrFunction, double binaryThreshold, bool useNormalizedValues)", kApiOnScriptThread}, // 198
    {"double StringToDouble(const string &in s)", kApiOnScriptThread}, // 199
    {"double StringToDouble(const string &in s, const string &in decSep)", kApiOnScriptThread}, // 200
    {"int StringToInt(const string &in s)", kApiOnScriptThread}, // 201
    {"void Shotgun()", kApiOnGuiThread}, // 202
    {"bool ConfigureShotgunHomogeneous(EShotgunType type, double maxPerShot)", kApiOnScriptThread}, // 203
    {"bool ConfigureShotgunGaussian(EShotgunType type, double stdDev, double centerValue)", kApiOnScriptThread}, // 204
    {"bool SelectShotgun(EShotgunDistribution distribution, EShotgunType type)", kApiOnScriptThread}, // 205
    {"void EvaluateNetError()", kApiOnGuiThread}, // 206
    {"void EnableScreenUpdate(bool enable)", kApiOnGuiThread}, // 207
    {"void ErrorViewerLogScale(bool log)", kApiOnGuiThread}, // 208
    {"bool GetCaptureBestNetOnStock()", kApiOnScriptThread}, // 209
    {"void SetCaptureBestNetOnStock(bool capture)", kApiOnScriptThread}, // 210
    {"bool SelectPatternErrorViewerLesson(EPatternViewerLesson lesson)", kApiOnGuiThread}, // 211
    {"uint CaptureNetOnStock()", kApiOnScriptThread}, // 212
    {"uint CaptureNetOnStock(const string &in name, const string &in documentation)", kApiOnScriptThread}, // 213
    {"bool ReplaceNetOnStock(uint slot)", kApiOnScriptThread}, // 214
    {"bool ReplaceNetOnStock(uint slot, const string &in name, const string &in documentation)", kApiOnScriptThread}, // 215
    {"bool LoadNetFromStock(uint slot)", kApiOnGuiThread}, // 216
    {"bool LoadNetFromStock(const string &in name)", kApiOnGuiThread}, // 217
    {"bool SaveStock(const string &in fileName)", kApiOnScriptThread}, // 218
    {"bool LoadStock(const string &in fileName)", kApiOnScriptThread}, // 219
    {"bool ClearStock()", kApiOnScriptThread}, // 220
    {"uint GetLastTeacherAutoCaptureStockSlot()", kApiOnScriptThread}, // 221
    {"uint GetStockSize()", kApiOnScriptThread}, // 222
    {"bool IsNetModified()", kApiOnScriptThread}, // 223
    {"void GetLessonName(string &out name)", kApiOnScriptThread}, // 224
    {"void GetLessonComment(string &out comment)", kApiOnScriptThread}, // 225
    {"bool GetPatternName(string &out name)", kApiOnScriptThread}, // 226
    {"bool GetPatternComment(string &out comment)", kApiOnScriptThread}, // 227
    {"void SetLessonName(string& in name)", kApiOnGuiThread}, // 228
    {"void SetLessonComment(string& in comment)", kApiOnGuiThread}, // 229
    {"bool SetPatternName(string& in name)", kApiOnGuiThread}, // 230
    {"bool SetPatternComment(string& in comment)", kApiOnGuiThread}, // 231
    {"void SetLessonSize(uint size)", kApiOnGuiThread}, // 232
    {"bool CopyPatterns(uint sourceNum, uint targetNum, uint sourceStartNum, uint targetStartNum, uint count)", kApiOnGuiThread}, // 233
    {"void LoadLesson(const Lesson@ source)", kApiOnGuiThread}, // 234
    {"bool LoadLesson(const Lesson@ source, uint targetNum)", kApiOnGuiThread}, // 235
    {"bool NamesFromNet(Lesson@ target)", kApiOnGuiThread}, // 236
    {"bool NamesToNet(Lesson@ source)", kApiOnGuiThread}, // 237
    {"void GetCsvFileSeparators(string& out listSep, string& out decSep)", kApiOnScriptThread}, // 238
    {"bool SetCsvFileSeparators(string& in listSep, string& in decSep)", kApiOnScriptThread}, // 239
    {"bool SetNetFilePwd(string& in pwd)", kApiOnScriptThread}, // 240
    {"void RemoveNetFilePwd()", kApiOnScriptThread}, // 241
    {"bool SetLessonFilePwd(string& in pwd)", kApiOnScriptThread}, // 242
    {"void RemoveLessonFilePwd()", kApiOnScriptThread}, // 243
    {"bool SetDefaultPwd(string& in pwd)", kApiOnScriptThread}, // 244
    {"void RemoveDefaultFilePwd()", kApiOnScriptThread}, // 245
    {"bool ExportNetErrorGraph(const string &in fileName)", kApiOnGuiThread}, // 246
    {"bool ExportPatternErrorGraph(const string &in fileName)", kApiOnGuiThread}, // 247
    {"bool ExportPatternErrorValidation(const string &in fileName)", kApiOnGuiThread}, // 248
    {"bool ReadPatternInputsFromImageFile(const string& in fileName, uint resampleCols, uint resampleRows, uint inputStartIdx, double grayDark, double grayBright)", kApiOnGuiThread}, // 249
    {"bool ReadPatternInputsFromImageFile(const string& in fileName, uint resampleCols, uint resampleRows, uint inputStartIdx)", kApiOnGuiThread}, // 250
    {"bool ReadPatternInputsFromImageFile(const string& in fileName, uint resampleCols, uint resampleRows)", kApiOnGuiThread}, // 251
    {"bool SetRandomizeMethodWeights(ERandomizeMethod method, double range, double offset)", kApiOnGuiThread}, // 252
    {"bool SetRandomizeMethodThresholds(ERandomizeMethod method, double range, double offset)", kApiOnGuiThread}, // 253
    {"bool ChooseSubNet(const string& in relationName)", kApiOnGuiThread}, // 254
    {"uint SelectNeuronsByName(const string& in neuronName, bool addToSelection)", kApiOnGuiThread}, // 255
    {"uint SelectNeuronsByName(const string& in neuronName, bool addToSelection, bool findMultiple)", kApiOnGuiThread}, // 256
    {"double GetTrainError()", kApiOnScriptThread}, // 257
    {"ENetComparisonMethod GetNetComparisonMethod()", kApiOnScriptThread}, // 258
    {"ENetComparisonMethod GetNetComparisonMethod(double &out maxDevPercent)", kApiOnScriptThread}, // 259
    {"void SetNetComparisonMethod(ENetComparisonMethod method)", kApiOnScriptThread}, // 260
    {"void SetNetComparisonMethod(ENetComparisonMethod method, double maxDevPercent)", kApiOnScriptThread}, // 261
    {"void MinimizeLessonEditor()", kApiOnGuiThread}, // 262
    {"void RestoreLessonEditor()", kApiOnGuiThread}, // 263
    {"bool PatternFromNet(bool addPattern)", kApiOnGuiThread}, // 264
    {"bool EnableMultithreading(bool enableMT, bool enableLessonBasedMT)", kApiOnGuiThread}, // 265
    {"void ThinkLesson(const Lesson@ less)", kApiOnGuiThread}, // 266
    {"void ThinkLesson(const Lesson@ less, bool checkNormRange)", kApiOnGuiThread}, // 267
    {"void ThinkLesson(const Lesson@ less, bool checkNormRange, bool renameWinner)", kApiOnGuiThread}, // 268
    {"bool AddNeuronArray(const NeuronArrayDefinition@ def)", kApiOnGuiThread}, // 269
    {"bool AddDelayNeurons(uint linkLenMin, uint linkLenMax)", kApiOnGuiThread}, // 270
    {"bool AddDecayNeurons(double sustainFactMin, double sustainFactMax, uint decayNeuronCount)", kApiOnGuiThread}, // 271
    {"bool AddIntegratorNeurons(uint capacityMin, uint capacityMax, uint integratorNeuronCount)", kApiOnGuiThread}, // 272
    {"void CopyToClipboard()", kApiOnGuiThread}, // 273
    {"void PasteClipboard(bool leaveAttachedToCursor = false)", kApiOnGuiThread}, // 274
    {"bool AddNeuronLayer(const NeuronLayerDefinition@ def, uint maxRandOutLinksPerNeuron, const MatrixConnectSpec@ connectSpec)", kApiOnGuiThread}, // 275
}};

/// The command code of \p declaration (exactly as in the table). Evaluated by
/// the compiler: a declaration that is not in the table does not compile.
consteval int ScriptApiCode(std::string_view declaration) {
  // A linear search is enough here, because the function is consteval and the loop runs only in
  // the compiler; what remains in the program is the resulting integer. The comparison covers the
  // complete text, and the first equal row wins, so a second row with an identical declaration
  // could never be reached through this function. For "void ThinkSteps(uint count)" the loop
  // passes rows 0 to 30 without a match and returns 31. Inserting or reordering rows changes these
  // results, and callers pick up the new codes only when they are recompiled.
  for (size_t code = 0; code < kScriptApi.size(); ++code)
    if (kScriptApi[code].declaration == declaration)
      return int(code);
  // Reached when no row matched. A throw cannot be part of a constant expression, so the call is
  // rejected at compile time and no exception is ever raised while the program runs. Writing "void
  // ThinkSteps(uint steps)" ends up here, for instance, because the table names the parameter
  // count. Returning a value such as -1 instead would let a misspelled declaration compile and
  // hand an unusable code to the binding. For the same reason a declaration that is only known at
  // run time cannot be looked up with this function.
  throw "not a declaration of the script API";
}

/// Whether \p code is a command code that the GUI thread runs (a code of a
/// posting function).
constexpr bool IsPostedCommand(int code) {
  // The order of the tests matters: both range checks must come before the subscript, since
  // operator[] of std::array does not check its index and a negative code cast to size_t would
  // become a huge one. The && stops at the first false test, so the table is read only for 0 to
  // 275. Thus 31 (ThinkSteps) gives true, 61 (Sleep) gives false because of its thread, and -1 and
  // 276 (kNoScriptCommand) give false without touching the table. Unlike ScriptApiCode this is
  // constexpr and not consteval, so it also accepts codes that are known only at run time, such as
  // one taken from a message.
  return code >= 0 && code < kScriptApiCount && kScriptApi[size_t(code)].thread == kApiOnGuiThread;
}
