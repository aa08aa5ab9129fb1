//===- KelvanorDocFile.cpp - The document's net files ---------------------===//
//
// Opening, saving, exporting and adding net files, the marker layer with its
// password handling, the title and the password commands.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"
#include "document/display/CommandNotice.h"

#include "core/Encryption.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Utilities.h"
#include "document/commands/CmdAdd.h"
#include "document/undo/CmdManager.h"
#include "document/display/StatusTexts.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "lessons/NetCSV.h"
#include "lessons/RawLessonCSV.h"
#include "platform/Archive.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <system_error>
#include <unordered_set>

namespace {

constexpr char kEncryptedSuffix[] = " [Encrypted]";
constexpr char kUntitled[] = "Untitled";
constexpr char kReadError[] = "Error reading from File!";
constexpr char kPossiblyNewer[] =
    "Possibly the file has been created by a newer version of Kelvanor.";
constexpr char kInputLinksRemoved[] =
    "The loaded net contains input neurons with connected input links.\r\nAs this is not "
    "allowed anymore in Kelvanor these links have been removed!\r\n\r\nThe net will not behave "
    "the same anymore.\r\nDo not save it with this version of Kelvanor unless you do not need "
    "the old version anymore!";

constexpr char kOfferServer[] =
    "There are public neurons in the net but the server operation\r\nof Kelvanor is currently "
    "not enabled.\r\nThus clients will not be able to access these neurons.\r\nDo you want to "
    "allow operation as server now?";

/// What is known of the net file \p path that could not be read; \p version
/// is the file version its elements gave, if any.
std::string DescribeNetFileDamage(const std::string &path, int32_t version) {
  // The possibly newer case, and a value the switch does not list, leave the switch and get the
  // text behind it. The definite texts return at once.
  switch (ClassifyNetFileDamage(path, version)) {
  case ENetFileDamage::possiblyNewer:
    break;
  case ENetFileDamage::damaged:
    return "The file is damaged.";
  case ENetFileDamage::notNetFile:
    return "The file is not a net file, or it is damaged.";
  case ENetFileDamage::empty:
    return "The file is empty: it is not a net file.";
  }
  return kPossiblyNewer;
}

/// The message of a net file \p path that could not be read; \p version is
/// the file version its elements gave, if any.
std::string ReadErrorText(const std::string &path, int32_t version) {
  // The path stands in a paragraph of its own between the general error and the diagnosis. With an
  // empty path that paragraph is dropped, so no blank gap is left.
  std::string text = std::string(kReadError) + "\n\n";
  if (!path.empty())
    text += path + "\n\n";
  return text + DescribeNetFileDamage(path, version);
}

constexpr char kNoPasswordGiven[] = "The file is encrypted, and no password was given.";
constexpr char kWrongPassword[] = "Incorrect password for this file!";

/// The file chooser entry of net files.
SFileFilter NetFileFilter() { return {kNetFileFilterText, kNetFileFilterPattern}; }

/// The number of links whose target ID names an input neuron: the loader
/// leaves such a link without a target.
size_t CountLinksIntoInputs(const CNeuronNet &net) {
  // The IDs of the input neurons are collected first, so that each link costs one lookup instead
  // of a walk over the neurons.
  std::unordered_set<int32_t> inputs;
  for (const CNeuron *neuron : net.GetNeurons())
    if (neuron->m_neuronType == NT_INPUT)
      inputs.insert(int32_t(neuron->m_id));
  size_t count = 0;
  // Both conditions are needed: a link that has its target is intact, and one without a target may
  // name an ID that is no input neuron. With inputs 3 and 5 and targetless links naming 3, 3 and
  // 7, the count is 2.
  for (const CLink *link : net.GetLinks())
    if (!link->m_targetNeuron && inputs.count(link->m_targetID))
      ++count;
  return count;
}

} // namespace

//===----------------------------------------------------------------------===//
// The marker layer
//===----------------------------------------------------------------------===//

std::unique_ptr<CProgressFile> CKelvanorDoc::GetFile(const std::string &path, unsigned flags,
                                                     CFileException *error) {
  // The caller owns the returned file. A null return means that the open failed, with the reason
  // left in the error object the caller passed.
  auto file = std::make_unique<CProgressFile>();
  if (!file->Open(path, flags, error))
    return nullptr;
  return file;
}

SNetFilePasswordSource CKelvanorDoc::PasswordSource() {
  SNetFilePasswordSource source;
  // The source carries a callback rather than a password, so the box comes up when the header
  // reader asks for one, not when the source is built.
  source.ask = [] { return GetUiService().InputPassword(EPasswordPurpose::openFile); };
  return source;
}

