#include "pc/peer_connection/sdp_offer_answer.h"

#include <algorithm>
#include <utility>

#include "base/rtc/helpers.h"
#include "base/rtc/location.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/trace_event.h"
#include "pc/rtp/rtp_transceiver_direction.h"

namespace vexo {
namespace sdp_offer_answer_internal {

constexpr char kLogSource[] = "sdp_offer_answer";
constexpr size_t kMaxMidLength = 32;
constexpr char kSessionDescriptionNull[] = "SessionDescription is NULL.";
constexpr char kInvalidSdp[] = "Invalid session description.";
constexpr char kDefaultStreamId[] = "default";
constexpr char kDefaultAudioSenderId[] = "defaulta0";
constexpr char kDefaultVideoSenderId[] = "defaultv0";
constexpr int32_t kUsageLocalDescription = 0x20;
constexpr int32_t kUsageRemoteDescription = 0x40;
constexpr int32_t kUsageRemoteCandidate = 0x100;

// Logs the error as "<message> (<type name>)" and returns it.
RTCError LogError(RTCError error) {
  PC_LOG(kLogSource, LS_ERROR)
      << error.message() << " (" << ToString(error.type()) << ")";
  return error;
}

bool IsMediaContent(const SessionContent& content) {
  const MediaDescription* media = content.media_description();
  return media && (media->Type() == MEDIA_TYPE_AUDIO ||
                   media->Type() == MEDIA_TYPE_VIDEO);
}

const SessionContent* FirstContentOfType(const SessionDescription* desc,
                                         MediaType type) {
  if (!desc)
    return nullptr;
  for (const SessionContent& content : desc->contents()) {
    if (content.media_description() &&
        content.media_description()->Type() == type)
      return &content;
  }
  return nullptr;
}

// Mid to the BUNDLE group listing it; a later group wins.
std::map<std::string, const ContentGroup*> GetBundleGroupsByMid(
    const SessionDescription* desc) {
  std::map<std::string, const ContentGroup*> result;
  for (const ContentGroup* group : desc->GetGroupsByName(GROUP_TYPE_BUNDLE)) {
    for (const std::string& mid : group->content_names())
      result[mid] = group;
  }
  return result;
}

// Whether the content has a transport of its own: not rejected, and, when
// bundled, the first mid of its group.
bool HasOwnTransport(
    const SessionContent& content,
    const std::map<std::string, const ContentGroup*>& bundle_groups) {
  if (content.rejected)
    return false;
  auto it = bundle_groups.find(content.name);
  if (it == bundle_groups.end())
    return true;
  const std::string* first = it->second->FirstContentName();
  return first && *first == content.name;
}

std::string SetDescriptionErrorMessage(ContentSource source,
                                       SdpType type,
                                       const RTCError& error) {
  return std::string("Failed to set ") +
         (source == CS_LOCAL ? "local" : "remote") + " " +
         SdpTypeToString(type) + " sdp: " + error.message();
}

bool ExpectedState(SignalingState state, ContentSource source, SdpType type) {
  if (source == CS_LOCAL) {
    if (type == SdpType::kOffer)
      return state == SignalingState::kStable ||
             state == SignalingState::kHaveLocalOffer;
    return state == SignalingState::kHavePrAnswer ||
           state == SignalingState::kHaveRemoteOffer;
  }
  if (type == SdpType::kOffer)
    return state == SignalingState::kStable ||
           state == SignalingState::kHaveRemoteOffer;
  return state == SignalingState::kHaveLocalOffer ||
         state == SignalingState::kHaveRemotePrAnswer;
}

bool StreamHasSsrc(const MediaDescription* media, uint32_t ssrc) {
  if (!media)
    return false;
  for (const StreamParams& stream : media->streams) {
    if (stream.has_ssrc(ssrc))
      return true;
  }
  return false;
}

const StreamParams* FindStreamBySsrc(const MediaDescription* media,
                                     uint32_t ssrc) {
  for (const StreamParams& stream : media->streams) {
    if (stream.has_ssrc(ssrc))
      return &stream;
  }
  return nullptr;
}

}  // namespace sdp_offer_answer_internal

namespace soa = sdp_offer_answer_internal;

std::string SignalingStateName(SignalingState state) {
  switch (state) {
    case SignalingState::kStable:
      return "kStable";
    case SignalingState::kHaveLocalOffer:
      return "kHaveLocalOffer";
    case SignalingState::kHavePrAnswer:
      return "kHavePrAnswer";
    case SignalingState::kHaveRemoteOffer:
      return "kHaveRemoteOffer";
    case SignalingState::kHaveRemotePrAnswer:
      return "kHaveRemotePrAnswer";
    case SignalingState::kClosed:
      return "kClosed";
  }
  return std::string();
}

std::string SessionErrorName(SessionError error) {
  switch (error) {
    case SessionError::kNone:
      return "ERROR_NONE";
    case SessionError::kContent:
      return "ERROR_CONTENT";
    case SessionError::kTransport:
      return "ERROR_TRANSPORT";
  }
  return std::string();
}

SetSessionDescriptionObserverAdapter::SetSessionDescriptionObserverAdapter(
    std::weak_ptr<SdpOfferAnswerHandler*> handler,
    rtc::scoped_refptr<SetSessionDescriptionObserver> inner)
    : handler_(std::move(handler)), inner_(std::move(inner)) {}

void SetSessionDescriptionObserverAdapter::OnSetRemoteDescriptionComplete(
    RTCError error) {
  std::shared_ptr<SdpOfferAnswerHandler*> handler = handler_.lock();
  if (!handler || !*handler)
    return;
  if (error.ok())
    (*handler)->pc_->PostSetSessionDescriptionSuccess(inner_.get());
  else
    (*handler)->pc_->PostSetSessionDescriptionFailure(inner_.get(),
                                                      std::move(error));
}

template <class F>
auto SdpOfferAnswerHandler::OnWorker(F&& f) -> decltype(f()) {
  rtc::Thread* thread = pc_->worker_thread();
  if (!thread || thread->IsCurrent())
    return f();
  return thread->Invoke<decltype(f())>(RTC_FROM_HERE, std::forward<F>(f));
}

template <class F>
auto SdpOfferAnswerHandler::OnNetwork(F&& f) -> decltype(f()) {
  rtc::Thread* thread = pc_->network_thread();
  if (!thread || thread->IsCurrent())
    return f();
  return thread->Invoke<decltype(f())>(RTC_FROM_HERE, std::forward<F>(f));
}

// ---------------------------------------------------------------------------
// Construction.

SdpOfferAnswerHandler::SdpOfferAnswerHandler(SdpOfferAnswerContext* pc)
    : pc_(pc), self_(std::make_shared<SdpOfferAnswerHandler*>(this)) {
  if (!rtc::CreateRandomString(16, &rtcp_cname_)) {
    PC_LOG(soa::kLogSource, LS_ERROR) << "Failed to generate CNAME.";
  }
}

SdpOfferAnswerHandler::~SdpOfferAnswerHandler() {
  *self_ = nullptr;
  // Pending creation results are delivered while the factory goes; they
  // may still read the descriptions, so it goes first.
  session_description_factory_.reset();
  DisconnectAll();
}

std::unique_ptr<SdpOfferAnswerHandler> SdpOfferAnswerHandler::Create(
    SdpOfferAnswerContext* pc,
    const RTCConfiguration& configuration,
    std::unique_ptr<rtc::RTCCertificateGenerator> cert_generator) {
  auto handler = std::make_unique<SdpOfferAnswerHandler>(pc);
  handler->Initialize(configuration, std::move(cert_generator));
  return handler;
}

void SdpOfferAnswerHandler::Initialize(
    const RTCConfiguration& configuration,
    std::unique_ptr<rtc::RTCCertificateGenerator> generator) {
  // The media options of the configuration: the screencast minimum bitrate
  // (slot 12), the combined audio/video bandwidth estimation flag (slot 13)
  // and the four audio jitter buffer values (slots 17 to 20).
  video_options_.screencast_min_bitrate_kbps = configuration.reserved_12;
  audio_options_.combined_audio_video_bwe = configuration.reserved_13;
  audio_options_.audio_jitter_buffer_max_packets = configuration.reserved_17;
  audio_options_.audio_jitter_buffer_fast_accelerate =
      configuration.reserved_18;
  audio_options_.audio_jitter_buffer_min_delay_ms = configuration.reserved_19;
  audio_options_.audio_jitter_buffer_enable_rtx_handling =
      configuration.reserved_20;
  rtc::scoped_refptr<rtc::RTCCertificate> certificate;
  if (!configuration.certificates.empty())
    certificate = configuration.certificates[0];
  if (pc_->dtls_enabled()) {
    if (certificate)
      generator.reset();
  } else {
    generator.reset();
    certificate = nullptr;
  }
  SdpOfferAnswerContext* pc = pc_;
  session_description_factory_ =
      std::make_unique<WebRtcSessionDescriptionFactory>(
          pc_->signaling_thread(), this, pc_->session_id(),
          std::move(generator), certificate,
          [pc](const rtc::scoped_refptr<rtc::RTCCertificate>& c) {
            pc->SetLocalCertificate(c);
          });
  // The factory requires SDES when it runs without DTLS, unless encryption
  // is off altogether.
  if (pc_->encryption_disabled())
    session_description_factory_->set_sdes_policy(SdesPolicy::Disabled);
  session_description_factory_->set_encrypted_rtp_header_extensions(
      pc_->crypto_options().encrypted_header_extensions);
  session_description_factory_->set_unified_plan(pc_->IsUnifiedPlan());
}

// ---------------------------------------------------------------------------
// Queries.

std::vector<AudioCodec> SdpOfferAnswerHandler::GetSupportedAudioSendCodecs()
    const {
  return pc_->GetSupportedAudioSendCodecs();
}
std::vector<AudioCodec> SdpOfferAnswerHandler::GetSupportedAudioReceiveCodecs()
    const {
  return pc_->GetSupportedAudioReceiveCodecs();
}
std::vector<RtpExtension> SdpOfferAnswerHandler::AudioHeaderExtensions() const {
  return pc_->GetSupportedAudioRtpHeaderExtensions();
}
std::vector<VideoCodec> SdpOfferAnswerHandler::VideoCodecs() const {
  return pc_->GetSupportedVideoCodecs();
}
std::vector<RtpExtension> SdpOfferAnswerHandler::VideoHeaderExtensions() const {
  return pc_->GetSupportedVideoRtpHeaderExtensions();
}

const SessionDescriptionInterface* SdpOfferAnswerHandler::local_description()
    const {
  return pending_local_description_ ? pending_local_description_.get()
                                    : current_local_description_.get();
}

const SessionDescriptionInterface* SdpOfferAnswerHandler::remote_description()
    const {
  return pending_remote_description_ ? pending_remote_description_.get()
                                     : current_remote_description_.get();
}

bool SdpOfferAnswerHandler::IsIceRestartNeeded(const std::string& mid) const {
  return pc_->IceRestartNeeded(mid);
}

bool SdpOfferAnswerHandler::IsIceRestartPending(const std::string& mid) const {
  return pending_ice_restarts_.count(mid) != 0;
}

std::optional<rtc::SslRole> SdpOfferAnswerHandler::GetDtlsRole(
    const std::string& mid) const {
  return pc_->GetDtlsRole(mid);
}

// ---------------------------------------------------------------------------
// Signaling state and errors.

void SdpOfferAnswerHandler::ChangeSignalingState(SignalingState state) {
  TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::ChangeSignalingState");
  if (state == signaling_state_)
    return;
  PC_LOG(soa::kLogSource, LS_INFO)
      << "Session: " << pc_->session_id()
      << " Old state: " << SignalingStateName(signaling_state_)
      << " New state: " << SignalingStateName(state);
  signaling_state_ = state;
  pc_->OnSignalingStateChanged(state);
}

void SdpOfferAnswerHandler::Close() {
  ChangeSignalingState(SignalingState::kClosed);
}

std::string SdpOfferAnswerHandler::SessionErrorToString() const {
  return "Session error code: " + SessionErrorName(session_error_) + ". " +
         "Session error description: " + session_error_desc_ + ".";
}

void SdpOfferAnswerHandler::SetSessionError(SessionError error,
                                            const std::string& desc) {
  if (error != session_error_) {
    session_error_ = error;
    session_error_desc_ = desc;
  }
}

std::string MidGenerator::NextMid() {
  uint32_t value;
  do {
    value = counter_++;
  } while (known_.count(value) != 0);
  known_.insert(value);
  return std::to_string(value);
}

void MidGenerator::AddKnownMid(const std::string& mid) {
  if (mid.empty() || mid.size() > 10)
    return;
  uint64_t value = 0;
  for (char c : mid) {
    if (c < '0' || c > '9')
      return;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value <= 0xFFFFFFFFull)
    known_.insert(static_cast<uint32_t>(value));
}

// ---------------------------------------------------------------------------
// Validation.

RTCError SdpOfferAnswerHandler::ValidateDescription(
    const SessionDescriptionInterface* desc,
    ContentSource source) {
  if (session_error_ != SessionError::kNone) {
    return soa::LogError(
        RTCError(RTCErrorType::INTERNAL_ERROR, SessionErrorToString()));
  }
  if (!desc || !desc->description())
    return RTCError(RTCErrorType::INVALID_PARAMETER, soa::kInvalidSdp);
  const SdpType type = desc->GetType();
  if (!soa::ExpectedState(signaling_state_, source, type)) {
    return RTCError(
        RTCErrorType::INVALID_STATE,
        "Called in wrong state: " + SignalingStateName(signaling_state_));
  }
  const SessionDescription* sdesc = desc->description();

  std::set<std::string> seen;
  for (const SessionContent& content : sdesc->contents()) {
    if (content.name.empty()) {
      return soa::LogError(RTCError(RTCErrorType::INVALID_PARAMETER,
                                    "A media section is missing a MID "
                                    "attribute."));
    }
    if (content.name.size() > soa::kMaxMidLength) {
      return soa::LogError(RTCError(
          RTCErrorType::INVALID_PARAMETER,
          "The MID attribute exceeds the maximum supported length of 32 "
          "characters."));
    }
    if (!seen.insert(content.name).second) {
      return soa::LogError(
          RTCError(RTCErrorType::INVALID_PARAMETER,
                   "Duplicate a=mid value '" + content.name + "'."));
    }
  }

  const auto bundle_groups = soa::GetBundleGroupsByMid(sdesc);
  const bool dtls = pc_->dtls_enabled();
  if (session_description_factory_->sdes_policy() == SdesPolicy::Required ||
      dtls) {
    for (const SessionContent& content : sdesc->contents()) {
      if (!soa::HasOwnTransport(content, bundle_groups))
        continue;
      const MediaDescription* media = content.media_description();
      const ContentTransport* transport =
          sdesc->GetTransportByName(content.name);
      if (!media || !transport) {
        return soa::LogError(
            RTCError(RTCErrorType::INVALID_PARAMETER, soa::kInvalidSdp));
      }
      if (dtls) {
        if (!transport->description.identity_fingerprint) {
          PC_LOG(soa::kLogSource, LS_WARNING)
              << "Session description must have DTLS fingerprint if DTLS "
                 "enabled.";
          return RTCError(RTCErrorType::INVALID_PARAMETER,
                          "Called with SDP without DTLS fingerprint.");
        }
      } else if (media->cryptos.empty()) {
        PC_LOG(soa::kLogSource, LS_WARNING)
            << "Session description must have SDES when DTLS disabled.";
        return RTCError(RTCErrorType::INVALID_PARAMETER,
                        "Called with SDP without SDES crypto.");
      }
    }
  }

  for (const SessionContent& content : sdesc->contents()) {
    if (!soa::HasOwnTransport(content, bundle_groups))
      continue;
    if (!sdesc->GetTransportByName(content.name)) {
      PC_LOG(soa::kLogSource, LS_ERROR)
          << "sdp is invalid: " << soa::kInvalidSdp
          << ", mid: " << content.name;
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Called with SDP without ice-ufrag and ice-pwd.");
    }
  }

  if (!pc_->CheckBundleRtcpMux(*sdesc)) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "rtcp-mux must be enabled when BUNDLE is enabled.");
  }

  if (type == SdpType::kPrAnswer || type == SdpType::kAnswer) {
    const SessionDescriptionInterface* offer =
        source == CS_LOCAL ? remote_description() : local_description();
    if (!offer || !offer->description() ||
        offer->description()->contents().size() != sdesc->contents().size() ||
        !MediaSectionsInSameOrder(*offer->description(), nullptr, *sdesc,
                                  type)) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "The order of m-lines in answer doesn't match order in "
                      "offer. Rejecting answer.");
    }
  } else {
    const SessionDescriptionInterface* current = nullptr;
    const SessionDescriptionInterface* secondary = nullptr;
    if (local_description()) {
      current = local_description();
      secondary = remote_description();
    } else {
      current = remote_description();
    }
    if (current && current->description() &&
        !MediaSectionsInSameOrder(
            *current->description(),
            secondary ? secondary->description() : nullptr, *sdesc, type)) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "The order of m-lines in subsequent offer doesn't match "
                      "order from previous offer/answer.");
    }
  }

  if (pc_->IsUnifiedPlan()) {
    for (const SessionContent& content : sdesc->contents()) {
      if (soa::IsMediaContent(content) &&
          content.media_description()->streams.size() > 1) {
        return RTCError(RTCErrorType::INVALID_PARAMETER,
                        "Media section has more than one track specified "
                        "with a=ssrc lines which is not supported with "
                        "Unified Plan.");
      }
    }
  }
  return RTCError::OK();
}

