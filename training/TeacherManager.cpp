//===- TeacherManager.cpp - The teacher list, its file and the dialog -----===//

#include "training/TeacherManager.h"

#include "core/AppFolders.h"
#include "core/Constants.h"
#include "core/NeuronNet.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/UiService.h"
#include "training/TeacherTypes.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

//===----------------------------------------------------------------------===//
// Construction and paths
//===----------------------------------------------------------------------===//

std::unique_ptr<CTeacher> CreateFallbackTeacher() {
  // Does not return null: when the factory yields nothing, a plain CTeacher with that type's short
  // name stands in, so callers can put the result into the list unchecked.
  std::unique_ptr<CTeacher> teacher = CreateTeacherOfType(kRPropTeacherType);
  if (!teacher) {
    teacher = std::make_unique<CTeacher>();
    teacher->m_name = GetTeacherShortName(kRPropTeacherType);
  }
  return teacher;
}

CTeacherManager::CTeacherManager()
    : m_userFilePath(GetDefaultUserFilePath()), m_factoryFilePath(GetDefaultFactoryFilePath()) {}

// The body runs before the members are destroyed, so the teachers still exist while the thread is
// being stopped.
CTeacherManager::~CTeacherManager() {
  // A teach thread still running works on the teachers: end it first.
  if (m_teachThread)
    StopTeaching(true);
}

std::string CTeacherManager::GetDefaultUserFilePath() {
  return GetUserDataFolder() + "/" + std::string(g_configFolderName) + "/" +
         std::string(g_teacherFileName);
}

std::string CTeacherManager::GetDefaultFactoryFilePath() {
  return GetProgramFolder() + "/" + std::string(g_teachersFolderName) + "/" +
         std::string(g_teacherFileName);
}

// Reads nothing itself; the new paths count from the next load or save on.
void CTeacherManager::SetTeacherFilePaths(const std::string &userPath,
                                          const std::string &factoryPath) {
  m_userFilePath = userPath;
  m_factoryFilePath = factoryPath;
}

//===----------------------------------------------------------------------===//
// Teacher file
//===----------------------------------------------------------------------===//

void CTeacherManager::SetFallbackList() {
  m_teachers.clear();
  m_teachers.push_back(CreateFallbackTeacher());
  m_selectedIndex = 0;
}

void CTeacherManager::ForgetTeachInstances() {
  // Removal and snapshot update share one lock, so code that takes m_lock sees both changes or
  // neither. Callers run this before they free teachers.
  std::lock_guard<CCriticalSection> guard(m_lock);
  m_teachInstances.RemoveAll();
  m_teachInstances.UpdateSnapshot();
}

// Tries the user file, then the factory file, then the built-in fallback list. The factory file is
// used only when the user file cannot be opened; a user file that opens but cannot be read leads
// straight to the fallback. Whichever way is taken, the selection handler runs once at the end.
void CTeacherManager::LoadTeacherFile() {
  ForgetTeachInstances();
  m_teachers.clear();
  CFile file;
  bool fromFactory = false;
  if (!file.Open(m_userFilePath, CFile::modeRead)) {
    if (!file.Open(m_factoryFilePath, CFile::modeRead)) {
      SetFallbackList();
      if (m_selectionHandler)
        m_selectionHandler();
      return;
    }
    fromFactory = true;
  }

  // Copies a factory list to the user path, where the next load finds it first. A fallback list is
  // not saved here, so an unreadable user file stays as it is.
  if (ReadTeachers(file) && fromFactory)
    SaveTeacherFile();
  if (m_selectionHandler)
    m_selectionHandler();
}

// Collects the teachers in a local list and moves it into m_teachers only after everything was
// read and closed, so a file that breaks off halfway leaves no partial list.
bool CTeacherManager::ReadTeachers(CFile &file) {
  std::vector<std::unique_ptr<CTeacher>> teachers;
  int32_t selected = 0;
  try {
    CArchive ar(&file, CArchive::load);
    // The order is that of SaveTeacherFile: selected index, count, then the objects. A change to
    // one side needs the same change in the other.
    ar >> selected;
    uint64_t count = ar.ReadCount();
    for (uint64_t i = 0; i < count; ++i) {
      std::unique_ptr<CTeacher> teacher = ar.ReadNewObjectAs<CTeacher>();
      if (!teacher) // a hole in the list would leave an index without teacher
        throw CArchiveException(CArchiveException::badIndex, "null teacher in the teacher file");
      teachers.push_back(std::move(teacher));
    }
    ar.Close();
    file.Close();
  } catch (const std::exception &) { // archive and file errors, and a subclass's own
    file.Abort();
    SetFallbackList();
    return false;
  }
  // An empty list counts as a failure, since the dialog needs at least one teacher; returning
  // false also keeps LoadTeacherFile from saving it.
  if (teachers.empty()) {
    SetFallbackList();
    return false;
  }
  m_teachers = std::move(teachers);
  // The rest of the system expects a valid selected teacher.
  m_selectedIndex = selected >= 0 && size_t(selected) < m_teachers.size() ? selected : 0;
  return true;
}

