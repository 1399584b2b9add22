#include "base/media/nbr_resource_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include "gtest/gtest.h"
#include "tests/base/media/nbr_test_dir.h"

namespace nbr {
namespace {

class NbrResourceDirsTest : public ::testing::Test {
 protected:
  ~NbrResourceDirsTest() override { SetResourceBaseDir(""); }
  ScopedTempDir temp_;
};

TEST_F(NbrResourceDirsTest, DefaultIsTheFolderOfTheRunningImage) {
  SetResourceBaseDir("");
  char exe[4096] = {0};
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
  std::string folder(exe);
  // The tests link the media engine statically: its image is the executable.
  folder.resize(folder.rfind('/'));
  const std::string base = folder + "/";
  EXPECT_EQ(base, ResourceBaseDir());
  EXPECT_EQ(base + "audio/gen/", AudioGenDir());
  EXPECT_EQ(base + "video/", VideoResourceDir());
}

TEST_F(NbrResourceDirsTest, FoldersUnderTheConfiguredBase) {
  SetResourceBaseDir(temp_.path() + "/");
  const std::string base = temp_.path() + "/";
  EXPECT_EQ(base, ResourceBaseDir());
  EXPECT_EQ(base + "audio/", AudioResourceDir());
  EXPECT_EQ(base + "audio/gen/", AudioGenDir());
  EXPECT_EQ(base + "video/", VideoResourceDir());
  EXPECT_EQ(base + "video/gen/x.bin", VideoGenPath("x.bin"));
  EXPECT_EQ(base + "audio/a.wav", AudioResourcePath("a.wav"));
  // A base given without the final slash gets one.
  SetResourceBaseDir(temp_.path());
  EXPECT_EQ(base + "video/v.yuv", VideoResourcePath("v.yuv"));
  EXPECT_EQ(base + "audio/gen/g.pcm", AudioGenPath("g.pcm"));
}

TEST_F(NbrResourceDirsTest, LogFilePathCreatesOnlyTheLastFolder) {
  SetResourceBaseDir(temp_.path() + "/");
  EXPECT_EQ(temp_.path() + "/nimbra.log", MediaLogFilePath(""));
  const std::string path = MediaLogFilePath("logs");
  EXPECT_EQ(temp_.path() + "/logs/nimbra.log", path);
  struct stat info;
  ASSERT_EQ(0, stat((temp_.path() + "/logs").c_str(), &info));
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(0755u & ~mask, info.st_mode & 0777u);
  EXPECT_EQ(temp_.path() + "/logs/nimbra.log", MediaLogFilePath("logs/"));
  // Parents are not created.
  MediaLogFilePath("a/b");
  EXPECT_NE(0, stat((temp_.path() + "/a").c_str(), &info));
}

}  // namespace
}  // namespace nbr
