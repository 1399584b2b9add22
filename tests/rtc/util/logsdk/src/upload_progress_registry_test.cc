#include "rtc/util/logsdk/src/upload_progress_registry.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

using logsdk_test::ScratchDir;

TEST(UploadProgressRegistryTest, AcknowledgeUpToCases) {
  ScratchDir dir;
  UploadProgressRegistry& registry = UploadProgressRegistry::Instance();
  const std::string a = dir.File("a"), b = dir.File("b"), c = dir.File("c"),
                    w = dir.File("w");
  for (const std::string& path : {a, b, c, w})
    dir.Write(path.substr(dir.path().size() + 1), "x");
  registry.SetFileEnd(a, 300);
  registry.SetMessagePosition(a, 5, 100);
  registry.SetMessagePosition(a, 8, 180);
  registry.SetFileEnd(b, 400);
  registry.SetMessagePosition(b, 9, 400);
  registry.SetFileEnd(c, 500);
  registry.MarkFull(c);
  registry.SetMessagePosition(c, 3, 500);
  registry.SetFileEnd(w, 500);
  registry.SetMessagePosition(w, 3, 500);
  registry.SetCurrentWritePath(w);

  registry.AcknowledgeUpTo(7);
  EXPECT_EQ(100u, registry.Acknowledged(a));
  EXPECT_EQ(100u, registry.Confirmed(a));
  EXPECT_FALSE(registry.HasMessage(a, 5));
  EXPECT_TRUE(registry.HasMessage(a, 8));
  EXPECT_EQ(0u, registry.Confirmed(b));  // only message 9: unchanged
  EXPECT_TRUE(registry.HasMessage(b, 9));
  // c is completely confirmed: closed, removed, forgotten; w is being
  // written and stays.
  EXPECT_FALSE(registry.Has(c));
  EXPECT_FALSE(logsdk::FileExists(c));
  EXPECT_TRUE(registry.Has(w));
  EXPECT_EQ(500u, registry.Confirmed(w));
  EXPECT_TRUE(logsdk::FileExists(w));
  EXPECT_EQ(b, registry.PathOfMessage(9));
  EXPECT_EQ("", registry.PathOfMessage(5));

  // Exactly the acknowledged id stays.
  registry.AcknowledgeUpTo(8);
  EXPECT_TRUE(registry.HasMessage(a, 8));
  EXPECT_EQ(180u, registry.Confirmed(a));
  EXPECT_FALSE(registry.IsComplete(a));
  EXPECT_TRUE(registry.IsComplete(dir.File("untracked")));
  EXPECT_FALSE(registry.HasConfirmed(dir.File("untracked")));
  EXPECT_EQ(0u, registry.MessagePosition(dir.File("untracked"), 1));
}

TEST(UploadProgressRegistryTest, LimitWalkThenReadyDirectoryEmptied) {
  ScratchDir dir;
  LogSdkEnv::Instance().SetRootDir(dir.path() + "/");
  LogSdkEnv::Instance().SetExpireCount(512);
  ASSERT_TRUE(logsdk::MakeDirectories(logsdk::ReadyDir()));
  dir.Write("ready/2021/1_0_5", "r");
  UploadProgressRegistry& registry = UploadProgressRegistry::Instance();
  char name[32];
  for (int i = 0; i < 512; ++i) {
    snprintf(name, sizeof(name), "/e%04d", i);
    registry.SetFileEnd(dir.path() + name, 1);
  }
  registry.SetCurrentOwnFile(dir.path() + "/e0000");
  EXPECT_TRUE(logsdk::FileExists(logsdk::ReadyDir() + "/1_0_5"));
  registry.SetFileEnd(dir.path() + "/e0512", 1);
  // The own file is passed over; the next entry goes, and the walk stops at
  // the one after it (its file is not expired: it does not exist).
  EXPECT_TRUE(registry.Has(dir.path() + "/e0000"));
  EXPECT_FALSE(registry.Has(dir.path() + "/e0001"));
  EXPECT_TRUE(registry.Has(dir.path() + "/e0002"));
  EXPECT_EQ(512u, registry.AllPaths().size());
  EXPECT_FALSE(logsdk::FileExists(logsdk::ReadyDir() + "/1_0_5"));
}

}  // namespace
}  // namespace vexo
