// The software video decoder over libavcodec: H.264 with FFmpeg's H.264
// decoder and VexoVC1 with its HEVC decoder, one encoded unit per decode
// call. FFmpeg decodes straight into pooled NBRVideoFrame memory through the
// decoder's own picture allocator, so a picture reaches the next node
// without a copy.
//
// Only 8-bit 4:2:0 pictures are taken: the pooled memory is laid out as
// I420, so any other format a stream announces is refused before libavcodec
// could write past the planes.
//
// Also the two software decoder sub-factories of the composite factory.
#ifndef VIDEO_DECODER_NBR_VIDEO_SW_FFMPEG_DECODER_H_
#define VIDEO_DECODER_NBR_VIDEO_SW_FFMPEG_DECODER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "video/decoder/nbr_video_decoder.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace nbr {

class NBRFramePool;

class NBRVideoSwFFmpegDecoder : public NBRVideoDecoder {
 public:
  // At most this many picture memories exist at once per decoder (FFmpeg's
  // references and downstream holders together).
  static constexpr int kPoolCapacity = 17;

  explicit NBRVideoSwFFmpegDecoder(uint32_t config);
  ~NBRVideoSwFFmpegDecoder() override;

  // 0 when the decoder is open; 2002 when FFmpeg lacks the decoder or cannot
  // open it (the decoder then stays without context).
  int32_t init(const NBRVideoDecoderSettings& settings) override;
  int32_t release() override;
  int32_t decode(const NBRBuffer* unit) override;
  NBRVideoDecoderInfo info() const override;

  uint32_t config() const { return config_; }
  bool in_error_state() const { return error_state_; }
  // Memories of the current pool (0 without a pool).
  uint64_t pool_created_count() const;

  // Whether a unit of codec type `codec` holds a reference picture, judged
  // by the NAL unit behind the first three-octet start code: H.264's
  // nal_ref_idc is non-zero; for VexoVC1 every type but the sub-layer
  // non-reference ones (even types below 16). No start code: reference.
  static bool IsReferenceUnit(uint8_t codec, const uint8_t* data, size_t size);

  // FFmpeg's get_buffer2: lays a pooled I420 frame under the picture.
  static int AllocatePicture(AVCodecContext* context,
                             AVFrame* frame,
                             int flags);
  // Free callback of the picture's buffer: deletes the pooled frame.
  static void ReleasePicture(void* opaque, uint8_t* data);

 private:
  int AllocatePictureImpl(AVCodecContext* context, AVFrame* frame);
  void ReportError(int32_t result);

  const uint32_t config_;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::unique_ptr<NBRFramePool> pool_;
  bool error_state_ = false;
  int32_t receive_failures_ = 0;
};

// Software H.264: 0x02050100 when FFmpeg has an H.264 decoder.
class NBRSwH264DecoderFactory : public NBRVideoDecoderFactoryInterface {
 public:
  std::vector<uint32_t> supported_configs() override;
  std::unique_ptr<NBRVideoDecoder> create(uint32_t config) override;
};

// Software VexoVC1: the own decoders (0x0b0b0101, screen content
// 0x0c0b0105) and FFmpeg's HEVC decoder (0x010b0101) when present.
class NBRSwVexoVC1DecoderFactory : public NBRVideoDecoderFactoryInterface {
 public:
  std::vector<uint32_t> supported_configs() override;
  std::unique_ptr<NBRVideoDecoder> create(uint32_t config) override;
};

}  // namespace nbr

#endif  // VIDEO_DECODER_NBR_VIDEO_SW_FFMPEG_DECODER_H_
