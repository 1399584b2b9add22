// Recovery of a call between two whole engines through the local test
// service on loopback after an outage of bob's leg: alice pushes 640x360
// testsrc2 pictures at 15 fps, each numbered in its luma plane, and a 440 Hz
// tone as external audio; bob's leg (signaling and media) runs through the
// impairment relay, which drops everything for the benchmark's argument in
// seconds. Counters, in ms from the end of the outage: the first picture
// bob's sink reads that was pushed after the outage ended
// (video_back_ms), the first loud 10 ms of audio his observer is handed
// (audio_back_ms), and the later of the two (media_back_ms; medians over
// the runs, media_back_max_ms the slowest run). The service
// tells the clients to end an ICE connection after 5 s without reception:
// the 1 s outage is ridden through, the 10 s one ends in a reconnection and
// rejoin (counted in reconnections). Wall-clock on a loaded machine: compare
// runs of one machine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/rtc/logging.h"
#include "benchmark/benchmark.h"
#include "engine/video_track/video_manager_track_factory.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/video_support.h"
#include "tests/tools/udp_relay/udp_impairment_relay.h"
#include "tools/test_service/service_log.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace {

using RecoveryClock = std::chrono::steady_clock;
constexpr int kRecoveryRate = 48000;
constexpr int kRecoveryBlock = kRecoveryRate / 100;

// When bob first got, after a mark, a picture numbered at or above a given
// number and a loud block of audio.
class RecoveryWatch : public vexortc::IVideoSink,
                      public vexortc::IRemoteAudioFrameObserver {
 public:
  bool onFrame(vexortc::IVideoFrame* frame) override {
    if (!frame)
      return true;
    const int number = e2e::video_support::ReadNumber(
        frame->planeData(0), frame->planeStride(0), frame->width(),
        frame->height());
    std::lock_guard<std::mutex> lock(mutex_);
    ++pictures_;
    if (armed_ && number >= first_new_ && !video_back_)
      video_back_ = RecoveryClock::now();
    return true;
  }
  int getRenderElapse() override { return 0; }
  void onRemoteAudioFrame(const vexortc::IAudioFrame& frame,
                          const vexortc::RemoteStreamKey&) override {
    const auto* samples = reinterpret_cast<const int16_t*>(frame.data());
    const int count = samples ? frame.dataSize() / 2 : 0;
    double sum = 0;
    for (int i = 0; i < count; ++i)
      sum += static_cast<double>(samples[i]) * samples[i];
    const bool loud = count > 0 && std::sqrt(sum / count) > 1000;
    std::lock_guard<std::mutex> lock(mutex_);
    if (loud)
      ++loud_blocks_;
    if (armed_ && loud && !audio_back_)
      audio_back_ = RecoveryClock::now();
  }
  // From now on a picture numbered `first_new` or later, and loud audio,
  // count as back.
  void Arm(int first_new) {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = true;
    first_new_ = first_new;
    video_back_.reset();
    audio_back_.reset();
  }
  bool Back() {
    std::lock_guard<std::mutex> lock(mutex_);
    return video_back_ && audio_back_;
  }
  // Milliseconds from `end` to each; -1 for one that never came.
  void Read(RecoveryClock::time_point end, double* video, double* audio) {
    std::lock_guard<std::mutex> lock(mutex_);
    *video = video_back_
                 ? std::chrono::duration<double, std::milli>(*video_back_ - end)
                       .count()
                 : -1;
    *audio = audio_back_
                 ? std::chrono::duration<double, std::milli>(*audio_back_ - end)
                       .count()
                 : -1;
  }
  int pictures() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pictures_;
  }
  int loud_blocks() {
    std::lock_guard<std::mutex> lock(mutex_);
    return loud_blocks_;
  }

 private:
  std::mutex mutex_;
  bool armed_ = false;
  int first_new_ = 0;
  int pictures_ = 0;
  int loud_blocks_ = 0;
  std::optional<RecoveryClock::time_point> video_back_;
  std::optional<RecoveryClock::time_point> audio_back_;
};

// Pushes the tone and the numbered pictures into alice's engine and pulls
// bob's playout, at the pace of real time, until stopped.
class RecoveryPump {
 public:
  RecoveryPump(vexortc::IRtcEngine* alice,
               vexortc::IRtcEngine* bob,
               const std::vector<e2e::video_support::Picture>* source)
      : alice_(alice), bob_(bob), source_(source) {
    thread_ = std::thread([this] { Run(); });
  }
  ~RecoveryPump() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  // The number the next picture gets.
  int next_number() const { return next_number_.load(); }

