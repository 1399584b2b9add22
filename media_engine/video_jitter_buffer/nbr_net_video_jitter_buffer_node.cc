#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/audio_jitter_buffer/sequence_order.h"
#include "media_engine/nbr_avsync_bind_message.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_message_filter.h"
#include "media_engine/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "video/nbr_video_stream_memory.h"
#include "media_engine/video_jitter_buffer/nbr_net_h264_sprop_parameter_sets.h"
#include "media_engine/video_jitter_buffer/video_jitter_buffer_config.h"

namespace nbr {
namespace nbr_net_video_jitter_buffer_node {

// Messages of the pipeline manager that the node takes; field 9 = 5 marks
// those meant for the jitter buffers.
constexpr int32_t kAudioPipelineRemoved = 2;
constexpr int32_t kAudioTrackAdded = 4;
constexpr int32_t kJitterBufferField = 9;
constexpr uint32_t kJitterBufferTarget = 5;
constexpr int32_t kVideoSyncPipelineField = 3005;
// Side data of a handed-out frame: the clock reading (us) at hand-out.
constexpr uint32_t kSideDataDelivery = 0x764A4252;  // 'vJBR'

VideoAvSyncConfig AvSyncConfig(NBRGlobalContext* context) {
  VideoAvSyncConfig config;
  if (!context)
    return config;
  const VideoJitterBufferConfig values =
      VideoJitterBufferConfig::FromEngineConfig(context->config(), false);
  config.min_sync_delta_ms = values.min_sync_delta_ms_;
  config.max_sync_delta_delay_ms = values.max_sync_delta_delay_ms_;
  config.low_delay_filter = values.enable_low_delay_jitter_mode;
  config.delay_audio_base_on_video = values.delay_audio_base_on_video;
  config.quick_av_sync_mode = values.quick_av_sync_mode;
  config.quick_av_sync_big_diff_ms = values.quick_av_sync_big_diff_ms;
  return config;
}

}  // namespace nbr_net_video_jitter_buffer_node

NBRNetVideoJitterBufferNode::NBRNetVideoJitterBufferNode(
    NBRNodeFactory* factory,
    const NBRNetVideoJitterBufferSettings& settings,
    std::shared_ptr<NbrClock> clock,
    FrameBufferWaitFunction wait)
    : NBRNode(factory),
      settings_(settings),
      clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()),
      wait_(std::move(wait)) {
  depacketizers_[0] = CreateDepacketizer(0);
  depacketizers_[1] = CreateDepacketizer(1);
  depacketizers_[2] = CreateDepacketizer(2);
}

NBRNetVideoJitterBufferNode::~NBRNetVideoJitterBufferNode() {
  WithdrawEstimatorHolder();
  DropMessageManager();
  {
    std::lock_guard<std::mutex> lock(nack_lock_);
    nack_module_.reset();
  }
  if (frame_buffer_)
    frame_buffer_->Stop();
  {
    std::lock_guard<std::recursive_mutex> lock(finder_lock_);
    reference_finder_.reset();
  }
  // Frames still held by the frame buffer keep their packet buffers alive
  // through their own references. The A/V sync writes into the timing.
  frame_buffer_.reset();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    av_sync_.reset();
  }
  timing_.reset();
}

void NBRNetVideoJitterBufferNode::AddPayloadType(
    uint8_t payload_type,
    int32_t codec_type,
    const std::map<std::string, std::string>& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (payload_types_.count(payload_type))
    return;
  NBRVideoPayloadRegistration& entry = payload_types_[payload_type];
  entry.codec_type = codec_type;
  entry.parameters = params;
}

std::map<uint8_t, NBRVideoPayloadRegistration>
NBRNetVideoJitterBufferNode::payload_types() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return payload_types_;
}

int32_t NBRNetVideoJitterBufferNode::on_state_change(int32_t from, int32_t to) {
  namespace vjb = nbr_net_video_jitter_buffer_node;
  if (to == kPlaying) {
    subscribe(NBRMessageFilter(kMessagePeriodic));
    if (frame_buffer_)
      frame_buffer_->Start();
    return 0;
  }
  if (to == kNull || to == kPaused) {
    if (to == kNull)
      WithdrawEstimatorHolder();
    unsubscribe(NBRMessageFilter(kMessagePeriodic));
    if (frame_buffer_)
      frame_buffer_->Stop();
    return 0;
  }
  if (from != kNull || to != kReady)
    return 0;
  if (!pipeline()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get nbr_pipeline null pointer";
    return 1;
  }
  for (int32_t type : {vjb::kAudioPipelineRemoved, vjb::kAudioTrackAdded}) {
    NBRMessageFilter filter(type);
    filter.add(vjb::kJitterBufferField,
               NbrMessageValue::FromUint32(vjb::kJitterBufferTarget));
    subscribe(filter);
  }
  subscribe(NBRMessageFilter(NBRAvsyncBindMessage::kType));
  subscribe(NBRMessageFilter(kMessagePeriodic));
  NBRGlobalContext* context = NodePipelineContext(this);
  if (context) {
    config_ =
        VideoJitterBufferConfig::FromEngineConfig(context->config(), false);
    sr_sync_mode_ = context->channel_profile() == 4;
  }
  estimator_holder_ = std::make_shared<RtpToNtpEstimatorHolder>(
      std::make_shared<RtpToNtpEstimator>());
  BuildComponents();
  frame_buffer_->Start();
  frame_buffer_->SetProtectionMode(3);
  LoadConfig();
  auto sync = std::make_unique<VideoAvSync>(
      context, timing_.get(), static_cast<uint32_t>(pipeline()->pipeline_id()),
      vjb::AvSyncConfig(context));
  const uint32_t audio =
      static_cast<uint32_t>(settings_.av_sync_audio_pipeline_id);
  if (audio == 0) {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "no sync for video jitter buffer";
  } else if (sync->SyncAudioAndVideo(audio, false) != 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "sync audio and video failed";
  }
  std::lock_guard<std::mutex> lock(mutex_);
  av_sync_ = std::move(sync);
  return 0;
}

