//===- ValueTipCache.h - Values shown in the editors' tool tips -*- C++ -*-===//
//
// While a script is halted, resting the pointer on a word of a script asks
// the main program for its value; the answer arrives later and shows at the
// next tip over the same word. CValueTipCache keeps the last name asked and
// the last value text, shared by every editor (process-wide, GUI thread).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <functional>
#include <optional>
#include <string>

/// The tool-tip cache (see the file comment).
class CValueTipCache {
public:
  /// The tip for \p word when it is not a symbol with a declaration: when
  /// the word differs from the last name asked, the last value is emptied
  /// and, while \p halted, \p evaluate is called with it and it becomes the
  /// last name asked (else the last name asked becomes empty); no tip then.
  /// For the last name asked the last value text shows once it is there.
  std::optional<std::string> TipFor(const std::string &word, bool halted,
                                    const std::function<void(const std::string &)> &evaluate);
  /// An answer: when \p found and \p name is the last name asked, the last
  /// value text becomes name, " = " and \p value.
  void TakeValue(const std::string &name, const std::string &value, bool found);

  const std::string &LastName() const { return m_lastName; }
  const std::string &LastValue() const { return m_lastValue; }

  /// The cache of the program.
  static CValueTipCache &Instance();

private:
  std::string m_lastName;
  std::string m_lastValue;
};
