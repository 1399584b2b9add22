#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/audio_jitter_buffer/sequence_order.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_avsync_bind_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"
#include "media_engine/video/nbr_video_sei_utils.h"
#include "media_engine/video/nbr_video_stream_memory.h"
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
  config.use_net_adaptive_buffer = values.use_net_adaptive_buffer;
  config.bad_lossrate_thresh = values.bad_lossrate_thresh;
  config.good_lossrate_thresh = values.good_lossrate_thresh;
  config.good_network_count_thresh = values.good_network_count_thresh;
  config.bad_network_min_target_delay = values.bad_network_min_target_delay;
  config.good_network_min_target_delay = values.good_network_min_target_delay;
  config.reinit_min_delay_when_error = values.reinit_min_delay_when_error;
  config.min_delay = values.min_delay;
  config.use_role_adaptive = values.use_role_adaptive;
  config.audience_min_delay = values.audience_min_delay;
  config.adaptive_buffer_when_muted_ms = values.adaptive_buffer_when_muted_ms;
  return config;
}

}  // namespace nbr_net_video_jitter_buffer_node

NBRNetVideoJitterBufferNode::NBRNetVideoJitterBufferNode(
    NBRNodeFactory* factory,
    const VideoJitterBufferParams& settings,
    std::shared_ptr<NbrClock> clock,
    FrameBufferWaitFunction wait)
    : NBRNode(factory),
      settings_(settings),
      clock_(clock ? std::move(clock) : std::make_shared<NbrSteadyClock>()),
      wait_(std::move(wait)),
      subscribe_event_session_id_(settings.subscribe_event_session_id) {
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
  subscribe(NBRMessageFilter(kMessageP2pState));
  {
    NBRMessageFilter filter(kMessageSubscribeSession);
    filter.add(kFieldPipelineId,
               NbrMessageValue::FromUint32(
                   static_cast<uint32_t>(pipeline()->pipeline_id())));
    subscribe(filter);
  }
  NBRGlobalContext* context = NodePipelineContext(this);
  if (context) {
    config_ =
        VideoJitterBufferConfig::FromEngineConfig(context->config(), false);
    sr_sync_mode_ = context->channel_profile() == 4;
    network_stats_ = context->find_network_statistics(
        static_cast<uint32_t>(pipeline()->pipeline_id()));
    statistics_ = context->find_video_receive_track_statistics_group(
        pipeline()->pipeline_id());
  }
  estimator_holder_ = std::make_shared<RtpToNtpEstimatorHolder>(
      std::make_shared<RtpToNtpEstimator>());
  BuildComponents();
  frame_buffer_->Start();
  frame_buffer_->SetProtectionMode(3);
  if (context) {
    // An engine-wide minimum jitter-buffer delay above the node's own
    // raises the playout bounds and switches the frame buffer to extended
    // delays.
    const int32_t min_jb = context->min_jb_ms_by_sdk();
    if (min_jb > static_cast<int32_t>(settings_.initial_min_playout_delay_ms)) {
      timing_->SetMinPlayoutDelay(min_jb, false);
      timing_->SetMaxPlayoutDelay(
          static_cast<int32_t>(settings_.max_playout_delay_ms) + min_jb);
      frame_buffer_->SetExtendedDelayMode(true);
      config_.min_delay = static_cast<uint16_t>(std::min(min_jb, 65535));
      min_delay_from_sdk_ = true;
    }
  }
  LoadConfig();
  update_screen_cast_p2p_settings();
  auto sync = std::make_unique<VideoAvSync>(
      context, timing_.get(), static_cast<uint32_t>(pipeline()->pipeline_id()),
      vjb::AvSyncConfig(context));
  const uint32_t audio = settings_.sync_audio_pipeline_id;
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
  timing_->SetMinPlayoutDelay(
      static_cast<int32_t>(settings_.initial_min_playout_delay_ms), false);
  timing_->SetMaxPlayoutDelay(
      static_cast<int32_t>(settings_.max_playout_delay_ms));
  {
    std::lock_guard<std::recursive_mutex> lock(finder_lock_);
    reference_finder_ = NewReferenceFinder();
  }
  {
    std::lock_guard<std::recursive_mutex> lock(packet_lock_);
    frame_delay_estimator_ =
        std::make_unique<NBRNetFrameDelayEstimator>(NowMs());
  }
  jitter_estimator_ = std::make_unique<NBRNetJitterEstimator>(clock_);
  frame_buffer_ = std::make_unique<NBRNetFrameBuffer>(
      clock_, jitter_estimator_.get(), timing_.get(), wait_);
  frame_buffer_->SetReferenceRequestCallback(this);
  std::lock_guard<std::mutex> lock(nack_lock_);
  nack_module_ = std::make_unique<NBRNetNackModule>(clock_.get(), this, this);
  nack_module_->SetMaxRetries(static_cast<int32_t>(settings_.nack_max_retries));
  if (network_stats_)
    network_stats_->nack_running = true;
}

