// The node of the network transport pipeline that consumes every received
// RTCP datagram: walks the compound, maps each packet's SSRC to one bound
// media pipeline, updates that pipeline's records in the global context,
// calls the consumer callbacks (congestion control, RTCP send node) and sends
// node messages (1006, 1011, 1012, 1014, 1026).
//
// Threads: on_push (transport thread) only posts the datagram to the node's
// task queue. Datagrams are processed one at a time on that queue under the
// node mutex; pipeline binding (media engine thread) takes the same mutex.
// Callbacks and messages are called with the mutex held and must not call
// back into the binding operations. The callback setters take no lock and
// are called before the node plays. Posted tasks hold a weak guard of the
// node: one that runs after the node is gone drops its datagram; the
// destructor waits for a datagram in progress.
#ifndef MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTCP_RECV_NODE_H_
#define MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTCP_RECV_NODE_H_

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/media/nbr_task_queue.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_node_interfaces.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/rtp_rtcp/first_rtp_fb.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_sender.h"

namespace nbr {

class CommonHeader;
class NBRAudioRecvSubpipelineContext;
class NBRAudioSendSubpipelineContext;
class NBRNetworkContext;
class NBRNetworkStatistics;
class NBRNetworkStatisticsGroup;
class NBRVideoRecvSubpipelineContext;
class NBRVideoSendSubpipelineContext;
class ReportBlock;

// Node messages the receive node sends.
enum RtcpRecvNodeMessage : int32_t {
  kFirstRtpFeedback = 1006,
  kStreamChange = 1011,
  kOnDemandBitmaskUpdate = 1014,
  kFrameAckReceived = 1026,
};

struct RtcpReportBlockInfo {
  uint32_t sender_ssrc = 0;
  uint32_t source_ssrc = 0;
  uint8_t fraction_lost = 0;
  int32_t packets_lost = 0;
  uint32_t extended_highest_sequence_number = 0;
  uint32_t jitter = 0;
  uint32_t last_sr = 0;
  uint32_t delay_since_last_sr = 0;
};

struct RtcpRecvPipelineInfo {
  std::set<uint32_t> ssrcs;
  bool is_sender = false;
  int32_t media_type = 0;
  std::deque<uint8_t> recent_change_ids;
  int32_t last_count_report_id = -1;
  uint16_t last_nack_sequence = 0;
  bool first_rtp_feedback_sent = false;
};

// Creation parameters of the factory; both optional. Without a queue the
// node creates its own; without a clock it uses the steady clock.
struct RtcpRecvNodeParams : NBRNodeSettings {
  std::shared_ptr<NBRTaskQueue> task_queue;
  std::shared_ptr<NbrClock> clock;
};

// The record handed to the sender QoS callback of NBRRtcpReceiveNodeOps:
// the parsed feedback and the time it was handled (56 octets).
struct NBRSenderQosRecord {
  QosFeedbackInfo info;
  int64_t now_ms = 0;
};

// What the transport feedback callback of NBRRtcpReceiveNodeOps points to:
// the raw feedback octets and their arrival time.
struct NBRTransportFeedbackOctets {
  const std::vector<uint8_t>* octets = nullptr;
  int64_t arrival_ms = 0;
};

class NBRNetRtcpRecvNode : public NBRNode, public NBRRtcpReceiveNodeOps {
 public:
  using NackCallback =
      std::function<void(uint32_t pipeline_id,
                         uint32_t media_ssrc,
                         const std::vector<uint16_t>& sequence_numbers)>;
  using ReceiverReportCallback =
      std::function<void(const std::vector<RtcpReportBlockInfo>& blocks,
                         int64_t rtt_ms,
                         int64_t now_ms,
                         uint32_t last_max_loss)>;
  using NetFeedbackCallback = std::function<
      void(uint8_t, uint8_t, uint8_t, int64_t now_ms, uint32_t value)>;
  using TransportFeedbackCallback =
      std::function<void(const std::vector<uint8_t>& octets,
                         int64_t arrival_ms)>;
  using RrtrCallback =
      std::function<void(uint32_t pipeline_id, const RrtrInfo& info)>;
  using RembCallback =
      std::function<void(uint32_t, uint32_t bitrate_bps, int64_t now_ms)>;
  using QosFeedbackCallback =
      std::function<void(const QosFeedbackInfo& info, int64_t now_ms)>;

