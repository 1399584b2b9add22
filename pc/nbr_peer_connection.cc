#include "pc/nbr_peer_connection.h"

#include <json/json.h>

#include <cinttypes>
#include <utility>

#include "base/engine/not_available.h"
#include "base/rtc/field_trial.h"
#include "base/rtc/helpers.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/ref_counted_object.h"
#include "base/rtc/time_utils.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_media_engine.h"
#include "pc/pc_log.h"
#include "pc/peer_connection_factory.h"
#include "pc/rtc_event_log_output_file.h"
#include "pc/rtp_transceiver.h"
#include "pc/rtp_transceiver_proxy.h"
#include "pc/webrtc_session_description_factory.h"

namespace vexo {
namespace nbr_peer_connection {

rtc::Location Here(const char* location) {
  return rtc::Location(location, "nbr_peer_connection", 0);
}

const char* IceConnectionStateName(int32_t state) {
  static const char* const kNames[] = {"new",       "checking", "connected",
                                       "completed", "failed",   "disconnected",
                                       "closed"};
  if (state < 0 || state > 6)
    return "unknown";
  return kNames[state];
}

// Port allocator flags the peer connection sets or clears.
constexpr uint32_t kFlagDisableTcp = 0x8;
constexpr uint32_t kFlagEnableIpv6 = 0x40;
constexpr uint32_t kFlagEnableSharedSocket = 0x100;
constexpr uint32_t kFlagDisableCostlyNetworks = 0x2000;
constexpr uint32_t kFlagEnableIpv6OnWifi = 0x4000;
constexpr uint32_t kFlagDisableLinkLocalNetworks = 0x10000;

// The payloads of messages 0 to 2 and 6.
struct SetDescriptionMessage : public rtc::MessageData {
  SetDescriptionMessage(SetSessionDescriptionObserver* o, RTCError e)
      : observer(o), error(std::move(e)) {}
  rtc::scoped_refptr<SetSessionDescriptionObserver> observer;
  RTCError error;
};
struct CreateDescriptionMessage : public rtc::MessageData {
  CreateDescriptionMessage(CreateSessionDescriptionObserver* o, RTCError e)
      : observer(o), error(std::move(e)) {}
  rtc::scoped_refptr<CreateSessionDescriptionObserver> observer;
  RTCError error;
};
using GenerationMessage = rtc::TypedMessageData<int32_t>;
struct PacketMessage : public rtc::MessageData {
  std::vector<uint8_t> data;
  RtpTransport* rtp_transport = nullptr;
  PacketTransport* packet_transport = nullptr;
};

void LogRefusal(const RTCError& error) {
  PC_LOG("peer_connection", LS_ERROR)
      << error.message() << " (" << ToString(error.type()) << ")";
}

}  // namespace nbr_peer_connection

namespace npc = nbr_peer_connection;

NBRPeerConnection::NBRPeerConnection(
    rtc::scoped_refptr<PeerConnectionFactory> factory,
    rtc::scoped_refptr<FactoryContext> factory_context,
    nbr::NBRMediaEngine* media_engine,
    std::unique_ptr<RtcEventLog> event_log)
    : factory_(std::move(factory)),
      factory_context_(std::move(factory_context)),
      media_engine_(media_engine),
      event_log_(std::move(event_log)),
      local_streams_(StreamCollection::Create()),
      remote_streams_(StreamCollection::Create()) {}

void NBRPeerConnection::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

rtc::RefCountReleaseStatus NBRPeerConnection::Release() const {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return rtc::RefCountReleaseStatus::kDroppedLastRef;
  }
  return rtc::RefCountReleaseStatus::kOtherRefsRemained;
}

rtc::Thread* NBRPeerConnection::signaling_thread() const {
  return factory_context_->signaling_thread();
}

int32_t NBRPeerConnection::channel_profile() const {
  if (!media_engine_ || !media_engine_->global_context())
    return 0;
  return media_engine_->global_context()->channel_profile();
}

CryptoOptions NBRPeerConnection::GetCryptoOptions() const {
  return configuration_.crypto_options ? *configuration_.crypto_options
                                       : options_.crypto_options;
}

IceConfig NBRPeerConnection::BuildIceConfig(
    const RTCConfiguration& config) const {
  IceConfig ice;
  if (config.ice_receiving_timeout != -1)
    ice.receiving_timeout = config.ice_receiving_timeout;
  if (config.backup_connection_ping_interval != -1)
    ice.backup_connection_ping_interval =
        config.backup_connection_ping_interval;
  ice.continual_gathering_policy =
      config.continual_gathering_policy == 1 ? GATHER_CONTINUALLY : GATHER_ONCE;
  ice.ping_most_likely_connection = config.ping_most_likely_connection;
  ice.stable_writable_connection_ping_interval =
      config.stable_writable_connection_ping_interval;
  ice.weak_or_stabilizing_writable_connection_ping_interval =
      config.weak_or_stabilizing_writable_connection_ping_interval;
  ice.presume_writable_when_fully_relayed =
      config.presume_writable_when_fully_relayed;
  ice.regather_all_networks_interval_range = config.ice_regather_interval_range;
  ice.strong_ping_interval = config.ping_interval_strong;
  ice.weak_ping_interval = config.ping_interval_weak;
  ice.min_ping_interval = config.ping_interval_floor;
  ice.unwritable_timeout = config.unwritable_after;
  ice.unwritable_min_checks = config.unwritable_check_count;
  ice.inactive_timeout = config.inactive_timeout;
  ice.ice_media_timeout = config.media_silence_timeout;
  ice.socket_recv_buffer_size = config.socket_recv_buffer;
  ice.socket_send_buffer_size = config.socket_send_buffer;
  ice.stun_keepalive_interval = config.stun_keepalive_interval;
  ice.network_preference = config.preferred_network_kind;
  ice.renominate_when_prflx_change = config.renominate_when_prflx_change;
  ice.unreliable_as_writable = config.unreliable_as_writable;
  if (channel_profile() == kChannelProfileLowLatency) {
    ice.socket_recv_buffer_size = 5242880;
    ice.inactive_timeout = 12000;
    ice.ice_media_timeout = 12000;
    ice.unreliable_as_writable = true;
  }
  return ice;
}

