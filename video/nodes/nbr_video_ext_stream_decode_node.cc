#include "video/nodes/nbr_video_ext_stream_decode_node.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_thread.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_codec_config.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_h264_sps_vui_rewriter.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video/nbr_video_sei_utils.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/decoder/nbr_video_decoder_factory.h"

namespace nbr {

namespace nbr_video_ext_stream_decode_node_internal {

using Word = NBRDecoderConfigWord;

// Rounded milliseconds between two steady times in nanoseconds.
int32_t ElapsedMs(int64_t from_ns, int64_t to_ns) {
  return static_cast<int32_t>((to_ns + 500000 - from_ns) / 1000000);
}

}  // namespace nbr_video_ext_stream_decode_node_internal

namespace vesd = nbr_video_ext_stream_decode_node_internal;

NBRVideoExtStreamDecodeNode::NBRVideoExtStreamDecodeNode(
    NBRNodeFactory* factory,
    const NBRVideoExtStreamDecodeSettings& settings)
    : NBRNode(factory),
      pipeline_id_(settings.pipeline_id),
      steady_ns_([] { return SteadyNowNs(); }) {
  RTC_LOG_M(LM_VIDEO, LS_WARNING) << "external stream input decoder "
                                     "constructed!";
}

NBRVideoExtStreamDecodeNode::~NBRVideoExtStreamDecodeNode() {
  if (state() != kNull)
    set_state(kNull);
  stop();
}

int32_t NBRVideoExtStreamDecodeNode::on_state_change(int32_t from, int32_t to) {
  RTC_LOG_M(LM_VIDEO, LS_WARNING)
      << "nbr_" << name() << ": state from " << NBRStateName(from) << " to "
      << NBRStateName(to) << " \r\n";
  if (to == kNull) {
    node_state_ = kNull;
    stop();
    return 0;
  }
  if (from == kNull && to == kReady) {
    node_state_ = kReady;
    start();
    return 0;
  }
  if (((from == kReady || from == kPaused) && to == kPlaying) ||
      (from == kPlaying && to == kPaused)) {
    node_state_ = to;
    return 0;
  }
  return 1;
}

int32_t NBRVideoExtStreamDecodeNode::on_message(const NBRMessage& message) {
  if (message.type() != 6)
    return 0;
  const std::optional<uint32_t> id = message.fields().get_uint32(10);
  if (!id) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "no publish_event_session_id in the "
                                     "message!";
    return 0;
  }
  publish_event_session_id_ = static_cast<uint16_t>(*id);
  return 1;
}

void NBRVideoExtStreamDecodeNode::start() {
  global_context_ = NodePipelineContext(this);
  if (global_context_ != nullptr) {
    const auto id = static_cast<int32_t>(pipeline_id_);
    options_ = &global_context_->video_recv_settings().ext_stream;
    stream_entry_ = global_context_->find_video_send_subpipeline_context(id);
    statistics_ = global_context_->find_sub_pipeline_statistics(id);
  }
  current_config_ =
      vesd::Word::Make(options_ ? options_->codec_type : 0, 0, 1, 0);
  if (pipeline() == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "handler(" << name()
        << ") message_filter subscribe not find subpipelind!";
  } else {
    NBRMessageFilter filter = NBRMessageFilter::Create(6);
    filter.add(3, NbrMessageValue::FromUint32(pipeline_id_));
    const int32_t result = subscribe(filter);
    if (result != 0) {
      RTC_LOG_M(LM_VIDEO, LS_WARNING)
          << "handler(" << name() << ") message_filter subscribe error, "
          << "msg_type:" << 6 << ", ret:" << result;
    }
  }
  stop_ = false;
  input_queue_ = std::make_shared<Queue>(kQueueCapacity, kQueueRefuseNewest);
  if (manual_decode_) {
    // The loop's first step, on the caller's thread.
    const int32_t result = ResetDecoder(current_config_);
    if (result != 0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "init decoder failed with code: " << result
          << " will try to again when first frame arrives";
      CountError(result);
      reset_needed_ = true;
    }
    return;
  }
  thread_ = std::make_unique<NbrThread>([this] { decode_loop(); },
                                        "video_ext_stream_decode_thread", -100);
}

