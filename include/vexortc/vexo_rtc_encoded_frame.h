// Encoded audio and video frames of the public API.
#ifndef VEXORTC_VEXO_RTC_ENCODED_FRAME_H_
#define VEXORTC_VEXO_RTC_ENCODED_FRAME_H_

#include <stddef.h>
#include <stdint.h>

#include "vexortc/vexo_rtc_export.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexortc {

// Called with the data pointer when the engine no longer needs the data.
typedef void (*FrameDataReleaseCallback)(void* data);

// Encoded data handed to a frame without copying.
struct EncodedFrameData {
  uint8_t* data = nullptr;
  size_t size = 0;
  FrameDataReleaseCallback release_callback = nullptr;
  void* reserved1 = nullptr;
  int64_t reserved2 = 0;
};

// One encoded audio frame, pushed by the application or handed to the
// encoded-frame observers. Frames from createEncodedAudioFrame belong to the
// caller, who deletes them. codecType: 1 Opus, 2 AAC, 0 other. The setters
// only record the value; pushExternalEncodedAudioFrame checks it.
class IEncodedAudioFrame {
 public:
  virtual ~IEncodedAudioFrame() {}
  // The codec (see above) and its setter.
  virtual int codecType() const = 0;
  virtual void setCodecType(int codec_type) = 0;
  // The sample rate in Hz and its setter.
  virtual int sampleRate() const = 0;
  virtual void setSampleRate(int sample_rate) = 0;
  // The channel count (1 or 2) and its setter.
  virtual int channel() const = 0;
  virtual void setChannel(int channel) = 0;
  // The presentation time in microseconds and its setter.
  virtual int64_t timestampUs() const = 0;
  virtual void setTimestampUs(int64_t timestamp_us) = 0;
  // A second view of the same timestamp; the setter takes 32 bits.
  virtual int64_t ptsUs() const = 0;
  virtual void setPtsUs(uint32_t pts_us) = 0;
  // The number of codec frames in the data and its setter.
  virtual int frameCount() const = 0;
  virtual void setFrameCount(int count) = 0;
  // The RTP clock rate of the codec and its setter.
  virtual int clockRate() const = 0;
  virtual void setClockRate(int clock_rate) = 0;
  // Hands the frame `data` without copying; its release_callback (may be
  // null) is called once the engine no longer uses the octets.
  virtual void setData(const EncodedFrameData& data) = 0;
  // The encoded octets and their length (null and 0 before setData).
  virtual uint8_t* data() const = 0;
  virtual size_t dataSize() const = 0;
};

// One encoded video frame, pushed by the application or handed to the
// encoded-frame observers. Frames from buildEncodedVideoFrame belong to the
// caller, who frees them with release().
// codecType: 1 H.264, 2 VexoVC1, 0 unknown. pictureType: 1 key, 2 predicted,
// 3 bidirectional, 0 unknown.
class IEncodedVideoFrame {
 public:
  // The codec (see above).
  virtual int codecType() const = 0;
  // The presentation and decoding times in microseconds.
  virtual int64_t timestampUs() const = 0;
  virtual int64_t timestampDtsUs() const = 0;
  // The picture size in pixels.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The picture type (see above).
  virtual int pictureType() const = 0;
  // The rotation in degrees (a VideoRotation value).
  virtual int rotation() const = 0;
  // The encoded octets and their length.
  virtual uint8_t* data() const = 0;
  virtual int dataSize() const = 0;
  // A new frame sharing this frame's data; the caller releases it.
  virtual IEncodedVideoFrame* shallowCopy() const = 0;
  // Frees a frame the caller owns; a frame lent to an observer must not be
  // released.
  virtual void release() = 0;

 protected:
  virtual ~IEncodedVideoFrame() {}
};

struct EncodedVideoFrameBuildInfo {
  int codecType = 1;
  int pictureType = 0;
  int rotation = 0;
  uint8_t* data = nullptr;
  int size = 0;
  int width = 0;
  int height = 0;
  int64_t timestampUs = 0;
  int64_t timestampDtsUs = 0;
  FrameDataReleaseCallback release_callback = nullptr;
};

}  // namespace vexortc

// A new, empty encoded audio frame owned by the caller (delete it).
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IEncodedAudioFrame*
createEncodedAudioFrame();
// A frame around the caller's encoded data; null when the codec or picture
// type is refused (the data then stays the caller's).
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IEncodedVideoFrame*
buildEncodedVideoFrame(const vexortc::EncodedVideoFrameBuildInfo& info);

// The hardware device context for video sources; null on this platform.
VEXO_RTC_EXTERN_C VEXO_RTC_API void* createHwDeviceContext();

#endif  // VEXORTC_VEXO_RTC_ENCODED_FRAME_H_