RTCError NBRPeerConnection::ValidateIceConfiguration(
    const RTCConfiguration& config) const {
  RTCError error = ValidateConfiguration(config);
  if (!error.ok())
    return error;
  error = ValidateIceConfig(BuildIceConfig(config));
  if (!error.ok()) {
    PC_LOG("peer_connection", LS_ERROR)
        << "Invalid configuration: " << error.message();
  }
  return error;
}

uint32_t NBRPeerConnection::ConvertIceTransportTypeToCandidateFilter(
    int32_t type) {
  switch (type) {
    case 1:
      return 4;
    case 2:
      return 6;
    case 3:
      return 7;
    default:
      return 0;
  }
}

void NBRPeerConnection::InitializePortAllocator_n(
    const RTCConfiguration& configuration) {
  port_allocator_->Initialize();
  uint32_t flags = port_allocator_->flags() | npc::kFlagEnableSharedSocket |
                   npc::kFlagEnableIpv6 | npc::kFlagEnableIpv6OnWifi;
  if (configuration.ipv6_disabled) {
    flags &= ~npc::kFlagEnableIpv6;
  } else if (rtc::FieldTrial::FindFullName("WebRTC-IPv6Default")
                 .rfind("Disabled", 0) == 0) {
    flags &= ~npc::kFlagEnableIpv6;
  }
  if (configuration.ipv6_on_wifi_disabled) {
    flags &= ~npc::kFlagEnableIpv6OnWifi;
    PC_LOG("peer_connection", LS_INFO)
        << "IPv6 candidates on Wi-Fi are disabled";
  }
  if (configuration.tcp_candidates_mode == 1) {
    flags |= npc::kFlagDisableTcp;
    PC_LOG("peer_connection", LS_INFO) << "TCP candidates are disabled";
  }
  if (configuration.high_cost_network_gathering == 1) {
    flags |= npc::kFlagDisableCostlyNetworks;
    PC_LOG("peer_connection", LS_INFO)
        << "Do not gather candidates on high-cost networks";
  }
  if (configuration.link_local_disabled) {
    flags |= npc::kFlagDisableLinkLocalNetworks;
    PC_LOG("peer_connection", LS_INFO)
        << "Disable candidates on link-local network interfaces";
  }
  port_allocator_->set_flags(flags);
  port_allocator_flags_ = flags;
  port_allocator_->set_step_delay(50);
  port_allocator_->set_candidate_filter(
      ConvertIceTransportTypeToCandidateFilter(configuration.type));
  port_allocator_->set_max_ipv6_networks(configuration.ipv6_network_limit);
  // The ICE server lists come from the configuration's servers once they
  // are parsed; until then the allocator gathers host candidates only.
  port_allocator_->SetConfiguration(
      {}, {}, configuration.candidate_pool_size, configuration.prune_turn_ports,
      configuration.turn_message_hook, configuration.stun_keepalive_interval);
}

bool NBRPeerConnection::Initialize(const RTCConfiguration& configuration,
                                   PeerConnectionDependencies dependencies) {
  if (!ValidateIceConfiguration(configuration).ok())
    return false;
  if (!dependencies.allocator) {
    PC_LOG("peer_connection", LS_ERROR)
        << "PeerConnection initialized without a PortAllocator? This "
           "shouldn't happen if using PeerConnectionFactory";
    return false;
  }
  if (!dependencies.observer) {
    PC_LOG("peer_connection", LS_ERROR)
        << "PeerConnection initialized without a PeerConnectionObserver";
    return false;
  }
  observer_ = dependencies.observer;
  async_resolver_factory_ = std::move(dependencies.address_resolver_factory);
  port_allocator_ = std::move(dependencies.allocator);
  tls_cert_verifier_ = std::move(dependencies.tls_cert_verifier);

  factory_context_->network_thread()->Invoke(
      npc::Here("Initialize"),
      [this, &configuration] { InitializePortAllocator_n(configuration); });

  if (factory_)
    options_ = factory_->GetOptions();
  session_id_ = std::to_string(rtc::CreateRandomId64() & ~(1ULL << 63));

  JsepTransportController::Config config;
  config.redetermine_role_on_ice_restart = true;
  config.bundle_policy = configuration.bundle_mode;
  config.rtcp_mux_policy = configuration.rtcp_mux_mode;
  config.active_reset_srtp_params = configuration.active_reset_srtp_params;
  config.ssl_max_version = options_.ssl_max_version;
  config.disable_encryption = options_.disable_encryption;
  config.crypto_options = configuration.crypto_options
                              ? *configuration.crypto_options
                              : options_.crypto_options;
  config.transport_observer = this;
  config.event_log = event_log_.get();
  config.conn_id = configuration.transport_tag;
  transport_controller_ = std::make_unique<JsepTransportController>(
      signaling_thread(), factory_context_->network_thread(),
      port_allocator_.get(), async_resolver_factory_.get(), config);
  transport_controller_->IceConnectionStateChanged.Connect(
      this, &NBRPeerConnection::OnTransportControllerConnectionState);
  transport_controller_->StandardIceConnectionStateChanged.Connect(
      this,
      &NBRPeerConnection::OnTransportControllerStandardizedIceConnectionState);
  transport_controller_->ConnectionStateChanged.Connect(
      this, &NBRPeerConnection::OnTransportControllerPeerConnectionState);
  transport_controller_->IceGatheringStateChanged.Connect(
      this, &NBRPeerConnection::OnTransportControllerGatheringState);
  transport_controller_->IceCandidatesGathered.Connect(
      this, &NBRPeerConnection::OnTransportControllerCandidatesGathered);
  transport_controller_->IceCandidatesRemoved.Connect(
      this, &NBRPeerConnection::OnTransportControllerCandidatesRemoved);
  transport_controller_->IceMediaStateChanged.Connect(
      this, &NBRPeerConnection::OnTransportControllerIceMediaState);
  transport_controller_->RtpTransportSwitched.Connect(
      this, &NBRPeerConnection::OnTransportSwitched);
  transport_controller_->SetIceConfig(BuildIceConfig(configuration));

  if (options_.disable_encryption) {
    dtls_enabled_ = false;
  } else {
    dtls_enabled_ = dependencies.certificate_maker != nullptr ||
                    !configuration.certificates.empty();
  }
  if (configuration.enable_dtls_srtp && !options_.disable_encryption)
    dtls_enabled_ = *configuration.enable_dtls_srtp;

  if (configuration.use_rtp_data_channel)
    data_channel_kind_ = kDataChannelRtp;
  else if (!options_.disable_sctp_data_channels)
    data_channel_kind_ = kDataChannelSctp;

  configuration_ = configuration;
  rtp_manager_ = std::make_unique<RtpTransmissionManager>(
      IsUnifiedPlan(), signaling_thread(), factory_context_->worker_thread(),
      [this](int32_t event) { NoteUsageEvent(static_cast<uint32_t>(event)); },
      observer_, media_engine_,
      [this] {
        if (!IsClosed() && observer_)
          observer_->OnNegotiationNeeded();
      });
  if (!IsUnifiedPlan()) {
    rtp_manager_->AddPlanBTransceiver(
        rtc::make_ref_counted<RtpTransceiver>(MEDIA_TYPE_AUDIO));
    rtp_manager_->AddPlanBTransceiver(
        rtc::make_ref_counted<RtpTransceiver>(MEDIA_TYPE_VIDEO));
  }
  signaling_thread()->PostDelayed(
      npc::Here("Initialize"),
      return_histogram_very_quickly_ ? 0 : kUsageReportDelayMs, this,
      kMsgReportUsagePattern);
  return true;
}

