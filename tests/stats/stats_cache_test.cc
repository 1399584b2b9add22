#include "stats/stats_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/persistent_cache.h"
#include "stats/rtcstats_objects.h"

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
  second["b"].user_id = "u";
  cache_->UpdateStreams(second, 1990, false, true);
  std::map<std::string, StreamStatsState> states = cache_->stream_states();
  ASSERT_EQ(2u, states.size());
  EXPECT_EQ(0u, states.count("a"));
  EXPECT_EQ("u", states["b"].entry.user_id);
  EXPECT_EQ(1990u, states["c"].interval_ms);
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
  video_in->recv_media_bitratebps = 500000;
  video_in->recv_retransmit_bitratebps = 20000;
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
// rates from the RTP objects of the stream's own tracks, or from the octet
// counter's growth over the interval when an object carries no rate; a
// cycle without a report repeats the kept figures.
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
  EXPECT_EQ(0u, first.video_bitrate);  // No earlier counter yet.
  EXPECT_EQ(40, first.audio_rtt_ms);
  const StreamStatsSummary& published = observer.calls[2].second;
  EXPECT_EQ(20000u, published.video_bitrate);  // 5000 octets in 2 s.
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

TEST_F(StatsCacheTest, PersistValueStoresFromItsQueue) {
  persistentcache_clear();
  cache_->PersistValue("appStatsFreq", "1500");
  cache_.reset();  // Stopping the queue runs what was posted.
  EXPECT_EQ("1500", persistentcache_get_value("appStatsFreq"));
  persistentcache_clear();
}

}  // namespace stats_cache_test_unit
}  // namespace vexo
