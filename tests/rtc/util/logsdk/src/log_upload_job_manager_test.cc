#include "rtc/util/logsdk/src/log_upload_job_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/async_http_client.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

using logsdk_test::RunCommand;
using logsdk_test::ScratchDir;

constexpr char kUrl[] = "https://localhost/upload";

// One request as the stand-in endpoint saw it.
struct SeenRequest {
  std::string url;
  std::map<std::string, std::string> headers;
  std::string body;
};

// The HTTP side in the process: answers by a script (status, body) per
// request, the last entry repeating; the requests of one job can be held
// until released.
class FakeEndpoint {
 public:
  using Done = std::function<void(int32_t, const std::string&)>;

  explicit FakeEndpoint(std::vector<std::pair<int32_t, std::string>> answers =
                            {{200, "{\"code\":0}"}})
      : answers_(std::move(answers)) {}

  LogUploadJobManager::Transport transport() {
    return [this](const std::string& url,
                  const std::map<std::string, std::string>& headers,
                  const std::string& body, Done done) {
      std::pair<int32_t, std::string> answer;
      bool hold;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back({url, headers, body});
        answer = answers_[std::min(seen_.size() - 1, answers_.size() - 1)];
        hold = hold_job_ == headers.at("jobId");
        if (hold)
          held_.push_back(done);
        changed_.notify_all();
      }
      if (!hold)
        done(answer.first, answer.second);
      return std::unique_ptr<AsyncHttpClient>();
    };
  }

  void Hold(const std::string& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_job_ = job;
  }
  void ReleaseHeld() {
    std::vector<Done> held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held.swap(held_);
      hold_job_.clear();
    }
    for (Done& done : held)
      done(200, "{}");
  }
  // Waits (bounded) until `pred` holds for the requests seen.
  bool WaitFor(std::function<bool(const std::vector<SeenRequest>&)> pred) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return pred(seen_); });
  }
  std::vector<SeenRequest> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<int32_t, std::string>> answers_;
  std::vector<SeenRequest> seen_;
  std::string hold_job_;
  std::vector<Done> held_;
};

size_t CountOf(const std::vector<SeenRequest>& seen,
               const std::string& job,
               const std::string& offset = "") {
  size_t n = 0;
  for (const SeenRequest& r : seen) {
    if (r.headers.at("jobId") == job &&
        (offset.empty() || r.headers.at("offset") == offset))
      ++n;
  }
  return n;
}

class LogUploadJobManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", dir_.path().c_str(), 1);
    LogSdkEnv::Instance().SetRootDir(dir_.path() + "/root/");
    LogSdkEnv::Instance().SetLogPath(dir_.path() + "/logs");
    log_dir_ = LogSdkEnv::Instance().LogDir();
    ASSERT_TRUE(logsdk::MakeDirectories(log_dir_));
  }

  std::unique_ptr<LogUploadJobManager> MakeManager(FakeEndpoint* endpoint,
                                                   bool resume) {
    auto manager = std::make_unique<LogUploadJobManager>(
        [this](const std::string& text) {
          std::lock_guard<std::mutex> lock(mutex_);
          errors_.push_back(text);
        },
        [](const std::string& url) {
          return url.compare(0, 18, "https://localhost/") == 0 ||
                 url.compare(0, 18, "https://localhost:") == 0;
        },
        false);
    if (endpoint)
      manager->SetTransportForTesting(endpoint->transport());
    manager->SetPauseForTesting([this](int ms) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (ms == 1000)
        ++second_pauses_;
    });
    if (resume)
      manager->ResumePendingJobs();
    return manager;
  }

  // A job left by an earlier run: archive of `size` octets, job file, lock.
  std::string LeaveJob(uint32_t id,
                       uint64_t size,
                       uint64_t sendsize,
                       int32_t type,
                       uint32_t value,
                       const std::string& url = kUrl) {
    const std::string base = log_dir_ + "/" + std::to_string(id) + "_1000";
    std::string octets(size, '\0');
    for (uint64_t i = 0; i < size; ++i)
      octets[i] = static_cast<char>((i * 7 + id) & 0xff);
    WriteFile(base + ".zip", octets);
    UploadJob job;
    job.job_id = id;
    job.filename = base + ".zip";
    job.filesize = size;
    job.sendsize = sendsize;
    job.upload_type = type;
    job.upload_value = value;
    job.device_id = "dev-1";
    job.upload_url = url;
    WriteFile(base + ".json", UploadJobToJson(job));
    WriteFile(base + ".lock", "");
    archives_[id] = octets;
    return base;
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }

  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }

  bool JobFilesGone(uint32_t id) {
    const std::string base = log_dir_ + "/" + std::to_string(id) + "_1000";
    return !logsdk::FileExists(base + ".zip") &&
           !logsdk::FileExists(base + ".json") &&
           !logsdk::FileExists(base + ".lock");
  }

  ScratchDir dir_;
  std::string log_dir_;
  std::mutex mutex_;
  std::vector<std::string> errors_;
  int second_pauses_ = 0;
  std::map<uint32_t, std::string> archives_;
};

