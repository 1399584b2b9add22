#include "tests/tools/simulcast_quality_sim/simulcast_quality_sim.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/encoder/nbr_video_encoder_capabilities.h"
#include "video/nbr_simulcast_quality_analysis.h"
#include "video/nbr_video_bitrate_analysis.h"
#include "video/nbr_video_pre_analysis_node.h"
#include "video/quality/nbr_encoder_choice.h"

namespace nbr {
namespace simulcast_quality_sim {

namespace {

constexpr int32_t kPipelineId = 77;

EncoderConfig MakeLayer(int32_t w, int32_t h, int32_t bps, int32_t channel) {
  EncoderConfig c;
  c.width = w;
  c.height = h;
  c.max_bitrate = bps;
  c.frame_rate = 30;
  c.layer_id = channel;
  return c;
}

// Encode-time samples on the simulation's clock.
class VirtualSamples : public NbrWindowedSamples {
 public:
  VirtualSamples(size_t capacity, const rtc::Clock* clock)
      : NbrWindowedSamples(capacity), clock_(clock) {}
  int64_t NowMs() override { return clock_->TimeInMilliseconds(); }

 private:
  const rtc::Clock* clock_;
};

// The software encoders the simulated sender's factory offers: OpenH264
// first (SVC-capable), x264 second.
const VideoCodecConfig kSimOpenH264 = MakeVideoCodecConfig(0, 1, 2, 2);
const VideoCodecConfig kSimX264 = MakeVideoCodecConfig(0, 1, 2, 3);

int32_t ValueAt(const std::vector<ValueStep>& trace,
                int64_t time_ms,
                int32_t none) {
  int32_t value = none;
  for (const ValueStep& step : trace) {
    if (step.start_ms <= time_ms)
      value = step.value;
  }
  return value;
}

int32_t FieldOf(const NBRMessage& m, int32_t id) {
  if (auto v = m.fields().get_int(id))
    return *v;
  if (auto v = m.fields().get_uint32(id))
    return static_cast<int32_t>(*v);
  return 0;
}

}  // namespace

std::vector<LoadStep> CpuTrace() {
  return {{0, 40}, {60000, 120}, {120000, 40}};
}

std::vector<ValueStep> BandwidthTrace() {
  return {{0, 3000000}, {30000, 600000}, {60000, 1500000}};
}

std::vector<ValueStep> DemandTrace() {
  return {{0, 0b111}, {30000, 0b011}, {60000, 0b100}, {90000, -1}};
}

std::vector<ValueStep> ReceiverTrace() {
  return {{0, 1}, {30000, 3}};
}

SimConfig::SimConfig()
    : layers{MakeLayer(320, 180, 300000, 0), MakeLayer(640, 360, 800000, 1),
             MakeLayer(1280, 720, 2000000, 2)},
      trace(CpuTrace()) {}

int32_t SimulcastSim::MessageTap::on_message(const NBRMessage& message) {
  sim_->Record(message);
  return 0;
}

int32_t SimulcastSim::Sink::on_push(NBRInputPort*,
                                    std::unique_ptr<NBRBuffer>& buffer) {
  buffer.reset();
  return 0;
}

SimulcastSim::SimulcastSim(const SimConfig& config)
    : config_(config),
      factory_(config.whole_node
                   ? std::make_unique<ScopedEncoderFactoryOverride>(
                         std::vector<VideoCodecConfig>{kSimOpenH264, kSimX264},
                         [] {
                           EncoderCapabilityMap caps;
                           caps[kSimOpenH264].presets = {0, 1};
                           caps[kSimOpenH264].max_temporal_layers = 4;
                           caps[kSimX264].presets = {0, 1};
                           return caps;
                         }())
                   : nullptr),
      clock_(int64_t{1000000} * 1000),
      start_ms_(clock_.TimeInMilliseconds()) {
  const int32_t n = static_cast<int32_t>(config_.layers.size());
  context_.add_video_send_pipeline(kPipelineId, n, n);
  description_.pipeline_id = kPipelineId;
  description_.pipeline_type = 7;
  pipeline_ = std::make_unique<NBRPipeline>(&registry_, &context_, "vpa",
                                            &manager_, &description_);
  auto node = std::make_unique<NBRVideoPreAnalysisNode>(
      nullptr, VideoPreAnalysisParams(), &clock_);
  node_ = node.get();
  pipeline_->add_node(std::move(node));

  NBRVideoSendSubpipelineContext* s = send();
  s->working_enc_params = config_.layers;
  s->cfg_enc_params = config_.layers;
  s->layer_configs.resize(config_.layers.size());
  s->encode_engine_cfg_index_map.clear();
  for (int32_t d = 0; d < n; ++d) {
    const EncoderConfig& layer = config_.layers[static_cast<size_t>(d)];
    s->encode_engine_cfg_index_map.push_back(d);
    EncodeLayerConfig& state = s->layer_configs[static_cast<size_t>(d)];
    state.width = layer.width;
    state.height = layer.height;
    state.frame_rate = layer.frame_rate;
  }
  for (auto& samples : statistics()->encode_times)
    samples = std::make_unique<VirtualSamples>(150, &clock_);

  NBRVideoSettings& settings = context_.video_settings();
  OveruseDetectorOptions options;
  options.check_interval_ms = config_.check_interval_ms;
  settings.overuse_detector_options = options;
  settings.min_reactivation_interval_s = config_.min_reactivation_interval_s;

  credit_.assign(config_.layers.size(), 0.0);
  if (config_.whole_node) {
    // The node plays with its own analyses: simulcast quality control with
    // perf fallback, on-demand layers, dynamic codec selection over the
    // factory's two encoders, SVC once a second receiver subscribes.
    s->simulcast_stream_count = static_cast<uint32_t>(n);
    settings.simulcast_analysis = true;
    settings.bitrate_analysis.on_demand_enable = true;
    // A demand of -1 (no report) falls back to the smallest layer.
    settings.bitrate_analysis.on_demand_default = 0b001;
    settings.codec_selection.dynamic_codec_selection = true;
    settings.codec_selection.encoder_failure_tracking = true;
    settings.codec_selection.x264 = true;
    settings.codec_selection.temporal_layer_num = 3;
    settings.enable_auto_svc_based_on_receiver_count = 1;
    manager_.subscribe(&tap_, NBRMessageFilter(kVideoLayerParamsMessage));
    manager_.subscribe(&tap_, NBRMessageFilter(kSimulcastFallbackMessage));
    NBRNode::connect(node_, {}, &sink_, {}, 1);
    sink_.set_state(kReady);
    sink_.set_state(kPlaying);
    ApplyTraces(0);
    node_->set_state(kReady);
    node_->set_state(kPlaying);
    if (!s->layer_codec_states.empty()) {
      result_.encoder_before_error =
          VideoCodecConfigToString(s->layer_codec_states[0].codec);
    }
  } else {
    analysis_ = std::make_unique<NBRSimulcastQualityAnalysis>(node_, &clock_);
    analysis_->Init(config_.layers);
  }
  last_encode_ms_.assign(config_.layers.size(), 0);
  last_mask_ = s->perf_active_streams.load();
}

SimulcastSim::~SimulcastSim() {
  manager_.unsubscribe_all(&tap_);
  analysis_.reset();
  pipeline_.reset();
}

void SimulcastSim::Record(const NBRMessage& message) {
  SimMessage m;
  m.time_ms = now_ms();
  m.type = message.type();
  if (m.type == kVideoLayerParamsMessage) {
    m.a = FieldOf(message, kLayerParamsFieldLayer);
    m.b = FieldOf(message, kLayerParamsFieldTarget);
    m.c = FieldOf(message, kLayerParamsFieldMax);
    m.d = FieldOf(message, kLayerParamsFieldMin);
    ++second_params_;
  } else {
    m.a = FieldOf(message, kFallbackFieldMask);
    m.b = FieldOf(message, kFallbackFieldWidth);
    m.c = FieldOf(message, kFallbackFieldHeight);
    m.d = FieldOf(message, kFallbackFieldCode);
    second_codes_.push_back(m.d);
  }
  result_.messages.push_back(m);
}

void SimulcastSim::ApplyTraces(int64_t now) {
  NBRVideoSendSubpipelineContext* s = send();
  if (!config_.bandwidth.empty()) {
    s->send_side_target.encoder_rate_bps.store(
        static_cast<uint32_t>(ValueAt(config_.bandwidth, now, 0)));
  }
  if (!config_.demand.empty())
    s->on_demand_streams.store(ValueAt(config_.demand, now, -1));
  if (!config_.receivers.empty()) {
    s->receiver_count.store(
        static_cast<uint64_t>(ValueAt(config_.receivers, now, 0)));
  }
  if (!error_sent_ && config_.encoder_error_ms >= 0 &&
      now >= config_.encoder_error_ms) {
    // The encode node counts an encoder error of the layer.
    statistics()
        ->encoder_errors[static_cast<size_t>(config_.encoder_error_layer)]
        .fetch_add(1);
    error_sent_ = true;
  }
}

void SimulcastSim::Analyse() {
  if (!config_.whole_node) {
    static const std::unique_ptr<NBRVideoFrame> kFrame =
        NBRVideoFrame::CreateI420(16, 16);
    analysis_->AnalyzeAndProcess(kFrame.get());
    return;
  }
  std::unique_ptr<NBRBuffer> frame = NBRVideoFrame::CreateI420(16, 16);
  node_->on_push(nullptr, frame);
}

uint32_t SimulcastSim::SentLayers() {
  NBRVideoSendSubpipelineContext* s = send();
  const int32_t mask = s->perf_active_streams.load();
  uint32_t sent = 0;
  for (size_t c = 0; c < s->layer_configs.size() && c < 32; ++c) {
    if (((mask >> c) & 1) != 0 && s->layer_configs[c].active)
      sent |= 1u << c;
  }
  return sent;
}

NBRVideoSendSubpipelineContext* SimulcastSim::send() {
  return context_.find_video_send_subpipeline_context(kPipelineId);
}

NBRSubPipelineStatistics* SimulcastSim::statistics() {
  return context_.find_sub_pipeline_statistics(kPipelineId);
}

int32_t SimulcastSim::LoadAt(int64_t time_ms) const {
  int32_t load = 0;
  for (const LoadStep& step : config_.trace) {
    if (step.start_ms <= time_ms)
      load = step.cpu_load_percent;
  }
  return load;
}

const MaskChange* SimulcastSim::FirstChangeAfter(int64_t time_ms) const {
  for (const MaskChange& change : result_.mask_changes) {
    if (change.time_ms >= time_ms)
      return &change;
  }
  return nullptr;
}

const MaskChange* SimulcastSim::FirstSentChangeAfter(int64_t time_ms) const {
  for (const MaskChange& change : result_.sent_changes) {
    if (change.time_ms >= time_ms)
      return &change;
  }
  return nullptr;
}

void SimulcastSim::Frame() {
  const int64_t now = now_ms();
  const int32_t load = LoadAt(now);
  NBRVideoSendSubpipelineContext* s = send();
  NBRSubPipelineStatistics* stats = statistics();
  if (config_.whole_node)
    ApplyTraces(now);

  const auto begin = std::chrono::steady_clock::now();
  Analyse();
  last_analysis_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now() - begin)
                          .count();

