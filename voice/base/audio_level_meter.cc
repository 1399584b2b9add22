#include "voice/base/audio_level_meter.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "voice/common/voice_audio_buffer.h"

namespace nbr {

namespace audio_level_meter_internal {

constexpr double kFullScaleSquare = 1073676289.0;  // 32767^2
// The float constant widened, as the level formulas use it.
constexpr double kTiny = static_cast<double>(1e-20f);

// The level of a sample-form RMS period: 0..126, or 127 for silence and
// anything out of range.
double SampleLevel(double accumulator) {
  const double v = -10.0 * log10(accumulator / kFullScaleSquare + kTiny);
  // Truncated toward zero first: a full-scale block a rounding above 32767^2
  // still reads 0.
  if (!(v > -1.0) || v >= 127.0)
    return 127.0;
  return static_cast<double>(static_cast<int>(v));
}

// The unshifted level of a spectrum-form RMS period, 0..127.
double SpectrumLevel(double accumulator, int a, int b) {
  const double v =
      -10.0 * log10(accumulator / (static_cast<double>(a) * b) + kTiny) + 90.3;
  if (v < 0.0)
    return 0.0;
  if (!(v <= 127.0))
    return 127.0;
  return static_cast<double>(static_cast<int>(v));
}

// Sum of squares in float, as the level formulas define it.
float SumOfSquares(const int16_t* samples, size_t count) {
  float s = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    const float v = samples[i];
    s += v * v;
  }
  return s;
}

float SumOfSquares(const float* samples, size_t count) {
  float s = 0.0f;
  for (size_t i = 0; i < count; ++i)
    s += samples[i] * samples[i];
  return s;
}

// DC and Nyquist once, the b / 2 - 1 complex pairs that follow twice.
float PackedSpectrumEnergy(const float* spectrum, int b) {
  float e = spectrum[0] * spectrum[0] + spectrum[1] * spectrum[1];
  float pairs = 0.0f;
  for (int i = 2; i < 2 * (b / 2); ++i)
    pairs += spectrum[i] * spectrum[i];
  return e + 2.0f * pairs;
}

// The first and the last (index b / 2) pair once, the pairs between twice.
float InterleavedSpectrumEnergy(const float* spectrum, int b) {
  const int last = 2 * (b / 2);
  float e = spectrum[0] * spectrum[0] + spectrum[1] * spectrum[1] +
            spectrum[last] * spectrum[last] +
            spectrum[last + 1] * spectrum[last + 1];
  float pairs = 0.0f;
  for (int i = 2; i < last; ++i)
    pairs += spectrum[i] * spectrum[i];
  return e + 2.0f * pairs;
}

int16_t MaxAbs(const int16_t* samples, size_t count) {
  size_t i = 0;
  int32_t peak = 0;
#if defined(__SSE2__)
  // Eight samples a step: |x| as max(x, 0 - x) with saturation, so -32768
  // reads 32767 as in the scalar form.
  if (count >= 8) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (; i + 8 <= count; i += 8) {
      const __m128i v =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
      acc = _mm_max_epi16(acc, _mm_max_epi16(v, _mm_subs_epi16(zero, v)));
    }
    acc = _mm_max_epi16(acc, _mm_shuffle_epi32(acc, 0x4E));
    acc = _mm_max_epi16(acc, _mm_shuffle_epi32(acc, 0xB1));
    acc = _mm_max_epi16(acc, _mm_shufflelo_epi16(acc, 0xB1));
    peak = static_cast<int16_t>(_mm_cvtsi128_si32(acc) & 0xFFFF);
  }
#endif
  for (; i < count; ++i)
    peak = std::max(peak, abs(static_cast<int32_t>(samples[i])));
  return static_cast<int16_t>(std::min(peak, 32767));  // -32768 saturates
}