void NBRNetVideoJitterBufferNode::BuildComponents() {
  timing_ = std::make_unique<VideoTiming>(clock_);
  timing_->SetMinPlayoutDelay(settings_.delays[0], false);
  timing_->SetMaxPlayoutDelay(settings_.delays[1]);
  {
    std::lock_guard<std::recursive_mutex> lock(finder_lock_);
    reference_finder_ = NewReferenceFinder();
  }
  jitter_estimator_ = std::make_unique<NBRNetJitterEstimator>(clock_);
  frame_buffer_ = std::make_unique<NBRNetFrameBuffer>(
      clock_, jitter_estimator_.get(), timing_.get(), wait_);
  std::lock_guard<std::mutex> lock(nack_lock_);
  nack_module_ = std::make_unique<NBRNetNackModule>(clock_.get(), this, this);
  nack_module_->SetMaxRetries(settings_.delays[2]);
}

std::unique_ptr<NBRNetRtpFrameReferenceFinder>
NBRNetVideoJitterBufferNode::NewReferenceFinder() {
  auto finder = std::make_unique<NBRNetRtpFrameReferenceFinder>(this);
  finder->SetDeclaredReferenceMode(config_.enable_skip_bframe);
  finder->SetEnableTsCheck(config_.jb_ts_check_enabled);
  return finder;
}

void NBRNetVideoJitterBufferNode::LoadConfig() {
  {
    std::lock_guard<std::recursive_mutex> lock(finder_lock_);
    if (reference_finder_) {
      reference_finder_->SetDeclaredReferenceMode(config_.enable_skip_bframe);
      reference_finder_->SetEnableTsCheck(config_.jb_ts_check_enabled);
    }
  }
  {
    std::lock_guard<std::mutex> lock(nack_lock_);
    if (nack_module_) {
      nack_module_->SetMaxRetries(config_.max_nack_request_times);
      nack_module_->SetMinResendIntervalMs(
          static_cast<uint32_t>(std::max(0, config_.min_nack_interval)));
      nack_module_->SetMaxPacketAge(config_.video_nack_max_age);
      nack_module_->SetMaxNackPackets(config_.max_nack_nums);
      nack_module_->SetMaxReorderingSeqNum(
          static_cast<uint32_t>(std::max(0, config_.max_reordering_seq_num_)));
      nack_module_->SetAdvancedNack(config_.screen_content);
    }
  }
  if (frame_buffer_) {
    frame_buffer_->SetEnableDropFrames(config_.enable_drop_frames);
    frame_buffer_->SetMaxAllowedFrameDelay(config_.max_allowed_frame_delay);
    frame_buffer_->SetJbHistoryMaxMs(config_.jb_history_max_ms);
    frame_buffer_->SetEnableSmoothRender(config_.enable_smooth_render_);
    frame_buffer_->SetStallThreshold(config_.stall_threshold_);
    frame_buffer_->SetMaxSmoothDelay(config_.max_smooth_delay_);
    frame_buffer_->SetSmoothThreshold(config_.smooth_threshold_);
    frame_buffer_->SetSmoothWinSize(config_.smooth_win_size_);
  }
}

int32_t NBRNetVideoJitterBufferNode::on_message(const NBRMessage& message) {
  const int32_t result = HandleMessage(message);
  // A binding that moved takes the estimator holder from the audio side
  // that had it; the next frame offers it to the new one.
  uint32_t bound = VideoAvSync::kUnbound;
  bool sent = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (av_sync_)
      bound = av_sync_->audio_pipeline_id();
    sent = sync_msg_sent_;
  }
  if (sent && bound != sync_msg_audio_id_)
    WithdrawEstimatorHolder();
  return result;
}

