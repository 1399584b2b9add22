// The reorder optimizer against a straightforward reference: a window that
// walks all of its entries on every update and scans every histogram bucket
// for each percentile. Long random sequences (reordering depths, clock and
// timestamp jumps both ways, sample rate changes, settings toggled midway)
// must give the same window, the same recovery decisions and the same
// percentile answers after every update.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/audio_jitter_buffer/reorder_optimizer.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"

namespace nbr {
namespace {

namespace ro_reference {

// The per-packet computation the optimizer must keep giving.
class Window {
 public:
  Window(const ReorderOptimizerSettings& s, test::AjbFakeClock* clock)
      : settings_(s), clock_(clock) {
    w_.bucket_count = s.bucket_count;
    w_.window_ms = s.window_ms;
    w_.outlier_rule = s.aging != 0;
    w_.aging = s.aging != 0;
    w_.outlier_span = s.outlier_span;
    w_.recovery_threshold = s.recovery_threshold;
    w_.histogram.assign(s.bucket_count, 0);
  }

  const ReorderIntervalHist& window() const { return w_; }

  bool Update(int32_t iat,
              uint32_t timestamp,
              uint32_t rate,
              bool reordered,
              bool dtx) {
    const int64_t now = clock_->NowMs();
    const int32_t bucket = reordered ? iat - 1 : -1;
    if (bucket >= 0 && static_cast<uint64_t>(bucket) < w_.bucket_count) {
      const size_t n = w_.entries.size();
      w_.tail10_index = n < 5 ? 0 : Tail(10.0);
      if (w_.aging)
        w_.tail25_index = n < 5 ? 0 : Tail(25.0);
      w_.entries.push_back({bucket, now, timestamp, w_.window_ms});
      w_.histogram[static_cast<size_t>(bucket)] += 1;
      while (w_.entries.size() > ReorderOptimizer::kMaxEntries) {
        Remove(w_.entries.front());
        w_.entries.pop_front();
      }
    }
    for (auto it = w_.entries.begin(); it != w_.entries.end();) {
      if (w_.aging) {
        const int32_t d =
            w_.tail25_index <= 0 ? 0 : it->bucket - w_.tail25_index;
        const int32_t w = w_.window_ms;
        if (d >= 31)
          it->entry_window_ms = w / 3;
        else if (d >= 21)
          it->entry_window_ms = w / 2;
        else if (d >= 11)
          it->entry_window_ms = (4 * w) / 6;
        else
          it->entry_window_ms = w;
      }
      const uint32_t ticks =
          static_cast<uint32_t>(it->entry_window_ms) * rate / 1000u;
      if (static_cast<uint32_t>(timestamp - it->timestamp) > ticks) {
        Remove(*it);
        it = w_.entries.erase(it);
        if (!w_.aging)
          break;
      } else {
        ++it;
      }
    }
    if (w_.recovery_threshold > 0)
      return Recovery(bucket, now, dtx);
    return false;
  }

  int32_t TargetPackets(double percent) const {
    const size_t n = w_.entries.size();
    if (n < 5)
      return 1;
    if (!settings_.adaptive_percentile)
      return Walk(percent) + 1;
    const double p1 = percent - 0.1;
    const int32_t i1 = Walk(p1);
    if (i1 < 15)
      return i1 + 1;
    const double p2 = p1 - std::min(3.0 * static_cast<double>(n) / 150.0, 3.0);
    const int32_t i2 = Walk(p2);
    if ((i1 + 1) - (i2 + 1) > 1)
      return i2 + 1;
    return i1 + 1;
  }

  void SetAging(bool on) {
    settings_.aging = on;
    w_.aging = on;
    w_.outlier_rule = on;
  }
  void SetAdaptivePercentile(bool on) { settings_.adaptive_percentile = on; }
  void SetOutlierSpan(int32_t span) { w_.outlier_span = span; }
  void SetRecoveryThreshold(int32_t t) { w_.recovery_threshold = t; }

 private:
  int32_t Tail(double share) const {
    int64_t limit = static_cast<int64_t>(
        static_cast<double>(w_.entries.size()) * share / 100.0);
    if (limit < 1)
      limit = 1;
    int64_t sum = 0;
    for (int64_t i = static_cast<int64_t>(w_.histogram.size()) - 1; i >= 0;
         --i) {
      sum += w_.histogram[static_cast<size_t>(i)];
      if (sum > limit)
        return static_cast<int32_t>(i);
    }
    return -1;
  }

