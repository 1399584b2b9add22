// The HTTP client against real peers on 127.0.0.1: nginx with a certificate
// of a test CA made at test time (statuses, downloads, echo of bodies and
// headers), the python3 raw peer for answers nginx will not send, and squid
// with Basic authentication for the CONNECT tunnel.
#include "rtc/util/logsdk/async_http_client.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"

namespace vexo {
namespace {

namespace peer = https_test_peer;

std::string CurrentThreadName() {
  char name[32] = {0};
  pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

struct PhaseRecord {
  int32_t phase;
  std::string detail;
};

// What one client reported, from whichever thread reported it.
class Recorder {
 public:
  HttpResultCallback Result() {
    return [this](int32_t code, const std::string& data) {
      std::lock_guard<std::mutex> lock(mutex_);
      codes_.push_back(code);
      data_.push_back(data);
      threads_.push_back(CurrentThreadName());
      cv_.notify_all();
    };
  }
  void Install(AsyncHttpClient* client) {
    client->SetPhaseCallback([this](const std::string&, int32_t phase, int64_t,
                                    const std::string& detail) {
      std::lock_guard<std::mutex> lock(mutex_);
      phases_.push_back({phase, detail});
    });
    client->SetProxyStateCallback([this](int32_t state) {
      std::lock_guard<std::mutex> lock(mutex_);
      proxy_states_.push_back(state);
      cv_.notify_all();
    });
  }
  // Waits for `count` results (bounded only so that a broken client cannot
  // hang the test; nothing is measured).
  bool Wait(size_t count = 1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(60),
                        [&] { return codes_.size() >= count; });
  }
  // Waits for a proxy state report (the failure state follows the result).
  bool WaitForProxyState(int32_t state) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (int32_t s : proxy_states_) {
        if (s == state)
          return true;
      }
      return false;
    });
  }
  size_t results() {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_.size();
  }
  int32_t code(size_t i = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_.at(i);
  }
  std::string data(size_t i = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_.at(i);
  }
  std::string thread(size_t i = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.at(i);
  }
  std::vector<int32_t> phase_ids() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int32_t> ids;
    for (const PhaseRecord& p : phases_)
      ids.push_back(p.phase);
    return ids;
  }
  std::vector<PhaseRecord> phases() {
    std::lock_guard<std::mutex> lock(mutex_);
    return phases_;
  }
  std::vector<int32_t> proxy_states() {
    std::lock_guard<std::mutex> lock(mutex_);
    return proxy_states_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int32_t> codes_;
  std::vector<std::string> data_;
  std::vector<std::string> threads_;
  std::vector<PhaseRecord> phases_;
  std::vector<int32_t> proxy_states_;
};

// One nginx, one raw peer and one squid for the whole suite.
class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new peer::TempDir();
    ca_ = new peer::TestCa(*dir_);
    std::string log;
    if (!ca_->Make(&log)) {
      *setup_error_ = "openssl could not make the test CA: " + log;
      return;
    }
    nginx_ = new peer::Nginx(*dir_, *ca_);
    if (!nginx_->Start(setup_error_))
      return;
    nginx_->Serve("hello.txt", "hello from nginx");
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
      big[i] = static_cast<char>((i * 7919) % 251);
    nginx_->Serve("big.bin", big);
    raw_ = new peer::RawHttpServer(*dir_, *ca_);
    if (!raw_->Start(
            {"foo", "badlen", "lowerlen", "len5hold", "noclose", "len0", "cut",
             "silent", "echo", "bighead", "garbage", "tlsnotls"},
            setup_error_))
      return;
    squid_ = new peer::Squid(*dir_);
    squid_->Start(true, setup_error_);
  }
  static void TearDownTestSuite() {
    delete squid_;
    delete raw_;
    delete nginx_;
    delete ca_;
    delete dir_;
  }
  void SetUp() override {
    ASSERT_TRUE(setup_error_->empty()) << *setup_error_;
    ClearCloudProxyList();
  }
  void TearDown() override { ClearCloudProxyList(); }

  // A client with its own thread, trusting the test CA.
  std::unique_ptr<AsyncHttpClient> Client() {
    AsyncHttpClientFactory factory;
    factory.SetCaFile(ca_->ca_file());
    return factory.Create();
  }
  static std::string Https(const std::string& path) {
    return "https://localhost:" + std::to_string(nginx_->tls_port()) + path;
  }
  static std::string Plain(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(nginx_->plain_port()) + path;
  }
  static std::string Raw(const std::string& role, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(raw_->port(role)) + path;
  }

  static peer::TempDir* dir_;
  static peer::TestCa* ca_;
  static peer::Nginx* nginx_;
  static peer::RawHttpServer* raw_;
  static peer::Squid* squid_;
  static std::string* setup_error_;
};

