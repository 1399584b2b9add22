#include "pc/peer_connection/nbr_peer_connection.h"

#include <json/json.h>

#include <cinttypes>
#include <utility>

#include "base/rtc/field_trial.h"
#include "base/rtc/helpers.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/ref_counted_object.h"
#include "base/rtc/time_utils.h"
#include "base/rtc/trace_event.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/tracks/nbr_audio_receive_track_proxy.h"
#include "pc/data_channel/data_channel_proxy.h"
#include "pc/data_channel/sctp_transport.h"
#include "pc/event_log/rtc_event_log_output_file.h"
#include "pc/media_stream/media_stream_proxy.h"
#include "pc/peer_connection/ice_server_parsing.h"
#include "pc/peer_connection/peer_connection_factory.h"
#include "pc/rtp/rtp_transceiver.h"
#include "pc/rtp/rtp_transceiver_proxy.h"
#include "pc/sdp/jsep_ice_candidate.h"
#include "pc/sdp/webrtc_session_description_factory.h"

namespace vexo {
namespace nbr_peer_connection {

// The internal sender or receiver whose proxy or internal object is
// `selector`; null for a null selector or an unknown one.
template <typename Interface, typename Entry>
rtc::scoped_refptr<Interface> FindInternalEntry(
    const std::vector<RtpTransceiver*>& transceivers,
    Interface* selector,
    const std::vector<Entry>& (RtpTransceiver::*entries)() const) {
  if (!selector)
    return nullptr;
  for (RtpTransceiver* transceiver : transceivers) {
    for (const Entry& entry : (transceiver->*entries)()) {
      if (entry.proxy.get() == selector || entry.internal.get() == selector)
        return entry.internal;
    }
  }
  return nullptr;
}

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
// Message 8: the remote list (video or not) and the track id.
using TimeoutMessage = rtc::TypedMessageData<std::pair<bool, uint32_t>>;
struct PacketMessage : public rtc::MessageData {
  std::vector<uint8_t> data;
  RtpTransport* rtp_transport = nullptr;
  PacketTransport* packet_transport = nullptr;
};

void LogRefusal(const RTCError& error) {
  PC_LOG("peer_connection", LS_ERROR)
      << error.message() << " (" << ToString(error.type()) << ")";
}

// The subscribe level of a video receive track: 1, 2 or 3 for the stream's
// subscribe types 0, 1 and 2; 1 without a type or for any other type.
int32_t SubscribeLevel(
    const std::unordered_map<std::string, int32_t>& subscribe_types,
    const std::string& stream_id) {
  auto it = subscribe_types.find(stream_id);
  if (it == subscribe_types.end() || it->second < 0 || it->second > 2)
    return 1;
  return it->second + 1;
}

// The media engine's records of the handler's track records (the engine
// finds its tracks by id).
std::vector<nbr::NBRTrackInfo> EngineTrackInfos(
    const std::vector<TrackInfo>& infos) {
  std::vector<nbr::NBRTrackInfo> out;
  out.reserve(infos.size());
  for (const TrackInfo& info : infos) {
    nbr::NBRTrackInfo engine;
    engine.id = info.track_id;
    engine.connection_id = info.session_id;
    engine.stream_id = info.stream_id;
    engine.sender_id = info.sender_id;
    engine.transport_name = info.mid;
    engine.ssrc = info.ssrc;
    engine.is_screen = info.is_screen;
    engine.type = info.kind;
    out.push_back(std::move(engine));
  }
  return out;
}

// The observer's form of the engine's volume record: the remote (receive)
// entries first, the local (send) entries second; the local total and then
// the remote total. Each entry keeps the stream id, the sender id as track
// id, the volume (0 to 32767) and the audio engine's per-stream value.
RemoteAudioVolumeReport ObserverVolumeReport(
    const nbr::AudioVolumeReport& volumes) {
  auto convert = [](const std::vector<nbr::NBRVolumeEntry>& entries) {
    std::vector<RemoteAudioVolumeEntry> out;
    out.reserve(entries.size());
    for (const nbr::NBRVolumeEntry& entry : entries) {
      RemoteAudioVolumeEntry converted;
      converted.stream_id = entry.stream_id;
      converted.track_id = entry.sender_id;
      converted.raw_volume = entry.volume;
      converted.value = entry.value32;
      out.push_back(std::move(converted));
    }
    return out;
  };
  RemoteAudioVolumeReport report;
  report.entries = convert(volumes.receive);
  report.other_entries = convert(volumes.send);
  report.value = volumes.send_total;
  report.total_raw_volume = volumes.receive_total;
  return report;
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
  if (channel_profile() == CHANNEL_PROFILE_LOW_LATENCY) {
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
    const RTCConfiguration& configuration,
    const ServerAddresses& stun_servers,
    std::vector<RelayServerConfig> turn_servers) {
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
  for (RelayServerConfig& turn : turn_servers)
    turn.tls_cert_verifier = tls_cert_verifier_.get();
  port_allocator_->SetConfiguration(
      stun_servers, turn_servers, configuration.candidate_pool_size,
      configuration.prune_turn_ports, configuration.turn_message_hook,
      configuration.stun_keepalive_interval);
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

  ServerAddresses stun_servers;
  std::vector<RelayServerConfig> turn_servers;
  if (ParseIceServerList(configuration.servers, &stun_servers, &turn_servers) !=
      RTCErrorType::NONE) {
    return false;
  }
  factory_context_->network_thread()->Invoke(
      npc::Here("Initialize"),
      [this, &configuration, &stun_servers, &turn_servers] {
        InitializePortAllocator_n(configuration, stun_servers, turn_servers);
      });
  if (!stun_servers.empty())
    NoteUsageEvent(static_cast<uint32_t>(UsageEvent::kStunServerAdded));
  if (!turn_servers.empty())
    NoteUsageEvent(static_cast<uint32_t>(UsageEvent::kTurnServerAdded));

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
  config.pre_ice_transport_provider = dependencies.pre_ice_transport_provider;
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
  if (data_channel_kind_ == kDataChannelSctp) {
    // The association runs over the DTLS transport of the data section;
    // the factory is asked on the network thread.
    sctp_factory_ = std::make_unique<UsrsctpTransportFactory>(
        factory_context_->network_thread(), [this](const std::string& mid) {
          return transport_controller_
                     ? transport_controller_->GetDtlsTransport(mid)
                     : nullptr;
        });
  }
  data_channel_controller_ = std::make_unique<DataChannelController>(
      this, static_cast<vexo::DataChannelKind>(data_channel_kind_),
      signaling_thread(), factory_context_->network_thread(),
      sctp_factory_.get());
  stats_collector_ = RTCStatsCollector::Create(this, kStatsCacheLifetimeUs);
  sdp_context_ = std::make_unique<NBRPeerConnectionSdpContext>(this);
  sdp_handler_ =
      SdpOfferAnswerHandler::Create(sdp_context_.get(), configuration,
                                    std::move(dependencies.certificate_maker));
  rtp_manager_ = std::make_unique<RtpTransmissionManager>(
      IsUnifiedPlan(), signaling_thread(), factory_context_->worker_thread(),
      [this](int32_t event) { NoteUsageEvent(static_cast<uint32_t>(event)); },
      observer_, media_engine_,
      [this] {
        if (sdp_handler_ && !IsClosed())
          sdp_handler_->NotifyRenegotiationNeeded();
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

  ServerAddresses stun_servers;
  std::vector<RelayServerConfig> turn_servers;
  RTCErrorType parse_error =
      ParseIceServerList(modified.servers, &stun_servers, &turn_servers);
  if (parse_error != RTCErrorType::NONE) {
    if (error)
      *error = RTCError(parse_error, "ICE server parse failed");
    return false;
  }
  if (!stun_servers.empty())
    NoteUsageEvent(static_cast<uint32_t>(UsageEvent::kStunServerAdded));
  if (!turn_servers.empty())
    NoteUsageEvent(static_cast<uint32_t>(UsageEvent::kTurnServerAdded));
  bool applied = factory_context_->network_thread()->Invoke<bool>(
      npc::Here("SetConfiguration"),
      [this, &modified, has_local, &stun_servers, &turn_servers] {
        port_allocator_->set_candidate_filter(
            ConvertIceTransportTypeToCandidateFilter(modified.type));
        if (has_local)
          port_allocator_->FreezeCandidatePool();
        for (RelayServerConfig& turn : turn_servers)
          turn.tls_cert_verifier = tls_cert_verifier_.get();
        return port_allocator_->SetConfiguration(
            stun_servers, turn_servers, modified.candidate_pool_size,
            modified.prune_turn_ports, modified.turn_message_hook,
            modified.stun_keepalive_interval);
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
  // A fresh collection of the handler's streams: the caller's copy does not
  // change under it.
  rtc::scoped_refptr<StreamCollection> out = StreamCollection::Create();
  if (sdp_handler_) {
    for (const auto& stream : sdp_handler_->local_streams())
      out->AddStream(stream.get());
  }
  return out;
}

rtc::scoped_refptr<StreamCollectionInterface>
NBRPeerConnection::remote_streams() {
  rtc::scoped_refptr<StreamCollection> out = StreamCollection::Create();
  if (sdp_handler_) {
    for (const auto& stream : sdp_handler_->remote_streams())
      out->AddStream(stream.get());
  }
  return out;
}

bool NBRPeerConnection::AddStream(MediaStreamInterface* stream) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::AddStream");
  if (IsClosed() || !stream)
    return false;
  // The handler keeps MediaStream objects: a proxy gives its internal one.
  MediaStream* internal = dynamic_cast<MediaStream*>(stream);
  if (!internal) {
    if (auto* proxy = dynamic_cast<MediaStreamProxyWithInternal*>(stream))
      internal = dynamic_cast<MediaStream*>(proxy->internal());
  }
  if (!internal) {
    PC_LOG("peer_connection", LS_ERROR)
        << "AddStream: stream " << stream->id() << " is of an unknown kind";
    return false;
  }
  return sdp_handler_->AddStream(internal);
}

void NBRPeerConnection::RemoveStream(MediaStream* stream) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::RemoveStream");
  if (IsClosed() || !stream)
    return;
  sdp_handler_->RemoveStream(stream);
}

void NBRPeerConnection::SetStreamSubscribeType(const std::string& stream_id,
                                               int32_t type) {
  stream_subscribe_types_[stream_id] = type;
}

std::vector<AudioCodec> NBRPeerConnection::GetSupportedAudioSendCodecs() const {
  return media_engine_ ? media_engine_->GetAudioCodecs()
                       : std::vector<AudioCodec>();
}

std::vector<AudioCodec> NBRPeerConnection::GetSupportedAudioReceiveCodecs()
    const {
  return media_engine_ ? media_engine_->GetAudioCodecs()
                       : std::vector<AudioCodec>();
}

bool NBRPeerConnection::IceRestartNeeded(
    const std::string& content_name) const {
  return transport_controller_ &&
         transport_controller_->IsIceRestartNeeded(content_name);
}

std::optional<std::string> NBRPeerConnection::GetDataMid() const {
  if (data_channel_kind_ == kDataChannelSctp && data_channel_controller_)
    return data_channel_controller_->sctp_mid();
  return std::nullopt;
}

void NBRPeerConnection::InspectReceivedOfferFormat(
    const SessionDescriptionInterface& /*offer*/) {}

void NBRPeerConnection::InspectTransportStats() {
  // The statistics are asked for and looked at; nothing is kept of them.
  std::set<std::string> names;
  if (data_channel_controller_) {
    if (std::optional<std::string> mid = data_channel_controller_->sctp_mid()) {
      const std::string name = TransportNameOfContent(*mid);
      if (!name.empty())
        names.insert(name);
    }
  }
  if (names.empty())
    return;
  for (const auto& entry : GetTransportStatsByNames(names)) {
    InspectBestConnection(entry.second);
    InspectNegotiatedCiphers(entry.second);
  }
}

void NBRPeerConnection::InspectBestConnection(const TransportStats& /*stats*/) {
}

void NBRPeerConnection::InspectNegotiatedCiphers(
    const TransportStats& /*stats*/) {}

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
  if (init.layers.size() > 4)
    PC_LOG("peer_connection", LS_WARNING)
        << "simulcast layers exceed limit of " << 4 << " layers";
  // A local record of the same stream and sender names the sender's SSRC.
  std::optional<uint32_t> track_number;
  if (!stream_ids.empty()) {
    const bool video = track->kind() == "video";
    for (const TrackInfo& info : sdp_handler_->local_track_infos(video)) {
      if (info.stream_id == stream_ids[0] && info.sender_id == track->id()) {
        track_number = info.track_id;
        break;
      }
    }
  }
  return rtp_manager_->AddTrack(track.get(), init, stream_ids, track_number);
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

// Statistics. Each request asks the media engine afresh for its statistics
// record; without an engine the collector answers with an empty report.

NBRReportManager* NBRPeerConnection::StatsSource() const {
  return media_engine_ ? media_engine_->report_manager() : nullptr;
}

void NBRPeerConnection::GetStats(StatsReportCallback* callback) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::GetStats");
  if (!stats_collector_ || !callback)
    return;
  rtc::scoped_refptr<StatsReportCallback> ref(callback);
  stats_collector_->CollectReport(ref, StatsSource(),
                                  sdp_handler_->local_audio_track_infos(),
                                  sdp_handler_->local_video_track_infos(),
                                  sdp_handler_->remote_audio_track_infos(),
                                  sdp_handler_->remote_video_track_infos());
}

void NBRPeerConnection::GetStats(
    rtc::scoped_refptr<RtpSenderInterface> selector,
    rtc::scoped_refptr<StatsReportCallback> callback) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::GetStats");
  if (!stats_collector_ || !callback)
    return;
  // The selector is a proxy; the collector works on the internal sender.
  rtc::scoped_refptr<RtpSenderInterface> internal =
      nbr_peer_connection::FindInternalEntry(
          rtp_manager_->ListTransceiversInternal(), selector.get(),
          &RtpTransceiver::senders);
  stats_collector_->CollectSenderReport(
      internal, callback, StatsSource(),
      sdp_handler_->local_audio_track_infos(),
      sdp_handler_->local_video_track_infos(),
      sdp_handler_->remote_audio_track_infos(),
      sdp_handler_->remote_video_track_infos());
}

void NBRPeerConnection::GetStats(
    rtc::scoped_refptr<RtpReceiverInterface> selector,
    rtc::scoped_refptr<StatsReportCallback> callback) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::GetStats");
  if (!stats_collector_ || !callback)
    return;
  rtc::scoped_refptr<RtpReceiverInterface> internal =
      nbr_peer_connection::FindInternalEntry(
          rtp_manager_->ListTransceiversInternal(), selector.get(),
          &RtpTransceiver::receivers);
  stats_collector_->CollectReceiverReport(
      internal, callback, StatsSource(),
      sdp_handler_->local_audio_track_infos(),
      sdp_handler_->local_video_track_infos(),
      sdp_handler_->remote_audio_track_infos(),
      sdp_handler_->remote_video_track_infos());
}

void NBRPeerConnection::GetVexoStats(const std::string& type,
                                     StatsReportCallback* callback) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::GetStats");
  if (!stats_collector_ || !callback)
    return;
  stats_collector_->CollectNamedReport(
      type, rtc::scoped_refptr<StatsReportCallback>(callback), StatsSource(),
      sdp_handler_->local_audio_track_infos(),
      sdp_handler_->local_video_track_infos(),
      sdp_handler_->remote_audio_track_infos(),
      sdp_handler_->remote_video_track_infos());
}

void NBRPeerConnection::DropCachedStats() {
  if (stats_collector_)
    stats_collector_->ClearCachedStatsReport();
}

std::vector<DataChannelStatsInfo> NBRPeerConnection::GetDataChannelStats()
    const {
  std::vector<DataChannelStatsInfo> out;
  if (!data_channel_controller_)
    return out;
  for (const auto& channel : data_channel_controller_->sctp_data_channels()) {
    DataChannelStatsInfo info;
    info.label = channel->label();
    info.protocol = channel->protocol();
    info.id = channel->id();
    info.state = static_cast<int32_t>(channel->state());
    info.messages_sent = channel->messages_sent();
    info.bytes_sent = channel->bytes_sent();
    info.messages_received = channel->messages_received();
    info.bytes_received = channel->bytes_received();
    out.push_back(info);
  }
  return out;
}

std::set<std::string> NBRPeerConnection::GetTransportNames() const {
  std::set<std::string> names;
  if (IsUnifiedPlan()) {
    for (RtpTransceiver* transceiver :
         rtp_manager_->ListTransceiversInternal()) {
      if (!transceiver->mid() || !transport_controller_)
        continue;
      RtpTransport* transport =
          transport_controller_->GetRtpTransport(*transceiver->mid());
      if (transport && transport->rtp_packet_transport())
        names.insert(transport->rtp_packet_transport()->transport_name());
    }
  } else {
    names.insert("audio");
    names.insert("video");
  }
  return names;
}

std::map<std::string, TransportStats>
NBRPeerConnection::GetTransportStatsByNames(
    const std::set<std::string>& names) {
  rtc::Thread* network = factory_context_->network_thread();
  if (!network->IsCurrent()) {
    return network->Invoke<std::map<std::string, TransportStats>>(
        npc::Here("GetTransportStatsByNames"),
        [this, &names] { return GetTransportStatsByNames(names); });
  }
  std::map<std::string, TransportStats> out;
  if (!transport_controller_)
    return out;
  for (const std::string& name : names) {
    TransportStats stats;
    if (transport_controller_->GetStats(name, &stats)) {
      out[name] = std::move(stats);
    } else {
      PC_LOG("peer_connection", LS_VERBOSE)
          << "Failed to get transport stats for transport_name=" << name;
    }
  }
  return out;
}

bool NBRPeerConnection::GetLocalCertificate(
    const std::string& transport_name,
    rtc::scoped_refptr<rtc::RTCCertificate>* certificate) {
  if (!certificate || !transport_controller_)
    return false;
  *certificate = transport_controller_->GetLocalCertificate(transport_name);
  return *certificate != nullptr;
}

std::unique_ptr<rtc::SSLCertChain> NBRPeerConnection::GetRemoteSSLCertChain(
    const std::string& transport_name) {
  if (!transport_controller_)
    return nullptr;
  return transport_controller_->GetRemoteSSLCertChain(transport_name);
}

rtc::Signal<DataChannel*>* NBRPeerConnection::SignalDataChannelCreated() {
  return &data_channel_controller_->SignalDataChannelCreated;
}

rtc::Thread* NBRPeerConnection::worker_thread() const {
  return factory_context_->worker_thread();
}

rtc::Thread* NBRPeerConnection::network_thread() const {
  return factory_context_->network_thread();
}

// Data channel host.

bool NBRPeerConnection::HaveLocalAndRemoteDescriptions() const {
  return sdp_handler_ && sdp_handler_->local_description() &&
         sdp_handler_->remote_description();
}

std::optional<bool> NBRPeerConnection::IsCaller() const {
  return sdp_handler_ ? sdp_handler_->is_caller() : std::nullopt;
}

std::optional<SslRole> NBRPeerConnection::GetDtlsRole(
    const std::string& mid) const {
  if (!transport_controller_)
    return std::nullopt;
  std::optional<int32_t> role = transport_controller_->GetDtlsRole(mid);
  if (!role)
    return std::nullopt;
  return static_cast<SslRole>(*role);
}

void NBRPeerConnection::OnDataChannelRenegotiationNeeded() {
  if (sdp_handler_ && !IsClosed())
    sdp_handler_->NotifyRenegotiationNeeded();
}

void NBRPeerConnection::NoteDataChannelAdded() {
  NoteUsageEvent(static_cast<uint32_t>(UsageEvent::kDataAdded));
}

void NBRPeerConnection::OnRemoteDataChannel(
    rtc::scoped_refptr<DataChannel> channel) {
  if (!channel || !observer_)
    return;
  observer_->OnRemoteDataChannel(DataChannelProxyWithInternal::Create(
      signaling_thread(), rtc::scoped_refptr<DataChannelInterface>(channel)));
}

pc::MediaTransport* NBRPeerConnection::GetMediaTransport(
    const std::string& mid) {
  return transport_controller_ ? transport_controller_->GetMediaTransport(mid)
                               : nullptr;
}

bool NBRPeerConnection::IsMediaTransportWritable(const std::string& mid) {
  // State 1 is writable.
  return transport_controller_ &&
         transport_controller_->GetMediaTransportState(mid) == 1;
}

rtc::Signal<>* NBRPeerConnection::MediaTransportStateSignal() {
  return transport_controller_
             ? &transport_controller_->MediaTransportStateChanged
             : nullptr;
}

RTCError NBRPeerConnection::UpdateDataChannel(
    ContentSource source,
    const SessionContent& content,
    const std::vector<StreamParams>& streams) {
  if (data_channel_kind_ == kDataChannelNone)
    return RTCError::OK();
  if (content.rejected) {
    data_channel_controller_->DestroyDataChannelTransport();
    return RTCError::OK();
  }
  if (!data_channel_controller_->HasRtpDataChannels() &&
      !data_channel_controller_->has_sctp_transport() &&
      !data_channel_controller_->CreateDataChannelTransport(content.name)) {
    return RTCError(RTCErrorType::INTERNAL_ERROR,
                    "Failed to create data channel.");
  }
  if (source == CS_REMOTE && data_channel_kind_ == kDataChannelRtp)
    data_channel_controller_->ApplyRemoteDataStreams(streams);
  return RTCError::OK();
}

// Descriptions: the offer/answer handler owns them.

const SessionDescriptionInterface* NBRPeerConnection::local_description()
    const {
  return sdp_handler_ ? sdp_handler_->local_description() : nullptr;
}
const SessionDescriptionInterface* NBRPeerConnection::remote_description()
    const {
  return sdp_handler_ ? sdp_handler_->remote_description() : nullptr;
}
SessionDescriptionInterface* NBRPeerConnection::mutable_remote_description() {
  return const_cast<SessionDescriptionInterface*>(remote_description());
}
const SessionDescriptionInterface*
NBRPeerConnection::current_local_description() const {
  return sdp_handler_ ? sdp_handler_->current_local_description() : nullptr;
}
const SessionDescriptionInterface*
NBRPeerConnection::current_remote_description() const {
  return sdp_handler_ ? sdp_handler_->current_remote_description() : nullptr;
}
const SessionDescriptionInterface*
NBRPeerConnection::pending_local_description() const {
  return sdp_handler_ ? sdp_handler_->pending_local_description() : nullptr;
}
const SessionDescriptionInterface*
NBRPeerConnection::pending_remote_description() const {
  return sdp_handler_ ? sdp_handler_->pending_remote_description() : nullptr;
}

int32_t NBRPeerConnection::signaling_state() {
  if (!sdp_handler_)
    return static_cast<int32_t>(SignalingState::kClosed);
  return static_cast<int32_t>(sdp_handler_->signaling_state());
}

void NBRPeerConnection::CreateOffer(CreateSessionDescriptionObserver* observer,
                                    const OfferAnswerOptions& options) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::CreateOffer");
  if (!sdp_handler_) {
    PostCreateSessionDescriptionFailure(
        observer, RTCError(RTCErrorType::INVALID_STATE,
                           "CreateOffer called before Initialize."));
    return;
  }
  sdp_handler_->DoCreateOffer(
      options, rtc::scoped_refptr<CreateSessionDescriptionObserver>(observer));
}

