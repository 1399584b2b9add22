#include "media_engine/congestion_control/net_sendside_congestioncontroller.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/rtc/logging.h"
#include "base/rtc/net_event_sink.h"
#include "media_engine/rtp_rtcp/media_unit_rtp_packet_size.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"

namespace nbr {

namespace sscc_controller {

std::map<int32_t, int32_t> DefaultSendPriorities() {
  return {{0, 0}, {1, 1}, {2, 0}, {3, 2}, {4, 1},
          {5, 2}, {6, 3}, {7, 1}, {8, 3}};
}

uint64_t PacketSizeForPacing(const NBRNetRtpPacket& packet) {
  return MediaUnitRtpPacketSize(packet);
}

// The frame information rides through the paced sender as one word.
int64_t PackFrameInfo(const PacketFrameInfo& info) {
  return (static_cast<int64_t>(static_cast<uint32_t>(info.frame_id)) << 32) |
         (static_cast<int64_t>(info.start_of_frame & 1) << 0) |
         (static_cast<int64_t>(info.end_of_frame & 1) << 1) |
         (static_cast<int64_t>(info.key_frame ? 1 : 0) << 2) |
         (static_cast<int64_t>(info.frame_flag & 1) << 3) |
         (static_cast<int64_t>(info.temporal_layer) << 8);
}

void WriteTextExtension(NBRNetRtpPacket* packet,
                        RtpExtensionType type,
                        const std::string& text) {
  if (text.empty() || text.size() > 255)
    return;
  NBRRtpSpan span = packet->AllocateExtension(type, text.size());
  if (span.size == text.size())
    memcpy(span.data, text.data(), text.size());
}

bool IsAudioKind(int kind) {
  return kind == kMediaKindAudio || kind == kMediaKindScreenAudio;
}

}  // namespace sscc_controller

using sscc_controller::IsAudioKind;
using sscc_controller::PacketSizeForPacing;

int MediaKindFromMediaType(int media_type, bool screen) {
  switch (media_type) {
    case 1:
      return screen ? kMediaKindScreenAudio : kMediaKindAudio;
    case 2:
      return screen ? kMediaKindScreenVideo : kMediaKindVideo;
    case 3:
      return kMediaKindOther;
    default:
      return kMediaKindNone;
  }
}

int PacerPriorityClass(int kind) {
  switch (kind) {
    case kMediaKindAudio:
    case kMediaKindScreenAudio:
      return 1;
    case kMediaKindVideo:
      return 0;
    default:
      return 2;
  }
}

NetSendSideCongestionController::NetSendSideCongestionController(
    const CongestionControlConfig& config,
    const PacerOptions& pacer_options,
    const StreamOptions& stream_options,
    NbrClock* clock,
    const DesiredBwaConfig& bwa_config,
    const RateConstraints& constraints,
    uint16_t constraints_value,
    int32_t mode,
    bool network_detector)
    : feedback_adapter_(std::make_unique<TransportFeedbackAdapter>(config)),
      clock_(clock),
      random_(std::max<int64_t>(1, clock->NowNs() / 1000000)),
      padding_rate_(2000, false, rtc::RateStatistics::kBpsScale),
      mode_(mode),
      configured_mode_(mode),
      network_detector_option_(network_detector) {
  ReadOptions(config, stream_options, bwa_config);
  send_priority_map_ = sscc_controller::DefaultSendPriorities();
  pacer_options_ = pacer_options;
  rtp_padding_allowed_now_ = enable_rtppad_for_padding_;
  rate_floor_bps_ = config.rate_floor_bps.value_or(0);
  long_history_ = config.long_history;
  audio_only_tracking_ = config.audio_only_tracking;
  constraints_ = constraints;
  constraints_.value_c = constraints_value;

  NetworkControllerConfig network_config =
      MakeNetworkConfig(constraints_, 1.0, config_, stream_options_);
  const bool pacing_on = pacer_options_.pacer_enable.value_or(true);
  if (pacer_options_.pacer_enable) {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << " pacer_enable: " << *pacer_options_.pacer_enable;
  }

  if (network_detector_option_) {
    network_detector_ = std::make_unique<NetworkDetector>(network_config);
    network_detector_->SetPaddingIdentity(kDetectorPaddingId,
                                          kDetectorPaddingSsrc,
                                          kDetectorPaddingPayloadType, NowMs());
    // The detector runs under the network mutex; its padding enters the
    // sending path like any audio packet of its own pipeline.
    network_detector_->SetPaddingSender(
        [this](uint32_t id, uint32_t ssrc, std::unique_ptr<NBRBuffer> buffer) {
          auto packet = std::make_unique<NBRNetRtpPacket>(std::move(buffer));
          if (!packet->valid())
            return;
          InsertPacket(id, ssrc, 1, kPacketTypeMedia, std::move(packet), false);
        });
    enable_audio_tcc_ = true;
  }

  if (config_.enable_bwa && *config_.enable_bwa >= 0)
    allocation_switch_ = *config_.enable_bwa;
  else
    allocation_switch_ = enable_air_play_up_policy_ && mode_ == 3 ? 0 : 1;

  if (pacing_on &&
      !(enable_air_play_up_policy_ && mode_ == 3 && !network_detector_)) {
    if (pacer_options_.pacer_delay) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << " pacer_delay: " << *pacer_options_.pacer_delay;
    }
    if (pacer_options_.pacer_times) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << " pacer_times: " << *pacer_options_.pacer_times;
      network_config.pacing_factor = *pacer_options_.pacer_times;
    }
    if (pacer_options_.pacer_unique_queue) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << " pacer_unique_queue: " << *pacer_options_.pacer_unique_queue;
    }
    if (pacer_options_.pacer_switch_mode) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << " pacer_switch_mode: " << *pacer_options_.pacer_switch_mode;
    }
    if (pacer_options_.pacer_enable_stream_pacing) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << " pacer_enable_stream_pacing: "
          << *pacer_options_.pacer_enable_stream_pacing;
    }
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "padding use_video_probe: " << use_video_probe_;
    auto pacer = std::make_shared<PacedSender>(clock_, this);
    ConfigurePacer(pacer.get());
    pacer->SetPacingRates(kInitialPacingRateBps, 0);
    paced_sender_ = std::move(pacer);
  } else {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << " sendside not use pacedsender!";
  }

  report_block_statistics_ = std::make_shared<ReportBlockStatistics>();
  network_statistics_ = std::make_shared<NetworkStatistics>();
  network_controller_ = CreateNimbraCcNetworkControl(network_config, clock_);

  DesiredBwaConfig bwa_copy = bwa_config;
  if (AudioResendOn())
    bwa_copy.audio_set.strategy_mode = 3;
  allocator_ = std::make_unique<NBRNetworkBwa>(
      bwa_copy, report_block_statistics_, network_statistics_);
  if (allocator_->strategy()) {
    BwaStrategyParams params = MakeBwaStrategyParams(stream_options_, config_);
    params.controller_mode3 = mode_ == 3;
    allocator_->strategy()->SetParams(params);
  }
  feedback_adapter_->SetLongHistory(long_history_);
}

NetSendSideCongestionController::~NetSendSideCongestionController() {
  {
    rtc::CritScope scope(&lock_);
    audio_resend_map.clear();
    media_frame_control_map.clear();
    media_frame_statistic_map.clear();
    media_packet_history.clear();
    fec_packet_history.clear();
    publish_event_session_id_history.clear();
  }
  rate_limiter_map.clear();
  observer_map_.clear();
}

void NetSendSideCongestionController::ReadOptions(
    const CongestionControlConfig& config,
    const StreamOptions& stream_options,
    const DesiredBwaConfig& bwa_config) {
  use_video_probe_ = config.use_video_probe.value_or(true);
  enable_fec_nack_ = stream_options.enable_fec_nack.value_or(false);
  config_ = config;
  stream_options_ = stream_options;
  enable_air_play_up_policy_ = config.enable_air_play_up_policy.value_or(false);
  retran_mode_in_air_play_ = config.retran_mode_in_air_play.value_or(0);
  enable_audio_tcc_ = stream_options.enable_audio_tcc.value_or(false);
  audio_resend_settings_ = bwa_config.audio_set;
  enable_rtppad_for_padding_ =
      stream_options.enable_rtppad_for_padding.value_or(false);
  video_resend_copies_ = stream_options.video_resend_copies.value_or(1);
  audio_resend_copies_ = stream_options.audio_resend_copies.value_or(1);
  second_retransmission_limit_ = stream_options.retransmit_limit.value_or(50);
}

NetworkControllerConfig NetSendSideCongestionController::MakeNetworkConfig(
    const RateConstraints& constraints,
    double pacing_factor,
    const CongestionControlConfig& config,
    const StreamOptions& stream_options) const {
  NetworkControllerConfig network_config;
  network_config.constraints = constraints;
  network_config.constraints.at_time = NowMs() * 1000;
  network_config.pacing_factor = pacing_factor;
  network_config.cc_config = config;
  network_config.stream_options = stream_options;
  return network_config;
}

void NetSendSideCongestionController::ConfigurePacer(PacedSender* pacer) const {
  pacer->SetPacerConfig(pacer_options_.pacer_delay.value_or(2000),
                        pacer_options_.pacer_unique_queue.value_or(true),
                        pacer_options_.pacer_switch_mode.value_or(false),
                        pacer_options_.pacer_times.value_or(6.0f));
}

void NetSendSideCongestionController::SetPacerLocked(
    std::shared_ptr<PacedSender> pacer) {
  paced_sender_ = std::move(pacer);
  if (paced_sender_)
    paced_sender_->SetWakeCallback(pacer_wake_);
  for (auto& entry : audio_resend_map)
    entry.second->SetPacedSender(paced_sender_.get());
}

std::shared_ptr<PacedSender> NetSendSideCongestionController::Pacer() const {
  rtc::CritScope scope(&lock_);
  return paced_sender_;
}

void NetSendSideCongestionController::SetSendPacketCallback(
    SendPacketCallback callback) {
  rtc::CritScope scope(&lock_);
  send_packet_callback_ = std::move(callback);
}

