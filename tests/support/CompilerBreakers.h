//===- CompilerBreakers.h - Scripts the script compiler cannot take -*- C++ -*-===//
//
// Script texts that crash, abort or hang the script library's compiler when
// it runs in the program's own process: nesting deeper than its recursive
// parser's stack, an expression that stopped it on an internal assertion,
// nested template types whose compile time grows exponentially, and a long
// line of garbage. Each case tells which reason the failed build reports.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace compilerbreakers {

/// `void main() { int x = ((...1...)); }` with \p depth parentheses.
inline std::string NestedParentheses(size_t depth) {
  return "void main()\n{\n  int x = " + std::string(depth, '(') + "1" + std::string(depth, ')') +
         ";\n}\n";
}

/// A variable of `array<array<...<int>...>>` nested \p depth deep.
inline std::string NestedArrays(size_t depth) {
  std::string type = "int";
  for (size_t i = 0; i < depth; ++i)
    type = "array<" + type + ">";
  return "void main()\n{\n  " + type + " a;\n}\n";
}

/// One line of \p size printable bytes of garbage (fixed, from a seed).
inline std::string GarbageLine(size_t size) {
  std::string text(size, ' ');
  uint32_t state = 0x4B56u;
  for (char &c : text) {
    state = state * 1664525u + 1013904223u;
    c = char(' ' + (state >> 24) % 95);
  }
  return text;
}

/// One script, the name of its case and a piece of the reason its build
/// reports ("" when any error will do).
struct SBreaker {
  std::string name;
  std::string script;
  std::string reason;
};

/// GoogleTest names a case by its name (not by its bytes).
inline void PrintTo(const SBreaker &breaker, std::ostream *os) { *os << breaker.name; }

/// The cases; \p slowDepth is the nesting of the slow template case.
inline std::vector<SBreaker> Breakers(size_t slowDepth = 30) {
  return {
      {"Parentheses5000", NestedParentheses(5000), "crashed"},
      {"Parentheses100000", NestedParentheses(100000), "crashed"},
      // (It stopped a library built with its debug assertions; ours has
      // none, and it is an ordinary error.)
      {"AssertionInTheCompiler", "void f() {}\nvoid main() { f() & f(); }\n", ""},
      {"NestedTemplates", NestedArrays(slowDepth), "took longer than"},
      {"GarbageLine", GarbageLine(1 << 20), ""},
  };
}

} // namespace compilerbreakers