void NBRPeerConnection::CreateAnswer(CreateSessionDescriptionObserver* observer,
                                     const OfferAnswerOptions& options) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::CreateAnswer");
  if (!sdp_handler_) {
    PostCreateSessionDescriptionFailure(
        observer, RTCError(RTCErrorType::INVALID_STATE,
                           "CreateAnswer called before Initialize."));
    return;
  }
  sdp_handler_->DoCreateAnswer(
      options, rtc::scoped_refptr<CreateSessionDescriptionObserver>(observer));
}

void NBRPeerConnection::SetLocalDescription(
    SetSessionDescriptionObserver* observer,
    SessionDescriptionInterface* desc) {
  std::unique_ptr<SessionDescriptionInterface> owned(desc);
  if (media_engine_ && media_engine_->global_context()) {
    nbr::NBRGlobalContext* global = media_engine_->global_context();
    int32_t inactive = global->ice_inactive_timeout();
    if (inactive > 0) {
      configuration_.inactive_timeout = inactive;
      PC_LOG("peer_connection", LS_INFO)
          << "set ice_inactive_timeout " << inactive;
      if (transport_controller_)
        transport_controller_->SetIceConfig(BuildIceConfig(configuration_));
    }
  }
  if (!sdp_handler_) {
    PostSetSessionDescriptionFailure(
        observer, RTCError(RTCErrorType::INVALID_STATE,
                           "SetLocalDescription called before Initialize."));
    return;
  }
  sdp_handler_->SetLocalDescription(observer, owned.release());
}