std::unique_ptr<NBRNetRtpFrameReferenceFinder>
NBRNetVideoJitterBufferNode::NewReferenceFinder() {
  auto finder = std::make_unique<NBRNetRtpFrameReferenceFinder>(this);
  finder->SetDeclaredReferenceMode(config_.enable_skip_bframe);
  finder->SetEnableTsCheck(config_.jb_ts_check_enabled);
  return finder;
}

void NBRNetVideoJitterBufferNode::ApplyJitterProfile(int profile) {
  if (!frame_buffer_ || profile < 0 || profile > 1)
    return;
  const VideoJitterProfile p = config_.jitter_profiles[profile];
  frame_buffer_->ConfigureJitterEstimator([&p](NBRNetJitterEstimator* e) {
    e->SetLowDelayJitterUpAlpha(p.low_delay_jitter_up_alpha);
    e->SetLowDelayNoiseStdDevs(p.low_delay_noise_std_devs);
    e->SetLowDelayAdaptiveRangeMs(p.low_delay_adaptive_min_ms,
                                  p.low_delay_adaptive_max_ms);
    e->SetLowDelayMaxPeekAddMs(p.low_delay_max_peek_add_ms);
    e->SetLowJitterUpdateIntervalMs(p.low_jitter_update_interval_ms);
    e->SetMaxJitterByFrameBpsVarMs(p.max_jitter_by_frame_bps_var_ms);
    e->SetStallCountTimeoutMs(p.stall_count_timeout_ms);
  });
  if (timing_)
    timing_->SetExtrapolatorValue(p.limit_extrapolate_localtime_ms);
  active_jitter_profile_ = profile;
}