bool NBRPeerConnection::SetConfiguration(const RTCConfiguration& config,
                                         RTCError* error) {
  auto refuse = [error](RTCErrorType type, const char* text) {
    if (text[0])
      PC_LOG("peer_connection", LS_ERROR) << text;
    if (error)
      *error = RTCError(type, text);
    return false;
  };
  if (IsClosed()) {
    return refuse(RTCErrorType::INVALID_STATE,
                  "SetConfiguration: PeerConnection is closed");
  }
  const bool has_local = local_description() != nullptr;
  const bool has_remote = remote_description() != nullptr;
  if (has_local &&
      config.candidate_pool_size != configuration_.candidate_pool_size) {
    return refuse(RTCErrorType::INVALID_MODIFICATION,
                  "Can't change candidate pool size after calling "
                  "SetLocalDescription");
  }
  if (config.media_transport != configuration_.media_transport) {
    if (has_local) {
      return refuse(RTCErrorType::INVALID_MODIFICATION,
                    "Can't change media_transport after calling "
                    "SetLocalDescription");
    }
    if (has_remote) {
      return refuse(RTCErrorType::INVALID_MODIFICATION,
                    "Can't change media_transport after calling "
                    "SetRemoteDescription");
    }
  }
  if (config.media_transport_for_data_channels !=
      configuration_.media_transport_for_data_channels) {
    if (has_local) {
      return refuse(RTCErrorType::INVALID_MODIFICATION,
                    "Can't change media_transport_for_data_channels after "
                    "calling SetLocalDescription");
    }
    if (has_remote) {
      return refuse(RTCErrorType::INVALID_MODIFICATION,
                    "Can't change media_transport_for_data_channels after "
                    "calling SetRemoteDescription");
    }
  }
  if (has_local && config.crypto_options != configuration_.crypto_options) {
    return refuse(RTCErrorType::INVALID_MODIFICATION,
                  "Can't change crypto_options after calling "
                  "SetLocalDescription");
  }

  RTCConfiguration modified = configuration_;
  modified.servers = config.servers;
  modified.type = config.type;
  modified.candidate_pool_size = config.candidate_pool_size;
  modified.prune_turn_ports = config.prune_turn_ports;
  modified.ping_interval_strong = config.ping_interval_strong;
  modified.ping_interval_weak = config.ping_interval_weak;
  modified.ping_interval_floor = config.ping_interval_floor;
  modified.unwritable_after = config.unwritable_after;
  modified.unwritable_check_count = config.unwritable_check_count;
  modified.inactive_timeout = config.inactive_timeout;
  modified.media_silence_timeout = config.media_silence_timeout;
  modified.stun_keepalive_interval = config.stun_keepalive_interval;
  modified.ice_regather_interval_range = config.ice_regather_interval_range;
  modified.turn_message_hook = config.turn_message_hook;
  modified.active_reset_srtp_params = config.active_reset_srtp_params;
  modified.media_transport = config.media_transport;
  modified.media_transport_for_data_channels =
      config.media_transport_for_data_channels;
  modified.renominate_when_prflx_change = config.renominate_when_prflx_change;
  modified.unreliable_as_writable = config.unreliable_as_writable;
  modified.preferred_network_kind = config.preferred_network_kind;
  if (config != modified) {
    return refuse(RTCErrorType::INVALID_MODIFICATION,
                  "Modifying the configuration in an unsupported way");
  }
  RTCError validation = ValidateIceConfiguration(modified);
  if (!validation.ok()) {
    if (error)
      *error = std::move(validation);
    return false;
  }
  if (modified.candidate_pool_size < 0 ||
      modified.candidate_pool_size > 65535) {
    return refuse(RTCErrorType::INVALID_RANGE, "");
  }

  bool applied = factory_context_->network_thread()->Invoke<bool>(
      npc::Here("SetConfiguration"), [this, &modified, has_local] {
        port_allocator_->set_candidate_filter(
            ConvertIceTransportTypeToCandidateFilter(modified.type));
        if (has_local)
          port_allocator_->FreezeCandidatePool();
        return port_allocator_->SetConfiguration(
            {}, {}, modified.candidate_pool_size, modified.prune_turn_ports,
            modified.turn_message_hook, modified.stun_keepalive_interval);
      });
  if (!applied) {
    return refuse(RTCErrorType::INTERNAL_ERROR,
                  "Failed to apply configuration to PortAllocator");
  }
  if (modified.servers != configuration_.servers ||
      modified.type != configuration_.type ||
      modified.prune_turn_ports != configuration_.prune_turn_ports) {
    transport_controller_->MarkAllIceRestartNeeded();
  }
  transport_controller_->SetIceConfig(BuildIceConfig(modified));
  transport_controller_->SetMediaTransportFactory(nullptr);
  if (modified.active_reset_srtp_params !=
      configuration_.active_reset_srtp_params) {
    transport_controller_->SetActiveResetSrtpParams(
        modified.active_reset_srtp_params);
  }
  configuration_ = modified;
  if (error)
    *error = RTCError::OK();
  return true;
}

