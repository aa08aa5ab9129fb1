//===- ReadImageFileToLessonDlg.h - Picture reading settings ----*- C++ -*-===//
//
// CReadImageFileToLessonDlg asks how a picture's grey levels are read into
// the current pattern's inputs: resampling, the activation range and the
// first input.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/PictureToPattern.h"

#include <QDialog>

class QLineEdit;

/// The dialog "Read gray scale pixels from image file".
class CReadImageFileToLessonDlg : public QDialog {
  Q_OBJECT

public:
  /// Opens with \p values.
  explicit CReadImageFileToLessonDlg(const SReadImageFileValues &values = {},
                                     QWidget *parent = nullptr);
  const SReadImageFileValues &GetValues() const { return m_values; }
  /// Takes the fields; a field out of its range keeps the dialog open.
  void accept() override;

private:
  SReadImageFileValues m_values;
  QLineEdit *m_rows;
  QLineEdit *m_columns;
  QLineEdit *m_dark;
  QLineEdit *m_bright;
  QLineEdit *m_firstInput;
};
