//===- Qsci.h - QScintilla's headers ----------------------------*- C++ -*-===//
//
// QScintilla's headers use Qt's keywords "signals" and "slots", which the
// programs switch off (QT_NO_KEYWORDS); they are included here with the
// keywords standing for Qt's macros, and the keywords go again afterwards.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QtGlobal>

#ifndef signals
#define signals Q_SIGNALS
#define KV_QSCI_SIGNALS
#endif
#ifndef slots
#define slots Q_SLOTS
#define KV_QSCI_SLOTS
#endif

#include <Qsci/qscilexercustom.h>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#ifdef KV_QSCI_SIGNALS
#undef signals
#undef KV_QSCI_SIGNALS
#endif
#ifdef KV_QSCI_SLOTS
#undef slots
#undef KV_QSCI_SLOTS
#endif
