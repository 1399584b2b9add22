#include "video/nodes/nbr_video_metric_node.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/media/nbr_thread.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_codec_config.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/decoder/nbr_video_decoder_factory.h"

namespace nbr {

namespace nbr_video_metric_node_internal {

using Word = NBRDecoderConfigWord;

constexpr int32_t kMemoryCpu = 1;

uint32_t WithImplementation(uint32_t word, uint8_t implementation) {
  return Word::Make(Word::Codec(word), implementation, Word::Profile(word),
                    Word::Engine(word));
}

bool IsI420Cpu(const NBRVideoFrame& frame) {
  return frame.pixel_format() == kPixelFormatI420 &&
         frame.memory_type() == kMemoryCpu;
}

// The pool, rebuilt for a new size: I420 CPU frames, one made at once, at
// most five.
NBRFramePool* PoolFor(std::unique_ptr<NBRFramePool>& pool,
                      int32_t width,
                      int32_t height) {
  if (!pool || pool->width() != width || pool->height() != height) {
    pool = std::make_unique<NBRFramePool>(1, 5, kMemoryCpu, kPixelFormatI420,
                                          width, height, 0, nullptr);
  }
  return pool.get();
}

int32_t Tenths(double value) {
  return static_cast<int32_t>(value * 10 + 0.5);
}

}  // namespace nbr_video_metric_node_internal

namespace vmn = nbr_video_metric_node_internal;

NBRVideoMetricNode::NBRVideoMetricNode(
    NBRNodeFactory* factory,
    const NBRVideoMetricNodeSettings& settings)
    : NBRNode(factory),
      node_name_(settings.name),
      pipeline_id_(static_cast<int32_t>(settings.pipeline_id)),
      layer_index_(static_cast<int32_t>(settings.stream_index)),
      decoder_factory_(
          std::static_pointer_cast<NBRVideoDecoderFactoryInterface>(
              settings.shared_object)) {
  set_name(settings.name);
}

NBRVideoMetricNode::~NBRVideoMetricNode() {
  if (state() != kNull)
    set_state(kNull);
  stop();
}

int32_t NBRVideoMetricNode::on_state_change(int32_t from, int32_t to) {
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "nbr_" << node_name_ << ": state from " << NBRStateName(from) << " to "
      << NBRStateName(to) << " \r\n";
  if (from == kNull && to == kReady) {
    start();
  } else if (((from == kReady || from == kPaused) && to == kPlaying) ||
             (from == kPlaying && to == kPaused)) {
    // Nothing to do.
  } else if (to == kNull) {
    node_state_ = kNull;
    stop();
  } else {
    return 1;
  }
  node_state_ = to;
  return 0;
}

void NBRVideoMetricNode::start() {
  std::lock_guard<std::mutex> stop_lock(stop_mutex_);
  std::lock_guard<std::mutex> lock(lifecycle_mutex_);
  global_context_ = NodePipelineContext(this);
  if (global_context_ != nullptr) {
    video_settings_ = &global_context_->video_settings();
    send_context_ =
        global_context_->find_video_send_subpipeline_context(pipeline_id_);
    statistics_ = global_context_->find_sub_pipeline_statistics(pipeline_id_);
    recv_settings_ = &global_context_->video_recv_settings();
  }
  decoder_config_ = vmn::Word::Make(2, 1, 1, 0);
  const bool screen =
      send_context_ != nullptr && send_context_->content_type == 1;
  PsnrConfig config;
  if (video_settings_ != nullptr)
    config = screen ? video_settings_->screen_psnr : video_settings_->psnr;
  dec_num_limit_ = config.decNum && *config.decNum >= 0
                       ? *config.decNum
                       : std::numeric_limits<int32_t>::max();
  freq_ = std::max(1, config.freq.value_or(1));
  align_ref_ = config.align_ref.value_or(false);
  min_hwdec_resolution_ = config.min_hwdec_resolution.value_or(9999);
  if (send_context_ != nullptr && layer_index_ >= 0 && layer_index_ < 32 &&
      ((send_context_->excluded_layers.load() >> layer_index_) & 1u) != 0) {
    return;
  }
  source_queue_ = std::make_shared<Queue>(2, kQueueRefuseNewest);
  encoded_queue_ = std::make_shared<Queue>(2, kQueueRefuseNewest);
  stop_ = false;
  if (!manual_decode_) {
    thread_ = std::make_unique<NbrThread>([this] { decode_loop(); },
                                          "video_metric_thread", -100);
  }
  started_ = true;
}

void NBRVideoMetricNode::stop() {
  // One stop at a time; the lifecycle mutex is not held while the thread is
  // joined, as the decoder's callback takes it.
  std::lock_guard<std::mutex> stop_lock(stop_mutex_);
  std::unique_ptr<NbrThread> thread;
  {
    std::lock_guard<std::mutex> lock(lifecycle_mutex_);
    if (!started_.load() && !thread_)
      return;
    stop_ = true;
    {
      std::lock_guard<std::mutex> source_lock(source_mutex_);
      if (source_queue_)
        source_queue_->close();
    }
    if (encoded_queue_)
      encoded_queue_->close();
    thread = std::move(thread_);
    started_ = false;
  }
  if (thread)
    thread->Join();
  if (decoder_) {
    decoder_->release();
    decoder_.reset();
  }
  decoder_factory_.reset();
}

int32_t NBRVideoMetricNode::on_push(NBRInputPort* port,
                                    std::unique_ptr<NBRBuffer>& buffer) {
  if (send_context_ != nullptr &&
      (!send_context_->metric_flag.load() ||
       (layer_index_ >= 0 && layer_index_ < 32 &&
        ((send_context_->excluded_layers.load() >> layer_index_) & 1u) != 0))) {
    stop();
    buffer.reset();
    return 0;
  }
  std::shared_ptr<Queue> source_queue;
  std::shared_ptr<Queue> encoded_queue;
  {
    std::lock_guard<std::mutex> lock(lifecycle_mutex_);
    if (!started_.load())
      return 1002;
    source_queue = source_queue_;
    encoded_queue = encoded_queue_;
  }
  const int32_t state = node_state_.load();
  if (state != kPlaying) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "frame pushed at wrong state: " << NBRStateName(state);
    return 1001;
  }
  const NbrMessageValue* role =
      port != nullptr ? port->find_param(kPortKeyMetricInput) : nullptr;
  const int32_t input = role != nullptr ? role->AsInt32() : 0;
  if (input == kEncodedInput) {
    const NBREncodedVideoInfo* info =
        buffer ? buffer->encoded_video_info() : nullptr;
    if (info == nullptr) {
      buffer.reset();
      return 0;
    }
    if (info->picture_type == 1) {
      gate_open_ = true;
      frames_since_key_frame_ = 0;
    } else {
      ++frames_since_key_frame_;
      if (!gate_open_.load()) {
        buffer.reset();
        return 0;
      }
    }
    if (frames_since_key_frame_ > dec_num_limit_) {
      gate_open_ = false;
      buffer.reset();
      return 0;
    }
    if (encoded_queue->push(buffer) != 0)
      gate_open_ = false;
    buffer.reset();
    return 0;
  }
  if (input == kSourceInput) {
    if (buffer && buffer->kind() == kRawVideo) {
      auto* frame = static_cast<NBRVideoFrame*>(buffer.get());
      frame->set_native_handle(nullptr);
      frame->set_analysis_result(nullptr);
      frame->set_extra_data(nullptr);
      source_queue->push(buffer);
    }
    buffer.reset();
    return 0;
  }
  return 0;
}

