//===- EditorTablesTest.cpp - Member lists, symbols, tips, blank lines ----===//

#include "debugger/editor/EditorTables.h"
#include "debugger/editor/ValueTipCache.h"

#include <gtest/gtest.h>

namespace {

// A null list and an empty one both give an empty result, so the tests compare the pointer itself
// with nullptr where that difference matters.
std::vector<std::string> Names(const std::vector<SMember> *members) {
  std::vector<std::string> names;
  if (members)
    for (const SMember &member : *members)
      names.push_back(member.name);
  return names;
}

// The qualifier must end in ".", "->" or "::" right at the caret, and reaches back over the joined
// names. "a + this->" stops at the space and "f(CMyClass::" at the parenthesis, while "this" and a
// lone "-" give nothing.
TEST(EditorTablesTest, QualifiersEndAtTheCaret) {
  struct SCase {
    const char *before;
    const char *qualifier;
  };
  const SCase cases[] = {
      {"  x = pMyClass->m_lf.", "pMyClass->m_lf."},
      {"this.", "this."},
      {"f(CMyClass::", "CMyClass::"},
      {"a + this->", "this->"},
      {"this", ""},
      {"x = 1 -", ""},
      {"", ""},
  };
  for (const SCase &c : cases)
    EXPECT_EQ(QualifierBefore(c.before), c.qualifier) << c.before;
}

TEST(EditorTablesTest, MemberListsComeFromTheFixedTable) {
  const CMemberListTable &table = MemberListTable();
  const std::vector<std::string> classList = {"CMyClass", "DoMain", "EnableTrace", "GetAppName",
                                              "m_argc",   "m_argv", "m_bTrace",    "m_lf",
                                              "OnDestroy"};
  // "." after this becomes "->" and shows the class list.
  SMemberListOffer offer = MemberListFor("  this.", table);
  EXPECT_TRUE(offer.dotBecomesArrow);
  EXPECT_EQ(Names(offer.members), classList);
  offer = MemberListFor("CMyClass::m_lf.", table);
  EXPECT_FALSE(offer.dotBecomesArrow);
  EXPECT_EQ(Names(offer.members), classList);
  offer = MemberListFor("pMyClass->m_lf.", table);
  // Stops the test here on a null list, because the next lines dereference the pointer.
  ASSERT_NE(offer.members, nullptr);
  EXPECT_EQ(offer.members->size(), 14u);
  EXPECT_EQ(offer.members->front(), (SMember{"lfHeight", 7}));
  // A qualifier with no list, and one not in the table.
  offer = MemberListFor("this->m_argv->", table);
  EXPECT_EQ(offer.members, nullptr);
  EXPECT_FALSE(offer.dotBecomesArrow);
  offer = MemberListFor("other.", table);
  EXPECT_EQ(offer.members, nullptr);
  EXPECT_FALSE(offer.dotBecomesArrow);
  // "this->m_argv." has a "->" form in the table, but without a list.
  offer = MemberListFor("this->m_argv.", table);
  EXPECT_TRUE(offer.dotBecomesArrow);
  EXPECT_EQ(offer.members, nullptr);
}

TEST(EditorTablesTest, SymbolsHaveTheirDeclarations) {
  const CSymbolTable &symbols = SymbolTable();
  EXPECT_EQ(symbols.size(), 15u);
  // at() throws for a missing name, which fails the test, where operator[] could not be used on
  // the const table anyway.
  EXPECT_EQ(symbols.at("DoMain"), "int CMyClass::DoMain ()");
  EXPECT_EQ(symbols.at("DO_TRACE"),
            "#define DO_TRACE(bTrace, lpszText)  { if (bTrace) { printf(\"%s\\n\",lpszText); } }");
}

TEST(EditorTablesTest, BlankLines) {
  EXPECT_TRUE(IsBlankLine(""));
  EXPECT_TRUE(IsBlankLine(" \t \r\n"));
  EXPECT_FALSE(IsBlankLine("  }\n"));
  // A vertical tab does not count as blank, so the rule is narrower than std::isspace.
  EXPECT_FALSE(IsBlankLine("\v"));
}

// A tip is never answered on the spot: the first request asks for the value and returns nothing,
// and a later request for the same word shows what TakeValue delivered in between.
TEST(ValueTipCacheTest, AValueShowsAtTheNextTipForTheSameWord) {
  CValueTipCache cache;
  std::vector<std::string> asked;
  // Only records the question. The test plays the answer itself through TakeValue, so it controls
  // when the value arrives.
  auto evaluate = [&asked](const std::string &name) { asked.push_back(name); };
  // Not halted: nothing is asked, nothing shows.
  EXPECT_EQ(cache.TipFor("a", false, evaluate), std::nullopt);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(cache.LastName(), "");
  // Halted: asked once, shown after the answer.
  EXPECT_EQ(cache.TipFor("a", true, evaluate), std::nullopt);
  EXPECT_EQ(asked, std::vector<std::string>{"a"});
  // The question for "a" is still open, so hovering again must not send a second one.
  EXPECT_EQ(cache.TipFor("a", true, evaluate), std::nullopt);
  EXPECT_EQ(asked.size(), 1u);
  // Neither of these two answers may fill the cache, yet the question stays open: the matching
  // answer further down is still accepted.
  cache.TakeValue("b", "2", true); // another name
  cache.TakeValue("a", "1", false); // not found
  EXPECT_EQ(cache.TipFor("a", true, evaluate), std::nullopt);
  cache.TakeValue("a", "1", true);
  EXPECT_EQ(cache.TipFor("a", true, evaluate), std::optional<std::string>("a = 1"));
  // Another word empties the value.
  EXPECT_EQ(cache.TipFor("b", true, evaluate), std::nullopt);
  EXPECT_EQ(cache.LastValue(), "");
  // Over the whole test "a" was asked once, and the change of word caused the only other question.
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
}

} // namespace
