// The voice activity detector of the gain control: for every 10 ms of capture
// audio, the probability that it holds voiced speech and its RMS level.
//
// Works at 16 kHz mono on 160-sample chunks; other rates are resampled first.
// Two of every three chunks only buffer audio (empty results); the third
// produces three results at once, one per 10 ms, each combining the
// standalone frame detector with the pitch-based models. Without a
// standalone detector (StandaloneVad::Create failed) the pitch-based part
// decides alone.
//
// Owned by its user and called from the one thread that runs its capture
// processing; no lock. A failed check (unsupported rate, a chunk that is not
// 10 ms after resampling, a failing part) is logged once per check and the
// call ends without results.
#ifndef VOICE_VAD_VOICE_ACTIVITY_DETECTOR_H_
#define VOICE_VAD_VOICE_ACTIVITY_DETECTOR_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/signal/multi_channel_resampler.h"
#include "voice/vad/pitch_based_vad.h"
#include "voice/vad/standalone_vad.h"
#include "voice/vad/vad_feature_extractor.h"

namespace nbr {

class VoiceActivityDetector {
 public:
  static constexpr int kSampleRateHz = 16000;
  static constexpr int kNumChannels = 1;
  static constexpr size_t kLength10Ms = kSampleRateHz / 100;

  VoiceActivityDetector();
  // With the given standalone detector, or none.
  explicit VoiceActivityDetector(std::unique_ptr<StandaloneVad> standalone);
  ~VoiceActivityDetector();

  // One 10 ms chunk of mono audio (`length` = sample_rate_hz / 100).
  void AnalyzeChunk(const int16_t* audio, size_t length, int sample_rate_hz);

  // One entry per 10 ms analysed by the last call (0 or 3), equal lengths.
  const std::vector<double>& chunkwise_voice_probabilities() const {
    return chunkwise_voice_probabilities_;
  }
  const std::vector<double>& chunkwise_rms() const { return chunk_rms_; }
  // The last probability produced; 1.0 before the first.
  float last_voice_probability() const { return latest_probability_; }

  bool has_standalone_vad() const { return standalone_vad_ != nullptr; }

 private:
  bool Check(bool ok, int line, const char* condition);

  std::vector<double> chunkwise_voice_probabilities_;
  std::vector<double> chunk_rms_;
  float latest_probability_ = 1.0f;
  MultiChannelResampler resampler_;
  VadFeatureExtractor feature_extractor_;
  std::unique_ptr<StandaloneVad> standalone_vad_;
  PitchBasedVad pitch_based_vad_;
  int16_t resampled_[kLength10Ms] = {};
  VadFeatures features_ = {};
  unsigned logged_checks_ = 0;
};

}  // namespace nbr

#endif  // VOICE_VAD_VOICE_ACTIVITY_DETECTOR_H_
