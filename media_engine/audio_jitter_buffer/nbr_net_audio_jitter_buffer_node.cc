#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <utility>

#include "base/media/nbr_latency_probe.h"
#include "base/rtc/logging.h"
#include "media_engine/audio_jitter_buffer/audio_payload_inspector.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_extension_type.h"

namespace nbr {

namespace nbr_net_audio_jitter_buffer_node {

// RTP timestamp a is newer than b (wrap-aware).
bool TsNewer(uint32_t a, uint32_t b) {
  const uint32_t d = a - b;
  return d != 0 && d < 0x80000000u;
}

bool SeqNewer(uint16_t a, uint16_t b) {
  const uint16_t d = static_cast<uint16_t>(a - b);
  if (d == 0x8000)
    return a > b;
  return d != 0 && d < 0x8000;
}

AudioCodecShape Shape(const AudioCodecInfo& info) {
  AudioCodecShape shape;
  shape.codec_id = info.codec_id;
  shape.sample_rate_hz = info.sample_rate;
  shape.channels = info.channels;
  return shape;
}

}  // namespace nbr_net_audio_jitter_buffer_node

namespace ajbn = nbr_net_audio_jitter_buffer_node;

NBRNetAudioJitterBufferNode::NBRNetAudioJitterBufferNode(
    const AudioJitterBufferConfig* config,
    NbrClock* clock,
    NBRNodeFactory* factory)
    : NBRNode(factory), clock_(clock ? clock : &steady_clock_) {
  if (config)
    config_ = *config;
  pipeline_id_ = config_.pipeline_id;
  last_sync_publication_ms_ = NowMs();
  // The estimator reads the node's clock, which outlives the node.
  remote_ntp_estimator_ = std::make_unique<NBRRemoteNtpTimeEstimator>(
      std::shared_ptr<NbrClock>(clock_, [](NbrClock*) {}));
}

NBRNetAudioJitterBufferNode::~NBRNetAudioJitterBufferNode() {
  // The delay manager reads the peak detector; the packets' stopwatches
  // read the tick timer.
  delay_manager_.reset();
  packet_buffer_.reset();
}

int64_t NBRNetAudioJitterBufferNode::NowMs() const {
  return clock_->NowNs() / 1000000;
}

int32_t NBRNetAudioJitterBufferNode::on_state_change(int32_t from, int32_t to) {
  return OnStateChange(from, to);
}

int32_t NBRNetAudioJitterBufferNode::on_push(
    NBRInputPort* port,
    std::unique_ptr<NBRBuffer>& buffer) {
  return OnPush(port, std::move(buffer));
}

int32_t NBRNetAudioJitterBufferNode::on_push_batch(NBRInputPort* port,
                                                   NBRBufferBatch& batch) {
  return OnPushList(port, batch);
}

int32_t NBRNetAudioJitterBufferNode::on_pull(NBROutputPort* port,
                                             std::unique_ptr<NBRBuffer>& out,
                                             const NBRPullRequest& request) {
  const auto* pull =
      dynamic_cast<const NBRAudioJitterBufferPullRequest*>(&request);
  if (!pull) {
    // A pull without the decoder's state cannot be decided.
    if (foreign_pulls_.fetch_add(1) % 300 == 0) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "audio jitter buffer pulled without an audio pull request";
    }
    return kDropped;
  }
  std::unique_ptr<NBRBuffer> got;
  const int32_t result = GetAudio(port, &got, &pull->decoder);
  pull->status = static_cast<uint32_t>(pull->decoder.operation);
  SendPendingNackMessage();
  if (got)
    out = std::move(got);
  return result;
}

int32_t NBRNetAudioJitterBufferNode::OnStateChange(int32_t from, int32_t to) {
  // Subscriptions are made outside the node mutex: the message manager
  // holds its own lock while it calls the node's message hook, which takes
  // the node mutex.
  if (to == kNull)
    unsubscribe(NBRMessageFilter(11));
  if (from == kNull && to == kReady) {
    Subscribe(7, true);
    Subscribe(1017, true);
    Subscribe(1027, true);
    // A configuration update waits here for the next push; a newer one
    // replaces it, so a burst is applied once.
    set_input_queue(std::make_unique<NBRPacketQueue>(1, kQueueDropOldest));
    Subscribe(11, false);
    Subscribe(1016, false);
    Subscribe(4000, false);
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (from == kNull && to == kReady) {
    if (!Configure()) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "NBRNetAudioJitterBufferNode state changed form NULL to Ready "
             "Failed";
      return 1;
    }
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "NBRNetAudioJitterBufferNode state changed form NULL to Ready "
           "Sucesses";
    return 0;
  }
  if (from == kPlaying && to == kPaused) {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "NBRNetAudioJitterBufferNode state changed form Playing to Pause";
  }
  return 0;
}

void NBRNetAudioJitterBufferNode::Subscribe(int32_t type, bool with_pipeline) {
  NBRMessageFilter filter(type);
  if (with_pipeline) {
    if (pipeline()) {
      filter.add(kFieldPipelineId,
                 NbrMessageValue::FromUint32(
                     static_cast<uint32_t>(pipeline()->pipeline_id())));
    } else {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "handler(" << name()
          << ") message_filter subscribe not find subpipelind!";
    }
  }
  const int32_t result = subscribe(filter);
  if (result != 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "handler(" << name()
        << ") message_filter subscribe error, msg_type:" << type
        << ", ret:" << result;
  }
}

bool NBRNetAudioJitterBufferNode::Configure() {
  stall_active_ = false;
  last_extracted_not_speech_ = false;
  not_playing_pulls_ = 0;

  global_context_ = NodePipelineContext(this);
  if (global_context_) {
    const int32_t id = static_cast<int32_t>(pipeline_id_);
    recv_context_ = global_context_->find_audio_recv_subpipeline_context(id);
    jitter_stats_ = global_context_->find_audio_jitter_buffer_statistics(id);
    network_stats_ = global_context_->find_network_statistics(pipeline_id_);
    track_context_ =
        global_context_->find_transport_track_context(pipeline_id_);
  }
  if (!recv_context_ || !jitter_stats_) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "NBRNetAudioJitterBufferNode get global context address failed";
    return false;
  }

  samples_per_10ms_ = static_cast<uint64_t>(sample_rate_) * 10 / 1000;
  decoder_frame_samples_ = 2 * samples_per_10ms_;

  // Components read the tick timer; destroy them before replacing it.
  delay_manager_.reset();
  packet_buffer_.reset();
  peak_detector_.reset();
  multi_peak_detector_.reset();
  time_scale_countdown_.reset();
  nack_stopwatch_.reset();
  since_extraction_.reset();
  nack_tracker_.reset();
  nack_enabled_ = false;

  // The record's fields from the engine parameters.
  const NBRGlobalConfig& engine = global_context_->config();
  const uint32_t keep_pipeline = pipeline_id_;
  const bool screen = config_.is_screen_audio;
  config_ = engine.audio_jitter_buffer;
  config_.pipeline_id = keep_pipeline;
  config_.is_screen_audio = screen;
  low_latency_ = global_context_->channel_profile() == 4;
  enable_sr_sync_monitor_ = engine.enable_sr_sync_monitor != 0;
  int32_t min_delay = engine.audio_min_delay_ms;
  if (engine.jb_min_delay_ms >= 0)
    min_delay = engine.jb_min_delay_ms;
  if (screen)
    min_delay = engine.jb_screen_audio_min_delay_ms;
  config_.min_delay_ms = static_cast<uint32_t>(std::max(min_delay, 0));
  config_.max_delay_ms = static_cast<uint32_t>(engine.audio_max_delay_ms);
  if (global_context_->screen_cast_p2p() && global_context_->p2p_connected()) {
    config_.max_delay_ms = 800;
    config_.min_declined_interval_ms = 800;
  }
  min_delay_forced_by_sdk_ = false;
  const int32_t sdk_min = global_context_->min_jb_ms_by_sdk();
  if (sdk_min > static_cast<int32_t>(config_.min_delay_ms)) {
    min_delay_forced_by_sdk_ = true;
    config_.min_delay_ms = static_cast<uint32_t>(sdk_min);
    config_.max_delay_ms =
        static_cast<uint32_t>(sdk_min + engine.audio_max_delay_ms);
    config_.max_packets_in_buffer = config_.max_delay_ms / 20 + 2000;
  }
  if (config_.max_span_delay_ms > 0) {
    config_.max_span_delay_ms = std::max<int32_t>(
        config_.max_span_delay_ms,
        static_cast<int32_t>(config_.max_packets_in_buffer) * 20);
  }
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "NBRNetAudioJitterBufferNode config, min delay: "
      << config_.min_delay_ms << ", max delay: " << config_.max_delay_ms
      << ", buffer level: " << config_.buffer_level
      << ", max packets in buffer: " << config_.max_packets_in_buffer
      << ", enable_multi_check_peak: " << config_.enable_multi_check_peak
      << ", min_time_scale_interval: " << min_time_scale_interval_
      << ", buffer_level_range: " << config_.buffer_level_range
      << ", enable_adapt_scale: " << config_.enable_adapt_scale
      << ", enable_sr_sync_monitor: " << enable_sr_sync_monitor_
      << " nack_threshold_packets: " << config_.nack_threshold_packets
      << " max_nack_request_times: " << config_.max_nack_request_times
      << " is screen audio : " << config_.is_screen_audio
      << " enable_jb_hold_in_dtx: " << config_.enable_jb_hold_in_dtx
      << " force_play_threshold_ms: " << config_.force_play_threshold_ms
      << " max_span_delay_ms:" << config_.max_span_delay_ms;

  tick_timer_ =
      std::make_unique<PlayoutTickTimer>(clock_, 10, config_.steady_tick_clock);
  nack_stopwatch_ = std::make_unique<TickStopwatch>(*tick_timer_);
  since_extraction_ = std::make_unique<TickStopwatch>(*tick_timer_);
  local_mute_stopwatch_.reset();

  peak_detector_.reset();
  multi_peak_detector_.reset();
  PeakDetectorInterface* detector = nullptr;
  if (config_.enable_multi_check_peak) {
    multi_peak_detector_ = std::make_unique<MultiLevelPeakDetector>(
        *tick_timer_, config_.jb_peak_ignore_reordered, config_);
    detector = multi_peak_detector_.get();
  } else {
    peak_detector_ = std::make_unique<DelayPeakDetector>(
        *tick_timer_, config_.jb_peak_ignore_reordered, config_);
    detector = peak_detector_.get();
  }
  delay_manager_ = std::make_unique<DelayManager>(
      config_.max_packets_in_buffer, static_cast<int32_t>(config_.min_delay_ms),
      detector, *tick_timer_, config_);
  delay_manager_->SetMaximumDelay(static_cast<int32_t>(config_.max_delay_ms));
  smoother_ = std::make_unique<BufferLevelSmoother>(config_);
  packet_buffer_ = std::make_unique<AudioPacketBuffer>(
      config_.max_packets_in_buffer, *tick_timer_, config_.jb_rm_duplicates,
      config_.max_span_delay_ms);
  time_scale_countdown_ = std::make_unique<TickCountdown>(
      *tick_timer_, static_cast<uint64_t>(min_time_scale_interval_ + 1));

  EnableNack(config_.max_nack_list_size);
  frame_decryptor_ = nullptr;

  // The decoders the description negotiated, by payload type: a packet of
  // a payload type outside this map is refused.
  {
    std::lock_guard<std::mutex> decoder_lock(recv_context_->decoder_mutex);
    for (const auto& entry : recv_context_->decoder_table)
      AddNegotiatedDecoder(entry.first, entry.second);
  }

  first_packet_pending_ = true;
  has_extracted_once_ = false;
  pull_counter_ = 0;
  flush_pending_ = false;
  neteq_stats_ = std::make_unique<NetEqStats>();

  if (remote_ntp_estimator_) {
    remote_ntp_estimator_->use_filtered_offset =
        engine.use_stable_remote_ntp_offset != 0;
    remote_ntp_estimator_->SetFilterUpdateIntervalMs(
        engine.remote_ntp_sync_duration);
  }
  InstallNackCallbacks();
  return true;
}

