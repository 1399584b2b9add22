#include "video/encoder/nbr_video_x264_encoder.h"

#include <stdint.h>
#include <string.h>

// clang-format off
#include <x264.h>
// clang-format on

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

namespace x264_encoder_internal {

constexpr int kNalSei = 6;

bool RunProbe() {
  // The wrapper's own parameters at a small size.
  VideoEncoderSettings settings;
  settings.width = 360;
  settings.height = 640;
  settings.framerate = 15;
  settings.target_bitrate_bps = 300000;
  x264_param_t param;
  if (!NBRVideoX264Encoder::FillParams(settings, &param)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "x264_encoder_open failed";
    return false;
  }
  param.i_threads = 1;
  x264_t* encoder = x264_encoder_open(&param);
  if (encoder == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "x264_encoder_open failed";
    return false;
  }
  const int delayed = x264_encoder_maximum_delayed_frames(encoder);
  x264_encoder_close(encoder);
  if (delayed != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "not expected libx264";
    return false;
  }
  return true;
}

}  // namespace x264_encoder_internal

void NBRVideoX264Encoder::ParamDeleter::operator()(x264_param_t* p) const {
  delete p;
}

void NBRVideoX264Encoder::PictureDeleter::operator()(x264_picture_t* p) const {
  delete p;
}

NBRVideoX264Encoder::NBRVideoX264Encoder(uint32_t codec_config)
    : codec_config_(codec_config) {}

NBRVideoX264Encoder::~NBRVideoX264Encoder() {
  Release();
}

bool NBRVideoX264Encoder::Probe() {
  static std::once_flag once;
  static bool usable = false;
  std::call_once(once, [] { usable = x264_encoder_internal::RunProbe(); });
  return usable;
}

bool NBRVideoX264Encoder::FillParams(const VideoEncoderSettings& settings,
                                     x264_param_t* param) {
  memset(param, 0, sizeof(*param));
  if (x264_param_default_preset(param, "ultrafast", "zerolatency") < 0)
    return false;
  param->b_deblocking_filter = 1;
  if (settings.preset == 2) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "x264 don't support preset-slow, use preset-medium";
  }
  if (settings.preset != 0) {
    param->i_threads = 1;
    param->i_slice_count = 1;
    param->i_slice_count_max = 1;
    param->analyse.i_subpel_refine = 1;
    param->analyse.intra = X264_ANALYSE_I4x4;
    param->analyse.inter = X264_ANALYSE_I4x4;
  } else {
    param->i_threads = 2;
    param->i_slice_count = 2;
    param->i_slice_count_max = 2;
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "preset-fast uses 2 slices / threads";
  }
  param->i_width = settings.width;
  param->i_height = settings.height;
  param->rc.i_rc_method = X264_RC_ABR;
  const int kbps = settings.target_bitrate_bps / 1000;
  param->rc.i_bitrate = kbps;
  param->rc.i_vbv_max_bitrate = kbps;
  param->rc.i_vbv_buffer_size = kbps * settings.vbv_buffer_seconds;
  param->i_fps_num = static_cast<uint32_t>(std::max(1, settings.framerate));
  param->i_fps_den = 1;
  // Stock libx264 adds a frame of delay for variable-frame-rate input: rate
  // control runs by the frame rate and timestamps pass through.
  param->b_vfr_input = 0;
  param->rc.i_lookahead = 0;
  param->i_timebase_num = 1;
  param->i_timebase_den = 1000000;
  if (settings.key_frame_interval > 0)
    param->i_keyint_max = settings.key_frame_interval;
  param->rc.i_qp_max = settings.qp_max;
  param->rc.i_qp_min = settings.qp_min;
  param->rc.i_aq_mode = settings.face_qp_offsets_enabled ? 2 : 0;
  param->i_log_level = X264_LOG_NONE;
  return true;
}

