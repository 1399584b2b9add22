#include "video/nbr_simulcast_quality_analysis.h"

#include <math.h>

#include <algorithm>
#include <limits>
#include <string>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {

namespace nbr_simulcast_quality {

constexpr int32_t kMinFramerate = 4;
constexpr int64_t kEncodeTimeWindowMs = 2000;
constexpr float kDefaultFramerateFactor = 0.8f;
constexpr int32_t kMaxMaskBits = 31;

struct GradeLimits {
  int32_t cap;
  int32_t floor;
};

// The first row whose pixel count is at most `pixels`, else the last row;
// an empty table gives 15 and 15.
GradeLimits GradeLimitsFor(const std::vector<GradeRow>& rows, uint32_t pixels) {
  if (rows.empty())
    return {15, 15};
  for (const GradeRow& row : rows) {
    if (static_cast<uint32_t>(row[0]) <= pixels)
      return {row[1], row[2]};
  }
  return {rows.back()[1], rows.back()[2]};
}

uint32_t Pixels(const EncoderConfig& layer) {
  return static_cast<uint32_t>(layer.width) *
         static_cast<uint32_t>(layer.height);
}

// A float frame rate as an int32 (NaN gives 0, the ends saturate).
int32_t ToFramerate(float value) {
  if (isnan(value))
    return 0;
  if (value >= 2147483520.0f)
    return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f)
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

bool HasBit(uint32_t mask, int32_t bit) {
  return bit >= 0 && bit <= kMaxMaskBits && ((mask >> bit) & 1u) != 0;
}

}  // namespace nbr_simulcast_quality

NBRSimulcastQualityAnalysis::NBRSimulcastQualityAnalysis(
    NBRVideoPreAnalysisNode* node,
    rtc::Clock* clock)
    : node_(node), clock_(clock ? clock : rtc::GetRealTimeClock()) {}

NBRSimulcastQualityAnalysis::~NBRSimulcastQualityAnalysis() = default;

bool NBRSimulcastQualityAnalysis::Bind() {
  context_ = nullptr;
  config_ = nullptr;
  send_ = nullptr;
  statistics_ = nullptr;
  const NBRPipeline* pipeline = node_ ? node_->pipeline() : nullptr;
  NBRGlobalContext* context = node_ ? NodePipelineContext(node_) : nullptr;
  if (pipeline == nullptr || context == nullptr) {
    RTC_LOG(LS_ERROR) << "simulcast quality analysis: "
                      << (pipeline == nullptr ? "pipeline" : "context")
                      << " is null";
    return false;
  }
  const int32_t id = pipeline->pipeline_id();
  NBRVideoSendSubpipelineContext* send =
      context->find_video_send_subpipeline_context(id);
  NBRSubPipelineStatistics* statistics =
      context->find_sub_pipeline_statistics(id);
  if (send == nullptr || statistics == nullptr) {
    RTC_LOG(LS_ERROR) << "simulcast quality analysis: "
                      << (send == nullptr ? "send context" : "statistics")
                      << " is null, pipeline_id: " << id;
    return false;
  }
  context_ = context;
  config_ = &context->video_settings();
  send_ = send;
  statistics_ = statistics;
  return true;
}

bool NBRSimulcastQualityAnalysis::Init(
    const std::vector<EncoderConfig>& layers) {
  using namespace nbr_simulcast_quality;  // NOLINT
  perf_.reset();
  if (!Bind())
    return false;
  layers_ = layers;
  layer_count_ = std::max(send_->layer_count, 0);
  // Channels beyond the send context's states have nothing to adapt: the
  // states are grown to the layer count once, before the encoders run.
  if (send_->layer_configs.size() < static_cast<size_t>(layer_count_))
    send_->layer_configs.resize(static_cast<size_t>(layer_count_));
  // Masks carry one bit per layer configuration that exists.
  stream_count_ =
      std::min({std::max(send_->stream_count, 0),
                static_cast<int32_t>(layers_.size()), kMaxMaskBits});

  last_reported_fps_ = layers_.empty() ? 60 : layers_[0].frame_rate;
  lowest_raised_channel_ = layer_count_;
  last_pixels_.assign(static_cast<size_t>(layer_count_), 0);
  perf_ = std::make_unique<NBRVideoSimulcastPerfAnalysis>(clock_);

  grade_table_.clear();
  if (config_->simulcast_grades) {
    auto it = config_->simulcast_grades->find(1);
    if (it != config_->simulcast_grades->end() && !it->second.table.empty())
      grade_table_ = it->second.table;
  }
  if (grade_table_.empty()) {
    const GradeMap* built_in = DefaultSimulcastGradeMap();
    auto it = built_in->find(1);
    if (it != built_in->end())
      grade_table_ = it->second.table;
  }

  budget_ = std::make_unique<EncodePixelBudgetEstimator>();
  allowed_max_pixels_ = -1;
  const uint32_t mask = InitialActiveLayers();
  send_->perf_active_streams.store(static_cast<int32_t>(mask));
  statistics_->perf_active_streams.store(static_cast<int32_t>(mask));
  ResetEncoderChannels();
  return true;
}

