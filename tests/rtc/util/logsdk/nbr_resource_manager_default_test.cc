// The resource manager against real peers on 127.0.0.1: a python3 HTTPS
// server answering the resource list (and recording the requests) and an
// nginx serving the files over TLS, both trusting a test CA made by openssl.
#include "rtc/util/logsdk/nbr_resource_manager_default.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/nbr_resource_file_name.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"

namespace vexo {
namespace {

namespace rm_peer = https_test_peer;

// Results of one callback, waited for (bounded) by readiness.
class ReadyRecorder {
 public:
  ResourceReadyCallback Callback() {
    return [this](const std::string& path, const std::string& message,
                  int32_t code) {
      std::lock_guard<std::mutex> lock(mutex_);
      results_.push_back({path, message, code});
      cv_.notify_all();
    };
  }
  struct Result {
    std::string path;
    std::string message;
    int32_t code;
  };
  bool Wait(size_t count = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(30),
                        [&] { return results_.size() >= count; });
  }
  std::vector<Result> results() {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Result> results_;
};

// Keeps every file.
class KeepAllPolicy : public IResourceStoragePolicy {
 public:
  std::vector<std::string> SelectForSpace(const std::vector<std::string>&,
                                          int64_t,
                                          int64_t) override {
    return {};
  }
  std::vector<std::string> SelectAfterAdd(const std::vector<std::string>&,
                                          const std::string&) override {
    return {};
  }
  std::string GetDirectory() override { return directory_; }
  void SetDirectory(const std::string& d) override { directory_ = d; }

