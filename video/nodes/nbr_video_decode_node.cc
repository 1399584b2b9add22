#include "video/nodes/nbr_video_decode_node.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>
#include <utility>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_pooled_task_queue.h"
#include "base/media/nbr_thread.h"
#include "base/rtc/clock.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_codec_config.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_reliable_message_value.h"
#include "media_engine/tracks/nbr_track_params.h"
#include "media_engine/video/nbr_h264_sps_vui_rewriter.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"
#include "video/decoder/nbr_video_decoder_factory.h"
#include "video/nbr_h264_bitstream_parser.h"
#include "video/nbr_video_codec_utils.h"

namespace nbr {

namespace nbr_video_decode_node_internal {

constexpr uint8_t kH264 = 0;
constexpr uint8_t kVexoVC1 = 1;
constexpr uint8_t kVexoVC1Refused = 2;
constexpr uint8_t kVexoVC1Scc = 5;
constexpr uint8_t kSoftware = 1;
constexpr uint8_t kHardware = 2;
constexpr uint8_t kEngineAny = 14;
constexpr uint8_t kEngineFFmpeg = 1;
constexpr uint8_t kEngineOwnVexoVC1 = 11;
// VexoVC1, software, profile 11, engine 11: the system's own decoder.
constexpr uint32_t kOwnVexoVC1Config = 0x0b0b0101;
// VexoVC1, software, profile 11, engine 1: FFmpeg's HEVC decoder.
constexpr uint32_t kFFmpegVexoVC1Config = 0x010b0101;

uint8_t Codec(uint32_t c) {
  return c & 0xff;
}
uint8_t Implementation(uint32_t c) {
  return (c >> 8) & 0xff;
}
uint8_t Profile(uint32_t c) {
  return (c >> 16) & 0xff;
}
uint8_t Engine(uint32_t c) {
  return (c >> 24) & 0xff;
}
uint32_t Word(uint8_t codec, uint8_t impl, uint8_t profile, uint8_t engine) {
  return static_cast<uint32_t>(codec) | (static_cast<uint32_t>(impl) << 8) |
         (static_cast<uint32_t>(profile) << 16) |
         (static_cast<uint32_t>(engine) << 24);
}

std::string Hex(const std::vector<uint8_t>& octets) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t o : octets) {
    text += kDigits[o >> 4];
    text += kDigits[o & 15];
  }
  return text;
}

// Index of a code in the statistics' per-code counters; -1 when the code
// is not counted.
int ErrorIndex(int32_t code) {
  if (code >= 2001 && code <= 2016)
    return code - 2001;
  if (code == 2018)
    return 16;
  return -1;
}

// Whole ms from µs, to the nearest.
int32_t RoundedMs(int64_t us) {
  return static_cast<int32_t>((us + 500) / 1000);
}

const StreamMemory* UnitMemory(const NBRBuffer* unit) {
  if (!unit || unit->memories().empty() || !unit->memories()[0])
    return nullptr;
  return unit->memories()[0]->as_stream_memory();
}

class DecodeStepTask : public NBRQueuedTask {
 public:
  explicit DecodeStepTask(std::function<void()> body)
      : body_(std::move(body)) {}
  bool Run() override {
    body_();
    return true;
  }

 private:
  std::function<void()> body_;
};

}  // namespace nbr_video_decode_node_internal

namespace vdn = nbr_video_decode_node_internal;

NBRVideoDecodeNode::NBRVideoDecodeNode(
    NBRNodeFactory* factory,
    const NBRVideoDecodeNodeSettings& settings)
    : NBRNode(factory),
      node_name_(settings.name),
      pipeline_id_(settings.pipeline_id),
      decoder_factory_(
          std::static_pointer_cast<NBRVideoDecoderFactoryInterface>(
              settings.shared_object)),
      steady_ns_([] { return SteadyNowNs(); }),
      ntp_ms_(
          [] { return rtc::GetRealTimeClock()->CurrentNtpInMilliseconds(); }),
      sleep_ms_([](int ms) { SleepMs(ms); }) {
  set_name(settings.name);
}

NBRVideoDecodeNode::~NBRVideoDecodeNode() {
  if (state() != kNull)
    NBRNode::set_state(kNull);
  stop_ = true;
  if (thread_)
    thread_->Join();
  if (task_queue_) {
    task_queue_->quit();
    task_queue_->cancel_all();
    task_queue_->wait_idle();
  }
  std::unique_ptr<NBRPooledTaskQueue> queue;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    queue = std::move(task_queue_);
  }
  queue.reset();
  thread_.reset();
  if (decoder_) {
    decoder_->release();
    decoder_.reset();
  }
  std::lock_guard<std::mutex> lock(records_mutex_);
  frame_record_.clear();
}

void NBRVideoDecodeNode::set_clocks_for_testing(
    std::function<int64_t()> steady_ns,
    std::function<int64_t()> ntp_ms) {
  steady_ns_ = std::move(steady_ns);
  ntp_ms_ = std::move(ntp_ms);
}

int32_t NBRVideoDecodeNode::reorder_mode() const {
  std::lock_guard<std::mutex> lock(output_mutex_);
  return reorder_mode_;
}

bool NBRVideoDecodeNode::TakeFrameRecord(int64_t timestamp_ns,
                                         DecodeFrameRecord* record) {
  std::lock_guard<std::mutex> lock(records_mutex_);
  for (auto it = frame_record_.rbegin(); it != frame_record_.rend(); ++it) {
    if (it->timestamp_ns == timestamp_ns) {
      *record = std::move(*it);
      frame_record_.erase(std::next(it).base());
      return true;
    }
  }
  return false;
}

void NBRVideoDecodeNode::RestoreFrameRecord(DecodeFrameRecord record) {
  std::lock_guard<std::mutex> lock(records_mutex_);
  frame_record_.push_back(std::move(record));
}

size_t NBRVideoDecodeNode::frame_record_count() const {
  std::lock_guard<std::mutex> lock(records_mutex_);
  return frame_record_.size();
}

NBRVideoRecvSettings* NBRVideoDecodeNode::DecodeSettings() const {
  return recv_settings_;
}

// ---------------------------------------------------------------------------
// States and messages

int32_t NBRVideoDecodeNode::on_state_change(int32_t from, int32_t to) {
  RTC_LOG_M(LM_VIDEO, LS_WARNING)
      << "nbr_" << node_name_ << ": state from " << NBRStateName(from) << " to "
      << NBRStateName(to) << " \r\n";
  if (from == kNull && to == kReady) {
    start();
  } else if (to == kPlaying && (from == kReady || from == kPaused)) {
    node_state_ = kPlaying;
    play(from == kReady);
    return 0;
  } else if (to == kNull) {
    node_state_ = kNull;
    stop();
    return 0;
  } else if (!(from == kPlaying && to == kPaused)) {
    return 1;
  }
  node_state_ = to;
  return 0;
}

