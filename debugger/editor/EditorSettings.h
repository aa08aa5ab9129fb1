//===- EditorSettings.h - Colouring and outlining of the script editor -*- C++ -*-===//
//
// SEditorSettings is what the script editor is configured with: the word
// delimiters, the characters that ask for a member list, the keyword groups
// and colour blocks of the syntax colouring, and the blocks of the outline.
// They are read from the program's XML resource "EDITOR_XML_SETTINGS"
// (debugger/resources/EditorSettings.xml):
//
//   SETTINGS
//     OPTIONS       WordDelimeters (between double quotes), SpecialDelimiters,
//                   IntelliSenseChars
//     COLOR_DATA    KeywordGroup (Color, CaseSensitive, Keyword...),
//                   Block (Start, End, Color, WholeText)
//     OUTLINE_DATA  IgnoreOneLineBlocks, IncludeSpaceLines, CaseSensitive,
//                   WholeWords, EscapeSequence..., Block (Start, End,
//                   ReplaceWith, Nested, Ignore)
//
// In the delimiter strings \t, \n, \r and \b stand for tab, newline,
// carriage return and backspace, and the words LT, GT and AMP for <, > and &.
// Element texts are taken as they stand otherwise.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

/// A colour as 0xRRGGBB.
using RGBColour = uint32_t;

/// Words coloured alike.
struct SKeywordGroup {
  RGBColour colour = 0;
  bool caseSensitive = true;
  /// The words (in lower case when not case-sensitive).
  std::unordered_set<std::string> words;

  bool Contains(std::string_view word) const;
};

/// A coloured stretch from a start text to an end text (to the end of the
/// line when the end is empty); only a whole-text block spans lines.
struct SColourBlock {
  std::string start;
  std::string end;
  RGBColour colour = 0;
  bool wholeText = false;
};

/// A block of the outline: collapsible unless ignored (an ignored block is
/// skipped: what it holds does not count).
struct SOutlineBlock {
  std::string start;
  std::string end;
  std::string replaceWith;
  bool nested = true;
  bool ignore = false;
};

/// The editor's settings (see the file comment). The defaults are those of
/// an editor without the resource: blanks, tabs and line ends separate
/// words, nothing is coloured or outlined.
struct SEditorSettings {
  std::string wordDelimiters = " \t\n";
  std::string specialDelimiters;
  std::string intelliSenseChars;
  std::vector<SKeywordGroup> keywordGroups;
  std::vector<SColourBlock> colourBlocks;
  bool ignoreOneLineBlocks = true;
  bool includeSpaceLines = true;
  std::vector<std::string> escapeSequences;
  std::vector<SOutlineBlock> outlineBlocks;

  /// Whether \p ch separates words (carriage returns always do).
  bool IsDelimiter(char ch) const;
};

/// A delimiter string with its escapes replaced (see the file comment); a
/// string between double quotes loses them.
std::string UnescapeDelimiters(std::string_view text);
/// The colour a name stands for ("blue", "brown", "darkgreen", "red", ...,
/// or "#RRGGBB"); black for an unknown name.
RGBColour ColourByName(std::string_view name);

/// Reads the settings from the XML text \p xml. False, leaving \p settings
/// as they were, when the text is no such document.
bool ReadEditorSettings(std::string_view xml, SEditorSettings &settings);
/// The settings of the program's resource; the defaults when it is missing
/// or cannot be read. Read once.
const SEditorSettings &GetEditorSettings();
