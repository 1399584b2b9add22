#include "media_engine/net/paced_sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

class PacerTestClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_us_.load() * 1000; }
  void AdvanceMs(int64_t ms) { now_us_ += ms * 1000; }
  void AdvanceUs(int64_t us) { now_us_ += us; }
  void SetMs(int64_t ms) { now_us_ = ms * 1000; }

 private:
  std::atomic<int64_t> now_us_{1000000000};
};

struct PacerSentPacket {
  uint64_t key;
  uint16_t seq;
  bool retransmission;
  bool history;
  PacingInfo info;
};

class PacerFakeSink : public PacingSink {
 public:
  bool time_to_send_packet(uint64_t stream_key,
                           uint16_t sequence_number,
                           int64_t,
                           bool retransmission,
                           const PacingInfo& info,
                           int32_t* sent_size,
                           bool history_flag) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (refuse) {
      ++refused;
      return false;
    }
    packets.push_back(
        {stream_key, sequence_number, retransmission, history_flag, info});
    *sent_size = report_size;
    return true;
  }
  uint64_t time_to_send_padding(uint64_t octets,
                                const PacingInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex);
    padding_requests.push_back(octets);
    padding_infos.push_back(info);
    return padding_answer < 0 ? octets : static_cast<uint64_t>(padding_answer);
  }

  std::mutex mutex;
  std::vector<PacerSentPacket> packets;
  std::vector<uint64_t> padding_requests;
  std::vector<PacingInfo> padding_infos;
  bool refuse = false;
  int refused = 0;
  int32_t report_size = 1000;
  // Negative: send all the padding asked for.
  int64_t padding_answer = -1;
};

struct PacerFixture {
  PacerFixture() : pacer(&clock, &sink) {}
  // Enqueues `count` video packets (priority 1) of `octets` on one key.
  void Enqueue(int count,
               uint64_t octets,
               uint64_t key = 0x100000001ull,
               bool history = true,
               int32_t priority = 1) {
    for (int i = 0; i < count; ++i) {
      pacer.EnqueuePacket(priority, 1, key, next_seq++, -1, octets, false,
                          history, 0, 0);
    }
  }
  PacerTestClock clock;
  PacerFakeSink sink;
  PacedSender pacer;
  uint16_t next_seq = 1;
};

TEST(PacedSenderTest, LongGapIsLimitedAndCreditsOnly30Ms) {
  test::LogCapture logs;
  PacerFixture f;
  f.pacer.SetPacingRatesAndTag(800000, 0, 7);
  f.clock.AdvanceMs(2500);
  f.pacer.Process();
  EXPECT_TRUE(logs.Contains(
      "Elapsed time (2500 ms) longer than expected, limiting to 2000 ms"));
  // 800 kbps x 30 ms.
  EXPECT_EQ(f.pacer.media_budget().octets_remaining(), 3000);
  EXPECT_EQ(f.pacer.media_budget().max_octets_in_budget(), 50000);
  logs.Clear();
  f.clock.AdvanceUs(2000499);
  f.pacer.Process();
  EXPECT_FALSE(logs.Contains("longer than expected"));
}

TEST(PacedSenderTest, CongestionWindowStopsMediaAndSendsKeepalive) {
  PacerFixture f;
  f.pacer.SetPacingRatesAndTag(8000000, 0, 0);
  f.pacer.SetCongestionWindow(10000);
  f.pacer.UpdateOutstandingData(10000);
  // Nothing ever queued: no keepalive either.
  f.clock.AdvanceMs(600);
  f.pacer.Process();
  EXPECT_TRUE(f.sink.padding_requests.empty());

  f.Enqueue(3, 1000);
  f.clock.AdvanceMs(5);
  f.pacer.Process();
  EXPECT_TRUE(f.sink.packets.empty());
  // 605 ms since construction: the first keepalive.
  ASSERT_EQ(f.sink.padding_requests.size(), 1u);
  EXPECT_EQ(f.sink.padding_requests[0], 1u);
  EXPECT_EQ(f.sink.padding_infos[0].probe_cluster_id, -1);
  EXPECT_EQ(f.sink.padding_infos[0].pacer_value_a, -1);
  EXPECT_EQ(f.pacer.outstanding_octets(), 10001);
  f.clock.AdvanceMs(499);
  f.pacer.Process();
  EXPECT_EQ(f.sink.padding_requests.size(), 1u);
  f.clock.AdvanceMs(1);
  f.pacer.Process();
  EXPECT_EQ(f.sink.padding_requests.size(), 2u);
  EXPECT_TRUE(f.sink.packets.empty());

  // Window opened: the queue drains.
  f.pacer.SetCongestionWindow(-1);
  f.clock.AdvanceMs(5);
  f.pacer.Process();
  EXPECT_EQ(f.sink.packets.size(), 3u);
}