TEST(UploadJobFileTest, JsonBothWaysAndBadTexts) {
  UploadJob job;
  job.job_id = 7;
  job.filename = "/l/7_1.zip";
  job.filesize = 1000;
  job.sendsize = 101;
  job.upload_type = 0;
  job.upload_value = 101;
  job.device_id = "d";
  job.upload_url = "https://h/u";
  EXPECT_EQ(
      "{\"device_id\":\"d\",\"filename\":\"/l/7_1.zip\",\"filesize\":1000,"
      "\"job_id\":7,\"sendsize\":101,\"upload_type\":0,\"upload_url\":"
      "\"https://h/u\",\"upload_value\":101}\n",
      UploadJobToJson(job));
  UploadJob back;
  ASSERT_TRUE(UploadJobFromJson(UploadJobToJson(job), &back));
  EXPECT_EQ(UploadJobToJson(job), UploadJobToJson(back));

  const struct {
    const char* text;
    bool parsed;
  } kCases[] = {
      {"{\"job_id\":7,\"sendsize\":", false},  // cut
      {"[1,2]", false},
      {"{}", false},
      {"", false},
      {"{\"job_id\":-1,\"filesize\":\"big\",\"sendsize\":5}", true},
  };
  for (const auto& c : kCases) {
    UploadJob target;
    target.job_id = 3;
    EXPECT_EQ(c.parsed, UploadJobFromJson(c.text, &target)) << c.text;
    // Members of another type leave their fields.
    EXPECT_EQ(3u, target.job_id) << c.text;
    EXPECT_EQ(0u, target.filesize) << c.text;
  }
  EXPECT_EQ(4005u, UploadAnswerCode("{\"code\":4005}"));
  EXPECT_EQ(0u, UploadAnswerCode("{\"code\":-3}"));
  EXPECT_EQ(0u, UploadAnswerCode("{\"code\":4294967296}"));
  EXPECT_EQ(0u, UploadAnswerCode("<html>"));
}

// Chunk sizes by upload type and value, on archives left by an earlier run.
TEST_F(LogUploadJobManagerTest, ChunkSizes) {
  const struct {
    uint32_t id;
    uint64_t size;
    int32_t type;
    uint32_t value;
    uint32_t chunk;
    size_t requests;
  } kCases[] = {
      {1, 1000, 0, 10, 101, 10},       // ten pieces of 1000 / 10 + 1
      {2, 40000, 1, 16384, 16384, 3},  // 16 KiB from the server
      {3, 50000, 0, 0, 20480, 3},      // value 0: 20480
      {4, 40960, 1, 20480, 20480, 3},  // an exact multiple ends empty
  };
  for (const auto& c : kCases)
    LeaveJob(c.id, c.size, 0, c.type, c.value);
  FakeEndpoint endpoint;
  auto manager = MakeManager(&endpoint, true);
  manager->WaitForJobsForTesting();
  for (const auto& c : kCases) {
    std::vector<SeenRequest> requests;
    for (const SeenRequest& r : endpoint.seen()) {
      if (r.headers.at("jobId") == std::to_string(c.id))
        requests.push_back(r);
    }
    ASSERT_EQ(c.requests, requests.size()) << c.id;
    std::string joined;
    for (size_t i = 0; i < requests.size(); ++i) {
      const SeenRequest& r = requests[i];
      EXPECT_EQ(kUrl, r.url);
      EXPECT_EQ(std::to_string(i * c.chunk), r.headers.at("offset")) << c.id;
      EXPECT_EQ(std::to_string(c.size), r.headers.at("totalSize"));
      EXPECT_EQ("dev-1", r.headers.at("deviceId"));
      EXPECT_EQ("0", r.headers.at("code"));
      EXPECT_LE(r.body.size(), c.chunk);
      joined += r.body;
    }
    EXPECT_EQ(archives_[c.id], joined) << c.id;
    if (c.id == 4)
      EXPECT_TRUE(requests.back().body.empty());
    EXPECT_TRUE(JobFilesGone(c.id)) << c.id;
  }
  // One second after each accepted chunk, on the injected pause.
  EXPECT_EQ(19, second_pauses_);
}

