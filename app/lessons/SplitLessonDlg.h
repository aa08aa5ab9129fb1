//===- SplitLessonDlg.h - The split lesson dialog ---------------*- C++ -*-===//
//
// CSplitLessonDlg asks what percentage of the current lesson's patterns a
// split moves into a new lesson, and how they are chosen: the tail of the
// lesson or a random selection.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;

/// The dialog "Split Current Lesson".
class CSplitLessonDlg : public QDialog {
  Q_OBJECT

public:
  /// Opens with \p percent and \p method (ESplitMethod).
  CSplitLessonDlg(double percent, int method, QWidget *parent = nullptr);
  double GetPercent() const { return m_percent; }
  /// ESplitMethod: 0 tail, 1 random.
  int GetMethod() const { return m_method; }
  /// Takes the controls; a percentage outside 0..100 keeps the dialog open.
  void accept() override;

private:
  double m_percent;
  int m_method;
  QLineEdit *m_edit;
  QRadioButton *m_tail;
  QRadioButton *m_random;
};
