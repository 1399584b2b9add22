#include "pc/sdp/webrtc_session_description_factory.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/rtc/location.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/ref_count.h"
#include "pc/sdp/webrtc_sdp.h"

namespace vexo {

namespace webrtc_session_description_factory_internal {

const char kSdfLog[] = "webrtc_session_description_factory";
const char kFailedDueToIdentityFailed[] =
    " failed because DTLS identity request failed";
const char kFailedDueToSessionShutdown[] =
    " failed because the session was shut down";

struct DescriptionResultMessage : public rtc::MessageData {
  DescriptionResultMessage(CreateSessionDescriptionObserver* observer,
                           RTCError error,
                           std::unique_ptr<SessionDescriptionInterface> desc)
      : observer(observer),
        error(std::move(error)),
        description(std::move(desc)) {}
  rtc::scoped_refptr<CreateSessionDescriptionObserver> observer;
  RTCError error;
  std::unique_ptr<SessionDescriptionInterface> description;
};

using CertificateMessage =
    rtc::TypedMessageData<rtc::scoped_refptr<rtc::RTCCertificate>>;

}  // namespace webrtc_session_description_factory_internal

namespace wsdf = webrtc_session_description_factory_internal;

CertificateRequestCallback::CertificateRequestCallback() = default;

CertificateRequestCallback::~CertificateRequestCallback() {
  SignalRequestFailed.DisconnectAll();
  SignalCertificateReady.DisconnectAll();
}

void CertificateRequestCallback::OnSuccess(
    const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) {
  SignalCertificateReady(certificate);
}

void CertificateRequestCallback::OnFailure() {
  SignalRequestFailed();
}

WebRtcSessionDescriptionFactory::WebRtcSessionDescriptionFactory(
    rtc::Thread* signaling_thread,
    DescriptionStateProvider* state_provider,
    const std::string& session_id,
    std::unique_ptr<rtc::RTCCertificateGenerator> cert_generator,
    const rtc::scoped_refptr<rtc::RTCCertificate>& certificate,
    CertificateReadyCallback on_certificate_ready)
    : signaling_thread_(signaling_thread),
      session_factory_(&transport_factory_),
      cert_generator_(std::move(cert_generator)),
      state_provider_(state_provider),
      session_id_(session_id),
      on_certificate_ready_(std::move(on_certificate_ready)) {
  session_factory_.negotiate_h264_limits =
      state_provider_->NegotiateH264Limits();
  session_factory_.SetAudioCodecs(
      state_provider_->GetSupportedAudioSendCodecs(),
      state_provider_->GetSupportedAudioReceiveCodecs());
  session_factory_.audio_rtp_extensions =
      state_provider_->AudioHeaderExtensions();
  session_factory_.video_codecs = state_provider_->VideoCodecs();
  session_factory_.video_rtp_extensions =
      state_provider_->VideoHeaderExtensions();

  if (!cert_generator_ && !certificate) {
    session_factory_.sdes_policy = SdesPolicy::Required;
    PC_LOG(wsdf::kSdfLog, LS_DEBUG) << "DTLS-SRTP disabled.";
    return;
  }
  session_factory_.sdes_policy = SdesPolicy::Disabled;
  certificate_state_ = kPending;
  if (certificate) {
    PC_LOG(wsdf::kSdfLog, LS_DEBUG)
        << "DTLS-SRTP enabled; has certificate parameter.";
    // Applied from the message loop, never inside the constructor.
    signaling_thread_->Post(
        RTC_FROM_HERE_WITH_FUNCTION("WebRtcSessionDescriptionFactory"), this,
        kMsgUseConstructorCertificate,
        new wsdf::CertificateMessage(certificate));
    return;
  }
  rtc::scoped_refptr<CertificateRequestCallback> callback(
      new rtc::RefCountedObject<CertificateRequestCallback>());
  callback->SignalRequestFailed.connect(
      this, &WebRtcSessionDescriptionFactory::OnCertificateFailed);
  callback->SignalCertificateReady.connect(
      this, &WebRtcSessionDescriptionFactory::ApplyCertificate);
  rtc::KeyParams key_params(rtc::KT_ECDSA);
  PC_LOG(wsdf::kSdfLog, LS_DEBUG)
      << "DTLS-SRTP enabled; sending DTLS identity request (key type: "
      << static_cast<int>(key_params.type()) << ").";
  cert_generator_->GenerateCertificateAsync(key_params, std::nullopt, callback);
}

WebRtcSessionDescriptionFactory::~WebRtcSessionDescriptionFactory() {
  FailQueuedRequests(wsdf::kFailedDueToSessionShutdown);
  // Deliver what is still posted, so every accepted request hears its end;
  // a pending constructor certificate is dropped unapplied.
  rtc::MessageList list;
  signaling_thread_->Clear(this, rtc::MQID_ANY, &list);
  for (rtc::Message& msg : list) {
    if (msg.message_id == kMsgUseConstructorCertificate) {
      delete msg.pdata;
      continue;
    }
    OnMessage(&msg);
  }
  DisconnectAll();
}

bool WebRtcSessionDescriptionFactory::IsValidMediaSessionOptions(
    const MediaSessionOptions& options) {
  std::vector<std::string> track_ids;
  for (const MediaSectionOptions& section : options.sections) {
    for (const LocalSenderOptions& sender : section.senders)
      track_ids.push_back(sender.track_id);
  }
  std::sort(track_ids.begin(), track_ids.end());
  return std::adjacent_find(track_ids.begin(), track_ids.end()) ==
         track_ids.end();
}

void WebRtcSessionDescriptionFactory::CreateOffer(
    CreateSessionDescriptionObserver* observer,
    const MediaSessionOptions& options) {
  std::string error = "CreateOffer";
  if (certificate_state_ == kFailed) {
    error += wsdf::kFailedDueToIdentityFailed;
    PC_LOG(wsdf::kSdfLog, LS_ERROR) << error;
    PostCreateSessionDescriptionFailed(observer, error);
    return;
  }
  if (!IsValidMediaSessionOptions(options)) {
    error += " called with invalid session options";
    PC_LOG(wsdf::kSdfLog, LS_ERROR) << error;
    PostCreateSessionDescriptionFailed(observer, error);
    return;
  }
  DescriptionRequest request(DescriptionRequest::kOffer, observer, options);
  if (certificate_state_ == kPending) {
    requests_.push_back(std::move(request));
  } else {
    BuildOffer(&request);
  }
}

void WebRtcSessionDescriptionFactory::CreateAnswer(
    CreateSessionDescriptionObserver* observer,
    const MediaSessionOptions& options) {
  std::string error = "CreateAnswer";
  const SessionDescriptionInterface* remote =
      state_provider_->remote_description();
  if (certificate_state_ == kFailed) {
    error += wsdf::kFailedDueToIdentityFailed;
  } else if (!remote) {
    error += " can't be called before SetRemoteDescription.";
  } else if (remote->GetType() != SdpType::kOffer) {
    error += " failed because remote_description is not an offer.";
  } else if (!IsValidMediaSessionOptions(options)) {
    error += " called with invalid session options.";
  } else {
    DescriptionRequest request(DescriptionRequest::kAnswer, observer, options);
    if (certificate_state_ == kPending) {
      requests_.push_back(std::move(request));
    } else {
      BuildAnswer(&request);
    }
    return;
  }
  PC_LOG(wsdf::kSdfLog, LS_ERROR) << error;
  PostCreateSessionDescriptionFailed(observer, error);
}

void WebRtcSessionDescriptionFactory::BuildOffer(DescriptionRequest* request) {
  const SessionDescriptionInterface* local =
      state_provider_->local_description();
  if (local) {
    for (MediaSectionOptions& section : request->options.sections) {
      if (state_provider_->IsIceRestartNeeded(section.mid))
        section.transport_options.ice_restart = true;
    }
  }
  std::unique_ptr<SessionDescription> offer = session_factory_.CreateOffer(
      request->options, local ? local->description() : nullptr);
  if (!offer) {
    PostCreateSessionDescriptionFailed(request->observer.get(),
                                       "Failed to initialize the offer.");
    return;
  }
  DeliverDescription(request, SdpType::kOffer, std::move(offer));
}

void WebRtcSessionDescriptionFactory::BuildAnswer(DescriptionRequest* request) {
  const SessionDescriptionInterface* remote =
      state_provider_->remote_description();
  const SessionDescriptionInterface* local =
      state_provider_->local_description();
  if (remote) {
    for (MediaSectionOptions& section : request->options.sections) {
      section.transport_options.ice_restart =
          state_provider_->IsIceRestartPending(section.mid);
      std::optional<rtc::SslRole> role =
          state_provider_->GetDtlsRole(section.mid);
      if (role)
        section.transport_options.prefer_passive_role =
            *role == rtc::SSL_SERVER;
    }
  }
  std::unique_ptr<SessionDescription> answer = session_factory_.CreateAnswer(
      remote ? remote->description() : nullptr, request->options,
      local ? local->description() : nullptr);
  if (!answer) {
    PostCreateSessionDescriptionFailed(request->observer.get(),
                                       "Failed to initialize the answer.");
    return;
  }
  DeliverDescription(request, SdpType::kAnswer, std::move(answer));
}

void WebRtcSessionDescriptionFactory::DeliverDescription(
    DescriptionRequest* request,
    SdpType type,
    std::unique_ptr<SessionDescription> description) {
  const uint64_t version = session_version_++;
  auto jsep = std::make_unique<JsepSessionDescription>(
      type, std::move(description), session_id_, std::to_string(version));
  if (const SessionDescriptionInterface* local =
          state_provider_->local_description()) {
    for (const MediaSectionOptions& section : request->options.sections) {
      if (!section.transport_options.ice_restart)
        CopyCandidatesFromDescription(local, section.mid, jsep.get());
    }
  }
  PostCreateSessionDescriptionSucceeded(request->observer.get(),
                                        std::move(jsep));
}

void WebRtcSessionDescriptionFactory::FailQueuedRequests(
    const std::string& reason) {
  while (!requests_.empty()) {
    DescriptionRequest& request = requests_.front();
    PostCreateSessionDescriptionFailed(
        request.observer.get(),
        (request.kind == DescriptionRequest::kAnswer ? "CreateAnswer"
                                                     : "CreateOffer") +
            reason);
    requests_.pop_front();
  }
}

void WebRtcSessionDescriptionFactory::PostCreateSessionDescriptionFailed(
    CreateSessionDescriptionObserver* observer,
    const std::string& error) {
  signaling_thread_->Post(
      RTC_FROM_HERE_WITH_FUNCTION("PostCreateSessionDescriptionFailed"), this,
      kMsgDescriptionFailed,
      new wsdf::DescriptionResultMessage(
          observer, RTCError(RTCErrorType::INTERNAL_ERROR, error), nullptr));
  PC_LOG(wsdf::kSdfLog, LS_ERROR) << "Create SDP failed: " << error;
}

void WebRtcSessionDescriptionFactory::PostCreateSessionDescriptionSucceeded(
    CreateSessionDescriptionObserver* observer,
    std::unique_ptr<SessionDescriptionInterface> description) {
  signaling_thread_->Post(
      RTC_FROM_HERE_WITH_FUNCTION("PostCreateSessionDescriptionSucceeded"),
      this, kMsgDescriptionCreated,
      new wsdf::DescriptionResultMessage(observer, RTCError::OK(),
                                         std::move(description)));
}

void WebRtcSessionDescriptionFactory::OnMessage(rtc::Message* msg) {
  switch (msg->message_id) {
    case kMsgDescriptionCreated: {
      std::unique_ptr<wsdf::DescriptionResultMessage> data(
          static_cast<wsdf::DescriptionResultMessage*>(msg->pdata));
      data->observer->OnSuccess(data->description.release());
      break;
    }
    case kMsgDescriptionFailed: {
      std::unique_ptr<wsdf::DescriptionResultMessage> data(
          static_cast<wsdf::DescriptionResultMessage*>(msg->pdata));
      data->observer->OnFailure(std::move(data->error));
      break;
    }
    case kMsgUseConstructorCertificate: {
      std::unique_ptr<wsdf::CertificateMessage> data(
          static_cast<wsdf::CertificateMessage*>(msg->pdata));
      PC_LOG(wsdf::kSdfLog, LS_INFO)
          << "Using certificate supplied to the constructor.";
      ApplyCertificate(data->data());
      break;
    }
    default:
      delete msg->pdata;
      break;
  }
  msg->pdata = nullptr;
}

void WebRtcSessionDescriptionFactory::OnCertificateFailed() {
  PC_LOG(wsdf::kSdfLog, LS_ERROR)
      << "Asynchronous certificate generation request failed.";
  certificate_state_ = kFailed;
  FailQueuedRequests(wsdf::kFailedDueToIdentityFailed);
}

void WebRtcSessionDescriptionFactory::ApplyCertificate(
    const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) {
  PC_LOG(wsdf::kSdfLog, LS_DEBUG) << "Setting new certificate.";
  certificate_state_ = kReady;
  if (on_certificate_ready_)
    on_certificate_ready_(certificate);
  transport_factory_.set_certificate(certificate);
  transport_factory_.set_secure(SEC_ENABLED);
  while (!requests_.empty()) {
    DescriptionRequest request = std::move(requests_.front());
    requests_.pop_front();
    if (request.kind == DescriptionRequest::kOffer)
      BuildOffer(&request);
    else
      BuildAnswer(&request);
  }
}

}  // namespace vexo