void NBRNetAudioJitterBufferNode::InstallNackCallbacks() {
  if (!nack_tracker_ || !network_stats_)
    return;
  NBRNetworkStatistics* stats = network_stats_;
  nack_tracker_->SetArrivedCallback(
      [stats](int64_t& delay_ms, int32_t& retries, int32_t& redundant,
              int32_t& requested, int32_t& abandoned) {
        stats->UpdateRetransmission(
            [&](NBRNetworkStatistics::RetransmissionStats& r) {
              r.arrived += 1;
              r.delay_sum_ms += delay_ms;
              r.delay_samples += 1;
              size_t bucket = 0;
              for (int64_t edge = 20; bucket < 7 && delay_ms >= edge; edge *= 2)
                ++bucket;
              r.delay_histogram[bucket] += 1;
              r.requested_packets = requested;
              r.redundant_retransmissions = redundant;
              const int64_t milli_retries =
                  static_cast<int64_t>(retries) * 1000;
              r.retries_sum += milli_retries;
              r.retries_samples += 1;
              r.retries_max = std::max(r.retries_max, milli_retries);
              r.abandoned_packets = abandoned;
              r.count += 1;
            });
      });
  nack_tracker_->SetLateCallback([stats](int64_t& delay_ms) {
    stats->UpdateRetransmission(
        [&](NBRNetworkStatistics::RetransmissionStats& r) {
          r.late_delay_sum_ms += delay_ms;
          r.late += 1;
        });
  });
}

void NBRNetAudioJitterBufferNode::EnableNack(uint64_t max_list_size) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!nack_enabled_) {
    nack_tracker_ = NackTracker::Create(config_.nack_threshold_packets,
                                        config_.max_nack_request_times, clock_);
    nack_enabled_ = nack_tracker_ != nullptr;
    if (nack_tracker_)
      nack_tracker_->UpdateSampleRate(sample_rate_);
  }
  if (nack_tracker_)
    nack_tracker_->SetMaxNackListSize(max_list_size);
}

void NBRNetAudioJitterBufferNode::DisableNack() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  nack_tracker_.reset();
  nack_enabled_ = false;
}

void NBRNetAudioJitterBufferNode::SetNackMode(bool enable,
                                              uint64_t max_list_size) {
  if (enable)
    EnableNack(max_list_size);
  else
    DisableNack();
}

void NBRNetAudioJitterBufferNode::SetNackListCallback(
    NackListCallback callback) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  nack_callback_ = std::move(callback);
}

void NBRNetAudioJitterBufferNode::FlushBuffers() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (packet_buffer_)
    packet_buffer_->Flush(true);
}

void NBRNetAudioJitterBufferNode::RegisterEmptyPacket() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (delay_manager_)
    delay_manager_->SkipSequenceNumber();
}

uint64_t NBRNetAudioJitterBufferNode::PacketCount() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return packet_buffer_ ? packet_buffer_->PacketCount() : 0;
}

int32_t NBRNetAudioJitterBufferNode::GetCodecInfo(uint8_t payload_type,
                                                  AudioCodecInfo* out) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = codec_map_.find(payload_type);
  if (it == codec_map_.end())
    return -1;
  if (out)
    *out = it->second;
  return 0;
}

void NBRNetAudioJitterBufferNode::RegisterCodec(uint8_t payload_type,
                                                const AudioCodecInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  codec_map_[payload_type] = info;
}

int32_t NBRNetAudioJitterBufferNode::CheckPayloadTypes(
    const AudioPacketBuffer::PacketList& packets) const {
  for (const AudioPacket& packet : packets) {
    if (codec_map_.find(packet.payload_type) == codec_map_.end()) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "CheckPayloadTypes: unknown RTP payload type "
          << static_cast<int>(packet.payload_type);
      return -1;
    }
  }
  return 0;
}

void NBRNetAudioJitterBufferNode::SetSampleRate(int32_t hz) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  SetSampleRateLocked(hz);
}

void NBRNetAudioJitterBufferNode::SetSampleRateLocked(int32_t hz) {
  RTC_LOG_M(LM_NETWORK, LS_VERBOSE) << "SetSampleRate: " << hz;
  sample_rate_ = hz;
  samples_per_10ms_ = static_cast<uint64_t>(std::max(hz, 0)) * 10 / 1000;
  decoder_frame_samples_ = 2 * samples_per_10ms_;
}

int32_t NBRNetAudioJitterBufferNode::SampleRate() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return sample_rate_;
}

AudioJitterBufferConfig NBRNetAudioJitterBufferNode::config() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return config_;
}

uint32_t NBRNetAudioJitterBufferNode::playout_timestamp() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return playout_timestamp_;
}

int32_t NBRNetAudioJitterBufferNode::last_operation() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return last_operation_;
}

bool NBRNetAudioJitterBufferNode::nack_enabled() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return nack_enabled_;
}

double NBRNetAudioJitterBufferNode::seq_step_ratio() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return seq_step_ratio_;
}

// ---------------------------------------------------------------------------
// Input side.

int32_t NBRNetAudioJitterBufferNode::OnPush(NBRInputPort* port,
                                            std::unique_ptr<NBRBuffer> buffer) {
  NBRBufferBatch list;
  list.push_back(std::move(buffer));
  return OnPushList(port, list);
}

int32_t NBRNetAudioJitterBufferNode::OnPushList(NBRInputPort*,
                                                NBRBufferBatch& list) {
  if (!Playing()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! state is not playing! not process input packet";
    return kDropped;
  }
  if (config().enable_jb_hold_in_dtx)
    EstimateSeqStepRatio(list);
  // A dropped packet does not stop the rest of the list: each is its own
  // datagram. The first error is reported.
  int32_t first_error = 0;
  size_t index = 0;
  const size_t total = list.size();
  for (auto& buffer : list) {
    ++index;
    const int32_t result = ProcessPacket(std::move(buffer));
    if (result == 0)
      continue;
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! process push buffer once fail!"
        << " push_num: " << index << ", total: " << total;
    if (!Playing())
      return result;
    if (first_error == 0)
      first_error = result;
  }
  list.clear();
  return first_error;
}

void NBRNetAudioJitterBufferNode::EstimateSeqStepRatio(
    const NBRBufferBatch& list) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  seq_step_ratio_ = 0;
  if (list.size() < 2)
    return;
  const NBRRtpPacketInfo* newest = nullptr;
  const NBRRtpPacketInfo* oldest = nullptr;
  for (const auto& buffer : list) {
    if (!buffer || buffer->kind() != 5 || !buffer->packet_info())
      continue;
    const NBRRtpPacketInfo* info = buffer->packet_info();
    if (!newest ||
        ajbn::SeqNewer(info->sequence_number, newest->sequence_number))
      newest = info;
    if (!oldest ||
        ajbn::SeqNewer(oldest->sequence_number, info->sequence_number))
      oldest = info;
  }
  if (!newest || !oldest)
    return;
  const uint32_t ts_step = newest->timestamp - oldest->timestamp;
  const uint16_t seq_step =
      static_cast<uint16_t>(newest->sequence_number - oldest->sequence_number);
  if (ts_step >= 1 && ts_step <= 1919999 && seq_step >= 1 && seq_step <= 99 &&
      packet_length_samples_ > 0) {
    seq_step_ratio_ = static_cast<double>(ts_step) / seq_step /
                      static_cast<double>(packet_length_samples_);
  }
}

int32_t NBRNetAudioJitterBufferNode::ProcessPacket(
    std::unique_ptr<NBRBuffer> buffer) {
  if (!Playing()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! state is not playing! not process input packet";
    return kDropped;
  }
  if (!buffer || buffer->kind() != 5 || !buffer->packet_info()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! input buffer is not an RTP packet";
    return kDropped;
  }
  int32_t arrival_kind =
      static_cast<int32_t>(buffer->packet_info()->packet_type);
  const int64_t arrival_ns = buffer->packet_info()->arrival_time_ns;
  NBRNetRtpPacket packet(std::move(buffer));
  if (!packet.valid())
    return kDropped;
  RtpHeaderRecord header;
  packet.GetHeader(&header);

  const int64_t now = NowMs();
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (jitter_stats_ && network_stats_) {
      jitter_stats_->time_window_loss.Update(
          network_stats_->rtt_ms, header.sequence_number, header.timestamp,
          sample_rate_ / 1000, now);
      const int32_t wait =
          static_cast<int32_t>(config_.residual_loss_min_wait_ms);
      network_stats_->residual_loss_media.UpdateWait(network_stats_->rtt_ms,
                                                     wait);
      network_stats_->residual_loss_without_fec.UpdateWait(
          network_stats_->rtt_ms, wait);
      network_stats_->residual_loss_all.UpdateWait(network_stats_->rtt_ms,
                                                   wait);
    }
  }

  if (packet.size() < header.header_length ||
      header.padding_length > packet.size() - header.header_length) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! input packet total length smaller than header!";
    return kDropped;
  }
  const uint8_t* payload = packet.payload();
  size_t length = packet.payload_size();
  const uint8_t voice_activity =
      header.has_audio_level && header.voice_activity ? 1 : 0;

  // Event session of the packet (0 when absent).
  uint16_t event_session_id = 0;
  {
    const NBRRtpSpan ext =
        packet.GetExtension(kRtpExtensionStreamEventSessionId);
    if (ext.data && ext.size >= 2)
      event_session_id =
          static_cast<uint16_t>((ext.data[0] << 8) | ext.data[1]);
  }
  OnEventSession(event_session_id);

  // The sender's decoding timestamp, read only in the low-latency profile
  // with the sender-report sync monitor.
  uint32_t decoding_timestamp = 0;
  if (low_latency_ && enable_sr_sync_monitor_) {
    const NBRRtpSpan ext = packet.GetExtension(kRtpExtensionDecodingTimestamp);
    if (ext.data && ext.size >= 4) {
      decoding_timestamp = (static_cast<uint32_t>(ext.data[0]) << 24) |
                           (static_cast<uint32_t>(ext.data[1]) << 16) |
                           (static_cast<uint32_t>(ext.data[2]) << 8) |
                           static_cast<uint32_t>(ext.data[3]);
    }
  }

  // End-to-end frame encryption: the payload is opened before buffering. The
  // decryptor is called outside the node mutex; it is application code.
  rtc::scoped_refptr<rtc::FrameDecryptor> decryptor;
  bool encryption_required = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    decryptor = frame_decryptor_;
    encryption_required = frame_encryption_required_;
  }
  std::vector<uint8_t> plaintext;
  if (decryptor) {
    DecryptPayload(decryptor.get(), header,
                   packet.size() - header.header_length, payload, length,
                   &plaintext);
    payload = plaintext.empty() ? nullptr : plaintext.data();
    length = plaintext.size();
  } else if (encryption_required) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "FrameDecryptor required but not set, dropping packet";
    payload = nullptr;
    length = 0;
  }

  int32_t result = 0;
  if (length > 0 && payload) {
    InsertPacket(payload, length, header, arrival_kind, voice_activity,
                 arrival_ns, decoding_timestamp, &result);
  } else {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "payload data null and size zero!";
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (delay_manager_)
      delay_manager_->SkipSequenceNumber();
  }

  // Local mute: a stopwatch runs while the microphone is muted.
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool muted =
        global_context_ && global_context_->local_audio_muted.load();
    if (muted && !local_mute_stopwatch_ && tick_timer_)
      local_mute_stopwatch_ = std::make_unique<TickStopwatch>(*tick_timer_);
    else if (!muted)
      local_mute_stopwatch_.reset();
  }
  // A packet the buffer did not take is reported as dropped.
  return result < 0 ? kDropped : 0;
}

