//===- EditorSettings.cpp - Colouring and outlining of the script editor --===//

#include "debugger/editor/EditorSettings.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>

namespace {

// The lambda takes each byte as unsigned char because std::tolower is undefined for negative
// values, which bytes above 0x7F have where char is signed. Bytes are folded one at a time, so in
// the C locale only A to Z change.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return char(std::tolower(ch)); });
  return lower;
}

// Just the word itself counts, in any letter case: "TRUE" is true, while "1", "yes", an empty text
// or "true" with a blank around it are false.
bool IsTrue(const std::string &text) { return Lower(text) == "true"; }

/// The element text of the current element, as its bytes.
std::string ElementText(QXmlStreamReader &xml) {
  // Reading the text also moves the reader past the element's end tag, which the callers' loops
  // rely on. The text of nested elements is joined in instead of raising an error.
  return xml.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
}

// readNextStartElement returns false at the end tag of the enclosing element, so each child has to
// be consumed whole, by ElementText or skipCurrentElement. A child left open would make the loop
// walk into it and stop at its end tag instead. The other readers below keep the same rule. A
// repeated option overwrites the earlier one.
void ReadOptions(QXmlStreamReader &xml, SEditorSettings &settings) {
  while (xml.readNextStartElement()) {
    const QStringView name = xml.name();
    if (name == u"WordDelimeters")
      settings.wordDelimiters = UnescapeDelimiters(ElementText(xml));
    else if (name == u"SpecialDelimiters")
      settings.specialDelimiters = UnescapeDelimiters(ElementText(xml));
    else if (name == u"IntelliSenseChars")
      settings.intelliSenseChars = UnescapeDelimiters(ElementText(xml));
    else
      xml.skipCurrentElement();
  }
}

void ReadKeywordGroup(QXmlStreamReader &xml, SEditorSettings &settings) {
  SKeywordGroup group;
  std::vector<std::string> words;
  while (xml.readNextStartElement()) {
    const QStringView name = xml.name();
    if (name == u"Color")
      group.colour = ColourByName(ElementText(xml));
    else if (name == u"CaseSensitive")
      group.caseSensitive = IsTrue(ElementText(xml));
    else if (name == u"Keyword")
      words.push_back(ElementText(xml));
    else
      xml.skipCurrentElement();
  }
  // The words wait until the whole group is read, because CaseSensitive may follow the keywords
  // and decides whether they are lowered. SKeywordGroup::Contains lowers its argument by the same
  // flag, so the two must stay in step: "Int" in a case-insensitive group is stored as "int" and
  // matches "INT".
  for (std::string &word : words)
    group.words.insert(group.caseSensitive ? std::move(word) : Lower(word));
  settings.keywordGroups.push_back(std::move(group));
}

void ReadColourBlock(QXmlStreamReader &xml, SEditorSettings &settings) {
  SColourBlock block;
  while (xml.readNextStartElement()) {
    const QStringView name = xml.name();
    if (name == u"Start")
      block.start = ElementText(xml);
    else if (name == u"End")
      block.end = ElementText(xml);
    else if (name == u"Color")
      block.colour = ColourByName(ElementText(xml));
    else if (name == u"WholeText")
      block.wholeText = IsTrue(ElementText(xml));
    else
      xml.skipCurrentElement();
  }
  // A block without a start text is dropped and the read goes on. An empty end is kept, since it
  // means the end of the line.
  if (!block.start.empty())
    settings.colourBlocks.push_back(std::move(block));
}

void ReadColourData(QXmlStreamReader &xml, SEditorSettings &settings) {
  while (xml.readNextStartElement()) {
    if (xml.name() == u"KeywordGroup")
      ReadKeywordGroup(xml, settings);
    else if (xml.name() == u"Block")
      ReadColourBlock(xml, settings);
    else
      xml.skipCurrentElement();
  }
}

void ReadOutlineBlock(QXmlStreamReader &xml, SEditorSettings &settings) {
  SOutlineBlock block;
  while (xml.readNextStartElement()) {
    const QStringView name = xml.name();
    if (name == u"Start")
      block.start = ElementText(xml);
    else if (name == u"End")
      block.end = ElementText(xml);
    else if (name == u"ReplaceWith")
      block.replaceWith = ElementText(xml);
    else if (name == u"Nested")
      block.nested = IsTrue(ElementText(xml));
    else if (name == u"Ignore")
      block.ignore = IsTrue(ElementText(xml));
    else
      xml.skipCurrentElement();
  }
  // Unlike a colour block, an outline block needs both texts; one that lacks either is dropped
  // without failing the read.
  if (!block.start.empty() && !block.end.empty())
    settings.outlineBlocks.push_back(std::move(block));
}

