/*
 * VoiceActivityGate: mutes the capture signal while nobody speaks. The
 * pre-processor runs it once per 10 ms capture frame, after the band merge,
 * on the float full-band channels of the capture VoiceAudioBuffer.
 *
 * Inputs per frame: one activity flag per channel from the neural noise
 * suppressor (1: silent or only noise) and a force flag (the echo
 * canceller's detector saw no speech). The gate closes after 20 consecutive
 * frames (200 ms) with channel 0 silent, or at once when forced, and opens
 * with the first frame that is not; each closing and opening is ramped over
 * one frame. A delay of a few frames can hold the audio back so that speech
 * onsets are not cut. Over the last 200 frames it keeps the share of gated
 * frames and the share of the output level they carried.
 *
 * Missing activity flags (a list shorter than the buffer's channels, an
 * empty list) take channel 0's flag. While a delay is set, buffers of more
 * than two channels or more than 480 samples per channel do not fit the
 * delay lines: they pass unchanged and leave the gate's state as it was
 * (logged once per gate). Delay slots are allocated only when the delay
 * grows (their table is rebuilt when it changes); nothing is allocated per
 * frame. Used by one thread (the pre-processor's capture path).
 */
#ifndef VOICE_COMMON_VOICE_ACTIVITY_GATE_H_
#define VOICE_COMMON_VOICE_ACTIVITY_GATE_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "voice/common/voice_audio_buffer.h"

namespace nbr {

class VoiceActivityGate {
 public:
  static constexpr size_t kMaxDelayChannels = 2;
  static constexpr size_t kSlotSamples = 480;
  // Consecutive silent frames on channel 0 before the gate closes.
  static constexpr int32_t kCloseAfterFrames = 20;
  static constexpr int32_t kWindowFrames = 200;
  // Longest delay accepted: 1 s of audio.
  static constexpr int32_t kMaxDelayFrames = 100;

  VoiceActivityGate();
  VoiceActivityGate(const VoiceActivityGate&) = delete;
  VoiceActivityGate& operator=(const VoiceActivityGate&) = delete;
  ~VoiceActivityGate();

  // Takes effect at the next frame; a longer delay inserts that many frames
  // of silence once. A negative delay or one above kMaxDelayFrames is
  // refused (logged once, the delay stays).
  void SetDelay(int32_t frames);
  int32_t Delay() const { return delay_frames_; }

  // Gates `buffer` in place. `activity` holds one flag per channel and may
  // be empty. Returns non-zero when channel 0 is gated in this frame; 0 for
  // the first frame (which only primes the gate) and for a buffer that was
  // passed unchanged.
  int Process(VoiceAudioBuffer* buffer,
              const std::vector<int32_t>& activity,
              bool force);

  // Gated frames of the window / the window's length (200 frames).
  float GatedFrameRatio() const;
  // Output level of the gated frames / output level of all frames of the
  // window.
  float GatedLevelRatio() const;

 private:
  // One channel's delay: a ring of slots, `head` the oldest.
  struct DelayLine {
    std::vector<std::unique_ptr<float[]>> slots;
    size_t head = 0;
  };

  // Fills flags_ with one gate flag per channel (at least one).
  void ComputeFlags(const std::vector<int32_t>& activity,
                    bool force,
                    size_t channels);
  void ResizeDelayLine(DelayLine* line, size_t slots);
  void RecordStatistics(bool gated, float rms);
  void ReportOnce(bool* logged,
                  const char* operation,
                  const char* format,
                  long long a,
                  long long b);

  DelayLine delay_lines_[kMaxDelayChannels];
  int32_t delay_frames_ = 0;
  std::vector<int32_t> previous_flags_;
  int32_t silent_run_ = 0;
  const int32_t window_ = kWindowFrames;
  // Per frame of the window, oldest at history_head_.
  std::vector<bool> flag_history_;
  std::vector<float> level_history_;
  size_t history_head_ = 0;
  size_t history_count_ = 0;
  int32_t gated_frames_ = 0;
  // Sums in double: they take and give back one value per frame for the
  // life of the stream.
  double gated_level_sum_ = 0.0;
  double total_level_sum_ = 0.0;
  // The current frame's flags; kept to avoid allocating per frame.
  std::vector<int32_t> flags_;
  bool refused_buffer_logged_ = false;
  bool refused_delay_logged_ = false;
};

}  // namespace nbr

#endif  // VOICE_COMMON_VOICE_ACTIVITY_GATE_H_
