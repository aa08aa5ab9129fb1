//===- CustomEditCtrl.cpp - The script editor control ---------------------===//

#include "debugger/editor/CustomEditCtrl.h"
#include "debugger/editor/EditorAccessible.h"

#include "debugger/editor/EditorTables.h"
#include "debugger/editor/ScriptLexer.h"

#include <QContextMenuEvent>
#include <QFontInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

/// Marker numbers of the component for the debugger's marker types.
constexpr int kBookmarkNumber = 0;
constexpr int kBreakpointNumber = 1;
constexpr int kBreakpointLineNumber = 2;
constexpr int kCurrentLineNumber = 3;
/// The indicator that whitens the text of breakpoint lines.
constexpr int kBreakpointTextIndicator = 8;
/// Milliseconds the pointer rests before a tool tip is asked for.
constexpr int kDwellMs = 500;

const QColor kBreakpointRed(127, 0, 0);

/// The component's marker mask of the debugger's marker types \p types.
unsigned MaskOf(uint32_t types) {
  unsigned mask = 0;
  if (types & CCustomEditCtrl::kBookmark)
    mask |= 1u << kBookmarkNumber;
  if (types & CCustomEditCtrl::kBreakpoint)
    mask |= 1u << kBreakpointNumber;
  if (types & CCustomEditCtrl::kBreakpointLine)
    mask |= 1u << kBreakpointLineNumber;
  if (types & CCustomEditCtrl::kCurrentLine)
    mask |= 1u << kCurrentLineNumber;
  return mask;
}

/// The marker number of a single type; -1 for none.
int NumberOf(uint32_t type) {
  switch (type) {
  case CCustomEditCtrl::kBookmark:
    return kBookmarkNumber;
  case CCustomEditCtrl::kBreakpoint:
    return kBreakpointNumber;
  case CCustomEditCtrl::kBreakpointLine:
    return kBreakpointLineNumber;
  case CCustomEditCtrl::kCurrentLine:
    return kCurrentLineNumber;
  default:
    return -1;
  }
}

/// Whether \p bytes are valid UTF-8.
bool IsUtf8(const std::string &bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t extra = 0;
    if (c < 0x80)
      extra = 0;
    else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
      extra = 1;
    else if ((c & 0xF0) == 0xE0)
      extra = 2;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
      extra = 3;
    else
      return false;
    if (extra > 0 && i + extra >= bytes.size())
      return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
        return false;
    i += extra + 1;
  }
  return true;
}

/// The images of the member lists: eight small symbols (3 function, 4 and
/// 5 member variables, 6 handler, 7 structure field are used).
QPixmap MemberImage(int index) {
  static const QColor kColours[] = {QColor(128, 128, 128), QColor(128, 128, 128),
                                    QColor(128, 128, 128), QColor(128, 0, 128),
                                    QColor(0, 128, 192),   QColor(0, 160, 160),
                                    QColor(192, 96, 0),    QColor(0, 128, 0)};
  QPixmap image(16, 16);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(kColours[index & 7].darker(130));
  painter.setBrush(kColours[index & 7]);
  if (index == 3 || index == 6)
    painter.drawPolygon(QPolygon({QPoint(8, 2), QPoint(14, 8), QPoint(8, 14), QPoint(2, 8)}));
  else if (index == 7)
    painter.drawRect(4, 4, 8, 8);
  else
    painter.drawEllipse(3, 3, 10, 10);
  return image;
}

} // namespace