// An empty path means the user file, and only for that one is the folder created.
bool CTeacherManager::SaveTeacherFile(const std::string &path) {
  const bool userFile = path.empty();
  const std::string &target = userFile ? m_userFilePath : path;
  if (userFile) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::path(target).parent_path();
    if (!folder.empty())
      std::filesystem::create_directories(folder, error); // a failure shows at Open
  }

  const bool saved = SaveArchiveSafely(target, [this](CArchive &ar) {
    ar << m_selectedIndex;
    ar.WriteCount(m_teachers.size());
    for (const std::unique_ptr<CTeacher> &teacher : m_teachers)
      ar.WriteObject(teacher.get());
  });
  // The user is told here, so callers may ignore the returned value.
  if (!saved)
    GetUiService().MessageBox(kSaveFailedText, "Error", MB_OK | MB_ICONERROR);
  return saved;
}

// Reloads the file first, which drops list changes not yet saved. With duplicate names the first
// match wins. On a match the selection handler runs twice, once from the load and once for the new
// index; without one, the selection from the file stays and nothing is saved.
bool CTeacherManager::SelectTeacher(const std::string &name) {
  LoadTeacherFile();
  for (size_t i = 0; i < m_teachers.size(); ++i) {
    if (m_teachers[i]->m_name == name) {
      m_selectedIndex = int32_t(i);
      SaveTeacherFile();
      if (m_selectionHandler)
        m_selectionHandler();
      return true;
    }
  }
  return false;
}

//===----------------------------------------------------------------------===//
// The list
//===----------------------------------------------------------------------===//

CTeacher *CTeacherManager::GetSelectedTeacher() const {
  // The index can be out of range, as OnListSelChange stores what it is given; callers have to
  // expect null.
  if (m_selectedIndex < 0 || size_t(m_selectedIndex) >= m_teachers.size())
    return nullptr;
  return m_teachers[size_t(m_selectedIndex)].get();
}

std::vector<std::string> CTeacherManager::GetTeacherNames() const {
  std::vector<std::string> names;
  names.reserve(m_teachers.size());
  for (const std::unique_ptr<CTeacher> &teacher : m_teachers)
    names.push_back(teacher->m_name);
  return names;
}

void CTeacherManager::AppendTeacher(std::unique_ptr<CTeacher> teacher) {
  // Null is dropped because the loops over the list dereference each entry unchecked.
  if (teacher)
    m_teachers.push_back(std::move(teacher));
}

//===----------------------------------------------------------------------===//
// The dialog
//===----------------------------------------------------------------------===//

void CTeacherManager::OnInitDialog() {
  LoadTeacherFile();
  Refresh();
}

void CTeacherManager::Refresh() {
  m_dialog = SDialogState{};
  m_dialog.names = GetTeacherNames();
  // Without a selected teacher the three display flags keep their last values, while the buttons
  // below are disabled.
  if (const CTeacher *selected = GetSelectedTeacher()) {
    m_supervisedDisplay = selected->IsSupervised();
    m_multithreadingDisplay = selected->SupportsMultithreading();
    m_lessonMTDisplay = selected->SupportsLessonBasedMT();
    m_dialog.listSelection = m_selectedIndex;
  }
  const bool hasSelection = m_dialog.listSelection >= 0;
  m_dialog.okEnabled = hasSelection;
  m_dialog.editEnabled = hasSelection;
  // The last teacher cannot be deleted; OnDelete checks the same rule again.
  m_dialog.deleteEnabled = hasSelection && m_dialog.names.size() > 1;
  m_dialog.supervised = m_supervisedDisplay;
  m_dialog.multithreading = m_multithreadingDisplay;
  m_dialog.lessonMT = m_lessonMTDisplay;
}

void CTeacherManager::OnListSelChange(int32_t selection) {
  m_selectedIndex = selection;
  Refresh();
}

