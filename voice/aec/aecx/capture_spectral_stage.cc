// The capture spectral stage of AudioProcessor: one analysis of band 0,
// echo removal, the speech activity decision and classic noise suppression
// in that one spectrum, one overlap-add synthesis, and the common gain and
// delay of the upper bands.
#include <string.h>

#include <algorithm>

#include "voice/aec/aecx/audio_processor.h"
#include "voice/ns/ns_core.h"

namespace nbr {

namespace {

constexpr int kStageBins = kAecxPowerBins;
// Bins the suppressor works on, and the room it needs behind them.
constexpr int kStageNsBins = 129;
constexpr int kStageNsRoom = kStageNsBins + 24;
// The overlap-added products of the square-root Hann analysis and synthesis
// windows average 512 / (2 * 160) = 1.6 at a hop of 160.
constexpr float kStageSynthesisScale = 0.625f;
// Bins 0..2 (below about 94 Hz) are removed.
constexpr int kStageLowCutBins = 3;

float StageClamp(float v) {
  return std::min(32767.0f, std::max(-32768.0f, v));
}

// Bins 2k and 2k + 1 summed into k (k = 0..127), bin 256 into 128.
void StageFold(const float* power, float* folded) {
  for (int k = 0; k < kStageNsBins - 1; ++k)
    folded[k] = power[2 * k] + power[2 * k + 1];
  folded[kStageNsBins - 1] = power[kStageBins - 1];
}

}  // namespace

void AudioProcessor::CaptureStage() {
  // 1. Whether the echo remover runs; the delay buffers prepare the block.
  EchoPathChange echo_path_change;
  bool echo_active = false;
  if (processing_enabled_) {
    if (front_active_ || main_active_) {
      echo_active = true;
      if (!echo_started_) {
        echo_started_ = true;
        if (front_delay_buffer_)
          front_delay_buffer_->Reset();
        main_delay_buffer_->Reset();
      }
    }
    if (front_delay_buffer_)
      front_delay_buffer_->PrepareCaptureProcessing();
    main_delay_buffer_->PrepareCaptureProcessing();
  }

  // 2 to 4. Slide the analysis frame and transform it.
  fft_.SetOption(config_.fft_option ? 1 : 0);
  float* frame = analysis_frame_.data();
  memmove(frame, frame + kFrameLength, sizeof(float) * kHistory);
  memcpy(frame + kHistory, capture_bands_[0].data(),
         sizeof(float) * kFrameLength);
  SplitSpectrum capture_spectrum;
  fft_.ForwardSplit(frame, &capture_spectrum, false);
  for (int k = 0; k < kStageLowCutBins; ++k) {
    capture_spectrum.re(k) = 0.0f;
    capture_spectrum.im(k) = 0.0f;
  }

  // 5. Echo removal, or the capture power as both references.
  float noise_reference[kStageBins];
  float gain_reference[kStageBins];
  float echo_gain = 1.0f;
  float noise_gain = 1.0f;
  if (echo_active) {
    echo_remover_->ProcessCapture(
        echo_path_change, saturated_,
        front_delay_buffer_ ? front_delay_buffer_->GetView() : nullptr,
        main_delay_buffer_->GetView(), &capture_bands_, &capture_spectrum,
        delay_mode_, noise_reference, gain_reference, &echo_gain, front_active_,
        main_active_, front_channels_, main_channels_);
  } else {
    noise_reference[0] = 0.0f;
    for (int k = 1; k < kStageBins; ++k) {
      noise_reference[k] = capture_spectrum.re(k) * capture_spectrum.re(k) +
                           capture_spectrum.im(k) * capture_spectrum.im(k);
    }
    memcpy(gain_reference, noise_reference, sizeof(gain_reference));
  }

  // 6. The speech activity decision.
  if (vad_enabled_ || vad_forced_) {
    activity_detector_->Update(gain_reference);
    const int32_t decision = activity_detector_->Decide();
    vad_state_ = decision;
    vad_probability_ = decision != 0 ? 1.0f : 0.0f;
  }

  // 7. Noise suppression in the same spectrum.
  if (noise_suppression_enabled_ && noise_suppressor_ != nullptr) {
    SuppressNoise(echo_active, noise_reference, gain_reference,
                  &capture_spectrum, &noise_gain);
  }

  // 8 to 11. Synthesis and overlap-add.
  float* time_frame = time_frame_.data();
  fft_.InverseSplit(capture_spectrum, time_frame, false);
  float* overlap = overlap_.data();
  for (int n = 0; n < kHistory; ++n)
    time_frame[n] += overlap[n + kFrameLength];
  float* band0 = capture_bands_[0].data();
  for (int n = 0; n < kFrameLength; ++n)
    band0[n] = StageClamp(time_frame[n] * kStageSynthesisScale);
  memcpy(overlap, time_frame, sizeof(float) * kTransformLength);

  // 12.
  if (band_count_ >= 2)
    UpperBands(echo_gain * noise_gain);
}

void AudioProcessor::SuppressNoise(bool echo_active,
                                   const float* noise_reference,
                                   const float* gain_reference,
                                   SplitSpectrum* spectrum,
                                   float* noise_gain) {
  float folded[kStageNsRoom] = {};
  StageFold(noise_reference, folded);
  float total = 0.0f;
  for (int k = 0; k < kStageBins - 1; ++k)
    total += noise_reference[k];
  nimbra::NsCoreAnalyze(noise_suppressor_, folded, total, vad_probability_);
  if (echo_active)
    StageFold(gain_reference, folded);
  nimbra::WebRtcNs_ProcessCore(
      noise_suppressor_, static_cast<size_t>(band_count_), folded, noise_gain);
  const float* gains = noise_suppressor_->smoothed_gain;
  for (int k = 0; k < kStageBins; ++k) {
    const float g = gains[std::min(k / 2, kStageNsBins - 1)];
    spectrum->re(k) *= g;
    spectrum->im(k) *= g;
  }
}

void AudioProcessor::UpperBands(float gain) {
  for (int64_t b = 1; b < band_count_; ++b) {
    float* band = capture_bands_[b].data();
    for (int n = 0; n < kFrameLength; ++n)
      band[n] = StageClamp(band[n] * gain);
    float* line = overlap_.data() + b * kTransformLength;
    memmove(line, line + kFrameLength, sizeof(float) * kHistory);
    memcpy(line + kHistory, band, sizeof(float) * kFrameLength);
    memcpy(band, line, sizeof(float) * kFrameLength);
  }
}

}  // namespace nbr