void NBRPeerConnection::SetRemoteDescription(
    SetSessionDescriptionObserver* observer,
    SessionDescriptionInterface* desc,
    const std::string& text) {
  std::unique_ptr<SessionDescriptionInterface> owned(desc);
  if (!sdp_handler_) {
    PostSetSessionDescriptionFailure(
        observer, RTCError(RTCErrorType::INVALID_STATE,
                           "SetRemoteDescription called before Initialize."));
    return;
  }
  sdp_handler_->SetRemoteDescription(observer, owned.release(), text);
}

void NBRPeerConnection::SetRemoteDescription(
    std::unique_ptr<SessionDescriptionInterface> desc,
    rtc::scoped_refptr<SetRemoteDescriptionObserverInterface> observer,
    const std::string& /*text*/) {
  if (!sdp_handler_) {
    if (observer) {
      observer->OnSetRemoteDescriptionComplete(
          RTCError(RTCErrorType::INVALID_STATE,
                   "SetRemoteDescription called before Initialize."));
    }
    return;
  }
  sdp_handler_->SetRemoteDescription(std::move(desc), std::move(observer));
}

bool NBRPeerConnection::AddIceCandidate(
    const IceCandidateInterface* candidate) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::AddIceCandidate");
  if (!sdp_handler_)
    return false;
  return sdp_handler_->AddIceCandidate(candidate) ==
         SdpOfferAnswerHandler::kAddIceCandidateSuccess;
}

