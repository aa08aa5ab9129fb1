//===- PropPage.h - A page of the element property sheet --------*- C++ -*-===//
//
// CPropPage is the base of the pages of the element property sheet
// (CPropSheetEditGraphObjects). A page edits a whole list of elements at once
// following the multi-selection convention (app/widgets/MultiSelection.h,
// app/widgets/MultiEditControls.h). The sheet calls, in this order:
//
//   OnInitPage  once, when the page is shown for the first time: fill the
//               controls from the elements. A page never shown writes
//               nothing.
//   OnKillActive  when the user leaves the page (another tab, or OK pressed
//               on it): read the controls with their checks; false keeps the
//               page (and the sheet) open.
//   OnApply     on OK, after the active page's leave check passed, for every
//               page that has been shown, in page order: write the values
//               into the elements.
//
// Before OK passes nothing reaches an element; Cancel writes nothing.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QWidget>

/// A page of the element property sheet (see the file comment).
class CPropPage : public QWidget {
  Q_OBJECT

public:
  /// A page with the tab text \p title.
  explicit CPropPage(const QString &title, QWidget *parent = nullptr);
  ~CPropPage() override;

  /// The tab text.
  const QString &GetTitle() const { return m_title; }

  /// Fills the page on its first showing (OnInitPage once); later calls do
  /// nothing.
  void InitPage();
  /// The page has been shown (InitPage ran).
  bool WasShown() const { return m_shown; }

  /// The leave check: reads the controls; false keeps the page. Base: true.
  virtual bool OnKillActive();
  /// Writes the page's values into its elements (OK). Called only for a page
  /// that was shown, after the leave check of the active page passed.
  virtual void OnApply() = 0;

protected:
  /// Fills the controls from the elements. Base: nothing.
  virtual void OnInitPage();

private:
  QString m_title;
  bool m_shown = false;
};
