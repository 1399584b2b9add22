// Long arrival traces (jitter, reordering, loss, delivery bursts, timestamp
// and sequence jumps, DTX, duplicates, wrap-around) played into the delay
// manager under many configurations. Every update's outcome (target level,
// base and reorder targets, peak state, the inter-arrival histogram and the
// reorder window) is folded into a running hash and checked at checkpoints
// against values recorded from the straightforward per-packet computation
// (full histogram passes, full reorder window walks). The recorded values
// live in delay_manager_trace_expected.inc; setting AJB_TRACE_WRITE=FILE
// writes that file from the code under test instead of comparing.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/audio_jitter_buffer/delay_manager.h"
#include "media_engine/audio_jitter_buffer/delay_peak_detector.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

struct DmTraceCheckpoint {
  int scenario;
  int step;
  int32_t target_q8;
  int32_t base_target;
  int32_t reorder_target;
  uint64_t hash;
};

#include "tests/media_engine/audio_jitter_buffer/delay_manager_trace_expected.inc"

struct DmTraceArrival {
  int64_t at_ms;
  uint16_t seq;
  uint32_t ts;
  bool dtx;
  bool dup;
};

class DmTraceHash {
 public:
  void Add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h_ ^= (v >> (8 * i)) & 0xff;
      h_ *= 1099511628211ull;
    }
  }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 14695981039346656037ull;
};

// Sender time line of 20 ms packets in phases of different network kinds,
// turned into arrivals sorted by arrival time.
std::vector<DmTraceArrival> DmTraceMake(uint32_t seed, int packets) {
  std::mt19937 rng(seed);
  auto unit = [&rng]() { return static_cast<double>(rng()) / 4294967296.0; };
  std::vector<DmTraceArrival> out;
  uint16_t seq = static_cast<uint16_t>(65000 + (seed % 500));
  uint32_t ts = 4294967295u - 960u * 300u;  // wraps early in the trace
  int64_t send_ms = 0;
  int64_t stall_until = 0;
  for (int i = 0; i < packets; ++i) {
    const int phase = (i / 700 + static_cast<int>(seed)) % 8;
    bool dtx = false;
    int step_ms = 20;
    uint32_t step_ts = 960;
    uint16_t step_seq = 1;
    double delay = 30;
    double loss = 0.01;
    switch (phase) {
      case 0:  // calm
        delay += unit() * 5;
        break;
      case 1:  // jitter that reorders neighbours
        delay += unit() * 70;
        loss = 0.05;
        break;
      case 2:  // deep reordering of a few packets
        delay += unit() * 10;
        if (unit() < 0.08)
          delay += 100 + unit() * 700;
        break;
      case 3:  // bursty loss and delivery stalls
        loss = 0.15;
        delay += unit() * 15;
        if (unit() < 0.01)
          stall_until = send_ms + 200 + static_cast<int64_t>(unit() * 800);
        break;
      case 4:  // DTX: sparse packets with timestamp gaps
        if (unit() < 0.5) {
          dtx = true;
          step_ms = 100 + static_cast<int>(unit() * 300);
          step_ts = static_cast<uint32_t>(step_ms) * 48;
        }
        delay += unit() * 20;
        break;
      case 5:  // timestamp and sequence jumps, both ways
        delay += unit() * 30;
        if (unit() < 0.004) {
          step_ts = unit() < 0.5 ? 48000u * 12u : 0u - 48000u * 3u;
        }
        if (unit() < 0.004)
          step_seq = static_cast<uint16_t>(unit() < 0.5 ? 300 : 65000);
        break;
      case 6:  // heavy jitter with spikes
        delay += unit() * 150;
        if (unit() < 0.01)
          delay += 300 + unit() * 600;
        break;
      default:  // steady jitter
        delay += unit() * 40;
        break;
    }
    send_ms += step_ms;
    ts += step_ts;
    seq = static_cast<uint16_t>(seq + step_seq);
    if (unit() < loss)
      continue;
    int64_t at = send_ms + static_cast<int64_t>(delay);
    if (at < stall_until)
      at = stall_until;
    out.push_back({at, seq, ts, dtx, false});
    if (unit() < 0.01) {
      // A resent copy some time later.
      out.push_back(
          {at + 20 + static_cast<int64_t>(unit() * 200), seq, ts, dtx, true});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const DmTraceArrival& a, const DmTraceArrival& b) {
                     return a.at_ms < b.at_ms;
                   });
  return out;
}

struct DmTraceScenario {
  const char* name;
  void (*configure)(AudioJitterBufferConfig*);
  int32_t sample_rate;
  bool streaming;
  bool mute_toggles;
};

