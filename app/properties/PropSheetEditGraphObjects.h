//===- PropSheetEditGraphObjects.h - The element property sheet -*- C++ -*-===//
//
// CPropSheetEditGraphObjects is the modal sheet in which the user edits the
// properties of net elements: the selected neurons, links and groups, the
// defaults of new neurons and links, or the template neuron of a neuron array
// or layer. It hosts pages (CPropPage) in tabs, in the order they are added,
// and starts on the first. There is no Apply: changes take effect on OK only.
//
// Leaving a tab asks the page's leave check first; a refusal keeps that page.
// OK asks the active page's leave check, then every page that has been shown
// writes its values, in page order, and the sheet closes with Accepted.
// Cancel (also Escape and the close box) writes nothing.
//
// While a sheet exists no think, teach or script run may start (see
// app/properties/PropertySheetRules.h): a run would use the elements the sheet changes.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/properties/PropertySheetRules.h"

#include <QDialog>

#include <vector>

class CPropPage;
class QDialogButtonBox;
class QTabWidget;

/// The element property sheet (see the file comment).
class CPropSheetEditGraphObjects : public QDialog {
  Q_OBJECT

public:
  /// The caption of the sheet.
  static constexpr const char *kCaption = "Edit Object Properties";

  /// A sheet without parent (as the openers run it) and without pages.
  explicit CPropSheetEditGraphObjects(const QString &caption = kCaption, QWidget *parent = nullptr);
  ~CPropSheetEditGraphObjects() override;

  /// Appends \p page as the last tab; the sheet takes ownership.
  void AddPage(CPropPage *page);
  /// The number of pages.
  int GetPageCount() const;
  /// Page \p index (in the order added), or null.
  CPropPage *GetPage(int index) const;
  /// The page shown now, or null without pages.
  CPropPage *GetActivePage() const;
  /// Shows page \p index when the active page may be left; false when the
  /// active page refused or \p index is no page.
  bool SetActivePage(int index);
  /// The tab widget holding the pages.
  QTabWidget *GetTabs() const { return m_tabs; }

  /// OK: the active page's leave check, then every shown page writes in page
  /// order, then the sheet closes. A refused check keeps the sheet open and
  /// writes nothing.
  void accept() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void OnTabChanged(int index);

  QTabWidget *m_tabs = nullptr;
  QDialogButtonBox *m_buttons = nullptr;
  std::vector<CPropPage *> m_pages;
  /// The tab shown before the current change (for a refused leave check).
  int m_current = -1;
  /// A refused leave check is switching the tab back.
  bool m_switchingBack = false;
  /// No run starts while the sheet exists.
  CPropertySheetOpen m_open;
};
