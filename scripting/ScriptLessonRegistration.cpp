//===- ScriptLessonRegistration.cpp - Registering the script type Lesson --===//

#include "scripting/ScriptLesson.h"

using namespace AngelScript;

namespace {

/// The factories, as plain functions.
CScriptLesson *CreateLesson() { return CScriptLesson::Create(); }
// Create is called with no, two or three arguments, while asFUNCTION needs one unambiguous
// function for each script signature. That is why every form has its own wrapper.
CScriptLesson *CreateLessonWithColumns(uint32_t inCount, uint32_t outCount) {
  return CScriptLesson::Create(inCount, outCount);
}
CScriptLesson *CreateLessonWithPatterns(uint32_t inCount, uint32_t outCount, uint32_t size) {
  return CScriptLesson::Create(inCount, outCount, size);
}

// Registers the reference type and everything scripts can call on it. The type name has to come
// first, because AngelScript refuses behaviours and methods for a type it does not know. Each
// result code goes to the registrar's Check together with a label that tells which registration it
// belongs to.
void RegisterType(CScriptRegistrar &registrar) {
  asIScriptEngine &engine = registrar.GetEngine();
  auto check = [&](int result, const char *what) { registrar.Check(result, what); };

  // asOBJ_REF makes scripts work with Lesson objects through references. The size is 0 because
  // AngelScript does not allocate the memory of such a type itself; the factories below do that.
  check(engine.RegisterObjectType("Lesson", 0, asOBJ_REF), "Lesson");
  // By AngelScript's convention the pointer a factory returns already carries one reference for
  // the receiver, which is later given back through the release behaviour.
  check(engine.RegisterObjectBehaviour("Lesson", asBEHAVE_FACTORY, "Lesson @f()",
                                       asFUNCTION(CreateLesson), asCALL_CDECL),
        "Lesson @f()");
  // The engine picks a factory by its arguments: a script's Lesson l(3, 2) reaches
  // CreateLessonWithColumns, and a third number leads to CreateLessonWithPatterns.
  check(engine.RegisterObjectBehaviour("Lesson", asBEHAVE_FACTORY,
                                       "Lesson @f(uint inCount, uint outCount)",
                                       asFUNCTION(CreateLessonWithColumns), asCALL_CDECL),
        "Lesson @f(uint inCount, uint outCount)");
  check(engine.RegisterObjectBehaviour("Lesson", asBEHAVE_FACTORY,
                                       "Lesson @f(uint inCount, uint outCount, uint size)",
                                       asFUNCTION(CreateLessonWithPatterns), asCALL_CDECL),
        "Lesson @f(uint inCount, uint outCount, uint size)");
  // A counted reference type needs both this behaviour and the release one. AngelScript calls them
  // as handles are copied and dropped, so the object lives as long as a script still holds it.
  check(engine.RegisterObjectBehaviour("Lesson", asBEHAVE_ADDREF, "void f()",
                                       asMETHOD(CScriptLesson, AddRef), asCALL_THISCALL),
        "Lesson: void f() (add reference)");
  check(engine.RegisterObjectBehaviour("Lesson", asBEHAVE_RELEASE, "void f()",
                                       asMETHOD(CScriptLesson, Release), asCALL_THISCALL),
        "Lesson: void f() (release)");

  // Registers one member function, with the declaration doubling as the label for Check. asMETHOD
  // cannot choose between C++ overloads, so script overloads of one name go to C++ members with
  // different names, such as DeletePattern to DeletePatterns and DeletePattern.
  auto method = [&](const char *declaration, const asSFuncPtr &function) {
    check(engine.RegisterObjectMethod("Lesson", declaration, function, asCALL_THISCALL),
          declaration);
  };
  using L = CScriptLesson;
  method("void SetSize(uint size)", asMETHOD(L, SetSize));
  method("uint GetSize()", asMETHOD(L, GetSize));
  method("void SetInputCount(uint count)", asMETHOD(L, SetInputCount));
  method("uint GetInputCount()", asMETHOD(L, GetInputCount));
  method("void SetOutputCount(uint count)", asMETHOD(L, SetOutputCount));
  method("uint GetOutputCount()", asMETHOD(L, GetOutputCount));
  // The parameter is a plain handle (@, not @+), so under AngelScript's rules the called method
  // receives its own reference to source and is the one to release it, on early returns too. The
  // same holds for the other Lesson@ parameters below.
  method("bool Append(const Lesson@ source)", asMETHOD(L, Append));
  method("bool CopyPatterns(const Lesson@ source, uint sourceStartIdx, uint targetStartIdx, "
         "uint count)",
         asMETHOD(L, CopyPatterns));
  method("void Clone(const Lesson@ source)", asMETHOD(L, Clone));
  method("void CloneFromLessonEditor()", asMETHOD(L, CloneFromLessonEditor));
  method("bool CloneFromLessonEditor(uint sourceNum)", asMETHOD(L, CloneFromLessonEditorNumber));
  // From here on the declarations mention string, so that type must be registered before this
  // stage; otherwise AngelScript cannot parse them.
  method("bool SetInputName(uint idx, const string& in name)", asMETHOD(L, SetInputName));
  method("bool SetOutputName(uint idx, const string& in name)", asMETHOD(L, SetOutputName));
  // With & out the method writes to a temporary, which AngelScript copies to the script's variable
  // after the call.
  method("bool GetInputName(uint idx, string& out name)", asMETHOD(L, GetInputName));
  method("bool GetOutputName(uint idx, string& out name)", asMETHOD(L, GetOutputName));
  method("bool SetInput(uint patternIdx, uint inIdx, double value)", asMETHOD(L, SetInput));
  method("bool SetOutput(uint patternIdx, uint outIdx, double value)", asMETHOD(L, SetOutput));
  method("bool GetInput(uint patternIdx, uint inIdx, double& out value)", asMETHOD(L, GetInput));
  method("bool GetOutput(uint patternIdx, uint outIdx, double& out value)",
         asMETHOD(L, GetOutput));
  method("void SetName(const string& in name)", asMETHOD(L, SetName));
  method("void SetComment(const string& in comment)", asMETHOD(L, SetComment));
  method("string GetName()", asMETHOD(L, GetName));
  method("string GetComment()", asMETHOD(L, GetComment));
  method("void EnableOutData(bool enable)", asMETHOD(L, EnableOutData));
  method("bool IsOutDataEnabled()", asMETHOD(L, IsOutDataEnabled));
  method("bool DeletePattern(uint idx, uint count)", asMETHOD(L, DeletePatterns));
  method("bool DeletePattern(uint idx)", asMETHOD(L, DeletePattern));
  method("void Clear()", asMETHOD(L, Clear));
  method("void RemovePwd()", asMETHOD(L, RemovePwd));
  method("bool SetPwd(const string& in pwd)", asMETHOD(L, SetPwd));
  // Optional trailing arguments are offered as shorter overloads with their own C++ members
  // instead of default values. Leaving out maxFreqPoints selects CreateFftLessonFrom; leaving out
  // minFreqIdx as well selects CreateFftLessonAll.
  method("bool CreateFftLesson(Lesson@ target, bool complex, bool inputAreColumns, "
         "uint minFreqIdx, uint maxFreqPoints)",
         asMETHOD(L, CreateFftLesson));
  method("bool CreateFftLesson(Lesson@ target, bool complex, bool inputAreColumns, "
         "uint minFreqIdx)",
         asMETHOD(L, CreateFftLessonFrom));
  method("bool CreateFftLesson(Lesson@ target, bool complex, bool inputAreColumns)",
         asMETHOD(L, CreateFftLessonAll));
  method("bool CreateInputAverageLesson(Lesson@ target, uint newInputCount)",
         asMETHOD(L, CreateInputAverageLesson));
  method("bool Save(const string& in fileName)", asMETHOD(L, Save));
  method("bool Load(const string& in fileName)", asMETHOD(L, Load));
  method("bool Import(const string& in fileName)", asMETHOD(L, Import));
  method("bool ImportRaw(const string& in fileName)", asMETHOD(L, ImportRaw));
  method("bool ImportInputsRaw(const string& in fileName)", asMETHOD(L, ImportInputsRaw));
  method("bool ImportOutputsRaw(const string& in fileName)", asMETHOD(L, ImportOutputsRaw));
  // The export functions come in pairs: the file name alone reaches the plain member, and an added
  // maxColumnCount reaches the one ending in Limited.
  method("bool Export(const string& in fileName)", asMETHOD(L, Export));
  method("bool Export(const string& in fileName, uint maxColumnCount)",
         asMETHOD(L, ExportLimited));
  method("bool ExportRaw(const string& in fileName)", asMETHOD(L, ExportRaw));
  method("bool ExportRaw(const string& in fileName, uint maxColumnCount)",
         asMETHOD(L, ExportRawLimited));
  method("bool ExportInputsRaw(const string& in fileName)", asMETHOD(L, ExportInputsRaw));
  method("bool ExportInputsRaw(const string& in fileName, uint maxColumnCount)",
         asMETHOD(L, ExportInputsRawLimited));
  method("bool ExportOutputsRaw(const string& in fileName)", asMETHOD(L, ExportOutputsRaw));
  method("bool ExportOutputsRaw(const string& in fileName, uint maxColumnCount)",
         asMETHOD(L, ExportOutputsRawLimited));
  // The gray values can only be given or left out as a pair. Without them the call goes to
  // ReadInputsFromImageFileAt, and without inputStartIdx too it goes to ReadInputsFromImageFileOf.
  method("bool ReadInputsFromImageFile(const string& in fileName, uint resampleCols, "
         "uint resampleRows, uint patternIdx, uint inputStartIdx, double grayDark, "
         "double grayBright)",
         asMETHOD(L, ReadInputsFromImageFile));
  method("bool ReadInputsFromImageFile(const string& in fileName, uint resampleCols, "
         "uint resampleRows, uint patternIdx, uint inputStartIdx)",
         asMETHOD(L, ReadInputsFromImageFileAt));
  method("bool ReadInputsFromImageFile(const string& in fileName, uint resampleCols, "
         "uint resampleRows, uint patternIdx)",
         asMETHOD(L, ReadInputsFromImageFileOf));
  method("bool PatternFromNet(uint idx)", asMETHOD(L, PatternFromNet));
  method("bool AddPatternFromNet()", asMETHOD(L, AddPatternFromNet));
  method("bool NamesFromNet()", asMETHOD(L, NamesFromNet));
}

} // namespace

// Acts in two stages: programTypes creates the type, and formatters later teaches the debugger to
// print it. The second depends on the first, since it finds the type by name.
void RegisterScriptLesson(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // All registrations here use the native conventions asCALL_CDECL and asCALL_THISCALL. Where
  // AngelScript has no native calls, the type is left out as a whole.
  if (!CScriptRegistrar::HasNativeCalls())
    return;
  if (stage == EScriptApiStage::programTypes) {
    RegisterType(registrar);
    return;
  }
  // Running without a debugger is a normal case, so it ends quietly instead of counting as a
  // failure.
  if (stage != EScriptApiStage::formatters || !registrar.GetDebugger())
    return;
  const asITypeInfo *type = registrar.GetEngine().GetTypeInfoByName("Lesson");
  // The lookup gives null if the type was never registered. That is reported here, so no callback
  // is set up for a null type.
  if (!type) {
    registrar.Fail("Script API registration: no type \"Lesson\" for its debugger formatter");
    return;
  }
  registrar.GetDebugger()->RegisterToStringCallback(type, LessonToString);
}
