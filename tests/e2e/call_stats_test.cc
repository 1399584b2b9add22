// Stream statistics of a call between two whole engines through the local
// service on 127.0.0.1: alice and bob each push external audio (a tone) and
// external video (ffmpeg's testsrc2) and subscribe to the other; each
// engine's handler records the local and remote stream statistics the
// periodic statistics task reports. E2E_ENGINE_LOG=1 in the environment
// prints the engines' log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "room/session_mux/pc_session_mux.h"
#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stats_cache.h"
#include "stats/stream_stats/stream_stats_parser.h"
#include "stats/stream_stats/stream_stats_record.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/e2e/call_events.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/two_engine_call.h"
#include "tests/e2e/video_support.h"
#include "tests/tools/udp_relay/udp_impairment_relay.h"
#include "tools/test_service/server_node.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace e2e {
namespace call_stats_test {

namespace vs = video_support;

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 15;
constexpr int kSourcePictures = 30;
constexpr int kRate = 48000;
constexpr int kBlock = kRate / 100;  // 10 ms

// What one stats callback carried, with its arrival time.
struct LocalReport {
  std::chrono::steady_clock::time_point at;
  vexortc::LocalAudioStats audio;
  vexortc::LocalVideoStats video;
  bool is_screen = false;
};
struct RemoteReport {
  std::chrono::steady_clock::time_point at;
  std::string uid;
  vexortc::RemoteAudioStats audio;
  vexortc::RemoteVideoStats video;
  bool is_screen = false;
};

// One room statistics callback, with its arrival time.
struct RoomReport {
  std::chrono::steady_clock::time_point at;
  vexortc::RtcRoomStats stats;
};
// One network-quality callback: the local user's figures and the remote
// users'.
struct QualityReport {
  std::string local_uid;
  vexortc::NetworkQualityStats local;
  std::vector<std::string> remote_uids;
  std::vector<vexortc::NetworkQualityStats> remote;
};

// The room events of one engine and its stream statistics.
class StatsHandler : public call_events::CallHandler {
 public:
  void onRoomStats(const vexortc::RtcRoomStats& stats) override {
    RoomReport r;
    r.at = std::chrono::steady_clock::now();
    r.stats = stats;
    std::lock_guard<std::mutex> lock(mutex_);
    rooms_.push_back(r);
  }
  void onNetworkQuality(const vexortc::NetworkQualityStats& local,
                        const vexortc::NetworkQualityStats* remote,
                        int remote_count) override {
    QualityReport q;
    q.local_uid = local.uid ? local.uid : "";
    q.local = local;
    q.local.uid = nullptr;
    for (int i = 0; remote && i < remote_count; ++i) {
      q.remote_uids.push_back(remote[i].uid ? remote[i].uid : "");
      q.remote.push_back(remote[i]);
      q.remote.back().uid = nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    qualities_.push_back(q);
  }
  std::vector<RoomReport> rooms() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rooms_;
  }
  std::vector<QualityReport> qualities() {
    std::lock_guard<std::mutex> lock(mutex_);
    return qualities_;
  }
  // Room reports that show media sent and received.
  size_t RoomsWithMedia() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const RoomReport& r : rooms_) {
      if (r.stats.tx_kbitrate > 0 && r.stats.rx_kbitrate > 0)
        ++n;
    }
    return n;
  }
  // Room reports of periods in which audio and video went both ways.
  static bool AllMediaFlow(const vexortc::RtcRoomStats& s) {
    return s.tx_audio_kbitrate > 0 && s.rx_audio_kbitrate > 0 &&
           s.tx_video_kbitrate > 0 && s.rx_video_kbitrate > 0;
  }
  size_t RoomsWithAllMedia() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(
        rooms_.begin(), rooms_.end(),
        [](const RoomReport& r) { return AllMediaFlow(r.stats); }));
  }
  void onLocalStreamStats(const vexortc::LocalStreamStats& stats) override {
    LocalReport r;
    r.at = std::chrono::steady_clock::now();
    r.audio = stats.audio_stats;
    r.video = stats.video_stats;
    r.is_screen = stats.is_screen;
    std::lock_guard<std::mutex> lock(mutex_);
    local_.push_back(r);
  }
  void onRemoteStreamStats(const vexortc::RemoteStreamStats& stats) override {
    RemoteReport r;
    r.at = std::chrono::steady_clock::now();
    r.uid = stats.uid ? stats.uid : "";
    r.audio = stats.audio_stats;
    r.video = stats.video_stats;
    r.is_screen = stats.is_screen;
    std::lock_guard<std::mutex> lock(mutex_);
    remote_.push_back(r);
  }
  void onSysStats(const vexortc::SysStats& stats) override {
    std::lock_guard<std::mutex> lock(mutex_);
    system_.push_back(stats);
  }
  std::vector<vexortc::SysStats> system() {
    std::lock_guard<std::mutex> lock(mutex_);
    return system_;
  }
  std::vector<LocalReport> local() {
    std::lock_guard<std::mutex> lock(mutex_);
    return local_;
  }
  std::vector<RemoteReport> remote() {
    std::lock_guard<std::mutex> lock(mutex_);
    return remote_;
  }
  // Remote reports from `from` on that show received video and audio.
  size_t RemoteWithMedia(size_t from = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (size_t i = from; i < remote_.size(); ++i) {
      const RemoteReport& r = remote_[i];
      if (r.video.received_kbitrate > 0 && r.audio.received_kbitrate > 0 &&
          r.video.decoder_output_frame_rate > 0)
        ++n;
    }
    return n;
  }

 private:
  std::mutex mutex_;
  std::vector<LocalReport> local_;
  std::vector<RemoteReport> remote_;
  std::vector<RoomReport> rooms_;
  std::vector<QualityReport> qualities_;
  std::vector<vexortc::SysStats> system_;
};