const DmTraceScenario kDmTraceScenarios[] = {
    {"default", [](AudioJitterBufferConfig*) {}, 48000, false, false},
    {"aging", [](AudioJitterBufferConfig* c) { c->jb_adapt_aging = true; },
     48000, false, false},
    {"adaptive_pct_outliers",
     [](AudioJitterBufferConfig* c) {
       c->adapt_reordered_hist_pct = true;
       c->outlier_index_threshold = 20;
       c->jb_adapt_aging = true;
     },
     48000, false, false},
    {"recovery",
     [](AudioJitterBufferConfig* c) { c->level_shift_threshold = 8; }, 48000,
     false, false},
    {"recovery_aging",
     [](AudioJitterBufferConfig* c) {
       c->level_shift_threshold = 3;
       c->jb_adapt_aging = true;
       c->adapt_reordered_hist_pct = true;
     },
     48000, false, false},
    {"quick_v0",
     [](AudioJitterBufferConfig* c) {
       c->enable_quick_respond_histogram = true;
     },
     48000, false, false},
    {"quick_v1_hold_dtx",
     [](AudioJitterBufferConfig* c) {
       c->enable_quick_respond_histogram = true;
       c->quick_respond_histogram_version = 1;
       c->enable_jb_hold_in_dtx = true;
     },
     48000, false, false},
    {"quick_v2_unit_ms",
     [](AudioJitterBufferConfig* c) {
       c->enable_quick_respond_histogram = true;
       c->quick_respond_histogram_version = 2;
       c->enable_target_level_unit_ms = true;
     },
     48000, false, false},
    {"quick_v3_aging_16k",
     [](AudioJitterBufferConfig* c) {
       c->enable_quick_respond_histogram = true;
       c->quick_respond_histogram_version = 3;
       c->jb_adapt_aging = true;
     },
     16000, false, false},
    {"unit_ms_new_iat",
     [](AudioJitterBufferConfig* c) {
       c->enable_target_level_unit_ms = true;
       c->new_iat_calculation = true;
     },
     48000, false, false},
    {"unit_ms_hold_dtx",
     [](AudioJitterBufferConfig* c) {
       c->enable_target_level_unit_ms = true;
       c->enable_jb_hold_in_dtx = true;
     },
     48000, false, false},
    {"no_mute_optimisation",
     [](AudioJitterBufferConfig* c) { c->delay_opt_when_no_mute = true; },
     48000, false, true},
    {"adapt_scale",
     [](AudioJitterBufferConfig* c) { c->enable_adapt_scale = true; }, 48000,
     false, false},
    {"streaming", [](AudioJitterBufferConfig*) {}, 48000, true, false},
    {"slow_decline",
     [](AudioJitterBufferConfig* c) { c->min_declined_interval_ms = 5000; },
     48000, false, false},
    {"no_disorder_hist",
     [](AudioJitterBufferConfig* c) { c->jb_disorder_hist = false; }, 48000,
     false, false},
    // The strict quantile flag is process-wide and stays set: these last.
    {"rm_duplicates_quick_v1",
     [](AudioJitterBufferConfig* c) {
       c->jb_rm_duplicates = true;
       c->rm_duplicates_gain_ms = 40;
       c->enable_quick_respond_histogram = true;
       c->quick_respond_histogram_version = 1;
     },
     48000, false, false},
    {"rm_duplicates",
     [](AudioJitterBufferConfig* c) {
       c->jb_rm_duplicates = true;
       c->jb_adapt_aging = true;
     },
     48000, false, false},
};

constexpr int kDmTracePackets = 9000;
constexpr int kDmTraceCheckpointEvery = 250;