// Escape sequences and blocks add up in document order, while each of the two flags keeps the last
// value given.
void ReadOutlineData(QXmlStreamReader &xml, SEditorSettings &settings) {
  while (xml.readNextStartElement()) {
    const QStringView name = xml.name();
    if (name == u"IgnoreOneLineBlocks")
      settings.ignoreOneLineBlocks = IsTrue(ElementText(xml));
    else if (name == u"IncludeSpaceLines")
      settings.includeSpaceLines = IsTrue(ElementText(xml));
    else if (name == u"EscapeSequence")
      settings.escapeSequences.push_back(ElementText(xml));
    else if (name == u"Block")
      ReadOutlineBlock(xml, settings);
    else
      xml.skipCurrentElement();
  }
}

} // namespace

bool SKeywordGroup::Contains(std::string_view word) const {
  return words.count(caseSensitive ? std::string(word) : Lower(word)) != 0;
}

bool SEditorSettings::IsDelimiter(char ch) const {
  return ch == '\r' || wordDelimiters.find(ch) != std::string::npos;
}

std::string UnescapeDelimiters(std::string_view text) {
  // A lone quote is too short for this test and stays, as do quotes inside the text.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    text = text.substr(1, text.size() - 2);
  std::string out;
  // Each branch leaves i on the last character it used, and the loop's ++i steps past it: LT and
  // GT add one, AMP adds two. The input \tLTAMPx gives a tab, <, & and x. A backslash at the very
  // end has nothing to escape and is kept.
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("LT")) {
      out.push_back('<');
      ++i;
    } else if (rest.starts_with("GT")) {
      out.push_back('>');
      ++i;
    } else if (rest.starts_with("AMP")) {
      out.push_back('&');
      i += 2;
    } else if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      switch (next) {
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'b':
        out.push_back('\b');
        break;
      default: // \" and the like: the character itself
        out.push_back(next);
        break;
      }
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

RGBColour ColourByName(std::string_view name) {
  const std::string lower = Lower(name);
  struct SNamed {
    const char *name;
    RGBColour colour;
  };
  static const SNamed kColours[] = {
      {"black", 0x000000}, {"white", 0xFFFFFF},     {"red", 0xFF0000},  {"green", 0x00FF00},
      {"blue", 0x0000FF},  {"brown", 0x808000},     {"darkgreen", 0x008000},
      {"darkblue", 0x000080}, {"darkred", 0x800000}, {"gray", 0x808080}, {"yellow", 0xFFFF00},
      {"magenta", 0xFF00FF}, {"cyan", 0x00FFFF},
  };
  for (const SNamed &named : kColours)
    if (lower == named.name)
      return named.colour;
  // Lower has already folded A to F, so a to f is enough here. The digits accumulate from the
  // left: #FF8000 goes 0xF, 0xFF, 0xFF8 and on to 0xFF8000. One bad digit or another length gives
  // black.
  if (lower.size() == 7 && lower[0] == '#') {
    RGBColour colour = 0;
    for (size_t i = 1; i < 7; ++i) {
      const char ch = lower[i];
      const int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
      if (digit < 0)
        return 0;
      colour = colour * 16 + RGBColour(digit);
    }
    return colour;
  }
  return 0;
}

bool ReadEditorSettings(std::string_view text, SEditorSettings &settings) {
  QXmlStreamReader xml(QByteArray(text.data(), qsizetype(text.size())));
  if (!xml.readNextStartElement() || xml.name() != u"SETTINGS")
    return false;
  SEditorSettings read;
  // Drops the default delimiters: a document without WordDelimeters gets none besides the carriage
  // return that IsDelimiter adds.
  read.wordDelimiters.clear();
  while (xml.readNextStartElement()) {
    if (xml.name() == u"OPTIONS")
      ReadOptions(xml, read);
    else if (xml.name() == u"COLOR_DATA")
      ReadColourData(xml, read);
    else if (xml.name() == u"OUTLINE_DATA")
      ReadOutlineData(xml, read);
    else
      xml.skipCurrentElement();
  }
  // The loop also ends when the parser meets malformed XML, so this test must come before the
  // move; that keeps the caller's settings whole on failure.
  if (xml.hasError())
    return false;
  settings = std::move(read);
  return true;
}

const SEditorSettings &GetEditorSettings() {
  // A local static is initialised on the first call, even when several threads call at once. The
  // result of ReadEditorSettings needs no test, because a failed read leaves the defaults in
  // place.
  static const SEditorSettings settings = [] {
    SEditorSettings read;
    QFile resource(":/editor/EditorSettings.xml");
    if (resource.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = resource.readAll();
      ReadEditorSettings(std::string_view(bytes.constData(), size_t(bytes.size())), read);
    }
    return read;
  }();
  return settings;
}