// Streams, tracks and transceivers.

rtc::scoped_refptr<StreamCollectionInterface>
NBRPeerConnection::local_streams() {
  return local_streams_;
}

rtc::scoped_refptr<StreamCollectionInterface>
NBRPeerConnection::remote_streams() {
  return remote_streams_;
}

bool NBRPeerConnection::AddStream(MediaStreamInterface* stream) {
  if (IsClosed() || !stream)
    return false;
  if (local_streams_->find(stream->id()))
    return false;
  local_streams_->AddStream(stream);
  return true;
}

void NBRPeerConnection::RemoveStream(MediaStream* stream) {
  if (IsClosed() || !stream)
    return;
  local_streams_->RemoveStream(stream);
}

void NBRPeerConnection::SetStreamSubscribeType(const std::string& stream_id,
                                               int32_t type) {
  stream_subscribe_types_[stream_id] = type;
}

int32_t NBRPeerConnection::subscribe_type(const std::string& stream_id) const {
  auto it = stream_subscribe_types_.find(stream_id);
  return it == stream_subscribe_types_.end() ? -1 : it->second;
}

RTCError NBRPeerConnection::RefuseTrack(
    const rtc::scoped_refptr<MediaStreamTrackInterface>& track) const {
  if (!track)
    return RTCError(RTCErrorType::INVALID_PARAMETER, "Track is null.");
  const std::string kind = track->kind();
  if (kind != "audio" && kind != "video") {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Track has invalid kind: " + kind);
  }
  if (IsClosed())
    return RTCError(RTCErrorType::INVALID_STATE, "PeerConnection is closed.");
  return RTCError::OK();
}

RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> NBRPeerConnection::AddTrack(
    rtc::scoped_refptr<MediaStreamTrackInterface> track,
    const std::vector<std::string>& stream_ids) {
  return AddTrack(std::move(track), SendTrackInit(), stream_ids);
}

RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>> NBRPeerConnection::AddTrack(
    rtc::scoped_refptr<MediaStreamTrackInterface> track,
    const SendTrackInit& init,
    const std::vector<std::string>& stream_ids) {
  RTCError refusal = RefuseTrack(track);
  if (!refusal.ok()) {
    npc::LogRefusal(refusal);
    return refusal;
  }
  if (rtp_manager_->FindSenderForTrack(track.get())) {
    RTCError error(RTCErrorType::INVALID_PARAMETER,
                   "Sender already exists for track " + track->id() + ".");
    npc::LogRefusal(error);
    return error;
  }
  if (init.send_encodings.size() > 4)
    PC_LOG("peer_connection", LS_WARNING)
        << "simulcast layers exceed limit of " << 4 << " layers";
  // The track number of a local record comes from the offer/answer
  // handler's track lists; without them the sender gets none.
  return rtp_manager_->AddTrack(track.get(), init, stream_ids, std::nullopt);
}

bool NBRPeerConnection::RemoveTrack(RtpSenderInterface* sender) {
  return RemoveTrackNew(sender).ok();
}

RTCError NBRPeerConnection::RemoveTrackNew(RtpSenderInterface* sender) {
  if (!sender)
    return RTCError(RTCErrorType::INVALID_PARAMETER, "Sender is null.");
  if (IsClosed())
    return RTCError(RTCErrorType::INVALID_STATE, "PeerConnection is closed.");
  return rtp_manager_->RemoveTrack(sender);
}

RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
NBRPeerConnection::AddTransceiver(
    rtc::scoped_refptr<MediaStreamTrackInterface> track) {
  return AddTransceiver(std::move(track), RtpTransceiverInit());
}

RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
NBRPeerConnection::AddTransceiver(
    rtc::scoped_refptr<MediaStreamTrackInterface> track,
    const RtpTransceiverInit& init) {
  if (!track)
    return RTCError(RTCErrorType::INVALID_PARAMETER, "track is null");
  const std::string kind = track->kind();
  if (kind != "audio" && kind != "video") {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Track kind is not audio or video");
  }
  auto added = rtp_manager_->AddTransceiver(
      kind == "audio" ? MEDIA_TYPE_AUDIO : MEDIA_TYPE_VIDEO, track.get(), init,
      true);
  if (!added.ok())
    return added.MoveError();
  return WrapTransceiver(added.MoveValue());
}

RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
NBRPeerConnection::AddTransceiver(MediaType media_type) {
  return AddTransceiver(media_type, RtpTransceiverInit());
}

RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
NBRPeerConnection::AddTransceiver(MediaType media_type,
                                  const RtpTransceiverInit& init) {
  if (static_cast<int>(media_type) > 1) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "media type is not audio or video");
  }
  auto added = rtp_manager_->AddTransceiver(media_type, nullptr, init, true);
  if (!added.ok())
    return added.MoveError();
  return WrapTransceiver(added.MoveValue());
}

