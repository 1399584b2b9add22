// The thread proxy of an RTP sender. Every operation of the sender
// interface, the read-only accessors included, runs on the target thread
// (the peer connection's signaling thread): inline when the caller is on
// it, else through one synchronous message while the caller blocks.
// Handles taken by value are moved on to the sender, and what the sender
// leaves of them is released on the target thread before the call returns.
// Dropping the last reference releases the sender on the target thread and
// waits for it. A call the target thread no longer runs answers the empty
// value of its result (null, false, 0, an RTCError of type INVALID_STATE;
// pc/proxy.h) and never waits.
#ifndef PC_RTP_RTP_SENDER_PROXY_H_
#define PC_RTP_RTP_SENDER_PROXY_H_

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pc/proxy.h"
#include "pc/rtp/rtp_sender.h"
#include "pc/rtp/rtp_sender_interface.h"

namespace vexo {

class RtpSenderProxyWithInternal : public RtpSenderInterface,
                                   public ProxyWithInternal<RtpSenderInternal> {
 public:
  // Null without an internal sender.
  static rtc::scoped_refptr<RtpSenderProxyWithInternal> Create(
      rtc::Thread* target,
      rtc::scoped_refptr<RtpSenderInternal> internal) {
    if (!internal)
      return nullptr;
    return rtc::scoped_refptr<RtpSenderProxyWithInternal>(
        new RtpSenderProxyWithInternal(target, std::move(internal)));
  }

  void AddRef() const override {
    ref_count_.fetch_add(1, std::memory_order_relaxed);
  }
  rtc::RefCountReleaseStatus Release() const override {
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
      return rtc::RefCountReleaseStatus::kDroppedLastRef;
    }
    return rtc::RefCountReleaseStatus::kOtherRefsRemained;
  }
  bool HasOneRef() const { return ref_count_.load() == 1; }

  bool SetTrack(MediaStreamTrackInterface* track) override {
    return Primary<bool>(Here("SetTrack"),
                         [this, track] { return internal()->SetTrack(track); });
  }
  rtc::scoped_refptr<MediaStreamTrackInterface> track() const override {
    return Primary<rtc::scoped_refptr<MediaStreamTrackInterface>>(
        Here("track"), [this] { return internal()->track(); });
  }
  bool SetVideoEncodedSource(
      std::shared_ptr<VideoEncodedSourceInterface> source) override {
    return Primary<bool>(Here("SetVideoEncodedSource"), [this, &source] {
      const bool result = internal()->SetVideoEncodedSource(std::move(source));
      source.reset();
      return result;
    });
  }
  void SetVideoSource(std::shared_ptr<void> source) override {
    Primary<void>(Here("SetVideoSource"), [this, &source] {
      internal()->SetVideoSource(std::move(source));
      source.reset();
    });
  }
  void SetVideoEncoder(std::shared_ptr<void> encoder) override {
    Primary<void>(Here("SetVideoEncoder"), [this, &encoder] {
      internal()->SetVideoEncoder(std::move(encoder));
      encoder.reset();
    });
  }
  void SetHWDeviceContext(std::shared_ptr<void> context) override {
    Primary<void>(Here("SetHWDeviceContext"), [this, &context] {
      internal()->SetHWDeviceContext(std::move(context));
      context.reset();
    });
  }
  void SetAudioSource(
      const std::shared_ptr<VexoAudioInputStream>& source) override {
    Primary<void>(Here("SetAudioSource"), [this, &source] {
      // The sender's own copy is made and kept here, on the target thread.
      std::shared_ptr<VexoAudioInputStream> copy = source;
      internal()->SetAudioSource(copy);
    });
  }
  rtc::scoped_refptr<DtlsTransportHandle> dtls_transport() const override {
    return Primary<rtc::scoped_refptr<DtlsTransportHandle>>(
        Here("dtls_transport"),
        [this] { return internal()->dtls_transport(); });
  }
  void SetObserver(nbr::NBRSendTrackValueObserver* observer) override {
    Primary<void>(Here("SetObserver"),
                  [this, observer] { internal()->SetObserver(observer); });
  }
  uint32_t ssrc() const override {
    return Primary<uint32_t>(Here("ssrc"),
                             [this] { return internal()->ssrc(); });
  }
  MediaType media_type() const override {
    return Primary<MediaType>(Here("media_type"),
                              [this] { return internal()->media_type(); });
  }
  std::string id() const override {
    return Primary<std::string>(Here("id"),
                                [this] { return internal()->id(); });
  }
  std::vector<std::string> stream_ids() const override {
    return Primary<std::vector<std::string>>(
        Here("stream_ids"), [this] { return internal()->stream_ids(); });
  }
  std::vector<RtpEncodingParameters> init_send_encodings() const override {
    return Primary<std::vector<RtpEncodingParameters>>(
        Here("init_send_encodings"),
        [this] { return internal()->init_send_encodings(); });
  }
  void SetEventObserver(nbr::NBRTrackEventObserver* observer) override {
    Primary<void>(Here("SetEventObserver"),
                  [this, observer] { internal()->SetEventObserver(observer); });
  }
  RtpParameters GetParameters() override {
    return Primary<RtpParameters>(
        Here("GetParameters"), [this] { return internal()->GetParameters(); });
  }
  RTCError SetParameters(const RtpParameters& parameters) override {
    return Primary<RTCError>(Here("SetParameters"), [this, &parameters] {
      const RtpParameters copy = parameters;
      return internal()->SetParameters(copy);
    });
  }
  rtc::scoped_refptr<DtmfSenderInterface> GetDtmfSender() const override {
    return Primary<rtc::scoped_refptr<DtmfSenderInterface>>(
        Here("GetDtmfSender"), [this] { return internal()->GetDtmfSender(); });
  }
  void SetFrameEncryptor(
      rtc::scoped_refptr<rtc::FrameEncryptor> frame_encryptor) override {
    Primary<void>(Here("SetFrameEncryptor"), [this, &frame_encryptor] {
      internal()->SetFrameEncryptor(std::move(frame_encryptor));
      frame_encryptor = nullptr;
    });
  }
  rtc::scoped_refptr<rtc::FrameEncryptor> GetFrameEncryptor() const override {
    return Primary<rtc::scoped_refptr<rtc::FrameEncryptor>>(
        Here("GetFrameEncryptor"),
        [this] { return internal()->GetFrameEncryptor(); });
  }
  void set_publish_event_session_id(uint16_t session_id) override {
    Primary<void>(Here("set_publish_event_session_id"), [this, session_id] {
      internal()->set_publish_event_session_id(session_id);
    });
  }
  bool UpdateVideoSendState(int32_t first, int32_t second, bool flag) override {
    return Primary<bool>(Here("UpdateVideoSendState"), [=] {
      return internal()->UpdateVideoSendState(first, second, flag);
    });
  }
  bool UpdateVideoEncodingMode(int32_t mode) override {
    return Primary<bool>(Here("UpdateVideoEncodingMode"), [this, mode] {
      return internal()->UpdateVideoEncodingMode(mode);
    });
  }

 private:
  RtpSenderProxyWithInternal(rtc::Thread* target,
                             rtc::scoped_refptr<RtpSenderInternal> internal)
      : ProxyWithInternal<RtpSenderInternal>(target,
                                             nullptr,
                                             std::move(internal)) {}
  ~RtpSenderProxyWithInternal() override {
    DestroyInternal(Here("~RtpSenderProxyWithInternal"));
  }

  static rtc::Location Here(const char* operation) {
    return rtc::Location(operation, "rtp_sender_interface", 0);
  }

  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_RTP_RTP_SENDER_PROXY_H_