  int32_t Walk(double p) const {
    const size_t n = w_.entries.size();
    const double q = (p > 100.0 || p < 0.0) ? 0.0 : 100.0 - p;
    int64_t limit = static_cast<int64_t>(q * static_cast<double>(n) / 100.0);
    if (limit == 0 && q > 0.0)
      limit = 1;
    const int32_t span = w_.outlier_span <= 0 ? 35 : w_.outlier_span;
    int64_t sum = 0;
    for (int64_t i = static_cast<int64_t>(w_.histogram.size()) - 1; i >= 0;
         --i) {
      const int32_t count = w_.histogram[static_cast<size_t>(i)];
      if (w_.outlier_rule && count > 0 && w_.tail10_index > 0 &&
          i - w_.tail10_index > span) {
        continue;
      }
      sum += count;
      if (sum > limit)
        return static_cast<int32_t>(i);
    }
    return -1;
  }

  void Remove(const ReorderEntry& e) {
    if (e.bucket >= 0 && static_cast<size_t>(e.bucket) < w_.histogram.size())
      w_.histogram[static_cast<size_t>(e.bucket)] -= 1;
  }

  bool Recovery(int32_t bucket, int64_t now, bool dtx) {
    if (w_.period_start_ms > 0 && bucket > 0) {
      w_.period_count += 1;
      w_.period_dtx += dtx ? 1 : 0;
    }
    if (w_.period_start_ms <= 0 || now - w_.period_start_ms >= 5000) {
      w_.period_count = 1;
      w_.period_start_ms = now;
      w_.period_dtx = dtx ? 1 : 0;
      return false;
    }
    bool closed = false;
    if (now - w_.period_start_ms >= 1000) {
      w_.seconds.push_back(
          {w_.period_count, w_.period_start_ms, w_.period_dtx});
      w_.period_count = 0;
      w_.period_start_ms = now;
      w_.period_dtx = 0;
      while (w_.seconds.size() > 10)
        w_.seconds.pop_front();
      closed = true;
    }
    if (!closed || w_.seconds.size() < 7 || w_.tail10_index < 12)
      return false;
    const size_t n = w_.seconds.size();
    const ReorderSecond& newest = w_.seconds[n - 1];
    const ReorderSecond& second = w_.seconds[n - 2];
    const int32_t cur_sum =
        std::min(newest.count, 100) + std::min(second.count, 100);
    const int32_t dtx_sum = newest.dtx_count + second.dtx_count;
    const int64_t cutoff = second.start_ms;
    int32_t old_sum = 0;
    for (size_t i = 3; i <= 7; ++i)
      old_sum += std::min(w_.seconds[n - i].count, 100);
    if (dtx_sum > 2)
      return false;
    const int32_t cur_rps = cur_sum / 2;
    const int32_t old_rps = old_sum / 5;
    if (cur_rps >= w_.recovery_threshold ||
        old_rps <= w_.recovery_threshold + cur_rps) {
      return false;
    }
    w_.seconds.clear();
    for (auto it = w_.entries.begin(); it != w_.entries.end();) {
      if (it->inserted_ms < cutoff) {
        Remove(*it);
        it = w_.entries.erase(it);
      } else {
        ++it;
      }
    }
    return true;
  }

