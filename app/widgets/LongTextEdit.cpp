//===- LongTextEdit.cpp - A plain text editor for texts of any size -------===//

#include "app/widgets/LongTextEdit.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

/// How long one step of showing, pasting, reading back or letting go of a
/// text may take.
constexpr qint64 kStepMs = 25;
/// The characters one insertion of a step takes.
constexpr qsizetype kPieceChars = 16 * 1024;

/// \p text with the CRs of CR LF line breaks and every \p dropped character
/// (none when null) taken out, in one pass over the characters in place;
/// \p text itself when it has neither (QString::replace and remove take
/// seconds over the line breaks of 50 MB).
QString WithoutCrAnd(QString text, QChar dropped = QChar()) {
  const qsizetype cr = text.indexOf(QLatin1Char('\r'));
  const qsizetype drop = dropped.isNull() ? -1 : text.indexOf(dropped);
  if (cr < 0 && drop < 0)
    return text;
  const qsizetype first = cr < 0 ? drop : drop < 0 ? cr : std::min(cr, drop);
  QChar *data = text.data();
  const qsizetype size = text.size();
  qsizetype kept = first;
  for (qsizetype i = first; i < size; ++i) {
    const QChar ch = data[i];
    if (!dropped.isNull() && ch == dropped)
      continue;
    if (ch == QLatin1Char('\r') && i + 1 < size && data[i + 1] == QLatin1Char('\n'))
      continue;
    data[kept++] = ch;
  }
  text.truncate(kept);
  return text;
}

/// \p text (UTF-8, CR LF or LF line breaks) with LF line breaks.
QString EditorForm(const std::string &text) {
  return WithoutCrAnd(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

} // namespace

CLongTextEdit::CLongTextEdit(QWidget *parent) : QPlainTextEdit(parent) {
  connect(document(), &QTextDocument::contentsChange, this, [this] {
    if (!m_feeding)
      m_changed = true;
  });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this,
          &CLongTextEdit::KeepCaretBeforeMarks);
}

void CLongTextEdit::SetText(std::string text) {
  QString shown = EditorForm(text);
  m_original = std::move(text);
  m_softBreaks = !shown.contains(QChar(kSoftBreakMark));
  // A text shown anew is no step the user could undo.
  setUndoRedoEnabled(false);
  clear();
  Feed(std::move(shown), true);
  m_changed = false;
}

void CLongTextEdit::Feed(QString text, bool shown) {
  m_feed = std::move(text);
  m_feedAt = 0;
  m_feedLine = 0;
  m_feedCursor = textCursor();
  m_feedShown = shown;
  m_feeding = true;
  // The steps make one undo step, and the text cannot change in between.
  setReadOnly(true);
  FeedStep();
}

void CLongTextEdit::FeedStep() {
  if (!m_feeding)
    return; // let go of (ReleaseText) before the last step
  const bool first = m_feedAt == 0;
  QTextCursor &cursor = m_feedCursor;
  // Pieces until the step's time is up: the window answers between steps
  // however busy the processor is.
  QElapsedTimer clock;
  clock.start();
  bool inFirst = first;
  qsizetype stepped = 0;
  do {
    const QString piece = NextPiece(kPieceChars);
    inFirst ? cursor.beginEditBlock() : cursor.joinPreviousEditBlock();
    cursor.insertText(piece);
    cursor.endEditBlock();
    inFirst = false;
    stepped += piece.size();
  } while (m_feedAt < m_feed.size() && stepped < kStepChars && !clock.hasExpired(kStepMs));
  if (m_feedAt < m_feed.size()) {
    QTimer::singleShot(0, this, &CLongTextEdit::FeedStep);
    return;
  }
  m_feed.clear();
  m_feedAt = 0;
  m_feeding = false;
  setReadOnly(false);
  if (m_feedShown) {
    setUndoRedoEnabled(true);
    moveCursor(QTextCursor::Start);
  } else {
    setTextCursor(cursor);
  }
  // A text that went in at once is in before the caller goes on.
  if (!first)
    Q_EMIT Settled();
}

