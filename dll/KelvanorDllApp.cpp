//===- KelvanorDllApp.cpp - Life cycle, host operations and nets ----------===//

#include "dll/KelvanorDllApp.h"

#include "core/Encryption.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/RandomizeDefinition.h"
#include "core/UniformRandom.h"
#include "lessons/LessonEditor.h"
#include "platform/Exceptions.h"
#include "training/TeacherManager.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unistd.h>

CKelvanorDllApp *g_dllApp = nullptr;

namespace {

/// The build date as "Dec 15 2023" (the compiler's date, whose day below 10
/// carries a leading blank, with that blank dropped).
std::string BuildDate() {
  std::string date = __DATE__;
  if (date.size() > 4 && date[4] == ' ')
    date.erase(4, 1);
  return date;
}

} // namespace

//===----------------------------------------------------------------------===//
// Life cycle
//===----------------------------------------------------------------------===//

CKelvanorDllApp::CKelvanorDllApp() = default;

CKelvanorDllApp::~CKelvanorDllApp() {
  // ExitInstance has run (the unload hook calls it); after a failed start
  // the object at least leaves no pointer to itself behind.
  if (GetTeachHost() == this)
    SetTeachHost(nullptr);
}

void CKelvanorDllApp::InitInstance(const std::string &libraryPath) {
  size_t slash = libraryPath.find_last_of('/');
  m_libraryFolder = slash == std::string::npos ? std::string() : libraryPath.substr(0, slash);

  // The process-wide objects that ExitInstance uses exist before the
  // library registers its shutdown, so that they outlive it.
  CEncryption::GetInstance();

  int64_t now = int64_t(std::time(nullptr));
  std::srand(unsigned(now + int64_t(getpid())));
  SeedUniformRandomAtStartup(now);

  AddNet();
  m_selectedNet = 0;

  m_teacherManager = std::make_unique<CTeacherManager>();
  m_lessonEditor = std::make_unique<CLessonEditor>(this);
  SetTeachHost(this);

  // Only the teacher file beside the library is read, and the library never
  // writes one: without it (or with a damaged one) the list holds the one
  // default RPROP teacher.
  m_teacherManager->SetTeacherFilePaths(m_libraryFolder + "/" + kTeacherFileName, std::string());
  m_teacherManager->LoadTeacherFile();
}

void CKelvanorDllApp::ExitInstance() {
  if (GetTeachHost() == this)
    SetTeachHost(nullptr);
  m_teacherManager.reset();
  m_lessonEditor.reset();
  m_nets.clear();
  m_selectedNet = -1;
  // No link is left: the link memory goes back with the library.
  ReleaseLinkPools();
  // The process-wide encryption object lives on with the process; the
  // passwords it keeps are wiped.
  CEncryption::GetInstance()->RemoveDefaultPassword();
}

//===----------------------------------------------------------------------===//
// Host operations
//===----------------------------------------------------------------------===//

void CKelvanorDllApp::ThrowNoNetSelected() { throw CInvalidArgException("no net selected"); }

void CKelvanorDllApp::SelectNeurons(const std::vector<CNeuron *> &neurons) {
  SelectList(neurons, false);
}

bool CKelvanorDllApp::IsSelectedTeacherSupervised() {
  CTeacher *teacher = m_teacherManager ? m_teacherManager->GetSelectedTeacher() : nullptr;
  return teacher && teacher->IsSupervised();
}

void CKelvanorDllApp::ForgetNet(const CNeuronNet &net) {
  if (m_teacherManager)
    m_teacherManager->ForgetNetInCaller(net);
}

void CKelvanorDllApp::UnsyncAllLessons() {
  if (m_lessonEditor)
    m_lessonEditor->UnsyncAllLessons();
}

//===----------------------------------------------------------------------===//
// Information
//===----------------------------------------------------------------------===//

int CKelvanorDllApp::CopyText(const std::string &text, char *buf, int len) {
  if (!buf || len <= 0)
    return -1;
  std::strncpy(buf, text.c_str(), size_t(len));
  buf[len] = '\0';
  return 0;
}

int CKelvanorDllApp::GetVersionInfo(char *buf, int len) const {
  return CopyText(std::string(kVersionPrefix) + " (" + BuildDate() + ")", buf, len);
}

double CKelvanorDllApp::Random() { return UniformRandom(); }