CCustomEditCtrl::CCustomEditCtrl(QWidget *parent) : QsciScintilla(parent) {
  m_lexer = new CScriptLexer(GetEditorSettings(), this);
  setLexer(m_lexer);
  setMarginType(kMarkerMargin, SymbolMargin);
  setMarginWidth(kMarkerMargin, 18);
  setMarginMarkerMask(kMarkerMargin, int(MaskOf(kBookmark | kBreakpoint | kCurrentLine)));
  setMarginSensitivity(kMarkerMargin, false);
  setMarginType(kLineNumberMargin, NumberMargin);
  setMarginWidth(kLineNumberMargin, 0);
  setMarginMarkerMask(kLineNumberMargin, 0);
  setMarginWidth(kOutlineMargin, 0);
  DefineMarkers();
  // Word characters for the component's own word rules: all but the
  // delimiters.
  std::string wordChars;
  for (int ch = 33; ch < 256; ++ch)
    if (!GetEditorSettings().IsDelimiter(char(ch)))
      wordChars.push_back(char(ch));
  SendScintilla(SCI_SETWORDCHARS, 0ul, wordChars.c_str());
  SendScintilla(SCI_SETMOUSEDWELLTIME, kDwellMs);
  // The horizontal scroll bar follows the longest line shown.
  SendScintilla(SCI_SETSCROLLWIDTH, 1l);
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1l);
  // A big script is coloured a little at a time: what is shown first, the
  // rest while the window waits for input.
  SendScintilla(SCI_SETIDLESTYLING, long(SC_IDLESTYLING_ALL));
  // The lines shown keep their layouts while they are shown.
  SendScintilla(SCI_SETLAYOUTCACHE, long(SC_CACHE_PAGE));
  LimitModifiedNotices();
  SendScintilla(SCI_AUTOCSETTYPESEPARATOR, long('?'));
  for (int image = 0; image < 8; ++image)
    registerImage(image, MemberImage(image));
  setAutoCompletionSource(AcsNone);

  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  font.setWeight(QFont::Normal);
  SetEditorFont(font);

  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char *text, int length, int, int, int, int, int, int) {
            OnModified(position, type, text, length);
          });
  connect(this, &QsciScintillaBase::SCN_CHARADDED, this, [this](int ch) { OnCharAdded(ch); });
  ReportEditorChanges(*this);
  // The outline margin's own handler (connected first) has folded the line.
  connect(this, &QsciScintillaBase::SCN_MARGINCLICK, this, [this](int position, int, int margin) {
    if (margin == kOutlineMargin)
      MarkCollapsed(int(SendScintilla(SCI_LINEFROMPOSITION, long(position))));
  });
  connect(this, &QsciScintillaBase::SCN_DWELLSTART, this,
          [this](int position, int x, int y) { OnDwellStart(position, x, y); });
  connect(this, &QsciScintillaBase::SCN_DWELLEND, this, [this](int, int, int) {
    if (!m_shownTip.empty())
      ShowTip({}, {});
  });
}

CCustomEditCtrl::~CCustomEditCtrl() = default;

void CCustomEditCtrl::ShareText(CCustomEditCtrl &other) {
  setDocument(other.document());
  m_lexer->ShareWith(*other.m_lexer);
}

void CCustomEditCtrl::DefineMarkers() {
  markerDefine(Bookmark, kBookmarkNumber);
  setMarkerForegroundColor(QColor(0, 0, 128), kBookmarkNumber);
  setMarkerBackgroundColor(QColor(96, 160, 255), kBookmarkNumber);
  markerDefine(Circle, kBreakpointNumber);
  setMarkerForegroundColor(kBreakpointRed, kBreakpointNumber);
  setMarkerBackgroundColor(kBreakpointRed, kBreakpointNumber);
  markerDefine(Background, kBreakpointLineNumber);
  setMarkerBackgroundColor(kBreakpointRed, kBreakpointLineNumber);
  markerDefine(Rectangle, kCurrentLineNumber); // rounded
  setMarkerForegroundColor(Qt::black, kCurrentLineNumber);
  setMarkerBackgroundColor(QColor(255, 255, 0), kCurrentLineNumber);
  indicatorDefine(TextColorIndicator, kBreakpointTextIndicator);
  setIndicatorForegroundColor(Qt::white, kBreakpointTextIndicator);
}

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

