#include "rtc/util/logsdk/src/mapped_record_file.h"

#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/lock_file.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

using logsdk_test::HexOf;
using logsdk_test::RunCommand;
using logsdk_test::ScratchDir;

constexpr int32_t kFileSize = 1048576;

const uint8_t* Octets(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

uint32_t FieldAt(const std::string& file, size_t at) {
  uint32_t v;
  memcpy(&v, file.data() + at, 4);
  return v;
}

void PutField(std::string* file, size_t at, uint32_t v) {
  memcpy(&(*file)[at], &v, 4);
}

// What the independent python3 reader of the layout makes of a file.
std::string PythonRead(const std::string& path) {
  std::string out;
  EXPECT_TRUE(RunCommand(std::string("/usr/bin/python3 '") +
                             VEXO_LOGSDK_TEST_DIR +
                             "/record_file_reader.py' '" + path + "' 2>&1",
                         &out))
      << out;
  return out;
}

// Reads every record from the read position on, as the upload side does.
std::vector<std::string> ReadAll(MappedRecordFile* file) {
  std::vector<std::string> records;
  uint32_t at = file->ReadPosition();
  while (uint32_t length = file->RecordLength(at)) {
    records.emplace_back(reinterpret_cast<const char*>(file->RecordData(at)),
                         length);
    at = file->NextOffset(at);
  }
  return records;
}

TEST(MappedRecordFileTest, NewFileHeaderAndFirstRecord) {
  ScratchDir dir;
  MappedRecordFile file;
  ASSERT_TRUE(file.Open(dir.File("r"), true, kFileSize)) << file.LastError();
  EXPECT_EQ(20u, file.WritePosition());
  EXPECT_EQ(20u, file.ReadPosition());
  EXPECT_EQ(20u, file.ConfirmedPosition());
  EXPECT_EQ(static_cast<uint32_t>(kFileSize - 20), file.FreeSpace());
  EXPECT_EQ(0u, file.DataLength());
  EXPECT_EQ(0u, file.RecordLength(20));

  ASSERT_TRUE(file.Append(Octets("0123456789"), 10));
  EXPECT_EQ(34u, file.WritePosition());
  EXPECT_EQ(10u, file.RecordLength(20));
  EXPECT_EQ(34u, file.NextOffset(20));
  file.SetReadPosition(0);
  file.SetConfirmedPosition(0);
  EXPECT_EQ(34u, file.ReadPosition());
  EXPECT_EQ(20u, file.ConfirmedPosition());
  file.Close();

  struct stat st;
  ASSERT_EQ(0, stat(dir.File("r").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_EQ(kFileSize, st.st_size);
  const std::string bytes = dir.Read("r");
  EXPECT_EQ(
      "70617261"
      "00000000"
      "22000000"
      "22000000"
      "14000000",
      HexOf(bytes.substr(0, 20)));
  EXPECT_EQ(10u, FieldAt(bytes, 20));
  EXPECT_EQ("0123456789", bytes.substr(24, 10));
}

TEST(MappedRecordFileTest, AppendFillsExactlyAndRefusesOneOctetMore) {
  ScratchDir dir;
  MappedRecordFile file;
  ASSERT_TRUE(file.Open(dir.File("r"), true, 4096));
  std::string big(4096 - 20 - 4 - 8, 'x');
  ASSERT_TRUE(file.Append(Octets(big), big.size()));
  EXPECT_EQ(8u, file.FreeSpace());
  std::string five(5, 'y');
  EXPECT_FALSE(file.Append(Octets(five), 5));
  EXPECT_EQ(8u, file.FreeSpace());
  EXPECT_TRUE(file.Append(Octets(five), 4));
  EXPECT_EQ(0u, file.FreeSpace());
  EXPECT_FALSE(file.Append(Octets(five), 0 + 1));
  MappedRecordFile closed;
  EXPECT_FALSE(closed.Append(Octets(five), 1));
}

// Records written here are read back by an independent reader of the
// layout; a damaged length stops both readers at the last whole record, and
// ours moves its read position to the write position.
TEST(MappedRecordFileTest, PythonReaderAgreesAndDamageStopsAtLastWholeRecord) {
  ScratchDir dir;
  const std::vector<std::string> records = {"a", std::string(200, '\x7f'),
                                            std::string("\0\1\2", 3), "tail"};
  {
    MappedRecordFile file;
    ASSERT_TRUE(file.Open(dir.File("r"), true, 4096));
    for (const std::string& r : records)
      ASSERT_TRUE(file.Append(Octets(r), r.size()));
  }
  std::string expected = "positions 244 20 20\n";
  for (const std::string& r : records)
    expected += HexOf(r) + "\n";
  EXPECT_EQ(expected, PythonRead(dir.File("r")));

  // Length of the third record (at 20 + 5 + 204) damaged in several ways.
  const uint32_t third = 20 + 5 + 204;
  const struct {
    const char* name;
    uint32_t length;
  } kDamage[] = {
      {"zero", 0},
      {"negative", 0xfffffff0u},
      {"past the write position", 1000},
      {"payload past the write position", 244 - third},
  };
  const std::string clean = dir.Read("r");
  for (const auto& d : kDamage) {
    std::string damaged = clean;
    PutField(&damaged, third, d.length);
    dir.Write("d", damaged);
    std::string py = PythonRead(dir.File("d"));
    EXPECT_EQ("positions 244 20 20\n" + HexOf(records[0]) + "\n" +
                  HexOf(records[1]) + "\n",
              py)
        << d.name;
    MappedRecordFile file;
    ASSERT_TRUE(file.Open(dir.File("d"), false, 4096)) << file.LastError();
    std::vector<std::string> read = ReadAll(&file);
    ASSERT_EQ(2u, read.size()) << d.name;
    EXPECT_EQ(records[1], read[1]);
    EXPECT_EQ(244u, file.ReadPosition()) << d.name;
  }
}

TEST(MappedRecordFileTest, ReopenedFileIsReadFromTheConfirmedPosition) {
  ScratchDir dir;
  {
    MappedRecordFile file;
    ASSERT_TRUE(file.Open(dir.File("r"), true, 4096));
    for (int i = 0; i < 20; ++i) {
      std::string r(16, static_cast<char>('a' + i));
      ASSERT_TRUE(file.Append(Octets(r), r.size()));
    }
    file.SetConfirmedPosition(60);
    file.SetReadPosition(200);
  }
  MappedRecordFile file;
  ASSERT_TRUE(file.Open(dir.File("r"), false, 4096)) << file.LastError();
  EXPECT_EQ(60u, file.ReadPosition());
  EXPECT_EQ(60u, file.ConfirmedPosition());
  EXPECT_EQ(0, file.FormatVersion());
  std::vector<std::string> read = ReadAll(&file);
  ASSERT_EQ(18u, read.size());
  EXPECT_EQ(std::string(16, 'c'), read[0]);
  // A record appended after reopening follows the earlier ones.
  ASSERT_TRUE(file.Append(Octets("new"), 3));
  EXPECT_EQ(3u, file.RecordLength(file.ReadPosition()));
}

TEST(MappedRecordFileTest, OpenRefusesWrongSizeFormatAndPositions) {
  ScratchDir dir;
  {
    MappedRecordFile file;
    ASSERT_TRUE(file.Open(dir.File("good"), true, 4096));
    ASSERT_TRUE(file.Append(Octets("abcd"), 4));
  }
  const std::string good = dir.Read("good");
  const struct {
    const char* name;
    size_t at;       // octet offset to change (or SIZE_MAX: none)
    uint32_t value;  // 32-bit value put there
    int32_t size;    // size asked of Open
    const char* error;
  } kCases[] = {
      {"size differs", SIZE_MAX, 0, 8192, "mmap file size error"},
      {"below a page", SIZE_MAX, 0, 100, "mmap file size error"},
      {"magic", 0, 0x61726170u + 1, 4096, "format version unsupport error"},
      {"write position 0", 8, 0, 4096, ""},
      {"write position past the end", 8, 4097, 4096, ""},
      {"write position inside the header", 8, 12, 4096,
       "format version unsupport error"},
      {"confirmed past the write position", 16, 100, 4096,
       "format version unsupport error"},
      {"confirmed inside the header", 16, 8, 4096,
       "format version unsupport error"},
  };
  for (const auto& c : kCases) {
    std::string bytes = good;
    if (c.at != SIZE_MAX)
      PutField(&bytes, c.at, c.value);
    dir.Write("bad", bytes);
    MappedRecordFile file;
    EXPECT_FALSE(file.Open(dir.File("bad"), false, c.size)) << c.name;
    EXPECT_EQ(c.error, file.LastError()) << c.name;
    EXPECT_FALSE(file.Append(Octets("x"), 1)) << c.name;
  }
  MappedRecordFile missing;
  EXPECT_FALSE(missing.Open(dir.File("missing"), false, 4096));
  EXPECT_EQ("open failed", missing.LastError());
  MappedRecordFile uncreatable;
  EXPECT_FALSE(uncreatable.Open(dir.File("no/such/dir"), true, 4096));
  EXPECT_EQ("create failed", uncreatable.LastError());

  // Any version octet is accepted and kept; confirmed 0 reads from 20.
  std::string bytes = good;
  bytes[4] = static_cast<char>(0xfe);
  PutField(&bytes, 16, 0);
  dir.Write("v", bytes);
  MappedRecordFile file;
  ASSERT_TRUE(file.Open(dir.File("v"), false, 4096)) << file.LastError();
  EXPECT_EQ(-2, file.FormatVersion());
  EXPECT_EQ(20u, file.ReadPosition());
  EXPECT_EQ(4u, file.RecordLength(20));
}

// A lock held by another process (util-linux flock) is refused, and granted
// once that process has ended.
TEST(LockFileTest, RefusedWhileAnotherProcessHoldsIt) {
  ScratchDir dir;
  const std::string path = dir.File("_123");
  int to_child[2], from_child[2];
  ASSERT_EQ(0, pipe(to_child));
  ASSERT_EQ(0, pipe(from_child));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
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
  char line[8] = {};
  ASSERT_EQ(5, read(from_child[0], line, 5)) << "util-linux flock is missing";
  EXPECT_STREQ("held\n", line);

  LockFile lock(path);
  EXPECT_FALSE(lock.TryLock(false));
  EXPECT_FALSE(lock.TryLock(false));
  close(to_child[1]);
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  close(from_child[0]);
  EXPECT_TRUE(lock.TryLock(false));
  lock.Unlock();

  LockFile created(dir.File("_new"));
  EXPECT_FALSE(LockFile(dir.File("_none")).TryLock(false));
  ASSERT_TRUE(created.TryLock(true));
  struct stat st;
  ASSERT_EQ(0, stat(dir.File("_new").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  // While held, a second holder in this process (another descriptor) is
  // refused too.
  LockFile other(dir.File("_new"));
  EXPECT_FALSE(other.TryLock(false));
  created.Unlock();
  EXPECT_TRUE(other.TryLock(false));
}

}  // namespace
}  // namespace vexo
