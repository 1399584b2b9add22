#include "audio/codec/g711_loss_concealer.h"

#include <math.h>
#include <string.h>

namespace nbr {

namespace g711_plc_internal {

constexpr int kCorrLength = 160;
constexpr int kCorrBufferLength = 280;  // kCorrLength + kMaxPitch
constexpr int kPitchDiff = 80;          // kMaxPitch - kMinPitch
constexpr float kMinPower = 250.0f;
constexpr int kEndOverlapIncrement = 32;
constexpr float kAttenuationPerFrame = 0.2f;
constexpr float kAttenuationPerSample = 0.0025f;

float G711ClampSample(float t) {
  if (t > 32767.0f) {
    return 32767.0f;
  }
  if (t < -32768.0f) {
    return -32768.0f;
  }
  return t;
}

}  // namespace g711_plc_internal

void G711LossConcealer::Reset() {
  erase_count_ = 0;
  pitch_buffer_end_ = kHistoryLength;
  memset(history_, 0, sizeof(history_));
}

int G711LossConcealer::FindPitch() const {
  const float* l =
      pitch_buffer_ + pitch_buffer_end_ - g711_plc_internal::kCorrLength;
  const float* r =
      pitch_buffer_ + pitch_buffer_end_ - g711_plc_internal::kCorrBufferLength;

  // Coarse search over even lags and even samples.
  float energy = 0.f;
  float corr = 0.f;
  for (int i = 0; i < g711_plc_internal::kCorrLength; i += 2) {
    energy += r[i] * r[i];
    corr += r[i] * l[i];
  }
  float best = corr / sqrtf(energy > g711_plc_internal::kMinPower
                                ? energy
                                : g711_plc_internal::kMinPower);
  int best_lag = 0;
  for (int k = 2; k <= g711_plc_internal::kPitchDiff; k += 2) {
    energy -= r[k - 2] * r[k - 2];
    energy += r[k - 2 + g711_plc_internal::kCorrLength] *
              r[k - 2 + g711_plc_internal::kCorrLength];
    corr = 0.f;
    for (int i = 0; i < g711_plc_internal::kCorrLength; i += 2) {
      corr += r[k + i] * l[i];
    }
    const float c = corr / sqrtf(energy > g711_plc_internal::kMinPower
                                     ? energy
                                     : g711_plc_internal::kMinPower);
    if (c >= best) {
      best = c;
      best_lag = k;
    }
  }

  // Fine search around the coarse lag over every sample.
  int j = best_lag - 1 > 0 ? best_lag - 1 : 0;
  const int last = best_lag + 1 < g711_plc_internal::kPitchDiff
                       ? best_lag + 1
                       : g711_plc_internal::kPitchDiff;
  energy = 0.f;
  corr = 0.f;
  for (int i = 0; i < g711_plc_internal::kCorrLength; ++i) {
    energy += r[j + i] * r[j + i];
    corr += r[j + i] * l[i];
  }
  best = corr / sqrtf(energy > g711_plc_internal::kMinPower
                          ? energy
                          : g711_plc_internal::kMinPower);
  best_lag = j;
  for (int k = j + 1; k <= last; ++k) {
    energy -= r[k - 1] * r[k - 1];
    energy += r[k - 1 + g711_plc_internal::kCorrLength] *
              r[k - 1 + g711_plc_internal::kCorrLength];
    corr = 0.f;
    for (int i = 0; i < g711_plc_internal::kCorrLength; ++i) {
      corr += r[k + i] * l[i];
    }
    const float c = corr / sqrtf(energy > g711_plc_internal::kMinPower
                                     ? energy
                                     : g711_plc_internal::kMinPower);
    if (c > best) {
      best = c;
      best_lag = k;
    }
  }
  return kMaxPitch - best_lag;
}

void G711LossConcealer::ReadSynthetic(int16_t* out, int n) {
  while (n > 0) {
    int count = pitch_buffer_length_ - pitch_offset_;
    if (count > n) {
      count = n;
    }
    if (count <= 0) {
      // No period to repeat (cannot happen once a loss started).
      memset(out, 0, sizeof(int16_t) * n);
      return;
    }
    const float* src = pitch_buffer_ + pitch_buffer_start_ + pitch_offset_;
    for (int i = 0; i < count; ++i) {
      out[i] = static_cast<int16_t>(src[i]);
    }
    pitch_offset_ += count;
    if (pitch_offset_ == pitch_buffer_length_) {
      pitch_offset_ = 0;
    }
    out += count;
    n -= count;
  }
}

void G711LossConcealer::OverlapAddFloat(const float* fade_out,
                                        const float* fade_in,
                                        float* out,
                                        int count) const {
  if (count <= 0) {
    return;
  }
  const float incr = 1.0f / count;
  float lw = 1.0f - incr;
  float rw = incr;
  for (int i = 0; i < count; ++i) {
    out[i] =
        g711_plc_internal::G711ClampSample(lw * fade_out[i] + rw * fade_in[i]);
    lw -= incr;
    rw += incr;
  }
}

void G711LossConcealer::Attenuate(int16_t* frame) const {
  float g = 1.0f - (erase_count_ - 1) * g711_plc_internal::kAttenuationPerFrame;
  for (int i = 0; i < kFrameSamples; ++i) {
    frame[i] = static_cast<int16_t>(frame[i] * g);
    g -= g711_plc_internal::kAttenuationPerSample;
  }
}

void G711LossConcealer::SaveSpeech(int16_t* frame) {
  memmove(history_, history_ + kFrameSamples,
          sizeof(int16_t) * (kHistoryLength - kFrameSamples));
  memcpy(history_ + kHistoryLength - kFrameSamples, frame,
         sizeof(int16_t) * kFrameSamples);
  memcpy(frame, history_ + kHistoryLength - kFrameSamples - kMaxOverlap,
         sizeof(int16_t) * kFrameSamples);
}

void G711LossConcealer::ConcealFrame(int16_t* out) {
  if (erase_count_ == 0) {
    for (int i = 0; i < kHistoryLength; ++i) {
      pitch_buffer_[i] = history_[i];
    }
    pitch_buffer_end_ = kHistoryLength;
    pitch_ = FindPitch();
    overlap_length_ = pitch_ >> 2;
    memcpy(last_quarter_, pitch_buffer_ + pitch_buffer_end_ - overlap_length_,
           sizeof(float) * overlap_length_);
    pitch_offset_ = 0;
    pitch_buffer_length_ = pitch_;
    pitch_buffer_start_ = pitch_buffer_end_ - pitch_buffer_length_;
    OverlapAddFloat(
        last_quarter_, pitch_buffer_ + pitch_buffer_start_ - overlap_length_,
        pitch_buffer_ + pitch_buffer_end_ - overlap_length_, overlap_length_);
    for (int i = 0; i < overlap_length_; ++i) {
      history_[kHistoryLength - overlap_length_ + i] = static_cast<int16_t>(
          pitch_buffer_[pitch_buffer_end_ - overlap_length_ + i]);
    }
    ReadSynthetic(out, kFrameSamples);
  } else if (erase_count_ == 1 || erase_count_ == 2) {
    int16_t tail[kMaxOverlap];
    const int saved_offset = pitch_offset_;
    ReadSynthetic(tail, overlap_length_);
    pitch_offset_ = saved_offset;
    while (pitch_offset_ > pitch_) {
      pitch_offset_ -= pitch_;
    }
    pitch_buffer_length_ += pitch_;
    pitch_buffer_start_ = pitch_buffer_end_ - pitch_buffer_length_;
    OverlapAddFloat(
        last_quarter_, pitch_buffer_ + pitch_buffer_start_ - overlap_length_,
        pitch_buffer_ + pitch_buffer_end_ - overlap_length_, overlap_length_);
    ReadSynthetic(out, kFrameSamples);
    if (overlap_length_ > 0) {
      const float incr = 1.0f / overlap_length_;
      float lw = 1.0f - incr;
      float rw = incr;
      for (int i = 0; i < overlap_length_; ++i) {
        out[i] = static_cast<int16_t>(
            g711_plc_internal::G711ClampSample(lw * tail[i] + rw * out[i]));
        lw -= incr;
        rw += incr;
      }
    }
    Attenuate(out);
  } else if (erase_count_ > 5) {
    memset(out, 0, sizeof(int16_t) * kFrameSamples);
  } else {
    ReadSynthetic(out, kFrameSamples);
    Attenuate(out);
  }
  ++erase_count_;
  SaveSpeech(out);
}

void G711LossConcealer::AddGoodFrame(int16_t* frame) {
  if (erase_count_ != 0) {
    int length = overlap_length_ +
                 (erase_count_ - 1) * g711_plc_internal::kEndOverlapIncrement;
    if (length > kFrameSamples) {
      length = kFrameSamples;
    }
    int16_t synthetic[kFrameSamples];
    ReadSynthetic(synthetic, length);
    float gain =
        1.0f - (erase_count_ - 1) * g711_plc_internal::kAttenuationPerFrame;
    if (gain < 0.f) {
      gain = 0.f;
    }
    if (length > 0) {
      const float incr = 1.0f / length;
      float lw = (1.0f - incr) * gain;
      float rw = incr;
      for (int i = 0; i < length; ++i) {
        frame[i] = static_cast<int16_t>(g711_plc_internal::G711ClampSample(
            lw * synthetic[i] + rw * frame[i]));
        lw -= incr * gain;
        rw += incr;
      }
    }
    erase_count_ = 0;
  }
  SaveSpeech(frame);
}

}  // namespace nbr