 private:
  void Run() {
    std::vector<int16_t> block(kRecoveryBlock);
    std::vector<int16_t> played(kRecoveryBlock);
    RecoveryClock::time_point next = RecoveryClock::now();
    int64_t sample = 0;
    for (int tick = 0; !stop_; ++tick) {
      for (int16_t& s : block)
        s = static_cast<int16_t>(
            8000 * std::sin(2 * M_PI * 440.0 * (sample++) / kRecoveryRate));
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kRecoveryRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = kRecoveryBlock * 2;
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        alice_->pushExternalAudioFrame(frame);
        frame->release();
      }
      builder.data = reinterpret_cast<uint8_t*>(played.data());
      builder.deep_copy = false;
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        bob_->pullExternalAudioFrame(frame);
        frame->release();
      }
      // 15 pictures a second.
      if (tick * 15 / 100 != (tick + 1) * 15 / 100)
        PushPicture();
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }
  void PushPicture() {
    const int n = next_number_.load();
    e2e::video_support::Picture p = (*source_)[n % source_->size()];
    e2e::video_support::StampNumber(&p, n);
    vexortc::VideoFrameDescription d = e2e::video_support::I420Description(p);
    // The engine owns a pushed frame.
    if (vexortc::IVideoFrame* frame = buildVideoFrame(d))
      alice_->pushExternalVideoFrame(frame);
    next_number_ = n + 1;
  }

  vexortc::IRtcEngine* alice_;
  vexortc::IRtcEngine* bob_;
  const std::vector<e2e::video_support::Picture>* source_;
  std::atomic<bool> stop_{false};
  std::atomic<int> next_number_{0};
  std::thread thread_;
};