int32_t NBRVideoDecodeNode::on_message(const NBRMessage& message) {
  if (!task_queue_mode_ ||
      message.type() != NBRNetVideoJitterBufferNode::kMessageContinuous) {
    return 0;
  }
  const std::optional<uint32_t> id = message.fields().get_uint32(3);
  if (!id) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << " pipeline_id not set.";
    return 0;
  }
  if (*id != pipeline_id_)
    return 0;
  if (!PostStep(true, 0)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "pipeline id: " << pipeline_id_ << " task queue is nullptr!";
    return 0;
  }
  return 1;
}

void NBRVideoDecodeNode::start() {
  global_context_ = NodePipelineContext(this);
  if (NBRPipeline* owner = pipeline())
    pipeline_id_ = static_cast<uint32_t>(owner->pipeline_id());
  int32_t priority = -100;
  uint8_t codec_type = 0;
  if (global_context_) {
    const auto id = static_cast<int32_t>(pipeline_id_);
    recv_settings_ = &global_context_->video_recv_settings();
    receive_context_ = global_context_->find_video_recv_subpipeline_context(id);
    statistics_ =
        global_context_->find_video_receive_track_statistics_group(id);
    network_context_ = global_context_->find_network_context(pipeline_id_);
    network_statistics_ =
        global_context_->find_network_statistics(pipeline_id_);
    const auto& config = recv_settings_->decode;
    output_rate_cap_ = config.output_rate_cap;
    output_rate_cap_period_s_ = config.output_rate_cap_period_s;
    hardware_start_delay_ms_ = config.hardware_start_delay_ms;
    priority = config.decode_thread_priority;
    codec_type = config.codec_type;
    low_latency_ = recv_settings_->engine_mode.load() == 4 &&
                   !recv_settings_->low_latency_override.load();
  }
  if (priority != -100 && priority >= 0 && priority <= 5 && statistics_) {
    uint64_t status = statistics_->decode.strategy_status.load();
    SetDecimalDigit(2, priority, &status);
    statistics_->decode.strategy_status.store(status);
  }
  uint32_t config = receive_context_ ? receive_context_->decoder_config.load()
                                     : codec_config_;
  config = (config & 0xffffff00u) | codec_type;
  if (hardware_start_delay_ms_ > 0)
    config = (config & 0xffff00ffu) | (uint32_t{vdn::kSoftware} << 8);
  const int32_t result = init_decoder(config);
  if (result != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "init decoder failed with code: " << result
        << " will try to again when first frame arrives";
    report_error(result);
    reinit_pending_ = true;
  }
  hardware_upgrade_tried_ = false;
  stop_ = false;
  task_queue_mode_ =
      global_context_ && global_context_->thread_pool_settings().on;
  if (task_queue_mode_) {
    // The queue exists before the subscription: a notification may arrive
    // on another thread as soon as the node subscribed.
    auto queue = std::make_unique<NBROrderedPooledTaskQueue>(
        global_context_->thread_pool(), "RTC_VID_DEC", 0,
        std::make_shared<NbrSteadyClock>());
    std::unique_ptr<NBRPooledTaskQueue> previous;
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      previous = std::move(task_queue_);
      task_queue_ = std::move(queue);
    }
    previous.reset();
    NBRMessageFilter filter = NBRMessageFilter::Create(
        NBRNetVideoJitterBufferNode::kMessageContinuous);
    filter.add(3, NbrMessageValue::FromUint32(pipeline_id_));
    subscribe(filter);
    recv_settings_->thread_pool_in_use = true;
    uint64_t status = 0;
    if (statistics_) {
      status = statistics_->decode.strategy_status.load();
      SetDecimalDigit(3, 1, &status);
      statistics_->decode.strategy_status.store(status);
    }
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "pipeline id " << pipeline_id_
        << " video decode use task queue mode, video_strategy_status is :"
        << status;
  } else {
    if (thread_)
      thread_->Join();
    thread_.reset();
    const int level = priority >= 0 && priority <= 5 ? priority : 0;
    thread_ = std::make_unique<NbrThread>([this] { decode_loop(); },
                                          "video_decode_thread", level);
  }
}

void NBRVideoDecodeNode::play(bool from_ready) {
  if (pipeline() && from_ready) {
    NBRMultiSliceStreamValue value;
    NBRMessage message;
    MakeReliableMessageNodeMessage(&message, &value, pipeline_id_, this, 3014);
    send_message(message);
    RTC_LOG_M(LM_VIDEO, LS_INFO)
        << "decode node send the multi slice support message.";
  }
  if (task_queue_mode_)
    PostStep(true, 0);
}

void NBRVideoDecodeNode::stop() {
  stop_ = true;
  if (thread_)
    thread_->Join();
  if (task_queue_mode_ && task_queue_) {
    task_queue_->quit();
    task_queue_->cancel_all();
    task_queue_->wait_idle();
    busy_ = false;
  }
  if (decoder_) {
    decoder_->release();
    decoder_.reset();
  }
  decoder_factory_.reset();
}

// ---------------------------------------------------------------------------
// Pulling and pacing

std::unique_ptr<NBRBuffer> NBRVideoDecodeNode::PullUnit(bool first,
                                                        int64_t* wait_ms) {
  NBRInputPort* port = first_input_port();
  VideoPullRequest request;
  request.key_frame_requested = key_frame_requested_.load();
  request.keyframe_required = request.key_frame_requested;
  request.peek = task_queue_mode_;
  request.peek_now = task_queue_mode_ && first;
  request.wait_ms = task_queue_mode_ ? 10 : 0;
  std::unique_ptr<NBRBuffer> unit;
  if (port)
    port->pull(unit, request);
  *wait_ms = request.wait_ms;
  return unit;
}

bool NBRVideoDecodeNode::SlowSendDue(int32_t* framerate,
                                     uint32_t* cached) const {
  if (!recv_settings_ || !statistics_)
    return false;
  const uint32_t limit = recv_settings_->decode.max_allowed_cache_frames;
  *cached = statistics_->decoder_cache_frame_count.load();
  if (limit == 0 || *cached < std::max<uint32_t>(limit, 5))
    return false;
  *framerate = static_cast<int32_t>(statistics_->recv_framerate.Rate(1000));
  return true;
}

void NBRVideoDecodeNode::DecodeLogged(NBRBuffer* unit) {
  const int32_t result = decode_frame(unit);
  if (result != 0) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "decode frame Error. Error code: " << result;
  }
}

