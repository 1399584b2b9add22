#include "media_engine/video_frame/nbr_image_loader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/base64.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/logging.h"
#include "libyuv/convert_argb.h"
#include "libyuv/planar_functions.h"
#include "libyuv/scale.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

namespace {

int32_t ChromaSize(int32_t n) {
  return (n + 1) / 2;
}

int32_t I420Size(int32_t w, int32_t h) {
  return w * h + 2 * ChromaSize(w) * ChromaSize(h);
}

struct SwsContextFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

}  // namespace

void NBRApplyCircleMask(uint8_t* buffer,
                        int32_t width,
                        int32_t height,
                        uint8_t fill_y,
                        uint8_t fill_u,
                        uint8_t fill_v) {
  if (!buffer || width < 1 || height < 1)
    return;
  const int64_t r = width / 2;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int64_t dx = r - x;
      const int64_t dy = r - y;
      if (dx * dx + dy * dy > r * r)
        buffer[static_cast<size_t>(y) * width + x] = fill_y;
    }
  }
  if (width <= 1 || height <= 1)
    return;
  const int32_t cw = ChromaSize(width);
  const int32_t ch = ChromaSize(height);
  uint8_t* u = buffer + static_cast<size_t>(width) * height;
  uint8_t* v = u + static_cast<size_t>(cw) * ch;
  const int64_t rc = width / 4;
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      const int64_t dx = rc - x;
      const int64_t dy = rc - y;
      if (dx * dx + dy * dy > rc * rc) {
        u[static_cast<size_t>(y) * cw + x] = fill_u;
        v[static_cast<size_t>(y) * cw + x] = fill_v;
      }
    }
  }
}

NBRImageLoader::NBRImageLoader(NBRImageLoaderOptions options)
    : options_(options) {
  output_pixel_format_ =
      options_.output_format == 1 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV420P;
  const AVCodecID id = options_.image_format == 0   ? AV_CODEC_ID_PNG
                       : options_.image_format == 1 ? AV_CODEC_ID_MJPEG
                                                    : AV_CODEC_ID_GIF;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) {
    RTC_LOG(LS_ERROR) << "find decoder error: " << options_.image_format;
    return;
  }
  codec_context_ = avcodec_alloc_context3(codec);
  if (!codec_context_) {
    RTC_LOG(LS_ERROR) << "can not alloc context";
    return;
  }
  if (avcodec_open2(codec_context_, codec, nullptr) < 0) {
    RTC_LOG(LS_ERROR) << "cannot open software codec!";
    return;
  }
  packet_ = av_packet_alloc();
  decoded_ = av_frame_alloc();
  converted_ = av_frame_alloc();
  if (!packet_ || !decoded_ || !converted_) {
    RTC_LOG(LS_ERROR) << "av_frame_alloc ERROR";
    return;
  }
  status_ = 0;
}

NBRImageLoader::~NBRImageLoader() {
  release();
}

void NBRImageLoader::release() {
  status_ = -1;
  av_frame_free(&decoded_);
  av_frame_free(&converted_);
  av_packet_free(&packet_);
  avcodec_free_context(&codec_context_);
}

