// The persistent cache over its file store and the user-defaults store.
// The next process is this test program run again (a disabled test that
// the parent runs by name); the stored form is checked against openssl,
// base64 and python3's zlib.
#include "base/engine/persistent_cache.h"

#include <json/json.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace persistent_cache_test {

namespace pcache = persistent_cache;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs a shell command; its standard output, or false when it failed.
bool RunShell(const std::string& command, std::string* out) {
  out->clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    out->append(buffer, n);
  const int status = pclose(pipe);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

std::map<std::string, std::string> Members(const std::string& path) {
  std::map<std::string, std::string> members;
  EXPECT_TRUE(pcache::ParseStoreDocument(ReadFile(path), &members)) << path;
  return members;
}

// The key and IV kept beside a store file.
void Material(const std::string& data_path, std::string* key, std::string* iv) {
  std::string hex = ReadFile(data_path + ".key");
  ASSERT_EQ(hex.size(), 97u) << hex;
  std::string bytes;
  for (size_t i = 0; i + 1 < 96; i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  *key = bytes.substr(0, 32);
  *iv = bytes.substr(32);
}

// Captures the engine log while it lives.
class LogCapture {
 public:
  LogCapture() : old_severity_(GetEngineLogMinSeverity()) {
    SetEngineLogMinSeverity(0);
    SetEngineLogSink([this](int32_t, const std::string&, const SourceLocation&,
                            const std::string&, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex_);
      text_ += text + "\n";
    });
  }
  ~LogCapture() {
    SetEngineLogSink(nullptr);
    SetEngineLogMinSeverity(old_severity_);
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  int32_t old_severity_;
  std::mutex mutex_;
  std::string text_;
};

class PersistentCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir_buffer =
        vexo_test::TempRoot() + "/persistent_cache_test_XXXXXX";
    char* dir = dir_buffer.data();
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/cache.json";
    SetPersistentStore(std::make_shared<FileStore>(path_));
    // Keys are unique per test: the memory table lasts for the process.
    prefix_ =
        std::string(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
        "_";
  }
  void TearDown() override {
    SetPersistentStore(nullptr);
    std::string out;
    RunShell("rm -rf '" + dir_ + "'", &out);
  }
  std::string Key(const std::string& name) const { return prefix_ + name; }

  // Runs the child step `step` of this program over the store; its answer.
  std::string RunChild(const std::string& step, const std::string& key) {
    const std::string out_path = dir_ + "/child.out";
    std::remove(out_path.c_str());
    std::string out;
    const std::string command =
        "PCACHE_CHILD_STORE='" + path_ + "' PCACHE_CHILD_STEP='" + step +
        "' PCACHE_CHILD_KEY='" + key + "' PCACHE_CHILD_OUT='" + out_path +
        "' /proc/" + std::to_string(getpid()) +
        "/exe --gtest_also_run_disabled_tests "
        "--gtest_filter=PersistentCacheChild.DISABLED_Step 2>&1";
    EXPECT_TRUE(RunShell(command, &out)) << out;
    return ReadFile(out_path);
  }

  std::string dir_;
  std::string path_;
  std::string prefix_;
};

TEST_F(PersistentCacheTest, SameProcessReadsFromTheMemoryTable) {
  persistentcache_set_value(Key("k"), "abc", 0, -1);
  // The store is not read (nor consumed) by a get in the writing process.
  WriteFile(path_, "{\"" + Key("k") + ".v1\":\"bogus\"}\n");
  EXPECT_EQ(persistentcache_get_value(Key("k")), "abc");
  EXPECT_EQ(Members(path_).at(Key("k") + ".v1"), "bogus");
  EXPECT_EQ(persistentcache_get_value(Key("missing")), "");
}

TEST_F(PersistentCacheTest, TheNextProcessConsumesTheStoredValue) {
  const std::string key = Key("k");
  persistentcache_set_value(key, "abc", 0, -1);
  EXPECT_EQ(RunChild("get_twice", key), "abc|abc");
  // The file store keeps the three members with empty text.
  const auto members = Members(path_);
  EXPECT_EQ(members.at(key), "");
  EXPECT_EQ(members.at(key + ".v1"), "");
  EXPECT_EQ(members.at(key + ".meta"), "");
  // A third process finds nothing.
  EXPECT_EQ(RunChild("get_twice", key), "|");
  // A process that never reads the key leaves it in place.
  persistentcache_set_value(key, "again", 0, -1);
  EXPECT_EQ(RunChild("get_twice", Key("other")), "|");
  EXPECT_EQ(RunChild("get_twice", key), "again|again");
}

TEST_F(PersistentCacheTest, StoredFormMatchesOpensslAndZlib) {
  const struct {
    std::string value;
    size_t base64_size;
  } kCases[] = {
      {"abc", 24},
      {std::string(16, 'p'), 24},
      {std::string(17, 'q'), 44},
      {"{\"msgKey\":\"c2VjcmV0\"} with UTF-8 \xc3\xa9", 64},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    const std::string key = Key(std::to_string(index++));
    const int64_t before = WallClockNowMs();
    persistentcache_set_value(key, c.value, 0, -1);
    const int64_t after = WallClockNowMs();
    const std::string file = ReadFile(path_);
    EXPECT_EQ(file.find(c.value), std::string::npos) << "plain value stored";
    const auto members = Members(path_);
    const std::string v1 = members.at(key + ".v1");
    EXPECT_EQ(v1.size(), c.base64_size);

    std::string cipher_key;
    std::string cipher_iv;
    Material(path_, &cipher_key, &cipher_iv);
    std::string padded = c.value;
    padded.resize((padded.size() + 15) / 16 * 16, '\0');
    WriteFile(dir_ + "/plain.bin", padded);
    std::string expected;
    ASSERT_TRUE(RunShell("openssl enc -aes-256-cbc -nopad -K " +
                             Hex(cipher_key) + " -iv " + Hex(cipher_iv) +
                             " -in '" + dir_ + "/plain.bin' | base64 -w0",
                         &expected))
        << "openssl and base64 are needed";
    EXPECT_EQ(v1, expected);

    const std::string meta = members.at(key + ".meta");
    ASSERT_FALSE(meta.empty());
    EXPECT_EQ(meta.compare(0, 5, "{\"c\":"), 0) << meta;
    EXPECT_EQ(meta.back(), '\n');
    EXPECT_NE(meta.find(",\"t\":0,\"v\":1}\n"), std::string::npos) << meta;
    Json::Value root;
    std::istringstream(meta) >> root;
    WriteFile(dir_ + "/value.bin", c.value);
    WriteFile(dir_ + "/v1.txt", v1);
    std::string crc;
    ASSERT_TRUE(
        RunShell("/usr/bin/python3 -c \"import zlib,sys; "
                 "a=open(sys.argv[1],'rb').read(); "
                 "b=open(sys.argv[2],'rb').read(); "
                 "print((zlib.crc32(a)+zlib.crc32(b))%2**32)\" '" +
                     dir_ + "/value.bin' '" + dir_ + "/v1.txt'",
                 &crc));
    EXPECT_EQ(root["c"].asUInt64(), std::stoull(crc));
    EXPECT_EQ(root["d"].asDouble(), GetCachedConfigLifetimeDays());
    EXPECT_GE(root["e"].asInt64(), before + 14 * 86400000LL);
    EXPECT_LE(root["e"].asInt64(), after + 14 * 86400000LL);
    // The next process reads the value back.
    EXPECT_EQ(RunChild("get_twice", key), c.value + "|" + c.value);
  }
}

TEST_F(PersistentCacheTest, LifetimesOfTheMetaRecord) {
  const struct {
    double days;
    double recorded;
  } kCases[] = {
      {-1.0, 14.0},
      {0.0, 0.0},
      {2.5, 2.5},
      // Not finite, or an end of life beyond 64 bits: the default.
      {std::numeric_limits<double>::infinity(), 14.0},
      {std::numeric_limits<double>::quiet_NaN(), 14.0},
      {1e300, 14.0},
  };
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.days);
    const std::string key = Key(std::to_string(index++));
    const int64_t before = WallClockNowMs();
    persistentcache_set_value(key, "v", 0, c.days);
    const int64_t after = WallClockNowMs();
    CacheMeta meta(0, 1, 0.0, 0);
    ASSERT_TRUE(
        pcache::ParseCacheMeta(Members(path_).at(key + ".meta"), &meta));
    EXPECT_EQ(meta.lifetime_days, c.recorded);
    const int64_t span = static_cast<int64_t>(c.recorded * 86400000.0);
    EXPECT_GE(meta.expiry_ms, before + span);
    EXPECT_LE(meta.expiry_ms, after + span);
    EXPECT_EQ(persistentcache_get_value(key), "v");
  }
}

