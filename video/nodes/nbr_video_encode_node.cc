#include "video/nodes/nbr_video_encode_node.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "base/media/nbr_thread.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_codec_config.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_h264_sps_vui_rewriter.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video/nbr_video_sei_utils.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/video_color_space.h"
#include "video/encoder_preset.h"
#include "video/nbr_video_codec_utils.h"

namespace nbr {

namespace video_encode_node {

constexpr uint32_t kEncodedMark = NBRSideDataKey("vENC");
constexpr int32_t kMessageFeedback = 1026;
constexpr int32_t kMessageMultiSlice = 3013;
constexpr int32_t kMessageFirstEncoded = 3000;
constexpr int32_t kMessageFirstInput = 3001;
constexpr int32_t kMultiSliceField = 1030;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// `value` rounded up to a multiple of `multiple`.
int64_t RoundUpToMultiple(int64_t value, int64_t multiple) {
  if (multiple <= 1)
    return value;
  const int64_t rest = value % multiple;
  return rest == 0 ? value : value + multiple - rest;
}

}  // namespace video_encode_node

namespace ven = video_encode_node;

bool EncodeSkipGate::Skip(int64_t value) {
  if (state_ == 1) {
    if (value > enter_) {
      state_ = 0;
      return true;
    }
    return false;
  }
  if (value >= leave_)
    return true;
  state_ = 1;
  return false;
}

NBRVideoEncodeNode::NBRVideoEncodeNode(
    NBRNodeFactory* factory,
    const NBRVideoEncodeNodeSettings& settings)
    : NBRNode(factory),
      params_(settings),
      node_name_(settings.name),
      pipeline_id_(settings.pipeline_id),
      layer_index_(settings.stream_index),
      steady_ns_(&ven::SteadyNs) {
  set_name(settings.name);
}

NBRVideoEncodeNode::~NBRVideoEncodeNode() {
  if (state() != kNull)
    set_state(kNull);
  Stop();
}

size_t NBRVideoEncodeNode::encode_record_count() const {
  std::lock_guard<std::mutex> lock(record_mutex_);
  return encode_record_.size();
}

std::shared_ptr<NBRBlockingQueue<NBRVideoFrame>> NBRVideoEncodeNode::Queue()
    const {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return queue_;
}

void NBRVideoEncodeNode::ClearQueue() {
  if (auto queue = Queue())
    queue->clear();
}

bool NBRVideoEncodeNode::ReadLayer(EncodeLayerConfig* out) const {
  if (!send_context_ || !have_layer_)
    return false;
  std::lock_guard<std::mutex> lock(send_context_->layer_configs_mutex);
  if (layer_index_ >= send_context_->layer_configs.size())
    return false;
  *out = send_context_->layer_configs[layer_index_];
  // The codec analysis's choice for the layer, once it made one, names the
  // encoder to use.
  if (layer_index_ < send_context_->layer_codec_states.size()) {
    const VideoLayerCodecState& chosen =
        send_context_->layer_codec_states[layer_index_];
    if (!(chosen.codec == VideoCodecConfig())) {
      out->codec = chosen.codec;
      out->preset = chosen.preset;
    }
  }
  return true;
}

void NBRVideoEncodeNode::WriteLayerLtr(uint8_t enabled, int32_t count) {
  if (!send_context_)
    return;
  std::lock_guard<std::mutex> lock(send_context_->layer_configs_mutex);
  if (layer_index_ >= send_context_->layer_configs.size())
    return;
  send_context_->layer_configs[layer_index_].ltr_enabled = enabled;
  send_context_->layer_configs[layer_index_].ltr_count = count;
}

NBRVideoEncodeLayerFeedback* NBRVideoEncodeNode::Feedback() const {
  if (!send_context_ || layer_index_ >= send_context_->encode_feedback.size())
    return nullptr;
  return send_context_->encode_feedback[layer_index_].get();
}

NBRVideoEncodeLayerStatistics* NBRVideoEncodeNode::LayerStatistics() const {
  if (!statistics_ || layer_index_ >= statistics_->encode_layers.size())
    return nullptr;
  return statistics_->encode_layers[layer_index_].get();
}

// ---------------------------------------------------------------------------
// Life cycle

int32_t NBRVideoEncodeNode::on_state_change(int32_t from, int32_t to) {
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "nbr_" << node_name_ << ": state from " << NBRStateName(from) << " to "
      << NBRStateName(to) << " \r\n";
  if (from == kNull && to == kReady) {
    Initialize();
  } else if (to == kPlaying && (from == kReady || from == kPaused)) {
  } else if (from == kPlaying && to == kPaused) {
    ClearQueue();
  } else if (to == kNull) {
    Stop();
  } else {
    return 1;
  }
  node_state_.store(to);
  return 0;
}

void NBRVideoEncodeNode::Initialize() {
  global_context_ = NodePipelineContext(this);
  section_ = nullptr;
  send_context_ = nullptr;
  statistics_ = nullptr;
  if (global_context_) {
    const auto id = static_cast<int32_t>(pipeline_id_);
    section_ = &global_context_->video_settings().encode;
    send_context_ = global_context_->find_video_send_subpipeline_context(id);
    statistics_ = global_context_->find_sub_pipeline_statistics(id);
  }
  have_layer_ = send_context_ != nullptr;
  stream_kind_ = send_context_ ? send_context_->content_type : 0;
  EncodeLayerConfig layer;
  ReadLayer(&layer);

  const int32_t priority = section_ ? section_->thread_priority : -100;
  if (priority >= 1 && priority <= 4) {
    if (NBRVideoEncodeLayerStatistics* s = LayerStatistics()) {
      uint64_t status = s->encode_status.load();
      SetDecimalDigit(1, priority, &status);
      s->encode_status.store(status);
    }
  }

  {
    std::lock_guard<std::mutex> lock(record_mutex_);
    encode_record_.clear();
  }
  {
    auto queue =
        std::make_shared<NBRBlockingQueue<NBRVideoFrame>>(1, kQueueDropOldest);
    std::lock_guard<std::mutex> lock(queue_mutex_);
    queue_ = std::move(queue);
  }
  input_limiter_.Reset();

  if (!encoder_factory_) {
    encoder_factory_ = std::make_shared<NBRVideoEncoderFactory>();
    own_factory_ = true;
  }
  encoder_factory_->set_hardware_context(params_.hw_video_context);
  encoder_factory_->set_value(
      static_cast<int64_t>(params_.encoder_context_value));

  if (section_) {
    const bool screen = stream_kind_ == 1;
    skip_gate_ = std::make_unique<EncodeSkipGate>(
        screen ? section_->screen_skip_enter : section_->camera_skip_enter,
        screen ? section_->screen_skip_leave : section_->camera_skip_leave);
    std::lock_guard<std::mutex> lock(key_frame_mutex_);
    key_frame_controller_.set_unlimited_responses(
        section_->key_frame_responses.value_or(0));
    adaptive_ref_param_ = section_->adaptive_ref_param;
  } else {
    skip_gate_ = std::make_unique<EncodeSkipGate>(INT64_MAX, INT64_MAX);
  }
  // The adaptive reference keeps its statistics in the node: the layer
  // record holds no such block.
  adaptive_ref_.Init(&adaptive_ref_statistics_,
                     layer.ltr_count > 0 ? layer.ltr_count : 5, pipeline_id_,
                     static_cast<int32_t>(layer_index_));
  adaptive_ref_.SetParam(adaptive_ref_param_);

  for (int32_t type : {ven::kMessageFeedback, ven::kMessageMultiSlice}) {
    NBRMessageFilter filter = NBRMessageFilter::Create(type);
    const int32_t ret = subscribe(filter);
    if (ret != 0 && pipeline()) {
      RTC_LOG_M(LM_VIDEO, LS_WARNING)
          << "message_filter:" << node_name_
          << " subscribe error, msg_type:" << type << ", ret:" << ret;
    }
  }

  stop_.store(false);
  if (thread_)
    thread_->Join();
  const int level = priority >= 0 && priority <= 5 ? priority : 0;
  thread_ = std::make_unique<NbrThread>([this] { ThreadLoop(); },
                                        "video_encode_thread", level);
  multi_slice_mode_seen_ = section_ && section_->multi_slice_mode.load();
  RTC_LOG_M(LM_VIDEO, LS_VERBOSE) << "node inited, name: " << node_name_;
}

void NBRVideoEncodeNode::Stop() {
  stop_.store(true);
  if (auto queue = Queue())
    queue->close();
  if (thread_) {
    thread_->Join();
    thread_.reset();
  }
  if (own_factory_) {
    encoder_factory_.reset();
    own_factory_ = false;
  }
  have_layer_ = false;
}

void NBRVideoEncodeNode::ThreadLoop() {
  if (!section_ || !section_->lazy_encoder_creation) {
    EncodeLayerConfig layer;
    if (ReadLayer(&layer))
      CheckReset(layer);
  }
  auto queue = Queue();
  while (!stop_.load() && queue) {
    std::unique_ptr<NBRVideoFrame> frame = queue->pop();
    if (!frame)
      break;
    EncodeLayerConfig layer;
    if (node_state_.load() == kPlaying && ReadLayer(&layer) &&
        CheckReset(layer) == 0 && !encoder_failed_.load()) {
      EncodeFrame(std::move(frame));
    }
  }
  if (encoder_) {
    encoder_->Release();
    encoder_.reset();
  }
  adjuster_.reset();
  stop_.store(false);
}

// ---------------------------------------------------------------------------
// Messages

int32_t NBRVideoEncodeNode::on_message(const NBRMessage& message) {
  if (message.type() == ven::kMessageFeedback) {
    adaptive_ref_.OnFeedback(message);
    return 0;
  }
  if (message.type() != ven::kMessageMultiSlice || !section_ ||
      !section_->multi_slice_feature.load()) {
    return 0;
  }
  const std::optional<bool> on =
      message.fields().get_bool(ven::kMultiSliceField);
  if (!on) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "receive video multi support message, but can not be parsed.";
    return 0;
  }
  if (!*on)
    return 0;
  multi_slice_event_.store(true);
  if (!encoder_low_latency_.load() && section_->low_latency)
    decoder_property_changed_.store(true);
  RTC_LOG_M(LM_VIDEO, LS_WARNING)
      << "receive kVideoMultiSliceSwitch event, and current mac encoder "
         "lowlatency mode:"
      << static_cast<int>(encoder_low_latency_.load())
      << ", is_decoder_property_changed:" << decoder_property_changed_.load();
  return 0;
}