void NBRVideoExtStreamDecodeNode::stop() {
  stop_ = true;
  if (input_queue_)
    input_queue_->close();
  if (thread_) {
    thread_->Join();
    thread_.reset();
  }
  if (manual_decode_ && decoder_) {
    decoder_->release();
    decoder_.reset();
  }
}

void NBRVideoExtStreamDecodeNode::decode_loop() {
  const int32_t result = ResetDecoder(current_config_);
  if (result != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "init decoder failed with code: " << result
        << " will try to again when first frame arrives";
    CountError(result);
    reset_needed_ = true;
  }
  std::shared_ptr<Queue> queue = input_queue_;
  while (!stop_.load()) {
    std::unique_ptr<NBRBuffer> unit = queue->pop();
    if (!unit)
      continue;
    HandleUnit(std::move(unit));
  }
  if (decoder_) {
    decoder_->release();
    decoder_.reset();
  }
  decoder_factory_.reset();
}

void NBRVideoExtStreamDecodeNode::HandleUnit(std::unique_ptr<NBRBuffer> unit) {
  if (node_state_.load() == kPlaying)
    DecodeOne(*unit);
}

bool NBRVideoExtStreamDecodeNode::decode_next_for_testing() {
  std::unique_ptr<NBRBuffer> unit =
      input_queue_ ? input_queue_->try_pop() : nullptr;
  if (!unit)
    return false;
  HandleUnit(std::move(unit));
  return true;
}

int32_t NBRVideoExtStreamDecodeNode::on_push(
    NBRInputPort* /*port*/,
    std::unique_ptr<NBRBuffer>& buffer) {
  const int32_t state = node_state_.load();
  if (state != kPlaying) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "frame pushed at wrong state: " << NBRStateName(state);
    return 1001;
  }
  if (first_output_port() == nullptr || stream_entry_ == nullptr ||
      stream_entry_->stream_configs.empty()) {
    return 1002;
  }
  if (!buffer || buffer->kind() != kEncodedVideo ||
      buffer->encoded_video_info() == nullptr) {
    return 1003;
  }
  NBREncodedVideoInfo* info = buffer->encoded_video_info();
  // The frame descriptor: temporal id and spatial index 0, a key frame
  // references itself, the accepted units numbered in order.
  info->layer.temporal_layer = 0;
  info->layer.layer_index = 0;
  info->layer.decoder_octet = info->picture_type == 1 ? 4 : 0;
  info->layer.frame_number = static_cast<int64_t>(frame_id_counter_++);
  std::unique_ptr<NBRBuffer> copy = ShallowCopyEncodedUnit(*buffer);
  buffer.reset();
  std::shared_ptr<Queue> queue = input_queue_;
  if (!copy || !queue)
    return 0;
  if (queue->push(copy) != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "decode queue is full, clear buffer and request a key frame";
    queue->clear();
    RequestKeyFrame();
  }
  return 0;
}

void NBRVideoExtStreamDecodeNode::EnsureFactory(const char* log_text) {
  if (!decoder_factory_) {
    decoder_factory_ = std::make_shared<NBRVideoDecoderFactory>();
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << log_text
        << (global_context_ ? global_context_->video_hw_context.get()
                            : nullptr);
    // The engine's device context is of the media engine's own kind; the
    // decoders of this platform take none.
    decoder_factory_->set_hardware_context(nullptr);
  }
  decoder_factory_->set_hardware_option(HardwareOption());
}

bool NBRVideoExtStreamDecodeNode::HardwareOption() const {
  if (options_ == nullptr)
    return true;
  if (options_->hw_option_first)
    return *options_->hw_option_first;
  return options_->hw_option_second.value_or(true);
}

