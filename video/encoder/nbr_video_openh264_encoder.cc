#include "video/encoder/nbr_video_openh264_encoder.h"

#include <string.h>
#include <wels/codec_api.h>
#include <wels/codec_app_def.h>
#include <wels/codec_def.h>

#include <algorithm>
#include <utility>

#include "base/media/nbr_metrics.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "media_engine/video_frame/video_color_space.h"

namespace nbr {

namespace openh264_encoder_internal {

constexpr uint8_t kProfileHigh = 5;
constexpr int32_t kMinSliceOctets = 100;
constexpr int32_t kMaxSliceOctets = 1360;

bool SliceLengthSet(const VideoEncoderSettings& s) {
  return s.max_slice_octets >= kMinSliceOctets &&
         s.max_slice_octets <= kMaxSliceOctets;
}

}  // namespace openh264_encoder_internal

NBRVideoOpenH264Encoder::NBRVideoOpenH264Encoder(uint32_t codec_config)
    : codec_config_(codec_config),
      high_profile_(((codec_config >> 16) & 0xFF) ==
                    openh264_encoder_internal::kProfileHigh),
      now_ms_([] { return NbrSteadyNowMs(); }) {}

NBRVideoOpenH264Encoder::~NBRVideoOpenH264Encoder() {
  Release();
}

void NBRVideoOpenH264Encoder::ApplySettings(
    const VideoEncoderSettings& settings,
    bool high_profile,
    bool large_picture_fme,
    TagEncParamExt* params) {
  using openh264_encoder_internal::SliceLengthSet;
  SEncParamExt& p = *params;
  SSliceArgument& slices = p.sSpatialLayers[0].sSliceArgument;
  if (high_profile)
    p.iEntropyCodingModeFlag = 1;

  const bool slice_length = SliceLengthSet(settings);
  int32_t preset = settings.preset;
  if (preset == 2) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "openh264 don't support preset-slow, use preset-medium";
  }
  if (preset != 0) {
    slices.uiSliceNum = 1;
    if (slice_length) {
      slices.uiSliceMode = SM_SIZELIMITED_SLICE;
      slices.uiSliceSizeConstraint =
          static_cast<unsigned int>(settings.max_slice_octets);
      RTC_LOG_M(LM_VIDEO, LS_INFO)
          << "preset-medium set max_slice_len_= " << settings.max_slice_octets;
    } else {
      slices.uiSliceMode = SM_FIXEDSLCNUM_SLICE;
      p.iMultipleThreadIdc = 1;
    }
  } else {
    if (slice_length) {
      slices.uiSliceMode = SM_SIZELIMITED_SLICE;
      slices.uiSliceNum = 1;
      slices.uiSliceSizeConstraint =
          static_cast<unsigned int>(settings.max_slice_octets);
      RTC_LOG_M(LM_VIDEO, LS_INFO)
          << "preset-fast set max_slice_len_= " << settings.max_slice_octets;
    } else {
      slices.uiSliceMode = SM_FIXEDSLCNUM_SLICE;
      slices.uiSliceNum = 2;
      p.iMultipleThreadIdc = 2;
      RTC_LOG_M(LM_VIDEO, LS_INFO) << "preset-fast uses 2 slices / threads";
    }
  }

  if (settings.thread_count > 0) {
    p.iMultipleThreadIdc = static_cast<unsigned short>(settings.thread_count);
    if (!slice_length) {
      slices.uiSliceNum = static_cast<unsigned int>(settings.thread_count);
      slices.uiSliceMode = SM_FIXEDSLCNUM_SLICE;
    }
  }

  if (settings.content_type == 1) {
    p.iUsageType = SCREEN_CONTENT_REAL_TIME;
    const bool fme = int64_t{settings.width} * settings.height <= 1920 * 1080
                         ? true
                         : large_picture_fme;
#if defined(VEXO_OPENH264_HAS_FME)
    p.bEnableFME = fme;
#else
    // The stock library has no fast-motion-estimation switch: it runs its
    // own screen-content motion search; the decision is logged.
#endif
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "enable FME: " << fme;
  } else if (settings.content_type == 0) {
    p.iUsageType = CAMERA_VIDEO_REAL_TIME;
  } else {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "video content type not set";
  }

  RTC_LOG_M(LM_VIDEO, LS_WARNING)
      << "openh264 threads: " << static_cast<int>(p.iMultipleThreadIdc)
      << " qp: " << settings.qp_min << "-" << settings.qp_max
      << " content: " << settings.content_type
      << " temporal layers: " << static_cast<int>(settings.temporal_layers);

  p.iPicWidth = settings.width;
  p.iPicHeight = settings.height;
  p.iTargetBitrate = settings.target_bitrate_bps;
  p.iMaxBitrate = 0;
  p.iRCMode = RC_TIMESTAMP_MODE;

