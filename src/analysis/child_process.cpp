// Child processes and private temporary folders; see child_process.h.
#include "analysis/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace quillet {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
// How long a child asked to end with SIGTERM may take before SIGKILL.
constexpr double kTerminateGrace = 0.5;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ends the child's whole process group and waits for the child.
void EndChild(pid_t child) {
  kill(-child, SIGTERM);
  const auto start = std::chrono::steady_clock::now();
  int status;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (SecondsSince(start) > kTerminateGrace) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Programs the child started may still run when it went first.
  kill(-child, SIGKILL);
}

}  // namespace

ChildResult RunChildProcess(const std::vector<std::string>& arguments, const std::string& logPath, double timeLimit,
                            const KeepGoing& keepGoing) {
  ChildResult result;
  if (arguments.empty()) return result;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // Its own process group; default signal handling, whatever the caller set up
  // for Ctrl+C.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t child = 0;
  const int started = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) return result;

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      result.outcome = CHILD_EXITED;
      result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      kill(-child, SIGKILL);  // whatever it left running
      return result;
    }
    const double elapsed = SecondsSince(start);
    if (elapsed > timeLimit) {
      EndChild(child);
      result.outcome = CHILD_TIMED_OUT;
      return result;
    }
    if (keepGoing && !keepGoing(elapsed)) {
      EndChild(child);
      result.outcome = CHILD_STOPPED;
      return result;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool IsExecutablePath(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindExecutable(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsExecutablePath(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t begin = 0;
  while (begin <= folders.size()) {
    size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(begin, end - begin);
    // An empty entry is the working folder, which is never searched here.
    if (!folder.empty() && IsExecutablePath(folder + "/" + name)) return folder + "/" + name;
    begin = end + 1;
  }
  return {};
}

TemporaryFolder::TemporaryFolder(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace quillet
