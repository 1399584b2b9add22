#include "rtc/util/logsdk/src/sdk_text_log.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtc/platform_thread.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

using logsdk_test::ScratchDir;

// 2021-03-04 05:06:07.089 UTC.
int64_t FixedMs() {
  struct tm t = {};
  t.tm_year = 121;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 5;
  t.tm_min = 6;
  t.tm_sec = 7;
  return static_cast<int64_t>(timegm(&t)) * 1000 + 89;
}

class SdkTextLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    LogSdkEnv::Instance().SetLogPath(dir_.path());
    log_dir_ = dir_.path() + "/rtc-sdk";
    log_.SetClockForTesting([this] { return now_ms_; });
  }

  std::vector<std::string> Files() {
    std::vector<std::string> names =
        logsdk::ListDirectory(log_dir_, logsdk::kListFiles);
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDir dir_;
  std::string log_dir_;
  int64_t now_ms_ = FixedMs();
  SdkTextLog log_;
};

TEST_F(SdkTextLogTest, LineFormatsAndFileName) {
  const std::string thread = std::to_string(::rtc::CurrentThreadId());
  log_.Write(4, "RTC LOGSDK", "log_transfer.cc", "42", "disk is full");
  log_.Write(2, "T", "", "", "bare\n");
  log_.Write(9, "T", "f.cc", "1", "");
  log_.Flush(false);
  const std::string path = log_.CurrentFileForTesting();
  EXPECT_EQ(log_dir_ + "/2021-03-04_050607.log", path);
  ScratchDir unused;
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ("05:06:07.089[RTC LOGSDK][E][" + thread +
                "](log_transfer.cc:42): disk is full\n"
                "05:06:07.089bare\n"
                "05:06:07.089[T][][" +
                thread + "](f.cc:1): \n",
            text);
  // Flush(true) with nothing queued leaves the file open.
  log_.Flush(true);
  EXPECT_EQ(path, log_.CurrentFileForTesting());
}

// Lines up to exactly 2 MiB share a file; the next octet starts another,
// which within the same second gets a name of its own.
TEST_F(SdkTextLogTest, TwoMebibyteBoundaryStartsNewFile) {
  log_.SetSizeLimit(64);
  const std::string prefix = "05:06:07.089";
  const size_t line = 1024;
  const std::string message(line - prefix.size() - 1, 'x');
  for (int i = 0; i < 2048; ++i)
    log_.Write(2, "", "", "", message);
  log_.Flush(false);
  ASSERT_EQ(std::vector<std::string>{"2021-03-04_050607.log"}, Files());
  EXPECT_EQ(2097152, logsdk::FileSize(log_dir_ + "/2021-03-04_050607.log"));

  log_.Write(2, "", "", "", "y");
  log_.Flush(true);
  EXPECT_EQ((std::vector<std::string>{"2021-03-04_050607.log",
                                      "2021-03-04_050607_1.log"}),
            Files());
  EXPECT_EQ(2097152, logsdk::FileSize(log_dir_ + "/2021-03-04_050607.log"));
  EXPECT_EQ(prefix.size() + 2, static_cast<size_t>(logsdk::FileSize(
                                   log_dir_ + "/2021-03-04_050607_1.log")));

  // A line longer than a whole file is written whole into a new file.
  now_ms_ += 1000;
  log_.Write(2, "", "", "", std::string(2097152, 'z'));
  log_.Flush(true);
  EXPECT_EQ(2097152 + static_cast<int64_t>(prefix.size()) + 1,
            logsdk::FileSize(log_dir_ + "/2021-03-04_050608.log"));
}

// Opening a new file prunes the text log's own files to the budget (newest
// first); the upload jobs' archives, descriptions and locks stay.
TEST_F(SdkTextLogTest, PruneKeepsNewestLogFilesAndOnlyTouchesLogFiles) {
  ASSERT_TRUE(logsdk::MakeDirectories(log_dir_));
  auto put = [&](const std::string& name, size_t size) {
    std::ofstream(log_dir_ + "/" + name) << std::string(size, 'a');
  };
  put("2021-03-01_000000.log", 100);
  put("2021-03-02_000000.log", 300);
  put("2021-03-03_000000.log", 150);
  put("2021-03-03_120000.log", 100);
  put("1614729600000.log", 10);
  put("job_7.zip", 100000);
  put("job_7.json", 50);
  put("job_7.lock", 0);
  log_.Write(2, "", "", "", "line");
  log_.Flush(true);
  // Newest first: 03_120000 (100), 03_000000 (150) = 250; 02 (300) passes
  // 500 and goes with everything older.
  EXPECT_EQ(
      (std::vector<std::string>{
          "2021-03-03_000000.log", "2021-03-03_120000.log",
          "2021-03-04_050607.log", "job_7.json", "job_7.lock", "job_7.zip"}),
      Files());
}

}  // namespace
}  // namespace vexo
