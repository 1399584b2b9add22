#include "video/decoder/nbr_video_vexovc1_decoder.h"

#include <stdarg.h>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "codecs/vexovc1/vexovc1_decoder.h"
#include "libyuv/planar_functions.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/nbr_video_codec_utils.h"

namespace nbr {

namespace {

// Decoder levels 1..5 to log severities (0 D, 1 T, 2 I, 3 W, 4 E); 5 (none)
// outside that range.
int VexoVC1LogSeverity(int32_t level) {
  static const int kSeverity[] = {4, 3, 2, 1, 0};
  return level >= 1 && level <= 5 ? kSeverity[level - 1] : 5;
}

void VexoVC1LogBridge(void* user, int32_t level, const char* fmt, ...) {
  (void)user;
  va_list args;
  va_start(args, fmt);
  CodecLogCallback("Vexovc1Dec", VexoVC1LogSeverity(level), fmt, args);
  va_end(args);
}

const NBRVexoVC1DecoderApi kVexoVC1Api = {
    1,
    "vexovc1 decoder init failed",
    "Vexovc1Dec",
    &VexoVC1LogBridge,
    &vexovc1_param_new,
    &vexovc1_param_free,
    &vexovc1_param_set_wpp,
    &vexovc1_param_set_frame_parallel,
    &vexovc1_dec_open,
    &vexovc1_dec_decode,
    &vexovc1_dec_close,
    &vexovc1_packet_new,
    &vexovc1_packet_free,
    &vexovc1_packet_set,
    &vexovc1_frame_new,
    &vexovc1_frame_free,
    &vexovc1_frame_is_ready,
    &vexovc1_frame_get_info,
    &vexovc1_frame_get_props,
    &vexovc1_frame_get_planes,
    &vexovc1_set_log_callback,
};

}  // namespace

NBRVideoVexoVC1DecoderBase::NBRVideoVexoVC1DecoderBase(
    uint32_t config,
    const NBRVexoVC1DecoderApi* api)
    : config_(config), api_(api) {}

NBRVideoVexoVC1DecoderBase::~NBRVideoVexoVC1DecoderBase() {
  release();
  pool_.reset();
}

NBRVideoVexoVC1Decoder::NBRVideoVexoVC1Decoder(uint32_t config)
    : NBRVideoVexoVC1DecoderBase(config, &kVexoVC1Api) {}

int32_t NBRVideoVexoVC1DecoderBase::init(
    const NBRVideoDecoderSettings& settings) {
  const int64_t start_ns = SteadyNowNs();
  api_->set_log_callback(api_->log_bridge);
  const int32_t released = release();
  if (released != 0)
    return released;
  INTERFACE_VC1_PARAM* param = api_->param_new();
  if (param == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << api_->init_failure;
    return kDecodeCreateFailed;
  }
  api_->param_set_frame_parallel(param, 0, 0);
  wpp_threads_ = settings.thread_count >= 2 ? settings.thread_count : 0;
  api_->param_set_wpp(param, wpp_threads_ > 0 ? 1 : 0, wpp_threads_);
  handle_ = api_->dec_open(param);
  api_->param_free(param);
  if (handle_ == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << api_->init_failure;
    return kDecodeCreateFailed;
  }
  output_ = api_->frame_new();
  if (output_ == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << api_->init_failure;
    api_->dec_close(handle_);
    handle_ = nullptr;
    return kDecodeCreateFailed;
  }
  initialized_ = true;
  set_init_time_ms(SteadyNowNs() / 1000000 - start_ns / 1000000);
  return 0;
}

int32_t NBRVideoVexoVC1DecoderBase::release() {
  if (output_ != nullptr) {
    api_->frame_free(output_);
    output_ = nullptr;
  }
  if (handle_ != nullptr) {
    api_->dec_close(handle_);
    handle_ = nullptr;
  }
  initialized_ = false;
  return 0;
}

NBRVideoDecoderInfo NBRVideoVexoVC1DecoderBase::info() const {
  NBRVideoDecoderInfo info;
  info.is_hardware = false;
  info.implementation_name = api_->implementation_name;
  info.aux_flag = false;
  info.reorder_hint = 1;
  return info;
}

int32_t NBRVideoVexoVC1DecoderBase::decode(const NBRBuffer* unit) {
  if (!initialized_)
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
  if (meta == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "stream meta is null";
    return kDecodeMissingInput;
  }
  const StreamMemory* stream = nullptr;
  if (!unit->memories().empty() && unit->memories()[0])
    stream = unit->memories()[0]->as_stream_memory();
  if (stream == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "not stream memory";
    return kDecodeMissingInput;
  }
  if (meta->codec_type != api_->codec_type) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "not vexovc1 stream";
    return kDecodeUnusableUnit;
  }
  // The packet length is 32-bit; a larger payload is refused like an
  // empty one.
  if (stream->size() == 0 || stream->size() > 0x7fffffffu) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "bad encoded image size: " << stream->size();
    return kDecodeUnusableUnit;
  }

  INTERFACE_VC1_KQPACKET* packet = api_->packet_new();
  if (packet == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "vexovc1 decoder decode error";
    return kDecodeLibraryError;
  }
  api_->packet_set(packet, stream->data(), static_cast<int32_t>(stream->size()),
                   0, unit->timestamp_ns(), unit->timestamp_ns(), 0.0f);
  const int32_t decoded = api_->dec_decode(handle_, packet, output_);
  api_->packet_free(packet);
  if (decoded != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "vexovc1 decoder decode error";
    return kDecodeLibraryError;
  }
  if (api_->frame_is_ready(output_) == 0) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "frame delayed or dropped";
    return kDecodeNoPicture;
  }

  int32_t width = 0, height = 0;
  int64_t pts = 0, dts = 0;
  int32_t bit_depth = 0, primaries = 0, transfer = 0, matrix = 0, chroma = 0;
  int32_t slice_type = 0;
  api_->frame_get_props(output_, &width, &height, &pts, &dts, &bit_depth,
                        &primaries, &transfer, &matrix, &chroma, &slice_type);
  int32_t widths[4] = {};
  int32_t strides[4] = {};
  uint8_t* planes[4] = {};
  api_->frame_get_planes(output_, widths, strides, planes);
  // The frame is I420: a picture of any other layout is not copied.
  if (bit_depth != 8 || chroma != 1 || width <= 0 || height <= 0 ||
      planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "vexovc1 decoder decode error: unsupported picture, bit depth "
        << bit_depth << ", chroma format " << chroma;
    return kDecodeLibraryError;
  }
  api_->frame_get_info(output_, &width, &height, &pts);
  if (!pool_ || pool_width_ != width || pool_height_ != height) {
    pool_ = std::make_unique<NBRFramePool>(1, kPoolCapacity, kMemoryTypeCpu,
                                           kPixelFormatI420, width, height, 0,
                                           nullptr);
    pool_width_ = width;
    pool_height_ = height;
  }
  auto frame = std::make_unique<NBRVideoFrame>(kPixelFormatI420);
  frame->set_timestamp_ns(unit->timestamp_ns());
  frame->set_timestamp_ns(pts);
  frame->set_width(width);
  frame->set_height(height);
  if (NBRVideoFrame::allocate_memory(frame.get(), kMemoryTypeCpu,
                                     pool_.get()) != 0 ||
      frame->plane_data(0) == nullptr) {
    return kDecodeNoPictureMemory;
  }
  libyuv::I420Copy(planes[0], strides[0], planes[1], strides[1], planes[2],
                   strides[2], frame->plane_data(0), frame->stride(0),
                   frame->plane_data(1), frame->stride(1), frame->plane_data(2),
                   frame->stride(2), width, height);
  callback()->on_decoded_image(std::move(frame));
  return 0;
}

}  // namespace nbr
