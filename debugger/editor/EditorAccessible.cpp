//===- EditorAccessible.cpp - The script editor for assistive tools -------===//

#include "debugger/editor/EditorAccessible.h"

#include "debugger/editor/CustomEditCtrl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QByteArray>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace {

using B = QsciScintillaBase;

/// Sends \p message with two numbers to \p editor's component.
long Send(const CCustomEditCtrl &editor, unsigned message, long first = 0, long second = 0) {
  // The component takes its first argument unsigned and its second signed, so the cast picks that
  // overload of SendScintilla.
  return editor.SendScintilla(message, static_cast<unsigned long>(first), second);
}

// Decides how offsets are counted: in UTF-8 a character can take several bytes, otherwise one byte
// is one character and positions equal offsets.
bool IsUtf8(const CCustomEditCtrl &editor) { return Send(editor, B::SCI_GETCODEPAGE) == B::SC_CP_UTF8; }

// In bytes, not in characters; EditorTextOffset turns it into the count that assistive tools see.
int Length(const CCustomEditCtrl &editor) { return int(Send(editor, B::SCI_GETLENGTH)); }

/// The component keeps the lines' offsets in UTF-16 code units from now on
/// (counting them once); it keeps them up to date as the text changes.
void KeepLineOffsets(const CCustomEditCtrl &editor) {
  // This runs before each conversion in UTF-8 text, so the flag is tested first and the index is
  // asked for once rather than on every call.
  if (!(Send(editor, B::SCI_GETLINECHARACTERINDEX) & B::SC_LINECHARACTERINDEX_UTF16))
    Send(editor, B::SCI_ALLOCATELINECHARACTERINDEX, B::SC_LINECHARACTERINDEX_UTF16);
}

/// The offset of the start of \p line.
long LineOffset(const CCustomEditCtrl &editor, long line) {
  // Needs the index, so KeepLineOffsets has to run before this.
  return Send(editor, B::SCI_INDEXPOSITIONFROMLINE, line, B::SC_LINECHARACTERINDEX_UTF16);
}

/// The bytes [\p start, \p end) as text.
QString Text(const CCustomEditCtrl &editor, int start, int end) {
  // Empty and reversed ranges end here, which also keeps the buffer size below from being computed
  // from a negative number.
  if (end <= start)
    return {};
  // One byte more than the range, because the component writes a terminating zero after the text.
  std::vector<char> bytes(size_t(end - start) + 1);
  editor.SendScintilla(B::SCI_GETTEXTRANGE, long(start), long(end), bytes.data());
  // The length is passed explicitly so that a zero byte inside the script does not cut the string
  // short.
  return IsUtf8(editor) ? QString::fromUtf8(bytes.data(), end - start)
                        : QString::fromLatin1(bytes.data(), end - start);
}