void NBRNetAudioJitterBufferNode::DecryptPayload(
    rtc::FrameDecryptor* decryptor,
    const RtpHeaderRecord& header,
    size_t encrypted_size,
    const uint8_t* payload,
    size_t length,
    std::vector<uint8_t>* plaintext) {
  // The plaintext area is sized for everything behind the header; the
  // ciphertext is the payload without the RTP padding.
  const size_t capacity = decryptor->GetMaxPlaintextByteSize(
      rtc::FrameMediaType::kAudio, encrypted_size);
  plaintext->assign(capacity, 0);
  const size_t csrc_count =
      std::min<size_t>(header.num_csrcs, std::size(header.csrcs));
  const std::vector<uint32_t> csrcs(header.csrcs, header.csrcs + csrc_count);
  size_t written = 0;
  const int32_t status = decryptor->Decrypt(
      rtc::FrameMediaType::kAudio, csrcs, nullptr, 0,
      length > 0 ? payload : nullptr, length,
      capacity > 0 ? plaintext->data() : nullptr, capacity, &written);
  if (status != rtc::FrameDecryptor::kOk) {
    written = 0;
  } else if (written > capacity) {
    // More than the area it was given: whatever it claims lies outside the
    // plaintext, so none of it is used.
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "FrameDecryptor wrote " << written << " bytes into a buffer of "
        << capacity << ", dropping packet";
    written = 0;
  }
  plaintext->resize(written);
}

void NBRNetAudioJitterBufferNode::SetFrameDecryptor(
    rtc::scoped_refptr<rtc::FrameDecryptor> decryptor) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  frame_decryptor_ = std::move(decryptor);
}

void NBRNetAudioJitterBufferNode::SetFrameEncryptionRequired(bool required) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  frame_encryption_required_ = required;
}

void NBRNetAudioJitterBufferNode::OnEventSession(
    uint16_t packet_event_session_id) {
  NBRMessage report(1009, this);
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto newer = [](uint16_t a, const std::optional<uint16_t>& b) {
      return !b || ajbn::SeqNewer(a, *b);
    };
    bool changed = false;
    if (packet_event_session_id != 0 &&
        newer(packet_event_session_id, last_packet_event_session_id_)) {
      last_packet_event_session_id_ = packet_event_session_id;
      changed = true;
    }
    if (subscribe_event_session_id_ != 0 &&
        newer(subscribe_event_session_id_, last_subscribe_id_sent_)) {
      last_subscribe_id_sent_ = subscribe_event_session_id_;
      changed = true;
    }
    if (!changed || !pipeline())
      return;
    report.fields().set(5, NbrMessageValue::FromInt64(clock_->NowNs() / 1000));
    report.fields().set(10, NbrMessageValue::FromUint16(
                                last_packet_event_session_id_.value_or(0)));
    report.fields().set(
        11, NbrMessageValue::FromUint16(subscribe_event_session_id_));
    stamp_message(&report, true);
  }
  // Sent outside the node mutex: the message manager locks the receivers.
  send_message(report);
}

void NBRNetAudioJitterBufferNode::InsertPacket(const uint8_t* payload,
                                               size_t length,
                                               const RtpHeaderRecord& header,
                                               int32_t arrival_kind,
                                               uint8_t voice_activity,
                                               int64_t arrival_time_ns,
                                               uint32_t decoding_timestamp,
                                               int32_t* result) {
  const int64_t now = NowMs();
  if (payload && length > 0) {
    *result = InsertWithStatistics(payload, length, header, arrival_kind,
                                   voice_activity, arrival_time_ns,
                                   decoding_timestamp);
  } else if (!payload && length == 0) {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "payload data null and size zero!";
    *result =
        InsertWithStatistics(nullptr, 0, header, arrival_kind, voice_activity,
                             arrival_time_ns, decoding_timestamp);
  }
  {
    std::lock_guard<std::mutex> lock(timing_mutex_);
    latest_rtp_timestamp_ = header.timestamp;
    latest_arrival_ms_ = now;
  }
  if (now >= last_sync_publication_ms_ + 100) {
    // A failure is tried again 100 ms later.
    PublishSyncInfo();
    last_sync_publication_ms_ = now;
  }
}

int32_t NBRNetAudioJitterBufferNode::InsertWithStatistics(
    const uint8_t* payload,
    size_t length,
    const RtpHeaderRecord& header,
    int32_t arrival_kind,
    uint8_t voice_activity,
    int64_t arrival_time_ns,
    uint32_t decoding_timestamp) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!payload || length == 0) {
    if (delay_manager_)
      delay_manager_->SkipSequenceNumber();
    return 0;
  }
  if (network_stats_) {
    const int64_t now = NowMs();
    const int32_t khz = sample_rate_ / 1000;
    if (arrival_kind == 4)
      network_stats_->residual_loss_media.Insert(header.sequence_number,
                                                 header.timestamp, now, khz);
    if (arrival_kind != 5)
      network_stats_->residual_loss_without_fec.Insert(
          header.sequence_number, header.timestamp, now, khz);
    network_stats_->residual_loss_all.Insert(header.sequence_number,
                                             header.timestamp, now, khz);
  }
  if (InsertPacketInternal(header, payload, length, arrival_kind,
                           voice_activity, arrival_time_ns,
                           decoding_timestamp) < 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << " audio jitterbuffer pt: " << static_cast<int>(header.payload_type)
        << ", Failed to insert packet";
    return -1;
  }
  return 0;
}

