//===- ValueTipCache.cpp - Values shown in the editors' tool tips ---------===//

#include "debugger/editor/ValueTipCache.h"

// Answers tool tips from one remembered name and value: the first request for a word asks for its
// value and shows nothing, a later one shows what TakeValue has stored since.
std::optional<std::string>
CValueTipCache::TipFor(const std::string &word, bool halted,
                       const std::function<void(const std::string &)> &evaluate) {
  if (word.empty())
    return std::nullopt;
  if (word != m_lastName) {
    m_lastValue.clear();
    if (halted) {
      evaluate(word);
      m_lastName = word;
    } else {
      // With the name emptied, the same word asks anew once the script is halted.
      m_lastName.clear();
    }
    return std::nullopt;
  }
  if (m_lastValue.empty())
    return std::nullopt;
  return m_lastValue;
}

void CValueTipCache::TakeValue(const std::string &name, const std::string &value, bool found) {
  // An answer that arrives after another word was asked no longer matches and is dropped.
  if (found && name == m_lastName)
    m_lastValue = name + " = " + value;
}

CValueTipCache &CValueTipCache::Instance() {
  static CValueTipCache cache;
  return cache;
}