// A restart resumes at sendsize with the stored value read by the stored
// type (101 pieces of 1000 octets: chunks of 10); the job file follows each
// accepted chunk.
TEST_F(LogUploadJobManagerTest, ResumeAtSendsize) {
  const std::string base = LeaveJob(9, 1000, 303, 0, 101);
  FakeEndpoint endpoint({{200, "{}"}, {500, "{\"code\":1}"}});
  auto manager = MakeManager(&endpoint, true);
  // The second chunk fails for ever: the job stays half done.
  ASSERT_TRUE(endpoint.WaitFor(
      [](const std::vector<SeenRequest>& seen) { return seen.size() >= 3; }));
  manager.reset();
  std::vector<SeenRequest> seen = endpoint.seen();
  EXPECT_EQ("303", seen[0].headers.at("offset"));
  EXPECT_EQ(archives_[9].substr(303, 10), seen[0].body);
  EXPECT_EQ("313", seen[1].headers.at("offset"));
  EXPECT_EQ("313", seen[2].headers.at("offset"));  // the same chunk again
  UploadJob job;
  ASSERT_TRUE(UploadJobFromJson(dir_.Read("logs/rtc-sdk/9_1000.json"), &job));
  EXPECT_EQ(313u, job.sendsize);
  EXPECT_EQ(10u, job.upload_value);
  EXPECT_TRUE(logsdk::FileExists(base + ".zip"));
  EXPECT_TRUE(logsdk::FileExists(base + ".lock"));
}

// A failed chunk (its answer not even JSON) and then code 4005: the job is
// given up, its files go and nothing else is sent.
TEST_F(LogUploadJobManagerTest, GiveUpOn4005) {
  LeaveJob(5, 1000, 0, 1, 400);
  FakeEndpoint endpoint(
      {{500, "not json"}, {500, "{\"code\":4005}"}, {200, "{}"}});
  auto manager = MakeManager(&endpoint, true);
  manager->WaitForJobsForTesting();
  std::vector<SeenRequest> seen = endpoint.seen();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("0", seen[1].headers.at("offset"));
  EXPECT_TRUE(JobFilesGone(5));
}

// Broken job files: naming a host the salvage check refuses, no URL, cut,
// no size. Each goes with its archive and lock and one text-log line; none
// posts anything.
TEST_F(LogUploadJobManagerTest, BrokenJobFilesAreRemoved) {
  LeaveJob(21, 100, 0, 0, 1, "https://evil.example/upload");
  LeaveJob(22, 100, 0, 0, 1, "");
  const std::string cut = LeaveJob(23, 100, 0, 0, 1);
  WriteFile(cut + ".json", "{\"job_id\":23,\"filesize\":1");
  const std::string no_size = LeaveJob(24, 100, 0, 0, 1);
  WriteFile(no_size + ".json",
            "{\"job_id\":24,\"upload_url\":\"" + std::string(kUrl) + "\"}");
  FakeEndpoint endpoint;
  auto manager = MakeManager(&endpoint, true);
  manager->WaitForJobsForTesting();
  EXPECT_TRUE(endpoint.seen().empty());
  for (uint32_t id = 21; id <= 24; ++id)
    EXPECT_TRUE(JobFilesGone(id)) << id;
  EXPECT_EQ(4u, Errors().size());
}

// The 20 MiB boundary: exactly 20971520 octets are uploaded; one more gives
// one error report with code 1 and the files stay for the age sweep.
TEST_F(LogUploadJobManagerTest, TwentyMebibyteBoundary) {
  LeaveJob(31, 20971520, 0, 1, 20971520);
  const std::string over = LeaveJob(32, 20971521, 0, 1, 20971520);
  FakeEndpoint endpoint;
  auto manager = MakeManager(&endpoint, true);
  manager->WaitForJobsForTesting();
  std::vector<SeenRequest> seen = endpoint.seen();
  EXPECT_EQ(2u, CountOf(seen, "31"));  // the whole archive, then the end
  ASSERT_EQ(1u, CountOf(seen, "32"));
  for (const SeenRequest& r : seen) {
    if (r.headers.at("jobId") != "32")
      continue;
    EXPECT_EQ("1", r.headers.at("code"));
    EXPECT_EQ("0", r.headers.at("offset"));
    EXPECT_TRUE(r.body.empty());
  }
  EXPECT_TRUE(JobFilesGone(31));
  EXPECT_TRUE(logsdk::FileExists(over + ".zip"));
  EXPECT_TRUE(logsdk::FileExists(over + ".json"));
}