void CCustomEditCtrl::SetRawText(const std::string &bytes) {
  setUtf8(IsUtf8(bytes));
  // Enter makes the line end the script already uses.
  const size_t newline = bytes.find('\n');
  setEolMode(newline != std::string::npos && newline > 0 && bytes[newline - 1] == '\r' ? EolWindows
                                                                                        : EolUnix);
  m_currentLine = -1;
  // Loaded without notices and without an undo record: a big script takes
  // half the time (nothing is marked or recorded in a new text).
  const long events = SendScintilla(SCI_GETMODEVENTMASK);
  SendScintilla(SCI_SETMODEVENTMASK, 0l);
  SendScintilla(SCI_SETUNDOCOLLECTION, 0l);
  SendScintilla(SCI_CLEARALL);
  // With room to spare: the first keystroke must not move the whole text.
  SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(bytes.size() + bytes.size() / 4 + 65536));
  SendScintilla(SCI_APPENDTEXT, bytes.size(), bytes.data());
  SendScintilla(SCI_SETUNDOCOLLECTION, 1l);
  SendScintilla(SCI_SETMODEVENTMASK, events);
  m_lexer->Forget();
  KeepLongLineLayouts(bytes);
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  SendScintilla(SCI_SETSAVEPOINT);
  SetCaretOffset(0);
}

void CCustomEditCtrl::KeepLongLineLayouts(const std::string &bytes) {
  // Laying out a line takes the component about half a second per
  // megabyte, again whenever the line comes back into view: a script with
  // such a line keeps the layouts of every line shown once.
  size_t longest = 0;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = std::min(bytes.find('\n', start), bytes.size());
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  SendScintilla(SCI_SETLAYOUTCACHE, long(longest > kLongLineBytes ? SC_CACHE_DOCUMENT : SC_CACHE_PAGE));
}

std::string CCustomEditCtrl::GetRawText() const {
  const auto length = size_t(SendScintilla(SCI_GETLENGTH));
  const auto *bytes = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  return bytes ? std::string(bytes, length) : std::string();
}

std::string_view CCustomEditCtrl::RawBytes() const {
  const auto length = size_t(SendScintilla(SCI_GETLENGTH));
  const auto *bytes = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  return bytes ? std::string_view(bytes, length) : std::string_view();
}

std::string_view CCustomEditCtrl::Bytes(int start, int end) const {
  // Only this stretch is made contiguous: the component's gap is not moved
  // across a big script for a line.
  if (end <= start)
    return {};
  const auto *bytes = reinterpret_cast<const char *>(
      SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(start), long(end - start)));
  return bytes ? std::string_view(bytes, size_t(end - start)) : std::string_view();
}

std::string CCustomEditCtrl::GetLineBytes(int line) const {
  if (line < 0 || line >= GetLineCount())
    return {};
  const int start = GetLineStart(line);
  const int end = line + 1 < GetLineCount() ? GetLineStart(line + 1) : int(SendScintilla(SCI_GETLENGTH));
  return std::string(Bytes(start, end));
}

std::string CCustomEditCtrl::GetLineBytesBefore(int offset) const {
  const int line = int(SendScintilla(SCI_LINEFROMPOSITION, long(offset)));
  return std::string(Bytes(GetLineStart(line), offset));
}

int CCustomEditCtrl::GetLineCount() const { return int(SendScintilla(SCI_GETLINECOUNT)); }

int CCustomEditCtrl::GetCaretOffset() const { return int(SendScintilla(SCI_GETCURRENTPOS)); }

int CCustomEditCtrl::GetCaretLine() const {
  return int(SendScintilla(SCI_LINEFROMPOSITION, long(GetCaretOffset())));
}

void CCustomEditCtrl::SetCaretOffset(int offset) { SendScintilla(SCI_GOTOPOS, long(offset)); }

int CCustomEditCtrl::GetLineStart(int line) const {
  return int(SendScintilla(SCI_POSITIONFROMLINE, long(line)));
}

std::string CCustomEditCtrl::GetWordAt(int position) const {
  if (position < 0 || position > int(SendScintilla(SCI_GETLENGTH)))
    return {};
  // A word does not cross a line end (a delimiter): its line is read in
  // place, a big script is not copied for every tip.
  const int line = int(SendScintilla(SCI_LINEFROMPOSITION, long(position)));
  const int lineStart = GetLineStart(line);
  const std::string_view text = Bytes(lineStart, int(SendScintilla(SCI_GETLINEENDPOSITION, long(line))));
  const SEditorSettings &settings = GetEditorSettings();
  size_t start = size_t(position - lineStart);
  if (start > text.size())
    return {};
  while (start > 0 && !settings.IsDelimiter(text[start - 1]))
    --start;
  size_t end = size_t(position - lineStart);
  while (end < text.size() && !settings.IsDelimiter(text[end]))
    ++end;
  return std::string(text.substr(start, end - start));
}