void NBRVideoDecodeNode::decode_loop() {
  while (!stop_) {
    if (node_state_.load() != kPlaying) {
      sleep_ms_(10);
      continue;
    }
    if (low_latency_ && idle_sleep_ms_ != 0 && receive_context_ &&
        receive_context_->video_decode_control_) {
      auto* controller = static_cast<NBRVideoDecoderController*>(
          receive_context_->video_decode_control_.get());
      if (!controller->may_decode(
              static_cast<uint32_t>(frame_record_count()))) {
        sleep_ms_(idle_sleep_ms_);
        continue;
      }
    }
    int64_t wait_ms = 0;
    std::unique_ptr<NBRBuffer> unit = PullUnit(false, &wait_ms);
    if (!unit) {
      // An upstream that answers at once without a unit must not spin the
      // thread.
      sleep_ms_(1);
      continue;
    }
    int32_t framerate = 0;
    uint32_t cached = 0;
    if (!low_latency_ && SlowSendDue(&framerate, &cached)) {
      if (framerate > 4)
        sleep_ms_(std::max(1000 / (framerate + 1), 100));
      RTC_LOG_M(LM_VIDEO, LS_WARNING)
          << "cache frames too much trigger slow send frame. cache frames:"
          << cached << ", configured max allowed cache frames:"
          << recv_settings_->decode.max_allowed_cache_frames
          << " ,recv_framerate:" << framerate;
    }
    DecodeLogged(unit.get());
  }
}

bool NBRVideoDecodeNode::PostStep(bool first, int delay_ms, bool cancel) {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  if (!task_queue_)
    return false;
  if (cancel)
    task_queue_->cancel_all();
  auto task = std::make_unique<vdn::DecodeStepTask>(
      [this, first] { decode_step(first); });
  if (delay_ms > 0)
    task_queue_->post_delayed_task(std::move(task), delay_ms);
  else
    task_queue_->post_task(std::move(task));
  return true;
}

void NBRVideoDecodeNode::decode_step(bool first) {
  while (!stop_) {
    if (node_state_.load() != kPlaying) {
      PostStep(true, 10);
      return;
    }
    if (busy_.exchange(true)) {
      RTC_LOG_M(LM_VIDEO, LS_WARNING) << "RTC_VID_DEC"
                                      << "decoder is busy, wait for done";
      return;
    }
    int64_t wait_ms = 10;
    std::unique_ptr<NBRBuffer> unit = PullUnit(first, &wait_ms);
    int64_t delay = wait_ms;
    if (unit) {
      int32_t framerate = 0;
      uint32_t cached = 0;
      if (SlowSendDue(&framerate, &cached)) {
        RTC_LOG_M(LM_VIDEO, LS_WARNING)
            << "cache frames too much trigger slow send frame. cache frames:"
            << cached << ", configured max allowed cache frames:"
            << recv_settings_->decode.max_allowed_cache_frames
            << " ,recv_framerate:" << framerate;
        if (framerate > 4) {
          // The deferred decode owns the unit and ends the busy period.
          std::shared_ptr<NBRBuffer> held(unit.release());
          std::lock_guard<std::mutex> lock(queue_mutex_);
          if (task_queue_) {
            task_queue_->post_delayed_task(
                std::make_unique<vdn::DecodeStepTask>([this, held] {
                  DecodeLogged(held.get());
                  busy_ = false;
                  decode_step(true);
                }),
                std::max(1000 / (framerate + 1), 100));
          }
          return;
        }
      }
      const int64_t begin_ms = SteadyMs();
      DecodeLogged(unit.get());
      delay = wait_ms - (SteadyMs() - begin_ms);
    } else if (delay <= 0) {
      // Nothing came and nothing is due: look again shortly rather than
      // spinning on the pool.
      delay = 1;
    }
    busy_ = false;
    if (delay > 0) {
      // Clearing the pending steps first keeps one step chain however many
      // notifications arrived.
      PostStep(false, static_cast<int>(delay), true);
      return;
    }
    first = false;
  }
}

// ---------------------------------------------------------------------------
// The unit path

bool NBRVideoDecodeNode::CheckScreenContent(NBREncodedVideoInfo* info,
                                            const SeiRecords& records) {
  if (info->codec_type != vdn::kVexoVC1)
    return true;
  if (info->picture_type != 1) {
    info->codec_type = screen_content_state_;
    return screen_content_state_ != vdn::kVexoVC1Refused;
  }
  auto key = records.find(3);
  if (key == records.end()) {
    screen_content_state_ = vdn::kVexoVC1;
    return true;
  }
  if (key->second.size() == 1 && key->second[0] == 2) {
    info->codec_type = vdn::kVexoVC1Scc;
    screen_content_state_ = vdn::kVexoVC1Scc;
    return true;
  }
  info->codec_type = vdn::kVexoVC1Refused;
  screen_content_state_ = vdn::kVexoVC1Refused;
  RTC_LOG_M(LM_VIDEO, LS_ERROR)
      << "receive scc codec with wrong version, can not decode";
  return false;
}

bool NBRVideoDecodeNode::KeyFrameGate(const NBREncodedVideoInfo& info) {
  if (recv_settings_ && recv_settings_->decode.background_stop_decoding &&
      *recv_settings_->decode.background_stop_decoding) {
    if (recv_settings_->background_state.load() != 0) {
      held_in_background_ = true;
      return false;
    }
    if (held_in_background_) {
      held_in_background_ = false;
      waiting_for_key_frame_ = true;
    }
  }
  if (!waiting_for_key_frame_)
    return true;
  if (info.picture_type == 1) {
    waiting_for_key_frame_ = false;
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "wating key frame, got key frame ";
    return true;
  }
  RTC_LOG_M(LM_VIDEO, LS_WARNING) << "need key frame, drop this one";
  request_key_frame();
  return false;
}

bool NBRVideoDecodeNode::CheckDigest(const SeiRecords& records,
                                     const NBREncodedVideoInfo& info,
                                     const StreamMemory& memory) {
  auto key = records.find(2);
  if (key == records.end() || key->second.empty())
    return true;
  const std::vector<uint8_t> actual = GetEncodedFrameHash(info, memory, 1);
  if (actual == key->second)
    return true;
  RTC_LOG_M(LM_VIDEO, LS_ERROR)
      << "got image to decode with sha1 in sei: " << vdn::Hex(key->second)
      << " but actual sha1: " << vdn::Hex(actual);
  report_error(kDecodeDigestMismatch);
  if (!recv_settings_ || !recv_settings_->decode.hash_mismatch_key_frame_wait)
    return true;
  if (info.codec_type == vdn::kH264 &&
      H264FirstNaluRefIdc(memory.data(), memory.size()) == 0) {
    return true;
  }
  RTC_LOG_M(LM_VIDEO, LS_ERROR) << "waiting keyframe since hash mismatched";
  waiting_for_key_frame_ = true;
  request_key_frame();
  return false;
}

int32_t NBRVideoDecodeNode::StallThresholdMs() const {
  if (receive_context_ && receive_context_->screen_content.load())
    return kScreenStallMs;
  return global_context_ ? global_context_->current_stall_threshold_ms.load()
                         : 500;
}

