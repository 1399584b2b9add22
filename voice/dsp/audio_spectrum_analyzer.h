/*
 * AudioSpectrumAnalyzer: two cheap measurements of one stream for the audio
 * nodes, a smoothed power spectrum (spectrum displays) and a smoothed voice
 * activity value (talking indicators).
 *
 * Spectrum: the left (first) channel of every frame is collected as floats
 * in the int16 scale into a store of kMaxPending samples; each time N
 * samples are held their unwindowed power spectrum (re^2 + im^2 of a
 * WindowedFft of N points) is blended into the N/2 + 1 smoothed bins as
 * (1 - smoothing) x old + smoothing x new, and the rest of the store moves
 * to the front. A frame that would overflow the store is refused whole.
 *
 * Activity: 0.9 x activity + 0.1 x (1 when the frame's left channel lies
 * above -30 dBFS, or the given flag), so it follows a change with a time
 * constant of about ten frames.
 *
 * A size of 0, a negative size (taken as 0), or one WindowedFft refuses
 * (odd, above 512) leaves the analyser inert, logged once at construction:
 * AddFrame() refuses every frame and the N/2 + 1 bins stay 0. Not locked:
 * the nodes call it under their own frame lock.
 */
#ifndef VOICE_DSP_AUDIO_SPECTRUM_ANALYZER_H_
#define VOICE_DSP_AUDIO_SPECTRUM_ANALYZER_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/base/nbr_audio_frame.h"
#include "voice/common/windowed_fft.h"

namespace nbr {

class AudioSpectrumAnalyzer {
 public:
  static constexpr int32_t kMaxPending = 1024;
  static constexpr float kDefaultSmoothing = 0.1f;

  // `fft_size` samples per spectrum (negative counts as 0, inert);
  // `smoothing` (weight of a new spectrum) replaces 0.1 only inside 0..1.
  AudioSpectrumAnalyzer(int32_t fft_size, float smoothing);
  AudioSpectrumAnalyzer(const AudioSpectrumAnalyzer&) = delete;
  AudioSpectrumAnalyzer& operator=(const AudioSpectrumAnalyzer&) = delete;
  ~AudioSpectrumAnalyzer();

  // 0, or -1 (nothing kept) for a null frame, a frame without int16 samples
  // or whose buffer is smaller than its shape, an inert analyser, or a frame
  // that would overflow the store.
  int32_t AddFrame(const NBRAudioFrame* frame);
  // The smoothed power spectrum, N/2 + 1 values.
  const std::vector<float>& Spectrum() const { return spectrum_; }
  // Activity from the level of the frame's left channel: 0, or -1 for a null
  // frame (or one whose buffer is smaller than its shape).
  int32_t UpdateActivityFromLevel(const NBRAudioFrame* frame);
  // Activity from a detector's flag: -1 resets it to 0, 0 and 1 are blended
  // in; 0, or -1 (unchanged) for any other value.
  int32_t UpdateActivityFromFlag(int32_t flag);
  bool IsActive() const { return activity_ >= 0.5f; }
  float activity() const { return activity_; }
  int32_t fft_size() const { return fft_size_; }
  float smoothing() const { return smoothing_; }

 private:
  int32_t fft_size_;
  float smoothing_ = kDefaultSmoothing;
  // Present when the size is usable.
  std::unique_ptr<WindowedFft> fft_;
  std::vector<float> samples_;
  int32_t count_ = 0;
  std::vector<float> spectrum_;
  float activity_ = 0.0f;
};

}  // namespace nbr

#endif  // VOICE_DSP_AUDIO_SPECTRUM_ANALYZER_H_