  const int32_t mask = s->perf_active_streams.load();
  if (mask != last_mask_) {
    result_.mask_changes.push_back({now, mask});
    last_mask_ = mask;
  }
  ++result_.frames;
  if ((mask & 1) == 0)
    ++result_.frames_without_smallest;
  if (config_.whole_node) {
    const uint32_t sent = SentLayers();
    if (sent != last_sent_ || result_.sent_changes.empty()) {
      result_.sent_changes.push_back({now, static_cast<int32_t>(sent)});
      last_sent_ = sent;
    }
    const int32_t target =
        static_cast<int32_t>(s->send_side_target.encoder_rate_bps.load());
    // The demand in force (the default one for -1), as the bitrate analysis
    // keeps it in the statistics.
    const uint32_t demand = stats->demand_mask & 0b111;
    if (sent == 0 && target > 0 && demand != 0)
      ++result_.frames_without_demanded;
    int64_t allocated = 0;
    for (size_t c = 0; c < s->layer_configs.size(); ++c) {
      if ((sent >> c) & 1)
        allocated += s->layer_configs[c].allocated_bitrate;
    }
    if (allocated > target)
      ++result_.frames_above_target;
    if (error_sent_ && result_.encoder_after_error.empty() &&
        !s->layer_codec_states.empty()) {
      result_.encoder_after_error =
          VideoCodecConfigToString(s->layer_codec_states[0].codec);
    }
  }
  {
    std::lock_guard<std::mutex> lock(stats->text_mutex);
    if (!stats->last_adaption_text.empty() &&
        (result_.adaptions.empty() ||
         result_.adaptions.back() != stats->last_adaption_text)) {
      result_.adaptions.push_back(stats->last_adaption_text);
    }
  }