 private:
  std::string directory_;
};

std::string Digest(const std::string& tool, const std::string& path) {
  std::string out;
  rm_peer::Run(tool + " '" + path + "'", &out);
  return out.substr(0, out.find(' '));
}

class ResourceManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setup_error_ = new std::string();
    dir_ = new rm_peer::TempDir();
    ca_ = new rm_peer::TestCa(*dir_);
    std::string log;
    if (!ca_->Make(&log)) {
      *setup_error_ = "openssl could not make the test CA: " + log;
      return;
    }
    nginx_ = new rm_peer::Nginx(*dir_, *ca_);
    if (!nginx_->Start(setup_error_))
      return;
    const std::string files[] = {"good.bin",   "md5.bin",     "fits.bin",
                                 "shared.bin", "dropped.bin", "plain.bin",
                                 "major.bin",  "model.bin"};
    for (const std::string& name : files)
      nginx_->Serve(name, "contents of " + name + std::string(3000, 'x'));
    const std::string www = dir_->File("www") + "/";
    const std::string tls =
        "https://localhost:" + std::to_string(nginx_->tls_port()) + "/";
    const std::string plain =
        "http://127.0.0.1:" + std::to_string(nginx_->plain_port()) + "/";
    auto entry = [&](const std::string& which, const std::string& url,
                     const std::string& hash_type, const std::string& hash,
                     const std::string& versions, int64_t size) {
      std::string text = "{\"url\":\"" + url + "\",\"versions\":" + versions +
                         ",\"params\":{\"case\":\"" + which + "\"}";
      if (!hash_type.empty())
        text += ",\"hash\":{\"type\":\"" + hash_type + "\",\"value\":\"" +
                hash + "\"}";
      if (size >= 0)
        text += ",\"size_byte\":" + std::to_string(size);
      return text + "}";
    };
    const std::string list =
        "{\"name\":\"res\",\"type\":0,\"files\":[" +
        entry("good", tls + "good.bin", "SHA256",
              Digest("sha256sum", www + "good.bin"), "[\"1.0\",\"1.1\"]", 10) +
        "," +
        entry("md5", tls + "md5.bin", "MD5", Digest("md5sum", www + "md5.bin"),
              "[\"1.0\"]", -1) +
        "," +
        entry("mismatch", tls + "good.bin", "SHA256", std::string(64, 'a'),
              "[\"1.0\"]", -1) +
        "," +
        entry("missing", tls + "status/404", "SHA256", std::string(64, 'a'),
              "[\"1.0\"]", -1) +
        "," +
        entry("nodigest_http", plain + "plain.bin", "", "", "[\"1.0\"]", -1) +
        "," +
        entry("nodigest_https", tls + "plain.bin", "", "", "[\"1.0\"]", -1) +
        "," +
        entry("big", tls + "good.bin", "SHA256",
              Digest("sha256sum", www + "good.bin"), "[\"1.0\"]", 10485760) +
        "," +
        entry("fits", tls + "fits.bin", "SHA256",
              Digest("sha256sum", www + "fits.bin"), "[\"1.0\"]", 10485759) +
        "," +
        entry("shared", tls + "shared.bin", "SHA256",
              Digest("sha256sum", www + "shared.bin"), "[\"1.0\"]", -1) +
        "," +
        entry("dropped", tls + "dropped.bin", "SHA256",
              Digest("sha256sum", www + "dropped.bin"), "[\"1.0\"]", -1) +
        "," +
        entry("major", tls + "major.bin", "SHA256",
              Digest("sha256sum", www + "major.bin"), "[\"2.1\",\"2.3\"]", -1) +
        // What the media engine's model downloads ask for.
        ",{\"url\":\"" + tls +
        "model.bin\",\"versions\":[\"1.0\",\"1.2\"],"
        "\"params\":{\"complexity\":\"1\"},\"hash\":{\"type\":"
        "\"SHA256\",\"value\":\"" +
        Digest("sha256sum", www + "model.bin") + "\"}}" + "]}";
    dir_->Write("list.json", list);
    server_ = new rm_peer::HttpsServer(*dir_, *ca_);
    if (!server_->Start(
            {"ok=" + dir_->File("list.json"), "notfound", "badjson", "slow"},
            setup_error_))
      return;
    AsyncHttpClientFactory::SetDefaultCaFileForTesting(ca_->ca_file());
    const char* home = getenv("HOME");
    old_home_ = new std::string(home ? home : "");
    setenv("HOME", dir_->path().c_str(), 1);
    LogSdkEnv::Instance().SetRootDir(dir_->path() + "/root/");
  }
  static void TearDownTestSuite() {
    AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
    if (old_home_)
      setenv("HOME", old_home_->c_str(), 1);
    delete old_home_;
    delete server_;
    delete nginx_;
    delete ca_;
    delete dir_;
    delete setup_error_;
  }

  void SetUp() override {
    ASSERT_TRUE(setup_error_->empty()) << *setup_error_;
    worker_ = std::make_shared<TaskQueue>(-1, "rtc_worker_queue");
    worker_->Start();
    engine_.SetComponent(kSlotWorkerQueue, worker_);
    CreateFileSystemComponent(engine_);
    name_ = std::string("rm_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    managers_.clear();
    // Gone managers leave no request behind (nor its thread).
    {
      ResourceRequestRegistry* registry = ResourceRequestRegistry::Instance();
      std::lock_guard<std::mutex> lock(registry->mutex);
      EXPECT_TRUE(registry->clients.empty());
    }
    worker_->Stop();
    if (auto fs = GetFileSystemComponent(engine_).lock())
      fs->UnregisterResource(name_);
    DestroyFileSystemComponent(engine_);
  }

  static std::string Base(size_t role) {
    return "https://localhost:" + std::to_string(server_->port(role));
  }
  NBRResourceManagerDefault* Make(size_t role) {
    managers_.push_back(
        std::make_unique<NBRResourceManagerDefault>(engine_, Base(role)));
    NBRResourceManagerDefault* manager = managers_.back().get();
    std::unique_ptr<IResourceStoragePolicy> policy =
        std::make_unique<KeepAllPolicy>();
    EXPECT_EQ(manager->Init(name_, 0, &policy, false), 0);
    return manager;
  }
  // Waits (bounded) until the manager has accepted its list.
  static bool WaitForList(NBRResourceManagerDefault* manager) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager->state() != 2) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  std::string ResourceDir() const {
    return dir_->path() + "/.vexortc/monitor/vexortc_log/model/" + name_ + "/";
  }
  // Holds the worker queue until the returned promise is set.
  std::shared_ptr<std::promise<void>> BlockWorker() {
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto started = std::make_shared<std::promise<void>>();
    std::future<void> running = started->get_future();
    worker_->PostTask(VEXO_FROM_HERE, [released, started] {
      started->set_value();
      released.wait();
    });
    running.wait();
    return release;
  }