// Waits (bounded) until `ready` holds, looking every 5 ms.
template <typename Ready>
bool WaitBounded(Ready ready, int timeout_ms) {
  const RecoveryClock::time_point end =
      RecoveryClock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ready()) {
    if (RecoveryClock::now() >= end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

double Median(std::vector<double> values) {
  if (values.empty())
    return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_RecoveryAfterOutage(benchmark::State& state) {
  const int outage_s = static_cast<int>(state.range(0));
  corvane_test_service::ServiceLog::SetQuiet(true);
  // E2E_ENGINE_LOG=1 in the environment prints the engines' log.
  e2e::RouteEngineLogsFromEnvironment();
  // The local video tracks, as the framework library installs them.
  vexo::SetDefaultVideoManagerTrackFactory(
      std::make_shared<vexo::video_tracks::PipelineVideoTrackFactory>());
  const std::vector<e2e::video_support::Picture> source =
      e2e::video_support::TestSource(640, 360, 15, 15);
  if (source.empty()) {
    state.SkipWithError("ffmpeg's testsrc2 could not be read");
    return;
  }
  std::vector<double> video_ms;
  std::vector<double> audio_ms;
  std::vector<double> media_ms;
  int never_back = 0;
  int video_never = 0;
  int audio_never = 0;
  int reconnections = 0;
  int run = 0;
  // One service for every run: engines of one application keep its access
  // answers, which name this service's ports.
  e2e::LocalService local;
  if (!local.started()) {
    state.SkipWithError(local.error().c_str());
    return;
  }
  const std::string parameters = e2e::PointEnginesAt(local, true);
  for (auto _ : state) {
    vexo_test::UdpRelayConfig config;
    config.server_port = local.service().endpoints().node_port;
    vexo_test::UdpImpairmentRelay relay(config);
    const std::string room =
        "recovery-" + std::to_string(outage_s) + "-" + std::to_string(run++);
    e2e::call_events::JoinEvents alice_events;
    e2e::call_events::JoinEvents bob_events;
    RecoveryWatch watch;
    // ICE connections end after 5 s without reception, so the long outage
    // ends bob's connection and he reconnects and rejoins (with the clients'
    // default of 12 s it rides through). Bob's application ran before:
    // his engine starts with that configuration cached.
    local.service().SetIceTimeoutMs(5000);
    local.service().AnnounceNodePort(relay.front_port());
    {
      e2e::call_events::JoinEvents warm_up_events;
      vexortc::IRtcEngine* warm_up = createRtcEngine(
          ("app-" + room).c_str(), &warm_up_events, parameters.c_str());
      vexortc::UserInfo user{"bob", ""};
      warm_up->joinRoom("", ("warm-up-" + room).c_str(), user,
                        vexortc::kRoomProfileTypeCommunication);
      warm_up_events.WaitJoined();
      destroyRtcEngine(warm_up);
    }
    local.service().AnnounceNodePort(0);
    vexortc::IRtcEngine* alice =
        createRtcEngine("app", &alice_events, parameters.c_str());
    alice->setAudioSourceType(vexortc::kAudioSourceTypeExternal);
    alice->setVideoSourceType(vexortc::kVideoSourceTypeExternal);
    vexortc::UserInfo alice_user{"alice", ""};
    alice->joinRoom("", room.c_str(), alice_user,
                    vexortc::kRoomProfileTypeCommunication);
    const bool alice_joined = alice_events.WaitJoined();
    // Every access answer from now on (bob's, also on reconnection) names
    // the relay.
    local.service().AnnounceNodePort(relay.front_port());
    vexortc::IRtcEngine* bob = createRtcEngine(("app-" + room).c_str(),
                                               &bob_events, parameters.c_str());
    bob->setAudioRenderType(vexortc::kAudioRenderTypeExternal);
    bob->registerRemoteAudioFrameObserver(&watch);
    vexortc::RemoteStreamKey key;
    key.room_id = room.c_str();
    key.user_id = "alice";
    bob->setRemoteVideoSink(key, &watch, vexortc::IVideoSink::kI420);
    vexortc::UserInfo bob_user{"bob", ""};
    bob->joinRoom("", room.c_str(), bob_user,
                  vexortc::kRoomProfileTypeCommunication);
    const bool bob_joined = bob_events.WaitJoined();
    alice->publish();
    if (alice_joined && bob_joined && bob_events.WaitSubscribed()) {
      std::unique_ptr<RecoveryPump> pump =
          std::make_unique<RecoveryPump>(alice, bob, &source);
      // Media flowing before the outage.
      if (WaitBounded(
              [&] {
                return watch.pictures() >= 15 && watch.loud_blocks() > 50;
              },
              60000)) {
        relay.SetImpairment(1.0, 0);
        watch.Arm(pump->next_number());
        std::this_thread::sleep_for(std::chrono::seconds(outage_s));
        // Pictures and audio that arrive during the outage (none should)
        // are forgotten: back is what comes after it.
        watch.Arm(pump->next_number());
        relay.SetImpairment(0, 0);
        const RecoveryClock::time_point end = RecoveryClock::now();
        WaitBounded([&] { return watch.Back(); }, 60000);
        double video = -1;
        double audio = -1;
        watch.Read(end, &video, &audio);
        if (video >= 0)
          video_ms.push_back(video);
        if (audio >= 0)
          audio_ms.push_back(audio);
        if (video >= 0 && audio >= 0)
          media_ms.push_back(std::max(video, audio));
        else
          ++never_back;
        video_never += video < 0 ? 1 : 0;
        audio_never += audio < 0 ? 1 : 0;
      } else {
        ++never_back;
      }
    } else {
      ++never_back;
    }
    reconnections += bob_events.reconnections();
    bob->setRemoteVideoSink(key, nullptr, vexortc::IVideoSink::kI420);
    bob->registerRemoteAudioFrameObserver(nullptr);
    destroyRtcEngine(bob);
    destroyRtcEngine(alice);
    local.service().AnnounceNodePort(0);
  }
  vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
  vexo::DefaultHosts::OverrideForTesting({}, {});
  if (media_ms.empty() && video_ms.empty()) {
    state.SkipWithError("media never came back after the outage");
    return;
  }
  state.counters["video_back_ms"] = Median(video_ms);
  state.counters["audio_back_ms"] = Median(audio_ms);
  state.counters["media_back_ms"] = Median(media_ms);
  state.counters["media_back_max_ms"] =
      media_ms.empty() ? -1
                       : *std::max_element(media_ms.begin(), media_ms.end());
  state.counters["runs_never_back"] = never_back;
  state.counters["runs_without_video_back"] = video_never;
  state.counters["runs_without_audio_back"] = audio_never;
  // Bob's engine's reconnections over all runs.
  state.counters["reconnections"] = reconnections;
}

// A short outage (1 s) and a long one (10 s) that ends the connection.
BENCHMARK(BM_RecoveryAfterOutage)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecoveryAfterOutage)
    ->Arg(10)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
