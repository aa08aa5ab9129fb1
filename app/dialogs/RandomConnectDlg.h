//===- RandomConnectDlg.h - The random connection dialog --------*- C++ -*-===//
//
// CRandomConnectDlg asks for the most new output links a random connect
// adds to every source neuron; it starts with 1.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/SingleValueDlg.h"

/// The dialog "Random Connection".
class CRandomConnectDlg : public CSingleValueDlg {
public:
  explicit CRandomConnectDlg(QWidget *parent = nullptr);
};
