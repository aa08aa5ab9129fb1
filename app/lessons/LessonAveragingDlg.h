//===- LessonAveragingDlg.h - The averaged lesson dialog --------*- C++ -*-===//
//
// CLessonAveragingDlg asks how many inputs a lesson with averaged inputs
// keeps, out of the current lesson's inputs.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <cstdint>

class QLineEdit;

/// The dialog "Averaged Lesson Creation".
class CLessonAveragingDlg : public QDialog {
  Q_OBJECT

public:
  /// Opens with \p remaining inputs (at most \p current) of \p current.
  CLessonAveragingDlg(uint32_t remaining, uint32_t current, QWidget *parent = nullptr);
  uint32_t GetRemaining() const { return m_remaining; }
  /// Takes the field; refuses more inputs than the current ones, and 0.
  void accept() override;

private:
  uint32_t m_remaining;
  uint32_t m_current;
  QLineEdit *m_edit;
};
