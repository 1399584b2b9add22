// Raw audio frames of the public API.
#ifndef VEXORTC_VEXO_RTC_AUDIO_FRAME_H_
#define VEXORTC_VEXO_RTC_AUDIO_FRAME_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_export.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexortc {

// Interleaved PCM samples with their format. Frames returned by
// buildAudioFrame belong to the caller, who frees them with release().
class IAudioFrame {
 public:
  // The capture or build time in microseconds (0 for an empty frame).
  virtual int64_t timestampUs() const = 0;
  // 8000, 16000, 32000, 44100 or 48000 Hz (48000 for an empty frame or an
  // unusual rate).
  virtual int sampleRate() const = 0;
  // 1 or 2 (1 for an empty frame).
  virtual int channel() const = 0;
  // The interleaved 16-bit samples, writable by an audio processor; null
  // for an empty frame.
  virtual uint8_t* data() const = 0;
  // The length of data() in octets; 0 for an empty frame.
  virtual int dataSize() const = 0;
  // Always 0 for the frames of this engine.
  virtual int frameType() const = 0;
  // Frees a frame of buildAudioFrame; frames lent to an observer or a
  // processor must not be released.
  virtual void release() = 0;
  // True for an empty frame or one the audio engine did not mark as
  // carrying sound; always false for a frame that refers to the caller's
  // data (deep_copy false).
  virtual bool isMuted() const = 0;

 protected:
  virtual ~IAudioFrame() {}
};

// What buildAudioFrame makes a frame from.
struct AudioFrameBuilder {
  int sample_rate = 48000;
  int channel = 1;
  int64_t timestamp_us = 0;
  uint8_t* data = nullptr;
  // Octets at `data`: 0 to 1920000.
  int64_t data_size = 0;
  // true: the samples are copied into the frame. false: the frame refers to
  // `data`, which must stay valid and unchanged while the frame is used.
  bool deep_copy = true;
};

}  // namespace vexortc

// Builds a frame from `builder`; null (and one log line) when the frame
// cannot be made: a null builder, a data_size below 0 or above 1920000
// octets (10 s of 48 kHz stereo 16-bit samples), or a data_size above 0
// with null data.
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IAudioFrame* buildAudioFrame(
    const vexortc::AudioFrameBuilder* builder);

#endif  // VEXORTC_VEXO_RTC_AUDIO_FRAME_H_
