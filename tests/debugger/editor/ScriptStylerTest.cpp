//===- ScriptStylerTest.cpp - The editor's settings and colouring ---------===//

#include "debugger/editor/EditorSettings.h"
#include "debugger/editor/ScriptStyler.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// These tests pin down the editor's settings and the colouring and folding computed from them. The
// settings carry keyword groups, colour blocks and delimiters; StyleScript turns a text and those
// settings into one style byte per text byte and one fold level per line. StyleLines does the same
// for a range of bytes, starting from a given state and returning the state after each line.
// Styles() writes the style bytes as letters, so that expected colourings can be read next to the
// script.
TEST(EditorSettingsTest, TheResourceHoldsTheScriptLanguage) {
  const SEditorSettings &settings = GetEditorSettings();
  // Fatal checks on the sizes come before the indexing, which would otherwise run past the end of
  // a short list.
  ASSERT_EQ(settings.keywordGroups.size(), 2u);
  const SKeywordGroup &language = settings.keywordGroups[0];
  const SKeywordGroup &api = settings.keywordGroups[1];
  // Colours are 0xRRGGBB: the colour test below turns "#1a2B3c" into 0x1A2B3C.
  EXPECT_EQ(language.colour, 0x0000FFu);
  EXPECT_EQ(api.colour, 0x808000u);
  EXPECT_EQ(language.words.size(), 110u) << "111 entries, \"private\" twice";
  for (const char *word : {"and", "#include", "SerialPort", "opUShr_r", "catch", "protected"})
    EXPECT_TRUE(language.Contains(word)) << word;
  EXPECT_FALSE(language.Contains("AND")) << "case-sensitive";
  for (const char *word : {"ThinkSteps", "ExitKelvanor", "AddPatternFromNet", "EViewSetting",
                           "NET_ERR_LESSON", "MatrixConnectSpec", "Lesson", "SetPwd"})
    EXPECT_TRUE(api.Contains(word)) << word;
  for (const char *word : {"GetNetComparisonMethod", "SetNetComparisonMethod",
                           "ReadPatternInputsFromImageFile"})
    EXPECT_FALSE(api.Contains(word)) << word;
  ASSERT_EQ(settings.colourBlocks.size(), 4u);
  EXPECT_EQ(settings.colourBlocks[0].start, "//");
  EXPECT_EQ(settings.colourBlocks[0].end, "");
  EXPECT_EQ(settings.colourBlocks[0].colour, 0x008000u);
  EXPECT_TRUE(settings.colourBlocks[1].wholeText);
  EXPECT_EQ(settings.colourBlocks[2].colour, 0xFF0000u);
  EXPECT_EQ(settings.colourBlocks[3].start, "'");
  // Neither '#' nor '_' is a delimiter, which is why "#include" and "opUShr_r" can each be matched
  // as one word.
  EXPECT_EQ(settings.wordDelimiters, " \t\n,./?<>;:\"'{[}]~`%^&*()-+=!");
  EXPECT_EQ(settings.specialDelimiters, ";.{}\n");
  EXPECT_EQ(settings.intelliSenseChars, ".>:");
  ASSERT_EQ(settings.outlineBlocks.size(), 3u);
  EXPECT_TRUE(settings.outlineBlocks[0].ignore);
  EXPECT_EQ(settings.outlineBlocks[1].replaceWith, "...");
  EXPECT_EQ(settings.outlineBlocks[2].start, "#region");
  EXPECT_EQ(settings.escapeSequences, (std::vector<std::string>{"\\\"", "\\'", "\\\\"}));
}

TEST(EditorSettingsTest, DelimiterEscapesAndColours) {
  // The outer quotes are dropped, backslash escapes are resolved, and the letters LT, GT and AMP
  // become <, > and &.
  EXPECT_EQ(UnescapeDelimiters("\"a\\tb\\nLTGTAMP\\\"\""), "a\tb\n<>&\"");
  EXPECT_EQ(UnescapeDelimiters("\\r\\b"), "\r\b");
  EXPECT_EQ(ColourByName("DarkGreen"), 0x008000u);
  EXPECT_EQ(ColourByName("#1a2B3c"), 0x1A2B3Cu);
  // An unknown name gives 0, the same value as black, so the result cannot tell the two apart.
  EXPECT_EQ(ColourByName("nonsense"), 0u);
  SEditorSettings settings;
  EXPECT_FALSE(ReadEditorSettings("<OTHER/>", settings));
  EXPECT_FALSE(ReadEditorSettings("<SETTINGS><OPTIONS>", settings));
  EXPECT_EQ(settings.wordDelimiters, " \t\n") << "a failed read changes nothing";
}

