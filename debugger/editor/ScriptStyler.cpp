//===- ScriptStyler.cpp - Syntax colouring and outline of a script --------===//

#include "debugger/editor/ScriptStyler.h"

#include <algorithm>

namespace {

/// Walks a stretch of the text once, keeping the outline depth of the
/// current line.
class CStyler {
public:
  CStyler(std::string_view text, size_t from, size_t to, SStyleState state,
          const SEditorSettings &settings)
      : m_text(text), m_from(from), m_to(to), m_settings(settings), m_depth(state.depth),
        m_start(state.depth), m_lowest(state.depth), m_openBlock(state.openBlock) {
    m_result.styles.assign(to - from, 0);
    // Each byte is looked at once or twice: the settings' questions are
    // answered from tables.
    for (int ch = 0; ch < 256; ++ch)
      m_delimiter[ch] = settings.IsDelimiter(char(ch));
    for (const SColourBlock &block : settings.colourBlocks)
      if (!block.start.empty())
        m_blockStart[static_cast<unsigned char>(block.start[0])] = true;
  }

  SStyledLines Run() {
    size_t i = m_from;
    if (m_openBlock >= 0 && size_t(m_openBlock) < m_settings.colourBlocks.size())
      i = ColourBlock(size_t(m_openBlock), i, i);
    while (i < m_to) {
      if (const size_t end = ColourBlockAt(i); end != i) {
        i = end;
        continue;
      }
      const char ch = m_text[i];
      if (IsDelimiter(ch)) {
        Outline(std::string_view(&m_text[i], 1));
        if (ch == '\n')
          EndLine(-1);
        ++i;
        continue;
      }
      i = Word(i);
    }
    if (m_to == m_text.size())
      EndLine(-1);
    return std::move(m_result);
  }

private:
  /// Colours the colour block starting at \p i and returns its end (within
  /// the stretch); \p i when none starts there.
  size_t ColourBlockAt(size_t i) {
    if (!m_blockStart[static_cast<unsigned char>(m_text[i])])
      return i;
    const std::string_view rest = m_text.substr(i);
    for (size_t b = 0; b < m_settings.colourBlocks.size(); ++b) {
      const SColourBlock &block = m_settings.colourBlocks[b];
      if (rest.starts_with(block.start))
        return ColourBlock(b, i, i + block.start.size());
    }
    return i;
  }

  /// Colours block \p b from \p i on, whose body starts at \p body.
  size_t ColourBlock(size_t b, size_t i, size_t body) {
    const size_t end = BlockEnd(m_settings.colourBlocks[b], body);
    const size_t shown = std::min(end, m_to);
    std::fill(Style(i), Style(shown), uint8_t(kFirstBlockStyle + b));
    // A block that spans lines ends lines of the outline too, and goes on
    // into the next line unless it ends right at the line feed.
    for (size_t k = i; k < shown; ++k)
      if (m_text[k] == '\n')
        EndLine(end > k + 1 ? int(b) : -1);
    return shown;
  }

  bool IsDelimiter(char ch) const { return m_delimiter[static_cast<unsigned char>(ch)]; }

  std::vector<uint8_t>::iterator Style(size_t i) { return m_result.styles.begin() + ptrdiff_t(i - m_from); }

  /// Where a block whose body starts at \p from ends (behind its end text).
  size_t BlockEnd(const SColourBlock &block, size_t from) const {
    const bool escapes = block.start == "\"" || block.start == "'";
    for (size_t k = from; k < m_text.size(); ++k) {
      const char ch = m_text[k];
      if ((ch == '\n' || ch == '\r') && (block.end.empty() || !block.wholeText))
        return k;
      if (escapes && ch == '\\' && k + 1 < m_text.size() && m_text[k + 1] != '\n') {
        ++k;
        continue;
      }
      if (!block.end.empty() && m_text.substr(k).starts_with(block.end))
        return k + block.end.size();
    }
    return m_text.size();
  }

  size_t Word(size_t i) {
    size_t end = i;
    while (end < m_text.size() && !IsDelimiter(m_text[end]))
      ++end;
    const std::string_view word = m_text.substr(i, end - i);
    for (size_t g = 0; g < m_settings.keywordGroups.size(); ++g) {
      if (m_settings.keywordGroups[g].Contains(word)) {
        std::fill(Style(i), Style(std::min(end, m_to)), uint8_t(1 + g));
        break;
      }
    }
    Outline(word);
    return std::min(end, m_to);
  }

  /// Opens or closes an outline block at the token \p token.
  void Outline(std::string_view token) {
    for (const SOutlineBlock &block : m_settings.outlineBlocks) {
      if (block.ignore)
        continue;
      if (token == block.start) {
        ++m_depth;
        return;
      }
      if (token == block.end) {
        m_depth = std::max(0, m_depth - 1);
        m_lowest = std::min(m_lowest, m_depth);
        return;
      }
    }
  }

  /// A line belongs to the block it starts in; a line that closes a block
  /// and opens another ("} else {") heads the new one at the outer level.
  /// \p openBlock: the colour block that goes on into the next line.
  void EndLine(int openBlock) {
    int level = kFoldLevelBase + m_start;
    if (m_lowest < m_start && m_depth > m_lowest)
      level = (kFoldLevelBase + m_lowest) | kFoldLevelHeaderFlag;
    else if (m_depth > m_start)
      level |= kFoldLevelHeaderFlag;
    m_result.foldLevels.push_back(level);
    m_result.endStates.push_back({m_depth, openBlock});
    m_start = m_depth;
    m_lowest = m_depth;
  }

  std::string_view m_text;
  size_t m_from;
  size_t m_to;
  const SEditorSettings &m_settings;
  SStyledLines m_result;
  int m_depth = 0;
  /// The depth at the start of the current line, and its lowest depth.
  int m_start = 0;
  int m_lowest = 0;
  /// The colour block the stretch starts in.
  int m_openBlock = -1;
  /// The delimiters, and the first bytes of the colour blocks' start texts.
  bool m_delimiter[256] = {};
  bool m_blockStart[256] = {};
};

} // namespace

SStyledLines StyleLines(std::string_view text, size_t from, size_t to, SStyleState state,
                        const SEditorSettings &settings) {
  from = std::min(from, text.size());
  to = std::clamp(to, from, text.size());
  return CStyler(text, from, to, state, settings).Run();
}

SStyledScript StyleScript(std::string_view text, const SEditorSettings &settings) {
  SStyledLines lines = StyleLines(text, 0, text.size(), SStyleState(), settings);
  return {std::move(lines.styles), std::move(lines.foldLevels)};
}