// Two jobs in flight: the answer to the second ends only the second's wait;
// the first job's chunk is not sent twice.
TEST_F(LogUploadJobManagerTest, TwoJobsCompleteInTheOtherOrder) {
  LeaveJob(41, 100, 0, 1, 100);
  FakeEndpoint endpoint;
  endpoint.Hold("41");
  auto manager = MakeManager(&endpoint, true);
  ASSERT_TRUE(endpoint.WaitFor(
      [](const std::vector<SeenRequest>& seen) { return !seen.empty(); }));
  manager->SetUploadUrl(kUrl);
  dir_.Write("logs/rtc-sdk/a.log", "text log");
  ASSERT_TRUE(manager->StartJob(42, {log_dir_ + "/a.log"}, false));
  // Job 42 goes through to its end (its files gone) while job 41 waits.
  ASSERT_TRUE(endpoint.WaitFor([](const std::vector<SeenRequest>& seen) {
    return CountOf(seen, "42") > 0;
  }));
  bool job42_done = false;
  for (int i = 0; i < 3000 && !job42_done; ++i) {
    job42_done = true;
    for (const std::string& name :
         logsdk::ListDirectory(log_dir_, logsdk::kListFiles))
      job42_done = job42_done && name.compare(0, 3, "42_") != 0;
    if (!job42_done)
      usleep(10000);
  }
  ASSERT_TRUE(job42_done);
  EXPECT_EQ(1u, CountOf(endpoint.seen(), "41"));
  endpoint.ReleaseHeld();
  manager->WaitForJobsForTesting();
  EXPECT_EQ(1u, CountOf(endpoint.seen(), "41", "0"));
  EXPECT_TRUE(JobFilesGone(41));
}

// No URL: no thread and no files. No files: one error report with code 2.
// A lock held by another process: the job is left alone at start-up.
TEST_F(LogUploadJobManagerTest, NoUrlNoFilesAndForeignLock) {
  FakeEndpoint endpoint;
  auto manager = MakeManager(&endpoint, false);
  EXPECT_FALSE(manager->StartJob(1, {log_dir_ + "/a.log"}, false));
  manager->SetUploadUrl(kUrl);
  ASSERT_TRUE(manager->StartJob(2, {}, false));
  manager->WaitForJobsForTesting();
  ASSERT_EQ(1u, endpoint.seen().size());
  EXPECT_EQ("2", endpoint.seen()[0].headers.at("code"));
  EXPECT_TRUE(logsdk::ListDirectory(log_dir_, logsdk::kListFiles).empty());

  const std::string base = LeaveJob(3, 100, 0, 0, 1);
  https_test_peer::Child holder;
  ASSERT_TRUE(holder.Start(
      {"/usr/bin/flock", base + ".lock", "sh", "-c", "echo held; sleep 600"}));
  ASSERT_TRUE(holder.WaitFor("held"))
      << "util-linux flock: " << holder.Output();
  manager->ResumePendingJobs();
  manager->WaitForJobsForTesting();
  EXPECT_EQ(1u, endpoint.seen().size());
  EXPECT_TRUE(logsdk::FileExists(base + ".zip"));
  EXPECT_TRUE(logsdk::FileExists(base + ".lock"));
}

// Start-up removes files older than FileMaxAgeSeconds whatever their names.
TEST_F(LogUploadJobManagerTest, AgeSweepAtStartUp) {
  dir_.Write("logs/rtc-sdk/old.log", "x");
  dir_.Write("logs/rtc-sdk/young.json", "x");
  const int64_t now_s = logsdk::NowMs() / 1000;
  std::string out;
  ASSERT_TRUE(RunCommand("touch -d @" + std::to_string(now_s - 604900) + " '" +
                             log_dir_ + "/old.log'",
                         &out));
  ASSERT_TRUE(RunCommand("touch -d @" + std::to_string(now_s - 604000) + " '" +
                             log_dir_ + "/young.json'",
                         &out));
  auto manager = MakeManager(nullptr, true);
  EXPECT_FALSE(logsdk::FileExists(log_dir_ + "/old.log"));
  EXPECT_TRUE(logsdk::FileExists(log_dir_ + "/young.json"));
}

