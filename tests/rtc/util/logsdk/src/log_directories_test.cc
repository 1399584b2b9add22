#include "rtc/util/logsdk/src/log_directories.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <set>
#include <string>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace logsdk {
namespace {

using logsdk_test::RunCommand;
using logsdk_test::ScratchDir;

TEST(LogDirectoriesTest, MonitorAndStateDirectories) {
  ScratchDir dir;
  const char* old_home = getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  unsetenv("HOME");
  EXPECT_EQ("./.vexortc/monitor/vexortc_log/", MonitorLogDir());
  setenv("HOME", dir.path().c_str(), 1);
  EXPECT_EQ(dir.path() + "/.vexortc/monitor/vexortc_log/", MonitorLogDir());
  if (old_home)
    setenv("HOME", saved.c_str(), 1);

  LogSdkEnv::Instance().SetRootDir(dir.path() + "/root/");
  EXPECT_EQ(dir.path() + "/root/prepare/2021", PrepareDir());
  EXPECT_EQ(dir.path() + "/root/ready/2021", ReadyDir());
  EXPECT_EQ(dir.path() + "/root/lock/2021", LockDir());
  // Without the trailing separator the state names join the last component.
  LogSdkEnv::Instance().SetRootDir(dir.path() + "/root");
  EXPECT_EQ(dir.path() + "/rootprepare/2021", PrepareDir());
  EXPECT_EQ("T_0_42", BaseName("/a/b/T_0_42"));
  EXPECT_EQ("plain", BaseName("plain"));
}

TEST(LogDirectoriesTest, MakeDirectoriesCreatesEachStepOrReportsWhere) {
  ScratchDir dir;
  TakePendingErrorMessages();
  ASSERT_TRUE(MakeDirectories(dir.path() + "/a/b/c"));
  struct stat st;
  ASSERT_EQ(0, stat((dir.path() + "/a/b/c").c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  EXPECT_TRUE(MakeDirectories(""));
  EXPECT_TRUE(TakePendingErrorMessages().empty());

  // A file where a directory should be: "exists" is not a failure of its
  // own, the step below it fails, and what was made before stays.
  dir.Write("f", "x");
  EXPECT_FALSE(MakeDirectories(dir.path() + "/f/g/h"));
  std::vector<std::string> errors = TakePendingErrorMessages();
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ(
      "mkdir " + dir.path() + "/f/g/ error,  error_info is Not a directory",
      errors[0]);
  EXPECT_TRUE(TakePendingErrorMessages().empty());
  EXPECT_FALSE(ExcludeFromBackup(dir.path()));
}

TEST(LogDirectoriesTest, ListDirectoryModesSkipHiddenNames) {
  ScratchDir dir;
  dir.Write("file", "1");
  dir.Write(".hidden", "1");
  ASSERT_TRUE(MakeDirectory(dir.path() + "/sub"));
  ASSERT_TRUE(MakeDirectory(dir.path() + "/sub"));
  ASSERT_TRUE(MakeDirectory(dir.path() + "/.hidden_dir"));
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(std::vector<std::string>{"file"},
            ListDirectory(dir.path(), kListFiles));
  EXPECT_EQ(std::vector<std::string>{"sub"},
            ListDirectory(dir.path(), kListDirectories));
  EXPECT_EQ((std::vector<std::string>{"file", "sub"}),
            sorted(ListDirectory(dir.path(), kListAll)));
  EXPECT_TRUE(ListDirectory(dir.path() + "/missing", kListAll).empty());
  EXPECT_EQ(1, FileSize(dir.File("file")));
  EXPECT_EQ(0, FileSize(dir.File("missing")));
  EXPECT_TRUE(IsDirectory(dir.path() + "/sub"));
  EXPECT_FALSE(IsDirectory(dir.File("file")));
  EXPECT_TRUE(RenameFile(dir.File("file"), dir.File("moved")));
  EXPECT_FALSE(FileExists(dir.File("file")));
  EXPECT_TRUE(RemoveFile(dir.File("moved")));
  EXPECT_FALSE(RemoveFile(dir.File("moved")));
}

TEST(LogDirectoriesTest, FileTimesOfTextLogNames) {
  ScratchDir dir;
  struct tm local = {};
  local.tm_year = 2021 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 5;
  local.tm_min = 6;
  local.tm_sec = 7;
  local.tm_isdst = -1;
  const int64_t named = mktime(&local);
  const struct {
    const char* name;
    const char* touched;  // modification time given to touch -d
    int64_t created;      // expected; -1: the modification time
  } kCases[] = {
      {"2021-03-04_050607.log", "2030-01-01 00:00:00", named},
      {"2021-03-04_050607.log", "2020-01-01 00:00:00", -1},
      {"1614834367000.log", "2030-01-01 00:00:00", 1614834367},
      {"99999999999999999999999.log", "2030-01-01 00:00:00", -1},
      {"2021-03-04_05x607.log", "2020-01-01 00:00:00", -1},
  };
  for (const auto& c : kCases) {
    dir.Write(c.name, "x");
    ASSERT_TRUE(RunCommand(
        std::string("touch -d '") + c.touched + "' '" + dir.File(c.name) + "'",
        nullptr));
    int64_t created = 0, modified = 0;
    FileTimes(dir.File(c.name), &created, &modified);
    EXPECT_EQ(c.created < 0 ? modified : c.created, created) << c.name;
    RemoveFile(dir.File(c.name));
  }
  int64_t created = 5, modified = 6;
  FileTimes(dir.File("missing"), &created, &modified);
  EXPECT_EQ(5, created);
  EXPECT_EQ(6, modified);
}

TEST(LogDirectoriesTest, PruneKeepsTheNewestCountThenRemovesExpiredOldest) {
  ScratchDir dir;
  LogSdkEnv::Instance().SetExpireCount(512);
  LogSdkEnv::Instance().SetExpireTime(3600);
  char name[64];
  for (int i = 0; i < 600; ++i) {
    snprintf(name, sizeof(name), "%013d_0_1", 1000000 + i);
    dir.Write(name, "r");
  }
  // Of the 512 kept (numbers 88 to 599) the oldest five are a day old, the
  // sixth is fresh and the four after it are old again: the walk from the
  // oldest stops at the fresh one.
  std::string touch = "touch -d '1 day ago'";
  for (int i : {88, 89, 90, 91, 92, 94, 95, 96, 97}) {
    snprintf(name, sizeof(name), "%013d_0_1", 1000000 + i);
    touch += " '" + dir.File(name) + "'";
  }
  ASSERT_TRUE(RunCommand(touch, nullptr));
  PruneDirectory(dir.path());
  std::vector<std::string> left = ListDirectory(dir.path(), kListFiles);
  std::sort(left.begin(), left.end());
  ASSERT_EQ(512u - 5u, left.size());
  snprintf(name, sizeof(name), "%013d_0_1", 1000000 + 93);
  EXPECT_EQ(name, left.front());
  snprintf(name, sizeof(name), "%013d_0_1", 1000000 + 599);
  EXPECT_EQ(name, left.back());
}

TEST(LogDirectoriesTest, SmallHelpers) {
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_TRUE(IsAllDigits("0123"));
  EXPECT_FALSE(IsAllDigits("12a"));
  for (int i = 0; i < 20; ++i) {
    int n = atoi(RandomFiveDigits().c_str());
    EXPECT_GE(n, 10000);
    EXPECT_LE(n, 99998);
  }
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Md5Hex("abc"));
  EXPECT_EQ(std::to_string(getpid()), ProcessIdText());
  EXPECT_GT(NowMs(), 1600000000000LL);
}

}  // namespace
}  // namespace logsdk
}  // namespace vexo
