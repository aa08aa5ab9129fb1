//===- FindReplaceDlg.h - Find and replace in a script ----------*- C++ -*-===//
//
// CFindReplaceDlg is the modeless "Find" and "Replace" dialog of a script
// window: the text to find, in replace mode the replacement, "Match whole
// word only" and "Match case"; Find Next searches down from the caret and
// wraps around, Replace replaces the found text and finds the next, Replace
// All replaces every occurrence in one undo step. A text that is not found
// is said in the dialog's status line.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

class CCustomEditCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// The find and replace dialog (see the file comment).
class CFindReplaceDlg : public QDialog {
  Q_OBJECT

public:
  CFindReplaceDlg(CCustomEditCtrl &editor, bool replace, QWidget *parent = nullptr);

  /// Switches between the find and the replace form; the text to find
  /// becomes \p initial when not empty.
  void SetMode(bool replace, const QString &initial);

  /// The actions of the buttons.
  bool FindNext();
  void ReplaceOne();
  int ReplaceAll();

private:
  bool FindFromCaret(bool wrap);

  CCustomEditCtrl &m_editor;
  QLineEdit *m_find = nullptr;
  QLineEdit *m_replace = nullptr;
  QLabel *m_replaceLabel = nullptr;
  QCheckBox *m_wholeWord = nullptr;
  QCheckBox *m_matchCase = nullptr;
  QPushButton *m_replaceButton = nullptr;
  QPushButton *m_replaceAllButton = nullptr;
  QLabel *m_status = nullptr;
};
