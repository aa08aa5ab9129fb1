//===- LongTextEdit.h - A plain text editor for texts of any size -*- C++ -*-===//
//
// CLongTextEdit edits a plain text of any size (a lesson comment of 50 MB)
// without holding its window. Qt's text editor lays out a whole line at a
// time and takes a big text in one go, for seconds; this one
// - takes a long text in steps of at most kStepChars characters and 25 ms
//   (read-only until the last step), as it shows it and as it pastes it,
//   and hands it back in steps of 25 ms each;
// - shows a line longer than kSoftLineChars in pieces of that length: each
//   piece but the last ends with the invisible mark kSoftBreakMark, and such
//   a soft break is no line break of the text. The caret never rests behind
//   a mark, Delete and Backspace at a soft break delete the character beside
//   it, and what is copied or read back has the pieces joined again. A text
//   that holds the mark itself is shown without soft breaks.
// The text is UTF-8 with CR LF line breaks, as comments have always been
// stored.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>

#include <functional>
#include <string>

class QMimeData;

/// A plain text editor for texts of any size (see the file comment).
class CLongTextEdit : public QPlainTextEdit {
  Q_OBJECT

public:
  /// The most characters one step of showing or pasting takes.
  static constexpr qsizetype kStepChars = 128 * 1024;
  /// Lines longer than this are shown in pieces of this length.
  static constexpr qsizetype kSoftLineChars = 4096;
  /// The mark at the end of a piece of a longer line (WORD JOINER).
  static constexpr char16_t kSoftBreakMark = 0x2060;

  explicit CLongTextEdit(QWidget *parent = nullptr);

  /// Shows \p text: at once when it is short, else in steps on the event
  /// loop, read-only until the last step. Until the user changes it,
  /// ReadText gives \p text back as it is.
  void SetText(std::string text);
  /// Whether a text is still being shown or pasted in steps.
  bool IsBusy() const { return m_feeding || bool(m_readDone); }
  /// Reads the text back (UTF-8, CR LF line breaks) and hands it to \p done:
  /// at once when it is short or unchanged, else in steps on the event loop
  /// (read-only meanwhile).
  void ReadText(std::function<void(std::string)> done);
  /// The whole text at once (UTF-8, CR LF line breaks).
  std::string Text() const;
  /// Lets go of the text and calls \p done with the editor empty: a long
  /// text's blocks are freed in a turn of the event loop of their own
  /// (Qt frees them in one go, for tens of milliseconds), not on top of
  /// what \p done does (the dialog closing).
  void ReleaseText(std::function<void()> done);

Q_SIGNALS:
  /// A text shown or pasted in more than one step is in.
  void Settled();

protected:
  void keyPressEvent(QKeyEvent *event) override;
  bool canInsertFromMimeData(const QMimeData *source) const override;
  void insertFromMimeData(const QMimeData *source) override;
  QMimeData *createMimeDataFromSelection() const override;

private:
  /// Starts feeding \p text (the editor's form, LF line breaks) at the
  /// cursor, in steps when it is long; \p shown: the text shown by SetText
  /// (else a paste).
  void Feed(QString text, bool shown);
  /// Inserts the next step of the text being fed.
  void FeedStep();
  /// The next at most \p count characters of the feed from m_feedAt, with
  /// soft breaks where lines grow past kSoftLineChars.
  QString NextPiece(qsizetype count);
  /// Keeps the caret off the place behind a soft break's mark.
  void KeepCaretBeforeMarks();
  /// One step of ReadText.
  void ReadStep();
  /// Appends block text \p text to \p out, joining soft breaks; \p lastBlock
  /// ends without a line break.
  void AppendBlock(const QString &text, bool lastBlock, std::string &out) const;
  /// \p text (selected text: paragraph separators between blocks) with the
  /// soft breaks joined and line breaks as LF.
  QString JoinSoftBreaks(const QString &text) const;

  /// Whether soft breaks are shown (the text does not hold the mark).
  bool m_softBreaks = true;
  /// The text given to SetText, while the user has not changed it.
  std::string m_original;
  bool m_changed = false;
  /// The text being fed in steps, and how far it got.
  QString m_feed;
  qsizetype m_feedAt = 0;
  /// Characters of the line being fed since its last line or soft break.
  qsizetype m_feedLine = 0;
  /// Where the feed inserts.
  QTextCursor m_feedCursor;
  bool m_feedShown = false;
  bool m_feeding = false;
  /// A read in steps: the block it reads next and what it has read.
  std::function<void(std::string)> m_readDone;
  std::string m_read;
  QTextBlock m_readBlock;
  bool m_readStarted = false;
  /// The caret's last position (to tell moves over a mark).
  int m_lastPosition = 0;
  bool m_adjusting = false;
};