bool NBRPeerConnection::RemoveIceCandidates(
    const std::vector<Candidate>& candidates) {
  TRACE_EVENT0("webrtc", "PeerConnection::RemoveIceCandidates");
  return sdp_handler_ && sdp_handler_->RemoveIceCandidates(candidates);
}

rtc::scoped_refptr<DtlsTransportHandle>
NBRPeerConnection::LookupDtlsTransportByMid(const std::string& mid) {
  if (!transport_controller_)
    return nullptr;
  return transport_controller_->LookupDtlsTransportByMid(mid);
}

rtc::scoped_refptr<DataChannelInterface> NBRPeerConnection::CreateDataChannel(
    const std::string& label,
    const DataChannelInit* config) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::CreateDataChannel");
  if (!data_channel_controller_)
    return nullptr;
  rtc::scoped_refptr<DataChannel> channel =
      data_channel_controller_->CreateDataChannel(label, config);
  if (!channel)
    return nullptr;
  return DataChannelProxyWithInternal::Create(
      signaling_thread(), rtc::scoped_refptr<DataChannelInterface>(channel));
}

// Queries of the handler.

std::string NBRPeerConnection::TransportNameOfContent(
    const std::string& mid) const {
  if (transport_controller_) {
    RtpTransport* transport = transport_controller_->GetRtpTransport(mid);
    if (transport && transport->rtp_packet_transport())
      return transport->rtp_packet_transport()->transport_name();
    if (transport)
      return mid;
  }
  if (data_channel_controller_ &&
      data_channel_controller_->has_sctp_transport() &&
      data_channel_controller_->sctp_mid() == mid && transport_controller_) {
    if (DtlsTransportInternal* dtls =
            transport_controller_->GetDtlsTransport(mid))
      return dtls->transport_name();
  }
  return std::string();
}

