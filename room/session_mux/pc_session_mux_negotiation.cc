// The offer/answer steps of the session mux.
#include <memory>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/connection/signaling_manager.h"
#include "room/facade/room_media_control.h"
#include "room/session_mux/create_session_description_observer_mux.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/session_mux/set_session_description_observer_mux.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/stream_telemetry.h"

namespace vexo {

#define SESSMUX_NEG_LOG(severity) VEXO_ENGINE_LOG(severity, "PCSessionMux")

std::string MediaKindOfTrackType(int32_t track_type) {
  switch (track_type) {
    case 0:
      return "none";
    case 1:
      return "audio";
    case 2:
      return "video";
    case 3:
      return "both";
    default:
      return std::string();
  }
}

MuxFactoryOptions BuildMuxFactoryOptions(
    int32_t transport_mode,
    const std::vector<VideoDecoderPreference>& preferences) {
  MuxFactoryOptions options;
  options.flags[3] = transport_mode != 1;
  for (const VideoDecoderPreference& preference : preferences) {
    const bool hardware = preference.mode == 1;
    if (hardware && preference.codec == 1) {
      options.h264_decoder = options.h264_hardware = true;
    } else if (hardware && preference.codec == 2) {
      options.vc1_decoder = options.vc1_hardware = true;
    } else if (hardware && preference.codec == 0) {
      options.h264_decoder = options.h264_hardware = true;
      options.vc1_decoder = options.vc1_hardware = true;
    } else {
      options.h264_decoder = options.vc1_decoder = true;
      options.h264_hardware = options.vc1_hardware = false;
    }
  }
  if (!preferences.empty()) {
    options.preferences_given = true;
    options.hardware_forced = (options.h264_decoder && options.h264_hardware) ||
                              (options.vc1_decoder && options.vc1_hardware);
  }
  return options;
}

FactoryOptions ToFactoryOptions(const MuxFactoryOptions& mux_options) {
  FactoryOptions options;
  // The fourth switch is on when the signaling connection is not DTLS
  // (mode 0 none, 2 SRTP keys preset on the connection's transport). Then
  // SCTP data channels are off, and so is the peer connection's own
  // encryption: the descriptions exchanged with the server carry neither a
  // fingerprint nor crypto lines, which a connection expecting DTLS or SDES
  // refuses. Preset keys still protect the media (the transport controller
  // encrypts whenever the DTLS transport holds them).
  options.media_log_file_enabled = false;
  options.memory_report_enabled.reset();
  options.disable_encryption = mux_options.flags[3];
  options.disable_sctp_data_channels = mux_options.flags[3];
  options.reserved_5 = false;
  options.network_ignore_mask = mux_options.network_ignore_mask;
  options.ssl_max_version = mux_options.max_ssl_version;
  options.crypto_options = CryptoOptions();
  options.reserved_9a.reset();
  options.reserved_9b.reset();
  options.reserved_9c.reset();
  options.reserved_9d.reset();
  options.sdk_version.clear();
  options.device_id.clear();
  options.env = mux_options.value;
  options.reserved_14a = mux_options.values[0];
  options.reserved_14b = mux_options.values[1];
  options.stats_freq_ms = mux_options.values[2];
  options.video_decoder_flags = mux_options;
  return options;
}

void PCSessionMux::CreatePeerConnectionForMux(const RTCConfiguration& config) {
  // The security mode of the signaling connection decides which transport
  // lines the descriptions keep; a mux outside an engine keeps the mode it
  // was given.
  if (engine_.HasComponent(kSlotSignalingManager)) {
    std::shared_ptr<SignalingManager> signaling = GetSignalingManager(engine_);
    transport_mode_ = signaling ? signaling->GetConnectionMode() : 0;
  }
  const MuxFactoryOptions options =
      BuildMuxFactoryOptions(transport_mode_, decoder_preferences_);
  if (pc_maker_) {
    pc_mux_ = pc_maker_(config, options, this);
  } else {
    pc_mux_ = MakeFactoryPeerConnection(config, options);
  }
  if (pc_mux_ && !conn_id_.empty())
    pc_mux_->SetConnId(conn_id_);
}

rtc::scoped_refptr<PeerConnectionInterface>
PCSessionMux::MakeFactoryPeerConnection(const RTCConfiguration& config,
                                        const MuxFactoryOptions& options) {
  std::shared_ptr<PCFactoryWrapper> wrapper =
      engine_.GetComponentAs<PCFactoryWrapper>(kSlotPeerConnectionFactory);
  // The reference keeps the factory while the wrapper may release it.
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory(
      wrapper ? wrapper->GetFactory() : nullptr);
  if (!factory) {
    SESSMUX_NEG_LOG(3) << "CreatePeerConnectionForMux, no peer connection "
                          "factory";
    return nullptr;
  }
  factory->SetOptions(ToFactoryOptions(options));
  PeerConnectionComponents components(this);
  // The media of the mux runs over the signaling connection's transport.
  if (std::shared_ptr<SignalingManager> signaling =
          GetSignalingManager(engine_))
    components.pre_ice_transport_provider =
        signaling->GetPeerConnectionSignaling();
  rtc::scoped_refptr<PeerConnectionInterface> pc =
      factory->CreatePeerConnection(config, std::move(components));
  if (!pc)
    SESSMUX_NEG_LOG(4) << "CreatePeerConnectionForMux, creation failed";
  return pc;
}

void PCSessionMux::StartInitialOffer() {
  reset_time_ = std::chrono::steady_clock::now();
  ReportRtcBeginCreateOffer(engine_, RoomKey(), 2, std::string(), std::string(),
                            std::string(), false);
  CreateOfferInternal(std::string(), 1);
}

void PCSessionMux::CreateOfferInternal(const std::string& stream_id,
                                       int32_t layer_count) {
  SESSMUX_NEG_LOG(2) << "CreateOfferInternal, stream_id:" << stream_id;
  if (!pc_mux_) {
    SESSMUX_NEG_LOG(2) << "CreateOfferInternal, pc_mux_ == nullptr";
    return;
  }
  OfferAnswerOptions options;
  options.offer_to_receive_video = -1;
  options.offer_to_receive_audio = 1;
  options.voice_activity_detection = true;
  options.ice_restart = false;
  options.use_rtp_mux = true;
  options.num_simulcast_layers = layer_count;
  // With a media control configuration its feature predicate decides
  // whether the offer asks to receive video.
  if (std::shared_ptr<RoomMediaControl> control = GetRoomMediaControl(engine_))
    options.offer_to_receive_video = control->IsFeatureEnabled() ? 1 : 0;
  std::string event_session_id;
  if (!stream_id.empty()) {
    auto it = media_stream_.find(stream_id);
    if (it != media_stream_.end())
      event_session_id = it->second.event_session_id;
  }
  rtc::scoped_refptr<CreateSessionDescriptionObserverMux> record(
      new rtc::RefCountedObject<CreateSessionDescriptionObserverMux>(
          this, stream_id, event_session_id, pc_session_id_, conn_id_));
  std::string request_id = CreateRandomHexString32();
  while (create_offer_observers_.count(request_id))
    request_id = CreateRandomHexString32();
  create_offer_observers_[request_id] = record;
  offer_status_ = kOfferCreating;
  pc_mux_->CreateOffer(record.get(), options);
  SESSMUX_NEG_LOG(2) << "CreateOfferInternal End, stream_id" << stream_id;
}

void PCSessionMux::OnCreateSDPSuccess(const SessionDescriptionInterface* desc,
                                      const std::string& stream_id,
                                      const std::string& event_session_id,
                                      const std::string& pc_session_id,
                                      const std::string& conn_id) {
  offer_status_ = kOfferCreated;
  if (!stream_id.empty() && !media_stream_.count(stream_id)) {
    // The stream left meanwhile: the offer is not used.
    if (pending_ops_.empty()) {
      offer_status_ = kOfferIdle;
      return;
    }
    PendingStreamOp op = std::move(pending_ops_.begin()->second);
    pending_ops_.erase(pending_ops_.begin());
    if (op.kind == "sub") {
      Subscribe(op.stream_id, op.stream_observer, op.audio_receive_observer,
                op.video_receive_observer, op.event_session_id);
    } else {
      offer_status_ = kOfferIdle;
      PublishInternal(op.stream_id, op.stream, op.stream_observer,
                      op.audio_send_observer, op.video_send_observer,
                      op.event_session_id, op.use_send_init);
    }
    return;
  }
  std::string text;
  if (desc)
    desc->ToString(&text);
  offer_sdp_ = FilterSdpForSignaling(text, transport_mode_);
  if (!stream_id.empty()) {
    auto it = media_stream_.find(stream_id);
    if (it != media_stream_.end() && it->second.stream_observer_) {
      it->second.stream_observer_->OnCreateSessionDescription(
          stream_id, 0, "success", pc_session_id, event_session_id, conn_id_);
    }
    ReplayPendingSubscribes();
    SetLocalDescriptionInternal(stream_id, event_session_id, false);
    return;
  }
  int64_t elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - reset_time_)
                           .count();
  ReportRtcCreateOffer(engine_, RoomKey(), 0, false, "", "", "", elapsed_ms, 0);
  SESSMUX_NEG_LOG(2) << "rtc_create_offer, roomid: " << RoomKey()
                     << " message is: " << offer_sdp_;
  offer_status_ = kOfferIdle;
  if (listener_)
    listener_->OnOfferCreated(0, offer_sdp_, stream_id);
  (void)conn_id;
  ReplayPendingSubscribes();
  ReplayPendingPublishes();
}