void NBRVideoEncodeNode::SendRouteMessage(int32_t type,
                                          uint16_t tag,
                                          int64_t time_us) {
  if (!pipeline())
    return;
  NBRMessage message(type, this);
  message.fields().set(10, NbrMessageValue::FromUint16(tag));
  message.fields().set(5, NbrMessageValue::FromInt64(time_us));
  stamp_message(&message, true);
  send_message(message);
}

// ---------------------------------------------------------------------------
// Input

int32_t NBRVideoEncodeNode::on_push(NBRInputPort* /*port*/,
                                    std::unique_ptr<NBRBuffer>& buffer) {
  const int32_t state = node_state_.load();
  if (state != kPlaying) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "frame pushed at wrong state: " << NBRStateName(state);
    buffer.reset();
    return kWrongState;
  }
  auto* raw = dynamic_cast<NBRVideoFrame*>(buffer.get());
  if (!raw) {
    buffer.reset();
    return kFrameDropped;
  }
  std::unique_ptr<NBRVideoFrame> frame(raw);
  buffer.release();
  NBRVideoEncodeLayerStatistics* stats = LayerStatistics();
  if (stats)
    stats->input_rate.Update(1);
  EncodeLayerConfig layer;
  ReadLayer(&layer);
  const int32_t rate = layer.boot_mode && section_ ? section_->boot_frame_rate
                                                   : layer.frame_rate;
  const bool multi_slice = section_ && section_->multi_slice_feature.load() &&
                           section_->multi_slice_mode.load() &&
                           !section_->force_frame_limiter;
  if (!multi_slice && input_limiter_.ShouldDrop(frame->timestamp_ns(), rate)) {
    if (stats)
      stats->limiter_drops.fetch_add(1);
    return kFrameDropped;
  }
  if (stats)
    stats->accepted_rate.Update(1);
  if (send_context_ && layer_index_ < send_context_->overuse_detectors.size())
    send_context_->overuse_detectors[layer_index_].FrameCaptured(NowUs());
  auto queue = Queue();
  if (!queue)
    return kWrongState;
  std::unique_ptr<NBRVideoFrame> entry = std::move(frame);
  if (queue->push(entry) == 1) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "encode queue is full, dropping older frame";
    if (stats)
      stats->queue_drops.fetch_add(1);
  }
  if (stats)
    stats->queue_size.store(static_cast<int32_t>(queue->size()));
  return 0;
}

// ---------------------------------------------------------------------------
// Reset

