#include "vexortc/vexo_rtc_version.h"

namespace {
constexpr char kSdkVersion[] = "3.45.114";
}  // namespace

const char* getSDKVersion() {
  return kSdkVersion;
}