bool NBRPeerConnection::CheckBundleRtcpMux(
    const SessionDescription& desc) const {
  const ContentGroup* group = desc.GetGroupByName(GROUP_TYPE_BUNDLE);
  if (!group)
    return true;
  for (const SessionContent& content : desc.contents()) {
    const MediaDescription* media = content.media_description();
    if (!group->HasContentName(content.name) || content.rejected || !media ||
        media->Type() == MEDIA_TYPE_DATA)
      continue;
    if (!media->rtcp_mux)
      return false;
  }
  return true;
}

bool NBRPeerConnection::UseRemoteCandidate(
    const IceCandidateInterface* candidate) {
  RTCErrorOr<const SessionContent*> content =
      SdpOfferAnswerHandler::FindContentInfo(remote_description(), candidate);
  if (!content.ok() || !content.value())
    return false;
  std::vector<Candidate> candidates =
      TranslateRemoteCandidate(candidate->candidate(), nat64_);
  if (!transport_controller_)
    return true;
  RTCError error = transport_controller_->AddRemoteCandidates(
      content.value()->name, candidates);
  if (!error.ok()) {
    PC_LOG("peer_connection", LS_WARNING) << error.message();
    return true;
  }
  int32_t next = IceConnectionStateAfterRemoteCandidate(ice_connection_state_);
  if (next != ice_connection_state_)
    SetIceConnectionState(next);
  return true;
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
        usage_pattern_.Report(observer_);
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
    case kMsgConfirmationTimeout: {
      auto* m = static_cast<npc::TimeoutMessage*>(data.get());
      if (!IsClosed())
        destory_packet_trigger_stream_u(m->data().first, m->data().second);
      break;
    }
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
      npc::Here("StartRtcEventLog"),
      [&] { return StartRtcEventLog_w(std::move(output), output_period_ms); });
}

bool NBRPeerConnection::StartRtcEventLog_w(
    std::unique_ptr<RtcEventLogOutput> output,
    int64_t output_period_ms) {
  if (!event_log_)
    return false;
  return event_log_->StartLogging(std::move(output), output_period_ms);
}

bool NBRPeerConnection::IsSrtpRequired() const {
  if (dtls_enabled_)
    return true;
  WebRtcSessionDescriptionFactory* factory =
      sdp_handler_ ? sdp_handler_->session_description_factory() : nullptr;
  return factory && factory->sdes_policy() == SdesPolicy::Required;
}

