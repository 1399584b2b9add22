#include "pc/transport/jsep_transport_controller.h"

#include <algorithm>
#include <utility>

#include "base/rtc/base64.h"
#include "base/rtc/helpers.h"
#include "base/rtc/key_derivation.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "media_engine/session/rtp_extension.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/dtls_srtp/pass_through_dtls_transport.h"
#include "pc/ice/p2p_transport_channel.h"
#include "pc/transport/jsep_transport_layers.h"
#include "pc/transport/pre_ice_transport_provider.h"

namespace vexo {
namespace jsep_transport_controller_internal {

constexpr char kLogSource[] = "jsep_transport_controller";
constexpr int kRtpComponent = 1;
constexpr int kRtcpComponent = 2;
constexpr size_t kMediaTransportKeySize = 32;
constexpr char kMediaTransportLabel[] = "MediaTransportLabel";

bool IsBundleGroup(const ContentGroup* group) {
  return group && group->FirstContentName();
}

const MediaDescription* MediaOf(const SessionContent& content) {
  return content.media_description();
}

bool HasSdesCryptos(const SessionContent& content) {
  const MediaDescription* media = MediaOf(content);
  return media && !media->cryptos.empty();
}

// Decodes "inline:<base64 key||salt>[|...]" into the key and salt of
// `suite`; false when the text or its length does not fit the suite.
bool DecodeSdesKey(const CryptoParams& crypto, rtc::ZeroOnFreeBuffer* out) {
  static const char kInline[] = "inline:";
  const int suite = rtc::SrtpCryptoSuiteFromName(crypto.crypto_suite);
  int key_length = 0;
  int salt_length = 0;
  if (!rtc::GetSrtpKeyAndSaltLengths(suite, &key_length, &salt_length))
    return false;
  const std::string& params = crypto.key_params;
  const size_t start = sizeof(kInline) - 1;
  if (params.compare(0, start, kInline) != 0)
    return false;
  // Decoded straight from the attribute, so that no copy of the key text
  // is left behind unwiped.
  const size_t end = std::min(params.find('|', start), params.size());
  std::vector<unsigned char> decoded;
  // Large enough from the start: no growth leaves key octets in freed
  // memory.
  decoded.reserve(end - start);
  const bool ok = rtc::Base64::DecodeFromArray(
      params.data() + start, end - start,
      rtc::Base64::DO_PARSE_STRICT | rtc::Base64::DO_PAD_ANY, &decoded,
      nullptr);
  const size_t expected = static_cast<size_t>(key_length + salt_length);
  const bool fits = ok && decoded.size() == expected;
  if (fits) {
    *out = rtc::ZeroOnFreeBuffer(expected);
    std::copy(decoded.begin(), decoded.end(), out->data());
  }
  std::fill(decoded.begin(), decoded.end(), 0);
  return fits;
}

}  // namespace jsep_transport_controller_internal

namespace jci = jsep_transport_controller_internal;

AggregateStates ComputeAggregateStates(
    const std::vector<ComponentStates>& components,
    const std::vector<int32_t>& media_transport_states) {
  const bool any = !components.empty();
  bool all_connected = any;
  bool all_completed = any;
  bool all_done_gathering = any;
  bool any_gathering = false;
  bool any_failed = false;
  int ice_counts[7] = {0, 0, 0, 0, 0, 0, 0};
  int dtls_counts[5] = {0, 0, 0, 0, 0};
  for (const ComponentStates& c : components) {
    any_failed = any_failed || c.channel_state == kIceTransportFailed ||
                 c.dtls_state == kDtlsFailed;
    all_connected = all_connected && c.strong_writable;
    all_completed = all_completed && c.strong_writable &&
                    c.channel_state == kIceTransportCompleted &&
                    c.ice_role == ICEROLE_CONTROLLING &&
                    c.gathering_state == kIceGatheringComplete;
    any_gathering = any_gathering || c.gathering_state != kIceGatheringNew;
    all_done_gathering =
        all_done_gathering && c.gathering_state == kIceGatheringComplete;
    if (c.dtls_state >= 0 && c.dtls_state < 5)
      ++dtls_counts[c.dtls_state];
    if (c.standard_ice_state >= 0 && c.standard_ice_state < 7)
      ++ice_counts[c.standard_ice_state];
  }
  for (int32_t state : media_transport_states) {
    // Media transport states: pending 0, writable 1, closed 2.
    any_failed = any_failed || state == 2;
    all_completed = all_completed && state == 1;
    all_connected = all_connected && state == 1;
  }

  AggregateStates out;
  if (any_failed)
    out.ice_connection_state = kAggregateIceFailed;
  else if (all_completed)
    out.ice_connection_state = kAggregateIceCompleted;
  else if (all_connected)
    out.ice_connection_state = kAggregateIceConnected;
  else
    out.ice_connection_state = kAggregateIceConnecting;

  const int n = static_cast<int>(components.size());
  if (ice_counts[kStandardIceConnectionFailed] > 0)
    out.standard_ice_connection_state = kStandardIceConnectionFailed;
  else if (ice_counts[kStandardIceConnectionDisconnected] > 0)
    out.standard_ice_connection_state = kStandardIceConnectionDisconnected;
  else if (ice_counts[kStandardIceConnectionNew] +
               ice_counts[kStandardIceConnectionClosed] ==
           n)
    out.standard_ice_connection_state = kStandardIceConnectionNew;
  else if (ice_counts[kStandardIceConnectionNew] +
               ice_counts[kStandardIceConnectionChecking] >
           0)
    out.standard_ice_connection_state = kStandardIceConnectionChecking;
  else if (ice_counts[kStandardIceConnectionCompleted] +
               ice_counts[kStandardIceConnectionClosed] ==
           n)
    out.standard_ice_connection_state = kStandardIceConnectionCompleted;
  else if (ice_counts[kStandardIceConnectionConnected] +
               ice_counts[kStandardIceConnectionCompleted] +
               ice_counts[kStandardIceConnectionClosed] ==
           n)
    out.standard_ice_connection_state = kStandardIceConnectionConnected;
  else
    out.standard_ice_connection_state = kStandardIceConnectionNew;

  const int t = 2 * n;
  const int failed =
      ice_counts[kStandardIceConnectionFailed] + dtls_counts[kDtlsFailed];
  const int closed =
      ice_counts[kStandardIceConnectionClosed] + dtls_counts[kDtlsClosed];
  const int fresh =
      ice_counts[kStandardIceConnectionNew] + dtls_counts[kDtlsNew];
  const int connected =
      ice_counts[kStandardIceConnectionConnected] + dtls_counts[kDtlsConnected];
  if (failed > 0)
    out.peer_connection_state = kPeerConnectionFailed;
  else if (ice_counts[kStandardIceConnectionDisconnected] > 0)
    out.peer_connection_state = kPeerConnectionDisconnected;
  else if (fresh + closed == t)
    out.peer_connection_state = kPeerConnectionNew;
  else if (fresh + dtls_counts[kDtlsConnecting] +
               ice_counts[kStandardIceConnectionChecking] >
           0)
    out.peer_connection_state = kPeerConnectionConnecting;
  else if (connected + ice_counts[kStandardIceConnectionCompleted] + closed ==
           t)
    out.peer_connection_state = kPeerConnectionConnected;
  else
    out.peer_connection_state = kPeerConnectionNew;

  if (all_done_gathering)
    out.gathering_state = kIceGatheringComplete;
  else if (any_gathering)
    out.gathering_state = kIceGatheringGathering;
  else
    out.gathering_state = kIceGatheringNew;
  return out;
}

JsepTransportController::JsepTransportController(
    rtc::Thread* signaling_thread,
    rtc::Thread* network_thread,
    PortAllocator* port_allocator,
    AsyncResolverFactory* async_resolver_factory,
    const Config& config)
    : signaling_thread_(signaling_thread),
      network_thread_(network_thread),
      port_allocator_(port_allocator),
      async_resolver_factory_(async_resolver_factory),
      config_(config),
      ice_tiebreaker_(rtc::CreateRandomId64()) {}

JsepTransportController::~JsepTransportController() {
  network_thread_->Invoke<void>(RTC_FROM_HERE,
                                [this] { DestroyAllTransports_n(); });
  invoker_.Clear();
  certificate_ = nullptr;
  bundle_group_.reset();
}

RTCError JsepTransportController::SetLocalDescription(
    SdpType type,
    const SessionDescription* description) {
  if (!network_thread_->IsCurrent()) {
    return network_thread_->Invoke<RTCError>(
        RTC_FROM_HERE, [&] { return SetLocalDescription(type, description); });
  }
  if (!config_.pre_ice_transport_provider && !initial_offerer_) {
    initial_offerer_ = type == SdpType::kOffer;
    ice_role_ = *initial_offerer_ ? ICEROLE_CONTROLLING : ICEROLE_CONTROLLED;
    SetIceRoleOnAll(ice_role_);
  }
  return ApplyDescription_n(true, type, description);
}

RTCError JsepTransportController::SetRemoteDescription(
    SdpType type,
    const SessionDescription* description) {
  if (!network_thread_->IsCurrent()) {
    return network_thread_->Invoke<RTCError>(
        RTC_FROM_HERE, [&] { return SetRemoteDescription(type, description); });
  }
  return ApplyDescription_n(false, type, description);
}

RTCError JsepTransportController::ApplyDescription_n(
    bool local,
    SdpType type,
    const SessionDescription* description) {
  if (!description) {
    return RTCError(RTCErrorType::INVALID_PARAMETER, "No session description.");
  }
  if (local)
    local_desc_ = description;
  else
    remote_desc_ = description;

  const std::optional<std::string> previous_tag =
      jci::IsBundleGroup(bundle_group_ ? &*bundle_group_ : nullptr)
          ? std::optional<std::string>(*bundle_group_->FirstContentName())
          : std::nullopt;
  RTCError error = ValidateAndMaybeUpdateBundleGroup(local, type, description);
  if (!error.ok())
    return error;
  error = MoveTransportToNewBundleTag(previous_tag, local, type, description);
  if (!error.ok())
    return error;

  std::vector<int> merged_encrypted_extension_ids;
  if (bundle_group_) {
    for (const SessionContent& content : description->contents()) {
      if (!bundle_group_->HasContentName(content.name))
        continue;
      for (int id : GetEncryptedHeaderExtensionIds(content)) {
        if (std::find(merged_encrypted_extension_ids.begin(),
                      merged_encrypted_extension_ids.end(),
                      id) == merged_encrypted_extension_ids.end()) {
          merged_encrypted_extension_ids.push_back(id);
        }
      }
    }
  }

  for (const SessionContent& content : description->contents()) {
    if (content.rejected)
      continue;
    if (bundle_group_ && bundle_group_->HasContentName(content.name) &&
        *bundle_group_->FirstContentName() != content.name) {
      continue;
    }
    error = MaybeCreateJsepTransport(local, content);
    if (!error.ok())
      return error;
  }

  const std::vector<SessionContent>& contents = description->contents();
  const std::vector<ContentTransport>& infos = description->transports();
  for (size_t i = 0; i < contents.size(); ++i) {
    const SessionContent& content = contents[i];
    if (content.rejected) {
      HandleRejectedContent(content);
      continue;
    }
    if (bundle_group_ && bundle_group_->HasContentName(content.name) &&
        *bundle_group_->FirstContentName() != content.name) {
      if (!HandleBundledContent(content)) {
        return RTCError(RTCErrorType::INVALID_PARAMETER,
                        "Failed to process the bundled m= section.");
      }
      continue;
    }
    const MediaDescription* media = jci::MediaOf(content);
    const bool is_rtp = content.protocol == CONTENT_PROTOCOL_RTP;
    if (config_.rtcp_mux_policy == kRtcpMuxPolicyRequire && is_rtp &&
        !(media && media->rtcp_mux)) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "The m= section:" + content.name +
                          " is invalid. RTCP-MUX is not enabled when it is "
                          "required.");
    }
    const std::vector<int> extension_ids =
        bundle_group_ && *bundle_group_->FirstContentName() == content.name
            ? merged_encrypted_extension_ids
            : GetEncryptedHeaderExtensionIds(content);
    const int abs_send_time_id = GetRtpAbsSendTimeHeaderExtensionId(content);
    JsepTransport* transport = GetJsepTransportForMid(content.name);
    if (!transport || i >= infos.size()) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Failed to apply the description for " + content.name +
                          ": no transport.");
    }
    const TransportDescription& transport_info = infos[i].description;
    if (!config_.pre_ice_transport_provider) {
      ice_role_ = DetermineIceRole(transport, transport_info, type, local);
      SetIceRoleOnAll(ice_role_);
    }
    JsepTransportDescription jsep_description(
        content.protocol == CONTENT_PROTOCOL_SCTP || (media && media->rtcp_mux),
        media ? media->cryptos : std::vector<CryptoParams>(), extension_ids,
        abs_send_time_id, transport_info);
    error = local ? transport->SetLocalTransportParams(jsep_description, type)
                  : transport->SetRemoteTransportParams(jsep_description, type);
    if (!error.ok()) {
      PC_LOG(jci::kLogSource, LS_ERROR)
          << "Failed to apply the description for " << content.name << ": "
          << error.message() << " (INVALID_PARAMETER)";
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Failed to apply the description for " + content.name +
                          ": " + error.message());
    }
  }
  return RTCError::OK();
}

