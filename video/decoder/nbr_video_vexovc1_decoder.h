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

// The decoder library's printf-style log callback (user data, level,
// format, arguments).
using NBRVexoVC1LogCallback = void (*)(void* user,
                                       int32_t level,
                                       const char* fmt,
                                       ...);

// The entry points of one decoder variant, with the variant's accepted
// codec type, texts and log bridge.
struct NBRVexoVC1DecoderApi {
  uint8_t codec_type;
  const char* init_failure;
  const char* implementation_name;
  NBRVexoVC1LogCallback log_bridge;
  INTERFACE_VC1_PARAM* (*param_new)();
  void (*param_free)(INTERFACE_VC1_PARAM*);
  void (*param_set_wpp)(INTERFACE_VC1_PARAM*, int32_t, int32_t);
  void (*param_set_frame_parallel)(INTERFACE_VC1_PARAM*, int32_t, int32_t);
  vexovc1::DecContext* (*dec_open)(const INTERFACE_VC1_PARAM*);
  int32_t (*dec_decode)(vexovc1::DecContext*,
                        const INTERFACE_VC1_KQPACKET*,
                        INTERFACE_KQFRAME*);
  void (*dec_close)(vexovc1::DecContext*);
  INTERFACE_VC1_KQPACKET* (*packet_new)();
  void (*packet_free)(INTERFACE_VC1_KQPACKET*);
  void (*packet_set)(INTERFACE_VC1_KQPACKET*,
                     const uint8_t*,
                     int32_t,
                     int32_t,
                     int64_t,
                     int64_t,
                     float);
  INTERFACE_KQFRAME* (*frame_new)();
  void (*frame_free)(INTERFACE_KQFRAME*);
  int32_t (*frame_is_ready)(const INTERFACE_KQFRAME*);
  void (*frame_get_info)(const INTERFACE_KQFRAME*,
                         int32_t*,
                         int32_t*,
                         int64_t*);
  int32_t (*frame_get_props)(const INTERFACE_KQFRAME*,
                             int32_t*,
                             int32_t*,
                             int64_t*,
                             int64_t*,
                             int32_t*,
                             int32_t*,
                             int32_t*,
                             int32_t*,
                             int32_t*,
                             int32_t*);
  void (*frame_get_planes)(const INTERFACE_KQFRAME*,
                           int32_t[4],
                           int32_t[4],
                           uint8_t* [4]);
  void (*set_log_callback)(NBRVexoVC1LogCallback);
};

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

}  // namespace nbr

#endif  // VIDEO_DECODER_NBR_VIDEO_VEXOVC1_DECODER_H_
