//===- StockManagerModel.cpp - What the stock manager shows and does ------===//

#include "app/stock/StockManagerModel.h"

#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "platform/UiService.h"

#include <mutex>
#include <utility>

// Translates between stock entries and grid rows and carries out the stock operations, asking the
// user through IUiService. Rows and TakeOverTexts use the same StockEntryOfRow mapping under the
// stock's lock, so texts return to the entry they came from as long as the count has not changed
// in between. Operations return whether they took effect, which tells the caller when to refill
// its view. The document's stock file path moves only after a successful load or save.
SStockButtons StockButtonStates(int entryCount, int selectedRows) {
  SStockButtons buttons;
  const bool one = entryCount > 0 && selectedRows == 1;
  buttons.replace = buttons.remove = buttons.load = one;
  buttons.clear = entryCount > 0;
  return buttons;
}

CStockManagerModel::CStockManagerModel(CKelvanorDoc &doc, CNetStock &stock, std::string netFolder)
    : m_doc(doc), m_stock(stock), m_netFolder(std::move(netFolder)) {}

std::vector<SStockRow> CStockManagerModel::Rows() const {
  std::lock_guard<CCriticalSection> guard(m_stock.GetLock());
  const int count = m_stock.GetCount();
  std::vector<SStockRow> rows;
  rows.reserve(size_t(count));
  for (int row = 0; row < count; ++row) {
    const int entry = StockEntryOfRow(row, count);
    SStockRow shown;
    shown.number = entry + 1;
    // An entry without a net still produces a row with blank texts; skipping it would shift the
    // rows after it onto the wrong entries. With 3 entries, row 0 shows entry 2 as number 3.
    if (const CNeuronNet *net = m_stock.GetNet(entry)) {
      shown.name = net->m_name;
      shown.documentation = net->m_comment;
    }
    rows.push_back(std::move(shown));
  }
  return rows;
}

int CStockManagerModel::Count() const { return m_stock.GetCount(); }

void CStockManagerModel::TakeOverTexts(const std::vector<SStockRow> &rows) {
  std::lock_guard<CCriticalSection> guard(m_stock.GetLock());
  const int count = m_stock.GetCount();
  for (int row = 0; row < int(rows.size()) && row < count; ++row) {
    if (CNeuronNet *net = m_stock.GetNet(StockEntryOfRow(row, count))) {
      net->m_name = rows[size_t(row)].name;
      net->m_comment = rows[size_t(row)].documentation;
    }
  }
}

bool CStockManagerModel::Confirm(const char *question, IUiService &ui) {
  return ui.MessageBox(question, "Confirm action", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool CStockManagerModel::AddCurrentNet() { return m_doc.CaptureNetOnStockDefault("") >= 0; }

bool CStockManagerModel::ReplaceEntry(int entry, IUiService &ui) {
  // The range is tested first, so an invalid entry returns false without a question being shown.
  if (entry < 0 || entry >= Count() || !Confirm("Replace selected entry with current net?", ui))
    return false;
  return m_doc.ReplaceNetOnStockDefault(entry, std::string());
}

bool CStockManagerModel::DeleteEntry(int entry, IUiService &ui) {
  if (entry < 0 || entry >= Count() || !Confirm("Delete selected entry from stock?", ui))
    return false;
  m_stock.RemoveNet(entry);
  return true;
}

bool CStockManagerModel::ClearStock(IUiService &ui) {
  // After Yes the result is true even for an empty stock.
  if (!Confirm("Really delete all nets from stock?", ui))
    return false;
  m_stock.Clear();
  return true;
}

bool CStockManagerModel::LoadNet(int entry) { return m_doc.LoadNetFromStock(entry); }

bool CStockManagerModel::LoadFromFile(IUiService &ui) {
  SFileDialogOptions options = m_doc.StockFileOptions("Load Stock from File...", m_netFolder);
  options.mustExist = true;
  const std::optional<std::string> path = ui.ChooseOpenFile(options);
  // No path means the chooser was cancelled, which is not an error and shows no message.
  if (!path)
    return false;
  // The stock takes the file only when all of it was read: a file that is
  // no stock file leaves the entries as they were.
  if (!m_stock.LoadFromFile(*path)) {
    ui.MessageBox("Unable to load stock from file!", "Error", MB_OK | MB_ICONERROR);
    return false;
  }
  m_doc.m_stockFilePath = *path;
  return true;
}

bool CStockManagerModel::SaveToFile(const std::vector<SStockRow> &rows, IUiService &ui) {
  SFileDialogOptions options = m_doc.StockFileOptions("Save Stock to File As...", m_netFolder);
  options.mustExist = false;
  options.promptOverwrite = true;
  const std::optional<std::string> path = ui.ChooseSaveFile(options);
  if (!path)
    return false;
  // Done after the chooser, so cancelling changes nothing, and before writing, so the file
  // contains the edited texts. If writing fails, the nets still keep them.
  TakeOverTexts(rows);
  if (!m_stock.SaveToFile(*path)) {
    ui.MessageBox("Unable to save stock to file!", "Error", MB_OK | MB_ICONERROR);
    return false;
  }
  m_doc.m_stockFilePath = *path;
  return true;
}