RTCError JsepTransportController::ValidateAndMaybeUpdateBundleGroup(
    bool local,
    SdpType type,
    const SessionDescription* description) {
  const ContentGroup* new_group =
      description->GetGroupByName(GROUP_TYPE_BUNDLE);
  if (new_group) {
    for (const std::string& name : new_group->content_names()) {
      if (!description->GetContentByName(name)) {
        return RTCError(RTCErrorType::INVALID_PARAMETER,
                        "The BUNDLE group contains MID:" + name +
                            " matching no m= section.");
      }
    }
  }

  if (type == SdpType::kAnswer) {
    const SessionDescription* other = local ? remote_desc_ : local_desc_;
    const ContentGroup* offered_group =
        other ? other->GetGroupByName(GROUP_TYPE_BUNDLE) : nullptr;
    if (new_group) {
      for (const std::string& name : new_group->content_names()) {
        if (!offered_group || !offered_group->HasContentName(name)) {
          return RTCError(RTCErrorType::INVALID_PARAMETER,
                          "The BUNDLE group in answer contains a MID that was "
                          "not in the offered group.");
        }
      }
    }
    if (bundle_group_) {
      for (const std::string& name : bundle_group_->content_names()) {
        if (new_group && new_group->HasContentName(name))
          continue;
        const SessionContent* content = description->GetContentByName(name);
        if (!content || !content->rejected) {
          return RTCError(RTCErrorType::INVALID_PARAMETER,
                          "Answer cannot remove m= section  " + name +
                              " from already-established BUNDLE group.");
        }
      }
    }
  }

  if (config_.bundle_policy == kBundlePolicyMaxBundle &&
      !description->HasGroup(GROUP_TYPE_BUNDLE)) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "max-bundle is used but no bundle group found.");
  }

  if (config_.bundle_policy == kBundlePolicyMaxBundle ||
      (type == SdpType::kAnswer && local_desc_ && remote_desc_ &&
       local_desc_->HasGroup(GROUP_TYPE_BUNDLE) &&
       remote_desc_->HasGroup(GROUP_TYPE_BUNDLE))) {
    if (new_group)
      bundle_group_.emplace(*new_group);
    else
      bundle_group_.reset();
  }

  if (!jci::IsBundleGroup(bundle_group_ ? &*bundle_group_ : nullptr))
    return RTCError::OK();
  const std::string& tag = *bundle_group_->FirstContentName();
  const SessionContent* tagged = description->GetContentByName(tag);
  if (!tagged) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "An m= section associated with the BUNDLE-tag doesn't "
                    "exist.");
  }
  if (tagged->rejected) {
    for (const std::string& name : bundle_group_->content_names()) {
      // A name without a section here cannot be shown rejected either.
      const SessionContent* content = description->GetContentByName(name);
      if (!content || !content->rejected) {
        return RTCError(RTCErrorType::INVALID_PARAMETER,
                        "The m= section:" + name + " should be rejected.");
      }
    }
  }
  return RTCError::OK();
}