// Pushes a 440 Hz tone in 10 ms blocks and the source pictures at 15 fps
// into one engine, at the pace of real time.
class MediaPump {
 public:
  MediaPump(vexortc::IRtcEngine* engine, const std::vector<vs::Picture>* source)
      : engine_(engine), source_(source) {
    thread_ = std::thread([this] { Run(); });
  }
  ~MediaPump() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }

 private:
  void Run() {
    std::vector<int16_t> block(kBlock);
    std::vector<int16_t> played(kBlock);
    int64_t sample = 0;
    int tick = 0;
    int number = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      for (int16_t& s : block) {
        s = static_cast<int16_t>(8000 *
                                 std::sin(2 * M_PI * 440.0 * sample / kRate));
        ++sample;
      }
      vexortc::AudioFrameBuilder builder;
      builder.sample_rate = kRate;
      builder.channel = 1;
      builder.data = reinterpret_cast<uint8_t*>(block.data());
      builder.data_size = kBlock * 2;
      builder.deep_copy = true;
      // The caller keeps a pushed audio frame; the engine copies it.
      if (vexortc::IAudioFrame* frame = buildAudioFrame(&builder)) {
        engine_->pushExternalAudioFrame(frame);
        frame->release();
      }
      // The received audio is played out by pulling it, as an external
      // renderer does.
      builder.data = reinterpret_cast<uint8_t*>(played.data());
      builder.deep_copy = false;
      if (vexortc::IAudioFrame* out = buildAudioFrame(&builder)) {
        engine_->pullExternalAudioFrame(out);
        out->release();
      }
      // 15 pictures in every 100 ticks of 10 ms.
      if (tick * kFps / 100 != (tick + 1) * kFps / 100) {
        vs::Picture p = (*source_)[number % source_->size()];
        ++number;
        vexortc::VideoFrameDescription d = vs::I420Description(p);
        d.timestamp_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
        if (vexortc::IVideoFrame* frame = buildVideoFrame(d))
          engine_->pushExternalVideoFrame(frame);
      }
      ++tick;
      next += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* engine_;
  const std::vector<vs::Picture>* source_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Takes the decoded pictures of a subscribed video, so that the subscriber
// decodes them; remembers the size of the latest.
class SizeSink : public vexortc::IVideoSink {
 public:
  bool onFrame(vexortc::IVideoFrame* frame) override {
    if (frame) {
      width_ = frame->width();
      height_ = frame->height();
    }
    return true;
  }
  int getRenderElapse() override { return 0; }
  int width() const { return width_.load(); }
  int height() const { return height_.load(); }

 private:
  std::atomic<int> width_{0};
  std::atomic<int> height_{0};
};

// The media statistics events an engine's telemetry recorder kept: one
// stream record each.
std::vector<vexo::StreamStatsSlots> MediaStatisticsRecords(
    vexortc::IRtcEngine* engine) {
  std::vector<vexo::StreamStatsSlots> records;
  const std::shared_ptr<vexo::EngineContextRef>& context =
      static_cast<vexo::VexoRtcEngine*>(engine)->context();
  std::shared_ptr<vexo::RecordingTelemetryEventWriter> recorder =
      vexo::GetTelemetryRecorder(*context);
  if (!recorder)
    return records;
  for (const vexo::TelemetryCall& call :
       recorder->CallsOf("WriteRtcMediaStatistics"))
    records.push_back(
        std::any_cast<const vexo::StreamStatsSlots&>(call.args[0]));
  return records;
}

// A slot's value of type T, or null when the record left it absent.
template <typename T>
const T* Slot(const vexo::StreamStatsSlots& record, int position) {
  return static_cast<const T*>(record.At(position).get());
}
std::string TextSlot(const vexo::StreamStatsSlots& record, int position) {
  const std::string* text = Slot<std::string>(record, position);
  return text ? *text : "(absent)";
}

// One statistics report of the engine's peer connection, taken from its
// stats collector as the statistics controller takes it; null when the
// engine has no peer connection or the report does not come within 10 s.
rtc::scoped_refptr<const vexo::RTCStatsReport> CollectReport(
    vexortc::IRtcEngine* engine) {
  const std::shared_ptr<vexo::EngineContextRef>& context =
      static_cast<vexo::VexoRtcEngine*>(engine)->context();
  auto promise = std::make_shared<
      std::promise<rtc::scoped_refptr<const vexo::RTCStatsReport>>>();
  std::future<rtc::scoped_refptr<const vexo::RTCStatsReport>> future =
      promise->get_future();
  std::shared_ptr<vexo::TaskQueue> queue = context->GetWorkerQueue().lock();
  if (!queue)
    return nullptr;
  queue->PostTaskAndWait(VEXO_FROM_HERE, [&context, promise] {
    std::shared_ptr<vexo::PCSessionMux> mux = vexo::GetPCSessionMux(*context);
    const int32_t asked =
        mux ? mux->GetStats(
                  [promise](
                      const rtc::scoped_refptr<const vexo::RTCStatsReport>&
                          report,
                      const std::string&) { promise->set_value(report); })
            : -1;
    if (asked != 0)
      promise->set_value(nullptr);
  });
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    return nullptr;
  return future.get();
}

// The octet counter ("bytesReceived" of an inbound, "bytesSent" of an
// outbound RTP object) of one media kind of the stream whose tracks are
// `track_ids`, read from the report directly; -1 when the report has none.
int64_t OctetCounter(const vexo::RTCStatsReport& report,
                     const std::vector<std::string>& track_ids,
                     const std::string& media,
                     bool outbound) {
  for (const vexo::RTCStats& stats : report) {
    if (outbound) {
      const auto* out = stats.cast_to<vexo::RTCOutboundRtpStreamStats>();
      if (out && out->media_type.is_defined() && *out->media_type == media &&
          std::count(track_ids.begin(), track_ids.end(), *out->track_id))
        return static_cast<int64_t>(*out->bytes_sent);
    } else {
      const auto* in = stats.cast_to<vexo::RTCInboundRtpStreamStats>();
      if (in && in->media_type.is_defined() && *in->media_type == media &&
          std::count(track_ids.begin(), track_ids.end(), *in->track_id))
        return static_cast<int64_t>(*in->bytes_received);
    }
  }
  return -1;
}

class CallStatsTest : public TwoEngineCall<StatsHandler> {
 protected:
  void SetUp() override {
    // The stream records are read back from the engines' recording writers.
    vexo::InstallTelemetryRecorder();
    ASSERT_NO_FATAL_FAILURE(StartService());
    source_ = vs::TestSource(kWidth, kHeight, kFps, kSourcePictures);
    ASSERT_EQ(static_cast<size_t>(kSourcePictures), source_.size())
        << "ffmpeg's testsrc2 could not be read (is ffmpeg installed?)";
  }
  void TearDown() override {
    alice_pump_.reset();
    bob_pump_.reset();
    if (alice_)
      alice_->setRemoteVideoSink(RemoteKey("bob"), nullptr,
                                 vexortc::IVideoSink::kI420);
    EndCall();
  }

  // An engine that pushes and renders external audio and pushes external
  // video.
  vexortc::IRtcEngine* MakeTwoWayEngine(const std::string& app,
                                        StatsHandler* events) {
    vexortc::IRtcEngine* engine = MakeEngine(app, events);
    if (!engine)
      return nullptr;
    engine->setAudioSourceType(vexortc::kAudioSourceTypeExternal);
    engine->setAudioRenderType(vexortc::kAudioRenderTypeExternal);
    engine->setVideoSourceType(vexortc::kVideoSourceTypeExternal);
    return engine;
  }

  // Alice and bob join (bob through `relay` when given), both publish and
  // each subscribes to the other; then both pumps start.
  void StartCall(const std::string& room,
                 vexo_test::UdpImpairmentRelay* relay) {
    room_ = room;
    alice_ = MakeTwoWayEngine("app", &alice_events_);
    ASSERT_TRUE(alice_);
    alice_->setRemoteVideoSink(RemoteKey("bob"), &alice_sink_,
                               vexortc::IVideoSink::kI420);
    ASSERT_NO_FATAL_FAILURE(Join(alice_, &alice_events_, "alice"));
    if (relay)
      local_->service().AnnounceNodePort(relay->front_port());
    bob_ = MakeTwoWayEngine("app-" + room, &bob_events_);
    ASSERT_TRUE(bob_);
    bob_->setRemoteVideoSink(RemoteKey("alice"), &bob_sink_,
                             vexortc::IVideoSink::kI420);
    ASSERT_NO_FATAL_FAILURE(Join(bob_, &bob_events_, "bob"));
    local_->service().AnnounceNodePort(0);
    alice_->publish();
    bob_->publish();
    ASSERT_TRUE(alice_events_.WaitFor("published alice"))
        << alice_events_.Lines();
    ASSERT_TRUE(bob_events_.WaitFor("published bob")) << bob_events_.Lines();
    ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&bob_events_, "alice"));
    ASSERT_NO_FATAL_FAILURE(WaitSubscribed(&alice_events_, "bob"));
    alice_pump_ = std::make_unique<MediaPump>(alice_, &source_);
    bob_pump_ = std::make_unique<MediaPump>(bob_, &source_);
  }

  static std::string Describe(const std::vector<RemoteReport>& reports) {
    std::string text;
    for (const RemoteReport& r : reports) {
      char line[256];
      std::snprintf(line, sizeof(line),
                    "%s audio %d kbit/s loss %.3f, video %d kbit/s %d fps "
                    "loss %.3f rtt %d, interval %d\n",
                    r.uid.c_str(), r.audio.received_kbitrate,
                    r.audio.audio_loss_rate, r.video.received_kbitrate,
                    r.video.decoder_output_frame_rate, r.video.video_loss_rate,
                    r.video.rtt, r.video.stats_interval);
      text += line;
    }
    return text;
  }

  static std::string Describe(const std::vector<RoomReport>& reports) {
    std::string text;
    for (const RoomReport& r : reports) {
      const vexortc::RtcRoomStats& s = r.stats;
      char line[320];
      std::snprintf(
          line, sizeof(line),
          "tx %u kbit/s (audio %u video %u screen %u) rx %u kbit/s (audio %u "
          "video %u screen %u) bytes %u/%u loss %.3f/%.3f rtt %d "
          "jitter %d/%d cellular %u/%u users %u duration %u\n",
          s.tx_kbitrate, s.tx_audio_kbitrate, s.tx_video_kbitrate,
          s.tx_screen_kbitrate, s.rx_kbitrate, s.rx_audio_kbitrate,
          s.rx_video_kbitrate, s.rx_screen_kbitrate, s.tx_bytes, s.rx_bytes,
          s.tx_lostrate, s.rx_lostrate, s.rtt, s.tx_jitter, s.rx_jitter,
          s.tx_cellular_kbitrate, s.rx_cellular_kbitrate, s.user_count,
          s.duration);
      text += line;
    }
    return text;
  }
  static std::string Describe(const std::vector<QualityReport>& reports) {
    std::string text;
    for (const QualityReport& q : reports) {
      char line[200];
      std::snprintf(line, sizeof(line),
                    "%s tx %d rx %d loss %.3f rtt %d bandwidth %d;",
                    q.local_uid.c_str(), static_cast<int>(q.local.tx_quality),
                    static_cast<int>(q.local.rx_quality), q.local.fraction_lost,
                    q.local.rtt, q.local.total_bandwidth);
      text += line;
      for (size_t i = 0; i < q.remote.size(); ++i) {
        std::snprintf(
            line, sizeof(line),
            " %s tx %d rx %d loss %.3f rtt %d bandwidth %d;",
            q.remote_uids[i].c_str(), static_cast<int>(q.remote[i].tx_quality),
            static_cast<int>(q.remote[i].rx_quality), q.remote[i].fraction_lost,
            q.remote[i].rtt, q.remote[i].total_bandwidth);
        text += line;
      }
      text += "\n";
    }
    return text;
  }

  std::vector<vs::Picture> source_;
  SizeSink alice_sink_;
  SizeSink bob_sink_;
  std::unique_ptr<MediaPump> alice_pump_;
  std::unique_ptr<MediaPump> bob_pump_;
};

