//===- RemoteScriptProcessor.h - Scripts run by request file -----*- C++ -*-===//
//
// CRemoteScriptProcessor lets another program run a script: that program
// drops the request file "scrstart.txt" into the remote scripting folder and
// reads the outcome from the result file "scrend.txt" there. The processor's
// polling thread looks for the request every 500 ms while remote scripting
// is switched on; an accepted request becomes the queued script and
// WM_APP_RUN_QUEUED_SCRIPT asks the GUI thread to run it (CScriptRunCommands).
// The command line's "/S" queues a script the same way.
//
// The result file is written after every run and every syntax check
// (FinishRun), in one piece and safely: a reader never sees half a file.
//
//   line 1   "OK" for run result 0 or 10, else "Error"
//   line 2   empty
//   line 3   "Start:\t" + start time
//   line 4   "End:\t" + end time
//   then     for a result other than 0: an empty line and the run report;
//            for result 5 a line break and the compiler messages after it;
//            for result 0 with warnings: an empty line and the messages
//   last     when questions were answered without asking (AddNote): an
//            empty line and one line for each
//
// Line ends are CR LF (a CR LF inside a text stays one line end); times read
// "%d %b %Y, %H:%M:%S" (FormatScriptTime). A missing folder is created for
// the result file.
//
// The request's first non-empty line names the script; it is taken once
// that line has its line end (LF, CR LF or a lone CR; a UTF-8 byte-order
// mark before it is skipped) and the file was the same at two looks
// kSettleMs apart. A line without its line end may be a name still being
// written, or one whose writer ended it with the file: it is taken once
// the file has stayed the same for kQuietLooksWithoutLineEnd more looks
// (two seconds), so that a writer has to pause longer than that in the
// middle of a name to have a part of it taken.
//
// The folder must be a folder of this user that others cannot write: the
// polling thread does not start for another folder (Start says why). The
// request file is not read through a link; the line it names resolves
// against the folder (a relative line) and must lie inside it, and no link
// inside the folder is followed on the way. A refused request is deleted
// and answered with "Error" and the reason in the result file; nothing runs.
//
// Threads: the polling thread, and the GUI thread for everything else. The
// processor's lock guards the script path and the result file; the switch
// and the folder come from the program's settings (SetSettings).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/MessageChannel.h"
#include "platform/Sync.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class CScriptEngine;

/// Local time \p seconds (since 1970) as "%d %b %Y, %H:%M:%S" with English
/// month names ("05 Mar 2024, 14:03:09"); "" when it cannot be formatted.
std::string FormatScriptTime(int64_t seconds);

/// The remote script processor (see the file comment).
class CRemoteScriptProcessor : public CWorkerThread {
public:
  static constexpr const char *kRequestFileName = "scrstart.txt";
  static constexpr const char *kResultFileName = "scrend.txt";
  /// Milliseconds between two looks for a request.
  static constexpr unsigned kPollMs = 500;
  /// Milliseconds between the two looks that find a request unchanged.
  static constexpr unsigned kSettleMs = 100;
  /// Looks (kPollMs apart) that must find a first line without its line
  /// end unchanged after the one that read it, before it is taken.
  static constexpr unsigned kQuietLooksWithoutLineEnd = 4;
  /// Bytes of the request file read at most (the path is on its first
  /// non-empty line).
  static constexpr size_t kMaxRequestBytes = 64 * 1024;

  CRemoteScriptProcessor();
  /// Stops the polling thread.
  ~CRemoteScriptProcessor() override;

  //===--------------------------------------------------------------------===//
  // Set-up (GUI thread)
  //===--------------------------------------------------------------------===//

  /// Where the switch "remote scripting enabled" and the folder are read
  /// (any thread). Unset: switched off, no folder.
  void SetSettings(std::function<bool()> enabled, std::function<std::string()> folder);
  /// The channel of the document's first view, where WM_APP_RUN_QUEUED_SCRIPT
  /// goes (null: CMessageChannel::Default()).
  void SetChannel(CMessageChannel *channel);

  /// The folder that the settings name now ("" when none).
  std::string GetFolder() const;
  /// Why \p folder may not be the request folder ("" when it may): it must
  /// be an existing folder of this user that others cannot write.
  static std::string CheckFolder(const std::string &folder);

  //===--------------------------------------------------------------------===//
  // The polling thread
  //===--------------------------------------------------------------------===//

  /// Starts the polling thread for the folder of the settings. False, and
  /// \p refusal (may be null) says why, when the folder is refused; false
  /// without a reason when the thread runs already or cannot start.
  bool Start(std::string *refusal);
  /// Stops the polling thread and waits for its end (nothing when none
  /// runs). Also ends a thread that waits for a run to end.
  void StopPolling();
  /// Whether the polling thread runs.
  bool IsPolling() const { return !IsIdle(); }

