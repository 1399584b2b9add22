#include "pc/peer_connection/nbr_peer_connection_sdp_context.h"

#include <memory>
#include <utility>

#include "base/rtc/pc_log.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_payload_type_allocator.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/tracks/nbr_track_params.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "pc/data_channel/data_channel_controller.h"
#include "pc/peer_connection/nbr_peer_connection.h"
#include "pc/peer_connection/peer_connection_factory.h"
#include "pc/peer_connection/rtp_transmission_manager.h"
#include "pc/rtp/rtp_transceiver.h"

namespace vexo {
namespace nbr_peer_connection_sdp_context {

rtc::Location SdpContextHere(const char* location) {
  return rtc::Location(location, "nbr_peer_connection_sdp_context", 0);
}

RtpTransmissionManager::TrackInfo ManagerInfo(const TrackInfo& info) {
  RtpTransmissionManager::TrackInfo out;
  out.track_number = info.track_id;
  out.stream_id = info.stream_id;
  out.sender_id = info.sender_id;
  out.kind = static_cast<uint32_t>(info.kind);
  return out;
}

// The description a media-engine track applies, from the handler's
// negotiated parameters of its section.
nbr::NBRTrackMediaDescription EngineDescription(int32_t kind,
                                                const TrackSdpParams& params) {
  nbr::NBRTrackMediaDescription desc;
  desc.name = params.mid;
  const bool video = kind == kLocalVideoTrack || kind == kRemoteVideoTrack;
  desc.media_type = video ? MEDIA_TYPE_VIDEO : MEDIA_TYPE_AUDIO;
  desc.stream_params = params.stream;
  desc.header_extensions = params.rtp_header_extensions;
  desc.audio_codecs = params.audio_codecs;
  desc.video_codecs = params.video_codecs;
  return desc;
}

}  // namespace nbr_peer_connection_sdp_context

namespace npcsc = nbr_peer_connection_sdp_context;

RtpTransceiver* NBRPeerConnectionSdpContext::Internal(
    const RtpTransceiverInterface* transceiver) {
  return static_cast<RtpTransceiver*>(
      const_cast<RtpTransceiverInterface*>(transceiver));
}

rtc::Thread* NBRPeerConnectionSdpContext::signaling_thread() const {
  return pc_->signaling_thread();
}
rtc::Thread* NBRPeerConnectionSdpContext::worker_thread() const {
  return pc_->factory_context_->worker_thread();
}
rtc::Thread* NBRPeerConnectionSdpContext::network_thread() const {
  return pc_->factory_context_->network_thread();
}
std::string NBRPeerConnectionSdpContext::session_id() const {
  return pc_->session_id();
}
bool NBRPeerConnectionSdpContext::IsClosed() const {
  return pc_->closed_;
}
bool NBRPeerConnectionSdpContext::IsUnifiedPlan() const {
  return pc_->IsUnifiedPlan();
}
bool NBRPeerConnectionSdpContext::dtls_enabled() const {
  return pc_->dtls_enabled();
}
bool NBRPeerConnectionSdpContext::encryption_disabled() const {
  return pc_->options().disable_encryption;
}
int32_t NBRPeerConnectionSdpContext::bundle_policy() const {
  return pc_->configuration_.bundle_mode;
}
CryptoOptions NBRPeerConnectionSdpContext::crypto_options() const {
  return pc_->GetCryptoOptions();
}
int32_t NBRPeerConnectionSdpContext::channel_profile() const {
  return pc_->channel_profile();
}

std::vector<AudioCodec>
NBRPeerConnectionSdpContext::GetSupportedAudioSendCodecs() const {
  return pc_->GetSupportedAudioSendCodecs();
}

std::vector<AudioCodec>
NBRPeerConnectionSdpContext::GetSupportedAudioReceiveCodecs() const {
  return pc_->GetSupportedAudioReceiveCodecs();
}

std::vector<RtpExtension>
NBRPeerConnectionSdpContext::GetSupportedAudioRtpHeaderExtensions() const {
  if (!pc_->media_engine_)
    return {};
  return pc_->media_engine_->GetAudioHeaderExtensions();
}

std::vector<VideoCodec> NBRPeerConnectionSdpContext::GetSupportedVideoCodecs()
    const {
  if (!pc_->media_engine_)
    return {};
  std::vector<VideoCodec> codecs = pc_->media_engine_->GetVideoCodecs();
  // The low-latency and chat profiles send B-frames; the low-latency one
  // announces its own codec under the standard name.
  const int32_t profile = channel_profile();
  if (profile == NBRPeerConnection::CHANNEL_PROFILE_LOW_LATENCY ||
      profile == NBRPeerConnection::CHANNEL_PROFILE_CHAT) {
    for (VideoCodec& codec : codecs) {
      codec.SetParam("BFrame-enabled", 1);
      if (profile == NBRPeerConnection::CHANNEL_PROFILE_LOW_LATENCY &&
          codec.name == "VexoVC1")
        codec.name = "H265";
    }
  }
  return codecs;
}

std::vector<RtpExtension>
NBRPeerConnectionSdpContext::GetSupportedVideoRtpHeaderExtensions() const {
  if (!pc_->media_engine_)
    return {};
  return pc_->media_engine_->GetVideoHeaderExtensions();
}

void NBRPeerConnectionSdpContext::OnSignalingStateChanged(
    SignalingState state) {
  if (pc_->observer_)
    pc_->observer_->OnSignalingStateChanged(static_cast<int32_t>(state));
}
void NBRPeerConnectionSdpContext::OnNegotiationNeeded() {
  if (!IsClosed() && pc_->observer_)
    pc_->observer_->OnNegotiationNeeded();
}
void NBRPeerConnectionSdpContext::OnStreamAdded(
    rtc::scoped_refptr<MediaStreamInterface> s) {
  if (pc_->observer_)
    pc_->observer_->OnStreamAdded(std::move(s));
}
void NBRPeerConnectionSdpContext::OnStreamRemoved(
    rtc::scoped_refptr<MediaStreamInterface> s) {
  if (pc_->observer_)
    pc_->observer_->OnStreamRemoved(std::move(s));
}

void NBRPeerConnectionSdpContext::PostSetSessionDescriptionSuccess(
    SetSessionDescriptionObserver* observer) {
  pc_->PostSetSessionDescriptionSuccess(observer);
}
void NBRPeerConnectionSdpContext::PostSetSessionDescriptionFailure(
    SetSessionDescriptionObserver* observer,
    RTCError error) {
  pc_->PostSetSessionDescriptionFailure(observer, std::move(error));
}
void NBRPeerConnectionSdpContext::PostCreateSessionDescriptionFailure(
    CreateSessionDescriptionObserver* observer,
    RTCError error) {
  pc_->PostCreateSessionDescriptionFailure(observer, std::move(error));
}

RTCError NBRPeerConnectionSdpContext::SetTransportDescription(
    bool local,
    SdpType type,
    const SessionDescription* desc) {
  JsepTransportController* controller = pc_->transport_controller();
  if (!controller) {
    return RTCError(RTCErrorType::INTERNAL_ERROR,
                    "The transport controller is gone.");
  }
  return local ? controller->SetLocalDescription(type, desc)
               : controller->SetRemoteDescription(type, desc);
}

void NBRPeerConnectionSdpContext::SetLocalCertificate(
    const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) {
  if (pc_->transport_controller())
    pc_->transport_controller()->SetLocalCertificate(certificate);
}

void NBRPeerConnectionSdpContext::MaybeStartGathering() {
  if (pc_->transport_controller())
    pc_->transport_controller()->MaybeStartGathering();
}

bool NBRPeerConnectionSdpContext::IceRestartNeeded(
    const std::string& mid) const {
  return pc_->IceRestartNeeded(mid);
}

void NBRPeerConnectionSdpContext::InspectReceivedOfferFormat(
    const SessionDescriptionInterface& offer) {
  pc_->InspectReceivedOfferFormat(offer);
}

std::optional<rtc::SslRole> NBRPeerConnectionSdpContext::GetDtlsRole(
    const std::string& mid) const {
  if (!pc_->transport_controller())
    return std::nullopt;
  std::optional<int32_t> role = pc_->transport_controller()->GetDtlsRole(mid);
  if (!role)
    return std::nullopt;
  return static_cast<rtc::SslRole>(*role);
}

bool NBRPeerConnectionSdpContext::CheckBundleRtcpMux(
    const SessionDescription& desc) const {
  return pc_->CheckBundleRtcpMux(desc);
}

std::string NBRPeerConnectionSdpContext::TransportNameOfContent(
    const std::string& mid) const {
  return pc_->TransportNameOfContent(mid);
}

bool NBRPeerConnectionSdpContext::UseRemoteCandidate(
    const IceCandidateInterface* candidate) {
  return pc_->UseRemoteCandidate(candidate);
}

RTCError NBRPeerConnectionSdpContext::RemoveRemoteCandidates(
    const std::vector<Candidate>& candidates) {
  if (!pc_->transport_controller())
    return RTCError(RTCErrorType::INVALID_STATE, "No transport controller.");
  return pc_->transport_controller()->RemoveRemoteCandidates(candidates);
}

void NBRPeerConnectionSdpContext::DiscardCandidatePool() {
  if (pc_->port_allocator())
    pc_->port_allocator()->DiscardCandidatePool();
}

std::vector<IceCredentials>
NBRPeerConnectionSdpContext::GetPooledIceCredentials() {
  std::vector<IceCredentials> out;
  if (!pc_->port_allocator())
    return out;
  for (const auto& pair : pc_->port_allocator()->GetPooledIceCredentials()) {
    IceCredentials credentials;
    credentials.ufrag = pair.first;
    credentials.pwd = pair.second;
    out.push_back(credentials);
  }
  return out;
}

int32_t NBRPeerConnectionSdpContext::ice_connection_state() const {
  return pc_->ice_connection_state_;
}
void NBRPeerConnectionSdpContext::SetIceConnectionState(int32_t state) {
  pc_->SetIceConnectionState(state);
}
void NBRPeerConnectionSdpContext::NoteUsageEvent(int32_t event) {
  pc_->NoteUsageEvent(static_cast<uint32_t>(event));
}

// Data channels.

int32_t NBRPeerConnectionSdpContext::data_channel_type() const {
  return pc_->data_channel_kind();
}
bool NBRPeerConnectionSdpContext::HasRtpDataChannels() const {
  return pc_->data_channel_controller_ &&
         pc_->data_channel_controller_->HasRtpDataChannels();
}
bool NBRPeerConnectionSdpContext::HasDataChannels() const {
  return pc_->data_channel_controller_ &&
         pc_->data_channel_controller_->HasDataChannels();
}
bool NBRPeerConnectionSdpContext::HasDataChannelOrTransport() const {
  return HasRtpDataChannels() ||
         (pc_->data_channel_controller_ &&
          pc_->data_channel_controller_->has_sctp_transport());
}
bool NBRPeerConnectionSdpContext::CreateDataChannelTransport(
    const std::string& mid) {
  return pc_->data_channel_controller_ &&
         pc_->data_channel_controller_->CreateDataChannelTransport(mid);
}
void NBRPeerConnectionSdpContext::DestroyDataChannelTransport() {
  if (pc_->data_channel_controller_)
    pc_->data_channel_controller_->DestroyDataChannelTransport();
}
std::optional<std::string> NBRPeerConnectionSdpContext::sctp_mid() const {
  if (!pc_->data_channel_controller_)
    return std::nullopt;
  return pc_->data_channel_controller_->sctp_mid();
}
std::optional<std::string> NBRPeerConnectionSdpContext::GetDataMid() const {
  return pc_->GetDataMid();
}
void NBRPeerConnectionSdpContext::StartSctpTransport(int32_t local_port,
                                                     int32_t remote_port) {
  // The controller starts only with two ports in 1..65535.
  if (pc_->data_channel_controller_)
    pc_->data_channel_controller_->StartSctpTransport(local_port, remote_port);
}
void NBRPeerConnectionSdpContext::SetSctpRemoteMaxMessageSize(int64_t size) {
  if (pc_->data_channel_controller_)
    pc_->data_channel_controller_->SetRemoteMaxMessageSize(size);
}
void NBRPeerConnectionSdpContext::AllocateStreamIds() {
  if (pc_->data_channel_controller_)
    pc_->data_channel_controller_->AllocateStreamIds();
}
void NBRPeerConnectionSdpContext::AddRtpDataChannelOptions(
    MediaSectionOptions* options) {
  if (pc_->data_channel_controller_)
    pc_->data_channel_controller_->AddRtpDataChannelOptions(options);
}
void NBRPeerConnectionSdpContext::ApplyLocalDataStreams(
    const std::vector<StreamParams>& streams) {
  if (pc_->data_channel_controller_)
    pc_->data_channel_controller_->ApplyLocalDataStreams(streams);
}
void NBRPeerConnectionSdpContext::ApplyRemoteDataStreams(
    const std::vector<StreamParams>& streams) {
  if (pc_->data_channel_controller_)
    pc_->data_channel_controller_->ApplyRemoteDataStreams(streams);
}

// Senders and transceivers.

std::vector<rtc::scoped_refptr<RtpSenderInterface>>
NBRPeerConnectionSdpContext::GetSenders() const {
  std::vector<rtc::scoped_refptr<RtpSenderInterface>> out;
  for (RtpTransceiver* transceiver :
       pc_->rtp_manager()->ListTransceiversInternal()) {
    for (const auto& entry : transceiver->senders())
      out.push_back(entry.internal);
  }
  return out;
}

std::vector<rtc::scoped_refptr<RtpTransceiverInterface>>
NBRPeerConnectionSdpContext::GetTransceivers() const {
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> out;
  for (RtpTransceiver* transceiver :
       pc_->rtp_manager()->ListTransceiversInternal())
    out.emplace_back(transceiver);
  return out;
}

std::vector<uint32_t> NBRPeerConnectionSdpContext::TransceiverSenderSsrcs(
    const RtpTransceiverInterface& transceiver) const {
  std::vector<uint32_t> out;
  for (const auto& entry : Internal(&transceiver)->senders())
    out.push_back(entry.internal->track_id());
  return out;
}

std::vector<uint32_t> NBRPeerConnectionSdpContext::TransceiverReceiverTrackIds(
    const RtpTransceiverInterface& transceiver) const {
  std::vector<uint32_t> out;
  for (const auto& entry : Internal(&transceiver)->receivers())
    out.push_back(entry.internal->track_id());
  return out;
}

void NBRPeerConnectionSdpContext::OnLocalSenderAdded(const TrackInfo& info) {
  pc_->rtp_manager()->OnLocalSenderAdded(npcsc::ManagerInfo(info));
}
void NBRPeerConnectionSdpContext::OnLocalSenderRemoved(const TrackInfo& info) {
  pc_->rtp_manager()->OnLocalSenderRemoved(npcsc::ManagerInfo(info));
}

void NBRPeerConnectionSdpContext::AddAudioTrack(
    AudioTrack* track,
    MediaStreamInterface* stream,
    std::optional<uint32_t> track_id) {
  pc_->rtp_manager()->AddAudioTrack(track, stream, track_id);
}
void NBRPeerConnectionSdpContext::AddVideoTrack(
    VideoTrack* track,
    MediaStreamInterface* stream,
    std::optional<uint32_t> track_id) {
  pc_->rtp_manager()->AddVideoTrack(track, stream, track_id);
}
void NBRPeerConnectionSdpContext::RemoveAudioTrack(
    AudioTrack* track,
    MediaStreamInterface* stream) {
  pc_->rtp_manager()->RemoveAudioTrack(track, stream);
}
void NBRPeerConnectionSdpContext::RemoveVideoTrack(
    VideoTrack* track,
    MediaStreamInterface* stream) {
  pc_->rtp_manager()->RemoveVideoTrack(track, stream);
}

void NBRPeerConnectionSdpContext::SetTransceiverMid(
    RtpTransceiverInterface* transceiver,
    const std::optional<std::string>& mid) {
  Internal(transceiver)->set_mid(mid);
}
std::optional<size_t> NBRPeerConnectionSdpContext::TransceiverMLineIndex(
    const RtpTransceiverInterface& transceiver) const {
  return Internal(&transceiver)->mline_index();
}
void NBRPeerConnectionSdpContext::SetTransceiverMLineIndex(
    RtpTransceiverInterface* transceiver,
    std::optional<size_t> index) {
  Internal(transceiver)->set_mline_index(index);
}
bool NBRPeerConnectionSdpContext::TransceiverCreatedByAddTrack(
    const RtpTransceiverInterface& transceiver) const {
  return Internal(&transceiver)->created_by_addtrack();
}
bool NBRPeerConnectionSdpContext::TransceiverHasEverSent(
    const RtpTransceiverInterface& transceiver) const {
  return Internal(&transceiver)->has_ever_been_used_to_send();
}
void NBRPeerConnectionSdpContext::SetTransceiverDirectionDirectly(
    RtpTransceiverInterface* transceiver,
    MediaDirection direction) {
  Internal(transceiver)->set_direction(direction);
}

rtc::scoped_refptr<RtpTransceiverInterface>
NBRPeerConnectionSdpContext::CreateRemoteTransceiver(
    MediaType type,
    const std::string& sender_id,
    const std::vector<SimulcastEntry>& layers,
    const std::string& receiver_id) {
  std::vector<RtpEncodingParameters> encodings;
  for (const SimulcastEntry& layer : layers) {
    // The encodings carry no rid: one per layer, in the layers' order.
    RtpEncodingParameters encoding;
    encoding.active = !layer.paused;
    encodings.push_back(encoding);
  }
  RtpTransmissionManager* manager = pc_->rtp_manager();
  RtpTransceiver::SenderEntry sender =
      manager->CreateSender(type, sender_id, nullptr, {}, encodings);
  RtpTransceiver::ReceiverEntry receiver =
      manager->CreateReceiver(type, receiver_id);
  return manager->CreateAndAddTransceiver(std::move(sender),
                                          std::move(receiver));
}

void NBRPeerConnectionSdpContext::SetReceiverTrackContentHint(
    RtpTransceiverInterface* transceiver,
    int32_t hint) {
  RtpReceiverInternal* receiver = Internal(transceiver)->receiver_internal();
  if (!receiver || !receiver->track())
    return;
  if (receiver->track()->kind() == "video") {
    static_cast<VideoTrackInterface*>(receiver->track().get())
        ->set_content_hint(static_cast<ContentHint>(hint));
  }
}

void NBRPeerConnectionSdpContext::AddTransceiverOfType(
    MediaType type,
    MediaDirection direction) {
  RtpTransceiverInit init;
  init.direction = direction;
  pc_->rtp_manager()->AddTransceiver(type, nullptr, init, false);
}

void NBRPeerConnectionSdpContext::SetTransceiverNegotiatedDirections(
    RtpTransceiverInterface* transceiver,
    std::optional<MediaDirection> current,
    std::optional<MediaDirection> fired) {
  if (current) {
    Internal(transceiver)->set_current_direction(*current);
    // An answer settles the transport of the mid: its sender and receiver
    // hold that transport's DTLS object from now on.
    if (std::optional<std::string> mid = transceiver->mid()) {
      rtc::scoped_refptr<DtlsTransportHandle> dtls =
          pc_->LookupDtlsTransportByMid(*mid);
      if (RtpSenderInternal* sender = Internal(transceiver)->sender_internal())
        sender->set_transport(dtls);
      if (RtpReceiverInternal* receiver =
              Internal(transceiver)->receiver_internal())
        receiver->set_transport(dtls);
    }
  }
  if (fired)
    Internal(transceiver)->set_fired_direction(*fired);
}

void NBRPeerConnectionSdpContext::StopTransceiver(
    RtpTransceiverInterface* transceiver) {
  Internal(transceiver)->Stop();
}

void NBRPeerConnectionSdpContext::SetSenderStreamIds(
    RtpTransceiverInterface* transceiver,
    const std::vector<std::string>& ids) {
  if (RtpSenderInternal* sender = Internal(transceiver)->sender_internal())
    sender->set_stream_ids(ids);
}

void NBRPeerConnectionSdpContext::SetSenderSsrc(
    RtpTransceiverInterface* transceiver,
    uint32_t ssrc) {
  if (RtpSenderInternal* sender = Internal(transceiver)->sender_internal())
    sender->SetSsrc(ssrc);
}

int32_t NBRPeerConnectionSdpContext::ReceiverTrackContentHint(
    const RtpTransceiverInterface& transceiver) const {
  RtpReceiverInternal* receiver = Internal(&transceiver)->receiver_internal();
  if (!receiver || !receiver->track() || receiver->track()->kind() != "video")
    return 0;
  return static_cast<int32_t>(
      static_cast<VideoTrackInterface*>(receiver->track().get())
          ->content_hint());
}

void NBRPeerConnectionSdpContext::SetReceiverStreams(
    RtpTransceiverInterface* transceiver,
    const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams) {
  if (RtpReceiverInternal* receiver =
          Internal(transceiver)->receiver_internal())
    receiver->SetStreams(streams);
}

std::vector<rtc::scoped_refptr<MediaStreamInterface>>
NBRPeerConnectionSdpContext::ReceiverStreams(
    const RtpTransceiverInterface& transceiver) const {
  RtpReceiverInternal* receiver = Internal(&transceiver)->receiver_internal();
  if (!receiver)
    return {};
  return receiver->streams();
}

void NBRPeerConnectionSdpContext::SetReceiverTrackId(
    RtpTransceiverInterface* transceiver,
    uint32_t track_id) {
  if (RtpReceiverInternal* receiver =
          Internal(transceiver)->receiver_internal())
    receiver->SetTrackId(track_id);
}

void NBRPeerConnectionSdpContext::OnTransceiverReceiving(
    RtpTransceiverInterface* transceiver) {
  if (pc_->observer_) {
    pc_->observer_->OnTransceiverReceiving(
        rtc::scoped_refptr<RtpTransceiverInterface>(transceiver));
  }
}

void NBRPeerConnectionSdpContext::OnTrackAdded(
    RtpTransceiverInterface* transceiver) {
  if (!pc_->observer_)
    return;
  RtpTransceiver* internal = Internal(transceiver);
  std::vector<rtc::scoped_refptr<MediaStream>> streams;
  if (RtpReceiverInternal* receiver = internal->receiver_internal()) {
    for (const auto& stream : receiver->streams()) {
      if (auto* internal_stream = dynamic_cast<MediaStream*>(stream.get()))
        streams.emplace_back(internal_stream);
    }
  }
  pc_->observer_->OnTrackAdded(internal->receiver(), streams);
}

void NBRPeerConnectionSdpContext::OnTrackRemoved(
    RtpTransceiverInterface* transceiver) {
  if (pc_->observer_)
    pc_->observer_->OnTrackRemoved(Internal(transceiver)->receiver());
}

RTCError NBRPeerConnectionSdpContext::UpdateDataMediaSection(
    ContentSource source,
    const SessionContent& content,
    const std::vector<StreamParams>& streams) {
  return pc_->UpdateDataChannel(source, content, streams);
}

void NBRPeerConnectionSdpContext::OnRemoteSenderAdded(
    const TrackInfo& info,
    rtc::scoped_refptr<MediaStreamInterface> stream) {
  // The handler's remote streams are MediaStream objects of its own.
  pc_->rtp_manager()->OnRemoteSenderAdded(
      npcsc::ManagerInfo(info), rtc::scoped_refptr<MediaStream>(
                                    dynamic_cast<MediaStream*>(stream.get())));
}

void NBRPeerConnectionSdpContext::OnRemoteSenderRemoved(
    const TrackInfo& info,
    rtc::scoped_refptr<MediaStreamInterface> stream) {
  pc_->rtp_manager()->OnRemoteSenderRemoved(npcsc::ManagerInfo(info),
                                            stream.get());
}

// Media-engine tracks (worker thread).

bool NBRPeerConnectionSdpContext::AddMediaEngineTrack(
    TrackInfo* info,
    const MediaDescription* media,
    const StreamParams& stream) {
  return pc_->AddNBRTrack_w(info, media, stream);
}

void NBRPeerConnectionSdpContext::RemoveMediaEngineTrack(uint32_t track_id,
                                                         int32_t kind) {
  if (pc_->media_engine_)
    pc_->media_engine_->RemoveTrack(track_id, kind);
}

void NBRPeerConnectionSdpContext::ConfirmRemoteTrack(uint32_t track_id) {
  pc_->ConfirmTrackBySdp(track_id);
}

bool NBRPeerConnectionSdpContext::KeepTrackAheadOfDescription(
    const TrackInfo& info) {
  return pc_->KeepTrackAheadOfDescription(info);
}

std::optional<int32_t> NBRPeerConnectionSdpContext::UpdateTrackLocalSdp(
    uint32_t track_id,
    const TrackSdpParams& params) {
  if (!pc_->media_engine_)
    return std::nullopt;
  nbr::NBRTrack* track = pc_->media_engine_->GetTrack(track_id);
  if (!track)
    return std::nullopt;
  nbr::NBRTrackMediaDescription desc =
      npcsc::EngineDescription(track->type(), params);
  track->update_local_sdp(&desc);
  pc_->media_engine_->RecordTrackCodecs(track_id, track->type(), desc);
  return 0;
}

std::optional<int32_t> NBRPeerConnectionSdpContext::UpdateTrackRemoteSdp(
    uint32_t track_id,
    const TrackSdpParams& params) {
  if (!pc_->media_engine_)
    return std::nullopt;
  nbr::NBRTrack* track = pc_->media_engine_->GetTrack(track_id);
  if (!track)
    return std::nullopt;
  nbr::NBRTrackMediaDescription desc =
      npcsc::EngineDescription(track->type(), params);
  const int32_t result = track->update_remote_sdp(&desc);
  if (result == 0)
    pc_->media_engine_->RecordTrackCodecs(track_id, track->type(), desc);
  return result;
}

}  // namespace vexo
