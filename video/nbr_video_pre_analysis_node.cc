#include "video/nbr_video_pre_analysis_node.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "video/nbr_simulcast_quality_analysis.h"
#include "video/nbr_video_bitrate_analysis.h"
#include "video/nbr_video_gear_analysis_adapter.h"
#include "video/nbr_video_quality_analysis.h"
#include "video/nbr_video_screen_quality_analysis.h"

namespace nbr {

namespace nbr_video_pre_analysis_node {

constexpr int32_t kQualityModeGear = 3;

// An absent or negative factor counts as 1.
float FactorOr1(const std::optional<float>& factor) {
  return factor.has_value() && *factor >= 0.0f ? *factor : 1.0f;
}

// (int)(value x factor) + 1, rounded down to even; the product is formed in
// single precision with the value taken as unsigned.
int32_t ScaleEven(int32_t value, float factor) {
  const int32_t scaled = static_cast<int32_t>(
      static_cast<float>(static_cast<uint32_t>(value)) * factor);
  return (scaled + 1) & ~1;
}

int32_t ScaleInt(int32_t value, float factor) {
  return static_cast<int32_t>(static_cast<float>(value) * factor);
}

}  // namespace nbr_video_pre_analysis_node

namespace vpa_node = nbr_video_pre_analysis_node;

NBRVideoPreAnalysisNode::NBRVideoPreAnalysisNode(
    NBRNodeFactory* factory,
    const VideoPreAnalysisParams& params,
    rtc::Clock* clock)
    : NBRNode(factory),
      clock_(clock ? clock : rtc::GetRealTimeClock()),
      params_(params) {}

NBRVideoPreAnalysisNode::~NBRVideoPreAnalysisNode() = default;

std::unique_ptr<NBRVideoAnalysisModule>
NBRVideoPreAnalysisNode::MakeBitrateAnalysis() {
  return std::make_unique<NBRVideoBitrateAnalysis>(this, clock());
}

std::unique_ptr<NBRVideoCodecAnalysis>
NBRVideoPreAnalysisNode::MakeCodecAnalysis(
    const VideoPreAnalysisParams& params) {
  return std::make_unique<NBRVideoCodecAnalysis>(this, params);
}

std::unique_ptr<NBRVideoAnalysisModule>
NBRVideoPreAnalysisNode::MakeQualityAnalysis(NBRQualityAnalysisKind kind) {
  switch (kind) {
    case NBRQualityAnalysisKind::kScreen:
      return std::make_unique<NBRVideoScreenQualityAnalysis>(this);
    case NBRQualityAnalysisKind::kSimulcast:
      return std::make_unique<NBRSimulcastQualityAnalysis>(this, clock());
    case NBRQualityAnalysisKind::kGear:
      return std::make_unique<NBRVideoGearAnalysisAdapter>(this, clock());
    case NBRQualityAnalysisKind::kCamera:
      return std::make_unique<NBRVideoQualityAnalysis>(this);
    case NBRQualityAnalysisKind::kNone:
      break;
  }
  return nullptr;
}

std::unique_ptr<NBRVideoScreenAutoAnalysis>
NBRVideoPreAnalysisNode::MakeScreenAutoAnalysis() {
  return std::make_unique<NBRVideoScreenAutoAnalysis>(this);
}

NBRVideoCodecAnalysis* NBRVideoPreAnalysisNode::codec_analysis_module() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return codec_analysis_.get();
}

NBRVideoScreenAutoAnalysis* NBRVideoPreAnalysisNode::screen_auto_analysis()
    const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return screen_auto_analysis_.get();
}

NBRQualityAnalysisKind NBRVideoPreAnalysisNode::quality_analysis_kind() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return quality_kind_;
}

bool NBRVideoPreAnalysisNode::active() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return active_;
}

bool NBRVideoPreAnalysisNode::ContextReady() const {
  return context_ && video_config_ && send_context_ && statistics_;
}

bool NBRVideoPreAnalysisNode::ScreenAutoModeActive() const {
  if (!ContextReady() || !send_context_->screen_auto_mode)
    return false;
  const bool p2p = context_->screen_cast_p2p();
  const bool switch_on = (video_config_->screen_auto_p2p_off && !p2p) ||
                         (video_config_->screen_auto_p2p_on && p2p);
  return switch_on && send_context_->content_type == 1;
}

