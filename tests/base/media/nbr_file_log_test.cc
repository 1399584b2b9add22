#include "base/media/nbr_file_log.h"

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/media/nbr_resource_dirs.h"
#include "gtest/gtest.h"
#include "tests/base/media/nbr_test_dir.h"
#include "tests/base/media/nbr_test_log.h"

namespace nbr {
namespace {

// "YYYY-MM-DD HH:MM:SS.mmm " precedes every line.
constexpr size_t kStampSize = 24;

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line))
    lines.push_back(line);
  return lines;
}

class NbrFileLogTest : public ::testing::Test {
 protected:
  NbrFileLogTest() { SetResourceBaseDir(temp_.path() + "/"); }
  ~NbrFileLogTest() override { SetResourceBaseDir(""); }
  std::string LogPath() const { return temp_.path() + "/log/nimbra.log"; }

  ScopedTempDir temp_;
};

TEST_F(NbrFileLogTest, FirstLineEmptiesAnOldFile) {
  ASSERT_EQ(0, mkdir((temp_.path() + "/log").c_str(), 0755));
  std::ofstream(LogPath()) << "old content\n";
  NbrFileLog log("log");
  EXPECT_EQ(LogPath(), log.path());
  EXPECT_EQ("old content\n", ReadAll(LogPath()));  // Nothing opened yet.
  log.Write("[Base][I]: first\n");
  const std::string text = ReadAll(LogPath());
  ASSERT_EQ(kStampSize + 17, text.size());
  EXPECT_TRUE(std::regex_match(
      text,
      std::regex(
          R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[Base\]\[I\]: first\n)")));
}

TEST_F(NbrFileLogTest, RotatesWhenTheFileHasReachedTheLimit) {
  const std::string text = "abcdefghi\n";
  const long line = static_cast<long>(kStampSize + text.size());
  NbrFileLog log("log", 2 * line);
  log.Write(text);
  log.Write(text);  // Exactly at the limit now.
  EXPECT_FALSE(Exists(LogPath() + ".bak"));
  log.Write("third\n");
  EXPECT_EQ(2u, Lines(ReadAll(LogPath() + ".bak")).size());
  EXPECT_EQ(kStampSize + 6, ReadAll(LogPath()).size());
  log.Write(text);
  log.Write(text);       // Below the limit before the write: no rotation.
  log.Write("sixth\n");  // Second rotation replaces the first backup.
  const std::vector<std::string> backup = Lines(ReadAll(LogPath() + ".bak"));
  ASSERT_EQ(3u, backup.size());
  EXPECT_NE(std::string::npos, backup[0].find("third"));
  EXPECT_NE(std::string::npos, ReadAll(LogPath()).find("sixth"));
}

TEST_F(NbrFileLogTest, DefaultLimitIsTenMebibytes) {
  NbrFileLog log("log");
  log.Write(std::string(10485760 - kStampSize - 1, 'x') + "\n");
  struct stat info;
  ASSERT_EQ(0, stat(LogPath().c_str(), &info));
  ASSERT_EQ(10485760, info.st_size);
  log.Write("after\n");
  ASSERT_EQ(0, stat((LogPath() + ".bak").c_str(), &info));
  EXPECT_EQ(10485760, info.st_size);
  EXPECT_EQ(kStampSize + 6, ReadAll(LogPath()).size());
}

TEST_F(NbrFileLogTest, UnusableFolderDropsLines) {
  SetResourceBaseDir(temp_.path() + "/missing/parent/");
  NbrFileLog log("log");
  log.Write("dropped\n");
  log.Write("dropped again\n");
  EXPECT_FALSE(Exists(temp_.path() + "/missing"));
}

TEST_F(NbrFileLogTest, FailedRenameIsReportedAndLoggingGoesOn) {
  const std::string text = "0123456789\n";
  NbrFileLog log("log", static_cast<long>(kStampSize + text.size()));
  // A folder with content where the backup goes makes the rename fail.
  ASSERT_EQ(0, mkdir((LogPath() + ".bak").c_str(), 0755));
  std::ofstream(LogPath() + ".bak/keep") << "x";
  ScopedLogCollector collector;
  ::rtc::LogMessage::AddLogToStream(&log, ::rtc::LS_INFO);
  log.Write(text);
  log.Write(text);  // Rotation with a failing rename.
  ::rtc::LogMessage::RemoveLogToStream(&log);
  EXPECT_EQ(1, collector.Count("nimbra logging file rename to bak failed"));
  // The warning came back into the file log, which kept working.
  EXPECT_NE(std::string::npos, ReadAll(LogPath()).find("rename to bak failed"));
}

TEST_F(NbrFileLogTest, LinesFromManyThreadsNeverInterleave) {
  NbrFileLog log("log", 4096);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 300; ++i)
        log.Write("thread " + std::to_string(t) + " line " + std::to_string(i) +
                  "\n");
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  const std::regex shape(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} thread \d line \d+)");
  for (const std::string& path : {LogPath(), LogPath() + ".bak"}) {
    for (const std::string& line : Lines(ReadAll(path)))
      EXPECT_TRUE(std::regex_match(line, shape)) << line;
  }
}

}  // namespace
}  // namespace nbr
