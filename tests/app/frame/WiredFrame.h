//===- WiredFrame.h - The main window as the program wires it ----*- C++ -*-===//
//
// The application, the document and the main window made as the start-up
// makes them, then wired to the program's windows and dialogs.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/frame/MainFrame.h"
#include "app/frame/MainFrameWiring.h"
#include "document/KelvanorDoc.h"
#include "tests/app/AppTestSupport.h"
#include "training/TeacherManager.h"

#include <memory>

struct SWiredFrame {
  SAppFolders folders;
  CKelvanorDoc doc;
  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<CMainFrameWiring> wiring;

  SWiredFrame() {
    doc.TeacherManager().SetTeacherFilePaths(folders.temp.Path() + "/Teachers.cfg",
                                             folders.temp.Path() + "/FactoryTeachers.cfg");
    frame = std::make_unique<CMainFrame>(doc);
    doc.OnNewDocument();
    wiring = WireMainFrame(*frame, doc, folders.app);
  }
  ~SWiredFrame() {
    wiring.reset();
    frame.reset();
  }
};