// Float samples in the int16 scale: truncated toward zero, 32766 and above
// count as full scale.
int16_t MaxAbs(const float* samples, size_t count) {
  size_t i = 0;
  float peak = 0.0f;
#if defined(__SSE2__)
  // Four samples a step. The new values come first in _mm_max_ps, which
  // returns its second operand when one is NaN: a NaN sample is skipped,
  // as std::max(peak, NaN) skips it below.
  if (count >= 4) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 acc = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4) {
      const __m128 v = _mm_and_ps(_mm_loadu_ps(samples + i), magnitude);
      acc = _mm_max_ps(v, acc);
    }
    float lanes[4];
    _mm_storeu_ps(lanes, acc);
    for (float lane : lanes)
      peak = std::max(peak, lane);
  }
#endif
  for (; i < count; ++i)
    peak = std::max(peak, fabsf(samples[i]));
  if (!(peak < 32766.0f))
    return 32767;
  return static_cast<int16_t>(peak);
}

}  // namespace audio_level_meter_internal

AudioLevelMeter::AudioLevelMeter() = default;

AudioLevelMeter::~AudioLevelMeter() = default;

void AudioLevelMeter::UpdatePeak(int16_t peak, double duration) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (peak > running_peak_)
    running_peak_ = peak;
  const int16_t c = peak_counter_;
  peak_counter_ = static_cast<int16_t>(c + 1);
  if (c == kPeakUpdates - 1) {
    published_peak_ = running_peak_;
    peak_counter_ = 0;
    running_peak_ = static_cast<int16_t>(running_peak_ / 4);
  }
  const double ratio = published_peak_ / 32767.0;
  total_energy_ += ratio * ratio * duration;
  total_duration_ += duration;
}

void AudioLevelMeter::ComputeLevel(const NBRAudioFrame& frame,
                                   double duration) {
  const int16_t* samples = frame.data();
  const size_t count = frame.samples_per_channel() * frame.num_channels();
  if (samples == nullptr || count == 0)
    return;
  ComputeLevelFromSamples(samples,
                          std::min(count, frame.capacity() / sizeof(int16_t)),
                          frame.muted(), duration);
}

void AudioLevelMeter::ComputeLevelFromSamples(const int16_t* samples,
                                              size_t count,
                                              bool muted,
                                              double duration) {
  if (samples == nullptr || count == 0)
    return;
  UpdatePeak(muted ? 0 : audio_level_meter_internal::MaxAbs(samples, count),
             duration);
}

void AudioLevelMeter::ComputeLevelFullBand(const VoiceAudioBuffer& buffer,
                                           double duration) {
  int16_t peak = 0;
  if (buffer.ChannelCount() > 0 && buffer.FrameCount() > 0) {
    peak = audio_level_meter_internal::MaxAbs(buffer.FullBandFConst()[0],
                                              buffer.FrameCount());
  }
  UpdatePeak(peak, duration);
}

void AudioLevelMeter::ComputeLevelLowBand(const VoiceAudioBuffer& buffer,
                                          double duration) {
  int16_t peak = 0;
  if (buffer.ChannelCount() > 0 && buffer.FramesPerBand() > 0) {
    peak = audio_level_meter_internal::MaxAbs(buffer.ChannelsOfBandFConst(0)[0],
                                              buffer.FramesPerBand());
  }
  UpdatePeak(peak, duration);
}

void AudioLevelMeter::AddRmsLocked(double amount, int a, int b) {
  rms_accumulator_ += amount;
  // Counted from the last publication, so a long run never overflows.
  if (++rms_counter_ < kRmsUpdates)
    return;
  rms_counter_ = 0;
  if (a > 0) {
    second_rms_level_ =
        audio_level_meter_internal::SpectrumLevel(rms_accumulator_, a, b);
    rms_level_ = second_rms_level_ - 4.0;
  } else {
    rms_level_ = audio_level_meter_internal::SampleLevel(rms_accumulator_);
    second_rms_level_ = rms_level_;
  }
  rms_accumulator_ = 0.0;
}

int AudioLevelMeter::UpdateRmsLevel(const int16_t* samples, size_t count) {
  if (samples == nullptr || count == 0)
    return 0;
  const float mean = audio_level_meter_internal::SumOfSquares(samples, count) /
                     static_cast<float>(count);
  std::lock_guard<std::mutex> lock(mutex_);
  AddRmsLocked(0.01f * mean, 0, 0);
  return 0;
}