void NBRNetVideoJitterBufferNode::update_screen_cast_p2p_settings() {
  NBRGlobalContext* context = NodePipelineContext(this);
  if (!context || !timing_ || !frame_buffer_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "update_screen_cast_p2p_settings error!";
    return;
  }
  const bool connected = context->p2p_connected();
  if (context->screen_cast_p2p() && connected) {
    // A peer-to-peer screen cast waits for frames as long as its route
    // allows and keeps a larger packet buffer.
    config_.share_max_wait_for_pframe_ms =
        config_.p2p_share_max_wait_for_pframe_ms;
    config_.share_max_wait_for_iframe_ms =
        config_.p2p_share_max_wait_for_iframe_ms;
    config_.packet_buffer_max_size =
        std::max(config_.packet_buffer_max_size, 8192);
  }
  if (config_.screen_content) {
    config_.min_delay = connected
                            ? static_cast<uint16_t>(
                                  config_.enable_frame_delay_estimator ? 0 : 50)
                            : 0;
  } else if (!min_delay_from_sdk_) {
    config_.min_delay = context->config().min_target_delay;
  }
  timing_->SetBaseExtraDelay(config_.min_delay);
  const bool fast = config_.screen_content && connected;
  frame_buffer_->ConfigureJitterEstimator(
      [fast](NBRNetJitterEstimator* e) { e->SetFastAdaptation(fast); });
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
  {
    std::lock_guard<std::recursive_mutex> lock(packet_lock_);
    ConfigureFrameDelayEstimator();
  }
  if (frame_buffer_) {
    frame_buffer_->SetNetworkStatistics(network_stats_);
    frame_buffer_->SetGapLimitMs(config_.frame_delay_estimator.stall_threshold);
    frame_buffer_->SetEnableUpdateJitterNoDecFrame(
        config_.enable_update_jitter_no_dec_frame);
    frame_buffer_->SetEnableDropFrames(config_.enable_drop_frames);
    frame_buffer_->SetMaxAllowedFrameDelay(config_.max_allowed_frame_delay);
    frame_buffer_->SetJbHistoryMaxMs(config_.jb_history_max_ms);
    frame_buffer_->SetEnableSmoothRender(config_.enable_smooth_render_);
    frame_buffer_->SetStallThreshold(config_.stall_threshold_);
    frame_buffer_->SetMaxSmoothDelay(config_.max_smooth_delay_);
    frame_buffer_->SetSmoothThreshold(config_.smooth_threshold_);
    frame_buffer_->SetSmoothWinSize(config_.smooth_win_size_);
    frame_buffer_->SetEnableLtr(config_.enable_ltr);
    frame_buffer_->SetJbRequestLtrMultiFactor(
        config_.jb_request_ltr_multi_factor);
    frame_buffer_->SetJbRequestMinLtrMultiFactor(
        config_.jb_request_min_ltr_multi_factor);
    frame_buffer_->SetJbRequestMaxThresholdMs(
        config_.jb_request_max_threshold_ms);
    frame_buffer_->SetFrameBufferAccumulationTimeLimit(
        config_.frame_buffer_accumulation_time_limit);
  }
  if (timing_) {
    if (!config_.screen_content)
      timing_->SetBaseExtraDelay(config_.min_delay);
    // The estimator's target replaces the timing's own while it runs.
    timing_->SetFixedTargetMode(config_.enable_frame_delay_estimator);
  }
  if (frame_buffer_) {
    const bool no_scaling =
        config_.enable_smooth_render_ && !config_.screen_content;
    const bool low_delay = config_.enable_low_delay_jitter_mode;
    frame_buffer_->ConfigureJitterEstimator(
        [no_scaling, low_delay](NBRNetJitterEstimator* e) {
          e->SetFrameRateScalingDisabled(no_scaling);
          e->SetLowDelayMode(low_delay);
        });
    ApplyJitterProfile(0);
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
  if (sent && bound != sync_msg_audio_id_) {
    // Sending from inside a delivery would nest dispatches: the packet or
    // pull thread sends the empty holder.
    std::lock_guard<std::mutex> lock(mutex_);
    if (sync_msg_sent_) {
      sync_msg_sent_ = false;
      withdraw_audio_id_ = sync_msg_audio_id_;
    }
  }
  return result;
}

void NBRNetVideoJitterBufferNode::RunDeferredWork() {
  if (tick_pending_.exchange(false))
    OnPeriodicTick();
  // The configuration belongs to the packet and pull side: a P2P change
  // reaches it here.
  if (p2p_settings_pending_.exchange(false))
    update_screen_cast_p2p_settings();
  std::optional<uint32_t> withdraw;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    withdraw.swap(withdraw_audio_id_);
  }
  if (withdraw)
    SendEstimatorHolder(*withdraw, true);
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
      // Not consumed: every node of the pipeline takes the tick. Its work
      // sends messages, so it runs on the next packet or pull rather than
      // inside this delivery.
      tick_pending_ = true;
      return 0;
    case kMessageSubscribeSession: {
      const std::optional<uint16_t> id = fields.get_uint16(11);
      if (!id)
        return 0;
      std::lock_guard<std::mutex> lock(mutex_);
      subscribe_event_session_id_ = *id;
      return 1;
    }
    case kMessageP2pState: {
      // A switch between the peer-to-peer and the server route: the next
      // packet restarts the chain (or only the NACK module on a stream with
      // frame descriptors).
      NBRGlobalContext* context = NodePipelineContext(this);
      if (!context)
        return 1;
      p2p_settings_pending_ = true;
      const bool connected = context->p2p_connected();
      if (connected != p2p_connected_) {
        RTC_LOG_M(LM_NETWORK, LS_INFO) << "connection state change from "
                                       << (p2p_connected_ ? "p2p" : "mcu")
                                       << " to " << (connected ? "p2p" : "mcu");
        route_change_pending_ = true;
        p2p_connected_ = connected;
      }
      return 1;
    }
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
  RunDeferredWork();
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
  RunDeferredWork();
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
    if (config_.enable_frame_delay_estimator && frame_delay_estimator_)
      frame_delay_estimator_->Reset(NowMs());
  }
  {
    std::lock_guard<std::mutex> lock(nack_lock_);
    if (nack_module_)
      nack_module_->Clear();
  }
  last_descriptor_timestamp_.reset();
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

  // 4-5: the round-trip time and the interarrival jitter of the network
  // statistics (100 ms and 0 without them) reach the NACK module and the
  // frame buffer. A packet restarts a NACK timer that silence stopped.
  int64_t rtt = 100;
  int64_t jitter = 0;
  if (network_stats_) {
    if (!network_stats_->nack_running.exchange(true)) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << "receive packet with no nack count running, restart";
    }
    jitter = ReceiveJitterQ4ToUnits(
        static_cast<int64_t>(network_stats_->jitter_q4.load()));
    if (network_stats_->rtt_ms != 0)
      rtt = network_stats_->rtt_ms;
    network_stats_->residual_loss_media.UpdateWait(
        rtt, config_.min_smooth_rloss_delay_ms);
    network_stats_->residual_loss_without_fec.UpdateWait(
        rtt, config_.min_smooth_rloss_delay_ms);
    network_stats_->residual_loss_all.UpdateWait(
        rtt, config_.min_smooth_rloss_delay_ms);
  }
  if (rtt != last_rtt_ms_) {
    {
      std::lock_guard<std::mutex> lock(nack_lock_);
      if (nack_module_)
        nack_module_->UpdateRtt(std::min<int64_t>(rtt, 500));
    }
    // The frame buffer calls back into the NACK lock (reference feedback),
    // so it is never entered with that lock held.
    frame_buffer_->UpdateRtt(std::min<int64_t>(rtt, 500));
    frame_buffer_->UpdateNetworkJitter(jitter);
    last_rtt_ms_ = rtt;
  }
  {
    std::lock_guard<std::mutex> lock(nack_lock_);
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
    // The composition-time offset (ms) of frames decoded out of
    // presentation order.
    const NBRRtpSpan ext = rtp.GetExtension(kRtpExtensionCompositionTime);
    uint32_t composition = 0;
    if (ext.data &&
        CompositionTimeExtension::Parse(ext.data, ext.size, &composition)) {
      video.frame_offset_ms = static_cast<int32_t>(composition);
      if (composition != 0)
        has_composition_time_ = true;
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
    // 6: session ids, newer ones (16-bit wrap-around) replace the stored.
    uint16_t id = 0;
    const NBRRtpSpan ext = rtp.GetExtension(kRtpExtensionStreamEventSessionId);
    if (ext.data && ext.size >= 2)
      id = static_cast<uint16_t>((ext.data[0] << 8) | ext.data[1]);
    bool changed = false;
    uint16_t stream_id = 0;
    uint16_t subscribe_id = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (id != 0 && (!stream_event_session_id_ ||
                      IsNewerSequenceNumber(id, *stream_event_session_id_))) {
        stream_event_session_id_ = id;
        changed = true;
      }
      if (subscribe_event_session_id_ != 0 &&
          (!sent_subscribe_session_id_ ||
           IsNewerSequenceNumber(subscribe_event_session_id_,
                                 *sent_subscribe_session_id_))) {
        sent_subscribe_session_id_ = subscribe_event_session_id_;
        changed = true;
      }
      stream_id = stream_event_session_id_.value_or(0);
      subscribe_id = subscribe_event_session_id_;
    }
    if (changed && pipeline()) {
      NBRMessage message(kMessageSessionIds, this);
      message.fields().set(5,
                           NbrMessageValue::FromInt64(clock_->NowNs() / 1000));
      message.fields().set(10, NbrMessageValue::FromUint16(stream_id));
      message.fields().set(11, NbrMessageValue::FromUint16(subscribe_id));
      if (stamp_message(&message, true))
        send_message(message);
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
    // A picture older than the newest described one tells the frame buffer
    // that old packets still arrive.
    if (!last_descriptor_timestamp_ ||
        header.timestamp == *last_descriptor_timestamp_ ||
        IsNewerTimestamp(header.timestamp, *last_descriptor_timestamp_)) {
      last_descriptor_timestamp_ = header.timestamp;
    } else {
      frame_buffer_->SetLastOldPacketTimeMs(now);
    }
  }

  // The capture time in the sender's clock, from the video stream's
  // sender reports.
  if (sr_sync_mode_ && config_.enable_sr_sync_monitor_ && estimator_holder_) {
    int64_t ntp_ms = 0;
    if (estimator_holder_->Estimate(packet.timestamp, &ntp_ms))
      packet.capture_time_estimate_ms = ntp_ms;
  } else if (sr_sync_mode_) {
    // Else from the sender time of the last sync point, moved by the RTP
    // distance to it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (max_sender_video_pts_ > 0) {
      packet.capture_time_estimate_ms =
          max_sender_video_pts_ +
          static_cast<int32_t>(packet.timestamp -
                               max_sender_video_pts_timestamp_) /
              90;
    }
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

  CountPayloadStatistics(header.ssrc, now);

  std::lock_guard<std::recursive_mutex> lock(packet_lock_);
  if (config_.enable_frame_delay_estimator && frame_delay_estimator_)
    frame_delay_estimator_->OnPacketReceived(packet.timestamp, now);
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
  const bool inserted = target->InsertPacket(&packet, nack_class);
  // 10: the residual loss after repair: media packets feed all three
  // records, FEC recoveries only the all-packets one, retransmissions the
  // last two.
  if (network_stats_) {
    const uint32_t seq = header.sequence_number;
    if (origin == 4) {
      network_stats_->residual_loss_media.Insert(seq, timestamp, now, 90);
      network_stats_->residual_loss_without_fec.Insert(seq, timestamp, now, 90);
      network_stats_->residual_loss_all.Insert(seq, timestamp, now, 90);
    } else if (origin == 5) {
      if (inserted)
        network_stats_->residual_loss_all.Insert(seq, timestamp, now, 90);
    } else if (inserted) {
      network_stats_->residual_loss_without_fec.Insert(seq, timestamp, now, 90);
      network_stats_->residual_loss_all.Insert(seq, timestamp, now, 90);
    }
  }
  MaybeRunAvSync(timestamp, delay, now);
  // Long-term-reference recovery uses the second jitter profile and fast
  // adaptation while it runs.
  if (config_.enable_ltr && now >= last_ltr_check_ms_ + 1000) {
    const bool recovering = frame_buffer_->InReferenceRecoveryWindow();
    ApplyJitterProfile(recovering ? 1 : 0);
    frame_buffer_->ConfigureJitterEstimator(
        [recovering](NBRNetJitterEstimator* e) {
          e->SetFastAdaptation(recovering);
        });
    last_ltr_check_ms_ = now;
  }
  return kTransferOk;
}