// Plays one scenario; returns its checkpoints.
std::vector<DmTraceCheckpoint> DmTraceRun(int index) {
  const DmTraceScenario& s = kDmTraceScenarios[index];
  test::AjbFakeClock clock;
  PlayoutTickTimer timer(&clock, 10, false);
  AudioJitterBufferConfig config;
  s.configure(&config);
  DelayPeakDetector peak(timer, false, config);
  DelayManager dm(150, 0, &peak, timer, config);
  dm.SetMaximumDelay(static_cast<int32_t>(config.max_delay_ms));
  dm.SetPacketAudioLength(20.0f);
  dm.SetStreamingMode(s.streaming);
  const std::vector<DmTraceArrival> trace =
      DmTraceMake(7919u * static_cast<uint32_t>(index + 1), kDmTracePackets);
  std::mt19937 rng(1234u + static_cast<uint32_t>(index));
  std::vector<DmTraceCheckpoint> out;
  DmTraceHash hash;
  int64_t now_ms = 0;
  int64_t tick_ms = 0;
  int consecutive_expands = 0;
  const uint32_t ts_scale = static_cast<uint32_t>(48000 / s.sample_rate);
  for (size_t i = 0; i < trace.size(); ++i) {
    const DmTraceArrival& a = trace[i];
    if (a.at_ms > now_ms) {
      clock.AdvanceMs(a.at_ms - now_ms);
      now_ms = a.at_ms;
      while (tick_ms + 10 <= now_ms) {
        tick_ms += 10;
        timer.Increment();
      }
    }
    const uint32_t ts = a.ts / ts_scale;
    const double step_ratio = (rng() % 97 == 0) ? 2.0 : 1.0;
    int32_t rc;
    if (config.enable_quick_respond_histogram) {
      rc = dm.UpdateWithRelativeDelay(a.seq, ts, s.sample_rate,
                                      s.sample_rate / 50, a.dtx, step_ratio,
                                      a.dup);
    } else {
      rc = dm.Update(a.seq, ts, s.sample_rate, a.dtx, a.dup, step_ratio);
    }
    // Playout side events between arrivals.
    const uint32_t r = rng();
    if (r % 53 == 0) {
      dm.OnConcealment(consecutive_expands);
      consecutive_expands = (consecutive_expands + 1) % 12;
    }
    if (r % 31 == 0)
      dm.RecordDelaySample(static_cast<double>(rng() % 400));
    if (s.mute_toggles && r % 1499 == 0)
      dm.SetLongTermMute((rng() & 1) != 0, false);
    if (r % 4001 == 0)
      dm.SkipSequenceNumber();
    if (i == trace.size() / 2) {
      // A codec change halfway: new packet length, then back.
      dm.SetPacketAudioLength(40.0f);
      dm.SetPacketAudioLength(20.0f);
    }
    if (i == trace.size() * 3 / 4) {
      dm.Reset();
      dm.SetPacketAudioLength(20.0f);
      dm.SetStreamingMode(s.streaming);
    }

    hash.Add(static_cast<uint64_t>(rc));
    hash.Add(static_cast<uint64_t>(dm.target_level_q8()));
    hash.Add(static_cast<uint64_t>(dm.BaseTargetLevel()));
    hash.Add(static_cast<uint64_t>(dm.ReorderTargetLevel()));
    hash.Add(static_cast<uint64_t>(dm.BaseLevelMs()));
    hash.Add(static_cast<uint64_t>(dm.forget_factor()));
    hash.Add(dm.PeakActive() ? 1 : 0);
    hash.Add(static_cast<uint64_t>(peak.HighestPeak()));
    for (int32_t v : dm.histogram())
      hash.Add(static_cast<uint64_t>(v));
    const ReorderIntervalHist& w = dm.reorder_optimizer().window();
    hash.Add(w.entries.size());
    hash.Add(static_cast<uint64_t>(w.tail10_index));
    hash.Add(static_cast<uint64_t>(w.tail25_index));
    hash.Add(w.seconds.size());
    for (const ReorderEntry& e : w.entries) {
      hash.Add(static_cast<uint64_t>(e.bucket));
      hash.Add(e.timestamp);
      hash.Add(static_cast<uint64_t>(e.entry_window_ms));
    }
    for (int32_t v : w.histogram)
      hash.Add(static_cast<uint64_t>(v));
    if ((i + 1) % kDmTraceCheckpointEvery == 0 || i + 1 == trace.size()) {
      out.push_back({index, static_cast<int>(i + 1), dm.target_level_q8(),
                     dm.BaseTargetLevel(), dm.ReorderTargetLevel(),
                     hash.value()});
    }
  }
  return out;
}

TEST(DelayManagerTraceTest, UpdatesMatchTheRecordedComputation) {
  if (DelayManager::StrictLimit()) {
    GTEST_SKIP() << "the process-wide strict quantile flag is already set by "
                    "an earlier test in this process; run this test alone";
  }
  std::vector<DmTraceCheckpoint> all;
  const int n = static_cast<int>(sizeof(kDmTraceScenarios) /
                                 sizeof(kDmTraceScenarios[0]));
  for (int i = 0; i < n; ++i) {
    const std::vector<DmTraceCheckpoint> got = DmTraceRun(i);
    all.insert(all.end(), got.begin(), got.end());
  }
  if (const char* path = getenv("AJB_TRACE_WRITE")) {
    FILE* f = fopen(path, "w");
    ASSERT_NE(nullptr, f);
    fprintf(f,
            "// Recorded by delay_manager_trace_test (AJB_TRACE_WRITE): "
            "scenario,\n// update count, target Q8, base target, reorder "
            "target, running hash.\n");
    fprintf(f, "const DmTraceCheckpoint kDmTraceExpected[] = {\n");
    for (const DmTraceCheckpoint& c : all) {
      fprintf(f, "    {%d, %d, %d, %d, %d, 0x%016llxull},\n", c.scenario,
              c.step, c.target_q8, c.base_target, c.reorder_target,
              static_cast<unsigned long long>(c.hash));
    }
    fprintf(f, "};\n");
    fclose(f);
    GTEST_SKIP() << "expected values written to " << path;
  }
  const size_t expected_count =
      sizeof(kDmTraceExpected) / sizeof(kDmTraceExpected[0]);
  ASSERT_EQ(expected_count, all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const DmTraceCheckpoint& e = kDmTraceExpected[i];
    const DmTraceCheckpoint& g = all[i];
    SCOPED_TRACE(std::string(kDmTraceScenarios[g.scenario].name) +
                 " after update " + std::to_string(g.step));
    ASSERT_EQ(e.scenario, g.scenario);
    ASSERT_EQ(e.step, g.step);
    EXPECT_EQ(e.target_q8, g.target_q8);
    EXPECT_EQ(e.base_target, g.base_target);
    EXPECT_EQ(e.reorder_target, g.reorder_target);
    // The first differing checkpoint is where the computations parted.
    ASSERT_EQ(e.hash, g.hash);
  }
}

}  // namespace
}  // namespace nbr