void NBRVideoDecodeNode::SendEvent(int32_t type,
                                   int64_t time_us,
                                   uint16_t tag,
                                   uint16_t subtag,
                                   int32_t width,
                                   int32_t height,
                                   int32_t rotation) {
  NBRMessage message(type, this);
  message.fields().set(5, NbrMessageValue::FromInt64(time_us));
  if (type != 3007) {
    message.fields().set(10, NbrMessageValue::FromUint16(tag));
    message.fields().set(11, NbrMessageValue::FromUint16(subtag));
  }
  message.fields().set(
      3000, NbrMessageValue::FromUint32(static_cast<uint32_t>(width)));
  message.fields().set(
      3001, NbrMessageValue::FromUint32(static_cast<uint32_t>(height)));
  message.fields().set(
      3008, NbrMessageValue::FromUint32(static_cast<uint32_t>(rotation)));
  stamp_message(&message, true);
  send_message(message);
}

void NBRVideoDecodeNode::SendTimeEvent(int32_t type) {
  NBRMessage message(type, this);
  message.fields().set(5, NbrMessageValue::FromInt64(SteadyUs()));
  stamp_message(&message, true);
  send_message(message);
}

int32_t NBRVideoDecodeNode::decode_frame(NBRBuffer* unit) {
  NBREncodedVideoInfo* info = unit && unit->kind() == kEncodedVideo
                                  ? unit->encoded_video_info()
                                  : nullptr;
  if (!info) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "stream meta is null";
    return kUnitRefused;
  }
  if (low_latency_ && info->stream_time >= 0)
    unit->set_timestamp_ns(info->stream_time * 1000000);
  unit->set_side_data(vdec, static_cast<uint64_t>(SteadyNs()));
  if (statistics_) {
    // Every unit the node takes in is a received frame: the decode-load
    // pass weighs the decode time against this rate.
    statistics_->recv_framerate.Update(1);
    statistics_->frame_rate_decoder_input.Update(1);
    statistics_->decode.units_in.fetch_add(1);
  }
  if (info->picture_type == 1) {
    if (statistics_)
      statistics_->decode.key_frames_in.fetch_add(1);
    key_frame_requested_ = false;
    key_frame_value_ = info->descriptor_value;
    refresh_flag_ = info->refresh_flag;
  }
  StreamMemory* memory = unit->memories().empty() || !unit->memories()[0]
                             ? nullptr
                             : unit->memories()[0]->as_stream_memory();
  if (!memory) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "stream memory is null";
    return kUnitRefused;
  }
  if (memory->size() == 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "stream memory is empty";
    return kUnitRefused;
  }
  if (statistics_)
    statistics_->decode.received_bits.Update(memory->size() * 8);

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

  if (!CheckScreenContent(info, record.records)) {
    report_error(kDecodeScreenVersionUnsupported);
    return kScreenVersionRefused;
  }
  record.info.codec_type = info->codec_type;
  if (!KeyFrameGate(*info))
    return kUnitRefused;

  int32_t code = restart_if_pending(unit);
  if (code == 0)
    code = switch_codec_if_changed(unit);
  if (code == 0)
    code = try_hardware_upgrade(unit);
  if (code == 0)
    code = check_hardware_size(unit);
  if (code != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "reset decoder failed with code " << code;
    report_error(code);
    return kDecoderResetFailed;
  }

  if (statistics_) {
    statistics_->decode.stalls[0].OnFrame();
    if (global_context_ && receive_context_) {
      statistics_->decode.stalls[1].SetThreshold(StallThresholdMs());
      statistics_->decode.stalls[1].OnFrame();
    }
  }
  record.timestamp_ns = unit->timestamp_ns();
  record.decode_start_us = SteadyUs();
  record.side_data = unit->side_data();
  if (info->receive_time_ns != 0 && statistics_) {
    statistics_->decode.receive_to_decode_us.Add(static_cast<int32_t>(
        record.decode_start_us - info->receive_time_ns / 1000));
  }
  const uint16_t tag = unit->route_tag();
  const uint16_t subtag = unit->route_subtag();
  if (subtag != input_route_subtag_ || tag != input_route_tag_ ||
      !input_events_sent_) {
    input_route_tag_ = tag;
    input_route_subtag_ = subtag;
    SendEvent(3005, info->receive_time_ns / 1000, tag, subtag, info->width,
              info->height, info->rotation);
    SendEvent(3003, record.decode_start_us, tag, subtag, info->width,
              info->height, info->rotation);
    input_events_sent_ = true;
    first_frame_time_ms_ = record.decode_start_us / 1000;
  }
  if (!CheckDigest(record.records, *info, *memory)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "hash mismatched, dropped frame with rtp timestamp: "
        << info->rtp_timestamp << " ntp timestamp: " << info->ntp_time_ms
        << " picture_type: " << info->picture_type;
    return kUnitRefused;
  }
  const bool bframe_check =
      recv_settings_ && recv_settings_->decode.bframe_check;
  if (bframe_check && bframes_seen_) {
    // Left unchanged.
  } else if (bframe_check && info->composition_time != 0) {
    bframes_seen_ = true;
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "[B-Frame] has composition time, maybe encounter b frame";
  } else if (!RewriteVui(info, memory)) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING) << "rewrite VUI failed!";
  }
  if (info->picture_type == 1)
    video_range_ = info->video_range;
  record.info.video_range = info->video_range;
  {
    std::lock_guard<std::mutex> lock(records_mutex_);
    frame_record_.push_back(std::move(record));
    if (!low_latency_) {
      while (frame_record_.size() > kMaxFrameRecords)
        frame_record_.pop_front();
    }
  }
  if (statistics_)
    statistics_->decode.units_to_decoder.fetch_add(1);
  const int32_t decoded =
      decoder_ ? decoder_->decode(unit) : kDecodeNotInitialized;
  if (decoded != 0)
    on_decode_error(decoded);
  if (units_without_picture_.fetch_add(1) + 1 >= kMaxDecodeFailedNum) {
    overloaded_ = true;
    reinit_pending_ = true;
    units_without_picture_ = 0;
    report_error(kDecodeOverloaded);
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "cached excessive above kMaxDecodeFailedNum frames, thus restart "
           "decoder.";
  }
  if (reinit_pending_) {
    // A successful restart drops every frame record, this unit's too; the
    // unit is decoded again, so it keeps its record for its picture.
    DecodeFrameRecord kept;
    const bool have_record = TakeFrameRecord(unit->timestamp_ns(), &kept);
    const int32_t restarted = restart_if_pending(unit);
    if (restarted == 0) {
      if (have_record)
        RestoreFrameRecord(std::move(kept));
      const int32_t retried =
          decoder_ ? decoder_->decode(unit) : kDecodeNotInitialized;
      RTC_LOG_M(LM_VIDEO, LS_ERROR) << "retried decode with code: " << retried;
      return 0;
    }
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "error reseting decoder " << restarted;
    report_error(restarted);
    return kDecoderResetFailed;
  }
  if (statistics_) {
    int32_t peak = statistics_->decode.peak_value.load();
    while (info->peak_value > peak &&
           !statistics_->decode.peak_value.compare_exchange_weak(
               peak, info->peak_value)) {
    }
  }
  return 0;
}