void NBRVideoMetricNode::decode_loop() {
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard<std::mutex> lock(lifecycle_mutex_);
    queue = encoded_queue_;
  }
  while (!stop_.load()) {
    if (node_state_.load() != kPlaying) {
      SleepMs(20);
      continue;
    }
    std::unique_ptr<NBRBuffer> frame = queue->pop();
    if (!frame)
      continue;
    decode_one(*frame);
  }
}

bool NBRVideoMetricNode::decode_next_for_testing() {
  std::shared_ptr<Queue> queue;
  {
    std::lock_guard<std::mutex> lock(lifecycle_mutex_);
    queue = encoded_queue_;
  }
  std::unique_ptr<NBRBuffer> frame = queue ? queue->try_pop() : nullptr;
  if (!frame)
    return false;
  decode_one(*frame);
  return true;
}

int32_t NBRVideoMetricNode::decode_one(const NBRBuffer& frame) {
  const NBREncodedVideoInfo* info = frame.encoded_video_info();
  if (info == nullptr)
    return kDecodeMissingInput;
  const bool key = info->picture_type == 1;
  const uint8_t codec = info->codec_type;
  if (reset_needed_.load()) {
    int32_t result = kDecodeUnusableUnit;
    if (key) {
      result = reset_decoder(
          vmn::Word::Make(codec, 1, vmn::Word::Profile(decoder_config_), 14));
      if (result == 0)
        reset_needed_ = false;
    }
    if (!key || result != 0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "reset decoder failed with code " << result;
      reset_needed_ = true;
      return 1005;
    }
  }
  if (std::min(info->width, info->height) >= min_hwdec_resolution_) {
    decoder_config_ = vmn::WithImplementation(decoder_config_, 2);
  }
  if (codec != vmn::Word::Codec(decoder_config_) || !decoder_) {
    const int32_t result = reset_decoder(
        vmn::Word::Make(codec, vmn::Word::Implementation(decoder_config_),
                        vmn::Word::Profile(decoder_config_), 14));
    if (result != 0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "reset decoder failed with code " << result;
      reset_needed_ = true;
      return 1005;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_infos_.push_back({*info, frame.timestamp_ns() / 1000000});
    while (pending_infos_.size() > kMaxPendingInfos)
      pending_infos_.pop_front();
  }
  const int32_t result = decoder_->decode(&frame);
  if (result != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "metric node decode failed with code: " << result;
    if (result != kDecodeDamaged) {
      reset_needed_ = true;
      if (key && reset_decoder(vmn::Word::Make(
                     codec, 1, vmn::Word::Profile(decoder_config_), 14)) == 0) {
        reset_needed_ = false;
      }
    }
  }
  return result;
}

bool NBRVideoMetricNode::is_allowed(uint32_t config) {
  if (!decoder_factory_)
    decoder_factory_ = std::make_shared<NBRVideoDecoderFactory>();
  if (!decoder_factory_->match(config))
    return false;
  const NBRVideoRecvSettings::Decode* settings =
      recv_settings_ != nullptr ? &recv_settings_->decode : nullptr;
  const uint8_t codec = vmn::Word::Codec(config);
  const uint8_t implementation = vmn::Word::Implementation(config);
  const uint8_t engine = vmn::Word::Engine(config);
  if (codec == vmn::Word::kCodecVexoVC1) {
    if (implementation == vmn::Word::kHardware) {
      return settings != nullptr &&
             settings->vexovc1_hw_permission.value_or(false);
    }
    if (implementation != vmn::Word::kSoftware)
      return false;
    const bool own = decoder_factory_->match(vmn::Word::Make(1, 1, 11, 11));
    const bool other = decoder_factory_->match(vmn::Word::Make(1, 1, 11, 1));
    if (!own && !other)
      return false;
    if (own != other)
      return true;
    const bool first =
        settings == nullptr || settings->vexovc1_own_sw_decoder.value_or(true);
    const bool second =
        settings == nullptr || settings->vexovc1_ffmpeg_decoding.value_or(true);
    if (engine == 1)
      return first;
    if (engine == 14)
      return true;
    if (engine == 11)
      return !first || second;
    return false;
  }
  if (codec == vmn::Word::kCodecH264) {
    if (implementation == vmn::Word::kSoftware)
      return true;
    if (implementation != vmn::Word::kHardware)
      return false;
    if (settings != nullptr && settings->h264_hw_permission.value_or(false))
      return true;
    if (!decoder_factory_->match(
            vmn::Word::Make(0, 1, vmn::Word::Profile(config), 14))) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "apple sw dec is not supported, force enable hw dec";
      return true;
    }
    return false;
  }
  return false;
}