std::vector<int> JsepTransportController::GetEncryptedHeaderExtensionIds(
    const SessionContent& content) const {
  std::vector<int> ids;
  const MediaDescription* media = jci::MediaOf(content);
  if (!config_.crypto_options.encrypted_header_extensions || !media)
    return ids;
  for (const RtpExtension& extension : media->rtp_header_extensions) {
    if (extension.encrypt &&
        std::find(ids.begin(), ids.end(), extension.id) == ids.end()) {
      ids.push_back(extension.id);
    }
  }
  return ids;
}

int JsepTransportController::GetRtpAbsSendTimeHeaderExtensionId(
    const SessionContent& content) const {
  const MediaDescription* media = jci::MediaOf(content);
  if (!config_.enable_external_auth || !media)
    return -1;
  for (const RtpExtension& extension : media->rtp_header_extensions) {
    if (extension.uri == RtpExtension::kAbsSendTimeUri)
      return extension.id;
  }
  return -1;
}

RTCError JsepTransportController::MoveTransportToNewBundleTag(
    const std::optional<std::string>& previous_tag,
    bool local,
    SdpType type,
    const SessionDescription* description) {
  // An answer that rejects the section the bundle was tagged with tags the
  // next section it takes: the transport the offer set up (ICE, DTLS and the
  // offer's RTCP mux state) carries the bundle on under the new tag, and the
  // rejected section's removal no longer destroys it.
  if (!previous_tag ||
      !jci::IsBundleGroup(bundle_group_ ? &*bundle_group_ : nullptr))
    return RTCError::OK();
  const std::string tag = *bundle_group_->FirstContentName();
  const SessionContent* old_content =
      description->GetContentByName(*previous_tag);
  if (tag == *previous_tag || !old_content || !old_content->rejected ||
      jsep_transports_by_name_.count(tag) ||
      GetJsepTransportForMid(tag) != GetJsepTransportByName(*previous_tag))
    return RTCError::OK();
  auto it = jsep_transports_by_name_.find(*previous_tag);
  if (it == jsep_transports_by_name_.end())
    return RTCError::OK();
  std::unique_ptr<JsepTransport> moved = std::move(it->second);
  jsep_transports_by_name_.erase(it);
  JsepTransport* transport = moved.get();
  jsep_transports_by_name_[tag] = std::move(moved);
  PC_LOG(jci::kLogSource, LS_INFO)
      << "BUNDLE tag " << *previous_tag << " rejected: its transport carries "
      << tag;
  // Answering, the transport took the offer's parameters of the old tag; the
  // peer goes on with those of the new one (its ICE credentials above all).
  if (!local || type != SdpType::kAnswer || !remote_desc_)
    return RTCError::OK();
  const SessionContent* offered = remote_desc_->GetContentByName(tag);
  const ContentTransport* info = remote_desc_->GetTransportByName(tag);
  if (!offered || !info)
    return RTCError::OK();
  const MediaDescription* media = jci::MediaOf(*offered);
  JsepTransportDescription offered_params(
      offered->protocol == CONTENT_PROTOCOL_SCTP || (media && media->rtcp_mux),
      media ? media->cryptos : std::vector<CryptoParams>(),
      GetEncryptedHeaderExtensionIds(*offered),
      GetRtpAbsSendTimeHeaderExtensionId(*offered), info->description);
  return transport->SetRemoteTransportParams(offered_params, SdpType::kOffer);
}

void JsepTransportController::HandleRejectedContent(
    const SessionContent& content) {
  RemoveTransportForMid(content.name);
  if (jci::IsBundleGroup(bundle_group_ ? &*bundle_group_ : nullptr) &&
      *bundle_group_->FirstContentName() == content.name) {
    const std::vector<std::string> names = bundle_group_->content_names();
    for (const std::string& name : names)
      RemoveTransportForMid(name);
    bundle_group_.reset();
  } else if (bundle_group_ && bundle_group_->HasContentName(content.name)) {
    bundle_group_->RemoveContentName(content.name);
    if (!bundle_group_->FirstContentName())
      bundle_group_.reset();
  }
  MaybeDestroyJsepTransport(content.name);
}

bool JsepTransportController::HandleBundledContent(
    const SessionContent& content) {
  JsepTransport* transport =
      GetJsepTransportByName(*bundle_group_->FirstContentName());
  if (!transport)
    return false;
  if (!SetTransportForMid(content.name, transport))
    return false;
  MaybeDestroyJsepTransport(content.name);
  return true;
}

bool JsepTransportController::SetTransportForMid(const std::string& mid,
                                                 JsepTransport* transport) {
  auto it = mid_to_transport_.find(mid);
  if (it != mid_to_transport_.end() && it->second == transport)
    return true;
  mid_to_transport_[mid] = transport;
  if (!config_.transport_observer)
    return true;
  return config_.transport_observer->OnTransportChanged(
      mid, transport->rtp_transport(), transport->rtp_internal_dtls(),
      transport->media_transport());
}

void JsepTransportController::RemoveTransportForMid(const std::string& mid) {
  if (config_.transport_observer)
    config_.transport_observer->OnTransportChanged(mid, nullptr, nullptr,
                                                   nullptr);
  mid_to_transport_.erase(mid);
}

void JsepTransportController::MaybeDestroyJsepTransport(
    const std::string& name) {
  auto it = jsep_transports_by_name_.find(name);
  if (it == jsep_transports_by_name_.end())
    return;
  for (const auto& entry : mid_to_transport_) {
    if (entry.second == it->second.get())
      return;
  }
  for (DtlsTransportInternal* dtls :
       {it->second->rtp_internal_dtls(), it->second->rtcp_internal_dtls()}) {
    if (dtls)
      DisconnectDtlsTransport(dtls);
  }
  jsep_transports_by_name_.erase(it);
  UpdateAggregateStates_n();
}

