#include "audio/codec/pitch_expander.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "audio/codec/conceal_signal_routines.h"
#include "voice/signal/spl_arithmetic.h"
#include "voice/signal/spl_vector_primitives.h"

namespace nbr {

namespace pitch_expander_internal {

// 256 values: the eight opening values, then a fixed Gaussian-like sequence
// scaled to unit variance in Q13 (RMS about 8192) with a mean near -660,
// limited to -22969..24340.
std::vector<int16_t> BuildRandomTable() {
  std::vector<int16_t> t = {2680, 5532, 441, 5520, 16170, -5146, -1024, -8733};
  uint32_t state = 0x2545F491u;
  auto uniform = [&state]() {
    state = state * 1664525u + 1013904223u;
    return ((state >> 8) + 0.5) / 16777216.0;
  };
  std::vector<double> raw;
  while (raw.size() < 248) {
    const double u1 = uniform();
    const double u2 = uniform();
    const double r = std::sqrt(-2.0 * std::log(u1));
    raw.push_back(r * std::cos(2 * M_PI * u2));
    raw.push_back(r * std::sin(2 * M_PI * u2));
  }
  raw.resize(248);
  double mean = 0;
  for (double v : raw) {
    mean += v;
  }
  mean /= raw.size();
  double var = 0;
  for (double v : raw) {
    var += (v - mean) * (v - mean);
  }
  const double sd = std::sqrt(var / raw.size());
  for (double v : raw) {
    const double q = (v - mean) / sd * 8170.0 - 660.0;
    t.push_back(static_cast<int16_t>(
        std::lround(std::min(24340.0, std::max(-22969.0, q)))));
  }
  return t;
}

struct RateTables {
  int16_t mute_window_start;
  int16_t mute_window_step;
  int16_t unmute_window;
  int16_t noise_a;
  int16_t noise_b;
};

RateTables TablesFor(int rate) {
  switch (rate) {
    case 8000:
      return {27307, -5461, 5461, 1838, 420};
    case 16000:
      return {29789, -2979, 2979, 1151, 1794};
    case 32000:
      return {31208, -1560, 1560, 664, 2767};
    case 44100:
      return {31598, -1170, 1170, 504, 3088};
    default:
      return {31711, -1057, 1057, 467, 3161};
  }
}

// Shifts left for s >= 0, right for s < 0.
inline int32_t ShiftBy(int32_t v, int s) {
  return s >= 0 ? static_cast<int32_t>(static_cast<uint32_t>(v) << s)
                : (v >> -s);
}

}  // namespace pitch_expander_internal

const int16_t* ConcealRandomTable() {
  static const std::vector<int16_t> kTable =
      pitch_expander_internal::BuildRandomTable();
  return kTable.data();
}

void RandomSequence::Generate(size_t count, int16_t* out) {
  const int16_t* table = ConcealRandomTable();
  for (size_t i = 0; i < count; ++i) {
    seed_ += increment_;
    out[i] = table[seed_ & 255];
  }
}

PitchExpander::PitchExpander(int sample_rate,
                             size_t channel,
                             ConcealSyncBuffer* sync)
    : random_(std::make_unique<RandomSequence>()),
      sync_(sync),
      sample_rate_(sample_rate),
      channel_(channel),
      overlap_length_(static_cast<size_t>(sample_rate / 1600)),
      state_(std::make_unique<ExpandChannelState>()),
      rate_factor_(
          static_cast<float>(static_cast<double>(sample_rate) / 8000.0)) {
  SplInitOnce();
  random_vector_.assign(RateLength(256) + 64, 0);
  Reset();
}

PitchExpander::~PitchExpander() = default;

size_t PitchExpander::RateLength(int k) const {
  return static_cast<size_t>(static_cast<float>(k) * rate_factor_);
}

void PitchExpander::Reset() {
  first_expansion_ = true;
  consecutive_expansions_ = 0;
  max_lag_ = 0;
  state_->expand_vector0.Clear();
  state_->expand_vector1.Clear();
  pending_.clear();
  noise_prev_in_ = 0;
  noise_prev_out_ = 0;
}

void PitchExpander::PrepareForNormalAfterLoss() {
  current_lag_index_ = 0;
  lag_index_direction_ = 0;
  stop_muting_ = true;
}

void PitchExpander::PrepareForMergeAfterLoss() {
  current_lag_index_ = -1;
  lag_index_direction_ = 1;
  stop_muting_ = true;
}

bool PitchExpander::IsMuted() const {
  if (first_expansion_ || stop_muting_) {
    return false;
  }
  return state_->mute_factor == 0;
}

void PitchExpander::TrackNoiseLevel(size_t count) {
  // A count of 0 leaves the level unchanged (no division by zero).
  if (count == 0 || sync_ == nullptr) {
    return;
  }
  const SampleRing& ring = (*sync_)[channel_];
  const size_t size = ring.Size();
  if (size < count) {
    return;
  }
  int64_t sum = 0;
  for (size_t i = size - count; i < size; ++i) {
    sum += std::abs(static_cast<int32_t>(ring[i]));
  }
  const int16_t mean = static_cast<int16_t>(sum / static_cast<int64_t>(count));
  int32_t level = noise_level_;
  if (mean > level) {
    level = (mean + 31 * level) >> 5;
  } else {
    level = (8 * mean + 24 * level) >> 5;
  }
  noise_level_ = static_cast<int16_t>(std::min<int32_t>(level, 200));
}

void PitchExpander::ComfortNoise(int16_t* out, size_t length) {
  const int32_t level = noise_level_;
  if (level <= 4) {
    memset(out, 0, sizeof(int16_t) * length);
    return;
  }
  const auto tables = pitch_expander_internal::TablesFor(sample_rate_);
  int32_t prev_in = noise_prev_in_;
  int32_t prev_out = noise_prev_out_;
  for (size_t i = 0; i < length; ++i) {
    const int32_t x = 2 * (rand() % level) - level;
    const int16_t y = static_cast<int16_t>(
        (tables.noise_a * (x + prev_in) + tables.noise_b * prev_out) >> 12);
    prev_in = x;
    prev_out = y;
    out[i] = y;
  }
  noise_prev_in_ = static_cast<int16_t>(prev_in);
  noise_prev_out_ = static_cast<int16_t>(prev_out);
}

void PitchExpander::DecimatedCorrelation(const int16_t* h, int16_t* c) const {
  const size_t n256 = RateLength(256);
  const PitchDecimationFilter filter = PitchDecimationFilterFor(sample_rate_);
  const size_t span = static_cast<size_t>(124 * filter.factor);
  int16_t d[124];
  SplKernels().decimate_fast(h + n256 - span, span, d, 124, filter.coefficients,
                             static_cast<size_t>(filter.count), filter.factor,
                             0);
  const int16_t peak = SplKernels().peak_abs16(d, 124);
  const int shift = ConcealNorm32(peak) - 16;
  for (int i = 0; i < 124; ++i) {
    d[i] = static_cast<int16_t>(pitch_expander_internal::ShiftBy(d[i], shift));
  }
  int32_t c32[54];
  CorrelateOverflowSafe(d + 64, d + 54, 60, 54, -1, c32);
  const int32_t peak32 = SplKernels().peak_abs32(c32, 54);
  const int shift2 = peak32 == 0 ? 18 : std::max(18 - ConcealNorm32(peak32), 0);
  for (int k = 0; k < 54; ++k) {
    c[k] = SplSaturate16(c32[k] >> shift2);
  }
}

void PitchExpander::Analyse(int16_t* random_vector) {
  using pitch_expander_internal::ShiftBy;
  ExpandChannelState& st = *state_;
  const size_t n4 = RateLength(4);
  const size_t n20 = RateLength(20);
  const size_t n60 = RateLength(60);
  const size_t n120 = RateLength(120);
  const size_t n160 = RateLength(160);
  const size_t n256 = RateLength(256);

  // 1. History.
  std::vector<int16_t> hist(n256, 0);
  const SampleRing& ring = (*sync_)[channel_];
  const size_t size = ring.Size();
  if (size >= n256) {
    ring.CopyOut(n256, size - n256, hist.data());
  } else {
    ring.CopyOut(size, 0, hist.data() + (n256 - size));
  }
  const int16_t* h = hist.data();

  // 2. Start of the loss period.
  lag_index_direction_ = 1;
  current_lag_index_ = -1;
  stop_muting_ = false;
  random_->set_increment(1);
  consecutive_expansions_ = 0;
  st.current_voice_mix_factor = 16384;
  st.mute_factor = 16384;

  // 3-4. Correlation peaks on the decimated signal.
  int16_t c[54];
  DecimatedCorrelation(h, c);
  size_t peak_lags[3] = {0, 0, 0};
  int16_t peak_values[3] = {0, 0, 0};
  FindCorrelationPeaks(c, 51, 3, sample_rate_, peak_lags, peak_values);
  for (size_t& lag : peak_lags) {
    lag += n20;
  }

  // 5-7. Distortion search around each candidate, best ratio wins.
  size_t dist_lags[3];
  int32_t distortions[3];
  int dist_scale = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t idx = static_cast<int64_t>(peak_lags[i]);
    const size_t lo = static_cast<size_t>(std::max<int64_t>(
        static_cast<int64_t>(n20), idx - static_cast<int64_t>(n4)));
    const size_t hi = static_cast<size_t>(std::min<int64_t>(
        static_cast<int64_t>(n120) - 1, idx + static_cast<int64_t>(n4)));
    dist_lags[i] =
        FindLeastDistortionLag(h + n256 - n20, lo, hi, n20, &distortions[i]);
    dist_scale = std::max(dist_scale, 16 - ConcealNorm32(distortions[i]));
  }
  int best = 0;
  int32_t best_ratio = INT32_MIN;
  for (int i = 0; i < 3; ++i) {
    const int16_t scaled = static_cast<int16_t>(distortions[i] >> dist_scale);
    int32_t ratio;
    if (scaled > 0) {
      ratio = (static_cast<int32_t>(peak_values[i]) * 65536) / scaled;
    } else if (peak_values[i] == 0) {
      ratio = 0;
    } else {
      ratio = 2147483647;
    }
    if (ratio > best_ratio) {
      best_ratio = ratio;
      best = i;
    }
  }