void NetSendSideCongestionController::SetPostTaskCallback(
    PostTaskCallback callback) {
  rtc::CritScope scope(&lock_);
  post_task_ = std::move(callback);
}

void NetSendSideCongestionController::SetPacerWakeCallback(
    PacedSender::WakeCallback wake) {
  rtc::CritScope scope(&lock_);
  pacer_wake_ = std::move(wake);
  if (paced_sender_)
    paced_sender_->SetWakeCallback(pacer_wake_);
}

void NetSendSideCongestionController::SetSendStateObserver(
    SendStateObserver observer) {
  rtc::CritScope scope(&lock_);
  send_state_observer_ = std::move(observer);
}

int32_t NetSendSideCongestionController::HistorySizeForKind(int kind) const {
  switch (kind) {
    case kMediaKindAudio:
    case kMediaKindScreenAudio:
      return stream_options_.audio_history_buffer_size.value_or(
          kDefaultHistorySize);
    case kMediaKindVideo:
      return stream_options_.video_history_buffer_size.value_or(
          kDefaultHistorySize);
    case kMediaKindScreenVideo:
      return stream_options_.screen_history_buffer_size.value_or(
          kDefaultHistorySize);
    default:
      return kDefaultHistorySize;
  }
}

int32_t NetSendSideCongestionController::PriorityFor(int32_t key) {
  return send_priority_map_[key];
}

// ---------------------------------------------------------------------------
// Sending path.

void NetSendSideCongestionController::InsertPacket(
    uint32_t pipeline_id,
    uint32_t media_ssrc_value,
    int media_type,
    int packet_type,
    std::unique_ptr<NBRNetRtpPacket> packet,
    bool screen) {
  if (!packet || !packet->valid())
    return;
  rtc::CritScope scope(&lock_);
  const int kind = MediaKindFromMediaType(media_type, screen);
  const uint64_t size = PacketSizeForPacing(*packet);
  const NBRRtpPacketInfo* info = packet->info();
  const int64_t capture_time_ms = info->capture_time_ms;
  const uint16_t sequence_number = packet->SequenceNumber();
  const media_ssrcid key = MakeMediaSsrcId(pipeline_id, packet->Ssrc());
  const media_ssrcid media_key = MakeMediaSsrcId(pipeline_id, media_ssrc_value);
  media_packet_type_map[key] = StreamKind(kind, packet_type);
  media_ssrc[key] = media_key;

  const bool is_fec = packet_type == kPacketTypeFec;
  int32_t priority = 0;
  int32_t priority_key = 0;
  int32_t retransmission_allowed = 1;
  if (media_type == 2 || media_type == 3) {
    priority_key = 3 + 3 * (screen ? 1 : 0) + (is_fec ? 2 : 0);
    priority = PriorityFor(priority_key);
    retransmission_allowed = is_fec ? enable_fec_nack_ : 1;
  } else if (media_type == 1) {
    priority_key = is_fec ? 2 : 0;
    priority = PriorityFor(priority_key);
    retransmission_allowed = is_fec ? enable_fec_nack_ : 1;
  }
  const PacketFrameInfo frame_info = GetPacketFrameInfo(*packet);
  std::shared_ptr<PacedSender> pacer = paced_sender_;

  bool sent_directly = false;
  if (packet_type == kPacketTypeMedia || is_fec) {
    if (!pacer || pacer->IsQueueDrainedInDirectMode()) {
      auto copy = std::make_unique<NBRNetRtpPacket>(NBRNetRtpPacket::Create());
      copy->CopyFrom(*packet);
      SendPacket(pipeline_id, std::move(copy), false, false, false, false,
                 PacingInfo(), nullptr);
      sent_directly = true;
      if (AirPlayHold())
        return;
    }
  }

  if (packet_type == kPacketTypeMedia) {
    if (!IsAudioKind(kind)) {
      std::shared_ptr<FrameStatistic>& statistic =
          media_frame_statistic_map[key];
      if (!statistic)
        statistic = std::make_shared<FrameStatistic>(clock_);
      if (FrameStatisticOn() &&
          media_frame_control_map.find(key) == media_frame_control_map.end()) {
        auto control =
            std::make_unique<HistoryFrameCtl>(clock_, screen, statistic);
        control->SetConfig(config_.notallowsend_min_unacked_packets,
                           config_.frame_unactive_ms,
                           config_.pacerfree_forwardrtx != 0,
                           config_.forwardrtx_limit_period_ms);
        media_frame_control_map[key] = std::move(control);
      }
      if (FrameStatisticOn())
        statistic->OnPacketInput(frame_info, frame_info.frame_id,
                                 sequence_number);
    }
    auto it = media_packet_history.find(key);
    if (it == media_packet_history.end()) {
      auto history = std::make_unique<RtpPacketHistory>(
          clock_, config_, kPacketTypeMedia, screen, media_type);
      const bool erase =
          stream_options_.enable_erase_packet_after_ack.value_or(false);
      if (IsAudioKind(kind) && AudioResendOn()) {
        history->SetStorePacketsStatus(1, kAudioResendHistorySize, erase);
        auto limiter = rate_limiter_map.find(pipeline_id);
        if (limiter != rate_limiter_map.end() &&
            audio_resend_map.find(key) == audio_resend_map.end()) {
          audio_resend_map[key] = std::make_unique<AudioResendScheduler>(
              pacer.get(), history.get(), 0, limiter->second.get(),
              audio_resend_settings_, key);
        }
      } else {
        history->SetStorePacketsStatus(screen ? 2 : 1, HistorySizeForKind(kind),
                                       erase);
      }
      history->Put(std::move(packet), retransmission_allowed, std::nullopt,
                   priority, priority_key);
      media_packet_history[key] = std::move(history);
    } else {
      it->second->Put(std::move(packet), retransmission_allowed, std::nullopt,
                      priority, priority_key);
      if (IsAudioKind(kind) && AudioResendOn()) {
        auto scheduler = audio_resend_map.find(key);
        if (scheduler != audio_resend_map.end()) {
          const int64_t resent = scheduler->second->Resend(NowMs());
          PostSessionUpdate(media_key, kPacketTypeAudioResend, resent, 1);
        }
      }
    }
  } else if (is_fec) {
    auto it = fec_packet_history.find(key);
    if (it == fec_packet_history.end()) {
      auto history = std::make_unique<RtpPacketHistory>(
          clock_, config_, kPacketTypeFec, std::nullopt, std::nullopt);
      history->SetStorePacketsStatus(
          screen ? 2 : 1, kFecHistorySize,
          stream_options_.enable_erase_packet_after_ack.value_or(false));
      it = fec_packet_history.emplace(key, std::move(history)).first;
    }
    it->second->Put(std::move(packet), retransmission_allowed, std::nullopt,
                    priority, priority_key);
  } else {
    return;
  }

  if (!sent_directly && pacer) {
    pacer->EnqueuePacket(priority, PacerPriorityClass(kind), key,
                         sequence_number, capture_time_ms, size, false, is_fec,
                         sscc_controller::PackFrameInfo(frame_info), 0);
    PostSessionUpdate(media_key, packet_type, static_cast<int64_t>(size), 1);
  }
}

bool NetSendSideCongestionController::TimeToSendPacket(media_ssrcid key,
                                                       uint16_t sequence_number,
                                                       int64_t capture_time_ms,
                                                       bool retransmission,
                                                       const PacingInfo& info,
                                                       int32_t* sent_size,
                                                       bool fec) {
  (void)capture_time_ms;
  if (sent_size)
    *sent_size = 0;
  rtc::CritScope scope(&lock_);
  auto& histories = fec ? fec_packet_history : media_packet_history;
  auto it = histories.find(key);
  if (it == histories.end() || !it->second)
    return true;
  std::unique_ptr<NBRNetRtpPacket> packet =
      it->second->GetPacketAndSetSendTime(sequence_number, retransmission);
  if (!packet)
    return true;
  if (FrameStatistic* statistic = ActiveFrameStatistic(key)) {
    statistic->OnPacketSendOut(GetPacketFrameInfo(*packet).frame_id,
                               sequence_number,
                               retransmission ? kNackRtx : kMedia);
  }
  const int32_t octets = static_cast<int32_t>(PacketSizeForPacing(*packet));
  const uint32_t pipeline_id = static_cast<uint32_t>(key >> 32);
  const uint8_t payload_type = packet->PayloadType();
  if (!fec) {
    uint16_t session_id = 0;
    NBRRtpSpan span = packet->GetExtension(kRtpExtensionStreamEventSessionId);
    if (span.size >= 2)
      session_id = static_cast<uint16_t>((span.data[0] << 8) | span.data[1]);
    publish_event_session_id_history[key] = session_id;
  }
  const int32_t rtx_bits =
      IsRtxEnabled(pipeline_id, static_cast<uint32_t>(key & 0xFFFFFFFFu));
  const bool rtx = retransmission && (rtx_bits & 1);
  int kind = 0;
  const bool ok =
      SendPacket(pipeline_id, std::move(packet), rtx, retransmission, false,
                 true, info, fec ? nullptr : &kind);
  if (!ok) {
    // The retransmission could not be turned into an RTX packet: it is
    // dropped. Answering false would keep it at the head of the pacer queue
    // and stop every later pass.
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << " time_to_send_packet ssrc: " << (key & 0xFFFFFFFFu)
        << ", seq: " << sequence_number << ", rtx: " << retransmission
        << ", ret: " << 0;
    return true;
  }
  if (sent_size)
    *sent_size = octets;
  if (!fec && !retransmission) {
    if (!use_video_probe_ || kind == kMediaKindVideo ||
        kind == kMediaKindScreenVideo) {
      last_media_stream_ = key;
    }
    if (rtx_bits & 1) {
      last_rtx_stream_ = key;
      last_rtx_payload_type_ = payload_type;
    }
  }
  return true;
}