peer::TempDir* HttpClientTest::dir_ = nullptr;
peer::TestCa* HttpClientTest::ca_ = nullptr;
peer::Nginx* HttpClientTest::nginx_ = nullptr;
peer::RawHttpServer* HttpClientTest::raw_ = nullptr;
peer::Squid* HttpClientTest::squid_ = nullptr;
std::string* HttpClientTest::setup_error_ = new std::string();

// The gzip stream python's zlib makes with the client's parameters.
std::string PythonGzipHex(const std::string& text, const peer::TempDir& dir) {
  dir.Write("gzip_input.bin", text);
  std::string out;
  peer::Run(
      "/usr/bin/python3 -c \"import zlib,sys; c=zlib.compressobj(-1, "
      "zlib.DEFLATED, 31, 8, 0); d=open('" +
          dir.File("gzip_input.bin") +
          "','rb').read(); sys.stdout.write((c.compress(d)+c.flush())."
          "hex())\"",
      &out);
  return out;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(HttpRequestUrlTest, Table) {
  struct Case {
    const char* url;
    bool tls;
    const char* server;
    uint16_t port;
    const char* path;
  } cases[] = {
      {"https://api.example.com:8443/a?b=1", true, "api.example.com", 8443,
       "/a?b=1"},
      {"api.example.com", false, "api.example.com", 80, "/"},
      {"http://h:8x/p", false, "h", 80, "/p"},
      {"https://h:8x/p", true, "h", 443, "/p"},
      {"http://10.0.0.1/x/y", false, "10.0.0.1", 80, "/x/y"},
      {"HTTPS://h/p", false, "HTTPS", 80, "//h/p"},
      {"https://h:99999999999/", true, "h", 443, "/"},
      {"http://h:70000", false, "h", static_cast<uint16_t>(70000), "/"},
  };
  for (const Case& c : cases) {
    HttpRequestUrl url = ParseRequestUrl(c.url);
    EXPECT_EQ(c.tls, url.tls) << c.url;
    EXPECT_EQ(c.server, url.server) << c.url;
    EXPECT_EQ(c.port, url.port) << c.url;
    EXPECT_EQ(c.path, url.path) << c.url;
  }
}

TEST(HttpRequestTextTest, PostCompletesTheHeadersInNameOrder) {
  std::map<std::string, std::string> headers = {
      {"Accept", "*/*"}, {"Connection", "close"}, {"Host", "h"}};
  const std::string text = ComposeHttpRequest(true, "/p", "{}", true, &headers);
  const std::string gzip = GzipCompress("{}");
  EXPECT_EQ(
      "POST /p HTTP/1.0\r\nAccept: */*\r\nConnection: close\r\n"
      "Content-Encoding: gzip\r\nContent-Length: " +
          std::to_string(gzip.size()) +
          "\r\nContent-Type: application/json\r\nHost: h\r\n\r\n" + gzip,
      text);
  // A lower-case content-type is another name: the default still goes out.
  std::map<std::string, std::string> lower = {{"content-type", "text/plain"}};
  const std::string empty = ComposeHttpRequest(true, "/", "", false, &lower);
  EXPECT_NE(std::string::npos, empty.find("Content-Length: 0\r\n"));
  EXPECT_NE(std::string::npos,
            empty.find("Content-Type: application/json\r\n"));
  EXPECT_NE(std::string::npos, empty.find("content-type: text/plain\r\n"));
}

TEST(HttpPhaseNameTest, Names) {
  EXPECT_EQ("dns resolved", GetHttpPhaseName(0));
  EXPECT_EQ("tls handshaked", GetHttpPhaseName(2));
  EXPECT_EQ("proxy connnected", GetHttpPhaseName(10));
  EXPECT_EQ("proxy failed", GetHttpPhaseName(12));
  EXPECT_EQ("", GetHttpPhaseName(13));
  EXPECT_EQ("", GetHttpPhaseName(-1));
}

TEST(HttpCertificateRejectionTest, Table) {
  EXPECT_TRUE(IsCertificateRejection(
      167772294, "certificate verify failed, ssl error code: 20"));
  EXPECT_TRUE(IsCertificateRejection(1, "x, ssl error code: 62"));
  EXPECT_FALSE(IsCertificateRejection(1, "wrong version, ssl error code: 0"));
  EXPECT_FALSE(IsCertificateRejection(0, "resp code:407"));
  EXPECT_FALSE(IsCertificateRejection(111, "Connection refused"));
}

TEST_F(HttpClientTest, GzipMatchesPythonZlib) {
  for (const std::string& text :
       {std::string(), std::string("{\"a\":1}"), std::string(200000, 'x')}) {
    EXPECT_EQ(PythonGzipHex(text, *dir_), Hex(GzipCompress(text)))
        << text.size();
  }
}

TEST_F(HttpClientTest, NginxStatusesAndBodies) {
  struct Case {
    bool post;
    std::string url;
    int32_t code;
    std::string data;
  } cases[] = {
      {false, Https("/hello.txt"), 200, "hello from nginx"},
      {false, Plain("/hello.txt"), 200, "hello from nginx"},
      {false, Https("/status/404"), 404, "nope"},
      {true, Https("/status/500"), 500, "broken"},
      {true, Https("/echo/body"), 200, "{\"k\":\"v\"}"},
      {true, Plain("/echo/body"), 200, "{\"k\":\"v\"}"},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    auto client = Client();
    if (c.post)
      client->Post(c.url, "{\"k\":\"v\"}", recorder.Result(), 10000);
    else
      client->Get(c.url, recorder.Result(), 10000);
    ASSERT_TRUE(recorder.Wait()) << c.url;
    EXPECT_EQ(c.code, recorder.code()) << c.url << " " << recorder.data();
    EXPECT_EQ(c.data, recorder.data()) << c.url;
    // The kernel keeps the first 15 characters of a thread name.
    EXPECT_EQ(std::string("rtc_http_owned_thread").substr(0, 15),
              recorder.thread())
        << c.url;
    client->Stop();
  }
}

TEST_F(HttpClientTest, GzipPostReachesNginxAsPythonWouldCompressIt) {
  std::string body;
  for (int i = 0; i < 300; ++i)
    body += "{\"record\":" + std::to_string(i) + "},";
  Recorder recorder;
  auto client = Client();
  client->EnablePostGzip(true);
  client->Post(Https("/echo/body"), body, recorder.Result(), 10000);
  ASSERT_TRUE(recorder.Wait());
  ASSERT_EQ(200, recorder.code());
  EXPECT_EQ(PythonGzipHex(body, *dir_), Hex(recorder.data()));

  Recorder headers;
  auto second = Client();
  second->EnablePostGzip(true);
  second->SetHeader("X-Trace", "abc");
  second->Post(Https("/echo/headers"), body, headers.Result(), 10000);
  ASSERT_TRUE(headers.Wait());
  ASSERT_EQ(200, headers.code());
  const std::string text = headers.data();
  EXPECT_EQ(0u, text.find("POST /echo/headers HTTP/1.0\r\n")) << text;
  EXPECT_NE(std::string::npos, text.find("Content-Encoding: gzip\r\n"));
  EXPECT_NE(std::string::npos, text.find("Host: localhost\r\n")) << text;
  EXPECT_NE(std::string::npos, text.find("X-Trace: abc\r\n"));
}

TEST_F(HttpClientTest, RequestTextOnTheWireKeepsNameOrder) {
  Recorder recorder;
  auto client = Client();
  client->EnablePostGzip(true);
  client->Post(Raw("echo", "/p?q=1"), "{}", recorder.Result(), 10000);
  ASSERT_TRUE(recorder.Wait());
  ASSERT_EQ(200, recorder.code());
  const std::string gzip = GzipCompress("{}");
  EXPECT_EQ(
      "POST /p?q=1 HTTP/1.0\r\nAccept: */*\r\nConnection: close\r\n"
      "Content-Encoding: gzip\r\nContent-Length: " +
          std::to_string(gzip.size()) +
          "\r\nContent-Type: application/json\r\nHost: 127.0.0.1\r\n\r\n" +
          gzip,
      recorder.data());
}

TEST_F(HttpClientTest, PhasesOfPlainAndTlsRequests) {
  for (const std::string& url : {Plain("/hello.txt"), Https("/hello.txt")}) {
    Recorder recorder;
    auto client = Client();
    recorder.Install(client.get());
    client->Get(url, recorder.Result(), 10000);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_EQ(200, recorder.code());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), recorder.phase_ids())
        << url;
    const std::vector<PhaseRecord> phases = recorder.phases();
    ASSERT_FALSE(phases.empty());
    EXPECT_NE(std::string::npos, phases[0].detail.find("127.0.0.1:"));
    EXPECT_EQ(';', phases[0].detail.back());
    client->Stop();
  }
}

