#include "video/decoder/nbr_video_sw_ffmpeg_decoder.h"

#include <string.h>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/decoder/nbr_video_vexovc1_decoder.h"
#include "video/decoder/nbr_video_vexovc1scc_decoder.h"
#include "video/nbr_h264_bitstream_parser.h"

namespace nbr {

namespace {

using FFmpegConfigWord = NBRDecoderConfigWord;

constexpr uint32_t kSwH264High = 0x02050100;
constexpr uint32_t kSwVexoVC1Main = 0x0b0b0101;
constexpr uint32_t kSwVexoVC1Scc = 0x0c0b0105;
constexpr uint32_t kSwVexoVC1FFmpeg = 0x010b0101;

// The layout of the pooled I420 memory (the CPU frame helper's): planes
// start on the alignment (at least this, and at least what the CPU's SIMD
// needs), the luma stride is a multiple of twice it and the chroma strides a
// multiple of it.
constexpr int64_t kPoolAlignment = 64;

int64_t AlignUpFFmpegPool(int64_t v, int64_t a) {
  return (v + a - 1) / a * a;
}

// Octets of one pooled block: the helper's I420 size at `a` plus room
// behind the last plane for the decoder's SIMD reads past a plane end.
uint64_t FFmpegPoolBlockSize(int32_t w, int32_t h, int64_t a) {
  const int64_t luma_stride = AlignUpFFmpegPool(w, 2 * a);
  const int64_t chroma_stride = AlignUpFFmpegPool((w + 1) / 2, a);
  const int64_t size =
      a - 1 + luma_stride * h + 2 * chroma_stride * ((h + 1) / 2);
  return static_cast<uint64_t>(size + 2 * luma_stride + 256);
}

bool IsAcceptedPixelFormat(int format) {
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

const char* PixelFormatName(int format) {
  const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
  return name ? name : "unknown";
}

}  // namespace

NBRVideoSwFFmpegDecoder::NBRVideoSwFFmpegDecoder(uint32_t config)
    : config_(config) {}

NBRVideoSwFFmpegDecoder::~NBRVideoSwFFmpegDecoder() {
  release();
  av_packet_free(&packet_);
  pool_.reset();
}

uint64_t NBRVideoSwFFmpegDecoder::pool_created_count() const {
  return pool_ ? pool_->created_count() : 0;
}

int32_t NBRVideoSwFFmpegDecoder::init(const NBRVideoDecoderSettings& settings) {
  const int64_t start_ns = SteadyNowNs();
  const int32_t released = release();
  if (released != 0)
    return released;
  avcodec_free_context(&context_);
  const AVCodecID codec_id =
      FFmpegConfigWord::Codec(config_) == FFmpegConfigWord::kCodecVexoVC1
          ? AV_CODEC_ID_HEVC
          : AV_CODEC_ID_H264;
  context_ = avcodec_alloc_context3(nullptr);
  if (context_ == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "FFmpeg H.264 decoder not found.";
    return kDecodeCreateFailed;
  }
  context_->codec_type = AVMEDIA_TYPE_VIDEO;
  context_->codec_id = codec_id;
  context_->pix_fmt = AV_PIX_FMT_YUV420P;
  context_->extradata = nullptr;
  context_->extradata_size = 0;
  context_->thread_count = settings.thread_count;
  context_->thread_type = FF_THREAD_SLICE;
  context_->get_buffer2 = &NBRVideoSwFFmpegDecoder::AllocatePicture;
  context_->opaque = this;

  const AVCodec* codec = avcodec_find_decoder(codec_id);
  if (codec == nullptr || avcodec_open2(context_, codec, nullptr) < 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "FFmpeg H.264 decoder not found.";
    release();
    // The owner replaces a decoder that cannot open at once.
    return kDecodeCreateFailed;
  }
  av_frame_free(&frame_);
  frame_ = av_frame_alloc();
  if (packet_ == nullptr)
    packet_ = av_packet_alloc();
  if (frame_ == nullptr || packet_ == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "FFmpeg H.264 decoder not found.";
    release();
    return kDecodeCreateFailed;
  }
  const int64_t now_ns = SteadyNowNs();
  set_init_time_ms(now_ns / 1000000 - start_ns / 1000000);
  return 0;
}

int32_t NBRVideoSwFFmpegDecoder::release() {
  // Freeing the context drops FFmpeg's picture references; their free
  // callbacks delete the pooled frames.
  avcodec_free_context(&context_);
  av_frame_free(&frame_);
  return 0;
}

NBRVideoDecoderInfo NBRVideoSwFFmpegDecoder::info() const {
  NBRVideoDecoderInfo info;
  info.is_hardware = false;
  info.implementation_name = "FFmpeg";
  info.aux_flag = false;
  info.reorder_hint = 1;
  return info;
}

void NBRVideoSwFFmpegDecoder::ReportError(int32_t result) {
  if (callback() != nullptr)
    callback()->on_decode_error(result);
}

int NBRVideoSwFFmpegDecoder::AllocatePicture(AVCodecContext* context,
                                             AVFrame* frame,
                                             int flags) {
  (void)flags;
  auto* self = static_cast<NBRVideoSwFFmpegDecoder*>(context->opaque);
  if (self == nullptr)
    return AVERROR(EINVAL);
  return self->AllocatePictureImpl(context, frame);
}

int NBRVideoSwFFmpegDecoder::AllocatePictureImpl(AVCodecContext* context,
                                                 AVFrame* frame) {
  // The pooled memory is laid out as I420: a stream that decodes to another
  // format (4:2:2, 4:4:4, more than 8 bits) would be written past the planes.
  if (!IsAcceptedPixelFormat(frame->format)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "unsupported decoded pixel format "
                                  << PixelFormatName(frame->format);
    ReportError(kDecodeLibraryError);
    return AVERROR(EINVAL);
  }
  int w = frame->width;
  int h = frame->height;
  int linesize_align[AV_NUM_DATA_POINTERS] = {};
  avcodec_align_dimensions2(context, &w, &h, linesize_align);
  const int check = av_image_check_size(static_cast<unsigned>(w),
                                        static_cast<unsigned>(h), 0, nullptr);
  if (check < 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Invalid picture size " << w << "x" << h;
    ReportError(kDecodeLibraryError);
    return check;
  }

  auto picture = std::make_unique<NBRVideoFrame>(kPixelFormatI420);
  if (!pool_ || pool_->width() != w || pool_->height() != h) {
    const int32_t alignment = static_cast<int32_t>(std::max<int64_t>(
        kPoolAlignment, static_cast<int64_t>(av_cpu_max_align())));
    auto pool = std::make_unique<NBRFramePool>(0, kPoolCapacity, kMemoryTypeCpu,
                                               kPixelFormatI420, w, h,
                                               alignment, nullptr);
    const uint64_t block_size = FFmpegPoolBlockSize(w, h, alignment);
    pool->set_factory([block_size]() -> std::unique_ptr<NBRMemory> {
      auto block = std::make_unique<NBRCpuMemory>(block_size);
      if (block->mutable_data() == nullptr)
        return nullptr;
      block->set_size(block_size);
      return block;
    });
    pool_ = std::move(pool);
  }
  picture->set_width(w);
  picture->set_height(h);
  NBRVideoFrame::allocate_memory(picture.get(), kMemoryTypeCpu, pool_.get());

  bool aligned = picture->plane_data(0) != nullptr;
  const uintptr_t max_align =
      static_cast<uintptr_t>(std::max<size_t>(1, av_cpu_max_align()));
  for (int i = 0; aligned && i < 3; ++i) {
    const int stride_align = linesize_align[i] > 0 ? linesize_align[i] : 1;
    aligned =
        picture->plane_data(i) != nullptr &&
        reinterpret_cast<uintptr_t>(picture->plane_data(i)) % max_align == 0 &&
        picture->stride(i) % stride_align == 0;
  }
  if (picture->first_memory() && aligned) {
    picture->clear_planes();
    frame->format = context->pix_fmt;
    frame->reordered_opaque = context->reordered_opaque;
    for (int i = 0; i < 3; ++i) {
      frame->data[i] = picture->plane_data(i);
      frame->linesize[i] = picture->stride(i);
    }
    const int32_t size =
        picture->stride(0) * h + 2 * picture->stride(1) * ((h + 1) / 2);
    NBRVideoFrame* owner = picture.get();
    frame->buf[0] =
        av_buffer_create(frame->data[0], static_cast<size_t>(size),
                         &NBRVideoSwFFmpegDecoder::ReleasePicture, owner, 0);
    if (frame->buf[0] != nullptr) {
      picture.release();
      return 0;
    }
    for (int i = 0; i < 3; ++i) {
      frame->data[i] = nullptr;
      frame->linesize[i] = 0;
    }
  }
  RTC_LOG_M(LM_VIDEO, LS_ERROR)
      << "alloc nbr frame memory failed, pool size: " << pool_created_count();
  ReportError(kDecodeNoPictureMemory);
  return AVERROR(ENOMEM);
}

void NBRVideoSwFFmpegDecoder::ReleasePicture(void* opaque, uint8_t* data) {
  (void)data;
  delete static_cast<NBRVideoFrame*>(opaque);
}

bool NBRVideoSwFFmpegDecoder::IsReferenceUnit(uint8_t codec,
                                              const uint8_t* data,
                                              size_t size) {
  if (codec != FFmpegConfigWord::kCodecVexoVC1) {
    // nal_ref_idc of the first unit; no start code counts as reference.
    return H264FirstNaluRefIdc(data, size) != 0;
  }
  // VexoVC1: the sub-layer non-reference types (even types below 16) are the
  // only non-reference pictures.
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      const uint8_t type = (data[i + 3] >> 1) & 0x3f;
      return !(type < 16 && type % 2 == 0);
    }
  }
  return true;
}

