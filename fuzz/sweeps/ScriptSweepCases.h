//===- ScriptSweepCases.h - The script API sweep's cases --------*- C++ -*-===//
//
// The cases of the script API sweep are made from what the engine itself has
// registered, never from a list of ours: every global function, every
// object type's factories, constructors, methods and properties (a template
// type through its instance with int), every global property. A case is one
// statement: its arguments are locals of exactly the parameter types
// (declared first, so that overloads resolve as for any script), and one
// argument at a time takes each value of its type's row in the argument
// table (ScriptArgumentTable.cpp) while the others keep their type's usual
// value. The scale cases instantiate each type that can be made without
// arguments three million times, hold the objects, and drop them.
//
// Every argument case of a callable is one case; the callable's first case
// has every argument at its usual value.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <angelscript.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

/// One case: a statement (a block of its own) and its label.
struct SScriptCase {
  std::string label;
  std::string statement;
  /// The callable the case calls (a declaration), for the counts.
  std::string callable;
  /// A scale case (a longer time bound).
  bool scale = false;
};

/// One value of an argument: its name in a label and the statements that
/// declare the local \p name with it.
struct SArgumentValue {
  std::string name;
  std::string declaration;
};

/// The argument table: the values of a parameter of type \p typeId as the
/// local \p local (empty when the sweep cannot make a value of the type).
/// The first value is the usual one: the parameter's default \p defaultArg
/// (a script expression) when it has one, else the type's usual value.
/// \p flags are the parameter's asTM_ flags; an out parameter has one
/// value, an unset local.
std::vector<SArgumentValue> ArgumentValues(AngelScript::asIScriptEngine &engine, int typeId,
                                           AngelScript::asDWORD flags, const std::string &local,
                                           const std::string &defaultArg = std::string());
/// The type's row of the table alone (its usual value first).
std::vector<SArgumentValue> TableValues(AngelScript::asIScriptEngine &engine, int typeId,
                                        AngelScript::asDWORD flags, const std::string &local);

/// The declaration of \p typeId as a script writes it (an array as
/// "array<T>", not "T[]").
std::string ScriptTypeName(AngelScript::asIScriptEngine &engine, int typeId);

/// The number of texts SweepText gives, and the text of \p index (see
/// ScriptArgumentTable.cpp) with paths under \p scratch.
unsigned SweepTextCount();
std::string SweepText(unsigned index, const std::string &scratch);
/// Makes the FIFO, the folder and the regular file the texts name, again
/// where a case deleted or replaced them.
void MakeSweepFiles(const std::string &scratch);

/// How many objects a scale case makes.
inline constexpr unsigned kScaleCount = 3000000;

/// Every case of the engine's registered API (the sweep's own functions,
/// named "Sweep...", left out).
std::vector<SScriptCase> MakeScriptCases(AngelScript::asIScriptEngine &engine);
/// The scale cases, one per type that can be made without arguments.
std::vector<SScriptCase> MakeScaleCases(AngelScript::asIScriptEngine &engine);

/// The cases of the short form: every callable's first case and one other
/// chosen by \p seed; the scale cases of a chosen type and of one that the
/// garbage collector tracks.
std::vector<SScriptCase> SampleCases(const std::vector<SScriptCase> &cases,
                                     const std::vector<SScriptCase> &scale, uint64_t seed);

} // namespace sweep