bool NetSendSideCongestionController::SendPacket(
    uint32_t pipeline_id,
    std::unique_ptr<NBRNetRtpPacket> packet,
    bool rtx,
    bool retransmission,
    bool padding,
    bool counted,
    const PacingInfo& info,
    int* kind_out) {
  const uint16_t rtp_sequence_number = packet->SequenceNumber();
  const media_ssrcid key = MakeMediaSsrcId(pipeline_id, packet->Ssrc());
  int kind = 0;
  int type = 0;
  auto type_it = media_packet_type_map.find(key);
  if (type_it == media_packet_type_map.end()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "send packet but not find its media and packet type";
  } else {
    kind = type_it->second.first;
    type = type_it->second.second;
  }
  if (kind_out)
    *kind_out = kind;

  const bool is_fec = type == kPacketTypeFec;
  int send_type = type;
  if (!is_fec && (rtx || retransmission)) {
    send_type = kPacketTypeRetransmission;
    if (IsRtxEnabled(pipeline_id, packet->Ssrc()) & 1) {
      std::unique_ptr<NBRNetRtpPacket> rtx_packet =
          BuildRtxPacket(pipeline_id, *packet);
      if (!rtx_packet) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "build rtx fail! subid: " << pipeline_id
            << " ssrc: " << packet->Ssrc() << " media: " << kind;
        return false;
      }
      packet = std::move(rtx_packet);
    }
  } else if (is_fec && retransmission) {
    send_type = kPacketTypeFecRetransmission;
  }

  const int64_t now_ms = NowMs();
  NBRRtpSpan abs_time = packet->GetExtension(kRtpExtensionAbsoluteSendTime);
  if (abs_time.size >= 3) {
    const uint32_t value =
        static_cast<uint32_t>(((now_ms << 18) + 500) / 1000) & 0x00FFFFFF;
    abs_time.data[0] = static_cast<uint8_t>(value >> 16);
    abs_time.data[1] = static_cast<uint8_t>(value >> 8);
    abs_time.data[2] = static_cast<uint8_t>(value);
  }

  uint16_t transport_sequence_number = 0;
  media_ssrcid media_key = 0;
  int64_t transport_value = -1;
  const uint64_t size = PacketSizeForPacing(*packet);
  if (AssignTransportSequenceNumber(
          key, packet.get(), &transport_sequence_number, &media_key, kind)) {
    feedback_adapter_->RegisterPacket(
        packet->Ssrc(), transport_sequence_number, size, info, now_ms * 1000,
        rtp_sequence_number, media_key, static_cast<uint8_t>(type));
    transport_value = transport_sequence_number;
  }

  if (media_key != 0) {
    const int stat_type = padding ? kPacketTypePadding : send_type;
    if (!counted)
      PostSessionUpdate(media_key, stat_type, static_cast<int64_t>(size), 1);
    PostSessionUpdate(media_key, stat_type, static_cast<int64_t>(size), 0);
  }

  if (send_packet_callback_) {
    send_packet_callback_(std::move(packet), kind, send_type, pipeline_id,
                          transport_value);
  }
  return true;
}

bool NetSendSideCongestionController::AssignTransportSequenceNumber(
    media_ssrcid key,
    NBRNetRtpPacket* packet,
    uint16_t* sequence_number,
    media_ssrcid* media_key,
    int kind) {
  auto media_it = media_ssrc.find(key);
  if (media_it == media_ssrc.end()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << " ssrc: " << (key & 0xFFFFFFFFu) << ", id: " << (key >> 32)
        << " not find media_ssrcid";
    return false;
  }
  *media_key = media_it->second;
  auto ext_it = ssrc_rtp_extension.find(media_it->second);
  if (ext_it == ssrc_rtp_extension.end())
    return false;
  const bool has_transport = std::any_of(
      ext_it->second.begin(), ext_it->second.end(), [](const auto& entry) {
        return entry.first == kRtpExtensionTransportSequenceNumber;
      });
  if (!has_transport || (IsAudioKind(kind) && !enable_audio_tcc_))
    return false;
  uint32_t current = transport_seq_counter.load();
  uint32_t next = 0;
  do {
    next = (current + 1) & 0xFFFF;
  } while (!transport_seq_counter.compare_exchange_weak(current, next));
  *sequence_number = static_cast<uint16_t>(next);
  NBRRtpSpan span =
      packet->AllocateExtension(kRtpExtensionTransportSequenceNumber, 2);
  if (span.size != 2)
    return false;
  span.data[0] = static_cast<uint8_t>(next >> 8);
  span.data[1] = static_cast<uint8_t>(next);
  return true;
}

void NetSendSideCongestionController::PostSessionUpdate(media_ssrcid key,
                                                        int packet_type,
                                                        int64_t octets,
                                                        uint8_t direction) {
  if (!post_task_) {
    if (!post_task_warned_) {
      post_task_warned_ = true;
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "no post task callback: session statistics are not updated";
    }
    return;
  }
  std::weak_ptr<NetSendSideCongestionController> weak = weak_from_this();
  const int64_t now_ms = NowMs();
  post_task_([weak, key, packet_type, octets, direction, now_ms]() {
    if (auto self = weak.lock())
      self->ApplySessionUpdate(key, packet_type, octets, direction, now_ms);
  });
}

void NetSendSideCongestionController::ApplySessionUpdate(media_ssrcid key,
                                                         int packet_type,
                                                         int64_t octets,
                                                         uint8_t direction,
                                                         int64_t now_ms) {
  auto it = observer_map_.find(static_cast<uint32_t>(key >> 32));
  if (it == observer_map_.end() || !it->second)
    return;
  if (packet_type < 1 || packet_type > 8) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Unknown packet type when updating session statistic";
    return;
  }
  it->second->OnPacketSent(static_cast<uint32_t>(key & 0xFFFFFFFFu),
                           packet_type, static_cast<int32_t>(octets), direction,
                           now_ms);
}

// ---------------------------------------------------------------------------
// RTX and padding.

void NetSendSideCongestionController::AddStreamExtension(uint32_t pipeline_id,
                                                         uint32_t ssrc,
                                                         uint8_t type,
                                                         int32_t id) {
  rtc::CritScope scope(&lock_);
  auto& list = ssrc_rtp_extension[MakeMediaSsrcId(pipeline_id, ssrc)];
  for (const auto& entry : list) {
    if (entry.first == type)
      return;
  }
  list.emplace_back(type, id);
  const bool has_transport =
      std::any_of(list.begin(), list.end(), [](const auto& entry) {
        return entry.first == kRtpExtensionTransportSequenceNumber;
      });
  if (has_transport) {
    auto abs = std::find_if(list.begin(), list.end(), [](const auto& entry) {
      return entry.first == kRtpExtensionAbsoluteSendTime;
    });
    if (abs != list.end())
      list.erase(abs);
  }
}

void NetSendSideCongestionController::SetRepairedRid(uint32_t pipeline_id,
                                                     uint32_t ssrc,
                                                     const std::string& rid) {
  rtc::CritScope scope(&lock_);
  repaired_rid_map[MakeMediaSsrcId(pipeline_id, ssrc)] = rid;
}

void NetSendSideCongestionController::SetMid(uint32_t pipeline_id,
                                             uint32_t ssrc,
                                             const std::string& mid) {
  rtc::CritScope scope(&lock_);
  mid_map[MakeMediaSsrcId(pipeline_id, ssrc)] = mid;
}

void NetSendSideCongestionController::SetRtxStatus(uint32_t pipeline_id,
                                                   uint32_t ssrc,
                                                   int32_t status) {
  rtc::CritScope scope(&lock_);
  rtx_status[MakeMediaSsrcId(pipeline_id, ssrc)] = status;
}

void NetSendSideCongestionController::SetRtxPayloadType(
    uint32_t pipeline_id,
    int32_t rtx_payload_type,
    int32_t media_payload_type) {
  if (rtx_payload_type < 0) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "Invalid RTX payload type: " << rtx_payload_type << ".";
    return;
  }
  rtc::CritScope scope(&lock_);
  rtx_payloadtype[(static_cast<uint64_t>(pipeline_id) << 32) +
                  static_cast<uint64_t>(static_cast<int64_t>(
                      media_payload_type))] = rtx_payload_type;
}

void NetSendSideCongestionController::SetRtxSsrc(uint32_t pipeline_id,
                                                 uint32_t rtx_ssrc_value,
                                                 uint32_t media_ssrc_value) {
  rtc::CritScope scope(&lock_);
  const media_ssrcid key = MakeMediaSsrcId(pipeline_id, media_ssrc_value);
  rtx_ssrc[key] = rtx_ssrc_value;
  if (rtx_seq_number.find(key) == rtx_seq_number.end())
    rtx_seq_number[key] = static_cast<uint16_t>(random_.Rand(1, 32767));
}

int32_t NetSendSideCongestionController::IsRtxEnabled(uint32_t pipeline_id,
                                                      uint32_t ssrc) {
  rtc::CritScope scope(&lock_);
  const media_ssrcid key = MakeMediaSsrcId(pipeline_id, ssrc);
  auto media_it = media_ssrc.find(key);
  if (media_it == media_ssrc.end()) {
    RTC_LOG_M(LM_NETWORK, LS_DEBUG)
        << "ssrcid: " << key << " not find media_ssrc";
    return 0;
  }
  auto status = rtx_status.find(media_it->second);
  if (status == rtx_status.end()) {
    RTC_LOG_M(LM_NETWORK, LS_DEBUG)
        << "media_ssrcid: " << media_it->second << " not find rtx_status";
    return 0;
  }
  return status->second;
}

