// The thread proxy of an RTP receiver, under the same rule as the sender
// proxy (pc/rtp/rtp_sender_proxy.h): every operation runs on the target thread
// (the signaling thread), inline when the caller is on it; moved handles
// leave the caller empty and what the receiver leaves of them is released
// on the target thread; records taken by reference reach the receiver as a
// copy made there. Dropping the last reference releases the receiver on the
// target thread. A call the target thread no longer runs answers the empty
// value of its result and never waits.
#ifndef PC_RTP_RTP_RECEIVER_PROXY_H_
#define PC_RTP_RTP_RECEIVER_PROXY_H_

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/proxy.h"
#include "pc/rtp/rtp_receiver.h"
#include "pc/rtp/rtp_receiver_interface.h"

namespace vexo {

class RtpReceiverProxyWithInternal
    : public RtpReceiverInterface,
      public ProxyWithInternal<RtpReceiverInternal> {
 public:
  // Null without an internal receiver.
  static rtc::scoped_refptr<RtpReceiverProxyWithInternal> Create(
      rtc::Thread* target,
      rtc::scoped_refptr<RtpReceiverInternal> internal) {
    if (!internal)
      return nullptr;
    return rtc::scoped_refptr<RtpReceiverProxyWithInternal>(
        new RtpReceiverProxyWithInternal(target, std::move(internal)));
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

  rtc::scoped_refptr<MediaStreamTrackInterface> track() const override {
    return Primary<rtc::scoped_refptr<MediaStreamTrackInterface>>(
        Here("track"), [this] { return internal()->track(); });
  }
  bool SetVideoRender(std::shared_ptr<nbr::NBRVideoRender> render) override {
    return Primary<bool>(Here("SetVideoRender"), [this, &render] {
      const bool result = internal()->SetVideoRender(std::move(render));
      render.reset();
      return result;
    });
  }
  bool SetVideoEncodedSink(
      std::shared_ptr<nbr::NBREncodedFrameSink> sink) override {
    return Primary<bool>(Here("SetVideoEncodedSink"), [this, &sink] {
      const bool result = internal()->SetVideoEncodedSink(std::move(sink));
      sink.reset();
      return result;
    });
  }
  bool SetVideoDecodeController(
      std::shared_ptr<nbr::NBRVideoDecoderController> controller) override {
    return Primary<bool>(Here("SetVideoDecodeController"), [this, &controller] {
      const bool result =
          internal()->SetVideoDecodeController(std::move(controller));
      controller.reset();
      return result;
    });
  }
  rtc::scoped_refptr<DtlsTransportHandle> dtls_transport() const override {
    return Primary<rtc::scoped_refptr<DtlsTransportHandle>>(
        Here("dtls_transport"),
        [this] { return internal()->dtls_transport(); });
  }
  std::vector<std::string> stream_ids() const override {
    return Primary<std::vector<std::string>>(
        Here("stream_ids"), [this] { return internal()->stream_ids(); });
  }
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams()
      const override {
    return Primary<std::vector<rtc::scoped_refptr<MediaStreamInterface>>>(
        Here("streams"), [this] { return internal()->streams(); });
  }
  MediaType media_type() const override {
    return Primary<MediaType>(Here("media_type"),
                              [this] { return internal()->media_type(); });
  }
  std::string id() const override {
    return Primary<std::string>(Here("id"),
                                [this] { return internal()->id(); });
  }
  RtpParameters GetParameters() const override {
    return Primary<RtpParameters>(
        Here("GetParameters"), [this] { return internal()->GetParameters(); });
  }
  bool SetParameters(const RtpParameters& parameters) override {
    return Primary<bool>(Here("SetParameters"), [this, &parameters] {
      const RtpParameters copy = parameters;
      return internal()->SetParameters(copy);
    });
  }
  void SetObserver(nbr::NBRReceiverObserver* observer) override {
    Primary<void>(Here("SetObserver"),
                  [this, observer] { internal()->SetObserver(observer); });
  }
  void SetJitterBufferMinimumDelay(std::optional<double> delay_ms) override {
    Primary<void>(Here("SetJitterBufferMinimumDelay"), [this, delay_ms] {
      internal()->SetJitterBufferMinimumDelay(delay_ms);
    });
  }
  std::vector<RtpSource> GetSources() const override {
    return Primary<std::vector<RtpSource>>(
        Here("GetSources"), [this] { return internal()->GetSources(); });
  }
  void SetFrameDecryptor(
      rtc::scoped_refptr<rtc::FrameDecryptor> frame_decryptor) override {
    Primary<void>(Here("SetFrameDecryptor"), [this, &frame_decryptor] {
      internal()->SetFrameDecryptor(std::move(frame_decryptor));
      frame_decryptor = nullptr;
    });
  }
  rtc::scoped_refptr<rtc::FrameDecryptor> GetFrameDecryptor() const override {
    return Primary<rtc::scoped_refptr<rtc::FrameDecryptor>>(
        Here("GetFrameDecryptor"),
        [this] { return internal()->GetFrameDecryptor(); });
  }
  void SetEventObserver(nbr::NBRTrackEventObserver* observer) override {
    Primary<void>(Here("SetEventObserver"),
                  [this, observer] { internal()->SetEventObserver(observer); });
  }
  void UpdateSubscribeParams(
      const nbr::NBRVideoSubscribeParams& params) override {
    Primary<void>(Here("UpdateSubscribeParams"), [this, &params] {
      const nbr::NBRVideoSubscribeParams copy = params;
      internal()->UpdateSubscribeParams(copy);
    });
  }
  void set_subscribe_event_session_id(uint16_t session_id) override {
    Primary<void>(Here("set_subscribe_event_session_id"), [this, session_id] {
      internal()->set_subscribe_event_session_id(session_id);
    });
  }

 private:
  RtpReceiverProxyWithInternal(rtc::Thread* target,
                               rtc::scoped_refptr<RtpReceiverInternal> internal)
      : ProxyWithInternal<RtpReceiverInternal>(target,
                                               nullptr,
                                               std::move(internal)) {}
  ~RtpReceiverProxyWithInternal() override {
    DestroyInternal(Here("~RtpReceiverProxyWithInternal"));
  }

  static rtc::Location Here(const char* operation) {
    return rtc::Location(operation, "rtp_receiver_interface", 0);
  }

  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_RTP_RTP_RECEIVER_PROXY_H_
