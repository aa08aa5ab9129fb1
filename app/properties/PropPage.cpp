//===- PropPage.cpp - A page of the element property sheet ----------------===//

#include "app/properties/PropPage.h"

CPropPage::CPropPage(const QString &title, QWidget *parent) : QWidget(parent), m_title(title) {}

CPropPage::~CPropPage() = default;

void CPropPage::InitPage() {
  if (m_shown)
    return;
  m_shown = true;
  OnInitPage();
}

bool CPropPage::OnKillActive() { return true; }

void CPropPage::OnInitPage() {}