  // 8-9.
  const size_t distortion_lag = dist_lags[best];
  const size_t correlation_lag = peak_lags[best];
  max_lag_ = std::max(distortion_lag, correlation_lag);
  const size_t corr_len = std::max(std::min(distortion_lag + 10, n120), n60);
  const size_t start = std::min(distortion_lag, correlation_lag);
  const size_t lag_count = static_cast<size_t>(std::abs(static_cast<int16_t>(
                               static_cast<int32_t>(distortion_lag) -
                               static_cast<int32_t>(correlation_lag)))) +
                           1;

  // 10-12. Exact correlation around the two lags.
  const size_t from = n256 - corr_len - start - lag_count;
  const int32_t signal_max =
      SplKernels().peak_abs16(h + from, corr_len + start + lag_count - 1);
  const int corr_scale =
      std::max(0, 31 - ConcealNorm32(signal_max * signal_max) -
                      ConcealNorm32(static_cast<int32_t>(corr_len)));
  std::vector<int32_t> cc(lag_count);
  for (size_t k = 0; k < lag_count; ++k) {
    int32_t sum = 0;
    for (size_t i = 0; i < corr_len; ++i) {
      sum += (static_cast<int32_t>(h[n256 - corr_len + i]) *
              h[n256 - corr_len - start + i - k]) >>
             corr_scale;
    }
    cc[k] = sum;
  }
  const size_t best_index = SplPeakIndex32(cc.data(), lag_count);
  const int32_t max_corr = cc[best_index];
  const size_t best_lag = best_index + start;