  NBRNetRtcpRecvNode(NBRNodeFactory* factory, const RtcpRecvNodeParams& params);
  ~NBRNetRtcpRecvNode() override;

  NBRInputPort* create_input_port(const NBRPortParams& params) override;
  void remove_input_port(NBRInputPort* port) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  int32_t on_state_change(int32_t from, int32_t to) override;

  bool add_pipeline(uint32_t pipeline_id);
  bool remove_pipeline(uint32_t pipeline_id);

  // The operations the network transport pipeline calls, forwarded to the
  // node's own binding and callback setters: the sender QoS record is an
  // NBRSenderQosRecord, NACK gets (pipeline id, media SSRC, sequence
  // numbers), REMB (bitrate in bps, the packet's first value), packet loss
  // points to the time in ms (int64), report blocks point to the
  // std::vector<RtcpReportBlockInfo>, transport feedback to an
  // NBRTransportFeedbackOctets, the extended report gets (pipeline id, the
  // RrtrInfo). The NACK, packet loss and report block setters keep a
  // callback installed earlier.
  void register_pipeline_id(uint32_t pipeline_id) override;
  void remove_pipeline_id(uint32_t pipeline_id) override;
  void set_sender_qos_callback(NBRSenderQosCallback cb) override;
  void set_nack_callback(NBRNackRequestCallback cb) override;
  void set_remb_callback(NBRRembCallback cb) override;
  void set_packet_loss_callback(NBRPacketLossCallback cb) override;
  void set_report_blocks_callback(NBRReportBlocksCallback cb) override;
  void set_transport_feedback_callback(
      NBRTransportFeedbackCallback cb) override;
  void set_extended_report_callback(NBRExtendedReportCallback cb) override;

  // Install only when none is installed yet; false otherwise.
  bool set_nack_callback(NackCallback callback);
  bool set_net_feedback_callback(NetFeedbackCallback callback);
  bool set_receiver_report_callback(ReceiverReportCallback callback);
  // Replace the installed one.
  void set_transport_feedback_callback(TransportFeedbackCallback callback);
  void set_rrtr_callback(RrtrCallback callback);
  void set_remb_callback(RembCallback callback);
  void set_qos_feedback_callback(QosFeedbackCallback callback);

  // Processes one datagram at once, as the posted task does (for tests and
  // the fuzzer): the failure count, or -1 for a malformed datagram.
  int32_t ProcessForTesting(const NBRBuffer& buffer);

  // Shared with posted tasks; cleared under its mutex by the destructor.
  struct Guard {
    std::mutex mutex;
    NBRNetRtcpRecvNode* node = nullptr;
  };
  // The body of a posted datagram task.
  void process_task(std::unique_ptr<NBRBuffer> buffer);

 private:
  using PipelineIds = std::unordered_set<uint32_t>;

  int32_t handle_rtcp(const NBRBuffer& buffer);
  void HandOverReportBlocks();
  bool Dispatch(const CommonHeader& header,
                const uint8_t* datagram_end,
                const PipelineIds& ids,
                bool* counted);
  uint32_t find_pipeline(uint32_t ssrc,
                         const PipelineIds& ids,
                         bool sender,
                         uint8_t packet_type);
  RtcpRecvPipelineInfo* FindInfo(uint32_t pipeline_id);
  template <typename Map>
  typename Map::mapped_type Lookup(const Map& map, uint32_t pipeline_id) const {
    auto it = map.find(pipeline_id);
    return it == map.end() ? nullptr : it->second;
  }
  int64_t NowMs() const { return clock_->NowNs() / 1000000; }
  int64_t NowUs() const { return clock_->NowNs() / 1000; }