int32_t NBRNetVideoJitterBufferNode::HandleMessage(const NBRMessage& message) {
  namespace vjb = nbr_net_video_jitter_buffer_node;
  const NBRMessageFieldMap& fields = message.fields();
  VideoAvSync* sync = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sync = av_sync_.get();
  }
  switch (message.type()) {
    case kMessagePeriodic:
      // Not consumed: every node of the pipeline takes the tick.
      OnPeriodicTick();
      return 0;
    case vjb::kAudioPipelineRemoved: {
      const std::optional<uint32_t> audio = fields.get_uint32(kFieldPipelineId);
      if (!audio) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "pipeline_id not set.";
        return 0;
      }
      return sync && sync->OnAudioPipelineRemoved(*audio) ? 1 : 0;
    }
    case vjb::kAudioTrackAdded: {
      const std::optional<uint32_t> audio = fields.get_uint32(kFieldPipelineId);
      const std::optional<uint32_t> video =
          fields.get_uint32(vjb::kVideoSyncPipelineField);
      if (!audio) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "audio_pipeline_id not set.";
        return 0;
      }
      if (!video) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "video_sync_pipeline_id not set.";
        return 0;
      }
      if (!pipeline()) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get nbr_pipeline null pointer";
        return 0;
      }
      return sync && sync->OnAudioTrackAdded(*audio, *video) ? 1 : 0;
    }
    case NBRAvsyncBindMessage::kType: {
      const NBRAvsyncBindMessage::Fields bind =
          NBRAvsyncBindMessage::Read(message);
      if (!bind.audio_track_id) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "audio_pipeline_id not set.";
        return 0;
      }
      if (!bind.video_track_id) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "video_sync_pipeline_id not set.";
        return 0;
      }
      if (!bind.bind) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING) << "is_bind not set.";
        return 0;
      }
      if (!pipeline()) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get nbr_pipeline null pointer";
        return 0;
      }
      return sync && sync->OnAvSyncBind(*bind.audio_track_id,
                                        *bind.video_track_id, *bind.bind)
                 ? 1
                 : 0;
    }
    default:
      return 0;
  }
}

int32_t NBRNetVideoJitterBufferNode::on_push(
    NBRInputPort* /*port*/,
    std::unique_ptr<NBRBuffer>& buffer) {
  if (state() != kPlaying) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! state is not playing! not process input packet";
    return kTransferNotCarried;
  }
  ProcessPacket(std::move(buffer));
  return kTransferOk;
}

int32_t NBRNetVideoJitterBufferNode::on_push_batch(NBRInputPort* /*port*/,
                                                   NBRBufferBatch& batch) {
  if (state() != kPlaying) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "error! state is not playing! not process input packet";
    return kTransferNotCarried;
  }
  for (auto& buffer : batch)
    ProcessPacket(std::move(buffer));
  batch.clear();
  return kTransferOk;
}

void NBRNetVideoJitterBufferNode::ResetChain(const std::string& reason) {
  {
    std::lock_guard<std::recursive_mutex> lock(finder_lock_);
    reference_finder_ = NewReferenceFinder();
    last_reference_finder_call_ms_ = -1;
  }
  {
    std::lock_guard<std::recursive_mutex> lock(packet_lock_);
    if (frame_buffer_)
      frame_buffer_->Clear();
    for (auto& buffer : packet_buffers_)
      buffer.reset();
  }
  {
    std::lock_guard<std::mutex> lock(nack_lock_);
    if (nack_module_)
      nack_module_->Clear();
  }
  RTC_LOG_M(LM_NETWORK, LS_WARNING) << reason;
  RequestKeyFrame(false);
  route_change_pending_ = false;
}

void NBRNetVideoJitterBufferNode::HandlePadding(uint16_t seq,
                                                uint32_t timestamp) {
  {
    std::lock_guard<std::recursive_mutex> lock(finder_lock_);
    if (reference_finder_)
      reference_finder_->PaddingReceived(seq, timestamp);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(packet_lock_);
    if (packet_buffers_[0])
      packet_buffers_[0]->PaddingReceived(seq);
  }
  std::lock_guard<std::mutex> lock(nack_lock_);
  if (nack_module_)
    nack_module_->OnReceivedPacket(seq, false, kNackPacketPlain);
}