rtc::scoped_refptr<RtpSenderInterface> NBRPeerConnection::CreateSender(
    const std::string& kind,
    const std::string& stream_id) {
  if (IsClosed())
    return nullptr;
  return rtp_manager_->CreateSender(kind, stream_id);
}

std::vector<rtc::scoped_refptr<RtpSenderInterface>>
NBRPeerConnection::GetSenders() const {
  return rtp_manager_->GetSendersInternal();
}

std::vector<rtc::scoped_refptr<RtpReceiverInterface>>
NBRPeerConnection::GetReceivers() const {
  return rtp_manager_->GetReceiversInternal();
}

std::vector<rtc::scoped_refptr<RtpTransceiverInterface>>
NBRPeerConnection::GetTransceivers() const {
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> out;
  for (RtpTransceiver* transceiver : rtp_manager_->ListTransceiversInternal())
    out.push_back(WrapTransceiver(transceiver));
  return out;
}

rtc::scoped_refptr<RtpTransceiverInterface> NBRPeerConnection::WrapTransceiver(
    rtc::scoped_refptr<RtpTransceiverInterface> transceiver) const {
  return RtpTransceiverProxyWithInternal::Create(signaling_thread(),
                                                 std::move(transceiver));
}

void NBRPeerConnection::StopTransceivers() {
  if (!rtp_manager_)
    return;
  for (RtpTransceiver* transceiver : rtp_manager_->ListTransceiversInternal())
    transceiver->Stop();
}

bool NBRPeerConnection::GetStats(StatsObserver* /*observer*/,
                                 MediaStreamTrackInterface* /*track*/,
                                 int32_t /*level*/) {
  return false;
}

void NBRPeerConnection::DropCachedStats() {
  // The statistics collector keeps no cache until it is attached.
}

// Descriptions. The offer/answer handler owns them; until it is attached
// there is none and the operations fail through their observers.

const SessionDescriptionInterface* NBRPeerConnection::local_description()
    const {
  return nullptr;
}
const SessionDescriptionInterface* NBRPeerConnection::remote_description()
    const {
  return nullptr;
}
SessionDescriptionInterface* NBRPeerConnection::mutable_remote_description() {
  return nullptr;
}
const SessionDescriptionInterface*
NBRPeerConnection::current_local_description() const {
  return nullptr;
}
const SessionDescriptionInterface*
NBRPeerConnection::current_remote_description() const {
  return nullptr;
}
const SessionDescriptionInterface*
NBRPeerConnection::pending_local_description() const {
  return nullptr;
}
const SessionDescriptionInterface*
NBRPeerConnection::pending_remote_description() const {
  return nullptr;
}

int32_t NBRPeerConnection::signaling_state() {
  // kClosed once closed; stable otherwise until the handler is attached.
  return IsClosed() ? 5 : 0;
}

void NBRPeerConnection::CreateOffer(CreateSessionDescriptionObserver* observer,
                                    const OfferOptions& /*options*/) {
  NotAvailableVoid("NBRPeerConnection", "CreateOffer");
  PostCreateSessionDescriptionFailure(
      observer, RTCError(RTCErrorType::INTERNAL_ERROR,
                         "offer/answer handler not available"));
}

void NBRPeerConnection::CreateAnswer(CreateSessionDescriptionObserver* observer,
                                     const OfferOptions& /*options*/) {
  NotAvailableVoid("NBRPeerConnection", "CreateAnswer");
  PostCreateSessionDescriptionFailure(
      observer, RTCError(RTCErrorType::INTERNAL_ERROR,
                         "offer/answer handler not available"));
}

void NBRPeerConnection::SetLocalDescription(
    SetSessionDescriptionObserver* observer,
    SessionDescriptionInterface* desc) {
  std::unique_ptr<SessionDescriptionInterface> owned(desc);
  if (media_engine_ && media_engine_->global_context()) {
    int32_t inactive = media_engine_->global_context()->ice_inactive_timeout();
    if (inactive > 0) {
      configuration_.inactive_timeout = inactive;
      PC_LOG("peer_connection", LS_INFO)
          << "set ice_inactive_timeout " << inactive;
      if (transport_controller_)
        transport_controller_->SetIceConfig(BuildIceConfig(configuration_));
    }
  }
  NotAvailableVoid("NBRPeerConnection", "SetLocalDescription");
  PostSetSessionDescriptionFailure(
      observer, RTCError(RTCErrorType::INTERNAL_ERROR,
                         "offer/answer handler not available"));
}

void NBRPeerConnection::SetRemoteDescription(
    SetSessionDescriptionObserver* observer,
    SessionDescriptionInterface* desc,
    const std::string& /*text*/) {
  std::unique_ptr<SessionDescriptionInterface> owned(desc);
  NotAvailableVoid("NBRPeerConnection", "SetRemoteDescription");
  PostSetSessionDescriptionFailure(
      observer, RTCError(RTCErrorType::INTERNAL_ERROR,
                         "offer/answer handler not available"));
}

void NBRPeerConnection::SetRemoteDescription(
    std::unique_ptr<SessionDescriptionInterface> /*desc*/,
    rtc::scoped_refptr<SetRemoteDescriptionObserverInterface> observer,
    const std::string& /*text*/) {
  NotAvailableVoid("NBRPeerConnection", "SetRemoteDescription");
  if (observer) {
    observer->OnSetRemoteDescriptionComplete(RTCError(
        RTCErrorType::INTERNAL_ERROR, "offer/answer handler not available"));
  }
}

bool NBRPeerConnection::AddIceCandidate(const JsepIceCandidate* /*c*/) {
  return NotAvailable<bool>("NBRPeerConnection", "AddIceCandidate");
}

bool NBRPeerConnection::RemoveIceCandidates(
    const std::vector<Candidate>& /*candidates*/) {
  return NotAvailable<bool>("NBRPeerConnection", "RemoveIceCandidates");
}

DtlsTransportObject* NBRPeerConnection::LookupDtlsTransportByMid(
    const std::string& /*mid*/) {
  return nullptr;
}

