//===- CommandStates.h - The states the command sweep runs commands in -*- C++ -*-===//
//
// The state table of the command sweep. Each state is made afresh in the
// running program from the same small net and lesson (two inputs, two
// hidden neurons, an output, their links, four patterns), which a script of
// the program's own API builds once into the scratch folder:
//
//   0  no net                  a new, empty net
//   1  net                     the small net, nothing selected
//   2  neurons selected        its five neurons
//   3  links selected          the inputs' output links
//   4  group selected          the hidden neurons grouped
//   5  everything selected     "Select All"
//   6  lesson loaded           the net and its lesson
//   7  thinking                a think run going (the lesson loaded)
//   8  teaching                a teach run going (the lesson loaded)
//   9  WebLink on              the server listening on a loopback port
//   10 script running          a script that sleeps in a loop
//   11 modal box open          an application-modal box shown over the window
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMessageBox;

namespace sweep {

class CSweepProgram;

/// The states (see the file comment).
class CCommandStates {
public:
  /// The state "net" (the sequences start there).
  static constexpr int kNetState = 1;

  CCommandStates(CSweepProgram &program, const std::string &scratch);
  ~CCommandStates();

  int Count() const;
  const std::string &Name(int state) const;
  /// Makes \p state afresh. False (Failure says why) when it could not be
  /// made.
  bool Enter(int state);
  /// Ends what the state started: the box, the runs, the script, WebLink.
  void Leave();
  /// Stops a think or teach run and a script run, and waits for their end.
  void StopRuns();
  const std::string &Failure() const { return m_failure; }
  /// The bytes of the document's net as a net file (with a fixed grid).
  std::vector<uint8_t> NetBytes();

private:
  /// Builds the net and lesson files once.
  bool MakeFiles();
  bool Fail(const std::string &why);
  /// Selects the neurons of \p names.
  void SelectNeurons(const std::vector<std::string> &names);
  /// Runs the script \p text to its end (or starts it when \p wait is
  /// false).
  bool RunScript(const std::string &name, const std::string &text, bool wait);
  /// What the runs wrote to the trace window.
  std::string TraceText();

  CSweepProgram &m_program;
  std::string m_scratch;
  bool m_filesMade = false;
  std::string m_filesFailure;
  std::string m_failure;
  std::unique_ptr<QMessageBox> m_box;
};

} // namespace sweep
