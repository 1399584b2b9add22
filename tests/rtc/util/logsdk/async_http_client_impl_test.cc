// The HTTP client against real peers on 127.0.0.1: the python3 HTTPS server
// with a certificate of a test CA made at test time, and squid for the
// CONNECT tunnel.
#include "rtc/util/logsdk/async_http_client_impl.h"

#include <pthread.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "gtest/gtest.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "tests/rtc/util/logsdk/https_test_peer.h"

namespace vexo {
namespace {

namespace peer = https_test_peer;

constexpr char kHttpClientTestAnswer[] =
    "{\"clientTimeoutConfig\":{\"get_config_timeout\":4000}}";

// What one request reported, filled on the I/O thread.
class HttpClientTestRecorder {
 public:
  AsyncHttpClientImpl::ResponseCallback OnResponse() {
    return [this](int32_t code, const std::string& body) {
      std::lock_guard<std::mutex> lock(mutex_);
      code_ = code;
      body_ = body;
      ++responses_;
      cv_.notify_all();
    };
  }
  void Install(AsyncHttpClientImpl* client) {
    client->SetTransportEventCallback(
        [this](int32_t, int32_t event, int64_t, const std::string&) {
          std::lock_guard<std::mutex> lock(mutex_);
          events_.push_back(event);
        });
    client->SetProxyStateCallback([this](int32_t state) {
      std::lock_guard<std::mutex> lock(mutex_);
      proxy_states_.push_back(state);
    });
  }
  // Waits for the answer (bounded, only so a broken client cannot hang the
  // test; nothing is measured).
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(60),
                        [this] { return responses_ > 0; });
  }
  int32_t code() {
    std::lock_guard<std::mutex> lock(mutex_);
    return code_;
  }
  std::string body() {
    std::lock_guard<std::mutex> lock(mutex_);
    return body_;
  }
  int responses() {
    std::lock_guard<std::mutex> lock(mutex_);
    return responses_;
  }
  std::vector<int32_t> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<int32_t> proxy_states() {
    std::lock_guard<std::mutex> lock(mutex_);
    return proxy_states_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int32_t code_ = 0;
  std::string body_;
  int responses_ = 0;
  std::vector<int32_t> events_;
  std::vector<int32_t> proxy_states_;
};

// Runs a task on the I/O thread and waits for it: everything posted before
// it has run.
void HttpClientTestDrain(HttpIoThread* thread) {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  boost::asio::post(*thread->context(), [&] {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex);
  cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
}

class AsyncHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    std::string log;
    ASSERT_TRUE(ca_.Make(&log)) << "openssl failed: " << log;
    dir_.Write("answer.json", kHttpClientTestAnswer);
    std::string error;
    ASSERT_TRUE(
        server_.Start({"ok=" + dir_.File("answer.json"), "notfound", "badjson",
                       "chunked=" + dir_.File("answer.json"), "slow"},
                      &error))
        << error;
    factory_.SetCaFile(ca_.ca_file());
    io_.Start();
  }
  void TearDown() override { io_.Stop(); }

  std::string Url(size_t role, const std::string& host = "localhost") {
    return "https://" + host + ":" + std::to_string(server_.port(role)) +
           "/decision/v1/multi";
  }

  // Posts and waits for the answer.
  void PostAndWait(AsyncHttpClientImpl* client,
                   const std::string& url,
                   HttpClientTestRecorder* recorder,
                   int32_t timeout_ms = 20000) {
    recorder->Install(client);
    client->Post(url, "{\"hello\":1}", recorder->OnResponse(), timeout_ms);
    ASSERT_TRUE(recorder->Wait());
  }

  peer::TempDir dir_;
  peer::TestCa ca_{dir_};
  peer::HttpsServer server_{dir_, ca_};
  HttpClientFactory factory_;
  HttpIoThread io_;
};

TEST_F(AsyncHttpClientTest, PostsOverVerifiedTlsAndReportsEveryStep) {
  auto client = factory_.Create(&io_);
  HttpClientTestRecorder recorder;
  PostAndWait(client.get(), Url(0), &recorder);
  EXPECT_EQ(200, recorder.code());
  EXPECT_EQ(kHttpClientTestAnswer, recorder.body());
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), recorder.events());
  EXPECT_TRUE(recorder.proxy_states().empty());
  std::string requests = server_.requests();
  EXPECT_NE(std::string::npos,
            requests.find("\"path\": \"/decision/v1/multi\""))
      << requests;
  EXPECT_NE(std::string::npos, requests.find("{\\\"hello\\\":1}")) << requests;
  EXPECT_NE(std::string::npos, requests.find("\"host\": \"localhost:" +
                                             std::to_string(server_.port(0))))
      << requests;
}