/// The editor's text as an editable text of assistive tools.
class CEditorAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
  explicit CEditorAccessible(CCustomEditCtrl *editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

  // Qt asks here for the text interfaces. With several base classes each one sits at its own
  // address within the object, so the cast to the exact base must come before the pointer turns
  // into void*.
  void *interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface)
      return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = Editor().isReadOnly();
    state.editable = !state.readOnly;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  // The value of the control is the whole script, read and converted anew on each request; other
  // kinds of text, such as name or description, come from the widget.
  QString text(QAccessible::Text which) const override {
    if (which == QAccessible::Value)
      return Text(Editor(), 0, Length(Editor()));
    return QAccessibleWidget::text(which);
  }

  // The text.
  int characterCount() const override { return EditorTextOffset(Editor(), Length(Editor())); }

  // Both offsets are converted to byte positions, which also brings them into the text's range; a
  // reversed pair gives an empty string.
  QString text(int startOffset, int endOffset) const override {
    return Text(Editor(), EditorTextPosition(Editor(), startOffset), EditorTextPosition(Editor(), endOffset));
  }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                       int *endOffset) const override {
    Segment(offset, boundary, *startOffset, *endOffset);
    return text(*startOffset, *endOffset);
  }

  // Finds the stretch that holds the offset, then the one that holds the character just before it.
  // By words in "ab cd", offset 3 lies in [3, 5), and offset 2 then gives [2, 3), the blank: gaps
  // between words count as stretches too.
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                           int *endOffset) const override {
    int start = 0, end = 0;
    Segment(offset, boundary, start, end);
    // The first stretch has nothing before it; the answer is an empty range at 0.
    if (start <= 0) {
      *startOffset = *endOffset = 0;
      return {};
    }
    Segment(start - 1, boundary, *startOffset, *endOffset);
    return text(*startOffset, *endOffset);
  }

  // The end of a stretch is exclusive, so it is itself an offset in the following one. By words in
  // "ab cd", offset 0 gives [0, 2), and offset 2 then gives [2, 3).
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                          int *endOffset) const override {
    int start = 0, end = 0;
    Segment(offset, boundary, start, end);
    const int count = characterCount();
    if (end >= count) {
      *startOffset = *endOffset = count;
      return {};
    }
    Segment(end, boundary, *startOffset, *endOffset);
    return text(*startOffset, *endOffset);
  }

  // The caret and the selections.
  int cursorPosition() const override {
    return EditorTextOffset(Editor(), int(Send(Editor(), B::SCI_GETCURRENTPOS)));
  }
  // Going to a position also drops the selection and scrolls the caret into view.
  void setCursorPosition(int position) override {
    Send(Editor(), B::SCI_GOTOPOS, EditorTextPosition(Editor(), position));
  }

  // The component has at least one selection, which is just the caret when nothing is selected.
  // That case is reported as 0, so the methods below cannot take this count for the component's
  // own.
  int selectionCount() const override {
    return Send(Editor(), B::SCI_GETSELECTIONEMPTY) ? 0 : int(Send(Editor(), B::SCI_GETSELECTIONS));
  }
  void selection(int index, int *startOffset, int *endOffset) const override {
    *startOffset = *endOffset = 0;
    // A bad index leaves the empty range at 0 set above.
    if (index < 0 || index >= selectionCount())
      return;
    *startOffset = EditorTextOffset(Editor(), int(Send(Editor(), B::SCI_GETSELECTIONNSTART, index)));
    *endOffset = EditorTextOffset(Editor(), int(Send(Editor(), B::SCI_GETSELECTIONNEND, index)));
  }
  // With nothing selected, the caret's empty selection is replaced; adding to it would leave it
  // behind as an extra entry. Both messages take the caret first and the anchor second, so the
  // caret ends up at endOffset.
  void addSelection(int startOffset, int endOffset) override {
    const long anchor = EditorTextPosition(Editor(), startOffset);
    const long caret = EditorTextPosition(Editor(), endOffset);
    if (selectionCount() == 0)
      Send(Editor(), B::SCI_SETSELECTION, caret, anchor);
    else
      Send(Editor(), B::SCI_ADDSELECTION, caret, anchor);
  }
  void removeSelection(int index) override {
    if (index < 0 || index >= selectionCount())
      return;
    // The component does not drop its last selection, so that one is collapsed to the caret
    // instead.
    if (Send(Editor(), B::SCI_GETSELECTIONS) > 1)
      Send(Editor(), B::SCI_DROPSELECTIONN, index);
    else
      Send(Editor(), B::SCI_SETEMPTYSELECTION, Send(Editor(), B::SCI_GETCURRENTPOS));
  }
  void setSelection(int index, int startOffset, int endOffset) override {
    // The lower bound of 1 lets index 0 through when nothing is selected, since the caret's empty
    // selection can be stretched into a real one.
    if (index < 0 || index >= std::max(1, selectionCount()))
      return;
    Send(Editor(), B::SCI_SETSELECTIONNANCHOR, index, EditorTextPosition(Editor(), startOffset));
    Send(Editor(), B::SCI_SETSELECTIONNCARET, index, EditorTextPosition(Editor(), endOffset));
  }

  // Where the text is shown.
  QRect characterRect(int offset) const override {
    const long position = EditorTextPosition(Editor(), offset);
    const int x = int(Send(Editor(), B::SCI_POINTXFROMPOSITION, 0, position));
    const int y = int(Send(Editor(), B::SCI_POINTYFROMPOSITION, 0, position));
    const long next = Send(Editor(), B::SCI_POSITIONAFTER, position);
    // The width is the distance to the next character's left edge. At a line's end the next
    // position is on the following line, further left, and the difference can be negative; at the
    // end of the text it is 0. The result is raised to at least 1 below.
    const int width = next > position ? int(Send(Editor(), B::SCI_POINTXFROMPOSITION, 0, next)) - x : 0;
    const int height = int(Send(Editor(), B::SCI_TEXTHEIGHT, Send(Editor(), B::SCI_LINEFROMPOSITION, position)));
    return QRect(Editor().viewport()->mapToGlobal(QPoint(x, y)), QSize(std::max(width, 1), height));
  }
  // Takes a point on the screen, as characterRect gives one; -1 means that no text is close to it.
  int offsetAtPoint(const QPoint &point) const override {
    const QPoint local = Editor().viewport()->mapFromGlobal(point);
    const long position = Send(Editor(), B::SCI_POSITIONFROMPOINTCLOSE, local.x(), local.y());
    return position < 0 ? -1 : EditorTextOffset(Editor(), int(position));
  }
  void scrollToSubstring(int startIndex, int endIndex) override {
    // The second argument is the end the component favours when the range does not fit in the
    // view, so the start of the substring is passed there.
    Send(Editor(), B::SCI_SCROLLRANGE, EditorTextPosition(Editor(), endIndex),
         EditorTextPosition(Editor(), startIndex));
  }
  // No formatting is reported: the answer is an empty string for an empty range at the offset.
  QString attributes(int offset, int *startOffset, int *endOffset) const override {
    *startOffset = *endOffset = offset;
    return {};
  }

  // Editing.
  void deleteText(int startOffset, int endOffset) override {
    if (Editor().isReadOnly())
      return;
    const long start = EditorTextPosition(Editor(), startOffset);
    const long end = EditorTextPosition(Editor(), endOffset);
    // The message takes a length, not an end position. Empty and reversed ranges delete nothing.
    if (end > start)
      Send(Editor(), B::SCI_DELETERANGE, start, end - start);
  }
  void insertText(int offset, const QString &text) override {
    if (Editor().isReadOnly())
      return;
    // Held in a local so that the pointer passed on stays valid during the call.
    const QByteArray bytes = Bytes(text);
    Editor().SendScintilla(B::SCI_INSERTTEXT, static_cast<unsigned long>(EditorTextPosition(Editor(), offset)),
                           bytes.constData());
  }
  void replaceText(int startOffset, int endOffset, const QString &text) override {
    if (Editor().isReadOnly())
      return;
    const QByteArray bytes = Bytes(text);
    // The replacement works on the component's target range, not on the selection, so the target
    // has to be set first.
    Send(Editor(), B::SCI_SETTARGETRANGE, EditorTextPosition(Editor(), startOffset),
         EditorTextPosition(Editor(), endOffset));
    Editor().SendScintilla(B::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
  }

private:
  // The cast holds because EditorInterface creates this object for a CCustomEditCtrl and nothing
  // else.
  CCustomEditCtrl &Editor() const { return *static_cast<CCustomEditCtrl *>(widget()); }

  // The counterpart of Text: the encoding follows the code page, so what is inserted matches the
  // bytes around it.
  QByteArray Bytes(const QString &text) const { return IsUtf8(Editor()) ? text.toUtf8() : text.toLatin1(); }

  /// The stretch [\p start, \p end) of the kind \p boundary that holds
  /// \p offset: looked for in its line only, so that no big text is read.
  void Segment(int offset, QAccessible::TextBoundaryType boundary, int &start, int &end) const {
    const int count = characterCount();
    // The count itself is allowed, as the caret may stand behind the last character.
    offset = std::clamp(offset, 0, count);
    if (boundary == QAccessible::NoBoundary) {
      start = 0;
      end = count;
      return;
    }
    // Lines are looked up by byte position, so the offset is converted first and the line's bounds
    // are converted back below.
    const long line = Send(Editor(), B::SCI_LINEFROMPOSITION, EditorTextPosition(Editor(), offset));
    const int lineStart = int(Send(Editor(), B::SCI_POSITIONFROMLINE, line));
    const int lineEnd = int(Send(Editor(), B::SCI_POSITIONFROMLINE, line + 1));
    const int firstOffset = EditorTextOffset(Editor(), lineStart);
    // The line reaches to the start of the next one and so includes its line end: "ab\ncd" has the
    // lines [0, 3) and [3, 5). When the next start is not past this one, as on an empty last line,
    // the end of the text is taken.
    const int lastOffset = EditorTextOffset(Editor(), lineEnd > lineStart ? lineEnd : Length(Editor()));
    if (boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary) {
      start = firstOffset;
      end = lastOffset;
      return;
    }
    const QString lineText = Text(Editor(), lineStart, EditorTextPosition(Editor(), lastOffset));
    // Whole text, lines and paragraphs were answered above; what is neither character nor word is
    // treated as a sentence. Sentences are therefore cut at line ends.
    const QTextBoundaryFinder::BoundaryType kind =
        boundary == QAccessible::CharBoundary   ? QTextBoundaryFinder::Grapheme
        : boundary == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                : QTextBoundaryFinder::Sentence;
    QTextBoundaryFinder finder(kind, lineText);
    // The finder counts in UTF-16 units from the line's start, the same units as the offsets, so a
    // subtraction is enough.
    const int local = std::min(offset - firstOffset, int(lineText.size()));
    finder.setPosition(local);
    int from = local;
    // An offset already on a boundary starts its own stretch; stepping back from there would give
    // the stretch before it.
    if (!finder.isAtBoundary())
      from = int(finder.toPreviousBoundary());
    // Stepping back moved the finder, so it is set again before looking forward. In a line "foo
    // bar" that starts at offset 10, offset 15 is local 5: the boundaries are 4 and 7, and the
    // result is [14, 17).
    finder.setPosition(local);
    int to = int(finder.toNextBoundary());
    if (from < 0)
      from = 0;
    // The finder answers -1 when no boundary follows, as at the end of the last line; the stretch
    // then ends with the line's text.
    if (to < 0)
      to = int(lineText.size());
    start = firstOffset + from;
    end = firstOffset + to;
  }
};