int32_t NBRNetAudioJitterBufferNode::InsertPacketInternal(
    const RtpHeaderRecord& header,
    const uint8_t* payload,
    size_t length,
    int32_t arrival_kind,
    uint8_t voice_activity,
    int64_t arrival_time_ns,
    uint32_t decoding_timestamp) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!payload || length == 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "payload is empty";
    return -1;
  }
  if (!packet_buffer_ || !delay_manager_ || !smoother_)
    return -1;
  latency_probe::NotePacket(latency_probe::Stage::kJitterBufferInput,
                            header.timestamp);
  const int64_t now = NowMs();
  // Step 2: a burst of packets right after the start.
  if (!first_packet_pending_ && now - first_packet_time_ms_ <= 1999 &&
      packet_buffer_->PacketCount() >= 50) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "too many audio packet in start phase";
    packet_buffer_->Flush(true);
  }
  auto codec_it = codec_map_.find(header.payload_type);
  if (codec_it == codec_map_.end() && recv_context_) {
    // A renegotiation may have added the payload type since the start.
    std::lock_guard<std::mutex> decoder_lock(recv_context_->decoder_mutex);
    auto entry = recv_context_->decoder_table.find(header.payload_type);
    if (entry != recv_context_->decoder_table.end())
      codec_it = AddNegotiatedDecoder(entry->first, entry->second);
  }
  if (codec_it == codec_map_.end()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "query codec info fail pt: "
                                    << static_cast<int>(header.payload_type);
    return -1;
  }
  // By reference: a copy would copy the format parameters per packet. The
  // map is not changed while the packet is inserted (under mutex_).
  const AudioCodecInfo& codec = codec_it->second;
  uint32_t timestamp = header.timestamp;
  if (codec.codec_id == 10004 &&
      (codec.codec_profile == 5 || codec.codec_profile == 29)) {
    timestamp *= 2;
    aac_half_rate_ = true;
  }

  AudioPacket original;
  original.timestamp = timestamp;
  original.sequence_number = header.sequence_number;
  original.payload_type = header.payload_type;
  original.payload.assign(payload, payload + length);
  if (arrival_kind == 6)
    original.priority = {0, 1};
  else if (arrival_kind == 5)
    original.priority = {1, 0};
  original.voice_activity = voice_activity;
  if (arrival_kind == 4 && arrival_time_ns > 0)
    original.arrival_time_ns = static_cast<uint64_t>(arrival_time_ns);
  original.codec_id = codec.codec_id;
  original.sync_info = header.stream_sync_info;
  // The frames carry the sender's event session (the packets' extension)
  // and the subscription's to the decoder, which reports the first frame
  // of each pair.
  original.route_tag = last_packet_event_session_id_.value_or(0);
  original.route_subtag = subscribe_event_session_id_;

  const int32_t duration =
      PacketDuration(ajbn::Shape(codec), original.payload.data(),
                     static_cast<int32_t>(original.payload.size()), false,
                     config_.payload_extensions);
  if (codec.sample_rate <= 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "invalid payload samplerate: " << codec.sample_rate;
    return -1;
  }

  bool nack_reset = false;
  if (first_packet_pending_) {
    packet_buffer_->Flush(true);
    playout_timestamp_ = timestamp;
    nack_reset = true;
    if (nack_enabled_ && nack_tracker_)
      nack_tracker_->Reset();
  }
  if (nack_enabled_ && nack_tracker_) {
    nack_tracker_->UpdateLastReceivedPacket(header.sequence_number, timestamp,
                                            arrival_kind);
    if (config_.enable_adapt_scale)
      delay_manager_->SetRaiseAdaptLevelAtOnce(
          nack_tracker_->AddedWithin(2000));
  }

  if (low_latency_)
    SetPacketCaptureTime(decoding_timestamp, now, &original);

  // Split the payload into its frames.
  AudioPacketBuffer::PacketList frames_list;
  {
    std::vector<PayloadFrame> frames =
        ParsePayload(original.payload_type, std::move(original.payload),
                     timestamp, original.route_tag, original.route_subtag,
                     original.arrival_time_ns, std::move(original.sync_info));
    for (PayloadFrame& frame : frames) {
      AudioPacket packet;
      packet.sequence_number = original.sequence_number;
      packet.payload_type = original.payload_type;
      packet.voice_activity = original.voice_activity;
      packet.capture_time_ms = original.capture_time_ms;
      packet.codec_id = original.codec_id;
      packet.priority = original.priority;
      if (frame.frame_kind == 2)
        packet.priority.level = 2;
      packet.timestamp = frame.timestamp;
      packet.payload = std::move(frame.payload);
      packet.route_tag = frame.route_tag;
      packet.route_subtag = frame.route_subtag;
      packet.arrival_time_ns = frame.arrival_time_ns;
      packet.sync_info = std::move(frame.sync_info);
      packet.frame_role = frame.frame_role;
      frames_list.push_back(std::move(packet));
    }
  }
  if (CheckPayloadTypes(frames_list) != 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "payload type unknown";
    return -1;
  }
  if (frames_list.empty()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "packet list is empty";
    return -1;
  }
  int32_t primary_count = 0;
  for (const AudioPacket& packet : frames_list) {
    if (packet.priority.level == 0 && packet.frame_role == kFrameRoleOriginal)
      ++primary_count;
  }
  const uint16_t first_seq = frames_list.front().sequence_number;
  // The delay manager follows the primary frame, the packet's own timestamp.
  const uint32_t first_ts = timestamp;
  const bool first_is_dtx = length < 3;

  const PacketBufferResult inserted = packet_buffer_->InsertPackets(
      &frames_list, &current_payload_type_, &current_cng_payload_type_,
      neteq_stats_.get());
  bool flushed = false;
  switch (inserted) {
    case PacketBufferResult::Ok:
      break;
    case PacketBufferResult::OldestDropped:
      light_flush_happened_ = true;
      flush_pending_ = true;
      flushed = true;
      break;
    case PacketBufferResult::FullyFlushed:
      flush_pending_ = true;
      flushed = true;
      break;
    case PacketBufferResult::Duplicate:
      if (config_.jb_rm_duplicates)
        return 0;
      break;
    default:
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "insert packet buffer fail";
      return -1;
  }

  if (first_packet_pending_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "audio jitter buffer in pipeline " << pipeline_id_
        << " receive first packet";
    first_packet_pending_ = false;
    first_packet_time_ms_ = now;
    flush_pending_ = true;
    pull_counter_ = 0;
  }

  bool rate_changed = false;
  if (const AudioPacket* oldest = packet_buffer_->PeekFirst()) {
    auto it = codec_map_.find(oldest->payload_type);
    if (it == codec_map_.end()) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "query codec infor fail pt: "
                                      << static_cast<int>(oldest->payload_type);
      return -1;
    }
    if (it->second.sample_rate != sample_rate_) {
      SetSampleRateLocked(it->second.sample_rate);
      flush_pending_ = true;
      rate_changed = true;
    }
  }
  if ((rate_changed || nack_reset || flushed) && nack_enabled_ &&
      nack_tracker_) {
    nack_tracker_->Reset();
    nack_tracker_->UpdateSampleRate(sample_rate_);
    nack_tracker_->UpdateLastReceivedPacket(header.sequence_number, timestamp,
                                            arrival_kind);
  }

  if (primary_count > 0 && duration > 0) {
    const uint64_t samples =
        static_cast<uint64_t>(primary_count) * static_cast<uint64_t>(duration);
    const float ms = static_cast<float>(samples) * 1000.0f /
                     static_cast<float>(sample_rate_);
    if (samples != packet_length_samples_ ||
        std::abs(ms - delay_manager_->PacketAudioLength()) > 1.0f) {
      packet_length_samples_ = samples;
      delay_manager_->SetPacketAudioLength(ms);
      if (config_.force_play_threshold_ms > 0) {
        packet_buffer_->late_threshold_samples = static_cast<int32_t>(
            static_cast<int64_t>(config_.force_play_threshold_ms) *
            sample_rate_ * 5 / 1000);
      }
    }
  }

  if (!config_.enable_rtx_handling) {
    const int32_t d = config_.jb_rm_duplicates ? 5 : 10;
    const uint32_t ahead = first_ts + static_cast<uint32_t>(sample_rate_ / d);
    if (static_cast<int32_t>(ahead - playout_timestamp_) < 0)
      return 0;
  }
  if (flush_pending_)
    return 0;
  UpdateLongTermMute();
  if (config_.enable_quick_respond_histogram) {
    delay_manager_->UpdateWithRelativeDelay(
        first_seq, first_ts, sample_rate_, duration, first_is_dtx,
        seq_step_ratio_, inserted == PacketBufferResult::Duplicate);
  } else {
    delay_manager_->Update(first_seq, first_ts, sample_rate_, first_is_dtx,
                           inserted == PacketBufferResult::Duplicate,
                           seq_step_ratio_);
  }
  return 0;
}

std::vector<PayloadFrame> NBRNetAudioJitterBufferNode::ParsePayload(
    uint8_t payload_type,
    std::vector<uint8_t>&& payload,
    uint32_t timestamp,
    uint16_t route_tag,
    uint16_t route_subtag,
    uint64_t arrival_time_ns,
    std::string&& sync_info) const {
  std::vector<PayloadFrame> frames;
  // The previous-frame copy, the FEC copy and the frame itself at most.
  frames.reserve(3);
  auto it = codec_map_.find(payload_type);
  if (it == codec_map_.end()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "parse_payload_type not found pt: "
                                    << static_cast<int>(payload_type);
    return frames;
  }
  const AudioCodecInfo& codec = it->second;
  const AudioCodecShape shape = ajbn::Shape(codec);
  const bool ext = config_.payload_extensions;
  const int32_t size = static_cast<int32_t>(payload.size());
  auto copy = [&](uint32_t ts, int32_t kind, int32_t role) {
    PayloadFrame frame;
    frame.timestamp = ts;
    frame.frame_kind = kind;
    frame.payload = payload;
    frame.route_tag = route_tag;
    frame.route_subtag = route_subtag;
    frame.arrival_time_ns = arrival_time_ns;
    frame.frame_role = role;
    frames.push_back(std::move(frame));
  };
  if (HasPreviousFrameCopy(codec.codec_id, payload.data(), size, ext)) {
    const int32_t d = PacketDuration(shape, payload.data(), size, false, ext);
    if (d > 0)
      copy(timestamp - static_cast<uint32_t>(d), 0, kFrameRolePreviousCopy);
  }
  if (HasInbandFec(codec.codec_id, payload.data(), size, ext)) {
    const int32_t g = PacketDuration(shape, payload.data(), size, true, ext);
    const int32_t h = FecFrameCount(codec.codec_id, payload.data(), size, ext);
    if (g > 0 && h > 0)
      copy(timestamp - static_cast<uint32_t>(g) * static_cast<uint32_t>(h), 2,
           kFrameRoleFecCopy);
  }
  PayloadFrame original;
  original.timestamp = timestamp;
  original.payload = std::move(payload);
  original.route_tag = route_tag;
  original.route_subtag = route_subtag;
  original.arrival_time_ns = arrival_time_ns;
  original.sync_info = std::move(sync_info);
  original.frame_role = kFrameRoleOriginal;
  frames.push_back(std::move(original));
  return frames;
}

void NBRNetAudioJitterBufferNode::UpdateLongTermMute() {
  if (config_.local_audio_lt_mute_ms <= 0 || config_.is_screen_audio)
    return;
  long_term_mute_ = local_mute_stopwatch_ &&
                    local_mute_stopwatch_->ElapsedMs() >
                        static_cast<uint64_t>(config_.local_audio_lt_mute_ms);
  delay_manager_->SetLongTermMute(long_term_mute_, false);
  if (long_term_mute_) {
    packet_buffer_->max_packets = config_.max_packets_in_buffer * 3 / 2;
    delay_manager_->SetMaximumDelay(
        static_cast<int32_t>(config_.max_delay_ms * 3 / 2));
  } else if (packet_buffer_->PacketCount() <= config_.max_packets_in_buffer) {
    packet_buffer_->max_packets = config_.max_packets_in_buffer;
    delay_manager_->SetMaximumDelay(static_cast<int32_t>(config_.max_delay_ms));
  }
}

// ---------------------------------------------------------------------------
// Pull side.

int32_t NBRNetAudioJitterBufferNode::LevelToMs(int32_t level) const {
  if (delay_manager_ && delay_manager_->UsesMsUnits())
    return level;
  if (sample_rate_ <= 0)
    return 0;
  const uint64_t q = (static_cast<uint64_t>(static_cast<uint32_t>(level)) *
                      decoder_frame_samples_) >>
                     8;
  return static_cast<int32_t>(q * 1000 / static_cast<uint64_t>(sample_rate_));
}

int32_t NBRNetAudioJitterBufferNode::TargetDelayMs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return delay_manager_ ? LevelToMs(delay_manager_->TargetLevel()) : 0;
}

int32_t NBRNetAudioJitterBufferNode::CurrentDelayMs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!delay_manager_ || !smoother_)
    return 0;
  if (last_pull_was_dtx_ &&
      (!config_.filtered_delay_in_dtx || config_.enable_jb_hold_in_dtx)) {
    return LevelToMs(delay_manager_->TargetLevel());
  }
  return LevelToMs(smoother_->FilteredLevel());
}

void NBRNetAudioJitterBufferNode::ConcealmentHook() {
  if (global_context_ && global_context_->audio_recv_context_count() <= 4 &&
      NowMs() >= last_dtx_pull_ms_ + 1000) {
    delay_manager_->OnConcealment(consecutive_expands_);
  }
}