// Each side gets the other's stream in onRemoteStreamStats (its user, not a
// screen stream) and its own stream in onLocalStreamStats, once per
// statistics period: the interval the reports name is the gathering period
// (2000 ms by default, measured on the steady clock, so a loaded machine
// may stretch it).
TEST_F(CallStatsTest, BothSidesReportTheirStreamsEveryPeriod) {
  ASSERT_NO_FATAL_FAILURE(StartCall("stats-clean", nullptr));
  for (StatsHandler* events : {&alice_events_, &bob_events_}) {
    ASSERT_TRUE(WaitUntil(
        [&] {
          return events->remote().size() >= 3 && events->local().size() >= 3;
        },
        60000))
        << events->local().size() << " local reports; remote:\n"
        << Describe(events->remote());
  }
  for (StatsHandler* events : {&alice_events_, &bob_events_}) {
    const std::string other = events == &alice_events_ ? "bob" : "alice";
    const std::vector<RemoteReport> remote = events->remote();
    std::printf("%s", Describe(remote).c_str());
    for (const RemoteReport& r : remote) {
      EXPECT_EQ(other, r.uid);
      EXPECT_FALSE(r.is_screen);
    }
    // The first report may measure from the controller's start.
    for (size_t i = 1; i < remote.size(); ++i) {
      EXPECT_NEAR(2000, remote[i].video.stats_interval, 1000);
      EXPECT_EQ(remote[i].video.stats_interval, remote[i].audio.stats_interval);
    }
    const std::vector<LocalReport> local = events->local();
    for (size_t i = 1; i < local.size(); ++i) {
      EXPECT_FALSE(local[i].is_screen);
      EXPECT_NEAR(2000, local[i].video.stats_interval, 1000);
    }
  }
}