int32_t NBRVideoEncodeNode::CheckReset(const EncodeLayerConfig& given) {
  EncodeLayerConfig layer = given;
  NBRVideoEncodeLayerFeedback* feedback = Feedback();
  // 1. The far end's frame rate may lower the layer's.
  if (section_ && section_->end_to_end_fps_feedback && feedback) {
    const int32_t fps = feedback->feedback_frame_rate.load();
    if (fps > 0 && fps < layer.frame_rate) {
      layer.frame_rate = fps;
      if (send_context_) {
        std::lock_guard<std::mutex> lock(send_context_->layer_configs_mutex);
        if (layer_index_ < send_context_->layer_configs.size())
          send_context_->layer_configs[layer_index_].frame_rate = fps;
      }
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "NBRVideoEncodeNode reset_encoder encoder setting, fps: "
          << encoder_setting_.framerate << ", due to end-to-end feedback ";
    }
  }
  // 2. Temporal layers.
  uint8_t wanted = 1;
  if (encoder_ && encoder_info_.max_temporal_layers >= 2) {
    const uint8_t requested = layer.temporal_layers ? layer.temporal_layers : 1;
    if (requested > 1) {
      wanted = std::min<uint8_t>(
          requested, std::min<uint8_t>(encoder_info_.max_temporal_layers, 4));
    }
  }
  // 3. Colour.
  VideoColorSpace colour;
  colour.FromPreset(layer.color_preset);
  // 4. Long-term references.
  const bool ltr_on = section_ && section_->ltr_enabled.value_or(false) &&
                      encoder_info_.long_term_ref_support &&
                      !adaptive_ref_.disabled();
  const int32_t ltr_count =
      ltr_on && section_ ? section_->ltr_count.value_or(5) : 0;
  WriteLayerLtr(ltr_on ? 1 : 0, ltr_count);

  // Simulcast re-enable of a VideoToolbox layer.
  bool reenable_reset = false;
  if (!layer_active_ && layer.active &&
      encoder_info_.implementation_name == "VideoToolbox") {
    const int64_t interval = NowMs() - layer_disabled_ms_;
    const int32_t limit =
        section_ ? section_->reenable_interval_ms.value_or(3) : 3;
    if (interval > limit) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "video_encode_node_" << pipeline_id_
          << "simulcast layer: " << layer_index_
          << " is re-enabled, reset encode to control encode bitrate,"
          << " disable encoding timestamp is " << layer_disabled_ms_
          << ", time interval after last disbale is " << interval
          << ", width is " << last_encoded_width_ << ", height is "
          << last_encoded_height_ << ".";
      reenable_reset = true;
    }
  }

  const uint8_t engine =
      encoder_config_word::Engine(VideoCodecConfigToWord(layer.codec));
  const uint8_t option =
      send_context_ ? send_context_->background_detection_option : 0;
  bool keep =
      encoder_ && !decoder_property_changed_.load() &&
      VideoCodecConfigToWord(layer.codec) == codec_config_ &&
      layer.width == encoder_setting_.width &&
      layer.height == encoder_setting_.height &&
      stream_kind_ == reset_stream_kind_ &&
      (ltr_on ? 1 : 0) == encoder_setting_.ltr_enabled &&
      (ltr_on ? ltr_count : layer.ltr_count) == encoder_setting_.ltr_count &&
      !reenable_reset;
  if (keep && stream_kind_ == 0 && wanted != encoder_setting_.temporal_layers)
    keep = false;
  if (keep && engine == kVideoEngineOpenH264 && option != reset_stream_option_)
    keep = false;
  if (keep && colour.matrix() != 2 && colour.range() != 0 &&
      layer.color_preset != encoder_setting_.color_space_preset) {
    keep = false;
  }
  if (keep)
    return encoder_failed_.load() ? kEncoderFailed : 0;

  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "reset encoder with matrix: " << static_cast<int>(colour.matrix())
      << ", range: " << colour.range();
  const int32_t result = ResetEncoder(layer, wanted, ltr_on, ltr_count);
  decoder_property_changed_.store(false);
  reset_stream_kind_ = stream_kind_;
  reset_stream_option_ = option;
  if (result != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "reset encoder failed with code: " << result;
    ClearQueue();
    return result;
  }
  encoder_failed_.store(false);
  return 0;
}

int32_t NBRVideoEncodeNode::ThreadCount(uint8_t codec,
                                        int32_t width,
                                        int32_t height) const {
  std::vector<NBREncodeThreadEntry> table;
  if (section_) {
    auto it = section_->thread_tables.find(codec);
    if (it != section_->thread_tables.end())
      table = it->second;
  }
  if (table.empty()) {
    if (codec == 0)
      table = {{1920, 1080, 1}};
    else if (codec == 1 || codec == 5)
      table = {{1920, 1080, 1}, {2560, 1440, 1}};
    else
      return -1;
  }
  int32_t threads = -1;
  const int64_t pixels = int64_t{width} * height;
  for (const NBREncodeThreadEntry& entry : table) {
    if (int64_t{entry.width} * entry.height <= pixels)
      threads = entry.threads;
  }
  return std::min(threads, 8);
}

