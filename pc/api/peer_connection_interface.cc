#include "pc/api/peer_connection_interface.h"

#include <utility>

#include "base/rtc/pc_log.h"
#include "pc/media_stream/stream_collection.h"
#include "pc/sdp/webrtc_session_description_factory.h"

namespace vexo {

RTCConfiguration::RTCConfiguration() = default;
RTCConfiguration::RTCConfiguration(const RTCConfiguration&) = default;
RTCConfiguration& RTCConfiguration::operator=(const RTCConfiguration&) =
    default;
RTCConfiguration::~RTCConfiguration() = default;

bool RTCConfiguration::operator==(const RTCConfiguration& o) const {
  return servers == o.servers && type == o.type &&
         bundle_mode == o.bundle_mode && rtcp_mux_mode == o.rtcp_mux_mode &&
         certificates == o.certificates &&
         candidate_pool_size == o.candidate_pool_size &&
         ipv6_disabled == o.ipv6_disabled &&
         ipv6_on_wifi_disabled == o.ipv6_on_wifi_disabled &&
         ipv6_network_limit == o.ipv6_network_limit &&
         link_local_disabled == o.link_local_disabled &&
         use_rtp_data_channel == o.use_rtp_data_channel &&
         reserved_12 == o.reserved_12 && reserved_13 == o.reserved_13 &&
         enable_dtls_srtp == o.enable_dtls_srtp &&
         tcp_candidates_mode == o.tcp_candidates_mode &&
         high_cost_network_gathering == o.high_cost_network_gathering &&
         reserved_17 == o.reserved_17 && reserved_18 == o.reserved_18 &&
         reserved_19 == o.reserved_19 && reserved_20 == o.reserved_20 &&
         ice_receiving_timeout == o.ice_receiving_timeout &&
         backup_connection_ping_interval == o.backup_connection_ping_interval &&
         continual_gathering_policy == o.continual_gathering_policy &&
         ping_most_likely_connection == o.ping_most_likely_connection &&
         reserved_25 == o.reserved_25 && reserved_26 == o.reserved_26 &&
         reserved_27 == o.reserved_27 && reserved_28 == o.reserved_28 &&
         reserved_29 == o.reserved_29 && reserved_30 == o.reserved_30 &&
         reserved_31 == o.reserved_31 && reserved_32 == o.reserved_32 &&
         prune_turn_ports == o.prune_turn_ports &&
         presume_writable_when_fully_relayed ==
             o.presume_writable_when_fully_relayed &&
         reserved_35 == o.reserved_35 && reserved_36 == o.reserved_36 &&
         ping_interval_strong == o.ping_interval_strong &&
         ping_interval_weak == o.ping_interval_weak &&
         ping_interval_floor == o.ping_interval_floor &&
         unwritable_after == o.unwritable_after &&
         unwritable_check_count == o.unwritable_check_count &&
         inactive_timeout == o.inactive_timeout &&
         media_silence_timeout == o.media_silence_timeout &&
         socket_recv_buffer == o.socket_recv_buffer &&
         socket_send_buffer == o.socket_send_buffer &&
         stun_keepalive_interval == o.stun_keepalive_interval &&
         renominate_when_prflx_change == o.renominate_when_prflx_change &&
         stable_writable_connection_ping_interval ==
             o.stable_writable_connection_ping_interval &&
         weak_or_stabilizing_writable_connection_ping_interval ==
             o.weak_or_stabilizing_writable_connection_ping_interval &&
         ice_regather_interval_range == o.ice_regather_interval_range &&
         turn_message_hook == o.turn_message_hook &&
         preferred_network_kind == o.preferred_network_kind &&
         reserved_54 == o.reserved_54 &&
         active_reset_srtp_params == o.active_reset_srtp_params &&
         media_transport == o.media_transport &&
         media_transport_for_data_channels ==
             o.media_transport_for_data_channels &&
         crypto_options == o.crypto_options && reserved_59 == o.reserved_59 &&
         unreliable_as_writable == o.unreliable_as_writable &&
         reserved_61 == o.reserved_61 && reserved_62 == o.reserved_62 &&
         reserved_63 == o.reserved_63 && transport_tag == o.transport_tag &&
         proxy.type == o.proxy.type && proxy.address == o.proxy.address &&
         proxy.autoconfig_url == o.proxy.autoconfig_url &&
         proxy.autodetect == o.proxy.autodetect &&
         proxy.bypass_list == o.proxy.bypass_list &&
         proxy.username == o.proxy.username &&
         nat64_translation == o.nat64_translation &&
         reserved_67 == o.reserved_67 && reserved_68 == o.reserved_68 &&
         nat64_prefix == o.nat64_prefix && reserved_70 == o.reserved_70 &&
         sdp_semantics == o.sdp_semantics;
}

RTCError ValidateConfiguration(const RTCConfiguration& config) {
  if (config.ice_regather_interval_range &&
      config.continual_gathering_policy == 0) {
    RTCError error(RTCErrorType::INVALID_PARAMETER,
                   "ice_regather_interval_range specified but continual "
                   "gathering policy is GATHER_ONCE");
    PC_LOG("peer_connection", LS_ERROR)
        << "Invalid configuration: " << error.message();
    return error;
  }
  return RTCError::OK();
}

PeerConnectionDependencies::PeerConnectionDependencies(
    PeerConnectionObserver* observer)
    : observer(observer) {}
PeerConnectionDependencies::PeerConnectionDependencies(
    PeerConnectionDependencies&&) = default;
PeerConnectionDependencies& PeerConnectionDependencies::operator=(
    PeerConnectionDependencies&&) = default;

PeerConnectionDependencies::~PeerConnectionDependencies() {
  tls_cert_verifier.reset();
  certificate_maker.reset();
  address_resolver_factory.reset();
  allocator.reset();
}

RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>>
PeerConnectionInterface::AddTrack(
    rtc::scoped_refptr<MediaStreamTrackInterface> /*track*/,
    const std::vector<std::string>& /*stream_ids*/) {
  return RTCError(RTCErrorType::UNSUPPORTED_OPERATION, "Not implemented");
}

bool PeerConnectionInterface::RemoveTrack(RtpSenderInterface* sender) {
  return RemoveTrackNew(sender).ok();
}

RTCError PeerConnectionInterface::RemoveTrackNew(
    RtpSenderInterface* /*sender*/) {
  return RTCError(RTCErrorType::UNSUPPORTED_OPERATION, "Not implemented");
}

RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
PeerConnectionInterface::AddTransceiver(
    rtc::scoped_refptr<MediaStreamTrackInterface> /*track*/) {
  return RTCError(RTCErrorType::INTERNAL_ERROR, "not implemented");
}

RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
PeerConnectionInterface::AddTransceiver(
    rtc::scoped_refptr<MediaStreamTrackInterface> /*track*/,
    const RtpTransceiverInit& /*init*/) {
  return RTCError(RTCErrorType::INTERNAL_ERROR, "not implemented");
}

RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
PeerConnectionInterface::AddTransceiver(MediaType /*media_type*/) {
  return RTCError(RTCErrorType::INTERNAL_ERROR, "not implemented");
}

RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
PeerConnectionInterface::AddTransceiver(MediaType /*media_type*/,
                                        const RtpTransceiverInit& /*init*/) {
  return RTCError(RTCErrorType::INTERNAL_ERROR, "not implemented");
}

void PeerConnectionInterface::SetRemoteDescription(
    SetSessionDescriptionObserver* /*observer*/,
    SessionDescriptionInterface* desc,
    const std::string& /*text*/) {
  delete desc;
}

void PeerConnectionInterface::CreateOffer(
    CreateSessionDescriptionObserver* observer,
    const OfferAnswerOptions& /*options*/) {
  if (observer)
    observer->OnFailure(std::string("Not implemented"));
}

void PeerConnectionInterface::CreateAnswer(
    CreateSessionDescriptionObserver* observer,
    const OfferAnswerOptions& /*options*/) {
  if (observer)
    observer->OnFailure(std::string("Not implemented"));
}

void PeerConnectionInterface::SetLocalDescription(
    SetSessionDescriptionObserver* observer,
    SessionDescriptionInterface* desc) {
  delete desc;
  if (observer)
    observer->OnFailure(std::string("Not implemented"));
}

RTCErrorOr<rtc::scoped_refptr<RtpSenderInterface>>
PeerConnectionInterface::AddTrack(
    rtc::scoped_refptr<MediaStreamTrackInterface> track,
    const SendTrackInit& /*init*/,
    const std::vector<std::string>& stream_ids) {
  return AddTrack(std::move(track), stream_ids);
}

rtc::scoped_refptr<StreamCollectionInterface>
PeerConnectionInterface::local_streams() {
  return nullptr;
}

rtc::scoped_refptr<StreamCollectionInterface>
PeerConnectionInterface::remote_streams() {
  return nullptr;
}

RTCError PeerConnectionInterface::SetBitrateRange(
    std::optional<int> min_bitrate_bps,
    std::optional<int> start_bitrate_bps,
    std::optional<int> max_bitrate_bps) {
  BitrateSettings settings;
  settings.min_bitrate_bps = min_bitrate_bps;
  settings.start_bitrate_bps = start_bitrate_bps;
  settings.max_bitrate_bps = max_bitrate_bps;
  return SetBitrate(settings);
}

RTCError PeerConnectionInterface::SetBitrate(const BitrateSettings& bitrate) {
  BitrateParameters parameters;
  parameters.min_bitrate_bps = bitrate.min_bitrate_bps;
  parameters.current_bitrate_bps = bitrate.start_bitrate_bps;
  parameters.max_bitrate_bps = bitrate.max_bitrate_bps;
  return SetBitrate(parameters);
}

RTCError PeerConnectionInterface::SetBitrate(
    const BitrateParameters& /*bitrate*/) {
  return RTCError(RTCErrorType::UNSUPPORTED_OPERATION, "Not implemented");
}

}  // namespace vexo
