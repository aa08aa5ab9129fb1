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
#include <vector>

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
  /// Asks every view to redraw \p areas (canvas units). Never waits for the
  /// views; may be called from any thread.
  virtual void PostRedraw(std::vector<CRect> areas) = 0;
};

/// Holds back the redraws that the net model asks for on this thread while
/// one lives, and posts them together when the outermost one ends. Code that
/// takes locks around changes the views show (the WebLink connections, whose
/// events change the state of external neurons) opens one before it takes
/// its locks, so that no redraw is posted while they are held.
class CDeferredRedraws {
public:
  CDeferredRedraws();
  ~CDeferredRedraws();
  CDeferredRedraws(const CDeferredRedraws &) = delete;
  CDeferredRedraws &operator=(const CDeferredRedraws &) = delete;

  /// Redraws \p area in the views of g_document: at once when no
  /// CDeferredRedraws lives on this thread, else when the outermost ends.
  static void Request(const CRect &area);
};

/// The one document of the program; null while no document exists. Set by
/// the document when it is created and cleared when it is destroyed.
inline std::atomic<IDocumentServices *> g_document{nullptr};
