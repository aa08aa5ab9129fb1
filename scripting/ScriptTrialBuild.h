//===- ScriptTrialBuild.h - A script build tried in a child process -*- C++ -*-===//
//
// The script library's compiler has faults a script text can reach and we
// cannot mend: a deeply nested expression overflows the stack of its
// recursive parser, some expressions stop it on an internal assertion
// (abort), and nested template types take exponential time. In the program's
// own process each of these would end or freeze the program.
//
// TrialBuild therefore builds a script first in a short-lived child process
// forked from the calling thread, on a copy of the engine with its whole
// registered API. The child compiles exactly what the program would compile
// and reports the build's result and its compiler messages through a pipe;
// it never returns into the program's code (it ends with _exit). The caller
// then builds in its own process only a script the child built cleanly: the
// compiler is deterministic, so that build takes the same path. A script
// with compile errors is not compiled again: the child's messages stand for
// it. A child that crashes, aborts or overruns its limit of processor time
// (or the far longer wall-clock limit behind it) is a failed build whose
// reason the caller reports.
//
// The processor time a build may take grows with the script: the compiler's
// time grows faster than the source (about fourfold for twice as many
// functions), so the limit is the base limit times (1 + 2m)^2 for m MiB of
// source, includes counted; the child tells the size once it has read the
// files, before it compiles. A script of a few MiB passes however busy the
// machine, and a small one that the compiler cannot finish (nested template
// types) still stops after the base limit. A script that passes is compiled
// twice, in the child and then in the program: the build takes twice the
// compiler's time.
//
// Stack: the child compiles on the stack of the calling thread, at the same
// depth, with a reserve of kStackReserve bytes taken away first, so a build
// that fits in the child fits in the caller with room to spare.
//
// Fork in a multi-threaded program: the child holds only a copy of the
// calling thread; a lock another thread held at the fork stays held in the
// child for ever. The child therefore uses nothing but the compiler and the
// allocator:
// - malloc: glibc (and the sanitizers' allocators) take their arena locks
//   around fork, so the child's heap is consistent.
// - The script library's lock for the application (asAcquireExclusiveLock,
//   taken by the string add-on for string constants, possibly from a teach
//   thread calling a scripted element) is held for reading by the caller
//   across the fork, so no other thread holds it for writing then; the child
//   releases its copy. (Held for writing, it would stay the parent thread's
//   in the child: the lock knows its writer by thread id.) A thread that
//   holds it for reading at the fork (the add-ons barely do) would leave it
//   held in the child: see the wall-clock limit below.
// - The engine itself: the caller builds only while no script runs on the
//   engine's context; the compiler's messages go to a callback of the child's
//   own that writes into a local buffer (the host's message text and its lock
//   are not touched).
// - The library's thread manager lock is taken only briefly, when a thread
//   first uses the library and when it ends. Should a fork ever catch it (or
//   the lock above) held, the child would wait for ever: the wall-clock
//   limit ends it and the build fails with that reason, the program runs on.
// - Signals: the child takes the default action for every signal the program
//   handles (the termination handler must not wake the parent's loop), writes
//   no core file, gets SIGKILL when the program ends, and has no new-handler
//   (an allocation that fails aborts the child, not a message box).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <angelscript.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

/// How a trial build in the child process went.
enum class ETrialBuild {
  built,  ///< the child built the script cleanly: build it in the program
  failed, ///< compile errors (or the file cannot be read): messages and counts hold them
  broken, ///< the child crashed, aborted, overran its time or could not start: see reason
};

/// The outcome of TrialBuild.
struct STrialBuildResult {
  ETrialBuild outcome = ETrialBuild::broken;
  /// The compiler messages of the child's build (CompilerMessageLine each).
  std::string messageText;
  int errorCount = 0;
  int warningCount = 0;
  /// Why a broken build failed, one sentence.
  std::string reason;
};

/// What TrialBuild builds: module \p moduleName with access mask \p accessMask
/// from the script file \p path.
struct STrialBuildRequest {
  AngelScript::asIScriptEngine *engine = nullptr;
  const char *moduleName = "";
  AngelScript::asDWORD accessMask = 0;
  std::string path;
  /// The processor time the child may use (its start included) for a small
  /// script; see TimeLimitFor. A busy machine does not shorten it: the
  /// child's own processor time counts.
  std::chrono::milliseconds timeLimit{kDefaultTimeLimit};
  /// The processor time the child may use for \p sourceBytes of script (see
  /// the file comment).
  std::chrono::milliseconds TimeLimitFor(uint64_t sourceBytes) const {
    const double growth = 1.0 + 2.0 * double(sourceBytes) / double(1u << 20);
    return std::chrono::milliseconds(int64_t(double(timeLimit.count()) * growth * growth));
  }
  /// The wall-clock time the child may take with processor time \p limit:
  /// kWallTimeFactor times that, for a child that waits rather than computes.
  static std::chrono::milliseconds WallTimeLimit(std::chrono::milliseconds limit) {
    return limit * kWallTimeFactor;
  }

  static constexpr std::chrono::milliseconds kDefaultTimeLimit{5000};
  static constexpr int kWallTimeFactor = 12;
};

/// Stack the child keeps unused below the caller's depth.
inline constexpr size_t kStackReserve = 128 * 1024;

/// Builds \p request's script once in a child process (see the file comment).
/// The calling thread waits for the child; the engine of the program is left
/// as it was.
STrialBuildResult TrialBuild(const STrialBuildRequest &request);

/// Starts module \p moduleName anew with \p accessMask, adds the file \p path
/// and builds it, with the script builder of ScriptSourceBuilder.h (includes
/// resolve against the including file, only regular files are read, and a
/// #pragma fails the build). Negative when a step failed. The build that the
/// child tries and the program then repeats.
/// \p beforeCompile, when given, is called with the bytes of script read
/// (includes counted) once the files are read, before the compiler starts.
int BuildScriptModule(AngelScript::asIScriptEngine *engine, const char *moduleName,
                      AngelScript::asDWORD accessMask, const std::string &path,
                      const std::function<void(uint64_t sourceBytes)> &beforeCompile = {});

/// The line of the message text for one compiler message:
/// "section (row, col) : LEVEL : text\n", the level "WARN", "INFO" or "ERR ".
std::string CompilerMessageLine(const AngelScript::asSMessageInfo &message);