NBRQualityAnalysisKind NBRVideoPreAnalysisNode::ChooseQualityAnalysis() const {
  if (internal_content_type_ == 1)
    return NBRQualityAnalysisKind::kScreen;
  if (send_context_->simulcast_stream_count >= 2 &&
      video_config_->simulcast_analysis) {
    return NBRQualityAnalysisKind::kSimulcast;
  }
  if (video_config_->QualityMode == vpa_node::kQualityModeGear &&
      !layers_.empty() &&
      IsGearAnalysisApplicable(
          static_cast<int64_t>(layers_[0].width) * layers_[0].height,
          codec_analysis_ ? codec_analysis_->CurrentChoice(0) : EncoderChoice(),
          video_config_->AllowHwEncUseGear != 0)) {
    return NBRQualityAnalysisKind::kGear;
  }
  return NBRQualityAnalysisKind::kCamera;
}

void NBRVideoPreAnalysisNode::RemakeQualityAnalysis() {
  quality_kind_ = ChooseQualityAnalysis();
  quality_analysis_ = MakeQualityAnalysis(quality_kind_);
}

std::vector<EncoderConfig> NBRVideoPreAnalysisNode::BuildLayerList() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!ContextReady())
    return {};
  std::vector<EncoderConfig> list = send_context_->working_enc_params;
  const NBRLayerOverrideSet* set = nullptr;
  if (send_context_->content_type == 1)
    set = &video_config_->screen_overrides;
  else if (send_context_->content_type == 0)
    set = &video_config_->camera_overrides;
  const size_t count = std::min<size_t>(list.size(), 2);
  for (size_t i = 0; i < count; ++i) {
    EncoderConfig& layer = list[i];
    const NBRLayerOverride* own = set ? &set->layers[i] : nullptr;
    if (own && own->on.value_or(false)) {
      const float size = vpa_node::FactorOr1(own->size_factor);
      const int32_t fps_before = layer.frame_rate;
      layer.width = vpa_node::ScaleEven(layer.width, size);
      layer.height = vpa_node::ScaleEven(layer.height, size);
      layer.max_bitrate =
          (vpa_node::ScaleInt(layer.max_bitrate,
                              vpa_node::FactorOr1(own->bitrate_factor)) +
           9) &
          ~0x9;
      layer.frame_rate = vpa_node::ScaleInt(
          layer.frame_rate, vpa_node::FactorOr1(own->fps_factor));
      const float multiplier = set->fps_multiplier.value_or(-1.0f);
      if (i == 0 && multiplier > 0.0f) {
        const int32_t gear_fps = vpa_node::ScaleInt(fps_before, multiplier);
        if (gear_fps != last_gear_fps_) {
          last_gear_fps_ = gear_fps;
          OnGearCallback(layer.width, layer.height, gear_fps, true, 1);
        }
      }
      continue;
    }
    const std::optional<float>& size = i == 0 ? video_config_->sim0MaxResRatio
                                              : video_config_->sim1MaxResRatio;
    const std::optional<int32_t>& kbps =
        i == 0 ? video_config_->sim0maxEncKbps : video_config_->sim1maxEncKbps;
    const std::optional<int32_t>& fps =
        i == 0 ? video_config_->sim0maxEncFps : video_config_->sim1maxEncFps;
    if (size.has_value()) {
      const float factor = *size >= 0.0f ? *size : 1.0f;
      layer.width = vpa_node::ScaleEven(layer.width, factor);
      layer.height = vpa_node::ScaleEven(layer.height, factor);
    }
    if (kbps.has_value() && *kbps > 0)
      layer.max_bitrate = *kbps * 1000;
    if (fps.has_value() && *fps > 0)
      layer.frame_rate = *fps;
  }
  return list;
}