int32_t NBRImageLoader::DecodePicture(const uint8_t* octets, int32_t size) {
  // The decoder reads up to the padding past the end.
  std::vector<uint8_t> padded(
      static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  memcpy(padded.data(), octets, static_cast<size_t>(size));
  av_packet_unref(packet_);
  packet_->data = padded.data();
  packet_->size = size;
  int ret = avcodec_send_packet(codec_context_, packet_);
  packet_->data = nullptr;
  packet_->size = 0;
  if (ret < 0) {
    RTC_LOG(LS_ERROR) << "error while decoding frame";
    return -1;
  }
  ret = avcodec_receive_frame(codec_context_, decoded_);
  if (ret == AVERROR(EAGAIN)) {
    // Some decoders hand the picture out only when drained.
    avcodec_send_packet(codec_context_, nullptr);
    ret = avcodec_receive_frame(codec_context_, decoded_);
  }
  if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
    return -1;  // the input ended without a picture
  if (ret < 0) {
    RTC_LOG(LS_ERROR) << "error while decoding frame";
    return -1;
  }
  return 0;
}

int32_t NBRImageLoader::decode(const uint8_t* data,
                               int32_t size,
                               int32_t* out_width,
                               int32_t* out_height,
                               uint8_t** out_buffer,
                               int32_t* out_size,
                               uint8_t fill_y,
                               uint8_t fill_u,
                               uint8_t fill_v) {
  if (status_ != 0) {
    RTC_LOG(LS_ERROR) << "init decoder error!";
    return -1;
  }
  if (!data || size <= 0 || !out_width || !out_height || !out_buffer ||
      !out_size) {
    RTC_LOG(LS_ERROR) << "decode_with_data with invalid arguments";
    return -1;
  }
  std::vector<uint8_t> base64_copy;
  const uint8_t* octets = data;
  int32_t octet_count = size;
  if (options_.data_kind == 0) {
    // av_base64_decode reads a terminated text.
    std::string text(reinterpret_cast<const char*>(data),
                     static_cast<size_t>(size));
    base64_copy.resize(static_cast<size_t>(size));
    const int decoded =
        av_base64_decode(base64_copy.data(), text.c_str(), size);
    if (decoded < 1)
      return -1;
    octets = base64_copy.data();
    octet_count = decoded;
  } else if (options_.data_kind != 1) {
    RTC_LOG(LS_ERROR) << "decode_with_data with invalid data type: "
                      << options_.data_kind;
    return -1;
  }
  if (DecodePicture(octets, octet_count) != 0)
    return -1;

  const int32_t w = decoded_->width;
  const int32_t h = decoded_->height;
  if (w <= 0 || h <= 0)
    return -1;
  const int32_t W = options_.target_width ? options_.target_width : w;
  const int32_t H = options_.target_height ? options_.target_height : h;
  if (W <= 0 || H <= 0 || W > 16384 || H > 16384) {
    RTC_LOG(LS_ERROR) << "invalid target size " << W << " * " << H;
    return -1;
  }
  int32_t result;
  if (w % 2 == 0 && h % 2 == 0 &&
      static_cast<int64_t>(w) * H != static_cast<int64_t>(W) * h &&
      options_.crop) {
    result = CropPath(w, h, W, H, out_buffer, out_size);
  } else {
    result =
        ScalePath(w, h, W, H, out_buffer, out_size, fill_y, fill_u, fill_v);
  }
  if (result == 0) {
    *out_width = W;
    *out_height = H;
  }
  return result;
}

int32_t NBRImageLoader::CropPath(int32_t w,
                                 int32_t h,
                                 int32_t W,
                                 int32_t H,
                                 uint8_t** out,
                                 int32_t* out_size) {
  std::unique_ptr<SwsContext, SwsContextFree> scaler(sws_getContext(
      w, h, static_cast<AVPixelFormat>(decoded_->format), w, h,
      AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler) {
    RTC_LOG(LS_ERROR) << "unsupport pixel format.";
    return -1;
  }
  std::vector<uint8_t> i420(static_cast<size_t>(I420Size(w, h)));
  uint8_t* planes[4] = {i420.data(), i420.data() + w * h,
                        i420.data() + w * h + (w / 2) * (h / 2), nullptr};
  int strides[4] = {w, w / 2, w / 2, 0};
  sws_scale(scaler.get(), decoded_->data, decoded_->linesize, 0, h, planes,
            strides);

  std::unique_ptr<NBRVideoFrame> frame = NBRVideoFrame::CreateI420(w, h);
  if (check_input_video_frame("image_loader", frame.get(), true) !=
      kVideoFrameCheckOk) {
    RTC_LOG(LS_ERROR) << "fail to create i420 frame";
    return -1;
  }
  libyuv::I420Copy(planes[0], strides[0], planes[1], strides[1], planes[2],
                   strides[2], frame->plane_data(0), frame->stride(0),
                   frame->plane_data(1), frame->stride(1), frame->plane_data(2),
                   frame->stride(2), w, h);
  // Crop to the target's aspect ratio (centred), then scale.
  std::unique_ptr<NBRVideoFrame> cropped =
      frame->CropAndScale(W, H, kScaleModeCropFill, nullptr, 3);
  if (!cropped) {
    RTC_LOG(LS_ERROR) << "fail to crop and scale frame";
    return -1;
  }
  if (options_.output_format == 1) {
    RTC_LOG(LS_INFO) << "Target is rgba";
    const int32_t bytes = W * H * 4;
    auto* buffer = new uint8_t[bytes]();
    libyuv::I420ToABGR(cropped->plane_data(0), cropped->stride(0),
                       cropped->plane_data(1), cropped->stride(1),
                       cropped->plane_data(2), cropped->stride(2), buffer,
                       W * 4, W, H);
    *out = buffer;
    *out_size = bytes;
    return 0;
  }
  RTC_LOG(LS_INFO) << "Target is i420";
  const int32_t bytes = I420Size(W, H);
  auto* buffer = new uint8_t[bytes]();
  const int32_t cw = ChromaSize(W);
  const int32_t ch = ChromaSize(H);
  libyuv::I420Copy(cropped->plane_data(0), cropped->stride(0),
                   cropped->plane_data(1), cropped->stride(1),
                   cropped->plane_data(2), cropped->stride(2), buffer, W,
                   buffer + W * H, cw, buffer + W * H + cw * ch, cw, W, H);
  *out = buffer;
  *out_size = bytes;
  return 0;
}

int32_t NBRImageLoader::ScalePath(int32_t w,
                                  int32_t h,
                                  int32_t W,
                                  int32_t H,
                                  uint8_t** out,
                                  int32_t* out_size,
                                  uint8_t fill_y,
                                  uint8_t fill_u,
                                  uint8_t fill_v) {
  if (w % 2 != 0 || h % 2 != 0) {
    RTC_LOG(LS_INFO) << "origin resolution " << w << " * " << h << ", pixfmt "
                     << decoded_->format;
  }
  const AVPixelFormat target = static_cast<AVPixelFormat>(output_pixel_format_);
  std::unique_ptr<SwsContext, SwsContextFree> scaler(
      sws_getContext(w, h, static_cast<AVPixelFormat>(decoded_->format), W, H,
                     target, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler) {
    RTC_LOG(LS_ERROR) << "unsupport pixel format.";
    return -1;
  }
  av_frame_unref(converted_);
  converted_->format = target;
  converted_->width = W;
  converted_->height = H;
  if (av_frame_get_buffer(converted_, 0) < 0) {
    RTC_LOG(LS_ERROR) << "av_frame_alloc ERROR";
    return -1;
  }
  sws_scale(scaler.get(), decoded_->data, decoded_->linesize, 0, h,
            converted_->data, converted_->linesize);

  if (target == AV_PIX_FMT_RGBA) {
    RTC_LOG(LS_INFO) << "target is rgba";
    const int32_t bytes = W * H * 4;
    auto* buffer = new uint8_t[bytes]();
    for (int32_t row = 0; row < H; ++row) {
      memcpy(buffer + static_cast<size_t>(row) * W * 4,
             converted_->data[0] +
                 static_cast<size_t>(row) * converted_->linesize[0],
             static_cast<size_t>(W) * 4);
    }
    *out = buffer;
    *out_size = bytes;
    return 0;
  }
  if (target != AV_PIX_FMT_YUV420P) {
    RTC_LOG(LS_ERROR) << "unsupport pixel format.";
    return -1;
  }
  RTC_LOG(LS_INFO) << "Target is i420";
  const int32_t bytes = I420Size(W, H);
  const int32_t cw = ChromaSize(W);
  const int32_t ch = ChromaSize(H);
  auto* buffer = new uint8_t[bytes]();
  // Rows copied by line size: the scaled planes may be padded.
  libyuv::I420Copy(converted_->data[0], converted_->linesize[0],
                   converted_->data[1], converted_->linesize[1],
                   converted_->data[2], converted_->linesize[2], buffer, W,
                   buffer + W * H, cw, buffer + W * H + cw * ch, cw, W, H);
  if (!options_.circle) {
    *out = buffer;
    *out_size = bytes;
    return 0;
  }
  RTC_LOG(LS_INFO) << "Target set circled";
  NBRApplyCircleMask(buffer, W, H, fill_y, fill_u, fill_v);
  auto* circled = new uint8_t[bytes]();
  libyuv::I420Scale(buffer, W, buffer + W * H, cw, buffer + W * H + cw * ch, cw,
                    W, H, circled, W, circled + W * H, cw,
                    circled + W * H + cw * ch, cw, W, H, libyuv::kFilterBox);
  delete[] buffer;
  *out = circled;
  *out_size = bytes;
  return 0;
}

}  // namespace nbr
