// Encoded audio and video frames of the public API. Each wraps one
// media-engine unit; the push paths take the unit out, after which the frame
// answers 0 or null and ignores sets.
#ifndef ENGINE_FRAMES_VEXO_RTC_ENCODED_FRAME_H_
#define ENGINE_FRAMES_VEXO_RTC_ENCODED_FRAME_H_

#include <cstdint>
#include <memory>

#include "media_engine/framework/nbr_media_unit.h"
#include "vexortc/vexo_rtc_encoded_frame.h"

namespace vexo {

// Codec ids of the media engine's audio codecs.
constexpr int32_t kOpusCodecId = 10001;
constexpr int32_t kAacCodecId = 10004;

class EncodedAudioFrameImpl : public vexortc::IEncodedAudioFrame {
 public:
  EncodedAudioFrameImpl();
  explicit EncodedAudioFrameImpl(
      std::unique_ptr<nbr::NBREncodedAudioUnit> unit);
  ~EncodedAudioFrameImpl() override;

  std::unique_ptr<nbr::NBREncodedAudioUnit> TakeUnit() {
    return std::move(unit_);
  }

  int codecType() const override;
  void setCodecType(int codec_type) override;
  int sampleRate() const override;
  void setSampleRate(int sample_rate) override;
  int channel() const override;
  void setChannel(int channel) override;
  int64_t timestampUs() const override;
  void setTimestampUs(int64_t timestamp_us) override;
  int64_t ptsUs() const override;
  void setPtsUs(uint32_t pts_us) override;
  int frameCount() const override { return 1; }
  void setFrameCount(int) override {}
  int clockRate() const override { return 90000; }
  void setClockRate(int) override {}
  void setData(const vexortc::EncodedFrameData& data) override;
  uint8_t* data() const override;
  size_t dataSize() const override;

 private:
  bool has_unit() const { return unit_ && !unit_->empty(); }

  std::unique_ptr<nbr::NBREncodedAudioUnit> unit_;
};

class EncodedVideoFrameImpl : public vexortc::IEncodedVideoFrame {
 public:
  EncodedVideoFrameImpl();
  explicit EncodedVideoFrameImpl(
      std::unique_ptr<nbr::NBREncodedVideoUnit> unit);
  ~EncodedVideoFrameImpl() override;

  // Fills a frame from `info`; false (nothing of the caller's data is kept)
  // for a codec type other than 1 or 2 or a picture type outside 0 to 3.
  bool FillFromBuildInfo(const vexortc::EncodedVideoFrameBuildInfo& info);
  std::unique_ptr<nbr::NBREncodedVideoUnit> TakeUnit() {
    return std::move(unit_);
  }

  int codecType() const override;
  int64_t timestampUs() const override;
  int64_t timestampDtsUs() const override;
  int width() const override;
  int height() const override;
  int pictureType() const override;
  int rotation() const override;
  uint8_t* data() const override;
  int dataSize() const override;
  vexortc::IEncodedVideoFrame* shallowCopy() const override;
  void release() override { delete this; }

 private:
  bool has_unit() const { return unit_ && !unit_->empty(); }

  std::unique_ptr<nbr::NBREncodedVideoUnit> unit_;
};

}  // namespace vexo

#endif  // ENGINE_FRAMES_VEXO_RTC_ENCODED_FRAME_H_
