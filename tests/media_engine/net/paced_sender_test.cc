#include "media_engine/net/paced_sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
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

// Idle sleep.

// A sender whose wake callback counts its calls.
struct IdlePacerFixture : PacerFixture {
  IdlePacerFixture() {
    pacer.SetWakeCallback([this](int64_t delay_ms) {
      ++wakes;
      last_delay_ms = delay_ms;
    });
  }
  // Passes every 5 ms until the sender answers an idle sleep; the passes
  // made.
  int PollUntilAsleep() {
    for (int i = 1; i <= 1000; ++i) {
      clock.AdvanceMs(5);
      pacer.Process();
      pacer.TimeUntilNextProcess();
      if (pacer.idle_sleep())
        return i;
    }
    return -1;
  }
  std::atomic<int> wakes{0};
  std::atomic<int64_t> last_delay_ms{-1};
};

TEST(PacedSenderIdleTest, EmptySenderSleepsOnlyWithAWakeCallback) {
  PacerFixture plain;
  plain.pacer.SetPacingRatesAndTag(800000, 0, 0);
  plain.pacer.Process();
  EXPECT_EQ(plain.pacer.TimeUntilNextProcess(), 5);
  EXPECT_FALSE(plain.pacer.idle_sleep());

  IdlePacerFixture f;
  f.pacer.SetPacingRatesAndTag(800000, 0, 0);
  f.pacer.Process();
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), PacedSender::kIdleWaitMs);
  EXPECT_TRUE(f.pacer.idle_sleep());
  f.clock.AdvanceMs(120);
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), PacedSender::kIdleWaitMs - 120);
  f.clock.AdvanceMs(600);
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 0);
  // A pass ends the sleep; nothing was woken for it.
  f.pacer.Process();
  EXPECT_FALSE(f.pacer.idle_sleep());
  EXPECT_EQ(f.wakes.load(), 0);
}

TEST(PacedSenderIdleTest, BusySendersKeepTheirInterval) {
  struct Case {
    const char* name;
    std::function<void(IdlePacerFixture*)> setup;
    int64_t wait_ms;
  };
  const Case cases[] = {
      {"packets queued",
       [](IdlePacerFixture* f) {
         f->pacer.SetPacingRatesAndTag(0, 0, 0);
         f->Enqueue(1, 1000);
       },
       5},
      {"padding rate after a packet",
       [](IdlePacerFixture* f) {
         f->Enqueue(1, 100);
         f->pacer.Process();
         f->pacer.SetPacingRatesAndTag(800000, 100000, 0);
       },
       5},
      {"congested",
       [](IdlePacerFixture* f) {
         f->pacer.SetCongestionWindow(1000);
         f->pacer.UpdateOutstandingData(1000);
       },
       5},
      {"paused", [](IdlePacerFixture* f) { f->pacer.Pause(); }, 500},
  };
  for (const Case& c : cases) {
    IdlePacerFixture f;
    f.pacer.SetPacingRatesAndTag(800000, 0, 0);
    c.setup(&f);
    f.pacer.Process();
    EXPECT_EQ(f.pacer.TimeUntilNextProcess(), c.wait_ms) << c.name;
    EXPECT_FALSE(f.pacer.idle_sleep()) << c.name;
  }
}

TEST(PacedSenderIdleTest, WorkForASleepingSenderWakesItOnce) {
  struct Case {
    const char* name;
    std::function<void(IdlePacerFixture*)> action;
  };
  const Case cases[] = {
      {"packet", [](IdlePacerFixture* f) { f->Enqueue(1, 500); }},
      {"probe cluster",
       [](IdlePacerFixture* f) {
         ProbeClusterRequest request;
         request.target_rate_bps = 2000000;
         request.target_duration_us = 15000;
         request.target_probe_count = 5;
         f->pacer.CreateProbeCluster(request);
         // The cluster starts with the next packet.
         f->Enqueue(1, 600);
       }},
      {"padding rate",
       [](IdlePacerFixture* f) { f->pacer.SetPacingRates(800000, 100000); }},
      {"pause", [](IdlePacerFixture* f) { f->pacer.Pause(); }},
      {"congestion",
       [](IdlePacerFixture* f) {
         f->pacer.SetCongestionWindow(500);
         f->pacer.UpdateOutstandingData(600);
       }},
  };
  for (const Case& c : cases) {
    IdlePacerFixture f;
    f.pacer.SetPacingRatesAndTag(800000, 0, 0);
    // One packet ever sent, so that padding and keepalive may apply; the
    // sender sleeps once it has seen no traffic for a while.
    f.Enqueue(1, 100);
    ASSERT_EQ(f.PollUntilAsleep(), PacedSender::kIdleAfterMs / 5 + 1);
    ASSERT_EQ(f.pacer.TimeUntilNextProcess(), PacedSender::kIdleWaitMs);
    // Changes that leave it idle wake nothing.
    f.pacer.SetPacingRatesAndTag(900000, 0, 1);
    f.pacer.UpdateOutstandingData(0);
    f.pacer.SetMediaBudgetWindow(200, false);
    EXPECT_EQ(f.wakes.load(), 0) << c.name;
    f.clock.AdvanceMs(40);
    c.action(&f);
    EXPECT_EQ(f.wakes.load(), 1) << c.name;
    EXPECT_FALSE(f.pacer.idle_sleep()) << c.name;
    // More work before the pass: no second wake.
    f.Enqueue(1, 100);
    EXPECT_EQ(f.wakes.load(), 1) << c.name;
  }
}

