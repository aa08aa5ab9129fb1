//===- AboutDlg.h - The script debugger's about box -------------*- C++ -*-===//
//
// CAboutDlg ("About KelvanorScriptDebugger") shows the version with its
// build date and a link to Kelvanor's documentation (the README that the
// installation puts beside the programs). Each time the box becomes active
// the link gets its target and its tool tip again.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <string>

class CMyHyperLink;
class QLabel;

/// The tool tip of the about box's link.
inline constexpr const char *kDebuggerAboutLinkToolTip =
    "Click Here to go to the Kelvanor homepage";

/// The about box (see the file comment).
class CAboutDlg : public QDialog {
  Q_OBJECT

public:
  /// \p documentation: the link's target; the link is hidden without one.
  explicit CAboutDlg(const std::string &documentation, QWidget *parent = nullptr);

  QLabel *Version() const { return m_version; }
  CMyHyperLink *Link() const { return m_link; }

protected:
  void changeEvent(QEvent *event) override;

private:
  void SetUpLink();

  std::string m_documentation;
  QLabel *m_version;
  CMyHyperLink *m_link;
};
