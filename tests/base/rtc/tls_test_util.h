#ifndef TESTS_BASE_RTC_TLS_TEST_UTIL_H_
#define TESTS_BASE_RTC_TLS_TEST_UTIL_H_

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/logging.h"

namespace rtc {
namespace tls_test {

// Full path of |program| on PATH, or empty.
std::string FindProgram(const std::string& program);

// Runs |command| through the shell; returns its exit status and puts its
// standard output (and error, when |merge_stderr|) into |output|.
int RunCommand(const std::string& command,
               std::string* output,
               bool merge_stderr = true);

// A fresh directory, removed with its files when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& contents) const;
  std::string Read(const std::string& name) const;

 private:
  std::string path_;
  bool made_ = false;
};

// A free TCP (or UDP) port on 127.0.0.1.
int FreePort(bool udp = false);

// Waits until a TCP connection to 127.0.0.1:|port| is accepted (a server
// that announced itself may still be opening its socket).
bool WaitForTcpPort(int port, int timeout_ms = 20000);

// A child program with its standard input, output and error on pipes. Its
// output is collected on a thread; WaitForOutput waits for a text to show.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Start(const std::vector<std::string>& argv);
  // Waits up to |timeout_ms| for |text| in the collected output.
  bool WaitForOutput(const std::string& text, int timeout_ms = 20000);
  std::string Output() const;
  void WriteStdin(const std::string& data);
  void CloseStdin();
  // Terminates the child (if running) and waits for it.
  void Stop();
  // Waits up to |timeout_ms| for the child to exit by itself.
  bool WaitExit(int timeout_ms = 20000);
  pid_t pid() const { return pid_; }

 private:
  void Reader(int fd);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  std::vector<std::thread> readers_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::string output_;
};

// Runs the current Thread's messages and socket events until |done| holds
// or |timeout_ms| passes; returns |done|'s last value.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 20000);

// A blocking TCP peer on 127.0.0.1 for scripted exchanges: each accepted
// connection is handed to |handler| on a background thread, one at a time.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::function<void(int fd)> handler);
  ~ScriptedServer();
  int port() const { return port_; }
  int connections() const { return connections_.load(); }

  // Helpers for handlers (20 s receive time-out).
  static std::string RecvUntil(int fd, const std::string& end);
  static std::string RecvExactly(int fd, size_t n);
  static void SendAll(int fd, const std::string& data);

 private:
  void Run();

  int listen_fd_ = -1;
  int port_ = -1;
  std::function<void(int)> handler_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Collects log lines while it exists.
class LogCollector : public LogSink {
 public:
  LogCollector();
  ~LogCollector() override;
  using LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override;
  int Count(const std::string& text) const;
  std::string All() const;

 private:
  LoggingSeverity old_min_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace tls_test
}  // namespace rtc

#endif  // TESTS_BASE_RTC_TLS_TEST_UTIL_H_