TEST(PacedSenderTest, QueueTimeLimitRaisesMediaRate) {
  PacerFixture f;
  f.pacer.SetPacingRatesAndTag(0, 0, 0);
  f.Enqueue(20, 1000);
  f.clock.AdvanceMs(1900);
  f.pacer.Process();
  // 20 000 octets x 8 / (2000 - 1900) ms.
  EXPECT_EQ(f.pacer.media_rate_kbps(), 1600);
  // 30 ms of 1600 kbps: 6000 octets.
  EXPECT_EQ(f.sink.packets.size(), 6u);
}

TEST(PacedSenderTest, DirectModeDrainsSmallQueuesWithinOneInterval) {
  struct Case {
    int packets;
    bool raised;
  };
  for (const Case& c : {Case{9, true}, Case{10, false}}) {
    PacerFixture f;
    f.pacer.SetPacerConfig(0, true, true, 0);
    f.pacer.SetPacingRatesAndTag(100000, 0, 0);
    f.pacer.SetDirectMode(true);
    EXPECT_TRUE(f.pacer.IsQueueDrainedInDirectMode());
    f.Enqueue(c.packets, 1000);
    EXPECT_FALSE(f.pacer.IsQueueDrainedInDirectMode());
    f.clock.AdvanceMs(5);
    f.pacer.Process();
    if (c.raised) {
      EXPECT_EQ(f.pacer.media_rate_kbps(), 14400);
      EXPECT_EQ(f.sink.packets.size(), 9u);
      EXPECT_TRUE(f.pacer.IsQueueDrainedInDirectMode());
    } else {
      EXPECT_LT(f.pacer.media_rate_kbps(), 14400);
      EXPECT_FALSE(f.pacer.IsQueueDrainedInDirectMode());
    }
  }
}

TEST(PacedSenderTest, DirectModeNeedsSwitchModeAndResetsBudgetsOnLeaving) {
  PacerFixture f;
  f.pacer.SetDirectMode(true);
  EXPECT_FALSE(f.pacer.IsQueueDrainedInDirectMode());
  f.pacer.SetPacerConfig(0, true, true, 0);
  f.pacer.SetPacingRatesAndTag(800000, 0, 0);
  f.clock.AdvanceMs(10);
  f.pacer.Process();
  ASSERT_GT(f.pacer.media_budget().octets_remaining(), 0);
  f.pacer.SetDirectMode(true);
  f.pacer.SetDirectMode(false);
  EXPECT_EQ(f.pacer.media_budget().octets_remaining(), 0);
  EXPECT_EQ(f.pacer.media_rate_kbps(), 0);
}

