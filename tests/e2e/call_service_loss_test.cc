// What an application hears when the engine cannot reach the local service
// or loses it: nothing listening on the service's port, the service stopped
// in the middle of a call between two whole engines, and the statistics
// onLeaveRoom sums up after a call with media. Times are bounds of the
// steady clock far above what the engine needs, never exact figures; the
// exact schedule is tested on the connection manager's own clock.
// E2E_ENGINE_LOG=1 in the environment prints the engines' log.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace e2e {
namespace call_service_loss_test {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;  // 10 ms, mono.

// The call events plus warnings, errors, removed streams and the statistics
// of the last onLeaveRoom.
class LossHandler : public call_events::CallHandler {
 public:
  void onWarning(int warn) override { Add("warning " + std::to_string(warn)); }
  void onError(int err) override { Add("error " + std::to_string(err)); }
  void onStreamRemove(const vexortc::MediaStreamInfo& stream,
                      vexortc::StreamRemoveReason reason) override {
    Add("stream removed " + std::string(stream.user_id ? stream.user_id : "") +
        " " + std::to_string(static_cast<int>(reason)));
  }
  void onLeaveRoom(const vexortc::RtcRoomStats& stats) override {
    {
      std::lock_guard<std::mutex> lock(stats_mutex_);
      leave_stats_ = stats;
    }
    Add("left the room");
  }
  vexortc::RtcRoomStats leave_stats() {
    std::lock_guard<std::mutex> lock(stats_mutex_);
    return leave_stats_;
  }
  // Waits for `line` and tells how long that took from `since`.
  bool WaitFor(const std::string& line,
               Clock::time_point since,
               int timeout_ms,
               double* seconds) {
    const bool heard = CallHandler::WaitFor(line, timeout_ms);
    *seconds = std::chrono::duration<double>(Clock::now() - since).count();
    return heard;
  }
  using CallHandler::WaitFor;

 private:
  std::mutex stats_mutex_;
  vexortc::RtcRoomStats leave_stats_;
};

// Counts the remote audio frames of "alice" that bob's engine delivers.
class AliceAudioCounter : public vexortc::IRemoteAudioFrameObserver {
 public:
  void onRemoteAudioFrame(const vexortc::IAudioFrame&,
                          const vexortc::RemoteStreamKey& key) override {
    if (key.user_id && std::string(key.user_id) == "alice")
      ++frames_;
  }
  int frames() const { return frames_.load(); }

 private:
  std::atomic<int> frames_{0};
};

// Pushes a tone into alice's engine and pulls bob's external playback,
// which drives his decoding, 10 ms at a time at the pace of real time.
class TonePump {
 public:
  TonePump(vexortc::IRtcEngine* alice, vexortc::IRtcEngine* bob)
      : alice_(alice), bob_(bob) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TonePump() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }

 private:
  void Run() {
    std::vector<int16_t> block(kBlock);
    std::vector<int16_t> played(kBlock);
    auto next = Clock::now();
    int64_t sample = 0;
    while (!stop_) {
      for (int16_t& s : block)
        s = static_cast<int16_t>(
            8000 * std::sin(2 * M_PI * 440.0 * (sample++) / kRate));
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = kBlock * 2;
      builder.deep_copy = true;
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        alice_->pushExternalAudioFrame(frame);
        frame->release();
      }
      builder.data = reinterpret_cast<uint8_t*>(played.data());
      builder.deep_copy = false;
      if (vexortc::IAudioFrame* out = buildAudioFrame(&builder)) {
        bob_->pullExternalAudioFrame(out);
        out->release();
      }
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }
  vexortc::IRtcEngine* alice_;
  vexortc::IRtcEngine* bob_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An audio call: alice publishes a pushed tone, bob subscribes, renders
// externally and counts alice's frames.
class CallServiceLossTest : public TwoEngineCall<LossHandler> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartService());
    room_ = "service-loss";
    ASSERT_NO_FATAL_FAILURE(JoinAlice(false));
    ASSERT_NO_FATAL_FAILURE(JoinBob(0, [this](vexortc::IRtcEngine* bob) {
      bob->registerRemoteAudioFrameObserver(&audio_);
    }));
    ASSERT_NO_FATAL_FAILURE(Publish(alice_, &alice_events_, "alice"));
    ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
    pump_ = std::make_unique<TonePump>(alice_, bob_);
    ASSERT_TRUE(WaitUntil([this] { return audio_.frames() > 100; }, 20000))
        << "no audio of alice reached bob";
  }
  void TearDown() override {
    pump_.reset();
    EndCall();
  }

  AliceAudioCounter audio_;
  std::unique_ptr<TonePump> pump_;
};