void PCSessionMux::OnCreateSDPFailed(const std::string& stream_id,
                                     const std::string& message,
                                     const std::string& event_session_id,
                                     const std::string& pc_session_id,
                                     const std::string& conn_id) {
  offer_status_ = kOfferIdle;
  offer_sdp_.clear();
  auto it = media_stream_.find(stream_id);
  if (it != media_stream_.end() && it->second.stream_observer_) {
    it->second.stream_observer_->OnCreateSessionDescription(
        stream_id, 1, message, pc_session_id, event_session_id, conn_id_);
  }
  if (stream_id.empty()) {
    int64_t elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - reset_time_)
                             .count();
    ReportRtcCreateOffer(engine_, RoomKey(), 9999, false, "", "", "",
                         elapsed_ms, 0);
    SESSMUX_NEG_LOG(4) << "rtc_create_offer, roomid: " << RoomKey()
                       << " message is: " << message;
    if (listener_)
      listener_->OnOfferCreated(1, offer_sdp_, conn_id);
  }
}

void PCSessionMux::SetLocalDescriptionInternal(
    const std::string& stream_id,
    const std::string& event_session_id,
    bool early) {
  if (offer_sdp_.empty())
    return;
  auto& records =
      early ? early_local_description_observers_ : local_description_observers_;
  rtc::scoped_refptr<SetSessionDescriptionObserverMux>& record =
      records[stream_id];
  if (!record) {
    record = rtc::scoped_refptr<SetSessionDescriptionObserverMux>(
        new rtc::RefCountedObject<SetSessionDescriptionObserverMux>(this, true,
                                                                    stream_id));
  }
  record->set_event_session_id(event_session_id);
  record->set_pc_session_id(pc_session_id_);
  record->set_report(!early);
  record->SetSessionText(up_session_text_);
  offer_status_ = kLocalDescriptionSetting;
  // The text up to its first NUL character.
  std::string text = offer_sdp_.substr(0, offer_sdp_.find('\0'));
  SdpParseError error;
  std::unique_ptr<SessionDescriptionInterface> desc =
      CreateSessionDescription(SdpType::kOffer, text, &error);
  if (!desc) {
    // A text our own reader refuses is a failed local description.
    record->OnFailure("Failed to parse SessionDescription. " + error.line +
                      " " + error.description);
    return;
  }
  pc_mux_->SetLocalDescription(record.get(), desc.release());
}