int32_t NBRNetAudioJitterBufferNode::GetAudio(
    NBROutputPort*,
    std::unique_ptr<NBRBuffer>* output,
    AudioPullRequest* request) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!request)
    return kDropped;
  // 1.
  if (!Playing()) {
    if (not_playing_pulls_ % 300 == 0) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "error! state is not playing, state: " << state();
    }
    ++not_playing_pulls_;
    if (neteq_stats_ && recv_context_ &&
        neteq_stats_->GetLifetimeStats().samples_received != 0) {
      neteq_stats_->AddStall(10, false, SteadyMsToWallClockMs(NowMs()));
    }
    return kDropped;
  }
  // 2.
  config_.payload_extensions = request->payload_extensions;
  if (first_packet_pending_ || !packet_buffer_) {
    request->operation = Undefined;
    return kNoAudio;
  }
  // 3.
  const bool usable_rate = sample_rate_ == 8000 || sample_rate_ == 16000 ||
                           sample_rate_ == 32000 || sample_rate_ == 44100 ||
                           sample_rate_ == 48000;
  if (!usable_rate && (low_latency_ || sample_rate_ <= 0)) {
    if (!sample_rate_error_logged_) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "audio sample rate error";
      sample_rate_error_logged_ = true;
    }
    return kNoAudio;
  }
  // 4.
  ++pull_counter_;
  tick_timer_->Increment();
  neteq_stats_->AdvancePlayout(static_cast<int32_t>(samples_per_10ms_),
                               sample_rate_);
  // 5.
  const bool force_play =
      config_.force_play_threshold_ms > 0 &&
      pulls_since_extraction_ > config_.force_play_threshold_ms / 10 &&
      packet_buffer_->LateStreak() > 10;
  if (!force_play && !flush_pending_)
    packet_buffer_->DropOlderThan(request->target_timestamp, 0,
                                  neteq_stats_.get());
  // 6.
  const AudioPacket* p = packet_buffer_->PeekFirst();
  // 7.
  if (request->time_stretch_samples > 0)
    last_time_stretch_samples_ = request->time_stretch_samples;
  if (request->decoder_frame_samples != 0)
    decoder_frame_samples_ = request->decoder_frame_samples;
  packet_buffer_->sample_rate_hz = sample_rate_;
  packet_buffer_->packet_samples = static_cast<int32_t>(packet_length_samples_);
  // 8.
  const int64_t n = request->sync_buffer_samples;
  const uint64_t span = packet_buffer_->SpanSamples(
      packet_length_samples_, static_cast<uint64_t>(sample_rate_));
  int64_t buffered = 0;
  if (config_.enable_jb_hold_in_dtx || config_.enable_target_level_unit_ms ||
      config_.enable_adapt_scale) {
    const int32_t in_buffer = SamplesInBuffer(decoder_frame_samples_, true);
    buffered = static_cast<int64_t>(packet_buffer_->DtxWaitExcess(
        packet_length_samples_, static_cast<uint64_t>(sample_rate_),
        static_cast<uint64_t>(n + std::max(in_buffer, 0))));
  } else {
    buffered = n + std::max(SamplesInBuffer(decoder_frame_samples_, false), 0);
  }
  buffered_delay_ms_ = static_cast<int32_t>(buffered * 1000 / sample_rate_);
  // 9.
  if (min_delay_forced_by_sdk_ && !has_extracted_once_ &&
      buffered_delay_ms_ < static_cast<int32_t>(config_.min_delay_ms)) {
    request->operation = Undefined;
    return kNoAudio;
  }
  // 10.
  delay_manager_->SetAdaptScaleCap(buffered_delay_ms_);
  delay_history_.push_back(buffered_delay_ms_);
  while (delay_history_.size() > 20)
    delay_history_.pop_front();
  // 11.
  if (request->dtx) {
    last_operation_ = ComfortNoise;
    last_dtx_pull_ms_ = NowMs();
  }
  // 12.
  request->operation = Undefined;
  // 13.
  if (last_operation_ != ComfortNoise) {
    const int32_t unit = config_.enable_target_level_unit_ms
                             ? std::max(config_.target_level_unit_ms, 1)
                             : 1;
    smoother_->SetTargetBufferLevel(delay_manager_->BaseTargetLevel() / unit);
    int32_t level = 0;
    if (packet_length_samples_ != 0) {
      if (delay_manager_->UsesMsUnits())
        level = static_cast<int32_t>(buffered * 1000 / sample_rate_ / unit);
      else
        level = static_cast<int32_t>(
            buffered / static_cast<int64_t>(packet_length_samples_));
    }
    smoother_->Update(level, -request->time_stretch_samples,
                      packet_length_samples_);
    if (request->time_stretch_samples != 0) {
      time_scale_countdown_ = std::make_unique<TickCountdown>(
          *tick_timer_, static_cast<uint64_t>(min_time_scale_interval_));
      last_time_scale_pull_ = pull_counter_ - 1;
    }
  }
  // 14.
  const int32_t op = Decide(p, *request, span, buffered);
  // 15.
  int32_t f = op;
  bool extract = true;
  if (n >= static_cast<int64_t>(samples_per_10ms_) && op != Accelerate &&
      op != PreemptiveExpand) {
    f = Normal;
    extract = false;
  }
  // 16.
  if (flush_pending_ || f == Undefined) {
    if (!p) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "Packet missing where it shouldn't.";
      return kNoAudio;
    }
    playout_timestamp_ = p->timestamp;
    flush_pending_ = false;
    time_scale_countdown_ = std::make_unique<TickCountdown>(
        *tick_timer_, static_cast<uint64_t>(min_time_scale_interval_ + 1));
    packet_length_samples_ = 0;
    smoother_->Reset();
    delay_manager_->Reset();
    if (!light_flush_happened_) {
      smoother_->Reset();
      delay_manager_->Reset();
    }
    light_flush_happened_ = false;
    f = Normal;
    extract = true;
    if (last_operation_ == Expand) {
      neteq_stats_->DelayedPacketOutage(expand_samples_, sample_rate_);
      expand_samples_ = 0;
    }
    consecutive_expands_ = 0;
  } else {
    // 17.
    if (f == Expand && !p)
      expand_samples_ += static_cast<int32_t>(samples_per_10ms_);
    if (f == Expand) {
      ++consecutive_expands_;
    } else if (f == Normal && last_operation_ == Expand) {
      neteq_stats_->DelayedPacketOutage(expand_samples_, sample_rate_);
      expand_samples_ = 0;
      consecutive_expands_ = 0;
    } else {
      consecutive_expands_ = 0;
    }
    if (f == ComfortNoise || f == Expand)
      extract = false;
    if ((f == Accelerate || f == PreemptiveExpand) && n >= sample_rate_ / 50) {
      extract = false;
    }
  }
  // 18.
  if (p && extract) {
    // Only a packet ahead of the target leaves a gap; one behind it (a
    // resynchronisation backwards) lost nothing.
    if (request->target_timestamp != 0 && last_operation_ != ComfortNoise &&
        ajbn::TsNewer(p->timestamp, request->target_timestamp)) {
      neteq_stats_->AddLostSamples(p->timestamp - request->target_timestamp);
    }
    const uint16_t route_tag = p->route_tag;
    const uint16_t route_subtag = p->route_subtag;
    if (ExtractPackets(output) < 0)
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "Extract packet from buffer error";
    if (output && *output) {
      (*output)->set_route_tag(route_tag);
      (*output)->set_route_subtag(route_subtag);
    }
  }
  // 19.
  request->operation = f;
  last_operation_ = f;
  playout_timestamp_ = request->target_timestamp;
  last_pull_was_dtx_ = request->dtx;
  UpdateDelayStatistics(buffered);
  // 20.
  if (nack_stopwatch_->ElapsedMs() >=
      static_cast<uint64_t>(std::max(config_.nack_interval_ms, 1))) {
    nack_stopwatch_ = std::make_unique<TickStopwatch>(*tick_timer_);
    SendNackList();
  }
  // 21.
  if (network_stats_)
    delay_manager_->RecordDelaySample(
        static_cast<double>(network_stats_->receiver_rtt_ms.load()));
  // 22.
  if (p && extract) {
    pulls_since_extraction_ = 0;
    has_extracted_once_ = true;
  } else {
    ++pulls_since_extraction_;
  }
  return 0;
}

int32_t NBRNetAudioJitterBufferNode::Decide(const AudioPacket* p,
                                            const AudioPullRequest& request,
                                            uint64_t span,
                                            int64_t buffered) {
  const uint32_t t = request.target_timestamp;
  if (!p) {
    if (request.dtx)
      return ComfortNoise;
    ConcealmentHook();
    if (jitter_stats_)
      jitter_stats_->expand_count += 1;
    return Expand;
  }
  int32_t op = Normal;
  const uint32_t a = p->timestamp;
  int64_t target_ms = LevelToMs(delay_manager_->TargetLevel());
  // After a run of concealment, a falling buffered delay asks for at least
  // 300 ms before playing on; otherwise a high target is halved (200..300
  // ms) unless retransmissions are under way.
  if (config_.enable_adapt_scale && consecutive_expands_ >= 4 &&
      !delay_history_.empty()) {
    const int32_t k = std::min(consecutive_expands_, 20);
    const int32_t trend =
        static_cast<int32_t>(static_cast<uint32_t>(delay_history_.back()) -
                             static_cast<uint32_t>(10 * k) -
                             static_cast<uint32_t>(delay_history_.front()));
    if (trend < 0) {
      target_ms =
          std::max<int64_t>(LevelToMs(delay_manager_->TargetLevel()), 300);
    } else if (!(nack_tracker_ && nack_tracker_->AddedWithin(2000))) {
      target_ms = std::min<int64_t>(
          target_ms, std::clamp<int64_t>(target_ms / 2, 200, 300));
    }
  }
  int64_t b = static_cast<int64_t>(span) + request.sync_buffer_samples;
  if (last_operation_ == Expand &&
      b < static_cast<int64_t>(static_cast<double>(target_ms) * sample_rate_ /
                               1000.0) &&
      !packet_buffer_->HasDtxPacket() && consecutive_expands_ > 3) {
    op = Expand;
  } else if (a == t) {
    op = config_.enable_adapt_scale ? DecideExpectedPacketAdaptive()
                                    : DecideExpectedPacket();
  } else if (ajbn::TsNewer(t, a) &&
             ajbn::TsNewer(a, t - 5u * static_cast<uint32_t>(sample_rate_))) {
    op = Undefined;
  } else {
    if (config_.enable_adapt_scale) {
      const int32_t in_buffer =
          SamplesInBuffer(decoder_frame_samples_, /*with_dtx=*/false);
      b = static_cast<int64_t>(packet_buffer_->DtxWaitExcess(
          packet_length_samples_, static_cast<uint64_t>(sample_rate_),
          static_cast<uint64_t>(request.sync_buffer_samples +
                                std::max(in_buffer, 0))));
    }
    op = DecideFuturePacket(buffered, b, t, a, request.noise_samples);
    if (op == Expand)
      ConcealmentHook();
  }
  if ((config_.jb_not_stretch_in_dtx_cng || config_.enable_jb_hold_in_dtx) &&
      p->payload.size() < 3 &&
      (op == Expand || op == Accelerate || op == PreemptiveExpand)) {
    op = Normal;
  }
  return op;
}

