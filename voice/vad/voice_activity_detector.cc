#include "voice/vad/voice_activity_detector.h"

#include <algorithm>

#include "voice/base/voice_checks.h"

namespace nbr {

namespace {

constexpr double kSilentProbability = 0.01;
constexpr double kNeutralProbability = 0.5;

// The check lines of this file's failure report.
constexpr int kResamplerCheckLine = 42;
constexpr int kAddAudioCheckLine = 51;
constexpr int kActivityCheckLine = 68;
constexpr int kVoicingCheckLine = 69;

}  // namespace

VoiceActivityDetector::VoiceActivityDetector()
    : VoiceActivityDetector(StandaloneVad::Create()) {}

VoiceActivityDetector::VoiceActivityDetector(
    std::unique_ptr<StandaloneVad> standalone)
    : standalone_vad_(std::move(standalone)) {
  chunkwise_voice_probabilities_.reserve(3);
  chunk_rms_.reserve(3);
}

VoiceActivityDetector::~VoiceActivityDetector() = default;

bool VoiceActivityDetector::Check(bool ok, int line, const char* condition) {
  if (ok)
    return true;
  // Each check is reported once per detector so that a bad stream does not
  // flood the log.
  const unsigned bit = 1u << (line % 32);
  if (!(logged_checks_ & bit)) {
    logged_checks_ |= bit;
    nimbra::FatalLog("voice_activity_detector", line, condition);
  }
  return false;
}

void VoiceActivityDetector::AnalyzeChunk(const int16_t* audio,
                                         size_t length,
                                         int sample_rate_hz) {
  chunkwise_voice_probabilities_.clear();
  chunk_rms_.clear();
  const int16_t* chunk = audio;
  if (sample_rate_hz != kSampleRateHz) {
    if (!Check(resampler_.ResetIfNeeded(sample_rate_hz, kSampleRateHz,
                                        kNumChannels) == 0,
               kResamplerCheckLine,
               "resampler_.ResetIfNeeded(sample_rate_hz, kSampleRateHz, "
               "kNumChannels) == 0")) {
      return;
    }
    // A chunk the resampler refuses (not 10 ms at its rate, or none) leaves
    // no samples and so fails the length check below.
    size_t resampled_length = 0;
    if (audio == nullptr ||
        resampler_.Push(audio, length, resampled_, kLength10Ms,
                        &resampled_length) != 0) {
      resampled_length = 0;
    }
    length = resampled_length;
    chunk = resampled_;
  }

  if (standalone_vad_ &&
      !Check(standalone_vad_->AddAudio(chunk, length) == 0, kAddAudioCheckLine,
             "standalone_vad_->AddAudio(resampled_ptr, length) == 0")) {
    return;
  }
  if (!standalone_vad_ && !Check(length == kLength10Ms, kAddAudioCheckLine,
                                 "length == kLength10Ms")) {
    return;
  }

  feature_extractor_.ComputeFeatures(chunk, length, &features_);
  const size_t frames = features_.frame_count;
  chunkwise_voice_probabilities_.resize(frames);
  chunk_rms_.assign(features_.rms, features_.rms + frames);
  if (frames == 0)
    return;

  if (features_.is_silent) {
    std::fill(chunkwise_voice_probabilities_.begin(),
              chunkwise_voice_probabilities_.end(), kSilentProbability);
  } else {
    std::fill(chunkwise_voice_probabilities_.begin(),
              chunkwise_voice_probabilities_.end(), kNeutralProbability);
    // Without a standalone detector its neutral 0.5 leaves the pitch-based
    // probability unchanged by the combination.
    if (standalone_vad_ &&
        !Check(standalone_vad_->GetActivity(
                   &chunkwise_voice_probabilities_[0],
                   chunkwise_voice_probabilities_.size()) >= 0,
               kActivityCheckLine,
               "standalone_vad_->GetActivity(&chunkwise_voice_probabilities_"
               "[0], chunkwise_voice_probabilities_.size()) >= 0")) {
      chunkwise_voice_probabilities_.clear();
      chunk_rms_.clear();
      return;
    }
    if (!Check(pitch_based_vad_.VoicingProbability(
                   features_, &chunkwise_voice_probabilities_[0]) >= 0,
               kVoicingCheckLine,
               "pitch_based_vad_.VoicingProbability(features_, "
               "&chunkwise_voice_probabilities_[0]) >= 0")) {
      chunkwise_voice_probabilities_.clear();
      chunk_rms_.clear();
      return;
    }
  }
  latest_probability_ =
      static_cast<float>(chunkwise_voice_probabilities_.back());
}

}  // namespace nbr
