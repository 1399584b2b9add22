/*
 * nimbra::Resampler converts int16 audio between rates whose ratio, reduced
 * by the greatest common divisor, is one of 21 fixed ratios (see
 * kResamplerModes), by chaining the fixed-point kernels of spl_resample.h.
 * Mono is converted directly; stereo through two mono instances that keep
 * separate histories.
 *
 * One stream per object, one thread at a time. Reset discards the history;
 * an unsupported channel count or rate pair is logged and leaves the
 * resampler as it was. Push returns -1 and writes nothing when the mode's
 * length or capacity rule is broken (checked before any stage runs) or when
 * the two halves of a stereo push disagree. Temporaries come from the C
 * allocator per call; a failed allocation is a failed push.
 */
#ifndef VOICE_SIGNAL_FIXED_RATIO_RESAMPLER_H_
#define VOICE_SIGNAL_FIXED_RATIO_RESAMPLER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace nimbra {

// One row of the mode table: the reduced ratio, the multiple the input
// length must be of (1: any) and the capacity rule, m >= capacity_num * n /
// capacity_den.
struct ResamplerMode {
  int in;
  int out;
  size_t length_multiple;
  size_t capacity_num;
  size_t capacity_den;
};

constexpr int kResamplerModeCount = 21;
extern const ResamplerMode kResamplerModes[kResamplerModeCount];

class Resampler {
 public:
  // Everything zero: mode 0 (copy), no channel count.
  Resampler();
  // Everything zero, then Reset (its result dropped).
  Resampler(int in_hz, int out_hz, size_t channels);
  ~Resampler();

  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // 0, or -1 (logged, nothing changed) for a channel count other than 1 and
  // 2 or a rate pair outside the table.
  int Reset(int in_hz, int out_hz, size_t channels);
  // 0 when both rates in kHz and the channel count match the stored ones,
  // else the result of Reset.
  int ResetIfNeeded(int in_hz, int out_hz, size_t channels);
  // Converts n samples (all channels, interleaved) into out, which holds
  // `capacity` samples; *out_length receives the samples written.
  int Push(const int16_t* in,
           size_t n,
           int16_t* out,
           size_t capacity,
           size_t* out_length);

  int mode() const { return mode_; }

 private:
  int PushMono(const int16_t* in,
               size_t n,
               int16_t* out,
               size_t capacity,
               size_t* out_length);
  void FreeStates();
  bool AllocateStates();

  void* state1_ = nullptr;
  void* state2_ = nullptr;
  void* state3_ = nullptr;
  int16_t* in_buffer_ = nullptr;
  int16_t* out_buffer_ = nullptr;
  size_t in_buffer_size_ = 0;
  size_t out_buffer_size_ = 0;
  size_t in_buffer_size_max_ = 0;
  size_t out_buffer_size_max_ = 0;
  int in_khz_ = 0;
  int out_khz_ = 0;
  int mode_ = 0;
  size_t channels_ = 0;
  std::unique_ptr<Resampler> left_;
  std::unique_ptr<Resampler> right_;
};

}  // namespace nimbra

#endif  // VOICE_SIGNAL_FIXED_RATIO_RESAMPLER_H_
