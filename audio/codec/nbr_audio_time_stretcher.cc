#include "audio/codec/nbr_audio_time_stretcher.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "audio/codec/nbr_audio_sync_buffer.h"

namespace nbr {

namespace time_stretch_internal {

constexpr int kMaxBlock = 48000 / 50 * 2;

int16_t RoundSaturate(float v) {
  const float r = v >= 0.f ? floorf(v + 0.5f) : ceilf(v - 0.5f);
  if (r > 32767.f) {
    return 32767;
  }
  if (r < -32768.f) {
    return -32768;
  }
  return static_cast<int16_t>(r);
}

int64_t RoundHalfAway(double v) {
  return static_cast<int64_t>(v >= 0 ? floor(v + 0.5) : ceil(v - 0.5));
}

}  // namespace time_stretch_internal

bool TimeScaleCore::Init(int sample_rate, int channels) {
  if (sample_rate < 1000 || sample_rate > 48000 || channels < 1 ||
      channels > 2) {
    return false;
  }
  sample_rate_ = sample_rate;
  channels_ = channels;
  block_size_ = sample_rate / 50 * channels;
  frame_size_ = sample_rate / 100 * channels;
  min_shift_ = channels * sample_rate / 400;
  max_shift_ = channels * sample_rate / 80;
  const int n = 2 * (sample_rate / 100);
  window_.assign(n, 0.f);
  for (int i = 0; i < n / 2; ++i) {
    window_[i] = 0.5f * (1.f - cosf(2.f * static_cast<float>(M_PI) * i / n));
    window_[n / 2 + i] = 1.f - window_[i];
  }
  history_.clear();
  history_.reserve(kMaxHistory);
  speed_ = 100;
  correlation_stride_ = 1;
  search_step_ = 1;
  quality_threshold_ = 0.f;
  raise_limit_ = 4;
  lower_limit_ = 4;
  raise_count_ = 0;
  lower_count_ = 0;
  last_shift_ = 0;
  drift_ = 0;
  block_count_ = 0;
  initialised_ = true;
  return true;
}

bool TimeScaleCore::SetSpeed(int speed) {
  if (!initialised_ || speed < 50 || speed > 150) {
    return false;
  }
  if (speed != speed_) {
    drift_ = 0;
    block_count_ = 0;
  }
  speed_ = speed;
  return true;
}

bool TimeScaleCore::SetThresholds(int raise_limit,
                                  int lower_limit,
                                  float threshold) {
  if (raise_limit < 0 || raise_limit > 20 || lower_limit < 0 ||
      lower_limit > 20 || threshold < -2.0f || threshold > 3.1f) {
    return false;
  }
  raise_limit_ = raise_limit;
  lower_limit_ = lower_limit;
  quality_threshold_ = threshold;
  raise_count_ = 0;
  lower_count_ = 0;
  return true;
}

bool TimeScaleCore::SetDecimation(int correlation_stride, int search_step) {
  if (correlation_stride < 1 || correlation_stride > 999 || search_step < 1 ||
      search_step > 999) {
    return false;
  }
  correlation_stride_ = correlation_stride;
  search_step_ = search_step;
  return true;
}

void TimeScaleCore::FeedHistory(const int16_t* samples, int count) {
  if (samples == nullptr || count <= 0) {
    return;
  }
  if (count >= kMaxHistory) {
    history_.assign(samples + count - kMaxHistory, samples + count);
    return;
  }
  const int keep =
      std::min<int>(static_cast<int>(history_.size()), kMaxHistory - count);
  history_.erase(history_.begin(), history_.end() - keep);
  history_.insert(history_.end(), samples, samples + count);
}

bool TimeScaleCore::IsSilent(const int16_t* samples) const {
  const int part = frame_size_ / 10;
  if (part <= 0) {
    return false;
  }
  for (int p = 0; p < 10; ++p) {
    double power = 0;
    for (int i = 0; i < part; ++i) {
      const double x = samples[p * part + i] / 32768.0;
      power += x * x;
    }
    power /= part;
    if (power > 0 && 10 * log10(power) > -65.0) {
      return false;
    }
  }
  return true;
}

float TimeScaleCore::Correlation(const int16_t* a,
                                 const int16_t* b,
                                 int stride,
                                 float* energy_db) const {
  const int per_channel = frame_size_ / channels_;
  float best_corr = 0.f;
  double best_energy = -1.0;
  int counted = 0;
  for (int c = 0; c < channels_; ++c) {
    double xy = 0, xx = 0, yy = 0;
    counted = 0;
    for (int j = 0; j < per_channel; j += stride) {
      const double x = a[j * channels_ + c];
      const double y = b[j * channels_ + c];
      xy += x * y;
      xx += x * x;
      yy += y * y;
      ++counted;
    }
    const double denom = sqrt(xx * yy);
    const float corr = denom > 0 ? static_cast<float>(xy / denom) : 0.f;
    if (xx > best_energy) {
      best_energy = xx;
      best_corr = corr;
    }
  }
  if (energy_db) {
    const double scaled = best_energy / (std::max(counted, 1) * 4294967296.0);
    *energy_db = scaled > 0 ? static_cast<float>(10 * log10(scaled)) : -200.f;
  }
  return best_corr;
}

int TimeScaleCore::SearchShift(const int16_t* reference,
                               const int16_t*,
                               int sign,
                               int lo,
                               int hi,
                               bool later_wins,
                               float* quality) const {
  int step = channels_ * search_step_;
  float best = -2.f;
  int best_shift = lo;
  auto consider = [&](int k) {
    const float c = Correlation(reference, reference + sign * k,
                                correlation_stride_, nullptr);
    if (c > best || (later_wins && c == best)) {
      best = c;
      best_shift = k;
    }
  };
  for (int k = lo; k <= hi; k += step) {
    consider(k);
  }
  // Refine around the coarse result sample by sample.
  if (step > channels_) {
    const int from = std::max(lo, best_shift - step + channels_);
    const int to = std::min(hi, best_shift + step - channels_);
    for (int k = from; k <= to; k += channels_) {
      consider(k);
    }
  }
  float energy_db = 0.f;
  float q =
      Correlation(reference, reference + sign * best_shift, 1, &energy_db);
  if (energy_db < -40.f) {
    const float e = std::max(energy_db, -65.f);
    q += 2.f * (std::min(e, -40.f) + 40.f) / -25.f;
  }
  *quality = q;
  return best_shift;
}

bool TimeScaleCore::Gate(float quality) {
  const float threshold =
      quality_threshold_ - 0.1f * raise_count_ + 0.2f * lower_count_;
  if (quality < threshold) {
    raise_count_ =
        static_cast<uint16_t>(std::min<int>(raise_count_ + 1, raise_limit_));
    lower_count_ = static_cast<uint16_t>(std::max<int>(lower_count_ - 1, 0));
    return false;
  }
  raise_count_ = static_cast<uint16_t>(std::max<int>(raise_count_ - 1, 0));
  lower_count_ =
      static_cast<uint16_t>(std::min<int>(lower_count_ + 1, lower_limit_));
  return true;
}

void TimeScaleCore::CrossFade(const int16_t* current,
                              const int16_t* next,
                              int16_t* out) const {
  const int per_channel = frame_size_ / channels_;
  for (int j = 0; j < per_channel; ++j) {
    const float fade_in = window_[j];
    const float fade_out = window_[per_channel + j];
    for (int c = 0; c < channels_; ++c) {
      const int i = j * channels_ + c;
      out[i] = time_stretch_internal::RoundSaturate(next[i] * fade_in +
                                                    current[i] * fade_out);
    }
  }
}

int TimeScaleCore::Stretch(const int16_t* block,
                           int length,
                           int limit,
                           int16_t* out,
                           int* produced) {
  if (!initialised_) {
    return 2;
  }
  if (length != block_size_ || block == nullptr || out == nullptr) {
    return 3;
  }
  const int bs = block_size_;
  const int fs = frame_size_;
  const double change_per_block =
      (speed_ - 100) * static_cast<double>(bs) / 100;
  const int64_t target = time_stretch_internal::RoundHalfAway(
      (block_count_ + 1.0) * change_per_block);

  int out_len = bs;
  memcpy(out, block, sizeof(int16_t) * bs);
  if (speed_ != 100 && static_cast<int>(history_.size()) >= bs) {
    int16_t work[2 * time_stretch_internal::kMaxBlock];
    memcpy(work, history_.data() + history_.size() - bs, sizeof(int16_t) * bs);
    memcpy(work + bs, block, sizeof(int16_t) * bs);
    if (speed_ > 100) {
      // Lengthening: the second frame of the block is cross-faded into the
      // signal K samples earlier, which then runs to the end of the block,
      // repeating K samples.
      const int16_t* reference = work + bs + fs;
      const int lo = std::max(channels_, min_shift_ / channels_ * channels_);
      int hi = std::min(max_shift_, bs + fs) / channels_ * channels_;
      if (limit > 0) {
        hi = std::min(hi, limit / channels_ * channels_);
      }
      if (hi >= lo) {
        float quality = 0.f;
        int shift;
        if (IsSilent(work)) {
          quality = 5.f;
          shift = hi;
        } else {
          shift = SearchShift(reference, work, -1, lo, hi, false, &quality);
        }
        if (Gate(quality)) {
          CrossFade(reference, reference - shift, out + fs);
          memcpy(out + 2 * fs, work + 2 * bs - shift, sizeof(int16_t) * shift);
          out_len = bs + shift;
          last_shift_ = static_cast<int16_t>(shift);
        }
      }
    } else {
      // Shortening: the block's first frame is cross-faded into the block
      // shifted by K; K samples are left out.
      const int lo = min_shift_ / channels_ * channels_;
      const int end =
          std::min(lo + max_shift_, bs - fs) / channels_ * channels_;
      if (end > lo) {
        float quality = 0.f;
        int shift;
        if (IsSilent(block)) {
          quality = 5.f;
          shift = (limit != 0 && limit < end - 1) ? limit : end - channels_;
        } else {
          shift = SearchShift(block, block, 1, std::max(lo, channels_), end,
                              true, &quality);
        }
        if (shift > 0 && Gate(quality)) {
          CrossFade(block, block + shift, out);
          memcpy(out + fs, block + shift + fs,
                 sizeof(int16_t) * (bs - shift - fs));
          out_len = bs - shift;
          last_shift_ = static_cast<int16_t>(shift);
        }
      }
    }
    if (out_len != bs) {
      const int change = out_len - bs;
      const int64_t wanted = bs - drift_ + target;
      const bool over_limit = limit != 0 && std::abs(change) > limit;
      const bool overshoots =
          std::llabs(bs - wanted) < std::llabs(out_len - wanted);
      if (over_limit || overshoots) {
        memcpy(out, block, sizeof(int16_t) * bs);
        out_len = bs;
      }
    }
  }

  if (static_cast<int>(history_.size()) + out_len > kMaxHistory) {
    const int keep = std::max(0, bs - out_len);
    history_.erase(history_.begin(),
                   history_.end() - std::min<int>(keep, history_.size()));
  }
  if (static_cast<int>(history_.size()) + out_len > kMaxHistory) {
    return 5;
  }
  history_.insert(history_.end(), out, out + out_len);
  drift_ += out_len - bs;
  ++block_count_;
  if (block_count_ > 1636) {
    drift_ >>= 2;
    block_count_ >>= 2;
  }
  *produced = out_len;
  return 0;
}

void NBRAudioTimeStretcher::ClearStatistics() {
  last_change_ = 0;
  total_input_ = 0;
  total_removed_ = 0;
  total_added_ = 0;
  last_removed_ = 0;
  last_added_ = 0;
}

void NBRAudioTimeStretcher::Reset() {
  core_.reset();
  sample_rate_ = -1;
  channels_ = -1;
  ClearStatistics();
}

int NBRAudioTimeStretcher::Configure(int sample_rate, int channels) {
  if (channels > 2 || channels < 1) {
    return -1;
  }
  switch (sample_rate) {
    case 8000:
    case 16000:
    case 32000:
    case 44100:
    case 48000:
      break;
    default:
      return -1;
  }
  if (!core_) {
    core_ = std::make_unique<TimeScaleCore>();
  }
  if (core_->initialised() && sample_rate == sample_rate_ &&
      channels == channels_) {
    return 0;
  }
  if (!core_->Init(sample_rate, channels)) {
    return -1;
  }
  sample_rate_ = sample_rate;
  channels_ = channels;
  ClearStatistics();
  int stride = 1;
  int step = 1;
  if (sample_rate == 48000) {
    stride = 6;
    step = 4;
  } else if (sample_rate == 32000) {
    stride = 4;
    step = 2;
  } else if (sample_rate == 16000) {
    stride = 2;
    step = 1;
  }
  return core_->SetDecimation(stride, step) ? 0 : -1;
}

void NBRAudioTimeStretcher::AppendTo(DecodedAudio* out,
                                     const int16_t* samples,
                                     int count) {
  const int n = std::min(count, out->room());
  if (n > 0 && out->samples != nullptr) {
    memcpy(out->write_position(), samples, sizeof(int16_t) * n);
    out->Advance(n);
  }
}

int NBRAudioTimeStretcher::Process(const DecodedAudio* in,
                                   int mode,
                                   DecodedAudio* out) {
  if (in == nullptr || out == nullptr) {
    return -1;
  }
  last_change_ = 0;
  const int length = in->length & 0xFFFF;
  if (length == 0) {
    return 0;
  }
  if (in->sample_rate != sample_rate_ || in->channels != channels_) {
    Configure(in->sample_rate, in->channels);
  }
  if (!core_ || !core_->initialised()) {
    return -1;
  }
  core_->SetThresholds(4, 4, 0.0f);
  const int block_size = in->sample_rate * in->channels / 50;
  int limit;
  int speed;
  if (mode == 3) {
    core_->SetThresholds(1, 1, -2.0f);
    speed = 150;
    limit = block_size * 3 / 4;
  } else if (mode == 2) {
    speed = 50;
    limit = block_size / 2;
  } else {
    speed = 100;
    limit = block_size / 2;
  }
  if (!core_->SetSpeed(speed)) {
    return -1;
  }
  const int16_t* samples = in->is_cng ? AudioZeroBlock() : in->samples;
  if (samples == nullptr ||
      (in->is_cng && length > static_cast<int>(kAudioZeroBlockSamples))) {
    return -1;
  }
  const int ch = channels_ > 0 ? channels_ : 1;
  if (length < block_size) {
    AppendTo(out, samples, length);
    out->SetFormat(sample_rate_, channels_);
    out->is_cng = false;
    core_->FeedHistory(samples, length);
    total_input_ += length / ch;
    return 0;
  }
  int16_t stretched[time_stretch_internal::kMaxBlock * 2];
  int produced = 0;
  if (core_->Stretch(samples, block_size, limit, stretched, &produced) != 0) {
    return -1;
  }
  AppendTo(out, stretched, produced);
  out->SetFormat(sample_rate_, channels_);
  out->is_cng = false;
  if (length > block_size) {
    AppendTo(out, samples + block_size, length - block_size);
    core_->FeedHistory(samples + block_size, length - block_size);
  }
  if (produced != block_size) {
    last_change_ = (produced - block_size) / ch;
  }
  total_input_ += length / ch;
  if (produced > block_size) {
    last_added_ = (produced - block_size) / ch;
    last_removed_ = 0;
    total_added_ += last_added_;
  } else if (produced < block_size) {
    last_removed_ = (block_size - produced) / ch;
    last_added_ = 0;
    total_removed_ += last_removed_;
  } else {
    last_added_ = 0;
    last_removed_ = 0;
  }
  return 0;
}

}  // namespace nbr
