#include "voice/vad/voice_activity_detector.h"

#include <errno.h>

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

namespace {

constexpr double kSilentProbability = 0.01;
constexpr double kNeutralProbability = 0.5;
constexpr int kMaxInputRateHz = 384000;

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
  // The same report as the voice library's failed checks; each check is
  // reported once per detector so that a bad stream does not flood the log.
  const unsigned bit = 1u << (line % 32);
  if (!(logged_checks_ & bit)) {
    logged_checks_ |= bit;
    RTC_LOG(LS_ERROR) << "[VexoVoice][rtc_checks][::FatalLog] "
                      << "\n\n#\n# Fatal error in: voice_activity_detector, "
                         "line "
                      << line << "\n# last system error: " << errno
                      << "\n# Check failed: " << condition << "\n# ";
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
    // Rates the resampler takes: positive and at most kMaxInputRateHz.
    const bool supported = sample_rate_hz > 0 &&
                           sample_rate_hz <= kMaxInputRateHz && audio &&
                           length <= static_cast<size_t>(sample_rate_hz) / 100;
    if (!Check(supported, kResamplerCheckLine,
               "resampler_.ResetIfNeeded(sample_rate_hz, kSampleRateHz, "
               "kNumChannels) == 0")) {
      return;
    }
    // One 10 ms chunk at the new rate; any other length converts to nothing
    // and fails the check below.
    size_t produced = 0;
    if (resampler_.InitializeIfNeeded(sample_rate_hz, kSampleRateHz,
                                      kNumChannels) == 0) {
      produced = resampler_.Resample(audio, length * kNumChannels, resampled_,
                                     kLength10Ms);
    }
    length = produced / kNumChannels;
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