int32_t JsepTransportController::DetermineIceRole(
    JsepTransport* transport,
    const TransportDescription& transport_info,
    SdpType type,
    bool local) const {
  int32_t role = ice_role_;
  const JsepTransportDescription* local_description =
      transport->local_description();
  const JsepTransportDescription* remote_description =
      transport->remote_description();
  if (local) {
    if (remote_description &&
        remote_description->transport_description.ice_mode == ICEMODE_LITE &&
        ice_role_ == ICEROLE_CONTROLLED &&
        transport_info.ice_mode == ICEMODE_FULL) {
      role = ICEROLE_CONTROLLING;
    }
    if (config_.redetermine_role_on_ice_restart && local_description &&
        (local_description->transport_description.ice_ufrag !=
             transport_info.ice_ufrag ||
         local_description->transport_description.ice_pwd !=
             transport_info.ice_pwd) &&
        !(remote_description &&
          remote_description->transport_description.ice_mode == ICEMODE_LITE)) {
      role = type == SdpType::kOffer ? ICEROLE_CONTROLLING : ICEROLE_CONTROLLED;
    }
  } else {
    if (ice_role_ == ICEROLE_CONTROLLED &&
        transport_info.ice_mode == ICEMODE_LITE) {
      role = ICEROLE_CONTROLLING;
    }
    if (local_description &&
        local_description->transport_description.ice_mode == ICEMODE_LITE &&
        ice_role_ == ICEROLE_CONTROLLING &&
        transport_info.ice_mode == ICEMODE_FULL) {
      role = ICEROLE_CONTROLLED;
    }
  }
  return role;
}

RTCError JsepTransportController::MaybeCreateJsepTransport(
    bool local,
    const SessionContent& content) {
  if (jsep_transports_by_name_.count(content.name))
    return RTCError::OK();
  const MediaDescription* media = jci::MediaOf(content);
  const bool has_sdes = jci::HasSdesCryptos(content);
  if (certificate_ && has_sdes) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "SDES and DTLS-SRTP cannot be enabled at the same time.");
  }
  std::unique_ptr<IceTransportInternal> rtp_ice =
      CreateIceTransport(content.name, jci::kRtpComponent);
  std::unique_ptr<pc::MediaTransport> media_transport =
      MaybeCreateMediaTransport(local, content, rtp_ice.get());
  std::shared_ptr<DtlsTransportInternal> rtp_dtls =
      CreateDtlsTransport(std::move(rtp_ice));
  if (!rtp_dtls) {
    return RTCError(RTCErrorType::INTERNAL_ERROR,
                    "external transport is nullptr");
  }
  reliable_message_observer_ =
      config_.pre_ice_transport_provider
          ? config_.pre_ice_transport_provider->CreateReliableMessageObserver()
          : nullptr;

  std::shared_ptr<DtlsTransportInternal> rtcp_dtls;
  if (config_.rtcp_mux_policy != kRtcpMuxPolicyRequire &&
      content.protocol == CONTENT_PROTOCOL_RTP) {
    rtcp_dtls = CreateDtlsTransport(
        CreateIceTransport(content.name, jci::kRtcpComponent));
  }

  const bool external_keys = jsep_layers::HasExternalSrtpKeys(rtp_dtls.get());
  const bool encrypt = !config_.disable_encryption || external_keys;
  const bool rtcp_mux_enabled = rtcp_dtls == nullptr;
  PacketTransport* rtp_packet = rtp_dtls.get();
  PacketTransport* rtcp_packet = rtcp_dtls.get();
  std::unique_ptr<RtpTransport> unencrypted;
  std::unique_ptr<SrtpTransport> sdes;
  std::unique_ptr<DtlsSrtpTransport> dtls_srtp;
  RtpTransport* created = nullptr;
  if (encrypt && (has_sdes || external_keys)) {
    sdes = std::make_unique<SrtpTransport>(rtcp_mux_enabled);
    sdes->SetRtpPacketTransport(rtp_packet);
    sdes->SetRtcpPacketTransport(rtcp_packet);
    if (config_.enable_external_auth)
      sdes->EnableExternalAuth();
    PC_LOG(jci::kLogSource, LS_INFO)
        << "CreateSdesTransport, writable: " << rtp_dtls->writable();
    int32_t suite = 0;
    std::vector<uint8_t> send_key;
    std::vector<uint8_t> recv_key;
    if (external_keys && jsep_layers::GetExternalSrtpKeys(
                             rtp_dtls.get(), &suite, &send_key, &recv_key)) {
      sdes->SetRtpParams(
          suite, send_key.data(), static_cast<int>(send_key.size()), {}, suite,
          recv_key.data(), static_cast<int>(recv_key.size()), {});
    }
    std::fill(send_key.begin(), send_key.end(), 0);
    std::fill(recv_key.begin(), recv_key.end(), 0);
    created = sdes.get();
  } else if (encrypt) {
    dtls_srtp = std::make_unique<DtlsSrtpTransport>(rtcp_mux_enabled);
    if (config_.enable_external_auth)
      dtls_srtp->EnableExternalAuth();
    dtls_srtp->SetDtlsTransports(rtp_dtls.get(), rtcp_dtls.get());
    dtls_srtp->SetActiveResetSrtpParams(config_.active_reset_srtp_params);
    dtls_srtp->SignalDtlsStateChange.connect(
        this, &JsepTransportController::OnDtlsSrtpStateChange);
    PC_LOG(jci::kLogSource, LS_INFO)
        << "CreateDtlsSrtpTransport, writable: " << rtp_dtls->writable();
    created = dtls_srtp.get();
  } else {
    if (has_sdes) {
      // Encryption was switched off on purpose; the crypto lines of this
      // section are not used.
      PC_LOG(jci::kLogSource, LS_WARNING)
          << "Encryption is disabled: the m= section " << content.name
          << " carries SDES crypto lines but its media is sent unencrypted.";
    }
    unencrypted = std::make_unique<RtpTransport>(rtcp_mux_enabled);
    unencrypted->SetRtpPacketTransport(rtp_packet);
    unencrypted->SetRtcpPacketTransport(rtcp_packet);
    PC_LOG(jci::kLogSource, LS_INFO)
        << "CreateUnencryptedRtpTransport, writable: " << rtp_dtls->writable();
    created = unencrypted.get();
  }
  created->SetDemuxEventCallback(this);
  jsep_layers::SetRtpTransportFlags(created, config_.rtp_transport_flags[0],
                                    config_.rtp_transport_flags[1],
                                    config_.rtp_transport_flags[2]);
  (void)media;

  auto transport = std::make_unique<JsepTransport>(
      content.name, certificate_, &unencrypted, &sdes, &dtls_srtp, rtp_dtls,
      rtcp_dtls, std::move(media_transport));
  transport->rtcp_mux_active_signal.connect(
      this, &JsepTransportController::OnRtcpMuxActivated);
  transport->media_transport_state_signal.connect(
      this, &JsepTransportController::OnJsepMediaTransportState);
  JsepTransport* raw = transport.get();
  jsep_transports_by_name_[content.name] = std::move(transport);
  SetTransportForMid(content.name, raw);
  UpdateAggregateStates_n();
  return RTCError::OK();
}

