// Audio push-to-delivery and video push-to-render latency of a call between
// two whole engines through the local test service on loopback. Audio:
// alice pushes 100 ms tone bursts every 500 ms as external audio, bob's
// remote audio frame observer notes when each burst's first loud block
// arrives; the time from the push of the burst's first block to that
// delivery is one sample. Video: alice pushes 640x360 testsrc2 pictures at
// 15 fps, each numbered in its luma plane, and bob's remote video sink
// reads the number of each picture it is handed; the time from the push of
// that number to its rendering is one sample. Bob's leg runs through the
// impairment relay with the given jitter (0: straight to the node). The
// audio runs with the engine's jitter-buffer defaults and with the room
// configuration lowering its minimum delay (and the hold before its target
// falls), as a service hands it to the engines at their join.
// Counters: median and 99th percentile in ms, and samples; for the audio
// also the median time of each stage of the path (the engines' latency
// probes): capture processing (external capture to the encoder's input),
// framing (the encoder's input to its packet), network (to bob's jitter
// buffer), jitter buffer (to extraction) and decode and playout (to the
// onset in bob's pulled playout). Wall-clock on a loaded machine: compare
// runs of one machine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>
#include "base/media/nbr_latency_probe.h"
#include "benchmark/benchmark.h"
#include "engine/video_track/video_manager_track_factory.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/video_support.h"
#include "tests/tools/udp_relay/udp_impairment_relay.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace {

using BenchClock = std::chrono::steady_clock;
constexpr int kBenchRate = 48000;
constexpr int kBenchBlock = kBenchRate / 100;

// Burst push times and their first deliveries.
class BurstLatency : public vexortc::IRemoteAudioFrameObserver {
 public:
  void onRemoteAudioFrame(const vexortc::IAudioFrame& frame,
                          const vexortc::RemoteStreamKey&) override {
    const auto* samples = reinterpret_cast<const int16_t*>(frame.data());
    const int count = frame.dataSize() / 2;
    double sum = 0;
    for (int i = 0; i < count; ++i)
      sum += static_cast<double>(samples[i]) * samples[i];
    const bool loud = count > 0 && std::sqrt(sum / count) > 1000;
    const BenchClock::time_point now = BenchClock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    // A burst never heard within 400 ms is skipped.
    while (heard_ < pushed_.size() &&
           now - pushed_[heard_] > std::chrono::milliseconds(400))
      ++heard_;
    if (loud && !loud_ && heard_ < pushed_.size()) {
      latencies_ms_.push_back(
          std::chrono::duration<double, std::milli>(now - pushed_[heard_])
              .count());
      ++heard_;
    }
    loud_ = loud;
  }
  void Pushed() {
    std::lock_guard<std::mutex> lock(mutex_);
    pushed_.push_back(BenchClock::now());
  }
  std::vector<double> latencies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return latencies_ms_;
  }
  size_t pushed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pushed_.size();
  }
  std::vector<BenchClock::time_point> push_times() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pushed_;
  }

 private:
  std::mutex mutex_;
  bool loud_ = false;
  std::vector<BenchClock::time_point> pushed_;
  size_t heard_ = 0;
  std::vector<double> latencies_ms_;
};

// The stages of the audio path, in the order a burst passes them, with the
// counter that names the time from one to the next.
using ProbeStage = nbr::latency_probe::Stage;
struct StageSpan {
  ProbeStage from;
  ProbeStage to;
  const char* counter;
};
constexpr StageSpan kStageSpans[] = {
    {ProbeStage::kCapture, ProbeStage::kEncoderInput, "capture_processing_ms"},
    {ProbeStage::kEncoderInput, ProbeStage::kEncoderOutput, "framing_ms"},
    {ProbeStage::kEncoderOutput, ProbeStage::kJitterBufferInput, "network_ms"},
    {ProbeStage::kJitterBufferInput, ProbeStage::kJitterBufferOutput,
     "jitter_buffer_ms"},
    {ProbeStage::kJitterBufferOutput, ProbeStage::kPlayout,
     "decode_playout_ms"},
};
constexpr size_t kStageSpanCount = sizeof(kStageSpans) / sizeof(kStageSpans[0]);