int32_t PCSessionMux::SetRemoteSdp(const std::string& sdp,
                                   const std::string& stream_id,
                                   int32_t seq_id,
                                   const std::string& /*answer_type*/,
                                   bool is_incremental_answer,
                                   bool is_dummy,
                                   int32_t track_type) {
  SESSMUX_NEG_LOG(2) << "SetRemoteSdp, stream_id:" << stream_id
                     << ", isIncranswer:" << (is_incremental_answer ? 1 : 0)
                     << ", track_type:" << track_type
                     << ", last_seq_id:" << last_seq_id_ << ", seqid:" << seq_id
                     << ", is_dummy:" << (is_dummy ? 1 : 0);
  if (is_incremental_answer) {
    auto it = media_stream_.find(stream_id);
    if (it == media_stream_.end())
      return -1;
    if (it->second.last_incremental_seq_id >= seq_id && !sdp.empty())
      return -1;
    if (it->second.last_incremental_seq_id < seq_id)
      it->second.last_incremental_seq_id = seq_id;
    std::string text = MergeIncrementalAnswer(stream_id, sdp, track_type);
    ReportRtcInvokeStatus(engine_, RoomKey(),
                          FilterSdpForSignaling(text, transport_mode_), 0,
                          "PCSessionMux::SetRemoteSdpInternal", "", 0);
    SetRemoteSdpInternal(text, stream_id, "setRemoteSdp", true);
    return 0;
  }
  if (last_seq_id_ >= seq_id && !is_dummy)
    return -1;
  if (!is_dummy)
    last_seq_id_ = seq_id;
  std::string text = sdp;
  if (text.empty()) {
    text = RemoveMediaStreamFromRemoteSDP(stream_id,
                                          MediaKindOfTrackType(track_type));
  }
  SetRemoteSdpInternal(text, stream_id, "setRemoteSdp", !sdp.empty());
  return 0;
}

