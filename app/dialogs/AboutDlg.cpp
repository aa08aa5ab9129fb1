//===- AboutDlg.cpp - The about box ---------------------------------------===//

#include "app/dialogs/AboutDlg.h"

#include "qtcommon/MyHyperLink.h"
#include "app/widgets/DialogHelp.h"
#include "core/Constants.h"
#include "platform/ProgramFolders.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>


// Assembles the about box in its constructor: the version text, a link to the documentation and an
// OK button that accepts the dialog. The link's target is looked up from the directory of the
// running program, so it depends on the installation. The widgets have the dialog as parent and
// are deleted with it.
CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 100);
  setWindowTitle("About Kelvanor");
  setObjectName("aboutDialog");
  auto *layout = new QVBoxLayout(this);
  // The title with the version, then the build date in parentheses.
  QString about = QString::fromStdString(std::string(g_aboutText));
  // Leaves a single LF per line break for the label.
  about.replace("\r\n", "\n");
  m_text = new QLabel(about, this);
  m_text->setObjectName("aboutText");
  layout->addWidget(m_text);
  m_link = new CMyHyperLink("Kelvanor documentation", this);
  m_link->setObjectName("aboutLink");
  m_link->setToolTip(kAboutLinkToolTip);
  const std::string documentation =
      InstalledDocumentation(QCoreApplication::applicationDirPath().toStdString());
  m_link->SetTarget(documentation);
  // An empty path means there is nothing to open, so the link is hidden.
  m_link->setVisible(!documentation.empty());
  layout->addWidget(m_link);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}
