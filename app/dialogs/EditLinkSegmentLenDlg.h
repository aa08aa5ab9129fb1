//===- EditLinkSegmentLenDlg.h - The link segment length dialog ----*- C++ -*-===//
//
// CEditLinkSegmentLenDlg asks for the length of one link segment that
// "Auto Link Length" divides a drawn link by.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/SingleValueDlg.h"

/// The dialog "Link Segment Length".
class CEditLinkSegmentLenDlg : public CSingleValueDlg {
public:
  explicit CEditLinkSegmentLenDlg(QWidget *parent = nullptr);
};