//===----------------------------------------------------------------------===//
// Markers
//===----------------------------------------------------------------------===//

bool CCustomEditCtrl::HasMarker(int line, uint32_t type) const {
  if (line < 0 || line >= GetLineCount())
    return false;
  return (unsigned(SendScintilla(SCI_MARKERGET, long(line))) & MaskOf(type)) != 0;
}

bool CCustomEditCtrl::ToggleMarker(int line, uint32_t type) {
  if (HasMarker(line, type)) {
    DeleteMarker(line, type);
    return false;
  }
  SetMarker(line, type);
  return HasMarker(line, type);
}

void CCustomEditCtrl::SetMarker(int line, uint32_t type) {
  const int number = NumberOf(type);
  if (number < 0 || line < 0 || line >= GetLineCount())
    return;
  if (type == kCurrentLine) {
    markerDeleteAll(kCurrentLineNumber);
    m_currentLine = line;
  }
  if (!HasMarker(line, type))
    markerAdd(line, number);
  if (type == kBreakpointLine)
    ScheduleBreakpointText();
}

void CCustomEditCtrl::DeleteMarker(int line, uint32_t type) {
  const int number = NumberOf(type);
  if (number < 0 || line < 0 || line >= GetLineCount())
    return;
  markerDelete(line, number);
  if (type == kCurrentLine && line == m_currentLine)
    m_currentLine = -1;
  if (type == kBreakpointLine)
    ScheduleBreakpointText();
}

void CCustomEditCtrl::DeleteAllMarkers(uint32_t types) {
  for (uint32_t type : {kBookmark, kBreakpoint, kBreakpointLine, kCurrentLine})
    if (types & type)
      markerDeleteAll(NumberOf(type));
  if (types & kCurrentLine)
    m_currentLine = -1;
  if (types & kBreakpointLine)
    ScheduleBreakpointText();
}

std::vector<int> CCustomEditCtrl::GetMarkerLines(uint32_t type) const {
  std::vector<int> lines;
  const long mask = long(MaskOf(type));
  for (long line = SendScintilla(SCI_MARKERNEXT, 0ul, mask); line >= 0;
       line = SendScintilla(SCI_MARKERNEXT, static_cast<unsigned long>(line + 1), mask))
    lines.push_back(int(line));
  return lines;
}

int CCustomEditCtrl::FindMarker(int line, uint32_t type, bool forward) const {
  const std::vector<int> lines = GetMarkerLines(type);
  if (lines.empty())
    return -1;
  if (forward) {
    auto next = std::upper_bound(lines.begin(), lines.end(), line);
    return next == lines.end() ? lines.front() : *next;
  }
  auto previous = std::lower_bound(lines.begin(), lines.end(), line);
  return previous == lines.begin() ? lines.back() : *(previous - 1);
}

void CCustomEditCtrl::OnModified(int position, int type, const char *text, int length) {
  if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)) || length <= 0)
    return;
  if (type & SC_MOD_BEFOREDELETE) {
    DropDeletedBreakpoints(position, length);
    if (SendScintilla(SCI_LINEFROMPOSITION, long(position)) != SendScintilla(SCI_LINEFROMPOSITION, long(position + length)))
      m_linesEdited = true;
  } else if (!text || std::string_view(text, size_t(length)).find_first_of("\r\n") != std::string_view::npos) {
    m_linesEdited = true;
  }
  Q_EMIT TextEdited();
  // The edit is made when this returns: what follows it waits for the end
  // of the command (one run for all the edits of a replace-all).
  if (!std::exchange(m_afterEditsQueued, true))
    QMetaObject::invokeMethod(this, &CCustomEditCtrl::AfterEdits, Qt::QueuedConnection);
}

