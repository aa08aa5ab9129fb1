//===- ChildWidget.h - A dialog's child widget by name -------------*- C++ -*-===//
#pragma once

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

/// The child \p name of \p parent (fails the test when missing).
template <class T> T *Child(QWidget *parent, const char *name) {
  T *child = parent->findChild<T *>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

/// Clicks the push button \p name of \p dialog (fails the test when missing).
inline void Press(QWidget *dialog, const char *name) {
  auto *button = dialog->findChild<QPushButton *>(name);
  ASSERT_NE(button, nullptr) << name;
  QTest::mouseClick(button, Qt::LeftButton);
}