int32_t NBRNetVideoJitterBufferNode::ProcessPacket(
    std::unique_ptr<NBRBuffer> buffer) {
  if (!buffer || buffer->kind() != 5 || !buffer->packet_info() ||
      !frame_buffer_) {
    return kTransferNotCarried;
  }
  const uint32_t origin = buffer->packet_info()->packet_type;
  NBRNetRtpPacket rtp(std::move(buffer));
  if (!rtp.valid())
    return kTransferNotCarried;
  RtpHeaderRecord header;
  rtp.GetHeader(&header);

  // 1-3: a long silence, or a route change on a stream without frame
  // descriptors, restarts the receive chain.
  const int64_t now = NowMs();
  if (last_packet_ms_ != 0 && now - last_packet_ms_ > kResetGapMs) {
    ResetChain("packet ssrc: " + std::to_string(header.ssrc) + " after " +
               std::to_string(now - last_packet_ms_) +
               " ms recvive new packet. reset");
  } else if (route_change_pending_) {
    if (has_frame_descriptor_) {
      std::lock_guard<std::mutex> lock(nack_lock_);
      if (nack_module_)
        nack_module_->Clear();
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << "on route change and has frame descriptor only reset nack module";
      route_change_pending_ = false;
    } else {
      ResetChain("on route change and no frame descriptor full reset");
    }
  }
  last_packet_ms_ = now;

  // 4-5: without network statistics the round-trip time is taken as
  // 100 ms and the jitter as 0.
  const int64_t rtt = 100;
  const int64_t jitter = 0;
  {
    std::lock_guard<std::mutex> lock(nack_lock_);
    if (rtt != last_rtt_ms_) {
      if (nack_module_)
        nack_module_->UpdateRtt(std::min<int64_t>(rtt, 500));
      frame_buffer_->UpdateRtt(std::min<int64_t>(rtt, 500));
      last_rtt_ms_ = rtt;
    }
    if (nack_module_)
      nack_module_->UpdateJitter(jitter);
  }

  if (rtp.payload_size() == 0) {
    HandlePadding(header.sequence_number, header.timestamp);
    return kTransferOk;
  }

  NBRVideoPayloadRegistration registration;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = payload_types_.find(header.payload_type);
    if (it == payload_types_.end())
      return kTransferOk;  // not ours: dropped without a word
    registration = it->second;
  }
  NBRRtpDepacketizer* depacketizer = depacketizers_[2].get();
  if (!settings_.generic_depacketizing) {
    if (registration.codec_type == kVideoCodecFamilyH264) {
      depacketizer = depacketizers_[0].get();
    } else if (registration.codec_type == kVideoCodecFamilyVexoVC1) {
      depacketizer = depacketizers_[1].get();
    } else if (registration.codec_type != 1) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "use unknow type of codec_type when depacketizer NBRBuffer";
    }
  }
  NBRDepacketizedPayload parsed;
  if (!depacketizer ||
      !depacketizer->ParsePayload(parsed, rtp.payload(), rtp.payload_size())) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Failed parsing payload.";
    return kTransferOk;
  }

  VideoPacket packet;
  packet.payload_type = header.payload_type;
  packet.timestamp = header.timestamp;
  packet.seq_num = header.sequence_number;
  packet.rtp_seq_num = header.sequence_number;
  packet.marker = header.marker;
  packet.frame_type =
      parsed.frame_type == 1 ? kVideoFrameKey : kVideoFrameDelta;
  packet.codec = parsed.codec;
  // A generic stream's codec is the registered one (codec type 1 is the
  // generic codec).
  if (settings_.generic_depacketizing || registration.codec_type == 1)
    packet.codec = registration.codec_type;
  packet.is_first_packet_in_frame = parsed.is_first_packet_in_frame;
  packet.is_last_packet_in_frame = header.marker;
  packet.width = parsed.width;
  packet.height = parsed.height;
  packet.receive_time_ms = now;
  NBRVideoHeader& video = packet.video_header;
  video.codec = packet.codec;
  video.is_first_packet_in_frame = parsed.is_first_packet_in_frame;
  video.is_last_packet_in_frame = header.marker;
  video.width = parsed.width;
  video.height = parsed.height;
  video.content_type = 5;
  if (parsed.h264_header)
    video.h264 = std::make_shared<VideoNaluList>(*parsed.h264_header);
  if (parsed.vexovc1_header)
    video.vexovc1 = std::make_shared<VideoNaluList>(*parsed.vexovc1_header);
  if (header.has_video_rotation)
    video.rotation = header.video_rotation;
  if (header.has_video_content_type && header.video_content_type < 64)
    video.content_type = header.video_content_type;
  if (header.has_video_timing)
    video.send_timing = header.video_timing;
  video.playout_delay = header.playout_delay;
  {
    const NBRRtpSpan ext = rtp.GetExtension(kRtpExtensionFrameSequenceRange);
    FrameSequenceRange range;
    if (ext.data &&
        FrameSequenceRangeExtension::Parse(ext.data, ext.size, &range)) {
      video.frame_first_seq = range.first_sequence_number;
      video.frame_last_seq = range.last_sequence_number;
    }
  }
  {
    const NBRRtpSpan ext =
        rtp.GetExtension(kRtpExtensionReferenceFrameTimestamp);
    if (ext.data && ext.size == 4) {
      video.reference_frame_timestamp =
          (static_cast<int64_t>(ext.data[0]) << 24) |
          (static_cast<int64_t>(ext.data[1]) << 16) |
          (static_cast<int64_t>(ext.data[2]) << 8) | ext.data[3];
    }
  }
  {
    const NBRRtpSpan ext = rtp.GetExtension(kRtpExtensionStreamEventSessionId);
    if (ext.data && ext.size >= 2) {
      const uint16_t id =
          static_cast<uint16_t>((ext.data[0] << 8) | ext.data[1]);
      std::lock_guard<std::mutex> lock(mutex_);
      if (id != 0 && (!stream_event_session_id_ ||
                      IsNewerSequenceNumber(id, *stream_event_session_id_))) {
        stream_event_session_id_ = id;
      }
    }
  }

  // 7: the frame descriptor, or frame marking when it is absent.
  auto descriptor = std::make_shared<NBRVideoFrameDescriptor>();
  if (rtp.GetFrameDescriptorInfo(descriptor.get())) {
    has_frame_descriptor_ = !descriptor->from_frame_marking;
    if (descriptor->start_of_frame) {
      if (!descriptor->from_frame_marking) {
        packet.frame_type = descriptor->descriptor_kind >= 4 ? kVideoFrameKey
                                                             : kVideoFrameDelta;
      } else {
        descriptor->descriptor_kind =
            packet.frame_type == kVideoFrameKey ? 4 : 0;
      }
    }
    if (descriptor->frame_flag_b) {
      // Only stream indexes 0..3 have a packet buffer and a stash queue;
      // frame marking lets layer ids 4 and 255 through.
      if (descriptor->layer_id >= kStreamIndexes) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "dropping packet " << header.sequence_number
            << " of stream index " << static_cast<int>(descriptor->layer_id);
        return kTransferOk;
      }
      video.simulcast_index = descriptor->layer_id;
    }
    video.frame_descriptor = descriptor;
  } else {
    has_frame_descriptor_ = false;
  }
  if (header.playout_delay.min_ms >= 0)
    playout_delay_min_ms_ = header.playout_delay.min_ms;
  if (header.playout_delay.max_ms >= 0)
    playout_delay_max_ms_ = header.playout_delay.max_ms;

  // Payload handling 1: the NACK class of the packet's origin.
  int32_t nack_class = kNackPacketMedia;
  if (origin == 5)
    nack_class = kNackPacketRecoveredRed;
  else if (origin == 6)
    nack_class = kNackPacketRetransmission;
  {
    std::lock_guard<std::mutex> lock(nack_lock_);
    packet.times_nacked =
        nack_module_
            ? nack_module_->OnReceivedPacket(
                  packet.seq_num,
                  packet.is_first_packet_in_frame &&
                      packet.frame_type == kVideoFrameKey,
                  nack_class, video.frame_first_seq, video.frame_last_seq)
            : -1;
  }
  if (descriptor->has_sequence_number && !descriptor->from_frame_marking &&
      video.frame_descriptor) {
    packet.seq_num = descriptor->sequence_number;
  }

  // The capture time in the sender's clock, from the video stream's
  // sender reports.
  if (sr_sync_mode_ && config_.enable_sr_sync_monitor_ && estimator_holder_) {
    int64_t ntp_ms = 0;
    if (estimator_holder_->Estimate(packet.timestamp, &ntp_ms))
      packet.capture_time_estimate_ms = ntp_ms;
  }
  packet.payload.assign(parsed.payload, parsed.payload + parsed.payload_length);
  PacketVerdict verdict = PacketVerdict::kInsert;
  if (packet.codec == kVideoCodecFamilyVexoVC1) {
    last_payload_type_ = header.payload_type;
    verdict = vexovc1_tracker_.ConvertPacket(&packet);
  } else if (packet.codec == kVideoCodecFamilyH264) {
    if (last_payload_type_ != header.payload_type) {
      last_payload_type_ = header.payload_type;
      auto sprop = registration.parameters.find("sprop-parameter-sets");
      if (!registration.parameters.empty()) {
        RTC_LOG_M(LM_NETWORK, LS_INFO)
            << "Found out of band supplied codec parameters for"
            << " payload type: " << static_cast<int>(header.payload_type);
      }
      NBRNetH264SpropParameterSets sets;
      if (sprop != registration.parameters.end() &&
          sets.ParseSprop(sprop->second)) {
        h264_tracker_.StoreParameterSets(sets.sps(), sets.pps());
      }
    }
    verdict = h264_tracker_.ConvertPacket(&packet);
  }
  if (verdict == PacketVerdict::kDrop)
    return kTransferOk;
  if (verdict == PacketVerdict::kRequestKeyFrame) {
    RequestKeyFrame(true);
    return kTransferOk;
  }

  std::lock_guard<std::recursive_mutex> lock(packet_lock_);
  std::shared_ptr<PacketBuffer>& buffer_of_index =
      packet_buffers_[video.simulcast_index];
  if (!buffer_of_index) {
    buffer_of_index = PacketBuffer::Create(clock_, 512, 2048, this);
    if (config_.packet_buffer_max_size > 2048)
      buffer_of_index->SetMaxSize(
          static_cast<size_t>(config_.packet_buffer_max_size));
    buffer_of_index->SetTsCheck(config_.jb_ts_check_enabled);
  }
  // Keep the buffer alive through the insertion: a stream switch inside the
  // frame callbacks may clear the other buffers.
  std::shared_ptr<PacketBuffer> target = buffer_of_index;
  const uint32_t timestamp = packet.timestamp;
  const PlayoutDelay delay = packet.video_header.playout_delay;
  target->InsertPacket(&packet, nack_class);
  MaybeRunAvSync(timestamp, delay, now);
  return kTransferOk;
}

