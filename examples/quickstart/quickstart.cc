// The smallest complete call of a CorvaneRTC application: create an engine
// that knows the service, join a room, publish one second of a tone as
// external audio, leave and destroy the engine.
//
// Usage: quickstart HOST:PORT [CA_FILE]
// HOST:PORT is the service's HTTPS address; CA_FILE, when the service's
// certificate is not signed by an authority the system trusts, is the CA
// certificate that signed it (PEM).
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace {

// Events arrive on the engine's callback thread: print them and remember the
// join result for the main thread.
class Handler : public vexortc::IRtcEngineEventHandler {
 public:
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char* extra_info) override {
    std::printf("room %s user %s state %d %s\n", room_id, uid, state,
                extra_info ? extra_info : "");
    std::lock_guard<std::mutex> lock(mutex_);
    join_state_ = state;
    answered_ = true;
    joined_.notify_all();
  }
  void onConnectionStateChanged(vexortc::ConnectionState state) override {
    std::printf("connection state %d\n", static_cast<int>(state));
  }
  // Engine errors, such as -1085 when the service's certificate is not
  // trusted; getErrorDescription tells what to do.
  void onError(int err) override {
    std::printf("error %d: %s\n", err, getErrorDescription(err));
    RememberCause(err);
  }
  // Engine warnings, among them why the service cannot be reached while the
  // engine goes on trying: -1086 refused, -1087 timed out, -1088 name not
  // resolved, -1089 the service gone, -1090 another failure.
  void onWarning(int warn) override {
    std::printf("warning %d: %s\n", warn, getErrorDescription(warn));
    RememberCause(warn);
  }
  // The join's result: 0 joined, an error code otherwise; -1 when no answer
  // came within `timeout`.
  int WaitForJoin(std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!joined_.wait_for(lock, timeout, [this] { return answered_; }))
      return -1;
    return join_state_;
  }
  // The last connection cause the engine reported (0 when none).
  int connection_cause() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cause_;
  }

 private:
  void RememberCause(int code) {
    if (code > vexortc::kConnectionErrorCertificateNotTrusted ||
        code < vexortc::kConnectionErrorServiceUnreachable)
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    cause_ = code;
  }
  std::mutex mutex_;
  std::condition_variable joined_;
  bool answered_ = false;
  int join_state_ = 0;
  int cause_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quickstart HOST:PORT [CA_FILE]\n");
    return 2;
  }
  // 1. The engine's HTTPS requests verify the service through OpenSSL's
  //    default trust store; a private CA is added with SSL_CERT_FILE.
  if (argc > 2)
    setenv("SSL_CERT_FILE", argv[2], 1);
  // 2. One engine per application. The parameters name the service's
  //    configuration and access hosts.
  const std::string host = argv[1];
  const std::string parameters = "{\"config_hosts\":[\"" + host +
                                 "\"],\"access_hosts\":[\"" + host + "\"]}";
  Handler handler;
  vexortc::IRtcEngine* engine =
      createRtcEngine("quickstart", &handler, parameters.c_str());
  if (!engine) {
    std::fprintf(stderr, "createRtcEngine failed\n");
    return 1;
  }
  // 3. The application pushes its own audio instead of a microphone.
  engine->setAudioSourceType(vexortc::kAudioSourceTypeExternal);
  // 4. Join the room "quickstart" as user "alice". The token comes from the
  //    application's server; the local test service accepts any.
  vexortc::UserInfo user{"alice", ""};
  int result = engine->joinRoom("", "quickstart", user,
                                vexortc::kRoomProfileTypeCommunication);
  bool timed_out = false;
  if (result == 0) {
    result = handler.WaitForJoin(std::chrono::seconds(30));
    timed_out = result == -1;
  }
  if (result == 0) {
    // 5. Publish and push one second of a 440 Hz tone in 10 ms frames.
    engine->publish();
    std::vector<int16_t> samples(480);
    for (int block = 0; block < 100; ++block) {
      for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(
            8000 * std::sin(2 * M_PI * 440 * (block * 480 + i) / 48000.0));
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = 48000;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(samples.data());
      builder.data_size = samples.size() * sizeof(int16_t);
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        engine->pushExternalAudioFrame(frame);
        frame->release();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // 6. Leave the room.
    engine->leaveRoom();
    std::printf("left the room\n");
  } else if (timed_out) {
    // No answer to the join: the connection cause the engine reported, if
    // any, says why.
    const int cause = handler.connection_cause();
    if (cause != 0)
      std::fprintf(stderr, "no join within 30 s: %d (%s)\n", cause,
                   getErrorDescription(cause));
    else
      std::fprintf(stderr, "no join within 30 s and no cause reported\n");
  } else {
    std::fprintf(stderr, "the join failed: %d (%s)\n", result,
                 getErrorDescription(result));
    const int cause = handler.connection_cause();
    if (cause != 0)
      std::fprintf(stderr, "because: %d (%s)\n", cause,
                   getErrorDescription(cause));
  }
  // 7. Destroy the engine; no event arrives after this returns.
  destroyRtcEngine(engine);
  return result == 0 ? 0 : 1;
}
