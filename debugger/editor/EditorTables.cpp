//===- EditorTables.cpp - The script editor's fixed tables ----------------===//

#include "debugger/editor/EditorTables.h"

#include <cctype>

namespace {

std::vector<SMember> ClassList() {
  return {{"CMyClass", 3},  {"DoMain", 3}, {"EnableTrace", 3}, {"GetAppName", 3}, {"m_argc", 5},
          {"m_argv", 5},    {"m_bTrace", 4}, {"m_lf", 4},      {"OnDestroy", 6}};
}

std::vector<SMember> StructureList() {
  std::vector<SMember> members;
  for (const char *name :
       {"lfHeight", "lfWidth", "lfEscapement", "lfOrientation", "lfWeight", "lfItalic",
        "lfUnderline", "lfStrikeOut", "lfCharSet", "lfOutPrecision", "lfClipPrecision",
        "lfQuality", "lfPitchAndFamily", "lfFaceName"})
    members.push_back({name, 7});
  return members;
}

// The cast keeps std::isalnum defined for bytes above 0x7F, which are negative where char is
// signed.
bool IsIdentifierChar(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

} // namespace

const CMemberListTable &MemberListTable() {
  static const CMemberListTable table = [] {
    CMemberListTable made;
    // The keys include their closing operator, because MemberListFor looks up exactly what
    // QualifierBefore returns.
    for (const char *qualifier : {"this->", "pMyClass->", "CMyClass::", "CMyClass::m_lf."})
      made[qualifier] = ClassList();
    for (const char *qualifier : {"this->m_lf.", "pMyClass->m_lf."})
      made[qualifier] = StructureList();
    // An empty optional differs from a missing key: MemberListFor stops at it and shows no list,
    // yet a "." typed in place of its final "->" is still turned into the arrow.
    for (const char *qualifier : {"this->m_lf.lfFaceName->", "pMyClass->m_lf.lfFaceName->",
                                  "this->m_argv->", "pMyClass->m_argv->"})
      made[qualifier] = std::nullopt;
    return made;
  }();
  return table;
}

const CSymbolTable &SymbolTable() {
  static const CSymbolTable table = {
      {"CMyClass", "class CMyClass"},
      {"ind", "int ind = -1"},
      {"memset", "void * memset(void *, int, size_t)"},
      {"m_lf", "LOGFONT CMyClass::m_lf"},
      {"m_bTrace", "BOOL CMyClass::m_bTrace"},
      {"OnDestroy", "void CMyClass::OnDestroy ()"},
      {"DoMain", "int CMyClass::DoMain ()"},
      {"printf", "int printf (const char *, ...)"},
      {"GetAppName", "const char* CMyClass::GetAppName()"},
      {"EnableTrace", "void CMyClass::EnableTrace(BOOL bTrace = TRUE)"},
      {"bTrace", "BOOL bTrace = TRUE"},
      {"DO_TRACE",
       "#define DO_TRACE(bTrace, lpszText)  { if (bTrace) { printf(\"%s\\n\",lpszText); } }"},
      {"main", "int main(int argc, char* argv[])"},
      {"pMyClass", "CMyClass* pMyClass = new CMyClass(argc, argv)"},
      {"nRet", "int nRet = pMyClass->DoMain()"},
  };
  return table;
}

std::string QualifierBefore(std::string_view text) {
  // start moves left over identifier and operator characters. For "x = this->m_lf." it stops at
  // the blank and leaves "this->m_lf."; for "f()." the parenthesis stops it at once and just "."
  // remains.
  size_t start = text.size();
  while (start > 0) {
    const char ch = text[start - 1];
    if (!IsIdentifierChar(ch) && ch != '.' && ch != ':' && ch != '-' && ch != '>')
      break;
    --start;
  }
  const std::string_view qualifier = text.substr(start);
  if (qualifier.ends_with(".") || qualifier.ends_with("->") || qualifier.ends_with("::"))
    return std::string(qualifier);
  return {};
}

// The offer points into the table, so the table must outlive it and the entry must stay unchanged
// while the offer is in use.
SMemberListOffer MemberListFor(std::string_view textBeforeCaret, const CMemberListTable &table) {
  SMemberListOffer offer;
  const std::string qualifier = QualifierBefore(textBeforeCaret);
  if (qualifier.empty())
    return offer;
  // An exact match wins, so a "." that is right as typed, as in "this->m_lf.", is left alone.
  if (auto found = table.find(qualifier); found != table.end()) {
    offer.members = found->second ? &*found->second : nullptr;
    return offer;
  }
  if (!qualifier.ends_with("."))
    return offer;
  // Swaps the final "." for "->" and looks again: "pMyClass." is not a key, but "pMyClass->" is,
  // so its list is offered and the dot is marked for replacement. With "this->m_argv." the dot is
  // marked too, but members stays null.
  const std::string arrow = qualifier.substr(0, qualifier.size() - 1) + "->";
  if (auto found = table.find(arrow); found != table.end()) {
    offer.dotBecomesArrow = true;
    offer.members = found->second ? &*found->second : nullptr;
  }
  return offer;
}

// An empty line is blank as well; other white space, such as a form feed, is not.
bool IsBlankLine(std::string_view line) {
  for (char ch : line)
    if (ch != '\t' && ch != ' ' && ch != '\n' && ch != '\r')
      return false;
  return true;
}