// Qt calls this with class names and objects of all kinds; null tells it to look elsewhere. An
// interface returned here belongs to Qt from then on.
QAccessibleInterface *EditorInterface(const QString &className, QObject *object) {
  if (className == QLatin1String("CCustomEditCtrl"))
    if (auto *editor = qobject_cast<CCustomEditCtrl *>(object))
      return new CEditorAccessible(editor);
  return nullptr;
}

} // namespace

void InstallEditorAccessibility() {
  // ReportEditorChanges calls this for each editor; the static's initialiser runs once, so the
  // factory is installed a single time.
  static const bool installed = [] {
    QAccessible::installFactory(EditorInterface);
    return true;
  }();
  (void)installed;
}

void ReportEditorChanges(CCustomEditCtrl &editor) {
  InstallEditorAccessibility();
  // The editor is also the context object of the connections, so they end with it and the captured
  // reference does not outlive it.
  QObject::connect(&editor, &QsciScintilla::cursorPositionChanged, &editor, [&editor](int, int) {
    // Tested first in each handler, so that without an assistive tool no offsets are counted while
    // the user types.
    if (!QAccessible::isActive())
      return;
    QAccessibleTextCursorEvent event(&editor, EditorTextOffset(editor, int(Send(editor, B::SCI_GETCURRENTPOS))));
    QAccessible::updateAccessibility(&event);
  });
  QObject::connect(&editor, &QsciScintilla::selectionChanged, &editor, [&editor] {
    if (!QAccessible::isActive())
      return;
    QAccessibleTextSelectionEvent event(&editor, EditorTextOffset(editor, int(Send(editor, B::SCI_GETSELECTIONSTART))),
                                        EditorTextOffset(editor, int(Send(editor, B::SCI_GETSELECTIONEND))));
    // The event by itself puts the caret at the selection's end. In a selection drawn backwards
    // from 8 to 3 the caret is at 3, so it is set explicitly.
    event.setCursorPosition(EditorTextOffset(editor, int(Send(editor, B::SCI_GETCURRENTPOS))));
    QAccessible::updateAccessibility(&event);
  });
  // The editor follows insertions and deletions through the notices that
  // come before them; what a tool hears of them is sent after the edit.
  QObject::connect(&editor, &QsciScintillaBase::SCN_MODIFIED, &editor,
                   [&editor](int position, int type, const char *text, int length, int, int, int, int, int, int) {
                     const bool inserted = type & B::SC_MOD_BEFOREINSERT;
                     // Other notices, and those that carry no bytes, are of no interest here.
                     if (!QAccessible::isActive() || !(inserted || (type & B::SC_MOD_BEFOREDELETE)) || length <= 0)
                       return;
                     // Offset and text are taken now, while the document is still unchanged:
                     // deleted text could not be read later, and the pointer to inserted text is
                     // good just for this notice. The queued call gets copies of both.
                     const int offset = EditorTextOffset(editor, position);
                     const QString changed =
                         !inserted       ? Text(editor, position, position + length)
                         : !text         ? QString()
                         : IsUtf8(editor) ? QString::fromUtf8(text, length)
                                          : QString::fromLatin1(text, length);
                     // Dropped with the editor.
                     QMetaObject::invokeMethod(
                         &editor,
                         [&editor, offset, changed, inserted] {
                           if (inserted) {
                             QAccessibleTextInsertEvent event(&editor, offset, changed);
                             QAccessible::updateAccessibility(&event);
                           } else {
                             QAccessibleTextRemoveEvent event(&editor, offset, changed);
                             QAccessible::updateAccessibility(&event);
                           }
                         },
                         Qt::QueuedConnection);
                   });
}

