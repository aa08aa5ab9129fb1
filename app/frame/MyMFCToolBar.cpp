//===- MyMFCToolBar.cpp - The main window's tool bar class ----------------===//

#include "app/frame/MyMFCToolBar.h"

CMyMFCToolBar::CMyMFCToolBar(const QString &title, QWidget *parent) : QToolBar(title, parent) {}