void NBRVideoDecodeNode::request_key_frame() {
  std::lock_guard<std::mutex> lock(key_request_mutex_);
  const int64_t now_ms = SteadyMs();
  if (last_key_frame_request_ms_ != std::numeric_limits<int64_t>::min() &&
      now_ms - last_key_frame_request_ms_ < kKeyFrameRequestIntervalMs) {
    return;
  }
  NBRMessage message(1002, this);
  message.fields().set(3, NbrMessageValue::FromUint32(pipeline_id_));
  message.fields().set(1012, NbrMessageValue::FromBool(1));
  send_message(message);
  if (statistics_)
    statistics_->decode.key_frame_requests.fetch_add(1);
  last_key_frame_request_ms_ = now_ms;
  key_frame_requested_ = true;
}

void NBRVideoDecodeNode::report_error(int32_t code) {
  const int index = vdn::ErrorIndex(code);
  if (index < 0 || !statistics_)
    return;
  statistics_->decode.errors.fetch_add(1);
  statistics_->frame_rate_decode_error.Update(1);
  std::atomic<uint8_t>& counter = statistics_->decode.error_codes[index];
  uint8_t value = counter.load();
  while (value <= 8 && !counter.compare_exchange_weak(value, value + 1)) {
  }
}

// ---------------------------------------------------------------------------
// The output path

int32_t NBRVideoDecodeNode::on_decoded_image(
    std::unique_ptr<NBRVideoFrame> frame) {
  units_without_picture_ = 0;
  if (node_state_.load() != kPlaying || !frame)
    return kDecodeNotPlaying;
  const int64_t picture_us = frame->timestamp_ns() / 1000;
  DecodeFrameRecord record;
  bool found = false;
  size_t records_left = 0;
  {
    std::lock_guard<std::mutex> lock(records_mutex_);
    for (auto it = frame_record_.begin(); it != frame_record_.end(); ++it) {
      if (it->timestamp_ns / 1000 == picture_us) {
        record = std::move(*it);
        frame_record_.erase(it);
        found = true;
        break;
      }
    }
    const int64_t max_age_us = low_latency_ ? 0 : 1000000;
    for (auto it = frame_record_.begin(); it != frame_record_.end();) {
      if (picture_us - it->timestamp_ns / 1000 > max_age_us) {
        RTC_LOG_M(LM_VIDEO, LS_ERROR)
            << "frame_record_.erase " << it->timestamp_ns / 1000000
            << ", current " << picture_us / 1000;
        it = frame_record_.erase(it);
      } else {
        ++it;
      }
    }
    records_left = frame_record_.size();
  }
  if (!found) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "got decoded image with no mathing timestamp" << picture_us / 1000;
    return kDecodeLibraryError;
  }
  std::unique_lock<std::mutex> output_lock(output_mutex_);
  if (statistics_) {
    statistics_->decode.decoded_pictures.fetch_add(1);
    statistics_->frame_rate_decoded.Update(1);
  }
  record.output_us = SteadyUs();
  // The decode elapse of this picture: from its unit entering the decoder
  // to the picture coming out (ms, rounded).
  if (statistics_ && statistics_->windows[kDecodeElapseWindow] &&
      record.decode_start_us > 0) {
    statistics_->windows[kDecodeElapseWindow]->Add(
        vdn::RoundedMs(record.output_us - record.decode_start_us));
  }
  const NBREncodedVideoInfo& info = record.info;
  frame->set_rtp_timestamp(info.rtp_timestamp);
  frame->set_rotation(info.rotation);
  frame->set_video_range(video_range_.load());
  frame->set_route_tag(info.route_tag);
  frame->set_route_subtag(info.route_subtag);
  frame->set_key_frame_value(static_cast<int32_t>(key_frame_value_.load()));

  const bool route_changed = info.route_subtag != output_route_subtag_ ||
                             info.route_tag != output_route_tag_;
  output_route_tag_ = info.route_tag;
  output_route_subtag_ = info.route_subtag;
  const bool native = frame->pixel_format() == 0;
  bool sent = false;
  if (!native && (route_changed || !cpu_event_sent_)) {
    SendEvent(3004, record.output_us, output_route_tag_, output_route_subtag_,
              frame->width(), frame->height(), frame->rotation());
    cpu_event_sent_ = true;
    sent = true;
  } else if (native && !native_event_sent_) {
    SendEvent(3008, record.output_us, output_route_tag_, output_route_subtag_,
              frame->width(), frame->height(), frame->rotation());
    native_event_sent_ = true;
    sent = true;
  }
  if (sent && statistics_) {
    statistics_->decode.init_time_ms = decoder_init_time_ms_.load();
    statistics_->decode.first_decode_time_us =
        record.output_us - record.decode_start_us;
  }
  if (statistics_ &&
      (frame->width() != statistics_->decode.output_width.load() ||
       frame->height() != statistics_->decode.output_height.load())) {
    statistics_->decode.output_width = frame->width();
    statistics_->decode.output_height = frame->height();
    SendEvent(3007, picture_us, 0, 0, frame->width(), frame->height(),
              frame->rotation());
  }
  if (network_statistics_ && network_context_) {
    const int64_t capture_ms = network_context_->Estimate(info.rtp_timestamp);
    if (capture_ms > 0) {
      const int64_t delay = ntp_ms_() - capture_ms;
      if (delay >= 1 && delay <= 299999)
        network_statistics_->AddEndToEndDelay(delay);
    }
  }
  if ((info.picture_type == 1 || info.refresh_flag) && receive_context_)
    receive_context_->last_key_frame_rtp_timestamp = info.rtp_timestamp;
  const auto offset = static_cast<int32_t>(info.composition_time);
  frame->set_composition_offset_ms(offset);
  frame->set_stream_time(info.stream_time);
  if (reorder_mode_ == 0 && bframes_seen_) {
    const int32_t hint = reorder_hint_.load();
    if (hint == 1) {
      reorder_mode_ = 1;
    } else if (hint == 0) {
      if (offset != 0 && info.picture_type != 1)
        reorder_mode_ = 2;
    } else if (info.picture_type == 1) {
      key_frame_composition_offset_ = offset;
    } else if (key_frame_composition_offset_ > 0 &&
               static_cast<uint32_t>(offset) >
                   static_cast<uint32_t>(key_frame_composition_offset_)) {
      reorder_mode_ = 2;
    } else if (static_cast<uint32_t>(offset) <
               static_cast<uint32_t>(key_frame_composition_offset_)) {
      reorder_mode_ = 1;
    }
  }
  frame->set_frame_type(info.picture_type);
  frame->set_presentation_rtp_timestamp(static_cast<int32_t>(
      info.rtp_timestamp + 90u * static_cast<uint32_t>(offset)));
  frame->set_reorder_mode(reorder_mode_);
  frame->copy_side_data_from(record.side_data);
  frame->set_native_handle(record.user_data);
  std::list<std::shared_ptr<void>> metadata;
  for (auto& other : record.others)
    metadata.push_back(std::make_shared<std::vector<uint8_t>>(other));
  frame->set_metadata_list(metadata);
  if (info.picture_type == 1) {
    size_hint_width_ = 0;
    size_hint_height_ = 0;
    size_hint_flag_ = false;
    auto hint = record.records.find(1);
    if (hint != record.records.end() && hint->second.size() == 5) {
      const std::vector<uint8_t>& o = hint->second;
      size_hint_width_ = std::min<uint32_t>((o[0] << 8) | o[1], 2560);
      size_hint_height_ = std::min<uint32_t>((o[2] << 8) | o[3], 2560);
      size_hint_flag_ = o[4] != 0;
    }
  }
  frame->set_size_hint(size_hint_width_, size_hint_height_, size_hint_flag_);
  if (statistics_) {
    statistics_->decoder_cache_frame_count =
        static_cast<uint32_t>(records_left);
    statistics_->decode.stalls[2].OnFrame();
    if (global_context_ && receive_context_) {
      statistics_->decode.stalls[3].SetThreshold(StallThresholdMs());
      statistics_->decode.stalls[3].OnFrame();
    }
  }
  if (!low_latency_ && output_rate_cap_ >= 0) {
    if (output_rate_cap_period_s_ > 0 &&
        SteadyMs() - first_frame_time_ms_.load() >
            int64_t{output_rate_cap_period_s_} * 1000) {
      output_rate_cap_ = -1;
    } else if (rate_limiter_.ShouldDrop(SteadyNs(), output_rate_cap_)) {
      return kDecodeNoPicture;
    }
  }
  if (info.drop_after_decode)
    return kDecodeNoPicture;
  if (statistics_) {
    statistics_->decode.output_pixel_format = frame->pixel_format();
    statistics_->decode.output_memory_type = frame->memory_type();
  }
  const int64_t now_ns = SteadyNs();
  frame->set_side_data(vDEC, static_cast<uint64_t>(now_ns));
  uint64_t decode_begin_ns = 0;
  if (frame->find_side_data(vdec, &decode_begin_ns) && statistics_) {
    statistics_->decode.decode_duration_ms.Add(vdn::RoundedMs(
        (now_ns - static_cast<int64_t>(decode_begin_ns)) / 1000));
  }
  output_lock.unlock();
  NBROutputPort* port = first_output_port();
  if (!port)
    return 0;
  const int64_t push_begin_us = SteadyUs();
  std::unique_ptr<NBRBuffer> out(std::move(frame));
  port->push(out);
  if (statistics_) {
    const int64_t pushed_us = SteadyUs();
    statistics_->decode.push_duration_ms.Add(
        vdn::RoundedMs(pushed_us - push_begin_us));
    // The post-decode elapse: what the picture cost after the decoder,
    // its bookkeeping and the push on to the render side (ms, rounded).
    if (statistics_->windows[kPostDecodeElapseWindow]) {
      statistics_->windows[kPostDecodeElapseWindow]->Add(
          vdn::RoundedMs(pushed_us - record.output_us));
    }
  }
  return 0;
}