int EditorTextOffset(const CCustomEditCtrl &editor, int position) {
  // Positions outside the text count as its start or end.
  position = std::clamp(position, 0, Length(editor));
  if (!IsUtf8(editor))
    return position;
  KeepLineOffsets(editor);
  const long line = Send(editor, B::SCI_LINEFROMPOSITION, position);
  const long start = Send(editor, B::SCI_POSITIONFROMLINE, line);
  return int(LineOffset(editor, line) + Send(editor, B::SCI_COUNTCODEUNITS, start, position));
}

int EditorTextPosition(const CCustomEditCtrl &editor, int offset) {
  const int length = Length(editor);
  if (offset <= 0)
    return 0;
  if (!IsUtf8(editor))
    return std::min(offset, length);
  KeepLineOffsets(editor);
  const long line = Send(editor, B::SCI_LINEFROMINDEXPOSITION, offset, B::SC_LINECHARACTERINDEX_UTF16);
  const long start = Send(editor, B::SCI_POSITIONFROMLINE, line);
  const long within = offset - LineOffset(editor, line);
  // An offset at a line's start is answered here; the last test below takes a position that is not
  // past the start to mean the end of the text.
  if (within <= 0)
    return int(start);
  const long position = Send(editor, B::SCI_POSITIONRELATIVECODEUNITS, start, within);
  // Past the end of the text the component answers 0.
  return position > start ? int(position) : length;
}
