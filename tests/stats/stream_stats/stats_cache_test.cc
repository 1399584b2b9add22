#include "stats/stream_stats/stats_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "stats/model/rtcstats_objects.h"

namespace vexo {
namespace stats_cache_test_unit {

class RecordingPerformanceObserver : public PerformanceObserver {
 public:
  void OnPerformanceStats(double app_cpu,
                          double total_cpu,
                          double app_memory) override {
    calls.push_back({app_cpu, total_cpu, app_memory});
  }
  std::vector<std::vector<double>> calls;
};

class NullStatsObserver : public StatsObserver {
 public:
  void OnStreamStats(const std::string&, const StreamStatsSummary&) override {}
};

// The summaries of every cycle, with their room ids.
class RecordingStatsObserver : public StatsObserver {
 public:
  void OnStreamStats(const std::string& room_id,
                     const StreamStatsSummary& summary) override {
    calls.emplace_back(room_id, summary);
  }
  std::vector<std::pair<std::string, StreamStatsSummary>> calls;
};

class StatsCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = EngineContextRef(EngineContextRegistry::Create());
    bus_ = std::make_shared<MessageBus>();
    bus_->SetEnabled(true);
    engine_.SetComponent(kSlotMessageBus, bus_);
    MessageBus::Subscribe(
        0x10008, [this](const BusMessage& m) { records_.push_back(m); }, "test",
        engine_);
    cache_ = std::make_unique<StatsCache>(engine_);
  }
  void TearDown() override {
    cache_.reset();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  // Parameter names of a record, in order.
  static std::vector<std::string> Names(const BusMessage& m) {
    std::vector<std::string> names;
    for (const auto& param : m.params())
      names.push_back(param.first);
    return names;
  }
  template <typename T>
  static T Value(const BusMessage& m, const char* name) {
    return *static_cast<const T*>(BusMessage::GetParam(m, name).get());
  }

  EngineContextRef engine_;
  std::shared_ptr<MessageBus> bus_;
  std::vector<BusMessage> records_;
  std::unique_ptr<StatsCache> cache_;
};

TEST_F(StatsCacheTest, DeadlockThresholdOnlyDecreases) {
  struct Step {
    bool enable;
    int32_t times;
    bool enabled_after;
    int32_t threshold_after;
  };
  const Step steps[] = {
      {false, 5, false, 5},
      {true, 0, true, 1},
      {true, 20, true, 1},
      {false, -3, false, 1},
  };
  for (const Step& step : steps) {
    cache_->SetDeadlockAbort(step.enable, step.times);
    EXPECT_EQ(step.enabled_after, cache_->deadlock_abort_enabled());
    EXPECT_EQ(step.threshold_after, cache_->deadlock_abort_threshold());
  }
}

TEST_F(StatsCacheTest, ObserversAreKeptOnce) {
  NullStatsObserver a, b;
  cache_->AddObserver(&a);
  cache_->AddObserver(&a);
  cache_->RemoveObserver(&b);
  EXPECT_EQ(1u, cache_->observer_count());
  cache_->AddObserver(&b);
  cache_->RemoveObserver(&a);
  EXPECT_EQ(1u, cache_->observer_count());
}

TEST_F(StatsCacheTest, SystemRecordBeforeAnyReportIsZero) {
  cache_->ReportSystemStats();
  ASSERT_EQ(1u, records_.size());
  const std::vector<std::string> expected = {
      "callback_name",       "cpu_cores",    "cpu_app_usage",
      "cpu_total_usage",     "memory_usage", "full_memory",
      "total_memoroy_usage", "free_memory",  "memory_ratio",
      "total_memory_raito"};
  EXPECT_EQ(expected, Names(records_[0]));
  EXPECT_EQ(76, Value<int32_t>(records_[0], "callback_name"));
  EXPECT_EQ(0u, Value<uint32_t>(records_[0], "cpu_cores"));
  EXPECT_EQ(0.0, Value<double>(records_[0], "cpu_app_usage"));
}

TEST_F(StatsCacheTest, PerformanceObjectFillsTheRecord) {
  rtc::scoped_refptr<RTCStatsReport> report = RTCStatsReport::Create(1);
  auto perf = std::make_unique<RTCPerformanceStats>("RTCPerformance", 1);
  perf->cpu_app_usage = std::numeric_limits<double>::quiet_NaN();
  perf->cpu_total_usage = 0.75;
  perf->app_memory_usage = 123.0;
  perf->cpu_cores = 8u;
  perf->full_memory = uint64_t{1} << 34;
  perf->app_memory_ratio = std::numeric_limits<double>::quiet_NaN();
  // No gpu_app_usage: stored as 0.
  report->AddStats(std::move(perf));
  auto controller =
      std::make_unique<RTCPerfControllerStats>("RTCPerfController", 1);
  controller->unit_limit_state = int64_t{3};
  report->AddStats(std::move(controller));

  RecordingPerformanceObserver observer;
  cache_->SetPerformanceObserver(&observer);
  cache_->OnStatsReport(report);
  cache_->ReportSystemStats();
  cache_->SetPerformanceObserver(nullptr);

  PerformanceValues values = cache_->performance_values();
  ASSERT_TRUE(values.gpu_app_usage.has_value());
  EXPECT_EQ(0.0f, *values.gpu_app_usage);
  EXPECT_FALSE(values.unused_18.has_value());
  PerfControllerStates states = cache_->perf_controller_states();
  EXPECT_EQ(3, states.unit_limit_state.value_or(-1));
  EXPECT_EQ(0, states.unit_local_state.value_or(-1));

  // NaN CPU usage reaches observer and record as 0; a NaN ratio passes on.
  ASSERT_EQ(1u, observer.calls.size());
  EXPECT_EQ((std::vector<double>{0.0, 0.75, 123.0}), observer.calls[0]);
  ASSERT_EQ(1u, records_.size());
  EXPECT_EQ(0.0, Value<double>(records_[0], "cpu_app_usage"));
  EXPECT_EQ(8u, Value<uint32_t>(records_[0], "cpu_cores"));
  EXPECT_EQ(uint64_t{1} << 34, Value<uint64_t>(records_[0], "full_memory"));
  EXPECT_TRUE(std::isnan(Value<double>(records_[0], "memory_ratio")));
}

TEST_F(StatsCacheTest, ReportWithoutPerformanceKeepsPreviousValues) {
  rtc::scoped_refptr<RTCStatsReport> report = RTCStatsReport::Create(1);
  auto perf = std::make_unique<RTCPerformanceStats>("RTCPerformance", 1);
  perf->cpu_cores = 4u;
  report->AddStats(std::move(perf));
  cache_->OnStatsReport(report);
  cache_->OnStatsReport(RTCStatsReport::Create(2));
  cache_->OnStatsReport(nullptr);
  EXPECT_EQ(4u, cache_->performance_values().cpu_cores.value_or(0));
}

TEST_F(StatsCacheTest, StreamsFollowTheControllersEntries) {
  std::map<std::string, StreamStatsEntry> first = {{"a", {}}, {"b", {}}};
  cache_->UpdateStreams(first, 2000, true, false);
  std::map<std::string, StreamStatsEntry> second = {{"b", {}}, {"c", {}}};
  // A known stream keeps its identity and direction; its other entry
  // fields are refreshed.
  second["b"].user_id = "u";
  second["b"].direction = 1;
  second["b"].pc_session_id = "pc";
  second["c"].user_id = "v";
  cache_->UpdateStreams(second, 1990, false, true);
  std::map<std::string, StreamStatsState> states = cache_->stream_states();
  ASSERT_EQ(2u, states.size());
  EXPECT_EQ(0u, states.count("a"));
  EXPECT_EQ("", states["b"].entry.user_id);
  EXPECT_EQ(0, states["b"].entry.direction);
  EXPECT_EQ("pc", states["b"].entry.pc_session_id);
  EXPECT_EQ(1990, states["b"].stats_interval_ms);
  EXPECT_EQ("v", states["c"].entry.user_id);
  EXPECT_EQ(1990, states["c"].stats_interval_ms);
  EXPECT_FALSE(states["c"].mode_flag);
  EXPECT_TRUE(states["c"].second_flag);
}

// One report of a published stream ("pub", media stream "m-pub") and a
// subscribed stream ("sub", media stream "m-sub") of room "r": the
// published video object carries only its octet counter; `video_octets`.
rtc::scoped_refptr<RTCStatsReport> CallReport(int64_t time_us,
                                              uint64_t video_octets) {
  rtc::scoped_refptr<RTCStatsReport> report = RTCStatsReport::Create(time_us);
  auto stream = [&](const char* id, std::vector<std::string> tracks) {
    auto s = std::make_unique<RTCMediaStreamStats>(id, time_us);
    s->track_ids = std::move(tracks);
    report->AddStats(std::move(s));
  };
  stream("RTCMediaStream_m-pub", {"t-audio-out", "t-video-out"});
  stream("RTCMediaStream_m-sub", {"t-video-in"});
  auto audio_out = std::make_unique<RTCOutboundRtpStreamStats>("o1", time_us);
  audio_out->media_type = "audio";
  audio_out->track_id = "t-audio-out";
  audio_out->sent_bitrate = 32000u;
  audio_out->rtt = int64_t{40};
  report->AddStats(std::move(audio_out));
  auto video_out = std::make_unique<RTCOutboundRtpStreamStats>("o2", time_us);
  video_out->media_type = "video";
  video_out->track_id = "t-video-out";
  video_out->bytes_sent = video_octets;
  video_out->sent_bitrate = static_cast<uint32_t>(video_octets * 2);
  video_out->framerate_sent = 15u;
  report->AddStats(std::move(video_out));
  // An object of another stream's track is not the subscribed stream's.
  auto other = std::make_unique<RTCInboundRtpStreamStats>("i0", time_us);
  other->media_type = "video";
  other->track_id = "t-elsewhere";
  other->recv_media_bitratebps = 1;
  report->AddStats(std::move(other));
  auto video_in = std::make_unique<RTCInboundRtpStreamStats>("i1", time_us);
  video_in->media_type = "video";
  video_in->track_id = "t-video-in";
  video_in->recv_bitrate = 520000u;
  video_in->fraction_lost = 0.1;
  video_in->framerate_decoded = 14u;
  video_in->codec_id = std::string("c1");
  report->AddStats(std::move(video_in));
  auto codec = std::make_unique<RTCCodecStats>("c1", time_us);
  codec->mime_type = "video/H264";
  report->AddStats(std::move(codec));
  return report;
}

// Each cycle hands every stream's summary to the observers with its room:
// the sent or received rates of the RTP objects of the stream's own tracks;
// a cycle without a report repeats the kept figures.
TEST_F(StatsCacheTest, CyclesHandStreamSummariesToTheObservers) {
  RecordingStatsObserver observer;
  cache_->AddObserver(&observer);
  std::map<std::string, StreamStatsEntry> entries;
  entries["m-pub"].room_id = "r";
  entries["m-pub"].stream_id = "m-pub";
  entries["m-pub"].media_stream_id = "m-pub";
  entries["m-pub"].direction = 0;
  entries["sub"].room_id = "r";
  entries["sub"].stream_id = "sub";
  entries["sub"].media_stream_id = "m-sub";
  entries["sub"].direction = 1;
  cache_->UpdateStreams(entries, 2000, true, true);
  cache_->OnStatsReport(CallReport(1, 10000));
  cache_->UpdateStreams(entries, 2000, true, true);
  cache_->OnStatsReport(CallReport(2, 15000));
  cache_->OnStatsReport(nullptr);
  ASSERT_EQ(6u, observer.calls.size());
  // Key order: "m-pub" before "sub".
  const StreamStatsSummary& first = observer.calls[0].second;
  EXPECT_EQ("r", observer.calls[0].first);
  EXPECT_EQ("m-pub", first.stream_id);
  EXPECT_EQ(32000u, first.audio_bitrate);
  EXPECT_EQ(20000u, first.video_bitrate);
  EXPECT_EQ(40, first.audio_rtt_ms);
  const StreamStatsSummary& published = observer.calls[2].second;
  EXPECT_EQ(30000u, published.video_bitrate);
  EXPECT_EQ(15.0f, published.sent_frame_rate);
  EXPECT_EQ(2000u, published.interval_ms);
  const StreamStatsSummary& subscribed = observer.calls[3].second;
  EXPECT_EQ("sub", subscribed.stream_id);
  EXPECT_EQ(520000u, subscribed.video_bitrate);
  EXPECT_FLOAT_EQ(0.1f, subscribed.video_loss);
  EXPECT_EQ(14.0f, subscribed.decoded_frame_rate);
  EXPECT_EQ("H264", subscribed.second_codec_name);
  EXPECT_EQ(0u, subscribed.audio_bitrate);
  EXPECT_EQ(520000u, observer.calls[5].second.video_bitrate);
  cache_->RemoveObserver(&observer);
  cache_->OnStatsReport(nullptr);
  EXPECT_EQ(6u, observer.calls.size());
}

// The figures of one RTP object of a test report.
struct RtpFigures {
  const char* kind;  // "audio" or "video"
  double bandwidth = 0;
  uint32_t bitrate = 0;
  uint64_t octets = 0;
  uint32_t rtt = 0;
  double net_loss = 0;
  int32_t qdelay_jitter = 0;
};

// One stream of a test report: its key (also its media stream id and stream
// id), room, direction, screen flag, media mask and RTP objects.
struct TestStream {
  std::string key;
  std::string room;
  int32_t direction;
  bool screen = false;
  int32_t media_mask = 3;
  std::vector<RtpFigures> rtp;
};

std::map<std::string, StreamStatsEntry> EntriesOf(
    const std::vector<TestStream>& streams) {
  std::map<std::string, StreamStatsEntry> entries;
  for (const TestStream& t : streams) {
    StreamStatsEntry& e = entries[t.key];
    e.room_id = t.room;
    e.stream_id = t.key;
    e.media_stream_id = t.key;
    e.direction = t.direction;
    e.is_screen = t.screen;
    e.stream_kind = t.media_mask;
  }
  return entries;
}

rtc::scoped_refptr<RTCStatsReport> ReportOf(
    const std::vector<TestStream>& streams) {
  rtc::scoped_refptr<RTCStatsReport> report = RTCStatsReport::Create(1);
  int n = 0;
  for (const TestStream& t : streams) {
    std::vector<std::string> tracks;
    for (const RtpFigures& f : t.rtp) {
      const std::string track = t.key + "-" + f.kind;
      tracks.push_back(track);
      const std::string id = "rtp" + std::to_string(n++);
      if (t.direction == 1) {
        auto in = std::make_unique<RTCInboundRtpStreamStats>(id, 1);
        in->media_type = std::string(f.kind);
        in->track_id = track;
        in->bandwidth = f.bandwidth;
        in->recv_bitrate = f.bitrate;
        in->bytes_received = f.octets;
        in->rttms = f.rtt;
        in->fraction_net_loss_ratio = f.net_loss;
        in->qos_qdelay_jitter = f.qdelay_jitter;
        report->AddStats(std::move(in));
      } else {
        auto out = std::make_unique<RTCOutboundRtpStreamStats>(id, 1);
        out->media_type = std::string(f.kind);
        out->track_id = track;
        out->bandwidth = f.bandwidth;
        out->sent_bitrate = f.bitrate;
        out->bytes_sent = f.octets;
        out->rtt = static_cast<int64_t>(f.rtt);
        out->fraction_net_loss_ratio = f.net_loss;
        out->qos_qdelay_jitter = f.qdelay_jitter;
        report->AddStats(std::move(out));
      }
    }
    auto stream =
        std::make_unique<RTCMediaStreamStats>("RTCMediaStream_" + t.key, 1);
    stream->track_ids = tracks;
    report->AddStats(std::move(stream));
  }
  return report;
}

// Records the transport figures, the quality step and the per-stream values
// of every cycle; owns the rooms named in `owned`.
class TransportObserver : public StatsObserver {
 public:
  explicit TransportObserver(std::vector<std::string> owned = {})
      : owned_(std::move(owned)) {}
  void OnStreamStats(const std::string& room_id,
                     const StreamStatsSummary& summary) override {
    summaries.emplace_back(room_id, summary);
  }
  void OnTransportStats(const std::string& room_id,
                        const RoomTransportStats& stats) override {
    rooms.emplace_back(room_id, stats);
  }
  bool OnRoomQualityInfos(const std::string& room_id,
                          const std::vector<StreamQualityInfo>& infos,
                          uintptr_t* word) override {
    asked.push_back(room_id);
    if (std::find(owned_.begin(), owned_.end(), room_id) == owned_.end())
      return false;
    quality_infos[room_id] = infos;
    *word = 77;
    return true;
  }
  void GetRoomNetworkQuality(const std::string& room_id,
                             int32_t* tx,
                             int32_t* rx,
                             uintptr_t word) override {
    levels_asked.push_back(room_id);
    words.push_back(word);
    *tx = 2;
    *rx = 3;
  }
  void OnStreamsUpdated(
      const std::map<std::string, StreamStatsState>& states) override {
    updates.push_back(states.size());
  }
  void OnRemoteStreamValue(const std::string& room_id,
                           const std::string& stream_id,
                           uint32_t value) override {
    remote_values.push_back(room_id + "/" + stream_id + "=" +
                            std::to_string(value));
  }
  const RoomTransportStats* Room(const std::string& id) const {
    for (auto it = rooms.rbegin(); it != rooms.rend(); ++it) {
      if (it->first == id)
        return &it->second;
    }
    return nullptr;
  }

