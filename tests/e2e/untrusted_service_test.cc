// A service whose certificate the engine does not trust: the join fails at
// once with the refused certificate as its cause, instead of retrying until
// the application gives up. The local service makes its own CA, which this
// test does not give to the engine.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "tests/e2e/e2e_support.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"
#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_engine.h"

namespace e2e {
namespace untrusted_service_test {

// The engine's errors, connection states and room states, in arrival order.
class CauseRecorder : public vexortc::IRtcEngineEventHandler {
 public:
  void onError(int err) override { Add("error " + std::to_string(err)); }
  void onConnectionStateChanged(vexortc::ConnectionState state) override {
    Add("connection " + std::to_string(static_cast<int>(state)));
  }
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char*) override {
    Add("room " + std::string(room_id ? room_id : "") + " " +
        std::string(uid ? uid : "") + " " + std::to_string(state));
  }

  // Waits (bounded) for `line`.
  bool WaitFor(const std::string& line, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&] { return IndexLocked(line) >= 0; });
  }
  // Where `line` arrived (-1 when it did not).
  int IndexOf(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    return IndexLocked(line);
  }
  std::string Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string all;
    for (const std::string& l : lines_)
      all += l + "\n";
    return all;
  }

 private:
  int IndexLocked(const std::string& line) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i] == line)
        return static_cast<int>(i);
    }
    return -1;
  }
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    cond_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::string> lines_;
};

TEST(UntrustedServiceTest, JoinFailsAtOnceWithTheCertificateAsCause) {
  corvane_test_service::ServiceLog::SetQuiet(true);
  LocalService local;
  ASSERT_TRUE(local.started()) << local.error();
  RouteEngineLogsFromEnvironment();
  // Only the system trust store, which does not hold the service's CA.
  unsetenv("SSL_CERT_FILE");
  vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
  const std::string host = local.https_host();
  vexo::DefaultHosts::OverrideForTesting({host}, {host});
  const std::string parameters = "{\"config_hosts\":[\"" + host +
                                 "\"],\"access_hosts\":[\"" + host + "\"]}";
  CauseRecorder handler;
  const auto created = std::chrono::steady_clock::now();
  vexortc::IRtcEngine* engine =
      createRtcEngine("app", &handler, parameters.c_str());
  ASSERT_TRUE(engine);
  vexortc::UserInfo user{"alice", ""};
  ASSERT_EQ(0, engine->joinRoom("", "untrusted", user,
                                vexortc::kRoomProfileTypeCommunication));
  // A bound far below the 30 s an application would otherwise wait: the
  // failure follows the first round of access requests.
  const std::string cause =
      "error " + std::to_string(vexortc::kConnectionErrorCertificateNotTrusted);
  EXPECT_TRUE(handler.WaitFor(cause, 10000)) << handler.Lines();
  EXPECT_TRUE(handler.WaitFor("room untrusted alice -1084", 10000))
      << handler.Lines();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - created)
          .count();
  EXPECT_LT(seconds, 10.0);
  std::printf("the untrusted certificate failed the join after %.2f s\n",
              seconds);
  // The cause arrives before the failure it explains.
  EXPECT_TRUE(handler.WaitFor("connection 7", 10000)) << handler.Lines();
  EXPECT_LT(handler.IndexOf(cause), handler.IndexOf("connection 7"))
      << handler.Lines();
  EXPECT_EQ(0u, local.service().node()->frames_received("joinRoom"));
  // The description says what the guide promises, and the room's failure
  // does not claim the room was ever joined.
  EXPECT_EQ(0, std::string(getErrorDescription(
                               vexortc::kConnectionErrorCertificateNotTrusted))
                   .rfind("Certificate not trusted", 0));
  EXPECT_NE(std::string::npos,
            std::string(getErrorDescription(-1084)).find("while joining"));
  destroyRtcEngine(engine);
  vexo::SetEngineLogSink(nullptr);
  vexo::DefaultHosts::OverrideForTesting({}, {});
}

}  // namespace untrusted_service_test
}  // namespace e2e
