// A command-line sample of the CorvaneRTC framework. It uses only the public
// API, the way an application does, and exits non-zero when a step fails.
//
// It creates an engine, prints the SDK version and the texts of the error
// codes it uses, waits for the engine to report the network type (an event
// that needs no server), tries a join with an invalid room id and destroys
// the engine. Then it does the same round with the DAREvuro engine: creates
// it (a second call returns the same engine), waits for the network type,
// has setParameters refuse an unknown key, builds a 16x16 black I420 frame,
// has createRTCRoom refuse an invalid room id and destroys the engine.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_frame.h"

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

class SampleDarEvuroHandler : public vexortc::IDAREvuroEventHandler {
 public:
  void onNetworkTypeChanged(vexortc::NetworkType type) override {
    std::lock_guard<std::mutex> lock(mutex_);
    network_type_ = type;
    network_received_ = true;
    cond_.notify_all();
  }
  void onCreateRoomStateChanged(const char* room_id, int error_code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    room_id_ = room_id ? room_id : "";
    room_error_ = error_code;
    room_received_ = true;
    cond_.notify_all();
  }

  bool WaitForNetworkType(std::chrono::seconds timeout,
                          vexortc::NetworkType* type) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.wait_for(lock, timeout, [this] { return network_received_; }))
      return false;
    *type = network_type_;
    return true;
  }
  bool WaitForCreateRoomState(std::chrono::seconds timeout,
                              std::string* room_id,
                              int* error_code) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.wait_for(lock, timeout, [this] { return room_received_; }))
      return false;
    *room_id = room_id_;
    *error_code = room_error_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool network_received_ = false;
  vexortc::NetworkType network_type_ = vexortc::kNetworkTypeUnknown;
  bool room_received_ = false;
  std::string room_id_;
  int room_error_ = 0;
};

int Fail(const char* message) {
  std::fprintf(stderr, "vexo_sample: %s\n", message);
  return 1;
}

int RunDarEvuroSample() {
  SampleDarEvuroHandler handler;
  vexortc::IDAREvuro* engine = createDAREvuro("vexo-sample", &handler, nullptr);
  if (engine == nullptr)
    return Fail("createDAREvuro returned no engine");
  SampleDarEvuroHandler other_handler;
  if (createDAREvuro("another-app", &other_handler, nullptr) != engine) {
    destroyDAREvuro();
    return Fail("a second createDAREvuro did not return the same engine");
  }
  std::printf("DAREvuro engine created; a second call returns it again\n");

  vexortc::NetworkType type = vexortc::kNetworkTypeUnknown;
  if (!handler.WaitForNetworkType(std::chrono::seconds(10), &type)) {
    destroyDAREvuro();
    return Fail("no onNetworkTypeChanged callback within 10 seconds");
  }
  std::printf("callback onNetworkTypeChanged: %s (%d)\n", NetworkTypeName(type),
              static_cast<int>(type));

  int refused = setParameters(R"({"rtc.no_such_key": 1})");
  if (refused != -1) {
    destroyDAREvuro();
    return Fail("setParameters accepted an unknown key");
  }
  std::printf("setParameters with an unknown key refused: %d\n", refused);

  std::vector<uint8_t> y(16 * 16, 0);
  std::vector<uint8_t> u(8 * 8, 128);
  std::vector<uint8_t> v(8 * 8, 128);
  vexortc::VideoFrameDescription description;
  description.frame_type = vexortc::kVideoFrameTypeRawMemory;
  description.pixel_format = vexortc::kVideoPixelFormatI420;
  description.plane_data[0] = y.data();
  description.plane_data[1] = u.data();
  description.plane_data[2] = v.data();
  description.plane_stride[0] = 16;
  description.plane_stride[1] = 8;
  description.plane_stride[2] = 8;
  description.width = 16;
  description.height = 16;
  vexortc::IVideoFrame* frame = buildVideoFrame(description);
  if (frame == nullptr) {
    destroyDAREvuro();
    return Fail("buildVideoFrame returned no frame");
  }
  std::printf("16x16 frame built, isBlackFrame: %s\n",
              frame->isBlackFrame() ? "true" : "false");
  frame->release();

  if (engine->createRTCRoom("a b") != nullptr) {
    destroyDAREvuro();
    return Fail("createRTCRoom accepted the room id \"a b\"");
  }
  std::string room_id;
  int error_code = 0;
  if (!handler.WaitForCreateRoomState(std::chrono::seconds(10), &room_id,
                                      &error_code)) {
    destroyDAREvuro();
    return Fail("no onCreateRoomStateChanged callback within 10 seconds");
  }
  std::printf("callback onCreateRoomStateChanged: \"%s\" %d\n", room_id.c_str(),
              error_code);

  destroyDAREvuro();
  std::printf("DAREvuro engine destroyed\n");
  return error_code == -1007 ? 0 : Fail("unexpected room error code");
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
  return RunDarEvuroSample();
}
