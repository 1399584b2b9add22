// A command-line sample of the CorvaneRTC framework. It uses only the public
// API, the way an application does, and exits non-zero when a step fails.
//
// It creates an engine, prints the SDK version and the texts of the error
// codes it uses, waits for the engine to report the network type (an event
// that needs no server), tries a join with an invalid room id and destroys
// the engine.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "vexortc/vexo_rtc_engine.h"

namespace {

const char* NetworkTypeName(vexortc::NetworkType type) {
  switch (type) {
    case vexortc::kNetworkTypeDisconnected:
      return "disconnected";
    case vexortc::kNetworkTypeLAN:
      return "LAN";
    case vexortc::kNetworkTypeWIFI:
      return "Wi-Fi";
    default:
      return "unknown";
  }
}

class SampleHandler : public vexortc::IRtcEngineEventHandler {
 public:
  void onNetworkTypeChanged(vexortc::NetworkType type) override {
    std::lock_guard<std::mutex> lock(mutex_);
    network_type_ = type;
    received_ = true;
    cond_.notify_all();
  }
  void onWarning(int warn) override {
    std::printf("warning %d: %s\n", warn, getErrorDescription(warn));
  }
  void onError(int err) override {
    std::printf("error %d: %s\n", err, getErrorDescription(err));
  }

  // Waits for the network type callback; false after `timeout`.
  bool WaitForNetworkType(std::chrono::seconds timeout,
                          vexortc::NetworkType* type) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.wait_for(lock, timeout, [this] { return received_; }))
      return false;
    *type = network_type_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool received_ = false;
  vexortc::NetworkType network_type_ = vexortc::kNetworkTypeUnknown;
};

int Fail(const char* message) {
  std::fprintf(stderr, "vexo_sample: %s\n", message);
  return 1;
}

}  // namespace

int main() {
  const char* version = getSDKVersion();
  if (version == nullptr || std::strlen(version) == 0)
    return Fail("the SDK reports no version");
  std::printf("CorvaneRTC SDK version %s\n", version);

  const int codes[] = {-1000, -2001, -5002};
  for (int code : codes)
    std::printf("error %d: %s\n", code, getErrorDescription(code));

  SampleHandler handler;
  vexortc::IRtcEngine* engine =
      createRtcEngine("vexo-sample", &handler, R"({"rtc.aid": "sample"})");
  if (engine == nullptr)
    return Fail("createRtcEngine returned no engine");
  std::printf("engine created\n");

  vexortc::NetworkType type = vexortc::kNetworkTypeUnknown;
  if (!handler.WaitForNetworkType(std::chrono::seconds(10), &type)) {
    destroyRtcEngine(engine);
    return Fail("no onNetworkTypeChanged callback within 10 seconds");
  }
  std::printf("callback onNetworkTypeChanged: %s (%d)\n", NetworkTypeName(type),
              static_cast<int>(type));

  vexortc::UserInfo user;
  user.uid = "sample-user";
  vexortc::RTCRoomConfig config;
  int result = engine->joinRoom("token", "not a valid room id", user, config);
  if (result != -1) {
    destroyRtcEngine(engine);
    return Fail("a join with an invalid room id was not refused");
  }
  std::printf("join with an invalid room id refused: %d\n", result);

  destroyRtcEngine(engine);
  std::printf("engine destroyed\n");
  return 0;
}
