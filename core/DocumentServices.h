//===- DocumentServices.h - The document as the net uses it ---*- C++ -*-===//
//
// The net model reaches the one document of the program (and through it the
// document's views) only through this interface; the document implements it.
// Code that has no document reference of its own, such as a neuron whose
// WebLink connection state changed, finds it through g_document.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"

#include <atomic>

/// The view update hints of the document.
enum EUpdateHint : int {
  /// Every view redraws the elements of the given list.
  kHintRedrawElements = 1,
};

/// The document, as the net model uses it.
class IDocumentServices {
public:
  virtual ~IDocumentServices() = default;

  /// Updates every view of the document with \p hint and the list of
  /// elements \p objects (may be null for hints without a list). With
  /// kHintRedrawElements every view redraws the listed elements. Called on
  /// the GUI thread.
  virtual void UpdateAllViews(int hint, const CGraphObjList *objects) = 0;
};

/// The one document of the program; null while no document exists. Set by
/// the document when it is created and cleared when it is destroyed.
inline std::atomic<IDocumentServices *> g_document{nullptr};