std::unique_ptr<NBRNetRtpPacket>
NetSendSideCongestionController::BuildRtxPacket(uint32_t pipeline_id,
                                                const NBRNetRtpPacket& packet) {
  const media_ssrcid key = MakeMediaSsrcId(pipeline_id, packet.Ssrc());
  auto media_it = media_ssrc.find(key);
  if (media_it == media_ssrc.end()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "ssrcid: " << key << " not find media_ssrc";
    return nullptr;
  }
  auto rtx = std::make_unique<NBRNetRtpPacket>(NBRNetRtpPacket::Create());
  rtx->CopyFrom(packet);
  auto ssrc_it = rtx_ssrc.find(key);
  if (ssrc_it == rtx_ssrc.end()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "ssrcid: " << key << " not find rtx_ssrc";
    return nullptr;
  }
  auto seq_it = rtx_seq_number.find(key);
  if (seq_it == rtx_seq_number.end()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "ssrcid: " << key << " not find rtx_seq_number";
    return nullptr;
  }
  auto pt_it = rtx_payloadtype.find((static_cast<uint64_t>(pipeline_id) << 32) +
                                    packet.PayloadType());
  if (pt_it == rtx_payloadtype.end()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "ssrcid: " << key
        << " payloadtype: " << static_cast<int>(packet.PayloadType())
        << " not find rtx_payloadtype";
    return nullptr;
  }
  auto rid = repaired_rid_map.find(media_it->second);
  if (rid != repaired_rid_map.end()) {
    sscc_controller::WriteTextExtension(
        rtx.get(), kRtpExtensionRepairedRtpStreamId, rid->second);
  }
  auto mid = mid_map.find(media_it->second);
  if (mid != mid_map.end())
    sscc_controller::WriteTextExtension(rtx.get(), kRtpExtensionMid,
                                        mid->second);
  const uint16_t rtx_sequence = seq_it->second;
  seq_it->second = static_cast<uint16_t>(rtx_sequence + 1);
  rtx->EncapsulateRtx(rtx_sequence, ssrc_it->second,
                      static_cast<uint8_t>(pt_it->second));
  if (!rtx->valid())
    return nullptr;
  return rtx;
}

uint64_t NetSendSideCongestionController::TimeToSendPadding(
    uint64_t budget,
    const PacingInfo& info) {
  rtc::CritScope scope(&lock_);
  uint64_t sent = 0;
  if (last_media_stream_ != 0) {
    auto it = media_packet_history.find(last_media_stream_);
    if (it != media_packet_history.end()) {
      sent = SendPaddingFromHistory(
          static_cast<uint32_t>(last_media_stream_ >> 32),
          static_cast<uint32_t>(last_media_stream_ & 0xFFFFFFFFu),
          it->second.get(), budget, info);
    }
  }
  for (auto& [key, history] : media_packet_history) {
    if (sent >= budget)
      break;
    if (key == last_media_stream_)
      continue;
    if (!history) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "try send padding but packet_history null pointer! ssrc: "
          << (key & 0xFFFFFFFFu) << ", subid: " << (key >> 32);
      continue;
    }
    sent += SendPaddingFromHistory(static_cast<uint32_t>(key >> 32),
                                   static_cast<uint32_t>(key & 0xFFFFFFFFu),
                                   history.get(), budget - sent, info);
  }
  if (sent < budget && rtp_padding_allowed_now_)
    sent += SendPlainPadding(budget - sent, info);

  if (post_task_) {
    std::weak_ptr<NetSendSideCongestionController> weak = weak_from_this();
    const int64_t now_ms = NowMs();
    post_task_([weak, sent, now_ms]() {
      if (auto self = weak.lock()) {
        rtc::CritScope scope(&self->lock_);
        self->padding_rate_.Update(static_cast<int64_t>(sent), now_ms);
      }
    });
  }
  return sent;
}

uint64_t NetSendSideCongestionController::SendPaddingFromHistory(
    uint32_t pipeline_id,
    uint32_t ssrc,
    RtpPacketHistory* history,
    uint64_t budget,
    const PacingInfo& info) {
  if ((IsRtxEnabled(pipeline_id, ssrc) & 2) == 0)
    return 0;
  const media_ssrcid key = MakeMediaSsrcId(pipeline_id, ssrc);
  int64_t remaining = static_cast<int64_t>(budget);
  while (remaining > 0) {
    if (!history) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "try send padding but packethistory null pointer";
      break;
    }
    std::unique_ptr<NBRNetRtpPacket> packet = history->GetPayloadPaddingPacket(
        static_cast<uint64_t>(remaining), !rtp_padding_allowed_now_);
    if (!packet)
      break;
    if (packet->HasExtension(kRtpExtensionStreamEventSessionId)) {
      auto session = publish_event_session_id_history.find(key);
      if (session != publish_event_session_id_history.end())
        packet->SetStreamEventSessionId(session->second);
    }
    const int64_t size = static_cast<int64_t>(PacketSizeForPacing(*packet));
    if (!SendPacket(pipeline_id, std::move(packet), true, false, true, false,
                    info, nullptr)) {
      break;
    }
    remaining -= size;
  }
  return remaining > 0 ? budget - static_cast<uint64_t>(remaining)
                       : budget + static_cast<uint64_t>(-remaining);
}

uint64_t NetSendSideCongestionController::SendPlainPadding(
    uint64_t budget,
    const PacingInfo& info) {
  if (last_rtx_stream_ == 0)
    return 0;
  auto media_it = media_ssrc.find(last_rtx_stream_);
  if (media_it == media_ssrc.end())
    return 0;
  auto ext_it = ssrc_rtp_extension.find(media_it->second);
  if (ext_it == ssrc_rtp_extension.end())
    return 0;
  RtpExtensionMap extension_map;
  for (const auto& entry : ext_it->second) {
    extension_map.emplace_back(static_cast<RtpExtensionType>(entry.first),
                               static_cast<uint8_t>(entry.second));
  }
  const uint32_t pipeline_id = static_cast<uint32_t>(media_it->second >> 32);
  const uint32_t ssrc = static_cast<uint32_t>(media_it->second & 0xFFFFFFFFu);
  uint64_t sum = 0;
  while (sum < budget) {
    auto packet = std::make_unique<NBRNetRtpPacket>(
        NBRNetRtpPacket::CreateWithDefaultCapacity(extension_map));
    packet->SetMarker(false);
    for (RtpExtensionType type :
         {kRtpExtensionTransportSequenceNumber,
          kRtpExtensionTransmissionTimeOffset, kRtpExtensionAbsoluteSendTime}) {
      const size_t length =
          type == kRtpExtensionTransportSequenceNumber ? 2 : 3;
      if (RtpExtensionIdOf(extension_map, type) == 0)
        continue;
      NBRRtpSpan span = packet->AllocateExtension(type, length);
      if (!span.empty())
        memset(span.data, 0, span.size);
    }
    packet->SetSsrc(ssrc);
    packet->SetPayloadType(last_rtx_payload_type_);
    packet->SetPadding(kPlainPaddingOctets);
    if (!packet->valid())
      break;
    sum += PacketSizeForPacing(*packet);
    if (!SendPacket(pipeline_id, std::move(packet), true, false, true, true,
                    info, nullptr)) {
      break;
    }
  }
  return sum;
}

std::optional<int64_t> NetSendSideCongestionController::PaddingRate(
    int64_t now_ms) {
  rtc::CritScope scope(&lock_);
  return padding_rate_.Rate(now_ms);
}

// ---------------------------------------------------------------------------
// Pipelines, streams and network events.

void NetSendSideCongestionController::AddPipeline(uint32_t pipeline_id,
                                                  int32_t priority,
                                                  int32_t kind) {
  if (kind == kMediaKindScreenAudio)
    kind = kMediaKindAudio;
  std::shared_ptr<NBRSessionObserver>& observer = observer_map_[pipeline_id];
  if (!observer) {
    observer = std::make_shared<NBRSessionObserver>(
        static_cast<int32_t>(pipeline_id), static_cast<uint8_t>(priority),
        kind);
  }
  if (allocator_)
    allocator_->AddSubPipeline(pipeline_id, kind, observer);
  AddRateLimiter(pipeline_id);
}

void NetSendSideCongestionController::AddRateLimiter(uint32_t pipeline_id) {
  rtc::CritScope scope(&lock_);
  auto& limiter = rate_limiter_map[pipeline_id];
  if (!limiter)
    limiter = std::make_unique<NbrRateLimiter>(kRateLimiterWindowMs);
}

void NetSendSideCongestionController::UpdatePipelineMediaType(
    uint32_t pipeline_id,
    int32_t media_type,
    std::optional<int32_t> content_type) {
  auto it = observer_map_.find(pipeline_id);
  if (it == observer_map_.end()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "pipeline_id: " << pipeline_id << " not found in observer_map_";
    return;
  }
  if (allocator_) {
    allocator_->UpdateSubPipeline(pipeline_id, media_type, content_type,
                                  it->second);
  }
}

void NetSendSideCongestionController::SetPipelinePriority(uint32_t pipeline_id,
                                                          int32_t priority) {
  auto it = observer_map_.find(pipeline_id);
  if (it != observer_map_.end() && it->second)
    it->second->set_content_flag(static_cast<uint8_t>(priority));
}

void NetSendSideCongestionController::RemoveSessionObserver(
    uint32_t pipeline_id) {
  observer_map_.erase(pipeline_id);
}

void NetSendSideCongestionController::RemoveSubPipeline(uint32_t pipeline_id) {
  if (allocator_)
    allocator_->RemoveSubPipeline(pipeline_id);
}

void NetSendSideCongestionController::RemoveRateLimiter(uint32_t pipeline_id) {
  rtc::CritScope scope(&lock_);
  // Audio resend schedulers of the pipeline refer to its limiter.
  for (auto it = audio_resend_map.begin(); it != audio_resend_map.end();) {
    if (static_cast<uint32_t>(it->first >> 32) == pipeline_id)
      it = audio_resend_map.erase(it);
    else
      ++it;
  }
  rate_limiter_map.erase(pipeline_id);
}

void NetSendSideCongestionController::RemovePipeline(uint32_t pipeline_id) {
  RemoveSessionObserver(pipeline_id);
  RemoveSubPipeline(pipeline_id);
  RemoveRateLimiter(pipeline_id);
}

uint32_t NetSendSideCongestionController::AverageNackResendDelay(
    uint32_t pipeline_id) {
  rtc::CritScope scope(&lock_);
  uint64_t total_sum = 0;
  uint64_t total_count = 0;
  for (auto& [key, statistic] : media_frame_statistic_map) {
    if (static_cast<uint32_t>(key >> 32) != pipeline_id || !statistic)
      continue;
    uint32_t sum = 0;
    uint32_t count = 0;
    statistic->TakeNackResendDelay(&sum, &count);
    total_count += count;
    if (count != 0)
      total_sum += sum;
  }
  return total_count == 0 ? 0 : static_cast<uint32_t>(total_sum / total_count);
}