uint32_t NBRSimulcastQualityAnalysis::AllLayers() const {
  if (stream_count_ <= 0)
    return 0;
  return static_cast<uint32_t>((uint64_t{1} << stream_count_) - 1);
}

uint32_t NBRSimulcastQualityAnalysis::InitialActiveLayers() {
  using namespace nbr_simulcast_quality;  // NOLINT
  if (config_ == nullptr || !config_->pixel_budget_enable)
    return AllLayers();
  PixelBudgetRequest request;
  request.a = config_->preanalysis_value.value_or(0.0f);
  request.b = config_->pixel_budget_bitrate;
  if (const EncodeLayerConfig* channel0 = ChannelState(0)) {
    request.choice.config = channel0->codec;
    request.choice.preset = channel0->preset;
  }
  request.c = config_->pixel_budget_factor;
  allowed_max_pixels_ = budget_ ? budget_->MaxEncodePixels(request) : -1;

  // Every layer that fits the budget, and the smallest one in any case.
  const uint32_t allowed = static_cast<uint32_t>(allowed_max_pixels_);
  uint32_t mask = 0;
  int32_t smallest = -1;
  for (int32_t d = 0; d < stream_count_; ++d) {
    const uint32_t pixels = Pixels(layers_[static_cast<size_t>(d)]);
    if (pixels <= allowed)
      mask |= 1u << d;
    if (smallest < 0 ||
        pixels < Pixels(layers_[static_cast<size_t>(smallest)])) {
      smallest = d;
    }
  }
  if (smallest >= 0)
    mask |= 1u << smallest;
  return mask;
}

void NBRSimulcastQualityAnalysis::ResetEncoderChannels() {
  for (int32_t k = 0; k < layer_count_; ++k) {
    const size_t channel = static_cast<size_t>(k);
    if (channel < send_->overuse_detectors.size()) {
      NBROveruseFrameDetector& detector = send_->overuse_detectors[channel];
      if (config_->overuse_detector_options)
        detector.Configure(*config_->overuse_detector_options);
      const int32_t index = IndexMapEntry(k);
      if (index >= 0 && static_cast<size_t>(index) < layers_.size())
        detector.SetTargetFramerate(
            layers_[static_cast<size_t>(index)].frame_rate);
    }
    EncodeLayerConfig* state = ChannelState(k);
    if (state == nullptr || channel >= layers_.size())
      continue;
    const EncoderConfig& layer = layers_[channel];
    state->min_qp = config_->encoder_min_qp.value_or(layer.default_min_qp);
    state->max_qp = config_->encoder_max_qp.value_or(layer.default_max_qp);
    state->mirrored_value = layer.mirrored_value;
  }
}