// Where one burst was at each stage, in ns of the steady clock (-1: not
// seen within 400 ms of its push). The sample stages take the first onset
// after the push; the packet stages follow the first packet the encoder
// sent after its input's onset, by RTP timestamp.
std::vector<int64_t> BurstStageTimes(
    const std::vector<nbr::latency_probe::Event>& events,
    int64_t push_ns) {
  const size_t n = static_cast<size_t>(ProbeStage::kCount);
  std::vector<int64_t> at(n, -1);
  const int64_t end_ns = push_ns + 400000000;
  auto first_after = [&](ProbeStage stage, int64_t from, bool match,
                         uint32_t value) -> const nbr::latency_probe::Event* {
    for (const nbr::latency_probe::Event& e : events) {
      if (e.time_ns >= end_ns)
        break;
      if (e.stage == stage && e.time_ns >= from && (!match || e.value == value))
        return &e;
    }
    return nullptr;
  };
  for (ProbeStage stage : {ProbeStage::kCapture, ProbeStage::kEncoderInput,
                           ProbeStage::kPlayout}) {
    if (const auto* e = first_after(stage, push_ns, false, 0))
      at[static_cast<size_t>(stage)] = e->time_ns;
  }
  const int64_t input = at[static_cast<size_t>(ProbeStage::kEncoderInput)];
  if (input < 0)
    return at;
  const auto* sent = first_after(ProbeStage::kEncoderOutput, input, false, 0);
  if (!sent)
    return at;
  at[static_cast<size_t>(ProbeStage::kEncoderOutput)] = sent->time_ns;
  for (ProbeStage stage :
       {ProbeStage::kJitterBufferInput, ProbeStage::kJitterBufferOutput}) {
    if (const auto* e = first_after(stage, sent->time_ns, true, sent->value))
      at[static_cast<size_t>(stage)] = e->time_ns;
  }
  return at;
}

// Pushes alice's bursts and pulls bob's playout in 10 ms blocks at the pace
// of real time for `seconds`.
void PumpBursts(vexortc::IRtcEngine* alice,
                vexortc::IRtcEngine* bob,
                BurstLatency* latency,
                int seconds) {
  std::vector<int16_t> block(kBenchBlock);
  std::vector<int16_t> played(kBenchBlock);
  BenchClock::time_point next = BenchClock::now();
  for (int tick = 0; tick < seconds * 100; ++tick) {
    const int in_period = tick % 50;
    for (int n = 0; n < kBenchBlock; ++n) {
      const double t = static_cast<double>(tick * kBenchBlock + n) / kBenchRate;
      block[n] =
          in_period < 10
              ? static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * t))
              : 0;
    }
    if (in_period == 0)
      latency->Pushed();
    vexortc::AudioFrameBuilder builder;
    builder.sample_rate = kBenchRate;
    builder.channel = 1;
    builder.data = reinterpret_cast<uint8_t*>(block.data());
    builder.data_size = kBenchBlock * 2;
    if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
      alice->pushExternalAudioFrame(frame);
      frame->release();
    }
    builder.data = reinterpret_cast<uint8_t*>(played.data());
    builder.deep_copy = false;
    if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
      bob->pullExternalAudioFrame(frame);
      frame->release();
    }
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }
}

// Points the engines' configuration and access requests at the local
// service and trusts its CA; returns the engines' parameter text.
// A relay adding `jitter_ms` of jitter in front of the service's node; none
// for 0.
std::unique_ptr<vexo_test::UdpImpairmentRelay> MakeJitterRelay(
    e2e::LocalService& local,
    int jitter_ms) {
  if (jitter_ms <= 0)
    return nullptr;
  vexo_test::UdpRelayConfig config;
  config.jitter_ms = static_cast<uint32_t>(jitter_ms);
  config.server_port = local.service().endpoints().node_port;
  return std::make_unique<vexo_test::UdpImpairmentRelay>(config);
}

// The room configuration the service hands both engines when they join:
// the audio jitter buffer's minimum delay and the hold before its target
// may fall, each left at the engine's default when negative.
Json::Value JitterBufferRoomConfig(int min_delay_ms, int declined_interval_ms) {
  Json::Value jb(Json::objectValue);
  if (min_delay_ms >= 0)
    jb["jb_min_delay_ms"] = min_delay_ms;
  if (declined_interval_ms >= 0)
    jb["min_declined_interval_ms"] = declined_interval_ms;
  Json::Value members(Json::objectValue);
  if (!jb.empty())
    members["ANM"]["jb_param"] = jb;
  return members;
}

