#include "effects/music_dsp/file/file_utilities.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "effects/music_dsp/file/local_file_loader.h"
#include "effects/music_dsp/file/missing_resource_exception.h"
#include "effects/music_dsp/file/path.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace Melodan::VuzezAVO::File {
namespace {

// A temporary folder of its own per test, removed at the end.
class ResourceTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern_buffer =
        vexo_test::TempRoot() + "/music_dsp_files_XXXXXX";
    char* pattern = pattern_buffer.data();
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string path(const std::string& relative) const {
    return root_ + "/" + relative;
  }
  void makeDirectory(const std::string& relative) {
    ASSERT_EQ(mkdir(path(relative).c_str(), 0755), 0) << relative;
  }
  void writeFile(const std::string& relative, const std::string& content) {
    std::ofstream out(path(relative), std::ios::binary);
    out << content;
    ASSERT_TRUE(out.good()) << relative;
  }
  std::string root_;
};

std::string notFound(const std::string& uri, const std::string& paths) {
  return "Can't find file with URI `" + uri + "` in searched paths " + paths +
         ".";
}

TEST_F(ResourceTree, ResolvesInSearchOrderSkippingDirectories) {
  makeDirectory("x");
  makeDirectory("y");
  writeFile("y/a.json", "{}");
  const std::vector<std::string> paths = {path("x"), path("y")};
  EXPECT_EQ(resolveFileUri("file://a.json", paths, true), path("y/a.json"));
  makeDirectory("x/a.json");
  EXPECT_EQ(resolveFileUri("file://a.json", paths, true), path("y/a.json"));
  writeFile("x/b.json", "1");
  writeFile("y/b.json", "2");
  EXPECT_EQ(resolveFileUri("file://b.json", paths, true), path("x/b.json"));
  makeDirectory("x/sub");
  writeFile("x/sub/c.json", "3");
  EXPECT_EQ(resolveFileUri("file://sub//c.json", {root_ + "//x/"}, true),
            path("x/sub/c.json"));
  EXPECT_EQ(resolveFileUri("file://./sub/./c.json", {path("x")}, true),
            path("x/sub/c.json"));
  // Links placed inside a search path are followed.
  ASSERT_EQ(symlink(path("y/a.json").c_str(), path("x/link.json").c_str()), 0);
  EXPECT_EQ(resolveFileUri("file://link.json", {path("x")}, true),
            path("x/link.json"));
}

TEST_F(ResourceTree, MissingResourcesNameTheUriAndThePaths) {
  makeDirectory("x");
  try {
    resolveFileUri("file://missing.json", {path("x")}, true);
    FAIL();
  } catch (const MissingResourceException& e) {
    EXPECT_EQ(e.what(),
              notFound("file://missing.json", "[\"" + path("x") + "\"]"));
  }
  try {
    resolveFileUri("file://missing.json", {}, true);
    FAIL();
  } catch (const MissingResourceException& e) {
    EXPECT_EQ(e.what(), notFound("file://missing.json", "{}"));
  }
  EXPECT_EQ(resolveFileUri("file://missing.json", {}, false), "");
  EXPECT_EQ(resolveFileUri("file://missing.json", {path("x")}, false), "");
  try {
    resolveFileUri("file:///etc/passwd", {path("x")}, true);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "path::operator/(): expected a relative path!");
  }
}

TEST_F(ResourceTree, UrisThatLeaveTheSearchPathAreNotFound) {
  makeDirectory("res");
  makeDirectory("res/sub");
  writeFile("secret.json", "s");
  writeFile("res/sub/inside.json", "i");
  const std::vector<std::string> paths = {path("res")};
  for (const char* uri :
       {"file://../secret.json", "file://sub/../../secret.json",
        "file://sub/../sub/inside.json", "file://..", "file://./../secret.json",
        "file://sub/..//../secret.json"}) {
    EXPECT_EQ(resolveFileUri(uri, paths, false), "") << uri;
    try {
      resolveFileUri(uri, paths, true);
      ADD_FAILURE() << uri;
    } catch (const MissingResourceException& e) {
      EXPECT_EQ(e.what(), notFound(uri, "[\"" + path("res") + "\"]")) << uri;
    }
    LocalFileLoader loader(paths);
    EXPECT_THROW(loader.load(uri), MissingResourceException) << uri;
  }
}