TEST_F(HttpClientTest, DottedAddressReportsItsLookupBeforeReturning) {
  Recorder recorder;
  auto client = Client();
  recorder.Install(client.get());
  client->Get(Plain("/hello.txt"), recorder.Result(), 10000);
  const std::vector<PhaseRecord> early = recorder.phases();
  ASSERT_FALSE(early.empty());
  EXPECT_EQ(0, early[0].phase);
  EXPECT_EQ("127.0.0.1:" + std::to_string(nginx_->plain_port()) + ";",
            early[0].detail);
  ASSERT_TRUE(recorder.Wait());
  client->Stop();
}

TEST_F(HttpClientTest, SharedIoThreadRunsTheCallbacks) {
  HttpIoThread io;
  ASSERT_TRUE(io.Start());
  ASSERT_TRUE(io.Start());
  AsyncHttpClientFactory factory;
  factory.SetCaFile(ca_->ca_file());
  {
    Recorder recorder;
    auto client = factory.Create(&io);
    client->Get(Https("/hello.txt"), recorder.Result(), 10000);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_EQ(200, recorder.code());
    EXPECT_EQ("rtc_http_thread", recorder.thread());
    client->Stop();
  }
  io.Stop();
  io.Stop();
  EXPECT_FALSE(io.GetIoContext());
  // A fresh context after a restart.
  ASSERT_TRUE(io.Start());
  Recorder again;
  auto client = factory.Create(&io);
  client->Get(Plain("/hello.txt"), again.Result(), 10000);
  ASSERT_TRUE(again.Wait());
  EXPECT_EQ(200, again.code());
  client->Stop();
  client.reset();
  io.Stop();
}

