//===- WindowsDlg.h - The "Windows" dialog of the Window menu ---*- C++ -*-===//
//
// CWindowsDlg lists the script windows of an MDI area by title; the user
// activates one ("Activate", or a double-click) or closes the chosen ones
// ("Close Window(s)", each asking to save as closing it by hand does).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

class QListWidget;
class QMdiArea;

/// The window-management dialog (see the file comment).
class CWindowsDlg : public QDialog {
  Q_OBJECT

public:
  explicit CWindowsDlg(QMdiArea &area, QWidget *parent = nullptr);

  QListWidget *List() const { return m_list; }
  /// The buttons' actions.
  void ActivateChosen();
  void CloseChosen();

private:
  void Fill();

  QMdiArea &m_area;
  QListWidget *m_list = nullptr;
};
