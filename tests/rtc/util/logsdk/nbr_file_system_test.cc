#include "rtc/util/logsdk/nbr_file_system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

using logsdk_test::ScratchDir;

// Records what the store asks and answers with the paths it was given.
class RecordingPolicy : public IResourceStoragePolicy {
 public:
  struct Log {
    std::vector<std::string> files_seen;
    std::string new_file;
    int64_t needed = -1;
    int64_t free = -1;
  };
  explicit RecordingPolicy(Log* log, std::string directory = "")
      : log_(log), directory_(std::move(directory)) {}

  std::vector<std::string> SelectForSpace(const std::vector<std::string>& files,
                                          int64_t needed,
                                          int64_t free) override {
    log_->files_seen = files;
    log_->needed = needed;
    log_->free = free;
    return to_delete;
  }
  std::vector<std::string> SelectAfterAdd(
      const std::vector<std::string>& files,
      const std::string& new_file) override {
    log_->files_seen = files;
    log_->new_file = new_file;
    return to_delete;
  }
  std::string GetDirectory() override { return directory_; }
  void SetDirectory(const std::string& directory) override {
    directory_ = directory;
  }

  std::vector<std::string> to_delete;

 private:
  Log* log_;
  std::string directory_;
};

void WriteBytes(const std::string& path, size_t count) {
  std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

class NBRFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = getenv("HOME");
    had_home_ = home != nullptr;
    if (home)
      old_home_ = home;
    setenv("HOME", scratch_.path().c_str(), 1);
    old_root_ = LogSdkEnv::Instance().RootDir();
    LogSdkEnv::Instance().SetRootDir(scratch_.path() + "/root/");
    // Names of their own per test: the registry is process-wide.
    name_ = std::string("res_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    fs_.UnregisterResource(name_);
    LogSdkEnv::Instance().SetRootDir(old_root_);
    if (had_home_)
      setenv("HOME", old_home_.c_str(), 1);
    else
      unsetenv("HOME");
  }
  std::string ResourceDir() const {
    return scratch_.path() + "/.vexortc/monitor/vexortc_log/model/" + name_ +
           "/";
  }
  bool Register(RecordingPolicy::Log* log) {
    std::unique_ptr<IResourceStoragePolicy> holder =
        std::make_unique<RecordingPolicy>(log);
    return fs_.RegisterResource(name_, "model", &holder);
  }

  ScratchDir scratch_;
  EngineContextRef engine_;
  NBRFileSystem fs_{engine_};
  std::string name_;
  bool had_home_ = false;
  std::string old_home_;
  std::string old_root_;
};

TEST_F(NBRFileSystemTest, RegisterMakesDirectoriesAndAdoptsAnEmptyPolicy) {
  RecordingPolicy::Log log;
  auto* raw = new RecordingPolicy(&log);
  std::unique_ptr<IResourceStoragePolicy> holder(raw);
  ASSERT_TRUE(fs_.RegisterResource(name_, "model", &holder));
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(raw->GetDirectory(), ResourceDir());
  EXPECT_TRUE(logsdk::IsDirectory(ResourceDir()));
  EXPECT_TRUE(logsdk::IsDirectory(ResourceDir() + "tmp/"));
  EXPECT_EQ(fs_.GetResorucePath(name_), ResourceDir());
  EXPECT_EQ(fs_.GetTmpPath(name_), ResourceDir() + "tmp/");

  // A second registration keeps the first record and leaves the second
  // policy with its caller.
  RecordingPolicy::Log second_log;
  std::unique_ptr<IResourceStoragePolicy> second =
      std::make_unique<RecordingPolicy>(&second_log);
  EXPECT_TRUE(fs_.RegisterResource(name_, "compent", &second));
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(second->GetDirectory(), "");
  EXPECT_EQ(fs_.GetResorucePath(name_), ResourceDir());

  // Another engine's store sees the same registration.
  EngineContextRef other_engine;
  NBRFileSystem other(other_engine);
  EXPECT_EQ(other.GetResorucePath(name_), ResourceDir());
}

TEST_F(NBRFileSystemTest, PolicyWithDirectoryIsNotAdopted) {
  RecordingPolicy::Log log;
  std::unique_ptr<IResourceStoragePolicy> holder =
      std::make_unique<RecordingPolicy>(&log, scratch_.path() + "/elsewhere/");
  ASSERT_TRUE(fs_.RegisterResource(name_, "model", &holder));
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(fs_.GetResorucePath(name_), "");
  EXPECT_EQ(fs_.GetTmpPath(name_), "");
  EXPECT_TRUE(fs_.ListFiles(name_).empty());
  EXPECT_TRUE(fs_.AddFile(name_, ResourceDir() + "x"));
}

