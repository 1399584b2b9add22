// Turns the offer and answer requests of one peer connection into typed
// session descriptions carrying the SDP origin's session id and version,
// and owns the peer connection's DTLS certificate state.
//
// Threads: every call, the certificate callbacks and destruction happen on
// the signalling thread. Results are never delivered inside CreateOffer or
// CreateAnswer: they are posted to the signalling thread and delivered from
// its message loop, so an observer may call the factory again from there.
// Each accepted request ends in exactly one OnSuccess or OnFailure, also
// when the factory is destroyed first (the pending results are delivered
// during destruction).
#ifndef PC_SDP_WEBRTC_SESSION_DESCRIPTION_FACTORY_H_
#define PC_SDP_WEBRTC_SESSION_DESCRIPTION_FACTORY_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "base/rtc/message_queue.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/rtc_certificate_generator.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/thread.h"
#include "media_engine/session/media_types.h"
#include "pc/sdp/description_state_provider.h"
#include "pc/sdp/jsep_session_description.h"
#include "pc/sdp/media_session.h"
#include "pc/sdp/transport_description_factory.h"

namespace vexo {

// The caller's receiver of one offer or answer result.
class CreateSessionDescriptionObserver : public rtc::RefCountInterface,
                                         public DescriptionFailureCallbacks {
 public:
  // Takes ownership of `desc`.
  virtual void OnSuccess(SessionDescriptionInterface* desc) = 0;

 protected:
  ~CreateSessionDescriptionObserver() override = default;
};

// Handed to the certificate generator for one request; relays its result
// as signals.
class CertificateRequestCallback : public rtc::RTCCertificateGeneratorCallback,
                                   public rtc::SignalReceiver {
 public:
  CertificateRequestCallback();
  ~CertificateRequestCallback() override;

  void OnSuccess(
      const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) override;
  void OnFailure() override;

  rtc::Signal<> SignalRequestFailed;
  rtc::Signal<const rtc::scoped_refptr<rtc::RTCCertificate>&>
      SignalCertificateReady;
};

class WebRtcSessionDescriptionFactory : public rtc::MessageHandler,
                                        public rtc::SignalReceiver {
 public:
  enum CertificateState : int32_t {
    kNone = 0,     // No DTLS: requests are served at once.
    kPending = 1,  // Certificate awaited: requests are queued.
    kReady = 2,    // Certificate set: requests are served at once.
    kFailed = 3,   // Generation failed: every request fails.
  };
  enum MessageId : uint32_t {
    kMsgDescriptionCreated = 0,
    kMsgDescriptionFailed = 1,
    kMsgUseConstructorCertificate = 2,
  };

  using CertificateReadyCallback =
      std::function<void(const rtc::scoped_refptr<rtc::RTCCertificate>&)>;

  // Neither generator nor certificate: DTLS off, SDES required.
  WebRtcSessionDescriptionFactory(
      rtc::Thread* signaling_thread,
      DescriptionStateProvider* state_provider,
      const std::string& session_id,
      std::unique_ptr<rtc::RTCCertificateGenerator> cert_generator,
      const rtc::scoped_refptr<rtc::RTCCertificate>& certificate,
      CertificateReadyCallback on_certificate_ready);
  ~WebRtcSessionDescriptionFactory() override;
  WebRtcSessionDescriptionFactory(const WebRtcSessionDescriptionFactory&) =
      delete;
  WebRtcSessionDescriptionFactory& operator=(
      const WebRtcSessionDescriptionFactory&) = delete;

  void CreateOffer(CreateSessionDescriptionObserver* observer,
                   const MediaSessionOptions& options);
  void CreateAnswer(CreateSessionDescriptionObserver* observer,
                    const MediaSessionOptions& options);

  SdesPolicy sdes_policy() const { return session_factory_.sdes_policy; }
  void set_sdes_policy(SdesPolicy policy) {
    session_factory_.sdes_policy = policy;
  }
  void set_unified_plan(bool unified_plan) {
    session_factory_.unified_plan = unified_plan;
  }
  void set_encrypted_rtp_header_extensions(bool enabled) {
    session_factory_.encrypted_rtp_header_extensions = enabled;
  }

  CertificateState certificate_state() const { return certificate_state_; }
  const TransportDescriptionFactory& transport_factory() const {
    return transport_factory_;
  }
  const MediaSessionFactory& session_factory() const {
    return session_factory_;
  }

  void OnMessage(rtc::Message* msg) override;

  // Exactly one track id per sender across all sections.
  static bool IsValidMediaSessionOptions(const MediaSessionOptions& options);

 private:
  struct DescriptionRequest {
    enum Kind : int32_t { kOffer = 0, kAnswer = 1 };
    DescriptionRequest(Kind kind,
                       CreateSessionDescriptionObserver* observer,
                       const MediaSessionOptions& options)
        : kind(kind), observer(observer), options(options) {}
    Kind kind;
    rtc::scoped_refptr<CreateSessionDescriptionObserver> observer;
    MediaSessionOptions options;
  };

  void BuildOffer(DescriptionRequest* request);
  void BuildAnswer(DescriptionRequest* request);
  void DeliverDescription(DescriptionRequest* request,
                          SdpType type,
                          std::unique_ptr<SessionDescription> description);
  void FailQueuedRequests(const std::string& reason);
  void PostCreateSessionDescriptionFailed(
      CreateSessionDescriptionObserver* observer,
      const std::string& error);
  void PostCreateSessionDescriptionSucceeded(
      CreateSessionDescriptionObserver* observer,
      std::unique_ptr<SessionDescriptionInterface> description);
  void OnCertificateFailed();
  void ApplyCertificate(
      const rtc::scoped_refptr<rtc::RTCCertificate>& certificate);

  std::deque<DescriptionRequest> requests_;
  rtc::Thread* const signaling_thread_;
  TransportDescriptionFactory transport_factory_;
  MediaSessionFactory session_factory_;
  uint64_t session_version_ = 2;
  std::unique_ptr<rtc::RTCCertificateGenerator> cert_generator_;
  DescriptionStateProvider* const state_provider_;
  const std::string session_id_;
  CertificateState certificate_state_ = kNone;
  CertificateReadyCallback on_certificate_ready_;
};

}  // namespace vexo

#endif  // PC_SDP_WEBRTC_SESSION_DESCRIPTION_FACTORY_H_
