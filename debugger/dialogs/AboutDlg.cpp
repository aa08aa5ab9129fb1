//===- AboutDlg.cpp - The script debugger's about box ---------------------===//

#include "debugger/dialogs/AboutDlg.h"

#include "debugger/shell/DebuggerConstants.h"
#include "qtcommon/MyHyperLink.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

// Builds the box once, with its controls owned by the dialog through Qt's parents, and leaves the
// link's target and tool tip to SetUpLink. That runs at the end of the constructor, since it needs
// m_link, and again from changeEvent on each activation.
CAboutDlg::CAboutDlg(const std::string &documentation, QWidget *parent)
    : QDialog(parent), m_documentation(documentation) {
  setWindowTitle("About KelvanorScriptDebugger");
  setObjectName("aboutDialog");
  auto *layout = new QVBoxLayout(this);
  QString version = QString::fromStdString(AboutVersionText());
  // The label gets plain line feeds, so "a\r\nb" becomes "a\nb".
  version.replace("\r\n", "\n");
  m_version = new QLabel(version, this);
  m_version->setObjectName("version");
  layout->addWidget(m_version);
  m_link = new CMyHyperLink("Kelvanor documentation", this);
  m_link->setObjectName("homepageLink");
  m_link->setVisible(!documentation.empty());
  layout->addWidget(m_link);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  SetUpLink();
}

void CAboutDlg::changeEvent(QEvent *event) {
  // Qt sends ActivationChange when the window loses activation too; isActiveWindow() keeps only
  // the gain.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    SetUpLink();
  QDialog::changeEvent(event);
}

void CAboutDlg::SetUpLink() {
  m_link->SetTarget(m_documentation);
  m_link->setToolTip(kDebuggerAboutLinkToolTip);
}