bool SdpOfferAnswerHandler::MediaSectionsInSameOrder(
    const SessionDescription& current,
    const SessionDescription* secondary,
    const SessionDescription& desc,
    SdpType type) {
  if (current.contents().size() > desc.contents().size())
    return false;
  for (size_t i = 0; i < current.contents().size(); ++i) {
    const SessionContent& old_content = current.contents()[i];
    const SessionContent& new_content = desc.contents()[i];
    const bool secondary_rejected = secondary &&
                                    i < secondary->contents().size() &&
                                    secondary->contents()[i].rejected;
    const bool recycled = type == SdpType::kOffer && !new_content.rejected &&
                          (old_content.rejected || secondary_rejected);
    if (!recycled && new_content.name != old_content.name)
      return false;
    const MediaDescription* a = old_content.media_description();
    const MediaDescription* b = new_content.media_description();
    if (!a || !b || a->Type() != b->Type())
      return false;
  }
  return true;
}

void SdpOfferAnswerHandler::FillInMissingRemoteMids(SessionDescription* desc) {
  const SessionDescriptionInterface* local = local_description();
  const SessionDescriptionInterface* previous = remote_description();
  for (size_t i = 0; i < desc->contents().size(); ++i) {
    SessionContent& content = desc->contents()[i];
    if (!content.name.empty())
      continue;
    std::string mid;
    std::string source;
    if (pc_->IsUnifiedPlan()) {
      if (local && local->description() &&
          i < local->description()->contents().size()) {
        mid = local->description()->contents()[i].name;
        source = "from the matching local media section";
      } else if (previous && previous->description() &&
                 i < previous->description()->contents().size()) {
        mid = previous->description()->contents()[i].name;
        source = "from the matching previous remote media section";
      } else {
        mid = NextMid();
        source = "generated just now";
      }
    } else {
      const MediaDescription* media = content.media_description();
      if (media && media->Type() == MEDIA_TYPE_AUDIO)
        mid = "audio";
      else if (media && media->Type() == MEDIA_TYPE_VIDEO)
        mid = "video";
      else if (media && media->Type() == MEDIA_TYPE_DATA)
        mid = "data";
      source = "to match pre-existing behavior";
    }
    content.name = mid;
    if (i < desc->transports().size()) {
      const_cast<ContentTransport&>(desc->transports()[i]).content_name = mid;
    }
    PC_LOG(soa::kLogSource, LS_INFO)
        << "SetRemoteDescription: Remote media section at i=" << i
        << " is missing an a=mid line. Filling in the value '" << mid << "' "
        << source << ".";
  }
}

// ---------------------------------------------------------------------------
// Entry points.

void SdpOfferAnswerHandler::SetLocalDescription(
    SetSessionDescriptionObserver* observer,
    SessionDescriptionInterface* desc_ptr,
    const std::string& screen_stream_id) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::SetLocalDescription");
  std::unique_ptr<SessionDescriptionInterface> desc(desc_ptr);
  if (!observer) {
    local_screen_stream_id_.clear();
    PC_LOG(soa::kLogSource, LS_ERROR)
        << "SetLocalDescription - observer is NULL";
    return;
  }
  local_screen_stream_id_ = screen_stream_id;
  if (!desc) {
    pc_->PostSetSessionDescriptionFailure(
        observer,
        RTCError(RTCErrorType::INTERNAL_ERROR, soa::kSessionDescriptionNull));
    return;
  }
  if (session_error_ != SessionError::kNone) {
    std::string message = SessionErrorToString();
    PC_LOG(soa::kLogSource, LS_ERROR) << "SetLocalDescription: " << message;
    pc_->PostSetSessionDescriptionFailure(
        observer, RTCError(RTCErrorType::INTERNAL_ERROR, message));
    return;
  }
  RTCError error = ValidateDescription(desc.get(), CS_LOCAL);
  if (!error.ok()) {
    std::string message =
        soa::SetDescriptionErrorMessage(CS_LOCAL, desc->GetType(), error);
    PC_LOG(soa::kLogSource, LS_ERROR) << message;
    pc_->PostSetSessionDescriptionFailure(
        observer, RTCError(RTCErrorType::INTERNAL_ERROR, message));
    return;
  }
  const SdpType type = desc->GetType();
  error = ApplyLocalDescription(std::move(desc));
  if (!error.ok()) {
    if (session_error_ != SessionError::kContent)
      SetSessionError(SessionError::kContent, error.message());
    std::string message =
        soa::SetDescriptionErrorMessage(CS_LOCAL, type, error);
    PC_LOG(soa::kLogSource, LS_ERROR) << message;
    pc_->PostSetSessionDescriptionFailure(
        observer, RTCError(RTCErrorType::INTERNAL_ERROR, message));
    return;
  }
  pc_->PostSetSessionDescriptionSuccess(observer);
  // After the success is posted, so that no candidate reaches the
  // application before it.
  pc_->MaybeStartGathering();
  if (local_description()->GetType() == SdpType::kAnswer)
    OnNetwork([this] { pc_->DiscardCandidatePool(); });
  pc_->NoteUsageEvent(soa::kUsageLocalDescription);
}

void SdpOfferAnswerHandler::SetRemoteDescription(
    SetSessionDescriptionObserver* observer,
    SessionDescriptionInterface* desc,
    const std::string& screen_stream_id) {
  remote_screen_stream_id_ = observer ? screen_stream_id : std::string();
  rtc::scoped_refptr<SetRemoteDescriptionObserverInterface> adapter;
  if (observer) {
    adapter = rtc::scoped_refptr<SetRemoteDescriptionObserverInterface>(
        new rtc::RefCountedObject<SetSessionDescriptionObserverAdapter>(
            self_,
            rtc::scoped_refptr<SetSessionDescriptionObserver>(observer)));
  }
  SetRemoteDescription(std::unique_ptr<SessionDescriptionInterface>(desc),
                       adapter);
}

void SdpOfferAnswerHandler::SetRemoteDescription(
    std::unique_ptr<SessionDescriptionInterface> desc,
    rtc::scoped_refptr<SetRemoteDescriptionObserverInterface> observer) {
  TRACE_EVENT0("webrtc", "NBRPeerConnection::SetRemoteDescription");
  if (!observer) {
    PC_LOG(soa::kLogSource, LS_ERROR)
        << "SetRemoteDescription - observer is NULL";
    return;
  }
  if (!desc) {
    observer->OnSetRemoteDescriptionComplete(RTCError(
        RTCErrorType::INVALID_PARAMETER, soa::kSessionDescriptionNull));
    return;
  }
  if (session_error_ != SessionError::kNone) {
    std::string message = SessionErrorToString();
    PC_LOG(soa::kLogSource, LS_ERROR) << "SetRemoteDescription: " << message;
    observer->OnSetRemoteDescriptionComplete(
        RTCError(RTCErrorType::INTERNAL_ERROR, message));
    return;
  }
  if (desc->description())
    FillInMissingRemoteMids(desc->description());
  RTCError error = ValidateDescription(desc.get(), CS_REMOTE);
  if (!error.ok()) {
    std::string message =
        soa::SetDescriptionErrorMessage(CS_REMOTE, desc->GetType(), error);
    PC_LOG(soa::kLogSource, LS_ERROR) << message;
    observer->OnSetRemoteDescriptionComplete(RTCError(error.type(), message));
    return;
  }
  const SdpType type = desc->GetType();
  error = ApplyRemoteDescription(std::move(desc));
  if (!error.ok()) {
    if (session_error_ != SessionError::kContent)
      SetSessionError(SessionError::kContent, error.message());
    std::string message =
        soa::SetDescriptionErrorMessage(CS_REMOTE, type, error);
    PC_LOG(soa::kLogSource, LS_ERROR) << message;
    observer->OnSetRemoteDescriptionComplete(RTCError(error.type(), message));
    return;
  }
  if (type == SdpType::kAnswer)
    OnNetwork([this] { pc_->DiscardCandidatePool(); });
  observer->OnSetRemoteDescriptionComplete(RTCError::OK());
  pc_->NoteUsageEvent(soa::kUsageRemoteDescription);
}

// ---------------------------------------------------------------------------
// Applying descriptions.

