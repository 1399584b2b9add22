// Helpers of the tests that run real peers (ffmpeg, tshark): temporary
// folders, running a command line, and a UDP socket on 127.0.0.1.
#ifndef TESTS_MEDIA_ENGINE_RTP_RTCP_RTP_ORACLE_UTIL_H_
#define TESTS_MEDIA_ENGINE_RTP_RTCP_RTP_ORACLE_UTIL_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace nbr {
namespace rtp_oracle {

inline bool HaveTool(const std::string& tool) {
  std::string command = "command -v " + tool + " > /dev/null 2>&1";
  return system(command.c_str()) == 0;
}

inline std::string MakeTempDir() {
  std::string pattern_buffer = vexo_test::TempRoot() + "/rtp_oracle_XXXXXX";
  char* pattern = pattern_buffer.data();
  char* dir = mkdtemp(pattern);
  return dir ? std::string(dir) : std::string();
}

inline void RemoveDir(const std::string& dir) {
  if (dir.rfind("/tmp/rtp_oracle_", 0) == 0) {
    std::string command = "rm -rf '" + dir + "'";
    (void)system(command.c_str());
  }
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// Starts `command` in the background and returns its process id (0 when it
// could not be started). The id is written by the shell before it becomes
// the command.
inline pid_t StartInBackground(const std::string& command,
                               const std::string& pid_path) {
  std::string line = "sh -c 'echo $$ > \"" + pid_path + "\"; exec " + command +
                     "' > /dev/null 2>&1 &";
  if (system(line.c_str()) != 0)
    return 0;
  pid_t pid = 0;
  while (pid == 0) {
    std::ifstream(pid_path) >> pid;
    if (pid == 0)
      usleep(10000);
  }
  return pid;
}

inline bool RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe)
    return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output->append(buffer, n);
  return pclose(pipe) == 0;
}

// A UDP socket bound to 127.0.0.1 on a port the system picks.
class UdpReceiver {
 public:
  UdpReceiver() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)))
      return;
    socklen_t len = sizeof(addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    int size = 8 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  }
  ~UdpReceiver() {
    if (fd_ >= 0)
      close(fd_);
  }
  int port() const { return port_; }
  // Receives until the sending process `pid` has exited and its last
  // datagrams are read: ends on the sender's exit, not on a quiet spell,
  // so a slow start on a loaded machine loses nothing.
  std::vector<std::vector<uint8_t>> ReceiveUntilExit(pid_t pid) {
    std::vector<std::vector<uint8_t>> out;
    for (;;) {
      bool gone = kill(pid, 0) != 0;
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        if (gone)
          break;
        continue;
      }
      std::vector<uint8_t> datagram(65536);
      ssize_t n = recv(fd_, datagram.data(), datagram.size(), 0);
      if (n <= 0)
        break;
      datagram.resize(static_cast<size_t>(n));
      out.push_back(std::move(datagram));
    }
    return out;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace rtp_oracle
}  // namespace nbr

#endif  // TESTS_MEDIA_ENGINE_RTP_RTCP_RTP_ORACLE_UTIL_H_
