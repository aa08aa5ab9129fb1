//===- EditCommentDlg.h - The comment dialog --------------------*- C++ -*-===//
//
// CEditCommentDlg edits the comment of a lesson or a pattern. The opener sets
// the caption ("Edit Lesson Comment", "Edit Pattern Comment") and the text,
// and takes the text back only on OK. Line breaks are kept as CR LF, as
// comments have always been stored. A comment of any size (tens of
// megabytes) is shown, edited and taken back without holding the window
// (CLongTextEdit): OK and Cancel end the dialog once the text has been read
// back and let go of.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <string>

class CLongTextEdit;
class QDialogButtonBox;

/// The dialog "Edit Comment".
class CEditCommentDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows \p comment under \p caption.
  CEditCommentDlg(const std::string &caption, std::string comment, QWidget *parent = nullptr);
  /// The edited comment (line breaks as CR LF), once the dialog ended with
  /// OK.
  const std::string &GetComment() const { return m_comment; }
  /// Moves the edited comment out.
  std::string TakeComment() { return std::move(m_comment); }

public Q_SLOTS:
  /// Reads the text back and lets go of it (in steps when it is long), and
  /// then ends the dialog with OK.
  void accept() override;
  /// Lets go of the text (in steps when it is long) and then ends the
  /// dialog as cancelled.
  void reject() override;

private:
  CLongTextEdit *m_edit;
  QDialogButtonBox *m_buttons;
  std::string m_comment;
  bool m_reading = false;
};
