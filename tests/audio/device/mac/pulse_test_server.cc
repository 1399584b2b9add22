#include "tests/audio/device/mac/pulse_test_server.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vexo {
namespace device_test {

namespace pulse_test_server_internal {

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts)
    out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// The full path of `program` on PATH, or empty.
std::string FindOnPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string full = dir + "/" + program;
    if (!dir.empty() && access(full.c_str(), X_OK) == 0)
      return full;
  }
  return std::string();
}

// Spawns argv[0] (searched on PATH) with `env`; its stdout goes to
// `stdout_fd` (-1: /dev/null) and its stderr to `stderr_path` (empty:
// /dev/null). The child gets SIGTERM when the test process dies, so no
// daemon outlives a crashed test.
pid_t SpawnWith(std::vector<std::string> argv,
                std::vector<std::string> env,
                int stdout_fd,
                const std::string& stderr_path) {
  const std::string program = FindOnPath(argv[0]);
  if (program.empty())
    return -1;
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  const std::string err = stderr_path.empty() ? "/dev/null" : stderr_path;
  const pid_t parent = getpid();
  // Everything the child needs is made before the fork: after it only
  // async-signal-safe calls run.
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent)
    _exit(127);
  const int null_fd = open("/dev/null", O_RDWR);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  dup2(null_fd, STDIN_FILENO);
  dup2(stdout_fd >= 0 ? stdout_fd : null_fd, STDOUT_FILENO);
  dup2(err_fd >= 0 ? err_fd : null_fd, STDERR_FILENO);
  execve(program.c_str(), args.data(), envp.data());
  _exit(127);
}

}  // namespace pulse_test_server_internal

PulseTestServer::~PulseTestServer() {
  Stop();
}

std::string PulseTestServer::MissingPrograms() {
  std::string missing;
  for (const char* program :
       {"pulseaudio", "pactl", "paplay", "parecord", "sox"}) {
    if (pulse_test_server_internal::FindOnPath(program).empty())
      missing += std::string(missing.empty() ? "" : " ") + program;
  }
  return missing;
}

std::vector<std::string> PulseTestServer::Environment() const {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("PULSE_", 0) == 0 || text.rfind("HOME=", 0) == 0 ||
        text.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
        text.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
        text.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 ||
        text.rfind("DISPLAY=", 0) == 0)
      continue;
    env.push_back(text);
  }
  env.push_back("HOME=" + dir_);
  env.push_back("XDG_RUNTIME_DIR=" + dir_);
  env.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
  env.push_back("PULSE_SERVER=" + address());
  env.push_back("PULSE_COOKIE=" + dir_ + "/cookie");
  return env;
}

bool PulseTestServer::Start(std::string* error) {
  std::string templ_buffer = vexo_test::TempRoot() + "/vexo_pulse_XXXXXX";
  char* templ = templ_buffer.data();
  if (mkdtemp(templ) == nullptr) {
    *error = "cannot make a temporary directory";
    return false;
  }
  dir_ = templ;
  const std::string socket = dir_ + "/native";
  const std::string log = dir_ + "/daemon.log";
  daemon_ = pulse_test_server_internal::SpawnWith(
      {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
       "--use-pid-file=no", "--log-target=stderr", "-L",
       "module-native-protocol-unix auth-anonymous=1 socket=" + socket},
      Environment(), -1, log);
  if (daemon_ < 0) {
    *error = "cannot start pulseaudio";
    return false;
  }
  // The daemon is an outside process: wait for its socket (bounded), and
  // give up at once when it exits.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(daemon_, &status, WNOHANG) == daemon_) {
      daemon_ = -1;
      std::ifstream in(log);
      std::stringstream text;
      text << in.rdbuf();
      *error = "pulseaudio exited: " + text.str();
      return false;
    }
    if (access(socket.c_str(), F_OK) == 0 && Pactl({"info"}) == 0)
      return true;
    poll(nullptr, 0, 20);
  }
  *error = "pulseaudio socket did not appear";
  return false;
}

void PulseTestServer::Stop() {
  if (daemon_ > 0) {
    kill(daemon_, SIGTERM);
    int status = 0;
    waitpid(daemon_, &status, 0);
    daemon_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}

int PulseTestServer::Run(const std::vector<std::string>& argv,
                         std::string* output) {
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  const pid_t pid = pulse_test_server_internal::SpawnWith(
      argv, Environment(), fds[1], dir_ + "/clients.log");
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
    text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  if (pid < 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  if (output != nullptr)
    *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PulseTestServer::Pactl(const std::vector<std::string>& args,
                           std::string* output) {
  std::vector<std::string> argv = {"pactl"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, output);
}

int PulseTestServer::LoadModule(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"load-module"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string index;
  if (Pactl(argv, &index) != 0)
    return -1;
  return atoi(index.c_str());
}

pid_t PulseTestServer::Spawn(const std::vector<std::string>& argv) {
  return pulse_test_server_internal::SpawnWith(argv, Environment(), -1,
                                               dir_ + "/clients.log");
}

void PulseTestServer::Interrupt(pid_t pid) {
  if (pid <= 0)
    return;
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace device_test
}  // namespace vexo