// The figures of a running call: received audio and video bit rates and a
// decoded frame rate for the other's stream, sent bit rates and a sent frame
// rate for one's own, and through the impairment relay at 10 % loss a loss
// that is not 0. The figures come from the media engine's report cycle,
// which fills the per-track records the peer connection's statistics
// report is made of.
TEST_F(CallStatsTest, FiguresOfARunningCall) {
  vexo_test::UdpRelayConfig config;
  config.seed = 52;
  config.server_port = local_->service().endpoints().node_port;
  vexo_test::UdpImpairmentRelay relay(config);
  ASSERT_TRUE(relay.ok());
  ASSERT_NO_FATAL_FAILURE(StartCall("stats-figures", &relay));
  for (StatsHandler* events : {&alice_events_, &bob_events_}) {
    ASSERT_TRUE(
        WaitUntil([&] { return events->RemoteWithMedia() >= 2; }, 60000))
        << Describe(events->remote());
    const LocalReport own = events->local().back();
    EXPECT_GT(own.video.sent_kbitrate, 0);
    EXPECT_GT(own.audio.send_kbitrate, 0);
    EXPECT_GT(own.video.sent_frame_rate, 0);
  }
  relay.SetImpairment(0.10, 0);
  const size_t before = bob_events_.remote().size();
  auto lossy = [&] {
    const std::vector<RemoteReport> remote = bob_events_.remote();
    for (size_t i = before; i < remote.size(); ++i) {
      if (remote[i].video.video_loss_rate > 0 ||
          remote[i].audio.audio_loss_rate > 0)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(WaitUntil(lossy, 60000)) << Describe(bob_events_.remote());
  relay.SetImpairment(0, 0);
}

// Each side's room statistics once per period while both send and receive:
// sent and received kbit/s that are the sums of their audio and video
// parts, octet totals that grow, the stay's duration, both users counted,
// and a clean call's loss of 0. Network quality arrives with the same
// cycle, naming the local user and the other one. The rates of each kind
// are judged in the periods in which all of them flow, waited for: on a
// loaded machine one side's first key frame may come periods after the
// audio of both.
TEST_F(CallStatsTest, RoomStatisticsAndNetworkQualityOfARunningCall) {
  ASSERT_NO_FATAL_FAILURE(StartCall("stats-room", nullptr));
  for (StatsHandler* events : {&alice_events_, &bob_events_}) {
    ASSERT_TRUE(
        WaitUntil([&] { return events->RoomsWithAllMedia() >= 3; }, 90000))
        << Describe(events->rooms());
  }
  for (StatsHandler* events : {&alice_events_, &bob_events_}) {
    const std::string self = events == &alice_events_ ? "alice" : "bob";
    const std::string other = events == &alice_events_ ? "bob" : "alice";
    const std::vector<RoomReport> rooms = events->rooms();
    std::printf("%s room statistics:\n%s", self.c_str(),
                Describe(rooms).c_str());
    unsigned int last_tx_bytes = 0;
    unsigned int last_rx_bytes = 0;
    unsigned int last_duration = 0;
    size_t with_media = 0;
    for (const RoomReport& r : rooms) {
      const vexortc::RtcRoomStats& s = r.stats;
      EXPECT_EQ(s.tx_kbitrate, s.tx_audio_kbitrate + s.tx_video_kbitrate +
                                   s.tx_screen_kbitrate);
      EXPECT_EQ(s.rx_kbitrate, s.rx_audio_kbitrate + s.rx_video_kbitrate +
                                   s.rx_screen_kbitrate);
      EXPECT_EQ(0, s.tx_screen_kbitrate);
      EXPECT_EQ(0, s.rx_screen_kbitrate);
      EXPECT_GE(s.tx_bytes, last_tx_bytes);
      EXPECT_GE(s.rx_bytes, last_rx_bytes);
      EXPECT_GE(s.duration, last_duration);
      EXPECT_GE(s.tx_lostrate, 0.0f);
      EXPECT_LE(s.tx_lostrate, 0.05f);
      EXPECT_GE(s.rx_lostrate, 0.0f);
      EXPECT_LE(s.rx_lostrate, 0.05f);
      last_tx_bytes = s.tx_bytes;
      last_rx_bytes = s.rx_bytes;
      last_duration = s.duration;
      if (!StatsHandler::AllMediaFlow(s))
        continue;
      ++with_media;
      EXPECT_EQ(2u, s.user_count);
      // A tone and 640 x 360 at 15 fps: a few tens of kbit/s of audio and
      // a few hundred of video each way.
      EXPECT_GT(s.tx_audio_kbitrate, 10);
      EXPECT_GT(s.rx_audio_kbitrate, 10);
      EXPECT_GT(s.tx_video_kbitrate, 50);
      EXPECT_GT(s.rx_video_kbitrate, 50);
      EXPECT_LT(s.tx_kbitrate, 5000);
      EXPECT_LT(s.rx_kbitrate, 5000);
    }
    EXPECT_GE(with_media, 3u);
    // A period's octets at a few hundred kbit/s: tens of kilobytes.
    EXPECT_GT(last_tx_bytes, 20000u);
    EXPECT_GT(last_rx_bytes, 20000u);
    EXPECT_GE(last_duration, 2u);

    const std::vector<QualityReport> qualities = events->qualities();
    std::printf("%s network quality:\n%s", self.c_str(),
                Describe(qualities).c_str());
    ASSERT_FALSE(qualities.empty());
    bool named_other = false;
    for (const QualityReport& q : qualities) {
      EXPECT_EQ(self, q.local_uid);
      for (const std::string& uid : q.remote_uids) {
        EXPECT_EQ(other, uid);
        named_other = true;
      }
    }
    EXPECT_TRUE(named_other);
  }
}

// Every statistics cycle of a running call writes one media statistics
// event per stream and media kind that the peer connection's report holds:
// each record names the room, the engine's own user and the stream's
// owner, and carries the figures of its stream's RTP and track objects.
// Each side's records include its own published audio and video ("up") and
// the other's subscribed ones ("down"); the published video record has the
// size of the pushed 640 x 360 pictures and the subscribed one (decoded for
// the sink) the same size.
TEST_F(CallStatsTest, StreamRecordsOfARunningCall) {
  ASSERT_NO_FATAL_FAILURE(StartCall("stats-records", nullptr));
  for (StatsHandler* events : {&alice_events_, &bob_events_}) {
    ASSERT_TRUE(
        WaitUntil([&] { return events->RemoteWithMedia() >= 2; }, 60000))
        << Describe(events->remote());
  }
  namespace f = vexo::stream_field;
  for (vexortc::IRtcEngine* engine : {alice_, bob_}) {
    const std::string self = engine == alice_ ? "alice" : "bob";
    const std::string other = engine == alice_ ? "bob" : "alice";
    std::map<std::string, int> seen;
    bool sized = false;
    bool down_sized = false;
    bool up_octets = false;
    const std::vector<vexo::StreamStatsSlots> records =
        MediaStatisticsRecords(engine);
    ASSERT_FALSE(records.empty()) << self;
    for (const vexo::StreamStatsSlots& record : records) {
      const std::string kind = TextSlot(record, f::media_type);
      const std::string direction = TextSlot(record, f::direction);
      ++seen[direction + " " + kind];
      EXPECT_EQ(room_, TextSlot(record, f::room_id));
      EXPECT_EQ(self, TextSlot(record, f::user_id));
      EXPECT_EQ(direction == "up" ? self : other,
                TextSlot(record, f::stream_user_id))
          << direction << " " << kind;
      EXPECT_NE("", TextSlot(record, f::stream_id));
      const bool* no_room_info = Slot<bool>(record, f::no_room_info);
      ASSERT_TRUE(no_room_info);
      EXPECT_FALSE(*no_room_info);
      // The network extractors always set the round trip and bandwidth.
      EXPECT_TRUE(Slot<int32_t>(record, f::rttms)) << direction << " " << kind;
      EXPECT_TRUE(Slot<double>(record, f::bandwidth));
      if (kind == "video") {
        const uint32_t* width = Slot<uint32_t>(record, f::frameWidth);
        const uint32_t* height = Slot<uint32_t>(record, f::frameHeight);
        const int32_t* cfg_width = Slot<int32_t>(record, f::encCfgWidth);
        std::printf("%s %s video size %s x %s, encoder %s\n", self.c_str(),
                    direction.c_str(),
                    width ? std::to_string(*width).c_str() : "-",
                    height ? std::to_string(*height).c_str() : "-",
                    cfg_width ? std::to_string(*cfg_width).c_str() : "-");
        if (direction == "up" && width && height && *width == kWidth &&
            *height == kHeight)
          sized = true;
        if (direction == "down" && width && height && *width == kWidth &&
            *height == kHeight)
          down_sized = true;
      }
      if (direction == "up" && kind == "video") {
        const uint32_t* packets = Slot<uint32_t>(record, f::sendRtpPackets);
        if (packets && *packets > 0)
          up_octets = true;
      }
    }
    std::string counts;
    for (const auto& [name, count] : seen)
      counts += name + ": " + std::to_string(count) + "; ";
    std::printf("%s records: %s\n", self.c_str(), counts.c_str());
    EXPECT_GT(seen["up audio"], 0) << counts;
    EXPECT_GT(seen["up video"], 0) << counts;
    EXPECT_GT(seen["down audio"], 0) << counts;
    EXPECT_GT(seen["down video"], 0) << counts;
    EXPECT_EQ(seen.size(), 4u) << counts;
    EXPECT_TRUE(sized) << self << " never reported its video's size";
    EXPECT_TRUE(down_sized) << self << " never reported a decoded size";
    EXPECT_TRUE(up_octets) << self << " sent no video packets";
  }
}

// The machine's processor count and physical memory (MB) as the system
// reports them.
int64_t OnlineProcessors() {
  return sysconf(_SC_NPROCESSORS_ONLN);
}
int64_t PhysicalMemoryMb() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  int64_t kb = 0;
  while (meminfo >> name >> kb) {
    if (name == "MemTotal:")
      return kb / 1024;
    meminfo.ignore(1 << 10, '\n');
  }
  return -1;
}

// A running call's "OnSysStats" reach each application's handler with the
// figures of its media engine's performance collector (the machine's
// processors and memory, the process's own share), and every statistics
// cycle's media statistics events hold both published and both subscribed
// streams.
TEST_F(CallStatsTest, SystemFiguresAndMediaStatisticsOfEveryCycle) {
  ASSERT_NO_FATAL_FAILURE(StartCall("stats-system", nullptr));
  for (StatsHandler* events : {&alice_events_, &bob_events_}) {
    ASSERT_TRUE(
        WaitUntil([&] { return events->RemoteWithMedia() >= 4; }, 60000))
        << Describe(events->remote());
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (const vexortc::SysStats& s : events->system()) {
            if (s.cpu_cores > 0)
              return true;
          }
          return false;
        },
        60000))
        << events->system().size() << " system reports, none with figures";
  }
  const int64_t memory_mb = PhysicalMemoryMb();
  ASSERT_GT(memory_mb, 0);
  for (StatsHandler* events : {&alice_events_, &bob_events_}) {
    const std::vector<vexortc::SysStats> reports = events->system();
    const vexortc::SysStats& last = reports.back();
    std::printf(
        "system: cores %u, app cpu %.3f, total cpu %.3f, memory %.1f "
        "MB, full %llu MB, used %llu MB, free %llu MB\n",
        last.cpu_cores, last.cpu_app_usage, last.cpu_total_usage,
        last.memory_usage, last.full_memory, last.total_memory_usage,
        last.free_memory);
    EXPECT_EQ(static_cast<int64_t>(last.cpu_cores), OnlineProcessors());
    EXPECT_NEAR(static_cast<double>(last.full_memory),
                static_cast<double>(memory_mb), 1.0);
    EXPECT_GT(last.memory_usage, 0.0);
    EXPECT_LE(last.total_memory_usage + last.free_memory, last.full_memory + 1);
    EXPECT_GE(last.cpu_app_usage, 0.0);
    EXPECT_GE(last.cpu_total_usage, 0.0);
    EXPECT_FALSE(std::isnan(last.cpu_app_usage));
  }
  // A cycle writes its records in stream order, one per stream and kind: a
  // kind seen again starts the next cycle. From the first cycle with all
  // four on, every complete cycle (the last one may still be written) has
  // them all.
  for (vexortc::IRtcEngine* engine : {alice_, bob_}) {
    namespace f = vexo::stream_field;
    std::vector<std::set<std::string>> cycles(1);
    for (const vexo::StreamStatsSlots& record :
         MediaStatisticsRecords(engine)) {
      const std::string name = TextSlot(record, f::direction) + " " +
                               TextSlot(record, f::media_type);
      if (cycles.back().count(name))
        cycles.emplace_back();
      cycles.back().insert(name);
    }
    const std::set<std::string> all = {"down audio", "down video", "up audio",
                                       "up video"};
    size_t first = 0;
    while (first < cycles.size() && cycles[first] != all)
      ++first;
    ASSERT_LT(first + 2, cycles.size()) << cycles.size() << " cycles";
    for (size_t i = first; i + 1 < cycles.size(); ++i)
      EXPECT_EQ(cycles[i], all) << "cycle " << i;
  }
}

