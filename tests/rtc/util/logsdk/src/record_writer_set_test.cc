#include "rtc/util/logsdk/src/record_writer_set.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/event_tracking_handler.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_transfer.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

using logsdk_test::ScratchDir;

// A process of util-linux flock holding `path` until Release.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      execlp("flock", "flock", path.c_str(), "sh", "-c", "echo held; read x",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    stdin_ = to_child[1];
    char line[5];
    held_ = read(from_child[0], line, 5) == 5;
    close(from_child[0]);
  }
  ~HeldLock() { Release(); }
  bool held() const { return held_; }
  void Release() {
    if (pid_ <= 0)
      return;
    close(stdin_);
    int status;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool held_ = false;
};

class RecordWriterSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogSdkEnv::Instance().SetRootDir(dir_.path() + "/");
    writers_.SetSleeperForTesting([this](int ms) { slept_ms_ += ms; });
  }

  std::vector<std::string> Prepared() {
    std::vector<std::string> names =
        logsdk::ListDirectory(logsdk::PrepareDir(), logsdk::kListFiles);
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::string> RecordsOf(const std::string& name) {
    MappedRecordFile file;
    std::vector<std::string> records;
    if (!file.Open(logsdk::PrepareDir() + "/" + name, false,
                   LogSdkEnv::Instance().MemoryBufferSize()))
      return records;
    for (uint32_t at = 20; uint32_t length = file.RecordLength(at);
         at = file.NextOffset(at))
      records.emplace_back(reinterpret_cast<const char*>(file.RecordData(at)),
                           length);
    return records;
  }

  ScratchDir dir_;
  std::vector<std::string> errors_;
  int slept_ms_ = 0;
  RecordWriterSet writers_{
      [this](const std::string& text) { errors_.push_back(text); }};
};