TEST(PacedSenderIdleTest, PacketEnqueuedWhileAsleepLeavesAtTheWake) {
  IdlePacerFixture f;
  f.pacer.SetPacingRatesAndTag(8000000, 0, 0);
  f.pacer.Process();
  ASSERT_EQ(f.pacer.TimeUntilNextProcess(), PacedSender::kIdleWaitMs);
  f.clock.AdvanceMs(123);
  f.Enqueue(2, 1000);
  ASSERT_EQ(f.wakes.load(), 1);
  // The last pass is more than an interval old: run now.
  EXPECT_EQ(f.last_delay_ms.load(), 0);
  // The woken owner asks: run now.
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 0);
  f.pacer.Process();
  ASSERT_EQ(f.sink.packets.size(), 2u);
  EXPECT_EQ(f.sink.packets[0].seq, 1);
  EXPECT_EQ(f.sink.packets[1].seq, 2);
  // Traffic just now: back to polling until it has been quiet a while.
  EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 5);
  EXPECT_FALSE(f.pacer.idle_sleep());
  EXPECT_EQ(f.PollUntilAsleep(), PacedSender::kIdleAfterMs / 5);
}

// A sender with media flowing (audio every 20 ms) never sleeps: its passes
// are those of the polled sender.
TEST(PacedSenderIdleTest, FlowingMediaKeepsThePolledPasses) {
  IdlePacerFixture f;
  f.pacer.SetPacingRatesAndTag(800000, 0, 0);
  f.Enqueue(1, 160, 0x100000001ull, true, 0);
  for (int ms = 5; ms <= 2000; ms += 5) {
    f.clock.AdvanceMs(5);
    if (ms % 20 == 0)
      f.Enqueue(1, 160, 0x100000001ull, true, 0);
    f.pacer.Process();
    EXPECT_EQ(f.pacer.TimeUntilNextProcess(), 5) << ms;
  }
  EXPECT_EQ(f.wakes.load(), 0);
  EXPECT_EQ(f.sink.packets.size(), 101u);
}

// Work that comes within one interval of the last pass is woken for the
// rest of that interval: passes stay one interval apart, as polled ones.
TEST(PacedSenderIdleTest, WakeSoonAfterAPassWaitsForTheInterval) {
  const struct {
    int64_t after_us;
    int64_t delay_ms;
  } cases[] = {{0, 5}, {400, 5}, {1600, 3}, {4400, 1}, {4600, 0}, {9000, 0}};
  for (const auto& c : cases) {
    IdlePacerFixture f;
    f.pacer.SetPacingRatesAndTag(800000, 0, 0);
    f.clock.AdvanceMs(5);
    f.pacer.Process();
    ASSERT_EQ(f.pacer.TimeUntilNextProcess(), PacedSender::kIdleWaitMs);
    f.clock.AdvanceUs(c.after_us);
    f.Enqueue(1, 100);
    ASSERT_EQ(f.wakes.load(), 1) << c.after_us;
    EXPECT_EQ(f.last_delay_ms.load(), c.delay_ms) << c.after_us;
    EXPECT_EQ(f.pacer.TimeUntilNextProcess(), c.delay_ms) << c.after_us;
  }
}

