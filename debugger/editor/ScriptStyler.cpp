//===- ScriptStyler.cpp - Syntax colouring and outline of a script --------===//

#include "debugger/editor/ScriptStyler.h"

#include <algorithm>

namespace {

/// Walks the text once, keeping the outline depth of the current line.
class CStyler {
public:
  CStyler(std::string_view text, const SEditorSettings &settings)
      : m_text(text), m_settings(settings) {
    m_result.styles.assign(text.size(), 0);
  }

  SStyledScript Run() {
    size_t i = 0;
    while (i < m_text.size()) {
      if (const size_t end = ColourBlockAt(i); end != i) {
        i = end;
        continue;
      }
      const char ch = m_text[i];
      if (m_settings.IsDelimiter(ch)) {
        Outline(std::string_view(&m_text[i], 1));
        if (ch == '\n')
          EndLine();
        ++i;
        continue;
      }
      i = Word(i);
    }
    EndLine();
    return std::move(m_result);
  }

private:
  /// Colours the colour block starting at \p i and returns its end; \p i
  /// when none starts there.
  size_t ColourBlockAt(size_t i) {
    const std::string_view rest = m_text.substr(i);
    for (size_t b = 0; b < m_settings.colourBlocks.size(); ++b) {
      const SColourBlock &block = m_settings.colourBlocks[b];
      if (!rest.starts_with(block.start))
        continue;
      const size_t end = BlockEnd(block, i + block.start.size());
      std::fill(m_result.styles.begin() + ptrdiff_t(i), m_result.styles.begin() + ptrdiff_t(end),
                uint8_t(kFirstBlockStyle + b));
      // A block that spans lines ends lines of the outline too.
      for (size_t k = i; k < end; ++k)
        if (m_text[k] == '\n')
          EndLine();
      return end;
    }
    return i;
  }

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
    while (end < m_text.size() && !m_settings.IsDelimiter(m_text[end]))
      ++end;
    const std::string_view word = m_text.substr(i, end - i);
    for (size_t g = 0; g < m_settings.keywordGroups.size(); ++g) {
      if (m_settings.keywordGroups[g].Contains(word)) {
        std::fill(m_result.styles.begin() + ptrdiff_t(i), m_result.styles.begin() + ptrdiff_t(end),
                  uint8_t(1 + g));
        break;
      }
    }
    Outline(word);
    return end;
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
  void EndLine() {
    int level = kFoldLevelBase + m_start;
    if (m_lowest < m_start && m_depth > m_lowest)
      level = (kFoldLevelBase + m_lowest) | kFoldLevelHeaderFlag;
    else if (m_depth > m_start)
      level |= kFoldLevelHeaderFlag;
    m_result.foldLevels.push_back(level);
    m_start = m_depth;
    m_lowest = m_depth;
  }

  std::string_view m_text;
  const SEditorSettings &m_settings;
  SStyledScript m_result;
  int m_depth = 0;
  /// The depth at the start of the current line, and its lowest depth.
  int m_start = 0;
  int m_lowest = 0;
};

} // namespace

SStyledScript StyleScript(std::string_view text, const SEditorSettings &settings) {
  return CStyler(text, settings).Run();
}