bool NBRVideoExtStreamDecodeNode::IsCodecSupported(uint32_t config) {
  EnsureFactory("is_codec_supported set_hardware_context");
  if (!decoder_factory_->match(config))
    return false;
  const uint8_t codec = vesd::Word::Codec(config);
  const uint8_t implementation = vesd::Word::Implementation(config);
  const bool h264_hw =
      options_ == nullptr || options_->h264_hw_permission.value_or(true);
  const bool vexovc1_hw =
      options_ == nullptr || options_->vexovc1_hw_permission.value_or(true);
  switch (codec) {
    case vesd::Word::kCodecVexoVC1Scc:
      return implementation == vesd::Word::kSoftware;
    case vesd::Word::kCodecVexoVC1:
      return implementation == vesd::Word::kSoftware ||
             (implementation == vesd::Word::kHardware && vexovc1_hw);
    case vesd::Word::kCodecH264:
      if (implementation == vesd::Word::kSoftware)
        return true;
      if (implementation != vesd::Word::kHardware)
        return false;
      if (h264_hw)
        return true;
      if (!decoder_factory_->match(vesd::Word::Make(
              codec, vesd::Word::kSoftware, vesd::Word::Profile(config),
              vesd::Word::Engine(config)))) {
        RTC_LOG_M(LM_VIDEO, LS_ERROR)
            << "apple sw dec is not supported, force enable hw dec";
        return true;
      }
      return false;
    default:
      return false;
  }
}

int32_t NBRVideoExtStreamDecodeNode::ResetDecoder(uint32_t config) {
  uint8_t codec = vesd::Word::Codec(config);
  uint8_t implementation = vesd::Word::Implementation(config);
  uint8_t profile = vesd::Word::Profile(config);
  uint8_t engine = vesd::Word::Engine(config);
  if (codec == 2)
    codec = 0;
  if (implementation == 0)
    implementation = 2;
  if (profile == 0)
    profile = 2;
  if (engine == 0)
    engine = vesd::Word::kEngineAny;
  if (options_ != nullptr && options_->hw_engine_option.value_or(false) &&
      implementation == 2) {
    engine = 7;
  }
  const uint32_t word =
      vesd::Word::Make(codec, implementation, profile, engine);
  if (IsCodecSupported(word)) {
    const int32_t result = CreateDecoder(word);
    if (result == 0)
      return 0;
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "init << " << VideoCodecConfigToString(word)
        << " << failed with code: " << result;
  }
  const uint32_t flipped =
      vesd::Word::Make(codec, implementation == 2 ? 1 : 2, profile, engine);
  if (IsCodecSupported(flipped)) {
    const int32_t result = CreateDecoder(flipped);
    if (result != 0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "init " << VideoCodecConfigToString(flipped)
          << " failed with code: " << result;
    }
    return result;
  }
  RTC_LOG_M(LM_VIDEO, LS_ERROR)
      << "decoder not suppored: " << VideoCodecConfigName(word);
  return kDecodeUnsupportedConfig;
}

int32_t NBRVideoExtStreamDecodeNode::CreateDecoder(uint32_t config) {
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "decoder implementation_type: "
      << static_cast<int>(vesd::Word::Implementation(current_config_));
  EnsureFactory("reset_decoder set_hardware_context video_hw_context:");
  if (decoder_)
    decoder_->release();
  decoder_ = decoder_factory_->create(config);
  if (!decoder_) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "err to create decoder";
    return kDecodeCreateFailed;
  }
  NBRVideoDecoderSettings settings;
  settings.thread_count = 1;
  settings.disable_hw_d3dx = true;
  settings.low_latency = false;
  const int32_t result = decoder_->init(settings);
  if (result != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "err to init decoder: " << result;
    return result;
  }
  current_config_ = config;
  decoder_info_ = decoder_->info();
  decoder_->register_callback(this);
  RTC_LOG_M(LM_VIDEO, LS_WARNING)
      << name() << ": reset " << VideoCodecConfigToString(config)
      << " decoder succeed, using implemenation: "
      << decoder_info_.implementation_name;
  if (statistics_) {
    std::lock_guard<std::mutex> lock(statistics_->ext_decode.text_mutex);
    statistics_->ext_decode.implementation_name =
        decoder_info_.implementation_name;
  }
  std::lock_guard<std::mutex> lock(records_mutex_);
  frame_records_.clear();
  return 0;
}