bool CKelvanorDoc::ReadFileHeader(CArchive &ar) {
  SNetFileEncryption found;
  // The header is read into a local, and the document's encryption fields change in the ok case
  // alone. The other cases leave both fields as they were and put the reason in m_readFailure,
  // which OnOpenDocument hands to its caller. A wrong password also shows a box; a missing one, as
  // after a cancelled prompt, stays silent here.
  switch (ReadNetFileHeader(ar, PasswordSource(), found)) {
  case ENetFileResult::ok:
    m_fileEncrypted = found.encrypted;
    m_filePassword = found.password;
    return true;
  case ENetFileResult::wrongPassword:
    m_readFailure = kWrongPassword;
    ShowMessage(kWrongPassword, "Error", MB_OK | MB_ICONERROR);
    return false;
  default:
    m_readFailure = kNoPasswordGiven;
    return false;
  }
}

bool CKelvanorDoc::TryFilePassword(CArchive &ar, const std::string &password) {
  // What the attempt finds is dropped with this local, so trying a password does not alter the
  // document's own encryption state.
  SNetFileEncryption found;
  return TryNetFilePassword(ar, password, found);
}

bool CKelvanorDoc::WriteFileHeader(CArchive &ar) {
  // The document's current flag and password go into the header, so a password set or removed
  // since the last save takes effect in the file here.
  if (WriteNetFileHeader(ar, {m_fileEncrypted, m_filePassword}) == ENetFileResult::ok)
    return true;
  ShowMessage("Invalid password specified!", "Error", MB_OK | MB_ICONERROR);
  return false;
}

//===----------------------------------------------------------------------===//
// Reading and writing
//===----------------------------------------------------------------------===//

void CKelvanorDoc::ReportReadFailure(ENetFileResult result, int32_t version,
                                     const std::string &path) {
  // The reason is stored before the script check below, so a script still gets it through
  // OnOpenDocument when no box is shown.
  m_readFailure = result == ENetFileResult::newerVersion
                      ? "The file has been created with a newer version of Kelvanor (version "
                        "identifier " +
                            std::to_string(version) + ")."
                      : DescribeNetFileDamage(path, version);
  // A script that opens the file ends with its own text instead: a box would
  // hold an unattended run.
  if (!g_scriptIdle.load())
    return;
  if (result == ENetFileResult::newerVersion) {
    ShowMessage("This file has been created with a newer version of Kelvanor!\n"
                "The version identifier for this file is: " +
                    std::to_string(version),
                "Error", MB_OK | MB_ICONERROR);
    return;
  }
  // Results other than a newer version or damage show no box here; for them the reason in
  // m_readFailure is the whole report.
  if (result == ENetFileResult::damaged)
    ShowMessage(ReadErrorText(path, version), "Error", MB_OK | MB_ICONERROR);
}

void CKelvanorDoc::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    // OnSaveDocument keeps the same order: CancelInsert, then the header, then the records.
    // LoadNetFile reads the header before the records, so the two must not change places.
    CancelInsert();
    if (!WriteFileHeader(ar))
      throw CArchiveException(CArchiveException::none, "net file not written");
    // The view's grid is preferred because it may differ from the document's copy; m_grid serves
    // when there is no view grid.
    WriteNetFileRecords(ar, Net(), GetViewGrid() ? *GetViewGrid() : m_grid);
    return;
  }
  // Without a CProgressFile the load runs directly, with no progress and no way to stop it.
  LoadNetFile(ar, nullptr);
}