std::unique_ptr<pc::MediaTransport>
JsepTransportController::MaybeCreateMediaTransport(
    bool local,
    const SessionContent& content,
    IceTransportInternal* ice_transport) {
  if (!config_.media_transport_factory)
    return nullptr;
  const MediaDescription* media = jci::MediaOf(content);
  if (!media || media->cryptos.empty()) {
    PC_LOG(jci::kLogSource, LS_WARNING)
        << "a=cryto line was not found in the offer. Most likely you did not "
           "enable SDES. Make sure to pass config.enable_dtls_srtp=false to "
           "RTCConfiguration. Cannot continue with media transport. Falling "
           "back to RTP. is_local="
        << local;
    config_.media_transport_factory = nullptr;
    return nullptr;
  }
  rtc::ZeroOnFreeBuffer key_and_salt(0);
  if (!jci::DecodeSdesKey(media->cryptos.front(), &key_and_salt)) {
    PC_LOG(jci::kLogSource, LS_WARNING)
        << "The first crypto line of " << content.name
        << " has no usable key; no media transport.";
    return nullptr;
  }
  std::unique_ptr<rtc::KeyDerivation> derivation =
      rtc::KeyDerivation::Create(rtc::KeyDerivationAlgorithm::HKDF_SHA256);
  static const uint8_t kNoSalt = 0;
  std::optional<rtc::ZeroOnFreeBuffer> key = derivation->DeriveKey(
      rtc::KeyDerivationInput{key_and_salt.data(), key_and_salt.size()},
      rtc::KeyDerivationInput{&kNoSalt, 0},
      rtc::KeyDerivationInput{
          reinterpret_cast<const uint8_t*>(jci::kMediaTransportLabel),
          sizeof(jci::kMediaTransportLabel) - 1},
      jci::kMediaTransportKeySize);
  if (!key)
    return nullptr;
  pc::MediaTransportSettings settings;
  settings.is_caller = local;
  settings.pre_shared_key.assign(key->data(), key->data() + key->size());
  settings.event_log = config_.event_log;
  std::unique_ptr<pc::MediaTransport> transport =
      config_.media_transport_factory->CreateMediaTransport(
          ice_transport, network_thread_, settings);
  std::fill(settings.pre_shared_key.begin(), settings.pre_shared_key.end(), 0);
  return transport;
}

std::unique_ptr<IceTransportInternal>
JsepTransportController::CreateIceTransport(const std::string& name,
                                            int component) {
  if (config_.pre_ice_transport_provider)
    return config_.pre_ice_transport_provider->CreateIceTransport(name,
                                                                  component);
  if (config_.ice_transport_creator)
    return config_.ice_transport_creator(name, component);
  return std::make_unique<P2PTransportChannel>(name, component, port_allocator_,
                                               async_resolver_factory_,
                                               config_.event_log);
}

std::shared_ptr<DtlsTransportInternal>
JsepTransportController::CreateDtlsTransport(
    std::unique_ptr<IceTransportInternal> ice_transport) {
  PreIceTransportProvider* provider = config_.pre_ice_transport_provider;
  // A provider hands out a DTLS transport that owns its ICE transport
  // already: it may give no ICE transport of its own.
  if (!ice_transport && !provider)
    return nullptr;
  std::shared_ptr<DtlsTransportInternal> dtls;
  if (config_.media_transport_factory) {
    dtls = std::make_shared<PassThroughDtlsTransport>(std::move(ice_transport),
                                                      config_.crypto_options);
  } else if (provider) {
    dtls = provider->CreateDtlsTransport(
        std::move(ice_transport), config_.crypto_options, config_.conn_id);
  } else if (config_.dtls_transport_creator) {
    dtls = config_.dtls_transport_creator(std::move(ice_transport),
                                          config_.crypto_options);
  } else {
    dtls = std::make_shared<DtlsTransport>(
        std::move(ice_transport), config_.crypto_options, config_.event_log);
  }
  if (!dtls || !dtls->ice_transport())
    return dtls;
  IceTransportInternal* ice = dtls->ice_transport();
  if (ice->GetIceRole() == ICEROLE_UNKNOWN)
    ice->SetIceRole(provider ? provider->GetIceRole() : ice_role_);
  dtls->SetSslMaxProtocolVersion(config_.ssl_max_version);
  ice->SetIceTiebreaker(ice_tiebreaker_);
  if (provider) {
    PC_LOG(jci::kLogSource, LS_WARNING)
        << "try to set ice config when use pre ice, ignore the config";
  } else {
    ice->SetIceConfig(ice_config_);
  }
  if (certificate_ && !provider)
    dtls->SetLocalCertificate(certificate_);
  ConnectDtlsTransport(dtls.get());
  return dtls;
}

std::vector<DtlsTransportInternal*> JsepTransportController::GetDtlsTransports()
    const {
  std::vector<DtlsTransportInternal*> out;
  for (const auto& entry : jsep_transports_by_name_) {
    if (DtlsTransportInternal* rtp = entry.second->rtp_internal_dtls())
      out.push_back(rtp);
    if (DtlsTransportInternal* rtcp = entry.second->rtcp_internal_dtls())
      out.push_back(rtcp);
  }
  return out;
}

void JsepTransportController::SetIceRoleOnAll(int32_t role) {
  for (DtlsTransportInternal* dtls : GetDtlsTransports()) {
    if (dtls->ice_transport())
      dtls->ice_transport()->SetIceRole(role);
  }
}

void JsepTransportController::ConnectDtlsTransport(
    DtlsTransportInternal* dtls) {
  dtls->SetInUse(true);
  // A transport switched to again is connected once.
  if (!dtls->SignalSwitchRequested.is_empty())
    return;
  dtls->SignalSwitchRequested.connect(
      this, &JsepTransportController::OnSwitchDtlsTransport);
  dtls->SignalPathSwitched.connect(
      this, &JsepTransportController::OnRtpTransportSwitched);
  dtls->SignalDestroyed.connect(
      this, &JsepTransportController::OnDtlsTransportDestroyed);
  dtls->SignalWritableState.connect(
      this, &JsepTransportController::OnDtlsWritableState);
  dtls->SignalReceivingState.connect(
      this, &JsepTransportController::OnDtlsReceivingState);
  dtls->SignalDtlsHandshakeError.connect(
      this, &JsepTransportController::OnDtlsHandshakeError);
  IceTransportInternal* ice = dtls->ice_transport();
  if (!ice)
    return;
  ice->SignalGatheringState.connect(
      this, &JsepTransportController::OnIceGatheringState);
  ice->SignalCandidateGathered.connect(
      this, &JsepTransportController::OnIceCandidateGathered);
  ice->SignalCandidatesRemoved.connect(
      this, &JsepTransportController::OnIceCandidatesRemoved);
  ice->SignalRoleConflict.connect(this,
                                  &JsepTransportController::OnIceRoleConflict);
  ice->SignalStateChanged.connect(this,
                                  &JsepTransportController::OnIceStateChanged);
  ice->SignalStandardizedStateChanged.connect(
      this, &JsepTransportController::OnIceStateChanged);
  ice->SignalConnectionUnreliableWithMedia.connect(
      this, &JsepTransportController::OnIceUnreliableWithMedia);
}

void JsepTransportController::DisconnectDtlsTransport(
    DtlsTransportInternal* dtls) {
  dtls->SignalDestroyed.disconnect(this);
}

void JsepTransportController::OnDtlsSrtpStateChange() {
  UpdateAggregateStates_n();
}

void JsepTransportController::DestroyAllTransports() {
  if (!network_thread_->IsCurrent()) {
    network_thread_->Invoke<void>(RTC_FROM_HERE,
                                  [this] { DestroyAllTransports_n(); });
    return;
  }
  DestroyAllTransports_n();
}

