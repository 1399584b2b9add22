// The default software H.264 encoder of the send side, over the OpenH264
// library: one spatial layer, optionally several temporal layers and
// long-term references, for camera and screen content. One encoded unit per
// input frame, its payload a StreamMemory from the encoder's own pool.
//
// The stock OpenH264 (Debian's 2.3.1) lacks a few inputs this encoder
// decides on: the boot hint of a forced key frame, the small-IDR request,
// fast motion estimation and the scene-change extension, and the LTR picture
// id and frame number of each encoded frame. The decisions are still made
// and logged; the library then codes a full IDR, runs its own scene-change
// detection, and, since no recovery request can be formed without the two
// LTR values, the encoder reports no LTR-recovery support and a request 5
// encodes a normal frame.
#ifndef VIDEO_ENCODER_NBR_VIDEO_OPENH264_ENCODER_H_
#define VIDEO_ENCODER_NBR_VIDEO_OPENH264_ENCODER_H_

#include <stdint.h>

#include <functional>
#include <memory>

#include "video/encoder/nbr_video_encoder.h"

class ISVCEncoder;
struct TagEncParamExt;

namespace nbr {

class StreamMemoryPool;

class NBRVideoOpenH264Encoder : public NBRVideoEncoder {
 public:
  explicit NBRVideoOpenH264Encoder(uint32_t codec_config);
  ~NBRVideoOpenH264Encoder() override;

  int32_t InitEncode(const VideoEncoderSettings& settings) override;
  int32_t Release() override;
  int32_t Encode(const NBRVideoFrame* frame, int32_t frame_type) override;
  int32_t SetRates(int32_t bitrate_bps, int32_t framerate) override;
  int32_t SetQp(int32_t qp_min, int32_t qp_max) override;
  void GetEncoderInfo(VideoEncoderInfo* info) override;
  void OnBootKeyFrame() override;
  int32_t SetParameter(int32_t id, const void* value, int32_t count) override;

  // The library parameters for the settings, applied over the library's
  // defaults already in `params`.
  static void ApplySettings(const VideoEncoderSettings& settings,
                            bool high_profile,
                            bool large_picture_fme,
                            TagEncParamExt* params);

  // Whether the last forced key frame was decided to be a small one.
  bool last_small_idr_decision() const { return small_idr_request_; }
  // Clock of the small-IDR rule (steady milliseconds); tests replace it.
  void set_clock_for_testing(std::function<int64_t()> now_ms) {
    now_ms_ = std::move(now_ms);
  }

 private:
  void ForceKeyFrame();
  bool GatherOutput(const void* bitstream_info, NBRBuffer* unit);

  const uint32_t codec_config_;
  const bool high_profile_;
  ISVCEncoder* encoder_ = nullptr;
  std::unique_ptr<StreamMemoryPool> pool_;
  VideoEncoderSettings settings_;
  bool initialized_ = false;
  bool boot_key_frame_hint_ = false;
  bool first_frame_done_ = false;
  bool small_idr_request_ = false;
  float small_idr_value_ = 0.0f;
  int64_t last_small_idr_check_ms_ = 0;
  int32_t ltr_picture_id_ = -1;
  int32_t ltr_frame_number_ = -1;
  bool ltr_recovery_pending_ = false;
  bool large_picture_fme_ = false;
  std::function<int64_t()> now_ms_;
};

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_OPENH264_ENCODER_H_
