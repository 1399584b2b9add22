#include "video/nbr_video_codec_analysis.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/session/profile_level_id.h"
#include "video/encoder/nbr_video_encoder_capabilities.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {

namespace nbr_video_codec_analysis {

constexpr int32_t kMaxH264Side = 4096;
constexpr int32_t kPeerCompatibleProfile = 7;
constexpr int32_t kPeerSliceOctets = 900;
constexpr int32_t kGearAlgorithm = 3;

EncoderChoice InitialChoice() {
  return EncoderChoice{
      MakeVideoCodecConfig(kVideoCodecH264, kVideoCodecImplSoftware, 5,
                           kVideoEngineOpenH264),
      kEncoderPresetMedium};
}

int32_t CapLevel(int32_t cap) {
  switch (cap) {
    case 1:
      return 30;
    case 5:
      return 50;
    default:
      return 20;
  }
}

}  // namespace nbr_video_codec_analysis

namespace vca = nbr_video_codec_analysis;

int32_t CodecLevelOf(int32_t codec_type) {
  switch (codec_type) {
    case kVideoCodecVexoVC1:
      return 30;
    case kVideoCodecVexoVC1Scc:
      return 50;
    case kVideoCodecOther:
      return 100;
    default:
      return 20;
  }
}

uint8_t CodecTypeOfLevel(int32_t level) {
  switch (level) {
    case 20:
      return kVideoCodecH264;
    case 30:
      return kVideoCodecVexoVC1;
    case 50:
      return kVideoCodecVexoVC1Scc;
    default:
      return kVideoCodecOther;
  }
}

NBRVideoCodecAnalysis::NBRVideoCodecAnalysis(
    NBRVideoPreAnalysisNode* node,
    const VideoPreAnalysisParams& params)
    : node_(node), params_(params) {}

NBRVideoCodecAnalysis::~NBRVideoCodecAnalysis() = default;

bool NBRVideoCodecAnalysis::Bind() {
  context_ = node_ ? NodePipelineContext(node_) : nullptr;
  pipeline_id_ =
      node_ && node_->pipeline() ? node_->pipeline()->pipeline_id() : 0;
  config_ = context_ ? &context_->video_settings() : nullptr;
  send_ = context_ ? context_->find_video_send_subpipeline_context(pipeline_id_)
                   : nullptr;
  statistics_ =
      context_ ? context_->find_sub_pipeline_statistics(pipeline_id_) : nullptr;
  if (!send_ || !statistics_) {
    RTC_LOG(LS_ERROR) << "codec analysis: no send context or statistics, "
                         "pipeline_id: "
                      << pipeline_id_;
    send_ = nullptr;
    statistics_ = nullptr;
    return false;
  }
  return true;
}

