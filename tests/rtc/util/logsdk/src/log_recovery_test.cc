// Start-up recovery of the state directories and the take-over of files
// that ended processes left, with real other processes: util-linux flock as
// a living owner and a forked writer killed with SIGKILL.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/mapped_record_file.h"
#include "rtc/util/logsdk/src/record_writer_set.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace logsdk {
namespace {

using logsdk_test::RunCommand;
using logsdk_test::ScratchDir;

constexpr int32_t kSize = 1048576;

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// A record file of the configured size with `records` records, of which
// `confirmed` are confirmed.
void MakeRecordFile(const std::string& path, int records, int confirmed) {
  MappedRecordFile file;
  ASSERT_TRUE(file.Open(path, true, kSize)) << path;
  uint32_t confirmed_at = 20;
  for (int i = 0; i < records; ++i) {
    const uint8_t r[4] = {'r', 'e', 'c', static_cast<uint8_t>('0' + i)};
    ASSERT_TRUE(file.Append(r, 4));
    if (i < confirmed)
      confirmed_at = file.WritePosition();
  }
  file.SetConfirmedPosition(confirmed_at);
}

// A child process holding `lock` with util-linux flock until destroyed.
class FlockHolder {
 public:
  explicit FlockHolder(const std::string& lock) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0)
      return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      execlp("flock", "flock", lock.c_str(), "sh", "-c", "echo held; read x",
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
  ~FlockHolder() {
    if (pid_ > 0) {
      close(stdin_);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  bool held_ = false;
};

class LogRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogSdkEnv::Instance().SetRootDir(dir_.path() + "/");
    ASSERT_TRUE(MakeDirectories(PrepareDir()));
    ASSERT_TRUE(MakeDirectories(ReadyDir()));
    ASSERT_TRUE(MakeDirectories(LockDir()));
  }
  ScratchDir dir_;
};

TEST_F(LogRecoveryTest, LiveAndDeadOwnersAndAReusedProcessId) {
  // A writer in a forked process, killed with SIGKILL after its first
  // record: its file and lock are left behind.
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    RecordWriterSet set;
    char ok = set.Write(1, "from the killed writer") == 0 ? '1' : '0';
    if (write(ready[1], &ok, 1) != 1)
      _exit(2);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(1, read(ready[0], &ok, 1));
  close(ready[0]);
  ASSERT_EQ('1', ok);
  kill(writer, SIGKILL);
  int status;
  waitpid(writer, &status, 0);
  const std::string dead = std::to_string(writer);

  // A living owner (flock holds its lock), a wrongly sized and an empty
  // file, an expired left-behind file.
  FlockHolder live(LockDir() + "/_777001");
  ASSERT_TRUE(live.held()) << "util-linux flock is missing";
  MakeRecordFile(PrepareDir() + "/100_1_777001", 2, 0);
  dir_.Write("prepare/2021/101_1_777002", "short");
  dir_.Write("prepare/2021/102_1_777003", "");
  MakeRecordFile(PrepareDir() + "/103_1_777004", 1, 0);
  ASSERT_TRUE(RunCommand(
      "touch -d '3 days ago' '" + PrepareDir() + "/103_1_777004'", nullptr));
  // This process holds its own lock; of two expired files with its id, the
  // one made before it started is a former process's (a reused id) and
  // goes, the other is its own and stays.
  RecordWriterSet own;
  ASSERT_EQ(0, own.Write(1, "own"));
  const std::string self = ProcessIdText();
  const std::string before = std::to_string(ProcessStartTimeMs() - 1000);
  const std::string after = std::to_string(ProcessStartTimeMs() + 1);
  MakeRecordFile(PrepareDir() + "/" + before + "_1_" + self, 1, 0);
  MakeRecordFile(PrepareDir() + "/" + after + "_2_" + self, 1, 0);
  ASSERT_TRUE(RunCommand("touch -d '3 days ago' '" + PrepareDir() + "/" +
                             before + "_1_" + self + "' '" + PrepareDir() +
                             "/" + after + "_2_" + self + "'",
                         nullptr));

  RecoverDirectories();

  std::vector<std::string> ready_files = ListDirectory(ReadyDir(), kListFiles);
  ASSERT_EQ(1u, ready_files.size());
  const std::string moved = ready_files[0];
  EXPECT_EQ("_" + dead, moved.substr(moved.size() - dead.size() - 1));
  EXPECT_FALSE(FileExists(LockDir() + "/_" + dead));  // its lock freed
  std::vector<std::string> prepared = Sorted(ListDirectory(PrepareDir(), 0));
  EXPECT_TRUE(std::count(prepared.begin(), prepared.end(), "100_1_777001"));
  EXPECT_FALSE(std::count(prepared.begin(), prepared.end(), "101_1_777002"));
  EXPECT_FALSE(std::count(prepared.begin(), prepared.end(), "102_1_777003"));
  EXPECT_FALSE(std::count(prepared.begin(), prepared.end(), "103_1_777004"));
  EXPECT_FALSE(
      std::count(prepared.begin(), prepared.end(), before + "_1_" + self));
  EXPECT_TRUE(
      std::count(prepared.begin(), prepared.end(), after + "_2_" + self));
  EXPECT_TRUE(FileExists(LockDir() + "/_777001"));

  // The moved file is taken over as this process's old file and is read
  // from its confirmed position.
  UploadFileQueue queue;
  const std::string old_file = queue.CurrentOldFile();
  ASSERT_FALSE(old_file.empty());
  EXPECT_EQ("old" + self, old_file.substr(old_file.size() - 3 - self.size()));
  MappedRecordFile file;
  ASSERT_TRUE(file.Open(old_file, false, kSize));
  EXPECT_EQ(22u, file.RecordLength(20));
}

// Record files left by ended processes that never reached their report
// server pile up in the ready folder: start-up recovery keeps them within
// the age limit without waiting for the server's expiry settings.
TEST_F(LogRecoveryTest, RecoveryRemovesExpiredReadyFiles) {
  MakeRecordFile(ReadyDir() + "/300_1_777021", 1, 0);
  MakeRecordFile(ReadyDir() + "/301_1_777022", 1, 0);
  MakeRecordFile(ReadyDir() + "/302_1_777023", 1, 0);
  ASSERT_TRUE(RunCommand("touch -d '3 days ago' '" + ReadyDir() +
                             "/300_1_777021' '" + ReadyDir() + "/301_1_777022'",
                         nullptr));
  RecoverDirectories();
  EXPECT_EQ(std::vector<std::string>{"302_1_777023"},
            ListDirectory(ReadyDir(), kListFiles));
}

TEST_F(LogRecoveryTest, FindOldFileSkipsLiveWritersAndRemovesWhatIsDone) {
  FlockHolder live(LockDir() + "/_777011");
  ASSERT_TRUE(live.held()) << "util-linux flock is missing";
  MakeRecordFile(ReadyDir() + "/200_1_777011", 1, 0);  // writer lives
  MakeRecordFile(ReadyDir() + "/201_1_777012", 3, 3);  // all confirmed
  dir_.Write("ready/2021/202_1_777013", std::string(4096, '\0'));  // no "para"
  dir_.Write("ready/2021/noname", "x");
  dir_.Write("ready/2021/203_1_777014", "");
  UploadFileQueue queue;
  EXPECT_EQ("", queue.CurrentOldFile());
  EXPECT_EQ(std::vector<std::string>{"200_1_777011"},
            ListDirectory(ReadyDir(), kListAll));
  EXPECT_TRUE(ListDirectory(PrepareDir(), kListAll).empty());

  MakeRecordFile(ReadyDir() + "/204_1_777015", 3, 1);
  EXPECT_EQ(PrepareDir() + "/204_1_old" + ProcessIdText(),
            queue.CurrentOldFile());
  queue.FileDone(PrepareDir() + "/204_1_old" + ProcessIdText());
  EXPECT_EQ("", queue.CurrentOldFile());
}

TEST_F(LogRecoveryTest, QueueOffersOwnFilesThenMemory) {
  UploadFileQueue queue;
  EXPECT_EQ("", queue.NextFile());
  const std::string self = ProcessIdText();
  dir_.Write("prepare/2021/5_1_" + self, "x");
  dir_.Write("prepare/2021/3_1_" + self, "x");
  dir_.Write("prepare/2021/4_1_999999", "x");
  dir_.Write("prepare/2021/stray", "x");
  EXPECT_EQ(PrepareDir() + "/3_1_" + self, queue.NextFile());
  EXPECT_FALSE(FileExists(PrepareDir() + "/stray"));
  queue.FileDone(PrepareDir() + "/3_1_" + self);
  EXPECT_EQ(PrepareDir() + "/5_1_" + self, queue.NextFile());
  queue.FileDone(PrepareDir() + "/5_1_" + self);
  LogSdkEnv::Instance().SetMemoryUploadActive(true);
  EXPECT_EQ("rtc_memory_upload", queue.NextFile());
  LogSdkEnv::Instance().SetMemoryUploadActive(false);
}

}  // namespace
}  // namespace logsdk
}  // namespace vexo