RTCError SdpOfferAnswerHandler::ApplyLocalDescription(
    std::unique_ptr<SessionDescriptionInterface> desc) {
  TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::ApplyLocalDescription");
  const SdpType type = desc->GetType();
  std::unique_ptr<SessionDescriptionInterface> replaced;
  if (type == SdpType::kAnswer) {
    replaced = pending_local_description_
                   ? std::move(pending_local_description_)
                   : std::move(current_local_description_);
    current_local_description_ = std::move(desc);
    pending_local_description_.reset();
    std::unique_ptr<SessionDescriptionInterface> old_current_remote =
        std::move(current_remote_description_);
    current_remote_description_ = std::move(pending_remote_description_);
    // The replaced current remote description dies with this step.
    (void)old_current_remote;
  } else {
    replaced = std::move(pending_local_description_);
    pending_local_description_ = std::move(desc);
  }
  const SessionDescriptionInterface* replaced_local_ptr =
      replaced ? replaced.get()
               : (type != SdpType::kAnswer ? current_local_description_.get()
                                           : nullptr);
  if (!is_caller_)
    is_caller_ = remote_description() == nullptr;

  const SessionDescription* sdesc = local_description()->description();
  {
    TRACE_EVENT0("webrtc",
                 "SdpOfferAnswerHandler::PushdownTransportDescription");
    RTCError error = pc_->SetTransportDescription(true, type, sdesc);
    if (!error.ok())
      return error;
  }

  if (!pc_->IsUnifiedPlan()) {
    if (type == SdpType::kOffer) {
      RTCError error = CreateChannels(*sdesc);
      if (!error.ok())
        return error;
    }
    RemoveUnusedDataTransport(*sdesc);
  } else {
    RTCError error = UpdateTransceiversAndDataChannels(
        CS_LOCAL, *local_description(), replaced_local_ptr,
        current_remote_description_.get());
    if (!error.ok())
      return error;
    ApplyPerTransceiverLocal(type);
  }

  if (type == SdpType::kPrAnswer || type == SdpType::kAnswer) {
    TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::EnableSending");
  }
  ChangeSignalingState(type == SdpType::kOffer ? SignalingState::kHaveLocalOffer
                       : type == SdpType::kPrAnswer
                           ? SignalingState::kHavePrAnswer
                           : SignalingState::kStable);

  RTCError error = PushdownMediaDescription(type, CS_LOCAL);
  if (!error.ok())
    return error;
  if (remote_description())
    UseCandidatesInRemoteDescription();
  pending_ice_restarts_.clear();
  if (session_error_ != SessionError::kNone) {
    return soa::LogError(
        RTCError(RTCErrorType::INTERNAL_ERROR, SessionErrorToString()));
  }
  pc_->AllocateStreamIds();

  if (pc_->IsUnifiedPlan()) {
    ReconcileLocalTransceiverTracks();
  } else {
    if (const SessionContent* audio =
            soa::FirstContentOfType(sdesc, MEDIA_TYPE_AUDIO))
      ReconcileLocalKind(*audio, false);
    if (const SessionContent* video =
            soa::FirstContentOfType(sdesc, MEDIA_TYPE_VIDEO))
      ReconcileLocalKind(*video, true);
  }
  const SessionContent* data = soa::FirstContentOfType(sdesc, MEDIA_TYPE_DATA);
  if (data && data->media_description()->protocol.rfind("RTP/", 0) == 0)
    pc_->ApplyLocalDataStreams(data->media_description()->streams);
  return RTCError::OK();
}

RTCError SdpOfferAnswerHandler::ApplyRemoteDescription(
    std::unique_ptr<SessionDescriptionInterface> desc) {
  TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::ApplyRemoteDescription");
  const SdpType type = desc->GetType();
  // The old remote description stays alive until the step ends: its
  // candidates may be carried over.
  std::unique_ptr<SessionDescriptionInterface> replaced;
  std::unique_ptr<SessionDescriptionInterface> old_current_local;
  if (type == SdpType::kAnswer) {
    std::unique_ptr<SessionDescriptionInterface> old_current =
        std::move(current_remote_description_);
    replaced = pending_remote_description_
                   ? std::move(pending_remote_description_)
                   : std::move(old_current);
    current_remote_description_ = std::move(desc);
    pending_remote_description_.reset();
    old_current_local = std::move(current_local_description_);
    current_local_description_ = std::move(pending_local_description_);
    // An answer without a pending local offer keeps nothing.
  } else {
    replaced = std::move(pending_remote_description_);
    pending_remote_description_ = std::move(desc);
  }
  // `replaced` is the old remote description when there was one pending,
  // else the current one (for an answer) or none (for an offer while a
  // current one exists, which is still `current_remote_description_`).
  const SessionDescriptionInterface* previous =
      replaced ? replaced.get()
               : (type != SdpType::kAnswer ? current_remote_description_.get()
                                           : nullptr);

  SessionDescriptionInterface* remote = pending_remote_description_
                                            ? pending_remote_description_.get()
                                            : current_remote_description_.get();
  const SessionDescription* sdesc = remote->description();
  if (type == SdpType::kOffer)
    pc_->InspectReceivedOfferFormat(*remote);
  {
    TRACE_EVENT0("webrtc",
                 "SdpOfferAnswerHandler::PushdownTransportDescription");
    RTCError error = pc_->SetTransportDescription(false, type, sdesc);
    if (!error.ok())
      return error;
  }
  if (!pc_->IsUnifiedPlan()) {
    if (type == SdpType::kOffer) {
      RTCError error = CreateChannels(*sdesc);
      if (!error.ok())
        return error;
    }
    RemoveUnusedDataTransport(*sdesc);
  } else {
    RTCError error = UpdateTransceiversAndDataChannels(
        CS_REMOTE, *remote, current_local_description_.get(), previous);
    if (!error.ok())
      return error;
  }

  if (type == SdpType::kPrAnswer || type == SdpType::kAnswer) {
    TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::EnableSending");
  }
  ChangeSignalingState(
      type == SdpType::kOffer      ? SignalingState::kHaveRemoteOffer
      : type == SdpType::kPrAnswer ? SignalingState::kHaveRemotePrAnswer
                                   : SignalingState::kStable);

  RTCError error = PushdownMediaDescription(type, CS_REMOTE);
  if (!error.ok())
    return error;
  if (local_description() && !UseCandidatesInRemoteDescription()) {
    return soa::LogError(RTCError(RTCErrorType::INVALID_PARAMETER,
                                  "Description contains invalid candidates."));
  }

  if (previous && previous->description()) {
    const SessionDescription* old_desc = previous->description();
    for (size_t i = 0; i < old_desc->contents().size(); ++i) {
      const std::string& mid = old_desc->contents()[i].name;
      const SessionContent* new_content = sdesc->GetContentByName(mid);
      const ContentTransport* old_transport = old_desc->GetTransportByName(mid);
      const ContentTransport* new_transport = sdesc->GetTransportByName(mid);
      if (new_content && !new_content->rejected && old_transport &&
          new_transport &&
          (old_transport->description.ice_ufrag !=
               new_transport->description.ice_ufrag ||
           old_transport->description.ice_pwd !=
               new_transport->description.ice_pwd)) {
        PC_LOG(soa::kLogSource, LS_INFO)
            << "Remote peer requests ICE restart for " << mid << ".";
        if (type == SdpType::kOffer)
          pending_ice_restarts_.insert(mid);
        continue;
      }
      const JsepCandidateCollection* candidates = previous->candidates(i);
      if (!candidates)
        continue;
      for (size_t c = 0; c < candidates->count(); ++c) {
        const IceCandidateInterface* candidate = candidates->at(c);
        if (candidate->sdp_mid() == mid || candidate->sdp_mid().empty())
          remote->AddCandidate(candidate);
      }
    }
  }

  if (session_error_ != SessionError::kNone) {
    return soa::LogError(
        RTCError(RTCErrorType::INTERNAL_ERROR, SessionErrorToString()));
  }
  if (type != SdpType::kOffer && !sdesc->contents().empty() &&
      pc_->ice_connection_state() == 0)
    pc_->SetIceConnectionState(1);
  pc_->AllocateStreamIds();

  const SessionContent* audio =
      soa::FirstContentOfType(sdesc, MEDIA_TYPE_AUDIO);
  const SessionContent* video =
      soa::FirstContentOfType(sdesc, MEDIA_TYPE_VIDEO);
  if (sdesc->msid_supported() ||
      (audio && !audio->media_description()->streams.empty()) ||
      (video && !video->media_description()->streams.empty()))
    remote_peer_supports_msid_ = true;

  if (pc_->IsUnifiedPlan())
    ApplyPerTransceiverRemote(type);
  else
    ApplyPerKindRemote();
  return RTCError::OK();
}

RTCError SdpOfferAnswerHandler::CreateChannels(const SessionDescription& desc) {
  TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::CreateChannels");
  const SessionContent* data = soa::FirstContentOfType(&desc, MEDIA_TYPE_DATA);
  if (pc_->data_channel_type() == 0 || !data || data->rejected ||
      pc_->HasDataChannelOrTransport())
    return RTCError::OK();
  if (!pc_->CreateDataChannelTransport(data->name)) {
    return RTCError(RTCErrorType::INTERNAL_ERROR,
                    "Failed to create data channel.");
  }
  return RTCError::OK();
}

void SdpOfferAnswerHandler::RemoveUnusedDataTransport(
    const SessionDescription& desc) {
  const SessionContent* data = soa::FirstContentOfType(&desc, MEDIA_TYPE_DATA);
  if (!data || data->rejected)
    pc_->DestroyDataChannelTransport();
}

RTCError SdpOfferAnswerHandler::UpdateTransceiversAndDataChannels(
    ContentSource source,
    const SessionDescriptionInterface& new_session,
    const SessionDescriptionInterface* old_local,
    const SessionDescriptionInterface* old_remote) {
  TRACE_EVENT0("webrtc",
               "SdpOfferAnswerHandler::UpdateTransceiversAndDataChannels");
  const SessionDescription* sdesc = new_session.description();
  const SdpType type = new_session.GetType();
  if (type == SdpType::kOffer && pc_->bundle_policy() == 1 &&
      !sdesc->HasGroup(GROUP_TYPE_BUNDLE)) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "max-bundle configured but session description has no "
                    "BUNDLE group");
  }
  auto content_at = [](const SessionDescriptionInterface* d,
                       size_t i) -> const SessionContent* {
    if (!d || !d->description() || i >= d->description()->contents().size())
      return nullptr;
    return &d->description()->contents()[i];
  };
  for (size_t i = 0; i < sdesc->contents().size(); ++i) {
    const SessionContent& content = sdesc->contents()[i];
    AddKnownMid(content.name);
    const MediaDescription* media = content.media_description();
    const MediaType media_type = media ? media->Type() : MEDIA_TYPE_DATA;
    if (media &&
        (media_type == MEDIA_TYPE_AUDIO || media_type == MEDIA_TYPE_VIDEO)) {
      auto result = AssociateTransceiver(source, type, i, content,
                                         content_at(old_local, i),
                                         content_at(old_remote, i));
      if (!result.ok()) {
        if (content.rejected)
          continue;
        return result.MoveError();
      }
      TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::UpdateTransceiverChannel");
    } else if (media && media_type == MEDIA_TYPE_DATA) {
      std::optional<std::string> data_mid = pc_->GetDataMid();
      if (data_mid && *data_mid != content.name) {
        PC_LOG(soa::kLogSource, LS_INFO)
            << "Ignoring data media section with MID=" << content.name;
        continue;
      }
      std::vector<StreamParams> streams;
      if (RtpTransceiverDirectionHasSend(media->direction))
        streams = media->streams;
      RTCError error = pc_->UpdateDataMediaSection(source, content, streams);
      if (!error.ok())
        return error;
    } else {
      return RTCError(RTCErrorType::INTERNAL_ERROR, "Unknown section type.");
    }
  }
  return RTCError::OK();
}

RTCErrorOr<rtc::scoped_refptr<RtpTransceiverInterface>>
SdpOfferAnswerHandler::AssociateTransceiver(
    ContentSource source,
    SdpType type,
    size_t mline_index,
    const SessionContent& content,
    const SessionContent* old_local_content,
    const SessionContent* old_remote_content) {
  TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::AssociateTransceiver");
  const auto transceivers = pc_->GetTransceivers();
  auto find_by_mid = [&](const std::string& mid) {
    for (const auto& t : transceivers) {
      if (t->mid() && *t->mid() == mid)
        return t;
    }
    return rtc::scoped_refptr<RtpTransceiverInterface>();
  };
  if (type == SdpType::kOffer && !content.rejected &&
      ((old_local_content && old_local_content->rejected) ||
       (old_remote_content && old_remote_content->rejected))) {
    const SessionContent* old = old_local_content && old_local_content->rejected
                                    ? old_local_content
                                    : old_remote_content;
    if (auto old_transceiver = find_by_mid(old->name)) {
      PC_LOG(soa::kLogSource, LS_INFO)
          << "Dissociating transceiver for MID=" << old->name
          << " since the media section is being recycled";
      pc_->SetTransceiverMid(old_transceiver.get(), std::nullopt);
      pc_->SetTransceiverMLineIndex(old_transceiver.get(), std::nullopt);
    }
  }
  const MediaDescription* media = content.media_description();
  rtc::scoped_refptr<RtpTransceiverInterface> transceiver =
      find_by_mid(content.name);
  if (source == CS_LOCAL) {
    if (!transceiver) {
      for (const auto& t : pc_->GetTransceivers()) {
        if (pc_->TransceiverMLineIndex(*t) == mline_index) {
          transceiver = t;
          break;
        }
      }
    }
    if (!transceiver) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Transceiver not found based on m-line index");
    }
  } else if (!transceiver) {
    if (RtpTransceiverDirectionHasRecv(media->direction) &&
        !media->HasSimulcast())
      transceiver = FindAvailableTransceiverToReceive(media->Type());
    if (!transceiver) {
      PC_LOG(soa::kLogSource, LS_INFO)
          << "Adding " << MediaTypeToString(media->Type())
          << " transceiver for MID=" << content.name << " at i=" << mline_index
          << " in response to the remote description.";
      std::vector<SimulcastEntry> layers;
      if (media->HasSimulcast()) {
        for (const std::vector<SimulcastEntry>& alternatives :
             media->simulcast.receive) {
          if (!alternatives.empty())
            layers.push_back(alternatives[0]);
        }
      }
      const std::string receiver_id = media->streams.empty()
                                          ? rtc::CreateRandomUuid()
                                          : media->streams[0].id;
      transceiver = pc_->CreateRemoteTransceiver(
          media->Type(), rtc::CreateRandomUuid(), layers, receiver_id);
      if (!transceiver) {
        return RTCError(RTCErrorType::INTERNAL_ERROR,
                        "Failed to create a transceiver.");
      }
      pc_->SetTransceiverDirectionDirectly(transceiver.get(), MD_RECVONLY);
      if (media->Type() == MEDIA_TYPE_VIDEO && pc_->channel_profile() == 7 &&
          media->content_role == CONTENT_ROLE_SLIDES) {
        PC_LOG(soa::kLogSource, LS_DEBUG) << "find slides";
        pc_->SetReceiverTrackContentHint(transceiver.get(), 3);
      }
    }
  }
  if (transceiver->media_type() != media->Type()) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Transceiver type does not match media description type.");
  }
  pc_->SetTransceiverMid(transceiver.get(), content.name);
  pc_->SetTransceiverMLineIndex(transceiver.get(), mline_index);
  return transceiver;
}

