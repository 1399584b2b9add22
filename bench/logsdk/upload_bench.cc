// The log upload road on 127.0.0.1:
// - records per second from the record stores through UploadService to a
//   python3-websockets report server acknowledging every message, beside a
//   websocket client with no service around it (WebSocketClient, the thin
//   websocketpp wrapper) sending the same frames to the same server;
// - MB/s of archiving and posting a 19 MiB log directory in 1 MiB chunks
//   through LogUploadJobManager to a python3 HTTPS endpoint.
// The service paces itself (SendIntervalMs between batches of
// RecordsPerBatch); its figure is that pace, not the wire's.
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>

#include "benchmark/benchmark.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_upload_job_manager.h"
#include "rtc/util/logsdk/src/record_writer_set.h"
#include "rtc/util/logsdk/src/upload_service.h"
#include "rtc/util/logsdk/src/websocket_client.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"
#include "tests/rtc/util/logsdk/src/report_server_peer.h"

namespace {

using vexo::report_server_peer::ReportServer;

constexpr int kBatch = 300;
constexpr size_t kRecord = 200;

struct Peers {
  vexo::https_test_peer::TempDir dir;
  vexo::https_test_peer::TestCa ca{dir};
  ReportServer server;
  bool ok = false;
  Peers() {
    setenv("REPORT_QUIET", "1", 1);
    setenv("HOME", dir.path().c_str(), 1);
    std::string log;
    if (!ca.Make(&log))
      return;
    ok = server.Start(ca, "dev-1", 0, 0, &log);
    vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting(ca.ca_file());
    vexo::LogSdkEnv::Instance().SetRootDir(dir.path() + "/root/");
    vexo::LogSdkEnv::Instance().SetLogPath(dir.path() + "/logs");
    vexo::LogSdkEnv::Instance().SetReportUrl(
        "wss://localhost:" + std::to_string(server.port()) + "/report");
  }
};

Peers& TestPeers() {
  static Peers* peers = new Peers();
  return *peers;
}

void BM_UploadServiceRecords(benchmark::State& state) {
  Peers& peers = TestPeers();
  if (!peers.ok) {
    state.SkipWithError("report server did not start");
    return;
  }
  vexo::RecordWriterSet writers;
  vexo::UploadService service;
  service.SendCommon("dev-1", "common");
  service.SetKeepRunning(true);
  service.Start();
  service.SendNow();
  const std::string record(kRecord, 'r');
  int sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      writers.Write(1, record);
    sent += kBatch;
    if (!peers.server.WaitFor("ACKED " + std::to_string(sent) + "\n")) {
      state.SkipWithError("records not acknowledged");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  service.Stop();
}
BENCHMARK(BM_UploadServiceRecords)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_BareWebSocketFrames(benchmark::State& state) {
  Peers& peers = TestPeers();
  if (!peers.ok) {
    state.SkipWithError("report server did not start");
    return;
  }
  vexo::WebSocketClient client;
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  uint32_t acked = 0;
  client.SetOpenCallback([&](int32_t) {
    std::lock_guard<std::mutex> lock(mutex);
    open = true;
    cv.notify_all();
  });
  client.SetMessageCallback([&](int32_t, const std::string& m) {
    std::vector<vexo::UploadFrame> frames;
    vexo::ReadUploadFrames(m, &frames);
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& f : frames)
      acked = f.id;
    cv.notify_all();
  });
  client.AddHeader("random", "12345");
  client.AddHeader("msg", vexo::logsdk::Md5Hex("12345dev-1"));
  client.Connect(vexo::LogSdkEnv::Instance().ReportUrl());
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return open; })) {
      state.SkipWithError("no connection");
      return;
    }
  }
  const std::string record(kRecord, 'r');
  uint32_t id = 1;
  for (auto _ : state) {
    // Batches of 30 frames per message, as the service builds them.
    for (int i = 0; i < kBatch; i += 30) {
      std::string message;
      for (int j = 0; j < 30; ++j)
        message += vexo::BuildUploadFrame(id++, 2, record);
      client.Send(message);
    }
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(10),
                [&] { return acked >= id - 1; });
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  client.Close("");
}
BENCHMARK(BM_BareWebSocketFrames)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_ArchiveAndPostLogDirectory(benchmark::State& state) {
  Peers& peers = TestPeers();
  vexo::https_test_peer::Child endpoint;
  if (!endpoint.Start(
          {"/usr/bin/python3",
           std::string(VEXO_LOGSDK_TEST_DIR) + "/src/upload_endpoint_server.py",
           peers.ca.cert_file(), peers.ca.key_file(), peers.dir.path(),
           "ok"}) ||
      !endpoint.WaitFor("READY ")) {
    state.SkipWithError("upload endpoint did not start");
    return;
  }
  const std::string out = endpoint.Output();
  const int port = std::stoi(out.substr(out.find("READY ") + 6));
  const std::string log_dir = vexo::LogSdkEnv::Instance().LogDir();
  vexo::logsdk::MakeDirectories(log_dir);
  std::mt19937 random(7);
  std::vector<std::string> files;
  const size_t kFileSize = 19 * 1048576 / 19;
  for (int i = 0; i < 19; ++i) {
    std::string octets(kFileSize, '\0');
    for (char& c : octets)
      c = static_cast<char>(random());
    const std::string path = log_dir + "/bench_" + std::to_string(i) + ".log";
    FILE* f = fopen(path.c_str(), "wb");
    if (f) {
      fwrite(octets.data(), 1, octets.size(), f);
      fclose(f);
    }
    files.push_back(path);
  }
  uint32_t job = 1;
  for (auto _ : state) {
    vexo::LogUploadJobManager manager(nullptr, nullptr, false);
    manager.SetPauseForTesting([](int) {});
    manager.SetUploadUrl("https://localhost:" + std::to_string(port) +
                         "/upload");
    manager.SetJobParameters(job, 1, 1048576);
    manager.StartJob(static_cast<int32_t>(job++), files, false);
    manager.WaitForJobsForTesting();
  }
  state.SetBytesProcessed(state.iterations() * 19 * kFileSize);
}
BENCHMARK(BM_ArchiveAndPostLogDirectory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
