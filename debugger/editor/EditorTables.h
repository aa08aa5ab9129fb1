//===- EditorTables.h - The script editor's fixed tables --------*- C++ -*-===//
//
// The script editor offers member lists (after ".", "->" or "::") and
// declarations in tool tips from two fixed tables that every editor fills
// when it is made, and decides from its text whether a line is blank (a
// blank line takes no new breakpoint). All plain functions.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// One entry of a member list: its name and its image (0..7).
struct SMember {
  std::string name;
  int image = 0;

  bool operator==(const SMember &) const = default;
};

/// Qualifier ("this->", "pMyClass->m_lf.", ...) → its members; a qualifier
/// without a list maps to nothing.
using CMemberListTable = std::map<std::string, std::optional<std::vector<SMember>>, std::less<>>;
/// Symbol → its declaration.
using CSymbolTable = std::map<std::string, std::string, std::less<>>;

/// The member-list table every editor is filled with.
const CMemberListTable &MemberListTable();
/// The symbol table every editor is filled with.
const CSymbolTable &SymbolTable();

/// The qualifier that ends at the caret: the identifiers joined by ".",
/// "->" or "::" read backwards from the end of \p textBeforeCaret up to the
/// nearest other character; empty unless it ends with ".", "->" or "::".
std::string QualifierBefore(std::string_view textBeforeCaret);

/// What typing a member-list character leads to.
struct SMemberListOffer {
  /// The typed "." becomes "->".
  bool dotBecomesArrow = false;
  /// The list to show (null: none).
  const std::vector<SMember> *members = nullptr;
};
/// The member list for the qualifier ending \p textBeforeCaret: its entry in
/// the table; when a "." was typed after a qualifier that is not in the
/// table but whose form with "->" for that "." is, that list with the "."
/// turned into "->".
SMemberListOffer MemberListFor(std::string_view textBeforeCaret, const CMemberListTable &table);

/// Whether \p line holds nothing but tabs, blanks, newlines and carriage
/// returns.
bool IsBlankLine(std::string_view line);