int32_t NBRVideoExtStreamDecodeNode::DecodeOne(NBRBuffer& unit) {
  const NBREncodedVideoInfo* info = unit.encoded_video_info();
  if (info == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "stream meta is null";
    return 1002;
  }
  if (options_ != nullptr &&
      options_->background_stop_decoding.value_or(false)) {
    if (global_context_ != nullptr &&
        global_context_->video_recv_settings().background_state.load() != 0) {
      background_hold_ = true;
      return 1002;
    }
    if (background_hold_) {
      background_hold_ = false;
      waiting_for_key_frame_ = true;
    }
  }
  const bool key = info->picture_type == 1;
  if (waiting_for_key_frame_.load()) {
    if (!key) {
      RTC_LOG_M(LM_VIDEO, LS_WARNING) << "need key frame, drop this one";
      RequestKeyFrame();
      return 1002;
    }
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "wating key frame, got key frame ";
    waiting_for_key_frame_ = false;
  }
  std::shared_ptr<NBRMemory> first =
      unit.memories().empty() ? nullptr : unit.memories().front();
  StreamMemory* memory = first ? first->as_stream_memory() : nullptr;
  if (memory == nullptr) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "stream memory is null";
    return 1002;
  }
  if (memory->size() == 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "stream memory is empty";
    return 1002;
  }

  DecodeFrameRecord record;
  record.info = *info;
  if (info->metadata) {
    record.user_data = info->metadata->user_data;
    record.others = info->metadata->others;
    if (info->metadata->frame_info) {
      record.records = ParseSeiRecords(info->metadata->frame_info->data(),
                                       info->metadata->frame_info->size());
    }
  } else {
    SeiPayload frame_info;
    ParseSeiMessages(&record.user_data, &frame_info, &record.others,
                     memory->data(), memory->size(), info->codec_type);
    if (frame_info)
      record.records = ParseSeiRecords(frame_info->data(), frame_info->size());
  }

  unit.set_side_data(vdec, static_cast<uint64_t>(SteadyNs()));
  if (statistics_) {
    auto& figures = statistics_->ext_decode;
    figures.input_rate.Update(1);
    figures.units_in.fetch_add(1);
    if (key) {
      figures.key_frames_in.fetch_add(1);
    }
    figures.input_bits.Update(static_cast<int64_t>(memory->size()) * 8);
  }
  if (key)
    key_frame_value_ = info->descriptor_value;

  if (reset_needed_.load()) {
    int32_t result = kDecodeUnusableUnit;
    if (key) {
      result = ResetDecoder(vesd::Word::Make(
          info->codec_type, 1, vesd::Word::Profile(current_config_),
          vesd::Word::Engine(current_config_)));
      if (result == 0)
        reset_needed_ = false;
    } else {
      RequestKeyFrame();
    }
    if (result != 0) {
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "reset decoder failed with code " << result;
      CountError(result);
      return 1005;
    }
  }
  if (statistics_)
    statistics_->ext_decode.input_stall.OnFrame();
  record.timestamp_ns = unit.timestamp_ns();
  record.decode_start_us = SteadyNs() / 1000;
  record.side_data = unit.side_data();

  video_range_ = info->video_range;
  if (!RewriteVui(unit.encoded_video_info(), memory)) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "rewrite VUI failed!";
  }
  {
    std::lock_guard<std::mutex> lock(records_mutex_);
    frame_records_.push_back(std::move(record));
    while (frame_records_.size() > kMaxFrameRecords)
      frame_records_.pop_front();
  }
  int32_t result = decoder_ ? decoder_->decode(&unit) : kDecodeNotInitialized;
  if (result != 0)
    on_decode_error(result);
  if (frames_without_output_.fetch_add(1) + 1 >= kMaxFramesWithoutOutput) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "consecutive frames input but no output from decoder, so request "
           "key frame now.";
    RequestKeyFrame();
    frames_without_output_ = 0;
  }
  if (!reset_needed_.load())
    return 0;
  result = kDecodeUnusableUnit;
  if (key) {
    // A successful reset drops every frame record, this unit's too; the
    // unit is decoded again, so it keeps its record for its picture.
    DecodeFrameRecord kept;
    const bool have_record = TakeFrameRecord(unit.timestamp_ns(), &kept);
    result = ResetDecoder(vesd::Word::Make(
        info->codec_type, 1, vesd::Word::Profile(current_config_),
        vesd::Word::Engine(current_config_)));
    if (result == 0) {
      reset_needed_ = false;
      if (have_record)
        RestoreFrameRecord(std::move(kept));
      const int32_t retried = decoder_->decode(&unit);
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "retried decode with code: " << retried;
      return 0;
    }
  } else {
    RequestKeyFrame();
  }
  RTC_LOG_M(LM_VIDEO, LS_ERROR) << "error reseting decoder " << result;
  CountError(result);
  return 1005;
}

