//===- KelvanorApp.cpp - Folders and process of the application -----------===//

#include "app/frame/KelvanorApp.h"

#include "app/common/AppSettings.h"
#include "app/frame/FrameRules.h"
#include "app/common/Hints.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MainFrameWiring.h"
#include "qtcommon/MessagePump.h"
#include "app/common/ProcessPriority.h"
#include "codegen/CodeGenC.h"
#include "codegen/CodeGenCpp.h"
#include "core/AppFolders.h"
#include "core/Constants.h"
#include "core/LaunchProgram.h"
#include "core/NetStock.h"
#include "core/Utilities.h"
#include "document/KelvanorDoc.h"
#include "platform/UiService.h"
#include "weblink/ExtInterface.h"

#include <QStandardPaths>

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

// Works out the application's folders, enters the working folder, sets the process priority and
// hands out the server address. FindFolders has to run before SetWorkingFolder, which relies on
// the working and documents paths it stores. The constructor registers the object in this pointer,
// through which GetInstance reaches it; it is null while no application object is registered.
CKelvanorApp *g_app = nullptr;

/// Creates \p folder (and missing parents); errors are ignored.
void CreateFolder(const std::string &folder) {
  // The error_code overload reports file system failures here instead of throwing; an existing
  // folder is no error.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
}

} // namespace

CKelvanorApp::CKelvanorApp() { g_app = this; }

CKelvanorApp::~CKelvanorApp() {
  // Clear the pointer only if it still refers to this object, so that destroying an older instance
  // does not unregister a newer one.
  if (g_app == this)
    g_app = nullptr;
}

CKelvanorApp *CKelvanorApp::GetInstance() { return g_app; }

void CKelvanorApp::FindFolders() {
  m_programFolder = GetProgramFolder();
  m_debuggerFolder = FindProgramFolder(m_programFolder, kScriptDebuggerProgram);
  m_userDataFolder = GetUserDataFolder();
  std::string documents =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  // Strip trailing slashes so that appending "/" and the product folder gives no double one; the
  // size test keeps a lone "/" from becoming empty.
  while (documents.size() > 1 && documents.back() == '/')
    documents.pop_back();
  if (documents.empty()) {
    m_documentsFolder = m_programFolder;
    m_workingFolder = m_programFolder;
  } else {
    m_documentsFolder = documents;
    m_workingFolder = documents + "/" + std::string(g_productFolderName);
  }
  // Linux has no common data folder that a user may write; the user's own
  // takes its place.
  m_commonDataFolder = m_userDataFolder;
  // The working folder is only named here, not created, because SetWorkingFolder may have to ask
  // the user first.
  m_netFolder = m_lessonFolder = m_scriptFolder = m_workingFolder;

  CreateFolder(m_userDataFolder);
  CreateFolder(m_userDataFolder + "/" + std::string(g_configFolderName));
  CreateFolder(m_commonDataFolder);
}

void CKelvanorApp::SetWorkingFolder() {
  // chdir doubles as the test that the folder exists and can be entered; 0 means success.
  if (::chdir(m_workingFolder.c_str()) == 0)
    return;
  // With nobody there to answer, the hint must not be shown; the folder is created and a note
  // records it.
  if (m_unattended) {
    CreateFolder(m_workingFolder);
    NoteUnattended("Unattended start: the folder \"" + m_workingFolder +
                   "\" did not exist; it was created without asking.");
    return;
  }
  if (ShouldShowHint(HINT_DOCUMENTS_FOLDER_CREATION) &&
      ShowHint(HINT_DOCUMENTS_FOLDER_CREATION, m_workingFolder)) {
    CreateFolder(m_workingFolder);
    return;
  }
  // When the hint is not shown or not accepted, fall back to the documents folder and move every
  // path derived from the old one along, including those held by the remote scripts and the C code
  // generator.
  m_workingFolder = m_documentsFolder;
  m_netFolder = m_lessonFolder = m_scriptFolder = m_documentsFolder;
  SetRemoteScriptFolder(m_documentsFolder);
  CCodeGenC::GetInstance().SetOutputPath(m_documentsFolder);
}

bool CKelvanorApp::SetProcessPriority(int index) {
  if (!ApplyPriorityToAllThreads(index))
    return false;
  // Stored only after the priority was applied, so a refused change keeps the previous index.
  m_priorityIndex = index;
  return true;
}

bool CKelvanorApp::ChangeProcessPriority(int index, IUiService &ui) {
  if (SetProcessPriority(index))
    return true;
  ui.MessageBox("Unable to set the process priority!\r\nOperating System refused the request.",
                "Error", MB_OK | MB_ICONERROR);
  return false;
}

CHostAddress &CKelvanorApp::ServerAddress() {
  // Returns a reference, so changes land in the interface's own address while it exists and in the
  // fallback member otherwise; nothing here copies one to the other.
  CExtInterface *ext = CExtInterface::GetInstance();
  return ext ? ext->m_serverAddress : m_serverAddressFallback;
}