int32_t NBRVideoMetricNode::reset_decoder(uint32_t config) {
  uint8_t codec = vmn::Word::Codec(config);
  uint8_t implementation = vmn::Word::Implementation(config);
  uint8_t profile = vmn::Word::Profile(config);
  uint8_t engine = vmn::Word::Engine(config);
  if (codec == 2)
    codec = 0;
  if (implementation == 0)
    implementation = 2;
  if (profile == 0)
    profile = 2;
  if (engine == 0)
    engine = 14;
  if (codec == 1 && implementation == 1 && (engine == 14 || engine == 11)) {
    profile = 11;
    engine = 11;
  }
  const uint32_t word = vmn::Word::Make(codec, implementation, profile, engine);
  if (is_allowed(word)) {
    const int32_t result = init_decoder(word);
    if (result == 0)
      return 0;
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "init << " << VideoCodecConfigToString(word)
        << " << failed with code: " << result;
  }
  uint8_t fallback_implementation = implementation;
  uint8_t fallback_engine = engine;
  if (codec == 1) {
    if (implementation == 2) {
      fallback_implementation = 1;
    } else if (implementation == 1 && (engine == 14 || engine == 11)) {
      fallback_engine = 1;
    } else {
      fallback_implementation = 2;
    }
  } else {
    fallback_implementation = implementation == 2 ? 1 : 2;
  }
  const uint32_t fallback =
      vmn::Word::Make(codec, fallback_implementation, profile, fallback_engine);
  if (is_allowed(fallback)) {
    const int32_t result = init_decoder(fallback);
    if (result != 0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "init " << VideoCodecConfigToString(fallback)
          << " failed with code: " << result;
    }
    return result;
  }
  RTC_LOG_M(LM_VIDEO, LS_ERROR)
      << "decoder not suppored: " << VideoCodecConfigName(word);
  return kDecodeUnsupportedConfig;
}

