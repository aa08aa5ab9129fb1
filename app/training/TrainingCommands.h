//===- TrainingCommands.h - The menu commands of the training windows -*- C++ -*-===//
//
// What the main window's commands call to open the training windows: the
// teacher manager, the net error function, the multithreading settings, the
// capture-best-net settings and the shotgun configuration. Each shows its
// dialog modally and, on OK, hands the values to where they belong; on
// Cancel nothing changes.
//
//===----------------------------------------------------------------------===//
#pragma once

class CKelvanorDoc;
class QWidget;

/// "Teacher Manager...": the manager of \p doc. After OK the selected teacher
/// is the document's (and the next teach run's) and the teacher file is
/// saved; the caller refills its teacher box. \returns whether it ended with
/// OK.
bool RunTeacherManagerCommand(CKelvanorDoc &doc, QWidget *parent);

/// "Configure Net Error Function...". \returns whether it ended with OK.
bool RunNetErrorFunctionCommand(QWidget *parent);

/// The multithreading settings. Apply and OK put them in force at once;
/// while no run is in progress the layers of \p doc's net (when given) take
/// their new thread counts at once, a run takes them at its next step.
/// \returns whether it ended with OK.
bool RunMultiThreadingCommand(CKelvanorDoc *doc, QWidget *parent);

/// "Capture Best Net on Stock...": edits \p capture (the application's flag)
/// and the net comparison; after OK \p doc (when given) takes the flag.
/// \returns whether it ended with OK.
bool RunCaptureBestNetCommand(bool &capture, CKelvanorDoc *doc, QWidget *parent);

/// "Configure Shotgun...": edits a copy of the process-wide shotgun settings,
/// which take it after OK. \returns whether it ended with OK.
bool RunConfigureShotgunCommand(QWidget *parent);
