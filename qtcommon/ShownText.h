//===- ShownText.h - Texts cut to what a window can show --------*- C++ -*-===//
//
// A box or dialog lays out every character of its texts, and a text of a
// megabyte (a script's message, a file name it made up) holds the window's
// thread for seconds to minutes while nobody could read it anyway. Windows
// show such texts cut: the start of the text, then "…" and how much was
// left out.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QString>

#include <string_view>

/// The most characters a box or a dialog shows of a message or label, and
/// of a title or a file chooser's filter.
inline constexpr qsizetype kShownTextLimit = 4000;
inline constexpr qsizetype kShownTitleLimit = 200;

/// \p text (UTF-8) as a window shows it: whole when it has at most \p limit
/// characters, else its first \p limit characters followed by " … (N more
/// characters)".
QString ShownText(const QString &text, qsizetype limit = kShownTextLimit);
QString ShownText(std::string_view text, qsizetype limit = kShownTextLimit);