int32_t NBRVideoEncodeNode::ResetEncoder(const EncodeLayerConfig& layer,
                                         uint8_t wanted_temporal_layers,
                                         bool ltr_on,
                                         int32_t ltr_count) {
  if (layer.width == 0 || layer.height == 0) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "target width or height is null, can't create encoder";
    return kBadSettings;
  }
  NBRVideoEncodeLayerStatistics* stats = LayerStatistics();
  if (!statistics_ || !send_context_ || !global_context_ || !stats) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "nullptr for reset encoder";
    return kMissingContextAtReset;
  }
  codec_config_ = VideoCodecConfigToWord(layer.codec);
  if (encoder_)
    encoder_->Release();
  if (encoder_config_word::Implementation(codec_config_) == 0)
    codec_config_ |= 0x00000100;

  stats->encoder_creations.fetch_add(1);
  encoder_ = encoder_factory_ ? encoder_factory_->create_encoder(codec_config_)
                              : nullptr;
  if (!encoder_) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "failed to create encoder";
    stats->encoder_errors.fetch_add(1);
    encoder_failed_.store(true);
    return kCreateFailed;
  }
  encoder_info_ = VideoEncoderInfo();
  encoder_->GetEncoderInfo(&encoder_info_);
  const uint8_t codec = encoder_config_word::Codec(codec_config_);
  if (section_->fast_motion_estimation && codec == 0) {
    const bool on = *section_->fast_motion_estimation != 0;
    encoder_->SetParameter(kVideoEncoderParamLargePictureFme, &on, 1);
  }

  VideoEncoderSettings& s = encoder_setting_;
  const bool screen = stream_kind_ == 1;
  s.width = layer.width;
  s.height = layer.height;
  s.scale_mode = layer.scale_mode;
  s.target_bitrate_bps = layer.target_bitrate;
  s.max_bitrate_bps = layer.max_bitrate;
  s.framerate = layer.frame_rate;
  s.key_frame_interval = screen ? section_->screen_key_frame_interval
                                : section_->camera_key_frame_interval;
  s.qp_max = layer.max_qp;
  s.qp_min = layer.min_qp;
  s.thread_count = ThreadCount(codec, layer.width, layer.height);
  s.color_space_preset = layer.color_preset;
  s.content_type = stream_kind_;
  s.background_detection_mode = send_context_->background_detection_mode;
  if (encoder_config_word::Engine(codec_config_) == kVideoEngineOpenH264)
    s.background_detection_flag = send_context_->background_detection_option;
  s.stream_buffer_capacity = layer.target_bitrate / 8;
  if (section_->encode_mode == 3 || screen)
    s.stream_buffer_capacity *= 2;
  s.vbv_buffer_seconds = section_->vbv_buffer_seconds.value_or(1);
  if (!screen) {
    s.face_qp_offsets_enabled = section_->face_qp_enabled ? 1 : 0;
    s.long_term_ref_enabled =
        section_->ltr_enabled.has_value() || section_->ltr_count.value_or(0) > 0
            ? 1
            : 0;
    s.scene_change_value = section_->scene_change_value;
    s.scene_change_flag = section_->scene_change_flag;
    s.small_idr_enabled = layer.small_idr_enabled;
    s.small_idr_window_ms = layer.small_idr_window_ms;
    s.small_idr_value = layer.small_idr_value;
    s.small_idr_bpp_threshold = layer.small_idr_bpp_threshold;
  } else {
    s.frame_skip_enabled = 0;
  }
  s.preset = layer.preset;
  s.temporal_layers = wanted_temporal_layers;
  const std::optional<bool>& quality = screen
                                           ? section_->screen_quality_metrics
                                           : section_->camera_quality_metrics;
  s.quality_metrics_period = -1;
  if (quality.value_or(false)) {
    s.quality_metrics_period =
        std::max(1, section_->quality_metrics_period.value_or(1));
  }
  s.low_latency =
      section_->low_latency && !(section_->multi_slice_feature.load() &&
                                 !multi_slice_event_.load())
          ? 1
          : 0;
  RTC_LOG_M(LM_VIDEO, LS_INFO) << "current lowlatency mode of encoder_setting_:"
                               << static_cast<int>(s.low_latency);
  s.max_slice_octets = layer.max_slice_octets;
  if (ltr_on) {
    s.ltr_enabled = 1;
    s.ltr_count = ltr_count;
    adaptive_ref_.SetParam(section_->adaptive_ref_param);
  } else {
    s.ltr_enabled = 0;
    s.ltr_count = layer.ltr_count;
  }
  s.parameter_set_id_mode = layer.parameter_set_id_mode;
  encoder_low_latency_.store(s.low_latency);
  settings_quality_period_.store(s.quality_metrics_period);
  settings_ltr_.store(s.ltr_enabled);
  settings_color_preset_.store(s.color_space_preset);

  BitrateAdjusterParams adjuster;
  adjuster.implementation_name = encoder_info_.implementation_name;
  adjuster.stream_kind = stream_kind_;
  adjuster.fps_monitor = section_->fps_monitor;
  adjuster.fixed_framerate = layer.fixed_framerate;
  adjuster.hardware_fixed_framerate = section_->hardware_fixed_framerate;
  adjuster.external_vbv = section_->external_vbv;
  adjuster.vbv_buffer_ms = section_->vbv_buffer_ms;
  adjuster.vbv_max_drop_ms = section_->vbv_max_drop_ms;
  VideoEncoderSettings copy = s;
  {
    std::lock_guard<std::mutex> lock(adjuster_mutex_);
    adjuster_ = CreateBitrateAdjuster(adjuster);
    adjuster_->SetTargetRates(s.target_bitrate_bps, s.framerate,
                              s.max_bitrate_bps);
    NBRVideoEncodeLayerFeedback* feedback = Feedback();
    if (feedback && feedback->has_rate_entry.load())
      adjuster_->SetOverrideBitrate(feedback->override_bitrate.load());
    adjuster_->GetRates(&copy.target_bitrate_bps, &copy.framerate);
  }
  last_bitrate_ = copy.target_bitrate_bps;
  last_framerate_ = copy.framerate;

  if (copy.qp_max < 1 || copy.qp_max > 51 || copy.qp_min < 1 ||
      copy.qp_min > 51 || copy.qp_min > copy.qp_max) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "param err,qp_min:" << copy.qp_min << " qp_max:" << copy.qp_max;
    // The encoder was never initialised: it must not be given frames. The
    // next frame's reset check tries again.
    encoder_->Release();
    encoder_.reset();
    return kBadSettings;
  }
  const int32_t init = encoder_->InitEncode(copy);
  if (init != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "reset encoder failed with code: " << init;
    stats->encoder_errors.fetch_add(1);
    encoder_failed_.store(true);
    return init;
  }
  encoder_->RegisterEncodeCompleteCallback(this);
  in_flight_.store(0);

  implementation_ = encoder_info_.implementation_name;
  if (encoder_config_word::Implementation(codec_config_) == 1)
    implementation_ += "," + EncoderPresetName(s.preset);

  stats->target_bitrate.store(s.target_bitrate_bps);
  stats->frame_rate.store(s.framerate);
  {
    std::lock_guard<std::mutex> lock(stats->mutex);
    stats->codec_name = VideoCodecConfigName(codec_config_);
    stats->implementation = implementation_;
    stats->stream_kind = screen ? "Screen" : "Camera";
  }
  const uint32_t bit = 1u << (layer_index_ & 31);
  if (encoder_info_.hardware)
    send_context_->hardware_encoder_layers.fetch_or(bit);
  else
    send_context_->hardware_encoder_layers.fetch_and(~bit);
  if (encoder_info_.quality_reporting)
    send_context_->quality_reporting_layers.fetch_or(bit);
  else
    send_context_->quality_reporting_layers.fetch_and(~bit);
  hardware_encoder_.store(encoder_info_.hardware);
  ltr_recovery_.store(encoder_info_.ltr_recovery_support);
  quality_reporting_.store(encoder_info_.quality_reporting);

  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << node_name_ << ": reset " << VideoCodecConfigToString(codec_config_)
      << " encoder successed, using implementation: " << implementation_;
  return 0;
}

// ---------------------------------------------------------------------------
// Encoding

void NBRVideoEncodeNode::Report(const EncodeFrameResult& result,
                                bool to_scaler_only) {
  if (!send_context_)
    return;
  const size_t i = layer_index_;
  if (!to_scaler_only && i < send_context_->overuse_detectors.size())
    send_context_->overuse_detectors[i].FrameEncoded(result);
  if (i < send_context_->quality_scalers.size())
    send_context_->quality_scalers[i].ReportFrame(result, NowMs());
  if (!to_scaler_only && i < send_context_->encode_results.size())
    send_context_->encode_results[i].Push(result);
}

void NBRVideoEncodeNode::ReportDropped(int64_t timestamp_us, bool reached) {
  if (!send_context_ || layer_index_ >= send_context_->encode_results.size())
    return;
  EncodeFrameResult result;
  result.timestamp_us = timestamp_us;
  result.dropped = true;
  result.drop_reason = reached ? kEncodeDropEncoder : kEncodeDropRateLimit;
  send_context_->encode_results[layer_index_].Push(result);
}

