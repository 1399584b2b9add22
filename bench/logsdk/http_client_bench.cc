// Requests per second and microseconds per request of the HTTP client over
// TLS to nginx on 127.0.0.1 (certificate of a test CA, verified), GET of a
// small file and POST of a 1 KiB body to nginx's echo, beside libcurl's easy
// interface doing the same requests in the same run (a new connection per
// request on both sides, as the client's HTTP/1.0 "Connection: close"
// requests have it).
#include <curl/curl.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "benchmark/benchmark.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"

namespace {

namespace peer = vexo::https_test_peer;

struct Peers {
  peer::TempDir dir;
  peer::TestCa ca{dir};
  peer::Nginx nginx{dir, ca};
  vexo::HttpIoThread io;
  std::string error;
  bool ok = false;
  Peers() {
    std::string log;
    if (!ca.Make(&log)) {
      error = "openssl: " + log;
      return;
    }
    if (!nginx.Start(&error))
      return;
    nginx.Serve("small.json", std::string(200, 'a'));
    io.Start();
    ok = true;
  }
  std::string Url(const std::string& path) const {
    return "https://localhost:" + std::to_string(nginx.tls_port()) + path;
  }
};

Peers& TestPeers() {
  static Peers* peers = new Peers();
  return *peers;
}

const std::string& Body1KiB() {
  static const std::string* body = new std::string(1024, 'b');
  return *body;
}

// One request through the client on the shared I/O thread; the status.
int32_t ClientRequest(Peers& peers, bool post) {
  vexo::AsyncHttpClientFactory factory;
  factory.SetCaFile(peers.ca.ca_file());
  std::unique_ptr<vexo::AsyncHttpClient> client = factory.Create(&peers.io);
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  int32_t status = 0;
  auto callback = [&](int32_t code, const std::string&) {
    std::lock_guard<std::mutex> lock(mutex);
    status = code;
    done = true;
    cv.notify_all();
  };
  if (post)
    client->Post(peers.Url("/echo/body"), Body1KiB(), callback, 10000);
  else
    client->Get(peers.Url("/small.json"), callback, 10000);
  {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return done; });
  }
  client->Stop();
  return status;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) {
  return size * count;
}

int32_t CurlRequest(Peers& peers, bool post) {
  CURL* curl = curl_easy_init();
  if (!curl)
    return -1;
  const std::string url = peers.Url(post ? "/echo/body" : "/small.json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, peers.ca.ca_file().c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardBody);
  struct curl_slist* headers = nullptr;
  if (post) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, Body1KiB().data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE,
                     static_cast<long>(Body1KiB().size()));
  }
  long status = -1;
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return static_cast<int32_t>(status);
}

void Run(benchmark::State& state, int32_t (*request)(Peers&, bool), bool post) {
  Peers& peers = TestPeers();
  if (!peers.ok) {
    state.SkipWithError(peers.error.c_str());
    return;
  }
  for (auto _ : state) {
    if (request(peers, post) != 200) {
      state.SkipWithError("request failed");
      return;
    }
  }
  state.counters["req_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["us_per_req"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 1e-6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ClientGetTls(benchmark::State& state) {
  Run(state, &ClientRequest, false);
}
void BM_CurlGetTls(benchmark::State& state) {
  Run(state, &CurlRequest, false);
}
void BM_ClientPost1KiBTls(benchmark::State& state) {
  Run(state, &ClientRequest, true);
}
void BM_CurlPost1KiBTls(benchmark::State& state) {
  Run(state, &CurlRequest, true);
}

BENCHMARK(BM_ClientGetTls)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CurlGetTls)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ClientPost1KiBTls)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CurlPost1KiBTls)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