QString CLongTextEdit::NextPiece(qsizetype count) {
  const qsizetype end = std::min(m_feed.size(), m_feedAt + count);
  if (!m_softBreaks) {
    QString piece = m_feed.mid(m_feedAt, end - m_feedAt);
    m_feedAt = end;
    return piece;
  }
  QString piece;
  piece.reserve(end - m_feedAt + (end - m_feedAt) / kSoftLineChars * 2 + 2);
  while (m_feedAt < end) {
    // The rest of the line, up to the step's end and the piece's length.
    const qsizetype room = kSoftLineChars - m_feedLine;
    const qsizetype lineEnd = m_feed.indexOf(QLatin1Char('\n'), m_feedAt);
    const qsizetype stop = std::min({end, m_feedAt + room, lineEnd < 0 ? end : lineEnd + 1});
    piece.append(QStringView(m_feed).mid(m_feedAt, stop - m_feedAt));
    m_feedLine = lineEnd >= 0 && stop == lineEnd + 1 ? 0 : m_feedLine + (stop - m_feedAt);
    m_feedAt = stop;
    if (m_feedLine == kSoftLineChars && m_feedAt < m_feed.size() &&
        m_feed.at(m_feedAt) != QLatin1Char('\n')) {
      piece.append(QChar(kSoftBreakMark));
      piece.append(QLatin1Char('\n'));
      m_feedLine = 0;
    }
  }
  return piece;
}

void CLongTextEdit::KeepCaretBeforeMarks() {
  if (m_adjusting || m_feeding)
    return;
  QTextCursor cursor = textCursor();
  const int position = cursor.position();
  const int last = std::exchange(m_lastPosition, position);
  if (!m_softBreaks || position == 0 ||
      document()->characterAt(position - 1) != QChar(kSoftBreakMark))
    return;
  // Behind a mark: a step to the right goes on to the next line's start,
  // any other move stops in front of the mark.
  const int target = last == position - 1 ? position + 1 : position - 1;
  const QTextCursor::MoveMode mode =
      cursor.hasSelection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
  cursor.setPosition(target, mode);
  m_adjusting = true;
  setTextCursor(cursor);
  m_adjusting = false;
  m_lastPosition = cursor.position();
}