// The service stops in the middle of the call. Within a few seconds each
// engine warns that the service is gone; once the connection is declared
// lost, bob hears alice's stream removed and alice leave, and her audio
// stops reaching his observer. The engine goes on reconnecting.
TEST_F(CallServiceLossTest, StoppedServiceIsToldAndRemoteUsersLeave) {
  const Clock::time_point stopped = Clock::now();
  local_->service().Stop();
  const std::string lost_warning =
      "warning " + std::to_string(vexortc::kConnectionErrorServiceLost);
  double seconds = 0;
  // 3 s without a packet and the monitor's 1 s period, with room to spare.
  EXPECT_TRUE(bob_events_.WaitFor(lost_warning, stopped, 15000, &seconds))
      << bob_events_.Lines();
  EXPECT_LT(seconds, 15.0);
  std::printf("bob warned of the lost service after %.1f s\n", seconds);
  EXPECT_TRUE(alice_events_.WaitFor(lost_warning, 15000))
      << alice_events_.Lines();
  // Lost (6) comes after the disconnection's delays (the loss timeout plus
  // the ICE timeout on top of the interruption); the users leave with it.
  ASSERT_TRUE(bob_events_.WaitFor("connection 6", stopped, 90000, &seconds))
      << bob_events_.Lines();
  std::printf("bob's connection was declared lost after %.1f s\n", seconds);
  EXPECT_TRUE(bob_events_.WaitFor("stream removed alice 3", 5000))
      << bob_events_.Lines();
  EXPECT_TRUE(bob_events_.WaitFor("left alice", 5000)) << bob_events_.Lines();
  EXPECT_TRUE(alice_events_.WaitFor("left bob", 30000))
      << alice_events_.Lines();
  // Alice's audio no longer reaches bob's observer once she left (a frame
  // already on its way may still arrive).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const int after_leave = audio_.frames();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_LE(audio_.frames() - after_leave, 5);
  // A reported cause, no failure: the engine is still trying.
  EXPECT_FALSE(bob_events_.Has("connection 7")) << bob_events_.Lines();
  EXPECT_FALSE(bob_events_.Has("room service-loss bob -1084"))
      << bob_events_.Lines();
}

// onLeaveRoom sums up the session: its length and the bytes both ways.
TEST_F(CallServiceLossTest, LeaveRoomStatisticsSumUpTheCall) {
  // Two statistics periods of media at least.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  pump_.reset();
  // Alice leaves while bob is in the room; bob after she has gone.
  alice_->leaveRoom();
  ASSERT_TRUE(alice_events_.WaitFor("left the room", 10000))
      << alice_events_.Lines();
  ASSERT_TRUE(bob_events_.WaitFor("left alice", 10000)) << bob_events_.Lines();
  bob_->leaveRoom();
  ASSERT_TRUE(bob_events_.WaitFor("left the room", 10000))
      << bob_events_.Lines();
  const struct {
    LossHandler* events;
    unsigned int users;
  } sides[] = {{&alice_events_, 2u}, {&bob_events_, 1u}};
  for (const auto& side : sides) {
    const vexortc::RtcRoomStats stats = side.events->leave_stats();
    EXPECT_GE(stats.duration, 5u);
    EXPECT_EQ(stats.user_count, side.users);
    EXPECT_GT(stats.tx_bytes, 0u);
    EXPECT_GT(stats.rx_bytes, 0u);
  }
  // Alice sent a tone for 5 s: at 16 kbit/s and more that is over 10000
  // bytes, and bob received about as much.
  EXPECT_GT(alice_events_.leave_stats().tx_bytes, 10000u);
  EXPECT_GT(bob_events_.leave_stats().rx_bytes, 10000u);
}

// A port taken from the kernel and closed again: nothing listens there.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// An engine pointed at a port where nothing listens warns within seconds
// that the connection is refused, and goes on retrying (no failure).
TEST(ServiceUnreachableTest, NothingListeningIsToldWithinSeconds) {
  RouteEngineLogsFromEnvironment();
  const int port = ClosedPort();
  ASSERT_GT(port, 0);
  const std::string host = "127.0.0.1:" + std::to_string(port);
  vexo::DefaultHosts::OverrideForTesting({host}, {host});
  const std::string parameters = "{\"config_hosts\":[\"" + host +
                                 "\"],\"access_hosts\":[\"" + host + "\"]}";
  LossHandler events;
  const Clock::time_point created = Clock::now();
  vexortc::IRtcEngine* engine =
      createRtcEngine("unreachable", &events, parameters.c_str());
  ASSERT_TRUE(engine);
  vexortc::UserInfo user{"alice", ""};
  ASSERT_EQ(0, engine->joinRoom("", "unreachable", user,
                                vexortc::kRoomProfileTypeCommunication));
  const std::string refused =
      "warning " + std::to_string(vexortc::kConnectionErrorServiceRefused);
  double seconds = 0;
  EXPECT_TRUE(events.WaitFor(refused, created, 10000, &seconds))
      << events.Lines();
  EXPECT_LT(seconds, 10.0);
  std::printf("the refused connection was told after %.2f s\n", seconds);
  // The retries go on as before.
  EXPECT_TRUE(events.WaitFor("connection 4", 10000)) << events.Lines();
  EXPECT_FALSE(events.Has("connection 7")) << events.Lines();
  destroyRtcEngine(engine);
  vexo::SetEngineLogSink(nullptr);
  vexo::DefaultHosts::OverrideForTesting({}, {});
}

}  // namespace call_service_loss_test
}  // namespace e2e