  static std::string* setup_error_;
  static rm_peer::TempDir* dir_;
  static rm_peer::TestCa* ca_;
  static rm_peer::Nginx* nginx_;
  static rm_peer::HttpsServer* server_;
  static std::string* old_home_;
  EngineContextRef engine_;
  std::shared_ptr<TaskQueue> worker_;
  std::string name_;
  std::vector<std::unique_ptr<NBRResourceManagerDefault>> managers_;
};

std::string* ResourceManagerTest::setup_error_ = nullptr;
rm_peer::TempDir* ResourceManagerTest::dir_ = nullptr;
rm_peer::TestCa* ResourceManagerTest::ca_ = nullptr;
rm_peer::Nginx* ResourceManagerTest::nginx_ = nullptr;
rm_peer::HttpsServer* ResourceManagerTest::server_ = nullptr;
std::string* ResourceManagerTest::old_home_ = nullptr;

constexpr size_t kListRole = 0;
constexpr size_t kNotFoundRole = 1;
constexpr size_t kBadJsonRole = 2;
constexpr size_t kSlowRole = 3;

TEST_F(ResourceManagerTest, ListRequestOnTheWire) {
  NBRResourceManagerDefault* manager = Make(kListRole);
  EXPECT_EQ(manager->list_url(),
            Base(kListRole) + "/rtc_resource/v1/resources/files");
  ASSERT_TRUE(WaitForList(manager));
  const std::string requests = server_->requests();
  EXPECT_NE(requests.find("\"path\": \"/rtc_resource/v1/resources/files\""),
            std::string::npos)
      << requests;
  const std::string body = "{\\\"name\\\":\\\"" + name_ +
                           "\\\",\\\"proto_version\\\":\\\"1\\\","
                           "\\\"type\\\":0}\\n";
  EXPECT_NE(requests.find(body), std::string::npos) << requests;
}

TEST_F(ResourceManagerTest, GetBeforeTheListRunsWhenItArrives) {
  NBRResourceManagerDefault* manager = Make(kListRole);
  ReadyRecorder replaced;
  ReadyRecorder ready;
  // The list is not there yet while the worker is held.
  auto release = BlockWorker();
  EXPECT_EQ(manager->GetResource(ResourceVersion(1, 0), {{"case", "good"}},
                                 replaced.Callback(), 10000),
            -10);
  EXPECT_EQ(manager->GetResource(ResourceVersion(1, 1), {{"case", "good"}},
                                 ready.Callback(), 10000),
            -10);
  release->set_value();
  ASSERT_TRUE(ready.Wait());
  const auto result = ready.results().at(0);
  EXPECT_EQ(result.code, 0) << result.message;
  EXPECT_EQ(result.path, ResourceDir() + BuildResourceFileName(
                                             name_, "model", {"1.0", "1.1"},
                                             {{"case", "good"}}));
  EXPECT_TRUE(logsdk::FileExists(result.path));
  EXPECT_TRUE(replaced.results().empty());
  EXPECT_EQ(manager->state(), 1);

  // Stored now: the next get answers at once with the verified file.
  ReadyRecorder again;
  // State 1 after a download: the get waits for a list, so load it again
  // through a second manager of the same resource.
  NBRResourceManagerDefault* second = Make(kListRole);
  ASSERT_TRUE(WaitForList(second));
  EXPECT_EQ(second->GetResource(ResourceVersion(1, 0), {{"case", "good"}},
                                again.Callback(), 10000),
            -10);
  ASSERT_EQ(again.results().size(), 1u);
  EXPECT_EQ(again.results()[0].message, "file exits");
  EXPECT_EQ(again.results()[0].path, result.path);
}