int32_t SdpOfferAnswerHandler::GetSenderContentType(
    RtpTransceiverInterface* transceiver) const {
  if (pc_->channel_profile() != 7)
    return 0;
  rtc::scoped_refptr<RtpSenderInterface> sender = transceiver->sender();
  if (!sender)
    return 0;
  int32_t content_type = 1;
  rtc::scoped_refptr<MediaStreamTrackInterface> track = sender->track();
  if (track && track->kind() == "video") {
    const VideoTrackSourceInterface* source =
        static_cast<VideoTrackInterface*>(track.get())->GetSource();
    if (source && source->is_screencast())
      content_type = 2;
  }
  PC_LOG(soa::kLogSource, LS_INFO) << " content_type = " << content_type;
  return content_type;
}

rtc::scoped_refptr<RtpTransceiverInterface>
SdpOfferAnswerHandler::FindAvailableTransceiverToReceive(MediaType type) const {
  for (const auto& t : pc_->GetTransceivers()) {
    if (t->media_type() == type && pc_->TransceiverCreatedByAddTrack(*t) &&
        !t->mid() && !t->stopped())
      return t;
  }
  return nullptr;
}

std::vector<rtc::scoped_refptr<RtpTransceiverInterface>>
SdpOfferAnswerHandler::GetReceivingTransceiversOfType(MediaType type) const {
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> result;
  for (const auto& t : pc_->GetTransceivers()) {
    if (!t->stopped() && t->media_type() == type &&
        RtpTransceiverDirectionHasRecv(t->direction()))
      result.push_back(t);
  }
  return result;
}

void SdpOfferAnswerHandler::RemoveRecvDirectionFromReceivingTransceiversOfType(
    MediaType type) {
  for (const auto& t : GetReceivingTransceiversOfType(type)) {
    const MediaDirection old_direction = t->direction();
    const MediaDirection new_direction =
        RtpTransceiverDirectionWithRecvSet(old_direction, false);
    if (new_direction == old_direction)
      continue;
    PC_LOG(soa::kLogSource, LS_INFO)
        << "Changing " << MediaTypeToString(type)
        << " transceiver (MID=" << t->mid().value_or("<not set>") << ") from "
        << RtpTransceiverDirectionToString(old_direction) << " to "
        << RtpTransceiverDirectionToString(new_direction)
        << " since CreateOffer specified offer_to_receive=0";
    pc_->SetTransceiverDirectionDirectly(t.get(), new_direction);
  }
}

void SdpOfferAnswerHandler::AddUpToOneReceivingTransceiverOfType(
    MediaType type) {
  if (!GetReceivingTransceiversOfType(type).empty())
    return;
  PC_LOG(soa::kLogSource, LS_INFO)
      << "Adding one recvonly " << MediaTypeToString(type)
      << " transceiver since CreateOffer specified offer_to_receive=1";
  pc_->AddTransceiverOfType(type, MD_RECVONLY);
}

// ---------------------------------------------------------------------------
// Track infos, per kind.

std::vector<TrackInfo>* SdpOfferAnswerHandler::TrackInfoList(uint32_t kind) {
  switch (kind) {
    case kLocalAudioTrack:
      return &local_audio_track_infos_;
    case kRemoteAudioTrack:
      return &remote_audio_track_infos_;
    case kLocalVideoTrack:
      return &local_video_track_infos_;
    case kRemoteVideoTrack:
      return &remote_video_track_infos_;
    default:
      return nullptr;
  }
}

std::optional<uint32_t> SdpOfferAnswerHandler::FindTrackInfoTrackId(
    uint32_t kind,
    const std::string& stream_id,
    const std::string& sender_id) {
  std::vector<TrackInfo>* list = TrackInfoList(kind);
  if (!list)
    return std::nullopt;
  for (const TrackInfo& info : *list) {
    if (info.stream_id == stream_id && info.sender_id == sender_id)
      return info.track_id;
  }
  return std::nullopt;
}

void SdpOfferAnswerHandler::RemoveTrackInfo(const TrackInfo& info) {
  std::vector<TrackInfo>* list =
      TrackInfoList(static_cast<uint32_t>(info.kind));
  if (list) {
    auto it = std::find_if(list->begin(), list->end(), [&](const TrackInfo& t) {
      return t.track_id == info.track_id;
    });
    if (it != list->end()) {
      list->erase(it);
      return;
    }
  }
  PC_LOG(soa::kLogSource, LS_WARNING)
      << "remove the track info not found, track_id: " << info.track_id
      << ", stream_id:" << info.stream_id << ", sender_id:" << info.sender_id;
}

void SdpOfferAnswerHandler::ClearTrackInfos() {
  local_audio_track_infos_.clear();
  local_video_track_infos_.clear();
  remote_audio_track_infos_.clear();
  remote_video_track_infos_.clear();
}

void SdpOfferAnswerHandler::ReconcileLocalKind(const SessionContent& content,
                                               bool video) {
  const int32_t kind = video ? kLocalVideoTrack : kLocalAudioTrack;
  const std::string screen_id = local_screen_stream_id_;
  std::vector<TrackInfo>& list = local_track_infos(video);
  std::vector<TrackInfo> added;
  std::vector<TrackInfo> removed;
  OnWorker([&] {
    const MediaDescription* media = content.media_description();
    if (content.rejected) {
      for (const TrackInfo& info : list) {
        removed.push_back(info);
        pc_->RemoveMediaEngineTrack(info.track_id, info.kind);
      }
      return;
    }
    for (const TrackInfo& info : list) {
      const StreamParams* stream = soa::FindStreamBySsrc(media, info.ssrc);
      if (stream && stream->id == info.sender_id &&
          stream->first_stream_id() == info.stream_id)
        continue;
      removed.push_back(info);
      pc_->RemoveMediaEngineTrack(info.track_id, info.kind);
    }
    for (const StreamParams& stream : media->streams) {
      const std::string stream_id = stream.first_stream_id();
      bool exists = false;
      for (const TrackInfo& info : list) {
        if (info.stream_id == stream_id && info.sender_id == stream.id) {
          // Kept only when it was not removed just now.
          exists = std::none_of(
              removed.begin(), removed.end(),
              [&](const TrackInfo& r) { return r.track_id == info.track_id; });
          break;
        }
      }
      if (exists)
        continue;
      TrackInfo info;
      info.stream_id = stream_id;
      info.sender_id = stream.id;
      info.ssrc = stream.first_ssrc();
      info.kind = kind;
      info.is_screen = !stream_id.empty() && stream_id == screen_id;
      info.mid = video ? "video" : "audio";
      if (pc_->AddMediaEngineTrack(&info, media, stream))
        added.push_back(info);
    }
  });
  TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::UpdateLocalSenders");
  for (const TrackInfo& info : removed) {
    RemoveTrackInfo(info);
    pc_->OnLocalSenderRemoved(info);
  }
  for (const TrackInfo& info : added) {
    if (info.track_id == 0)
      continue;
    list.push_back(info);
    pc_->OnLocalSenderAdded(info);
  }
}

rtc::scoped_refptr<MediaStreamInterface>
SdpOfferAnswerHandler::FindRemoteStream(const std::string& id) const {
  for (const auto& stream : remote_streams_) {
    if (stream->id() == id)
      return stream;
  }
  return nullptr;
}

rtc::scoped_refptr<MediaStreamInterface>
SdpOfferAnswerHandler::EnsureRemoteStream(
    const std::string& id,
    std::vector<rtc::scoped_refptr<MediaStreamInterface>>* new_streams) {
  rtc::scoped_refptr<MediaStreamInterface> stream = FindRemoteStream(id);
  if (stream)
    return stream;
  stream = MediaStream::Create(id);
  remote_streams_.push_back(stream);
  if (new_streams)
    new_streams->push_back(stream);
  return stream;
}

void SdpOfferAnswerHandler::ReconcileRemoteKind(
    const SessionContent& content,
    bool default_needed,
    std::vector<rtc::scoped_refptr<MediaStreamInterface>>* new_streams) {
  const bool video = content.media_description()->Type() == MEDIA_TYPE_VIDEO;
  const int32_t kind = video ? kRemoteVideoTrack : kRemoteAudioTrack;
  const std::string screen_id = remote_screen_stream_id_;
  const MediaDescription* media = content.media_description();
  std::vector<StreamParams> active;
  if (!content.rejected && RtpTransceiverDirectionHasSend(media->direction))
    active = media->streams;
  std::vector<TrackInfo> added;
  std::vector<TrackInfo> removed;
  bool default_track_needed = false;
  OnWorker([&] {
    std::vector<TrackInfo> copy = remote_track_infos(video);
    if (content.rejected) {
      for (const TrackInfo& info : copy) {
        removed.push_back(info);
        pc_->RemoveMediaEngineTrack(info.track_id, info.kind);
      }
      return;
    }
    for (auto it = copy.begin(); it != copy.end();) {
      const StreamParams* match = nullptr;
      for (const StreamParams& stream : active) {
        if (stream.has_ssrc(it->ssrc)) {
          match = &stream;
          break;
        }
      }
      const bool kept_default =
          default_needed && it->stream_id == soa::kDefaultStreamId;
      bool matches = false;
      if (match) {
        std::string stream_id = match->first_stream_id();
        if (stream_id.empty())
          stream_id = soa::kDefaultStreamId;
        matches = match->id == it->sender_id && stream_id == it->stream_id;
      }
      if (kept_default || matches ||
          (!match && pc_->KeepTrackAheadOfDescription(*it))) {
        pc_->ConfirmRemoteTrack(it->track_id);
        ++it;
        continue;
      }
      removed.push_back(*it);
      pc_->RemoveMediaEngineTrack(it->track_id, it->kind);
      it = copy.erase(it);
    }
    for (const StreamParams& stream : active) {
      if (stream.ssrcs.empty()) {
        default_track_needed = true;
        break;
      }
      std::string stream_id = stream.first_stream_id();
      if (stream_id.empty())
        stream_id = soa::kDefaultStreamId;
      auto found =
          std::find_if(copy.begin(), copy.end(), [&](const TrackInfo& t) {
            return t.stream_id == stream_id && t.sender_id == stream.id;
          });
      if (found != copy.end()) {
        pc_->ConfirmRemoteTrack(found->track_id);
        continue;
      }
      TrackInfo info;
      info.stream_id = stream_id;
      info.sender_id = stream.id;
      info.ssrc = stream.first_ssrc();
      info.kind = kind;
      info.is_screen = stream_id == screen_id;
      info.mid = video ? "video" : "audio";
      if (pc_->AddMediaEngineTrack(&info, media, stream)) {
        copy.push_back(info);
        added.push_back(info);
      }
    }
    if (default_needed || default_track_needed) {
      const std::string sender_id =
          video ? soa::kDefaultVideoSenderId : soa::kDefaultAudioSenderId;
      auto found =
          std::find_if(copy.begin(), copy.end(), [&](const TrackInfo& t) {
            return t.stream_id == soa::kDefaultStreamId &&
                   t.sender_id == sender_id;
          });
      if (found != copy.end()) {
        pc_->ConfirmRemoteTrack(found->track_id);
      } else {
        TrackInfo info;
        info.stream_id = soa::kDefaultStreamId;
        info.sender_id = sender_id;
        info.kind = kind;
        info.mid = video ? "video" : "audio";
        if (pc_->AddMediaEngineTrack(&info, media, StreamParams())) {
          copy.push_back(info);
          added.push_back(info);
        }
      }
    }
  });

  // Signaling thread: the remote senders and streams.
  for (const TrackInfo& info : removed) {
    RemoveTrackInfo(info);
    pc_->OnRemoteSenderRemoved(info, FindRemoteStream(info.stream_id));
  }
  bool default_stream_needed = default_needed;
  for (const StreamParams& stream : active) {
    if (stream.ssrcs.empty()) {
      default_stream_needed = true;
      break;
    }
    std::string stream_id = stream.first_stream_id();
    if (stream_id.empty())
      stream_id = soa::kDefaultStreamId;
    EnsureRemoteStream(stream_id, new_streams);
  }
  if (default_stream_needed)
    EnsureRemoteStream(soa::kDefaultStreamId, new_streams);
  for (const TrackInfo& info : added) {
    if (info.track_id == 0)
      continue;
    TrackInfoList(static_cast<uint32_t>(info.kind))->push_back(info);
    pc_->OnRemoteSenderAdded(info, FindRemoteStream(info.stream_id));
  }
}

