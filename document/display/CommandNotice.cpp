//===- CommandNotice.cpp - What a command did, for the status bar ---------===//

#include "document/display/CommandNotice.h"

#include <utility>

namespace {

// A function-local static is constructed on first use, so the sink can be set even during static
// initialisation.
std::function<void(const std::string &)> &Sink() {
  static std::function<void(const std::string &)> sink;
  return sink;
}

} // namespace

void SetCommandNoticeSink(std::function<void(const std::string &)> sink) { Sink() = std::move(sink); }

void NoteCommandResult(const std::string &text) {
  // An empty std::function tests false; calling it would throw std::bad_function_call.
  if (Sink())
    Sink()(text);
}

std::string CountNotice(size_t count, const std::string &singular, const std::string &plural,
                        const std::string &none) {
  if (count == 0)
    return none;
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}