// The list arrives while a get is being noted: it finds the get waiting and
// runs it, and the get itself does not run it again. Before, the get stored
// itself, the list ran it (the file is stored: answered at once, the list
// stays loaded), and the get then saw the list loaded and ran a second time.
TEST_F(ResourceManagerTest, GetMeetingTheArrivingListRunsOnce) {
  NBRResourceManagerDefault* first = Make(kListRole);
  ASSERT_TRUE(WaitForList(first));
  ReadyRecorder downloaded;
  first->GetResource(ResourceVersion(1, 0), {{"case", "good"}},
                     downloaded.Callback(), 10000);
  ASSERT_TRUE(downloaded.Wait());
  ASSERT_EQ(downloaded.results().at(0).code, 0);

  // The second manager's list waits on the held worker until its get is
  // noted, then arrives inside the hook.
  auto release = BlockWorker();
  NBRResourceManagerDefault* manager = Make(kListRole);
  manager->SetAfterGetNotedForTesting([&] {
    release->set_value();
    EXPECT_TRUE(WaitForList(manager));
  });
  ReadyRecorder ready;
  EXPECT_EQ(manager->GetResource(ResourceVersion(1, 0), {{"case", "good"}},
                                 ready.Callback(), 10000),
            -10);
  ASSERT_TRUE(ready.Wait());
  // Every task the get or the list left on the worker has run.
  BlockWorker()->set_value();
  const auto results = ready.results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].message, "file exits");
  EXPECT_EQ(results[0].path, downloaded.results().at(0).path);
}

TEST_F(ResourceManagerTest, BlockingGetTable) {
  const struct {
    const char* which;
    ResourceVersion version;
    int32_t code;
    const char* message_start;
  } kCases[] = {
      // First, while the store is empty: 0 + 10485759 fits.
      {"fits", ResourceVersion(1, 0), 0, ""},
      {"md5", ResourceVersion(1, 0), 0, ""},
      {"big", ResourceVersion(1, 0), -14, ""},  // 10485760
      {"nodigest_https", ResourceVersion(1, 0), 0, ""},
      {"nodigest_http", ResourceVersion(1, 0), -1, "no digest, https required"},
      {"mismatch", ResourceVersion(1, 0), -1, "digest mismatch"},
      {"missing", ResourceVersion(1, 0), -1, "retry error, code is: 404"},
      {"good", ResourceVersion(9, 9), -4, "not found remote file"},
      {"major", ResourceVersion(2), 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.which);
    NBRResourceManagerDefault* manager = Make(kListRole);
    ASSERT_TRUE(WaitForList(manager));
    std::string path;
    std::string message;
    EXPECT_EQ(manager->GetResourceSync(c.version, {{"case", c.which}}, &path,
                                       &message, 20000),
              c.code);
    EXPECT_EQ(message.compare(0, strlen(c.message_start), c.message_start), 0)
        << message;
    if (c.code == 0) {
      EXPECT_TRUE(logsdk::FileExists(path)) << path;
      EXPECT_EQ(path.compare(0, ResourceDir().size(), ResourceDir()), 0);
    } else {
      EXPECT_EQ(path, "");
    }
    // A failed download leaves nothing behind in the temporary directory.
    EXPECT_TRUE(logsdk::ListDirectory(ResourceDir() + "tmp/", 2).empty());
  }
}

