// A real peer program started by a test (turnserver, a python3 aioice
// script): its standard input and output on pipes, stopped with its process
// group when the object goes.
#ifndef TESTS_PC_ICE_PEER_PROCESS_H_
#define TESTS_PC_ICE_PEER_PROCESS_H_

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vexo {
namespace ice_peer_process {

// Full path of `program` on PATH, or empty.
inline std::string FindProgram(const std::string& program) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin:/usr/sbin:/sbin";
  dirs += ":/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return std::string();
}

// A port on 127.0.0.1 that was free a moment ago, for UDP or TCP.
inline int FreeLoopbackPort(bool udp) {
  int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (fd < 0)
    return -1;
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess() { Stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // argv[0] must be a full path.
  bool Start(const std::vector<std::string>& argv) {
    int in_pipe[2];
    int out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0)
      return false;
    pid_ = fork();
    if (pid_ < 0)
      return false;
    if (pid_ == 0) {
      setpgid(0, 0);
      // A test that is killed takes its peer with it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(in_pipe[0], 0);
      dup2(out_pipe[1], 1);
      dup2(out_pipe[1], 2);
      close(in_pipe[1]);
      close(out_pipe[0]);
      std::vector<char*> args;
      for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    stdin_fd_ = in_pipe[1];
    stdout_fd_ = out_pipe[0];
    fcntl(stdout_fd_, F_SETFL, fcntl(stdout_fd_, F_GETFL) | O_NONBLOCK);
    return true;
  }

  // Reads what the peer wrote so far (waiting up to `wait_ms` for more).
  const std::string& ReadOutput(int wait_ms) {
    if (stdout_fd_ < 0)
      return output_;
    pollfd p = {stdout_fd_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) > 0) {
      char buf[4096];
      ssize_t n;
      while ((n = read(stdout_fd_, buf, sizeof(buf))) > 0)
        output_.append(buf, static_cast<size_t>(n));
    }
    return output_;
  }

  // Waits (bounded by `rounds` reads of 100 ms) until `text` shows.
  bool WaitForOutput(const std::string& text, int rounds = 200) {
    for (int i = 0; i < rounds; ++i) {
      if (ReadOutput(100).find(text) != std::string::npos)
        return true;
      if (Exited())
        return ReadOutput(0).find(text) != std::string::npos;
    }
    return false;
  }

  void WriteLine(const std::string& line) {
    std::string data = line + "\n";
    if (stdin_fd_ >= 0 && write(stdin_fd_, data.data(), data.size()) < 0) {
      close(stdin_fd_);
      stdin_fd_ = -1;
    }
  }

  bool Exited() {
    if (pid_ <= 0)
      return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    return false;
  }

  void Stop() {
    if (stdin_fd_ >= 0) {
      close(stdin_fd_);
      stdin_fd_ = -1;
    }
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 50; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        usleep(20000);
      }
      if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
      }
    }
    if (stdout_fd_ >= 0) {
      close(stdout_fd_);
      stdout_fd_ = -1;
    }
  }

  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string output_;
};

}  // namespace ice_peer_process
}  // namespace vexo

#endif  // TESTS_PC_ICE_PEER_PROCESS_H_