// Arguments: jitter of bob's leg (ms), the jitter buffer's minimum delay
// (ms, -1 the engine's default), the hold before a lower target applies
// (ms, -1 the engine's default) and the seconds of call before the
// measured twenty (at least 2).
void BM_AudioPushToDelivery(benchmark::State& state) {
  const int jitter_ms = static_cast<int>(state.range(0));
  const int min_delay_ms = static_cast<int>(state.range(1));
  const int declined_interval_ms = static_cast<int>(state.range(2));
  const int warm_up_s = std::max(static_cast<int>(state.range(3)), 2);
  corvane_test_service::ServiceLog::SetQuiet(true);
  e2e::LocalService local;
  if (!local.started()) {
    state.SkipWithError(local.error().c_str());
    return;
  }
  local.service().node()->SetJoinConfig(
      JitterBufferRoomConfig(min_delay_ms, declined_interval_ms));
  const std::string parameters = e2e::PointEnginesAt(local, true);
  std::unique_ptr<vexo_test::UdpImpairmentRelay> relay =
      MakeJitterRelay(local, jitter_ms);
  const std::string room = "latency-" + std::to_string(jitter_ms) + "-" +
                           std::to_string(min_delay_ms) + "-" +
                           std::to_string(declined_interval_ms) + "-" +
                           std::to_string(warm_up_s);
  std::vector<double> all;
  std::vector<double> stage_ms[kStageSpanCount];
  size_t pushed = 0;
  for (auto _ : state) {
    bool probing = false;
    e2e::call_events::JoinEvents alice_events;
    e2e::call_events::JoinEvents bob_events;
    BurstLatency latency;
    vexortc::IRtcEngine* alice =
        createRtcEngine("app", &alice_events, parameters.c_str());
    alice->setAudioSourceType(vexortc::kAudioSourceTypeExternal);
    vexortc::UserInfo alice_user{"alice", ""};
    alice->joinRoom("", room.c_str(), alice_user,
                    vexortc::kRoomProfileTypeCommunication);
    const bool alice_joined = alice_events.WaitJoined();
    if (relay)
      local.service().AnnounceNodePort(relay->front_port());
    vexortc::IRtcEngine* bob = createRtcEngine(("app-" + room).c_str(),
                                               &bob_events, parameters.c_str());
    bob->setAudioRenderType(vexortc::kAudioRenderTypeExternal);
    bob->registerRemoteAudioFrameObserver(&latency);
    vexortc::UserInfo bob_user{"bob", ""};
    bob->joinRoom("", room.c_str(), bob_user,
                  vexortc::kRoomProfileTypeCommunication);
    const bool bob_joined = bob_events.WaitJoined();
    local.service().AnnounceNodePort(0);
    alice->publish();
    if (alice_joined && bob_joined && bob_events.WaitSubscribed()) {
      // The warm-up (its bursts are noted elsewhere, so the observer hears
      // them as bursts it never saw pushed and ignores them), then twenty
      // seconds of measured bursts.
      BurstLatency settle;
      PumpBursts(alice, bob, &settle, warm_up_s);
      // 20 s of the probes' stages of both engines: well below the limit.
      probing = nbr::latency_probe::Start(nbr::latency_probe::kMaxEvents, 1000);
      PumpBursts(alice, bob, &latency, 20);
    }
    const std::vector<nbr::latency_probe::Event> events =
        nbr::latency_probe::Stop();
    if (probing) {
      for (BenchClock::time_point push : latency.push_times()) {
        const int64_t push_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(
                push.time_since_epoch())
                .count();
        const std::vector<int64_t> at = BurstStageTimes(events, push_ns);
        for (size_t i = 0; i < kStageSpanCount; ++i) {
          const int64_t from = at[static_cast<size_t>(kStageSpans[i].from)];
          const int64_t to = at[static_cast<size_t>(kStageSpans[i].to)];
          if (from >= 0 && to >= from)
            stage_ms[i].push_back(static_cast<double>(to - from) / 1e6);
        }
      }
    }
    bob->registerRemoteAudioFrameObserver(nullptr);
    destroyRtcEngine(bob);
    destroyRtcEngine(alice);
    std::vector<double> run = latency.latencies();
    all.insert(all.end(), run.begin(), run.end());
    pushed += latency.pushed();
  }
  vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
  vexo::DefaultHosts::OverrideForTesting({}, {});
  if (all.empty()) {
    state.SkipWithError("no burst was heard");
    return;
  }
  std::sort(all.begin(), all.end());
  state.counters["median_ms"] = all[all.size() / 2];
  state.counters["p99_ms"] =
      all[std::min(all.size() - 1, all.size() * 99 / 100)];
  state.counters["bursts_heard"] = static_cast<double>(all.size());
  state.counters["bursts_pushed"] = static_cast<double>(pushed);
  // Each stage's median over the bursts that passed it.
  for (size_t i = 0; i < kStageSpanCount; ++i) {
    std::vector<double>& spans = stage_ms[i];
    if (spans.empty())
      continue;
    std::sort(spans.begin(), spans.end());
    state.counters[kStageSpans[i].counter] = spans[spans.size() / 2];
  }
}