  // The channels encode at their own frame rates.
  const int64_t now_us = clock_.TimeInMicroseconds();
  for (size_t c = 0; c < config_.layers.size(); ++c) {
    const EncodeLayerConfig& state = s->layer_configs[c];
    const bool on = ((mask >> c) & 1) != 0 && state.active;
    if (!on) {
      credit_[c] = 0.0;
      last_encode_ms_[c] = 0;
      continue;
    }
    credit_[c] += static_cast<double>(state.frame_rate) / config_.capture_fps;
    if (credit_[c] < 1.0)
      continue;
    credit_[c] -= 1.0;
    const double pixels =
        static_cast<double>(config_.layers[c].width) * config_.layers[c].height;
    const int32_t encode_ms =
        std::max(1, static_cast<int32_t>(config_.encode_ms_720p_full_load *
                                         pixels / 921600.0 * load / 100.0));
    EncodeFrameResult encoded;
    encoded.timestamp_us = now_us;
    encoded.encode_duration_ms = encode_ms;
    encoded.width = config_.layers[c].width;
    encoded.height = config_.layers[c].height;
    s->overuse_detectors[c].FrameCaptured(now_us);
    s->overuse_detectors[c].FrameEncoded(encoded);
    stats->AddEncodeTime(c, encode_ms);
    last_encode_ms_[c] = encode_ms;
  }