// Loading goes in stages: the header sets the encryption, the records are read into a separate
// contents object, and the current net is replaced only when the result is ok. Failure reaches the
// caller as an exception, with the reason in m_readFailure.
void CKelvanorDoc::LoadNetFile(CArchive &ar, CProgressFile *file) {
  // The document's encryption changes only with a file read completely.
  const bool wasEncrypted = m_fileEncrypted;
  // ReadFileHeader overwrites the encryption before the records are known to be good, so the old
  // pair is kept here and put back if they are not.
  const std::string oldPassword = m_filePassword;
  bool headerRead = false;
  try {
    headerRead = ReadFileHeader(ar);
  } catch (const std::exception &) {
    ReportReadFailure(ENetFileResult::damaged, kNoFileVersion, ar.GetFile()->GetFilePath());
    throw CArchiveException(CArchiveException::none, "net file not read");
  }
  // A false return has already set m_readFailure and shown whatever box belongs to it, so nothing
  // more is reported here.
  if (!headerRead)
    throw CArchiveException(CArchiveException::none, "net file not read");
  SNetFileContents contents;
  // The records are read after the header, so the reader needs the encryption found there; it
  // travels in the contents object.
  contents.encryption = {m_fileEncrypted, m_filePassword};
  // The result starts as a failure, so a net is installed only after the record reader has
  // reported ok itself.
  ENetFileResult result = ENetFileResult::damaged;
  bool stopped = false;
  if (file) {
    SFileTask task;
    task.reading = true;
    task.path = file->GetFilePath();
    task.size = file->GetLength();
    task.stoppable = true;
    // A stop that came after the last read is too late: the net is read,
    // and installed while the progress still shows.
    stopped = RunFileTask(
        task, *file,
        [&](CFileProgress &progress) {
          // Building the net from its records moves the work on from the
          // reading's end to the built mark.
          const auto built = [&progress](uint32_t steps) {
            // The steps are mapped linearly onto the stretch between the two marks: 0 steps give
            // kRead, half of kSteps gives the middle, and kSteps gives kBuilt. Multiplying before
            // dividing keeps small step counts from being rounded away.
            progress.ReachWork(SOpenWork::kRead +
                               (SOpenWork::kBuilt - SOpenWork::kRead) * steps /
                                   CBuildProgress::kSteps);
          };
          result = ReadNetFileRecords(ar, contents, built);
          progress.ReachWork(SOpenWork::kBuilt);
        },
        [&](CFileProgress &progress) {
          // The finishing part also runs when the reader returned an error without throwing, so
          // the result is checked before the current net is given up.
          if (result != ENetFileResult::ok)
            return;
          InstallLoadedNet(contents);
          progress.ReachWork(CFileProgress::kWholeWork);
        });
  } else {
    result = ReadNetFileRecords(ar, contents);
    if (result == ENetFileResult::ok)
      InstallLoadedNet(contents);
  }
  // The result decides, not the stop request: a net that was read completely stays installed even
  // if a stop was asked for at the end. The stop flag merely selects the text of a failed read.
  if (result != ENetFileResult::ok) {
    m_fileEncrypted = wasEncrypted;
    m_filePassword = oldPassword;
    if (stopped)
      m_readFailure = "The reading was stopped.";
    else
      ReportReadFailure(result, contents.version, ar.GetFile()->GetFilePath());
    throw CArchiveException(CArchiveException::none,
                            stopped ? "net file reading cancelled" : "net file not read");
  }
  // The warnings and questions wait until the task has ended and the new net is in place, because
  // they examine that net.
  AfterNetInstalled();
}

bool CKelvanorDoc::RunFileTask(const SFileTask &task, CProgressFile &file,
                               const std::function<void(CFileProgress &)> &work,
                               const std::function<void(CFileProgress &)> &finish) {
  // The runner keeps everything else away from the document meanwhile; a
  // second task could only come from a caller that slipped past it.
  if (m_fileTaskRunning)
    throw CArchiveException(CArchiveException::none, "another net file is being read or written");
  CFileProgress progress;
  // Reading the whole file moves the work only as far as kRead; the rest is left for building and
  // installing the net. A write has no such plan.
  if (task.reading)
    progress.PlanReading(task.size, SOpenWork::kRead);
  // The file holds a pointer to the local progress object, so it must be detached before that
  // object goes. The guard is declared after the progress and is therefore destroyed first, also
  // when RunTask throws.
  struct SProgress {
    CProgressFile &file;
    ~SProgress() { file.SetProgress(nullptr); }
  } watched{file};
  file.SetProgress(&progress);
  return RunTask(task, progress, work, finish);
}

void CKelvanorDoc::RunLongWork(const std::string &name, const std::function<void()> &work) {
  // A long change that comes while a file's task runs (a script's command
  // cannot: the runner holds the messages back) runs at once.
  if (m_fileTaskRunning) {
    // RunTask is bypassed here, because its guard would clear m_fileTaskRunning while the outer
    // task is still going on.
    work();
    return;
  }
  SFileTask task;
  task.reading = false;
  task.work = name;
  CFileProgress progress;
  // There is no finishing part, and the returned stop request is ignored: the work is handed no
  // progress object and runs to its end. An exception from it still reaches the caller through
  // RunTask.
  RunTask(task, progress, [&](CFileProgress &) { work(); }, {});
}