// The whole road against a python3 HTTPS endpoint on 127.0.0.1: three log
// files archived, posted in 16 KiB chunks with the five headers (the first
// answer a failure, so the first chunk goes twice); the reassembled archive
// passes unzip -t and holds the sources.
TEST_F(LogUploadJobManagerTest, ArchivePostedToHttpsEndpoint) {
  https_test_peer::TempDir peer_dir;
  https_test_peer::TestCa ca(peer_dir);
  std::string log;
  ASSERT_TRUE(ca.Make(&log)) << "openssl failed: " << log;
  ASSERT_TRUE(https_test_peer::ProgramExists("/usr/bin/unzip"))
      << "unzip is missing: run scripts/install_deps.sh --tests";
  https_test_peer::Child server;
  ASSERT_TRUE(server.Start(
      {"/usr/bin/python3",
       std::string(VEXO_LOGSDK_TEST_DIR) + "/src/upload_endpoint_server.py",
       ca.cert_file(), ca.key_file(), peer_dir.path(), "fail,ok"}));
  ASSERT_TRUE(server.WaitFor("READY ")) << server.Output();
  const std::string out = server.Output();
  const int port = std::stoi(out.substr(out.find("READY ") + 6));
  AsyncHttpClientFactory::SetDefaultCaFileForTesting(ca.ca_file());

  std::string big;
  for (int i = 0; i < 30000; ++i)
    big += std::to_string(i * 7919 % 100003) + ",";
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"2026-01-01_000000.log", "first log\n"},
      {"2026-01-02_000000.log", big},
      {"2026-01-03_000000.log", ""}};
  std::vector<std::string> files;
  for (const auto& s : sources) {
    dir_.Write("logs/rtc-sdk/" + s.first, s.second);
    files.push_back(log_dir_ + "/" + s.first);
  }
  auto manager = MakeManager(nullptr, false);
  manager->SetUploadUrl("https://localhost:" + std::to_string(port) +
                        "/upload");
  manager->SetDeviceId("device-9");
  manager->SetDeviceId("second");  // the first stays
  manager->SetJobParameters(77, 1, 16384);
  ASSERT_TRUE(manager->StartJob(77, files, true));
  manager->WaitForJobsForTesting();
  AsyncHttpClientFactory::SetDefaultCaFileForTesting("");

  std::vector<std::string> lines;
  std::istringstream in(peer_dir.Read("requests.log"));
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  ASSERT_GE(lines.size(), 3u) << peer_dir.Read("requests.log");
  EXPECT_NE(std::string::npos, lines[0].find("\"offset\": \"0\""));
  EXPECT_NE(std::string::npos, lines[1].find("\"offset\": \"0\""));
  EXPECT_NE(std::string::npos, lines[1].find("\"deviceId\": \"device-9\""));
  EXPECT_NE(std::string::npos, lines[1].find("\"jobId\": \"77\""));
  EXPECT_NE(std::string::npos, lines[1].find("\"code\": \"0\""));
  std::string archive;
  for (size_t i = 1; i < lines.size(); ++i)
    archive += peer_dir.Read("body_" + std::to_string(i) + ".bin");
  EXPECT_NE(std::string::npos,
            lines[1].find("\"totalSize\": \"" + std::to_string(archive.size()) +
                          "\""));
  EXPECT_EQ(16384u, peer_dir.Read("body_1.bin").size());
  peer_dir.Write("got.zip", archive);
  std::string unzip;
  ASSERT_TRUE(https_test_peer::Run(
      "/usr/bin/unzip -t '" + peer_dir.File("got.zip") + "'", &unzip))
      << unzip;
  ASSERT_TRUE(https_test_peer::Run("cd '" + peer_dir.path() +
                                       "' && mkdir x && cd x && "
                                       "/usr/bin/unzip -q ../got.zip",
                                   &unzip))
      << unzip;
  for (const auto& s : sources)
    EXPECT_EQ(s.second, peer_dir.Read("x/" + s.first)) << s.first;
  // Sources deleted as asked; the finished job left no files.
  EXPECT_TRUE(logsdk::ListDirectory(log_dir_, logsdk::kListFiles).empty());
}

}  // namespace
}  // namespace vexo
