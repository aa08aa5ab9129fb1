//===- AdjustDecPlacesDlg.h - The display precision dialog ------*- C++ -*-===//
//
// CAdjustDecPlacesDlg asks for the most significant decimal places the view
// shows for activations and for weights, each 1 to 17.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <cstdint>

class QLineEdit;

/// The dialog "Adjust number of decimal places for display".
class CAdjustDecPlacesDlg : public QDialog {
public:
  explicit CAdjustDecPlacesDlg(QWidget *parent = nullptr);

  /// Shows both precisions.
  void SetPlaces(uint8_t activation, uint8_t weight);
  /// The places shown at opening, or those taken by OK.
  uint8_t GetActivationPlaces() const { return m_activation; }
  uint8_t GetWeightPlaces() const { return m_weight; }

  /// Takes both fields (1 .. 17 each) or shows the message and stays open.
  void accept() override;

private:
  uint8_t m_activation = 1;
  uint8_t m_weight = 1;
  QLineEdit *m_activationEdit;
  QLineEdit *m_weightEdit;
};