TEST_F(HttpClientTest, TlsRefusesUntrustedCertificateAndWrongHost) {
  {
    Recorder recorder;
    auto client = AsyncHttpClientFactory().Create();
    client->Get(Https("/hello.txt"), recorder.Result(), 10000);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_GT(recorder.code(), 0);
    // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    EXPECT_NE(std::string::npos, recorder.data().find(", ssl error code: 20"))
        << recorder.data();
    EXPECT_TRUE(IsCertificateRejection(recorder.code(), recorder.data()));
  }
  {
    Recorder recorder;
    auto client = Client();
    // The certificate names localhost only.
    client->Get("https://127.0.0.1:" + std::to_string(nginx_->tls_port()) +
                    "/hello.txt",
                "other.example", recorder.Result(), 10000);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_GT(recorder.code(), 0);
    // X509_V_ERR_HOSTNAME_MISMATCH
    EXPECT_NE(std::string::npos, recorder.data().find(", ssl error code: 62"))
        << recorder.data();
  }
  {
    // The address form with the right name passes.
    Recorder recorder;
    auto client = Client();
    client->Get("https://127.0.0.1:" + std::to_string(nginx_->tls_port()) +
                    "/hello.txt",
                "localhost", recorder.Result(), 10000);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_EQ(200, recorder.code()) << recorder.data();
  }
}

