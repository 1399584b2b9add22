// corvane_test_service: the local test service as a program. Prints one
// JSON line with its ports and CA file once every endpoint listens, then
// serves until SIGINT or SIGTERM.
//
//   corvane_test_service [--secret TEXT] [--out DIR]
//
// The token secret may also come from the environment variable
// CORVANE_TEST_SERVICE_SECRET (kept out of the process list). Without --out
// the certificates go to a new folder below /tmp.
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/test_service/server_node.h"
#include "tools/test_service/test_service.h"

namespace {

void PrintUsage() {
  std::fprintf(stderr,
               "usage: corvane_test_service [--secret TEXT] [--out DIR]\n");
}

}  // namespace

int main(int argc, char** argv) {
  corvane_test_service::TestServiceOptions options;
  if (const char* secret = getenv("CORVANE_TEST_SERVICE_SECRET"))
    options.secret = secret;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--secret" || arg == "--out") && i + 1 < argc) {
      (arg == "--secret" ? options.secret : options.output_dir) = argv[++i];
    } else {
      PrintUsage();
      return 2;
    }
  }
  if (options.output_dir.empty()) {
    char pattern[] = "/tmp/corvane_test_service_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
      std::fprintf(stderr, "cannot make an output folder\n");
      return 1;
    }
    options.output_dir = made;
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
  std::printf("%s\n", service.PortsJson().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  // What was forwarded, one line per publisher, for the program that
  // started the service.
  for (const auto& entry : service.node()->forwarded()) {
    // User ids are plain text; one that would need escaping is left out.
    if (entry.first.find_first_of("\"\\") != std::string::npos)
      continue;
    std::printf(
        "{\"forwarded_from\":\"%s\",\"audio_packets\":%llu,"
        "\"video_packets\":%llu}\n",
        entry.first.c_str(),
        static_cast<unsigned long long>(entry.second.audio),
        static_cast<unsigned long long>(entry.second.video));
  }
  std::fflush(stdout);
  service.Stop();
  return 0;
}
