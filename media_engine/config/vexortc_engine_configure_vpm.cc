// Reader of the "engine_VPM" section (video processing module).
#include <string>
#include <utility>

#include "media_engine/config/vexortc_engine_configure.h"
#include "media_engine/config/vexortc_engine_configure_readers.h"
#include "media_engine/video/route_state.h"

namespace nbr {
namespace config_vpm {

using config_readers::Member;
using config_readers::ReadBool;
using config_readers::ReadFloat;
using config_readers::ReadInt;

// A JSON array of exactly three numbers; anything else leaves it unset.
void ReadTriple(const Json::Value& object,
                const char* key,
                std::optional<ConfigRow3>* field) {
  const Json::Value* member = Member(object, key);
  if (member == nullptr || !member->isArray() || member->size() != 3)
    return;
  ConfigRow3 row;
  for (Json::ArrayIndex i = 0; i < 3; ++i) {
    const Json::Value& element = (*member)[i];
    if (!(element.isNumeric() || element.isBool()) ||
        !element.isConvertibleTo(Json::intValue)) {
      return;
    }
    row[i] = element.asInt();
  }
  *field = row;
}

void ReadPreA(const Json::Value& p, NBRVpmConfig* v) {
  config_readers::ReadString(p, "QualityMode", &v->QualityMode);
  ReadBool(p, "AdjustingByBR", &v->AdjustingByBR);
  ReadBool(p, "QualityScaler", &v->QualityScaler);
  ReadInt(p, "ScalerQpMin", &v->ScalerQpMin);
  ReadInt(p, "ScalerQpMax", &v->ScalerQpMax);
  ReadInt(p, "QualityMaxBitrate", &v->QualityMaxBitrate);
  ReadInt(p, "QualityModeMinFr", &v->QualityModeMinFr);
  ReadInt(p, "CpuDetectIntervalMs", &v->CpuDetectIntervalMs);
  ReadFloat(p, "AvgDelayOverflowRate", &v->AvgDelayOverflowRate);
  ReadFloat(p, "MaxDelayOverflowRate", &v->MaxDelayOverflowRate);
  ReadFloat(p, "DowngradeOverflowRate", &v->DowngradeOverflowRate);
  ReadFloat(p, "BRDeclineRate", &v->BRDeclineRate);
  ReadInt(p, "MinFRThreholdViscous", &v->MinFRThreholdViscous);
  ReadInt(p, "ResSuccUpgradeThrehold", &v->ResSuccUpgradeThrehold);
  ReadInt(p, "BrSuccUpgradeThreshold", &v->BrSuccUpgradeThreshold);
  ReadFloat(p, "DiffCodecCost", &v->DiffCodecCost);
  ReadFloat(p, "DiffPresetCost", &v->DiffPresetCost);
  ReadFloat(p, "SamePresetCost", &v->SamePresetCost);
  ReadBool(p, "GearAdjustRes", &v->GearAdjustRes);
  ReadInt(p, "MinFR", &v->MinFR);
  ReadBool(p, "EnableSrcCallback", &v->EnableSrcCallback);
  ReadBool(p, "MonitorFrameDiff", &v->MonitorFrameDiff);
  ReadInt(p, "EncUsageLow", &v->EncUsageLow);
  ReadInt(p, "EncUsageHigh", &v->EncUsageHigh);
  ReadFloat(p, "EncUsageHighRatio", &v->EncUsageHighRatio);
  ReadInt(p, "EnableApiQualityMode", &v->EnableApiQualityMode);
  ReadInt(p, "QualityModeMaxFr", &v->QualityModeMaxFr);
  int32_t gear = 0;
  if (config_readers::ReadRawInt(p, "AllowHwEncUseGear", &gear))
    v->AllowHwEncUseGear = gear != 0;
  ReadBool(p, "apiQualityModeUseGear", &v->apiQualityModeUseGear);
  ReadFloat(p, "AjustmentRate", &v->AjustmentRate);
  ReadBool(p, "ScreenQuality", &v->ScreenQuality);
  ReadBool(p, "ScreenPerf", &v->ScreenPerf);
  ReadInt(p, "SQProcessPeriodMs", &v->SQProcessPeriodMs);
  ReadInt(p, "SQMidFps", &v->SQMidFps);
  ReadFloat(p, "SQMinFps", &v->SQMinFps);
  ReadInt(p, "SQQpIncStep", &v->SQQpIncStep);
  ReadInt(p, "SQQpDecStep", &v->SQQpDecStep);
  ReadFloat(p, "SQQpIncThreshold", &v->SQQpIncThreshold);
  ReadBool(p, "EnableOveruseDetector", &v->EnableOveruseDetector);
  ReadInt(p, "ScalerSamplingPeriodMs", &v->ScalerSamplingPeriodMs);
}

void ReadScreenAuto(const Json::Value& o, NBRVpmConfig* v) {
  ReadBool(o, "enable", &v->screen_auto_enable);
  ReadBool(o, "p2p_enable", &v->screen_auto_p2p_enable);
  ReadInt(o, "interval_ms", &v->screen_auto_interval_ms);
  ReadInt(o, "screen_threshold_fps", &v->screen_auto_screen_threshold_fps);
  ReadInt(o, "video_threshold_fps", &v->screen_auto_video_threshold_fps);
  ReadInt(o, "min_enc_fps", &v->screen_auto_min_enc_fps);
  ReadInt(o, "p2p_min_enc_fps", &v->screen_auto_p2p_min_enc_fps);
  ReadBool(o, "share_resolution_adaption",
           &v->screen_auto_share_resolution_adaption);
  ReadBool(o, "cast_resolution_adaption",
           &v->screen_auto_cast_resolution_adaption);
  ReadBool(o, "share_fps_callback", &v->screen_auto_share_fps_callback);
  ReadBool(o, "cast_fps_callback", &v->screen_auto_cast_fps_callback);
}

DynamicCodecParams ReadDynamicCodecParams(const Json::Value& o) {
  DynamicCodecParams params;
  config_readers::ReadRawBool(o, "enable", &params.enable);
  const Json::Value* list = Member(o, "codec_priority_list");
  if (list != nullptr && list->isArray()) {
    for (const Json::Value& element : *list) {
      CodecPriorityEntry entry;
      if (element.isObject() && element.size() == 4 &&
          config_readers::ReadRawString(element, "codec", &entry.codec) &&
          config_readers::ReadRawString(element, "codec_preset",
                                        &entry.codec_preset) &&
          config_readers::ReadRawInt(element, "min_pixels",
                                     &entry.min_pixels) &&
          config_readers::ReadRawInt(element, "max_pixels",
                                     &entry.max_pixels)) {
        params.codec_priority_list.push_back(std::move(entry));
      }
    }
  }
  static const struct {
    const char* name;
    uint8_t number;
  } kCodecs[] = {{"vexovc1", 1}, {"h264", 0}};
  if (const Json::Value* qp = Member(o, "codec_resoluion_qp")) {
    for (const auto& codec : kCodecs) {
      const Json::Value* array = Member(*qp, codec.name);
      if (array == nullptr || !array->isArray())
        continue;
      for (const Json::Value& element : *array) {
        CodecResolutionQp entry;
        if (element.isObject() && element.size() == 3 &&
            config_readers::ReadRawInt(element, "pixels", &entry.pixels) &&
            config_readers::ReadRawInt(element, "min_qp", &entry.min_qp) &&
            config_readers::ReadRawInt(element, "max_qp", &entry.max_qp)) {
          params.codec_resoluion_qp[codec.number].push_back(entry);
        }
      }
    }
  }
  if (const Json::Value* ratio =
          Member(o, "codec_resolution_bitrate_compression_ratio")) {
    for (const auto& codec : kCodecs) {
      const Json::Value* array = Member(*ratio, codec.name);
      if (array == nullptr || !array->isArray())
        continue;
      for (const Json::Value& element : *array) {
        CodecCompressionRatio entry;
        if (element.isObject() && element.size() == 2 &&
            config_readers::ReadRawInt(element, "pixels", &entry.pixels) &&
            config_readers::ReadRawFloat(element, "compression_ratio",
                                         &entry.compression_ratio)) {
          params.codec_resolution_bitrate_compression_ratio[codec.number]
              .push_back(entry);
        }
      }
    }
  }
  return params;
}

void ReadRoute(const Json::Value& object,
               std::optional<bool>* enable_mute,
               std::optional<std::vector<int32_t>>* route) {
  ReadBool(object, "enable_mute", enable_mute);
  const Json::Value* member = Member(object, "route");
  if (member == nullptr)
    return;
  route->emplace();
  if (!member->isArray())
    return;
  for (const Json::Value& element : *member) {
    if (element.isString())
      (*route)->push_back(RouteStateFromName(element.asString()));
  }
}

SubDynamicPerfConfig ReadSubDynamicPerf(const Json::Value& o) {
  SubDynamicPerfConfig s;
  ReadBool(o, "enable", &s.enable);
  ReadInt(o, "main_stream_count", &s.main_stream_count);
  ReadFloat(o, "SubDynamicMinResolutionScale", &s.SubDynamicMinResolutionScale);
  ReadInt(o, "SubDynamicMinFramerate", &s.SubDynamicMinFramerate);
  ReadInt(o, "SubDynamicMinFramerateScreen", &s.SubDynamicMinFramerateScreen);
  ReadInt(o, "DecUsageHigh", &s.DecUsageHigh);
  ReadInt(o, "DecUsageLow", &s.DecUsageLow);
  ReadInt(o, "DecFrameDiffHigh", &s.DecFrameDiffHigh);
  ReadInt(o, "DecFrameDiffLow", &s.DecFrameDiffLow);
  ReadInt(o, "DecPerfConsectiveCount", &s.DecPerfConsectiveCount);
  ReadInt(o, "DecPerfTimeWindow_ms", &s.DecPerfTimeWindow_ms);
  ReadBool(o, "EnableActiveSpeakerInPerf", &s.EnableActiveSpeakerInPerf);
  ReadBool(o, "EnableLocalPerfAdjust", &s.EnableLocalPerfAdjust);
  if (const Json::Value* screen = Member(o, "screen"))
    ReadRoute(*screen, &s.screen_enable_mute, &s.screen_route);
  if (const Json::Value* camera = Member(o, "camera"))
    ReadRoute(*camera, &s.camera_enable_mute, &s.camera_route);
  return s;
}

}  // namespace config_vpm

void ParseVpmSection(const Json::Value& root, NBRVpmConfig* v) {
  using config_readers::Member;
  using config_readers::ReadBool;
  using config_readers::ReadFloat;
  using config_readers::ReadInt;
  const Json::Value* section = Member(root, "engine_VPM");
  if (section == nullptr)
    return;
  const Json::Value& vpm = *section;
  if (const Json::Value* o = Member(vpm, "enc")) {
    ReadInt(*o, "GopSizeSec", &v->GopSizeSec);
    ReadInt(*o, "ResponsePLIs", &v->ResponsePLIs);
  }
  if (const Json::Value* o = Member(vpm, "pre_a"))
    config_vpm::ReadPreA(*o, v);
  if (const Json::Value* o = Member(vpm, "NimbraFrameDescriptor")) {
    ReadBool(*o, "enable", &v->frame_descriptor_enable);
    ReadBool(*o, "with_sequence_number",
             &v->frame_descriptor_with_sequence_number);
  }
  if (const Json::Value* o = Member(vpm, "FrameMarkingExtension"))
    ReadBool(*o, "enable", &v->frame_marking_enable);
  if (const Json::Value* o = Member(vpm, "hash_check")) {
    ReadInt(*o, "frequency", &v->hash_check_frequency);
    ReadBool(*o, "enable_drop", &v->hash_check_enable_drop);
  }
  if (const Json::Value* o = Member(vpm, "screen_similarity")) {
    ReadBool(*o, "enable_duplicate_drop", &v->enable_duplicate_drop);
    ReadFloat(*o, "min_fps", &v->screen_similarity_min_fps);
  }
  if (const Json::Value* o = Member(vpm, "low_bitrate_adapt")) {
    ReadBool(*o, "enable_adapt", &v->enable_adapt);
    ReadInt(*o, "low_bitrate", &v->low_bitrate);
    ReadInt(*o, "origin_height", &v->origin_height);
    ReadInt(*o, "origin_width", &v->origin_width);
    ReadInt(*o, "enc_height", &v->enc_height);
    ReadInt(*o, "enc_width", &v->enc_width);
    ReadInt(*o, "time_span", &v->time_span);
  }
  if (const Json::Value* o = Member(vpm, "key_frame_control")) {
    ReadBool(*o, "enable_filter_by_pacer", &v->enable_filter_by_pacer);
    ReadInt(*o, "delay_rtt_multiplyer", &v->delay_rtt_multiplyer);
    ReadInt(*o, "video_key_frame_request_interval_ms",
            &v->video_key_frame_request_interval_ms);
  }
  ReadBool(vpm, "delay_init_encoder", &v->delay_init_encoder);
  ReadBool(vpm, "p2p_enable_framerate_control",
           &v->p2p_enable_framerate_control);
  if (const Json::Value* o = Member(vpm, "video_scale_config")) {
    ReadBool(*o, "video_to_i420_before_scale", &v->video_to_i420_before_scale);
    ReadInt(*o, "video_scale_filter", &v->video_scale_filter);
  }
  if (const Json::Value* o = Member(vpm, "video_rcqualitymode_config")) {
    if (const Json::Value* vc1 = Member(*o, "vexovc1")) {
      bool enable = false;
      int32_t min_duration = 0;
      int32_t min_switch = 0;
      float threshold = 0.0f;
      config_readers::ReadRawBool(*vc1, "enable", &enable);
      config_readers::ReadRawInt(*vc1, "min_duration_ms", &min_duration);
      config_readers::ReadRawInt(*vc1, "min_switch_interval_ms", &min_switch);
      config_readers::ReadRawFloat(*vc1, "threshold", &threshold);
      RcQualityModeEntry& entry = v->video_rcqualitymode_config["vexovc1"];
      entry.enable = enable;
      entry.min_duration_ms = min_duration;
      entry.min_switch_interval_ms = min_switch;
      entry.threshold = threshold;
    }
  }
  if (const Json::Value* o = Member(vpm, "no_scaling")) {
    ReadBool(*o, "enable", &v->no_scaling_enable);
    ReadBool(*o, "p2p_enable", &v->no_scaling_p2p_enable);
    config_vpm::ReadTriple(*o, "high_fps_share_frame_pixels",
                           &v->high_fps_share_frame_pixels);
    config_vpm::ReadTriple(*o, "share_frame_pixels", &v->share_frame_pixels);
    config_vpm::ReadTriple(*o, "p2p_high_fps_share_frame_pixels",
                           &v->p2p_high_fps_share_frame_pixels);
    config_vpm::ReadTriple(*o, "p2p_share_frame_pixels",
                           &v->p2p_share_frame_pixels);
  }
  if (const Json::Value* o = Member(vpm, "screen_quality_scaler")) {
    ReadBool(*o, "enable", &v->sqs_enable);
    ReadInt(*o, "interval_ms", &v->sqs_interval_ms);
    ReadInt(*o, "qp_low", &v->sqs_qp_low);
    ReadInt(*o, "qp_high", &v->sqs_qp_high);
    ReadInt(*o, "qp_high_windows", &v->sqs_qp_high_windows);
    ReadInt(*o, "qp_low_windows", &v->sqs_qp_low_windows);
    ReadInt(*o, "min_fps", &v->sqs_min_fps);
  }
  if (const Json::Value* o = Member(vpm, "screen_cap_uni_callback")) {
    ReadBool(*o, "enable_fps_callback", &v->enable_fps_callback);
    ReadBool(*o, "enable_resolution_callback", &v->enable_resolution_callback);
    ReadInt(*o, "min_resolution_request_interval",
            &v->min_resolution_request_interval);
    ReadInt(*o, "min_fps_request_interval", &v->min_fps_request_interval);
  }
  ReadInt(vpm, "screen_bitrate_kbps", &v->screen_bitrate_kbps);
  if (const Json::Value* o = Member(vpm, "video_send_grade_config")) {
    struct Grade {
      const char* name;
      std::optional<GradeModeMap>* map;
    } grades[] = {{"camera", &v->camera},
                  {"simulast", &v->simulast},
                  {"screen_share", &v->screen_share},
                  {"screen_cast", &v->screen_cast},
                  {"screen_cast_p2p", &v->screen_cast_p2p}};
    for (const Grade& grade : grades) {
      const Json::Value* member = Member(*o, grade.name);
      if (member == nullptr)
        continue;
      GradeModeMap modes;
      ParseGradeModes(*member, &modes);
      *grade.map = std::move(modes);
    }
  }
  if (const Json::Value* o = Member(vpm, "video_send_dynamic_codec_params"))
    v->video_send_dynamic_codec_params = config_vpm::ReadDynamicCodecParams(*o);
  ReadBool(vpm, "enable_bframe_decode", &v->enable_bframe_decode);
  if (const Json::Value* o = Member(vpm, "ios_screen_dup_frame_drop")) {
    ReadBool(*o, "enable", &v->ios_dup_drop_enable);
    ReadFloat(*o, "threshold", &v->ios_dup_drop_threshold);
  }
  if (const Json::Value* o = Member(vpm, "VideoQuality")) {
    QualityModeConfig quality;
    ParseQualityModeConfig(*o, &quality);
    v->VideoQuality = std::move(quality);
  }
  if (const Json::Value* o = Member(vpm, "e2e_feedback")) {
    ReadBool(*o, "subscribers", &v->subscribers);
    ReadBool(*o, "bitrate_for_share", &v->bitrate_for_share);
    ReadBool(*o, "bitrate_for_video", &v->bitrate_for_video);
    ReadBool(*o, "framerate", &v->framerate);
    ReadFloat(*o, "high_percentage", &v->high_percentage);
  }
  if (const Json::Value* o = Member(vpm, "ScreenVideoQuality")) {
    QualityModeConfig quality;
    ParseQualityModeConfig(*o, &quality);
    v->ScreenVideoQuality = std::move(quality);
  }
  if (const Json::Value* o = Member(vpm, "screen_auto"))
    config_vpm::ReadScreenAuto(*o, v);
  if (const Json::Value* o = Member(vpm, "SubDynamicPerf"))
    v->SubDynamicPerf = config_vpm::ReadSubDynamicPerf(*o);
  if (const Json::Value* o = Member(vpm, "screen_max_resolution")) {
    ReadInt(*o, "share", &v->max_res_share, 1);
    ReadInt(*o, "high_fps_share", &v->max_res_high_fps_share, 1);
    ReadInt(*o, "cast", &v->max_res_cast, 1);
    ReadInt(*o, "high_fps_cast", &v->max_res_high_fps_cast, 1);
    ReadInt(*o, "p2p", &v->max_res_p2p, 1);
    ReadInt(*o, "high_fps_p2p", &v->max_res_high_fps_p2p, 1);
  }
}

}  // namespace nbr