  // 13-14. Correlation coefficient in Q14.
  const int32_t energy1 = SplDotProductScaled(
      h + n256 - corr_len, h + n256 - corr_len, corr_len, corr_scale);
  const int32_t energy2 =
      SplDotProductScaled(h + n256 - corr_len - best_lag,
                          h + n256 - corr_len - best_lag, corr_len, corr_scale);
  int32_t coefficient = 0;
  if (energy1 > 0 && energy2 > 0) {
    int s1 = std::max(16 - ConcealNorm32(energy1), 0);
    const int s2 = std::max(16 - ConcealNorm32(energy2), 0);
    if ((s1 + s2) & 1) {
      ++s1;
    }
    const int16_t root =
        static_cast<int16_t>(SplSqrtFloor((energy1 >> s1) * (energy2 >> s2)));
    const int32_t shifted = ShiftBy(max_corr, 14 - (s1 + s2) / 2);
    coefficient =
        std::min<int32_t>(16384, root != 0 ? shifted / root : 2147483647);
  }

  // 15. Expansion vectors.
  const size_t vector_len = max_lag_ + overlap_length_;
  const int16_t* a = h + n256 - vector_len;
  const int16_t* b = h + n256 - vector_len - distortion_lag;
  const int32_t e1 = SplDotProductScaled(a, a, vector_len, corr_scale);
  const int32_t e2 = SplDotProductScaled(b, b, vector_len, corr_scale);
  st.expand_vector0.Clear();
  st.expand_vector0.Append(a, vector_len);
  int16_t amplitude_ratio;
  if (e1 / 4 < e2 && e1 > e2 / 4) {
    const int t2 = std::max(16 - ConcealNorm32(e2), 0);
    const int64_t numerator = 13 - t2 >= 0
                                  ? static_cast<int64_t>(e1) << (13 - t2)
                                  : static_cast<int64_t>(e1) >> (t2 - 13);
    const int16_t den = static_cast<int16_t>(e2 >> t2);
    const int64_t ratio = den != 0 ? numerator / den : 0;
    amplitude_ratio = static_cast<int16_t>(SplSqrtFloor(static_cast<int32_t>(
        std::min<int64_t>(2147483647, std::max<int64_t>(0, ratio << 13)))));
    std::vector<int16_t> scaled(vector_len);
    for (size_t i = 0; i < vector_len; ++i) {
      scaled[i] = static_cast<int16_t>((b[i] * amplitude_ratio + 4096) >> 13);
    }
    st.expand_vector1.Clear();
    st.expand_vector1.Append(scaled.data(), vector_len);
  } else {
    st.expand_vector1.Clear();
    st.expand_vector1.Append(a, vector_len);
    amplitude_ratio = (e1 / 4 < e2 || e2 == 0) ? 4096 : 16384;
  }

