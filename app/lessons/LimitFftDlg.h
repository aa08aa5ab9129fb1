//===- LimitFftDlg.h - The FFT output limits dialog -------------*- C++ -*-===//
//
// CLimitFftDlg asks which frequency bins an FFT lesson keeps: a start and an
// end index, the end at most the maximum the caller sets.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <cstdint>

class QLineEdit;

/// The dialog "Limit FFT Output".
class CLimitFftDlg : public QDialog {
  Q_OBJECT

public:
  /// Opens with start 0 and end \p maxIndex.
  explicit CLimitFftDlg(uint32_t maxIndex, QWidget *parent = nullptr);
  uint32_t GetStart() const { return m_start; }
  uint32_t GetEnd() const { return m_end; }
  /// Takes both fields; refuses an end above the maximum or below the start.
  void accept() override;

private:
  uint32_t m_maxIndex;
  uint32_t m_start = 0;
  uint32_t m_end;
  QLineEdit *m_startEdit;
  QLineEdit *m_endEdit;
};