TEST_F(NBRFileSystemTest, UnregisteredNamesGiveFalseOrEmpty) {
  const std::string unknown = name_ + "_unknown";
  EXPECT_FALSE(fs_.ExistEnoughSpace(unknown, 1));
  EXPECT_EQ(fs_.GetResorucePath(unknown), "");
  // Never "tmp/" relative to the working directory.
  EXPECT_EQ(fs_.GetTmpPath(unknown), "");
  EXPECT_TRUE(fs_.ListFiles(unknown).empty());
  EXPECT_FALSE(fs_.AddFile(unknown, "/nonexistent"));
  EXPECT_FALSE(fs_.FreeSpaceFor(unknown, 1));
}

TEST_F(NBRFileSystemTest, SpaceCheckTable) {
  constexpr int32_t kStored = 1000;
  const struct {
    int32_t size;
    bool fits;
  } kCases[] = {
      {0, true},
      {RegisteredResource::kBudgetBytes - kStored - 1, true},  // 10485759
      {RegisteredResource::kBudgetBytes - kStored, false},     // 10485760
      {RegisteredResource::kBudgetBytes, false},
      {-1, false},
      {-kStored - 5, false},  // would wrap into the budget in 32 bits
      {std::numeric_limits<int32_t>::min(), false},
      {std::numeric_limits<int32_t>::max(), false},
  };
  RecordingPolicy::Log log;
  ASSERT_TRUE(Register(&log));
  WriteBytes(ResourceDir() + "a", 600);
  WriteBytes(ResourceDir() + "b", 400);
  WriteBytes(ResourceDir() + ".hidden", 5000);  // not a resource file
  for (const auto& c : kCases)
    EXPECT_EQ(fs_.ExistEnoughSpace(name_, c.size), c.fits) << c.size;
}

TEST_F(NBRFileSystemTest, UsedCountIsMeasuredOnlyWhileZero) {
  RecordingPolicy::Log log;
  ASSERT_TRUE(Register(&log));
  // Nothing stored: the count stays 0 and is measured at every check.
  EXPECT_TRUE(
      fs_.ExistEnoughSpace(name_, RegisteredResource::kBudgetBytes - 1));
  WriteBytes(ResourceDir() + "a", 10);
  EXPECT_FALSE(
      fs_.ExistEnoughSpace(name_, RegisteredResource::kBudgetBytes - 10));
  EXPECT_TRUE(
      fs_.ExistEnoughSpace(name_, RegisteredResource::kBudgetBytes - 11));
  // The count is 10 now: a file that appears behind the store's back is not
  // measured again.
  WriteBytes(ResourceDir() + "b", 1000);
  EXPECT_TRUE(
      fs_.ExistEnoughSpace(name_, RegisteredResource::kBudgetBytes - 11));
}

TEST_F(NBRFileSystemTest, AddFileAccountsAndAppliesThePolicy) {
  RecordingPolicy::Log log;
  auto* policy = new RecordingPolicy(&log);
  std::unique_ptr<IResourceStoragePolicy> holder(policy);
  ASSERT_TRUE(fs_.RegisterResource(name_, "model", &holder));
  const std::string old_file = ResourceDir() + "old";
  const std::string new_file = ResourceDir() + "new";
  WriteBytes(old_file, 300);
  ASSERT_TRUE(fs_.ExistEnoughSpace(name_, 1));  // count measured: 300
  WriteBytes(new_file, 200);
  policy->to_delete = {old_file};
  ASSERT_TRUE(fs_.AddFile(name_, new_file));
  EXPECT_EQ(log.new_file, new_file);
  EXPECT_EQ(log.files_seen.size(), 2u);
  EXPECT_FALSE(logsdk::FileExists(old_file));
  EXPECT_TRUE(logsdk::FileExists(new_file));
  // 300 + 200 - 300 = 200 used.
  EXPECT_TRUE(
      fs_.ExistEnoughSpace(name_, RegisteredResource::kBudgetBytes - 201));
  EXPECT_FALSE(
      fs_.ExistEnoughSpace(name_, RegisteredResource::kBudgetBytes - 200));
}

