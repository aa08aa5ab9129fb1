//===- PropSheetEditGraphObjects.cpp - The element property sheet ---------===//

#include "app/properties/PropSheetEditGraphObjects.h"

#include "app/properties/PropPage.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

CPropSheetEditGraphObjects::CPropSheetEditGraphObjects(const QString &caption, QWidget *parent)
    : QDialog(parent) {
  setWindowTitle(caption);
  auto *layout = new QVBoxLayout(this);
  m_tabs = new QTabWidget(this);
  layout->addWidget(m_tabs);
  m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(m_buttons);
  connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_tabs, &QTabWidget::currentChanged, this, &CPropSheetEditGraphObjects::OnTabChanged);
}

CPropSheetEditGraphObjects::~CPropSheetEditGraphObjects() = default;

void CPropSheetEditGraphObjects::AddPage(CPropPage *page) {
  m_pages.push_back(page);
  m_tabs->addTab(page, page->GetTitle());
  m_current = m_tabs->currentIndex();
  // The page's controls joined the Tab order after the buttons (and after
  // the button box, which passes Tab on to OK): the box goes last again,
  // as a widget joins the order at its end when it is given its parent.
  const bool shown = !m_buttons->isHidden();
  layout()->removeWidget(m_buttons);
  m_buttons->setParent(nullptr);
  m_buttons->setParent(this);
  layout()->addWidget(m_buttons);
  m_buttons->setVisible(shown);
}

int CPropSheetEditGraphObjects::GetPageCount() const { return int(m_pages.size()); }

CPropPage *CPropSheetEditGraphObjects::GetPage(int index) const {
  if (index < 0 || index >= GetPageCount())
    return nullptr;
  return m_pages[size_t(index)];
}

CPropPage *CPropSheetEditGraphObjects::GetActivePage() const { return GetPage(m_current); }

bool CPropSheetEditGraphObjects::SetActivePage(int index) {
  if (!GetPage(index))
    return false;
  m_tabs->setCurrentIndex(index);
  return m_current == index;
}

void CPropSheetEditGraphObjects::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (CPropPage *page = GetActivePage())
    page->InitPage();
}

void CPropSheetEditGraphObjects::OnTabChanged(int index) {
  if (m_switchingBack)
    return;
  if (!isVisible()) {
    // Pages being added or chosen before the sheet shows: nothing is left.
    m_current = index;
    return;
  }
  CPropPage *leaving = GetActivePage();
  if (leaving && leaving->WasShown() && !leaving->OnKillActive()) {
    m_switchingBack = true;
    m_tabs->setCurrentIndex(m_current);
    m_switchingBack = false;
    return;
  }
  m_current = index;
  if (CPropPage *page = GetActivePage())
    page->InitPage();
}

void CPropSheetEditGraphObjects::accept() {
  CPropPage *active = GetActivePage();
  if (active) {
    // A sheet accepted before it was ever shown still fills its start page
    // first, so that the page checks and writes what it shows.
    active->InitPage();
    if (!active->OnKillActive())
      return;
  }
  for (CPropPage *page : m_pages)
    if (page->WasShown())
      page->OnApply();
  QDialog::accept();
}
