//===- ScriptLesson.h - The script type Lesson ------------------*- C++ -*-===//
//
// CScriptLesson is what a script's `Lesson` is: a lesson of the script's own
// (an owned CLesson) with a reference count. It is never one of the lesson
// editor's lessons; data moves between the two only by explicit copies
// (CloneFromLessonEditor here, and the global functions that take a
// `Lesson@`, which read the wrapped lesson on the GUI thread while the
// script waits).
//
// Every method runs on the script thread, works on the owned lesson under
// that lesson's own locks (and the lesson editor's lock only to read the
// editor's lessons), never shows a box and never aborts the script: a
// failure is the false result, or an ignored call. A failed Load or Import
// leaves the lesson as it was (both read into a fresh lesson first), and a
// failed Save leaves the old file as it was (a safe save).
//
// A method that takes a `Lesson@` owns the one reference it receives and
// releases it before it returns, on every path; a null handle gives the
// false result (a void method does nothing).
//
// RegisterScriptLesson registers the type, its three factories, its
// reference behaviours and its 54 methods at the program types' stage, and
// the debugger's text of a lesson (LessonToString) at the formatters' stage.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptHandleArg.h"
#include "scripting/ScriptRegistrar.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CLesson;
class CNeuronNet;

/// The object behind the script type `Lesson` (see the file comment).
class CScriptLesson {
public:
  /// Largest count or size a script may set (larger ones are ignored).
  static constexpr uint32_t kMaxCount = 2147483647u;
  /// Most values per line of an export when no limit is given.
  static constexpr uint32_t kNoColumnLimit = 0;

  /// "Lesson @f()": an empty lesson (no columns, no patterns), one reference.
  static CScriptLesson *Create();
  /// "Lesson @f(uint inCount, uint outCount)": columns named "In 1".. and
  /// "Out 1"..
  static CScriptLesson *Create(uint32_t inCount, uint32_t outCount);
  /// "Lesson @f(uint inCount, uint outCount, uint size)": also \p size
  /// patterns of zeros.
  static CScriptLesson *Create(uint32_t inCount, uint32_t outCount, uint32_t size);

  virtual ~CScriptLesson();
  CScriptLesson(const CScriptLesson &) = delete;
  CScriptLesson &operator=(const CScriptLesson &) = delete;

  /// One more reference.
  void AddRef();
  /// One reference less; the last one deletes the object and its lesson.
  void Release();
  /// The references held now.
  int32_t GetRefCount() const { return m_refCount.load(); }

  /// The owned lesson; never null.
  CLesson &GetLesson() { return *m_lesson; }
  const CLesson &GetLesson() const { return *m_lesson; }

  //===--------------------------------------------------------------------===//
  // The script's methods, in registration order
  //===--------------------------------------------------------------------===//

  // Size and columns (a size or count above kMaxCount is ignored).
  void SetSize(uint32_t size);
  uint32_t GetSize() const;
  void SetInputCount(uint32_t count);
  uint32_t GetInputCount() const;
  void SetOutputCount(uint32_t count);
  uint32_t GetOutputCount() const;

  // Copies from other lessons (\p source: a reference this call releases).
  bool Append(CScriptLesson *source);
  bool CopyPatterns(CScriptLesson *source, uint32_t sourceStartIdx, uint32_t targetStartIdx,
                    uint32_t count);
  void Clone(CScriptLesson *source);
  void CloneFromLessonEditor();
  bool CloneFromLessonEditorNumber(uint32_t sourceNum);

  // Names and values (0-based indexes).
  bool SetInputName(uint32_t idx, const std::string &name);
  bool SetOutputName(uint32_t idx, const std::string &name);
  bool GetInputName(uint32_t idx, std::string &name) const;
  bool GetOutputName(uint32_t idx, std::string &name) const;
  bool SetInput(uint32_t patternIdx, uint32_t inIdx, double value);
  bool SetOutput(uint32_t patternIdx, uint32_t outIdx, double value);
  bool GetInput(uint32_t patternIdx, uint32_t inIdx, double &value) const;
  bool GetOutput(uint32_t patternIdx, uint32_t outIdx, double &value) const;

  // Header.
  void SetName(const std::string &name);
  void SetComment(const std::string &comment);
  std::string GetName() const;
  std::string GetComment() const;
  void EnableOutData(bool enable);
  bool IsOutDataEnabled() const;