int32_t NBRVideoEncodeNode::DecideFrameType(const EncodeLayerConfig& layer) {
  KeyFrameRequestInfo info;
  NBRVideoEncodeLayerFeedback* feedback = Feedback();
  info.is_screen = stream_kind_ == 1;
  info.boot_mode = layer.boot_mode != 0;
  info.now_ms = NowMs();
  info.target_bitrate = layer.target_bitrate;
  if (feedback) {
    info.pacer_requests_key_frame = feedback->key_frame_request.exchange(false);
    info.last_key_frame_sent_ms = feedback->last_key_frame_sent_ms.load();
    info.last_sp_frame_sent_ms = feedback->last_sp_frame_sent_ms.load();
  }
  if (send_context_) {
    // The RTCP receive node's FIR and PLI stamps of this layer's stream.
    send_context_->TakeKeyFrameRequests(layer_index_, &info.fir_time_ms,
                                        &info.pli_time_ms);
  }
  if (section_) {
    info.rtt_ms = section_->rtt_ms.load();
    info.pacer_check = section_->pacer_check;
    info.rtt_factor = section_->rtt_factor;
    info.camera_interval_ms = section_->camera_key_interval_ms;
    info.screen_interval_ms = section_->screen_key_interval_ms;
    info.low_bitrate_interval_ms = section_->low_bitrate_key_interval_ms;
    info.low_bitrate_threshold = section_->low_bitrate_threshold;
    info.super_p_period = section_->super_p_period;
    info.super_p_as_key = section_->super_p_as_key;
    info.callback_frame_interval = section_->callback_frame_interval;
    const bool mode = section_->multi_slice_mode.load();
    info.connection_changed = mode != multi_slice_mode_seen_;
    multi_slice_mode_seen_ = mode;
  }
  const bool ltr = layer.ltr_enabled != 0;
  info.keep_sp_frames = ltr ? false : encoder_info_.ltr_recovery_support != 0;
  info.sp_on_feedback =
      ltr ? false : (section_ && section_->ltr_enabled.value_or(false));
  if (send_context_)
    info.callback_frame_enabled =
        send_context_->callback_frame_request.exchange(false);
  int32_t type;
  {
    std::lock_guard<std::mutex> lock(key_frame_mutex_);
    type = key_frame_controller_.decide(info);
    if (NBRVideoEncodeLayerStatistics* stats = LayerStatistics()) {
      stats->key_frames_filtered.store(key_frame_controller_.filtered_count());
      stats->key_frames_ignored.store(key_frame_controller_.ignored_count());
    }
  }
  if (type == kVideoFrameRequestKey && layer.boot_mode)
    encoder_->OnBootKeyFrame();
  return type;
}

std::unique_ptr<NBRVideoFrame> NBRVideoEncodeNode::ConvertFrame(
    const NBRVideoFrame& frame) {
  const int32_t width = encoder_setting_.width;
  const int32_t height = encoder_setting_.height;
  std::unique_ptr<NBRVideoFrame> scaled;
  const NBRVideoFrame* current = &frame;
  if ((frame.width() != width || frame.height() != height) &&
      !(encoder_info_.native_scaling &&
        frame.memory_type() != kMemoryTypeCpu)) {
    int32_t filter = kScaleFilterBox;
    std::unique_ptr<NBRVideoFrame> cpu;
    if (frame.pixel_format() == kPixelFormatRGBA &&
        frame.memory_type() == kMemoryTypeNone && frame.width() >= 4 * width &&
        frame.height() >= 4 * height && section_) {
      filter = section_->large_downscale_filter;
      if (section_->large_downscale_to_i420) {
        if (!i420_pool_ || i420_pool_->width() != frame.width() ||
            i420_pool_->height() != frame.height()) {
          i420_pool_ = std::make_unique<NBRFramePool>(
              1, 5, kMemoryTypeCpu, kPixelFormatI420, frame.width(),
              frame.height(), 0, nullptr);
        }
        cpu = frame.ToI420(i420_pool_.get());
        if (check_input_video_frame("video_encode_node", cpu.get(), true) !=
            0) {
          RTC_LOG_M(LM_VIDEO, LS_ERROR) << "fail to convert frame to i420";
          return nullptr;
        }
        current = cpu.get();
      }
    }
    if (current->memory_type() == kMemoryTypeHandle) {
      scale_pool_.reset();
    } else if (!scale_pool_ ||
               scale_pool_->memory_type() != current->memory_type() ||
               scale_pool_->pixel_format() != current->pixel_format() ||
               scale_pool_->width() != width ||
               scale_pool_->height() != height) {
      scale_pool_ = std::make_unique<NBRFramePool>(1, 5, current->memory_type(),
                                                   current->pixel_format(),
                                                   width, height, 0, nullptr);
    }
    scaled = current->CropAndScale(width, height, encoder_setting_.scale_mode,
                                   scale_pool_.get(), filter);
    if (check_input_video_frame("video_encode_node", scaled.get(), false) !=
        0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "fail to crop_and_scale";
      return nullptr;
    }
    current = scaled.get();
  }
  if (!encoder_info_.hardware && (current->pixel_format() != kPixelFormatI420 ||
                                  current->memory_type() != kMemoryTypeCpu)) {
    if (!i420_pool_ || i420_pool_->width() != current->width() ||
        i420_pool_->height() != current->height()) {
      i420_pool_ = std::make_unique<NBRFramePool>(
          1, 5, kMemoryTypeCpu, kPixelFormatI420, current->width(),
          current->height(), 0, nullptr);
    }
    std::unique_ptr<NBRVideoFrame> converted =
        current->ToI420(i420_pool_.get());
    if (check_input_video_frame("video_encode_node", converted.get(), true) !=
        0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "fail to convert frame to i420";
      return nullptr;
    }
    return converted;
  }
  if (scaled)
    return scaled;
  return frame.ShallowCopy();
}