int32_t NBRVideoX264Encoder::InitEncode(const VideoEncoderSettings& settings) {
  if (!Probe())
    return kVideoEncoderInitFailed;
  const int32_t check = CheckEncoderSettings(&settings);
  if (check != kVideoEncoderOk)
    return check;
  const int32_t released = Release();
  if (released != kVideoEncoderOk)
    return released;
  settings_ = settings;
  param_.reset(new x264_param_t());
  if (!FillParams(settings_, param_.get())) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "x264_encoder_open() failed";
    return kVideoEncoderInitFailed;
  }
  encoder_ = x264_encoder_open(param_.get());
  if (encoder_ == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "x264_encoder_open() failed";
    return kVideoEncoderInitFailed;
  }
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "max_delay = " << x264_encoder_maximum_delayed_frames(encoder_);
  x264_nal_t* headers = nullptr;
  int header_count = 0;
  const int result = x264_encoder_headers(encoder_, &headers, &header_count);
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "x264_encoder_headers() nals = " << header_count;
  if (result < 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "x264_encoder_headers() failed: " << result;
    return kVideoEncoderInitFailed;
  }
  pool_ = std::make_unique<StreamMemoryPool>(
      1, 10,
      static_cast<size_t>(std::max(0, settings_.stream_buffer_capacity)));
  if (pool_->created_count() == 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "create stream memory pool failed!";
    pool_.reset();
    return kVideoEncoderNoMemoryPool;
  }
  picture_.reset(new x264_picture_t());
  initialized_ = true;
  return kVideoEncoderOk;
}

int32_t NBRVideoX264Encoder::Release() {
  if (encoder_ != nullptr) {
    x264_encoder_close(encoder_);
    encoder_ = nullptr;
  }
  param_.reset();
  picture_.reset();
  initialized_ = false;
  return kVideoEncoderOk;
}

int32_t NBRVideoX264Encoder::Encode(const NBRVideoFrame* frame,
                                    int32_t frame_type) {
  if (encoder_ == nullptr || !initialized_ || !Probe()) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "encoder uninitialized";
    return kVideoEncoderUninitialized;
  }
  if (callback() == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "InitEncode() has been called, but a callback function "
        << "has not been set with register_encode_complete_callback()";
    return kVideoEncoderUninitialized;
  }
  const int check = check_input_video_frame("x264", frame, true);
  if (check != 0)
    return check;
  if (frame->width() != settings_.width ||
      frame->height() != settings_.height) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "input dimension " << frame->width() << "x"
                                  << frame->height() << " incorrect";
    return kVideoEncoderBadSettings;
  }

  x264_picture_t& pic = *picture_;
  x264_picture_init(&pic);
  pic.img.i_csp = X264_CSP_I420;
  pic.img.i_plane = 3;
  for (int i = 0; i < 3; ++i) {
    pic.img.i_stride[i] = frame->stride(i);
    pic.img.plane[i] = frame->plane_data(i);
  }
  pic.i_pts = frame->timestamp_ns() / 1000;
  pic.i_type =
      frame_type == kVideoFrameRequestKey ? X264_TYPE_IDR : X264_TYPE_AUTO;
  pic.prop.quant_offsets = nullptr;
  if (settings_.face_qp_offsets_enabled) {
    // One float per 16 x 16 macroblock, row by row. A map made for another
    // size would be read past its end: only a map of exactly the picture's
    // macroblock count is used.
    const NBRFrameBytes& map = frame->extra_data();
    const size_t macroblocks =
        static_cast<size_t>((settings_.width + 15) / 16) *
        static_cast<size_t>((settings_.height + 15) / 16);
    if (map && !map->empty() && map->size() == macroblocks * sizeof(float)) {
      pic.prop.quant_offsets =
          reinterpret_cast<float*>(const_cast<uint8_t*>(map->data()));
    }
  }

  x264_nal_t* nals = nullptr;
  int nal_count = 0;
  x264_picture_t out;
  x264_picture_init(&out);
  const int size = x264_encoder_encode(encoder_, &nals, &nal_count, &pic, &out);
  if (size < 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "x264_encoder_encode() failed, with return code " << size;
    nals = nullptr;
    nal_count = 0;
  }
  std::unique_ptr<NBRBuffer> unit = NBRBuffer::Create(kEncodedVideo);
  if (GatherOutput(nals, nal_count, out, unit.get()))
    callback()->on_encoded_image(std::move(unit));
  else
    callback()->on_encode_error(kVideoEncoderOutputLost);
  return kVideoEncoderOk;
}