TEST(PacedSenderTest, UniqueQueueSplitsHistoryAndOtherPackets) {
  struct Case {
    bool unique;
    std::vector<uint16_t> order;
  };
  const Case cases[] = {{true, {1, 10, 2, 11, 3}}, {false, {1, 2, 3, 10, 11}}};
  for (const Case& c : cases) {
    PacerFixture f;
    f.pacer.SetPacerConfig(0, c.unique, false, 0);
    f.pacer.SetPacingRatesAndTag(80000000, 0, 0);
    const uint64_t key = (uint64_t{3} << 32) | 0xabcdu;
    for (uint16_t seq : {1, 2, 3})
      f.pacer.EnqueuePacket(1, 1, key, seq, 5, 1000, false, true, 0, 0);
    for (uint16_t seq : {10, 11})
      f.pacer.EnqueuePacket(1, 1, key, seq, 5, 1000, false, false, 0, 0);
    f.clock.AdvanceMs(5);
    f.pacer.Process();
    ASSERT_EQ(f.sink.packets.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(f.sink.packets[i].seq, c.order[i]) << c.unique << " " << i;
      EXPECT_EQ(f.sink.packets[i].key, key);
      EXPECT_EQ(f.sink.packets[i].history, f.sink.packets[i].seq < 10);
    }
  }
}

TEST(PacedSenderTest, SettingsDefaultsAndValues) {
  PacerFixture f;
  test::LogCapture logs;
  f.pacer.ApplyPacerSettings(PacerSettings());
  EXPECT_EQ(f.pacer.queue_time_limit_ms(), 2000);
  EXPECT_FLOAT_EQ(f.pacer.pacing_factor(), 6.0f);
  EXPECT_TRUE(f.pacer.enable_unique_queue());
  EXPECT_FALSE(f.pacer.enable_switch_mode());
  EXPECT_FALSE(logs.Contains(" pacer_delay:"));

  PacerSettings settings;
  settings.pacer_delay = 700;
  settings.pacer_times = 1.5f;
  settings.pacer_unique_queue = false;
  settings.pacer_switch_mode = true;
  settings.pacer_enable_stream_pacing = true;
  f.pacer.ApplyPacerSettings(settings);
  EXPECT_EQ(f.pacer.queue_time_limit_ms(), 700);
  EXPECT_FLOAT_EQ(f.pacer.pacing_factor(), 1.5f);
  EXPECT_FALSE(f.pacer.enable_unique_queue());
  EXPECT_TRUE(f.pacer.enable_switch_mode());
  EXPECT_TRUE(logs.Contains(" pacer_delay:700"));
  EXPECT_TRUE(logs.Contains(" pacer_enable_stream_pacing:1"));
  EXPECT_TRUE(logs.Contains("PacedSender queuelimit: 700"));
  EXPECT_TRUE(logs.Contains("PacedSender enable_switch_mode_: 1"));
  // Non-positive limit and factor keep the earlier values.
  f.pacer.SetPacerConfig(0, true, false, 0);
  EXPECT_EQ(f.pacer.queue_time_limit_ms(), 700);
  EXPECT_FLOAT_EQ(f.pacer.pacing_factor(), 1.5f);
}

TEST(PacedSenderTest, RateSettersApplyFactorAndLimits) {
  test::LogCapture logs;
  PacerFixture f;
  f.pacer.SetPacingRates(300000, 0);
  EXPECT_EQ(f.pacer.pacing_bitrate_kbps(), 750u);  // x 2.5
  f.pacer.SetSendBitrateLimits(100000, 50000);
  f.pacer.SetEstimatedBitrate(0);
  EXPECT_TRUE(
      logs.Contains("PacedSender is not designed to handle 0 bitrate."));
  EXPECT_EQ(f.pacer.pacing_bitrate_kbps(), 250u);  // min 100 x 2.5
  EXPECT_EQ(f.pacer.padding_rate_kbps(), 0);
  f.pacer.SetEstimatedBitrate(1000000);
  EXPECT_EQ(f.pacer.pacing_bitrate_kbps(), 2500u);
  EXPECT_EQ(f.pacer.padding_rate_kbps(), 50);
  f.pacer.SetPacingRatesAndTag(640000, 120000, 9);
  EXPECT_EQ(f.pacer.pacing_bitrate_kbps(), 640u);
  EXPECT_EQ(f.pacer.padding_rate_kbps(), 120);
  f.Enqueue(1, 500);
  EXPECT_EQ(f.pacer.ExpectedQueueTimeMs(), 6);  // 4000 bits / 640 kbps
  f.clock.AdvanceMs(5);
  f.pacer.Process();
  ASSERT_EQ(f.sink.packets.size(), 1u);
  EXPECT_EQ(f.sink.packets[0].info.pacer_value_a, 9);
  EXPECT_EQ(f.sink.packets[0].info.pacer_value_b, 640);
  EXPECT_EQ(f.sink.packets[0].info.probe_cluster_id, -1);
  f.pacer.SetPacingRatesAndTag(0, 0, 9);
  EXPECT_EQ(f.pacer.ExpectedQueueTimeMs(), 0);
}