int32_t NBRVideoPreAnalysisNode::Initialise() {
  context_ = NodePipelineContext(this);
  pipeline_id_ = pipeline() ? pipeline()->pipeline_id() : 0;
  if (context_) {
    video_config_ = &context_->video_settings();
    send_context_ = context_->find_video_send_subpipeline_context(pipeline_id_);
    statistics_ = context_->find_sub_pipeline_statistics(pipeline_id_);
  }
  if (!ContextReady()) {
    // Outside a send pipeline there is nothing to analyse: frames pass.
    RTC_LOG(LS_ERROR) << "context is not initialized";
    return 0;
  }
  layers_ = send_context_->working_enc_params;
  statistics_->enc_params = send_context_->working_enc_params;
  statistics_->layer_enc_params = send_context_->layer_enc_params;
  p2p_connected_ = context_->p2p_connected();
  internal_content_type_ = send_context_->internal_content_type;
  statistics_->preanalysis_value =
      video_config_->preanalysis_value.value_or(0.0f);
  statistics_->preanalysis_option = context_->optional_value.value_or(0);

  if (ScreenAutoModeActive()) {
    screen_auto_analysis_ = MakeScreenAutoAnalysis();
    if (!screen_auto_analysis_ || !screen_auto_analysis_->Init()) {
      RTC_LOG(LS_ERROR) << "screen auto analysis module init error!";
      return 1;
    }
  }
  bitrate_analysis_ = MakeBitrateAnalysis();
  if (!bitrate_analysis_ || !bitrate_analysis_->Init(BuildLayerList())) {
    RTC_LOG(LS_ERROR) << "bitrate analysis module init error!";
    return 1;
  }
  codec_analysis_ = MakeCodecAnalysis(params_);
  if (!codec_analysis_ || !codec_analysis_->Init(BuildLayerList())) {
    RTC_LOG(LS_ERROR) << "codec analysis module init error!";
    return 1;
  }
  RemakeQualityAnalysis();
  if (!quality_analysis_ || !quality_analysis_->Init(BuildLayerList())) {
    RTC_LOG(LS_ERROR) << "quality analysis module init error!";
    return 1;
  }
  subscribe_pending_ = true;
  return 0;
}

int32_t NBRVideoPreAnalysisNode::on_state_change(int32_t from, int32_t to) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const int32_t result = ChangeStateLocked(from, to);
    if (result != 0 || !subscribe_pending_)
      return result;
    subscribe_pending_ = false;
  }
  // The message manager calls on_message under its own lock, and on_message
  // takes the node's mutex: subscribing under the node's mutex would order
  // the two locks the other way round.
  const int32_t result = subscribe(NBRMessageFilter(kVideoChangeCodecRecv));
  if (result != 0) {
    RTC_LOG(LS_ERROR) << "message_filter:" << name()
                      << " subscribe error, msg_type:" << kVideoChangeCodecRecv
                      << ", ret:" << result;
  }
  return 0;
}

int32_t NBRVideoPreAnalysisNode::ChangeStateLocked(int32_t from, int32_t to) {
  if (from == kNull && to == kReady) {
    const int32_t result = Initialise();
    if (result != 0)
      return result;
  } else if (to == kPlaying && (from == kReady || from == kPaused)) {
    if (ContextReady() && video_config_->reinit_bitrate_on_play &&
        send_context_->content_type == 0 && bitrate_analysis_ &&
        !bitrate_analysis_->Init(BuildLayerList())) {
      RTC_LOG(LS_ERROR) << "bitrate analysis module init error!";
    }
    active_ = true;
    if (codec_analysis_ && !codec_analysis_->ReAnalysis())
      RTC_LOG(LS_ERROR) << "codec reanalysis failed!";
  } else if ((from == kPlaying && to == kPaused) || to == kNull) {
    active_ = false;
  }
  current_state_ = to;
  return 0;
}

int32_t NBRVideoPreAnalysisNode::on_push(NBRInputPort* /*port*/,
                                         std::unique_ptr<NBRBuffer>& buffer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (current_state_ != kPlaying) {
    RTC_LOG(LS_WARNING) << "node isn't active!";
    buffer.reset();
    return kPreAnalysisNotPlaying;
  }
  if (!buffer || buffer->memories().empty() || !buffer->memories()[0]) {
    RTC_LOG(LS_WARNING) << "buffer is null!";
    buffer.reset();
    return kPreAnalysisNoBuffer;
  }
  buffer->set_side_data(
      vana, static_cast<uint64_t>(clock_->TimeInMicroseconds()) * 1000);
  if (ContextReady()) {
    if (ScreenAutoModeActive() && screen_auto_analysis_) {
      buffer = screen_auto_analysis_->Process(std::move(buffer));
      if (!buffer) {
        RTC_LOG(LS_WARNING) << "buffer is null!";
        return kPreAnalysisNoBuffer;
      }
    }
    UpdateContextIfNeeded(*buffer);
    if (bitrate_analysis_ &&
        !bitrate_analysis_->AnalyzeAndProcess(buffer.get()))
      RTC_LOG(LS_ERROR) << "bitrate analyze and process error!";
    if (codec_analysis_ && !codec_analysis_->AnalyzeAndProcess(buffer.get()))
      RTC_LOG(LS_ERROR) << "codec analyze and process error!";
    if (buffer->kind() == kRawVideo && quality_analysis_ &&
        !quality_analysis_->AnalyzeAndProcess(buffer.get())) {
      RTC_LOG(LS_INFO) << "Quality analyze and process error!";
    }
  }
  NBROutputPort* port = first_output_port();
  if (!port) {
    RTC_LOG(LS_ERROR) << "output port is null";
    buffer.reset();
    return kPreAnalysisNoOutputPort;
  }
  buffer->set_side_data(
      vANA, static_cast<uint64_t>(clock_->TimeInMicroseconds()) * 1000);
  port->push(buffer);
  if (ContextReady())
    SendUnifiedWishes(NowMs());
  return kTransferOk;
}