bool NBRVideoX264Encoder::GatherOutput(const void* nal_list,
                                       int nal_count,
                                       const x264_picture_t& out_picture,
                                       NBRBuffer* unit) {
  const x264_nal_t* nals = static_cast<const x264_nal_t*>(nal_list);
  NBREncodedVideoInfo* info = unit->encoded_video_info();
  info->width = settings_.width;
  info->height = settings_.height;
  info->codec_type = 0;
  switch (out_picture.i_type) {
    case X264_TYPE_IDR:
    case X264_TYPE_I:
    case X264_TYPE_KEYFRAME:
      info->picture_type = 1;
      break;
    case X264_TYPE_B:
    case X264_TYPE_BREF:
      info->picture_type = 3;
      break;
    default:
      info->picture_type = 2;
      break;
  }
  std::shared_ptr<StreamMemory> memory =
      pool_ ? pool_->acquire_cleared() : nullptr;
  if (!memory) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "aquire stream memory failed!";
    return false;
  }
  for (int i = 0; i < nal_count; ++i) {
    if (nals[i].i_type == x264_encoder_internal::kNalSei)
      continue;
    const int skip = nals[i].b_long_startcode ? 4 : 3;
    if (nals[i].i_payload <= skip)
      continue;
    if (!memory->append_nal(nals[i].p_payload + skip, nals[i].i_payload - skip))
      return false;
  }
  memory->zero_padding();
  unit->append_shared_memory(memory);
  unit->set_timestamp_ns(out_picture.i_pts * 1000);
  return memory->size() != 0;
}

int32_t NBRVideoX264Encoder::SetRates(int32_t bitrate_bps, int32_t framerate) {
  if (encoder_ == nullptr || !initialized_ || !Probe())
    return kVideoEncoderUninitialized;
  if (bitrate_bps < 1 || framerate < 1)
    return kVideoEncoderBadSettings;
  bool changed = false;
  if (bitrate_bps != settings_.target_bitrate_bps) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "reconfig x264 bitrate: " << settings_.target_bitrate_bps
        << " bps -> " << bitrate_bps << " bps";
    settings_.target_bitrate_bps = bitrate_bps;
    const int kbps = bitrate_bps / 1000;
    param_->rc.i_bitrate = kbps;
    param_->rc.i_vbv_max_bitrate = kbps;
    param_->rc.i_vbv_buffer_size = kbps * settings_.vbv_buffer_seconds;
    changed = true;
  }
  if (framerate != settings_.framerate) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "reconfig x264 framerate: " << settings_.framerate << " fps -> "
        << framerate << " fps";
    settings_.framerate = framerate;
    param_->i_fps_num = static_cast<uint32_t>(framerate);
    changed = true;
  }
  if (!changed)
    return kVideoEncoderOk;
  const int result = x264_encoder_reconfig(encoder_, param_.get());
  if (result < 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "x264_encoder_reconfig() failed: " << result;
    return kVideoEncoderBadSettings;
  }
  return kVideoEncoderOk;
}

void NBRVideoX264Encoder::GetEncoderInfo(VideoEncoderInfo* info) {
  if (info == nullptr)
    return;
  *info = VideoEncoderInfo();
  info->hardware = 0;
  info->implementation_name = "x264";
  info->capability_a = 0;
  info->face_qp_support = 1;
  info->max_temporal_layers = 1;
  info->ltr_recovery_support = 0;
  info->capability_b = 1;
  info->pixel_formats = {kPixelFormatI420};
  info->memory_kinds = {0, 1};
  info->octet_c = 0;
  info->native_scaling = 0;
  info->max_framerate = 30;
  info->quality_reporting = 0;
  // Slow runs as medium.
  info->supported_presets = {0, 1};
}

int32_t NBRVideoX264Encoder::SetParameter(int32_t /*id*/,
                                          const void* /*value*/,
                                          int32_t /*count*/) {
  return kVideoEncoderOk;
}

}  // namespace nbr