TEST_F(RecordWriterSetTest, FirstRecordMakesFileAndLockRotationFollows) {
  const int64_t before = logsdk::NowMs();
  ASSERT_EQ(0, writers_.Write(1, "first"));
  std::vector<std::string> names = Prepared();
  ASSERT_EQ(1u, names.size());
  const std::string suffix = "_1_" + logsdk::ProcessIdText();
  ASSERT_GT(names[0].size(), suffix.size());
  EXPECT_EQ(suffix, names[0].substr(names[0].size() - suffix.size()));
  EXPECT_GE(std::stoll(names[0]), before);
  struct stat st;
  ASSERT_EQ(0, stat((logsdk::PrepareDir() + "/" + names[0]).c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_TRUE(
      logsdk::FileExists(logsdk::LockDir() + "/_" + logsdk::ProcessIdText()));
  EXPECT_TRUE(writers_.HoldsProcessLock());
  EXPECT_GT(ProcessStartTimeMs(), 0);

  // 600 KB records: the second does not fit and goes to a new file; the
  // full one stays.
  const std::string big(600000, 'b');
  ASSERT_EQ(0, writers_.Write(1, big));
  logsdk::SleepMs(2);  // distinct millisecond names
  ASSERT_EQ(0, writers_.Write(1, big));
  names = Prepared();
  ASSERT_EQ(2u, names.size());
  EXPECT_EQ(2u, RecordsOf(names[0]).size());
  EXPECT_EQ(1u, RecordsOf(names[1]).size());
  EXPECT_TRUE(errors_.empty());

  // Longer than a whole empty file: fails twice, "disk is full", 1.
  const std::string huge(1048576 - 23, 'h');
  EXPECT_EQ(1, writers_.Write(1, huge));
  EXPECT_EQ(std::vector<std::string>{"disk is full"}, errors_);
}

// "Disk full": a file where the prepare directory should be. Records go to
// memory; the first file that can be made again takes the memory records
// first and ends the memory upload.
TEST_F(RecordWriterSetTest, MemoryFallbackAndCopyBack) {
  ASSERT_TRUE(logsdk::MakeDirectories(dir_.path() + "/prepare"));
  dir_.Write("prepare/2021", "not a directory");
  ASSERT_TRUE(logsdk::MakeDirectories(logsdk::ReadyDir()));
  dir_.Write("ready/2021/1_0_99", "left behind");
  EXPECT_EQ(1, writers_.Write(1, "m1"));
  EXPECT_EQ(0, writers_.WriteToMemory("m1"));
  EXPECT_TRUE(LogSdkEnv::Instance().MemoryUploadActive());
  // Entering the memory upload frees the disk of left-behind files.
  EXPECT_FALSE(logsdk::FileExists(logsdk::ReadyDir() + "/1_0_99"));
  EXPECT_EQ(1, writers_.Write(1, "m2"));
  EXPECT_EQ(0, writers_.WriteToMemory("m2"));

  ASSERT_TRUE(logsdk::RemoveFile(logsdk::PrepareDir()));
  ASSERT_EQ(0, writers_.Write(1, "f3"));
  EXPECT_FALSE(LogSdkEnv::Instance().MemoryUploadActive());
  std::vector<std::string> names = Prepared();
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ((std::vector<std::string>{"m1", "m2", "f3"}), RecordsOf(names[0]));
}

// A full, wrapped ring holds more than one new record file takes: the first
// file gets the oldest records that fit, the next file the rest and then the
// new record; nothing is lost or reordered, and the memory upload ends only
// when the ring is empty of waiting records.
TEST_F(RecordWriterSetTest, MemoryLargerThanAFileFillsTwoFilesInOrder) {
  ASSERT_TRUE(logsdk::MakeDirectories(dir_.path() + "/prepare"));
  dir_.Write("prepare/2021", "not a directory");
  // 4096 octets per stored record: 256 fill the 1 MiB ring exactly.
  auto record = [](int i) {
    std::string r = std::to_string(1000 + i);
    r.resize(4092, static_cast<char>('a' + i % 26));
    return r;
  };
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(0, writers_.WriteToMemory(record(i))) << i;
  // The server confirmed the first two; two more wrap to the block's start.
  std::shared_ptr<MemoryRecordBuffer> ring =
      EventTrackingHandler::Instance().MemoryBuffer();
  ASSERT_TRUE(ring);
  ring->SetConfirmedPosition(2 * 4096);
  ASSERT_EQ(0, writers_.WriteToMemory(record(256)));
  ASSERT_EQ(0, writers_.WriteToMemory(record(257)));
  ASSERT_EQ(1048576u, ring->WrapEnd());
  ASSERT_EQ(2u * 4096, ring->WritePosition());

  ASSERT_TRUE(logsdk::RemoveFile(logsdk::PrepareDir()));
  ASSERT_EQ(0, writers_.Write(1, "new"));
  EXPECT_FALSE(LogSdkEnv::Instance().MemoryUploadActive());
  std::vector<std::string> names = Prepared();
  ASSERT_EQ(2u, names.size());
  std::vector<std::string> first = RecordsOf(names[0]);
  std::vector<std::string> second = RecordsOf(names[1]);
  // A file of 1 MiB takes 255 such records behind its 20-octet header.
  EXPECT_EQ(255u, first.size());
  std::vector<std::string> expected;
  for (int i = 2; i < 258; ++i)
    expected.push_back(record(i));
  expected.push_back("new");
  std::vector<std::string> all = first;
  all.insert(all.end(), second.begin(), second.end());
  ASSERT_EQ(expected.size(), all.size());
  EXPECT_TRUE(expected == all);
  // The ring itself is left as it was: the memory upload may still send it.
  EXPECT_EQ(2u * 4096, ring->ConfirmedPosition());

  // The next records go behind "new" in the second file.
  ASSERT_EQ(0, writers_.Write(1, "later"));
  EXPECT_EQ("later", RecordsOf(Prepared()[1]).back());
}

// Without the granted process lock no record file is made (another
// process's recovery could move it while it is written); the lock is tried
// again at the next creation.
TEST_F(RecordWriterSetTest, NoRecordFileWithoutTheProcessLock) {
  ASSERT_TRUE(logsdk::MakeDirectories(logsdk::LockDir()));
  const std::string lock_path =
      logsdk::LockDir() + "/_" + logsdk::ProcessIdText();
  HeldLock other(lock_path);
  ASSERT_TRUE(other.held()) << "util-linux flock is missing";
  EXPECT_EQ(1, writers_.Write(1, "r1"));
  EXPECT_TRUE(Prepared().empty());
  EXPECT_FALSE(writers_.HoldsProcessLock());
  EXPECT_EQ(1000, slept_ms_);  // ten attempts, on the injected sleeper
  EXPECT_EQ(std::vector<std::string>{"lock file failed"}, errors_);
  EXPECT_EQ(0, writers_.WriteToMemory("r1"));

  other.Release();
  ASSERT_EQ(0, writers_.Write(1, "r2"));
  EXPECT_TRUE(writers_.HoldsProcessLock());
  std::vector<std::string> names = Prepared();
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ((std::vector<std::string>{"r1", "r2"}), RecordsOf(names[0]));
}

// Memory pressure by the ring's free octets (record size limit 1 MiB).
TEST_F(RecordWriterSetTest, MemoryPressureThresholds) {
  LogTransfer& transfer = LogTransfer::Instance();
  EventTrackingHandler& handler = EventTrackingHandler::Instance();
  transfer.AddApp("app");
  transfer.SetAllDeniedEvents({7});
  handler.CheckMemoryPressure(262145);
  EXPECT_FALSE(handler.MemoryPressure());

  handler.CheckMemoryPressure(262144);
  EXPECT_TRUE(handler.MemoryPressure());
  EXPECT_TRUE(transfer.IsEventDenied("app", 42));
  EXPECT_FALSE(transfer.IsEventDenied("app", 0));
  handler.CheckMemoryPressure(3072);  // full set; the saved filters stay
  EXPECT_TRUE(transfer.IsEventDenied("app", 0));
  EXPECT_FALSE(transfer.IsEventDenied("app", 4));
  handler.CheckMemoryPressure(3073);
  EXPECT_FALSE(transfer.IsEventDenied("app", 0));
  EXPECT_TRUE(transfer.IsEventDenied("app", 42));

  handler.CheckMemoryPressure(262145);
  EXPECT_FALSE(handler.MemoryPressure());
  EXPECT_TRUE(transfer.IsEventDenied("app", 7));
  EXPECT_FALSE(transfer.IsEventDenied("app", 42));
}

TEST_F(RecordWriterSetTest, AtMostTenWriteFilesStayOpen) {
  EventTrackingHandler& handler = EventTrackingHandler::Instance();
  const size_t before = handler.OpenWriteFiles();
  std::vector<std::shared_ptr<MappedRecordFile>> files;
  for (int i = 0; i < 11; ++i) {
    auto file = std::make_shared<MappedRecordFile>();
    ASSERT_TRUE(
        file->Open(dir_.File("w" + std::to_string(10 + i)), true, 4096));
    handler.AddWriteFile(file);
    files.push_back(file);
  }
  EXPECT_EQ(std::min<size_t>(10, before + 11), handler.OpenWriteFiles());
  // The first path in order was closed; the newest stays open.
  EXPECT_EQ(nullptr, files[0]->DataPointer());
  EXPECT_NE(nullptr, files[10]->DataPointer());
  const uint8_t x = 'x';
  EXPECT_TRUE(handler.AppendToWriteFile(&x, 1));
  EXPECT_EQ(25u, files[10]->WritePosition());
}

}  // namespace
}  // namespace vexo