TEST_F(PersistentCacheTest, AnEmptyValueClearsTheKey) {
  const std::string key = Key("k");
  persistentcache_set_value(key, "x", 0, -1);
  persistentcache_set_value(key, "", 0, -1);
  EXPECT_EQ(persistentcache_get_value(key), "");
  const auto members = Members(path_);
  EXPECT_EQ(members.at(key + ".v1"), "");
  EXPECT_EQ(members.at(key + ".meta"), "");
  EXPECT_EQ(RunChild("get_twice", key), "|");
}

// Entries as an earlier process (or a damaged file) left them.
TEST_F(PersistentCacheTest, StoredEntriesTable) {
  // The store's material exists once something was stored.
  persistentcache_set_value(Key("seed"), "s", 0, -1);
  std::string cipher_key;
  std::string cipher_iv;
  Material(path_, &cipher_key, &cipher_iv);
  auto meta_for = [&](const std::string& value, const std::string& v1,
                      const std::string& extra) {
    const uint32_t c = pcache::CacheCrc32(value) + pcache::CacheCrc32(v1);
    return "{\"c\":" + std::to_string(c) + extra + "}\n";
  };
  const std::string good =
      pcache::EncryptCacheValue("good", cipher_key, cipher_iv);
  const std::string zero_value("a\0b", 3);
  const std::string zero =
      pcache::EncryptCacheValue(zero_value, cipher_key, cipher_iv);
  const std::string tail = ",\"d\":14,\"e\":1,\"t\":0,\"v\":1";
  const struct {
    const char* name;
    std::string plain;
    std::string v1;
    std::string meta;
    const char* expected;
  } kCases[] = {
      {"valid", "", good, meta_for("good", good, tail), "good"},
      {"kind_one", "", good,
       meta_for("good", good, ",\"d\":14,\"e\":1,\"t\":1,\"v\":1"), "good"},
      {"version_two", "", good,
       meta_for("good", good, ",\"d\":14,\"e\":1,\"t\":0,\"v\":2"), ""},
      {"kind_two", "", good,
       meta_for("good", good, ",\"d\":14,\"e\":1,\"t\":2,\"v\":1"), ""},
      {"no_checksum", "", good, "{\"d\":14,\"e\":1,\"t\":0,\"v\":1}", ""},
      {"real_version", "", good,
       meta_for("good", good, ",\"d\":14,\"e\":1,\"t\":0,\"v\":1.0"), ""},
      {"end_beyond_64_bits", "", good,
       meta_for("good", good,
                ",\"d\":14,\"e\":9223372036854775808,\"t\":0,\"v\":1"),
       ""},
      {"upper_checksum_bits", "", good,
       "{\"c\":" +
           std::to_string((uint64_t{7} << 32) +
                          (pcache::CacheCrc32("good") +
                           uint64_t{pcache::CacheCrc32(good)}) %
                              (uint64_t{1} << 32)) +
           tail + "}",
       "good"},
      {"negative_checksum", "", good, "{\"c\":-1" + tail + "}", ""},
      {"wrong_checksum", "", good, meta_for("other", good, tail), ""},
      {"meta_not_json", "", good, "{\"c\":", ""},
      {"damaged_base64", "", good.substr(1), meta_for("good", good, tail), ""},
      {"unpadded_base64", "", good.substr(0, good.size() - 1) + "A",
       meta_for("good", good, tail), ""},
      {"zero_byte", "", zero, meta_for(zero_value, zero, tail), ""},
      {"plain_only", "plain text", "", "", "plain text"},
      {"plain_beside_valid", "plain text", good, meta_for("good", good, tail),
       "good"},
      {"plain_beside_damaged", "plain text", good, "not json", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string key = Key(c.name);
    FileStore writer(path_);
    if (!c.plain.empty())
      writer.Set(key, c.plain);
    if (!c.v1.empty())
      writer.Set(key + ".v1", c.v1);
    if (!c.meta.empty())
      writer.Set(key + ".meta", c.meta);
    // A second store object over the same file, as the next process has.
    EXPECT_EQ(persistentcache_get_value(key), c.expected);
    EXPECT_EQ(persistentcache_get_value(key), c.expected);
    const auto members = Members(path_);
    for (const std::string& entry : {key, key + ".v1", key + ".meta"}) {
      auto it = members.find(entry);
      if (it != members.end()) {
        EXPECT_EQ(it->second, "") << entry;
      }
    }
  }
}

TEST_F(PersistentCacheTest, DamagedDataFilesReadAsEmptyWithALogLine) {
  persistentcache_set_value(Key("seed"), "s", 0, -1);
  const std::string whole = ReadFile(path_);
  const struct {
    const char* name;
    std::string content;
  } kCases[] = {
      {"garbage", "garbage"},
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"array", "[\"a\",\"b\"]\n"},
      {"binary", std::string("\0\xff\x01{", 4)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(path_, c.content);
    LogCapture log;
    EXPECT_EQ(persistentcache_get_value(Key(c.name)), "");
    EXPECT_NE(log.text().find("does not parse"), std::string::npos)
        << log.text();
    // The next store rewrites the file as valid JSON.
    persistentcache_set_value(Key(c.name) + "_after", "w", 0, -1);
    EXPECT_FALSE(Members(path_).empty());
    EXPECT_EQ(RunChild("get_twice", Key(c.name) + "_after"), "w|w");
  }
}

// A store file over the size bound, or one that does not parse, is renamed
// aside with a log line; the store starts empty and works again at once.
TEST_F(PersistentCacheTest, OversizedOrUnparsableStoreIsSetAside) {
  const struct {
    const char* name;
    std::string content;
  } kCases[] = {
      {"oversized", "{\"k\":\"" + std::string(2 << 20, 'a') + "\"}\n"},
      {"unparsable", "{\"k\":"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::remove((path_ + ".set-aside").c_str());
    WriteFile(path_, c.content);
    LogCapture log;
    EXPECT_EQ(persistentcache_get_value(Key(c.name)), "");
    EXPECT_NE(log.text().find("set aside as " + path_ + ".set-aside"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(ReadFile(path_ + ".set-aside"), c.content);
    // The store starts again from empty members.
    EXPECT_LT(ReadFile(path_).size(), 256u);
    persistentcache_set_value(Key(c.name) + "_after", "w", 0, -1);
    EXPECT_EQ(RunChild("get_twice", Key(c.name) + "_after"), "w|w");
  }
}

// Keys and values over their bounds are refused with one log line: nothing
// of them reaches the memory table or the store file.
TEST_F(PersistentCacheTest, KeysAndValuesOverTheirBoundsAreRefused) {
  const struct {
    const char* name;
    std::string key;
    std::string value;
  } kCases[] = {
      {"value", Key("big_value"), std::string(kMaxCacheValueLength + 1, 'v')},
      {"key", Key(std::string(kMaxCacheKeyLength, 'k')), "v"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    persistentcache_set_value(c.key, c.value, 0, -1);
    EXPECT_NE(log.text().find("persistentcache_set_value refused"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(persistentcache_get_value(c.key), "");
    EXPECT_EQ(ReadFile(path_).find(std::string(64, c.value[0])),
              std::string::npos);
  }
  // The largest value is stored.
  persistentcache_set_value(Key("largest"),
                            std::string(kMaxCacheValueLength, 'x'), 0, -1);
  EXPECT_EQ(RunChild("get_twice", Key("largest")).size(),
            2 * kMaxCacheValueLength + 1);
}

TEST_F(PersistentCacheTest, FilesAreOwnerOnlyAndValuesStayOutOfTheLog) {
  LogCapture log;
  persistentcache_set_value(Key("access_nodes"), "{\"msgKey\":\"c2VjcmV0\"}", 0,
                            -1);
  EXPECT_EQ(persistentcache_get_value(Key("access_nodes")),
            "{\"msgKey\":\"c2VjcmV0\"}");
  EXPECT_NE(
      log.text().find("persistentcache_set_value, key: " + Key("access_nodes")),
      std::string::npos)
      << log.text();
  EXPECT_EQ(log.text().find("c2VjcmV0"), std::string::npos);
  for (const std::string& file : {path_, path_ + ".key", path_ + ".lock"}) {
    struct stat info {};
    ASSERT_EQ(0, stat(file.c_str(), &info)) << file;
    EXPECT_EQ(0600u, info.st_mode & 0777u) << file;
  }
}

TEST_F(PersistentCacheTest, UserDefaultsStoreUnderHome) {
  const char* home = getenv("HOME");
  const std::string old_home = home ? home : "";
  setenv("HOME", (dir_ + "/home").c_str(), 1);
  SetPersistentStore(nullptr);
  const std::string key = Key("k");
  persistentcache_set_value(key, "under home", 0, -1);
  const std::string folder = dir_ + "/home/.vexortc/user_defaults";
  const std::string data = folder + "/persistent_cache.json";
  struct stat info {};
  ASSERT_EQ(0, stat(folder.c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 0777u);
  for (const std::string& file : {data, data + ".key"}) {
    ASSERT_EQ(0, stat(file.c_str(), &info)) << file;
    EXPECT_EQ(0600u, info.st_mode & 0777u) << file;
  }
  EXPECT_EQ(Members(data).count(key + ".v1"), 1u);
  // The user-defaults store removes keys set to empty text.
  UserDefaultsStore store;
  store.Set("direct", "1");
  EXPECT_EQ(store.Get("direct"), "1");
  store.Set("direct", "");
  EXPECT_EQ(Members(data).count("direct"), 0u);
  EXPECT_EQ(GetPersistentStore()->DataPath(), data);
  // The next process consumes the key: afterwards it is gone, not empty.
  std::string out;
  EXPECT_TRUE(
      RunShell("HOME='" + dir_ +
                   "/home' PCACHE_CHILD_STEP=get_twice "
                   "PCACHE_CHILD_KEY='" +
                   key + "' PCACHE_CHILD_OUT='" + dir_ + "/home.out' /proc/" +
                   std::to_string(getpid()) +
                   "/exe --gtest_also_run_disabled_tests "
                   "--gtest_filter=PersistentCacheChild.DISABLED_Step 2>&1",
               &out))
      << out;
  EXPECT_EQ(ReadFile(dir_ + "/home.out"), "under home|under home");
  const auto members = Members(data);
  EXPECT_EQ(members.count(key), 0u);
  EXPECT_EQ(members.count(key + ".v1"), 0u);
  EXPECT_EQ(members.count(key + ".meta"), 0u);
  setenv("HOME", old_home.c_str(), 1);
}

TEST_F(PersistentCacheTest, ConfiguredCipherApplies) {
  const std::string key = Key("k");
  EXPECT_EQ(RunChild("configured_set", key), "ok");
  // This process has used the cache already: the settings are refused.
  persistentcache_get_value(Key("any"));
  EXPECT_FALSE(SetCacheCipherKey(std::string(32, '1')));
  EXPECT_FALSE(SetCacheCipherIv(std::string(16, '2')));
  const std::string v1 = Members(path_).at(key + ".v1");
  WriteFile(dir_ + "/plain.bin",
            std::string("configured") + std::string(6, '\0'));
  std::string expected;
  ASSERT_TRUE(RunShell("openssl enc -aes-256-cbc -nopad -K " +
                           Hex("01234567890123456789012345678901") + " -iv " +
                           Hex("abcdefghijklmnop") + " -in '" + dir_ +
                           "/plain.bin' | base64 -w0",
                       &expected));
  EXPECT_EQ(v1, expected);
  // Read with the same settings it comes back; with the installation's
  // own key it fails the checksum.
  EXPECT_EQ(RunChild("configured_get", key), "configured");
  persistentcache_set_value(Key("k2"), "x", 0, -1);
  FileStore(path_).Set(Key("k2") + ".v1", v1);
  FileStore(path_).Set(
      Key("k2") + ".meta",
      "{\"c\":" +
          std::to_string(uint32_t(pcache::CacheCrc32("configured") +
                                  pcache::CacheCrc32(v1))) +
          ",\"d\":14,\"e\":1,\"t\":0,\"v\":1}");
  EXPECT_EQ(RunChild("get_twice", Key("k2")), "|");
}

TEST_F(PersistentCacheTest, ConcurrentUseFromSeveralThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string own = Key("t" + std::to_string(t));
        persistentcache_set_value(own, std::to_string(i), 0, -1);
        EXPECT_EQ(persistentcache_get_value(own), std::to_string(i));
        persistentcache_set_value(Key("shared"), own, 0, -1);
        persistentcache_get_value(Key("shared"));
        // A store object of its own, as another process would have.
        if (i % 10 == 0)
          FileStore(path_).Get(own);
      }
    });
  }
  threads.emplace_back([this] {
    for (int i = 0; i < kRounds; ++i) {
      SetPersistentStore(std::make_shared<FileStore>(path_));
      GetPersistentStore()->Get(Key("t0"));
    }
  });
  for (std::thread& thread : threads)
    thread.join();
  // Every thread's last value reaches the next process.
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(RunChild("get_twice", Key("t" + std::to_string(t))),
              std::to_string(kRounds - 1) + "|" + std::to_string(kRounds - 1));
  }
}

TEST_F(PersistentCacheTest, StoreSwitchKeepsTheMemoryTable) {
  persistentcache_set_value(Key("k"), "first", 0, -1);
  const std::string other = dir_ + "/other.json";
  SetPersistentStore(std::make_shared<FileStore>(other));
  EXPECT_EQ(persistentcache_get_value(Key("k")), "first");
  // No entry moved to the new store.
  std::ifstream in(other);
  EXPECT_FALSE(in.good());
}

TEST_F(PersistentCacheTest, EachOperationPublishesItsRecord) {
  EngineContextRef engine(EngineContextRegistry::Create());
  auto bus = std::make_shared<MessageBus>();
  bus->SetEnabled(true);
  engine.SetComponent(kSlotMessageBus, bus);
  std::mutex mutex;
  std::vector<std::string> records;
  for (int32_t type : {3, 4}) {
    MessageBus::Subscribe(
        type,
        [&mutex, &records, type](const BusMessage& m) {
          std::lock_guard<std::mutex> lock(mutex);
          std::string text = std::to_string(type);
          for (const auto& [name, param] : m.params())
            text += " " + name + "=" + *param->text;
          records.push_back(text);
        },
        "cache", engine);
  }
  persistentcache_set_value(Key("k"), "one", 0, -1);
  persistentcache_get_value(Key("k"));
  persistentcache_get_value(Key("missing"));
  EngineContextRegistry::Destroy(engine.engine_id());
  EXPECT_EQ(records, (std::vector<std::string>{
                         "4 key=" + Key("k") + " value=one",
                         "3 key=" + Key("k") + " value=one",
                         "3 key=" + Key("missing") + " value=",
                     }));
}

// The next process: reads PCACHE_CHILD_* and writes its answer.
TEST(PersistentCacheChild, DISABLED_Step) {
  const char* store = getenv("PCACHE_CHILD_STORE");
  const std::string step = getenv("PCACHE_CHILD_STEP");
  const std::string key = getenv("PCACHE_CHILD_KEY");
  const std::string out = getenv("PCACHE_CHILD_OUT");
  std::string answer;
  if (step == "configured_set" || step == "configured_get") {
    ASSERT_TRUE(SetCacheCipherKey("01234567890123456789012345678901"));
    ASSERT_TRUE(SetCacheCipherIv("abcdefghijklmnop"));
  }
  if (store)
    SetPersistentStore(std::make_shared<FileStore>(store));
  if (step == "get_twice") {
    answer = persistentcache_get_value(key);
    answer += "|" + persistentcache_get_value(key);
  } else if (step == "configured_set") {
    persistentcache_set_value(key, "configured", 0, -1);
    answer = "ok";
  } else if (step == "configured_get") {
    answer = persistentcache_get_value(key);
  }
  WriteFile(out, answer);
}

}  // namespace persistent_cache_test
}  // namespace vexo