void NBRVideoDecodeNode::on_decode_error(int32_t code) {
  std::lock_guard<std::mutex> lock(error_mutex_);
  RTC_LOG_M(LM_VIDEO, LS_ERROR) << "decode failed with code: " << code;
  switch (code) {
    case 2001:
    case 2006:
    case 2010:
      request_key_frame();
      break;
    case 2003:
    case 2004:
    case 2005:
    case 2009:
    case 2015:
      reinit_pending_ = true;
      break;
    case 2016:
      SendTimeEvent(3011);
      break;
    case 2017:
      SendTimeEvent(3012);
      break;
    case 2018:
      overloaded_ = true;
      reinit_pending_ = true;
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "decoder throw overload error, thus restart.";
      break;
    default:
      break;
  }
  report_error(code);
}

// ---------------------------------------------------------------------------
// Decoder choice and restart

int32_t NBRVideoDecodeNode::decoder_threads(uint8_t codec_type) const {
  std::optional<int32_t> value;
  if (recv_settings_) {
    const auto& config = recv_settings_->decode;
    if (codec_type == vdn::kH264)
      value = config.h264_threads;
    else if (codec_type == vdn::kVexoVC1)
      value = config.vexovc1_threads;
    else if (codec_type == vdn::kVexoVC1Scc)
      value = config.vexovc1scc_threads;
  }
  const int32_t threads = value.value_or(1);
  return std::clamp(threads, 1, 8);
}

bool NBRVideoDecodeNode::HardwarePermitted(uint8_t codec) const {
  if (!recv_settings_)
    return true;
  const auto& config = recv_settings_->decode;
  if (codec == vdn::kH264) {
    if (config.h264_forced_hardware)
      return *config.h264_forced_hardware;
    const bool switched = (recv_settings_->codec_switch.load() & 1) != 0;
    const bool permitted =
        switched ? config.h264_hw_permission_codec_switch.value_or(true)
                 : config.h264_hw_permission.value_or(true);
    return permitted && !refresh_flag_;
  }
  if (config.vexovc1_forced_hardware)
    return *config.vexovc1_forced_hardware;
  return config.vexovc1_hw_permission.value_or(true) && !refresh_flag_;
}

void NBRVideoDecodeNode::EnsureFactory(const char* log_text) {
  if (!decoder_factory_) {
    decoder_factory_ = std::make_shared<NBRVideoDecoderFactory>();
    if (receive_context_ && receive_context_->native_handle) {
      RTC_LOG_M(LM_VIDEO, LS_INFO)
          << log_text << " video_hw_context:"
          << (global_context_ ? global_context_->video_hw_context.get()
                              : nullptr);
      // The engine's device context is of the media engine's own kind; the
      // decoders of this platform take none.
      decoder_factory_->set_hardware_context(nullptr);
    }
  }
  bool option = true;
  if (recv_settings_) {
    const auto& config = recv_settings_->decode;
    if (config.hw_option_first)
      option = *config.hw_option_first;
    else if (config.hw_option_second)
      option = *config.hw_option_second;
  }
  decoder_factory_->set_hardware_option(option);
}

