// The software decoders of the system's own VexoVC1 codec:
// NBRVideoVexoVC1Decoder (codec type 1, the normal entry points) and
// NBRVideoVexoVC1SccDecoder (codec type 5, the screen-content entry points).
// Both decode one unit per call on the caller's thread (WPP workers finish
// inside the call) and copy each picture into a pooled I420 frame. The decoder
// library refuses streams that are not 8-bit 4:2:0; a picture that still
// reports another layout is refused here too.
#ifndef VIDEO_DECODER_NBR_VIDEO_VEXOVC1_DECODER_H_
#define VIDEO_DECODER_NBR_VIDEO_VEXOVC1_DECODER_H_

#include <stdint.h>

#include <memory>

#include "video/decoder/nbr_video_decoder.h"

struct INTERFACE_KQFRAME;
struct INTERFACE_VC1_KQPACKET;
struct INTERFACE_VC1_PARAM;
namespace vexovc1 {
struct DecContext;
}

namespace nbr {

class NBRFramePool;

// The entry points of one decoder variant.
struct NBRVexoVC1DecoderApi;

// The behaviour both variants share; the variant's API, accepted codec type
// and texts come from the subclass.
class NBRVideoVexoVC1DecoderBase : public NBRVideoDecoder {
 public:
  static constexpr int kPoolCapacity = 10;

  ~NBRVideoVexoVC1DecoderBase() override;

  int32_t init(const NBRVideoDecoderSettings& settings) override;
  int32_t release() override;
  int32_t decode(const NBRBuffer* unit) override;
  NBRVideoDecoderInfo info() const override;

  uint32_t config() const { return config_; }
  bool initialized() const { return initialized_; }
  // WPP setting of the last open (for logs and tests).
  int32_t wpp_threads() const { return wpp_threads_; }

 protected:
  NBRVideoVexoVC1DecoderBase(uint32_t config, const NBRVexoVC1DecoderApi* api);

 private:
  const uint32_t config_;
  const NBRVexoVC1DecoderApi* const api_;
  bool initialized_ = false;
  vexovc1::DecContext* handle_ = nullptr;
  INTERFACE_KQFRAME* output_ = nullptr;
  std::unique_ptr<NBRFramePool> pool_;
  int32_t pool_width_ = 0;
  int32_t pool_height_ = 0;
  int32_t wpp_threads_ = 0;
};

class NBRVideoVexoVC1Decoder : public NBRVideoVexoVC1DecoderBase {
 public:
  explicit NBRVideoVexoVC1Decoder(uint32_t config);
};

class NBRVideoVexoVC1SccDecoder : public NBRVideoVexoVC1DecoderBase {
 public:
  explicit NBRVideoVexoVC1SccDecoder(uint32_t config);
};

}  // namespace nbr

#endif  // VIDEO_DECODER_NBR_VIDEO_VEXOVC1_DECODER_H_