  // Reports (PT 200 to 203, 207, 216).
  bool handle_sender_report(const CommonHeader& header, const PipelineIds& ids);
  bool handle_receiver_report(const CommonHeader& header,
                              const PipelineIds& ids);
  void handle_report_block(const ReportBlock& block,
                           uint32_t sender_ssrc,
                           const PipelineIds& ids);
  bool handle_sdes(const CommonHeader& header);
  bool handle_bye(const CommonHeader& header, const PipelineIds& ids);
  bool handle_extended_reports(const CommonHeader& header,
                               const PipelineIds& ids);
  bool handle_net_quality_reports(const CommonHeader& header,
                                  const PipelineIds& ids);
  // Feedback.
  bool handle_stream_change_report(const CommonHeader& header,
                                   const PipelineIds& ids);
  bool handle_stream_count_report(const CommonHeader& header,
                                  const PipelineIds& ids);
  bool handle_net_feedback(const CommonHeader& header, const PipelineIds& ids);
  bool handle_nack(const CommonHeader& header, const PipelineIds& ids);
  void handle_transport_feedback(const CommonHeader& header,
                                 const uint8_t* datagram_end);
  bool handle_qos_feedback_sender(const CommonHeader& header,
                                  const PipelineIds& ids);
  bool handle_qos_feedback_subscribe(const CommonHeader& header,
                                     const PipelineIds& ids);
  bool handle_first_rtp_feedback(const CommonHeader& header,
                                 const PipelineIds& ids);
  bool handle_pli(const CommonHeader& header, const PipelineIds& ids);
  bool handle_fir(const CommonHeader& header, const PipelineIds& ids);
  bool handle_max_loss(const CommonHeader& header, const PipelineIds& ids);
  bool handle_packet_loss(const CommonHeader& header, const PipelineIds& ids);
  bool handle_frame_ack(const CommonHeader& header, const PipelineIds& ids);
  bool handle_remb(const CommonHeader& header);
  bool request_key_frame(uint32_t pipeline_id, uint32_t ssrc, bool fir);
  static bool remember_change_report_id(RtcpRecvPipelineInfo* info, uint8_t id);
  void SendPipelineMessage(NBRMessage* message);

  std::unordered_map<uint32_t, std::unordered_set<uint32_t>> ssrc_pipelines_;
  std::unordered_map<uint32_t, std::unordered_map<uint8_t, uint32_t>>
      unknown_rtcp_;
  int64_t last_unknown_log_ms_ = 0;
  std::shared_ptr<NBRTaskQueue> task_queue_;
  std::map<uint32_t, RtcpRecvPipelineInfo> pipelines_;
  NBRInputPort* rtcp_input_port_ = nullptr;
  TransportFeedbackCallback transport_feedback_callback_;
  std::vector<RtcpReportBlockInfo> report_blocks_;
  uint32_t last_rtt_ms_ = 0;
  uint32_t last_max_loss_ = 0;
  std::map<uint32_t, uint8_t> fir_sequence_;
  std::unordered_map<uint32_t, NBRAudioRecvSubpipelineContext*>
      audio_recv_contexts_;
  std::unordered_map<uint32_t, NBRVideoRecvSubpipelineContext*>
      video_recv_contexts_;
  std::unordered_map<uint32_t, NBRVideoSendSubpipelineContext*>
      video_send_contexts_;
  std::unordered_map<uint32_t, NBRAudioSendSubpipelineContext*>
      audio_send_contexts_;
  std::unordered_map<uint32_t, NBRNetworkContext*> network_contexts_;
  std::unordered_map<uint32_t, NBRNetworkStatistics*> network_statistics_;
  NackCallback nack_callback_;
  ReceiverReportCallback receiver_report_callback_;
  NetFeedbackCallback net_feedback_callback_;
  std::shared_ptr<NbrClock> clock_;
  RrtrCallback rrtr_callback_;
  RembCallback remb_callback_;
  QosFeedbackCallback qos_feedback_callback_;
  mutable std::recursive_mutex mutex_;
  bool per_stream_key_frame_ = false;
  NBRNetworkStatisticsGroup* rtcp_counters_ = nullptr;
  uint32_t qos_subscribe_logged_ = 0;
  uint32_t qos_sender_logged_ = 0;
  std::atomic<bool> playing_{false};
  std::shared_ptr<Guard> guard_;
};

class NBRNetRtcpRecvNodeFactory : public NBRNodeFactory {
 public:
  // `argument` is null, a RtcpRecvNodeParams or the pipeline's
  // NBRRtcpRecvNodeSettings; any other record means default parameters.
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_NBR_NET_RTCP_RECV_NODE_H_