void NBRNetVideoJitterBufferNode::OnAssembledFrame(
    std::unique_ptr<AssembledFrame> frame) {
  if (!frame)
    return;
  bool request = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!first_frame_seen_) {
      first_frame_seen_ = true;
      request = !frame->is_keyframe();
    }
  }
  if (request) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "first frame not I, request fir";
    RequestKeyFrame(true);
  }
  if (frame->codec != 1 && frame->codec != kVideoCodecFamilyH264 &&
      frame->codec != kVideoCodecFamilyVexoVC1) {
    return;
  }
  if (sr_sync_mode_ && config_.enable_sr_sync_monitor_) {
    uint32_t audio = VideoAvSync::kUnbound;
    bool send = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!sync_msg_sent_ && av_sync_ && av_sync_->bound()) {
        audio = av_sync_->audio_pipeline_id();
        sync_msg_sent_ = true;
        sync_msg_audio_id_ = audio;
        send = true;
      }
    }
    if (send) {
      SendEstimatorHolder(audio, false);
      RTC_LOG_M(LM_NETWORK, LS_INFO) << "av_sync send sync msg";
    }
  }
  std::lock_guard<std::recursive_mutex> lock(finder_lock_);
  const int64_t now = NowMs();
  if (last_reference_finder_call_ms_ != -1 &&
      now - last_reference_finder_call_ms_ > kFinderIdleMs) {
    reference_finder_ = NewReferenceFinder();
    if (frame_buffer_)
      frame_buffer_->Clear();
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Not call reference finder too long. call diff time is "
        << now - last_reference_finder_call_ms_ << " reset";
  }
  last_reference_finder_call_ms_ = now;
  if (reference_finder_)
    reference_finder_->ManageFrame(std::move(frame));
}