std::vector<CandidateStats> NBRPeerConnection::GetPooledCandidateStats() const {
  std::vector<CandidateStats> stats;
  if (!port_allocator_)
    return stats;
  factory_context_->network_thread()->Invoke(
      npc::Here("GetPooledCandidateStats"),
      [&] { port_allocator_->GetCandidateStatsFromPooledSessions(&stats); });
  return stats;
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
  std::vector<nbr::NBRTrackInfo> local;
  std::vector<nbr::NBRTrackInfo> remote;
  signaling_thread()->Invoke(npc::Here("ReportAudioVolume_w"), [&] {
    if (IsClosed())
      return;
    local = npc::EngineTrackInfos(sdp_handler_->local_track_infos(false));
    remote = npc::EngineTrackInfos(sdp_handler_->remote_track_infos(false));
  });
  nbr::AudioVolumeReport volumes;
  media_engine_->GetAudioVolumes(local, remote, &volumes);
  const RemoteAudioVolumeReport report = npc::ObserverVolumeReport(volumes);
  signaling_thread()->Invoke(npc::Here("ReportAudioVolume_w"), [this, &report] {
    if (!IsClosed() && observer_)
      observer_->OnAudioVolumeReport(report);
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
  factory_context_->worker_thread()->Invoke(
      npc::Here("OnVideoSubscribeStatusUpdated"),
      [this, &stream_id, subscribed] {
        const uint32_t* track_id =
            media_engine_->FindTrackIdByMsid(stream_id, kRemoteVideoTrack);
        if (!track_id) {
          PC_LOG("peer_connection", LS_WARNING)
              << "operator()"
              << ": "
              << " can not find the track info";
          return;
        }
        if (subscribed)
          media_engine_->ActivatePendingTrack(*track_id, true);
        else
          media_engine_->MoveTrackToPending(*track_id);
      });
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
  factory_context_->worker_thread()->Invoke(
      npc::Here("RescaleRecvStreamVolumeByMsid"),
      [this, &msid, volume_rescale, fade_in_interval] {
        const uint32_t* track_id =
            media_engine_->FindTrackIdByMsid(msid, kRemoteAudioTrack);
        if (!track_id) {
          PC_LOG("peer_connection", LS_WARNING)
              << "operator()"
              << ": "
              << " can not find the track info";
          return;
        }
        nbr::NBRAudioReceiveTrackProxyWithInternal* track =
            media_engine_->GetAudioRecvTrack(*track_id);
        if (!track) {
          PC_LOG("peer_connection", LS_WARNING)
              << " can not find the track by trackid : " << *track_id;
          return;
        }
        track->rescale_stream_volume(volume_rescale * 100.0, fade_in_interval);
      });
}

void NBRPeerConnection::SetStreamDirection(
    const std::vector<std::string>& msids,
    int32_t direction) {
  if (!media_engine_) {
    PC_LOG("peer_connection", LS_WARNING)
        << "SetStreamDirection"
        << ": "
        << "SetStreamDirection media_engine_ is null";
    return;
  }
  if (!sdp_handler_)
    return;
  std::vector<uint32_t> track_ids;
  for (const std::string& msid : msids) {
    for (const TrackInfo& info : sdp_handler_->remote_track_infos(true)) {
      if (info.stream_id == msid) {
        track_ids.push_back(info.track_id);
        break;
      }
    }
  }
  if (track_ids.empty())
    return;
  // The network contexts are the media engine's: they change on its thread.
  factory_context_->worker_thread()->Invoke(
      npc::Here("SetStreamDirection"), [this, &track_ids, direction] {
        nbr::NBRGlobalContext* global = media_engine_->global_context();
        if (!global)
          return;
        for (uint32_t track_id : track_ids) {
          if (nbr::NBRNetworkContext* network =
                  global->find_network_context(track_id))
            network->stream_direction = direction;
        }
      });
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
  // The media engine rates its streams' network quality while the link is
  // connected or completed.
  if (media_engine_ && media_engine_->global_context())
    media_engine_->global_context()->network_state.store(state);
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
      InspectTransportStats();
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
    const std::vector<Candidate>& candidates) {
  int mline_index = -1;
  std::string mid = transport_name;
  const SessionDescriptionInterface* local = local_description();
  if (local && local->description()) {
    const SessionDescription* description = local->description();
    // A transport keeps the name of the section it was made for; when an
    // answer rejected that section and moved the BUNDLE tag, its candidates
    // belong to the new tag.
    const SessionContent* own = description->GetContentByName(transport_name);
    const ContentGroup* bundle = description->GetGroupByName(GROUP_TYPE_BUNDLE);
    if (own && own->rejected && bundle && bundle->FirstContentName())
      mid = *bundle->FirstContentName();
    const auto& contents = description->contents();
    for (size_t i = 0; i < contents.size(); ++i) {
      if (contents[i].name == mid) {
        mline_index = static_cast<int>(i);
        break;
      }
    }
  }
  if (mline_index < 0) {
    PC_LOG("peer_connection", LS_ERROR)
        << "OnTransportControllerCandidatesGathered: content name "
        << transport_name << " not found";
    return;
  }
  for (const Candidate& candidate : candidates) {
    auto ice = std::make_unique<JsepIceCandidate>(mid, mline_index, candidate);
    sdp_handler_->AddLocalCandidate(ice.get());
    if (IsClosed())
      continue;
    NoteUsageEvent(static_cast<uint32_t>(UsageEvent::kCandidateCollected));
    const rtc::IPAddress ip = candidate.address().ipaddr();
    if (candidate.type() == LOCAL_PORT_TYPE &&
        (rtc::IPIsPrivate(ip) || rtc::IPIsLinkLocal(ip) ||
         rtc::IPIsLoopback(ip))) {
      NoteUsageEvent(
          static_cast<uint32_t>(UsageEvent::kPrivateCandidateCollected));
    }
    if (observer_)
      observer_->OnCandidateGathered(ice.get());
  }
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
  if (sdp_handler_)
    sdp_handler_->RemoveLocalCandidates(candidates);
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
      [this, p2p] { media_engine_->SetP2PConnected(p2p); });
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
  if (rtp_transports_.count(mid)) {
    // A replacement: every track the mid serves moves to the new transport.
    std::vector<const TrackInfo*> served;
    if (sdp_handler_) {
      if (IsUnifiedPlan()) {
        for (bool video : {true, false}) {
          for (const auto* list : {&sdp_handler_->local_track_infos(video),
                                   &sdp_handler_->remote_track_infos(video)}) {
            for (const TrackInfo& info : *list) {
              if (info.mid == mid)
                served.push_back(&info);
            }
          }
        }
      } else {
        if (mid != "video" && mid != "audio") {
          PC_LOG("peer_connection", LS_WARNING)
              << "OnTransportChanged"
              << ": "
              << "mid:" << mid
              << " is illegal when update rtp_transport:" << rtp_transport;
          return true;
        }
        const bool video = mid == "video";
        for (const auto* list : {&sdp_handler_->local_track_infos(video),
                                 &sdp_handler_->remote_track_infos(video)}) {
          for (const TrackInfo& info : *list)
            served.push_back(&info);
        }
      }
    }
    if (media_engine_) {
      for (const TrackInfo* info : served) {
        media_engine_->UpdateTrackRtpTransport(info->track_id, info->kind,
                                               rtp_transport);
      }
    }
  }
  rtp_transports_[mid] = rtp_transport;
  return true;
}

bool NBRPeerConnection::OnPacketReceived(const uint8_t* data,
                                         uint64_t len,
                                         const std::string& mid) {
  if (media_engine_ && !packet_mids_.count(mid)) {
    // The first packet of a mid tells its receive tracks that the transport
    // carries media.
    const bool prepared = factory_context_->worker_thread()->Invoke<bool>(
        npc::Here("OnPacketReceived"),
        [this, &mid] { return media_engine_->PrepareTracksOfMid(mid); });
    if (!prepared)
      return false;
    packet_mids_.insert(mid);
  }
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

// Media-engine tracks of the handler's records (worker thread).

bool NBRPeerConnection::AddNBRTrack_w(TrackInfo* info,
                                      const MediaDescription* media,
                                      const StreamParams& stream) {
  const std::string first_stream =
      stream.stream_ids().empty() ? std::string() : stream.stream_ids()[0];
  PC_LOG("peer_connection", LS_INFO)
      << "AddNBRTrack_w stream id: " << first_stream
      << ", is_screen: " << info->is_screen << ", type: " << info->kind;
  info->session_id = session_id_;
  if (!media_engine_ || !media)
    return false;
  if (transport_controller_)
    transport_controller_->SetTransportsEnabled(false);
  nbr::NBRTrackInfo engine_info;
  engine_info.connection_id = session_id_;
  engine_info.stream_id = info->stream_id;
  engine_info.sender_id = info->sender_id;
  engine_info.transport_name = info->mid;
  engine_info.ssrc = info->ssrc;
  engine_info.is_screen = info->is_screen;
  engine_info.type = info->kind;
  auto description = std::make_shared<nbr::NBRTrackMediaDescription>();
  description->name = info->mid;
  description->media_type = media->Type();
  description->stream_params = stream;
  description->header_extensions = media->rtp_header_extensions;
  if (const AudioMediaDescription* audio = media->ToAudio())
    description->audio_codecs = audio->codecs;
  if (const VideoMediaDescription* video = media->ToVideo())
    description->video_codecs = video->codecs;
  RtpTransport* rtp_transport =
      transport_controller_ ? transport_controller_->GetRtpTransport(info->mid)
                            : nullptr;
  auto find_sender = [this](const std::string& id) -> RtpSenderInternal* {
    for (RtpTransceiver* transceiver :
         rtp_manager_->ListTransceiversInternal()) {
      for (const auto& entry : transceiver->senders()) {
        if (entry.internal->id() == id)
          return entry.internal.get();
      }
    }
    return nullptr;
  };
  bool added = false;
  bool sender_missing = false;
  switch (info->kind) {
    case kRemoteAudioTrack: {
      nbr::AudioRecvTrackParams params;
      params.rtp_transport = rtp_transport;
      if (!first_stream.empty()) {
        for (const TrackInfo& video : sdp_handler_->remote_track_infos(true)) {
          if (video.stream_id == first_stream) {
            params.avsync_partner = static_cast<int32_t>(video.track_id);
            break;
          }
        }
      }
      added =
          media_engine_->AddAudioRecvTrack(engine_info, params, description);
      break;
    }
    case kLocalVideoTrack: {
      RtpSenderInternal* sender = find_sender(stream.id);
      if (!sender) {
        sender_missing = true;
        break;
      }
      nbr::VideoSendTrackParams params;
      params.rtp_transport = rtp_transport;
      // One encoding per media SSRC (the "SIM" group's, else the first
      // one); an RTX or FEC partner of a media SSRC is no layer of its own.
      std::vector<uint32_t> media_ssrcs;
      for (const SsrcGroup& group : stream.ssrc_groups) {
        if (group.semantics == kSimSsrcGroupSemantics)
          media_ssrcs = group.ssrcs;
      }
      if (media_ssrcs.empty() && !stream.ssrcs.empty())
        media_ssrcs.push_back(stream.first_ssrc());
      for (uint32_t ssrc : media_ssrcs) {
        RtpEncodingParameters encoding;
        encoding.ssrc = ssrc;
        uint32_t rtx_ssrc = 0;
        if (stream.FindSecondarySsrc(kFidSsrcGroupSemantics, ssrc, &rtx_ssrc))
          encoding.rtx = RtpRtxParameters(rtx_ssrc);
        params.encodings.push_back(encoding);
      }
      if (sender->FillSendTrackParams(&params)) {
        added = media_engine_->AddVideoSendTrack(engine_info, params,
                                                 description) != nullptr;
      }
      break;
    }
    case kRemoteVideoTrack: {
      nbr::VideoRecvTrackParams params;
      params.rtp_transport = rtp_transport;
      params.subscribe_level =
          npc::SubscribeLevel(stream_subscribe_types_, info->stream_id);
      if (!first_stream.empty()) {
        for (const TrackInfo& audio : sdp_handler_->remote_track_infos(false)) {
          if (audio.stream_id == first_stream) {
            params.avsync_partner = static_cast<int32_t>(audio.track_id);
            break;
          }
        }
      }
      added =
          media_engine_->AddVideoRecvTrack(engine_info, params, description);
      break;
    }
    case kLocalAudioTrack: {
      RtpSenderInternal* sender = find_sender(stream.id);
      if (!sender) {
        sender_missing = true;
        break;
      }
      nbr::AudioSendTrackParams params;
      params.rtp_transport = rtp_transport;
      if (sender->FillSendTrackParams(&params)) {
        added = media_engine_->AddAudioSendTrack(engine_info, params,
                                                 description) != nullptr;
      }
      break;
    }
    default:
      break;
  }
  if (transport_controller_)
    transport_controller_->SetTransportsEnabled(true);
  if (sender_missing)
    return false;
  if (!added) {
    PC_LOG("peer_connection", LS_ERROR)
        << "failed to add track, track_id: " << engine_info.id
        << ", type: " << info->kind;
    return false;
  }
  info->track_id = engine_info.id;
  return true;
}

void NBRPeerConnection::ConfirmTrackBySdp(uint32_t track_id) {
  if (pending_confirmation_.erase(track_id) == 0)
    return;
  PC_LOG("peer_connection", LS_INFO)
      << "track " << track_id << " is confirmed by sdp"
      << ", number of tracks remaining to be confirmed: "
      << pending_confirmation_.size();
}

bool NBRPeerConnection::KeepTrackAheadOfDescription(const TrackInfo& info) {
  // Only a track created ahead of its description waits for one.
  return pending_confirmation_.count(info.track_id) != 0;
}

// Receive streams ahead of their description.

void NBRPeerConnection::create_receive_stream_n(
    const std::vector<UnknownStreamEntry>& streams) {
  std::vector<UnknownStreamEntry> copy = streams;
  stream_invoker_.AsyncInvoke<void>(
      npc::Here("create_receive_stream_n"), signaling_thread(),
      [this, copy] { create_receive_stream_u(copy); });
}

void NBRPeerConnection::create_receive_stream_u(
    const std::vector<UnknownStreamEntry>& streams) {
  if (!signaling_thread()->IsCurrent()) {
    signaling_thread()->Invoke(
        npc::Here("create_receive_stream_u"),
        [this, &streams] { create_receive_stream_s(streams); });
    return;
  }
  create_receive_stream_s(streams);
}

void NBRPeerConnection::on_packet_active_stream_n(uint32_t ssrc) {
  network_invoker_.AsyncInvoke<void>(
      npc::Here("on_packet_active_stream_n"), signaling_thread(),
      [this, ssrc] { on_packet_active_stream_s(ssrc); });
}

void NBRPeerConnection::create_receive_stream_s(
    const std::vector<UnknownStreamEntry>& streams) {
  if (IsClosed())
    return;
  const SessionDescriptionInterface* local = local_description();
  std::vector<std::string> known_streams;
  for (const auto& stream : sdp_handler_->remote_streams())
    known_streams.push_back(stream->id());
  for (const UnknownStreamEntry& entry : streams) {
    const bool video = entry.media_kind == 2;
    if (entry.media_kind != 1 && !video)
      continue;
    const SessionContent* model = nullptr;
    if (local && local->description()) {
      for (const SessionContent& content : local->description()->contents()) {
        const MediaDescription* media = content.media_description();
        if (media &&
            media->Type() == (video ? MEDIA_TYPE_VIDEO : MEDIA_TYPE_AUDIO)) {
          model = &content;
          break;
        }
      }
    }
    if (!model)
      continue;
    const MediaDescription* model_media = model->media_description();
    // The receive description: the model's extensions and codecs, the
    // feedback the stream asks for, and the stream's own parameters.
    std::vector<CodecFeedbackParam> feedback;
    if (entry.middle_bits_set)
      feedback.emplace_back("transport-cc");
    if (entry.middle_bits_clear)
      feedback.emplace_back("goog-remb");
    std::unique_ptr<MediaDescription> media;
    if (video) {
      auto description = std::make_unique<VideoMediaDescription>();
      for (VideoCodec codec : model_media->ToVideo()->codecs) {
        if (codec.name == "red" || codec.name == "kvfec" ||
            codec.name == "rtx") {
          description->AddCodec(codec);
          continue;
        }
        if (codec.name != "H264" && codec.name != "VexoVC1")
          continue;
        codec.feedback_params.Clear();
        for (const CodecFeedbackParam& param : feedback)
          codec.AddFeedbackParam(param);
        codec.AddFeedbackParam(CodecFeedbackParam("ccm", "fir"));
        codec.AddFeedbackParam(CodecFeedbackParam("nack"));
        codec.AddFeedbackParam(CodecFeedbackParam("nack", "pli"));
        codec.AddFeedbackParam(CodecFeedbackParam("rrtr"));
        codec.AddFeedbackParam(CodecFeedbackParam("sys-feedback"));
        codec.AddFeedbackParam(CodecFeedbackParam("frame-ack"));
        description->AddCodec(codec);
      }
      media = std::move(description);
    } else {
      auto description = std::make_unique<AudioMediaDescription>();
      for (AudioCodec codec : model_media->ToAudio()->codecs) {
        if (codec.name != "red" && codec.name != "kvfec") {
          codec.feedback_params.Clear();
          for (const CodecFeedbackParam& param : feedback)
            codec.AddFeedbackParam(param);
          codec.AddFeedbackParam(CodecFeedbackParam("nack"));
          codec.AddFeedbackParam(CodecFeedbackParam("rrtr"));
        }
        description->AddCodec(codec);
      }
      media = std::move(description);
    }
    media->rtp_header_extensions = model_media->rtp_header_extensions;
    media->rtp_header_extensions_set = true;
    media->kvfec_type = entry.high_bits;
    StreamParams stream;
    stream.ssrcs.push_back(entry.ssrc);
    stream.set_stream_ids({entry.stream_id});
    stream.ssrc_groups.emplace_back(
        "FID", std::vector<uint32_t>{entry.ssrc, entry.fid_ssrc});
    stream.id = entry.stream_id + (video ? "-video" : "-audio");
    media->streams.push_back(stream);

    std::vector<TrackInfo> made;
    const std::string screen_id = sdp_handler_->remote_screen_stream_id();
    factory_context_->worker_thread()->Invoke(
        npc::Here("create_receive_stream_s"), [&] {
          CreateReceiveTrackOnAdvance(video, media.get(), &made, screen_id,
                                      entry.content_type_present);
        });
    std::vector<StreamParams> announced;
    if (media->direction == MD_SENDRECV || media->direction == MD_SENDONLY)
      announced = media->streams;
    sdp_handler_->UpdateRemoteSendersAndStreams(made, {}, announced);
  }
  for (const auto& stream : sdp_handler_->remote_streams()) {
    bool known = false;
    for (const std::string& id : known_streams)
      known = known || id == stream->id();
    if (!known && observer_)
      observer_->OnStreamAdded(stream);
  }
}

void NBRPeerConnection::CreateReceiveTrackOnAdvance(
    bool video,
    const MediaDescription* media,
    std::vector<TrackInfo>* made,
    const std::string& screen_stream_id,
    bool screen) {
  if ((media->direction != MD_SENDRECV && media->direction != MD_SENDONLY) ||
      media->streams.empty())
    return;
  const StreamParams& stream = media->streams[0];
  TrackInfo info;
  info.stream_id = stream.stream_ids().empty() ? std::string("default")
                                               : stream.stream_ids()[0];
  info.ssrc = stream.first_ssrc();
  info.sender_id = stream.id;
  for (const TrackInfo& existing : sdp_handler_->remote_track_infos(video)) {
    if (existing.stream_id == info.stream_id &&
        existing.sender_id == info.sender_id)
      return;
  }
  if (pending_confirmation_.size() >= kMaxPendingConfirmation)
    return;
  info.mid = video ? "video" : "audio";
  info.is_screen = info.stream_id == screen_stream_id || screen;
  info.kind = video ? kRemoteVideoTrack : kRemoteAudioTrack;
  if (!AddNBRTrack_w(&info, media, stream))
    return;
  made->push_back(info);
  pending_confirmation_.insert(info.track_id);
  PC_LOG("peer_connection", LS_INFO)
      << "CreateReceiveTrackOnAdvance track_id: " << info.track_id
      << ", stream_id: " << info.stream_id << ", sender_id: " << info.sender_id
      << ", number of tracks remaining to be confirmed: "
      << pending_confirmation_.size();
  signaling_thread()->PostDelayed(
      npc::Here("CreateReceiveTrackOnAdvance"), kConfirmationTimeoutMs, this,
      kMsgConfirmationTimeout,
      new npc::TimeoutMessage(std::make_pair(video, info.track_id)));
}

void NBRPeerConnection::destory_packet_trigger_stream_u(bool video,
                                                        uint32_t track_id) {
  if (!signaling_thread()->IsCurrent()) {
    signaling_thread()->Invoke(
        npc::Here("destory_packet_trigger_stream_u"), [this, video, track_id] {
          destory_packet_trigger_stream_u(video, track_id);
        });
    return;
  }
  if (IsClosed())
    return;
  std::vector<TrackInfo> removed;
  factory_context_->worker_thread()->Invoke(
      npc::Here("destory_packet_trigger_stream_u"), [&] {
        if (!pending_confirmation_.count(track_id))
          return;
        for (const TrackInfo& info : sdp_handler_->remote_track_infos(video)) {
          if (info.track_id != track_id)
            continue;
          removed.push_back(info);
          if (media_engine_)
            media_engine_->RemoveTrack(info.track_id, info.kind);
          pending_confirmation_.erase(track_id);
          PC_LOG("peer_connection", LS_INFO)
              << "confirm timeout for track: " << track_id
              << ", sender id: " << info.sender_id
              << ". number of tracks remaining to be confirmed: "
              << pending_confirmation_.size();
          break;
        }
      });
  for (const TrackInfo& info : removed) {
    rtc::scoped_refptr<MediaStreamInterface> stream;
    for (const auto& candidate : sdp_handler_->remote_streams()) {
      if (candidate->id() == info.stream_id)
        stream = candidate;
    }
    sdp_handler_->RemoveTrackInfo(info);
    RtpTransmissionManager::TrackInfo manager_info;
    manager_info.track_number = info.track_id;
    manager_info.stream_id = info.stream_id;
    manager_info.sender_id = info.sender_id;
    manager_info.kind = static_cast<uint32_t>(info.kind);
    rtp_manager_->OnRemoteSenderRemoved(manager_info, stream.get());
  }
}

void NBRPeerConnection::on_packet_active_stream_s(uint32_t ssrc) {
  if (IsClosed())
    return;
  for (const TrackInfo& info : sdp_handler_->remote_track_infos(true)) {
    if (info.ssrc != ssrc)
      continue;
    const uint32_t track_id = info.track_id;
    factory_context_->worker_thread()->Invoke(
        npc::Here("on_packet_active_stream_s"), [this, track_id] {
          if (media_engine_)
            media_engine_->RemoveFromPendingTrack(track_id, false);
        });
    return;
  }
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
  if (sdp_handler_)
    sdp_handler_->Close();
  closed_ = true;
  NoteUsageEvent(static_cast<uint32_t>(UsageEvent::kCloseCalled));
  StopTransceivers();
  if (stats_collector_)
    stats_collector_->WaitForPendingRequest();
  if (sdp_handler_) {
    // Every media-engine track of the four lists goes, then the records.
    factory_context_->worker_thread()->Invoke(npc::Here("Close"), [this] {
      if (!media_engine_)
        return;
      for (bool remote : {false, true}) {
        for (bool video : {false, true}) {
          auto& list = remote ? sdp_handler_->remote_track_infos(video)
                              : sdp_handler_->local_track_infos(video);
          for (const TrackInfo& info : list)
            media_engine_->RemoveTrack(info.track_id, info.kind);
        }
      }
    });
    sdp_handler_->ClearTrackInfos();
    sdp_handler_->DestroyAllChannels();
  }
  network_invoker_.Clear();
  stream_invoker_.Clear();
  ClearPacketMessages();
  // The SCTP association goes before the DTLS transport it runs over; its
  // channels close.
  if (data_channel_controller_)
    data_channel_controller_->DestroyDataChannelTransport();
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
  usage_pattern_.Report(observer_);
  observer_ = nullptr;
  signaling_thread()->Clear(this);
}

NBRPeerConnection::~NBRPeerConnection() {
  if (sdp_handler_)
    sdp_handler_->PrepareForShutdown();
  StopTransceivers();
  if (stats_collector_) {
    stats_collector_->WaitForPendingRequest();
    stats_collector_ = nullptr;
  }
  if (sdp_handler_) {
    sdp_handler_->DestroyAllChannels();
    PC_LOG("peer_connection", LS_INFO)
        << "Session: " << session_id_ << " is destroyed.";
  }
  // The handler's description factory may still post results for pending
  // creations; the queue is cleared of them below.
  sdp_handler_.reset();
  data_channel_controller_.reset();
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
