// Running an outside program (the plate solver's engine) as a child process:
// started from an argument list, never through a shell, with its output sent to
// a log file, ended when a time limit passes or the caller asks it to stop, and
// a private temporary folder for the files exchanged with it.
//
// Invariants:
// - The child runs in a process group of its own, so that ending it also ends
//   the programs it started in turn; nothing it started outlives RunChildProcess.
// - RunChildProcess returns only after the child has been waited for.
// - A TemporaryFolder is readable by its owner only and is removed with
//   everything in it when the record goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillet {

enum ChildOutcome {
  CHILD_EXITED,        // ran to its end; the exit status says how
  CHILD_NOT_STARTED,   // the program could not be started
  CHILD_TIMED_OUT,     // ended at the time limit
  CHILD_STOPPED,       // ended because keepGoing said so
};

struct ChildResult {
  ChildOutcome outcome = CHILD_NOT_STARTED;
  int exitStatus = -1;  // for CHILD_EXITED; -1 when a signal ended it
};

// Called about 50 times a second with the seconds since the start; false stops
// the child.
using KeepGoing = std::function<bool(double elapsedSeconds)>;

// Runs arguments[0] (a path) with the arguments, standard input from /dev/null
// and standard output and error appended to `logPath`.
ChildResult RunChildProcess(const std::vector<std::string>& arguments, const std::string& logPath, double timeLimit,
                            const KeepGoing& keepGoing);

// The path of an executable program: `name` itself when it holds a '/', else the
// first match along PATH.  Empty when there is none.
std::string FindExecutable(const std::string& name);
// True when `path` names a regular file the process may execute.
bool IsExecutablePath(const std::string& path);

class TemporaryFolder {
 public:
  // Makes a new folder under TMPDIR (or /tmp) whose name begins with `prefix`.
  explicit TemporaryFolder(const char* prefix);
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace quillet
