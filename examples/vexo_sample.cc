// A command-line sample of the CorvaneRTC framework. It uses only the public
// API, the way an application does, and exits non-zero when a step fails.
#include <cstdio>
#include <cstring>

#include "vexortc/vexo_rtc_version.h"

int main() {
  const char* version = getSDKVersion();
  if (version == nullptr || std::strlen(version) == 0) {
    std::fprintf(stderr, "vexo_sample: the SDK reports no version\n");
    return 1;
  }
  std::printf("CorvaneRTC SDK version %s\n", version);
  return 0;
}
