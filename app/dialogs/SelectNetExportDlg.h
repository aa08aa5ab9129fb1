//===- SelectNetExportDlg.h - The net export options dialog -----*- C++ -*-===//
//
// CSelectNetExportDlg shows the bits 0 to 20 of the net export option set as
// check boxes, grouped into "Neurons" and "Links", with "Select All" and
// "Select None". OK builds the set from the boxes; Cancel leaves the set the
// opener gave as it was.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;

/// The dialog "Select net characteristics to be exported".
class CSelectNetExportDlg : public QDialog {
public:
  explicit CSelectNetExportDlg(QWidget *parent = nullptr);

  /// Ticks the box of every bit set in \p bits.
  void SetBits(uint32_t bits);
  /// The set given at opening, or the one built by OK (bits 21 .. 31 clear).
  uint32_t GetBits() const { return m_bits; }

  /// "Select All": ticks every box. "Select None": clears every box.
  void OnSelectAll();
  void OnSelectNone();

  void accept() override;

private:
  void TickAll(bool ticked);

  uint32_t m_bits = 0;
  std::array<QCheckBox *, 21> m_boxes{};
};
