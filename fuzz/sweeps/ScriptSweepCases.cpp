//===- ScriptSweepCases.cpp - The script API sweep's cases ----------------===//

#include "fuzz/sweeps/ScriptSweepCases.h"

#include <algorithm>
#include <random>
#include <set>

using namespace AngelScript;

namespace sweep {

namespace {

/// A callable: how the statement calls it once the arguments a0, a1, ...
/// are declared, and its parameters.
struct SCallable {
  // Starts the label of each case and is copied into SScriptCase::callable, the text by which
  // SampleCases recognises the cases that belong together.
  std::string declaration;
  /// Declares what the call needs before the arguments (the object).
  std::string prelude;
  /// The call with "@ARGS@" where the arguments go.
  std::string call;
  // Borrowed from the engine, with no reference added or released here. AddCallableCases
  // dereferences it without a test, so it has to be set.
  asIScriptFunction *function = nullptr;
};

// Gives "a0, a1, a2" for a count of 3 and an empty text for 0. The names have to match the locals
// that AddCallableCases asks ArgumentValues to declare.
std::string Arguments(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text += (i ? ", a" : "a") + std::to_string(i);
  return text;
}

// Replaces the first occurrence only and gives the text back unchanged when there is none.
std::string Replace(std::string text, const std::string &from, const std::string &to) {
  const size_t at = text.find(from);
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

/// Adds the cases of \p callable to \p cases: the usual call, then each
/// argument through its values. A callable with a parameter the sweep cannot
/// make a value for adds nothing.
void AddCallableCases(asIScriptEngine &engine, const SCallable &callable,
                      std::vector<SScriptCase> &cases) {
  asIScriptFunction &function = *callable.function;
  const asUINT count = function.GetParamCount();
  // One row of values for each parameter; index 0 of a row is the usual value.
  std::vector<std::vector<SArgumentValue>> values(count);
  std::vector<std::string> names(count);
  for (asUINT i = 0; i < count; ++i) {
    int typeId = 0;
    asDWORD flags = 0;
    const char *name = nullptr;
    const char *defaultArg = nullptr;
    function.GetParam(i, &typeId, &flags, &name, &defaultArg);
    // A parameter may be registered without a name; its label then says "arg0", "arg1" and so on.
    names[i] = name && *name ? name : "arg" + std::to_string(i);
    values[i] = ArgumentValues(engine, typeId, flags, "a" + std::to_string(i), defaultArg ? defaultArg : "");
    // Returns before any case is pushed, so a callable gets either its full set of cases or none.
    if (values[i].empty())
      return;
  }
  const std::string call = Replace(callable.call, "@ARGS@", Arguments(count));
  // Builds one case in which argument swept takes the given value and the others take row entry 0.
  // Passing count as swept matches no argument, which gives the usual call and a label without a
  // "name=value" part.
  auto add = [&](size_t swept, size_t value) {
    std::string statement = "{ " + callable.prelude;
    for (asUINT i = 0; i < count; ++i)
      statement += " " + values[i][i == swept ? value : 0].declaration;
    statement += " " + call + "; }";
    std::string label = callable.declaration;
    if (swept < count)
      label += " | " + names[swept] + "=" + values[swept][value].name;
    cases.push_back({label, statement, callable.declaration, false});
  };
  // The usual call has to come first: SampleCases keeps the first case of each callable and draws
  // another from those after it.
  add(count, 0);
  // Values start at 1 because value 0 would repeat the usual call. The number of cases grows with
  // the sum of the rows, not their product: rows of 3 and 4 values give 1 + 2 + 3 = 6 cases.
  for (size_t i = 0; i < count; ++i)
    for (size_t value = 1; value < values[i].size(); ++value)
      add(i, value);
}

// Searching backwards from position 0 can match only at the start, so "SweepX" is the sweep's own
// and "DoSweep" is not. The name is tested without its namespace.
bool IsSweepOwn(asIScriptFunction &function) {
  return std::string(function.GetName()).rfind("Sweep", 0) == 0;
}

// Only a factory with no parameters at all counts; one whose parameters all have default values
// does not.
bool HasDefaultFactory(asITypeInfo &type) {
  for (asUINT i = 0; i < type.GetFactoryCount(); ++i)
    if (type.GetFactoryByIndex(i)->GetParamCount() == 0)
      return true;
  return false;
}

// A plain-data value type can be declared without a registered constructor, so its flag alone is
// enough.
bool HasDefaultConstructor(asITypeInfo &type) {
  if (type.GetFlags() & asOBJ_POD)
    return true;
  // The behaviours of a type are one mixed list, so the kind written to the second argument has to
  // be tested before the parameter count means anything.
  for (asUINT i = 0; i < type.GetBehaviourCount(); ++i) {
    asEBehaviours behaviour;
    asIScriptFunction *function = type.GetBehaviourByIndex(i, &behaviour);
    if (behaviour == asBEHAVE_CONSTRUCT && function->GetParamCount() == 0)
      return true;
  }
  return false;
}

/// The object types the sweep calls: every registered type, a template
/// through its instance with int.
std::vector<asITypeInfo *> SweptTypes(asIScriptEngine &engine) {
  std::vector<asITypeInfo *> types;
  for (asUINT i = 0; i < engine.GetObjectTypeCount(); ++i) {
    asITypeInfo *type = engine.GetObjectTypeByIndex(i);
    // A template by itself is no type a variable can have, so "array" is looked up as
    // "array<int>". When the engine gives no such instance, the template is left out.
    if (type->GetFlags() & asOBJ_TEMPLATE) {
      const std::string instance = std::string(type->GetName()) + "<int>";
      if (asITypeInfo *made = engine.GetTypeInfoByDecl(instance.c_str()))
        types.push_back(made);
      continue;
    }
    types.push_back(type);
  }
  return types;
}

/// The declaration of \p type as a script writes it (with namespace).
std::string TypeDeclaration(asIScriptEngine &engine, asITypeInfo &type) {
  return ScriptTypeName(engine, type.GetTypeId());
}

/// How a statement makes an object of \p type in the local "obj" ("": it
/// cannot).
std::string MakeObject(asIScriptEngine &engine, asITypeInfo &type) {
  const std::string name = TypeDeclaration(engine, type);
  if (type.GetFlags() & asOBJ_REF) {
    // A type without handles cannot be held in the "T@ obj" local that the statement for reference
    // types uses.
    if (type.GetFlags() & asOBJ_NOHANDLE)
      return std::string();
    return HasDefaultFactory(type) ? name + "@ obj = " + name + "();" : std::string();
  }
  if (type.GetFlags() & asOBJ_VALUE)
    return HasDefaultConstructor(type) ? name + " obj;" : std::string();
  return std::string();
}

/// The cases that write \p property (reached as \p access) with each value
/// of its type and read it once.
void AddPropertyCases(asIScriptEngine &engine, const std::string &label, const std::string &prelude,
                      const std::string &access, int typeId, bool isConst,
                      std::vector<SScriptCase> &cases) {
  // The read needs no value from the argument table, so it is there even for a constant property
  // or a type without a row.
  cases.push_back({label + " | read", "{ " + prelude + " auto value = " + access + "; }", label, false});
  if (isConst)
    return;
  const std::vector<SArgumentValue> values = ArgumentValues(engine, typeId, 0, "a0");
  // For a handle property the statement becomes "@obj.p = a0;", which sets the handle itself;
  // without the "@" it would assign to the object the handle refers to.
  const bool handle = (typeId & asTYPEID_OBJHANDLE) != 0;
  // An empty row simply adds no writes. The assignment names a0 because that is the local
  // requested from ArgumentValues above.
  for (const SArgumentValue &value : values)
    cases.push_back({label + " | =" + value.name,
                     "{ " + prelude + " " + value.declaration + " " + (handle ? "@" : "") + access +
                         " = a0; }",
                     label, false});
}

} // namespace

// Goes through global functions, then types, then global properties, in the engine's index order.
// The cases of one callable are pushed one after another, and SampleCases depends on that.
std::vector<SScriptCase> MakeScriptCases(asIScriptEngine &engine) {
  std::vector<SScriptCase> cases;
  for (asUINT i = 0; i < engine.GetGlobalFunctionCount(); ++i) {
    asIScriptFunction *function = engine.GetGlobalFunctionByIndex(i);
    if (IsSweepOwn(*function))
      continue;
    std::string name = function->GetName();
    const std::string space = function->GetNamespace() ? function->GetNamespace() : "";
    if (!space.empty())
      name = space + "::" + name;
    // The call is written with its namespace, as in "space::name(@ARGS@)", since the statement is
    // not inside that namespace.
    SCallable callable{function->GetDeclaration(true, true, true), "", name + "(@ARGS@)", function};
    AddCallableCases(engine, callable, cases);
  }

  for (asITypeInfo *type : SweptTypes(engine)) {
    const std::string name = TypeDeclaration(engine, *type);
    const bool isRef = (type->GetFlags() & asOBJ_REF) != 0;
    // Factories and constructors.
    if (isRef && !(type->GetFlags() & asOBJ_NOHANDLE)) {
      for (asUINT f = 0; f < type->GetFactoryCount(); ++f) {
        asIScriptFunction *factory = type->GetFactoryByIndex(f);
        AddCallableCases(engine,
                         {name + "@ " + factory->GetDeclaration(false, true, true), "",
                          name + "@ made = " + name + "(@ARGS@)", factory},
                         cases);
      }
    } else if (type->GetFlags() & asOBJ_VALUE) {
      for (asUINT b = 0; b < type->GetBehaviourCount(); ++b) {
        asEBehaviours behaviour;
        asIScriptFunction *constructor = type->GetBehaviourByIndex(b, &behaviour);
        // The list also holds other behaviours, such as the destructor, which a statement cannot
        // call as a constructor.
        if (behaviour != asBEHAVE_CONSTRUCT)
          continue;
        AddCallableCases(engine,
                         {name + "::" + constructor->GetDeclaration(false, true, true), "",
                          name + " made(@ARGS@)", constructor},
                         cases);
      }
    }
    const std::string object = MakeObject(engine, *type);
    // Without an object there is nothing to call a method or reach a property on. The factories
    // and constructors above do not need one, so their cases are already added.
    if (object.empty())
      continue;
    for (asUINT m = 0; m < type->GetMethodCount(); ++m) {
      asIScriptFunction *method = type->GetMethodByIndex(m, true);
      const std::string methodName = method->GetName();
      std::string call = "obj." + methodName + "(@ARGS@)";
      // Conversions that differ only in what they give, which a call by
      // name cannot choose, are called as conversions (those that give it
      // through an out argument, by name).
      const int returns = method->GetReturnTypeId();
      // Keeps the handle mark for the local, while the cast below names the bare type with the
      // handle bit masked off: a return type of T@ gives "T@ converted = cast<T>(obj)".
      const std::string returned = ScriptTypeName(engine, returns);
      const bool gives = returns != asTYPEID_VOID;
      if (gives && (methodName == "opConv" || methodName == "opImplConv"))
        call = returned + " converted = " + returned + "(obj)";
      else if (gives && (methodName == "opCast" || methodName == "opImplCast"))
        call = returned + " converted = cast<" + ScriptTypeName(engine, returns & ~asTYPEID_OBJHANDLE) + ">(obj)";
      // The object's declaration goes in as the prelude, so obj exists before the argument locals
      // and the call.
      AddCallableCases(engine, {name + "::" + method->GetDeclaration(false, true, true), object, call, method},
                       cases);
    }
    for (asUINT p = 0; p < type->GetPropertyCount(); ++p) {
      const char *propertyName = nullptr;
      int typeId = 0;
      bool isPrivate = false;
      bool isProtected = false;
      type->GetProperty(p, &propertyName, &typeId, &isPrivate, &isProtected);
      // A statement outside the class cannot reach these members, so such a case would only fail
      // to compile.
      if (isPrivate || isProtected)
        continue;
      AddPropertyCases(engine, name + "::" + type->GetPropertyDeclaration(p, true), object,
                       std::string("obj.") + propertyName, typeId, false, cases);
    }
  }

  for (asUINT i = 0; i < engine.GetGlobalPropertyCount(); ++i) {
    const char *name = nullptr;
    const char *space = nullptr;
    int typeId = 0;
    bool isConst = false;
    engine.GetGlobalPropertyByIndex(i, &name, &space, &typeId, &isConst);
    std::string access = name;
    if (space && *space)
      access = std::string(space) + "::" + access;
    AddPropertyCases(engine, ScriptTypeName(engine, typeId) + " " + access, "",
                     access, typeId, isConst, cases);
  }
  return cases;
}

std::vector<SScriptCase> MakeScaleCases(asIScriptEngine &engine) {
  std::vector<SScriptCase> cases;
  const std::string count = std::to_string(kScaleCount);
  for (asITypeInfo *type : SweptTypes(engine)) {
    const std::string name = TypeDeclaration(engine, *type);
    if (type->GetFlags() & (asOBJ_ENUM | asOBJ_FUNCDEF))
      continue;
    std::string statement;
    // An array of handles starts with null handles, so the loop makes each object and stores its
    // handle with "@held[i] =". The final resize(0) lets go of them all within the statement.
    if ((type->GetFlags() & asOBJ_REF) && !(type->GetFlags() & asOBJ_NOHANDLE) && HasDefaultFactory(*type)) {
      statement = "{ array<" + name + "@> held(" + count + "); for (uint i = 0; i < " + count +
                  "; ++i) @held[i] = " + name + "(); held.resize(0); }";
    } else if ((type->GetFlags() & asOBJ_VALUE) && HasDefaultConstructor(*type)) {
      // An array of values constructs its elements itself, so the sized declaration already makes
      // all the objects.
      statement = "{ array<" + name + "> held(" + count + "); held.resize(0); }";
    } else {
      continue;
    }
    // SampleCases searches for the " x " followed by the type name in this label, so the two have
    // to change together.
    cases.push_back({"scale: " + count + " x " + name, statement, "scale " + name, true});
  }
  return cases;
}

std::vector<SScriptCase> SampleCases(const std::vector<SScriptCase> &cases,
                                     const std::vector<SScriptCase> &scale, uint64_t seed) {
  // The standard fixes this generator's sequence, so the same cases and the same seed give the
  // same sample.
  std::mt19937_64 random(seed);
  std::vector<SScriptCase> sample;
  for (size_t first = 0; first < cases.size();) {
    size_t end = first + 1;
    // Finds the end of a run of neighbours with the same callable. Cases of one callable that were
    // not adjacent would count as separate groups.
    while (end < cases.size() && cases[end].callable == cases[first].callable)
      ++end;
    sample.push_back(cases[first]);
    // For a run from 10 up to but not including 14, the pick is 11 + random() % 3, so 11, 12 or 13
    // and not the first case again. A run of one case is skipped, as the remainder would be taken
    // by zero.
    if (end - first > 1)
      sample.push_back(cases[first + 1 + random() % (end - first - 1)]);
    first = end;
  }
  // Also keeps the remainder below from being taken by zero.
  if (!scale.empty()) {
    // One type the garbage collector tracks (an array), one chosen.
    auto tracked = std::find_if(scale.begin(), scale.end(), [](const SScriptCase &c) {
      return c.label.find(" x array<") != std::string::npos;
    });
    if (tracked != scale.end())
      sample.push_back(*tracked);
    const SScriptCase &chosen = scale[random() % scale.size()];
    // When the draw lands on the tracked case again, the sample gets one scale case instead of the
    // same one twice.
    if (tracked == scale.end() || chosen.label != tracked->label)
      sample.push_back(chosen);
  }
  return sample;
}

} // namespace sweep