void SdpOfferAnswerHandler::UpdateRemoteSendersAndStreams(
    const std::vector<TrackInfo>& added,
    const std::vector<TrackInfo>& removed,
    const std::vector<StreamParams>& streams) {
  for (const TrackInfo& info : removed) {
    RemoveTrackInfo(info);
    pc_->OnRemoteSenderRemoved(info, FindRemoteStream(info.stream_id));
  }
  for (const StreamParams& stream : streams) {
    if (stream.ssrcs.empty())
      break;
    std::string stream_id = stream.first_stream_id();
    if (stream_id.empty())
      stream_id = soa::kDefaultStreamId;
    EnsureRemoteStream(stream_id, nullptr);
  }
  for (const TrackInfo& info : added) {
    std::vector<TrackInfo>* list =
        TrackInfoList(static_cast<uint32_t>(info.kind));
    if (!list || info.track_id == 0)
      continue;
    list->push_back(info);
    pc_->OnRemoteSenderAdded(info, FindRemoteStream(info.stream_id));
  }
}

void SdpOfferAnswerHandler::ApplyPerKindRemote() {
  const SessionDescription* sdesc = remote_description()->description();
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> new_streams;
  for (MediaType type : {MEDIA_TYPE_AUDIO, MEDIA_TYPE_VIDEO}) {
    const SessionContent* content = soa::FirstContentOfType(sdesc, type);
    if (!content)
      continue;
    const bool default_needed =
        !remote_peer_supports_msid_ &&
        RtpTransceiverDirectionHasSend(content->media_description()->direction);
    ReconcileRemoteKind(*content, default_needed, &new_streams);
  }
  const SessionContent* data = soa::FirstContentOfType(sdesc, MEDIA_TYPE_DATA);
  if (data && data->media_description()->protocol.rfind("RTP/", 0) == 0) {
    const MediaDescription* media = data->media_description();
    pc_->ApplyRemoteDataStreams(RtpTransceiverDirectionHasSend(media->direction)
                                    ? media->streams
                                    : std::vector<StreamParams>());
  }
  for (const auto& stream : new_streams)
    pc_->OnStreamAdded(stream);
  for (auto it = remote_streams_.begin(); it != remote_streams_.end();) {
    if ((*it)->GetAudioTracks().empty() && (*it)->GetVideoTracks().empty()) {
      rtc::scoped_refptr<MediaStreamInterface> stream = *it;
      it = remote_streams_.erase(it);
      pc_->OnStreamRemoved(stream);
    } else {
      ++it;
    }
  }
}

bool SdpOfferAnswerHandler::AddStream(MediaStream* stream) {
  if (pc_->IsClosed() || !stream)
    return false;
  for (const auto& s : local_streams_) {
    if (s->id() == stream->id()) {
      PC_LOG(soa::kLogSource, LS_ERROR)
          << "MediaStream with ID " << stream->id() << " is already added.";
      return false;
    }
  }
  rtc::scoped_refptr<MediaStream> ref(stream);
  local_streams_.push_back(ref);
  stream_observers_.emplace_back(
      stream->id(),
      std::make_unique<MediaStreamObserver>(
          ref,
          [this](AudioTrack* t, MediaStream* s) { OnAudioTrackAdded(t, s); },
          [this](AudioTrack* t, MediaStream* s) { OnAudioTrackRemoved(t, s); },
          [this](VideoTrack* t, MediaStream* s) { OnVideoTrackAdded(t, s); },
          [this](VideoTrack* t, MediaStream* s) {
            OnVideoTrackRemoved(t, s);
          }));
  for (const auto& track : stream->GetAudioTracks()) {
    pc_->AddAudioTrack(
        track.get(), stream,
        FindTrackInfoTrackId(kLocalAudioTrack, stream->id(), track->id()));
  }
  for (const auto& track : stream->GetVideoTracks()) {
    pc_->AddVideoTrack(
        track.get(), stream,
        FindTrackInfoTrackId(kLocalVideoTrack, stream->id(), track->id()));
  }
  pc_->OnNegotiationNeeded();
  return true;
}

void SdpOfferAnswerHandler::RemoveStream(MediaStream* stream) {
  TRACE_EVENT0("webrtc", "PeerConnection::RemoveStream");
  if (!stream)
    return;
  const std::string id = stream->id();
  if (!pc_->IsClosed()) {
    std::vector<TrackInfo> removed;
    OnWorker([&] {
      for (const std::vector<TrackInfo>* list :
           {&local_audio_track_infos_, &local_video_track_infos_}) {
        for (const TrackInfo& info : *list) {
          if (info.stream_id != id)
            continue;
          pc_->RemoveMediaEngineTrack(info.track_id, info.kind);
          removed.push_back(info);
        }
      }
    });
    for (const TrackInfo& info : removed)
      RemoveTrackInfo(info);
    for (const auto& track : stream->GetAudioTracks())
      pc_->RemoveAudioTrack(track.get(), stream);
    for (const auto& track : stream->GetVideoTracks())
      pc_->RemoveVideoTrack(track.get(), stream);
  }
  for (auto it = local_streams_.begin(); it != local_streams_.end(); ++it) {
    if ((*it)->id() == id) {
      local_streams_.erase(it);
      break;
    }
  }
  stream_observers_.erase(
      std::remove_if(stream_observers_.begin(), stream_observers_.end(),
                     [&](const auto& entry) { return entry.first == id; }),
      stream_observers_.end());
  if (!pc_->IsClosed())
    pc_->OnNegotiationNeeded();
}

void SdpOfferAnswerHandler::OnAudioTrackAdded(AudioTrack* track,
                                              MediaStream* stream) {
  if (pc_->IsClosed())
    return;
  pc_->AddAudioTrack(
      track, stream,
      FindTrackInfoTrackId(kLocalAudioTrack, stream->id(), track->id()));
  pc_->OnNegotiationNeeded();
}

void SdpOfferAnswerHandler::OnAudioTrackRemoved(AudioTrack* track,
                                                MediaStream* stream) {
  if (pc_->IsClosed())
    return;
  pc_->RemoveAudioTrack(track, stream);
  pc_->OnNegotiationNeeded();
}

void SdpOfferAnswerHandler::OnVideoTrackAdded(VideoTrack* track,
                                              MediaStream* stream) {
  if (pc_->IsClosed())
    return;
  pc_->AddVideoTrack(
      track, stream,
      FindTrackInfoTrackId(kLocalVideoTrack, stream->id(), track->id()));
  pc_->OnNegotiationNeeded();
}

void SdpOfferAnswerHandler::OnVideoTrackRemoved(VideoTrack* track,
                                                MediaStream* stream) {
  if (pc_->IsClosed())
    return;
  pc_->RemoveVideoTrack(track, stream);
  pc_->OnNegotiationNeeded();
}

void SdpOfferAnswerHandler::RemoveEmptyStreams(
    const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams,
    std::vector<rtc::scoped_refptr<MediaStreamInterface>>* removed) {
  for (const auto& stream : streams) {
    if (!stream->GetAudioTracks().empty() || !stream->GetVideoTracks().empty())
      continue;
    auto it = std::find(remote_streams_.begin(), remote_streams_.end(), stream);
    if (it != remote_streams_.end())
      remote_streams_.erase(it);
    removed->push_back(stream);
  }
}

void SdpOfferAnswerHandler::AssociateReceiverStreams(
    RtpTransceiverInterface* transceiver,
    const std::vector<std::string>& stream_ids,
    std::vector<rtc::scoped_refptr<MediaStreamInterface>>* added,
    std::vector<rtc::scoped_refptr<MediaStreamInterface>>* removed) {
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams;
  for (const std::string& id : stream_ids)
    streams.push_back(EnsureRemoteStream(id, added));
  const SessionDescriptionInterface* remote = remote_description();
  if (streams.empty() &&
      !(remote->description()->msid_signaling() & kMsidSignalingMediaSection)) {
    if (!missing_msid_default_stream_) {
      missing_msid_default_stream_ =
          MediaStream::Create(rtc::CreateRandomUuid());
      added->push_back(missing_msid_default_stream_);
    }
    streams.push_back(missing_msid_default_stream_);
  }
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> previous =
      pc_->ReceiverStreams(*transceiver);
  pc_->SetReceiverStreams(transceiver, streams);
  RemoveEmptyStreams(previous, removed);
}

void SdpOfferAnswerHandler::ApplyPerTransceiverLocal(SdpType type) {
  if (type == SdpType::kOffer)
    return;
  const SessionDescription* sdesc = local_description()->description();
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> remove_list;
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> removed_streams;
  for (const auto& transceiver : pc_->GetTransceivers()) {
    const std::optional<std::string> mid = transceiver->mid();
    const SessionContent* content =
        mid ? sdesc->GetContentByName(*mid) : nullptr;
    if (!content || !content->media_description())
      continue;
    const MediaDirection direction = content->media_description()->direction;
    const std::optional<MediaDirection> fired = transceiver->fired_direction();
    if (!RtpTransceiverDirectionHasRecv(direction) && fired &&
        RtpTransceiverDirectionHasRecv(*fired)) {
      PC_LOG(soa::kLogSource, LS_INFO)
          << "Processing the removal of a track for MID=" << *mid;
      std::vector<rtc::scoped_refptr<MediaStreamInterface>> previous =
          pc_->ReceiverStreams(*transceiver);
      pc_->SetReceiverStreams(transceiver.get(), {});
      remove_list.push_back(transceiver);
      RemoveEmptyStreams(previous, &removed_streams);
    }
    pc_->SetTransceiverNegotiatedDirections(transceiver.get(), direction,
                                            direction);
  }
  for (const auto& transceiver : remove_list)
    pc_->OnTrackRemoved(transceiver.get());
  for (const auto& stream : removed_streams)
    pc_->OnStreamRemoved(stream);
}

void SdpOfferAnswerHandler::ReconcileLocalTransceiverTracks() {
  const SessionDescription* sdesc = local_description()->description();
  std::vector<TrackInfo> records;
  for (const auto& transceiver : pc_->GetTransceivers()) {
    const std::optional<std::string> mid = transceiver->mid();
    const SessionContent* content =
        mid ? sdesc->GetContentByName(*mid) : nullptr;
    if (!content || !content->media_description())
      continue;
    const MediaDescription* media = content->media_description();
    TrackInfo info;
    info.kind =
        media->Type() == MEDIA_TYPE_VIDEO ? kLocalVideoTrack : kLocalAudioTrack;
    if (!media->streams.empty()) {
      info.stream_id = media->streams[0].first_stream_id();
      info.sender_id = media->streams[0].id;
      info.ssrc = media->streams[0].first_ssrc();
      if (!content->rejected)
        pc_->SetSenderStreamIds(transceiver.get(),
                                media->streams[0].stream_ids());
    }
    info.mid = *mid;
    info.is_screen =
        !info.stream_id.empty() && info.stream_id == local_screen_stream_id_;
    records.push_back(info);
  }
  std::vector<TrackInfo> added;
  std::vector<TrackInfo> removed;
  OnWorker([&] {
    for (const std::vector<TrackInfo>* list :
         {&local_audio_track_infos_, &local_video_track_infos_}) {
      for (const TrackInfo& existing : *list) {
        auto it = std::find_if(
            records.begin(), records.end(),
            [&](const TrackInfo& r) { return r.mid == existing.mid; });
        if (it == records.end() || it->stream_id.empty()) {
          pc_->RemoveMediaEngineTrack(existing.track_id, existing.kind);
          removed.push_back(existing);
        }
      }
    }
    for (TrackInfo& record : records) {
      const SessionContent* content = sdesc->GetContentByName(record.mid);
      if (!content)
        continue;
      const std::vector<TrackInfo>& list =
          local_track_infos(record.kind == kLocalVideoTrack);
      auto existing =
          std::find_if(list.begin(), list.end(),
                       [&](const TrackInfo& t) { return t.mid == record.mid; });
      const MediaDescription* media = content->media_description();
      if (existing == list.end()) {
        if (media->streams.size() == 1 && !content->rejected &&
            pc_->AddMediaEngineTrack(&record, media, media->streams[0]))
          added.push_back(record);
      } else if (content->rejected &&
                 std::none_of(removed.begin(), removed.end(),
                              [&](const TrackInfo& r) {
                                return r.track_id == existing->track_id;
                              })) {
        pc_->RemoveMediaEngineTrack(existing->track_id, existing->kind);
        removed.push_back(*existing);
      }
    }
  });
  auto transceiver_of = [&](const std::string& mid) {
    for (const auto& t : pc_->GetTransceivers()) {
      if (t->mid() && *t->mid() == mid)
        return t;
    }
    return rtc::scoped_refptr<RtpTransceiverInterface>();
  };
  for (const TrackInfo& info : removed) {
    RemoveTrackInfo(info);
    if (auto t = transceiver_of(info.mid))
      pc_->SetSenderSsrc(t.get(), 0);
  }
  for (const TrackInfo& info : added) {
    if (info.track_id == 0)
      continue;
    TrackInfoList(static_cast<uint32_t>(info.kind))->push_back(info);
    if (auto t = transceiver_of(info.mid))
      pc_->SetSenderSsrc(t.get(), info.track_id);
  }
}