void NBRPeerConnection::PostSetSessionDescriptionSuccess(
    SetSessionDescriptionObserver* observer) {
  signaling_thread()->Post(
      npc::Here("PostSetSessionDescriptionSuccess"), this,
      kMsgSetDescriptionSuccess,
      new npc::SetDescriptionMessage(observer, RTCError::OK()));
}

void NBRPeerConnection::PostSetSessionDescriptionFailure(
    SetSessionDescriptionObserver* observer,
    RTCError error) {
  signaling_thread()->Post(
      npc::Here("PostSetSessionDescriptionFailure"), this,
      kMsgSetDescriptionFailure,
      new npc::SetDescriptionMessage(observer, std::move(error)));
}

void NBRPeerConnection::PostCreateSessionDescriptionFailure(
    CreateSessionDescriptionObserver* observer,
    RTCError error) {
  signaling_thread()->Post(
      npc::Here("PostCreateSessionDescriptionFailure"), this,
      kMsgCreateDescriptionFailure,
      new npc::CreateDescriptionMessage(observer, std::move(error)));
}

void NBRPeerConnection::RequestUsagePatternReportForTesting() {
  signaling_thread()->Post(npc::Here("RequestUsagePatternReportForTesting"),
                           this, kMsgReportUsagePattern);
}

void NBRPeerConnection::OnMessage(rtc::Message* message) {
  std::unique_ptr<rtc::MessageData> data(message->pdata);
  message->pdata = nullptr;
  switch (message->message_id) {
    case kMsgSetDescriptionSuccess: {
      auto* m = static_cast<npc::SetDescriptionMessage*>(data.get());
      if (m->observer)
        m->observer->OnSuccess();
      break;
    }
    case kMsgSetDescriptionFailure: {
      auto* m = static_cast<npc::SetDescriptionMessage*>(data.get());
      if (m->observer)
        m->observer->OnFailure(std::move(m->error));
      break;
    }
    case kMsgCreateDescriptionFailure: {
      auto* m = static_cast<npc::CreateDescriptionMessage*>(data.get());
      if (m->observer)
        m->observer->OnFailure(std::move(m->error));
      break;
    }
    case kMsgReportUsagePattern:
      if (observer_)
        observer_->OnUsagePatternMatched(static_cast<int32_t>(usage_events_));
      break;
    case kMsgReportAudioVolume: {
      auto* m = static_cast<npc::GenerationMessage*>(data.get());
      if (observer_ && m->data() == audio_volume_generation_ &&
          audio_volume_interval_ms_ >= 1) {
        ReportAudioVolume_w();
        PostAudioVolumeReport(npc::Here("OnMessage"));
      }
      break;
    }
    case kMsgPacketReceived:
      DeliverPacket_n(data.get());
      break;
    default:
      break;
  }
}

// Bitrate, event log and the audio volume report.

RTCError NBRPeerConnection::SetBitrate(const BitrateSettings& bitrate) {
  rtc::Thread* worker = factory_context_->worker_thread();
  if (!worker->IsCurrent()) {
    return worker->Invoke<RTCError>(npc::Here("SetBitrate"), [this, &bitrate] {
      return SetBitrate(bitrate);
    });
  }
  auto refuse = [](const char* text) {
    RTCError error(RTCErrorType::INVALID_PARAMETER, text);
    npc::LogRefusal(error);
    return error;
  };
  const auto& min = bitrate.min_bitrate_bps;
  const auto& start = bitrate.start_bitrate_bps;
  const auto& max = bitrate.max_bitrate_bps;
  if (min && *min < 0)
    return refuse("min_bitrate_bps <= 0");
  if (start) {
    if (min && *start < *min)
      return refuse("start_bitrate_bps < min_bitrate_bps");
    if (*start < 0)
      return refuse("curent_bitrate_bps < 0");
  }
  if (max) {
    if (start && *max < *start)
      return refuse("max_bitrate_bps < start_bitrate_bps");
    if (min && *max < *min)
      return refuse("max_bitrate_bps < min_bitrate_bps");
    if (*max < 0)
      return refuse("max_bitrate_bps < 0");
  }
  return RTCError::OK();
}

bool NBRPeerConnection::StartRtcEventLog(int file_handle,
                                         int64_t max_size_bytes) {
  auto output = std::make_unique<RtcEventLogOutputFile>(
      file_handle,
      max_size_bytes < 0 ? 0 : static_cast<size_t>(max_size_bytes));
  int64_t period = rtc::FieldTrial::FindFullName("WebRTC-RtcEventLogNewFormat")
                               .rfind("Enabled", 0) == 0
                       ? 5000
                       : 0;
  return StartRtcEventLog(std::move(output), period);
}

bool NBRPeerConnection::StartRtcEventLog(
    std::unique_ptr<RtcEventLogOutput> output,
    int64_t output_period_ms) {
  return factory_context_->worker_thread()->Invoke<bool>(
      npc::Here("StartRtcEventLog"), [&] {
        if (!event_log_)
          return false;
        return event_log_->StartLogging(std::move(output), output_period_ms);
      });
}

void NBRPeerConnection::StopRtcEventLog() {
  factory_context_->worker_thread()->Invoke(npc::Here("StopRtcEventLog"),
                                            [this] {
                                              if (event_log_)
                                                event_log_->StopLogging();
                                            });
}

void NBRPeerConnection::SetReportAudioVolumeParameters(
    const ReportAudioVolumeParameters& parameters) {
  // The interval and generation belong to the worker thread's series.
  factory_context_->worker_thread()->Invoke(
      npc::Here("SetReportAudioVolumeParameters"), [this, &parameters] {
        audio_volume_interval_ms_ = parameters.interval_ms;
        ++audio_volume_generation_;
        if (!IsClosed() && audio_volume_interval_ms_ >= 1)
          PostAudioVolumeReport(npc::Here("SetReportAudioVolumeParameters"));
      });
}