int32_t NBRVideoExtStreamDecodeNode::on_decoded_image(
    std::unique_ptr<NBRVideoFrame> frame) {
  frames_without_output_ = 0;
  const int32_t state = node_state_.load();
  if (state != kPlaying) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "got decoded image at wrong state: " << NBRStateName(state)
        << " drop it";
    return kDecodeNotPlaying;
  }
  if (!frame)
    return kDecodeLibraryError;
  const int64_t frame_us = frame->timestamp_ns() / 1000;
  DecodeFrameRecord record;
  bool found = false;
  size_t records_left = 0;
  {
    std::lock_guard<std::mutex> lock(records_mutex_);
    for (auto it = frame_records_.begin(); it != frame_records_.end(); ++it) {
      if (it->timestamp_ns / 1000 == frame_us) {
        record = std::move(*it);
        frame_records_.erase(it);
        found = true;
        break;
      }
    }
    for (auto it = frame_records_.begin(); it != frame_records_.end();) {
      if (it->timestamp_ns / 1000 < frame_us - 1000000) {
        RTC_LOG_M(LM_VIDEO, LS_ERROR) << "frame_record_.erase";
        it = frame_records_.erase(it);
      } else {
        ++it;
      }
    }
    records_left = frame_records_.size();
  }
  if (!found) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "got decoded image with no mathing timestamp"
        << frame->timestamp_ns() / 1000000;
    return kDecodeLibraryError;
  }
  const NBREncodedVideoInfo& info = record.info;
  if (statistics_) {
    statistics_->ext_decode.output_width = frame->width();
    statistics_->ext_decode.output_height = frame->height();
  }
  frame->set_rtp_timestamp(info.rtp_timestamp != 0
                               ? static_cast<int64_t>(info.rtp_timestamp)
                               : (frame->timestamp_ns() / 1000000) * 90);
  frame->set_rotation(static_cast<int32_t>(info.rotation));
  frame->set_video_range(video_range_.load());
  frame->set_route_tag(info.route_tag);
  frame->set_route_subtag(info.route_subtag);
  frame->set_key_frame_value(static_cast<int32_t>(key_frame_value_.load()));
  frame->set_frame_type(info.picture_type);
  frame->copy_side_data_from(record.side_data);
  frame->set_native_handle(record.user_data);
  std::list<std::shared_ptr<void>> metadata;
  for (auto& other : record.others)
    metadata.push_back(std::make_shared<std::vector<uint8_t>>(other));
  frame->set_metadata_list(metadata);
  const int64_t now_ns = SteadyNs();
  frame->set_side_data(vDEC, static_cast<uint64_t>(now_ns));
  if (statistics_) {
    auto& figures = statistics_->ext_decode;
    figures.output_stall.OnFrame();
    uint64_t decode_begin_ns = 0;
    if (frame->find_side_data(vdec, &decode_begin_ns)) {
      figures.decode_ms.Add(
          vesd::ElapsedMs(static_cast<int64_t>(decode_begin_ns), now_ns));
    }
    figures.pixel_format = frame->pixel_format();
    figures.memory_type = frame->memory_type();
    std::shared_ptr<Queue> queue = input_queue_;
    figures.queued_units =
        static_cast<uint32_t>(records_left + (queue ? queue->size() : 0));
  }
  NBROutputPort* port = first_output_port();
  if (port == nullptr)
    return kDecodeNoPicture;
  const int64_t push_start_ns = SteadyNs();
  std::unique_ptr<NBRBuffer> out(frame.release());
  port->push(out);
  if (statistics_) {
    statistics_->ext_decode.output_ms.Add(
        vesd::ElapsedMs(push_start_ns, SteadyNs()));
  }
  return 0;
}