//===----------------------------------------------------------------------===//
// Nets
//===----------------------------------------------------------------------===//

void CKelvanorDllApp::AddNet() { m_nets.push_back(std::make_unique<CDllNet>()); }

int CKelvanorDllApp::DeleteNet(int index) {
  if (index < 1 || size_t(index) >= m_nets.size())
    return -1;
  ForgetNet(m_nets[size_t(index)]->Net());
  m_nets.erase(m_nets.begin() + index);
  if (m_selectedNet >= index) {
    UnsyncAllLessons();
    --m_selectedNet;
  }
  return 0;
}

int CKelvanorDllApp::SelectNet(int index) {
  if (index < 0 || size_t(index) >= m_nets.size())
    return -1;
  if (index == m_selectedNet)
    return 0;
  m_selectedNet = index;
  UnsyncAllLessons();
  return 0;
}

void CKelvanorDllApp::ClearNet() {
  CDllNet &entry = GetSelectedEntry();
  // A lesson bound to the net lets go of it before its neurons are deleted.
  UnsyncAllLessons();
  entry.Net().DeleteContents();
  entry.UpdateSelection();
}

void CKelvanorDllApp::ResetNet() { GetSelectedNet().ResetActivations(); }

void CKelvanorDllApp::RandomizeNet() {
  CNeuronNet &net = GetSelectedNet();
  const CNeuronLayer &inputs = net.GetInputLayer();
  for (CNeuron *neuron : net.GetNeurons()) {
    if (neuron->m_neuronType == NT_INPUT || inputs.Find(neuron) >= 0)
      continue;
    neuron->SetThreshold(RandomizeValue(g_thresholdRandomization));
    neuron->m_lastThresDelta = 0.0;
    neuron->m_prevThresDelta = 0.0;
  }
  for (CLink *link : net.GetLinks()) {
    double weight = RandomizeValue(g_weightRandomization);
    if (!link->m_locked)
      link->SetValue(weight);
    link->SetLastWeightDelta(0.0);
    link->SetPrevWeightDelta(0.0);
  }
  net.m_teacherStateValid = false;
}

int CKelvanorDllApp::NamesToNet() {
  CLessonEditor &editor = LessonEditor();
  std::lock_guard lock(editor.GetLock());
  CNeuronNet &net = GetSelectedNet();
  if (net.GetNeurons().empty())
    return -1;
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, false);
  if (net.GetStructureFlags() & NSF_NO_NEURONS)
    return -1;
  CLesson *lesson = editor.GetCurrentLesson();
  CNeuronLayer &inputs = net.GetInputLayer();
  CNeuronLayer &outputs = net.GetOutputLayer();
  if (lesson->GetInputCount() != inputs.GetCount() || lesson->GetOutputCount() != outputs.GetCount())
    return -1;
  const CInOutNameSet &names = lesson->GetNames();
  for (size_t i = 0; i < inputs.GetCount(); ++i)
    inputs.GetNeuron(i)->m_name = names.GetInputName(int64_t(i));
  for (size_t i = 0; i < outputs.GetCount(); ++i)
    outputs.GetNeuron(i)->m_name = names.GetOutputName(int64_t(i));
  net.AnalyseStructure(nullptr, false);
  GetSelectedEntry().UpdateSelection();
  return 0;
}

int CKelvanorDllApp::NamesFromNet() { return LessonEditor().NamesFromNet(nullptr) ? 0 : -1; }

int CKelvanorDllApp::SetFileOpenPwd(const std::string &password) {
  if (!CEncryption::IsValidApiPassword(password))
    return -1;
  CEncryption::GetInstance()->SetDefaultPassword(password);
  return 0;
}

void CKelvanorDllApp::RemoveFileOpenPwd() { CEncryption::GetInstance()->RemoveDefaultPassword(); }

int CKelvanorDllApp::SetNetFilePwd(const std::string &password) {
  if (!CEncryption::IsValidApiPassword(password))
    return -1;
  CDllNet &entry = GetSelectedEntry();
  entry.m_password = password;
  entry.m_encrypted = true;
  return 0;
}

void CKelvanorDllApp::RemoveNetFilePwd() {
  CDllNet &entry = GetSelectedEntry();
  entry.m_password.clear();
  entry.m_encrypted = false;
}
