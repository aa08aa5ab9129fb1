//===- AboutDlg.h - The about box -------------------------------*- C++ -*-===//
//
// CAboutDlg ("About Kelvanor") shows the program title with its version and
// build date, and a link to the program's documentation (the README that
// the installation puts beside the program).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <string>

class CMyHyperLink;
class QLabel;

/// The tooltip of the about box's link.
inline constexpr const char *kAboutLinkToolTip = "Click Here to go to the Kelvanor homepage";

/// The documentation an installed program finds beside itself:
/// <prefix>/share/doc/kelvanor/README.md for the program in <prefix>/bin;
/// empty when it is not there.
std::string InstalledDocumentation(const std::string &programFolder);

/// The about box (see the file comment).
class CAboutDlg : public QDialog {
  Q_OBJECT

public:
  explicit CAboutDlg(QWidget *parent = nullptr);

  QLabel *Text() const { return m_text; }
  CMyHyperLink *Link() const { return m_link; }

private:
  QLabel *m_text;
  CMyHyperLink *m_link;
};