int32_t NBRNetAudioJitterBufferNode::DecideExpectedPacket() {
  if (last_operation_ == Expand)
    return Normal;
  int32_t lower = 0, higher = 0, far = 0;
  delay_manager_->BufferLimits(&lower, &higher, &far,
                               static_cast<int32_t>(config_.buffer_level));
  const int32_t level = smoother_->FilteredLevel();
  if (level >= far)
    return Accelerate;
  if (packet_buffer_->PacketCount() > config_.max_packets_in_buffer * 3 / 4)
    return Accelerate;
  if (config_.max_span_delay_ms > 0 &&
      static_cast<double>(packet_buffer_->SpanMs()) >
          0.75 * config_.max_span_delay_ms) {
    return Accelerate;
  }
  if (!time_scale_countdown_->Finished())
    return Normal;
  if (level >= higher)
    return Accelerate;
  if (level < lower)
    return PreemptiveExpand;
  return Normal;
}

int32_t NBRNetAudioJitterBufferNode::DecideExpectedPacketAdaptive() {
  if (last_operation_ == Expand)
    return Normal;
  const int32_t m = buffered_delay_ms_;
  const int32_t ticks = static_cast<int32_t>(
      static_cast<uint32_t>(pull_counter_ - last_time_scale_pull_));
  const uint64_t packets = packet_buffer_->PacketCount();
  int32_t low = 0, lower = 0, higher = 0, far = 0;
  delay_manager_->BufferLimitsForAdaptScale(
      &low, &lower, &higher, &far, static_cast<int32_t>(config_.buffer_level),
      static_cast<int32_t>(config_.buffer_level_range),
      static_cast<int32_t>(std::min<uint64_t>(packets, INT32_MAX)));
  if (m < lower) {
    adapt_below_count_ += 1;
    adapt_above_count_ = 0;
    adapt_far_count_ = 0;
  } else if (m < higher) {
    adapt_below_count_ = 0;
    adapt_above_count_ = 0;
    adapt_far_count_ = 0;
  } else {
    adapt_below_count_ = 0;
    adapt_above_count_ += 1;
    adapt_far_count_ = m >= far ? adapt_far_count_ + 1 : 0;
  }
  const double max_packets = static_cast<double>(config_.max_packets_in_buffer);
  if (static_cast<double>(packets) > 0.75 * max_packets)
    return Accelerate;
  if (config_.max_span_delay_ms > 0 &&
      static_cast<double>(packet_buffer_->SpanMs()) >
          0.75 * config_.max_span_delay_ms) {
    return Accelerate;
  }
  // Trend of the buffered delay over the last pulls: the change over (up to)
  // the last ten entries and the run of decreases ending at the newest.
  int32_t h = 0;
  int32_t l = 0;
  const size_t n = delay_history_.size();
  if (n > 0) {
    const size_t index = n <= 10 ? 0 : n - 10;
    h = delay_history_[index] - delay_history_.front();
    for (size_t i = n - 1; i > 0 && delay_history_[i] < delay_history_[i - 1];
         --i) {
      ++l;
    }
  }
  if (h >= -50) {
    if (adapt_far_count_ > 3) {
      if (ticks > 2)
        return Accelerate;
    } else if (adapt_above_count_ >= 11 && ticks >= 3 &&
               static_cast<double>(packets) > 0.6 * max_packets) {
      return Accelerate;
    }
  }
  if (dtx_seen_)
    return Normal;
  if (h >= -30) {
    int32_t o = 50;
    if (delay_manager_->UsesMsUnits() && smoother_->FilteredLevel() > higher)
      o = 20;
    const int32_t d = m - higher;
    const int32_t o2 = d < 100 ? o + 50 : o;
    int32_t s = min_time_scale_interval_;
    if (o2 + 100 - adapt_above_count_ > 0)
      s += (o2 + 100 - adapt_above_count_) / 25;
    if (d < 100)
      s += (100 - d) / 10 + 1;
    if (nack_tracker_ && nack_tracker_->AddedWithin(1000))
      s += 5;
    const bool speed = adapt_above_count_ > o2 && s < ticks;
    if (h > 50)
      return speed ? Accelerate : Normal;
    if (speed)
      return Accelerate;
  }
  const int32_t x =
      sample_rate_ > 0 ? last_time_stretch_samples_ * 1000 / sample_rate_ : 0;
  const int32_t t1 = m < 201 ? 4 : (m - 200) / 25 + 4;
  if (adapt_below_count_ > t1 && (ticks > 4 || (ticks == 2 && x > 10)))
    return PreemptiveExpand;
  const int32_t t2 = m < 301 ? 2 : (m - 300) / 50 + 2;
  if (adapt_below_count_ > t2 && ticks >= 2 && low > m)
    return PreemptiveExpand;
  if (lower >= m && ticks >= 2 && adapt_below_count_ > 0 &&
      (l > 4 || h < -49)) {
    return PreemptiveExpand;
  }
  if (ticks >= 3 && adapt_below_count_ > 0 && l >= 8 && h <= -50 &&
      higher >= m) {
    return PreemptiveExpand;
  }
  return Normal;
}

int32_t NBRNetAudioJitterBufferNode::DecideFuturePacket(int64_t buffered,
                                                        int64_t b,
                                                        uint32_t t,
                                                        uint32_t a,
                                                        uint32_t noise) {
  if (last_operation_ == Expand) {
    const uint32_t leap = a - t;
    if (leap >= 100 * samples_per_10ms_ || consecutive_expands_ > 9 ||
        leap <=
            static_cast<uint64_t>(consecutive_expands_) * samples_per_10ms_) {
      expand_samples_ = 0;
      return Normal;
    }
    if (smoother_->FilteredLevel() <= delay_manager_->TargetLevel()) {
      expand_samples_ += static_cast<int32_t>(samples_per_10ms_);
      return Expand;
    }
    expand_samples_ = 0;
    return Normal;
  }
  if (last_operation_ == ComfortNoise) {
    const int64_t target = delay_manager_->TargetLevel();
    const int64_t level_samples =
        delay_manager_->UsesMsUnits()
            ? target * sample_rate_ / 1000
            : (target * static_cast<int64_t>(packet_length_samples_)) >> 8;
    const int64_t w = (sample_rate_ / 1000) * 50;
    if (config_.jb_not_stretch_in_dtx_cng) {
      if (level_samples < b)
        return Normal;
      if (t + noise < a || (level_samples > w && level_samples - w > b))
        return ComfortNoise;
      return Normal;
    }
    if (t + noise >= a || 4 * level_samples < buffered ||
        packet_buffer_->PacketCount() > config_.max_packets_in_buffer * 3 / 4)
      return Normal;
    return ComfortNoise;
  }
  expand_samples_ += static_cast<int32_t>(samples_per_10ms_);
  return Expand;
}

int32_t NBRNetAudioJitterBufferNode::ExtractPackets(
    std::unique_ptr<NBRBuffer>* output) {
  const AudioPacket* q = packet_buffer_->PeekFirst();
  if (!q) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "Packet buffer unexpectedly empty.";
    return -1;
  }
  if (codec_map_.find(q->payload_type) == codec_map_.end()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "payload_type not found pt: " << static_cast<int>(q->payload_type);
    return -1;
  }
  playout_timestamp_ = q->timestamp;
  const uint64_t n = std::min<uint64_t>(
      packet_buffer_->PacketCount(),
      static_cast<uint64_t>(std::max(
          ExtractCount(q->codec_id, q->frame_role, q->payload.data(),
                       static_cast<int32_t>(q->payload.size()),
                       q->priority.level == 2, config_.payload_extensions),
          1)));
  std::vector<uint8_t> data;
  std::vector<int32_t> frame_sizes;
  std::vector<int32_t> roles;
  std::optional<AudioPacket> last;
  for (uint64_t i = 0; i < n; ++i) {
    const AudioPacket* next = packet_buffer_->PeekFirst();
    if (!next || next->timestamp != playout_timestamp_)
      break;
    std::optional<AudioPacket> popped = packet_buffer_->PopFirst();
    if (!popped)
      break;
    latency_probe::NotePacket(latency_probe::Stage::kJitterBufferOutput,
                              popped->timestamp);
    data.insert(data.end(), popped->payload.begin(), popped->payload.end());
    frame_sizes.push_back(static_cast<int32_t>(popped->payload.size()));
    roles.push_back(popped->frame_role);
    if (nack_enabled_ && nack_tracker_ && popped->priority.level != 2 &&
        popped->frame_role == kFrameRoleOriginal) {
      nack_tracker_->UpdateLastDecodedPacket(popped->sequence_number,
                                             popped->timestamp);
      if (track_context_)
        track_context_->last_decoded_sequence_number.store(
            popped->sequence_number);
    }
    neteq_stats_->SequenceReceived(popped->sequence_number);
    last = std::move(popped);
  }
  if (!last) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "Should always be able to extract a packet here";
    return -1;
  }
  auto codec_it = codec_map_.find(last->payload_type);
  if (codec_it == codec_map_.end()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "payload_type not found pt: "
                                    << static_cast<int>(last->payload_type);
    return -1;
  }
  const AudioCodecInfo& codec = codec_it->second;
  const uint64_t waited =
      last->waiting_time ? last->waiting_time->ElapsedMs() : 0;
  neteq_stats_->RecordWaitingTime(static_cast<int32_t>(waited));
  const int32_t e =
      PacketDuration(ajbn::Shape(codec), last->payload.data(),
                     static_cast<int32_t>(last->payload.size()),
                     last->priority.level == 2, config_.payload_extensions);
  if (last->priority.level >= 1 && e > 0)
    neteq_stats_->AddSecondaryDecodedSamples(static_cast<uint64_t>(e));
  if (last->priority.level == 0 && last->priority.sublevel == 1 && e > 0)
    neteq_stats_->AddRetransmittedDecodedSamples(static_cast<uint64_t>(e));
  const int64_t g = e > 0 ? e : static_cast<int64_t>(decoder_frame_samples_);
  neteq_stats_->AddEmittedDelay(static_cast<uint64_t>(g), waited);

  if (output) {
    *output = NBRBuffer::Create(4);
    NBREncodedAudioInfo* info = (*output)->encoded_audio_info();
    info->codec_id = codec.codec_id;
    info->sample_rate = codec.sample_rate;
    info->channels = codec.channels;
    info->second_flag = last->priority.level == 2 ? 1 : 0;
    info->sequence_number = last->sequence_number;
    info->rtp_timestamp = last->timestamp;
    info->receive_time = last->capture_time_ms;
    info->values[0] = codec.fourth;
    info->values[1] = codec.codec_profile;
    info->parameters = codec.format_parameters;
    info->voice_flag = last->voice_activity;
    int32_t composition = 4;
    if (roles.size() == 1)
      composition = roles[0];
    else if (roles.size() == 2 && roles[1] == kFrameRolePreviousCopy)
      composition = 3;
    info->third_flag = static_cast<uint8_t>(composition);
    // Frame count and the size of each frame (at most two).
    info->csrc_count =
        static_cast<int32_t>(std::min<size_t>(frame_sizes.size(), 2));
    for (int32_t i = 0; i < info->csrc_count; ++i)
      info->csrcs[i] =
          static_cast<uint32_t>(frame_sizes[static_cast<size_t>(i)]);
    auto block = std::make_unique<NBRCpuMemory>(data.size() + 1);
    if (!block->data()) {
      if (global_context_)
        global_context_->failed_packet_allocations.fetch_add(1);
      return -1;
    }
    block->append(data.data(), data.size());
    (*output)->append_memory(std::move(block));
  }
  last_extracted_not_speech_ = last->voice_activity == 0;
  last_extracted_timestamp_ = last->timestamp;
  last_extracted_duration_ =
      static_cast<int32_t>(std::min<int64_t>(g, INT32_MAX));
  since_extraction_ = std::make_unique<TickStopwatch>(*tick_timer_);
  last_extraction_late_ = pull_counter_ > 10;
  last_extraction_dtx_ = last->payload.size() < 3;
  if (g == 0)
    return 0;
  packet_buffer_->DropAllOlderThan(playout_timestamp_, neteq_stats_.get());
  if (g > 2147483646) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "packet_duration is too large: " << g;
    return -1;
  }
  return static_cast<int32_t>(g);
}