bool NBRSimulcastQualityAnalysis::AnalyzeAndProcess(NBRBuffer* /*buffer*/) {
  using namespace nbr_simulcast_quality;  // NOLINT
  if (send_ == nullptr || statistics_ == nullptr) {
    RTC_LOG(LS_ERROR) << "simulcast quality analysis is not initialised";
    return false;
  }
  // 1. A new encoder size resets the channels' QP bounds when QP tables per
  // resolution are configured.
  if (config_->has_codec_resolution_qp && send_->content_type == 0) {
    bool changed = false;
    for (int32_t c = 0; c < layer_count_; ++c) {
      const EncodeLayerConfig* state = ChannelState(c);
      if (state == nullptr)
        continue;
      const int64_t pixels = int64_t{state->width} * state->height;
      int64_t& last = last_pixels_[static_cast<size_t>(c)];
      if (pixels != last) {
        last = pixels;
        changed = true;
      }
    }
    if (changed) {
      RTC_LOG(LS_WARNING) << "encoder resolution changed,qp will be reset";
      ResetEncoderChannels();
    }
  }
  if (!perf_) {
    RTC_LOG(LS_ERROR) << "Simulcast Performance analysis object is null!";
    return false;
  }

  SimulcastPerfInput in = BuildLayerStates();
  const SimulcastPerfResult out = perf_->Analyze(in);
  size_t first = 0;
  for (size_t i = 0; i < in.layers.size(); ++i) {
    if (in.layers[i].active) {
      first = i;
      break;
    }
  }

  // Apply the actions: once one layer goes down every later one does; once
  // one goes up every later one does, unless its own action turns the walk
  // down. A channel is adapted once.
  uint32_t bits = 0;
  bool down = false;
  bool up = false;
  int32_t last_channel = -1;
  for (int32_t layer : out.active_layers) {
    const int64_t action =
        layer >= 0 && static_cast<size_t>(layer) < out.actions.size()
            ? out.actions[static_cast<size_t>(layer)]
            : kSimulcastActionNone;
    const int32_t channel = ChannelOf(layer);
    if (down || action == kSimulcastActionLowerFramerate) {
      if (channel == last_channel)
        continue;
      ScaleDownFramerate(layer);
      down = true;
      lowest_raised_channel_ = layer_count_;
      last_channel = channel;
    } else if (up || action == kSimulcastActionRaiseFramerate) {
      if (channel == last_channel)
        continue;
      ScaleUpFramerate(layer);
      up = true;
      lowest_raised_channel_ = std::min(lowest_raised_channel_, channel);
      last_channel = channel;
    }
    if (out.changed && layer >= 0 && layer <= kMaxMaskBits)
      bits |= 1u << layer;
  }

  // Frame-rate floor: no channel below the lowest raised one runs slower.
  const int32_t c = lowest_raised_channel_;
  const EncodeLayerConfig* raised = ChannelState(c);
  if (c != 0 && c < layer_count_ && raised != nullptr) {
    for (int32_t j = 0; j < c; ++j) {
      EncodeLayerConfig* state = ChannelState(j);
      if (state == nullptr)
        continue;
      state->frame_rate = std::max(state->frame_rate, raised->frame_rate);
      RTC_LOG(LS_VERBOSE) << "encode_params[" << j
                          << "]: " << state->frame_rate;
    }
  }

  const int64_t verdict = in.layers.empty() ? 0 : in.layers[first].verdict;
  const uint32_t old_mask =
      static_cast<uint32_t>(send_->perf_active_streams.load());
  if (verdict != 0) {
    RTC_LOG(LS_VERBOSE) << "perf_active_streams:" << bits
                        << ",sub_pipeline_context_->perf_active_streams:"
                        << static_cast<int32_t>(old_mask);
    const uint32_t mask =
        (bits != 0 ? bits : old_mask) & LayersFromLowestDemanded();
    const int32_t fps = MaxTargetFramerate(mask);
    const EncodeLayerConfig* state =
        ChannelState(ChannelOf(in.layers[first].layer_index));
    ReportAdaption(fps, state ? state->width : 0, state ? state->height : 0,
                   verdict);
  }

  // An overload only shrinks the mask, spare capacity only grows it.
  if (bits != 0 && bits != old_mask) {
    const bool keep =
        (verdict == 1 && bits > old_mask) || (verdict == 2 && bits < old_mask);
    if (!keep)
      send_->perf_active_streams.store(static_cast<int32_t>(bits));
  }
  return true;
}

