//===- EditProxyPortsDlg.h - Dialog "Edit Group's Proxy Ports" --*- C++ -*-===//
//
// CEditProxyPortsDlg lists the proxy ports of a group in a grid and adds,
// edits, deletes and arranges them. It works on its own copy of the group
// (the group page's working copy) and hands the ports back on OK; Cancel,
// Escape, the close box and the dialog's destruction leave the working copy
// and its neurons as they were.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/proxyports/ProxyPortEditing.h"

#include <QDialog>

#include <memory>
#include <vector>

class CGroup;
class QPushButton;
class QTableWidget;

/// The dialog "Edit Group's Proxy Ports" (see the file comment).
class CEditProxyPortsDlg : public QDialog {
  Q_OBJECT

public:
  /// Lists the ports of \p workingCopy (which must outlive the dialog).
  explicit CEditProxyPortsDlg(CGroup &workingCopy, QWidget *parent = nullptr);
  ~CEditProxyPortsDlg() override;

  /// The dialog's copy of the group.
  CGroup &Copy() { return m_copy->Copy(); }
  /// The grid (one row per port).
  QTableWidget *Grid() const { return m_grid; }

  /// The grid rows (0-based) that hold a selected cell, in row order.
  std::vector<size_t> SelectedRows() const;

  void accept() override;
  void reject() override;

  /// The button actions.
  void OnDelete();
  void OnEdit();
  void OnNew();
  void OnAutoArrange();
  void OnSelectAll();
  void OnSelectNone();

private:
  void Fill();
  void UpdateButtons();

  std::unique_ptr<CProxyPortListCopy> m_copy;
  QTableWidget *m_grid;
  QPushButton *m_delete;
  QPushButton *m_edit;
  QPushButton *m_autoArrange;
  QPushButton *m_selectAll;
  QPushButton *m_selectNone;
  QPushButton *m_new;
};