void NBRVideoPreAnalysisNode::UpdateContextIfNeeded(const NBRBuffer& buffer) {
  int32_t w = 0;
  int32_t h = 0;
  if (!GetFrameSize(buffer, &w, &h)) {
    w = 0;
    h = 0;
  }
  bool changed = false;
  bool content_changed = false;
  if (send_context_->cfg_enc_params != layers_) {
    RTC_LOG(LS_INFO) << "engine_config_params changed!";
    layers_ = send_context_->cfg_enc_params;
    statistics_->enc_params = layers_;
    changed = true;
  }
  if (send_context_->internal_content_type != internal_content_type_) {
    RTC_LOG(LS_INFO) << "internal_content_type changed!";
    internal_content_type_ = send_context_->internal_content_type;
    RemakeQualityAnalysis();
    content_changed = true;
    changed = true;
  }
  if (context_->p2p_connected() != p2p_connected_) {
    RTC_LOG(LS_INFO) << "p2p_network changed!";
    p2p_connected_ = context_->p2p_connected();
    changed = true;
  }
  const bool screen = send_context_->content_type == 1;
  for (int32_t j = 0; j < send_context_->layer_count; ++j) {
    const size_t layer = static_cast<size_t>(j);
    const int32_t index =
        layer < send_context_->encode_engine_cfg_index_map.size()
            ? send_context_->encode_engine_cfg_index_map[layer]
            : j;
    if (index < 0 || static_cast<size_t>(index) >=
                         send_context_->working_enc_params.size()) {
      continue;
    }
    const EncoderConfig& entry =
        send_context_->working_enc_params[static_cast<size_t>(index)];
    bool size_changed = false;
    if (screen) {
      size_changed = w != last_frame_width_ || h != last_frame_height_;
      last_frame_width_ = w;
      last_frame_height_ = h;
    }
    if (entry.width != 0 && entry.height != 0 && !size_changed)
      continue;
    RTC_LOG(LS_INFO) << "SCREEN-update context if need, pipeline id: "
                     << pipeline_id_ << ", layer id: " << j << ", width: " << w
                     << ", height: " << h << ", origin width: " << entry.width
                     << ", origin height: " << entry.height;
    if (RebuildWorkingList(j, w, h))
      changed = true;
    break;
  }
  if (content_changed && codec_analysis_ &&
      !codec_analysis_->Init(BuildLayerList())) {
    RTC_LOG(LS_ERROR) << "codec analysis module init error!";
  }
  if (changed) {
    RTC_LOG(LS_INFO) << "update_context_if_needed, call bitrate init";
    if (bitrate_analysis_ && !bitrate_analysis_->Init(BuildLayerList()))
      RTC_LOG(LS_ERROR) << "bitrate analysis module init error!";
    if (quality_analysis_ && !quality_analysis_->Init(BuildLayerList()))
      RTC_LOG(LS_ERROR) << "quality analysis module init error!";
  }
}