bool NBRVideoCodecAnalysis::Init(const std::vector<EncoderConfig>& /*layers*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  evaluator_ =
      std::make_unique<CodecRuleEvaluator>(EncoderFactoryCapabilities());
  layer_count_ = 0;
  current_.clear();
  if (!Bind())
    return false;
  // The engine configuration is applied to the settings on another thread
  // under the configuration lock: read them under it.
  std::shared_lock<std::shared_mutex> config_lock(context_->config().lock());
  const NBRCodecSelectionSettings& s = config_->codec_selection;
  layer_count_ =
      send_->layer_count > 0 ? static_cast<uint32_t>(send_->layer_count) : 0u;
  screen_content_ = send_->content_type == 1;
  if (send_->layer_codec_states.size() < layer_count_)
    send_->layer_codec_states.resize(layer_count_);
  supported_ = EncoderFactorySupportedConfigs();
  failed_.clear();
  const size_t n = layer_count_;
  current_.assign(n, vca::InitialChoice());
  selected_once_.assign(n, false);
  svc_by_receivers_.assign(n, false);
  hw_eligible_.assign(n, false);
  last_pixels_.assign(n, 0);
  codec_recommendation_.assign(n, std::nullopt);
  preset_recommendation_.assign(n, std::nullopt);
  engine_recommendation_.assign(n, s.default_engine_recommendation);
  roi_status_ = s.roi;
  last_error_counts_.clear();
  impl_recommendation_.clear();
  temporal_layers_.clear();
  for (uint32_t m = 0; m < layer_count_; ++m) {
    last_error_counts_.push_back(
        m < statistics_->encoder_errors.size()
            ? statistics_->encoder_errors[m].load(std::memory_order_relaxed)
            : 0);
    const EncoderConfig* layer = LayerConfig(m);
    impl_recommendation_.push_back(layer && layer->implementation_seed
                                       ? layer->implementation_seed
                                       : s.default_impl_recommendation);
    VideoLayerCodecState* state = LayerState(m);
    state->tuning_flag = s.tuning_flag;
    state->tuning_window_ms = s.tuning_window_ms;
    state->tuning_value = s.tuning_value;
    state->tuning_threshold = s.tuning_threshold;
    temporal_layers_.push_back(0);
    if (!(m == 0 && s.first_layer_aux_mode.value_or(false))) {
      state->aux_flag = 0;
      state->aux_value = 0;
    }
  }
  config_lock.unlock();
  WriteChoices();
  ApplySccTemporalLayers();
  return true;
}

bool NBRVideoCodecAnalysis::AnalyzeAndProcess(NBRBuffer* /*buffer*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (send_ && DynamicSelection()) {
    SelectCodecs();
    WriteChoices();
    ApplySccTemporalLayers();
  }
  return true;
}

bool NBRVideoCodecAnalysis::ReAnalysis() {
  if (!send_)
    return true;
  SelectCodecs();
  WriteChoices();
  ApplySccTemporalLayers();
  return true;
}

void NBRVideoCodecAnalysis::SetScreenCodec(int32_t codec_type) {
  codec_cap_ = codec_type;
}

void NBRVideoCodecAnalysis::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  current_.clear();
  failed_.clear();
  selected_once_.clear();
}

const EncoderConfig* NBRVideoCodecAnalysis::LayerConfig(uint32_t i) const {
  const std::vector<int32_t>& map = send_->encode_engine_cfg_index_map;
  const int64_t index = i < map.size() ? map[i] : static_cast<int64_t>(i);
  if (index < 0 ||
      static_cast<size_t>(index) >= send_->working_enc_params.size()) {
    return nullptr;
  }
  return &send_->working_enc_params[static_cast<size_t>(index)];
}

VideoLayerCodecState* NBRVideoCodecAnalysis::LayerState(uint32_t i) const {
  return &send_->layer_codec_states[i];
}

uint32_t NBRVideoCodecAnalysis::StateWidth(uint32_t i) const {
  return i < send_->layer_configs.size()
             ? static_cast<uint32_t>(send_->layer_configs[i].width)
             : 0u;
}

uint32_t NBRVideoCodecAnalysis::StateHeight(uint32_t i) const {
  return i < send_->layer_configs.size()
             ? static_cast<uint32_t>(send_->layer_configs[i].height)
             : 0u;
}

int32_t NBRVideoCodecAnalysis::StateFramerate(uint32_t i) const {
  // The encode node lowers the frame rate from the far end's feedback on
  // its own thread, under the layer configurations' mutex.
  std::lock_guard<std::mutex> lock(send_->layer_configs_mutex);
  return i < send_->layer_configs.size() ? send_->layer_configs[i].frame_rate
                                         : 0;
}

bool NBRVideoCodecAnalysis::ScreenCast() const {
  return context_ && context_->screen_cast_p2p();
}

CodecCandidateLayer NBRVideoCodecAnalysis::CandidateLayer(uint32_t i) const {
  CodecCandidateLayer layer;
  layer.state_width = StateWidth(i);
  layer.state_height = StateHeight(i);
  if (const EncoderConfig* config = LayerConfig(i)) {
    layer.config_width = static_cast<uint32_t>(config->width);
    layer.config_height = static_cast<uint32_t>(config->height);
    layer.codec_preference = config->codec_preference;
    layer.implementation_preference = config->implementation_preference;
  }
  if (i < impl_recommendation_.size())
    layer.implementation_recommendation = impl_recommendation_[i];
  return layer;
}

void NBRVideoCodecAnalysis::WriteChoices() {
  // The encode node of each layer reads the choice from the layer's codec
  // state on its own thread, under the layer configurations' mutex.
  std::lock_guard<std::mutex> lock(send_->layer_configs_mutex);
  for (uint32_t i = 0; i < layer_count_ && i < current_.size(); ++i) {
    VideoLayerCodecState* state = LayerState(i);
    state->codec = current_[i].config;
    state->preset = current_[i].preset;
  }
}

bool NBRVideoCodecAnalysis::DynamicSelection() const {
  std::shared_lock<std::shared_mutex> config_lock(context_->config().lock());
  return config_->codec_selection.dynamic_codec_selection;
}

void NBRVideoCodecAnalysis::ApplySccTemporalLayers() {
  std::optional<int32_t> count;
  {
    std::shared_lock<std::shared_mutex> config_lock(context_->config().lock());
    count = config_->codec_selection.vexovc1scc_temporal_layer_num;
  }
  for (uint32_t i = 0; i < layer_count_; ++i) {
    VideoLayerCodecState* state = LayerState(i);
    if (state->codec.codec_type == kVideoCodecVexoVC1Scc)
      state->temporal_layers = static_cast<uint8_t>(count.value_or(1) & 0xFF);
  }
}

void NBRVideoCodecAnalysis::SelectCodecs() {
  if (current_.size() < layer_count_) {
    RTC_LOG(LS_WARNING) << "codec analysis was reset, no selection before "
                           "the next init";
    return;
  }
  // The candidate lists and the rules read the settings, which the engine
  // configuration rewrites on another thread under the configuration lock.
  std::shared_lock<std::shared_mutex> config_lock(context_->config().lock());
  const bool signal = config_->codec_changed != 0;
  CodecCandidateInputs inputs;
  inputs.settings = config_;
  inputs.supported = &supported_;
  inputs.screen_content = screen_content_;
  inputs.source_type = send_->source_type;
  for (uint32_t i = 0; i < layer_count_; ++i) {
    // Scratch lists kept across frames, so that a selection that changes
    // nothing allocates nothing once their capacity is reached.
    std::vector<EncoderChoice>& candidates = layer_candidates_;
    candidates.clear();
    if (ScreenCast())
      BuildScreenCastCandidates(inputs, CandidateLayer(0), &candidates);
    else if (send_->source_type != 1)
      BuildFullCameraCandidates(inputs, CandidateLayer(i), &candidates);
    else if (screen_content_)
      BuildScreenContentCandidates(inputs, CandidateLayer(i), &candidates);
    else
      BuildScreenVideoCandidates(inputs, CandidateLayer(i), &candidates);
    const std::pair<bool, EncoderChoice> selected =
        SelectForLayer(i, candidates, signal);
    if (selected.first && selected.second != current_[i]) {
      RTC_LOG(LS_INFO) << "stream[" << i << "] need to change encoder, old: "
                       << EncoderChoiceText(current_[i])
                       << " => new: " << EncoderChoiceText(selected.second);
      current_[i] = selected.second;
    }
  }
  config_lock.unlock();
  if (signal) {
    std::unique_lock<std::shared_mutex> write_lock(context_->config().lock());
    config_->codec_changed = 0;
  }
}

std::pair<bool, EncoderChoice> NBRVideoCodecAnalysis::SelectForLayer(
    uint32_t i,
    const std::vector<EncoderChoice>& given,
    bool signal) {
  const std::pair<bool, EncoderChoice> refused{false, EncoderChoice()};
  const NBRCodecSelectionSettings& s = config_->codec_selection;
  // 1. The room codec under the codec cap.
  const int32_t room =
      screen_content_ ? config_->screen_codec_id : config_->video_codec_id;
  int32_t effective = room;
  if (codec_cap_ != kVideoCodecOther) {
    effective = CodecTypeOfLevel(
        std::min(vca::CapLevel(codec_cap_), CodecLevelOf(room)));
  }
  // Written only when it changes: the statistics side reads it.
  const char* codec_name = VideoCodecTypeName(effective);
  if (statistics_->encoder_name != codec_name)
    statistics_->encoder_name = codec_name;

  // 3. VP8 rooms take the first VP8 candidate; other rooms none.
  std::vector<EncoderChoice>& candidates = select_candidates_;
  candidates = given;
  if (effective == kVideoCodecVp8) {
    for (const EncoderChoice& c : candidates) {
      if (c.config.codec_type == kVideoCodecVp8)
        return {true, c};
    }
    RTC_LOG(LS_WARNING)
        << "room codec is vp8, but no vp8 codec can be selected.";
  } else {
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [](const EncoderChoice& c) {
                                      return c.config.codec_type ==
                                             kVideoCodecVp8;
                                    }),
                     candidates.end());
  }

  // 4. Size.
  const EncoderConfig* layer = LayerConfig(i);
  const uint32_t w = layer ? static_cast<uint32_t>(layer->width) : 0u;
  const uint32_t h = layer ? static_cast<uint32_t>(layer->height) : 0u;
  const bool oversize = w > static_cast<uint32_t>(vca::kMaxH264Side) ||
                        h > static_cast<uint32_t>(vca::kMaxH264Side);
  if (effective == kVideoCodecOther)
    effective = oversize ? kVideoCodecVexoVC1 : kVideoCodecH264;
  if (effective == kVideoCodecH264 && oversize) {
    RTC_LOG(LS_WARNING) << "h264 cannot support current resolution , should "
                           "use vexovc1. width:"
                        << w << " height:" << h;
    return refused;
  }

  // 5 to 9.
  const int32_t allowed = AllowedLevel(effective);
  if (signal) {
    RTC_LOG(LS_INFO) << "signal notify change codec, from "
                     << EncoderChoiceText(current_[i]) << " to "
                     << statistics_->encoder_name;
  }
  const int32_t current_level = CodecLevelOf(current_[i].config.codec_type);
  if (allowed < current_level) {
    RTC_LOG(LS_INFO) << "priority constraint lead to change encoder, current "
                        "codec: "
                     << EncoderChoiceText(current_[i])
                     << ", room codec: " << VideoCodecTypeName(effective);
  }
  const bool healthy = CheckEncoderHealth(i);
  if (!healthy) {
    RTC_LOG(LS_WARNING) << "encoder have unrecoverable error, current codec: "
                        << EncoderChoiceText(current_[i]);
  }
  const bool tl_changed = DecideTemporalLayers(i);

  // 10. The encoder in use left its rules' range.
  bool evaluator_miss = false;
  if (!screen_content_ && selected_once_[i] &&
      evaluator_->Check(static_cast<int32_t>(StateWidth(i)),
                        static_cast<int32_t>(StateHeight(i)), StateFramerate(i),
                        current_[i]) == kCodecRuleOutOfRange) {
    evaluator_miss = true;
    send_->encoder_rule_mask = 0;
  }
  const bool roi_changed = !screen_content_ && CheckRoi();

  // 12. The layer's size changed under the codec priority list.
  bool resolution_changed = false;
  if (s.dynamic_codec_params && send_->source_type == 0) {
    const uint32_t pixels = StateWidth(i) * StateHeight(i);
    if (pixels != last_pixels_[i]) {
      last_pixels_[i] = pixels;
      RTC_LOG(LS_INFO)
          << "encoder resolution changed,needed_change_codec will be set true";
      resolution_changed = true;
    }
  }
  const bool hw_ok = std::min(StateWidth(i), StateHeight(i)) >=
                     static_cast<uint32_t>(config_->hw_encode_min_dimension);
  bool need = allowed < current_level || !healthy || signal || evaluator_miss ||
              !selected_once_[i] || tl_changed || roi_changed;
  if (!need)
    need = resolution_changed || hw_eligible_[i] != hw_ok;
  hw_eligible_[i] = hw_ok;
  if (!need && context_->channel_profile() != vca::kPeerCompatibleProfile)
    return refused;

  // 16. Drop failed encoders and codecs above the allowed level.
  std::vector<EncoderChoice> filtered;
  for (const EncoderChoice& c : candidates) {
    if (failed_.count(c.config) == 0 &&
        CodecLevelOf(c.config.codec_type) <= allowed) {
      filtered.push_back(c);
    }
  }
  if (filtered.empty()) {
    RTC_LOG(LS_WARNING) << "needed to change codec, but no candidate codec!";
    return refused;
  }
  EncoderChoice choice = filtered.front();
  selected_once_[i] = true;
  if (!screen_content_ &&
      (filtered.size() != candidate_list_.size() ||
       !std::equal(filtered.begin(), filtered.end(), candidate_list_.begin()) ||
       tl_changed || roi_changed)) {
    CodecRuleInput input;
    input.svc = config_->enable_auto_svc_based_on_receiver_count
                    ? static_cast<bool>(svc_by_receivers_[i])
                    : LayerState(i)->temporal_layers.value_or(1) > 1;
    input.roi = s.roi;
    input.fallback = config_->QualityMode == vca::kGearAlgorithm;
    input.hardware_for_roi = s.hw_for_roi;
    input.svc_min_framerate = send_->svc_min_framerate;
    input.roi_min_framerate = send_->roi_min_framerate;
    evaluator_->Evaluate(filtered, input);
    candidate_list_ = filtered;
  }
  const std::pair<bool, EncoderChoice> override = ResolveOverride(i);
  if (override.first)
    choice = override.second;
  return {true, choice};
}

int32_t NBRVideoCodecAnalysis::MaxReceivableLevel() const {
  if (!send_ || send_->codec_list.empty())
    return 100;
  int32_t level = -1;
  for (const vexo::VideoCodec& codec : send_->codec_list) {
    const uint8_t type = VideoCodecTypeFromName(codec.name.c_str());
    if (type == kVideoCodecOther)
      continue;
    level = std::max(level, CodecLevelOf(type));
    // A receiver of VexoVC1 also takes VexoVC1Scc.
    if (type == kVideoCodecVexoVC1)
      level = std::max(level, CodecLevelOf(kVideoCodecVexoVC1Scc));
  }
  return level < 0 ? 100 : level;
}

int32_t NBRVideoCodecAnalysis::AllowedLevel(int32_t codec_type) const {
  return std::min(CodecLevelOf(codec_type), MaxReceivableLevel());
}

bool NBRVideoCodecAnalysis::CheckEncoderHealth(uint32_t i) {
  if (!config_->codec_selection.encoder_failure_tracking)
    return true;
  const int32_t count =
      i < statistics_->encoder_errors.size()
          ? statistics_->encoder_errors[i].load(std::memory_order_relaxed)
          : 0;
  if (count == last_error_counts_[i])
    return true;
  last_error_counts_[i] = count;
  if (failed_.count(current_[i].config) == 0)
    failed_.insert(current_[i].config);
  return false;
}

bool NBRVideoCodecAnalysis::DecideTemporalLayers(uint32_t i) {
  const NBRCodecSelectionSettings& s = config_->codec_selection;
  uint8_t t = 1;
  if (ScreenCast()) {
    t = s.temporal_layer_num_p2p.value_or(1);
  } else if (send_->source_type == 1) {
    t = screen_content_ ? s.temporal_layer_num_scc.value_or(1)
                        : s.temporal_layer_num_screen_video.value_or(1);
  } else if (s.temporal_layer_num.has_value()) {
    t = *s.temporal_layer_num;
  } else if (config_->enable_auto_svc_based_on_target_framerate) {
    const int32_t framerate = StateFramerate(i);
    const int32_t base = config_->base_layer_min_framerate;
    if (framerate > 0 && base > 0) {
      const double c = std::ceil(std::log2(static_cast<double>(framerate) /
                                           static_cast<double>(base)));
      const double bounded = std::min(c, 4.0);
      t = bounded < 2.0 ? 1 : static_cast<uint8_t>(bounded);
    }
  }
  VideoLayerCodecState* state = LayerState(i);
  if (!screen_content_ && config_->enable_auto_svc_based_on_receiver_count &&
      (!svc_by_receivers_[i] || t == temporal_layers_[i])) {
    if (send_->receiver_count.load() < 2 || svc_by_receivers_[i])
      return false;
    svc_by_receivers_[i] = true;
    state->temporal_layers = t;
    temporal_layers_[i] = t;
    RTC_LOG(LS_INFO) << "enable svc since receivers >= 2!";
    return true;
  }
  if (t == temporal_layers_[i])
    return false;
  RTC_LOG(LS_INFO) << "temporal_layer_num[" << i
                   << "] changed: " << static_cast<int>(temporal_layers_[i])
                   << " -> " << static_cast<int>(t);
  state->temporal_layers = t;
  temporal_layers_[i] = t;
  return true;
}

bool NBRVideoCodecAnalysis::CheckRoi() {
  const bool roi = config_->codec_selection.roi;
  if (roi == roi_status_)
    return false;
  RTC_LOG(LS_INFO) << "need to re-select codec, roi status from " << roi_status_
                   << " -> to " << roi;
  roi_status_ = roi;
  return true;
}

std::pair<bool, EncoderChoice> NBRVideoCodecAnalysis::ResolveOverride(
    uint32_t i) {
  bool has = false;
  EncoderChoice choice;
  if (!screen_content_) {
    const auto best = evaluator_->Best(static_cast<int32_t>(StateWidth(i)),
                                       static_cast<int32_t>(StateHeight(i)),
                                       StateFramerate(i));
    if (best.first && best.second.choice.config.implementation != 0 &&
        best.second.choice.config.engine != 0 &&
        std::find(candidate_list_.begin(), candidate_list_.end(),
                  best.second.choice) != candidate_list_.end()) {
      send_->encoder_rule_mask = best.second.rule_mask;
      choice = best.second.choice;
      has = true;
    }
    const std::optional<uint8_t>& engine = engine_recommendation_[i];
    const std::optional<uint8_t>& impl = impl_recommendation_[i];
    const std::optional<uint8_t>& codec = codec_recommendation_[i];
    const std::optional<int32_t>& preset = preset_recommendation_[i];
    if (engine || impl || codec || preset) {
      for (const EncoderChoice& c : candidate_list_) {
        if ((engine && c.config.engine != *engine) ||
            (impl && c.config.implementation != *impl) ||
            (codec && c.config.codec_type != *codec) ||
            (preset && c.preset != *preset)) {
          continue;
        }
        send_->encoder_rule_mask = 0;
        choice = c;
        has = true;
        break;
      }
    }
  }
  if (context_ && context_->channel_profile() == vca::kPeerCompatibleProfile &&
      !send_->codec_list.empty()) {
    const vexo::VideoCodec& first = send_->codec_list.front();
    const auto profile_level = vexo::H264ProfileLevelIdOfParams(first.params);
    const bool high =
        profile_level && profile_level->profile == vexo::H264Profile::High;
    choice = EncoderChoice{
        MakeVideoCodecConfig(kVideoCodecH264, kVideoCodecImplSoftware,
                             high ? 5 : 2, kVideoEngineOpenH264),
        kEncoderPresetMedium};
    has = true;
    VideoLayerCodecState* state = LayerState(i);
    std::string mode = "1";
    first.GetParam("packetization-mode", &mode);
    if (mode == "0")
      state->max_slice_octets = vca::kPeerSliceOctets;
    state->temporal_layers = 1;
    state->peer_compatible = 1;
  }
  return {has, choice};
}

bool NBRVideoCodecAnalysis::SetRecommendedCodec(const EncoderChoice& choice,
                                                uint32_t layer) {
  if (choice.config.codec_type == kVideoCodecOther ||
      choice.config.implementation == 0) {
    RTC_LOG(LS_WARNING) << "set recommended codec failed, codec: "
                        << VideoCodecConfigToString(choice.config);
    return false;
  }
  if (!send_ || layer >= layer_count_ || layer >= current_.size()) {
    RTC_LOG(LS_WARNING) << "set recommended codec failed, layer: " << layer;
    return false;
  }
  if (choice == current_[layer]) {
    RTC_LOG(LS_INFO) << "recommended codec the same as active codec.";
    return true;
  }
  preset_recommendation_[layer] = choice.preset;
  impl_recommendation_[layer] = choice.config.implementation;
  codec_recommendation_[layer] = choice.config.codec_type;
  engine_recommendation_[layer] = choice.config.engine;
  selected_once_[layer] = false;
  SelectCodecs();
  WriteChoices();
  return true;
}

EncoderChoice NBRVideoCodecAnalysis::CurrentChoice(uint32_t layer) const {
  return layer < current_.size() ? current_[layer] : vca::InitialChoice();
}

int32_t NBRVideoCodecAnalysis::LastErrorCount(uint32_t layer) const {
  return layer < last_error_counts_.size() ? last_error_counts_[layer] : 0;
}

std::vector<VideoCodecConfig> NBRVideoCodecAnalysis::FailedEncoders() const {
  return std::vector<VideoCodecConfig>(failed_.begin(), failed_.end());
}

uint8_t NBRVideoCodecAnalysis::CurrentTemporalLayers(uint32_t layer) const {
  return layer < temporal_layers_.size() ? temporal_layers_[layer] : 0;
}

}  // namespace nbr
