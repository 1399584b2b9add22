// The node of the net transport pipeline that emits all RTCP: one
// NBRNetRtcpSender per SSRC of every bound pipeline, node messages turned into
// sender operations, report acknowledgements answered directly, and every
// finished compound pushed as a kind-6 buffer through the node's single
// output port (linked to the transport node's RTCP input).
//
// Threads: node messages arrive on the dispatching thread; report tasks run
// on the node's task queue ("NBRNetRtcpSend", or a shared one from the
// creation parameters). Both take the map mutex, then (inside the sender) the
// sender mutex. Posted report tasks hold only a weak guard of the node: a
// task that runs after the node is gone, or after its sender was removed or
// replaced, does nothing. The destructor waits for a report task in
// progress.
#ifndef MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTCP_SEND_NODE_H_
#define MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTCP_SEND_NODE_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_message_value.h"
#include "base/media/nbr_task_queue.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_node_interfaces.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_sender.h"

namespace nbr {

class NBRNetworkStatisticsGroup;

// Node message types the send node handles.
enum RtcpSendNodeMessage : int32_t {
  kPipelineActiveChanged = 10,
  kKeyFramePacketized = 1001,
  kRequestKeyFrame = 1002,
  kSendNack = 1003,
  kSendRemb = 1004,
  kSendTransportFeedback = 1005,
  kFirstPacketsReceived = 1007,
  kSendFecNack = 1010,
  kReportAckRequest = 1012,
  kSendNetFeedback = 1013,
  kP2PConnectionChanged = 1016,
  kSendTargetBitrate = 1019,
  kSendFrameAck = 1025,
  kSendStreamBitrates = 1029,
};

// Field 1031 of message 1029: the stream bitrate table by SSRC.
class NBRStreamBitrateTable : public NbrMessageObject {
 public:
  std::map<uint32_t, StreamBitrateEntry> entries;
};

// Creation parameters: both optional. Without a queue the node creates its
// own "NBRNetRtcpSend" queue; without a clock it uses the steady clock.
struct RtcpSendNodeParams : NBRNodeSettings {
  std::shared_ptr<NBRTaskQueue> task_queue;
  std::shared_ptr<NbrClock> clock;
};

class NBRNetRtcpSendNode : public NBRNode, public NBRRtcpSendNodeOps {
 public:
  NBRNetRtcpSendNode(NBRNodeFactory* factory, const RtcpSendNodeParams& params);
  ~NBRNetRtcpSendNode() override;

  // The operations the network transport pipeline calls: aliases of
  // AddPipeline, RemovePipeline and OnRrtrReceived (`record` is the
  // RrtrInfo the RTCP receive node reported; null is ignored).
  void register_pipeline_id(uint32_t pipeline_id) override;
  void remove_pipeline_id(uint32_t pipeline_id, bool stop_senders) override;
  void on_extended_report(int32_t value, const void* record) override;

  // Creates one sender per SSRC of the pipeline's network context; false
  // when the pipeline is already bound.
  bool AddPipeline(uint32_t pipeline_id);
  void RemovePipeline(uint32_t pipeline_id, bool send_bye);
  // The RTCP receive node's RRTR callback.
  void OnRrtrReceived(uint32_t pipeline_id, const RrtrInfo& record);

  int32_t on_message(const NBRMessage& message) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;

  // For tests.
  size_t SenderCount(uint32_t pipeline_id) const;
  NBRNetRtcpSender* FindSender(uint32_t pipeline_id, size_t index) const;

 private:
  struct SenderSlot {
    std::unique_ptr<NBRNetRtcpSender> sender;
    uint64_t serial = 0;
  };
  // Shared with posted tasks; cleared (under its mutex) by the destructor.
  struct Guard {
    std::mutex mutex;
    NBRNetRtcpSendNode* node = nullptr;
  };

  void SendRtcpPacket(uint32_t pipeline_id,
                      const std::vector<uint8_t>& octets,
                      bool count_and_check_state);
  void ScheduleReport(uint32_t pipeline_id,
                      size_t index,
                      uint64_t serial,
                      std::function<void()> task,
                      int64_t delay_ms);
  void RunReport(uint32_t pipeline_id,
                 size_t index,
                 uint64_t serial,
                 const std::function<void()>& task);
  NBRNetRtcpSender* FirstSenderLocked(uint32_t pipeline_id) const;
  void HandleAckRequest(const NBRMessage& message);
  void HandleTransportFeedback(uint32_t pipeline_id, const NBRMessage& message);
  bool playing() const { return playing_.load(std::memory_order_acquire); }

  mutable std::mutex map_mutex_;
  std::map<uint32_t, std::vector<SenderSlot>> senders_;
  uint64_t next_serial_ = 1;
  std::shared_ptr<NbrClock> clock_;
  int64_t last_system_info_ns_ = 0;
  std::shared_ptr<NBRTaskQueue> task_queue_;
  NBRNetworkStatisticsGroup* engine_statistics_ = nullptr;
  NBROutputPort* rtcp_port_ = nullptr;
  std::atomic<bool> playing_{false};
  std::shared_ptr<Guard> guard_;
};

class NBRNetRtcpSendNodeFactory : public NBRNodeFactory {
 public:
  // `argument` is null, a RtcpSendNodeParams or the pipeline's
  // NBRRtcpSendNodeSettings; any other record means default parameters.
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTCP_SEND_NODE_H_