bool NBRVideoPreAnalysisNode::RebuildWorkingList(int32_t layer,
                                                 int32_t width,
                                                 int32_t height) {
  const std::vector<EncoderConfig>& configured = send_context_->cfg_enc_params;
  if (configured.empty())
    return false;
  std::vector<EncoderConfig>& working = send_context_->working_enc_params;
  const size_t count = configured.size();
  const uint32_t area =
      static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  bool plain_copy = false;
  size_t v = 0;
  if (count >= 2) {
    size_t k = 0;
    for (; k < count; ++k) {
      const EncoderConfig& e = configured[k];
      if (e.width != 0 && e.height != 0 &&
          static_cast<uint32_t>(e.width) * static_cast<uint32_t>(e.height) <
              area) {
        break;
      }
    }
    if (k == 0)
      plain_copy = true;
    else if (k < count)
      v = k - 1;
    else
      v = count - 1;
  }
  if (plain_copy) {
    working = configured;
  } else {
    working.assign(configured.begin(), configured.end());
    for (size_t i = 0; i <= v; ++i) {
      working[i] = configured[v];
      working[i].width = width;
      working[i].height = height;
    }
  }
  const size_t j = static_cast<size_t>(layer);
  if (j < send_context_->layer_configs.size()) {
    const int32_t index = j < send_context_->encode_engine_cfg_index_map.size()
                              ? send_context_->encode_engine_cfg_index_map[j]
                              : layer;
    if (index >= 0 && static_cast<size_t>(index) < working.size()) {
      const EncoderConfig& entry = working[static_cast<size_t>(index)];
      EncodeLayerConfig& state = send_context_->layer_configs[j];
      state.width = entry.width;
      state.height = entry.height;
      state.frame_rate = entry.frame_rate;
    }
  }
  layers_ = configured;
  statistics_->enc_params = configured;
  return true;
}

void NBRVideoPreAnalysisNode::SendUnifiedWishes(int64_t now_ms) {
  // Logged when the cache is actually dropped: until the next wish is sent
  // the content type stays "changed", frame after frame.
  if (internal_content_type_ != content_type_at_last_send_ &&
      (quality_width_ != 0 || quality_height_ != 0)) {
    RTC_LOG(LS_INFO) << "SCREEN-internal content type changed, reset perf "
                        "adaption pixels cache";
    quality_width_ = 0;
    quality_height_ = 0;
  }
  int64_t pixels = 0;
  if (auto_width_ > 0 && auto_height_ > 0)
    pixels = static_cast<int64_t>(auto_width_) * auto_height_;
  if (quality_width_ > 0 && quality_height_ > 0) {
    const int64_t quality =
        static_cast<int64_t>(quality_width_) * quality_height_;
    pixels = pixels > 0 ? std::min(pixels, quality) : quality;
  }
  int32_t fps = 0;
  for (int32_t wish : {auto_fps_, quality_fps_}) {
    if (wish > 0)
      fps = fps > 0 ? std::min(fps, wish) : wish;
  }
  const bool auto_on = screen_auto_analysis_ && screen_auto_analysis_->is_on();
  const bool same = internal_content_type_ == content_type_at_last_send_ &&
                    auto_on == last_auto_mode_;
  const bool send_pixels = pixels > 0 &&
                           video_config_->enable_resolution_callback &&
                           now_ms - last_pixels_sent_ms_ >=
                               video_config_->min_resolution_request_interval &&
                           !(same && pixels == last_pixels_sent_);
  const bool send_fps =
      fps > 0 && video_config_->enable_fps_callback &&
      now_ms - last_fps_sent_ms_ >= video_config_->min_fps_request_interval &&
      !(same && fps == last_fps_sent_);
  const int64_t sent_pixels = send_pixels ? pixels : 0;
  const int32_t sent_fps = send_fps ? fps : 0;
  if (sent_pixels == 0 && sent_fps == 0)
    return;
  OnScreenCallback(static_cast<int32_t>(sent_pixels), 1, sent_fps, direction_,
                   direction_ == 2 ? 3 : 1);
  RTC_LOG(LS_INFO) << "pre a unify callback pixels: " << sent_pixels
                   << ", fps: " << sent_fps
                   << ", quality width: " << quality_width_
                   << ", quality height: " << quality_height_
                   << ", auto width: " << auto_width_
                   << ", auto height: " << auto_height_;
  direction_ = 2;
  if (send_pixels) {
    last_pixels_sent_ = sent_pixels;
    last_pixels_sent_ms_ = now_ms;
  }
  if (send_fps) {
    last_fps_sent_ = sent_fps;
    last_fps_sent_ms_ = now_ms;
  }
  last_auto_mode_ = auto_on;
  content_type_at_last_send_ = internal_content_type_;
}