TEST(PacedSenderTest, ProbeBurstStopsAtProbeSizeAndPaddingTopsUp) {
  PacerFixture f;
  f.pacer.SetPacingRatesAndTag(0, 0, 4);
  ProbeClusterRequest request;
  request.target_rate_bps = 2000000;
  request.target_duration_us = 15000;
  request.target_probe_count = 5;
  f.pacer.CreateProbeCluster(request);
  // The first packet large enough starts probing: probe size 500 octets.
  f.Enqueue(3, 300);
  ASSERT_TRUE(f.pacer.probing());
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 0);
  f.pacer.Process();
  // 300 is not more than 500, 600 is: two packets despite an empty budget.
  ASSERT_EQ(f.sink.packets.size(), 2u);
  EXPECT_EQ(f.sink.packets[0].info.probe_cluster_id, 0);
  EXPECT_EQ(f.sink.packets[0].info.probe_bitrate_bps, 2000000);
  EXPECT_EQ(f.sink.packets[0].info.pacer_value_a, -1);
  EXPECT_TRUE(f.sink.padding_requests.empty());
  // 600 octets at 2 Mbps: next probe 2 ms (rounded) after the start.
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 2);
  f.clock.AdvanceMs(2);
  f.pacer.Process();
  ASSERT_EQ(f.sink.packets.size(), 3u);
  ASSERT_EQ(f.sink.padding_requests.size(), 1u);
  EXPECT_EQ(f.sink.padding_requests[0], 200u);
  EXPECT_EQ(f.sink.padding_infos[0].probe_cluster_id, 0);
}

TEST(PacedSenderTest, TimeUntilNextProcessIntervalAndFailedProbe) {
  PacerFixture f;
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 5);
  f.clock.AdvanceMs(3);
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 2);
  f.clock.AdvanceMs(3);
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 0);
  f.pacer.Process();
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 5);

  ProbeClusterRequest request;
  request.target_rate_bps = 2000000;
  request.target_duration_us = 15000;
  f.pacer.CreateProbeCluster(request);
  f.Enqueue(1, 300);
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 0);
  // A probing pass that sends nothing falls back to the normal interval.
  f.sink.refuse = true;
  f.pacer.Process();
  EXPECT_TRUE(f.pacer.probing());
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 5);
  f.sink.refuse = false;
  f.clock.AdvanceMs(5);
  f.pacer.Process();
  EXPECT_EQ(f.sink.packets.size(), 1u);
  EXPECT_EQ(f.sink.packets[0].info.probe_cluster_id, 0);
}

TEST(PacedSenderTest, InvalidProbeRequestsAreIgnored) {
  for (int64_t rate : {kCcPlusInfinity, kCcMinusInfinity, int64_t{0},
                       int64_t{-5}, int64_t{1} << 32}) {
    PacerFixture f;
    ProbeClusterRequest request;
    request.target_rate_bps = rate;
    f.pacer.CreateProbeCluster(request);
    f.Enqueue(1, 1200);
    EXPECT_FALSE(f.pacer.probing()) << rate;
  }
}