void PCSessionMux::SetRemoteSdpInternal(const std::string& remote_sdp,
                                        const std::string& stream_id,
                                        const std::string& caller,
                                        bool report) {
  if (remote_sdp.empty()) {
    SESSMUX_NEG_LOG(2) << "SetRemoteSdpInternal, remote_sdp empty, stream_id:"
                       << stream_id;
    return;
  }
  if (!pc_mux_)
    return;
  if (pc_mux_->signaling_state() == 0)
    SetLocalDescriptionInternal(stream_id, std::string(), true);
  if (pc_mux_->signaling_state() == 1) {
    std::string filtered = FilterSdpForSignaling(remote_sdp, transport_mode_);
    rtc::scoped_refptr<SetSessionDescriptionObserverMux>& record =
        remote_description_observers_[stream_id];
    if (!record) {
      record = rtc::scoped_refptr<SetSessionDescriptionObserverMux>(
          new rtc::RefCountedObject<SetSessionDescriptionObserverMux>(
              this, false, stream_id));
    }
    record->set_report(report);
    record->SetSessionText(down_session_text_);
    if (report) {
      record->set_event_session_id(std::string());
      record->set_pc_session_id(pc_session_id_);
    }
    ReportRtcInvokeStatus(engine_, RoomKey(), filtered, 0,
                          "SetRemoteSdpInternal", stream_id, 0);
    std::string text = filtered.substr(0, filtered.find('\0'));
    SdpParseError error;
    std::unique_ptr<SessionDescriptionInterface> desc =
        CreateSessionDescription(SdpType::kAnswer, text, &error);
    if (!desc) {
      record->OnFailure("Failed to parse SessionDescription. " + error.line +
                        " " + error.description);
    } else {
      pc_mux_->SetRemoteDescription(record.get(), desc.release(),
                                    down_session_text_);
    }
  } else {
    auto it = media_stream_.find(stream_id);
    if (it != media_stream_.end() && it->second.stream_observer_) {
      it->second.stream_observer_->OnSetSessionDescription(
          false, stream_id, 1, "not has local offer " + caller, pc_session_id_,
          it->second.event_session_id, conn_id_);
    }
  }
  SESSMUX_NEG_LOG(2) << "SetRemoteSdpInternal End, stream_id" << stream_id;
}