int32_t NBRVideoSwFFmpegDecoder::decode(const NBRBuffer* unit) {
  if (context_ == nullptr)
    return kDecodeNotInitialized;
  if (callback() == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "decoded image callback is not set";
    return kDecodeNotInitialized;
  }
  if (unit == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "input frame is null";
    return kDecodeMissingInput;
  }
  if (unit->kind() != kEncodedVideo) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "not a video stream buffer";
    return kDecodeUnusableUnit;
  }
  const NBREncodedVideoInfo* meta = unit->encoded_video_info();
  const StreamMemory* stream = nullptr;
  if (!unit->memories().empty() && unit->memories()[0])
    stream = unit->memories()[0]->as_stream_memory();
  if (meta == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "stream meta is null";
    return kDecodeMissingInput;
  }
  const uint8_t codec = FFmpegConfigWord::Codec(config_);
  if (meta->codec_type != codec) {
    if (codec == FFmpegConfigWord::kCodecVexoVC1)
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "not VexoVC1 stream";
    else if (codec == FFmpegConfigWord::kCodecH264)
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "not h264 stream";
    return kDecodeUnusableUnit;
  }
  const size_t payload_size = stream ? stream->size() : 0;
  if (stream == nullptr || payload_size == 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "bad encoded image size: " << payload_size;
    return kDecodeUnusableUnit;
  }
  if (error_state_) {
    if (meta->picture_type != 1) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "in error state, skip decode";
      return kDecodeDamaged;
    }
    error_state_ = false;
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "got key frame, resuming decode ";
  }

  av_packet_unref(packet_);
  packet_->data = const_cast<uint8_t*>(stream->data());
  packet_->size = static_cast<int>(payload_size);
  context_->reordered_opaque = unit->timestamp_ns();
  // FFmpeg copies an unreferenced packet (with its padding) before use.
  const int sent = avcodec_send_packet(context_, packet_);
  packet_->data = nullptr;
  packet_->size = 0;
  if (sent < 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "avcodec_send_packet error: " << sent;
    if (sent == AVERROR(EAGAIN) || sent == AVERROR(EINVAL) ||
        sent == AVERROR(ENOMEM) || sent == AVERROR_EOF) {
      RTC_LOG_M(LM_VIDEO, LS_WARNING)
          << "not expecting this, something must went wrong";
      return kDecodeLibraryError;
    }
    return kDecodeDamaged;
  }

  const int received = avcodec_receive_frame(context_, frame_);
  if (received < 0) {
    const bool logged = receive_failures_ <= 2 || receive_failures_ % 30 == 0;
    if (logged) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "avcodec_receive_frame error: " << received;
    }
    ++receive_failures_;
    if (received == AVERROR(EAGAIN)) {
      if (logged) {
        RTC_LOG_M(LM_VIDEO, LS_WARNING)
            << "ffmpeg decoder is delaying output, or input doesn't contain a "
               "frame ";
      }
      return kDecodeNoPicture;
    }
    if (received == AVERROR(EINVAL))
      return kDecodeCreateFailed;
    if (received != AVERROR_INPUT_CHANGED && received != AVERROR_EOF)
      return kDecodeLibraryError;
  }
  receive_failures_ = 0;

  const int width = frame_->width;
  const int height = frame_->height;
  if (width < 10 || width > 10000 || height < 10 || height > 10000) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "un-normal decoded frame size " << width << "x" << height;
    av_frame_unref(frame_);
    return kDecodeDamaged;
  }
  if (frame_->decode_error_flags != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "decoder detects error, code: " << frame_->decode_error_flags;
    if (IsReferenceUnit(codec, stream->data(), payload_size))
      error_state_ = true;
    av_frame_unref(frame_);
    return kDecodeDamaged;
  }
  if (frame_->reordered_opaque > unit->timestamp_ns()) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "reordering is not expected!!!";
    av_frame_unref(frame_);
    return kDecodeLibraryError;
  }
  // The pooled memory holds I420 only; a picture of any other format (or
  // not laid out by the allocator) never leaves the decoder.
  NBRVideoFrame* owner =
      frame_->buf[0] != nullptr
          ? static_cast<NBRVideoFrame*>(av_buffer_get_opaque(frame_->buf[0]))
          : nullptr;
  if (!IsAcceptedPixelFormat(frame_->format) || owner == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "unsupported decoded pixel format "
                                  << PixelFormatName(frame_->format);
    av_frame_unref(frame_);
    return kDecodeLibraryError;
  }
  for (int i = 0; i < 3; ++i) {
    owner->set_plane_data(i, frame_->data[i]);
    owner->set_stride(i, frame_->linesize[i]);
  }
  owner->set_width(width);
  owner->set_height(height);
  std::unique_ptr<NBRVideoFrame> copy = owner->ShallowCopy();
  copy->set_timestamp_ns(frame_->reordered_opaque);
  callback()->on_decoded_image(std::move(copy));
  av_frame_unref(frame_);
  return 0;
}