void JsepTransportController::DestroyAllTransports_n() {
  for (const auto& entry : jsep_transports_by_name_) {
    if (config_.transport_observer)
      config_.transport_observer->OnTransportChanged(entry.first, nullptr,
                                                     nullptr, nullptr);
  }
  for (DtlsTransportInternal* dtls : GetDtlsTransports())
    DisconnectDtlsTransport(dtls);
  // The mids lose their transports with them: entries left behind would
  // point at destroyed transports.
  mid_to_transport_.clear();
  jsep_transports_by_name_.clear();
  reliable_message_observer_.reset();
}

// Lookups by mid.

JsepTransport* JsepTransportController::GetJsepTransportForMid(
    const std::string& mid) const {
  auto it = mid_to_transport_.find(mid);
  return it == mid_to_transport_.end() ? nullptr : it->second;
}

JsepTransport* JsepTransportController::GetJsepTransportByName(
    const std::string& name) const {
  auto it = jsep_transports_by_name_.find(name);
  return it == jsep_transports_by_name_.end() ? nullptr : it->second.get();
}

std::vector<std::string> JsepTransportController::transport_names() const {
  std::vector<std::string> names;
  for (const auto& entry : jsep_transports_by_name_)
    names.push_back(entry.first);
  return names;
}

RtpTransport* JsepTransportController::GetRtpTransport(
    const std::string& mid) const {
  JsepTransport* transport = GetJsepTransportForMid(mid);
  return transport ? transport->rtp_transport() : nullptr;
}

DtlsTransportInternal* JsepTransportController::GetDtlsTransport(
    const std::string& mid) const {
  JsepTransport* transport = GetJsepTransportForMid(mid);
  return transport ? transport->rtp_internal_dtls() : nullptr;
}

rtc::scoped_refptr<DtlsTransportHandle>
JsepTransportController::GetDtlsTransportHandle(const std::string& mid) const {
  JsepTransport* transport = GetJsepTransportForMid(mid);
  return rtc::scoped_refptr<DtlsTransportHandle>(
      transport ? transport->rtp_dtls_transport() : nullptr);
}

rtc::scoped_refptr<DtlsTransportHandle>
JsepTransportController::LookupDtlsTransportByMid(
    const std::string& mid) const {
  if (!network_thread_->IsCurrent()) {
    return network_thread_->Invoke<rtc::scoped_refptr<DtlsTransportHandle>>(
        RTC_FROM_HERE, [&] { return GetDtlsTransportHandle(mid); });
  }
  return GetDtlsTransportHandle(mid);
}

pc::MediaTransport* JsepTransportController::GetMediaTransport(
    const std::string& mid) const {
  JsepTransport* transport = GetJsepTransportForMid(mid);
  return transport ? transport->media_transport() : nullptr;
}

int32_t JsepTransportController::GetMediaTransportState(
    const std::string& mid) const {
  JsepTransport* transport = GetJsepTransportForMid(mid);
  return transport ? transport->media_transport_state() : 0;
}

std::shared_ptr<nbr::NBRReliableMessageObserver>
JsepTransportController::GetReliableMessageObserver() const {
  return reliable_message_observer_;
}

// Transport-wide operations.

void JsepTransportController::SetIceConfig(const IceConfig& config) {
  if (!network_thread_->IsCurrent()) {
    network_thread_->Invoke<void>(RTC_FROM_HERE, [&] { SetIceConfig(config); });
    return;
  }
  ice_config_ = config;
  for (DtlsTransportInternal* dtls : GetDtlsTransports()) {
    if (dtls->ice_transport())
      dtls->ice_transport()->SetIceConfig(ice_config_);
  }
}

void JsepTransportController::MaybeStartGathering() {
  if (!network_thread_->IsCurrent()) {
    network_thread_->Invoke<void>(RTC_FROM_HERE,
                                  [&] { MaybeStartGathering(); });
    return;
  }
  for (DtlsTransportInternal* dtls : GetDtlsTransports()) {
    if (dtls->ice_transport())
      dtls->ice_transport()->MaybeStartGathering();
  }
}

bool JsepTransportController::SetLocalCertificate(
    const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) {
  if (!network_thread_->IsCurrent()) {
    return network_thread_->Invoke<bool>(
        RTC_FROM_HERE, [&] { return SetLocalCertificate(certificate); });
  }
  if (certificate_ || !certificate)
    return false;
  certificate_ = certificate;
  for (const auto& entry : jsep_transports_by_name_)
    entry.second->SetLocalCertificate(certificate_);
  for (DtlsTransportInternal* dtls : GetDtlsTransports())
    dtls->SetLocalCertificate(certificate_);
  return true;
}

rtc::scoped_refptr<rtc::RTCCertificate>
JsepTransportController::GetLocalCertificate(
    const std::string& transport_name) const {
  if (!network_thread_->IsCurrent()) {
    return network_thread_->Invoke<rtc::scoped_refptr<rtc::RTCCertificate>>(
        RTC_FROM_HERE, [&] { return GetLocalCertificate(transport_name); });
  }
  JsepTransport* transport = GetJsepTransportByName(transport_name);
  return transport ? transport->local_certificate() : nullptr;
}

std::unique_ptr<rtc::SSLCertChain>
JsepTransportController::GetRemoteSSLCertChain(
    const std::string& transport_name) const {
  if (!network_thread_->IsCurrent()) {
    return network_thread_->Invoke<std::unique_ptr<rtc::SSLCertChain>>(
        RTC_FROM_HERE, [&] { return GetRemoteSSLCertChain(transport_name); });
  }
  JsepTransport* transport = GetJsepTransportByName(transport_name);
  if (!transport || !transport->rtp_internal_dtls())
    return nullptr;
  return transport->rtp_internal_dtls()->GetRemoteSSLCertChain();
}

std::optional<int32_t> JsepTransportController::GetDtlsRole(
    const std::string& mid) const {
  if (!network_thread_->IsCurrent()) {
    return network_thread_->Invoke<std::optional<int32_t>>(
        RTC_FROM_HERE, [&] { return GetDtlsRole(mid); });
  }
  JsepTransport* transport = GetJsepTransportForMid(mid);
  if (!transport)
    return std::nullopt;
  return transport->GetDtlsRole();
}

RTCError JsepTransportController::VerifyCandidates(
    const std::vector<Candidate>& candidates) {
  for (const Candidate& candidate : candidates) {
    const rtc::SocketAddress& address = candidate.address();
    if (address.IsNil() || address.IsAnyIP()) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "candidate has address of zero");
    }
    const int port = address.port();
    if (candidate.protocol() == "tcp" &&
        (port == 0 || candidate.tcptype() == "active")) {
      continue;
    }
    if (port >= 1024)
      continue;
    if (port != 80 && port != 443) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "candidate has port below 1024, but not 80 or 443");
    }
    if (address.IsPrivateIP()) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "candidate has port of 80 or 443 with private IP "
                      "address");
    }
  }
  return RTCError::OK();
}

RTCError JsepTransportController::AddRemoteCandidates(
    const std::string& transport_name,
    const std::vector<Candidate>& candidates) {
  if (!network_thread_->IsCurrent()) {
    return network_thread_->Invoke<RTCError>(RTC_FROM_HERE, [&] {
      return AddRemoteCandidates(transport_name, candidates);
    });
  }
  RTCError error = VerifyCandidates(candidates);
  if (!error.ok())
    return error;
  JsepTransport* transport = GetJsepTransportByName(transport_name);
  if (!transport) {
    PC_LOG(jci::kLogSource, LS_WARNING)
        << "Not adding candidate because the JsepTransport doesn't exist. "
           "Ignore it.";
    return RTCError::OK();
  }
  return transport->AddRemoteCandidates(candidates);
}

