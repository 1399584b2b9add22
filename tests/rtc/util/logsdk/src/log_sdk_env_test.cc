#include "rtc/util/logsdk/src/log_sdk_env.h"

#include <sys/stat.h>

#include <string>

#include "gtest/gtest.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

// Each test runs in a process of its own under CTest, so the process-wide
// object starts fresh; the tests still set what they read.

TEST(LogSdkEnvTest, PacingTableByBandwidthState) {
  const struct {
    int state;
    uint32_t records_per_batch, ack_timeout_ms, idle_wait_cap_ms,
        send_interval_ms;
  } kCases[] = {
      {0, 30, 30000, 1000, 20},       {1, 1, 30000, 3000, 3000},
      {2, 1, 120000, 120000, 120000}, {9, 30, 30000, 1000, 20},
      {-1, 30, 30000, 1000, 20},
  };
  LogSdkEnv& env = LogSdkEnv::Instance();
  for (const auto& c : kCases) {
    env.SetBandwidthState(2);
    env.SetBandwidthState(c.state);
    EXPECT_EQ(c.records_per_batch, env.RecordsPerBatch()) << c.state;
    EXPECT_EQ(c.ack_timeout_ms, env.AckTimeoutMs()) << c.state;
    EXPECT_EQ(c.idle_wait_cap_ms, env.IdleWaitCapMs()) << c.state;
    EXPECT_EQ(c.send_interval_ms, env.SendIntervalMs()) << c.state;
  }
  env.SetRecordsPerBatch(0);
  EXPECT_EQ(30u, env.RecordsPerBatch());
  env.SetRecordsPerBatch(7);
  EXPECT_EQ(7u, env.RecordsPerBatch());
}

TEST(LogSdkEnvTest, LimitsIgnoreZeroAndDefaults) {
  LogSdkEnv& env = LogSdkEnv::Instance();
  EXPECT_EQ(1048576u, env.MemoryBufferSize());
  EXPECT_EQ(604800u, env.FileMaxAgeSeconds());
  EXPECT_EQ(172800u, env.ExpireTime());
  EXPECT_EQ(512u, env.ExpireCount());
  env.SetExpireTime(0);
  env.SetExpireCount(0);
  EXPECT_EQ(172800u, env.ExpireTime());
  EXPECT_EQ(512u, env.ExpireCount());
  env.SetExpireTime(60);
  env.SetExpireCount(3);
  env.SetExpireTime(0);
  EXPECT_EQ(60u, env.ExpireTime());
  EXPECT_EQ(3u, env.ExpireCount());
  EXPECT_EQ("rtc_memory_upload", env.MemoryUploadName());
  EXPECT_FALSE(env.MemoryUploadActive());
  env.SetMemoryUploadActive(true);
  EXPECT_TRUE(env.MemoryUploadActive());
  env.SetMemoryUploadActive(false);
}

TEST(LogSdkEnvTest, DirectoriesFollowRootUntilFirstRead) {
  logsdk_test::ScratchDir dir;
  LogSdkEnv& env = LogSdkEnv::Instance();
  const std::string root = dir.path() + "/a/b/";
  env.SetRootDir("");
  env.SetRootDir(root);
  EXPECT_EQ(root, env.RootDir());
  struct stat st;
  ASSERT_EQ(0, stat(root.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(0700u, st.st_mode & 0777);

  // The doubled separator is kept as it is; the first read fixes the path.
  EXPECT_EQ(root + "/Logs", env.LogDir());
  EXPECT_EQ(root + "/Logs/other", env.OtherDir());
  env.SetRootDir(dir.path() + "/c/");
  EXPECT_EQ(root + "/Logs", env.LogDir());

  EXPECT_TRUE(env.SdkLogEnabled());
  env.SetLogPath("/x/y");
  EXPECT_TRUE(env.SdkLogEnabled());
  EXPECT_EQ("/x/y/rtc-sdk", env.LogDir());
  env.SetLogPath("");
  EXPECT_FALSE(env.SdkLogEnabled());
  EXPECT_EQ("/x/y/rtc-sdk", env.LogDir());
}

TEST(LogSdkEnvTest, ReportUrlAndCompressor) {
  LogSdkEnv& env = LogSdkEnv::Instance();
  env.SetReportUrl("wss://report.test/report");
  EXPECT_EQ("wss://report.test/report", env.ReportUrl());
  std::string text = "payload";
  env.Compress(&text);
  EXPECT_EQ("payload", text);
  env.SetCompressor([](const std::string& in) { return "z:" + in; });
  env.Compress(&text);
  EXPECT_EQ("z:payload", text);
  env.SetCompressor(nullptr);
  env.Compress(&text);
  EXPECT_EQ("z:payload", text);
}

}  // namespace
}  // namespace vexo
