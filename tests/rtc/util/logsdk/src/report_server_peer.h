// The python3-websockets report server of the upload tests
// (report_server.py) as a child process on 127.0.0.1: commands go to its
// standard input, its output lines are collected.
#ifndef TESTS_RTC_UTIL_LOGSDK_SRC_REPORT_SERVER_PEER_H_
#define TESTS_RTC_UTIL_LOGSDK_SRC_REPORT_SERVER_PEER_H_

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/rtc/util/logsdk/https_test_peer.h"

namespace vexo {
namespace report_server_peer {

struct Frame {
  int type = 0;
  uint32_t id = 0;
  std::string payload_hex;
};

class ReportServer {
 public:
  ~ReportServer() { Kill(); }

  // Starts the server; `port` 0 takes one from the kernel.
  bool Start(const https_test_peer::TestCa& ca,
             const std::string& device_id,
             int ping_s,
             int port,
             std::string* error) {
    if (!https_test_peer::ProgramExists("/usr/bin/python3")) {
      *error = "/usr/bin/python3 is missing: run scripts/install_deps.sh";
      return false;
    }
    const std::string script =
        std::string(VEXO_LOGSDK_TEST_DIR) + "/src/report_server.py";
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[1]);
      close(out[0]);
      execl("/usr/bin/python3", "/usr/bin/python3", script.c_str(),
            ca.cert_file().c_str(), ca.key_file().c_str(), device_id.c_str(),
            std::to_string(ping_s).c_str(), std::to_string(port).c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    reader_ = std::thread([this] {
      char buf[4096];
      ssize_t n;
      while ((n = read(stdout_, buf, sizeof(buf))) > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buf, static_cast<size_t>(n));
        changed_.notify_all();
      }
    });
    if (!WaitFor("READY ")) {
      *error = "report server did not start (python3-websockets missing?): " +
               Output();
      return false;
    }
    const std::string text = Output();
    port_ = std::stoi(text.substr(text.find("READY ") + 6));
    return true;
  }

  int port() const { return port_; }
  void Command(const std::string& line) {
    const std::string full = line + "\n";
    if (write(stdin_, full.data(), full.size()) < 0)
      return;
  }
  // Waits (bounded) until the output holds `text` `times` times.
  bool WaitFor(const std::string& text, int times = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(40), [&] {
      int found = 0;
      for (size_t at = output_.find(text); at != std::string::npos;
           at = output_.find(text, at + 1))
        ++found;
      return found >= times;
    });
  }
  std::string Output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  std::vector<Frame> Frames() {
    std::vector<Frame> frames;
    std::istringstream in(Output());
    for (std::string line; std::getline(in, line);) {
      if (line.compare(0, 6, "FRAME ") != 0)
        continue;
      std::istringstream fields(line.substr(6));
      Frame frame;
      fields >> frame.type >> frame.id >> frame.payload_hex;
      frames.push_back(frame);
    }
    return frames;
  }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (stdin_ >= 0)
      close(stdin_);
    stdin_ = -1;
    if (reader_.joinable())
      reader_.join();
    if (stdout_ >= 0)
      close(stdout_);
    stdout_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int port_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string output_;
};

}  // namespace report_server_peer
}  // namespace vexo

#endif  // TESTS_RTC_UTIL_LOGSDK_SRC_REPORT_SERVER_PEER_H_
