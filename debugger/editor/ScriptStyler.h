//===- ScriptStyler.h - Syntax colouring and outline of a script -*- C++ -*-===//
//
// StyleScript colours a script's bytes and finds its outline by the editor's
// settings (EditorSettings.h), as the editor's lexer hands them to the
// editing component:
//
// - a style per byte: 0 plain text, 1 + g a word of keyword group g,
//   kFirstBlockStyle + b the colour block b (a comment or a string);
// - a fold level per line in the editing component's encoding: the base
//   level plus the block depth at the line's start, with the header flag
//   when the line opens a block that it does not close ("{ }" on one line
//   opens none); a line that closes a block and opens the next ("} else {")
//   heads the new block at the outer depth.
//
// Words are runs of characters that are no word delimiters; a keyword
// colours a whole word equal to it. A colour block starts with its start
// text and runs to its end text (to the end of the line when it has none; a
// block that is not "whole text" also ends with its line); a backslash
// escapes the next character inside a block that starts with a quote.
// Outline blocks open and close at their start and end texts outside colour
// blocks (a one-character text anywhere, a longer one as a whole word).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debugger/editor/EditorSettings.h"

#include <cstdint>
#include <string_view>
#include <vector>

/// The first style of the colour blocks.
inline constexpr int kFirstBlockStyle = 8;
/// The fold level of a line at depth 0, and the flag of a block's first line
/// (the editing component's values).
inline constexpr int kFoldLevelBase = 0x400;
inline constexpr int kFoldLevelHeaderFlag = 0x2000;

/// The colouring and outline of a script.
struct SStyledScript {
  std::vector<uint8_t> styles; ///< one per byte
  std::vector<int> foldLevels; ///< one per line
};

/// What the text before a line leaves for it: the outline depth and the
/// colour block that runs on into it (-1 for none). Packs into the one
/// number a line keeps in the editing component (Pack, Unpack).
struct SStyleState {
  int depth = 0;
  int openBlock = -1;

  bool operator==(const SStyleState &) const = default;
  int Pack() const { return (depth << 8) | ((openBlock + 1) & 0xFF); }
  static SStyleState Unpack(int packed) { return {packed >> 8, (packed & 0xFF) - 1}; }
};

/// The colouring and outline of the lines of a stretch of a script.
struct SStyledLines {
  std::vector<uint8_t> styles;         ///< one per byte of the stretch
  std::vector<int> foldLevels;         ///< one per line that ends in it
  std::vector<SStyleState> endStates;  ///< what each of those lines leaves
};

/// Colours and outlines \p text by \p settings (see the file comment).
SStyledScript StyleScript(std::string_view text, const SEditorSettings &settings);
/// Colours and outlines the bytes [\p from, \p to) of \p text, which start a
/// line that \p state was left for; \p to ends a line (behind its line
/// feed) or the text. A line ends in the stretch with its line feed, and
/// the text's last line with the text. Only that stretch is read (and the
/// rest of a colour block that runs beyond it, to find its end).
SStyledLines StyleLines(std::string_view text, size_t from, size_t to, SStyleState state,
                        const SEditorSettings &settings);