TEST_F(HttpClientTest, AnswersNginxWillNotSend) {
  struct Case {
    const char* role;
    int32_t code;
    std::string data;
  } cases[] = {
      {"foo", kHttpResultBadResponse,
       "AsyncHttpClientImpl::HandleReadStatusLine, invalid: FOO"},
      {"badlen", kHttpResultBadResponse, "Content-Length: abc\r"},
      {"lowerlen", 200, "hello world"},
      {"len5hold", 200, "hello"},
      {"noclose", 200, "abcdef"},
      {"len0", 200, ""},
      {"cut", 200, "abc"},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    auto client = Client();
    client->Get(Raw(c.role, "/"), recorder.Result(), 10000);
    ASSERT_TRUE(recorder.Wait()) << c.role;
    EXPECT_EQ(c.code, recorder.code()) << c.role;
    EXPECT_EQ(c.data, recorder.data()) << c.role;
    client->Stop();
  }
  Recorder big;
  auto client = Client();
  client->Get(Raw("bighead", "/"), big.Result(), 10000);
  ASSERT_TRUE(big.Wait());
  EXPECT_EQ(kHttpResultBadResponse, big.code());
  client->Stop();
}

TEST_F(HttpClientTest, TlsEndWithoutCloseNotifyEndsTheBody) {
  Recorder recorder;
  auto client = Client();
  client->Get(
      "https://localhost:" + std::to_string(raw_->port("tlsnotls")) + "/",
      recorder.Result(), 10000);
  ASSERT_TRUE(recorder.Wait());
  EXPECT_EQ(200, recorder.code()) << recorder.data();
  EXPECT_EQ("secure", recorder.data());
}

TEST_F(HttpClientTest, RefusalsArriveBeforeTheOperationReturns) {
  struct Case {
    const char* name;
    std::function<void(AsyncHttpClient*, HttpResultCallback)> start;
  } cases[] = {
      {"empty url",
       [](AsyncHttpClient* c, HttpResultCallback cb) { c->Get("", cb, 100); }},
      {"zero timeout",
       [](AsyncHttpClient* c, HttpResultCallback cb) {
         c->Get("http://127.0.0.1/", cb, 0);
       }},
      {"line break in url",
       [](AsyncHttpClient* c, HttpResultCallback cb) {
         c->Post("http://127.0.0.1/a\r\nX-Evil: 1", "", cb, 100);
       }},
      {"empty host",
       [](AsyncHttpClient* c, HttpResultCallback cb) {
         c->Post("http://127.0.0.1/", "", "", cb, 100);
       }},
      {"line break in host",
       [](AsyncHttpClient* c, HttpResultCallback cb) {
         c->Get("http://127.0.0.1/", "h\r\nX: 1", cb, 100);
       }},
      {"line break in header",
       [](AsyncHttpClient* c, HttpResultCallback cb) {
         c->SetHeader("X-Ok", "a\r\nX-Evil: 1");
         c->Get("http://127.0.0.1/", cb, 100);
       }},
      {"empty file path",
       [](AsyncHttpClient* c, HttpResultCallback cb) {
         c->Download("http://127.0.0.1/", "", cb, 100);
       }},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    auto client = Client();
    c.start(client.get(), recorder.Result());
    ASSERT_EQ(1u, recorder.results()) << c.name;
    EXPECT_EQ(kHttpResultInvalidParam, recorder.code()) << c.name;
    EXPECT_EQ("Invalid param", recorder.data()) << c.name;
  }
}

TEST_F(HttpClientTest, SecondRequestIsRefusedAndStopSilencesTheFirst) {
  Recorder first;
  Recorder second;
  auto client = Client();
  client->Post(Raw("silent", "/"), "{}", first.Result(), 20000);
  client->Post(Raw("silent", "/"), "{}", second.Result(), 20000);
  ASSERT_EQ(1u, second.results());
  EXPECT_EQ(kHttpResultAlreadyStarted, second.code());
  EXPECT_EQ("Already started", second.data());
  EXPECT_EQ(0u, first.results());
  client->Stop();

  // A witness with the same short timeout, started after the stopped one:
  // once it timed out, the stopped request's timer would have fired too.
  Recorder stopped;
  auto quiet = Client();
  quiet->Get(Raw("silent", "/"), stopped.Result(), 300);
  quiet->Stop();
  Recorder witness;
  auto clock = Client();
  clock->Get(Raw("silent", "/"), witness.Result(), 300);
  ASSERT_TRUE(witness.Wait());
  EXPECT_EQ(kHttpResultTimeout, witness.code());
  EXPECT_EQ("Async http client timeout!\n", witness.data());
  clock->Stop();
  EXPECT_EQ(0u, stopped.results());
  EXPECT_EQ(0u, first.results());
}