  if (settings.scene_change_value >= 1 && settings.scene_change_value <= 100) {
    p.bEnableSceneChangeDetect = true;
    // The extension fields of the value and its flag do not exist in the
    // stock library; its own detection runs with default sensitivity.
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "scene change value: " << settings.scene_change_value
        << " flag: " << static_cast<int>(settings.scene_change_flag);
  }

  p.fMaxFrameRate = static_cast<float>(settings.framerate);
  if (settings.temporal_layers > 1) {
    p.iTemporalLayerNum = settings.temporal_layers;
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "turn on SVC with temporal_layer_num: "
                                 << static_cast<int>(settings.temporal_layers);
  }
  p.bEnableFrameSkip = settings.frame_skip_enabled != 0;
  if (settings.key_frame_interval > 0)
    p.uiIntraPeriod = static_cast<unsigned int>(settings.key_frame_interval);
  p.uiMaxNalSize = 0;

  SSpatialLayerConfig& layer = p.sSpatialLayers[0];
  layer.iVideoWidth = p.iPicWidth;
  layer.iVideoHeight = p.iPicHeight;
  layer.fFrameRate = p.fMaxFrameRate;
  layer.iSpatialBitrate = p.iTargetBitrate;
  layer.iMaxSpatialBitrate = p.iMaxBitrate;
  p.iMaxQp = settings.qp_max;
  p.iMinQp = settings.qp_min;
  if (high_profile)
    layer.uiProfileIdc = PRO_HIGH;
  if (settings.parameter_set_id_mode == 1)
    p.eSpsPpsIdStrategy = CONSTANT_ID;

  if (settings.color_space_preset != 0) {
    VideoColorSpace color;
    color.FromPreset(settings.color_space_preset);
    layer.bVideoSignalTypePresent = true;
    if (color.range() == VideoColorSpace::kFull)
      layer.bFullRange = true;
    else if (color.range() == VideoColorSpace::kLimited)
      layer.bFullRange = false;
    layer.bColorDescriptionPresent = true;
    layer.uiColorPrimaries = color.primaries();
    layer.uiTransferCharacteristics = color.transfer();
    layer.uiColorMatrix = color.matrix();
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "Setting ColorSpace, Primaries: "
        << static_cast<int>(color.primaries())
        << ", transfer: " << static_cast<int>(color.transfer())
        << ", matrix: " << static_cast<int>(color.matrix())
        << ", range: " << color.range();
  }
  if (settings.background_detection_mode == 1 &&
      settings.background_detection_flag == 0) {
    p.bEnableBackgroundDetection = false;
  }
}

int32_t NBRVideoOpenH264Encoder::InitEncode(
    const VideoEncoderSettings& settings) {
  const int32_t check = CheckEncoderSettings(&settings);
  if (check != kVideoEncoderOk)
    return check;
  settings_ = settings;
  const int32_t released = Release();
  if (released != kVideoEncoderOk)
    return released;

  if (WelsCreateSVCEncoder(&encoder_) != 0 || encoder_ == nullptr) {
    Release();
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "failed to create openh264 encoder";
    return kVideoEncoderInitFailed;
  }
  int trace_level = WELS_LOG_ERROR;
  encoder_->SetOption(ENCODER_OPTION_TRACE_LEVEL, &trace_level);

  SEncParamExt params;
  memset(&params, 0, sizeof(params));
  encoder_->GetDefaultParams(&params);
  ApplySettings(settings_, high_profile_, large_picture_fme_, &params);
  if (encoder_->InitializeExt(&params) != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "Failed to initialize OpenH264 encoder";
    Release();
    return kVideoEncoderInitFailed;
  }
  int format = videoFormatI420;
  encoder_->SetOption(ENCODER_OPTION_DATAFORMAT, &format);

  pool_ = std::make_unique<StreamMemoryPool>(
      1, 10,
      static_cast<size_t>(std::max(0, settings_.stream_buffer_capacity)));
  if (pool_->created_count() == 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "create stream memory pool failed!";
    pool_.reset();
    return kVideoEncoderNoMemoryPool;
  }

  if (settings_.long_term_ref_enabled) {
    SLTRConfig ltr;
    ltr.bEnableLongTermReference = true;
    ltr.iLTRRefNum = 1;
    encoder_->SetOption(ENCODER_OPTION_LTR, &ltr);
    unsigned int period = 0xFFFFFFFFu;
    encoder_->SetOption(ENCODER_LTR_MARKING_PERIOD, &period);
  }
  initialized_ = true;
  return kVideoEncoderOk;
}

int32_t NBRVideoOpenH264Encoder::Release() {
  if (encoder_ != nullptr) {
    encoder_->Uninitialize();
    WelsDestroySVCEncoder(encoder_);
    encoder_ = nullptr;
  }
  initialized_ = false;
  return kVideoEncoderOk;
}

