// Messages of the report server as the log transfer receives them: the first
// octet picks the type (3 deny configuration, 8 salvage request, 10 server
// time, anything else), the rest is the payload.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_transfer.h"
#include "tests/support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    // Text log lines and salvage archives stay in a folder of this run,
    // removed when the process ends.
    static const vexo_test::ScopedTempDir dir("vexo_server_message_fuzz_");
    const std::string root =
        dir.path().empty() ? vexo_test::TempRoot() : dir.path();
    vexo::LogSdkEnv::Instance().SetRootDir(root + "/");
    vexo::LogSdkEnv::Instance().SetLogPath(root);
    vexo::LogSdkEnv::Instance().SetReportUrl("wss://report.example/report");
    return true;
  }();
  (void)ready;
  if (size == 0)
    return 0;
  static const int32_t kTypes[] = {3, 8, 10, 7};
  const int32_t type = kTypes[data[0] % 4];
  vexo::LogTransfer& transfer = vexo::LogTransfer::Instance();
  transfer.OnServerMessage(
      type, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  transfer.IsEventDenied("app", 20);
  transfer.IsFieldDenied("app", 21, 5);
  transfer.GetServerTimeMs();
  return 0;
}