TEST_F(HttpClientTest, NothingIsReportedAfterTheResult) {
  Recorder recorder;
  auto client = Client();
  client->Get(Plain("/hello.txt"), recorder.Result(), 10000);
  ASSERT_TRUE(recorder.Wait());
  Recorder later;
  client->Get(Plain("/hello.txt"), later.Result(), 10000);
  client->Stop();
  client.reset();
  EXPECT_EQ(0u, later.results());
  EXPECT_EQ(1u, recorder.results());
}

TEST_F(HttpClientTest, UnresolvableHostGivesTheResolverReason) {
  Recorder recorder;
  auto client = Client();
  client->Get("http://no-such-host.invalid/", recorder.Result(), 20000);
  ASSERT_TRUE(recorder.Wait());
  EXPECT_EQ(kHttpResultResolveFailed, recorder.code());
  EXPECT_EQ(0u, recorder.data().find("Host resolve failed, code: "))
      << recorder.data();
}

TEST_F(HttpClientTest, Downloads) {
  const std::string folder =
      dir_->File("downloads_" + std::to_string(getpid()));
  peer::Run("mkdir -p '" + folder + "'");
  {
    Recorder recorder;
    auto client = Client();
    const std::string target = folder + "/big.bin";
    client->Download(Https("/big.bin"), target, recorder.Result(), 20000);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_EQ(200, recorder.code());
    EXPECT_EQ("", recorder.data());
    EXPECT_EQ(300000u, client->GetContentLength());
    EXPECT_TRUE(FileExists(target));
    EXPECT_FALSE(FileExists(target + ".tmp"));
    peer::TempDir* d = dir_;
    EXPECT_EQ(d->Read("www/big.bin"),
              d->Read(target.substr(d->path().size() + 1)));
  }
  {
    Recorder recorder;
    auto client = Client();
    const std::string target = folder + "/missing.bin";
    client->Download(Https("/status/404"), target, recorder.Result(), 20000);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_EQ(404, recorder.code());
    EXPECT_FALSE(FileExists(target));
    EXPECT_FALSE(FileExists(target + ".tmp"));
  }
  {
    // An existing target is refused at once and left as it was.
    const std::string target = folder + "/big.bin";
    Recorder recorder;
    auto client = Client();
    client->Download(Https("/hello.txt"), target, recorder.Result(), 20000);
    ASSERT_EQ(1u, recorder.results());
    EXPECT_EQ(kHttpResultFileExists, recorder.code());
    EXPECT_EQ("file already exist, file: " + target, recorder.data());
    EXPECT_EQ(dir_->Read("www/big.bin"),
              dir_->Read(target.substr(dir_->path().size() + 1)));
  }
  {
    Recorder recorder;
    auto client = Client();
    const std::string target = folder + "/no/such/folder.bin";
    client->Download(Https("/hello.txt"), target, recorder.Result(), 20000);
    ASSERT_EQ(1u, recorder.results());
    EXPECT_EQ(kHttpResultCreateFileFailed, recorder.code());
    EXPECT_EQ("create file failed, file: " + target + ".tmp", recorder.data());
  }
  {
    // The adapter destroyed while its download waits: no result, no target,
    // the temporary file stays.
    Recorder recorder;
    const std::string target = folder + "/pending.bin";
    auto adapter = HttpClientAdapterFactory().Create();
    adapter->Download(Raw("silent", "/"), target, recorder.Result(), 20000);
    adapter.reset();
    EXPECT_EQ(0u, recorder.results());
    EXPECT_FALSE(FileExists(target));
    EXPECT_TRUE(FileExists(target + ".tmp"));
  }
}