TEST_F(NBRFileSystemTest, DeletionsLargerThanTheCountDoNotWrap) {
  RecordingPolicy::Log log;
  auto* policy = new RecordingPolicy(&log);
  std::unique_ptr<IResourceStoragePolicy> holder(policy);
  ASSERT_TRUE(fs_.RegisterResource(name_, "model", &holder));
  const std::string big = ResourceDir() + "big";
  const std::string small = ResourceDir() + "small";
  WriteBytes(big, 5000);
  WriteBytes(small, 10);
  // The count only knows of the small file; the policy drops the big one.
  policy->to_delete = {big};
  ASSERT_TRUE(fs_.AddFile(name_, small));
  EXPECT_TRUE(fs_.ExistEnoughSpace(name_, 100));
}

TEST_F(NBRFileSystemTest, FreeSpaceForHandsNeedAndFreeToThePolicy) {
  RecordingPolicy::Log log;
  auto* policy = new RecordingPolicy(&log);
  std::unique_ptr<IResourceStoragePolicy> holder(policy);
  ASSERT_TRUE(fs_.RegisterResource(name_, "model", &holder));
  const std::string file = ResourceDir() + "a";
  WriteBytes(file, 100);
  ASSERT_TRUE(fs_.ExistEnoughSpace(name_, 1));
  policy->to_delete = {file};
  ASSERT_TRUE(fs_.FreeSpaceFor(name_, 4096));
  EXPECT_EQ(log.needed, 4096);
  EXPECT_EQ(log.free, RegisteredResource::kBudgetBytes - 100);
  EXPECT_EQ(log.files_seen, std::vector<std::string>{file});
  EXPECT_FALSE(logsdk::FileExists(file));
}

TEST_F(NBRFileSystemTest, RegistrationCleansTheTemporaryDirectory) {
  const std::string tmp = ResourceDir() + "tmp/";
  ASSERT_TRUE(logsdk::MakeDirectories(tmp + "sub"));
  ASSERT_TRUE(logsdk::MakeDirectories(tmp + "full"));
  WriteBytes(tmp + "full/x", 10);
  WriteBytes(tmp + "partial", 10);
  WriteBytes(tmp + ".keep", 10);
  RecordingPolicy::Log log;
  ASSERT_TRUE(Register(&log));
  EXPECT_FALSE(logsdk::FileExists(tmp + "partial"));
  EXPECT_FALSE(logsdk::IsDirectory(tmp + "sub"));
  EXPECT_TRUE(logsdk::FileExists(tmp + "full/x"));  // not empty: stays
  EXPECT_TRUE(logsdk::FileExists(tmp + ".keep"));
}

TEST_F(NBRFileSystemTest, CleaningRemovesNothingWhileTheLockIsHeld) {
  const std::string tmp = ResourceDir() + "tmp/";
  ASSERT_TRUE(logsdk::MakeDirectories(tmp));
  WriteBytes(tmp + "partial", 10);
  ASSERT_TRUE(logsdk::MakeDirectories(logsdk::LockDir()));
  const int fd = open(NBRFileSystem::CleaningLockPath().c_str(),
                      O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(NBRFileSystem::CleanTmpDirectory(tmp));
  EXPECT_TRUE(logsdk::FileExists(tmp + "partial"));
  close(fd);
  EXPECT_TRUE(NBRFileSystem::CleanTmpDirectory(tmp));
  EXPECT_FALSE(logsdk::FileExists(tmp + "partial"));
}

TEST_F(NBRFileSystemTest, WithoutHomeTheStoreIsRelative) {
  unsetenv("HOME");
  EXPECT_EQ(NBRFileSystem::ResourceDirectoryFor("model", "abc"),
            "./.vexortc/monitor/vexortc_log/model/abc/");
}

TEST_F(NBRFileSystemTest, ComponentIsMadeOnceAndRemoved) {
  EngineContextRef engine;
  EXPECT_TRUE(GetFileSystemComponent(engine).expired());
  CreateFileSystemComponent(engine);
  std::shared_ptr<NBRFileSystem> first = GetFileSystemComponent(engine).lock();
  ASSERT_NE(first, nullptr);
  CreateFileSystemComponent(engine);
  EXPECT_EQ(GetFileSystemComponent(engine).lock(), first);
  DestroyFileSystemComponent(engine);
  EXPECT_TRUE(GetFileSystemComponent(engine).expired());
  // A holder keeps the store alive after its slot is gone.
  EXPECT_TRUE(first->ListFiles(name_).empty());
}

}  // namespace
}  // namespace vexo