void CLongTextEdit::keyPressEvent(QKeyEvent *event) {
  QTextCursor cursor = textCursor();
  const int position = cursor.position();
  const bool plain = event->modifiers() == Qt::NoModifier && !cursor.hasSelection();
  if (plain && m_softBreaks && !isReadOnly()) {
    const QChar mark(kSoftBreakMark);
    // Delete in front of a soft break deletes the next line's first
    // character; Backspace at a line that continues one deletes the last
    // character before the break. The break itself stays.
    if (event->key() == Qt::Key_Delete && document()->characterAt(position) == mark) {
      cursor.setPosition(position + 2);
      cursor.deleteChar();
      return;
    }
    if (event->key() == Qt::Key_Backspace && cursor.atBlockStart() && position >= 2 &&
        document()->characterAt(position - 2) == mark) {
      cursor.setPosition(position - 2);
      if (cursor.atBlockStart()) {
        // A piece that holds nothing but its mark goes, break and all.
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
      } else {
        cursor.deletePreviousChar();
      }
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

bool CLongTextEdit::canInsertFromMimeData(const QMimeData *source) const {
  return !m_feeding && QPlainTextEdit::canInsertFromMimeData(source);
}

void CLongTextEdit::insertFromMimeData(const QMimeData *source) {
  if (m_feeding || !source->hasText())
    return;
  QString text = WithoutCrAnd(source->text(), m_softBreaks ? QChar(kSoftBreakMark) : QChar());
  QTextCursor cursor = textCursor();
  cursor.removeSelectedText();
  setTextCursor(cursor);
  m_changed = true;
  Feed(std::move(text), false);
}

QMimeData *CLongTextEdit::createMimeDataFromSelection() const {
  auto *copied = new QMimeData;
  copied->setText(JoinSoftBreaks(textCursor().selectedText()));
  return copied;
}

QString CLongTextEdit::JoinSoftBreaks(const QString &text) const {
  QString joined;
  joined.reserve(text.size());
  bool soft = false;
  for (const QChar ch : text) {
    if (ch == QChar::ParagraphSeparator) {
      if (!soft)
        joined.append(QLatin1Char('\n'));
      soft = false;
    } else if (m_softBreaks && ch == QChar(kSoftBreakMark)) {
      soft = true;
    } else {
      joined.append(ch);
    }
  }
  return joined;
}

void CLongTextEdit::AppendBlock(const QString &text, bool lastBlock, std::string &out) const {
  // A block that holds a mark continues in the next one.
  const bool soft = m_softBreaks && text.contains(QChar(kSoftBreakMark));
  const QString real = soft ? QString(text).remove(QChar(kSoftBreakMark)) : text;
  out += real.toStdString();
  if (!soft && !lastBlock)
    out += "\r\n";
}

std::string CLongTextEdit::Text() const {
  if (!m_changed && !m_feeding)
    return m_original;
  std::string out;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    AppendBlock(block.text(), !block.next().isValid(), out);
  return out;
}

void CLongTextEdit::ReadText(std::function<void(std::string)> done) {
  if (m_readDone)
    return;
  // Unchanged (also while it is still being shown): the text as it was
  // given.
  if (!m_changed) {
    done(m_original);
    return;
  }
  if (document()->characterCount() <= kStepChars && !m_feeding) {
    done(Text());
    return;
  }
  // The caller (a click on OK) returns at once; the steps follow.
  m_readDone = std::move(done);
  m_read.clear();
  m_readStarted = false;
  setReadOnly(true);
  QTimer::singleShot(0, this, &CLongTextEdit::ReadStep);
}

void CLongTextEdit::ReleaseText(std::function<void()> done) {
  // A text being shown is cut short.
  if (m_feeding) {
    m_feed.clear();
    m_feedAt = 0;
    m_feeding = false;
    setReadOnly(false);
  }
  if (document()->characterCount() > kStepChars) {
    // A long text's blocks go in a turn of the event loop of their own, not
    // on top of what the caller does next (closing the dialog).
    // The editor's control deletes a document it owns as soon as another
    // takes its place: this one is let go of first.
    QTextDocument *old = document();
    old->setParent(nullptr);
    auto *fresh = new QTextDocument(this);
    fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
    setDocument(fresh);
    connect(fresh, &QTextDocument::contentsChange, this, [this] {
      if (!m_feeding)
        m_changed = true;
    });
    old->deleteLater();
  }
  done();
}

void CLongTextEdit::ReadStep() {
  // A paste still going on is waited for.
  if (m_feeding) {
    QTimer::singleShot(kStepMs, this, &CLongTextEdit::ReadStep);
    return;
  }
  if (!m_readStarted) {
    setReadOnly(true);
    m_readBlock = document()->begin();
    m_read.reserve(size_t(document()->characterCount()) + 16);
    m_readStarted = true;
  }
  QElapsedTimer clock;
  clock.start();
  while (m_readBlock.isValid() && !clock.hasExpired(kStepMs)) {
    for (int n = 0; n < 64 && m_readBlock.isValid(); ++n) {
      const QTextBlock next = m_readBlock.next();
      AppendBlock(m_readBlock.text(), !next.isValid(), m_read);
      m_readBlock = next;
    }
  }
  if (m_readBlock.isValid()) {
    QTimer::singleShot(0, this, &CLongTextEdit::ReadStep);
    return;
  }
  setReadOnly(false);
  std::function<void(std::string)> done = std::move(m_readDone);
  m_readDone = nullptr;
  done(std::move(m_read));
  m_read.clear();
}