RTCError JsepTransportController::RemoveRemoteCandidates(
    const std::vector<Candidate>& candidates) {
  if (!network_thread_->IsCurrent()) {
    return network_thread_->Invoke<RTCError>(
        RTC_FROM_HERE, [&] { return RemoveRemoteCandidates(candidates); });
  }
  RTCError error = VerifyCandidates(candidates);
  if (!error.ok())
    return error;
  std::map<std::string, std::vector<Candidate>> by_name;
  for (const Candidate& candidate : candidates) {
    if (candidate.transport_name().empty()) {
      PC_LOG(jci::kLogSource, LS_ERROR)
          << "Not removing candidate because it does not have a transport "
             "name set: "
          << candidate.ToSensitiveString();
      continue;
    }
    by_name[candidate.transport_name()].push_back(candidate);
  }
  for (const auto& group : by_name) {
    JsepTransport* transport = GetJsepTransportByName(group.first);
    if (!transport) {
      PC_LOG(jci::kLogSource, LS_WARNING)
          << "Not removing candidate because the JsepTransport doesn't "
             "exist.";
      continue;
    }
    for (const Candidate& candidate : group.second) {
      DtlsTransportInternal* dtls = candidate.component() == jci::kRtpComponent
                                        ? transport->rtp_internal_dtls()
                                        : transport->rtcp_internal_dtls();
      if (dtls && dtls->ice_transport())
        dtls->ice_transport()->RemoveRemoteCandidate(candidate);
    }
  }
  return RTCError::OK();
}

bool JsepTransportController::GetStats(const std::string& transport_name,
                                       TransportStats* stats) {
  if (!network_thread_->IsCurrent()) {
    return network_thread_->Invoke<bool>(
        RTC_FROM_HERE, [&] { return GetStats(transport_name, stats); });
  }
  JsepTransport* transport = GetJsepTransportByName(transport_name);
  return transport && transport->GetStats(stats);
}

void JsepTransportController::SetActiveResetSrtpParams(
    bool active_reset_srtp_params) {
  if (!network_thread_->IsCurrent()) {
    network_thread_->Invoke<void>(RTC_FROM_HERE, [&] {
      SetActiveResetSrtpParams(active_reset_srtp_params);
    });
    return;
  }
  PC_LOG(jci::kLogSource, LS_INFO)
      << "Updating the active_reset_srtp_params for JsepTransportController: "
      << active_reset_srtp_params;
  config_.active_reset_srtp_params = active_reset_srtp_params;
  for (const auto& entry : jsep_transports_by_name_)
    entry.second->SetActiveResetSrtpParams(active_reset_srtp_params);
}

void JsepTransportController::set_rtp_transport_config(bool first,
                                                       bool second) {
  if (!network_thread_->IsCurrent()) {
    network_thread_->Invoke<void>(
        RTC_FROM_HERE, [&] { set_rtp_transport_config(first, second); });
    return;
  }
  config_.rtp_transport_flags[0] = first;
  config_.rtp_transport_flags[1] = second;
  for (const auto& entry : jsep_transports_by_name_) {
    jsep_layers::SetRtpTransportFlags(
        entry.second->rtp_transport(), config_.rtp_transport_flags[0],
        config_.rtp_transport_flags[1], config_.rtp_transport_flags[2]);
  }
}

void JsepTransportController::SetTransportsEnabled(bool enabled) {
  if (!network_thread_->IsCurrent()) {
    network_thread_->Invoke<void>(RTC_FROM_HERE,
                                  [&] { SetTransportsEnabled(enabled); });
    return;
  }
  for (const auto& entry : mid_to_transport_)
    if (RtpTransport* rtp = entry.second->rtp_transport())
      rtp->set_transport_enabled(enabled);
}

void JsepTransportController::SetConnId(const std::string& conn_id) {
  if (!network_thread_->IsCurrent()) {
    network_thread_->Invoke<void>(RTC_FROM_HERE, [&] { SetConnId(conn_id); });
    return;
  }
  config_.conn_id = conn_id;
}

void JsepTransportController::SetMediaTransportFactory(
    pc::MediaTransportFactory* factory) {
  if (!network_thread_->IsCurrent()) {
    network_thread_->Invoke<void>(RTC_FROM_HERE,
                                  [&] { SetMediaTransportFactory(factory); });
    return;
  }
  config_.media_transport_factory = factory;
}

void JsepTransportController::MarkAllIceRestartNeeded() {
  if (!network_thread_->IsCurrent()) {
    network_thread_->Invoke<void>(RTC_FROM_HERE,
                                  [&] { MarkAllIceRestartNeeded(); });
    return;
  }
  for (const auto& entry : jsep_transports_by_name_)
    entry.second->MarkIceRestartNeeded();
}

bool JsepTransportController::IsIceRestartNeeded(
    const std::string& transport_name) const {
  if (!network_thread_->IsCurrent()) {
    return network_thread_->Invoke<bool>(
        RTC_FROM_HERE, [&] { return IsIceRestartNeeded(transport_name); });
  }
  JsepTransport* transport = GetJsepTransportByName(transport_name);
  return transport && transport->IsIceRestartNeeded();
}

// Events.

void JsepTransportController::OnDtlsWritableState(PacketTransport* transport) {
  PC_LOG(jci::kLogSource, LS_INFO)
      << " Transport " << transport->transport_name()
      << " writability changed to " << transport->writable() << ".";
  UpdateAggregateStates_n();
}

void JsepTransportController::OnDtlsReceivingState(PacketTransport* transport) {
  (void)transport;
  UpdateAggregateStates_n();
}

void JsepTransportController::OnDtlsHandshakeError(int error) {
  DtlsHandshakeError(error);
}

void JsepTransportController::OnIceGatheringState(IceTransportInternal* ice) {
  (void)ice;
  UpdateAggregateStates_n();
}

void JsepTransportController::OnIceCandidateGathered(
    IceTransportInternal* ice,
    const Candidate& candidate) {
  if (candidate.type() == "prflx")
    return;
  const std::string name = ice ? ice->transport_name() : std::string();
  std::vector<Candidate> candidates{candidate};
  invoker_.AsyncInvoke<void>(
      RTC_FROM_HERE, signaling_thread_,
      [this, name, candidates] { IceCandidatesGathered(name, candidates); });
}

void JsepTransportController::OnIceCandidatesRemoved(
    IceTransportInternal* ice,
    const std::vector<Candidate>& candidates) {
  (void)ice;
  invoker_.AsyncInvoke<void>(
      RTC_FROM_HERE, signaling_thread_,
      [this, candidates] { IceCandidatesRemoved(candidates); });
}

void JsepTransportController::OnIceUnreliableWithMedia(
    IceTransportInternal* ice,
    int code,
    int64_t ms_since_last_data) {
  (void)ice;
  invoker_.AsyncInvoke<void>(RTC_FROM_HERE, signaling_thread_,
                             [this, code, ms_since_last_data] {
                               IceMediaStateChanged(code, ms_since_last_data);
                             });
}

