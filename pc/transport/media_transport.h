// An optional alternative media path of a JSEP transport: it reports its
// state changes to one registered observer. In namespace vexo::pc because
// the engine layer has its own vexo::MediaTransport (encoded media input).
#ifndef PC_TRANSPORT_MEDIA_TRANSPORT_H_
#define PC_TRANSPORT_MEDIA_TRANSPORT_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "base/rtc/copy_on_write_buffer.h"
#include "media_engine/session/rtc_error.h"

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

// The message types of the media transport's data channels. Values from 3
// on may arrive from a transport and mean no known type.
enum class MediaTransportMessageType : int32_t {
  kText = 0,
  kBinary = 1,
  kControl = 2,
};

// How one data-channel message is sent: its type, ordered delivery, and at
// most one of a retransmission count and a retransmission time (-1: unset).
struct MediaTransportSendDataParams {
  MediaTransportMessageType type = MediaTransportMessageType::kText;
  bool ordered = false;
  int max_rtx_count = -1;
  int max_rtx_ms = -1;
};

// Receives the data-channel traffic of a media transport; called on the
// network thread.
class MediaTransportDataSink {
 public:
  virtual ~MediaTransportDataSink() = default;
  virtual void OnDataReceived(int channel_id,
                              MediaTransportMessageType type,
                              const rtc::CopyOnWriteBuffer& payload) = 0;
  virtual void OnChannelClosing(int channel_id) = 0;
  virtual void OnChannelClosed(int channel_id) = 0;
};

class MediaTransport {
 public:
  virtual ~MediaTransport() = default;

  // Data channels over the transport. A transport without data channels
  // keeps no sink and refuses every send and close.
  virtual void SetDataSink(MediaTransportDataSink* sink) { (void)sink; }
  virtual RTCError SendData(int channel_id,
                            const MediaTransportSendDataParams& params,
                            const rtc::CopyOnWriteBuffer& payload) {
    (void)channel_id;
    (void)params;
    (void)payload;
    return RTCError(RTCErrorType::UNSUPPORTED_OPERATION,
                    "no data channels on this media transport");
  }
  virtual RTCError CloseChannel(int channel_id) {
    (void)channel_id;
    return RTCError(RTCErrorType::UNSUPPORTED_OPERATION,
                    "no data channels on this media transport");
  }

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

#endif  // PC_TRANSPORT_MEDIA_TRANSPORT_H_