bool NBRVideoDecodeNode::is_codec_supported(uint32_t config) {
  const uint8_t codec = vdn::Codec(config);
  const bool hardware_permitted = HardwarePermitted(codec);
  EnsureFactory("is_codec_supported set_hardware_context");
  if (!decoder_factory_->match(config))
    return false;
  const uint8_t impl = vdn::Implementation(config);
  switch (codec) {
    case vdn::kH264:
      if (impl != vdn::kHardware)
        return true;
      if (hardware_permitted)
        return true;
      if (decoder_factory_->match(vdn::Word(
              codec, vdn::kSoftware, vdn::Profile(config), vdn::kEngineAny))) {
        return false;
      }
      RTC_LOG_M(LM_VIDEO, LS_ERROR)
          << "apple sw dec is not supported, force enable hw dec";
      return true;
    case vdn::kVexoVC1: {
      if (impl == vdn::kHardware)
        return hardware_permitted;
      const bool own = decoder_factory_->match(vdn::kOwnVexoVC1Config);
      const bool ffmpeg = decoder_factory_->match(vdn::kFFmpegVexoVC1Config);
      if (!own && !ffmpeg)
        return false;
      if (own != ffmpeg)
        return true;
      const uint8_t engine = vdn::Engine(config);
      const bool ffmpeg_on =
          recv_settings_
              ? recv_settings_->decode.vexovc1_ffmpeg_decoding.value_or(true)
              : true;
      const bool own_on =
          recv_settings_
              ? recv_settings_->decode.vexovc1_own_sw_decoder.value_or(true)
              : true;
      if (engine == vdn::kEngineAny)
        return true;
      if (engine == vdn::kEngineFFmpeg)
        return ffmpeg_on;
      if (engine == vdn::kEngineOwnVexoVC1)
        return own_on || !ffmpeg_on;
      return false;
    }
    case vdn::kVexoVC1Scc:
      return impl == vdn::kSoftware;
    default:
      return false;
  }
}

int32_t NBRVideoDecodeNode::reset_decoder(uint32_t config) {
  RTC_LOG_M(LM_VIDEO, LS_INFO)
      << "decoder enable native handle ?"
      << (receive_context_ && receive_context_->native_handle)
      << " implementation_type: "
      << static_cast<int>(vdn::Implementation(codec_config_));
  EnsureFactory("reset_decoder set_hardware_context");
  std::unique_ptr<NBRVideoDecoder> created = decoder_factory_->create(config);
  if (decoder_) {
    decoder_->release();
    decoder_.reset();
  }
  decoder_ = std::move(created);
  if (!decoder_) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "err to create decoder";
    return kDecodeCreateFailed;
  }
  const NBRVideoRecvSettings::Decode* settings =
      recv_settings_ ? &recv_settings_->decode : nullptr;
  if (settings && settings->bframe_check)
    decoder_->hook1(0);
  decoder_->hook2(settings ? settings->hook2_value.value_or(false) : false);
  decoder_->hook3(settings ? settings->hook3_value.value_or(false) : false);
  if (vdn::Implementation(config) == vdn::kSoftware)
    SendTimeEvent(3010);
  const int32_t threads = decoder_threads(vdn::Codec(codec_config_));
  RTC_LOG_M(LM_VIDEO, LS_WARNING) << "decoder use " << threads << " threads";
  decoder_settings_.thread_count = threads;
  if (settings && vdn::Codec(config) == vdn::kH264)
    decoder_settings_.disable_hw_d3dx = settings->disable_hw_d3dx;
  else if (settings && vdn::Codec(config) == vdn::kVexoVC1)
    decoder_settings_.disable_hw_d3dx = settings->disable_vexovc1_hw_d3dx;
  decoder_settings_.low_latency = low_latency_;
  const int32_t result = decoder_->init(decoder_settings_);
  if (settings && settings->idle_sleep_ms != 0)
    idle_sleep_ms_ = static_cast<int32_t>(settings->idle_sleep_ms);
  if (result != 0) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR) << "err to init decoder: " << result;
    return result;
  }
  codec_config_ = config;
  decoder_info_ = decoder_->info();
  reorder_hint_ = decoder_info_.reorder_hint;
  decoder_init_time_ms_ = decoder_->init_time_ms();
  decoder_->register_callback(this);
  RTC_LOG_M(LM_VIDEO, LS_WARNING)
      << node_name_ << ": reset " << VideoCodecConfigToString(config)
      << " decoder successed, using implemenation: "
      << decoder_info_.implementation_name
      << " disable_hw_d3dx: " << decoder_settings_.disable_hw_d3dx;
  if (statistics_) {
    std::lock_guard<std::mutex> lock(statistics_->decode.text_mutex);
    statistics_->decode.implementation_name = decoder_info_.implementation_name;
    statistics_->decode.codec_name = VideoCodecConfigName(config);
    statistics_->decoder_name = decoder_info_.implementation_name;
  }
  if (statistics_)
    statistics_->decode.decoder_config = config;
  if (receive_context_)
    receive_context_->decoder_config = config;
  {
    std::lock_guard<std::mutex> lock(records_mutex_);
    frame_record_.clear();
  }
  std::lock_guard<std::mutex> lock(output_mutex_);
  reorder_mode_ = 0;
  return 0;
}

int32_t NBRVideoDecodeNode::init_decoder(uint32_t config) {
  uint8_t codec = vdn::Codec(config);
  uint8_t impl = vdn::Implementation(config);
  uint8_t profile = vdn::Profile(config);
  uint8_t engine = vdn::Engine(config);
  if (codec == 2)
    codec = vdn::kH264;
  if (impl == 0)
    impl = vdn::kHardware;
  if (profile == 0)
    profile = 2;
  if (engine == 0)
    engine = vdn::kEngineAny;
  config = vdn::Word(codec, impl, profile, engine);
  const NBRVideoRecvSettings::Decode* settings =
      recv_settings_ ? &recv_settings_->decode : nullptr;
  if (codec == vdn::kH264 && settings && settings->h264_forced_hardware) {
    const bool hw = *settings->h264_forced_hardware;
    RTC_LOG_M(LM_VIDEO, LS_INFO) << (hw ? "force use h264 kHardware dec"
                                        : "force use h264 kSoftware dec");
    config = (config & 0xffff00ffu) |
             (uint32_t{hw ? vdn::kHardware : vdn::kSoftware} << 8);
  } else if (codec == vdn::kVexoVC1) {
    if (impl == vdn::kSoftware &&
        (engine == vdn::kEngineAny || engine == vdn::kEngineOwnVexoVC1)) {
      config = vdn::kOwnVexoVC1Config;
    }
    if (settings && settings->vexovc1_forced_hardware) {
      const bool hw = *settings->vexovc1_forced_hardware;
      RTC_LOG_M(LM_VIDEO, LS_INFO) << (hw ? "force use vexovc1 kHardware dec"
                                          : "force use vexovc1 kSoftware dec");
      config = (config & 0xffff00ffu) |
               (uint32_t{hw ? vdn::kHardware : vdn::kSoftware} << 8);
      // Software forced onto a request for any engine means the system's
      // own decoder, as a software request does above.
      if (!hw && (vdn::Engine(config) == vdn::kEngineAny ||
                  vdn::Engine(config) == vdn::kEngineOwnVexoVC1)) {
        config = vdn::kOwnVexoVC1Config;
      }
    }
  }
  if (is_codec_supported(config)) {
    const int32_t result = reset_decoder(config);
    if (result == 0)
      return 0;
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "init << " << VideoCodecConfigToString(config)
        << " << failed with code: " << result;
  }
  impl = vdn::Implementation(config);
  engine = vdn::Engine(config);
  uint32_t fallback = config;
  auto with = [](uint32_t c, uint8_t new_impl, uint8_t new_engine) {
    return vdn::Word(vdn::Codec(c), new_impl, vdn::Profile(c), new_engine);
  };
  if (vdn::Codec(config) == vdn::kVexoVC1) {
    if (impl == vdn::kHardware) {
      // Software with any engine, which for VexoVC1 is the own decoder.
      fallback = vdn::kOwnVexoVC1Config;
    } else if (impl == vdn::kSoftware && (engine == vdn::kEngineAny ||
                                          engine == vdn::kEngineOwnVexoVC1)) {
      fallback = with(config, vdn::kSoftware, vdn::kEngineFFmpeg);
    } else {
      fallback = with(config, vdn::kHardware, engine);
    }
  } else if (impl == vdn::kHardware) {
    fallback = with(config, vdn::kSoftware, vdn::kEngineAny);
  } else {
    fallback = with(config, vdn::kHardware, engine);
  }
  if (is_codec_supported(fallback)) {
    const int32_t result = reset_decoder(fallback);
    if (result == 0)
      return 0;
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "init " << VideoCodecConfigToString(fallback)
        << " failed with code: " << result;
    return result;
  }
  RTC_LOG_M(LM_VIDEO, LS_ERROR)
      << "decoder not suppored: " << VideoCodecConfigName(fallback);
  return kDecodeUnsupportedConfig;
}