  /// One look for a request: reads the request file, and when it names a
  /// script and is whole (see the file comment), makes that the queued
  /// script and deletes the file. False when there is no request (no file,
  /// no non-empty line), when it is not whole yet (a later look takes it),
  /// or when the file cannot be deleted (taken again later). A refused
  /// request (see the file comment) is deleted and answered in the result
  /// file; false.
  bool ReadRequestFile();
  /// Whether the last look found a whole request that may still change: the
  /// next look comes after kSettleMs.
  bool IsRequestSettling() const { return m_settling; }
  /// The script that \p line names, resolved against \p folder; nothing,
  /// with \p reason, when it is refused (outside the folder, through a
  /// link, or longer than a path can be).
  static std::optional<std::string> ResolvePath(const std::string &folder, const std::string &line,
                                                std::string &reason);

  //===--------------------------------------------------------------------===//
  // Runs (GUI thread)
  //===--------------------------------------------------------------------===//

  /// The queued script.
  std::string GetScriptPath() const;
  void SetScriptPath(const std::string &path);
  /// "/S": \p path becomes the queued script, the run counts as pending, the
  /// result file is deleted, the start time taken and
  /// WM_APP_RUN_QUEUED_SCRIPT posted. False when the message could not be
  /// posted (the run is then not pending).
  bool QueueScript(const std::string &path);

  /// The start time of a run or check becomes now.
  void StampStart();
  /// The end of a run or check: the end time becomes now, the result file is
  /// written from \p engine, the pending run is over and the polling thread
  /// is woken. False when the result file could not be written (the reason
  /// goes to the standard error).
  bool FinishRun(const CScriptEngine &engine);

  /// Adds \p line (a question answered without asking) to the next result
  /// file; the notes are dropped once a result file holds them.
  void AddNote(const std::string &line);
  /// The notes not yet written.
  std::vector<std::string> GetNotes() const;

  /// Deletes the result file (a missing file, or a failed deletion, is
  /// ignored).
  void DeleteResultFile();
  /// Writes the result file from \p engine's run result, counts, messages,
  /// report and the notes, creating a missing folder. False when it cannot
  /// be written (nothing is reported).
  bool WriteResultFile(const CScriptEngine &engine);
  /// A queued run that could not even be built: the end time becomes now,
  /// the result file says "Error", the times, \p reason and the notes; the
  /// pending run is over.
  void WriteError(const std::string &reason);
  /// The text of the result file (LF line ends; written as CR LF).
  std::string ResultText(const CScriptEngine &engine) const;

  /// Whether a queued run waits for its end (the polling thread waits too).
  bool IsRunPending() const { return m_runPending.load(); }
  void SetRunPending(bool pending) { m_runPending.store(pending); }
  /// Wakes the polling thread.
  void Wake() { m_wakeEvent.Set(); }

  /// The times of the last run or check (seconds since 1970).
  int64_t GetStartTime() const { return m_startTime.load(); }
  int64_t GetEndTime() const { return m_endTime.load(); }

  /// One pass of the polling thread.
  bool DoWork() override;

private:
  /// Writes \p text (LF line ends) as the result file of \p folder, safely.
  /// Caller holds m_lock.
  static bool WriteResult(const std::string &folder, const std::string &text);
  /// ReadRequestFile for the accepted \p folder; \p untaken says why a
  /// request there is kept back ("" when nothing keeps it).
  bool TakeRequest(const std::string &folder, std::string &untaken);
  /// Answers a refused request: "Error", the times and \p reason.
  void WriteRefusal(const std::string &folder, const std::string &reason);
  /// Why requests are not taken now ("" when nothing keeps them): tells the
  /// view when it differs from what was told last (also that nothing keeps
  /// them back any more).
  void TellUntaken(const std::string &reason);
  /// The notes as the result file's last lines (empty without notes).
  std::string NotesText() const;
  /// The header of the result file: first line, empty line, the times.
  std::string ResultHeader(bool ok) const;

  mutable std::mutex m_lock; // the script path, the result file
  std::string m_scriptPath;
  std::vector<std::string> m_notes;
  std::function<bool()> m_enabled;
  std::function<std::string()> m_folder;
  std::atomic<CMessageChannel *> m_channel;
  std::atomic<bool> m_runPending{false};
  std::atomic<int64_t> m_startTime{0};
  std::atomic<int64_t> m_endTime{0};
  // The request file as the last look saw it (the looks' thread only).
  struct SRequestStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t changed = 0; // nanoseconds
    bool operator==(const SRequestStamp &) const = default;
  };
  SRequestStamp m_lastStamp;
  /// Looks in a row since the one that read the file as m_lastStamp.
  unsigned m_unchangedLooks = 0;
  bool m_settling = false;
  std::string m_untakenTold;
};

/// The program's remote script processor.
CRemoteScriptProcessor &GetRemoteScriptProcessor();
