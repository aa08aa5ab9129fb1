//===- TemporaryLinkDefaults.h - Link defaults for one operation -*- C++ -*-===//
//
// CTemporaryLinkDefaults makes a set of link defaults the values that new
// links take for as long as it lives, and puts the defaults in force before
// back when it goes, also when an exception leaves its scope. Commands that
// must make links of fixed properties whatever the user's defaults are (the
// scripts' and the shared library's connect commands) run under one.
//
// GUI thread (or the library's caller): the defaults are process-wide.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Link.h"

/// Link defaults for one scope (see the file comment).
class CTemporaryLinkDefaults {
public:
  /// Makes \p defaults the link defaults (limited as CLink limits weight and
  /// length).
  explicit CTemporaryLinkDefaults(const SLinkDefaults &defaults);
  /// Puts the defaults found at construction back.
  ~CTemporaryLinkDefaults();

  CTemporaryLinkDefaults(const CTemporaryLinkDefaults &) = delete;
  CTemporaryLinkDefaults &operator=(const CTemporaryLinkDefaults &) = delete;

  /// Makes \p defaults the link defaults: a link with the weight, length,
  /// lock flag and weight display of \p defaults becomes the default link.
  static void Apply(const SLinkDefaults &defaults);

private:
  SLinkDefaults m_previous;
};