// Through the impairment relay at 5 % loss and 40 ms jitter the subscribed
// stream's records and statistics show the loss, the published stream's
// statistics the loss and round trip the far end reports, the received
// streams their own round trip (RRTR and DLRR), and the room statistics
// the link's loss both ways (receiver reports up, the transport-wide
// numbers that never arrived down), its queue-delay jitter and a round
// trip; the local network quality, rated once the link is connected, reads
// better than 5 (a 5 % loss and a short round trip rate 1 to 4); both
// sides carry the size of the pushed 640 x 360 pictures, as encoded and as
// decoded.
TEST_F(CallStatsTest, ImpairedCallShowsLossJitterAndRoundTrip) {
  vexo_test::UdpRelayConfig config;
  config.seed = 97;
  config.server_port = local_->service().endpoints().node_port;
  vexo_test::UdpImpairmentRelay relay(config);
  ASSERT_TRUE(relay.ok());
  ASSERT_NO_FATAL_FAILURE(StartCall("stats-impaired", &relay));
  ASSERT_TRUE(
      WaitUntil([&] { return bob_events_.RemoteWithMedia() >= 2; }, 60000))
      << Describe(bob_events_.remote());
  relay.SetImpairment(0.05, 40);
  const size_t before = bob_events_.remote().size();
  const size_t local_before = bob_events_.local().size();
  const size_t rooms_before = bob_events_.rooms().size();
  const size_t qualities_before = bob_events_.qualities().size();
  // Each figure needs to have shown once since the impairment began; they
  // come from different reports (receiver reports, the receive window of
  // 300 transport-wide numbers, DLRR answers), so not all in one callback.
  struct Seen {
    bool remote_video_loss = false;
    bool remote_audio_loss = false;
    bool remote_rtt = false;
    bool local_loss = false;
    bool local_rtt = false;
    bool room_tx_loss = false;
    bool room_rx_loss = false;
    bool room_tx_jitter = false;
    bool room_rx_jitter = false;
    bool room_rtt = false;
    bool quality_below_5 = false;
    bool all() const {
      return remote_video_loss && remote_audio_loss && remote_rtt &&
             local_loss && local_rtt && room_tx_loss && room_rx_loss &&
             room_tx_jitter && room_rx_jitter && room_rtt && quality_below_5;
    }
  };
  auto seen_now = [&] {
    Seen seen;
    const std::vector<RemoteReport> remote = bob_events_.remote();
    for (size_t i = before; i < remote.size(); ++i) {
      seen.remote_video_loss |= remote[i].video.video_loss_rate > 0;
      seen.remote_audio_loss |= remote[i].audio.audio_loss_rate > 0;
      seen.remote_rtt |= remote[i].video.rtt > 0 && remote[i].audio.rtt > 0;
    }
    const std::vector<LocalReport> local = bob_events_.local();
    for (size_t i = local_before; i < local.size(); ++i) {
      seen.local_loss |= local[i].video.video_loss_rate > 0;
      seen.local_rtt |= local[i].video.rtt > 0;
    }
    const std::vector<RoomReport> rooms = bob_events_.rooms();
    for (size_t i = rooms_before; i < rooms.size(); ++i) {
      const vexortc::RtcRoomStats& r = rooms[i].stats;
      seen.room_tx_loss |= r.tx_lostrate > 0;
      seen.room_rx_loss |= r.rx_lostrate > 0;
      seen.room_tx_jitter |= r.tx_jitter > 0;
      seen.room_rx_jitter |= r.rx_jitter > 0;
      seen.room_rtt |= r.rtt > 0;
    }
    const std::vector<QualityReport> qualities = bob_events_.qualities();
    for (size_t i = qualities_before; i < qualities.size(); ++i) {
      const int tx = static_cast<int>(qualities[i].local.tx_quality);
      seen.quality_below_5 |= tx >= 1 && tx <= 4;
    }
    return seen;
  };
  EXPECT_TRUE(WaitUntil([&] { return seen_now().all(); }, 60000));
  const Seen seen = seen_now();
  const std::vector<RoomReport> rooms = bob_events_.rooms();
  std::printf("bob room statistics:\n%s",
              Describe(std::vector<RoomReport>(
                           rooms.begin() + static_cast<long>(rooms_before),
                           rooms.end()))
                  .c_str());
  const std::vector<QualityReport> impaired_qualities = bob_events_.qualities();
  std::printf("bob network quality:\n%s",
              Describe(std::vector<QualityReport>(
                           impaired_qualities.begin() +
                               static_cast<long>(qualities_before),
                           impaired_qualities.end()))
                  .c_str());
  const std::vector<RemoteReport> impaired_remote = bob_events_.remote();
  std::printf("bob remote statistics:\n%s",
              Describe(std::vector<RemoteReport>(
                           impaired_remote.begin() + static_cast<long>(before),
                           impaired_remote.end()))
                  .c_str());
  EXPECT_TRUE(seen.remote_video_loss);
  EXPECT_TRUE(seen.remote_audio_loss);
  EXPECT_TRUE(seen.remote_rtt);
  EXPECT_TRUE(seen.local_loss);
  EXPECT_TRUE(seen.local_rtt);
  EXPECT_TRUE(seen.room_tx_loss);
  EXPECT_TRUE(seen.room_rx_loss);
  EXPECT_TRUE(seen.room_tx_jitter);
  EXPECT_TRUE(seen.room_rx_jitter);
  EXPECT_TRUE(seen.room_rtt);
  EXPECT_TRUE(seen.quality_below_5);
  // Losses are fractions and jitter and round trips plausible for a link of
  // 40 ms jitter on loopback.
  for (const RoomReport& report : rooms) {
    const vexortc::RtcRoomStats& r = report.stats;
    EXPECT_GE(r.tx_lostrate, 0.0f);
    EXPECT_LE(r.tx_lostrate, 1.0f);
    EXPECT_GE(r.rx_lostrate, 0.0f);
    EXPECT_LE(r.rx_lostrate, 1.0f);
    EXPECT_LT(r.tx_jitter, 1000);
    EXPECT_LT(r.rx_jitter, 1000);
  }
  for (const RemoteReport& r : bob_events_.remote()) {
    EXPECT_GE(r.video.rtt, 0);
    EXPECT_LT(r.video.rtt, 2000);
  }
  const LocalReport own = bob_events_.local().back();
  EXPECT_EQ(kWidth, own.video.encoded_frame_width);
  EXPECT_EQ(kHeight, own.video.encoded_frame_height);
  EXPECT_GT(own.video.input_frame_rate, 0);
  const RemoteReport other = bob_events_.remote().back();
  std::printf(
      "bob local: %dx%d input %d fps, %d encoded, audio %d Hz %d channels; "
      "remote: %dx%d, video e2e %lld, audio e2e %lld total rtt %d jitter "
      "buffer %d channels %d stalls %d\n",
      own.video.encoded_frame_width, own.video.encoded_frame_height,
      own.video.input_frame_rate, own.video.encoded_frame_count,
      own.audio.record_sample_rate, own.audio.num_channels, other.video.width,
      other.video.height, other.video.e2e_delay, other.audio.e2e_delay,
      other.audio.total_rtt, other.audio.jitter_buffer_delay,
      other.audio.num_channels, other.audio.stall_count);
  EXPECT_EQ(kWidth, other.video.width);
  EXPECT_EQ(kHeight, other.video.height);
  EXPECT_EQ(kWidth, bob_sink_.width());
  EXPECT_EQ(kHeight, bob_sink_.height());
  for (const RemoteReport& r : bob_events_.remote()) {
    EXPECT_GE(r.video.video_loss_rate, 0.0f);
    EXPECT_LE(r.video.video_loss_rate, 1.0f);
    EXPECT_GE(r.audio.audio_loss_rate, 0.0f);
    EXPECT_LE(r.audio.audio_loss_rate, 1.0f);
  }
  // Network quality levels stay within 0 (unknown) to 5.
  const std::vector<QualityReport> qualities = bob_events_.qualities();
  ASSERT_FALSE(qualities.empty());
  for (const QualityReport& q : qualities) {
    for (int level : {static_cast<int>(q.local.tx_quality),
                      static_cast<int>(q.local.rx_quality)}) {
      EXPECT_GE(level, 0);
      EXPECT_LE(level, 5);
    }
  }
  relay.SetImpairment(0, 0);
  namespace f = vexo::stream_field;
  bool record_loss = false;
  bool record_rtt = false;
  for (const vexo::StreamStatsSlots& record : MediaStatisticsRecords(bob_)) {
    if (TextSlot(record, f::direction) != "down")
      continue;
    const double* loss = Slot<double>(record, f::fractionLost);
    record_loss = record_loss || (loss && *loss > 0);
    const int32_t* rtt = Slot<int32_t>(record, f::rttms);
    record_rtt = record_rtt || (rtt && *rtt > 0);
  }
  EXPECT_TRUE(record_loss);
  EXPECT_TRUE(record_rtt);
}