void NetSendSideCongestionController::UpdateSessionObserverState(
    uint32_t pipeline_id,
    uint8_t flag,
    uint32_t a,
    uint32_t b,
    int32_t c,
    int32_t d,
    int64_t time_ms) {
  const uint32_t average = AverageNackResendDelay(pipeline_id);
  auto it = observer_map_.find(pipeline_id);
  if (it == observer_map_.end() || !it->second) {
    RTC_LOG_M(LM_NETWORK, LS_DEBUG)
        << "Cannot update id " << pipeline_id << " session observer state";
    return;
  }
  it->second->SetState(flag != 0, a, b, c, d, static_cast<int32_t>(average),
                       time_ms);
}

void NetSendSideCongestionController::GetPipelineSendRates(
    uint32_t pipeline_id,
    uint32_t ssrc,
    int32_t* media,
    int32_t* fec,
    int32_t* retransmission,
    int32_t* fec_retransmission,
    int32_t* padding) {
  *media = *fec = *retransmission = *fec_retransmission = *padding = 0;
  auto it = observer_map_.find(pipeline_id);
  if (it == observer_map_.end() || !it->second)
    return;
  const SessionRates rates = it->second->RatesForSsrc(ssrc, NowMs(), 0);
  *media += rates.media_bps;
  *fec += rates.protection_bps;
  *retransmission += rates.retransmission_bps;
  *fec_retransmission += rates.type7_bps;
  *padding += rates.type8_bps;
}

std::pair<std::array<uint32_t, 7>, int32_t>
NetSendSideCongestionController::GetPipelineResilienceState(
    uint32_t pipeline_id) const {
  if (!allocator_)
    return {};
  return allocator_->GetSubPipelineState(pipeline_id);
}

bool NetSendSideCongestionController::RemoveSsrc(uint32_t pipeline_id,
                                                 uint32_t media_ssrc_value,
                                                 uint32_t fec_ssrc) {
  rtc::CritScope scope(&lock_);
  const media_ssrcid key = MakeMediaSsrcId(pipeline_id, media_ssrc_value);
  const media_ssrcid fec_key = MakeMediaSsrcId(pipeline_id, fec_ssrc);
  bool removed = false;
  auto log_removal = [&](const char* name, uint32_t ssrc) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << " remove " << name << " map ssrc: " << ssrc
        << ", subid: " << pipeline_id;
    removed = true;
  };
  // A scheduler refers to the stream's history: it goes with it and is made
  // again, over the new history, when the stream returns.
  audio_resend_map.erase(key);
  if (media_frame_statistic_map.erase(key))
    log_removal("media_frame_statistic_map", media_ssrc_value);
  if (media_frame_control_map.erase(key))
    log_removal("media_frame_control_map", media_ssrc_value);
  if (media_packet_history.erase(key))
    log_removal("media_packet_history", media_ssrc_value);
  if (fec_packet_history.erase(fec_key))
    log_removal("fec_packet_history", fec_ssrc);
  if (ssrc_rtp_extension.erase(key))
    log_removal("ssrc_rtp_extension", media_ssrc_value);
  if (publish_event_session_id_history.erase(key))
    log_removal("publish_event_session_id_history", media_ssrc_value);
  if (last_media_stream_ == key)
    last_media_stream_ = 0;
  return removed;
}

void NetSendSideCongestionController::SetPacingRate(uint32_t pacing_rate_bps) {
  std::shared_ptr<PacedSender> pacer = Pacer();
  if (pacer && pacing_rate_bps != 0)
    pacer->SetPacingRates(pacing_rate_bps, 0);
}

void NetSendSideCongestionController::AddProbeClusters(
    const std::vector<ProbeClusterRequest>& clusters) {
  std::shared_ptr<PacedSender> pacer = Pacer();
  if (!pacer)
    return;
  for (const ProbeClusterRequest& cluster : clusters)
    pacer->CreateProbeCluster(cluster);
}

void NetSendSideCongestionController::OnSentPacket(
    const SentPacketNotice& notice) {
  std::optional<SentPacketReport> report =
      feedback_adapter_->HandleSentPacket(notice);
  if (!report)
    return;
  std::lock_guard<std::mutex> guard(network_mutex_);
  if (network_controller_) {
    report->reserved = total_send_rate_bps_.load();
    network_controller_->on_packet_sent(*report);
  }
}

void NetSendSideCongestionController::ResetRoute() {
  std::vector<ProbeClusterRequest> clusters;
  {
    std::lock_guard<std::mutex> guard(network_mutex_);
    if (network_controller_) {
      NetworkRouteChangeNotice notice;
      notice.at_time = NowMs() * 1000;
      notice.constraints = constraints_;
      notice.route_flag = route_flag_;
      clusters =
          network_controller_->on_network_route_change(notice).probe_clusters;
    }
  }
  AddProbeClusters(clusters);
  {
    rtc::CritScope scope(&lock_);
    last_report_blocks.clear();
  }
  RTC_LOG_M(LM_NETWORK, LS_WARNING) << " remove all last report blocks map";
  if (report_block_statistics_)
    report_block_statistics_->Clear();
}

void NetSendSideCongestionController::OnRouteChanged(
    NetworkRouteChangeNotice notice) {
  std::vector<ProbeClusterRequest> clusters;
  {
    std::lock_guard<std::mutex> guard(network_mutex_);
    if (network_controller_) {
      if (notice.route_flag != route_flag_) {
        network_controller_->on_route_flag_change();
        feedback_adapter_->Clear();
      }
      clusters =
          network_controller_->on_network_route_change(notice).probe_clusters;
    }
    route_flag_ = notice.route_flag;
  }
  AddProbeClusters(clusters);
}

int64_t NetSendSideCongestionController::PacerProcess() {
  return PacerProcess(nullptr);
}

int64_t NetSendSideCongestionController::PacerProcess(bool* idle_sleep) {
  std::shared_ptr<PacedSender> pacer = Pacer();
  int64_t wait_ms = 5;
  bool idle = false;
  if (pacer) {
    pacer->Process();
    wait_ms = pacer->TimeUntilNextProcess();
    idle = pacer->idle_sleep();
  }
  if (idle_sleep)
    *idle_sleep = idle && !network_detector_;
  if (network_detector_) {
    // The detector's tick keeps its 5 ms cadence while the pacer idles.
    if (idle)
      wait_ms = std::min<int64_t>(wait_ms, 5);
    CcUpdate update;
    {
      std::lock_guard<std::mutex> guard(network_mutex_);
      update = network_detector_->DetectorTick(NowMs());
    }
    if (update.pacing && pacer) {
      pacer->SetPacingRates(static_cast<uint32_t>(update.pacing->pacing_rate),
                            static_cast<uint32_t>(update.pacing->padding_rate));
    }
    AddProbeClusters(update.probe_clusters);
  }
  return wait_ms;
}

int64_t NetSendSideCongestionController::PacerQueuedPackets() {
  std::shared_ptr<PacedSender> pacer = Pacer();
  return pacer ? static_cast<int64_t>(pacer->QueueSizePackets()) : 0;
}

// ---------------------------------------------------------------------------
// Rate updates.