void NBRNetVideoJitterBufferNode::OnCompleteFrame(
    std::unique_ptr<AssembledFrame> frame) {
  if (!frame || !frame_buffer_)
    return;
  const uint8_t stream_index =
      frame->header ? frame->header->simulcast_index : 0;
  {
    std::lock_guard<std::mutex> lock(picture_lock_);
    seq_by_picture_[frame->picture_id] = frame->last_seq_num();
    decode_point_by_picture_[frame->picture_id] =
        DecodePoint{frame->last_seq_num(), stream_index};
  }
  if (stream_index != active_stream_index_ && frame->num_references == 0) {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "a switch between streams occurred: "
                                   << static_cast<int>(active_stream_index_)
                                   << " => " << static_cast<int>(stream_index);
    {
      std::lock_guard<std::recursive_mutex> lock(packet_lock_);
      for (int i = 0; i < kStreamIndexes; ++i) {
        if (i != stream_index && packet_buffers_[i])
          packet_buffers_[i]->Clear();
      }
    }
    frame_buffer_->Clear();
    active_stream_index_ = stream_index;
  }
  const int64_t now = NowMs();
  if (last_complete_frame_ms_ > 0 && now - last_complete_frame_ms_ > 600000)
    frame_buffer_->Clear();
  last_complete_frame_ms_ = now;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (frame->num_references == 0)
      ++key_frames_completed_;
    else
      ++delta_frames_completed_;
  }
  bool new_continuous = false;
  const int64_t result = frame_buffer_->AddFrame(frame, &new_continuous);
  if (new_continuous) {
    NBRMessage message(kMessageContinuous, this);
    if (stamp_message(&message, false))
      send_message(message);
  }
  if (result != -1 && !config_.enable_video_del_nack_list_on_dec)
    OnFrameContinuous(result);
}

void NBRNetVideoJitterBufferNode::OnFrameContinuous(int64_t picture_id) {
  std::lock_guard<std::mutex> nack(nack_lock_);
  if (!nack_module_)
    return;
  uint16_t seq = 0;
  {
    std::lock_guard<std::mutex> lock(picture_lock_);
    auto it = seq_by_picture_.find(picture_id);
    if (it == seq_by_picture_.end())
      return;
    seq = it->second;
    seq_by_picture_.erase(seq_by_picture_.begin(), std::next(it));
  }
  nack_module_->ClearUpTo(seq);
}

void NBRNetVideoJitterBufferNode::OnFrameDelivered(int64_t picture_id,
                                                   uint32_t rtp_timestamp,
                                                   uint8_t /*stream_index*/) {
  if (config_.enable_video_del_nack_list_on_dec)
    OnFrameContinuous(picture_id);
  DecodePoint point;
  {
    std::lock_guard<std::mutex> lock(picture_lock_);
    auto it = decode_point_by_picture_.find(picture_id);
    if (it == decode_point_by_picture_.end())
      return;
    point = it->second;
    decode_point_by_picture_.erase(decode_point_by_picture_.begin(),
                                   std::next(it));
  }
  {
    std::lock_guard<std::recursive_mutex> lock(packet_lock_);
    if (point.stream_index < kStreamIndexes &&
        packet_buffers_[point.stream_index]) {
      packet_buffers_[point.stream_index]->ClearTo(point.seq_num);
    }
  }
  std::lock_guard<std::recursive_mutex> lock(finder_lock_);
  if (reference_finder_)
    reference_finder_->ClearTo(point.seq_num, rtp_timestamp,
                               point.stream_index);
}

int64_t NBRNetVideoJitterBufferNode::PullWaitMs(bool keyframe) const {
  if (keyframe) {
    return config_.screen_content ? config_.share_max_wait_for_iframe_ms
                                  : config_.max_wait_for_iframe_ms;
  }
  return config_.screen_content ? config_.share_max_wait_for_pframe_ms
                                : config_.max_wait_for_pframe_ms;
}