int32_t NBRNetAudioJitterBufferNode::SamplesInBuffer(uint64_t default_duration,
                                                     bool with_dtx) {
  // The packet buffer walks its packets once; the durations come from the
  // payload inspection of the oldest packet's codec.
  dtx_seen_ = false;
  (void)with_dtx;
  const AudioPacket* first = packet_buffer_->PeekFirst();
  if (!first)
    return 0;
  auto it = codec_map_.find(first->payload_type);
  if (it == codec_map_.end()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "payload_type not found pt: "
                                    << static_cast<int>(first->payload_type);
    return -1;
  }
  int32_t duration =
      PacketDuration(ajbn::Shape(it->second), first->payload.data(),
                     static_cast<int32_t>(first->payload.size()),
                     first->priority.level == 2, config_.payload_extensions);
  if (duration <= 0)
    duration = static_cast<int32_t>(default_duration);
  uint64_t total = packet_buffer_->SampleCount(static_cast<uint64_t>(duration));
  dtx_seen_ = packet_buffer_->HasDtxPacket();
  return static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX));
}

void NBRNetAudioJitterBufferNode::UpdateDelayStatistics(int64_t buffered) {
  if (consecutive_expands_ * 10 >=
          static_cast<int32_t>(config_.audio_stall_threshold_ms) &&
      !last_extracted_not_speech_) {
    const int64_t wall = SteadyMsToWallClockMs(NowMs());
    if (stall_active_) {
      neteq_stats_->AddStall(10, false, wall);
    } else {
      neteq_stats_->AddStall(consecutive_expands_ * 10, true, wall);
      stall_active_ = true;
    }
  } else {
    stall_active_ = false;
  }
  if (!jitter_stats_)
    return;
  const float ms_per_packet = static_cast<float>(packet_length_samples_) *
                              1000.0f / static_cast<float>(sample_rate_);
  const bool ms_mode = delay_manager_->UsesMsUnits();
  jitter_stats_->base_level_ms = delay_manager_->BaseLevelMs();
  jitter_stats_->current_level_ms =
      static_cast<int32_t>(buffered * 1000 / sample_rate_);
  jitter_stats_->target_delay_ms =
      ms_mode ? delay_manager_->TargetLevel()
              : static_cast<int32_t>((delay_manager_->TargetLevel() >> 8) *
                                     ms_per_packet);
  jitter_stats_->base_target_ms =
      ms_mode ? delay_manager_->BaseTargetLevel()
              : static_cast<int32_t>(delay_manager_->BaseTargetLevel() *
                                     ms_per_packet);
  jitter_stats_->minimum_delay_ms = delay_manager_->MinimumDelay();
  jitter_stats_->packet_length_samples = packet_length_samples_;
}

std::vector<uint16_t> NBRNetAudioJitterBufferNode::GetNackList(int64_t rtt_ms) {
  if (!nack_enabled_ || !nack_tracker_ || !network_stats_)
    return {};
  const int64_t jitter_ms = network_stats_->jitter_ms;
  return nack_tracker_->GetNackList(rtt_ms, jitter_ms);
}

void NBRNetAudioJitterBufferNode::SendNackList() {
  const int64_t rtt =
      network_stats_ ? std::min<int64_t>(network_stats_->rtt_ms, 80) : 0;
  const std::vector<uint16_t> list = GetNackList(rtt);
  if (list.empty())
    return;
  if (!pipeline()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get nbr_pipeline null pointer";
    return;
  }
  if (nack_callback_)
    nack_callback_(static_cast<uint32_t>(pipeline()->pipeline_id()), list);
  pending_nack_list_ = list;
}

void NBRNetAudioJitterBufferNode::SendPendingNackMessage() {
  NBRMessage message(1003, this);
  std::vector<uint16_t> list;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    list.swap(pending_nack_list_);
    if (list.empty() || !pipeline())
      return;
    message.fields().set(3, NbrMessageValue::FromUint32(static_cast<uint32_t>(
                                pipeline()->pipeline_id())));
    message.fields().set(
        1001, NbrMessageValue::FromData(
                  list.data(),
                  static_cast<uint64_t>(list.size() * sizeof(uint16_t))));
  }
  // Sent outside the node mutex: the message manager locks the receivers.
  // Dispatch is synchronous, so the list lives long enough.
  send_message(message);
}

bool NBRNetAudioJitterBufferNode::OnSyncPoint(int64_t time_ms,
                                              int32_t length,
                                              const uint8_t* fingerprint) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!fingerprint || time_ms <= sync_point_.sync_time_ms)
    return false;
  sync_point_.pending_time_ms = time_ms;
  sync_point_.expected_length = length;
  sync_point_.fingerprint = std::make_shared<std::array<uint8_t, 20>>();
  std::copy(fingerprint, fingerprint + 20, sync_point_.fingerprint->begin());
  uint32_t found = 0;
  if (packet_buffer_ && packet_buffer_->FindByPayloadTail(
                            sync_point_.fingerprint->data(), length, &found)) {
    sync_point_.sync_timestamp = found;
    sync_point_.sync_time_ms = time_ms;
    sync_point_.miss_count = 0;
    sync_point_.valid = true;
  } else {
    sync_point_.miss_count += 1;
  }
  return true;
}

int32_t NBRNetAudioJitterBufferNode::SyncTimeForTimestamp(
    uint32_t timestamp) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!sync_point_.valid || sample_rate_ <= 0)
    return 0;
  const int64_t diff = static_cast<int64_t>(timestamp) -
                       static_cast<int64_t>(sync_point_.sync_timestamp);
  return static_cast<int32_t>(diff * 1000 / sample_rate_ +
                              sync_point_.sync_time_ms);
}

bool NBRNetAudioJitterBufferNode::MatchSyncFingerprint(AudioPacket* packet) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!packet || sync_point_.miss_count <= 0 || !sync_point_.fingerprint ||
      static_cast<int64_t>(packet->payload.size()) !=
          sync_point_.expected_length) {
    return false;
  }
  const size_t n = std::min<size_t>(packet->payload.size(), 20);
  if (!std::equal(packet->payload.end() - static_cast<std::ptrdiff_t>(n),
                  packet->payload.end(), sync_point_.fingerprint->begin())) {
    return false;
  }
  sync_point_.sync_time_ms = sync_point_.pending_time_ms;
  sync_point_.sync_timestamp = packet->timestamp;
  sync_point_.miss_count = 0;
  sync_point_.valid = true;
  packet->capture_time_ms = sync_point_.pending_time_ms;
  return true;
}

void NBRNetAudioJitterBufferNode::SetPacketCaptureTime(
    uint32_t decoding_timestamp,
    int64_t now_ms,
    AudioPacket* packet) {
  if (!packet)
    return;
  auto publish = [&](int64_t capture) {
    std::lock_guard<std::mutex> lock(timing_mutex_);
    latest_capture_ms_ = capture;
    latest_capture_local_ms_ = now_ms;
  };
  if (decoding_timestamp != 0) {
    packet->capture_time_ms = decoding_timestamp;
    publish(packet->capture_time_ms);
    return;
  }
  std::shared_ptr<RtpToNtpEstimatorHolder> bound;
  bool valid = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bound = bound_estimator_;
    valid = sync_point_.valid;
  }
  if (bound) {
    int64_t ntp_ms = 0;
    const uint32_t ts =
        aac_half_rate_ ? packet->timestamp >> 1 : packet->timestamp;
    if (bound->Estimate(ts, &ntp_ms))
      packet->capture_time_ms = ntp_ms;
    publish(packet->capture_time_ms);
    return;
  }
  if (valid) {
    packet->capture_time_ms = SyncTimeForTimestamp(packet->timestamp);
    publish(packet->capture_time_ms);
  }
  MatchSyncFingerprint(packet);
}

int64_t NBRNetAudioJitterBufferNode::latest_capture_ms() const {
  std::lock_guard<std::mutex> lock(timing_mutex_);
  return latest_capture_ms_;
}

// ---------------------------------------------------------------------------
// Messages, configuration reload and synchronisation data.

int32_t NBRNetAudioJitterBufferNode::on_message(const NBRMessage& message) {
  return OnMessage(message);
}

void NBRNetAudioJitterBufferNode::on_queued_message(
    std::unique_ptr<NBRMessage>& message) {
  ReloadConfig(message.get());
}

int32_t NBRNetAudioJitterBufferNode::OnMessage(const NBRMessage& message) {
  const NBRMessageFieldMap& fields = message.fields();
  switch (message.type()) {
    case 7: {
      const std::optional<uint16_t> id = fields.get_uint16(11);
      if (!id) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR)
            << "no subscribe_event_session_id in the message!";
        return 0;
      }
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      subscribe_event_session_id_ = *id;
      return 1;
    }
    case 11:
      RefreshStatisticsRecord();
      return 1;
    case 1016: {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (nack_tracker_)
        nack_tracker_->Reset();
      if (!delay_manager_ || !global_context_)
        return 0;
      delay_manager_->Reset();
      if (global_context_->p2p_connected()) {
        delay_manager_->SetMinDeclinedInterval(800);
        delay_manager_->SetMaximumDelay(800);
      } else {
        const NBRGlobalConfig& engine = global_context_->config();
        delay_manager_->SetMinDeclinedInterval(
            engine.audio_jitter_buffer.min_declined_interval_ms);
        delay_manager_->SetMaximumDelay(engine.audio_max_delay_ms);
      }
      return 1;
    }
    case 1017: {
      const std::optional<int64_t> time = fields.get_int64(1015);
      const std::optional<int32_t> length = fields.get_int(1016);
      const NbrMessageValue* fingerprint = fields.find(1017);
      if (time && length && fingerprint) {
        OnSyncPoint(*time, *length,
                    static_cast<const uint8_t*>(fingerprint->AsPointer()));
      }
      return 0;
    }
    case 1027: {
      // Field 1021 carries the video stream's estimator in a shared holder
      // with its own lock; an empty holder unbinds.
      const NbrMessageValue* value = fields.find(1021);
      if (!value)
        return 0;
      std::shared_ptr<RtpToNtpEstimatorHolder> holder =
          std::dynamic_pointer_cast<RtpToNtpEstimatorHolder>(value->object());
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      if (holder && !holder->empty())
        bound_estimator_ = std::move(holder);
      else
        bound_estimator_.reset();
      return 0;
    }
    case 4000: {
      const std::optional<std::string> target = fields.get_text(kFieldNodeTag);
      if (!target || *target != name() || !input_queue())
        return 0;
      auto copy = std::make_unique<NBRMessage>(message);
      input_queue()->push(copy);
      return 0;
    }
    default:
      return 0;
  }
}