BwaAllocationMap NetSendSideCongestionController::Process(int64_t now_ms) {
  CcUpdate update;
  {
    std::lock_guard<std::mutex> guard(network_mutex_);
    if (network_controller_)
      update = network_controller_->on_periodic_tick(now_ms * 1000);
  }
  if (network_controller_) {
    if (rate_floor_bps_ != 0 && route_flag_ != 0) {
      if (static_cast<uint32_t>(update.target.target_bitrate_bps) <
          static_cast<uint32_t>(rate_floor_bps_)) {
        update.target.target_bitrate_bps = rate_floor_bps_;
      }
      if (update.pacing && update.pacing->pacing_rate < rate_floor_bps_)
        update.pacing->pacing_rate = rate_floor_bps_;
    }
    if (audio_only_tracking_)
      UpdateAudioOnlyState(update.target.target_bitrate_bps, now_ms * 1000);
  }
  mode_ = 7;

  LinkQualityReport& link = update.target.link_quality;
  if (link.no_feedback) {
    link.loss = link.fraction_loss;
    link.rtt_ms = link.measured_rtt_ms;
  }
  if ((link.no_feedback != 0) != no_feedback_period_) {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "no feed back period changeto:"
                                   << static_cast<int>(link.no_feedback);
    no_feedback_period_ = link.no_feedback != 0;
  }

  int32_t pacing_rate = update.target.target_bitrate_bps;
  if (update.pacing) {
    last_padding_rate_bps_ = static_cast<int32_t>(update.pacing->padding_rate);
    pacing_rate = static_cast<int32_t>(update.pacing->pacing_rate);
    if (last_padding_rate_bps_ > 0 &&
        (last_padding_rate_bps_ != logged_padding_rate_bps_ ||
         pacing_rate != logged_pacing_rate_bps_)) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << "Trigger PaddingRate: " << last_padding_rate_bps_
          << ", PacingRate: " << pacing_rate;
    }
    logged_padding_rate_bps_ = last_padding_rate_bps_;
    logged_pacing_rate_bps_ = pacing_rate;
  }
  if (allocation_switch_ == 0)
    update.target.target_bitrate_bps = 100000000;

  const int32_t rtt = link.measured_rtt_ms;
  const float loss = link.fraction_loss;
  {
    rtc::CritScope scope(&lock_);
    if (rtt >= 1 && rtt <= 9999) {
      retransmission_rtt_ms_ = rtt;
      retransmission_loss_ = link.loss;
    }
    rtp_padding_allowed_now_ = enable_rtppad_for_padding_;
  }
  const bool direct = rtt >= 1 && rtt < 200 && loss < 0.05f;

  std::shared_ptr<PacedSender> pacer = Pacer();
  if (pacer) {
    if (update.target.target_bitrate_bps != 0) {
      if (update.gain) {
        pacer->SetPacingRatesAndTag(
            static_cast<uint32_t>(pacing_rate),
            static_cast<uint32_t>(last_padding_rate_bps_),
            update.gain->cycle_index);
      } else {
        pacer->SetPacingRates(static_cast<uint32_t>(pacing_rate),
                              static_cast<uint32_t>(last_padding_rate_bps_));
      }
    }
    if (direct != direct_mode_) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "pacer direct mode change to: " << direct;
      direct_mode_ = direct;
    }
    pacer->SetDirectMode(direct);
    update.target.pacer_queue_time_ms =
        static_cast<int32_t>(std::max<int64_t>(0, pacer->OldestPacketAgeMs()));
  } else {
    direct_mode_ = direct;
  }

  if (report_block_statistics_)
    report_block_statistics_->Expire(now_ms);
  AddProbeClusters(update.probe_clusters);

  uint32_t total = 0;
  {
    rtc::CritScope scope(&lock_);
    for (auto& [id, observer] : observer_map_) {
      if (!observer)
        continue;
      const SessionRates rates = observer->Rates(now_ms, 0);
      total += static_cast<uint32_t>(rates.media_bps) +
               static_cast<uint32_t>(rates.protection_bps) +
               static_cast<uint32_t>(rates.retransmission_bps) +
               static_cast<uint32_t>(rates.type7_bps) +
               static_cast<uint32_t>(rates.type3_bps);
    }
  }
  total_send_rate_bps_ = static_cast<int32_t>(total);

  BwaAllocationMap result;
  if (allocator_) {
    result = allocator_->Update(update.target, now_ms);
    const BwaLimits limits = allocator_->GetAllocLimits();
    if (long_history_ && audio_only_tracking_) {
      const uint8_t audio_only = limits.audio_only ? 1 : 0;
      if (audio_only != audio_only_state_) {
        RTC_LOG_M(LM_NETWORK, LS_INFO) << "vexo audio_only state changeto: "
                                       << static_cast<int>(audio_only);
      }
      audio_only_state_ = audio_only;
    }
    rtc::CritScope scope(&lock_);
    allocator_send_flag_ = limits.strategy_flag;
  }

  const bool use_status = config_.use_resilience_status.value_or(true);
  for (auto& [pipeline_id, allocation] : result) {
    uint32_t per_packet_rate = 0;
    {
      rtc::CritScope scope(&lock_);
      auto observer = observer_map_.find(pipeline_id);
      if (observer == observer_map_.end() || !observer->second)
        continue;
      if (use_status && route_flag_ != 0)
        allocation.encoder_rate = observer->second->GetState().max_target_bps;
      auto limiter = rate_limiter_map.find(pipeline_id);
      if (limiter != rate_limiter_map.end())
        limiter->second->SetMaxRate(allocation.second_budget);
      const SessionRates rates = observer->second->Rates(now_ms, 0);
      per_packet_rate = static_cast<uint32_t>(
          static_cast<float>(allocation.second_budget) /
          static_cast<float>(static_cast<int64_t>(rates.media_bps) + 1));
    }
    if ((allocation.media_type == 1 || allocation.media_type == 5) &&
        AudioResendOn()) {
      rtc::CritScope scope(&lock_);
      const int64_t rtt_for_resend =
          link.rtt_ms != 0 ? link.rtt_ms : link.measured_rtt_ms;
      for (auto& entry : audio_resend_map) {
        entry.second->UpdateFromAllocation(allocation.fw_cnt,
                                           allocation.second_count,
                                           per_packet_rate, now_ms);
        entry.second->SetRtt(rtt_for_resend);
      }
    }
  }
  return result;
}

void NetSendSideCongestionController::UpdateAudioOnlyState(int32_t rate_bps,
                                                           int64_t now_us) {
  const int64_t now_ms = (now_us + 500) / 1000;
  const int a = audio_only_state_ ? 1 : 0;
  const int64_t low = static_cast<int64_t>(low_kbps_[a]) * 1000;
  const int64_t middle = static_cast<int64_t>(middle_kbps_[a]) * 1000;
  const int64_t high = static_cast<int64_t>(high_kbps_[a]) * 1000;
  const int64_t rate = rate_bps;
  if (rate <= low) {
    if (low_band_start_ms_ == -1) {
      low_band_start_ms_ = now_ms;
      middle_band_start_ms_ = high_band_start_ms_ = -1;
    }
  } else if (rate < middle) {
    if (middle_band_start_ms_ == -1) {
      middle_band_start_ms_ = now_ms;
      low_band_start_ms_ = high_band_start_ms_ = -1;
    }
  } else if (high_band_start_ms_ == -1) {
    high_band_start_ms_ = now_ms;
    low_band_start_ms_ = middle_band_start_ms_ = -1;
  }
  auto lasted = [now_ms](int64_t start) {
    return start != -1 && now_ms - start >= kAudioOnlyHoldMs;
  };
  const int32_t middle_state = middle_gives_state3_ ? 3 : 2;
  int32_t next = audio_only_send_state_;
  switch (audio_only_send_state_) {
    case 0:
      if (lasted(low_band_start_ms_))
        next = 1;
      else if (middle_band_start_ms_ != -1)
        next = middle_state;
      break;
    case 1:
      if (lasted(high_band_start_ms_))
        next = 0;
      else if (middle_band_start_ms_ != -1)
        next = middle_state;
      break;
    default:
      if (rate >= high) {
        if (lasted(high_band_start_ms_))
          next = 0;
        else if (lasted(low_band_start_ms_))
          next = 1;
      }
      break;
  }
  if (next != audio_only_send_state_) {
    audio_only_send_state_ = next;
    ReportSendState(next);
  }
}

void NetSendSideCongestionController::ReportSendState(int32_t state) {
  SendStateObserver observer;
  {
    rtc::CritScope scope(&lock_);
    observer = send_state_observer_;
  }
  if (observer) {
    observer(state);
    return;
  }
  if (rtc::NetEventSink* sink = rtc::NetEventSink::Current())
    sink->OnBandwidthStateChangeEvent(state);
}

std::array<int32_t, 6> NetSendSideCongestionController::band_thresholds_kbps()
    const {
  return {middle_kbps_[0], middle_kbps_[1], low_kbps_[0],
          low_kbps_[1],    high_kbps_[0],   high_kbps_[1]};
}

// ---------------------------------------------------------------------------
// Feedback.

void NetSendSideCongestionController::OnTransportFeedbackPacket(
    const uint8_t* buffer,
    uint32_t length,
    int64_t arrival_time_ms) {
  if (buffer == nullptr || length == 0)
    return;
  std::unique_ptr<TransportFeedback> feedback =
      TransportFeedback::ParseFromBuffer(buffer, length);
  if (!feedback)
    return;
  std::optional<FeedbackReport> report =
      feedback_adapter_->HandleFeedback(*feedback, arrival_time_ms * 1000);
  feedback_adapter_->ExpireOlderThan(arrival_time_ms);
  if (!report)
    return;
  AckPackets(*report);
  std::vector<ProbeClusterRequest> clusters;
  {
    std::lock_guard<std::mutex> guard(network_mutex_);
    if (network_controller_ && !network_detector_option_) {
      CcUpdate update = network_controller_->on_feedback_report(*report);
      clusters = std::move(update.probe_clusters);
    }
    if (network_detector_) {
      CcUpdate update = network_detector_->OnFeedback(*report);
      clusters.insert(clusters.end(), update.probe_clusters.begin(),
                      update.probe_clusters.end());
    }
  }
  AddProbeClusters(clusters);
}

void NetSendSideCongestionController::AckPackets(const FeedbackReport& report) {
  rtc::CritScope scope(&lock_);
  for (const PacketDeliveryResult& result : report.ReceivedPackets()) {
    const media_ssrcid key = result.sent_packet.media_ssrcid;
    const uint16_t sequence_number = result.sent_packet.rtp_sequence_number;
    auto& histories = result.sent_packet.packet_type == kPacketTypeMedia
                          ? media_packet_history
                          : fec_packet_history;
    auto it = histories.find(key);
    if (it == histories.end() || !it->second)
      continue;
    it->second->SetRtt(retransmission_rtt_ms_);
    it->second->MarkPacketAcked(sequence_number);
    if (result.sent_packet.packet_type != kPacketTypeMedia)
      continue;
    if (FrameStatistic* statistic = ActiveFrameStatistic(key)) {
      if (const NBRNetRtpPacket* stored =
              it->second->PeekPacket(sequence_number))
        statistic->OnPacketAcked(GetPacketFrameInfo(*stored).frame_id,
                                 sequence_number);
    }
  }
}

void NetSendSideCongestionController::OnReportBlocks(
    const std::vector<ReportBlock>& blocks,
    int64_t rtt_ms,
    int64_t now_ms,
    uint32_t value) {
  if (blocks.empty())
    return;
  uint32_t lost = 0;
  uint32_t expected = 0;
  {
    rtc::CritScope scope(&lock_);
    for (const ReportBlock& block : blocks) {
      auto it = last_report_blocks.find(block.source_ssrc());
      if (it != last_report_blocks.end()) {
        lost += static_cast<uint32_t>(block.cumulative_lost_signed()) -
                static_cast<uint32_t>(it->second.cumulative_lost_signed());
        expected +=
            block.extended_high_seq_num() - it->second.extended_high_seq_num();
      }
      last_report_blocks[block.source_ssrc()] = block;
    }
  }
  const int32_t lost_signed = static_cast<int32_t>(lost);
  const int32_t expected_signed = static_cast<int32_t>(expected);
  if (expected_signed == 0 || expected_signed <= lost_signed)
    return;
  if (rtt_ms > 0) {
    std::lock_guard<std::mutex> guard(network_mutex_);
    if (network_controller_) {
      network_controller_->on_rtt_update(now_ms * 1000, rtt_ms * 1000);
      network_controller_->on_loss_report(now_ms * 1000, lost_signed,
                                          expected_signed);
    }
  }
  if (network_statistics_)
    network_statistics_->OnReportBlocks(blocks, rtt_ms, value, now_ms);
}