int AudioLevelMeter::UpdateSpectrumRmsLevel(const float* spectrum,
                                            int a,
                                            int b) {
  namespace internal = audio_level_meter_internal;
  if (spectrum == nullptr || a <= 0 || b < 2)
    return 0;
  const float e = internal::PackedSpectrumEnergy(spectrum, b);
  std::lock_guard<std::mutex> lock(mutex_);
  AddRmsLocked(0.01f * e, a, b);
  return 0;
}

int16_t AudioLevelMeter::LevelFullRange() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return published_peak_;
}

double AudioLevelMeter::RmsLevelDb() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rms_level_;
}

double AudioLevelMeter::SecondRmsLevelDb() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return second_rms_level_;
}

void AudioLevelMeter::SetRmsLevelDb(double level) {
  std::lock_guard<std::mutex> lock(mutex_);
  rms_level_ = level;
}

double AudioLevelMeter::TotalEnergy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_energy_;
}

double AudioLevelMeter::TotalDuration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return total_duration_;
}

void AudioLevelMeter::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_peak_ = 0;
  peak_counter_ = 0;
  published_peak_ = 0;
  rms_accumulator_ = 0.0;
  rms_level_ = 127.0;
  second_rms_level_ = 127.0;
  rms_counter_ = 0;
}

void AudioLevelMeter::ResetRmsLevel() {
  std::lock_guard<std::mutex> lock(mutex_);
  rms_accumulator_ = 0.0;
  rms_level_ = 127.0;
  second_rms_level_ = 127.0;
  rms_counter_ = 0;
}

void AudioPowerMeter::AddSampleEnergy(double energy, size_t count) {
  const float mean = static_cast<float>(energy) / static_cast<float>(count);
  smoothed_mean_square_ = 0.7 * smoothed_mean_square_ + 0.3 * mean;
  accumulator_ += 0.01f * mean;
  if (++counter_ < AudioLevelMeter::kRmsUpdates)
    return;
  counter_ = 0;
  level_ = audio_level_meter_internal::SampleLevel(accumulator_);
  second_level_ = level_;
  accumulator_ = 0.0;
}

void AudioPowerMeter::AddSpectrumEnergy(double energy, int a, int b) {
  smoothed_mean_square_ = (energy / b) / a;
  accumulator_ += 0.01f * static_cast<float>(energy);
  if (++counter_ < AudioLevelMeter::kRmsUpdates)
    return;
  counter_ = 0;
  second_level_ = audio_level_meter_internal::SpectrumLevel(accumulator_, a, b);
  level_ = second_level_ - 4.0;
  accumulator_ = 0.0;
}

int AudioPowerMeter::UpdateFromInt16(const int16_t* samples, size_t count) {
  if (samples != nullptr && count > 0)
    AddSampleEnergy(audio_level_meter_internal::SumOfSquares(samples, count),
                    count);
  return 0;
}

int AudioPowerMeter::UpdateFromFloat(const float* samples, size_t count) {
  if (samples != nullptr && count > 0)
    AddSampleEnergy(audio_level_meter_internal::SumOfSquares(samples, count),
                    count);
  return 0;
}

int AudioPowerMeter::UpdateFromPackedSpectrum(const float* spectrum,
                                              int a,
                                              int b) {
  if (spectrum != nullptr && a > 0 && b >= 2)
    AddSpectrumEnergy(
        audio_level_meter_internal::PackedSpectrumEnergy(spectrum, b), a, b);
  return 0;
}

int AudioPowerMeter::UpdateFromInterleavedSpectrum(const float* spectrum,
                                                   int a,
                                                   int b) {
  if (spectrum != nullptr && a > 0 && b >= 2)
    AddSpectrumEnergy(
        audio_level_meter_internal::InterleavedSpectrumEnergy(spectrum, b), a,
        b);
  return 0;
}

}  // namespace nbr
