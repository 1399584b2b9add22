// RtpTransceiverProxyWithInternal: the single-thread proxy in which a
// transceiver leaves the peer connection. Every operation runs on the
// primary thread (the peer connection's signaling thread) while the caller
// waits, inline when the caller is already there; HasOneRef is answered by
// the proxy. Dropping the last reference releases the transceiver on the
// primary thread before Release returns. A call the primary thread no
// longer runs answers the empty value of its result (pc/proxy.h).
#ifndef PC_RTP_RTP_TRANSCEIVER_PROXY_H_
#define PC_RTP_RTP_TRANSCEIVER_PROXY_H_

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pc/proxy.h"
#include "pc/rtp/rtp_transceiver_interface.h"

namespace vexo {

class RtpTransceiverProxyWithInternal
    : public RtpTransceiverInterface,
      public ProxyWithInternal<RtpTransceiverInterface> {
 public:
  static rtc::scoped_refptr<RtpTransceiverInterface> Create(
      rtc::Thread* primary,
      rtc::scoped_refptr<RtpTransceiverInterface> internal) {
    return rtc::scoped_refptr<RtpTransceiverInterface>(
        new RtpTransceiverProxyWithInternal(primary, std::move(internal)));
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

  MediaType media_type() const override {
    return Primary<MediaType>(Here("media_type"),
                              [this] { return internal()->media_type(); });
  }
  std::optional<std::string> mid() const override {
    return Primary<std::optional<std::string>>(
        Here("mid"), [this] { return internal()->mid(); });
  }
  rtc::scoped_refptr<RtpSenderInterface> sender() const override {
    return Primary<rtc::scoped_refptr<RtpSenderInterface>>(
        Here("sender"), [this] { return internal()->sender(); });
  }
  rtc::scoped_refptr<RtpReceiverInterface> receiver() const override {
    return Primary<rtc::scoped_refptr<RtpReceiverInterface>>(
        Here("receiver"), [this] { return internal()->receiver(); });
  }
  bool stopped() const override {
    return Primary<bool>(Here("stopped"),
                         [this] { return internal()->stopped(); });
  }
  MediaDirection direction() const override {
    return Primary<MediaDirection>(Here("direction"),
                                   [this] { return internal()->direction(); });
  }
  void SetDirection(MediaDirection direction) override {
    Primary<void>(Here("SetDirection"),
                  [this, direction] { internal()->SetDirection(direction); });
  }
  std::optional<MediaDirection> current_direction() const override {
    return Primary<std::optional<MediaDirection>>(
        Here("current_direction"),
        [this] { return internal()->current_direction(); });
  }
  std::optional<MediaDirection> fired_direction() const override {
    return Primary<std::optional<MediaDirection>>(
        Here("fired_direction"),
        [this] { return internal()->fired_direction(); });
  }
  void Stop() override {
    Primary<void>(Here("Stop"), [this] { internal()->Stop(); });
  }
  void SetCodecPreferences(
      const std::vector<RtpCodecCapability>& codecs) override {
    Primary<void>(Here("SetCodecPreferences"),
                  [this, &codecs] { internal()->SetCodecPreferences(codecs); });
  }

 protected:
  RtpTransceiverProxyWithInternal(
      rtc::Thread* primary,
      rtc::scoped_refptr<RtpTransceiverInterface> internal)
      : ProxyWithInternal(primary, nullptr, std::move(internal)) {}
  ~RtpTransceiverProxyWithInternal() override {
    DestroyInternal(Here("~RtpTransceiverProxyWithInternal"));
  }

 private:
  static rtc::Location Here(const char* operation) {
    return rtc::Location(operation, "rtp_transceiver", 0);
  }

  mutable std::atomic<int> ref_count_{0};
};

}  // namespace vexo

#endif  // PC_RTP_RTP_TRANSCEIVER_PROXY_H_