/// The styles of \p text as one character per byte: '.' plain text, '1'..
/// keyword groups, 'c' comment, 's' string.
std::string Styles(const std::string &text) {
  const SStyledScript styled = StyleScript(text, GetEditorSettings());
  std::string shown;
  for (uint8_t style : styled.styles) {
    // Style 0 is plain text, a keyword group has its index plus one, and colour blocks count up
    // from kFirstBlockStyle in settings order. The first two blocks are comments and the rest
    // strings, so reordering the blocks changes the letters here.
    if (style == 0)
      shown.push_back('.');
    else if (style < kFirstBlockStyle)
      shown.push_back(char('0' + style));
    else
      shown.push_back(style - kFirstBlockStyle < 2 ? 'c' : 's');
  }
  return shown;
}

TEST(ScriptStylerTest, KeywordsCommentsAndStrings) {
  EXPECT_EQ(Styles("int x;"), "111...");
  EXPECT_EQ(Styles("ThinkSteps(3);"), "2222222222....");
  EXPECT_EQ(Styles("integer"), ".......") << "a whole word only";
  // The line break after a line comment is plain, while the one inside the block comment below is
  // coloured with it.
  EXPECT_EQ(Styles("x // int\ny"), "..cccccc..");
  EXPECT_EQ(Styles("a /* b\nc */ d"), "..ccccccccc..");
  // The escaped quote does not end the string: four plain bytes, six for "a\"b" with its quotes,
  // then the semicolon.
  EXPECT_EQ(Styles("s = \"a\\\"b\";"), "....ssssss.");
  EXPECT_EQ(Styles("'x' \"open\nint"), "sss.sssss.111") << "a string ends with its line";
  EXPECT_EQ(Styles("#include \"f\""), "11111111.sss");
}

TEST(ScriptStylerTest, BracesAndRegionsFold) {
  const std::string text =
      "void main()\n{\n  if (a) { b(); }\n  \"{\";\n}\n#region x\nint y;\n#endregion\n} else {\n";
  const SStyledScript styled = StyleScript(text, GetEditorSettings());
  // A level is the base plus the nesting depth, with the header flag added on a line that opens a
  // block. The text's nine line breaks make ten lines.
  const int base = kFoldLevelBase;
  const int header = kFoldLevelHeaderFlag;
  const std::vector<int> expected = {
      base,              // void main()
      (base) | header,   // {
      base + 1,          // if (a) { b(); }   one-line block: no header
      base + 1,          // "{";              a brace in a string does not count
      base + 1,          // }                 closes with its block
      base | header,     // #region x
      base + 1,          // int y;
      base + 1,          // #endregion
      base | header,     // } else {          an extra "}" stays at depth 0
      base + 1,          // (the empty last line)
  };
  EXPECT_EQ(styled.foldLevels, expected);

  // A "} else {" line takes the depth it falls to before opening again, so both branches fold
  // separately. A lone "}" keeps the inner depth.
  const SStyledScript branches = StyleScript("if (a) {\n  x;\n} else {\n  y;\n}\n", GetEditorSettings());
  EXPECT_EQ(branches.foldLevels, (std::vector<int>{base | header, base + 1, base | header, base + 1,
                                                   base + 1, base}));
}

// The editor colours a big script a stretch of lines at a time, each from
// what the lines before left: every way of cutting a script into stretches
// gives the colouring and outline of the whole script.
TEST(ScriptStylerTest, StretchesOfLinesGiveWhatTheWholeScriptGives) {
  // The cuts fall inside a comment over several lines, nested braces and a region, with braces in
  // comments and a string that must not count.
  const std::string text = "void main()\n{\n  int a = 1; /* a comment\n  over { three\n  lines */ if (a) {\n"
                           "    Trace(\"{ not a block\");\n  } // }\n}\n#region r\nint b;\n#endregion\n/* open";
  const SEditorSettings &settings = GetEditorSettings();
  const SStyledScript whole = StyleScript(text, settings);
  std::vector<size_t> lineStarts = {0};
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n')
      lineStarts.push_back(i + 1);
  // Cut 0 is left out because the first stretch would have no lines, and so no end state to go on
  // from.
  for (size_t cut = 1; cut < lineStarts.size(); ++cut) {
    SCOPED_TRACE("cut before line " + std::to_string(cut));
    const SStyledLines first = StyleLines(text, 0, lineStarts[cut], SStyleState(), settings);
    ASSERT_EQ(first.endStates.size(), cut);
    // The state passes through Pack and Unpack before the second stretch uses it, so anything lost
    // in packing shows up here or in the colouring below.
    const SStyleState left = SStyleState::Unpack(first.endStates.back().Pack());
    EXPECT_EQ(left, first.endStates.back());
    const SStyledLines rest = StyleLines(text, lineStarts[cut], text.size(), left, settings);
    std::vector<uint8_t> styles = first.styles;
    styles.insert(styles.end(), rest.styles.begin(), rest.styles.end());
    std::vector<int> levels = first.foldLevels;
    levels.insert(levels.end(), rest.foldLevels.begin(), rest.foldLevels.end());
    EXPECT_EQ(styles, whole.styles);
    EXPECT_EQ(levels, whole.foldLevels);
  }
}

} // namespace
