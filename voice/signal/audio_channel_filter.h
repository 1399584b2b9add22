/*
 * Reduction of multi-channel microphone captures before they are converted
 * to a pipeline's format.
 *
 * AudioChannelFilter: for captures of three or more channels it decides once
 * which of the first two channels carries the voice (the 16th consecutive
 * block in which one of them is loud enough decides) and compacts that
 * channel, as mono, to the front of the caller's buffer.
 *
 * StereoPhaseDetector: for stereo captures it latches when the two channels
 * cancel each other when averaged (one of them inverted); the down-mix then
 * takes the left channel alone. Each block is judged by its first n / 4
 * frames.
 *
 * Both are used by one capture thread at a time.
 */
#ifndef VOICE_SIGNAL_AUDIO_CHANNEL_FILTER_H_
#define VOICE_SIGNAL_AUDIO_CHANNEL_FILTER_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace nbr {

class AudioChannelFilter {
 public:
  // Sample formats of Update: 1 is 32-bit float, anything else int16.
  static constexpr int32_t kFloatFormat = 1;
  static constexpr int32_t kBlocksToDecide = 15;

  AudioChannelFilter() = default;

  // The caller's interleaved samples (not owned) and their layout.
  void Update(void* buffer, int32_t octets, int32_t channels, int32_t format);
  // Decides the channel (once) from the current buffer.
  void DetectDominantChannel();
  // Detects, then writes the chosen channel as one sample per frame to the
  // front of the buffer. Nothing with no channels.
  void SelectChannel();
  // Writes the mean of each frame's channels to the front of the buffer.
  void Downmix();
  // Forgets the decision (a new device is judged afresh).
  void Clear();

  const std::string& name() const { return name_; }
  bool decided() const { return decided_; }
  int32_t selected_channel() const { return selected_channel_; }
  int32_t counter() const { return counter_; }
  int32_t frames() const { return frames_; }

 private:
  float SampleAt(int32_t index) const;

  std::string name_ = "AudioChannelFilter";
  void* buffer_ = nullptr;
  int32_t octets_ = 0;
  int32_t format_ = 2;
  int32_t frames_ = 0;
  int32_t channels_ = 0;
  bool decided_ = false;
  int32_t selected_channel_ = 0;
  int32_t counter_ = 0;
};

class StereoPhaseDetector {
 public:
  static constexpr float kInitialRatio = 0.25f;
  // Mean magnitude (per examined frame) a block must exceed to count.
  static constexpr int64_t kActiveMagnitude = 58;
  static constexpr int32_t kLatchBlocks = 30;
  static constexpr int32_t kRestartBlocks = 51;

  struct Sums {
    int64_t larger = 0;  // max(sum |L|, sum |R|)
    int64_t both = 0;    // sum |L + R|
  };

  // The verdict for one block of `n` interleaved int16 frames (`samples`
  // holds n x channels values): false for other than two channels, true for
  // good once latched. Only the first n / 4 frames are examined.
  bool Detect(const int16_t* samples, size_t n, size_t channels);
  // The sums Detect forms for a stereo block, counting the block the same
  // way but without latching or restarting.
  Sums Measure(const int16_t* samples, size_t n);
  // Back to the initial state (a new device is judged afresh).
  void Reset();

  bool latched() const { return latched_; }
  int32_t active_blocks() const { return active_blocks_; }
  int32_t anti_phase_blocks() const { return anti_phase_blocks_; }
  float ratio() const { return ratio_; }

 private:
  int32_t active_blocks_ = 0;
  int32_t anti_phase_blocks_ = 0;
  bool latched_ = false;
  float ratio_ = kInitialRatio;
};

}  // namespace nbr

#endif  // VOICE_SIGNAL_AUDIO_CHANNEL_FILTER_H_