void SdpOfferAnswerHandler::ApplyPerTransceiverRemote(SdpType type) {
  const SessionDescription* sdesc = remote_description()->description();
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> now_receiving;
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> remove_list;
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> added_streams;
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> removed_streams;
  std::vector<TrackInfo> added;
  std::vector<TrackInfo> removed;
  auto process_removal = [&](RtpTransceiverInterface* t,
                             const std::string& mid) {
    PC_LOG(soa::kLogSource, LS_INFO)
        << "Processing the removal of a track for MID=" << mid;
    std::vector<rtc::scoped_refptr<MediaStreamInterface>> previous =
        pc_->ReceiverStreams(*t);
    pc_->SetReceiverStreams(t, {});
    remove_list.push_back(rtc::scoped_refptr<RtpTransceiverInterface>(t));
    RemoveEmptyStreams(previous, &removed_streams);
  };
  for (const auto& transceiver : pc_->GetTransceivers()) {
    const std::optional<std::string> mid = transceiver->mid();
    const SessionContent* content =
        mid ? sdesc->GetContentByName(*mid) : nullptr;
    if (!content || !content->media_description())
      continue;
    const MediaDescription* media = content->media_description();
    const bool video = transceiver->media_type() == MEDIA_TYPE_VIDEO;
    const int32_t kind = video ? kRemoteVideoTrack : kRemoteAudioTrack;
    const MediaDirection local_direction =
        RtpTransceiverDirectionReversed(media->direction);
    const std::optional<MediaDirection> fired = transceiver->fired_direction();
    const bool fired_recv = fired && RtpTransceiverDirectionHasRecv(*fired);
    if (RtpTransceiverDirectionHasRecv(local_direction)) {
      std::vector<std::string> stream_ids;
      std::string sender_id;
      uint32_t ssrc = 0;
      if (!media->streams.empty()) {
        stream_ids = media->streams[0].stream_ids();
        sender_id = media->streams[0].id;
        ssrc = media->streams[0].first_ssrc();
      }
      std::string joined;
      for (const std::string& id : stream_ids)
        joined += (joined.empty() ? "" : ", ") + id;
      PC_LOG(soa::kLogSource, LS_INFO)
          << "Processing the MSIDs for MID=" << *mid << " (streams=[" << joined
          << "]).";
      AssociateReceiverStreams(transceiver.get(), stream_ids, &added_streams,
                               &removed_streams);
      if (!fired_recv) {
        const std::string first =
            stream_ids.empty() ? std::string() : stream_ids[0];
        if (video && pc_->ReceiverTrackContentHint(*transceiver) == 3 &&
            !first.empty() && remote_screen_stream_id_.empty()) {
          PC_LOG(soa::kLogSource, LS_INFO)
              << "use sdp info to set remote_screen_stream_id = " << first;
          remote_screen_stream_id_ = first;
        }
        PC_LOG(soa::kLogSource, LS_INFO)
            << "Processing the addition of a remote track for MID=" << *mid
            << ".";
        now_receiving.push_back(transceiver);
        TrackInfo info;
        info.kind = kind;
        info.stream_id = first;
        info.sender_id = sender_id;
        info.ssrc = ssrc;
        info.mid = *mid;
        info.is_screen = !first.empty() && first == remote_screen_stream_id_;
        added.push_back(info);
      }
    }
    if (!RtpTransceiverDirectionHasRecv(local_direction) && fired_recv) {
      TrackInfo info;
      info.kind = kind;
      std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams =
          pc_->ReceiverStreams(*transceiver);
      info.stream_id = streams.empty() ? std::string() : streams[0]->id();
      info.sender_id =
          transceiver->receiver() ? transceiver->receiver()->id() : "";
      info.mid = *mid;
      removed.push_back(info);
      process_removal(transceiver.get(), *mid);
    }
    pc_->SetTransceiverNegotiatedDirections(
        transceiver.get(),
        type == SdpType::kOffer
            ? std::nullopt
            : std::optional<MediaDirection>(local_direction),
        local_direction);
    if (content->rejected && !transceiver->stopped()) {
      PC_LOG(soa::kLogSource, LS_INFO)
          << "Stopping transceiver for MID=" << *mid
          << " since the media section was rejected.";
      pc_->StopTransceiver(transceiver.get());
    }
  }

  // Media engine side of the added and removed tracks.
  OnWorker([&] {
    for (TrackInfo& info : added) {
      const SessionContent* content = sdesc->GetContentByName(info.mid);
      if (!content) {
        PC_LOG(soa::kLogSource, LS_ERROR)
            << "get content failed, id=" << info.mid;
        continue;
      }
      const MediaDescription* media = content->media_description();
      pc_->AddMediaEngineTrack(
          &info, media,
          media->streams.empty() ? StreamParams() : media->streams[0]);
    }
    for (TrackInfo& info : removed) {
      const std::vector<TrackInfo>& list =
          remote_track_infos(info.kind == kRemoteVideoTrack);
      auto it = std::find_if(list.begin(), list.end(), [&](const TrackInfo& t) {
        return t.stream_id == info.stream_id && t.mid == info.mid;
      });
      if (it == list.end()) {
        PC_LOG(soa::kLogSource, LS_ERROR)
            << "find remove track info failed, sender id=" << info.sender_id
            << ",stream id=" << info.stream_id;
        continue;
      }
      info = *it;
      pc_->RemoveMediaEngineTrack(info.track_id, info.kind);
    }
  });
  for (const TrackInfo& info : added) {
    if (info.track_id != 0)
      TrackInfoList(static_cast<uint32_t>(info.kind))->push_back(info);
  }
  for (const TrackInfo& info : removed) {
    if (info.track_id != 0)
      RemoveTrackInfo(info);
  }
  for (size_t i = 0; i < now_receiving.size(); ++i) {
    if (i < added.size() && !added[i].session_id.empty())
      pc_->SetReceiverTrackId(now_receiving[i].get(), added[i].track_id);
    pc_->OnTransceiverReceiving(now_receiving[i].get());
    pc_->OnTrackAdded(now_receiving[i].get());
  }
  for (const auto& stream : added_streams)
    pc_->OnStreamAdded(stream);
  for (const auto& transceiver : remove_list) {
    pc_->SetReceiverTrackId(transceiver.get(), 0);
    pc_->OnTrackRemoved(transceiver.get());
  }
  for (const auto& stream : removed_streams)
    pc_->OnStreamRemoved(stream);
}

void SdpOfferAnswerHandler::RemoveRecvStreamByMsid(const std::string& msid) {
  if (msid.empty()) {
    PC_LOG(soa::kLogSource, LS_INFO)
        << "RemoveRecvStreamByMsid - msid is empty";
    return;
  }
  std::vector<TrackInfo> audio;
  std::vector<TrackInfo> video;
  OnWorker([&] {
    for (const TrackInfo& info : remote_audio_track_infos_) {
      if (info.stream_id != msid)
        continue;
      audio.push_back(info);
      pc_->RemoveMediaEngineTrack(info.track_id, info.kind);
    }
    for (const TrackInfo& info : remote_video_track_infos_) {
      if (info.stream_id != msid)
        continue;
      video.push_back(info);
      pc_->RemoveMediaEngineTrack(info.track_id, info.kind);
    }
  });
  for (const std::vector<TrackInfo>* list : {&audio, &video}) {
    for (const TrackInfo& info : *list) {
      RemoveTrackInfo(info);
      pc_->OnRemoteSenderRemoved(info, FindRemoteStream(info.stream_id));
    }
  }
}

// ---------------------------------------------------------------------------
// Content push-down.

RTCError SdpOfferAnswerHandler::PushdownMediaDescription(SdpType type,
                                                         ContentSource source) {
  (void)type;
  const SessionDescriptionInterface* desc =
      source == CS_LOCAL ? local_description() : remote_description();
  const SessionDescription* sdesc = desc ? desc->description() : nullptr;
  if (!sdesc)
    return RTCError::OK();
  const bool unified = pc_->IsUnifiedPlan();
  for (const auto& transceiver : pc_->GetTransceivers()) {
    const SessionContent* content = nullptr;
    if (unified) {
      std::optional<std::string> mid = transceiver->mid();
      if (mid)
        content = sdesc->GetContentByName(*mid);
    } else {
      content = soa::FirstContentOfType(sdesc, transceiver->media_type());
    }
    if (!content || content->rejected || !content->media_description())
      continue;
    const bool video = transceiver->media_type() == MEDIA_TYPE_VIDEO;
    const std::vector<TrackInfo>& local_list = local_track_infos(video);
    const std::vector<TrackInfo>& remote_list = remote_track_infos(video);
    const MediaDescription* media = content->media_description();
    std::vector<TrackInfo> collected;
    for (uint32_t ssrc : pc_->TransceiverSenderSsrcs(*transceiver)) {
      if (ssrc == 0)
        continue;
      for (const TrackInfo& info : local_list) {
        if (info.track_id != ssrc)
          continue;
        if (source == CS_REMOTE || soa::StreamHasSsrc(media, info.ssrc))
          collected.push_back(info);
        break;
      }
    }
    for (uint32_t track_id : pc_->TransceiverReceiverTrackIds(*transceiver)) {
      if (track_id == 0)
        continue;
      for (const TrackInfo& info : remote_list) {
        if (info.track_id != track_id)
          continue;
        if (source == CS_LOCAL || soa::StreamHasSsrc(media, info.ssrc))
          collected.push_back(info);
        break;
      }
    }
    if (collected.empty())
      continue;
    const bool ok = source == CS_LOCAL
                        ? UpdateLocalContent(std::move(collected), *content)
                        : UpdateRemoteContent(std::move(collected), *content);
    if (!ok) {
      PC_LOG(soa::kLogSource, LS_ERROR) << " (INVALID_PARAMETER)";
      return RTCError(RTCErrorType::INVALID_PARAMETER);
    }
  }
  std::optional<std::string> sctp_mid = pc_->sctp_mid();
  const SessionDescriptionInterface* local = local_description();
  const SessionDescriptionInterface* remote = remote_description();
  if (sctp_mid && local && remote && local->description() &&
      remote->description()) {
    const SessionContent* local_data =
        soa::FirstContentOfType(local->description(), MEDIA_TYPE_DATA);
    const SessionContent* remote_data =
        soa::FirstContentOfType(remote->description(), MEDIA_TYPE_DATA);
    if (local_data && remote_data) {
      const int32_t local_port =
          GetSctpPort(local_data->media_description()->ToData());
      const int32_t remote_port =
          GetSctpPort(remote_data->media_description()->ToData());
      // An association needs two real ports; -1 is never passed on.
      pc_->SetSctpRemoteMaxMessageSize(
          remote_data->media_description()->ToData()->max_message_size);
      if (local_port >= 1 && local_port <= 65535 && remote_port >= 1 &&
          remote_port <= 65535) {
        pc_->StartSctpTransport(local_port, remote_port);
      } else {
        PC_LOG(soa::kLogSource, LS_WARNING)
            << "SCTP not started: invalid port (local " << local_port
            << ", remote " << remote_port << ")";
      }
    }
  }
  return RTCError::OK();
}

void SdpOfferAnswerHandler::BuildTrackSdpParams(const SessionContent& content,
                                                const StreamParams& stream,
                                                TrackSdpParams* params) {
  const MediaDescription* media = content.media_description();
  if (pc_->crypto_options().encrypted_header_extensions) {
    for (const RtpExtension& ext : media->rtp_header_extensions) {
      if (!ext.encrypt)
        params->rtp_header_extensions.push_back(ext);
    }
  } else {
    params->rtp_header_extensions =
        RtpExtension::FilterDuplicateNonEncrypted(media->rtp_header_extensions);
  }
  params->stream = stream;
  params->extmap_allow_mixed = media->extmap_mixed_mode != EXTMAP_MIXED_NONE;
  params->mid = content.name;
  params->fec_type = media->kvfec_type;
}

bool SdpOfferAnswerHandler::UpdateLocalContent(std::vector<TrackInfo> infos,
                                               const SessionContent& content) {
  return OnWorker([&] {
    const MediaDescription* media = content.media_description();
    for (const TrackInfo& info : infos) {
      const StreamParams* found = soa::FindStreamBySsrc(media, info.ssrc);
      TrackSdpParams params;
      if (info.kind == kLocalVideoTrack || info.kind == kRemoteVideoTrack) {
        BuildTrackSdpParams(content, found ? *found : StreamParams(), &params);
        if (media->ToVideo())
          params.video_codecs = media->ToVideo()->codecs;
      } else if (info.kind == kLocalAudioTrack ||
                 info.kind == kRemoteAudioTrack) {
        BuildTrackSdpParams(content, found ? *found : StreamParams(), &params);
        if (media->ToAudio())
          params.audio_codecs = media->ToAudio()->codecs;
      } else {
        continue;
      }
      if (!pc_->UpdateTrackLocalSdp(info.track_id, params))
        return false;
    }
    return true;
  });
}

bool SdpOfferAnswerHandler::UpdateRemoteContent(std::vector<TrackInfo> infos,
                                                const SessionContent& content) {
  return OnWorker([&] {
    const MediaDescription* media = content.media_description();
    for (const TrackInfo& info : infos) {
      const StreamParams* found = soa::FindStreamBySsrc(media, info.ssrc);
      TrackSdpParams params;
      if (info.kind == kLocalVideoTrack || info.kind == kRemoteVideoTrack) {
        BuildTrackSdpParams(content, found ? *found : StreamParams(), &params);
        if (media->ToVideo())
          params.video_codecs = media->ToVideo()->codecs;
      } else if (info.kind == kLocalAudioTrack ||
                 info.kind == kRemoteAudioTrack) {
        BuildTrackSdpParams(content, found ? *found : StreamParams(), &params);
        if (media->ToAudio())
          params.audio_codecs = media->ToAudio()->codecs;
      } else {
        continue;
      }
      std::optional<int32_t> answer =
          pc_->UpdateTrackRemoteSdp(info.track_id, params);
      if (!answer || *answer != 0)
        return false;
    }
    return true;
  });
}