void CCustomEditCtrl::AfterEdits() {
  m_afterEditsQueued = false;
  const bool linesEdited = std::exchange(m_linesEdited, false);
  if (linesEdited)
    KeepCurrentLine();
  const bool anyBreakpoint = SendScintilla(SCI_MARKERNEXT, 0ul, long(MaskOf(kBreakpoint))) >= 0;
  if (anyBreakpoint)
    ScheduleBreakpointText();
  // Lines came or went: the breakpoints below moved (or went with them).
  if (std::exchange(m_breakpointsDropped, false) || (linesEdited && anyBreakpoint))
    Q_EMIT BreakpointLinesChanged();
}

void CCustomEditCtrl::DropDeletedBreakpoints(int position, int length) {
  const int end = position + length;
  const int lines = GetLineCount();
  const int docLength = int(SendScintilla(SCI_GETLENGTH));
  for (int line = int(SendScintilla(SCI_LINEFROMPOSITION, long(position))); line < lines; ++line) {
    const int start = GetLineStart(line);
    if (start > end)
      break;
    // A line goes when its text and a line end next to it are deleted: its
    // own, or the one before the last line.
    const bool ownEnd = line + 1 < lines && start >= position && GetLineStart(line + 1) <= end;
    const bool lastLine = line + 1 == lines && start > position && docLength <= end;
    if (ownEnd || lastLine) {
      if (HasMarker(line, kBreakpoint))
        m_breakpointsDropped = true;
      markerDelete(line, kBreakpointNumber);
      markerDelete(line, kBreakpointLineNumber);
    }
  }
}

void CCustomEditCtrl::KeepCurrentLine() {
  if (m_currentLine < 0)
    return;
  markerDeleteAll(kCurrentLineNumber);
  if (m_currentLine < GetLineCount())
    markerAdd(m_currentLine, kCurrentLineNumber);
}

void CCustomEditCtrl::ScheduleBreakpointText() {
  if (m_breakpointTextPending)
    return;
  m_breakpointTextPending = true;
  QMetaObject::invokeMethod(this, [this] { RefreshBreakpointText(); }, Qt::QueuedConnection);
}

void CCustomEditCtrl::RefreshBreakpointText() {
  m_breakpointTextPending = false;
  SendScintilla(SCI_SETINDICATORCURRENT, kBreakpointTextIndicator);
  SendScintilla(SCI_INDICATORCLEARRANGE, 0ul, SendScintilla(SCI_GETLENGTH));
  for (int line : GetMarkerLines(kBreakpointLine)) {
    const int start = GetLineStart(line);
    const int end = int(SendScintilla(SCI_GETLINEENDPOSITION, long(line)));
    if (end > start)
      SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start), long(end - start));
  }
}

//===----------------------------------------------------------------------===//
// Outline, margins, fonts
//===----------------------------------------------------------------------===//

void CCustomEditCtrl::GoToLine(int line) {
  const int index = std::clamp(line - 1, 0, std::max(0, GetLineCount() - 1));
  SendScintilla(SCI_ENSUREVISIBLE, long(index));
  SetCaretOffset(GetLineStart(index));
  ensureLineVisible(index);
  viewport()->update();
}

void CCustomEditCtrl::CollapseAll() {
  SendScintilla(SCI_COLOURISE, 0ul, -1l);
  for (int line = 0; line < GetLineCount(); ++line)
    if (IsFoldHeader(line) && SendScintilla(SCI_GETFOLDEXPANDED, long(line)) != 0)
      SendScintilla(SCI_TOGGLEFOLDSHOWTEXT, long(line), CollapsedText(line).c_str());
}

bool CCustomEditCtrl::IsFoldHeader(int line) {
  return (SendScintilla(SCI_GETFOLDLEVEL, long(line)) & SC_FOLDLEVELHEADERFLAG) != 0;
}

std::string CCustomEditCtrl::CollapsedText(int line) {
  const QString first = text(line).trimmed();
  return first.startsWith("#region") ? "#region" : "...";
}

