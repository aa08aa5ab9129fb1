//===- Constants.cpp - Texts that depend on the build ----------------------===//
//
// The build date and the About text built from it. They live in this one
// source file so that every part of the program shows the same date; both are
// constant-initialised, so static initialisers elsewhere may use them.
//
//===----------------------------------------------------------------------===//

#include "core/Constants.h"

namespace {

constexpr char kBuildDateLiteral[] = __DATE__;
constexpr auto kAboutTextChars =
    kv_detail::ConcatLiterals(kv_detail::kProgramNameLiteral,
                              kv_detail::kVersionLiteral, "\r\n(",
                              kBuildDateLiteral, ")");

} // namespace

constinit const std::string_view g_buildDate = kBuildDateLiteral;
constinit const std::string_view g_aboutText =
    kv_detail::ViewOf(kAboutTextChars);
