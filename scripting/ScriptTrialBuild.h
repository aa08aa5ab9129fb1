//===- ScriptTrialBuild.h - A script build tried in a child process -*- C++ -*-===//
//
// The script library's compiler has faults a script text can reach and we
// cannot mend: a deeply nested expression overflows the stack of its
// recursive parser, some expressions stop it on an internal assertion
// (abort), and nested template types take exponential time. In the program's
// own process each of these would end or freeze the program.
//
// TrialBuild therefore builds a script first in a short-lived child process,
// the script compiler program KelvanorScriptCompiler, which is built with the
// program and found next to it (or where the build put it). The child gets
// the engine's whole registered API as text (the add-on scripthelper's
// configuration, the functions without their code), the module's name and
// access mask and the script's path on its standard input, compiles exactly
// what the program would compile and reports the build's result and its
// compiler messages on its standard output. The caller then builds in its own
// process only a script the child built cleanly: the compiler is
// deterministic, so that build takes the same path. (The child knows no
// template callbacks: a template instance the program's engine refuses
// builds in the child and fails in the program's build, with the program's
// messages.) A script with compile errors is not compiled again: the child's
// messages stand for it. A child that crashes, aborts or overruns its limit
// of processor time (or the far longer wall-clock limit behind it) is a
// failed build whose reason the caller reports.
//
// The child is a program started afresh (posix_spawn), not a copy of the
// caller (fork): a copy of a process with other threads inherits every lock
// another thread held at that moment, held for ever (the allocator's own
// under AddressSanitizer, the library's, the C library's), and a compile
// waited on one until its wall-clock limit. A fresh program holds nothing.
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
// Stack: the child compiles on a thread whose stack is the stack the calling
// thread has left below its own depth, less a reserve of kStackReserve
// bytes, so a build that fits in the child fits in the caller with room to
// spare.
//
// The child takes the default action for every signal, writes no core file,
// gets SIGKILL when the program ends and ends with the program's own
// termination request (the caller kills it).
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

/// The script compiler program's side of TrialBuild: reads the request from
/// \p in to its end, compiles and writes the records to \p out. Returns the
/// program's exit status (0 once the records are written).
int RunTrialBuildChild(int in, int out);

/// The path of the script compiler program: next to the running program,
/// else where the build put it. Empty when neither exists.
std::string ScriptCompilerPath();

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