TEST_F(ResourceManagerTest, ListFailuresTable) {
  const struct {
    size_t role;
    int32_t code;
    const char* message_start;
  } kCases[] = {
      {kNotFoundRole, -1,
       "network error, retry failed, last retry response is: no such page"},
      {kBadJsonRole, -2, "parse result failed, data is: this is { not json"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.role);
    const std::string before = server_->requests();
    NBRResourceManagerDefault* manager = Make(c.role);
    std::string path;
    std::string message;
    EXPECT_EQ(manager->GetResourceSync(ResourceVersion(1, 0), {}, &path,
                                       &message, 30000),
              c.code);
    EXPECT_EQ(message, c.message_start);
    if (c.role == kNotFoundRole) {
      // Four attempts in all.
      const std::string requests = server_->requests().substr(before.size());
      size_t count = 0;
      for (size_t at = requests.find("\"role\": \"notfound\"");
           at != std::string::npos;
           at = requests.find("\"role\": \"notfound\"", at + 1))
        ++count;
      EXPECT_EQ(count, 4u) << requests;
    }
  }
}

TEST_F(ResourceManagerTest, SecondManagerJoinsTheRunningDownload) {
  NBRResourceManagerDefault* first = Make(kListRole);
  NBRResourceManagerDefault* second = Make(kListRole);
  ASSERT_TRUE(WaitForList(first));
  ASSERT_TRUE(WaitForList(second));
  ReadyRecorder results;
  auto release = BlockWorker();
  EXPECT_EQ(first->GetResource(ResourceVersion(1, 0), {{"case", "shared"}},
                               results.Callback(), 10000),
            -10);
  EXPECT_EQ(first->state(), 3);
  EXPECT_EQ(second->GetResource(ResourceVersion(1, 0), {{"case", "shared"}},
                                results.Callback(), 10000),
            -10);
  EXPECT_EQ(second->state(), 4);
  EXPECT_EQ(second->message(), name_ + " is downloading");
  release->set_value();
  ASSERT_TRUE(results.Wait(2));
  const auto all = results.results();
  EXPECT_EQ(all[0].code, 0);
  EXPECT_EQ(all[1].code, 0);
  EXPECT_EQ(all[0].path, all[1].path);
  EXPECT_TRUE(logsdk::FileExists(all[0].path));
}

TEST_F(ResourceManagerTest, DestroyedManagerDropsItsResult) {
  NBRResourceManagerDefault* manager = Make(kListRole);
  ASSERT_TRUE(WaitForList(manager));
  ReadyRecorder results;
  auto release = BlockWorker();
  EXPECT_EQ(manager->GetResource(ResourceVersion(1, 0), {{"case", "dropped"}},
                                 results.Callback(), 10000),
            -10);
  managers_.clear();
  release->set_value();
  // Let the worker run whatever the download posted.
  const std::string tmp =
      ResourceDir() + "tmp/" +
      BuildResourceFileName(name_, "model", {"1.0"}, {{"case", "dropped"}});
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!logsdk::FileExists(tmp) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  worker_->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  worker_->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  EXPECT_TRUE(results.results().empty());
}

TEST_F(ResourceManagerTest, QueryAndCancelWithoutAList) {
  NBRResourceManagerDefault* manager = Make(kSlowRole);
  const std::string stored =
      ResourceDir() +
      BuildResourceFileName(name_, "model", {"3.1"}, {{"os", "linux"}});
  std::ofstream(stored) << "stored earlier";
  std::string path;
  std::string message;
  EXPECT_EQ(manager->QueryLocalResource(ResourceVersion(3, 1),
                                        {{"os", "linux"}}, &path, &message),
            0);
  EXPECT_EQ(path, stored);
  EXPECT_EQ(manager->QueryLocalResource(ResourceVersion(3, 2),
                                        {{"os", "linux"}}, &path, &message),
            -13);
  EXPECT_EQ(
      manager->QueryLocalResource(ResourceVersion(3, 1), {}, &path, &message),
      -13);
  // The list never comes: a get without wait reports what was recorded,
  // here nothing (never success).
  EXPECT_EQ(manager->GetResourceSync(ResourceVersion(3, 1), {{"os", "linux"}},
                                     &path, &message, 0),
            -12);
  EXPECT_EQ(manager->GetResourceSync(ResourceVersion(3, 1), {{"os", "linux"}},
                                     &path, &message, 0),
            -12);
  EXPECT_EQ(manager->Cancel(), -5);
  std::map<std::string, std::string> params;
  std::vector<std::string> versions;
  EXPECT_EQ(manager->ParseResourceFileName(stored, &params, &versions), 0);
  EXPECT_EQ(versions, std::vector<std::string>{"3.1"});
  EXPECT_EQ(manager->ParseResourceFileName("/x/!!", &params, &versions), -3);
}