// The engine's defaults; the minimum delay lowered to 0; that and the
// target allowed to fall at once (no hold); and the lowered minimum after a
// minute of call, for the target's slow descent.
BENCHMARK(BM_AudioPushToDelivery)
    ->ArgNames({"jitter", "min_delay", "declined_interval", "warm_up_s"})
    ->Args({0, -1, -1, 2})
    ->Args({40, -1, -1, 2})
    ->Args({0, 0, -1, 2})
    ->Args({40, 0, -1, 2})
    ->Args({0, 0, 0, 2})
    ->Args({40, 0, 0, 2})
    ->Args({0, 0, -1, 60})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Push times by frame number and the render latencies of the numbers bob's
// sink read.
class RenderLatency : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame* frame) override {
    const BenchClock::time_point now = BenchClock::now();
    if (!frame)
      return true;
    const int number = e2e::video_support::ReadNumber(
        frame->planeData(0), frame->planeStride(0), frame->width(),
        frame->height());
    std::lock_guard<std::mutex> lock(mutex_);
    ++handed_;
    if (number < 0)
      ++unreadable_;
    auto it = pushed_.find(number);
    if (number >= 0 && it != pushed_.end()) {
      latencies_ms_.push_back(
          std::chrono::duration<double, std::milli>(now - it->second).count());
      pushed_.erase(it);
    }
    return true;
  }
  int getRenderElapse() override { return 0; }
  void Pushed(int number) {
    std::lock_guard<std::mutex> lock(mutex_);
    pushed_[number] = BenchClock::now();
  }
  std::vector<double> latencies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return latencies_ms_;
  }
  // Pictures the sink was handed, and those without a readable number.
  int handed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return handed_;
  }
  int unreadable() {
    std::lock_guard<std::mutex> lock(mutex_);
    return unreadable_;
  }

 private:
  std::mutex mutex_;
  int handed_ = 0;
  int unreadable_ = 0;
  std::map<int, BenchClock::time_point> pushed_;
  std::vector<double> latencies_ms_;
};

// Pushes `count` numbered pictures into alice's engine at 15 fps, numbers
// from `first` on.
void PumpPictures(vexortc::IRtcEngine* alice,
                  const std::vector<e2e::video_support::Picture>& source,
                  RenderLatency* latency,
                  int first,
                  int count) {
  BenchClock::time_point next = BenchClock::now();
  for (int n = first; n < first + count; ++n) {
    e2e::video_support::Picture p = source[n % source.size()];
    e2e::video_support::StampNumber(&p, n);
    vexortc::VideoFrameDescription d = e2e::video_support::I420Description(p);
    // Stamped with the push time, as a capturing application does: the
    // publisher's frame-rate limit times frames by their timestamps, and
    // without one about every other picture is dropped before coding.
    d.timestamp_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         BenchClock::now().time_since_epoch())
                         .count();
    latency->Pushed(n & 4095);
    // The engine owns a pushed frame.
    if (vexortc::IVideoFrame* frame = buildVideoFrame(d))
      alice->pushExternalVideoFrame(frame);
    next += std::chrono::milliseconds(1000 / 15);
    std::this_thread::sleep_until(next);
  }
}