void NBRVideoOpenH264Encoder::ForceKeyFrame() {
  if (settings_.small_idr_enabled) {
    const int64_t now = now_ms_();
    small_idr_request_ = false;
    small_idr_value_ = 0.0f;
    const int64_t min_side = std::min(settings_.width, settings_.height);
    const uint64_t denominator =
        static_cast<uint64_t>(std::max<int64_t>(1, min_side)) *
        static_cast<uint64_t>(std::max(1, settings_.framerate));
    const uint64_t bpp =
        static_cast<uint64_t>(settings_.target_bitrate_bps) / denominator;
    if (now - last_small_idr_check_ms_ < settings_.small_idr_window_ms &&
        settings_.small_idr_bpp_threshold > 0 &&
        bpp < static_cast<uint64_t>(settings_.small_idr_bpp_threshold)) {
      small_idr_request_ = true;
      small_idr_value_ = settings_.small_idr_value;
      // The stock library has no reduced key frame: a full IDR is coded.
      RTC_LOG_M(LM_VIDEO, LS_INFO)
          << "small idr decided, value: " << small_idr_value_;
    }
    last_small_idr_check_ms_ = now;
  }
  if (boot_key_frame_hint_) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "boot key frame";
  }
#if defined(VEXO_OPENH264_HAS_BOOT_HINT)
  encoder_->ForceIntraFrame(true, boot_key_frame_hint_, -1);
#else
  // The stock library takes no boot hint: the key frame is the same.
  encoder_->ForceIntraFrame(true, -1);
#endif
  boot_key_frame_hint_ = false;
}

int32_t NBRVideoOpenH264Encoder::Encode(const NBRVideoFrame* frame,
                                        int32_t frame_type) {
  if (encoder_ == nullptr || !initialized_) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "encoder uninitialized";
    return kVideoEncoderUninitialized;
  }
  if (callback() == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "InitEncode() has been called, but a callback function "
        << "has not been set with register_encode_complete_callback()";
    return kVideoEncoderUninitialized;
  }
  const int check = check_input_video_frame("OpenH264", frame, true);
  if (check != 0)
    return check;
  if (frame->width() != settings_.width ||
      frame->height() != settings_.height) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "input dimension " << frame->width() << "x"
                                  << frame->height() << " incorrect";
    return kVideoEncoderBadSettings;
  }

  SSourcePicture picture;
  memset(&picture, 0, sizeof(picture));
  picture.iColorFormat = videoFormatI420;
  picture.iPicWidth = frame->width();
  picture.iPicHeight = frame->height();
  picture.uiTimeStamp = frame->timestamp_ns() / 1000000;
  for (int i = 0; i < 3; ++i) {
    picture.iStride[i] = frame->stride(i);
    picture.pData[i] = frame->plane_data(i);
  }

  if (!first_frame_done_) {
    first_frame_done_ = true;
    ForceKeyFrame();
  } else if (frame_type == kVideoFrameRequestLtrRecovery) {
    // Recovery needs the LTR picture id and frame number of the last output,
    // which the stock library does not return: they stay -1 and no request
    // is formed, so the frame is encoded normally.
    if (settings_.long_term_ref_enabled && ltr_picture_id_ >= 0 &&
        ltr_frame_number_ >= 0) {
      SLTRMarkingFeedback feedback;
      memset(&feedback, 0, sizeof(feedback));
      feedback.uiFeedbackType = LTR_MARKING_SUCCESS;
      feedback.uiIDRPicId = static_cast<unsigned int>(ltr_picture_id_);
      feedback.iLTRFrameNum = ltr_frame_number_;
      feedback.iLayerId = 0;
      encoder_->SetOption(ENCODER_LTR_MARKING_FEEDBACK, &feedback);
      SLTRRecoverRequest request;
      memset(&request, 0, sizeof(request));
      request.uiFeedbackType = LTR_RECOVERY_REQUEST;
      request.uiIDRPicId = static_cast<unsigned int>(ltr_picture_id_);
      request.iLastCorrectFrameNum = ltr_frame_number_;
      request.iCurrentFrameNum = -1;
      request.iLayerId = 0;
      encoder_->SetOption(ENCODER_LTR_RECOVERY_REQUEST, &request);
      ltr_recovery_pending_ = true;
    }
  } else if (frame_type == kVideoFrameRequestKey) {
    ForceKeyFrame();
  }

  SFrameBSInfo info;
  memset(&info, 0, sizeof(info));
  const int rv = encoder_->EncodeFrame(&picture, &info);
  if (rv != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "OpenH264 frame encoding failed, EncodeFrame returned " << rv << ".";
    return kVideoEncoderEncodeFailed;
  }

  std::unique_ptr<NBRBuffer> unit = NBRBuffer::Create(kEncodedVideo);
  if (!GatherOutput(&info, unit.get())) {
    callback()->on_encode_error(kVideoEncoderOutputLost);
    return kVideoEncoderOk;
  }
  unit->set_timestamp_ns(frame->timestamp_ns());
  callback()->on_encoded_image(std::move(unit));
  return kVideoEncoderOk;
}