int32_t NBRVideoDecodeNode::restart_if_pending(const NBRBuffer* unit) {
  if (!reinit_pending_)
    return 0;
  if (!unit || unit->kind() != kEncodedVideo)
    return kDecodeUnusableUnit;
  const NBREncodedVideoInfo* info = unit->encoded_video_info();
  if (info->picture_type != 1) {
    request_key_frame();
    return kDecodeUnusableUnit;
  }
  const int64_t decoded =
      statistics_ ? statistics_->decode.decoded_pictures.load() : 0;
  uint8_t impl = vdn::kSoftware;
  if (recv_settings_ && recv_settings_->decode.keep_hardware_on_restart &&
      decoder_info_.is_hardware && decoded > 200) {
    impl = vdn::kHardware;
  }
  if (overloaded_) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "restart decoder for decoder in overloaded.";
    impl = vdn::kHardware;
  }
  if (recv_settings_ && recv_settings_->decode.change_codec.value_or(false) &&
      (recv_settings_->codec_switch.load() & 1) != 0 &&
      vdn::Codec(codec_config_) == vdn::kVexoVC1 &&
      info->codec_type == vdn::kVexoVC1 && impl == vdn::kSoftware) {
    RTC_LOG_M(LM_VIDEO, LS_WARNING)
        << "notify the peer to change codec to H.264";
    send_change_codec();
  }
  const int32_t result = init_decoder(vdn::Word(
      info->codec_type, impl, vdn::Profile(codec_config_), vdn::kEngineAny));
  if (result != 0)
    return result;
  overloaded_ = false;
  reinit_pending_ = false;
  return 0;
}

int32_t NBRVideoDecodeNode::switch_codec_if_changed(const NBRBuffer* unit) {
  const NBREncodedVideoInfo* info = unit->encoded_video_info();
  const uint8_t node_codec = vdn::Codec(codec_config_);
  if (info->codec_type == node_codec &&
      !(refresh_flag_ && decoder_info_.is_hardware)) {
    return 0;
  }
  uint8_t impl = vdn::Implementation(codec_config_);
  if (refresh_flag_ && impl == vdn::kHardware &&
      (node_codec == vdn::kH264 || node_codec == vdn::kVexoVC1)) {
    impl = vdn::kSoftware;
  }
  return init_decoder(vdn::Word(info->codec_type, impl,
                                vdn::Profile(codec_config_), vdn::kEngineAny));
}

int32_t NBRVideoDecodeNode::try_hardware_upgrade(const NBRBuffer* unit) {
  if (hardware_start_delay_ms_ > 0) {
    if (hardware_upgrade_tried_)
      return 0;
    if (SteadyMs() - first_frame_time_ms_.load() < hardware_start_delay_ms_)
      return 0;
  }
  const NBREncodedVideoInfo* info = unit->encoded_video_info();
  if (info->picture_type != 1 || decoder_info_.is_hardware || !decoder_)
    return 0;
  const uint32_t min_dimension =
      recv_settings_ ? recv_settings_->decode.hw_min_dimension : 64;
  if (info->width <= static_cast<int32_t>(min_dimension) ||
      info->height <= static_cast<int32_t>(min_dimension)) {
    return 0;
  }
  const float ratio =
      static_cast<float>(info->width) / static_cast<float>(info->height);
  const float max_ratio =
      recv_settings_ ? recv_settings_->decode.hw_max_aspect_ratio : 0.f;
  const float min_ratio =
      recv_settings_ ? recv_settings_->decode.hw_min_aspect_ratio : 0.f;
  if ((max_ratio > 0.f && ratio > max_ratio) ||
      (min_ratio > 0.f && ratio < min_ratio)) {
    return 0;
  }
  hardware_upgrade_tried_ = true;
  const uint32_t config =
      vdn::Word(vdn::Codec(codec_config_), vdn::kHardware,
                vdn::Profile(codec_config_), vdn::kEngineAny);
  if (!is_codec_supported(config))
    return 0;
  return init_decoder(config);
}

int32_t NBRVideoDecodeNode::check_hardware_size(const NBRBuffer* unit) {
  const NBREncodedVideoInfo* info = unit->encoded_video_info();
  if (info->picture_type != 1 || !decoder_info_.is_hardware)
    return 0;
  const uint32_t min_dimension =
      recv_settings_ ? recv_settings_->decode.hw_min_dimension : 64;
  const float max_ratio =
      recv_settings_ ? recv_settings_->decode.hw_max_aspect_ratio : 0.f;
  const float min_ratio =
      recv_settings_ ? recv_settings_->decode.hw_min_aspect_ratio : 0.f;
  const float ratio = info->height > 0 ? static_cast<float>(info->width) /
                                             static_cast<float>(info->height)
                                       : 0.f;
  if (info->width < static_cast<int32_t>(min_dimension) ||
      info->height < static_cast<int32_t>(min_dimension) ||
      (max_ratio > 0.f && max_ratio < ratio) ||
      (min_ratio > 0.f && min_ratio > ratio)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "width: " << info->width << ", height: " << info->height
        << ", min dimension: " << min_dimension << ", aspect ratio: " << ratio
        << ", max aspect ratio: " << max_ratio << " reset to soft decoder";
    return init_decoder(vdn::Word(vdn::Codec(codec_config_), vdn::kSoftware,
                                  vdn::Profile(codec_config_),
                                  vdn::kEngineAny));
  }
  return 0;
}

void NBRVideoDecodeNode::send_change_codec() {
  NBRVideoChangeCodecValue value;
  NBRMessage message;
  MakeReliableMessageNodeMessage(&message, &value, pipeline_id_, this, 3015);
  send_message(message);
  RTC_LOG_M(LM_VIDEO, LS_INFO) << "decode node send the change codec message.";
}

}  // namespace nbr
