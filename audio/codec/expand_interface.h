/*
 * ExpandInterface: the concealment service a decoder wrapper puts behind
 * its output (the AAC decoder uses it). Every decoded frame goes through
 * AddGoodData, which delays it by the overlap length (sample rate / 1600)
 * in a ConcealSyncBuffer; every lost frame is filled by Conceal from one
 * PitchExpander per channel, and the first good frame after a loss is
 * cross-faded with the waiting concealment tail. Supports 8000, 16000,
 * 32000, 44100 and 48000 Hz with one or two channels; other configurations
 * pass frames through unchanged and conceal with silence. Used from the
 * decoder's thread.
 */
#ifndef AUDIO_CODEC_EXPAND_INTERFACE_H_
#define AUDIO_CODEC_EXPAND_INTERFACE_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "audio/codec/conceal_sample_buffers.h"
#include "audio/codec/pitch_expander.h"

namespace nbr {

class ExpandInterface {
 public:
  ExpandInterface(int sample_rate, int channels);
  ~ExpandInterface();

  // Replaces the interleaved frame (total samples over all channels) in
  // place with the delayed signal to play.
  void AddGoodData(int16_t* samples, int total);
  // Writes `count` samples per channel of concealment; 1, or -1 without a
  // sync buffer.
  int32_t Conceal(int16_t* out, int count);
  void ResetAll();
  void TrackAllNoiseLevels(int count);

  bool supported() const { return !expanders_.empty(); }
  int overlap_length() const { return overlap_length_; }
  const ConcealSyncBuffer* sync_buffer() const { return sync_.get(); }
  PitchExpander* expander(size_t i) { return expanders_[i].get(); }
  bool after_loss() const { return after_loss_; }

 private:
  void Merge(const int16_t* samples, int total);

  std::vector<std::unique_ptr<PitchExpander>> expanders_;
  int sample_rate_;
  int channels_;
  std::unique_ptr<ConcealSyncBuffer> sync_;
  int overlap_length_ = 0;
  bool after_loss_ = false;
};

}  // namespace nbr

#endif  // AUDIO_CODEC_EXPAND_INTERFACE_H_