SimulcastPerfInput NBRSimulcastQualityAnalysis::BuildLayerStates() {
  using namespace nbr_simulcast_quality;  // NOLINT
  SimulcastPerfInput input;
  input.max_encode_pixels = allowed_max_pixels_;
  input.min_reactivation_interval_s = config_->min_reactivation_interval_s;

  const uint32_t wanted =
      static_cast<uint32_t>(send_->on_demand_streams.load());
  int32_t low = 65535;
  for (int32_t bit = 0; bit <= kMaxMaskBits; ++bit) {
    if (HasBit(wanted, bit)) {
      low = bit;
      break;
    }
  }
  // The largest configured layer that has a bitrate.
  const std::vector<EncoderConfig>& own = send_->working_enc_params;
  int32_t big = -1;
  for (size_t i = 0; i < own.size(); ++i) {
    if (own[i].max_bitrate == 0)
      continue;
    if (big < 0 || Pixels(own[i]) > Pixels(own[static_cast<size_t>(big)]))
      big = static_cast<int32_t>(i);
  }
  const int32_t edge = std::max(big, low);
  const uint32_t perf_mask =
      static_cast<uint32_t>(send_->perf_active_streams.load());

  // The performance manager's request, once for the whole frame.
  const int64_t request = send_->TakePerformanceRequest();

  input.layers.reserve(static_cast<size_t>(stream_count_));
  for (int32_t d = 0; d < stream_count_; ++d) {
    const EncoderConfig& layer = layers_[static_cast<size_t>(d)];
    const int32_t channel = ChannelOf(d);
    const EncodeLayerConfig* state = ChannelState(channel);
    SimulcastLayerState s;
    s.layer_index = d;
    s.pixels = Pixels(layer);
    s.target_framerate = state ? state->frame_rate : 0;
    const GradeLimits limits = GradeLimitsFor(grade_table_, s.pixels);
    s.framerate_cap = d <= edge ? layer.frame_rate
                                : std::min(layer.frame_rate,
                                           std::max(limits.cap, kMinFramerate));
    s.min_framerate = std::max(limits.floor, kMinFramerate);
    s.encode_time_ms =
        channel >= 0 ? statistics_->AverageEncodeTime(
                           static_cast<size_t>(channel), kEncodeTimeWindowMs)
                     : 0;
    s.active = HasBit(perf_mask, d) && state != nullptr && state->active;
    if (channel >= 0 && IndexMapEntry(channel) == d) {
      const std::pair<int64_t, int32_t> check = CheckPerformance(d, request);
      s.verdict = check.first;
      s.verdict_source = check.second;
    }
    // Smaller layers on the same channel that nobody demands follow a
    // demanded larger one: up with it, or out.
    if (d > 0 && HasBit(wanted, d) && static_cast<size_t>(d) < own.size()) {
      for (int32_t k = d - 1; k >= 0; --k) {
        if (own[static_cast<size_t>(k)].layer_id !=
                own[static_cast<size_t>(d)].layer_id ||
            HasBit(wanted, k)) {
          continue;
        }
        SimulcastLayerState& earlier = input.layers[static_cast<size_t>(k)];
        if (s.verdict == kAdaptUp) {
          earlier.verdict = kAdaptUp;
          earlier.verdict_source = s.verdict_source;
        } else {
          earlier.active = false;
        }
      }
    }
    input.layers.push_back(s);
  }
  if (request != 0)
    send_->ClearPerformanceRequest(request);

  SortLayerStatesByPixels(&input.layers);
  return input;
}

std::pair<int64_t, int32_t> NBRSimulcastQualityAnalysis::CheckPerformance(
    int32_t d,
    int64_t request) {
  const bool detector_present =
      d >= 0 && static_cast<size_t>(d) < send_->overuse_detectors.size();
  std::pair<int64_t, int32_t> verdict{0, kSimulcastVerdictFromDetector};
  if (config_->perf_manager_enable || context_->perf_manager_on.load()) {
    verdict = {request, kSimulcastVerdictFromPerfManager};
    if (request != 0)
      RTC_LOG(LS_INFO) << "PerfMngr: " << request;
  } else if (detector_present) {
    verdict = {send_->overuse_detectors[static_cast<size_t>(d)].Check(NowMs()),
               kSimulcastVerdictFromDetector};
  }
  if (detector_present &&
      static_cast<size_t>(d) < statistics_->encode_usage.size()) {
    statistics_->encode_usage[static_cast<size_t>(d)].store(
        send_->overuse_detectors[static_cast<size_t>(d)].EncodeUsage());
  }
  return verdict;
}

float NBRSimulcastQualityAnalysis::FramerateFactor() const {
  const float factor = config_->framerate_factor;
  if (factor > 0.0f && factor <= 1.0f)
    return factor;
  RTC_LOG(LS_WARNING) << "simulcast framerate factor " << factor
                      << " out of range, using "
                      << nbr_simulcast_quality::kDefaultFramerateFactor;
  return nbr_simulcast_quality::kDefaultFramerateFactor;
}

bool NBRSimulcastQualityAnalysis::ScaleDownFramerate(int32_t layer) {
  using namespace nbr_simulcast_quality;  // NOLINT
  const int32_t channel = ChannelOf(layer);
  EncodeLayerConfig* state = ChannelState(channel);
  if (state == nullptr)
    return false;
  int32_t fps = ToFramerate(
      roundf(static_cast<float>(state->frame_rate) * FramerateFactor()));
  if (fps <= kMinFramerate)
    fps = kMinFramerate;
  if (fps >= state->frame_rate)
    return false;
  RTC_LOG(LS_INFO) << "layerId:" << layer << ",channel_id:" << channel
                   << ", Scaling down framerate: " << fps;
  state->frame_rate = fps;
  return true;
}

