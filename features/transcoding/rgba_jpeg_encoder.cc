#include "features/transcoding/rgba_jpeg_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}
#include <libyuv/convert_from_argb.h>

#include "base/engine/engine_log.h"

namespace vexo {
namespace rgba_jpeg_encoder {

// Compression factor 1 is the encoder's finest quantiser, 0 its coarsest.
int QuantiserOf(float quality) {
  const float factor = std::clamp(quality, 0.0f, 1.0f);
  return static_cast<int>(std::lround(2.0f + (1.0f - factor) * 29.0f));
}

struct CodecDeleter {
  void operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
  }
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// The JPEG octets, or an empty packet pointer on failure.
std::unique_ptr<AVPacket, CodecDeleter> Encode(const uint8_t* pixels,
                                               int width,
                                               int height,
                                               float quality) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!codec)
    return nullptr;
  std::unique_ptr<AVCodecContext, CodecDeleter> context(
      avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, CodecDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, CodecDeleter> packet(av_packet_alloc());
  if (!context || !frame || !packet)
    return nullptr;
  context->width = width;
  context->height = height;
  context->pix_fmt = AV_PIX_FMT_YUVJ420P;
  context->color_range = AVCOL_RANGE_JPEG;
  context->time_base = AVRational{1, 25};
  context->flags |= AV_CODEC_FLAG_QSCALE;
  context->global_quality = FF_QP2LAMBDA * QuantiserOf(quality);
  if (avcodec_open2(context.get(), codec, nullptr) < 0)
    return nullptr;
  frame->format = context->pix_fmt;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame.get(), 0) < 0)
    return nullptr;
  frame->quality = context->global_quality;
  frame->pts = 0;
  // libyuv names formats by the little-endian word, so red, green, blue,
  // alpha octets are its "ABGR".
  if (libyuv::ABGRToJ420(pixels, width * 4, frame->data[0], frame->linesize[0],
                         frame->data[1], frame->linesize[1], frame->data[2],
                         frame->linesize[2], width, height) != 0)
    return nullptr;
  if (avcodec_send_frame(context.get(), frame.get()) < 0 ||
      avcodec_send_frame(context.get(), nullptr) < 0 ||
      avcodec_receive_packet(context.get(), packet.get()) < 0)
    return nullptr;
  return packet;
}

}  // namespace rgba_jpeg_encoder

void EncodeRgbaToJpeg(const uint8_t* pixels,
                      int width,
                      int height,
                      uint8_t* out,
                      int* capacity,
                      float quality) {
  if (!capacity)
    return;
  if (!pixels || !out || width <= 0 || height <= 0 ||
      static_cast<int64_t>(width) * 4 * height > INT32_MAX) {
    *capacity = 0;
    return;
  }
  auto packet = rgba_jpeg_encoder::Encode(pixels, width, height, quality);
  if (!packet || packet->size <= 0 || packet->size > *capacity) {
    if (!packet) {
      VEXO_ENGINE_LOG(kEngineLogWarning, "Transcode")
          << "EncodeRgbaToJpeg failed for " << width << "x" << height;
    }
    *capacity = 0;
    return;
  }
  std::memcpy(out, packet->data, static_cast<size_t>(packet->size));
  *capacity = packet->size;
}

}  // namespace vexo
