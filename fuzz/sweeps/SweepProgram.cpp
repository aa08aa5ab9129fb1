//===- SweepProgram.cpp - The main program inside a sweep's worker --------===//

#include "fuzz/sweeps/SweepProgram.h"

#include "app/frame/KelvanorApp.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainFrameWiring.h"
#include "app/frame/Profile.h"
#include "app/frame/StartupCommandLine.h"
#include "app/lessons/QtMetafileRenderer.h"
#include "app/training/TeachingDialogPorts.h"
#include "document/KelvanorDoc.h"
#include "lessons/MetafileRenderer.h"
#include "qtcommon/RegularProfile.h"
#include "scripting/KVScriptDebugger.h"
#include "scripting/ScriptEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <filesystem>
#include <vector>

namespace sweep {

// Members are destroyed in reverse order, so the profile, made first, outlives the application
// object.
struct CSweepProgram::SParts {
  CRegularProfile profile{kProfileCompany, kProfileProduct};
  CKelvanorApp app;
  CTeachingDialogPorts teachingDialogs;
  CQtMetafileRenderer metafiles;
  std::vector<ScriptApiPart> scriptParts;
};

CSweepProgram::CSweepProgram(ScriptApiPart part) : m_parts(std::make_unique<SParts>()) {
  // Otherwise Qt would quit the application as soon as a case closed the last window.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  SetMetafileRenderer(&m_parts->metafiles);
  // The engine as start-up makes it, with the sweep's functions; start-up
  // then finds it made.
  for (ScriptApiPart programPart : GetScriptApiParts())
    m_parts->scriptParts.push_back(programPart);
  if (part)
    m_parts->scriptParts.push_back(part);
  GetScriptEngine().SetDebugHooks(&GetScriptDebugger());
  GetScriptEngine().Initialize(m_parts->scriptParts);
  // Comes after Initialize, so that start-up meets an engine that already has the sweep's
  // functions.
  m_started = m_parts->app.InitInstance(
      ParseStartupArguments({}, std::filesystem::current_path().string()));
}

// ExitInstance runs while all the parts still exist. The renderer is unset before m_parts is
// destroyed, or the global pointer would dangle.
CSweepProgram::~CSweepProgram() {
  m_parts->app.ExitInstance();
  SetMetafileRenderer(nullptr);
}

bool CSweepProgram::IsRunning() const {
  return m_started && m_parts->app.GetMainFrame() && m_parts->app.GetMainFrame()->isVisible();
}

CKelvanorApp &CSweepProgram::App() { return m_parts->app; }
// Dereferences the frame unchecked; callers ask IsRunning first, which tests it for null.
CMainFrame &CSweepProgram::Frame() { return *m_parts->app.GetMainFrame(); }
CMainFrameWiring &CSweepProgram::Wiring() { return *m_parts->app.GetWiring(); }
CKelvanorDoc &CSweepProgram::Doc() { return *m_parts->app.m_document; }

// Each pass handles events for about 5 ms at most, then the clock is read again. With ms at 0 or
// below no event runs, and a slow handler can overrun the time.
void PumpFor(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace sweep
