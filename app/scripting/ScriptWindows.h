//===- ScriptWindows.h - The program's windows of the script runs -*- C++ -*-===//
//
// CScriptWindows gives the script runs (CScriptRunCommands) and the script
// commands the program's windows: the trace window, created on first use at
// its stored rectangle, the tool bar's box of recent scripts and the net
// view's screen update. The owner tells it how to refill the box and switch
// the screen update on; it stores the trace window's rectangle when asked
// and when it goes.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DrawContext.h"
#include "scripting/ScriptWindows.h"

#include <functional>
#include <memory>
#include <string>

class CTraceDlg;
class QWidget;

/// The program's windows of the script runs (see the file comment).
class CScriptWindows : public IScriptWindows {
public:
  /// The trace window opens over \p parent; \p storedRect (may be null) is
  /// where it opens and where its rectangle is stored.
  CScriptWindows(QWidget *parent, CRect *storedRect);
  /// Stores the trace window's rectangle and destroys the window.
  ~CScriptWindows() override;
  CScriptWindows(const CScriptWindows &) = delete;
  CScriptWindows &operator=(const CScriptWindows &) = delete;

  /// What refills the box of recent scripts.
  void SetScriptComboRefill(std::function<void()> refill) { m_refill = std::move(refill); }
  /// What switches the net view's screen update on.
  void SetScreenUpdate(std::function<void()> enable) { m_screenUpdate = std::move(enable); }

  /// The trace window, null before its first use.
  CTraceDlg *GetTraceWindow() const { return m_trace.get(); }
  /// Stores the trace window's rectangle, when it exists and is not
  /// minimised.
  void StoreRect();

  void ShowTraceWindow(bool toFront) override;
  void AppendTrace(const std::string &text) override;
  void ClearTrace() override;
  void UpdateScriptCombo() override;
  void EnableScreenUpdate() override;

private:
  /// The trace window, created at the stored rectangle on first use.
  CTraceDlg &Trace();

  QWidget *m_parent;
  CRect *m_storedRect;
  std::unique_ptr<CTraceDlg> m_trace;
  std::function<void()> m_refill;
  std::function<void()> m_screenUpdate;
};
