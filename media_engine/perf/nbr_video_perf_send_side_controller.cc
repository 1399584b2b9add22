#include "media_engine/perf/nbr_video_perf_send_side_controller.h"

#include <algorithm>
#include <sstream>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"

namespace nbr {

namespace send_side_perf {

int32_t Pixels(int32_t width, int32_t height) {
  return static_cast<int32_t>(static_cast<uint32_t>(width) *
                              static_cast<uint32_t>(height));
}

// The layer state that runs encoder configuration `config`, -1 when none.
int32_t LayerOfConfig(const NBRVideoSendSubpipelineContext& context,
                      int32_t config) {
  const size_t layers = std::min(context.layer_configs.size(),
                                 context.encode_engine_cfg_index_map.size());
  for (size_t i = 0; i < layers; ++i) {
    if (context.encode_engine_cfg_index_map[i] == config)
      return static_cast<int32_t>(i);
  }
  return -1;
}

bool IsHardware(const EncodeLayerConfig& layer) {
  return layer.codec.implementation == 2;
}

int32_t CountTrailingZeros(uint32_t value) {
  int32_t n = 0;
  while ((value & 1u) == 0) {
    value >>= 1;
    ++n;
  }
  return n;
}

const GradeMap* DefaultGradeMap(int32_t type) {
  switch (type) {
    case kSendStreamCamera:
      return DefaultCameraGradeMap();
    case kSendStreamScreenShare:
      return DefaultScreenShareGradeMap();
    case kSendStreamScreenCast:
      return DefaultScreenCastGradeMap();
    default:
      return DefaultScreenCastP2pGradeMap();
  }
}

}  // namespace send_side_perf

SendSideController::SendSideController(NBRGlobalContext* context)
    : context_(context) {
  ceilings_.max_load_factor(1.0f);
  last_cfg_enc_params_.max_load_factor(1.0f);
  pending_global_actions_.max_load_factor(1.0f);
}

SendSideController::~SendSideController() = default;

int32_t SendSideController::pending_global_action(int32_t type) const {
  auto it = pending_global_actions_.find(type);
  return it == pending_global_actions_.end() ? 0 : it->second;
}

NBRVideoSendSubpipelineContext* SendSideController::find_send_context(
    int32_t unit) const {
  if (context_ == nullptr || unit < 1 || unit > 3)
    return nullptr;
  const bool p2p_enabled = context_->screen_cast_p2p();
  for (int32_t id : context_->video_send_pipeline_ids()) {
    NBRVideoSendSubpipelineContext* send =
        context_->find_video_send_subpipeline_context(id);
    if (send == nullptr)
      continue;
    if (unit == 1 && send->content_type == 0)
      return send;
    if (unit == 2 && send->content_type == 1 && !p2p_enabled)
      return send;
    if (unit == 3 && send->content_type == 1 && p2p_enabled)
      return send;
  }
  return nullptr;
}

int32_t SendSideController::stream_type(
    const NBRVideoSendSubpipelineContext& context) const {
  if (context.content_type == 0)
    return kSendStreamCamera;
  if (context.content_type != 1)
    return kSendStreamInvalid;
  if (!context_->screen_cast_p2p())
    return kSendStreamScreenShare;
  return context_->p2p_connected() ? kSendStreamScreenCastP2p
                                   : kSendStreamScreenCast;
}

bool SendSideController::select_layers(
    const NBRVideoSendSubpipelineContext& context,
    LayerSelection* selection) const {
  std::ostringstream line;
  line << "SendSideController: layerState";
  const size_t layers = context.layer_configs.size();
  const int32_t allocated = context.allocated_bitrate.load();
  for (size_t i = 0; i < layers; ++i) {
    const EncodeLayerConfig& layer = context.layer_configs[i];
    const int32_t c = i < context.encode_engine_cfg_index_map.size()
                          ? context.encode_engine_cfg_index_map[i]
                          : -1;
    const bool valid_config =
        c >= 0 && static_cast<size_t>(c) < context.cfg_enc_params.size();
    const int32_t max_bitrate =
        valid_config ? context.cfg_enc_params[c].max_bitrate : 0;
    const int32_t pixels = send_side_perf::Pixels(layer.width, layer.height);
    if (pixels > selection->max_pixels && max_bitrate != 0 &&
        layer.encode_enabled != 0 && allocated != 0) {
      selection->max_pixels = pixels;
      selection->highest = c;
      selection->highest_layer = static_cast<int32_t>(i);
    }
    if (pixels < selection->min_pixels) {
      selection->min_pixels = pixels;
      selection->lowest = c;
    }
    line << "{layerId: " << i << ",encode_engine_cfg_index_map[i]: " << c
         << ",resolution: " << layer.width << "-" << layer.height
         << ",maxEncBps: " << max_bitrate
         << ",encodeEnabled: " << (layer.encode_enabled != 0 ? 1 : 0)
         << ",targetFps: " << layer.frame_rate
         << ",targetBps: " << layer.target_bitrate << "}";
  }
  RTC_LOG(LS_VERBOSE) << line.str();
  return selection->highest != -1 && selection->lowest != -1;
}

void SendSideController::sync_local_perf_ceilings(
    const NBRVideoSendSubpipelineContext& context) {
  const int32_t type = stream_type(context);
  const size_t n = context.cfg_enc_params.size();
  std::vector<SendLocalPerfCeiling>& ceilings = ceilings_[type];
  std::vector<EncoderConfig>& last = last_cfg_enc_params_[type];
  if (ceilings.size() != n || last.size() != n) {
    ceilings.resize(n);
    last.resize(n);
    RTC_LOG(LS_INFO) << "sendSideController num_simulcast_streams change! "
                        "Reset local_perf_ceilings and last_cfg_enc_params!";
  }
  for (size_t i = 0; i < n; ++i) {
    const EncoderConfig& config = context.cfg_enc_params[i];
    if (config.width != last[i].width || config.height != last[i].height ||
        config.frame_rate != last[i].frame_rate) {
      ceilings[i] = {config.width, config.height, config.frame_rate};
      last[i].width = config.width;
      last[i].height = config.height;
      last[i].frame_rate = config.frame_rate;
      RTC_LOG(LS_INFO) << "sendSideController camera(sendSideController "
                          "camera) cfg change! Rest local_perf_ceiling and "
                          "last_cfg";
    }
  }
}

std::vector<SendLocalPerfCeiling> SendSideController::get_local_perf_ceilings(
    const NBRVideoSendSubpipelineContext& context) {
  sync_local_perf_ceilings(context);
  return ceilings_[stream_type(context)];
}

void SendSideController::update_local_perf_ceilings(
    const NBRVideoSendSubpipelineContext& context,
    int32_t action) {
  const int32_t type = stream_type(context);
  std::vector<SendLocalPerfCeiling>& ceilings = ceilings_[type];
  if (ceilings.empty()) {
    ceilings.resize(context.cfg_enc_params.size());
    for (size_t i = 0; i < ceilings.size(); ++i) {
      const EncoderConfig& config = context.cfg_enc_params[i];
      ceilings[i] = {config.width, config.height, config.frame_rate};
    }
    RTC_LOG(LS_INFO) << "sendSideController init local_perf_ceilings";
  }
  std::ostringstream line;
  line << "sendSideController update local_perf by target_enc. "
          "SendLocalPerfCeiling(pixels/fps): ";
  for (size_t j = 0; j < ceilings.size(); ++j) {
    SendLocalPerfCeiling& ceiling = ceilings[j];
    const int32_t layer =
        send_side_perf::LayerOfConfig(context, static_cast<int32_t>(j));
    if (layer >= 0) {
      const int32_t target = context.layer_configs[layer].frame_rate;
      if (action == 1)
        ceiling.frame_rate = std::min(target, ceiling.frame_rate);
      else if (action == 2)
        ceiling.frame_rate = std::max(target, ceiling.frame_rate);
    }
    line << "{layer" << j << ": " << ceiling.width << "x" << ceiling.height
         << "x" << ceiling.frame_rate << "}";
  }
  RTC_LOG(LS_INFO) << line.str();
  if (type == kSendStreamCamera) {
    LayerSelection selection;
    select_layers(context, &selection);
    allowed_highest_layer_ = selection.highest;
  }
}

void SendSideController::apply_pending_global_action(
    const NBRVideoSendSubpipelineContext& context) {
  int32_t& pending = pending_global_actions_[stream_type(context)];
  if (pending != 0) {
    const int32_t action = pending;
    pending = 0;
    update_local_perf_ceilings(context, action);
  }
}

int SendSideController::DetectorCheck(NBRVideoSendSubpipelineContext& context,
                                      int32_t layer,
                                      int64_t now_ms) {
  if (layer < 0 ||
      static_cast<size_t>(layer) >= context.overuse_detectors.size()) {
    return 0;
  }
  return context.overuse_detectors[layer].Check(now_ms);
}

int32_t SendSideController::DetectorEncodeUsage(
    NBRVideoSendSubpipelineContext& context,
    int32_t layer) {
  if (layer < 0 ||
      static_cast<size_t>(layer) >= context.overuse_detectors.size()) {
    return -1;
  }
  return context.overuse_detectors[layer].EncodeUsage();
}

int32_t SendSideController::local_perf_state(int32_t unit, int64_t now_ms) {
  NBRVideoSendSubpipelineContext* context = find_send_context(unit);
  if (context == nullptr || context->mute.load())
    return kLocalNormal;
  LayerSelection selection;
  if (!select_layers(*context, &selection))
    return kLocalNormal;
  const int verdict = DetectorCheck(*context, selection.highest_layer, now_ms);
  if (verdict == 1) {
    if (can_degrade(unit)) {
      RTC_LOG(LS_INFO) << "sendSideController local_perf require degrade: "
                       << unit;
      return kLocalOveruse;
    }
    RTC_LOG(LS_INFO) << "sendSideController local_perf return "
                        "kNBRPerfLocalNormal(no space): "
                     << unit;
    return kLocalNormal;
  }
  if (verdict == 2) {
    const bool can = unit == 1 ? can_camera_upgrade(*context, false)
                               : can_screen_upgrade(*context, false);
    if (can) {
      RTC_LOG(LS_INFO) << "sendSideController local_perf require upgrade: "
                       << unit;
      return kLocalUnderuse;
    }
    RTC_LOG(LS_INFO) << "sendSideController local_perf return "
                        "kNBRPerfLocalNormal((no space)): "
                     << unit;
    return kLocalNormal;
  }
  RTC_LOG(LS_INFO) << "sendSideController local_perf return "
                      "kNBRPerfLocalNormal: "
                   << unit;
  return kLocalNormal;
}

bool SendSideController::can_degrade(int32_t unit) {
  if (unit == 1)
    return can_camera_degrade();
  if (unit == 2 || unit == 3) {
    NBRVideoSendSubpipelineContext* context = find_send_context(unit);
    return context != nullptr && !context->mute.load() &&
           can_screen_degrade(*context);
  }
  return false;
}

bool SendSideController::can_upgrade(int32_t unit) {
  NBRVideoSendSubpipelineContext* context = find_send_context(unit);
  if (context == nullptr || context->mute.load())
    return false;
  if (unit == 1)
    return can_camera_upgrade(*context, true);
  return can_screen_upgrade(*context, true);
}

bool SendSideController::can_camera_degrade() {
  NBRVideoSendSubpipelineContext* context = find_send_context(1);
  if (context == nullptr || context->mute.load())
    return false;
  LayerSelection selection;
  if (!select_layers(*context, &selection)) {
    RTC_LOG(LS_INFO)
        << "sendSideController can_camera_degrade: no highest_active_layer!";
    return false;
  }
  apply_pending_global_action(*context);
  const std::vector<SendLocalPerfCeiling> ceilings =
      get_local_perf_ceilings(*context);
  const int32_t h = selection.highest;
  if (static_cast<size_t>(h) >= ceilings.size())
    return false;
  const SendLocalPerfCeiling& c = ceilings[h];
  const EncodeLayerConfig& layer =
      context->layer_configs[selection.highest_layer];
  const bool simulcast = context->simulcast_stream_count > 1;
  RTC_LOG(LS_VERBOSE) << "sendSideController camera: simulcast? "
                      << (simulcast ? 1 : 0)
                      << "; highest_active_layer_id : " << h
                      << "; local_perf: " << c.width << "x" << c.height << "x"
                      << c.frame_rate << "; target_enc: " << layer.width << "x"
                      << layer.height << "x" << layer.frame_rate;
  const NBRVideoSettings& settings = context_->video_settings();
  if (simulcast) {
    if (c.pixels() > settings.sim_downgrade_min_pixels) {
      RTC_LOG(LS_INFO) << "sendSideController camera: simulcast can degrade";
      return true;
    }
    return false;
  }
  switch (settings.QualityMode) {
    case 2:
      if (c.pixels() > settings.camera_min_pixels) {
        RTC_LOG(LS_INFO)
            << "sendSideController camera: non-simulcast can degrade";
        return true;
      }
      return false;
    case 0:
    case 1:
      return c.frame_rate > settings.QualityModeMinFr;
    default:
      return false;
  }
}

bool SendSideController::upgrade_blocked_by_usage(
    NBRVideoSendSubpipelineContext& context,
    int32_t layer) {
  const NBRVideoSettings& settings = context_->video_settings();
  const float limit = static_cast<float>(settings.EncUsageHigh) *
                      static_cast<float>(settings.EncUsageHighRatio);
  const int32_t usage = DetectorEncodeUsage(context, layer);
  if (usage == -1 || static_cast<float>(usage) >= limit) {
    RTC_LOG(LS_INFO) << "sendSideController encode_usage(" << usage
                     << ") is too high, can not upgrade";
    return true;
  }
  return false;
}

bool SendSideController::can_camera_upgrade(
    NBRVideoSendSubpipelineContext& context,
    bool is_global) {
  apply_pending_global_action(context);
  LayerSelection selection;
  if (!select_layers(context, &selection))
    return false;
  const int32_t h = selection.highest;
  const EncodeLayerConfig& layer =
      context.layer_configs[selection.highest_layer];
  if (!send_side_perf::IsHardware(layer)) {
    if (upgrade_blocked_by_usage(context, selection.highest_layer))
      return false;
  } else {
    RTC_LOG(LS_VERBOSE) << "check encode_usage in can_screen_up: is "
                           "hardware_encoder, ignore encode_usage";
  }
  const std::vector<SendLocalPerfCeiling> ceilings =
      get_local_perf_ceilings(context);
  if (static_cast<size_t>(h) >= ceilings.size())
    return false;
  const SendLocalPerfCeiling& c = ceilings[h];
  const bool simulcast = context.simulcast_stream_count > 1;
  RTC_LOG(LS_VERBOSE) << "sendSideController camera: simulcast? "
                      << (simulcast ? 1 : 0)
                      << "; highest_active_layer_id : " << h
                      << "; local_perf: " << c.width << "x" << c.height << "x"
                      << c.frame_rate << "; target_enc: " << layer.width << "x"
                      << layer.height << "x" << layer.frame_rate;
  const int32_t layer_pixels =
      send_side_perf::Pixels(layer.width, layer.height);
  bool result = false;
  if (!simulcast) {
    if (is_global) {
      if (!context.cfg_enc_params.empty()) {
        const EncoderConfig& first = context.cfg_enc_params[0];
        const int32_t first_pixels =
            send_side_perf::Pixels(first.width, first.height);
        result = c.pixels() < first_pixels || (c.pixels() == first_pixels &&
                                               c.frame_rate < first.frame_rate);
      }
    } else {
      result = layer_pixels < c.pixels() ||
               (layer_pixels == c.pixels() && layer.frame_rate < c.frame_rate);
    }
  } else {
    int32_t a = allowed_highest_layer_id(context);
    int32_t floor = 0;
    const NBRVideoSettings& settings = context_->video_settings();
    if (settings.layer_mask_switch && context.content_type != 1) {
      const int32_t mask = context.layer_mask.load();
      if (mask == -1) {
        floor = -1;
      } else {
        const size_t n = context.cfg_enc_params.size();
        const uint32_t keep = n >= 32 ? 0xffffffffu : ((uint32_t{1} << n) - 1u);
        const uint32_t kept = static_cast<uint32_t>(mask) & keep;
        floor = kept == 0 ? 0 : send_side_perf::CountTrailingZeros(kept);
      }
    }
    if (is_global) {
      a = std::min(std::max(a, floor), h);
      result = h > a || c.frame_rate < context.cfg_enc_params[h].frame_rate;
    } else {
      result = layer.frame_rate < c.frame_rate || h > allowed_highest_layer_;
    }
  }
  if (result) {
    RTC_LOG(LS_INFO)
        << "sendSideController camera: simulcast can upgrade. is_global: "
        << (is_global ? 1 : 0);
  }
  return result;
}

int32_t SendSideController::allowed_highest_layer_id(
    const NBRVideoSendSubpipelineContext& context) const {
  int32_t best = -1;
  int64_t best_pixels = -1;
  for (size_t i = 0; i < context.cfg_enc_params.size(); ++i) {
    const EncoderConfig& config = context.cfg_enc_params[i];
    if (config.max_bitrate == 0)
      continue;
    const int32_t pixels = send_side_perf::Pixels(config.width, config.height);
    if (pixels > best_pixels) {
      best_pixels = pixels;
      best = static_cast<int32_t>(i);
    }
  }
  RTC_LOG(LS_VERBOSE) << "SendSideController: allowed_highest_layer_id: "
                      << best;
  return best;
}

bool SendSideController::can_screen_degrade(
    const NBRVideoSendSubpipelineContext& context) {
  apply_pending_global_action(context);
  const std::vector<SendLocalPerfCeiling> ceilings =
      get_local_perf_ceilings(context);
  if (ceilings.empty() || context.layer_configs.empty())
    return false;
  const SendLocalPerfCeiling& c = ceilings[0];
  const EncodeLayerConfig& layer = context.layer_configs[0];
  RTC_LOG(LS_VERBOSE) << "sendSideController screen: "
                      << "; local_perf: " << c.width << "x" << c.height << "x"
                      << c.frame_rate << "; target_enc: " << layer.width << "x"
                      << layer.height << "x" << layer.frame_rate;
  const int32_t type = stream_type(context);
  if (context.content_type == 1) {
    balance_stream_type_ = type;
    grade_mode_ = context.internal_content_type == 1 ? 0 : 1;
  } else {
    balance_stream_type_ = kSendStreamCamera;
  }
  balance_adapter(context_->video_settings());
  if (grade_table_ == nullptr || grade_table_->table.empty())
    return false;
  const GradeRow& last = grade_table_->table.back();
  if (c.pixels() > last[0]) {
    RTC_LOG(LS_INFO) << "sendSideController screen: can degrade";
    return true;
  }
  return c.frame_rate > last[2];
}

bool SendSideController::can_screen_upgrade(
    NBRVideoSendSubpipelineContext& context,
    bool is_global) {
  apply_pending_global_action(context);
  if (context.cfg_enc_params.size() >= 2) {
    RTC_LOG(LS_ERROR) << "sendSideController screen do not support screen "
                         "with simulcast upgrade!";
    return false;
  }
  if (context.layer_configs.empty() || context.cfg_enc_params.empty())
    return false;
  const EncodeLayerConfig& layer = context.layer_configs[0];
  if (!send_side_perf::IsHardware(layer)) {
    const NBRVideoSettings& settings = context_->video_settings();
    const float limit = static_cast<float>(settings.EncUsageHigh) *
                        static_cast<float>(settings.EncUsageHighRatio);
    const int32_t usage = DetectorEncodeUsage(context, 0);
    RTC_LOG(LS_VERBOSE) << "check encode_usage in sendSideController: "
                        << usage;
    if (usage == -1 || static_cast<float>(usage) >= limit)
      return false;
  } else {
    RTC_LOG(LS_VERBOSE) << "check encode_usage in can_screen_up: is "
                           "hardware_encoder, ignore encode_usage";
  }
  const std::vector<SendLocalPerfCeiling> ceilings =
      get_local_perf_ceilings(context);
  if (ceilings.empty())
    return false;
  const SendLocalPerfCeiling& c = ceilings[0];
  const EncoderConfig& config = context.cfg_enc_params[0];
  RTC_LOG(LS_VERBOSE) << "sendSideController screen: "
                      << "local_perf: " << c.width << "x" << c.height << "x"
                      << c.frame_rate << "; target_enc: " << layer.width << "x"
                      << layer.height << "x" << layer.frame_rate
                      << "; cfg_fps: " << config.frame_rate;
  const bool room = is_global ? c.frame_rate < config.frame_rate
                              : layer.frame_rate < c.frame_rate;
  if (room || context.screen_upgrade_override.load()) {
    RTC_LOG(LS_INFO)
        << "sendSideController screen: simulcast can upgrade. is_Global: "
        << (is_global ? 1 : 0);
    return true;
  }
  RTC_LOG(LS_INFO) << "sendSideController screen has reached the highest "
                      "level, no need to upgrade";
  return false;
}

void SendSideController::degrade(int32_t unit, bool is_global) {
  NBRVideoSendSubpipelineContext* context = find_send_context(unit);
  if (context == nullptr)
    return;
  context->SetPerformanceRequest(1);
  const int32_t type = stream_type(*context);
  if (is_global)
    pending_global_actions_[type] = 1;
  RTC_LOG(LS_INFO) << "sendSideController degrade("
                   << (is_global ? "global" : "local")
                   << ")! StreamType: " << type;
}

void SendSideController::upgrade(int32_t unit, bool is_global) {
  NBRVideoSendSubpipelineContext* context = find_send_context(unit);
  if (context == nullptr)
    return;
  const int32_t type = stream_type(*context);
  if (is_global) {
    context->SetPerformanceRequest(2);
    pending_global_actions_[type] = 2;
    RTC_LOG(LS_INFO) << "sendSideController upgrade(global)! StreamType: "
                     << type;
    return;
  }
  bool can = false;
  NBRVideoSendSubpipelineContext* test_context = nullptr;
  if (type == kSendStreamCamera) {
    test_context = find_send_context(1);
    can = test_context != nullptr && can_camera_upgrade(*test_context, false);
  } else if (type == kSendStreamScreenShare) {
    test_context = find_send_context(2);
    can = test_context != nullptr && can_screen_upgrade(*test_context, false);
  } else if (type == kSendStreamScreenCast ||
             type == kSendStreamScreenCastP2p) {
    test_context = find_send_context(3);
    can = test_context != nullptr && can_screen_upgrade(*test_context, false);
  }
  if (can) {
    context->SetPerformanceRequest(2);
    RTC_LOG(LS_INFO) << "sendSideController upgrade(local)! StreamType: "
                     << type;
  } else {
    context->SetPerformanceRequest(0);
  }
}

void SendSideController::balance_adapter(NBRVideoSettings& settings) {
  std::optional<GradeMap>* map = nullptr;
  switch (balance_stream_type_) {
    case kSendStreamCamera:
      map = &settings.camera_grades;
      break;
    case kSendStreamScreenShare:
      map = &settings.screen_share_grades;
      break;
    case kSendStreamScreenCast:
      map = &settings.screen_cast_grades;
      break;
    case kSendStreamScreenCastP2p:
      map = &settings.screen_cast_p2p_grades;
      break;
    case kSendStreamInvalid:
      RTC_LOG(LS_WARNING) << "sendSideController warning: stream type is "
                             "invalid";
      return;
    default:
      RTC_LOG(LS_WARNING) << "sendSideController warning: stream type is "
                             "unknown";
      return;
  }
  if (load_grade_table(*map))
    return;
  const GradeMap* defaults =
      send_side_perf::DefaultGradeMap(balance_stream_type_);
  auto it = defaults->find(grade_mode_);
  if (it != defaults->end())
    grade_table_ = &it->second;
}

bool SendSideController::load_grade_table(std::optional<GradeMap>& map) {
  if (map.has_value()) {
    auto it = map->find(grade_mode_);
    if (it != map->end() && !it->second.table.empty()) {
      std::stable_sort(
          it->second.table.begin(), it->second.table.end(),
          [](const GradeRow& a, const GradeRow& b) { return a[0] > b[0]; });
      grade_table_ = &it->second;
      return true;
    }
  }
  RTC_LOG(LS_ERROR) << "sendSideController balance adapter error: send grade "
                       "config map is empty or grade table is empty"
                    << ", stream type: " << balance_stream_type_
                    << ", grade mode: " << grade_mode_;
  return false;
}

}  // namespace nbr
