// Every script function with an output reference leaves a defined value in
// it, whatever happens: the script library hands such a function a
// temporary that it does not initialise and copies it back into the
// script's variable, so a function that fails without writing it would give
// the script stray bytes. Each registered function with an output reference
// of a number or record type is called here outside a script run (where
// they fail or answer without a net) with that temporary filled with a
// poison pattern; the script types' methods of that kind are called on
// objects where they fail.

#include "ScriptTestSupport.h"

#include "lessons/Lesson.h"
#include "scripting/ScriptRegistrar.h"
#include "scripting/ScriptFile.h"
#include "scripting/ScriptLesson.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace AngelScript;

namespace {

constexpr unsigned char kPoison = 0xCD;

/// One argument of a call: its storage (an output temporary, an input
/// string, a zero number).
struct SOutArg {
  std::vector<unsigned char> bytes; ///< a number's or record's storage
  std::unique_ptr<std::string> text; ///< a string's
  bool isOut = false;
  bool isPrimitiveOrRecord = false;
};

bool IsPoisoned(const std::vector<unsigned char> &bytes) {
  for (unsigned char byte : bytes)
    if (byte != kPoison)
      return false;
  return true;
}

bool IsAllZero(const std::vector<unsigned char> &bytes) {
  for (unsigned char byte : bytes)
    if (byte != 0)
      return false;
  return true;
}

/// The size of a value of \p typeId (0: an object that is not a plain
/// record).
size_t ValueSize(asIScriptEngine &engine, int typeId) {
  if (typeId <= asTYPEID_DOUBLE)
    return size_t(engine.GetSizeOfPrimitiveType(typeId));
  asITypeInfo *type = engine.GetTypeInfoById(typeId);
  if (type && (type->GetFlags() & asOBJ_ENUM))
    return 4;
  if (type && (type->GetFlags() & asOBJ_VALUE) && (type->GetFlags() & asOBJ_POD))
    return type->GetSize();
  return 0;
}

/// Whether \p function has an output reference of a number, enumeration or
/// plain record type.
bool HasPlainOutput(asIScriptEngine &engine, const asIScriptFunction &function) {
  for (asUINT i = 0; i < function.GetParamCount(); ++i) {
    int typeId = 0;
    asDWORD flags = 0;
    function.GetParam(i, &typeId, &flags);
    if ((flags & asTM_INOUTREF) == asTM_OUTREF && ValueSize(engine, typeId) > 0)
      return true;
  }
  return false;
}

/// Sets argument \p i, a number of \p size bytes, to zero.
int SetZero(asIScriptContext &context, asUINT i, size_t size) {
  switch (size) {
  case 1:
    return context.SetArgByte(i, 0);
  case 2:
    return context.SetArgWord(i, 0);
  case 4:
    return context.SetArgDWord(i, 0);
  default:
    return context.SetArgQWord(i, 0);
  }
}

TEST(ScriptOutValuesTest, EveryFunctionLeavesADefinedValueInItsOutputs) {
  CStringHistory history;
  CScriptEngine host(history);
  ASSERT_TRUE(host.Initialize(GetScriptApiParts())) << host.GetRegistrationError();
  asIScriptEngine &engine = *host.GetEngine();
  asIScriptContext *context = engine.CreateContext();
  ASSERT_NE(context, nullptr);

  int covered = 0;
  for (asUINT f = 0; f < engine.GetGlobalFunctionCount(); ++f) {
    asIScriptFunction *function = engine.GetGlobalFunctionByIndex(f);
    if (!function || !HasPlainOutput(engine, *function))
      continue;
    const std::string declaration = function->GetDeclaration();
    SCOPED_TRACE(declaration);
    ++covered;
    std::vector<SOutArg> args(function->GetParamCount());
    ASSERT_GE(context->Prepare(function), 0);
    for (asUINT i = 0; i < function->GetParamCount(); ++i) {
      int typeId = 0;
      asDWORD flags = 0;
      function->GetParam(i, &typeId, &flags);
      SOutArg &arg = args[i];
      arg.isOut = (flags & asTM_INOUTREF) == asTM_OUTREF;
      const size_t size = ValueSize(engine, typeId);
      arg.isPrimitiveOrRecord = size > 0;
      if (size > 0 && (flags & asTM_INOUTREF)) {
        arg.bytes.assign(size, arg.isOut ? kPoison : 0);
        ASSERT_GE(context->SetArgAddress(i, arg.bytes.data()), 0);
      } else if (size > 0) {
        // A number by value: zero (a number 0 is out of range everywhere).
        ASSERT_GE(SetZero(*context, i, size), 0);
      } else if (typeId & asTYPEID_OBJHANDLE) {
        ASSERT_GE(context->SetArgObject(i, nullptr), 0);
      } else {
        arg.text = std::make_unique<std::string>(); // a string
        ASSERT_GE(context->SetArgAddress(i, arg.text.get()), 0);
      }
    }
    ASSERT_EQ(context->Execute(), asEXECUTION_FINISHED);
    const bool returnsBool = function->GetReturnTypeId() == asTYPEID_BOOL;
    const bool failed = returnsBool && context->GetReturnByte() == 0;
    for (const SOutArg &arg : args) {
      if (!arg.isOut || !arg.isPrimitiveOrRecord)
        continue;
      EXPECT_FALSE(IsPoisoned(arg.bytes)) << "the output was left as it was";
      if (failed) {
        EXPECT_TRUE(IsAllZero(arg.bytes)) << "a failed call leaves zero";
      }
    }
  }
  context->Release();
  // GetInputAct, GetOutputAct, GetOutputOut, the two ranges, the pattern's
  // values, the lesson's minima and maxima, the grid point, the selected
  // neuron's position and records, a program's exit code, the comparison's
  // deviation and the two number inputs.
  EXPECT_GE(covered, 17);
}

TEST(ScriptOutValuesTest, TheScriptTypesLeaveADefinedValueWhenTheyFail) {
  // A file that is not open.
  CKvScriptFile file;
  uint32_t length = 0xCDCDCDCDu;
  EXPECT_FALSE(file.GetLength32(length));
  EXPECT_EQ(length, 0u);
  double number = -1.0;
  EXPECT_FALSE(file.ReadNumber(number));
  EXPECT_EQ(number, 0.0);

  // A lesson asked for a pattern and a column it does not have.
  CScriptLesson *lesson = CScriptLesson::Create(2, 2, 1);
  for (uint32_t pattern : {0u, 5u}) {
    double value = -1.0;
    EXPECT_FALSE(lesson->GetInput(pattern, 3, value));
    EXPECT_EQ(value, 0.0);
    value = -1.0;
    EXPECT_FALSE(lesson->GetOutput(pattern, 3, value));
    EXPECT_EQ(value, 0.0);
  }
  lesson->Release();
}

} // namespace