void CTeacherManager::OnListDoubleClick(int32_t selection, const EditorRunner &run) {
  m_selectedIndex = selection;
  // OnEdit checks the index and ends with Refresh, so neither is needed here.
  OnEdit(run);
}

// The index must be valid. Without a runner the result stays kOpen, which is handled like Cancel.
bool CTeacherManager::EditAt(size_t index, const EditorRunner &run) {
  m_editor.Begin(m_teachers[index].get());
  m_editor.OnInitDialog();
  if (run)
    run(m_editor);
  if (m_editor.GetResult() != CTeacherEditor::kOK) {
    // Also called when the result is still kOpen, so that a teacher created by a type change is
    // freed.
    m_editor.OnCancel();
    return false;
  }
  // Null when the type did not change: OnOK has then already written the values into the teacher
  // in the list. Otherwise the teach instances are dropped before the assignment frees the old
  // teacher.
  if (std::unique_ptr<CTeacher> replacement = m_editor.TakeReplacement()) {
    ForgetTeachInstances();
    m_teachers[index] = std::move(replacement); // frees the old teacher
  }
  // Clears the editor's pointers, so it holds none into the list between edits.
  m_editor.Begin(nullptr);
  return true;
}

bool CTeacherManager::OnEdit(const EditorRunner &run) {
  bool ok = false;
  if (m_selectedIndex >= 0 && size_t(m_selectedIndex) < m_teachers.size())
    ok = EditAt(size_t(m_selectedIndex), run);
  Refresh();
  return ok;
}

bool CTeacherManager::OnNew(const EditorRunner &run) {
  m_teachers.push_back(CreateFallbackTeacher());
  // The new teacher is the last entry and must be selected, because RemoveSelected takes it out
  // again when the edit is not confirmed.
  m_selectedIndex = int32_t(m_teachers.size()) - 1;
  bool ok = EditAt(size_t(m_selectedIndex), run);
  if (!ok)
    RemoveSelected();
  Refresh();
  return ok;
}

bool CTeacherManager::OnInsertNew(const EditorRunner &run) {
  if (m_selectedIndex < 0 || size_t(m_selectedIndex) > m_teachers.size()) {
    m_teachers.push_back(CreateFallbackTeacher());
    m_selectedIndex = int32_t(m_teachers.size()) - 1;
  } else {
    // Inserting before the selected teacher leaves the index unchanged, and it now names the new
    // one: with index 1, the old entry 1 moves to 2. An index equal to the list size is accepted
    // and appends.
    m_teachers.insert(m_teachers.begin() + m_selectedIndex, CreateFallbackTeacher());
  }
  bool ok = EditAt(size_t(m_selectedIndex), run);
  Refresh();
  return ok;
}

void CTeacherManager::RemoveSelected() {
  if (m_selectedIndex < 0 || size_t(m_selectedIndex) >= m_teachers.size())
    return;
  ForgetTeachInstances();
  m_teachers.erase(m_teachers.begin() + m_selectedIndex);
  // Removing the last entry moves the selection to the new last one: index 2 of three teachers
  // becomes 1. An emptied list gives -1.
  if (size_t(m_selectedIndex) >= m_teachers.size())
    m_selectedIndex = int32_t(m_teachers.size()) - 1;
}

// Changes only the list in memory; the user file follows when OnOK saves.
bool CTeacherManager::OnDelete() {
  if (m_teachers.size() <= 1 || !GetSelectedTeacher())
    return false;
  if (GetUiService().MessageBox(kDeleteQuestion, kDialogCaption, MB_YESNO) != IDYES)
    return false;
  RemoveSelected();
  if (m_selectedIndex >= 0)
    Refresh();
  return true;
}

bool CTeacherManager::OnExport() {
  SFileDialogOptions options;
  options.title = "Export Teacher File";
  options.initialName = std::string(g_teacherFileName);
  options.defaultExtension = "kvt";
  options.filters = {{"Kelvanor Teacher Files (*.kvt)", "*.kvt"}};
  options.mustExist = false;
  options.promptOverwrite = true;
  std::optional<std::string> path = GetUiService().ChooseSaveFile(options);
  // An empty path must stop here, since SaveTeacherFile would take it for the user file.
  if (!path || path->empty())
    return false;
  // Writes the list as it is in memory, including edits not yet saved to the user file.
  return SaveTeacherFile(*path);
}

void CTeacherManager::OnOK(CNeuronNet *net) {
  SaveTeacherFile();
  // Requested whether or not the save succeeded.
  if (net)
    net->SetRandomizeRequest(true);
}