// The stream parser over two reports of the real stats collector, taken a
// second apart in a running call: for each of bob's streams (his published
// one and alice's subscribed one) the octet deltas the audio and video
// extractors leave in the stream's state equal the growth of the RTP
// objects' "bytesSent" / "bytesReceived" between the two reports. The
// second report without the stream's media stream object makes each
// integration call write its warning once.
TEST_F(CallStatsTest, OctetDeltasFollowTheCollectorsCounters) {
  ASSERT_NO_FATAL_FAILURE(StartCall("stats-octets", nullptr));
  ASSERT_TRUE(
      WaitUntil([&] { return bob_events_.RemoteWithMedia() >= 2; }, 60000))
      << Describe(bob_events_.remote());
  const std::shared_ptr<vexo::EngineContextRef>& context =
      static_cast<vexo::VexoRtcEngine*>(bob_)->context();
  std::shared_ptr<vexo::StatsCache> cache =
      vexo::ReadStatsCache(*context).lock();
  ASSERT_TRUE(cache);
  std::map<std::string, vexo::StreamStatsState> states = cache->stream_states();
  ASSERT_FALSE(states.empty());

  rtc::scoped_refptr<const vexo::RTCStatsReport> first = CollectReport(bob_);
  ASSERT_TRUE(first);
  // The media engine refreshes the collector's figures once per cycle of
  // its own: the second report is the first whose counters moved on.
  rtc::scoped_refptr<const vexo::RTCStatsReport> second;
  auto moved_on = [&] {
    second = CollectReport(bob_);
    if (!second)
      return false;
    for (const auto& [key, state] : states) {
      std::vector<std::string> tracks;
      if (!vexo::StreamStatsParser::FindStreamTrackIds(
              *second, &tracks, state.entry.media_stream_id))
        return false;
      const bool out = state.entry.direction == 0;
      for (const char* media : {"audio", "video"}) {
        if (OctetCounter(*second, tracks, media, out) <=
            OctetCounter(*first, tracks, media, out))
          return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(WaitUntil(moved_on, 20000));

  std::set<int32_t> directions;
  for (auto& [key, cached] : states) {
    SCOPED_TRACE(key);
    vexo::StreamStatsState state = cached;
    std::vector<std::string> tracks;
    ASSERT_TRUE(vexo::StreamStatsParser::FindStreamTrackIds(
        *second, &tracks, state.entry.media_stream_id));
    const bool outbound = state.entry.direction == 0;
    const int64_t audio_before =
        OctetCounter(*first, tracks, "audio", outbound);
    const int64_t audio_after =
        OctetCounter(*second, tracks, "audio", outbound);
    const int64_t video_before =
        OctetCounter(*first, tracks, "video", outbound);
    const int64_t video_after =
        OctetCounter(*second, tracks, "video", outbound);
    ASSERT_GE(audio_before, 0);
    ASSERT_GE(video_before, 0);
    // Media flowed between the two reports.
    EXPECT_GT(audio_after, audio_before);
    EXPECT_GT(video_after, video_before);
    for (const auto& report : {first, second}) {
      vexo::StreamStatsRecord audio;
      vexo::StreamStatsRecord video;
      EXPECT_TRUE(vexo::StreamStatsParser::IntegrateAudioStreamStatsReport(
          report, &audio, &state));
      EXPECT_TRUE(vexo::StreamStatsParser::IntegrateVideoStreamStatsReport(
          report, &video, &state));
    }
    EXPECT_EQ(audio_after - audio_before, state.audio_octets_delta);
    EXPECT_EQ(video_after - video_before, state.video_octets_delta);
    EXPECT_EQ(static_cast<uint64_t>(audio_after), state.audio_last_octets);
    EXPECT_EQ(static_cast<uint64_t>(video_after), state.video_last_octets);
    directions.insert(state.entry.direction);

    // The same report without the stream's media stream object.
    rtc::scoped_refptr<vexo::RTCStatsReport> stripped = second->Copy();
    ASSERT_TRUE(
        stripped->Take("RTCMediaStream_" + state.entry.media_stream_id));
    std::vector<std::string> lines;
    const std::thread::id self = std::this_thread::get_id();
    std::mutex lines_mutex;
    vexo::SetEngineLogSink([&](int32_t, const std::string&,
                               const vexo::SourceLocation& location,
                               const std::string&, const std::string& text) {
      if (std::this_thread::get_id() != self ||
          std::string(location.file()) != "rtc_log_stream_stats")
        return;
      std::lock_guard<std::mutex> lock(lines_mutex);
      lines.push_back(text);
    });
    vexo::StreamStatsRecord audio;
    vexo::StreamStatsRecord video;
    const bool audio_made =
        vexo::StreamStatsParser::IntegrateAudioStreamStatsReport(
            stripped, &audio, &state);
    const bool video_made =
        vexo::StreamStatsParser::IntegrateVideoStreamStatsReport(
            stripped, &video, &state);
    RouteEngineLogsFromEnvironment();
    EXPECT_FALSE(audio_made);
    EXPECT_FALSE(video_made);
    EXPECT_EQ(0, audio.PresentCount());
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "StreamStatsParser::IntegrateAudioStreamStatsReport, get "
                  "media track is failed",
                  "StreamStatsParser::IntegrateVideoStreamStatsReport, get "
                  "media track is failed"}));
  }
  EXPECT_EQ(directions, (std::set<int32_t>{0, 1}));
}

}  // namespace call_stats_test
}  // namespace e2e