void NBRPeerConnection::PostAudioVolumeReport(const rtc::Location& location) {
  factory_context_->worker_thread()->PostDelayed(
      location, audio_volume_interval_ms_, this, kMsgReportAudioVolume,
      new npc::GenerationMessage(audio_volume_generation_));
}

void NBRPeerConnection::ReportAudioVolume_w() {
  if (!media_engine_)
    return;
  // Without the handler's track lists there are no tracks to ask about.
  nbr::AudioVolumeReport volumes;
  media_engine_->ReportAudioVolume({}, {}, &volumes);
  signaling_thread()->Invoke(npc::Here("ReportAudioVolume_w"), [this] {
    if (!IsClosed() && observer_)
      observer_->OnAudioVolumeReport(RemoteAudioVolumeReport());
  });
}

// Media engine operations of subscribed streams.

void NBRPeerConnection::OnVideoSubscribeStatusUpdated(
    const std::string& stream_id,
    bool subscribed) {
  PC_LOG("peer_connection", LS_INFO)
      << "subscribe status updated for msid:" << stream_id
      << ", subscribed:" << subscribed;
  if (!media_engine_) {
    PC_LOG("peer_connection", LS_WARNING) << "OnVideoSubscribeStatusUpdated"
                                          << ": "
                                          << " media_engine is null";
    return;
  }
  NotAvailableVoid("NBRPeerConnection", "OnVideoSubscribeStatusUpdated");
}

void NBRPeerConnection::RescaleRecvStreamVolumeByMsid(
    std::string msid,
    double volume_rescale,
    int32_t fade_in_interval) {
  PC_LOG("peer_connection", LS_INFO)
      << "RescaleRecvStreamVolumeByMsid"
      << ": "
      << ", msid = " << msid << ", volumeRescale = " << volume_rescale
      << ", fadeInInterval = " << fade_in_interval;
  if (!media_engine_) {
    PC_LOG("peer_connection", LS_WARNING) << "RescaleRecvStreamVolumeByMsid"
                                          << ": "
                                          << " media_engine_ is null";
    return;
  }
  NotAvailableVoid("NBRPeerConnection", "RescaleRecvStreamVolumeByMsid");
}

void NBRPeerConnection::SetStreamDirection(
    const std::vector<std::string>& /*msids*/,
    int32_t /*direction*/) {
  if (!media_engine_) {
    PC_LOG("peer_connection", LS_WARNING)
        << "SetStreamDirection"
        << ": "
        << "SetStreamDirection media_engine_ is null";
    return;
  }
  NotAvailableVoid("NBRPeerConnection", "SetStreamDirection");
}

// Transport and ICE events.

void NBRPeerConnection::SetIceConnectionState(int32_t state) {
  if (state == ice_connection_state_ || IsClosed())
    return;
  PC_LOG("peer_connection", LS_INFO)
      << "Changing IceConnectionState " << ice_connection_state_ << " => "
      << state;
  Json::Value body(Json::objectValue);
  body["cur_state"] = npc::IceConnectionStateName(state);
  body["prev_state"] = npc::IceConnectionStateName(ice_connection_state_);
  body["reason"] = "normal";
  rtc::NetEventSink::Report(1, body);
  ice_connection_state_ = state;
  if (observer_)
    observer_->OnIceConnectionStateChanged(state);
}

void NBRPeerConnection::OnTransportControllerConnectionState(int32_t state) {
  switch (state) {
    case kAggregateIceConnecting:
      if (ice_connection_state_ == kIceConnectionConnected ||
          ice_connection_state_ == kIceConnectionCompleted) {
        SetIceConnectionState(kIceConnectionDisconnected);
      }
      break;
    case kAggregateIceFailed:
      SetIceConnectionState(kIceConnectionFailed);
      break;
    case kAggregateIceConnected:
      PC_LOG("peer_connection", LS_INFO)
          << "Changing to ICE connected state because all transports are "
             "writable";
      SetIceConnectionState(kIceConnectionConnected);
      NoteUsageEvent(0x200);
      break;
    case kAggregateIceCompleted:
      PC_LOG("peer_connection", LS_INFO)
          << "Changing to ICE completed state because all transports are "
             "complete";
      // A repeated completed report must not flap through connected.
      if (ice_connection_state_ != kIceConnectionConnected &&
          ice_connection_state_ != kIceConnectionCompleted) {
        SetIceConnectionState(kIceConnectionConnected);
      }
      SetIceConnectionState(kIceConnectionCompleted);
      NoteUsageEvent(0x200);
      break;
    default:
      break;
  }
}

void NBRPeerConnection::OnTransportControllerStandardizedIceConnectionState(
    int32_t state) {
  if (state == standardized_ice_connection_state_ || IsClosed())
    return;
  standardized_ice_connection_state_ = state;
  if (observer_)
    observer_->OnStandardizedIceStateChanged(state);
}

void NBRPeerConnection::OnTransportControllerPeerConnectionState(
    int32_t state) {
  if (state == connection_state_ || IsClosed())
    return;
  connection_state_ = state;
  if (observer_)
    observer_->OnPeerConnectionStateChanged(state);
}

void NBRPeerConnection::OnTransportControllerGatheringState(int32_t state) {
  int32_t mapped;
  if (state == 1)
    mapped = 1;
  else if (state == 2)
    mapped = 2;
  else
    return;
  if (IsClosed())
    return;
  ice_gathering_state_ = mapped;
  if (observer_)
    observer_->OnIceGatheringStateChanged(mapped);
}

void NBRPeerConnection::OnTransportControllerCandidatesGathered(
    const std::string& transport_name,
    const std::vector<Candidate>& /*candidates*/) {
  // The m-line index comes from the local description, which the offer/answer
  // handler owns; without one no content is known.
  PC_LOG("peer_connection", LS_ERROR)
      << "OnTransportControllerCandidatesGathered: content name "
      << transport_name << " not found";
}