void NBRVideoPreAnalysisNode::SendWish(int32_t width,
                                       int32_t height,
                                       int32_t fps,
                                       int32_t direction,
                                       int32_t wanted_type) {
  NBRMessage message(kVideoAdaptationWishMessage, this);
  stamp_message(&message, true);
  NBRMessageFieldMap& fields = message.fields();
  fields.set(kWishFieldTime, NbrMessageValue::FromInt64(NowMs()));
  fields.set(kWishFieldWidth, NbrMessageValue::FromInt32(width));
  fields.set(kWishFieldHeight, NbrMessageValue::FromInt32(height));
  fields.set(kWishFieldFps, NbrMessageValue::FromInt32(fps));
  fields.set(kWishFieldDirection, NbrMessageValue::FromInt32(direction));
  fields.set(kWishFieldContentType,
             NbrMessageValue::FromInt32(internal_content_type_));
  fields.set(kWishFieldAutoMode,
             NbrMessageValue::FromBool(ScreenAutoModeActive() ? 1 : 0));
  fields.set(kWishFieldWantedType, NbrMessageValue::FromInt32(wanted_type));
  send_message(message);
}

bool NBRVideoPreAnalysisNode::OnScreenCallback(int32_t width,
                                               int32_t height,
                                               int32_t fps,
                                               int32_t direction,
                                               int32_t wanted_type) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const bool auto_mode = ScreenAutoModeActive();
  RTC_LOG(LS_INFO) << "SCREEN-callback params, width: " << width
                   << ", height: " << height << ", fps: " << fps
                   << ", direction: " << direction
                   << ", auto_mode_on: " << auto_mode
                   << ", wanted_type: " << wanted_type;
  if (!ContextReady())
    return true;
  if (!video_config_->unified_callback && !auto_mode)
    return true;
  SendWish(width, height, fps, direction, wanted_type);
  return true;
}

bool NBRVideoPreAnalysisNode::OnGearCallback(int32_t width,
                                             int32_t height,
                                             int32_t fps,
                                             bool down,
                                             int32_t wanted_type) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!ContextReady())
    return true;
  statistics_->gear_text = std::string("gear,") + (down ? "down" : "up") + "," +
                           std::to_string(width) + "*" +
                           std::to_string(height) + "*" + std::to_string(fps) +
                           "*" + std::to_string(NowMs() / 1000);
  SendWish(width, height, fps, down ? 1 : 0, wanted_type);
  return true;
}

bool NBRVideoPreAnalysisNode::OnUnifiedCallback(int32_t width,
                                                int32_t height,
                                                int32_t fps,
                                                int32_t direction,
                                                int32_t source) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  RTC_LOG(LS_INFO) << "uni-callback params, width: " << width
                   << ", height: " << height << ", fps: " << fps
                   << ", direction: " << direction << ", from: " << source;
  direction_ = direction;
  if (source == kWishFromQuality) {
    if (ContextReady() && video_config_->unified_callback &&
        (width != quality_width_ || height != quality_height_ ||
         fps != quality_fps_ || direction != 0)) {
      send_context_->change_flag.store(true);
    }
    quality_width_ = width;
    quality_height_ = height;
    quality_fps_ = fps;
  } else if (source == kWishFromScreenAuto) {
    auto_width_ = width;
    auto_height_ = height;
    auto_fps_ = fps;
  }
  return true;
}

bool NBRVideoPreAnalysisNode::get_screen_auto_value(int32_t* value) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!value || !ScreenAutoModeActive() || !screen_auto_analysis_ ||
      !screen_auto_analysis_->has_value()) {
    return false;
  }
  *value = screen_auto_analysis_->value();
  return true;
}

int32_t NBRVideoPreAnalysisNode::on_message(const NBRMessage& message) {
  if (message.type() != kVideoChangeCodecRecv)
    return 0;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!ContextReady() || !codec_analysis_)
    return 0;
  if (video_config_->change_screen_codec_p2p.value_or(false) &&
      context_->screen_cast_p2p()) {
    RTC_LOG(LS_INFO) << "[Pre-A] Receive kVideoChangeCodecRecv message, "
                        "change screen codec to: "
                     << "H264";
    codec_analysis_->SetScreenCodec(0);
  }
  return 0;
}

std::unique_ptr<NBRNode> NBRVideoPreAnalysisNodeFactory::create(
    void* argument) {
  const VideoPreAnalysisParams* given =
      NBRSettingsAs<VideoPreAnalysisParams>(argument);
  VideoPreAnalysisParams defaults;
  return std::make_unique<NBRVideoPreAnalysisNode>(this,
                                                   given ? *given : defaults);
}

}  // namespace nbr