void JsepTransportController::OnIceRoleConflict(IceTransportInternal* ice) {
  (void)ice;
  const int32_t reversed = ice_role_ == ICEROLE_CONTROLLING
                               ? ICEROLE_CONTROLLED
                               : ICEROLE_CONTROLLING;
  PC_LOG(jci::kLogSource, LS_INFO)
      << "Got role conflict; switching to "
      << (reversed == ICEROLE_CONTROLLED ? "controlled" : "controlling")
      << " role.";
  ice_role_ = reversed;
  SetIceRoleOnAll(ice_role_);
}

void JsepTransportController::OnIceStateChanged(IceTransportInternal* ice) {
  if (p2p_mode_) {
    PC_LOG(jci::kLogSource, LS_INFO)
        << "P2P transport state changed, skip updating aggregate state!";
    return;
  }
  PC_LOG(jci::kLogSource, LS_INFO)
      << ice->transport_name() << " Transport " << ice->component()
      << " state changed. Check if state is complete.";
  UpdateAggregateStates_n();
}

void JsepTransportController::OnRtcpMuxActivated() {
  UpdateAggregateStates_n();
}

void JsepTransportController::OnJsepMediaTransportState() {
  MediaTransportStateChanged();
  UpdateAggregateStates_n();
}

void JsepTransportController::UpdateAggregateStates_n() {
  std::vector<ComponentStates> components;
  for (DtlsTransportInternal* dtls : GetDtlsTransports()) {
    ComponentStates c;
    IceTransportInternal* ice = dtls->ice_transport();
    c.dtls_state = dtls->dtls_state();
    c.strong_writable = dtls->strong_writable();
    if (ice) {
      c.channel_state = ice->state();
      c.standard_ice_state = ice->GetIceTransportState();
      c.ice_role = ice->GetIceRole();
      c.gathering_state = ice->gathering_state();
    }
    components.push_back(c);
  }
  std::vector<int32_t> media_states;
  for (const auto& entry : jsep_transports_by_name_) {
    if (entry.second->media_transport())
      media_states.push_back(entry.second->media_transport_state());
  }
  const AggregateStates next = ComputeAggregateStates(components, media_states);
  if (next.ice_connection_state != states_.ice_connection_state) {
    states_.ice_connection_state = next.ice_connection_state;
    const int32_t value = next.ice_connection_state;
    invoker_.AsyncInvoke<void>(RTC_FROM_HERE, signaling_thread_, [this, value] {
      IceConnectionStateChanged(value);
    });
  }
  if (next.standard_ice_connection_state !=
      states_.standard_ice_connection_state) {
    states_.standard_ice_connection_state = next.standard_ice_connection_state;
    const int32_t value = next.standard_ice_connection_state;
    invoker_.AsyncInvoke<void>(RTC_FROM_HERE, signaling_thread_, [this, value] {
      StandardIceConnectionStateChanged(value);
    });
  }
  if (next.peer_connection_state != states_.peer_connection_state) {
    states_.peer_connection_state = next.peer_connection_state;
    const int32_t value = next.peer_connection_state;
    invoker_.AsyncInvoke<void>(RTC_FROM_HERE, signaling_thread_, [this, value] {
      ConnectionStateChanged(value);
    });
  }
  if (next.gathering_state != states_.gathering_state) {
    states_.gathering_state = next.gathering_state;
    const int32_t value = next.gathering_state;
    invoker_.AsyncInvoke<void>(RTC_FROM_HERE, signaling_thread_, [this, value] {
      IceGatheringStateChanged(value);
    });
  }
}

void JsepTransportController::CreateReceiveStreams(
    const std::vector<ReceiveStreamInfo>& streams) {
  if (config_.transport_observer)
    config_.transport_observer->create_receive_stream_n(streams);
}

void JsepTransportController::OnPacketActiveStream(uint32_t ssrc) {
  if (config_.transport_observer)
    config_.transport_observer->on_packet_active_stream_n(ssrc);
}

// Switching the media path.

void JsepTransportController::OnSwitchDtlsTransport(
    DtlsTransportInternal* old_transport,
    std::shared_ptr<DtlsTransportInternal> new_transport) {
  const std::string name =
      old_transport && old_transport->ice_transport()
          ? old_transport->ice_transport()->transport_name()
          : std::string();
  JsepTransport* transport = GetJsepTransportByName(name);
  if (!transport) {
    PC_LOG(jci::kLogSource, LS_ERROR)
        << "OnSwitchDtlsTransport can not find: " << name;
    return;
  }
  RtpTransport* rtp_transport = transport->rtp_transport();
  PacketTransport* new_packet = new_transport.get();
  if (!rtp_transport || rtp_transport->rtp_packet_transport() == new_packet) {
    PC_LOG(jci::kLogSource, LS_WARNING)
        << "OnSwitchDtlsTransport: new transport is the same as the original "
           "one, ignore it!";
    return;
  }
  old_transport->SetInUse(false);
  rtp_transport->SetRtpPacketTransport(new_packet);
  transport->rtp_dtls_transport()->ReplaceDtlsTransportInternal(new_transport);
  if (transport->rtcp_dtls_transport()) {
    transport->rtcp_dtls_transport()->ReplaceDtlsTransportInternal(
        new_transport);
  }
  if (new_transport)
    ConnectDtlsTransport(new_transport.get());
  int32_t suite = 0;
  std::vector<uint8_t> send_key;
  std::vector<uint8_t> recv_key;
  auto* srtp = dynamic_cast<SrtpTransport*>(rtp_transport);
  if (srtp && jsep_layers::HasExternalSrtpKeys(new_transport.get()) &&
      jsep_layers::GetExternalSrtpKeys(new_transport.get(), &suite, &send_key,
                                       &recv_key)) {
    srtp->ResetParamsWithoutNotify();
    srtp->SetRtpParams(suite, send_key.data(),
                       static_cast<int>(send_key.size()), {}, suite,
                       recv_key.data(), static_cast<int>(recv_key.size()), {});
  }
  std::fill(send_key.begin(), send_key.end(), 0);
  std::fill(recv_key.begin(), recv_key.end(), 0);
}

void JsepTransportController::OnRtpTransportSwitched(int kind) {
  p2p_mode_ = kind == 1;
  PC_LOG(jci::kLogSource, LS_INFO)
      << "OnRtpTransportSwitched: Transport switched to "
      << (p2p_mode_ ? "p2p" : "sfu");
  const bool p2p = p2p_mode_;
  invoker_.AsyncInvoke<void>(RTC_FROM_HERE, signaling_thread_,
                             [this, p2p] { RtpTransportSwitched(p2p); });
}

void JsepTransportController::OnDtlsTransportDestroyed(
    DtlsTransportInternal* transport) {
  if (!transport || !transport->ice_transport())
    return;
  JsepTransport* jsep =
      GetJsepTransportByName(transport->ice_transport()->transport_name());
  if (!jsep || !jsep->rtp_transport())
    return;
  RtpTransport* rtp_transport = jsep->rtp_transport();
  PacketTransport* packet = transport;
  if (!packet || rtp_transport->rtp_packet_transport() != packet) {
    PC_LOG(jci::kLogSource, LS_INFO)
        << "JsepTransportController::OnTransportDestroyed_n unmatched";
    return;
  }
  rtp_transport->SetRtpPacketTransport(nullptr);
  PC_LOG(jci::kLogSource, LS_INFO)
      << "JsepTransportController set rtp packet transport to nullptr";
}

}  // namespace vexo
