/*
 * Waveform-substitution concealment of lost G.711 frames (ITU-T G.711
 * Appendix I) for one channel of 8 kHz audio in 10 ms frames: the last
 * 48.75 ms of output are kept; at a loss the pitch is found and the last
 * pitch periods are repeated with quarter-period overlap-adds, attenuated as
 * the loss goes on, and blended into the first good frame after it. Every
 * frame leaving the object is delayed by 30 samples (3.75 ms).
 */
#ifndef AUDIO_CODEC_G711_LOSS_CONCEALER_H_
#define AUDIO_CODEC_G711_LOSS_CONCEALER_H_

#include <stdint.h>

namespace nbr {

class G711LossConcealer {
 public:
  static constexpr int kFrameSamples = 80;
  static constexpr int kHistoryLength = 390;
  static constexpr int kMaxOverlap = 30;
  static constexpr int kMinPitch = 40;
  static constexpr int kMaxPitch = 120;

  G711LossConcealer() { Reset(); }

  void Reset();
  // Writes 80 samples of synthetic signal for one lost 10 ms frame.
  void ConcealFrame(int16_t* out);
  // Replaces one decoded 10 ms frame in place with the output to play.
  void AddGoodFrame(int16_t* frame);

  int erase_count() const { return erase_count_; }
  int pitch() const { return pitch_; }
  int overlap_length() const { return overlap_length_; }

 private:
  int FindPitch() const;
  void ReadSynthetic(int16_t* out, int n);
  void OverlapAddFloat(const float* fade_out,
                       const float* fade_in,
                       float* out,
                       int count) const;
  void Attenuate(int16_t* frame) const;
  void SaveSpeech(int16_t* frame);

  int erase_count_ = 0;
  int overlap_length_ = 0;
  int pitch_offset_ = 0;
  int pitch_ = 0;
  int pitch_buffer_length_ = 0;
  int pitch_buffer_end_ = kHistoryLength;  // index into pitch_buffer_
  int pitch_buffer_start_ = kHistoryLength;
  float pitch_buffer_[kHistoryLength] = {0};
  float last_quarter_[kMaxOverlap] = {0};
  int16_t history_[kHistoryLength] = {0};
};

}  // namespace nbr

#endif  // AUDIO_CODEC_G711_LOSS_CONCEALER_H_