int32_t NBRNetVideoJitterBufferNode::on_pull(NBROutputPort* /*port*/,
                                             std::unique_ptr<NBRBuffer>& out,
                                             const NBRPullRequest& request) {
  const auto* pull = dynamic_cast<const VideoPullRequest*>(&request);
  if (state() != kPlaying) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pull_error_budget_ > 0) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "pull buffer error! state is not playing! not process input "
             "packet";
      --pull_error_budget_;
    }
    return kTransferNotCarried;
  }
  if (!frame_buffer_) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "pull buffer error! frame buffer is null";
    return kTransferNotCarried;
  }
  bool waiting = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting = waiting_for_keyframe_;
  }
  const bool want_key =
      (pull && pull->keyframe_required) || request.key_frame_requested;
  const int64_t wait = PullWaitMs(want_key || waiting);
  int64_t now = NowMs();
  auto* writable = const_cast<VideoPullRequest*>(pull);
  if (pull && pull->peek) {
    bool peek_now = pull->peek_now;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      peek_now = peek_now || now < next_peek_ms_;
    }
    if (peek_now) {
      const int64_t d = frame_buffer_->NextFrameWaitMs(wait, false);
      writable->wait_ms = d;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        next_peek_ms_ = now + d;
      }
      if (d > 1)
        return 1003;
    }
  }
  std::unique_ptr<AssembledFrame> frame;
  const int result = frame_buffer_->PullNextFrame(pull && pull->peek ? 1 : wait,
                                                  &frame, false);
  if (frame) {
    std::lock_guard<std::recursive_mutex> lock(packet_lock_);
    bool ours = !frame->packet_buffer();
    for (const auto& buffer : packet_buffers_)
      ours = ours || (buffer && buffer == frame->packet_buffer());
    if (!ours)
      frame.reset();
  }
  if (result == NBRNetFrameBuffer::kStopped)
    return kTransferNotCarried;

  // Recency of the stream over the four packet buffers.
  now = NowMs();
  int64_t last_packet_ms = 0;
  int64_t last_key_packet_ms = 0;
  bool healthy = config_.enable_waiting_continuous_pframes;
  {
    std::lock_guard<std::recursive_mutex> lock(packet_lock_);
    bool first = true;
    for (const auto& buffer : packet_buffers_) {
      if (!buffer)
        continue;
      const int64_t last = buffer->LastReceivedPacketMs();
      if ((first && last >= 1) || (!first && last > last_packet_ms)) {
        first = false;
        last_packet_ms = last;
        last_key_packet_ms = buffer->LastReceivedKeyframePacketMs();
        healthy = healthy && buffer->IsStreamHealthy(
                                 now, config_.min_pli_send_time_ms, 3, 1);
      }
    }
  }
  const int64_t silence = now - last_packet_ms;

  if (frame) {
    out = MakeOutputBuffer(*frame);
    const bool key = frame->num_references == 0;
    if (key) {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_for_keyframe_ = false;
    }
    const uint8_t index = frame->header ? frame->header->simulcast_index : 0;
    OnFrameDelivered(frame->picture_id, frame->timestamp, index);
    if (pull && pull->peek) {
      const int64_t next = frame_buffer_->NextFrameWaitMs(
          PullWaitMs(pull->keyframe_required && !key), false);
      writable->wait_ms = next;
      std::lock_guard<std::mutex> lock(mutex_);
      next_peek_ms_ = now + next;
    }
    return kTransferOk;
  }

  if (silence <= kMaxSilenceForKeyFrameRequestMs &&
      (!healthy || now - last_key_packet_ms >= wait)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "No decodeable frame in " << wait
        << " ms, requesting keyframe. can pli=1res=" << result;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_for_keyframe_ = true;
    }
    RequestKeyFrame(false);
  }
  if (pull && pull->peek) {
    const int64_t next = frame_buffer_->NextFrameWaitMs(wait, false);
    writable->wait_ms = next;
    std::lock_guard<std::mutex> lock(mutex_);
    next_peek_ms_ = now + next;
  }
  return kTransferOk;
}

std::unique_ptr<NBRBuffer> NBRNetVideoJitterBufferNode::MakeOutputBuffer(
    const AssembledFrame& frame) {
  std::unique_ptr<NBRBuffer> buffer = NBRBuffer::Create(2);
  NBREncodedVideoInfo* info = buffer->encoded_video_info();
  const bool key = frame.num_references == 0;
  if (info) {
    info->rtp_timestamp = frame.timestamp;
    info->ntp_time_ms = frame.ntp_time_ms;
    info->render_time_ms = frame.render_time_ms;
    info->codec_type = frame.codec == kVideoCodecFamilyH264      ? 0
                       : frame.codec == kVideoCodecFamilyVexoVC1 ? 1
                                                                 : 8;
    info->frame_time = frame.receive_finish_ms;
    info->picture_type = key ? 1 : 2;
    info->rotation = frame.rotation;
    std::lock_guard<std::mutex> lock(mutex_);
    if (key) {
      last_width_ = frame.encoded_width;
      last_height_ = frame.encoded_height;
    }
    info->width = last_width_;
    info->height = last_height_;
    if (stream_event_session_id_)
      buffer->set_route_tag(*stream_event_session_id_);
    buffer->set_route_subtag(settings_.subscribe_event_session_id);
  }
  const int64_t now_ns = clock_->NowNs();
  buffer->set_timestamp_ns(now_ns);
  buffer->set_side_data(nbr_net_video_jitter_buffer_node::kSideDataDelivery,
                        static_cast<uint64_t>(now_ns / 1000));
  std::unique_ptr<StreamMemory> memory;
  if (frame.codec == kVideoCodecFamilyH264 ||
      frame.codec == kVideoCodecFamilyVexoVC1) {
    memory = StreamMemory::FromAnnexB(frame.data(), frame.size());
  } else {
    memory = std::make_unique<StreamMemory>(frame.size() +
                                            AssembledFrame::kBitstreamPadding);
    memory->append(frame.data(), frame.size());
  }
  if (memory)
    buffer->append_memory(std::move(memory));
  return buffer;
}