void NetSendSideCongestionController::OnReceiverBitrateLimit(uint32_t limit_bps,
                                                             int64_t time_ms) {
  std::lock_guard<std::mutex> guard(network_mutex_);
  if (network_controller_)
    network_controller_->on_receiver_limit(time_ms * 1000, limit_bps);
}

void NetSendSideCongestionController::OnRemoteLossReport(uint8_t a,
                                                         uint8_t b,
                                                         uint8_t c,
                                                         int64_t time_ms,
                                                         uint32_t value) {
  std::lock_guard<std::mutex> guard(network_mutex_);
  if (network_controller_)
    network_controller_->on_remote_loss_info(b, a, c, value, time_ms);
}

void NetSendSideCongestionController::OnNetworkReportRecord(
    const NetworkReportRecord& record) {
  uint32_t pipeline_id = 0;
  if (record.media_ssrc != 0) {
    rtc::CritScope scope(&lock_);
    for (const auto& entry : media_ssrc) {
      if (static_cast<uint32_t>(entry.second & 0xFFFFFFFFu) ==
          record.media_ssrc) {
        pipeline_id = static_cast<uint32_t>(entry.second >> 32);
        break;
      }
    }
  }
  if (report_block_statistics_)
    report_block_statistics_->StoreRecord(record, pipeline_id, NowMs());
}

int64_t NetSendSideCongestionController::ReportBlockSourceCount() {
  return report_block_statistics_
             ? static_cast<int64_t>(report_block_statistics_->SourceCount())
             : 0;
}

void NetSendSideCongestionController::OnNackList(
    uint32_t pipeline_id,
    uint32_t ssrc,
    const std::vector<uint16_t>& sequence_numbers) {
  rtc::CritScope scope(&lock_);
  const media_ssrcid key = MakeMediaSsrcId(pipeline_id, ssrc);
  if (enable_air_play_up_policy_ && mode_ == 3) {
    if (retran_mode_in_air_play_ == 0)
      return;
    if (retran_mode_in_air_play_ == 1) {
      auto type = media_packet_type_map.find(key);
      if (type != media_packet_type_map.end() &&
          type->second.first == kMediaKindAudio) {
        return;
      }
    }
  }
  if (config_.allow_history_frame_control) {
    auto control = media_frame_control_map.find(key);
    if (control != media_frame_control_map.end() && control->second)
      control->second->UpdateNetworkState(retransmission_rtt_ms_,
                                          retransmission_loss_);
  }
  RtpPacketHistory* history = nullptr;
  bool fec = false;
  auto media_it = media_packet_history.find(key);
  if (media_it != media_packet_history.end() && media_it->second) {
    history = media_it->second.get();
  } else {
    auto fec_it = fec_packet_history.find(key);
    if (fec_it != fec_packet_history.end() && fec_it->second) {
      history = fec_it->second.get();
      fec = true;
    }
  }
  if (!history)
    return;
  history->SetRtt(retransmission_rtt_ms_);
  ResendNacked(pipeline_id, key, history, sequence_numbers,
               retransmission_rtt_ms_, fec);
}

void NetSendSideCongestionController::ResendNacked(
    uint32_t pipeline_id,
    media_ssrcid key,
    RtpPacketHistory* history,
    const std::vector<uint16_t>& sequence_numbers,
    int64_t rtt_ms,
    bool fec) {
  int kind = 0;
  int type = 0;
  auto type_it = media_packet_type_map.find(key);
  if (type_it != media_packet_type_map.end()) {
    kind = type_it->second.first;
    type = type_it->second.second;
  }
  const int64_t now_ms = NowMs();
  std::vector<PacketState> resend;
  std::vector<PacketState> redundancy;
  uint16_t previous = 0;
  for (uint16_t n : sequence_numbers) {
    std::optional<PacketState> state = history->GetPacketState(n);
    if (!state)
      continue;
    if (FrameStatistic* statistic = ActiveFrameStatistic(key)) {
      if (const NBRNetRtpPacket* stored = history->PeekPacket(n))
        statistic->OnNackRequest(GetPacketFrameInfo(*stored).frame_id, n);
    }
    if (IsAudioKind(kind) && AudioResendOn()) {
      auto scheduler = audio_resend_map.find(key);
      if (scheduler != audio_resend_map.end()) {
        if (!scheduler->second->ShouldAnswerNack(state->first_send_time_ms,
                                                 now_ms)) {
          continue;
        }
        for (int32_t i = 0; i < scheduler->second->NackCopies(); ++i)
          resend.push_back(*state);
      }
    } else {
      resend.push_back(*state);
    }
    const bool consecutive =
        static_cast<uint32_t>(previous) + 1 == static_cast<uint32_t>(n);
    const bool late_and_slow =
        ((state->priority_value == 0 && !AudioResendOn()) ||
         state->frame_type == 3) &&
        rtt_ms >= second_retransmission_limit_;
    const bool resent_before = first_retransmission_limit_ <=
                               static_cast<int64_t>(state->resend_count) + 1;
    if (!consecutive && !late_and_slow && !resent_before) {
      previous = n;
      continue;
    }
    if (allocator_send_flag_)
      redundancy.push_back(*state);
    previous = consecutive ? 0 : n;
  }

  if (!enable_fec_nack_ && !redundancy.empty()) {
    int32_t copies = 0;
    if (type_it != media_packet_type_map.end()) {
      if (type_it->second.first == kMediaKindVideo)
        copies = video_resend_copies_;
      else if (type_it->second.first == kMediaKindAudio)
        copies = audio_resend_copies_;
    }
    for (int32_t i = 0; i < copies; ++i)
      resend.insert(resend.end(), redundancy.begin(), redundancy.end());
  }

  std::shared_ptr<PacedSender> pacer = paced_sender_;
  auto limiter = rate_limiter_map.find(pipeline_id);
  for (const PacketState& state : resend) {
    if (limiter != rate_limiter_map.end() &&
        !limiter->second->TryUseRate(state.size, true)) {
      continue;
    }
    if (!pacer || pacer->IsQueueDrainedInDirectMode()) {
      std::unique_ptr<NBRNetRtpPacket> packet =
          history->GetPacketAndSetSendTime(state.sequence_number, false);
      if (!packet)
        continue;
      if (FrameStatistic* statistic = ActiveFrameStatistic(key)) {
        statistic->OnPacketSendOut(GetPacketFrameInfo(*packet).frame_id,
                                   state.sequence_number, kNackRtx);
      }
      const bool rtx = IsRtxEnabled(pipeline_id, packet->Ssrc()) & 1;
      SendPacket(pipeline_id, std::move(packet), rtx, true, false, false,
                 PacingInfo(), nullptr);
      continue;
    }
    int32_t k = state.priority_key;
    if (type == kPacketTypeFec)
      k = k - 1;
    else if (k % 3 == 0)
      k = k + 1;
    const int32_t priority = PriorityFor(k);
    const int32_t priority_class = k >= 0 && k <= 2   ? 1
                                   : k >= 3 && k <= 5 ? 0
                                                      : 2;
    const NBRNetRtpPacket* stored = history->PeekPacket(state.sequence_number);
    const int64_t frame_word =
        stored ? sscc_controller::PackFrameInfo(GetPacketFrameInfo(*stored))
               : 0;
    pacer->EnqueuePacket(priority, priority_class, key, state.sequence_number,
                         state.capture_time_ms, state.size, true, fec,
                         frame_word, 0);
    PostSessionUpdate(
        key, fec ? kPacketTypeFecRetransmission : kPacketTypeRetransmission,
        static_cast<int64_t>(state.size), 1);
  }
}

void NetSendSideCongestionController::PruneAcknowledged(
    uint32_t pipeline_id,
    uint32_t ssrc,
    const std::vector<uint16_t>& frames,
    uint16_t value) {
  (void)value;
  rtc::CritScope scope(&lock_);
  const media_ssrcid key = MakeMediaSsrcId(pipeline_id, ssrc);
  RtpPacketHistory* history = nullptr;
  auto media_it = media_packet_history.find(key);
  if (media_it != media_packet_history.end()) {
    history = media_it->second.get();
  } else {
    auto fec_it = fec_packet_history.find(key);
    if (fec_it != fec_packet_history.end())
      history = fec_it->second.get();
  }
  if (history && !frames.empty())
    history->CullAcknowledgedFrames(frames.back());
}

void NetSendSideCongestionController::GetNetworkControlStatistics(
    CcStatisticsReport* out) {
  std::lock_guard<std::mutex> guard(network_mutex_);
  if (!network_controller_ || !out)
    return;
  std::optional<CcStatisticsReport> report =
      network_controller_->get_statistics();
  if (report)
    *out = *report;
  else
    out->Reset();
}

void NetSendSideCongestionController::GetPacerStatistics(PacerQueueStats* out) {
  std::shared_ptr<PacedSender> pacer = Pacer();
  if (pacer && out)
    *out = pacer->GetQueueStats();
}

void NetSendSideCongestionController::GetHistoryStatistics(
    std::map<media_ssrcid, uint64_t>* out) {
  if (!out)
    return;
  rtc::CritScope scope(&lock_);
  for (const auto& entry : media_ssrc) {
    auto it = media_packet_history.find(entry.first);
    if (it == media_packet_history.end() || !it->second)
      continue;
    int32_t span = 0;
    int32_t count = 0;
    it->second->GetResendStatistics(2000, &span, &count);
    (*out)[entry.first] =
        (static_cast<uint64_t>(static_cast<uint32_t>(std::max(count, 0)))
         << 32) |
        static_cast<uint32_t>(std::max(span, 0));
  }
}

