/*
 * The receive-side congestion-control node ("NRCC" + pipeline id, made by
 * the factory registered as "remote_congestion_controller"). Every RTP
 * packet of a receive pipeline passes through it: the node lets its
 * estimator look at the packet, then forwards it unchanged. With send-side
 * (transport-wide) estimation on, the estimator is a RemoteEstimatorProxy
 * (shared per RTP transport when transport-wide feedback is on) whose
 * feedback packets leave as message 1005; otherwise a
 * RemoteBitrateEstimatorAbsSendTime whose estimates leave as message 1004.
 * Message 1013 is a periodic status notice.
 *
 * Threads: state changes, messages and SetOutputEnabled come from the
 * pipeline's thread; packets are processed in order on the task queue of
 * the creation record. The node lock guards the proxy reference and the
 * estimator; the pending packets belong to the task queue. While the output
 * port is inactive at most 500 packets wait, the oldest dropped first.
 */
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NBR_NET_REMOTE_CONTROLLER_NODE_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NBR_NET_REMOTE_CONTROLLER_NODE_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_task_queue.h"
#include "base/rtc/critical_section.h"
#include "media_engine/congestion_control/remote_bitrate_estimator_abs_send_time.h"
#include "media_engine/congestion_control/remote_estimator_proxy.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_node_settings.h"

namespace nbr {

// What the media engine hands the factory for one receive pipeline.
struct RemoteNodeCreationRecord : NBRNodeSettings {
  // Overwritten from the configuration when the node starts playing.
  uint8_t send_side = 0;
  int32_t min_bitrate_bps = 200000;
  // The pipeline's vexo::RtpTransport.
  void* rtp_transport = nullptr;
  uint32_t pipeline_id = 0;
  std::shared_ptr<NBRTaskQueue> task_queue;
};

class NBRNetRemoteControllerNodeFactory;

class NBRNetRemoteControllerNode : public NBRNode,
                                   public TransportFeedbackSenderInterface,
                                   public RemoteBitrateObserver {
 public:
  static constexpr size_t kMaxPendingPackets = 500;
  static constexpr int64_t kEstimateIntervalMs = 200;
  static constexpr int64_t kMaxBitrateBps = 20000000;
  static constexpr size_t kMaxFeedbackSize = 1450;

  NBRNetRemoteControllerNode(NBRNetRemoteControllerNodeFactory* factory,
                             const RemoteNodeCreationRecord& record,
                             std::shared_ptr<NbrClock> clock);
  ~NBRNetRemoteControllerNode() override;

  int32_t on_message(const NBRMessage& message) override;
  void on_queued_message(std::unique_ptr<NBRMessage>& message) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  // Posts the packet to the task queue; always 0.
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  void SendTransportFeedback(TransportFeedback* packet) override;
  void OnReceiveBitrateChanged(const std::vector<uint32_t>& ssrcs,
                               uint32_t bitrate) override;

  // Sets the active flag of the first output port.
  void SetOutputEnabled(bool enabled);

  // Hands the packet to the estimator or proxy; true when it was used.
  bool OnRtpPacket(const RtpHeaderRecord& header, size_t size, bool in_list);
  // The body of a posted packet task (on the task queue).
  void PacketTask(std::unique_ptr<NBRBuffer> buffer);

  const RemoteNodeCreationRecord& record() const { return record_; }
  bool send_side() const { return send_side_.load(); }
  size_t pending_count() const { return pending_.size(); }
  bool has_proxy() const;
  bool has_estimator() const;

  // Shared with posted tasks; `node` is cleared under `mutex` by the
  // destructor. Packets pushed while a drain task is on its way wait in
  // `inbox` (under `inbox_mutex`) and are processed by that one task in
  // arrival order; `draining` is the task queue's own batch.
  struct Guard {
    std::mutex mutex;
    NBRNetRemoteControllerNode* node = nullptr;
    std::mutex inbox_mutex;
    std::vector<std::unique_ptr<NBRBuffer>> inbox;
    bool drain_posted = false;
    std::vector<std::unique_ptr<NBRBuffer>> draining;
  };

 private:
  void ReadConfiguration();
  void ReadStatusSettings();
  void SendStatusMessage();
  int64_t NowMs() const;
  vexo::RtpTransport* transport() const;

  NBRNetRemoteControllerNodeFactory* const factory_;
  RemoteNodeCreationRecord record_;
  rtc::CriticalSection lock_;
  std::shared_ptr<RemoteEstimatorProxy> proxy_;
  std::unique_ptr<RemoteBitrateEstimatorAbsSendTime> estimator_;
  const std::shared_ptr<NbrClock> clock_;
  uint32_t last_estimate_message_ms_;
  uint32_t last_sent_estimate_ = 0;
  uint32_t previous_estimate_ = 0;
  int64_t max_bitrate_bps_ = kMaxBitrateBps;
  int64_t last_status_message_ms_;
  std::atomic<bool> status_messages_on_{false};
  std::atomic<uint32_t> status_interval_ms_{0};
  uint32_t factor_threshold_ = 0;
  bool factor_switch_a_ = false;
  bool factor_switch_b_ = false;
  std::vector<uint32_t> ssrcs_;
  std::atomic<bool> send_side_{false};
  // The state as the task queue sees it (the base keeps its own copy for
  // the pipeline's thread).
  std::atomic<int32_t> node_state_{kNull};
  bool transport_wide_feedback_ = false;
  std::deque<std::unique_ptr<NBRBuffer>> pending_;
  std::shared_ptr<Guard> guard_;
};

// Makes the receive-side nodes; keeps the proxies shared per RTP transport
// and the clock every node and proxy gets.
class NBRNetRemoteControllerNodeFactory : public NBRNodeFactory {
 public:
  NBRNetRemoteControllerNodeFactory();
  explicit NBRNetRemoteControllerNodeFactory(std::shared_ptr<NbrClock> clock);

  // `argument` is a RemoteNodeCreationRecord (null: defaults).
  std::unique_ptr<NBRNode> create(void* argument) override;

  std::shared_ptr<RemoteEstimatorProxy> AcquireSharedProxy(
      uint32_t pipeline_id,
      vexo::RtpTransport* transport);
  void ReleaseSharedProxy(uint32_t pipeline_id, vexo::RtpTransport* transport);
  size_t shared_proxy_count() const { return proxies_.size(); }

 private:
  std::shared_ptr<NbrClock> clock_;
  SharedRemoteEstimatorProxies proxies_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NBR_NET_REMOTE_CONTROLLER_NODE_H_
