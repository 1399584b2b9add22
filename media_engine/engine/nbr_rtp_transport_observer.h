/*
 * NBRRtpTransportObserver watches the RTP transport that carries one
 * track's media and tells the media engine's track when the transport
 * becomes writable or not, hands route changes to the engine event hub and
 * counts the packets the transport sends.
 *
 * Threads: the signal handlers, connect and disconnect run on the
 * transport's (network) thread; everything that touches tracks is posted
 * to the media engine's worker thread and dropped when the observer is gone
 * before it runs. Construction connects and destruction disconnects, both
 * synchronously on the transport's thread.
 */
#ifndef MEDIA_ENGINE_ENGINE_NBR_RTP_TRANSPORT_OBSERVER_H_
#define MEDIA_ENGINE_ENGINE_NBR_RTP_TRANSPORT_OBSERVER_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/sigslot.h"
#include "media_engine/transport/packet_transport.h"

namespace rtc {
class Thread;
}

namespace vexo {
class RtpTransport;
}

namespace nbr {

class NBRMediaEngine;

class NBRRtpTransportObserver : public rtc::SignalReceiver {
 public:
  // The transport state told to the track: kPlaying while writable, kPaused
  // otherwise.
  static constexpr int32_t kWritableState = 2;
  static constexpr int32_t kNotWritableState = 3;

  NBRRtpTransportObserver(rtc::Thread* transport_thread,
                          rtc::Thread* engine_thread,
                          NBRMediaEngine* engine,
                          uint32_t pipeline_id,
                          int32_t kind,
                          vexo::RtpTransport* transport);
  ~NBRRtpTransportObserver() override;

  NBRRtpTransportObserver(const NBRRtpTransportObserver&) = delete;
  NBRRtpTransportObserver& operator=(const NBRRtpTransportObserver&) = delete;

  // Transport thread.
  void connect_rtp_transport();
  void disconnect_rtp_transport();
  void set_rtp_transport(vexo::RtpTransport* transport) {
    transport_ = transport;
  }
  void on_writable_state(bool writable);
  void on_network_route_changed(std::optional<vexo::NetworkRoute> route);

  // Engine thread: tells the track of the pipeline id the stored state.
  void reapply_state();

  vexo::RtpTransport* rtp_transport() const { return transport_; }
  bool connected() const { return connected_.load(); }
  int32_t transport_state() const { return transport_state_.load(); }
  uint32_t pipeline_id() const { return pipeline_id_; }

 private:
  struct Guard {
    std::mutex mutex;
    NBRRtpTransportObserver* observer = nullptr;
  };

  void PostWritable(int32_t state);
  void ApplyWritable(int32_t state);
  void OnReadyToSend(bool ready);
  void OnSentPacket(const rtc::SentPacket& packet);
  template <typename Fn>
  void OnTransportThread(Fn fn);

  rtc::Thread* const transport_thread_;
  rtc::Thread* const engine_thread_;
  NBRMediaEngine* const engine_;
  const uint32_t pipeline_id_;
  const int32_t kind_;
  vexo::RtpTransport* transport_;
  // 0 none yet, 1 writable, 2 not writable.
  int32_t last_report_ = 0;
  std::atomic<int32_t> transport_state_{kNotWritableState};
  std::atomic<bool> connected_{false};
  std::shared_ptr<Guard> guard_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ENGINE_NBR_RTP_TRANSPORT_OBSERVER_H_
