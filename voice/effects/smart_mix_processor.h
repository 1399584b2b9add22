/*
 * SmartMixProcessor: the locked wrapper through which the input mix node
 * mixes its streams with the multi-source mixer (SmartMixer): each stream
 * (voices by their id, background with id 0) is levelled by its own
 * loudness normaliser when normalisation is on, background is ducked under
 * the voices, and the sum is limited. The five parameters are the ducker's
 * gain, hold, attack and release and the normalisers' maximum gain.
 *
 * The loudness flag starts off and is applied to the mixer at construction,
 * so the mixer's normalisation follows the flag from the first call.
 *
 * Outputs of more than 1024 samples per channel (the work buffer and the
 * room reserved in the output) and every output without a mixer (its
 * creation failed) are muted, with one log line each. An input whose
 * samples per channel differ from the output's, or of more than two
 * channels, counts as silence.
 *
 * Every operation but Params() takes the object's mutex: configuration from
 * a control thread and mixing on the mixing thread do not overlap. The work
 * buffer is allocated at construction; processing allocates nothing here.
 */
#ifndef VOICE_EFFECTS_SMART_MIX_PROCESSOR_H_
#define VOICE_EFFECTS_SMART_MIX_PROCESSOR_H_

#include <stddef.h>
#include <stdint.h>

#include <mutex>
#include <vector>

#include "voice/base/nbr_audio_frame.h"
#include "voice/dsp/smart_mixer.h"

namespace nbr {

class SmartMixProcessor {
 public:
  static constexpr size_t kMaxFrames = 1024;  // per channel
  static constexpr int kParamCount = 5;

  // Never null (allocation failures aside); without a mixer the object
  // only stores its settings and mutes its outputs.
  static SmartMixProcessor* Create(int32_t sample_rate);
  virtual ~SmartMixProcessor();

  SmartMixProcessor(const SmartMixProcessor&) = delete;
  SmartMixProcessor& operator=(const SmartMixProcessor&) = delete;

  virtual void SetLoudnormEnabled(bool enabled);
  // Ducker gain (dB), hold (s), attack (s), release (s), normaliser maximum
  // gain (dB).
  virtual void SetParams(float ducker_gain,
                         float ducker_hold,
                         float ducker_attack,
                         float ducker_release,
                         float max_gain);
  virtual const float* Params() const { return params_; }
  // Mixes `inputs` (their stream ids in `ids`, one per input; missing ids
  // count as 0) into `output`, which keeps its channel count, rate and
  // samples per channel.
  virtual void Process(const std::vector<NBRAudioFrame*>& inputs,
                       const std::vector<int32_t>& ids,
                       NBRAudioFrame* output);

  bool loudnorm_enabled() const;
  int32_t sample_rate() const { return sample_rate_; }
  const SmartMixer* core() const { return core_; }

 private:
  explicit SmartMixProcessor(int32_t sample_rate);
  void ApplyParamsLocked();
  void MuteOutput(NBRAudioFrame* output, size_t octets, const char* why);

  mutable std::mutex mutex_;
  const int32_t sample_rate_;
  SmartMixer* core_ = nullptr;
  float params_[kParamCount] = {-15.0f, 1.5f, 0.1f, 0.5f, 15.0f};
  bool loudnorm_ = false;
  std::vector<int16_t> work_;  // 1024 stereo frames
  bool logged_oversize_ = false;
  bool logged_no_core_ = false;
};

}  // namespace nbr

#endif  // VOICE_EFFECTS_SMART_MIX_PROCESSOR_H_
