//===- ShownText.cpp - Texts cut to what a window can show ----------------===//

#include "qtcommon/ShownText.h"

QString ShownText(const QString &text, qsizetype limit) {
  if (text.size() <= limit)
    return text;
  qsizetype kept = limit;
  // A surrogate pair stays whole.
  if (kept > 0 && text.at(kept - 1).isHighSurrogate())
    --kept;
  return text.left(kept) + QString::fromUtf8(" \u2026 (%1 more characters)").arg(text.size() - kept);
}

QString ShownText(std::string_view text, qsizetype limit) {
  return ShownText(QString::fromUtf8(text.data(), qsizetype(text.size())), limit);
}