void CCustomEditCtrl::MarkCollapsed(int line) {
  if (!IsFoldHeader(line) || SendScintilla(SCI_GETFOLDEXPANDED, long(line)) != 0)
    return;
  // The block was just collapsed without a text: opened and collapsed again
  // with one (the text is kept with the line).
  const std::string shown = CollapsedText(line);
  SendScintilla(SCI_TOGGLEFOLDSHOWTEXT, long(line), shown.c_str());
  SendScintilla(SCI_TOGGLEFOLDSHOWTEXT, long(line), shown.c_str());
}

void CCustomEditCtrl::ShowLineNumbers(bool show) {
  setMarginWidth(kLineNumberMargin, show ? kLineNumberWidth : 0);
}

void CCustomEditCtrl::EnableOutlining() {
  setFolding(BoxedTreeFoldStyle, kOutlineMargin);
  setMarginWidth(kOutlineMargin, kOutlineWidth);
  SendScintilla(SCI_SETAUTOMATICFOLD, long(SC_AUTOMATICFOLD_SHOW | SC_AUTOMATICFOLD_CHANGE));
  // A collapsed block shows what it hides after its first line, boxed. The
  // outline of the text not shown yet is found while the window waits for
  // input (idle styling).
  SendScintilla(SCI_FOLDDISPLAYTEXTSETSTYLE, long(SC_FOLDDISPLAYTEXT_BOXED));
  // The outline's notices were asked for again.
  LimitModifiedNotices();
}

void CCustomEditCtrl::LimitModifiedNotices() {
  // The component tells of a change whose kind or whose way (typed, undone,
  // redone, ...) is in the mask; only kinds are put in it. The lexer's
  // per-line states, fold levels and styling are nobody's notice: each
  // would be a signal for every line coloured (the component shows the
  // lines of changed blocks itself, SC_AUTOMATICFOLD_CHANGE). Insertions
  // and deletions are followed through the notices that come before them:
  // on those that come after them, the component's support for assistive
  // tools counts every character from the start of the text to the edit (a
  // third of a second at the end of a 50 MB script).
  constexpr long kNotWanted = SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT | SC_MOD_CHANGESTYLE | SC_MOD_CHANGEFOLD |
                              SC_MOD_CHANGELINESTATE | SC_MOD_INSERTCHECK | SC_PERFORMED_USER |
                              SC_PERFORMED_UNDO | SC_PERFORMED_REDO | SC_MULTISTEPUNDOREDO |
                              SC_LASTSTEPINUNDOREDO | SC_MULTILINEUNDOREDO | SC_STARTACTION;
  SendScintilla(SCI_SETMODEVENTMASK, long(SC_MODEVENTMASKALL) & ~kNotWanted);
}

QFont CCustomEditCtrl::EditorFont() const {
  const QFontInfo shown(m_font);
  QFont font = m_font;
  font.setFamily(shown.family());
  font.setStyleName(shown.styleName()); // a font dialog selects this style
  font.setPointSizeF(shown.pointSizeF());
  return font;
}

void CCustomEditCtrl::SetEditorFont(const QFont &font) {
  m_font = font;
  m_lexer->setFont(font);
  m_lexer->setDefaultFont(font);
  setMarginsFont(font);
}

void CCustomEditCtrl::SetTextColour(const QColor &colour) {
  if (!colour.isValid())
    return;
  m_lexer->setColor(colour, 0);
}

QColor CCustomEditCtrl::TextColour() const { return m_lexer->color(0); }


//===----------------------------------------------------------------------===//
// Tool tips and member lists
//===----------------------------------------------------------------------===//

void CCustomEditCtrl::ShowTip(const std::string &text, const QPoint &where) {
  m_shownTip = text;
  if (text.empty())
    QToolTip::hideText();
  else
    QToolTip::showText(where, QString::fromUtf8(text.data(), qsizetype(text.size())), this);
}

void CCustomEditCtrl::RequestTipAt(int position, const QPoint &where) {
  const std::string word = GetWordAt(position);
  if (word.empty())
    return;
  const CSymbolTable &symbols = SymbolTable();
  if (auto found = symbols.find(word); found != symbols.end()) {
    ShowTip(found->second, where);
    return;
  }
  Q_EMIT ValueTipWanted(word, where);
}