TEST_F(ResourceManagerTest, UnregisteredStoreGivesMinus11) {
  DestroyFileSystemComponent(engine_);
  NBRResourceManagerDefault manager(engine_, Base(kListRole));
  std::unique_ptr<IResourceStoragePolicy> policy =
      std::make_unique<KeepAllPolicy>();
  EXPECT_EQ(manager.Init(name_, 0, &policy, false), -11);
}

TEST_F(ResourceManagerTest, FactoryTakesOnlyHttpsBases) {
  EngineContextRef engine;
  const struct {
    const char* cached;
    const char* base;
  } kCases[] = {
      {"", NBRResourceManagerFactory::kDefaultBaseUrl},
      {"http://plain.example", NBRResourceManagerFactory::kDefaultBaseUrl},
      {"https://cached.example", "https://cached.example"},
  };
  for (const auto& c : kCases) {
    persistentcache_set_value(engine.app_id() + "resource_manager_url",
                              c.cached, 0, -1);
    NBRResourceManagerFactory factory(engine);
    EXPECT_EQ(factory.base_url(), c.base) << c.cached;
    std::unique_ptr<NBRResourceManager> manager = factory.Create();
    EXPECT_EQ(
        static_cast<NBRResourceManagerDefault*>(manager.get())->list_url(),
        std::string(c.base) + "/rtc_resource/v1/resources/files");
  }
  persistentcache_set_value(engine.app_id() + "resource_manager_url", "", 0,
                            -1);
  CreateResourceManagerComponent(engine);
  EXPECT_FALSE(GetResourceManagerComponent(engine).expired());
  DestroyResourceManagerComponent(engine);
  EXPECT_TRUE(GetResourceManagerComponent(engine).expired());
}

// Fetches through a downloader as the media engine does; the completion's
// (path, status), waited for (bounded). A refused fetch gives Fetch's
// result as the status, a completion that never came kNoCompletion.
constexpr int32_t kNoCompletion = -1000;
std::pair<std::string, int32_t> FetchModel(
    ResourceDownloader& downloader,
    const std::map<std::string, std::string>& params) {
  auto result =
      std::make_shared<std::promise<std::pair<std::string, int32_t>>>();
  std::future<std::pair<std::string, int32_t>> done = result->get_future();
  const int32_t started = downloader.Fetch(
      ResourceFetchOptions{1, -1, true}, params,
      [result](const std::string& path, int32_t status) {
        result->set_value({path, status});
      },
      10000);
  if (started != 0)
    return {"", started};
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return {"", kNoCompletion};
  return done.get();
}

// A blocking get of an entry the list lacks, noted while the list is still
// on its way (held on the worker), fails with kResourceNoEntry every time:
// the get runs when the list arrives, and its waiter used to wake before
// the result was stored and report 0 (success, no path). The waiter's wake
// meets the worker's next step by timing, so the case runs many rounds.
TEST_F(ResourceManagerTest, MissingEntryWaitingForTheListFailsEveryTime) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto release = BlockWorker();
    NBRResourceManagerDefault* manager = Make(kListRole);
    manager->SetAfterGetNotedForTesting([&] { release->set_value(); });
    std::string path = "unset";
    std::string message;
    EXPECT_EQ(
        manager->GetResourceSync(ResourceVersion(1), {{"complexity", "2"}},
                                 &path, &message, 20000),
        kResourceNoEntry);
    EXPECT_EQ(path, "");
    // Every task the list left on the worker has run.
    BlockWorker()->set_value();
  }
}

