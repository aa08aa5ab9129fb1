//===- PropPageLinks.h - Page "Edit Link Properties" ------------*- C++ -*-===//
//
// CPropPageLinks is the link page of the element property sheet: weight,
// length, weight lock and weight display of every link in its list, after
// the sheet's multi-selection convention. The values and what OK writes are
// LinkPageValues.h; the page only shows them and reads them back.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/properties/LinkPageValues.h"
#include "app/properties/PropPage.h"

#include <vector>

class CLink;
class QCheckBox;
class QLineEdit;

/// The page "Edit Link Properties" (see the file comment).
class CPropPageLinks : public CPropPage {
  Q_OBJECT

public:
  /// Edits \p links (not owned).
  explicit CPropPageLinks(std::vector<CLink *> links, QWidget *parent = nullptr);

  /// Reads the controls; a refused value shows its message, puts the focus
  /// into its field and returns false (nothing is written).
  bool OnKillActive() override;
  /// Writes what the leave check read into the links.
  void OnApply() override;

  QLineEdit *WeightEdit() const { return m_weight; }
  QCheckBox *WeightChange() const { return m_weightChange; }
  QLineEdit *LengthEdit() const { return m_length; }
  QCheckBox *LengthChange() const { return m_lengthChange; }
  QCheckBox *LockBox() const { return m_lock; }
  QCheckBox *DisplayBox() const { return m_display; }

protected:
  /// Shows the links' values.
  void OnInitPage() override;

private:

  std::vector<CLink *> m_links;
  SLinkPageEdit m_edit;
  QLineEdit *m_weight;
  QCheckBox *m_weightChange;
  QCheckBox *m_lock;
  QLineEdit *m_length;
  QCheckBox *m_lengthChange;
  QCheckBox *m_display;
};