TEST(PacedSenderTest, RefusingSinkKeepsPacketAtHead) {
  PacerFixture f;
  f.pacer.SetPacingRatesAndTag(8000000, 0, 0);
  f.Enqueue(3, 1000);
  f.sink.refuse = true;
  f.clock.AdvanceMs(5);
  f.pacer.Process();
  EXPECT_EQ(f.sink.refused, 1);
  EXPECT_EQ(f.pacer.QueueSizePackets(), 3u);
  EXPECT_EQ(f.pacer.FirstSentPacketTimeMs(), -1);
  f.sink.refuse = false;
  f.clock.AdvanceMs(5);
  f.pacer.Process();
  ASSERT_EQ(f.sink.packets.size(), 3u);
  EXPECT_EQ(f.sink.packets[0].seq, 1);
  EXPECT_EQ(f.pacer.FirstSentPacketTimeMs(), 1000010);
}

TEST(PacedSenderTest, MediaBudgetWindowTable) {
  struct Case {
    int32_t window;
    int64_t expected_window;
    bool carry;
  };
  for (const Case& c :
       {Case{200, 200, true}, Case{0, 500, false}, Case{800, 500, true},
        Case{499, 499, true}, Case{-1, 500, false}}) {
    PacerFixture f;
    f.pacer.SetMediaBudgetWindow(200, false);
    f.pacer.SetMediaBudgetWindow(c.window, false);
    const PacingBudget budget = f.pacer.media_budget();
    EXPECT_EQ(budget.window_ms(), c.expected_window) << c.window;
    EXPECT_EQ(budget.can_build_up_underuse(), c.carry) << c.window;
  }
}

TEST(PacingBudgetTest, UnderuseCarriesOverOnlyWithBuildUp) {
  PacingBudget budget;
  budget.SetTargetRate(800);  // 100 octets per ms; max 50 000 in 500 ms
  budget.IncreaseBudget(30);
  budget.IncreaseBudget(30);
  EXPECT_EQ(budget.octets_remaining(), 3000);
  budget.SetWindow(200, false);  // max 20 000, carry-over
  budget.IncreaseBudget(30);
  EXPECT_EQ(budget.octets_remaining(), 6000);
  budget.UseBudget(100000, false);
  EXPECT_EQ(budget.octets_remaining(), -20000);  // debt bounded by max
  EXPECT_EQ(budget.OctetsRemaining(), 0u);
  EXPECT_EQ(budget.BudgetLevelPercent(), -100);
  // Clamp: more than 10 ms worth is cut to 5 ms worth.
  budget.IncreaseBudget(400);
  ASSERT_EQ(budget.octets_remaining(), 20000);
  budget.SetWindow(200, true);
  EXPECT_EQ(budget.octets_remaining(), 500);

  PacingBudget parent;
  budget.set_parent(&parent);
  EXPECT_EQ(budget.OctetsRemaining(), 0u);  // the parent has nothing
  parent.SetTargetRate(800);
  parent.IncreaseBudget(10);
  EXPECT_EQ(budget.OctetsRemaining(), 500u);
  budget.UseBudget(300, false);
  EXPECT_EQ(parent.octets_remaining(), 700);
}

TEST(PacedSenderTest, PauseKeepsPacketsAndSendsOnlyKeepalive) {
  test::LogCapture logs;
  PacerFixture f;
  f.pacer.SetPacingRatesAndTag(8000000, 0, 0);
  f.Enqueue(2, 1000);
  f.pacer.Pause();
  f.pacer.Pause();
  EXPECT_EQ(logs.Count("PacedSender paused."), 1);
  f.clock.AdvanceMs(100);
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 400);
  f.pacer.Process();
  EXPECT_TRUE(f.sink.packets.empty());
  EXPECT_TRUE(f.sink.padding_requests.empty());
  f.clock.AdvanceMs(400);
  f.pacer.Process();
  ASSERT_EQ(f.sink.padding_requests.size(), 1u);
  EXPECT_EQ(f.sink.padding_requests[0], 1u);
  // Waiting time does not grow while paused.
  EXPECT_EQ(f.pacer.GetQueueStats().average_queue_time_ms, 0);
  EXPECT_EQ(f.pacer.OldestPacketAgeMs(), 500);
  f.pacer.Resume();
  EXPECT_EQ(logs.Count("PacedSender resumed."), 1);
  f.clock.AdvanceMs(5);
  f.pacer.Process();
  EXPECT_EQ(f.sink.packets.size(), 2u);
}