  // 16. Lags cycled through by the calls.
  if (distortion_lag == correlation_lag) {
    expand_lags_[0] = expand_lags_[1] = expand_lags_[2] = distortion_lag;
  } else {
    const size_t sum = distortion_lag + correlation_lag;
    expand_lags_[0] = distortion_lag;
    expand_lags_[1] = sum / 2;
    expand_lags_[2] =
        distortion_lag > correlation_lag ? (sum - 1) / 2 : (sum + 1) / 2;
  }

  // 17. LPC model.
  std::vector<int16_t> lpc_in(n160 + 6, 0);
  std::copy(h + n256 - n160, h + n256, lpc_in.begin() + 6);
  int32_t r[7];
  CorrelateOverflowSafe(lpc_in.data() + 6, lpc_in.data() + 6, n160, 7, -1, r);
  if (r[0] > 0) {
    int16_t reflection[6];
    if (SplLevinsonDurbin(r, st.ar_filter, reflection, 6) != 1) {
      st.ar_filter[0] = 4096;
      for (int i = 1; i < 7; ++i) {
        st.ar_filter[i] = 0;
      }
    }
  }

  // 18. Random vector.
  const size_t noise_len =
      (distortion_lag < 40 ? 2 * distortion_lag : distortion_lag) + 30;
  if (random_vector_.size() < noise_len) {
    random_vector_.resize(noise_len);
    random_vector = random_vector_.data();
  }
  if (noise_len <= 256) {
    memcpy(random_vector, ConcealRandomTable(), sizeof(int16_t) * noise_len);
  } else {
    memcpy(random_vector, ConcealRandomTable(), sizeof(int16_t) * 256);
    random_->AddToIncrement(2);
    random_->Generate(noise_len - 256, random_vector + 256);
  }

  // 19. AR filter state.
  memcpy(st.ar_filter_state, h + n256 - 6, sizeof(st.ar_filter_state));

  // 20. Unvoiced gain.
  int16_t y[128];
  SplFilterMAQ12(h + n256 - 128, y, st.ar_filter, 7, 128);
  int32_t peak = SplKernels().peak_abs16(y, 128);
  if (peak == 32767) {
    peak = 32768;
  }
  const int prescale =
      std::max(0, 2 * ConcealBits32(static_cast<uint32_t>(peak)) - 24);
  int32_t energy = SplDotProductScaled(y, y, 128, prescale);
  int scale = energy == 0 ? -3 : ConcealNorm32(energy) - 3;
  if ((scale & 1) == 0) {
    scale += 1;
  }
  energy = ShiftBy(energy, scale);
  st.ar_gain = static_cast<int16_t>(SplSqrtFloor(energy));
  st.ar_gain_scale = static_cast<int16_t>(13 + (scale + 7 - prescale) / 2);

