#include "base/rtc/helpers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "gtest/gtest.h"
#include "tests/base/rtc/util_test_log_sink.h"

namespace rtc {
namespace {

class RandomHelpersTest : public ::testing::Test {
 protected:
  ~RandomHelpersTest() override { UseDeterministicRandom(false); }
};

TEST_F(RandomHelpersTest, RandomStrings) {
  EXPECT_EQ("", CreateRandomString(0));
  std::string s = CreateRandomString(64);
  ASSERT_EQ(64u, s.size());
  for (char c : s) {
    EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/')
        << c;
  }
  EXPECT_NE(CreateRandomString(32), CreateRandomString(32));

  std::string hex;
  ASSERT_TRUE(CreateRandomString(100, "0123456789abcdef", &hex));
  EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789abcdef"));
}

// Short draws share octets fetched in one go; a child process made by fork
// must not hand out the octets its parent will hand out next.
TEST_F(RandomHelpersTest, ForkedChildDrawsOtherOctets) {
  const std::string before = CreateRandomString(8);
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string drawn = CreateRandomString(16);
    const ssize_t written = write(fds[1], drawn.data(), drawn.size());
    _exit(written == 16 ? 0 : 1);
  }
  close(fds[1]);
  char buffer[16];
  size_t got = 0;
  while (got < sizeof(buffer)) {
    const ssize_t n = read(fds[0], buffer + got, sizeof(buffer) - got);
    if (n <= 0)
      break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(16u, got);
  const std::string parent = CreateRandomString(16);
  EXPECT_NE(parent, std::string(buffer, sizeof(buffer)));
  EXPECT_NE(before, parent.substr(0, 8));
}

TEST_F(RandomHelpersTest, TableMustDivide256) {
  test::CapturingLogSink sink;
  std::string out = "old";
  EXPECT_FALSE(CreateRandomString(10, "abc", &out));
  EXPECT_EQ("", out);
  EXPECT_TRUE(sink.Contains("Table size must divide 256 evenly!"));
}

TEST_F(RandomHelpersTest, RandomData) {
  std::string data = "junk";
  EXPECT_TRUE(CreateRandomData(0, &data));
  EXPECT_EQ("", data);
  EXPECT_TRUE(CreateRandomData(33, &data));
  EXPECT_EQ(33u, data.size());
}

TEST_F(RandomHelpersTest, UuidLayout) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string uuid = CreateRandomUuid();
    ASSERT_EQ(36u, uuid.size());
    // Positions counted from 0 here.
    EXPECT_EQ('-', uuid[8]);
    EXPECT_EQ('-', uuid[13]);
    EXPECT_EQ('-', uuid[18]);
    EXPECT_EQ('-', uuid[23]);
    EXPECT_EQ('4', uuid[14]);
    EXPECT_NE(std::string::npos, std::string("89ab").find(uuid[19]));
    std::string digits = uuid;
    for (size_t pos : {23u, 18u, 13u, 8u})
      digits.erase(pos, 1);
    EXPECT_EQ(std::string::npos, digits.find_first_not_of("0123456789abcdef"));
    seen.insert(uuid);
  }
  EXPECT_EQ(50u, seen.size());
}

TEST_F(RandomHelpersTest, DeterministicSequence) {
  UseDeterministicRandom(true);
  std::string first;
  ASSERT_TRUE(CreateRandomData(4, &first));
  uint32_t state = 7u * 214013u + 2531011u;
  EXPECT_EQ(static_cast<char>((state >> 16) & 0xFF), first[0]);

  // The same sequence after every switch; InitRandom changes nothing.
  UseDeterministicRandom(false);
  UseDeterministicRandom(true);
  EXPECT_TRUE(InitRandom(1234));
  std::string again;
  ASSERT_TRUE(CreateRandomData(4, &again));
  EXPECT_EQ(first, again);

  UseDeterministicRandom(true);
  uint32_t id = CreateRandomId();
  UseDeterministicRandom(true);
  uint64_t id64 = CreateRandomId64();
  EXPECT_EQ(id, static_cast<uint32_t>(id64 >> 32));
}

TEST_F(RandomHelpersTest, UuidTakesOneOctetPerDigit) {
  // The first 31 octets of the deterministic sequence.
  uint32_t state = 7;
  unsigned char r[31];
  for (unsigned char& octet : r) {
    state = state * 214013u + 2531011u;
    octet = static_cast<unsigned char>((state >> 16) & 0xFF);
  }
  const char* hex = "0123456789abcdef";
  std::string expected;
  for (int i = 0; i < 31; ++i) {
    if (i == 8 || i == 12 || i == 19)
      expected += '-';
    if (i == 12)
      expected += '4';
    expected += i == 15 ? "89ab"[r[i] % 4] : hex[r[i] % 16];
    if (i == 15 - 1)
      expected += '-';
  }
  UseDeterministicRandom(true);
  EXPECT_EQ(expected, CreateRandomUuid());
}

TEST_F(RandomHelpersTest, IdsAndDoubles) {
  for (int i = 0; i < 100; ++i) {
    EXPECT_NE(0u, CreateRandomNonZeroId());
    double d = CreateRandomDouble();
    EXPECT_GE(d, 0.0);
    EXPECT_LE(d, 1.0);
  }
  EXPECT_DOUBLE_EQ(7.5, GetNextMovingAverage(10.0, 0.0, 3.0));
}

}  // namespace
}  // namespace rtc