void NBRVideoExtStreamDecodeNode::on_decode_error(int32_t code) {
  std::lock_guard<std::mutex> lock(error_mutex_);
  RTC_LOG_M(LM_VIDEO, LS_ERROR) << "decode failed with code: " << code;
  switch (code) {
    case kDecodeNotInitialized:
    case kDecodeLibraryError:
    case kDecodeUnsupportedConfig:
    case kDecodeReplaceDecoder:
      reset_needed_ = true;
      break;
    case kDecodeUnusableUnit:
    case kDecodeMissingInput:
    case kDecodeDamaged:
      RequestKeyFrame();
      break;
    case kDecodeNoPictureMemory:
      reset_needed_ = true;
      if (global_context_ != nullptr) {
        global_context_->video_recv_settings()
            .decoder_allocation_failures.fetch_add(1);
      }
      break;
    default:
      break;
  }
  CountError(code);
}

void NBRVideoExtStreamDecodeNode::CountError(int32_t code) {
  if (statistics_ == nullptr || code < 2001 || code > 2015)
    return;
  std::atomic<uint8_t>& counter =
      statistics_->ext_decode.error_codes[code - 2001];
  uint8_t value = counter.load();
  while (value <= 8 && !counter.compare_exchange_weak(value, value + 1)) {
  }
}

void NBRVideoExtStreamDecodeNode::RequestKeyFrame() {
  std::lock_guard<std::mutex> lock(key_request_mutex_);
  const int64_t now_ms = SteadyMs();
  if (last_key_frame_request_ms_ != std::numeric_limits<int64_t>::min() &&
      now_ms - last_key_frame_request_ms_ < kKeyFrameRequestIntervalMs) {
    return;
  }
  NBRMessage message(kKeyFrameRequestMessage, this);
  message.fields().set(3, NbrMessageValue::FromUint32(pipeline_id_));
  message.fields().set(3200, NbrMessageValue::FromInt32(1));
  stamp_message(&message, false);
  send_message(message);
  last_key_frame_request_ms_ = now_ms;
  waiting_for_key_frame_ = true;
}

size_t NBRVideoExtStreamDecodeNode::queued_units() const {
  std::shared_ptr<Queue> queue = input_queue_;
  return queue ? queue->size() : 0;
}

bool NBRVideoExtStreamDecodeNode::TakeFrameRecord(int64_t timestamp_ns,
                                                  DecodeFrameRecord* record) {
  std::lock_guard<std::mutex> lock(records_mutex_);
  for (auto it = frame_records_.rbegin(); it != frame_records_.rend(); ++it) {
    if (it->timestamp_ns == timestamp_ns) {
      *record = std::move(*it);
      frame_records_.erase(std::next(it).base());
      return true;
    }
  }
  return false;
}

void NBRVideoExtStreamDecodeNode::RestoreFrameRecord(DecodeFrameRecord record) {
  std::lock_guard<std::mutex> lock(records_mutex_);
  frame_records_.push_back(std::move(record));
}

size_t NBRVideoExtStreamDecodeNode::frame_record_count() const {
  std::lock_guard<std::mutex> lock(records_mutex_);
  return frame_records_.size();
}

std::unique_ptr<NBRNode> NBRVideoExtStreamDecodeNodeFactory::create(
    void* argument) {
  const auto* settings =
      NBRSettingsAs<NBRVideoExtStreamDecodeSettings>(argument);
  NBRVideoExtStreamDecodeSettings defaults;
  return std::make_unique<NBRVideoExtStreamDecodeNode>(
      this, settings ? *settings : defaults);
}

}  // namespace nbr