void NetSendSideCongestionController::GetFrameControlStatistics(
    std::map<media_ssrcid, FrameControlStatistics>* out) {
  const int64_t now_ms = NowMs();
  rtc::CritScope scope(&lock_);
  if (!out || now_ms - frame_control_statistics_time_ms_ < 2000)
    return;
  frame_control_statistics_time_ms_ = now_ms;
  if (!config_.allow_history_frame_control)
    return;
  for (const auto& entry : media_ssrc) {
    auto control = media_frame_control_map.find(entry.first);
    if (control == media_frame_control_map.end() || !control->second)
      continue;
    const HistoryFrameCtlStats stats = control->second->TakeStats(now_ms);
    const int64_t period = now_ms - stats.period_start_ms;
    FrameControlStatistics& out_stats = (*out)[entry.first];
    out_stats.pause_count = stats.pause_count;
    out_stats.paused_time_ms = stats.paused_time_ms;
    out_stats.nack_resend_delay_ms = stats.nack_resend_delay_ms;
    out_stats.stuck_frames = stats.stuck_frames;
    out_stats.stuck_packets = stats.stuck_packets;
    out_stats.paused_resend_kbps =
        period > 0 ? static_cast<uint32_t>(
                         static_cast<uint32_t>(stats.paused_resend_octets * 8) /
                         period)
                   : 0;
    out_stats.allowed_resend_kbps =
        period > 0
            ? static_cast<uint32_t>(
                  static_cast<uint32_t>(stats.allowed_resend_octets * 8) /
                  period)
            : 0;
  }
}

// ---------------------------------------------------------------------------
// Reconfiguration and setters.

void NetSendSideCongestionController::LoadBandThresholds(
    const CongestionControlConfig& config) {
  middle_kbps_ = {config.audio_only_middle_kbps_state0.value_or(50),
                  config.audio_only_middle_kbps_state1.value_or(50)};
  low_kbps_ = {config.audio_only_low_kbps_state0.value_or(30),
               config.audio_only_low_kbps_state1.value_or(20)};
  high_kbps_ = {config.audio_only_high_kbps_state0.value_or(100),
                config.audio_only_high_kbps_state1.value_or(50)};
  middle_gives_state3_ = config.audio_only_middle_gives_state3.value_or(true);
}

void NetSendSideCongestionController::ApplyConfiguration(
    const CongestionControlConfig& config,
    const PacerOptions& pacer_options,
    const StreamOptions& stream_options,
    const DesiredBwaConfig& bwa_config,
    int32_t mode,
    RateConstraints constraints) {
  {
    rtc::CritScope scope(&lock_);
    ReadOptions(config, stream_options, bwa_config);
    pacer_options_ = pacer_options;
  }
  long_history_ = config.long_history;
  audio_only_tracking_ = config.audio_only_tracking;
  rate_floor_bps_ = config.rate_floor_bps.value_or(0);
  mode_ = mode;
  configured_mode_ = mode;
  feedback_adapter_->SetLongHistory(long_history_);

  const double pacing_factor = pacer_options.pacer_times.value_or(6.0f);
  if (network_controller_) {
    NetworkControllerConfig network_config =
        MakeNetworkConfig(constraints, pacing_factor, config_, stream_options_);
    constraints_ = constraints;
    {
      rtc::CritScope scope(&lock_);
      rtp_padding_allowed_now_ = enable_rtppad_for_padding_;
    }
    {
      std::lock_guard<std::mutex> guard(network_mutex_);
      network_controller_->reconfigure(network_config);
    }
    LoadBandThresholds(config);
  }

  if (allocator_) {
    DesiredBwaConfig bwa_copy = bwa_config;
    if (AudioResendOn())
      bwa_copy.audio_set.strategy_mode = 3;
    // Reconfigure makes a new strategy; the parameters go to that one (handed
    // to the strategy it replaces they would be lost, and the strategy
    // would run on its built-in defaults: no FEC cap, so no FEC).
    if (report_block_statistics_ && network_statistics_) {
      allocator_->Reconfigure(bwa_copy, report_block_statistics_,
                              network_statistics_);
    }
    if (allocator_->strategy()) {
      BwaStrategyParams params =
          MakeBwaStrategyParams(stream_options_, config_);
      params.controller_mode3 = mode_ == 3;
      allocator_->strategy()->SetParams(params);
    }
  }

  if (pacer_options.pacer_enable) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << " pacer_enable:" << *pacer_options.pacer_enable;
  }
  if (pacer_options.pacer_enable.value_or(true) &&
      !(enable_air_play_up_policy_ && mode_ == 3)) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "padding use_video_probe:" << use_video_probe_;
    std::shared_ptr<PacedSender> pacer = Pacer();
    if (!pacer) {
      pacer = std::make_shared<PacedSender>(clock_, this);
      pacer->SetPacingRates(kInitialPacingRateBps, 0);
      rtc::CritScope scope(&lock_);
      SetPacerLocked(pacer);
    }
    ConfigurePacer(pacer.get());
  } else {
    {
      rtc::CritScope scope(&lock_);
      SetPacerLocked(nullptr);
    }
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << " sendside not use pacedsender!";
  }

  rtc::CritScope scope(&lock_);
  for (auto& entry : media_packet_history) {
    if (entry.second)
      entry.second->ApplyConfig(config_);
  }
  for (auto& entry : fec_packet_history) {
    if (entry.second)
      entry.second->ApplyConfig(config_);
  }
  for (auto& entry : media_frame_control_map) {
    if (entry.second) {
      entry.second->SetConfig(config_.notallowsend_min_unacked_packets,
                              config_.frame_unactive_ms,
                              config_.pacerfree_forwardrtx != 0,
                              config_.forwardrtx_limit_period_ms);
    }
  }
  for (auto& entry : audio_resend_map)
    entry.second->ApplySettings(audio_resend_settings_);
}

void NetSendSideCongestionController::SetSendPriorityTable(
    const std::map<int32_t, int32_t>& table) {
  if (table.empty())
    return;
  rtc::CritScope scope(&lock_);
  send_priority_map_ = table;
}

void NetSendSideCongestionController::SetDetectorScoreObserver(
    NetworkDetector::ScoreObserver observer) {
  std::lock_guard<std::mutex> guard(network_mutex_);
  if (network_detector_)
    network_detector_->SetScoreObserver(std::move(observer));
}

void NetSendSideCongestionController::SetPipelineFrameInfo(
    const PacketFrameInfo& info,
    uint32_t pipeline_id) {
  if (allocator_)
    allocator_->SetSubPipelineFlag(info.key_frame, info.frame_flag != 0,
                                   pipeline_id);
}

// ---------------------------------------------------------------------------
// Read-outs.

void NetSendSideCongestionController::SetNetworkControllerForTesting(
    std::unique_ptr<NetworkControllerInterface> controller) {
  std::lock_guard<std::mutex> guard(network_mutex_);
  network_controller_ = std::move(controller);
}

std::map<int32_t, int32_t> NetSendSideCongestionController::send_priority_map()
    const {
  rtc::CritScope scope(&lock_);
  return send_priority_map_;
}

bool NetSendSideCongestionController::HasPacedSender() const {
  return Pacer() != nullptr;
}

std::shared_ptr<PacedSender> NetSendSideCongestionController::paced_sender()
    const {
  return Pacer();
}

std::shared_ptr<NBRSessionObserver> NetSendSideCongestionController::observer(
    uint32_t pipeline_id) const {
  auto it = observer_map_.find(pipeline_id);
  return it == observer_map_.end() ? nullptr : it->second;
}

bool NetSendSideCongestionController::HasRateLimiter(
    uint32_t pipeline_id) const {
  rtc::CritScope scope(&lock_);
  return rate_limiter_map.count(pipeline_id) != 0;
}

RtpPacketHistory* NetSendSideCongestionController::media_history(
    media_ssrcid key) const {
  rtc::CritScope scope(&lock_);
  auto it = media_packet_history.find(key);
  return it == media_packet_history.end() ? nullptr : it->second.get();
}

RtpPacketHistory* NetSendSideCongestionController::fec_history(
    media_ssrcid key) const {
  rtc::CritScope scope(&lock_);
  auto it = fec_packet_history.find(key);
  return it == fec_packet_history.end() ? nullptr : it->second.get();
}

AudioResendScheduler* NetSendSideCongestionController::audio_resend_scheduler(
    media_ssrcid key) const {
  rtc::CritScope scope(&lock_);
  auto it = audio_resend_map.find(key);
  return it == audio_resend_map.end() ? nullptr : it->second.get();
}

FrameStatistic* NetSendSideCongestionController::ActiveFrameStatistic(
    media_ssrcid key) const {
  if (!FrameStatisticOn())
    return nullptr;
  auto it = media_frame_statistic_map.find(key);
  return it == media_frame_statistic_map.end() ? nullptr : it->second.get();
}

FrameStatistic* NetSendSideCongestionController::frame_statistic(
    media_ssrcid key) const {
  rtc::CritScope scope(&lock_);
  auto it = media_frame_statistic_map.find(key);
  return it == media_frame_statistic_map.end() ? nullptr : it->second.get();
}

HistoryFrameCtl* NetSendSideCongestionController::history_frame_ctl(
    media_ssrcid key) const {
  rtc::CritScope scope(&lock_);
  auto it = media_frame_control_map.find(key);
  return it == media_frame_control_map.end() ? nullptr : it->second.get();
}

std::vector<std::pair<uint8_t, int32_t>>
NetSendSideCongestionController::stream_extensions(media_ssrcid key) const {
  rtc::CritScope scope(&lock_);
  auto it = ssrc_rtp_extension.find(key);
  return it == ssrc_rtp_extension.end()
             ? std::vector<std::pair<uint8_t, int32_t>>()
             : it->second;
}

std::optional<uint16_t> NetSendSideCongestionController::rtx_sequence_number(
    media_ssrcid key) const {
  rtc::CritScope scope(&lock_);
  auto it = rtx_seq_number.find(key);
  if (it == rtx_seq_number.end())
    return std::nullopt;
  return it->second;
}

std::pair<int32_t, int32_t>
NetSendSideCongestionController::resend_copy_counts() const {
  rtc::CritScope scope(&lock_);
  return {video_resend_copies_, audio_resend_copies_};
}

int32_t NetSendSideCongestionController::second_retransmission_limit() const {
  rtc::CritScope scope(&lock_);
  return second_retransmission_limit_;
}

size_t NetSendSideCongestionController::last_report_block_count() const {
  rtc::CritScope scope(&lock_);
  return last_report_blocks.size();
}

}  // namespace nbr