void NBRNetVideoJitterBufferNode::SendNack(
    const std::vector<uint16_t>& sequence_numbers) {
  if (sequence_numbers.empty())
    return;
  if (!pipeline()) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "get nbr_pipeline null pointer";
    return;
  }
  // The RTCP send node reads the list as an octet field during the
  // (synchronous) dispatch.
  NBRMessage message(kMessageNack, this);
  message.fields().set(1001, NbrMessageValue::FromData(
                                 sequence_numbers.data(),
                                 sequence_numbers.size() * sizeof(uint16_t)));
  stamp_message(&message, true);
  send_message(message);
}

void NBRNetVideoJitterBufferNode::RequestKeyFrame(bool is_pli) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++keyframe_requests_;
  }
  NBRMessage message(kMessageKeyFrameRequest, this);
  message.fields().set(1012, NbrMessageValue::FromBool(is_pli ? 1 : 0));
  if (stamp_message(&message, true))
    send_message(message);
}

void NBRNetVideoJitterBufferNode::SendEstimatorHolder(
    uint32_t audio_pipeline_id,
    bool empty) {
  auto holder =
      empty ? std::make_shared<RtpToNtpEstimatorHolder>() : estimator_holder_;
  if (!holder)
    return;
  NBRMessage message(kMessageEstimator, this);
  message.fields().set(kFieldPipelineId,
                       NbrMessageValue::FromUint32(audio_pipeline_id));
  message.fields().set(1021, NbrMessageValue::FromObject(
                                 holder, sizeof(RtpToNtpEstimatorHolder)));
  send_message(message);
}

void NBRNetVideoJitterBufferNode::WithdrawEstimatorHolder() {
  uint32_t audio = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sync_msg_sent_)
      return;
    sync_msg_sent_ = false;
    audio = sync_msg_audio_id_;
  }
  SendEstimatorHolder(audio, true);
}

void NBRNetVideoJitterBufferNode::MaybeRunAvSync(uint32_t timestamp,
                                                 const PlayoutDelay& delay,
                                                 int64_t now) {
  {
    std::lock_guard<std::mutex> lock(latest_lock_);
    if (!has_latest_ || IsNewerTimestamp(timestamp, latest_.rtp_timestamp)) {
      has_latest_ = true;
      latest_.rtp_timestamp = timestamp;
      latest_.receive_ms = now;
    }
  }
  if (delay.min_ms == 0)
    av_sync_allowed_ = false;
  else if (delay.min_ms > 0)
    av_sync_allowed_ = true;
  VideoAvSync* sync = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sync = av_sync_.get();
  }
  const int64_t period =
      config_.quick_av_sync_mode ? config_.quick_av_sync_interval : 1000;
  if (!sync || config_.enable_close_av_sync || !av_sync_allowed_ ||
      now < last_av_sync_ms_ + period) {
    return;
  }
  VideoLatestPacket latest;
  {
    std::lock_guard<std::mutex> lock(latest_lock_);
    latest = latest_;
  }
  sync->RunAvSync(latest);
  last_av_sync_ms_ = now;
}

void NBRNetVideoJitterBufferNode::OnPeriodicTick() {
  {
    std::lock_guard<std::mutex> lock(nack_lock_);
    if (nack_module_)
      nack_module_->SendPendingNacks();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  pull_error_budget_ = 100;
}

int32_t NBRNetVideoJitterBufferNode::keyframe_requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keyframe_requests_;
}

int32_t NBRNetVideoJitterBufferNode::key_frames_completed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return key_frames_completed_;
}

int32_t NBRNetVideoJitterBufferNode::delta_frames_completed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delta_frames_completed_;
}

bool NBRNetVideoJitterBufferNode::waiting_for_keyframe() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_for_keyframe_;
}

int NBRNetVideoJitterBufferNode::PacketBufferCount() const {
  std::lock_guard<std::recursive_mutex> lock(packet_lock_);
  int n = 0;
  for (const auto& buffer : packet_buffers_)
    n += buffer ? 1 : 0;
  return n;
}

size_t NBRNetVideoJitterBufferNode::NackListSize() const {
  std::lock_guard<std::mutex> lock(nack_lock_);
  return nack_module_ ? nack_module_->NackListSize() : 0;
}

std::unique_ptr<NBRNode> NBRNetVideoJitterBufferNodeFactory::create(
    void* argument) {
  const auto* settings =
      NBRSettingsAs<NBRNetVideoJitterBufferSettings>(argument);
  NBRNetVideoJitterBufferSettings defaults;
  return std::make_unique<NBRNetVideoJitterBufferNode>(
      this, settings ? *settings : defaults,
      std::make_shared<NbrSteadyClock>());
}

}  // namespace nbr
