//===- EditLinkSegmentLenDlg.cpp - The link segment length dialog ---------===//

#include "app/dialogs/EditLinkSegmentLenDlg.h"

#include "app/dialogs/SmallDialogValues.h"
#include "app/widgets/DialogHelp.h"

// Passes its caption, prompt and kLinkSegmentRule to the single-value base dialog, which does the
// editing, and adds only the help id.
CEditLinkSegmentLenDlg::CEditLinkSegmentLenDlg(QWidget *parent)
    : CSingleValueDlg("Link Segment Length",
                      "Length of a link segment for Auto Link Length Command:", kLinkSegmentRule,
                      parent) {
  SetDialogHelpId(this, 162);
}
