/*
 * CaptureDelayRing: delays raw capture frames by a whole number of 10 ms
 * frames. The pre-processor owns one and, on every capture frame that needs
 * it, calls DelayFrame() before the frame is loaded into the capture
 * VoiceAudioBuffer.
 *
 * The ring holds 17 slots of 960 interleaved int16 samples (one 48 kHz
 * stereo frame each), zero-filled at construction, so delays of 0 to 16
 * frames are possible and the first `delay` frames come out silent. Calls
 * with different delays share the ring; it advances once per accepted call,
 * so the delay counts calls, not time.
 *
 * A call it cannot serve leaves the frame and the ring untouched: a delay
 * above 16 (quietly: the caller may ask for one) and, logged once per ring,
 * a negative delay, a frame that is not int16, holds no samples, more than
 * 960 samples over all channels, or a rate or channel count a frame cannot
 * carry. Used by one thread (the pre-processor's capture path); nothing is
 * allocated after construction.
 */
#ifndef VOICE_COMMON_CAPTURE_DELAY_RING_H_
#define VOICE_COMMON_CAPTURE_DELAY_RING_H_

#include <stddef.h>
#include <stdint.h>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class CaptureDelayRing {
 public:
  static constexpr int16_t kSlotCount = 17;
  static constexpr int16_t kMaxDelay = 16;
  // Samples of one slot, all channels together.
  static constexpr size_t kSlotSamples = 960;

  CaptureDelayRing();
  CaptureDelayRing(const CaptureDelayRing&) = delete;
  CaptureDelayRing& operator=(const CaptureDelayRing&) = delete;
  ~CaptureDelayRing();

  // Stores the frame's samples and replaces them by those stored `delay`
  // accepted calls ago (silence while the ring has not seen that many);
  // then sets speech type normal, VAD activity active and timestamp 0.
  void DelayFrame(NBRAudioFrame* frame, int32_t delay);
  // The capture channel the statistics report; always 0.
  int32_t SelectedChannel() const { return selected_channel_; }

 private:
  // Logs the first refused call of this ring.
  void ReportRefused(const char* reason, size_t samples, int32_t delay);

  int32_t selected_channel_ = 0;
  int16_t slot_count_ = kSlotCount;
  int16_t max_delay_ = kMaxDelay;
  int16_t ring_[kSlotCount][kSlotSamples] = {};
  int16_t write_index_ = 0;
  bool refusal_logged_ = false;
};

}  // namespace nbr

#endif  // VOICE_COMMON_CAPTURE_DELAY_RING_H_