void NBRNetAudioJitterBufferNode::ReloadConfig(const NBRMessage*) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!global_context_ || !global_context_->config_valid.load())
    return;
  const NBRGlobalConfig& engine = global_context_->config();
  const AudioJitterBufferConfig& e = engine.audio_jitter_buffer;
  int32_t min_delay = engine.audio_min_delay_ms;
  if (engine.jb_min_delay_ms >= 0)
    min_delay = engine.jb_min_delay_ms;
  if (config_.is_screen_audio)
    min_delay = engine.jb_screen_audio_min_delay_ms;
  config_.min_delay_ms = static_cast<uint32_t>(std::max(min_delay, 0));
  config_.max_delay_ms = static_cast<uint32_t>(engine.audio_max_delay_ms);
  config_.buffer_level = e.buffer_level;
  config_.audio_stall_threshold_ms = e.audio_stall_threshold_ms;
  config_.buffer_level_range = e.buffer_level_range;
  config_.enable_adapt_scale = e.enable_adapt_scale;
  config_.enable_quick_respond_histogram = e.enable_quick_respond_histogram;
  config_.quick_respond_up_alpha = e.quick_respond_up_alpha;
  config_.quick_respond_up_alpha_default = e.quick_respond_up_alpha_default;
  config_.qr_adaptive_min_packets_current_delay =
      e.qr_adaptive_min_packets_current_delay;
  config_.qr_adaptive_max_packets_current_delay =
      e.qr_adaptive_max_packets_current_delay;
  config_.qr_adaptive_min_packets_current_iat =
      e.qr_adaptive_min_packets_current_iat;
  config_.qr_adaptive_max_packets_current_iat =
      e.qr_adaptive_max_packets_current_iat;
  config_.max_plc_fb_consecutive_num = e.max_plc_fb_consecutive_num;
  config_.disable_neteq_flush = e.disable_neteq_flush;
  config_.limit_probability = e.limit_probability;
  config_.nack_threshold_packets = e.nack_threshold_packets;
  config_.audio_nack_mode = e.audio_nack_mode;
  config_.plc_hold_ms = e.plc_hold_ms;
  config_.plc_min_delay_ms = e.plc_min_delay_ms;
  config_.max_history_ms = e.max_history_ms;
  config_.max_nack_request_times = e.max_nack_request_times;
  config_.enable_jb_hold_in_dtx = e.enable_jb_hold_in_dtx;
  config_.jb_not_stretch_in_dtx_cng = e.jb_not_stretch_in_dtx_cng;
  config_.jb_optimized_peak = e.jb_optimized_peak;
  config_.jb_disorder_hist = e.jb_disorder_hist;
  config_.min_declined_interval_ms = e.min_declined_interval_ms;
  config_.jb_peak_ignore_reordered = e.jb_peak_ignore_reordered;
  config_.enable_rtx_handling = e.enable_rtx_handling;
  config_.filtered_delay_in_dtx = e.filtered_delay_in_dtx;
  config_.force_play_threshold_ms = e.force_play_threshold_ms;
  config_.jb_share_dtx_constraint_avsync = e.jb_share_dtx_constraint_avsync;
  if (global_context_->screen_cast_p2p() && global_context_->p2p_connected()) {
    config_.max_delay_ms = 800;
    config_.min_declined_interval_ms = 800;
  }
  min_delay_forced_by_sdk_ = false;
  const int32_t sdk_min = global_context_->min_jb_ms_by_sdk();
  if (sdk_min > static_cast<int32_t>(config_.min_delay_ms)) {
    min_delay_forced_by_sdk_ = true;
    config_.min_delay_ms = static_cast<uint32_t>(sdk_min);
    config_.max_delay_ms =
        static_cast<uint32_t>(sdk_min + engine.audio_max_delay_ms);
    config_.max_packets_in_buffer = config_.max_delay_ms / 20 + 2000;
  }
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "NBRNetAudioJitterBufferNode reload config, min delay: "
      << config_.min_delay_ms << ", max delay: " << config_.max_delay_ms;
  if (delay_manager_)
    delay_manager_->Reconfigure(config_);
  if (packet_buffer_) {
    packet_buffer_->max_packets = config_.max_packets_in_buffer;
    packet_buffer_->duplicate_check = config_.jb_rm_duplicates;
  }
  if (nack_tracker_)
    nack_tracker_->SetMaxNackListSize(config_.max_nack_list_size);
}

int32_t NBRNetAudioJitterBufferNode::PublishSyncInfo() {
  {
    std::lock_guard<std::mutex> lock(timing_mutex_);
    if (latest_rtp_timestamp_ <= 0 || latest_arrival_ms_ <= 0) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "latest received rtp packet time infor error";
      return -1;
    }
  }
  NBRAudioRecvSubpipelineContext* context = nullptr;
  NBRTransportTrackContext* track = nullptr;
  NBRNetworkStatistics* network = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    context = recv_context_;
    track = track_context_;
    network = network_stats_;
  }
  if (!context) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "get audio recv pipeline context null pointer";
    return -1;
  }
  if (!track) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "get audio recv  NBRTransportTrackContext null pointer";
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(timing_mutex_);
    context->latest_arrival_ms.store(latest_arrival_ms_);
    context->latest_rtp_timestamp.store(
        static_cast<uint32_t>(latest_rtp_timestamp_));
    context->latest_capture_ms.store(latest_capture_ms_);
    context->latest_capture_local_ms.store(latest_capture_local_ms_);
  }
  context->current_delay_ms.store(CurrentDelayMs());
  if (track->receive_statistics) {
    context->fraction_lost.store(
        track->receive_statistics->GetStatistics().fraction_lost);
  }
  if (network && remote_ntp_estimator_) {
    uint32_t sr_seconds = 0;
    uint32_t sr_fraction = 0;
    uint32_t sr_rtp_timestamp = 0;
    {
      std::lock_guard<std::mutex> lock(context->timing_mutex);
      sr_seconds = context->last_sr_ntp_seconds;
      sr_fraction = context->last_sr_ntp_fraction;
      sr_rtp_timestamp = context->last_sr_rtp_timestamp;
    }
    remote_ntp_estimator_->UpdateRtcpTimestamp(
        network->receiver_rtt_ms.load(), sr_seconds, sr_fraction,
        sr_rtp_timestamp, track->sr_arrival_time_us.load() / 1000);
  }
  if (remote_ntp_estimator_) {
    const std::optional<int64_t> offset =
        remote_ntp_estimator_->GetFilteredOffsetMs();
    context->remote_ntp_offset_valid.store(offset.has_value());
    if (offset)
      context->remote_ntp_offset_ms.store(*offset);
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (delay_manager_) {
    delay_manager_->SetBaseMinimumDelay(context->min_target_delay_ms.load());
    delay_manager_->SetMinimumDelay(context->audio_delay_target_ms.load());
    if (multi_peak_detector_ && config_.enable_multi_check_peak) {
      multi_peak_detector_->SetHeightCaps(
          static_cast<int32_t>(config_.peak_max_peak_height_ms_level0),
          static_cast<int32_t>(config_.peak_max_peak_height_ms_level1),
          static_cast<int32_t>(config_.peak_max_peak_height_ms_level2),
          delay_manager_->BaseMinimumDelay());
    }
  }
  return 0;
}

void NBRNetAudioJitterBufferNode::RefreshStatisticsRecord() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!jitter_stats_ || !neteq_stats_)
    return;
  NBRAudioRecvStatistics& record = *jitter_stats_;
  record.lifetime = neteq_stats_->GetLifetimeStats();
  record.mean_delay_ms = static_cast<double>(
      static_cast<float>(record.lifetime.delay_ms_samples) /
      (static_cast<float>(record.lifetime.samples_received) + 0.1f));
  record.operations = neteq_stats_->GetOperationsStats();
  // Starts a new report period in the statistics.
  neteq_stats_->GetNetworkStats(record.packet_length_samples, &record.network);
  record.long_term_mute = long_term_mute_;
}

uint16_t NBRNetAudioJitterBufferNode::subscribe_event_session_id() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return subscribe_event_session_id_;
}

int32_t NBRNetAudioJitterBufferNode::MaximumDelayMs() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return delay_manager_ ? delay_manager_->maximum_delay_ms() : 0;
}

bool NBRNetAudioJitterBufferNode::has_bound_estimator() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return bound_estimator_ != nullptr;
}

std::unique_ptr<NBRNode> AudioJitterBufferNodeFactory::create(void* argument) {
  if (const auto* config = NBRSettingsAs<AudioJitterBufferConfig>(argument))
    return std::make_unique<NBRNetAudioJitterBufferNode>(config, clock_, this);
  if (const auto* settings =
          NBRSettingsAs<NBRAudioJitterBufferNodeSettings>(argument)) {
    // The pipeline's record: the defaults with its pipeline id and DTX hold.
    AudioJitterBufferConfig config;
    config.pipeline_id = settings->pipeline_id;
    config.enable_jb_hold_in_dtx = settings->enable_jb_hold_in_dtx;
    return std::make_unique<NBRNetAudioJitterBufferNode>(&config, clock_, this);
  }
  return std::make_unique<NBRNetAudioJitterBufferNode>(nullptr, clock_, this);
}

std::map<uint8_t, AudioCodecInfo>::iterator
NBRNetAudioJitterBufferNode::AddNegotiatedDecoder(
    uint8_t payload_type,
    const NBRAudioDecoderEntry& decoder) {
  AudioCodecInfo info;
  info.codec_id = decoder.codec_id;
  info.sample_rate = decoder.sample_rate;
  info.channels = decoder.channels;
  info.fourth = decoder.latm_mode;
  info.codec_profile = decoder.object_type;
  info.format_parameters = decoder.parameters;
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "NBRNetAudioJitterBufferNode add Deocoder info: "
      << static_cast<int>(payload_type) << "/" << info.codec_id << "/"
      << info.sample_rate << "/" << info.channels;
  return codec_map_.insert_or_assign(payload_type, std::move(info)).first;
}

}  // namespace nbr