TEST_F(AsyncHttpClientTest, AnswersOfEachKindReachTheCallback) {
  struct Case {
    size_t role;
    int32_t code;
    std::string body;
  } cases[] = {
      {1, 404, "no such page"},
      {2, 200, "this is { not json"},
      {3, 200, kHttpClientTestAnswer},  // chunked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    auto client = factory_.Create(&io_);
    HttpClientTestRecorder recorder;
    PostAndWait(client.get(), Url(c.role), &recorder);
    EXPECT_EQ(c.code, recorder.code());
    EXPECT_EQ(c.body, recorder.body());
  }
}

TEST_F(AsyncHttpClientTest, UntrustedCertificateIsRefused) {
  // No CA file: the system store does not know the test CA.
  HttpClientFactory plain;
  auto client = plain.Create(&io_);
  HttpClientTestRecorder recorder;
  PostAndWait(client.get(), Url(0), &recorder);
  EXPECT_EQ(kHttpErrorTls, recorder.code());
  // The chain's verification error, not only OpenSSL's generic text.
  EXPECT_NE(std::string::npos,
            recorder.body().find("certificate not trusted: unable to get "
                                 "local issuer certificate"))
      << recorder.body();
  EXPECT_TRUE(IsCertificateRejection(recorder.code(), recorder.body()));
  EXPECT_EQ(std::string::npos, server_.requests().find("hello"));
}

TEST_F(AsyncHttpClientTest, CertificateOfAnotherNameIsRefused) {
  // The certificate names "localhost" only; 127.0.0.1 is the same server
  // under a name the certificate does not carry.
  auto client = factory_.Create(&io_);
  HttpClientTestRecorder recorder;
  PostAndWait(client.get(), Url(0, "127.0.0.1"), &recorder);
  EXPECT_EQ(kHttpErrorTls, recorder.code());
  EXPECT_NE(
      std::string::npos,
      recorder.body().find("certificate does not match the host \"127.0.0.1\""))
      << recorder.body();
  EXPECT_TRUE(IsCertificateRejection(recorder.code(), recorder.body()));
  EXPECT_EQ(std::string::npos, server_.requests().find("hello"));
}