TEST_F(ResourceManagerTest, ModelDownloadsOverTheConfiguredHost) {
  persistentcache_set_value(engine_.app_id() + "resource_manager_url",
                            Base(kListRole), 0, -1);
  NBRResourceManagerFactory factory(engine_);
  persistentcache_set_value(engine_.app_id() + "resource_manager_url", "", 0,
                            -1);
  ASSERT_TRUE(factory.resource_host_configured());
  // The media engine holds the factory as its resource manager.
  ResourceManager& manager = factory;
  const struct {
    std::map<std::string, std::string> params;
    int32_t status;
    const char* served;
  } kCases[] = {
      // Major 1, the largest minor of the list entry (1.2).
      {{{"complexity", "1"}}, 0, "model.bin"},
      {{{"case", "good"}}, 0, "good.bin"},
      {{{"case", "mismatch"}}, kResourceServiceFailed, nullptr},
      {{{"complexity", "2"}}, kResourceNoEntry, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.params.begin()->second);
    std::unique_ptr<ResourceDownloader> downloader = manager.CreateDownloader();
    ASSERT_NE(downloader, nullptr);
    ASSERT_EQ(downloader->Init(
                  name_, 0, std::make_unique<ResourceResultListener>(), false),
              0);
    const auto [path, status] = FetchModel(*downloader, c.params);
    EXPECT_EQ(status, c.status);
    if (c.served) {
      EXPECT_EQ(path.compare(0, ResourceDir().size(), ResourceDir()), 0)
          << path;
      std::ifstream in(path, std::ios::binary);
      const std::string contents((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
      EXPECT_EQ(contents, "contents of " + std::string(c.served) +
                              std::string(3000, 'x'));
    } else {
      EXPECT_EQ(path, "");
    }
  }
  // The second fetch of a stored model answers from the store.
  std::unique_ptr<ResourceDownloader> again = manager.CreateDownloader();
  ASSERT_EQ(
      again->Init(name_, 0, std::make_unique<ResourceResultListener>(), false),
      0);
  const auto [path, status] = FetchModel(*again, {{"complexity", "1"}});
  EXPECT_EQ(status, 0);
  EXPECT_NE(path.find(name_), std::string::npos);
  // Names that are not one file name are refused before any request.
  std::unique_ptr<ResourceDownloader> bad = manager.CreateDownloader();
  EXPECT_EQ(bad->Init("../escape", 0, nullptr, false), -1);
  EXPECT_EQ(FetchModel(*bad, {{"complexity", "1"}}).second, -1);
}

TEST_F(ResourceManagerTest, DestroyedModelDownloaderDropsWaitingFetches) {
  // The list never comes: both fetches wait, the second joined to the first.
  persistentcache_set_value(engine_.app_id() + "resource_manager_url",
                            Base(kSlowRole), 0, -1);
  NBRResourceManagerFactory factory(engine_);
  persistentcache_set_value(engine_.app_id() + "resource_manager_url", "", 0,
                            -1);
  std::unique_ptr<ResourceDownloader> downloader = factory.CreateDownloader();
  ASSERT_EQ(downloader->Init(name_, 0,
                             std::make_unique<ResourceResultListener>(), false),
            0);
  std::atomic<int> called{0};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(downloader->Fetch(
                  ResourceFetchOptions{1, -1, true}, {{"complexity", "1"}},
                  [&called](const std::string&, int32_t) { ++called; }, 60000),
              0);
  }
  // Returns without waiting for the time-out; no completion follows.
  downloader.reset();
  EXPECT_EQ(called.load(), 0);
}

// A completion may destroy its downloader (on the fetch thread, which the
// destructor then cannot join) or start the next fetch from it; neither
// waits for itself, and the thread touches nothing freed (ASan). The next
// fetch answers from the store: the list stays loaded after the download.
// Before, it waited for a list that never came and ended with -12.
TEST_F(ResourceManagerTest, CompletionDestroysOrRefetchesItsDownloader) {
  persistentcache_set_value(engine_.app_id() + "resource_manager_url",
                            Base(kListRole), 0, -1);
  NBRResourceManagerFactory factory(engine_);
  persistentcache_set_value(engine_.app_id() + "resource_manager_url", "", 0,
                            -1);
  const std::map<std::string, std::string> params = {{"complexity", "1"}};
  const ResourceFetchOptions options{1, -1, true};

  std::unique_ptr<ResourceDownloader> refetching = factory.CreateDownloader();
  ASSERT_EQ(refetching->Init(name_, 0,
                             std::make_unique<ResourceResultListener>(), false),
            0);
  auto second =
      std::make_shared<std::promise<std::pair<std::string, int32_t>>>();
  std::future<std::pair<std::string, int32_t>> second_done =
      second->get_future();
  ResourceDownloader* raw = refetching.get();
  ASSERT_EQ(raw->Fetch(
                options, params,
                [raw, second, params, options](const std::string&, int32_t) {
                  raw->Fetch(
                      options, params,
                      [second](const std::string& path, int32_t status) {
                        second->set_value({path, status});
                      },
                      1000);
                },
                10000),
            0);
  ASSERT_EQ(second_done.wait_for(std::chrono::seconds(60)),
            std::future_status::ready);
  const auto [second_path, second_status] = second_done.get();
  EXPECT_EQ(second_status, 0);
  EXPECT_EQ(second_path.compare(0, ResourceDir().size(), ResourceDir()), 0)
      << second_path;
  refetching.reset();

  ResourceDownloader* owned = factory.CreateDownloader().release();
  ASSERT_EQ(
      owned->Init(name_, 0, std::make_unique<ResourceResultListener>(), false),
      0);
  auto destroyed = std::make_shared<std::promise<int32_t>>();
  std::future<int32_t> destroyed_done = destroyed->get_future();
  ASSERT_EQ(owned->Fetch(
                options, params,
                [owned, destroyed](const std::string&, int32_t status) {
                  delete owned;
                  destroyed->set_value(status);
                },
                10000),
            0);
  ASSERT_EQ(destroyed_done.wait_for(std::chrono::seconds(60)),
            std::future_status::ready);
  EXPECT_EQ(destroyed_done.get(), 0);
}

TEST_F(ResourceManagerTest, LocalFolderModeWithoutHostOrWithADirectory) {
  const std::string local = dir_->path() + "/local_" + name_;
  ASSERT_EQ(mkdir(local.c_str(), 0700), 0);
  std::ofstream(local + "/" + name_) << "offline model";
  persistentcache_set_value(engine_.app_id() + "resource_manager_url",
                            Base(kListRole), 0, -1);
  NBRResourceManagerFactory with_host(engine_);
  persistentcache_set_value(engine_.app_id() + "resource_manager_url", "", 0,
                            -1);
  NBRResourceManagerFactory without_host(engine_);
  EXPECT_FALSE(without_host.resource_host_configured());
  const std::string before = server_->requests();
  const struct {
    NBRResourceManagerFactory* factory;
    bool directory;
    int32_t status;
  } kCases[] = {
      {&with_host, true, 0},
      {&without_host, true, 0},
      {&without_host, false, -1},
  };
  for (const auto& c : kCases) {
    c.factory->set_local_directory(c.directory ? local : std::string());
    std::unique_ptr<ResourceDownloader> downloader =
        c.factory->CreateDownloader();
    ASSERT_EQ(downloader->Init(
                  name_, 0, std::make_unique<ResourceResultListener>(), false),
              0);
    const auto [path, status] = FetchModel(*downloader, {{"complexity", "1"}});
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(path, c.status == 0 ? local + "/" + name_ : "");
  }
  // None of them asked the service.
  EXPECT_EQ(server_->requests(), before);
}

}  // namespace
}  // namespace vexo
