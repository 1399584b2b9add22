// A private PulseAudio sound server for the device tests: started on a
// socket in a temporary directory (HOME and XDG_RUNTIME_DIR there too), with
// anonymous access, and stopped (directory removed) when the object goes.
// The command-line clients (pactl, paplay, parecord) and sox run against it
// with PULSE_SERVER set in their own environment only.
#ifndef TESTS_AUDIO_DEVICE_MAC_PULSE_TEST_SERVER_H_
#define TESTS_AUDIO_DEVICE_MAC_PULSE_TEST_SERVER_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace vexo {
namespace device_test {

class PulseTestServer {
 public:
  PulseTestServer() = default;
  ~PulseTestServer();
  PulseTestServer(const PulseTestServer&) = delete;
  PulseTestServer& operator=(const PulseTestServer&) = delete;

  // The programs the tests need that are not on PATH (empty: all there).
  static std::string MissingPrograms();

  // Starts the daemon and waits (bounded) for its socket; false with
  // `error` set when it does not come up.
  bool Start(std::string* error);
  void Stop();

  // "unix:<socket>", for the backend and the clients.
  std::string address() const { return "unix:" + dir_ + "/native"; }
  const std::string& dir() const { return dir_; }

  // Runs a client program to its end with the server's environment; returns
  // its exit status (-1 when it could not run) and its standard output.
  int Run(const std::vector<std::string>& argv, std::string* output = nullptr);
  // "pactl <args>"; the output's trailing newline is removed.
  int Pactl(const std::vector<std::string>& args,
            std::string* output = nullptr);
  // Loads a module; returns its index, or -1.
  int LoadModule(const std::vector<std::string>& args);
  // Starts a client program in the background; returns its pid or -1.
  pid_t Spawn(const std::vector<std::string>& argv);
  // Sends SIGINT to a spawned program and waits for it.
  static void Interrupt(pid_t pid);

 private:
  std::vector<std::string> Environment() const;

  std::string dir_;
  pid_t daemon_ = -1;
};

}  // namespace device_test
}  // namespace vexo

#endif  // TESTS_AUDIO_DEVICE_MAC_PULSE_TEST_SERVER_H_