std::vector<uint32_t> NBRSwH264DecoderFactory::supported_configs() {
  if (avcodec_find_decoder(AV_CODEC_ID_H264) != nullptr)
    return {kSwH264High};
  return {};
}

std::unique_ptr<NBRVideoDecoder> NBRSwH264DecoderFactory::create(
    uint32_t config) {
  if (FFmpegConfigWord::Codec(config) == FFmpegConfigWord::kCodecH264 &&
      FFmpegConfigWord::Implementation(config) == FFmpegConfigWord::kSoftware) {
    return std::make_unique<NBRVideoSwFFmpegDecoder>(config);
  }
  return nullptr;
}

std::vector<uint32_t> NBRSwVexoVC1DecoderFactory::supported_configs() {
  std::vector<uint32_t> configs = {kSwVexoVC1Main, kSwVexoVC1Scc};
  if (avcodec_find_decoder(AV_CODEC_ID_HEVC) != nullptr)
    configs.push_back(kSwVexoVC1FFmpeg);
  return configs;
}

std::unique_ptr<NBRVideoDecoder> NBRSwVexoVC1DecoderFactory::create(
    uint32_t config) {
  const uint8_t codec = FFmpegConfigWord::Codec(config);
  if (codec == FFmpegConfigWord::kCodecVexoVC1Scc)
    return std::make_unique<NBRVideoVexoVC1SccDecoder>(config);
  if (codec != FFmpegConfigWord::kCodecVexoVC1 ||
      FFmpegConfigWord::Implementation(config) != FFmpegConfigWord::kSoftware) {
    return nullptr;
  }
  switch (FFmpegConfigWord::Engine(config)) {
    case 1:
      return std::make_unique<NBRVideoSwFFmpegDecoder>(config);
    case 11:
    case FFmpegConfigWord::kEngineAny:
      return std::make_unique<NBRVideoVexoVC1Decoder>(config);
    default:
      return nullptr;
  }
}

}  // namespace nbr