int32_t NBRVideoEncodeNode::EncodeFrame(std::unique_ptr<NBRVideoFrame> frame) {
  // 1. Timestamps.
  const int64_t t = frame->timestamp_ns() / 1000;
  if (t <= last_input_us_) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "frame timestamp shall increase monotonically!";
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "last frame timestamp: " << last_input_us_
        << "; current frame timestamp: " << t;
  }
  last_input_us_ = t;
  NBRVideoEncodeLayerStatistics* stats = LayerStatistics();
  EncodeLayerConfig layer;
  if (!statistics_ || !send_context_ || !global_context_ || !stats ||
      !ReadLayer(&layer)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "nullptr for encode frame";
    return kMissingContext;
  }
  // 3.
  if (auto queue = Queue())
    stats->queue_size.store(static_cast<int32_t>(queue->size()));
  const int64_t start_ns = NowNs();
  frame->set_side_data(venc, static_cast<uint64_t>(start_ns));
  // 4. Layer activity.
  const bool active = layer.active != 0;
  if (active && !layer_active_) {
    const int64_t off = NowMs() - layer_disabled_ms_;
    const bool request = off >= kKeyFrameAfterDisabledMs;
    if (request) {
      std::lock_guard<std::mutex> lock(key_frame_mutex_);
      key_frame_controller_.request_key_frame_on_reenable();
    }
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "video_encode_node_" << pipeline_id_
        << "simulcast layer: " << layer_index_ << " is re-enabled "
        << "request key frame: " << request;
  } else if (!active && layer_active_) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "video_encode_node_" << pipeline_id_
        << "simulcast layer: " << layer_index_ << " is disabled";
    layer_disabled_ms_ = NowMs();
  }
  layer_active_ = active;
  if (!active) {
    stats->layer_off_drops.fetch_add(1);
    return kFrameDropped;
  }
  // 5.
  std::unique_lock<std::mutex> adjuster_lock(adjuster_mutex_);
  adjuster_->OnFrameStart();
  adjuster_lock.unlock();
  NBRVideoEncodeLayerFeedback* feedback = Feedback();
  // 6. Skip gate.
  if (feedback && skip_gate_ &&
      skip_gate_->Skip(feedback->skip_gate_value.load())) {
    EncodeFrameResult dropped;
    dropped.dropped = true;
    Report(dropped, true);
    stats->gate_drops.fetch_add(1);
    return kFrameDropped;
  }
  // 7. Rates of the layer.
  if (layer.target_bitrate != encoder_setting_.target_bitrate_bps ||
      layer.frame_rate != encoder_setting_.framerate ||
      layer.max_bitrate != encoder_setting_.max_bitrate_bps) {
    stats->target_bitrate.store(layer.target_bitrate);
    stats->frame_rate.store(layer.frame_rate);
    if (layer.target_bitrate > 0) {
      encoder_setting_.target_bitrate_bps = layer.target_bitrate;
      encoder_setting_.framerate = layer.frame_rate;
      encoder_setting_.max_bitrate_bps = layer.max_bitrate;
      std::lock_guard<std::mutex> lock(adjuster_mutex_);
      adjuster_->SetTargetRates(layer.target_bitrate, layer.frame_rate,
                                layer.max_bitrate);
      if (feedback && feedback->has_rate_entry.load())
        adjuster_->SetOverrideBitrate(feedback->override_bitrate.load());
    }
  }
  // 8.
  adjuster_lock.lock();
  const bool drop = adjuster_->ShouldDropFrame();
  int32_t bitrate = 0;
  int32_t framerate = 0;
  adjuster_->GetRates(&bitrate, &framerate);
  adjuster_lock.unlock();
  if (drop) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "dropping frame, due to rate limit";
    EncodeFrameResult dropped;
    dropped.dropped = true;
    Report(dropped, true);
    stats->rate_drops.fetch_add(1);
    return kFrameDropped;
  }
  // 9. Frames in memory that cannot be scaled here.
  const int32_t memory = frame->memory_type();
  if ((memory == 4 || memory == 6) &&
      (frame->width() != encoder_setting_.width ||
       frame->height() != encoder_setting_.height)) {
    RTC_LOG_M(LM_VIDEO, LS_INFO) << "dropping frame, due to unsupport scale";
    stats->scale_or_encoder_drops.fetch_add(1);
    ReportDropped(t, true);
    return 0;
  }
  // 10. Rates.
  bitrate = std::max(bitrate, 1000);
  if (bitrate != last_bitrate_ || framerate != last_framerate_) {
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "set rates: " << framerate << " fps, " << bitrate
        << " bps; target: " << layer.frame_rate << " fps, "
        << layer.target_bitrate << " bps; ";
    const int32_t result = encoder_->SetRates(bitrate, framerate);
    if (result != 0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "reconfig encoder failed with code: " << result;
      stats->encoder_errors.fetch_add(1);
      encoder_failed_.store(true);
      return kEncodeError;
    }
    last_bitrate_ = bitrate;
    last_framerate_ = framerate;
  }
  // 11. Screen QP bounds.
  if (stream_kind_ == 1 && (layer.min_qp != encoder_setting_.qp_min ||
                            layer.max_qp != encoder_setting_.qp_max)) {
    const int32_t result = encoder_->SetQp(layer.min_qp, layer.max_qp);
    if (result == 0) {
      encoder_setting_.qp_min = layer.min_qp;
      encoder_setting_.qp_max = layer.max_qp;
    } else {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "reconfig qp to encoder failed with code: " << result;
    }
  }
  // 12.
  const int32_t frame_type = DecideFrameType(layer);
  // 13.
  ++frames_to_encoder_;
  stats->frames_to_encoder.store(frames_to_encoder_);
  stats->encode_rate.Update(1);
  // 14.
  std::unique_ptr<NBRVideoFrame> converted = ConvertFrame(*frame);
  if (!converted) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "converted_frame is null!";
    return kEncodeError;
  }
  // 15. Face-region QP offsets.
  if (section_->face_qp_enabled) {
    if (encoder_info_.face_qp_support) {
      if (!face_map_)
        face_map_ =
            std::make_unique<NBRFaceRegionQpMap>(section_->face_qp_param);
      stats->face_qp_result.store(face_map_->compute(
          converted.get(), encoder_config_word::Codec(codec_config_)));
    } else {
      stats->face_qp_result.store(-6);
    }
  } else {
    stats->face_qp_result.store(-1);
  }
  // 16.
  stats->input_stalls.OnFrame();
  // 17.
  uint64_t vinr_ns = 0;
  if (converted->find_side_data(vinr, &vinr_ns)) {
    std::lock_guard<std::mutex> lock(stats->mutex);
    stats->input_delay_us.Add(
        static_cast<int32_t>((NowNs() - static_cast<int64_t>(vinr_ns)) / 1000));
  }
  // 18.
  if (converted->route_tag() != last_input_tag_ || !input_tag_sent_) {
    last_input_tag_ = converted->route_tag();
    input_tag_sent_ = true;
    SendRouteMessage(ven::kMessageFirstInput, last_input_tag_, NowUs());
  }
  // 19.
  {
    EncodeRecord record;
    record.video_info = *converted->info();
    const NBRFrameBytes& attachment = converted->native_handle();
    if (attachment && !attachment->empty())
      record.attachment = attachment;
    record.side_data = converted->side_data();
    record.timestamp_us = converted->timestamp_us();
    uint64_t mark = 0;
    if (!converted->find_side_data(venc, &mark)) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "get timing point (videoframe post encode queue) failed!";
    }
    record.venc_us = static_cast<int64_t>(mark) / 1000;
    record.encode_start_us = start_ns / 1000;
    record.after_conversion_us = NowUs();
    record.temporal_layers = encoder_setting_.temporal_layers;
    std::lock_guard<std::mutex> lock(record_mutex_);
    encode_record_.push_back(std::move(record));
    while (encode_record_.size() > kMaxEncodeRecords) {
      RTC_LOG_M(LM_VIDEO, LS_INFO)
          << "too much frame in encode_record, pop frame: "
          << encode_record_.front().timestamp_us;
      encode_record_.pop_front();
    }
  }
  // 20.
  if (in_flight_.fetch_add(1) + 1 > kMaxFramesInFlight) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "consecutive frames input but no output from encoder, so report "
           "encode error now.";
    stats->encoder_errors.fetch_add(1);
    in_flight_.store(0);
    return kEncodeError;
  }
  // 21.
  stats->ltr_flag.store(layer.ltr_enabled);
  stats->ltr_state.store(1);
  stats->ltr_count.store(layer.ltr_count);
  if (layer.ltr_enabled) {
    adaptive_ref_.OnEncodeFrame(converted.get(), frame_type);
    const AdaptiveRefMarking marking = adaptive_ref_.pending_marking();
    if (marking.mark_requested && marking.mark_value) {
      encoder_->SetParameter(kVideoEncoderParamMarkLtr, &marking.mark_value, 1);
    }
    if (marking.use_requested && marking.use_value) {
      encoder_->SetParameter(kVideoEncoderParamUseLtr, &marking.use_value, 1);
    }
  }
  // 22.
  last_encoded_width_ = converted->width();
  last_encoded_height_ = converted->height();
  const int32_t result = encoder_->Encode(converted.get(), frame_type);
  if (result != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "encode failed with code: " << result;
    if (result == kVideoEncoderFallbackToSoftware ||
        result == kVideoEncoderUninitialized) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "init encoder failed with code: " << result;
      stats->encoder_errors.fetch_add(1);
      encoder_failed_.store(true);
      return kEncodeError;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Output

void NBRVideoEncodeNode::FillDescriptor(NBREncodedVideoInfo* info,
                                        uint8_t temporal_layers,
                                        const StreamMemory* memory,
                                        const EncodeLayerConfig& layer) {
  NBRVideoFrameDescriptor& d = info->frame_descriptor;
  NBRVideoEncodeLayerStatistics* stats = LayerStatistics();
  // 1. Temporal id.
  uint8_t tid = d.temporal_layer_id;
  if (tid == 255) {
    tid = 0;
    if (info->codec_type == 0 && info->picture_type == 2 &&
        temporal_layers == 2 && memory && memory->size() > 0) {
      tid = H264FirstNaluRefIdc(memory->data(), memory->size()) == 0 ? 1 : 0;
    }
  }
  if (stats) {
    std::lock_guard<std::mutex> lock(stats->mutex);
    stats->temporal_ids.Add(tid + 1);
  }
  // 2. Simulcast.
  const bool simulcast =
      send_context_ && send_context_->simulcast_stream_count >= 2;
  uint8_t spatial = simulcast ? static_cast<uint8_t>(layer_index_) : 0;
  info->layer.multi_layer = simulcast ? 1 : 0;
  // 3. Frame id.
  if (previous_temporal_layers_ != 0 && tid == 0) {
    frame_id_ = ven::RoundUpToMultiple(
        frame_id_, int64_t{1} << (previous_temporal_layers_ - 1));
  }
  const int64_t id = frame_id_++;
  previous_temporal_layers_ = temporal_layers;
  d.frame_number = id;
  encoded_frame_fields::set_frame_id(info, id);
  // 4. Reference kind.
  if (info->picture_type == kVideoFrameRequestLtrRecovery) {
    d.frame_flag_a = true;
    d.descriptor_kind = encoded_frame_fields::kReferenceLongTerm;
    d.kind2_number = static_cast<uint64_t>(id - last_key_frame_id_);
    encoded_frame_fields::set_reference_kind(
        info, encoded_frame_fields::kReferenceLongTerm);
    encoded_frame_fields::set_reference_distance(info, id - last_key_frame_id_);
  } else if (info->picture_type == 2) {
    d.frame_flag_a = false;
    d.descriptor_kind = encoded_frame_fields::kReferenceNone;
    encoded_frame_fields::set_reference_kind(
        info, encoded_frame_fields::kReferenceNone);
  } else if (info->picture_type == 1) {
    tid = static_cast<uint8_t>(temporal_layers > 0 ? temporal_layers - 1 : 0);
    d.descriptor_kind = encoded_frame_fields::kReferenceKeyFrame;
    encoded_frame_fields::set_reference_kind(
        info, encoded_frame_fields::kReferenceKeyFrame);
    last_key_frame_id_ = id;
  }
  // 5. Ids only where the receivers use them.
  const bool keep = params_.descriptor_flag ||
                    (settings_ltr_.load() && ltr_recovery_.load()) ||
                    layer.ltr_enabled ||
                    (temporal_layers >= 2 && temporal_layers <= 4) || simulcast;
  if (!keep) {
    tid = 255;
    spatial = 255;
    if (temporal_layers != 1) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "invalid temporal_layer_num: "
                                    << static_cast<int>(temporal_layers);
    }
  }
  d.temporal_layer_id = tid;
  d.layer_id = spatial;
  info->layer.temporal_layer = tid;
  info->layer.layer_index = spatial;
}

