/*
 * NBRNetPacketRecoveryNode ("packet_recovery", named "PkRc" in the receive
 * pipelines): the head of an incoming stream's receive path. It turns RTX
 * packets back into media packets, counts receive rates and statistics,
 * feeds RED packets to the FEC receiver and hands the media packets
 * (received, unwrapped, restored and rebuilt) to the jitter buffer side in
 * one batch. Protection packets (class 1) never leave it. The receiver's
 * per-group figures go into the pipeline's network statistics and its NACK
 * lists leave as node messages 1010.
 *
 * The receiver is made on entering kPlaying (or by the next batch after it
 * was released by kPaused, message 10 or message 1016). A stream without an
 * SSRC list gets no receiver (logged once): its RED packets pass untouched.
 *
 * Work runs under the node's recursive mutex; node messages are sent after
 * it is released, because the message manager calls the node's message
 * hook under its own lock.
 */
#ifndef MEDIA_ENGINE_NET_FEC_NBR_NET_PACKET_RECOVERY_NODE_H_
#define MEDIA_ENGINE_NET_FEC_NBR_NET_PACKET_RECOVERY_NODE_H_

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/estimators/nbr_receive_statistics.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/net/fec/nbr_net_rs_fec_receiver.h"
#include "media_engine/transport/nbr_net_stage_nodes.h"

namespace nbr {

class NBRGlobalContext;
class NBRNetworkContext;
class NBRNetworkStatistics;

// Results of a batch push besides 0 and 1001.
constexpr int32_t kRecoveryNothingToForward = 1003;
// Node messages of the recovery node.
constexpr int32_t kRecoveryPipelineActiveChanged = 10;
constexpr int32_t kRecoveryFirstPacketsReceived = 1007;
constexpr int32_t kRecoveryFirstBatchEvent = 1009;
constexpr int32_t kRecoverySendFecNack = 1010;
constexpr int32_t kRecoveryP2PConnectionChanged = 1016;

class NBRNetPacketRecoveryNode : public NBRNode {
 public:
  NBRNetPacketRecoveryNode(NBRNodeFactory* factory,
                           const NBRPacketRecoverySettings& settings);
  ~NBRNetPacketRecoveryNode() override;

  int32_t on_message(const NBRMessage& message) override;
  void on_queued_message(std::unique_ptr<NBRMessage>& message) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  int32_t on_push_batch(NBRInputPort* port, NBRBufferBatch& batch) override;

  // Read access for tests.
  bool has_receiver() const;
  NBRNetRsFecReceiver* receiver_for_testing() const { return receiver_.get(); }
  uint32_t red_ssrc() const { return red_ssrc_; }

 private:
  void ConfigureLocked();
  void CreateReceiverLocked();
  void InstallCallbacksLocked();
  void ReportFirstBatches();
  void CountPacket(const NBRBuffer& packet);
  NBRBufferBatch RunFec(NBRBufferBatch& batch);
  void UpdateTimestampStatistics(const NBRBufferBatch& batch);
  void SendPendingNacks();
  void SubscribeType(int32_t type, bool with_pipeline);
  int64_t NowMs() const { return clock_->NowNs() / 1000000; }
  uint32_t pipeline_id() const;

  mutable std::recursive_mutex mutex_;
  const std::shared_ptr<NbrClock> clock_;
  std::unique_ptr<NBRNetRsFecReceiver> receiver_;
  std::unique_ptr<RtxRestoreMaps> rtx_maps_;
  NBRGlobalContext* global_context_ = nullptr;
  NBRNetworkContext* network_context_ = nullptr;
  std::atomic<NBRNetworkStatistics*> network_statistics_{nullptr};
  bool is_audio_ = false;
  std::map<uint8_t, int32_t> audio_clock_rates_;
  std::atomic<int32_t> red_payload_type_{255};
  uint32_t red_ssrc_ = 0;
  uint32_t media_ssrc_ = 0;
  uint8_t fec_payload_type_ = 255;
  int32_t fec_mode_ = -1;
  bool has_ssrc_list_ = false;
  bool empty_list_logged_ = false;
  RtpExtensionMap extension_map_;
  int64_t last_packet_ms_ = -1;
  int64_t last_discard_ms_ = 0;
  int32_t batches_reported_ = 0;
  uint32_t last_ssrc_ = 0;
  NbrInterarrivalJitter jitter_;
  std::vector<std::vector<uint16_t>> pending_nacks_;
};

using NBRNetPacketRecoveryNodeFactory =
    NBRSettingsNodeFactory<NBRNetPacketRecoveryNode, NBRPacketRecoverySettings>;

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_FEC_NBR_NET_PACKET_RECOVERY_NODE_H_