void BM_VideoPushToRender(benchmark::State& state) {
  const int jitter_ms = static_cast<int>(state.range(0));
  corvane_test_service::ServiceLog::SetQuiet(true);
  // The local video tracks, as the framework library installs them.
  vexo::SetDefaultVideoManagerTrackFactory(
      std::make_shared<vexo::video_tracks::PipelineVideoTrackFactory>());
  const std::vector<e2e::video_support::Picture> source =
      e2e::video_support::TestSource(640, 360, 15, 30);
  if (source.empty()) {
    state.SkipWithError("ffmpeg's testsrc2 could not be read");
    return;
  }
  e2e::LocalService local;
  if (!local.started()) {
    state.SkipWithError(local.error().c_str());
    return;
  }
  const std::string parameters = e2e::PointEnginesAt(local, true);
  std::unique_ptr<vexo_test::UdpImpairmentRelay> relay =
      MakeJitterRelay(local, jitter_ms);
  const std::string room = "video-latency-" + std::to_string(jitter_ms);
  std::vector<double> all;
  int handed = 0;
  int unreadable = 0;
  for (auto _ : state) {
    e2e::call_events::JoinEvents alice_events;
    e2e::call_events::JoinEvents bob_events;
    RenderLatency latency;
    vexortc::IRtcEngine* alice =
        createRtcEngine("app", &alice_events, parameters.c_str());
    alice->setAudioSourceType(vexortc::kAudioSourceTypeExternal);
    alice->setVideoSourceType(vexortc::kVideoSourceTypeExternal);
    vexortc::UserInfo alice_user{"alice", ""};
    alice->joinRoom("", room.c_str(), alice_user,
                    vexortc::kRoomProfileTypeCommunication);
    const bool alice_joined = alice_events.WaitJoined();
    if (relay)
      local.service().AnnounceNodePort(relay->front_port());
    vexortc::IRtcEngine* bob = createRtcEngine(("app-" + room).c_str(),
                                               &bob_events, parameters.c_str());
    bob->setAudioRenderType(vexortc::kAudioRenderTypeExternal);
    vexortc::RemoteStreamKey key;
    key.room_id = room.c_str();
    key.user_id = "alice";
    bob->setRemoteVideoSink(key, &latency, vexortc::IVideoSink::kI420);
    vexortc::UserInfo bob_user{"bob", ""};
    bob->joinRoom("", room.c_str(), bob_user,
                  vexortc::kRoomProfileTypeCommunication);
    const bool bob_joined = bob_events.WaitJoined();
    local.service().AnnounceNodePort(0);
    alice->publish();
    // The pictures start once bob is subscribed: he decodes from the
    // stream's first key frame on. One second to settle, then ten measured.
    if (alice_joined && bob_joined && bob_events.WaitSubscribed()) {
      RenderLatency settle;
      PumpPictures(alice, source, &settle, 0, 15);
      PumpPictures(alice, source, &latency, 15, 150);
    }
    bob->setRemoteVideoSink(key, nullptr, vexortc::IVideoSink::kI420);
    destroyRtcEngine(bob);
    destroyRtcEngine(alice);
    std::vector<double> run = latency.latencies();
    all.insert(all.end(), run.begin(), run.end());
    handed += latency.handed();
    unreadable += latency.unreadable();
  }
  vexo::AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
  vexo::DefaultHosts::OverrideForTesting({}, {});
  // Everything the sink was handed, settling pictures included, and the
  // pictures whose number could not be read.
  state.counters["sink_pictures"] = handed;
  state.counters["pictures_unreadable"] = unreadable;
  if (all.empty()) {
    state.SkipWithError("no picture was rendered");
    return;
  }
  std::sort(all.begin(), all.end());
  state.counters["median_ms"] = all[all.size() / 2];
  state.counters["p99_ms"] =
      all[std::min(all.size() - 1, all.size() * 99 / 100)];
  state.counters["pictures_rendered"] = static_cast<double>(all.size());
  state.counters["pictures_pushed"] = 150;
}

BENCHMARK(BM_VideoPushToRender)
    ->Arg(0)
    ->Arg(40)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