TEST(PacedSenderTest, AudioIsChargedOnlyWhenAccounted) {
  struct Case {
    bool account;
    int64_t outstanding;
  };
  for (const Case& c : {Case{false, 0}, Case{true, 800}}) {
    PacerFixture f;
    f.pacer.SetAccountForAudio(c.account);
    f.pacer.SetPacingRatesAndTag(8000000, 0, 0);
    f.Enqueue(1, 800, 0x200000002ull, true, 0);
    f.clock.AdvanceMs(5);
    f.pacer.Process();
    EXPECT_EQ(f.sink.packets.size(), 1u);
    EXPECT_EQ(f.pacer.outstanding_octets(), c.outstanding);
  }
}

TEST(PacedSenderTest, ZeroReportedSizeIsNotCharged) {
  PacerFixture f;
  f.sink.report_size = 0;
  f.pacer.SetPacingRatesAndTag(8000000, 0, 0);
  f.Enqueue(2, 1000);
  f.clock.AdvanceMs(5);
  f.pacer.Process();
  EXPECT_EQ(f.sink.packets.size(), 2u);
  EXPECT_EQ(f.pacer.QueueSizePackets(), 0u);
  EXPECT_EQ(f.pacer.outstanding_octets(), 0);
}

TEST(PacedSenderTest, PaddingBudgetFillsAnEmptyQueue) {
  PacerFixture f;
  f.pacer.SetPacingRatesAndTag(8000000, 800000, 3);
  f.clock.AdvanceMs(5);
  f.pacer.Process();
  EXPECT_TRUE(f.sink.padding_requests.empty());  // nothing ever queued
  f.Enqueue(1, 100);
  f.clock.AdvanceMs(5);
  f.pacer.Process();
  // 5 ms of 800 kbps, less the 100 octets of media.
  ASSERT_EQ(f.sink.padding_requests.size(), 1u);
  EXPECT_EQ(f.sink.padding_requests[0], 400u);
  EXPECT_EQ(f.sink.padding_infos[0].pacer_value_a, 3);
}

TEST(PacedSenderTest, BackwardClockIsAbsorbed) {
  test::LogCapture logs;
  PacerFixture f;
  f.Enqueue(1, 100);
  f.clock.AdvanceMs(-10);
  EXPECT_EQ(f.pacer.OldestPacketAgeMs(), 0);
  EXPECT_TRUE(logs.Contains(
      "Non-monotonic clock behavior observed. Previous timestamp: 1000000, "
      "new timestamp: 999990"));
}

TEST(PacedSenderTest, ConcurrentEnqueueProcessAndPause) {
  PacerFixture f;
  f.pacer.SetPacingRatesAndTag(80000000, 0, 0);
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int i = 0; i < 2000; ++i) {
      f.pacer.EnqueuePacket(1 + i % 2, 1, 0x100000000ull + (i % 3),
                            static_cast<uint16_t>(i), -1, 200, i % 7 == 0,
                            i % 2 == 0, 0, 0);
    }
    done = true;
  });
  std::thread toggler([&] {
    for (int i = 0; i < 200; ++i) {
      f.pacer.Pause();
      f.pacer.Resume();
      f.pacer.SetMediaBudgetWindow(i % 300, i % 2 == 0);
    }
  });
  while (!done.load() || f.pacer.QueueSizePackets() > 0) {
    f.clock.AdvanceMs(5);
    f.pacer.Process();
  }
  producer.join();
  toggler.join();
  while (f.pacer.QueueSizePackets() > 0) {
    f.clock.AdvanceMs(5);
    f.pacer.Process();
  }
  EXPECT_EQ(f.sink.packets.size(), 2000u);
  EXPECT_EQ(f.pacer.QueueSizeOctets(), 0u);
}

}  // namespace
}  // namespace nbr