int32_t SdpOfferAnswerHandler::GetSctpPort(const DataMediaDescription* data) {
  if (!data)
    return -1;
  for (const DataCodec& codec : data->codecs) {
    if (codec.id != 108 || codec.name != "google-sctp-data")
      continue;
    auto it = codec.params.find("x-google-port");
    if (it == codec.params.end())
      continue;
    const std::string& text = it->second;
    if (text.empty() || text.size() > 9)
      return -1;
    int32_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9')
        return -1;
      value = value * 10 + (c - '0');
    }
    return value;
  }
  return -1;
}

void SdpOfferAnswerHandler::DestroyAllChannels() {
  pc_->DestroyDataChannelTransport();
}

// ---------------------------------------------------------------------------
// Candidates.

RTCErrorOr<const SessionContent*> SdpOfferAnswerHandler::FindContentInfo(
    const SessionDescriptionInterface* desc,
    const IceCandidateInterface* candidate) {
  const SessionDescription* sdesc = desc->description();
  const std::string mid = candidate->sdp_mid();
  if (!mid.empty()) {
    const SessionContent* content = sdesc->GetContentByName(mid);
    if (!content) {
      return RTCError(RTCErrorType::INVALID_PARAMETER,
                      "Mid " + mid +
                          " specified but no media section with that mid "
                          "found.");
    }
    return content;
  }
  const int index = candidate->sdp_mline_index();
  if (index < 0) {
    return RTCError(RTCErrorType::INVALID_PARAMETER,
                    "Neither sdp_mline_index nor sdp_mid specified.");
  }
  if (static_cast<size_t>(index) < sdesc->contents().size())
    return &sdesc->contents()[index];
  return RTCError(RTCErrorType::INVALID_RANGE,
                  "Media line index (" + std::to_string(index) +
                      ") out of range (number of mlines: " +
                      std::to_string(sdesc->contents().size()) + ").");
}

void SdpOfferAnswerHandler::AppendIceCredentials(
    const SessionDescriptionInterface& desc,
    std::set<std::pair<std::string, std::string>>* credentials) {
  if (!desc.description())
    return;
  for (const ContentTransport& transport : desc.description()->transports()) {
    credentials->emplace(transport.description.ice_ufrag,
                         transport.description.ice_pwd);
  }
}

bool SdpOfferAnswerHandler::ReadyToUseRemoteCandidate(
    const IceCandidateInterface* candidate,
    const SessionDescriptionInterface* desc,
    bool* valid) {
  *valid = true;
  if (!desc)
    desc = remote_description();
  if (!desc || !desc->description())
    return false;
  RTCErrorOr<const SessionContent*> result = FindContentInfo(desc, candidate);
  if (!result.ok()) {
    PC_LOG(soa::kLogSource, LS_ERROR)
        << "ReadyToUseRemoteCandidate: Invalid candidate. "
        << result.error().message();
    *valid = false;
    return false;
  }
  return !pc_->TransportNameOfContent(result.value()->name).empty();
}

int32_t SdpOfferAnswerHandler::AddIceCandidate(
    const IceCandidateInterface* candidate) {
  TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::AddIceCandidate");
  if (pc_->IsClosed()) {
    PC_LOG(soa::kLogSource, LS_ERROR)
        << "AddIceCandidate: PeerConnection is closed.";
    return kAddIceCandidateFailClosed;
  }
  SessionDescriptionInterface* remote = pending_remote_description_
                                            ? pending_remote_description_.get()
                                            : current_remote_description_.get();
  if (!remote) {
    PC_LOG(soa::kLogSource, LS_ERROR)
        << "AddIceCandidate: ICE candidates can't be added without any "
           "remote session description.";
    return kAddIceCandidateFailNoRemoteDescription;
  }
  if (!candidate) {
    PC_LOG(soa::kLogSource, LS_ERROR) << "AddIceCandidate: Candidate is null.";
    return kAddIceCandidateFailNullCandidate;
  }
  bool valid = false;
  const bool ready = ReadyToUseRemoteCandidate(candidate, nullptr, &valid);
  if (!valid)
    return kAddIceCandidateFailNotValid;
  if (!remote->AddCandidate(candidate)) {
    PC_LOG(soa::kLogSource, LS_ERROR)
        << "AddIceCandidate: Candidate cannot be used.";
    return kAddIceCandidateFailInAddition;
  }
  if (ready) {
    if (!pc_->UseRemoteCandidate(candidate))
      return kAddIceCandidateFailNotUsable;
    pc_->NoteUsageEvent(soa::kUsageRemoteCandidate);
    return kAddIceCandidateSuccess;
  }
  PC_LOG(soa::kLogSource, LS_INFO)
      << "AddIceCandidate: Not ready to use candidate.";
  return kAddIceCandidateFailNotReady;
}

bool SdpOfferAnswerHandler::UseCandidatesInRemoteDescription() {
  const SessionDescriptionInterface* remote = remote_description();
  if (!remote)
    return true;
  bool result = true;
  for (size_t m = 0; m < remote->number_of_mediasections(); ++m) {
    const JsepCandidateCollection* candidates = remote->candidates(m);
    if (!candidates)
      continue;
    for (size_t n = 0; n < candidates->count(); ++n) {
      const IceCandidateInterface* candidate = candidates->at(n);
      bool valid = false;
      if (!ReadyToUseRemoteCandidate(candidate, remote, &valid)) {
        if (valid) {
          PC_LOG(soa::kLogSource, LS_INFO)
              << "UseCandidatesInRemoteDescription: Not ready to use "
                 "candidate.";
        }
        continue;
      }
      result = pc_->UseRemoteCandidate(candidate);
      if (!result)
        break;
    }
  }
  return result;
}

bool SdpOfferAnswerHandler::RemoveIceCandidates(
    const std::vector<Candidate>& candidates) {
  TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::RemoveIceCandidates");
  if (pc_->IsClosed()) {
    PC_LOG(soa::kLogSource, LS_ERROR)
        << "RemoveIceCandidates: PeerConnection is closed.";
    return false;
  }
  SessionDescriptionInterface* remote = pending_remote_description_
                                            ? pending_remote_description_.get()
                                            : current_remote_description_.get();
  if (!remote) {
    PC_LOG(soa::kLogSource, LS_ERROR)
        << "RemoveIceCandidates: ICE candidates can't be removed without any "
           "remote session description.";
    return false;
  }
  if (candidates.empty()) {
    PC_LOG(soa::kLogSource, LS_ERROR)
        << "RemoveIceCandidates: candidates are empty.";
    return false;
  }
  const size_t removed = remote->RemoveCandidates(candidates);
  if (removed < candidates.size()) {
    PC_LOG(soa::kLogSource, LS_ERROR)
        << "RemoveIceCandidates: Failed to remove candidates. Requested "
        << candidates.size() << " but only " << removed << " are removed.";
  }
  RTCError error = pc_->RemoveRemoteCandidates(candidates);
  if (!error.ok()) {
    PC_LOG(soa::kLogSource, LS_ERROR)
        << "RemoveIceCandidates: Error when removing remote candidates: "
        << error.message();
  }
  return true;
}

bool SdpOfferAnswerHandler::AddLocalCandidate(
    const IceCandidateInterface* candidate) {
  SessionDescriptionInterface* local = pending_local_description_
                                           ? pending_local_description_.get()
                                           : current_local_description_.get();
  if (!local)
    return false;
  return local->AddCandidate(candidate);
}

bool SdpOfferAnswerHandler::RemoveLocalCandidates(
    const std::vector<Candidate>& candidates) {
  SessionDescriptionInterface* local = pending_local_description_
                                           ? pending_local_description_.get()
                                           : current_local_description_.get();
  if (!local)
    return false;
  local->RemoveCandidates(candidates);
  return true;
}

// ---------------------------------------------------------------------------
// Offer and answer creation.

void SdpOfferAnswerHandler::DoCreateOffer(
    const OfferAnswerOptions& options,
    rtc::scoped_refptr<CreateSessionDescriptionObserver> observer) {
  TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::DoCreateOffer");
  if (!observer) {
    PC_LOG(soa::kLogSource, LS_ERROR) << "CreateOffer - observer is NULL.";
    return;
  }
  if (pc_->IsClosed()) {
    std::string message = "CreateOffer called when PeerConnection is closed.";
    PC_LOG(soa::kLogSource, LS_ERROR) << message;
    pc_->PostCreateSessionDescriptionFailure(
        observer.get(), RTCError(RTCErrorType::INVALID_STATE, message));
    return;
  }
  if (session_error_ != SessionError::kNone) {
    std::string message = SessionErrorToString();
    PC_LOG(soa::kLogSource, LS_ERROR) << "CreateOffer: " << message;
    pc_->PostCreateSessionDescriptionFailure(
        observer.get(), RTCError(RTCErrorType::INTERNAL_ERROR, message));
    return;
  }
  auto in_range = [](int32_t v) { return v >= -1 && v <= 1; };
  if (!in_range(options.offer_to_receive_audio) ||
      !in_range(options.offer_to_receive_video)) {
    std::string message = "CreateOffer called with invalid options.";
    PC_LOG(soa::kLogSource, LS_ERROR) << message;
    pc_->PostCreateSessionDescriptionFailure(
        observer.get(), RTCError(RTCErrorType::INVALID_PARAMETER, message));
    return;
  }
  if (pc_->IsUnifiedPlan()) {
    const std::pair<MediaType, int32_t> legacy[] = {
        {MEDIA_TYPE_AUDIO, options.offer_to_receive_audio},
        {MEDIA_TYPE_VIDEO, options.offer_to_receive_video}};
    for (const auto& entry : legacy) {
      if (entry.second == 0)
        RemoveRecvDirectionFromReceivingTransceiversOfType(entry.first);
      else if (entry.second == 1)
        AddUpToOneReceivingTransceiverOfType(entry.first);
    }
  }
  MediaSessionOptions session_options;
  GetOptionsForOffer(options, &session_options);
  session_description_factory_->CreateOffer(observer.get(), session_options);
}

void SdpOfferAnswerHandler::DoCreateAnswer(
    const OfferAnswerOptions& options,
    rtc::scoped_refptr<CreateSessionDescriptionObserver> observer) {
  TRACE_EVENT0("webrtc", "SdpOfferAnswerHandler::DoCreateAnswer");
  if (!observer) {
    PC_LOG(soa::kLogSource, LS_ERROR) << "CreateAnswer - observer is NULL.";
    return;
  }
  if (session_error_ != SessionError::kNone) {
    std::string message = SessionErrorToString();
    PC_LOG(soa::kLogSource, LS_ERROR) << "CreateAnswer: " << message;
    pc_->PostCreateSessionDescriptionFailure(
        observer.get(), RTCError(RTCErrorType::INTERNAL_ERROR, message));
    return;
  }
  if (signaling_state_ != SignalingState::kHaveRemoteOffer &&
      signaling_state_ != SignalingState::kHavePrAnswer) {
    std::string message =
        "PeerConnection cannot create an answer in a state other than "
        "have-remote-offer or have-local-pranswer.";
    PC_LOG(soa::kLogSource, LS_ERROR) << message;
    pc_->PostCreateSessionDescriptionFailure(
        observer.get(), RTCError(RTCErrorType::INVALID_STATE, message));
    return;
  }
  if (pc_->IsUnifiedPlan()) {
    if (options.offer_to_receive_audio != -1) {
      PC_LOG(soa::kLogSource, LS_WARNING)
          << "CreateAnswer: offer_to_receive_audio is not supported with "
             "Unified Plan semantics. Use the RtpTransceiver API instead.";
    }
    if (options.offer_to_receive_video != -1) {
      PC_LOG(soa::kLogSource, LS_WARNING)
          << "CreateAnswer: offer_to_receive_video is not supported with "
             "Unified Plan semantics. Use the RtpTransceiver API instead.";
    }
  }
  MediaSessionOptions session_options;
  GetOptionsForAnswer(options, &session_options);
  session_description_factory_->CreateAnswer(observer.get(), session_options);
}

void SdpOfferAnswerHandler::GetOptionsForOffer(
    const OfferAnswerOptions& options,
    MediaSessionOptions* session_options) {
  session_options->voice_activity_detection = options.voice_activity_detection;
  session_options->use_bundle = options.use_rtp_mux;
  if (pc_->IsUnifiedPlan())
    GetOptionsForUnifiedPlanOffer(options, session_options);
  else
    GetOptionsForPlanBOffer(options, session_options);
  const int32_t data_type = pc_->data_channel_type();
  session_options->data_channel_kind =
      data_type == 1 && !pc_->HasRtpDataChannels() ? 0 : data_type;
  for (MediaSectionOptions& section : session_options->sections) {
    section.transport_options.ice_restart = options.ice_restart;
    section.transport_options.enable_ice_renomination = pc_->renomination();
  }
  session_options->cname = rtcp_cname_;
  session_options->crypto_options = pc_->crypto_options();
  session_options->ice_credential_pool =
      OnNetwork([this] { return pc_->GetPooledIceCredentials(); });
  session_options->allow_mixed_extmap = pc_->offer_extmap_allow_mixed();
}