  // 21. Voice mix factor.
  if (coefficient > 7875) {
    const int32_t x = coefficient;
    const int32_t x2 = (x * x) >> 14;
    const int32_t x3 = (x * x2) >> 14;
    const int64_t s =
        -5179LL * 16384 + 19931LL * x - 16422LL * x2 + 5776LL * x3;
    st.voice_mix_factor = static_cast<int16_t>(
        std::min<int64_t>(16384, std::max<int64_t>(0, s / 4096)));
  } else {
    st.voice_mix_factor = 0;
  }

  // 22. Mute slope.
  const int32_t amp = amplitude_ratio;
  const int32_t dl = static_cast<int32_t>(distortion_lag);
  if (amp > 12288) {
    const int32_t denominator = dl * amp < 8388608 ? (dl * amp) >> 8 : 32767;
    const int32_t r2 =
        denominator != 0 ? ((amp - 8192) << 12) / denominator : 0;
    st.mute_slope = amp > 14746 ? (r2 + 1) / 2 : (r2 + 4) / 8;
    st.onset = true;
  } else {
    const int16_t d16 = static_cast<int16_t>(dl);
    st.mute_slope = d16 != 0 ? ((8192 - amp) * 128) / d16 : 0;
    if (st.voice_mix_factor <= 13107) {
      st.mute_slope = std::max<int32_t>(
          st.mute_slope, static_cast<int32_t>(5243.0f / rate_factor_));
    } else if (amp > 8028) {
      st.mute_slope = 0;
    }
    st.onset = false;
  }
}

