//===- StockManagerModel.h - What the stock manager shows and does -*- C++ -*-===//
//
// The logic of the stock manager, free of any window: the rows of its grid
// (one per stock entry, the newest first), the enable rules of its buttons,
// taking the grid's name and documentation texts over into the stored nets,
// and the stock operations with their questions, file choosers and messages
// (through the user-interaction port). The stock is the application's; the
// last stock file path is the document's.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

class CKelvanorDoc;
class CNetStock;
class IUiService;

/// One row of the grid: the entry's number counted from 1, its net's name
/// and its documentation (the net's comment).
struct SStockRow {
  int number = 0;
  std::string name;
  std::string documentation;
};

/// The entry (0-based) that grid row \p row (0-based below the header)
/// shows when the stock holds \p count entries: the newest comes first.
inline int StockEntryOfRow(int row, int count) { return count - 1 - row; }

/// Which of the grid's buttons are enabled.
struct SStockButtons {
  bool replace = false;
  bool remove = false;
  bool load = false;
  bool clear = false;
};
/// The buttons with \p entryCount entries and \p selectedRows rows selected:
/// "Clear stock" with any entry; "Replace with current net", "Delete entry"
/// and "Load net" while exactly one row is selected.
SStockButtons StockButtonStates(int entryCount, int selectedRows);

/// The stock manager's operations on the stock of a document.
class CStockManagerModel {
public:
  /// Works on \p stock and \p doc; \p netFolder is where the stock file
  /// choosers start while no stock file was used. All outlive the model.
  CStockManagerModel(CKelvanorDoc &doc, CNetStock &stock, std::string netFolder);

  /// The grid rows, the newest entry first (read under the stock's lock).
  std::vector<SStockRow> Rows() const;
  /// The number of entries.
  int Count() const;

  /// Gives the net of each row's entry (by position, as Rows made them) the
  /// row's name and documentation. Rows beyond the stock are skipped. Does
  /// not mark the stock modified.
  void TakeOverTexts(const std::vector<SStockRow> &rows);

  /// "Add current net": captures the net with the default name.
  bool AddCurrentNet();
  /// "Replace with current net" for \p entry, after the question.
  bool ReplaceEntry(int entry, IUiService &ui);
  /// "Delete entry" \p entry, after the question; marks the stock modified.
  bool DeleteEntry(int entry, IUiService &ui);
  /// "Clear stock", after the question; marks a non-empty stock modified.
  bool ClearStock(IUiService &ui);
  /// "Load net": makes \p entry the current net.
  bool LoadNet(int entry);
  /// "Load stock from file...": the open chooser, then the file replaces the
  /// stock. A file that cannot be read shows "Unable to load stock from
  /// file!" and changes nothing (the entries and the last path stay); a
  /// read file's path becomes the last stock file path. \returns whether a
  /// file was read.
  bool LoadFromFile(IUiService &ui);
  /// "Save stock to file...": the save chooser; after OK the grid's texts
  /// \p rows are taken over and the file is written. \returns whether it was
  /// written; a failure shows "Unable to save stock to file!".
  bool SaveToFile(const std::vector<SStockRow> &rows, IUiService &ui);

private:
  /// Asks \p question in a "Confirm action" Yes/No box.
  static bool Confirm(const char *question, IUiService &ui);

  CKelvanorDoc &m_doc;
  CNetStock &m_stock;
  std::string m_netFolder;
};