  ReorderOptimizerSettings settings_;
  test::AjbFakeClock* clock_;
  ReorderIntervalHist w_;
};

}  // namespace ro_reference

// Compares the entries one by one only when `entries` is set (the sizes,
// histograms and the rest every time).
void RoRefExpectSameWindow(const ReorderIntervalHist& want,
                           const ReorderIntervalHist& got,
                           bool entries) {
  ASSERT_EQ(want.entries.size(), got.entries.size());
  for (size_t i = 0; entries && i < want.entries.size(); ++i) {
    ASSERT_EQ(want.entries[i].bucket, got.entries[i].bucket) << i;
    ASSERT_EQ(want.entries[i].timestamp, got.entries[i].timestamp) << i;
    ASSERT_EQ(want.entries[i].inserted_ms, got.entries[i].inserted_ms) << i;
    ASSERT_EQ(want.entries[i].entry_window_ms, got.entries[i].entry_window_ms)
        << i;
  }
  ASSERT_EQ(want.histogram, got.histogram);
  ASSERT_EQ(want.tail10_index, got.tail10_index);
  ASSERT_EQ(want.tail25_index, got.tail25_index);
  ASSERT_EQ(want.seconds.size(), got.seconds.size());
  ASSERT_EQ(want.period_count, got.period_count);
  ASSERT_EQ(want.period_start_ms, got.period_start_ms);
}

struct RoRefCase {
  const char* name;
  bool aging;
  bool adaptive;
  int32_t outlier_span;
  int32_t recovery;
  double reorder_share;  // Share of packets that arrive reordered.
  bool toggles;          // Settings and sample rate changed midway.
  bool phased;           // Heavy reordering and calm take turns.
  bool frozen;           // Timestamps mostly stand still, without jumps.
};

TEST(ReorderOptimizerReferenceTest, RandomSequencesMatchTheFullWalk) {
  const RoRefCase cases[] = {
      {"plain_light", false, false, 0, 0, 0.05, false, false, false},
      {"plain_heavy", false, false, 0, 0, 0.6, false, false, false},
      {"plain_frozen", false, false, 0, 0, 0.6, false, false, true},
      {"aging", true, false, 0, 0, 0.3, false, false, false},
      {"aging_frozen", true, false, 0, 0, 0.7, false, false, true},
      {"aging_adaptive_outliers", true, true, 12, 0, 0.3, false, false, false},
      {"recovery", false, false, 0, 6, 0.6, false, true, false},
      {"recovery_aging", true, true, 20, 6, 0.6, false, true, false},
      {"toggled", false, false, 0, 4, 0.3, true, true, false},
      {"toggled_aging", true, true, 0, 0, 0.8, true, false, false},
  };
  for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); ++c) {
    const RoRefCase& rc = cases[c];
    SCOPED_TRACE(rc.name);
    ReorderOptimizerSettings s;
    s.bucket_count = 128;
    s.window_ms = 30000;
    s.aging = rc.aging;
    s.adaptive_percentile = rc.adaptive;
    s.outlier_span = rc.outlier_span;
    s.recovery_threshold = rc.recovery;
    test::AjbFakeClock clock;
    ReorderOptimizer ro(s, &clock);
    ro_reference::Window ref(s, &clock);
    std::mt19937 rng(99u + static_cast<uint32_t>(c));
    auto unit = [&rng]() { return static_cast<double>(rng()) / 4294967296.0; };
    uint32_t ts = 4294967295u - 48000u * 20u;  // wraps after 20 s
    uint32_t rate = 48000;
    int recoveries = 0;
    size_t largest = 0;
    for (int i = 0; i < 30000; ++i) {
      clock.AdvanceMs(static_cast<int64_t>(rng() % 41));
      if (!rc.frozen || rng() % 50 == 0)
        ts += rate / 50;
      const double u = rc.frozen ? 1.0 : unit();
      if (u < 0.0002)
        ts += 0x90000000u;  // more than half the timestamp range
      else if (u < 0.0005)
        ts += rate * 40;  // jump ahead past the window
      else if (u < 0.001)
        ts -= rate * 7;  // jump back
      const bool calm = rc.phased && (i / 400) % 2 == 1;
      const bool reordered = unit() < (calm ? 0.01 : rc.reorder_share);
      // Mostly shallow depths, some deep, some beyond the buckets.
      int32_t iat = 1 + static_cast<int32_t>(rng() % 4);
      if (unit() < 0.2)
        iat = 1 + static_cast<int32_t>(rng() % 60);
      if (unit() < 0.01)
        iat = 100 + static_cast<int32_t>(rng() % 60);
      // A reordered packet carries an older timestamp.
      const uint32_t pts =
          reordered ? ts - static_cast<uint32_t>(iat) * (rate / 50) : ts;
      const bool dtx = unit() < 0.05;
      const bool want = ref.Update(iat, pts, rate, reordered, dtx);
      const bool got = ro.Update(iat, pts, rate, reordered, false, dtx);
      ASSERT_EQ(want, got) << "update " << i;
      recoveries += want ? 1 : 0;
      largest = std::max(largest, ref.window().entries.size());
      RoRefExpectSameWindow(ref.window(), ro.window(), i % 61 == 0);
      if (HasFatalFailure())
        FAIL() << "window differs after update " << i;
      for (double p : {100.0, 98.0, 95.0, 50.0, 0.0, 101.0}) {
        ASSERT_EQ(ref.TargetPackets(p), ro.TargetPackets(p))
            << "update " << i << " percent " << p;
      }
      if (rc.toggles && rng() % 2000 == 0) {
        const bool on = (rng() & 1) != 0;
        ref.SetAging(on);
        ro.SetAging(on);
      }
      if (rc.toggles && rng() % 1500 == 0) {
        const bool on = (rng() & 1) != 0;
        ref.SetAdaptivePercentile(on);
        ro.SetAdaptivePercentile(on);
        const int32_t span = static_cast<int32_t>(rng() % 30);
        ref.SetOutlierSpan(span);
        ro.SetOutlierSpan(span);
        const int32_t t = static_cast<int32_t>(rng() % 8);
        ref.SetRecoveryThreshold(t);
        ro.SetRecoveryThreshold(t);
      }
      if (rc.toggles && rng() % 5000 == 0)
        rate = rate == 48000 ? 16000 : 48000;
    }
    // The sequences reach the paths they are meant to check.
    if (rc.recovery >= 6) {
      EXPECT_GT(recoveries, 0);
    }
    // (With aging, an older reordered packet's timestamp sends the newer
    // entries out, so the window stays short there.)
    if (rc.frozen && !rc.aging) {
      EXPECT_EQ(ReorderOptimizer::kMaxEntries, largest);
    }
  }
}

}  // namespace
}  // namespace nbr
