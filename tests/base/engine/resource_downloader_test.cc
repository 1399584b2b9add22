#include "base/engine/resource_downloader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <utility>

namespace vexo {
namespace {

// A folder of its own under the temporary directory with one resource file.
class ResourceFolder {
 public:
  ResourceFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") +
                          "/resource_downloader_test_XXXXXX";
    if (mkdtemp(&pattern[0]))
      path_ = pattern;
    std::ofstream(file()) << "model";
  }
  ~ResourceFolder() {
    unlink(file().c_str());
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  std::string file() const { return path_ + "/model.bin"; }

 private:
  std::string path_;
};

using FetchResult = std::pair<std::string, int32_t>;

// A completion may start the next fetch of its downloader: that fetch
// answers too. Before, the new fetch tried to join the thread it ran on,
// which ended the process.
TEST(ResourceDownloaderTest, CompletionStartsTheNextFetch) {
  ResourceFolder folder;
  ASSERT_FALSE(folder.path().empty());
  ResourceDownloader downloader(folder.path());
  ASSERT_EQ(0, downloader.Init("model.bin", 0, nullptr, false));
  auto first = std::make_shared<std::promise<FetchResult>>();
  auto second = std::make_shared<std::promise<FetchResult>>();
  auto started = std::make_shared<std::promise<int32_t>>();
  ASSERT_EQ(0, downloader.Fetch(
                   ResourceFetchOptions(), {},
                   [&downloader, first, second, started](
                       const std::string& path, int32_t status) {
                     first->set_value({path, status});
                     started->set_value(downloader.Fetch(
                         ResourceFetchOptions(), {},
                         [second](const std::string& path, int32_t status) {
                           second->set_value({path, status});
                         },
                         1000));
                   },
                   1000));
  std::future<FetchResult> second_done = second->get_future();
  ASSERT_EQ(std::future_status::ready,
            second_done.wait_for(std::chrono::seconds(30)));
  EXPECT_EQ(FetchResult(folder.file(), 0), first->get_future().get());
  EXPECT_EQ(0, started->get_future().get());
  EXPECT_EQ(FetchResult(folder.file(), 0), second_done.get());
}

// A completion may destroy its downloader; a missing file still completes
// once, with -1.
TEST(ResourceDownloaderTest, CompletionDestroysItsDownloader) {
  ResourceFolder folder;
  ASSERT_FALSE(folder.path().empty());
  for (const char* name : {"model.bin", "absent.bin"}) {
    SCOPED_TRACE(name);
    auto* downloader = new ResourceDownloader(folder.path());
    ASSERT_EQ(0, downloader->Init(name, 0, nullptr, false));
    auto done = std::make_shared<std::promise<FetchResult>>();
    ASSERT_EQ(0,
              downloader->Fetch(
                  ResourceFetchOptions(), {},
                  [downloader, done](const std::string& path, int32_t status) {
                    delete downloader;
                    done->set_value({path, status});
                  },
                  1000));
    std::future<FetchResult> result = done->get_future();
    ASSERT_EQ(std::future_status::ready,
              result.wait_for(std::chrono::seconds(30)));
    const bool present = std::string(name) == "model.bin";
    EXPECT_EQ(
        FetchResult(present ? folder.file() : std::string(), present ? 0 : -1),
        result.get());
  }
}

}  // namespace
}  // namespace vexo
