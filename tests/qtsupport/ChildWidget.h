//===- ChildWidget.h - A dialog's child widget by name -------------*- C++ -*-===//
#pragma once

#include <QWidget>

#include <gtest/gtest.h>

/// The child \p name of \p parent (fails the test when missing).
template <class T> T *Child(QWidget *parent, const char *name) {
  T *child = parent->findChild<T *>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}