TEST_F(HttpClientTest, PieceModeHandsOverTheBodyAsItArrives) {
  Recorder recorder;
  auto client = Client();
  client->SetResponseMode(1);
  client->Get(Https("/big.bin"), recorder.Result(), 20000);
  // Pieces, then the completion with an empty body.
  std::string body;
  for (size_t i = 0;; ++i) {
    ASSERT_TRUE(recorder.Wait(i + 1));
    if (recorder.code(i) != kHttpResultPiece) {
      EXPECT_EQ(200, recorder.code(i));
      EXPECT_EQ("", recorder.data(i));
      break;
    }
    body += recorder.data(i);
  }
  EXPECT_EQ(dir_->Read("www/big.bin"), body);
}

TEST_F(HttpClientTest, CloudProxyRotationMovesOnFailures) {
  const uint16_t port = static_cast<uint16_t>(nginx_->plain_port());
  SetCloudProxyList({"127.0.0.1", "127.0.0.1", "127.0.0.1"},
                    {port, port, port});
  auto request = [&](const std::string& path) {
    Recorder recorder;
    auto client = Client();
    // The URL's server is never contacted: the relay is.
    client->Get("http://unreachable.invalid" + path, recorder.Result(), 10000);
    EXPECT_TRUE(recorder.Wait());
    client->Stop();
    return recorder.code();
  };
  EXPECT_EQ(404, request("/status/404"));
  EXPECT_EQ(404, request("/status/404"));
  ASSERT_EQ(2u, GetCloudProxyIndex());
  EXPECT_EQ(200, request("/hello.txt"));
  EXPECT_EQ(2u, GetCloudProxyIndex());
  EXPECT_EQ(404, request("/status/404"));
  EXPECT_EQ(0u, GetCloudProxyIndex());
  ClearCloudProxyList();
  EXPECT_EQ(0u, GetCloudProxyIndex());
}

TEST_F(HttpClientTest, ProxyTunnelPhasesAndStates) {
  EngineProxyInfo proxy;
  proxy.type = kRtcProxyTypeHttps;
  proxy.host = "127.0.0.1";
  proxy.port = squid_->port();
  proxy.user_name = "alice";
  proxy.password = "wonderland";
  {
    Recorder recorder;
    auto client = Client();
    recorder.Install(client.get());
    client->SetProxyInfo(proxy);
    client->Get(Https("/hello.txt"), recorder.Result(), 20000);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_EQ(200, recorder.code()) << recorder.data();
    EXPECT_EQ("hello from nginx", recorder.data());
    EXPECT_EQ((std::vector<int32_t>{9, 10, 11, 1, 2, 3, 4}),
              recorder.phase_ids());
    EXPECT_EQ((std::vector<int32_t>{0, 1}), recorder.proxy_states());
    client->Stop();
  }
  {
    EngineProxyInfo wrong = proxy;
    wrong.password = "not-the-password";
    Recorder recorder;
    auto client = Client();
    recorder.Install(client.get());
    client->SetProxyInfo(wrong);
    client->Get(Https("/hello.txt"), recorder.Result(), 20000);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_EQ(0, recorder.code());
    EXPECT_EQ("resp code:407", recorder.data());
    const std::vector<int32_t> phases = recorder.phase_ids();
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(12, phases.back());
    ASSERT_TRUE(recorder.WaitForProxyState(kHttpProxyStateFailed));
    client->Stop();
    EXPECT_EQ((std::vector<int32_t>{0, 2}), recorder.proxy_states());
  }
  {
    // Socks5 settings connect directly: no proxy phase.
    EngineProxyInfo socks = proxy;
    socks.type = kRtcProxyTypeSocks5;
    Recorder recorder;
    auto client = Client();
    recorder.Install(client.get());
    client->SetProxyInfo(socks);
    client->Get(Https("/hello.txt"), recorder.Result(), 20000);
    ASSERT_TRUE(recorder.Wait());
    EXPECT_EQ(200, recorder.code());
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), recorder.phase_ids());
  }
}