void NBRNetVideoJitterBufferNode::OnAssembledFrame(
    std::unique_ptr<AssembledFrame> frame) {
  if (!frame)
    return;
  CountAssembledFrame(frame->timestamp);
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
  if (sr_sync_mode_ && config_.enable_sync_monitor_ && frame->is_keyframe())
    AnnounceSyncPoint(*frame);
  // The decoding order: the frame's timestamp without its composition
  // offset.
  frame->timestamp -= static_cast<uint32_t>(frame->frame_offset_ms) * 90u;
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
  // Camera (0) or screen (1) content: the content-dependent values follow
  // the newest frame.
  if ((frame->content_type == 0 || frame->content_type == 1) &&
      frame->content_type != content_type_ &&
      (content_type_timestamp_ == 0 ||
       IsNewerTimestamp(frame->timestamp, content_type_timestamp_))) {
    content_type_ = frame->content_type;
    content_type_timestamp_ = frame->timestamp;
    const bool screen = content_type_ == 1;
    NBRGlobalContext* context = NodePipelineContext(this);
    if (context) {
      config_ =
          VideoJitterBufferConfig::FromEngineConfig(context->config(), screen);
    }
    config_.screen_content = screen;
    if (context && pipeline()) {
      // The decode side reads the stream's content from here.
      if (NBRVideoRecvSubpipelineContext* receive =
              context->find_video_recv_subpipeline_context(
                  static_cast<int32_t>(pipeline()->pipeline_id()))) {
        receive->screen_content = screen;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (av_sync_)
        av_sync_->SetScreenContent(screen);
    }
    {
      std::lock_guard<std::recursive_mutex> lock(packet_lock_);
      if (config_.enable_frame_delay_estimator && frame_delay_estimator_)
        frame_delay_estimator_->Reset(now);
    }
    LoadConfig();
    update_screen_cast_p2p_settings();
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "changing to content type: " << content_type_;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (frame->num_references == 0)
      ++key_frames_completed_;
    else
      ++delta_frames_completed_;
    const NBRVideoFrameDescriptor* descriptor =
        frame->header ? frame->header->frame_descriptor.get() : nullptr;
    if (descriptor &&
        (descriptor->descriptor_kind == 1 ||
         descriptor->descriptor_kind == 2) &&
        descriptor->frame_flag_a)
      ++marked_frames_;
  }
  bool new_continuous = false;
  const int64_t result = frame_buffer_->AddFrame(frame, &new_continuous);
  CountFrameStatistics();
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
    if (config_.enable_frame_delay_estimator && frame_delay_estimator_)
      frame_delay_estimator_->OnFrameDecoded(rtp_timestamp, NowMs());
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
  RunDeferredWork();
  bool waiting = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting = waiting_for_keyframe_;
  }
  const bool want_key =
      (pull && pull->keyframe_required) || request.key_frame_requested;
  // While a long-term-reference recovery runs the sender repairs with
  // references: the waits before a key-frame request grow by the PLI factor.
  const bool scale_waits =
      config_.enable_ltr && !frame_buffer_->NoReferenceRecoveryInProgress();
  const double factor = config_.enable_ltr ? config_.pli_multi_factor : 1.0;
  auto scaled = [&](int64_t ms) {
    return scale_waits ? static_cast<int64_t>(static_cast<double>(ms) * factor)
                       : ms;
  };
  int64_t wait = scaled(PullWaitMs(want_key || waiting));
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
  {
    std::lock_guard<std::recursive_mutex> lock(packet_lock_);
    ApplyFrameDelayEstimate(NowMs());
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
  // Frames piling up for longer than the accumulation limit: a key frame
  // lets the decoder skip them.
  const int64_t limit = config_.frame_buffer_accumulation_time_limit;
  if (limit != 0 && frame_buffer_->BufferedSpanMs() > limit) {
    const int64_t at = NowMs();
    bool request_now = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (at - last_long_delay_request_ms_ > limit) {
        last_long_delay_request_ms_ = at;
        request_now = true;
      }
    }
    if (request_now)
      RequestKeyFrame(false);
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
    // Fixed PLI schedule: a key frame at least every pli_schedule_time_ms
    // while the stream is active.
    if (config_.pli_schedule_time_ms > 0 &&
        silence < kMaxSilenceForPliScheduleMs &&
        now - last_key_packet_ms >= config_.pli_schedule_time_ms) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << "Trigger fix pli schedule " << config_.pli_schedule_time_ms
          << " ms, requesting keyframe.";
      {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_for_keyframe_ = true;
      }
      RequestKeyFrame(true);
    }
    if (pull && pull->peek) {
      const int64_t next = frame_buffer_->NextFrameWaitMs(
          scaled(PullWaitMs(pull->keyframe_required && !key)), false);
      writable->wait_ms = next;
      std::lock_guard<std::mutex> lock(mutex_);
      next_peek_ms_ = now + next;
    }
    return kTransferOk;
  }

  // A stream that went quiet stops the NACK timer until its next packet.
  if (config_.stop_nack_timer_ms != 0 && silence > config_.stop_nack_timer_ms &&
      network_stats_ && network_stats_->nack_running) {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "stream no longer active, stop nack timer";
    std::lock_guard<std::mutex> lock(nack_lock_);
    network_stats_->nack_running = false;
  }
  if (silence <= kMaxSilenceForKeyFrameRequestMs &&
      (!healthy || now - last_key_packet_ms >= wait)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "No decodeable frame in " << wait
        << " ms, requesting keyframe. can pli="
        << (frame_buffer_->NoReferenceRecoveryInProgress() ? 1 : 0)
        << "res=" << result;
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
    info->composition_time = static_cast<uint32_t>(frame.frame_offset_ms);
    // For the decode side: the stream time is the frame's render time (-1
    // while unknown), the receive time the moment its last packet arrived
    // (steady clock); a frame descriptor gives the descriptor value (its
    // frame number) and marks refresh frames (the long-term reference
    // recovery flag of descriptor kinds 1 and 2).
    info->stream_time = frame.render_time_ms;
    info->receive_time_ns = frame.receive_finish_ms * 1000000;
    const NBRVideoFrameDescriptor* descriptor =
        frame.header ? frame.header->frame_descriptor.get() : nullptr;
    if (descriptor) {
      info->descriptor_value = static_cast<uint32_t>(descriptor->frame_number);
      info->refresh_flag = (descriptor->descriptor_kind == 1 ||
                            descriptor->descriptor_kind == 2) &&
                           descriptor->frame_flag_a;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (key) {
      last_width_ = frame.encoded_width;
      last_height_ = frame.encoded_height;
    }
    info->width = last_width_;
    info->height = last_height_;
    if (stream_event_session_id_)
      buffer->set_route_tag(*stream_event_session_id_);
    buffer->set_route_subtag(subscribe_event_session_id_);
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
  if (info && (frame.codec == kVideoCodecFamilyH264 ||
               frame.codec == kVideoCodecFamilyVexoVC1)) {
    // The decode side reads the SEI payloads from here instead of parsing
    // the frame again.
    auto metadata = std::make_shared<NBRSeiMetadata>();
    if (ParseSeiMessages(&metadata->user_data, &metadata->frame_info,
                         &metadata->others, frame.data(), frame.size(),
                         info->codec_type)) {
      info->metadata = std::move(metadata);
    }
  }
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

void NBRNetVideoJitterBufferNode::OnReferenceRequest(
    uint16_t reference_id,
    bool retry,
    bool recent,
    const std::vector<uint16_t>& ids,
    uint32_t value) {
  if (ids.empty())
    return;
  std::optional<uint16_t> newest;
  {
    std::lock_guard<std::mutex> lock(nack_lock_);
    if (nack_module_) {
      nack_module_->ClearUpTo(reference_id);
      newest = nack_module_->GetNewestSequenceNumber();
    }
  }
  NBRMessage message(kMessageReferenceRequest, this);
  if (newest)
    message.fields().set(1027, NbrMessageValue::FromUint16(*newest));
  message.fields().set(1026, NbrMessageValue::FromBool(retry ? 1 : 0));
  message.fields().set(1028, NbrMessageValue::FromBool(recent ? 1 : 0));
  // Read by the sender's RTCP node during the (synchronous) dispatch.
  message.fields().set(1025, NbrMessageValue::FromData(
                                 ids.data(), ids.size() * sizeof(uint16_t)));
  message.fields().set(4, NbrMessageValue::FromUint32(value));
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
  std::optional<uint32_t> pending;
  std::optional<uint32_t> current;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending.swap(withdraw_audio_id_);
    if (sync_msg_sent_) {
      sync_msg_sent_ = false;
      current = sync_msg_audio_id_;
    }
  }
  if (pending)
    SendEstimatorHolder(*pending, true);
  if (current)
    SendEstimatorHolder(*current, true);
}

void NBRNetVideoJitterBufferNode::MaybeRunAvSync(uint32_t timestamp,
                                                 const PlayoutDelay& delay,
                                                 int64_t now) {
  {
    std::lock_guard<std::mutex> lock(latest_lock_);
    // With composition times the timestamps are not monotonic: only a
    // newer one replaces the latest packet.
    if (!has_composition_time_ || !has_latest_ ||
        IsNewerTimestamp(timestamp, latest_.rtp_timestamp)) {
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
  sync->RunAvSync(latest, now);
  last_av_sync_ms_ = now;
}

void NBRNetVideoJitterBufferNode::OnPeriodicTick() {
  {
    // Without network statistics there is no timer flag: lists always go.
    std::lock_guard<std::mutex> lock(nack_lock_);
    if (nack_module_ && (!network_stats_ || network_stats_->nack_running))
      nack_module_->SendPendingNacks();
  }
  if (config_.enable_ltr && frame_buffer_)
    frame_buffer_->ResendReferenceFeedback();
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
  const auto* settings = NBRSettingsAs<VideoJitterBufferParams>(argument);
  VideoJitterBufferParams defaults;
  return std::make_unique<NBRNetVideoJitterBufferNode>(
      this, settings ? *settings : defaults,
      std::make_shared<NbrSteadyClock>());
}

void NBRNetVideoJitterBufferNode::CountPayloadStatistics(uint32_t ssrc,
                                                         int64_t now) {
  if (known_ssrcs_.insert(ssrc).second) {
    if (statistics_) {
      statistics_->new_ssrc_rate.Update(1);
      statistics_->ssrc_count.fetch_add(1);
    }
    while (known_ssrcs_.size() > kMaxKnownSsrcs)
      known_ssrcs_.erase(known_ssrcs_.begin());
  }
  if (!statistics_)
    return;
  if (NBRGlobalContext* context = NodePipelineContext(this)) {
    statistics_->stall_counters[4]->SetThreshold(
        config_.screen_content ? 1500
                               : context->config().video_stall_threshold);
  }
  for (auto& counter : statistics_->stall_counters)
    counter->SetLastPacketMs(now);
}

void NBRNetVideoJitterBufferNode::ConfigureFrameDelayEstimator() {
  if (!config_.enable_frame_delay_estimator || !frame_delay_estimator_)
    return;
  const VideoFrameDelayEstimatorConfig& c = config_.frame_delay_estimator;
  FrameDelayEstimatorConfig e;
  e.delay_fusion_info = c.delay_fusion_info;
  e.target_delay_min_ms = c.target_delay_min_ms;
  e.target_delay_max_ms = c.target_delay_max_ms;
  e.max_value_decay_ratio = c.max_value_decay_ratio;
  e.use_max_value_ratio = c.use_max_value_ratio;
  e.target_delay_smooth_ratio = c.target_delay_smooth_ratio;
  e.window_max_ms = c.window_max_ms;
  e.delay_slope_threshold = c.delay_slope_threshold;
  e.delay_noise_ratio = c.delay_noise_ratio;
  // The estimator's stall threshold is the smooth-render one.
  e.stall_threshold = config_.stall_threshold_;
  frame_delay_estimator_->Configure(e);
}

void NBRNetVideoJitterBufferNode::ApplyFrameDelayEstimate(int64_t now_ms) {
  if (!config_.enable_frame_delay_estimator || !frame_delay_estimator_)
    return;
  const int64_t target = frame_delay_estimator_->UpdateEstimate(now_ms);
  if (timing_)
    timing_->SetFixedTarget(static_cast<int32_t>(target));
  if (frame_buffer_) {
    frame_buffer_->SetGapLimitMs(frame_delay_estimator_->GapLimitMs());
    frame_buffer_->SetFrameIntervalMs(
        frame_delay_estimator_->FrameIntervalMs());
  }
}

void NBRNetVideoJitterBufferNode::CountAssembledFrame(uint32_t rtp_timestamp) {
  if (statistics_) {
    for (NbrRateStatistics& rate : statistics_->assembled_frame_rates)
      rate.Update(1);
  }
  std::lock_guard<std::recursive_mutex> lock(packet_lock_);
  if (config_.enable_frame_delay_estimator && frame_delay_estimator_) {
    const int64_t now = NowMs();
    frame_delay_estimator_->OnFrameAssembled(rtp_timestamp, now);
    ApplyFrameDelayEstimate(now);
    if (network_stats_) {
      auto& figures = network_stats_->frame_delay_estimator;
      int32_t v[8] = {};
      frame_delay_estimator_->GetStatistics(&v[0], &v[1], &v[2], &v[3], &v[4],
                                            &v[5], &v[6], &v[7]);
      figures.assembly_estimate.store(v[0]);
      figures.inter_frame_estimate.store(v[1]);
      figures.decode_estimate.store(v[2]);
      figures.reserved.store(v[3]);
      figures.stall_count.store(v[4]);
      figures.incomplete_percent.store(v[5]);
      figures.largest_incomplete_age.store(v[6]);
      figures.slope_code.store(v[7]);
    }
  }
  if (!statistics_ && !network_stats_)
    return;
  int64_t keyframes = 0;
  int64_t deltaframes = 0;
  int64_t used_slots = 0;
  PacketBufferStats assembly;
  for (const auto& buffer : packet_buffers_) {
    if (!buffer)
      continue;
    int64_t keys = 0;
    int64_t deltas = 0;
    buffer->GetFrameTypeCounts(&keys, &deltas);
    keyframes += keys;
    deltaframes += deltas;
    used_slots += static_cast<int64_t>(buffer->UsedSlotCount());
    PacketBufferStats one;
    buffer->GetStats(&one);
    assembly.frames_assembled += one.frames_assembled;
    assembly.frames_with_kind6_only += one.frames_with_kind6_only;
    assembly.frames_with_kind5_only += one.frames_with_kind5_only;
    assembly.frames_with_both_kinds += one.frames_with_both_kinds;
    assembly.incomplete_frames_dropped += one.incomplete_frames_dropped;
  }
  if (statistics_) {
    statistics_->packet_buffer_keyframes.store(keyframes);
    statistics_->packet_buffer_deltaframes.store(deltaframes);
    statistics_->packet_buffer_used_slots.store(used_slots);
    if (deltaframes == 0)
      statistics_->key_versus_delta.store(keyframes);
    else if (keyframes == 0)
      statistics_->key_versus_delta.store(-deltaframes);
  }
  if (network_stats_) {
    // The packet buffers count from their creation: the record keeps the
    // sums rather than adding them up again for every frame.
    auto& counts = network_stats_->packet_buffer_assembly;
    counts.assembled.store(assembly.frames_assembled);
    counts.retransmission_only.store(assembly.frames_with_kind6_only);
    counts.fec_only.store(assembly.frames_with_kind5_only);
    counts.both.store(assembly.frames_with_both_kinds);
    counts.incomplete_dropped.store(assembly.incomplete_frames_dropped);
    counts.total.store(
        int64_t{assembly.frames_assembled} + assembly.frames_with_kind6_only +
        assembly.frames_with_kind5_only + assembly.frames_with_both_kinds +
        assembly.incomplete_frames_dropped);
  }
}

void NBRNetVideoJitterBufferNode::CountFrameStatistics() {
  if (!statistics_)
    return;
  statistics_->frames_to_frame_buffer_rate.Update(1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    statistics_->key_frames_completed.store(key_frames_completed_);
    statistics_->delta_frames_completed.store(delta_frames_completed_);
    statistics_->marked_frames.store(marked_frames_);
  }
  if (timing_) {
    // The values are filled before any frame was decoded too.
    int t[7] = {};
    timing_->GetTimings(&t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &t[6]);
    auto& timings = statistics_->timings;
    timings.last_decode.store(t[0]);
    timings.required_decode.store(t[1]);
    timings.applied_delay.store(t[2]);
    timings.target_delay.store(t[3]);
    timings.jitter_delay.store(t[4]);
    timings.min_playout_delay.store(t[5]);
    timings.render_delay.store(t[6]);
  }
  if (jitter_estimator_) {
    int32_t j[5] = {};
    frame_buffer_->ConfigureJitterEstimator([&j](NBRNetJitterEstimator* e) {
      e->GetStatistics(&j[0], &j[1], &j[2], &j[3], &j[4]);
    });
    auto& jitter = statistics_->jitter;
    jitter.inverse_slope.store(j[0]);
    jitter.offset_ms.store(j[1]);
    jitter.noise_threshold_ms.store(j[2]);
    jitter.max_frame_size.store(j[3]);
    jitter.avg_frame_size.store(j[4]);
  }
  statistics_->frame_count_samples.Add(
      static_cast<int32_t>(frame_buffer_->FrameCount()));
  statistics_->stall_counters[0]->OnFrame();
  if (NBRGlobalContext* context = NodePipelineContext(this)) {
    const int32_t threshold = context->config().video_stall_threshold;
    context->current_stall_threshold_ms.store(threshold);
    statistics_->stall_counters[1]->SetThreshold(
        config_.screen_content ? 1500 : threshold);
    statistics_->stall_counters[1]->OnFrame();
  }
}

int32_t NBRNetVideoJitterBufferNode::marked_frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return marked_frames_;
}

size_t NBRNetVideoJitterBufferNode::KnownSsrcCount() const {
  return known_ssrcs_.size();
}

void NBRNetVideoJitterBufferNode::AnnounceSyncPoint(
    const AssembledFrame& frame) {
  const uint8_t sei_codec = frame.codec == kVideoCodecFamilyVexoVC1 ? 1 : 0;
  SeiPayload user_data;
  SeiPayload frame_info;
  std::list<std::vector<uint8_t>> others;
  if (!ParseSeiMessages(&user_data, &frame_info, &others, frame.data(),
                        frame.size(), sei_codec)) {
    return;
  }
  RecentFrameInfo info;
  if (!ParseRecentFrameInfo(others, &info, 0) || !info.audio_sig ||
      info.audio_sig->size() != kSyncSignatureSize) {
    return;
  }
  uint32_t audio = VideoAvSync::kUnbound;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (info.video_pts > max_sender_video_pts_) {
      max_sender_video_pts_ = info.video_pts;
      max_sender_video_pts_timestamp_ = frame.timestamp;
    }
    if (av_sync_ && av_sync_->bound())
      audio = av_sync_->audio_pipeline_id();
  }
  NBRMessage message(kMessageSyncPoint, this);
  message.fields().set(kFieldPipelineId, NbrMessageValue::FromUint32(audio));
  message.fields().set(1015, NbrMessageValue::FromInt64(info.audio_pts));
  message.fields().set(1016, NbrMessageValue::FromInt32(info.audio_len));
  // Read during the synchronous dispatch only.
  message.fields().set(1017, NbrMessageValue::FromPointer(
                                 info.audio_sig->data(), kSyncSignatureSize));
  send_message(message);
}

int64_t NBRNetVideoJitterBufferNode::max_sender_video_pts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return max_sender_video_pts_;
}

}  // namespace nbr