// Only a refused certificate counts as one: other TLS failures and other
// codes that mention a certificate do not.
TEST(CertificateRejectionTest, OnlyTheCertificateCausesCount) {
  const struct {
    int32_t code;
    const char* message;
    bool rejection;
  } cases[] = {
      {kHttpErrorTls,
       "TLS handshake failed: certificate verify failed (certificate not "
       "trusted: self-signed certificate (depth 0, CN=x))",
       true},
      {kHttpErrorTls,
       "TLS handshake failed: certificate verify failed (certificate does not "
       "match the host \"a.test\")",
       true},
      {kHttpErrorTls, "TLS handshake failed: wrong version number", false},
      {kHttpErrorTls, "cannot read the CA file: No such file", false},
      {kHttpErrorConnect, "certificate not trusted: ", false},
      {200, "certificate not trusted: ", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.rejection, IsCertificateRejection(c.code, c.message))
        << c.code << " " << c.message;
}

// Attempts that fail the same way log their cause as a warning once; after
// a handshake that succeeds, the next failure is news again.
TEST_F(AsyncHttpClientTest, TlsFailureCauseIsLoggedOncePerSeries) {
  std::mutex mutex;
  std::vector<std::pair<int32_t, std::string>> logged;
  const int32_t min_severity = GetEngineLogMinSeverity();
  SetEngineLogMinSeverity(kEngineLogDebug);
  SetEngineLogSink([&](int32_t severity, const std::string& tag,
                       const SourceLocation&, const std::string&,
                       const std::string& text) {
    if (tag != "Http" || text.find("TLS handshake failed") == std::string::npos)
      return;
    std::lock_guard<std::mutex> lock(mutex);
    logged.emplace_back(severity, text);
  });
  HttpClientFactory untrusting;
  auto attempt = [&](HttpClientFactory* factory, int32_t code) {
    auto client = factory->Create(&io_);
    HttpClientTestRecorder recorder;
    PostAndWait(client.get(), Url(0), &recorder);
    EXPECT_EQ(code, recorder.code()) << recorder.body();
  };
  attempt(&untrusting, kHttpErrorTls);
  attempt(&untrusting, kHttpErrorTls);
  attempt(&untrusting, kHttpErrorTls);
  attempt(&factory_, 200);
  attempt(&untrusting, kHttpErrorTls);
  SetEngineLogSink(nullptr);
  SetEngineLogMinSeverity(min_severity);
  std::vector<int32_t> severities;
  for (const auto& entry : logged) {
    severities.push_back(entry.first);
    EXPECT_NE(std::string::npos, entry.second.find("certificate not trusted"))
        << entry.second;
  }
  EXPECT_EQ(severities,
            (std::vector<int32_t>{kEngineLogWarning, kEngineLogDebug,
                                  kEngineLogDebug, kEngineLogWarning}));
}

// Posting to an address under the server's name: the certificate is checked
// against the name, which also goes into the Host header.
TEST_F(AsyncHttpClientTest, PostToAddressVerifiesTheGivenName) {
  struct Case {
    const char* name;
    int32_t code;
    bool reaches_server;
  } cases[] = {
      {"localhost", 200, true},
      {"wrong.test", kHttpErrorTls, false},
      {"localhost\r\nX-Injected: 1", kHttpErrorBadUrl, false},
      {"localhost:443", kHttpErrorBadUrl, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = server_.requests().size();
    auto client = factory_.Create(&io_);
    client->SetHostName(c.name);
    HttpClientTestRecorder recorder;
    PostAndWait(client.get(), Url(0, "127.0.0.1"), &recorder);
    EXPECT_EQ(c.code, recorder.code());
    const std::string added = server_.requests().substr(before);
    EXPECT_EQ(c.reaches_server, added.find("hello") != std::string::npos)
        << added;
    if (c.reaches_server) {
      EXPECT_NE(std::string::npos, added.find("\"host\": \"localhost:" +
                                              std::to_string(server_.port(0))))
          << added;
    }
  }
}

TEST_F(AsyncHttpClientTest, SlowServerEndsWithTimeout) {
  auto client = factory_.Create(&io_);
  HttpClientTestRecorder recorder;
  PostAndWait(client.get(), Url(4), &recorder, 200);
  EXPECT_EQ(kHttpErrorTimeout, recorder.code());
  // The request went out; only the answer was missing.
  EXPECT_EQ(3, recorder.events().back());
}

TEST_F(AsyncHttpClientTest, CancelledRequestNeverCallsBack) {
  HttpClientTestRecorder recorder;
  auto client = factory_.Create(&io_);
  client->Post(Url(4), "{}", recorder.OnResponse(), 60000);
  client->Cancel();
  HttpClientTestDrain(&io_);
  // Destroying a running request cancels it too.
  auto second = factory_.Create(&io_);
  second->Post(Url(4), "{}", recorder.OnResponse(), 60000);
  second.reset();
  HttpClientTestDrain(&io_);
  io_.Stop();
  EXPECT_EQ(0, recorder.responses());
}

TEST_F(AsyncHttpClientTest, WithoutRunningThreadFailsAtOnce) {
  HttpIoThread stopped;
  AsyncHttpClientImpl client(&stopped);
  HttpClientTestRecorder recorder;
  client.Post(Url(0), "{}", recorder.OnResponse(), 1000);
  EXPECT_EQ(1, recorder.responses());
  EXPECT_EQ(kHttpErrorNotRunning, recorder.code());
}

TEST_F(AsyncHttpClientTest, BadUrlIsReported) {
  for (const char* url :
       {"ftp://localhost/x", "https://", "https://a b/",
        "https://user@localhost/", "https://localhost:0/",
        "https://localhost:70000/", "https://host/\r\nX: 1"}) {
    SCOPED_TRACE(url);
    auto client = factory_.Create(&io_);
    HttpClientTestRecorder recorder;
    PostAndWait(client.get(), url, &recorder);
    EXPECT_EQ(kHttpErrorBadUrl, recorder.code());
  }
}

TEST_F(AsyncHttpClientTest, IoThreadIsNamedAndRestartable) {
  std::string name;
  HttpClientTestDrain(&io_);
  std::mutex mutex;
  std::condition_variable cv;
  boost::asio::post(*io_.context(), [&] {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof(buf));
    std::lock_guard<std::mutex> lock(mutex);
    name = buf;
    cv.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(60), [&] { return !name.empty(); });
  }
  EXPECT_EQ("rtc_http_thread", name);
  io_.Stop();
  EXPECT_FALSE(io_.running());
  io_.Start();
  auto client = factory_.Create(&io_);
  HttpClientTestRecorder recorder;
  PostAndWait(client.get(), Url(0), &recorder);
  EXPECT_EQ(200, recorder.code());
}

class AsyncHttpClientProxyTest : public AsyncHttpClientTest {
 protected:
  std::shared_ptr<RtcProxyInfo> Proxy(int port,
                                      const std::string& user,
                                      const std::string& password) {
    auto proxy = std::make_shared<RtcProxyInfo>();
    proxy->type = kRtcProxyTypeHttp;
    proxy->host = "127.0.0.1";
    proxy->port = port;
    proxy->user_name = user;
    proxy->password = password;
    return proxy;
  }
  peer::Squid squid_{dir_};
};

TEST_F(AsyncHttpClientProxyTest, TunnelsThroughSquid) {
  std::string error;
  ASSERT_TRUE(squid_.Start(false, &error)) << error;
  auto client = factory_.Create(&io_);
  client->SetProxyInfo(Proxy(squid_.port(), "", ""));
  HttpClientTestRecorder recorder;
  PostAndWait(client.get(), Url(0), &recorder);
  EXPECT_EQ(200, recorder.code());
  EXPECT_EQ(kHttpClientTestAnswer, recorder.body());
  EXPECT_EQ((std::vector<int32_t>{9, 10, 11, 2, 3, 4}), recorder.events());
  EXPECT_EQ((std::vector<int32_t>{1, 4, 5}), recorder.proxy_states());
}

TEST_F(AsyncHttpClientProxyTest, ProxyPasswordDecidesAndIsNeverLogged) {
  std::string error;
  ASSERT_TRUE(squid_.Start(true, &error)) << error;
  std::mutex mutex;
  std::string logged;
  SetEngineLogSink([&](int32_t, const std::string&, const SourceLocation&,
                       const std::string&, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    logged += text + "\n";
  });
  struct Case {
    std::string password;
    int32_t code;
    int32_t last_state;
  } cases[] = {{"wonderland", 200, 5}, {"looking-glass", kHttpErrorProxy, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    auto client = factory_.Create(&io_);
    client->SetProxyInfo(Proxy(squid_.port(), "alice", c.password));
    HttpClientTestRecorder recorder;
    PostAndWait(client.get(), Url(0), &recorder);
    EXPECT_EQ(c.code, recorder.code()) << recorder.body();
    ASSERT_FALSE(recorder.proxy_states().empty());
    EXPECT_EQ(c.last_state, recorder.proxy_states().back());
    if (c.code != 200) {
      EXPECT_EQ(12, recorder.events().back());
      EXPECT_NE(std::string::npos, recorder.body().find("407"))
          << recorder.body();
    }
  }
  SetEngineLogSink(nullptr);
  EXPECT_NE(std::string::npos, logged.find("failed")) << logged;
  EXPECT_EQ(std::string::npos, logged.find("wonderland"));
  EXPECT_EQ(std::string::npos, logged.find("looking-glass"));
}

TEST_F(AsyncHttpClientProxyTest, UnreachableProxyFails) {
  int port = peer::FreeTcpPort();
  ASSERT_GT(port, 0);
  auto client = factory_.Create(&io_);
  client->SetProxyInfo(Proxy(port, "", ""));
  HttpClientTestRecorder recorder;
  PostAndWait(client.get(), Url(0), &recorder);
  EXPECT_EQ(kHttpErrorProxy, recorder.code());
  EXPECT_EQ((std::vector<int32_t>{9, 12}), recorder.events());
  EXPECT_EQ((std::vector<int32_t>{1, 4, 6}), recorder.proxy_states());
}

}  // namespace
}  // namespace vexo
