// The second software H.264 encoder, over libx264, always in low-latency
// mode: the "ultrafast" preset with the "zerolatency" tune, average-bitrate
// rate control capped by a VBV. One encoded unit per input frame; SEI units
// from the library are dropped, SPS and PPS come before every key frame.
//
// The stock libx264 (Debian's 0.164) has no variable-frame-rate marker that
// avoids the frame of delay of variable-frame-rate input and writes back an
// acknowledgement. The availability probe therefore opens an encoder with
// this wrapper's own parameters at a small size and accepts the library when
// that succeeds and the library delays no frame; the encoder runs with
// variable-frame-rate input off (rate control by the frame rate, timestamps
// passed through unchanged).
#ifndef VIDEO_ENCODER_NBR_VIDEO_X264_ENCODER_H_
#define VIDEO_ENCODER_NBR_VIDEO_X264_ENCODER_H_

#include <stdint.h>

#include <memory>

#include "video/encoder/nbr_video_encoder.h"

struct x264_t;
struct x264_param_t;
struct x264_picture_t;

namespace nbr {

class StreamMemoryPool;

class NBRVideoX264Encoder : public NBRVideoEncoder {
 public:
  explicit NBRVideoX264Encoder(uint32_t codec_config);
  ~NBRVideoX264Encoder() override;

  // Whether the library is usable; probed once per process.
  static bool Probe();

  int32_t InitEncode(const VideoEncoderSettings& settings) override;
  int32_t Release() override;
  int32_t Encode(const NBRVideoFrame* frame, int32_t frame_type) override;
  int32_t SetRates(int32_t bitrate_bps, int32_t framerate) override;
  void GetEncoderInfo(VideoEncoderInfo* info) override;
  int32_t SetParameter(int32_t id, const void* value, int32_t count) override;

  // Fills `param` for the settings (the library's defaults first).
  static bool FillParams(const VideoEncoderSettings& settings,
                         x264_param_t* param);
  // The library's parameter record while initialised; null otherwise.
  const x264_param_t* params() const { return param_.get(); }

 private:
  struct ParamDeleter {
    void operator()(x264_param_t* p) const;
  };
  struct PictureDeleter {
    void operator()(x264_picture_t* p) const;
  };
  bool GatherOutput(const void* nals,
                    int nal_count,
                    const x264_picture_t& out_picture,
                    NBRBuffer* unit);

  const uint32_t codec_config_;
  x264_t* encoder_ = nullptr;
  std::unique_ptr<x264_param_t, ParamDeleter> param_;
  std::unique_ptr<x264_picture_t, PictureDeleter> picture_;
  std::unique_ptr<StreamMemoryPool> pool_;
  VideoEncoderSettings settings_;
  bool initialized_ = false;
};

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_VIDEO_X264_ENCODER_H_
