// corvane_test_service: the local test service as a program. Prints one
// JSON line with its ports and CA file once every endpoint listens, then
// serves until SIGINT or SIGTERM.
//
//   corvane_test_service [--secret TEXT] [--out DIR] [--every-second]
//                        [--post-process-results]
//
// With --every-second it also prints, once a second, one JSON line per
// publisher with what it forwarded of that publisher's media so far
// ("second", "forwarded_from", "audio_packets", "video_packets", "octets").
// With --post-process-results every acknowledged "controlMessage" is
// followed by its task's result ("transcodeStatusCallback" or
// "publicstreamCallback", error 0) to the sender.
//
// The token secret may also come from the environment variable
// CORVANE_TEST_SERVICE_SECRET (kept out of the process list). Without --out
// the certificates go to a new folder below /tmp, which the program removes
// when it ends (a folder given with --out is the caller's and stays).
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/temp_dir.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/test_service.h"

namespace {

void PrintUsage() {
  std::fprintf(stderr,
               "usage: corvane_test_service [--secret TEXT] [--out DIR] "
               "[--every-second] [--post-process-results]\n");
}

// One JSON line per publisher of what was forwarded of its media;
// `second` > 0 marks the lines printed while the service runs.
void PrintForwarded(corvane_test_service::TestService& service, long second) {
  for (const auto& entry : service.node()->forwarded()) {
    // User ids are plain text; one that would need escaping is left out.
    if (entry.first.find_first_of("\"\\") != std::string::npos)
      continue;
    std::string head;
    if (second > 0)
      head = "\"second\":" + std::to_string(second) + ",";
    std::printf(
        "{%s\"forwarded_from\":\"%s\",\"audio_packets\":%llu,"
        "\"video_packets\":%llu,\"octets\":%llu}\n",
        head.c_str(), entry.first.c_str(),
        static_cast<unsigned long long>(entry.second.audio),
        static_cast<unsigned long long>(entry.second.video),
        static_cast<unsigned long long>(entry.second.octets));
  }
  std::fflush(stdout);
}

// The folder the program made for itself, removed with what is in it when
// the object goes (every return from main).
class OwnFolder {
 public:
  OwnFolder() = default;
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;
  ~OwnFolder() {
    if (path_.empty())
      return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error)
      std::fprintf(stderr, "corvane_test_service: cannot remove %s: %s\n",
                   path_.c_str(), error.message().c_str());
  }
  // Makes a new folder below /tmp; false when it cannot.
  bool Make() {
    std::string pattern_buffer =
        vexo_test::TempRoot() + "/corvane_test_service_XXXXXX";
    char* pattern = pattern_buffer.data();
    const char* made = mkdtemp(pattern);
    if (!made)
      return false;
    path_ = made;
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  corvane_test_service::TestServiceOptions options;
  if (const char* secret = getenv("CORVANE_TEST_SERVICE_SECRET"))
    options.secret = secret;
  bool every_second = false;
  bool post_process_results = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--every-second") {
      every_second = true;
    } else if (arg == "--post-process-results") {
      post_process_results = true;
    } else if ((arg == "--secret" || arg == "--out") && i + 1 < argc) {
      (arg == "--secret" ? options.secret : options.output_dir) = argv[++i];
    } else {
      PrintUsage();
      return 2;
    }
  }
  OwnFolder own_folder;
  if (options.output_dir.empty()) {
    if (!own_folder.Make()) {
      std::fprintf(stderr, "cannot make an output folder\n");
      return 1;
    }
    options.output_dir = own_folder.path();
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Blocked before any thread starts, so only sigwait below sees them.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  corvane_test_service::TestService service;
  std::string error;
  if (!service.Start(options, &error)) {
    std::fprintf(stderr, "corvane_test_service: %s\n", error.c_str());
    return 1;
  }
  if (post_process_results)
    service.node()->SetPostProcessResults(true, 0);
  std::printf("%s\n", service.PortsJson().c_str());
  std::fflush(stdout);
  if (every_second) {
    const timespec one_second = {1, 0};
    for (long second = 1; sigtimedwait(&signals, nullptr, &one_second) < 0;
         ++second)
      PrintForwarded(service, second);
  } else {
    int received = 0;
    sigwait(&signals, &received);
  }
  // What was forwarded, one line per publisher, for the program that
  // started the service.
  PrintForwarded(service, 0);
  service.Stop();
  return 0;
}
