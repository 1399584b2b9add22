/*
 * NBRAudioTimeStretcher: plays a remote stream slightly faster or slower
 * than real time without changing its pitch. Each decoded 20 ms block is
 * passed through, lengthened by repeating a pitch-sized piece or shortened
 * by cutting one out, always with a raised-cosine cross-fade, in the manner
 * of waveform-similarity overlap-add: a normalised correlation search finds
 * the shift at which the signal best matches itself, a self-adjusting gate
 * decides whether to use it, and silent blocks change without search. Not
 * synchronised: the decoder node's pull calls it on one thread.
 */
#ifndef AUDIO_CODEC_NBR_AUDIO_TIME_STRETCHER_H_
#define AUDIO_CODEC_NBR_AUDIO_TIME_STRETCHER_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "audio/codec/nbr_audio_codec.h"

namespace nbr {

// The time-scale core; used only by NBRAudioTimeStretcher.
class TimeScaleCore {
 public:
  static constexpr int kMaxHistory = 3840;

  // Rates 1000..48000, 1 or 2 channels; false otherwise.
  bool Init(int sample_rate, int channels);
  bool SetSpeed(int speed);
  bool SetThresholds(int raise_limit, int lower_limit, float threshold);
  bool SetDecimation(int correlation_stride, int search_step);
  // Stretches one block of block_size() samples into `out` (room for 1.5
  // blocks); returns 0 or an error (2 not initialised, 3 wrong length,
  // 5 history overflow).
  int Stretch(const int16_t* block,
              int length,
              int limit,
              int16_t* out,
              int* produced);
  void FeedHistory(const int16_t* samples, int count);

  bool initialised() const { return initialised_; }
  int block_size() const { return block_size_; }
  int frame_size() const { return frame_size_; }
  int min_shift() const { return min_shift_; }
  int max_shift() const { return max_shift_; }
  int speed() const { return speed_; }
  int correlation_stride() const { return correlation_stride_; }
  int search_step() const { return search_step_; }
  int history_count() const { return static_cast<int>(history_.size()); }
  float quality_threshold() const { return quality_threshold_; }
  uint16_t raise_count() const { return raise_count_; }
  uint16_t lower_count() const { return lower_count_; }
  int16_t last_shift() const { return last_shift_; }
  int32_t drift() const { return drift_; }
  uint32_t block_count() const { return block_count_; }

 private:
  bool IsSilent(const int16_t* samples) const;
  // Normalised correlation of `a` and `b` over the frame, per channel,
  // keeping the channel with the largest energy; the energy in dB goes to
  // *energy_db.
  float Correlation(const int16_t* a,
                    const int16_t* b,
                    int stride,
                    float* energy_db) const;
  int SearchShift(const int16_t* reference,
                  const int16_t* base,
                  int sign,
                  int lo,
                  int hi,
                  bool later_wins,
                  float* quality) const;
  bool Gate(float quality);
  void CrossFade(const int16_t* current,
                 const int16_t* next,
                 int16_t* out) const;

  bool initialised_ = false;
  int sample_rate_ = 0;
  int channels_ = 0;
  std::vector<int16_t> history_;
  int block_size_ = 0;
  int frame_size_ = 0;
  int min_shift_ = 0;
  int max_shift_ = 0;
  int speed_ = 100;
  int correlation_stride_ = 1;
  int search_step_ = 1;
  float quality_threshold_ = 0.f;
  int raise_limit_ = 4;
  int lower_limit_ = 4;
  uint16_t raise_count_ = 0;
  uint16_t lower_count_ = 0;
  std::vector<float> window_;
  int16_t last_shift_ = 0;
  int32_t drift_ = 0;
  uint32_t block_count_ = 0;
};

class NBRAudioTimeStretcher {
 public:
  NBRAudioTimeStretcher() { Reset(); }

  void Reset();
  int Configure(int sample_rate, int channels);
  // Mode 2 shortens (speed 50), mode 3 lengthens (speed 150), others pass.
  int Process(const DecodedAudio* in, int mode, DecodedAudio* out);
  void Destroy() { core_.reset(); }
  // A pull that decoded nothing changed nothing.
  void ClearLastChange() {
    last_change_ = 0;
    last_removed_ = 0;
    last_added_ = 0;
  }

  const TimeScaleCore* core() const { return core_.get(); }
  int sample_rate() const { return sample_rate_; }
  int channels() const { return channels_; }
  int32_t last_change() const { return last_change_; }
  uint32_t total_input() const { return total_input_; }
  uint32_t total_removed() const { return total_removed_; }
  uint32_t total_added() const { return total_added_; }
  uint32_t last_removed() const { return last_removed_; }
  uint32_t last_added() const { return last_added_; }

 private:
  void ClearStatistics();
  static void AppendTo(DecodedAudio* out, const int16_t* samples, int count);

  std::unique_ptr<TimeScaleCore> core_;
  int sample_rate_ = -1;
  int channels_ = -1;
  int32_t last_change_ = 0;
  uint32_t total_input_ = 0;
  uint32_t total_removed_ = 0;
  uint32_t total_added_ = 0;
  uint32_t last_removed_ = 0;
  uint32_t last_added_ = 0;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_NBR_AUDIO_TIME_STRETCHER_H_
