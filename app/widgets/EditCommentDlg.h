//===- EditCommentDlg.h - The comment dialog --------------------*- C++ -*-===//
//
// CEditCommentDlg edits the comment of a lesson or a pattern. The opener sets
// the caption ("Edit Lesson Comment", "Edit Pattern Comment") and the text,
// and takes the text back only on OK. Line breaks are kept as CR LF, as
// comments have always been stored.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <string>

class QPlainTextEdit;

/// The dialog "Edit Comment".
class CEditCommentDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows \p comment under \p caption.
  CEditCommentDlg(const std::string &caption, const std::string &comment,
                  QWidget *parent = nullptr);
  /// The edited comment (line breaks as CR LF).
  std::string GetComment() const;

private:
  QPlainTextEdit *m_edit;
};