  std::vector<std::pair<std::string, StreamStatsSummary>> summaries;
  std::vector<std::pair<std::string, RoomTransportStats>> rooms;
  std::vector<std::string> asked;
  std::vector<std::string> levels_asked;
  std::vector<uintptr_t> words;
  std::map<std::string, std::vector<StreamQualityInfo>> quality_infos;
  std::vector<size_t> updates;
  std::vector<std::string> remote_values;

 private:
  std::vector<std::string> owned_;
};

// Room "r": a published main stream with audio and video, a subscribed
// main stream and a subscribed screen stream. Room "q": only a subscribed
// stream whose media mask lacks the audio bit, although its audio object
// has figures.
std::vector<TestStream> TwoRooms(uint64_t octet_scale) {
  RtpFigures pub_audio{"audio", 50.7, 32999, 1000 * octet_scale, 40, 0.02, 0};
  RtpFigures pub_video{"video", 600.6, 500999, 9000 * octet_scale, 0, 0.05, 7};
  RtpFigures sub_audio{"audio", 30.6, 24000, 800 * octet_scale, 0, 0.3, 0};
  RtpFigures sub_video{"video", 400.5, 400000, 5000 * octet_scale, 60, 0.1, 11};
  RtpFigures screen_video{"video", 200.6, 150500, 2000 * octet_scale,
                          80,      0.2,   13};
  RtpFigures q_audio{"audio", 99, 64000, 700 * octet_scale, 30, 0.4, 0};
  RtpFigures q_video{"video", 300, 300000, 3000 * octet_scale, 0, 0.15, 0};
  return {
      {"a-pub", "r", 0, false, 3, {pub_audio, pub_video}},
      {"b-sub", "r", 1, false, 3, {sub_audio, sub_video}},
      {"c-screen", "r", 1, true, 3, {screen_video}},
      {"d-video", "q", 1, false, 2, {q_audio, q_video}},
  };
}

// Per room and cycle: the sums of its streams split by direction, kind and
// screen; kbit/s divided per stream; round-trip times summed over the
// non-zero ones; the last video stream's loss per direction; the audio
// losses summed over streams with audio bandwidth; the first non-zero
// jitter; the octets of the period; the transport object's cellular rates.
TEST_F(StatsCacheTest, TransportTotalsPerRoom) {
  TransportObserver observer;
  cache_->AddObserver(&observer);
  const auto entries = EntriesOf(TwoRooms(1));
  cache_->UpdateStreams(entries, 2000, true, true);
  cache_->OnStatsReport(ReportOf(TwoRooms(1)));
  rtc::scoped_refptr<RTCStatsReport> second = ReportOf(TwoRooms(3));
  auto transport = std::make_unique<RTCTransportStats>("T1", 1);
  transport->tx_cellular_kbitrate = 120u;
  transport->rx_cellular_kbitrate = 340u;
  second->AddStats(std::move(transport));
  auto later = std::make_unique<RTCTransportStats>("T2", 1);
  later->tx_cellular_kbitrate = 999u;  // Not the first transport object.
  second->AddStats(std::move(later));
  observer.rooms.clear();
  cache_->UpdateStreams(entries, 2000, true, true);
  cache_->OnStatsReport(second);
  cache_->RemoveObserver(&observer);

  // Room order, after the stream summaries of the cycle.
  ASSERT_EQ(2u, observer.rooms.size());
  EXPECT_EQ("q", observer.rooms[0].first);
  EXPECT_EQ("r", observer.rooms[1].first);
  const RoomTransportStats& r = observer.rooms[1].second;
  EXPECT_EQ("", r.id);
  EXPECT_EQ(30u, r.audio_rx_bandwidth);
  EXPECT_EQ(50u, r.audio_tx_bandwidth);
  EXPECT_EQ(400u, r.video_rx_bandwidth);
  EXPECT_EQ(600u, r.video_tx_bandwidth);
  EXPECT_EQ(200u, r.screen_rx_bandwidth);
  EXPECT_EQ(0u, r.screen_tx_bandwidth);
  EXPECT_EQ(24u, r.rx_audio_kbitrate);
  EXPECT_EQ(32u, r.tx_audio_kbitrate);
  EXPECT_EQ(400u, r.rx_video_kbitrate);
  EXPECT_EQ(500u, r.tx_video_kbitrate);
  EXPECT_EQ(150u, r.rx_screen_kbitrate);
  EXPECT_EQ(0u, r.tx_screen_kbitrate);
  // The counters tripled: each period counts twice the first counters.
  EXPECT_EQ(2u * (1000 + 9000), r.sent_octets);
  EXPECT_EQ(2u * (800 + 5000 + 2000), r.received_octets);
  // 40 (published audio) + 60 + 80; the zeros do not count.
  EXPECT_EQ(180, r.rtt_sum);
  EXPECT_EQ(3, r.rtt_samples);
  EXPECT_FLOAT_EQ(0.05f, r.tx_lost_rate);
  // The screen stream comes after "b-sub" in key order.
  EXPECT_FLOAT_EQ(0.2f, r.rx_lost_rate);
  // A stream's video loss is its loss: the audio sums add it.
  EXPECT_FLOAT_EQ(0.05f, r.audio_tx_loss_sum);
  EXPECT_FLOAT_EQ(0.1f, r.audio_rx_loss_sum);
  EXPECT_EQ(1, r.audio_tx_loss_count);
  EXPECT_EQ(1, r.audio_rx_loss_count);
  EXPECT_EQ(7, r.tx_jitter);
  EXPECT_EQ(11, r.rx_jitter);
  EXPECT_EQ(120.0f, r.tx_cellular_kbitrate);
  EXPECT_EQ(340.0f, r.rx_cellular_kbitrate);

  // Only subscribed streams: nothing sent, no send loss, no send jitter;
  // without the audio bit nothing reaches the audio items.
  const RoomTransportStats& q = observer.rooms[0].second;
  EXPECT_EQ(0u, q.audio_tx_bandwidth);
  EXPECT_EQ(0u, q.video_tx_bandwidth);
  EXPECT_EQ(0u, q.tx_audio_kbitrate);
  EXPECT_EQ(0u, q.tx_video_kbitrate);
  EXPECT_EQ(0u, q.sent_octets);
  EXPECT_EQ(-1.0f, q.tx_lost_rate);
  EXPECT_EQ(0, q.tx_jitter);
  EXPECT_EQ(0, q.audio_tx_loss_count);
  EXPECT_EQ(0u, q.audio_rx_bandwidth);
  EXPECT_EQ(0u, q.rx_audio_kbitrate);
  EXPECT_EQ(0.0f, q.audio_rx_loss_sum);
  EXPECT_EQ(0, q.audio_rx_loss_count);
  EXPECT_EQ(0, q.rtt_sum);  // Its audio round trip is not counted.
  EXPECT_EQ(0, q.rtt_samples);
  EXPECT_EQ(300u, q.video_rx_bandwidth);
  EXPECT_EQ(300u, q.rx_video_kbitrate);
  // The octets of both kinds count: the mask only keeps the audio items.
  EXPECT_EQ(2u * (700 + 3000), q.received_octets);
  EXPECT_FLOAT_EQ(0.15f, q.rx_lost_rate);
  EXPECT_EQ(120.0f, q.tx_cellular_kbitrate);
}

// The media engine gives its streams no bandwidth figure: a stream whose
// kind has a bit rate carries that kind all the same, so the room takes its
// losses; a stream with neither (nothing flows) gives none.
TEST_F(StatsCacheTest, StreamsWithABitrateButNoBandwidthGiveTheRoomsLoss) {
  TransportObserver observer;
  cache_->AddObserver(&observer);
  const std::vector<TestStream> streams = {
      {"a-pub",
       "r",
       0,
       false,
       3,
       {{"audio", 0, 32000, 100, 0, 0.05, 0},
        {"video", 0, 500000, 900, 0, 0.05, 9}}},
      {"b-sub",
       "r",
       1,
       false,
       3,
       {{"audio", 0, 24000, 80, 0, 0.02, 0},
        {"video", 0, 400000, 700, 0, 0.02, 9}}},
      {"c-idle",
       "s",
       1,
       false,
       3,
       {{"audio", 0, 0, 0, 0, 0.3, 0}, {"video", 0, 0, 0, 0, 0.3, 0}}},
  };
  cache_->UpdateStreams(EntriesOf(streams), 2000, true, true);
  cache_->OnStatsReport(ReportOf(streams));
  cache_->RemoveObserver(&observer);
  ASSERT_EQ(2u, observer.rooms.size());
  const RoomTransportStats& r = observer.rooms[0].second;
  ASSERT_EQ("r", observer.rooms[0].first);
  EXPECT_FLOAT_EQ(0.05f, r.tx_lost_rate);
  EXPECT_FLOAT_EQ(0.02f, r.rx_lost_rate);
  EXPECT_EQ(1, r.audio_tx_loss_count);
  EXPECT_FLOAT_EQ(0.05f, r.audio_tx_loss_sum);
  EXPECT_EQ(1, r.audio_rx_loss_count);
  EXPECT_FLOAT_EQ(0.02f, r.audio_rx_loss_sum);
  EXPECT_EQ(9, r.tx_jitter);
  EXPECT_EQ(9, r.rx_jitter);
  const RoomTransportStats& idle = observer.rooms[1].second;
  EXPECT_EQ(-1.0f, idle.rx_lost_rate);
  EXPECT_EQ(0, idle.audio_rx_loss_count);
}

// A cycle without a report still hands out every stream's summary and
// every room's totals from the kept figures, with cellular rates 0 and no
// octets (none were measured); a room without video keeps loss -1.
TEST_F(StatsCacheTest, CycleWithoutReportStillReportsEveryRoom) {
  TransportObserver observer;
  cache_->AddObserver(&observer);
  std::vector<TestStream> streams = {
      {"a", "r", 0, false, 3, {{"audio", 40, 32000, 500, 0, 0, 0}}},
  };
  cache_->UpdateStreams(EntriesOf(streams), 2000, true, true);
  rtc::scoped_refptr<RTCStatsReport> report = ReportOf(streams);
  auto transport = std::make_unique<RTCTransportStats>("T", 1);
  transport->tx_cellular_kbitrate = 50u;
  report->AddStats(std::move(transport));
  cache_->OnStatsReport(report);
  cache_->OnStatsReport(nullptr);
  cache_->RemoveObserver(&observer);
  ASSERT_EQ(2u, observer.summaries.size());
  EXPECT_EQ(32000u, observer.summaries[1].second.audio_bitrate);
  ASSERT_EQ(2u, observer.rooms.size());
  EXPECT_EQ(50.0f, observer.rooms[0].second.tx_cellular_kbitrate);
  EXPECT_EQ(500u, observer.rooms[0].second.sent_octets);
  const RoomTransportStats& kept = observer.rooms[1].second;
  EXPECT_EQ(32u, kept.tx_audio_kbitrate);
  EXPECT_EQ(40u, kept.audio_tx_bandwidth);
  EXPECT_EQ(0u, kept.sent_octets);
  EXPECT_EQ(0.0f, kept.tx_cellular_kbitrate);
  EXPECT_EQ(0.0f, kept.rx_cellular_kbitrate);
  EXPECT_EQ(-1.0f, kept.tx_lost_rate);
  EXPECT_EQ(-1.0f, kept.rx_lost_rate);
  // The empty cycle also names no room for network quality.
  EXPECT_EQ(1u, observer.updates.size());
}

// A cycle with a report hands each room's quality figures to the observers:
// an observer that owns a room is asked for its levels with the word it
// gave, once, and every observer hears OnStreamsUpdated; the levels reach
// the room clamped to 0..5. Subscribed streams then get their half total
// round-trip time.
TEST_F(StatsCacheTest, RoomsAreAskedForTheirNetworkQuality) {
  TransportObserver owner({"q", "r"});
  TransportObserver stranger;
  cache_->AddObserver(&stranger);
  cache_->AddObserver(&owner);
  std::vector<TestStream> streams = TwoRooms(1);
  cache_->UpdateStreams(EntriesOf(streams), 2000, true, true);
  rtc::scoped_refptr<RTCStatsReport> report = ReportOf(streams);
  // Quality figures of "b-sub": its video object is "rtp3".
  {
    auto in = std::make_unique<RTCInboundRtpStreamStats>("rtp3", 1);
    in->media_type = std::string("video");
    in->track_id = std::string("b-sub-video");
    in->bandwidth = 400.5;
    in->rttms = 60u;
    in->network_quality = 7;
    in->remote_rx_quality = -1;
    in->remote_tx_quality = 4;
    in->total_rtt_ms = 121u;
    ASSERT_TRUE(report->Take("rtp3"));
    report->AddStats(std::move(in));
  }
  cache_->OnStatsReport(report);
  cache_->RemoveObserver(&owner);
  cache_->RemoveObserver(&stranger);

  EXPECT_EQ((std::vector<std::string>{"q", "r"}), stranger.asked);
  EXPECT_TRUE(stranger.levels_asked.empty());
  // The owner stops at its first room.
  EXPECT_EQ((std::vector<std::string>{"q"}), owner.asked);
  EXPECT_EQ((std::vector<std::string>{"q"}), owner.levels_asked);
  EXPECT_EQ((std::vector<uintptr_t>{77}), owner.words);
  EXPECT_EQ((std::vector<size_t>{4}), owner.updates);
  EXPECT_EQ((std::vector<size_t>{4}), stranger.updates);

  StreamQualityInfo info;
  ASSERT_TRUE(cache_->GetStreamQualityInfo("b-sub", &info));
  EXPECT_EQ("b-sub", info.stream_id);
  EXPECT_EQ(5, info.video_network_quality);
  EXPECT_EQ(0, info.video_remote_rx_quality);
  EXPECT_EQ(60, info.video_rtt_ms);
  EXPECT_EQ(400, info.video_bandwidth);
  EXPECT_FALSE(cache_->GetStreamQualityInfo("nope", &info));
  // The summary's remote levels: only 1..5 are levels.
  StreamStatsSummary summary;
  ASSERT_TRUE(cache_->GetStreamSummary("b-sub", &summary));
  EXPECT_EQ(4, summary.remote_tx_level);
  EXPECT_EQ(0, summary.remote_rx_level);
  EXPECT_EQ(
      (std::vector<std::string>{"r/b-sub=60", "r/c-screen=0", "q/d-video=0"}),
      stranger.remote_values);
}

TEST(StreamQualityLevelTest, Thresholds) {
  const struct {
    int64_t value;
    int32_t level;
  } kPublish[] = {{-1, 0},  {0, 1},    {200, 1},  {201, 2},
                  {800, 2}, {1500, 3}, {2500, 4}, {2501, 5}};
  for (const auto& c : kPublish)
    EXPECT_EQ(c.level, PublishQualityLevel(c.value)) << c.value;
  const struct {
    double ratio;
    int32_t level;
  } kSubscribe[] = {{-0.5, 0}, {0, 1},
                    {0.01, 1}, {0.05, 2},
                    {0.2, 3},  {0.3, 4},
                    {0.31, 5}, {std::numeric_limits<double>::quiet_NaN(), 5}};
  for (const auto& c : kSubscribe)
    EXPECT_EQ(c.level, SubscribeQualityLevel(c.ratio)) << c.ratio;
}

// A stream's quality level: 5 for every stream unless the quality state is
// 2 or 3; then a published stream by its audio round-trip time and a
// subscribed one by its concealed samples of the period against the playout
// rate (44.1 kHz when unknown), which the summary carries.
TEST_F(StatsCacheTest, StreamQualityLevels) {
  std::vector<TestStream> streams = {
      {"p200", "r", 0, false, 3, {{"audio", 1, 1, 1, 200}}},
      {"p201", "r", 0, false, 3, {{"audio", 1, 1, 1, 201}}},
      {"p-video", "r", 0, false, 3, {{"video", 1, 1, 1, 900}}},
      {"s48", "r", 1, false, 3, {{"audio", 1, 1, 1, 0}}},
      {"s-unknown-rate", "r", 1, false, 3, {{"audio", 1, 1, 1, 0}}},
  };
  cache_->UpdateStreams(EntriesOf(streams), 2000, true, true);
  auto with_tracks = [&](uint64_t concealed) {
    rtc::scoped_refptr<RTCStatsReport> report = ReportOf(streams);
    auto t48 =
        std::make_unique<RTCMediaStreamTrackStats>("s48-audio", 1, "audio");
    t48->concealed_samples = concealed;
    t48->playout_sample_rate = 48000u;
    report->AddStats(std::move(t48));
    auto t0 = std::make_unique<RTCMediaStreamTrackStats>("s-unknown-rate-audio",
                                                         1, "audio");
    t0->concealed_samples = concealed;
    report->AddStats(std::move(t0));
    return report;
  };
  cache_->OnStatsReport(with_tracks(1000));
  EXPECT_EQ(5, cache_->GetStreamQualityLevel("p201"));
  EXPECT_EQ(5, cache_->GetStreamQualityLevel("nope"));
  cache_->SetQualityState(2);
  EXPECT_EQ(0, cache_->GetStreamQualityLevel("nope"));
  EXPECT_EQ(1, cache_->GetStreamQualityLevel("p200"));
  EXPECT_EQ(2, cache_->GetStreamQualityLevel("p201"));
  // Its audio round trip stays 0.
  EXPECT_EQ(1, cache_->GetStreamQualityLevel("p-video"));
  // 1000 concealed: 0.0104 of 96000 samples, 0.0113 of 88200.
  EXPECT_EQ(2, cache_->GetStreamQualityLevel("s48"));
  EXPECT_EQ(2, cache_->GetStreamQualityLevel("s-unknown-rate"));
  // 28000 more in the next period: 0.29 of 96000, 0.32 of 88200.
  cache_->SetQualityState(3);
  cache_->OnStatsReport(with_tracks(29000));
  EXPECT_EQ(4, cache_->GetStreamQualityLevel("s48"));
  EXPECT_EQ(5, cache_->GetStreamQualityLevel("s-unknown-rate"));
  StreamStatsSummary summary;
  ASSERT_TRUE(cache_->GetStreamSummary("s48", &summary));
  EXPECT_EQ(4, summary.quality);
  EXPECT_EQ(48000, summary.sample_rate);
  // None concealed since: level 1.
  cache_->OnStatsReport(with_tracks(29000));
  EXPECT_EQ(1, cache_->GetStreamQualityLevel("s48"));
  cache_->SetQualityState(1);
  EXPECT_EQ(5, cache_->GetStreamQualityLevel("s48"));
}

// The summary's further figures, each from one figure of the stream's
// state: a subscribed stream's decoded size, audio round trip, delays,
// stalls and channels and video delay; a published stream's configured
// encoder size, input frame rate, frames encoded, capture channels and
// encoder rate.
TEST_F(StatsCacheTest, SummaryCarriesTheExtractorsFurtherFigures) {
  std::vector<TestStream> streams = {
      {"sub", "r", 1, false, 3, {{"audio"}, {"video"}}},
      {"pub", "r", 0, false, 3, {{"audio"}, {"video"}}},
  };
  cache_->UpdateStreams(EntriesOf(streams), 2000, true, true);
  rtc::scoped_refptr<RTCStatsReport> report = ReportOf(streams);
  for (const RTCStats& stats : *report) {
    if (const auto* in = stats.cast_to<RTCInboundRtpStreamStats>()) {
      auto* figures = const_cast<RTCInboundRtpStreamStats*>(in);
      figures->e2e_delay_ms = *in->media_type == "audio" ? 120u : 150u;
      if (*in->media_type == "audio") {
        figures->total_rtt_ms = 90u;
        figures->audio_stall_count = 3u;
        figures->audio_stall_time = 400u;
      }
    }
  }
  auto sub_audio =
      std::make_unique<RTCMediaStreamTrackStats>("sub-audio", 1, "audio");
  sub_audio->playout_channels = 2u;
  report->AddStats(std::move(sub_audio));
  auto sub_video =
      std::make_unique<RTCMediaStreamTrackStats>("sub-video", 1, "video");
  sub_video->frame_width = 640u;
  sub_video->frame_height = 360u;
  report->AddStats(std::move(sub_video));
  auto pub_audio =
      std::make_unique<RTCMediaStreamTrackStats>("pub-audio", 1, "audio");
  pub_audio->record_channels = 1u;
  pub_audio->encoder_sample_rate = 48000;
  report->AddStats(std::move(pub_audio));
  auto pub_video =
      std::make_unique<RTCMediaStreamTrackStats>("pub-video", 1, "video");
  pub_video->enc_cfg_width = 1280;
  pub_video->enc_cfg_height = 720;
  pub_video->orignal_input_framerate = 15u;
  pub_video->enc_i_frame_nums = uint64_t{2};
  pub_video->enc_p_frame_nums = uint64_t{28};
  report->AddStats(std::move(pub_video));
  cache_->OnStatsReport(report);

  StreamStatsSummary sub;
  ASSERT_TRUE(cache_->GetStreamSummary("sub", &sub));
  EXPECT_EQ(640u, sub.frame_width);
  EXPECT_EQ(360u, sub.frame_height);
  EXPECT_EQ(90u, sub.audio_total_rtt_ms);
  EXPECT_EQ(120u, sub.audio_e2e_delay_ms);
  EXPECT_EQ(3u, sub.audio_stall_count);
  EXPECT_EQ(400u, sub.audio_stall_time_ms);
  EXPECT_EQ(150u, sub.video_e2e_delay_ms);
  EXPECT_EQ(2u, sub.audio_channels);
  // Published figures stay at their defaults.
  EXPECT_EQ(0, sub.encoded_frame_count);
  StreamStatsSummary pub;
  ASSERT_TRUE(cache_->GetStreamSummary("pub", &pub));
  EXPECT_EQ(1280u, pub.frame_width);
  EXPECT_EQ(720u, pub.frame_height);
  EXPECT_EQ(15.0f, pub.input_frame_rate);
  EXPECT_EQ(30, pub.encoded_frame_count);
  EXPECT_EQ(1u, pub.audio_channels);
  EXPECT_EQ(48000, pub.encoder_sample_rate);
  EXPECT_EQ(0u, pub.audio_total_rtt_ms);
}

TEST_F(StatsCacheTest, PersistValueStoresFromItsQueue) {
  persistentcache_clear();
  cache_->PersistValue("appStatsFreq", "1500");
  cache_.reset();  // Stopping the queue runs what was posted.
  EXPECT_EQ("1500", persistentcache_get_value("appStatsFreq"));
  persistentcache_clear();
}

// Cycles on one thread (the parser and the store on the cache's states)
// while a room reads summaries and quality figures and the controller
// refreshes the streams on others: every reader sees whole states.
TEST_F(StatsCacheTest, SummariesReadWhileCyclesRun) {
  const auto streams = TwoRooms(1);
  const auto entries = EntriesOf(streams);
  cache_->UpdateStreams(entries, 2000, true, true);
  rtc::scoped_refptr<RTCStatsReport> report = ReportOf(streams);
  std::atomic<bool> done{false};
  std::thread cycles([&] {
    for (int i = 0; i < 200; ++i)
      cache_->OnStatsReport(i % 5 == 4 ? nullptr : report);
    done = true;
  });
  std::thread controller([&] {
    while (!done)
      cache_->UpdateStreams(entries, 2000, true, true);
  });
  size_t reads = 0;
  while (!done) {
    for (const auto& [key, entry] : entries) {
      StreamStatsSummary summary;
      StreamQualityInfo info;
      EXPECT_TRUE(cache_->GetStreamSummary(key, &summary));
      EXPECT_TRUE(cache_->GetStreamQualityInfo(key, &info));
      EXPECT_EQ(key, summary.stream_id);
      EXPECT_GE(cache_->GetStreamQualityLevel(key), 0);
      ++reads;
    }
  }
  cycles.join();
  controller.join();
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(entries.size(), cache_->stream_states().size());
}

// A subscribed stream is rated by the samples concealed in the latest
// interval, not by the raw counter: a counter that stays put rates 1 even
// when it is large.
TEST_F(StatsCacheTest, SubscribedQualityFollowsTheIntervalsConcealedSamples) {
  cache_->SetQualityState(2);
  std::map<std::string, StreamStatsEntry> entries;
  entries["sub"].media_stream_id = "m";
  entries["sub"].direction = 1;
  cache_->UpdateStreams(entries, 2000, false, false);
  auto report_with = [](uint64_t concealed) {
    rtc::scoped_refptr<RTCStatsReport> report = RTCStatsReport::Create(1);
    auto stream = std::make_unique<RTCMediaStreamStats>("RTCMediaStream_m", 1);
    stream->track_ids = std::vector<std::string>{"ta"};
    report->AddStats(std::move(stream));
    auto track = std::make_unique<RTCMediaStreamTrackStats>("ta", 1, "audio");
    track->playout_sample_rate = 48000u;
    track->concealed_samples = concealed;
    report->AddStats(std::move(track));
    return report;
  };
  const struct {
    uint64_t counter;
    uint32_t interval;
    int32_t level;
  } steps[] = {{19200, 19200, 3}, {19200, 0, 1}, {24000, 4800, 2}};
  for (const auto& step : steps) {
    cache_->OnStatsReport(report_with(step.counter));
    const StreamStatsState state = cache_->stream_states()["sub"];
    EXPECT_EQ(state.concealed_samples, step.counter);
    EXPECT_EQ(state.interval_concealed_samples, step.interval);
    EXPECT_EQ(cache_->GetStreamQualityLevel("sub"), step.level) << step.counter;
  }
}

}  // namespace stats_cache_test_unit
}  // namespace vexo