void SdpOfferAnswerHandler::GetOptionsForAnswer(
    const OfferAnswerOptions& options,
    MediaSessionOptions* session_options) {
  session_options->voice_activity_detection = options.voice_activity_detection;
  session_options->use_bundle = options.use_rtp_mux;
  if (pc_->IsUnifiedPlan())
    GetOptionsForUnifiedPlanAnswer(options, session_options);
  else
    GetOptionsForPlanBAnswer(options, session_options);
  const int32_t data_type = pc_->data_channel_type();
  session_options->data_channel_kind =
      data_type == 1 && !pc_->HasRtpDataChannels() ? 0 : data_type;
  for (MediaSectionOptions& section : session_options->sections)
    section.transport_options.enable_ice_renomination = pc_->renomination();
  session_options->cname = rtcp_cname_;
  session_options->crypto_options = pc_->crypto_options();
  session_options->ice_credential_pool =
      OnNetwork([this] { return pc_->GetPooledIceCredentials(); });
}

MediaDescriptionOptions
SdpOfferAnswerHandler::GetMediaDescriptionOptionsForActiveData(
    const std::string& mid) {
  MediaSectionOptions options(MEDIA_TYPE_DATA, mid, MD_SENDRECV, false);
  pc_->AddRtpDataChannelOptions(&options);
  return options;
}

MediaDescriptionOptions
SdpOfferAnswerHandler::GetMediaDescriptionOptionsForRejectedData(
    const std::string& mid) {
  MediaSectionOptions options(MEDIA_TYPE_DATA, mid, MD_INACTIVE, true);
  pc_->AddRtpDataChannelOptions(&options);
  return options;
}

void SdpOfferAnswerHandler::GenerateMediaDescriptionOptions(
    const SessionDescriptionInterface* desc,
    MediaDirection audio_direction,
    MediaDirection video_direction,
    std::optional<size_t>* audio_index,
    std::optional<size_t>* video_index,
    std::optional<size_t>* data_index,
    MediaSessionOptions* session_options) {
  for (const SessionContent& content : desc->description()->contents()) {
    const MediaDescription* media = content.media_description();
    if (!media)
      continue;
    std::vector<MediaSectionOptions>& sections = session_options->sections;
    if (media->Type() == MEDIA_TYPE_AUDIO ||
        media->Type() == MEDIA_TYPE_VIDEO) {
      const bool audio = media->Type() == MEDIA_TYPE_AUDIO;
      std::optional<size_t>* index = audio ? audio_index : video_index;
      MediaDirection direction = audio ? audio_direction : video_direction;
      if (!*index) {
        sections.emplace_back(media->Type(), content.name, direction,
                              direction == MD_INACTIVE);
        *index = sections.size() - 1;
      } else {
        sections.emplace_back(media->Type(), content.name, MD_INACTIVE, true);
      }
    } else if (media->Type() == MEDIA_TYPE_DATA) {
      if (!*data_index) {
        sections.push_back(
            GetMediaDescriptionOptionsForActiveData(content.name));
        *data_index = sections.size() - 1;
      } else {
        sections.push_back(
            GetMediaDescriptionOptionsForRejectedData(content.name));
      }
    }
  }
}

namespace sdp_offer_answer_internal {

void AddPlanBRtpSenderOptions(
    const std::vector<rtc::scoped_refptr<RtpSenderInterface>>& senders,
    MediaSectionOptions* audio,
    MediaSectionOptions* video,
    int32_t num_simulcast_layers) {
  for (const auto& sender : senders) {
    if (sender->media_type() == MEDIA_TYPE_VIDEO) {
      if (video) {
        video->AddSenderInternal(sender->id(), sender->stream_ids(), {},
                                 SimulcastEntryList(), num_simulcast_layers);
      }
    } else if (audio) {
      audio->AddSender(sender->id(), sender->stream_ids());
    }
  }
}

}  // namespace sdp_offer_answer_internal

void SdpOfferAnswerHandler::GetOptionsForPlanBOffer(
    const OfferAnswerOptions& options,
    MediaSessionOptions* session_options) {
  bool send_audio = false;
  bool send_video = false;
  for (const auto& sender : pc_->GetSenders()) {
    if (sender->media_type() == MEDIA_TYPE_AUDIO)
      send_audio = true;
    else if (sender->media_type() == MEDIA_TYPE_VIDEO)
      send_video = true;
  }
  const bool recv_audio = options.offer_to_receive_audio == -1
                              ? true
                              : options.offer_to_receive_audio > 0;
  const bool recv_video = options.offer_to_receive_video == -1
                              ? true
                              : options.offer_to_receive_video > 0;
  const bool offer_new_audio = send_audio || options.offer_to_receive_audio > 0;
  const bool offer_new_video = send_video || options.offer_to_receive_video > 0;
  const bool offer_new_data = pc_->HasDataChannels();
  const MediaDirection audio_direction =
      RtpTransceiverDirectionFromSendRecv(send_audio, recv_audio);
  const MediaDirection video_direction =
      RtpTransceiverDirectionFromSendRecv(send_video, recv_video);
  std::optional<size_t> audio_index;
  std::optional<size_t> video_index;
  std::optional<size_t> data_index;
  if (local_description()) {
    GenerateMediaDescriptionOptions(local_description(), audio_direction,
                                    video_direction, &audio_index, &video_index,
                                    &data_index, session_options);
  }
  std::vector<MediaSectionOptions>& sections = session_options->sections;
  if (!audio_index && offer_new_audio) {
    sections.emplace_back(MEDIA_TYPE_AUDIO, "audio", audio_direction, false);
    audio_index = sections.size() - 1;
  }
  if (!video_index && offer_new_video) {
    sections.emplace_back(MEDIA_TYPE_VIDEO, "video", video_direction, false);
    video_index = sections.size() - 1;
  }
  if (!data_index && offer_new_data) {
    sections.push_back(GetMediaDescriptionOptionsForActiveData("data"));
    data_index = sections.size() - 1;
  }
  soa::AddPlanBRtpSenderOptions(pc_->GetSenders(),
                                audio_index ? &sections[*audio_index] : nullptr,
                                video_index ? &sections[*video_index] : nullptr,
                                options.num_simulcast_layers);
}

void SdpOfferAnswerHandler::GetOptionsForPlanBAnswer(
    const OfferAnswerOptions& options,
    MediaSessionOptions* session_options) {
  bool send_audio = false;
  bool send_video = false;
  for (const auto& sender : pc_->GetSenders()) {
    if (sender->media_type() == MEDIA_TYPE_AUDIO)
      send_audio = true;
    else if (sender->media_type() == MEDIA_TYPE_VIDEO)
      send_video = true;
  }
  const bool recv_audio = options.offer_to_receive_audio == -1
                              ? true
                              : options.offer_to_receive_audio > 0;
  const bool recv_video = options.offer_to_receive_video == -1
                              ? true
                              : options.offer_to_receive_video > 0;
  std::optional<size_t> audio_index;
  std::optional<size_t> video_index;
  std::optional<size_t> data_index;
  if (remote_description()) {
    GenerateMediaDescriptionOptions(
        remote_description(),
        RtpTransceiverDirectionFromSendRecv(send_audio, recv_audio),
        RtpTransceiverDirectionFromSendRecv(send_video, recv_video),
        &audio_index, &video_index, &data_index, session_options);
  }
  std::vector<MediaSectionOptions>& sections = session_options->sections;
  soa::AddPlanBRtpSenderOptions(pc_->GetSenders(),
                                audio_index ? &sections[*audio_index] : nullptr,
                                video_index ? &sections[*video_index] : nullptr,
                                options.num_simulcast_layers);
}

MediaDescriptionOptions
SdpOfferAnswerHandler::GetMediaDescriptionOptionsForTransceiver(
    RtpTransceiverInterface* transceiver,
    const std::string& mid,
    int32_t content_type) {
  MediaSectionOptions options(transceiver->media_type(), mid,
                              transceiver->direction(), transceiver->stopped());
  if (transceiver->stopped() ||
      (!RtpTransceiverDirectionHasSend(transceiver->direction()) &&
       !pc_->TransceiverHasEverSent(*transceiver)))
    return options;
  rtc::scoped_refptr<RtpSenderInterface> sender = transceiver->sender();
  if (!sender)
    return options;
  const size_t encodings = sender->init_send_encodings().size();
  options.AddSenderInternal(sender->id(), sender->stream_ids(), {},
                            SimulcastEntryList(),
                            encodings ? static_cast<int32_t>(encodings) : 1);
  options.senders.back().content_type = content_type;
  return options;
}

void SdpOfferAnswerHandler::GetOptionsForUnifiedPlanOffer(
    const OfferAnswerOptions& options,
    MediaSessionOptions* session_options) {
  (void)options;
  const SessionDescription* local =
      local_description() ? local_description()->description() : nullptr;
  const SessionDescription* remote =
      remote_description() ? remote_description()->description() : nullptr;
  const SessionDescription* current_local =
      current_local_description_ ? current_local_description_->description()
                                 : nullptr;
  const SessionDescription* current_remote =
      current_remote_description_ ? current_remote_description_->description()
                                  : nullptr;
  const size_t local_count = local ? local->contents().size() : 0;
  const size_t remote_count = remote ? remote->contents().size() : 0;
  std::vector<size_t> recyclable;
  std::vector<MediaSectionOptions>& sections = session_options->sections;
  const auto transceivers = pc_->GetTransceivers();
  auto find_by_mid = [&](const std::string& mid)
      -> rtc::scoped_refptr<RtpTransceiverInterface> {
    for (const auto& t : transceivers) {
      if (t->mid() && *t->mid() == mid)
        return t;
    }
    return nullptr;
  };
  for (size_t i = 0; i < std::max(local_count, remote_count); ++i) {
    const SessionContent& content =
        i < local_count ? local->contents()[i] : remote->contents()[i];
    const MediaDescription* media = content.media_description();
    if (!media)
      continue;
    const bool had_been_rejected =
        (current_local && i < current_local->contents().size() &&
         current_local->contents()[i].rejected) ||
        (current_remote && i < current_remote->contents().size() &&
         current_remote->contents()[i].rejected);
    if (media->Type() == MEDIA_TYPE_AUDIO ||
        media->Type() == MEDIA_TYPE_VIDEO) {
      auto transceiver = find_by_mid(content.name);
      if (!transceiver) {
        recyclable.push_back(i);
        sections.emplace_back(media->Type(), content.name, MD_INACTIVE, true);
      } else if (had_been_rejected && transceiver->stopped()) {
        sections.emplace_back(transceiver->media_type(), content.name,
                              MD_INACTIVE, true);
        recyclable.push_back(i);
      } else {
        sections.push_back(GetMediaDescriptionOptionsForTransceiver(
            transceiver.get(), content.name, 0));
        pc_->SetTransceiverMLineIndex(transceiver.get(), i);
      }
    } else if (media->Type() == MEDIA_TYPE_DATA) {
      std::optional<std::string> data_mid = pc_->GetDataMid();
      if (had_been_rejected || !data_mid || *data_mid != content.name)
        sections.push_back(
            GetMediaDescriptionOptionsForRejectedData(content.name));
      else
        sections.push_back(
            GetMediaDescriptionOptionsForActiveData(content.name));
    }
  }
  size_t next_recycled = 0;
  for (const auto& transceiver : transceivers) {
    if (transceiver->mid() || transceiver->stopped())
      continue;
    const std::string mid = NextMid();
    size_t index;
    if (next_recycled < recyclable.size()) {
      index = recyclable[next_recycled++];
      sections[index] =
          GetMediaDescriptionOptionsForTransceiver(transceiver.get(), mid, 0);
    } else {
      sections.push_back(
          GetMediaDescriptionOptionsForTransceiver(transceiver.get(), mid, 0));
      index = sections.size() - 1;
    }
    pc_->SetTransceiverMLineIndex(transceiver.get(), index);
  }
  if (!pc_->GetDataMid() && pc_->HasDataChannels())
    sections.push_back(GetMediaDescriptionOptionsForActiveData(NextMid()));
}

void SdpOfferAnswerHandler::GetOptionsForUnifiedPlanAnswer(
    const OfferAnswerOptions& options,
    MediaSessionOptions* session_options) {
  (void)options;
  const SessionDescriptionInterface* remote = remote_description();
  if (!remote || !remote->description())
    return;
  const auto transceivers = pc_->GetTransceivers();
  for (const SessionContent& content : remote->description()->contents()) {
    const MediaDescription* media = content.media_description();
    if (!media)
      continue;
    if (media->Type() == MEDIA_TYPE_DATA) {
      std::optional<std::string> data_mid = pc_->GetDataMid();
      if (pc_->data_channel_type() != 0 && !content.rejected && data_mid &&
          *data_mid == content.name)
        session_options->sections.push_back(
            GetMediaDescriptionOptionsForActiveData(content.name));
      else
        session_options->sections.push_back(
            GetMediaDescriptionOptionsForRejectedData(content.name));
      continue;
    }
    rtc::scoped_refptr<RtpTransceiverInterface> transceiver;
    for (const auto& t : transceivers) {
      if (t->mid() && *t->mid() == content.name)
        transceiver = t;
    }
    if (!transceiver) {
      session_options->sections.emplace_back(media->Type(), content.name,
                                             MD_INACTIVE, true);
      continue;
    }
    const int32_t content_type = media->Type() == MEDIA_TYPE_VIDEO
                                     ? GetSenderContentType(transceiver.get())
                                     : 0;
    session_options->sections.push_back(
        GetMediaDescriptionOptionsForTransceiver(transceiver.get(),
                                                 content.name, content_type));
  }
}

}  // namespace vexo