  ++frame_index_;
  if (frame_index_ % config_.capture_fps == 0) {
    SimSecond row;
    row.second = now / 1000;
    row.cpu_load_percent = load;
    row.perf_mask = mask;
    for (size_t c = 0; c < config_.layers.size(); ++c) {
      row.framerates.push_back(s->layer_configs[c].frame_rate);
      row.encode_usage.push_back(stats->encode_usage[c].load());
      row.encode_ms.push_back(last_encode_ms_[c]);
    }
    if (config_.whole_node) {
      row.target_bps =
          static_cast<int32_t>(s->send_side_target.encoder_rate_bps.load());
      row.demand = s->on_demand_streams.load();
      row.demand_in_force = static_cast<int32_t>(stats->demand_mask);
      row.receivers = static_cast<int32_t>(s->receiver_count.load());
      row.layer_bits = stats->layer_bits;
      for (size_t c = 0; c < config_.layers.size(); ++c) {
        const EncodeLayerConfig& state = s->layer_configs[c];
        row.targets.push_back(state.target_bitrate);
        row.allocated.push_back(state.allocated_bitrate);
        row.active.push_back(state.active);
        const VideoLayerCodecState* codec = c < s->layer_codec_states.size()
                                                ? &s->layer_codec_states[c]
                                                : nullptr;
        row.encoders.push_back(codec ? VideoCodecEngineName(codec->codec.engine)
                                     : "-");
        row.temporal_layers.push_back(codec ? codec->temporal_layers.value_or(1)
                                            : 0);
      }
      row.layer_params_messages = second_params_;
      row.fallback_codes = second_codes_;
    }
    second_params_ = 0;
    second_codes_.clear();
    result_.seconds.push_back(row);
  }
  clock_.AdvanceTimeMicroseconds(1000000 / config_.capture_fps);
}

void SimulcastSim::Run() {
  while (now_ms() < config_.duration_ms)
    Frame();
}

SimResult RunSim(const SimConfig& config) {
  SimulcastSim sim(config);
  sim.Run();
  return sim.result();
}

std::string MaskText(int32_t mask) {
  if (mask < 0)
    return std::to_string(mask);
  std::string text = "0b";
  for (int bit = 2; bit >= 0; --bit)
    text += ((mask >> bit) & 1) ? '1' : '0';
  return text;
}

std::string FormatSecond(const SimSecond& second) {
  std::ostringstream out;
  out << "t=" << second.second << "s cpu=" << second.cpu_load_percent
      << " mask=" << MaskText(second.perf_mask);
  const auto join = [&out](const std::vector<int32_t>& values, int32_t unit) {
    for (size_t i = 0; i < values.size(); ++i)
      out << (i ? "/" : "") << values[i] / unit;
  };
  out << " fps=";
  join(second.framerates, 1);
  out << " usage=";
  join(second.encode_usage, 1);
  out << " enc=";
  join(second.encode_ms, 1);
  if (second.targets.empty())
    return out.str();
  out << " target=" << second.target_bps / 1000
      << "k demand=" << MaskText(second.demand) << "("
      << MaskText(second.demand_in_force) << ")"
      << " receivers=" << second.receivers
      << " bits=" << MaskText(static_cast<int32_t>(second.layer_bits))
      << " layer_target=";
  join(second.targets, 1000);
  out << "k alloc=";
  join(second.allocated, 1000);
  out << "k codec=";
  for (size_t i = 0; i < second.encoders.size(); ++i) {
    out << (i ? "/" : "") << second.encoders[i] << "x"
        << second.temporal_layers[i];
  }
  out << " 1019=" << second.layer_params_messages;
  if (!second.fallback_codes.empty()) {
    out << " 3009=";
    join(second.fallback_codes, 1);
  }
  return out.str();
}

}  // namespace simulcast_quality_sim
}  // namespace nbr