int32_t NBRVideoMetricNode::init_decoder(uint32_t config) {
  if (!decoder_factory_)
    decoder_factory_ = std::make_shared<NBRVideoDecoderFactory>();
  if (decoder_) {
    decoder_->release();
    decoder_.reset();
  }
  decoder_ = decoder_factory_->create(config);
  if (!decoder_) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "err to create decoder";
    return kDecodeCreateFailed;
  }
  NBRVideoDecoderSettings settings;
  settings.thread_count = 1;
  const int32_t result = decoder_->init(settings);
  if (result != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "err to init decoder: " << result;
    return result;
  }
  decoder_config_ = config;
  decoder_info_ = decoder_->info();
  decoder_->register_callback(this);
  RTC_LOG_M(LM_VIDEO, LS_INFO) << "video metric: " << node_name_ << ": reset "
                               << VideoCodecConfigToString(config)
                               << " decoder successed, using implemenation: "
                               << decoder_info_.implementation_name;
  return 0;
}

void NBRVideoMetricNode::on_decode_error(int32_t code) {
  if (code == kDecodeReplaceDecoder)
    reset_needed_ = true;
}

int32_t NBRVideoMetricNode::on_decoded_image(
    std::unique_ptr<NBRVideoFrame> frame) {
  if (node_state_.load() != kPlaying || !frame)
    return kDecodeNotPlaying;
  const int64_t timestamp_ms = frame->timestamp_ns() / 1000000;
  int32_t frame_type = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(
        pending_infos_.begin(), pending_infos_.end(),
        [&](const PendingInfo& p) { return p.timestamp_ms == timestamp_ms; });
    if (it == pending_infos_.end()) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "got decoded image with no mathing timestamp" << timestamp_ms;
      return kDecodeLibraryError;
    }
    frame_type = it->info.picture_type;
    pending_infos_.erase(it);
  }
  std::shared_ptr<Queue> source_queue;
  {
    std::lock_guard<std::mutex> lock(lifecycle_mutex_);
    source_queue = source_queue_;
  }
  std::unique_ptr<NBRBuffer> source;
  std::unique_lock<std::mutex> source_lock(source_mutex_);
  while (source_queue) {
    NBRBuffer* head = source_queue->peek();
    if (head == nullptr)
      break;
    const int64_t head_ms = head->timestamp_ns() / 1000000;
    if (head_ms < timestamp_ms) {
      source_queue->try_pop();
      continue;
    }
    if (head_ms == timestamp_ms)
      source = source_queue->try_pop();
    break;
  }
  source_lock.unlock();
  ++sampling_count_;
  if (sampling_count_ >= freq_ && source) {
    compute_psnr(*static_cast<NBRVideoFrame*>(source.get()), *frame,
                 frame_type == 1);
    sampling_count_ = 0;
    return 0;
  }
  return kDecodeNoPicture;
}