  // Patterns.
  bool DeletePatterns(uint32_t idx, uint32_t count);
  bool DeletePattern(uint32_t idx) { return DeletePatterns(idx, 1); }
  void Clear();

  // Password (takes effect at the next Save; 1 to 31 bytes of UTF-8 text,
  // CEncryption::IsValidApiPassword).
  void RemovePwd();
  bool SetPwd(const std::string &pwd);

  // Transforms into \p target (a reference this call releases).
  bool CreateFftLesson(CScriptLesson *target, bool complex, bool inputAreColumns,
                       uint32_t minFreqIdx, uint32_t maxFreqPoints);
  bool CreateFftLessonFrom(CScriptLesson *target, bool complex, bool inputAreColumns,
                           uint32_t minFreqIdx);
  bool CreateFftLessonAll(CScriptLesson *target, bool complex, bool inputAreColumns);
  bool CreateInputAverageLesson(CScriptLesson *target, uint32_t newInputCount);

  // Files (ScriptLessonFiles.cpp).
  bool Save(const std::string &fileName);
  bool Load(const std::string &fileName);
  bool Import(const std::string &fileName);
  bool ImportRaw(const std::string &fileName);
  bool ImportInputsRaw(const std::string &fileName);
  bool ImportOutputsRaw(const std::string &fileName);
  bool Export(const std::string &fileName) { return ExportLimited(fileName, kNoColumnLimit); }
  bool ExportLimited(const std::string &fileName, uint32_t maxColumnCount);
  bool ExportRaw(const std::string &fileName) { return ExportRawLimited(fileName, kNoColumnLimit); }
  bool ExportRawLimited(const std::string &fileName, uint32_t maxColumnCount);
  bool ExportInputsRaw(const std::string &fileName) {
    return ExportInputsRawLimited(fileName, kNoColumnLimit);
  }
  bool ExportInputsRawLimited(const std::string &fileName, uint32_t maxColumnCount);
  bool ExportOutputsRaw(const std::string &fileName) {
    return ExportOutputsRawLimited(fileName, kNoColumnLimit);
  }
  bool ExportOutputsRawLimited(const std::string &fileName, uint32_t maxColumnCount);

  // Pictures and the document's net.
  bool ReadInputsFromImageFile(const std::string &fileName, uint32_t resampleCols,
                               uint32_t resampleRows, uint32_t patternIdx, uint32_t inputStartIdx,
                               double grayDark, double grayBright);
  bool ReadInputsFromImageFileAt(const std::string &fileName, uint32_t resampleCols,
                                 uint32_t resampleRows, uint32_t patternIdx,
                                 uint32_t inputStartIdx);
  bool ReadInputsFromImageFileOf(const std::string &fileName, uint32_t resampleCols,
                                 uint32_t resampleRows, uint32_t patternIdx);
  bool PatternFromNet(uint32_t idx);
  bool AddPatternFromNet();
  bool NamesFromNet();

  /// PatternFromNet on \p net (null: false).
  bool PatternFromNetOf(CNeuronNet *net, uint32_t idx);

private:
  CScriptLesson();
  /// Reads a raw CSV file of \p columnSet (ERawColumnSet).
  bool ImportRawColumns(const std::string &fileName, int columnSet);
  /// Writes a raw CSV file of \p columnSet.
  bool ExportRawColumns(const std::string &fileName, uint32_t maxColumnCount, int columnSet);

  std::atomic<int32_t> m_refCount{1};
  std::unique_ptr<CLesson> m_lesson;
};

/// Owns the one reference of a `Lesson@` that a script function receives and
/// releases it when it goes (see the file comment).
using CScriptLessonArg = CScriptHandleArg<CScriptLesson>;

/// Texts of a lesson of 200 characters or more are cut to that many.
inline constexpr size_t kLessonTextLimit = 200;

/// The debugger's text of a script lesson: "name: \"...\" ", "Size: n ",
/// "Inputs: n ", "Outputs: n " (each followed by CR LF) and "comment:
/// \"...\""; a text of 200 characters or more is cut to its first 200 and
/// "..." is appended. \p expandLevel is not used.
std::string LessonToString(void *value, int expandLevel, AngelScript::CDebugger *debugger);

/// The part of the script API that registers the script type `Lesson`.
void RegisterScriptLesson(CScriptRegistrar &registrar, EScriptApiStage stage);