void CCustomEditCtrl::OnDwellStart(int position, int x, int y) {
  if (position < 0)
    return;
  RequestTipAt(position, viewport()->mapToGlobal(QPoint(x, y)));
}

void CCustomEditCtrl::OnCharAdded(int ch) {
  if (!m_memberLists || ch <= 0 ||
      GetEditorSettings().intelliSenseChars.find(char(ch)) == std::string::npos)
    return;
  const int caret = GetCaretOffset();
  const SMemberListOffer offer = MemberListFor(GetLineBytesBefore(caret), MemberListTable());
  if (offer.dotBecomesArrow) {
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(caret - 1), long(caret));
    SendScintilla(SCI_REPLACESEL, 0ul, "->");
  }
  if (offer.members)
    ShowMemberList(*offer.members);
}

void CCustomEditCtrl::ShowMemberList(const std::vector<SMember> &members) {
  std::vector<SMember> sorted = members;
  std::sort(sorted.begin(), sorted.end(), [](const SMember &a, const SMember &b) {
    return QString::fromStdString(a.name).compare(QString::fromStdString(b.name),
                                                  Qt::CaseInsensitive) < 0;
  });
  std::string list;
  m_shownMembers.clear();
  for (const SMember &member : sorted) {
    if (!list.empty())
      list.push_back(' ');
    list += member.name + "?" + std::to_string(member.image);
    m_shownMembers.push_back(member.name);
  }
  SendScintilla(SCI_AUTOCSETIGNORECASE, 1l);
  SendScintilla(SCI_AUTOCSHOW, 0ul, list.c_str());
}

//===----------------------------------------------------------------------===//
// Mouse
//===----------------------------------------------------------------------===//

void CCustomEditCtrl::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton || !(event->modifiers() & Qt::ShiftModifier) ||
      event->position().x() < marginWidth(kMarkerMargin) + marginWidth(kLineNumberMargin) +
                                  marginWidth(kOutlineMargin)) {
    QsciScintilla::mousePressEvent(event);
    return;
  }
  if (!hasFocus())
    setFocus(Qt::MouseFocusReason);
  const QPoint point = event->position().toPoint();
  const int clicked = int(SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(point.x()),
                                        long(point.y())));
  // The selection runs from the caret to the clicked character; the caret
  // stays.
  const int caret = GetCaretOffset();
  SendScintilla(SCI_SETSEL, static_cast<unsigned long>(clicked), long(caret));
  if (clicked != m_lastShiftClick) {
    viewport()->update();
    m_lastShiftClick = clicked;
  }
  event->accept();
}

void CCustomEditCtrl::mouseDoubleClickEvent(QMouseEvent *event) {
  const QPoint point = event->position().toPoint();
  if (m_marginBreakpoints && event->button() == Qt::LeftButton && point.x() >= 0 &&
      point.x() < marginWidth(kMarkerMargin)) {
    const int line = lineAt(QPoint(marginWidth(kMarkerMargin) + marginWidth(kLineNumberMargin) +
                                       marginWidth(kOutlineMargin) + 1,
                                   point.y()));
    if (line >= 0) {
      SetCaretOffset(GetLineStart(line));
      Q_EMIT MarginDoubleClicked(line);
    }
  }
  QsciScintilla::mouseDoubleClickEvent(event);
}

void CCustomEditCtrl::contextMenuEvent(QContextMenuEvent *event) {
  QMenu menu(this);
  menu.setObjectName("editContextMenu");
  QAction *cutAction = menu.addAction("Cu&t", this, &QsciScintilla::cut);
  QAction *copyAction = menu.addAction("&Copy", this, &QsciScintilla::copy);
  menu.addAction("&Paste", this, &QsciScintilla::paste);
  cutAction->setEnabled(hasSelectedText() && !isReadOnly());
  copyAction->setEnabled(hasSelectedText());
  menu.exec(event->globalPos());
}