TEST_F(ResourceTree, UrisWithoutSchemeFindSearchPathsThatAreFiles) {
  makeDirectory("x");
  writeFile("x/a.json", "{}");
  EXPECT_EQ(resolveFileUri("a.json", {path("x/a.json")}, true),
            path("x/a.json"));
  EXPECT_THROW(resolveFileUri("a.json", {path("x")}, true),
               MissingResourceException);
  EXPECT_FALSE(isFileUri("FILE://a"));
  EXPECT_TRUE(isFileUri("file://a"));
}

TEST_F(ResourceTree, ReadingFiles) {
  writeFile("empty", "");
  writeFile("data", std::string("a\0b\n", 4));
  EXPECT_TRUE(readFileToOctets(path("empty")).empty());
  EXPECT_EQ(readFileToOctets(path("data")),
            (std::vector<uint8_t>{'a', 0, 'b', '\n'}));
  EXPECT_EQ(readFileToString(path("data")), std::string("a\0b\n", 4));
  EXPECT_EQ(readFileToString(path("empty")), "");
  for (const std::string& bad : {path("missing"), root_}) {
    try {
      readFileToOctets(bad);
      ADD_FAILURE() << bad;
    } catch (const MissingResourceException& e) {
      EXPECT_EQ(e.what(),
                "VuzezAVO::File unable to open file at path `" + bad + "`");
    }
  }
  makeDirectory("r");
  writeFile("r/g.json", "[1]");
  EXPECT_EQ(readResourceToString("file://g.json", {path("r")}), "[1]");
}

TEST_F(ResourceTree, LoaderResourcesKeepTheUriAndTheirOctets) {
  makeDirectory("r");
  writeFile("r/g.json", "[2]");
  LocalFileLoader loader({path("r")});
  const std::unique_ptr<IResource> resource = loader.load("file://g.json");
  EXPECT_EQ(resource->getUri(), "file://g.json");
  EXPECT_EQ(resource->getData(), (std::vector<uint8_t>{'[', '2', ']'}));
  EXPECT_EQ(resource->getData(), resource->getData());
  EXPECT_THROW(loader.load("file://other.json"), MissingResourceException);
  EXPECT_EQ(loader.getSearchPaths(), std::vector<std::string>{path("r")});
  loader.setSearchPaths({});
  EXPECT_THROW(loader.load("file://g.json"), MissingResourceException);
  EXPECT_TRUE(makeLocalFileLoader()->getSearchPaths().empty());

  // Loads from several threads are serialised by the loader.
  loader.setSearchPaths({path("r")});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&loader] {
      for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(loader.load("file://g.json")->getData().size(), 3u);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

TEST(PathTest, ComponentsJoinsAndUris) {
  const Path posix("/tmp//x/", PathType::Posix);
  EXPECT_TRUE(posix.isAbsolute());
  EXPECT_EQ(posix.components(), (std::vector<std::string>{"tmp", "x"}));
  EXPECT_EQ((posix / Path("sub//a.json", PathType::Posix)).str(),
            "/tmp/x/sub/a.json");
  EXPECT_EQ((Path("tmp/x", PathType::Posix) / Path("a", PathType::Posix)).str(),
            "tmp/x/a");
  EXPECT_EQ(Path("a/./../b", PathType::Posix).str(), "a/./../b");
  const Path windows("\\\\?\\C:\\res/a.json", PathType::Windows);
  EXPECT_TRUE(windows.isAbsolute());
  EXPECT_EQ(windows.str(PathType::Windows), "C:\\res\\a.json");
  EXPECT_THROW(posix / Path("/abs", PathType::Posix), std::runtime_error);
  try {
    (void)(posix / Path("rel", PathType::Windows));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "path::operator/(): expected a path of the same type!");
  }
  EXPECT_EQ(pathToFileUri("/res/graphs/a.json", "/res"),
            "file://graphs/a.json");
  EXPECT_EQ(pathToFileUri("C:\\res\\a.json", "C:/res"), "file://a.json");
  EXPECT_EQ(pathToFileUri("/other/a.json", "/res"), "");
}

}  // namespace
}  // namespace Melodan::VuzezAVO::File