// After an idle sleep of any length, the first pass sees the budgets a
// sender polled every 5 ms would have had, and sends the same packets.
TEST(PacedSenderIdleTest, BudgetAfterAnIdleSpellEqualsPolling) {
  struct Case {
    int32_t window_ms;  // 0: no carry-over (500 ms window)
    int64_t idle_ms;
    int32_t padding_kbps;  // before the first packet
  };
  const Case cases[] = {{0, 3, 0},      {0, 7, 0},     {0, 100, 0},
                        {0, 3000, 0},   {200, 5, 0},   {200, 48, 0},
                        {200, 100, 0},  {200, 999, 0}, {200, 4000, 0},
                        {100, 1003, 0}, {0, 250, 400}, {200, 250, 400}};
  for (const Case& c : cases) {
    test::LogCapture logs;
    PacerFixture polled;
    IdlePacerFixture sleeper;
    for (PacerFixture* f : {static_cast<PacerFixture*>(&polled),
                            static_cast<PacerFixture*>(&sleeper)}) {
      f->pacer.SetPacingRatesAndTag(800000, c.padding_kbps * 1000, 0);
      f->pacer.SetMediaBudgetWindow(c.window_ms, false);
      // Some debt from a first burst: 20 packets at once.
      f->Enqueue(20, 1200);
      for (int i = 0; i < 10 && f->pacer.QueueSizePackets() > 0; ++i) {
        f->clock.AdvanceMs(5);
        f->pacer.Process();
      }
      f->pacer.SetPacingRatesAndTag(800000, 0, 0);
    }
    // Both drain the rest polling and go on until the sleeper goes idle.
    int quiet_passes = 0;
    while (true) {
      polled.clock.AdvanceMs(5);
      polled.pacer.Process();
      sleeper.clock.AdvanceMs(5);
      sleeper.pacer.Process();
      sleeper.pacer.TimeUntilNextProcess();
      if (sleeper.pacer.idle_sleep())
        break;
      ASSERT_LT(++quiet_passes, 1000);
    }
    ASSERT_EQ(sleeper.pacer.TimeUntilNextProcess(), PacedSender::kIdleWaitMs);
    // The polled one passes every 5 ms through the spell, its pass after
    // the packets coming late by the rest (5 to 9 ms after the one before);
    // the sleeper wakes once at the end.
    const int64_t idle_passes = std::max<int64_t>(c.idle_ms / 5 - 1, 0);
    for (int64_t i = 0; i < idle_passes; ++i) {
      polled.clock.AdvanceMs(5);
      polled.pacer.Process();
    }
    polled.clock.AdvanceMs(c.idle_ms - 5 * idle_passes);
    sleeper.clock.AdvanceMs(c.idle_ms);
    const std::string label = "window " + std::to_string(c.window_ms) +
                              " idle " + std::to_string(c.idle_ms);
    polled.Enqueue(30, 1000);
    sleeper.Enqueue(30, 1000);
    EXPECT_EQ(sleeper.wakes.load(), 1) << label;
    polled.pacer.Process();
    sleeper.pacer.Process();
    EXPECT_EQ(sleeper.pacer.media_budget().octets_remaining(),
              polled.pacer.media_budget().octets_remaining())
        << label;
    EXPECT_EQ(sleeper.sink.packets.size(), polled.sink.packets.size()) << label;
    EXPECT_EQ(sleeper.sink.padding_requests, polled.sink.padding_requests)
        << label;
    EXPECT_EQ(sleeper.pacer.media_rate_kbps(), polled.pacer.media_rate_kbps())
        << label;
    // The spell is intended: no late-pass warning, even past 2 s.
    if (c.idle_ms > 2000) {
      EXPECT_FALSE(logs.Contains("longer than expected")) << label;
    }
  }
}

// An owner thread that sleeps whenever the sender says idle and waits for
// its wake; a producer enqueues in bursts from another thread. A lost wake
// would leave packets queued with the owner asleep.
TEST(PacedSenderIdleTest, ConcurrentProducerAlwaysWakesTheSleepingOwner) {
  PacerFixture f;
  f.pacer.SetPacingRatesAndTag(80000000, 0, 0);
  std::mutex mutex;
  std::condition_variable cv;
  bool woken = false;
  f.pacer.SetWakeCallback([&](int64_t) {
    std::lock_guard<std::mutex> lock(mutex);
    woken = true;
    cv.notify_one();
  });
  constexpr int kPackets = 3000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int i = 0; i < kPackets; ++i) {
      f.pacer.EnqueuePacket(1, 1, 0x100000000ull + (i % 3),
                            static_cast<uint16_t>(i), -1, 200, false, true, 0,
                            0);
      if (i % 50 == 49)
        std::this_thread::yield();
    }
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    cv.notify_one();
  });
  bool stuck = false;
  while (!stuck) {
    f.clock.AdvanceMs(5);
    f.pacer.Process();
    f.pacer.TimeUntilNextProcess();
    if (!f.pacer.idle_sleep())
      continue;
    if (done.load() && f.pacer.QueueSizePackets() == 0)
      break;
    std::unique_lock<std::mutex> lock(mutex);
    // Only a lost wake waits this long.
    stuck = !cv.wait_for(lock, std::chrono::seconds(20), [&] {
      return woken || done.load() || !f.pacer.idle_sleep();
    });
    woken = false;
  }
  producer.join();
  EXPECT_FALSE(stuck);
  EXPECT_EQ(f.sink.packets.size(), static_cast<size_t>(kPackets));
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
