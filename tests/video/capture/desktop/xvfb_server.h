// A virtual X server for the screen capture tests: `Xvfb -displayfd` picks a
// free display number, DISPLAY is set for the test and restored after, and
// the server is stopped at the end. A missing Xvfb fails the test clearly.
#ifndef TESTS_VIDEO_CAPTURE_DESKTOP_XVFB_SERVER_H_
#define TESTS_VIDEO_CAPTURE_DESKTOP_XVFB_SERVER_H_

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vexo {
namespace xvfb_test {

class XvfbServer {
 public:
  // Starts the server; error() tells why when it could not.
  XvfbServer(int width = 1920, int height = 1080) {
    const char* old = getenv("DISPLAY");
    had_display_ = old != nullptr;
    if (old)
      old_display_ = old;
    int fds[2];
    if (pipe(fds) != 0) {
      error_ = "pipe failed";
      return;
    }
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
             screen.c_str(), "-br", "-nolisten", "tcp", "-noreset", nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    if (number.empty()) {
      error_ =
          "Xvfb did not start (is the Debian package 'xvfb' installed? "
          "bash scripts/install_deps.sh)";
      Stop();
      return;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  ~XvfbServer() {
    Stop();
    if (had_display_)
      setenv("DISPLAY", old_display_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  bool ok() const { return !display_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }

 private:
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
  bool had_display_ = false;
  std::string old_display_;
};

}  // namespace xvfb_test
}  // namespace vexo

#endif  // TESTS_VIDEO_CAPTURE_DESKTOP_XVFB_SERVER_H_
