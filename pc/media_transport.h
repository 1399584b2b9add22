// An optional alternative media path of a JSEP transport: it reports its
// state changes to one registered observer. In namespace vexo::pc because
// the engine layer has its own vexo::MediaTransport (encoded media input).
#ifndef PC_MEDIA_TRANSPORT_H_
#define PC_MEDIA_TRANSPORT_H_

#include <cstdint>
#include <memory>
#include <vector>

namespace rtc {
class Thread;
}

namespace vexo {

class IceTransportInternal;
class RtcEventLog;

namespace pc {

class MediaTransportStateObserver {
 public:
  virtual ~MediaTransportStateObserver() = default;
  virtual void OnStateChanged(int32_t state) = 0;
};

class MediaTransport {
 public:
  virtual ~MediaTransport() = default;

  // Null unregisters.
  virtual void SetMediaTransportStateObserver(
      MediaTransportStateObserver* observer) {
    observer_ = observer;
  }

 protected:
  void ReportState(int32_t state) {
    if (observer_)
      observer_->OnStateChanged(state);
  }

 private:
  MediaTransportStateObserver* observer_ = nullptr;
};

// What a media transport is made with: whether this side created the
// offer, the pre-shared key (wiped by the caller after the call) and the
// event log.
struct MediaTransportSettings {
  bool is_caller = false;
  std::vector<uint8_t> pre_shared_key;
  RtcEventLog* event_log = nullptr;
};

// Makes media transports over an ICE transport; called on the network
// thread, which it is given too.
class MediaTransportFactory {
 public:
  virtual ~MediaTransportFactory() = default;
  // Null when none can be made.
  virtual std::unique_ptr<MediaTransport> CreateMediaTransport(
      IceTransportInternal* ice_transport,
      rtc::Thread* network_thread,
      const MediaTransportSettings& settings) = 0;
};

}  // namespace pc
}  // namespace vexo

#endif  // PC_MEDIA_TRANSPORT_H_