int PitchExpander::ExpandOnePeriod() {
  ExpandChannelState& st = *state_;
  if (random_vector_.size() < max_lag_ + 64) {
    random_vector_.resize(max_lag_ + 64);
  }
  if (first_expansion_) {
    Analyse(random_vector_.data());
    first_expansion_ = false;
    if (random_vector_.size() < max_lag_ + 64) {
      random_vector_.resize(max_lag_ + 64);
    }
  } else if (max_lag_ > 0) {
    for (size_t done = 0; done < max_lag_;) {
      const size_t piece = std::min<size_t>(256, max_lag_ - done);
      random_->AddToIncrement(2);
      random_->Generate(piece, random_vector_.data() + done);
      done += piece;
    }
  }

  // 2. Step the lag index: 0, 1, 2, 1, 0, ...
  current_lag_index_ += lag_index_direction_;
  if (current_lag_index_ <= 0) {
    lag_index_direction_ = 1;
  }
  if (current_lag_index_ >= 2) {
    lag_index_direction_ = -1;
  }
  const int index = std::min(std::max(current_lag_index_, 0), 2);
  const size_t lag = expand_lags_[index];
  const size_t overlap = overlap_length_;

  // 3. Voiced storage.
  const size_t position = max_lag_ - lag;
  const size_t count = lag + overlap;
  std::vector<int16_t> voiced(count, 0);
  const size_t available = st.expand_vector0.Size();
  for (size_t i = 0; i < count && position + i < available; ++i) {
    const int32_t v0 = st.expand_vector0[position + i];
    const int32_t v1 = st.expand_vector1[position + i];
    if (index == 0) {
      voiced[i] = static_cast<int16_t>(v0);
    } else if (index == 1) {
      voiced[i] = static_cast<int16_t>((3 * v0 + v1 + 2) >> 2);
    } else {
      voiced[i] = static_cast<int16_t>((v0 + v1 + 1) >> 1);
    }
  }

  // 4. Overlap-add of the first overlap samples onto what precedes them.
  if (st.mute_factor > 819 && st.current_voice_mix_factor > 8192) {
    const auto tables = pitch_expander_internal::TablesFor(sample_rate_);
    int32_t mute_window = tables.mute_window_start;
    int32_t unmute_window = tables.unmute_window;
    auto blend = [&](int16_t target, size_t i) {
      const int32_t v =
          (target * mute_window +
           ((st.mute_factor * voiced[i]) >> 14) * unmute_window + 16384) >>
          15;
      mute_window += tables.mute_window_step;
      unmute_window += tables.unmute_window;
      return static_cast<int16_t>(v);
    };
    if (consecutive_expansions_ == 0) {
      SampleRing& ring = (*sync_)[channel_];
      const size_t size = ring.Size();
      if (size >= overlap) {
        for (size_t i = 0; i < overlap; ++i) {
          ring[size - overlap + i] = blend(ring[size - overlap + i], i);
        }
      }
    } else if (pending_.size() >= overlap) {
      const size_t base = pending_.size() - overlap;
      for (size_t i = 0; i < overlap; ++i) {
        pending_[base + i] = blend(pending_[base + i], i);
      }
    }
  }
  const int16_t* voiced_part = voiced.data() + overlap;

  // 5. Unvoiced part.
  std::vector<int16_t> scaled(lag);
  const int gain_scale = st.ar_gain_scale;
  const int32_t bias = gain_scale > 0 ? (1 << (gain_scale - 1)) : 0;
  for (size_t i = 0; i < lag; ++i) {
    const int32_t v = random_vector_[i] * st.ar_gain + bias;
    scaled[i] = static_cast<int16_t>(gain_scale >= 0 ? v >> gain_scale
                                                     : v << -gain_scale);
  }
  std::vector<int16_t> unvoiced_buf(lag + 6);
  memcpy(unvoiced_buf.data(), st.ar_filter_state, sizeof(st.ar_filter_state));
  SplFilterARQ12(scaled.data(), unvoiced_buf.data() + 6, st.ar_filter, 7, lag);
  const int16_t* unvoiced = unvoiced_buf.data() + 6;
  // The filter state becomes the last six outputs (with the previous state
  // in front when the period is shorter).
  for (size_t i = 0; i < 6; ++i) {
    st.ar_filter_state[i] = unvoiced_buf[lag + i];
  }

  // 6. Mixing voiced into unvoiced.
  std::vector<int16_t> out(lag);
  const int t = ConcealBits32(static_cast<uint32_t>(max_lag_)) - 5;
  int16_t increment = 0;
  if (!stop_muting_) {
    increment = static_cast<int16_t>(t >= 0 ? 256 >> t : 256 << -t);
  }
  const int32_t diff = st.current_voice_mix_factor - st.voice_mix_factor;
  size_t fade = lag;
  if (diff >= 0) {
    const int s = 8 - t;
    const int32_t f = s >= 0 ? diff >> s : diff << -s;
    fade = std::min<size_t>(lag, static_cast<size_t>(f));
  }
  int16_t mix = st.current_voice_mix_factor;
  CrossFadeQ14(voiced_part, unvoiced, fade, &mix, increment, out.data());
  st.current_voice_mix_factor = mix;
  if (fade < lag) {
    if (increment != 0) {
      st.current_voice_mix_factor = st.voice_mix_factor;
    }
    const int32_t f = st.current_voice_mix_factor;
    for (size_t i = fade; i < lag; ++i) {
      out[i] = static_cast<int16_t>(
          (voiced_part[i] * f + unvoiced[i] * (16384 - f) + 8192) >> 14);
    }
  }

  // 7. Slope floors that make a long loss mute.
  const int32_t rate_ratio = std::max(1, sample_rate_ / 8000);
  if (consecutive_expansions_ == 3) {
    st.mute_slope = std::max<int32_t>(st.mute_slope, 1049 / rate_ratio);
  }
  if (consecutive_expansions_ == 7) {
    st.mute_slope = std::max<int32_t>(st.mute_slope, 2097 / rate_ratio);
  }

  // 8. Muting.
  if (!(consecutive_expansions_ == 0 && st.onset)) {
    for (size_t i = 0; i < lag; ++i) {
      out[i] = static_cast<int16_t>((out[i] * st.mute_factor + 8192) >> 14);
    }
    if (!stop_muting_) {
      FadeOutSignal(out.data(), st.mute_slope, lag);
      int32_t gain = static_cast<int16_t>(
          16384 - ((static_cast<int32_t>(lag) * st.mute_slope + 8192) >> 6));
      gain = (gain * st.mute_factor + 8192) >> 14;
      if (consecutive_expansions_ > 3 && gain >= st.mute_factor) {
        st.mute_factor = 0;
      } else {
        st.mute_factor = static_cast<int16_t>(gain);
      }
    }
  }

  // 9. Comfort noise.
  std::vector<int16_t> noise(lag);
  ComfortNoise(noise.data(), lag);
  for (size_t i = 0; i < lag; ++i) {
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(out[i]) +
                                  static_cast<uint16_t>(noise[i]));
  }

  // 10-11.
  pending_.insert(pending_.end(), out.begin(), out.end());
  consecutive_expansions_ = std::min(consecutive_expansions_ + 1, 200);
  return 0;
}

}  // namespace nbr