bool CKelvanorDoc::RunTask(const SFileTask &task, CFileProgress &progress,
                           const std::function<void(CFileProgress &)> &work,
                           const std::function<void(CFileProgress &)> &finish) {
  // An exception must not pass through the runner, so it is caught inside the callbacks, kept here
  // and thrown again once the runner has returned. The caller thus sees the same exception with or
  // without a runner.
  std::exception_ptr failure;
  const std::function<void()> guarded = [&] {
    try {
      work(progress);
    } catch (...) {
      failure = std::current_exception();
    }
  };
  std::function<void()> guardedFinish;
  if (finish)
    guardedFinish = [&] {
      // After a failed work part the finish is skipped, so it does not build on half-done results
      // and the first exception is the one reported.
      if (failure)
        return;
      try {
        finish(progress);
      } catch (...) {
        failure = std::current_exception();
      }
    };
  // The guard clears the running flag on each way out, the rethrow included. Otherwise one failed
  // task would make RunFileTask refuse the tasks after it.
  struct SRunning {
    CKelvanorDoc &doc;
    ~SRunning() { doc.m_fileTaskRunning = false; }
  } running{*this};
  m_fileTaskRunning = true;
  if (m_fileTaskRunner) {
    // The locals captured by reference stay valid only until this method returns, so the runner
    // has to be done with both callbacks when Run returns.
    m_fileTaskRunner->Run(task, progress, guarded, guardedFinish);
  } else {
    // Without a runner both parts simply run here, one after the other, with the same handling of
    // exceptions.
    guarded();
    if (guardedFinish)
      guardedFinish();
  }
  if (failure)
    std::rethrow_exception(failure);
  // True means that a stop was requested, not that the work was cut short; LoadNetFile therefore
  // looks at its own result as well.
  return progress.IsStopRequested();
}

void CKelvanorDoc::RunFileWrite(const std::string &path,
                                const std::function<void(const FileWriteCounter &)> &work) {
  CFileProgress progress;
  // The writer reports the bytes of each portion, not a running total, since AddDone adds what it
  // is given.
  const FileWriteCounter written = [&progress](size_t bytes) { progress.AddDone(bytes); };
  const std::function<void()> run = [&] { work(written); };
  // Nested in a net file's task (none is known to), the write runs at once.
  if (!m_fileTaskRunner || m_fileTaskRunning) {
    // The byte counter still works on this path, but its progress object is shown to nobody.
    run();
    return;
  }
  SFileTask task;
  task.reading = false;
  task.path = path;
  m_fileTaskRunning = true;
  m_fileTaskRunner->Run(task, progress, run, {});
  m_fileTaskRunning = false;
}

void CKelvanorDoc::InvalidateRecordedOutputs() {
  // Both lessons are marked under one hold of the lock, so another holder of it cannot find one
  // invalidated and the other not.
  std::lock_guard guard(m_lessonEditor.GetLock());
  m_lessonEditor.GetNetErrLesson()->SetCurrentOutputsValid(false);
  m_lessonEditor.GetCurrentLesson()->SetCurrentOutputsValid(false);
}

void CKelvanorDoc::ResetAfterNetChange() {
  // Outputs recorded with the previous net no longer describe the present one, so they are
  // invalidated before the viewer is refreshed at the end.
  InvalidateRecordedOutputs();
  // A new, loaded or added net starts its error graph again at x 0.
  m_netErrorGraph.Reset(true);
  g_lessonRepCounter.store(0);
  m_stepPaneMode = 1;
  UpdatePatternErrorViewer();
}

void CKelvanorDoc::InstallLoadedNet(SNetFileContents &contents) {
  // The old net is emptied while it is still the document's net. It is then swapped out under the
  // element lock and deleted after the lock is released, which keeps the locked stretch short. The
  // steps that follow work on the new net through Net().
  DeleteContents();
  SetCurrentRelation(nullptr);
  CNeuronNet *previous;
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    // Ownership passes from the contents object to m_net, so contents.net is null from here on; a
    // caller must not use it after this method.
    previous = m_net.exchange(contents.net.release());
  }
  delete previous; // emptied by DeleteContents
  m_lessonEditor.UnsyncAllLessons();

  // Only a grid that came with the file also becomes the default. A file without one gets a
  // freshly constructed grid, so the previous net's grid does not linger.
  if (contents.hasGrid) {
    m_grid = contents.grid;
    m_grid.SetAsDefault();
  } else {
    m_grid = CGrid();
  }

  // The structure is analysed only when the new net does not already count as valid, which spares
  // a second pass.
  if (!Net().IsStructureValid())
    Net().AnalyseStructure(nullptr, false);
  UpdateSelection();
  m_cmdContext.PostViewCommand(kCmdIdZoomFit);
  ResetAfterNetChange();
  m_thinkProcessor.UpdateThinkMultithreading(Net(), true);
}

