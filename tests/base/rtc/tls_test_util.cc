#include "tests/base/rtc/tls_test_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "base/rtc/thread.h"
#include "tests/support/temp_dir.h"

namespace rtc {
namespace tls_test {

std::string FindProgram(const std::string& program) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  dirs += ":/usr/sbin:/sbin";
  std::stringstream ss(dirs);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    std::string full = dir + "/" + program;
    if (access(full.c_str(), X_OK) == 0)
      return full;
  }
  return std::string();
}

int RunCommand(const std::string& command,
               std::string* output,
               bool merge_stderr) {
  std::string cmd = command + (merge_stderr ? " 2>&1" : " 2>/dev/null");
  FILE* f = popen(cmd.c_str(), "r");
  if (!f)
    return -1;
  char buf[4096];
  size_t n;
  std::string out;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
    out.append(buf, n);
  int status = pclose(f);
  if (output)
    *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TempDir::TempDir() {
  std::string tmpl_buffer = vexo_test::TempRoot() + "/vexo_tls_XXXXXX";
  char* tmpl = tmpl_buffer.data();
  char* dir = mkdtemp(tmpl);
  path_ = dir ? dir : "/tmp";
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  if (path_ != "/tmp" && !path_.empty())
    RunCommand("rm -rf '" + path_ + "'", nullptr);
}

void TempDir::Write(const std::string& name,
                    const std::string& contents) const {
  std::ofstream out(File(name), std::ios::binary);
  out << contents;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// Binds 127.0.0.1:|port| (0: any) and answers the bound port, or -1.
int BindLoopbackPort(int port, bool udp) {
  int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (fd < 0)
    return -1;
  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  int bound = -1;
  socklen_t len = sizeof(addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    bound = ntohs(addr.sin_port);
  close(fd);
  return bound;
}

}  // namespace

int FreePort(bool udp) {
  // The port is handed to a program that binds it later. Ports of the
  // kernel's ephemeral range (32768 and up) can be taken meanwhile by any
  // connection or any bind to port 0 of the tests running beside this one,
  // so the port is drawn from below that range, where only other callers of
  // this function pick.
  static std::mt19937 random(static_cast<uint32_t>(
      getpid() ^ std::chrono::steady_clock::now().time_since_epoch().count()));
  static std::mutex random_mutex;
  std::lock_guard<std::mutex> lock(random_mutex);
  std::uniform_int_distribution<int> below_ephemeral(20000, 32767);
  for (int attempt = 0; attempt < 64; ++attempt) {
    int port = BindLoopbackPort(below_ephemeral(random), udp);
    if (port > 0)
      return port;
  }
  return BindLoopbackPort(0, udp);
}

bool WaitForTcpPort(int port, int timeout_ms) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    close(fd);
    if (rc == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

ChildProcess::~ChildProcess() {
  Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& argv) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
    return false;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0)
    return false;
  if (pid_ == 0) {
    // Own process group, so Stop() reaches helpers the program starts.
    setpgid(0, 0);
    // A test that is killed (a time-out, ^C) takes its server with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
      _exit(127);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1],
                   err_pipe[0], err_pipe[1]})
      close(fd);
    std::vector<char*> args;
    for (const auto& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  setpgid(pid_, pid_);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  stdin_fd_ = in_pipe[1];
  readers_.emplace_back(&ChildProcess::Reader, this, out_pipe[0]);
  readers_.emplace_back(&ChildProcess::Reader, this, err_pipe[0]);
  return true;
}

void ChildProcess::Reader(int fd) {
  char buf[4096];
  while (true) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n <= 0)
      break;
    std::lock_guard<std::mutex> lock(mutex_);
    output_.append(buf, n);
    cv_.notify_all();
  }
  close(fd);
}

bool ChildProcess::WaitForOutput(const std::string& text, int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return output_.find(text) != std::string::npos; });
}

std::string ChildProcess::Output() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_;
}

void ChildProcess::WriteStdin(const std::string& data) {
  if (stdin_fd_ >= 0) {
    ssize_t ignored = write(stdin_fd_, data.data(), data.size());
    (void)ignored;
  }
}

void ChildProcess::CloseStdin() {
  if (stdin_fd_ >= 0) {
    close(stdin_fd_);
    stdin_fd_ = -1;
  }
}

bool ChildProcess::WaitExit(int timeout_ms) {
  if (pid_ <= 0)
    return true;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void ChildProcess::Stop() {
  CloseStdin();
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    if (!WaitExit(5000)) {
      kill(-pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  for (auto& t : readers_) {
    if (t.joinable())
      t.join();
  }
  readers_.clear();
}

bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return done();
    Thread::Current()->ProcessMessages(10);
  }
  return true;
}

ScriptedServer::ScriptedServer(std::function<void(int fd)> handler)
    : handler_(std::move(handler)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      listen(listen_fd_, 8) == 0 &&
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port_ = ntohs(addr.sin_port);
  thread_ = std::thread(&ScriptedServer::Run, this);
}

ScriptedServer::~ScriptedServer() {
  stop_ = true;
  if (thread_.joinable())
    thread_.join();
  close(listen_fd_);
}

void ScriptedServer::Run() {
  while (!stop_) {
    pollfd pfd = {listen_fd_, POLLIN, 0};
    if (poll(&pfd, 1, 50) <= 0)
      continue;
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0)
      continue;
    timeval tv = {20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ++connections_;
    handler_(fd);
    close(fd);
  }
}

std::string ScriptedServer::RecvUntil(int fd, const std::string& end) {
  std::string data;
  char c;
  while (data.size() < end.size() ||
         data.compare(data.size() - end.size(), end.size(), end) != 0) {
    if (recv(fd, &c, 1, 0) != 1)
      break;
    data.push_back(c);
  }
  return data;
}

std::string ScriptedServer::RecvExactly(int fd, size_t n) {
  std::string data(n, '\0');
  size_t got = 0;
  while (got < n) {
    ssize_t r = recv(fd, &data[got], n - got, 0);
    if (r <= 0)
      break;
    got += r;
  }
  data.resize(got);
  return data;
}

void ScriptedServer::SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t r = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (r <= 0)
      break;
    sent += r;
  }
}

LogCollector::LogCollector() {
  old_min_ = LogMessage::GetMinLogSeverity();
  LogMessage::AddLogToStream(this, LS_DEBUG);
  LogMessage::SetMinLogSeverity(LS_DEBUG);
}

LogCollector::~LogCollector() {
  LogMessage::RemoveLogToStream(this);
  LogMessage::SetMinLogSeverity(old_min_);
}

void LogCollector::OnLogLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back(text);
}

int LogCollector::Count(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& line : lines_) {
    if (line.find(text) != std::string::npos)
      ++n;
  }
  return n;
}

std::string LogCollector::All() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string all;
  for (const auto& line : lines_)
    all += line + "\n";
  return all;
}

}  // namespace tls_test
}  // namespace rtc
