#include "base/engine/persistent_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "base/engine/engine_log.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

class PersistentCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/persistent_cache_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = path;
  }
  void TearDown() override {
    SetPersistentCacheFile(std::string());
    persistentcache_clear();
    std::remove(path_.c_str());
  }
  std::string path_;
};

TEST_F(PersistentCacheTest, ValuesSurviveAReloadFromTheFile) {
  SetPersistentCacheFile(path_);
  persistentcache_clear();
  const std::string odd_value("tab\there\nnew line\0zero", 22);
  persistentcache_set_value("plain", "1", 0, -1);
  persistentcache_set_value("odd\tkey", odd_value, 0, 2.5);
  persistentcache_set_value("gone", "x", 0, 0);
  // Another process sharing the file would read the same values.
  SetPersistentCacheFile(std::string());
  persistentcache_clear();
  EXPECT_EQ(persistentcache_get_value("plain"), "");
  SetPersistentCacheFile(path_);
  EXPECT_EQ(persistentcache_get_value("plain"), "1");
  EXPECT_EQ(persistentcache_get_value("odd\tkey"), odd_value);
  EXPECT_EQ(persistentcache_get_value("missing"), "");
}

TEST_F(PersistentCacheTest, ExpiriesOutsideTheRangeStillStore) {
  const double expiries[] = {-1.0, 1e300,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
  for (double days : expiries) {
    SCOPED_TRACE(days);
    persistentcache_set_value("key", "value", 0, days);
    EXPECT_EQ(persistentcache_get_value("key"), "value");
  }
}

TEST_F(PersistentCacheTest, DamagedFilesLoadWhatIsWhole) {
  const char* contents[] = {
      "",
      "garbage",
      "99999999999999\t3\tkey5\tvalue\n12\t",
      "99999999999999\t999999999999\tkey",
      "99999999999999\t3\tkey-1\tv\n",
      "99999999999999\t3\tke",
  };
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out << content;
    }
    SetPersistentCacheFile(std::string());
    persistentcache_clear();
    SetPersistentCacheFile(path_);
    persistentcache_get_value("key");
  }
  {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << "99999999999999\t3\tkey5\tvalue\n12\t";
  }
  SetPersistentCacheFile(std::string());
  persistentcache_clear();
  SetPersistentCacheFile(path_);
  EXPECT_EQ(persistentcache_get_value("key"), "value");
}

TEST_F(PersistentCacheTest, FileIsOwnerOnlyAndValuesStayOutOfTheLog) {
  // A file left wider open by an older build is narrowed on the next store.
  ASSERT_EQ(0, chmod(path_.c_str(), 0644));
  SetPersistentCacheFile(path_);
  std::string logged;
  SetEngineLogSink([&logged](int32_t, const std::string&, const SourceLocation&,
                             const std::string&,
                             const std::string& text) { logged += text; });
  int32_t old_severity = GetEngineLogMinSeverity();
  SetEngineLogMinSeverity(0);
  persistentcache_set_value("access_nodes", "{\"msgKey\":\"c2VjcmV0\"}", 0, -1);
  SetEngineLogSink(nullptr);
  SetEngineLogMinSeverity(old_severity);
  struct stat info {};
  ASSERT_EQ(0, stat(path_.c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777u);
  EXPECT_NE(std::string::npos, logged.find("access_nodes"));
  EXPECT_EQ(std::string::npos, logged.find("c2VjcmV0"));
  // A new file is created owner-only too.
  std::string fresh = path_ + ".new";
  SetPersistentCacheFile(fresh);
  persistentcache_set_value("k", "v", 0, -1);
  ASSERT_EQ(0, stat(fresh.c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777u);
  std::remove(fresh.c_str());
}

}  // namespace
}  // namespace vexo