void NBRVideoMetricNode::compute_psnr(const NBRVideoFrame& source_in,
                                      const NBRVideoFrame& decoded_in,
                                      bool key_frame) {
  std::unique_ptr<NBRVideoFrame> source_copy;
  std::unique_ptr<NBRVideoFrame> decoded_copy;
  const NBRVideoFrame* source = &source_in;
  const NBRVideoFrame* decoded = &decoded_in;
  if (!vmn::IsI420Cpu(*source)) {
    source_copy = source->ToI420(
        vmn::PoolFor(source_pool_, source->width(), source->height()));
    if (!source_copy)
      return;
    source = source_copy.get();
  }
  if (!vmn::IsI420Cpu(*decoded)) {
    decoded_copy = decoded->ToI420(
        vmn::PoolFor(decoded_pool_, decoded->width(), decoded->height()));
    if (!decoded_copy)
      return;
    decoded = decoded_copy.get();
  }
  if (source->width() != decoded->width() ||
      source->height() != decoded->height()) {
    // The layer's scale mode is not recorded in the send context; the
    // scaling fills the target size.
    const int32_t mode = 0;
    if (align_ref_) {
      decoded_copy = decoded->CropAndScale(
          source->width(), source->height(), mode,
          vmn::PoolFor(scale_pool_, source->width(), source->height()), 3);
      if (!decoded_copy)
        return;
      decoded = decoded_copy.get();
    } else {
      source_copy = source->CropAndScale(
          decoded->width(), decoded->height(), mode,
          vmn::PoolFor(scale_pool_, decoded->width(), decoded->height()), 3);
      if (!source_copy)
        return;
      source = source_copy.get();
    }
  }
  FramePsnrValues values;
  if (FramePsnr(*source, *decoded, &values) < 0)
    return;
  if (statistics_ == nullptr || layer_index_ < 0 ||
      static_cast<size_t>(layer_index_) >= statistics_->psnr.size()) {
    return;
  }
  NBRSubPipelineStatistics::PsnrSamples& samples =
      *statistics_->psnr[layer_index_];
  NbrWindowedSamples* target = key_frame ? samples.key : samples.other;
  target[0].Add(vmn::Tenths(values.y));
  target[1].Add(vmn::Tenths(values.u));
  target[2].Add(vmn::Tenths(values.v));
}

size_t NBRVideoMetricNode::pending_info_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_infos_.size();
}

size_t NBRVideoMetricNode::source_queue_size() const {
  auto queue = source_queue_;
  return queue ? queue->size() : 0;
}

size_t NBRVideoMetricNode::encoded_queue_size() const {
  auto queue = encoded_queue_;
  return queue ? queue->size() : 0;
}

}  // namespace nbr
