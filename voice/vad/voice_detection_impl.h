/*
 * VoiceDetectionImpl: the pre-processor's voice detection component. It
 * wraps one FrameVad behind a small settings interface (on/off, a
 * likelihood that picks the detector's mode, a frame length in ms) and an
 * externally supplied decision that stands in for one frame's detection.
 * ProcessCapture reads the mixed low band of the capture buffer and writes
 * the decision into the buffer's VAD activity (0 active, 1 passive).
 *
 * Threads: every operation holds the owner's mutex (borrowed, recursive:
 * SetEnabled and SetFrameSizeMs re-initialise while holding it). The
 * detector is replaced whole by each Initialize, so no history survives a
 * change of rate, frame length or enable state.
 *
 * Failure: a detector that cannot be created is a failed check ("state_");
 * the component then stays without a detector and ProcessCapture does
 * nothing. Detector results other than 0 and 1 change nothing.
 */
#ifndef VOICE_VAD_VOICE_DETECTION_IMPL_H_
#define VOICE_VAD_VOICE_DETECTION_IMPL_H_

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "voice/vad/frame_vad.h"

namespace nbr {

class VoiceAudioBuffer;

class VoiceDetectionImpl {
 public:
  enum Likelihood {
    LikelihoodVeryLow = 0,
    LikelihoodLow = 1,
    LikelihoodModerate = 2,
    LikelihoodHigh = 3,
  };

  explicit VoiceDetectionImpl(pthread_mutex_t* mutex);
  virtual ~VoiceDetectionImpl();
  VoiceDetectionImpl(const VoiceDetectionImpl&) = delete;
  VoiceDetectionImpl& operator=(const VoiceDetectionImpl&) = delete;

  // Each returns 0.
  virtual int SetEnabled(bool enabled);
  virtual bool IsEnabled();
  virtual bool HasVoice();
  // Stores an outside decision that replaces the next frame's detection.
  virtual int SetHasVoice(bool has_voice);
  virtual int SetLikelihood(int likelihood);
  virtual int GetLikelihood();
  virtual int SetFrameSizeMs(int frame_size_ms);
  virtual int GetFrameSizeMs();

  void Initialize(int sample_rate_hz);
  void ProcessCapture(VoiceAudioBuffer* buffer);

  // For tests: the detector in use (null while disabled) and the frame
  // length in samples.
  const FrameVad* detector() const { return state_.get(); }
  size_t frame_size_samples() const { return frame_size_samples_; }
  int sample_rate_hz() const { return sample_rate_hz_; }

 private:
  struct FrameVadDeleter {
    void operator()(FrameVad* vad) const { FrameVad::Free(vad); }
  };

  pthread_mutex_t* mutex_;
  bool enabled_ = false;
  bool has_voice_ = false;
  bool external_decision_ = false;
  int likelihood_ = LikelihoodLow;
  int frame_size_ms_ = 10;
  size_t frame_size_samples_ = 0;
  int sample_rate_hz_ = 0;
  std::unique_ptr<FrameVad, FrameVadDeleter> state_;
};

// The detector mode for a likelihood: 3 - likelihood for 0..3, else 2.
int VoiceDetectionModeForLikelihood(int likelihood);

}  // namespace nbr

#endif  // VOICE_VAD_VOICE_DETECTION_IMPL_H_