void NBRPeerConnection::OnTransportControllerCandidatesRemoved(
    const std::vector<Candidate>& candidates) {
  for (const Candidate& candidate : candidates) {
    if (candidate.transport_name().empty()) {
      PC_LOG("peer_connection", LS_ERROR)
          << "OnTransportControllerCandidatesRemoved: empty content name in "
             "candidate "
          << candidate.ToString();
      return;
    }
  }
  if (!IsClosed() && observer_)
    observer_->OnCandidatesRemoved(candidates);
}

void NBRPeerConnection::OnTransportControllerIceMediaState(int value,
                                                           int64_t detail) {
  if (!observer_)
    return;
  if (value == 1)
    observer_->OnIceMediaStateChanged(true, detail);
  else if (value == 0)
    observer_->OnIceMediaStateChanged(false, detail);
}

void NBRPeerConnection::OnTransportSwitched(bool p2p) {
  if (!media_engine_)
    return;
  PC_LOG("peer_connection", LS_INFO) << "OnTransportSwitched"
                                     << ": "
                                     << "type: " << (p2p ? 1 : 0);
  factory_context_->worker_thread()->Invoke(
      npc::Here("OnTransportSwitched"),
      [this, p2p] { media_engine_->SetIsP2PConnected(p2p); });
}

bool NBRPeerConnection::OnTransportChanged(
    const std::string& mid,
    RtpTransport* rtp_transport,
    DtlsTransportInternal* /*dtls_transport*/,
    pc::MediaTransport* /*media_transport*/) {
  PC_LOG("peer_connection", LS_INFO)
      << "OnTransportChanged"
      << ": "
      << "OnTransportChanged,mid=" << mid << "rtp transport=" << rtp_transport;
  if (!rtp_transport) {
    rtp_transports_.erase(mid);
    PC_LOG("peer_connection", LS_INFO)
        << "OnTransportChanged"
        << ": "
        << "delete rtp_transport:" << 0 << " of mid:" << mid;
    return true;
  }
  if (rtp_transports_.count(mid) && !IsUnifiedPlan() && mid != "video" &&
      mid != "audio") {
    PC_LOG("peer_connection", LS_WARNING)
        << "OnTransportChanged"
        << ": "
        << "mid:" << mid
        << " is illegal when update rtp_transport:" << rtp_transport;
    return true;
  }
  rtp_transports_[mid] = rtp_transport;
  return true;
}

bool NBRPeerConnection::OnPacketReceived(const uint8_t* data,
                                         uint64_t len,
                                         const std::string& mid) {
  if (!transport_controller_ || !data)
    return false;
  RtpTransport* transport = transport_controller_->GetRtpTransport(mid);
  if (!transport)
    return false;
  auto* packet = new npc::PacketMessage();
  packet->data.assign(data, data + len);
  packet->rtp_transport = transport;
  packet->packet_transport = transport->rtp_packet_transport();
  factory_context_->network_thread()->Post(npc::Here("OnPacketReceived"), this,
                                           kMsgPacketReceived, packet);
  return true;
}

void NBRPeerConnection::DeliverPacket_n(rtc::MessageData* data) {
  auto* packet = static_cast<npc::PacketMessage*>(data);
  PC_LOG("peer_connection", LS_VERBOSE)
      << "pc packet received size " << packet->data.size();
  packet->rtp_transport->set_transport_enabled(true);
  packet->rtp_transport->OnReadPacket(
      packet->packet_transport,
      reinterpret_cast<const char*>(packet->data.data()), packet->data.size(),
      rtc::TimeMicros(), 0);
}

void NBRPeerConnection::ClearPacketMessages() {
  // Queued packets point at transports that are about to go; removing them
  // on the network thread also waits out one being delivered.
  rtc::Thread* network = factory_context_->network_thread();
  network->Invoke(npc::Here("ClearPacketMessages"), [this, network] {
    network->Clear(this, kMsgPacketReceived);
  });
}

void NBRPeerConnection::DestroyAllTransports() {
  if (transport_controller_)
    transport_controller_->DestroyAllTransports();
}

void NBRPeerConnection::SetConnId(const std::string& conn_id) {
  if (transport_controller_)
    transport_controller_->SetConnId(conn_id);
}

// Close and destruction.

void NBRPeerConnection::Close() {
  if (IsClosed())
    return;
  ice_connection_state_ = kIceConnectionClosed;
  if (observer_)
    observer_->OnIceConnectionStateChanged(kIceConnectionClosed);
  standardized_ice_connection_state_ = kIceConnectionClosed;
  connection_state_ = 5;
  if (observer_)
    observer_->OnPeerConnectionStateChanged(connection_state_);
  if (ice_gathering_state_ != 2) {
    ice_gathering_state_ = 2;
    if (observer_)
      observer_->OnIceGatheringStateChanged(2);
  }
  closed_ = true;
  NoteUsageEvent(1024);
  StopTransceivers();
  ClearPacketMessages();
  transport_controller_.reset();
  if (rtp_manager_)
    rtp_manager_->Close();
  factory_context_->network_thread()->Invoke(npc::Here("Close"), [this] {
    if (port_allocator_)
      port_allocator_->DiscardCandidatePool();
  });
  factory_context_->worker_thread()->Invoke(npc::Here("Close"), [this] {
    event_log_.reset();
    factory_context_->worker_thread()->Clear(this);
  });
  if (observer_)
    observer_->OnUsagePatternMatched(static_cast<int32_t>(usage_events_));
  observer_ = nullptr;
  signaling_thread()->Clear(this);
}

NBRPeerConnection::~NBRPeerConnection() {
  StopTransceivers();
  ClearPacketMessages();
  transport_controller_.reset();
  rtp_transports_.clear();
  stream_subscribe_types_.clear();
  factory_context_->network_thread()->Invoke(
      npc::Here("~NBRPeerConnection"), [this] { port_allocator_.reset(); });
  factory_context_->worker_thread()->Invoke(
      npc::Here("~NBRPeerConnection"), [this] {
        event_log_.reset();
        factory_context_->worker_thread()->Clear(this);
      });
  signaling_thread()->Clear(this);
}

}  // namespace vexo
