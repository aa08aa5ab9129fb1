//===- ScriptArgumentTable.cpp - The values the script sweep passes -------===//
//
// One row per kind of parameter; the first value of a row is the usual one,
// which the arguments keep while another one is swept:
//
//   integers   0, 1, -1, the type's minimum and maximum, 2^31 and 2^32 (those
//              the type holds)
//   floats     0, -0, 1e-320, 1e300, -1e308, NaN, +inf, -inf
//   strings    a regular file, empty, one character, 1 MB, invalid UTF-8, an
//              embedded NUL, a FIFO, a folder, /dev/zero, a missing file, a
//              4,000-byte path (SweepText)
//   bool       true, false
//   enums      each value, -1, the largest int
//   handles    a new object, null
//   arrays     one element, empty, a million elements
//   funcdefs   null
//
// A parameter with a default value has it as its usual value.
//
//===----------------------------------------------------------------------===//

#include "fuzz/sweeps/ScriptSweepCases.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace AngelScript;

namespace sweep {

namespace {

namespace fs = std::filesystem;

/// An integer type: its name and the literal expressions of its values.
struct SIntegerRow {
  int typeId;
  const char *type;
  std::vector<std::pair<const char *, const char *>> values;
};

const std::vector<SIntegerRow> &IntegerRows() {
  static const std::vector<SIntegerRow> rows = {
      {asTYPEID_INT8, "int8", {{"1", "1"}, {"0", "0"}, {"-1", "-1"}, {"min", "-128"}, {"max", "127"}}},
      {asTYPEID_INT16,
       "int16",
       {{"1", "1"}, {"0", "0"}, {"-1", "-1"}, {"min", "-32768"}, {"max", "32767"}}},
      {asTYPEID_INT32,
       "int",
       {{"1", "1"}, {"0", "0"}, {"-1", "-1"}, {"min", "-2147483647 - 1"}, {"max", "2147483647"}}},
      {asTYPEID_INT64,
       "int64",
       {{"1", "1"},
        {"0", "0"},
        {"-1", "-1"},
        {"min", "-9223372036854775807 - 1"},
        {"max", "9223372036854775807"},
        {"2^31", "2147483648"},
        {"2^32", "4294967296"}}},
      {asTYPEID_UINT8, "uint8", {{"1", "1"}, {"0", "0"}, {"max", "255"}}},
      {asTYPEID_UINT16, "uint16", {{"1", "1"}, {"0", "0"}, {"max", "65535"}}},
      {asTYPEID_UINT32, "uint", {{"1", "1"}, {"0", "0"}, {"max", "4294967295"}, {"2^31", "2147483648"}}},
      {asTYPEID_UINT64,
       "uint64",
       {{"1", "1"},
        {"0", "0"},
        {"max", "18446744073709551615"},
        {"2^31", "2147483648"},
        {"2^32", "4294967296"}}},
  };
  return rows;
}

/// The floating-point values, as bit patterns read by fpFromIEEE where a
/// literal cannot say them.
const std::vector<std::pair<const char *, const char *>> &FloatValues() {
  static const std::vector<std::pair<const char *, const char *>> values = {
      {"1", "1.0"},
      {"0", "0.0"},
      {"-0", "fpFromIEEE(uint64(0x8000000000000000))"},
      {"1e-320", "fpFromIEEE(uint64(0x00000000000007E9))"},
      {"1e300", "1e300"},
      {"-1e308", "-1e308"},
      {"NaN", "fpFromIEEE(uint64(0x7FF8000000000000))"},
      {"+inf", "fpFromIEEE(uint64(0x7FF0000000000000))"},
      {"-inf", "fpFromIEEE(uint64(0xFFF0000000000000))"},
  };
  return values;
}

/// The names of the texts, in SweepText's order.
const char *const kTextNames[] = {"file",  "empty",      "1 char", "1 MB",      "bad UTF-8", "NUL",
                                  "FIFO",  "folder",     "/dev/zero", "missing", "4000-byte path"};

std::string Declare(const std::string &type, const std::string &local, const std::string &init) {
  return type + " " + local + (init.empty() ? "" : " = " + init) + ";";
}

/// The declaration of \p typeId without its handle mark, with namespace.
std::string TypeName(asIScriptEngine &engine, int typeId) {
  return ScriptTypeName(engine, typeId & ~asTYPEID_OBJHANDLE);
}

bool HasDefaultFactory(asITypeInfo &type) {
  for (asUINT i = 0; i < type.GetFactoryCount(); ++i)
    if (type.GetFactoryByIndex(i)->GetParamCount() == 0)
      return true;
  return false;
}

bool HasDefaultConstructor(asITypeInfo &type) {
  if (type.GetFlags() & asOBJ_POD)
    return true;
  for (asUINT i = 0; i < type.GetBehaviourCount(); ++i) {
    asEBehaviours behaviour;
    asIScriptFunction *function = type.GetBehaviourByIndex(i, &behaviour);
    if (behaviour == asBEHAVE_CONSTRUCT && function->GetParamCount() == 0)
      return true;
  }
  return false;
}

} // namespace

std::string ScriptTypeName(asIScriptEngine &engine, int typeId) {
  std::string name = engine.GetTypeDeclaration(typeId, true);
  // The default array type is named "T[]", which a script cannot construct
  // by that name.
  std::string handle;
  if (!name.empty() && name.back() == '@') {
    handle = "@";
    name.pop_back();
  }
  int depth = 0;
  while (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
    name.resize(name.size() - 2);
    ++depth;
  }
  for (int i = 0; i < depth; ++i)
    name = "array<" + name + ">";
  return name + handle;
}

unsigned SweepTextCount() { return unsigned(std::size(kTextNames)); }

std::string SweepText(unsigned index, const std::string &scratch) {
  switch (index) {
  case 0:
    return scratch + "/sample.txt";
  case 1:
    return std::string();
  case 2:
    return "x";
  case 3:
    return std::string(size_t(1) << 20, 'a');
  case 4:
    return "\xff\xfe\xc3\x28 \xed\xa0\x80 \xf4\x90\x80\x80";
  case 5:
    return std::string("ab\0cd", 5);
  case 6:
    return scratch + "/fifo";
  case 7:
    return scratch + "/folder";
  case 8:
    return "/dev/zero";
  case 9:
    return scratch + "/missing/none.txt";
  case 10: {
    // Folders of 200 bytes, none of them there: a path the system refuses as
    // too long (over PATH_MAX), made of names it takes.
    std::string path = scratch;
    while (path.size() + 201 < 4000)
      path += "/" + std::string(200, 'p');
    path += "/" + std::string(4000 - path.size() - 1, 'q');
    return path;
  }
  default:
    return std::string();
  }
}

void MakeSweepFiles(const std::string &scratch) {
  // A case may have deleted any of them, or put something else in its place.
  const fs::path root(scratch);
  std::error_code ignored;
  if (!fs::is_directory(root / "folder", ignored))
    fs::remove(root / "folder", ignored);
  fs::create_directories(root / "folder", ignored);
  if (!fs::is_regular_file(root / "sample.txt", ignored))
    fs::remove_all(root / "sample.txt", ignored);
  std::ofstream(root / "sample.txt", std::ios::trunc) << "1;2;3\n4;5;6\n";
  if (!fs::is_fifo(root / "fifo", ignored)) {
    fs::remove_all(root / "fifo", ignored);
    ::mkfifo((root / "fifo").c_str(), 0600);
  }
}

std::vector<SArgumentValue> ArgumentValues(asIScriptEngine &engine, int typeId, asDWORD flags,
                                           const std::string &local, const std::string &defaultArg) {
  std::vector<SArgumentValue> values = TableValues(engine, typeId, flags, local);
  const bool out = (flags & asTM_INOUTREF) == asTM_OUTREF;
  if (defaultArg.empty() || out || values.empty())
    return values;
  // A parameter with a default value has it as its usual value, as in any
  // call that leaves it out; the table's values follow.
  const std::string &first = values.front().declaration;
  const size_t name = first.find(" " + local);
  if (name == std::string::npos)
    return values;
  values.insert(values.begin(), {"default", first.substr(0, name) + " " + local + " = " + defaultArg + ";"});
  return values;
}

std::vector<SArgumentValue> TableValues(asIScriptEngine &engine, int typeId, asDWORD flags,
                                        const std::string &local) {
  std::vector<SArgumentValue> values;
  const bool handle = (typeId & asTYPEID_OBJHANDLE) != 0;
  const bool out = (flags & asTM_INOUTREF) == asTM_OUTREF;
  // The engine gives the type of "?" (a value of any type) as -1, which it
  // cannot name.
  if (typeId == -1) {
    // A value of any type: a number, a text, nothing.
    if (out)
      return {{"int", Declare("int", local, "")}};
    return {{"int 1", Declare("int", local, "1")},
            {"NaN", Declare("double", local, FloatValues()[6].second)},
            {"1 MB", Declare("string", local, "SweepText(3)")},
            {"null", Declare("array<int>@", local, "null")}};
  }
  const std::string declaration = ScriptTypeName(engine, typeId);
  if (out) {
    // One value: a local the call writes.
    return {{"out", Declare(declaration, local, "")}};
  }
  if (typeId == asTYPEID_BOOL)
    return {{"true", Declare("bool", local, "true")}, {"false", Declare("bool", local, "false")}};
  for (const SIntegerRow &row : IntegerRows()) {
    if (row.typeId != typeId)
      continue;
    for (const auto &[name, literal] : row.values)
      values.push_back({name, Declare(row.type, local, std::string(row.type) + "(" + literal + ")")});
    return values;
  }
  if (typeId == asTYPEID_FLOAT || typeId == asTYPEID_DOUBLE) {
    const char *type = typeId == asTYPEID_FLOAT ? "float" : "double";
    for (const auto &[name, expression] : FloatValues())
      values.push_back({name, Declare(type, local, std::string(type) + "(" + expression + ")")});
    return values;
  }

  asITypeInfo *type = engine.GetTypeInfoById(typeId);
  if (!type)
    return values;
  const std::string name = TypeName(engine, typeId);
  if (type->GetFlags() & asOBJ_ENUM) {
    for (asUINT i = 0; i < type->GetEnumValueCount(); ++i) {
      int value = 0;
      const char *valueName = type->GetEnumValueByIndex(i, &value);
      values.push_back({valueName, Declare(name, local, name + "(" + std::to_string(value) + ")")});
    }
    values.push_back({"-1", Declare(name, local, name + "(-1)")});
    values.push_back({"max", Declare(name, local, name + "(2147483647)")});
    return values;
  }
  if (type->GetFlags() & asOBJ_FUNCDEF) {
    // A funcdef of a type (array<T>::less) is named through its type.
    std::string funcdef = name;
    if (asITypeInfo *parent = type->GetParentType())
      funcdef = ScriptTypeName(engine, parent->GetTypeId()) + "::" + type->GetName();
    return {{"null", Declare(funcdef + "@", local, "null")}};
  }
  if (name == "string") {
    for (unsigned i = 0; i < SweepTextCount(); ++i)
      values.push_back({kTextNames[i], Declare("string", local, "SweepText(" + std::to_string(i) + ")")});
    return values;
  }
  if (std::string(type->GetName()) == "array") {
    const std::string written = handle ? name + "@" : name;
    values.push_back({"1 element", Declare(written, local, name + "(1)")});
    values.push_back({"empty", Declare(written, local, name + "()")});
    values.push_back({"1M elements", Declare(written, local, name + "(1000000)")});
    if (handle)
      values.push_back({"null", Declare(written, local, "null")});
    return values;
  }
  const bool isRef = (type->GetFlags() & asOBJ_REF) != 0;
  const bool canMake = isRef ? HasDefaultFactory(*type) : HasDefaultConstructor(*type);
  if (handle) {
    if (canMake)
      values.push_back({"new", Declare(name + "@", local, name + "()")});
    values.push_back({"null", Declare(name + "@", local, "null")});
    return values;
  }
  if (canMake)
    values.push_back({"new", Declare(name, local, "")});
  return values;
}

} // namespace sweep