void NBRVideoEncodeNode::AddSei(NBRBuffer* unit, EncodeRecord* record) {
  NBREncodedVideoInfo* info = unit->encoded_video_info();
  const uint8_t codec = info->codec_type;
  if (codec != 0 && codec != 1 && codec != 5)
    return;
  auto* memory = unit->memory(0)->as_stream_memory();
  NBRVideoEncodeLayerStatistics* stats = LayerStatistics();
  if (record->attachment && !record->attachment->empty()) {
    const size_t n = AppendSeiNal(memory, record->attachment->data(),
                                  record->attachment->size(), false, false);
    if (stats)
      stats->sei_bit_rate.Update(n * 8);
  }
  if (info->picture_type == 1) {
    const NBRRawVideoInfo& v = record->video_info;
    if (v.size_hint_flag) {
      const uint32_t a = v.size_hint_width;
      const uint32_t b = v.size_hint_height;
      record->sei_items.emplace(
          1, std::vector<uint8_t>{
                 static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a),
                 static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b), 1});
    }
    if (codec == 5)
      record->sei_items.emplace(3, std::vector<uint8_t>{2});
  }
  const int32_t interval = section_ ? section_->hash_interval : 0;
  if (interval > 0) {
    if (hash_countdown_ <= 0) {
      record->sei_items.emplace(2, GetEncodedFrameHash(*info, *memory, 1));
      if (stats)
        stats->hash_rate.Update(1);
      hash_countdown_ = interval;
    }
    --hash_countdown_;
  }
  if (!record->sei_items.empty()) {
    const std::vector<uint8_t> items = SerializeSeiRecords(record->sei_items);
    const size_t n =
        AppendSeiNal(memory, items.data(), items.size(), false, true);
    if (stats)
      stats->sei_bit_rate.Update(n * 8);
  }
}