TEST_F(HttpClientTest, BrokenProxies) {
  struct Case {
    std::string host;
    int port;
    int32_t timeout_ms;
    int32_t code;
    std::string data_prefix;
  } cases[] = {
      // Garbage instead of a status line.
      {"127.0.0.1", raw_->port("garbage"), 20000, 0, "resp code:0"},
      // Silence: half the request's timeout.
      {"127.0.0.1", raw_->port("silent"), 400, kHttpResultTimeout,
       "proxy timeout"},
      // A bracketed IPv6 literal is looked up bare (nothing listens there).
      {"[::1]", squid_->port(), 20000, -1, "connect err: "},
  };
  for (const Case& c : cases) {
    EngineProxyInfo proxy;
    proxy.type = kRtcProxyTypeHttp;
    proxy.host = c.host;
    proxy.port = c.port;
    Recorder recorder;
    auto client = Client();
    recorder.Install(client.get());
    client->SetProxyInfo(proxy);
    client->Get(Https("/hello.txt"), recorder.Result(), c.timeout_ms);
    ASSERT_TRUE(recorder.Wait()) << c.host;
    if (c.code != -1) {
      EXPECT_EQ(c.code, recorder.code()) << c.host;
    }
    EXPECT_EQ(0u, recorder.data().find(c.data_prefix))
        << c.host << ": " << recorder.data();
    ASSERT_TRUE(recorder.WaitForProxyState(kHttpProxyStateFailed));
    client->Stop();
    client.reset();
    const std::vector<PhaseRecord> phases = recorder.phases();
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(12, phases.back().phase);
    EXPECT_EQ(recorder.data(), phases.back().detail);
    if (c.host == "[::1]") {
      EXPECT_EQ(9, phases.front().phase);
      EXPECT_EQ("[::1]", phases.front().detail);
    }
    const std::vector<int32_t> states = recorder.proxy_states();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(2, states.back()) << c.host;
  }
}

// An https:// URL through a relay that does not listen on 443 still goes
// over TLS (never in plain text), checked against the URL's host.
TEST_F(HttpClientTest, CloudProxyKeepsTlsForHttpsUrls) {
  SetCloudProxyList({"127.0.0.1"}, {static_cast<uint16_t>(nginx_->tls_port())});
  Recorder recorder;
  auto client = Client();
  client->Get("https://localhost/hello.txt", recorder.Result(), 10000);
  ASSERT_TRUE(recorder.Wait());
  EXPECT_EQ(200, recorder.code()) << recorder.data();
  EXPECT_EQ("hello from nginx", recorder.data());
}

// A relay on port 443 speaks TLS also for an http:// URL. Port 443 needs a
// network namespace of the test's own: the test runs itself again under
// "unshare -rn" (a user and network namespace with only a loopback), where
// nginx may listen on 443.
TEST(HttpClientNamespaceTest, RelayOnPort443IsTls) {
  if (getenv("VEXO_HTTP_NETNS_INNER") == nullptr) {
    if (!peer::ProgramExists("/usr/bin/unshare"))
      FAIL() << "unshare is missing (util-linux)";
    char self[4096] = {0};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(n, 0);
    std::string out;
    const bool ok = peer::Run(
        "VEXO_HTTP_NETNS_INNER=1 /usr/bin/unshare -rn /bin/sh -c "
        "'ip link set lo up 2>/dev/null || true; exec \"" +
            std::string(self) +
            "\" --gtest_filter=HttpClientNamespaceTest.RelayOnPort443IsTls'",
        &out);
    EXPECT_TRUE(ok) << out;
    EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test")) << out;
    return;
  }
  peer::TempDir dir;
  peer::TestCa ca(dir);
  std::string error;
  ASSERT_TRUE(ca.Make(&error)) << error;
  peer::Nginx nginx(dir, ca);
  ASSERT_TRUE(nginx.Start(&error, 443)) << error;
  nginx.Serve("hello.txt", "hello over 443");
  SetCloudProxyList({"127.0.0.1"}, {443});
  Recorder recorder;
  AsyncHttpClientFactory factory;
  factory.SetCaFile(ca.ca_file());
  auto client = factory.Create();
  client->Get("http://localhost/hello.txt", recorder.Result(), 10000);
  ASSERT_TRUE(recorder.Wait());
  EXPECT_EQ(200, recorder.code()) << recorder.data();
  EXPECT_EQ("hello over 443", recorder.data());
  client->Stop();
  ClearCloudProxyList();
}

}  // namespace
}  // namespace vexo