void PCSessionMux::OnSetDescriptionSuccess(bool is_local,
                                           const std::string& stream_id,
                                           bool report,
                                           const std::string& event_session_id,
                                           const std::string& pc_session_id) {
  auto it = media_stream_.find(stream_id);
  if (report && it != media_stream_.end() && it->second.stream_observer_ &&
      pc_session_id_ == pc_session_id) {
    it->second.stream_observer_->OnSetSessionDescription(
        is_local, stream_id, 0, "success", pc_session_id, event_session_id,
        conn_id_);
  }
  if (is_local && pc_mux_ && pc_mux_->local_description()) {
    offer_sdp_ = LocalDescriptionText();
    it = media_stream_.find(stream_id);
    if (it != media_stream_.end() && it->second.stream_observer_ &&
        pc_session_id_ == pc_session_id && !it->second.local_sdp_reported &&
        it->second.event_session_id == event_session_id) {
      it->second.local_sdp_reported = true;
      it->second.stream_observer_->OnLocalSdp(stream_id, offer_sdp_, 0,
                                              "success", pc_session_id,
                                              event_session_id, conn_id_);
    }
  }
  if (is_local) {
    offer_status_ = kLocalDescriptionSet;
    ReplayPendingPublishes();
  }
}

void PCSessionMux::OnSetDescriptionFailure(bool is_local,
                                           const std::string& message,
                                           const std::string& stream_id,
                                           const std::string& event_session_id,
                                           const std::string& pc_session_id) {
  if (is_local) {
    offer_status_ = kOfferIdle;
    offer_sdp_.clear();
  }
  auto it = media_stream_.find(stream_id);
  if (it != media_stream_.end() && it->second.stream_observer_ &&
      pc_session_id_ == pc_session_id) {
    it->second.stream_observer_->OnSetSessionDescription(
        is_local, stream_id, 1, message, pc_session_id, event_session_id,
        conn_id_);
  }
}

std::string PCSessionMux::RemoveMediaStreamFromRemoteSDP(
    const std::string& stream_id,
    const std::string& media_kind) {
  const SessionDescriptionInterface* remote =
      pc_mux_ ? pc_mux_->remote_description() : nullptr;
  if (!remote) {
    SESSMUX_NEG_LOG(2) << "get null remote_description!";
    return std::string();
  }
  std::string text;
  remote->ToString(&text);
  return RemoveStreamFromSdp(text, stream_id, media_kind);
}

void PCSessionMux::UpdateRemoteSdpTemplate(const std::string& stream_id,
                                           const std::string& sdp,
                                           int32_t track_type) {
  vexo::UpdateRemoteSdpTemplate(stream_id, sdp, track_type, &ssrc_lines_,
                                &remote_sdp_template_);
}

std::string PCSessionMux::MergeIncrementalAnswer(const std::string& stream_id,
                                                 const std::string& sdp,
                                                 int32_t track_type) {
  return vexo::MergeIncrementalAnswer(stream_id, sdp, track_type, &ssrc_lines_,
                                      &remote_sdp_template_);
}

#undef SESSMUX_NEG_LOG

}  // namespace vexo