bool NBRSimulcastQualityAnalysis::ScaleUpFramerate(int32_t layer) {
  using namespace nbr_simulcast_quality;  // NOLINT
  const int32_t channel = ChannelOf(layer);
  EncodeLayerConfig* state = ChannelState(channel);
  if (state == nullptr || layer < 0 ||
      static_cast<size_t>(layer) >= layers_.size()) {
    return false;
  }
  const int32_t q = ToFramerate(
      ceilf(static_cast<float>(state->frame_rate) / FramerateFactor()));
  const int32_t fps =
      std::min(q, layers_[static_cast<size_t>(layer)].frame_rate);
  if (fps <= state->frame_rate)
    return false;
  RTC_LOG(LS_INFO) << "layerId:" << layer << ",channel_id:" << channel
                   << ", Scaling up framerate: " << fps;
  state->frame_rate = fps;
  return true;
}

uint32_t NBRSimulcastQualityAnalysis::LayersFromLowestDemanded() const {
  const int32_t wanted = send_ ? send_->on_demand_streams.load() : -1;
  const uint32_t all = AllLayers();
  if (wanted == -1 || wanted == 0 || (wanted & 1) != 0)
    return all;
  const uint32_t bits = static_cast<uint32_t>(wanted);
  const uint32_t lowest = bits & (~bits + 1u);
  return all & ~(lowest - 1u);
}

int32_t NBRSimulcastQualityAnalysis::MaxTargetFramerate(uint32_t mask) const {
  std::vector<int32_t> listed;
  for (int32_t bit = 0; bit <= nbr_simulcast_quality::kMaxMaskBits; ++bit) {
    if (nbr_simulcast_quality::HasBit(mask, bit))
      listed.push_back(bit);
  }
  if (listed.empty() || listed.size() > static_cast<size_t>(stream_count_))
    return layers_.empty() ? -1 : layers_[0].frame_rate;
  int32_t best = -1;
  for (size_t i = 0; i < listed.size(); ++i) {
    const int32_t layer = listed[i];
    if (layer >= stream_count_)
      continue;
    const int32_t channel = ChannelOf(layer);
    const EncodeLayerConfig* state = ChannelState(channel);
    if (state == nullptr)
      continue;
    RTC_LOG(LS_VERBOSE) << "i:" << i << ", layer_indices[i]:" << layer
                        << ", channel_id:" << channel
                        << ", target framerate: " << state->frame_rate;
    best = std::max(best, state->frame_rate);
  }
  return best;
}

void NBRSimulcastQualityAnalysis::ReportAdaption(int32_t fps,
                                                 int32_t width,
                                                 int32_t height,
                                                 int64_t verdict) {
  if (verdict == 0 || fps == last_reported_fps_)
    return;
  const bool up = verdict == kAdaptUp;
  if (node_ != nullptr)
    node_->OnScreenCallback(width, height, fps, up ? 0 : 1, 1);
  last_reported_fps_ = fps;
  const std::string text = std::string("simulcast,") + (up ? "up" : "down") +
                           "," + std::to_string(width) + "*" +
                           std::to_string(height) + "*" + std::to_string(fps) +
                           "," + std::to_string(NowMs());
  {
    std::lock_guard<std::mutex> lock(statistics_->text_mutex);
    statistics_->last_adaption_text = text;
  }
  RTC_LOG(LS_VERBOSE) << text;
}

int32_t NBRSimulcastQualityAnalysis::ChannelOf(int32_t layer) const {
  if (layer < 0 || static_cast<size_t>(layer) >= layers_.size())
    return -1;
  return layers_[static_cast<size_t>(layer)].layer_id;
}

EncodeLayerConfig* NBRSimulcastQualityAnalysis::ChannelState(
    int32_t channel) const {
  if (send_ == nullptr || channel < 0 || channel >= layer_count_ ||
      static_cast<size_t>(channel) >= send_->layer_configs.size()) {
    return nullptr;
  }
  return &send_->layer_configs[static_cast<size_t>(channel)];
}

int32_t NBRSimulcastQualityAnalysis::IndexMapEntry(int32_t channel) const {
  const std::vector<int32_t>& map = send_->encode_engine_cfg_index_map;
  if (channel >= 0 && static_cast<size_t>(channel) < map.size())
    return map[static_cast<size_t>(channel)];
  return channel;
}

}  // namespace nbr
