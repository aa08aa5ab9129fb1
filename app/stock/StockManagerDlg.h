//===- StockManagerDlg.h - The "Neural Net Stock Manager" dialog -*- C++ -*-===//
//
// CStockManagerDlg shows the net stock in a grid of whole rows, the newest
// entry first ("#", "Name", "Documentation"), where names and documentation
// texts are edited in place, and offers the stock operations of
// CStockManagerModel on its buttons. The grid's texts reach the stored nets
// after each mouse click in the grid, on "Close", before the stock is saved
// and before an operation on the stock fills the grid anew; Escape and the
// close box drop them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/stock/StockManagerModel.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class CKelvanorDoc;
class CNetStock;
class QPushButton;
class QTableWidget;

/// The dialog "Neural Net Stock Manager" (see the file comment).
class CStockManagerDlg : public QDialog {
  Q_OBJECT

public:
  /// The grid's columns.
  enum EColumn : int { kColumnNumber = 0, kColumnName = 1, kColumnDocumentation = 2 };

  /// Shows \p stock and works on it and on \p doc; the stock file choosers
  /// start in \p netFolder while no stock file was used.
  CStockManagerDlg(CKelvanorDoc &doc, CNetStock &stock, const std::string &netFolder,
                   QWidget *parent = nullptr);

  /// The grid (for tests and for the look).
  QTableWidget *Grid() const { return m_grid; }
  /// The texts of the grid's rows as shown now.
  std::vector<SStockRow> GridRows() const;
  /// The entry of the one selected row; -1 unless exactly one row is
  /// selected.
  int SelectedEntry() const;

Q_SIGNALS:
  /// The grid was filled from the stock again: the main window's status
  /// bar ("Nets on Stock") follows while the dialog is open.
  void Refreshed();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  /// Fills the grid from the stock and updates the buttons.
  void Refresh();
  /// Applies the enable rules to the buttons.
  void UpdateButtons();
  /// Gives the stored nets the grid's texts.
  void TakeOverTexts();
  /// The number of rows with a selected cell.
  int SelectedRowCount() const;
  QPushButton *AddButton(const char *text, const char *name, void (CStockManagerDlg::*slot)());

  void OnAdd();
  void OnReplace();
  void OnDelete();
  void OnClear();
  void OnLoadNet();
  void OnLoadFile();
  void OnSaveFile();
  void OnClose();

  CStockManagerModel m_model;
  QTableWidget *m_grid;
  QPushButton *m_replace = nullptr;
  QPushButton *m_delete = nullptr;
  QPushButton *m_clear = nullptr;
  QPushButton *m_loadNet = nullptr;
  bool m_widthsSet = false;
};

/// "Stock Manager...": shows the dialog modally over \p parent; \p refreshed
/// runs whenever the dialog filled its grid again.
void RunStockManager(CKelvanorDoc &doc, CNetStock &stock, const std::string &netFolder,
                     QWidget *parent, std::function<void()> refreshed = {});
