// The test INDI server (see indi_test_server.h).
#include "indi_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace quillet {

namespace {

bool Accepts(int port) {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return connected;
}

// Runs `arguments` and waits for it; its exit status, or -1.
int RunProgram(const std::vector<std::string>& arguments) {
  // The child replaces itself with the program found through PATH, and the parent blocks until
  // that program ends.
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails, so 127 marks a program that could not be run. _exit skips
    // the atexit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal also gives -1, the same as a failed fork.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Binding to port 0 lets the kernel pick an unused port, which getsockname reads back. The socket
// is closed before returning, so the port is free only at that moment. 0 means socket, bind or
// getsockname failed.
int FreeLoopbackPort() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(listener);
  return port;
}

bool IndiTestServer::Start() {
  port_ = FreeLoopbackPort();
  if (port_ == 0) {
    error_ = "no free loopback port";
    return false;
  }
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/quillet-indi-XXXXXX";
  if (!mkdtemp(pattern)) {
    error_ = "no temporary folder";
    return false;
  }
  folder_ = pattern;
  const std::string port = std::to_string(port_);
  const std::string socketPath = folder_ + "/socket";
  const pid_t child = fork();
  if (child < 0) {
    error_ = "fork failed";
    return false;
  }
  if (child == 0) {
    // Child and parent both call setpgid, so the group exists whichever runs first. Stop relies on
    // this group to reach the drivers the server starts.
    setpgid(0, 0);
    setenv("HOME", folder_.c_str(), 1);
    if (chdir(folder_.c_str()) != 0) _exit(126);
    execlp("indiserver", "indiserver", "-r", "0", "-p", port.c_str(), "-u", socketPath.c_str(),
           "indi_simulator_ccd", "indi_simulator_wheel", static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(child, child);
  group_ = child;
  // Up to 200 tries, 25 ms apart, gives about 5 seconds before giving up.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (Accepts(port_)) return true;
    int status = 0;
    // A server that has already exited, for example with status 127 when indiserver is missing,
    // ends the wait early. It is reaped here, so group_ is cleared.
    if (waitpid(group_, &status, WNOHANG) == group_) {
      group_ = 0;
      error_ = "indiserver did not start (is indi-bin installed?)";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  error_ = "indiserver does not accept connections";
  Stop();
  return false;
}

void IndiTestServer::Stop() {
  if (group_ > 0) {
    // A negative pid sends SIGKILL to every process in the group: the server and its drivers.
    kill(-group_, SIGKILL);
    waitpid(group_, nullptr, 0);
    // The drivers are the server's children, in its group: wait for them too
    // (they are reparented and reaped by init if the server went first).
    for (int attempt = 0; attempt < 200 && kill(-group_, 0) == 0; ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    group_ = 0;
  }
  // The folder is removed even when no server process is running, and removal errors are ignored.
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

bool IndiTestServer::SetProperty(const std::string& assignment) const {
  // Only exit status 0 counts as success. A failed fork or a signal gives -1, which counts as
  // failure.
  return RunProgram({"indi_setprop", "-p", std::to_string(port_), assignment}) == 0;
}

}  // namespace quillet