void CKelvanorDoc::AfterNetInstalled() {
  // The loader leaves a link into an input neuron without a target, so such links can still be
  // counted after the net is installed, and one is enough for the warning.
  if (CountLinksIntoInputs(Net()) > 0)
    ShowMessage(kInputLinksRemoved, "Warning: Changes due to update from older file version!",
                MB_OK | MB_ICONWARNING);
  OfferServerOperation();
}

void CKelvanorDoc::OfferServerOperation() {
  // A single neuron with m_weblinkMode 1 is enough to count the net as having public neurons.
  const bool published = std::any_of(Net().GetNeurons().begin(), Net().GetNeurons().end(),
                                     [](const CNeuron *neuron) { return neuron->m_weblinkMode == 1; });
  // The question appears only when the weblink is active, the net has something to publish and the
  // server is still off.
  if (!IsWeblinkActive() || !published || g_serverOperationEnabled.load())
    return;
  if (ShowMessage(kOfferServer, "Request", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  // An unset callback counts as a failed start, the same as one that returns false.
  if (!m_startServerListening || !m_startServerListening())
    ShowMessage("Unable to activate server operation!", "Error", MB_OK | MB_ICONERROR);
}

std::string CKelvanorDoc::NetFileOpenFailure(const std::string &path) {
  CFileException error(CFileException::none, path);
  // The file is opened merely to learn why it fails, and is released again at once. An empty
  // string means that it could be opened.
  if (GetFile(path, CFile::modeRead | CFile::shareDenyWrite, &error))
    return std::string();
  // The system's own message is used when an error code is present; a code of 0 carries no reason,
  // so a general text takes its place.
  std::string reason = error.m_osError != 0
                           ? std::generic_category().message(error.m_osError)
                           : std::string("The file cannot be read.");
  return "Unable to open net file " + path + ":\n" + reason;
}

bool CKelvanorDoc::OnOpenDocument(const std::string &path, std::string *failure) {
  CFileException openError(CFileException::none, path);
  std::unique_ptr<CProgressFile> file =
      GetFile(path, CFile::modeRead | CFile::shareDenyWrite, &openError);
  if (!file) {
    // A script that opens the file reports the failure its own way.
    if (g_scriptIdle.load())
      ShowMessage(NetFileOpenFailure(path), "Error", MB_OK | MB_ICONERROR);
    if (failure)
      *failure = openError.GetReason();
    return false;
  }
  // A reason left from an earlier load would otherwise be given as the reason for this one.
  m_readFailure.clear();
  try {
    CArchive ar(file.get(), CArchive::load);
    LoadNetFile(ar, file.get());
    ar.Abort();
  } catch (const std::exception &) {
    // The text in m_readFailure is more exact than the exception's, which says only that the net
    // was not read. The general text covers a failure that stored no reason.
    if (failure)
      *failure = m_readFailure.empty() ? std::string("The file cannot be read.") : m_readFailure;
    return false;
  }
  file->Abort();
  // The path is set after the load because the title depends on m_fileEncrypted, which the new
  // file's header has just decided.
  SetPathName(path);
  m_modified = false;
  m_teacherManager.LoadTeacherFile();
  return true;
}

bool CKelvanorDoc::OnSaveDocument(const std::string &path, std::string *failure) {
  CFileException openError(CFileException::none, path);
  std::unique_ptr<CProgressFile> file =
      GetFile(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &openError);
  if (!file) {
    if (failure)
      *failure = openError.GetReason();
    return false;
  }
  try {
    // As Serialize stores, with the long part through the file task runner.
    CArchive ar(file.get(), CArchive::store);
    CancelInsert();
    if (!WriteFileHeader(ar))
      throw CArchiveException(CArchiveException::none, "net file not written");
    SFileTask task;
    task.reading = false;
    task.path = path;
    const CGrid &grid = GetViewGrid() ? *GetViewGrid() : m_grid;
    // The archive is closed before the file so that its buffered data still reaches it. Both are
    // closed inside the task, so a failure to write the last portion is caught below like an
    // earlier one.
    RunFileTask(task, *file, [&](CFileProgress &) {
      WriteNetFileRecords(ar, Net(), grid);
      ar.Close();
      file->Close(); // the new file replaces the old one only here
    });
  } catch (const CFileException &error) {
    // The old file is replaced only when the new one is closed, so aborting before that point
    // drops the new data and keeps the old file.
    file->Abort();
    if (failure)
      *failure = error.GetReason();
    return false;
  } catch (const std::exception &error) {
    file->Abort();
    if (failure)
      *failure = error.what();
    return false;
  }
  // The document takes over the path it was saved to. DoSave undoes this when the save is meant as
  // a copy.
  SetPathName(path);
  // A teach run goes on changing the net after the file was written: it
  // stays to be saved (the question at the end asks for it).
  m_modified = IsTeachRunning();
  return true;
}

std::optional<std::string> CKelvanorDoc::ChooseNetFile(const SFileDialogOptions &options,
                                                     bool open) {
  std::optional<std::string> path =
      open ? GetUiService().ChooseOpenFile(options) : GetUiService().ChooseSaveFile(options);
  // Open, save, export and add share this remembered folder, so the next chooser starts where the
  // last one ended. A cancelled or empty choice leaves it alone.
  if (path && !path->empty())
    m_netFolder = GetPathFolder(*path);
  return path;
}

bool CKelvanorDoc::OnFileNew() {
  if (!SaveModified())
    return false;
  return OnNewDocument();
}

std::optional<std::string> CKelvanorDoc::OnFileOpen() {
  SFileDialogOptions options;
  options.title = "Open";
  options.filters = {NetFileFilter(), {"All Files", "*"}};
  options.defaultExtension = kNetFileExtension;
  options.initialFolder = m_netFolder;
  options.mustExist = true;
  std::optional<std::string> path = ChooseNetFile(options, true);
  // The order matters: the file is chosen first, then unsaved changes are offered for saving, and
  // only then is the current net replaced. A cancel at either of the first two steps leaves the
  // net loaded.
  if (!path || !SaveModified() || !OnOpenDocument(*path))
    return std::nullopt;
  return path;
}

bool CKelvanorDoc::DoSave(const std::string &path, bool replace) {
  std::string target = path;
  // An empty path means that the net has no file yet, so the user is asked for one; cancelling the
  // chooser counts as not saved.
  if (target.empty()) {
    SFileDialogOptions options;
    options.title = "Save As";
    options.filters = {NetFileFilter()};
    options.defaultExtension = kNetFileExtension;
    options.initialFolder = m_netFolder;
    options.initialName = m_pathName.empty() ? m_title : m_pathName;
    options.mustExist = false;
    std::optional<std::string> chosen = ChooseNetFile(options, false);
    if (!chosen)
      return false;
    target = *chosen;
  }
  // OnSaveDocument replaces m_pathName on success, so the old path is copied beforehand. With
  // replace false it is put back, and later saves go to the old file.
  const std::string keptPath = m_pathName;
  std::string failure;
  if (!OnSaveDocument(target, &failure)) {
    ShowMessage(SaveFailureText(target, failure), "Error", MB_OK | MB_ICONERROR);
    return false;
  }
  if (!replace)
    SetPathName(keptPath);
  return true;
}

bool CKelvanorDoc::SaveModified() {
  if (!m_modified || m_endingWithoutQuestions)
    return true;
  const std::string name = m_pathName.empty() ? m_title : GetPathFileName(m_pathName, false);
  switch (GetUiService().MessageBox("Save changes to " + name + "?", std::string(),
                                    MB_YESNOCANCEL | MB_ICONQUESTION)) {
  case IDYES:
    // A failed save or a cancelled chooser returns false like Cancel, so the caller does not
    // discard changes that were not written.
    return DoSave(m_pathName, true);
  case IDNO:
    return true;
  default:
    return false;
  }
}

bool CKelvanorDoc::SaveModifiedLessons() {
  // The modified lessons are listed under the lesson lock, and the questions are asked after it is
  // released. An open box therefore does not hold up another user of the lock. The names are
  // copied for the same reason: they are still needed when the lock is gone.
  std::vector<std::pair<int, std::string>> modified;
  {
    std::lock_guard guard(m_lessonEditor.GetLock());
    // What the window holds counts; during a run the run owns the lessons.
    if (m_lessonEditor.IsEditingEnabled())
      m_lessonEditor.ApplyEdits();
    // Lesson numbers start at 1 and include the count itself: three lessons are 1, 2 and 3.
    for (int n = 1; n <= m_lessonEditor.GetLessonCount(); ++n) {
      if (!m_lessonEditor.IsLessonModified(n))
        continue;
      const CLesson &lesson = *m_lessonEditor.GetLesson(n);
      const std::string &path = lesson.GetFilePath();
      std::string name = path.empty() ? lesson.GetName() : GetPathFileName(path, false);
      modified.emplace_back(n, name.empty() ? std::string("unnamed") : name);
    }
  }
  for (const auto &[n, name] : modified) {
    switch (GetUiService().MessageBox("Save changes to lesson " + std::to_string(n) + " (" +
                                          name + ")?",
                                      std::string(), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      // A failed save ends the round at once and returns false, as Cancel does. Lessons saved
      // earlier in the loop stay saved.
      if (!m_lessonEditor.SaveLessonNumber(n))
        return false;
      break;
    case IDNO:
      break;
    default:
      return false;
    }
  }
  return true;
}

//===----------------------------------------------------------------------===//
// Title and passwords
//===----------------------------------------------------------------------===//

void CKelvanorDoc::SetPathName(const std::string &path) {
  m_pathName = path;
  SetTitle(path.empty() ? std::string(kUntitled) : GetPathFileName(path, false));
}

void CKelvanorDoc::SetTitle(const std::string &title) {
  // The suffix follows the flag at the moment of the call, so code that changes m_fileEncrypted
  // has to set the title again. An encrypted "net" becomes "net [Encrypted]".
  m_title = m_fileEncrypted ? title + kEncryptedSuffix : title;
}

void CKelvanorDoc::OnSetFilePassword() {
  std::optional<SPasswordEntry> entry = GetUiService().InputPassword(EPasswordPurpose::setNew);
  if (!entry)
    return;
  // The title needs rebuilding only when the net was plain before, since an encrypted one already
  // bears the suffix. A net without a path keeps its title.
  const bool wasEncrypted = m_fileEncrypted;
  m_filePassword = entry->password;
  m_fileEncrypted = true;
  if (!wasEncrypted && !m_pathName.empty())
    SetPathName(m_pathName);
}

void CKelvanorDoc::OnRemoveFilePassword() {
  // The notice is chosen before the flag is cleared below; afterwards both cases would look the
  // same.
  NoteCommandResult(m_fileEncrypted ? "File password removed: the net is saved unencrypted."
                                    : "The net has no file password.");
  m_fileEncrypted = false;
  m_filePassword.clear();
  if (!m_pathName.empty())
    SetPathName(m_pathName);
}

void CKelvanorDoc::OnSetDefaultPassword() {
  std::optional<SPasswordEntry> entry = GetUiService().InputPassword(EPasswordPurpose::setNew);
  if (entry)
    CEncryption::GetInstance()->SetDefaultPassword(entry->password);
}

void CKelvanorDoc::OnRemoveDefaultPassword() {
  // The document keeps its own password: removing the session's default
  // must not make the next save of an encrypted net plain.
  CEncryption::GetInstance()->RemoveDefaultPassword();
  NoteCommandResult("Default password removed.");
}

bool CKelvanorDoc::OnUpdateRemoveDefaultPassword() {
  return CEncryption::GetInstance()->HasDefaultPassword();
}

//===----------------------------------------------------------------------===//
// Script file operations and export
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::SaveNet(const std::string &path) {
  // The helper returns false so that each check can report and leave in one statement.
  auto refuse = [this](const std::string &text) {
    ReportError(text, text, "Error");
    return false;
  };
  if (IsThinkRunning())
    return refuse("Unable to save net: Think Process is in progress!");
  if (IsTeachRunning())
    return refuse("Unable to save net: Teach Process is in progress!");
  if (path.empty())
    return refuse("Unable to save net: No file name specified!");
  std::string failure;
  if (!OnSaveDocument(path, &failure))
    return refuse(SaveFailureText(path, failure));
  return true;
}

std::string CKelvanorDoc::SaveFailureText(const std::string &path, const std::string &failure) {
  // An empty reason is replaced by a general one, so the message does not end in a bare colon.
  return "Unable to save net " + path + " : File access error: " +
         (failure.empty() ? std::string("the file could not be written") : failure) + "!";
}

bool CKelvanorDoc::OpenNet(const std::string &path) {
  const std::string head = "Unable to open net " + path;
  const std::string accessError = head + " : File access error or file not present!";
  if (IsThinkRunning()) {
    ReportError(head + " : Think Process is in progress!",
                head + "  Think Process is in progress!", "Error");
    return false;
  }
  if (IsTeachRunning()) {
    const std::string text = head + " : Teach Process is in progress!";
    ReportError(text, text, "Error");
    return false;
  }
  if (path.empty()) {
    ReportError("Unable to open net: No file name specified!",
                "Unable to open net: No file name specified!", "Error");
    return false;
  }
  CFileException openError(CFileException::none, path);
  // This trial open separates a missing file from one that is there but cannot be read. The
  // temporary file object is gone once the condition is evaluated, before OnOpenDocument opens the
  // file itself.
  if (!CFile().Open(path, CFile::modeRead | CFile::shareDenyNone, &openError)) {
    // A path that is there but opens as no file to read (a folder, a FIFO,
    // one the user may not read) says why, as a failed save does.
    const std::string text = openError.m_cause == CFileException::fileNotFound
                                 ? accessError
                                 : head + " : File access error: " + openError.GetReason() + "!";
    ReportError(text, text, "Error");
    return false;
  }
  // The file is there: what keeps it from being read is said.
  std::string failure;
  // OnOpenDocument fills the reason on its failure paths, so the text below names the cause, such
  // as a wrong password or a damaged file.
  if (!OnOpenDocument(path, &failure)) {
    const std::string text = head + " : " + failure;
    ReportError(text, text, "Error");
    return false;
  }
  return true;
}

bool CKelvanorDoc::ExportNet(const std::string &path) {
  if (IsThinkRunning() || IsTeachRunning()) {
    const std::string text = IsThinkRunning()
                                 ? "Unable to export net: Think Process is in progress!"
                                 : "Unable to export net: Teach Process is in progress!";
    ReportError(text, text, "Error");
    return false;
  }
  SNetCsvResult result;
  {
    // The inner block ends the wait cursor before a result is reported.
    CWaitCursor wait;
    result = CNetExportFile::Export(&Net(), path);
  }
  if (result.Succeeded())
    return true;
  const std::optional<SRawCsvMessage> message =
      CNetExportFile::GetExportMessage(result, NXE_SCRIPT);
  // The script's error text is made from the result in each failure; the box text is optional, so
  // an empty string stands in when there is none.
  ReportError(CNetExportFile::GetScriptErrorText(result, path), message ? message->text : "",
              message ? message->caption : "Error");
  return false;
}

bool CKelvanorDoc::OnUpdateFileExport() const {
  return IsIdle() && !m_cmdInProgress && !Net().GetNeurons().empty();
}

void CKelvanorDoc::OnFileExport() {
  SFileDialogOptions options;
  options.title = "Export Neural Net As...";
  options.filters = {{"Kelvanor CSV (*.csv)", "*.csv"}};
  options.defaultExtension = "csv";
  options.initialFolder = m_netFolder;
  options.mustExist = false;
  std::optional<std::string> path = ChooseNetFile(options, false);
  if (!path)
    return;
  SNetCsvResult result;
  {
    CWaitCursor wait;
    result = CNetExportFile::Export(&Net(), *path);
  }
  // Success is not tested here: whether a message exists for the result decides if a box is shown.
  const std::optional<SRawCsvMessage> message = CNetExportFile::GetExportMessage(result, NXE_MENU);
  if (message)
    ShowMessage(message->text, message->caption, message->type);
}

//===----------------------------------------------------------------------===//
// Adding a net
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::OnAddNetToCurrent() {
  SFileDialogOptions options;
  options.title = "Add Neural Net";
  options.filters = {NetFileFilter()};
  options.defaultExtension = kNetFileExtension;
  options.initialFolder = m_netFolder;
  options.mustExist = true;
  std::optional<std::string> path = ChooseNetFile(options, true);
  if (!path)
    return false;

  // The added file's encryption is its own: the document keeps its own.
  SNetFileContents contents;
  ENetFileResult result;
  {
    CWaitCursor wait;
    result = ReadNetFile(*path, PasswordSource(), contents);
  }
  switch (result) {
  case ENetFileResult::ok:
    break;
  case ENetFileResult::cannotOpen:
    ShowMessage("Unable to add net!", "Error", MB_OK | MB_ICONERROR);
    return false;
  case ENetFileResult::wrongPassword:
    // The first box gives the cause and the second the consequence, while the other refusals here
    // show a single box.
    ShowMessage("Incorrect password for this file!", "Error", MB_OK | MB_ICONERROR);
    ShowMessage("Unable to add net!", "Error", MB_OK | MB_ICONERROR);
    return false;
  case ENetFileResult::cancelled:
    ShowMessage("Unable to add net!", "Error", MB_OK | MB_ICONERROR);
    return false;
  default:
    ReportReadFailure(result, contents.version, *path);
    return false;
  }
  // The net is looked at only after the result was ok. An empty net is refused before AddNet is
  // called, so the current net is untouched.
  if (contents.net->GetNeurons().empty()) {
    ShowMessage("The net to be added append is empty!", "Error", MB_OK | MB_ICONERROR);
    return false;
  }
  // AddNet gets a plain pointer while the net object still belongs to the contents and is
  // destroyed on return, so that pointer must not be kept.
  if (!AddNet(contents.net.get(), kUndoAddNet)) {
    ShowMessage("Unable to add net!", "Error", MB_OK | MB_ICONERROR);
    return false;
  }
  // The zoom and the reset follow only a successful addition; the early returns above leave the
  // recorded outputs and the error graph as they were.
  m_cmdContext.PostViewCommand(kCmdIdZoomFit);
  ResetAfterNetChange();
  ShowMessage("Net contents successfully added to current net!", std::string(), MB_OK);
  return true;
}
