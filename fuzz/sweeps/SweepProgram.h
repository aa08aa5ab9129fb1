//===- SweepProgram.h - The main program inside a sweep's worker -*- C++ -*-===//
//
// A worker of a sweep runs the main program as main() starts it (the
// application object's InitInstance with an empty command line, offscreen,
// in the scratch folder), with the script engine made first so that the
// sweep may add its own script functions, and a box answerer.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "fuzz/sweeps/SweepBoxes.h"
#include "scripting/ScriptRegistrar.h"

#include <memory>

class CKelvanorApp;
class CMainFrameWiring;
class CMainFrame;
class CKelvanorDoc;

namespace sweep {

/// The program of a worker (see the file comment).
class CSweepProgram {
public:
  /// Starts the program; \p part (may be null) is registered with the
  /// script API. Needs a QApplication.
  explicit CSweepProgram(ScriptApiPart part = nullptr);
  ~CSweepProgram();
  CSweepProgram(const CSweepProgram &) = delete;
  CSweepProgram &operator=(const CSweepProgram &) = delete;

  /// Whether the start-up went through and the main window is open.
  bool IsRunning() const;
  CKelvanorApp &App();
  CMainFrame &Frame();
  CMainFrameWiring &Wiring();
  CKelvanorDoc &Doc();
  CBoxAnswerer &Boxes() { return m_boxes; }

private:
  struct SParts;
  std::unique_ptr<SParts> m_parts;
  CBoxAnswerer m_boxes;
  bool m_started = false;
};

/// Runs the events of the window's thread for \p ms milliseconds.
void PumpFor(int ms);

} // namespace sweep