int32_t NBRVideoEncodeNode::on_encoded_image(std::unique_ptr<NBRBuffer> unit) {
  // 1.
  in_flight_.store(0);
  // 2.
  const int32_t state = node_state_.load();
  if (state != kPlaying) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "got encoded image at wrong state: " << NBRStateName(state);
    return kEncoderFailed;
  }
  NBRVideoEncodeLayerStatistics* stats = LayerStatistics();
  EncodeLayerConfig layer;
  if (!unit || !statistics_ || !send_context_ || !global_context_ || !stats ||
      !ReadLayer(&layer)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "nullptr for encoded image";
    return kMissingContextAtReset;
  }
  std::lock_guard<std::mutex> output_lock(output_mutex_);
  // 3. The record of the frame.
  const int64_t unit_us = unit->timestamp_ns() / 1000;
  EncodeRecord record;
  int32_t in_flight = 0;
  {
    std::lock_guard<std::mutex> lock(record_mutex_);
    auto it = std::find_if(encode_record_.begin(), encode_record_.end(),
                           [unit_us](const EncodeRecord& r) {
                             return static_cast<uint32_t>(r.timestamp_us) ==
                                    static_cast<uint32_t>(unit_us);
                           });
    if (it == encode_record_.end()) {
      RTC_LOG_M(LM_VIDEO, LS_WARNING)
          << "got encoded image with no mathing timestamp" << unit_us
          << ", timestamp is invalide";
      return kNoRecord;
    }
    in_flight = static_cast<int32_t>(encode_record_.end() - it);
    record = std::move(*it);
    encode_record_.erase(it);
  }
  // 4.
  if (unit_us != record.timestamp_us)
    unit->set_timestamp_ns(record.timestamp_us * 1000);
  // 5.
  unit->set_route_tag(record.video_info.route_tag);
  NBREncodedVideoInfo* info = unit->encoded_video_info();
  const int64_t completion_us = NowUs();
  info->encode_time_ns = completion_us * 1000;
  info->rotation = record.video_info.rotation;
  info->ntp_time_ms = record.video_info.ntp_time_ms;
  info->render_time_ms = record.video_info.render_time_ms;
  // The source frame's RTP timestamp (90 kHz, stamped by the video input
  // node) goes with its image, or every packet of the stream would carry
  // the same one; a timestamp the encoder set stays.
  if (info->rtp_timestamp == 0)
    info->rtp_timestamp =
        static_cast<uint32_t>(record.video_info.rtp_timestamp);
  if (layer.output_color_preset)
    info->video_range = settings_color_preset_.load();
  StreamMemory* memory =
      unit->memories().empty() ? nullptr : unit->memory(0)->as_stream_memory();
  // 6.
  FillDescriptor(info, record.temporal_layers, memory, layer);
  // 7.
  if (layer.ltr_enabled)
    adaptive_ref_.OnFrameSent(unit.get());
  // 8. VUI. A fragment list that points outside the payload would send the
  // packetizer past the data: such a unit is lost, like a frame the
  // encoder dropped.
  bool fragments_valid = memory != nullptr;
  if (memory) {
    for (const StreamFragment& f : memory->fragments()) {
      if (f.offset >= memory->size() || f.length == 0 ||
          f.length > memory->size() - f.offset) {
        fragments_valid = false;
        break;
      }
    }
  }
  if (!fragments_valid) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "encoded frame with invalid fragments dropped";
    on_encode_error(kVideoEncoderOutputLost);
    return kNoRecord;
  }
  if (!RewriteVui(info, memory))
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "rewrite VUI failed!";
  // 9. SEI.
  AddSei(unit.get(), &record);
  // 10.
  if (unit->route_tag() != last_output_tag_ || !output_tag_sent_) {
    last_output_tag_ = unit->route_tag();
    output_tag_sent_ = true;
    SendRouteMessage(ven::kMessageFirstEncoded, last_output_tag_,
                     completion_us);
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "first frame encode elapse: "
        << (completion_us - record.after_conversion_us + 500) << " us";
  }
  // 11.
  stats->frames_without_output.store(0);
  // 12. QP.
  const int64_t size = static_cast<int64_t>(memory->size());
  if (info->quantizer < 0 && info->codec_type == 0) {
    parser_.ParseBitstream(memory->data(),
                           static_cast<size_t>(std::min<int64_t>(size, 500)));
    int qp = -1;
    if (parser_.GetLastSliceQp(&qp))
      info->quantizer = qp;
  }
  // 13. Frame types.
  const int64_t now_ms = NowMs();
  {
    std::lock_guard<std::mutex> lock(stats->mutex);
    if (info->picture_type == 1) {
      const int64_t sum = stats->key_frames.load() + stats->delta_frames.load();
      stats->key_frames.fetch_add(1);
      stats->frames_between_key_frames.store(sum - key_delta_sum_);
      key_delta_sum_ = sum;
      stats->key_frame_sizes.Add(static_cast<int32_t>(size));
      stats->last_key_frame_qp.store(info->quantizer);
    } else if (info->picture_type == kVideoFrameRequestLtrRecovery) {
      stats->sp_frames.fetch_add(1);
      stats->sp_frame_sizes.Add(static_cast<int32_t>(size));
      stats->qp.Add(info->quantizer);
    } else if (info->picture_type == 2) {
      stats->delta_frames.fetch_add(1);
      stats->delta_frame_sizes.Add(static_cast<int32_t>(size));
      stats->qp.Add(info->quantizer);
    }
  }
  {
    std::lock_guard<std::mutex> lock(key_frame_mutex_);
    if (info->picture_type == 1)
      key_frame_controller_.note_key_frame_produced(now_ms);
    else if (info->picture_type == kVideoFrameRequestLtrRecovery)
      key_frame_controller_.note_sp_frame_produced(now_ms);
  }
  stats->output_rate.Update(1);
  stats->output_bit_rate.Update(static_cast<uint64_t>(size) * 8);
  stats->output_stalls.OnFrame();
  // 14. Quality values are not in the encoded info of this build's
  // encoders; nothing to add.
  // 15.
  {
    std::lock_guard<std::mutex> lock(adjuster_mutex_);
    if (adjuster_)
      adjuster_->OnFrameEncoded(size * 8, info->picture_type == 1);
  }
  // 16.
  NBROutputPort* port = first_output_port();
  if (info->codec_type == 5)
    info->codec_type = 1;
  if (!port) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "output port is null";
    return kNoRecord;
  }
  // 17.
  NBRSideDataMap side = record.side_data;
  side[ven::kEncodedMark] = static_cast<uint64_t>(NowNs());
  unit->copy_side_data_from(side);
  const int32_t width = info->width;
  const int32_t height = info->height;
  const int32_t picture_type = info->picture_type;
  const int32_t qp = info->quantizer;
  std::unique_ptr<NBRBuffer> out = std::move(unit);
  port->push(out);
  // 18. Latency.
  int64_t latency_ms = 0;
  const int64_t duration_us = completion_us - record.after_conversion_us;
  {
    std::lock_guard<std::mutex> lock(stats->mutex);
    auto it = record.side_data.find(venc);
    if (it != record.side_data.end()) {
      latency_ms =
          (NowNs() + 500000 - static_cast<int64_t>(it->second)) / 1000000;
      stats->latency_ms.Add(static_cast<int32_t>(latency_ms));
    }
    stats->encode_duration_us.Add(static_cast<int32_t>(duration_us));
  }
  if (latency_ms > 0)
    stats->latency_rate.Update(static_cast<uint64_t>(latency_ms));
  // 19.
  stats->width.store(width);
  stats->height.store(height);
  stats->frames_in_flight.store(in_flight);
  EncodeFrameResult result;
  result.timestamp_us = record.timestamp_us;
  result.frame_type = picture_type;
  result.encoded_bits = static_cast<int32_t>(size * 8);
  result.encode_duration_ms = static_cast<int32_t>((duration_us + 500) / 1000);
  result.second_duration_ms = static_cast<int32_t>(latency_ms);
  result.qp = qp;
  result.width = width;
  result.height = height;
  result.frames_in_flight = in_flight;
  result.dropped_frames =
      static_cast<int32_t>(stats->scale_or_encoder_drops.load());
  result.extra = record.encode_start_us;
  Report(result, false);
  return 0;
}

void NBRVideoEncodeNode::on_encode_error(int32_t code) {
  NBRVideoEncodeLayerStatistics* stats = LayerStatistics();
  if (!statistics_ || !send_context_ || !global_context_ || !stats) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "nullptr for encode error";
    return;
  }
  switch (code) {
    case kVideoEncoderAllocationFailed:
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "fail to alloc memory when encoding";
      if (section_)
        section_->allocation_failures.fetch_add(1);
      break;
    case kVideoEncoderFallbackToSoftware:
      stats->encoder_errors.fetch_add(1);
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "hardware encode fail, need to fail back software, awaiting "
             "command";
      encoder_failed_.store(true);
      ClearQueue();
      break;
    case kVideoEncoderOutputLost:
      in_flight_.store(0);
      RTC_LOG_M(LM_VIDEO, LS_INFO) << "kNBRCodecErrorFrameDropped";
      stats->scale_or_encoder_drops.fetch_add(1);
      ReportDropped(0, true);
      break;
    default:
      break;
  }
}

}  // namespace nbr
