//===- EditLinkSegmentLenDlg.cpp - The link segment length dialog ---------===//

#include "app/EditLinkSegmentLenDlg.h"

#include "app/SmallDialogValues.h"

// Sets up the single-value dialog for the segment length used by the Auto Link Length command,
// with kLinkSegmentRule as its rule.
CEditLinkSegmentLenDlg::CEditLinkSegmentLenDlg(QWidget *parent)
    : CSingleValueDlg("Link Segment Length",
                      "Length of a link segment for Auto Link Length Command:", kLinkSegmentRule,
                      parent) {}