bool NBRVideoOpenH264Encoder::GatherOutput(const void* bitstream_info,
                                           NBRBuffer* unit) {
  const SFrameBSInfo& info = *static_cast<const SFrameBSInfo*>(bitstream_info);
  NBREncodedVideoInfo* out = unit->encoded_video_info();
  out->width = settings_.width;
  out->height = settings_.height;
  out->codec_type = 0;
  switch (info.eFrameType) {
    case videoFrameTypeIDR:
      out->picture_type = 1;
      break;
    case videoFrameTypeI:
    case videoFrameTypeP:
    case videoFrameTypeSkip:
    case videoFrameTypeIPMixed:
      out->picture_type = 2;
      break;
    default:
      out->picture_type = 0;
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "Unexpected/invalid frame type: " << info.eFrameType;
      break;
  }
  const uint8_t temporal_id =
      info.iLayerNum > 0 ? info.sLayerInfo[0].uiTemporalId : 0;
  out->layer.temporal_layer = temporal_id;
  out->frame_descriptor.temporal_layer_id = temporal_id;

  std::shared_ptr<StreamMemory> memory =
      pool_ ? pool_->acquire_cleared() : nullptr;
  if (!memory) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "aquire stream memory failed!";
    return false;
  }
  for (int layer = 0; layer < info.iLayerNum; ++layer) {
    const SLayerBSInfo& layer_info = info.sLayerInfo[layer];
    const uint8_t* nal = layer_info.pBsBuf;
    for (int i = 0; i < layer_info.iNalCount; ++i) {
      const int length = layer_info.pNalLengthInByte[i];
      if (length > 4 && !memory->append_nal(nal + 4, length - 4))
        return false;
      nal += length;
    }
  }
  memory->zero_padding();
  const bool empty = memory->size() == 0;
  unit->append_shared_memory(memory);
  if (empty)
    return false;
  if (out->picture_type == 2 && ltr_recovery_pending_ && temporal_id == 0) {
    out->picture_type = 5;
    out->layer.recovery = 1;
    ltr_recovery_pending_ = false;
  }
  return true;
}

int32_t NBRVideoOpenH264Encoder::SetRates(int32_t bitrate_bps,
                                          int32_t framerate) {
  if (!initialized_ || encoder_ == nullptr)
    return kVideoEncoderUninitialized;
  if (bitrate_bps < 1 || framerate < 1)
    return kVideoEncoderBadSettings;
  if (bitrate_bps != settings_.target_bitrate_bps) {
    settings_.target_bitrate_bps = bitrate_bps;
    SBitrateInfo bitrate;
    memset(&bitrate, 0, sizeof(bitrate));
    bitrate.iLayer = SPATIAL_LAYER_ALL;
    bitrate.iBitrate = bitrate_bps;
    encoder_->SetOption(ENCODER_OPTION_BITRATE, &bitrate);
  }
  if (framerate != settings_.framerate) {
    settings_.framerate = framerate;
    float rate = static_cast<float>(framerate);
    encoder_->SetOption(ENCODER_OPTION_FRAME_RATE, &rate);
  }
  return kVideoEncoderOk;
}

int32_t NBRVideoOpenH264Encoder::SetQp(int32_t qp_min, int32_t qp_max) {
  if (!initialized_)
    return kVideoEncoderUninitialized;
  if (qp_min == settings_.qp_min && qp_max == settings_.qp_max)
    return kVideoEncoderOk;
  settings_.qp_min = qp_min;
  settings_.qp_max = qp_max;
  const VideoEncoderSettings copy = settings_;
  return InitEncode(copy);
}

void NBRVideoOpenH264Encoder::GetEncoderInfo(VideoEncoderInfo* info) {
  if (info == nullptr)
    return;
  *info = VideoEncoderInfo();
  info->hardware = 0;
  info->implementation_name = "OpenH264";
  info->capability_a = 0;
  info->face_qp_support = 0;
  info->max_temporal_layers = 4;
  // No recovery frames without the library's LTR picture id and frame number
  // (see the file comment).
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

void NBRVideoOpenH264Encoder::OnBootKeyFrame() {
  boot_key_frame_hint_ = true;
}

int32_t NBRVideoOpenH264Encoder::SetParameter(int32_t id,
                                              const void* value,
                                              int32_t /*count*/) {
  if (id == kVideoEncoderParamLargePictureFme && value != nullptr)
    large_picture_fme_ = *static_cast<const uint8_t*>(value) != 0;
  return kVideoEncoderOk;
}

}  // namespace nbr
